// Atomics in worlds: the atomic extension and its sync (the ties to the sectors an atomic's world
// bounding sphere reaches), adding and removing atomics, the tie iterations and the frustum
// queries over the camera's visible sectors.
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_memory.h"
#include "sg/sg_resources.h"
#include "sg/sg_world.h"
#include "sg/sg_world_walk.h"

namespace {


SgpAtomic* A(const void* atomic) { return static_cast<SgpAtomic*>(const_cast<void*>(atomic)); }
// The extension sits at an offset inside the atomic that plug-in registration stores in a guest
// word, so this works only after that word has been written.
WorldAtomicExt* ext(const void* atomic) {
  return qz_guest_ptr<WorldAtomicExt>(qz_h2g(atomic) + qz_guest_read32(kSgWorldAtomicExtWord));
}
WorldClumpExt* clump_ext(GuestAddress clump) {
  return qz_guest_ptr<WorldClumpExt>(clump + qz_guest_read32(kSgWorldClumpExtWord));
}
GuestAddress self(const void* p) { return qz_h2g(p); }
// An atomic's list runs through the objectLink inside a tie, so the tie starts offsetof(SgpTie,
// objectLink) bytes before the link.
SgpTie* tie_of_atomic_link(GuestAddress link) { return qz_guest_ptr<SgpTie>(link - offsetof(SgpTie, objectLink)); }


void destroy_atomic_ties(void* atomic) {
  sg_world_destroy_object_ties(self(atomic) + offsetof(SgpAtomic, sectorList), qzsg__sgpTieDestroy);
}

// A zero function address gives nullptr, which callers cannot tell from a callback that itself
// returned null.
void* call_atomic(GuestAddress fn, void* atomic) {
  if (!fn) return nullptr;
  return qz_fn_call_target<void*(void*)>(fn, qz_fn_sig_parse("pp"))(atomic);
}

// Whether an atomic's world bounding sphere lies at least partly inside the camera's frustum.
bool in_frustum(const SgCamera* camera, GuestAddress atomic) {
  SgSphere sphere;
  // An atomic whose sphere cannot be had counts as outside the frustum.
  return sg_world_services().atomicWorldSphere(atomic, &sphere) && qzsg_SgCameraFrustumTestSphere(camera, &sphere) != 0;
}

}  // namespace

void* WorldInitAtomicExt(void* atomic, int32_t, int32_t) {
  ext(atomic)->world = 0;
  // The queries raise the counter before comparing, so the next pass sees a new atomic as not yet
  // reported. One created inside a query's callback already carries the running pass number and is
  // passed over.
  ext(atomic)->queryStamp = sg_world_obj_globals()->passCounter;
  // One less than the current frame marks the atomic as not yet drawn in it; at frame 0 the 16-bit
  // value wraps to 65535.
  A(atomic)->renderFrame = static_cast<uint16_t>(sg_render_frame() - 1);
  // The previous sync must be saved before the field is overwritten, because WorldAtomicSync calls
  // it first; saved afterwards, it would be WorldAtomicSync itself and recurse without end.
  ext(atomic)->oldSync = A(atomic)->sync;
  A(atomic)->sync = sg_host_fn(&WorldAtomicSync, "pp");
  return atomic;
}
QZ_HOSTFN(WorldInitAtomicExt, "ppii");
// Ties hold the atomic's address and are reached from sector lists, so they must go before the
// atomic does; otherwise a later sector walk would follow them to a dead object.
void* WorldDeInitAtomicExt(void* atomic, int32_t, int32_t) {
  destroy_atomic_ties(atomic);
  A(atomic)->sync = ext(atomic)->oldSync;
  return atomic;
}
QZ_HOSTFN(WorldDeInitAtomicExt, "ppii");
// Nothing is carried over: world membership does not travel with a copied atomic, which has to be
// added to a world itself.
void* WorldCopyAtomicExt(void* destination, void*, int32_t, int32_t) { return destination; }
QZ_HOSTFN(WorldCopyAtomicExt, "pppii");

