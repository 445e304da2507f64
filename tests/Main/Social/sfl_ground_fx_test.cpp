// Card table light rings and sparkles: the ring pairs' texture rectangles, depth and intro
// animation, their draw, and the sparkles' refill, spawning into free slots, ageing, fades and
// draw, over planted rasters and recording stand-ins of the quad setters and draw calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Main/Social/sfl_ground_fx.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_camera.h"
#include "sg/sg_raster.h"

namespace sfl_ground_fx_test {

// The records sit at fixed guest addresses because the code under test passes rasters as 32-bit
// guest addresses, which state() compares with kRasters + 0x100. The three blocks must not
// overlap: the last raster planted here starts at kRasters + 0x600, below the camera at kRasters +
// 0x1000.
constexpr GuestAddress kWork = 0x1C80000;
constexpr GuestAddress kRasters = 0x1CA0000;  // ground 1 and 2, 0x100 apart
constexpr GuestAddress kCamera = 0x1CA1000;

// One recorded call of along(). The three points are copied, since the caller passes pointers,
// while the quad is kept as an address because it serves to tell which element was placed.
struct Placed {
  const BpQuad* quad;
  BpPoint centre, dir, size;
};
std::vector<std::string> gLog;
std::vector<std::vector<float>> gUvs;
std::vector<Placed> gPlaced;
std::vector<std::pair<const BpQuad*, int>> gAlphas;
// Indexed by ring pair, then 0 for quad a and 1 for quad b. Each placement overwrites the one
// before, so a test reads the latest corners.
std::vector<BpPoint> gCorners[kSflGroundRingPairs][2];
std::vector<uint32_t> gRandom;
size_t gNextRandom = 0;

SflGroundWork* work() { return qz_guest_ptr<SflGroundWork>(kWork); }
SgRaster* raster(int32_t n) { return n == 1 || n == 2 ? qz_guest_ptr<SgRaster>(kRasters + 0x100u * uint32_t(n)) : nullptr; }
// Keeps the four fractions but not the quad, so tests identify a rectangle by its position in the
// call order.
void uv(BpQuad*, const float* r) { gUvs.push_back({r[0], r[1], r[2], r[3]}); }
// Finds the ring quad by its address in the work record; a quad that belongs to no ring pair
// matches nothing and leaves the record unchanged.
void corners(BpQuad* q, const BpPoint* c) {
  for (int i = 0; i < kSflGroundRingPairs; ++i)
    for (int k = 0; k < 2; ++k)
      if (q == (k ? &work()->rings[i].b : &work()->rings[i].a)) gCorners[i][k].assign(c, c + 4);
}
void along(BpQuad* q, const BpPoint* c, const BpPoint* d, const BpPoint* s) { gPlaced.push_back({q, *c, *d, *s}); }
// The AND of the three bytes is 255 only if each of them is 255, so one check proves the colour is
// white. That leaves the alpha as the one value worth keeping.
void color(BpQuad* q, const uint8_t* rgba) {
  EXPECT_EQ(rgba[0] & rgba[1] & rgba[2], 255);
  gAlphas.push_back({q, rgba[3]});
}
// State 1 carries a raster's guest address, so it is logged by name; the other states are logged
// as plain numbers.
void state(uint32_t s, uint32_t v) {
  if (s == 1) gLog.push_back(v == kRasters + 0x100 ? "texture ground1" : "texture ?");
  else gLog.push_back("state " + std::to_string(s) + "=" + std::to_string(v));
}
int gs(int32_t s, uint32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "gs %d=%X", s, v);
  gLog.push_back(b);
  return 1;
}
// Names the quad by comparing its vertex array with those in the work record. Glow, streak and
// band quads are not looked up and log as "?", so tests of those count entries. The three indices
// run together without separators, which stays readable because a quad's indices are single
// digits.
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  EXPECT_EQ(n, 4);
  std::string name = "?";
  SflGroundWork* w = work();
  for (int i = 0; i < kSflGroundRingPairs; ++i) {
    if (v == w->rings[i].a.v) name = "ring" + std::to_string(i) + "a";
    if (v == w->rings[i].b.v) name = "ring" + std::to_string(i) + "b";
  }
  for (int i = 0; i < kSflGroundSparkles; ++i)
    if (v == w->sparkles[i].quad.v) name = "sparkle" + std::to_string(i);
  gLog.push_back(name + " " + std::to_string(a) + std::to_string(b) + std::to_string(c));
}
void* camera() { return qz_g2h(kCamera); }
// Differs on purpose from the reciprocal of the camera's near plane, 1 / 0.25 = 4, so a mix-up of
// z and recipZ shows in the vertices.
float near_z() { return 0.5f; }
// Hands out the planted values in order and then zeros. gNextRandom stops at the end of the list,
// so it tells how many planted values were used, not how many calls were made past them.
uint32_t random() { return gNextRandom < gRandom.size() ? gRandom[gNextRandom++] : 0u; }

