// Action result resolution over planted actions, units and data units, with scripted stand-ins
// for the data layer's rolls and damage: repels and their reflected roll, the actor resolved last,
// multi-hit deaths with and without endurance, instant death, hits on a downed target, the
// same-side status filter, the random skill substitution's single draw, unusable skills, the
// knock-down summary, the weapon strike factor's console division, the reaction rule, the kill or
// endure step, the enemy rewards and the predicates.
#include "Battle/btl_target_calc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Battle/btl_action_command.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"
#include "battle_data_fixture.h"
#include "platform/runtime/ee_float.h"

namespace btl_target_calc_test {

constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B80000, kDataUnits = 0x1BC0000;
constexpr GuestAddress kStrikeTable = 0x1BF0000;

// What the stand-ins saw, one line per call, and what they answer.
std::vector<std::string> seen;
// An empty queue answers 1, the ordinary hit, so a test plants only the outcomes that differ.
std::map<GuestAddress, std::deque<int32_t>> outcomes;  // by the rolled target's data unit
std::map<GuestAddress, int16_t> roll_messages;         // left in the rolled target's data unit
// Each queue is consumed from the front, and what is left after a resolution shows how many calls
// were never made.
std::deque<int32_t> rolls, hp_damage;
std::deque<uint16_t> drops;
int32_t kind_answer, hit_count, knock, stumble_answer, boss_knock, barrier, weapon_skill, usability, strikes;
uint32_t inflict, cure;
uint16_t endure_answer;
int32_t targets_buffs;

GuestAddress g(const void* p) { return qz_h2g(p); }
// Data units lie 0x100 bytes apart, so the distance from the base divided by 0x100 gives the
// record index used in the log: base + 0x200 is "2".
std::string name_of(DatUnit* d) { return std::to_string((g(d) - kDataUnits) / 0x100); }

// Installed in both call tables, so draws made through either one land in the same log and use up
// the same queue. The bound is logged but not applied: a test must plant values that fit it. With
// nothing planted the draw is 0.
int32_t rec_rand(int32_t n) {
  seen.push_back("rand " + std::to_string(n));
  if (rolls.empty()) return 0;
  const int32_t r = rolls.front();
  rolls.pop_front();
  return r;
}
// Writes the planted message into bytes 56 and 57 of the target's data unit before answering,
// because the resolver picks a roll's message up from there and not from the return value. A
// target without a planted message has those bytes left alone.
int32_t rec_outcome(DatUnit* s, DatUnit* t, int32_t, int32_t options) {
  seen.push_back("outcome " + name_of(s) + ">" + name_of(t) + " " + std::to_string(options));
  if (auto m = roll_messages.find(g(t)); m != roll_messages.end())
    std::memcpy(reinterpret_cast<uint8_t*>(t) + 56, &m->second, 2);
  auto& q = outcomes[g(t)];
  if (q.empty()) return 1;
  const int32_t o = q.front();
  q.pop_front();
  return o;
}
int32_t rec_kind(DatUnit*, DatUnit* t, int32_t, int32_t) {
  seen.push_back("kind " + name_of(t));
  return kind_answer;
}
// Only part 1, the HP share, takes a value from the queue. The other parts are logged and answer
// 0, so one planted number stands for one hit on one target.
int32_t rec_damage(int32_t, DatUnit*, DatUnit* t, int32_t, int32_t, int32_t, uint32_t, int32_t part) {
  seen.push_back("damage " + name_of(t) + " " + std::to_string(part));
  if (part != 1 || hp_damage.empty()) return 0;
  const int32_t d = hp_damage.front();
  hp_damage.pop_front();
  return d;
}
int32_t rec_pick_ai(GuestAddress, int32_t argument) {
  seen.push_back("pickai " + std::to_string(argument));
  return 1;
}
void rec_mark(GuestAddress, GuestAddress, int32_t) { seen.push_back("mark"); }

// Holds eight records of each sort, indexes 0 to 7, which is as far as SetUp clears memory.
// Actions are packed at their own size, units are 0x1000 apart and data units 0x100 apart.
class TargetCalc : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kActions), 0, 8 * sizeof(BtlAction));
    std::memset(qz_g2h(kUnits), 0, 8 * 0x1000);
    std::memset(qz_g2h(kDataUnits), 0, 8 * 0x100);
    // No strike table by default; the weapon test plants its address after SetUp.
    qz_guest_write32(kBtlWeaponStrikeTableWord, 0);
    seen.clear(), outcomes.clear(), roll_messages.clear(), rolls.clear(), hp_damage.clear(), drops.clear();
    // These defaults describe a plain single hit: no knock-down, no stumble, no barrier, a usable
    // skill, nothing inflicted or cured. The endure answer 0xFFFF means that nothing keeps the
    // target alive.
    kind_answer = 1, hit_count = 1, knock = 0, stumble_answer = 0, boss_knock = 0, barrier = 0, weapon_skill = 0;
    usability = 0, strikes = 1, inflict = 0, cure = 0, endure_answer = 0xFFFF, targets_buffs = 0;

    // Starting from the default table keeps every entry that is not replaced here in working
    // order.
    BtlTargetCalls t = btlTargetDefaultCalls();
    t.rand = rec_rand;
    btlTargetUseCalls(&t);
    BtlTargetCalcCalls c = btlTargetCalcDefaultCalls();
    c.pick_ai = rec_pick_ai;
    // The fixed attribute 3 comes back in the resolution's attribute field, which the message test
    // checks.
    c.skill_attribute = [](DatUnit*, int32_t) { return int32_t{3}; };
    c.is_weapon_skill = [](int32_t) { return weapon_skill; };
    c.usability = [](DatUnit*, int32_t) { return usability; };
    c.roll_outcome = rec_outcome;
    // Only buff 11 reads the planted barrier; any other buff is reported as absent.
    c.buff_level = [](DatUnit*, int32_t buff) { return buff == 11 ? barrier : 0; };
    c.roll_kind = rec_kind;
    c.weapon_strikes = [](DatUnit*, int32_t) { return strikes; };
    c.weapon_type = [](DatUnit*) { return int32_t{2}; };
    c.roll_hit_count = [](DatUnit*, int32_t, int32_t) { return hit_count; };
    c.knock_down = [](DatUnit*, DatUnit*, int32_t, int32_t, int32_t) { return knock; };
    c.stumble = [](DatUnit*, DatUnit*, int32_t, int32_t) { return stumble_answer; };
    c.boss_knock_down = [](GuestAddress, GuestAddress, int32_t, int32_t) { return boss_knock; };
    c.inflict = [](int32_t, DatUnit*, DatUnit*, int32_t) { return inflict; };
    c.cure = [](int32_t, DatUnit*, DatUnit*, int32_t) { return cure; };
    c.target_has_buffs = [](GuestAddress, int32_t, int32_t) { return int32_t{0}; };
    c.targets_have_buffs = [](GuestAddress, int32_t, int32_t) { return targets_buffs; };
    c.mark_known = rec_mark;
    c.damage = rec_damage;
    c.endure = [](DatUnit*, int32_t) { return endure_answer; };
    c.boss_voice = [](GuestAddress, int32_t e) { seen.push_back("voice " + std::to_string(e)); };
    // With the multiplier below, one enemy is worth 101 * 1.5 = 151.5, which the reward test
    // expects as 151.
    c.experience = [](DatUnit*) { return uint32_t{101}; };
    c.exp_multiplier = [] { return 1.5f; };
    // One item is handed out per defeated enemy, in planted order. Item 0 stands for no drop and
    // is also the answer once the queue is empty.
    c.spoils = [](DatUnit*, int32_t* special) {
      *special = 0;
      const uint16_t item = drops.empty() ? 0 : drops.front();
      if (!drops.empty()) drops.pop_front();
      return item;
    };
    c.rand = rec_rand;
    c.assert_hook = [](const char* path, int line) { seen.push_back(std::string(path) + ":" + std::to_string(line)); };
    btlTargetCalcUseCalls(&c);
  }
  void TearDown() override {
    btlTargetCalcUseCalls(nullptr);
    btlTargetUseCalls(nullptr);
  }

  static BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }
  static BtlAction* act(int i) { return qz_guest_ptr<BtlAction>(kActions + i * sizeof(BtlAction)); }
  static BtlUnit* unit(int i) { return qz_guest_ptr<BtlUnit>(kUnits + i * 0x1000); }
  static DatUnit* data(int i) { return qz_guest_ptr<DatUnit>(kDataUnits + i * 0x100); }
  // Record i drives unit i on the side with data unit i at the given HP.
  static BtlAction* fighter(int i, uint8_t side, uint16_t hp = 100) {
    // The resolver walks from action to unit to data unit through guest addresses, so both links
    // must be set. Flags are assigned and not merged, so anything a test wants to add must be
    // written after this call.
    BtlAction* a = act(i);
    a->unit = g(unit(i));
    a->flagsB = kBtlActBHasUnit;
    unit(i)->side = side;
    unit(i)->datUnit = g(data(i));
    data(i)->hp = hp;
    data(i)->flags = side == kBtlSideEnemy ? kDatUnitEnemy : 0;
    // Offset by one so that no fighter has character id 0 and no two share an id.
    data(i)->charId = static_cast<int16_t>(i + 1);
    return a;
  }
  // Actor 0 (party) uses `skill` on the listed records.
  static BtlAction* command(uint16_t skill, std::initializer_list<int> targets, int16_t kind = kBtlCommandSkill) {
    BtlAction* a = act(0);
    a->command.kind = kind;
    a->command.skillId = skill;
    // Restarting the count lets a test call this again to replace the target list while the
    // fighters' records and results stay as they were.
    a->command.targetCount = 0;
    for (int t : targets) a->command.targets[a->command.targetCount++] = g(act(t));
    return a;
  }
  static void resolve() { btlTargetCalcActionResults(kActions); }
};

