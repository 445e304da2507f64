// The action framer and the OWN, TARGET_ONLY and skill-recital camera states; the close-attack
// framer (ATTACK_SHORT, MOVE_TARGET); MOVE_TARGET_A and MOVE_HOME. Units, actions and the console
// data (axes, factors, sine terms) are planted in guest memory; the roll, the no-target-class rule,
// the shot marking and the actor framers are recording stand-ins in the framers' calls table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_select.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_light.h"
#include "Battle/btl_route.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_misc.h"
#include "Main/dat_record.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_base.h"
#include "sg/sg_math.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnits = 0x1E10000;    // 0x1000 apart
constexpr GuestAddress kActions = 0x1E20000;  // 0x800 apart
constexpr int32_t kVectorOffset = 0x80;

void put_f32(GuestAddress a, float f) { qz_guest_write32(a, qzpc_ee_bits(f)); }
void put_vec(GuestAddress a, float x, float y, float z) {
  const float v[3] = {x, y, z};
  std::memcpy(qz_g2h(a), v, 12);
}

struct GeomCall {
  GuestAddress action;
  bool points;
  float a[3], b[3];
  float r;
  int32_t mode;
};
std::vector<int32_t> rolls;
std::vector<GeomCall> geom_calls;
std::vector<float> turn_args, orbit_args;
int rand_calls = 0, no_class = 0;

int32_t rand_range = 3;
int crossfades = 0;
int32_t rec_rand(int32_t n) {
  EXPECT_EQ(n, rand_range);
  const int32_t r = rand_calls < static_cast<int>(rolls.size()) ? rolls[rand_calls] : 2;
  ++rand_calls;
  return r;
}
void rec_geom(int32_t action, int32_t a, int32_t b, float r, int32_t mode) {
  GeomCall g{static_cast<GuestAddress>(action), a && b, {}, {}, r, mode};
  if (a) std::memcpy(g.a, qz_g2h(static_cast<GuestAddress>(a)), 12);
  if (b) std::memcpy(g.b, qz_g2h(static_cast<GuestAddress>(b)), 12);
  geom_calls.push_back(g);
}

double dist3(const float* a, const float* b) {
  return std::sqrt((double(a[0]) - b[0]) * (double(a[0]) - b[0]) + (double(a[1]) - b[1]) * (double(a[1]) - b[1]) +
                   (double(a[2]) - b[2]) * (double(a[2]) - b[2]));
}
// The direction a rotation looks along (the forward axis (0, 0, 1) turned by it).
void look_dir(const float* q, double* out) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  out[0] = 2 * (x * z + w * y);
  out[1] = 2 * (y * z - w * x);
  out[2] = 1 - 2 * (x * x + y * y);
}
// How far the rotation's look direction misses the direction from eye to point (radians).
double aim_error(const float* q, const float* eye, const float* point) {
  double d[3];
  look_dir(q, d);
  const double v[3] = {double(point[0]) - eye[0], double(point[1]) - eye[1], double(point[2]) - eye[2]};
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const double c = (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / n;
  return std::acos(std::fmin(1.0, std::fmax(-1.0, c)));
}
double quat_angle(const float* a, const float* b) {
  const double d = std::fabs(double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2] + double(a[3]) * b[3]);
  return 2 * std::acos(std::fmin(1.0, d));
}

class BtlCameraFramerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w = qz_guest_ptr<BtlWork>(kWork);
    c = &w->camera;
    c->camFov = 0.6981317f;
    // Console data: pitch, up, forward and back axes; the factors; the sine terms.
    put_vec(kBtlCamAxisPitch, 1, 0, 0);
    put_vec(kBtlCamAxisUp, 0, 1, 0);
    put_vec(kBtlCamAxisFront, 0, 0, 1);
    put_vec(kBtlCamAxisBack, 0, 0, -1);
    put_f32(kBtlCamFovScale, 1.0f);
    qz_guest_write32(kBtlCamDegree, 0x3C8EFA35u);  // pi / 180
    for (GuestAddress a : {kBtlCamFrameSinC9, kBtlCamMoveSinC9, kBtlCurveBlendSinC9}) qz_guest_write32(a, 0x3638EF1Bu);
    for (GuestAddress a : {kBtlCamFrameSinC13, kBtlCamMoveSinC13, kBtlCurveBlendSinC13}) qz_guest_write32(a, 0x2F2EC9D3u);
    qz_guest_write32(kBtlCurveBlendSinC3, 0xBE2AAAABu);
    put_f32(kBtlCurveFirstBlend, 0.3333333f);
    // No skill table, whatever an earlier case planted: no skill's flags steer the framers.
    saved_skill_rows_ = qz_guest_read32(kBtlSkillPresentationWord);
    qz_guest_write32(kBtlSkillPresentationWord, 0);
    // The engine's vector module (its transform functions).
    ASSERT_NE(qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), kVectorOffset, 24), nullptr);
    rolls.clear();
    geom_calls.clear();
    turn_args.clear();
    orbit_args.clear();
    rand_calls = no_class = crossfades = 0;
    rand_range = 3;
    BtlCameraFrameCalls calls = btlCameraFrameDefaultCalls();
    calls.rand = rec_rand;
    calls.no_target_class = [](GuestAddress) { return no_class; };
    calls.setup_geometry = rec_geom;
    calls.actor_turn = [](BtlCameraWork*, float a, float b) { turn_args = {a, b}; };
    calls.actor_orbit = [](BtlCameraWork*, float a, float b) { orbit_args = {a, b}; };
    calls.anim_bounds_center = [](GuestAddress unit, float* out) {
      const BtlUnit* u = btl_unit_at(unit);
      out[0] = u->pos[0], out[1] = qzpc_ee_add(u->pos[1], 100.0f), out[2] = u->pos[2];
    };
    calls.crossfade = [](int32_t frames) {
      EXPECT_EQ(frames, 8);
      ++crossfades;
      return 1;
    };
    calls_ = calls;
    btlCameraFrameUseCalls(&calls_);
  }
  void TearDown() override {
    btlCameraFrameUseCalls(nullptr);
    qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), kVectorOffset, 24);
    qz_guest_write32(kBtlWorkPointer, 0);
    qz_guest_write32(kBtlSkillPresentationWord, saved_skill_rows_);
  }
  GuestAddress saved_skill_rows_ = 0;
  // Unit i on a side, on the field, at (x, y, z), facing +z, with radius r and height h.
  BtlUnit* unit(int i, int side, float x, float y, float z, float r = 50.0f, float h = 200.0f) {
    const GuestAddress a = kUnits + 0x1000 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    BtlUnit* u = qz_guest_ptr<BtlUnit>(a);
    u->side = static_cast<uint8_t>(side);
    u->pos[0] = x, u->pos[1] = y, u->pos[2] = z;
    u->rot[3] = 1.0f;
    u->scale = 1.0f;
    u->radius = r;
    u->height = h;
    u->options = kBtlUnitOptOnField;
    u->cellX = static_cast<int16_t>((x + 1750.0f) / 25.0f);
    u->cellZ = static_cast<int16_t>((z + 1750.0f) / 25.0f);
    u->prev = w->unitLists[side].newest;
    w->unitLists[side].newest = a;
    if (!w->unitLists[side].oldest) w->unitLists[side].oldest = a;
    return u;
  }
  // Action i of unit u; its targets are the given actions.
  GuestAddress action(int i, BtlUnit* u, std::vector<GuestAddress> targets = {}) {
    const GuestAddress a = kActions + 0x800 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    BtlAction* x = btl_action_at(a);
    x->unit = u ? qz_h2g(u) : 0;
    x->flagsB = kBtlActBHasUnit;
    for (size_t k = 0; k < targets.size(); ++k) x->command.targets[k] = targets[k];
    x->command.targetCount = static_cast<uint16_t>(targets.size());
    return a;
  }
  void camera_at(float x, float y, float z, const float* look) {
    c->camPos[0] = x, c->camPos[1] = y, c->camPos[2] = z;
    btlCameraLookAtQuat(c->camRot, c->camPos, look, qz_guest_ptr<float>(kBtlCamAxisUp));
  }
  const BtlCameraPose& start() const { return c->curve.keys[0]; }
  const BtlCameraPose& end() const { return c->curve.keys[3]; }
  // The curve length handed over (the ease-out divisor is 60 x length).
  float length() const { return qzpc_ee_div(c->curve.duration, 60.0f); }
  float tan_k() const { return func_0052e930((0.5f * c->camFov) * 1.0f); }

  QzpcEeFloatModeScope mode_;
  BtlCameraFrameCalls calls_{};
  BtlWork* w = nullptr;
  BtlCameraWork* c = nullptr;
};

// ---- Action framer and recital states ----

TEST_F(BtlCameraFramerTest, ReciteFollowsTheCameraWithoutCuttingAndKeepsItsDistance) {
  BtlUnit* actor = unit(0, 0, 0, 0, 0);
  BtlUnit* foe = unit(1, 1, 0, 0, 600);
  const GuestAddress target = action(1, foe);
  c->camParam = action(0, actor, {target});
  // The framed point: half a radius in front of the actor, a quarter of its height up.
  const float p[3] = {0, 50, 25};
  struct Case {
    float eye[3];
    float length;
  };
  for (const Case k : {Case{{-300, 150, -400}, 2.0f}, Case{{-100, 150, -150}, 2.0f}}) {
    camera_at(k.eye[0], k.eye[1], k.eye[2], p);
    c->camPrevState = 9;
    btlCameraInitStateSkillReciteP(c);
    EXPECT_EQ(rand_calls, 0) << "the follow path draws nothing";
    EXPECT_EQ(std::memcmp(start().pos, k.eye, 12), 0) << "the move starts where the camera is";
    EXPECT_EQ(std::memcmp(start().rot, c->camRot, 16), 0);
    EXPECT_EQ(c->curve.flags, kBtlCurveBezier | kBtlCurveEaseOut);
    EXPECT_GE(dist3(end().pos, p), 549.9) << "never nearer than 550";
    EXPECT_GE(dist3(end().pos, p), 0.6 * dist3(k.eye, p) - 0.1);
    EXPECT_LT(aim_error(end().rot, end().pos, p), 1e-3) << "the end looks at the framed point";
    EXPECT_EQ(length(), k.length);
    EXPECT_TRUE(geom_calls.empty());
  }
}

TEST_F(BtlCameraFramerTest, ReciteAfterTargetAlwaysReframesFromTheTargetsSide) {
  BtlUnit* actor = unit(0, 0, 0, 0, 0, 40.0f, 160.0f);
  BtlUnit* foe = unit(1, 1, 0, 0, 800);
  c->camParam = action(0, actor, {action(1, foe)});
  const float p[3] = {0, 40, 0};  // sphere centre plus a quarter of the height
  camera_at(-300, 150, -400, p);
  c->camPrevState = 29;
  no_class = 1;
  rolls = {2, 2};
  btlCameraInitStateSkillReciteP(c);
  EXPECT_EQ(rand_calls, 2);
  // No yaw, no tilt: both eyes on the line toward the target, at 4 and 2.5 radii over Tan.
  const float k1 = qzpc_ee_div(4.0f * 40.0f, tan_k()), k2 = qzpc_ee_div(2.5f * 40.0f, tan_k());
  EXPECT_EQ(qzpc_ee_bits(start().pos[2]), qzpc_ee_bits(k1));
  EXPECT_EQ(qzpc_ee_bits(end().pos[2]), qzpc_ee_bits(k2));
  EXPECT_NEAR(start().pos[0], 0.0f, 1e-3);
  EXPECT_EQ(start().pos[1], 40.0f);
  EXPECT_LT(aim_error(start().rot, start().pos, p), 1e-3);
  EXPECT_EQ(length(), 3.0f);
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].action, c->camParam);
  EXPECT_FALSE(geom_calls[0].points);
  EXPECT_EQ(geom_calls[0].r, 0.0f);
  EXPECT_EQ(geom_calls[0].mode, 1);
}

TEST_F(BtlCameraFramerTest, TheRandomOffsetDrawsTheYawFirstThenThePitch) {
  BtlUnit* actor = unit(0, 0, 0, 500, 0, 40.0f, 160.0f);
  // The action's only target is the actor itself: the direction is its own facing, +z.
  const GuestAddress self = kActions;
  c->camParam = action(0, actor, {self});
  const float p[3] = {0, 540, 0};
  struct Case {
    int32_t yaw_roll, pitch_roll;
    double yaw_deg, pitch_deg;
  };
  std::vector<double> yaws;
  for (const Case k : {Case{0, 2, 30, 0}, Case{1, 2, -30, 0}, Case{2, 0, 0, 15}, Case{2, 1, 0, -15}, Case{0, 0, 30, 15}}) {
    rolls = {k.yaw_roll, k.pitch_roll};
    rand_calls = 0;
    btlCameraFrameAction(c, 1, 40, 70);
    const double v[3] = {start().pos[0] - p[0], start().pos[1] - p[1], start().pos[2] - p[2]};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double yaw = std::atan2(v[0], v[2]) * 180 / M_PI;
    const double tilt = std::asin(v[1] / len) * 180 / M_PI;
    EXPECT_NEAR(std::fabs(yaw), std::fabs(k.yaw_deg), 0.05) << k.yaw_roll << k.pitch_roll;
    EXPECT_NEAR(std::fabs(tilt), std::fabs(k.pitch_deg), 0.05) << k.yaw_roll << k.pitch_roll;
    yaws.push_back(yaw);
    // The end stays on the facing line whatever the rolls.
    EXPECT_NEAR(end().pos[0], 0.0f, 1e-3);
    EXPECT_EQ(end().pos[1], 540.0f);
  }
  EXPECT_NEAR(yaws[0], -yaws[1], 1e-3) << "rolls 0 and 1 turn to opposite sides";
}

// With the degree factor chosen so that 40 (or 70) degrees is exactly the needed turn.
TEST_F(BtlCameraFramerTest, TurnLimitsAreInclusive) {
  BtlUnit* actor = unit(0, 0, 0, 0, 0);
  c->camParam = action(0, actor, {action(1, unit(1, 1, 0, 0, 600))});
  const float p[3] = {0, 50, 25};
  const float look_away[3] = {-900, 150, 0};
  float q1[4], a = 0.0f;
  // Places the camera (looking away) and picks a degree factor d with limit x d == the needed
  // turn in console arithmetic; some turns have no such factor, so the eye is nudged until one does.
  const auto aim = [&](float limit) {
    for (int nudge = 0; nudge < 64; ++nudge) {
      camera_at(-300.0f - static_cast<float>(nudge), 150, -400, look_away);
      const float t[3] = {c->camPos[0], 100.0f, c->camPos[2]};  // height clamped to the highest top
      btlCameraLookAtQuat(q1, t, p, qz_guest_ptr<float>(kBtlCamAxisUp));
      a = btlTargetQuatAngle(c->camRot, q1);
      float d = qzpc_ee_div(a, limit);
      for (int i = 0; i < 8; ++i, d = std::nextafter(d, 1.0f))
        if (limit * d == a) return put_f32(kBtlCamDegree, d), d;
      d = qzpc_ee_div(a, limit);
      for (int i = 0; i < 8; ++i, d = std::nextafter(d, 0.0f))
        if (limit * d == a) return put_f32(kBtlCamDegree, d), d;
    }
    return 0.0f;
  };
  // The framer called with the limits 40 and 70, and SKILL_RECITE_P's init after a state other
  // than TARGET, which calls it with those limits.
  const std::function<void()> runs[] = {[&] { btlCameraFrameAction(c, 0, 40, 70); },
                                        [&] {
                                          c->camPrevState = 9;
                                          btlCameraInitStateSkillReciteP(c);
                                        }};
  for (const auto& run : runs) {
    SCOPED_TRACE(&run == &runs[0] ? "the framer" : "SKILL_RECITE_P");
    rand_calls = 0;
    ASSERT_NE(aim(40.0f), 0.0f);
    run();
    EXPECT_EQ(std::memcmp(end().rot, q1, 16), 0) << "a turn of exactly the limit is taken whole";
    EXPECT_EQ(length(), 1.0f) << "a turn of the whole limit plays in 30 frames";
    const float d = aim(70.0f);
    ASSERT_NE(d, 0.0f);
    run();
    EXPECT_EQ(rand_calls, 0) << "a turn of exactly the reframe limit does not reframe";
    EXPECT_EQ(std::memcmp(start().pos, c->camPos, 12), 0);
    EXPECT_NEAR(quat_angle(start().rot, end().rot), 40.0 / 70.0 * a, 0.02) << "it is limited to 40 of 70";
    // Past the reframe limit: the cut.
    put_f32(kBtlCamDegree, std::nextafter(d, 0.0f));
    run();
    EXPECT_EQ(rand_calls, 2);
    EXPECT_NE(std::memcmp(start().pos, c->camPos, 12), 0) << "the full reframe cuts";
  }
}

