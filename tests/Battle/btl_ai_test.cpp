// Battle AI decision: the condition cascade over the two blocks, the weighted choice with its
// less-or-equal skew, action words turned into commands, the record road with its picker and the
// fallback to the default picker, the script road for enemies and party members (procedure by
// index or by name, user data, the unit's name, the child task) and its release, and the AI state
// of a battle frame deciding on the real road. Actions, units, data units, the AI table and the
// default entry are planted in guest memory; randoms, collections and the script service are
// recording stand-ins (the script task is a real kernel task).
#include "Battle/btl_ai.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Text/itfMesMng.h"
#include "battle_data_fixture.h"

namespace {

constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B50000, kDataUnits = 0x1B60000;
constexpr GuestAddress kAiTable = 0x1B70000, kEnemyScript = 0x1B80000, kPartyScript = 0x1B84000,
                       kScrRecord = 0x1B88000, kNames = 0x1B89000;

struct Recorded {
  std::vector<int32_t> rolls;  // answers of the random stand-in, in order (then 0)
  std::vector<int32_t> asked;  // its n
  std::vector<GuestAddress> candidates;
  int32_t skillClass = 0;
  std::vector<std::string> names;  // procedure names looked up
  struct Start {
    uint32_t priority;
    GuestAddress image;
    int32_t procedure;
  };
  std::vector<Start> starts;
  bool refuse = false;
  KwlnTask* task = nullptr;
  void* userData = nullptr;
  std::vector<std::string> texts;
} sR;

int32_t rand_standin(int32_t n) {
  sR.asked.push_back(n);
  if (sR.rolls.empty()) return 0;
  const int32_t v = sR.rolls.front();
  sR.rolls.erase(sR.rolls.begin());
  return v;
}
int32_t collect_standin(GuestAddress, BtlTargetSelection* s, int32_t, int32_t) {
  std::memset(s->candidates, 0, sizeof s->candidates);
  s->count = static_cast<uint16_t>(sR.candidates.size());
  s->current = 0;
  for (size_t i = 0; i < sR.candidates.size(); ++i) s->candidates[i] = sR.candidates[i];
  return sR.skillClass;
}

BtlAiCalls recording_calls() {
  BtlAiCalls c = btlAiDefaultCalls();
  c.rand = rand_standin;
  c.collect_for_skill = collect_standin;
  c.find_procedure = [](const void*, uint32_t, const char* name) {
    sR.names.push_back(name);
    return 40 + static_cast<int32_t>(sR.names.size());
  };
  c.script_task = [](uint32_t priority, void* image, uint32_t, int32_t procedure) -> KwlnTask* {
    sR.starts.push_back({priority, qz_h2g(image), procedure});
    if (sR.refuse) return nullptr;
    sR.task = kwlnTaskCreate(nullptr, "ai script", priority, task_test::logging_update,
                             task_test::logging_destroy, qz_g2h(kScrRecord));
    return sR.task;
  };
  c.set_user_data = [](KwlnTask*, void* p) { sR.userData = p; };
  c.set_text = [](int32_t handle, int32_t slot, const char* text) {
    sR.texts.push_back(std::to_string(handle) + " " + std::to_string(slot) + " " + text);
  };
  c.battle_name = [](int32_t id) { return id == 3 ? "Mira" : "Member"; };
  return c;
}

class BtlAi : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
    qz_fn_register_sig(task_test::kUpdateFn, reinterpret_cast<const void*>(&task_test::logging_update), "ip");
    qz_fn_register_sig(task_test::kDestroyFn, reinterpret_cast<const void*>(&task_test::logging_destroy), "vp");
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kAiTable), 0, 32 * sizeof(BtlAiRecord));
    qz_guest_write32(kBtlAiTableWord, kAiTable);
    qz_guest_write32(kBtlEnemyAiScriptWord, kEnemyScript);
    qz_guest_write32(kBtlPartyAiScriptWord, kPartyScript);
    std::memset(qz_g2h(kScrRecord), 0, sizeof(ScrProcessRecord));
    qz_guest_ptr<ScrProcessRecord>(kScrRecord)->mesHandle = 3;
    std::memset(qz_g2h(kNames), 0, 19 * 32);
    qz_guest_write32(kMesNames16, kNames);
    // The default entry: weight 1, attack, picker 0.
    *qz_guest_ptr<BtlAiWeightedEntry>(kBtlAiDefaultEntry) = {1, 0, 0x8000, 0};
    battle_ = kwlnTaskCreate(nullptr, "battle", 10, task_test::logging_update, task_test::logging_destroy, nullptr);
    work()->battleTask = qz_h2g(battle_);
    sR = Recorded{};
    static const BtlAiCalls calls = recording_calls();
    btlAiUseCalls(&calls);
  }
  void TearDown() override {
    btlAiUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  static BtlWork* work() { return qz_guest_ptr<BtlWork>(kWork); }
  // Action i: a unit of `side` with id `id` on the field whose data unit is enemy 10 + i.
  static GuestAddress action(int i, uint8_t side, uint16_t id) {
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDataUnits + 80 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, 80);
    plant_enemy(10 + i, 100, 50);
    datUnitInit(qz_guest_ptr<DatUnit>(d), 1, 10 + i);
    BtlAction* r = btl_action_at(a);
    r->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
    r->unit = u;
    r->uid = 500 + i;
    BtlUnit* un = qz_guest_ptr<BtlUnit>(u);
    un->side = side;
    un->charId = id;
    un->datUnit = d;
    un->options = kBtlUnitOptOnField;
    r->next = work()->actionList;
    work()->actionList = a;
    return a;
  }
  static BtlAiRecord& record(uint16_t id) { return *qz_guest_ptr<BtlAiRecord>(kAiTable + sizeof(BtlAiRecord) * id); }
  static DatUnit* data(GuestAddress a) {
    return qz_guest_ptr<DatUnit>(qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit)->datUnit);
  }
  static BtlCommand& cmd(GuestAddress a) { return btl_action_at(a)->command; }
  KwlnTask* battle_ = nullptr;
};

