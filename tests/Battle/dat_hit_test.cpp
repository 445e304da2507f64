// Hit, ailment and knock-down rolls: the hit outcome's certain cases, shields, counters and the
// 50..99 clamp; critical and weak hit kinds with their draws; hit counts; stumbles; endures; the
// one-ailment-at-a-time rule; the would-it-do-anything question and the out-of-battle use.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "Battle/btl_work.h"
#include "Main/Battle/Data/datScript.h"
#include "Main/Battle/Data/datSemblan.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/roll_inject.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "battle_data_fixture.h"

namespace {

using battle_data_test::BattleDataTest;

// One block of 32-byte rows, sixteen 16-bit words each with one word per attribute. SetUp points
// both the enemy and the Semblan affinity tables here, so an enemy id and a Semblan id of equal
// value share a row.
constexpr GuestAddress kHitAffinities = 0x1A58000;
constexpr GuestAddress kHitBuffRates = 0x1A5A000;

// Stand-ins of formulas 4 (hit rate) and 5 (critical rate): store the planted values.
int32_t sHitRate = 0, sCriticalRate = 0;
// Takes the place of the real formula, so a test sets the chance through the static variable.
// These statics keep their value from one test to the next; a test whose result depends on a rate
// has to set it first.
int32_t planted_hit_rate() {
  datScriptSetCalculationResult(sHitRate);
  return 1;
}
int32_t planted_critical_rate() {
  datScriptSetCalculationResult(sCriticalRate);
  return 1;
}
int32_t sAilmentRate = 0;
uint32_t sAilmentMask = 0;
// Also notes the value the script context carries, so that a test can check which ailment mask was
// handed to the formula.
int32_t planted_ailment_rate() {
  sAilmentMask = static_cast<uint32_t>(datScriptContext()->value);
  datScriptSetCalculationResult(sAilmentRate);
  return 1;
}

// Fixture that replaces the inputs of the hit rules: affinity and buff rate tables, three formulas
// and the random draws. Tests plant skills and units, arm the expected draws with rolls(), call a
// rule and check through drawn() how many were consumed.
class HitTest : public BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(1, slot, -1);
    std::memset(qz_g2h(kHitAffinities), 0, 32 * 64);
    qz_guest_write32(kDatEnemyAffinityTableWord, kHitAffinities);
    qz_guest_write32(kDatSemblanAffinityRowsWord, kHitAffinities);
    // memset fills by byte, so this gives twelve bytes of 100 each.
    std::memset(qz_g2h(kHitBuffRates), 100, 12);
    qz_guest_write32(kDatBuffRateTableWord, kHitBuffRates);
    // Each formula owns a 4-byte word, so formula 4 sits at +16, 5 at +20 and 16 at +64. Only the
    // mode 0 table is planted, so both mode flags are cleared below.
    qz_guest_write32(kDatFormulaTableMode0 + 16, qz_fn_h2g_sig(reinterpret_cast<const void*>(&planted_hit_rate), "i"));
    qz_guest_write32(kDatFormulaTableMode0 + 20,
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&planted_critical_rate), "i"));
    qz_guest_write32(kDatFormulaTableMode0 + 64,
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&planted_ailment_rate), "i"));
    qz_guest_write32(kBtlWorkPointer, 0);
    datSetFlag(kDatFlagMode1, 0);
    datSetFlag(kDatFlagMode2, 0);
  }
  // Draws until the injection turns inactive, so that rolls a test armed but did not use cannot
  // leak into the next one.
  void TearDown() override {
    while (qzpc_rng_injection().active) qzpc_dcr_inject(0xFFFFFFFFu);
  }
  // Each pair is {maximum, value}: {100, 19} makes a draw out of 100 come up 19.
  static void rolls(std::initializer_list<std::pair<uint16_t, uint16_t>> list) { battle_data_test::arm_rolls(list); }
  // Counts the armed rolls already taken; 0 after a call shows that the outcome was settled
  // without chance.
  static int drawn() { return qzpc_rng_injection().position; }
  // Row 61, attribute 10 lands at byte 32 x 61 + 2 x 10 = 1972. The row is the id of the enemy or
  // Semblan.
  static void affinity(int row, int attribute, uint16_t packed) {
    *qz_guest_ptr<uint16_t>(kHitAffinities + 32 * row + 2 * attribute) = packed;
  }
  DatUnit* foe(int id, std::initializer_list<uint16_t> skills = {}) {
    plant_enemy(id, 300, 50, skills);
    return enemy_unit(id);
  }
  // Reads, ors and writes the whole word back, so buffs already active stay set.
  static void set_flag_buff(DatUnit* u, int buff) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(u) + kDatUnitBuffActive, 4);
    v |= 1u << buff;
    std::memcpy(reinterpret_cast<uint8_t*>(u) + kDatUnitBuffActive, &v, 4);
  }
  static uint32_t queue(DatUnit* u) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(u) + kDatUnitBuffQueue, 4);
    return v;
  }
  static uint16_t message(DatUnit* u) {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(u) + kDatUnitReasonMessage, 2);
    return v;
  }

  // Holds the console float rules for the life of the fixture object. gtest builds a new fixture
  // for each test, so the mode covers SetUp, the body and TearDown.
  QzpcEeFloatModeScope floatMode;
};

