// Card game cursor: the appear, glide, jump and hide animations, the pulse, the highlight and tint
// levels, the draw, and the pick counter's new-game initialiser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_cursor.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_raster.h"

namespace sfl_cursor_test {

// ---- The pick counter ----

using dat_test::DatTest;

uint32_t gDraw = 0;
int gDraws = 0;
uint32_t scripted() {
  ++gDraws;
  return gDraw;
}

constexpr GuestAddress kAux = 0x83A4DC;  // auxiliary counter n at kAux + 4 n

TEST_F(DatTest, ThePickCounterStartsAtZeroWithATargetOf24To28FromOneEngineDraw) {
  sflCursorUseRandom(scripted);
  struct Case {
    uint32_t draw;
    int32_t target;
  };
  // The draw is taken modulo 5 as an unsigned number; the generator gives 0 .. 2^31 - 1.
  const Case cases[] = {{0, 24}, {4, 28}, {5, 24}, {7, 26}, {0x7FFFFFFF, 26}, {0x7FFFFFFE, 25}};
  for (const Case& c : cases) {
    datSetAuxData(57, 13);
    gDraw = c.draw, gDraws = 0;
    const auto before = snapshot();
    datInitShufflePickCounter();
    EXPECT_EQ(gDraws, 1) << c.draw;
    EXPECT_EQ(datGetAuxData(57), 0) << c.draw;
    EXPECT_EQ(datGetAuxData(56), c.target) << c.draw;
    // Nothing else of the game data changes.
    for (const auto& run : changed(before))
      EXPECT_TRUE(run.first >= kAux + 4 * 56 && run.second < kAux + 4 * 58) << std::hex << run.first;
  }
  sflCursorUseRandom(nullptr);
}

// ---- The cursor, over recording stand-ins of its neighbours ----

constexpr GuestAddress kBlock = 0x1D00000;  // the work and the rasters
constexpr GuestAddress kRasters = kBlock + 0x2000;

struct Log {
  std::vector<std::pair<int32_t, float>> tints;  // (slot, factor)
  std::vector<std::string> draws;                // raster changes, states and triangles in order
  int projections = 0;
} gLog;

// Card i lies at (10 i, 2 i, 50); the camera maps (x, y, z) to the screen point (x + 100, y + 200).
void node_pos(int32_t slot, float* out) {
  out[0] = 10.0f * slot, out[1] = 2.0f * slot, out[2] = 50.0f;
}
void project(float* out, const float* p) {
  ++gLog.projections;
  out[0] = p[0] + 100.0f, out[1] = p[1] + 200.0f;
}
SflCardNode* find_node(int32_t slot) { return reinterpret_cast<SflCardNode*>(uintptr_t(0x1000 + slot)); }
void apply_alpha(float f, SflCardNode* node) {
  gLog.tints.push_back({int32_t(reinterpret_cast<uintptr_t>(node) - 0x1000), f});
}
SgRaster* raster(int n, int32_t w, int32_t h) {
  auto* r = qz_guest_ptr<SgRaster>(kRasters + 0x100 * GuestAddress(n));
  r->width = w, r->height = h;
  return r;
}
// Base raster 1 (highlight) 64 x 32, base 2 (frame) 32 x 48, base 4 (labels) 128 x 64; ground 2
// (label 3) 256 x 128.
SgRaster* base_raster(int32_t n) {
  return n == 1 ? raster(1, 64, 32) : n == 2 ? raster(2, 32, 48) : n == 4 ? raster(4, 128, 64) : nullptr;
}
SgRaster* ground_raster(int32_t n) { return n == 2 ? raster(7, 256, 128) : nullptr; }
void quad_rect(BpQuad* q, const BpRect* r) {
  auto* v = reinterpret_cast<SgIm2DVertex*>(q);
  const float xy[4][2] = {{r->x, r->y}, {r->x + r->w, r->y}, {r->x + r->w, r->y + r->h}, {r->x, r->y + r->h}};
  for (int k = 0; k < 4; ++k) v[k].x = xy[k][0], v[k].y = xy[k][1];
}
void quad_color(BpQuad* q, const uint8_t* c) {
  auto* v = reinterpret_cast<SgIm2DVertex*>(q);
  for (int k = 0; k < 4; ++k) v[k].r = c[0], v[k].g = c[1], v[k].b = c[2], v[k].a = c[3];
}
void quad_uv(BpQuad* q, const float* uv) {
  auto* v = reinterpret_cast<SgIm2DVertex*>(q);
  v[0].u = uv[0], v[0].v = uv[1], v[2].u = uv[0] + uv[2], v[2].v = uv[1] + uv[3];
}
int gs_state(int32_t s, uint32_t value) {
  char text[32];
  snprintf(text, sizeof text, "gs %d 0x%X", s, value);
  gLog.draws.push_back(text);
  return 1;
}
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  gLog.draws.push_back("tri " + std::to_string(qz_h2g(v)) + " " + std::to_string(n) + " " + std::to_string(a) +
                       std::to_string(b) + std::to_string(c));
}
int32_t render_state(int32_t s, int32_t v) {
  gLog.draws.push_back("rs " + std::to_string(s) + " " + std::to_string(v));
  return 1;
}
const SflCursorCalls kStandIns = {node_pos,  project,    find_node, apply_alpha, base_raster, ground_raster,
                                  quad_rect, quad_color, quad_uv,   gs_state,    triangle};

