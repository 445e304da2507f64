// Battle data layer: the battle random roll and the data units' statistics, with the skill table row.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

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
// The unit's affinity word for the attribute -1..18 (bits 0..15 rate, 24 null, 25 repel, 26 absorb,
// 27 weak, 28 resist, 29 ailment-proof).
uint32_t datCalcGetUnitAffinity(DatUnit* unit, int32_t attribute);
// The skill's attribute 0..18 as the unit (or none) uses it, or -1.
int32_t datCalcGetSkillAttribute(DatUnit* unit, int32_t skill);
// The name texts of an arcana and of a skill.
const char* datCalcGetArcanaName(int32_t arcana);
const char* datCalcGetSkillName(int32_t skill);

// ---- The rest of the random roll and the unit statistics ----
// Skill table row (44 bytes per skill id 0..463; the fields the battle rules read).
struct DatSkillRow {
  uint8_t flags;        // 0x01 HP cost may spend all HP; 0x02 weapon skill; 0x08 AI checks; 0x10 SP cost in percent
  uint8_t camp;         // bit 0: usable outside battle
  uint8_t kind;         // 1 physical, 2 magic
  uint8_t costType;     // 1 HP, 2 SP
  uint16_t costAmount;
  uint16_t costAddend;
  uint8_t target[6];
  uint8_t hitRate;
  uint8_t hitLower;
  uint8_t hitBound;
  uint8_t hpMode;
  int16_t hpPower;
  uint8_t spMode;
  uint8_t pad21;
  int16_t spPower;
  uint8_t ailmentMode;
  uint8_t ailmentChance;
  uint8_t pad26[2];
  uint32_t ailmentMask;
  uint32_t buffMask;
  uint8_t condition;
  uint8_t criticalRate;
  uint8_t formula6;
  uint8_t pad39;
  uint16_t minimum;
  uint8_t pad42[2];
};
static_assert(sizeof(DatSkillRow) == 44 && offsetof(DatSkillRow, hitRate) == 14 && offsetof(DatSkillRow, hpPower) == 18 &&
              offsetof(DatSkillRow, spPower) == 22 && offsetof(DatSkillRow, ailmentMask) == 28 &&
              offsetof(DatSkillRow, condition) == 36 && offsetof(DatSkillRow, minimum) == 40);
constexpr int kDatSkillRows = 464;
constexpr int kDatSkillIds = 624;

// Guest words and tables of the statistics.
constexpr GuestAddress kDatLastPercentRoll = 0x7CE510;  // u32 previous percent roll
constexpr GuestAddress kDatWeaponByteTableWord = 0x7CE48C;  // one byte per weapon id 192..223
constexpr GuestAddress kDatSkillNamesWord = 0x7CE4EC;   // 19-byte rows, skill ids 0..623
constexpr GuestAddress kDatArcanaNamesWord = 0x7CE4F0;  // 21-byte rows, arcana ids 0..31
constexpr GuestAddress kDatHitCountTable = 0x7CC9F8;    // one byte per weapon type 0..7 (in the executable's data)

// The skill table row of a skill below 464.
DatSkillRow* datCalcSkillRow(int32_t skill);

int32_t datCalcGetHp(DatUnit* unit);
int32_t datCalcGetSp(DatUnit* unit);
// Stores the value as u16 (party units at most 999); returns it.
int32_t datCalcSetHp(DatUnit* unit, int32_t value);
int32_t datCalcSetSp(DatUnit* unit, int32_t value);
// Adds delta, clamped to 0..maximum; returns the stored value.
int32_t datCalcAddHp(DatUnit* unit, int32_t delta);
int32_t datCalcAddSp(DatUnit* unit, int32_t delta);

uint32_t datCalcGetBadStatus(DatUnit* unit);
int32_t datCalcChkBadStatus(DatUnit* unit, uint32_t mask);
// 1 when the dead bit is set or HP + delta <= 0 (the data unit's guest address).
int32_t datCalcIsDead(GuestAddress unit, int32_t delta);
int32_t datCalcIsLowHp(DatUnit* unit);
int32_t datCalcGetUnitPhysicalCondition(DatUnit* unit);

