// Meshes: the mesh module (serial numbers, primitive-type tables, the build-mesh free list),
// mesh headers, build meshes and the bin-mesh data of geometry and world chunks.
#include "sg/sg_mesh.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"

namespace {

// Keeps the mesh data of geometries and worlds: it gathers triangles in build meshes, and stores
// and reloads finished meshes as stream data. Open comes first, since it records where the
// module's globals lie and makes the free list that build meshes come from; the last close
// destroys that list. A header read here is one block of header, mesh records and, unless the
// owner is native, 16-bit indices, so a single free releases it. Size, write and read share one
// stream layout and must change together. Host pointers become guest addresses through g, which
// keeps null as 0.
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

SgFreeList* build_mesh_free_list() {
  const GuestAddress list = qz_guest_read32(kSgBuildMeshFreeListWord);
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}

constexpr int32_t kSgMeshErrorPlugin = 2;

void no_memory() { sg_error(kSgMeshErrorPlugin, kSgErrNoMemory); }

// Geometries and worlds both keep their flags word at offset 8 and their object type first.
constexpr uint32_t kOwnerFlags = 8;
constexpr uint32_t kNativeFlag = 0x1000000;
constexpr uint8_t kGeometryOwner = 8;
constexpr uint32_t kGeometryVertexCount = 20;
bool native_owner(const void* owner) {
  return (qz_guest_read32(g(owner) + kOwnerFlags) & kNativeFlag) != 0;
}

constexpr uint32_t kBatch = 256;  // indices converted at once through a 1 KB buffer

// Corrupt bin-mesh data: the read fails with the engine's read error.
SgpMeshHeader* corrupt(SgpMeshHeader* header) {
  sg_error(kSgMeshErrorPlugin, kSgErrRead);
  if (header) qzsg__sgpMeshHeaderDestroy(header);
  return nullptr;
}

}  // namespace

SgpMeshGlobals* sg_mesh_globals() {
  return qz_guest_ptr<SgpMeshGlobals>(kSgEngineGlobals + qz_guest_read32(kSgMeshOffsetWord));
}

// ---- Module ----

void* qzsg__sgpMeshOpen(void* instance, int32_t offset, int32_t) {
  qz_guest_write32(kSgMeshOffsetWord, static_cast<uint32_t>(offset));
  // The list is made on the first open only. If that fails, the count stays 0, so a later open
  // tries again.
  if (qz_guest_read32(kSgMeshOpenCount) == 0) {
    SgFreeList* list = qzsg_SgFreeListCreate(sizeof(SgpBuildMesh), 50, 4, kSgBuildMeshFreeListHint);
    if (!list) return nullptr;
    qz_guest_write32(kSgBuildMeshFreeListWord, g(list));
  }
  // From here on the code runs at every open, so serial numbers start again at 1 and both tables
  // are rebuilt.
  SgpMeshGlobals* m = sg_mesh_globals();
  m->nextSerialNum = 1;
  // Indexed by flag value: strips, flag 1, give type 4, and point lists, flag 16, give type 6.
  // Unlisted values give 0, which is no primitive type.
  std::fill(std::begin(m->meshFlagsToPrimType), std::end(m->meshFlagsToPrimType), uint8_t{0});
  m->meshFlagsToPrimType[kSgMeshTriList] = kSgPrimTriList;
  m->meshFlagsToPrimType[kSgMeshTriStrip] = kSgPrimTriStripType;
  m->meshFlagsToPrimType[kSgMeshTriFan] = kSgPrimTriFan;
  m->meshFlagsToPrimType[kSgMeshLineList] = kSgPrimLineList;
  m->meshFlagsToPrimType[kSgMeshPolyLine] = kSgPrimPolyLine;
  m->meshFlagsToPrimType[kSgMeshPointList] = kSgPrimPointList;
  // Listed in order of primitive type from 1 to 6: poly lines, type 2, sit at index 1 with flag 8.
  // The last two of the eight entries stay 0.
  static constexpr uint8_t kToFlags[6] = {kSgMeshLineList, kSgMeshPolyLine, kSgMeshTriList,
                                          kSgMeshTriStrip, kSgMeshTriFan,   kSgMeshPointList};
  std::fill(std::begin(m->primTypeToMeshFlags), std::end(m->primTypeToMeshFlags), uint8_t{0});
  std::copy(std::begin(kToFlags), std::end(kToFlags), m->primTypeToMeshFlags);
  qz_guest_write32(kSgMeshOpenCount, qz_guest_read32(kSgMeshOpenCount) + 1);
  return instance;
}

