// The social-link table file: the input is the table member (its guest bytes fenced behind it).
// It is installed as the loader installs it, then every table with a reader is walked through
// its accessors: every counted row, every fixed-size table whole, and the searches. Then the day
// opening and the scheduled-event search run at the date and slot of each scheduled-event row,
// and what the search finds is fired; the scheduled conditions are forced at each of their rows'
// dates, and the morning and class scene lookups run at the dates of their rows.
#include <cstring>

#include "../fuzz_target.h"
#include "Calendar/calendar.h"
#include "Calendar/clnd_condition.h"
#include "Calendar/clnd_day.h"
#include "Calendar/comu_table.h"
#include "Calendar/comu_timer.h"
#include "Main/dat.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kInput = 0x1C00000;  // the member's bytes, fenced behind
constexpr uint32_t kInputMax = 0x40000;
constexpr GuestAddress kScript = 0x1BFF000;

uint32_t sFlags = 0;
volatile uint32_t sSink = 0;

const ComuTableCalls kStandIns = {
    [](const char*, int32_t) -> HCdvdRequest* { return nullptr; },
    [](HCdvdRequest*) {},
    [](const char*, uint32_t*) -> void* { return nullptr; },
    [](const char*) {},
    [](uint32_t, void*, uint32_t, int32_t) -> KwlnTask* { return nullptr; },
    [](int32_t n) { return static_cast<int32_t>((sFlags >> (n & 31)) & 1); },
    [](int32_t link) { return link >= 0 && link <= 29 ? 1 : 0; },
    [](int32_t link) { return (link * 3) % 11; },
    [](int32_t link, int32_t days) { sSink = sSink + static_cast<uint32_t>(link + days); },
};

const ClndDayCalls kDayStandIns = {
    [](KwlnTask*) -> KwlnTask* { return nullptr; },
    [](int32_t kind, int32_t procedure) -> KwlnTask* {
      sSink = sSink + static_cast<uint32_t>(kind + procedure);
      return nullptr;
    },
    [](KwlnTask*, int32_t major, int32_t minor, int32_t parameter) -> KwlnTask* {
      sSink = sSink + static_cast<uint32_t>(major + minor + parameter);
      return nullptr;
    },
    [](const char*) {},
    [](const char*) {},
};

uint32_t sDraws = 0;
int32_t below(int32_t n) { return n > 0 ? static_cast<int32_t>(++sDraws % static_cast<uint32_t>(n)) : 0; }

// The lookups' outside calls: a plain date range (no wrap), draws from a counter.
const ComuTimerCalls kTimerStandIns = {
    [](int32_t, const void*, uint32_t) {},
    [] { return 0; },
    [] { return -1; },
    [] {},
    [] {},
    [](int32_t) -> uint8_t* { return nullptr; },
    [] { return 0; },
    [](int32_t*) { return 0; },
    [](int32_t, const int32_t*, int32_t) { return 0; },
    [](uint8_t*) { return 0; },
    [](int32_t) { return 0; },
    [](int32_t month, int32_t day, int32_t m1, int32_t d1, int32_t m2, int32_t d2) {
      const int32_t d = month * 32 + day;
      return m1 * 32 + d1 <= d && d <= m2 * 32 + d2 ? 1 : 0;
    },
    below,
    [](const char*, int) {},
};

