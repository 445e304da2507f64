// The battle rules around a fight: a defeated enemy's experience and spoils, the hero's escape
// roll, the fusion spell the hero can cast now, and the restoring of the characters.
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_table.h"
#include "Battle/dat_calc.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datScript.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Data/datCalc";

constexpr int32_t kFlagExperienceRaise = 3024;  // experience x 1.3
constexpr int32_t kFlagScarceDrops = 3032;      // the drop gate draws from 66 instead of 200
constexpr int32_t kFirstKeyItem = 5000;
// Key items are held as event flags id - 4488 (flags 512..639).
constexpr int32_t kKeyItemFlagOffset = 4488;
constexpr int32_t kEscapeFormula = 7;
constexpr int32_t kEscapeSkill = 536;  // adds 10 to the escape chance
constexpr int32_t kOfferedFusionRows = 32;  // spells 272..303; spell 304 is never offered

// The enemy row behind an enemy data unit (a party unit is an assertion case).
const DatEnemyRow* enemy_row(const DatUnit* unit) {
  if (!(unit->flags & kDatUnitEnemy)) Q_Assert(kSource, 0);
  return datUnitEnemyRow(static_cast<uint16_t>(unit->charId));
}

bool slot_eligible(const DatEnemyRow::Drop& d) {
  if (d.item == 0) return false;
  // Mend: the rule's flag number is the key item's own (id - 4488, as the data store holds key
  // items), so that a key item the hero already holds is not dropped again; read as 5512 - id
  // it would test flags 385..511, which are not key-item flags (the two agree only for 5000).
  return d.item < kFirstKeyItem || datGetFlag(d.item - kKeyItemFlagOffset) == 0;
}

}  // namespace

uint32_t datCalcGetEnemyExperience(DatUnit* unit) {
  uint32_t e = enemy_row(unit)->exp;
  // Single-precision products in the console float mode, truncated.
  if (datGetFlag(kFlagExperienceRaise) == 1) e = static_cast<uint32_t>(qzpc_ee_ftoi(static_cast<float>(e) * 1.3f));
  if (datGetFlag(kDatFlagMode1) == 1) e = static_cast<uint32_t>(qzpc_ee_ftoi(static_cast<float>(e) * 1.2f));
  return e;
}

uint16_t datCalcRollEnemySpoils(DatUnit* unit, int32_t* special) {
  if (special) *special = 0;
  const DatEnemyRow* row = enemy_row(unit);
  if (row->specialItem != 0 && row->specialFlag != 0 && datGetFlag(row->specialFlag) &&
      datCalcRand(100) < row->specialRate) {
    if (special) *special = 1;
    return row->specialItem;
  }
  int32_t g = 0;
  for (const DatEnemyRow::Drop& d : row->drops)
    if (slot_eligible(d)) g += d.rate & 0xFF;
  if (g == 0) return 0;
  if (datCalcRand(datGetFlag(kFlagScarceDrops) == 1 ? 66 : 200) >= g) return 0;
  const int32_t o = datCalcRand(g);
  int32_t sum = 0;
  for (const DatEnemyRow::Drop& d : row->drops) {
    if (!slot_eligible(d)) continue;
    sum += d.rate & 0xFF;
    if (o < sum) return d.item;
  }
  return 0;
}

int32_t FUN_0030c2a0(DatUnit* unit) {
  // Choice: the chance is held as a 16-bit value, as the rule gives it.
  auto c = static_cast<int16_t>(datScriptRunFormula(kEscapeFormula, unit, unit, 0, 0));
  if (datCalcHasSkill(unit, kEscapeSkill)) c = static_cast<int16_t>(c + 10);
  const bool mode2 = datGetFlag(kDatFlagMode2) != 0;
  int32_t rate;
  if (c > 90)
    rate = 90;
  else if (c >= (mode2 ? 6 : 51))
    rate = c;
  else
    rate = mode2 ? 5 : 50;
  return datCalcRand(100) < rate ? 1 : 0;
}
QZ_NATIVE(0x30C2A0, FUN_0030c2a0, "ip");

DatFusionSpellRow* FUN_0030c220(int32_t spell) {
  if (!datCalcIsFusionSpell(spell)) Q_Assert(kSource, 0);
  return qz_guest_ptr<DatFusionSpellRow>(qz_guest_read32(kBtlFusionSpellTableWord) +
                                         static_cast<uint32_t>(spell - kDatFirstFusionSpell) * sizeof(DatFusionSpellRow));
}
QZ_NATIVE(0x30C220, FUN_0030c220, "pi");

int32_t datCalcIsFusionSpell(int32_t skill) {
  return skill >= kDatFirstFusionSpell && skill <= kDatLastFusionSpell ? 1 : 0;
}

const int16_t* datCalcGetAvailableFusionSpell() {
  if (datGetScenarioMode() != 0) return nullptr;
  const int32_t e = datSemblanGetEquippedHeroSemblanId();
  const int32_t n = datSemblanGetHeroStockCapacity();
  for (int32_t r = 0; r < kOfferedFusionRows; ++r) {
    const DatFusionSpellRow* row = FUN_0030c220(kDatFirstFusionSpell + r);
    int32_t partner;
    if (row->semblanA == e)
      partner = row->semblanB;
    else if (row->semblanB == e)
      partner = row->semblanA;
    else
      continue;
    for (int32_t slot = 0; slot < n; ++slot) {
      if (!datSemblanHeroSemblanValid(slot)) continue;
      const DatSemblan* s = datSemblanGetHeroSemblan(slot);
      if (s && s->id == partner) return reinterpret_cast<const int16_t*>(row);
    }
  }
  return nullptr;
}

void datCalcInitializeCharacter(int32_t character) {
  datSetHp(character, datGetMaxHp(character));
  datSetSp(character, datGetMaxSp(character));
  datClearBadStatus(character, 0xFFFFFFFFu);
}

void datCalcInitializeCharacters() {
  for (int32_t c = 1; c <= 10; ++c) datCalcInitializeCharacter(c);
}
