// Mesh generation front end: the strip method, the material sort order, the triangle-list
// generator with its vertex-disjoint reordering, the trivial strip generator and the optimiser
// that picks between lists and strips.
#include "sg/sg_mesh_generate.h"
#include "platform/guestlib/qsort.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"
#include "sg/sg_raster.h"
#include "sg/sg_strip.h"
#include "sg/sg_texture.h"

namespace {

// Turns a build mesh's triangles into one block that holds a header, its mesh records and then
// their 16-bit vertex indices. qzsg__sgpMeshOptimise picks the generator and destroys the build
// mesh once a header has come back. For a list, the guest addresses of the triangles are sorted by
// material, each run of one material becomes a mesh, and the triangles inside a mesh are then
// reordered. The trivial strip generator skips the sort and makes a mesh per triangle. The chosen
// strip generator and its data live in two guest words that the setter, the getter and the
// optimiser share.
constexpr uint32_t kTransparentFormats = (1u << 1) | (1u << 3) | (1u << 5);  // 1555, 4444, 8888

const SgpBuildMeshTriangle* tri_at(GuestAddress a) { return qz_guest_ptr<const SgpBuildMeshTriangle>(a); }

// Whether triangles of the material can show what lies behind: a colour alpha below 255, or an
// opaque colour over a texture whose raster carries alpha.
bool transparent(GuestAddress material) {
  if (!material) return false;
  // A build mesh's material may sit at any address: the record is read byte by byte.
  SgpMaterial m;
  std::memcpy(&m, qz_g2h(material), sizeof m);
  if (m.colour[3] != 255) return true;
  if (!m.texture) return false;
  const GuestAddress raster = qz_guest_ptr<const SgTexture>(m.texture)->raster;
  if (!raster) return false;
  // The low four bits of the raster format pick a bit of the mask: 5 shifts 0x2A down to 1 and
  // gives true, 6 shifts it to 0 and gives false.
  return (kTransparentFormats >> (qz_guest_ptr<const SgRaster>(raster)->format & 0xF)) & 1;
}

void no_memory() { sg_error(kSgMeshGenPlugin, kSgErrNoMemory); }

}  // namespace

// Each side collects a score and the difference is the result. Transparency weighs 16, more than
// the four keys together (8 + 4 + 2 + 1 = 15), so an opaque triangle that wins every key still
// sorts before a transparent one: 15 - 16 = -1.
int32_t SortPolygons(const GuestAddress* a, const GuestAddress* b) {
  const SgpBuildMeshTriangle* x = tri_at(*a);
  const SgpBuildMeshTriangle* y = tri_at(*b);
  if (x->material == y->material) return 0;
  int32_t sx = transparent(x->material) ? 16 : 0;
  int32_t sy = transparent(y->material) ? 16 : 0;
  // Keys 3, 4, 2 and 1 with falling weights.
  const uint16_t kx[4] = {x->rasterIndex, x->pipelineIndex, x->textureIndex, x->matIndex};
  const uint16_t ky[4] = {y->rasterIndex, y->pipelineIndex, y->textureIndex, y->matIndex};
  for (int i = 0; i < 4; ++i) {
    const int32_t weight = 8 >> i;
    if (kx[i] > ky[i]) sx |= weight;
    if (ky[i] > kx[i]) sy |= weight;
  }
  return sx - sy;
}
QZ_HOSTFN(SortPolygons, "ipp");

// Sorts addresses, not records, so the build mesh keeps its order. The caller frees the array with
// sg_free and reports the error when the result is null.
GuestAddress* sg_mesh_sorted_triangles(const SgpBuildMesh* buildMesh) {
  auto* sorted = static_cast<GuestAddress*>(sg_malloc(buildMesh->numTriangles * 4, kSgMeshGenHintTemp));
  if (!sorted) return nullptr;
  for (uint32_t i = 0; i < buildMesh->numTriangles; ++i)
    sorted[i] = buildMesh->triangles + i * sizeof(SgpBuildMeshTriangle);
  sg_mesh_sort_triangles(sorted, buildMesh->numTriangles);
  return sorted;
}

void sg_mesh_sort_triangles(GuestAddress* triangles, uint32_t count) {
  using Compare = int32_t (*)(const GuestAddress*, const GuestAddress*);
  using Qsort = void(void*, int32_t, uint32_t, Compare);
  // The element size of 4 is the width of one guest address; the array is sorted in place.
  qz_fn_call_target<Qsort>(kGuestQsort, qz_fn_sig_parse("vpiif"))(triangles, static_cast<int32_t>(count), 4,
                                                                    &SortPolygons);
}

