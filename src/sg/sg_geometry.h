// Geometry: the shared, reference-counted shape record with its triangles, texture-coordinate
// sets, prelit colours, morph targets, material list and mesh header; locking and unlocking
// (which rebuilds the mesh header), transforms, bounding spheres, the geometry plug-in registry,
// and the geometry chunk (type 15) reader, writer and size.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_camera.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_mesh.h"
#include "sg/sg_plugin.h"
#include "sg/sg_stream.h"

constexpr uint8_t kSgGeometryType = 8;
constexpr uint32_t kSgGeometryMaxTexCoordSets = 8;

// Format flags.
constexpr uint32_t kSgGeometryTriStrip = 0x1;
constexpr uint32_t kSgGeometryTextured = 0x4;
constexpr uint32_t kSgGeometryPrelit = 0x8;
constexpr uint32_t kSgGeometryNormals = 0x10;
constexpr uint32_t kSgGeometryTextured2 = 0x80;
constexpr uint32_t kSgGeometryNative = 0x1000000;
constexpr uint32_t kSgGeometryNativeInstance = 0x2000000;
constexpr uint32_t kSgGeometryKeptFlags = 0x0F00007B;  // what create keeps of the format

// Lock bits.
constexpr int32_t kSgGeometryLockPolygons = 0x1;
constexpr int32_t kSgGeometryLockTransform = 0x6;  // positions and normals
constexpr int32_t kSgGeometryLockAll = 0xFFF;

constexpr uint16_t kSgNoMaterial = 0xFFFF;
constexpr uint32_t kSgGeometryHint = 0x3000F;
constexpr uint32_t kSgGeometryPluginId = 1283;
constexpr uint32_t kSgChunkGeometry = 15;
// The engine error create records for 65,536 vertices or more (plug-in 2).
constexpr int32_t kSgErrTooManyVertices = 6;
constexpr int32_t kSgWorldPluginErrors = 2;

struct SgpTriangle {
  uint16_t vertIndex[3];
  uint16_t matIndex;  // into the geometry's material list; 0xFFFF for none
};
static_assert(sizeof(SgpTriangle) == 8 && offsetof(SgpTriangle, matIndex) == 6);

struct SgpMorphTarget {
  GuestAddress parentGeom;
  SgSphere boundingSphere;
  GuestAddress verts;    // 3 x f32 per vertex
  GuestAddress normals;  // 3 x f32 per vertex, 0 without the normals flag
};
static_assert(sizeof(SgpMorphTarget) == 28 && offsetof(SgpMorphTarget, boundingSphere) == 4 &&
              offsetof(SgpMorphTarget, verts) == 20 && offsetof(SgpMorphTarget, normals) == 24);

struct SgpGeometry {
  uint8_t type;  // 8
  uint8_t subType;
  uint8_t objectFlags;
  uint8_t privateFlags;
  GuestAddress parent;
  uint32_t flags;
  uint16_t lockedSinceLastInst;
  int16_t refCount;
  int32_t numTriangles;
  int32_t numVertices;
  int32_t numMorphTargets;
  int32_t numTexCoordSets;
  SgpMaterialList matList;
  GuestAddress triangles;
  GuestAddress preLitLum;  // RGBA bytes per vertex
  GuestAddress texCoords[kSgGeometryMaxTexCoordSets];  // (u, v) f32 per vertex
  GuestAddress mesh;       // SgpMeshHeader
  GuestAddress resEntry;   // instanced data
  GuestAddress morphTarget;
};
static_assert(sizeof(SgpGeometry) == 96 && offsetof(SgpGeometry, flags) == 8 &&
              offsetof(SgpGeometry, lockedSinceLastInst) == 12 && offsetof(SgpGeometry, refCount) == 14 &&
              offsetof(SgpGeometry, numTriangles) == 16 && offsetof(SgpGeometry, numVertices) == 20 &&
              offsetof(SgpGeometry, numMorphTargets) == 24 && offsetof(SgpGeometry, numTexCoordSets) == 28 &&
              offsetof(SgpGeometry, matList) == 32 && offsetof(SgpGeometry, triangles) == 44 &&
              offsetof(SgpGeometry, preLitLum) == 48 && offsetof(SgpGeometry, texCoords) == 52 &&
              offsetof(SgpGeometry, mesh) == 84 && offsetof(SgpGeometry, resEntry) == 88 &&
              offsetof(SgpGeometry, morphTarget) == 92);
constexpr uint32_t kSgGeometryRecordSize = sizeof(SgpGeometry);

// The 16-byte info record of the chunk-info reader (the struct chunk's header).
struct SgpGeometryChunkInfo {
  uint32_t format;
  int32_t numTriangles;
  int32_t numVertices;
  int32_t numMorphTargets;
};
static_assert(sizeof(SgpGeometryChunkInfo) == 16);

// The geometry plug-in registry, and the module's globals offset and open count.
constexpr GuestAddress kSgGeometryRegistry = 0x77DD78;
constexpr GuestAddress kSgGeometryOffsetWord = 0x7CE840;
constexpr GuestAddress kSgGeometryOpenCount = 0x7CE844;

SgPluginRegistry* sg_geometry_registry();
inline SgpTriangle* sg_geometry_triangles(SgpGeometry* g) {
  return g->triangles ? qz_guest_ptr<SgpTriangle>(g->triangles) : nullptr;
}
inline SgpMorphTarget* sg_geometry_morph_target(SgpGeometry* g, int32_t index) {
  return qz_guest_ptr<SgpMorphTarget>(g->morphTarget + static_cast<uint32_t>(index) * sizeof(SgpMorphTarget));
}

