// The game state record's simplest fields: event flags, auxiliary counters, money with its script
// commands, the calendar words, the scenario and epilogue words and the option defaults.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Battle/dat_calc.h"
#include "Calendar/calendar.h"
#include "Event/Fcl/fcl_combine.h"
#include "Harlow/Field/field.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/g_data_internal.h"
#include "Script/scrTraceCode.h"
#include "Text/text.h"
#include "sg/sg_engine.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kMoneyMax = 9999999;
constexpr int32_t kFlagHit = 4982;
constexpr int kDayFlagWord = 80;             // flags 2560..2591
constexpr uint32_t kDayFlagMask = 0xFF00;    // flags 2568..2575
constexpr uint32_t kHolidayFlagBit = 0x8000; // flag 2575
// Indexed by the calendar's week day number. Index 0 gives flag 2574, and 1..6 give flags
// 2568..2573 in order.
constexpr uint16_t kWeekdayBits[7] = {0x4000, 0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000};
constexpr int32_t kFlagPendingEvent = 2432;
constexpr int32_t kFlagDayChange = 2444;
constexpr int kOptionWord = 12;
constexpr uint32_t kOptionMask = 0x3F8;      // flags 387..393
constexpr uint32_t kOptionDefaults = 0x58;   // 387, 388 and 390

// Entries bind to the DatOutsideCalls members by position, so their order must follow that struct.
// Swapping two functions of the same type would still compile.
const DatOutsideCalls kOwnCalls = {datCalcGetLevel,       datCalcGetMaxHp,        datCalcGetMaxSp,
                                   datCalcGetBadStatusNoDown, datCalcSetBadStatus, datCalcClearBadStatus,
                                   clndGetCurrentWeekDay, clndIsHolidayOrSunday, scrGetIntPara,
                                   scrSetIntReturnVal,    Q_FldDungeon_GetCurrentFloor,
                                   datCalcRand,           datCalcUnpackAffinity,  datCalcCountEquipmentWithEffectById,
                                   datCalcIsSkillUsableInCamp, datCalcGetSkillCostType, datCalcGetSkillCost,
                                   datCalcGetSkillUsability, FUN_00306610,      datCalcWouldSkillHaveEffect,
                                   FUN_00306bc0,          datCalcGetSkillAttribute, fclCombineGetArrivalMessage,
                                   qzsg_SgpRandom,
                                   H_Cdvd_Request,        H_Cdvd_ReadSync,        H_Cdvd_Destroy,
                                   H_Cdvd_CacheFindFile,  nmMesWindowInstallHandle};
// Starts on the real functions and is never null, so dat::outside() can dereference it without a
// check.
const DatOutsideCalls* sCalls = &kOwnCalls;

// The unsigned cast turns a negative number into a huge one, so a single comparison rejects both
// ends.
bool flag_in_range(int32_t n) { return static_cast<uint32_t>(n) < static_cast<uint32_t>(kDatFlagCount); }

// Does no range check: callers pass a constant or test the number first. Flag 2432, for example,
// is bit 0 of word 76.
void write_flag(int32_t n, bool on) {
  uint32_t& w = dat::flag_word(n / 32);
  const uint32_t bit = 1u << (n % 32);
  w = on ? (w | bit) : (w & ~bit);
}

}  // namespace

namespace dat {

const DatOutsideCalls& outside() { return *sCalls; }

void report(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fputs("jqpc: dat: ", stderr);
  vfprintf(stderr, fmt, ap);
  fputc('\n', stderr);
  va_end(ap);
}

}  // namespace dat

