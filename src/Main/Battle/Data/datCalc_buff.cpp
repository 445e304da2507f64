// Buffs of the battle data units: the level and turn nibbles of buffs 0..16, the flag buffs
// 17..20, the skill buff masks that raise, lower, set and clear them, the mask test, ageing and
// expiry by the unit's turns, the deferred clear queue and the rate multipliers.
#include <cstring>

#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Keeps a unit's buffs in four packed areas of its record: a nibble run of levels, a nibble run of
// turn counts, a word of active bits and a word of queued clears. Changes to level buffs pass
// through level_step, which updates level, active bit and turn count together, while the raw
// setters near the end write a single nibble and leave the rest alone. Readers take level buffs
// from their nibble and flag buffs from the active word. Expiry takes separate calls: one advances
// the counts, another names an expired buff, and clearing it is left to the caller.
constexpr const char* kSource = "src/Main/Battle/Data/datCalc";
constexpr int kFirstFlagBuff = 17;
constexpr int kPhysicalPower = 19;
constexpr int kMagicPower = 20;
constexpr float kPowerRate = 1.9f;

uint8_t* bytes(DatUnit* u) { return reinterpret_cast<uint8_t*>(u); }
uint32_t word(DatUnit* u, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, bytes(u) + off, 4);
  return v;
}
void set_word(DatUnit* u, uint32_t off, uint32_t v) { std::memcpy(bytes(u) + off, &v, 4); }

// The nibble of buff 0..16 in the byte run at `off`: the low half for even buffs.
uint8_t nibble(DatUnit* u, uint32_t off, int buff) {
  const uint8_t b = bytes(u)[off + buff / 2];
  return (buff & 1) ? b >> 4 : b & 0x0F;
}
// Rewrites one half of the byte, so the neighbouring buff that shares it keeps its value. Only the
// low 4 bits of v are stored, so 16 becomes 0, and the return value is the whole byte, both
// halves.
uint8_t set_nibble(DatUnit* u, uint32_t off, int buff, uint8_t v) {
  uint8_t& b = bytes(u)[off + buff / 2];
  b = (buff & 1) ? static_cast<uint8_t>((b & 0x0F) | (v & 0x0F) << 4) : static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
  return b;
}

// Ones' complement level: 0..7 as they stand, 8..14 as -7..-1, 15 as 0.
int32_t decode_level(uint8_t n) { return n <= 7 ? n : (n == 15 ? 0 : n - 15); }

void set_active(DatUnit* u, int buff, bool on) {
  const uint32_t bit = 1u << buff;
  const uint32_t a = word(u, kDatUnitBuffActive);
  set_word(u, kDatUnitBuffActive, on ? a | bit : a & ~bit);
}

// One step of a level buff: the new level is the sign of the old level plus the amount, stored as
// 1, 14 or 0; the active bit follows it and the turn counter starts again. Returns the sign.
int32_t level_step(DatUnit* u, int buff, int32_t amount) {
  // The stored level does not accumulate past one step. From -1 (stored as 14), an amount of +1
  // gives 0 and cancels the buff, while +2 gives 1 and flips it. From +1, another +1 sums to 2, is
  // stored as 1 again and only renews the turn count.
  const int32_t sum = decode_level(nibble(u, kDatUnitBuffLevels, buff)) + amount;
  const int32_t sign = sum > 0 ? 1 : (sum < 0 ? -1 : 0);
  set_nibble(u, kDatUnitBuffLevels, buff, sign > 0 ? 1 : (sign < 0 ? 14 : 0));
  set_active(u, buff, sign != 0);
  set_nibble(u, kDatUnitBuffTurns, buff, 0);
  return sign;
}

int32_t level_of(DatUnit* u, int buff) { return decode_level(nibble(u, kDatUnitBuffLevels, buff)); }
bool flag_of(DatUnit* u, int buff) { return word(u, kDatUnitBuffActive) & (1u << buff); }

