// Card table ground: binding and the mesh index list, the intro's fade and timer, the lay-out's
// table band ramp, the swirl counter's wrap, the backdrop mode, and the draw pass's order, over
// recording stand-ins of the rasters, the engine's draw calls and the ground's effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Social/sfl_ground.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_camera.h"
#include "sg/sg_raster.h"

namespace sfl_ground_test {

constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kRasters = 0x1C20000;  // ground 0..2 and base 3, 0x100 apart
constexpr GuestAddress kCamera = 0x1C21000;

std::vector<std::string> gLog;
// Holds the source line of each assertion raised, which is how the tests tell one assertion from
// another.
std::vector<int> gAsserts;
std::vector<float> gFades, gFactors;
std::vector<std::vector<float>> gUvs;
std::vector<uint8_t> gDustAlpha;

// Ignores assertions from other sources, so the lists hold the ground's own.
void on_assert(const char* source, int line) {
  if (std::string(source) == "Main/Social/sfl_ground") gAsserts.push_back(line);
}
SgRaster* raster_at(int i) { return qz_guest_ptr<SgRaster>(kRasters + 0x100 * GuestAddress(i)); }
// Turns a guest address back into a name, so that the logs show which raster was bound and not a
// number.
std::string raster_name(uint32_t a) {
  for (int i = 0; i < 4; ++i)
    if (a == kRasters + 0x100u * uint32_t(i)) return i < 3 ? "ground" + std::to_string(i) : "base3";
  return "?";
}
SgRaster* ground(int32_t n) { return raster_at(n); }
SgRaster* base(int32_t n) { return n == 3 ? raster_at(3) : nullptr; }
void uv(BpQuad*, const float* r) { gUvs.push_back({r[0], r[1], r[2], r[3]}); }
void state(uint32_t s, uint32_t v) {
  gLog.push_back(s == 1 ? "texture " + raster_name(v) : "state " + std::to_string(s) + "=" + std::to_string(v));
}
int gs(int32_t s, uint32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "gs %d=%X", s, v);
  gLog.push_back(b);
  return 1;
}
SflGroundWork* work() { return qz_guest_ptr<SflGroundWork>(kWork); }
std::string quad_name(const SgIm2DVertex* v) {
  SflGroundWork* w = work();
  if (v == w->plane.v) return "plane";
  if (v == w->table.v) return "table";
  return "?";
}
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  gLog.push_back("tri " + quad_name(v) + " " + std::to_string(n) + ":" + std::to_string(a) + std::to_string(b) +
                 std::to_string(c));
}
// Logs "mesh" only when both the vertices and the indices are the work record's own arrays, so a
// wrong pointer of either kind shows as "?".
int32_t indexed(int32_t type, SgIm2DVertex* v, int32_t n, uint16_t* idx, int32_t ni) {
  const bool mesh = v == work()->mesh && idx == work()->indices;
  gLog.push_back("indexed " + std::to_string(type) + (mesh ? " mesh " : " ? ") + std::to_string(n) + " " +
                 std::to_string(ni));
  return 1;
}
void* camera() { return qz_g2h(kCamera); }
// Kept different from the reciprocal of the camera's near plane of 0.3, so z and recipZ can be
// told apart.
float near_z() { return 0.25f; }
// Subtracting the start of the array gives the pair's index for the log.
void ring_setup(SflGroundRingPair* p) { gLog.push_back("ring setup " + std::to_string(p - work()->rings)); }
void ring_draw(SflGroundRingPair* p) { gLog.push_back("ring draw " + std::to_string(p - work()->rings)); }
void particles() { gLog.push_back("particles"); }
// Records the fade without a log entry, so gFades also counts how many updates moved the rings.
void rings(SflGroundWork*, float f) { gFades.push_back(f); }
void sparkles(SflGroundWork*, float m) { gFactors.push_back(m); }
void sparkles_draw(SflGroundWork*) { gLog.push_back("sparkles"); }
void bands(SflGroundWork*) { gLog.push_back("band step"); }
void glow(SflGroundWork*) { gLog.push_back("glow"); }
void streaks(SflGroundWork*) { gLog.push_back("streaks"); }
void streaks_draw(SflGroundWork*) { gLog.push_back("streaks draw"); }
void glow_draw(SflGroundWork*) { gLog.push_back("glow and bands"); }
void dust_clear(SflEffWork*) { gLog.push_back("dust clear"); }
void dust_create(SflEffWork*) { gLog.push_back("dust create"); }
void dust_colour(SflEffWork*, const uint8_t* c) {
  EXPECT_EQ(c[0] & c[1] & c[2], 255);
  gDustAlpha.push_back(c[3]);
}
// Leaves no trace, so the expected logs hold no entry for the dust's update.
void dust_update(SflEffWork*) {}
void dust_draw(SflEffWork*) { gLog.push_back("dust draw"); }
void dust_destroy(SflEffWork*) { gLog.push_back("dust destroy"); }