// Keeps the pointer, not a copy, so the caller's table must outlive its use. Null puts the real
// functions back.
void datUseOutsideCalls(const DatOutsideCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

// ---- Event flags ----

int32_t datGetFlag(int32_t flag) {
  // An out-of-range flag quietly reads as clear, whereas datSetFlag asserts and reports it.
  if (!flag_in_range(flag)) return 0;
  return static_cast<int32_t>((dat::flag_word(flag / 32) >> (flag % 32)) & 1);
}

void datSetFlag(int32_t flag, int32_t value) {
  if (!flag_in_range(flag)) {
    Q_Assert(dat::kSource, 1933);
    // Mend: the number would index past the 704-byte flag area; refuse it.
    dat::report("flag %d is outside 0..5631; nothing set", flag);
    return;
  }
  // Runs when the flag is cleared as well as when it is set, since the value is not looked at.
  if (flag == kFlagHit) func_005225a8("hit \n");
  write_flag(flag, value != 0);
}

// The option, capacity and week day flags share this array and are cleared too. Defaults for the
// first two come back through datInitDefaultOptions, the day flags through datSetDaysSinceApr5.
void datClearFlagAll() { std::memset(datGameData().flags, 0, sizeof datGameData().flags); }

// ---- Auxiliary counters ----

int32_t datGetAuxData(int32_t n) {
  if (static_cast<uint32_t>(n) >= kDatAuxCount) {
    Q_Assert(dat::kSource, 2001);
    dat::report("aux counter %d is outside 0..127; read as 0", n);
    return 0;
  }
  return datGameData().aux[n];
}

void datSetAuxData(int32_t n, int32_t value) {
  if (static_cast<uint32_t>(n) >= kDatAuxCount) {
    Q_Assert(dat::kSource, 2007);
    // Mend: counters past 127 would overwrite the money and the blocks after it; refuse them.
    dat::report("aux counter %d is outside 0..127; nothing set", n);
    return;
  }
  datGameData().aux[n] = value;
}

// Covers counters 0..126; counter 127 keeps its value.
void datClearAuxData() { std::memset(datGameData().aux, 0, sizeof(int32_t) * (kDatAuxCount - 1)); }

// ---- Money ----

uint32_t datGetMoney() { return datGameData().money; }

// Stores the amount as given; the limit is only asserted here, while datAddMoney clamps to it.
void datSetMoney(uint32_t amount) {
  if (amount > kMoneyMax) Q_Assert(dat::kSource, 1674);
  datGameData().money = amount;
}

// Returns the new balance, held within 0..9999999. With 9999990 in hand, adding 20 gives 9999999;
// with 100 in hand, adding -300 gives 0.
uint32_t datAddMoney(int32_t delta) {
  // Added as unsigned and tested as signed: a sum past 2^31 reads as negative and stops at 0.
  const auto sum = static_cast<int32_t>(datGameData().money + static_cast<uint32_t>(delta));
  uint32_t money = static_cast<uint32_t>(sum);
  if (sum <= 0) money = 0;
  else if (sum > static_cast<int32_t>(kMoneyMax)) money = kMoneyMax;
  datGameData().money = money;
  return money;
}

// Tests a change of money without making it: 1 if the sum would pass 9999999, -1 if it would fall
// below zero, 0 if it fits. A sum of exactly 9999999 or 0 still fits.
int32_t func_0016ea40(int32_t delta) {
  const auto sum = static_cast<int32_t>(datGameData().money + static_cast<uint32_t>(delta));
  if (sum >= static_cast<int32_t>(kMoneyMax + 1)) return 1;
  if (sum < 0) return -1;
  return 0;
}
QZ_NATIVE(0x16EA40, func_0016ea40, "ii");

int32_t datScrCmd_GET_MONEY() {
  // The amount reaches the script through this call; the function's own return value is 1 whatever
  // the balance.
  dat::outside().set_int_return(static_cast<int32_t>(datGetMoney()));
  return 1;
}

int32_t datScrCmd_ADD_MONEY() {
  const int32_t amount = dat::outside().get_int_para(0);
  auto sum = static_cast<int32_t>(datGameData().money + static_cast<uint32_t>(amount));
  // Clamps as datAddMoney does, but a negative sum also raises the assertion.
  if (sum < 0) {
    Q_Assert(dat::kSource, 1674);
    sum = 0;
  } else if (sum > static_cast<int32_t>(kMoneyMax)) {
    sum = static_cast<int32_t>(kMoneyMax);
  }
  datGameData().money = static_cast<uint32_t>(sum);
  return 1;
}

int32_t datScrCmd_REMOVE_MONEY() {
  const int32_t amount = dat::outside().get_int_para(0);
  uint32_t money = datGameData().money;
  // Compared as signed, so asking for more than the balance empties it without an assertion. A
  // negative amount falls to the other branch, where the subtraction adds to the balance: 100 less
  // -50 leaves 150.
  if (static_cast<int32_t>(money) < amount) {
    money = 0;
  } else {
    money -= static_cast<uint32_t>(dat::outside().get_int_para(0));
    if (money > kMoneyMax) Q_Assert(dat::kSource, 1674);
  }
  datGameData().money = money;
  return 1;
}

// The money commands' slots in the script command table.
QZ_PATCH(0x7B9938, datScrCmd_GET_MONEY, "i");
QZ_PATCH(0x7B9940, datScrCmd_ADD_MONEY, "i");
QZ_PATCH(0x7B9948, datScrCmd_REMOVE_MONEY, "i");

// ---- Calendar words ----

int32_t datGetDaysSinceApr5() { return static_cast<uint16_t>(datGameData().dayCount); }

void datSetDaysSinceApr5(int32_t day) {
  DatGameData& g = datGameData();
  // All eight day flags are dropped first and rebuilt below, even when the day is unchanged, so no
  // earlier week day stays set.
  dat::flag_word(kDayFlagWord) &= ~kDayFlagMask;
  // Narrowed to the field's type before comparing. A stored -1 is read back by datGetDaysSinceApr5
  // as 65535; passing that in again narrows to -1 and counts as the same day.
  const auto d = static_cast<int16_t>(day);
  // Only a real change of day discards the pending event and the day event; setting the same day
  // again keeps both.
  if (d != g.dayCount) {
    write_flag(kFlagPendingEvent, false);
    std::memset(g.socialLink.pendingEvent, 0, sizeof g.socialLink.pendingEvent);
    std::memset(g.socialLink.dayEvent, 0, sizeof g.socialLink.dayEvent);
    write_flag(kFlagDayChange, false);
  }
  // Stored before the two calendar calls below, which are handed no day of their own.
  g.dayCount = d;
  const int32_t w = dat::outside().current_week_day();
  // The range test protects the table index; any other number leaves every week day flag clear.
  // Week day 1 sets 0x0100, flag 2568.
  if (w >= 0 && w <= 6) dat::flag_word(kDayFlagWord) |= kWeekdayBits[w];
  // Added beside the week day flag rather than replacing it, so both can be set.
  if (dat::outside().is_holiday_or_sunday()) dat::flag_word(kDayFlagWord) |= kHolidayFlagBit;
}

int32_t datGetTime() { return datGameData().timeSlot; }
void datSetTime(int32_t slot) { datGameData().timeSlot = static_cast<uint8_t>(slot); }
uint32_t datGetSkipToTarget() { return datGameData().skipRequest; }
void datSetSkipToTarget(uint32_t value) { datGameData().skipRequest = value; }
int32_t datGetDaysSkipTarget() { return datGameData().daySkipTarget; }
// Keeps the low 16 bits, so -1 reads back as 65535.
void datSetDaysSkipTarget(int32_t day) { datGameData().daySkipTarget = static_cast<uint16_t>(day); }
int32_t datGetTimeSkipTarget() { return datGameData().timeSkipTarget; }
// Keeps the low 8 bits, so -1 reads back as 255.
void datSetTimeSkipTarget(int32_t slot) { datGameData().timeSkipTarget = static_cast<uint8_t>(slot); }

// ---- Scenario and epilogue ----

uint32_t datGetScenarioMode() { return qz_guest_read32(kDatScenarioModeWord); }
void datSetScenarioMode(uint32_t mode) { qz_guest_write32(kDatScenarioModeWord, mode); }

uint32_t FUN_0017d810() { return datGameData().epilogueSeq; }
QZ_NATIVE(0x17D810, FUN_0017d810, "i");
void func_0017d820(uint32_t n) { datGameData().epilogueSeq = n; }
QZ_NATIVE(0x17D820, func_0017d820, "vi");

// ---- Options ----

void datInitDefaultOptions() {
  uint32_t& options = dat::flag_word(kOptionWord);
  // Replaces only flags 387..393 and leaves the rest of the word alone. Flags 389 and 391..393 end
  // up clear.
  options = (options & ~kOptionMask) | kOptionDefaults;
  uint32_t& capacity = dat::flag_word(kDatCapacityWord);
  capacity = (capacity & ~kDatCapacityBits) | kDatCapacityLevelBits[1];
}
