// Boss event procedures and voice scenes: a phase's procedure starts as a child task of the
// battle task once per action occasion, with the hero's action as user data and the hero's
// battle name in the script's message handle; the recorded task is forgotten once it has ended;
// the action end waits for it before a queued scene runs; the kill and endure registration queues
// each encounter's scene under its conditions. The work, actions, units and the phase table are
// planted in guest memory; the script task is a real kernel task made by a recording stand-in.
#include "Battle/btl_boss_event.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_main_state.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datUnit.h"
#include "Script/scrScriptProcess.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

// The blocks are spaced so that no planted object reaches the next. With actions and units 0x1000
// apart, slots 0 to 15 fit: slot 16 of the actions would be 0x1C20000, which is unit 0.
constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kGenus = 0x1C01000;
constexpr GuestAddress kScrRecord = 0x1C02000;
constexpr GuestAddress kScript = 0x1C03000;
constexpr GuestAddress kActions = 0x1C10000;  // 0x1000 apart
constexpr GuestAddress kUnits = 0x1C20000;    // 0x1000 apart

struct Started {
  uint32_t priority;
  GuestAddress image;
  uint32_t bytes;
  int32_t procedure;
};
// The recording lambdas capture nothing, so what they see goes into these namespace variables.
// They outlive a test, which is why SetUp empties them.
std::vector<Started> sStarted;
std::vector<std::string> sTexts;
void* sUserData = nullptr;
KwlnTask* sTask = nullptr;

// Builds the call table whose script_task makes a real kernel task. A test can therefore check the
// task's parent, and end it and see whether the boss code notices.
BtlBossEventCalls recording_calls() {
  BtlBossEventCalls c{};
  c.script_task = [](uint32_t priority, void* image, uint32_t bytes, int32_t procedure) {
    sStarted.push_back({priority, qz_h2g(image), bytes, procedure});
    // The caller's priority is passed on unchanged, and the planted script record goes along as
    // the task's last argument. Tests steer the name text through that record's mesHandle.
    sTask = kwlnTaskCreate(nullptr, "script", priority, task_test::logging_update, task_test::logging_destroy,
                           qz_g2h(kScrRecord));
    return sTask;
  };
  c.set_user_data = [](KwlnTask*, void* p) { sUserData = p; };
  c.set_text = [](int32_t handle, int32_t slot, const char* text) {
    // Handle, slot and text are joined by spaces, so handle 3, slot 0 and the name of unit 1 are
    // recorded as "3 0 Hero".
    sTexts.push_back(std::to_string(handle) + " " + std::to_string(slot) + " " + text);
  };
  // Just id 1 yields "Hero". An enemy's id, such as 256, would yield "?" and so show up in the
  // recorded text.
  c.battle_name = [](int32_t id) { return id == 1 ? "Hero" : "?"; };
  return c;
}

// The argument's return type picks the overload: "vp" goes with a scene's start, which returns
// nothing, and "ip" with its step, which returns an int32_t. The address that comes back is what
// the work's scene words hold.
GuestAddress g(void (*f)(void*)) { return qz_fn_h2g_sig(reinterpret_cast<const void*>(f), "vp"); }
GuestAddress g(int32_t (*f)(void*)) { return qz_fn_h2g_sig(reinterpret_cast<const void*>(f), "ip"); }

class BtlBossEventTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    // This has to come before the first use of w(), which goes through btlWork() and needs the
    // planted block.
    qz_guest_write32(kBtlWorkPointer, kWork);
    auto* gn = qz_guest_ptr<DatUnitGenus>(kGenus);
    std::memset(gn, 0, sizeof *gn);
    gn->kind = kDatGenusEnemy;
    w()->request.enemies = kGenus;
    std::memset(qz_g2h(kScrRecord), 0, sizeof(ScrProcessRecord));
    qz_guest_ptr<ScrProcessRecord>(kScrRecord)->mesHandle = 3;
    // The enemy script word lies outside the planted blocks, so its old value is kept here and put
    // back in TearDown.
    script_was_ = qz_guest_read32(kBtlEnemyScriptWord);
    qz_guest_write32(kBtlEnemyScriptWord, kScript);
    // Priority 10 is the base for the expectation that a script task starts at 9.
    battle_ = make("battle", 10);
    w()->battleTask = qz_h2g(battle_);
    // The table is handed over by address, so it is static and still exists after SetUp returns,
    // until TearDown takes it out again.
    static const BtlBossEventCalls calls = recording_calls();
    btlBossEventUseCalls(&calls);
    sStarted.clear();
    sTexts.clear();
    sUserData = nullptr;
    sTask = nullptr;
  }
  void TearDown() override {
    btlBossEventUseCalls(nullptr);
    qz_guest_write32(kBtlEnemyScriptWord, script_was_);
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  static BtlBossRecord* r() { return btlBossRecord(); }
  uint32_t script_was_ = 0;
  // Starts an encounter with a zeroed boss record and no queued scene. Procedures, scratch words
  // and phase pairs must be set after this call or they are wiped. The hero's action is kept,
  // since it lives in the work.
  static void set_encounter(uint16_t id) {
    qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = id;
    std::memset(r(), 0, sizeof(BtlBossRecord));
    w()->sceneInit = w()->sceneUpdate = w()->sceneArg = 0;
  }
  // An action with its unit planted in slot n.
  static GuestAddress add_action(int n, uint8_t side, uint16_t id, uint16_t flagsB = kBtlActBHasUnit) {
    const GuestAddress action = kActions + 0x1000u * static_cast<uint32_t>(n);
    const GuestAddress unit = kUnits + 0x1000u * static_cast<uint32_t>(n);
    std::memset(qz_g2h(action), 0, sizeof(BtlAction));
    std::memset(qz_g2h(unit), 0, sizeof(BtlUnit));
    BtlAction* a = btl_action_at(action);
    a->unit = unit;
    a->flagsB = flagsB;
    a->runningId = 100 + n;
    btl_unit_at(unit)->side = side;
    btl_unit_at(unit)->charId = id;
    return action;
  }
  // Ends the task made last and runs three kernel passes before returning, so the checks that
  // follow see a finished task. sTask still holds the old address afterwards and must not be ended
  // a second time.
  static void end_task() {
    kwlnTaskDestroy(sTask);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  KwlnTask* battle_ = nullptr;
};

TEST_F(BtlBossEventTest, APhaseProcedureStartsOnceAsAChildOfTheBattleTaskPerActionOccasion) {
  set_encounter(0x1A0);
  r()->procBattleStart = 4;
  r()->procActionStart = 5;
  // -1 means that the phase has no procedure, and a start for it is refused.
  r()->procActionEnd = -1;
  const GuestAddress hero = add_action(0, kBtlSideParty, 1);
  w()->heroAction = hero;
  const GuestAddress enemy = add_action(1, kBtlSideEnemy, 256);
  // Together with running id 101 this makes the occasion (101, 2), the pair the record is expected
  // to remember for the phase.
  btl_action_at(enemy)->turnCount = 2;

  EXPECT_EQ(btlBossStartScriptProcedure(enemy, kBtlBossPhaseActionEnd), 0) << "no procedure";
  EXPECT_TRUE(sStarted.empty());
  ASSERT_EQ(btlBossStartScriptProcedure(enemy, kBtlBossPhaseActionStart), 1);
  ASSERT_EQ(sStarted.size(), 1u);
  EXPECT_EQ(sStarted[0].priority, 9u) << "one below the battle task";
  EXPECT_EQ(sStarted[0].image, kScript);
  EXPECT_EQ(sStarted[0].procedure, 5);
  EXPECT_GT(sStarted[0].bytes, 0u);
  EXPECT_EQ(sUserData, qz_g2h(hero)) << "the hero's action, whichever action starts it";
  EXPECT_EQ(sTexts, std::vector<std::string>{"3 0 Hero"});
  EXPECT_EQ(sTask->parent, qz_h2g(battle_));
  EXPECT_EQ(r()->eventTask, qz_h2g(sTask));
  // Index 1 belongs to the action start phase. The start is remembered per phase, as the acting
  // action's running id and turn count.
  EXPECT_EQ(r()->phaseActionId[1], 101);
  EXPECT_EQ(r()->phaseActionTurn[1], 2);

  // The same occasion again: nothing; the next turn of the same action starts it again.
  EXPECT_EQ(btlBossStartScriptProcedure(enemy, kBtlBossPhaseActionStart), 0);
  // The occasion becomes (101, 3) while (101, 2) is stored, so the procedure may start again. The
  // first task has not been ended, which shows that a task still on record does not block a new
  // start.
  btl_action_at(enemy)->turnCount = 3;
  qz_guest_ptr<ScrProcessRecord>(kScrRecord)->mesHandle = -1;
  EXPECT_EQ(btlBossStartScriptProcedure(enemy, kBtlBossPhaseActionStart), 1);
  EXPECT_EQ(sTexts.size(), 1u) << "a script without a message handle gets no name";
  // The battle start of the hero's first action runs once: the phase pairs start at 0.
  EXPECT_EQ(btlBossStartScriptProcedure(hero, kBtlBossPhaseBattleStart), 1);
  // The first call stored the hero's pair, id 100 and turn 0, so this one finds the same occasion
  // and is refused.
  EXPECT_EQ(btlBossStartScriptProcedure(hero, kBtlBossPhaseBattleStart), 0);
  EXPECT_EQ(sStarted.back().procedure, 4);
}

TEST_F(BtlBossEventTest, TheEventTaskIsForgottenOnceItHasEnded) {
  set_encounter(0x1A0);
  r()->procActionEnd = 7;
  const GuestAddress a = add_action(0, kBtlSideEnemy, 256);
  EXPECT_EQ(btlBossIsEventTaskRunning(), 0);
  EXPECT_EQ(btlBossHasEventTask(), 0);
  ASSERT_EQ(btlBossStartScriptProcedure(a, kBtlBossPhaseActionEnd), 1);
  EXPECT_EQ(btlBossIsEventTaskRunning(), 1);
  end_task();
  // The order of these checks matters. btlBossHasEventTask reports just what is recorded, and it
  // is btlBossIsEventTaskRunning that finds the task gone and clears the record. Swapped, the
  // first check would already give 0.
  EXPECT_EQ(btlBossHasEventTask(), 1) << "without asking whether the task lives";
  EXPECT_EQ(btlBossIsEventTaskRunning(), 0);
  EXPECT_EQ(r()->eventTask, 0u);
  EXPECT_EQ(btlBossHasEventTask(), 0);
}

int sSceneStarts = 0, sSceneSteps = 0;
void scene_start(void*) { ++sSceneStarts; }
// Returning 0 ends the scene at its first step, so one update is enough to empty the queue.
int32_t scene_step(void*) {
  ++sSceneSteps;
  return 0;
}

TEST_F(BtlBossEventTest, AQueuedSceneWaitsWhileAnEventTaskIsRecordedAndRunsAtTheNextActionEnd) {
  set_encounter(0x1A1);
  r()->procActionStart = -1;
  r()->procActionEnd = 2;
  const GuestAddress a = add_action(0, kBtlSideEnemy, 257);
  sSceneStarts = sSceneSteps = 0;
  btlVoiceQueueScene(g(scene_start), g(scene_step), a);
  ASSERT_EQ(btlBossStartScriptProcedure(a, kBtlBossPhaseActionStart), 0) << "no ACTSTART procedure";
  // An ACTSTART task still recorded at the action end: the ACTEND procedure starts and the scene
  // waits.
  r()->procActionStart = 1;
  // Same action and same turn as the refused try above, yet it starts: a phase without a procedure
  // leaves its pair unrecorded.
  ASSERT_EQ(btlBossStartScriptProcedure(a, kBtlBossPhaseActionStart), 1);
  // The action end has its own phase pair, so its procedure 2 may start although the action start
  // just ran for the same action and turn. Its task replaces the earlier one both in the record
  // and in sTask, so end_task below ends this one, and the wait follows it alone.
  EXPECT_EQ(btlVoiceStartActionEndEvent(a), 1);
  EXPECT_EQ(sStarted.back().procedure, 2) << "the ACTEND procedure, not the scene";
  EXPECT_EQ(btlVoiceUpdateActionEndEvent(), 1);
  end_task();
  EXPECT_EQ(btlVoiceUpdateActionEndEvent(), 0) << "the task is gone: the wait ends";
  EXPECT_EQ(sSceneStarts + sSceneSteps, 0) << "the scene neither started nor stepped";
  EXPECT_EQ(btlVoiceHasQueuedScene(), 1);
  // The next action end: no task recorded, the scene starts and steps to its end.
  EXPECT_EQ(btlVoiceStartActionEndEvent(a), 1);
  // The action end procedure is not started again, because its pair still matches action 100 at
  // turn 0. With no task on record either, the queued scene gets its turn.
  EXPECT_EQ(sSceneStarts, 1);
  EXPECT_EQ(btlVoiceUpdateActionEndEvent(), 0);
  EXPECT_EQ(sSceneSteps, 1);
  EXPECT_EQ(btlVoiceHasQueuedScene(), 0);
}

TEST_F(BtlBossEventTest, KillsAndEnduresQueueEachEncountersSceneUnderItsConditions) {
  struct Scene {
    GuestAddress start, step;
  };
  const Scene s1A1{g(btlBossVoiceScene1A1Init), g(btlBossVoiceScene1A1Update)};
  const Scene s1A4k{g(func_002eba50), g(func_002ebec0)}, s1A4e{g(func_002eabf0), g(func_002eb250)};
  const Scene s1A6{g(func_002ee640), g(func_002eea10)}, s1A7{g(func_002ef000), g(func_002ef250)};
  const Scene s1A8{g(func_002f0ea0), g(func_002f14a0)}, s1B1{g(func_002f5660), g(func_002f5870)};
  const Scene s1B4{g(func_002f6840), g(func_002f6ab0)};
  // Marks a scene queued earlier. The two addresses are just compared and not run, so they need no
  // functions behind them.
  const Scene old{0x1F0A000, 0x1F0A004};
  const Scene none{0, 0};
  struct Case {
    uint16_t encounter, enemy;
    int32_t endure;
    bool queued;  // a scene is queued already
    Scene want;
    bool actionArg;  // else 0 (or the old scene's argument when nothing was queued)
  };
  // Each row gives the encounter, the enemy's id, whether it endured (1) or was killed (0),
  // whether a scene is already queued, and the outcome. Some scenes replace a queued one, as with
  // 258 in 0x1A1, while others give way and leave the old one, as with 266 in 0x1A6.
  const Case cases[] = {
      {0x1A1, 257, 1, false, s1A1, true},  {0x1A1, 258, 1, true, s1A1, true},  {0x1A1, 257, 0, false, none, false},
      {0x1A4, 261, 0, false, s1A4k, true}, {0x1A4, 262, 0, true, s1A4k, false}, {0x1A4, 261, 1, false, none, false},
      {0x1A4, 277, 1, true, s1A4e, true},  {0x1A6, 265, 1, false, s1A6, true},  {0x1A6, 266, 1, true, old, false},
      {0x1A7, 268, 1, false, s1A7, true},  {0x1A7, 267, 1, true, old, false},   {0x1A8, 279, 1, true, s1A8, true},
      {0x1A8, 269, 1, false, none, false}, {0x1B2, 240, 1, false, s1B1, true},  {0x1B3, 234, 1, false, none, false},
      {0x1B4, 241, 1, false, s1B4, true},  {0x1B4, 241, 1, true, old, false},   {0x1A0, 256, 1, false, none, false},
      {0x010, 257, 1, false, none, false},
  };
  for (const Case& c : cases) {
    set_encounter(c.encounter);
    const GuestAddress a = add_action(0, kBtlSideEnemy, c.enemy);
    if (c.queued) btlVoiceQueueScene(old.start, old.step, 0x1F0B000);
    btlBossRegisterVoiceScene(a, c.endure);
    const Scene& want = c.want.start ? c.want : (c.queued ? old : none);
    EXPECT_EQ(w()->sceneInit, want.start) << std::hex << c.encounter << " " << std::dec << c.enemy;
    EXPECT_EQ(w()->sceneUpdate, want.step) << std::hex << c.encounter << " " << std::dec << c.enemy;
    // Three outcomes are possible. A scene that names its action expects a; an old scene left in
    // place keeps 0x1F0B000; a new scene without an action expects 0 even over a queued one. The
    // row for 262 in 0x1A4 is that last case: its scene replaces the old one and the argument
    // drops to 0.
    const GuestAddress arg = c.actionArg ? a : (c.queued ? (c.want.start == old.start ? 0x1F0B000u : 0u) : 0u);
    EXPECT_EQ(w()->sceneArg, arg) << std::hex << c.encounter << " " << std::dec << c.enemy;
  }
  // Only an acting enemy unit counts.
  set_encounter(0x1A1);
  // Enemy 257 enduring in 0x1A1 queues a scene in the table above. Here the first call fails on
  // the party side and the second on the absent unit flag.
  btlBossRegisterVoiceScene(add_action(0, kBtlSideParty, 257), 1);
  btlBossRegisterVoiceScene(add_action(1, kBtlSideEnemy, 257, 0), 1);
  EXPECT_EQ(btlVoiceHasQueuedScene(), 0);
}

TEST_F(BtlBossEventTest, TheSummonersRetainersJoinOneListAndTheArcanaBossChoosesByItsPhaseTable) {
  set_encounter(0x1A8);
  // The upper half is filled to show that the count is just the low 16 bits: two joins give
  // 0xAB000002, not a changed upper half.
  btlBossScratch(r(), 60) = 0xAB000000;
  const GuestAddress a0 = add_action(0, kBtlSideEnemy, 278), a1 = add_action(1, kBtlSideEnemy, 280);
  btlBossRegisterVoiceScene(a0, 1);
  btlBossRegisterVoiceScene(a1, 1);
  EXPECT_EQ(btlBossScratch(r(), 48), a0);
  EXPECT_EQ(btlBossScratch(r(), 52), a1);
  EXPECT_EQ(btlBossScratch(r(), 60), 0xAB000002u);
  EXPECT_EQ(w()->sceneArg, a1) << "the later blow joins and names its action";
  const GuestAddress a2 = add_action(2, kBtlSideEnemy, 279), a3 = add_action(3, kBtlSideEnemy, 279);
  btlBossRegisterVoiceScene(a2, 1);
  btlBossRegisterVoiceScene(a3, 1);
  EXPECT_EQ(btlBossScratch(r(), 56), a2);
  // The places are +48, +52 and +56, and the next word, +60, holds the count itself. A fourth
  // entry would land on it, so a3 is left out and the count stays at 3.
  EXPECT_EQ(btlBossScratch(r(), 60), 0xAB000003u) << "three places; the count is not overwritten";

  // 0x1AC: the phase-change scene while the current phase names a next one, else the last one.
  const uint16_t table[] = {7, 0, 0, 0, 0, 0};  // phase 0 goes on to 7, phases 1 and 2 are last
  std::memcpy(qz_g2h(kBtlBoss1ACPhaseTable), table, sizeof table);
  for (uint32_t phase : {0u, 2u}) {
    set_encounter(0x1AC);
    // The upper half is again filler: the phase is read from the low 16 bits, 0 or 2, and the
    // whole word would index far outside the table.
    btlBossScratch(r(), 52) = 0x55550000u | phase;
    const GuestAddress a = add_action(0, kBtlSideEnemy, 273);
    btlBossRegisterVoiceScene(a, static_cast<int32_t>(phase == 0 ? 0 : 1));
    EXPECT_EQ(w()->sceneInit, phase == 0 ? g(func_002f2b90) : g(func_002f3320)) << phase;
    EXPECT_EQ(w()->sceneUpdate, phase == 0 ? g(func_002f3190) : g(func_002f3520)) << phase;
    EXPECT_EQ(w()->sceneArg, a);
    btlBossRegisterVoiceScene(add_action(1, kBtlSideEnemy, 273), 0);
    EXPECT_EQ(w()->sceneArg, a) << "only if free";
  }
  // 0x1B4 clears its scratch +56 as it queues.
  set_encounter(0x1B4);
  // Set after set_encounter, which zeroes the record, so that the 0 found below can only come from
  // the registration.
  btlBossScratch(r(), 56) = 9;
  btlBossRegisterVoiceScene(add_action(0, kBtlSideEnemy, 241), 1);
  EXPECT_EQ(btlBossScratch(r(), 56), 0u);
}

TEST_F(BtlBossEventTest, TheBattleStartWaitsForItsProcedureOnceAndGoesOnWithoutOne) {
  BtlStateBlock block{};
  const GuestAddress hero = add_action(0, kBtlSideParty, 1);
  w()->heroAction = hero;
  set_encounter(0x1A2);
  // These follow set_encounter because it would overwrite them with zeros, and -1 is what marks a
  // phase without a procedure.
  r()->procBattleStart = r()->procActionStart = r()->procActionEnd = -1;
  EXPECT_EQ(btlMainUpdateStateStart(&block), kBtlStateAction) << "no procedure: on in the first idle pass";
  EXPECT_TRUE(sStarted.empty());

  // Clearing the record again also clears its phase pairs, so the battle start of the same hero
  // action may run here.
  set_encounter(0x1A2);
  r()->procBattleStart = 6;
  EXPECT_EQ(btlMainUpdateStateStart(&block), 0) << "the procedure started";
  EXPECT_EQ(btlMainUpdateStateStart(&block), 0) << "its task runs";
  end_task();
  // The start stored the hero's pair, id 100 and turn 0. Once the task is gone, the next pass is
  // refused a second start and moves on to the action state instead of looping on the procedure.
  EXPECT_EQ(btlMainUpdateStateStart(&block), kBtlStateAction) << "the phase pair blocks a second start";
  EXPECT_EQ(sStarted.size(), 1u);
}

}  // namespace
