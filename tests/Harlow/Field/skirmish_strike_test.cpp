// Field skirmishes with their own strike and healing: a member's and an enemy's strikes, the
// kill with its experience and the dead state, and the heal decision with its candidates and
// choices, run through the skirmish task of the field harness on planted battle tables. The
// battle rolls (datCalcRand) are scripted rolls and the engine generator's draws (the skirmish's
// turn pick and the strike's roll) come from a queue, so the HP changes are computed here by value
// and every draw is checked in count and order.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "../../Battle/battle_data_fixture.h"
#include "Harlow/Field/q_encount_battle.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Result/btl_result.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/roll_inject.h"
#include "platform/runtime/ee_float.h"
#include "unit_fixture.h"

namespace {

using Tables = battle_data_test::BattleDataTest;

// Every draw in order: "pick v" and "strike v" for the engine generator's, "rand n" for a
// battle roll of range n (seen by the scripted rolls' position at the next engine draw or at the end).
struct Draws {
  std::deque<uint32_t> engine;  // the values the engine generator gives
  std::vector<std::string> order;
  int rollsSeen = 0;
  std::vector<uint16_t> rollMax;  // the ranges of the scripted rolls, in order
};
Draws& draws() {
  static Draws d;
  return d;
}
void catch_up_rolls() {
  const int now = qzpc_rng_injection().position;
  for (; draws().rollsSeen < now; ++draws().rollsSeen)
    draws().order.push_back("rand " + std::to_string(draws().rollMax[size_t(draws().rollsSeen)]));
}
uint32_t engine_draw(const char* what) {
  catch_up_rolls();
  const uint32_t v = draws().engine.empty() ? 0 : draws().engine.front();
  if (!draws().engine.empty()) draws().engine.pop_front();
  draws().order.push_back(std::string(what) + " " + std::to_string(v));
  return v;
}

constexpr int kMember = 5;
constexpr int kEnemyId = 40, kEnemyId2 = 41;
constexpr int kEnemySkill = 33, kHealSkill = 192, kFullSkill = 193;
constexpr int kHealItem = 4001, kFullItem = 4002;
constexpr int kHealItemSkill = 60, kFullItemSkill = 61;

class SkirmishStrike : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    Tables::plant_tables();
    draws() = Draws{};
    // The skirmish's own neighbours stand still, but for its strike, healing and unit data.
    FldSkirmishCalls c{};
    c.random = [] { return engine_draw("pick"); };
    c.genus_defeated = datUnitIsGenusDefeated;
    c.is_dead = datCalcIsDead;
    c.heal = func_001fc720;
    c.strike = [](GuestAddress a, GuestAddress t) { func_001fc590(a, t); };
    c.fatigue = [](GuestAddress) {};
    c.semblan_level = datSemblanGetLevelByPcId;
    c.hp = datGetHp;
    c.max_hp = datGetMaxHp;
    c.bad_status = datGetBadStatusNoDown;
    c.flag = [](int32_t) { return 0; };
    c.scenario_mode = [] { return 0u; };
    c.near_hero = [](GuestAddress, float) { return 0; };
    c.sound = [](int32_t, int32_t, int32_t, int32_t) {};
    c.anim_set = [](GuestAddress, int32_t, int32_t) {};
    c.anim_id = [](GuestAddress) { return 0; };
    c.anim_speed = [](GuestAddress, float) {};
    c.clear_move_points = [](GuestAddress) {};
    c.model_position = [](GuestAddress, float* out) { out[0] = out[1] = out[2] = 0; };
    c.turn_model = [](GuestAddress, const SgMatrix*) {};
    c.start_effect = [](int32_t, const float*) { return 1; };
    c.stop_effect = [](int32_t, int32_t) {};
    c.set_effect_status = [](int32_t, int32_t, int32_t) {};
    c.panel_mode = [](GuestAddress, int32_t, int32_t) {};
    c.run_script = [](GuestAddress, uint32_t, int32_t) {};
    c.destroy_unit = [](GuestAddress) {};
    c.rebuild_grid = [] {};
    c.reset_follower_and_smap = [] {};
    calls_ = c;
    Q_Encount_UseSkirmishCalls(&calls_);
    brDataUseRandom([] { return engine_draw("strike"); });
    const float forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    std::memcpy(qz_g2h(0x683B48), forward, 12);
    std::memcpy(qz_g2h(0x683B38), up, 12);
    // The member: character 5, Semblan level 99 (it never levels up here), 100 HP, 40 SP.
    Tables::member_semblan(kMember, 99).id = 9;
    Tables::set_base(kMember, 99, 100, 40);
    datGetUnit(kMember)->hp = 100;
    datGetUnit(kMember)->sp = 40;
    // The member's plain attack (no weapon: skill 0) and the enemy's: 50 before the spread.
    Tables::skill(0).hpMode = 6;
    Tables::skill(kEnemySkill).hpMode = 6;
    Tables::plant_enemy(kEnemyId, 300, 10).attackSkill = kEnemySkill;
    Tables::enemy(kEnemyId).exp = 500;
    Tables::plant_enemy(kEnemyId2, 300, 10).attackSkill = kEnemySkill;
    Tables::enemy(kEnemyId2).exp = 20;
    // The usable items' records, all zero until a test names their skills.
    const GuestAddress usable = zeroed(300 * sizeof(DatUsableRecord));
    qz_guest_write32(kDatUsableTableWord, usable);
  }
  void TearDown() override {
    battle_data_test::disarm_rolls();
    brDataUseRandom(nullptr);
    Q_Encount_UseSkirmishCalls(nullptr);
    FieldUnits::TearDown();
  }
  // Scripted battle rolls {range, value}, kept for the order.
  static void rolls(std::initializer_list<std::pair<uint16_t, uint16_t>> list) {
    battle_data_test::arm_rolls(list);
    for (const auto& r : list) draws().rollMax.push_back(r.first);
  }
  static std::vector<std::string> order() {
    catch_up_rolls();
    return draws().order;
  }
  static GuestAddress group(uint16_t count, GuestAddress members) {
    const GuestAddress g = zeroed(12);
    std::memcpy(qz_g2h(g + 2), &count, 2);
    qz_guest_write32(g + 4, members);
    return g;
  }
  static void place(FldUnit* u) {
    u->model = zeroed(16);
    u->sceneRes = zeroed(16);
    u->moverTask = zeroed(16);
  }
  // Party row 1 over the member's own unit record.
  GuestAddress member_row() {
    FldUnit* u = fld_party_row(1);
    u->genus = group(1, qz_h2g(datGetUnit(kMember)));
    u->charId = kMember;
    u->level = 99;
    place(u);
    return qz_h2g(u);
  }
  // Enemy row 0 with one data unit of the enemy id.
  GuestAddress enemy_row(int id, uint16_t hp) {
    FldUnit* u = fld_enemy_row(0);
    const GuestAddress d = zeroed(64);
    datUnitInit(qz_guest_ptr<DatUnit>(d), 1, id);
    qz_guest_ptr<DatUnit>(d)->hp = hp;
    u->genus = group(1, d);
    place(u);
    return qz_h2g(u);
  }
  static DatUnit* unit_of_row(GuestAddress row) {
    return qz_guest_ptr<DatUnit>(qz_guest_read32(qz_guest_ptr<FldUnit>(row)->genus + 4));
  }
  KwlnTask* create(GuestAddress p, GuestAddress e) {
    KwlnTask* t = nullptr;
    run([&] { t = func_001d8b00(nullptr, p, e); });
    return t;
  }
  // Updates the skirmish until the acting combatant has acted once (its counter restarts).
  void act(KwlnTask* t) {
    FldSkirmish* w = fld_skirmish(t);
    for (int k = 0; k < 400; ++k) {
      const int32_t before = w->counter;
      run([&] { Q_Encount_UpdateBattleTask(t); });
      if (w->state != kSkirmishFighting || w->counter < before) return;
    }
    ADD_FAILURE() << "no action";
  }
  // The heal skill 192 in the member's Semblan: usable outside battle, SP cost 4, heals 50 before
  // the spread.
  static void heal_skill(int id, bool full) {
    DatSkillRow& r = Tables::skill(id);
    r.camp = 1;
    r.costType = 2;
    r.costAmount = 4;
    r.hpMode = full ? 11 : 7;
    r.hpPower = full ? 100 : 0;
  }
  static void give_item(int slot, int item, int skill, uint16_t count, bool full) {
    uint16_t* p = datGetItemSlotPtr(kMember, slot);
    p[0] = uint16_t(item);
    p[1] = count;
    // The usable item's record names its skill.
    DatUsableRecord* rec = datGetSkillCardRecord(item);
    ASSERT_NE(rec, nullptr);
    rec->skill = uint16_t(skill);
    heal_skill(skill, full);
    Tables::skill(skill).costType = 0;
  }
  static int32_t spread(int32_t x, int v) { return (95 + v) * x / 100; }

  FldSkirmishCalls calls_{};
  QzpcEeFloatModeScope mode_;
};

