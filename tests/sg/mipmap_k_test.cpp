// The mip-map K pass over a world of the test's own making (one sector, or a plane sector over
// two): the K of each texture of the current dictionary from texel and world areas, and what
// leaves K values as they were.
#include <cstring>
#include <vector>

#include "platform/guestlib/engine_shims.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_driver.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_mipmap_k.h"
#include "sg/sg_texture.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

constexpr uint32_t kExtension = 52;  // the driver's raster extension follows the raster record
constexpr uint16_t kUnset = 0x0777;

int32_t device_system(uint32_t message, void* out, void*, int32_t) {
  if (message == 10) return std::memset(out, 0, 4), 1;
  if (message == 6) {
    SgVideoMode m{640, 448, 32, 1, {0, 0}};
    std::memcpy(out, &m, sizeof m);
    return 1;
  }
  return 0;
}
int32_t dev_ok(void*, void*, int32_t) { return 1; }

struct Tri {
  float p[3][3];
  float uv[3][2];
  uint16_t material;
};

class MipK : public Engine {
 protected:
  static constexpr int32_t kTextureOffset = 0x380;
  void SetUp() override {
    Engine::SetUp();
    open_registry();
    qz_guest_write32(kSgDeviceRecord + 4, fn(&device_system, "iippi"));
    for (uint32_t s = 0; s < 29; ++s) qz_guest_write32(kSgStandardFunctions + 4 * s, fn(&dev_ok, "ippi"));
    qz_guest_write32(engine_words::kDriverRasterOffset, kExtension);
    *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
    qzsg_SgTextureSetFreeListCreateParams(8, 1);
    qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
    ASSERT_NE(qzsg__sgTextureOpen(globals(), kTextureOffset, 52), nullptr);
    dictionary_ = static_cast<SgTexDictionary*>(qzsg_SgTexDictionaryCreate());
    qzsg_SgTexDictionarySetCurrent(dictionary_);
    camera_ = block(sizeof(SgCamera));
    std::memset(qz_g2h(camera_), 0, sizeof(SgCamera));
    // 640 x 448 / ((2 x 64) x (2 x 70)) = 16 pixels a unit of area.
    qz_guest_ptr<SgCamera>(camera_)->viewWindow = SgV2d{64.0f, 70.0f};
  }
  void TearDown() override {
    qzsg_SgTexDictionarySetCurrent(nullptr);
    qzsg__sgTextureClose(globals(), kTextureOffset, 52);
    qz_guest_write32(kSgDeviceRecord + 4, 0);
    qz_guest_write32(engine_words::kDriverRasterOffset, 0);
    Engine::TearDown();
  }
  // A texture in the current dictionary on a raster of w x h (no raster when w is 0).
  SgTexture* texture(int32_t w, int32_t h) {
    SgTexture* t = qzsg_SgTextureCreate(nullptr);
    if (w) {
      const GuestAddress r = block(kExtension + 92);
      std::memset(qz_g2h(r), 0, kExtension + 92);
      qz_guest_ptr<SgRaster>(r)->width = w;
      qz_guest_ptr<SgRaster>(r)->height = h;
      std::memcpy(static_cast<uint8_t*>(qz_g2h(r)) + kExtension + kSgDriverRasterK, &kUnset, 2);
      t->raster = r;
    }
    qzsg_SgTexDictionaryAddTexture(dictionary_, t);
    return t;
  }
  static uint16_t k_of(const SgTexture* t) {
    uint16_t v;
    std::memcpy(&v, static_cast<uint8_t*>(qz_g2h(t->raster)) + kExtension + kSgDriverRasterK, 2);
    return v;
  }
  // A world sector holding the triangles.
  GuestAddress sector(const std::vector<Tri>& tris) {
    const GuestAddress s = block(sizeof(SgpWorldSector));
    auto* ws = qz_guest_ptr<SgpWorldSector>(s);
    std::memset(ws, 0, sizeof *ws);
    ws->type = -1;
    const uint32_t n = uint32_t(tris.size());
    ws->vertices = block(36 * n + 4), ws->texCoords[0] = block(24 * n + 4), ws->triangles = block(8 * n + 4);
    for (uint32_t t = 0; t < n; ++t) {
      std::memcpy(static_cast<uint8_t*>(qz_g2h(ws->vertices)) + 36 * t, tris[t].p, 36);
      std::memcpy(static_cast<uint8_t*>(qz_g2h(ws->texCoords[0])) + 24 * t, tris[t].uv, 24);
      const uint16_t tri[4] = {uint16_t(3 * t), uint16_t(3 * t + 1), uint16_t(3 * t + 2), tris[t].material};
      std::memcpy(static_cast<uint8_t*>(qz_g2h(ws->triangles)) + 8 * t, tri, 8);
    }
    ws->numVertices = uint16_t(3 * n);
    ws->numTriangles = uint16_t(n);
    return s;
  }
  // A world over the sectors (a plane sector when there are two) with one material a texture.
  GuestAddress world(const std::vector<GuestAddress>& sectors, const std::vector<const SgTexture*>& materials,
                     uint32_t format = 0x04) {
    const GuestAddress w = block(sizeof(SgpWorld));
    auto* wd = qz_guest_ptr<SgpWorld>(w);
    std::memset(wd, 0, sizeof *wd);
    wd->type = 7;
    wd->worldFlags = format;
    wd->materials = block(4 * uint32_t(materials.size()) + 4);
    for (size_t i = 0; i < materials.size(); ++i) {
      const GuestAddress m = block(32);
      std::memset(qz_g2h(m), 0, 32);
      qz_guest_write32(m, materials[i] ? qz_h2g(materials[i]) : 0);
      qz_guest_write32(wd->materials + 4 * uint32_t(i), m);
    }
    wd->numMaterials = int32_t(materials.size());
    if (sectors.size() == 1) {
      wd->rootSector = sectors[0];
    } else {
      const GuestAddress p = block(sizeof(SgpPlaneSector));
      *qz_guest_ptr<SgpPlaneSector>(p) = SgpPlaneSector{0, 0.0f, sectors[0], sectors[1], 0.0f, 0.0f};
      wd->rootSector = p;
    }
    return w;
  }
  // World area 4 (legs 4 and 2), texel area W x H / 2 over the unit corner of texture space.
  static Tri area4(uint16_t material, bool mirrored = false) {
    Tri t{{{0, 0, 0}, {4, 0, 0}, {0, 2, 0}}, {{0, 0}, {1, 0}, {0, 1}}, material};
    if (mirrored) t.uv[1][0] = -1;
    return t;
  }
  SgTexDictionary* dictionary_ = nullptr;
  GuestAddress camera_ = 0;
};

