// The battle random roll and the data units' statistics: the percent roll's redraw near the
// previous roll, HP and SP stores and maxima with passive skills and equipment, the bad-status
// word, skill costs and usability, attributes and weapons of the hero, members and enemies.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "Graphics/Effect/eff_misc.h"
#include "platform/pad/roll_inject.h"
#include "battle_data_fixture.h"

namespace {

using battle_data_test::BattleDataTest;

// Returns a reference into guest memory, so assigning to it reseeds the very generator that
// datCalcRand draws from, and comparing it byte for byte afterwards shows how many draws were
// taken.
EffRandState& global_rand() { return *qz_guest_ptr<EffRandState>(kEffRandGlobalState); }
// One percent roll costs two draws. The masked sum lies in 0..4095, and 4095 / 41 is 99, so the
// result lies in 0..99. The state passed in advances, so callers hand over a copy when they still
// need the start.
uint32_t percent_of(EffRandState& s) {
  const uint32_t a = effMiscRand(&s);
  return ((a + effMiscRand(&s)) & 0xFFF) / 41;
}
// The first seed whose first percent draw satisfies `want`.
EffRandState seeded(bool (*want)(uint32_t)) {
  // The predicate runs on the copy `t`, so the returned state still stands before the two draws
  // and a test that installs it meets the wanted roll first.
  for (uint32_t seed = 1; seed < 100000; ++seed) {
    EffRandState s;
    effMiscRandInit(&s, seed);
    EffRandState t = s;
    if (want(percent_of(t))) return s;
  }
  // The failure is recorded without stopping the test, which goes on with a zeroed state.
  ADD_FAILURE() << "no seed found";
  return {};
}

// Replays the generator on a private copy to predict both possible rolls, then compares the
// result, the remembered roll and the final generator state for previous rolls on either side of
// the limit.
TEST_F(BattleDataTest, PercentRollIsRedrawnOnlyNearThePreviousRoll) {
  // The bounds 10..90 keep h1 - 4 from wrapping below zero in unsigned arithmetic and keep the
  // case clear of the low-roll exception tested further down.
  const EffRandState start = seeded([](uint32_t h) { return h >= 10 && h <= 90; });
  EffRandState expect = start;
  const uint32_t h1 = percent_of(expect);
  EffRandState after2 = expect;
  const uint32_t h2 = percent_of(expect);
  EffRandState after4 = expect;
  // A redraw happens at a distance of up to 3. With h1 = 50, previous rolls of 47 and 53 cause
  // one, while 46 and 54 let the 50 stand.
  struct Case {
    uint32_t prev;
    bool redraw;
  } cases[] = {{h1 + 2, true}, {h1 - 3, true}, {h1 + 3, true}, {h1, true}, {h1 + 4, false}, {h1 - 4, false}};
  for (const Case& c : cases) {
    global_rand() = start;
    qz_guest_write32(kDatLastPercentRoll, c.prev);
    const uint32_t want = c.redraw ? h2 : h1;
    EXPECT_EQ(datCalcRand(100), static_cast<int32_t>(want)) << c.prev << " first " << h1;
    EXPECT_EQ(qz_guest_read32(kDatLastPercentRoll), want);
    EXPECT_EQ(std::memcmp(&global_rand(), c.redraw ? &after4 : &after2, sizeof(EffRandState)), 0)
        << "four draws for a redraw, else two";
  }

  // Below 3 the lower bound wraps: a first draw of 1 stands even beside a previous roll of 1.
  const EffRandState low = seeded([](uint32_t h) { return h == 1; });
  // These previous rolls all lie within 3 of the drawn 1, so a lower bound that did not wrap would
  // force a redraw for each of them.
  for (uint32_t prev : {0u, 1u, 4u}) {
    global_rand() = low;
    qz_guest_write32(kDatLastPercentRoll, prev);
    EXPECT_EQ(datCalcRand(100), 1) << prev;
  }

  // Other ranges take one draw modulo n.
  global_rand() = start;
  EffRandState one = start;
  const uint32_t draw = effMiscRand(&one);
  // 77 is a marker: it must still be there after the roll over 7.
  qz_guest_write32(kDatLastPercentRoll, 77);
  EXPECT_EQ(datCalcRand(7), static_cast<int32_t>(draw % 7));
  EXPECT_EQ(std::memcmp(&global_rand(), &one, sizeof one), 0);
  EXPECT_EQ(qz_guest_read32(kDatLastPercentRoll), 77u) << "only the percent roll is remembered";

  // A range of 0 (a model animation without frames) takes its draw and rolls 0.
  global_rand() = start;
  one = start;
  effMiscRand(&one);
  EXPECT_EQ(datCalcRand(0), 0);
  EXPECT_EQ(std::memcmp(&global_rand(), &one, sizeof one), 0);
}

TEST_F(BattleDataTest, AScriptedRollTableStandsInForTheRollsItsMaximaMatch) {
  const EffRandState start = seeded([](uint32_t h) { return h >= 10 && h <= 90; });
  EffRandState natural = start;
  const uint32_t h = percent_of(natural);
  // Adds the third draw to the prediction: two belong to the percent roll and one to the roll over
  // 7 that follows.
  effMiscRand(&natural);
  QzpcRollSnapshot snap;
  rngEmpty(&snap);
  // The entries stand in the order of the calls below: first the roll over 100, then the roll over
  // 7.
  snap.roll_count = 2;
  snap.roll_max[0] = 100;
  snap.roll_value[0] = 42;
  snap.roll_max[1] = 7;
  snap.roll_value[1] = 3;
  rngApply(&snap, "test", 0);
  global_rand() = start;
  // 99 is at least 9 away from h, which is at most 90, so no redraw disturbs the count of three
  // draws.
  qz_guest_write32(kDatLastPercentRoll, 99);
  EXPECT_EQ(datCalcRand(100), 42);
  EXPECT_EQ(qz_guest_read32(kDatLastPercentRoll), h) << "the drawn roll is remembered, not the injected one";
  EXPECT_EQ(datCalcRand(7), 3);
  EXPECT_EQ(std::memcmp(&global_rand(), &natural, sizeof natural), 0) << "the draws are taken all the same";
  global_rand() = start;
  EffRandState again = start;
  const uint32_t plain = effMiscRand(&again) % 7;
  EXPECT_EQ(datCalcRand(7), static_cast<int32_t>(plain)) << "a used-up table injects nothing";
}

TEST_F(BattleDataTest, HpAndSpStoresCapPartyUnitsAndAddsClampToTheMaximum) {
  DatUnit* hero = datGetUnit(1);
  EXPECT_EQ(datCalcSetHp(hero, 1500), 999);
  EXPECT_EQ(hero->hp, 999);
  EXPECT_EQ(datCalcSetSp(hero, 999), 999);
  EXPECT_EQ(datCalcSetHp(hero, 1000), 999);
  plant_enemy(20, 200, 50);
  DatUnit* e = enemy_unit(20);
  // A plain store ignores the enemy's maximum of 200. Only the add functions clamp to it, as the
  // 10 + 500 = 200 case below shows.
  EXPECT_EQ(datCalcSetHp(e, 1500), 1500);
  EXPECT_EQ(datCalcSetSp(e, 0x10000 + 7), 7) << "taken as u16";
  datCalcSetHp(e, 50);
  EXPECT_EQ(datCalcAddHp(e, -80), 0);
  EXPECT_EQ(datCalcAddHp(e, 10), 10);
  EXPECT_EQ(datCalcAddHp(e, 500), 200);
  EXPECT_EQ(datCalcGetHp(e), 200);
  datCalcSetSp(e, 5);
  EXPECT_EQ(datCalcAddSp(e, -5), 0);
  EXPECT_EQ(datCalcAddSp(e, 60), 50);
  EXPECT_EQ(datCalcGetSp(e), 50);
}

TEST_F(BattleDataTest, MaximaAddPassiveSkillsAndEquipmentEffects) {
  // Percentages are summed before they are applied to the base. Skills 537 and 620 add 10 and 50,
  // so 300 becomes 480, where multiplying in turn would give 495. Skill 568 doubles SP but takes
  // 50 points off HP, which leaves +10 percent, or 330.
  struct Case {
    std::initializer_list<uint16_t> skills;
    int32_t hp, sp;  // bases 300 and 100
  } cases[] = {
      {{}, 300, 100},
      {{537, 620}, 480, 100},
      {{537, 620, 568}, 330, 200},
      {{538, 539}, 450, 100},
      {{540, 541, 542, 621}, 300, 210},
      {{567}, 600, 50},
      {{567, 568}, 450, 150},
  };
  for (const Case& c : cases) {
    plant_enemy(30, 300, 100, c.skills);
    DatUnit* u = enemy_unit(30);
    EXPECT_EQ(datCalcGetMaxHp(u), c.hp);
    EXPECT_EQ(datCalcGetMaxSp(u), c.sp);
  }
  plant_enemy(31, 3000, 900, {567});
  EXPECT_EQ(datCalcGetMaxHp(enemy_unit(31)), 6000) << "enemies are not capped";

  // Member 5 at Semblan level 12: effects on weapon, armour and footwear, a granted skill on
  // the accessory; the cap of 999.
  member_semblan(5, 12);
  set_base(5, 12, 300, 100);
  equip(5, 0, 10, 26);
  equip(5, 1, 1010, 27);
  equip(5, 2, 2010, 142);
  EXPECT_EQ(datCalcGetLevel(datGetUnit(5)), 12);
  EXPECT_EQ(datCalcGetMaxHp(datGetUnit(5)), 300 + 10 + 20 + 100);
  EXPECT_EQ(datCalcCountEquipmentWithEffectById(5, 26), 1);
  EXPECT_EQ(datCalcPcHasEquipmentEffect(5, 142), 1);
  EXPECT_EQ(datCalcPcHasEquipmentEffect(5, 28), 0);
  equip(5, 3, 3004);
  const uint32_t granted = 537;
  // Writes the granted skill as a four-byte value at byte 28 of the accessory record. The member's
  // own skill list stays without it, so a hit in datCalcHasSkill must come through the equipment.
  std::memcpy(reinterpret_cast<uint8_t*>(&accessory(3004)) + 28, &granted, 4);
  EXPECT_EQ(datCalcHasSkill(datGetUnit(5), 537), 1);
  // The 10 percent of skill 537 is taken from the base of 300 and gives 30. Taken after the
  // equipment bonuses, from 430, it would give 43.
  EXPECT_EQ(datCalcGetMaxHp(datGetUnit(5)), 300 + 30 + 10 + 20 + 100);
  // Index -1 empties the slot. The record still holds the skill, so the lookup has to start from
  // what is worn.
  datSetEquipmentIdx(5, 3, -1);
  EXPECT_EQ(datCalcHasSkill(datGetUnit(5), 537), 0) << "no accessory";
  member_semblan(5, 12, {567});
  set_base(5, 12, 800, 100);
  EXPECT_EQ(datCalcGetMaxHp(datGetUnit(5)), 999);
}

TEST_F(BattleDataTest, BadStatusAilmentsReplaceEachOtherWhileHighBitsAdd) {
  // A new ailment replaces the old one, while 0x100000 is kept or added beside it. Setting 0x2 on
  // 0x100080 drops 0x80 and gives 0x100002. A set word without an ailment clears nothing, so 0x3
  // stays 0x3.
  struct Case {
    uint32_t word, set, want;
  } cases[] = {
      {0x80, 0x100000, 0x100080},     // down keeps the ailment
      {0x80, 0x2, 0x2},               // distress replaces poison
      {0x100080, 0x2, 0x100002},
      {0x100080, 0x80000, 0x180000},  // dead: the field becomes exactly the dead bit
      {0x3, 0x0, 0x3},
  };
  DatUnit* u = datGetUnit(2);
  for (const Case& c : cases) {
    // Writes the field directly, since going through the setter would apply the replacement rule
    // to the starting word as well.
    u->badStatus = c.word;
    EXPECT_EQ(datCalcSetBadStatus(u, c.set), c.want) << std::hex << c.word << " " << c.set;
    EXPECT_EQ(u->badStatus, c.want);
  }
  u->badStatus = 0x100082;
  EXPECT_EQ(datCalcGetBadStatusNoDown(u), 0x82u);
  EXPECT_EQ(datCalcChkBadStatus(u, 0x100000), 1);
  EXPECT_EQ(datCalcChkBadStatus(u, 0x1), 0);
  EXPECT_EQ(datCalcClearBadStatus(u, 0x100002), 0x80u);
  EXPECT_EQ(datCalcGetBadStatus(u), 0x80u);

  plant_enemy(40, 100, 0);
  DatUnit* e = enemy_unit(40);
  // The limit is a quarter of the maximum of 100, and 25 itself still counts as low.
  e->hp = 25;
  EXPECT_EQ(datCalcIsLowHp(e), 1);
  e->hp = 26;
  EXPECT_EQ(datCalcIsLowHp(e), 0);
  // Takes a guest address and a signed HP change, and only asks what would happen: the HP of 26 is
  // unchanged for the second call. A change of -25 leaves 1 HP, -26 leaves none.
  EXPECT_EQ(datCalcIsDead(qz_h2g(e), -25), 0);
  EXPECT_EQ(datCalcIsDead(qz_h2g(e), -26), 1);
}

TEST_F(BattleDataTest, SkillCostsAndUsability) {
  skill(10) = DatSkillRow{};
  skill(10).costType = 1;  // HP cost of nothing still costs 1
  skill(11).costType = 2;  // SP cost of nothing costs 0
  skill(12).costType = 1;
  skill(12).costAmount = 10;
  skill(12).costAddend = 5;
  skill(13).costType = 2;
  skill(13).flags = 0x10;
  skill(13).costAmount = 25;
  skill(13).costAddend = 3;
  skill(14).costType = 2;
  skill(14).costAmount = 1;
  skill(15).costType = 3;
  skill(15).costAmount = 50;
  member_semblan(5, 12);
  set_base(5, 12, 300, 100);
  DatUnit* m = datGetUnit(5);
  // Costs of skills 10 to 15 in order. Skill 12 takes 10 percent of the 300 maximum HP plus 5,
  // which is 35; skill 13 comes to 25 + 3 = 28. Skill 15 has cost type 3 and pays nothing despite
  // its amount of 50.
  const int32_t plain[] = {1, 0, 35, 28, 1, 0};
  for (int s = 10; s <= 15; ++s) EXPECT_EQ(datCalcGetSkillCost(m, s), plain[s - 10]) << s;
  EXPECT_EQ(datCalcGetSkillCostType(m, 13), 2);
  member_semblan(5, 12, {565, 566});
  // Halving rounds down, so 35 becomes 17, but a cost that was not zero never falls below 1: skill
  // 14 stays at 1 instead of 0.
  const int32_t halved[] = {1, 0, 17, 14, 1, 0};
  for (int s = 10; s <= 15; ++s) EXPECT_EQ(datCalcGetSkillCost(m, s), halved[s - 10]) << s;

  datSetScenarioMode(1);
  m->badStatus = 0x100;
  EXPECT_EQ(datCalcGetSkillCost(m, 12), 0) << "status bit 8 pays nothing in the epilogue";
  m->badStatus = 0;
  // Mode 1 alone changes nothing; without the status bit the halved cost of 17 is due again.
  EXPECT_EQ(datCalcGetSkillCost(m, 12), 17);
  datSetScenarioMode(0);

  plant_enemy(50, 300, 100).flags = kDatEnemyFreeSpSkills;
  EXPECT_EQ(datCalcGetSkillCost(enemy_unit(50), 13), 0);
  plant_enemy(51, 300, 100);
  EXPECT_EQ(datCalcGetSkillCost(enemy_unit(51), 13), 28);
  EXPECT_EQ(datCalcGetSkillCost(enemy_unit(51), 12), 0) << "enemies pay no HP";

  // Usability of member 5 (halved costs: HP 17, SP 14).
  struct Use {
    int skill;
    uint8_t flags;
    uint16_t hp, sp;
    int32_t want;
  } uses[] = {
      {12, 0, 17, 0, 1}, {12, 0, 18, 0, 0},       // must keep 1 HP
      {12, 0x01, 17, 0, 0}, {12, 0x01, 16, 0, 1}, // may spend all HP
      {13, 0x10, 0, 14, 0}, {13, 0x10, 0, 13, 2},
      {15, 0, 0, 0, 0}, {500, 0, 0, 0, 0},
  };
  for (const Use& u : uses) {
    // Id 500 is there to test a number outside the table, so the flags are written only for rows
    // that exist.
    if (u.skill < kDatSkillRows) skill(u.skill).flags = u.flags;
    m->hp = u.hp;
    m->sp = u.sp;
    EXPECT_EQ(datCalcGetSkillUsability(m, u.skill), u.want) << u.skill << " " << u.hp << " " << u.sp;
  }
  member_semblan(5, 12, {577, 578});
  // 500 HP and SP cover either cost, so the 3 cannot come from a shortage.
  m->hp = m->sp = 500;
  EXPECT_EQ(datCalcGetSkillUsability(m, 13), 3);
  EXPECT_EQ(datCalcGetSkillUsability(m, 12), 3);

  skill(20).camp = 1;
  skill(21).camp = 1;
  skill(21).flags = 0x02;
  EXPECT_EQ(datCalcIsSkillUsableInCamp(20), 1);
  EXPECT_EQ(datCalcIsSkillUsableInCamp(21), 0) << "weapon skill";
  EXPECT_EQ(datCalcIsSkillUsableInCamp(464), 0);
}

TEST_F(BattleDataTest, WeaponSkillsTakeTheAttributeOfTheUnitsWeapon) {
  datAllocHeroEquipmentBag();
  DatUnit* hero = datGetUnit(1);
  datSetEquipmentIdx(1, 0, 5);
  // The hero's slot holds an index into the bag, not an item id: slot 0 names entry 5, whose item
  // id 20 leads to weapon row 20.
  func_0016fdb0(1, 5)->itemId = 20;
  weapon(20).kind = 1u << 3;
  reinterpret_cast<uint8_t*>(&weapon(20))[16] = 4;  // attack class 4, attribute 4
  skill(346).flags = 0x02;
  // The table's own attribute for 346 is 0, so the 4 expected below can only come from the weapon.
  set_attribute(346, 0);
  set_attribute(349, 2);
  set_attribute(100, 9);
  EXPECT_EQ(datCalcGetSkillAttribute(hero, 346), 4);
  EXPECT_EQ(datCalcGetSkillAttribute(nullptr, 346), 0) << "no unit: the table";
  EXPECT_EQ(datCalcGetSkillAttribute(hero, 100), 9) << "not a weapon skill";
  EXPECT_EQ(datCalcGetSkillAttribute(hero, 500), -1);
  EXPECT_EQ(datCalcGetAttackSkillId(hero), 346);
  EXPECT_EQ(datCalcGetHeldWeaponType(hero), 4);
  EXPECT_EQ(datCalcGetWeaponId(hero), 20);
  // Attribute 4 maps to bit 5, one above its own number.
  EXPECT_EQ(datCalcGetElementBit(4), 0x20u);

  plant_enemy(60, 100, 10).attackSkill = 349;
  DatUnit* e = enemy_unit(60);
  EXPECT_EQ(datCalcGetSkillAttribute(e, 346), 2) << "an enemy's weapon skills take its plain attack's attribute";
  EXPECT_EQ(datCalcGetAttackSkillId(e), 349);
  EXPECT_EQ(datCalcGetHeldWeaponType(e), 0);
  EXPECT_EQ(datCalcGetWeaponId(e), 0);

  const int32_t fixed[] = {6, 7, 0, 1, 0, 3, 4, 2, 5};
  for (int c = 2; c <= 10; ++c) EXPECT_EQ(datCalcGetHeldWeaponType(datGetUnit(c)), fixed[c - 2]) << c;
  // Indexed by the number of the single bit set in the weapon's kind; the eight types repeat for
  // bits 8 to 15. Bit 3 gives type 4, as in the setup above.
  const uint8_t heroTypes[16] = {1, 0, 6, 4, 2, 3, 7, 5, 1, 0, 6, 4, 2, 3, 7, 5};
  for (int b = 0; b < 16; ++b) {
    weapon(20).kind = 1u << b;
    EXPECT_EQ(datCalcGetHeldWeaponType(hero), heroTypes[b]) << b;
  }

  // Hits of one swing with a three-hit weapon type.
  weapon(20).kind = 1u << 3;  // type 4
  *qz_guest_ptr<uint8_t>(kDatHitCountTable + 4) = 3;
  EXPECT_EQ(FUN_00308f80(hero), 3);
  // Pairs of hit kind and expected hits while the weapon type's table entry is 3. Kinds 2 and 4
  // give the full three, kind 8 gives two, and kinds 1 and 16 stay at one.
  const int32_t byKind[][2] = {{1, 1}, {2, 3}, {4, 3}, {8, 2}, {16, 1}};
  for (const auto& k : byKind) EXPECT_EQ(FUN_00308fd0(hero, k[0]), k[1]) << k[0];
  *qz_guest_ptr<uint8_t>(kDatHitCountTable + 4) = 1;
  EXPECT_EQ(FUN_00308fd0(hero, 2), 1) << "single-hit weapon";
  EXPECT_EQ(FUN_00308fd0(e, 2), 1);
}

TEST_F(BattleDataTest, StatsSkillsAndEnemyRowsReadThroughTheUnit) {
  DatEnemyRow& r = plant_enemy(70, 100, 10, {10, 195, 548, 192, 607});
  // The first and third values lie outside 1..99, so they must read back as 1 and 99; the others
  // pass unchanged.
  const uint8_t stats[5] = {0, 50, 120, 99, 1};
  std::memcpy(r.stats, stats, 5);
  r.accuracy = 88;
  r.attack = 140;
  r.flags = kDatEnemyCameraFlag;
  DatUnit* e = enemy_unit(70);
  const int32_t want[5] = {1, 50, 99, 99, 1};
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(FUN_00300b60(e, s), want[s]) << s;
    EXPECT_EQ(datCalcGetTotalStat(e, s), want[s]) << s;
  }
  EXPECT_EQ(datCalcGetPassiveSkillFlags(e), 0x02 | 0x40);
  EXPECT_EQ(datCalcEnemyHasTableFlag(e), 1);
  EXPECT_EQ(datCalcEnemyHasTableFlag(datGetUnit(1)), 0);
  EXPECT_EQ(FUN_00309080(e, 1), 88);
  EXPECT_EQ(FUN_00309080(e, 0), 140);
  EXPECT_EQ(FUN_00309080(e, 2), 0);
  EXPECT_EQ(FUN_00309250(e, 0), 10);
  EXPECT_EQ(FUN_00309250(e, 1), 10);
  EXPECT_EQ(datCalcGetLevel(e), 7);
  EXPECT_EQ(datCalcGetUnitPhysicalCondition(e), 0);

