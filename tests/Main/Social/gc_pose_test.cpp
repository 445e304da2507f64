// Pose animator: the registry and frame advance, the dependency-ordered evaluation, the sum,
// difference, product and aim modes, the setters, the screen projection, and the motion curves
// (random sway, timed moves and turns).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "../../sg/sg_objects_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/process.h"
#include "Main/Social/gc_pose.h"
#include "platform/runtime/ee_float.h"

namespace gc_pose_test {

std::deque<uint32_t> gDraws;
int gDrawCount = 0;
uint32_t scripted() {
  ++gDrawCount;
  if (gDraws.empty()) return 0;
  const uint32_t v = gDraws.front();
  gDraws.pop_front();
  return v;
}
std::vector<int> gAsserts;
void record_assert(const char*, int line) { gAsserts.push_back(line); }

uint32_t bits(float f) { return qzpc_ee_bits(f); }

class Pose : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    open_modules();
    work_ = qz_guest_ptr<GcPoseWork>(block(sizeof(GcPoseWork)));
    std::memset(static_cast<void*>(work_), 0, sizeof(GcPoseWork));
    gcPoseInit(work_);
    gDraws.clear(), gDrawCount = 0, gAsserts.clear();
    gcPoseUseRandom(scripted);
    Q_AssertObserve(record_assert);
    mode_.emplace();
  }
  void TearDown() override {
    mode_.reset();
    Q_AssertObserve(nullptr);
    gcPoseUseRandom(nullptr);
    if (gcPoseWork()) gcPoseShutdown();
    Objects::TearDown();
  }
  // A pose record in guest memory filled with a pattern, as an owner's record might hold.
  static GcPose* pose() {
    auto* p = qz_guest_ptr<GcPose>(block(sizeof(GcPose)));
    std::memset(static_cast<void*>(p), 0xA5, sizeof(GcPose));
    return p;
  }
  static GcPose* fixed(float x, float y, float z) {
    GcPose* p = pose();
    gcPose0024fd10(p);
    const float v[3] = {x, y, z};
    gcPoseSetPosition(p, v);
    return p;
  }
  static GcPose* rotation(float ax, float ay, float az, float degrees) {
    GcPose* p = pose();
    gcPose0024fe00(p);
    SgtQuat q{0, 0, 0, 1};
    const SgV3d axis{ax, ay, az};
    qzsg_SgtQuatRotate(&q, &axis, degrees, 0);
    gcPoseSetRotation(p, &q.x);
    return p;
  }
  static void live(GcPose* p) {
    gcPoseRegister(p);
    gcPose0024f090(p);
  }
  static void frame() {
    func_0024db90();
    func_0024dc10();
  }
  static std::vector<GuestAddress> chain() {
    std::vector<GuestAddress> out;
    for (GuestAddress a = gcPoseWork()->head; a; a = qz_guest_ptr<GcPose>(a)->next) out.push_back(a);
    return out;
  }
  static void expect_v3(const float* v, uint32_t x, uint32_t y, uint32_t z, const char* what) {
    EXPECT_EQ(bits(v[0]), x) << what;
    EXPECT_EQ(bits(v[1]), y) << what;
    EXPECT_EQ(bits(v[2]), z) << what;
  }
  GcPoseWork* work_ = nullptr;
  std::optional<QzpcEeFloatModeScope> mode_;
};

// ---- Registry, frame advance, evaluation ----