// Counts changes between neighbours, not distinct materials: the order A, A, B, A gives 3. The
// list generator starts its meshes by the same test, so this count is exactly the number of
// records it fills.
uint32_t sg_mesh_count_runs(const GuestAddress* sorted, uint32_t count) {
  uint32_t runs = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (i == 0 || tri_at(sorted[i])->material != tri_at(sorted[i - 1])->material) ++runs;
  return runs;
}

bool sg_mesh_count_fits(uint32_t meshes) {
  // Departure: the header keeps its mesh count in 16 bits; more meshes cannot be described, so
  // the generator fails instead of writing a header that lies about its meshes.
  if (meshes <= 0xFFFF) return true;
  sg_error(kSgMeshGenPlugin, kSgMeshGenErrTooManyMeshes);
  return false;
}

// Allocates and fills the header only; the mesh records and indices behind it are left to the
// caller. Two meshes with 12 indices take the header, two records and 24 bytes.
SgpMeshHeader* sg_mesh_header_new(uint32_t flags, uint32_t meshes, uint64_t indices, bool numbered) {
  if (!sg_mesh_count_fits(meshes)) return nullptr;
  // Computed in 64 bits so that a large index count cannot wrap to a small block; a size beyond 32
  // bits takes the same path as a failed allocation.
  const uint64_t size = sizeof(SgpMeshHeader) + uint64_t{meshes} * sizeof(SgpMesh) + indices * 2;
  SgpMeshHeader* header = size <= 0xFFFFFFFFu ? qzsg__sgpMeshHeaderCreate(static_cast<uint32_t>(size)) : nullptr;
  if (!header) {
    no_memory();
    return nullptr;
  }
  header->flags = flags;
  header->numMeshes = static_cast<uint16_t>(meshes);
  header->serialNum = numbered ? qzsg__sgpMeshGetNextSerialNumber() : 0;
  header->totalIndicesInMesh = static_cast<uint32_t>(indices);
  header->firstMeshOffset = 0;
  return header;
}

// ---- Strip method and the optimiser ----

int qzsg_SgpMeshSetTriStripMethod(SgpMeshGenerator generator, void* data) {
  if (!generator) {
    qz_guest_write32(kSgStripMethodGenerator, sg_host_fn(&qzsg_SgpBuildMeshGenerateDefaultTriStrip, "ppp"));
    qz_guest_write32(kSgStripMethodData, 0);
    return 1;
  }
  // Stored under the signature "ppp", the one the optimiser uses when it calls the word.
  qz_guest_write32(kSgStripMethodGenerator, sg_host_fn(generator, "ppp"));
  // The data is kept as a guest address, so it has to lie in guest memory; null is stored as 0 and
  // turned back into null for the call.
  qz_guest_write32(kSgStripMethodData, data ? qz_h2g(data) : 0);
  return 1;
}

int qzsg_SgpMeshGetTriStripMethod(GuestAddress* generator, GuestAddress* data) {
  if (generator) *generator = qz_guest_read32(kSgStripMethodGenerator);
  if (data) *data = qz_guest_read32(kSgStripMethodData);
  return 1;
}

SgpMeshHeader* qzsg__sgpMeshOptimise(SgpBuildMesh* buildMesh, uint32_t flags) {
  if (!buildMesh) return nullptr;
  if (!buildMesh->numTriangles) {
    qzsg__sgpBuildMeshDestroy(buildMesh);
    return qz_guest_ptr<SgpMeshHeader>(kSgEmptyMeshHeader);
  }
  SgpMeshHeader* header;
  if (flags & 1) {
    const GuestAddress data = qz_guest_read32(kSgStripMethodData);
    header = qz_fn_call_target<SgpMeshHeader*(SgpBuildMesh*, void*)>(qz_guest_read32(kSgStripMethodGenerator),
                                                                     qz_fn_sig_parse("ppp"))(
        buildMesh, data ? qz_g2h(data) : nullptr);
  } else {
    header = qzsg__sgpTriListMeshGenerate(buildMesh, nullptr);
  }
  // The generators read the triangles out of the build mesh, so it can go only after they have
  // returned.
  if (header) qzsg__sgpBuildMeshDestroy(buildMesh);
  return header;
}
QZ_HOSTFN(qzsg__sgpMeshOptimise, "ppi");

// ---- Triangle lists ----

