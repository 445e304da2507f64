// Geometry: creation with its arrays in one block, reference counting, locking and the unlock
// that rebuilds the mesh header through the mesh optimiser, transforms, morph targets and their
// bounding spheres, triangle accessors, iterations and the geometry plug-in registry.
#include "sg/sg_geometry.h"

#include <cstring>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_memory.h"
#include "sg/sg_mesh_generate.h"
#include "sg/sg_resources.h"
#include "sg/sg_texture.h"

namespace {

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgpGeometry* at(GuestAddress a) { return a ? qz_guest_ptr<SgpGeometry>(a) : nullptr; }

constexpr uint32_t kTextureListHint = 0x10006;
constexpr uint32_t kIndexListHint = 0x10503;
constexpr uint32_t kSphereScale = 0x3F8020C5;  // 1.001
constexpr uint64_t kLargestBlock = 0x7FFFFFFF;

void no_memory() { sg_error(kSgWorldErrorPlugin, kSgErrNoMemory); }

// Bytes of one morph target: its record, then its positions and (with normals) its normals.
uint64_t target_size(const SgpGeometry* geo) {
  if (geo->flags & kSgGeometryNative) return sizeof(SgpMorphTarget);
  const uint64_t per_vertex = (geo->flags & kSgGeometryNormals) ? 24 : 12;
  return sizeof(SgpMorphTarget) + per_vertex * static_cast<uint32_t>(geo->numVertices);
}

// Recomputes every target's position and normal addresses from the block layout.
void relink_targets(SgpGeometry* geo) {
  const bool arrays = !(geo->flags & kSgGeometryNative) && geo->numVertices > 0;
  const uint32_t data = static_cast<uint32_t>(target_size(geo) - sizeof(SgpMorphTarget));
  GuestAddress vertexData = geo->morphTarget + static_cast<uint32_t>(geo->numMorphTargets) * sizeof(SgpMorphTarget);
  for (int32_t i = 0; i < geo->numMorphTargets; ++i, vertexData += data) {
    SgpMorphTarget* t = sg_geometry_morph_target(geo, i);
    t->verts = arrays ? vertexData : 0;
    t->normals = arrays && (geo->flags & kSgGeometryNormals) ? vertexData + 12 * static_cast<uint32_t>(geo->numVertices) : 0;
  }
}

// The bounding sphere with the given square root.
const SgpMorphTarget* bounding_sphere(const SgpMorphTarget* target, SgSphere* sphere, float (*root)(float)) {
  const SgpGeometry* geo = at(target->parentGeom);
  const int32_t n = geo ? geo->numVertices : 0;
  const SgV3d* v = target->verts ? qz_guest_ptr<SgV3d>(target->verts) : nullptr;
  SgBBox box{};
  if (v && n > 0) qzsg_SgBBoxCalculate(&box, v, n);
  SgV3d centre;
  for (int k = 0; k < 3; ++k) centre[k] = sgf::add(box.upper[k], box.lower[k]) * 0.5f;
  float largest = 0.0f;
  for (int32_t i = 0; v && i < n; ++i) {
    const float dx = sgf::add(v[i].x, sgf::neg(centre.x));
    const float dy = sgf::add(v[i].y, sgf::neg(centre.y));
    const float dz = sgf::add(v[i].z, sgf::neg(centre.z));
    const float q = sgf::add(sgf::add(dx * dx, dy * dy), dz * dz);
    if (q > largest) largest = q;
  }
  const float radius = largest > 0.0f ? root(largest) : 0.0f;
  sphere->centre = centre;
  sphere->radius = radius * sgf::pattern(kSphereScale);
  return target;
}

// The position of value in a scratch list, appended when new.
uint16_t rank(GuestAddress* list, uint32_t* used, GuestAddress value) {
  for (uint32_t i = 0; i < *used; ++i)
    if (list[i] == value) return static_cast<uint16_t>(i);
  list[*used] = value;
  return static_cast<uint16_t>((*used)++);
}

// Fills the build mesh from the triangles and their materials; false when a triangle cannot be added.
bool collect_triangles(SgpGeometry* geo, SgpBuildMesh* build) {
  const int32_t materials = geo->matList.count;
  if (materials <= 0) return true;
  const uint32_t bytes = static_cast<uint32_t>(materials) * 4;
  auto* textures = static_cast<GuestAddress*>(sg_malloc(bytes, kTextureListHint));
  auto* rasters = static_cast<GuestAddress*>(sg_malloc(bytes, kIndexListHint));
  auto* pipelines = static_cast<GuestAddress*>(sg_malloc(bytes, kIndexListHint));
  bool ok = textures && rasters && pipelines;
  uint32_t nTextures = 0, nRasters = 0, nPipelines = 0;
  const SgpTriangle* tri = sg_geometry_triangles(geo);
  for (int32_t i = 0; ok && tri && i < geo->numTriangles; ++i) {
    const SgpTriangle& t = tri[i];
    // A triangle whose index names no material of the list is left out of the meshes.
    if (t.matIndex >= materials) continue;
    SgpMaterial* m = qzsg__sgpMaterialListGetMaterial(&geo->matList, t.matIndex);
    const GuestAddress texture = m->texture;
    const GuestAddress raster = texture ? qz_guest_ptr<SgTexture>(texture)->raster : 0;
    const uint16_t ti = rank(textures, &nTextures, texture);
    const uint16_t ri = rank(rasters, &nRasters, raster);
    const uint16_t pi = rank(pipelines, &nPipelines, m->pipeline);
    ok = qzsg__sgpBuildMeshAddTriangle(build, g(m), t.vertIndex[0], t.vertIndex[1], t.vertIndex[2], t.matIndex, ti,
                                       ri, pi) != nullptr;
  }
  if (!textures || !rasters || !pipelines) no_memory();
  sg_free(textures);
  sg_free(rasters);
  sg_free(pipelines);
  return ok;
}

// The last steps of both frees: plug-in destructors, the morph targets, the material references
// and the record.
void release(SgpGeometry* geo) {
  qzsg__sgPluginRegistryDeInitObject(sg_geometry_registry(), geo);
  if (geo->morphTarget) {
    sg_free(qz_g2h(geo->morphTarget));
    geo->morphTarget = 0;
  }
  qzsg__sgpMaterialListDeinitialize(&geo->matList);
  --geo->refCount;
  sg_free(geo);
}

}  // namespace

