// Materials: records from the material free list, reference counts with the texture they hold,
// clones, the default surface properties, the material plug-in registry, the module's open and
// close, and the material chunk (7) with its rights-to-render extension.
#include "sg/sg_material.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_texture.h"

namespace {

// Keeps null as guest address 0, so failed calls and empty links convert without a special case;
// texture_at is the way back.
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgPluginRegistry* registry() { return qz_guest_ptr<SgPluginRegistry>(kSgMaterialRegistry); }
// Address of the material module's slot in the engine globals; the word there holds the free list.
// It depends on the offset stored by qzsg__sgpMaterialOpen.
GuestAddress globals() { return kSgEngineGlobals + qz_guest_read32(kSgMaterialOffsetWord); }
SgFreeList* free_list() {
  const GuestAddress list = qz_guest_read32(globals());
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}
SgTexture* texture_at(GuestAddress a) { return a ? qz_guest_ptr<SgTexture>(a) : nullptr; }

constexpr SgSurfaceProperties kUnitSurface{1.0f, 1.0f, 1.0f};
// The one copy of the defaults that new materials take over. It begins at 1, 1, 1 and lasts for
// the whole run, independent of the module being opened or closed.
SgSurfaceProperties& default_surface() {
  static SgSurfaceProperties s = kUnitSurface;
  return s;
}

// The pipeline record's two words kept for the plug-in that built it.
constexpr uint32_t kPipelinePluginId = 44, kPipelinePluginData = 48;

}  // namespace

// A single shared record that carries the rights from the extension's read callback to
// qzsg_SgpMaterialStreamRead, which acts on them once the extensions are read. It holds one
// material's rights at a time, so two reads must not overlap.
SgRightsRecord* sg_rights_record() {
  static SgRightsRecord r{};
  return &r;
}

// The chunk search of the material readers: the chunk's length, or false when it is missing or
// of a library version outside the accepted window.
bool sg_material_find_chunk(SgStream* s, uint32_t type, uint32_t* length) {
  uint32_t version = 0;
  if (!qzsg_SgStreamFindChunk(s, type, length, &version)) return false;
  // Both ends of the window are accepted. A bad version raises an error here, whereas a missing
  // chunk just returns false.
  if (version < kSgOldestVersion || version > kSgLibraryVersion) {
    sg_error(kSgWorldErrorPlugin, kSgErrBadVersion);
    return false;
  }
  return true;
}

// ---- Materials ----

void* qzsg_SgpMaterialCreate() {
  auto* m = static_cast<SgpMaterial*>(sg_free_list_entry_alloc(free_list(), kSgMaterialHint));
  if (!m) return nullptr;
  // This first reference belongs to the caller and is given up through a destroy call.
  m->refCount = 1;
  std::memset(m->colour, 255, sizeof m->colour);
  m->texture = 0;
  m->pipeline = 0;
  // Copied by value, so later changes to the defaults leave this material alone.
  m->surface = default_surface();
  // Constructors come after the base fields, so that plug-ins see a complete material.
  qzsg__sgPluginRegistryInitObject(registry(), m);
  return m;
}

int qzsg_SgpMaterialDestroy(SgpMaterial* m) {
  // Gives up one reference, and the last one frees the record: from a count of 3, two calls bring
  // it to 1 and the third passes on to the teardown.
  if (m->refCount != 1) {
    --m->refCount;
    return 1;
  }
  qzsg__sgPluginRegistryDeInitObject(registry(), m);
  // The material owns one texture reference and returns it here, after the plug-in destructors,
  // which can therefore still see the texture.
  if (m->texture) qzsg_SgTextureDestroy(texture_at(m->texture));
  m->texture = 0;
  sg_free_list_entry_free(free_list(), m);
  return 1;
}

int qzsg_func_003c4220(SgpMaterial* m) {
  if (m->refCount != 1) {
    --m->refCount;
    return 1;
  }
  qzsg__sgPluginRegistryDeInitObject(registry(), m);
  // Setting null releases the held texture and stores 0, the same effect as the explicit steps in
  // qzsg_SgpMaterialDestroy.
  qzsg_SgpMaterialSetTexture(m, nullptr);
  sg_free_list_entry_free(free_list(), m);
  return 1;
}

int32_t func_00494cc0(GuestAddress material) { return qzsg_func_003c4220(qz_guest_ptr<SgpMaterial>(material)); }
QZ_NATIVE(0x494CC0, func_00494cc0, "ii");

