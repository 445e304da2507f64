// Emitter shapes 3, 4 and 6 to 11 on hand-built emitters, through the shape table's bound rows:
// the helix and orbit circles, the cone-angle fan, Bezier paths, floor bounces, the bounded
// sphere's growth and reflections, the swirl and the sway; the random draws of each spawn; the
// apply-scale lists of every row; and a plot of each shape at frame 60. Every case runs with a
// plausible and an odd set of the console data the shapes read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "effect_plot.h"
#include "emitter_fixture.h"
#include "platform/guestlib/fmath.h"
#include "platform/settings/jq_platform.h"
#include "test_picture.h"

namespace {

using namespace emittest;
using epltest::EmitterParamsSpec;

// Expected values checked with EXPECT_EQ are built from these two instead of plain + and -. An
// exact comparison needs the same rounding, in the same order of operations, as the code under
// test.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
// The exact position checks need the very cosine and sine the shapes use. std::cos or std::sin
// could differ in the last bit and fail them.
float gcos(float a) { return func_0052e6d8(a); }
float gsin(float a) { return func_0052e878(a); }

// The console data the shapes read: V, the angle unit, the heading offset, the Bezier reference
// vector, the bounded shape's local centre and the sway axis.
struct ValueSet {
  const char* name;
  // These three are kept as the raw bits of floats, so they go into guest memory unchanged; f()
  // turns them into floats where a test computes with them.
  uint32_t phaseRange, angleUnit, headingOffset;
  // Four floats each, because planting copies 16 bytes; the fourth is 0 in both sets.
  float reference[4], centre[4], swayAxis[4];
};
const ValueSet kPlausible = {"plausible", 0x40C90FDB, 0x3C8EFA35, 0x00000000,
                             {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}};
const ValueSet kOdd = {"odd", 0x3FC00000, 0x3C23D70A, 0x3E99999A,
                       {0.6f, 0.8f, 0, 0}, {3, -2, 5, 0}, {0, 0.8f, 0.6f, 0}};

// googletest finds this through argument-dependent lookup and uses it to print the parameter in
// failure messages. It has to stay in the same namespace as ValueSet, or the raw bytes are printed
// instead.
void PrintTo(const ValueSet& v, std::ostream* os) { *os << v.name; }

// Called after Emitters::SetUp in both fixtures, so the values are in place before a test makes
// its first emitter.
void plant_console_data(const ValueSet& v) {
  qz_guest_write32(kEffPhaseRange, v.phaseRange);
  qz_guest_write32(kEffAngleUnit, v.angleUnit);
  qz_guest_write32(kEffHeadingOffset, v.headingOffset);
  // The vectors are copied as host bytes, which relies on guest memory holding floats in the
  // host's byte order.
  std::memcpy(qz_g2h(kEffBezierReference), v.reference, 16);
  std::memcpy(qz_g2h(kEffBoundedCentre), v.centre, 16);
  std::memcpy(qz_g2h(kEffSwayAxis), v.swayAxis, 16);
}

// The values are row indexes into the shape table and go straight to make_emitter. The enum is
// unscoped so that it converts to an integer there and prints as a number in failure messages.
enum Row : uint16_t { kHelix = 3, kOrbit = 4, kConeAngle = 6, kBezier = 7, kFloor = 8, kBounded = 9, kSwirl = 10, kSway = 11 };

// Fixture run once per value set. A test plants parameters, makes an emitter and advances it tick
// by tick. The first advance spawns at age 0; each later one moves a particle using the age it had
// before the tick and then raises that age. After n + 1 ticks the last move was therefore the one
// at age n - 1, and the loops below count ages from 0 for this reason.
class MoreShapes : public Emitters, public ::testing::WithParamInterface<ValueSet> {
 protected:
  void SetUp() override {
    Emitters::SetUp();
    plant_console_data(GetParam());
  }
  static float V() { return f(GetParam().phaseRange); }
  static float angle_unit() { return f(GetParam().angleUnit); }
  static float heading_offset() { return f(GetParam().headingOffset); }

  // Parameters of `spec` with the shape's words; spin mode 2 (no spin draws) unless told.
  template <class W>
  static void plant(EmitterParamsSpec spec, const W& words, uint8_t spin = 2) {
    // The shape's words go in through the spec, and the spin byte is written last so that nothing
    // plant_params writes can replace it. Tests set the position and rotation after this call for
    // the same reason.
    spec.shapeWords = words.words();
    plant_params(spec);
    set_byte(kEffParamsSpinMode, spin);
  }
  // A duration of 0 goes on emitting tick after tick, as the picture test at the end relies on.
  // Tests that follow one batch of particles pass 1, with a capacity equal to the rate.
  static EmitterParamsSpec spec_of(int32_t duration, int32_t rate, uint32_t lifetime, uint8_t local = 0) {
    EmitterParamsSpec s;
    s.emitDuration = duration, s.emitRate = rate, s.lifetime = lifetime, s.localSpace = local;
    return s;
  }
  static void set_position(float x, float y, float z) {
    const float p[4] = {x, y, z, 1.0f};
    std::memcpy(qz_g2h(kParams + kEffParamsPosition), p, 16);
  }
  // The four floats are a quaternion in the order x, y, z, w; the identity is {0, 0, 0, 1}.
  static void set_rotation(const float* q) { std::memcpy(qz_g2h(kParams + kEffParamsRotation), q, 16); }
  static void ticks(EffEmitter* e, int n) {
    for (int i = 0; i < n; ++i) mdlEffectAdvanceEmitter(e);
  }
  // Word `off` of particle i's shape state.
  static GuestAddress state_at(int i, uint32_t off) {
    // The stride comes from the table row of the current emitter's shape, each row being 16 bytes.
    // The same particle index and offset therefore name a different word once make_emitter has
    // switched shapes, and values needed later must be copied out first.
    const int32_t stride = qz_guest_ptr<EffEmitterShapeRow>(kEffEmitterShapeTable + 16u * emitter()->shape)->stateBytes;
    return kStates + uint32_t(stride * i) + off;
  }
  // Offsets are in bytes, so component c of a vector that starts at offset o is read with o + 4 *
  // c.
  static float st(int i, uint32_t off) { return f(qz_guest_read32(state_at(i, off))); }
  static void set_st(int i, uint32_t off, float v) { qz_guest_write32(state_at(i, off), bits(v)); }
  static float length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
  static float distance(const float* a, const float* b) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return length(d);
  }
  // A living particle at `age` with the skeleton's words neutral (size 1, no spin).
  static void live(int i, const float* position, int32_t age, uint32_t words_at) {
    point(i) = {{position[0], position[1], position[2], 0}, age, 0xFFFFFFFFu, 1.0f, 0.0f};
    set_st(i, words_at, 1.0f), set_st(i, words_at + 4, 0.0f), set_st(i, words_at + 8, 1.0f);
  }
};