SgPluginRegistry* sg_geometry_registry() { return qz_guest_ptr<SgPluginRegistry>(kSgGeometryRegistry); }

// ---- Life cycle ----

SgpGeometry* qzsg_SgpGeometryCreate(int32_t numVertices, int32_t numTriangles, uint32_t format) {
  if (static_cast<uint32_t>(numVertices) >= 65536 || numTriangles < 0) {
    if (static_cast<uint32_t>(numVertices) >= 65536) sg_error(kSgWorldErrorPlugin, kSgErrTooManyVertices);
    return nullptr;
  }
  uint32_t sets = (format >> 16) & 0xFF;
  if (!sets) sets = (format & kSgGeometryTextured2) ? 2 : (format & kSgGeometryTextured) ? 1 : 0;
  // The record has eight texture-coordinate slots; a format that names more is refused.
  if (sets > kSgGeometryMaxTexCoordSets) {
    sg_error(kSgWorldErrorPlugin, kSgErrBadParam);
    return nullptr;
  }
  const bool native = format & kSgGeometryNative;
  const uint32_t v = static_cast<uint32_t>(numVertices), t = static_cast<uint32_t>(numTriangles);
  uint64_t size = sg_geometry_registry()->sizeOfStruct;
  if (!native) size += ((format & kSgGeometryPrelit) ? 4ull * v : 0) + 8ull * t + 8ull * v * sets;
  // Mend: sizes are summed in 64 bits; a block beyond guest memory is refused instead of wrapping.
  if (size > kLargestBlock) {
    no_memory();
    return nullptr;
  }
  auto* geo = static_cast<SgpGeometry*>(sg_malloc(static_cast<uint32_t>(size), kSgGeometryHint));
  if (!geo) return nullptr;
  qzsg__sgpMaterialListInitialize(&geo->matList);
  geo->type = kSgGeometryType;
  geo->subType = geo->objectFlags = geo->privateFlags = 0;
  geo->parent = 0;
  geo->lockedSinceLastInst = 0;
  geo->refCount = 1;
  geo->numMorphTargets = 0;
  geo->mesh = geo->resEntry = geo->morphTarget = geo->preLitLum = geo->triangles = 0;
  for (GuestAddress& tc : geo->texCoords) tc = 0;
  geo->numTexCoordSets = static_cast<int32_t>(sets);
  geo->numTriangles = numTriangles;
  geo->numVertices = numVertices;
  geo->flags = (format & kSgGeometryKeptFlags) | (sets == 1 ? kSgGeometryTextured : 0) |
               (sets >= 2 ? kSgGeometryTextured2 : 0);
  if (!native) {
    GuestAddress next = g(geo) + sg_geometry_registry()->sizeOfStruct;
    if ((format & kSgGeometryPrelit) && v > 0) {
      geo->preLitLum = next;
      next += 4 * v;
    }
    if (v > 0)
      for (uint32_t i = 0; i < sets; ++i, next += 8 * v) geo->texCoords[i] = next;
    if (t > 0) {
      geo->triangles = next;
      SgpTriangle* tri = sg_geometry_triangles(geo);
      for (uint32_t i = 0; i < t; ++i) tri[i].matIndex = kSgNoMaterial;
    }
  }
  if (qzsg_func_003c1ea0(geo, 1) < 0) {
    qzsg__sgpMaterialListDeinitialize(&geo->matList);
    sg_free(geo);
    return nullptr;
  }
  qzsg__sgPluginRegistryInitObject(sg_geometry_registry(), geo);
  return geo;
}