// Effect rasters 3, 4 and 5 at kRasters + 0x400, 0x500, 0x600.
SgRaster* effect(int32_t n) { return n >= 3 && n <= 5 ? qz_guest_ptr<SgRaster>(kRasters + 0x100u * uint32_t(n + 1)) : nullptr; }
std::vector<std::pair<const BpQuad*, BpRect>> gRects;
void rect(BpQuad* q, const BpRect* r) { gRects.push_back({q, *r}); }
// Aggregate initialisation binds these by position, so the order must follow the members of
// SflGroundFxCalls.
const SflGroundFxCalls kCalls = {raster, uv, corners, along, color, state, gs, triangle, camera, near_z, random,
                                 effect, rect};

// Searches from the newest entry back, so a quad coloured several times gives its last alpha. The
// result -1 means it was not coloured at all, a value no alpha byte can take.
int alpha_of(const BpQuad* q) {
  for (auto it = gAlphas.rbegin(); it != gAlphas.rend(); ++it)
    if (it->first == q) return it->second;
  return -1;
}
// A ring pair's centre from quad A's corners: their mean lies 126 pixels (90 × 1.4, times the
// scale) back along the direction from the pivot's place.
BpPoint ring_centre(int i, float scale = 1.0f) {
  // Quad a is 253 pixels wide, so its middle is at 126.5, which is 90 short of the pivot at 216.5.
  // Its middle height equals the pivot's 25.5, so a shift along the direction alone recovers the
  // pivot.
  const std::vector<BpPoint>& c = gCorners[i][0];
  float x = 0, y = 0;
  for (const BpPoint& p : c) x += p.x / 4, y += p.y / 4;
  const float b = -0.17453294f;
  return {x + 126.0f * scale * std::cos(b), y + 126.0f * scale * std::sin(b)};
}
// The length of the edge from corner 0 to corner 1. Turning the ring does not change it, so it
// measures the scale alone: 253 × 1.4 = 354.2 at scale 1.
float ring_extent(int i) { return std::hypot(gCorners[i][0][1].x - gCorners[i][0][0].x, gCorners[i][0][1].y - gCorners[i][0][0].y); }

class SflGroundFx : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(SflGroundWork));
    raster(1)->width = 512, raster(1)->height = 128;
    raster(2)->width = 64, raster(2)->height = 128;
    effect(3)->width = 512, effect(3)->height = 128;
    effect(4)->width = 64, effect(4)->height = 128;
    effect(5)->width = 32, effect(5)->height = 64;
    gRects.clear();
    qz_guest_ptr<SgCamera>(kCamera)->nearPlane = 0.25f;
    gLog.clear(), gUvs.clear(), gPlaced.clear(), gAlphas.clear(), gRandom.clear();
    for (auto& p : gCorners) p[0].clear(), p[1].clear();
    gNextRandom = 0;
    sflGroundFxUseCalls(&kCalls);
    sflGroundInit(work());
  }
  void TearDown() override {
    sflGroundShutdown();
    sflGroundFxUseCalls(nullptr);
  }
  // The last rectangle given to a quad.
  static BpRect rect_of(const BpQuad* q) {
    for (auto it = gRects.rbegin(); it != gRects.rend(); ++it)
      if (it->first == q) return it->second;
    // Marks a quad that was given no rectangle; the tests expect no width or height of -1.
    return {-1, -1, -1, -1};
  }
};