// The value set's name becomes the suffix of the test name. googletest accepts only letters,
// digits and underscores there and needs the names to be unique, so a new set must follow that.
INSTANTIATE_TEST_SUITE_P(ValueSets, MoreShapes, ::testing::Values(kPlausible, kOdd),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Random draws ----

// The values the random-number log shows while `run` runs.
template <class F>
std::vector<uint32_t> logged_draws(F run) {
  // Logging is switched on only around the call. The log goes to stderr, so whatever else `run`
  // prints there is captured too and skipped by the search for the tag below.
  qzpc_rng_log_set(1);
  testing::internal::CaptureStderr();
  run();
  const std::string log = testing::internal::GetCapturedStderr();
  qzpc_rng_log_set(0);
  std::vector<uint32_t> seen;
  // Each search starts one character past the last match, so a tag whose line does not parse is
  // passed over and the loop still moves forward.
  for (size_t at = log.find("EffRng "); at != std::string::npos; at = log.find("EffRng ", at + 1)) {
    // The first number is parsed only to reach the second, which is the drawn value in
    // hexadecimal.
    unsigned n, v;
    if (std::sscanf(log.c_str() + at, "EffRng %u %x", &n, &v) == 2) seen.push_back(v);
  }
  return seen;
}

// Draws of one spawn with spin mode 2 (the size draw only), and with the prewarm byte set: the
// helix, orbit, cone angle, Bezier and swirl draw the age after the spawn, the bounded sphere
// draws it inside its spawn (before the spawn point), the floor and the sway draw none. A move
// draws nothing. The age the prewarm leaves is the age draw modulo the lifetime, plus 1.
TEST_P(MoreShapes, EachSpawnDrawsAFixedNumberOfTimesInItsOrder) {
  constexpr uint32_t L = 13;
  const struct {
    Row row;
    std::vector<uint32_t> words;
    // spawn and prewarmed count the draws without and with the prewarm byte. ageDraw indexes the
    // prewarmed sequence from 0: for the helix, 7 is the eighth and last draw, while for the
    // bounded sphere 6 falls in the middle of its eleven.
    int spawn, prewarmed, ageDraw;  // ageDraw: index of the age draw, -1 none
    int32_t prewarmedAge;           // when no age is drawn
  } cases[] = {
      {kHelix, epltest::HelixWords{}.words(), 7, 8, 7, 0},
      {kOrbit, epltest::OrbitWords{}.words(), 7, 8, 7, 0},
      {kConeAngle, epltest::ConeAngleWords{}.words(), 5, 6, 5, 0},
      {kBezier, epltest::BezierWords{}.words(), 7, 8, 7, 0},
      {kFloor, epltest::FloorWords{}.words(), 7, 7, -1, 0},
      {kBounded, epltest::BoundedWords{}.words(), 10, 11, 6, 0},
      {kSwirl, epltest::SwirlWords{}.words(), 4, 5, 4, 0},
      {kSway, epltest::SwayWords{}.words(), 10, 10, -1, 1},
  };
  for (const auto& c : cases) {
    for (uint8_t prewarm : {0, 1}) {
      EmitterParamsSpec spec = spec_of(0, 1, L);
      spec.prewarm = prewarm;
      spec.shapeWords = c.words;
      plant_params(spec);
      set_byte(kEffParamsSpinMode, 2);
      // The capacity of 1 matters because a duration of 0 keeps emitting. With the single slot
      // taken, the second advance below has no room to spawn, so any draw seen there would come
      // from the move.
      EffEmitter* e = make_emitter(c.row, 1);
      const int k = prewarm ? c.prewarmed : c.spawn;
      const EffRandState before = rand_state();
      // The expected draws are read ahead of the tick that consumes them; afterwards the generator
      // has moved on.
      const std::vector<uint32_t> want = upcoming(k);
      EXPECT_EQ(logged_draws([&] { mdlEffectAdvanceEmitter(e); }), want) << "row " << c.row << " prewarm " << int(prewarm);
      // The log shows which values were drawn and in what order; the generator's state shows how
      // far it advanced. Checking both also catches a draw that bypasses the log.
      EXPECT_TRUE(drew(before, k)) << "row " << c.row << " prewarm " << int(prewarm);
      // Example with the lifetime of 13: an age draw of 30 gives 30 % 13 = 4, plus 1 is 5. The
      // result runs from 1 to 13, so a prewarmed particle of these shapes does not stay at age 0.
      const int32_t age = !prewarm ? 0 : c.ageDraw < 0 ? c.prewarmedAge : int32_t(want[size_t(c.ageDraw)] % L) + 1;
      EXPECT_EQ(point(0).age, age) << "row " << c.row << " prewarm " << int(prewarm);
      if (c.row == kBounded) continue;  // its move may reflect, which draws
      const EffRandState moved = rand_state();
      mdlEffectAdvanceEmitter(e);
      EXPECT_TRUE(drew(moved, 0)) << "a move of row " << c.row << " draws nothing";
    }
  }
}

// ---- Helix and orbit ----

TEST_P(MoreShapes, AHelixAngleIsTheStartAngleAndTheSpeedTimesTheAge) {
  epltest::HelixWords w;
  // Equal start and end radii keep the radius at 5, so the position depends on the angle alone.
  w.radiusStart = w.radiusEnd = 5.0f, w.angularSpeed = 0.1f;
  plant(spec_of(1, 1, 50, 1), w);
  EffEmitter* e = make_emitter(kHelix, 1);
  const std::vector<uint32_t> draws = upcoming(3);
  mdlEffectAdvanceEmitter(e);
  // Byte 40 of the helix state holds the start angle that was drawn at the spawn.
  const float start = st(0, 40);
  EXPECT_EQ(start, as_float_draw(draws[2]) * V()) << "the third draw times V";
  for (int a = 0; a < 10; ++a) {
    mdlEffectAdvanceEmitter(e);
    // The angle is worked out afresh from the age and not summed tick by tick. The first move uses
    // age 0 and stands at the start angle; at age 3 it is start + 0.3.
    const float theta = add(start, 0.1f * float(a));
    EXPECT_EQ(point(0).position[0], gcos(theta) * 5.0f) << a;
    EXPECT_EQ(point(0).position[2], gsin(theta) * 5.0f) << a;
  }
  // After a prewarm too: the prewarm keeps the start angle and the next move takes it from the age.
  EmitterParamsSpec spec = spec_of(1, 1, 50, 1);
  spec.prewarm = 1;
  plant(spec, w);
  e = make_emitter(kHelix, 1);
  mdlEffectAdvanceEmitter(e);
  const float start2 = st(0, 40);
  // Read before the move, because the move takes its angle from this age and then raises it.
  const int32_t a = point(0).age;
  // At age 0 the angle would equal the start angle whatever the speed, and the check below would
  // prove nothing.
  ASSERT_GT(a, 0);
  mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(point(0).position[0], gcos(add(start2, 0.1f * float(a))) * 5.0f);
}

// With an angular acceleration the angle is start + (speed + acceleration x age x 0.5) x age (the
// helix and the orbit share it).
TEST_P(MoreShapes, AnAcceleratingHelixAngleAddsHalfTheAccelerationTimesTheAge) {
  epltest::HelixWords w;
  w.radiusStart = w.radiusEnd = 5.0f, w.angularSpeed = 0.1f, w.angularAcceleration = 0.02f;
  plant(spec_of(1, 1, 50, 1), w);
  EffEmitter* e = make_emitter(kHelix, 1);
  mdlEffectAdvanceEmitter(e);
  const float start = st(0, 40);
  for (int a = 0; a < 10; ++a) {
    mdlEffectAdvanceEmitter(e);
    // At age 4 the mean speed is 0.1 + 0.02 x 4 x 0.5 = 0.14, so the angle has turned by 0.14 x 4
    // = 0.56. The products are grouped this way because the comparison is exact.
    const float theta = add(start, add(0.1f, (0.02f * float(a)) * 0.5f) * float(a));
    EXPECT_EQ(point(0).position[0], gcos(theta) * 5.0f) << a;
    EXPECT_EQ(point(0).position[2], gsin(theta) * 5.0f) << a;
  }
}

// An orbit of no radius stays on its centre and sinks: its drop grows by the age x gravity a tick.
TEST_P(MoreShapes, AnOrbitSinksByItsGravity) {
  epltest::OrbitWords w;
  w.gravity = 0.1f;
  plant(spec_of(1, 1, 50, 1), w);
  EffEmitter* e = make_emitter(kOrbit, 1);
  mdlEffectAdvanceEmitter(e);
  float drop = 0.0f;
  for (int a = 0; a < 8; ++a) {
    mdlEffectAdvanceEmitter(e);
    // The step at age a is 0.1 x a, so the first move does not sink at all. Over ages 0 to 7 the
    // drop adds up to 0.1 x 28 = 2.8, which is why the final check can ask for more than 2.
    drop = sub(drop, float(a) * 0.1f);
    EXPECT_NEAR(point(0).position[1], drop, 1e-5f) << a;
  }
  EXPECT_LT(point(0).position[1], -2.0f);
}

TEST_P(MoreShapes, AHelixRisingWithGravityGainsLessEachTickAndFallsAfterTen) {
  epltest::HelixWords w;
  w.riseSpeed = 1.0f, w.gravity = 0.1f;
  plant(spec_of(1, 1, 50, 1), w);
  EffEmitter* e = make_emitter(kHelix, 1);
  mdlEffectAdvanceEmitter(e);
  float h = 0.0f, last = point(0).position[1];
  for (int a = 0; a < 14; ++a) {
    mdlEffectAdvanceEmitter(e);
    // The rise is added before the gravity is taken off. Swapping the two could change the last
    // bit and break the exact comparison.
    h = sub(add(h, 1.0f), float(a) * 0.1f);
    const float y = point(0).position[1];
    EXPECT_EQ(y, h) << "console adds in the stated order, age " << a;
    EXPECT_NEAR(y - last, 1.0f - 0.1f * float(a), 1e-5f) << a;
    // The step at age a is 1 - 0.1 x a. It is positive up to age 9 and zero, give or take
    // rounding, at age 10, so neither direction is checked for that age.
    if (a < 10) {
      EXPECT_GT(y, last) << a;
    }
    if (a > 10) {
      EXPECT_LT(y, last) << "falling from the eleventh move, age " << a;
    }
    last = y;
  }
}

TEST_P(MoreShapes, MovingTheEmitterLeavesLivingHelixAndOrbitCirclesInPlace) {
  const float p1[3] = {10.0f, 0.0f, -4.0f};
  const float turn[4] = {0.29552022f, 0.0f, 0.0f, 0.95533649f};  // 0.6 rad about x
  epltest::HelixWords hw;
  hw.radiusStart = hw.radiusEnd = 3.0f, hw.angularSpeed = 0.2f;
  epltest::OrbitWords ow;
  ow.radiusStart = ow.radiusEnd = 4.0f, ow.angularSpeed = 0.15f, ow.angularAcceleration = 0.002f;
  for (Row row : {kHelix, kOrbit}) {
    // The two word structs are different types, so each row needs its own instantiation of plant.
    // Both leave local space off, since a local particle would not show the emitter's position.
    if (row == kHelix) plant(spec_of(1, 5, 60), hw);
    else plant(spec_of(1, 5, 60), ow);
    set_position(p1[0], p1[1], p1[2]);
    set_rotation(turn);
    EffEmitter* e = make_emitter(row, 5);
    mdlEffectAdvanceEmitter(e);
    // The emitter is moved and turned back after the spawn. Particles that read the emitter's
    // current position or rotation on a move would leave their circles at once.
    set_position(50.0f, 50.0f, 50.0f);
    const float still[4] = {0, 0, 0, 1};
    set_rotation(still);
    float ys = 0.0f;
    for (int t = 0; t < 20; ++t) {
      mdlEffectAdvanceEmitter(e);
      for (int i = 0; i < 5; ++i) {
        // Rise and gravity are left at their defaults, so each particle keeps exactly its circle's
        // radius from the birth position: 3 for the helix and 4 for the orbit.
        EXPECT_NEAR(distance(point(i).position, p1), row == kHelix ? 3.0f : 4.0f, 1e-4f) << "row " << row << " particle " << i;
        // Collects the largest height off the anchor over all five particles and twenty ticks. A
        // single particle could happen to lie in a nearly flat circle.
        ys = std::max(ys, std::fabs(point(i).position[1] - p1[1]));
      }
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(st(0, 4 * c), p1[c]) << "the anchor is the birth position";
    if (row == kHelix) {
      EXPECT_EQ(st(0, 12), turn[0]) << "and the birth rotation";
    }
    if (row == kOrbit) {
      EXPECT_GT(ys, 0.5f) << "orbit circles lie in tilted planes";
    }
  }
}

TEST_P(MoreShapes, AHelixOfLifetimeOneTakesTheWholeRadiusChangeInItsOneMove) {
  epltest::HelixWords w;
  w.radiusStart = 2.0f, w.radiusEnd = 6.0f;
  plant(spec_of(1, 1, 1, 1), w);
  EffEmitter* e = make_emitter(kHelix, 1);
  mdlEffectAdvanceEmitter(e);
  // With one tick to live the step is the whole change, 6 - 2 = 4, and the single move lands on
  // radius 6.
  EXPECT_EQ(st(0, 36), 4.0f) << "radiusStep";
  EXPECT_EQ(point(0).age, 0);
  mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(point(0).age, 1);
  EXPECT_NEAR(std::hypot(point(0).position[0], point(0).position[2]), 6.0f, 1e-5f);
  mdlEffectAdvanceEmitter(e);
  // A negative age marks a slot with no living particle; the picture test skips slots by the same
  // rule.
  EXPECT_EQ(point(0).age, -2) << "expired at the next tick";
}

// ---- Cone angle ----

TEST_P(MoreShapes, ConeAngleHeadingsFollowTheFanAndTheTilt) {
  // angleRange 0 and coneSpread 1: every direction is the heading minus the offset, horizontal.
  epltest::ConeAngleWords w;
  w.coneSpread = 1.0f, w.speed = 1.0f;
  plant(spec_of(1, 4, 50, 1), w);
  EffEmitter* e = make_emitter(kConeAngle, 4);
  mdlEffectAdvanceEmitter(e);
  // The offset is subtracted, so this is 0 for the plausible set and turns the other way from the
  // offset for the odd one.
  const float h = -heading_offset();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(st(i, 0), gcos(h), 1e-6f) << i;
    EXPECT_EQ(st(i, 4), 0.0f) << i;
    EXPECT_NEAR(st(i, 8), gsin(h), 1e-6f) << i;
  }
  // A fan of 90 units: horizontal headings within 45 units of minus the offset.
  w.angleRange = 90;
  plant(spec_of(1, 20, 50, 1), w);
  e = make_emitter(kConeAngle, 20);
  mdlEffectAdvanceEmitter(e);
  const float half = 45.0f * angle_unit();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(st(i, 4), 0.0f) << i;
    // atan2 needs no unwrapping here: in both value sets the fan around minus the offset stays
    // well clear of plus and minus pi.
    const float heading = std::atan2(st(i, 8), st(i, 0));
    EXPECT_GE(heading, h - half - 1e-5f) << i;
    EXPECT_LE(heading, h + half + 1e-5f) << i;
  }
}

