// The world module's services to geometry and world sectors: the check of a geometry's vertex
// order by material, the mesh extension streams (the mesh header of a geometry or of a sector,
// whose materials are its world's), the console-native data streams and the release of a native
// geometry's instanced data.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "sg/sg_base.h"
#include "sg/sg_geometry.h"
#include "sg/sg_memory.h"
#include "sg/sg_mesh_cache.h"
#include "sg/sg_mesh.h"
#include "sg/sg_resources.h"
#include "sg/sg_stream.h"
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
      // Refused: a triangle whose material lies outside the list (0xFFFF among them), whose pair
      // would lie past the work array.
      if (m >= uint32_t(n)) {
        sg_free(pairs);
        return nullptr;
      }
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

// ---- Console-native data ----

namespace {

uint32_t entry_count(GuestAddress cache) { return cache ? qz_guest_read32(cache) : 0; }
GuestAddress entry_at(GuestAddress cache, uint32_t i) { return qz_guest_read32(cache + 4 + 4 * i); }
// The bytes of the packet the reader stored in the entry.
uint32_t stored_data_length(GuestAddress entry) {
  const uint32_t size = qz_guest_ptr<SgResEntry>(entry)->size;
  return size > kSgNativeEntrySizeExtra ? size - kSgNativeEntrySizeExtra : 0;
}

// The byteCount stored for an entry: from the packet to 24 bytes before the entry's end.
// Mend: at 128-byte placement that can fall up to 24 bytes short of the packet the reader stored
// (data size - 559 bytes), whose end would be lost; the longer of the two is written.
// Mend: worked in 64 bits and kept inside the entry's block: a small packet at 128-byte placement
// made the 32-bit difference wrap to about 4 GiB.
uint32_t entry_data_length(GuestAddress entry, GuestAddress packet) {
  const int64_t size = qz_guest_ptr<SgResEntry>(entry)->size;
  const int64_t offset = int64_t(packet) - int64_t(entry);
  const int64_t computed = size - offset;
  const int64_t stored = stored_data_length(entry);
  const int64_t block_left = size + int64_t(sizeof(SgResEntry)) - offset;  // the block runs to entry + size + 24
  return uint32_t(std::clamp<int64_t>(std::max(stored, computed), 0, std::max<int64_t>(block_left, 0)));
}

bool convert_references(GuestAddress packet, uint32_t length, bool toOffsets) {
  return sg_packet_convert_references(packet, length, toOffsets);
}

uint32_t native_size(GuestAddress cache) {
  uint32_t size = 16;
  SgWorldServices& svc = sg_world_services();
  for (uint32_t i = 0; i < entry_count(cache); ++i) {
    const GuestAddress e = entry_at(cache, i);
    size += 8 + (e ? entry_data_length(e, svc.entryPacket(e)) : 0);
  }
  return size;
}

SgStream* native_write(SgStream* s, GuestAddress cache, uint32_t platform) {
  SgWorldServices& svc = sg_world_services();
  for (uint32_t i = 0; i < entry_count(cache); ++i)
    if (const GuestAddress e = entry_at(cache, i)) qzsg_reDestroyCallBack(qz_g2h(e));
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, 1, native_size(cache) - 12, kSgLibraryVersion, kSgLibraryBuild) ||
      !qzsg_SgStreamWriteInt32(s, &platform, 4))
    return nullptr;
  for (uint32_t i = 0; i < entry_count(cache); ++i) {
    const GuestAddress e = entry_at(cache, i);
    // An empty slot (an entry the arena released) is written as an empty record {0, 1}, so that
    // the reader still finds one record per mesh.
    const GuestAddress packet = e ? svc.entryPacket(e) : 0;
    const uint32_t length = e ? entry_data_length(e, packet) : 0;
    // Mend: the packet's bytes are put back as they were after the write, rather than converted
    // back: an address word in the count's bytes past the packet read (the block's own) that is
    // not a whole number of quadwords from the packet does not survive the round trip.
    std::vector<uint8_t> kept;
    if (length) kept.assign(static_cast<const uint8_t*>(qz_g2h(packet)), static_cast<const uint8_t*>(qz_g2h(packet)) + length);
    const bool refs = e && convert_references(packet, length, true);
    const uint32_t head[2] = {length, refs ? 0u : 1u};
    const bool ok = qzsg_SgStreamWriteInt32(s, head, 8) && (!length || qzsg_SgStreamWrite(s, qz_g2h(packet), length));
    if (refs) std::memcpy(qz_g2h(packet), kept.data(), length);
    if (!ok) return nullptr;
    if (e) func_00503b98(e, e + qz_guest_ptr<SgResEntry>(e)->size + 24);  // the console's cache write-back
  }
  return s;
}

bool native_geometry(void* g) { return G(g)->flags & kSgGeometryNative; }
// A geometry without a mesh header has no meshes to cache.
uint32_t mesh_count(const SgpGeometry* g) { return g->mesh ? qz_guest_ptr<SgpMeshHeader>(g->mesh)->numMeshes : 0; }
bool native_sector(void* sector) {
  SgpWorld* w = qzsg_SgpWorldSectorGetWorld(sector);
  return w && (w->worldFlags & kSgpWorldNative);
}

}  // namespace