// Bound by position, so the order must follow SflGroundCalls. The quad rectangle and colour
// setters are the real functions, which is why the tests can read positions and alphas from the
// vertices of the plane and the table.
const SflGroundCalls kStandIns = {ground,      base,          bpTexSetQuadRect, bpTexSetQuadColor, uv,
                                  state,       gs,            triangle,         indexed,           camera,
                                  near_z,      ring_setup,    ring_draw,        particles,         rings,
                                  sparkles,    sparkles_draw, bands,            glow,              streaks,
                                  streaks_draw, glow_draw,    dust_clear,       dust_create,       dust_colour,
                                  dust_update, dust_draw,     dust_destroy};

uint32_t bits(float f) { return qzpc_ee_bits(f); }

class SflGround : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    gLog.clear(), gAsserts.clear(), gFades.clear(), gFactors.clear(), gUvs.clear(), gDustAlpha.clear();
    std::memset(qz_g2h(kWork), 0, sizeof(SflGroundWork));  // the owner's zero-filled allocation
    raster_at(0)->width = 64, raster_at(0)->height = 32;
    raster_at(3)->width = 128, raster_at(3)->height = 16;
    auto* cam = qz_guest_ptr<SgCamera>(kCamera);
    std::memset(cam, 0, sizeof *cam);
    cam->nearPlane = 0.3f;
    Q_AssertObserve(on_assert);
    sflGroundUseCalls(&kStandIns);
    // Held in an optional so the mode can begin here, cover the whole test body and end in
    // TearDown.
    mode_.emplace();
    sflGroundInit(work());
    w_ = sflGroundWork();
  }
  void TearDown() override {
    mode_.reset();
    // A test may already have shut the ground down, so the binding is checked first.
    if (sflGroundWork()) sflGroundShutdown();
    sflGroundUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  void updates(int n) {
    for (int i = 0; i < n; ++i) sflGroundUpdate();
  }
  // The mesh is 9 rows of 11 vertices, 99 in all; k is the column and r the row.
  const SgIm2DVertex& vertex(int k, int r) const { return w_->mesh[r * 11 + k]; }
  SflGroundWork* w_ = nullptr;
  std::optional<QzpcEeFloatModeScope> mode_;
};

TEST_F(SflGround, InitBuildsTheIndexListClearsTheDustAndBindsOnce) {
  ASSERT_EQ(w_, work());
  EXPECT_EQ(w_->flags, 0u);
  EXPECT_EQ(w_->mode, kSflGroundIdle);
  EXPECT_EQ(gLog, std::vector<std::string>{"dust clear"});
  // A cell is two triangles over its corners n, n + 1, n + 11 and n + 12. Ten by eight cells make
  // 480 indices, so the last cell starts at index 474, with its first vertex in row 7, column 9:
  // 77 + 9 = 86.
  const uint16_t first[6] = {0, 1, 11, 1, 12, 11}, last[6] = {86, 87, 97, 87, 98, 97};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(w_->indices[i], first[i]) << i;
    EXPECT_EQ(w_->indices[474 + i], last[i]) << i;
  }
  EXPECT_EQ(w_->indices[60], 11);  // the first cell of row 1 starts at vertex 11
  // A second binding while one stands raises an assertion. After the shutdown, update and draw
  // raise one each, both from the same line.
  sflGroundInit(work());
  EXPECT_EQ(gAsserts, std::vector<int>{144});
  sflGroundShutdown();
  EXPECT_EQ(sflGroundWork(), nullptr);
  gAsserts.clear();
  sflGroundUpdate();
  sflGroundDraw();
  EXPECT_EQ(gAsserts, (std::vector<int>{135, 135}));
}

