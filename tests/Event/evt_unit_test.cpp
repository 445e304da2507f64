// Unit node playback over planted unit nodes bound to scene resources: which key of a mode acts,
// and what it hands to the scene resource services, read back from the resource records.
#include <cstring>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "platform/runtime/trap.h"
#include "Event/evt_main.h"
#include "Graphics/Model/mdl_model.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_calls.h"

namespace {

using event_test::EventTest;
using event_test::note;
using event_test::seen;

// SetUp writes 1.5 for each axis here. That differs from both 1 and the 4 planted in a later test,
// so the source of a reset scale can be told from its value.
constexpr GuestAddress kDefaultScale = 0x1E03000;  // a planted unit default scale
constexpr GuestAddress kModel = 0x1E04000;         // a zeroed model with animation tables

// The type argument fixes how many bytes are written, so it must match the width of the key's
// field. Offsets count from the start of the body, not of the key.
template <typename T>
void put(EvtChild* k, int offset, T v) {
  std::memcpy(k->body + offset, &v, sizeof v);
}
std::vector<float> v3(const float* f) { return {f[0], f[1], f[2]}; }

class UnitTest : public EventTest {
 protected:
  // The resource comes before the node, which is bound by the resource's id and guest address.
  // Play mode is the default here; tests of the start frame reset clear the flags themselves.
  void SetUp() override {
    EventTest::SetUp();
    with_resource_manager();
    work_->startFrame = 0;
    work_->endFrame = 100;
    work_->flags = kEvtPlayMode;
    const float scale[3] = {1.5f, 1.5f, 1.5f};
    std::memcpy(qz_g2h(kDefaultScale), scale, sizeof scale);
    gEvtUnitDefaultScale = kDefaultScale;
    res_ = make_res(kResModelChar, 1);
    unit_ = evtNodeCreateBound(kEvtKindUnit, work_, res_->resID, qz_h2g(res_));
  }
  // The scale's address is a global and would outlive the fixture, so it is cleared for the tests
  // that follow.
  void TearDown() override {
    gEvtUnitDefaultScale = 0;
    EventTest::TearDown();
  }
  // Adds a key to the one unit node with a zeroed body, so a test states just the bytes that
  // matter to it. The mode goes into byte 8, and the condition bytes stay zero.
  EvtChild* key(int32_t frame, int32_t mode) {
    EvtChild* k = evtNodeCreateChild(unit_, frame, work_);
    std::memset(k->body, 0, sizeof k->body);  // not the new key's initial values
    k->body[8] = static_cast<uint8_t>(mode);
    return k;
  }
  void run(std::initializer_list<int32_t> frames) {
    for (int32_t f : frames) evtMainUpdateUnitNodes(f, work_);
  }
  bool active() const { return (res_->flags & kResFlagActive) != 0; }