void qzsg_reDestroyCallBack(void* entry) {
  // No transfer is ever started here, so there is nothing to wait for whatever the word holds.
  if (qz_guest_read32(qz_h2g(entry) + sizeof(SgResEntry)) == 0) return;
}
QZ_HOSTFN(qzsg_reDestroyCallBack, "vp");

int32_t qzsg_func_003ce2e0(SgpGeometry* geometry) {
  SgWorldServices& svc = sg_world_services();
  GuestAddress cache = svc.meshCache(geometry, false);
  const uint32_t meshes = mesh_count(geometry);
  if (!cache || entry_count(cache) != meshes) cache = svc.meshCacheRemake(geometry, false, meshes);
  // Each entry is read from its slot afresh: freeing an entry clears the slot that owns it.
  for (uint32_t i = 0; i < entry_count(cache); ++i)
    if (const GuestAddress e = entry_at(cache, i)) qzsg_SgResourcesFreeResEntry(qz_guest_ptr<SgResEntry>(e));
  return 1;
}

namespace {
// The files the console-native objects were read from, by object.
std::mutex sNativeLock;
std::unordered_map<GuestAddress, std::string>& native_sources() {
  static std::unordered_map<GuestAddress, std::string> sources;
  return sources;
}
void note_native(const SgStream* s, void* object) {
  const char* name = sg_stream_source_name(s);
  const std::lock_guard<std::mutex> hold(sNativeLock);
  native_sources()[qz_h2g(object)] = name ? name : "";
}
}  // namespace

const char* sg_native_source(GuestAddress object) {
  const std::lock_guard<std::mutex> hold(sNativeLock);
  const auto it = native_sources().find(object);
  return it != native_sources().end() ? it->second.c_str() : nullptr;
}
void sg_native_forget(GuestAddress object) {
  const std::lock_guard<std::mutex> hold(sNativeLock);
  native_sources().erase(object);
}

SgStream* qzsg_readGeometryNative(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  if (object) note_native(s, object);
  return sg_world_services().nativeGeometryRead(s, object) ? s : nullptr;
}
QZ_HOSTFN(qzsg_readGeometryNative, "ppipii");
SgStream* qzsg__sgpGeometryNativeWrite(SgStream* s, void* geometry) {
  if (!native_geometry(geometry)) return s;
  SgWorldServices& svc = sg_world_services();
  return native_write(s, svc.meshCache(geometry, false), svc.platformWord(false));
}
QZ_NATIVE(0x49E830, qzsg__sgpGeometryNativeWrite, "ppp");
int32_t qzsg__sgpGeometryNativeSize(void* geometry) {
  if (!native_geometry(geometry)) return 0;
  return int32_t(native_size(sg_world_services().meshCache(geometry, false)));
}
QZ_NATIVE(0x49ECD0, qzsg__sgpGeometryNativeSize, "ip");
SgStream* qzsg__sgpWorldSectorNativeWrite(SgStream* s, void* sector) {
  if (!native_sector(sector)) return s;
  SgWorldServices& svc = sg_world_services();
  return native_write(s, svc.meshCache(sector, true), svc.platformWord(true));
}
QZ_NATIVE(0x49EE70, qzsg__sgpWorldSectorNativeWrite, "ppp");
int32_t qzsg__sgpWorldSectorNativeSize(void* sector) {
  if (!native_sector(sector)) return 0;
  return int32_t(native_size(sg_world_services().meshCache(sector, true)));
}
QZ_NATIVE(0x49F340, qzsg__sgpWorldSectorNativeSize, "ip");

SgStream* writeGeometryNative(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  return qzsg__sgpGeometryNativeWrite(s, object);
}
QZ_HOSTFN(writeGeometryNative, "ppipii");
int32_t sizeGeometryNative(void* object, int32_t, int32_t) { return qzsg__sgpGeometryNativeSize(object); }
QZ_HOSTFN(sizeGeometryNative, "ipii");

SgStream* qzsg_readWorldSectorNative(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  if (object) note_native(s, object);
  return sg_world_services().nativeSectorRead(s, object) ? s : nullptr;
}
QZ_HOSTFN(qzsg_readWorldSectorNative, "ppipii");
SgStream* writeWorldSectorNative(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  return qzsg__sgpWorldSectorNativeWrite(s, object);
}
QZ_HOSTFN(writeWorldSectorNative, "ppipii");
int32_t sizeWorldSectorNative(void* object, int32_t, int32_t) { return qzsg__sgpWorldSectorNativeSize(object); }
QZ_HOSTFN(sizeWorldSectorNative, "ipii");

// ---- Sorting a geometry's vertices by material ----