TEST_F(BtlCameraFramerTest, RecitalEyesNeverGoBelowTwentyFive) {
  BtlUnit* actor = unit(0, 0, 0, -400, 0, 40.0f, 40.0f);
  c->camParam = action(0, actor, {kActions});
  const float p[3] = {0, -390, 0};
  camera_at(-300, -100, -400, p);
  btlCameraFrameAction(c, 0, 40, 70);
  EXPECT_EQ(start().pos[1], 25.0f);
  EXPECT_EQ(end().pos[1], 25.0f);
  btlCameraFrameAction(c, 1, 40, 70);
  EXPECT_EQ(start().pos[1], 25.0f);
  EXPECT_EQ(end().pos[1], 25.0f);
}

TEST_F(BtlCameraFramerTest, EnemyRecitalLooksAcrossThePairFromTheCamerasSide) {
  BtlUnit* actor = unit(0, 1, 0, 0, 0, 60.0f, 100.0f);
  BtlUnit* foe = unit(1, 0, 400, 0, 0, 30.0f, 180.0f);
  c->camParam = action(0, actor, {action(1, foe)});
  const float a[3] = {0, 100, 0};  // 0.15 x 100 raised to 100
  // The camera's side of the pair decides w; a turn beyond pi/3 is limited.
  struct Case {
    float eye[3];
    float side;  // the sign of w.x
    bool limited;
    double dist;
  };
  for (const Case k : {Case{{200, 300, 900}, 1.0f, true, 0.65 * std::sqrt(200.0 * 200 + 200 * 200 + 900 * 900)},
                       Case{{-700, 300, 200}, -1.0f, false, 600.0}}) {
    camera_at(k.eye[0], k.eye[1], k.eye[2], a);
    btlCameraInitStateSkillReciteE(c);
    EXPECT_EQ(std::memcmp(start().pos, k.eye, 12), 0);
    EXPECT_EQ(length(), 1.0f);
    const float m[3] = {30.0f * k.side, 100, 0};
    const float e[3] = {300.0f * k.side, 190, 0};  // the auxiliary eye, five actor radii out
    if (k.limited) {
      EXPECT_NEAR(quat_angle(start().rot, end().rot), M_PI / 3, 0.01);
      EXPECT_LT(aim_error(end().rot, end().pos, m), 1e-3) << "the limited end looks at M";
      EXPECT_NEAR(dist3(end().pos, m), k.dist, 0.1);
    } else {
      float q[4];
      btlCameraLookAtQuat(q, e, m, qz_guest_ptr<float>(kBtlCamAxisUp));
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(end().rot[i], q[i], 1e-5) << "the rotation that looks from the auxiliary eye at M";
      // The eye on the line from A through the auxiliary eye, at dist from M.
      const double n = std::sqrt(300.0 * 300 + 90 * 90);
      EXPECT_NEAR(end().pos[0], m[0] + 300 * k.side / n * k.dist, 0.05);
      EXPECT_NEAR(end().pos[1], m[1] + 90 / n * k.dist, 0.05);
      EXPECT_NEAR(end().pos[2], 0.0, 0.05);
    }
  }
  // Low units: no eye floor, the framed height at least 100.
  actor->pos[1] = -400.0f;
  foe->pos[1] = -400.0f;
  const float low[3] = {0, 100, 0};
  camera_at(10, -3000, 900, low);
  btlCameraInitStateSkillReciteE(c);
  EXPECT_LT(end().pos[1], 25.0f);
}

// Above the floor of 100 the framed height is the actor's sphere centre plus 0.15 of its height.
TEST_F(BtlCameraFramerTest, EnemyRecitalRaisesTheFramedPointByFifteenHundredthsOfTheHeight) {
  BtlUnit* actor = unit(0, 1, 0, 200, 0, 60.0f, 100.0f);
  BtlUnit* foe = unit(1, 0, 400, 200, 0, 30.0f, 180.0f);
  c->camParam = action(0, actor, {action(1, foe)});
  const float a[3] = {0, 215, 0};
  camera_at(-700, 415, 200, a);  // turn below pi/3; 0.65 of the distance raised to 600
  btlCameraInitStateSkillReciteE(c);
  const float m[3] = {-30, 215, 0};    // one target radius toward the camera's side
  const float e[3] = {-300, 305, 0};   // the auxiliary eye: five actor radii out, half T's height up
  float q[4];
  btlCameraLookAtQuat(q, e, m, qz_guest_ptr<float>(kBtlCamAxisUp));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(end().rot[i], q[i], 1e-5) << "the rotation that looks from the auxiliary eye at M";
  // The end eye on the line from A through the auxiliary eye, 600 from M.
  const double n = std::sqrt(300.0 * 300 + 90 * 90);
  EXPECT_NEAR(end().pos[0], -30 - 300 / n * 600, 0.05);
  EXPECT_NEAR(end().pos[1], 215 + 90 / n * 600, 0.05);
  EXPECT_NEAR(end().pos[2], 0.0, 0.05);
}

TEST_F(BtlCameraFramerTest, OcclusionUpdatesRunOnlyWhileTheActionTakesPart) {
  BtlUnit* actor = unit(0, 0, 100, 0, 200, 40.0f);
  actor->sphereOffset[1] = 70.0f;
  const GuestAddress a = action(0, actor, {kActions});
  struct Case {
    void (*update)(BtlCameraWork*);
    float distance;
    int32_t flags;
  };
  for (const Case k : {Case{btlCameraUpdateStateOwn, 20.0f, 0x31}, Case{btlCameraUpdateStateSkillReciteP, 10.0f, 0x31},
                       Case{btlCameraUpdateStateSkillReciteE, 10.0f, 0x33}}) {
    geom_calls.clear();
    c->camParam = 0;
    k.update(c);
    c->camParam = a;
    btl_action_at(a)->flagsB = 0;
    k.update(c);
    EXPECT_TRUE(geom_calls.empty());
    btl_action_at(a)->flagsB = kBtlActBHasUnit;
    c->camPos[0] = 5, c->camPos[1] = 6, c->camPos[2] = 7;
    k.update(c);
    ASSERT_EQ(geom_calls.size(), 1u);
    const GeomCall& g = geom_calls[0];
    EXPECT_EQ(g.action, a);
    EXPECT_EQ(std::memcmp(g.a, c->camPos, 12), 0) << "the line starts at the lens";
    const float centre[3] = {100, 70, 200};
    EXPECT_EQ(std::memcmp(g.b, centre, 12), 0) << "and ends at the actor's sphere centre";
    EXPECT_EQ(g.r, k.distance);
    EXPECT_EQ(g.mode, k.flags);
  }
}

TEST_F(BtlCameraFramerTest, OwnAndTargetOnlyRunTheActorFramersThroughTheStateTable) {
  BtlUnit* actor = unit(0, 0, 0, 0, 0);
  const GuestAddress a = action(0, actor, {kActions});
  btlCameraSetState(9, a, 0);
  EXPECT_EQ(turn_args, (std::vector<float>{45.0f, 200.0f}));
  btlCameraSetState(39, a, 0);
  EXPECT_EQ(orbit_args, (std::vector<float>{3.15f, 2.85f}));
  // The recital state through the table: the camera's previous state decides the path.
  camera_at(-300, 150, -400, actor->pos);
  btlCameraSetState(16, a, 0);
  EXPECT_EQ(rand_calls, 0);
  c->camState = 29;  // after TARGET
  btlCameraSetState(16, a, 0);
  EXPECT_EQ(rand_calls, 2);
}


// ---- Close-attack framer ----

class BtlCameraCloseTest : public BtlCameraFramerTest {
 protected:
  // The attacker runs from z = -500 toward the target at the origin and stops at z = -200.
  void SetUp() override {
    BtlCameraFramerTest::SetUp();
    attacker = unit(0, 0, 0, 0, -500, 50.0f, 200.0f);
    attacker->sphereOffset[1] = 100.0f;
    attacker->moveDest[2] = -200.0f;
    attacker->stopDistance = 40.0f;
    foe = unit(1, 1, 0, 0, 0, 60.0f, 180.0f);
    foe->sphereOffset[1] = 90.0f;
    foe->sphereOffset[2] = 30.0f;
    target = action(1, foe);
    c->camParam = action(0, attacker, {target});
  }
  const float* stored(uint32_t offset) { return btl_cam_field(c, offset); }
  uint32_t stored_target() { return *reinterpret_cast<const uint32_t*>(stored(kBtlCamAttackTarget)); }

  BtlUnit* attacker = nullptr;
  BtlUnit* foe = nullptr;
  GuestAddress target = 0;
};

TEST_F(BtlCameraCloseTest, TheFramedPointLiesBeforeTheTargetOnTheAttackersSide) {
  const float eye[3] = {700, 250, -300};
  const float look[3] = {0, 120, -40};
  struct Case {
    void (*init)(BtlCameraWork*);
    float target_z;  // the target's sphere centre: facing the attacker (ATTACK_SHORT) or as it stands
    bool writes_target;
    float length;
  };
  for (const Case k : {Case{btlCameraInitStateAttackShort, -30.0f, true, 1.0f},
                       Case{btlCameraInitStateMoveTarget, 30.0f, false, 2.0f}}) {
    *reinterpret_cast<uint32_t*>(btl_cam_field(c, kBtlCamAttackTarget)) = 0xA5A5A5A5u;
    camera_at(eye[0], eye[1], eye[2], look);
    k.init(c);
    // Y = (0.15 x 180 + 90) + (0.15 x 200 + 100); D1 = 60 + (50 + 40); the point a quarter of
    // D1 from the target toward the attacker's destination, at half the eye height.
    const float* l = stored(kBtlCamAttackLookPoint);
    EXPECT_NEAR(l[0], 0.0f, 1e-4);
    EXPECT_EQ(l[1], 123.5f);
    EXPECT_NEAR(l[2], k.target_z - 37.5f, 1e-3);
    EXPECT_EQ(*stored(kBtlCamAttackOcclusionDist), 20.0f);
    EXPECT_EQ(stored_target(), k.writes_target ? target : 0xA5A5A5A5u);
    EXPECT_EQ(std::memcmp(start().pos, eye, 12), 0);
    EXPECT_EQ(length(), k.length);
  }
}

TEST_F(BtlCameraCloseTest, TheEyeKeepsItsFittedDistanceAndTheFramedPointSitsOffCentre) {
  const float look[3] = {0, 120, -40};
  struct Case {
    void (*init)(BtlCameraWork*);
    float radius;  // of both units
    double basis;
  };
  // Small units: at least 0.5 x 450 or (0.5 x 675) x 1.5; large ones (D2 = 1240): half of D2.
  for (const Case k : {Case{btlCameraInitStateAttackShort, 5.0f, 225.0}, Case{btlCameraInitStateMoveTarget, 5.0f, 506.25},
                       Case{btlCameraInitStateAttackShort, 300.0f, 620.0}}) {
    attacker->radius = foe->radius = k.radius;
    camera_at(700, 250, -740, look);
    k.init(c);
    BtlCameraPose e = end();
    // (MOVE_TARGET would clamp an eye outside the area; this one stays inside.)
    if (k.init == btlCameraInitStateMoveTarget) {
      ASSERT_EQ(btlCameraClampOffsetToLimit(&e, nullptr), 0);
    }
    const float* l = stored(kBtlCamAttackLookPoint);
    const double dist = qzpc_ee_div(static_cast<float>(k.basis), tan_k());
    const double s = dist * tan_k() * 0.21875;
    EXPECT_NEAR(dist3(end().pos, l), std::sqrt(dist * dist + s * s), 0.02 * dist / 500);
    // The view passes s beside the framed point.
    EXPECT_NEAR(aim_error(end().rot, end().pos, l), std::atan(s / dist), 1e-3);
  }
}

TEST_F(BtlCameraCloseTest, AStraightViewGainsAnExtraYawOfThirtyDegreesAndOneUnit) {
  // From the side, already looking at the framed point from the eye height: no turn is needed.
  foe->radius = 20.0f;
  attacker->radius = 20.0f;
  attacker->stopDistance = 20.0f;
  const float l[3] = {0, 123.5f, -30.0f - 15.0f};  // D1 = 60
  c->camPos[0] = 800, c->camPos[1] = 247, c->camPos[2] = -45;
  btlCameraLookAtQuat(c->camRot, c->camPos, l, qz_guest_ptr<float>(kBtlCamAxisUp));
  float q[4], plain[4];
  const float e0[3] = {800, 247, -45};
  btlCameraLookAtQuat(q, e0, stored(kBtlCamAttackLookPoint), qz_guest_ptr<float>(kBtlCamAxisUp));
  btlCameraInitStateAttackShort(c);
  btlCameraLookAtQuat(q, e0, stored(kBtlCamAttackLookPoint), qz_guest_ptr<float>(kBtlCamAxisUp));
  std::memcpy(plain, q, 16);
  qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(q), qz_guest_ptr<SgV3d>(kBtlCamAxisUp), qzpc_ee_float(0x41F00001u),
                     CombinePostConcat);
  EXPECT_EQ(std::memcmp(end().rot, q, 16), 0) << "the rotation from the extra yaw stays";
  qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(plain), qz_guest_ptr<SgV3d>(kBtlCamAxisUp), 30.0f, CombinePostConcat);
  EXPECT_NE(std::memcmp(end().rot, plain, 16), 0) << "a plain 30 degrees gives other bits";
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(end().rot[i], plain[i], 1e-5);
}

TEST_F(BtlCameraCloseTest, AViewAlongThePairMovesToTheSideThatNeedsTheSmallerTurn) {
  // Behind the attacker on the line of the pair, looking at the framed point. The two side
  // candidates mirror each other: a tie takes the second (+x here); a nudge picks the nearer.
  const float l[3] = {0, 123.5f, -37.5f};
  struct Case {
    float x;
    bool plus;
  };
  for (const Case k : {Case{0.0f, true}, Case{-5.0f, false}, Case{5.0f, true}}) {
    c->camPos[0] = k.x, c->camPos[1] = 247, c->camPos[2] = -1200;
    btlCameraLookAtQuat(c->camRot, c->camPos, l, qz_guest_ptr<float>(kBtlCamAxisUp));
    btlCameraInitStateAttackShort(c);
    EXPECT_EQ(end().pos[0] > 0.0f, k.plus) << k.x;
    EXPECT_GT(std::fabs(end().pos[0]), 100.0f) << "the eye went to the side";
  }
}

TEST_F(BtlCameraCloseTest, OnlyTheRunIsKeptInsideTheBattleArea) {
  const float look[3] = {0, 120, -40};
  camera_at(1800, 250, -300, look);
  BtlCameraPose cam;
  std::memcpy(cam.pos, c->camPos, 12);
  std::memcpy(cam.rot, c->camRot, 16);
  float clamped[3];
  ASSERT_EQ(btlCameraClampOffsetToLimit(&cam, clamped), 1);
  btlCameraInitStateMoveTarget(c);
  EXPECT_EQ(std::memcmp(start().pos, clamped, 12), 0) << "MOVE_TARGET clamps its start";
  EXPECT_EQ(std::memcmp(start().rot, c->camRot, 16), 0);
  btlCameraInitStateAttackShort(c);
  EXPECT_EQ(std::memcmp(start().pos, c->camPos, 12), 0) << "ATTACK_SHORT does not";
  EXPECT_EQ(start().pos[0], 1800.0f);
}

