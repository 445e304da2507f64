// Mesh generation front end: the strip method, the material sort order, the triangle-list
// generator with its vertex-disjoint reordering, the trivial strip generator and the optimiser
// that picks between lists and strips.
#include "sg/sg_mesh_generate.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_strip.h"

namespace {

constexpr GuestAddress kGuestQsort = 0x5225F8;         // the guest library's quicksort
constexpr GuestAddress kSgMeshOffsetWord = 0x7CE850;   // the mesh module's data offset
constexpr uint32_t kTransparentFormats = (1u << 1) | (1u << 3) | (1u << 5);  // 1555, 4444, 8888
// Fields of the records the sort order reads.
constexpr uint32_t kMaterialAlpha = 7;     // colour R, G, B, A after the texture word
constexpr uint32_t kRasterFormat = 0x23;   // format byte; its low four bits are the pixel format

const MeshGenTriangle* tri_at(GuestAddress a) { return qz_guest_ptr<const MeshGenTriangle>(a); }

// Opaque colour with no alpha-carrying texture scores 0, anything see-through 1.
bool transparent(GuestAddress material) {
  if (!material) return false;
  if (*qz_guest_ptr<const uint8_t>(material + kMaterialAlpha) != 255) return true;
  const GuestAddress texture = qz_guest_read32(material);
  if (!texture) return false;
  const GuestAddress raster = qz_guest_read32(texture);
  if (!raster) return false;
  const uint32_t format = *qz_guest_ptr<const uint8_t>(raster + kRasterFormat) & 0xF;
  return (kTransparentFormats >> format) & 1;
}

GuestAddress mesh_globals() { return kSgEngineGlobals + qz_guest_read32(kSgMeshOffsetWord); }

// The module's next serial number; the counter advances (wrapping at 65536).
uint16_t take_serial() {
  uint16_t* counter = qz_guest_ptr<uint16_t>(mesh_globals());
  return (*counter)++;
}

void no_memory() { sg_error(kSgMeshGenPlugin, kSgErrNoMemory); }

}  // namespace

GuestAddress sg_mesh_strip_list_word() { return mesh_globals() + 4; }

int32_t SortPolygons(const GuestAddress* a, const GuestAddress* b) {
  const MeshGenTriangle* x = tri_at(*a);
  const MeshGenTriangle* y = tri_at(*b);
  if (x->material == y->material) return 0;
  int32_t sx = transparent(x->material) ? 16 : 0;
  int32_t sy = transparent(y->material) ? 16 : 0;
  // Keys 3, 4, 2 and 1 with falling weights.
  static constexpr int kOrder[4] = {2, 3, 1, 0};
  for (int i = 0; i < 4; ++i) {
    const int32_t weight = 8 >> i;
    const uint16_t kx = x->key[kOrder[i]], ky = y->key[kOrder[i]];
    if (kx > ky) sx |= weight;
    if (ky > kx) sy |= weight;
  }
  return sx - sy;
}
QZ_HOSTFN(SortPolygons, "ipp");

GuestAddress* sg_mesh_sorted_triangles(const SgpBuildMesh* buildMesh) {
  const MeshGenBuild* b = mg_build(buildMesh);
  auto* sorted = static_cast<GuestAddress*>(sg_malloc(b->count * 4, kSgMeshGenHintTemp));
  if (!sorted) return nullptr;
  for (uint32_t i = 0; i < b->count; ++i) sorted[i] = b->triangles + i * sizeof(MeshGenTriangle);
  using Compare = int32_t (*)(const GuestAddress*, const GuestAddress*);
  using Qsort = void(void*, int32_t, uint32_t, Compare);
  qz_fn_call_target<Qsort>(kGuestQsort, qz_fn_sig_parse("vpiif"))(sorted, static_cast<int32_t>(b->count), 4,
                                                                   &SortPolygons);
  return sorted;
}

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
  sg_error(kSgMeshGenPlugin, kSgErrBadParam);
  return false;
}

SgpMeshHeader* sg_mesh_header_new(uint32_t flags, uint32_t meshes, uint64_t indices, bool numbered) {
  if (!sg_mesh_count_fits(meshes)) return nullptr;
  const uint64_t size = sizeof(MeshGenHeader) + uint64_t{meshes} * sizeof(MeshGenMesh) + indices * 2;
  void* block = size <= 0xFFFFFFFFu ? sg_malloc(static_cast<uint32_t>(size), kSgMeshGenHintResult) : nullptr;
  if (!block) {
    no_memory();
    return nullptr;
  }
  auto* header = static_cast<SgpMeshHeader*>(block);
  MeshGenHeader* h = mg_header(header);
  h->flags = flags;
  h->meshCount = static_cast<uint16_t>(meshes);
  h->serial = numbered ? take_serial() : 0;
  h->totalIndices = static_cast<uint32_t>(indices);
  h->firstMeshOffset = 0;
  return header;
}

