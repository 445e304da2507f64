// World sectors: the sectors' bounding boxes cut out of the world's box by the plane sectors, the
// box around all sectors, the release of a single-block world's sectors and the destruction of a
// created world's sectors, and the walk over a sector's local lights.
#include <initializer_list>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_resources.h"
#include "sg/sg_world.h"

namespace {

float& axis(SgV3d& v, int32_t type) { return (&v.x)[type / 4]; }

// Destroys every tie of a sector's list, taking each next link first.
void destroy_ties(GuestAddress head, bool lights) {
  for (GuestAddress l = sg_link_next(head); l != head;) {
    const GuestAddress next = sg_link_next(l);
    auto* tie = qz_guest_ptr<SgpTie>(l);  // the sector-side link is the tie's first field
    if (lights)
      qzsg__sgpLightTieDestroy(tie);
    else
      qzsg__sgpTieDestroy(tie);
    l = next;
  }
}

// What releasing and destroying a world sector have in common.
void release_world_sector(SgpWorldSector* s) {
  if (s->repEntry) qzsg_SgResourcesFreeResEntry(qz_guest_ptr<SgResEntry>(s->repEntry));
  const GuestAddress self = qz_h2g(s);
  destroy_ties(self + offsetof(SgpWorldSector, atomicTies), false);
  destroy_ties(self + offsetof(SgpWorldSector, lightTies), true);
  qzsg__sgPluginRegistryDeInitObject(sg_world_sector_registry(), s);
}

void destroy_mesh(SgpWorldSector* s) {
  if (!s->mesh) return;
  sg_world_services().meshDestroy(s->mesh);
  s->mesh = 0;
}

}  // namespace

SgpWorld* qzsg__sgpWorldSetupSectorBoundingBoxes(SgpWorld* world) {
  struct Pending {
    GuestAddress sector;
    SgBBox box;
  };
  Pending stack[kSgpWalkStack];
  int top = 0;
  SgBBox box = world->boundingBox;
  GuestAddress s = world->rootSector;
  while (s) {
    const int32_t type = sg_sector_type(s);
    if (type >= 0) {
      const SgpPlaneSector* p = sg_plane_sector_at(s);
      if (top == kSgpWalkStack) break;  // deeper than the stack: the rest keeps its boxes
      stack[top] = {p->right, box};
      axis(stack[top].box.lower, type) = p->rightValue;
      ++top;
      axis(box.upper, type) = p->leftValue;
      s = p->left;
      continue;
    }
    sg_world_sector_at(s)->boundingBox = box;
    s = 0;
    if (top > 0) {
      --top;
      s = stack[top].sector;
      box = stack[top].box;
    }
  }
  return world;
}

int qzsg__sgpWorldFindBBox(SgpWorld* world, SgBBox* box) {
  bool first = true;
  sg_world_walk(world->rootSector, [&](GuestAddress a) {
    const SgpWorldSector* s = sg_world_sector_at(a);
    if (first)
      qzsg_SgBBoxInitialize(box, &s->tightBoundingBox.lower);
    else
      qzsg_SgBBoxAddPoint(box, &s->tightBoundingBox.lower);
    qzsg_SgBBoxAddPoint(box, &s->tightBoundingBox.upper);
    first = false;
    return true;
  });
  return 1;
}

// The release of a single-block world walks its left subtrees by recursion and its right spines
// by iteration; a tree is at most 63 plane sectors deep (the stream reader refuses deeper ones).
void qzsg__sgpWorldSectorDeinstanceAll(void* sector) {
  GuestAddress s = qz_h2g(sector);
  while (s) {
    const int32_t type = sg_sector_type(s);
    if (type == kSgpSectorBuilding) return;
    if (type < 0) {
      SgpWorldSector* ws = sg_world_sector_at(s);
      release_world_sector(ws);
      destroy_mesh(ws);
      return;
    }
    const SgpPlaneSector* p = sg_plane_sector_at(s);
    if (p->left) qzsg__sgpWorldSectorDeinstanceAll(qz_g2h(p->left));
    s = p->right;
  }
}

void qzsg__sgpWorldSectorDestroyRecurse(void* sector) {
  if (!sector) return;
  const int32_t type = *static_cast<int32_t*>(sector);
  if (type >= 0) {
    auto* p = static_cast<SgpPlaneSector*>(sector);
    if (p->left) qzsg__sgpWorldSectorDestroyRecurse(qz_g2h(p->left));
    if (p->right) qzsg__sgpWorldSectorDestroyRecurse(qz_g2h(p->right));
    p->left = p->right = 0;
  } else if (type != kSgpSectorBuilding) {
    auto* s = static_cast<SgpWorldSector*>(sector);
    release_world_sector(s);
    for (GuestAddress* field : {&s->vertices, &s->normals, &s->preLit, &s->triangles}) {
      if (*field) sg_free_guest(*field);
      *field = 0;
    }
    for (GuestAddress& set : s->texCoords) {
      if (set) sg_free_guest(set);
      set = 0;
    }
    destroy_mesh(s);
  }
  sg_free(sector);
}
void qzsg_func_003c9300(GuestAddress sector) { qzsg__sgpWorldSectorDestroyRecurse(qz_g2h(sector)); }
QZ_HOSTFN(qzsg_func_003c9300, "vi");

SgpWorldSector* qzsg__sgpWorldSectorForAllLocalLights(SgpWorldSector* sector, SgpWorldObjectCallBack callback,
                                                      void* data) {
  const GuestAddress head = qz_h2g(sector) + offsetof(SgpWorldSector, lightTies);
  for (GuestAddress l = sg_link_next(head); l != head;) {
    const GuestAddress next = sg_link_next(l);
    const SgpLightTie* tie = qz_guest_ptr<SgpLightTie>(l);
    if (tie->object && !callback(qz_g2h(tie->object), data)) break;
    l = next;
  }
  return sector;
}
