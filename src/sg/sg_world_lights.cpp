// Lights in worlds: the light extension and its sync (the ties to the sectors a positioned light
// reaches), adding and removing lights, and the iterations over a world's, a sector's and a
// light's lists, with the cursor that keeps a walk safe when its callback unlinks the current
// element.
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_memory.h"
#include "sg/sg_engine.h"
#include "sg/sg_world.h"
#include "sg/sg_world_walk.h"

namespace {

constexpr uint32_t kCursorHint = 0x10509;

WorldLightExt* ext(const void* light) {
  return qz_guest_ptr<WorldLightExt>(qz_h2g(light) + qz_guest_read32(kSgWorldLightExtWord));
}
bool positioned(const SgpLight* l) { return l->lightType >= 0x80; }
GuestAddress self(const void* p) { return qz_h2g(p); }
SgpLightTie* tie_of_light_link(GuestAddress link) {
  return qz_guest_ptr<SgpLightTie>(link - offsetof(SgpTie, objectLink));
}
float axis(const SgV3d& v, int32_t type) { return (&v.x)[type / 4]; }


void destroy_light_ties(SgpLight* l) {
  sg_world_destroy_object_ties(self(l) + offsetof(SgpLight, sectorList), qzsg__sgpLightTieDestroy);
}

SgpLight* call_light(GuestAddress fn, SgpLight* l) {
  if (!fn) return nullptr;
  return qz_fn_call_target<SgpLight*(SgpLight*)>(fn, qz_fn_sig_parse("pp"))(l);
}

}  // namespace

// A walk over a list with a cursor link inserted after the element handed to the callback. The
// cursor lies on the caller's stack when that stack is guest memory (a console thread's), else
// in a block of its own; without either the walk takes the next link before each call.
bool sg_world_cursor_walk(GuestAddress head, const std::function<bool(GuestAddress)>& visit) {
  GuestAddress local[2] = {0, 0};
  GuestAddress cursor = 0;
  void* block = nullptr;
  if (!qz_h2g_in_guest(local, &cursor)) {
    block = sg_malloc(8, kCursorHint);
    cursor = block ? qz_h2g(block) : 0;
  }
  bool finished = true;
  for (GuestAddress l = sg_link_next(head); l != head;) {
    GuestAddress next = sg_link_next(l);
    if (cursor) sg_world_link_after(l, cursor);
    const bool go = visit(l);
    if (cursor) {
      next = sg_link_next(cursor);
      sg_world_unlink(cursor);
    }
    if (!go) {
      finished = false;
      break;
    }
    l = next;
  }
  if (block) sg_free(block);
  return finished;
}

void* qzsg_WorldInitLightExt(void* light, int32_t, int32_t) {
  auto* l = static_cast<SgpLight*>(light);
  ext(l)->world = 0;
  ext(l)->oldSync = l->sync;
  l->sync = sg_host_fn(&WorldLightSync, "pp");
  return light;
}
QZ_HOSTFN(qzsg_WorldInitLightExt, "ppii");
void* WorldDeInitLightExt(void* light, int32_t, int32_t) {
  destroy_light_ties(static_cast<SgpLight*>(light));
  return light;
}
QZ_HOSTFN(WorldDeInitLightExt, "ppii");
void* qzsg_WorldCopyLightExt(void* destination, void* source, int32_t, int32_t) {
  if (const GuestAddress world = ext(source)->world)
    qzsg_SgpWorldAddLight(sg_world_at(world), static_cast<SgpLight*>(destination));
  return destination;
}
QZ_HOSTFN(qzsg_WorldCopyLightExt, "pppii");

SgpLight* WorldLightSync(SgpLight* light) {
  if (!call_light(ext(light)->oldSync, light)) {
    sg_error(kSgpWorldPlugin, kSgErrNullPointer);
    return light;
  }
  SgpWorld* world = sg_world_at(ext(light)->world);
  if (!positioned(light) || !world || !light->frame) return light;
  destroy_light_ties(light);
  const SgV3d c = qzsg_SgFrameGetLTM(qz_g2h(light->frame))->pos;
  const float r = light->radius;
  const SgBBox box{{sgf::add(c.x, r), sgf::add(c.y, r), sgf::add(c.z, r)},
                   {sgf::sub(c.x, r), sgf::sub(c.y, r), sgf::sub(c.z, r)}};
  sg_world_box_walk(world, box, [&](GuestAddress sector) {
    // A tie that cannot be had leaves the light without that sector (its list stays sound).
    sg_world_tie(sg_world_obj_globals()->lightTieFreeList, sector, offsetof(SgpWorldSector, lightTies), self(light),
                 offsetof(SgpLight, sectorList));
  });
  return light;
}
QZ_HOSTFN(WorldLightSync, "pp");

