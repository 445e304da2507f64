// The world-object module: the extensions it gives cameras (and their visible-sector array, built
// by the camera sync), the atomic and light ties with their free lists, and the camera's place in
// a world.
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_frame.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"
#include "sg/sg_world.h"

namespace {

// Opens the free lists that ties come from, destroys ties, and keeps for a camera the list of
// world sectors it can see. A tie sits in two circular lists at once, one headed in the sector and
// one in the object, so destroying it means leaving both before its entry goes back to the list it
// came from. The camera hooks call the hooks they replaced: the sync hook refills the
// visible-sector array by walking the world's tree, and the update hooks set and clear the current
// world. The array is therefore as fresh as the last sync.
constexpr uint32_t kTieFreeListHint = 0x40507;
constexpr uint32_t kTieHint = 0x30507;
constexpr uint32_t kFrustumArrayHint = 0x1030507;
constexpr int32_t kFrustumGrowth = 50;
constexpr uint32_t kRenderOrderHintSlot = 22;  // the device's render-order hint standard function

// Entries per block and blocks made at once for a tie free list, from its two parameter words.
// Departure: the words lie in zeroed memory until the game stores parameters, and a block of no
// entries makes no list, so unset words (entries 0 or less) give the stream module's 16 and 1.
struct TieParams {
  int32_t entriesPerBlock, blocks;
};
// Both words are read as signed, so an entries word of 0xFFFFFFFF counts as -1 and gives the
// defaults. The blocks word is looked at only when the entries word is positive.
TieParams tie_params(GuestAddress entriesWord, GuestAddress blocksWord) {
  const auto entries = static_cast<int32_t>(qz_guest_read32(entriesWord));
  if (entries <= 0) return {kSgTieDefaultEntriesPerBlock, kSgTieDefaultBlocksAtOnce};
  return {entries, static_cast<int32_t>(qz_guest_read32(blocksWord))};
}

// A delta of -1 becomes 0xFFFFFFFF in the unsigned sum and wraps, so 3 goes to 2.
void count(GuestAddress word, int delta) { qz_guest_write32(word, qz_guest_read32(word) + delta); }
// The plane types 0, 4 and 8 are byte offsets of a float within the vector, so type 8 gives index
// 2, which is z. This needs x, y and z to lie next to each other.
float axis(const SgV3d& v, int32_t type) { return (&v.x)[type / 4]; }
// Tests the sign bit instead of comparing with zero, so -0.0 counts as negative here.
bool negative(float f) { return sgf::bits(f) & 0x80000000u; }

// A hook address of 0 gives null, which WorldCameraSync takes as a failed sync.
SgCamera* call_camera(GuestAddress fn, SgCamera* camera) {
  if (!fn) return nullptr;
  return qz_fn_call_target<SgCamera*(SgCamera*)>(fn, qz_fn_sig_parse("pp"))(camera);
}


// Appends a visible sector to the camera's array, growing it by 50 entries when full; false when
// the array cannot grow.
bool append_sector(WorldCameraExt* ext, GuestAddress sector) {
  if (ext->count == ext->capacity) {
    // The growth is in entries and the request in bytes: from capacity 0 the first append asks for
    // 50 * 4 = 200 bytes, the next growth for 400.
    const uint32_t bytes = static_cast<uint32_t>(ext->capacity + kFrustumGrowth) * 4;
    void* grown = ext->frustumSectors ? sg_realloc(qz_g2h(ext->frustumSectors), bytes, kFrustumArrayHint)
                                      : sg_malloc(bytes, kFrustumArrayHint);
    // On failure the address, capacity and count stay as they were, so the sectors gathered so far
    // can still be visited.
    if (!grown) {
      sg_error(kSgpWorldPlugin, kSgErrNoMemory);
      return false;
    }
    // The capacity is raised only once the array really holds that many entries.
    ext->frustumSectors = qz_h2g(grown);
    ext->capacity += kFrustumGrowth;
  }
  qz_guest_write32(ext->frustumSectors + 4 * ext->count, sector);
  ++ext->count;
  return true;
}

// Whether a sector's box lies outside one of the camera's frustum planes.
bool outside_frustum(const SgCamera* camera, const SgBBox& box) {
  for (const SgFrustumPlane& p : camera->planes) {
    // The closest flags choose one corner of the box for each plane. If even that corner is beyond
    // the plane, so is the whole box: with normal (1, 0, 0), distance 10 and a box from x 12 to
    // 20, the corner at 12 gives 2 and the box is outside.
    const SgV3d c{p.closestX ? box.lower.x : box.upper.x, p.closestY ? box.lower.y : box.upper.y,
                  p.closestZ ? box.lower.z : box.upper.z};
    const float v = sgf::sub(sgf::add(sgf::add(c.x * p.normal.x, c.y * p.normal.y), c.z * p.normal.z), p.distance);
    // Strictly positive values count as outside, so a box that just touches a plane stays visible.
    // A box that misses the frustum without lying wholly beyond one plane is kept too.
    if (!negative(v) && sgf::bits(v) != 0) return true;
  }
  return false;
}

}  // namespace

