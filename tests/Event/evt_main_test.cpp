// Frame evaluation over node trees planted in guest memory: keys act on their own frames, the
// keyed kinds act from the keys around the frame, and the jump sources write the seek request in
// their order.
#include <cstring>

#include "event_fixture.h"
#include "Event/evt_main.h"
#include "Event/evt_message_window.h"
#include "Event/evt_viewer.h"
#include "Kernel/h_fade.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene_func.h"

namespace {

using event_test::EventTest;

constexpr GuestAddress kBoundSource = 0x1E02000;  // stands for a bound scene source

// Writes a field at a byte offset of the key's body. T sets how many bytes are written, so callers
// name it where a plain int literal would write too many and run over the next field.
template <typename T>
void put(EvtChild* k, int offset, T v) {
  std::memcpy(k->body + offset, &v, sizeof v);
}

// Base for the evaluation tests: an event of frames 0 to 100. The keyfree words and the shake live
// outside the work, so SetUp resets them or one test would leak into the next.
class EvalTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    with_resource_manager();
    work_->startFrame = 0;
    work_->endFrame = 100;
    gEvtKeyfreeFlag = gEvtKeyfreeStartPos = 0;
    MT_Scene_StopShake();
  }
  EvtNode* node(int32_t kind) { return evtNodeCreate(kind, work_); }
  // The body is zeroed after creation, so a field that a test does not set reads as 0 and not as
  // the node kind's starting value.
  EvtChild* key(EvtNode* n, int32_t frame) {
    EvtChild* k = evtNodeCreateChild(n, frame, work_);
    std::memset(k->body, 0, sizeof k->body);  // not the new key's initial values
    return k;
  }
  // Evaluates just the listed frames, in that order. A gap in the list is a jump over the frames
  // between.
  void run(std::initializer_list<int32_t> frames) {
    for (int32_t f : frames) evtMainEvaluateFrame(f, work_);
  }
  static int16_t shake_active() { return *qz_guest_ptr<int16_t>(kSceneShakeActive); }
  EvtChild* jump_key(int32_t kind, int32_t frame, int16_t target) {
    EvtChild* k = key(node(kind), frame);
    put<int16_t>(k, 8, target);
    return k;
  }
};

TEST_F(EvalTest, AnInstantKeyActsWhenItsFrameIsEvaluatedAndNotWhenJumpedOver) {
  struct Case {
    std::vector<int32_t> frames;
    bool started;
  };
  for (const Case& c : {Case{{4, 5}, true}, Case{{4, 6}, false}, Case{{5, 6}, true}}) {
    SCOPED_TRACE(c.frames.back());
    MT_Scene_StopShake();
    // Dropping both ends of the list empties the tree, so that each case sees only its own node.
    // Other tests below do the same between their cases.
    work_->firstNode = work_->lastNode = 0;
    EvtChild* k = key(node(kEvtKindShake), 5);
    k->aux = 30;
    put<int16_t>(k, 8, 3);
    for (int32_t f : c.frames) {
      evtMainEvaluateFrame(f, work_);
      // The started bit marks only the evaluation that started the shake.
      EXPECT_EQ((work_->flags & kEvtShakeStarted) != 0, f == 5);
    }
    EXPECT_EQ(shake_active(), c.started ? 1 : 0);
  }
}

// Unpaused, the shake started on frame 5 is still active on frame 6. Paused, evaluating frame 5
// keeps it, and the next other frame stops it.
TEST_F(EvalTest, WhilePausedAShakeLastsOnlyOnTheFrameThatStartsIt) {
  EvtChild* k = key(node(kEvtKindShake), 5);
  put<int16_t>(k, 8, 2);
  run({5, 6});
  EXPECT_EQ(shake_active(), 1);
  work_->flags |= kEvtPaused;
  run({5});
  EXPECT_EQ(shake_active(), 1);
  run({6});
  EXPECT_EQ(shake_active(), 0);
}

