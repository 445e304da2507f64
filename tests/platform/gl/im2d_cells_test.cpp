// Logical cells on the CPU: rectangles found on the 1/16 grid, the runs of a draw and the cell
// kinds under the exact context.
#include "platform/gl/im2d_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <xmmintrin.h>
#include <vector>

#include "platform/gl/gl_load.h"
#include "sg/sg.h"
#include "sg/sg_mesh.h"

namespace {

// Feeds hand-made vertices to the rectangle finder, the draw splitter and the cell range function,
// and checks their results without drawing. cell_build leaves its runs, cells and leftover indices
// in a shared transport, and im2d_exact_context fills a shared context that later builds read to
// choose cell kinds. So the order is context first, then build, then qzgl_cell_transport. The
// helpers make vertices that agree in all but position unless a test alters one field, so a
// refusal or a change of kind comes from that field.
SgIm2DVertex vtx(float x, float y, float r = 255, float z = 100) {
  SgIm2DVertex v{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.r = r;
  v.g = 128;
  v.b = 64;
  v.a = 128;
  v.recipZ = 1;
  return v;
}

// Corners in strip order: (x0,y0), (x1,y0), (x0,y1), (x1,y1).
std::vector<SgIm2DVertex> strip(float x0, float y0, float x1, float y1) {
  return {vtx(x0, y0), vtx(x1, y0), vtx(x0, y1), vtx(x1, y1)};
}

// Floors to the sixteenth below: 74.97 x 16 = 1199.52, floored to 1199, gives 74.9375.
float grid(float v) { return std::floor(v * 16.0f) / 16.0f; }

// The first two entries scale x and y about the frame's centre; at 1 the virtual picture fills the
// frame.
const float kIdentity[4] = {1, 1, 0, 0};

// The switches and the exact context outlive a test, so each test starts with the variable unset
// and exact cells off; those that need exact cells set their own context.
class Cells : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QZPC_IM2D_EXACT");
    qzgl_cells_switches_reset();
    // The native size of 0 x 0 is what keeps exact cells off; a single zero side does the same in
    // the table of KindsFollowDepthColourAndTheExactContext.
    im2d_exact_context(640, 448, 640, 448, 0, 0, kIdentity, nullptr, 0, nullptr);  // disabled
  }
  // KindsFollowDepthColourAndTheExactContext ends with the variable at 0, which would otherwise
  // stay set for later tests in the process.
  void TearDown() override {
    unsetenv("QZPC_IM2D_EXACT");
    qzgl_cells_switches_reset();
  }
};

TEST_F(Cells, ASpriteOnTheSixteenthGridIsOneRectangle) {
  auto v = strip(10.03f, 20.01f, 74.97f, 40.5f);
  QzglCell c;
  ASSERT_EQ(cell_rectangle(kSgPrimTriStripType, v.data(), nullptr, 0, &c), 1);
  EXPECT_EQ(c.rect[0], 10.0f);
  EXPECT_EQ(c.rect[1], 20.0f);
  EXPECT_EQ(c.rect[2], grid(74.97f));
  // The literal keeps the check independent of the grid helper.
  EXPECT_EQ(c.rect[2], 74.9375f);
  EXPECT_EQ(c.rect[3], 40.5f);
  // A strip shares corners 1 and 2: no diagonal flag.
  EXPECT_EQ(uint32_t(c.flags), kCellFlatDepth | kCellOneColour);
  // The covered cells at 640x448: x 10 to 74, y 20 to 40.
  const uint32_t vs[2] = {640, 448};
  // first is inclusive and end exclusive, both rounded up from the edge: 74.9375 gives end 75 and
  // 40.5 gives 41, while an edge already on a whole number stays.
  int32_t first[2], end[2];
  qzgl_cell_range(c.rect, vs, vs, kIdentity, first, end);
  EXPECT_EQ(first[0], 10);
  EXPECT_EQ(end[0], 75);
  EXPECT_EQ(first[1], 20);
  EXPECT_EQ(end[1], 41);
}

TEST_F(Cells, ListAndFanRectanglesSharingCornersZeroAndThreeCarryTheDiagonal) {
  auto v = strip(8, 8, 24, 40);
  // Triangles (0,1,3) and (0,3,2) meet along 0-3, where a strip's two triangles meet along 1-2.
  std::vector<SgIm2DVertex> list = {v[0], v[1], v[3], v[0], v[3], v[2]};
  QzglCell c;
  ASSERT_EQ(cell_rectangle(kSgPrimTriList, list.data(), nullptr, 0, &c), 1);
  EXPECT_EQ(uint32_t(c.flags) & kCellDiagonal, kCellDiagonal);
  std::vector<SgIm2DVertex> fan = {v[0], v[1], v[3], v[2]};  // (0,1,3) and (0,3,2)
  ASSERT_EQ(cell_rectangle(kSgPrimTriFan, fan.data(), nullptr, 0, &c), 1);
  EXPECT_EQ(uint32_t(c.flags) & kCellDiagonal, kCellDiagonal);
  // Indexed: the same list through indices.
  const uint32_t idx[6] = {0, 1, 3, 0, 3, 2};
  ASSERT_EQ(cell_rectangle(kSgPrimTriList, v.data(), idx, 0, &c), 1);
  EXPECT_EQ(c.rect[2], 24.0f);
  EXPECT_EQ(c.rect[3], 40.0f);
}

