// The static social-link data: link types and resource ids, the pair texts, weekday and
// next-meeting texts, the day-event sales pitches, the ultimate Semblan names and the
// placeholder text; and the social-link records' calls into the calendar and the shops.
#include "Calendar/comu_table.h"
#include "Event/Fcl/fcl_shop.h"
#include "Kernel/process.h"
#include "Main/g_data_comu.h"
#include "Main/g_data_internal.h"
#include "platform/runtime/bindings.h"

GuestAddress sDayEventPitches[6] = {};
GuestAddress ultSLSemblansStrings[22] = {};

namespace {

constexpr const char* kSource = "src/comuData";
constexpr const char* kShortSource = "comuData";

// Entry 0 is a text in the game's own encoding, kept byte for byte; 1..5 the offers' pitches.
constexpr const char* const kPitchTexts[6] = {
    "\x81\xD1\x81\xF0\x82\x99\x81\x85\x80\xF7",
    "A perfect gift to capture a woman's heart!",
    "This'll make you much stronger!",
    "Provides excellent protection!",
    "Functional and fashionable!",
    "Guaranteed to make your friends jealous!",
};
constexpr const char* const kUltimateTexts[22] = {
    "Susano-o", "Surt",     "Scathach", "Alilat",    "Odin",       "Kohryu",    "Cybele",  "Thor",
    "Melchizedek", "Arahabaki", "Norn", "Siegfried", "Attis",      "Thanatos",  "Yurlungur", "Beelzebub",
    "Chi You",  "Helel",    "Sandalphon", "Asura",   "Messiah",    "Metatron",
};

const DatComuOutsideCalls kOwnCalls = {
    clndGetCurrentMonth, clndGetCurrentDay, clndGetDaysSinceStartFromDate, clndGetWeekDay,
    fclShopRequestWantsEnemyDefeat, FUN_00403740, FUN_003eff00, fclShopCreateBuyList,
    datCreateEquipmentRolled, datSetEquipmentRecord,
};
const DatComuOutsideCalls* sCalls = &kOwnCalls;

const char* text_at(GuestAddress text) { return text ? static_cast<const char*>(qz_g2h(text)) : nullptr; }
const char* text_in(GuestAddress table, int32_t i) {
  return text_at(qz_guest_read32(table + 4 * static_cast<GuestAddress>(i)));
}

void qz_ginit_comu_1() {
  for (int i = 0; i < 6; ++i) sDayEventPitches[i] = qz_h2g(kPitchTexts[i]);
}
void qz_ginit_comu_2() {
  for (int i = 0; i < 22; ++i) ultSLSemblansStrings[i] = qz_h2g(kUltimateTexts[i]);
}
void qz_gireg_comu_1() { qz_guest_on_init(qz_ginit_comu_1); }
void qz_gireg_comu_2() { qz_guest_on_init(qz_ginit_comu_2); }
struct Registration {
  Registration() {
    qz_gireg_comu_1();
    qz_gireg_comu_2();
  }
} sRegistration;

}  // namespace

void datUseComuOutsideCalls(const DatComuOutsideCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }
const DatComuOutsideCalls& dat::comu_outside() { return *sCalls; }

int32_t comuDataGetLinkType(int32_t link) {
  return *qz_guest_ptr<const int8_t>(kComuLinkTypeTable + 4 * static_cast<GuestAddress>(link));
}

int32_t comuDataGetLinkResourceId(int32_t link) {
  return *qz_guest_ptr<const uint16_t>(kComuLinkTypeTable + 4 * static_cast<GuestAddress>(link) + 2);
}

GuestAddress* comuDataGetLinkPairEntry(int32_t a, int32_t b) {
  const bool aOk = a >= 6 && a <= 11, bOk = b >= 6 && b <= 11;
  if (!aOk) Q_Assert(kShortSource, 48);
  if (!bOk) Q_Assert(kShortSource, 50);
  // Mend: a pair outside links 6..11 would name a word outside the table; it has no entry.
  if (!aOk || !bOk) return nullptr;
  return qz_guest_ptr<GuestAddress>(kComuPairTable + 24 * static_cast<GuestAddress>(b) + 4 * static_cast<GuestAddress>(a));
}

const char* comuDataGetWeekdayName(int32_t month, int32_t day) {
  const int32_t w = dat::comu_outside().week_day(dat::comu_outside().days_from_date(month, day));
  if (w < 0 || w > 6) {
    Q_Assert(kSource, 136);
    return nullptr;
  }
  return text_at(daysStrings[w]);
}

const char* comuDataGetNextMeetingDayString(int32_t month, int32_t day) {
  const int32_t count = dat::comu_outside().days_from_date(month, day);
  if (count == datGetDaysSinceApr5() + 1) return text_in(kComuNextMeetingTexts, 7);
  int32_t w = dat::comu_outside().week_day(count);
  if (w < 0 || w > 6) {
    Q_Assert(kShortSource, 186);
    w = 0;
  }
  return text_in(kComuNextMeetingTexts, w);
}

const char* comuDataGetDayEventPitch(int32_t i) {
  if (static_cast<uint32_t>(i) >= 6) {
    Q_Assert(kSource, 147);
    return nullptr;  // no entry past the table
  }
  return text_at(sDayEventPitches[i]);
}

const char* comuDataGetUltimateSemblanName(int32_t i) {
  if (i < 1 || i > 22) {
    Q_Assert(kShortSource, 198);
    return nullptr;  // no entry past the table
  }
  return text_in(kComuUltimateNames, i - 1);
}

const char* ComuData_GetUltSLSemblansString(int32_t i) {
  if (i < 2 || i > 21) {
    Q_Assert(kSource, 198);
    return nullptr;  // no entry past the table
  }
  return text_at(ultSLSemblansStrings[i - 1]);
}

const char* FUN_003c43f0() { return text_at(qz_guest_read32(kComuPlaceholderTextWord)); }
QZ_NATIVE(0x3C43F0, FUN_003c43f0, "p");