int gAsserts = 0;
void count_assert(const char*, int) { ++gAsserts; }

class SflCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kBlock), 0, 0x3000);
    gLog = Log{};
    sflCursorUseCalls(&kStandIns);
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&render_state), "iii"));
    work_ = qz_guest_ptr<SflCursorWork>(kBlock);
    mode_.emplace();
    sflCursorInit(work_);
  }
  void TearDown() override {
    mode_.reset();
    sflCursorShutdown();
    sflCursorUseCalls(nullptr);
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
  }
  static const SgIm2DVertex* v(const BpQuad& q) { return reinterpret_cast<const SgIm2DVertex*>(&q); }
  static float alpha(const BpQuad& q) { return v(q)[0].a; }
  static float width(const BpQuad& q) { return v(q)[1].x - v(q)[0].x; }
  static float centre_x(const BpQuad& q) { return (v(q)[0].x + v(q)[1].x) / 2; }
  static float centre_y(const BpQuad& q) { return (v(q)[0].y + v(q)[3].y) / 2; }
  // The frame's pulse factor after n updates from the start (the pulse counts frames).
  static double pulse(int n) { return (std::sin(2 * M_PI * (n % 60) / 60.0) + 1) / 2 * 0.4 + 0.2; }
  void updates(int n) {
    for (int i = 0; i < n; ++i) sflCursorUpdate();
  }
  SflCursorWork* work_ = nullptr;
  GuestAddress savedSetter_ = 0;
  std::optional<QzpcEeFloatModeScope> mode_;
};

TEST_F(SflCursor, StartShowsTheFrameOnCardZeroAndTheLabelsFadeInOver16Frames) {
  EXPECT_EQ(work_->flags, 0u);
  sflCursorStart();
  EXPECT_EQ(work_->flags, kSflCursorVisible | kSflCursorAnimating);
  EXPECT_EQ(work_->mode, kSflCursorAppear);
  // Label rectangles from the table, in texture units of their rasters.
  const float uv[3][4] = {{1 / 128.f, 0, 118 / 128.f, 0.5f}, {1 / 128.f, 0.5f, 118 / 128.f, 1}, {0, 84 / 128.f, 63 / 256.f, 104 / 128.f}};
  const float screen[3][2] = {{42, 40}, {124, 40}, {547, 406}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(v(work_->labels[k])[0].u, uv[k][0], 1e-6) << k;
    EXPECT_NEAR(v(work_->labels[k])[0].v, uv[k][1], 1e-6) << k;
    EXPECT_NEAR(v(work_->labels[k])[2].u, uv[k][2], 1e-6) << k;
    EXPECT_NEAR(v(work_->labels[k])[2].v, uv[k][3], 1e-6) << k;
    EXPECT_EQ(v(work_->labels[k])[0].x, screen[k][0]) << k;
    EXPECT_EQ(v(work_->labels[k])[0].y, screen[k][1]) << k;
  }
  for (int step = 1; step <= 18; ++step) {
    sflCursorUpdate();
    const int want = step >= 16 ? 255 : int(step / 16.0 * 255);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(alpha(work_->labels[k]), want) << step;
    // The frame sits on card 0: centred on its screen point, 4.5 times the frame raster.
    EXPECT_FLOAT_EQ(centre_x(work_->slots[0].frame), 100.0f) << step;
    EXPECT_FLOAT_EQ(centre_y(work_->slots[0].frame), 200.0f) << step;
    EXPECT_FLOAT_EQ(width(work_->slots[0].frame), 144.0f) << step;
  }
  EXPECT_EQ(work_->flags, kSflCursorVisible);
}

