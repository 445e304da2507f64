// AI target pickers: the default picker's weighted HP choice and when it falls back to a uniform
// roll, the candidate selection's filters, keep-all, no-fallback and fallback, the simple pickers
// (lowest HP and level, the actor, its side, the appointed target, the collection modes), the
// HP-need choice with its ailment bonus, and the picker table's words on the forced-command road.
// Actions, units, data units, the weight rows and the skill table are planted in guest memory;
// randoms, candidate collection and affinities are recording stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Battle/btl_ai.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "battle_data_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B50000, kDataUnits = 0x1B60000;
constexpr uint32_t kWeak = 1u << 27;

struct Recorded {
  std::vector<int32_t> rolls;
  std::vector<int32_t> asked;
  std::vector<GuestAddress> candidates;  // what a collection gives
  int32_t skillClass = 0;
  std::vector<int32_t> extras;  // collection argument of each skill collection
  std::vector<int32_t> sides;   // sides of each unit collection
  std::vector<GuestAddress> weak;   // data units weak to every attribute
  std::vector<GuestAddress> known;  // enemies whose affinities are known
} sR;

int32_t rand_standin(int32_t n) {
  sR.asked.push_back(n);
  if (sR.rolls.empty()) return 0;
  const int32_t v = sR.rolls.front();
  sR.rolls.erase(sR.rolls.begin());
  return v;
}
void fill(BtlTargetSelection* s) {
  std::memset(s->candidates, 0, sizeof s->candidates);
  s->count = static_cast<uint16_t>(sR.candidates.size());
  s->current = 0;
  for (size_t i = 0; i < sR.candidates.size(); ++i) s->candidates[i] = sR.candidates[i];
}
bool in(const std::vector<GuestAddress>& v, GuestAddress a) {
  for (GuestAddress x : v)
    if (x == a) return true;
  return false;
}

class AiPick : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    datClearCharIdBits();
    sR = Recorded{};
    BtlAiCalls c = btlAiDefaultCalls();
    c.rand = rand_standin;
    c.collect_for_skill = [](GuestAddress, BtlTargetSelection* s, int32_t, int32_t extra) {
      sR.extras.push_back(extra);
      fill(s);
      return sR.skillClass;
    };
    c.collect_units = [](GuestAddress, BtlTargetSelection* s, int32_t sides, int32_t, int32_t) {
      sR.sides.push_back(sides);
      fill(s);
      return static_cast<int32_t>(s->count);
    };
    c.element_known = [](GuestAddress a, int32_t) { return in(sR.known, a) ? 1 : 0; };
    btlAiUseCalls(&c);
    BtlAiCondCalls k = btlAiCondDefaultCalls();
    k.affinity = [](DatUnit* d, int32_t) { return in(sR.weak, qz_h2g(d)) ? kWeak : 0u; };
    k.element_known = [](GuestAddress, int32_t) { return 1; };
    btlAiCondUseCalls(&k);
  }
  void TearDown() override {
    btlAiUseCalls(nullptr);
    btlAiCondUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  static BtlWork* work() { return qz_guest_ptr<BtlWork>(kWork); }
  // Action i: a unit of `side` in the battle whose data unit is enemy 10 + i at `hp` of 100.
  static GuestAddress action(int i, uint8_t side, uint16_t hp = 100, uint8_t level = 7) {
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDataUnits + 80 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, 80);
    plant_enemy(10 + i, 100, 50).level = level;
    datUnitInit(qz_guest_ptr<DatUnit>(d), 1, 10 + i);
    qz_guest_ptr<DatUnit>(d)->hp = hp;
    BtlAction* r = btl_action_at(a);
    r->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
    r->unit = u;
    r->uid = 900 + i;
    BtlUnit* un = qz_guest_ptr<BtlUnit>(u);
    un->side = side;
    un->datUnit = d;
    r->next = work()->actionList;
    work()->actionList = a;
    return a;
  }
  static DatUnit* data(GuestAddress a) {
    return qz_guest_ptr<DatUnit>(qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit)->datUnit);
  }
  static GuestAddress data_addr(GuestAddress a) { return qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit)->datUnit; }
  static BtlCommand& cmd(GuestAddress a) { return btl_action_at(a)->command; }
  static std::vector<GuestAddress> targets(GuestAddress a) {
    const BtlCommand& c = cmd(a);
    return {c.targets, c.targets + c.targetCount};
  }
  static void hp_weights(int n, std::vector<uint8_t> w) {
    for (size_t i = 0; i < w.size(); ++i) *qz_guest_ptr<uint8_t>(kBtlAiHpWeightRows + 4 * n + i) = w[i];
  }
};