void* qzsg__sgpMeshClose(void* instance, int32_t, int32_t) {
  const uint32_t open = qz_guest_read32(kSgMeshOpenCount) - 1;
  qz_guest_write32(kSgMeshOpenCount, open);
  // With two opens, the first close leaves count 1 and the list in use; the second destroys it.
  // The word is then zeroed so that build_mesh_free_list reports null, not a destroyed list.
  if (open == 0) {
    if (SgFreeList* list = build_mesh_free_list()) qzsg_SgFreeListDestroy(list);
    qz_guest_write32(kSgBuildMeshFreeListWord, 0);
  }
  return instance;
}

uint16_t qzsg__sgpMeshGetNextSerialNumber() {
  SgpMeshGlobals* m = sg_mesh_globals();
  // The counter has 16 bits: after 65535 it hands out 0 and goes on from there, so a serial can
  // come back after 65536 calls.
  return m->nextSerialNum++;
}

// ---- Headers ----

SgpMeshHeader* qzsg__sgpMeshHeaderCreate(uint32_t size) {
  return static_cast<SgpMeshHeader*>(sg_malloc(size, kSgMeshHint));
}

void qzsg__sgpMeshHeaderDestroy(SgpMeshHeader* header) { sg_free(header); }

int qzsg__sgpMeshDestroy(SgpMeshHeader* header) {
  // A header with all fields 0 is taken for the shared empty one, which is not a heap block, and
  // is left alone. The result is 1 either way.
  if (header->flags || header->numMeshes || header->serialNum || header->totalIndicesInMesh ||
      header->firstMeshOffset)
    sg_free(header);
  return 1;
}

// A null from the callback ends the walk early, and the header is returned all the same. The count
// is reread after each call, so the callback must not free the header.
SgpMeshHeader* qzsg__sgpMeshHeaderForAllMeshes(SgpMeshHeader* header, SgpMeshCallBack callback, void* data) {
  SgpMesh* mesh = sg_mesh_first(header);
  for (uint32_t i = 0; i < header->numMeshes; ++i, ++mesh)
    if (!callback(mesh, header, data)) break;
  return header;
}

// ---- Build meshes ----

SgpBuildMesh* qzsg__sgpBuildMeshCreate(uint32_t capacity) {
  SgFreeList* list = build_mesh_free_list();
  // Mend: with the module not open there is no free list to take an entry from; the create fails
  // as an empty list does instead of reading a record at address 0.
  auto* mesh = list ? static_cast<SgpBuildMesh*>(sg_free_list_entry_alloc(list, kSgMeshHint)) : nullptr;
  if (!mesh) {
    no_memory();
    return nullptr;
  }
  mesh->numTriangles = 0;
  mesh->triangleCapacity = 0;
  mesh->triangles = 0;
  if (capacity > 0) {
    // Each triangle takes 20 bytes, so 214748364 is the largest capacity whose size fits 32 bits;
    // one more would wrap to 4 bytes. Such a request counts as out of memory.
    void* triangles = capacity <= UINT32_MAX / sizeof(SgpBuildMeshTriangle)
                          ? sg_malloc(capacity * uint32_t{sizeof(SgpBuildMeshTriangle)}, kSgBuildMeshTrianglesHint)
                          : nullptr;
    if (!triangles) {
      sg_free_list_entry_free(build_mesh_free_list(), mesh);
      no_memory();
      return nullptr;
    }
    mesh->triangles = g(triangles);
    mesh->triangleCapacity = capacity;
  }
  return mesh;
}

SgpBuildMesh* qzsg__sgpBuildMeshAddTriangle(SgpBuildMesh* mesh, GuestAddress material, int32_t v0, int32_t v1,
                                             int32_t v2, uint16_t matIndex, uint16_t textureIndex,
                                             uint16_t rasterIndex, uint16_t pipelineIndex) {
  // Past the reserved capacity the array grows by one triangle per call: with 2 of 2 used, it
  // becomes 60 bytes. Passing the expected count to create avoids these reallocations.
  if (mesh->numTriangles >= mesh->triangleCapacity) {
    const uint32_t bytes = (mesh->numTriangles + 1) * uint32_t{sizeof(SgpBuildMeshTriangle)};
    // The count never exceeds the capacity, so 0 triangles here means capacity 0 and no array to
    // reallocate.
    void* grown = mesh->numTriangles ? sg_realloc(qz_g2h(mesh->triangles), bytes, kSgBuildMeshTrianglesHint)
                                     : sg_malloc(bytes, kSgBuildMeshTrianglesHint);
    if (!grown) {
      no_memory();
      return nullptr;
    }
    mesh->triangles = g(grown);
    mesh->triangleCapacity = mesh->numTriangles + 1;
  }
  auto* t = qz_guest_ptr<SgpBuildMeshTriangle>(mesh->triangles) + mesh->numTriangles;
  t->vertIndex[0] = static_cast<uint16_t>(v0);
  t->vertIndex[1] = static_cast<uint16_t>(v1);
  t->vertIndex[2] = static_cast<uint16_t>(v2);
  t->reserved = 0;
  t->material = material;
  t->matIndex = matIndex;
  t->textureIndex = textureIndex;
  t->rasterIndex = rasterIndex;
  t->pipelineIndex = pipelineIndex;
  ++mesh->numTriangles;
  return mesh;
}