TEST_F(BtlCameraCloseTest, TheStrikesOcclusionRunsWhileItsSingleTargetStays) {
  btlCameraInitStateAttackShort(c);
  BtlAction* a = btl_action_at(c->camParam);
  const GuestAddress other = action(2, unit(2, 1, 300, 0, 0));
  struct Case {
    uint16_t count;
    GuestAddress first;
    uint16_t flags;
    bool runs;
  };
  for (const Case k : {Case{1, target, kBtlActBHasUnit, true}, Case{2, target, kBtlActBHasUnit, false},
                       Case{1, other, kBtlActBHasUnit, false}, Case{1, target, 0, false}}) {
    geom_calls.clear();
    a->command.targetCount = k.count;
    a->command.targets[0] = k.first;
    a->command.targets[1] = other;
    a->flagsB = k.flags;
    btlCameraUpdateStateAttackShort(c);
    ASSERT_EQ(geom_calls.size(), k.runs ? 1u : 0u) << k.count << " " << k.flags;
    if (!k.runs) continue;
    EXPECT_EQ(geom_calls[0].action, c->camParam);
    EXPECT_EQ(std::memcmp(geom_calls[0].a, c->camPos, 12), 0);
    EXPECT_EQ(std::memcmp(geom_calls[0].b, stored(kBtlCamAttackLookPoint), 12), 0);
    EXPECT_EQ(geom_calls[0].r, 20.0f);
    EXPECT_EQ(geom_calls[0].mode, 0x33);
  }
  geom_calls.clear();
  c->camParam = 0;
  btlCameraUpdateStateAttackShort(c);
  EXPECT_TRUE(geom_calls.empty());
}

// ---- MOVE_TARGET_A and MOVE_HOME ----

TEST_F(BtlCameraCloseTest, TheQuickApproachCutsBesideThePairThenPlansTheStrike) {
  const float a[3] = {0, 100, -500}, b[3] = {0, 90, 30};
  struct Case {
    float eye[3];
    bool minus_x;  // the side of the cut eye
  };
  // Abeam of the attacker (dot 0) anchors on it; on the pair's line (dot2 0) the eye goes to the
  // + side, which is -x here because the pair runs along -z.
  for (const Case k : {Case{{500, 300, -500}, false}, Case{{-500, 300, -500}, true}, Case{{0, 300, -1200}, true},
                       Case{{400, 300, -900}, false}}) {
    geom_calls.clear();
    camera_at(k.eye[0], k.eye[1], k.eye[2], b);
    btlCameraInitStateMoveTargetA(c);
    EXPECT_EQ(c->camPos[0] < 0.0f, k.minus_x) << k.eye[0] << " " << k.eye[2];
    EXPECT_GE(c->camPos[1], 25.0f);
    // The cut pose is the strike's start; the strike's move follows.
    EXPECT_EQ(std::memcmp(start().pos, c->camPos, 12), 0);
    EXPECT_EQ(std::memcmp(start().rot, c->camRot, 16), 0);
    EXPECT_EQ(length(), 1.0f);
    EXPECT_EQ(stored_target(), target);
    ASSERT_EQ(geom_calls.size(), 2u);
    const double len = dist3(a, b);
    EXPECT_EQ(std::memcmp(geom_calls[0].a, c->camPos, 12), 0);
    EXPECT_EQ(std::memcmp(geom_calls[0].b, stored(kBtlCamAttackLookPoint), 12), 0);
    EXPECT_NEAR(geom_calls[0].r, 0.5 * (50 + len + 60), 1e-3);
    EXPECT_EQ(std::memcmp(geom_calls[1].a, a, 12), 0);
    EXPECT_EQ(std::memcmp(geom_calls[1].b, b, 12), 0);
    EXPECT_EQ(geom_calls[1].r, 60.0f);
    for (const GeomCall& g : geom_calls) EXPECT_EQ(g.mode, 3);
  }
}

TEST_F(BtlCameraCloseTest, TheQuickApproachCutNeverComesCloserThanFiveHundred) {
  // Tiny units: the fitted distance is below 500, so the eye stands 500 back from the foot point
  // F of the attacker's ground position on the line of the view, at the anchor height (the
  // attacker's 100 raised to 125).
  attacker->radius = foe->radius = 1.0f;
  const float b[3] = {0, 90, 30};
  camera_at(400, 300, -900, b);
  btlCameraInitStateMoveTargetA(c);
  double look[3];
  look_dir(c->camRot, look);
  const double f[3] = {c->camPos[0] + 500 * look[0], c->camPos[1] + 500 * look[1], c->camPos[2] + 500 * look[2]};
  EXPECT_NEAR(f[1], 125.0, 0.05);
  EXPECT_LT(std::hypot(f[0] - 0.0, f[2] + 500.0), 2.6) << "F lies within the side offset of the attacker";
}

TEST_F(BtlCameraCloseTest, GoingHomeFramesTheHomeCellFromAFixedDistance) {
  BtlUnit* u = attacker;
  u->cellX = 90, u->cellZ = 60;  // home at (500, -250)
  const float look[3] = {0, 0, 0};
  for (const float size : {10.0f, 80.0f, 400.0f}) {
    u->radius = size, u->height = 4 * size, u->sphereOffset[1] = 2 * size;
    camera_at(-600, 400, -900, look);
    btlCameraInitStateMoveHome(c);
    const float home[3] = {500, qzpc_ee_add(0.15f * 4 * size, 2 * size), -250};
    const double dist = qzpc_ee_div(375.0f, tan_k());
    const double s = dist * tan_k() * 0.21875;
    EXPECT_NEAR(dist3(end().pos, home), std::sqrt(dist * dist + s * s), 0.05) << size;
    EXPECT_NEAR(aim_error(end().rot, end().pos, home), std::atan(s / dist), 1e-3);
    EXPECT_EQ(std::memcmp(start().pos, c->camPos, 12), 0);
    EXPECT_NEAR(length(), 1.85f, 1e-6);
    // The turn toward the home cell is more than pi/6: it is limited.
    EXPECT_NEAR(quat_angle(start().rot, end().rot), M_PI / 6, 0.02);
  }
}

TEST_F(BtlCameraCloseTest, TheSetStatePacketReachesTheShotAndTheFramePlaysIt) {
  const float look[3] = {0, 0, 0};
  camera_at(-600, 400, -900, look);
  const float before[3] = {c->camPos[0], c->camPos[1], c->camPos[2]};
  BtlCameraSetStatePayload payload{c->camParam, 20, {}};
  EXPECT_EQ(btlCameraUpdateSetStatePacket(&payload), 1);
  EXPECT_EQ(c->camState, 20);
  EXPECT_NEAR(length(), 1.85f, 1e-6);
  const BtlCameraPose target_pose = end();
  for (int frame = 0; frame < 56; ++frame) btlCameraMain();
  EXPECT_GT(dist3(c->camPos, before), 1.0) << "the camera moves along the planned curve";
  EXPECT_LT(dist3(c->camPos, target_pose.pos), 1.0) << "and has arrived after 1.85 x 30 frames";
}

TEST_F(BtlCameraCloseTest, WithoutATargetOrAnActionNoShotIsPlanned) {
  void (*const needs_target[])(BtlCameraWork*) = {btlCameraInitStateSkillReciteE, btlCameraInitStateAttackShort,
                                                  btlCameraInitStateMoveTarget, btlCameraInitStateMoveTargetA};
  void (*const all[])(BtlCameraWork*) = {btlCameraInitStateSkillReciteP, btlCameraInitStateSkillReciteE,
                                         btlCameraInitStateOwn,          btlCameraInitStateTargetOnly,
                                         btlCameraInitStateAttackShort,  btlCameraInitStateMoveTarget,
                                         btlCameraInitStateMoveTargetA,  btlCameraInitStateMoveHome};
  const float look[3] = {0, 0, 0};
  camera_at(-600, 400, -900, look);
  const BtlCameraWork before = *c;
  btl_action_at(c->camParam)->command.targets[0] = 0;
  btl_action_at(c->camParam)->command.targetCount = 0;
  for (auto init : needs_target) {
    init(c);
    EXPECT_EQ(std::memcmp(&c->curve, &before.curve, sizeof c->curve), 0);
    EXPECT_EQ(std::memcmp(c->camPos, before.camPos, 12), 0);
  }
  btlCameraFrameUseCalls(nullptr);  // the real actor framers too
  c->camParam = 0;
  for (auto init : all) init(c);
  EXPECT_EQ(std::memcmp(&c->curve, &before.curve, sizeof c->curve), 0);
}

// ---- Shared actor framers ----

class BtlCameraActorTest : public BtlCameraFramerTest {
 protected:
  void SetUp() override {
    BtlCameraFramerTest::SetUp();
    put_f32(0x7CAE1C, 0.017453292f);  // degrees into radians
    actor = unit(0, 0, 0, 0, 0, 60.0f, 400.0f);
    c->camParam = action(0, actor, {kActions});
  }
  BtlUnit* actor = nullptr;
};

TEST_F(BtlCameraActorTest, TheTurnFramesAThreeQuarterViewOffCentre) {
  // Already looking about right: the turn is small and taken whole.
  struct Case {
    float radius;
    float raise;  // of the look point, by height
    float eye_z;
    double dist;  // at least 600, else half the present distance
  };
  for (const Case k : {Case{179.9f, 0.15f, 900, 600}, Case{180.0f, 0.25f, 900, 600}, Case{60.0f, 0.15f, 2400, 0}}) {
    actor->radius = k.radius;
    const float t[3] = {0, qzpc_ee_add(0.0f, 400.0f * k.raise), k.radius * 0.5f};
    camera_at(0, 300, k.eye_z, t);
    FUN_002a4c70(c, 45.0f, 200.0f);
    const double d = k.dist ? k.dist : 0.5 * dist3(c->camPos, std::array<float, 3>{0, t[1], 0}.data());
    const double s = d * func_0052e930((c->camFov * 0.5f) * 1.2f) * 0.21875;
    EXPECT_NEAR(dist3(end().pos, t), std::sqrt(d * d + s * s), 0.05) << k.radius;
    EXPECT_NEAR(aim_error(end().rot, end().pos, t), std::atan(s / d), 1e-3) << k.radius;
    EXPECT_EQ(std::memcmp(start().pos, c->camPos, 12), 0);
    EXPECT_GE(length(), 1.25f);
    EXPECT_LE(length(), 2.0f);
  }
  EXPECT_TRUE(orbit_args.empty());
}

TEST_F(BtlCameraActorTest, ALargeTurnIsLimitedOrCutByThePreviousState) {
  const float away[3] = {-2000, 300, 900};
  struct Case {
    float turn, reframe;
    int16_t prev;
    bool cut;
  };
  for (const Case k : {Case{45, 200, 9, false}, Case{10, 20, 9, true}, Case{10, 20, 28, false}, Case{10, 20, 2, false},
                       Case{10, 20, 29, false}, Case{10, 20, 31, false}, Case{10, 20, 35, false}, Case{10, 20, 30, true}}) {
    orbit_args.clear();
    crossfades = 0;
    std::memset(&c->curve, 0, sizeof c->curve);
    camera_at(600, 300, 900, away);
    c->camPrevState = k.prev;
    FUN_002a4c70(c, k.turn, k.reframe);
    EXPECT_EQ(orbit_args, k.cut ? (std::vector<float>{3.15f, 2.85f}) : std::vector<float>{}) << k.prev;
    EXPECT_EQ(crossfades, k.cut ? 1 : 0);
    if (k.cut) {
      EXPECT_EQ(c->curve.keyCount, 0) << "the cut hands over to the orbit shot only";
      continue;
    }
    // A partial turn of about the limit (less the roll it drops), played in about 37.5 frames:
    // 1.25 x limit / turn.
    const double b = quat_angle(start().rot, end().rot);
    EXPECT_NEAR(b, k.turn * M_PI / 180, 0.03) << k.prev;
    EXPECT_NEAR(length(), 1.25 * (k.turn * M_PI / 180) / b, 0.01);
  }
}

TEST_F(BtlCameraActorTest, TheTurnsEyeStaysAtOrAboveOneHundred) {
  actor->pos[1] = -600.0f;
  const float t[3] = {0, -540, 30};
  camera_at(0, -500, 900, t);
  FUN_002a4c70(c, 45.0f, 200.0f);
  EXPECT_EQ(start().pos[1], 100.0f);
  EXPECT_EQ(end().pos[1], 100.0f);
}

TEST_F(BtlCameraActorTest, TheOrbitSwingsThirtyDegreesAroundTheActor) {
  rand_range = 2;
  actor->radius = 20.0f;  // the orbit radius is at least 75
  const GuestAddress dat = 0x1E30000;
  std::memset(qz_g2h(dat), 0, sizeof(DatUnit));
  actor->datUnit = dat;
  const float z[3] = {0, 100 + 20, 0};  // the bounds centre, 5 % of the height up
  struct Case {
    int32_t roll;
    double swing;  // degrees from the start direction to the end one, about the up axis
  };
  for (const Case k : {Case{0, 30}, Case{1, -30}}) {
    rolls = {k.roll};
    rand_calls = 0;
    FUN_002b6070(c, 3.15f, 2.85f);
    EXPECT_EQ(rand_calls, 1);
    EXPECT_NEAR(dist3(start().pos, z), qzpc_ee_div(3.15f * 75.0f, tan_k()), 0.05);
    EXPECT_NEAR(dist3(end().pos, z), qzpc_ee_div(2.85f * 75.0f, tan_k()), 0.05);
    EXPECT_LT(aim_error(start().rot, start().pos, z), 1e-3);
    EXPECT_LT(aim_error(end().rot, end().pos, z), 1e-3);
    const double a0 = std::atan2(start().pos[0], start().pos[2]), a1 = std::atan2(end().pos[0], end().pos[2]);
    EXPECT_NEAR(std::fabs((a1 - a0) * 180 / M_PI), 30.0, 0.01);
    EXPECT_NEAR(std::fabs(a0 * 180 / M_PI), 15.0, 0.01) << "the swing is centred on the actor's front";
    EXPECT_EQ(length(), 3.0f);
  }
  // Rolls 0 and 1 swing opposite ways.
  rolls = {0};
  rand_calls = 0;
  FUN_002b6070(c, 3.15f, 2.85f);
  const double first = end().pos[0];
  rolls = {1};
  rand_calls = 0;
  FUN_002b6070(c, 3.15f, 2.85f);
  EXPECT_LT(first * end().pos[0], 0.0);
  // Knocked down: the same shot 10 % of the height lower.
  const BtlCameraPose standing = end();
  qz_guest_ptr<DatUnit>(dat)->badStatus = 0x100000;
  rand_calls = 0;
  FUN_002b6070(c, 3.15f, 2.85f);
  EXPECT_NEAR(standing.pos[1] - end().pos[1], 0.1 * 400, 1e-3);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(end().rot[i], standing.rot[i], 1e-6);
  // A low actor: the orbit's eyes stop at 25.
  actor->pos[1] = -900.0f;
  FUN_002b6070(c, 3.15f, 2.85f);
  EXPECT_EQ(start().pos[1], 25.0f);
  EXPECT_EQ(end().pos[1], 25.0f);
}

// ---- ATTACK_LONG ----