// What a mask bit of the test names, in the order the test examines the bits.
enum class Ask : uint8_t { Raised, Lowered, Flag, NonZero, NoneRaised, NoneLowered };
struct TestBit {
  uint32_t bit;
  Ask ask;
  // The buff number is -1 for the two questions that scan several buffs; those cases do not read
  // it.
  int8_t buff;
};
constexpr TestBit kTestOrder[] = {
    {0x1, Ask::Raised, 0},         {0x2, Ask::Lowered, 0},        {0x4, Ask::Raised, 1},
    {0x8, Ask::Lowered, 1},        {0x10, Ask::Raised, 2},        {0x20, Ask::Lowered, 2},
    {0x40, Ask::Raised, 3},        {0x80, Ask::Lowered, 3},       {0x100, Ask::Raised, 4},
    {0x200, Ask::Lowered, 4},      {0x400, Ask::Flag, 19},        {0x800, Ask::Flag, 20},
    {0x4000, Ask::NonZero, 5},     {0x8000, Ask::NonZero, 6},     {0x10000, Ask::Flag, 17},
    {0x20000, Ask::Flag, 18},      {0x40000, Ask::NonZero, 13},   {0x80000, Ask::NonZero, 14},
    {0x100000, Ask::NonZero, 15},  {0x200000, Ask::NonZero, 16},  {0x400000, Ask::NonZero, 7},
    {0x800000, Ask::NonZero, 8},   {0x1000000, Ask::NonZero, 9},  {0x2000000, Ask::NonZero, 10},
    {0x4000000, Ask::NonZero, 11}, {0x1000, Ask::NoneRaised, -1}, {0x2000, Ask::NoneLowered, -1},
};

// The single-step mask bits of buffs 5..16, in the order the mask operation applies them.
constexpr struct {
  // Buffs 5 and 6 are absent because the mask operation steps them separately, before the flag
  // bits; buff 12 has no bit in either place.
  uint32_t bit;
  int8_t buff;
} kRaiseOrder[] = {{0x40000, 13},  {0x80000, 14},  {0x100000, 15},  {0x200000, 16},  {0x400000, 7},
                   {0x800000, 8},  {0x1000000, 9}, {0x2000000, 10}, {0x4000000, 11}};

}  // namespace

int32_t datCalcGetBuffLevel(DatUnit* unit, int32_t buff) {
  if (buff < 0 || buff >= kDatBuffCount) {
    Q_Assert(kSource, 0);
    return 0;
  }
  // Flag buffs have no nibble, so the active bit is the answer. For level buffs the nibble decides
  // and the active bit is not consulted.
  if (buff >= kFirstFlagBuff) return flag_of(unit, buff) ? 1 : 0;
  return level_of(unit, buff);
}

float FUN_00301880(DatUnit* unit, int32_t type) {
  if (type < 0 || type >= kDatBuffCount) {
    Q_Assert(kSource, 0);
    return 1.0f;
  }
  if (type >= 5 && type <= 18) return 1.0f;
  if (type >= kPhysicalPower) return flag_of(unit, type) ? kPowerRate : 1.0f;
  int32_t level = datCalcGetBuffLevel(unit, type);
  if (level < -1 || level > 1) {
    Q_Assert(kSource, 0);
    // Mend: a level beyond one step would index past its table column; it reads as one step.
    level = level < 0 ? -1 : 1;
  }
  // The table has two groups of six percentages, each split into three for party units and three
  // for enemies, with the middle entry for level 0. Types 0, 1 and 3 share the first group, types
  // 2 and 4 the second. Types 2 and 3 subtract the level, so they read their columns in reverse:
  // an enemy's type 3 at level +1 gives 3 + 1 - 1 = 3, while its type 0 at +1 gives 5.
  const int32_t s = (unit->flags & kDatUnitEnemy) ? 3 : 0;
  int32_t index = 0;
  switch (type) {
    case 0:
    case 1: index = s + 1 + level; break;
    case 2: index = 6 + s + 1 - level; break;
    case 3: index = s + 1 - level; break;
    default: index = 6 + s + 1 + level; break;
  }
  const uint8_t percent = *qz_guest_ptr<uint8_t>(qz_guest_read32(kDatBuffRateTableWord) + static_cast<uint32_t>(index));
  float rate = qzpc_ee_div(static_cast<float>(percent), 100.0f);
  // The power flag multiplies the level rate instead of replacing it, so a table entry of 100
  // becomes 1.9.
  if (type == 0 && flag_of(unit, kPhysicalPower)) rate *= kPowerRate;
  if (type == 1 && flag_of(unit, kMagicPower)) rate *= kPowerRate;
  return rate;
}
QZ_NATIVE(0x301880, FUN_00301880, "xpi");

