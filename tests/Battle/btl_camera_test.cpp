// The battle camera's machine: set-up at battle start, the state change with its re-entry rule,
// repeat count and unit fade flags, the frame loop (hold, freeze, view and field of view written
// to the main camera), the curve timings, the two camera packets, dropping an action's references
// and the debug view. State bodies are recording stand-ins put into the table; the camera modules
// not built yet keep trap bodies (which give 0 here).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Graphics/Model/mdl_calls.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"

namespace {

// SetUp clears these blocks by the size of their types, so BtlWork has to fit in the 0x2000 bytes
// before kCamera, and the cameras and the frame in 0x400 each, or clearing one would damage its
// neighbour.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kCamera = 0x1E02000;
constexpr GuestAddress kFrame = 0x1E02400;
constexpr GuestAddress kOtherCamera = 0x1E02800;
constexpr GuestAddress kUnits = 0x1E10000;    // 0x1000 apart
constexpr GuestAddress kActions = 0x1E20000;  // 0x800 apart
// Written to guest memory by SetUp and used again for the expected field of view, so both sides
// convert with exactly the same float.
constexpr uint32_t kDegPerRadBits = 0x42652EE1u;  // 57.29578

// Logs of the recording state bodies: the state number seen by an init, and the frame count seen
// by an update. They are globals because the bodies are plain functions called through the state
// table.
std::vector<int> inits, updates;
// The hold, in frames, that rec_init asks for; SetUp puts it back to 0.
int delay_on_init = 0;
// Logging camState here also proves an order: the new state must already be stored when its init
// runs.
void rec_init(BtlCameraWork* c) {
  inits.push_back(c->camState);
  c->camDelay = delay_on_init;
}
// The count is logged as it stands before the frame is added, so three frames log 0, 1, 2 while
// camStateFrames ends at 3.
void rec_update(BtlCameraWork* c) { updates.push_back(c->camStateFrames); }

class BtlCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable has to be in place before qzpc_trap_configure runs. TearDown unsets it and
    // configures again in the same order, so the setting does not stay on for later tests.
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w = qz_guest_ptr<BtlWork>(kWork);
    c = &w->camera;
    qz_guest_write32(kBtlCamDegPerRad, kDegPerRadBits);
    // The main camera with a root frame and an empty dirty-frame list.
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    std::memset(qz_g2h(kOtherCamera), 0, sizeof(SgCamera));
    std::memset(qz_g2h(kFrame), 0, sizeof(SgFrame));
    // A frame that is its own root has no parent above it.
    qz_guest_ptr<SgFrame>(kFrame)->root = kFrame;
    qz_guest_ptr<SgCamera>(kCamera)->frame = kFrame;
    // Both links of the list head point back at the head, which is how a circular list is empty.
    // Zeros here would be followed as addresses.
    qz_guest_write32(kSgDirtyFrameList, kSgDirtyFrameList);
    qz_guest_write32(kSgDirtyFrameList + 4, kSgDirtyFrameList);
    qz_guest_write32(kwln::kMainCamera, kCamera);
    inits.clear();
    updates.clear();
    delay_on_init = 0;
    // The table holds guest addresses, so the host functions are registered first. The signature
    // "vp" means no result and one pointer argument.
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    BtlCameraStateEntry* t = btlCameraStateTable();
    // The table outlives the fixture, so it is copied before it is changed and TearDown puts the
    // copy back.
    std::memcpy(saved_, t, sizeof saved_);
    // Entry 0 is left alone. The others get recording bodies but keep their own reenter, fadeCheck
    // and name, so the switches under test are the table's real ones.
    for (int s = 1; s < kBtlCameraStateCount; ++s) t[s].init = init, t[s].update = update;
  }
  void TearDown() override {
    std::memcpy(btlCameraStateTable(), saved_, sizeof saved_);
    qz_guest_write32(kBtlWorkPointer, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  // Puts a cleared unit at the head of a side's list; the former head becomes its next. The slot i
  // must differ between units of one test, because a second use would clear a unit that is still
  // linked.
  BtlUnit* add_unit(int side, int i, uint16_t display) {
    const GuestAddress a = kUnits + 0x1000 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    BtlUnit* u = qz_guest_ptr<BtlUnit>(a);
    u->displayFlags = display;
    u->next = w->unitLists[side].oldest;
    w->unitLists[side].oldest = a;
    return u;
  }
  // Builds a cleared action carrying just a running id, which is what the reference test matches
  // on.
  static GuestAddress action(int i, int32_t runningId) {
    const GuestAddress a = kActions + 0x800 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    qz_guest_ptr<BtlAction>(a)->runningId = runningId;
    return a;
  }
  const SgMatrix& frame_matrix() const { return qz_guest_ptr<SgFrame>(kFrame)->modelling; }

  BtlWork* w = nullptr;
  BtlCameraWork* c = nullptr;
  BtlCameraStateEntry saved_[kBtlCameraStateCount];
};

TEST_F(BtlCameraTest, TheTableCarriesEveryStatesNameAndSwitches) {
  // SetUp has replaced the bodies, so the saved table goes back first; otherwise NOP would seem to
  // have an init and an update.
  std::memcpy(btlCameraStateTable(), saved_, sizeof saved_);
  const BtlCameraStateEntry* t = btlCameraStateTable();
  // The fields are joined with OR, so a single non-zero one in entry 0 fails the check.
  EXPECT_EQ(t[0].init | t[0].update | t[0].reenter | t[0].fadeCheck | t[0].name, 0u);
  struct Row {
    int state;
    const char* name;
    bool init, update;
    uint32_t reenter, fadeCheck;
  };
  for (const Row r : {Row{1, "NOP", false, false, 1, 0}, Row{9, "OWN", true, true, 1, 1},
                      Row{11, "ATTACK_LONG", true, true, 1, 1}, Row{23, "SKILL_EXEC_ONE", true, true, 1, 0},
                      Row{28, "COMMAND", true, true, 0, 1}, Row{35, "CHANGE FORM", true, true, 0, 1},
                      Row{39, "TARGET_ONLY", true, false, 1, 0}}) {
    const BtlCameraStateEntry& e = t[r.state];
    EXPECT_STREQ(static_cast<const char*>(qz_g2h(e.name)), r.name);
    EXPECT_EQ(e.init != 0, r.init) << r.name;
    EXPECT_EQ(e.update != 0, r.update) << r.name;
    EXPECT_EQ(e.reenter, r.reenter) << r.name;
    EXPECT_EQ(e.fadeCheck, r.fadeCheck) << r.name;
  }
  // ATTACK_LONG's update is the empty one, which has a body.
  c->camState = 11;
  // The state is written directly, which skips ATTACK_LONG's init, and one frame must then pass
  // through the empty update and be counted.
  btlCameraMain();
  EXPECT_EQ(c->camStateFrames, 1);
}

TEST_F(BtlCameraTest, BattleStartSetsTheLensThePoseAndTheFadeCheck) {
  // The 0xAB fill makes cleared bytes stand out: byte 19 must become 0 and byte 20 must keep the
  // fill. The state and repeat count get non-zero values for the same reason.
  std::memset(c->camStateWork, 0xAB, sizeof c->camStateWork);
  c->camState = 5;
  c->camRepeat = 2;
  btlCameraInit();
  const auto* cam = qz_guest_ptr<SgCamera>(kCamera);
  EXPECT_EQ(cam->nearPlane, 35.0f);
  // The expected view window comes from the same engine call on a second camera, so the test needs
  // no window number of its own. The call takes degrees, while camFov holds the same 40 degrees in
  // radians, 0.6981317.
  Q_View_SetFov(qz_g2h(kOtherCamera), 40.0f);
  EXPECT_EQ(cam->viewWindow.y, qz_guest_ptr<SgCamera>(kOtherCamera)->viewWindow.y);
  EXPECT_EQ(c->curve.flags, kBtlCurveBezier);
  EXPECT_EQ(c->curve.keyCount, 0);
  EXPECT_EQ(c->camFov, 0.6981317f);
  EXPECT_EQ(c->camPos[0], -1025.9f);
  EXPECT_EQ(c->camRot[3], 0.9292f);
  EXPECT_EQ(c->camState, 0);
  EXPECT_EQ(c->camRepeat, 0);
  EXPECT_EQ(c->camFlags, kBtlCamFadeCheck);
  EXPECT_EQ(c->camStateWork[19], 0);
  EXPECT_EQ(c->camStateWork[20], 0xAB) << "only the first 20 bytes are cleared";
  // The control-point block went back to the engine allocator.
  EXPECT_FALSE(engine_standin::state().freed.empty());
}

TEST_F(BtlCameraTest, SettingTheCurrentStateFollowsItsReenterSwitch) {
  BtlCameraStateEntry* t = btlCameraStateTable();
  // Forced to 0 so that the later change to state 23 has a fade check to switch off, whatever the
  // table says.
  t[23].fadeCheck = 0;
  const GuestAddress a = action(0, 7);
  btlCameraSetState(kBtlCamCommand, a, 0);
  EXPECT_EQ(c->camParam, a);
  EXPECT_EQ(c->camFlags & kBtlCamFadeCheck, kBtlCamFadeCheck);
  btlCameraMain();
  btlCameraMain();
  // COMMAND again: nothing happens, the frames go on counting.
  btlCameraSetState(kBtlCamCommand, 0, 0);
  // The refused call also passed a null parameter, so camParam still being the action shows that
  // the call returned before storing anything.
  EXPECT_EQ(inits, (std::vector<int>{28}));
  EXPECT_EQ(c->camParam, a);
  btlCameraMain();
  EXPECT_EQ(c->camStateFrames, 3);
  EXPECT_EQ(updates, (std::vector<int>{0, 1, 2}));

  // OWN twice: the init runs again, the frames restart, the repeat counts, the previous state is OWN.
  btlCameraSetState(kBtlCamOwn, a, 0);
  EXPECT_EQ(c->camPrevState, kBtlCamCommand);
  EXPECT_EQ(c->camRepeat, 0);
  // One frame runs here so that the count is 1 before the second OWN; without it the restart to 0
  // could not be seen.
  btlCameraMain();
  btlCameraSetState(kBtlCamOwn, 0, 0);
  EXPECT_EQ(inits, (std::vector<int>{28, 9, 9}));
  EXPECT_EQ(c->camStateFrames, 0);
  EXPECT_EQ(c->camRepeat, 1);
  EXPECT_EQ(c->camPrevState, kBtlCamOwn);
  EXPECT_EQ(c->camParam, 0u) << "a null parameter is stored as 0";
  EXPECT_EQ(btlCameraGetState(), kBtlCamOwn);
  // Another state: the repeat count starts again, the fade check follows its entry.
  btlCameraSetState(23, a, 0);
  EXPECT_EQ(c->camRepeat, 0);
  EXPECT_EQ(c->camFlags & kBtlCamFadeCheck, 0u);
  // An index outside the table changes nothing.
  btlCameraSetState(40, a, 0);
  EXPECT_EQ(btlCameraGetState(), 23);
}

TEST_F(BtlCameraTest, TheClearFlagTakesTheFadeFlagsOffPartyAndEnemyUnits) {
  BtlUnit* party = add_unit(0, 0, 0x1F);
  BtlUnit* enemy = add_unit(1, 1, 0x07);
  BtlUnit* semblan = add_unit(2, 2, 0x07);
  btlCameraSetState(kBtlCamOwn, 0, 0);
  EXPECT_EQ(party->displayFlags, 0x1F);
  // OWN allows re-entry, so this second call is not refused and the clear flag is the one
  // difference from the first.
  btlCameraSetState(kBtlCamOwn, 0, 1);
  // The low three bits go and the rest stay: 0x1F without 0x07 is 0x18.
  EXPECT_EQ(party->displayFlags, 0x18);
  EXPECT_EQ(enemy->displayFlags, 0);
  EXPECT_NE(party->state & kBtlUnitStateDirty, 0);
  EXPECT_EQ(semblan->displayFlags, 0x07) << "only the party and enemy lists";
}

TEST_F(BtlCameraTest, AHoldSkipsUpdateAndCurveButTheViewIsWrittenEveryFrame) {
  // A hold of 3 uses up frames 1 to 3, so the update first runs in frame 4.
  delay_on_init = 3;
  btlCameraSetState(kBtlCamOwn, 0, 0);
  // Half a turn about the vertical: right and at flip, up stays.
  const float rot[4] = {0.0f, 1.0f, 0.0f, 0.0f}, pos[3] = {10.0f, 20.0f, 30.0f};
  std::memcpy(c->camRot, rot, 16);
  std::memcpy(c->camPos, pos, 12);
  c->camFov = 0.5f;
  for (int frame = 1; frame <= 4; ++frame) {
    // The matrix is wiped before each frame, so the values checked below must have been written by
    // that frame and cannot be left from the one before.
    std::memset(qz_g2h(kFrame + offsetof(SgFrame, modelling)), 0, sizeof(SgMatrix));
    btlCameraMain();
    const SgMatrix& m = frame_matrix();
    EXPECT_EQ(m.right.x, -1.0f);
    EXPECT_EQ(m.up.y, 1.0f);
    EXPECT_EQ(m.at.z, -1.0f);
    EXPECT_EQ(m.right.y, 0.0f);
    EXPECT_EQ(m.pos.z, 30.0f);
    EXPECT_EQ(updates.size(), frame == 4 ? 1u : 0u) << frame;
  }
  EXPECT_EQ(c->camDelay, 0);
  // Four frames have passed but the count is 1: held frames do not count towards the state's
  // frames.
  EXPECT_EQ(c->camStateFrames, 1);
  // camFov is in radians and the engine call takes degrees, so the expected angle is 0.5 x
  // 57.29578, about 28.65 degrees.
  Q_View_SetFov(qz_g2h(kOtherCamera), 0.5f * qzpc_ee_float(kDegPerRadBits));
  EXPECT_EQ(qz_guest_ptr<SgCamera>(kCamera)->viewWindow.y, qz_guest_ptr<SgCamera>(kOtherCamera)->viewWindow.y);
}

TEST_F(BtlCameraTest, AFrozenCameraKeepsItsViewWhileTheFadeCheckGoesOn) {
  btlCameraSetState(kBtlCamOwn, 0, 0);
  btlCameraMain();
  const SgMatrix before = frame_matrix();
  btlCameraFreeze();
  // The rotation and field of view change after the freeze, so a view that was still being written
  // would differ from the copies.
  c->camRot[0] = 0.5f;
  c->camFov = 1.0f;
  const float window = qz_guest_ptr<SgCamera>(kCamera)->viewWindow.y;
  // A unit 100 from the lens: the near-lens marking still runs.
  BtlUnit* u = add_unit(0, 0, 0);
  u->options = kBtlUnitOptOnField;
  // The unit is placed relative to the frame's position, which the frozen camera keeps, so the
  // distance stays exactly 100 along x.
  u->pos[0] = qz_guest_ptr<SgFrame>(kFrame)->modelling.pos.x + 100.0f;
  BtlCameraGeomCalls calls = btlCameraGeomDefaultCalls();
  // Gives the unit's own position as its sphere centre, so no model is needed; 12 bytes are the
  // three floats.
  calls.sphere_center = [](GuestAddress unit, float* out) { std::memcpy(out, btl_unit_at(unit)->pos, 12); };
  btlCameraGeomUseCalls(&calls);
  btlCameraMain();
  EXPECT_EQ(u->displayFlags, kBtlCamUnitNear);
  EXPECT_EQ(std::memcmp(&frame_matrix(), &before, sizeof before), 0);
  EXPECT_EQ(qz_guest_ptr<SgCamera>(kCamera)->viewWindow.y, window);
  // The single update is the one from before the freeze, so a frozen camera skips its state's
  // update too.
  EXPECT_EQ(updates.size(), 1u);
  // With the fade check off and the unit's flags wiped, the same unit at the same distance must
  // stay unmarked.
  c->camFlags &= ~kBtlCamFadeCheck;
  u->displayFlags = 0;
  btlCameraMain();
  EXPECT_EQ(u->displayFlags, 0);
  // The table is a local handed over by address, so it is taken out before it goes out of scope.
  btlCameraGeomUseCalls(nullptr);
}

TEST_F(BtlCameraTest, CurveTimingsAdvanceTheCurveTime) {
  BtlCameraCurve& k = c->curve;
  // Ease-out over length 1: 60 steps a unit from 0.5, so 30 frames; then the time stays.
  k.flags = kBtlCurveBezier | kBtlCurveEaseOut;
  // A step is 1/60, so after 29 updates the parameter is 0.5 + 29/60 = 0.98333 and the time 1 - 4
  // x 0.01667^2 = 0.99889, which lies between the two bounds. The 30th step brings the parameter
  // to 1, checked with a margin because the repeated float additions may round.
  k.duration = 60.0f;
  k.easeParam = 0.5f;
  for (int i = 0; i < 29; ++i) btlCameraUpdate(c);
  EXPECT_LT(k.time, 1.0f);
  EXPECT_GT(k.time, 0.99f);
  btlCameraUpdate(c);
  EXPECT_GE(k.easeParam, 0.99999f);
  EXPECT_GT(k.time, 0.99999f);
  const float end = k.time, param = k.easeParam;
  btlCameraUpdate(c);
  EXPECT_EQ(k.time, end);
  EXPECT_EQ(k.easeParam, param);
  // The ease: 1 - 4 (1 - e)^2, so half-way along the eased parameter (e = 0.75) the time is 0.75.
  k.time = 0.0f;
  k.easeParam = 0.5f;
  // A duration of 4 makes the step 0.25, so one update reaches e = 0.75 and the time 1 - 4 x
  // 0.0625 = 0.75. These values are exact in binary, hence the equality check.
  k.duration = 4.0f;
  btlCameraUpdate(c);
  EXPECT_EQ(k.time, 0.75f);
  // Linear over 30: it keeps growing past the end.
  k.flags = kBtlCurveBezier;
  k.time = 0.0f;
  k.duration = 30.0f;
  // 31 steps of 1/30 give about 1.033, past the end even with rounding.
  for (int i = 0; i < 31; ++i) btlCameraUpdate(c);
  EXPECT_GT(k.time, 1.0f);
  const float past = k.time;
  btlCameraUpdate(c);
  EXPECT_GT(k.time, past);
}

TEST_F(BtlCameraTest, TheSetStatePacketEntersItsStateOnce) {
  const GuestAddress a = action(0, 3);
  BtlPacket* p = btlCameraCreateSetStatePacket(a, kBtlCamOwn);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketKindCameraSetState);
  EXPECT_EQ(p->list, 0) << "not registered";
  // The unit is added after the packet was created, so it is the packet's update, not its
  // creation, that must clear the flags.
  BtlUnit* u = add_unit(0, 0, 0x7);
  // The packet is not on a list, so nothing else would run it. The test calls its update through
  // the stored guest function address, with the payload turned into a host pointer; "ip" means an
  // int result and one pointer argument.
  EXPECT_EQ(qz_fn_call_target<int32_t(void*)>(p->update, qz_fn_sig_parse("ip"))(qz_g2h(p->payload)), 1);
  EXPECT_EQ(c->camState, kBtlCamOwn);
  EXPECT_EQ(c->camParam, a);
  EXPECT_EQ(u->displayFlags, 0) << "the packet clears the fade flags";
}