  SceneRes* res_ = nullptr;
  EvtNode* unit_ = nullptr;
};

TEST_F(UnitTest, OfTwoDispKeysOnOneFrameOnlyTheFirstInListOrderActs) {
  // Byte 12 is 0 to show and 1 to hide. The resource starts in the state opposite to what the
  // first key asks for: with first = 0 it starts hidden and must end shown. If the second key
  // acted as well, it would end hidden again.
  for (uint8_t first : {0, 1}) {
    // Emptying the list's head and tail detaches the keys of the previous round, which would
    // otherwise come first on frame 5.
    unit_->firstKey = unit_->lastKey = 0;
    key(5, kEvtUnitDisp)->body[12] = first;
    key(5, kEvtUnitDisp)->body[12] = !first;
    MT_Scene_SetResActiveById(res_->resID, first);
    run({5});
    EXPECT_EQ(active(), first == 0);
  }
}

TEST_F(UnitTest, ADispKeyActsOnlyOnItsFrame) {
  key(5, kEvtUnitDisp)->body[12] = 1;
  MT_Scene_SetResActiveById(res_->resID, 1);
  run({4, 6});
  EXPECT_TRUE(active());
  run({5});
  EXPECT_FALSE(active());
}

TEST_F(UnitTest, TheStartFrameResetOutsidePlayModePlacesTheUnitBeforeADispKeyOfThatFrame) {
  work_->flags = 0;
  const float pos[3] = {1.0f, 2.0f, 3.0f}, rot[3] = {0.0f, 90.0f, 0.0f};
  std::memcpy(unit_->pos, pos, 12);
  std::memcpy(unit_->rot, rot, 12);
  unit_->colour = 0x80FFFFFFu;
  // Set beforehand so that the reset's clearing of it can be seen.
  unit_->pathMove = 1;
  key(0, kEvtUnitDisp)->body[12] = 1;
  MT_Scene_SetResActiveById(res_->resID, 1);
  run({0});
  EXPECT_EQ(v3(res_->pos), v3(pos));
  EXPECT_EQ(v3(res_->rot), v3(rot));
  EXPECT_EQ(v3(res_->scale), (std::vector<float>{1.5f, 1.5f, 1.5f}));
  EXPECT_EQ(unit_->pathMove, 0);
  EXPECT_FALSE(active());
}

TEST_F(UnitTest, WithoutAKnownPlaceForTheDefaultScaleTheResetScalesToOne) {
  gEvtUnitDefaultScale = 0;  // as in a run: the scale's place in the executable's data is not known
  work_->flags = 0;
  // A scale of 4 can be mistaken neither for the fallback of 1 nor for the planted 1.5.
  const float big[3] = {4.0f, 4.0f, 4.0f};
  std::memcpy(res_->scale, big, 12);
  key(0, kEvtUnitDisp)->body[12] = 1;
  MT_Scene_SetResActiveById(res_->resID, 1);
  run({0});
  EXPECT_EQ(v3(res_->scale), (std::vector<float>{1.0f, 1.0f, 1.0f}));
  EXPECT_FALSE(active()) << "the reset ran to its end";
  EXPECT_TRUE(qzpc_unknown_place_noted("the event units' default scale (gEvtUnitDefaultScale)"));
}

TEST_F(UnitTest, InPlayModeTheStartFrameKeepsTheScenePlacement) {
  const float pos[3] = {1.0f, 2.0f, 3.0f};
  std::memcpy(unit_->pos, pos, 12);
  run({0});
  EXPECT_EQ(v3(res_->pos), (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

TEST_F(UnitTest, WithoutADispKeyTheBoundFlagsDecideTheDisplayOutsidePlayMode) {
  struct Case {
    uint32_t flags, bits;
    bool active;
  };
  // The resource starts active in each round. A clear bound flag hides it outside play mode, while
  // in play mode the same clear flag leaves it shown.
  for (const Case& c : {Case{0, kResFlagActive, true}, Case{0, 0, false}, Case{kEvtPlayMode, 0, true}}) {
    work_->flags = c.flags;
    unit_->resFlags = c.bits;
    key(9, kEvtUnitDisp);  // later than the frame: does not count
    MT_Scene_SetResActiveById(res_->resID, 1);
    run({3});
    EXPECT_EQ(active(), c.active);
  }
}

// Byte 12 stays 0, which selects the walk. With 3 at offset 14 and byte 29 set the speed is 5; the
// flags test below leaves both at zero and gets 2.
TEST_F(UnitTest, APosChangeDMoveWalksToTheTargetTurningAndWithFootsteps) {
  EvtChild* k = key(5, kEvtUnitPosChangeD);
  put<int16_t>(k, 14, 3);
  const float target[3] = {0.0f, 0.0f, 10.0f};
  std::memcpy(k->body + 16, target, 12);
  k->body[29] = 1;
  // Footstep bytes: mode, set, interval and delay. The set is stored one lower than the resource
  // holds it, so 2 becomes 3; the rotation key further down likewise turns 0 into 1.
  k->body[44] = 1, k->body[45] = 2, k->body[46] = 8, k->body[47] = 4;
  run({5});
  EXPECT_EQ(res_->moveKind, 0);
  EXPECT_EQ(res_->moveSpeed, 5.0f);
  EXPECT_EQ(v3(res_->moveTarget), v3(target));
  EXPECT_EQ(unit_->pathMove, 1);
  EXPECT_EQ(res_->stepMode, 1);
  EXPECT_EQ(res_->stepSet, 3);
  EXPECT_EQ(res_->stepInterval, 8);
  EXPECT_EQ(res_->stepDelay, 4);
  float heading;
  // The resource stands at the origin and the target lies 10 along z, so a heading exists and the
  // turn has a direction.
  ASSERT_EQ(MT_Scene_GetSegmentHeadingAngle(res_->pos, target, &heading), 1);
  EXPECT_EQ(res_->rotFrames, 15);
  EXPECT_EQ(res_->flags & kResFlagRotating, kResFlagRotating);
}

TEST_F(UnitTest, PosChangeDFlagsHoldBackTheMoveOrTheTurn) {
  struct Case {
    uint8_t noStart, noTurn;
    bool moves, turns;
  };
  // Holding back the start also holds back the turn, whereas holding back the turn leaves the walk
  // running at speed 2.
  for (const Case& c : {Case{1, 0, false, false}, Case{0, 1, true, false}}) {
    unit_->firstKey = unit_->lastKey = 0;
    // Both rounds share one resource, so the rotating flag and the speed left by the round before
    // must go.
    res_->flags = 0;
    res_->moveSpeed = 0.0f;
    EvtChild* k = key(5, kEvtUnitPosChangeD);
    k->body[13] = c.noStart;
    k->body[30] = c.noTurn;
    // Offset 24 is the z of the target that begins at 16. It moves the target off the origin, so a
    // missing turn comes from the flag and not from a zero distance.
    put<float>(k, 24, 10.0f);
    run({5});
    EXPECT_EQ(res_->moveSpeed == 2.0f, c.moves);
    EXPECT_EQ((res_->flags & kResFlagRotating) != 0, c.turns);
  }
}

TEST_F(UnitTest, APosChangeDPlaceSetsPositionAndRotationAtOnce) {
  EvtChild* k = key(5, kEvtUnitPosChangeD);
  // Byte 12 chooses the kind of change: 0 walks, 1 follows the key's path and 2 places at once.
  k->body[12] = 2;
  const float pos[3] = {4.0f, 5.0f, 6.0f};
  std::memcpy(k->body + 16, pos, 12);
  // The key carries two angles, x at 32 and y at 36; z is expected to be 0.
  put<float>(k, 32, 10.0f);
  put<float>(k, 36, 20.0f);
  run({5});
  EXPECT_EQ(v3(res_->pos), v3(pos));
  EXPECT_EQ(v3(res_->rot), (std::vector<float>{10.0f, 20.0f, 0.0f}));
}

TEST_F(UnitTest, APosChangeDPathStartsThePathAnimationFromTheKeysPath) {
  EvtChild* k = key(5, kEvtUnitPosChangeD);
  k->body[12] = 1;
  // Byte 28 asks for a looping path, seen below as the path loop flag.
  k->body[28] = 1;
  // The path lives in a block of its own outside the key's body, so it has to exist and be filled
  // before the frame runs.
  EvtPathBlock* path = evtChildEnsurePathBlock(k);
  path->type = 0;
  path->segments = 1;
  for (int i = 0; i < 4; ++i) path->points[i][2] = static_cast<float>(i);
  run({5});
  EXPECT_EQ(res_->moveKind, 2);
  EXPECT_EQ(res_->moveSpeed, 2.0f);
  EXPECT_EQ(res_->flags & kResFlagPathLoop, kResFlagPathLoop);
}

TEST_F(UnitTest, PosChangeKeysCopyOrWalkToTheirTargetAndIgnoreAZeroTarget) {
  SceneRes* target = make_res(kResModelNpc, 2);
  const float there[3] = {7.0f, 0.0f, 7.0f};
  std::memcpy(target->pos, there, 12);
  // A key without a target must be passed over without using up the frame, or the first-in-list
  // rule would keep the copy key behind it from acting.
  EvtChild* ignored = key(5, kEvtUnitPosChange);  // target 0, first in list
  (void)ignored;
  EvtChild* copy = key(5, kEvtUnitPosChange);
  put<uint16_t>(copy, 14, target->resID);
  run({5});
  EXPECT_EQ(v3(res_->pos), v3(there));

  unit_->firstKey = unit_->lastKey = 0;
  // The copy left the unit standing on the target. Back at the origin it has a distance to walk
  // and a direction to turn to.
  std::memset(res_->pos, 0, 12);
  EvtChild* walk = key(6, kEvtUnitPosChange);
  walk->body[12] = 1;
  walk->body[13] = 1;
  put<uint16_t>(walk, 14, target->resID);
  run({6});
  EXPECT_EQ(v3(res_->moveTarget), v3(there));
  EXPECT_EQ(res_->moveSpeed, 3.0f);
  EXPECT_EQ(res_->rotFrames, 15);
}

// The two keys share a frame but differ in mode, and both act: the first-in-list rule holds within
// a mode. The single angle goes to y, and the single scale value goes to all three axes.
TEST_F(UnitTest, RotAndScaleKeysStartTheirTimedChanges) {
  EvtChild* rot = key(5, kEvtUnitRotChange);
  put<float>(rot, 12, 45.0f);
  put<int16_t>(rot, 28, 20);
  rot->body[32] = 1, rot->body[33] = 0, rot->body[34] = 6, rot->body[35] = 1;
  EvtChild* scale = key(5, kEvtUnitScaleChange);
  put<int16_t>(scale, 12, 10);
  put<float>(scale, 16, 2.0f);
  run({5});
  EXPECT_EQ(v3(res_->rotTarget), (std::vector<float>{0.0f, 45.0f, 0.0f}));
  EXPECT_EQ(res_->rotFrames, 20);
  EXPECT_EQ(res_->stepMode, 2);
  EXPECT_EQ(res_->stepSet, 1);
  EXPECT_EQ(v3(res_->scaleTarget), (std::vector<float>{2.0f, 2.0f, 2.0f}));
  EXPECT_EQ(res_->scaleFrames, 10);
}

TEST_F(UnitTest, ANodeWhoseResourceIsGoneIsSkippedWhole) {
  work_->flags = 0;  // the reset would act on a present resource
  // An id packs the resource type above ten bits of number. No resource of number 9 was made, so
  // the lookup finds nothing, although the old resource still exists to show any stray change.
  evtNodeBindResource(unit_, (kResModelChar << 10) | 9, 0);
  key(0, kEvtUnitDisp)->body[12] = 1;
  MT_Scene_SetResActiveById(res_->resID, 1);
  const std::vector<float> scale = v3(res_->scale);
  run({0});
  EXPECT_TRUE(active());
  EXPECT_EQ(v3(res_->scale), scale);
}

// ---- Motions ----

class UnitMotionTest : public UnitTest {
 protected:
  // Groups 0 and 1 get animation data and group 2 stays empty for the test that needs such a
  // group. Starting from the default calls keeps those that are not replaced, and the replacements
  // log their arguments in call order.
  void SetUp() override {
    UnitTest::SetUp();
    std::memset(qz_g2h(kModel), 0, sizeof(MdlModel));
    auto* m = qz_guest_ptr<MdlModel>(kModel);
    m->slots[0].table = kModel;  // any non-zero table marks animation data
    m->slots[1].table = kModel;
    res_word(res_, scene_res::kModelCharNpc) = kModel;
    calls_ = scene_default_calls();
    calls_.mdl_anim_is_placeholder = [](void*, int32_t, int32_t) { return 0; };
    // std::to_string prints a float with six decimals, hence texts such as 1.000000 in the
    // expected calls.
    calls_.mdl_anim_set_speed = [](void*, int32_t g, float s) { note("speed " + std::to_string(g) + " " + std::to_string(s)); };
    calls_.mdl_anim_set = [](void*, int32_t g, int32_t m, int32_t b, int32_t l) {
      note("set " + std::to_string(g) + " " + std::to_string(m) + " " + std::to_string(b) + " " + std::to_string(l));
    };
    calls_.mdl_anim_set_time = [](void*, int32_t g, float t) { note("time " + std::to_string(g) + " " + std::to_string(t)); };
    MT_Scene_UseCalls(&calls_);
  }
  // The call table is a member of the fixture, so it is withdrawn before the fixture goes away.
  void TearDown() override {
    MT_Scene_UseCalls(nullptr);
    UnitTest::TearDown();
  }
  EvtChild* motion(int32_t frame, int8_t group, int8_t number) {
    EvtChild* k = key(frame, kEvtUnitMotionChange);
    k->body[12] = static_cast<uint8_t>(group);
    k->body[13] = static_cast<uint8_t>(number);
    return k;
  }
  SceneCalls calls_{};
};

// Byte 14 left at 0 makes the last argument of the set call 1; the play-once key below gives 0.
// The offset of -5 produces no time call.
TEST_F(UnitMotionTest, AMotionKeyWithSpeedZeroPlaysAtOneAndANegativeOffsetStartsAtZero) {
  EvtChild* k = motion(5, 1, 7);
  k->body[15] = 4;
  put<int16_t>(k, 24, -5);
  evtMainUpdateUnitMotions(5, work_);
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"speed 1 1.000000", "set 1 7 4 1"}));
  // The node remembers the key that acted, separately for each group.
  EXPECT_EQ(unit_->motionKeys[1], qz_h2g(k));
  EXPECT_EQ(unit_->motionKeys[0], 0u);
}

TEST_F(UnitMotionTest, AMotionKeyGivesItsSpeedPercentOffsetAndQueuesItsSecondMotion) {
  EvtChild* k = motion(5, 0, 3);
  k->body[14] = 1;  // play once
  put<int16_t>(k, 24, 6);
  // Speeds are percentages: 50 here becomes 0.5 for the first motion, and 200 at offset 34 becomes
  // 2.0 for the queued one.
  put<int16_t>(k, 32, 50);
  k->body[27] = 1;
  k->body[28] = 9;
  put<int16_t>(k, 30, 12);
  put<int16_t>(k, 34, 200);
  evtMainUpdateUnitMotions(5, work_);
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"speed 0 0.500000", "set 0 3 0 0", "time 0 6.000000"}));
  const uint32_t q = scene_res::kMotionSlotCharNpc;
  EXPECT_EQ(res_word(res_, q), 0u);
  EXPECT_EQ(res_word(res_, q + 4), 9u);
  EXPECT_EQ(res_word(res_, q + 8), 12u);
  EXPECT_EQ(res_word(res_, q + 12), 1u);
  EXPECT_EQ(res_float(res_, q + 20), 2.0f);
}