// The offset word has to be set first; WorldObjectOpen does that before its first call here.
WorldObjGlobals* sg_world_obj_globals() {
  return qz_guest_ptr<WorldObjGlobals>(kSgEngineGlobals + qz_guest_read32(kSgWorldObjOffsetWord));
}
WorldCameraExt* sg_camera_world_ext(const void* camera) {
  return qz_guest_ptr<WorldCameraExt>(qz_h2g(camera) + qz_guest_read32(kSgWorldCameraExtWord));
}

// The words are read when WorldObjectOpen creates the lists, so a call after that leaves the
// existing list as it is.
void qzsg_SgpTieSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgTieEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgTieBlocksAtOnce, static_cast<uint32_t>(blocks));
}
void qzsg_SgpLightTieSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgLightTieEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgLightTieBlocksAtOnce, static_cast<uint32_t>(blocks));
}

void* WorldObjectOpen(void* instance, int32_t offset, int32_t) {
  // Has to come before sg_world_obj_globals, which finds the globals through this word.
  qz_guest_write32(kSgWorldObjOffsetWord, static_cast<uint32_t>(offset));
  WorldObjGlobals* g = sg_world_obj_globals();
  const TieParams tp = tie_params(kSgTieEntriesPerBlock, kSgTieBlocksAtOnce);
  void* ties = qzsg_SgFreeListCreateAndPreallocateSpace(sizeof(SgpTie), tp.entriesPerBlock, 4, tp.blocks,
                                                        qz_g2h(kSgTieFreeListRecord), kTieFreeListHint);
  if (!ties) return nullptr;
  g->tieFreeList = qz_h2g(ties);
  const TieParams lp = tie_params(kSgLightTieEntriesPerBlock, kSgLightTieBlocksAtOnce);
  void* lightTies = qzsg_SgFreeListCreateAndPreallocateSpace(sizeof(SgpLightTie), lp.entriesPerBlock, 4, lp.blocks,
                                                             qz_g2h(kSgLightTieFreeListRecord), kTieFreeListHint);
  if (!lightTies) {
    // The open count has not been raised yet, so a failed open must undo the first list itself.
    qzsg_SgFreeListDestroy(static_cast<SgFreeList*>(ties));
    g->tieFreeList = 0;
    return nullptr;
  }
  g->lightTieFreeList = qz_h2g(lightTies);
  *qz_guest_ptr<uint16_t>(kSgRenderFrameWord) = 1;
  g->passCounter = 0;
  count(kSgWorldObjOpenCount, 1);
  return instance;
}
QZ_HOSTFN(WorldObjectOpen, "ppii");

void* WorldObjectClose(void* instance, int32_t, int32_t) {
  WorldObjGlobals* g = sg_world_obj_globals();
  // Zeroing the addresses after the destroy keeps a repeated close from destroying a list twice.
  if (g->lightTieFreeList) qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(g->lightTieFreeList));
  g->lightTieFreeList = 0;
  if (g->tieFreeList) qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(g->tieFreeList));
  g->tieFreeList = 0;
  count(kSgWorldObjOpenCount, -1);
  return instance;
}
QZ_HOSTFN(WorldObjectClose, "ppii");

// ---- Ties ----

int qzsg__sgpTieDestroy(SgpTie* tie) {
  // A tie that lacks either end is neither unlinked nor freed, and the call still returns 1.
  if (!tie->object || !tie->sector) return 1;
  const GuestAddress self = qz_h2g(tie);
  // Both links must go before the entry is freed, or the neighbours in the two lists would point
  // into an entry that may be handed out again. The sector-side link is the first field, so the
  // tie's own address serves for it.
  sg_world_unlink(self + offsetof(SgpTie, objectLink));
  sg_world_unlink(self);
  sg_free_list_entry_free(qz_g2h(sg_world_obj_globals()->tieFreeList), tie);
  return 1;
}
int32_t qzsg__sgpTieDestroyGuest(GuestAddress tie) { return qzsg__sgpTieDestroy(qz_guest_ptr<SgpTie>(tie)); }
QZ_HOSTFN(qzsg__sgpTieDestroyGuest, "ii");