// Runs the saved sync first, then rebuilds the ties from the atomic's current sphere. If the saved
// sync returns null, the result is null and the existing ties stay; without a world, the ties are
// not touched.
void* WorldAtomicSync(void* atomic) {
  if (!call_atomic(ext(atomic)->oldSync, atomic)) return nullptr;
  SgpWorld* world = sg_world_at(ext(atomic)->world);
  if (!world) return atomic;
  // The old ties go before the sphere is fetched, so an atomic without a sphere ends up in no
  // sector, and a rebuilt list holds no leftovers from its former position.
  destroy_atomic_ties(atomic);
  SgSphere s;
  if (!sg_world_services().atomicWorldSphere(self(atomic), &s)) return atomic;
  // The upper corner comes first, then the lower. Centre (10, 0, 5) with radius 2 gives (12, 2, 7)
  // and (8, -2, 3). The box encloses the sphere, so it can reach a sector that the sphere itself
  // misses.
  const SgBBox box{{sgf::add(s.centre.x, s.radius), sgf::add(s.centre.y, s.radius), sgf::add(s.centre.z, s.radius)},
                   {sgf::sub(s.centre.x, s.radius), sgf::sub(s.centre.y, s.radius), sgf::sub(s.centre.z, s.radius)}};
  sg_world_box_walk(world, box, [&](GuestAddress sector) {
    // A tie that cannot be had leaves the atomic without that sector (its list stays sound).
    sg_world_tie(sg_world_obj_globals()->tieFreeList, sector, offsetof(SgpWorldSector, atomicTies), self(atomic),
                 offsetof(SgpAtomic, sectorList));
  });
  return atomic;
}
QZ_HOSTFN(WorldAtomicSync, "pp");

// Records the world but makes no ties; those appear when WorldAtomicSync runs with the world set,
// which is why the frame is asked to update its objects.
SgpWorld* qzsg_SgpWorldAddAtomic(SgpWorld* world, void* atomic) {
  if (A(atomic)->frame) qzsg_SgFrameUpdateObjects(qz_guest_ptr<SgFrame>(A(atomic)->frame));
  ext(atomic)->world = self(world);
  return world;
}

SgpWorld* qzsg_SgpWorldRemoveAtomic(SgpWorld* world, void* atomic) {
  if (A(atomic)->resEntry) qzsg_SgResourcesFreeResEntry(qz_guest_ptr<SgResEntry>(A(atomic)->resEntry));
  // Ties must be destroyed here, since a sync with no world returns before it would clear them.
  destroy_atomic_ties(atomic);
  ext(atomic)->world = 0;
  return world;
}

SgpWorld* qzsg_SgpAtomicGetWorld(const void* atomic) { return sg_world_at(ext(atomic)->world); }

void* qzsg_SgpAtomicForAllWorldSectors(void* atomic, SgpWorldSectorCallBack callback, void* data) {
  const GuestAddress head = self(atomic) + offsetof(SgpAtomic, sectorList);
  for (GuestAddress l = sg_link_next(head); l != head;) {
    // The next link is read first, so the callback may destroy the tie it is visiting, but not the
    // following one.
    const GuestAddress next = sg_link_next(l);
    if (!callback(sg_world_sector_at(tie_of_atomic_link(l)->sector), data)) break;
    l = next;
  }
  return atomic;
}

SgpWorldSector* qzsg_SgpWorldSectorForAllAtomics(SgpWorldSector* sector, SgpWorldObjectCallBack callback, void* data) {
  sg_world_cursor_walk(self(sector) + offsetof(SgpWorldSector, atomicTies), [&](GuestAddress l) {
    // Here the link address is used as the tie's own address, so the sector's link must stay at
    // the start of SgpTie. A tie without an object is skipped and the walk goes on; a null
    // callback result ends it.
    const GuestAddress atomic = qz_guest_ptr<SgpTie>(l)->object;
    return !atomic || callback(qz_g2h(atomic), data) != nullptr;
  });
  return sector;
}
SgpWorldSector* qzsg_SgpWorldSectorForAllCollisionAtomics(SgpWorldSector* sector, SgpWorldObjectCallBack callback,
                                                          void* data) {
  return qzsg_SgpWorldSectorForAllAtomics(sector, callback, data);
}