TEST_P(MoreShapes, ConeAngleWithNoSpreadPointsStraightDownTurnedByTheEmitter) {
  epltest::ConeAngleWords w;
  w.speed = 1.0f, w.angleRange = 40;
  plant(spec_of(1, 1, 50), w);
  EffEmitter* e = make_emitter(kConeAngle, 1);
  mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(st(0, 0), 0.0f);
  EXPECT_EQ(st(0, 4), -1.0f);
  EXPECT_EQ(st(0, 8), 0.0f);
  // Turned: the opposite of the cone shape's up axis under the same rotation.
  const float turn[4] = {0.0f, 0.0f, 0.38268343f, 0.92387953f};
  set_rotation(turn);
  e = make_emitter(kConeAngle, 1);
  mdlEffectAdvanceEmitter(e);
  float down[3];
  // Copied out now, because the next emitter belongs to another shape and its spawn reuses the
  // same state memory.
  for (int c = 0; c < 3; ++c) down[c] = st(0, 4 * c);
  plant_params({}, {{0xD8, 1.0f}});
  // Set again after plant_params, so that both shapes spawn under the same rotation.
  set_rotation(turn);
  e = make_emitter(5, 1);
  mdlEffectAdvanceEmitter(e);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(down[c], -st(0, 4 * c)) << c;
  // Without this the comparison above would also hold if neither shape applied the rotation.
  EXPECT_GT(std::fabs(down[0]), 0.5f) << "the rotation turned it";
}

