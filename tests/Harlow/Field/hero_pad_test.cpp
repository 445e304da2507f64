// The hero's pad control frame by frame on planted pad bytes, with the camera, the collision
// controller, the models, the flags and the animation choosers replaced by a recorder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_vpad_pad.h"
#include "Kernel/h_pad.h"
#include "Kernel/Kwln/kwln_task.h"
#include "platform/runtime/ee_float.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

// State shared by the recorder and the tests. The matrices, cameraType, cameraRotation and
// flags393 are answers that a test plants, while lines and speeds collect the calls in order. The
// hero matrix works both ways: a set_matrix call overwrites it, so the next update reads the pose
// that the last one produced. Speeds are kept apart from the log so that they can be compared as
// numbers.
struct PadRecord {
  std::vector<std::string> lines;
  std::vector<float> speeds;
  SgMatrix hero{}, camera{};
  int32_t cameraType = 0;
  KwlnTask* cameraRotation = nullptr;
  int32_t flags393 = 0;
} pad_rec;

// Yaw 0, facing +z, at the origin. The hero and the camera both start from it, so stick up needs
// no turn and stick down asks for 180 degrees.
SgMatrix pad_identity() {
  SgMatrix m{};
  m.right = {1, 0, 0};
  m.up = {0, 1, 0};
  m.at = {0, 0, 1};
  return m;
}

// The entries are matched to VPadCalls by position, and several have the same signature, so two
// swapped entries would still compile. The animation answers 1, 7, 3 and 5 differ on purpose: the
// tests recognise idle, fidget, walk and run by them in the log and in moveAnim.
const VPadCalls kRecorder = {
    [](KwlnTask*) { return pad_rec.cameraType; },
    [](KwlnTask*, float d) { pad_rec.lines.push_back("camera_rotate " + std::to_string(d)); },
    [](KwlnTask*, int32_t duration, int32_t heading) {
      pad_rec.lines.push_back("to_heading " + std::to_string(duration) + " " + std::to_string(heading));
      return pad_rec.cameraRotation;
    },
    [](KwlnTask*, int32_t, int32_t angle) {
      pad_rec.lines.push_back("to_player " + std::to_string(angle));
      return pad_rec.cameraRotation;
    },
    []() -> const SgMatrix* { return &pad_rec.camera; },
    []() -> const SgMatrix* { return &pad_rec.camera; },
    [](void*) -> const SgMatrix* { return &pad_rec.hero; },
    [](KwlnTask*, const SgMatrix* m) {
      // Stored as well as logged, because the next read of the hero's matrix must return the
      // turned pose. Without this a turn would not reach its target.
      pad_rec.hero = *m;
      pad_rec.lines.push_back("set_matrix");
    },
    [](KwlnTask*, float speed) { pad_rec.speeds.push_back(speed); },
    [](KwlnTask*, const float*, float d) { pad_rec.lines.push_back("ctl_rotate " + std::to_string(d)); },
    [](KwlnTask*) { pad_rec.lines.push_back("ctl_update"); },
    [](void*, int32_t slot, int32_t id, int32_t blend, int32_t loop) {
      // The numbers are slot, id, blend and loop, so "anim 0 5 6 1" is animation 5 in slot 0 with
      // blend 6, looped.
      pad_rec.lines.push_back("anim " + std::to_string(slot) + " " + std::to_string(id) + " " + std::to_string(blend) +
                          " " + std::to_string(loop));
    },
    [](void*, int32_t) { return 0; },
    [](void*, int32_t) { return 0; },
    [](int32_t f) { return f == 393 ? pad_rec.flags393 : 0; },
    [](int32_t f, int32_t v) { pad_rec.lines.push_back("flag " + std::to_string(f) + " " + std::to_string(v)); },
    [](int32_t) { return 0u; },
    [](int32_t) { return 1; },
    [](int32_t) { return 7; },
    [](int32_t) { return 3; },
    [](int32_t) { return 5; },
};

GuestAddress pad_idle_task(KwlnTask*) { return 0; }