// After the target's 0x200 the resolver rolls once more against the actor, and that second answer
// decides the outcome stored on the target's record. Reflected 4 and 2 are stored as a plain 1,
// and a second 0x200 becomes 0x100, so a repel cannot bounce again. A barrier level of 1 or 2
// turns the hit kind from 1 into 16.
TEST_F(TargetCalc, RepelRollsAgainstTheActorAndTheBarrierGivesKind16) {
  struct Case {
    int32_t reflected;
    int32_t barrierLevel;
    int16_t outcome, kind;
  } cases[] = {{4, 0, 1, 1}, {2, 0, 1, 1}, {0x200, 0, 0x100, 1}, {0x400, 1, 0x400, 16}, {1, 2, 1, 16}};
  for (const Case& c : cases) {
    SetUp();
    fighter(0, kBtlSideParty);
    fighter(1, kBtlSideEnemy);
    command(100, {1});
    outcomes[g(data(1))] = {0x200};
    // The second roll looks up the actor's own queue, since the actor is now the one being rolled
    // against.
    outcomes[g(data(0))] = {c.reflected};
    barrier = c.barrierLevel;
    hp_damage = {-7};
    resolve();
    const BtlResultBlock& r = act(1)->result;
    EXPECT_EQ(r.outcome, c.outcome) << c.reflected;
    EXPECT_EQ(r.hitKind, c.kind) << c.reflected;
    EXPECT_EQ(r.repelled, 1);
    EXPECT_EQ(r.entryCount, 1);
    // The reflected roll names the actor twice and carries option 2; the damage lands on the actor;
    // no kind roll; the repel makes the affinity known.
    EXPECT_EQ(seen, (std::vector<std::string>{"outcome 0>1 0", "outcome 0>0 2", "mark", "damage 0 1", "damage 0 2"}))
        << c.reflected;
    EXPECT_EQ(btlActionAnyTargetRepelled(kActions), 1);
    EXPECT_EQ(btlActionAnyTargetNullifiedAbsorbedOrRepelled(kActions), 1);
  }
}