TEST_F(SflGround, BeforeAnyStartTheDrawSetsOnlyTheFourStatesAndTheDust) {
  gLog.clear();
  sflGroundUpdate();
  sflGroundDraw();
  EXPECT_EQ(gLog, (std::vector<std::string>{"state 9=2", "state 20=2", "state 8=0", "state 6=0", "dust draw"}));
  // The update still passes a factor and a dust alpha when nothing has started; both are zero.
  EXPECT_EQ(gFactors, std::vector<float>{0.0f});
  EXPECT_EQ(gDustAlpha, std::vector<uint8_t>{0});
}

TEST_F(SflGround, TheIntroFadesThePlaneAndMeshInAfterTenFramesAndEndsAfterTwenty) {
  gLog.clear();
  func_0023c280();
  EXPECT_EQ(gLog, (std::vector<std::string>{"ring setup 0", "ring setup 1", "ring setup 2", "ring setup 3",
                                            "ring setup 4", "ring setup 5", "particles"}));
  EXPECT_EQ(w_->mode, kSflGroundIntro);
  EXPECT_NE(sflGround0023c350(), 0);
  // The plane shows ground raster 0 inset by one texel; the mesh sits at the near depth.
  ASSERT_EQ(gUvs.size(), 1u);
  // The rectangle is x, y, width and height, so an inset of one texel on each side leaves 62 of 64
  // and 30 of 32.
  EXPECT_EQ(bits(gUvs[0][0]), 0x3C800000u);  // 1/64
  EXPECT_EQ(bits(gUvs[0][1]), 0x3D000000u);  // 1/32
  EXPECT_EQ(bits(gUvs[0][2]), 0x3F780000u);  // 62/64
  EXPECT_EQ(bits(gUvs[0][3]), 0x3F700000u);  // 30/32
  // The exact quotient lies between 0x40555554 and 0x40555555, so rounding toward zero would give
  // the lower one.
  EXPECT_EQ(bits(vertex(3, 7).recipZ), 0x40555555u);  // 1 / 0.3 rounded to nearest
  EXPECT_EQ(vertex(3, 7).z, 0.25f);
  // Starting the intro while it is running raises an assertion.
  func_0023c280();
  EXPECT_EQ(gAsserts, std::vector<int>{1266});

  struct Step {
    int update;
    int timer;
    float plane_alpha, mesh_alpha;
    uint8_t dust;
  };
  // Timer 13: fade 3/10 = 0x3E99999A; 255 and 204 times it truncate to 76 and 61.
  const Step steps[] = {{1, 1, 0, 0, 0},       {10, 10, 0, 0, 0},      {13, 13, 76, 61, 38},
                        {15, 15, 127, 102, 64}, {20, 20, 255, 204, 128}, {21, 20, 255, 204, 128}};
  int done = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.update);
    // Steps give running totals, so only the difference is run.
    updates(s.update - done);
    done = s.update;
    EXPECT_EQ(w_->timer, s.timer);
    EXPECT_EQ(w_->plane.v[2].a, s.plane_alpha);
    EXPECT_EQ(w_->plane.v[2].x, 640.0f);
    EXPECT_EQ(w_->plane.v[2].y, 448.0f);
    EXPECT_EQ(vertex(10, 8).a, s.mesh_alpha);
    EXPECT_EQ(gDustAlpha.back(), s.dust);
    EXPECT_EQ(gFades.back(), gFactors.back());  // rings and sparkles both take the fade
  }
  EXPECT_EQ(sflGround0023c350(), 0);  // the 21st update ends the intro
  // The mode outlives the running flag, so the finished intro stays on show at full strength. The
  // rings were updated on all 21 updates, including the one that ended it.
  EXPECT_EQ(w_->mode, kSflGroundIntro);
  EXPECT_EQ(gFades.size(), 21u);
}