// The walk that the light and atomic syncs share: every world sector that the box reaches.
void sg_world_box_walk(SgpWorld* world, const SgBBox& box, const std::function<void(GuestAddress)>& leaf) {
  GuestAddress stack[kSgpWalkStack];
  int top = 0;
  stack[0] = 0;  // the sentinel
  GuestAddress s = world->rootSector;
  while (s) {
    const int32_t type = sg_sector_type(s);
    if (type >= 0) {
      const SgpPlaneSector* p = sg_plane_sector_at(s);
      const bool left = p->leftValue > axis(box.lower, type);
      const bool right = axis(box.upper, type) > p->rightValue;
      if (left) {
        // A walk with more pending subtrees than its stack holds leaves the deepest ones out.
        if (right && top + 1 < kSgpWalkStack) stack[++top] = p->right;
        s = p->left;
        continue;
      }
      if (right) {
        s = p->right;
        continue;
      }
    } else {
      leaf(s);
    }
    s = stack[top];
    if (top > 0) --top;
  }
}

SgpWorld* qzsg_SgpWorldAddLight(SgpWorld* world, SgpLight* light) {
  ext(light)->world = self(world);
  const GuestAddress link = self(light) + offsetof(SgpLight, worldLink);
  if (positioned(light)) {
    if (light->frame) qzsg_SgFrameUpdateObjects(qz_guest_ptr<SgFrame>(light->frame));
    sg_world_link_after(self(world) + offsetof(SgpWorld, localLights), link);
  } else {
    sg_world_link_after(self(world) + offsetof(SgpWorld, globalLights), link);
  }
  return world;
}

SgpWorld* qzsg_SgpWorldRemoveLight(SgpWorld* world, SgpLight* light) {
  ext(light)->world = 0;
  destroy_light_ties(light);
  sg_world_unlink(self(light) + offsetof(SgpLight, worldLink));
  // The light's link is left pointing at itself, so a second removal changes nothing.
  sg_link_init(self(light) + offsetof(SgpLight, worldLink));
  return world;
}

SgpWorld* qzsg_SgpLightGetWorld(const SgpLight* light) { return sg_world_at(ext(light)->world); }

namespace {
// Calls the callback on each light of a world light list, the next link taken first.
bool for_all_in(GuestAddress head, SgpWorldObjectCallBack callback, void* data) {
  for (GuestAddress l = sg_link_next(head); l != head;) {
    const GuestAddress next = sg_link_next(l);
    if (!callback(qz_g2h(l - offsetof(SgpLight, worldLink)), data)) return false;
    l = next;
  }
  return true;
}
}  // namespace

SgpWorld* qzsg_SgpWorldForAllLights(SgpWorld* world, SgpWorldObjectCallBack callback, void* data) {
  if (for_all_in(self(world) + offsetof(SgpWorld, globalLights), callback, data))
    for_all_in(self(world) + offsetof(SgpWorld, localLights), callback, data);
  return world;
}

int qzsg__sgpWorldForAllGlobalLights(SgpWorldObjectCallBack callback, void* data) {
  if (SgpWorld* world = sg_current_world()) for_all_in(self(world) + offsetof(SgpWorld, globalLights), callback, data);
  return 1;
}
int32_t qzsg_func_003c96d0(GuestAddress callback, GuestAddress data) {
  if (SgpWorld* world = sg_current_world()) {
    auto* fn = qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(callback, qz_fn_sig_parse("iii"));
    const GuestAddress head = self(world) + offsetof(SgpWorld, globalLights);
    for (GuestAddress l = sg_link_next(head); l != head;) {
      const GuestAddress next = sg_link_next(l);
      if (!fn(l - offsetof(SgpLight, worldLink), data)) break;
      l = next;
    }
  }
  return 1;
}
QZ_HOSTFN(qzsg_func_003c96d0, "iii");

SgpWorldSector* qzsg_SgpWorldSectorForAllLights(SgpWorldSector* sector, SgpWorldObjectCallBack callback, void* data) {
  const bool finished = sg_world_cursor_walk(self(sector) + offsetof(SgpWorldSector, lightTies), [&](GuestAddress l) {
    const GuestAddress light = qz_guest_ptr<SgpLightTie>(l)->object;
    return !light || callback(qz_g2h(light), data) != nullptr;
  });
  if (!finished) return sector;
  if (SgpWorld* world = qzsg_SgpWorldSectorGetWorld(sector)) {
    sg_world_cursor_walk(self(world) + offsetof(SgpWorld, globalLights), [&](GuestAddress l) {
      return callback(qz_g2h(l - offsetof(SgpLight, worldLink)), data) != nullptr;
    });
  }
  return sector;
}

SgpLight* qzsg_SgpLightForAllWorldSectors(SgpLight* light, SgpWorldSectorCallBack callback, void* data) {
  if (!positioned(light)) {
    SgpWorld* world = sg_world_at(ext(light)->world);
    if (!world) return light;
    qzsg_SgpWorldForAllWorldSectors(world, callback, data);
    return light;
  }
  const GuestAddress head = self(light) + offsetof(SgpLight, sectorList);
  for (GuestAddress l = sg_link_next(head); l != head;) {
    const GuestAddress next = sg_link_next(l);
    if (!callback(sg_world_sector_at(tie_of_light_link(l)->sector), data)) break;
    l = next;
  }
  return light;
}

// The game's body of the light add (the kernel puts its default lights into the start-up world).
void* qzsg_func_003cbe80(void* world, void* light) {
  return qzsg_SgpWorldAddLight(static_cast<SgpWorld*>(world), static_cast<SgpLight*>(light));
}