class HeroPad : public FieldUnits {
 protected:
  // The recorder has to be in place before the pad task is created and updated. One update with a
  // centred stick then takes the task out of state 0, and its log lines are dropped so that each
  // test starts with an empty log.
  void SetUp() override {
    FieldUnits::SetUp();
    pad_rec = PadRecord{};
    pad_rec.hero = pad_rec.camera = pad_identity();
    Q_VPad_UseCalls(&kRecorder);
    // The running cases of DeadZoneAndSpeeds depend on this factor: 0.2 * 128 gives the expected
    // 25.6.
    qz_guest_write32(kFldPadSpeedFactor, qzpc_ee_bits(0.2f));
    qz_guest_write32(kFldPadSpeedConst, qzpc_ee_bits(4.0f));
    run([&] {
      ctl_ = kwlnTaskCreateWithAutoPriority(nullptr, 10, "ctl", pad_idle_task, nullptr, nullptr);
      eventWork_ = zeroed(288);
      KwlnTask* ev = kwlnTaskCreateWithAutoPriority(nullptr, 10, "event", pad_idle_task, nullptr, qz_g2h(eventWork_));
      fld_state()->eventTask = qz_h2g(ev);
      fld_state()->cameraTask = qz_h2g(ctl_);
      pad_ = Q_VPad_CreateTask(nullptr, ctl_, zeroed(layout::kModel));
    });
    ASSERT_NE(pad_, nullptr);
    set_pad(0, 128, 128);
    update();  // state 0 -> 1
    pad_rec.lines.clear();
  }
  // Removes the recorder and clears the no-lag switch that one test turns on, before the base
  // fixture is taken down.
  void TearDown() override {
    Q_VPad_UseCalls(nullptr);
    qz_dt_nolag = 0;
    FieldUnits::TearDown();
  }
  // Sticks are bytes centred on 128, with a smaller leftY meaning up and a larger one down. The
  // record is cleared first, so buttons from an earlier call do not stay held.
  static void set_pad(uint16_t held, uint8_t lx, uint8_t ly, uint8_t rx = 128, uint16_t pressed = 0) {
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kPads);
    std::memset(p, 0, sizeof(HPadRecord));
    p->held = held, p->pressed = pressed, p->leftX = lx, p->leftY = ly, p->rightX = rx, p->rightY = 128;
  }
  VPadWork* work() const { return static_cast<VPadWork*>(kwlnTaskGetWorkData(pad_)); }
  // The turn runs in a task of its own, found through the pad's work data. A frame of turning
  // therefore takes update() followed by rotate().
  KwlnTask* rotation() const { return qz_guest_ptr<KwlnTask>(work()->rotationTask); }
  void update() {
    run([&] { Q_VPad_UpdateTask(pad_); });
  }
  void rotate() {
    run([&] { Q_VPad_UpdateRotateTask(rotation()); });
  }
  int32_t input_lock() const { return static_cast<int32_t>(qz_guest_read32(eventWork_ + 4)); }
  // Counts the lines that begin with the prefix. This is why "camera_rotate -4.0" matches the
  // logged "-4.000000", and why "anim" counts every animation line.
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : pad_rec.lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  KwlnTask* ctl_ = nullptr;
  KwlnTask* pad_ = nullptr;
  GuestAddress eventWork_ = 0;
};

TEST_F(HeroPad, WorkLayoutAndTaskNames) {
  EXPECT_STREQ(pad_->name, "player pad proc");
  EXPECT_STREQ(rotation()->name, "rotate pc");
  EXPECT_EQ(work()->state, 1);
  // Pins the byte offset of rotationTask inside the guest record, not just the name of the member.
  EXPECT_EQ(qz_guest_read32(qz_h2g(work()) + 80), work()->rotationTask);
}

TEST_F(HeroPad, DeadZoneAndSpeeds) {
  struct Case {
    uint8_t lx, ly;
    bool moves;
    float speed;
  };
  // Stick down (z > 0) keeps the hero's facing at 180 from the camera: straight along +z needs a
  // turn, so every case faces the hero there first.
  const Case cases[] = {{128 + 48, 128 + 48, false, 0}, {128, 128 + 60, true, 13.0f}, {128 + 20, 128 + 124, true, 13.0f},
                        {128, 255, true, 0.2f * 128.0f}, {148, 255, true, 0.2f * 128.0f}};
  for (const Case& c : cases) {
    pad_rec.hero = pad_identity();
    run([&] {
      // Face the hero along the heading of straight down first (180 from the camera).
      SgMatrix m = pad_identity();
      const SgV3d up{0, 1, 0};
      qzsg_SgMatrixRotate(&m, &up, 180.0f, CombinePreConcat);
      pad_rec.hero = m;
    });
    pad_rec.speeds.clear();
    set_pad(0, c.lx, c.ly);
    update();
    if (!c.moves) {
      // Inside the dead zone the controller gets no speed call at all, not a call with 0.
      EXPECT_TRUE(pad_rec.speeds.empty()) << int(c.lx) << "," << int(c.ly);
      continue;
    }
    ASSERT_EQ(pad_rec.speeds.size(), 1u) << int(c.lx) << "," << int(c.ly);
    if (c.speed == 13.0f)
      EXPECT_EQ(pad_rec.speeds[0], 13.0f);
    else
      EXPECT_NEAR(pad_rec.speeds[0], c.speed, 0.01f);
    EXPECT_EQ(vpad_move_speed(), pad_rec.speeds[0]);
  }
}

