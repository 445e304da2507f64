// Battle data units and unit groups: enemy groups packed from the encounter row, the flags an
// enemy unit takes from its row, party groups on the characters' records, slots emptied and
// refilled, the defeated test and the after-battle fatigue step.
#include <gtest/gtest.h>

#include "Battle/btl_main.h"
#include "Battle/btl_table.h"
#include "battle_data_fixture.h"

namespace {

using battle_data_test::BattleDataTest;

DatUnit* slot(GuestAddress group, int k) {
  return reinterpret_cast<DatUnit*>(qz_guest_ptr<DatEnemyGroup>(group)->slots[k]);
}

TEST_F(BattleDataTest, EnemyGroupPacksTheEncounterEnemiesFromSlotZero) {
  plant_enemy(12, 300, 40).level = 9;
  plant_enemy(300, 1200, 80);
  EncountEntry& e = encounter(33);
  e.enemies[1] = 12;
  e.enemies[3] = 300;

  const GuestAddress g = datUnitCreateEc(33);
  const DatUnitGenus& h = *qz_guest_ptr<DatUnitGenus>(g);
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.count, 2);
  EXPECT_EQ(h.unit, g + 12);
  EXPECT_EQ(h.encounter, 33);
  EXPECT_EQ(h.zero, 0);
  const DatUnit* a = slot(g, 0);
  EXPECT_EQ(a->charId, 12);
  EXPECT_EQ(a->secondId, 12);
  EXPECT_EQ(a->level, 9);
  EXPECT_EQ(a->hp, 300);
  EXPECT_EQ(a->sp, 40);
  EXPECT_EQ(a->flags, kDatUnitEnemy | kDatUnitInitialised);
  EXPECT_EQ(slot(g, 1)->charId, 300);
  EXPECT_EQ(slot(g, 1)->hp, 1200);
  for (int k = 2; k < 6; ++k) EXPECT_EQ(slot(g, k)->charId, 0) << k;
}

// Enemy ids past the enemy table's 336 rows in an encounter row, and added by a summon or a
// script: each is left out as an empty place is, with a line naming it, and no unit holds it.
TEST_F(BattleDataTest, EnemyIdsPastTheEnemyTableAreLeftOutWithALine) {
  plant_enemy(12, 300, 40);
  plant_enemy(335, 90, 9);
  EncountEntry& e = encounter(21);
  const uint16_t ids[5] = {336, 12, 0, 0xFFFF, 335};
  std::copy(std::begin(ids), std::end(ids), e.enemies);
  testing::internal::CaptureStderr();
  const GuestAddress g = datUnitCreateEc(21);
  std::string err = testing::internal::GetCapturedStderr();
  const DatUnitGenus& h = *qz_guest_ptr<DatUnitGenus>(g);
  EXPECT_EQ(h.count, 2);
  EXPECT_EQ(slot(g, 0)->charId, 12);
  EXPECT_EQ(slot(g, 0)->hp, 300);
  EXPECT_EQ(slot(g, 1)->charId, 335);
  EXPECT_EQ(slot(g, 1)->hp, 90);
  for (int k = 2; k < 6; ++k) EXPECT_EQ(slot(g, k)->charId, 0) << k;
  for (const char* id : {"336", "65535"})
    EXPECT_NE(err.find(std::string("encounter 21 names enemy ") + id + ", past the enemy table's 336 rows"),
              std::string::npos)
        << err;

  testing::internal::CaptureStderr();
  EXPECT_EQ(datUnitEcAddEnemy(g, 336), nullptr);
  EXPECT_EQ(datUnitEcAddEnemy(g, -1), nullptr);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.count, 2);
  EXPECT_EQ(slot(g, 2)->charId, 0);
  EXPECT_NE(err.find("adds enemy 336, past the enemy table"), std::string::npos) << err;
  EXPECT_NE(err.find("adds enemy -1, past the enemy table"), std::string::npos) << err;
  EXPECT_EQ(datUnitEcAddEnemy(g, 335), slot(g, 2)) << "the last row is still taken";
  EXPECT_EQ(h.count, 3);
}