TEST_F(SflGround, TheLayOutRampsTheTableBandToFiftyOneAndBurstsHoldIt) {
  func_0023d130();
  EXPECT_EQ(w_->mode, kSflGroundLayOut);
  EXPECT_NE(sflGround0023d1f0(), 0);
  ASSERT_EQ(gUvs.size(), 1u);
  EXPECT_EQ(gUvs[0], (std::vector<float>{0, 0, 1, 1}));
  struct Step {
    int update;
    int32_t alpha;
  };
  // Timer 29: a = 29/30 = 0x3F777777; 255a = 246.49998 (toward zero), 20 times that over 100 is 49.
  const Step steps[] = {{1, 1}, {15, 25}, {29, 49}, {30, 51}, {31, 51}};
  int done = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.update);
    updates(s.update - done);
    done = s.update;
    EXPECT_EQ(w_->table.v[0].a, float(s.alpha));
    EXPECT_EQ(w_->table.v[0].y, 220.0f);
    EXPECT_EQ(w_->table.v[2].y, 458.0f);
  }
  EXPECT_EQ(sflGround0023d1f0(), 0);
  EXPECT_EQ(gFactors.back(), 1.0f);
  // A burst at its start: the table stays at 51 and the sparkles fade out over 30 frames.
  w_->mode = kSflGroundBurstB, w_->timer = 0, w_->flags |= kSflGroundBurstBRunning;
  gLog.clear();
  updates(15);
  EXPECT_EQ(w_->table.v[0].a, 51.0f);
  EXPECT_EQ(gFactors.back(), 0.5f);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "band step"), 15);
  // Makes 31 updates in all: 30 to run the timer up, and one more to clear the running flag. The
  // sparkle factor was 1 - 15/30 = 0.5 half way and is now 0.
  updates(16);
  EXPECT_EQ(sflGround0023d0e0(), 0);
  EXPECT_EQ(gFactors.back(), 0.0f);
}

TEST_F(SflGround, TheSwirlWrapsAndTheCentreSamplesTheMiddleAtPhaseZero) {
  // The counter runs from 0 to 179, even with no mode started, and the mesh is rebuilt along with
  // it.
  w_->swirl = 178;
  sflGroundUpdate();
  EXPECT_EQ(w_->swirl, 179);
  sflGroundUpdate();
  EXPECT_EQ(w_->swirl, 0);
  // Vertex (5, 4) is at (320, 224), the screen centre, where the radius is 0. With the pulse also
  // 0 at this phase, it samples the exact middle of the picture.
  EXPECT_EQ(bits(vertex(5, 4).u), 0x3F000000u);
  EXPECT_EQ(bits(vertex(5, 4).v), 0x3F000000u);
  for (int r = 0; r < 9; ++r)
    for (int k = 0; k < 11; ++k) {
      // The vertices stay on a fixed 64 by 56 grid covering 640 by 448; the swirl moves just the
      // texture coordinates.
      EXPECT_EQ(vertex(k, r).x, float(64 * k));
      EXPECT_EQ(vertex(k, r).y, float(56 * r));
    }
  // Away from the centre the picture is pulled along the radius and twisted.
  sflGroundUpdate();
  EXPECT_NE(bits(vertex(0, 0).u), 0u);
  EXPECT_GT(vertex(10, 8).u, 0.5f);
}

