// Battle data units and unit groups: the fighter records the battle rules read and change, the
// party and enemy groups a battle request carries, and the enemy and encounter table rows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/dat_record.h"
#include "platform/runtime/guest_memory.h"

// Unit flags (u16 at +0 of a data unit).
constexpr uint16_t kDatUnitInitialised = 0x0001;
constexpr uint16_t kDatUnitEnemy = 0x0004;
constexpr uint16_t kDatUnitNoKnockDown = 0x0010;
constexpr uint16_t kDatUnitNoStumble = 0x0020;
constexpr uint16_t kDatUnitNoEvade = 0x0080;
constexpr uint16_t kDatUnitPlainHitKinds = 0x0100;
constexpr uint16_t kDatUnitCounterSkill = 0x0200;

// Bad-status bits with a meaning of their own here.
constexpr uint32_t kDatStatusDead = 0x80000;
constexpr uint32_t kDatStatusDown = 0x100000;
constexpr uint32_t kDatAilmentField = 0xFFFFF;

// A data unit is 60 bytes; a character's DatUnit record starts with the same layout.
constexpr uint32_t kDatDataUnitBytes = 60;
constexpr uint32_t kDatUnitBuffActive = 20;  // u32: bit i while buff i is active
constexpr uint32_t kDatUnitBuffQueue = 24;   // u32: bit i asks for buff i to be cleared
constexpr uint32_t kDatUnitBuffLevels = 28;  // nine bytes of 4-bit levels, buffs 0..16
constexpr uint32_t kDatUnitBuffTurns = 41;   // nine bytes of 4-bit turn counters
constexpr uint32_t kDatUnitReasonMessage = 56;
constexpr int kDatBuffCount = 21;
constexpr int kDatLevelBuffCount = 17;

// Unit group header (12 bytes).
struct DatUnitGenus {
  uint16_t kind;         // 0 party member, 1 enemy group
  uint16_t count;        // 1 for a party group; occupied enemy slots
  GuestAddress unit;     // the character's DatUnit record, or slot 0 of the group block
  uint16_t encounter;    // enemy groups; 0 for party groups
  uint16_t zero;
};
static_assert(sizeof(DatUnitGenus) == 12 && offsetof(DatUnitGenus, unit) == 4 && offsetof(DatUnitGenus, encounter) == 8);

constexpr uint16_t kDatGenusParty = 0;
constexpr uint16_t kDatGenusEnemy = 1;
constexpr int kDatEnemySlots = 6;

// Enemy group block: the header and six 60-byte enemy data units.
struct DatEnemyGroup {
  DatUnitGenus header;
  uint8_t slots[kDatEnemySlots][kDatDataUnitBytes];
};
static_assert(sizeof(DatEnemyGroup) == 372 && offsetof(DatEnemyGroup, slots) == 12);

// Guest words holding the battle tables' addresses.
constexpr GuestAddress kDatEnemyTableWord = 0x7CE410;   // DatEnemyRow per enemy id 0..335
constexpr GuestAddress kDatEncountTableWord = 0x7CE4A8; // EncountEntry per encounter id
constexpr int kDatEnemyIds = 336;

// Enemy table row (62 bytes).
struct DatEnemyRow {
  uint16_t flags;
  uint8_t category;
  uint8_t level;
  uint16_t hp;
  uint16_t sp;
  uint8_t stats[5];     // Strength, Magic, Endurance, Agility, Luck
  uint8_t pad13;
  uint16_t skills[8];
  uint16_t pad30;
  uint16_t exp;
  struct Drop {
    uint16_t item;
    uint16_t rate;      // the low byte is the rate
  } drops[4];
  uint16_t specialFlag;
  uint16_t specialItem;
  uint8_t specialRate;
  uint8_t pad55;
  uint8_t accuracy;
  uint8_t pad57;
  uint16_t attack;
  uint16_t attackSkill;
};
static_assert(sizeof(DatEnemyRow) == 62 && offsetof(DatEnemyRow, skills) == 14 && offsetof(DatEnemyRow, exp) == 32 &&
              offsetof(DatEnemyRow, drops) == 34 && offsetof(DatEnemyRow, specialFlag) == 50 &&
              offsetof(DatEnemyRow, accuracy) == 56 && offsetof(DatEnemyRow, attackSkill) == 60);

// Enemy row flags read by the data units and statistics.
constexpr uint16_t kDatEnemyFreeSpSkills = 0x0002;
constexpr uint16_t kDatEnemyCameraFlag = 0x0004;

// Encounter table row (28 bytes).
struct EncountEntry {
  uint32_t flags;
  int16_t values[2];
  uint16_t enemies[5];  // 0: no enemy in that place
  uint16_t stageMajor;
  uint16_t stageMinor;
  int16_t music;
  int32_t cardSet;
};
static_assert(sizeof(EncountEntry) == 28 && offsetof(EncountEntry, enemies) == 8 && offsetof(EncountEntry, cardSet) == 24);

// The enemy table row of an enemy id (the table is a battle table loaded at boot).
DatEnemyRow* datUnitEnemyRow(int32_t id);
EncountEntry* datUnitEncountRow(int32_t encounter);
// Whether the encounter table has a row for `encounter`: the table is loaded, the id is not
// negative, lies inside the rows the loader placed (when it placed them) and in guest memory.
bool datUnitHasEncountRow(int32_t encounter);
// Whether the enemy table has a row for enemy `id` (0..335); otherwise a line says that `what`
// (the road, as "encounter 12 names") names the id and that it is left out.
bool datUnitEnemyIdInTable(int32_t id, const char* what);

// A new party group (kind 0) on the character's record, which is prepared by datUnitInit.
GuestAddress datUnitCreatePc(int32_t character);
// A new enemy group with the encounter's enemies packed from slot 0 (an id past the enemy table
// left out with a line); 0, with a line naming the encounter, when the encounter table has no row
// for it.
GuestAddress datUnitCreateEc(int32_t encounter);
// Kind 1 builds an enemy data unit for enemy id `id`; kind 0 prepares a party record. Returns 1.
int32_t datUnitInit(DatUnit* unit, int32_t kind, int32_t id);
// Fills the first empty slot of an enemy group; the data unit filled (slot 5 unchanged when full),
// null for an id past the enemy table (left out with a line).
DatUnit* datUnitEcAddEnemy(GuestAddress genus, int32_t id);
// Empties the slot of `unit`; the data unit removed (slot 5 unchanged when it is not in the group).
DatUnit* datUnitEcRemoveEnemy(GuestAddress genus, DatUnit* unit);
// Frees a group record; a party group's character record stays.
void datUnitDestroyGenus(GuestAddress genus);
// 1 when every member of the group is dead or absent.
int32_t datUnitIsGenusDefeated(uint32_t genus);
// The post-battle fatigue step of a party group.
void func_002ffb00(uint32_t genus);
// The same, answering the character's physical condition afterwards (0 for enemy groups).
int32_t datUnitFatigueAfterBattle(GuestAddress genus);
