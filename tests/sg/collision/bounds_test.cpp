// Texel density of a sector's triangles, the morph animation records and the collision
// extension's short read.
#include "coll_fixture.h"
#include "sg/collision/coll_bounds.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace colltest {

// Builds small sectors, textures and records in guest memory, calls the code under test on them
// and checks the results and the fields left behind. The density test passes a context holding a
// material callback and reads back its count and sum. The record test fills one entry of a
// three-entry record, then checks that bad arguments and a failed allocation are refused. The last
// test checks that a failed read leaves the sector's extension word at zero.
inline int32_t measure_all(GuestAddress, GuestAddress) { return 1; }
inline int32_t measure_none(GuestAddress, GuestAddress) { return 0; }

class Bounds : public Coll {
 protected:
  // A context for a 16 x 8 texture, scale 2, with the given material test.
  TexelDensityContext* context(int32_t (*test)(GuestAddress, GuestAddress)) {
    const GuestAddress raster = block(sizeof(SgRaster));
    std::memset(qz_g2h(raster), 0, sizeof(SgRaster));
    qz_guest_ptr<SgRaster>(raster)->width = 16;
    qz_guest_ptr<SgRaster>(raster)->height = 8;
    const GuestAddress texture = block(sizeof(SgTexture));
    std::memset(qz_g2h(texture), 0, sizeof(SgTexture));
    qz_guest_ptr<SgTexture>(texture)->raster = raster;
    const GuestAddress world = block(sizeof(SgpWorld));
    std::memset(qz_g2h(world), 0, sizeof(SgpWorld));
    qz_guest_ptr<SgpWorld>(world)->materials = block(8);
    // The material word only has to be present, since both callbacks ignore their arguments and
    // return a constant.
    qz_guest_write32(qz_guest_ptr<SgpWorld>(world)->materials, 0x1110);
    auto* c = qz_guest_ptr<TexelDensityContext>(block(sizeof(TexelDensityContext)));
    *c = TexelDensityContext{0, world, texture, 0.0f, 0, 2.0f, qz_fn_h2g_sig(reinterpret_cast<const void*>(test), "iii")};
    return c;
  }
  // A sector of one triangle with the given positions and texture coordinates.
  SgpWorldSector* sector(const std::vector<float>& pos, const std::vector<float>& uv) {
    auto* s = qz_guest_ptr<SgpWorldSector>(block(sizeof(SgpWorldSector)));
    std::memset(s, 0, sizeof *s);
    s->type = kSgpWorldSectorType;
    // The copies take fixed sizes, so `pos` needs at least nine floats (36 bytes) and `uv` at
    // least six (24 bytes).
    s->vertices = block(36);
    std::memcpy(qz_g2h(s->vertices), pos.data(), 36);
    s->texCoords[0] = block(24);
    std::memcpy(qz_g2h(s->texCoords[0]), uv.data(), 24);
    s->triangles = block(8);
    *qz_guest_ptr<SgpWorldTriangle>(s->triangles) = SgpWorldTriangle{{0, 1, 2}, 0};
    s->numTriangles = 1;
    return s;
  }
};

TEST_F(Bounds, TexelDensityOfATriangle) {
  const std::vector<float> pos = {0, 0, 0, 4, 0, 0, 0, 4, 0};  // world area 8
  struct Case {
    std::vector<float> uv;
    std::vector<float> p;
    int32_t count;
    float sum;
  };
  // Texture area: 128 texels x |E / 2|. A half-texture triangle: 32 texels, d = sqrt(8 x 2 / 32).
  const Case cases[] = {
      {{0, 0, 0.5f, 0, 0, 1}, pos, 1, 0.70710677f},
      {{0, 0, 0, 1, 0.5f, 0}, pos, 1, 0.70710677f},                     // mirrored
      {{0, 0, 0.125f, 0, 0, 0.125f}, pos, 0, 0},                         // one texel
      {{0, 0, 0.5f, 0, 0, 1}, {0, 0, 0, 4, 0, 0, 8, 0, 0}, 0, 0},        // no world area
  };
  for (const Case& c : cases) {
    // A fresh context per case starts count and sum at zero, so no case sees the totals of the one
    // before.
    TexelDensityContext* ctx = context(measure_all);
    // The sector function returns non-null even when it counts no triangle, as in the last case.
    EXPECT_EQ(func_004bca00(sector(c.p, c.uv), ctx) != nullptr, true);
    EXPECT_EQ(ctx->count, c.count);
    EXPECT_FLOAT_EQ(ctx->sum, c.sum);
  }
  // Same triangle as the first case, so only the callback's 0 can keep it out of the totals.
  TexelDensityContext* ctx = context(measure_none);
  func_004bca00(sector(pos, cases[0].uv), ctx);
  EXPECT_EQ(ctx->count, 0);
  EXPECT_EQ(ctx->sum, 0.0f);
}

