// AI condition table: percent thresholds, which units the side scans take (the asker, the dead,
// the down), the analysis and guard gates, the normal-hit check, turn and opening-side tests,
// the escape test, and the table's binding of index to condition.
#include "Battle/btl_ai_cond.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "battle_data_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B50000, kDataUnits = 0x1B60000;
constexpr uint32_t kWeak = 1u << 27, kNull = 1u << 24;

// Stand-ins for the providers: affinities and buff levels by data unit, the buff state by mask.
struct Provided {
  std::vector<std::pair<GuestAddress, uint32_t>> affinity;  // data unit -> word for every attribute
  std::vector<std::pair<GuestAddress, int32_t>> guard;      // data unit -> level of buffs 17 and 18
  uint32_t state_mask = 0;                                   // units in `stated` have this state
  std::vector<GuestAddress> stated;
  std::vector<GuestAddress> known;  // actions whose affinities the party has analysed
  std::vector<GuestAddress> state_asked;
} sP;

uint32_t affinity(DatUnit* d, int32_t) {
  for (auto& [u, w] : sP.affinity)
    if (u == qz_h2g(d)) return w;
  return 0;
}
int32_t buff_level(DatUnit* d, int32_t buff) {
  for (auto& [u, l] : sP.guard)
    if (u == qz_h2g(d) && (buff == 17 || buff == 18)) return l;
  return 0;
}
int32_t buff_state(DatUnit* d, uint32_t mask) {
  sP.state_asked.push_back(qz_h2g(d));
  for (GuestAddress u : sP.stated)
    if (u == qz_h2g(d) && (mask & sP.state_mask)) return 1;
  return 0;
}
int32_t element_known(GuestAddress a, int32_t) {
  const BtlUnit* u = qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit);
  if (u->side != 1) return 1;
  for (GuestAddress k : sP.known)
    if (k == a) return 1;
  return 0;
}

class AiCond : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    datClearCharIdBits();
    sP = Provided{};
    BtlAiCondCalls c = btlAiCondDefaultCalls();
    c.affinity = affinity;
    c.buff_level = buff_level;
    c.buff_state = buff_state;
    c.element_known = element_known;
    btlAiCondUseCalls(&c);
  }
  void TearDown() override {
    btlAiCondUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  // Action i: a unit of `side` in the battle whose data unit is a fresh enemy-kind unit of id
  // 10 + i with `hp` of `max_hp`, at the head of the action list.
  static GuestAddress action(int i, uint8_t side, uint16_t hp = 100, uint16_t max_hp = 100, uint8_t level = 7) {
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDataUnits + 80 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, 80);
    plant_enemy(10 + i, max_hp, 50).level = level;
    datUnitInit(qz_guest_ptr<DatUnit>(d), 1, 10 + i);
    qz_guest_ptr<DatUnit>(d)->hp = hp;
    BtlAction* r = btl_action_at(a);
    r->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
    r->unit = u;
    qz_guest_ptr<BtlUnit>(u)->side = side;
    qz_guest_ptr<BtlUnit>(u)->datUnit = d;
    BtlWork* w = qz_guest_ptr<BtlWork>(kWork);
    r->next = w->actionList;
    w->actionList = a;
    return a;
  }
  static DatUnit* data(GuestAddress a) {
    return qz_guest_ptr<DatUnit>(qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit)->datUnit);
  }
  static GuestAddress data_addr(GuestAddress a) { return qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit)->datUnit; }
};

TEST_F(AiCond, PercentThresholdsCompareHpAndSpTimesHundredWithTheParameter) {
  const GuestAddress a = action(0, 0, 50, 100);
  EXPECT_EQ(btlCond_MYHP(a, 50), 1);
  EXPECT_EQ(btlCond_MYHP(a, 49), 0);
  data(a)->hp = 51;
  EXPECT_EQ(btlCond_MYHP(a, 50), 0);
  EXPECT_EQ(btlCond_MYMP(a, 100), 1);  // full SP is at most 100 percent
  EXPECT_EQ(btlCond_MYMP(a, 99), 0);
  // The opposing "at least" test and the all-side sum.
  const GuestAddress e1 = action(1, 1, 30, 100), e2 = action(2, 1, 90, 100);
  EXPECT_EQ(btlCond_ENHP_O(a, 90), 1);
  EXPECT_EQ(btlCond_ENHP_O(a, 91), 0);
  EXPECT_EQ(btlCond_ENALLHP(a, 60), 1);  // 120 of 200
  EXPECT_EQ(btlCond_ENALLHP(a, 59), 0);
  data(e2)->badStatus = 0x80000;  // the dead leave the sum: 30 of 100
  EXPECT_EQ(btlCond_ENALLHP(a, 30), 1);
  EXPECT_EQ(btlCond_ENALLHP(a, 29), 0);
  (void)e1;
}