TEST_F(AiPick, AnEnemysDamageSkillOnFewPartyMembersWeighsThemByFallingHpRatio) {
  const GuestAddress me = action(0, 1), a = action(1, 0, 30), b = action(2, 0, 90), c = action(3, 0, 60);
  skill(40).hpMode = 1;
  cmd(me).skillId = 40;
  sR.candidates = {a, b, c};
  hp_weights(3, {50, 30, 20});
  struct Case {
    int32_t roll;
    GuestAddress target;
  };
  for (const Case& k : {Case{0, b}, Case{50, b}, Case{51, c}, Case{80, c}, Case{81, a}, Case{99, a}}) {
    sR.rolls = {k.roll};
    sR.asked.clear();
    EXPECT_EQ(btlAICommandPickAi(me, 0), 1);
    EXPECT_EQ(targets(me), std::vector<GuestAddress>{k.target}) << k.roll;
    EXPECT_EQ(sR.asked, std::vector<int32_t>{100});
  }
  // Weights that never reach the roll: a further uniform roll over the sorted order.
  hp_weights(3, {10, 10, 10});
  sR.rolls = {50, 2};
  sR.asked.clear();
  btlAICommandPickAi(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{a});
  EXPECT_EQ(sR.asked, (std::vector<int32_t>{100, 3}));
  // Equal ratios keep their order: b and c at 90 stay b, c.
  data(c)->hp = 90;
  hp_weights(3, {50, 30, 20});
  sR.rolls = {60};
  btlAICommandPickAi(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{c});
}

TEST_F(AiPick, OtherwiseTheDefaultPickerRollsUniformly) {
  const GuestAddress me = action(0, 1), a = action(1, 0, 30), b = action(2, 0, 90), s = action(3, 2, 60),
                     p = action(4, 0), q = action(5, 0), r = action(6, 0);
  skill(40).hpMode = 1;
  skill(41).hpMode = 2;  // a heal
  struct Case {
    GuestAddress actor;
    uint16_t skill;
    std::vector<GuestAddress> candidates;
  };
  const Case cases[] = {
      {me, 40, {a, b, s}},        // a candidate that is no party unit
      {me, 41, {a, b}},           // not a damage skill
      {a, 40, {me, b}},           // a party actor
      {me, 40, {a, b, p, q, r}},  // five candidates
  };
  for (const Case& c : cases) {
    cmd(c.actor).skillId = c.skill;
    sR.candidates = c.candidates;
    sR.rolls = {1};
    sR.asked.clear();
    btlAICommandPickAi(c.actor, 0);
    EXPECT_EQ(targets(c.actor), std::vector<GuestAddress>{c.candidates[1]});
    EXPECT_EQ(sR.asked, std::vector<int32_t>{static_cast<int32_t>(c.candidates.size())});
  }
  // A skill that hits all: every candidate, no roll; no candidate: none, no roll.
  sR.asked.clear();
  sR.skillClass = 1;
  sR.candidates = {a, b, s};
  btlAICommandPickAi(me, 0);
  EXPECT_EQ(targets(me), (std::vector<GuestAddress>{a, b, s}));
  sR.skillClass = 0;
  sR.candidates = {};
  btlAICommandPickAi(me, 0);
  EXPECT_TRUE(targets(me).empty());
  EXPECT_TRUE(sR.asked.empty());
}