class BtlCameraLongTest : public BtlCameraFramerTest {
 protected:
  // The actor at z = 0 attacks the enemy at z = 800 from where it stands; both centres at 200.
  void SetUp() override {
    BtlCameraFramerTest::SetUp();
    put_f32(0x7CADF4, 0.017453292f);  // degrees into radians
    put_vec(kBtlZeroVector, 0, 0, 0);  // the game data's zero vector (other tests plant it non-zero)
    actor = unit(0, 0, 0, 200, 0, 50.0f, 200.0f);
    foe = unit(1, 1, 0, 200, 800, 50.0f, 200.0f);
    target = action(1, foe);
    c->camParam = action(0, actor, {target});
  }
  void eye(float x, float y, float z) {
    const float look[3] = {0, 200, 400};
    camera_at(x, y, z, look);
  }
  // The end rotation the framer settles on from the current eye (it does not depend on camRot).
  BtlCameraPose planned() {
    const BtlCameraWork saved = *c;
    FUN_002b0280(c, 0.0f, 0, 0);
    const BtlCameraPose e = end();
    *c = saved;
    geom_calls.clear();
    return e;
  }
  // Turns the camera away from `to` and picks the degree factor so that 50 x factor == the turn.
  float exact_fifty(const float* to, float* turn) {
    const float away[3] = {-900, 150, 0};
    for (int nudge = 0; nudge < 64; ++nudge) {
      btlCameraLookAtQuat(c->camRot, c->camPos, away, qz_guest_ptr<float>(kBtlCamAxisUp));
      const float a = btlTargetQuatAngle(c->camRot, to);
      *turn = a;
      float d = qzpc_ee_div(a, 50.0f);
      for (int i = 0; i < 16; ++i, d = std::nextafter(d, 1.0f))
        if (50.0f * d == a) return d;
      d = qzpc_ee_div(a, 50.0f);
      for (int i = 0; i < 16; ++i, d = std::nextafter(d, 0.0f))
        if (50.0f * d == a) return d;
      c->camPos[1] += 1.0f;
    }
    return 0.0f;
  }
  // The direction a rotation looks along, on the ground.
  static double ground_heading(const float* q) {
    double d[3];
    look_dir(q, d);
    return std::atan2(d[0], d[2]);
  }

  BtlUnit* actor = nullptr;
  BtlUnit* foe = nullptr;
  GuestAddress target = 0;
};

TEST_F(BtlCameraLongTest, TheShotIsTakenFromBehindTheUnitOnTheCamerasSide) {
  struct Case {
    float eye[3];
    int32_t target_side, actor_side;
    bool behind_target;
  };
  const Case cases[] = {
      {{0, 300, -600}, 0, 0, false},  // the camera behind the actor
      {{0, 300, 1500}, 0, 0, true},   // the camera behind the target
      {{600, 300, 520}, 0, 0, false}, // exactly on the perpendicular through the 35 % point
      {{0, 300, -600}, 1, 0, true},   // the target-side switch always wins
      {{0, 300, 1500}, 0, 1, false},  // the actor-side switch overrides the camera's side
      {{0, 300, 1500}, 1, 1, true},
  };
  for (const Case& k : cases) {
    eye(k.eye[0], k.eye[1], k.eye[2]);
    FUN_002b0280(c, 0.0f, k.target_side, k.actor_side);
    if (k.behind_target) {
      EXPECT_GT(end().pos[2], 800.0f) << k.eye[2] << k.target_side << k.actor_side;
      EXPECT_LT(std::fabs(std::fabs(ground_heading(end().rot)) - M_PI), 0.35) << "it looks back toward the actor";
    } else {
      EXPECT_LT(end().pos[2], 0.0f) << k.eye[2] << k.target_side << k.actor_side;
      EXPECT_LT(std::fabs(ground_heading(end().rot)), 0.35) << "it looks toward the target";
    }
  }
}

TEST_F(BtlCameraLongTest, BehindTheTargetTheEyeSitsOnTheLineToTheMidpointAtLeast550Out) {
  const float mid[3] = {0, 200, 400};
  // The camera to the right of the pair: the eye on the left shoulder, on the line through it.
  eye(300, 300, 1500);
  FUN_002b0280(c, 0.0f, 0, 0);
  EXPECT_LT(aim_error(end().rot, end().pos, mid), 1e-3);
  // Eye 62.5 beside the target; the foot of the target on the line from the midpoint, then 550.
  const double d = 62.5 * 400 / std::sqrt(62.5 * 62.5 + 400.0 * 400.0);
  EXPECT_NEAR(dist3(end().pos, mid), std::sqrt(400.0 * 400.0 - d * d) + 550.0, 0.05);
  EXPECT_NEAR(end().pos[1], 200.0f, 1e-3);
  const BtlCameraPose right = end();
  // The mirror image, but the eye is moved half a radius further right.
  eye(-300, 300, 1500);
  FUN_002b0280(c, 0.0f, 0, 0);
  EXPECT_NEAR(end().pos[0], -right.pos[0] + 25.0f, 1e-2);
  EXPECT_NEAR(end().pos[2], right.pos[2], 1e-2);
}

TEST_F(BtlCameraLongTest, BehindTheActorThereIsNoDistanceMinimum) {
  foe->pos[2] = 150.0f;
  eye(300, 300, -600);
  FUN_002b0280(c, 0.0f, 0, 0);
  ASSERT_LT(end().pos[2], 0.0f);
  const float a[3] = {0, 200, 0};
  EXPECT_LT(dist3(end().pos, a), 450.0) << "a close pair gives a close eye";
  // The same pair from behind the target keeps the 550 minimum.
  eye(300, 300, 1500);
  FUN_002b0280(c, 0.0f, 0, 0);
  const float b[3] = {0, 200, 150};
  EXPECT_GT(dist3(end().pos, b), 550.0);
}

TEST_F(BtlCameraLongTest, ALowTargetIsFramedAtHeight125ButItsTopUsesTheRealHeight) {
  foe->height = 580.0f;
  struct Run {
    BtlCameraPose behind_target, behind_actor;
  };
  const auto run = [&](float y) {
    foe->pos[1] = y;
    Run r;
    eye(0, 300, 1500);
    FUN_002b0280(c, 0.0f, 0, 0);
    r.behind_target = end();
    eye(0, 300, -600);
    FUN_002b0280(c, 0.0f, 0, 0);
    r.behind_actor = end();
    return r;
  };
  const Run low = run(100.0f), at = run(125.0f);
  EXPECT_EQ(std::memcmp(&low.behind_target, &at.behind_target, sizeof low.behind_target), 0)
      << "from behind the target the low one stands at 125";
  // Top 390 (not over 400) lifts the framed point by 0.3 of the height; top 415 by 0.05.
  double dl[3], da[3];
  look_dir(low.behind_actor.rot, dl);
  look_dir(at.behind_actor.rot, da);
  EXPECT_GT(dl[1], da[1] + 0.1) << "the low target's real top keeps the higher framed point";
}

TEST_F(BtlCameraLongTest, SmallTurnsGlideAndTheirLengthFollowsTheRatio) {
  eye(0, 300, -600);
  const BtlCameraPose goal = planned();
  float turn = 0.0f;
  const float fifty = exact_fifty(goal.rot, &turn);
  ASSERT_NE(fifty, 0.0f);
  struct Case {
    float factor;
    bool glides;
    float length;
  };
  const Case cases[] = {
      {fifty, true, 0.85f},                          // exactly 50 degrees of turn
      {qzpc_ee_div(turn, 20.0f), true, 1.25f},       // a 20-degree turn: 0.85 x 2.5, capped
      {std::nextafter(fifty, 0.0f), false, 1.15f},   // just over 50: no glide
  };
  for (const Case& k : cases) {
    put_f32(0x7CADF4, k.factor);
    geom_calls.clear();
    btlCameraInitStateAttackLong(c);
    EXPECT_NEAR(length(), k.length, 1e-6) << k.glides;
    EXPECT_EQ(std::memcmp(end().rot, goal.rot, 16), 0);
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, k.glides ? 51 : 3);
    EXPECT_EQ(geom_calls[0].r, 50.0f);
    EXPECT_EQ(std::memcmp(geom_calls[0].a, foe->pos, 12), 0) << "the line runs from the other unit";
    EXPECT_EQ(std::memcmp(geom_calls[0].b, goal.pos, 12), 0) << "to the end position";
    if (k.glides) {
      EXPECT_EQ(std::memcmp(start().pos, c->camPos, 12), 0) << "a glide starts where the camera is";
      EXPECT_EQ(std::memcmp(start().rot, c->camRot, 16), 0);
    }
  }
  // No turn at all: the longest glide.
  std::memcpy(c->camRot, goal.rot, 16);
  put_f32(0x7CADF4, 0.017453292f);
  btlCameraInitStateAttackLong(c);
  EXPECT_EQ(length(), 1.25f);
}

TEST_F(BtlCameraLongTest, ABossCallNeverGlidesItCutsOrReframes) {
  // Behind the target (s1 < 0): onto the end's view line, 200 back, then in.
  eye(0, 300, 1500);
  BtlCameraPose goal = planned();
  std::memcpy(c->camRot, goal.rot, 16);  // not even a turn of nothing glides
  FUN_002b0280(c, 0.0f, 0, 0);
  EXPECT_NEAR(dist3(start().pos, end().pos), 200.0, 1e-2);
  EXPECT_EQ(std::memcmp(start().rot, end().rot, 16), 0);
  EXPECT_LT(aim_error(start().rot, start().pos, end().pos), 1e-3);
  EXPECT_NEAR(length(), 1.15f, 1e-6);
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 3);
  EXPECT_EQ(std::memcmp(geom_calls[0].a, actor->pos, 12), 0);
  // Behind the actor (s1 >= 0): a fresh start behind the actor, another rotation.
  eye(0, 300, -600);
  goal = planned();
  std::memcpy(c->camRot, goal.rot, 16);
  FUN_002b0280(c, 0.0f, 0, 1);
  EXPECT_NE(std::memcmp(start().rot, end().rot, 16), 0);
  EXPECT_LT(start().pos[2], 0.0f);
  const float a[3] = {0, 200, 0};
  EXPECT_NEAR(dist3(start().pos, a), qzpc_ee_div(4.0f * 50.0f, func_0052e930(0.5f * c->camFov * 1.2f)), 60.0);
  EXPECT_NEAR(length(), 1.15f, 1e-6);
}

TEST_F(BtlCameraLongTest, EyesStayAtOrAbove25) {
  actor->pos[1] = -300.0f;
  foe->pos[1] = -300.0f;
  eye(0, 300, -600);
  btlCameraInitStateAttackLong(c);
  EXPECT_GE(start().pos[1], 25.0f);
  EXPECT_GE(end().pos[1], 25.0f);
}

TEST_F(BtlCameraLongTest, TheStatePlaysTheMoveFrameByFrame) {
  eye(0, 300, 1500);
  btlCameraSetState(11, c->camParam, 0);
  EXPECT_EQ(c->camState, 11);
  const BtlCameraPose goal = end();
  double last = dist3(c->camPos, goal.pos);
  for (int frame = 0; frame < 36; ++frame) {
    btlCameraMain();
    const double now = dist3(c->camPos, goal.pos);
    EXPECT_LE(now, last + 1e-3) << "frame " << frame;
    last = now;
  }
  EXPECT_LT(last, 1.0) << "it has arrived after 1.15 x 30 frames";
}

TEST_F(BtlCameraLongTest, WithoutAFirstTargetNothingIsFramed) {
  eye(0, 300, 1500);
  const BtlCameraWork before = *c;
  btl_action_at(c->camParam)->command.targetCount = 0;
  btlCameraInitStateAttackLong(c);
  btl_action_at(c->camParam)->command.targetCount = 1;
  btl_action_at(target)->unit = 0;
  btlCameraInitStateAttackLong(c);
  c->camParam = 0;
  btlCameraInitStateAttackLong(c);
  EXPECT_EQ(std::memcmp(&c->curve, &before.curve, sizeof c->curve), 0);
  EXPECT_TRUE(geom_calls.empty());
}

// ---- ATTACK_DOWN_P ----

class BtlCameraDownTest : public BtlCameraFramerTest {
 protected:
  static constexpr GuestAddress kSequence = 0x6944B0;  // the second character's sequence
  // A party member (the second character) at the origin hits the enemy at z = 800.
  void SetUp() override {
    BtlCameraFramerTest::SetUp();
    put_vec(kBtlZeroVector, 0, 0, 0);
    rand_range = 100;
    actor = unit(0, 0, 0, 0, 0);
    actor->charId = 2;
    foe = unit(1, 1, 0, 0, 800);
    target = action(1, foe);
    c->camParam = action(0, actor, {target});
    w->actionList = c->camParam;
    btl_action_at(c->camParam)->next = target;
    std::memset(qz_g2h(kSequence), 0, 244);
  }
  // Step k: `frames` long, eye offsets e0 -> e1 (eye mode 1), look mode `look` with offsets l0, l1.
  void plant_step(int k, int16_t frames, const float* e0, const float* e1, int16_t look, const float* l0,
                  const float* l1, float roll = 0.0f) {
    const GuestAddress s = kSequence + 4 + 60 * static_cast<uint32_t>(k);
    *qz_guest_ptr<int16_t>(s) = frames;
    *qz_guest_ptr<int16_t>(s + 2) = 1;
    std::memcpy(qz_g2h(s + 4), e0, 12);
    std::memcpy(qz_g2h(s + 16), e1, 12);
    *qz_guest_ptr<int16_t>(s + 28) = look;
    std::memcpy(qz_g2h(s + 32), l0, 12);
    std::memcpy(qz_g2h(s + 44), l1, 12);
    put_f32(s + 56, roll);
  }
  void steps(uint16_t count) { *qz_guest_ptr<uint16_t>(kSequence) = count; }
  int16_t player_step() { return *qz_guest_ptr<int16_t>(qz_h2g(c) + 236 + 10); }
  bool playing() { return *qz_guest_ptr<uint16_t>(qz_h2g(c) + 236 + 14) & 1; }

  BtlUnit* actor = nullptr;
  BtlUnit* foe = nullptr;
  GuestAddress target = 0;
};

TEST_F(BtlCameraDownTest, EachStepHoldsItsCurveForItsFramesThenTheNextStarts) {
  const float e0[3] = {100, 50, -200}, e1[3] = {150, 80, -250}, l[3] = {0, 100, 400};
  const float f0[3] = {-300, 120, 100}, f1[3] = {-350, 140, 50};
  plant_step(0, 20, e0, e1, 1, l, l);
  plant_step(1, 10, f0, f1, 1, l, l);
  steps(2);
  rolls = {10};  // no mirror
  btlCameraSetState(12, c->camParam, 0);
  EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 256), target) << "the init records the target";
  ASSERT_TRUE(playing());
  std::vector<int16_t> step_by_update;
  for (int frame = 0; frame < 40; ++frame) {
    btlCameraMain();
    step_by_update.push_back(player_step());
    if (frame == 0) {
      EXPECT_EQ(std::memcmp(start().pos, e0, 12), 0) << "the frame turns with the line: no turn toward +z";
      EXPECT_EQ(std::memcmp(end().pos, e1, 12), 0);
      EXPECT_NEAR(length(), 20.0f / 30.0f, 1e-6);
      const float look[3] = {0, 100, 400};
      EXPECT_LT(aim_error(start().rot, start().pos, look), 1e-3);
    }
    if (frame == 21) {
      EXPECT_EQ(std::memcmp(start().pos, f0, 12), 0);
      EXPECT_NEAR(length(), 10.0f / 30.0f, 1e-6);
    }
  }
  // Step 0 over 21 updates (the one that starts it and 20 more), step 1 over 11, then the stop.
  for (int i = 0; i < 21; ++i) EXPECT_EQ(step_by_update[i], 0) << i;
  for (int i = 21; i < 32; ++i) EXPECT_EQ(step_by_update[i], 1) << i;
  EXPECT_FALSE(playing());
}