namespace {
struct SortEntry {
  uint32_t tag;  // triangle index in bits 0-29, corner in bits 30-31
  int16_t material;
  uint16_t vertex;
};
static_assert(sizeof(SortEntry) == 8);
bool same_pair(const SortEntry& a, const SortEntry& b) { return a.material == b.material && a.vertex == b.vertex; }
}  // namespace

int32_t SortVertsByMaterialCB(const void* a, const void* b) {
  const auto* x = static_cast<const SortEntry*>(a);
  const auto* y = static_cast<const SortEntry*>(b);
  if (x->material != y->material) return x->material < y->material ? -1 : 1;
  if (x->vertex != y->vertex) return x->vertex < y->vertex ? -1 : 1;
  return 0;
}

SgpGeometry* qzsg_SgpGeometrySortByMaterial(SgpGeometry* source, SgpGeometrySortCallBack callback) {
  const int32_t T = source->numTriangles, targets = source->numMorphTargets;
  const SgpTriangle* tris = sg_geometry_triangles(source);
  // Refused: triangles without a material of the list (0xFFFF among them), whose runs would be
  // looked up past the list.
  for (int32_t t = 0; t < T; ++t)
    if (tris[t].matIndex >= uint32_t(source->matList.count)) return nullptr;
  const bool normals = source->flags & kSgGeometryNormals;
  std::vector<SortEntry> entries;
  entries.reserve(size_t(3) * size_t(T > 0 ? T : 0));
  for (int32_t t = 0; t < T; ++t)
    for (uint32_t c = 0; c < 3; ++c)
      entries.push_back({uint32_t(t) | (c << 30), int16_t(tris[t].matIndex), tris[t].vertIndex[c]});
  // The order of equal pairs does not change the result, so the host sort stands in for the
  // game library's quicksort.
  std::sort(entries.begin(), entries.end(),
            [](const SortEntry& a, const SortEntry& b) { return SortVertsByMaterialCB(&a, &b) < 0; });
  int32_t count = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (i == 0 || !same_pair(entries[i], entries[i - 1])) ++count;
  auto* remap = static_cast<uint16_t*>(sg_malloc(2u * uint32_t(count > 0 ? count : 1), kWorkHint));
  const uint32_t format = source->flags | (uint32_t(source->numTexCoordSets) << 16);
  SgpGeometry* g = remap ? qzsg_SgpGeometryCreate(count, T, format) : nullptr;
  if (!g) {
    if (remap) sg_free(remap);
    return nullptr;
  }
  qzsg_SgpGeometryLock(g, kSgGeometryLockAll);
  SgpTriangle* out = sg_geometry_triangles(g);
  int32_t number = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || !same_pair(entries[i], entries[i - 1])) remap[++number] = entries[i].vertex;
    const uint32_t t = entries[i].tag & 0x3FFFFFFF, corner = entries[i].tag >> 30;
    out[t].vertIndex[corner] = uint16_t(number);
    out[t].matIndex = tris[t].matIndex;
  }
  while (g->numMorphTargets < targets)
    if (qzsg_SgpGeometryAddMorphTarget(g) < 0) break;
  auto fail = [&]() -> SgpGeometry* {
    sg_free(remap);
    qzsg_SgpGeometryDestroy(g);
    return nullptr;
  };
  if (g->numMorphTargets != targets) return fail();
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t u = remap[k];
    if ((source->flags & kSgGeometryPrelit) && source->preLitLum && g->preLitLum)
      qz_guest_write32(g->preLitLum + 4 * k, qz_guest_read32(source->preLitLum + 4 * u));
    for (int32_t m = 0; m < targets; ++m) {
      const SgpMorphTarget* from = sg_geometry_morph_target(source, m);
      SgpMorphTarget* to = sg_geometry_morph_target(g, m);
      std::memcpy(qz_g2h(to->verts + 12 * k), qz_g2h(from->verts + 12 * u), 12);
      if (normals && from->normals && to->normals) std::memcpy(qz_g2h(to->normals + 12 * k), qz_g2h(from->normals + 12 * u), 12);
    }
    for (int32_t set = 0; set < source->numTexCoordSets; ++set)
      if (source->texCoords[set] && g->texCoords[set])
        std::memcpy(qz_g2h(g->texCoords[set] + 8 * k), qz_g2h(source->texCoords[set] + 8 * u), 8);
  }
  for (int32_t m = 0; m < targets; ++m) {
    SgpMorphTarget* t = sg_geometry_morph_target(g, m);
    qzsg_SgpMorphTargetCalcBoundingSphere(t, &t->boundingSphere);
  }
  if (!qzsg__sgpMaterialListCopy(&g->matList, &source->matList)) return fail();
  // Plug-in data goes through each plug-in's copy callback, so data that owns memory gets an
  // owner of its own rather than a second pointer to the source's.
  qzsg__sgPluginRegistryCopyObject(sg_geometry_registry(), g, source);
  if (callback) callback(source, g, remap, count);
  sg_free(remap);
  if (!qzsg_SgpGeometryUnlock(g)) {
    qzsg_SgpGeometryDestroy(g);
    return nullptr;
  }
  return g;
}
