// Targeting services: the target work's clear, reset and saved pair, the side mask of the
// targets, the average level and the count of sound units, the opening-side decision and the
// shuffle roll over planted encounter rows and rolls, the rush toggle on the pad's new presses,
// the forced command of a bad status through planted AI tables, the script-procedure packet over
// an assembled AI script, and the skill and unit predicates.
#include "Battle/btl_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "Battle/btl_light.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat_record.h"
#include "battle_data_fixture.h"
#include "platform/runtime/registry.h"
#include "script_builder.h"

namespace btl_target_test {

// These guest blocks lie far enough apart that the records action() lays out can't run into each
// other. At 2616 bytes a unit, the 0x40000 bytes between kUnits and kDataUnits hold 100 units,
// while the tests plant at most six.
constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B80000, kDataUnits = 0x1BC0000;
constexpr GuestAddress kGenus = 0x1BF0000, kShuffle = 0x1BF1000, kPresentation = 0x1BF2000;

// What the stand-ins saw, one line per call.
std::vector<std::string> seen;
// Setting this queue fixes the outcome of the draws that follow, front first. A test that assigns
// it also drops whatever an earlier case left behind.
std::deque<int32_t> rolls;  // the next rolls; an empty queue gives 0

// Logs the bound and hands back the planted value as it is, without reducing it to the bound. That
// lets a case return a roll equal to its bound, as the confusion case does with 8 out of 8.
int32_t rec_rand(int32_t n) {
  seen.push_back("rand " + std::to_string(n));
  if (rolls.empty()) return 0;
  const int32_t r = rolls.front();
  rolls.pop_front();
  return r;
}
void rec_cue(int32_t a, int32_t b, int32_t c, int32_t d) {
  seen.push_back("cue " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                 std::to_string(d));
}
void rec_show() { seen.push_back("show"); }
void rec_hide() { seen.push_back("hide"); }
int32_t allows_rush = 1;
int32_t rec_allows() { return allows_rush; }
// Addresses are logged in decimal, so an expected line has to be built with std::to_string from
// the same guest addresses. Nothing is stored in the command, so no task appears unless the test
// plants one.
void rec_start(GuestAddress action, BtlCommand* work, GuestAddress script, int32_t index) {
  seen.push_back("start " + std::to_string(action) + " " + std::to_string(qz_h2g(work)) + " " +
                 std::to_string(script) + " " + std::to_string(index));
}
// Only the word is kept and the command is left untouched, so the bad-status test can still see
// that the command was zeroed before the word was handed over.
void rec_word(GuestAddress, BtlCommand*, int32_t word) { seen.push_back("word " + std::to_string(word)); }
int32_t rec_pick_ai(GuestAddress, int32_t argument) {
  seen.push_back("pickai " + std::to_string(argument));
  return 1;
}

class Target : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kGenus), 0, sizeof(DatUnitGenus));
    // The request points at a zeroed record that set_encounter() writes later, so a test changes
    // the encounter id without touching the request itself.
    w()->request.enemies = kGenus;
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadRecordSize);
    datSetScenarioMode(0);
    for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(1, slot, -1);  // the hero wears nothing
    seen.clear();
    rolls.clear();
    allows_rush = 1;
    // Starting from the default table leaves each call that is not replaced below with its
    // default. The replacements cover the draws, the cues, the rush display and the hand-over to
    // scripts and AI, whose effects the tests read from the log.
    BtlTargetCalls c = btlTargetDefaultCalls();
    c.rand = rec_rand;
    c.start_cue = rec_cue;
    c.show_rush = rec_show;
    c.hide_rush = rec_hide;
    c.encounter_allows_rush = rec_allows;
    c.start_procedure = rec_start;
    c.command_from_word = rec_word;
    c.pick_ai = rec_pick_ai;
    btlTargetUseCalls(&c);
  }
  // The scenario mode and the work pointer outlive a test, so both are put back; otherwise a later
  // test could run in mode 1 or find this test's work block.
  void TearDown() override {
    btlTargetUseCalls(nullptr);
    datSetScenarioMode(0);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  static BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }
  static void set_encounter(uint16_t id) { qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = id; }
  // Action i drives unit i of `side`, whose data unit is the hero's kind (its own level byte) with
  // the given id and level; the action takes part (and stands on the field unless told otherwise)
  // and joins the action list and its side's unit list.
  static GuestAddress action(int i, uint8_t side, uint8_t level, uint16_t flagsB = kBtlActBHasUnit | kBtlActBInBattle,
                             int16_t id = 1) {
    // The index picks the record slots, so each call within a test needs its own i. Reusing one
    // would zero records that are still linked, and with the newest action it would make the list
    // point at itself.
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDataUnits + 80 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    BtlAction* act = btl_action_at(a);
    act->flagsB = flagsB;
    act->unit = u;
    BtlUnit* unit = btl_unit_at(u);
    unit->side = side;
    unit->datUnit = d;
    unit->charId = static_cast<uint16_t>(id);
    DatUnit* dat = qz_guest_ptr<DatUnit>(d);
    dat->charId = id;
    dat->level = level;
    // Both lists grow at the head, so a walk meets the last planted record first. Only `oldest`
    // and `next` are kept up for the units; `newest` and `prev` stay 0, which means a walk has to
    // start from `oldest`.
    act->next = w()->actionList;
    w()->actionList = a;
    unit->next = w()->unitLists[side].oldest;
    w()->unitLists[side].oldest = u;
    return a;
  }
  // Follows action to unit to data unit without checking either link, so it is only for actions
  // whose unit still has its data unit.
  static DatUnit* dat(GuestAddress a) { return qz_guest_ptr<DatUnit>(btl_unit_at(btl_action_at(a)->unit)->datUnit); }
};