// The command's target list itself is reordered: {0, 1, 2} becomes {1, 2, 0}, with the other
// targets keeping their order. Later readers of the list see the new order.
TEST_F(TargetCalc, TheActorAmongItsTargetsIsResolvedLast) {
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideParty);
  fighter(2, kBtlSideParty);
  command(100, {0, 1, 2});
  resolve();
  const BtlCommand& c = act(0)->command;
  EXPECT_EQ(c.targets[0], g(act(1)));
  EXPECT_EQ(c.targets[1], g(act(2)));
  EXPECT_EQ(c.targets[2], g(act(0)));
  std::vector<std::string> rolled;
  for (const std::string& s : seen)
    if (s.rfind("outcome", 0) == 0) rolled.push_back(s);
  EXPECT_EQ(rolled, (std::vector<std::string>{"outcome 0>1 0", "outcome 0>2 0", "outcome 0>0 0"}));
}

// With 60 HP the first -40 leaves 20 and the second would leave -20, so the hits end there with
// two entries, whether the target dies or endures.
TEST_F(TargetCalc, AKillingHitStopsTheHitsAndEnduranceKeepsTheReceiver) {
  for (uint16_t endure : {uint16_t{0xFFFF}, uint16_t{438}}) {
    SetUp();
    fighter(0, kBtlSideParty);
    fighter(1, kBtlSideEnemy, 60);
    command(100, {1});
    hit_count = 3;
    endure_answer = endure;
    hp_damage = {-40, -40, -40};
    resolve();
    const BtlResultBlock& r = act(1)->result;
    EXPECT_EQ(r.entryCount, 2);
    EXPECT_EQ(hp_damage.size(), 1u) << "the third hit is never computed";
    // The entry keeps the full damage; it is not cut down to the 20 HP that were left.
    EXPECT_EQ(r.entries[1].hpDelta, -40);
    if (endure == 0xFFFF) {
      EXPECT_EQ(r.killed, 1);
      EXPECT_EQ(r.entries[1].reaction, 2);
      EXPECT_FALSE(r.entries[1].flags & kBtlHitEndured);
    } else {
      EXPECT_EQ(r.killed, 0);
      EXPECT_EQ(act(1)->endureId, 438);
      EXPECT_TRUE(r.entries[1].flags & kBtlHitEndured);
    }
    EXPECT_EQ(r.entries[0].reaction, 2) << "damage without death";
  }
}

