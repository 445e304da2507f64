// Textures: records from the texture free list, reference counting, names, the raster binding,
// plug-ins, the engine-wide callbacks and mipmapping flags, and the texture module's open and
// close (its two free lists and the default dictionary).
#include "sg/sg_texture.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_lifecycle.h"

namespace {

// Creates, counts and frees textures, and opens and closes the module state they depend on. That
// state is a block in the engine globals, reached through an offset that opening stores, so
// opening comes before everything that uses the block. Opening builds the two free lists, then a
// default dictionary that becomes current, then installs the default callbacks; closing destroys
// that dictionary before the lists its records came from. Callbacks are stored as guest addresses
// and turned back into native pointers by the getters.
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgPluginRegistry* registry() { return qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry); }
SgPluginRegistry* dictionary_registry() { return qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry); }
SgFreeList* list_at(GuestAddress a) { return a ? qz_guest_ptr<SgFreeList>(a) : nullptr; }

// Copies at most 32 bytes of a name; a longer one keeps its first 31 characters and is reported.
void copy_name(char* field, const char* name) {
  // The scan stops at 32 bytes, so a long name is never read further. A name of 31 characters fits
  // with its terminator; one of 32 is cut to 31.
  const size_t n = strnlen(name, kSgTextureNameSize);
  if (n >= kSgTextureNameSize) {
    std::memcpy(field, name, kSgTextureNameSize - 1);
    field[kSgTextureNameSize - 1] = 0;
    sg_error(kSgCorePlugin, kSgErrStringTruncation);
    return;
  }
  std::memcpy(field, name, n + 1);
}

// Makes a stored guest function callable from native code, with null for address 0. The signature
// text has to agree with F, as the call is marshalled by it.
template <class F>
F* native(GuestAddress fn, const char* signature) {
  return fn ? qz_fn_call_target<F>(fn, qz_fn_sig_parse(signature)) : nullptr;
}

// The result comes first, then the arguments: p for a pointer, i for an integer. Setter and getter
// of a callback share one text so that both sides agree.
constexpr const char* kReadSig = "ppp";
constexpr const char* kFindSig = "pp";
constexpr const char* kMipmapGenerationSig = "ppp";
constexpr const char* kMipmapNameSig = "ippii";

void destroy_lists(SgTextureGlobals* m) {
  if (m->dictionaryFreeList) qzsg_SgFreeListDestroy(list_at(m->dictionaryFreeList));
  if (m->textureFreeList) qzsg_SgFreeListDestroy(list_at(m->textureFreeList));
  // Zeroed so that a later call, or the check in close, does not take a destroyed list for a live
  // one.
  m->dictionaryFreeList = m->textureFreeList = 0;
}

}  // namespace

SgTextureGlobals* sg_texture_globals() {
  return qz_guest_ptr<SgTextureGlobals>(kSgEngineGlobals + qz_guest_read32(kSgTextureOffsetWord));
}

// ---- Textures ----

SgTexture* qzsg_SgTextureCreate(SgRaster* raster) {
  auto* t = static_cast<SgTexture*>(
      sg_free_list_entry_alloc(list_at(sg_texture_globals()->textureFreeList), kSgTextureHint));
  if (!t) return nullptr;
  t->dictionary = 0;
  std::memset(t->name, 0, sizeof t->name);
  std::memset(t->mask, 0, sizeof t->mask);
  // The texture takes over the caller's raster reference: the raster is destroyed along with the
  // texture.
  t->raster = g(raster);
  t->filterAddressing = kSgTextureDefaultFilter;
  // The one reference belongs to the caller, and passes to a dictionary if the texture is added to
  // one.
  t->refCount = 1;
  qzsg__sgPluginRegistryInitObject(registry(), t);
  return t;
}

int qzsg_SgTextureDestroy(void* texture) {
  auto* t = static_cast<SgTexture*>(texture);
  const int32_t count = t->refCount;
  // With a count of 2 this only stores 1 and returns; a count of 1 or less goes on to free the
  // texture.
  if (count - 1 > 0) {
    t->refCount = count - 1;
    return 1;
  }
  // The destructors see the texture still referenced.
  qzsg__sgPluginRegistryDeInitObject(registry(), t);
  // The links are part of the record, so it must leave the dictionary's list before the record is
  // freed.
  if (t->dictionary) {
    sg_link_remove(g(t) + offsetof(SgTexture, linkNext));
    t->dictionary = 0;
  }
  if (t->raster) {
    qzsg_SgRasterDestroy(qz_g2h(t->raster));
    t->raster = 0;
  }
  t->refCount = count - 1;
  sg_free_list_entry_free(list_at(sg_texture_globals()->textureFreeList), t);
  return 1;
}

