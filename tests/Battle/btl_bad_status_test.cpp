// Bad-status turns: the turn-start roll, the turn counters' growth and reset, the recovery roll's
// formulas, turn limits and skill rules, poison damage that never kills, and the message ids of
// the forced command and of the recovery. Units and data units are planted in guest memory; the
// percent roll and the formulas are recording stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_bad_status.h"
#include "Battle/btl_unit.h"
#include "Main/dat_record.h"
#include "battle_data_fixture.h"

namespace {

using battle_data_test::BattleDataTest;

// Both live at fixed guest addresses and are zeroed before each test, so a counter, flag or status
// left by one test can't reach the next.
constexpr GuestAddress kAction = 0x1B00000;
constexpr GuestAddress kUnit = 0x1B01000;
constexpr int kEnemyId = 40;
constexpr int kMember = 5;

struct Formula {
  int32_t formula;
  GuestAddress source, target;
  int32_t skill, value;
};
// Holds the argument of each percent roll, not its answer. Its size therefore tells whether the
// code drew a roll at all, which several tests check apart from the result.
std::vector<int32_t> rolls;  // the requests drawn
std::vector<Formula> formulas;
int32_t roll = 0, chance = 0;

// The initializer is positional: the percent roll comes first, the formula second, matching the
// order of the members in BtlBadStatusCalls.
BtlBadStatusCalls standins() {
  return {[](int32_t n) {
            rolls.push_back(n);
            return roll;
          },
          [](int32_t f, DatUnit* s, DatUnit* t, int32_t skill, int32_t value) {
            formulas.push_back({f, qz_h2g(s), qz_h2g(t), skill, value});
            return chance;
          }};
}

class BadStatusTest : public BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    rolls.clear(), formulas.clear();
    roll = 0, chance = 0;
    // Static, so the pointer handed to btlBadStatusUseCalls still points at a living object after
    // SetUp returns.
    static BtlBadStatusCalls c;
    c = standins();
    btlBadStatusUseCalls(&c);
    std::memset(qz_g2h(kAction), 0, sizeof(BtlAction));
    std::memset(qz_g2h(kUnit), 0, sizeof(BtlUnit));
    action()->unit = kUnit;
    action()->flagsB = kBtlActBHasUnit;
  }
  void TearDown() override { btlBadStatusUseCalls(nullptr); }

  static BtlAction* action() { return btl_action_at(kAction); }
  static BtlUnit* unit() { return btl_unit_at(kUnit); }
  // Enemy kEnemyId (side 1) with maximum HP, row flags and skills; its data unit on the unit.
  static DatUnit* enemy(uint16_t maxHp, uint16_t flags = 0, std::initializer_list<uint16_t> skills = {},
                        uint8_t side = kBtlSideEnemy) {
    plant_enemy(kEnemyId, maxHp, 10, skills).flags = flags;
    DatUnit* d = enemy_unit(kEnemyId);
    // The side goes on the battle unit, not on the data unit, so the same enemy record can stand
    // on any side. The message test uses this for side 2.
    unit()->side = side;
    unit()->datUnit = qz_h2g(d);
    return d;
  }
  // Member kMember (side 0) with a maximum HP of maxHp and Semblan skills.
  static DatUnit* member(uint16_t maxHp, std::initializer_list<int16_t> skills = {}) {
    member_semblan(kMember, 12, skills);
    set_base(kMember, 12, maxHp, 100);
    DatUnit* d = datGetUnit(kMember);
    // Starts at full health with no ailment. Tests that need a lower HP or a status set it after
    // this call, or it would be overwritten here.
    d->hp = maxHp;
    d->badStatus = 0;
    unit()->side = kBtlSideParty;
    unit()->datUnit = qz_h2g(d);
    return d;
  }
};

