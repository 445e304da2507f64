// The world module's registries, its open and close, the list of registered worlds through which
// a sector (or any address inside a world's block) finds its world, and the world iterations.
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_world.h"

namespace {

constexpr uint32_t kListEntryHint = 0x40507;
constexpr uint32_t kListFreeListHint = 0x4000B;

// The module's globals sit inside the engine globals at an offset read from guest memory on every
// call. WorldOpen stores that offset, so a result obtained before then points at the wrong place.
SgpWorldGlobals* globals() {
  return qz_guest_ptr<SgpWorldGlobals>(kSgEngineGlobals + qz_guest_read32(kSgWorldOffsetWord));
}
GuestAddress list_head() { return qz_h2g(globals()) + offsetof(SgpWorldGlobals, worlds); }
// List links hold the address of the link field inside an entry, not of the entry itself, so the
// field's offset is taken off to get back to the entry.
SgpWorldListEntry* entry_of(GuestAddress link) {
  return qz_guest_ptr<SgpWorldListEntry>(link - offsetof(SgpWorldListEntry, link));
}
// A delta of -1 is added as an unsigned 32-bit value and wraps, so a count of 2 becomes 1.
void count(GuestAddress word, int delta) { qz_guest_write32(word, qz_guest_read32(word) + delta); }

}  // namespace

// False when either registry's record size is smaller than the C++ struct laid over it, in which
// case reading the struct's last fields would run past the record.
bool sg_world_records_fit() {
  return sg_world_registry()->sizeOfStruct >= sizeof(SgpWorld) &&
         sg_world_sector_registry()->sizeOfStruct >= sizeof(SgpWorldSector);
}
// Only the low 16 bits are kept, so frame 65536 reads as 0 again. Compare these values for
// equality, not for order.
uint16_t sg_render_frame() { return static_cast<uint16_t>(qz_guest_read32(kSgRenderFrameWord)); }
SgpWorld* sg_current_world() { return sg_world_at(qz_guest_read32(kSgCurrentWorldWord)); }

// ---- Registry forwarding ----

int32_t qzsg_SgpWorldRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(sg_world_registry(), size, id, ctor, dtor, copy);
}
QZ_HOSTFN(qzsg_SgpWorldRegisterPlugin, "iiiiii");
int32_t qzsg_SgpWorldRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(sg_world_registry(), id, read, write, size);
}
QZ_HOSTFN(qzsg_SgpWorldRegisterPluginStream, "iiiii");
int32_t qzsg_SgpWorldSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(sg_world_registry(), id, callback);
}
int32_t qzsg_SgpWorldSetStreamRightsCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmRightsCB(sg_world_registry(), id, callback);
}
int32_t qzsg_SgpWorldGetPluginOffset(uint32_t id) {
  return qzsg__sgPluginRegistryGetPluginOffset(sg_world_registry(), id);
}
// Reports success without consulting the registry.
int qzsg_SgpWorldValidatePlugins() { return 1; }

int32_t qzsg_SgpWorldSectorRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor,
                                          GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(sg_world_sector_registry(), size, id, ctor, dtor, copy);
}
QZ_HOSTFN(qzsg_SgpWorldSectorRegisterPlugin, "iiiiii");
int32_t qzsg_SgpWorldSectorRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(sg_world_sector_registry(), id, read, write, size);
}
int32_t qzsg_SgpWorldSectorSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(sg_world_sector_registry(), id, callback);
}
QZ_HOSTFN(qzsg_SgpWorldSectorSetStreamAlwaysCallBack, "iii");
int32_t qzsg_SgpWorldSectorSetStreamRightsCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmRightsCB(sg_world_sector_registry(), id, callback);
}
int32_t qzsg_SgpWorldSectorGetPluginOffset(uint32_t id) {
  return qzsg__sgPluginRegistryGetPluginOffset(sg_world_sector_registry(), id);
}
int qzsg_SgpWorldSectorValidatePlugins() { return 1; }