TEST_F(SflCursor, AGlideShrinksTheFrameHalfWayAndEndsExactlyOnTheTarget) {
  sflCursorStart();
  updates(20);
  sflCursorMoveTo(3);
  EXPECT_EQ(work_->previous, 0);
  EXPECT_EQ(work_->card, 3);
  for (int step = 1; step <= 4; ++step) {
    sflCursorUpdate();
    // The position runs straight from card 0's to card 3's.
    EXPECT_NEAR(work_->current[0], 30.0f * step / 4, 1e-5) << step;
    EXPECT_NEAR(centre_x(work_->slots[3].frame), 100.0f + 30.0f * step / 4, 1e-4) << step;
    // Smallest half-way: s = sqrt(0.51), about 0.714.
    if (step == 2) {
      EXPECT_NEAR(width(work_->slots[3].frame), 144.0 * std::sqrt(0.51), 0.01);
    }
  }
  EXPECT_EQ(work_->current[0], 30.0f);
  EXPECT_EQ(work_->current[1], 6.0f);
  EXPECT_EQ(work_->current[2], 50.0f);
  EXPECT_EQ(work_->flags & kSflCursorAnimating, 0u);
  EXPECT_FLOAT_EQ(width(work_->slots[3].frame), 144.0f);
}

TEST_F(SflCursor, AJumpFadesTheOldCardsFrameOutWhileTheNewCardsFadesIn) {
  sflCursorStart();
  updates(20);
  sflCursor0025b3b0(5);
  EXPECT_EQ(work_->current[0], 50.0f);
  for (int step = 1; step <= 4; ++step) {
    sflCursorUpdate();
    const double p = pulse(20 + step);
    if (step < 4) {
      EXPECT_NEAR(alpha(work_->slots[5].frame), int(p * step / 4.0 * 255), 1) << step;
      EXPECT_NEAR(alpha(work_->slots[0].frame), int(p * (4 - step) / 4.0 * 255), 1) << step;
      // Each frame sits on its own card.
      EXPECT_FLOAT_EQ(centre_x(work_->slots[0].frame), 100.0f) << step;
      EXPECT_FLOAT_EQ(centre_x(work_->slots[5].frame), 150.0f) << step;
    }
  }
  // Once the jump has ended only the new card's frame is laid out and drawn.
  EXPECT_NEAR(alpha(work_->slots[5].frame), int(pulse(24) * 255), 1);
  gLog.draws.clear();
  sflCursorDraw();
  const std::string old_frame = "tri " + std::to_string(qz_h2g(&work_->slots[0].frame)) + " 4 012";
  const std::string new_frame = "tri " + std::to_string(qz_h2g(&work_->slots[5].frame)) + " 4 012";
  EXPECT_EQ(std::count(gLog.draws.begin(), gLog.draws.end(), old_frame), 0);
  EXPECT_EQ(std::count(gLog.draws.begin(), gLog.draws.end(), new_frame), 1);
}

TEST_F(SflCursor, TheSelectedCardsHighlightIsFullAfter11FramesAndACardLeftBehindLosesItOver32) {
  sflCursorStart();
  for (int n = 1; n <= 11; ++n) {
    sflCursorUpdate();
    EXPECT_EQ(work_->slots[0].highlightLevel, std::min(25 * n, 256)) << n;
  }
  EXPECT_EQ(work_->slots[0].tintLevel, 256);
  // While the cursor appears the highlight fades in with it; full once the appearing has ended.
  EXPECT_EQ(alpha(work_->slots[0].highlight), int(255 * 11 / 16.0));
  updates(5);
  EXPECT_EQ(alpha(work_->slots[0].highlight), 255);
  // The highlight sits at (x - 92, y - 105) of the card, 2.6 times its raster.
  EXPECT_FLOAT_EQ(v(work_->slots[0].highlight)[0].x, 8.0f);
  EXPECT_FLOAT_EQ(v(work_->slots[0].highlight)[0].y, 95.0f);
  EXPECT_FLOAT_EQ(width(work_->slots[0].highlight), 166.4f);
  updates(5);
  sflCursorMoveTo(1);
  for (int n = 1; n <= 32; ++n) {
    gLog.tints.clear();
    sflCursorUpdate();
    EXPECT_EQ(work_->slots[0].highlightLevel, 256 - 8 * n) << n;
    EXPECT_EQ(work_->slots[0].tintLevel, std::max(256 - 12 * n, 0)) << n;
    // The tints go to the nodes of the cards whose tint level is not 0, as level / 256.
    for (const auto& [slot, f] : gLog.tints)
      EXPECT_FLOAT_EQ(f, work_->slots[slot].tintLevel / 256.0f) << n << " slot " << slot;
    EXPECT_EQ(gLog.tints.size(), size_t(1 + (work_->slots[0].tintLevel != 0))) << n;
  }
  // With its level at 0 the old card's highlight is not drawn any more.
  gLog.draws.clear();
  sflCursorDraw();
  const std::string old_highlight = "tri " + std::to_string(qz_h2g(&work_->slots[0].highlight)) + " 4 012";
  EXPECT_EQ(std::count(gLog.draws.begin(), gLog.draws.end(), old_highlight), 0);
}