// ---- Strip method ----

int qzsg_SgpMeshSetTriStripMethod(SgpMeshGenerator generator, void* data) {
  if (!generator) {
    qz_guest_write32(kSgStripMethodGenerator, sg_host_fn(&qzsg_SgpBuildMeshGenerateDefaultTriStrip, "ppp"));
    qz_guest_write32(kSgStripMethodData, 0);
    return 1;
  }
  qz_guest_write32(kSgStripMethodGenerator, sg_host_fn(generator, "ppp"));
  qz_guest_write32(kSgStripMethodData, data ? qz_h2g(data) : 0);
  return 1;
}

int qzsg_SgpMeshGetTriStripMethod(GuestAddress* generator, GuestAddress* data) {
  if (generator) *generator = qz_guest_read32(kSgStripMethodGenerator);
  if (data) *data = qz_guest_read32(kSgStripMethodData);
  return 1;
}

// ---- Triangle lists ----

SgpMesh* SortPolygonsInTriListMesh(SgpMesh* mesh, SgpMeshHeader*, void*) {
  MeshGenMesh* m = reinterpret_cast<MeshGenMesh*>(mesh);
  uint16_t* out = qz_guest_ptr<uint16_t>(m->indices);
  const uint32_t triangles = m->count / 3;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < triangles * 3; ++i)
    if (out[i] > largest) largest = out[i];
  const uint32_t words = largest / 32 + 1;
  auto* bits = static_cast<uint32_t*>(sg_malloc(words * 4, kSgMeshGenHintTemp));
  auto* copy = static_cast<uint16_t*>(sg_malloc(triangles * 6, kSgMeshGenHintTemp));
  if (!bits || !copy) {
    sg_free(bits);
    sg_free(copy);
    return mesh;
  }
  std::memcpy(copy, out, triangles * 6);
  auto clear = [&](uint32_t v) { return !(bits[v / 32] & (1u << (v % 32))); };
  uint32_t written = 0;
  while (written < triangles) {
    std::memset(bits, 0, words * 4);
    for (uint32_t t = 0; t < triangles; ++t) {
      uint16_t* c = copy + 3 * t;
      if ((c[0] & c[1] & c[2]) == 0xFFFF) continue;  // taken in an earlier pass
      if (!clear(c[0]) || !clear(c[1]) || !clear(c[2])) continue;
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
  const MeshGenBuild* b = mg_build(buildMesh);
  GuestAddress* sorted = sg_mesh_sorted_triangles(buildMesh);
  if (!sorted) {
    no_memory();
    return nullptr;
  }
  const uint32_t runs = sg_mesh_count_runs(sorted, b->count);
  SgpMeshHeader* header = sg_mesh_header_new(0, runs, uint64_t{b->count} * 3, true);
  if (!header) {
    sg_free(sorted);
    return nullptr;
  }
  MeshGenMesh* meshes = mg_meshes(header);
  GuestAddress write = qz_h2g(meshes + runs);
  MeshGenMesh* mesh = meshes - 1;
  for (uint32_t i = 0; i < b->count; ++i) {
    const MeshGenTriangle* t = tri_at(sorted[i]);
    if (i == 0 || t->material != tri_at(sorted[i - 1])->material) {
      ++mesh;
      *mesh = MeshGenMesh{write, 0, t->material};
    }
    std::memcpy(qz_g2h(write), t->v, 6);
    write += 6;
    mesh->count += 3;
  }
  for (uint32_t i = 0; i < runs; ++i)
    if (!SortPolygonsInTriListMesh(reinterpret_cast<SgpMesh*>(meshes + i), header, nullptr)) break;
  sg_free(sorted);
  return header;
}
QZ_HOSTFN(qzsg__sgpTriListMeshGenerate, "ppp");

// ---- Trivial strips: one three-index strip per triangle, in build order ----

SgpMeshHeader* qzsg_SgpBuildMeshGenerateTrivialTriStrip(SgpBuildMesh* buildMesh, void*) {
  const MeshGenBuild* b = mg_build(buildMesh);
  SgpMeshHeader* header = sg_mesh_header_new(1, b->count, uint64_t{b->count} * 3, false);
  if (!header) return nullptr;
  MeshGenMesh* meshes = mg_meshes(header);
  GuestAddress write = qz_h2g(meshes + b->count);
  for (uint32_t i = 0; i < b->count; ++i) {
    const MeshGenTriangle* t = qz_guest_ptr<const MeshGenTriangle>(b->triangles) + i;
    meshes[i] = MeshGenMesh{write, 3, t->material};
    std::memcpy(qz_g2h(write), t->v, 6);
    write += 6;
  }
  return header;
}
QZ_HOSTFN(qzsg_SgpBuildMeshGenerateTrivialTriStrip, "ppp");