// Condition jumps, plain jumps and random jumps are handled in that order, and each overwrites the
// seek, so the last one present wins: 33, then 40, then 60. The nodes are created in the reverse
// order to show that the pass decides and not the order of creation.
TEST_F(EvalTest, JumpSourcesOfOneFrameWriteTheSeekInPassOrder) {
  datSetPhysicalCondition(1, 0);  // code 0 is the fourth condition of the jump table
  struct Case {
    bool condition, plain, random;
    int32_t expected;
  };
  for (const Case& c : {Case{true, false, false, 33}, Case{true, true, false, 40}, Case{true, true, true, 60},
                        Case{false, false, true, 60}}) {
    work_->firstNode = work_->lastNode = 0;
    work_->seekPending = 0;
    // A value that no key asks for, so a seek frame that was not written would be noticed.
    work_->seekFrame = -7;
    if (c.random) put<int16_t>(key(node(kEvtKindRandomJump), 5), 16, 60);
    if (c.plain) jump_key(kEvtKindJump, 5, 40);
    if (c.condition) {
      EvtChild* k = key(node(kEvtKindConditionJump), 5);
      // Six targets, 30 to 35, one for each condition. Code 0 uses the fourth, so the seek goes to
      // 33.
      for (int i = 0; i < 6; ++i) put<int16_t>(k, 8 + 2 * i, static_cast<int16_t>(30 + i));
    }
    run({5});
    EXPECT_EQ(work_->seekPending, 1);
    EXPECT_EQ(work_->seekFrame, c.expected);
  }
}

TEST_F(EvalTest, AConditionJumpOfMinusOneAndAKeyOffItsFrameLeaveTheSeekAlone) {
  datSetPhysicalCondition(1, 5);  // the first condition
  EvtChild* k = key(node(kEvtKindConditionJump), 5);
  // Condition code 5 reads the first target, and -1 there means no jump. The plain jump is on
  // frame 6 and must not act on frame 5.
  put<int16_t>(k, 8, -1);
  jump_key(kEvtKindJump, 6, 40);
  run({5});
  EXPECT_EQ(work_->seekPending, 0);
}

TEST_F(EvalTest, RandomJumpWeightsAllZeroPickTheFirstTarget) {
  EvtChild* k = key(node(kEvtKindRandomJump), 5);
  // The weights in bytes 8 to 11 stay zero from key(), so no range holds the draw of 99 and the
  // pick falls back to index 0, target 60.
  for (int i = 0; i < 4; ++i) put<int16_t>(k, 16 + 2 * i, static_cast<int16_t>(60 + i));
  event_test::seen().draws = {99};
  run({5});
  EXPECT_EQ(work_->seekFrame, 60);
}

TEST_F(EvalTest, RandomJumpTakesTheTargetOfTheDrawnWeight) {
  EvtChild* k = key(node(kEvtKindRandomJump), 5);
  // The weights 25, 25, 50 and 0 cover draws 0 to 24, 25 to 49 and 50 to 99. A draw of 60 lands in
  // the third, so the target is 62.
  k->body[8] = 25, k->body[9] = 25, k->body[10] = 50, k->body[11] = 0;
  for (int i = 0; i < 4; ++i) put<int16_t>(k, 16 + 2 * i, static_cast<int16_t>(60 + i));
  event_test::seen().draws = {60};
  run({5});
  EXPECT_EQ(work_->seekFrame, 62);
}