  // The special skills 192..197 in slot order, one roll over their count.
  global_rand() = seeded([](uint32_t) { return true; });
  EffRandState copy = global_rand();
  // Skills 195 and 192 are the two candidates, and slot order counts, not number order: a roll of
  // 0 picks 195, a roll of 1 picks 192.
  const uint32_t pick = effMiscRand(&copy) % 2;
  EXPECT_EQ(FUN_00308a80(e), pick ? 192 : 195);
  // 198 and 191 sit just outside either end of the range, so the candidate list is empty.
  plant_enemy(71, 100, 10, {10, 198, 191});
  copy = global_rand();
  EXPECT_EQ(FUN_00308a80(enemy_unit(71)), 0);
  EXPECT_EQ(std::memcmp(&copy, &global_rand(), sizeof copy), 0) << "no roll without candidates";

  // A member's weapon and armour values come from its equipped entries.
  equip(3, 0, 12).accuracy = 70;
  // For a member the second argument is the slot itself, unlike the hero's bag index, so this is
  // the weapon entry equipped just above.
  func_0016fdb0(3, 0)->attack = 65;
  equip(3, 1, 1012).defense = 33;
  equip(3, 2, 2012).evasion = 21;
  DatUnit* m = datGetUnit(3);
  EXPECT_EQ(FUN_00309080(m, 1), 70);
  EXPECT_EQ(FUN_00309080(m, 0), 65);
  EXPECT_EQ(FUN_00309250(m, 1), 33);
  EXPECT_EQ(FUN_00309250(m, 0), 21);
  datGetUnit(3)->condition = 4;
  EXPECT_EQ(datCalcGetUnitPhysicalCondition(m), 4);

