// The see-through wall search: a line query over the atomics the current camera can see, which
// collects, without duplicates, the materials of the geometries (or the atomics) whose crossed
// triangles carry "tarnTrnsWall".
#include <cstring>

#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_fldTransWall.h"
#include "platform/runtime/registry.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"

namespace {

constexpr const char* kTransWallKey = "tarnTrnsWall";
// Geometry flag: the material colours modulate the geometry, so that their changes show.
constexpr uint32_t kGeometryModulateColour = 0x40;

void start_search(FldTransWallSearch* s, const void* value, const float* segment, FldTransWallList* list) {
  std::memset(s, 0, sizeof *s);
  s->list = qz_h2g(list);
  std::memcpy(s->query.words, segment, 6 * sizeof(float));
  s->query.type = kCollLine;
  if (value) std::memcpy(s->value, value, sizeof s->value);
}

// 1 when the atomic's world bounding sphere is not outside the current camera's view.
bool in_view(SgpAtomic* atomic) {
  const GuestAddress camera = qz_guest_read32(kSgCurrentCameraWord);
  // Guard: without a current camera nothing passes the frustum test.
  if (!camera) return false;
  return qzsg_SgCameraFrustumTestSphere(qz_guest_ptr<SgCamera>(camera),
                                        qzsg_SgpAtomicGetWorldBoundingSphere(atomic)) != 0;
}

// Adds the address to the first free slot unless it is already listed; a full list takes nothing.
void add_unique(GuestAddress* slots, int32_t* count, GuestAddress value) {
  for (int32_t i = 0; i < kFldTransWallListMax; ++i) {
    if (slots[i] == value) return;
    if (slots[i] == 0) {
      slots[i] = value;
      ++*count;
      return;
    }
  }
}

// The geometry of the searched atomic when the crossed triangle's material is tagged (the
// geometry takes the modulate flag either way); null otherwise.
SgpGeometry* tagged_geometry(const CollTriangleHit* triangle, const FldTransWallSearch* s) {
  SgpAtomic* atomic = s->atomic ? qz_guest_ptr<SgpAtomic>(s->atomic) : nullptr;
  SgpGeometry* g = atomic && atomic->geometry ? qz_guest_ptr<SgpGeometry>(atomic->geometry) : nullptr;
  if (!g) return nullptr;
  g->flags |= kGeometryModulateColour;
  // Guard: a triangle index past the geometry, or a material index past its list, names no material.
  if (!g->triangles || triangle->index < 0 || triangle->index >= g->numTriangles) return nullptr;
  const uint16_t m = qz_guest_ptr<SgpTriangle>(g->triangles)[triangle->index].matIndex;
  if (m >= g->matList.count || !g->matList.materials) return nullptr;
  const GuestAddress material = qz_guest_ptr<GuestAddress>(g->matList.materials)[m];
  if (!material || !Q_Clump_MatUsrDataHasData(material, kTransWallKey)) return nullptr;
  return g;
}

FldTransWallList* list_of(const FldTransWallSearch* s) { return qz_guest_ptr<FldTransWallList>(s->list); }

}  // namespace

GuestAddress Q_FldFrame_FindTransWallsInClump(GuestAddress clump, const void* value, const float* segment,
                                              FldTransWallList* list) {
  if (!clump) return 0;
  FldTransWallSearch s;
  start_search(&s, value, segment, list);
  return qz_h2g(qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(clump), FldFrame_TransWallAtomicCallback, &s));
}

GuestAddress Q_FldFrame_FindTransWallsInAtomic(const GuestAddress* record, const float* segment,
                                               FldTransWallList* list) {
  const GuestAddress atomic = record ? record[0] : 0;
  if (!atomic) return 0;
  SgpAtomic* a = qz_guest_ptr<SgpAtomic>(atomic);
  if (!in_view(a)) return 0;
  FldTransWallSearch s;
  start_search(&s, nullptr, segment, list);
  s.atomic = atomic;
  static const GuestAddress callback =
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&FldFrame_TransWallAtomicTriangleCallback), "pppp");
  return static_cast<GuestAddress>(func_00464120(a, &s.query, callback, static_cast<int32_t>(qz_h2g(&s))));
}

SgpAtomic* FldFrame_TransWallAtomicCallback(SgpAtomic* atomic, void* search) {
  auto* s = static_cast<FldTransWallSearch*>(search);
  if (!in_view(atomic)) return atomic;
  s->atomic = qz_h2g(atomic);
  static const GuestAddress callback =
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&FldFrame_TransWallClumpTriangleCallback), "pppp");
  func_00464120(atomic, &s->query, callback, static_cast<int32_t>(qz_h2g(s)));
  return atomic;
}

void* FldFrame_TransWallClumpTriangleCallback(void*, CollTriangleHit* triangle, FldTransWallSearch* s) {
  const SgpGeometry* g = tagged_geometry(triangle, s);
  if (!g) return triangle;
  FldTransWallList* list = list_of(s);
  const GuestAddress* materials = qz_guest_ptr<GuestAddress>(g->matList.materials);
  for (int32_t i = 0; i < g->matList.count; ++i) add_unique(list->materials, &list->materialCount, materials[i]);
  return triangle;
}

void* FldFrame_TransWallAtomicTriangleCallback(void*, CollTriangleHit* triangle, FldTransWallSearch* s) {
  if (!tagged_geometry(triangle, s)) return triangle;
  FldTransWallList* list = list_of(s);
  add_unique(list->atomics, &list->atomicCount, s->atomic);
  return triangle;
}