// A condition word: 'T' a condition that holds for the asker (its data unit's id), 'F' one that
// does not, '-' an empty slot, 'X' an index past the table.
uint32_t word(char c, int32_t id) {
  constexpr uint32_t kMyId = 55u << 24;
  switch (c) {
    case 'T': return kMyId | static_cast<uint32_t>(id);
    case 'F': return kMyId | static_cast<uint32_t>(id + 100);
    case 'X': return 0x7Fu << 24 | static_cast<uint32_t>(id);
    default: return 0;
  }
}

TEST_F(BtlAi, TheCascadeTakesTheFirstApplicableOutcomeThenTheDefaultThenTheSecondBlock) {
  struct Case {
    const char* c0;
    uint8_t b0[8];  // all three, 1+2, 1+3, 2+3, 1, 2, 3, default
    const char* c1;
    uint8_t b1[8];
    uint8_t row;
  };
  constexpr uint8_t N = kBtlAiNoOutcome;
  const Case cases[] = {
      {"TT-", {2, 1, 0, 0, 0, 0, 0, N}, "---", {N, N, N, N, N, N, N, N}, 1},  // third empty: never "all three"
      {"TTT", {N, N, 2, 0, 0, 0, 0, N}, "---", {N, N, N, N, N, N, N, N}, 2},  // an 8 looks further
      {"TFT", {0, 0, 1, 2, 2, 2, 2, N}, "---", {N, N, N, N, N, N, N, N}, 1},
      {"FTT", {0, 0, 0, 2, 1, 1, 1, 0}, "---", {N, N, N, N, N, N, N, N}, 2},
      {"FFT", {0, 0, 0, 0, 0, 0, 2, 1}, "---", {N, N, N, N, N, N, N, N}, 2},
      {"FFF", {2, 2, 2, 2, 2, 2, 2, 1}, "---", {N, N, N, N, N, N, N, N}, 1},
      {"X-T", {0, 0, 0, 0, 2, 0, 1, N}, "---", {N, N, N, N, N, N, N, N}, 1},  // past the table: false
      {"TTT", {N, N, N, N, N, N, N, N}, "FFT", {0, 0, 0, 0, 0, 0, N, 2}, 2},  // block 1 when block 0 gives none
      {"TTT", {N, N, N, N, N, N, N, N}, "TTT", {N, N, N, N, N, N, N, N}, 0},  // neither: row 0
  };
  const GuestAddress me = action(0, 1, 4);
  for (const Case& c : cases) {
    BtlAiRecord& r = record(4);
    const char* pats[2] = {c.c0, c.c1};
    const uint8_t* outs[2] = {c.b0, c.b1};
    for (int b = 0; b < 2; ++b) {
      for (int k = 0; k < 3; ++k) r.blocks[b].conditions[k] = word(pats[b][k], 10);
      std::memcpy(r.blocks[b].outcomes, outs[b], 8);
    }
    EXPECT_EQ(btlAICommandPickTableAction(me), c.row) << c.c0 << " / " << c.c1;
  }
}