TEST_F(AiPick, CandidateSelectionFiltersKeepsAllOrOneAndFallsBack) {
  const GuestAddress me = action(0, 0), a = action(1, 1), b = action(2, 1), c = action(3, 1);
  sR.weak = {data_addr(a), data_addr(c)};
  sR.known = {a, b, c};
  sR.candidates = {a, b, c};
  struct Case {
    uint32_t bad, flags;
    int32_t reject;
    int32_t result;
    std::vector<GuestAddress> targets;
    std::vector<int32_t> asked;
  };
  data(c)->badStatus = 0x100000;  // c is down
  const Case cases[] = {
      {0, 0, 0, 1, {c}, {2}},                  // weak: a and c, roll 1
      {0, kBtlAiSelKeepAll, 0, 1, {a, c}, {}},  // keep all
      {0, kBtlAiSelKeepAll, 1, 1, {b}, {}},     // those failing the test
      {0x100000, 0, 0, 1, {a}, {}},             // the bad mask drops c; one left, no roll
      {0, kBtlAiSelDown | kBtlAiSelKeepAll, 0, 1, {c}, {}},
      {0x100000, kBtlAiSelDown | kBtlAiSelNoFallback, 0, 0, {}, {}},  // nothing, no fallback
      {0x100000, kBtlAiSelDown, 0, 1, {b}, {3}},  // nothing: the default picker rolls over all
  };
  for (const Case& k : cases) {
    btlTargetReset(&cmd(me));
    sR.rolls = {1};
    sR.asked.clear();
    EXPECT_EQ(btlAICommandSelectCandidates(me, 4, k.bad, k.flags, k.reject, btlCond_MYWEAK), k.result);
    EXPECT_EQ(targets(me), k.targets) << k.flags;
    EXPECT_EQ(sR.asked, k.asked) << k.flags;
  }
  // Unanalysed enemies fall to the known-affinity filter; the opposing-side flag collects units.
  sR.known = {c};
  btlAICommandSelectCandidates(me, 4, 0, kBtlAiSelKnown | kBtlAiSelKeepAll | kBtlAiSelOpposing, 0, btlCond_MYWEAK);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{c});
  EXPECT_EQ(sR.sides, std::vector<int32_t>{2});
  // A skill that hits all takes every candidate before any filter.
  sR.skillClass = 2;
  btlAICommandSelectCandidates(me, 4, 0, kBtlAiSelKnown, 0, btlCond_MYWEAK);
  EXPECT_EQ(targets(me), (std::vector<GuestAddress>{a, b, c}));
}

TEST_F(AiPick, TheTableSPickersChooseByTheirRules) {
  const GuestAddress me = action(0, 1, 100, 9), a = action(1, 0, 40, 5), b = action(2, 0, 20, 8),
                     c = action(3, 0, 20, 5), d = action(4, 1, 50);
  sR.candidates = {a, b, c};
  EXPECT_EQ(btlAiPickerByIndex(1)(me, 0), 1);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{b});  // lowest HP, first of equals
  btlAiPickerByIndex(2)(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{a});  // lowest level, first of equals
  btlTargetReset(&cmd(me));
  EXPECT_EQ(btlAiPickerByIndex(3)(me, 0), 0);
  EXPECT_TRUE(targets(me).empty());
  btlAiPickerByIndex(7)(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{me});
  // Its own side: the other living member; alone, itself.
  sR.asked.clear();
  btlAiPickerByIndex(8)(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{d});
  EXPECT_TRUE(sR.asked.empty());
  data(d)->badStatus = 0x80000;
  btlAiPickerByIndex(8)(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{me});
  // Reverse and plain collections.
  sR.extras.clear();
  sR.rolls = {2, 1};
  btlAiPickerByIndex(17)(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{c});
  btlAiPickerByIndex(34)(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{b});
  EXPECT_EQ(sR.extras, (std::vector<int32_t>{1, 0}));
  // The appointed target, else the default picker.
  btl_action_at(me)->selection.rememberedUid = btl_action_at(c)->uid;
  btlAiPickerByIndex(18)(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{c});
  EXPECT_EQ(btl_action_at(me)->selection.current, 2);
  btl_action_at(me)->selection.rememberedUid = 12345;
  sR.rolls = {0};
  btlAiPickerByIndex(18)(me, 0);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{a});
  // Weak filter with no weak candidate: the default picker decides.
  sR.rolls = {2};
  sR.asked.clear();
  EXPECT_EQ(btlAiPickerByIndex(12)(me, 3), 1);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{c});
  EXPECT_EQ(sR.asked, std::vector<int32_t>{3});
  // Down candidates through the bad-status test, the parameter replaced by the down bit.
  data(b)->badStatus = 0x100000;
  btlAiPickerByIndex(19)(me, 0x1);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{b});
  EXPECT_EQ(btlAiPickerByIndex(37), nullptr);
}