TEST_F(Cells, PairsThatAreNotOneRectangleAreRefused) {
  auto v = strip(8, 8, 24, 40);
  struct Case {
    const char* what;
    std::vector<SgIm2DVertex> list;
  };
  // Only the red differs, so the positions still form a rectangle and the colour alone must cause
  // the refusal.
  SgIm2DVertex colour3 = v[3];
  colour3.r = 10;
  SgIm2DVertex u3 = v[3];
  u3.u = 0.5f;
  SgIm2DVertex off = vtx(16, 40);
  // x 25 widens the bounding box to 8..25, which leaves the corners at x 24 off it.
  SgIm2DVertex skew = vtx(25, 40);
  // In the last row 8.05 x 16 = 128.8 floors to 128, which is 8 again: the width is zero on the
  // grid though the floats differ.
  std::vector<Case> cases = {
      {"a different colour at a shared corner", {v[0], v[1], v[3], v[0], colour3, v[2]}},
      {"a different u at a shared corner", {v[0], v[1], v[3], v[0], u3, v[2]}},
      {"a vertex off the box corners", {v[0], v[1], v[3], v[0], v[3], off}},
      {"not axis-aligned", {v[0], v[1], v[3], v[0], skew, v[2]}},
      {"sharing corners 0 and 1 (overlapping)", {v[0], v[1], v[2], v[0], v[1], v[3]}},
      {"one triangle twice", {v[0], v[1], v[2], v[0], v[1], v[2]}},
      {"a corner twice in a triangle", {v[0], v[1], v[1], v[0], v[3], v[2]}},
      {"zero width", {vtx(8, 8), vtx(8.05f, 8), vtx(8, 40), vtx(8, 8), vtx(8, 40), vtx(8.05f, 40)}},
  };
  for (const Case& k : cases) {
    QzglCell c;
    EXPECT_EQ(cell_rectangle(kSgPrimTriList, k.list.data(), nullptr, 0, &c), 0) << k.what;
    EXPECT_EQ(cell_build(kSgPrimTriList, k.list.data(), nullptr, 6), 0) << k.what;
  }
  // Positions within one sixteenth are one corner; q of 0, of -1 and of a denormal are all 1 (a
  // denormal reads as 0 where the drawing flushes them, as the plain path's does), whether or not
  // this thread flushes denormals itself.
  const unsigned csr = _mm_getcsr();
  // 0x8040 is flush-to-zero (0x8000) and denormals-are-zero (0x0040). With both clear a denormal q
  // compares as greater than 0, so a plain test for q above 0 would keep it.
  for (unsigned mode : {csr, csr & ~0x8040u}) {
    _mm_setcsr(mode);
    for (float q : {0.0f, -1.0f, std::numeric_limits<float>::denorm_min(), 1e-39f}) {
      SCOPED_TRACE(q);
      SgIm2DVertex near3 = v[3];
      // 24.03 x 16 = 384.48 floors to 384, so this is still corner 24.
      near3.x += 0.03f;
      near3.recipZ = q;
      SgIm2DVertex v3 = v[3];
      v3.recipZ = q;
      std::vector<SgIm2DVertex> ok = {v[0], v[1], v3, v[0], near3, v[2]};
      QzglCell c;
      // An ASSERT failing here would return before the restore below and leave the thread's MXCSR
      // changed.
      EXPECT_EQ(cell_rectangle(kSgPrimTriList, ok.data(), nullptr, 0, &c), 1);
      EXPECT_EQ(c.uvq[3][2], 1.0f) << std::hex << "MXCSR " << mode;
    }
  }
  // MXCSR belongs to the thread, so later tests would inherit the cleared bits.
  _mm_setcsr(csr);
}