TEST_F(Target, TargetWorkClearsResetsSavesAndMasksItsTargets) {
  BtlCommand c;
  // A non-zero fill makes the byte comparison meaningful: any byte that btlTargetInit leaves alone
  // would still read 0xAB.
  std::memset(&c, 0xAB, sizeof c);
  btlTargetInit(&c);
  const std::vector<uint8_t> zero(sizeof c, 0);
  EXPECT_EQ(std::memcmp(&c, zero.data(), sizeof c), 0);

  const GuestAddress party = action(0, kBtlSideParty, 1), enemy = action(1, kBtlSideEnemy, 1),
                     semblan = action(2, kBtlSideSemblan, 1);
  c.targets[0] = enemy;
  c.targets[1] = semblan;
  c.targets[2] = party;  // beyond the count: not in the mask
  c.targetCount = 2;
  // Each target adds the bit 1 << side, so enemy and Semblan give 0x2 | 0x4 = 0x6. Raising the
  // count to three lets the party target in and adds 0x1, giving 0x7.
  EXPECT_EQ(btlTargetGetGenusMask(&c), 0x6);
  c.targetCount = 3;
  EXPECT_EQ(btlTargetGetGenusMask(&c), 0x7);

  c.kind = 2;
  c.skillId = 277;
  c.itemId = 9;
  c.chosenSkillId = 5;
  c.semblanId = 6;
  c.summonIds[0] = c.summonIds[1] = c.summonIds[2] = 7;
  // The pair has to be saved before the reset, because the reset zeroes the kind and skill it is
  // copied from. Afterwards the saved skill still reads 277 while skillId is 0.
  btlTargetSavePair(&c);
  EXPECT_EQ(c.savedKind, 2);
  EXPECT_EQ(c.savedSkill, 277);
  btlTargetReset(&c);
  EXPECT_EQ(c.targetCount, 0);
  EXPECT_EQ(c.kind, 0);
  EXPECT_EQ(c.skillId, 0);
  EXPECT_EQ(c.itemId, 0);
  EXPECT_EQ(c.summonIds[0] | c.summonIds[1] | c.summonIds[2], 0);
  // The targets, the chosen skill, the Semblan and the saved pair stay.
  EXPECT_EQ(c.targets[0], enemy);
  EXPECT_EQ(c.chosenSkillId, 5);
  EXPECT_EQ(c.semblanId, 6);
  EXPECT_EQ(c.savedSkill, 277);

  // Two different non-zero fields show that the clear is partial: the message id goes to 0 and the
  // comment index keeps its 3.
  BtlResultBlock r{};
  r.messageId = 200;
  r.commentIndex = 3;
  btlTargetClearWork(&r);
  EXPECT_EQ(r.messageId, 0);
  EXPECT_EQ(r.commentIndex, 3);
}

