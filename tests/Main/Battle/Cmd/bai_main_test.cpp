// The battle-start overlay over a planted record and a planted start-up raster, with recording
// stand-ins for the cue and the drawing calls: its 60 laid-out frames and single cue, where the
// picture enters and leaves by kind, the zoom copy, the tint and wedge factor, the texture
// rectangle taken at the start, and what the draw pass sends. Expected float patterns were worked
// out with the console float model (tests/platform/guestlib/fmath_model.py).
#include "Main/Battle/Cmd/bai_main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kRecord = 0x1D00000, kRaster0 = 0x1D10000, kRaster1 = 0x1D10100;

// Cue and drawing calls go into the same list, so their relative order can be checked. A test that
// looks only at drawing has to clear it after the updates.
std::vector<std::string> gEvents;
std::vector<int> gAsserts;
BaiWork* gWork = nullptr;

// Any kind other than 0 and 1 gets null, which lets a test start the overlay without a picture.
void* raster(int32_t kind) { return kind == 0 ? qz_g2h(kRaster0) : kind == 1 ? qz_g2h(kRaster1) : nullptr; }
void cue(int32_t a, int32_t b, int32_t c, int32_t d) {
  gEvents.push_back("cue " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                    std::to_string(d));
}
const BaiCalls kCalls = {raster, cue};

// Tells the vertex arrays apart by address within the planted record. A call with any other array
// is logged as "?", which matches no expected event.
std::string quad_name(const SgIm2DVertex* v) {
  if (v == gWork->tintQuad.v) return "tint";
  if (v == gWork->pictureQuad.v) return "picture";
  if (v == gWork->zoomQuad.v) return "zoom";
  if (v == gWork->wedge) return "wedge";
  return "?";
}
void render_state(uint32_t s, uint32_t v) { gEvents.push_back("state " + std::to_string(s) + "=" + std::to_string(v)); }
int gs_state(int32_t s, uint32_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "gs %d=0x%X", s, v);
  gEvents.push_back(text);
  return 1;
}
// The three indices are written without separators, so "012" and "023" are the two halves of a
// quad that share the edge from corner 0 to corner 2.
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  gEvents.push_back("tri " + quad_name(v) + " " + std::to_string(n) + " " + std::to_string(a) + std::to_string(b) +
                    std::to_string(c));
}
const OpDrawCalls kDraw = {render_state, gs_state, triangle};

// Comparing bit patterns catches a difference in the last place, such as 0x435DFFFF where 222
// would be 0x435E0000.
uint32_t bits(float f) { return qzpc_ee_bits(f); }

// Only the size is filled in; it is what the texture coordinates are divided by.
void plant_raster(GuestAddress at, int32_t w, int32_t h) {
  auto* r = qz_guest_ptr<SgRaster>(at);
  std::memset(r, 0, sizeof *r);
  r->width = w;
  r->height = h;
}

class Bai : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // The pattern shows which fields the code really sets: the frame still holds it after the
    // set-up call, and the depths lose it only at a start.
    std::memset(qz_g2h(kRecord), 0xCD, sizeof(BaiWork));
    plant_raster(kRaster0, 512, 256);
    plant_raster(kRaster1, 512, 512);
    gEvents.clear();
    gAsserts.clear();
    // Assertions from other sources are ignored, so the list holds only those raised under the
    // name bai_main.
    Q_AssertObserve([](const char* source, int line) {
      if (std::string(source) == "bai_main") gAsserts.push_back(line);
    });
    baiUseCalls(&kCalls);
    opDrawUseCalls(&kDraw);
    gWork = qz_guest_ptr<BaiWork>(kRecord);
    // Stores the record's address in the word at kBaiWorkPointer and clears the flags, leaving the
    // overlay idle. It comes last, once the rasters and both call tables are in place.
    FUN_0024c100(gWork);
  }
  void TearDown() override {
    baiUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  // Starts the overlay and runs `updates` updates.
  void run(int32_t kind, int updates) {
    // Each start returns to frame 0, so after n updates, up to 60, the frame is n. Table cases can
    // therefore follow one another in a single test whatever the previous one left behind.
    FUN_0024cf00(kind);
    for (int i = 0; i < updates; ++i) baiMainUpdate();
  }
  // As a member it is built before SetUp and destroyed after TearDown, so the overlay's arithmetic
  // and the sums made in the tests run under the same float mode.
  QzpcEeFloatModeScope mode_;
};

