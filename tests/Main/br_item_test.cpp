// The stock-over backdrop over a planted sprite set, with the kernel's task system, stand-in
// engine memory and a recording draw seam: the task and record it makes, the opening and closing
// counters with the frame slides and band corners (console-float patterns), the draw order, the
// end of the task; the frame and part quads; the card game's overlay record set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/br_item.h"
#include "Main/OpEd/op_draw.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kSet = 0x1D00000, kFrames = 0x1D00200, kRasters = 0x1D08000, kCamera = 0x1D09000;
constexpr GuestAddress kOverlay = 0x1D0A000;
constexpr int32_t kFrameCount = 60;

std::vector<int> gAsserts;
void on_assert(const char* source, int line) {
  if (std::string(source) == "src/Main/Battle/Result/br_item") gAsserts.push_back(line);
}

GuestAddress raster_at(int i) { return kRasters + 0x100 * i; }

SprFrame& frame(int n) { return qz_guest_ptr<SprFrame>(kFrames)[n]; }
void plant_frame(int n, int32_t l, int32_t t, int32_t r, int32_t b, int32_t tex) {
  SprFrame& f = frame(n);
  f.left = l, f.top = t, f.right = r, f.bottom = b, f.textureIndex = tex;
  f.colourTopLeft = f.colourTopRight = f.colourBottomRight = f.colourBottomLeft = 0x80808080u;
}

// Rasters 0: 1024 x 512 (the picture), 1: 256 x 128, 2: 128 x 128.
void plant_set() {
  std::memset(qz_g2h(kSet), 0, 0x9000);
  auto* set = qz_guest_ptr<SprSet>(kSet);
  set->state = kSprSetLoaded;
  set->frameTable = kFrames;
  set->frameCount = kFrameCount;
  const int32_t sizes[3][2] = {{1024, 512}, {256, 128}, {128, 128}};
  for (int i = 0; i < 3; ++i) {
    set->rasters[i] = raster_at(i);
    auto* r = qz_guest_ptr<SgRaster>(raster_at(i));
    r->width = sizes[i][0], r->height = sizes[i][1];
  }
  plant_frame(52, 0, 0, 90, 77, 1);     // 90 x 77
  plant_frame(53, 100, 0, 160, 40, 1);  // 60 x 40
  plant_frame(54, 0, 80, 70, 110, 2);   // 70 x 30
  plant_frame(58, 0, 0, 640, 448, 0);
  frame(52).colourTopRight = 0x40804001u;
  frame(52).colourBottomRight = 0xFF818000u;
  frame(52).colourBottomLeft = 0x10203040u;
}

// ---- The draw seam ----
std::vector<std::string> gLog;
std::string quad_name(const SgIm2DVertex* v) {
  const BrStockOverWork* w = brItemStockOverWork();
  if (!w) return "?";
  const struct {
    const void* q;
    const char* name;
  } fields[] = {{&w->maskBandQuad, "mask"},   {&w->darkBandQuad, "dark"},   {&w->lightBandQuad, "light"},
                {&w->screenQuad, "screen"},   {&w->frame52Quad, "f52"},     {&w->frame53Quad, "f53"},
                {&w->frame54Quad, "f54"},     {&w->pictureQuad, "picture"}, {w->cornerTriangle, "corner"}};
  for (const auto& f : fields)
    if (f.q == v) return f.name;
  return "?";
}
std::string raster_name(uint32_t r) {
  if (r == 0) return "none";
  for (int i = 0; i < 3; ++i)
    if (r == raster_at(i)) return "R" + std::to_string(i);
  return "?";
}
void render_state(uint32_t s, uint32_t v) {
  gLog.push_back(s == kOpStateRaster ? "raster " + raster_name(v) : std::to_string(s) + "=" + std::to_string(v));
}
int gs_state(int32_t s, uint32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "gs %d=0x%X", s, v);
  gLog.push_back(b);
  return 1;
}
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  const std::string name = quad_name(v);
  if (n == 4 && a == 0 && b == 1 && c == 2) return gLog.push_back(name);
  // The second triangle of the quad just drawn completes it.
  if (n == 4 && a == 0 && b == 2 && c == 3 && !gLog.empty() && gLog.back() == name) return;
  gLog.push_back("tri " + name + " " + std::to_string(n) + ":" + std::to_string(a) + std::to_string(b) +
                 std::to_string(c));
}
const OpDrawCalls kDraw = {render_state, gs_state, triangle};

class BrItemTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    plant_set();
    // A main camera with near 2 and far 1000, and the near screen z 10.
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(kCamera)->nearPlane = 2.0f;
    qz_guest_ptr<SgCamera>(kCamera)->farPlane = 1000.0f;
    qz_guest_write32(kwln::kMainCamera, kCamera);
    const float near_z = 10.0f;
    std::memcpy(qz_g2h(kBpNearScreenZ), &near_z, 4);
    gAsserts.clear(), gLog.clear();
    Q_AssertObserve(on_assert);
    opDrawUseCalls(&kDraw);
    parent_ = kwlnTaskCreate(nullptr, "trade panel", 6000, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (brItemStockOverWork()) brItemDestroyStockOverBgTask(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    qz_guest_write32(kwln::kMainCamera, 0);
  }
  // One kernel pass; the backdrop's record while it exists.
  BrStockOverWork* pass() {
    kwlnTaskMain();
    return brItemStockOverWork();
  }
  KwlnTask* create() {
    KwlnTask* t = brItemCreateStockOverBgTask(parent_, kSet);
    w_ = brItemStockOverWork();
    return t;
  }
  QzpcEeFloatModeScope float_mode_;
  KwlnTask* parent_ = nullptr;
  BrStockOverWork* w_ = nullptr;
};

uint32_t bits(float f) { return qzpc_ee_bits(f); }
void expect_corners(const BpQuad& q, const std::vector<uint32_t>& want) {
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bits(q.v[i].x), want[2 * i]);
    EXPECT_EQ(bits(q.v[i].y), want[2 * i + 1]);
  }
}
void expect_colour(const BpVertex& v, float r, float g, float b, float a) {
  EXPECT_EQ(v.r, r);
  EXPECT_EQ(v.g, g);
  EXPECT_EQ(v.b, b);
  EXPECT_EQ(v.a, a);
}