TEST_F(SkirmishStrike, AMembersStrikeDealsOneAndAHalfTimesAndThreeTimesThatOnOneDrawInFive) {
  struct Case {
    uint32_t roll;  // the strike's draw: below 100 of 500 triples it
    uint16_t spreadRoll;
    int32_t lost;
  } cases[] = {
      {600, 5, 75},                       // 50 x 1.5
      {99, 5, 225},                       // 3 x 75
      {100, 0, 70},                       // spread 0.95: 47 x 1.5 = 70.5, truncated
      {499 + 500 * 7, 10, 78},            // spread 1.05: 52 x 1.5 = 78; 3999 mod 500 = 499
      {500 * 3 + 42, 10, 234},            // 1542 mod 500 = 42: 3 x 78
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roll);
    draws() = Draws{};
    const GuestAddress p = member_row(), e = enemy_row(kEnemyId, 300);
    KwlnTask* t = create(p, e);
    ASSERT_NE(t, nullptr);
    // The turn pick (combatant 0, the member, acts first) and the target pick (the one enemy).
    draws().engine = {0, 0, c.roll};
    rolls({{11, c.spreadRoll}});
    act(t);  // the start, then the member's turn: no heal candidates, a strike on the enemy
    EXPECT_EQ(unit_of_row(e)->hp, 300 - c.lost);
    EXPECT_EQ(unit_of_row(e)->badStatus & 0x80000u, 0u);
    // Order: the picks, the damage's spread, then the strike's roll.
    EXPECT_EQ(order(), (std::vector<std::string>{"pick 0", "pick 0", "rand 11", "strike " + std::to_string(c.roll)}));
    run([t] { kwlnTaskDestroyWithHierarchy(t); });
    for (int k = 0; k < 4; ++k) pass();
  }
}

