// The immediate 2D renderer through its device functions: vertex arrays in guest memory, the
// checks and messages, quad batching and drawing order, pixels at 640x448 and 3x, the integer
// blends, depth and alpha-test rules, the destination-alpha snapshot, the effect hooks and a
// context loss.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include <unistd.h>

#include "gl_spy.h"
#include "png_read.h"
#include "png_write.h"
#include "platform/settings/qzpng.h"
#include "gl_test_env.h"
#include "im2d_gl_fixture.h"
#include "platform/gl/call_layer.h"
#include "platform/gl/context.h"
#include "platform/gl/device.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/widescreen.h"
#include "platform/runtime/registry.h"
#include "temp_dir.h"
#include "test_picture.h"

namespace {

constexpr GuestAddress kVerts = 0x1E00000;    // vertex arrays of the tests
constexpr GuestAddress kIndices = 0x1E80000;  // index arrays
const float kRed[4] = {200, 40, 20, 255};
const float kGreen[4] = {30, 180, 60, 255};
const float kBlue[4] = {10, 20, 220, 255};

// GS TEST: alpha test on with a comparison, reference and fail mode.
constexpr uint32_t gs_test(uint32_t atst, uint32_t aref, uint32_t afail) {
  return 1 | atst << 1 | aref << 4 | afail << 12;
}

}  // namespace

// The fixture has external linkage: the test classes derived from it do too.
class Im2dRenderer : public Im2dGl {
 public:
  void SetUp() override {
    Im2dGl::SetUp();
    unsetenv("QZPC_IM2D_BATCH");
    qzgl_im2d_switches_reset();
    reset_state();
  }
  void TearDown() override {
    qzgl_im2d_flush();
    reset_state();
    qzgl_aspect_set(1.0f);
    unsetenv("QZPC_IM2D_BATCH");
    qzgl_im2d_switches_reset();
    Im2dGl::TearDown();
  }
  static void reset_state() {
    for (uint32_t slot : {1u, 6u, 8u, 9u, 12u}) func_004d6b90(int32_t(slot), 0);
    SgpGsRenderStateSet(2, 0);
    SgpGsRenderStateSet(3, 0);
    qzgl_frame_mask_set(0);
    qzgl_gs_clamp_clear();
  }
  // Copies the vertices (and indices) into guest memory; the guest copies.
  SgIm2DVertex* guest_at(const std::vector<SgIm2DVertex>& v, GuestAddress at) { return guest(v, at); }
  SgIm2DVertex* guest(const std::vector<SgIm2DVertex>& v, GuestAddress at = kVerts) {
    auto* g = static_cast<SgIm2DVertex*>(qz_g2h(at));
    std::memcpy(g, v.data(), v.size() * sizeof v[0]);
    return g;
  }
  uint16_t* guest_indices(const std::vector<uint16_t>& i) {
    auto* g = static_cast<uint16_t*>(qz_g2h(kIndices));
    std::memcpy(g, i.data(), i.size() * 2);
    return g;
  }
  // One strip quad through the primitive function, each at its own place in guest memory.
  int strip(float x0, float y0, float x1, float y1, const float* c) {
    SgIm2DVertex* g = guest(im2d_quad(x0, y0, x1, y1, c), kVerts + 256 * (slot_++ % 2048));
    return func_004edba0(4, g, 4);
  }
  // Whether any pixel of the column x in rows y0..y1 (or the row y, columns x0..x1) is lit.
  bool lit_column(const std::vector<uint8_t>& px, uint32_t x, uint32_t y0, uint32_t y1) {
    for (uint32_t y = y0; y <= y1; ++y)
      if (at(px, x, y)[0]) return true;
    return false;
  }
  bool lit_row(const std::vector<uint8_t>& px, uint32_t y, uint32_t x0, uint32_t x1) {
    for (uint32_t x = x0; x <= x1; ++x)
      if (at(px, x, y)[0]) return true;
    return false;
  }
  bool filled(const std::vector<uint8_t>& px, uint32_t x, uint32_t y, const float* c) {
    const uint8_t* p = at(px, x, y);
    return p[0] == uint8_t(c[0]) && p[1] == uint8_t(c[1]) && p[2] == uint8_t(c[2]);
  }
  uint32_t slot_ = 0;
};

