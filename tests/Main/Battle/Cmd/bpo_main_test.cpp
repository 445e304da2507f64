// The action-start banner over a planted record and a planted texture set 1 (frames 57 and 58 of
// 120 x 48 pixels), with recording stand-ins for the cue and the drawing calls: the single cue and
// the 30 drawn frames, the fades, the glow and zoom rectangles, the spinning ghost's corners and
// its turn, the kinds' colours and the additive draw. Expected float patterns were worked out with
// the console float model (tests/platform/guestlib/fmath_model.py), pi as the console's pattern.
#include "Main/Battle/Cmd/bpo_main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Panel/panel_fixture.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr GuestAddress kRecord = 0x1D00000, kSet = 0x1D20000;
constexpr uint32_t kPiBits = 0x40490FDB;

std::vector<std::string> gEvents;
std::vector<int> gAsserts;
BpoWork* gWork = nullptr;
BpTexSet* gSet = nullptr;

BpTexSet* texture(int32_t index) { return index == kBpoTextureSet ? gSet : nullptr; }
void cue(int32_t a, int32_t b, int32_t c, int32_t d) {
  gEvents.push_back("cue " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                    std::to_string(d));
}
const BpoCalls kCalls = {texture, cue};

std::string quad_name(const SgIm2DVertex* v) {
  if (v == gWork->glowQuad.v) return "glow";
  if (v == gWork->spinQuad.v) return "spin";
  if (v == gWork->zoomQuad.v) return "zoom";
  return "?";
}
void render_state(uint32_t s, uint32_t v) { gEvents.push_back("state " + std::to_string(s) + "=" + std::to_string(v)); }
int gs_state(int32_t s, uint32_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "gs %d=0x%X", s, v);
  gEvents.push_back(text);
  return 1;
}
void triangle(SgIm2DVertex* v, int32_t, int32_t a, int32_t b, int32_t c) {
  gEvents.push_back("tri " + quad_name(v) + " " + std::to_string(a) + std::to_string(b) + std::to_string(c));
}
const OpDrawCalls kDraw = {render_state, gs_state, triangle};

uint32_t bits(float f) { return qzpc_ee_bits(f); }

class Bpo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    qz_guest_write32(kBpoPi, kPiBits);
    gSet = panel_test::plant_set(kSet, 60, [](int32_t) { return panel_test::PlantedFrame{120, 48, 0, 0}; });
    const uint8_t corner[4] = {12, 34, 56, 78};
    std::memcpy(bpTexGetFrame(gSet, kBpoFrameKind1)->colors[0], corner, 4);
    std::memset(qz_g2h(kRecord), 0xCD, sizeof(BpoWork));
    gEvents.clear();
    gAsserts.clear();
    Q_AssertObserve([](const char* source, int line) {
      if (std::string(source) == "bpo_main") gAsserts.push_back(line);
    });
    bpoUseCalls(&kCalls);
    opDrawUseCalls(&kDraw);
    gWork = qz_guest_ptr<BpoWork>(kRecord);
    bpoInit(gWork);
  }
  void TearDown() override {
    bpoUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  // Starts the banner and lays it out at `frame`, as the update of that frame leaves it.
  void at(int32_t kind, int32_t frame) {
    FUN_00251f40(kind);
    for (int i = 0; i < frame; ++i) bpoUpdate();
    if (frame == 0) func_00252340();
  }
  QzpcEeFloatModeScope mode_;
};