TEST_P(MoreShapes, ConeAngleInLocalSpaceSpawnsAlongTheDirectionTimesTheRadius) {
  // The sign of the speed picks the side of the spawn. With a stored direction x of 0.5 and radius
  // 3, the particle is born at x = 1.5 for speed 1 and at x = -1.5 for speed -1.
  for (float speed : {1.0f, -1.0f}) {
    epltest::ConeAngleWords w;
    w.radius = 3.0f, w.coneSpread = 0.5f, w.speed = speed, w.angleRange = 100;
    plant(spec_of(1, 3, 50, 1), w);
    // A position far from the origin shows that a local-space spawn leaves it out; the expected
    // points below contain no 7.
    set_position(7.0f, 7.0f, 7.0f);
    EffEmitter* e = make_emitter(kConeAngle, 3);
    mdlEffectAdvanceEmitter(e);
    for (int i = 0; i < 3; ++i)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(point(i).position[c], (st(i, 4 * c) * (speed < 0 ? -1.0f : 1.0f)) * 3.0f) << i << " " << c;
    EXPECT_EQ(st(0, 12), 1.0f) << "the speed is kept positive";
  }
}

// Every row's apply-scale function writes base x scale for the size words and its own list, and
// leaves every other word as it was.
TEST_P(MoreShapes, ApplyScaleRewritesEachShapesListFromTheBaseCopy) {
  // Words that are scaled for each row, whatever its shape. The Bezier row's own list is empty, so
  // these are the only ones scaled for it.
  const std::vector<uint32_t> size_words = {0x64, 0x68, 0x74, 0x7C, 0x84};
  const struct {
    Row row;
    std::vector<uint32_t> own;
  } cases[] = {
      {kHelix, {0xC8, 0xCC, 0xD4, 0xE4, 0xF0}}, {kOrbit, {0xC8, 0xD0, 0xE4}},
      {kConeAngle, {0xC8, 0xD8, 0xE0, 0xE4}},   {kBezier, {}},
      {kFloor, {0xC8, 0xDC, 0xE4, 0xE8}},       {kBounded, {0xC8, 0xD0, 0xDC, 0xE4}},
      {kSwirl, {0xC8, 0xCC, 0xDC}},             {kSway, {0xC8, 0xCC, 0xD4, 0xD8, 0xE0}},
  };
  for (const auto& c : cases) {
    plant_params({});
    // Each of the 50 words gets its own value, so a write to the wrong word shows up. The values
    // are multiples of 1/64 added to 1, which floats hold exactly, and doubling them is exact too:
    // word 0x64 holds 1.390625 and becomes 2.78125.
    for (uint32_t off = 0x60; off < 0x128; off += 4) {
      qz_guest_write32(kBase + off, bits(1.0f + float(off) / 256.0f));
      qz_guest_write32(kParams + off, bits(1.0f + float(off) / 256.0f));
    }
    make_emitter(c.row, 1);
    make_node(kEffVisualBillboards);
    mdlEffectSetScaleAndNotify(kNode, 2.0f);
    // The second call must change nothing. A scale applied to the live words instead of the base
    // copy would leave them at four times the base.
    mdlEffectSetScaleAndNotify(kNode, 2.0f);
    for (uint32_t off = 0x60; off < 0x128; off += 4) {
      const bool scaled = std::count(size_words.begin(), size_words.end(), off) || std::count(c.own.begin(), c.own.end(), off);
      const float base = 1.0f + float(off) / 256.0f;
      EXPECT_EQ(f(qz_guest_read32(kParams + off)), scaled ? base * 2.0f : base) << "row " << c.row << " word " << std::hex << off;
    }
  }
}

TEST_P(MoreShapes, ScalingKeepsALivingParticlesSpeedButItFeelsTheNewAcceleration) {
  epltest::ConeAngleWords w;
  w.speed = 1.0f, w.acceleration = 0.1f;
  plant(spec_of(1, 1, 50, 1), w);
  EffEmitter* e = make_emitter(kConeAngle, 1);
  make_node(kEffVisualBillboards);
  // One spawn and the moves at ages 0 and 1, so the next advance is the move at age 2.
  ticks(e, 3);
  const float y = point(0).position[1];
  mdlEffectSetScaleAndNotify(kNode, 2.0f);
  EXPECT_EQ(st(0, 12), 1.0f) << "the particle's speed";
  mdlEffectAdvanceEmitter(e);  // age 2: speed 1 + acceleration 0.2 x 2
  // The 1.4 tells three outcomes apart: an unscaled acceleration would give 1 + 0.1 x 2 = 1.2, and
  // a rescaled particle speed would give 2 + 0.4 = 2.4. The particle moves down because a fan with
  // no spread points that way.
  EXPECT_EQ(point(0).position[1], sub(y, 1.4f));
}

// ---- Bezier paths ----