// The frustum queries number their passes; an atomic or clump reported in a pass carries the
// pass's number. The atomic query keeps its number in the atomic's world extension, apart from
// the 16-bit stamp that world rendering compares with its render frame.
SgCamera* qzsg_SgCameraForAllAtomicsInFrustum(SgCamera* camera, SgpWorldObjectCallBack callback, void* data) {
  // Raising the counter makes the stamps of earlier passes stale at once, with no need to reset
  // them.
  const int32_t pass = ++sg_world_obj_globals()->passCounter;
  const WorldCameraExt* cext = sg_camera_world_ext(camera);
  for (int32_t i = 0; i < cext->count; ++i) {
    // The visible sectors are an array of 4-byte guest addresses, so entry 3 is read 12 bytes in.
    const GuestAddress sector = qz_guest_read32(cext->frustumSectors + 4 * i);
    const bool go = sg_world_cursor_walk(sector + offsetof(SgpWorldSector, atomicTies), [&](GuestAddress l) {
      const GuestAddress atomic = qz_guest_ptr<SgpTie>(l)->object;
      // The stamp is compared before the costlier sphere test. An atomic tied to two visible
      // sectors is reported from the first and skipped in the second; one outside the frustum
      // stays unstamped and is tested again.
      if (!atomic || ext(qz_g2h(atomic))->queryStamp == pass || !in_frustum(camera, atomic)) return true;
      ext(qz_g2h(atomic))->queryStamp = pass;
      return callback(qz_g2h(atomic), data) != nullptr;
    });
    // The walk returns false when the callback stopped it, and the remaining sectors are then left
    // out too.
    if (!go) break;
  }
  return camera;
}

// Finds clumps through their atomics: one visible atomic is enough to report its clump, once per
// pass. The function called is the one stored in the clump, with data passed on as its second
// argument.
SgCamera* qzsg_SgCameraForAllClumpsInFrustum(SgCamera* camera, void* data) {
  const int32_t pass = ++sg_world_obj_globals()->passCounter;
  const WorldCameraExt* cext = sg_camera_world_ext(camera);
  for (int32_t i = 0; i < cext->count; ++i) {
    const GuestAddress sector = qz_guest_read32(cext->frustumSectors + 4 * i);
    const bool go = sg_world_cursor_walk(sector + offsetof(SgpWorldSector, atomicTies), [&](GuestAddress l) {
      const GuestAddress atomic = qz_guest_ptr<SgpTie>(l)->object;
      if (!atomic) return true;
      const GuestAddress clump = A(qz_g2h(atomic))->clump;
      if (!clump || clump_ext(clump)->stamp == pass || !in_frustum(camera, atomic)) return true;
      clump_ext(clump)->stamp = pass;
      const GuestAddress cb = qz_guest_read32(clump + kSgpClumpCallBackField);
      // A zero callback address yields false, so it ends the whole query just as a null result
      // does.
      return cb && qz_fn_call_target<void*(void*, void*)>(cb, qz_fn_sig_parse("ppp"))(qz_g2h(clump), data) != nullptr;
    });
    if (!go) break;
  }
  return camera;
}

// What world rendering reads of an atomic.
GuestAddress sg_world_atomic_render_frame_word(GuestAddress atomic) {
  // Gives the address of the 16-bit stamp, not its value.
  return atomic + offsetof(SgpAtomic, renderFrame);
}
void sg_world_atomic_render(GuestAddress atomic) {
  // The callback's result is dropped, and an atomic without a callback draws nothing.
  call_atomic(A(qz_g2h(atomic))->renderCallBack, qz_g2h(atomic));
}
GuestAddress sg_world_atomic_pipeline(GuestAddress atomic) { return A(qz_g2h(atomic))->pipeline; }

// ---- Clumps ----

namespace {
// Byte offsets of the three list heads inside a clump; they also tell member() which kind of link
// it has been given.
constexpr uint32_t kClumpAtomics = 8, kClumpLights = 16, kClumpCameras = 24;
constexpr uint32_t kAtomicClumpLink = offsetof(SgpAtomic, inClumpLink);

// Calls visit for each member of one of a clump's lists, the next link taken first.
template <class F>
void for_members(GuestAddress clump, uint32_t list, F&& visit) {
  const GuestAddress head = clump + list;
  for (GuestAddress l = sg_link_next(head); l != head;) {
    // Reading ahead lets visit unlink the current member without losing the walk.
    const GuestAddress next = sg_link_next(l);
    visit(l);
    l = next;
  }
}
GuestAddress member(GuestAddress link, uint32_t list) {
  // An atomic's link lies at a known offset, so subtraction finds its owner; light and camera
  // links are resolved by the world services, with the flag true for cameras.
  return list == kClumpAtomics ? link - kAtomicClumpLink : sg_world_services().clumpMemberOfLink(link, list == kClumpCameras);
}
}  // namespace