TEST_F(SflGroundFx, RingPairTakesItsRectanglesAndNearDepth) {
  func_0023c3a0(&work()->rings[2]);
  // Each entry is x, y, width and height in texels over the raster's 512 by 128. Quad a covers 253
  // by 51 texels from (1, 1), and quad b starts at row 52, directly below it.
  const std::vector<std::vector<float>> want = {{1.0f / 512, 1.0f / 128, 253.0f / 512, 51.0f / 128},
                                                {1.0f / 512, 52.0f / 128, 182.0f / 512, 75.0f / 128}};
  EXPECT_EQ(gUvs, want);
  // z comes from near_z(), 0.5, while recipZ is the reciprocal of the camera's near plane, 1 /
  // 0.25 = 4.
  for (const BpQuad* q : {&work()->rings[2].a, &work()->rings[2].b})
    for (const SgIm2DVertex& v : q->v) EXPECT_TRUE(v.z == 0.5f && v.recipZ == 4.0f);
  EXPECT_EQ(work()->rings[1].a.v[0].z, 0.0f);  // only the given pair
}

TEST_F(SflGroundFx, RingPlacementTurnsAboutThePivot) {
  // Direction (1, 0) leaves the strips unturned: corners scale by 1.4 about the pivot.
  const BpPoint centre = {216.5f, 25.5f}, dir = {3.0f, 0.0f};
  // The centre equals the pivot, so corners can be checked without a further shift. The direction
  // has length 3 yet does not enlarge the ring, which shows it is normalised. The last two
  // arguments stretch along and across the strip: 1.4 × 1 and 1.4 × 2.
  func_0023c520(&work()->rings[0], &centre, &dir, 1.0f, 2.0f);
  ASSERT_EQ(gCorners[0][1].size(), 4u);
  EXPECT_NEAR(gCorners[0][0][0].x, 216.5f - 216.5f * 1.4f, 1e-3);
  EXPECT_NEAR(gCorners[0][0][0].y, 25.5f - 25.5f * 2.8f, 1e-3);
  EXPECT_NEAR(gCorners[0][1][2].x, 216.5f + (433 - 216.5f) * 1.4f, 1e-3);
  EXPECT_NEAR(gCorners[0][1][2].y, 25.5f + (60 - 25.5f) * 2.8f, 1e-3);
  // Direction (0, 1) turns them a quarter turn: x' = -y, y' = x.
  const BpPoint down = {0.0f, 0.5f};
  func_0023c520(&work()->rings[1], &centre, &down, 1.0f, 1.0f);
  // Corner 1 lies at (253, 0), or (36.5, -25.5) from the pivot. The quarter turn makes that (25.5,
  // 36.5), and 1.4 times it puts the corner at (252.2, 76.6).
  EXPECT_NEAR(gCorners[1][0][1].x, 216.5f + 25.5f * 1.4f, 1e-3);
  EXPECT_NEAR(gCorners[1][0][1].y, 25.5f + (253 - 216.5f) * 1.4f, 1e-3);
}