SgpMesh* SortPolygonsInTriListMesh(SgpMesh* mesh, SgpMeshHeader*, void*) {
  uint16_t* out = qz_guest_ptr<uint16_t>(mesh->indices);
  // Only whole triangles are moved; one or two indices left over at the end stay where they are.
  const uint32_t triangles = mesh->numIndices / 3;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < triangles * 3; ++i)
    if (out[i] > largest) largest = out[i];
  // One bit per vertex up to the largest index: 31 needs one word, 32 needs two.
  const uint32_t words = largest / 32 + 1;
  auto* bits = static_cast<uint32_t*>(sg_malloc(words * 4, kSgMeshGenHintTemp));
  auto* copy = static_cast<uint16_t*>(sg_malloc(triangles * 6, kSgMeshGenHintTemp));
  // The list is valid in any triangle order, so without the temporaries the mesh is simply
  // returned as it was.
  if (!bits || !copy) {
    sg_free(bits);
    sg_free(copy);
    return mesh;
  }
  std::memcpy(copy, out, triangles * 6);
  auto clear = [&](uint32_t v) { return !(bits[v / 32] & (1u << (v % 32))); };
  uint32_t written = 0;
  // Each pass takes, in order, the triangles that share no vertex with one already taken in that
  // pass. From (0,1,2), (2,3,4), (5,6,7) the first pass takes the first and third, the second pass
  // the middle one.
  while (written < triangles) {
    std::memset(bits, 0, words * 4);
    for (uint32_t t = 0; t < triangles; ++t) {
      uint16_t* c = copy + 3 * t;
      if ((c[0] & c[1] & c[2]) == 0xFFFF) continue;  // taken in an earlier pass
      if (!clear(c[0]) || !clear(c[1]) || !clear(c[2])) continue;
      // Vertices are marked only after all three were tested, so a triangle that repeats a vertex
      // does not block itself.
      for (int k = 0; k < 3; ++k) {
        bits[c[k] / 32] |= 1u << (c[k] % 32);
        out[3 * written + k] = c[k];
        c[k] = 0xFFFF;
      }
      ++written;
    }
  }
  sg_free(copy);
  sg_free(bits);
  return mesh;
}

SgpMeshHeader* qzsg__sgpTriListMeshGenerate(SgpBuildMesh* buildMesh, void*) {
  const uint32_t count = buildMesh->numTriangles;
  GuestAddress* sorted = sg_mesh_sorted_triangles(buildMesh);
  if (!sorted) {
    no_memory();
    return nullptr;
  }
  const uint32_t runs = sg_mesh_count_runs(sorted, count);
  SgpMeshHeader* header = sg_mesh_header_new(kSgMeshTriList, runs, uint64_t{count} * 3, true);
  if (!header) {
    sg_free(sorted);
    return nullptr;
  }
  SgpMesh* meshes = sg_mesh_first(header);
  // The indices start right behind the last mesh record, which is why the runs are counted before
  // the header is made.
  GuestAddress write = qz_h2g(meshes + runs);
  // Starts one record early, because the first triangle opens a mesh and steps onto record 0
  // before anything is written.
  SgpMesh* mesh = meshes - 1;
  for (uint32_t i = 0; i < count; ++i) {
    const SgpBuildMeshTriangle* t = tri_at(sorted[i]);
    if (i == 0 || t->material != tri_at(sorted[i - 1])->material) {
      ++mesh;
      *mesh = SgpMesh{write, 0, t->material};
    }
    std::memcpy(qz_g2h(write), t->vertIndex, 6);
    write += 6;
    mesh->numIndices += 3;
  }
  // The reordering stays within a mesh, so the material runs and index counts set above still
  // hold.
  qzsg__sgpMeshHeaderForAllMeshes(header, &SortPolygonsInTriListMesh, nullptr);
  sg_free(sorted);
  return header;
}
QZ_HOSTFN(qzsg__sgpTriListMeshGenerate, "ppp");

// ---- Trivial strips: one three-index strip per triangle, in build order ----

SgpMeshHeader* qzsg_SgpBuildMeshGenerateTrivialTriStrip(SgpBuildMesh* buildMesh, void*) {
  const uint32_t count = buildMesh->numTriangles;
  // With one mesh per triangle, more than 65535 triangles fail in the header's count check. The
  // serial number stays 0.
  SgpMeshHeader* header = sg_mesh_header_new(kSgMeshTriStrip, count, uint64_t{count} * 3, false);
  if (!header) return nullptr;
  SgpMesh* meshes = sg_mesh_first(header);
  GuestAddress write = qz_h2g(meshes + count);
  const SgpBuildMeshTriangle* tris = qz_guest_ptr<const SgpBuildMeshTriangle>(buildMesh->triangles);
  for (uint32_t i = 0; i < count; ++i) {
    meshes[i] = SgpMesh{write, 3, tris[i].material};
    std::memcpy(qz_g2h(write), tris[i].vertIndex, 6);
    write += 6;
  }
  return header;
}
QZ_HOSTFN(qzsg_SgpBuildMeshGenerateTrivialTriStrip, "ppp");