namespace {

std::string stderr_of(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST_F(Im2dRenderer, InstallWritesTheFourHandlesInSlotOrder) {
  uint8_t record[kQzglDeviceRecordBytes] = {};
  qzgl_im2d_install(record);
  const void* fns[4] = {reinterpret_cast<const void*>(&func_004eca60), reinterpret_cast<const void*>(&func_004ecce0),
                        reinterpret_cast<const void*>(&func_004edba0), reinterpret_cast<const void*>(&func_004eeb50)};
  const char* sigs[4] = {"ipiii", "ipiiii", "iipi", "iipipi"};
  for (int i = 0; i < 4; ++i) {
    uint32_t h = 0;
    std::memcpy(&h, record + kQzglDeviceIm2dLine + 4 * i, 4);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(h, qz_fn_h2g_sig(fns[i], sigs[i])) << i;
  }
  // The rest of the record is left alone.
  for (int b = 0; b < kQzglDeviceIm2dLine; ++b) EXPECT_EQ(record[b], 0) << b;
  for (int b = kQzglDeviceIm2dIndexed + 4; b < kQzglDeviceRecordBytes; ++b) EXPECT_EQ(record[b], 0) << b;
}

TEST_F(Im2dRenderer, BadArgumentsAreRefusedWithTheirMessagesAndDrawNothing) {
  frame(640, 448);
  SgIm2DVertex* g = guest(im2d_quad(10, 10, 50, 50, kRed));
  uint16_t* idx = guest_indices({0, 1, 2, 2, 1, 4});
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(func_004eeb50(3, g, 4, idx, 6), 0); }),
            "qzgl: Im2D index 4 out of range (4 vertices)\n");
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(func_004edba0(6, g, 4), 0); }), "qzgl: Im2D primitive type 6 not supported\n");
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(func_004eeb50(0, g, 4, idx, 3), 0); }),
            "qzgl: Im2D primitive type 0 not supported\n");
  // A negative index, too many vertices or indices, arrays outside guest memory.
  EXPECT_EQ(func_004eca60(g, 4, -1, 1), 0);
  EXPECT_EQ(func_004ecce0(g, 4, 0, 1, -2), 0);
  EXPECT_EQ(func_004ecce0(g, 4, 0, 1, 4), 0);
  EXPECT_EQ(func_004edba0(4, g, 65537), 0);
  EXPECT_EQ(func_004edba0(4, g, 0), 0);
  EXPECT_EQ(func_004edba0(4, nullptr, 4), 0);
  EXPECT_EQ(func_004eeb50(3, g, 65537, idx, 6), 0);
  EXPECT_EQ(func_004eeb50(3, g, 4, idx, 65537), 0);
  EXPECT_EQ(func_004eeb50(3, g, 4, nullptr, 6), 0);
  // Past the end of guest RAM, and host memory that is no guest memory at all.
  SgIm2DVertex* last = static_cast<SgIm2DVertex*>(qz_g2h(kGuestRamEnd - 64));
  EXPECT_EQ(func_004edba0(4, last, 4), 0);
  EXPECT_EQ(func_004eeb50(3, g, 4, qz_g2h(kGuestRamEnd - 4), 6), 0);
  std::vector<SgIm2DVertex> host = im2d_quad(10, 10, 50, 50, kRed);
  EXPECT_EQ(func_004edba0(4, host.data(), 4), 0);
  qzgl_im2d_flush();
  const auto px = read();
  EXPECT_EQ(at(px, 30, 30)[0], 0);
  EXPECT_EQ(qzgl_im2d_open_batches(), 0);
}

TEST_F(Im2dRenderer, AStripOfFourIsBatchedAtAspectOneAndDrawnAtOnceInWidescreen) {
  frame(640, 448);
  ASSERT_EQ(strip(10, 10, 40, 40, kRed), 1);
  EXPECT_EQ(qzgl_im2d_open_batches(), 1);
  EXPECT_EQ(qzgl_im2d_batch_quads(0), 1);
  qzgl_im2d_flush();
  EXPECT_EQ(qzgl_im2d_open_batches(), 0);
  EXPECT_TRUE(filled(read(), 20, 20, kRed));
  qzgl_aspect_set(1.5f);
  frame(640, 448);
  ASSERT_EQ(strip(10, 10, 40, 40, kRed), 1);
  EXPECT_EQ(qzgl_im2d_open_batches(), 0);
  // Other shapes go at once too: a 5-vertex strip, a 6-vertex list batches again at 1.0.
  qzgl_aspect_set(1.0f);
  std::vector<SgIm2DVertex> five = im2d_quad(10, 10, 40, 40, kGreen);
  five.push_back(im2d_vertex(60, 40, kGreen));
  EXPECT_EQ(func_004edba0(4, guest(five), 5), 1);
  EXPECT_EQ(qzgl_im2d_open_batches(), 0);
  EXPECT_TRUE(filled(read(), 20, 20, kGreen));
}

TEST_F(Im2dRenderer, OverlappingQuadsOfOtherStateKeepTheirOrder) {
  frame(640, 448);
  // A and C share a state, B (depth test off: another slot value) overlaps both.
  ASSERT_EQ(strip(10, 10, 50, 50, kRed), 1);
  func_004d6b90(9, 1);
  ASSERT_EQ(strip(40, 10, 80, 50, kGreen), 1);
  func_004d6b90(9, 0);
  ASSERT_EQ(strip(70, 10, 110, 50, kBlue), 1);
  EXPECT_EQ(qzgl_im2d_open_batches(), 3);
  // A quad with A's state that overlaps neither B nor C joins C's batch (the newest match).
  ASSERT_EQ(strip(200, 10, 220, 30, kRed), 1);
  EXPECT_EQ(qzgl_im2d_open_batches(), 3);
  EXPECT_EQ(qzgl_im2d_batch_quads(2), 2);
  qzgl_im2d_flush();
  const auto px = read();
  EXPECT_TRUE(filled(px, 45, 20, kGreen));  // B over A
  EXPECT_TRUE(filled(px, 75, 20, kBlue));   // C over B
  EXPECT_TRUE(filled(px, 20, 20, kRed));
  EXPECT_TRUE(filled(px, 210, 20, kRed));
  // Disjoint quads of another state are passed over: a third quad with A's state joins A.
  frame(640, 448);
  ASSERT_EQ(strip(10, 10, 50, 50, kRed), 1);
  func_004d6b90(9, 1);
  ASSERT_EQ(strip(100, 10, 140, 50, kGreen), 1);
  func_004d6b90(9, 0);
  ASSERT_EQ(strip(200, 10, 240, 50, kRed), 1);
  EXPECT_EQ(qzgl_im2d_open_batches(), 2);
  EXPECT_EQ(qzgl_im2d_batch_quads(0), 2);
}

