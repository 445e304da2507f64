// AI skill and item choosers: the best damage rule (a kill beats a non-kill, the least overkill,
// the least HP left, the first of equals), the heal misfit, the range filters and the mode
// cascade, the attack and recovery choices with their HP and ailment thresholds, the item
// choices of party members, and the usability reasons by targets with their message ids. Units,
// data units, skill and item rows are planted in guest memory; the damage prediction, the effect
// test, buff states, affinities and randoms are recording stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Battle/btl_ai.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "battle_data_fixture.h"

namespace {

constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B50000, kDataUnits = 0x1B60000;
constexpr GuestAddress kUsable = 0x1B90000;
constexpr uint32_t kNull = 1u << 24;

struct Recorded {
  std::map<int32_t, int32_t> change;  // predicted HP change by skill
  struct Call {
    int32_t skill;
    uint32_t options;
  };
  std::vector<Call> predicted;
  std::vector<int32_t> rolls, asked;
  int32_t collected = 0;
  std::map<GuestAddress, int32_t> effect;       // data unit -> effect answer
  std::map<GuestAddress, uint32_t> states;      // data unit -> buff states in place
  std::map<int32_t, uint32_t> affinity;         // attribute -> affinity word
} sR;

class AiChoose : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kUsable), 0, 224 * sizeof(DatUsableRecord));
    qz_guest_write32(kDatUsableTableWord, kUsable);
    sR = Recorded{};
    BtlAiCalls c = btlAiDefaultCalls();
    c.rand = [](int32_t n) {
      sR.asked.push_back(n);
      const int32_t v = sR.rolls.empty() ? 0 : sR.rolls.front();
      if (!sR.rolls.empty()) sR.rolls.erase(sR.rolls.begin());
      return v;
    };
    c.predict = [](int32_t skill, DatUnit*, DatUnit*, int32_t count, int32_t outcome, int32_t kind, uint32_t options,
                   int32_t part) {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(outcome, 1);
      EXPECT_EQ(kind, 1);
      EXPECT_EQ(part, 1);
      sR.predicted.push_back({skill, options});
      return sR.change[skill];
    };
    c.collect_units = [](GuestAddress, BtlTargetSelection* s, int32_t, int32_t, int32_t) {
      s->count = static_cast<uint16_t>(sR.collected);
      return sR.collected;
    };
    c.would_have_effect = [](int32_t, DatUnit*, DatUnit* t, int32_t) { return sR.effect[qz_h2g(t)]; };
    c.buff_state = [](DatUnit* d, uint32_t mask) { return (sR.states[qz_h2g(d)] & mask) ? 1 : 0; };
    btlAiUseCalls(&c);
    BtlAiCondCalls k = btlAiCondDefaultCalls();
    k.affinity = [](DatUnit*, int32_t a) { return sR.affinity[a]; };
    k.buff_level = [](DatUnit*, int32_t) { return 0; };
    k.element_known = [](GuestAddress, int32_t) { return 1; };
    btlAiCondUseCalls(&k);
  }
  void TearDown() override {
    btlAiUseCalls(nullptr);
    btlAiCondUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  // Action i: a unit of `side` whose data unit is enemy 10 + i at `hp` of 100 with `skills`.
  static GuestAddress action(int i, uint8_t side, uint16_t hp = 100, std::initializer_list<uint16_t> skills = {}) {
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDataUnits + 80 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, 80);
    plant_enemy(10 + i, 100, 50, skills);
    datUnitInit(qz_guest_ptr<DatUnit>(d), 1, 10 + i);
    qz_guest_ptr<DatUnit>(d)->hp = hp;
    BtlAction* r = btl_action_at(a);
    r->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
    r->unit = u;
    qz_guest_ptr<BtlUnit>(u)->side = side;
    qz_guest_ptr<BtlUnit>(u)->datUnit = d;
    return a;
  }
  static DatUnit* data(GuestAddress a) {
    return qz_guest_ptr<DatUnit>(qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit)->datUnit);
  }
  static GuestAddress data_addr(GuestAddress a) { return qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit)->datUnit; }
  static void item(int32_t id, uint16_t skill) { qz_guest_ptr<DatUsableRecord>(kUsable)[id - 4000].skill = skill; }
  static void slot(int m, int k, uint16_t id, uint16_t count) {
    datGetItemSlotPtr(m, k)[0] = id;
    datGetItemSlotPtr(m, k)[1] = count;
  }
  static std::vector<int32_t> predicted_skills() {
    std::vector<int32_t> v;
    for (auto& c : sR.predicted) v.push_back(c.skill);
    return v;
  }
};