// An enemy table shorter than its 336 rows (the loader noted its bytes): an id whose row does not
// lie whole inside them is left out with the same line, naming the rows the table has, and the
// rows before it are taken. A table of 0 bytes (an empty record, placed where the next table
// begins) has no rows: every id is left out.
TEST_F(BattleDataTest, EnemyIdsPastAShortEnemyTableAreLeftOutWithALine) {
  struct Case {
    uint32_t noted;                // the table's bytes as the loader noted them
    int rows;                      // its whole rows
    std::vector<int> taken, left;  // the row's ids the group takes, and those left out
  };
  const Case cases[] = {
      {5 * sizeof(DatEnemyRow) + 10, 5, {3, 4}, {5, 335}},  // five rows and a part
      {0, 0, {}, {3, 5, 4, 335}},
  };
  struct Unnote {
    ~Unnote() { btl_table_forget_slot(kDatEnemyTableWord); }
  } unnote;
  for (int id : {3, 4, 5}) plant_enemy(id, static_cast<uint16_t>(100 + id), 9);
  EncountEntry& e = encounter(7);
  const uint16_t ids[5] = {3, 5, 4, 335, 0};
  std::copy(std::begin(ids), std::end(ids), e.enemies);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noted);
    btl_table_note_slot_bytes(kDatEnemyTableWord, c.noted);
    const std::string rows = std::to_string(c.rows) + " rows";
    testing::internal::CaptureStderr();
    const GuestAddress g = datUnitCreateEc(7);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(g, 0u);
    const DatUnitGenus& h = *qz_guest_ptr<DatUnitGenus>(g);
    EXPECT_EQ(h.count, static_cast<int>(c.taken.size()));
    for (size_t k = 0; k < c.taken.size(); ++k) {
      EXPECT_EQ(slot(g, k)->charId, c.taken[k]);
      EXPECT_EQ(slot(g, k)->hp, 100 + c.taken[k]);
    }
    for (size_t k = c.taken.size(); k < 6; ++k) EXPECT_EQ(slot(g, k)->charId, 0) << k;
    for (int id : c.left)
      EXPECT_NE(err.find("encounter 7 names enemy " + std::to_string(id) + ", past the enemy table's " + rows),
                std::string::npos)
          << err;
    testing::internal::CaptureStderr();
    EXPECT_EQ(datUnitEcAddEnemy(g, c.rows), nullptr);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("adds enemy " + std::to_string(c.rows) + ", past the enemy table's " + rows), std::string::npos)
        << err;
    if (c.rows) {
      EXPECT_EQ(datUnitEcAddEnemy(g, c.rows - 1), slot(g, c.taken.size())) << "the last whole row is still taken";
    }
    datUnitDestroyGenus(g);
  }
}

// A field enemy's encounter id carries its band in the high half (0x10000 band 1, 0x20000 band
// 2, 0x40000 band 3): the group is the row of the low half's, and keeps the low half as its id.
TEST_F(BattleDataTest, EnemyGroupOfAnIdWithItsBandFlagIsTheLowHalfsRow) {
  plant_enemy(12, 300, 40);
  encounter(33).enemies[0] = 12;
  for (const int32_t band : {0x10000, 0x20000, 0x40000}) {
    SCOPED_TRACE(band);
    const GuestAddress g = datUnitCreateEc(33 | band);
    ASSERT_NE(g, 0u);
    const DatUnitGenus& h = *qz_guest_ptr<DatUnitGenus>(g);
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(h.encounter, 33);
    EXPECT_EQ(slot(g, 0)->charId, 12);
  }
}