int qzsg__sgpBuildMeshDestroy(SgpBuildMesh* mesh) {
  if (mesh->triangles) {
    sg_free(qz_g2h(mesh->triangles));
    mesh->triangles = 0;
  }
  sg_free_list_entry_free(build_mesh_free_list(), mesh);
  return 1;
}

// ---- Bin-mesh data ----

int32_t qzsg__sgpMeshSize(const SgpMeshHeader* header, const void* owner) {
  // Three header words and two words per mesh, then one 4-byte word per index: 2 meshes with 30
  // indices take 12 + 16 + 120 = 148 bytes, or 28 for a native owner.
  int32_t size = 12 + 8 * int32_t{header->numMeshes};
  if (!native_owner(owner)) size += 4 * static_cast<int32_t>(header->totalIndicesInMesh);
  return size;
}

SgStream* qzsg__sgpMeshWrite(const SgpMeshHeader* header, const void* owner, SgStream* stream,
                             const SgpMaterialList* list) {
  const uint32_t head[3] = {header->flags, header->numMeshes, header->totalIndicesInMesh};
  if (!qzsg_SgStreamWriteInt32(stream, head, sizeof head)) return nullptr;
  const bool native = native_owner(owner);
  const SgpMesh* mesh = sg_mesh_first(const_cast<SgpMeshHeader*>(header));
  for (uint32_t i = 0; i < header->numMeshes; ++i, ++mesh) {
    const int32_t found = qzsg__sgpMaterialListFindMaterialIndex(
        list, mesh->material ? qz_guest_ptr<SgpMaterial>(mesh->material) : nullptr);
    // A material not found in the list is stored as index 0, since a negative index would be
    // refused on reading.
    const uint32_t pair[2] = {mesh->numIndices, found < 0 ? 0u : static_cast<uint32_t>(found)};
    if (!qzsg_SgStreamWriteInt32(stream, pair, sizeof pair)) return nullptr;
    if (native) continue;
    const uint16_t* indices = qz_guest_ptr<uint16_t>(mesh->indices);
    uint32_t buffer[kBatch];
    for (uint32_t done = 0; done < mesh->numIndices;) {
      // 600 indices go out as runs of 256, 256 and 88, each index widened from 16 to 32 bits.
      const uint32_t n = std::min(kBatch, mesh->numIndices - done);
      for (uint32_t k = 0; k < n; ++k) buffer[k] = indices[done + k];
      if (!qzsg_SgStreamWriteInt32(stream, buffer, n * 4)) return nullptr;
      done += n;
    }
  }
  return stream;
}