TEST_F(BrItemTest, CreationMakesTheTaskAndTheFrameQuads) {
  KwlnTask* task = create();
  ASSERT_NE(task, nullptr);
  ASSERT_NE(w_, nullptr);
  EXPECT_STREQ(task->name, "stock over bg");
  EXPECT_EQ(task->priority, 6325u);
  EXPECT_EQ(task->startDelay, 1);
  EXPECT_EQ(task->destroyDelay, 2);
  EXPECT_EQ(task->parent, qz_h2g(parent_));
  EXPECT_EQ(task->work, qz_h2g(w_));
  EXPECT_EQ(brItemStockOverTask(), task);
  EXPECT_EQ(engine_standin::state().next - qz_h2g(w_), 2256u);
  EXPECT_EQ(w_->flags, kBrStockOverActive | kBrStockOverAnimating);
  EXPECT_EQ(w_->mode, kBrStockOverOpening);
  EXPECT_EQ(w_->counter, 0);
  EXPECT_EQ(w_->spriteSet, kSet);

  // Frame 52: texels 0..90 x 0..77 of the 256 x 128 raster; colours (c x 255) >> 7 in 8 bits.
  const BpQuad& q = w_->frame52Quad;
  EXPECT_EQ(q.v[0].u, 0.0f);
  EXPECT_EQ(bits(q.v[1].u), bits(qzpc_ee_div(90.0f, 256.0f)));
  EXPECT_EQ(bits(q.v[2].v), bits(qzpc_ee_div(77.0f, 128.0f)));
  EXPECT_EQ(q.v[3].u, 0.0f);
  EXPECT_EQ(q.v[3].v, q.v[2].v);
  expect_colour(q.v[0], 255, 255, 255, 255);
  expect_colour(q.v[1], 127, 255, 127, 1);
  expect_colour(q.v[2], 252, 0, 255, 0);  // 0xFF and 0x81 wrap
  expect_colour(q.v[3], 31, 63, 95, 127);
  EXPECT_EQ(q.v[0].recipZ, 0.5f);
  // Depth layers: screen 10, frames 30, picture and corner triangle 50.
  EXPECT_EQ(bits(w_->screenQuad.v[2].z), bits(func_0021ea00(10)));
  EXPECT_EQ(bits(w_->frame54Quad.v[1].z), bits(func_0021ea00(30)));
  EXPECT_EQ(bits(w_->pictureQuad.v[3].z), bits(func_0021ea00(50)));
  EXPECT_EQ(bits(w_->cornerTriangle[2].z), bits(func_0021ea00(50)));
  EXPECT_NE(func_0021ea00(10), func_0021ea00(30));
  expect_colour(w_->screenQuad.v[1], 255, 255, 255, 0);
  EXPECT_EQ(w_->screenQuad.v[2].x, 640.0f);
  EXPECT_EQ(w_->screenQuad.v[2].y, 448.0f);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrItemTest, OpeningSlidesTheFramesInAndRests) {
  create();
  // The start position depends on frame 52's height: 77 high starts at (89, -77).
  w_->counter = -1;
  FUN_0025da30();
  EXPECT_EQ(w_->frame52Quad.v[0].x, 89.0f);
  EXPECT_EQ(w_->frame52Quad.v[0].y, -77.0f);
  brItem0025d9e0();

  // The first update already lays out n = 1.
  struct Case {
    int32_t n;
    uint32_t x52, y52, x53, y53, x54, y54;
  };
  const Case cases[] = {
      {1, 0x4290CCCD, 0xC271999A, 0x43132AAB, 0xC172AAAA, 0x43702AAB, 0xC2CC5555},
      {3, 0x421CCCCD, 0xC1D9999A, bits(97.5f), bits(34.5f), bits(190.5f), bits(-52.5f)},
      {6, bits(6.0f), bits(6.0f), bits(23.0f), bits(109.0f), bits(116.0f), bits(22.0f)},
      {10, bits(6.0f), bits(6.0f), bits(23.0f), bits(109.0f), bits(116.0f), bits(22.0f)},
  };
  int32_t at = 0;
  for (const Case& c : cases) {
    for (; at < c.n; ++at) ASSERT_NE(pass(), nullptr);
    SCOPED_TRACE(c.n);
    EXPECT_EQ(w_->counter, c.n);
    EXPECT_EQ(w_->flags, kBrStockOverActive | kBrStockOverAnimating);
    EXPECT_EQ(bits(w_->frame52Quad.v[0].x), c.x52);
    EXPECT_EQ(bits(w_->frame52Quad.v[0].y), c.y52);
    EXPECT_EQ(bits(w_->frame53Quad.v[0].x), c.x53);
    EXPECT_EQ(bits(w_->frame53Quad.v[0].y), c.y53);
    EXPECT_EQ(bits(w_->frame54Quad.v[0].x), c.x54);
    EXPECT_EQ(bits(w_->frame54Quad.v[0].y), c.y54);
    // Each quad has its frame's size and full alpha.
    EXPECT_EQ(w_->frame53Quad.v[2].x - w_->frame53Quad.v[0].x, 60.0f);
    EXPECT_EQ(w_->frame54Quad.v[2].y - w_->frame54Quad.v[0].y, 30.0f);
    expect_colour(w_->frame52Quad.v[1], 255, 255, 255, 255);
  }
  // At rest: the counter stays at 10 and the animating bit falls; the task goes on.
  ASSERT_NE(pass(), nullptr);
  EXPECT_EQ(w_->counter, 10);
  EXPECT_EQ(w_->flags, kBrStockOverActive);
  for (int i = 0; i < 5; ++i) ASSERT_NE(pass(), nullptr);
  EXPECT_EQ(kwlnTaskGetState(brItemStockOverTask()), kKwlnTaskRunning);
}

