// The party's fatigue: the morning roll of every character's fatigue counter from its level and
// its range in the battle tables.
#include <cstdint>

#include "Battle/btl_main.h"
#include "Battle/dat_calc.h"
#include "Main/dat.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"

namespace {
constexpr GuestAddress kFatigueRangesWord = 0x7CE490;  // per character id: u16 low, u16 high
constexpr GuestAddress kLevelFactor = 0x7CAD60;        // f32 of the console executable's data
constexpr int32_t kDoubleFatigueFlag = 3026;

uint16_t read16(GuestAddress a) { return *qz_guest_ptr<uint16_t>(a); }
}  // namespace

void btlRollPartyFatigue() {
  const float k = *qz_guest_ptr<float>(kLevelFactor);
  const GuestAddress ranges = qz_guest_read32(kFatigueRangesWord);
  for (int32_t c = 1; c <= 10; ++c) {
    const float level = static_cast<float>(datGetLevel(c));
    const float sum = qzpc_ee_add(level * k, level * 0.5f);
    const auto rise = static_cast<uint16_t>(qzpc_ee_ftoi(sum) + datCalcRand(8) + 1);
    // Mend: without the range table (its word 0) the rise stands unclamped; nothing is read
    // through 0.
    const uint16_t low = ranges ? read16(ranges + 4u * c) : 0, high = ranges ? read16(ranges + 4u * c + 2) : 0xFFFF;
    uint16_t value = rise < low ? low : (high < rise ? high : rise);
    if (datGetFlag(kDoubleFatigueFlag)) value = static_cast<uint16_t>(value * 2);
    DatUnit* unit = datGetUnit(c);
    // Mend: a character without a unit record has no skills to add (none is read through null).
    const auto has = [unit](int32_t skill) { return unit && datCalcHasSkill(unit, skill); };
    const int32_t counter = value + (has(522) ? value / 5 : 0) + (has(524) ? value : 0) + (has(523) ? value / 2 : 0);
    datSetFatigueCounter(c, static_cast<int16_t>(counter));
    datSetOldFatigueCounter(c, static_cast<int16_t>(counter));
  }
}