TEST_F(BtlCameraTest, TheMoveToPacketStartsFromTheGivenPointsOrTheCurrentPose) {
  btlCameraSetState(kBtlCamCommand, 0, 0);
  const float eye[3] = {1, 2, 3}, at[3] = {4, 5, 6}, eye2[3] = {7, 8, 9}, at2[3] = {10, 11, 12};
  struct Case {
    const float *startEye, *startAt;
    uint32_t fromCurrent;
  };
  // A start needs both points: with the eye alone, as in the third case, the packet must still
  // start from the current pose.
  for (const Case k : {Case{eye, at, 0}, Case{nullptr, nullptr, 1}, Case{eye, nullptr, 1}}) {
    const GuestAddress a = action(0, 4);
    BtlPacket* p = btlCameraCreateMoveToPacket(a, k.startEye, k.startAt, eye2, at2, 1.5f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kindId, kBtlPacketKindCameraMoveTo);
    const auto* pl = qz_guest_ptr<BtlCameraMoveToPayload>(p->payload);
    EXPECT_EQ(pl->fromCurrent, k.fromCurrent);
    if (!k.fromCurrent) {
      EXPECT_EQ(pl->startAt[2], 6.0f);
    }
    EXPECT_EQ(pl->endEye[1], 8.0f);
    // The curve is put in the middle of a run, so the checks below see the update take it back to
    // key 0 and time 0.
    c->curve.keyIndex = 2;
    c->curve.time = 0.5f;
    EXPECT_EQ(qz_fn_call_target<int32_t(void*)>(p->update, qz_fn_sig_parse("ip"))(qz_g2h(p->payload)), 1);
    EXPECT_EQ(c->camState, kBtlCamNop);
    EXPECT_EQ(c->camParam, a);
    EXPECT_EQ(c->curve.keyIndex, 0);
    EXPECT_EQ(c->curve.time, 0.0f);
    EXPECT_EQ(c->curve.flags, kBtlCurveBezier | kBtlCurveEaseOut);
    // 1.5 x 60 = 90 steps a unit, and the ease parameter covers only the half from 0.5 to 1, so
    // the move lasts 45 frames, which is 1.5 x 30.
    EXPECT_EQ(c->curve.duration, 90.0f) << "30 frames a unit of length, 60 steps a unit";
    EXPECT_EQ(c->curve.easeParam, 0.5f);
  }
}