TEST_F(Pose, RegisteringAppendsAndClearsStateUnregisteringRelinksAndRegisteringAgainNeedsAStart) {
  GcPose* a = fixed(1, 2, 3);
  GcPose* b = fixed(4, 5, 6);
  GcPose* c = fixed(7, 8, 9);
  a->counter = 99, a->flags = 0xFF;
  for (GcPose* p : {a, b, c}) gcPoseRegister(p);
  EXPECT_EQ(a->flags, 0u);
  EXPECT_EQ(a->counter, 0);
  expect_v3(a->v3.value, bits(1), bits(2), bits(3), "value kept");
  EXPECT_EQ(a->kind, kGcPosePosition);
  EXPECT_EQ(chain(), (std::vector<GuestAddress>{qz_h2g(a), qz_h2g(b), qz_h2g(c)}));
  EXPECT_EQ(b->previous, qz_h2g(a));

  // Middle, then head, then tail.
  gcPoseUnregister(b);
  EXPECT_EQ(chain(), (std::vector<GuestAddress>{qz_h2g(a), qz_h2g(c)}));
  EXPECT_EQ(c->previous, qz_h2g(a));
  gcPoseUnregister(a);
  EXPECT_EQ(work_->head, qz_h2g(c));
  EXPECT_EQ(c->previous, 0u);
  gcPoseUnregister(c);
  EXPECT_EQ(work_->head, 0u);
  EXPECT_EQ(work_->tail, 0u);

  // A started pose counts frames; registered again it is idle until started again.
  live(a);
  frame();
  EXPECT_EQ(a->counter, kGcPoseFrame);
  gcPoseUnregister(a);
  gcPoseRegister(a);
  EXPECT_EQ(a->flags & kGcPoseActive, 0u);
  frame();
  EXPECT_EQ(a->counter, 0);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Pose, OnlyStartedRegisteredPosesAdvanceAndAFixedPoseKeepsItsValue) {
  GcPose* idle = fixed(1, 1, 1);
  gcPoseRegister(idle);
  GcPose* started = fixed(2, 2, 2);
  live(started);
  GcPose* loose = fixed(3, 3, 3);  // started but never registered
  loose->flags = 0, loose->counter = 0;
  gcPose0024f090(loose);
  for (int i = 0; i < 3; ++i) func_0024db90();
  EXPECT_EQ(idle->counter, 0);
  EXPECT_EQ(idle->flags, 0u);
  EXPECT_EQ(started->counter, 3 * kGcPoseFrame);
  EXPECT_EQ(started->flags, kGcPoseActive | kGcPoseDirty);
  EXPECT_EQ(loose->counter, 0);
  func_0024dc10();
  EXPECT_EQ(started->flags, kGcPoseActive);
  expect_v3(started->v3.value, bits(2), bits(2), bits(2), "fixed");

  // The counter helper adds and marks dirty; an unregistered pose can still be evaluated.
  gcPose00251010(loose, 5);
  EXPECT_EQ(loose->counter, 5);
  EXPECT_EQ(loose->flags, kGcPoseActive | kGcPoseDirty);
  func_0024dc90(loose);
  EXPECT_EQ(loose->flags, kGcPoseActive);
}

TEST_F(Pose, SumsAddTheirSetSlotsInOrderAfterEvaluatingDirtyDependenciesOnce) {
  GcPose* empty = pose();
  gcPose0024fd40(empty);
  live(empty);
  GcPose* sum = pose();
  gcPose0024fd40(sum);
  GcPose* other = pose();
  gcPose0024fd40(other);
  live(sum);
  live(other);
  // Registered after the sums: a timed move of 2 frames from (0, 0, 0) to (8, 4, 2), and a fixed
  // pose in slot 2.
  GcPose* mover = fixed(0, 0, 0);
  gcPose0024fd80(mover);
  live(mover);
  const float to[3] = {8, 4, 2};
  gcPose00250500(mover, to, 2);
  GcPose* base = fixed(100, 200, 300);
  live(base);
  gcPose002503f0(sum, 0, mover);
  gcPose002503f0(sum, 2, base);
  gcPose002503f0(other, 1, mover);

  frame();
  expect_v3(empty->v3.value, 0, 0, 0, "no slot set");
  // The sum sees this frame's value of the mover (half way), not last frame's.
  expect_v3(sum->v3.value, bits(104), bits(202), bits(301), "slots 0 and 2");
  expect_v3(other->v3.value, bits(4), bits(2), bits(1), "slot 1");
  EXPECT_EQ(mover->flags, kGcPoseActive);

  // A dependency computed once per pass though two sums read it: a pose in a mode outside its
  // kind's table reports check 381 once per computation.
  GcPose* odd = fixed(1, 1, 1);
  live(odd);
  odd->v3.mode = 7;
  gcPose002503f0(sum, 1, odd);
  gcPose002503f0(other, 2, odd);
  gAsserts.clear();
  frame();
  EXPECT_EQ(std::count(gAsserts.begin(), gAsserts.end(), 381), 1);
  EXPECT_EQ(std::count(gAsserts.begin(), gAsserts.end(), 886), 2);  // each sum's read of it
  expect_v3(sum->v3.value, bits(109), bits(205), bits(303), "mover at its end, odd's held value");
}