SgpGeometry* qzsg_func_003c2630(int32_t numVertices, int32_t numTriangles, uint32_t format) {
  return qzsg_SgpGeometryCreate(numVertices, numTriangles, format);
}
GuestAddress func_00493710(int32_t numVertices, int32_t numTriangles, uint32_t format) {
  return g(qzsg_SgpGeometryCreate(numVertices, numTriangles, format));
}
QZ_NATIVE(0x493710, func_00493710, "iiii");

int qzsg_SgpGeometryDestroy(SgpGeometry* geo) {
  if (geo->refCount > 1) {
    --geo->refCount;
    return 1;
  }
  if (geo->resEntry) qzsg_SgResourcesFreeResEntry(qz_guest_ptr<SgResEntry>(geo->resEntry));
  geo->lockedSinceLastInst |= kSgGeometryLockAll;
  if (geo->mesh) {
    qzsg__sgpMeshDestroy(qz_guest_ptr<SgpMeshHeader>(geo->mesh));
    geo->mesh = 0;
  }
  release(geo);
  return 1;
}

int qzsg_func_003c2a80(SgpGeometry* geo) { return qzsg_SgpGeometryDestroy(geo); }
int32_t func_00493b60(GuestAddress geo) { return qzsg_SgpGeometryDestroy(at(geo)); }
QZ_NATIVE(0x493B60, func_00493b60, "ii");

int qzsg_func_003c1c70(SgpGeometry* geo) {
  qzsg_SgpGeometryAddRef(geo);
  qzsg_SgpGeometryLock(geo, kSgGeometryLockAll);
  release(geo);
  return 1;
}

SgpGeometry* qzsg_SgpGeometryAddRef(SgpGeometry* geo) {
  ++geo->refCount;
  return geo;
}

SgpGeometry* qzsg_SgpGeometryLock(SgpGeometry* geo, int32_t lockMode) {
  geo->lockedSinceLastInst = static_cast<uint16_t>(geo->lockedSinceLastInst | lockMode);
  if ((lockMode & kSgGeometryLockPolygons) && geo->mesh) {
    qzsg__sgpMeshDestroy(qz_guest_ptr<SgpMeshHeader>(geo->mesh));
    geo->mesh = 0;
  }
  return geo;
}