TEST_F(SflGroundFx, RingAnimationFollowsTheIntroTimer) {
  struct Case {
    int32_t t;
    bool intro;
    int centre, travel;
    float outer;  // pair 5's size against pair 4's
  };
  // Alphas are truncated. At t = 2 the centre has 255 × 0.5 = 127.5, giving 127, and the
  // travelling pairs 255 × 0.3 × 0.5 = 38.25, giving 38. Pair 5 starts at 1.4 times pair 4 and
  // loses 0.05 a frame until both match at t = 8. The last row clears the running flag, which must
  // give the same result as the end of the intro.
  const Case cases[] = {{0, true, 0, 0, 1.4f},     {2, true, 127, 38, 1.3f}, {4, true, 255, 76, 1.2f},
                        {8, true, 255, 76, 1.0f},   {15, true, 127, 38, 1.0f}, {20, true, 0, 0, 1.0f},
                        {20, false, 0, 0, 1.0f}};
  for (const Case& c : cases) {
    gAlphas.clear();
    work()->timer = c.t;
    work()->flags = c.intro ? kSflGroundIntroRunning : 0;
    sfl_ground_update_rings(work(), 1.0f);
    SCOPED_TRACE(c.t);
    // Pairs 4 and 5 stay at the screen centre; pairs 0 to 3 travel and are held at three tenths of
    // the brightness.
    for (int i = 0; i < kSflGroundRingPairs; ++i) {
      const int want = i >= 4 ? c.centre : c.travel;
      EXPECT_EQ(alpha_of(&work()->rings[i].a), want) << i;
      EXPECT_EQ(alpha_of(&work()->rings[i].b), want) << i;
    }
    // Dividing by pair 4's extent cancels the common 253 × 1.4, leaving the outer ring's own
    // scale. The same scale must go to ring_centre for pair 5, because the distance from mean to
    // pivot grows with it.
    EXPECT_NEAR(ring_extent(5) / ring_extent(4), c.outer, 1e-5);
    EXPECT_NEAR(ring_extent(0), 253 * 1.4f, 1e-3);
    EXPECT_NEAR(ring_centre(4).x, 320.0f, 1e-3);
    EXPECT_NEAR(ring_centre(5, c.outer).y, 224.0f, 1e-3);
  }
  // Work order: the central pairs first, then the travelling ones.
  ASSERT_EQ(gAlphas.size(), 12u);
  // The list is cleared for each case, so these twelve entries are six pairs of two quads from the
  // last case. Entries 0 to 3 are 4a, 4b, 5a and 5b, which puts 0a at index 4.
  EXPECT_EQ(gAlphas[0].first, &work()->rings[4].a);
  EXPECT_EQ(gAlphas[4].first, &work()->rings[0].a);
  // The intro over, the travelling pairs sit at their base points.
  EXPECT_NEAR(ring_centre(0).x, 320.0f, 1e-3);
  EXPECT_NEAR(ring_centre(2).y, 418.0f, 1e-3);

  // Travelling pairs: progress through the 40-frame cycle along −10 degrees.
  work()->flags = kSflGroundIntroRunning;
  // Frame 10 is a quarter of the cycle, where the pivots lie 300 pixels from their base points.
  // For pair 0 that gives x = 320 - 295.4 = 24.6 and y = 30 + 52.1 = 82.1; the sine is negative,
  // so a backward offset moves it down.
  work()->timer = 10;
  sfl_ground_update_rings(work(), 1.0f);
  const float c = std::cos(-0.17453294f), s = std::sin(-0.17453294f);
  const struct {
    int pair;
    float base_y, offset;
  } travel[] = {{0, 30, -300}, {1, 30, 300}, {2, 418, 300}, {3, 418, -300}};
  for (const auto& p : travel) {
    EXPECT_NEAR(ring_centre(p.pair).x, 320 + p.offset * c, 2e-3) << p.pair;
    EXPECT_NEAR(ring_centre(p.pair).y, p.base_y + p.offset * s, 2e-3) << p.pair;
  }
}

TEST_F(SflGroundFx, RingDrawIsAdditiveWithTheRingRaster) {
  func_0023c8c0(&work()->rings[3]);
  // The whole log is compared, so an extra, absent or reordered call fails. States and texture are
  // set once for the pair, then each quad is drawn as two triangles sharing the diagonal from
  // corner 0 to corner 2.
  const std::vector<std::string> want = {"state 9=2", "state 20=2", "state 8=0", "state 6=0", "gs 3=71801",
                                         "gs 2=48",   "texture ground1", "ring3a 012", "ring3a 023", "ring3b 012",
                                         "ring3b 023"};
  EXPECT_EQ(gLog, want);
}