TEST_F(EvalTest, ACountJumpTakesTheFrameOfTheFirstThresholdTheCounterStaysWithin) {
  // Counter 2 against thresholds 1 and 3: frames 16, 18 and 20 above them.
  uint8_t& counter = reinterpret_cast<uint8_t*>(&datGameData().socialLink)[dat_comu::kEightCounters + 2];
  // The counter is part of the global game data, so the old value is kept and put back at the end.
  const uint8_t saved = counter;
  // Thresholds are inclusive: a count of 1 still gives 16 and 3 still gives 18, while 4 is above
  // both and takes the last frame, 20.
  for (auto [count, expected] : {std::pair{0, 16}, {1, 16}, {2, 18}, {3, 18}, {4, 20}}) {
    work_->firstNode = work_->lastNode = 0;
    work_->seekPending = 0;
    counter = static_cast<uint8_t>(count);
    // Makes sure that the byte written here is the one the game's own getter reads for counter 2.
    // Otherwise the jump results would say nothing.
    ASSERT_EQ(func_0016de50(2), count);
    EvtChild* k = key(node(kEvtKindCountJump), 5);
    k->body[8] = 3;  // counter number + 1
    k->body[12] = 1, k->body[13] = 3;
    put<int16_t>(k, 16, 16), put<int16_t>(k, 18, 18), put<int16_t>(k, 20, 20);
    run({5});
    EXPECT_EQ(work_->seekPending, 1);
    EXPECT_EQ(work_->seekFrame, expected) << count;
  }
  work_->firstNode = work_->lastNode = 0;
  work_->seekPending = 0;
  key(node(kEvtKindCountJump), 5);  // counter number 0: no counter
  run({5});
  EXPECT_EQ(work_->seekPending, 0);
  counter = saved;
}

TEST_F(EvalTest, AKeyWhoseConditionFailsDoesNotAct) {
  // The condition fields at the start of the body come into play through this column, which is set
  // up for the jump kind.
  columns(kEvtKindJump, {kEvtColumnCondition, 1});
  EvtChild* k = jump_key(kEvtKindJump, 5, 40);
  put<int16_t>(k, 0, 3);  // cut flag 3
  put<int16_t>(k, 2, 7);  // must be 7
  k->body[4] = 1;
  // 6 is not the required 7, so the jump is held back. The same key then acts on the next
  // evaluation, once the flag matches.
  evtSetCutFlag(3, 6);
  run({5});
  EXPECT_EQ(work_->seekPending, 0);
  evtSetCutFlag(3, 7);
  run({5});
  EXPECT_EQ(work_->seekFrame, 40);
}

// Frame 5 lies before the only key, at 20. Outside play mode a fade left active is cleared there,
// while in play mode it is left as it is.
TEST_F(EvalTest, AKeyedFadeBeforeItsFirstKeyClearsAnActiveFadeOnlyOutsidePlayMode) {
  for (bool playMode : {false, true}) {
    work_->firstNode = work_->lastNode = 0;
    work_->flags = playMode ? kEvtPlayMode : 0;
    work_->fadeActive = 1;
    key(node(kEvtKindFade), 20);
    run({5});
    EXPECT_EQ(work_->fadeActive, playMode ? 1 : 0);
  }
}

// Type 7 at offset 10 sets kEvtBattleAfter and starts no fade, so fadeActive has to stay 0.
TEST_F(EvalTest, AFadeOutKeyOfTypeSevenOnlyMarksTheBattleTransition) {
  EvtChild* k = key(node(kEvtKindFade), 5);
  put<int16_t>(k, 8, 1);
  put<int16_t>(k, 10, 7);
  run({5});
  EXPECT_EQ(work_->eventFlags & kEvtBattleAfter, kEvtBattleAfter);
  EXPECT_EQ(work_->fadeActive, 0);
}

class LightEvalTest : public EvalTest {
 protected:
  // Builds a light node for slot 1 with keys at frames 10 and 30. Directional goes from 0 to 1 and
  // ambient from 2 to 4, so every frame between has values that are easy to work out.
  EvtNode* light(int32_t mode) {
    EvtNode* n = node(kEvtKindLight);
    n->channel = 1;
    n->object.mode = static_cast<uint8_t>(mode);
    const float base[2] = {0.0f, 2.0f}, step[2] = {1.0f, 4.0f};
    const int32_t frames[2] = {10, 30};
    for (int i = 0; i < 2; ++i) {
      EvtChild* k = key(n, frames[i]);
      k->index = 1;
      // The block comes from the event's pool because the key stores a guest address, which a
      // block on the test's stack could not give.
      auto* b = static_cast<EvtLightBlock*>(evtAllocPooled(kEvtLightBlockBytes, kEvtPoolLight));
      *b = {};
      for (int j = 0; j < 3; ++j) b->directional[j] = i ? step[0] : base[0], b->ambient[j] = i ? step[1] : base[1];
      k->extraBlock = qz_h2g(b);
    }
    return n;
  }
};