TEST_F(HitTest, CertainOutcomesTakeNoDraw) {
  DatUnit* s = foe(10);
  DatUnit* t = foe(11);
  // Outcome 1 is a hit and 4 a miss; -1 marks the case that is not certain and must draw.
  struct Case {
    uint8_t condition, hitRate;
    uint32_t status;
    uint16_t unitFlags;
    int32_t outcome;
  } cases[] = {
      {1, 100, 0, 0, 4},          // hits only a frightened target
      {1, 0, 0x8, 0, 1},
      {0, 0, 0x100000, 0, 4},     // hit rate 0 misses even a down target
      {0, 40, 0x100000, 0, 1},
      {0, 100, 0, 0, 1},
      {0, 40, 0, 0x0080, 1},      // cannot evade
      {0, 40, 0x20, 0, 1},        // frozen
      {0, 40, 0x22, 0, -1},       // two ailments: a roll
  };
  for (const Case& c : cases) {
    skill(40).condition = c.condition;
    skill(40).hitRate = c.hitRate;
    t->badStatus = c.status;
    // Assigns the whole field, which drops the previous case's flags; the enemy flag has to be
    // added again each time.
    t->flags = kDatUnitEnemy | c.unitFlags;
    rolls({{100, 0}});
    const int32_t outcome = datCalcRollHitOutcome(s, t, 40, 0);
    // Only the draw is checked here, since the result of the roll would depend on whatever
    // sHitRate holds.
    if (c.outcome < 0) {
      EXPECT_EQ(drawn(), 1);
    } else {
      EXPECT_EQ(outcome, c.outcome) << int(c.hitRate) << " status " << std::hex << c.status;
      EXPECT_EQ(drawn(), 0);
    }
  }
}

// The roll hits when it is below the clamped chance. A rate of 30 becomes 50, so 49 hits and 50
// misses; 120 becomes 99, so 98 hits and 99 misses; 75 is used as it is.
TEST_F(HitTest, TheChanceIsClampedTo50Through99) {
  DatUnit* s = foe(12);
  DatUnit* t = foe(13);
  // Neither 0 nor 100, because those settle the outcome before the formula's chance is rolled.
  skill(41).hitRate = 60;
  struct Case {
    int32_t rate;
    uint16_t roll;
    int32_t outcome;
  } cases[] = {{30, 49, 1}, {30, 50, 4}, {120, 98, 1}, {120, 99, 4}, {75, 74, 1}, {75, 75, 4}};
  for (const Case& c : cases) {
    sHitRate = c.rate;
    rolls({{100, c.roll}});
    EXPECT_EQ(datCalcRollHitOutcome(s, t, 41, 0), c.outcome) << c.rate << " roll " << c.roll;
    EXPECT_EQ(drawn(), 1);
  }
  // An evasion skill names its message on a miss; skill 564 is always hit.
  set_attribute(41, 3);
  DatUnit* evader = foe(14, {515});
  sHitRate = 100;
  // A roll of 70 lies between the reduced chance of 60 and the unreduced 99, so the evasion skill
  // alone turns the hit into a miss.
  rolls({{100, 70}});
  EXPECT_EQ(datCalcRollHitOutcome(s, evader, 41, 0), 4) << "100 x 0.6 = 60";
  EXPECT_EQ(message(evader), 4611);
  rolls({{100, 70}});
  EXPECT_EQ(datCalcRollHitOutcome(s, evader, 41, 0x2), 1) << "option bit 1: no evasion skills";
  // A roll of 0 would hit anyway; the proof that skill 564 makes the hit certain is that nothing
  // is drawn.
  rolls({{100, 0}});
  EXPECT_EQ(datCalcRollHitOutcome(s, foe(15, {564}), 41, 0), 1);
  EXPECT_EQ(drawn(), 0);
}