TEST_F(SflGroundFx, RefillDrawsEachSparkleInOrder) {
  // A sparkle that is already live must not be skipped: the refill sets up all 48.
  work()->sparkles[5].flags = 1;
  // Sparkle 0: life, kind, start x, start y, end x, end y, age; the remainder is unsigned.
  gRandom = {61, 5, 0xFFF, 0x7FFFF000u, 0x1FFF, 0xFFF, 0x80000000u};
  sflGroundInitParticles();
  EXPECT_EQ(gUvs.size(), 48u);
  EXPECT_EQ(gUvs[0], (std::vector<float>{0.0f, 1.0f / 128, 63.0f / 64, 81.0f / 128}));
  const SflGroundSparkle& p = work()->sparkles[0];
  EXPECT_EQ(p.life, 121);
  EXPECT_EQ(p.kind, 2);
  EXPECT_EQ(p.startX, 660.0f);
  EXPECT_EQ(p.startY, -20.0f);
  EXPECT_EQ(p.endX, 640.0f);
  EXPECT_EQ(p.endY, 448.0f);
  EXPECT_EQ(p.age, int32_t(0x80000000u % 121u));
  for (const SflGroundSparkle& q : work()->sparkles) EXPECT_EQ(q.flags, 1u);
  // Sparkle 0 used up all seven planted values, so the next one sees zeros and gets the lowest
  // life and start.
  EXPECT_EQ(work()->sparkles[1].life, 120);  // drawn from zeros
  EXPECT_EQ(work()->sparkles[1].startX, -20.0f);
}

TEST_F(SflGroundFx, SparklesSpawnAgeFadeAndDie) {
  SflGroundWork* w = work();
  // Plants a live sparkle whose path runs from (0, 0) to (100, 200), so its place along the path
  // can be read straight from its centre.
  auto plant = [&](int i, int kind, int age, int life) {
    w->sparkles[i] = SflGroundSparkle{};
    w->sparkles[i].flags = 1, w->sparkles[i].kind = kind, w->sparkles[i].age = age, w->sparkles[i].life = life;
    w->sparkles[i].endX = 100, w->sparkles[i].endY = 200;
  };
  // Fills every slot with a sparkle far from its end, so the spawns can go nowhere but into the
  // two slots freed below.
  for (int i = 0; i < kSflGroundSparkles; ++i) plant(i, 0, 50, 170);
  // Ages go up before they are used: 59 becomes 60 of 120, or p = 0.5. Age 119 becomes 120, which
  // equals the life and still counts as live, while 120 becomes 121 and exceeds it.
  plant(1, 1, 59, 120);   // half way: full fade
  plant(2, 2, 59, 120);
  plant(4, 0, 11, 120);   // p = 0.1: half faded in
  plant(6, 0, 119, 120);  // reaches its life: still drawn, transparent
  plant(8, 0, 120, 120);  // past its life next update: dies
  w->sparkles[3].flags = 0, w->sparkles[7].flags = 0;
  // Two spawns, into slots 3 then 7: life, kind, start x, start y, end x, end y.
  gRandom = {10, 4, 0xFFF, 0xFFF, 0, 0, 70, 2, 0, 0, 0xFFF, 0xFFF};
  sfl_ground_update_sparkles(w, 1.0f);
  // Two spawns of six values each. Unlike the refill, a spawn draws no age, since it begins at 0.
  EXPECT_EQ(gNextRandom, 12u);
  EXPECT_EQ(w->sparkles[3].life, 130);
  EXPECT_EQ(w->sparkles[3].kind, 1);
  EXPECT_EQ(w->sparkles[3].age, 1);  // spawned and aged in the same update
  EXPECT_EQ(w->sparkles[3].startX, 640.0f);
  EXPECT_EQ(w->sparkles[3].startY, 448.0f);
  EXPECT_EQ(w->sparkles[7].life, 130);
  EXPECT_EQ(w->sparkles[7].kind, 2);
  EXPECT_EQ(w->sparkles[7].endY, 448.0f);
  EXPECT_EQ(w->sparkles[8].flags, 0u);
  EXPECT_EQ(w->sparkles[6].flags, 1u);
  EXPECT_EQ(gPlaced.size(), 47u);  // every live sparkle but the one that died
  for (const Placed& p : gPlaced) EXPECT_NE(p.quad, &w->sparkles[8].quad);

  // At p = 0.5 the fade is full, so the alpha is the kind's own brightness. Sparkle 4 is at p =
  // 0.1 and half faded in: 25.5, truncated to 25.
  EXPECT_EQ(alpha_of(&w->sparkles[1].quad), 51);  // 255 × 0.2
  EXPECT_EQ(alpha_of(&w->sparkles[2].quad), 34);  // 255 × 0.13333334
  EXPECT_EQ(alpha_of(&w->sparkles[4].quad), 25);  // 255 × 0.2 × 0.5
  EXPECT_EQ(alpha_of(&w->sparkles[6].quad), 0);
  // Slots 0 to 7 are all live, so the placement index equals the slot number up to there. The
  // direction is end minus start, passed on without being normalised.
  const Placed& half = gPlaced[1];
  ASSERT_EQ(half.quad, &w->sparkles[1].quad);
  EXPECT_EQ(half.centre.x, 50.0f);
  EXPECT_EQ(half.centre.y, 100.0f);
  EXPECT_EQ(half.dir.x, 100.0f);
  EXPECT_EQ(half.dir.y, 200.0f);
  // Compared as bit patterns, so the product must match to the last bit.
  EXPECT_EQ(qzpc_ee_bits(half.size.x), qzpc_ee_bits(63.0f * 1.8f));
  EXPECT_EQ(qzpc_ee_bits(half.size.y), qzpc_ee_bits(81.0f * 1.8f));

  // With the factor 0 the sparkles live on, placed but transparent; the dead slot is refilled.
  gAlphas.clear(), gPlaced.clear();
  // The planted values are used up, so slot 8 is refilled from zeros. It joins as slot 6 reaches
  // age 121 of 120 and dies, which keeps the count at 47.
  sfl_ground_update_sparkles(w, 0.0f);
  EXPECT_EQ(w->sparkles[8].flags, 1u);
  EXPECT_EQ(w->sparkles[6].flags, 0u);  // its turn to die
  EXPECT_EQ(gPlaced.size(), 47u);
  for (const auto& a : gAlphas) EXPECT_EQ(a.second, 0);
}