SgpMaterial* qzsg_SgpMaterialSetTexture(SgpMaterial* m, void* texture) {
  auto* t = static_cast<SgTexture*>(texture);
  // The new reference is taken before the old one is dropped. If the same texture is set again
  // while its count is 1, the count goes to 2 and back to 1; the other order would give up the
  // last reference first.
  if (t) ++t->refCount;
  if (m->texture) qzsg_SgTextureDestroy(texture_at(m->texture));
  m->texture = g(t);
  return m;
}

SgpMaterial* qzsg_SgpMaterialClone(const SgpMaterial* source) {
  auto* m = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
  if (!m) return nullptr;
  // Goes through the setter so that the clone gets a texture reference of its own. Copying the
  // address alone would let two materials release a single reference.
  qzsg_SgpMaterialSetTexture(m, texture_at(source->texture));
  std::memcpy(m->colour, source->colour, sizeof m->colour);
  // The pipeline is shared by address, and no reference is counted for it here.
  m->pipeline = source->pipeline;
  m->surface = source->surface;
  // Copy callbacks run last, on plug-in data already constructed by the create and with the base
  // fields filled in.
  qzsg__sgPluginRegistryCopyObject(registry(), m, source);
  return m;
}

void qzsg__sgpMaterialSetDefaultSurfaceProperties(const SgSurfaceProperties* surface) {
  // Null restores 1, 1, 1. Materials that already exist keep their values.
  default_surface() = surface ? *surface : kUnitSurface;
}
// Points at the live defaults, so a caller that keeps the pointer sees later changes.
const SgSurfaceProperties* sg_material_default_surface() { return &default_surface(); }

// ---- Plug-ins ----

int32_t qzsg_SgpMaterialRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(registry(), size, id, ctor, dtor, copy);
}
int32_t qzsg_SgpMaterialRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(registry(), id, read, write, size);
}
int32_t qzsg_SgpMaterialSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(registry(), id, callback);
}
int32_t qzsg_SgpMaterialSetStreamRightsCallBack(uint32_t id, GuestAddress callback) {
  // The counterpart is the rights call at the end of qzsg_SgpMaterialStreamRead, which addresses
  // this same registry by the plug-in id found in the stream.
  return qzsg__sgPluginRegistryAddPlgnStrmRightsCB(registry(), id, callback);
}
int32_t qzsg_SgpMaterialGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(registry(), id); }
int qzsg_SgpMaterialValidatePlugins(const SgpMaterial*) { return 1; }
SgPluginRegistry* qzsg_SgpMaterialGetRegistry() { return registry(); }
// The registry keeps guest function addresses, which is what the guest-callable forms are given.
int32_t qzsg_func_003c4310(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg_SgpMaterialRegisterPlugin(size, id, ctor, dtor, copy);
}
int32_t qzsg_func_003c4340(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg_SgpMaterialRegisterPluginStream(id, read, write, size);
}
int32_t qzsg_func_003c4370(uint32_t id, GuestAddress rights) { return qzsg_SgpMaterialSetStreamRightsCallBack(id, rights); }

// ---- Module ----

void qzsg_SgpMaterialSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  // Takes effect at the next open, which reads both words while creating the list.
  qz_guest_write32(kSgMaterialEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgMaterialBlocksAtOnce, static_cast<uint32_t>(blocks));
}

void* qzsg__sgpMaterialOpen(void* instance, int32_t offset, int32_t) {
  // Stored first because globals() needs it to find the slot written below.
  qz_guest_write32(kSgMaterialOffsetWord, static_cast<uint32_t>(offset));
  // The entry size comes from the registry, so it covers plug-in data as registered up to this
  // moment; the size argument of the open is not used.
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(registry()->sizeOfStruct), static_cast<int32_t>(qz_guest_read32(kSgMaterialEntriesPerBlock)),
      4, static_cast<int32_t>(qz_guest_read32(kSgMaterialBlocksAtOnce)), qz_g2h(kSgMaterialFreeListRecord),
      kSgMaterialListHint);
  // Written even when creation failed, so that free_list() then reports no list. The open count
  // rises on success alone.
  qz_guest_write32(globals(), g(list));
  if (!list) return nullptr;
  qz_guest_write32(kSgMaterialOpenCount, qz_guest_read32(kSgMaterialOpenCount) + 1);
  return instance;
}