void touch(GuestAddress a, uint32_t bytes) {
  if (!a) return;
  const auto* p = qz_guest_ptr<const uint8_t>(a);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < bytes; ++i) sum += p[i];
  sSink = sSink + sum;
}
void touch_pair(GuestAddress pair, uint32_t width) {
  const auto* t = qz_guest_ptr<const ComuTableRef>(pair);
  touch(t->table, t->count * width);
}
GuestAddress table(int n) { return qz_guest_read32(kComuTableAddressWords + 4 * n); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  comuUseTableCalls(&kStandIns);
  if (size > kInputMax) size = kInputMax;
  FUZZ_UNPOISON(qz_g2h(kInput), kInputMax + 64);
  if (size) std::memcpy(qz_g2h(kInput), data, size);
  FUZZ_POISON(static_cast<uint8_t*>(qz_g2h(kInput)) + size, 64);
  sFlags = size >= 8 ? data[4] ^ (data[7] << 8) : 0;
  comuInstallTables(kInput, static_cast<uint32_t>(size), kScript, 16);

  // Every counted row of the derived pairs.
  const std::pair<GuestAddress, uint32_t> pairs[] = {
      {0x95B658, 24}, {0x95B660, 4}, {0x95B668, 6},  {0x95B670, 10}, {0x95B678, 3}, {0x95B680, 3},
      {0x95B688, 5},  {0x95B690, 5}, {0x95B698, 5},  {0x95B6A0, 3},  {0x95B6A8, 24}, {0x95B6B0, 2},
      {0x95B6B8, 16}, {0x95B6C0, 3}, {0x95B6C8, 2},  {0x95B6D0, 12}, {0x95B6D8, 5}, {0x95B6E4, 12},
      {0x95B710, 26}, {0x95B71C, 6}, {0x95B724, 8}};
  for (const auto& [pair, width] : pairs) touch_pair(pair, width);
  // The tables read at fixed positions, whole.
  for (int k = 0; k < 30; ++k) {
    touch(qz_guest_read32(kComuLinkEventWords + 4 * k), 1274);
    if (const int32_t* row = FUN_003bdd90(k)) touch(qz_h2g(row), 36);
  }
  const std::pair<int, uint32_t> fixed[] = {{116, 480}, {119, 180}, {120, 180}, {121, 144}, {122, 36},
                                            {127, 30},  {132, 32},  {138, 2},   {140, 6}};
  for (const auto& [n, bytes] : fixed) touch(table(n), bytes);
  for (int32_t n = 0; n < 64; ++n)
    if (const uint8_t* row = FUN_003beb10(n)) touch(qz_h2g(row), 32);
  if (const uint16_t* days = func_003bddd0()) touch(qz_h2g(days), 60);
  if (const uint16_t* t = Comu_GetGiftThresholds()) sSink = sSink + t[0] + t[1];
  sSink = sSink + static_cast<uint32_t>(FUN_003bdb80() > 1.0f) + static_cast<uint32_t>(FUN_003bdbb0());

  // The searches, with keys from the rows and a few fixed ones.
  const auto* music = qz_guest_ptr<const ComuTableRef>(kComuEventMusicPair);
  for (uint32_t i = 0; i < music->count && i < 64; ++i) {
    const uint8_t* r = qz_guest_ptr<const uint8_t>(music->table + 6 * i);
    sSink = sSink + static_cast<uint32_t>(FUN_003bd8b0(r[0] | r[1] << 8, r[2], r[3]));
  }
  for (int32_t major : {0, 42, 500, 995, 1200, -1})
    sSink = sSink + static_cast<uint32_t>(FUN_003bd8b0(major, 0, 0) + FUN_003bd9a0(major, 0));
  const auto* messages = qz_guest_ptr<const ComuTableRef>(kComuDatedMessagePair);
  for (uint32_t i = 0; i < messages->count && i < 64; ++i) {
    const uint8_t* r = qz_guest_ptr<const uint8_t>(messages->table + 10 * i);
    sSink = sSink + static_cast<uint32_t>(FUN_003bda60(r[0], r[1], r[2] | r[3] << 8, r[4]));
  }
  const auto* flags = qz_guest_ptr<const ComuTableRef>(kComuEventFlagPair);
  for (uint32_t i = 0; i < flags->count && i < 64; ++i) {
    const uint8_t* r = qz_guest_ptr<const uint8_t>(flags->table + 8 * i);
    sSink = sSink + static_cast<uint32_t>(FUN_003bd9a0(r[0] | r[1] << 8, r[2]));
  }
  for (int32_t link = 5; link <= 12; ++link) FUN_003bdbd0(link);

  // The day opening and the scheduled events at each row's own date and slot.
  clndUseDayCalls(&kDayStandIns);
  datClearFlagAll();
  const auto* events = Comu_GetSiteibiEvtTable();
  for (uint32_t i = 0; i < events->count && i < 64; ++i) {
    const auto* e = qz_guest_ptr<const ComuSiteibiEvt>(events->table + sizeof(ComuSiteibiEvt) * i);
    datSetDaysSinceApr5(clndGetDaysSinceStartFromDate(e->month, e->day));
    datSetTime(e->slot);
    clndStartDay(nullptr);
    const int32_t index = clndFindAndExecSiteibiEvents();
    if (index >= 0) clndExecSiteibiEvent(nullptr, index);
  }
  clndUseDayCalls(nullptr);

  // The scheduled conditions at each row's date.
  const auto* conditions = func_003bd890();
  for (uint32_t i = 0; i < conditions->count && i < 64; ++i) {
    const auto* r = qz_guest_ptr<const ClndScheduledCondition>(conditions->table + sizeof(ClndScheduledCondition) * i);
    datSetDaysSinceApr5(clndGetDaysSinceStartFromDate(r->month, r->day));
    clndApplyScheduledConditions();
  }
  // The morning scenes at the first dates of tables 99 to 102, the class scenes at their rows'.
  comuUseTimerCalls(&kTimerStandIns);
  const ComuTableRef* mornings = FUN_003bdd40();
  for (int k = 0; k < 4; ++k)
    for (uint32_t i = 0; i < mornings[k].count && i < 16; ++i) {
      const uint8_t* r = qz_guest_ptr<const uint8_t>(mornings[k].table + (k < 2 ? 3 : 5) * i);
      datSetDaysSinceApr5(clndGetDaysSinceStartFromDate(r[0], r[1]));
      int32_t v[3];
      sSink = sSink + static_cast<uint32_t>(FUN_003bffa0(v));
    }
  const auto* classes = qz_guest_ptr<const ComuTableRef>(kComuClassEventPair);
  for (uint32_t i = 0; i < classes->count && i < 64; ++i) {
    const auto* r = qz_guest_ptr<const ComuClassEvent>(classes->table + sizeof(ComuClassEvent) * i);
    datSetDaysSinceApr5(clndGetDaysSinceStartFromDate(r->month, r->day));
    for (int32_t slot : {2, 4}) {
      datSetTime(slot);
      int32_t major, minor, kind;
      sSink = sSink + static_cast<uint32_t>(comuTimerFindClassEvent(&major, &minor, &kind));
    }
  }
  comuUseTimerCalls(nullptr);
  comuUseTableCalls(nullptr);
  return 0;
}