TEST_F(SkirmishStrike, AnEnemysStrikeDealsHalfAndNothingOnOneDrawInFive) {
  for (const auto& [roll, lost] : std::vector<std::pair<uint32_t, int>>{{250, 25}, {40, 0}, {1099, 0}, {1100, 25}}) {
    SCOPED_TRACE(roll);
    draws() = Draws{};
    const GuestAddress p = member_row(), e = enemy_row(kEnemyId, 300);
    datGetUnit(kMember)->hp = 100;
    KwlnTask* t = create(p, e);
    ASSERT_NE(t, nullptr);
    // Combatant 1, the enemy, acts first (1 mod 2); its target pick takes the one member.
    draws().engine = {1, 0, roll};
    rolls({{11, 5}});
    act(t);
    EXPECT_EQ(datGetUnit(kMember)->hp, 100 - lost);
    EXPECT_EQ(order(), (std::vector<std::string>{"pick 1", "pick 0", "rand 11", "strike " + std::to_string(roll)}));
    run([t] { kwlnTaskDestroyWithHierarchy(t); });
    for (int k = 0; k < 4; ++k) pass();
  }
}

TEST_F(SkirmishStrike, AKillMarksTheTargetDeadAndGivesTheMemberItsRatedExperience) {
  // Enemy level 7 against Semblan level 99: clamped to -10, rate 0.021. 500 x 0.021 = 10.5 gives
  // 10; 20 x 0.021 = 0.42 is raised to 1.
  for (const auto& [id, exp] : std::vector<std::pair<int, int>>{{kEnemyId, 10}, {kEnemyId2, 1}}) {
    SCOPED_TRACE(id);
    DatSemblan* s = datSemblanGetByPcId(kMember);
    s->exp = 0;
    const GuestAddress e = enemy_row(id, 60);
    DatUnit* foe = unit_of_row(e);
    foe->badStatus = 0x80 | 0x100000;  // an ailment and a battle state above the ailment field
    rolls({{11, 5}});
    draws().engine = {600};
    EXPECT_EQ(func_001fc590(qz_h2g(datGetUnit(kMember)), qz_h2g(foe)), exp);
    EXPECT_EQ(foe->hp, 0);
    EXPECT_EQ(foe->badStatus, 0x80000u | 0x100000u) << "0x80 cleared, dead set in the ailment field";
    EXPECT_EQ(s->exp, uint32_t(exp));
  }
  // The rate table's ends: an enemy 15 levels above takes 0.849; level 10 below 0.021.
  Tables::member_semblan(kMember, 20).id = 9;
  const GuestAddress e = enemy_row(kEnemyId, 1);
  unit_of_row(e)->level = 35;
  Tables::enemy(kEnemyId).level = 35;
  EXPECT_EQ(func_001fc870(qz_h2g(datGetUnit(kMember)), qz_h2g(unit_of_row(e))),
            qzpc_ee_ftoi(500.0f * 0.849f));
  // An enemy's kill gives nothing, and marks the member dead all the same.
  datGetUnit(kMember)->hp = 10;
  rolls({{11, 5}});
  draws().engine = {600};
  EXPECT_EQ(func_001fc590(qz_h2g(unit_of_row(e)), qz_h2g(datGetUnit(kMember))), 0);
  EXPECT_EQ(datGetUnit(kMember)->hp, 0);
  EXPECT_EQ(datGetUnit(kMember)->badStatus & 0x80000u, 0x80000u);
}