// Applies the bits in a fixed order that matters: steps of buffs 0..4 come before the clearing
// bits, so a raise given along with 0x1000 is wiped again. An amount of 0 skips the level steps,
// but the flag and clearing bits still act.
void FUN_00302380(GuestAddress dataUnit, uint32_t mask, int8_t amount) {
  if (mask == 0) return;
  DatUnit* u = qz_guest_ptr<DatUnit>(dataUnit);
  if (amount != 0) {
    for (int buff = 0; buff < 5; ++buff) {
      // Each buff owns two neighbouring bits, raise then lower: 0x4 raises buff 1 and 0x8 lowers
      // it. With both set, the lowering step works on the result of the raising one.
      if (mask & (1u << (2 * buff))) level_step(u, buff, amount);
      if (mask & (2u << (2 * buff))) level_step(u, buff, -amount);
    }
  }
  if (mask & 0x400) set_active(u, 19, true);
  if (mask & 0x800) set_active(u, 20, true);
  if (mask & 0x1000)
    for (int buff = 0; buff < 5; ++buff)
      if (level_of(u, buff) > 0) datCalcClearBuff(u, buff);
  if (mask & 0x2000) {
    for (int buff = 0; buff < 5; ++buff)
      if (level_of(u, buff) < 0) datCalcClearBuff(u, buff);
    // For buffs 13..16 it is the positive level that 0x2000 removes. The raise table runs later,
    // so the same mask can clear one of them and set it afresh.
    for (int buff = 13; buff <= 16; ++buff)
      if (level_of(u, buff) > 0) datCalcClearBuff(u, buff);
  }
  if (amount != 0) {
    if (mask & 0x4000) level_step(u, 5, amount);
    if (mask & 0x8000) level_step(u, 6, amount);
  }
  if (mask & 0x10000) set_active(u, 17, true);
  if (mask & 0x20000) set_active(u, 18, true);
  if (amount != 0)
    for (const auto& r : kRaiseOrder)
      if (mask & r.bit) level_step(u, r.buff, amount);
}
QZ_NATIVE(0x302380, FUN_00302380, "viii");

// Answers for one bit only: the first entry of kTestOrder found in the mask decides and the others
// are ignored. With 0x1 | 0x400, the result tells whether buff 0 is raised, whatever flag 19
// holds. The two scanning questions stand last, so they count only when no other listed bit is
// set.
int32_t FUN_00301ca0(DatUnit* unit, uint32_t mask) {
  if (mask == 0) return 0;
  for (const TestBit& t : kTestOrder) {
    if (!(mask & t.bit)) continue;
    switch (t.ask) {
      case Ask::Raised: return level_of(unit, t.buff) > 0;
      case Ask::Lowered: return level_of(unit, t.buff) < 0;
      case Ask::Flag: return flag_of(unit, t.buff);
      case Ask::NonZero: return level_of(unit, t.buff) != 0;
      case Ask::NoneRaised:
        for (int buff = 0; buff < 5; ++buff)
          if (level_of(unit, buff) > 0) return 0;
        return 1;
      case Ask::NoneLowered:
        for (int buff = 0; buff < 5; ++buff)
          if (level_of(unit, buff) < 0) return 0;
        for (int buff = 13; buff <= 16; ++buff)
          if (level_of(unit, buff) > 0) return 0;
        return 1;
    }
  }
  Q_Assert(kSource, 0);  // only bits that name no state
  return 0;
}
QZ_NATIVE(0x301CA0, FUN_00301ca0, "ipi");

void datCalcClearBuff(DatUnit* unit, int32_t buff) {
  if (buff < 0 || buff >= kDatBuffCount) {
    // Mend: a buff number past 20 would shift the active bit out of the word; it clears nothing.
    Q_Assert(kSource, 0);
    return;
  }
  // Flag buffs own no nibbles; writing for them would run past the level and turn data of buff 16.
  if (buff < kDatLevelBuffCount) {
    set_nibble(unit, kDatUnitBuffLevels, buff, 0);
    set_nibble(unit, kDatUnitBuffTurns, buff, 0);
  }
  set_active(unit, buff, false);
}