TEST_F(Pose, ADirtyButIdleReferenceIsUsedAsItStandsAndACycleEnds) {
  GcPose* idle = fixed(5, 6, 7);
  gcPoseRegister(idle);
  gcPose00251030(idle);
  GcPose* sum = pose();
  gcPose0024fd40(sum);
  live(sum);
  gcPose002503f0(sum, 0, idle);
  frame();
  expect_v3(sum->v3.value, bits(5), bits(6), bits(7), "idle reference");
  EXPECT_EQ(idle->flags, 0u);

  // Two sums that refer to each other: the refused push on the full stack ends the walk.
  GcPose* a = pose();
  GcPose* b = pose();
  gcPose0024fd40(a);
  gcPose0024fd40(b);
  live(a);
  live(b);
  gcPose002503f0(a, 0, b);
  gcPose002503f0(b, 0, a);
  gAsserts.clear();
  frame();
  EXPECT_EQ(a->flags & kGcPoseDirty, 0u);
  EXPECT_EQ(b->flags & kGcPoseDirty, 0u);
  EXPECT_EQ(std::count(gAsserts.begin(), gAsserts.end(), 306), 1);
  EXPECT_EQ(work_->depth, 0);
}

TEST_F(Pose, DifferenceIsBMinusAAndProductMultipliesSlotsWithTheRunningProductOnTheLeft) {
  GcPose* a = fixed(1, 2, 3);
  GcPose* b = fixed(10, 20, 30);
  GcPose* d = pose();
  d->kind = kGcPoseVector, d->v3.mode = kGcVecDifference;
  d->v3.refs[0] = qz_h2g(a), d->v3.refs[1] = qz_h2g(b);
  live(d);
  frame();
  expect_v3(d->v3.value, bits(9), bits(18), bits(27), "difference");

  // Slot 0 a quarter turn about x, slot 2 a quarter turn about y: p = rx, value = rx (x) ry.
  GcPose* rx = rotation(1, 0, 0, 90);
  GcPose* ry = rotation(0, 1, 0, 90);
  GcPose* q = pose();
  gcPose0024fdc0(q);
  live(q);
  gcPoseSetRotationVectorElement(q, 0, rx);
  gcPoseSetRotationVectorElement(q, 2, ry);
  const float junk[4] = {9, 9, 9, 9};
  gcPoseSetRotation(q, junk);  // a product's value is overwritten by its next evaluation
  EXPECT_EQ(bits(q->q.value[0]), bits(9));
  frame();
  const double h = std::sqrt(0.5);
  // (h, 0, 0, h) (x) (0, h, 0, h) = (h^2, h^2, h^2, h^2).
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q->q.value[i], h * h, 1e-6) << i;
  // The other order would give (0.5, 0.5, -0.5, 0.5): swap the slots.
  gcPoseSetRotationVectorElement(q, 0, ry);
  gcPoseSetRotationVectorElement(q, 2, rx);
  gcPose00251030(q);
  func_0024dc90(q);
  EXPECT_NEAR(q->q.value[2], -0.5, 1e-6);
  // Choice: no slot set gives the identity.
  gcPose0024fdc0(q);
  gcPose00251030(q);
  func_0024dc90(q);
  EXPECT_EQ(bits(q->q.value[0]), 0u);
  EXPECT_EQ(bits(q->q.value[3]), bits(1));
}