TEST_F(BtlAi, TheWeightedChoiceWalksRunningTotalsWithLessOrEqual) {
  struct Case {
    uint8_t weights[5];
    std::vector<int> counts;  // chosen per entry over every roll 0..sum-1
  };
  const Case cases[] = {
      {{50, 50, 0, 0, 0}, {51, 49, 0, 0, 0}},
      {{0, 0, 0, 0, 7}, {0, 0, 0, 0, 7}},
      {{3, 0, 4, 0, 0}, {4, 0, 3, 0, 0}},
      {{2, 3, 4, 0, 0}, {3, 3, 3, 0, 0}},  // the middle one gets its weight, the last one fewer
  };
  const GuestAddress me = action(0, 1, 6);
  for (const Case& c : cases) {
    int sum = 0;
    for (int i = 0; i < 5; ++i) {
      record(6).rows[1][i].weight = c.weights[i];
      sum += c.weights[i];
    }
    std::vector<int> counts(5, 0);
    for (int roll = 0; roll < sum; ++roll) {
      sR.rolls = {roll};
      sR.asked.clear();
      const GuestAddress e = btlAISelectWeightedEntry(me, 1);
      ASSERT_EQ(sR.asked, std::vector<int32_t>{sum});
      const auto i = static_cast<int>((e - qz_h2g(&record(6).rows[1][0])) / sizeof(BtlAiWeightedEntry));
      ASSERT_TRUE(i >= 0 && i < 5) << roll;
      ++counts[static_cast<size_t>(i)];
    }
    EXPECT_EQ(counts, c.counts);
  }
  // All weights 0: the default entry, and no roll.
  std::memset(record(6).rows[2], 0, sizeof record(6).rows[2]);
  sR.asked.clear();
  EXPECT_EQ(btlAISelectWeightedEntry(me, 2), kBtlAiDefaultEntry);
  EXPECT_TRUE(sR.asked.empty());
}