SgpGeometry* qzsg_SgpGeometryUnlock(SgpGeometry* geo) {
  if (geo->mesh) return geo;
  SgpBuildMesh* build = qzsg__sgpBuildMeshCreate(static_cast<uint32_t>(geo->numTriangles));
  if (!build) return nullptr;
  SgpMeshHeader* header = collect_triangles(geo, build)
                              ? qzsg__sgpMeshOptimise(build, geo->flags & kSgGeometryTriStrip)
                              : nullptr;
  if (!header) {
    qzsg__sgpBuildMeshDestroy(build);
    return nullptr;
  }
  geo->mesh = g(header);
  return geo;
}

SgpGeometry* qzsg_SgpGeometryTransform(SgpGeometry* geo, const SgMatrix* matrix) {
  geo->lockedSinceLastInst |= kSgGeometryLockTransform;
  for (int32_t i = 0; i < geo->numMorphTargets; ++i) {
    SgpMorphTarget* t = sg_geometry_morph_target(geo, i);
    // A native geometry's targets hold no positions or normals.
    if (t->verts) {
      auto* p = qz_guest_ptr<SgV3d>(t->verts);
      qzsg_SgV3dTransformPoints(p, p, geo->numVertices, matrix);
    }
    if (t->normals) {
      auto* n = qz_guest_ptr<SgV3d>(t->normals);
      qzsg_SgV3dTransformVectors(n, n, geo->numVertices, matrix);
      for (int32_t k = 0; k < geo->numVertices; ++k) qzsg__sgV3dNormalize(&n[k], &n[k]);
    }
    qzsg_SgpMorphTargetCalcBoundingSphere(t, &t->boundingSphere);
  }
  if (!qzsg_SgpGeometryUnlock(geo)) {
    qzsg_SgpGeometryDestroy(geo);
    return nullptr;
  }
  return geo;
}

SgpGeometry* qzsg_SgpGeometryCreateSpace(float radius) {
  SgpGeometry* geo = qzsg_func_003c2630(0, 0, 0);
  if (!geo) return nullptr;
  SgpMorphTarget* t = sg_geometry_morph_target(geo, 0);
  t->boundingSphere = SgSphere{{0.0f, 0.0f, 0.0f}, radius};
  if (!qzsg_SgpGeometryUnlock(geo)) {
    qzsg_SgpGeometryDestroy(geo);
    return nullptr;
  }
  return geo;
}

// ---- Morph targets ----

int32_t qzsg_func_003c1ea0(SgpGeometry* geo, int32_t count) {
  if (count < 0) return -1;
  const uint64_t s = target_size(geo);
  const uint32_t old = static_cast<uint32_t>(geo->numMorphTargets);
  const uint64_t total = s * (uint64_t{old} + static_cast<uint32_t>(count));
  // Mend: the block size is computed in 64 bits; a count that cannot fit is refused.
  if (total > kLargestBlock) {
    no_memory();
    return -1;
  }
  void* block = geo->morphTarget ? sg_realloc(qz_g2h(geo->morphTarget), static_cast<uint32_t>(total), kSgGeometryHint)
                                 : sg_malloc(static_cast<uint32_t>(total), kSgGeometryHint);
  if (!block) {
    no_memory();
    return -1;
  }
  if (geo->morphTarget) {
    auto* bytes = static_cast<uint8_t*>(block);
    const size_t data = static_cast<size_t>(s - sizeof(SgpMorphTarget)) * old;
    std::memmove(bytes + sizeof(SgpMorphTarget) * (old + count), bytes + sizeof(SgpMorphTarget) * old, data);
  }
  geo->morphTarget = g(block);
  geo->numMorphTargets = static_cast<int32_t>(old) + count;
  relink_targets(geo);
  for (int32_t i = static_cast<int32_t>(old); i < geo->numMorphTargets; ++i) {
    SgpMorphTarget* t = sg_geometry_morph_target(geo, i);
    t->parentGeom = g(geo);
    t->boundingSphere = SgSphere{};
  }
  return static_cast<int32_t>(old);
}