TEST_F(Bai, SixtyLaidOutFramesWithOneCueOnTheFourteenthUpdate) {
  EXPECT_EQ(qz_guest_read32(kBaiWorkPointer), kRecord);
  EXPECT_EQ(gWork->flags, 0u);
  EXPECT_EQ(baiMainIsActive(), 0);
  baiMainUpdate();  // idle: nothing
  EXPECT_EQ(gWork->frame, static_cast<int32_t>(0xCDCDCDCD));

  FUN_0024cf00(0);
  EXPECT_EQ(gWork->frame, 0);
  EXPECT_EQ(gWork->reserved, 0u);
  for (int i = 1; i <= 60; ++i) {
    baiMainUpdate();
    ASSERT_EQ(gWork->frame, i);
    ASSERT_EQ(baiMainIsActive(), 1) << i;
    // The list is empty through update 13 and holds one event from update 14 on, which also rules
    // out a repeated cue.
    ASSERT_EQ(gEvents.size(), i < 14 ? 0u : 1u) << i;
  }
  EXPECT_EQ(gEvents, std::vector<std::string>{"cue 1 0 7 5"});
  baiMainUpdate();  // the 61st ends it, laying nothing out
  EXPECT_EQ(baiMainIsActive(), 0);
  EXPECT_EQ(gWork->frame, 60);

  // A start while running begins again from frame 0.
  run(1, 20);
  FUN_0024cf00(1);
  EXPECT_EQ(gWork->frame, 0);
  EXPECT_EQ(baiMainIsActive(), 1);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Bai, ThePictureEntersAndLeavesFromOppositeSidesByKind) {
  struct Case {
    int32_t kind, frame;
    uint32_t x, y;
    int alpha;
  };
  // Kind 0 enters from the upper right and leaves to the lower left; kind 1 the reverse.
  const Case cases[] = {
      {0, 9, 0x43520000, 0x43320000, 0},    {0, 10, 0x43870000, 0x430A0000, 0},   // (270, 138)
      {0, 12, 0x43760000, 0x431A0000, 102}, {0, 14, 0x435DFFFF, 0x432A0000, 204},
      {0, 15, 0x43520000, 0x43320000, 255}, {0, 42, 0x43520000, 0x43320000, 255},
      {0, 45, 0x42E70000, 0x43680000, 159}, {0, 49, 0xC1280000, 0x43980000, 31},   // (-10.5, 304)
      {0, 50, 0x43520000, 0x43320000, 0},   {1, 10, 0x43160000, 0x435A0000, 0},    // (150, 218)
      {1, 14, 0x43460000, 0x4339FFFF, 204}, {1, 41, 0x43520000, 0x43320000, 255},
      {1, 49, 0x43D74000, 0x42500000, 31},  // (430.5, 52)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.frame));
    run(c.kind, c.frame);
    const BpQuad& q = gWork->pictureQuad;
    EXPECT_EQ(bits(q.v[0].x), c.x);
    EXPECT_EQ(bits(q.v[0].y), c.y);
    const float w = c.kind == 0 ? 417 : 428, h = c.kind == 0 ? 250 : 256;
    // The far corner is the near one plus the size, added with the console's addition so that the
    // rounding agrees with the overlay's.
    EXPECT_EQ(q.v[2].x, qzpc_ee_add(q.v[0].x, w));
    EXPECT_EQ(q.v[2].y, qzpc_ee_add(q.v[0].y, h));
    for (const BpVertex& v : q.v) {
      EXPECT_EQ(v.r, 255.0f);
      EXPECT_EQ(v.a, static_cast<float>(c.alpha));
    }
  }
}

