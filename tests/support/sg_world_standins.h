// Stand-ins that world tests and the world fuzz target put behind the world services: a material
// list chunk of texture words (the world builder's), and a mesh optimiser that makes one header
// per sector with triangles (holding three indices a triangle) and gives the shared empty header
// otherwise.
#pragma once
#include <cstring>

#include "sg/sg_material.h"
#include "sg/sg_memory.h"
#include "sg/sg_mesh.h"
#include "sg/sg_stream.h"
#include "sg/sg_world.h"

namespace sgtest {

inline void standin_list_init(GuestAddress list) { std::memset(qz_g2h(list), 0, 12); }
inline void standin_list_deinit(GuestAddress list) {
  auto* l = qz_guest_ptr<SgpMaterialList>(list);
  for (int32_t i = 0; i < l->count; ++i) sg_free_guest(qz_guest_read32(l->materials + 4 * i));
  if (l->materials) sg_free_guest(l->materials);
  std::memset(l, 0, 12);
}
// Reads {count, one texture word a material} into fresh materials.
inline bool standin_list_read(SgStream* s, GuestAddress list) {
  uint32_t length = 0, n = 0;
  if (!qzsg_SgStreamFindChunk(s, 1, &length, nullptr) || qzsg_SgStreamRead(s, &n, 4) != 4 || n > 64) return false;
  auto* l = qz_guest_ptr<SgpMaterialList>(list);
  l->materials = n ? sg_malloc_guest(4 * n, 0) : 0;
  for (uint32_t i = 0; i < n; ++i) {
    const GuestAddress m = sg_malloc_guest(sizeof(SgpMaterial), 0);
    std::memset(qz_g2h(m), 0, sizeof(SgpMaterial));
    if (qzsg_SgStreamRead(s, qz_g2h(m), 4) != 4) {
      sg_free_guest(m);
      return false;
    }
    qz_guest_write32(l->materials + 4 * i, m);
    l->count = l->space = static_cast<int32_t>(i + 1);
  }
  return true;
}
// The optimiser's stand-in; `fail` makes it refuse.
inline GuestAddress standin_optimise(GuestAddress bm, bool fail = false) {
  if (fail) return 0;
  auto* b = qz_guest_ptr<SgpBuildMesh>(bm);
  GuestAddress h = kSgEmptyMeshHeader;
  if (b->numTriangles) {
    h = sg_malloc_guest(sizeof(SgpMeshHeader), 0);
    if (!h) return 0;
    *qz_guest_ptr<SgpMeshHeader>(h) = SgpMeshHeader{0, 1, 0, 3 * b->numTriangles, 0};
  }
  qzsg__sgpBuildMeshDestroy(b);
  return h;
}

}  // namespace sgtest
