// The battle's main state machine: the one step per frame (a chosen state is entered on the next
// step, its first update sees frame 0), the state table, and the states whose waits and branches
// stand on built modules: LOSE's 31 updates, WIN's pose skip, the ending ACTION picks by outcome
// with the result record it fills, END's road to RESULT or EXIT, and EXIT's end of the battle.
// Work records and units are planted in guest memory; unbuilt neighbours answer through their
// trap bodies (QZPC_TRAP_CONTINUE), which give 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Battle/btl_main_state.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_fade.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Scene/mt_scene.h"
#include "Scene/scene_calls.h"
#include "battle_table_builder.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kUnits = 0x1C10000;      // planted BtlUnit records, 0x1000 apart
constexpr GuestAddress kDatUnits = 0x1C20000;   // planted DatUnit records, 0x100 apart
constexpr GuestAddress kScene = 0x1C30000;

class BtlMainStateTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kwln::kPads), 0, sizeof(HPadRecord));
    std::memset(qz_g2h(kScene), 0, sizeof(SceneInfo));
    qz_guest_write32(kSceneInfoWord, kScene);
    battle_table::plant_fusion_table(0x1C70000);  // offers no fusion spell
    static SceneCalls calls = scene_default_calls();
    calls.now_seq_id = [] { return int32_t{5}; };
    calls.field_get = []() -> void* { return nullptr; };
    calls.release_pack_data = calls.release_nm_script = calls.release_ns_script = calls.release_event_table = [] {};
    calls.free_list_purge_all = [] { return 0; };
    MT_Scene_UseCalls(&calls);
  }
  void TearDown() override {
    MT_Scene_UseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  BtlWork* w() { return btlWork(); }
  BtlStateBlock& b() { return w()->stateBlock; }

  // A party unit (created in call order, so the first is the oldest) with its data unit.
  GuestAddress add_party_unit(int16_t charId, uint32_t badStatus) {
    const GuestAddress unit = kUnits + 0x1000 * units_;
    const GuestAddress du = kDatUnits + 0x100 * units_;
    ++units_;
    std::memset(qz_g2h(unit), 0, 2616);
    std::memset(qz_g2h(du), 0, sizeof(DatUnit));
    auto* d = qz_guest_ptr<DatUnit>(du);
    d->charId = charId;
    d->badStatus = badStatus;
    std::memcpy(qz_g2h(unit + btl_unit::kDatUnit), &du, 4);
    auto& list = w()->unitLists[0];
    std::memcpy(qz_g2h(unit + btl_unit::kOlder), &list.newest, 4);
    if (list.newest) std::memcpy(qz_g2h(list.newest + btl_unit::kNewer), &unit, 4);
    list.newest = unit;
    if (!list.oldest) list.oldest = unit;
    return unit;
  }
  DatUnit* dat_of(GuestAddress unit) {
    GuestAddress du;
    std::memcpy(&du, qz_g2h(unit + btl_unit::kDatUnit), 4);
    return qz_guest_ptr<DatUnit>(du);
  }

  int units_ = 0;
};

TEST_F(BtlMainStateTest, AChosenStateIsEnteredOnTheNextStepAndLoseStaysForThirtyOneUpdates) {
  w()->outcome = 2;
  w()->flags = 0x800;
  btlMainSetState(kBtlStateLose);
  EXPECT_EQ(b().state, kBtlStateLose);
  EXPECT_EQ(b().frames, 0);
  for (int i = 0; i < 30; ++i) btlMainUpdateState();
  EXPECT_EQ(b().nextState, 0) << "frames 0 to 29";
  btlMainUpdateState();  // the 31st update sees frame 30 and still stays
  EXPECT_EQ(b().nextState, 0);
  btlMainUpdateState();  // frame 31: FADE_OUT is chosen, not entered
  EXPECT_EQ(b().state, kBtlStateLose);
  EXPECT_EQ(b().nextState, kBtlStateFadeOut);
  EXPECT_EQ(b().frames, 32);
  EXPECT_EQ(w()->flags & 0x800u, 0x800u) << "FADE_OUT's init has not run yet";
  btlMainUpdateState();  // FADE_OUT entered: its init and its first update in the same step
  EXPECT_EQ(b().state, kBtlStateFadeOut);
  EXPECT_EQ(b().nextState, 0) << "the defeat fade-out has only begun";
  EXPECT_EQ(b().frames, 1) << "its first update ran with frame 0";
  EXPECT_EQ(w()->flags & 0x800u, 0u) << "FADE_OUT's init stops the turn loop";
}