TEST_F(Bpo, OneCueAtTheStartAndThirtyShownFrames) {
  EXPECT_EQ(qz_guest_read32(kBpoWorkPointer), kRecord);
  EXPECT_EQ(gWork->flags, 0u);
  FUN_00251f40(0);
  EXPECT_EQ(gWork->flags, kBpoShowing | kBpoLayoutPending);
  EXPECT_EQ(gWork->frame, 0);
  EXPECT_EQ(gEvents, std::vector<std::string>{"cue 1 15 2 15"});
  for (int i = 1; i <= 30; ++i) {
    bpoUpdate();
    ASSERT_EQ(gWork->frame, i);
    ASSERT_EQ(gWork->flags, kBpoShowing) << i;  // laid out: no layout pending
  }
  bpoUpdate();  // finds it above 29: hidden
  EXPECT_EQ(gWork->flags & kBpoShowing, 0u);
  EXPECT_EQ(gWork->frame, 30);
  bpoUpdate();  // hidden: nothing
  EXPECT_EQ(gWork->frame, 30);
  EXPECT_EQ(gEvents.size(), 1u);

  // Starting again while it shows restarts it.
  at(1, 12);
  FUN_00251f40(1);
  EXPECT_EQ(gWork->frame, 0);
  EXPECT_EQ(gWork->kind, 1);
  EXPECT_EQ(gEvents.size(), 3u);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Bpo, FadesAndTheGlowAndZoomRectangles) {
  struct Case {
    int32_t kind, frame;
    int glow, spin, zoom;  // alpha bytes
    float zoomX, zoomY, zoomW, zoomH;
  };
  // Frame 0 is never drawn (the update runs first); from 4 to 19 all are full, the ghost at half.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 43, 110, 300, 120},    {0, 1, 85, 42, 63, 58, 116, 270, 108},
      {1, 1, 85, 42, 63, 148, 152, 90, 36},  {1, 0, 0, 0, 0, 163, 158, 60, 24},
      {0, 4, 255, 127, 255, 103, 134, 180, 72}, {1, 19, 255, 127, 255, 103, 134, 180, 72},
      {0, 25, 127, 63, 127, 103, 134, 180, 72}, {1, 29, 25, 12, 25, 103, 134, 180, 72},
      {0, 30, 0, 0, 0, 103, 134, 180, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.frame));
    at(c.kind, c.frame);
    // The glow: the picture enlarged by 1.5 about its centre at rest (133, 146, 120 x 48).
    EXPECT_EQ(gWork->glowQuad.v[0].x, 103.0f);
    EXPECT_EQ(gWork->glowQuad.v[0].y, 134.0f);
    EXPECT_EQ(gWork->glowQuad.v[2].x, 283.0f);
    EXPECT_EQ(gWork->glowQuad.v[2].y, 206.0f);
    EXPECT_EQ(gWork->zoomQuad.v[0].x, c.zoomX);
    EXPECT_EQ(gWork->zoomQuad.v[0].y, c.zoomY);
    EXPECT_EQ(gWork->zoomQuad.v[2].x, c.zoomX + c.zoomW);
    EXPECT_EQ(gWork->zoomQuad.v[2].y, c.zoomY + c.zoomH);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(gWork->glowQuad.v[i].a, static_cast<float>(c.glow));
      EXPECT_EQ(gWork->spinQuad.v[i].a, static_cast<float>(c.spin));
      EXPECT_EQ(gWork->zoomQuad.v[i].a, static_cast<float>(c.zoom));
    }
  }
}

TEST_F(Bpo, TheGhostsCornersAreScaledAndTurnedAboutItsPivot) {
  struct Case {
    int32_t kind, frame;
    uint32_t corners[4][2];
  };
  const Case cases[] = {
      // Kind 0 at 1: scale 2.96, -9.33 degrees; kind 1 at 1: scale 1.84, +9.33 degrees.
      {0, 1, {{0xC30C39E8, 0x42B397B0}, {0x4352457E, 0x4200C340}, {0x4369504E, 0x432C63C6}, {0xC2EA5E30, 0x4365FECE}}},
      {1, 1, {{0x423E773C, 0x42696488}, {0x4384BF26, 0x42BC5069}, {0x437B2B78, 0x43354ECD}, {0x42052BEC, 0x43117FBA}}},
      // Halfway both stand straight at scale 2.4: (-44.8, 60.6) to (243.2, 175.8).
      {0, 15, {{0xC2333328, 0x4272666C}, {0x43733333, 0x4272666C}, {0x43733333, 0x432FCCCD}, {0xC2333328, 0x432FCCCD}}},
      {1, 15, {{0xC2333328, 0x4272666C}, {0x43733333, 0x4272666C}, {0x43733333, 0x432FCCCD}, {0xC2333328, 0x432FCCCD}}},
      {1, 25, {{0xC2E20C60, 0x429D466C}, {0x435CB430, 0x421E8574}, {0x436C4E87, 0x432D1F1D}, {0xC2C2D7B4, 0x435420F6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.frame));
    at(c.kind, c.frame);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(bits(gWork->spinQuad.v[i].x), c.corners[i][0]) << i;
      EXPECT_EQ(bits(gWork->spinQuad.v[i].y), c.corners[i][1]) << i;
    }
  }
}