TEST_F(HitTest, ShieldsCountersAndAffinitiesDecideBeforeTheRoll) {
  DatUnit* s = foe(16);
  DatUnit* hero = datGetUnit(1);
  skill(42).hitRate = 90;
  set_attribute(42, 1);
  // The shield is planted as active buff 17. The roll answers 512 (repel) and also raises bit 17
  // in the unit's queue word.
  set_flag_buff(hero, 17);
  for (int32_t options : {0, 2}) {
    rolls({{100, 0}});
    EXPECT_EQ(datCalcRollHitOutcome(s, hero, 42, options), 512) << "the shield comes before the option";
    EXPECT_EQ(queue(hero) & (1u << 17), 1u << 17);
    EXPECT_EQ(drawn(), 0);
  }
  // Counters: skill 546 counters on draws below 20.
  DatUnit* counter = foe(17, {546});
  sHitRate = 90;
  rolls({{100, 19}});
  EXPECT_EQ(datCalcRollHitOutcome(s, counter, 42, 0), 512);
  EXPECT_EQ(message(counter), 4642);
  // The first draw fails the counter at exactly 20, and the second is the ordinary hit roll. The
  // order matters: the counter is tried before the hit chance.
  rolls({{100, 20}, {100, 0}});
  EXPECT_EQ(datCalcRollHitOutcome(s, counter, 42, 0), 1);
  EXPECT_EQ(drawn(), 2);
  // Repel, absorb and null of the target's affinity.
  const struct {
    uint16_t packed;
    int32_t outcome;
  } kinds[] = {{0x0200, 512}, {0x0400, 1024}, {0x0100, 256}};
  int id = 20;
  for (const auto& k : kinds) {
    // Each kind gets its own enemy id and so its own row, which keeps an earlier affinity from
    // deciding a later case.
    affinity(id, 1, k.packed);
    EXPECT_EQ(datCalcRollHitOutcome(s, foe(id), 42, 2), k.outcome);
    ++id;
  }
}

// Kind 1 is a plain hit, 2 a critical and 4 a hit on a weakness. The last argument is the outcome
// already rolled, 1 for a hit and 4 for a miss.
TEST_F(HitTest, HitKindsDrawOnceForCertainCriticalsAndThreeTimesOtherwise) {
  DatUnit* s = foe(30);
  DatUnit* t = foe(31);
  DatSkillRow& r = skill(43);
  r.kind = 1;
  r.criticalRate = 100;
  set_attribute(43, 0);
  rolls({{100, 99}});
  EXPECT_EQ(datCalcRollHitKind(s, t, 43, 1), 2);
  EXPECT_EQ(drawn(), 1);
  r.criticalRate = 50;
  sCriticalRate = 50;
  // The third draw decides the critical: 49 is below 50, while 50 in the next case is not. All
  // three must be armed, or the deciding value would be taken by an earlier draw.
  rolls({{100, 0}, {100, 0}, {100, 49}});
  EXPECT_EQ(datCalcRollHitKind(s, t, 43, 1), 2);
  EXPECT_EQ(drawn(), 3);
  rolls({{100, 0}, {100, 0}, {100, 50}});
  EXPECT_EQ(datCalcRollHitKind(s, t, 43, 1), 1);
  EXPECT_EQ(drawn(), 3);
  // A frightened target adds 100: certain after the draws.
  t->badStatus = 0x8;
  // 50 + 100 = 150, so even the highest third draw of 99 is critical.
  rolls({{100, 0}, {100, 0}, {100, 99}});
  EXPECT_EQ(datCalcRollHitKind(s, t, 43, 1), 2);
  // A magic skill against a weakness: 4 without a draw; a miss: 1.
  set_attribute(44, 3);
  skill(44).kind = 2;
  affinity(32, 3, 0x0800);
  rolls({{100, 0}});
  EXPECT_EQ(datCalcRollHitKind(s, foe(32), 44, 1), 4);
  EXPECT_EQ(datCalcRollHitKind(s, foe(32), 44, 4), 1);
  EXPECT_EQ(drawn(), 0);
}