TEST_F(SflGround, TheMeshSamplesThePulsedAndTwistedRadius) {
  // Swirl counter 45 after the update: the pulse a quarter turn on, the twist an eighth.
  sflGround0023d240();  // full fade
  // The update adds one before the mesh is built, so planting 44 gives phases for 45: p1 is pi and
  // p2 is half of pi.
  w_->swirl = 44;
  sflGroundUpdate();
  ASSERT_EQ(w_->swirl, 45);
  const double p1 = 2 * M_PI * 45 / 90, p2 = 2 * M_PI * 45 / 180;
  for (int r = 0; r < 9; r += 2)
    for (int k = 0; k < 11; k += 3) {
      SCOPED_TRACE(testing::Message() << k << "," << r);
      const double dx = 64.0 * k - 320, dy = 56.0 * r - 224, rho = std::hypot(dx, dy);
      // 610304 is 4 × (320² + 224²), so d is the distance from the centre over twice the distance
      // to a corner, and reaches 0.5 at the corners.
      const double d = rho / std::sqrt(610304.0);
      // The -1 and the +90 cancel, leaving a push of 90 times the absolute sine, so the radius can
      // grow but not shrink before the factor 4/5.
      const double radius = (rho + std::fabs(90 * (std::sin(1.6 * M_PI * d - p1) - 1) + 90)) * 4 / 5;
      // The arguments are dx, dy, so the angle is measured from the y axis; that is why u below
      // takes the sine and v the cosine. The twist is 12d hundredths of a turn: at a corner d =
      // 0.5 and the sine is 1 at this phase, giving 0.06 of a turn, or 21.6 degrees.
      const double phi = std::atan2(dx, dy) + 2 * M_PI * (12 * d / 100) * std::sin(6 * M_PI * d - p2);
      // The expected value is worked out in double precision, so the tolerance covers the
      // single-precision steps of the code under test.
      EXPECT_NEAR(vertex(k, r).u, (320 + radius * std::sin(phi)) / 640, 2e-5);
      EXPECT_NEAR(vertex(k, r).v, (224 + radius * std::cos(phi)) / 448, 2e-5);
    }
}

TEST_F(SflGround, TheBackdropDrawsMeshAndSparklesButLeavesThePlaneAsItWas) {
  sflGround0023d240();
  EXPECT_EQ(w_->mode, kSflGroundBackdrop);
  EXPECT_EQ(w_->flags, 0u);
  sflGroundUpdate();
  // The backdrop has no fade-in: the mesh has its full alpha of 204 after the first update.
  EXPECT_EQ(vertex(2, 2).a, 204.0f);
  EXPECT_EQ(w_->plane.v[2].x, 0.0f);  // never given a rectangle
  EXPECT_EQ(w_->plane.v[2].a, 0.0f);
  gLog.clear();
  sflGroundDraw();
  // The plane is still drawn, though its corners and alpha are zero. The mesh follows with no
  // texture change, so it shares ground raster 0 with the plane.
  EXPECT_EQ(gLog, (std::vector<std::string>{"state 9=2", "state 20=2", "state 8=0", "state 6=0", "gs 3=717FB",
                                            "gs 2=44", "texture ground0", "tri plane 4:012", "tri plane 4:023",
                                            "indexed 3 mesh 99 480", "texture ground2", "sparkles", "dust draw"}));
}

TEST_F(SflGround, ABurstDrawsEveryLayerInItsOrder) {
  // Setting the mode without a running flag is enough here, which shows that the layers are chosen
  // by mode.
  w_->mode = kSflGroundBurstA;
  sflGroundDraw();
  // The leading "dust clear" is left from SetUp, as the log is not cleared first. Streaks go under
  // the dust, while the table, glow and bands go over it.
  EXPECT_EQ(gLog, (std::vector<std::string>{"dust clear", "state 9=2", "state 20=2", "state 8=0", "state 6=0",
                                            "gs 3=717FB", "gs 2=44", "texture ground0", "tri plane 4:012",
                                            "tri plane 4:023", "indexed 3 mesh 99 480", "texture ground2",
                                            "sparkles", "streaks draw", "dust draw", "gs 3=717FB", "gs 2=44",
                                            "texture base3", "tri table 4:012", "tri table 4:023",
                                            "glow and bands"}));
  gLog.clear();
  w_->mode = kSflGroundIntro;
  sflGroundDraw();
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "ring draw 5"), 1);
  // Ten entries come first: four states, two gs words, the texture, the plane's two triangles and
  // the mesh.
  EXPECT_EQ(std::find(gLog.begin(), gLog.end(), "ring draw 0") - gLog.begin(), 10);  // after the mesh
}

}  // namespace sfl_ground_test