TEST_F(HeroPad, StartRotateTicksByAngle) {
  struct Case {
    float from, to;
    int32_t started, frames;
    float step;
  };
  // The shorter way round is taken, and 45 degrees or less starts no turn. The frame count is the
  // angle divided by 30, rounded down, and the step is the angle over the frames. From 10 to 300
  // the way is -70, so 2 frames of -35; from 350 to 40 it is +50, so 1 frame of 50. Exactly 180
  // turns by negative steps.
  const Case cases[] = {{0, 45, 0, 0, 0},     {0, 46, 1, 1, 46},     {0, 60, 1, 2, 30},  {0, 180, 1, 6, -30},
                        {10, 300, 1, 2, -35}, {350, 40, 1, 1, 50},   {0, 359.9995f, 0, 0, 0}, {90, 270, 1, 6, -30}};
  for (const Case& c : cases) {
    auto* w = static_cast<VPadRotateWork*>(kwlnTaskGetWorkData(rotation()));
    // The previous case left its turn running, and a start during a turn is refused.
    w->rotating = 0;
    const SgMatrix m = pad_identity();
    int32_t started = 0;
    run([&] { started = Q_VPad_StartRotate(rotation(), c.from, c.to, &m); });
    EXPECT_EQ(started, c.started) << c.from << " -> " << c.to;
    if (!started) continue;
    EXPECT_EQ(w->frames, c.frames) << c.from << " -> " << c.to;
    EXPECT_NEAR(w->step, c.step, 1e-3) << c.from << " -> " << c.to;
    EXPECT_EQ(input_lock(), 1);
    // A second start while one runs is refused.
    run([&] { started = Q_VPad_StartRotate(rotation(), 0, 90, &m); });
    EXPECT_EQ(started, 0);
  }
}

TEST_F(HeroPad, TurnInPlaceStopsTheHeroAtEitherRate) {
  for (float dt : {1.0f, 0.5f}) {
    pad_rec.hero = pad_identity();  // yaw 0; stick down asks 180: a 6-tick turn
    pad_rec.speeds.clear();
    pad_rec.lines.clear();
    qz_dt = dt;
    qz_dt_ticks = 1;
    set_pad(0, 128, 255);
    update();
    EXPECT_TRUE(pad_rec.speeds.empty());
    EXPECT_EQ(vpad_move_speed(), 0.0f);
    EXPECT_EQ(input_lock(), 1);
    EXPECT_EQ(Q_VPad_IsRotating(rotation()), 1);
    int updates = 0;
    // The limit makes a turn that does not end fail the count below instead of hanging the test.
    while (Q_VPad_IsRotating(rotation()) && updates < 100) {
      update();  // no movement while turning
      rotate();
      ++updates;
    }
    // 180 degrees take 6 steps of 30 at full rate. At dt 0.5 each update covers half a step, so it
    // takes 12.
    EXPECT_EQ(updates, dt == 1.0f ? 6 : 12) << dt;
    EXPECT_TRUE(pad_rec.speeds.empty());
    EXPECT_EQ(input_lock(), 0);
    EXPECT_EQ(count("ctl_rotate"), updates);
    // The turn ends exactly on the target; the next update moves.
    update();
    EXPECT_EQ(pad_rec.speeds.size(), 1u);
  }
}

TEST_F(HeroPad, InterpolatedUpdateWithNoLagRunsTheControllerAgain) {
  pad_rec.hero = pad_identity();
  set_pad(0, 128, 0);  // up: straight ahead of the camera, no turn
  qz_dt = 0.5f;
  // No whole tick passes in this update, so only the no-lag switch decides whether the controller
  // runs.
  qz_dt_ticks = 0;
  qz_dt_nolag = 1;
  update();
  EXPECT_EQ(count("ctl_update"), 1);
  qz_dt_nolag = 0;
  update();
  // The log was not cleared, so a count still at 1 means that the second update did not run the
  // controller.
  EXPECT_EQ(count("ctl_update"), 1);
  // No animation choice on a tick-less update.
  EXPECT_EQ(count("anim"), 0);
}