TEST_F(BtlMainStateTest, SetStateKeepsThePendingStateAndSetStateNonClearsIt) {
  b().nextState = kBtlStateExit;
  b().frames = 9;
  btlMainSetState(kBtlStateMc);
  EXPECT_EQ(b().state, kBtlStateMc);
  EXPECT_EQ(b().frames, 0);
  EXPECT_EQ(b().nextState, kBtlStateExit);
  btlMainSetStateNon();
  EXPECT_EQ(b().state, kBtlStateNon);
  EXPECT_EQ(b().nextState, 0);
  // INIT goes on to SCENE_SET at once; TEST goes to INIT.
  EXPECT_EQ(btlMainUpdateStateInit(&b()), kBtlStateSceneSet);
  EXPECT_EQ(btlMainUpdateStateTest(&b()), kBtlStateInit);
  EXPECT_EQ(btlMainUpdateStateMc(&b()), 0);
}

TEST_F(BtlMainStateTest, TheTableHoldsTheNamedHandlersAsGuestFunctions) {
  const char* names[kBtlStateCount] = {"NULL",       "NON",   "INIT",       "SCENE_SET", "UNIT_CREATE",
                                       "UNIT_LOAD",  "START", "ACTION",     "REVIVAL_MES", "REVIVAL",
                                       "WIN",        "ENEMY DEAD", "CONDITION", "LOSE",  "FADE_OUT",
                                       "END",        "RESULT", "EXIT",      "TEST",      "MC"};
  const BtlMainStateEntry* t = btlMainStateTable();
  EXPECT_EQ(t[0].init, 0u);
  EXPECT_EQ(t[0].update, 0u);
  for (int i = 0; i < kBtlStateCount; ++i) {
    ASSERT_NE(t[i].name, 0u) << i;
    EXPECT_STREQ(static_cast<const char*>(qz_g2h(t[i].name)), names[i]) << i;
    if (i) {
      EXPECT_TRUE(t[i].init && t[i].update) << i;
    }
  }
  // The update of INIT through the registry, called with the state block's address.
  auto* update = qz_fn_call_target<int32_t(void*)>(t[kBtlStateInit].update, qz_fn_sig_parse("ip"));
  EXPECT_EQ(update(&b()), kBtlStateSceneSet);
  EXPECT_EQ(t[kBtlStateLose].update, qz_fn_h2g(reinterpret_cast<const void*>(&btlMainUpdateStateLose)));
}

// WIN with the hero as winner (no playing action): start delay 24, the pose may be skipped after
// 48 more frames (24 for another member), and without input it plays its whole length.
TEST_F(BtlMainStateTest, TheVictoryPoseCanBeSkippedOnlyAfterItsWaitAndOtherwisePlaysOut) {
  struct Case {
    const char* what;
    uint16_t held, pressed;
    uint16_t poseWait;  // as the init chose it
    int32_t leaves;     // the frame whose update chooses CONDITION
  };
  // A skip registers the comment-stop packet, which lingers 12 frames after its one update.
  constexpr int32_t kStopPacket = 13;
  const Case cases[] = {
      {"no input: the pose's length plus the delay", 0, 0, 48, 24 + 100},
      {"Triangle held by the hero's win", kPadTriangle, 0, 48, 24 + 48 + 1 + kStopPacket},
      {"Cross just pressed", 0, kPadCross, 48, 24 + 48 + 1 + kStopPacket},
      {"another member's win", kPadTriangle, 0, 24, 24 + 24 + 1 + kStopPacket},
      {"Circle does not skip", 0, kPadCircle, 48, 24 + 100},
  };
  for (const Case& c : cases) {
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    btlMainSetState(kBtlStateWin);
    EXPECT_EQ(b().wait, 24) << c.what;
    EXPECT_EQ(b().poseWait, 48) << c.what << ": no playing action, the hero wins";
    EXPECT_EQ(b().skipped, 0) << c.what;
    b().poseWait = c.poseWait;
    b().poseFrames = 100;
    auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
    pad->held = c.held;
    pad->pressed = c.pressed;
    int32_t left = -1;
    for (int i = 0; i < 200 && left < 0; ++i) {
      btlMainUpdateState();
      // The battle task's packet pass: the win's voice request ends (no voice archive is ready).
      for (int list = 0; list < 4; ++list) btlPacketUpdateList(list);
      if (b().nextState == kBtlStateCondition) left = b().frames - 1;
    }
    EXPECT_EQ(left, c.leaves) << c.what;
    EXPECT_EQ(b().skipped, c.leaves < 124 ? 1 : 0) << c.what;
  }
}