// Light ties use the layout of SgpTie but come from their own free list, and have to go back to
// that one.
int qzsg__sgpLightTieDestroy(SgpLightTie* tie) {
  const GuestAddress self = qz_h2g(tie);
  sg_world_unlink(self + offsetof(SgpTie, objectLink));
  sg_world_unlink(self);
  sg_free_list_entry_free(qz_g2h(sg_world_obj_globals()->lightTieFreeList), tie);
  return 1;
}
int32_t qzsg__sgpLightTieDestroyGuest(GuestAddress tie) {
  return qzsg__sgpLightTieDestroy(qz_guest_ptr<SgpLightTie>(tie));
}
QZ_HOSTFN(qzsg__sgpLightTieDestroyGuest, "ii");

// sectorList and objectList are the byte offsets of the list heads within the sector and the
// object. The caller picks the free list, and the tie must later go through the destroy function
// that returns entries to the same list. When no entry can be had, nothing is linked.
bool sg_world_tie(GuestAddress freeList, GuestAddress sector, uint32_t sectorList, GuestAddress object,
                  uint32_t objectList) {
  auto* tie = static_cast<SgpTie*>(sg_free_list_entry_alloc(qz_g2h(freeList), kTieHint));
  if (!tie) return false;
  tie->sector = sector;
  tie->object = object;
  sg_world_link_after(sector + sectorList, qz_h2g(tie));
  sg_world_link_after(object + objectList, qz_h2g(tie) + offsetof(SgpTie, objectLink));
  return true;
}

void sg_world_destroy_object_ties(GuestAddress head, int (*destroy)(SgpTie*)) {
  for (GuestAddress link = sg_link_next(head); link != head;) {
    // Read before the destroy, which frees the entry that holds this link.
    const GuestAddress next = sg_link_next(link);
    // The object's list runs through the objectLink field, so its offset is taken off to get back
    // to the start of the tie.
    destroy(qz_guest_ptr<SgpTie>(link - offsetof(SgpTie, objectLink)));
    link = next;
  }
}

// ---- Cameras ----

void* qzsg_WorldInitCameraExt(void* camera, int32_t, int32_t) {
  auto* c = static_cast<SgCamera*>(camera);
  WorldCameraExt* ext = sg_camera_world_ext(c);
  ext->frustumSectors = 0;
  ext->capacity = ext->count = 0;
  ext->world = 0;
  // The old hooks are saved before they are replaced. Running this twice on one camera would save
  // the world hooks as the old ones, and WorldCameraSync would then call itself without end.
  ext->oldBeginUpdate = c->beginUpdate;
  ext->oldEndUpdate = c->endUpdate;
  ext->oldSync = c->sync;
  c->beginUpdate = sg_host_fn(&WorldCameraBeginUpdate, "pp");
  c->endUpdate = sg_host_fn(&WorldCameraEndUpdate, "pp");
  c->sync = sg_host_fn(&WorldCameraSync, "pp");
  return camera;
}
QZ_HOSTFN(qzsg_WorldInitCameraExt, "ppii");

// Puts back the hooks saved at init, so any hook set on the camera after that is dropped here.
void* WorldDeInitCameraExt(void* camera, int32_t, int32_t) {
  auto* c = static_cast<SgCamera*>(camera);
  WorldCameraExt* ext = sg_camera_world_ext(c);
  if (ext->frustumSectors) sg_free_guest(ext->frustumSectors);
  ext->frustumSectors = 0;
  ext->capacity = ext->count = 0;
  c->beginUpdate = ext->oldBeginUpdate;
  c->endUpdate = ext->oldEndUpdate;
  c->sync = ext->oldSync;
  return camera;
}
QZ_HOSTFN(WorldDeInitCameraExt, "ppii");

void* qzsg_WorldCopyCameraExt(void* destination, void* source, int32_t, int32_t) {
  WorldCameraExt* d = sg_camera_world_ext(destination);
  // The copy starts with no array of its own; sharing the source's would have both cameras free
  // the same memory.
  d->frustumSectors = 0;
  d->capacity = d->count = 0;
  if (const GuestAddress world = sg_camera_world_ext(source)->world) qzsg_SgpWorldAddCamera(qz_g2h(world), destination);
  return destination;
}
QZ_HOSTFN(qzsg_WorldCopyCameraExt, "pppii");