TEST_F(BrItemTest, BandCornersFollowTheConsoleFloatRules) {
  create();
  // s = console sqrt 2 = 0x3FB504F3. Opening n = 1: the mask's k = ((1/8) x 1088) / s.
  pass();
  expect_corners(w_->maskBandQuad,
                 {bits(320), bits(-320), bits(-224), bits(224), 0xC2FFAABD, 0x43A01550, 0x43D01550, 0xC35FD55F});
  // The dark band 108 wide, the light band 128 wide at any opening frame.
  expect_corners(w_->darkBandQuad,
                 {bits(320), bits(-320), bits(-224), bits(224), bits(-116), bits(332), 0x43D60000, 0xC3540000});
  expect_corners(w_->lightBandQuad,
                 {bits(320), bits(-320), bits(-224), bits(224), 0xC2C00000, bits(352), bits(448), bits(-192)});
  expect_colour(w_->maskBandQuad.v[0], 0, 0, 0, 0);
  expect_colour(w_->darkBandQuad.v[2], 4, 41, 70, 255);
  expect_colour(w_->lightBandQuad.v[3], 79, 164, 255, 255);
  EXPECT_EQ(bits(w_->maskBandQuad.v[0].z), bits(func_0021ea00(50)));
  EXPECT_EQ(bits(w_->darkBandQuad.v[0].z), bits(func_0021ea00(35)));
  // From n = 8 the mask covers the screen: k = 1088 / s.
  for (int i = 1; i < 8; ++i) pass();
  EXPECT_EQ(w_->counter, 8);
  EXPECT_EQ(bits(w_->maskBandQuad.v[3].x), 0x44882AA1u);

  // Closing n = 5 (t = 1/2).
  brItem0025f570();
  for (int i = 0; i < 5; ++i) pass();
  EXPECT_EQ(w_->counter, 5);
  expect_corners(w_->maskBandQuad,
                 {0x425109E8, 0x43FA213D, 0x4415109E, 0xC22EF618, bits(864), bits(224), bits(320), bits(768)});
  expect_corners(w_->darkBandQuad,
                 {0x440C2D09, 0xC29E97B8, 0x4185A120, 0x43E85A12, 0x4318FCEA, 0x44163F3A, 0x442E3F3A, 0x4263F3A8});
  expect_colour(w_->darkBandQuad.v[1], 4, 41, 70, 127);
  EXPECT_EQ(bits(w_->lightBandQuad.v[0].x), 0x4414C0C5u);
  EXPECT_EQ(bits(w_->lightBandQuad.v[0].y), 0xC233F3B0u);
  EXPECT_EQ(bits(w_->lightBandQuad.v[2].x), 0x432CFCEAu);
  EXPECT_EQ(bits(w_->lightBandQuad.v[2].y), 0x441B3F3Au);

  // n = 10: the mask has no area, the dark band is gone, the light band lies past the corner.
  for (int i = 5; i < 10; ++i) pass();
  EXPECT_EQ(w_->counter, 10);
  expect_corners(w_->maskBandQuad,
                 {bits(320), bits(768), bits(864), bits(224), bits(864), bits(224), bits(320), bits(768)});
  expect_corners(w_->darkBandQuad, {0, 0, 0, 0, 0, 0, 0, 0});
  expect_colour(w_->darkBandQuad.v[0], 4, 41, 70, 0);
  EXPECT_EQ(bits(w_->lightBandQuad.v[0].x), 0x4457FFFFu);
  EXPECT_EQ(bits(w_->lightBandQuad.v[0].y), 0x435FFFFEu);
  EXPECT_EQ(bits(w_->lightBandQuad.v[3].x), 0x44767E75u);
  EXPECT_EQ(bits(w_->lightBandQuad.v[3].y), 0x43ACFCEAu);
}