TEST_P(MoreShapes, ABezierParticleOnTheStraightChordReachesItsEndAtAgeHundredAndStays) {
  epltest::BezierWords w;
  // The path's parameter is the distance travelled over 1000, so a speed of 10 reaches 1 at age
  // 100. The roll range is there to show that rolling has no effect while both control offsets are
  // 0.
  w.travelSpeed = 10.0f, w.rollRange = 200;
  const float start[3] = {1, 2, 3}, end[3] = {41, 22, 3};
  std::copy(start, start + 3, w.startPoint), std::copy(end, end + 3, w.endPoint);
  plant(spec_of(1, 1, 200), w);
  EffEmitter* e = make_emitter(kBezier, 1);
  mdlEffectAdvanceEmitter(e);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(point(0).position[c], start[c]) << "born at the start point";
    EXPECT_EQ(st(0, c * 4), start[c]) << "control 1 at 0 percent, no offset";
    EXPECT_EQ(st(0, 12 + c * 4), end[c]) << "control 2 at 100 percent";
  }
  const float chord[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  // Runs past age 100 to show that the parameter is held at 1 and the particle does not overshoot;
  // the lifetime of 200 keeps it alive throughout.
  for (int a = 0; a <= 120; ++a) {
    mdlEffectAdvanceEmitter(e);
    const float* p = point(0).position;
    const float d[3] = {p[0] - start[0], p[1] - start[1], p[2] - start[2]};
    // The z part of a cross product with the chord, which is zero when the x and y offsets are in
    // the chord's proportion. The chord has no z extent, so this is the component that matters.
    EXPECT_NEAR(d[0] * chord[1] - d[1] * chord[0], 0.0f, 1e-2f) << "on the chord at age " << a;
    if (a == 50) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], (start[c] + end[c]) / 2, 1e-4f) << "half way at t 0.5";
    }
    if (a >= 100) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], end[c]) << "at the end from age 100, age " << a;
    }
  }
}

TEST_P(MoreShapes, ABezierParticleSlowedToAStopRestsWhereItsDistancePeaked) {
  epltest::BezierWords w;
  // The distance at age a is 10a - 0.1a x a. It peaks at age 50 with 500 - 250 = 250, which is a
  // parameter of 0.25.
  w.travelSpeed = 10.0f, w.travelAcceleration = -0.2f, w.control1Offset = 5.0f, w.control2Offset = 3.0f;
  w.endPoint[0] = 100.0f;
  plant(spec_of(1, 1, 200), w);
  EffEmitter* e = make_emitter(kBezier, 1);
  mdlEffectAdvanceEmitter(e);
  float last_t = 0.0f, at_peak[3] = {};
  for (int a = 0; a < 120; ++a) {
    mdlEffectAdvanceEmitter(e);
    const float t = st(0, 60);
    EXPECT_GE(t, last_t) << "curveT never decreases, age " << a;
    last_t = t;
    if (a == 50) {
      EXPECT_EQ(t, 0.25f) << "s = 10 x 50 - 0.1 x 50 x 50";
      std::copy(point(0).position, point(0).position + 3, at_peak);
    }
    // The formula itself turns back after the peak, to 600 - 360 = 240 at age 60. The stored
    // parameter keeps its largest value, so the position must stay exactly the same.
    if (a > 50) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(point(0).position[c], at_peak[c]) << a;
    }
  }
}

// The inner control points stand off their bases along N = (D x Y) x D of the chord direction D
// and the reference vector Y of the console data (no roll: rollRange 0).
TEST_P(MoreShapes, BezierControlPointsStandOffTheChordAlongTheReferenceNormal) {
  epltest::BezierWords w;
  w.control1Percent = 25, w.control1Offset = 4.0f, w.control2Percent = 75, w.control2Offset = -2.0f;
  w.endPoint[0] = 30.0f, w.endPoint[2] = 10.0f;
  plant(spec_of(1, 1, 50), w);
  EffEmitter* e = make_emitter(kBezier, 1);
  mdlEffectAdvanceEmitter(e);
  const float* y = GetParam().reference;
  // This points from the end to the start. The sign does not matter, because the direction enters
  // the normal twice and cancels out.
  float d[3] = {-30.0f, 0.0f, -10.0f};
  const float dl = length(d);
  for (float& v : d) v /= dl;
  const float dy[3] = {d[1] * y[2] - d[2] * y[1], d[2] * y[0] - d[0] * y[2], d[0] * y[1] - d[1] * y[0]};
  // The normal is deliberately not brought to unit length. With the plausible reference it is the
  // reference itself; with the odd one, which is not square to the chord, its length is about
  // 0.82, so an offset of 4 stands only about 3.3 off the chord.
  const float n[3] = {dy[1] * d[2] - dy[2] * d[1], dy[2] * d[0] - dy[0] * d[2], dy[0] * d[1] - dy[1] * d[0]};
  // The bases lie at 25 and 75 percent of the way from the origin to (30, 0, 10).
  const float base1[3] = {7.5f, 0.0f, 2.5f}, base2[3] = {22.5f, 0.0f, 7.5f};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(st(0, 4 * c), base1[c] + n[c] * 4.0f, 1e-4f) << c;
    EXPECT_NEAR(st(0, 12 + 4 * c), base2[c] - n[c] * 2.0f, 1e-4f) << c;
  }
  EXPECT_NEAR(st(0, 56), std::sqrt(1000.0f), 1e-4f) << "chordLength";
}

// Each particle's end lies on the horizontal circle of radius endSpread around the end point, at
// the angle theta = 2 (r - 0.5) pi of the spawn's first draw, lowered by endDrop; the particle
// arrives there after 1000 units of distance.
TEST_P(MoreShapes, ABezierParticleEndsOnTheSpreadCircleAtItsDrawnAngle) {
  epltest::BezierWords w;
  w.travelSpeed = 20.0f, w.endSpread = 6.0f, w.endDrop = 2.5f;
  const float end[3] = {10, 4, -3};
  std::copy(end, end + 3, w.endPoint);
  plant(spec_of(1, 1, 200), w);
  EffEmitter* e = make_emitter(kBezier, 1);
  const float r = as_float_draw(upcoming(1)[0]);
  // A draw of 0.5 gives angle 0, and 0.75 gives a quarter turn of pi / 2.
  const float theta = (2.0f * sub(r, 0.5f)) * 3.1415927f;
  // These two conditions are about the draw, not the shape. They fail if the generator's start
  // state changes to one whose angle could hide a swapped sine and cosine or a missing z offset.
  ASSERT_GT(std::fabs(gsin(theta)), 0.2f) << "a draw whose sine tells z from x and from 0";
  ASSERT_GT(std::fabs(sub(gsin(theta), gcos(theta))), 0.1f);
  mdlEffectAdvanceEmitter(e);
  const float offset[3] = {6.0f * gcos(theta), -2.5f, 6.0f * gsin(theta)};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(st(0, 36 + 4 * c), offset[c], 1e-4f) << "endOffset " << c;
    EXPECT_NEAR(st(0, 24 + 4 * c), end[c] + offset[c], 1e-4f) << "particleEnd " << c;
  }
  // The moves at ages 0 to 50; the last covers 20 x 50 = 1000 units, exactly the full path.
  ticks(e, 51);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(point(0).position[c], end[c] + offset[c], 1e-4f) << "arrived " << c;
}