TEST_F(Im2dRenderer, The257thQuadOpensABatchAndANinthBatchFlushesTheEight) {
  frame(640, 448);
  for (int i = 0; i < 257; ++i) ASSERT_EQ(strip(float(i % 32) * 20, float(i / 32) * 20, float(i % 32) * 20 + 10,
                                                float(i / 32) * 20 + 10, kRed), 1);
  EXPECT_EQ(qzgl_im2d_open_batches(), 2);
  EXPECT_EQ(qzgl_im2d_batch_quads(0), 256);
  EXPECT_EQ(qzgl_im2d_batch_quads(1), 1);
  qzgl_im2d_flush();
  // Eight overlapping quads of alternating state open eight batches; the ninth flushes them.
  frame(640, 448);
  for (int i = 0; i < 8; ++i) {
    func_004d6b90(9, uint32_t(i % 2));
    ASSERT_EQ(strip(float(10 + 5 * i), 10, float(40 + 5 * i), 40, i % 2 ? kGreen : kRed), 1);
  }
  EXPECT_EQ(qzgl_im2d_open_batches(), 8);
  func_004d6b90(9, 0);
  ASSERT_EQ(strip(70, 10, 90, 40, kBlue), 1);
  EXPECT_EQ(qzgl_im2d_open_batches(), 1);
  EXPECT_EQ(qzgl_im2d_batch_quads(0), 1);
  const auto px = read();  // reading the frame flushes the ninth
  EXPECT_TRUE(filled(px, 12, 20, kRed));
  EXPECT_TRUE(filled(px, 67, 20, kGreen));  // the eighth quad (green) over the seventh
  EXPECT_TRUE(filled(px, 80, 20, kBlue));
}

TEST_F(Im2dRenderer, AFlushDrawsOneArrayDrawPerBatch) {
  frame(640, 448);
  ASSERT_EQ(strip(0, 0, 1, 1, kRed), 1);  // initialises the programs
  qzgl_im2d_flush();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(strip(float(i % 30) * 20, float(i / 30) * 20, float(i % 30) * 20 + 10,
                                                float(i / 30) * 20 + 10, kRed), 1);
  func_004d6b90(9, 1);
  ASSERT_EQ(strip(600, 400, 620, 420, kGreen), 1);
  ASSERT_EQ(qzgl_im2d_open_batches(), 3);
  gl_spy::install();
  gl_spy::take();
  qzgl_im2d_flush();
  const auto calls = gl_spy::take();
  ASSERT_EQ(qzgl_gl_load(), 0);
  std::vector<int64_t> counts;
  for (const gl_spy::Call& c : calls)
    if (c.name == "DrawArrays") counts.push_back(int64_t(c.a[2]));
  EXPECT_EQ(counts, (std::vector<int64_t>{256 * 6, 44 * 6, 6}));
}

TEST_F(Im2dRenderer, FlatQuadsAndIndexedDrawsHitTheirPixelsAt640x448AndThreeTimes) {
  const float c[4] = {200, 100, 50, 128};
  for (uint32_t scale : {1u, 3u}) {
    frame(640 * scale, 448 * scale);
    ASSERT_EQ(strip(10, 20, 74, 40, c), 1);
    // The same rectangle as an indexed triangle list.
    SgIm2DVertex* g = guest(im2d_quad(100, 20, 164, 40, kBlue), kVerts + 0x40000);
    ASSERT_EQ(func_004eeb50(3, g, 4, guest_indices({0, 1, 2, 2, 1, 3}), 6), 1);
    qzgl_im2d_flush();
    const auto px = read();
    for (uint32_t y = 18 * scale; y < 42 * scale; ++y)
      for (uint32_t x = 8 * scale; x < 76 * scale; ++x) {
        const bool in = x >= 10 * scale && x < 74 * scale && y >= 20 * scale && y < 40 * scale;
        const uint8_t* p = at(px, x, y);
        ASSERT_EQ(p[0], in ? 200 : 0) << scale << " " << x << "," << y;
        ASSERT_EQ(p[1], in ? 100 : 0);
        ASSERT_EQ(p[2], in ? 50 : 0);
        ASSERT_EQ(p[3], in ? 128 : 0);
      }
    EXPECT_TRUE(filled(px, 100 * scale, 20 * scale, kBlue));
    EXPECT_TRUE(filled(px, 164 * scale - 1, 40 * scale - 1, kBlue));
    EXPECT_FALSE(filled(px, 164 * scale, 30 * scale, kBlue));
  }
}

TEST_F(Im2dRenderer, LinesDrawTheirSegmentsOnly) {
  frame(640, 448);
  std::vector<SgIm2DVertex> v = {im2d_vertex(10, 10, kRed), im2d_vertex(50, 10, kRed), im2d_vertex(50, 60, kRed)};
  ASSERT_EQ(func_004edba0(1, guest(v), 3), 1);  // one segment; the third vertex has no partner
  auto px = read();
  EXPECT_TRUE(lit_column(px, 30, 8, 12));
  for (uint32_t y = 20; y < 60; ++y) EXPECT_FALSE(lit_row(px, y, 47, 53)) << y;
  EXPECT_EQ(func_004edba0(2, guest(v), 1), 1);  // polyline of one vertex: nothing
  frame(640, 448);
  ASSERT_EQ(func_004edba0(2, guest(v), 3), 1);  // two segments
  px = read();
  EXPECT_TRUE(lit_column(px, 30, 8, 12));
  EXPECT_TRUE(lit_row(px, 40, 47, 53));
  // The line function over two indexed vertices.
  frame(640, 448);
  ASSERT_EQ(func_004eca60(guest(v), 3, 2, 1), 1);
  px = read();
  EXPECT_TRUE(lit_row(px, 40, 47, 53));
  EXPECT_FALSE(lit_column(px, 30, 8, 12));
}

TEST_F(Im2dRenderer, ATexturedDrawOfARasterWithoutTextureFails) {
  frame(640, 448);
  ASSERT_EQ(strip(0, 0, 1, 1, kRed), 1);  // the programs are built before the message is awaited
  qzgl_im2d_flush();
  auto* raster = static_cast<uint8_t*>(qz_g2h(kVerts + 0x70000));
  std::memset(raster, 0, 64);
  func_004d6b90(1, kVerts + 0x70000);
  SgIm2DVertex* g = guest(im2d_quad(10, 10, 50, 50, kRed));
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(func_004edba0(3, g, 3), 0); }),
            "qzgl: Im2D textured draw of a raster with no GL texture\n");
  func_004d6b90(1, 0);
}