TEST_F(AiPick, TheHpNeedChoiceSortsByNeedWithTheAilmentBonusAndRollsOverPositionWeights) {
  const GuestAddress me = action(0, 1), a = action(1, 0, 40), b = action(2, 0, 20), c = action(3, 0, 90);
  const int32_t weights[3] = {60, 30, 10};
  for (int i = 0; i < 3; ++i) qz_guest_write32(kBtlAiPositionWeights + 4 * i, static_cast<uint32_t>(weights[i]));
  BtlTargetSelection& s = btl_action_at(me)->selection;
  const auto plant = [&] {
    s.candidates[0] = a, s.candidates[1] = b, s.candidates[2] = c;
    s.count = 3;
  };
  plant();
  sR.rolls = {59};
  EXPECT_EQ(func_002c65d0(me), b);  // scores a 60, b 80, c 10: b first
  EXPECT_EQ(sR.asked, std::vector<int32_t>{100});
  EXPECT_EQ(s.candidates[1], a);
  EXPECT_EQ(s.candidates[2], c);
  // Exactly ailment bit 3: a scores 110 and leads; a second ailment bit takes the bonus away.
  data(a)->badStatus = 0x8 | 0x100000;  // the down bit does not count
  plant();
  sR.rolls = {60};
  EXPECT_EQ(func_002c65d0(me), b);
  EXPECT_EQ(s.candidates[0], a);
  data(a)->badStatus = 0x8 | 0x2;
  plant();
  sR.rolls = {0};
  EXPECT_EQ(func_002c65d0(me), b);
  // One candidate: taken without a roll.
  s.count = 1;
  sR.asked.clear();
  EXPECT_EQ(func_002c65d0(me), b);
  EXPECT_TRUE(sR.asked.empty());
}

TEST_F(AiPick, ThePickerTableWordsServeTheForcedCommand) {
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
    if (loc >= kBtlAiPickerTable && loc < kBtlAiPickerTable + 8 * kBtlAiPickerCount) rows.push_back(qzpc_patch_table[i]);
  }
  ASSERT_EQ(rows.size(), 37u);
  for (uint32_t i = 0; i < kBtlAiPickerCount; ++i) qz_guest_write32(kBtlAiPickerTable + 8 * i, 0x2C2000 + 16 * i);
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  // The fixed entry of bad status 0x10: skill 0x123 on the actor itself (picker 7).
  const uint8_t entry[8] = {1, 0, 0x23, 0x01, 0, 0, 0, 7};
  std::memcpy(qz_g2h(kBtlForcedEntry10), entry, 8);
  const GuestAddress me = action(0, 1);
  btlTargetPickBadStatusCommand(me, &cmd(me), 0x10);
  EXPECT_EQ(cmd(me).kind, kBtlCommandSkill);
  EXPECT_EQ(cmd(me).skillId, 0x123);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{me});
  // Picker 3 finds nothing and the default picker follows.
  const GuestAddress other = action(1, 0);
  sR.candidates = {other};
  std::memcpy(qz_g2h(kBtlForcedEntry10 + 7), "\x03", 1);
  btlTargetPickBadStatusCommand(me, &cmd(me), 0x10);
  EXPECT_EQ(targets(me), std::vector<GuestAddress>{other});
}

}  // namespace