TEST_F(HitTest, HitCountsStumblesAndKnockDowns) {
  DatUnit* e = foe(40);
  DatUnit* t = foe(41);
  skill(45).hitLower = 2;
  // The upper bound is exclusive: 5 - 2 = 3 is the draw's maximum, so draws 0 to 2 give 2 to 4
  // hits. With equal bounds, as in skill 46, the count is the lower one.
  skill(45).hitBound = 5;
  for (uint16_t v : {0, 2}) {
    rolls({{3, v}});
    EXPECT_EQ(datCalcRollHitCount(e, 45, 1), 2 + v);
  }
  skill(46).hitLower = 3;
  skill(46).hitBound = 3;
  EXPECT_EQ(datCalcRollHitCount(e, 46, 1), 3);
  // An enemy's missed weapon skill always stumbles, unless it never does or the target is down.
  skill(47).flags = 0x02;
  // The highest possible draw, so the stumble does not come from a lucky roll.
  rolls({{100, 99}});
  EXPECT_EQ(datCalcRollStumbleOnMiss(e, t, 47, 4), 1);
  EXPECT_EQ(datCalcRollStumbleOnMiss(e, t, 47, 1), 0);
  e->flags |= kDatUnitNoStumble;
  EXPECT_EQ(datCalcRollStumbleOnMiss(e, t, 47, 4), 0);
  // Cleared again so that the next case fails because of the target's state and not because of
  // this flag.
  e->flags &= ~kDatUnitNoStumble;
  t->badStatus = kDatStatusDown;
  EXPECT_EQ(datCalcRollStumbleOnMiss(e, t, 47, 2), 0);
  // Knock-down: a critical or weak hit of an HP skill with an attribute of 0..15.
  t->badStatus = 0;
  skill(47).hpMode = 1;
  set_attribute(47, 0);
  plant_enemy(40, 300, 50).attackSkill = 47;
  // The last two arguments are the hit outcome and the hit kind: critical (2) knocks down, plain
  // (1) does not, and the target's flag stops even a weakness hit (4).
  EXPECT_EQ(datCalcCheckKnockDown(e, t, 47, 1, 2), 1);
  EXPECT_EQ(datCalcCheckKnockDown(e, t, 47, 1, 1), 0);
  t->flags |= kDatUnitNoKnockDown;
  EXPECT_EQ(datCalcCheckKnockDown(e, t, 47, 1, 4), 0);
}

// The call returns the id of the skill that saves the unit, 0xFFFF when none does and 0 when
// survival needs no skill. The flags pile up: 0x0400 rules out 572, 0x0008 then rules out 571, and
// 0x0040 overrides both.
TEST_F(HitTest, EnduringAKillingHit) {
  DatUnit* u = foe(50, {572, 571});
  EXPECT_EQ(FUN_0030b640(u, 48), 572);
  u->flags |= 0x0400;
  EXPECT_EQ(FUN_0030b640(u, 48), 571);
  u->flags |= 0x0008;
  EXPECT_EQ(FUN_0030b640(u, 48), 0xFFFF);
  u->flags |= 0x0040;
  EXPECT_EQ(FUN_0030b640(u, 48), 0) << "always survives";
  // Light and dark (8, 9): the chance skills draw only when held.
  set_attribute(48, 9);
  DatUnit* d = foe(51, {588});
  rolls({{100, 49}});
  EXPECT_EQ(FUN_0030b640(d, 48), 588);
  EXPECT_EQ(drawn(), 1);
  EXPECT_EQ(FUN_0030b640(foe(52, {602, 609}), 48), 609) << "609 replaces any other result";
}