TEST_F(Bounds, AnimationRecordsAndTheirRefusals) {
  // Codes with the high bit are recorded without their plug-in id.
  arena().sizes.clear();
  void* empty = func_00464280(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(arena().sizes.back(), 8u);
  EXPECT_EQ(static_cast<uint32_t*>(empty)[0], 0u);
  void* r = func_00464280(3);
  ASSERT_NE(r, nullptr);
  const uint32_t* w = static_cast<uint32_t*>(r);
  EXPECT_EQ(w[0], 3u);
  // The entries start right behind the 8-byte header, and each takes 8 bytes: a frame count, then
  // the address of its frames. Entry 1 is therefore at w[1] + 8.
  EXPECT_EQ(w[1], qz_h2g(r) + 8);
  ASSERT_EQ(func_004643b0(r, 1, 4), r);
  EXPECT_EQ(qz_guest_read32(w[1] + 8), 4u);
  const GuestAddress frames = qz_guest_read32(w[1] + 12);
  // A frame is five words, 20 bytes: four zeros, then 0xFFFFFFFF.
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 5; ++k) EXPECT_EQ(qz_guest_read32(frames + 20 * f + 4 * k), k == 4 ? 0xFFFFFFFFu : 0u);
  EXPECT_EQ(qz_guest_read32(w[1]), 0u);
  // With 8 bytes per entry plus the header, 0x7FFFFFFF entries need 0x400000000 bytes, which would
  // wrap to 0 in 32 bits.
  for (int32_t n : {-1, 0x7FFFFFFF}) {
    EXPECT_EQ(func_00464280(n), nullptr);
    EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  }
  struct Bad {
    int32_t k, m;
  };
  // Index 3 is one past the last entry, and 0x10000000 frames of 20 bytes need 0x140000000 bytes,
  // more than 32 bits hold.
  for (const Bad& b : {Bad{3, 1}, Bad{-1, 1}, Bad{0, -1}, Bad{0, 0x10000000}}) {
    EXPECT_EQ(func_004643b0(r, b.k, b.m), nullptr);
    EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  }
  arena().fail_after = 0;
  EXPECT_EQ(func_004643b0(r, 2, 2), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  // After the failed allocation entry 2 still has no frames and a zero count, so it never claims
  // frames it lacks.
  EXPECT_EQ(qz_guest_read32(w[1] + 20), 0u);
  EXPECT_EQ(qz_guest_read32(w[1] + 16), 0u);
  arena().fail_after = -1;
}

TEST_F(Bounds, TheCollisionExtensionReadRefusesAShortStream) {
  open_streams();
  SgStream* s = read_stream({1, 2});
  auto* sec = qz_guest_ptr<SgpWorldSector>(block(sizeof(SgpWorldSector) + 4));
  // Zeroed first so that the check after the call can tell whether the failed read wrote here.
  qz_guest_write32(qz_h2g(sec) + 136, 0);
  EXPECT_EQ(func_0045f600(qz_h2g(s), 0, sec, 136), 0);
  EXPECT_EQ(qz_guest_read32(qz_h2g(sec) + 136), 0u);
  qzsg_SgStreamClose(s, nullptr);
}

}  // namespace colltest