TEST_F(Target, AverageLevelAndSoundCountFollowSidesFlagsAndStatus) {
  EXPECT_EQ(btlTargetGetAverageLevel(3, 0), 1);  // no unit takes part
  EXPECT_EQ(btlTargetCountUnitsWithoutBadStatus(3, 0), 0);
  const GuestAddress a = action(0, kBtlSideParty, 10);
  action(1, kBtlSideParty, 15);
  action(2, kBtlSideParty, 99, kBtlActBHasUnit);  // takes part, not on the field
  action(3, kBtlSideParty, 99, kBtlActBInBattle);  // on the field, takes no part
  action(4, kBtlSideEnemy, 40);
  action(5, kBtlSideSemblan, 0);
  // The average asks only for kBtlActBHasUnit, so the level 99 unit off the field counts and the
  // one without that flag does not: 124 / 3 = 41 in integer division.
  EXPECT_EQ(btlTargetGetAverageLevel(1, 0), (10 + 15 + 99) / 3);
  EXPECT_EQ(btlTargetGetAverageLevel(2, 0), 40);
  EXPECT_EQ(btlTargetGetAverageLevel(3, 0), (10 + 15 + 99 + 40) / 4);
  EXPECT_EQ(btlTargetGetAverageLevel(4, 0), 1);  // level 0 over one unit: below the count
  // A unit with any status bit of the mask drops out of both the sum and the divisor, leaving 114
  // / 2 = 57. Mask 0x40 doesn't meet its 0x20, so the next line is back to three units.
  dat(a)->badStatus = 0x20;
  EXPECT_EQ(btlTargetGetAverageLevel(1, 0x20), (15 + 99) / 2);
  EXPECT_EQ(btlTargetGetAverageLevel(1, 0x40), (10 + 15 + 99) / 3);

  // Unlike the average, this count needs both action flags, so of the four party units only the
  // first two remain. Mask 0 rules nobody out by status, and 0x20 then removes the first.
  EXPECT_EQ(btlTargetCountUnitsWithoutBadStatus(1, 0), 2);
  EXPECT_EQ(btlTargetCountUnitsWithoutBadStatus(1, 0x20), 1);
  // All three sides together: two party units, the enemy and the Semblan. The status 0x20 on the
  // first party unit is outside the mask, so it still counts.
  EXPECT_EQ(btlTargetCountUnitsWithoutBadStatus(7, 0x80000), 4);
}

TEST_F(Target, TheOpeningSideFollowsTheEncounterTheRequestAndTheRoll) {
  set_encounter(20);
  action(0, kBtlSideParty, 10);
  const GuestAddress e = action(1, kBtlSideEnemy, 10);
  struct Case {
    const char* what;
    uint32_t opening;
    uint32_t start;
    bool flag4889;
    uint8_t enemyLevel;
    int32_t roll;  // -1: no roll is drawn
    int32_t want;
  };
  // Results are 0 for a normal opening, 1 for party first and 2 for enemies first. The encounter
  // row is asked before the request, in the order 0x8, 0x10, 0x800, and request bit 0x4 comes
  // before 0x1 and 0x2. The chance is 20 at equal levels and grows with the level ratio, to 40 at
  // two to one. Under 0x1 a roll below it keeps the opening normal; under 0x2 a low roll gives the
  // enemies the start.
  const Case cases[] = {
      {"row: normal", 0x8 | 0x10 | 0x800, 0x1, false, 10, -1, 0},
      {"row: enemies first", 0x10 | 0x800, 0x4, false, 10, -1, 2},
      {"row: party first", 0x800, 0x4, false, 10, -1, 1},
      {"request 0x4", 0, 0x4 | 0x1, false, 10, -1, 0},
      {"0x1, equal levels, roll 19", 0, 0x1, false, 10, 19, 0},
      {"0x1, equal levels, roll 20", 0, 0x1, false, 10, 20, 2},
      {"0x1, equal levels, roll 99", 0, 0x1, false, 10, 99, 2},
      {"0x1 and 0x2: 0x1 decides", 0, 0x3, false, 10, 20, 2},
      {"0x1 and 0x2: 0x1 decides, low roll", 0, 0x3, false, 10, 19, 0},
      {"0x1, party twice the level: chance 40", 0, 0x1, false, 5, 39, 0},
      {"0x1, party twice the level, roll 40", 0, 0x1, false, 5, 40, 2},
      {"0x1 with flag 4889", 0, 0x1, true, 10, -1, 2},
      {"no 0x1 nor 0x2: party first", 0, 0, true, 10, -1, 1},
      {"0x2 without flag 4889", 0, 0x2, false, 10, -1, 0},
      {"0x2 and 0x8", 0, 0x2 | 0x8, true, 10, -1, 0},
      {"0x2, enemies twice the level, roll 40", 0, 0x2, true, 20, 40, 2},
      {"0x2, enemies twice the level, roll 41", 0, 0x2, true, 20, 41, 0},
  };
  for (const Case& c : cases) {
    encounter(20).flags = c.opening;
    w()->request.flags = c.start;
    datSetFlag(4889, c.flag4889);
    dat(e)->level = c.enemyLevel;
    seen.clear();
    // In the cases without a draw the queue holds -1, which should stay unused: a draw would add
    // "rand 100" to the log and fail the comparison with an empty one.
    rolls = {c.roll};
    EXPECT_EQ(btlTargetGetOpeningSide(), c.want) << c.what;
    EXPECT_EQ(seen, c.roll < 0 ? std::vector<std::string>{} : std::vector<std::string>{"rand 100"}) << c.what;
  }
  // Encounter 506 with flag 4889: enemies first before its row is read.
  set_encounter(506);
  datSetFlag(4889, 1);
  EXPECT_EQ(btlTargetGetOpeningSide(), 2);
}