TEST_F(LightEvalTest, ALightNodeBetweenItsKeysSetsItsSlotFromTheBlocksInterpolated) {
  light(1);
  // Frame 20 is halfway, t = 10 / 20: directional 0.5 and ambient 2 + (4 - 2) * 0.5 = 3.
  run({20});
  const SceneLightSlot& s = gSceneLightSlots[1];
  EXPECT_EQ(s.mode, kLightSlotAll);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(s.directional[j], 0.5f);
    EXPECT_EQ(s.ambient[j], 3.0f);
  }
}

TEST_F(LightEvalTest, BeforeTheFirstKeyModesOneToThreeLeaveTheSlotAtItsReset) {
  sceneLightSlotsReset();
  // The whole slot is compared byte for byte, so a stray write to any word counts as a change.
  const SceneLightSlot reset = gSceneLightSlots[1];
  for (int mode : {1, 2, 3}) {
    work_->firstNode = work_->lastNode = 0;
    light(mode);
    run({5});
    EXPECT_EQ(std::memcmp(&gSceneLightSlots[1], &reset, sizeof reset), 0) << mode;
  }
}

TEST_F(LightEvalTest, AStopDrawKeyKeepsModeTwoOffOnItsOwnFrameUnlessPaused) {
  EvtNode* n = light(2);
  // Offset 20 of the first key holds the stop-draw mark. It turns the slot off on frame 10 alone:
  // frame 11 lights the models again, and while paused even frame 10 stays lit.
  put<int16_t>(evt_child_at(n->firstKey), 20, 1);
  run({10});
  EXPECT_EQ(gSceneLightSlots[1].mode, kLightSlotOff);
  run({11});
  EXPECT_EQ(gSceneLightSlots[1].mode, kLightSlotModels);
  work_->flags |= kEvtPaused;
  run({10});
  EXPECT_EQ(gSceneLightSlots[1].mode, kLightSlotModels);
}

TEST_F(LightEvalTest, ModeThreeTargetsItsResourceForTheKeysLength) {
  EvtNode* n = light(3);
  SceneRes* target = make_res(kResModelNpc, 4);
  n->object.targetResId = target->resID;
  // The key at frame 10 has length 5, and the end is inclusive: frame 15 is still lit and 16 is
  // off, although the next key comes only at 30.
  evt_child_at(n->firstKey)->aux = 5;
  run({15});
  EXPECT_EQ(gSceneLightSlots[1].mode, kLightSlotTarget);
  EXPECT_EQ(gSceneLightSlots[1].target, qz_h2g(target));
  run({16});
  EXPECT_EQ(gSceneLightSlots[1].mode, kLightSlotOff);
}

TEST_F(EvalTest, KeyfreeKeysSetTheWordsOnTheirFrame) {
  EvtNode* n = node(kEvtKindKeyfree);
  EvtChild* on = key(n, 3);
  on->body[8] = 1;
  put<int16_t>(on, 12, 42);
  key(n, 8);  // NO KEYFREE
  run({3});
  EXPECT_EQ(evtMainIsKeyfreeSet(), 1);
  EXPECT_EQ(evtMainGetKeyfreeStartPos(), 42);
  // Changed by hand so that acting again on frame 4 would show: the key at frame 3 would bring
  // back 42.
  gEvtKeyfreeStartPos = 1;
  run({4});
  EXPECT_EQ(evtMainGetKeyfreeStartPos(), 1);  // acts only on the key's own frame
  run({8});
  EXPECT_EQ(evtMainIsKeyfreeSet(), 0);
  // An off key clears the start position as well as the flag.
  EXPECT_EQ(evtMainGetKeyfreeStartPos(), 0);
}