TEST_F(BrItemTest, ClosingSlidesOutFadesAndEndsTheTask) {
  create();
  for (int i = 0; i < 3; ++i) pass();
  // The closing during the opening restarts the counter; the frames jump to the closing at once.
  brItem0025f570();
  EXPECT_EQ(w_->counter, 0);
  EXPECT_EQ(w_->mode, kBrStockOverClosing);
  pass();
  EXPECT_EQ(w_->counter, 1);
  EXPECT_EQ(bits(w_->frame52Quad.v[0].x), 0x42600000u);
  EXPECT_EQ(bits(w_->frame53Quad.v[0].x), 0x42920000u);
  EXPECT_EQ(bits(w_->frame53Quad.v[0].y), 0x431F0000u);
  expect_colour(w_->frame54Quad.v[2], 255, 255, 255, 170);
  pass(), pass();
  EXPECT_EQ(w_->frame52Quad.v[0].x, 156.0f);
  EXPECT_EQ(w_->frame53Quad.v[0].y, 259.0f);
  EXPECT_EQ(w_->frame54Quad.v[0].x, 266.0f);
  EXPECT_EQ(w_->frame54Quad.v[0].y, 172.0f);
  expect_colour(w_->frame52Quad.v[0], 255, 255, 255, 0);

  // Counter 10 after ten updates; the next clears both bits, draws once more and ends.
  const GuestAddress record = qz_h2g(w_);
  for (int i = 3; i < 10; ++i) ASSERT_NE(pass(), nullptr);
  EXPECT_EQ(w_->counter, 10);
  EXPECT_EQ(w_->flags & kBrStockOverActive, kBrStockOverActive);
  KwlnTask* task = brItemStockOverTask();
  gLog.clear();
  kwlnTaskMain();
  EXPECT_FALSE(gLog.empty());
  EXPECT_EQ(gLog.back(), "f54");
  EXPECT_EQ(w_->flags, 0u);
  EXPECT_EQ(w_->counter, 10);
  EXPECT_EQ(kwlnTaskGetState(task), kKwlnTaskEnding);
  // Ending: no more layouts or draws before the destroy frees the record.
  gLog.clear();
  kwlnTaskMain();
  EXPECT_TRUE(gLog.empty());
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(brItemStockOverWork(), nullptr);
  EXPECT_EQ(brItemStockOverTask(), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("stock over bg"), nullptr);
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), record), freed.end());
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrItemTest, DrawsInItsFixedOrder) {
  create();
  pass();
  const std::vector<std::string> head = {
      "9=2", "20=2", "8=1", "6=0", "gs 3=0x717FB", "gs 2=0x44", "raster none", "screen",
      "20=2", "8=1", "6=0", "gs 3=0x717FB", "gs 2=0x44", "raster none", "mask",
      "8=0", "6=1", "raster R0", "picture", "raster none", "tri corner 3:012",
      "8=1", "6=1", "gs 3=0x717FB", "gs 2=0x44", "6=1", "6=1", "8=1", "raster none", "light"};
  const std::vector<std::string> tail = {"raster none", "dark", "6=1", "6=1", "8=0", "raster R1", "f52",
                                         "raster R1", "f53", "raster R2", "f54"};
  for (int mode : {kBrStockOverOpening, kBrStockOverClosing}) {
    SCOPED_TRACE(mode);
    gLog.clear();
    FUN_0025ed40();
    std::vector<std::string> want = head;
    want.push_back(mode == kBrStockOverClosing ? "6=0" : "6=1");
    want.push_back(mode == kBrStockOverClosing ? "8=0" : "8=1");
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(gLog, want);
    brItem0025f570();
  }
}

TEST_F(BrItemTest, WithoutARecordEveryOperationAssertsAndTouchesNothing) {
  brItem0025d8a0(kSet);
  brItem0025d9e0();
  brItem0025f570();
  FUN_0025da30();
  FUN_0025ed40();
  EXPECT_EQ(gAsserts, std::vector<int>(5, 117));
  EXPECT_TRUE(gLog.empty());
  // No memory: no task and no record.
  engine_standin::state().fail = true;
  EXPECT_EQ(brItemCreateStockOverBgTask(parent_, kSet), nullptr);
  EXPECT_EQ(brItemStockOverWork(), nullptr);
}

TEST_F(BrItemTest, PartQuadsReadOneTexelEdgesAndCornersWithTheFlips) {
  // Frame 53: texels 100..160 x 0..40 of the 256 x 128 raster.
  struct Case {
    int32_t part;
    uint8_t flags;
    int32_t l, t, r, b;  // expected texel bounds, in the order uL, vT, uR, vB
  };
  const Case cases[] = {
      {0, 0, 100, 0, 160, 1},   {1, 0, 159, 0, 160, 40},  {2, 0, 100, 39, 160, 40}, {3, 0, 100, 0, 101, 40},
      {4, 0, 159, 0, 160, 1},   {5, 0, 159, 39, 160, 40}, {6, 0, 100, 39, 101, 40}, {7, 0, 100, 0, 101, 1},
      // Mirrored columns, u exchanged: the right edge reads the leftmost column.
      {1, kSprFlipHorizontal, 101, 0, 100, 40}, {7, kSprFlipHorizontal, 160, 0, 159, 1},
      // Mirrored rows, v exchanged.
      {0, kSprFlipVertical, 100, 40, 160, 39}, {6, kSprFlipVertical, 100, 1, 101, 0},
      {4, kSprFlipHorizontal | kSprFlipVertical, 101, 40, 100, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part * 10 + c.flags);
    frame(53).flags = c.flags;
    float uv[4] = {-1, -1, -1, -1};
    sflPsel00260430(kSet, 53, uv, c.part);
    EXPECT_EQ(bits(uv[0]), bits(qzpc_ee_div(float(c.l), 256.0f)));
    EXPECT_EQ(bits(uv[1]), bits(qzpc_ee_div(float(c.t), 128.0f)));
    EXPECT_EQ(bits(uv[2]), bits(qzpc_ee_div(float(c.r), 256.0f)));
    EXPECT_EQ(bits(uv[3]), bits(qzpc_ee_div(float(c.b), 128.0f)));
  }
  // The whole frame ignores the flips.
  frame(53).flags = kSprFlipHorizontal | kSprFlipVertical;
  float uv[4];
  FUN_0025fb60(kSet, 53, uv);
  EXPECT_EQ(bits(uv[0]), bits(qzpc_ee_div(100.0f, 256.0f)));
  EXPECT_EQ(bits(uv[3]), bits(qzpc_ee_div(40.0f, 128.0f)));
  EXPECT_EQ(sflPsel00260900(kSet, 53), 60);
  EXPECT_EQ(sflPsel00260920(kSet, 53), 40);
  EXPECT_EQ(sflPsel00260940(kSet, 53), raster_at(1));
  // No frame record, or no raster: no size and texture coordinates 0.
  EXPECT_EQ(sflPsel00260900(kSet, kFrameCount), 0);
  EXPECT_EQ(sflPsel00260940(kSet, -1), 0u);
  frame(53).textureIndex = 5;
  FUN_0025fb60(kSet, 53, uv);
  EXPECT_EQ(uv[2], 0.0f);
}