TEST_F(UnitMotionTest, AGroupWithoutAnimationDataOrAKeyOffTheFrameChangesNothing) {
  motion(5, 2, 7);  // group 2 has no tables
  // Group 0 does have animation data, so the frame alone keeps this key from acting.
  motion(4, 0, 1);
  evtMainUpdateUnitMotions(5, work_);
  EXPECT_TRUE(seen().calls.empty());
}

// Unlike display keys, alpha keys sharing a frame all act, so the fade ends with the values of the
// last one.
TEST_F(UnitMotionTest, AlphaKeysOfTheFrameFadeAnNpcUnitEachInListOrder) {
  calls_.mdl_get_color = [](void*) -> uint8_t* {
    // Static, because the caller keeps using the pointer after the call returns. Its alpha of 200
    // is where the fade must start.
    static uint8_t rgba[4] = {255, 255, 255, 200};
    return rgba;
  };
  MT_Scene_UseCalls(&calls_);
  SceneRes* npc = make_res(kResModelNpc, 5);
  res_word(npc, scene_res::kModelCharNpc) = kModel;
  evtNodeBindResource(unit_, npc->resID, qz_h2g(npc));
  EvtChild* a = key(5, kEvtUnitAlphaChange);
  put<int16_t>(a, 12, 30);
  a->body[16] = 0x40;
  EvtChild* b = key(5, kEvtUnitAlphaChange);
  put<int16_t>(b, 12, 8);
  b->body[16] = 0x10;
  b->body[17] = 1;
  key(4, kEvtUnitAlphaChange)->body[16] = 0x77;
  evtUnitUpdateAlphaChange(5, unit_);
  EXPECT_EQ(npc->fadeStart, 200);
  EXPECT_EQ(npc->fadeTarget, 0x10);  // the later key of the frame acted last
  EXPECT_EQ(npc->fadeFrames, 8u);
  EXPECT_EQ(npc->specialTrans, 1);
}