TEST_F(BtlCameraTest, AnEndingActionDropsTheCamerasReferences) {
  // same_id has another address than gone but the same running id 11, so references must be
  // matched by id and not by address.
  const GuestAddress gone = action(0, 11), same_id = action(1, 11), other = action(2, 12);
  auto* down = reinterpret_cast<GuestAddress*>(reinterpret_cast<uint8_t*>(c) + kBtlCamDownActionOffset);
  struct Case {
    int16_t state;
    GuestAddress param, downRef;
    GuestAddress wantParam, wantDown;
  };
  // The columns are the state, the two references before the call and the two expected after it.
  // The third case has no parameter at all and must leave it at 0. In the last, under OWN, the
  // down slot is kept although its id matches: it is cleared in the attack-down state, not here.
  for (const Case k : {Case{kBtlCamAttackDownP, same_id, same_id, 0, 0},
                       Case{kBtlCamAttackDownP, other, same_id, other, 0},
                       Case{kBtlCamAttackDownP, 0, other, 0, other},
                       Case{kBtlCamOwn, same_id, same_id, 0, same_id}}) {
    c->camState = k.state;
    c->camParam = k.param;
    *down = k.downRef;
    btlCameraClearActionRefs(gone);
    EXPECT_EQ(c->camParam, k.wantParam) << k.state;
    EXPECT_EQ(*down, k.wantDown) << k.state;
  }
}