void* qzsg__sgpMaterialClose(void* instance, int32_t, int32_t) {
  // Materials are not destroyed one by one here, so plug-in destructors and texture releases
  // happen just for those destroyed before the close.
  if (SgFreeList* list = free_list()) qzsg_SgFreeListDestroy(list);
  // Keeps free_list() from handing out the list that has just been destroyed.
  qz_guest_write32(globals(), 0);
  qz_guest_write32(kSgMaterialOpenCount, qz_guest_read32(kSgMaterialOpenCount) - 1);
  return instance;
}

GuestAddress qzsg_func_003c4040(GuestAddress instance, int32_t offset, int32_t size) {
  // Passing the result through g() turns a failed open into guest address 0.
  return g(qzsg__sgpMaterialOpen(qz_g2h(instance), offset, size));
}
QZ_HOSTFN(qzsg_func_003c4040, "iiii");
GuestAddress qzsg_func_003c40d0(GuestAddress instance, int32_t offset, int32_t size) {
  return g(qzsg__sgpMaterialClose(qz_g2h(instance), offset, size));
}
QZ_HOSTFN(qzsg_func_003c40d0, "iiii");

// ---- The material chunk ----

SgpMaterialChunkInfo* qzsg__sgpMaterialChunkInfoRead(SgStream* s, SgpMaterialChunkInfo* info, int32_t* consumed) {
  uint32_t length = 0;
  if (!sg_material_find_chunk(s, kSgChunkStruct, &length)) return nullptr;
  // Mended: a struct longer than the record would be read past it; it is refused.
  if (length > sizeof *info) {
    sg_error(kSgWorldErrorPlugin, kSgErrRead);
    return nullptr;
  }
  // Zeroed so that a shorter struct leaves its missing fields at 0 and not at the caller's old
  // values.
  std::memset(info, 0, sizeof *info);
  if (qzsg_SgStreamRead(s, info, length) != length) return nullptr;
  *consumed = static_cast<int32_t>(length + kSgChunkHeaderSize);
  // A struct that ends before the surface gets 1, 1, 1 in place of zeros. The surface starts at
  // byte 16, so a length of 16 takes the defaults and one of 28 keeps what was read.
  if (length <= offsetof(SgpMaterialChunkInfo, surface)) info->surface = kUnitSurface;
  return info;
}

SgpMaterial* qzsg_SgpMaterialStreamRead(SgStream* s) {
  uint32_t length = 0;
  if (!sg_material_find_chunk(s, kSgChunkStruct, &length)) return nullptr;
  // Mended: a struct longer than the 28-byte record is refused instead of overrunning it.
  if (length > sizeof(SgpMaterialChunkInfo)) {
    sg_error(kSgWorldErrorPlugin, kSgErrRead);
    return nullptr;
  }
  SgpMaterialChunkInfo info;
  std::memset(&info, 0, sizeof info);
  // The length was bounded above, so the read fits the record; whatever a short struct does not
  // cover stays 0.
  if (qzsg_SgStreamRead(s, &info, length) != length) return nullptr;
  auto* m = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
  if (!m) return nullptr;
  std::memcpy(m->colour, info.colour, sizeof m->colour);
  m->surface = info.surface;
  m->texture = 0;
  // The flag says whether a texture chunk follows the struct. When it is set, a missing texture
  // chunk fails the whole material.
  if (info.textured) {
    uint32_t textureLength = 0;
    if (!sg_material_find_chunk(s, kSgChunkTexture, &textureLength)) {
      qzsg_SgpMaterialDestroy(m);
      return nullptr;
    }
    // The read's reference becomes the material's; a texture that cannot be read is left out.
    m->texture = g(qzsg_SgTextureStreamRead(s));
  }
  // Reset before the extensions are read; otherwise a material without a rights extension would be
  // given the rights of the one read before it.
  SgRightsRecord* rights = sg_rights_record();
  *rights = SgRightsRecord{};
  if (!qzsg__sgPluginRegistryReadDataChunks(registry(), s, m)) {
    // The count is still 1, so this frees the record and also releases a texture that was already
    // read.
    qzsg_SgpMaterialDestroy(m);
    return nullptr;
  }
  // The rights call waits until all extensions are read, so the callback works on a finished
  // material. An id of 0 means that no rights were stored.
  if (rights->pluginId)
    qzsg__sgPluginRegistryInvokeRights(registry(), static_cast<uint32_t>(rights->pluginId), m,
                                       static_cast<uint32_t>(rights->extraData));
  return m;
}