// Checks the lost turn and the use of the random roll separately. Fear alone loses the turn when
// the roll is below 50, so 49 loses it and 50 keeps it. Fear with charm loses it even at 99 yet
// still draws, while down decides first and draws nothing.
TEST_F(BadStatusTest, TurnStartRollLosesTheTurnToDownAndAilmentsAndHalfTheTimeToFearAlone) {
  struct Case {
    uint32_t word;
    int32_t roll;
    int32_t expected;
    bool draws;
  } cases[] = {
      {0x100000, 99, 1, false},  // down alone
      {0, 0, 0, false},
      {0x80, 0, 0, false},       // poison does not take the turn
      {0x400, 0, 0, false},      // bit 10
      {0x80000, 0, 0, false},    // dead
      {0x8, 49, 1, true},        // fear alone: 50 percent
      {0x8, 50, 0, true},
      {0x9, 99, 1, true},        // fear and charm: always, the roll still drawn
      {0x108, 99, 1, true},      // fear and bit 8
      {0x200, 99, 1, true},      // bit 9
      {0x40, 99, 1, true},
      {0x100008, 99, 1, false},  // down first
  };
  DatUnit* d = enemy(100);
  for (const Case& c : cases) {
    d->badStatus = c.word;
    roll = c.roll;
    rolls.clear();
    EXPECT_EQ(FUN_002dc070(kAction), c.expected) << std::hex << c.word << " roll " << std::dec << c.roll;
    EXPECT_EQ(rolls, c.draws ? std::vector<int32_t>{100} : std::vector<int32_t>{}) << std::hex << c.word;
  }
}

TEST_F(BadStatusTest, CountersGrowPerHeldBitUpTo255AndResetOnlyForClearedBits) {
  DatUnit* d = enemy(100);
  uint8_t* t = action()->ailmentTurns;
  // Chosen edges: 254 takes one more step to the ceiling, 255 must not wrap to 0, and 7 belongs to
  // fear, which isn't held and so must stay.
  t[0] = 254, t[3] = 7, t[5] = 3, t[23] = 255;
  d->badStatus = 0x1 | 0x20 | 0x100000 | 0x800000 | 0x1000000;  // bit 24 has no counter
  // The return value is the whole status word, including bit 24, although that bit has no counter
  // to raise.
  EXPECT_EQ(btlSupportBumpBadStatusTurns(kAction), d->badStatus);
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[5], 4);
  EXPECT_EQ(t[20], 1);
  EXPECT_EQ(t[23], 255) << "saturates";
  EXPECT_EQ(t[3], 7) << "fear is not held";
  // A second bump shows that 255 holds while counter 5 goes on from 4 to 5. Counter 20 reaches 2
  // here, the value checked at the end.
  EXPECT_EQ(btlSupportBumpBadStatusTurns(kAction), d->badStatus);
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[5], 5);

  // An empty mask resets nothing, even for fear, whose bit is already clear.
  btlSupportClearBadStatusTurns(kAction, 0);
  EXPECT_EQ(t[3], 7);
  // Charm is still held: its counter stays; fear and bit 23 are gone: theirs reset.
  d->badStatus = 0x1;
  // A counter resets only if its bit is in the mask and no longer held. Bit 0 fails the second
  // test and keeps 255; bit 20 is gone from the word but not in the mask, so it keeps 2.
  btlSupportClearBadStatusTurns(kAction, 0x1 | 0x8 | 0x20 | 0x800000);
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[3], 0);
  EXPECT_EQ(t[5], 0);
  EXPECT_EQ(t[23], 0);
  EXPECT_EQ(t[20], 2) << "not in the mask";
}