TEST_F(Cells, ADrawBecomesRunsOfTrianglesAndCellsInOrder) {
  // List: a lone triangle, a rectangle, a lone triangle, two rectangles.
  auto a = strip(0, 0, 16, 16), b = strip(32, 0, 48, 16), d = strip(64, 0, 80, 16);
  std::vector<SgIm2DVertex> list = {vtx(100, 100), vtx(110, 100), vtx(105, 110),
                                    a[0], a[1], a[3], a[0], a[3], a[2],
                                    vtx(200, 100), vtx(210, 100), vtx(205, 110),
                                    b[0], b[1], b[3], b[0], b[3], b[2],
                                    d[0], d[1], d[3], d[0], d[3], d[2]};
  ASSERT_EQ(cell_build(kSgPrimTriList, list.data(), nullptr, int32_t(list.size())), 1);
  const QzglCellTransport& t = qzgl_cell_transport();
  ASSERT_EQ(t.run_count, 4);
  // Each run is kind, first, count. For kind 0 these count entries of the index list, for cells
  // entries of the cell array: {0, 3, 3} is the second lone triangle, {1, 1, 2} the last two
  // rectangles, merged because no triangle lies between them.
  const QzglCellRun want[4] = {{0, 0, 3}, {1, 0, 1}, {0, 3, 3}, {1, 1, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.runs[i].kind, want[i].kind) << i;
    EXPECT_EQ(t.runs[i].first, want[i].first) << i;
    EXPECT_EQ(t.runs[i].count, want[i].count) << i;
  }
  ASSERT_EQ(t.index_count, 6);
  // Only leftover triangles get indices, and they name the draw's own vertices: the second one
  // starts after 3 + 6 = 9.
  const uint32_t idx[6] = {0, 1, 2, 9, 10, 11};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.indices[i], idx[i]);
  ASSERT_EQ(t.cell_count, 3);
  EXPECT_EQ(t.cells[2].rect[0], 64.0f);
  // A strip of two sprites joined by degenerate triangles: cells from triangles 0-1 and 6-7, triangles 2 to 5
  // between them.
  std::vector<SgIm2DVertex> s = {a[0], a[1], a[2], a[3], a[3], b[0], b[0], b[1], b[2], b[3]};
  ASSERT_EQ(cell_build(kSgPrimTriStripType, s.data(), nullptr, int32_t(s.size())), 1);
  const QzglCellTransport& u = qzgl_cell_transport();
  EXPECT_EQ(u.cell_count, 2);
  ASSERT_EQ(u.run_count, 3);
  EXPECT_EQ(u.runs[1].kind, 0);
  // Four joining triangles of three indices each; they are kept though they have no area.
  EXPECT_EQ(u.runs[1].count, 12);
  EXPECT_EQ(u.cells[1].rect[0], 32.0f);
  // No rectangle: nothing.
  std::vector<SgIm2DVertex> tri = {vtx(0, 0), vtx(10, 0), vtx(5, 10)};
  EXPECT_EQ(cell_build(kSgPrimTriList, tri.data(), nullptr, 3), 0);
}

TEST_F(Cells, ManySpritesGrowTheTransport) {
  std::vector<SgIm2DVertex> list;
  for (int i = 0; i < 1000; ++i) {
    // Forty sprites a row at a pitch of 16 and 15 wide, so neighbours never touch.
    auto q = strip(float(i % 40) * 16, float(i / 40) * 16, float(i % 40) * 16 + 15, float(i / 40) * 16 + 15);
    list.insert(list.end(), {q[0], q[1], q[3], q[0], q[3], q[2]});
  }
  ASSERT_EQ(cell_build(kSgPrimTriList, list.data(), nullptr, int32_t(list.size())), 1);
  const QzglCellTransport& t = qzgl_cell_transport();
  ASSERT_EQ(t.run_count, 1);
  EXPECT_EQ(t.runs[0].count, 1000);
  // The last cell is in column 39 and row 24, at (624, 384).
  EXPECT_EQ(t.cells[999].rect[0], float(999 % 40) * 16);
  EXPECT_EQ(t.cells[999].rect[1], float(999 / 40) * 16);
}