TEST_F(EvalTest, SetKeyfreeTakesOnlyOneAsOn) {
  for (auto [on, expected] : {std::pair{1, 1}, {0, 0}, {2, 0}, {-1, 0}}) {
    EXPECT_EQ(evtMainSetKeyfree(on), expected);
    EXPECT_EQ(evtMainIsKeyfreeSet(), expected);
  }
}

TEST_F(EvalTest, PhysicalConditionKeysSetTheHerosCodeInEditorOrder) {
  // The key stores the editor's order, which differs from the game's condition codes. Value 6 is
  // past the table and leaves the preset code 3 alone.
  const int32_t codes[6] = {5, 4, 3, 0, 1, 2};
  for (uint8_t c = 0; c < 7; ++c) {
    work_->firstNode = work_->lastNode = 0;
    datSetPhysicalCondition(1, 3);
    key(node(kEvtKindPhysicalCondition), 5)->body[8] = c;
    run({5});
    EXPECT_EQ(datGetPhysicalCondition(1), c < 6 ? codes[c] : 3) << int(c);
  }
}

// The saved condition comes back only on the event's start frame, 0. Frame 1 also lies before the
// key at 20 but changes nothing.
TEST_F(EvalTest, OnTheStartFrameBeforeItsKeysAConditionNodeRestoresTheSavedCondition) {
  key(node(kEvtKindPhysicalCondition), 20);
  work_->savedCondition = 4;
  datSetPhysicalCondition(1, 1);
  run({1});
  EXPECT_EQ(datGetPhysicalCondition(1), 1);
  run({0});
  EXPECT_EQ(datGetPhysicalCondition(1), 4);
}

TEST_F(EvalTest, FieldObjectKeysShowAndHideTheirTarget) {
  SceneRes* obj = make_res(kResModelFld, 2);
  EvtNode* n = node(kEvtKindFieldObject);
  EvtChild* hide = key(n, 5);
  put<uint16_t>(hide, 10, obj->resID);
  hide->body[12] = 1;
  EvtChild* show = key(n, 9);
  put<uint16_t>(show, 10, obj->resID);
  // The object starts out active, so the hide key on frame 5 has something to change. Byte 12 set
  // to 1 hides, and 0, left by key(), shows.
  MT_Scene_SetResActiveById(obj->resID, 1);
  run({5});
  EXPECT_EQ(obj->flags & kResFlagActive, 0u);
  run({9});
  EXPECT_EQ(obj->flags & kResFlagActive, kResFlagActive);
}

TEST_F(EvalTest, AControlCameraMoveKeyMovesTurnsAndZoomsItsResourceOverItsLength) {
  SceneRes* cam = make_res(kResCamera, 3);
  EvtNode* n = node(kEvtKindCtlCamera);
  // The key moves the resource bound to its node, so the binding has to be in place before frame 5
  // is evaluated.
  evtNodeBindResource(n, cam->resID, qz_h2g(cam));
  EvtChild* k = key(n, 5);
  k->aux = 12;
  const float values[6] = {1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 45.0f};
  for (int i = 0; i < 6; ++i) put<float>(k, 16 + 4 * i, values[i]);
  k->body[40] = 2;
  run({5});
  EXPECT_EQ(cam->moveKind, 1);
  EXPECT_EQ(cam->moveLength, 12);
  EXPECT_EQ(cam->moveEase, 2);
  EXPECT_EQ(std::vector<float>(cam->moveTarget, cam->moveTarget + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(cam->rotFrames, 12);
  // Only two angles come from the key. The sixth value, 45, must not end up as the third angle,
  // which stays 0.
  EXPECT_EQ(std::vector<float>(cam->rotTarget, cam->rotTarget + 3), (std::vector<float>{10.0f, 20.0f, 0.0f}));
}

class MessageEvalTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    calls_ = {};
    // Decides what a record number means in these tests: 100 and above is a choice, below that a
    // plain message.
    calls_.record_kind = [](int32_t, int32_t n) -> uint32_t { return n >= 100 ? 1 : 0; };
    evtMessageWindowUseCalls(&calls_);
    window()->open = 1;
    work_->sceneSource = kBoundSource;
  }
  void TearDown() override {
    // The window code holds a pointer to calls_, a member of this fixture, so it has to be taken
    // back before the fixture is destroyed.
    evtMessageWindowUseCalls(nullptr);
    EvalTest::TearDown();
  }
  EvtMessageWindow* window() { return reinterpret_cast<EvtMessageWindow*>(work_->messageWindow); }
  EvtChild* message(EvtNode* n, int32_t frame, int32_t number, int32_t branch, bool stop) {
    EvtChild* k = key(n, frame);
    // The number takes the low 12 bits and the branch the bits from 12 up: number 100 with branch
    // 3 is 0x3064. A number above 4095 would spill into the branch.
    put<uint16_t>(k, 8, static_cast<uint16_t>(number | branch << 12));
    // The byte is inverted: 0 makes the event wait for the message and 1 lets it run on.
    k->body[12] = stop ? 0 : 1;
    return k;
  }
  EvtMessageWindowCalls calls_{};
};