// Status 0x80000 kills a target with 500 HP although the damage is 0, and the second of the two
// hits is dropped. Reaction 18 takes the place of the usual one because the unit has option 0x20.
TEST_F(TargetCalc, InstantDeathGoesThroughTheEndureCheck) {
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideEnemy, 500);
  command(100, {1});
  hit_count = 2;
  inflict = 0x80000;
  unit(1)->options = 0x20;  // a death reaction of its own
  resolve();
  const BtlResultBlock& r = act(1)->result;
  EXPECT_EQ(r.killed, 1);
  EXPECT_EQ(r.entryCount, 1);
  EXPECT_EQ(r.entries[0].inflicted, 0x80000u);
  EXPECT_EQ(r.entries[0].reaction, 18);
}

// Status 0x100000 means already down. Real HP loss on an ordinary outcome sets bit 0x1 alone,
// while outcomes 0x100 and 0x400 set both bits even when no HP is lost. An ordinary outcome with 0
// damage leaves the entry unmarked.
TEST_F(TargetCalc, ADownedTargetHitAgainIsMarked) {
  struct Case {
    int32_t outcome;
    int32_t damage;
    uint16_t flags;
  } cases[] = {{1, -10, 0x1}, {0x100, 0, 0x3}, {0x400, 5, 0x3}, {1, 0, 0x0}};
  for (const Case& c : cases) {
    SetUp();
    fighter(0, kBtlSideParty);
    fighter(1, kBtlSideEnemy);
    data(1)->badStatus = 0x100000;
    command(100, {1});
    outcomes[g(data(1))] = {c.outcome};
    hp_damage = {c.damage};
    resolve();
    EXPECT_EQ(act(1)->result.entries[0].flags & 0x3, c.flags) << c.outcome << " " << c.damage;
  }
}

// 0x61 is 0x40 + 0x20 + 0x01. The party target keeps only 0x01, while the enemy hit by the same
// command receives all three.
TEST_F(TargetCalc, StatusBits20And40NeverLandOnTheActorsSide) {
  inflict = 0x61;
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideParty);
  fighter(2, kBtlSideEnemy);
  command(100, {1, 2});
  resolve();
  EXPECT_EQ(act(1)->result.entries[0].inflicted, 0x01u);
  EXPECT_EQ(act(2)->result.entries[0].inflicted, 0x61u);
}

// Skill 277 draws below 8 and roll 3 gives 259. Skill 274 draws below 100: roll 4 still turns it
// into 290, roll 5 leaves it as it is. The requested id stays in chosenSkillId.
TEST_F(TargetCalc, TheRandomSkillsDrawOnceBeforeAnyRoll) {
  struct Case {
    uint16_t skill;
    int32_t roll;
    uint16_t becomes;
    const char* draw;
  } cases[] = {{277, 3, 259, "rand 8"}, {274, 4, 290, "rand 100"}, {274, 5, 274, "rand 100"}};
  for (const Case& c : cases) {
    SetUp();
    fighter(0, kBtlSideParty);
    fighter(1, kBtlSideEnemy);
    command(c.skill, {1});
    rolls = {c.roll};
    resolve();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], c.draw);
    const bool substituted = c.becomes != c.skill;
    // A substituted skill has its AI pick made again before anything is rolled; an unchanged skill
    // goes straight to the outcome roll.
    EXPECT_EQ(seen[1], substituted ? "pickai 0" : "outcome 0>1 0");
    EXPECT_EQ(act(0)->command.skillId, c.becomes);
    EXPECT_EQ(act(0)->command.chosenSkillId, c.skill);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), c.draw), 1);
  }
}