TEST_F(Im2dRenderer, AnAllTransparentDepthWritingQuadStillWritesDepth) {
  frame(640, 448);
  // Source-alpha blend, depth test and write, alpha test GREATER 0 keeping nothing on failure.
  SgpGsRenderStateSet(2, 0x44);
  SgpGsRenderStateSet(3, gs_test(6, 0, 0));
  func_004d6b90(6, 1);
  func_004d6b90(8, 1);
  const float clear[4] = {255, 255, 255, 0};
  std::vector<SgIm2DVertex> near = im2d_quad(10, 10, 50, 50, clear);
  for (auto& v : near) v.z = 60000;
  ASSERT_EQ(func_004edba0(4, guest(near), 4), 1);
  // A farther opaque quad over it is hidden where the first wrote depth.
  std::vector<SgIm2DVertex> far = im2d_quad(30, 10, 90, 50, kRed);
  for (auto& v : far) v.z = 100;
  ASSERT_EQ(func_004edba0(4, guest(far, kVerts + 0x1000), 4), 1);
  const auto px = read();
  EXPECT_EQ(at(px, 35, 20)[0], 0);  // hidden
  EXPECT_TRUE(filled(px, 70, 20, kRed));
}

TEST_F(Im2dRenderer, AlphaTestEdgesAndTheFailPass) {
  struct Case {
    uint32_t atst, aref, afail;
    float alpha;
    bool drawn;
  } cases[] = {
      {6, 63, 0, 127.5f, true},   // GS alpha 64 > 63
      {6, 64, 0, 127.5f, false},  // 64 > 64 fails
      {5, 64, 0, 127.5f, true},   // >= 64
      {2, 64, 0, 127.5f, false},  // < 64 fails
      {4, 64, 0, 127.5f, true},   // EQUAL 64
      {0, 0, 0, 255, false},   // NEVER
      {0, 0, 1, 255, true},    // NEVER with the frame written on failure
      {6, 100, 1, 127.5f, true},  // fails, fail pass writes the frame
  };
  for (const Case& k : cases) {
    frame(640, 448);
    SgpGsRenderStateSet(3, gs_test(k.atst, k.aref, k.afail));
    const float c[4] = {200, 100, 50, k.alpha};
    ASSERT_EQ(strip(10, 10, 50, 50, c), 1);
    qzgl_im2d_flush();
    EXPECT_EQ(at(read(), 20, 20)[0], k.drawn ? 200 : 0) << k.atst << " " << k.aref << " " << k.afail;
  }
}