// Two keys on one frame are gathered into a single window request. The choice's branch 3 becomes
// cut flag 2, since branches count from 1, and the wait comes from the message key that stops.
TEST_F(MessageEvalTest, AStoppingMessageAndItsChoiceAreRequestedTogether) {
  EvtNode* n = node(kEvtKindMessage);
  message(n, 5, 12, 0, true);
  message(n, 5, 100, 3, false);
  run({5});
  EXPECT_EQ(work_->flags & kEvtMessageWait, kEvtMessageWait);
  EXPECT_EQ(window()->state, kEvtMesRequested);
  EXPECT_EQ(window()->message, 12);
  EXPECT_EQ(window()->choice, 100);
  EXPECT_EQ(window()->cutFlag, 2);
  EXPECT_EQ(work_->choiceFlagIndex, 2);
}

TEST_F(MessageEvalTest, AChoiceAtBranchZeroGivesCutFlagIndexMinusOne) {
  message(node(kEvtKindMessage), 5, 100, 0, false);
  run({5});
  EXPECT_EQ(work_->choiceFlagIndex, -1);
  // Without a plain message on the frame, the window gets -1 for it, and the choice alone sets no
  // wait because its key does not stop.
  EXPECT_EQ(window()->message, -1);
  EXPECT_EQ(window()->cutFlag, -1);
  EXPECT_EQ(work_->flags & kEvtMessageWait, 0u);
}

TEST_F(MessageEvalTest, NothingIsShownFromReferenceSlotSixSuppressedSoundOrAnUnboundScene) {
  struct Case {
    uint8_t slot;
    uint32_t flags;
    GuestAddress source;
  };
  // Each case differs from a working message in one thing only: the slot, the sound flag or the
  // missing scene source.
  for (const Case& c : {Case{6, 0, kBoundSource}, Case{0, kEvtSoundSuppressed, kBoundSource}, Case{0, 0, 0}}) {
    work_->firstNode = work_->lastNode = 0;
    work_->flags = c.flags;
    work_->sceneSource = c.source;
    message(node(kEvtKindMessage), 5, 12, 0, true)->body[13] = c.slot;
    run({5});
    EXPECT_EQ(window()->state, kEvtMesIdle);
    EXPECT_EQ(work_->flags & kEvtMessageWait, 0u);
  }
}

// The wait key carries no message of its own. The window still showing one is enough to set the
// wait flag.
TEST_F(MessageEvalTest, AMessageWaitKeyHoldsTheFrameWhileTheWindowIsBusy) {
  key(node(kEvtKindWait), 5);
  window()->state = kEvtMesShowing;
  run({5});
  EXPECT_EQ(work_->flags & kEvtMessageWait, kEvtMessageWait);
}

}  // namespace
