// Down markers over planted side lists and a planted texture set, with stand-ins for the marker
// point and the projection: which units get a marker, where it bobs, how the camera's fade
// reaches it, the enable and ready gates, and what the draw sends.
#include "Main/Battle/Cmd/bpd_main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../Panel/panel_fixture.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr GuestAddress kWork = 0x1D00000, kUnits = 0x1D10000, kDat = 0x1D80000, kBlock = 0x1DA0000;
constexpr GuestAddress kSet1 = 0x1E00000;

BpTexSet* gSet = nullptr;
std::vector<std::string> gDraw;
std::vector<int> gAsserts;

// The marker point is the unit's position; a negative z is off screen.
void marker_point(GuestAddress unit, float* out) { std::memcpy(out, btl_unit_at(unit)->pos, 12); }
int32_t project(const float* w, float* s) {
  if (w[2] < 0) return 0;
  s[0] = w[0];
  s[1] = w[1];
  return 1;
}
BpTexSet* texture(int32_t i) { return i == 1 ? gSet : nullptr; }
const BpdCalls kCalls = {marker_point, project, datCalcChkBadStatus, btlUnitGetDrawColor, texture};

void render_state(uint32_t s, uint32_t v) {
  gDraw.push_back(s == kOpStateRaster ? std::string(v ? "raster" : "no raster") : "state " + std::to_string(s));
}
int gs_state(int32_t s, uint32_t v) {
  gDraw.push_back("gs " + std::to_string(s) + "=" + std::to_string(v));
  return 1;
}
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  gDraw.push_back("tri " + std::to_string(n) + " " + std::to_string(a) + std::to_string(b) + std::to_string(c) + " @" +
                  std::to_string(static_cast<int>(v[0].x)));
}
const OpDrawCalls kDrawCalls = {render_state, gs_state, triangle};

struct Unit {
  int32_t id;
  bool onField, down;
  float x, y, z;
  uint8_t alpha;
};

GuestAddress unit_addr(int32_t id) { return kUnits + 0x1000 * static_cast<GuestAddress>(id); }
DatUnit* dat(int32_t id) { return qz_guest_ptr<DatUnit>(kDat + 0x80 * static_cast<GuestAddress>(id)); }

// Links a side's units oldest first, as creation does.
void plant(uint8_t side, const std::vector<Unit>& units) {
  BtlWork* w = qz_guest_ptr<BtlWork>(kWork);
  GuestAddress prev = 0;
  for (const Unit& p : units) {
    const GuestAddress a = unit_addr(p.id);
    auto* u = qz_guest_ptr<BtlUnit>(a);
    std::memset(u, 0, sizeof *u);
    std::memset(dat(p.id), 0, sizeof(DatUnit));
    dat(p.id)->badStatus = p.down ? kDatStatusDown : 0x4;  // an unrelated status otherwise
    u->side = side;
    u->id = p.id;
    u->options = p.onField ? kBtlUnitOptOnField : 0;
    u->datUnit = qz_h2g(dat(p.id));
    u->pos[0] = p.x;
    u->pos[1] = p.y;
    u->pos[2] = p.z;
    u->drawColor[0] = u->drawColor[1] = u->drawColor[2] = 128;
    u->drawColor[3] = p.alpha;
    u->prev = prev;
    if (prev) btl_unit_at(prev)->next = a;
    else w->unitLists[side].oldest = a;
    w->unitLists[side].newest = a;
    prev = a;
  }
}

// Frame 76 is 20 x 14 pixels.
panel_test::PlantedFrame set1_frame(int32_t n) {
  return n == kBpdFrame ? panel_test::PlantedFrame{20, 14, 32, 48} : panel_test::PlantedFrame{8, 8, 0, 0};
}