// Usability answers 1 and 2 each have one message per side, 58 to 61. Actor status 0x4 gives 63
// even when the usability answer is 0, so it blocks the skill by itself. The empty log shows that
// the refusal comes before any roll, damage or random draw.
TEST_F(TargetCalc, AnUnpayableSkillTouchesNoTarget) {
  struct Case {
    int32_t usable;
    uint8_t side;
    uint32_t status;
    int16_t message;
  } cases[] = {{1, 0, 0, 58}, {1, 1, 0, 59}, {2, 0, 0, 60}, {2, 1, 0, 61}, {0, 1, 0x4, 63}, {3, 1, 0x4, 63}};
  for (const Case& c : cases) {
    SetUp();
    fighter(0, c.side);
    fighter(1, kBtlSideEnemy);
    data(0)->badStatus = c.status;
    command(100, {1});
    usability = c.usable;
    // A marker value that would be overwritten if the resolver cleared or filled the target's
    // record.
    act(1)->result.messageId = 99;
    resolve();
    EXPECT_EQ(act(0)->result.cannotUse, 1);
    EXPECT_EQ(act(0)->result.messageId, c.message);
    EXPECT_EQ(act(0)->result.turnBonus, 0);
    EXPECT_EQ(act(1)->result.messageId, 99) << "the target's record is untouched";
    EXPECT_TRUE(seen.empty());
  }
  // Items and weapon skills are not asked.
  SetUp();
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideEnemy);
  command(100, {1}, kBtlCommandItem);
  // The same answer refused the skill with message 58 above; here the item goes through.
  usability = 1;
  resolve();
  EXPECT_EQ(act(0)->result.cannotUse, 0);
}

// The summary is 1 when every target was knocked down and 2 when only some were. An empty target
// list counts as the full case.
TEST_F(TargetCalc, TheSummaryCountsKnockDownsAndMarksUncleanHits) {
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideEnemy);
  fighter(2, kBtlSideEnemy);
  command(100, {1, 2});
  knock = 1;
  resolve();
  EXPECT_EQ(act(0)->result.turnBonus, 1);
  EXPECT_TRUE(act(1)->result.entries[0].inflicted & 0x100000);
  EXPECT_EQ(btlActionAnyTargetResultHasDownStatus(kActions), 1);

  SetUp();
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideEnemy);
  fighter(2, kBtlSideEnemy);
  command(100, {1, 2});
  knock = 1;
  outcomes[g(data(2))] = {4};
  stumble_answer = 1;
  resolve();
  EXPECT_EQ(act(0)->result.turnBonus, 2) << "one knock-down of two, and a miss";
  EXPECT_EQ(btlActionAnyTargetResultHasStumble(kActions), 1);
  // Outcome 4 alone would give reaction -4; the stumble takes precedence and gives -3.
  EXPECT_EQ(act(2)->result.entries[0].reaction, -3);

  SetUp();
  fighter(0, kBtlSideParty);
  command(100, {});
  resolve();
  EXPECT_EQ(act(0)->result.turnBonus, 1) << "no targets";
}

TEST_F(TargetCalc, AWeaponAttackScalesByTheStrikePercentInConsoleDivision) {
  // 29 / 100 is 0x3E947AE1 (0.28999999); times -100 is -28.99999917, which the console's
  // truncating multiply makes -28.999998 (0xC1E7FFFF) and the conversion -28. A multiply that
  // rounds to nearest would give -29.
  QzpcEeFloatModeScope console;
  qz_guest_write32(kBtlWeaponStrikeTableWord, kStrikeTable);
  // A row has three bytes, one per strike count starting from one strike, so weapon type 2 with
  // two strikes reads byte 2 * 3 + 1 = 7.
  std::memset(qz_g2h(kStrikeTable), 0, 32);
  *qz_guest_ptr<uint8_t>(kStrikeTable + 2 * 3 + 1) = 29;  // weapon type 2, two strikes
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideEnemy, 999);
  command(0, {1}, kBtlCommandAttack);
  weapon_skill = 1;
  strikes = 2;
  hit_count = 5;  // not asked for weapon skills
  hp_damage = {-100};
  resolve();
  EXPECT_EQ(qzpc_ee_bits(qzpc_ee_div(29.0f, 100.0f)), 0x3E947AE1u);
  // Two strikes are one entry with a swing count of 2, not two separate hits.
  EXPECT_EQ(act(1)->result.entryCount, 1);
  EXPECT_EQ(act(1)->result.swingCount, 2);
  EXPECT_EQ(act(1)->result.entries[0].hpDelta, -28);
}