// The unit's 8 skill ids (null for a member without a Semblan record).
uint16_t* datCalcGetUnitSkills(DatUnit* unit);
int32_t datCalc00308ba0();
int32_t datCalcHasSkill(DatUnit* unit, int32_t skill);
int32_t datCalcGetPassiveSkillFlags(DatUnit* unit);
int32_t FUN_00308a80(DatUnit* unit);
int32_t datCalcIsSpecialItem(int32_t id);
int32_t datCalcIsWeaponSkill(int32_t skill);
int32_t datCalcGetAttackSkillId(DatUnit* unit);
int32_t datCalcGetSkillCardSkillId(int32_t item);

int32_t datCalcPcHasEquipmentEffect(int32_t character, int32_t effect);
int32_t datCalcCountEquipmentWithEffect(DatUnit* unit, int32_t effect);
int32_t datCalcUnitHasItem(DatUnit* unit, int32_t item);

int32_t FUN_00300b60(DatUnit* unit, int32_t stat);
int32_t datCalcGetTotalStat(DatUnit* unit, int32_t stat);

uint32_t datCalcGetElementBit(int32_t attribute);
int32_t FUN_00300e90(DatUnit* unit, int32_t skill);

int32_t datCalcGetWeaponId(DatUnit* unit);
int32_t FUN_00308f80(DatUnit* unit);
int32_t FUN_00308fd0(DatUnit* unit, int32_t hitKind);
int32_t FUN_00309080(DatUnit* unit, int32_t mode);
int32_t FUN_00309250(DatUnit* unit, int32_t mode);
int32_t FUN_003093a0(DatUnit* unit);
int32_t datCalcEnemyHasTableFlag(DatUnit* unit);

// ---- Buffs ----
// Buffs 0..16 keep a ones' complement level and a turn counter in nibbles, 17..20 are flags.
constexpr GuestAddress kDatBuffRateTableWord = 0x7CE480;  // 12 percentage bytes, columns A and B

// Level -7..7 of buff 0..16, or 0/1 for the flag buffs 17..20.
int32_t datCalcGetBuffLevel(DatUnit* unit, int32_t buff);
// Rate multiplier of type 0..20: 0/1 physical/magic attack, 2 evasion, 3 defence, 4 accuracy
// (the power flags 19 and 20 add x1.9); other types 1.0.
float FUN_00301880(DatUnit* unit, int32_t type);
// Applies a skill's buff mask with the step amount (callers pass 1).
void FUN_00302380(GuestAddress dataUnit, uint32_t mask, int8_t amount);
// 1 when the unit already has the state the first recognised bit of the mask names.
int32_t FUN_00301ca0(DatUnit* unit, uint32_t mask);
// Clears buff 0..20 (its level and turn nibbles and its active bit).
void datCalcClearBuff(DatUnit* unit, int32_t buff);
void datCalcClearAllBuffs(GuestAddress dataUnit);
// Empties the clear queue without clearing anything.
void datCalcClearBuffQueue(DatUnit* unit);
// Clears every queued buff in ascending order, then empties the queue.
void datCalcApplyBuffClearQueue(DatUnit* unit);
// End of the unit's own turn: the counter of every active level buff grows by one (up to 15).
void datCalcAdvanceBuffTurns(GuestAddress dataUnit);
// The lowest expired level buff (buff 11 never expires), or 0xFF.
uint8_t datCalcFindExpiredBuff(DatUnit* unit);
// Single-buff primitives on buffs 0..16: read the level; write the level (returns the new byte);
// write the turn counter; step by an amount (returns the new sign; flags 17..20 are set).
int32_t FUN_00300f60(DatUnit* unit, int32_t buff);
int32_t FUN_00301030(DatUnit* unit, int32_t buff, int32_t level);
void FUN_00301150(DatUnit* unit, int32_t buff, int32_t turns);
int32_t FUN_00301230(DatUnit* unit, int32_t buff, int8_t amount);

// ---- Attributes, affinity and damage ----
// Kind bits of the affinity word.
constexpr uint32_t kDatAffNull = 1u << 24, kDatAffRepel = 1u << 25, kDatAffAbsorb = 1u << 26, kDatAffWeak = 1u << 27,
                   kDatAffResist = 1u << 28, kDatAffAilmentProof = 1u << 29;