TEST_F(BtlCameraDownTest, StepCountsZeroAndSixPlayNothingAndFourSteps) {
  const float e[3] = {100, 50, -200}, l[3] = {0, 100, 400};
  struct Case {
    uint16_t count;
    int steps_played;
  };
  for (const Case k : {Case{0, 0}, Case{6, 4}}) {
    for (int i = 0; i < 4; ++i) plant_step(i, 1, e, e, 1, l, l);
    steps(k.count);
    const BtlCameraCurve before = c->curve;
    btlCameraInitStateAttackDownP(c);
    int started = 0, last = -1;
    for (int frame = 0; frame < 20 && playing(); ++frame) {
      btlCameraUpdateStateAttackDownP(c);
      if (player_step() != last) ++started, last = player_step();
    }
    EXPECT_FALSE(playing());
    EXPECT_EQ(started, k.steps_played) << k.count;
    if (!k.count) {
      EXPECT_EQ(std::memcmp(&c->curve, &before, sizeof before), 0) << "the camera does not move";
    }
  }
}

TEST_F(BtlCameraDownTest, TheMirrorNegatesTheOffsetsSideways) {
  const float e0[3] = {100, 50, 200}, e1[3] = {0, 0, 0}, l[3] = {0, 100, 400};
  plant_step(0, 5, e0, e1, 1, l, l);
  steps(1);
  for (const int32_t roll : {49, 50}) {
    rolls = {roll};
    rand_calls = 0;
    btlCameraInitStateAttackDownP(c);
    EXPECT_EQ(rand_calls, 1);
    btlCameraUpdateStateAttackDownP(c);
    EXPECT_EQ(start().pos[0], roll >= 50 ? -100.0f : 100.0f) << roll;
    EXPECT_EQ(start().pos[2], 200.0f);
  }
}

TEST_F(BtlCameraDownTest, TheTargetsFrontPointIsLookedAtWithinTheHeightLimits) {
  const float e0[3] = {100, 300, -200}, z[3] = {0, 0, 0};
  plant_step(0, 5, e0, e0, 2, z, z);
  steps(1);
  struct Case {
    float foe_y;  // the front point stands 100 above it (the stand-in's bounds centre)
    uint16_t request;  // 3: the standard init's; 4 asks for the cap of 250, 2 for the cap of 150
    float look_y;
  };
  const Case cases[] = {{-20, 3, 100}, {80, 3, 150}, {20, 3, 120},
                        {200, 4, 250}, {80, 4, 180}, {200, 6, 250}, {80, 6, 180}};
  for (const Case k : cases) {
    foe->pos[1] = k.foe_y;
    rolls = {0};
    btlCameraInitStateAttackDownP(c);
    if (k.request != 3) FUN_002b6bf0(qz_g2h(qz_h2g(c) + 236), c->camParam, target, kSequence, k.request);
    btlCameraUpdateStateAttackDownP(c);
    // 50 units (the radius) from the bounds centre toward the attacker.
    const float look[3] = {0, k.look_y, 750};
    EXPECT_LT(aim_error(start().rot, start().pos, look), 1e-3) << k.foe_y << " request " << k.request;
    EXPECT_EQ(std::memcmp(start().rot, end().rot, 16), 0);
  }
}

TEST_F(BtlCameraDownTest, AnEnemyOrAnUnknownCharacterStartsNoSequence) {
  const float e[3] = {100, 50, -200}, l[3] = {0, 100, 400};
  plant_step(0, 5, e, e, 1, l, l);
  steps(1);
  struct Case {
    int side;
    uint16_t char_id;
  };
  for (const Case k : {Case{1, 2}, Case{0, 6}, Case{0, 11}}) {
    std::memset(c->camStateWork, 0, sizeof c->camStateWork);
    actor->side = static_cast<uint8_t>(k.side);
    actor->charId = k.char_id;
    const BtlCameraCurve before = c->curve;
    geom_calls.clear();
    btlCameraInitStateAttackDownP(c);
    for (int i = 0; i < 3; ++i) btlCameraUpdateStateAttackDownP(c);
    EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 256), target) << "the target is recorded all the same";
    EXPECT_EQ(std::memcmp(&c->curve, &before, sizeof before), 0) << k.side << " " << k.char_id;
    EXPECT_TRUE(geom_calls.empty());
  }
}

TEST_F(BtlCameraDownTest, TheHidingFollowsWhoTheNextStepLooksAt) {
  const float e[3] = {100, 50, -200}, l[3] = {0, 100, 400}, z[3] = {0, 0, 0};
  plant_step(0, 1, e, e, 1, l, l);
  plant_step(1, 1, e, e, 2, z, z);
  steps(2);
  const GuestAddress dat = 0x1E30000;
  std::memset(qz_g2h(dat), 0, sizeof(DatUnit));
  foe->datUnit = dat;
  qz_guest_ptr<DatUnit>(dat)->hp = 100;
  btlCameraInitStateAttackDownP(c);
  ASSERT_EQ(geom_calls.size(), 2u) << "the actor's step: the actor, then its side";
  EXPECT_EQ(geom_calls[0].mode, 0x1);
  EXPECT_EQ(geom_calls[1].mode, 0x8);
  EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 272), 1u);
  geom_calls.clear();
  btlCameraUpdateStateAttackDownP(c);  // starts step 0; step 0 still to play
  EXPECT_TRUE(geom_calls.empty()) << "no hiding toward the actor without the fixed mode";
  btlCameraUpdateStateAttackDownP(c);  // step 0's frame; step 1 comes next
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 0x3) << "after the actor's step";
  EXPECT_EQ(geom_calls[0].r, 50.0f);
  EXPECT_EQ(std::memcmp(geom_calls[0].b, foe->pos, 12), 0);
  EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 272), 0u);
  // The shot freezes once the first target changes.
  btl_action_at(c->camParam)->command.targets[0] = c->camParam;
  const BtlCameraCurve before = c->curve;
  for (int i = 0; i < 5; ++i) btlCameraUpdateStateAttackDownP(c);
  EXPECT_EQ(std::memcmp(&c->curve, &before, sizeof before), 0);
}

// ---- ROUNDUP and RUD FEATHER orbits ----

class BtlCameraOrbitTest : public BtlCameraFramerTest {
 protected:
  void SetUp() override {
    BtlCameraFramerTest::SetUp();
    put_vec(kBtlZeroVector, 0, 0, 0);
    rand_range = 360;
    hero = unit(0, 0, 200, 0, -300);
    unit(1, 1, 400, 0, 500);
    w->heroAction = action(0, hero);
  }
  // The camera's angle about the up axis around `centre`, in degrees.
  double heading(const float* centre) const {
    return std::atan2(double(c->camPos[0]) - centre[0], double(c->camPos[2]) - centre[2]) * 180 / M_PI;
  }
  BtlUnit* hero = nullptr;
};

TEST_F(BtlCameraOrbitTest, RoundupCirclesTheOriginAQuarterDegreeAFrameLookingAtTheFieldCentre) {
  rolls = {90};
  btlCameraSetState(6, 0, 0);
  EXPECT_EQ(*btl_cam_field(c, 256), 90.0f) << "the start angle is the roll";
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 0x40) << "every unit shown";
  float g[3];
  const float r = btlUnitGetGroupBounds(3, 0, g, nullptr, nullptr, 1);
  g[1] = 0.0f;
  const double radius = qzpc_ee_div(r * 0.85f, tan_k());
  const float origin[3] = {0, 0, 0};
  std::vector<double> to_centre;
  double last = 0.0;
  for (int frame = 0; frame < 8; ++frame) {
    btlCameraMain();
    EXPECT_NEAR(dist3(c->camPos, origin), radius, 0.05) << "frame " << frame;
    EXPECT_NEAR(std::asin(c->camPos[1] / radius) * 180 / M_PI, 17.5, 0.01) << "17.5 degrees above the ground";
    EXPECT_LT(aim_error(c->camRot, c->camPos, g), 1e-3) << "looking at the field centre";
    const double h = heading(origin);
    if (frame) {
      EXPECT_NEAR(std::fabs(h - last), 0.25, 1e-3) << "frame " << frame;
    }
    last = h;
    to_centre.push_back(dist3(c->camPos, g));
  }
  EXPECT_EQ(*btl_cam_field(c, 256), 92.0f);
  EXPECT_GT(std::fabs(to_centre.back() - to_centre.front()), 0.01) << "the circle is not centred on the field";
}

TEST_F(BtlCameraOrbitTest, RudFeatherStays400FromAFloorPointBesideTheHero) {
  rolls = {10};
  btlCameraSetState(36, 0, 0);
  // The look point: 80 units from the hero's centre on the floor, along its facing turned -52.5 degrees.
  const double a = -52.5 * M_PI / 180;
  const float look[3] = {float(200 + 80 * std::sin(a)), 0.0f, float(-300 + 80 * std::cos(a))};
  for (int frame = 0; frame < 4; ++frame) {
    geom_calls.clear();
    btlCameraMain();
    EXPECT_NEAR(dist3(c->camPos, look), 400.0, 0.05);
    EXPECT_NEAR(std::asin((c->camPos[1] - look[1]) / 400.0) * 180 / M_PI, 30.0, 0.02);
    EXPECT_LT(aim_error(c->camRot, c->camPos, look), 1e-3);
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].action, 0u);
    EXPECT_EQ(geom_calls[0].mode, 0x4) << "only the hero stays";
  }
  EXPECT_EQ(*btl_cam_field(c, 256), 11.0f);
}

// ---- ESCAPE and ESCAPE_MES ----

class BtlCameraEscapeTest : public BtlCameraOrbitTest {
 protected:
  void SetUp() override {
    BtlCameraOrbitTest::SetUp();
    runner = unit(2, 0, -200, 0, -500, 40.0f, 150.0f);
    c->camParam = action(2, runner);
    const float look[3] = {0, 0, 0};
    camera_at(600, 300, 600, look);
  }
  float tan12() const { return func_0052e930((0.5f * c->camFov) * 1.2f); }
  BtlUnit* runner = nullptr;
};

TEST_F(BtlCameraEscapeTest, EscapeGlidesOverTheUnitTowardTheFieldCentre) {
  float g[3];
  const float r = btlUnitGetGroupBounds(3, 1, g, nullptr, nullptr, 1);
  g[1] = 0.0f;
  float p[3];
  btlUnitGetGridSphereCenter(qz_h2g(runner), p);
  p[1] += 150.0f * 0.8f;
  struct Case {
    float radius;
    bool boss, clamped;
  };
  for (const Case k : {Case{40.0f, false, false}, Case{400.0f, true, false}, Case{400.0f, false, true}}) {
    runner->radius = k.radius;
    w->flags = k.boss ? kBtlCamBossEncounter : 0;
    btlCameraInitStateEscape(c);
    EXPECT_EQ(std::memcmp(start().pos, c->camPos, 12), 0) << "a glide from where the camera is";
    EXPECT_NEAR(length(), 1.0f, 1e-6);
    EXPECT_LT(aim_error(end().rot, end().pos, g), 1e-3) << "looking at the field centre";
    EXPECT_LT(aim_error(end().rot, p, g), 1e-3) << "along the line over the unit";
    const double fit = r / tan12(), reach = dist3(p, g) + 5.0 * k.radius / tan12();
    if (k.clamped) {
      EXPECT_LT(dist3(end().pos, g), std::max(fit, reach) - 1.0) << "outside boss battles the limit holds";
    } else {
      EXPECT_NEAR(dist3(end().pos, g), std::max(fit, reach), 0.1) << k.radius;
    }
  }
}

TEST_F(BtlCameraEscapeTest, EscapeMesCutsBesideTheUnitTowardTheHeroAndHidesBetween) {
  const float before[3] = {c->camPos[0], c->camPos[1], c->camPos[2]};
  btlCameraInitStateEscapeMes(c);
  btlCameraUpdate(c);
  const float cut[3] = {c->camPos[0], c->camPos[1], c->camPos[2]};
  EXPECT_GT(dist3(cut, before), 100.0) << "the first sampling is already at the pose";
  btlCameraUpdate(c);
  EXPECT_LT(dist3(c->camPos, cut), 1e-3) << "and the camera stays there";
  const float su[3] = {-200, 0, -500}, sv[3] = {200, 0, -300};
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 0x5);
  EXPECT_EQ(geom_calls[0].r, 50.0f);
  EXPECT_EQ(std::memcmp(geom_calls[0].a, su, 12), 0);
  EXPECT_EQ(std::memcmp(geom_calls[0].b, sv, 12), 0);
  // The eye stands farther from the hero than the escaping unit does, looking toward the hero.
  EXPECT_GT(dist3(c->camPos, sv), dist3(su, sv));
  double dir[3];
  look_dir(c->camRot, dir);
  const double to_hero[3] = {sv[0] - c->camPos[0], sv[1] - c->camPos[1], sv[2] - c->camPos[2]};
  EXPECT_GT(dir[0] * to_hero[0] + dir[1] * to_hero[1] + dir[2] * to_hero[2], 0.0);
  EXPECT_GE(c->camPos[1], 25.0f);
  // The pose: beside the unit (1.5 radii across the line to the hero, 0.15 of its height up),
  // moved out along the line by the fit of five radii, the look point a tenth of the way from the
  // hero sliding a 0.1328125 share of the framed width to the view's left.
  const double r = 40, len = dist3(su, sv);
  const double d[3] = {(su[0] - sv[0]) / len, (su[1] - sv[1]) / len, (su[2] - sv[2]) / len};
  const double nl = std::hypot(double(su[0]) - sv[0], double(su[2]) - sv[2]);
  const double n[2] = {(su[0] - sv[0]) / nl, (su[2] - sv[2]) / nl};
  const double l[3] = {sv[0] + d[0] * len * 0.1, sv[1] + d[1] * len * 0.1, sv[2] + d[2] * len * 0.1};
  const double e[3] = {su[0] - n[1] * 1.5 * r, su[1] + 150.0 * 0.15, su[2] + n[0] * 1.5 * r};
  const double fit = 5 * r / std::tan(0.5 * c->camFov);
  const double v[3] = {e[0] + d[0] * fit - l[0], e[1] + d[1] * fit - l[1], e[2] + d[2] * fit - l[2]};
  const double s = std::tan(0.5 * c->camFov) * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 0.1328125;
  const double ml = std::hypot(v[0], v[2]);
  const float want[3] = {float(l[0] - v[2] / ml * s + v[0]), float(std::max(25.0, l[1] + v[1])),
                         float(l[2] + v[0] / ml * s + v[2])};
  EXPECT_LT(dist3(cut, want), 0.05) << cut[0] << " " << cut[1] << " " << cut[2];
}

// ---- REINFORCE ----