class Bpd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    gAsserts.clear();
    Q_AssertObserve([](const char* s, int line) {
      if (std::string(s) == "bpd_main") gAsserts.push_back(line);
    });
    gSet = panel_test::plant_set(kSet1, 80, set1_frame);
    gDraw.clear();
    bpdUseCalls(&kCalls);
    opDrawUseCalls(&kDrawCalls);
    // Party: A down, B standing. Enemies: C down, D down but not taking part, E down off screen.
    // Semblans: F down and faded out by the camera.
    plant(kBtlSideParty, {{1, true, true, 100, 200, 5, 255}, {2, true, false, 150, 200, 5, 255}});
    plant(kBtlSideEnemy,
          {{3, true, true, 300, 150, 5, 255}, {4, false, true, 350, 150, 5, 255}, {5, true, true, 400, 150, -1, 255}});
    plant(2, {{6, true, true, 500, 100, 5, 0}});
    std::memset(qz_g2h(kBlock), 0xA5, sizeof(BpdWork));
    bpdInit(qz_g2h(kBlock));
  }
  void TearDown() override {
    if (bpdWork()) bpdShutdown();
    bpdUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  static BpdWork* work() { return qz_guest_ptr<BpdWork>(kBlock); }
  QzpcEeFloatModeScope floatMode_;  // the program computes in the console float mode
  static void ready_and_enabled() {
    bpd00253410();
    bpdEnable();
  }
  static std::vector<int32_t> marked() {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < work()->count; ++i) ids.push_back(work()->markers[i].unit);
    return ids;
  }
};

TEST_F(Bpd, InitBindsTheBlockAndTheResourcesSetEveryMarkersFrame) {
  EXPECT_EQ(qz_guest_read32(kBpdWorkPointer), kBlock);
  EXPECT_EQ(work()->flags, 0u);
  EXPECT_EQ(work()->phase, 0);
  bpd00253410();
  EXPECT_EQ(work()->flags, kBpdReady);
  EXPECT_EQ(work()->count, 0);
  BpUvRect uv{};
  bpTexGetFrameUv(bpTexGetFrame(gSet, kBpdFrame), &uv);
  for (const BpdMarker& m : work()->markers) {
    EXPECT_FLOAT_EQ(m.quad.v[0].u, uv.left);
    EXPECT_FLOAT_EQ(m.quad.v[2].v, uv.bottom);
  }
  bpdEnable();
  EXPECT_EQ(work()->flags, kBpdReady | kBpdEnabled);
  bpdDisable();
  EXPECT_EQ(work()->flags, kBpdReady);
}

TEST_F(Bpd, DownUnitsOnTheFieldAndOnScreenOfEverySideAreMarked) {
  ready_and_enabled();
  bpdUpdate();
  // The party's down member, the down enemy and the faded Semblan; not the standing member, the
  // unit that takes no part, nor the one off screen.
  EXPECT_EQ(marked(), (std::vector<int32_t>{1, 3, 6}));
  EXPECT_FLOAT_EQ(work()->markers[1].x, 300);
  EXPECT_FLOAT_EQ(work()->markers[1].y, 150);
  EXPECT_EQ(work()->markers[0].opacity, 1.0f);
  EXPECT_EQ(work()->markers[2].opacity, 0.0f);
  // A unit that recovers loses its marker at the next update.
  dat(1)->badStatus = 0;
  bpdUpdate();
  EXPECT_EQ(marked(), (std::vector<int32_t>{3, 6}));
}

TEST_F(Bpd, AMarkerOfAFadedUnitIsLaidOutInvisible) {
  ready_and_enabled();
  bpdUpdate();
  const BpQuad& shown = work()->markers[0].quad;
  const BpQuad& faded = work()->markers[2].quad;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(shown.v[i].a, 255.0f);
    EXPECT_EQ(shown.v[i].r, 255.0f);
    EXPECT_EQ(faded.v[i].a, 0.0f);
    EXPECT_EQ(faded.v[i].g, 255.0f);
  }
  EXPECT_FLOAT_EQ(faded.v[0].x, 490);  // laid out all the same
}