// A start point equal to the end point gives a zero twist axis, whose rotation scales the point
// about the origin of the twist by the cosine of the twist angle.
TEST_P(MoreShapes, ABezierTwistAboutAZeroAxisScalesByTheCosine) {
  epltest::BezierWords w;
  w.twistSpeed = 0.3f, w.travelSpeed = 5.0f;
  const float p[3] = {4, 2, -3};
  std::copy(p, p + 3, w.startPoint), std::copy(p, p + 3, w.endPoint);
  plant(spec_of(1, 1, 50), w);
  EffEmitter* e = make_emitter(kBezier, 1);
  mdlEffectAdvanceEmitter(e);
  for (int a = 0; a < 6; ++a) {
    mdlEffectAdvanceEmitter(e);
    // With the start equal to the end, travelling changes nothing and only the twist acts. At age
    // 3 the factor is cos(0.9), about 0.62, so x goes from 4 to about 2.49. At age 0 there is no
    // twist yet.
    const float k = a == 0 ? 1.0f : gcos(0.3f * float(a));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(point(0).position[c], p[c] * k, 1e-5f) << a << " " << c;
  }
}

// ---- Floor and bounded sphere ----

// A particle ending its step 2 below the floor, for three bounce factors (after the decay).
TEST_P(MoreShapes, AFloorBounceMirrorsTheParticleByItsBounceFactor) {
  const struct {
    float bounce, y, velocity;
  } cases[] = {
      {-0.5f, 1.0f, 0.5f},   // placed 1 above, velocity halved and reversed
      {0.0f, 0.0f, 0.0f},    // restitution 0: onto the plane, no vertical velocity
      {0.5f, -1.0f, -0.5f},  // a negative restitution stays below, as the console leaves it
  };
  constexpr float kFloorY = 3.0f;
  for (const auto& c : cases) {
    epltest::FloorWords w;
    w.floorHeight = kFloorY;
    plant(spec_of(1, 1, 50), w);
    EffEmitter* e = make_emitter(kFloor, 1);
    e->ticks = 1;
    // One below the floor with a velocity of -1, so the step ends 2 below. A factor of -0.5 turns
    // that depth into 1 above, and the velocity into 0.5.
    const float at[3] = {0.0f, kFloorY - 1.0f, 0.0f};
    live(0, at, 3, 20);
    // The first three words are the velocity, and the one at 16 is the bounce factor. It is
    // negative for an ordinary bounce, since multiplying by it mirrors both depth and velocity.
    set_st(0, 0, 0.0f), set_st(0, 4, -1.0f), set_st(0, 8, 0.0f), set_st(0, 12, 0.0f), set_st(0, 16, c.bounce);
    mdlEffectAdvanceEmitter(e);
    EXPECT_EQ(point(0).position[1], kFloorY + c.y) << c.bounce;
    EXPECT_EQ(st(0, 4), c.velocity) << c.bounce;
  }
}

TEST_P(MoreShapes, FloorBouncesHalveWithADecayOfOneHalf) {
  epltest::FloorWords w;
  w.floorHeight = -3.0f, w.gravity = 0.05f, w.restitution = 1.0f, w.restitutionDecay = 0.5f;
  plant(spec_of(1, 1, 400), w);
  EffEmitter* e = make_emitter(kFloor, 1);
  mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(st(0, 16), -1.0f) << "R(-restitution, 0)";
  std::vector<float> bounces;
  // The limit of 300 ticks stops the loop if bounces fail to come, and stays below the lifetime of
  // 400 so that the particle cannot expire first.
  for (int t = 0; t < 300 && bounces.size() < 4; ++t) {
    const float before = st(0, 16);
    mdlEffectAdvanceEmitter(e);
    // The decay changes the factor at each bounce and at no other time, so a changed factor is the
    // sign of a bounce.
    if (st(0, 16) != before) {
      bounces.push_back(st(0, 16));
      EXPECT_GE(point(0).position[1], -3.0f) << "back above the plane";
      EXPECT_GT(st(0, 4), 0.0f) << "moving up";
    }
  }
  // Halving gives powers of two, which floats hold exactly, so the lists can be compared for
  // equality.
  EXPECT_EQ(bounces, (std::vector<float>{-0.5f, -0.25f, -0.125f, -0.0625f}));
}

TEST_P(MoreShapes, APrewarmedFloorSpawnsEveryParticleAtItsSpawnPointAtAgeZero) {
  epltest::FloorWords w;
  // With a speed of 1, a prewarm that moved the particles along would show up in their height.
  w.speed = 1.0f;
  EmitterParamsSpec spec = spec_of(0, 1, 30);
  spec.prewarm = 1;
  plant(spec, w);
  set_position(2.0f, 5.0f, -1.0f);
  EffEmitter* e = make_emitter(kFloor, 5);
  // One tick fills all five slots although the rate is 1, which is the prewarm at work.
  mdlEffectAdvanceEmitter(e);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(point(i).age, 0) << i;
    EXPECT_EQ(point(i).position[1], 5.0f) << "radius 0: at the emitter";
  }
}

TEST_P(MoreShapes, ABoundedSphereGrowsByOnePerTickForTenTicks) {
  epltest::BoundedWords w;
  w.radiusStart = 10.0f, w.radiusEnd = 20.0f, w.radiusTicks = 10;
  plant(spec_of(1, 1, 50), w);
  set_position(2.0f, 3.0f, 4.0f);
  EffEmitter* e = make_emitter(kBounded, 1);
  mdlEffectAdvanceEmitter(e);
  const float centre[3] = {2, 3, 4};
  EXPECT_NEAR(distance(point(0).position, centre), 10.0f, 1e-4f) << "born on the sphere";
  // The radius is read before each move: 10 at age 0, 20 at age 10, and still 20 for the two
  // passes after that.
  for (int a = 0; a < 13; ++a) {
    EXPECT_EQ(st(0, 12), std::min(10.0f + float(a), 20.0f)) << a;
    mdlEffectAdvanceEmitter(e);
  }
  // The move at age 4 tests against 14 and leaves 15: a step ending 14.5 out reflects, one ending
  // 13.9 out does not.
  for (float from : {13.5f, 12.9f}) {
    make_emitter(kBounded, 1)->ticks = 1;
    const float at[3] = {2.0f + from, 3.0f, 4.0f};
    live(0, at, 4, 24);
    set_st(0, 0, 1.0f), set_st(0, 4, 0.0f), set_st(0, 8, 0.0f);
    // The word at 12 is the current radius, 16 its growth per tick and 20 the particle's speed.
    set_st(0, 12, 14.0f), set_st(0, 16, 1.0f), set_st(0, 20, 1.0f);
    mdlEffectAdvanceEmitter(emitter());
    EXPECT_EQ(st(0, 12), 15.0f);
    EXPECT_EQ(st(0, 0) < 0.0f, from == 13.5f) << "reflected when stepping out past 14, from " << from;
    if (from == 12.9f) {
      EXPECT_EQ(point(0).position[0], add(2.0f + from, 1.0f));
    }
  }
}