TEST_F(TargetCalc, MessagesFlagsAndTheBuffStateMessage) {
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideEnemy);
  fighter(2, kBtlSideEnemy);
  skill(294).flags = 0x01;
  skill(294).hpMode = 13;
  skill(294).condition = 9;  // effect class
  command(294, {1, 2});
  // The loss of 12 HP on the first target comes back as a positive drainHp of 12 in its entry.
  hp_damage = {-12, -5};
  // The first target's roll leaves a message in its data unit; the second target, with none of
  // its own, takes it over.
  roll_messages[g(data(1))] = 0x1234;
  // A nonzero answer here is what puts message 217 on the actor's own record.
  targets_buffs = 7;
  resolve();
  const BtlResolution& h = act(1)->result.entries[0];
  EXPECT_EQ(h.flags, kBtlHitSkill294 | kBtlHitSkillFlag | kBtlHitClass9);
  EXPECT_EQ(h.drainHp, 12);
  EXPECT_EQ(h.attribute, 3);
  EXPECT_EQ(act(1)->result.messageId, 0x1234);
  EXPECT_EQ(act(2)->result.messageId, 0x1234);
  EXPECT_EQ(act(0)->result.messageId, 217) << "every target already had the states";
  EXPECT_EQ(act(0)->result.commentIndex, -1);
  EXPECT_EQ(btlSkillGetUnusableMessageId(3), 201);
  // A skill with a table message shows it on every target.
  SetUp();
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideEnemy);
  // Skill 290 has 132 in the message table, and that wins over the 0x1234 left by the roll. Skill
  // 72 has no table message, which reads as 0.
  command(290, {1});
  roll_messages[g(data(1))] = 0x1234;
  resolve();
  EXPECT_EQ(act(1)->result.messageId, 132);
  EXPECT_EQ(FUN_002d56a0(290), 132);
  EXPECT_EQ(FUN_002d56a0(72), 0);
}

// Several rows hold two causes at once to fix their priority. A fresh 0x100000 gives 8 although HP
// was lost too, and flag 0x4 gives -3 instead of the damage reaction 2. Options 0x80, 0x20 and
// 0x200 select the unit's own reactions 22, 18 and 19; the last also needs status 0x80000 still
// present, otherwise curing it gives -1.
TEST_F(TargetCalc, TheReactionRule) {
  fighter(1, kBtlSideEnemy);
  struct Case {
    uint32_t inflicted, cured, effect;
    int32_t hp;
    uint16_t flags;
    int32_t outcome, fatal;
    uint32_t options, status;
    int32_t code;
  } cases[] = {
      {0x100000, 0, 0, -5, 0, 1, 0, 0, 0, 8},    {0, 0, 0, -5, 0, 1, 0, 0, 0, 2},
      {0, 0x100000, 0, 0, 0, 1, 0, 0, 0, 10},    {0x8, 0, 0, 0, 0, 1, 0, 0, 0, -2},
      {0, 0, 0x2, 0, 0, 1, 0, 0, 0, -2},         {0, 0, 0x1, 0, 0, 1, 0, 0, 0, -1},
      {0, 0, 0, -5, 0, 4, 0, 0, 0, -4},          {0, 0, 0, -5, 0, 2, 0, 0x80, 0, 22},
      {0, 0, 0, -5, 0x4, 1, 0, 0, 0, -3},        {0, 0, 0, -5, 0, 1, 1, 0x20, 0, 18},
      {0, 0x80000, 0, 5, 0, 1, 0, 0x200, 0x80000, 19}, {0, 0x80000, 0, 5, 0, 1, 0, 0x200, 0, -1},
  };
  for (const Case& c : cases) {
    // Both fields are written on every pass, so one fighter serves all rows without carrying
    // anything over.
    unit(1)->options = c.options;
    data(1)->badStatus = c.status;
    BtlResolution h{};
    h.inflicted = c.inflicted, h.cured = c.cured, h.effect = static_cast<int32_t>(c.effect), h.hpDelta = c.hp;
    h.flags = c.flags;
    EXPECT_EQ(btlTargetGetHitReactionAnimId(g(act(1)), &h, c.outcome, 0, c.fatal), c.code)
        << std::hex << c.inflicted << " " << c.cured << " " << c.options;
  }
}