TEST_F(AiCond, OwnSideScansTakeTheAskerExceptTheIdAndBuffStateTests) {
  const GuestAddress me = action(0, 1, 10, 100);
  EXPECT_EQ(btlCond_FRHP(me, 20), 1);  // only the asker is low
  EXPECT_EQ(btlCond_FRID(me, 10), 0);  // its own id is not another unit's
  EXPECT_EQ(btlCond_ENID(me, 10), 0);
  sP.stated = {data_addr(me)};
  sP.state_mask = 0x4;
  EXPECT_EQ(btlCond_MYHOJO(me, 0x4), 1);
  EXPECT_EQ(btlCond_FRHOJO(me, 0x4), 0);
  const GuestAddress ally = action(1, 1);
  EXPECT_EQ(btlCond_FRID(me, 11), 1);
  sP.stated.push_back(data_addr(ally));
  EXPECT_EQ(btlCond_FRHOJO(me, 0x4), 1);
  data(ally)->badStatus = 0x80000;  // a dead ally is passed over
  EXPECT_EQ(btlCond_FRID(me, 11), 0);
  EXPECT_EQ(btlCond_FRHOJO(me, 0x4), 0);
  // A side-2 unit is its own side and opposes the party.
  const GuestAddress other = action(2, 2), party = action(3, 0);
  EXPECT_EQ(btlCond_ENID(other, 13), 1);
  EXPECT_EQ(btlCond_FRID(other, 10), 0);
  (void)party;
}

TEST_F(AiCond, BadStatusScansSkipTheDeadUnlessAskedForDeath) {
  const GuestAddress me = action(0, 0), ally = action(1, 0), enemy = action(2, 1);
  data(ally)->badStatus = 0x80000 | 0x1;
  EXPECT_EQ(btlCond_FRBAD(me, 0x80000), 1);
  EXPECT_EQ(btlCond_FRBAD(me, 0x1), 0);
  data(ally)->badStatus = 0x1;
  EXPECT_EQ(btlCond_FRBAD(me, 0x1), 1);
  // Every living opposing unit: vacuously true with none alive.
  EXPECT_EQ(btlCond_ENBAD_ALL(me, 0x2), 0);
  data(enemy)->badStatus = 0x2;
  EXPECT_EQ(btlCond_ENBAD_ALL(me, 0x2), 1);
  data(enemy)->badStatus = 0x80000;
  EXPECT_EQ(btlCond_ENBAD_ALL(me, 0x2), 1);
  EXPECT_EQ(btlCond_ENCNT(me, 0), 1);
  EXPECT_EQ(btlCond_FRCNT(me, 1), 0);  // two living own-side units
}

