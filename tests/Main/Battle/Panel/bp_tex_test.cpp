// The panel texture service: TMX images into rasters by pixel format, texture sets with their
// frames and colours, frame texture coordinates with mirrors and one-texel edges, and the quad
// setters, over a recording raster stand-in and engine memory of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../Kernel/engine_standin.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "fresh_process.h"
#include "panel_fixture.h"
#include "sg/sg_camera.h"
#include "tmx_builder.h"

namespace {

using panel_test::rasters;

// Guest addresses that the fixture uses. The camera lies 0x80000 bytes above the source image, so
// bytes placed at kImage must stay below 512 KiB or they overwrite it.
constexpr GuestAddress kImage = 0x1B00000;
constexpr GuestAddress kCamera = 0x1B80000;

class BpTex : public ::testing::Test {
 protected:
  // The numbers planted here come back as expected values in the quad test: screen depth 0.5 in z,
  // and distances 1 and 2 at the two ends of the depth range. A failed ASSERT here makes gtest
  // skip the test body.
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    panel_test::install_rasters();
    auto* camera = qz_guest_ptr<SgCamera>(kCamera);
    std::memset(camera, 0, sizeof *camera);
    camera->nearPlane = 1.0f;
    camera->farPlane = 2.0f;
    qz_guest_write32(kwln::kMainCamera, kCamera);
    const float z = 0.5f;
    std::memcpy(qz_g2h(kBpNearScreenZ), &z, 4);
  }
  // gtest calls this even after an ASSERT has ended the test early, so the raster calls do not
  // carry over into the next test.
  void TearDown() override { bpTexUseRasterCalls(nullptr); }

  // The bytes placed in guest memory (members live there).
  static const void* place(const std::string& bytes) {
    // Every call writes to the same address: an earlier source is overwritten, and whatever lay
    // beyond a shorter new one stays. Only the size passed along with the pointer tells where the
    // member ends.
    std::memcpy(qz_g2h(kImage), bytes.data(), bytes.size());
    return qz_g2h(kImage);
  }
  // The explicit count keeps zero bytes in the string, where a plain C string would stop at the
  // first one.
  static std::string bytes_at(GuestAddress a, size_t n) { return std::string(static_cast<const char*>(qz_g2h(a)), n); }
};

// The count is 8 bits wide, so 255 is the longest run; 256 would wrap to an empty string. Longer
// data is joined from several runs.
std::string run(uint8_t n, char c) { return std::string(n, c); }

TEST_F(BpTex, TmxImagesBecomeRastersOfTheirPixelFormat) {
  struct Case {
    const char* what;
    std::string image;
    std::vector<std::string> log;
    std::string palette;  // expected first palette bytes ("" none copied)
    std::string pixels;   // expected first pixel bytes
  };
  // 255 + 1 + 3 x 255 + 3 = 1,024 bytes, which is 256 colours of four bytes.
  const std::string pal8 = run(255, 'a') + "b" + run(255, 'c') + run(255, 'd') + run(255, 'e') + "fgh";  // 1,024
  const std::string second = std::string(1024, 'z');
  // The log lists the raster calls in order. A format that is not supported, or pixels cut short,
  // still yields a raster, but it is never locked. The four-wide 4-bit image is locked and
  // unlocked although no row is copied. "\xEE\xEE" is what the pixel memory holds when nothing was
  // written to it. The short case has 10 of the 16 bytes that 2 x 2 pixels of 32 bits need.
  const std::vector<Case> cases = {
      {"32-bit", TmxBuilder(0, 2, 2).pixels("0123456789abcdef").build(),
       {"create 2x2 32 1284", "lock 0 1", "unlock"}, "", "0123456789abcdef"},
      {"24-bit", TmxBuilder(1, 2, 1).pixels("RGBrgb").build(), {"create 2x1 24 1540", "lock 0 1", "unlock"}, "", "RGBrgb"},
      {"8-bit with two palettes: the first is copied, the pixels follow both",
       TmxBuilder(19, 4, 2).palettes(2, 0, pal8 + second).pixels("pixels!!").build(),
       {"create 4x2 8 9476", "palette 1", "unlock palette", "lock 0 1", "unlock"}, pal8, "pixels!!"},
      {"4-bit, eight wide", TmxBuilder(20, 8, 1).palettes(1, 0, std::string(64, 'p')).pixels("4bpp").build(),
       {"create 8x1 4 17668", "palette 1", "unlock palette", "lock 0 1", "unlock"}, std::string(64, 'p'), "4bpp"},
      {"4-bit, four wide: rows copy nothing", TmxBuilder(36, 4, 2).palettes(1, 0, std::string(64, 'q')).pixels("xyzw").build(),
       {"create 4x2 4 17668", "palette 1", "unlock palette", "lock 0 1", "unlock"}, std::string(64, 'q'), "\xEE\xEE"},
      {"16-bit is not supported", TmxBuilder(2, 2, 2).pixels("12345678").build(), {"create 2x2 16 4"}, "", "\xEE\xEE"},
      {"an unknown format", TmxBuilder(7, 2, 2).pixels("12345678").build(), {"create 2x2 0 4"}, "", "\xEE\xEE"},
      {"pixels cut short copy nothing", TmxBuilder(0, 2, 2).pixels("0123456789").build(), {"create 2x2 32 1284"}, "",
       "\xEE\xEE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh log, because the whole log is compared with the expected calls.
    panel_test::install_rasters();
    const void* image = place(c.image);
    testing::internal::CaptureStderr();
    auto* r = static_cast<SgRaster*>(bp_tex_create_tmx_raster(image, static_cast<uint32_t>(c.image.size())));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rasters().log, c.log);
    if (!c.palette.empty()) {
      EXPECT_EQ(bytes_at(r->palette, c.palette.size()), c.palette);
    }
    EXPECT_EQ(bytes_at(r->pixels, c.pixels.size()), c.pixels);
    // The case's name is part of the check: the warning must appear exactly when the name contains
    // "cut short", so renaming a case can break it.
    EXPECT_EQ(err.find("too short") != std::string::npos, std::string(c.what).find("cut short") != std::string::npos);
  }
  // A member shorter than the header makes no raster at all.
  panel_test::install_rasters();
  EXPECT_EQ(bp_tex_create_tmx_raster(place(std::string(40, '\0')), 40), nullptr);
  EXPECT_TRUE(rasters().log.empty());
}

