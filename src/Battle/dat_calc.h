// Battle data layer: what the game data store reads of a character's unit through it.
#pragma once
#include <cstdint>

struct DatUnit;

// The unit's level: an enemy's or the hero's level byte, else its member's Semblan level.
int32_t datCalcGetLevel(DatUnit* unit);
// The base maximum raised by passive skills and equipment, at most 999.
int32_t datCalcGetMaxHp(DatUnit* unit);
int32_t datCalcGetMaxSp(DatUnit* unit);
// Bits 0..19 of the bad-status word.
uint32_t datCalcGetBadStatusNoDown(DatUnit* unit);
// The new bad-status word after setting or clearing bits.
uint32_t datCalcSetBadStatus(DatUnit* unit, uint32_t bits);
uint32_t datCalcClearBadStatus(DatUnit* unit, uint32_t bits);
// A random value 0..n-1 from the effect random generator (n = 100: the percent roll).
int32_t datCalcRand(int32_t n);
// The unit's held weapon type, 0 to 7.
int32_t datCalcGetHeldWeaponType(DatUnit* unit);
// The affinity word of a packed affinity (kind bits in the top byte, the rate below).
uint32_t datCalcUnpackAffinity(int32_t flag, int32_t packed);
// How many of the character's weapon, armour and footwear entries carry the added effect.
int32_t datCalcCountEquipmentWithEffectById(int32_t character, int32_t effect);
// Skills used outside battle.
int32_t datCalcIsSkillUsableInCamp(int32_t skill);
int32_t datCalcGetSkillCostType(DatUnit* unit, int32_t skill);
int32_t datCalcGetSkillCost(DatUnit* unit, int32_t skill);
// 0 usable, 1 to 3 why not.
int32_t datCalcGetSkillUsability(DatUnit* unit, int32_t skill);
// Applies the skill's full effect out of battle.
int32_t FUN_00306610(int32_t skill, DatUnit* user, DatUnit* target, int32_t extra);
int32_t datCalcWouldSkillHaveEffect(int32_t skill, DatUnit* user, DatUnit* target, int32_t extra);
// The skill's HP and SP change and buff result, not applied.
int32_t FUN_00306bc0(int32_t skill, DatUnit* user, DatUnit* target, int32_t extra, int32_t* hp, int32_t* sp,
                     int32_t* buffs);
// The skill's attribute 0..18 as the unit (or none) uses it, or -1.
int32_t datCalcGetSkillAttribute(DatUnit* unit, int32_t skill);
// The name texts of an arcana and of a skill.
const char* datCalcGetArcanaName(int32_t arcana);
const char* datCalcGetSkillName(int32_t skill);