TEST_F(Pose, AimTurnsByAnAngleLinearInTheCosine) {
  struct Case {
    float a[3], b[3];
    double want[4];
    const char* what;
  };
  const double h = std::sqrt(0.5);
  const Case cases[] = {
      {{1, 0, 0}, {0, 0, 1}, {0, 0, 0, 1}, "A along x, B along z: both cosines 1"},
      {{2, 0, 0}, {3, 0, 0}, {0, 0, 0, 0.5}, "parallel: u is zero, both turns -90 about a zero axis"},
      // u = y: the first turn is -90 degrees about u x z = x; the second cosine is 1.
      {{1, 0, 0}, {0, 1, 0}, {-h, 0, 0, h}, "A along x, B along y"},
  };
  for (const Case& c : cases) {
    GcPose* a = fixed(c.a[0], c.a[1], c.a[2]);
    GcPose* b = fixed(c.b[0], c.b[1], c.b[2]);
    a->kind = b->kind = kGcPoseVector;
    GcPose* aim = pose();
    aim->kind = kGcPoseRotation, aim->q.mode = kGcRotAim;
    aim->q.refs[0] = qz_h2g(a), aim->q.refs[1] = qz_h2g(b);
    live(aim);
    frame();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(aim->q.value[i], c.want[i], 1e-6) << c.what << " " << i;
    gcPoseUnregister(aim);
  }
}

TEST_F(Pose, SettersLeaveModesTheyDoNotServeUnchanged) {
  const float in[3] = {1, 2, 3};
  GcPose* p = fixed(0, 0, 0);
  for (int32_t mode : {kGcPosSway, kGcPosSum}) {
    p->v3.mode = mode;
    gcPoseSetPosition(p, in);
    expect_v3(p->v3.value, 0, 0, 0, "sway or sum");
  }
  p->v3.mode = kGcPosTimed;
  gcPoseSetPosition(p, in);
  expect_v3(p->v3.value, bits(1), bits(2), bits(3), "timed");
  EXPECT_EQ(gAsserts, (std::vector<int>{902, 902}));

  GcPose* v = pose();
  gcPose0024fda0(v);
  gcPose0024faf0(v, in);
  EXPECT_EQ(gcPose0024faa0(v), v->v3.value);
  EXPECT_EQ(bits(v->v3.value[2]), bits(3));

  GcPose* r = rotation(0, 1, 0, 0);
  gcPose0024fe20(r);
  const float q[4] = {1, 1, 1, 1};
  gcPoseSetRotation(r, q);
  EXPECT_EQ(bits(r->q.value[0]), 0u);
  float out[4];
  gcPoseGetRotation(r, out);
  EXPECT_EQ(bits(out[3]), bits(1));
}

TEST_F(Pose, ProjectionDividesByTheViewDepthAndScalesToThe640By448Screen) {
  const GuestAddress saved = qz_guest_read32(kwln::kMainCamera);
  const GuestAddress cam = block(sizeof(SgCamera));
  std::memset(qz_g2h(cam), 0, sizeof(SgCamera));
  SgMatrix& m = qz_guest_ptr<SgCamera>(cam)->viewMatrix;
  m.right = {1, 0, 0}, m.up = {0, 1, 0}, m.at = {0, 0, 1}, m.pos = {0, 0, 5};  // view z = z + 5
  qz_guest_write32(kwln::kMainCamera, cam);
  struct Case {
    float p[3];
    uint32_t x, y;
  };
  const Case cases[] = {
      {{5, 5, 0}, bits(640), bits(448)},
      {{0, 0, 3}, 0, 0},
      {{1, -2, 3}, bits(qzpc_ee_div(1, 8) * 640.0f), bits(qzpc_ee_div(-2, 8) * 448.0f)},
      {{1, -1, -5}, 0x7F7FFFFFu, 0xFF7FFFFFu},  // view z 0: the clamped extremes
  };
  for (const Case& c : cases) {
    float out[2] = {-1, -1};
    gcPoseProjectToScreen(out, c.p);
    EXPECT_EQ(bits(out[0]), c.x) << c.p[0];
    EXPECT_EQ(bits(out[1]), c.y) << c.p[1];
  }
  qz_guest_write32(kwln::kMainCamera, 0);
  float out[2] = {-1, -1};
  gcPoseProjectToScreen(out, cases[0].p);
  EXPECT_EQ(bits(out[0]), bits(-1.0f));  // no main camera: left as it was
  qz_guest_write32(kwln::kMainCamera, saved);
}

// ---- Motion curves ----