TEST_F(SflCursor, ThePulseCyclesEvery60FramesBetweenAFifthAndThreeFifthsOfFull) {
  sflCursorStart();
  updates(16);
  std::vector<float> seen;
  for (int n = 17; n <= 17 + 120; ++n) {
    sflCursorUpdate();
    const float a = alpha(work_->slots[0].frame);
    EXPECT_NEAR(a, int(pulse(n) * 255), 1) << n;
    seen.push_back(a);
  }
  for (size_t i = 0; i + 60 < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i + 60]) << i;
  // 0.6 of 255 at pulse 15 (153, or 152 where the console's truncating sum ends just below 0.6)
  // and 0.2 at pulse 45.
  EXPECT_NEAR(*std::max_element(seen.begin(), seen.end()), 152.5, 0.5);
  EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 51);
}

TEST_F(SflCursor, TheDrawSetsItsStatesAndDrawsEachQuadAsTwoTrianglesWithItsRaster) {
  sflCursorStart();
  updates(16);
  gLog.draws.clear();
  sflCursorDraw();
  auto tri = [](const BpQuad& q) {
    const std::string at = "tri " + std::to_string(qz_h2g(&q)) + " 4 ";
    return std::vector<std::string>{at + "012", at + "023"};
  };
  auto rs_raster = [](int n) { return "rs 1 " + std::to_string(kRasters + 0x100 * n); };
  std::vector<std::string> want = {"rs 9 2", "rs 20 2", "rs 8 0", "rs 6 0", "gs 3 0x717FB", "gs 2 0x44", rs_raster(4)};
  for (const BpQuad* q : {&work_->labels[0], &work_->labels[1]})
    for (const std::string& t : tri(*q)) want.push_back(t);
  want.push_back(rs_raster(7));
  for (const std::string& t : tri(work_->labels[2])) want.push_back(t);
  want.insert(want.end(), {"gs 3 0x71801", "gs 2 0x48", rs_raster(2)});
  for (const std::string& t : tri(work_->slots[0].frame)) want.push_back(t);
  want.push_back(rs_raster(1));
  for (const std::string& t : tri(work_->slots[0].highlight)) want.push_back(t);
  EXPECT_EQ(gLog.draws, want);
}

TEST_F(SflCursor, HideFadesOutOver16FramesAndThenUpdateAndDrawDoNothing) {
  sflCursorStart();
  updates(20);
  sflCursorHide();
  for (int step = 1; step <= 16; ++step) {
    sflCursorUpdate();
    if (step < 16) {
      EXPECT_EQ(alpha(work_->labels[0]), int((1 - step / 16.0) * 255)) << step;
    }
  }
  EXPECT_EQ(work_->flags, 0u);
  const int32_t pulse_now = work_->pulse, level = work_->slots[0].highlightLevel;
  gLog = Log{};
  sflCursorUpdate();
  sflCursorDraw();
  EXPECT_TRUE(gLog.draws.empty());
  EXPECT_EQ(gLog.projections, 0);
  EXPECT_EQ(work_->pulse, pulse_now);
  EXPECT_EQ(work_->slots[0].highlightLevel, level);  // kept until the next start
  sflCursorStart();
  EXPECT_EQ(work_->slots[0].highlightLevel, 0);
}

TEST_F(SflCursor, OperationsWithNoBoundWorkReachTheAssertionHookAndChangeNothing) {
  sflCursorShutdown();
  EXPECT_EQ(sflCursorWork(), nullptr);
  Q_AssertObserve(count_assert);
  gAsserts = 0;
  std::vector<uint8_t> before(static_cast<uint8_t*>(qz_g2h(kBlock)), static_cast<uint8_t*>(qz_g2h(kBlock)) + 0x3000);
  sflCursorStart();
  sflCursorMoveTo(1);
  sflCursor0025b3b0(2);
  sflCursorHide();
  sflCursorUpdate();
  sflCursorLayout();
  sflCursorDraw();
  Q_AssertObserve(nullptr);
  EXPECT_EQ(gAsserts, 7);
  EXPECT_EQ(std::memcmp(before.data(), qz_g2h(kBlock), before.size()), 0);
  EXPECT_TRUE(gLog.draws.empty());
}

}  // namespace sfl_cursor_test