void* WorldInitClumpExt(void* clump, int32_t, int32_t) {
  clump_ext(self(clump))->world = 0;
  clump_ext(self(clump))->stamp = sg_world_obj_globals()->passCounter;
  return clump;
}
QZ_HOSTFN(WorldInitClumpExt, "ppii");
void* WorldDeInitClumpExt(void* clump, int32_t, int32_t) { return clump; }
QZ_HOSTFN(WorldDeInitClumpExt, "ppii");
// Unlike an atomic's copy, a clump's copy joins the source's world, along with the members it
// holds at that moment. A source outside any world adds nothing.
void* WorldCopyClumpExt(void* destination, void* source, int32_t, int32_t) {
  if (const GuestAddress world = clump_ext(self(source))->world) qzsg_SgpWorldAddClump(sg_world_at(world), destination);
  return destination;
}
QZ_HOSTFN(WorldCopyClumpExt, "pppii");

// The clump must not be in a world's list yet, because its single link field is linked in without
// a check.
SgpWorld* qzsg_SgpWorldAddClump(SgpWorld* world, void* clump) {
  const GuestAddress c = self(clump);
  sg_world_link_after(self(world) + offsetof(SgpWorld, clumpList), c + kSgpClumpWorldLinkField);
  ++world->numClumps;
  clump_ext(c)->world = self(world);
  for_members(c, kClumpAtomics, [&](GuestAddress l) { qzsg_SgpWorldAddAtomic(world, qz_g2h(member(l, kClumpAtomics))); });
  for_members(c, kClumpLights, [&](GuestAddress l) {
    qzsg_SgpWorldAddLight(world, qz_guest_ptr<SgpLight>(member(l, kClumpLights)));
  });
  for_members(c, kClumpCameras, [&](GuestAddress l) { qzsg_SgpWorldAddCamera(world, qz_g2h(member(l, kClumpCameras))); });
  // The frame update follows the member loops, so that syncs it leads to find the world already
  // set and can make ties. A clump without a frame skips this.
  if (const GuestAddress frame = qz_guest_read32(c + 4)) {
    qzsg_SgMatrixOptimize(&qz_guest_ptr<SgFrame>(frame)->modelling, nullptr);
    qzsg_SgFrameUpdateObjects(qz_guest_ptr<SgFrame>(frame));
  }
  clump_ext(c)->stamp = sg_world_obj_globals()->passCounter;
  return world;
}

SgpWorld* qzsg_SgpWorldRemoveClump(SgpWorld* world, void* clump) {
  const GuestAddress c = self(clump);
  SgpWorld* in = sg_world_at(clump_ext(c)->world);
  if (!in) {
    sg_error(kSgpWorldPlugin, kSgpWorldErrClumpNotInWorld);
    return nullptr;
  }
  const GuestAddress link = c + kSgpClumpWorldLinkField;
  --in->numClumps;
  // A walk parked on this clump is moved to the next link; this must precede the unlinking, while
  // the link still leads onward.
  if (in->currentClumpLink == link) in->currentClumpLink = sg_link_next(link);
  sg_world_unlink(link);
  const GuestAddress w = self(world);
  for_members(c, kClumpAtomics, [&](GuestAddress l) {
    void* a = qz_g2h(member(l, kClumpAtomics));
    // Members recorded in another world, or in none, are left as they are.
    if (ext(a)->world == w) qzsg_SgpWorldRemoveAtomic(world, a);
  });
  for_members(c, kClumpLights, [&](GuestAddress l) {
    auto* light = qz_guest_ptr<SgpLight>(member(l, kClumpLights));
    if (qzsg_SgpLightGetWorld(light) == world) qzsg_SgpWorldRemoveLight(world, light);
  });
  for_members(c, kClumpCameras, [&](GuestAddress l) {
    auto* camera = qz_guest_ptr<SgCamera>(member(l, kClumpCameras));
    if (qzsg_SgCameraGetWorld(camera) == world) qzsg_SgpWorldRemoveCamera(world, camera);
  });
  clump_ext(c)->world = 0;
  return world;
}

SgpWorld* qzsg_SgpClumpGetWorld(const void* clump) { return sg_world_at(clump_ext(self(clump))->world); }

SgpWorld* qzsg_SgpWorldForAllClumps(SgpWorld* world, SgpWorldObjectCallBack callback, void* data) {
  const GuestAddress head = self(world) + offsetof(SgpWorld, clumpList);
  for (GuestAddress l = sg_link_next(head); l != head;) {
    // The callback may remove the clump it is given, because the following link is already in
    // hand.
    const GuestAddress next = sg_link_next(l);
    if (!callback(qz_g2h(l - kSgpClumpWorldLinkField), data)) break;
    l = next;
  }
  return world;
}