TEST_F(Bpo, KindZerosGhostTurnsUpwardWhileShrinkingAndKindOnesTheOtherWay) {
  // The top edge's rise and squared length over the frames: kind 0 from -10 to +10 degrees and
  // from 3.0 down to 1.8 times; kind 1 from +10 to -10 degrees and from 1.8 up to 3.0 times.
  for (int32_t kind : {0, 1}) {
    SCOPED_TRACE(kind);
    FUN_00251f40(kind);
    float lastSlope = 0, lastLength = 0;
    for (int32_t c = 1; c <= 30; ++c) {
      bpoUpdate();
      const BpVertex* v = gWork->spinQuad.v;
      const float dx = v[1].x - v[0].x, dy = v[1].y - v[0].y;
      const float slope = dy / dx, length = dx * dx + dy * dy;
      if (c > 1) {
        if (kind == 0) {
          EXPECT_GT(slope, lastSlope) << c;
          EXPECT_LT(length, lastLength) << c;
        } else {
          EXPECT_LT(slope, lastSlope) << c;
          EXPECT_GT(length, lastLength) << c;
        }
      }
      lastSlope = slope;
      lastLength = length;
    }
    // At the end the turn is 10 degrees either way (tangent 0.176).
    EXPECT_NEAR(lastSlope, kind == 0 ? 0.1763f : -0.1763f, 0.001f);
  }
}

TEST_F(Bpo, KindColours) {
  struct Case {
    int32_t kind;
    float glow[3], spin[3];
  };
  const Case cases[] = {{0, {102, 153, 255}, {0, 0, 204}}, {1, {12, 34, 56}, {153, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    at(c.kind, 10);
    for (int i = 0; i < 4; ++i) {
      for (const BpQuad* q : {&gWork->glowQuad, &gWork->zoomQuad}) {
        EXPECT_EQ(q->v[i].r, c.glow[0]);
        EXPECT_EQ(q->v[i].g, c.glow[1]);
        EXPECT_EQ(q->v[i].b, c.glow[2]);
      }
      EXPECT_EQ(gWork->spinQuad.v[i].r, c.spin[0]);
      EXPECT_EQ(gWork->spinQuad.v[i].g, c.spin[1]);
      EXPECT_EQ(gWork->spinQuad.v[i].b, c.spin[2]);
    }
  }
}

TEST_F(Bpo, TheDrawLaysOutAPendingStartThenSendsThreeAdditiveQuads) {
  bpoDraw();
  EXPECT_TRUE(gEvents.empty());  // hidden: nothing drawn
  FUN_00251f40(1);
  gWork->glowQuad.v[0].x = -1.0f;
  gEvents.clear();
  bpoDraw();
  EXPECT_EQ(gWork->glowQuad.v[0].x, 103.0f);  // laid out by the draw
  EXPECT_EQ(gWork->flags, kBpoShowing);
  const GuestAddress raster = qz_guest_read32(gSet->rasters);
  const std::vector<std::string> expected = {
      "state 9=2", "state 20=2", "state 8=0", "state 6=0", "state 1=" + std::to_string(raster),
      "gs 3=0x71801", "gs 2=0x48", "tri glow 012", "tri glow 023", "tri spin 012", "tri spin 023",
      "tri zoom 012", "tri zoom 023"};
  EXPECT_EQ(gEvents, expected);
  // All three quads take the kind's frame (its texture coordinates at the start).
  BpUvRect uv{};
  bpTexGetFrameUv(bpTexGetFrame(gSet, kBpoFrameKind1), &uv);
  for (const BpQuad* q : {&gWork->glowQuad, &gWork->spinQuad, &gWork->zoomQuad}) {
    EXPECT_EQ(q->v[2].u, uv.right);
    EXPECT_EQ(q->v[2].v, uv.bottom);
  }
}

TEST_F(Bpo, WithoutARecordEveryOperationAssertsAndDoesNothing) {
  bpoShutdown();
  EXPECT_EQ(qz_guest_read32(kBpoWorkPointer), 0u);
  FUN_00251f40(0);
  bpoUpdate();
  func_00252340();
  bpoDraw();
  EXPECT_EQ(gAsserts, (std::vector<int>{54, 54, 54, 54}));
  EXPECT_TRUE(gEvents.empty());
}

}  // namespace