// The debug view: recording immediate-mode stand-ins.
struct Drawn {
  int quads = 0;
  uint8_t quadColour[4] = {};
  std::vector<std::vector<float>> lines;
};
Drawn drawn;

TEST_F(BtlCameraTest, TheDebugViewMarksTheCameraOnlyWithItsSwitchOn) {
  // mdl_calls gives a reference to a shared table, so a copy is kept and written back at the end
  // of the test.
  const MdlCalls saved = mdl_calls();
  MdlCalls& m = mdl_calls();
  m.state_get = [](uint32_t) -> uint32_t { return 0; };
  m.state_set = [](uint32_t, uint32_t) {};
  m.gs_state_set = [](int32_t, uint32_t) { return 0; };
  // Counts the primitives with four vertices and keeps the colour of the latest one's first
  // vertex.
  m.im2d_primitive = [](int32_t, SgIm2DVertex* v, int32_t n) {
    drawn.quads += n == 4;
    drawn.quadColour[0] = v[0].r, drawn.quadColour[1] = v[0].g, drawn.quadColour[2] = v[0].b,
    drawn.quadColour[3] = v[0].a;
  };
  // Keeps the two end points of a line. The second position starts at float 9, so a vertex takes
  // nine floats, or 36 bytes. Returning the vertices gives the caller a non-null result.
  m.im3d_transform = [](void* v, int32_t, void*, uint32_t) -> void* {
    const float* f = static_cast<const float*>(v);
    drawn.lines.push_back({f[0], f[1], f[2], f[9], f[10], f[11]});
    return v;
  };
  m.im3d_line = [](int32_t, int32_t) { return 1; };
  m.im3d_end = [] { return 1; };
  // The engine's vector module (projection), and an identity view with the camera's position in
  // front of the lens.
  qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), 0x80, 24);
  // SetUp cleared the view's position, so the identity axes leave points where they are, and the
  // camera's z of 300 falls between the near plane at 1 and the far plane at 10000.
  auto* cam = qz_guest_ptr<SgCamera>(kCamera);
  cam->viewMatrix.right = {1, 0, 0};
  cam->viewMatrix.up = {0, 1, 0};
  cam->viewMatrix.at = {0, 0, 1};
  cam->nearPlane = 1.0f;
  cam->farPlane = 10000.0f;
  const float rot[4] = {0.0f, 1.0f, 0.0f, 0.0f}, pos[3] = {10.0f, 20.0f, 300.0f};
  std::memcpy(c->camRot, rot, 16);
  std::memcpy(c->camPos, pos, 12);
  struct Case {
    uint32_t testFlags, flags;
    bool draws;
  };
  // The switch is bit 0x8 of testFlags. Bit 0x4 turns the drawing off in either flag word, while
  // 0x1000 in flags makes no difference.
  for (const Case k : {Case{0x8, 0, true}, Case{0x0, 0, false}, Case{0x8 | 0x4, 0, false}, Case{0x8, 0x4, false},
                       Case{0x8, 0x1000, true}}) {
    drawn = {};
    w->testFlags = k.testFlags;
    w->flags = k.flags;
    btlCameraDebugDraw();
    EXPECT_EQ(drawn.quads, k.draws ? 1 : 0) << k.testFlags << " " << k.flags;
    // Three lines stand for the three axes. This is an ASSERT because lines[0] is read below.
    ASSERT_EQ(drawn.lines.size(), k.draws ? 3u : 0u);
    if (!k.draws) continue;
    EXPECT_EQ(drawn.quadColour[0], 255);
    EXPECT_EQ(drawn.quadColour[1], 255);
    EXPECT_EQ(drawn.quadColour[2], 0);
    EXPECT_EQ(drawn.quadColour[3], 255);
    // The first axis runs 150 along the camera's right, which the half turn points down -x.
    EXPECT_EQ(drawn.lines[0], (std::vector<float>{10, 20, 300, -140, 20, 300}));
  }
  mdl_calls() = saved;
  // Closes the vector module with the same arguments it was opened with above.
  qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), 0x80, 24);
}

}  // namespace