TEST_F(Bpd, TheMarkerBobsThreePixelsAroundTenAboveTheCentredPlace) {
  ready_and_enabled();
  struct Case {
    int32_t phase;  // after the update
    float bob;      // screen pixels, y growing downward
    float tolerance;
  };
  const Case cases[] = {
      {0, 0.0f, 0.0f},  // exact: sine of 0
      {3, 3.0f * std::sin(2 * 3.14159265f * 3 / 15), 1e-4f},   {4, 3.0f * std::sin(2 * 3.14159265f * 4 / 15), 1e-4f},
      {11, 3.0f * std::sin(2 * 3.14159265f * 11 / 15), 1e-4f}, {12, 3.0f * std::sin(2 * 3.14159265f * 12 / 15), 1e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    work()->phase = (c.phase + kBpdPhases - 1) % kBpdPhases;
    bpdUpdate();
    ASSERT_EQ(work()->phase, c.phase);
    // Unit A at (100, 200) with the 20 x 14 picture: (90, 183) before the bob.
    const BpQuad& q = work()->markers[0].quad;
    EXPECT_EQ(q.v[0].x, 90.0f);
    EXPECT_NEAR(q.v[0].y, 183.0f + c.bob, c.tolerance);
    EXPECT_EQ(q.v[2].x, 110.0f);
    EXPECT_NEAR(q.v[2].y - q.v[0].y, 14.0f, 1e-4f);
  }
  // Near 3 pixels lower at phases 3 and 4, near 3 higher at 11 and 12.
  EXPECT_GT(cases[1].bob, 2.8f);
  EXPECT_LT(cases[4].bob, -2.8f);
}

TEST_F(Bpd, ThePhaseRunsOnlyWhileEnabledAndReady) {
  struct Case {
    bool ready, enabled;
    bool runs;
  };
  for (const Case& c : {Case{false, false, false}, Case{false, true, false}, Case{true, false, false},
                        Case{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.ready << c.enabled);
    work()->flags = (c.ready ? kBpdReady : 0) | (c.enabled ? kBpdEnabled : 0);
    work()->phase = 14;
    work()->count = 0;
    gDraw.clear();
    bpdUpdate();
    bpdDraw();
    EXPECT_EQ(work()->phase, c.runs ? 0 : 14);  // wraps after 14
    EXPECT_EQ(work()->count, c.runs ? 3 : 0);
    EXPECT_EQ(gDraw.empty(), !c.runs);
  }
}

TEST_F(Bpd, TheDrawBindsTheMarkerRasterOnceAndDrawsEachMarker) {
  ready_and_enabled();
  bpdUpdate();
  gDraw.clear();
  bpdDraw();
  const std::vector<std::string> want = {"raster",      "gs 3=464891",  "gs 2=68",     "tri 4 012 @90",
                                         "tri 4 023 @90", "tri 4 012 @290", "tri 4 023 @290", "tri 4 012 @490",
                                         "tri 4 023 @490"};
  EXPECT_EQ(gDraw, want);
}

TEST_F(Bpd, TenMarkersAtMostTheFirstTenOfTheWalk) {
  std::vector<Unit> many;
  for (int32_t id = 10; id < 22; ++id) many.push_back({id, true, true, float(10 * id), 100, 5, 255});
  plant(kBtlSideEnemy, many);
  ready_and_enabled();
  bpdUpdate();
  EXPECT_EQ(work()->count, kBpdMarkers);
  const std::vector<int32_t> want = {1, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  EXPECT_EQ(marked(), want);
}

TEST_F(Bpd, OperationsWithoutTheBlockAreReportedAndDoNothing) {
  bpdShutdown();
  EXPECT_EQ(qz_guest_read32(kBpdWorkPointer), 0u);
  gAsserts.clear();
  bpdEnable();
  bpdDisable();
  bpd00253410();
  bpdUpdate();
  bpdDraw();
  bpdShutdown();
  EXPECT_EQ(gAsserts.size(), 6u);
  EXPECT_TRUE(gDraw.empty());
}

}  // namespace