TEST_F(Bai, TheZoomCopyShrinksOntoThePictureAboutItsCentre) {
  struct Case {
    int32_t kind, frame;
    uint32_t corners[4][2];
    int alpha;
  };
  // The scale falls from 1.2 at frame 10 by 0.04 a frame: 1.12 at frame 12, 1.04 at frame 14. For
  // kind 0 at frame 10, 417 x 250 becomes 500.4 x 300 around (418.5, 303), the centre of the
  // picture at rest and not of the one still sliding in. The fade after frame 45 takes ten frames,
  // so frame 50 has alpha 127.
  const Case cases[] = {
      {0, 10, {{0x43284CCE, 0x43190001}, {0x44272CCC, 0x43190001},
              {0x44272CCC, 0x43E27FFF}, {0x43284CCE, 0x43E27FFF}}, 0},
      {0, 12, {{0x4338FAE2, 0x43230000}, {0x44230147, 0x43230000},
              {0x44230147, 0x43DD8000}, {0x4338FAE2, 0x43DD8000}}, 102},
      {1, 14, {{0x434970A5, 0x432CE148}, {0x4421A3D6, 0x432CE148},
              {0x4421A3D6, 0x43DB8F5C}, {0x434970A5, 0x43DB8F5C}}, 204},
      // At rest: the picture's own rectangle (210, 178, 428 x 256), fading out from frame 45.
      {1, 44, {{0x43520000, 0x43320000}, {0x441F8000, 0x43320000},
              {0x441F8000, 0x43D90000}, {0x43520000, 0x43D90000}}, 255},
      {1, 50, {{0x43520000, 0x43320000}, {0x441F8000, 0x43320000},
              {0x441F8000, 0x43D90000}, {0x43520000, 0x43D90000}}, 127},
      {0, 55, {{0x43520000, 0x43320000}, {0x441CC000, 0x43320000},
              {0x441CC000, 0x43D60000}, {0x43520000, 0x43D60000}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.frame));
    run(c.kind, c.frame);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(bits(gWork->zoomQuad.v[i].x), c.corners[i][0]) << i;
      EXPECT_EQ(bits(gWork->zoomQuad.v[i].y), c.corners[i][1]) << i;
      EXPECT_EQ(gWork->zoomQuad.v[i].a, static_cast<float>(c.alpha));
    }
  }
}

TEST_F(Bai, TintAndWedgeRiseHoldAndFallWithTheFactor) {
  struct Case {
    int32_t frame;
    int tint, wedge;
  };
  // The factor is frame / 12 while rising and (60 - frame) / 12 while falling, times 153 for the
  // tint and 255 for the wedge, with the fraction dropped. Frame 6 gives 76.5 and 127.5, stored as
  // 76 and 127.
  const Case cases[] = {{1, 12, 21},   {6, 76, 127},  {11, 140, 233}, {12, 153, 255}, {47, 153, 255},
                        {48, 153, 255}, {54, 76, 127}, {59, 12, 21},   {60, 0, 0}};
  for (int32_t kind : {0, 1}) {
    const float tint[3] = {kind ? 55.0f : 0.0f, kind ? 0.0f : 17.0f, kind ? 3.0f : 72.0f};
    const float wedge[3] = {kind ? 45.0f : 0.0f, kind ? 2.0f : 68.0f, kind ? 8.0f : 200.0f};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(kind) + " at " + std::to_string(c.frame));
      run(kind, c.frame);
      const BpQuad& t = gWork->tintQuad;
      EXPECT_EQ(t.v[0].x, 0.0f);
      EXPECT_EQ(t.v[0].y, 0.0f);
      EXPECT_EQ(t.v[2].x, 640.0f);
      EXPECT_EQ(t.v[2].y, 448.0f);
      for (const BpVertex& v : t.v) {
        EXPECT_EQ(v.r, tint[0]);
        EXPECT_EQ(v.g, tint[1]);
        EXPECT_EQ(v.b, tint[2]);
        EXPECT_EQ(v.a, static_cast<float>(c.tint));
      }
      const float at[3][2] = {{-360, 448}, {640, 148}, {640, 448}};
      for (int i = 0; i < 3; ++i) {
        const BpVertex& v = gWork->wedge[i];
        EXPECT_EQ(v.x, at[i][0]);
        EXPECT_EQ(v.y, at[i][1]);
        EXPECT_EQ(v.r, wedge[0]);
        EXPECT_EQ(v.g, wedge[1]);
        EXPECT_EQ(v.b, wedge[2]);
        // Only the lower right corner carries alpha; the other two stay at 0, so the wedge fades
        // out towards them.
        EXPECT_EQ(v.a, i == 2 ? static_cast<float>(c.wedge) : 0.0f);
      }
    }
  }
}