TEST_F(HitTest, AilmentsTakeOneAtATimeAndCuresAskWhatTheTargetHas) {
  DatUnit* s = foe(60);
  DatUnit* t = foe(61);
  DatSkillRow& r = skill(50);
  r.ailmentMode = 1;
  r.ailmentChance = 100;
  r.ailmentMask = 0x1;  // charm, attribute 10
  affinity(61, 10, 0x0014);
  // These calls take the skill first, then source and target, unlike datCalcRollHitOutcome. The
  // result is the mask of ailments that take hold, 0 for none.
  EXPECT_EQ(FUN_00306020(50, s, t, 1), 0x1u);
  EXPECT_EQ(FUN_00306020(50, s, t, 4), 0u) << "a miss inflicts nothing";
  t->badStatus = 0x80;
  EXPECT_EQ(FUN_00306020(50, s, t, 1), 0u) << "already poisoned";
  r.ailmentMask = kDatStatusDead;
  // The target is still poisoned here, so death is exempt from the one-ailment rule.
  EXPECT_EQ(FUN_00306020(50, s, t, 1), kDatStatusDead);
  affinity(61, 9, 0x2000);  // ailment-proof against death
  EXPECT_EQ(FUN_00306020(50, s, t, 1), 0u);
  // A cure of charm: nothing to cure on a healthy target (4), something on a charmed one (0).
  DatSkillRow& cure = skill(51);
  cure.ailmentMode = 2;
  cure.ailmentChance = 100;
  cure.ailmentMask = 0x1;
  DatUnit* patient = foe(62);
  // Asking changes nothing on the unit. 0 means the skill would work and other values give the
  // reason it would not, while FUN_00306610 below applies it and returns 1 on success.
  EXPECT_EQ(datCalcWouldSkillHaveEffect(51, s, patient, 0), 4);
  patient->badStatus = 0x1;
  EXPECT_EQ(datCalcWouldSkillHaveEffect(51, s, patient, 0), 0);
  EXPECT_EQ(FUN_00306610(51, s, patient, 0), 1);
  EXPECT_EQ(patient->badStatus, 0u);
  EXPECT_EQ(datCalcWouldSkillHaveEffect(52, s, patient, 0), 0xFFFF) << "a skill that changes nothing";
  EXPECT_EQ(FUN_00306610(52, s, patient, 0), 0);
}

TEST_F(HitTest, TheAilmentChanceScalesTheFormulaByAffinityConditionAndBoosts) {
  DatUnit* s = foe(80);
  DatUnit* m = datGetUnit(5);
  // The party member's affinities are read by Semblan id, so id 9 selects row 9 of the planted
  // table.
  member_semblan(5, 10).id = 9;
  *qz_guest_ptr<uint16_t>(kHitAffinities + 32 * 9 + 2 * 13) = 0x0014;  // dizzy (attribute 13): 100
  DatSkillRow& r = skill(56);
  r.ailmentMode = 1;
  r.ailmentChance = 30;
  r.ailmentMask = 0x4;
  // This planted rate is what gets scaled, not the row's ailmentChance: further down only this
  // value is raised to 40, and the chance follows.
  sAilmentRate = 30;
  struct Case {
    uint16_t condition;
    int buff7;
    uint16_t roll;
    uint32_t taken;
  } cases[] = {
      {0, 0, 29, 0x4}, {0, 0, 30, 0},    // 1.0 x 30
      {4, 0, 59, 0x4}, {4, 0, 60, 0},    // x2.0 for condition 4
      {4, 1, 89, 0x4}, {4, 1, 90, 0},    // x1.5 for buff 7: 90
  };
  for (const Case& c : cases) {
    m->condition = c.condition;
    // Written on each pass, so the buff counts only where the case asks for it: 30 x 2.0 = 60
    // without it, 60 x 1.5 = 90 with it.
    FUN_00301030(m, 7, c.buff7);
    rolls({{100, c.roll}});
    EXPECT_EQ(datCalcRollBadStatus(56, s, m), c.taken) << "condition " << c.condition << " roll " << c.roll;
    EXPECT_EQ(drawn(), 1);
    EXPECT_EQ(sAilmentMask, 0x4u) << "the mask is the formula's value";
  }
  sAilmentRate = 40;  // 40 x 3.0 = 120: 99 at most
  // Condition 4 and buff 7 remain from the last case above and supply the factor of 3.0.
  for (uint16_t roll : {98, 99}) {
    rolls({{100, roll}});
    EXPECT_EQ(datCalcRollBadStatus(56, s, m), roll == 98 ? 0x4u : 0u);
  }
  // Mode 3 keeps one drawn bit of the mask; the chance above 99 needs no second draw.
  r.ailmentMode = 3;
  // Two candidate bits, so the draw is out of 2: 0 keeps the lower bit 0x2 and 1 keeps 0x4.
  r.ailmentMask = 0x6;
  r.ailmentChance = 100;
  *qz_guest_ptr<uint16_t>(kHitAffinities + 32 * 9 + 2 * 12) = 0x0014;
  rolls({{2, 0}});
  EXPECT_EQ(datCalcRollBadStatus(56, s, m), 0x2u);
  rolls({{2, 1}});
  EXPECT_EQ(datCalcRollBadStatus(56, s, m), 0x4u);
  EXPECT_EQ(drawn(), 1);
  // Down does not take on a unit that cannot be knocked down.
  r.ailmentMode = 1;
  r.ailmentMask = kDatStatusDown;
  EXPECT_EQ(datCalcRollBadStatus(56, s, m), kDatStatusDown);
  m->flags |= kDatUnitNoKnockDown;
  EXPECT_EQ(datCalcRollBadStatus(56, s, m), 0u);
}