// Enduring removes status 0x80000 and leaves the other bits: 0x80003 becomes 0x3. Endure id 438
// leaves the HP alone, while 571 sets it to 1.
TEST_F(TargetCalc, KillOrEndure) {
  fighter(1, kBtlSideEnemy, 0);
  data(1)->badStatus = 0x80000 | 0x3;
  act(1)->endureId = 438;
  btlTargetKillOrEndureUnit(g(act(1)), 1);
  EXPECT_EQ(data(1)->hp, 0) << "438 keeps the HP as it is";
  EXPECT_EQ(data(1)->badStatus, 0x3u);
  EXPECT_EQ(unit(1)->options, kBtlUnitOptEnduring);
  act(1)->endureId = 571;
  btlTargetKillOrEndureUnit(g(act(1)), 1);
  EXPECT_EQ(data(1)->hp, 1);

  // Killing drops the low bits 0x3, keeps 0x1000000 and adds 0x80000, giving 0x1080000. The unit's
  // options end up as the dead flag alone, with the enduring flag gone.
  data(1)->badStatus = 0x1000003;
  btlTargetKillOrEndureUnit(g(act(1)), 0);
  EXPECT_EQ(data(1)->hp, 0);
  EXPECT_EQ(data(1)->badStatus, 0x1080000u);
  EXPECT_EQ(unit(1)->options, kBtlUnitOptDead);
  EXPECT_EQ(seen, (std::vector<std::string>{"voice 1", "voice 1", "voice 0"}));
}

// Equal items share a slot, so 4001 is counted twice; 4002 and 4003 take the other two slots and
// 4004 finds none free and is lost. Experience is truncated per enemy before it is added: 5 * 151
// = 755, where truncating the sum would give 757.
TEST_F(TargetCalc, EnemyRewardsCountOnceAndKeepThreeDropSlots) {
  QzpcEeFloatModeScope console;
  for (int i = 1; i <= 5; ++i) fighter(i, kBtlSideEnemy);
  data(1)->charId = 194;
  enemy(194).flags = 0x40;
  drops = {4001, 4002, 4001, 4003, 4004};
  for (int i = 1; i <= 5; ++i) btlTargetAddEnemyRewards(g(act(i)));
  btlTargetAddEnemyRewards(g(act(1)));  // defeated twice: counted once
  const BtlResultRecord& r = w()->result;
  EXPECT_EQ(r.experience, 5 * 151);
  EXPECT_EQ(r.drops[0].item, 4001);
  EXPECT_EQ(r.drops[0].count, 2);
  EXPECT_EQ(r.drops[1].item, 4002);
  EXPECT_EQ(r.drops[2].item, 4003);
  EXPECT_EQ(r.drops[2].count, 1);
  EXPECT_EQ(r.dropCount, 3);
  EXPECT_EQ(r.resultFlags, 0x2);
  EXPECT_EQ(w()->specialDefeats, 0x2u);
  EXPECT_TRUE(act(1)->flagsB & kBtlActBRewards);

  // The bonus drop: one percent roll, below the rate.
  SetUp();
  fighter(1, kBtlSideEnemy);
  data(1)->charId = 400;
  act(1)->command.overrideItem = 4050;
  act(1)->command.overrideChance = 30;
  // 29 is the highest roll that still succeeds against a chance of 30. The ordinary drop is item
  // 0, so the bonus item lands in the first slot.
  rolls = {29};
  drops = {0};
  btlTargetAddEnemyRewards(g(act(1)));
  EXPECT_EQ(w()->result.drops[0].item, 4050);
  EXPECT_EQ(seen, (std::vector<std::string>{"src/Battle/btlEfficacy:894", "rand 100"}));
}

// These read results planted by hand, so entryCount has to be set for the entry to be looked at.
TEST_F(TargetCalc, SidePredicates) {
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideParty);
  fighter(2, kBtlSideEnemy);
  command(100, {0, 1});
  act(1)->result.entryCount = 1;
  act(1)->result.entries[0].hpDelta = 30;
  EXPECT_EQ(FUN_002d5fb0(kActions), 1);
  EXPECT_EQ(FUN_002d62d0(kActions), 1);
  EXPECT_EQ(FUN_002d6130(kActions), 0);
  act(1)->result.entries[0].hpDelta = -30;
  EXPECT_EQ(FUN_002d5fb0(kActions), 0);
  EXPECT_EQ(FUN_002d6130(kActions), 1);
  command(100, {0});
  EXPECT_EQ(FUN_002d5fb0(kActions), 0) << "no other target";
  command(100, {1, 2});
  // One enemy among the targets is enough to make this 0; once that record loses its flags it no
  // longer counts and the answer returns to 1.
  EXPECT_EQ(FUN_002d62d0(kActions), 0);
  act(2)->flagsB = 0;  // no longer takes part
  EXPECT_EQ(FUN_002d62d0(kActions), 1);
  act(1)->result.entries[0].cured = 0x80000;
  EXPECT_EQ(FUN_002d6090(kActions), 1);
  act(2)->result.outcome = 0x100;
  EXPECT_EQ(FUN_002d6130(kActions), 0);
}