TEST_F(Bai, TheStartTakesTheKindsTextureRectangleAndClearsTheDepths) {
  // Kind 0: origin (1, 1), extent 417 x 250 of a 512 x 256 raster; kind 1: (0, 0), 428 x 256 of 512 x 512.
  struct Case {
    int32_t kind;
    float u0, v0, u1, v1;
  };
  // The right edge is origin plus extent over the raster's width, so kind 0 ends at (1 + 417) /
  // 512. The raster sizes are powers of two, so these quotients are exact and can be compared for
  // equality.
  const Case cases[] = {
      {0, 1.0f / 512, 1.0f / 256, 418.0f / 512, 251.0f / 256},
      {1, 0.0f, 0.0f, 428.0f / 512, 256.0f / 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // No update follows, so what is checked below was written by the start alone.
    FUN_0024cf00(c.kind);
    EXPECT_EQ(gWork->kind, c.kind);
    for (const BpQuad* q : {&gWork->pictureQuad, &gWork->zoomQuad}) {
      EXPECT_EQ(q->v[0].u, c.u0);
      EXPECT_EQ(q->v[0].v, c.v0);
      EXPECT_EQ(q->v[1].u, c.u1);
      EXPECT_EQ(q->v[1].v, c.v0);
      EXPECT_EQ(q->v[2].u, c.u1);
      EXPECT_EQ(q->v[2].v, c.v1);
      EXPECT_EQ(q->v[3].u, c.u0);
      EXPECT_EQ(q->v[3].v, c.v1);
    }
    for (const BpQuad* q : {&gWork->pictureQuad, &gWork->zoomQuad, &gWork->tintQuad})
      for (const BpVertex& v : q->v) EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(gWork->wedge[0].z, 0.0f);
  }
  // Without its start-up picture the overlay still runs; the coordinates stay as they were.
  gWork->pictureQuad.v[1].u = 0.5f;
  FUN_0024cf00(2);
  EXPECT_EQ(gWork->pictureQuad.v[1].u, 0.5f);
  EXPECT_EQ(baiMainIsActive(), 1);
}

TEST_F(Bai, TheDrawSendsTintWedgePictureAndAdditiveZoom) {
  baiMainDraw();
  EXPECT_TRUE(gEvents.empty());  // idle: nothing drawn
  run(1, 20);
  // Removes the cue logged on the 14th update, so that the list holds the draw pass only.
  gEvents.clear();
  baiMainDraw();
  const std::string raster = "state 1=" + std::to_string(kRaster1);
  // Tint and wedge are drawn with state 1 at 0, picture and zoom with the raster's guest address.
  // The picture sends gs 3 and gs 2 again with the tint's values, and the zoom then changes both,
  // so the order of the passes matters.
  const std::vector<std::string> expected = {
      "gs 3=0x717FB", "gs 2=0x44", "state 8=0", "state 6=0", "state 1=0",
      "tri tint 4 012", "tri tint 4 023",
      "state 1=0", "tri wedge 3 012",
      raster, "gs 3=0x717FB", "gs 2=0x44", "tri picture 4 012", "tri picture 4 023",
      raster, "gs 3=0x71801", "gs 2=0x48", "tri zoom 4 012", "tri zoom 4 023"};
  EXPECT_EQ(gEvents, expected);
}

TEST_F(Bai, WithoutARecordEveryOperationAssertsAndDoesNothing) {
  // SetUp has already stored the record, so the word is cleared here to take it away again.
  qz_guest_write32(kBaiWorkPointer, 0);
  FUN_0024cf00(0);
  baiMainUpdate();
  baiMainDraw();
  EXPECT_EQ(baiMainIsActive(), 0);
  // One entry for each of the four calls: start, update, draw and the active query, which also
  // answers 0.
  EXPECT_EQ(gAsserts, (std::vector<int>{55, 55, 55, 55}));
  EXPECT_TRUE(gEvents.empty());
}

}  // namespace
