// The world module's services to geometry and world sectors: the check of a geometry's vertex
// order by material, the mesh extension streams (the mesh header of a geometry or of a sector,
// whose materials are its world's), and the console-native data streams.
#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_geometry.h"
#include "sg/sg_memory.h"
#include "sg/sg_mesh.h"
#include "sg/sg_world.h"

namespace {

constexpr uint32_t kWorkHint = 0x1050D;

SgpGeometry* G(void* object) { return static_cast<SgpGeometry*>(object); }
SgpWorldSector* WS(void* object) { return static_cast<SgpWorldSector*>(object); }
SgpMaterialList* world_list(SgpWorld* w) { return reinterpret_cast<SgpMaterialList*>(&w->materials); }

}  // namespace

SgpGeometry* qzsg_SgpGeometryIsCorrectlySorted(SgpGeometry* geometry, int32_t* sorted) {
  int32_t needed = 0;
  if (!(geometry->flags & kSgGeometryNative)) {
    const int32_t n = geometry->matList.count;
    auto* pairs = n > 0 ? static_cast<uint16_t*>(sg_malloc(4u * uint32_t(n), kWorkHint)) : nullptr;
    if (n > 0 && !pairs) return nullptr;
    for (int32_t m = 0; m < n; ++m) {
      pairs[2 * m] = 0xFFFF;
      pairs[2 * m + 1] = 0;
    }
    const SgpTriangle* tris = sg_geometry_triangles(geometry);
    for (int32_t t = 0; t < geometry->numTriangles && tris; ++t) {
      const uint32_t m = tris[t].matIndex;
      // A triangle whose material lies outside the list widens no pair (0xFFFF marks none).
      if (m >= uint32_t(n)) continue;
      for (uint16_t v : tris[t].vertIndex) {
        if (v < pairs[2 * m]) pairs[2 * m] = v;
        if (v > pairs[2 * m + 1]) pairs[2 * m + 1] = v;
      }
    }
    // An unused material keeps {65535, 0} and so lowers the count by 65,534: a geometry with
    // unused materials can report itself sorted although it is not.
    for (int32_t m = 0; m < n; ++m) needed += int32_t(pairs[2 * m + 1]) - int32_t(pairs[2 * m]) + 1;
    if (pairs) sg_free(pairs);
  }
  *sorted = geometry->numVertices >= needed ? 1 : 0;
  return geometry;
}

// ---- Mesh extension streams ----

SgStream* qzsg_readGeometryMesh(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  SgpGeometry* g = G(object);
  SgpMeshHeader* h = qzsg__sgpMeshRead(s, g, &g->matList);
  if (!h) return nullptr;
  g->mesh = qz_h2g(h);
  return s;
}
QZ_HOSTFN(qzsg_readGeometryMesh, "ppipii");
SgStream* qzsg_writeGeometryMesh(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  SgpGeometry* g = G(object);
  return qzsg__sgpMeshWrite(qz_guest_ptr<SgpMeshHeader>(g->mesh), g, s, &g->matList);
}
QZ_HOSTFN(qzsg_writeGeometryMesh, "ppipii");
int32_t sizeGeometryMesh(void* object, int32_t, int32_t) {
  SgpGeometry* g = G(object);
  return g->mesh ? qzsg__sgpMeshSize(qz_guest_ptr<SgpMeshHeader>(g->mesh), g) : 0;
}
QZ_HOSTFN(sizeGeometryMesh, "ipii");

SgStream* qzsg_readSectorMesh(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  SgpWorld* world = qzsg_SgpWorldSectorGetWorld(object);
  if (!world) return nullptr;
  SgpMeshHeader* h = qzsg__sgpMeshRead(s, world, world_list(world));
  if (!h) return nullptr;
  WS(object)->mesh = qz_h2g(h);
  return s;
}
QZ_HOSTFN(qzsg_readSectorMesh, "ppipii");
SgStream* qzsg_writeSectorMesh(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  SgpWorld* world = qzsg_SgpWorldSectorGetWorld(object);
  if (!world) return nullptr;
  return qzsg__sgpMeshWrite(qz_guest_ptr<SgpMeshHeader>(WS(object)->mesh), world, s, world_list(world));
}
QZ_HOSTFN(qzsg_writeSectorMesh, "ppipii");
int32_t qzsg_sizeSectorMesh(void* object, int32_t, int32_t) {
  SgpWorld* world = qzsg_SgpWorldSectorGetWorld(object);
  if (!world || !WS(object)->mesh) return 0;
  return qzsg__sgpMeshSize(qz_guest_ptr<SgpMeshHeader>(WS(object)->mesh), world);
}
QZ_HOSTFN(qzsg_sizeSectorMesh, "ipii");