// ---- Modules ----

void* WorldOpen(void* instance, int32_t offset, int32_t) {
  // This must come first: globals() and list_head() below find their place through this word.
  qz_guest_write32(kSgWorldOffsetWord, static_cast<uint32_t>(offset));
  if (!qzsg__sgpWorldPipelineOpen()) return nullptr;
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(sizeof(SgpWorldListEntry), 8, 4, 1,
                                                        qz_g2h(kSgWorldListFreeListRecord), kListFreeListHint);
  if (!list) return nullptr;
  globals()->freeList = qz_h2g(list);
  sg_link_init(list_head());
  // Raised last, once the free list and the list head are ready, because the list functions take a
  // nonzero count as leave to use both. The failure returns above leave it unchanged.
  count(kSgWorldOpenCount, 1);
  return instance;
}
QZ_HOSTFN(WorldOpen, "ppii");

void* WorldClose(void* instance, int32_t, int32_t) {
  if (globals()->freeList) {
    qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(globals()->freeList));
    // Cleared so that another close does not destroy the list twice, and so that a registration
    // finds no free list and gives up.
    globals()->freeList = 0;
  }
  qzsg__sgpWorldPipelineClose();
  count(kSgWorldOpenCount, -1);
  return instance;
}
QZ_HOSTFN(WorldClose, "ppii");
GuestAddress qzsg_func_003c9530(GuestAddress instance) {
  return qz_h2g(WorldClose(qz_g2h(instance), 0, 0));
}
QZ_HOSTFN(qzsg_func_003c9530, "ii");

// Opening and closing the sector part only moves a counter; nothing is allocated or released.
void* qzsg__sgpSectorOpen(void* instance, int32_t, int32_t) {
  count(kSgSectorOpenCount, 1);
  return instance;
}
QZ_HOSTFN(qzsg__sgpSectorOpen, "ppii");
void* qzsg__sgpSectorClose(void* instance, int32_t, int32_t) {
  count(kSgSectorOpenCount, -1);
  return instance;
}
QZ_HOSTFN(qzsg__sgpSectorClose, "ppii");
GuestAddress qzsg_func_003c8ca0(GuestAddress instance, int32_t offset, int32_t size) {
  return qz_h2g(qzsg__sgpSectorOpen(qz_g2h(instance), offset, size));
}
QZ_HOSTFN(qzsg_func_003c8ca0, "iiii");
GuestAddress qzsg_func_003c8cc0(GuestAddress instance, int32_t offset, int32_t size) {
  return qz_h2g(qzsg__sgpSectorClose(qz_g2h(instance), offset, size));
}
QZ_HOSTFN(qzsg_func_003c8cc0, "iiii");

// ---- The world list ----

// Mend: while the world module is not open its list is not set up (its globals' place is not
// even known): a world is neither entered in it nor looked for there.
bool world_list_open() { return qz_guest_read32(kSgWorldOpenCount) != 0; }

// Registration reports no failure. If the module is closed or no entry can be had, the world is
// simply absent from the list, and qzsg_SgpWorldSectorGetWorld will not find it for its sectors.
void qzsg__sgpWorldRegisterWorld(SgpWorld* world, uint32_t size) {
  if (!world_list_open()) return;
  const GuestAddress list = globals()->freeList;
  auto* e = list ? static_cast<SgpWorldListEntry*>(sg_free_list_entry_alloc(qz_g2h(list), kListEntryHint)) : nullptr;
  if (!e) return;
  e->world = qz_h2g(world);
  e->size = size;
  const GuestAddress head = list_head();
  const GuestAddress link = qz_h2g(e) + offsetof(SgpWorldListEntry, link);
  // The entry goes in at the front, so the newest world is searched first. A link's first word is
  // the next link and its second, at +4, the previous one. In an empty list first equals head, and
  // the two writes below then set both words of the head to the new link.
  const GuestAddress first = sg_link_next(head);
  e->link[0] = first;
  e->link[1] = head;
  qz_guest_write32(first + 4, link);
  qz_guest_write32(head, link);
}