void datCalcClearAllBuffs(GuestAddress dataUnit) {
  DatUnit* u = qz_guest_ptr<DatUnit>(dataUnit);
  for (int buff = 0; buff < kDatBuffCount; ++buff) datCalcClearBuff(u, buff);
}

void datCalcClearBuffQueue(DatUnit* unit) { set_word(unit, kDatUnitBuffQueue, 0); }

// Carries out the clears queued earlier, so a buff marked for removal stays in force until this
// call. The queue is emptied afterwards, which keeps a later call from removing a buff that was
// set again meanwhile.
void datCalcApplyBuffClearQueue(DatUnit* unit) {
  const uint32_t queue = word(unit, kDatUnitBuffQueue);
  if (queue == 0) return;
  for (int buff = 0; buff < kDatBuffCount; ++buff)
    if (queue & (1u << buff)) datCalcClearBuff(unit, buff);
  set_word(unit, kDatUnitBuffQueue, 0);
}

void datCalcAdvanceBuffTurns(GuestAddress dataUnit) {
  DatUnit* u = qz_guest_ptr<DatUnit>(dataUnit);
  for (int buff = 0; buff < kDatLevelBuffCount; ++buff) {
    const uint8_t turns = nibble(u, kDatUnitBuffTurns, buff);
    // The count stops at 15, because 16 would be stored as 0 and make an old buff look new.
    if (level_of(u, buff) != 0 && turns < 15) set_nibble(u, kDatUnitBuffTurns, buff, turns + 1);
  }
}

// Returns the lowest-numbered expired buff, or 0xFF for none, and changes nothing. The same number
// comes back until that buff is cleared or its count starts again.
uint8_t datCalcFindExpiredBuff(DatUnit* unit) {
  for (int buff = 0; buff < kDatLevelBuffCount; ++buff) {
    // Buff 11 does not expire by turns, however high its count.
    if (buff == 11 || level_of(unit, buff) == 0) continue;
    const uint8_t lasts = (buff == 8 || buff == 9) ? 1 : 3;
    if (nibble(unit, kDatUnitBuffTurns, buff) >= lasts) return static_cast<uint8_t>(buff);
  }
  return 0xFF;
}

int32_t FUN_00300f60(DatUnit* unit, int32_t buff) {
  if (buff < 0 || buff >= kDatLevelBuffCount) {
    Q_Assert(kSource, 0);
    return 0;
  }
  return level_of(unit, buff);
}
QZ_NATIVE(0x300F60, FUN_00300f60, "ipi");

// Writes the level nibble alone, leaving the active bit and turn count as they were. Negative
// levels are stored plus 15, so -1 becomes 14; only -7..7 read back unchanged. The result is the
// whole byte, including the neighbouring buff's half.
int32_t FUN_00301030(DatUnit* unit, int32_t buff, int32_t level) {
  if (buff < 0 || buff >= kDatLevelBuffCount) {
    Q_Assert(kSource, 0);
    return 0;
  }
  return set_nibble(unit, kDatUnitBuffLevels, buff, static_cast<uint8_t>(level < 0 ? level + 15 : level));
}
QZ_NATIVE(0x301030, FUN_00301030, "ipii");

void FUN_00301150(DatUnit* unit, int32_t buff, int32_t turns) {
  if (buff < 0 || buff >= kDatLevelBuffCount) {
    Q_Assert(kSource, 0);
    return;
  }
  set_nibble(unit, kDatUnitBuffTurns, buff, static_cast<uint8_t>(turns));
}
QZ_NATIVE(0x301150, FUN_00301150, "vpii");

int32_t FUN_00301230(DatUnit* unit, int32_t buff, int8_t amount) {
  if (buff < 0 || buff >= kDatBuffCount) {
    Q_Assert(kSource, 0);
    return 0;
  }
  // A flag buff is switched on whatever the amount, even 0 or a negative one, and the result is 0
  // rather than its new state.
  if (buff >= kFirstFlagBuff) {
    set_active(unit, buff, true);
    return 0;
  }
  // An amount of 0 is a plain query; going through level_step would restart the turn count.
  if (amount == 0) return level_of(unit, buff);
  return level_step(unit, buff, amount);
}
QZ_NATIVE(0x301230, FUN_00301230, "ipii");