TEST_F(BtlCameraEscapeTest, ReinforceGlidesToTheNewUnitsFrontTurningAtMostAQuarter) {
  // The newcomer faces +z: its front view looks back along -z from 1.5 radii over the tangent.
  float p[3];
  btlUnitGetGridSphereCenter(qz_h2g(runner), p);
  const float l[3] = {p[0], p[1], qzpc_ee_add(p[2], 40.0f * 0.5f)};
  const float d = qzpc_ee_div(1.5f * 40.0f, func_0052e930(c->camFov * 0.5f));
  const float e[3] = {l[0], qzpc_ee_add(l[1], 150.0f * 0.8f), qzpc_ee_add(l[2], d)};
  float q0[4];
  btlCameraLookAtQuat(q0, e, l, qz_guest_ptr<float>(kBtlCamAxisUp));
  struct Case {
    const char* what;
    bool from_front;
  };
  for (const Case k : {Case{"within a quarter turn", true}, Case{"from the other side", false}}) {
    if (k.from_front) {
      c->camPos[0] = e[0], c->camPos[1] = e[1], c->camPos[2] = qzpc_ee_add(e[2], 200.0f);
      std::memcpy(c->camRot, q0, 16);
      const float tilt[3] = {l[0] + 30.0f, l[1], l[2]};
      camera_at(c->camPos[0], c->camPos[1], c->camPos[2], tilt);
    } else {
      camera_at(p[0], 300, p[2] - 900, l);
    }
    const float at[3] = {c->camPos[0], c->camPos[1], c->camPos[2]};
    btlCameraInitStateReinforce(c);
    EXPECT_EQ(std::memcmp(start().pos, at, 12), 0) << k.what;
    EXPECT_NEAR(length(), 1.25f, 1e-6);
    if (k.from_front) {
      EXPECT_EQ(std::memcmp(end().rot, q0, 16), 0) << "the front view's rotation is kept exactly";
    } else {
      // The re-look drops the interpolation's roll, so the turn ends at or just under a quarter.
      EXPECT_LE(quat_angle(start().rot, end().rot), M_PI / 4 + 1e-3) << "the turn stops at a quarter";
      EXPECT_GT(quat_angle(start().rot, end().rot), M_PI / 4 - 0.1);
    }
    EXPECT_GE(dist3(end().pos, l), 600.0 - 1e-3) << "never closer than 600 to the look point";
    // The end eye stands back along its view from the look point slid a 0.21875 share of the
    // framed width to the view's right.
    double ld[3];
    look_dir(end().rot, ld);
    const double dd = std::max(600.0, 0.5 * dist3(at, p)), s = tan_k() * dd * 0.21875;
    const double nl = std::hypot(ld[0], ld[2]), nx = -ld[0] / nl, nz = -ld[2] / nl;
    const float want[3] = {float(l[0] + nz * s - ld[0] * dd), float(l[1] - ld[1] * dd),
                           float(l[2] - nx * s - ld[2] * dd)};
    EXPECT_LT(dist3(end().pos, want), 0.05) << k.what;
  }
  // The update keeps the line from the camera to the unit's centre clear.
  geom_calls.clear();
  btlCameraUpdateStateReinforce(c);
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 0x31);
  EXPECT_EQ(geom_calls[0].r, 20.0f);
  EXPECT_EQ(std::memcmp(geom_calls[0].a, c->camPos, 12), 0);
  EXPECT_EQ(std::memcmp(geom_calls[0].b, runner->pos, 12), 0);
}

// ---- ATTACK_SLIP ----

TEST_F(BtlCameraDownTest, TheSlipCutsToASideViewOfTheTarget) {
  // The target's pitch axis points to +x (it is not turned).
  struct Case {
    const char* what;
    int attacker_side;
    float camera_x;
    bool eye_on_plus_x;
    float actor_y = 0, foe_y = 0;  // the units' heights (their sphere centres stand on them)
    float look_y = 27;
  };
  // The look point: 40 % of the way from the target's centre to the attacker's. With the attacker's
  // centre not below the target's, the target's is raised by 0.15 of its height (to at least 65)
  // and the attacker's lowered by 0.15 of its own; else the target's is lowered by 0.15 and the
  // attacker's raised by 0.05.
  const Case cases[] = {{"a party member's slip", 0, 600, false},
                        {"a party member's slip, camera on the other side", 0, -600, false},
                        {"an enemy's slip, camera at +x", 1, 600, true},
                        {"an enemy's slip, camera at -x", 1, -600, false},
                        // Centres 130 and 70: 130 + 0.4 x (70 - 130).
                        {"a pair standing 100 high", 0, 600, false, 100, 100, 106},
                        // Centres 70 and 10: 70 + 0.4 x (10 - 70).
                        {"an attacker below its target", 0, 600, false, 0, 100, 46}};
  for (const Case& k : cases) {
    actor->side = static_cast<uint8_t>(k.attacker_side);
    actor->pos[1] = k.actor_y;
    foe->pos[1] = k.foe_y;
    const float look[3] = {0, 0, 400};
    camera_at(k.camera_x, 300, 400, look);
    geom_calls.clear();
    btlCameraSetState(14, c->camParam, 0);
    btlCameraUpdate(c);
    EXPECT_EQ(c->camPos[0] > 0.0f, k.eye_on_plus_x) << k.what;
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, 0x3);
    EXPECT_EQ(geom_calls[0].r, 400.0f);
    EXPECT_LT(dist3(geom_calls[0].a, c->camPos), 1e-3) << "the marking runs from the new eye";
    // On the ground: the target's centre raised to 65 and the attacker's lowered by 30 give 27.
    const float l[3] = {0, k.look_y, 480};
    EXPECT_LT(dist3(geom_calls[0].b, l), 1e-3) << k.what;
    EXPECT_LT(aim_error(c->camRot, c->camPos, l), 1e-3);
    EXPECT_GE(c->camPos[1], 25.0f);
    c->camState = 0;
  }
}

// ---- ATTACK_DOWN_E ----

class BtlCameraChaseTest : public BtlCameraFramerTest {
 protected:
  // An enemy at the origin knocks down the party member at z = 800.
  void SetUp() override {
    BtlCameraFramerTest::SetUp();
    put_vec(kBtlZeroVector, 0, 0, 0);
    put_f32(0x7CAD88, 0.5f);  // the look-point fraction
    foe = unit(0, 1, 0, 0, 0);
    member = unit(1, 0, 0, 0, 800);
    target = action(1, member);
    c->camParam = action(0, foe, {target});
  }
  void enter(float cam_z) {
    const float look[3] = {0, 100, 400};
    camera_at(0, 300, cam_z, look);
    btlCameraInitStateAttackDownE(c);
  }
  int32_t side_actor() { return qz_guest_read32(qz_h2g(c) + 260); }
  int16_t& anim_frames() { return *qz_guest_ptr<int16_t>(qz_h2g(c) + 270); }

  BtlUnit* foe = nullptr;
  BtlUnit* member = nullptr;
  GuestAddress target = 0;
};

TEST_F(BtlCameraChaseTest, TheFirstFrameChoosesWhoToFrameAndBossBattlesAlwaysFrameTheTarget) {
  struct Case {
    bool boss;
    float cam_z;
    int32_t side_actor;
  };
  for (const Case k : {Case{false, -600, 1}, Case{false, 1500, 0}, Case{true, -600, 0}}) {
    w->flags = k.boss ? kBtlCamBossEncounter : 0;
    enter(k.cam_z);
    EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 256), target);
    btlCameraUpdateStateAttackDownE(c);
    EXPECT_EQ(side_actor(), k.side_actor) << k.boss << " " << k.cam_z;
    // The framed unit's side: the eye stands beyond the framed unit, away from the other one.
    EXPECT_EQ(end().pos[2] < 400.0f, k.side_actor == 1) << k.boss << " " << k.cam_z;
    // Later frames keep the choice even when the camera has crossed over.
    c->camPos[2] = -c->camPos[2];
    btlCameraUpdateStateAttackDownE(c);
    EXPECT_EQ(side_actor(), k.side_actor);
  }
}

TEST_F(BtlCameraChaseTest, OnlyTheFirstFrameCutsOnALargeTurnThenEveryFrameGlides) {
  enter(-600);
  btlCameraUpdateStateAttackDownE(c);
  const BtlCameraPose planned = end();
  struct Case {
    bool aligned;
    int32_t mode;
  };
  for (const Case k : {Case{true, 0x23}, Case{false, 0x3}}) {
    enter(-600);
    if (k.aligned) {
      std::memcpy(c->camRot, planned.rot, 16);
    } else {
      const float away[3] = {-900, 300, -600};
      btlCameraLookAtQuat(c->camRot, c->camPos, away, qz_guest_ptr<float>(kBtlCamAxisUp));
    }
    const float at[3] = {c->camPos[0], c->camPos[1], c->camPos[2]};
    geom_calls.clear();
    btlCameraUpdateStateAttackDownE(c);
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, k.mode);
    EXPECT_EQ(geom_calls[0].r, 50.0f);
    EXPECT_EQ(std::memcmp(geom_calls[0].a, member->pos, 12), 0) << "from the other unit";
    if (k.aligned) {
      EXPECT_EQ(std::memcmp(start().pos, at, 12), 0) << "a glide from where the camera is";
    } else {
      EXPECT_EQ(std::memcmp(start().pos, end().pos, 12), 0) << "a cut";
    }
    // The next frame glides from wherever the camera is, without new hiding.
    btlCameraMain();
    geom_calls.clear();
    const float now[3] = {c->camPos[0], c->camPos[1], c->camPos[2]};
    btlCameraUpdateStateAttackDownE(c);
    EXPECT_TRUE(geom_calls.empty());
    EXPECT_EQ(std::memcmp(start().pos, now, 12), 0);
  }
}

TEST_F(BtlCameraChaseTest, TheCurveIsLongWhileTheAttackAnimationRunsThenShort) {
  enter(-600);
  anim_frames() = 2;
  std::vector<float> lengths;
  for (int i = 0; i < 4; ++i) {
    btlCameraUpdateStateAttackDownE(c);
    lengths.push_back(length());
  }
  const float tail = qz_guest_read32(qz_h2g(c) + 264) ? 0.415f : 0.3f;
  const float want[4] = {1.15f, 1.15f, tail, tail};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(lengths[i], want[i], 1e-6) << i;
  EXPECT_EQ(*qz_guest_ptr<int16_t>(qz_h2g(c) + 268), 4);
  // Another first target freezes the chase.
  btl_action_at(c->camParam)->command.targets[0] = c->camParam;
  btlCameraUpdateStateAttackDownE(c);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(qz_h2g(c) + 268), 4);
}


// The actor framing: the eye 1.25 radii beside the attacker's raised centre, square to the line
// between the two; the end pose backs off along the view from the foot point of the attacker's
// centre on it, by the width (that distance plus 1.35 radii) over the half angle's tangent but
// never by less than 500.
TEST_F(BtlCameraChaseTest, TheActorFramingStandsBesideTheAttackerAtItsFittedDistanceButNoNearerThan500) {
  struct Case {
    float radius;
    bool floored;
  };
  for (const Case k : {Case{50, true}, Case{200, false}}) {
    foe->radius = k.radius;
    const float look[3] = {0, 100, 400};
    // Beyond the attacker and to its left: the actor framing, on the eye's right side.
    camera_at(-300, 300, -600, look);
    btlCameraInitStateAttackDownE(c);
    btlCameraUpdateStateAttackDownE(c);
    ASSERT_EQ(side_actor(), 1);
    ASSERT_EQ(qz_guest_read32(qz_h2g(c) + 264), 1u);
    // Centres A = (0, 100, 0) and T = (0, 100, 800): D = (0, 0, -1), length 800; the look point
    // halfway, L = (0, 100, 400); the eye E = (-r, 100, 0).
    const double r = k.radius * 1.25, ex = -r, ez = 0, lx = 0, lz = 400;
    const double vx = ex - lx, vz = ez - lz, n = std::sqrt(vx * vx + vz * vz);
    const double t = ((0 - lx) * vx + (0 - lz) * vz) / (n * n);
    const double fx = lx + t * vx, fz = lz + t * vz;  // the foot point of the attacker's centre
    const double d = std::fabs((0 - lx) * vz - (0 - lz) * vx) / n;
    const double fitted = (d + 1.35 * k.radius) / std::tan(0.5 * double(c->camFov));
    const double dist = std::max(500.0, fitted);
    ASSERT_EQ(fitted < 500.0, k.floored) << k.radius;
    EXPECT_NEAR(end().pos[0], fx + vx / n * dist, 0.05) << k.radius;
    EXPECT_NEAR(end().pos[1], 100.0, 1e-4) << k.radius;
    EXPECT_NEAR(end().pos[2], fz + vz / n * dist, 0.05) << k.radius;
    const float l[3] = {0, 100, 400};
    EXPECT_LT(aim_error(end().rot, end().pos, l), 1e-3) << k.radius;
  }
}

// ---- Skill-execution framers: the wide shot, the result shot and the duel shot ----

class BtlCameraExecTest : public BtlCameraFramerTest {
 protected:
  void SetUp() override {
    BtlCameraFramerTest::SetUp();
    put_vec(kBtlZeroVector, 0, 0, 0);  // the game data's zero vector (other tests plant it non-zero)
    put_f32(0x7CAD88, 0.4f);           // look-point fraction
    put_f32(0x7CAD8C, 1.5f);           // Semblan reach factor
    put_f32(0x7CADB0, 1.5f);           // height factor of the wide shot
    qz_guest_write32(kDatSemblanFlagRowsWord, 0);
    calls_.crossfade = [](int32_t frames) {
      EXPECT_EQ(frames, 12);
      ++crossfades;
      return 1;
    };
    btlCameraFrameUseCalls(&calls_);
    effMiscRandInit(nullptr, 1234);
  }
  // Whether the next draw of the global random state is odd (read from a copy; nothing is drawn).
  static bool next_draw_odd() {
    EffRandState copy = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    return (effMiscRand(&copy) & 1) != 0;
  }
  // Draws from the global state until its next draw has the wanted parity.
  static void make_next_draw(bool odd) {
    while (next_draw_odd() != odd) effMiscRand(nullptr);
  }
  // A unit whose sphere centre sits `cy` above its position.
  BtlUnit* body(int i, int side, float x, float z, float cy, float r, float h) {
    BtlUnit* u = unit(i, side, x, 0, z, r, h);
    u->sphereOffset[1] = cy;
    return u;
  }
  // Plants the Semblan table with row bit 0 set for `sem`.
  void flag_semblan(BtlUnit* sem) {
    constexpr GuestAddress kRows = 0x1E40000;
    std::memset(qz_g2h(kRows), 0, 88 * 4);
    sem->charId = 2;
    *qz_guest_ptr<uint8_t>(kRows + 88 * 2) = 0x1;
    qz_guest_write32(kDatSemblanFlagRowsWord, kRows);
  }
  uint32_t reshow_unit() const { return *qz_guest_ptr<uint32_t>(qz_h2g(c) + 288); }
  uint16_t reshow_value() const { return *qz_guest_ptr<uint16_t>(qz_h2g(c) + 292); }
};

