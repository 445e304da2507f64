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
// The name texts of an arcana and of a skill.
const char* datCalcGetArcanaName(int32_t arcana);
const char* datCalcGetSkillName(int32_t skill);