TEST_F(Pose, SwayStartDrawsSixEndValuesAndEachSegmentEndThreeMore) {
  GcPose* p = pose();
  gcPose0024fd20(p);
  gcPoseRegister(p);
  gDraws = {0, 4095, 1, 2048, 0, 4095};
  gcPose0024f090(p);
  EXPECT_EQ(gDrawCount, 6);
  const GcPosSway& s = p->v3.sway;
  // Amplitude 10: r = 5 - n * 10 / 4096.
  expect_v3(s.start, bits(5.0f), bits(-4.99755859375f), bits(4.99755859375f), "start");
  expect_v3(s.end, bits(0.0f), bits(5.0f), bits(-4.99755859375f), "end");
  EXPECT_EQ(s.segmentFrames, 180);
  EXPECT_EQ(bits(s.tangentLength), bits(10));
  expect_v3(s.control1, bits(5.0f), bits(-4.99755859375f), bits(14.99755859375f), "C1 = S + (0, 0, 10)");

  // The second control point: E + ((E - S) x a) x a times the tangent length, a towards the origin.
  const double S[3] = {5, -4.99755859375, 4.99755859375}, E[3] = {0, 5, -4.99755859375};
  double a[3] = {-E[0], -E[1], -E[2]}, b[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
  const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  for (int i = 0; i < 3; ++i) a[i] /= la, b[i] /= lb;
  const double c[3] = {b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2], b[0] * a[1] - b[1] * a[0]};
  const double d[3] = {c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2], c[0] * a[1] - c[1] * a[0]};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.control2[i], E[i] + d[i] * 10, 1e-4) << i;

  // 179 frames stay in the first segment; the 180th begins a new one at the old end point.
  const float oldC2[3] = {s.control2[0], s.control2[1], s.control2[2]};
  for (int i = 0; i < 179; ++i) frame();
  EXPECT_EQ(gDrawCount, 6);
  gDraws = {2048, 2048, 2048};
  frame();
  EXPECT_EQ(gDrawCount, 9);
  EXPECT_EQ(p->counter, 0);
  expect_v3(p->v3.value, bits(0.0f), bits(5.0f), bits(-4.99755859375f), "old end point");
  expect_v3(s.start, bits(0.0f), bits(5.0f), bits(-4.99755859375f), "S = old E");
  expect_v3(s.end, 0, 0, 0, "new end");
  // The joint is smooth: the new C1 mirrors the old C2 about it.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(bits(s.control1[i]), bits(qzpc_ee_add(s.start[i], -qzpc_ee_sub(oldC2[i], s.start[i])))) << i;

  // Output scale 0 pins the value at the origin, the wander goes on.
  gcPose0024f2c0(p, 0.0f);
  frame();
  for (float v : p->v3.value) EXPECT_EQ(v, 0.0f) << "scale 0";
  EXPECT_EQ(p->counter, kGcPoseFrame);
}

