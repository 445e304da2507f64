// Battle formulas: the formula context, the numbered terms the formulas read, the three formula
// tables of the game modes and their 17 formulas, and the data layer's four script commands.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct DatUnit;

// The one formula context in guest memory.
struct DatFormulaContext {
  GuestAddress source;
  GuestAddress target;
  int32_t result;
  int16_t skill;
  uint8_t pad14[2];
  int32_t value;  // the part (1 HP, 2 SP), a status mask, or 0
  uint8_t flags;  // bit 0: the running formula stored a result
  uint8_t pad21[3];
};
static_assert(sizeof(DatFormulaContext) == 24 && offsetof(DatFormulaContext, result) == 8 &&
              offsetof(DatFormulaContext, skill) == 12 && offsetof(DatFormulaContext, value) == 16 &&
              offsetof(DatFormulaContext, flags) == 20);
constexpr GuestAddress kDatFormulaContext = 0x957190;

// Formula tables of the executable's data, one per game mode: 20 guest function words, words 0..16
// the formulas.
constexpr GuestAddress kDatFormulaTableMode0 = 0x69AA90;
constexpr GuestAddress kDatFormulaTableMode1 = 0x69AAE0;  // event flag 4881
constexpr GuestAddress kDatFormulaTableMode2 = 0x69AB30;  // event flag 4889
constexpr int kDatFormulaCount = 17;
constexpr int32_t kDatFlagMode1 = 4881;
constexpr int32_t kDatFlagMode2 = 4889;

// Term tables behind battle-table words, and the enemy scale K of the executable's data.
constexpr GuestAddress kDatLevelRateTableWord = 0x7CE46C;   // 126 floats: in battle, then outside
constexpr GuestAddress kDatLevelClassTableWord = 0x7CE470;  // 13 floats by level-difference class
constexpr GuestAddress kDatMagicTenthsTableWord = 0x7CE478; // 10 i16 by Magic / 10
constexpr GuestAddress kDatMagicFifthsTableWord = 0x7CE47C; // 21 i16 by Magic / 5
constexpr GuestAddress kDatEnemyScale = 0x7CAD74;           // f32 K
// The word naming the script record that the script system's release-all keeps.
constexpr GuestAddress kDatCurrentScriptWord = 0x7CE514;

DatFormulaContext* datScriptContext();
// Fills the context and runs formula 0..16 of the game mode's table; returns the result word.
int32_t datScriptRunFormula(int32_t formula, DatUnit* source, DatUnit* target, int32_t skill, int32_t value);
// Term 1..34 for the current context (0 for other terms).
float datScriptEvalTerm(int32_t term, int32_t argument);
void datScriptSetCalculationResult(int32_t result);
int32_t datScriptIsSourcePc();
int32_t datScript00311250();

// The formulas (no arguments, result 1; each stores its result). Mode 0, then the endings of
// mode 1 (Flag1311) and mode 2 (Flag1319).
#define DAT_FORMULA_NAMES(X)                                                                           \
  X(datCalcFormulaPhysicalDamage) X(datCalcFormulaMagicDamage) X(datCalcFormulaHealing)                \
  X(datCalcFormulaHitRate) X(datCalcFormulaCriticalRate) X(datCalcFormulaEscapeChance)                 \
  X(datCalcFormulaCharmRecovery) X(datCalcFormulaDistressRecovery) X(datCalcFormulaDizzyRecovery)      \
  X(datCalcFormulaFearRecovery) X(datCalcFormulaRageRecovery) X(datCalcFormulaFreezeRecovery)          \
  X(datCalcFormulaShockRecovery) X(datCalcFormulaAllOutDamage) X(datCalcFormulaAilmentRate)
#define DAT_FORMULA_DECLARE(name) int32_t name(); int32_t name##Flag1311(); int32_t name##Flag1319();
DAT_FORMULA_NAMES(DAT_FORMULA_DECLARE)
#undef DAT_FORMULA_DECLARE
int32_t datCalcNoOp();
int32_t FUN_0030cec0();
int32_t FUN_0030d750();
int32_t FUN_0030e140();
int32_t FUN_0030e9f0();
int32_t FUN_0030f3a0();

// Script commands 0x30, 0x31, 0x32 and 0x93 (each returns 1, finished).
int32_t datScriptReturnTrueCommand();
int32_t FUN_00311180();
int32_t FUN_0030fdc0();
int32_t datScriptRestorePartyCommand();