TEST_F(Target, SkillFiveSixtyInThePartyHalvesTheChance) {
  set_encounter(20);
  // The party unit's data unit reads its skills through an enemy row that has 560.
  const GuestAddress p = action(0, kBtlSideParty, 10);
  plant_enemy(3, 50, 0, {12, 560});
  dat(p)->flags = kDatUnitEnemy;
  dat(p)->charId = 3;
  action(1, kBtlSideEnemy, 10);
  w()->request.flags = 0x1;
  // Both units stay at level 10, where the chance is normally 20. Halved to 10, roll 9 still gives
  // a normal opening and roll 10 already gives the enemies the start.
  for (const auto& [roll, want] : {std::pair{9, 0}, std::pair{10, 2}}) {
    rolls = {roll};
    EXPECT_EQ(btlTargetGetOpeningSide(), want) << roll;
  }
}

TEST_F(Target, TheShuffleRollFollowsEncounterDefeatsAndTheWinningAction) {
  set_encounter(30);
  const GuestAddress hero = action(0, kBtlSideParty, 10), other = action(1, kBtlSideParty, 10);
  // The roll compares the ending action with this one; a match wins the shuffle without a draw,
  // while `other` has to roll for it.
  w()->heroAction = hero;
  qz_guest_write32(kBtlShuffleChanceWord, kShuffle);
  // The first nine chances go by enemies defeated, so one defeat reads 10, and nine or more read
  // 18. The last six are added for defeats by kind 16: one adds 20, and six or more add 25. The
  // jump from 18 to 20 makes a read from the wrong part show up in the result.
  const uint8_t chances[15] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25};
  std::memcpy(qz_g2h(kShuffle), chances, sizeof chances);
  struct Case {
    const char* what;
    uint32_t opening;
    int16_t defeated, byKind16;
    GuestAddress ending;
    int32_t roll;  // -1: no roll
    int32_t want;
  };
  // The order of the checks matters: no defeats gives 0 even with the row's 0x4 set, and 0x2 beats
  // both 0x4 and the hero's action. Only when none of these settles it is a roll drawn, and it
  // wins when strictly below the chance, as 9 does against 10.
  const Case cases[] = {
      {"none defeated", 0x4, 0, 0, hero, -1, 0},
      {"row: no shuffle", 0x2 | 0x4, 3, 0, hero, -1, 0},
      {"row: always", 0x4, 1, 0, other, -1, 1},
      {"the hero's action", 0, 1, 0, hero, -1, 1},
      {"one defeated, roll 9", 0, 1, 0, other, 9, 1},
      {"one defeated, roll 10", 0, 1, 0, other, 10, 0},
      {"twelve defeated: the ninth chance", 0, 12, 0, other, 17, 1},
      {"twelve defeated, roll 18", 0, 12, 0, other, 18, 0},
      {"two and one by kind 16: 11 + 20", 0, 2, 1, other, 30, 1},
      {"two and one by kind 16, roll 31", 0, 2, 1, other, 31, 0},
      {"two and nine by kind 16: 11 + 25", 0, 2, 9, other, 35, 1},
      {"two and nine by kind 16, roll 36", 0, 2, 9, other, 36, 0},
  };
  for (const Case& c : cases) {
    encounter(30).flags = c.opening;
    w()->enemiesDefeated = c.defeated;
    w()->enemiesDefeatedByKind16 = c.byKind16;
    seen.clear();
    rolls = {c.roll};
    EXPECT_EQ(btlTargetRollShuffleTime(c.ending), c.want) << c.what;
    EXPECT_EQ(seen.size(), c.roll < 0 ? 0u : 1u) << c.what;
  }
  // Without an encounter table there are no opening flags.
  qz_guest_write32(kDatEncountTableWord, 0);
  w()->enemiesDefeated = 1;
  EXPECT_EQ(btlTargetRollShuffleTime(hero), 1);
  w()->request.flags = 0;
  EXPECT_EQ(btlTargetGetOpeningSide(), 1);
  // Without a chance table the roll is drawn and never succeeds.
  qz_guest_write32(kBtlShuffleChanceWord, 0);
  // The queue is empty here, so the draw gives 0, the lowest roll there is. It still fails,
  // because without a table the chance is 0 and 0 is not below 0.
  seen.clear();
  EXPECT_EQ(btlTargetRollShuffleTime(other), 0);
  EXPECT_EQ(seen, std::vector<std::string>{"rand 100"});
  // Encounter 468 always; 469 unless the hero keeps Semblan 76.
  w()->enemiesDefeated = 0;
  // The defeat count was just set to 0, which would normally end in 0, so a result of 1 shows that
  // these encounters are settled before the defeats are looked at. Once the hero has Semblan 76,
  // encounter 469 falls through to that count.
  set_encounter(468);
  EXPECT_EQ(btlTargetRollShuffleTime(other), 1);
  set_encounter(469);
  EXPECT_EQ(btlTargetRollShuffleTime(other), 1);
  ASSERT_NE(datSemblanAddHeroSemblan(76), nullptr);
  EXPECT_EQ(btlTargetRollShuffleTime(other), 0);
}

