// Texture dictionaries: records from the dictionary free list on the engine's dictionary list,
// textures filed in them through their dictionary links, look-ups by case-folded name, the
// iterations, the current dictionary and the default find.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_texture.h"

namespace {

// Keeps named textures in dictionaries and every dictionary on one engine-wide list, both as
// circular lists linked through guest addresses inside the records. A walk starts behind the head
// and ends when it meets the head again, so an empty list gives no steps. Adding a texture moves
// it between lists without touching its reference count, while destroying a dictionary drops one
// reference from each texture it holds. Find-by-name looks in the current dictionary when one is
// set and otherwise in all of them. The texture module must be open first, since it sets up the
// list head and the free lists used here.
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgPluginRegistry* registry() { return qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry); }
SgFreeList* free_list() {
  const GuestAddress list = sg_texture_globals()->dictionaryFreeList;
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}

GuestAddress engine_list() { return g(sg_texture_globals()) + offsetof(SgTextureGlobals, dictionariesNext); }
GuestAddress texture_list(const SgTexDictionary* d) { return g(d) + offsetof(SgTexDictionary, texturesNext); }
GuestAddress texture_link(const SgTexture* t) { return g(t) + offsetof(SgTexture, linkNext); }
// Steps back from the link field to its record: a link at 0x1008 belongs to the texture at 0x1000.
// The list head lies in the dictionary, so it must never be passed here.
SgTexture* texture_of(GuestAddress link) { return qz_guest_ptr<SgTexture>(link - offsetof(SgTexture, linkNext)); }
SgTexDictionary* dictionary_of(GuestAddress link) {
  return qz_guest_ptr<SgTexDictionary>(link - offsetof(SgTexDictionary, linkNext));
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

SgTexture* find_in(const SgTexDictionary* d, const char* name) {
  const GuestAddress head = texture_list(d);
  for (GuestAddress l = sg_link_next(head); l != head; l = sg_link_next(l))
    if (qzsg_StringCompare(texture_of(l)->name, name)) return texture_of(l);
  return nullptr;
}

}  // namespace

// Returns 1 for equal names, the reverse of strcmp. "Wall" and "WALL" give 1; "wall" and "wall2"
// give 0, because only one of them has ended at the fifth character.
int32_t qzsg_StringCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (!*a || !*b) return *a == *b ? 1 : 0;
    if (fold(*a) != fold(*b)) return 0;
  }
}

void* qzsg_SgTexDictionaryCreate() {
  auto* d = static_cast<SgTexDictionary*>(sg_free_list_entry_alloc(free_list(), kSgTexDictionaryHint));
  if (!d) return nullptr;
  d->type = kSgTexDictionaryType;
  d->subType = d->flags = d->privateFlags = 0;
  d->parent = 0;
  rwcLinkInsertHead(engine_list(), g(d) + offsetof(SgTexDictionary, linkNext));
  sg_link_init(texture_list(d));
  // Plug-in constructors run last, so they see a dictionary that is linked and has an empty
  // texture list.
  qzsg__sgPluginRegistryInitObject(registry(), d);
  return d;
}

int32_t qzsg_SgTexDictionaryDestroy(void* dictionary) {
  auto* d = static_cast<SgTexDictionary*>(dictionary);
  SgTextureGlobals* m = sg_texture_globals();
  // Otherwise the default find would go on searching a freed record.
  if (m->currentDictionary == g(d)) m->currentDictionary = 0;
  const GuestAddress head = texture_list(d);
  for (GuestAddress l = sg_link_next(head); l != head;) {
    // Read before the texture goes, since destroying it unlinks it and may return its record to
    // the free list.
    const GuestAddress next = sg_link_next(l);
    SgTexture* t = texture_of(l);
    // Mended: a texture held elsewhere outlives the dictionary, so it leaves the list and forgets
    // the dictionary before it loses this reference.
    if (t->refCount > 1) qzsg_SgTexDictionaryRemoveTexture(t);
    // A texture with one reference is unlinked and freed in here; one with two has already left
    // the list and lives on with a count of 1.
    qzsg_SgTextureDestroy(t);
    l = next;
  }
  qzsg__sgPluginRegistryDeInitObject(registry(), d);
  sg_link_remove(g(d) + offsetof(SgTexDictionary, linkNext));
  sg_free_list_entry_free(free_list(), d);
  return 1;
}