struct D3 {
  double x, y, z;
};
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(D3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double len(D3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
D3 unit_of(D3 a) { return a * (1.0 / len(a)); }
// The horizontal perpendicular (v.z, -v.x) of v's horizontal direction, times s.
D3 shift(D3 v, double s) {
  const double n = std::sqrt(v.x * v.x + v.z * v.z);
  return {s * v.z / n, 0, -s * v.x / n};
}
// Distance of p from the line through a and b in x and z, and the foot point there.
double line_dist(D3 a, D3 b, D3 p, D3* foot) {
  const double dx = b.x - a.x, dz = b.z - a.z, n = std::sqrt(dx * dx + dz * dz);
  const double t = ((p.x - a.x) * dx + (p.z - a.z) * dz) / (n * n);
  *foot = {a.x + t * dx, 0, a.z + t * dz};
  return std::fabs((p.x - a.x) * dz - (p.z - a.z) * dx) / n;
}
D3 d3(const float* p) { return {p[0], p[1], p[2]}; }
void expect_at(const float* got, D3 want, const char* what) {
  EXPECT_NEAR(got[0], want.x, 0.05) << what;
  EXPECT_NEAR(got[1], want.y, 0.05) << what;
  EXPECT_NEAR(got[2], want.z, 0.05) << what;
}
void expect_aim(const float* q, D3 eye, D3 point, const char* what) {
  const float e[3] = {float(eye.x), float(eye.y), float(eye.z)}, p[3] = {float(point.x), float(point.y), float(point.z)};
  EXPECT_LT(aim_error(q, e, p), 1e-3) << what;
}

TEST_F(BtlCameraExecTest, TheWideShotLooksAcrossTheFieldFromBeyondTheGroupAndSwingsInBy30Degrees) {
  struct Case {
    bool flagged;  // the Semblan row bit: the second variant (lower, farther)
    bool odd;
  };
  float swing_x[2] = {};
  for (const Case k : {Case{false, true}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(k.flagged ? "flagged" : "plain");
    std::memset(w->unitLists, 0, sizeof w->unitLists);
    BtlUnit* actor = body(0, kBtlSideParty, 0, 0, 100, 50, 200);
    body(1, kBtlSideEnemy, 0, 400, 100, 50, 200);
    BtlUnit* sem = body(2, kBtlSideSemblan, -200, 0, 100, 40, 200);
    sem->semblanShow = 1;
    actor->semblan = qz_h2g(sem);
    qz_guest_write32(kDatSemblanFlagRowsWord, 0);
    if (k.flagged) flag_semblan(sem);
    c->camParam = action(0, actor, {action(1, btl_unit_at(kUnits + 0x1000))});
    crossfades = 0;
    make_next_draw(k.odd);
    btlCameraFrameActionTargeting(c);
    float kc[3], h = 0;
    const double r = btlUnitGetGroupBounds(3, 1, kc, &h, nullptr, 0);
    const D3 K = {kc[0], 0.75 * h, kc[2]};
    const double tan = tan_k();
    const double y1 = k.flagged ? std::fmin(1.5 * h, 200.0) : 1.25 * h;
    const double dist = std::fmax(k.flagged ? 1200.0 : 1000.0, r / tan);
    const D3 p1 = {0, y1, K.z + r};  // the group lies straight ahead of the actor (+z)
    const D3 p2 = {0, 0.75 * h, K.z + r * 0.4};
    const D3 v = unit_of(p1 - p2);
    const D3 t = p2 + shift(v, tan * dist * 0.21875);
    expect_at(end().pos, t + v * dist, "the straight end pose");
    expect_aim(end().rot, p1, p2, "the end looks along the line from beyond the group");
    const double flat = std::sqrt(v.x * v.x + v.z * v.z);
    EXPECT_NEAR(dist3(start().pos, end().pos), 2 * dist * flat * std::sin(M_PI / 12), 0.1) << "a 30-degree swing";
    EXPECT_NEAR(start().pos[1], end().pos[1], 0.05);
    const float tf[3] = {float(t.x), float(t.y), float(t.z)};
    EXPECT_NEAR(dist3(start().pos, tf), dist, 0.1);
    EXPECT_LT(aim_error(start().rot, start().pos, tf), 1e-3);
    if (!k.flagged) swing_x[k.odd] = float(start().pos[0] - t.x);
    EXPECT_EQ(length(), 10.0f);
    EXPECT_EQ(crossfades, 1);
    EXPECT_EQ(sem->semblanShow, 0) << "the Semblan is hidden until its animation ends";
    EXPECT_EQ(reshow_unit(), qz_h2g(sem));
    EXPECT_EQ(reshow_value(), 1);
    EXPECT_TRUE(geom_calls.empty()) << "no unit is hidden";
  }
  EXPECT_NEAR(swing_x[0], -swing_x[1], 0.1) << "odd and even draws swing to opposite sides";
  EXPECT_GT(std::fabs(swing_x[0]), 100.0f);
}

TEST_F(BtlCameraExecTest, TheWideShotOfTheActorAloneUsesTheForwardAxisAndTheMinimumDistance) {
  BtlUnit* actor = body(0, kBtlSideParty, 100, -200, 100, 50, 200);
  c->camParam = action(0, actor, {});
  btlCameraFrameActionTargeting(c);
  // The group is the actor alone: radius 100 (half its height), centre on it, top 200.
  const double tan = tan_k(), dist = 1000.0;
  const D3 p1 = {100, 250, -100}, p2 = {100, 150, -160};
  const D3 v = unit_of(p1 - p2);
  expect_at(end().pos, p2 + shift(v, tan * dist * 0.21875) + v * dist, "end");
  EXPECT_EQ(reshow_unit(), 0u) << "no Semblan: nothing to show again";
}

TEST_F(BtlCameraExecTest, TheResultShotFramesActorAndTargetFromTheCamerasSide) {
  struct Case {
    bool odd;      // the draw: odd takes the shot over the actor (the skill row rules allow it)
    float cam_x;   // the camera's side of the actor-target line
    int show;      // the Semblan's display after the framer
    uint16_t later;
  };
  for (const Case k : {Case{true, 300, 1, 0}, Case{true, -300, 1, 0}, Case{true, 0, 1, 0}, Case{false, 300, 0, 1},
                       Case{false, -300, 0, 1}, Case{false, 0, 0, 1}}) {
    SCOPED_TRACE(::testing::Message() << "odd " << k.odd << " camera x " << k.cam_x);
    std::memset(w->unitLists, 0, sizeof w->unitLists);
    BtlUnit* actor = body(0, kBtlSideParty, 0, 0, 100, 50, 200);
    BtlUnit* foe = body(1, kBtlSideEnemy, 0, 600, 200, 60, 400);
    BtlUnit* sem = body(2, kBtlSideSemblan, -200, 0, 50, 40, 100);
    sem->semblanShow = 7;
    actor->semblan = qz_h2g(sem);
    c->camParam = action(0, actor, {action(1, foe)});
    c->camPos[0] = k.cam_x, c->camPos[1] = 150, c->camPos[2] = 360;
    geom_calls.clear();
    crossfades = 0;
    make_next_draw(k.odd);
    btlCameraFrameActionResult(c, 1, 1);
    const double tan = tan_k();
    const D3 A = {0, 100, 0}, B0 = {0, 200, 600};
    const D3 dir = {0, -100.0 / std::sqrt(600.0 * 600 + 100 * 100), -600.0 / std::sqrt(600.0 * 600 + 100 * 100)};
    const double l = len(A - B0);
    const D3 perp = {dir.z, 0, -dir.x};
    const bool neg = k.cam_x > 0;  // perp points to -x: a camera at +x is on the negative side
    D3 P = B0 + dir * (l * 0.4);
    D3 startp, endp;
    const float* geom_from;
    if (k.odd) {
      const double g = 2.25 * 50;
      D3 E = A + perp * (neg ? -g : g);
      E.y = 100 + 0.1 * 200;  // the actor's top (200) is below the target's (400)
      if (neg) P = B0 + dir * (0.5 * l);
      P.y += 40;
      const D3 wv = unit_of(E - P);
      D3 F;
      const double d = line_dist(P, E, A, &F);
      const double dist = (d + 1.35 * 50) / tan;
      D3 T2 = {F.x, 100 + 50, F.z};
      if (neg) T2 = T2 + shift(wv, tan * dist * 0.21875 * 1.25);
      endp = T2 + wv * dist;
      startp = endp, startp.y = std::fmax(25.0, startp.y - 30);  // the rise, then the floor
      expect_aim(end().rot, E, P, "over the actor toward the line point");
      geom_from = foe->pos;
      EXPECT_EQ(length(), 3.0f);
    } else {
      const D3 B = {0, 200, 600};
      D3 E = B + perp * (neg ? -75.0 : 75.0);
      const D3 wv = unit_of(E - P);
      D3 F;
      const double d = line_dist(P, E, B, &F);
      const double dist = std::fmax(550.0, (d + 1.5 * 60) / tan);
      D3 T2 = {F.x, 200, F.z};
      if (!neg) T2 = T2 - perp * 30.0;
      endp = T2 + wv * dist;
      startp = endp + (A - endp) * 0.4;
      expect_aim(end().rot, E, P, "beside the target looking back along the line");
      expect_aim(start().rot, endp, {0, 150, 0}, "the start looks at the actor");
      geom_from = actor->pos;
      EXPECT_EQ(length(), 2.25f);
    }
    expect_at(end().pos, endp, "end");
    expect_at(start().pos, startp, "start");
    EXPECT_EQ(sem->semblanShow, k.show);
    EXPECT_EQ(reshow_unit(), qz_h2g(sem));
    EXPECT_EQ(reshow_value(), k.later);
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, 3);
    EXPECT_EQ(geom_calls[0].r, 50.0f);
    EXPECT_EQ(std::memcmp(geom_calls[0].a, geom_from, 12), 0);
    EXPECT_EQ(std::memcmp(geom_calls[0].b, start().pos, 12), 0) << "hidden along the start line";
    EXPECT_EQ(crossfades, 1);
  }
}

TEST_F(BtlCameraExecTest, TheResultShotCutsWithoutTheMoveSwitchAndFadesOnlyWithTheCrossfadeSwitch) {
  BtlUnit* actor = body(0, kBtlSideParty, 0, 0, 100, 50, 200);
  BtlUnit* foe = body(1, kBtlSideEnemy, 0, 600, 500, 60, 400);  // top 700: framed as if 450
  BtlUnit* sem = body(2, kBtlSideSemblan, -200, 0, 50, 40, 100);
  actor->semblan = qz_h2g(sem);
  c->camParam = action(0, actor, {action(1, foe)});
  c->camPos[0] = 300, c->camPos[2] = 360;
  make_next_draw(false);
  btlCameraFrameActionResult(c, 0, 0);
  EXPECT_EQ(crossfades, 0);
  EXPECT_EQ(std::memcmp(&start(), &end(), sizeof(BtlCameraPose)), 0) << "a cut";
  // The target's centre is lowered by 0.3 of its height: 500 - 120.
  const D3 B = {0, 380, 600}, A = {0, 100, 0};
  const D3 dir = unit_of(A - B);
  const D3 P = B + dir * (len(A - B) * 0.4);
  const D3 E = B + D3{dir.z, 0, -dir.x} * -75.0;
  expect_aim(end().rot, E, P, "the lowered target");
}

TEST_F(BtlCameraExecTest, TheDuelShotStandsBesideTheTargetOrMovesFromShoulderToSemblanShoulder) {
  struct Case {
    bool boss, odd;
    float cam_x;
    bool semblan_shot;
  };
  for (const Case k : {Case{false, false, 300, false}, Case{false, false, -300, false}, Case{false, true, 300, true},
                       Case{false, true, -300, true}, Case{true, false, 300, true}}) {
    SCOPED_TRACE(::testing::Message() << "boss " << k.boss << " odd " << k.odd << " camera x " << k.cam_x);
    std::memset(w->unitLists, 0, sizeof w->unitLists);
    w->flags = k.boss ? kBtlCamBossEncounter : 0;
    BtlUnit* actor = body(0, kBtlSideParty, 0, 0, 100, 50, 200);
    BtlUnit* foe = body(1, kBtlSideEnemy, 0, 600, 200, 60, 400);
    BtlUnit* sem = body(2, kBtlSideSemblan, -200, 0, 50, 40, 100);  // top 100: framed as 135 high
    sem->semblanShow = 7;
    actor->semblan = qz_h2g(sem);
    const GuestAddress first = action(1, foe);
    c->camParam = action(0, actor, {first});
    c->camPos[0] = k.cam_x, c->camPos[1] = 150, c->camPos[2] = 360;
    geom_calls.clear();
    crossfades = 0;
    make_next_draw(k.odd);
    func_002ab330(c, 1, 1);
    const double tan = tan_k();
    const D3 A = {0, 100, 0}, B = {0, 200, 600}, S = {-200, 67.5, 0};
    const D3 q0 = k.semblan_shot ? S : (A + S) * 0.5;
    const D3 dir = unit_of(q0 - B);
    const double l = len(q0 - B);
    D3 P = B + dir * (l * 0.4);
    const D3 perp = {dir.z, 0, -dir.x};
    const D3 cv = unit_of(D3{k.cam_x - P.x, 0, 360 - P.z});
    const bool neg = perp.x * cv.x + perp.z * cv.z < 0;
    D3 startp, endp;
    if (!k.semblan_shot) {
      D3 E = B + perp * (neg ? -84.0 : 84.0);  // 1.4 x the target's radius
      P.y += 3;                                // the target is the taller: 0.03 x the Semblan's height
      const D3 wv = unit_of(E - P);
      D3 F;
      const double d = line_dist(P, E, B, &F);
      const double dist = std::fmax(550.0, (d + 90) / tan);
      D3 T2 = {F.x, 200, F.z};
      if (!neg) T2 = T2 - shift(dir, 2 * tan * dist * 0.21875);
      endp = T2 + wv * dist;
      startp = endp + (A - endp) * 0.4;
      expect_aim(end().rot, E, P, "beside the target");
      expect_aim(start().rot, endp, {0, 120, 0}, "the start looks at the actor");
      EXPECT_EQ(length(), 2.25f);
      EXPECT_EQ(std::memcmp(geom_calls.at(0).a, actor->pos, 12), 0);
      EXPECT_EQ(sem->semblanShow, 0);
      EXPECT_EQ(reshow_value(), 1);
    } else {
      D3 E = S + perp * (neg ? -60.0 : 60.0);
      if (neg) P = B + dir * (0.5 * l);
      P.y -= 4;
      E.y = 67.5 + 0.25 * 135;
      const D3 wv = unit_of(E - P);
      D3 F;
      const double d = line_dist(P, E, S, &F);
      const double dist = std::fmax(275.0, d + 60) / tan;
      D3 T2 = {F.x, E.y, F.z};
      if (neg) T2 = T2 + shift(wv, tan * dist * 0.21875 * 1.25);
      endp = T2 + wv * dist;
      const D3 dir2 = unit_of(A - B);
      const double l2 = len(A - B);
      const D3 perp2 = {dir2.z, 0, -dir2.x};
      D3 P2 = B + dir2 * (l2 * (neg ? 0.5 : 0.4));
      D3 E2 = A + perp2 * (neg ? -100.0 : 100.0);
      E2.y = 200;
      P2.y += 40;
      const D3 w2 = unit_of(E2 - P2);
      D3 F2;
      const double d2 = line_dist(P2, E2, A, &F2);
      const double dist2 = (d2 + 150) / tan;
      D3 T3 = {F2.x, 150, F2.z};
      if (neg) T3 = T3 + shift(w2, tan * dist2 * 0.21875 * 1.25);
      startp = T3 + w2 * dist2;
      expect_aim(end().rot, E, P, "over the Semblan's shoulder");
      expect_aim(start().rot, E2, P2, "over the actor's shoulder");
      EXPECT_EQ(length(), 2.5f);
      EXPECT_EQ(std::memcmp(geom_calls.at(0).a, foe->pos, 12), 0);
      EXPECT_EQ(sem->semblanShow, 1);
      EXPECT_EQ(reshow_value(), 0);
    }
    endp.y = std::fmax(25.0, endp.y), startp.y = std::fmax(25.0, startp.y);
    expect_at(end().pos, endp, "end");
    expect_at(start().pos, startp, "start");
    EXPECT_EQ(reshow_unit(), qz_h2g(sem));
    EXPECT_EQ(*qz_guest_ptr<uint32_t>(qz_h2g(c) + 256), first) << "the first target kept for the update";
    expect_at(qz_guest_ptr<float>(qz_h2g(c) + 260), B, "the target's centre kept");
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, 3);
    EXPECT_EQ(std::memcmp(geom_calls[0].b, start().pos, 12), 0);
    EXPECT_EQ(crossfades, 1);
  }
  w->flags = 0;
}

TEST_F(BtlCameraExecTest, ADuelAgainstAMuchShorterTargetTakesTheTargetSideWithoutADrawAndCutsWithoutTheMoveSwitch) {
  BtlUnit* actor = body(0, kBtlSideParty, 0, 0, 100, 50, 200);
  BtlUnit* foe = body(1, kBtlSideEnemy, 0, 600, 50, 60, 100);      // top 100
  BtlUnit* sem = body(2, kBtlSideSemblan, -200, 0, 300, 40, 600);  // top 600
  actor->semblan = qz_h2g(sem);
  c->camParam = action(0, actor, {action(1, foe)});
  c->camPos[0] = 300, c->camPos[2] = 360;
  const EffRandState before = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  func_002ab330(c, 0, 0);
  EXPECT_EQ(std::memcmp(&before, qz_guest_ptr<EffRandState>(kEffRandGlobalState), sizeof before), 0) << "no draw";
  EXPECT_EQ(reshow_value(), 1) << "the target-side shot";
  EXPECT_EQ(std::memcmp(&start(), &end(), sizeof(BtlCameraPose)), 0) << "a cut";
  EXPECT_EQ(crossfades, 0);
}

TEST_F(BtlCameraExecTest, TheSkillExecInitRunsTheRealFramerOfTheMode) {
  BtlUnit* actor = body(0, kBtlSideParty, 0, 0, 100, 50, 200);
  BtlUnit* foe = body(1, kBtlSideEnemy, 0, 600, 200, 60, 400);
  BtlUnit* sem = body(2, kBtlSideSemblan, -200, 0, 50, 40, 100);
  actor->semblan = qz_h2g(sem);
  c->camParam = action(0, actor, {action(1, foe)});
  c->camPos[0] = 300, c->camPos[2] = 360;
  c->camPrevState = 9;
  btlCameraInitStateSkillExecPc(c);
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(qz_h2g(c) + 272), 2) << "a non-physical skill on one enemy: the result shot";
  EXPECT_EQ(reshow_unit(), qz_h2g(sem));
  EXPECT_GT(c->curve.duration, 0.0f);
  EXPECT_EQ(crossfades, 1);
}

