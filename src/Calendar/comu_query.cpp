// Small social-link operations over the data store's link state and the social-link tables: the
// morning decay of the reversal timers, the call flags, the Semblans a link unlocks, the day-offer
// lookup and the two date tests of the tables.
#include <cstring>
#include <utility>

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "src/Calendar/comuSL";
constexpr int32_t kCallFlagFirst = 2512;
constexpr int32_t kRankMax = 10;
constexpr GuestAddress kSemblanList = 0x95B730;  // 16 u16 Semblan ids
constexpr int32_t kSemblanListMax = 16, kSemblanBelowMax = 15;
constexpr uint32_t kSemblanRowBytes = 14;
constexpr int32_t kDayOfferRows = 64;
constexpr int32_t kPlaceTable = 127;

bool valid(int32_t link) { return link >= 0 && link < kDatSocialLinks; }

// The static Semblan row of an id, or null without the table.
const uint8_t* semblan_row(int32_t id) {
  const GuestAddress rows = qz_guest_read32(kDatSemblanBaseRowsWord);
  return rows ? qz_guest_ptr<uint8_t>(rows + kSemblanRowBytes * static_cast<uint32_t>(id)) : nullptr;
}
int32_t base_level(int32_t id) {
  const uint8_t* r = semblan_row(id);
  return r ? r[3] : 0;
}

}  // namespace

void FUN_003bdde0() {
  for (int32_t link = 0; link < kDatSocialLinks; ++link) {
    const int32_t rank = datGetSocialLinkLevel(link);
    if (rank == 0 || rank == kRankMax || FUN_001717c0(link) || FUN_00172160(link)) continue;
    datSubtractSocialLinkDaysToReverse(link, 1);
    if (static_cast<int16_t>(datGetSocialLinkDaysToReverse(link)) <= 0) datSetSocialLinkReversedFlag(link, 1);
  }
}
QZ_NATIVE(0x3BDDE0, FUN_003bdde0, "v");

void FUN_003beb70(int32_t link) {
  if (!valid(link)) {
    Q_Assert(kSource, 0);
    return;  // Mend: an invalid id would set another meaning's flag
  }
  datSetFlag(kCallFlagFirst + link, 1);
}
QZ_NATIVE(0x3BEB70, FUN_003beb70, "vi");

int32_t FUN_003bebd0(int32_t link) {
  if (!valid(link)) {
    Q_Assert(kSource, 0);
    return 0;  // Mend: an invalid id reads no other meaning's flag
  }
  return datGetFlag(kCallFlagFirst + link) ? 1 : 0;
}
QZ_NATIVE(0x3BEBD0, FUN_003bebd0, "ii");

void FUN_003bec50() {
  for (int32_t link = 0; link < kDatSocialLinks; ++link) datSetFlag(kCallFlagFirst + link, 0);
}
QZ_NATIVE(0x3BEC50, FUN_003bec50, "v");

GuestAddress FUN_003bee80(int32_t link, int32_t* count) {
  uint16_t* list = qz_guest_ptr<uint16_t>(kSemblanList);
  std::memset(list, 0, sizeof(uint16_t) * kSemblanListMax);  // Choice: entries past the length read 0
  const int32_t arcana = datGetSocialLinkArcana(link);
  const int32_t rank = datGetSocialLinkLevel(link);
  const int32_t hero = datLevelFromExp(static_cast<int32_t>(datGetExp(1)));
  int32_t n = 0, above = 0;
  for (int32_t id = 1; id <= 255; ++id) {
    const uint8_t* r = semblan_row(id);
    if (!r) break;  // Mend: without the Semblan table the list stays empty
    if (r[2] != arcana) continue;
    const uint16_t flags = static_cast<uint16_t>(r[0] | r[1] << 8);
    if ((flags & 0x18) || ((flags & 0x40) && rank != kRankMax)) continue;
    if (r[3] <= hero) {
      if (n < kSemblanBelowMax) list[n++] = static_cast<uint16_t>(id);  // Choice: past 15 the list is full
    } else if (above == 0 || r[3] < base_level(above)) {
      above = id;
    }
  }
  if (above) list[n++] = static_cast<uint16_t>(above);
  for (int32_t k = 0; k < n; ++k)
    for (int32_t j = k + 1; j < n; ++j)
      if (base_level(list[j]) < base_level(list[k])) std::swap(list[j], list[k]);
  if (count) *count = n;
  if (n == 0) Q_Assert(kSource, 0);
  return kSemblanList;
}
QZ_NATIVE(0x3BEE80, FUN_003bee80, "iip");

int32_t FUN_003bdfc0(int32_t link) {
  const GuestAddress table = qz_guest_read32(kComuTableAddressWords + 4 * kPlaceTable);
  if (!table || !valid(link)) return 0;  // Mend: no table, or no byte of another link
  return *qz_guest_ptr<uint8_t>(table + static_cast<uint32_t>(link));
}
QZ_NATIVE(0x3BDFC0, FUN_003bdfc0, "ii");

int32_t FUN_003bea20(int32_t k, const uint8_t* record) {
  if (!record || k < 0 || k > 3) return 0;  // Mend: only the record's four scenes
  return record[30 + 6 * k];
}
QZ_NATIVE(0x3BEA20, FUN_003bea20, "iip");

int32_t FUN_003beab0(int32_t month, int32_t day, int32_t* index) {
  for (int32_t n = 0; n < kDayOfferRows; ++n) {
    const uint8_t* row = FUN_003beb10(n);
    if (!row) return 0;
    if (row[0] == month && row[1] == day) {
      if (index) *index = n;
      return 1;
    }
  }
  return 0;
}
QZ_NATIVE(0x3BEAB0, FUN_003beab0, "iiip");

int32_t FUN_003bf200(int32_t month, int32_t day, int32_t m, int32_t d) {
  if (m == 255) return clndIsDateConditionMet(d, month, day) ? 1 : 0;
  return month == m && day == d ? 1 : 0;
}
QZ_NATIVE(0x3BF200, FUN_003bf200, "iiiii");

int32_t FUN_003bf270(int32_t month, int32_t day, int32_t m1, int32_t d1, int32_t m2, int32_t d2) {
  if (m1 > m2 || (m1 == m2 && d2 < d1)) {
    // The range wraps past December into January.
    if (month < m1 && (month > m2 || (month == m2 && day > d2))) return 0;
    if (month == m1 && day < d1) return 0;
    return 1;
  }
  if (month < m1 || month > m2) return 0;
  if (month == m1 && day < d1) return 0;
  if (month == m2 && day > d2) return 0;
  return 1;
}
QZ_NATIVE(0x3BF270, FUN_003bf270, "iiiiiii");