TEST_F(MipK, TexelAreaAgainstWorldAreaGivesK) {
  SgTexture* t64 = texture(16, 8);    // texel area 64: r = 1, K = 0
  SgTexture* t256 = texture(32, 16);  // texel area 256: r = 0.5, K = 1
  SgTexture* mirrored = texture(32, 16);
  SgTexture* unused = texture(8, 8);
  const GuestAddress w = world({sector({area4(0), area4(1), area4(2, true)})}, {t64, t256, mirrored, unused});
  func_004bcbf0(w, camera_);
  EXPECT_EQ(k_of(t64), 0x0000);
  EXPECT_EQ(k_of(t256), 16);  // K 1 in sixteenths
  EXPECT_EQ(k_of(mirrored), 16);
  EXPECT_EQ(k_of(unused), kUnset);
}

TEST_F(MipK, TrianglesOfEverySectorAreAveraged) {
  SgTexture* t = texture(32, 16);
  // r = 0.5 in one sector and r = 0.25 (world area 1) in the other: mean 0.375, K = 1.415.
  Tri small{{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {{0, 0}, {1, 0}, {0, 1}}, 0};
  func_004bcbf0(world({sector({area4(0)}), sector({small})}, {t}), camera_);
  EXPECT_EQ(k_of(t), 22);  // 1.415 x 16 = 22.6, cut
}

TEST_F(MipK, WhatLeavesKAsItWas) {
  SgTexture* t = texture(16, 8);
  SgTexture* tiny = texture(1, 2);  // texel area 1: not counted
  SgTexture* none = texture(0, 0);  // no raster: passed over
  const Tri degenerate{{{1, 1, 1}, {1, 1, 1}, {2, 2, 2}}, {{0, 0}, {1, 0}, {0, 1}}, 0};
  const GuestAddress w = world({sector({degenerate, area4(1), area4(2)})}, {t, tiny, none});
  func_004bcbf0(w, camera_);
  EXPECT_EQ(k_of(t), kUnset);
  EXPECT_EQ(k_of(tiny), kUnset);
  for (const uint32_t format : {0u, 0x01000004u, 0x01000080u, 0x10u}) {
    SgTexture* u = texture(16, 8);
    func_004bcbf0(world({sector({area4(0)})}, {u}, format), camera_);
    EXPECT_EQ(k_of(u), kUnset) << std::hex << format;
  }
  SgTexture* u = texture(16, 8);
  func_004bcbf0(world({sector({area4(0)})}, {u}, 0x80), camera_);
  EXPECT_EQ(k_of(u), 0);
  SgTexture* v = texture(16, 8);
  qzsg_SgTexDictionarySetCurrent(nullptr);
  func_004bcbf0(world({sector({area4(0)})}, {v}), camera_);
  EXPECT_EQ(k_of(v), kUnset);
}

// Bit-pinned against the console float model (tests/platform/guestlib/fmath_model.py, mode mipk):
// three triangles of awkward coordinates on a 64 x 32 raster through a 0.7 x 0.55 view window.
TEST_F(MipK, TheMeasureAndKMatchTheConsoleFloatModel) {
  QzpcEeFloatModeScope mode;
  const std::vector<Tri> tris = {
      {{{0.3f, 1.7f, -2.2f}, {4.1f, 0.9f, 0.35f}, {-1.3f, 2.6f, 1.05f}}, {{0.1f, 0.2f}, {0.9f, 0.15f}, {0.4f, 0.85f}}, 0},
      {{{10.5f, 0, 3.3f}, {12.25f, 0.75f, 3}, {10, 1.5f, 5.5f}}, {{0, 0}, {2.5f, 0.3f}, {0.7f, 1.9f}}, 0},
      {{{-7.75f, 0.125f, 0.6f}, {-6.1f, -0.4f, 2.2f}, {-8.3f, 1.35f, 1.9f}},
       {{0.6f, 0.1f}, {0.05f, 0.3f}, {0.35f, 0.95f}},
       0}};
  SgTexture* t = texture(64, 32);
  const GuestAddress w = world({sector(tris)}, {t});
  // The per-texture step on a pass record with the model's density: the running sum's bits.
  SgMipKPass pass{0, w, 0, 0.0f, 0, qzpc_ee_float(0x4835D175u), 0};
  EXPECT_EQ(func_004bcb30(qz_h2g(t), &pass), qz_h2g(t));
  EXPECT_EQ(qzpc_ee_bits(pass.sum), 0x42BE826Cu);
  EXPECT_EQ(pass.count, 3);
  // The whole pass through the camera: density 0x4835D175, mean 0x41FE033B, K 0xC09FA3E5 (-4.99),
  // stored as -79 sixteenths.
  qz_guest_ptr<SgCamera>(camera_)->viewWindow = SgV2d{0.7f, 0.55f};
  uint16_t field = 0x0777;
  std::memcpy(static_cast<uint8_t*>(qz_g2h(t->raster)) + kExtension + kSgDriverRasterK, &field, 2);
  func_004bcbf0(w, camera_);
  EXPECT_EQ(k_of(t), uint16_t(-79 & 0x0FFF));
  // K from the model's mean, as the pass forms it.
  const float k = -qzpc_ee_div(func_0052ea30(qzpc_ee_float(0x41FE033Bu)), func_0052ea30(2.0f));
  EXPECT_EQ(qzpc_ee_bits(k), 0xC09FA3E5u);
}

}  // namespace