TEST_F(UnitMotionTest, FindMotionChildTakesTheLatestEnabledKeyOfTheGroupFirstOnTies) {
  // Gives the unit kind a condition column, so that the condition bytes of the disabled key below
  // are consulted.
  columns(kEvtKindUnit, {kEvtColumnCondition});
  EvtChild* early = motion(2, 1, 1);
  EvtChild* tieFirst = motion(4, 1, 2);
  motion(4, 1, 3);
  motion(4, 0, 4);
  EvtChild* disabled = motion(6, 1, 5);
  disabled->body[4] = 1;  // cut flag 0 must be 0
  put<int16_t>(disabled, 2, 0);
  // The key at frame 6 wants flag 0 to be 0, and -1 fails that. A search at frame 7 therefore
  // falls back to the two keys at frame 4 and takes the first.
  evtSetCutFlag(0, -1);
  motion(9, 1, 6);
  EXPECT_EQ(evtUnitFindMotionChild(work_, unit_, 3, 1), early);
  EXPECT_EQ(evtUnitFindMotionChild(work_, unit_, 7, 1), tieFirst);
  // Frame 1 lies before the group's first key, and group 3 has no key, so both searches return
  // null.
  EXPECT_EQ(evtUnitFindMotionChild(work_, unit_, 1, 1), nullptr);
  EXPECT_EQ(evtUnitFindMotionChild(work_, unit_, 7, 3), nullptr);
}

}  // namespace