TEST_F(BattleDataTest, EnemyUnitFlagsComeFromTheRowFlagsAndCounterSkills) {
  struct Case {
    uint16_t rowFlags;
    uint16_t skill;
    uint16_t want;  // besides enemy and initialised
  } cases[] = {
      {0x0008, 0, kDatUnitNoKnockDown},
      {0x0010, 0, kDatUnitNoStumble},
      {0x0100, 0, kDatUnitNoEvade},
      {0x0200, 0, kDatUnitPlainHitKinds},
      {0x0002 | 0x0004 | 0x0020 | 0x0400, 0, 0},  // row flags with no unit flag of their own
      {0, 543, 0},
      {0, 544, kDatUnitCounterSkill},
      {0, 546, kDatUnitCounterSkill},
      {0, 547, 0},
  };
  for (const Case& c : cases) {
    DatEnemyRow& r = plant_enemy(5, 100, 10);
    r.flags = c.rowFlags;
    r.skills[7] = c.skill;
    DatUnit* u = enemy_unit(5);
    u->badStatus = 0x80;  // what the slot held before
    datUnitInit(u, 1, 5);
    EXPECT_EQ(u->flags, kDatUnitEnemy | kDatUnitInitialised | c.want) << std::hex << c.rowFlags << " " << c.skill;
    EXPECT_EQ(u->badStatus, 0u);
  }
}

TEST_F(BattleDataTest, PartyGroupKeepsTheCharacterStateAndClearsBuffsAndThreeFlags) {
  DatUnit* u = datGetUnit(3);
  u->hp = 123;
  u->sp = 45;
  u->badStatus = 0x100080;
  u->flags = 0x0004 | 0x0010 | 0x0020 | 0x0040 | 0x0400;
  auto* b = reinterpret_cast<uint8_t*>(u);
  std::memset(b + 20, 0xFF, 30);  // every buff byte and both buff words

  const GuestAddress g = datUnitCreatePc(3);
  const DatUnitGenus& h = *qz_guest_ptr<DatUnitGenus>(g);
  EXPECT_EQ(h.kind, 0);
  EXPECT_EQ(h.count, 1);
  EXPECT_EQ(h.unit, qz_h2g(u));
  EXPECT_EQ(h.encounter, 0);
  EXPECT_EQ(u->hp, 123);
  EXPECT_EQ(u->sp, 45);
  EXPECT_EQ(u->badStatus, 0x100080u);
  EXPECT_EQ(u->flags, 0x0040 | 0x0400 | kDatUnitInitialised);
  EXPECT_EQ(u->charId, 3);
  EXPECT_EQ(u->secondId, 3);
  uint32_t active, queue;
  std::memcpy(&active, b + 20, 4);
  std::memcpy(&queue, b + 24, 4);
  EXPECT_EQ(active, 0xFFE00000u) << "bits 0..20 cleared, the rest kept";
  EXPECT_EQ(queue, 0xFFFFFFFFu) << "the clear queue is not a buff";
  for (int k = 28; k < 37; ++k) EXPECT_EQ(b[k], k == 36 ? 0xF0 : 0) << k;  // levels of buffs 0..16
  for (int k = 41; k < 50; ++k) EXPECT_EQ(b[k], k == 49 ? 0xF0 : 0) << k;  // turns of buffs 0..16

  datUnitDestroyGenus(g);
  ASSERT_EQ(engine_standin::state().freed.size(), 1u);
  EXPECT_EQ(engine_standin::state().freed[0], g);
  EXPECT_EQ(u->hp, 123) << "freeing a party group leaves the character's record";
}