TEST_F(Target, RushTogglesOnTheNewPressesWhileAvailable) {
  HPadRecord* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  // Both changes use the same cue apart from the last number, 3 for on and 4 for off, and each is
  // followed by its display call. Comparing whole logs therefore checks the order as well as the
  // calls.
  const std::vector<std::string> on = {"cue 0 15 0 3", "show"}, off = {"cue 0 15 0 4", "hide"}, none = {};
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t allows;
    uint16_t pressed, dirPressed;
    const std::vector<std::string>* want;
    bool rushAfter;
  };
  // In the flags word 0x4000 means available, 0x2000 running and 0x80 locked. Triangle works both
  // ways, while circle can only stop a running rush, and the direction word follows the same bits
  // as the button word.
  const Case cases[] = {
      {"off, triangle", 0x4000, 1, 0x10, 0, &on, true},
      {"off, direction 0x10", 0x4000, 1, 0, 0x10, &on, true},
      {"off, circle does not start", 0x4000, 1, 0x20, 0x20, &none, false},
      {"on, triangle", 0x4000 | 0x2000, 1, 0x10, 0, &off, false},
      {"on, circle", 0x4000 | 0x2000, 1, 0x20, 0, &off, false},
      {"on, direction 0x20", 0x4000 | 0x2000, 1, 0, 0x20, &off, false},
      {"on, cross does nothing", 0x4000 | 0x2000, 1, 0x40, 0x40, &none, true},
      {"locked", 0x4000 | 0x80, 1, 0x10, 0, &none, false},
      {"not available", 0, 1, 0x10, 0, &none, false},
      {"encounter without rush", 0x4000, 0, 0x10, 0, &none, false},
  };
  for (const Case& c : cases) {
    w()->flags = c.flags;
    allows_rush = c.allows;
    pad->pressed = c.pressed;
    pad->dirPressed = c.dirPressed;
    seen.clear();
    btlTargetUpdateRushToggle();
    EXPECT_EQ(seen, *c.want) << c.what;
    EXPECT_EQ((w()->flags & 0x2000) != 0, c.rushAfter) << c.what;
  }
  // The rush is possible while not locked and the encounter allows it.
  for (const auto& [flags, allows, want] : {std::tuple{0u, 1, 1}, {0x80u, 1, 0}, {0x4000u, 0, 0}}) {
    // The query ignores the available bit that the toggle demands: flags of 0 still answer 1, and
    // only the lock or the encounter can turn it to 0.
    w()->flags = flags;
    allows_rush = allows;
    EXPECT_EQ(FUN_002d1a70(), want) << flags << " " << allows;
  }
  allows_rush = 1;
  // Start and stop from the command state and the battle's end act only on a change.
  w()->flags = 0;
  // Each function is called twice and the log must hold one change, so the second call has to
  // notice that bit 0x2000 is already as wanted. Starting this way works although 0x4000 is not
  // set.
  seen.clear();
  btlTargetStartRush();
  btlTargetStartRush();
  EXPECT_EQ(seen, on);
  EXPECT_EQ(w()->flags, 0x2000u);
  seen.clear();
  btlTargetStopRush();
  btlTargetStopRush();
  EXPECT_EQ(seen, off);
  EXPECT_EQ(w()->flags, 0u);
}

// AI conditions and pickers planted as function words.
int32_t cond_e = 0, cond_f = 0, cond_escape = 0, picker_result = 1;
int32_t cond_myhrec(int32_t, int32_t arg) {
  seen.push_back("myhrec " + std::to_string(arg));
  return cond_e;
}
int32_t cond_frcnt(int32_t, int32_t arg) {
  seen.push_back("frcnt " + std::to_string(arg));
  return cond_f;
}
int32_t cond_escape_fn(int32_t, int32_t arg) {
  seen.push_back("escape " + std::to_string(arg));
  return cond_escape;
}
int32_t picker_fn(int32_t, int32_t arg) {
  seen.push_back("picker " + std::to_string(arg));
  return picker_result;
}

// Packs one 8-byte table entry: weight, a zero byte, the word in two bytes low first, the argument
// in three bytes low first, and the picker index. Argument 0x123456 becomes 56 34 12; anything
// above 24 bits would be cut off because the picker takes the last byte.
void put_entry(GuestAddress at, uint8_t weight, uint16_t word, uint32_t argument, uint8_t picker) {
  uint8_t e[8] = {weight, 0, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                  static_cast<uint8_t>(argument), static_cast<uint8_t>(argument >> 8),
                  static_cast<uint8_t>(argument >> 16), picker};
  std::memcpy(qz_g2h(at), e, 8);
}