TEST_P(MoreShapes, ABoundedParticleHeadingOutwardReversesKeepingMostOfItsLength) {
  epltest::BoundedWords w;
  w.radiusStart = w.radiusEnd = 10.0f;
  plant(spec_of(1, 1, 50), w);
  set_position(1.0f, 1.0f, 1.0f);
  make_emitter(kBounded, 1)->ticks = 1;
  // This is 9.5 from the centre, so the step of 1 ends 10.5 out, past the radius of 10.
  const float at[3] = {1.0f, 10.5f, 1.0f};
  live(0, at, 4, 24);
  set_st(0, 0, 0.0f), set_st(0, 4, 1.0f), set_st(0, 8, 0.0f);
  set_st(0, 12, 10.0f), set_st(0, 16, 0.0f), set_st(0, 20, 1.0f);
  const float r = as_float_draw(upcoming(1)[0]);
  const EffRandState before = rand_state();
  mdlEffectAdvanceEmitter(emitter());
  EXPECT_TRUE(drew(before, 1)) << "one draw for the reflection";
  // The draw sets how much of the outward velocity survives. A draw of 0.5 gives 0.9625 and a new
  // y velocity of -(1.925 - 1) = -0.925; over the draw's whole range it lies between -0.85 and -1.
  const float m2 = add(0.925f, 0.075f * r);
  EXPECT_NEAR(st(0, 4), -(2.0f * m2 - 1.0f), 1e-6f);
  EXPECT_GE(-st(0, 4), 0.85f);
  EXPECT_LE(-st(0, 4), 1.0f);
  EXPECT_EQ(st(0, 0), 0.0f);
  EXPECT_EQ(st(0, 8), 0.0f);
  const float y = point(0).position[1];
  // 11 is the height of the sphere's top, the centre at 1 plus the radius of 10.
  EXPECT_LT(y, 11.0f);
  mdlEffectAdvanceEmitter(emitter());
  EXPECT_LT(point(0).position[1], y) << "it continues inward";
}

TEST_P(MoreShapes, ABoundedSphereInLocalSpaceUsesTheConsoleCentre) {
  epltest::BoundedWords w;
  w.radiusStart = w.radiusEnd = 4.0f, w.speed = 1.0f;
  plant(spec_of(1, 3, 50, 1), w);
  set_position(100.0f, 0.0f, 0.0f);
  EffEmitter* e = make_emitter(kBounded, 3);
  mdlEffectAdvanceEmitter(e);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(length(point(i).position), 4.0f, 1e-5f) << "spawned about the origin";
  // One step from the origin along x: outside the sphere about the planted centre or not.
  e = make_emitter(kBounded, 1);
  e->ticks = 1;
  const float origin[3] = {0, 0, 0};
  live(0, origin, 4, 24);
  set_st(0, 0, 1.0f), set_st(0, 4, 0.0f), set_st(0, 8, 0.0f);
  set_st(0, 12, 4.0f), set_st(0, 16, 0.0f), set_st(0, 20, 1.0f);
  mdlEffectAdvanceEmitter(e);
  const float one[3] = {1, 0, 0};
  // With the plausible centre at the origin the step ends 1 away, which is inside. With the odd
  // centre (3, -2, 5) it ends about 5.7 away, past the radius of 4, so the particle reflects.
  const bool outside = distance(one, GetParam().centre) > 4.0f;
  EXPECT_EQ(st(0, 0) != 1.0f, outside) << "the boundary is about the centre at 0x957A80";
  if (!outside) {
    EXPECT_EQ(point(0).position[0], 1.0f);
  }
}

// ---- Swirl and sway ----

TEST_P(MoreShapes, ASwirlWithNoPolarSpreadCirclesAtTheEmitterHeight) {
  epltest::SwirlWords w;
  w.radiusStart = w.radiusEnd = 5.0f, w.angularSpeed = 0.1f;
  plant(spec_of(1, 3, 50), w);
  set_position(1.0f, 2.0f, 3.0f);
  EffEmitter* e = make_emitter(kSwirl, 3);
  // The first pass checks the spawn itself: the particles are born on the circle and not at its
  // centre.
  for (int t = 0; t < 8; ++t) {
    mdlEffectAdvanceEmitter(e);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(point(i).position[1], 2.0f, 1e-5f) << t << " " << i;
      EXPECT_NEAR(std::hypot(point(i).position[0] - 1.0f, point(i).position[2] - 3.0f), 5.0f, 1e-4f) << t << " " << i;
    }
  }
}

TEST_P(MoreShapes, AnAlternatingSwirlTurnsItsEvenParticlesTheOtherWay) {
  epltest::SwirlWords w;
  w.radiusStart = w.radiusEnd = 5.0f, w.angularSpeed = 0.2f, w.angularAcceleration = 0.02f, w.alternate = 1;
  plant(spec_of(1, 6, 50, 1), w);
  EffEmitter* e = make_emitter(kSwirl, 6);
  ticks(e, 3);  // spawn, then the moves at ages 0 and 1
  for (int i = 0; i < 6; ++i) {
    const bool even = i % 2 == 0;
    EXPECT_EQ(st(i, 8), even ? -0.2f : 0.2f) << i;
    // At age 1 the acceleration adds 0.02 x 1 x 0.5 = 0.01 to the speed. For even particles it is
    // subtracted, so they turn at -0.21 against 0.21: the acceleration is mirrored along with the
    // speed.
    const float v = even ? sub(-0.2f, 0.01f) : add(0.2f, 0.01f);
    const float theta = add(st(i, 12), v * 1.0f);
    EXPECT_EQ(point(i).position[0], gcos(theta) * st(i, 0)) << i;
    EXPECT_EQ(point(i).position[2], gsin(theta) * st(i, 0)) << i;
  }
}

TEST_P(MoreShapes, SwayParticlesSpawnAtTheEmitterAndWithoutAmplitudeKeepToTheAxis) {
  epltest::SwayWords w;
  // The phase speed is set although the amplitude is 0, to show that a running phase alone does
  // not push particles off the axis.
  w.speed = 0.5f, w.gravity = 0.01f, w.phaseSpeed = 0.3f;
  plant(spec_of(1, 3, 50), w);
  set_position(3.0f, -1.0f, 2.0f);
  EffEmitter* e = make_emitter(kSway, 3);
  mdlEffectAdvanceEmitter(e);
  const float* axis = GetParam().swayAxis;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(point(i).position[0], 3.0f) << "spread 0: at the emitter";
    EXPECT_EQ(point(i).position[1], -1.0f);
    EXPECT_EQ(point(i).position[2], 2.0f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(st(i, 4 * c), axis[c]) << "the console axis, unrotated";
  }
  float model_speed = 0.5f;
  for (int t = 0; t < 10; ++t) {
    float before[3];
    std::copy(point(0).position, point(0).position + 3, before);
    mdlEffectAdvanceEmitter(e);
    const float speed = st(0, 44);
    // Gravity comes off before the step, so the first move already uses 0.49 and the tenth about
    // 0.4.
    model_speed = sub(model_speed, 0.01f);
    EXPECT_EQ(speed, model_speed) << "gravity taken off every tick";
    for (int c = 0; c < 3; ++c) EXPECT_EQ(point(0).position[c], add(before[c], axis[c] * speed)) << t << " " << c;
  }
}

TEST_P(MoreShapes, APrewarmedSwayLeavesItsSpawnWithAgeOne) {
  epltest::SwayWords w;
  w.speed = 1.0f;
  EmitterParamsSpec spec = spec_of(0, 1, 30);
  spec.prewarm = 1;
  plant(spec, w);
  set_position(0.0f, 4.0f, 0.0f);
  EffEmitter* e = make_emitter(kSway, 4);
  mdlEffectAdvanceEmitter(e);
  for (int i = 0; i < 4; ++i) {
    // The age is already 1 while the position is still the spawn point, unlike the prewarmed
    // floor, which leaves its particles at age 0.
    EXPECT_EQ(point(i).age, 1) << i;
    EXPECT_EQ(point(i).position[1], 4.0f) << "at its spawn point";
  }
}