// Colours go from the 0..128 scale to 0..255 as c x 255 / 128, truncated: 64 gives 127 and 32
// gives 63. 255 gives 508, which keeps only its low 8 bits, 252. The highest byte of a source
// colour is red.
TEST_F(BpTex, ASetHoldsItsFramesThenItsRastersWithColoursOnTheFullScale) {
  panel_test::SourceFrame a;
  a.raster = 1;
  a.flags = 3;
  a.left = 2, a.top = 1, a.right = 6, a.bottom = 3;
  a.colors[0] = 0x80402001;  // 128, 64, 32, 1
  a.colors[1] = 0x7F000080;
  a.colors[2] = 0xFF000000;  // 255 on the 0..128 scale wraps to 8 bits
  panel_test::SourceFrame b;
  b.left = 0, b.top = 0, b.right = 8, b.bottom = 4;
  const std::string source = panel_test::set_source(
      {TmxBuilder(0, 8, 4).pixels(std::string(128, 'A')).build(), TmxBuilder(0, 2, 2).pixels(std::string(16, 'B')).build()},
      {a, b});
  const GuestAddress before = engine_standin::state().next;
  BpTexSet* set = bp_tex_build_set(place(source), static_cast<uint32_t>(source.size()));
  ASSERT_NE(set, nullptr);
  const GuestAddress g = qz_h2g(set);
  // Header, frames and raster addresses share one block: 20 + 2 x 44 + 2 x 4 = 116 bytes, rounded
  // up to 128 by the allocator's 16-byte step.
  EXPECT_EQ(engine_standin::state().next - before, (20u + 2 * 44 + 2 * 4 + 15) & ~15u);
  EXPECT_EQ(set->frames, g + 20);
  EXPECT_EQ(set->rasters, g + 20 + 88);
  EXPECT_EQ(set->rasterCount, 2u);
  EXPECT_EQ(set->frameCount, 2u);
  const BpTexFrame* f = bpTexGetFrame(set, 0);
  EXPECT_EQ(f->set, g);
  EXPECT_EQ(f->rasterIndex, 1u);
  EXPECT_EQ(f->flags, 3u);
  EXPECT_EQ(f->x, 2);
  EXPECT_EQ(f->y, 1);
  EXPECT_EQ(f->width, 4);
  EXPECT_EQ(f->height, 2);
  const uint8_t colors[4][4] = {{255, 127, 63, 1}, {253, 0, 0, 255}, {252, 0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_EQ(std::memcmp(f->colors, colors, sizeof colors), 0);
  // Frame 0 names raster 1, the image two wide, so a lookup by frame number instead of rasterIndex
  // would fail here.
  EXPECT_EQ(static_cast<SgRaster*>(bpTexGetFrameRaster(f))->width, 2);
  EXPECT_EQ(static_cast<SgRaster*>(bpTexGetFrameRaster(bpTexGetFrame(set, 1)))->width, 8);
  EXPECT_EQ(bpTexGetFrame(nullptr, 0), nullptr);

  func_0021cc20(set);
  // Releasing the set destroys both rasters, and the last address freed is the set's own block.
  EXPECT_EQ(rasters().destroyed.size(), 2u);
  EXPECT_EQ(engine_standin::state().freed.back(), g);

  // No images and no frames: a 20-byte header.
  const std::string empty = panel_test::set_source({}, {});
  BpTexSet* none = bp_tex_build_set(place(empty), static_cast<uint32_t>(empty.size()));
  ASSERT_NE(none, nullptr);
  // Both table addresses point just past the header even with nothing there, so the counts, not
  // the addresses, tell that a set is empty.
  EXPECT_EQ(none->frames, qz_h2g(none) + 20);
  EXPECT_EQ(none->rasters, qz_h2g(none) + 20);
  EXPECT_EQ(none->rasterCount + none->frameCount, 0u);
}

TEST_F(BpTex, ASourceWhoseTablesReachPastTheMemberMakesNoSet) {
  panel_test::SourceFrame a;
  const std::string good = panel_test::set_source({TmxBuilder(0, 1, 1).pixels("abcd").build()}, {a});
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string frame_out = good;
  // The word at 48 is the frame record's offset. Moving it to 100 bytes before the end leaves too
  // little room for a whole record.
  panel_test::put32(frame_out, 32 + 12 + 4, static_cast<uint32_t>(good.size() - 100));  // record cut by the end
  std::string image_out = good;
  // This offset is so close to the top of the signed 32-bit range that adding 16 to it would
  // already overflow.
  panel_test::put32(image_out, 32 + 4, 0x7FFFFFF0);
  std::string table_out = good;
  // The frame table now starts exactly at the end of the member, with no byte left to read.
  panel_test::put32(table_out, 28, static_cast<uint32_t>(good.size()));
  for (const Case& c : {Case{"frame record", frame_out}, Case{"image", image_out}, Case{"frame table", table_out},
                        Case{"head", good.substr(0, 30)}}) {
    SCOPED_TRACE(c.what);
    const GuestAddress before = engine_standin::state().next;
    testing::internal::CaptureStderr();
    EXPECT_EQ(bp_tex_build_set(place(c.bytes), static_cast<uint32_t>(c.bytes.size())), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no set is made"), std::string::npos);
    // Refusal comes before any engine memory is taken, so there is nothing to give back.
    EXPECT_EQ(engine_standin::state().next, before);
  }
}

// Flag bit 1 swaps left and right, bit 2 top and bottom. An edge mode narrows the rectangle to one
// texel: mode 1 starts at (6 - 1) / 8 = 0.625, mode 0 ends at (1 + 1) / 4 = 0.5, and mode 5 does
// both for the bottom-right corner. Modes -1 and 8 give the whole frame. All values are exact
// binary fractions, so they can be compared for equality.
TEST_F(BpTex, FrameCoordinatesFollowTheMirrorsAndTheOneTexelEdges) {
  panel_test::SourceFrame plain;
  plain.left = 2, plain.top = 1, plain.right = 6, plain.bottom = 3;  // in an 8 x 4 image
  panel_test::SourceFrame both = plain;
  both.flags = 3;
  panel_test::SourceFrame mirrored_x = plain;
  mirrored_x.flags = 1;
  const std::string source =
      panel_test::set_source({TmxBuilder(0, 8, 4).pixels(std::string(128, 'A')).build()}, {plain, both, mirrored_x});
  BpTexSet* set = bp_tex_build_set(place(source), static_cast<uint32_t>(source.size()));
  ASSERT_NE(set, nullptr);
  struct Case {
    int frame;
    int mode;
    BpUvRect uv;
  };
  // L = 2, R = 6 of 8; T = 1, B = 3 of 4.
  for (const Case& c : {Case{0, -1, {0.25f, 0.25f, 0.75f, 0.75f}}, Case{1, -1, {0.75f, 0.75f, 0.25f, 0.25f}},
                        Case{0, 0, {0.25f, 0.25f, 0.75f, 0.5f}}, Case{0, 1, {0.625f, 0.25f, 0.75f, 0.75f}},
                        Case{0, 2, {0.25f, 0.5f, 0.75f, 0.75f}}, Case{0, 3, {0.25f, 0.25f, 0.375f, 0.75f}},
                        Case{0, 5, {0.625f, 0.5f, 0.75f, 0.75f}}, Case{0, 8, {0.25f, 0.25f, 0.75f, 0.75f}},
                        // Under the horizontal mirror the right column comes from the left edge, swapped.
                        Case{2, 1, {0.375f, 0.25f, 0.25f, 0.75f}}, Case{2, 7, {0.75f, 0.25f, 0.625f, 0.5f}}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " mode " << c.mode);
    BpUvRect uv{};
    func_0021cec0(bpTexGetFrame(set, c.frame), &uv, c.mode);
    EXPECT_EQ(uv.left, c.uv.left);
    EXPECT_EQ(uv.top, c.uv.top);
    EXPECT_EQ(uv.right, c.uv.right);
    EXPECT_EQ(uv.bottom, c.uv.bottom);
  }
  BpUvRect uv{};
  // Without a mode argument the result matches mode -1, mirrors included.
  bpTexGetFrameUv(bpTexGetFrame(set, 1), &uv);
  EXPECT_EQ(uv.left, 0.75f);
  EXPECT_EQ(uv.bottom, 0.25f);
}

// Vertices run clockwise from the top left: top-left, top-right, bottom-right, bottom-left. The
// four frame colours follow the same order, and each corner has its own colour, so a swapped
// corner shows.
TEST_F(BpTex, QuadsTakeTheirCornersCoordinatesDepthsAndColours) {
  panel_test::SourceFrame f;
  f.left = 0, f.top = 0, f.right = 8, f.bottom = 4;
  f.colors[0] = 0x80000080, f.colors[1] = 0x00800080, f.colors[2] = 0x00008080, f.colors[3] = 0x80808080;
  const std::string source = panel_test::set_source({TmxBuilder(0, 8, 4).pixels(std::string(128, 'A')).build()}, {f});
  BpTexSet* set = bp_tex_build_set(place(source), static_cast<uint32_t>(source.size()));
  ASSERT_NE(set, nullptr);
  BpQuad q{};
  bpTexSetQuadFrame(&q, bpTexGetFrame(set, 0));
  const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.v[i].u, u[i]);
    EXPECT_EQ(q.v[i].v, v[i]);
    EXPECT_EQ(q.v[i].z, 0.5f);
    EXPECT_EQ(q.v[i].recipZ, 1.0f);
  }
  EXPECT_EQ(q.v[0].r, 255.0f);
  EXPECT_EQ(q.v[1].g, 255.0f);
  EXPECT_EQ(q.v[2].b, 255.0f);
  EXPECT_EQ(q.v[3].r + q.v[3].g + q.v[3].b, 765.0f);
  // Mode 1 (right edge): top-right, top-right, bottom-right, bottom-right.
  func_0021e380(&q, bpTexGetFrame(set, 0), 1);
  EXPECT_EQ(q.v[0].g, 255.0f);
  EXPECT_EQ(q.v[1].g, 255.0f);
  EXPECT_EQ(q.v[2].b, 255.0f);
  EXPECT_EQ(q.v[3].b, 255.0f);
  // The right edge's single column starts at (8 - 1) / 8 = 0.875.
  EXPECT_EQ(q.v[0].u, 0.875f);

  // The last two numbers are width and height, not a far corner: 10 + 30 = 40 and 20 + 40 = 60.
  const BpRect rect{10.0f, 20.0f, 30.0f, 40.0f};
  bpTexSetQuadRect(&q, &rect);
  const float x[4] = {10, 40, 40, 10}, y[4] = {20, 20, 60, 60};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.v[i].x, x[i]);
    EXPECT_EQ(q.v[i].y, y[i]);
  }
  // A direction pointing up the screen leaves the rectangle unturned.
  const BpPoint centre{100, 100}, up{0, -3}, size{20, 10};
  // The size is the full extent around the centre: 100 - 20 / 2 = 90 and 100 - 10 / 2 = 95. The
  // direction's length of 3 does not scale the quad.
  func_0021e170(&q, &centre, &up, &size);
  EXPECT_EQ(q.v[0].x, 90.0f);
  EXPECT_EQ(q.v[0].y, 95.0f);
  EXPECT_EQ(q.v[2].x, 110.0f);
  EXPECT_EQ(q.v[2].y, 105.0f);

  // Depth to distance: 65535 is the near plane, 0 the far plane.
  EXPECT_EQ(func_0021ea00(65535), 1.0f);
  EXPECT_EQ(func_0021ea00(0), 2.0f);
}

}  // namespace