TEST_F(Target, ABadStatusForcesACommandFromItsRowOrEntry) {
  // Turns a host function into a word that the code under test can call as a guest function
  // pointer. The signature stands for an int32_t result and two int32_t parameters, so it only
  // suits functions of that shape.
  const auto fn = [](auto* f) { return qz_fn_h2g_sig(reinterpret_cast<const void*>(f), "iii"); };
  qz_guest_write32(kBtlCondMyHrecWord, fn(&cond_myhrec));
  qz_guest_write32(kBtlCondFrCntWord, fn(&cond_frcnt));
  qz_guest_write32(kBtlCondEscapeWord, fn(&cond_escape_fn));
  std::memset(qz_g2h(kBtlAiPickerTable), 0, 8 * 4);
  // Picker slots are 8 bytes wide with the function word first, so index 3 sits at byte 24, the
  // last of the four slots cleared above. The planted entries all name this picker.
  qz_guest_write32(kBtlAiPickerTable + 8 * 3, fn(&picker_fn));
  // Confusion rows 0..3 and the fear rows 0..1: each row's entries carry the word 100 r + k.
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t k = 0; k < 5; ++k) put_entry(kBtlForcedRowsConfusion + 40 * r + 8 * k, k == 1 ? 0 : 2, 100 * r + k, 0x123456, 3);
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t k = 0; k < 5; ++k) put_entry(kBtlForcedRowsFear + 40 * r + 8 * k, 1, 500 + 100 * r + k, 7, 3);
  // These statuses have a single entry each instead of a row, and it is used without a roll, so
  // its weight of 0 doesn't stop it.
  put_entry(kBtlForcedEntry10, 0, 10, 1, 3);
  put_entry(kBtlForcedEntry20, 0, 20, 2, 3);
  put_entry(kBtlForcedEntry40, 0, 40, 3, 3);
  put_entry(kBtlForcedEntry200, 0, 200, 4, 3);

  // The character id is 2 because the hero skips the escape condition, which the fear cases below
  // need to see asked.
  const GuestAddress a = action(0, kBtlSideParty, 10, kBtlActBHasUnit | kBtlActBInBattle, 2);
  BtlCommand* work = &btl_action_at(a)->command;
  struct Case {
    const char* what;
    uint32_t status;
    int32_t e, f, escape;
    std::deque<int32_t> rolls;
    std::vector<std::string> want;
  };
  const std::string arg = "picker " + std::to_string(0x123456);
  // For confusion, the word shows the choice: the hundreds are the row and the rest is the entry.
  // The first condition picks the pair, non-zero for rows 0 and 1 and zero for rows 2 and 3, and
  // the second picks within it. An entry is taken when the running total of weights reaches the
  // roll, so with totals 2, 2, 4, 6, 8 a roll of 3 lands on entry 2.
  const std::vector<Case> cases = {
      // Weights 2, 0, 2, 2, 2 (sum 8): roll 0 takes entry 0, 2 still entry 0, 3 entry 2 (entry 1
      // weighs nothing), 8 the last.
      {"confusion e1 f0", 0x1, 1, 0, 0, {0}, {"myhrec 0", "frcnt 1", "rand 8", "word 0", arg}},
      {"confusion e1 f0 roll 2", 0x1, 1, 0, 0, {2}, {"myhrec 0", "frcnt 1", "rand 8", "word 0", arg}},
      {"confusion e1 f2 roll 3", 0x1, 1, 2, 0, {3}, {"myhrec 0", "frcnt 1", "rand 8", "word 102", arg}},
      {"confusion e0 f0 roll 8", 0x1, 0, 0, 0, {8}, {"myhrec 0", "frcnt 1", "rand 8", "word 204", arg}},
      {"confusion e0 f1", 0x1, 0, 1, 0, {0}, {"myhrec 0", "frcnt 1", "rand 8", "word 300", arg}},
      {"confusion e5: row 0", 0x1 | 0x100000, 5, 1, 0, {0}, {"myhrec 0", "frcnt 1", "rand 8", "word 0", arg}},
      {"fear, escape: row 0, roll 2", 0x8, 0, 0, 1, {2}, {"escape 0", "rand 5", "word 501", "picker 7"}},
      {"fear, no escape: row 1", 0x8, 0, 0, 0, {0}, {"escape 0", "rand 5", "word 600", "picker 7"}},
      {"0x10", 0x10, 0, 0, 0, {}, {"word 10", "picker 1"}},
      {"0x20", 0x20, 0, 0, 0, {}, {"word 20", "picker 2"}},
      {"0x40", 0x40, 0, 0, 0, {}, {"word 40", "picker 3"}},
      {"0x200", 0x200, 0, 0, 0, {}, {"word 200", "picker 4"}},
      {"two bits: no entry", 0x30, 0, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    cond_e = c.e, cond_f = c.f, cond_escape = c.escape;
    rolls = c.rolls;
    seen.clear();
    // Non-zero values go in first so that the zero check after the call proves the command was
    // cleared, even for the two-bit status that picks nothing.
    work->kind = 2, work->skillId = 9, work->targetCount = 1;
    btlTargetPickBadStatusCommand(a, work, c.status);
    EXPECT_EQ(seen, c.want) << c.what;
    EXPECT_EQ(work->kind | work->skillId | work->targetCount, 0) << c.what;  // cleared first
  }
  // The hero under fear takes row 1 without asking the escape condition.
  btl_unit_at(btl_action_at(a)->unit)->charId = 1;
  seen.clear();
  btlTargetPickBadStatusCommand(a, work, 0x8);
  // The roll queue is empty, so the draw gives 0 and takes the first entry of row 1, word 600.
  EXPECT_EQ(seen, (std::vector<std::string>{"rand 5", "word 600", "picker 7"}));
  // A picker that finds nothing hands over to the plain AI pick.
  picker_result = 0;
  seen.clear();
  btlTargetPickBadStatusCommand(a, work, 0x10);
  EXPECT_EQ(seen, (std::vector<std::string>{"word 10", "picker 1", "pickai 0"}));
  picker_result = 1;
  // A row whose weights are all 0 picks nothing and draws no roll.
  for (uint32_t k = 0; k < 5; ++k) put_entry(kBtlForcedRowsFear + 40 + 8 * k, 0, 1, 1, 3);
  // The unit still has character id 1 from above, so fear goes straight to row 1, the very row
  // just emptied. The log stays empty: not even the plain AI pick is called.
  seen.clear();
  btlTargetPickBadStatusCommand(a, work, 0x8);
  EXPECT_EQ(seen, std::vector<std::string>{});
}