TEST_F(AiCond, AnalysisAndGuardGatesOfTheOpposingAffinityScans) {
  const GuestAddress me = action(0, 0), enemy = action(1, 1);
  sP.affinity = {{data_addr(enemy), kWeak | kNull}};
  // Unanalysed: the normal-hit scan counts it at once although it nulls the attribute; the weak
  // scan of analysed units skips it; the plain weak scan takes it.
  EXPECT_EQ(btlCond_ENNOMAL(me, 5), 1);
  EXPECT_EQ(btlCond_ENWEAK_PAI(me, 5), 0);
  EXPECT_EQ(btlCond_ENWEAK(me, 5), 1);
  sP.known = {enemy};
  EXPECT_EQ(btlCond_ENNOMAL(me, 5), 0);  // analysed: the null bit decides
  EXPECT_EQ(btlCond_ENWEAK_PAI(me, 5), 1);
  sP.known.clear();
  FUN_0017b1e0(11);  // the enemy id's bit counts as analysed too
  EXPECT_EQ(btlCond_ENWEAK_PAI(me, 5), 1);
  EXPECT_EQ(btlCond_ENWEAK_DW_PAI(me, 5), 0);  // not down
  data(enemy)->badStatus = 0x100000;
  EXPECT_EQ(btlCond_ENWEAK_DW_PAI(me, 5), 1);
  EXPECT_EQ(btlCond_ENWEAK_ST_PAI(me, 5), 0);  // down units are skipped
  // A guard buff: buff 18 hides a magic attribute, not a physical one or attribute 7.
  data(enemy)->badStatus = 0;
  sP.guard = {{data_addr(enemy), 1}};
  EXPECT_EQ(btlCond_ENWEAK_PAI(me, 5), 0);
  EXPECT_EQ(btlCond_ENWEAK_PAI(me, 7), 1);
  EXPECT_EQ(btlCond_ENWEAK(me, 5), 1);  // the plain scan has no gate
}

TEST_F(AiCond, NormalHitCheck) {
  const GuestAddress p = action(0, 0), e = action(1, 1);
  FUN_0017b1e0(11);
  EXPECT_EQ(btlAICommandNomalCheckNoGate(e, 0), 1);
  EXPECT_EQ(btlAICommandNomalCheckNoGate(e, -1), 1);  // no attribute: affinity 0
  data(e)->flags |= 0x200;  // an enemy whose physical hits are not normal
  EXPECT_EQ(btlAICommandNomalCheckNoGate(e, 1), 0);
  EXPECT_EQ(btlAICommandNomalCheckNoGate(e, 3), 1);
  enemy(10).skills[0] = 545;  // the party unit holds a skill that changes physical hits
  EXPECT_EQ(btlCond_MYNOMAL(p, 2), 0);
  EXPECT_EQ(btlCond_MYNOMAL(p, 4), 1);
  sP.affinity = {{data_addr(p), 1u << 26}};  // absorb
  EXPECT_EQ(btlCond_MYNOMAL(p, 4), 0);
  EXPECT_EQ(btlCond_MYNOMAL(p, 16), 1);  // 16..18 read as a plain 100
  sP.affinity.clear();
  sP.guard = {{data_addr(p), 1}};
  EXPECT_EQ(btlCond_MYNOMAL(p, 4), 0);            // gate 1 sees the guard
  EXPECT_EQ(btlAICommandNomalCheckNoGate(p, 4), 1);  // without the gate it does not
}

TEST_F(AiCond, TurnOpeningSideAndLevelTests) {
  const GuestAddress me = action(0, 0, 100, 100, 10), e = action(1, 1, 100, 100, 10);
  BtlWork* w = qz_guest_ptr<BtlWork>(kWork);
  w->openingSide = 1;
  EXPECT_EQ(btlCond_SENSEI(me, 0), 1);
  EXPECT_EQ(btlCond_SENSEI(e, 0), 0);
  w->openingSide = 2;
  EXPECT_EQ(btlCond_SENSEI(e, 0), 1);
  btl_action_at(e)->turnCount = 1;
  EXPECT_EQ(btlCond_SENSEI(e, 0), 0);  // the second turn
  EXPECT_EQ(btlCond_TURN(me, 0), 1);
  EXPECT_EQ(btlCond_TURN(e, 0), 0);
  EXPECT_EQ(btlCond_TURN_O(e, 1), 1);
  EXPECT_EQ(btlCond_TURN_O(e, 2), 0);
  EXPECT_EQ(btlCond_ENOVERLV(me, 0), 1);  // equal levels
  EXPECT_EQ(btlCond_ENOVERLV(me, 1), 0);
  enemy(11).level = 13;
  datUnitInit(data(e), 1, 11);
  EXPECT_EQ(btlCond_ENOVERLV(me, 3), 1);
  EXPECT_EQ(btlCond_ENOVERLV(me, 4), 0);
  EXPECT_EQ(btlCond_ENOVERLV(e, 0), 0);  // the party is below
  EXPECT_EQ(btlCond_MYLV_O(e, 13), 1);
  EXPECT_EQ(btlCond_ENLV_O(e, 11), 0);
  EXPECT_EQ(btlCond_ENLV_O(e, 10), 1);
}