  // Compares addresses, not text: the name must point into the table itself. Skill names are 19
  // bytes apart (5 x 19 = 95), arcana names 21 (3 x 21 = 63).
  EXPECT_EQ(datCalcGetSkillName(5), static_cast<const char*>(qz_g2h(battle_data_test::kSkillNames + 95)));
  EXPECT_EQ(datCalcGetArcanaName(3), static_cast<const char*>(qz_g2h(battle_data_test::kArcanaNames + 63)));
}

}  // namespace

namespace {

using battle_data_test::BattleDataTest;

TEST_F(BattleDataTest, ShieldFlagsWeaponBytesItemsAndSkillCards) {
  // Flag buff 17 shields attributes 0..2, flag buff 18 attributes 3..6 and 8..15.
  plant_enemy(80, 100, 10);
  DatUnit* e = enemy_unit(80);
  const uint32_t both = (1u << 17) | (1u << 18);
  // Runs past both ends of the attribute range, so that -1, 7 and 16 to 18 prove to be shielded by
  // neither buff.
  for (int a = -1; a <= 18; ++a) {
    set_attribute(90, static_cast<int8_t>(a));
    const int buff = (a >= 0 && a <= 2) ? 17 : ((a >= 3 && a <= 6) || (a >= 8 && a <= 15)) ? 18 : -1;
    // The wrong buff alone must not shield: attribute 1 with only bit 18 active still expects 0.
    for (uint32_t active : {0u, 1u << 17, 1u << 18, both}) {
      std::memcpy(reinterpret_cast<uint8_t*>(e) + kDatUnitBuffActive, &active, 4);
      const int want = buff >= 0 && (active & (1u << buff)) ? 1 : 0;
      EXPECT_EQ(FUN_00300e90(e, 90), want) << a << " " << std::hex << active;
    }
  }

  // The weapon byte of a member's weapon id 192..223.
  *qz_guest_ptr<uint8_t>(battle_data_test::kWeaponByteTable + 8) = 0x5A;
  // Weapon 200 reads byte 200 - 192 = 8 of the table, the one planted above.
  equip(2, 0, 200);
  EXPECT_EQ(datCalcGetWeaponId(datGetUnit(2)), 200);
  EXPECT_EQ(FUN_003093a0(datGetUnit(2)), 0x5A);

  // Items the party holds count for party units only.
  datAllocHeroEquipmentBag();
  datSetItemCount(1, 4005, 2);
  EXPECT_EQ(datCalcUnitHasItem(datGetUnit(1), 4005), 1);
  EXPECT_EQ(datCalcUnitHasItem(datGetUnit(1), 4006), 0);
  EXPECT_EQ(datCalcUnitHasItem(e, 4005), 0);

  // A skill card teaches the skill of its record; another id teaches nothing.
  constexpr GuestAddress kUsable = 0x1A50000;
  std::memset(qz_g2h(kUsable), 0, 300 * sizeof(DatUsableRecord));
  qz_guest_write32(kDatUsableTableWord, kUsable);
  // Card ids start at 4000, so 4012 reads record 12. The plain id 12 must give 0 even though that
  // record holds a skill.
  qz_guest_ptr<DatUsableRecord>(kUsable + 12 * sizeof(DatUsableRecord))->skill = 321;
  EXPECT_EQ(datCalcGetSkillCardSkillId(4012), 321);
  EXPECT_EQ(datCalcGetSkillCardSkillId(12), 0);
}

}  // namespace