TEST_F(Target, TheScriptProcedurePacketStartsTheNamedProcedureAndWaitsForItsTask) {
  ScriptBuilder s;
  // Procedures are numbered in the order they are added, so the name looked up below is found at
  // index 1.
  s.proc("AI_FIRST").end().proc("AI_EVENT_014_BTLSTART").end();
  const std::vector<uint8_t> image = s.build();
  // The same image is planted at two addresses, so only the stored script address can tell which
  // side's script was taken.
  const GuestAddress enemyScript = kBtlTableArena + 0x100, partyScript = kBtlTableArena + 0x4000;
  std::memcpy(qz_g2h(enemyScript), image.data(), image.size());
  std::memcpy(qz_g2h(partyScript), image.data(), image.size());
  qz_guest_write32(kBtlEnemyAiScriptWord, enemyScript);
  qz_guest_write32(kBtlPartyAiScriptWord, partyScript);
  const GuestAddress a = action(0, kBtlSideEnemy, 10);
  BtlAction* act = btl_action_at(a);
  std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the task lists
  H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
  qz_dt_ticks = 1;

  BtlPacket* p = FUN_002d1d00(a, 2, "AI_EVENT_014_BTLSTART");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketKindActionProc);
  EXPECT_EQ(p->flags & (kBtlPacketCancellable | kBtlPacketFlag10), 0);
  EXPECT_EQ(p->init, 0u);
  EXPECT_EQ(p->destroy, 0u);
  auto* pl = qz_guest_ptr<BtlActionProcPayload>(p->payload);
  EXPECT_EQ(pl->action, a);
  EXPECT_EQ(pl->procedure, 1);
  EXPECT_EQ(pl->started, 0u);
  EXPECT_EQ(pl->script, enemyScript);
  // The action is still the enemy's, yet argument 1 yields the party script, so the argument
  // decides and not the unit's side.
  EXPECT_EQ(qz_guest_ptr<BtlActionProcPayload>(FUN_002d1d00(a, 1, "AI_FIRST")->payload)->script, partyScript);
  EXPECT_EQ(qz_guest_ptr<BtlActionProcPayload>(FUN_002d1d00(a, 1, "NOT_THERE")->payload)->procedure, -1);

  // Runs the packet's update as the queue would, through its function word and with the payload as
  // its only argument. It answers 0 to be called again and 1 when finished.
  const auto update = [&] {
    return qz_fn_call_target<int32_t(void*)>(p->update, qz_fn_sig_parse("ip"))(qz_g2h(p->payload));
  };
  EXPECT_EQ(update(), 0);  // the first run starts the procedure
  // The command lies 52 bytes into the action, which is why the second logged address is a + 52.
  // The final 1 is the procedure index found by name.
  EXPECT_EQ(seen, (std::vector<std::string>{"start " + std::to_string(a) + " " + std::to_string(a + 52) + " " +
                                            std::to_string(enemyScript) + " 1"}));
  EXPECT_EQ(act->command.aiScriptPending, 1);
  EXPECT_EQ(pl->started, 1u);
  EXPECT_EQ(update(), 1);  // no task was stored: done

  KwlnTask* task = kwlnTaskCreate(nullptr, "ai proc", 5, nullptr, nullptr, nullptr);
  // The task is planted by hand because the recorded start creates none. The payload is already
  // marked as started, so the update only watches the task and doesn't start the procedure again.
  act->command.aiScriptPending = 1;
  act->command.aiScriptTask = qz_h2g(task);
  EXPECT_EQ(update(), 0);  // the task runs
  kwlnTaskDestroy(task);
  // Destroying a task may take effect only when the task system next runs, so it is run up to
  // three times until the task is gone. The assertion afterwards keeps the final update from
  // testing a live task.
  for (int i = 0; i < 3 && kwlnTaskExists(task); ++i) kwlnTaskMain();
  ASSERT_FALSE(kwlnTaskExists(task));
  EXPECT_EQ(update(), 1);  // it ended: the flag and the pointer are cleared
  EXPECT_EQ(act->command.aiScriptPending, 0);
  EXPECT_EQ(act->command.aiScriptTask, 0u);
}

