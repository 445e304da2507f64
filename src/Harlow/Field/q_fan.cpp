// The ground fan of the shadow ring and the sector marker.
#include "Harlow/Field/q_fan.h"

#include <cstring>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_engine.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"

namespace {
template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
}  // namespace

void QFan_WriteCircle(SgpGeometry* geometry, float radius) {
  SgV3d* v = at<SgV3d>(at<SgpMorphTarget>(geometry->morphTarget)->verts);
  v[0] = SgV3d{0.0f, kQFanHeight, 0.0f};
  float a = 0.0f;
  for (int k = 0; k < kQFanTriangles; ++k) {
    v[k + 1] = SgV3d{radius * func_0052e6d8(a), kQFanHeight, radius * func_0052e878(a)};
    a = qzpc_ee_add(a, kQFanStep);
  }
  v[kQFanVertices - 1] = SgV3d{radius, kQFanHeight, 0.0f};
}

QFan QFan_Build(const uint8_t* colour, float radius, const uint8_t* prelit) {
  QFan fan{};
  auto* material = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
  if (!material) return fan;
  std::memcpy(material->colour, colour, 4);
  fan.material = qz_h2g(material);
  SgpGeometry* geometry = qzsg_SgpGeometryCreate(kQFanVertices, kQFanTriangles, kQFanGeometryFlags);
  if (!geometry) return fan;
  SgpTriangle* triangles = at<SgpTriangle>(geometry->triangles);
  for (int k = 0; k < kQFanTriangles; ++k) {
    qzsg_SgpGeometryTriangleSetVertexIndices(geometry, &triangles[k], 0, k + 2, k + 1);
    qzsg_SgpGeometryTriangleSetMaterial(geometry, &triangles[k], material);
  }
  QFan_WriteCircle(geometry, radius);
  std::memcpy(at<uint8_t>(geometry->preLitLum), prelit, 4 * kQFanVertices);
  qzsg_SgpGeometryUnlock(geometry);
  SgpMorphTarget* target = at<SgpMorphTarget>(geometry->morphTarget);
  qzsg_SgpMorphTargetCalcBoundingSphere(target, &target->boundingSphere);
  if (SgpAtomic* atomic = qzsg_func_003c00e0()) {
    qzsg_func_003c0210(atomic, geometry, 0);
    if (void* frame = qzsg_SgFrameCreate()) {
      qzsg_SgFrameSetIdentity(frame);
      qzsg_SgpAtomicSetFrame(atomic, frame);
    }
    fan.atomic = qz_h2g(atomic);
  }
  qzsg_SgpGeometryDestroy(geometry);  // the atomic holds the geometry now
  return fan;
}