// Null just clears the binding, without destroying the raster that was bound. Any other raster
// goes through the engine's standard function, and null comes back if that refuses.
SgTexture* qzsg_SgTextureSetRaster(SgTexture* t, SgRaster* raster) {
  if (!raster) {
    t->raster = 0;
    return t;
  }
  return sg_standard_function(kSgStdTextureSetRaster, t, raster, 0) ? t : nullptr;
}

// Returns the texture even when the name had to be cut; the only sign of that is the error raised.
// The name must not be null.
SgTexture* qzsg_func_003ef470(SgTexture* t, const char* name) {
  copy_name(t->name, name);
  return t;
}

SgTexture* qzsg_func_003ef510(SgTexture* t, const char* mask) {
  copy_name(t->mask, mask);
  return t;
}

// Plug-in data enlarges the texture record, and opening the module takes the record size from this
// registry for its free list. Registration therefore belongs before the open.
int32_t qzsg_SgTextureRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(registry(), size, id, ctor, dtor, copy);
}
int32_t qzsg_SgTextureGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(registry(), id); }
int qzsg_SgTextureValidatePlugins() { return 1; }

// ---- Callbacks and flags ----

int qzsg_SgTextureSetFindCallBack(SgTextureFindCallBack callback) {
  sg_texture_globals()->findCallBack = sg_host_fn(callback, kFindSig);
  return 1;
}
SgTextureFindCallBack qzsg_SgTextureGetFindCallBack() {
  return native<SgTexture*(const char*)>(sg_texture_globals()->findCallBack, kFindSig);
}
int qzsg_SgTextureSetReadCallBack(SgTextureReadCallBack callback) {
  sg_texture_globals()->readCallBack = sg_host_fn(callback, kReadSig);
  return 1;
}
SgTextureReadCallBack qzsg_SgTextureGetReadCallBack() {
  return native<SgTexture*(const char*, const char*)>(sg_texture_globals()->readCallBack, kReadSig);
}
int qzsg_SgTextureSetMipmapGenerationCallBack(SgTextureMipmapGenerationCallBack callback) {
  sg_texture_globals()->mipmapGenerationCallBack = sg_host_fn(callback, kMipmapGenerationSig);
  return 1;
}
SgTextureMipmapGenerationCallBack qzsg_SgTextureGetMipmapGenerationCallBack() {
  return native<SgRaster*(SgRaster*, SgImage*)>(sg_texture_globals()->mipmapGenerationCallBack, kMipmapGenerationSig);
}
int qzsg_SgTextureSetMipmapNameCallBack(SgTextureMipmapNameCallBack callback) {
  sg_texture_globals()->mipmapNameCallBack = sg_host_fn(callback, kMipmapNameSig);
  return 1;
}
SgTextureMipmapNameCallBack qzsg_SgTextureGetMipmapNameCallBack() {
  return native<int32_t(char*, char*, uint32_t, int32_t)>(sg_texture_globals()->mipmapNameCallBack, kMipmapNameSig);
}

// Changes this flag alone. The default mipmap read looks at automatic mipmapping only while this
// one is on.
int32_t qzsg_SgTextureSetMipmapping(int32_t on) {
  sg_texture_globals()->mipmapping = on;
  return 1;
}
int32_t qzsg_SgTextureGetMipmapping() { return sg_texture_globals()->mipmapping; }
int32_t qzsg_SgTextureSetAutoMipmapping(int32_t on) {
  sg_texture_globals()->autoMipmapping = on;
  return 1;
}
int32_t qzsg_SgTextureGetAutoMipmapping() { return sg_texture_globals()->autoMipmapping; }
// Sets both flags together, but the matching getter reports only the automatic one, which the
// separate setters can make differ from the other.
int qzsg__sgTextureSetAutoMipMapState(int32_t on) {
  SgTextureGlobals* m = sg_texture_globals();
  m->mipmapping = m->autoMipmapping = on;
  return 1;
}
int32_t qzsg__sgTextureGetAutoMipMapState() { return sg_texture_globals()->autoMipmapping; }

int32_t qzsg_SgTextureRasterGenerateMipmaps(SgRaster* raster, SgImage* image) {
  auto* generate = qzsg_SgTextureGetMipmapGenerationCallBack();
  // Mended: with no generation callback set the answer is false instead of a call of address 0.
  return generate && generate(raster, image) ? 1 : 0;
}