// Skills 40 and 41 carry the same flag bit in their 28-byte rows, so the different movement
// answers come from the skill's kind. Movement also needs a nonzero last argument and a character
// row without bit 0x10.
TEST_F(TargetCalc, SkillAndMovementPredicates) {
  constexpr GuestAddress kSemblanRows = 0x1BF1000, kRows28 = 0x1BF4000;
  std::memset(qz_g2h(kSemblanRows), 0, 88 * 8);
  std::memset(qz_g2h(kRows28), 0, 28 * kDatSkillRows);
  qz_guest_write32(kDatSemblanFlagRowsWord, kSemblanRows);
  qz_guest_write32(kBtlSkillRows28Word, kRows28);
  skill(40).kind = 1;
  skill(41).kind = 2;
  *qz_guest_ptr<uint8_t>(kRows28 + 28 * 40 + 2) = 0x1;
  *qz_guest_ptr<uint8_t>(kRows28 + 28 * 41 + 2) = 0x1;
  fighter(3, kBtlSideSemblan);
  unit(3)->charId = 5;
  EXPECT_EQ(btlSkillIsPhysical(40), 1);
  EXPECT_EQ(btlSkillIsPhysical(41), 0);
  EXPECT_EQ(btlCommandIsMovement(g(unit(3)), 40, 1), 1);
  EXPECT_EQ(btlCommandIsMovement(g(unit(3)), 40, 0), 0);
  EXPECT_EQ(btlCommandIsMovement(g(unit(3)), 41, 1), 0);
  *qz_guest_ptr<uint8_t>(kSemblanRows + 88 * 5) = 0x10;  // this Semblan never walks
  EXPECT_EQ(btlCommandIsMovement(g(unit(3)), 40, 1), 0);
  // Both table addresses are cleared again so that nothing later reads these temporary rows.
  qz_guest_write32(kDatSemblanFlagRowsWord, 0);
  qz_guest_write32(kBtlSkillRows28Word, 0);

  BtlTargetCalcCalls c = btlTargetCalcDefaultCalls();
  c.collect_for_skill = [](GuestAddress, BtlTargetSelection* sel, int32_t skill, int32_t extra) {
    EXPECT_EQ(sel, nullptr);
    EXPECT_EQ(extra, 0);
    return skill == 7 ? int32_t{0} : int32_t{2};
  };
  btlTargetCalcUseCalls(&c);
  command(7, {});
  EXPECT_EQ(btlActionHasNoTargetClass(kActions), 1);
  command(8, {});
  EXPECT_EQ(btlActionHasNoTargetClass(kActions), 0);
}

std::vector<uint16_t> entered;
// Takes the place of every state's init function, noting which state was entered without running
// its real work.
void rec_enter(BtlAction* a) { entered.push_back(a->state); }

// The READY state resolves the action's results when the hit begins and reads them back: the
// knock-down the resolution decided sets the action's knock-down flag.
TEST_F(TargetCalc, TheReadyStateResolvesTheAction) {
  BtlActionStateEntry* table = btlActionStateTable();
  // The state table is shared beyond this test, so it is copied first and put back before the
  // checks.
  const std::vector<BtlActionStateEntry> saved(table, table + kBtlActStateCount);
  // Table entries are guest addresses, so the host function has to be registered with its
  // signature before it can be called through the table.
  const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_enter), "vp");
  for (int st = 0; st < kBtlActStateCount; ++st) table[st].init = init;
  entered.clear();
  fighter(0, kBtlSideParty);
  fighter(1, kBtlSideEnemy);
  act(1)->state = kBtlActStandBy;
  command(100, {1});
  knock = 1;
  hp_damage = {-9};
  btlActionUpdateStateReady(act(0));
  std::copy(saved.begin(), saved.end(), table);
  EXPECT_EQ(act(1)->result.entries[0].hpDelta, -9);
  EXPECT_TRUE(act(1)->result.entries[0].inflicted & 0x100000);
  EXPECT_EQ(act(0)->result.turnBonus, 1);
  EXPECT_TRUE(act(0)->flagsA & kBtlActAKnockDown);
  // Exactly one state is entered during the update, so the target is not moved into a state of its
  // own by this call.
  EXPECT_EQ(entered, (std::vector<uint16_t>{kBtlActMoveHome}));
}

}  // namespace btl_target_calc_test