TEST_F(BtlMainStateTest, TheDecidedBattleChoosesItsEndingAndFillsTheResult) {
  struct Case {
    const char* what;
    uint32_t flags;
    int16_t outcome;
    uint32_t encounterFlags;
    int32_t next;
  };
  const Case cases[] = {
      {"not decided", 0x0, 1, 0, 0},
      {"won", 0x80, 1, 0, kBtlStateWin},
      {"won, the boss rule comes first", 0x80, 1, 0x2, kBtlStateEnemyDead},
      {"no winner", 0x80, 3, 0, kBtlStateFadeOut},
      {"lost without a retry", 0x80, 2, 0, kBtlStateLose},
      {"decided without an outcome", 0x80, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    units_ = 0;
    const GuestAddress hero = add_party_unit(1, 0x1);
    const GuestAddress dead = add_party_unit(3, kDatStatusDead | 0x80 | 0x4);
    const GuestAddress third = add_party_unit(5, 0x100000 | 0x80);
    w()->flags = c.flags;
    w()->outcome = c.outcome;
    w()->encounterFlags = c.encounterFlags;
    w()->enemiesDefeated = 4;
    w()->result.defeatedLevel = 30;
    w()->result.experience = 77;
    EXPECT_EQ(btlMainUpdateStateAction(&b()), c.next) << c.what;
    const BtlResultRecord& r = w()->result;
    if (c.next == 0 || c.outcome == 2) {
      EXPECT_EQ(r.defeatedLevel, 30) << c.what << ": nothing is filled";
      EXPECT_EQ(r.experience, 77) << c.what;
      EXPECT_EQ(dat_of(dead)->badStatus, kDatStatusDead | 0x80u | 0x4u) << c.what;
      continue;
    }
    EXPECT_EQ(r.experience, c.outcome == 3 ? 0 : 77) << c.what << ": no winner, no rewards";
    EXPECT_EQ(r.aliveCount, 2) << c.what;
    EXPECT_EQ(r.partyCount, 3) << c.what;
    EXPECT_EQ(r.aliveIds[0], 1) << c.what << ": from the oldest";
    EXPECT_EQ(r.aliveIds[1], 5) << c.what;
    EXPECT_EQ(r.defeatedCount, 4) << c.what;
    EXPECT_EQ(r.defeatedLevel, c.outcome == 3 ? 0 : 7) << c.what << ": the average of the sum";
    // Every bad status but death and bit 0x80 is cured.
    EXPECT_EQ(dat_of(hero)->badStatus, 0u) << c.what;
    EXPECT_EQ(dat_of(dead)->badStatus, kDatStatusDead | 0x80u) << c.what;
    EXPECT_EQ(dat_of(third)->badStatus, 0x80u) << c.what;
  }
}

TEST_F(BtlMainStateTest, EndWaitsForTheActionsThenGoesToTheResultScreensOnlyWhenNotLost) {
  struct Case {
    uint32_t flags;
    int16_t outcome;
    int32_t next;
  };
  const Case cases[] = {{0x402, 1, kBtlStateResult},
                        {0x402, 3, kBtlStateResult},
                        {0x402, 2, kBtlStateExit},
                        {0x002, 1, kBtlStateExit}};
  for (const Case& c : cases) {
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    w()->flags = c.flags;
    w()->outcome = c.outcome;
    w()->actionList = 0x1C40000;
    EXPECT_EQ(btlMainUpdateStateEnd(&b()), 0) << "an action has not exited";
    EXPECT_EQ(w()->flags & 0x2u, 0x2u);
    w()->actionList = 0;
    EXPECT_EQ(btlMainUpdateStateEnd(&b()), c.next) << c.flags << " " << c.outcome;
    EXPECT_EQ(w()->flags & 0x2u, 0u) << "the battle gives up the scene lights";
  }
}

TEST_F(BtlMainStateTest, ExitEndsTheBattleOnceNoPacketIsLeft) {
  w()->flags = 0x481077D;
  EXPECT_EQ(btlMainUpdateStateExit(&b()), 0);
  EXPECT_EQ(w()->flags, 0x481077Cu) << "the running bit is cleared; the task ends itself next frame";
  // ENEMY DEAD: the boss rule may undo the decision.
  w()->flags = 0x80080;
  EXPECT_EQ(btlMainUpdateStateEnemyDead(&b()), kBtlStateFadeOut);
  EXPECT_EQ(w()->flags, 0x80u);
  w()->flags = 0x80000;
  EXPECT_EQ(btlMainUpdateStateEnemyDead(&b()), kBtlStateAction);
}

// REVIVAL waits for every packet the hero's action owns, then takes one revival item and goes back
// to the turn loop with the decision undone.
TEST_F(BtlMainStateTest, TheRevivalEndsWhenTheHerosPacketsAreGoneAndSpendsOneRevivalItem) {
  constexpr GuestAddress kHero = 0x1C40000;
  std::memset(qz_g2h(kHero), 0, btl_action::kSize);
  const uint64_t heroUid = 0x41;
  std::memcpy(qz_g2h(kHero + btl_action::kUid), &heroUid, 8);
  w()->heroAction = kHero;
  w()->flags = 0x80 | 0x800000;
  constexpr GuestAddress kCounts = 0x1C50000;  // the hero's item counts, ids 4000 up
  std::memset(qz_g2h(kCounts), 0, 600);
  datGameData().heroCounts = kCounts;
  datSetItemCount(1, 4040, 3);
  BtlPacket* p = btlPacketCreate(kBtlPacketKindEmpty, 0);
  p->actionUid = heroUid;
  btlPacketRegister(p, 1);
  EXPECT_EQ(btlMainUpdateStateRevival(&b()), 0);
  EXPECT_EQ(datGetItemCount(1, 4040), 3);
  EXPECT_EQ(w()->flags & 0x80u, 0x80u);
  p->actionUid = heroUid + 1;  // the packet now belongs to another action
  EXPECT_EQ(btlMainUpdateStateRevival(&b()), kBtlStateAction);
  EXPECT_EQ(datGetItemCount(1, 4040), 2);
  EXPECT_EQ(w()->flags, 0x800000u) << "the decision is undone; the retry stays allowed";
  btlPacketDestroyAll();
}

// UNIT_CREATE: the party's request slots are read up to the first empty one; once no packet is
// left the units get their start-of-battle flags cleared, the encounter's guaranteed drop becomes
// drop slot 0, and without the rush the rush bit goes.
TEST_F(BtlMainStateTest, UnitCreationStopsAtTheFirstEmptySlotAndPresetsTheGuaranteedDrop) {
  constexpr GuestAddress kGenus = 0x1C60000, kEncounters = 0x1C61000;
  auto* genus = qz_guest_ptr<DatUnitGenus>(kGenus);
  std::memset(genus, 0, 0x100);
  genus[0].unit = kDatUnits + 0x800;
  genus[1].unit = kDatUnits + 0x900;
  w()->request.hero = kGenus;
  w()->request.members[0] = kGenus + 12;
  w()->request.members[2] = kGenus + 12;  // after an empty slot: not read
  btlMainInitStateUnitCreate(&b());
  EXPECT_EQ(w()->partyCount, 2);
  btlPacketDestroyAll();  // the creation's model loads: the update waits for them to end

  std::memset(qz_g2h(kEncounters), 0, 28 * 8);
  qz_guest_write32(kDatEncountTableWord, kEncounters);
  auto* row = qz_guest_ptr<EncountEntry>(kEncounters + 28 * 5);
  constexpr GuestAddress kEnemies = 0x1C62000;
  std::memset(qz_g2h(kEnemies), 0, sizeof(DatEnemyGroup));
  qz_guest_ptr<DatUnitGenus>(kEnemies)->encounter = 5;
  w()->request.enemies = kEnemies;
  struct Case {
    int16_t item, count;
    int32_t dropCount;
  };
  for (const Case c : {Case{612, 2, 1}, Case{612, 0, 0}, Case{0, 3, 0}}) {
    w()->result = {};
    w()->flags = 0x4000 | 0x80;  // the rush is locked: not possible in this battle
    row->values[0] = c.item;
    row->values[1] = c.count;
    units_ = 0;
    w()->unitLists[0] = {};
    w()->partyCount = 1;  // one member: nobody runs in
    // A data unit with the enemy bit reads its skills from itself (none here), so no character
    // tables are needed.
    const GuestAddress unit = add_party_unit(1, 0);
    dat_of(unit)->flags = 0x8 | 0x400 | 0x4 | 0x1;
    *btlFadeWork() = {kBtlFadeCover, 7, 9, 0};
    EXPECT_EQ(btlMainUpdateStateUnitCreate(&b()), kBtlStateUnitLoad);
    EXPECT_EQ(btlFadeWork()->phase, kBtlFadeFlash) << "an ordinary battle starts the flash at once";
    EXPECT_TRUE(btlFadeWork()->delay == 0 && btlFadeWork()->frame == 0);
    EXPECT_EQ(dat_of(unit)->flags, 0x5) << "flag bits 0x8 and 0x400 are cleared";
    EXPECT_EQ(w()->flags & 0x4000u, 0u) << "the rush is not allowed";
    EXPECT_EQ(w()->result.dropCount, c.dropCount) << c.item << " " << c.count;
    EXPECT_EQ(w()->result.drops[0].item, c.dropCount ? c.item : 0);
    EXPECT_EQ(w()->result.drops[0].count, c.dropCount ? c.count : 0);
    // The camera's ENCOUNT shot is queued on list 0; it goes before the next case waits on packets.
    const GuestAddress camAt = w()->packetLists[0].head ? w()->packetLists[0].head : w()->packetLists[0].tail;
    ASSERT_NE(camAt, 0u);
    const BtlPacket* cam = qz_guest_ptr<BtlPacket>(camAt);
    EXPECT_EQ(cam->kindId, 0x200u);
    EXPECT_EQ(qz_guest_ptr<BtlCameraSetStatePayload>(cam->payload)->state, 2);
    btlPacketDestroyAll();
  }
}

// The encounter fade on the main road: TEST creates it in mode 0, a boss battle's START starts the
// flash after three frames, and UNIT_LOAD holds the opening banner while the fade is active.
TEST_F(BtlMainStateTest, TheEncounterFadeIsCreatedStartedAndWaitedOnByTheMainStates) {
  *btlFadeWork() = {};
  EXPECT_EQ(btlMainUpdateStateTest(&b()), kBtlStateInit);
  KwlnTask* fade = kwlnTaskGetTaskByName(kBtlFadeTaskName);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(btlFadeWork()->mode, 0);
  EXPECT_EQ(btlFadeWork()->phase, kBtlFadeCover);

  w()->encounterFlags = 0;
  btlMainInitStateStart(&b());
  EXPECT_EQ(btlFadeWork()->phase, kBtlFadeCover) << "an ordinary battle flashed at UNIT_CREATE already";
  w()->encounterFlags = 0x1;  // boss
  btlMainInitStateStart(&b());
  EXPECT_EQ(btlFadeWork()->phase, kBtlFadeFlash);
  EXPECT_EQ(btlFadeWork()->delay, 3);

  constexpr uint32_t kBannerPending = 1u << 20;
  w()->flags = kBannerPending;
  EXPECT_EQ(btlMainUpdateStateUnitLoad(&b()), 0);
  EXPECT_EQ(w()->flags & kBannerPending, kBannerPending) << "the banner waits for the fade";
  btlFadeWork()->phase = kBtlFadeIdle;
  btlMainUpdateStateUnitLoad(&b());
  EXPECT_EQ(w()->flags & kBannerPending, 0u) << "the fade has ended: the banner starts";
  kwlnTaskDestroyWithHierarchy(fade);
  *btlFadeWork() = {};
}

}  // namespace