void* qzsg_SgTexDictionaryAddTexture(void* dictionary, void* texture) {
  auto* t = static_cast<SgTexture*>(texture);
  // A texture sits in at most one dictionary, because it has a single pair of links; the old list
  // must let go before they are reused.
  if (t->dictionary) sg_link_remove(texture_link(t));
  t->dictionary = g(dictionary);
  rwcLinkInsertHead(texture_list(static_cast<SgTexDictionary*>(dictionary)), texture_link(t));
  return t;
}

// Leaves the reference count alone, and does nothing for a texture that is in no dictionary.
SgTexture* qzsg_SgTexDictionaryRemoveTexture(SgTexture* t) {
  if (t->dictionary) {
    t->dictionary = 0;
    sg_link_remove(texture_link(t));
  }
  return t;
}

SgTexture* qzsg_func_003ef650(SgTexDictionary* d, const char* name) { return find_in(d, name); }

SgTexDictionary* qzsg_SgTexDictionaryForAllTextures(SgTexDictionary* d, SgTextureCallBack callback, void* data) {
  const GuestAddress head = texture_list(d);
  for (GuestAddress l = sg_link_next(head); l != head;) {
    // Taken before the callback, which may therefore remove or destroy the texture it is given,
    // but not the one after it.
    const GuestAddress next = sg_link_next(l);
    if (!callback(texture_of(l), data)) break;
    l = next;
  }
  return d;
}

const void* SgTexDictionaryForAllTextures(const void* dictionary, SgTextureCallback callback, void* data) {
  return qzsg_SgTexDictionaryForAllTextures(static_cast<SgTexDictionary*>(const_cast<void*>(dictionary)),
                                            reinterpret_cast<SgTextureCallBack>(callback), data);
}

// A null from the callback ends the walk early, yet the result is still 1.
int qzsg_SgTexDictionaryForAllTexDictionaries(SgTexDictionaryCallBack callback, void* data) {
  const GuestAddress head = engine_list();
  for (GuestAddress l = sg_link_next(head); l != head;) {
    const GuestAddress next = sg_link_next(l);
    if (!callback(dictionary_of(l), data)) break;
    l = next;
  }
  return 1;
}

SgTexDictionary* qzsg_SgTexDictionarySetCurrent(SgTexDictionary* d) {
  sg_texture_globals()->currentDictionary = g(d);
  return d;
}

SgTexDictionary* qzsg_SgTexDictionaryGetCurrent() {
  const GuestAddress d = sg_texture_globals()->currentDictionary;
  return d ? qz_guest_ptr<SgTexDictionary>(d) : nullptr;
}

SgTexture* qzsg_TextureDefaultFind(const char* name) {
  // With a current dictionary set, a miss there is final and the other dictionaries are not tried.
  if (const SgTexDictionary* current = qzsg_SgTexDictionaryGetCurrent()) return find_in(current, name);
  const GuestAddress head = engine_list();
  for (GuestAddress l = sg_link_next(head); l != head; l = sg_link_next(l))
    if (SgTexture* t = find_in(dictionary_of(l), name)) return t;
  return nullptr;
}
QZ_HOSTFN(qzsg_TextureDefaultFind, "pp");

int32_t qzsg_SgTexDictionaryRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor,
                                           GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(registry(), size, id, ctor, dtor, copy);
}
int32_t qzsg_SgTexDictionaryGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(registry(), id); }
int qzsg_SgTexDictionaryValidatePlugins() { return 1; }
