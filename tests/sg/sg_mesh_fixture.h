// Mesh generation tests: the mesh module opened in the engine's record, materials and textures
// of given transparency, build meshes, headers read back, the triangles a strip draws with their
// facing, and grids of consistently wound quads.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "sg/sg_mesh_generate.h"
#include "sg/sg_strip.h"
#include "sg_fixture.h"

namespace sgtest {

constexpr int32_t kMeshOffset = 0x200;  // the mesh module's globals in the engine's record

using Tri = std::array<uint16_t, 3>;
struct Mesh {
  std::vector<uint16_t> indices;
  GuestAddress material;
};
struct Header {
  uint32_t flags;
  uint16_t serial;
  uint32_t total;
  uint32_t firstMeshOffset;
  std::vector<Mesh> meshes;
};

class MeshGen : public sgtest::Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    std::memset(qz_g2h(kSgEmptyMeshHeader), 0, sizeof(SgpMeshHeader));
    ASSERT_NE(qzsg__sgpMeshOpen(globals(), kMeshOffset, 48), nullptr);
  }
  void TearDown() override {
    qzsg__sgpMeshClose(globals(), kMeshOffset, 48);
    Engine::TearDown();
  }
  static bool freed(void* block) { return sgtest::arena_header(block)[1] == sgtest::kDead; }
  static uint16_t* counter() { return &sg_mesh_globals()->nextSerialNum; }
  static GuestAddress strip_list_word() { return sg_mesh_globals()->stripFreeList; }

  // A material: texture 0 or the given one, colour white with the given alpha.
  static GuestAddress material(uint8_t alpha = 255, GuestAddress texture = 0) {
    const GuestAddress m = block(32);
    std::memset(qz_g2h(m), 0, 32);
    qz_guest_write32(m, texture);
    const uint8_t colour[4] = {255, 255, 255, alpha};
    std::memcpy(qz_g2h(m + 4), colour, 4);
    return m;
  }
  // A texture whose raster has the given format byte.
  static GuestAddress texture(uint8_t format) {
    const GuestAddress raster = block(64);
    std::memset(qz_g2h(raster), 0, 64);
    *qz_guest_ptr<uint8_t>(raster + 0x23) = format;
    const GuestAddress t = block(96);
    std::memset(qz_g2h(t), 0, 96);
    qz_guest_write32(t, raster);
    return t;
  }
  // A build mesh of triangles with one material each (or one for all), with sort keys 1 to 4.
  static SgpBuildMesh* build(const std::vector<Tri>& tris, const std::vector<GuestAddress>& mats,
                             std::vector<std::array<uint16_t, 4>> keys = {}) {
    SgpBuildMesh* b = qzsg__sgpBuildMeshCreate(static_cast<uint32_t>(tris.size()));
    for (size_t i = 0; i < tris.size(); ++i) {
      const std::array<uint16_t, 4> k = keys.empty() ? std::array<uint16_t, 4>{} : keys[i];
      EXPECT_EQ(qzsg__sgpBuildMeshAddTriangle(b, mats.size() == 1 ? mats[0] : mats[i], tris[i][0], tris[i][1],
                                              tris[i][2], k[0], k[1], k[2], k[3]),
                b);
    }
    return b;
  }
  static Header read(SgpMeshHeader* h) {
    Header out{};
    out.flags = h->flags;
    out.serial = h->serialNum;
    out.total = h->totalIndicesInMesh;
    out.firstMeshOffset = h->firstMeshOffset;
    const SgpMesh* m = sg_mesh_first(h);
    for (uint32_t i = 0; i < h->numMeshes; ++i) {
      const uint16_t* ix = qz_guest_ptr<const uint16_t>(m[i].indices);
      out.meshes.push_back({std::vector<uint16_t>(ix, ix + m[i].numIndices), m[i].material});
    }
    return out;
  }
};

// The triangles a strip draws, each in the facing it is drawn with (odd positions swap their first
// two indices), rotated so that the smallest index comes first; degenerate ones left out.
inline std::vector<Tri> strip_triangles(const std::vector<uint16_t>& s) {
  std::vector<Tri> out;
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    Tri t = i % 2 ? Tri{s[i + 1], s[i], s[i + 2]} : Tri{s[i], s[i + 1], s[i + 2]};
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    out.push_back(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}
inline std::vector<Tri> canonical(std::vector<Tri> tris) {
  for (Tri& t : tris) std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  std::sort(tris.begin(), tris.end());
  return tris;
}

// A w x h grid of quads, two consistently wound triangles each.
inline std::vector<Tri> grid(uint16_t w, uint16_t h) {
  std::vector<Tri> tris;
  for (uint16_t y = 0; y < h; ++y)
    for (uint16_t x = 0; x < w; ++x) {
      const uint16_t a = static_cast<uint16_t>(y * (w + 1) + x), b = static_cast<uint16_t>(a + 1);
      const uint16_t c = static_cast<uint16_t>(a + w + 1), d = static_cast<uint16_t>(c + 1);
      tris.push_back({a, c, b});
      tris.push_back({b, c, d});
    }
  return tris;
}

}  // namespace sgtest