// Removes the first entry that matches and stops, so a world entered twice keeps its older entry.
// A world that is not listed changes nothing.
void qzsg__sgpWorldUnregisterWorld(SgpWorld* world) {
  if (!world_list_open()) return;
  const GuestAddress head = list_head(), w = qz_h2g(world);
  for (GuestAddress l = sg_link_next(head); l != head; l = sg_link_next(l)) {
    SgpWorldListEntry* e = entry_of(l);
    if (e->world != w) continue;
    sg_link_remove(l);
    sg_free_list_entry_free(qz_g2h(globals()->freeList), e);
    return;
  }
}
void qzsg_func_003c99f0(GuestAddress world) { qzsg__sgpWorldUnregisterWorld(sg_world_at(world)); }
QZ_HOSTFN(qzsg_func_003c99f0, "vi");

// Searches the registered worlds in turn. A single-block world is matched by address range, so any
// address in its block will do; other worlds have their sector tree walked and match only a
// sector's exact start address. Null means no sector, a closed module or no match.
SgpWorld* qzsg_SgpWorldSectorGetWorld(const void* sector) {
  if (!sector || !qz_guest_read32(kSgWorldOpenCount)) return nullptr;
  const GuestAddress s = qz_h2g(const_cast<void*>(sector));
  const GuestAddress head = list_head();
  for (GuestAddress l = sg_link_next(head); l != head; l = sg_link_next(l)) {
    const SgpWorldListEntry* e = entry_of(l);
    SgpWorld* world = sg_world_at(e->world);
    if (world->privateFlags & kSgpWorldSingleBlock) {
      // The lower bound is tested first because the unsigned subtraction would wrap for smaller
      // addresses. The end is exclusive: with a world at 0x1000 and size 0x200, 0x11FF matches and
      // 0x1200 does not.
      if (s >= e->world && s - e->world < e->size) return world;
      continue;
    }
    bool found = false;
    sg_world_walk(world->rootSector, [&](GuestAddress ws) {
      // Each visit overwrites found, so the walk has to end on a match; a further sector would set
      // it back to false.
      found = ws == s;
      return !found;
    });
    if (found) return world;
  }
  return nullptr;
}
GuestAddress qzsg_func_003c9c20(GuestAddress address) { return qz_h2g(qzsg_SgpWorldSectorGetWorld(qz_g2h(address))); }
QZ_HOSTFN(qzsg_func_003c9c20, "ii");

// A sector callback whose data is two words: the address sought and a result flag. The flag is
// written only on a match, so the caller must zero it beforehand. Returning null on the match ends
// the iteration.
SgpWorldSector* qzsg_WorldFindSector(SgpWorldSector* sector, void* data) {
  auto* pair = static_cast<uint32_t*>(data);
  if (qz_h2g(sector) != pair[0]) return sector;
  pair[1] = 1;
  return nullptr;
}

// ---- Iterations ----

SgpWorld* qzsg_SgpWorldForAllWorldSectors(SgpWorld* world, SgpWorldSectorCallBack callback, void* data) {
  // A null from the callback ends the walk early. The world is returned either way, so a caller
  // that needs to know must record it through data.
  sg_world_walk(world->rootSector,
                [&](GuestAddress s) { return callback(sg_world_sector_at(s), data) != nullptr; });
  return world;
}


SgpWorld* qzsg_SgpWorldForAllMaterials(SgpWorld* world, SgpWorldObjectCallBack callback, void* data) {
  // The count is read once, while the array's address is read again on each pass. A callback that
  // shortens the list would leave the loop running to the old count.
  const int32_t n = world->numMaterials;
  for (int32_t i = 0; i < n; ++i)
    if (!callback(qz_g2h(qz_guest_read32(world->materials + 4 * i)), data)) break;
  return world;
}