int32_t qzsg_SgpGeometryAddMorphTarget(SgpGeometry* geo) { return qzsg_func_003c1ea0(geo, 1); }
int32_t func_00492f80(GuestAddress geo, int32_t count) { return qzsg_func_003c1ea0(at(geo), count); }
QZ_NATIVE(0x492F80, func_00492f80, "iii");

SgpGeometry* qzsg_SgpGeometryRemoveMorphTarget(SgpGeometry* geo, int32_t index) {
  // An index outside the existing targets removes nothing.
  if (index < 0 || index >= geo->numMorphTargets) {
    sg_error(kSgWorldErrorPlugin, kSgErrBadParam);
    return nullptr;
  }
  const uint32_t s = static_cast<uint32_t>(target_size(geo));
  const uint32_t data = s - sizeof(SgpMorphTarget);
  const uint32_t remaining = static_cast<uint32_t>(geo->numMorphTargets) - 1;
  auto* block = static_cast<uint8_t*>(sg_malloc(s * remaining, kSgGeometryHint));
  if (!block) {
    no_memory();
    return nullptr;
  }
  const auto* old = static_cast<const uint8_t*>(qz_g2h(geo->morphTarget));
  const uint8_t* oldData = old + sizeof(SgpMorphTarget) * static_cast<uint32_t>(geo->numMorphTargets);
  uint8_t* newData = block + sizeof(SgpMorphTarget) * remaining;
  for (uint32_t i = 0, k = 0; i < static_cast<uint32_t>(geo->numMorphTargets); ++i) {
    if (i == static_cast<uint32_t>(index)) continue;
    std::memcpy(block + sizeof(SgpMorphTarget) * k, old + sizeof(SgpMorphTarget) * i, sizeof(SgpMorphTarget));
    std::memcpy(newData + data * k, oldData + data * i, data);
    ++k;
  }
  sg_free(qz_g2h(geo->morphTarget));
  geo->morphTarget = g(block);
  geo->numMorphTargets = static_cast<int32_t>(remaining);
  relink_targets(geo);
  return geo;
}

const SgpMorphTarget* qzsg_SgpMorphTargetCalcBoundingSphere(const SgpMorphTarget* target, SgSphere* sphere) {
  return bounding_sphere(target, sphere, func_0052c398);
}
const SgpMorphTarget* qzsg_func_003c1d40(const SgpMorphTarget* target, SgSphere* sphere) {
  return bounding_sphere(target, sphere, qzpc_ee_sqrt);
}
GuestAddress func_00492e20(GuestAddress target, GuestAddress sphere) {
  return g(bounding_sphere(qz_guest_ptr<SgpMorphTarget>(target), qz_guest_ptr<SgSphere>(sphere), qzpc_ee_sqrt));
}
QZ_NATIVE(0x492E20, func_00492e20, "iii");

// ---- Triangles ----

SgpGeometry* qzsg_SgpGeometryTriangleSetVertexIndices(SgpGeometry* geo, SgpTriangle* t, int32_t v0, int32_t v1,
                                                      int32_t v2) {
  t->vertIndex[0] = static_cast<uint16_t>(v0);
  t->vertIndex[1] = static_cast<uint16_t>(v1);
  t->vertIndex[2] = static_cast<uint16_t>(v2);
  return geo;
}

SgpGeometry* qzsg_SgpGeometryTriangleGetVertexIndices(SgpGeometry* geo, const SgpTriangle* t, uint16_t* v0,
                                                      uint16_t* v1, uint16_t* v2) {
  if (v0) *v0 = t->vertIndex[0];
  if (v1) *v1 = t->vertIndex[1];
  if (v2) *v2 = t->vertIndex[2];
  return geo;
}