TEST_F(BrItemTest, PartQuadColoursComeFromTheirCorners) {
  // Frame 52's corners: TL 0x80808080, TR 0x40804001, BR 0xFF818000, BL 0x10203040.
  const float tl[4] = {255, 255, 255, 255}, tr[4] = {127, 255, 127, 1}, br[4] = {252, 0, 255, 0},
              bl[4] = {31, 63, 95, 127};
  const struct {
    int32_t part;
    const float* c[4];
  } cases[] = {{0, {tl, tr, tr, tl}}, {1, {tr, tr, br, br}}, {2, {bl, br, br, bl}}, {3, {tl, tl, bl, bl}},
               {4, {tr, tr, tr, tr}}, {5, {br, br, br, br}}, {6, {bl, bl, bl, bl}}, {7, {tl, tl, tl, tl}}};
  BpQuad q;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    std::memset(&q, 0x7F, sizeof q);
    func_0025fc50(&q, kSet, 52, c.part);
    for (int i = 0; i < 4; ++i) expect_colour(q.v[i], c.c[i][0], c.c[i][1], c.c[i][2], c.c[i][3]);
    EXPECT_EQ(q.v[1].z, 10.0f);
    EXPECT_EQ(q.v[1].recipZ, 0.5f);
  }
  // Part 6 without flips: the bottom-left texel (0, 76) of the 256 x 128 raster.
  func_0025fc50(&q, kSet, 52, 6);
  EXPECT_EQ(q.v[0].u, 0.0f);
  EXPECT_EQ(bits(q.v[0].v), bits(qzpc_ee_div(76.0f, 128.0f)));
  EXPECT_EQ(bits(q.v[2].u), bits(qzpc_ee_div(1.0f, 256.0f)));
  EXPECT_EQ(bits(q.v[2].v), bits(qzpc_ee_div(77.0f, 128.0f)));
  // Any other part: texture coordinates 0 and transparent black.
  func_0025fc50(&q, kSet, 52, 8);
  for (const BpVertex& v : q.v) {
    EXPECT_EQ(v.u, 0.0f);
    EXPECT_EQ(v.v, 0.0f);
    expect_colour(v, 0, 0, 0, 0);
  }
}

TEST_F(BrItemTest, OverlayInitClearsTheFlagsAndLaysTheScreenQuad) {
  std::memset(qz_g2h(kOverlay), 0x5A, 0x1000);
  auto* o = qz_guest_ptr<SflPselOverlayHead>(kOverlay);
  sflPselOverlayInit(o);
  EXPECT_EQ(o->flags, 0u);
  EXPECT_EQ(qz_guest_read32(kBrItemOverlayWord), kOverlay);
  const BpQuad& q = o->screenQuad;
  EXPECT_EQ(q.v[0].x, 0.0f);
  EXPECT_EQ(q.v[2].x, 640.0f);
  EXPECT_EQ(q.v[2].y, 448.0f);
  EXPECT_EQ(bits(q.v[1].z), bits(func_0021ea00(10)));
  expect_colour(q.v[3], 255, 255, 255, 0);
  // The record's other bytes are the card game's.
  EXPECT_EQ(*static_cast<uint8_t*>(qz_g2h(kOverlay + 4)), 0x5A);
  EXPECT_EQ(*static_cast<uint8_t*>(qz_g2h(kOverlay + 783)), 0x5A);
}

}  // namespace