class BtlCameraGroupExecTest : public BtlCameraExecTest {
 protected:
  void SetUp() override {
    BtlCameraExecTest::SetUp();
    put_f32(kBtlCamFovScale, 1.2f);  // tells the widened tangent from the plain one
    put_f32(0x7CAD6C, 1.2f);         // swing distance factor
    qz_guest_write32(kBtlSkillPresentationWord, 0);
    actor = body(0, kBtlSideParty, 0, 0, 100, 50, 200);  // top 200: framed as 275 high, centre 137.5
    sem = body(2, kBtlSideSemblan, -200, 0, 50, 40, 100);
    sem->semblanShow = 7;
    actor->semblan = qz_h2g(sem);
    const GuestAddress t1 = action(1, body(1, kBtlSideEnemy, -100, 400, 200, 60, 400));
    const GuestAddress t2 = action(3, body(3, kBtlSideEnemy, 100, 400, 200, 60, 400));
    c->camParam = action(0, actor, {t1, t2});
    float gcf[3];
    r = btlUnitGetGroupBounds(2, 0, gcf, &gtop, nullptr, 1);
    gc = {gcf[0], 0.5 * gtop, gcf[2]};
    tan_h = std::tan(0.5 * c->camFov * 1.2);
    tan_p = std::tan(0.5 * c->camFov);
  }
  // The camera at x = cam_x; returns whether it is on the negative side of the group-actor line.
  bool place_camera(float cam_x) {
    c->camPos[0] = cam_x, c->camPos[1] = 150, c->camPos[2] = 100;
    const D3 dir = unit_of(A - gc);
    const D3 P = line_point();
    const D3 cv = unit_of(D3{cam_x - P.x, 0, 100 - P.z});
    return dir.z * cv.x - dir.x * cv.z < 0;
  }
  D3 line_point() const { return gc + unit_of(A - gc) * (len(A - gc) * 0.4); }
  static D3 turned(D3 v, float degrees) {
    SgMatrix m;
    qzsg_SgMatrixRotate(&m, qz_guest_ptr<SgV3d>(kBtlCamAxisUp), degrees, 0);
    SgV3d o;
    const SgV3d in = {float(v.x), float(v.y), float(v.z)};
    qzsg_SgV3dTransformVector(&o, &in, &m);
    return {o.x, o.y, o.z};
  }
  // The group shot's end look point T, direction v and distance for several targets.
  void group_end(D3* t, D3* v, double* dist) const {
    const D3 P = line_point();
    const D3 E = {gc.x, std::fmax(125.0, 0.725 * gtop), gc.z};
    *v = unit_of(E - P);
    *dist = std::fmax(300.0, r) / tan_p + len(E - P);
    *t = P + shift(*v, tan_h * *dist * 0.21875 * 0.5);
  }
  void plant_drop_skill(uint16_t skill) {
    constexpr GuestAddress kRows = 0x1E50000;
    std::memset(qz_g2h(kRows), 0, 28 * 64);
    *qz_guest_ptr<uint16_t>(kRows + 28 * skill + 2) = 0x4000;
    qz_guest_write32(kBtlSkillPresentationWord, kRows);
    btl_action_at(c->camParam)->command.skillId = skill;
  }
  BtlUnit *actor = nullptr, *sem = nullptr;
  const D3 A = {0, 137.5, 0};
  D3 gc{};
  float gtop = 0;
  double r = 0, tan_h = 0, tan_p = 0;
};

TEST_F(BtlCameraGroupExecTest, TheGroupShotSwingsAroundTheEnemiesTowardTheCamerasSide) {
  for (const float cam_x : {300.0f, -300.0f}) {
    SCOPED_TRACE(cam_x);
    const bool neg = place_camera(cam_x);
    crossfades = 0;
    make_next_draw(false);
    func_002aa2b0(c, 1, 1);
    D3 t, v;
    double dist;
    group_end(&t, &v, &dist);
    expect_at(end().pos, t + v * dist, "end");
    expect_aim(end().rot, t + v * dist, t, "the end looks at the shifted line point");
    const D3 v2 = turned(v, neg ? 27.5f : -27.5f);
    const double dist2 = dist * 1.2;
    D3 sp = t + shift(v2, tan_h * dist2 * 0.21875 * 0.5) + v2 * dist2;
    sp.y = 0.85 * gtop;
    expect_at(start().pos, sp, "start");
    expect_aim(start().rot, sp, gc + unit_of(A - gc) * (0.25 * len(A - gc)), "the start looks near the group");
    EXPECT_EQ(length(), 3.75f);
    EXPECT_EQ(c->curve.flags & kBtlCurveEaseOut, kBtlCurveEaseOut);
    EXPECT_EQ(sem->semblanShow, 0);
    EXPECT_EQ(reshow_unit(), qz_h2g(sem));
    EXPECT_EQ(reshow_value(), 1);
    EXPECT_EQ(crossfades, 1);
    EXPECT_TRUE(geom_calls.empty());
  }
}

TEST_F(BtlCameraGroupExecTest, WithoutTheMoveSwitchTheGroupShotDolliesAHundredUnits) {
  place_camera(300);
  make_next_draw(false);
  func_002aa2b0(c, 0, 0);
  EXPECT_EQ(std::memcmp(start().rot, end().rot, 16), 0);
  double f[3];
  look_dir(end().rot, f);
  expect_at(start().pos, d3(end().pos) + D3{f[0], f[1], f[2]} * 100.0, "100 along the end's forward axis");
  EXPECT_EQ(crossfades, 0);
}

TEST_F(BtlCameraGroupExecTest, FlaggedSkillsDropFromTheTablesHeightWithItsTimingAndDelay) {
  struct Case {
    uint16_t skill;
    float start_y, look_y, duration;
    bool linear;
    int32_t delay;
  };
  for (const Case k : {Case{44, 500, 800, 2.0f, true, 12}, Case{39, 200, 600, 2.15f, false, 8},
                       Case{56, 500, 1000, 1.5f, false, 4}, Case{38, 200, 500, 1.25f, true, 12},
                       Case{7, 200, 500, 1.35f, true, 0}}) {
    SCOPED_TRACE(k.skill);
    plant_drop_skill(k.skill);
    place_camera(300);
    c->camDelay = 0;
    geom_calls.clear();
    crossfades = 0;
    make_next_draw(true);  // an odd draw would take the actor-side shot if the skill were not flagged
    func_002aa2b0(c, 1, 0);
    D3 t, v;
    double dist;
    group_end(&t, &v, &dist);
    expect_at(end().pos, t + v * dist, "end");
    const D3 sp = {end().pos[0], k.start_y, end().pos[2]};
    expect_at(start().pos, sp, "start above the end");
    expect_aim(start().rot, sp, {t.x, k.look_y, t.z}, "looking at the table's height");
    EXPECT_EQ(c->camDelay, k.delay);
    if (k.linear) {
      EXPECT_EQ(c->curve.duration, 30.0f * k.duration);
      EXPECT_EQ(c->curve.flags & kBtlCurveEaseOut, 0);
    } else {
      EXPECT_EQ(length(), k.duration);
      EXPECT_EQ(c->curve.flags & kBtlCurveEaseOut, kBtlCurveEaseOut);
    }
    EXPECT_EQ(crossfades, 0) << "the drop never fades";
    EXPECT_EQ(geom_calls.size(), k.delay ? 1u : 0u);
    if (k.delay) {
      EXPECT_EQ(geom_calls[0].mode, 1) << "the actor alone is shown";
    }
  }
}

TEST_F(BtlCameraGroupExecTest, TheActorSideShotStartsBehindTheActorAndEndsOnTheGroup) {
  for (const float cam_x : {300.0f, -300.0f}) {
    SCOPED_TRACE(cam_x);
    const bool neg = place_camera(cam_x);
    make_next_draw(true);
    func_002aa2b0(c, 1, 1);
    const D3 P = line_point();
    const double g = 62.5, l = 275;
    const D3 E = {neg ? -g : g, 0.85 * l, 0};
    const D3 v = unit_of(E - P);
    const double dist = std::fmax(std::fmax(g / tan_h, 0.85 * l / tan_h) + len(E - P), r / tan_h);
    const D3 t = P + shift(v, tan_h * dist * 0.21875);
    expect_at(end().pos, t + v * dist, "end");
    expect_aim(end().rot, t + v * dist, t, "end aim");
    const D3 E2 = {neg ? 125.0 : -125.0, 130, 0};
    const D3 w2 = unit_of(E2 - P);
    const double dist2 = 200 / tan_h + len(E2 - P);
    expect_at(start().pos, P + shift(w2, tan_h * dist2 * 0.21875) + w2 * dist2, "start");
    expect_aim(start().rot, E2, P, "start aim");
    EXPECT_EQ(length(), 3.15f);
    EXPECT_EQ(sem->semblanShow, 1);
    EXPECT_EQ(reshow_value(), 0);
  }
}

TEST_F(BtlCameraGroupExecTest, TheSemblanShotSwingsFrom70To37AndAHalfDegreesOffTheActorsFacing) {
  sem->sphereOffset[1] = 150, sem->height = 300;  // top 300, above the actor's 200
  struct Case {
    bool solo;
    float cam_x;
  };
  for (const Case k : {Case{false, 300}, Case{false, -300}, Case{true, 300}}) {
    SCOPED_TRACE(::testing::Message() << "solo " << k.solo << " camera x " << k.cam_x);
    btl_action_at(c->camParam)->command.kind = k.solo ? 3 : 0;
    sem->semblanShow = 7;
    *qz_guest_ptr<uint32_t>(qz_h2g(c) + 288) = 0xABCD;
    c->camPos[0] = k.cam_x, c->camPos[2] = 0;
    geom_calls.clear();
    crossfades = 0;
    btlCameraFrameActionSemblan(c, 1, 1);
    const D3 M = k.solo ? D3{0, 100, 0} : D3{-100, 125, 0};
    const double dist = k.solo ? 275.0 : 1.75 * std::sqrt(100.0 * 100 + 175 * 175);  // the Semblan's top sets R
    const double eye_y = k.solo ? 0.9 * 201 : 0.9 * 300;
    const double tan_s = std::tan(0.5 * c->camFov * 1.2), far = dist / tan_s;
    const double sign = k.cam_x < 0 ? -1 : 1;  // the camera's side of the facing (+z)
    const BtlCameraPose* poses[2] = {&end(), &start()};
    const float angles[2] = {37.5f, 70.0f};
    for (int i = 0; i < 2; ++i) {
      D3 e = M + turned({0, 0, 1}, float(sign * angles[i])) * dist;
      e.y = eye_y;
      const D3 v = unit_of(e - M);
      const D3 t = M + shift(v, tan_s * far * 0.21875);
      expect_at(poses[i]->pos, t + v * far, i ? "start, 70 degrees off" : "end, 37.5 degrees off");
      expect_aim(poses[i]->rot, t + v * far, t, "aim");
    }
    EXPECT_EQ(sem->semblanShow, k.solo ? 7 : 0);
    EXPECT_EQ(reshow_unit(), 0xABCDu) << "left alone";
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, 1);
    EXPECT_EQ(length(), 2.5f);
    EXPECT_EQ(crossfades, 1);
  }
}

TEST_F(BtlCameraGroupExecTest, ALargeSemblanIsSeenFromLowInFrontAtLeast375BeyondItsRadius) {
  sem->sphereOffset[1] = 150, sem->height = 300;  // top 300
  flag_semblan(sem);
  struct Case {
    float rs;
    double dist;
  };
  const double plain = 1.25 * 150 / std::tan(0.5 * c->camFov);
  for (const Case k : {Case{40, plain}, Case{200, 575}}) {  // slim: fitted to its height; wide: rS + 375
    SCOPED_TRACE(k.rs);
    sem->radius = k.rs;
    sem->semblanShow = 0;
    btlCameraFrameActionSemblan(c, 0, 1);
    const D3 t1 = {-200, 97.5, 0}, e1 = {-200, 60, k.rs};
    const D3 v = unit_of(e1 - t1);
    D3 endp = t1 + v * k.dist;
    endp.y = std::fmax(25.0, endp.y);  // the floor: the eye below the ground comes up to 25
    expect_at(end().pos, endp, "end");
    expect_aim(end().rot, e1, t1, "looking up at the Semblan");
    expect_at(start().pos, {0, 200, 0.4 * (k.rs + 375)}, "in front of the actor's head");
    expect_aim(start().rot, {0, 200, k.rs}, {0, 200, 0}, "looking back at it");
    EXPECT_EQ(sem->semblanShow, 1);
    EXPECT_EQ(crossfades, 0);
  }
  EXPECT_GT(plain - 40, 375.0);
  btlCameraFrameActionSemblan(c, 0, 0);
  EXPECT_EQ(std::memcmp(&start(), &end(), sizeof(BtlCameraPose)), 0) << "a cut without the move switch";
}

TEST_F(BtlCameraGroupExecTest, TheFrontShotPullsBackFromTheActorToThePairOrLooksUpAtALargeSemblan) {
  sem->sphereOffset[1] = 150, sem->height = 300;  // top 300, above the actor's 200
  put_f32(0x7CAE0C, 1.5f);                        // distance factor of the front shot
  const double rk = 1.5 * std::sqrt(100.0 * 100 + 175 * 175), dist = rk / tan_h;
  btlCameraFrameActionAll(c, 1, 0);
  const D3 e = {-100, 150, rk}, t = {-100, 240, 0};  // heights from the taller top (300)
  const D3 v = unit_of(e - t);
  expect_at(end().pos, t + v * dist, "the pair from the front");
  expect_aim(end().rot, e, t, "pair aim");
  expect_at(start().pos, {0, 150, 0.75 * dist}, "close in front of the actor");
  expect_aim(start().rot, {0, 150, 40}, {0, 150, 0}, "looking back at it");
  EXPECT_EQ(sem->semblanShow, 0);
  EXPECT_EQ(length(), 2.0f);
  EXPECT_EQ(crossfades, 1);
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 1);

  flag_semblan(sem);
  struct Case {
    float rs;
    double dist;
  };
  const double slim = 1.25 * 150 / std::tan(0.5 * c->camFov);
  for (const Case k : {Case{40, slim}, Case{170, 520}}) {  // wide (rS > 150): the widened angle, then rS + 350
    SCOPED_TRACE(k.rs);
    sem->radius = k.rs;
    crossfades = 0;
    btlCameraFrameActionAll(c, 0, 1);
    const D3 t1 = {-200, 135, 0}, e1 = {-200, 96, k.rs};
    D3 endp = t1 + unit_of(e1 - t1) * k.dist;
    endp.y = std::fmax(25.0, endp.y);
    expect_at(end().pos, endp, "end");
    expect_aim(end().rot, e1, t1, "looking up at the Semblan");
    expect_at(start().pos, {0, 200, 0.6 * (k.rs + 350)}, "start");
    EXPECT_EQ(sem->semblanShow, 1);
    EXPECT_EQ(crossfades, 0);
  }
  EXPECT_LT(1.25 * 170 / std::tan(0.5 * c->camFov * 1.2) - 170, 350.0) << "the wide case takes the reach";
}

}  // namespace