TEST_F(Target, SkillAndUnitPredicates) {
  // One queue feeds all the draws in order. For skill 274 a roll of 4 gives a variant and 5 gives
  // none; skill 277 takes the next two. Skill 12 must draw nothing, or the oracle pick would not
  // get the last value, 3, and return 330.
  rolls = {4, 5, 0, 7, 3};
  EXPECT_EQ(btlSkillRollRandomVariant(274), 290);
  EXPECT_EQ(btlSkillRollRandomVariant(274), -1);
  EXPECT_EQ(btlSkillRollRandomVariant(277), 256);
  EXPECT_EQ(btlSkillRollRandomVariant(277), 265);
  EXPECT_EQ(btlSkillRollRandomVariant(12), -1);  // no draw
  EXPECT_EQ(seen, (std::vector<std::string>{"rand 100", "rand 100", "rand 8", "rand 8"}));
  EXPECT_EQ(btlSkillPickRandomOracle(), 330);
  EXPECT_EQ(seen.back(), "rand 5");

  for (const auto& [skill, want] : {std::pair{326, -1}, {327, 12}, {330, 12}, {331, 13}, {332, -1}})
    EXPECT_EQ(FUN_002d5b50(skill), want) << skill;

  qz_guest_write32(kBtlSkillPresentationWord, kPresentation);
  std::memset(qz_g2h(kPresentation), 0, 28 * 10);
  *qz_guest_ptr<uint8_t>(kPresentation + 28 * 4) = 6;
  // Rows are 28 bytes and the answer is the first byte. Row 5 was cleared to 0 and reads as 1, the
  // same answer as when there is no table at all.
  EXPECT_EQ(FUN_002d4cc0(4), 6);
  EXPECT_EQ(FUN_002d4cc0(5), 1);
  qz_guest_write32(kBtlSkillPresentationWord, 0);
  EXPECT_EQ(FUN_002d4cc0(4), 1);

  const GuestAddress hero = action(0, kBtlSideParty, 10, kBtlActBHasUnit, 1);
  const GuestAddress nine = action(1, kBtlSideParty, 10, kBtlActBHasUnit, 9);
  const GuestAddress enemyNine = action(2, kBtlSideEnemy, 10, kBtlActBHasUnit, 9);
  const auto unit = [](GuestAddress a) { return btl_action_at(a)->unit; };
  EXPECT_EQ(FUN_002d5bf0(unit(hero)), 0);  // main story
  datSetScenarioMode(1);
  EXPECT_EQ(FUN_002d5bf0(unit(hero)), 1);
  EXPECT_EQ(FUN_002d5bf0(unit(nine)), 0);
  // In this mode character 9 answers to the second predicate as the hero does to the first, but
  // only on the party side: the enemy with the same id gets 0.
  EXPECT_EQ(FUN_002d5c70(unit(nine)), 1);
  EXPECT_EQ(FUN_002d5c70(unit(enemyNine)), 0);
  btl_unit_at(unit(hero))->datUnit = 0;
  EXPECT_EQ(FUN_002d5bf0(unit(hero)), 0);

  const GuestAddress four = action(3, kBtlSideParty, 10, kBtlActBHasUnit, 4);
  EXPECT_EQ(btlTargetIsHighCutArmorWearer(unit(four)), 0);  // slot 1 empty
  // Slot 1 now refers to the character's item record 0 instead of being empty, so changing that
  // record's item id is enough to change what is worn. Id 1054 qualifies and its neighbour 1053
  // does not.
  datSetEquipmentIdx(4, 1, 0);
  func_0016fdb0(4, 0)->itemId = 1054;
  EXPECT_EQ(btlTargetIsHighCutArmorWearer(unit(four)), 1);
  func_0016fdb0(4, 0)->itemId = 1053;
  EXPECT_EQ(btlTargetIsHighCutArmorWearer(unit(four)), 0);
  datSetEquipmentIdx(9, 1, 0);
  func_0016fdb0(9, 0)->itemId = 1054;
  EXPECT_EQ(btlTargetIsHighCutArmorWearer(unit(nine)), 0);  // not character 2 or 4
}

}  // namespace btl_target_test
