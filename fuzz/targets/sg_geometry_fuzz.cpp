// The engine's geometry chunk reader: the input is a stream of geometry chunks (each with its
// struct, material list and extension) in a memory stream; every geometry read is checked
// against its own blocks, written back out and destroyed, and the reader runs until it refuses.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg/sg_mesh_generate.h"
#include "sg_test_arena.h"
#include "sg_object_modules.h"

namespace {

using namespace sgtest;
// The mesh module's 48 bytes at 0x200 end at 0x230, below the geometry module's 4 bytes at 0x248,
// so the two ranges of the globals block stay apart.
constexpr int32_t kMeshOffset = 0x200, kGeometryOffset = 0x248;

// The size comes from word 0 of the arena header, so the address must be the start of an arena
// block, not a pointer into one.
uint32_t block_size(GuestAddress a) { return arena_header_word(qz_g2h(a), 0); }
// The sums are 64-bit, so a start near the top of the 32-bit guest range cannot wrap round and
// pass; an array may end exactly at the block's end.
bool inside(GuestAddress start, uint64_t bytes, GuestAddress block) {
  return start >= block && start + bytes <= uint64_t{block} + block_size(block);
}

// A geometry's arrays lie in its own block, its targets' data in the morph-target block, and its
// triangles and meshes name its vertices and materials.
void check(SgpGeometry* geo) {
  const GuestAddress self = qz_h2g(geo);
  // A negative count turns into a huge one here: -1 gives 4294967295, and 4 * v is then
  // 17179869180 bytes, which no block holds, so an array that is present aborts.
  const uint64_t v = static_cast<uint32_t>(geo->numVertices);
  if (geo->numTexCoordSets < 0 || geo->numTexCoordSets > 8 || geo->numMorphTargets < 1) abort();
  if (geo->preLitLum && !inside(geo->preLitLum, 4 * v, self)) abort();
  for (int32_t i = 0; i < geo->numTexCoordSets; ++i)
    if (geo->texCoords[i] && !inside(geo->texCoords[i], 8 * v, self)) abort();
  if (geo->triangles) {
    if (!inside(geo->triangles, 8ull * static_cast<uint32_t>(geo->numTriangles), self)) abort();
    const SgpTriangle* t = sg_geometry_triangles(geo);
    // With no vertices the indices have nothing to name and are let through; otherwise each must
    // be below v.
    for (int32_t i = 0; i < geo->numTriangles; ++i)
      for (uint16_t k : t[i].vertIndex)
        if (v > 0 && k >= v) abort();
  }
  // The targets share one block that starts at morphTarget, so their 12-byte vectors are measured
  // against that block and not the geometry's own.
  for (int32_t i = 0; i < geo->numMorphTargets; ++i) {
    const SgpMorphTarget* t = sg_geometry_morph_target(geo, i);
    if (t->verts && !inside(t->verts, 12 * v, geo->morphTarget)) abort();
    if (t->normals && !inside(t->normals, 12 * v, geo->morphTarget)) abort();
  }
  // The shared empty header belongs to no single geometry, so it is left out of the block checks.
  if (geo->mesh && geo->mesh != kSgEmptyMeshHeader) {
    SgpMeshHeader* h = qz_guest_ptr<SgpMeshHeader>(geo->mesh);
    const SgpMesh* m = sg_mesh_first(h);
    for (uint32_t i = 0; i < h->numMeshes; ++i) {
      // Indices take 2 bytes each and must lie in the mesh header's block; native geometry is
      // exempt from this test but not from the material test below.
      if (!(geo->flags & kSgGeometryNative) && !inside(m[i].indices, 2ull * m[i].numIndices, geo->mesh)) abort();
      bool listed = false;
      // Materials are matched by guest address, so a mesh aborts when the list is empty.
      for (int32_t k = 0; k < geo->matList.count; ++k)
        listed |= qz_h2g(qzsg__sgpMaterialListGetMaterial(&geo->matList, k)) == m[i].material;
      if (!listed) abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  qzsg__sgPluginRegistryOpen();
  std::memset(qz_g2h(kSgEmptyMeshHeader), 0, sizeof(SgpMeshHeader));
  *qz_guest_ptr<SgPluginRegistry>(kSgGeometryRegistry) =
      SgPluginRegistry{kSgGeometryRecordSize, kSgGeometryRecordSize, 0, 0, 0, 0};
  if (!qzsg__sgpMeshOpen(globals, kMeshOffset, 48)) abort();
  qzsg_SgpMeshSetTriStripMethod(nullptr, nullptr);
  if (!open_object_modules(true, true)) abort();
  qzsg__sgpGeometryOpen(globals, kGeometryOffset, 4);
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size) std::memcpy(input, data, size);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  if (auto* s = input ? static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory)) : nullptr) {
    for (int i = 0; i < 8; ++i) {
      uint32_t length = 0, version = 0;
      if (!qzsg_SgStreamFindChunk(s, kSgChunkGeometry, &length, &version)) break;
      SgpGeometry* geo = qzsg_SgpGeometryStreamRead(s);
      if (!geo) break;
      check(geo);
      if (auto* out = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr))) {
        if (!qzsg_SgpGeometryStreamWrite(geo, out)) abort();
        SgMemory written{};
        qzsg_SgStreamClose(out, &written);
        // The size callback leaves out the chunk's own 12-byte header: a size of 100 must give 112
        // bytes written.
        if (written.length != 12u + static_cast<uint32_t>(qzsg_SgpGeometryStreamGetSize(geo))) abort();
        sg_free(qz_g2h(written.start));
      }
      qzsg_SgpGeometryDestroy(geo);
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  SgError e;
  qzsg_SgErrorGet(&e);
  // Modules close in the reverse of their opening order, with the memory module last.
  qzsg__sgpGeometryClose(globals, kGeometryOffset, 4);
  close_object_modules(true, true);
  qzsg__sgpMeshClose(globals, kMeshOffset, 48);
  qzsg__sgPluginRegistryClose();
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