TEST_F(Pose, SwayPointFollowsTheCubicInConsoleFloatOrder) {
  GcPose* p = pose();
  gcPose0024fd20(p);
  live(p);
  GcPosSway& s = p->v3.sway;
  for (int i = 0; i < 3; ++i) s.start[i] = 1.3f, s.control1[i] = -2.7f, s.control2[i] = 4.1f, s.end[i] = 0.35f;
  gcPose0024f2c0(p, 0.75f);
  p->counter = 6 * kGcPoseFrame;
  frame();  // frame 7 of 180
  // Worked out with the console float model (tests/platform/guestlib/fmath_model.py).
  expect_v3(p->v3.value, 0x3F292AB7u, 0x3F292AB7u, 0x3F292AB7u, "B(7/180) x 0.75");

  // The tuners store and mark dirty; restarting puts the defaults back.
  gcPose0024f210(p, 2.0f, 60, 3.0f);
  EXPECT_EQ(p->flags & kGcPoseDirty, kGcPoseDirty);
  EXPECT_EQ(s.segmentFrames, 60);
  gcPose0024f350(p);
  EXPECT_EQ(bits(s.amplitude), bits(10));
  EXPECT_EQ(bits(s.scale), bits(1));
  EXPECT_EQ(p->counter, 7 * kGcPoseFrame);
  // New end points only: the control points hold.
  const float c1 = s.control1[0];
  gDraws = {1, 1, 1, 1, 1, 1};
  gcPose0024f410(p);
  EXPECT_EQ(bits(s.start[0]), bits(4.99755859375f));
  EXPECT_EQ(bits(s.control1[0]), bits(c1));
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Pose, RotationSwayDrawsPerAxisAmplitudesAndComposesZYXTurns) {
  GcPose* p = pose();
  gcPose0024fe20(p);
  gcPoseRegister(p);
  gDraws = {0, 0, 0, 0, 0, 0};
  gcPose0024f090(p);
  EXPECT_EQ(gDrawCount, 6);
  const GcRotSway& s = p->q.sway;
  expect_v3(s.start, bits(2.5f), bits(7.5f), bits(7.5f), "start angles");
  EXPECT_EQ(bits(s.tangentLength), bits(1));
  // At t = 0 the angles are the start angles: r_z (x) r_y (x) r_x.
  gcPose00251030(p);
  func_0024dc90(p);
  SgtQuat want{0, 0, 0, 1};
  const SgV3d x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  qzsg_SgtQuatRotate(&want, &x, 2.5f, 0);
  qzsg_SgtQuatRotate(&want, &y, 7.5f, 2);
  qzsg_SgtQuatRotate(&want, &z, 7.5f, 2);
  EXPECT_EQ(bits(p->q.value[0]), bits(want.x));
  EXPECT_EQ(bits(p->q.value[1]), bits(want.y));
  EXPECT_EQ(bits(p->q.value[2]), bits(want.z));
  EXPECT_EQ(bits(p->q.value[3]), bits(want.w));
  gcPose00250ef0(p, 0.0f);
  func_0024dc90(p);
  EXPECT_EQ(bits(p->q.value[3]), bits(1));  // scale 0: no turn
}

TEST_F(Pose, TimedMovesLandOnTheirCurvesAndEndOnTheTarget) {
  struct Case {
    int kind;  // 0 linear, 1 ease-in, 2 ease-out
    float from, to;
    int frames, after;
    uint32_t want;
    bool moving;
  };
  const Case cases[] = {
      {1, 0.0f, 30.0f, 30, 15, bits(7.5f), true},
      {1, 0.0f, 30.0f, 30, 30, bits(30.0f), false},
      {2, 0.0f, 30.0f, 30, 15, bits(22.5f), true},
      {2, 0.0f, 30.0f, 30, 31, bits(30.0f), false},
      {0, 0.0f, 30.0f, 30, 15, bits(15.0f), true},
      // Worked out with the console float model.
      {1, 0.1f, 1.0f, 30, 10, 0x3E4CCCCDu, true},
      {0, 0.1f, 1.0f, 30, 10, 0x3ECCCCCDu, true},
  };
  for (const Case& c : cases) {
    GcPose* p = fixed(c.from, 0, 0);
    gcPose0024fd80(p);
    live(p);
    const float to[3] = {c.to, 0, 0};
    if (c.kind == 0) gcPose00250500(p, to, c.frames);
    if (c.kind == 1) gcPoseStartEaseInTranslation(p, to, c.frames);
    if (c.kind == 2) gcPoseStartEaseOutTranslation(p, to, c.frames);
    EXPECT_EQ(p->flags & kGcPoseDirty, 0u);
    EXPECT_EQ(gcPose00250b90(p), 1);
    for (int i = 0; i < c.after; ++i) frame();
    EXPECT_EQ(bits(p->v3.value[0]), c.want) << c.kind << " after " << c.after;
    EXPECT_EQ(gcPose00250b90(p), c.moving ? 1 : 0) << c.kind << " after " << c.after;
    if (c.after == c.frames) {
      EXPECT_EQ(p->counter, c.frames * kGcPoseFrame);
    }
    gcPoseUnregister(p);
  }
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Pose, DirectedMovesMatchTheEasesAtTheirVelocitiesAndStopsFreeze) {
  auto start = [&](int kind, const float* v) {
    GcPose* p = fixed(2, 4, 6);
    gcPose0024fd80(p);
    live(p);
    const float to[3] = {32, -26, 6};
    if (kind == 0) gcPoseStartDirectedTranslation(p, to, 30, v);
    if (kind == 1) gcPoseStartEaseInTranslation(p, to, 30);
    if (kind == 2) gcPoseStartEaseOutTranslation(p, to, 30);
    return p;
  };
  const float zero[3] = {0, 0, 0}, fast[3] = {60, -60, 0};  // 2 D / T with T = 1 second
  GcPose* d0 = start(0, zero);
  GcPose* in = start(1, nullptr);
  GcPose* d1 = start(0, fast);
  GcPose* out = start(2, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d0->v3.timed.a[i], in->v3.timed.a[i]) << i;  // a zero may come out as -0
    EXPECT_EQ(bits(d0->v3.timed.b[i]), bits(in->v3.timed.b[i])) << i;
    EXPECT_NEAR(d1->v3.timed.a[i], out->v3.timed.a[i], 1e-3) << i;
    EXPECT_EQ(bits(d1->v3.timed.b[i]), bits(out->v3.timed.b[i])) << i;
  }
  EXPECT_EQ(bits(d1->v3.timed.target[0]), bits(32));
  EXPECT_EQ(bits(d1->v3.timed.origin[1]), bits(4));

  // A stop freezes the value; the other stop clears the whole flags word.
  for (int i = 0; i < 5; ++i) frame();
  const float held = in->v3.value[0];
  gcPose00250480(in);
  in->v3.timed.motion |= 0x10;
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(bits(in->v3.value[0]), bits(held));
  EXPECT_EQ(in->v3.timed.motion, 0x10u);
  gcPose0024f780(in);
  EXPECT_EQ(in->v3.timed.motion, 0u);
}