TEST_F(BattleDataTest, RemovedEnemyLeavesAGapThatTheNextAddFillsFirst) {
  for (int id : {1, 2, 3}) plant_enemy(id, 50, 5);
  EncountEntry& e = encounter(4);
  e.enemies[0] = 1;
  e.enemies[1] = 2;
  const GuestAddress g = datUnitCreateEc(4);
  auto& count = qz_guest_ptr<DatUnitGenus>(g)->count;

  EXPECT_EQ(datUnitEcRemoveEnemy(g, slot(g, 0)), slot(g, 0));
  EXPECT_EQ(slot(g, 0)->charId, 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(datUnitEcAddEnemy(g, 3), slot(g, 0));
  EXPECT_EQ(slot(g, 0)->charId, 3);
  EXPECT_EQ(count, 2);

  for (int k = 2; k < 6; ++k) EXPECT_EQ(datUnitEcAddEnemy(g, 1), slot(g, k));
  EXPECT_EQ(count, 6);
  slot(g, 5)->hp = 7;
  EXPECT_EQ(datUnitEcAddEnemy(g, 2), slot(g, 5)) << "a full group answers slot 5";
  EXPECT_EQ(slot(g, 5)->hp, 7);
  EXPECT_EQ(count, 6);

  DatUnit* stranger = enemy_unit(2);
  EXPECT_EQ(datUnitEcRemoveEnemy(g, stranger), slot(g, 5));
  EXPECT_EQ(count, 6);
  EXPECT_EQ(slot(g, 5)->charId, 1);
}

TEST_F(BattleDataTest, GroupIsDefeatedWhenNoOccupiedSlotLives) {
  plant_enemy(8, 60, 0);
  EncountEntry& e = encounter(9);
  e.enemies[0] = e.enemies[1] = 8;
  const GuestAddress g = datUnitCreateEc(9);
  EXPECT_EQ(datUnitIsGenusDefeated(g), 0);
  slot(g, 0)->hp = 0;  // HP 0 without the dead bit counts as dead
  EXPECT_EQ(datUnitIsGenusDefeated(g), 0);
  slot(g, 1)->badStatus = kDatStatusDead;  // the dead bit with HP left counts as dead
  EXPECT_EQ(datUnitIsGenusDefeated(g), 1);
  slot(g, 1)->badStatus = 0;
  datUnitEcRemoveEnemy(g, slot(g, 1));  // an empty slot is not a living enemy
  EXPECT_EQ(datUnitIsGenusDefeated(g), 1);
  EXPECT_EQ(datUnitIsGenusDefeated(datUnitCreateEc(10)), 1) << "a group with no enemy at all";

  datGetUnit(1)->hp = 20;
  const GuestAddress pc = datUnitCreatePc(1);
  EXPECT_EQ(datUnitIsGenusDefeated(pc), 0);
  datGetUnit(1)->badStatus = kDatStatusDead;
  EXPECT_EQ(datUnitIsGenusDefeated(pc), 1);
}

TEST_F(BattleDataTest, FatigueAfterBattleRestsAWornOutMember) {
  struct Case {
    int counter, condition, wantCondition, wantCounter;
  } cases[] = {{1, 1, 3, 0}, {1, 2, 3, 0}, {1, 4, 4, 0}, {2, 1, 1, 1}, {0, 0, 3, 0}};
  for (const Case& c : cases) {
    datGetUnit(4)->oldFatigue = 5;
    datSetFatigueCounter(4, c.counter);
    datGetUnit(4)->condition = static_cast<uint16_t>(c.condition);
    const GuestAddress g = datUnitCreatePc(4);
    EXPECT_EQ(datUnitFatigueAfterBattle(g), c.wantCondition) << c.counter << " " << c.condition;
    EXPECT_EQ(datGetPhysicalCondition(4), c.wantCondition);
    EXPECT_EQ(datGetFatigueCounter(4), c.wantCounter);
  }
  datGetUnit(4)->condition = 1;
  datSetFatigueCounter(4, 1);
  func_002ffb00(datUnitCreatePc(4));
  EXPECT_EQ(datGetPhysicalCondition(4), 3) << "the void form the field's battle end calls";
  EXPECT_EQ(datUnitFatigueAfterBattle(datUnitCreateEc(10)), 0) << "enemy groups";
}

}  // namespace