TEST_F(BtlAi, ActionWordsBecomeCommands) {
  const GuestAddress me = action(0, 1, 4);
  enemy(10).attackSkill = 77;
  enemy(10).skills[3] = 194;  // its only skill of 192..197
  struct Case {
    uint16_t word;
    int16_t kind;
    uint16_t skill;
    int16_t summon;
    int16_t message;
  };
  const Case cases[] = {
      {0x8000, 1, 77, 0, 0},      {0x8001, 6, 0, 0, 0},    {0x8002, 7, 0, 0, 0},     {0x8003, 2, 0x8003, 0, 0},
      {0x8004, 2, 194, 0, 0},     {0x8005, 0, 0, 0, 0},    {0x8006, 11, 0, 0, 0},    {0x8007, 8, 0, 0, 0},
      {0x8008, 12, 0, 0, 0},      {0x8009, 2, 0x8009, 0, 0}, {0x1123, 9, 0x155, 0x123, 0}, {0x2005, 7, 0, 0, 5},
      {0x0123, 2, 0x123, 0, 0},   {0x3001, 2, 0x3001, 0, 0}, {0xF00F, 2, 0xF00F, 0, 0},
  };
  for (const Case& c : cases) {
    BtlCommand& k = cmd(me);
    btlTargetReset(&k);
    btl_action_at(me)->result.messageId = 0;
    func_002c6a00(me, &k, static_cast<int16_t>(c.word));
    EXPECT_EQ(k.kind, c.kind) << std::hex << c.word;
    EXPECT_EQ(k.skillId, c.skill) << std::hex << c.word;
    EXPECT_EQ(k.summonIds[0], c.summon) << std::hex << c.word;
    EXPECT_EQ(btl_action_at(me)->result.messageId, c.message) << std::hex << c.word;
  }
}

TEST_F(BtlAi, TheRecordRoadWritesTheChosenActionAndRunsItsPickerWithPickerZeroAsFallback) {
  const GuestAddress me = action(0, 1, 4), party = action(1, 0, 2);
  BtlAiRecord& r = record(4);
  std::memset(r.blocks[0].outcomes, kBtlAiNoOutcome, 8);
  r.blocks[0].outcomes[7] = 1;
  r.rows[1][0] = {3, 0, 0x0123, 7u << 24};  // skill 0x123 on itself (picker 7)
  r.rows[1][1] = {5, 0, 0x0124, 3u << 24};  // picker 3 finds nothing
  r.rows[1][2] = {2, 0, 0x0125, 0x50u << 24};  // past the picker table
  sR.candidates = {party};
  struct Case {
    int32_t roll;
    uint16_t skill;
    GuestAddress target;
  };
  const Case cases[] = {{0, 0x123, me}, {4, 0x124, party}, {9, 0x125, party}};
  for (const Case& c : cases) {
    sR.rolls = {c.roll};
    cmd(me).kind = 5;  // what the reset clears
    EXPECT_EQ(btlAICommandSetUnitAction(me, &cmd(me)), 1);
    EXPECT_EQ(cmd(me).kind, kBtlCommandSkill);
    EXPECT_EQ(cmd(me).skillId, c.skill);
    EXPECT_EQ(cmd(me).targetCount, 1);
    EXPECT_EQ(cmd(me).targets[0], c.target);
    EXPECT_EQ(cmd(me).aiScriptPending, 0);
  }
  EXPECT_TRUE(sR.starts.empty());
  // Units of other sides take the record road whatever the record's procedure says.
  const GuestAddress other = action(2, 2, 4);
  r.procedure = 9;
  sR.rolls = {0};
  btlAICommandSetUnitAction(other, &cmd(other));
  EXPECT_TRUE(sR.starts.empty());
  EXPECT_EQ(cmd(other).targets[0], other);
}

TEST_F(BtlAi, AnEnemyWithAProcedureDecidesThroughItsScriptUntilTheTaskEnds) {
  const GuestAddress me = action(0, 1, 5);
  record(5).procedure = 12;
  std::strcpy(qz_guest_ptr<char>(kNames + 19 * 5), "Slime");
  EXPECT_EQ(btlAICommandSetUnitAction(me, &cmd(me)), 1);
  ASSERT_EQ(sR.starts.size(), 1u);
  EXPECT_EQ(sR.starts[0].priority, 9u);  // the battle task's less one
  EXPECT_EQ(sR.starts[0].image, kEnemyScript);
  EXPECT_EQ(sR.starts[0].procedure, 12);
  EXPECT_TRUE(sR.names.empty());
  EXPECT_EQ(sR.userData, qz_g2h(me));
  EXPECT_EQ(sR.texts, std::vector<std::string>{"3 0 Slime"});
  EXPECT_EQ(qz_guest_ptr<KwlnTask>(qz_h2g(sR.task))->parent, qz_h2g(battle_));
  EXPECT_EQ(cmd(me).aiScriptTask, qz_h2g(sR.task));
  EXPECT_EQ(cmd(me).aiScriptPending, 1);
  EXPECT_EQ(func_002c7250(&cmd(me)), 1);
  EXPECT_EQ(btlAICommandTryReleaseProc(&cmd(me)), 0);
  kwlnTaskDestroy(sR.task);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  EXPECT_EQ(btlAICommandTryReleaseProc(&cmd(me)), 1);
  EXPECT_EQ(cmd(me).aiScriptPending, 0);
  EXPECT_EQ(cmd(me).aiScriptTask, 0u);
  EXPECT_EQ(func_002c7250(&cmd(me)), 0);
  // Nothing pending: released at once.
  EXPECT_EQ(btlAICommandTryReleaseProc(&cmd(me)), 1);
}