TEST_F(HitTest, OutOfBattleUseHealsClampsAndKills) {
  DatUnit* s = foe(70);
  DatUnit* t = foe(71);  // maximum HP 300
  skill(53).hpMode = 5;
  skill(53).hpPower = 120;
  t->hp = 250;
  EXPECT_EQ(datCalcWouldSkillHaveEffect(53, s, t, 0), 0);
  // cured starts at -1 so that reading 0 afterwards shows the call wrote it.
  int32_t hp = 0, sp = 0, cured = -1;
  EXPECT_EQ(FUN_00306bc0(53, s, t, 0, &hp, &sp, &cured), 1);
  // The reported amount is the full 120 although only 50 is missing; the limit of 300 comes in
  // when the skill is applied.
  EXPECT_EQ(hp, 120);
  EXPECT_EQ(sp, 0);
  EXPECT_EQ(cured, 0);
  EXPECT_EQ(FUN_00306610(53, s, t, 0), 1);
  EXPECT_EQ(t->hp, 300);
  EXPECT_EQ(datCalcWouldSkillHaveEffect(53, s, t, 0), 1) << "HP already full";
  skill(54).hpMode = 4;
  skill(54).hpPower = 999;
  // An ailment is planted first so that its replacement by the dead bit can be seen.
  t->badStatus = 0x2;
  EXPECT_EQ(FUN_00306610(54, s, t, 0), 1);
  EXPECT_EQ(t->hp, 0);
  EXPECT_EQ(t->badStatus, kDatStatusDead) << "the ailment field becomes the dead bit alone";
  EXPECT_EQ(datCalcWouldSkillHaveEffect(53, s, t, 0), 0xFFFF) << "a dead target";
}

}  // namespace

namespace {

using HitRoadTest = HitTest;

// Runs the same rules through character numbers instead of unit pointers: user 5, target 6, then
// the skill.
TEST_F(HitRoadTest, ACampSkillOfTheGameDataStoreHealsThroughTheDamageRules) {
  member_semblan(5, 10);
  member_semblan(6, 10);
  set_base(6, 10, 200, 40);
  DatUnit* patient = datGetUnit(6);
  // Stops the test here if the base table is not in effect, since the expected clamp at 200 rests
  // on it.
  ASSERT_EQ(datCalcGetMaxHp(patient), 200);
  patient->hp = 100;
  DatSkillRow& heal = skill(55);
  heal.hpMode = 5;
  heal.hpPower = 70;
  // The two calls have opposite senses: 0 here means the skill would work, while 1 from the
  // applying call means it did.
  EXPECT_EQ(datCanPcSkillTakeEffect(5, 6, 55, 0), 0);
  EXPECT_EQ(datApplyPcSkill(5, 6, 55, 0), 1);
  EXPECT_EQ(patient->hp, 170);
  // 170 + 70 = 240 is cut to the maximum of 200.
  EXPECT_EQ(datApplyPcSkill(5, 6, 55, 0), 1);
  EXPECT_EQ(patient->hp, 200);
  EXPECT_EQ(datCanPcSkillTakeEffect(5, 6, 55, 0), 1) << "HP already full";
}

}  // namespace