// Life cycle.
SgpGeometry* qzsg_SgpGeometryCreate(int32_t numVertices, int32_t numTriangles, uint32_t format);
int qzsg_SgpGeometryDestroy(SgpGeometry* geometry);
int qzsg_func_003c1c70(SgpGeometry* geometry);  // frees it whatever its reference count
SgpGeometry* qzsg_SgpGeometryAddRef(SgpGeometry* geometry);
SgpGeometry* qzsg_SgpGeometryLock(SgpGeometry* geometry, int32_t lockMode);
SgpGeometry* qzsg_SgpGeometryUnlock(SgpGeometry* geometry);
inline constexpr auto& qzsg_func_003c22f0 = qzsg_SgpGeometryUnlock;
SgpGeometry* qzsg_SgpGeometryTransform(SgpGeometry* geometry, const SgMatrix* matrix);
SgpGeometry* qzsg_SgpGeometryCreateSpace(float radius);
// The further bodies of create and destroy (the engine's readers and the game's guest calls).
SgpGeometry* qzsg_func_003c2630(int32_t numVertices, int32_t numTriangles, uint32_t format);
GuestAddress func_00493710(int32_t numVertices, int32_t numTriangles, uint32_t format);
int qzsg_func_003c2a80(SgpGeometry* geometry);
int32_t func_00493b60(GuestAddress geometry);

// Morph targets and bounding spheres.
int32_t qzsg_SgpGeometryAddMorphTarget(SgpGeometry* geometry);
int32_t qzsg_func_003c1ea0(SgpGeometry* geometry, int32_t count);
SgpGeometry* qzsg_SgpGeometryRemoveMorphTarget(SgpGeometry* geometry, int32_t index);
int32_t func_00492f80(GuestAddress geometry, int32_t count);
const SgpMorphTarget* qzsg_SgpMorphTargetCalcBoundingSphere(const SgpMorphTarget* target, SgSphere* sphere);
// The same with the console square root.
const SgpMorphTarget* qzsg_func_003c1d40(const SgpMorphTarget* target, SgSphere* sphere);
GuestAddress func_00492e20(GuestAddress target, GuestAddress sphere);

// Triangles (material null: none).
SgpGeometry* qzsg_SgpGeometryTriangleSetVertexIndices(SgpGeometry* geometry, SgpTriangle* triangle, int32_t v0,
                                                      int32_t v1, int32_t v2);
SgpGeometry* qzsg_SgpGeometryTriangleGetVertexIndices(SgpGeometry* geometry, const SgpTriangle* triangle, uint16_t* v0,
                                                      uint16_t* v1, uint16_t* v2);
SgpGeometry* qzsg_SgpGeometryTriangleSetMaterial(SgpGeometry* geometry, SgpTriangle* triangle, SgpMaterial* material);
SgpMaterial* qzsg_SgpGeometryTriangleGetMaterial(SgpGeometry* geometry, const SgpTriangle* triangle);

// Iterations.
using SgpMaterialCallBack = SgpMaterial* (*)(SgpMaterial* material, void* data);
SgpGeometry* qzsg_SgpGeometryForAllMaterials(SgpGeometry* geometry, SgpMaterialCallBack callback, void* data);
SgpGeometry* qzsg_SgpGeometryForAllMeshes(SgpGeometry* geometry, SgpMeshCallBack callback, void* data);

// Plug-ins: the native form (host callbacks), then the guest-address form.
using SgPluginObjectCB = void* (*)(void* object, int32_t offset, int32_t size);
using SgPluginCopyCB = void* (*)(void* destination, const void* source, int32_t offset, int32_t size);
using SgPluginReadCB = SgStream* (*)(SgStream* stream, int32_t length, void* object, int32_t offset, int32_t size);
using SgPluginWriteCB = SgStream* (*)(SgStream* stream, int32_t length, const void* object, int32_t offset,
                                      int32_t size);
using SgPluginSizeCB = int32_t (*)(const void* object, int32_t offset, int32_t size);
using SgPluginAlwaysCB = int32_t (*)(void* object, int32_t offset, int32_t size);
int32_t qzsg_SgpGeometryRegisterPlugin(int32_t size, uint32_t id, SgPluginObjectCB ctor, SgPluginObjectCB dtor,
                                       SgPluginCopyCB copy);
int32_t qzsg_SgpGeometryRegisterPluginStream(uint32_t id, SgPluginReadCB read, SgPluginWriteCB write,
                                             SgPluginSizeCB size);
int32_t qzsg_SgpGeometrySetStreamAlwaysCallBack(uint32_t id, SgPluginAlwaysCB callback);
int32_t qzsg_func_003c2b70(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_func_003c2ba0(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_SgpGeometryGetPluginOffset(uint32_t id);
int qzsg_SgpGeometryValidatePlugins(const SgpGeometry* geometry);
SgPluginRegEntry* qzsg__sgpGeometryGetTKListFirstRegEntry();
void* qzsg__sgpGeometryOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgpGeometryClose(void* instance, int32_t offset, int32_t size);
void* qzsg_func_003c1d20(void* instance, int32_t offset, int32_t size);

// The geometry chunk (type 15).
SgpGeometry* qzsg_SgpGeometryStreamRead(SgStream* stream);
const SgpGeometry* qzsg_SgpGeometryStreamWrite(const SgpGeometry* geometry, SgStream* stream);
int32_t qzsg_SgpGeometryStreamGetSize(const SgpGeometry* geometry);
int32_t qzsg_func_003c2bd0(const SgpGeometry* geometry);  // the struct chunk's body length
SgpGeometryChunkInfo* qzsg__sgpGeometryChunkInfoRead(SgStream* stream, SgpGeometryChunkInfo* info, int32_t* bytesRead);