TEST_F(AiChoose, TheBestDamageSkillKillsWithTheLeastOverkillElseLeavesTheLeastHp) {
  const GuestAddress me = action(0, 1), t = action(1, 0, 30);
  sR.change = {{10, -29}, {11, -35}, {12, -31}, {13, -20}, {14, -20}, {15, -25}};
  skill(15).target[0] = 1;  // a group skill
  struct Case {
    std::vector<int32_t> list;
    int32_t filter;
    int32_t best;
  };
  const Case cases[] = {
      {{10, 11}, -1, 11},      // a kill (value -5) beats 1 HP left
      {{11, 12}, -1, 12},      // the lesser overkill (-1) beats -5
      {{12, 11}, -1, 12},
      {{13, 14}, -1, 13},      // equals: the first stays
      {{13, 10}, -1, 10},      // 1 HP left beats 10
      {{15, 13}, 0, 15},       // filter 0 keeps range 1 only
      {{15, 13}, 1, 13},       // filter 1 keeps range 0 only
      {{15, 13}, -1, 15},
      {{}, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(func_002c48a0(me, t, c.list.data(), static_cast<int32_t>(c.list.size()), c.filter), c.best)
        << c.list.size() << " " << c.filter;
  // Items stand for their skills (1..463 only) and predict plainly.
  item(4001, 10);
  item(4002, 0);
  item(4003, 11);
  sR.predicted.clear();
  const int32_t items[3] = {4001, 4002, 4003};
  EXPECT_EQ(func_002c4a90(me, t, items, 3, -1), 4003);
  ASSERT_EQ(predicted_skills(), (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(sR.predicted[0].options, 1u);
}

TEST_F(AiChoose, TheBestHealFitsTheMissingHp) {
  const GuestAddress me = action(0, 1), t = action(1, 0, 40);
  sR.change = {{192, 50}, {193, 70}, {194, 60}, {0, 60}};
  const std::vector<std::pair<std::vector<int32_t>, int32_t>> cases = {
      {{192, 193, 194}, 194}, {{192, 193}, 192}, {{193, 192}, 193}, {{0, 193}, 193}};
  for (const auto& [list, best] : cases) EXPECT_EQ(func_002c4c80(me, t, list.data(), 2 + (list.size() > 2), -1), best);
}

TEST_F(AiChoose, TheAttackChoiceKeepsNormalHitsAndCascadesOverTheRanges) {
  const GuestAddress t = action(1, 0, 30);
  set_attribute(0, 0);
  set_attribute(20, 3);
  set_attribute(21, 4);
  set_attribute(22, 1);   // physical
  set_attribute(23, 10);  // an ailment attribute: no attack element
  skill(21).target[0] = 1;
  sR.change = {{0, -5}, {20, -10}, {21, -50}, {22, -29}, {23, -30}};
  const GuestAddress me = action(0, 1, 100, {20, 21, 22, 23});
  struct Case {
    int32_t mode, magic;
    int32_t best;
  };
  for (const Case& c : {Case{1, 0, 22}, Case{0, 0, 21}, Case{2, 0, 21}, Case{1, 1, 20}}) {
    sR.predicted.clear();
    EXPECT_EQ(func_002c5030(me, t, c.mode, c.magic), c.best) << c.mode << " " << c.magic;
  }
  // The plain attack comes first when it hits normally; a null attribute keeps a skill out.
  sR.predicted.clear();
  func_002c5030(me, t, 2, 0);
  EXPECT_EQ(predicted_skills(), (std::vector<int32_t>{0, 20, 21, 22}));
  sR.affinity[0] = kNull;
  sR.affinity[4] = kNull;
  sR.predicted.clear();
  EXPECT_EQ(func_002c5030(me, t, 2, 0), 22);
  EXPECT_EQ(predicted_skills(), (std::vector<int32_t>{20, 22}));
  // Mode 0 with nothing of range 1 falls to range 0.
  const GuestAddress lone = action(2, 1, 100, {20});
  EXPECT_EQ(func_002c5030(lone, t, 0, 0), 20);
  // An attribute's skills: exactly that attribute; 16 is the recovery choice.
  sR.affinity.clear();
  EXPECT_EQ(func_002c5fc0(me, t, 3, 2), 20);
  EXPECT_EQ(func_002c5fc0(me, t, 7, 2), -1);
  data(t)->hp = 40;
  EXPECT_EQ(func_002c5fc0(me, t, 16, 2), -1);  // no recovery skill
}

TEST_F(AiChoose, TheRecoveryChoiceGoesByDeathThe60PercentLineAndAilments) {
  const GuestAddress t = action(1, 0, 60);
  sR.change = {{192, 40}};
  struct Case {
    std::initializer_list<uint16_t> skills;
    uint16_t hp;
    uint32_t status;
    int32_t best;
  };
  const Case cases[] = {
      {{192, 199, 204}, 60, 0, 192},        // exactly 60 %: the heal choice runs
      {{192, 199, 204}, 61, 0, 192},        // above it, not full
      {{192, 199, 204}, 61, 0x2, 199},      // above it with an ailment: a cure
      {{192, 204}, 61, 0x4, -1},            // no cure
      {{192, 199, 204}, 100, 0, -1},        // full
      {{192, 199, 204}, 100, 0x8, 199},
      {{192, 199, 204}, 40, 0x2, 192},      // below the line the ailment does not count
      {{192, 199, 204}, 0, 0x80000, 204},   // dead: a revival
      {{192, 199}, 0, 0x80000, -1},         // dead and no revival, whatever heals it has
  };
  int i = 2;
  for (const Case& c : cases) {
    const GuestAddress me = action(i++, 1, 100, c.skills);
    data(t)->hp = c.hp;
    data(t)->badStatus = c.status;
    EXPECT_EQ(func_002c5380(me, t, 2), c.best) << c.hp << " " << c.status;
  }
}

TEST_F(AiChoose, OnlyMembersTwoToTenChooseItems) {
  const GuestAddress me = action(0, 0), t = action(1, 0, 40);
  data(me)->charId = 2;
  item(4001, 192);
  item(4003, 193);
  sR.change = {{192, 30}, {193, 60}};
  slot(2, 0, 4001, 1);
  slot(2, 1, 4002, 0);
  slot(2, 2, 4003, 2);
  slot(2, 3, 4009, 1);
  slot(2, 4, 4011, 1);
  slot(2, 5, 4010, 0);
  struct Case {
    uint16_t hp;
    uint32_t status;
    int32_t best;
  };
  for (const Case& c : {Case{40, 0, 4003}, Case{0, 0x80000, 4009}, Case{80, 0x2, 4011}, Case{80, 0x10, -1},
                        Case{100, 0, -1}, Case{99, 0, 4001}}) {
    data(t)->hp = c.hp;
    data(t)->badStatus = c.status;
    EXPECT_EQ(func_002c59d0(me, t, 2), c.best) << c.hp << " " << c.status;
  }
  data(t)->hp = 40;
  data(t)->badStatus = 0;
  EXPECT_EQ(func_002c6300(me, t, 16, 2), 4003);
  set_attribute(193, 4);
  EXPECT_EQ(func_002c6300(me, t, 4, 2), 4003);
  EXPECT_EQ(func_002c6300(me, t, 3, 2), -1);
  data(me)->charId = 1;  // the hero uses no items here
  EXPECT_EQ(func_002c59d0(me, t, 2), -1);
  EXPECT_EQ(func_002c6300(me, t, 4, 2), -1);
}

TEST_F(AiChoose, UsabilityReasonsByTargetsAndTheirMessages) {
  const GuestAddress me = action(0, 1), a = action(1, 0), b = action(2, 0);
  BtlCommand& cmd = btl_action_at(me)->command;
  skill(30).flags = 0x08;
  // The usability by reach.
  EXPECT_EQ(func_002e4430(me, 31, 0), 0);  // no target check
  EXPECT_EQ(func_002e4430(me, 0, 0), 0);
  EXPECT_EQ(func_002e4430(me, 30, 0), 2);
  sR.collected = 1;
  EXPECT_EQ(func_002e4430(me, 30, 0), 0);
  skill(30).condition = 6;  // escape, and the encounter forbids it
  EXPECT_EQ(func_002e4430(me, 30, 0), 6);
  encounter(0).flags = 1;
  EXPECT_EQ(func_002e4430(me, 30, 0), 0);
  // Effects on the target list.
  EXPECT_EQ(func_002e4520(me, 30, 0), 4);  // no targets
  cmd.targets[0] = a;
  cmd.targets[1] = b;
  cmd.targetCount = 2;
  sR.effect = {{data_addr(a), 1}, {data_addr(b), 1}};
  EXPECT_EQ(func_002e4520(me, 30, 0), 4);  // no target stops the walk
  sR.effect[data_addr(b)] = 0xFFFF;
  EXPECT_EQ(func_002e4520(me, 30, 0), 0);
  sR.effect[data_addr(b)] = 0;
  EXPECT_EQ(func_002e4520(me, 30, 0), 0);
  // Buff states already in place on every target.
  skill(30).buffMask = 0x5;
  sR.states = {{data_addr(a), 0x5}, {data_addr(b), 0x1}};
  EXPECT_EQ(func_002e4520(me, 30, 0), 0);
  EXPECT_EQ(func_002e47a0(me, 30), 0);
  sR.states[data_addr(b)] = 0x7;
  EXPECT_EQ(func_002e4520(me, 30, 0), 3);
  EXPECT_EQ(func_002e47a0(me, 30), 3);
  skill(30).buffMask = 0x1001;
  sR.states = {{data_addr(a), 0x1001}, {data_addr(b), 0x1001}, {data_addr(me), 0x1000}};
  EXPECT_EQ(func_002e4520(me, 30, 0), 5);
  EXPECT_EQ(func_002e47a0(me, 30), 7);
  EXPECT_EQ(func_002e4910(me, 30), 0);  // the actor lacks bit 0
  sR.states[data_addr(me)] = 0x1001;
  EXPECT_EQ(func_002e4910(me, 30), 7);
  skill(30).flags = 0;
  EXPECT_EQ(func_002e4910(me, 30), 0);
  for (auto [reason, id] : std::vector<std::pair<int32_t, int32_t>>{
           {0, 0}, {1, 0}, {2, 200}, {3, 201}, {4, 202}, {5, 203}, {6, 204}, {7, 217}, {8, 0}})
    EXPECT_EQ(btlSkillGetUnusableMessageId(reason), id) << reason;
}

}  // namespace