// An alpha test whose failed fragments write the frame only (FB_ONLY), on a draw that writes no
// depth, changes nothing: the draw is one pass without the test, and its pixels are those of the
// two passes (QZPC_PASSCULL=0 keeps them). A source-alpha blend over a grey frame, of a quad whose
// vertex alpha runs from below the reference (left) to above it (right), as one strip and as two
// triangles; with depth writes on the two passes stay (the passing fragments write depth).
TEST_F(Im2dRenderer, AFrameOnlyFailWithoutDepthWritesIsDrawnInOnePassWithTheSamePixels) {
  struct Case {
    const char* what;
    bool triangles, depth_write;
    uint32_t scale;  // the frame's size in console frames (3: drawn as cells)
    size_t draws;    // GL draws with the switch on
  } cases[] = {{"strip", false, false, 1, 1},
               {"two triangles", true, false, 1, 2},
               {"strip writing depth", false, true, 1, 2},
               {"strip at three times", false, false, 3, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<uint8_t> pixels[2];
    size_t draws[2] = {0, 0};
    for (int cull = 1; cull >= 0; --cull) {
      setenv("QZPC_PASSCULL", cull ? "1" : "0", 1);
      qzgl_im2d_switches_reset();
      frame(640 * k.scale, 448 * k.scale, 100.5f / 255.0f, 100.5f / 255.0f, 100.5f / 255.0f, 1);
      SgpGsRenderStateSet(2, 0x44);
      SgpGsRenderStateSet(3, gs_test(5, 64, 1));
      func_004d6b90(6, 0);
      func_004d6b90(8, k.depth_write ? 1 : 0);
      const float c[4] = {220, 120, 40, 255};
      std::vector<SgIm2DVertex> q = im2d_quad(100, 100, 300, 200, c);
      for (SgIm2DVertex& v : q) v.a = v.x < 200 ? 40.0f : 250.0f;
      auto draw = [&] {
        if (k.triangles) {
          func_004edba0(3, guest(q, kVerts + 0x2000), 3);
          func_004edba0(3, guest({q[1], q[2], q[3]}, kVerts + 0x3000), 3);
        } else {
          func_004edba0(4, guest(q, kVerts + 0x2000), 4);
        }
        qzgl_im2d_flush();
      };
      draw();
      pixels[cull] = read();
      // The same draws again through the spy table, counted (on the game thread's table: with the
      // render thread the driver's calls are the thread's).
      if (qzgl_rt_active()) continue;
      gl_spy::install();
      gl_spy::take();
      draw();
      for (const gl_spy::Call& call : gl_spy::take())
        if (call.name.rfind("Draw", 0) == 0) ++draws[cull];
      ASSERT_EQ(qzgl_gl_load(), 0);
    }
    unsetenv("QZPC_PASSCULL");
    qzgl_im2d_switches_reset();
    if (!qzgl_rt_active()) {
      EXPECT_EQ(draws[1], k.draws);
      EXPECT_EQ(draws[0], k.triangles ? 4u : 2u);
    }
    EXPECT_TRUE(pixels[0] == pixels[1]);
    // Both ends were blended in: the failing left end less than the passing right end.
    const uint8_t* left = at(pixels[1], 110 * k.scale, 150 * k.scale);
    const uint8_t* right = at(pixels[1], 290 * k.scale, 150 * k.scale);
    EXPECT_GT(left[0], 100);
    EXPECT_GT(right[0], left[0]);
    write_rgba_png(k.scale == 1 ? "im2d_frame_only_fail_one_pass.png" : "im2d_frame_only_fail_one_pass_3x.png",
                   pixels[1].data(), 640 * k.scale, 448 * k.scale);
  }
}

// Source-alpha layers (blends and adds) whose vertex alphas are all 0 keep the frame's colour and write a zero alpha
// (as the title fades its layers out). Once two triangles of such a quad covering the whole target
// have zeroed its alpha, later ones change nothing and are skipped, until another draw writes the
// alpha again; QZPC_ZEROALPHA=0 draws them all, and both give the same bytes, alpha included. A
// quad one pixel short of the target marks nothing, and so does one drawn while drawing is
// suppressed (it never reaches the target).
TEST_F(Im2dRenderer, ZeroAlphaLayersOverAZeroedTargetAreSkippedWithTheSameBytes) {
  struct Case {
    const char* what;
    float right;      // the first quad's right edge
    size_t skipped;   // GL draws left out with the switch on
    bool suppressed;  // the first quad is drawn while drawing is suppressed
  } cases[] = {{"the first quad covers the target", 640, 5, false},
               {"the first quad is a pixel short", 639, 0, false},
               {"the first quad is drawn while drawing is suppressed", 640, 0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<uint8_t> pixels[2];
    size_t draws[2] = {0, 0};
    for (int on = 1; on >= 0; --on) {
      setenv("QZPC_ZEROALPHA", on ? "1" : "0", 1);
      qzgl_im2d_switches_reset();
      auto draw = [&] {
        frame(640, 448, 100.5f / 255.0f, 100.5f / 255.0f, 100.5f / 255.0f, 1);
        SgpGsRenderStateSet(3, gs_test(5, 0x7F, 1));  // the title's: GEQUAL 0x7F, the frame written on failure
        auto triangle = [&](std::vector<SgIm2DVertex> t, uint8_t alpha) {
          for (SgIm2DVertex& v : t) v.a = alpha;
          func_004edba0(3, guest(t, kVerts + 256 * (slot_++ % 2048)), 3);
        };
        auto quad = [&](float x0, float y0, float x1, float y1, const float* c, uint8_t alpha) {
          const std::vector<SgIm2DVertex> q = im2d_quad(x0, y0, x1, y1, c);
          triangle({q[0], q[1], q[2]}, alpha);
          triangle({q[1], q[2], q[3]}, alpha);
        };
        const float red[4] = {200, 40, 40, 255}, blue[4] = {40, 40, 200, 255}, green[4] = {40, 200, 40, 255};
        SgpGsRenderStateSet(2, 0x44);
        if (k.suppressed) qzgl_gl_suppress_draw(1);
        quad(0, 0, k.right, 448, red, 0);  // zeroes the alpha
        if (k.suppressed) {
          qzgl_im2d_flush();
          qzgl_gl_suppress_draw(0);
        }
        quad(100, 100, 300, 200, blue, 0);  // layers over it
        const std::vector<SgIm2DVertex> big = im2d_quad(-630, -1012, 2890, 2460, blue);
        triangle({big[0], big[1], big[2]}, 0);
        SgpGsRenderStateSet(2, 0x48);  // a source-alpha add of nothing
        quad(200, 250, 600, 440, green, 0);
        SgpGsRenderStateSet(2, 0x54);  // reads the frame's alpha: Cs x Ad + Cd x (1 - Ad)
        quad(50, 50, 150, 150, green, 255);
        SgpGsRenderStateSet(2, 0x44);
        quad(400, 300, 500, 400, red, 255);  // writes an alpha again
        quad(380, 280, 520, 420, blue, 0);   // so this layer is drawn
        qzgl_im2d_flush();
      };
      // The GL calls that write a target, counted by the state cache (which the skip needs).
      ASSERT_TRUE(qzgl_gl_state_cache_installed());
      const uint64_t before = qzgl_gl_write_serial();
      draw();
      draws[on] = size_t(qzgl_gl_write_serial() - before);
      pixels[on] = read();
    }
    unsetenv("QZPC_ZEROALPHA");
    qzgl_im2d_switches_reset();
    EXPECT_EQ(draws[0] - draws[1], k.skipped) << draws[0] << " " << draws[1];
    EXPECT_TRUE(pixels[0] == pixels[1]);
    // The zeroed alpha, the grey kept under the zero-alpha layers, and the last layer drawn.
    EXPECT_EQ(at(pixels[1], 200, 150)[3], 0);
    EXPECT_EQ(at(pixels[1], 200, 150)[0], 100);
    EXPECT_EQ(at(pixels[1], 450, 350)[3], 0);
    EXPECT_EQ(at(pixels[1], 450, 350)[0], 200);
    write_rgba_png(k.suppressed ? "im2d_zero_alpha_layers_suppressed.png"
                   : k.skipped  ? "im2d_zero_alpha_layers_skipped.png"
                                : "im2d_zero_alpha_layers_short.png",
                   pixels[1].data(), 640, 448);
  }
}

TEST_F(Im2dRenderer, ZfBlendsAreIntegerAddsAndSubtractsKeepingSourceAlpha) {
  setenv("QZPC_GS_BLEND_IM2D_ZF", "1", 1);
  reset_switches();
  struct Case {
    uint32_t alpha_word;
    int zf;
  } cases[] = {{0x48, 1}, {0x42, 2}, {0x68 | 37u << 24, 3}, {0x62 | 37u << 24, 4}};
  // One strip of colour (200, 100, 250) and GS alpha 64 over a cleared frame with the case's
  // ALPHA word; dst gets the destination's bytes as they stood before it.
  const auto draw = [&](const Case& k, int* dst) {
    frame(640, 448, 100.5f / 255.0f, 120.5f / 255.0f, 140.5f / 255.0f, 1);
    const auto before = read();
    for (int ch = 0; ch < 3; ++ch) dst[ch] = at(before, 20, 20)[ch];
    SgpGsRenderStateSet(2, k.alpha_word);
    const float c[4] = {200, 100, 250, 64};
    ASSERT_EQ(strip(10, 10, 50, 50, c), 1);
    qzgl_im2d_flush();
  };
  for (const Case& k : cases) {
    int dst[3];
    ASSERT_NO_FATAL_FAILURE(draw(k, dst));
    const auto px = read();
    // w: the fixed factor, else floor(GS alpha 64 x 128 / 255) = 32.
    const int w = k.zf >= 3 ? 37 : 32;
    const int cs[3] = {200, 100, 250};
    for (int ch = 0; ch < 3; ++ch) {
      const int t = k.zf % 2 ? (cs[ch] * w) >> 7 : (cs[ch] * w + 127) >> 7;
      const int want = k.zf % 2 ? std::min(255, dst[ch] + t) : std::max(0, dst[ch] - t);
      EXPECT_EQ(at(px, 20, 20)[ch], want) << "zf " << k.zf << " channel " << ch;
    }
    EXPECT_EQ(at(px, 20, 20)[3], 64) << "zf " << k.zf;  // destination alpha = As
  }
  // The GL mapping of the same blends is within 1 of the integer result.
  setenv("QZPC_GS_BLEND_IM2D_ZF", "0", 1);
  reset_switches();
  for (const Case& k : cases) {
    int dst[3];
    ASSERT_NO_FATAL_FAILURE(draw(k, dst));
    const auto px = read();
    const double w = k.zf >= 3 ? 37 / 128.0 : 64 / 255.0;
    const int cs[3] = {200, 100, 250};
    for (int ch = 0; ch < 3; ++ch) {
      const double want = k.zf % 2 ? std::min(255.0, dst[ch] + cs[ch] * w) : std::max(0.0, dst[ch] - cs[ch] * w);
      EXPECT_NEAR(at(px, 20, 20)[ch], want, 1.5) << "gl zf " << k.zf << " channel " << ch;
    }
  }
  unsetenv("QZPC_GS_BLEND_IM2D_ZF");
}

TEST_F(Im2dRenderer, DestinationAlphaTestedDrawsReadTheirSnapshot) {
  for (int mode : {1, 2}) {
    frame(640, 448);
    // The left half has alpha 255, the right 0 (drawn with a plain write first).
    const float set[4] = {0, 0, 0, 255};
    ASSERT_EQ(strip(0, 0, 320, 448, set), 1);
    qzgl_im2d_flush();
    SgpGsRenderStateSet(3, mode == 1 ? 0x4000u : 0xC000u);
    ASSERT_EQ(strip(300, 10, 340, 20, kRed), 1);
    EXPECT_EQ(qzgl_im2d_open_batches(), 0);  // DATE draws go at once
    SgpGsRenderStateSet(3, 0);
    const auto px = read();
    for (int x = 300; x < 340; ++x)
      EXPECT_EQ(at(px, uint32_t(x), 15)[0] != 0, (x < 320) == (mode == 2)) << "mode " << mode << " x " << x;
  }
}

TEST_F(Im2dRenderer, TheSnapshotAllocatesOnceASizeAndCopiesAfterAResize) {
  frame(640, 448);
  qzgl_dest_alpha_snapshot(64, 32);
  gl_spy::install();
  gl_spy::take();
  qzgl_dest_alpha_snapshot_rect(64, 32, 0, 0, 0, 0);  // w = 0: nothing at all to do
  const auto none = gl_spy::names(gl_spy::take());
  qzgl_dest_alpha_snapshot(64, 32);
  const auto same = gl_spy::names(gl_spy::take());
  qzgl_dest_alpha_snapshot(128, 32);
  const auto resized = gl_spy::names(gl_spy::take());
  qzgl_dest_alpha_snapshot_rect(256, 64, 0, 0, 0, 5);
  const auto alloc_only = gl_spy::names(gl_spy::take());
  qzgl_dest_alpha_snapshot(256, 32);  // the height alone changes
  const auto taller = gl_spy::names(gl_spy::take());
  ASSERT_EQ(qzgl_gl_load(), 0);
  using V = std::vector<std::string>;
  EXPECT_EQ(none, (V{"ActiveTexture", "BindTexture", "ActiveTexture"}));
  EXPECT_EQ(same, (V{"ActiveTexture", "BindTexture", "CopyTexSubImage2D", "ActiveTexture"}));
  EXPECT_EQ(resized, (V{"ActiveTexture", "BindTexture", "TexImage2D", "TexParameteri", "TexParameteri",
                        "CopyTexSubImage2D", "ActiveTexture"}));
  EXPECT_EQ(alloc_only, (V{"ActiveTexture", "BindTexture", "TexImage2D", "TexParameteri", "TexParameteri",
                           "ActiveTexture"}));
  EXPECT_EQ(taller, resized);
  GLint unit = 0;
  qzgl_glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  EXPECT_EQ(unit, GL_TEXTURE0);
  // The copied pixels: the snapshot holds the frame's alpha.
  frame(640, 448, 0, 0, 0, 1);
  qzgl_dest_alpha_snapshot(640, 448);
  GLint bound = 0;
  qzgl_glActiveTexture(GL_TEXTURE1);
  qzgl_glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  qzgl_glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(uint32_t(bound), qzgl_dest_alpha_texture());
}

// A partial snapshot copies its rectangle of the target to the same place in the texture and
// leaves the rest as the last snapshot left it (black there, never the grey around the rectangle).
TEST_F(Im2dRenderer, APartialSnapshotCopiesItsRectangleToTheSamePlace) {
  constexpr uint32_t W = 64, H = 32;
  constexpr int32_t X = 16, Y = 8, RW = 8, RH = 4;
  frame(W, H, 0, 0, 0, 0);
  qzgl_dest_alpha_snapshot(W, H);
  // The target: grey with half alpha, white in the rectangle alone.
  frame(W, H, 0.5f, 0.5f, 0.5f, 0.5f);
  GlTestTextureTarget white{int(W), int(H)};
  qzgl_glClearColor(1, 1, 1, 1);
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, white.framebuffer);
  qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glBlitFramebuffer(X, Y, X + RW, Y + RH, X, Y, X + RW, Y + RH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_dest_alpha_snapshot_rect(W, H, X, Y, RW, RH);
  // The snapshot read back through that framebuffer (rows bottom up, as GL's).
  const GLuint fb = white.framebuffer;
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, fb);
  qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, qzgl_dest_alpha_texture(), 0);
  ASSERT_EQ(qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  std::vector<uint8_t> texels(size_t(W) * H * 4, 0xEE);
  qzgl_glReadPixels(0, 0, GLsizei(W), GLsizei(H), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  // The picture top row first, and the one the rule gives.
  std::vector<uint8_t> shown(texels.size()), want(texels.size());
  int wrong = 0;
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      const uint8_t* t = &texels[(size_t(y) * W + x) * 4];
      const bool inside = int32_t(x) >= X && int32_t(x) < X + RW && int32_t(y) >= Y && int32_t(y) < Y + RH;
      const size_t top = (size_t(H - 1 - y) * W + x) * 4;
      for (int c = 0; c < 4; ++c) {
        shown[top + c] = t[c];
        want[top + c] = inside ? 255 : 0;
      }
      if (t[0] != want[top] || t[3] != want[top + 3]) ++wrong;
    }
  EXPECT_TRUE(put_test_png("dest_alpha_partial_snapshot.png", shown.data(), W, H, true));
  EXPECT_TRUE(put_test_png("dest_alpha_partial_snapshot_reference.png", want.data(), W, H, true));
  EXPECT_EQ(wrong, 0) << "texels other than the rectangle at (" << X << ", " << Y << ") of the target";
}

TEST_F(Im2dRenderer, TheRecordedFrameMaskHoldsForEveryLaterDraw) {
  qz_guest_write32(kQzglGameFrameMaskWord, 0);
  qzgl_mdleffect_frame_mask(0xFFFFFF);
  EXPECT_EQ(qzgl_frame_mask_get(), 0xFFFFFFu);
  frame(640, 448, 10.5f / 255.0f, 20.5f / 255.0f, 30.5f / 255.0f, 0);
  ASSERT_EQ(strip(10, 10, 50, 50, kRed), 1);
  ASSERT_EQ(strip(100, 10, 150, 50, kGreen), 1);
  qzgl_im2d_flush();
  auto px = read();
  for (uint32_t x : {20u, 120u}) {
    EXPECT_EQ(at(px, x, 20)[0], 10) << x;  // colour kept
    EXPECT_EQ(at(px, x, 20)[3], 255) << x;  // alpha written
  }
  qzgl_mdleffect_frame_mask(0);
  ASSERT_EQ(strip(10, 10, 50, 50, kRed), 1);
  qzgl_im2d_flush();
  px = read();
  EXPECT_TRUE(filled(px, 20, 20, kRed));
  // The game's own word is ORed in.
  qz_guest_write32(kQzglGameFrameMaskWord, 0xFF000000u);
  qzgl_mdleffect_frame_mask(0);
  EXPECT_EQ(qzgl_frame_mask_get(), 0xFF000000u);
  qzgl_mdleffect_frame_mask(0xFF);
  EXPECT_EQ(qzgl_frame_mask_get(), 0xFF0000FFu);
  qz_guest_write32(kQzglGameFrameMaskWord, 0);
  qzgl_mdleffect_frame_mask(0);
}

TEST_F(Im2dRenderer, AClampOverrideHoldsUntilCleared) {
  qzgl_mdleffect_clamp_set(0);
  int u = -1, v = -1;
  ASSERT_EQ(qzgl_gs_clamp_get(&u, &v), 1);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
  qzgl_mdleffect_clamp_set(0x1 | 0x2 << 2);
  ASSERT_EQ(qzgl_gs_clamp_get(&u, &v), 1);
  EXPECT_EQ(u, 1);
  EXPECT_EQ(v, 2);
  qzgl_mdleffect_clamp_clear();
  EXPECT_EQ(qzgl_gs_clamp_get(&u, &v), 0);
}

TEST_F(Im2dRenderer, AfterAContextLossTheNextDrawInitialisesAgainWithTheSamePixels) {
  if (!gl_test_context_loss_runs_here()) return;
  const float c[4] = {120, 60, 240, 200};
  auto scene = [&] {
    frame(640, 448);
    func_004d6b90(9, 0);
    ASSERT_EQ(strip(10, 10, 74, 40, c), 1);
    func_004d6b90(9, 1);
    ASSERT_EQ(strip(30, 20, 90, 60, kGreen), 1);
    func_004d6b90(9, 0);
    qzgl_im2d_flush();
  };
  scene();
  const auto before = read();
  ASSERT_EQ(qzgl_im2d_ready(), 1);
  ASSERT_EQ(strip(200, 200, 210, 210, c), 1);
  const uint32_t recoveries = qzgl_context_recoveries();
  // On the program's road the loss comes at a present, which draws the open batch first; at once,
  // the batch is dropped, not drawn.
  if (!gl_test_lose_context()) {
    EXPECT_EQ(qzgl_im2d_open_batches(), 0);
  }
  ASSERT_EQ(qzgl_context_recoveries(), recoveries + 1);
  EXPECT_EQ(qzgl_im2d_ready(), 0);
  EXPECT_EQ(qzgl_im2d_programs_built(), 0);
  EXPECT_EQ(qzgl_dest_alpha_texture(), 0u);
  scene();
  EXPECT_EQ(qzgl_im2d_ready(), 1);
  EXPECT_EQ(read(), before);
}

TEST_F(Im2dRenderer, BatchingOnAndOffGiveTheSameBytes) {
  auto scene = [&] {
    frame(640 * 3, 448 * 3);
    for (int i = 0; i < 40; ++i) {
      const float c[4] = {float(i * 6), float(255 - i * 5), 90, float(100 + i * 3)};
      SgpGsRenderStateSet(2, i % 3 ? 0x44 : 0);
      ASSERT_EQ(strip(float(i * 13 % 600), float(i * 29 % 400), float(i * 13 % 600 + 40), float(i * 29 % 400 + 30), c),
                1);
    }
    SgpGsRenderStateSet(2, 0);
    qzgl_im2d_flush();
  };
  scene();
  const auto batched = read();
  setenv("QZPC_IM2D_BATCH", "0", 1);
  qzgl_im2d_switches_reset();
  scene();
  EXPECT_EQ(read(), batched);
}

namespace {

// A menu-like frame through the device functions: a backdrop, panels with blended fills and
// borders as lines, rows of glyph-like sprites, a highlight bar, a fade over everything.
void draw_menu(Im2dRenderer& t, std::function<int(float, float, float, float, const float*)> quad) {
  const float backdrop[4] = {20, 30, 60, 255}, panel[4] = {40, 60, 140, 180}, glyph[4] = {240, 235, 210, 255},
              bar[4] = {250, 200, 60, 96}, border[4] = {220, 220, 255, 255}, fade[4] = {0, 0, 0, 64};
  SgpGsRenderStateSet(2, 0);
  quad(0, 0, 640, 448, backdrop);
  SgpGsRenderStateSet(2, 0x44);
  for (int p = 0; p < 3; ++p) {
    const float x0 = 32.0f + 200.0f * float(p), y0 = 40.0f + 12.5f * float(p);
    quad(x0, y0, x0 + 180, y0 + 300, panel);
    for (int row = 0; row < 8; ++row)
      for (int g = 0; g < 10; ++g) {
        const float gx = x0 + 12 + float(g) * 15.5f, gy = y0 + 20 + float(row) * 34;
        quad(gx, gy, gx + 9.25f, gy + 14, glyph);
        quad(gx + 3, gy + 14, gx + 6, gy + 18.5f, glyph);
      }
  }
  quad(232, 92.5f, 412, 118, bar);
  SgpGsRenderStateSet(2, 0);
  std::vector<SgIm2DVertex> lines;
  for (int p = 0; p < 3; ++p) {
    const float x0 = 32.0f + 200.0f * float(p), y0 = 40.0f + 12.5f * float(p);
    for (auto [x, y] : {std::pair{x0, y0}, {x0 + 180, y0}, {x0 + 180, y0 + 300}, {x0, y0 + 300}, {x0, y0}})
      lines.push_back(im2d_vertex(x, y, border));
    EXPECT_EQ(func_004edba0(2, t.guest_at(lines, kVerts + 0x60000), int32_t(lines.size())), 1);
    lines.clear();
  }
  SgpGsRenderStateSet(2, 0x44);
  quad(0, 0, 640, 448, fade);
  SgpGsRenderStateSet(2, 0);
  qzgl_im2d_flush();
}

}  // namespace

TEST_F(Im2dRenderer, AMenuFrameAtThreeTimesIsTheNativeFrameInWholeBlocks) {
  auto quad = [&](float x0, float y0, float x1, float y1, const float* c) { return strip(x0, y0, x1, y1, c); };
  frame(640, 448);
  draw_menu(*this, quad);
  const auto native = read();
  frame(1920, 1344);
  draw_menu(*this, quad);
  const auto big = read();
  size_t differ = 0;
  for (uint32_t y = 0; y < 1344; ++y)
    for (uint32_t x = 0; x < 1920; ++x)
      differ += std::memcmp(&big[(size_t(y) * 1920 + x) * 4], &native[(size_t(y / 3) * 640 + x / 3) * 4], 3) != 0;
  EXPECT_EQ(differ, 0u);
  // The backdrop faded: (20, 30, 60) less a quarter through the source-alpha blend.
  w_ = 640;
  h_ = 448;
  const uint8_t* corner = &native[(size_t(440) * 640 + 4) * 4];
  EXPECT_NEAR(corner[0], 20 * 0.75, 1.5);
  EXPECT_NEAR(corner[2], 60 * 0.75, 1.5);
  // Without batching: the same bytes.
  setenv("QZPC_IM2D_BATCH", "0", 1);
  qzgl_im2d_switches_reset();
  frame(640, 448);
  draw_menu(*this, quad);
  EXPECT_EQ(read(), native);
  const uint32_t W = 640 + 1920, H = 1344;
  std::vector<uint8_t> out(size_t(W) * H * 4, 0);
  for (uint32_t y = 0; y < H; ++y) {
    if (y < 448) std::memcpy(&out[size_t(y) * W * 4], &native[size_t(y) * 640 * 4], 640 * 4);
    std::memcpy(&out[(size_t(y) * W + 640) * 4], &big[size_t(y) * 1920 * 4], 1920 * 4);
  }
  EXPECT_TRUE(put_test_png("im2d-menu-frame.png", out.data(), W, H, true));
  // The bytes for the comparison of two test runs (worker threads on and off).
  if (const char* raw = getenv("QZPC_TEST_IM2D_CARD_RAW"); raw && *raw) {
    EXPECT_TRUE(replace_file(std::string(raw) + ".menu", {{big.data(), big.size()}, {native.data(), native.size()}}))
        << raw;
  }
}
