// Semblan records: building them from their static rows, the hero's Semblan stock and the
// compendium registration, stats with the equipment bonus, affinities, names; levels, level-up
// rolls and the eight skill slots.
#pragma once
#include <cstdint>

#include "Main/dat_record.h"

// Guest words holding the addresses of the static Semblan tables (filled by the battle boot).
constexpr GuestAddress kDatSemblanAffinityRowsWord = 0x7CE424;  // 16 x i16 per id
constexpr GuestAddress kDatSemblanGrowthRowsWord = 0x7CE428;    // 70 bytes per id
constexpr GuestAddress kDatPartySemblanRowsWord = 0x7CE430;     // 622 bytes per id - 192
constexpr GuestAddress kDatPartyExpTableWord = 0x7CE434;        // 98 x u32 per character 2..10
constexpr GuestAddress kDatSemblanNamesWord = 0x7CE4E4;         // 17 bytes per id
constexpr uint32_t kDatSemblanBaseRowBytes = 14;
constexpr uint32_t kDatSemblanGrowthRowBytes = 70;
constexpr uint32_t kDatPartySemblanRowBytes = 622;
constexpr uint32_t kDatSemblanNameBytes = 17;

// What a level-up roll found: +0 levels gained, +34..+38 gains of stats 0..4, the rest 0.
struct SemblanLevelUpRoll {
  uint8_t levels;
  uint8_t unused1[33];
  uint8_t gains[5];
  uint8_t unused39;
};
static_assert(sizeof(SemblanLevelUpRoll) == 40);

// ---- Records and characters ----
int32_t datSemblanGetLevel(const DatSemblan* record);
int32_t datSemblanGetLevelByPcId(int32_t character);
int16_t* datSemblanGetSkills(DatSemblan* record);
int16_t* datSemblanGetSkillsByPcId(int32_t character);
int32_t datSemblanGetNaturalStat(const DatSemblan* record, int32_t stat);
int32_t func_00173510(int32_t character, int32_t stat);
int32_t datSemblanGetBonusStat(const DatSemblan* record, int32_t stat);
int32_t datSemblanGetStat3(const DatSemblan* record, int32_t stat);
// natural + bonus + carried, at most 99 (no lower bound).
int32_t datSemblanGetTotalStat(const DatSemblan* record, int32_t stat);
int32_t FUN_00173a00(const DatSemblan* record, int32_t stat);
// The total with the equipment bonus, 0..99.
int32_t datSemblanGetStatWithEquipment(const DatSemblan* record, int32_t stat);
int32_t FUN_00173780(int32_t slot, int32_t stat);
int32_t datSemblanGetStatWithEquipmentByPcId(int32_t character, int32_t stat);
int32_t datSemblanGetEquipmentStatBonus(const DatSemblan* record, int32_t stat);
DatSemblan* datSemblanSetBonusStatByPcId(int32_t character, int32_t stat, int32_t value);
DatSemblan* datSemblanAddToBonusStatByPcId(int32_t character, int32_t stat, int32_t delta);
int32_t datSemblanAddToNaturalStat(DatSemblan* record, int32_t stat, int32_t delta);
int32_t datSemblanAddToNaturalStatHeroSemblan(int32_t slot, int32_t stat, int32_t delta);
int32_t datSemblanIsPartySemblan(const DatSemblan* record);
uint32_t datSemblanGetAffinity(const DatSemblan* record, int32_t attribute);
uint32_t datSemblanGetAffinityByPcId(int32_t character, int32_t attribute);
// The id's 17-byte name field.
const char* datSemblanGetRow(int32_t semblanId);
// Heart-item state: 0 none, 1 bit 2 only, 2 bits 2 and 3.
int32_t FUN_00176600(const DatSemblan* record);
int32_t FUN_00176c80(DatSemblan* dst, const DatSemblan* src);
int32_t FUN_00176d10(DatSemblan* dst, const DatSemblan* src);
// Fusion carry-over: adds the sources' stats to the result's carried stats.
int32_t FUN_00176ac0(DatSemblan* result, const GuestAddress* sources, int32_t count);
void func_00177270();

// ---- The hero's stock, the characters' Semblans and the compendium ----
int32_t datSemblanCountHeroSemblans();
int32_t FUN_001748c0();
DatSemblan* datSemblanGetHeroSemblanById(int32_t semblanId);
DatSemblan* datSemblanAddHeroSemblan(int32_t semblanId);
DatSemblan* FUN_00174e70(int32_t semblanId);
int32_t datSemblanAddHeroSemblanCopy(const DatSemblan* record);
int32_t datSemblanRemoveHeroSemblan(int32_t slot);
int32_t datSemblanRemoveHeroSemblanById(int32_t semblanId);
int32_t datSemblanGetEquippedHeroSemblanSlot();
int32_t datSemblanGetEquippedHeroSemblanId();
int32_t datSemblanSetEquippedHeroSemblan(int32_t slot);
int32_t datSemblanEquipHeroSemblanById(int32_t semblanId);
void datSemblanClearHeroSemblans();
void datSemblanInit(DatSemblan* record, int32_t semblanId);
// Registers the record in the compendium on a first acquisition: null when it was registered,
// else the compendium's record of the id (already registered) or the record itself (never).
DatSemblan* FUN_0017cd30(DatSemblan* record);

// ---- Levels and experience ----
uint32_t datSemblanGetExpForLevel(const DatSemblan* record, int32_t level);
uint32_t datSemblanGetExpForNextLevel(const DatSemblan* record);
int32_t datSemblanCanLevelUp(const DatSemblan* record);
void datSemblanAddExp(DatSemblan* record, int32_t amount);
uint32_t datSemblanRollLevelUps(const DatSemblan* record, SemblanLevelUpRoll* roll);
void datSemblanApplyLevelUps(DatSemblan* record, const SemblanLevelUpRoll* roll);

// ---- Skill slots ----
void datSemblanInitSkills(DatSemblan* record);
int32_t datSemblanSetSkill(DatSemblan* record, int32_t skill);
int32_t datSemblanResetSkill(DatSemblan* record, int32_t skill);
int32_t datSemblanFindSkillIdx(const DatSemblan* record, int32_t skill);
int32_t datSemblanCountValidSkills(const DatSemblan* record);
void datSemblanMoveValidSkillsOnTop(DatSemblan* record);
void func_00176fb0(int32_t semblanId, int16_t* out, int32_t* count);
int32_t FUN_001770D0(int32_t semblanId, int32_t skill);