// A cure comes either from a turn limit, without a roll, or from a roll strictly below the
// formula's chance: with chance 30, 29 cures and 30 does not. Skills 610 and 611 bring some limits
// forward, as with freeze, which is cured at 2 but already at 1 with 610. Skill 611 does not do so
// for bit 8.
TEST_F(BadStatusTest, RecoveryRollTakesTurnLimitsSkillRulesAndFormulaChances) {
  struct Case {
    const char* what;
    uint32_t bit;
    // Value of the ailment's turn counter before the call. The cure roll only reads it, so the
    // test expects the same value afterwards.
    uint8_t counter;
    std::initializer_list<uint16_t> skills;
    int32_t chance, roll;
    bool cured, draws;
    uint32_t scenario = 0;
    // Nonzero keeps the formula from running. The rage row then fails even with chance 100 and
    // roll 0, though a roll is still drawn.
    uint8_t extraTurns = 0;
  } cases[] = {
      {"charm at 1 whatever the chance", 0x1, 1, {}, 100, 0, false, false},
      {"charm at 4", 0x1, 4, {}, 0, 99, true, false},
      {"charm at 3 below the chance", 0x1, 3, {}, 30, 29, true, true},
      {"charm at 3 at the chance", 0x1, 3, {}, 30, 30, false, true},
      {"charm at 2 with 610", 0x1, 2, {610}, 0, 99, true, false},
      {"charm at 1 with 611", 0x1, 1, {611}, 100, 0, false, false},
      {"charm at 2 with 611", 0x1, 2, {611}, 0, 99, true, false},
      {"distress at 2 with 610 and 611", 0x2, 2, {610, 611}, 0, 99, true, false},
      {"dizzy at 3", 0x4, 3, {}, 0, 99, true, false},
      {"fear at 2", 0x8, 2, {}, 0, 0, false, true},
      {"rage at 4", 0x10, 4, {}, 0, 99, true, false},
      {"rage at 3 with 610", 0x10, 3, {610}, 0, 99, true, false},
      {"rage in an extra turn", 0x10, 255, {}, 100, 0, false, true, 0, 1},
      {"freeze by roll at 0", 0x20, 0, {}, 40, 10, true, true},
      {"freeze at 1", 0x20, 1, {}, 0, 99, false, true},
      {"freeze at 2", 0x20, 2, {}, 0, 99, true, false},
      {"freeze at 1 with 610", 0x20, 1, {610}, 0, 99, true, false},
      {"shock at 1 with 611", 0x40, 1, {611}, 0, 99, true, false},
      {"shock at 0 with 611", 0x40, 0, {611}, 0, 99, false, true},
      {"poison never", 0x80, 200, {611}, 100, 0, false, true},
      {"bit 8 at 4", 0x100, 4, {}, 0, 99, true, false},
      {"bit 8 at 3 with 611", 0x100, 3, {611}, 0, 0, false, true},
      {"bit 8 at 4 in scenario mode", 0x100, 4, {}, 0, 0, false, true, 1},
      {"bit 8 at 5 in scenario mode", 0x100, 5, {}, 0, 99, true, false, 1},
      {"bit 9 at 3", 0x200, 3, {}, 0, 99, true, false},
      {"bit 9 at 2", 0x200, 2, {}, 0, 0, false, true},
      {"bit 10 at 1", 0x400, 1, {}, 0, 0, false, false},
      {"down at 9", 0x100000, 9, {}, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    DatUnit* d = enemy(100, 0, c.skills);
    d->badStatus = c.bit;
    datSetScenarioMode(c.scenario);
    // Turns the status bit into its counter index, 0x20 giving 5. Each row must hold exactly one
    // bit, since the builtin is undefined for 0.
    const int i = __builtin_ctz(c.bit);
    std::memset(action()->ailmentTurns, 0, 24);
    action()->ailmentTurns[i] = c.counter;
    action()->extraTurns = c.extraTurns;
    chance = c.chance, roll = c.roll;
    rolls.clear(), formulas.clear();
    EXPECT_EQ(btlActionRollBadStatusCures(kAction), c.cured ? c.bit : 0u) << c.what;
    EXPECT_EQ(rolls.size(), c.draws ? 1u : 0u) << c.what;
    EXPECT_EQ(action()->ailmentTurns[i], c.counter) << c.what;
    // Bits 0..6 run their formula with the unit on both sides, skill 0 and the bit as value.
    if (i < 7 && c.extraTurns == 0) {
      // The formula runs once even when the turn limit decides, as for charm at 4, which draws no
      // roll. The assertion stops the test before formulas[0] is read from an empty vector.
      ASSERT_EQ(formulas.size(), 1u) << c.what;
      // Bit i uses formula 8 + i, so charm (bit 0) asks for 8 and shock (bit 6) for 14.
      EXPECT_EQ(formulas[0].formula, 8 + i) << c.what;
      EXPECT_EQ(formulas[0].source, qz_h2g(d));
      EXPECT_EQ(formulas[0].target, qz_h2g(d));
      EXPECT_EQ(formulas[0].skill, 0);
      EXPECT_EQ(formulas[0].value, static_cast<int32_t>(c.bit));
    } else {
      EXPECT_TRUE(formulas.empty()) << c.what;
    }
  }
  // Scenario mode is kept outside the action and unit that SetUp zeroes, so it is put back by
  // hand.
  datSetScenarioMode(0);
}

TEST_F(BadStatusTest, RecoveryRollTreatsEveryHeldBitOnItsOwn) {
  DatUnit* d = enemy(100);
  d->badStatus = 0x1 | 0x20 | 0x80 | 0x200;
  uint8_t* t = action()->ailmentTurns;
  // Charm at 4 has reached its limit. Freeze at 0 has not, so it needs 59 to be below 60, which it
  // is. The result is 0x1 | 0x20 = 0x21.
  t[0] = 4, t[5] = 0, t[7] = 50, t[9] = 1;
  chance = 60, roll = 59;
  // Charm by its limit, freeze by the roll, poison never (still a roll), bit 9 too young.
  EXPECT_EQ(btlActionRollBadStatusCures(kAction), 0x21u);
  EXPECT_EQ(formulas.size(), 2u);
  // The two draws are for freeze and poison. Charm is settled by its limit and bit 9 at 1 is
  // refused, both without a roll.
  EXPECT_EQ(rolls.size(), 2u);
}

// A member loses a fifth of maximum HP, rounded down: 999 gives 199. An enemy without a row flag
// loses 30 percent. The loss is capped at current HP less one, so 150 HP loses 149. Another
// ailment beside poison, such as fear, makes it 0, but down does not.
TEST_F(BadStatusTest, PoisonHurtsByMaximumOrRowFlagsAndNeverKills) {
  struct Case {
    const char* what;
    bool isEnemy;
    // Row flags reach only the enemy rows. When 0x400 and 0x2000 are both set, 0x400 wins and
    // gives 50. The 0x2000 amount stays 200 even with a maximum of 9000.
    uint16_t maxHp, hp, flags;
    uint32_t status;
    // Negative because the function returns the change to HP, not the size of the loss.
    int32_t expected;
  } cases[] = {
      {"member of 999", false, 999, 999, 0, 0x80, -199},
      {"member of 999 at 150", false, 999, 150, 0, 0x80, -149},
      {"member of 999 at 200", false, 999, 200, 0, 0x80, -199},
      {"member poisoned and down", false, 999, 999, 0, 0x100080, -199},
      {"member poisoned and feared", false, 999, 999, 0, 0x88, 0},
      {"member not poisoned", false, 999, 999, 0, 0x8, 0},
      {"enemy of 1000", true, 1000, 1000, 0, 0x80, -300},
      {"enemy of 10", true, 10, 10, 0, 0x80, -3},
      {"enemy flag 0x400 first", true, 1000, 1000, 0x2400, 0x80, -50},
      {"enemy flag 0x800", true, 1000, 1000, 0x0800, 0x80, -100},
      {"enemy flag 0x800 at 50", true, 1000, 50, 0x0800, 0x80, -49},
      {"enemy flag 0x1000", true, 1000, 1000, 0x1000, 0x80, -150},
      {"enemy flag 0x2000", true, 9000, 9000, 0x2000, 0x80, -200},
  };
  for (const Case& c : cases) {
    DatUnit* d = c.isEnemy ? enemy(c.maxHp, c.flags) : member(c.maxHp);
    // Must follow the helper, because member() fills HP to the maximum.
    d->hp = c.hp;
    d->badStatus = c.status;
    EXPECT_EQ(btlActionGetPoisonDamage(kAction), c.expected) << c.what;
  }
}

TEST_F(BadStatusTest, PoisonTestAsksForBit7OutsideOutOfTurnTurns) {
  DatUnit* d = enemy(100);
  // Poison with fear still counts as poisoned here, although the damage function returns 0 for the
  // same word.
  d->badStatus = 0x88;
  EXPECT_EQ(btlActionIsPoisoned(kAction), 1);
  action()->flagsA = kBtlActAOutOfTurn;
  EXPECT_EQ(btlActionIsPoisoned(kAction), 0);
  // Cleared so that the last 0 can come only from the missing poison bit.
  action()->flagsA = 0;
  d->badStatus = 0x8;
  EXPECT_EQ(btlActionIsPoisoned(kAction), 0);
}

// Down is ignored when looking for the single ailment, so 0x100001 answers like charm, while two
// ailments together give -1. Where a message differs by side, the party has the lower id and the
// other sides the next one, as with 6 and 7.
TEST_F(BadStatusTest, MessagesOfSingleAilmentsByCommandKindAndSide) {
  struct Case {
    uint32_t field;
    // Affects only the forced command's message: charm on side 0 gives 6 for kind 1 and 8 for kind
    // 2, with cure message 40 both times.
    int16_t kind;
    // Either kind of additional turn silences the rage command message, 18 becoming -1, but leaves
    // the cure message alone.
    uint8_t side, extra, bonus;
    int32_t command, cure;
  } cases[] = {
      {0x1, 1, 0, 0, 0, 6, 40},     {0x1, 1, 1, 0, 0, 7, 41},     {0x1, 1, 2, 0, 0, 7, 41},
      {0x1, 2, 0, 0, 0, 8, 40},     {0x2, 1, 0, 0, 0, -1, 42},    {0x4, 7, 1, 0, 0, -1, 45},
      {0x8, 6, 0, 0, 0, 14, 46},    {0x8, 12, 1, 0, 0, 15, 47},   {0x8, 8, 0, 0, 0, 16, 46},
      {0x8, 1, 0, 0, 0, -1, 46},    {0x10, 1, 0, 0, 0, 18, 48},   {0x10, 1, 1, 1, 0, -1, 49},
      {0x10, 1, 0, 0, 2, -1, 48},   {0x20, 11, 0, 0, 0, 10, 50},  {0x20, 7, 0, 0, 0, -1, 50},
      {0x40, 11, 1, 0, 0, 13, 53},  {0x80, 1, 0, 0, 0, -1, -1},   {0x100, 7, 0, 0, 0, -1, 54},
      {0x200, 7, 0, 0, 0, 20, 56},  {0x200, 11, 1, 0, 0, 21, 57}, {0x200, 1, 0, 0, 0, -1, 56},
      {0x400, 7, 0, 0, 0, -1, -1},  {0x9, 1, 0, 0, 0, -1, -1},    {0x100001, 1, 0, 0, 0, 6, 40},
      {0x100000, 7, 0, 0, 0, -1, -1}, {0, 1, 0, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    DatUnit* d = enemy(100, 0, {}, c.side);
    d->badStatus = c.field;
    action()->command.kind = c.kind;
    action()->extraTurns = c.extra;
    action()->bonusTurns = c.bonus;
    EXPECT_EQ(btlActionGetBadStatusCommandMessageId(kAction), c.command)
        << std::hex << c.field << std::dec << " kind " << c.kind << " side " << int(c.side);
    EXPECT_EQ(btlActionGetBadStatusCureMessageId(kAction), c.cure) << std::hex << c.field;
  }
  action()->flagsB = 0;
  EXPECT_EQ(btlActionGetBadStatusCommandMessageId(kAction), -1) << "no unit";
  EXPECT_EQ(btlActionGetBadStatusCureMessageId(kAction), -1) << "no unit";
}

}  // namespace