TEST_F(SflGroundFx, SparkleDrawSetsEachKindsWords) {
  SflGroundWork* w = work();
  // Slots 0 and 2 are live with different kinds. Slot 3 has a kind but no live flag, so it must
  // leave no entry in the log.
  w->sparkles[0] = SflGroundSparkle{1, 1, {}, 0, 0, 0, 0, 0, 0};
  w->sparkles[2] = SflGroundSparkle{1, 2, {}, 0, 0, 0, 0, 0, 0};
  w->sparkles[3] = SflGroundSparkle{0, 1, {}, 0, 0, 0, 0, 0, 0};
  sfl_ground_draw_sparkles(w);
  const std::vector<std::string> want = {"gs 3=71801", "gs 2=48",   "sparkle0 012", "sparkle0 023",
                                         "gs 3=717FB", "gs 2=44",   "sparkle2 012", "sparkle2 023"};
  EXPECT_EQ(gLog, want);
}

}  // namespace sfl_ground_fx_test

namespace sfl_ground_fx_test {

TEST_F(SflGroundFx, BurstsSetTheirPicturesAndDrawTwoValuesPerColumnTakingTheFirstAsItsPhase) {
  struct Case {
    void (*start)();
    float bandY, bandW;
    uint32_t flags;
    int32_t mode;
  };
  const Case cases[] = {
      {func_0023ca10, 2.0f, 503.0f, kSflGroundBurstARunning | kSflGroundBandPair2Hidden | kSflGroundBandPair3Hidden,
       kSflGroundBurstA},
      {func_0023cda0, 47.0f, 511.0f, kSflGroundBurstBRunning | kSflGroundBandPair2Hidden | kSflGroundBandPair3Hidden,
       kSflGroundBurstB},
  };
  for (const Case& c : cases) {
    // Wipes the record between the two bursts; the binding made in SetUp still stands. The timer
    // of 17 and the lay-out flag are then planted to show that a start resets the one and keeps
    // the other.
    std::memset(qz_g2h(kWork), 0, sizeof(SflGroundWork));
    work()->timer = 17;
    work()->flags = kSflGroundLayOutRunning;
    gUvs.clear();
    gRandom.clear();
    gNextRandom = 0;
    // Even entries are a column's first value. Their low 12 bits are 0, 0x7FF and 0xFFE in turn,
    // giving phases 0, 2047/4095 and 4094/4095. Odd entries would give phase 1, so taking the
    // wrong value of the two is caught.
    for (uint32_t i = 0; i < 14; ++i) gRandom.push_back(i % 2 ? 0xFFFFFu : 0x1000u * 3 + 0x7FFu * (i / 2 % 3));
    c.start();
    EXPECT_EQ(gNextRandom, 14u);  // two values a column, in column order
    for (int j = 0; j < kSflGroundStreakColumns; ++j)
      EXPECT_FLOAT_EQ(work()->streaks[j].scroll, qzpc_ee_div(float(0x7FFu * (j % 3) & 0xFFF), 4095.0f)) << j;
    // One glow, seven columns of four streaks, and six bands, set in that order, so index 34 is
    // the last band.
    ASSERT_EQ(gUvs.size(), 1u + 28u + 6u);
    EXPECT_EQ(gUvs[0], (std::vector<float>{0, 0, 1, 1}));                          // the whole glow raster
    EXPECT_EQ(gUvs[1], (std::vector<float>{1.0f / 64, 0, 51.0f / 64, 1.0f}));     // a streak
    EXPECT_EQ(gUvs[34], (std::vector<float>{1.0f / 512, c.bandY / 128, c.bandW / 512, 44.0f / 128}));
    EXPECT_EQ(work()->timer, 0);
    EXPECT_EQ(work()->bandCounter, 120);
    EXPECT_EQ(work()->flags, c.flags | kSflGroundLayOutRunning);
    EXPECT_EQ(work()->mode, c.mode);
  }
}

TEST_F(SflGroundFx, TheBandCounterShowsTheSecondPairAfterOneUpdateAndTheThirdAfter41) {
  gRandom.assign(14, 0);
  func_0023ca10();
  SflGroundWork* w = work();
  sfl_ground_step_bands(w);
  EXPECT_EQ(w->flags & (kSflGroundBandPair2Hidden | kSflGroundBandPair3Hidden), kSflGroundBandPair3Hidden);
  // Starts at 1 because one update has already run. The counter goes from 120 to 160 over forty
  // updates, and the third pair appears at 161.
  for (int i = 1; i < 40; ++i) sfl_ground_step_bands(w);
  EXPECT_TRUE(w->flags & kSflGroundBandPair3Hidden);
  sfl_ground_step_bands(w);
  EXPECT_EQ(w->flags & (kSflGroundBandPair2Hidden | kSflGroundBandPair3Hidden), 0u);
  EXPECT_EQ(w->bandCounter, 161);
  for (int i = 0; i < 79; ++i) sfl_ground_step_bands(w);
  EXPECT_EQ(w->bandCounter, 0);  // n mod 240
}

TEST_F(SflGroundFx, TheGlowSlidesUpWhileFadingInAndTheStreaksAndBandsFollowThePhaseTimer) {
  gRandom.assign(14, 0);
  func_0023cda0();
  SflGroundWork* w = work();
  // Half of the 30-frame fade: the glow is 20 pixels below its resting place at 206 and has half
  // of its final alpha of 102.
  w->timer = 15;
  gAlphas.clear();
  sfl_ground_update_glow(w);
  BpRect g = rect_of(&w->glow);
  EXPECT_FLOAT_EQ(g.y, 226.0f);  // (1 - 0.5) x 40 + 206
  EXPECT_FLOAT_EQ(g.h, 252.16f);
  EXPECT_EQ(alpha_of(&w->glow), 51);
  w->timer = 30;
  sfl_ground_update_glow(w);
  EXPECT_FLOAT_EQ(rect_of(&w->glow).y, 206.0f);
  EXPECT_EQ(alpha_of(&w->glow), 102);
  // Streak alpha: 2 at t = 29, 89 from t = 30; phase 0 + 0.08 per frame, even columns down, odd up.
  w->timer = 29;
  gPlaced.clear();
  sfl_ground_update_streaks(w);
  EXPECT_EQ(alpha_of(&w->streaks[0].streaks[0]), 2);
  // Placements come column by column, four each, so index 4 is the first streak of column 1.
  // Streaks within a column are a quarter cycle apart: the first two stand at 51.2 - 96 = -44.8
  // and 211.2 - 96 = 115.2.
  ASSERT_EQ(gPlaced.size(), 28u);
  EXPECT_FLOAT_EQ(gPlaced[0].centre.x, qzpc_ee_div(0.5f * 640.0f, 7.0f));
  EXPECT_FLOAT_EQ(gPlaced[0].centre.y, 0.08f * 640.0f - 96.0f);
  EXPECT_FLOAT_EQ(gPlaced[1].centre.y, (0.25f + 0.08f) * 640.0f - 96.0f);
  EXPECT_FLOAT_EQ(gPlaced[4].centre.y, (1.0f - 0.08f) * 640.0f - 96.0f);  // column 1 scrolls up
  EXPECT_FLOAT_EQ(gPlaced[0].dir.y, -0.1f);
  EXPECT_FLOAT_EQ(gPlaced[0].size.x, 76.5f);
  // The streak update also places and colours the bands.
  EXPECT_EQ(alpha_of(&w->bands[0]), 246);  // trunc(255 x 29 / 30)
  w->timer = 30;
  sfl_ground_update_streaks(w);
  EXPECT_EQ(alpha_of(&w->streaks[6].streaks[3]), 89);
  EXPECT_EQ(alpha_of(&w->bands[5]), 255);
  // Bands at counter 120: top 1 at (1 - 0.5) x 1659 - 503, bottom 1 at 0.5 x 1659 - 503; top 2
  // and top 3 at counters 40 and 200.
  EXPECT_FLOAT_EQ(rect_of(&w->bands[0]).x, 0.5f * 1659.0f - 503.0f);
  EXPECT_FLOAT_EQ(rect_of(&w->bands[3]).x, 0.5f * 1659.0f - 503.0f);
  EXPECT_FLOAT_EQ(rect_of(&w->bands[1]).x, (1.0f - qzpc_ee_div(40.0f, 240.0f)) * 1659.0f - 503.0f);
  EXPECT_FLOAT_EQ(rect_of(&w->bands[5]).x, qzpc_ee_div(200.0f, 240.0f) * 1659.0f - 503.0f);
  // The bands are 44 high, so 404 puts the lower ones flush with the screen's bottom edge at 448.
  EXPECT_FLOAT_EQ(rect_of(&w->bands[4]).y, 404.0f);
  // A phase of exactly 1 does not wrap.
  w->streaks[2].scroll = 0.92f;
  sfl_ground_update_streaks(w);
  EXPECT_FLOAT_EQ(w->streaks[2].scroll, qzpc_ee_add(0.92f, 0.08f));
}

TEST_F(SflGroundFx, BurstDrawsTheStreaksThenTheGlowAndTheBandsItsHiddenPairsLeftOut) {
  gRandom.assign(14, 0);
  func_0023ca10();
  SflGroundWork* w = work();
  gLog.clear();
  sfl_ground_draw_streaks(w);
  // Three set-up entries, then 28 streaks of two triangles each.
  EXPECT_EQ(gLog.size(), 3u + 56u);
  EXPECT_EQ(gLog[1], "gs 3=717FB");
  EXPECT_EQ(gLog[2], "gs 2=44");
  gLog.clear();
  sfl_ground_draw_glow_and_bands(w);
  // Glow (2 triangles), then the bands with pairs 2 and 3 hidden: top 1 and bottom 1.
  EXPECT_EQ(gLog[0], "gs 3=717FB");
  EXPECT_EQ(gLog[1], "gs 2=44");
  EXPECT_EQ(gLog[5], "gs 3=71801");
  EXPECT_EQ(gLog[6], "gs 2=48");
  // Three set-up entries and two triangles for the glow, then three more and four triangles for
  // the two bands left showing. With no pair hidden, the last term becomes six bands of two
  // triangles, or 12.
  EXPECT_EQ(gLog.size(), 3u + 2u + 3u + 4u);
  w->flags &= ~(kSflGroundBandPair2Hidden | kSflGroundBandPair3Hidden);
  gLog.clear();
  sfl_ground_draw_glow_and_bands(w);
  EXPECT_EQ(gLog.size(), 3u + 2u + 3u + 12u);
}

}  // namespace sfl_ground_fx_test