// Edits the name and mask buffers in place, so they need room for a suffix. The default callback
// turns "wall" at level 3 into "wallm3" and leaves level 0 as it is; with no callback the result
// is 0 and nothing is changed.
int32_t qzsg_func_003ef6f0(char* name, char* mask, uint32_t level, int32_t rasterFlags) {
  auto* name_level = qzsg_SgTextureGetMipmapNameCallBack();
  return name_level ? name_level(name, mask, level, rasterFlags) : 0;
}

// ---- Module ----

void* qzsg__sgTextureOpen(void* instance, int32_t offset, int32_t) {
  // Has to come first, because the next line finds the block through this word.
  qz_guest_write32(kSgTextureOffsetWord, static_cast<uint32_t>(offset));
  SgTextureGlobals* m = sg_texture_globals();
  m->textureFreeList = g(qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(registry()->sizeOfStruct), static_cast<int32_t>(qz_guest_read32(kSgTextureEntriesPerBlock)),
      4, static_cast<int32_t>(qz_guest_read32(kSgTextureBlocksAtOnce)), qz_g2h(kSgTextureFreeListRecord),
      kSgTextureListHint));
  if (!m->textureFreeList) return nullptr;
  m->dictionaryFreeList = g(qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(dictionary_registry()->sizeOfStruct),
      static_cast<int32_t>(qz_guest_read32(kSgTexDictionaryEntriesPerBlock)), 4,
      static_cast<int32_t>(qz_guest_read32(kSgTexDictionaryBlocksAtOnce)), qz_g2h(kSgTexDictionaryFreeListRecord),
      kSgTexDictionaryListHint));
  if (!m->dictionaryFreeList) {
    destroy_lists(m);
    return nullptr;
  }
  // The head must be a valid empty list before the default dictionary is created, since creation
  // links into it.
  sg_link_init(g(m) + offsetof(SgTextureGlobals, dictionariesNext));
  qz_guest_write32(kSgTextureOpenCount, qz_guest_read32(kSgTextureOpenCount) + 1);
  const GuestAddress dictionary = g(qzsg_SgTexDictionaryCreate());
  // Remembered apart from the current dictionary, which callers may change, so that close can
  // still find it.
  qz_guest_write32(kSgTextureDefaultDictionary, dictionary);
  m->currentDictionary = dictionary;
  if (!dictionary) {
    destroy_lists(m);
    return nullptr;
  }
  m->mipmapping = m->autoMipmapping = 0;
  qzsg_SgTextureSetFindCallBack(qzsg_TextureDefaultFind);
  qzsg_SgTextureSetReadCallBack(qzsg_TextureDefaultRead);
  qzsg_SgTextureSetMipmapGenerationCallBack(qzsg_TextureRasterDefaultBuildMipmaps);
  qzsg_SgTextureSetMipmapNameCallBack(qzsg_TextureDefaultMipmapName);
  m->scratch = 0;
  m->scratchSize = 0;
  return instance;
}

void* qzsg__sgTextureClose(void* instance, int32_t, int32_t) {
  SgTextureGlobals* m = sg_texture_globals();
  if (m->scratch) {
    sg_free_guest(m->scratch);
    m->scratch = 0;
    m->scratchSize = 0;
  }
  if (m->textureFreeList && m->dictionaryFreeList) {
    const GuestAddress head = g(m) + offsetof(SgTextureGlobals, dictionariesNext);
    const GuestAddress fallback = qz_guest_read32(kSgTextureDefaultDictionary);
    // Looks for the default dictionary on the engine's list before destroying it, as a caller may
    // have destroyed it already. Other dictionaries are passed over.
    for (GuestAddress l = sg_link_next(head); l != head; l = sg_link_next(l)) {
      if (l - offsetof(SgTexDictionary, linkNext) == fallback) {
        qzsg_SgTexDictionaryDestroy(qz_g2h(fallback));
        qz_guest_write32(kSgTextureDefaultDictionary, 0);
        // The link just visited was in the destroyed record, so the walk cannot go on from it.
        break;
      }
    }
  }
  // Comes after the dictionary's destruction, which gives its record and those of its textures
  // back to these lists.
  destroy_lists(m);
  qz_guest_write32(kSgTextureOpenCount, qz_guest_read32(kSgTextureOpenCount) - 1);
  return instance;
}

// Takes effect at the next open, which reads these words when it builds the texture free list; a
// list that already exists keeps its layout.
void qzsg_SgTextureSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgTextureEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgTextureBlocksAtOnce, static_cast<uint32_t>(blocks));
}
void qzsg_SgTexDictionarySetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgTexDictionaryEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgTexDictionaryBlocksAtOnce, static_cast<uint32_t>(blocks));
}