// Returns a new block that the caller owns, or null. Every failure after the allocation frees the
// block, so no partly filled header gets out.
SgpMeshHeader* qzsg__sgpMeshRead(SgStream* stream, const void* owner, const SgpMaterialList* list) {
  uint32_t head[3];
  if (!qzsg_SgStreamReadInt32(stream, head, sizeof head)) return nullptr;
  const uint32_t flags = head[0], count = head[1], total = head[2];
  const bool native = native_owner(owner);
  // Mend: the header keeps the mesh count in 16 bits; a larger count would lie about the block.
  if (count > 0xFFFF) return corrupt(nullptr);
  // Computed in 64 bits: 2 meshes with 30 indices need 16 + 24 + 60 = 100 bytes, or 40 when
  // native.
  const uint64_t bytes = sizeof(SgpMeshHeader) + uint64_t{count} * sizeof(SgpMesh) + (native ? 0 : uint64_t{total} * 2);
  // Mend: a total that cannot fit guest memory is refused before the size wraps.
  if (bytes > 0x7FFFFFFF) return corrupt(nullptr);
  SgpMeshHeader* header = qzsg__sgpMeshHeaderCreate(static_cast<uint32_t>(bytes));
  if (!header) return nullptr;
  header->flags = flags;
  header->numMeshes = static_cast<uint16_t>(count);
  header->serialNum = qzsg__sgpMeshGetNextSerialNumber();
  header->totalIndicesInMesh = total;
  // Must be set before sg_mesh_first, which adds it to the address.
  header->firstMeshOffset = 0;
  // Indices are checked against the vertices of a geometry owner (a world's sectors each have their own).
  const bool geometry = *static_cast<const uint8_t*>(owner) == kGeometryOwner;
  const uint32_t vertices = geometry ? qz_guest_read32(g(owner) + kGeometryVertexCount) : 0;
  const int32_t materials = list->count;
  SgpMesh* mesh = sg_mesh_first(header);
  // The pool starts right behind the last mesh record, at byte 40 for 2 meshes.
  GuestAddress pool = g(mesh + count);
  uint64_t used = 0;
  for (uint32_t i = 0; i < count; ++i, ++mesh) {
    uint32_t pair[2];
    if (!qzsg_SgStreamReadInt32(stream, pair, sizeof pair)) {
      // Mend: a short read frees the block instead of leaking it.
      qzsg__sgpMeshHeaderDestroy(header);
      return nullptr;
    }
    // Mend: a material index must name an entry of the owner's list.
    if (pair[1] >= static_cast<uint32_t>(std::max(materials, 0))) return corrupt(header);
    mesh->numIndices = pair[0];
    mesh->material = g(qzsg__sgpMaterialListGetMaterial(list, static_cast<int32_t>(pair[1])));
    // For a native owner the pool never advances, so each mesh holds the same address at the
    // block's end.
    mesh->indices = pool;
    if (native) continue;
    // Mend: the meshes' index counts must add up to the header's total (the pool's size).
    used += pair[0];
    // Tested before this mesh's indices are written, so none lands beyond the pool.
    if (used > total) return corrupt(header);
    uint16_t* out = qz_guest_ptr<uint16_t>(pool);
    uint32_t buffer[kBatch];
    for (uint32_t done = 0; done < pair[0];) {
      const uint32_t n = std::min(kBatch, pair[0] - done);
      if (!qzsg_SgStreamReadInt32(stream, buffer, n * 4)) {
        qzsg__sgpMeshHeaderDestroy(header);
        return nullptr;
      }
      for (uint32_t k = 0; k < n; ++k) {
        // Mend: a geometry's mesh indices must name its vertices.
        if (geometry && (buffer[k] & 0xFFFF) >= vertices) return corrupt(header);
        out[done + k] = static_cast<uint16_t>(buffer[k]);
      }
      done += n;
    }
    pool += pair[0] * 2;
  }
  // A smaller sum is refused too, as it would leave the end of the pool unfilled; a native block
  // has no pool to fill.
  if (!native && used != total) return corrupt(header);
  return header;
}

// ---- The further bodies (world sectors, the world unlock, the optimiser and game code) ----

SgpMeshHeader* qzsg_func_003c54a0(uint32_t size) { return qzsg__sgpMeshHeaderCreate(size); }
void* qzsg_func_003c5510(void* instance, int32_t offset, int32_t size) {
  return qzsg__sgpMeshOpen(instance, offset, size);
}
SgpBuildMesh* qzsg_func_003c55f0(uint32_t capacity) { return qzsg__sgpBuildMeshCreate(capacity); }
SgpBuildMesh* qzsg_func_003c57d0(SgpBuildMesh* mesh, GuestAddress material, int32_t v0, int32_t v1, int32_t v2,
                                  uint16_t matIndex, uint16_t textureIndex, uint16_t rasterIndex,
                                  uint16_t pipelineIndex) {
  return qzsg__sgpBuildMeshAddTriangle(mesh, material, v0, v1, v2, matIndex, textureIndex, rasterIndex,
                                       pipelineIndex);
}
int qzsg_func_003c5700(SgpBuildMesh* mesh) { return qzsg__sgpBuildMeshDestroy(mesh); }
int qzsg_func_003c5760(SgpMeshHeader* header) { return qzsg__sgpMeshDestroy(header); }

GuestAddress func_00495b10(uint32_t capacity) { return g(qzsg__sgpBuildMeshCreate(capacity)); }
QZ_NATIVE(0x495B10, func_00495b10, "ii");
GuestAddress func_00495cf0(GuestAddress mesh, GuestAddress material, int32_t v0, int32_t v1, int32_t v2,
                           uint32_t matIndex, uint32_t textureIndex, uint32_t rasterIndex, uint32_t pipelineIndex) {
  // The guest passes the four sort keys as 32-bit arguments; only their low 16 bits are stored.
  return g(qzsg__sgpBuildMeshAddTriangle(qz_guest_ptr<SgpBuildMesh>(mesh), material, v0, v1, v2,
                                         static_cast<uint16_t>(matIndex), static_cast<uint16_t>(textureIndex),
                                         static_cast<uint16_t>(rasterIndex), static_cast<uint16_t>(pipelineIndex)));
}
// Nine arguments: more than a signature string describes.
QZ_NATIVE_NOSIG(0x495CF0, func_00495cf0);