TEST_F(Pose, AMotionOnAPoseThatIsNotStartedKeepsItsStartValue) {
  GcPose* p = fixed(3, 0, 0);
  gcPose0024fd80(p);
  gcPoseRegister(p);
  const float to[3] = {30, 0, 0};
  gcPoseStartEaseInTranslation(p, to, 10);
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(bits(p->v3.value[0]), bits(3));
  EXPECT_EQ(gcPose00250b90(p), 1);
  // Starting the pose makes its timed mode idle again.
  gcPose0024f090(p);
  EXPECT_EQ(gcPose00250b90(p), 0);
}

TEST_F(Pose, ARotationEasesOutFromItsStartAngleToItsEndAngle) {
  GcPose* p = rotation(0, 1, 0, 90);
  live(p);
  const float axis[3] = {0, 2, 0};
  gcPoseStartRotation(p, axis, 0.0f, 3.14159265f, 30);
  EXPECT_EQ(bits(p->q.value[1]), 0u);  // the start angle at once: identity
  EXPECT_EQ(bits(p->q.value[3]), bits(1));
  EXPECT_EQ(gcPose00250e70(p), 1);
  const double deg = M_PI / 180;
  for (int i = 0; i < 15; ++i) frame();
  EXPECT_NEAR(p->q.value[1], std::sin(135 * deg / 2), 1e-5);
  EXPECT_NEAR(p->q.value[3], std::cos(135 * deg / 2), 1e-5);
  for (int i = 0; i < 15; ++i) frame();
  EXPECT_NEAR(p->q.value[1], 1.0, 1e-5);
  EXPECT_NEAR(p->q.value[3], 0.0, 1e-5);
  EXPECT_EQ(gcPose00250e70(p), 0);
  // A linear turn written by the owner; a stop freezes it.
  gcPoseStartRotation(p, axis, 0.0f, 3.14159265f, 30);
  p->q.timed.curve = 0;
  for (int i = 0; i < 15; ++i) frame();
  EXPECT_NEAR(p->q.value[1], std::sin(90 * deg / 2), 1e-5);
  gcPose00250c70(p);
  const float held = p->q.value[1];
  frame();
  EXPECT_EQ(bits(p->q.value[1]), bits(held));
  EXPECT_TRUE(gAsserts.empty());
}

}  // namespace gc_pose_test