SgCamera* WorldCameraSync(SgCamera* camera) {
  WorldCameraExt* ext = sg_camera_world_ext(camera);
  // The earlier sync goes first, since the planes and the box are read after it; null from it
  // leaves the sector array as it was.
  if (!call_camera(ext->oldSync, camera)) return nullptr;
  SgpWorld* world = sg_world_at(ext->world);
  if (!world) return camera;
  const SgV3d position = qzsg_SgFrameGetLTM(qz_g2h(camera->frame))->pos;
  const SgBBox box = camera->frustumBox;
  const bool backToFront = world->renderOrder == 2;
  ext->count = 0;
  GuestAddress stack[kSgpWalkStack];
  int top = 0;
  // Popping slot 0 gives 0, which ends the walk, and top never falls below it.
  stack[0] = 0;  // the sentinel
  GuestAddress s = world->rootSector;
  while (s) {
    const int32_t type = sg_sector_type(s);
    if (type >= 0) {
      const SgpPlaneSector* p = sg_plane_sector_at(s);
      // A negative left gap means the frustum box reaches into the left half, a negative right gap
      // that it reaches into the right half.
      const float leftGap = sgf::sub(axis(box.lower, type), p->leftValue);
      const float rightGap = sgf::sub(p->rightValue, axis(box.upper, type));
      if (negative(leftGap) && negative(rightGap)) {
        // The near half comes first unless the order is back to front. With the camera at 12, a
        // split at 10 and renderOrder 2, true != true is false, so the left, farther half is
        // walked first.
        const bool rightFirst = (axis(position, type) > p->value) != backToFront;
        // A walk with more pending subtrees than its stack holds leaves the deepest ones out.
        if (top + 1 < kSgpWalkStack) stack[++top] = rightFirst ? p->left : p->right;
        s = rightFirst ? p->right : p->left;
      } else {
        // When neither gap is negative the box fits in the space between the halves, as 11 to 13
        // does between a left end of 10 and a right start of 14, and the walk goes right.
        s = negative(leftGap) ? p->left : p->right;
      }
      continue;
    }
    // A failed append ends the walk but not the sync: the camera keeps the sectors found so far.
    if (!outside_frustum(camera, sg_world_sector_at(s)->boundingBox) && !append_sector(ext, s)) break;
    s = stack[top];
    if (top > 0) --top;
  }
  sg_standard_function(kRenderOrderHintSlot, nullptr, nullptr, world->renderOrder == 1 ? 1 : 0);
  return camera;
}
QZ_HOSTFN(WorldCameraSync, "pp");

SgCamera* WorldCameraBeginUpdate(SgCamera* camera) {
  WorldCameraExt* ext = sg_camera_world_ext(camera);
  // Set before the chained hook, so code run from there already finds the current world. The frame
  // counter is 16 bits wide and goes from 65535 to 0.
  qz_guest_write32(kSgCurrentWorldWord, ext->world);
  *qz_guest_ptr<uint16_t>(kSgRenderFrameWord) = static_cast<uint16_t>(sg_render_frame() + 1);
  return call_camera(ext->oldBeginUpdate, camera);
}
QZ_HOSTFN(WorldCameraBeginUpdate, "pp");

SgCamera* WorldCameraEndUpdate(SgCamera* camera) {
  qz_guest_write32(kSgCurrentWorldWord, 0);
  return call_camera(sg_camera_world_ext(camera)->oldEndUpdate, camera);
}
QZ_HOSTFN(WorldCameraEndUpdate, "pp");

// Records the world even for a camera without a frame. The sector array is not filled here but by
// the next WorldCameraSync.
void* qzsg_SgpWorldAddCamera(void* world, void* camera) {
  auto* c = static_cast<SgCamera*>(camera);
  if (c->frame) qzsg_SgFrameUpdateObjects(qz_guest_ptr<SgFrame>(c->frame));
  sg_camera_world_ext(c)->world = qz_h2g(world);
  return world;
}

SgpWorld* qzsg_SgpWorldRemoveCamera(SgpWorld* world, SgCamera* camera) {
  WorldCameraExt* ext = sg_camera_world_ext(camera);
  if (!ext->world) return nullptr;
  ext->world = 0;
  // Leaves nothing to visit, while the array and its capacity stay for later syncs.
  ext->count = 0;
  return world;
}

SgpWorld* qzsg_SgCameraGetWorld(const SgCamera* camera) { return sg_world_at(sg_camera_world_ext(camera)->world); }

SgCamera* qzsg_SgCameraForAllSectorsInFrustum(SgCamera* camera, SgpWorldSectorCallBack callback, void* data) {
  const WorldCameraExt* ext = sg_camera_world_ext(camera);
  // The count is read again at each step, so a callback that removes the camera from its world
  // also ends the loop.
  for (int32_t i = 0; i < ext->count; ++i)
    if (!callback(sg_world_sector_at(qz_guest_read32(ext->frustumSectors + 4 * i)), data)) break;
  return camera;
}