TEST_F(BtlAi, PartyMembersStartTheProcedureNamedByCharacterAndTactic) {
  struct Case {
    uint16_t id;
    uint8_t tactic;
    const char* name;
  };
  const Case cases[] = {{3, 0, "AI_PC_003_000"}, {10, 10, "AI_PC_00A_00A"}, {2, 7, "AI_PC_002_007"}};
  int n = 0;
  for (const Case& c : cases) {
    const GuestAddress a = action(n, 0, c.id);
    data(a)->aiTactic = c.tactic;
    sR.texts.clear();
    btlAICommandSetUnitAction(a, &cmd(a));
    ASSERT_EQ(sR.names.size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(sR.names.back(), c.name);
    EXPECT_EQ(sR.starts.back().image, kPartyScript);
    EXPECT_EQ(sR.starts.back().procedure, 41 + n);  // the index the look-up found
    EXPECT_EQ(sR.texts.front(), c.id == 3 ? "3 0 Mira" : "3 0 Member");
    ++n;
  }
}

TEST_F(BtlAi, AScriptTheServiceRefusesLeavesNothingPendingForTheNextTurn) {
  const GuestAddress a = action(0, 0, 3);
  sR.refuse = true;
  EXPECT_EQ(btlAICommandSetUnitAction(a, &cmd(a)), 1);
  EXPECT_EQ(cmd(a).aiScriptPending, 1);
  EXPECT_EQ(cmd(a).aiScriptTask, 0u);
  EXPECT_EQ(btlAICommandTryReleaseProc(&cmd(a)), 1);
  EXPECT_EQ(func_002c7250(&cmd(a)), 0);  // the next turn decides again
}

TEST_F(BtlAi, TheAiStateOfABattleFrameDecidesOnTheRealRoad) {
  btlAiUseCalls(nullptr);  // real randoms and target collection
  const GuestAddress me = action(0, 1, 4), party = action(1, 0, 2);
  // Skill 0x123 aims at one unit of the opposing side.
  skill(0x123).target[0] = 0;
  skill(0x123).target[1] = 0x2;
  BtlAiRecord& r = record(4);
  std::memset(r.blocks[0].outcomes, kBtlAiNoOutcome, 8);
  std::memset(r.blocks[1].outcomes, kBtlAiNoOutcome, 8);
  r.rows[0][3] = {9, 0, 0x0123, 0};
  btl_action_at(me)->flagsA = kBtlActAUpdate;
  btlActionSetState(me, kBtlActAI);
  btlActionUpdateAll();
  EXPECT_EQ(btl_action_at(me)->state, kBtlActReady);
  EXPECT_TRUE(btl_action_at(me)->flagsA & kBtlActADecided);
  EXPECT_EQ(cmd(me).kind, kBtlCommandSkill);
  EXPECT_EQ(cmd(me).skillId, 0x123);
  EXPECT_EQ(cmd(me).targetCount, 1);
  EXPECT_EQ(cmd(me).targets[0], party);
}

}  // namespace