GuestAddress qzsg_func_003c4390(GuestAddress stream) {
  return g(qzsg_SgpMaterialStreamRead(qz_guest_ptr<SgStream>(stream)));
}
GuestAddress func_00494e30(GuestAddress stream) { return qzsg_func_003c4390(stream); }
QZ_NATIVE(0x494E30, func_00494e30, "ii");

uint32_t qzsg_func_003c47c0(const SgpMaterial* m) {
  // 52 is the 28-byte struct plus two 12-byte chunk headers, for the struct and the extension. A
  // texture adds a third header, which makes 64, and its own size: a texture of 100 bytes gives
  // 164.
  const uint32_t own = m->texture ? 64 + qzsg_SgTextureStreamGetSize(texture_at(m->texture)) : 52;
  return own + static_cast<uint32_t>(qzsg__sgPluginRegistryGetSize(registry(), m));
}

const SgpMaterial* qzsg_func_003c4820(const SgpMaterial* m, SgStream* s) {
  // The total is announced before the content, so any change to what is written below needs the
  // same change in qzsg_func_003c47c0.
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, kSgChunkMaterial, qzsg_func_003c47c0(m), kSgLibraryVersion,
                                               kSgLibraryBuild) ||
      !qzsg__sgStreamWriteVersionedChunkHeader(s, kSgChunkStruct, sizeof(SgpMaterialChunkInfo), kSgLibraryVersion,
                                               kSgLibraryBuild))
    return nullptr;
  // Zeroed so that fields not set below go out as 0 and not as leftover stack bytes.
  SgpMaterialChunkInfo info{};
  std::memcpy(info.colour, m->colour, sizeof info.colour);
  info.textured = m->texture ? 1 : 0;
  info.surface = m->surface;
  // Integers and floats go through separate stream writers: 16 bytes up to the surface, then 12
  // for the surface, together the 28 given in the struct header.
  if (!qzsg_SgStreamWriteInt32(s, &info, offsetof(SgpMaterialChunkInfo, surface)) ||
      !qzsg_SgStreamWriteReal(s, &info.surface, sizeof info.surface))
    return nullptr;
  // The texture sits between the struct and the extensions, the order in which the reader looks
  // for them.
  if (m->texture && !qzsg_SgTextureStreamWrite(texture_at(m->texture), s)) return nullptr;
  return qzsg__sgPluginRegistryWriteDataChunks(registry(), s, m) ? m : nullptr;
}

// ---- Rights to render ----

int32_t qzsg__sgpSizeMaterialRights(void* material, int32_t, int32_t) {
  const GuestAddress pipeline = static_cast<SgpMaterial*>(material)->pipeline;
  // Eight bytes for two words, or 0 when there is no pipeline or its plug-in id is 0. The pipeline
  // is tested first because the id is read through it.
  return pipeline && qz_guest_read32(pipeline + kPipelinePluginId) ? 8 : 0;
}
QZ_HOSTFN(qzsg__sgpSizeMaterialRights, "ipii");

SgStream* qzsg__sgpWriteMaterialRights(SgStream* s, int32_t, void* material, int32_t, int32_t) {
  // The pipeline is used without a test, so this belongs to materials for which the size callback
  // gave 8.
  const GuestAddress pipeline = static_cast<SgpMaterial*>(material)->pipeline;
  const int32_t words[2] = {static_cast<int32_t>(qz_guest_read32(pipeline + kPipelinePluginId)),
                            static_cast<int32_t>(qz_guest_read32(pipeline + kPipelinePluginData))};
  return qzsg_SgStreamWriteInt32(s, words, sizeof words);
}
QZ_HOSTFN(qzsg__sgpWriteMaterialRights, "ppipii");

SgStream* qzsg__sgpReadMaterialRights(SgStream* s, int32_t length, void*, int32_t, int32_t) {
  SgRightsRecord* rights = sg_rights_record();
  // The material argument is unused: the words are parked in the shared record until the reader
  // has finished all extensions.
  if (!qzsg_SgStreamReadInt32(s, &rights->pluginId, 4)) return nullptr;
  // The second word is read for a length of 8. With a length of 4 it keeps the 0 from the reader's
  // reset.
  if (length == 8 && !qzsg_SgStreamReadInt32(s, &rights->extraData, 4)) return nullptr;
  return s;
}
QZ_HOSTFN(qzsg__sgpReadMaterialRights, "ppipii");