TEST_F(SkirmishStrike, AMemberWithAHealSkillHealsItselfInsteadOfStriking) {
  heal_skill(kHealSkill, false);
  Tables::member_semblan(kMember, 99, {kHealSkill}).id = 9;
  datGetUnit(kMember)->hp = 30;
  const GuestAddress p = member_row(), e = enemy_row(kEnemyId, 300);
  KwlnTask* t = create(p, e);
  ASSERT_NE(t, nullptr);
  draws().engine = {0};
  // The prediction's spread (0.95: 47), then the use's (1.05: 52).
  rolls({{11, 0}, {11, 10}});
  testing::internal::CaptureStdout();
  act(t);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(datGetUnit(kMember)->hp, 30 + spread(50, 10));
  EXPECT_EQ(datGetUnit(kMember)->sp, 40 - 4) << "the SP cost is paid";
  EXPECT_EQ(unit_of_row(e)->hp, 300) << "no strike";
  EXPECT_EQ(order(), (std::vector<std::string>{"pick 0", "rand 11", "rand 11"}));
  EXPECT_NE(out.find("hp:47, sp:0, bad:0 num_skill : 1"), std::string::npos) << out;
  EXPECT_NE(out.find("num_item : 0"), std::string::npos) << out;
  run([t] { kwlnTaskDestroyWithHierarchy(t); });
  for (int k = 0; k < 4; ++k) pass();
}