TEST_F(HeroPad, WalkRunSwitchOnTheThirdWantingTick) {
  pad_rec.hero = pad_identity();
  set_pad(0, 128, 128 - 60);  // walk straight ahead
  for (int i = 0; i < 3; ++i) update();
  EXPECT_EQ(work()->moveAnim, 3);
  pad_rec.lines.clear();
  set_pad(0, 128, 0);  // run
  // These are the first and second updates that want to run. The walk update below leaves that
  // count alone, so the next run update is the third and switches moveAnim from 3 to 5.
  update();
  update();
  EXPECT_EQ(work()->moveAnim, 3);
  set_pad(0, 128, 128 - 60);  // a walk update in between does not reset the counter
  update();
  set_pad(0, 128, 0);
  update();
  EXPECT_EQ(work()->moveAnim, 5);
  EXPECT_EQ(count("anim 0 5 6 1"), 1);
}

TEST_F(HeroPad, SnapTurnsNeedShoulderAndCircle) {
  // The snap call returns this task, and while the pad's work refers to it a snap counts as
  // running.
  run([&] { pad_rec.cameraRotation = kwlnTaskCreateWithAutoPriority(nullptr, 10, "cam rot", pad_idle_task, nullptr, nullptr); });
  set_pad(kPadR1, 128, 128);
  update();
  EXPECT_EQ(count("to_heading"), 0);
  EXPECT_EQ(count("camera_rotate -4.0"), 1);
  set_pad(kPadR1 | kPadCircle, 128, 128);
  update();
  update();  // ignored while the first snap runs
  EXPECT_EQ(count("to_heading 10 270"), 1);
  EXPECT_EQ(count("to_heading"), 1);
  set_pad(0, 128, 128, 255);  // the right stick alone turns, never snaps
  update();
  EXPECT_EQ(count("to_heading"), 1);
  EXPECT_EQ(count("camera_rotate -4.0"), 2);
  pad_rec.flags393 = 1;
  // With flag 393 set, L2 turns the camera by the same -4 that R1 gave before.
  set_pad(kPadL2, 128, 128);
  update();
  EXPECT_EQ(count("camera_rotate -4.0"), 3);  // reversed
  // Circle alone turns the camera behind the hero, and the update ends there.
  pad_rec.lines.clear();
  // Forgets the planted task, or the camera would still count as turning and Circle would be
  // ignored.
  work()->cameraRotationTask = 0;
  // Circle is given as newly pressed here, not as held. The stick is pushed up as well, so the
  // missing set_matrix line shows that the hero's movement was skipped.
  set_pad(0, 128, 0, 128, kPadCircle);
  update();
  EXPECT_EQ(count("to_player -1"), 1);
  EXPECT_EQ(count("set_matrix"), 0);
}

TEST_F(HeroPad, StoppedControlIgnoresThePad) {
  // The first pass stops the hero through the control mode, the second through the control flags.
  for (int which = 0; which < 2; ++which) {
    run([&] { which ? Q_VPad_SetControlFlags(pad_, 1) : Q_VPad_SetControlMode(pad_, 1); });
    // The log runs on across both passes. The second expects 3 because one more idle start is
    // logged between the two checks.
    EXPECT_EQ(count("anim 0 1 8 1"), 1 + 2 * which);  // the idle animation starts
    set_pad(kPadR1, 128, 0, 255);
    pad_rec.speeds.clear();
    update();
    EXPECT_TRUE(pad_rec.speeds.empty());
    EXPECT_EQ(count("camera_rotate"), 0);
    run([&] { which ? Q_VPad_SetControlFlags(pad_, 0) : Q_VPad_SetControlMode(pad_, 0); });
  }
  // A null pad task must be accepted; the test only needs this call to return.
  run([] { Q_VPad_SetControlMode(nullptr, 1); });
}

TEST_F(HeroPad, IdleStartsAfterTheStillDelayAndFidgets) {
  set_pad(0, 128, 128);
  // Four still updates choose no animation, and the fifth starts idle with blend 4.
  for (int i = 0; i < 4; ++i) update();
  EXPECT_EQ(count("anim"), 0);
  update();
  EXPECT_EQ(count("flag 3125 0"), 1);
  EXPECT_EQ(count("anim 0 1 4 1"), 1);
  for (int i = 0; i < 59; ++i) update();
  EXPECT_EQ(count("flag 3125 1"), 1);
  EXPECT_EQ(count("anim 0 1 8 1"), 1);
  // The fidget is logged with loop 0. By now 365 updates have run while idleTimer reads 61, so it
  // is not a plain count of updates.
  for (int i = 0; i < 301; ++i) update();
  EXPECT_EQ(count("anim 0 7 8 0"), 1);
  EXPECT_EQ(work()->idleTimer, 61);
}

}  // namespace
}  // namespace field_test