TEST_F(Cells, KindsFollowDepthColourAndTheExactContext) {
  auto flat = strip(8, 8, 24, 40);
  auto grad = flat;
  grad[3].r = 0;
  auto deep = flat;
  // One corner at another depth is enough to lose the flat depth, and that decides the kind before
  // colour or the exact context does.
  deep[3].z = 200;
  auto kind_of = [](std::vector<SgIm2DVertex>& v) {
    EXPECT_EQ(cell_build(kSgPrimTriStripType, v.data(), nullptr, 4), 1);
    return qzgl_cell_transport().runs[0].kind;
  };
  EXPECT_EQ(kind_of(flat), 1);
  EXPECT_EQ(kind_of(grad), 1);
  EXPECT_EQ(kind_of(deep), 2);
  // 3x integer upscale: exact cells, one colour 3, else 4; depth still 2.
  im2d_exact_context(640, 448, 1920, 1344, 640, 448, kIdentity, nullptr, 0, nullptr);
  // A reference to the shared context: the checks below see each later im2d_exact_context call
  // through it.
  const QzglCellContext& c = qzgl_cell_context();
  EXPECT_EQ(c.enabled, 1);
  EXPECT_EQ(c.x_int, 1);
  EXPECT_EQ(c.xk[0], 3);
  EXPECT_EQ(c.xk[1], 3);
  EXPECT_EQ(kind_of(flat), 3);
  EXPECT_EQ(kind_of(grad), 4);
  EXPECT_EQ(kind_of(deep), 2);
  // x_int asks for whole ratios on both axes, which may differ (1920 x 896 is 3 and 2), but not
  // above 64: 1024 / 16 passes and 1040 / 16 = 65 does not. 40960 / 640 is 64 too, yet (640 + 4) x
  // 2 x 40960 is far over the size limit tested below.
  struct Case {
    uint32_t pw, ph, nw, nh;
    int enabled, x_int;
  } cases[] = {
      {1000, 700, 640, 448, 1, 0},  {640, 448, 640, 448, 1, 1},   {40960, 28672, 640, 448, 0, 0},
      {6000, 4000, 640, 448, 1, 0}, {1920, 1344, 0, 448, 0, 0},   {1920, 896, 640, 448, 1, 1},
      {1040, 1040, 16, 16, 1, 0},   {1024, 1024, 16, 16, 1, 1},
  };
  for (const Case& k : cases) {
    im2d_exact_context(640, 448, k.pw, k.ph, k.nw, k.nh, kIdentity, nullptr, 0, nullptr);
    EXPECT_EQ(c.enabled, k.enabled) << k.pw << "x" << k.ph;
    EXPECT_EQ(c.x_int, k.x_int) << k.pw << "x" << k.ph;
  }
  // (640 + 4) x 2 x 12000 = 15,456,000 is below 16,000,000; 13000 is not.
  im2d_exact_context(640, 448, 12000, 448, 640, 448, kIdentity, nullptr, 0, nullptr);
  EXPECT_EQ(c.enabled, 1);
  // (640 + 4) x 2 x 13000 = 16,744,000.
  im2d_exact_context(640, 448, 13000, 448, 640, 448, kIdentity, nullptr, 0, nullptr);
  EXPECT_EQ(c.enabled, 0);
  // The switch off: plain cells.
  setenv("QZPC_IM2D_EXACT", "0", 1);
  // The reset has to follow the setenv and precede the context call for the new value to count.
  qzgl_cells_switches_reset();
  im2d_exact_context(640, 448, 1920, 1344, 640, 448, kIdentity, nullptr, 0, nullptr);
  EXPECT_EQ(c.enabled, 0);
  EXPECT_EQ(kind_of(flat), 1);
}

TEST_F(Cells, WithACanvasClipOnlyCellsInsideItAreExact) {
  // 4:3 in a 960-wide frame (aspect 1.5): canvas (2/3, 1, 0, 0), clip x -2/3 .. 2/3.
  const float canvas[4] = {2.0f / 3.0f, 1, 0, 0}, clip[4] = {-2.0f / 3.0f, -1, 2.0f / 3.0f, 1};
  // 2880 x 1344 is three times the native 960 x 448 on both axes, so only the clip can keep a cell
  // from being exact.
  im2d_exact_context(640, 448, 2880, 1344, 960, 448, canvas, clip, 1, nullptr);
  auto kind_of = [](std::vector<SgIm2DVertex> v) {
    EXPECT_EQ(cell_build(kSgPrimTriStripType, v.data(), nullptr, 4), 1);
    return qzgl_cell_transport().runs[0].kind;
  };
  EXPECT_EQ(kind_of(strip(270, 100, 370, 200)), 3);
  EXPECT_EQ(kind_of(strip(0, 0, 100, 448)), 3) << "the edge cells' centres lie inside";
  // A cell crossing the clip is still built, but as a plain one.
  EXPECT_EQ(kind_of(strip(-10, 100, 100, 200)), 1) << "reaches outside the clip";
  EXPECT_EQ(kind_of(strip(600, 100, 700, 200)), 1);
  // The covered native cells: virtual x 270 -> native 160 + 270 = 430 (each virtual pixel is one
  // native pixel at 2/3 of 1.5).
  const uint32_t vs[2] = {640, 448}, ns[2] = {960, 448};
  const float rect[4] = {270, 100, 370, 200};
  int32_t first[2], end[2];
  // The virtual and native widths differ here, so the centred canvas adds (960 - 640) / 2 = 160 to
  // x; y passes unchanged. The right edge 370 lands on 530 exactly, and that cell is left out.
  qzgl_cell_range(rect, vs, ns, canvas, first, end);
  EXPECT_EQ(first[0], 430);
  EXPECT_EQ(end[0], 530);
  EXPECT_EQ(first[1], 100);
  EXPECT_EQ(end[1], 200);
}

}  // namespace