SgpGeometry* qzsg_SgpGeometryTriangleSetMaterial(SgpGeometry* geo, SgpTriangle* t, SgpMaterial* material) {
  if (!material) {
    t->matIndex = kSgNoMaterial;
    return geo;
  }
  int32_t index = qzsg__sgpMaterialListFindMaterialIndex(&geo->matList, material);
  if (index < 0) index = qzsg__sgpMaterialListAppendMaterial(&geo->matList, material);
  if (index < 0) return nullptr;
  t->matIndex = static_cast<uint16_t>(index);
  return geo;
}

SgpMaterial* qzsg_SgpGeometryTriangleGetMaterial(SgpGeometry* geo, const SgpTriangle* t) {
  if (t->matIndex == kSgNoMaterial) return nullptr;
  return qzsg__sgpMaterialListGetMaterial(&geo->matList, t->matIndex);
}

// ---- Iterations ----

SgpGeometry* qzsg_SgpGeometryForAllMaterials(SgpGeometry* geo, SgpMaterialCallBack callback, void* data) {
  for (int32_t i = 0; i < geo->matList.count; ++i)
    if (!callback(qzsg__sgpMaterialListGetMaterial(&geo->matList, i), data)) break;
  return geo;
}

SgpGeometry* qzsg_SgpGeometryForAllMeshes(SgpGeometry* geo, SgpMeshCallBack callback, void* data) {
  if (!geo->mesh) return nullptr;
  qzsg__sgpMeshHeaderForAllMeshes(qz_guest_ptr<SgpMeshHeader>(geo->mesh), callback, data);
  return geo;
}

// ---- Plug-ins and the module ----

int32_t qzsg_SgpGeometryRegisterPlugin(int32_t size, uint32_t id, SgPluginObjectCB ctor, SgPluginObjectCB dtor,
                                       SgPluginCopyCB copy) {
  return qzsg_func_003c2b70(size, id, ctor ? sg_host_fn(ctor, "ppii") : 0, dtor ? sg_host_fn(dtor, "ppii") : 0,
                            copy ? sg_host_fn(copy, "pppii") : 0);
}

int32_t qzsg_SgpGeometryRegisterPluginStream(uint32_t id, SgPluginReadCB read, SgPluginWriteCB write,
                                             SgPluginSizeCB size) {
  return qzsg_func_003c2ba0(id, read ? sg_host_fn(read, "ppipii") : 0, write ? sg_host_fn(write, "ppipii") : 0,
                            size ? sg_host_fn(size, "ipii") : 0);
}

int32_t qzsg_SgpGeometrySetStreamAlwaysCallBack(uint32_t id, SgPluginAlwaysCB callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(sg_geometry_registry(), id,
                                                 callback ? sg_host_fn(callback, "ipii") : 0);
}

int32_t qzsg_func_003c2b70(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(sg_geometry_registry(), size, id, ctor, dtor, copy);
}

int32_t qzsg_func_003c2ba0(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(sg_geometry_registry(), id, read, write, size);
}

int32_t qzsg_SgpGeometryGetPluginOffset(uint32_t id) {
  return qzsg__sgPluginRegistryGetPluginOffset(sg_geometry_registry(), id);
}

int qzsg_SgpGeometryValidatePlugins(const SgpGeometry*) { return 1; }

SgPluginRegEntry* qzsg__sgpGeometryGetTKListFirstRegEntry() {
  const GuestAddress first = sg_geometry_registry()->firstRegEntry;
  return first ? qz_guest_ptr<SgPluginRegEntry>(first) : nullptr;
}

void* qzsg__sgpGeometryOpen(void* instance, int32_t offset, int32_t) {
  qz_guest_write32(kSgGeometryOffsetWord, static_cast<uint32_t>(offset));
  qz_guest_write32(kSgGeometryOpenCount, qz_guest_read32(kSgGeometryOpenCount) + 1);
  return instance;
}

void* qzsg__sgpGeometryClose(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgGeometryOpenCount, qz_guest_read32(kSgGeometryOpenCount) - 1);
  return instance;
}

void* qzsg_func_003c1d20(void* instance, int32_t offset, int32_t size) {
  return qzsg__sgpGeometryClose(instance, offset, size);
}