TEST_F(SkirmishStrike, ItemsComeBeforeSkillsAndTheChoiceWeighsTheEightyPercentLine) {
  heal_skill(kHealSkill, false);
  Tables::member_semblan(kMember, 99, {kHealSkill}).id = 9;
  struct Case {
    const char* what;
    uint16_t hp;
    int16_t partialPower;  // the partial item's fixed heal (mode 5, no spread)
    int slotLeft;          // the slot that loses one item
  } cases[] = {
      {"50 + 20 = 70 is at most 80: the full recovery", 50, 20, 1},
      {"50 + 40 = 90 is above 80: the partial item", 50, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    give_item(0, kHealItem, kHealItemSkill, 3, false);
    Tables::skill(kHealItemSkill).hpMode = 5;
    Tables::skill(kHealItemSkill).hpPower = c.partialPower;
    give_item(1, kFullItem, kFullItemSkill, 2, true);
    datGetUnit(kMember)->hp = c.hp;
    datGetUnit(kMember)->sp = 40;
    // The skill's prediction draws its spread; the items' fixed and full heals draw nothing (the
    // full recovery takes no modifiers).
    rolls({{11, 5}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(func_001fc720(qz_h2g(datGetUnit(kMember))), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(datGetItemSlotValue(kMember, 0), c.slotLeft == 0 ? 2 : 3);
    EXPECT_EQ(datGetItemSlotValue(kMember, 1), c.slotLeft == 1 ? 1 : 2);
    EXPECT_EQ(datGetUnit(kMember)->hp, c.slotLeft == 1 ? 100 : c.hp + c.partialPower);
    EXPECT_EQ(datGetUnit(kMember)->sp, 40) << "no skill was used";
    EXPECT_EQ(qzpc_rng_injection().position, 1);
    battle_data_test::disarm_rolls();
  }
}

TEST_F(SkirmishStrike, EqualDistancesKeepTheEarlierPartialCandidate) {
  // Three partial heal skills whose totals end 30 below, 20 below and 20 above the maximum: the
  // second is used (fixed heals, no spread).
  const int16_t powers[3] = {20, 30, 70};
  for (int k = 0; k < 3; ++k) {
    heal_skill(kHealSkill + k, false);
    Tables::skill(kHealSkill + k).hpMode = 5;
    Tables::skill(kHealSkill + k).hpPower = powers[k];
  }
  Tables::member_semblan(kMember, 99, {kHealSkill, kHealSkill + 1, kHealSkill + 2}).id = 9;
  datGetUnit(kMember)->hp = 50;
  testing::internal::CaptureStdout();
  EXPECT_EQ(func_001fc720(qz_h2g(datGetUnit(kMember))), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("hp:20, sp:0, bad:0 hp:30, sp:0, bad:0 hp:70, sp:0, bad:0 num_skill : 3"), std::string::npos)
      << out;
  EXPECT_EQ(datGetUnit(kMember)->hp, 80);
  EXPECT_EQ(datGetUnit(kMember)->sp, 36);
}

TEST_F(SkirmishStrike, TheChoicePredictsEachPartialCandidateAgainAndSoDrawsItsSpreadAgain) {
  // Two partial heal skills that heal 50 before the spread: 192 costs 4 SP, 193 costs 6.
  heal_skill(kHealSkill, false);
  heal_skill(kHealSkill + 1, false);
  Tables::skill(kHealSkill + 1).costAmount = 6;
  Tables::member_semblan(kMember, 99, {kHealSkill, kHealSkill + 1}).id = 9;
  datGetUnit(kMember)->hp = 50;
  datGetUnit(kMember)->sp = 40;
  // The candidates' predictions (52, 47), the choice's own (47: 97 is 3 from the maximum; 52:
  // 102 is 2 from it, so 193), then the use's spread (50).
  rolls({{11, 10}, {11, 0}, {11, 0}, {11, 10}, {11, 5}});
  testing::internal::CaptureStdout();
  EXPECT_EQ(func_001fc720(qz_h2g(datGetUnit(kMember))), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("hp:52, sp:0, bad:0 hp:47, sp:0, bad:0 num_skill : 2"), std::string::npos) << out;
  EXPECT_EQ(qzpc_rng_injection().position, 5) << "two candidates, two predictions of the choice, one use";
  EXPECT_EQ(order(), (std::vector<std::string>(5, "rand 11")));
  EXPECT_EQ(datGetUnit(kMember)->sp, 40 - 6) << "the choice's predictions chose 193";
  EXPECT_EQ(datGetUnit(kMember)->hp, 100) << "50 + 50, at the maximum";
}

TEST_F(SkirmishStrike, NothingToHealWithLeavesEverySlotAndReturnsZero) {
  give_item(0, 4100, kHealItemSkill, 2, false);  // not a heal item id
  heal_skill(kHealSkill, false);
  Tables::skill(kHealSkill).camp = 0;  // not usable outside battle
  Tables::member_semblan(kMember, 99, {kHealSkill, 194}).id = 9;
  testing::internal::CaptureStdout();
  EXPECT_EQ(func_001fc720(qz_h2g(datGetUnit(kMember))), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(datGetItemSlotValue(kMember, 0), 2);
  EXPECT_EQ(out.find("hp:"), std::string::npos) << "no candidate reached its prediction";
  // An item use that finds no slot holding the item changes nothing.
  func_001fccc0(qz_h2g(datGetUnit(kMember)), qz_h2g(datGetUnit(kMember)), kFullItem);
  EXPECT_EQ(datGetItemSlotValue(kMember, 0), 2);
}

// A guest caller's candidate count past the choice's arrays (12 items, 8 skills) is cut to the
// array with one line, and the choice is made among the entries that fit.
TEST_F(SkirmishStrike, ACandidateCountPastTheChoicesArrayIsCutToIt) {
  struct Case {
    const char* what;
    bool items;
    const char* line;
  } cases[] = {
      {"20 items", true, "jqpc: skirmish heal: 20 items to choose from; cut to 12\n"},
      {"20 skills", false, "jqpc: skirmish heal: 20 skills to choose from; cut to 8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    give_item(0, kHealItem, kHealItemSkill, 3, false);
    heal_skill(kHealSkill, false);
    Tables::skill(kHealItemSkill).hpMode = Tables::skill(kHealSkill).hpMode = 5;  // fixed heals, no spread
    Tables::skill(kHealItemSkill).hpPower = Tables::skill(kHealSkill).hpPower = 20;
    Tables::member_semblan(kMember, 99, {kHealSkill}).id = 9;
    datGetUnit(kMember)->hp = 50;
    datGetUnit(kMember)->sp = 40;
    std::vector<int16_t> candidates(20, int16_t(c.items ? kHealItem : kHealSkill));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    if (c.items) func_001fd350(qz_h2g(datGetUnit(kMember)), candidates.data(), 20);
    else func_001fce20(qz_h2g(datGetUnit(kMember)), candidates.data(), 20);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, c.line);
    EXPECT_EQ(datGetUnit(kMember)->hp, 70);
    EXPECT_EQ(datGetItemSlotValue(kMember, 0), c.items ? 2 : 3);
    EXPECT_EQ(datGetUnit(kMember)->sp, c.items ? 40 : 36);
  }
}

}  // namespace