// ---- Pictures ----

// One emitter of each shape run 60 ticks, its live particles projected through a pinhole at the
// origin looking down +z onto the 640 x 448 screen and plotted as small squares, brighter when
// younger.
class ShapePictures : public Emitters {
 protected:
  void SetUp() override {
    Emitters::SetUp();
    plant_console_data(kPlausible);
  }
};

TEST_F(ShapePictures, EachShapeAtFrameSixtyIsPlotted) {
  struct Picture {
    const char* name;
    Row row;
    std::vector<uint32_t> words;
    float at[3];
    // Packed as 0xRRGGBB and taken apart channel by channel when the particle is shaded.
    uint32_t rgb;
  };
  epltest::HelixWords helix;
  helix.heightSpread = 2.0f, helix.radiusStart = 2.0f, helix.radiusEnd = 6.0f, helix.angularSpeed = 0.15f;
  helix.riseSpeed = 0.12f, helix.riseSpeedRandom = 0.3f;
  epltest::OrbitWords orbit;
  orbit.radiusStart = 3.0f, orbit.radiusEnd = 7.0f, orbit.angularSpeed = 0.12f, orbit.gravity = 0.001f;
  epltest::ConeAngleWords fan;
  fan.coneSpread = 0.7f, fan.coneSpreadRandom = 0.3f, fan.speed = 0.25f, fan.speedRandom = 0.5f, fan.gravity = -0.004f;
  fan.angleRange = 120;
  epltest::BezierWords bez;
  bez.control1Percent = 30, bez.control1Offset = 6.0f, bez.control2Percent = 70, bez.control2Offset = 4.0f;
  bez.rollRange = 360, bez.travelSpeed = 20.0f, bez.travelSpeedRandom = 0.4f;
  bez.startPoint[0] = -8.0f, bez.startPoint[1] = -6.0f, bez.startPoint[2] = 40.0f;
  bez.endPoint[0] = 8.0f, bez.endPoint[1] = 4.0f, bez.endPoint[2] = 40.0f, bez.endSpread = 3.0f;
  epltest::FloorWords floor;
  floor.coneSpread = 0.6f, floor.coneSpreadRandom = 0.5f, floor.floorHeight = -6.0f, floor.speed = 0.2f;
  floor.speedRandom = 0.5f, floor.gravity = 0.03f, floor.restitution = 0.7f, floor.restitutionDecay = 0.8f;
  epltest::BoundedWords bounded;
  bounded.radiusStart = 2.0f, bounded.radiusEnd = 7.0f, bounded.radiusTicks = 30, bounded.speed = 0.4f;
  epltest::SwirlWords swirl;
  swirl.radiusStart = 2.0f, swirl.radiusEnd = 7.0f, swirl.angularSpeed = 0.1f, swirl.gravity = 0.002f;
  swirl.polarSpread = 0.6f, swirl.alternate = 1;
  epltest::SwayWords sway;
  sway.spread = 3.0f, sway.speed = 0.45f, sway.speedRandom = 0.3f, sway.gravity = 0.012f, sway.amplitudeStart = 0.5f;
  sway.amplitudeEnd = 2.0f, sway.phaseSpeed = 0.25f, sway.floorHeight = -5.0f, sway.restitution = 0.6f;
  sway.restitutionDecay = 0.8f;
  const Picture pictures[] = {
      {"helix", kHelix, helix.words(), {0, -4, 40}, 0x40C0FF},     {"orbit", kOrbit, orbit.words(), {0, 0, 40}, 0xFF80FF},
      {"cone-angle", kConeAngle, fan.words(), {0, 6, 40}, 0xFF8020}, {"bezier", kBezier, bez.words(), {0, 0, 40}, 0x80FF80},
      {"floor", kFloor, floor.words(), {0, 4, 40}, 0xFFE040},       {"bounded", kBounded, bounded.words(), {0, 0, 40}, 0x60FFE0},
      {"swirl", kSwirl, swirl.words(), {0, -2, 40}, 0xC080FF},      {"sway", kSway, sway.words(), {0, -5, 40}, 0xFF6060},
  };
  // Scales the projection: a point 8 to the side at depth 40 lands 8 / 40 x 600 = 120 pixels from
  // the middle.
  constexpr float kFocal = 600.0f;
  for (const Picture& pic : pictures) {
    EmitterParamsSpec spec;
    // The lifetime of 80 outlasts the 60 ticks, and the capacity of 240 leaves room for the 180
    // particles emitted, so the exact count below holds. Changing one of these numbers means
    // checking the others.
    spec.emitDuration = 0, spec.emitRate = 3, spec.lifetime = 80;
    spec.shapeWords = pic.words;
    plant_params(spec);
    const float pos[4] = {pic.at[0], pic.at[1], pic.at[2], 1.0f};
    std::memcpy(qz_g2h(kParams), pos, 16);
    const float tilt[4] = {0.17364818f, 0.0f, 0.0f, 0.98480775f};  // 20 degrees about x
    std::memcpy(qz_g2h(kParams + kEffParamsRotation), tilt, 16);
    EffEmitter* e = make_emitter(pic.row, 240);
    for (int t = 0; t < 60; ++t) mdlEffectAdvanceEmitter(e);
    effplot::Plot plot(640, 448, -320.0f, -224.0f, 320.0f, 224.0f);
    int live = 0;
    for (int i = 0; i < e->capacity; ++i) {
      const EffParticlePoint& p = point(i);
      // Points at a depth of 1 or less would be blown up or flipped by the division. Written as a
      // negated comparison, the test also drops a depth that is not a number. Dropped particles
      // are missing from `live`, so the count below notices them.
      if (p.age < 0 || !(p.position[2] > 1.0f)) continue;
      ++live;
      const float x = p.position[0] / p.position[2] * kFocal, y = p.position[1] / p.position[2] * kFocal;
      // Brightness falls from 1 at birth to 0.3 at age 80, for example 0.65 at age 40. s is half
      // the side of the square in pixels.
      const float k = 1.0f - 0.7f * float(std::min(p.age, 80)) / 80.0f, s = 2.5f;
      const uint8_t c[4] = {uint8_t(float((pic.rgb >> 16) & 0xFF) * k), uint8_t(float((pic.rgb >> 8) & 0xFF) * k),
                            uint8_t(float(pic.rgb & 0xFF) * k), 255};
      auto v = [&](float dx, float dy) { return effplot::Vertex{x + dx, y + dy, {c[0], c[1], c[2], c[3]}}; };
      // Two triangles that share a diagonal make up the square.
      plot.triangle(v(-s, -s), v(s, -s), v(s, s));
      plot.triangle(v(-s, -s), v(s, s), v(-s, s));
    }
    EXPECT_EQ(live, 180) << pic.name << ": three a tick for 60 ticks, none expired";
    // Guards against an empty or almost empty picture, which the particle count alone would not
    // reveal if everything were projected off the screen.
    EXPECT_GT(plot.lit(), 400u) << pic.name;
    EXPECT_TRUE(put_test_png(std::string("effect-shape-") + pic.name + "-frame60.png", plot.rgba().data(), 640, 448, true));
  }
}

}  // namespace