TEST_F(AiCond, EscapeNeedsTheEncountersFleeBitAndAFreeUnit) {
  const GuestAddress e = action(0, 1);
  EXPECT_EQ(btlCond_ESCAPE(e, 0), 0);
  encounter(0).flags = 1;
  EXPECT_EQ(btlCond_ESCAPE(e, 0), 1);
  const struct {
    uint32_t status;
    uint16_t flagsA;
    int32_t want;
  } cases[] = {{0x1, 0, 0}, {0x200, 0, 0}, {0x80000, 0, 0}, {0x2, 0, 1}, {0x100000, 0, 1}, {0, 0x80, 0}};
  for (const auto& c : cases) {
    data(e)->badStatus = c.status;
    btl_action_at(e)->flagsA = c.flagsA;
    EXPECT_EQ(btlCond_ESCAPE(e, 0), c.want) << std::hex << c.status << " " << c.flagsA;
  }
}

TEST_F(AiCond, LastCommandTestsAndTheTableIndex) {
  const GuestAddress me = action(0, 0), e = action(1, 1);
  BtlCommand& c = btl_action_at(e)->command;
  c.savedKind = 2;
  c.savedSkill = 40;
  skill(40).target[0] = 2;
  EXPECT_EQ(btlCond_ENUSESKIL(me, 40), 1);
  EXPECT_EQ(btlCond_ENGROUP(me, 0), 1);
  EXPECT_EQ(btlCond_FRUSESKIL(me, 40), 0);
  c.savedKind = 3;  // an item: no skill was used
  EXPECT_EQ(btlCond_ENUSESKIL(me, 40), 0);
  c.savedSkill = 500;  // past the skill rows: no range
  EXPECT_EQ(btlCond_MYGROUP(e, 0), 0);
  // Index k of the table is condition k.
  EXPECT_EQ(btlAiCondByIndex(0), nullptr);
  EXPECT_EQ(btlAiCondByIndex(1), &btlCond_MYHP);
  EXPECT_EQ(btlAiCondByIndex(19), &btlCond_ESCAPE);
  EXPECT_EQ(btlAiCondByIndex(45), &btlCond_MYHREC);
  EXPECT_EQ(btlAiCondByIndex(71), &btlCond_MYHOJO);
  EXPECT_EQ(btlAiCondByIndex(72), nullptr);
}

TEST_F(AiCond, TheTableWordsThatTheForcedCommandCallsReachTheConditions) {
  // Console addresses in word 0 of rows 1..71, then the program's own patch rows bind them.
  for (uint32_t i = 0; i < kBtlAiCondCount; ++i) qz_guest_write32(kBtlAiCondTable + 12 * i, i ? 0x2C1000 + 16 * i : 0);
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
    if (loc >= kBtlAiCondTable && loc < kBtlAiCondTable + 12 * kBtlAiCondCount) rows.push_back(qzpc_patch_table[i]);
  }
  ASSERT_EQ(rows.size(), 71u);
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  const auto call = [](GuestAddress word, GuestAddress a, int32_t p) {
    return qz_fn_call_target<int32_t(int32_t, int32_t)>(qz_guest_read32(word), qz_fn_sig_parse("iii"))(
        static_cast<int32_t>(a), p);
  };
  const GuestAddress me = action(0, 1, 100), ally = action(1, 1, 100);
  EXPECT_EQ(call(kBtlCondEscapeWord, me, 0), 0);
  encounter(0).flags = 1;
  EXPECT_EQ(call(kBtlCondEscapeWord, me, 0), 1);
  EXPECT_EQ(call(kBtlCondFrCntWord, me, 1), 0);  // two living
  data(ally)->badStatus = 0x80000;
  EXPECT_EQ(call(kBtlCondFrCntWord, me, 1), 1);
  EXPECT_EQ(call(kBtlCondMyHrecWord, me, 0), 0);
  enemy(10).skills[2] = 195;
  EXPECT_EQ(call(kBtlCondMyHrecWord, me, 0), 1);
}

}  // namespace