constexpr GuestAddress kDatEnemyAffinityTableWord = 0x7CE414;  // 32-byte rows of 16 packed u16
constexpr GuestAddress kDatMoonRateTableAWord = 0x7CE494;      // 30 u16 percentages by moon phase
constexpr GuestAddress kDatMoonRateTableBWord = 0x7CE498;
// The change of the target's HP (part 1) or SP (part 2): negative damage, positive healing.
// Option bit 0 (plain) skips every modifier, the clamp and the spread. Outcomes and hit kinds as
// the hit rolls give them.
int32_t datCalcCalcDamage(int32_t skill, DatUnit* source, DatUnit* target, int32_t count, int32_t outcome,
                          int32_t kind, uint32_t options, int32_t part);

// ---- Hit, ailment and knock-down rolls ----
// Hit outcome: 1 hit, 4 (or 2) miss, 256 nullified, 512 repelled, 1024 absorbed; option bit 1 (0x2)
// skips the counter roll and the evasion skills.
int32_t datCalcRollHitOutcome(DatUnit* source, DatUnit* target, int32_t skill, int32_t options);
// Hit kind: 1 normal, 2 critical, 4 weak, 8 bonus hit of a multi-hit weapon.
int32_t datCalcRollHitKind(DatUnit* source, DatUnit* target, int32_t skill, int32_t outcome);
int32_t datCalcRollHitCount(DatUnit* source, int32_t skill, int32_t kind);
int32_t datCalcRollStumbleOnMiss(DatUnit* source, DatUnit* target, int32_t skill, int32_t outcome);
// 1 when a hit can knock the target down; the knock-down itself needs hit kind 2 or 4.
int32_t FUN_0030af00(DatUnit* source, DatUnit* target, int32_t skill, int32_t outcome);
int32_t datCalcCheckKnockDown(DatUnit* source, DatUnit* target, int32_t skill, int32_t outcome, int32_t kind);
// What lets the unit survive a killing hit: 0, 438, a skill id, or 0xFFFF for nothing.
uint16_t FUN_0030b640(DatUnit* unit, int32_t skill);
// The ailment attribute of a status mask (a skill of attribute 8 keeps 8).
int32_t FUN_00308120(int32_t skill, uint32_t statusMask);
// The status bits that take (0 for none), the bits a hit inflicts and the bits it cures.
uint32_t datCalcRollBadStatus(int32_t skill, DatUnit* source, DatUnit* target);
uint32_t FUN_00306020(int32_t skill, DatUnit* source, DatUnit* target, int32_t outcome);
uint32_t FUN_00306510(int32_t skill, DatUnit* source, DatUnit* target, int32_t outcome);
// ---- Experience, spoils, escape and fusion spells ----
uint32_t datCalcGetEnemyExperience(DatUnit* unit);
// The dropped item (0 none); `special` (may be null) is 1 when the special drop was given.
uint16_t datCalcRollEnemySpoils(DatUnit* unit, int32_t* special);
// 1 when the unit's escape succeeds (formula 7 clamped to the mode's range, one percent roll).
int32_t FUN_0030c2a0(DatUnit* unit);

// Fusion-spell table row (a battle table behind the word at 0x7CE3FC): row r is spell 272 + r.
struct DatFusionSpellRow {
  uint16_t spell;     // the spell's skill id
  uint16_t semblanA;
  uint16_t semblanB;
};
static_assert(sizeof(DatFusionSpellRow) == 6 && offsetof(DatFusionSpellRow, semblanB) == 4);
constexpr int32_t kDatFirstFusionSpell = 272;
constexpr int32_t kDatLastFusionSpell = 304;
// The row of spell 272..304 (another id asserts; its address is computed all the same).
DatFusionSpellRow* FUN_0030c220(int32_t spell);
// (datCalcIsFusionSpell: Battle/btl_camera_geom.h; datCalcGetAvailableFusionSpell:
// Battle/btl_core_calls.h.)

// Full HP and SP and no bad status for character `character` (datCalcInitializeCharacters, for
// characters 1..10: Harlow/Field/q_unit_calls.h).
void datCalcInitializeCharacter(int32_t character);
