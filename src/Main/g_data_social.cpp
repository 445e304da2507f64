// Social links: ranks and their flags, progress points, reversal and the days to it, dates and
// counters, the pending-event and invitation records and the social-link date list.
#include <cstring>
#include <initializer_list>

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Kernel/process.h"
#include "Main/g_data_comu.h"
#include "Main/g_data_internal.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

using namespace dat_comu;

// Ranks run from 0, a link not yet started, to 10, where neither points nor the countdown move any
// more.
constexpr int32_t kRankMax = 10;
// Each link owns 32 flags: the first 16 hold points reached, the next 16 ranks granted. For link 3
// and rank 5 that is 1024 + 96 + 4 = 1124 and 1140.
constexpr int32_t kFlagPointsReached = 1024;  // + 32 link + k: points for rank k + 1
constexpr int32_t kFlagGranted = 1040;        // + 32 link + k: rank k + 1 granted
// The three state bases are 32 apart and take one flag per link, so the 30 links of one state
// never run into the next.
constexpr int32_t kFlagReversed = 2304;
constexpr int32_t kFlagSecondState = 2336;
constexpr int32_t kFlagThirdState = 2368;
constexpr int32_t kFlagPendingEvent = 2432;
constexpr int32_t kFlagInvitation = 2435;
// Unlike the state flags above, this one and the next are shared by all links; FUN_001727e0 clears
// both.
constexpr int32_t kFlagBecameReversed = 2439;
constexpr int32_t kFlagThirdStateSet = 2440;
constexpr uint16_t kReversalCountMax = 32;
constexpr int16_t kNeverCountsDown = 1000;
constexpr uint16_t kStoredDayMax = 360;
constexpr int kDateEntries = 256;
constexpr int kEightCounterMax = 200;
constexpr int kEventCounterMax = 9;
constexpr int32_t kDayEventOrders = 64;

uint8_t* block() { return reinterpret_cast<uint8_t*>(&datGameData().socialLink); }

// The offset is in bytes but the link counts elements of T: link 3 of an int16_t table lies 6
// bytes past the offset. Nothing is checked here, so callers validate the link first.
template <class T>
T& field(uint32_t offset, int32_t link = 0) {
  return *reinterpret_cast<T*>(block() + offset + sizeof(T) * static_cast<uint32_t>(link));
}

int8_t& rank_of(int32_t link) { return field<int8_t>(kRank, link); }
uint32_t& points_of(int32_t link) { return field<uint32_t>(kPoints, link); }
int16_t& days_of(int32_t link) { return field<int16_t>(kDaysToReverse, link); }
uint16_t& reversals_of(int32_t link) { return field<uint16_t>(kReversalCount, link); }

// Mend: the whole number is checked, as the accessors index the block with all of it (a number
// whose low 16 bits alone lie in 0..29 read and wrote up to 4 GB away).
bool valid(int32_t link) { return static_cast<uint32_t>(link) < kDatSocialLinks; }

// Reports the line for a link outside 0..29; the operation then changes nothing and reads 0.
bool check(int32_t link, int line) {
  if (valid(link)) return true;
  Q_Assert(dat::kSource, line);
  return false;
}

bool flag(int32_t n) { return datGetFlag(n) != 0; }
void set_flag(int32_t n, bool on) { datSetFlag(n, on ? 1 : 0); }

// Without a table of defaults the countdown keeps its present value.
void reset_days(int32_t link) {
  const uint16_t* defaults = func_003bddd0();
  if (defaults) days_of(link) = static_cast<int16_t>(defaults[link]);
}

void raise_reversals(int32_t link) {
  if (reversals_of(link) < kReversalCountMax) ++reversals_of(link);
}

// An entry is four bytes: month, day, link and one extra byte. A month of 0 marks it free.
uint8_t* date_list() { return datGameData().dateList; }

// Returns 256, one past the last entry, when the list is full, so callers compare the result
// before indexing with it.
int32_t first_free_date() {
  for (int i = 0; i < kDateEntries; ++i)
    if (date_list()[4 * i] == 0) return i;
  return kDateEntries;
}

// Drops repeats of the entry's (month, day, link), then logs it in the first free entry.
void log_date(const uint8_t entry[4]) {
  uint8_t* list = date_list();
  for (int i = 0; i < kDateEntries; ++i) {
    uint8_t* e = list + 4 * i;
    if (e[0] == 0 || e[0] != entry[0] || e[1] != entry[1] || e[2] != entry[2]) continue;
    // Closing the gap keeps the used entries packed at the front, which first_free_date and
    // remove_last_date rely on. A match at 250 moves 5 entries, 20 bytes; a match at 255 moves
    // nothing and is simply freed below.
    std::memmove(e, e + 4, 4 * static_cast<size_t>(kDateEntries - 1 - i));
    list[4 * (kDateEntries - 1)] = 0;
    // The walk goes on with the next position, so the entry that moved into i is not looked at.
  }
  // A full list drops the new entry, unless a repeat removed above has just made room for it.
  const int32_t free = first_free_date();
  if (free < kDateEntries) std::memcpy(list + 4 * free, entry, 4);
}

// New entries go in at the first free place, so the one just before it is the latest logged.
// Zeroing its month byte is enough to free it.
void remove_last_date() {
  const int32_t free = first_free_date();
  // An empty list, and a full one, keep their entries.
  if (free > 0 && free < kDateEntries) date_list()[4 * (free - 1)] = 0;
}

uint8_t* invitation() { return block() + kInvitation; }
uint8_t* pending() { return block() + kPendingEvent; }

// Narrowed to 16 bits to match the day fields of the block that it is stored in and compared with.
int16_t today() { return static_cast<int16_t>(datGetDaysSinceApr5()); }

}  // namespace

// ---- Block and ranks ----

void datInitSocialLink() { std::memset(block(), 0, sizeof(DatSocialLinkBlock)); }

int32_t datGetActiveSocialLink() { return field<int16_t>(kActiveLink); }
void datSetActiveSocialLink(int32_t link) { field<int16_t>(kActiveLink) = static_cast<int16_t>(link); }
uint8_t* datGetActiveSocialLinkPtr() { return block(); }

int32_t datIsSocialLinkIdValid(int32_t link) { return valid(link) ? 1 : 0; }

// Mend: a link outside 0..29 reads rank 0 rather than a byte past the rank table.
int32_t datGetSocialLinkLevel(int32_t link) { return valid(link) ? field<uint8_t>(kRank, link) : 0; }

int32_t datSocialLinkLevelIsNotZero(int32_t link) {
  if (!check(link, 1429)) return 0;
  return rank_of(link) > 0 ? 1 : 0;
}

// A bad link reads as arcana 0, which a caller cannot tell from a real 0, so callers that care
// test the link as well. The table bytes are signed, and a negative one is treated as no arcana by
// the stock search.
int32_t datGetSocialLinkArcana(int32_t link) {
  if (!valid(link)) {
    Q_Assert("g_data", 1355);
    return 0;
  }
  return *qz_guest_ptr<const int8_t>(kDatLinkArcanaTable + static_cast<GuestAddress>(link));
}

// Sets a rank outright and brings what depends on it into line: countdown, points, both rows of
// rank flags and the event counter. The reversal states and the reversal count stay as they are.
void datSetSocialLinkLevel(int32_t link, int32_t rank) {
  if (!valid(link)) {
    for (int line : {2860, 2800, 3075, 3097}) Q_Assert(dat::kSource, line);
    return;
  }
  const auto r = static_cast<int8_t>(rank);
  if (r > kRankMax) Q_Assert(dat::kSource, 1516);
  rank_of(link) = r;
  reset_days(link);
  // The row starts with the total for rank 2, so ranks 0 and 1 have no entry and start from zero
  // points; rank 5 takes row[3].
  if (r < 2) {
    points_of(link) = 0;
  } else if (const int32_t* row = FUN_003bdd90(link)) {
    // Mend: a rank above 10 would read past the 9-entry row; it takes the last total.
    points_of(link) = static_cast<uint32_t>(row[r > kRankMax ? 8 : r - 2]);
  } else {
    Q_Assert(dat::kSource, 1528);
    points_of(link) = 0;
  }
  // Rank 3 sets k = 0 to 2 and clears 3 to 9. Both rows get the same pattern, so no rank is left
  // waiting to be granted afterwards.
  for (int k = 0; k < 10; ++k) {
    set_flag(kFlagPointsReached + 32 * link + k, k + 1 <= r);
    set_flag(kFlagGranted + 32 * link + k, k + 1 <= r);
  }
  field<uint8_t>(kEventCounter, link) = 0;
}

void func_0016dfb0(int32_t link) {
  if (!valid(link)) {
    Q_Assert(dat::kSource, 1370);
    Q_Assert(dat::kSource, 1429);
    return;
  }
  // A link that has already started is left alone, so calling this again cannot throw away its
  // progress.
  if (rank_of(link) > 0) return;
  datSetSocialLinkLevel(link, 1);
  datSetSocialLinkReversedFlag(link, 0);
  FUN_00172200(link, 0);
  reversals_of(link) = 0;
  for (int k = 0; k < 10; ++k) {
    set_flag(kFlagPointsReached + 32 * link + k, false);
    set_flag(kFlagGranted + 32 * link + k, false);
  }
  set_flag(kFlagPointsReached + 32 * link, true);
  set_flag(kFlagGranted + 32 * link, true);
}
QZ_NATIVE(0x16DFB0, func_0016dfb0, "vi");

// Tells whether some rank has its points but has not been granted. datAddSocialLinkExp creates
// that state and datSetSocialLinkLevel ends it.
int32_t FUN_00172660(int32_t link) {
  if (!check(link, 3135)) return 0;
  for (int k = 0; k < 10; ++k)
    if (flag(kFlagPointsReached + 32 * link + k) && !flag(kFlagGranted + 32 * link + k)) return 1;
  return 0;
}
QZ_NATIVE(0x172660, FUN_00172660, "ii");

void FUN_001725a0(int32_t link) {
  if (!check(link, 3118)) return;
  // Goes up by one rank per call. The level setter then marks the new rank as granted, so a second
  // call does nothing until enough points come in again.
  if (FUN_00172660(link)) datSetSocialLinkLevel(link, rank_of(link) + 1);
}
QZ_NATIVE(0x1725A0, FUN_001725a0, "vi");

namespace {
// Here k is the rank itself, from 1, hence the base - 1: rank 1 lands on the link's first flag. A
// k of 0 or less is reported and one above 10 is ignored silently; neither touches a flag. Values
// of `on` other than 1 clear.
void set_rank_flag(int32_t base, int32_t link, int32_t k, int32_t on, int k_line, int link_line) {
  if (k <= 0) Q_Assert(dat::kSource, k_line);
  if (!check(link, link_line)) return;
  if (k < 1 || k > 10) return;
  set_flag(base - 1 + 32 * link + k, on == 1);
}
}  // namespace

void FUN_001723a0(int32_t link, int32_t k, int32_t on) { set_rank_flag(kFlagPointsReached, link, k, on, 3072, 3075); }
QZ_NATIVE(0x1723A0, FUN_001723a0, "viii");
void FUN_001724a0(int32_t link, int32_t k, int32_t on) { set_rank_flag(kFlagGranted, link, k, on, 3095, 3097); }
QZ_NATIVE(0x1724A0, FUN_001724a0, "viii");

int32_t datFindSocialLinkByArcana(int32_t arcana) {
  int32_t best = -1, found = -1;
  for (int32_t link = 0; link < kDatSocialLinks; ++link) {
    if (datGetSocialLinkArcana(link) != arcana) continue;
    // Only a strictly higher rank replaces the find, so the lowest link number wins a tie.
    // Starting from -1 lets a link at rank 0 be found too.
    if (rank_of(link) > best) {
      best = rank_of(link);
      found = link;
    }
  }
  // No match turns -1 into 65535, so callers must test for that and not for a negative number.
  return static_cast<uint16_t>(found);
}

// ---- Points ----

int32_t datFindHeroSemblanForSocialLink(int32_t link, int32_t* semblanId) {
  const int32_t arcana = datGetSocialLinkArcana(link);
  // The link needs its own test because a bad one gave arcana 0 above, which could match an entry.
  if (!valid(link) || arcana < 0) return 0;
  int32_t bestLevel = 0, found = -1;
  for (int32_t slot = 0; slot < kDatStockSlots; ++slot) {
    const DatSemblan* s = datSemblanGetHeroSemblan(slot);
    if (!s || datSemblanGetArcana(s->id) != arcana) continue;
    if (s->level > bestLevel) {
      bestLevel = s->level;
      found = s->id;
    }
  }
  if (found < 0) return 0;
  *semblanId = found;
  return 1;
}

// Adds points up to the total of the next rank and no further. It never raises the rank: it only
// sets the flag that FUN_001725a0 acts on.
void datAddSocialLinkExp(int32_t link, int32_t points) {
  if (!valid(link)) return;
  const int32_t rank = rank_of(link);
  // Also keeps the index into the 9-entry row within 0 to 8.
  if (rank < 1 || rank > 9) return;
  int32_t semblan;
  // Only whether a match exists matters here, not its id. The scaled points lose their fraction.
  if (datFindHeroSemblanForSocialLink(link, &semblan))
    points = static_cast<int32_t>(static_cast<float>(points) * FUN_003bdb80());
  points_of(link) += static_cast<uint32_t>(points);
  const int32_t* row = FUN_003bdd90(link);
  if (!row) {
    Q_Assert(dat::kSource, 1495);
    return;
  }
  // The total needed for the next rank: at rank 3 this is row[2], the same entry the level setter
  // gives to rank 4.
  const auto t = static_cast<uint32_t>(row[rank - 1]);
  if (points_of(link) >= t) {
    // Points beyond the total are dropped, not carried to the next rank.
    points_of(link) = t;
    set_flag(kFlagPointsReached + 32 * link + rank, true);
  }
}

// ---- Reversal ----

void datSetSocialLinkReversedFlag(int32_t link, int32_t on) {
  if (!check(link, 2876)) return;
  if (on == 1) {
    // Only a real change counts as another reversal and zeroes the countdown; setting the flag
    // again leaves both alone but still raises the shared flag below.
    if (!flag(kFlagReversed + link)) {
      raise_reversals(link);
      days_of(link) = 0;
      set_flag(kFlagReversed + link, true);
    }
    set_flag(kFlagBecameReversed, true);
  } else {
    set_flag(kFlagReversed + link, false);
    reset_days(link);
  }
}

void FUN_00172200(int32_t link, int32_t on) {
  if (!check(link, 3051)) return;
  if (on == 1) {
    set_flag(kFlagThirdState + link, true);
    set_flag(kFlagThirdStateSet, true);
  } else {
    // Leaving the third state also ends a reversal and restarts the countdown, while entering it
    // touches neither.
    set_flag(kFlagThirdState + link, false);
    set_flag(kFlagReversed + link, false);
    reset_days(link);
  }
}
QZ_NATIVE(0x172200, FUN_00172200, "vii");

void FUN_00171f50(int32_t link, int32_t on) {
  if (!check(link, 2971)) return;
  if (on != 1) {
    set_flag(kFlagSecondState + link, false);
    return;
  }
  // A link already in this state keeps its first day and is not counted twice.
  if (flag(kFlagSecondState + link)) return;
  raise_reversals(link);
  field<int16_t>(kSecondReversalDay, link) = today();
  set_flag(kFlagSecondState + link, true);
}
QZ_NATIVE(0x171F50, FUN_00171f50, "vii");

int32_t FUN_001717c0(int32_t link) {
  if (!check(link, 2768)) return 0;
  return flag(kFlagReversed + link) || flag(kFlagSecondState + link) ? 1 : 0;
}
QZ_NATIVE(0x1717C0, FUN_001717c0, "ii");

int32_t FUN_00172160(int32_t link) {
  if (!check(link, 3036)) return 0;
  return flag(kFlagThirdState + link) ? 1 : 0;
}
QZ_NATIVE(0x172160, FUN_00172160, "ii");

int32_t FUN_001720c0(int32_t link, int16_t* day) {
  if (!check(link, 2992)) return 0;
  *day = field<int16_t>(kSecondReversalDay, link);
  return field<uint16_t>(kLinkWord422, link);
}
QZ_NATIVE(0x1720C0, FUN_001720c0, "iip");

int32_t datGetSocialLinkDaysToReverse(int32_t link) {
  if (!check(link, 2848)) return 0;
  return static_cast<uint16_t>(days_of(link));
}

void datResetSocialLinkDaysToReverse(int32_t link) {
  if (check(link, 2860)) reset_days(link);
}

// Only moves the number: reaching 0 does not itself set the reversed flag. Without an invitation
// for the link, 3 days less 5 gives 0, not -2.
void datSubtractSocialLinkDaysToReverse(int32_t link, int32_t days) {
  if (!valid(link)) {
    Q_Assert(dat::kSource, 2816);
    Q_Assert(dat::kSource, 1429);
    return;
  }
  // Days of 1000 or more mark a link whose countdown never runs.
  if (days_of(link) >= kNeverCountsDown) return;
  if (rank_of(link) <= 0 || rank_of(link) == kRankMax) return;
  auto d = static_cast<int16_t>(days_of(link) - days);
  if (flag(kFlagInvitation) && invitation()[0] == link) d = 1;  // the countdown stops at 1
  else if (d < 0) d = 0;
  days_of(link) = d;
}

void FUN_001718b0(int32_t link) {
  if (check(link, 2784)) raise_reversals(link);
}
QZ_NATIVE(0x1718B0, FUN_001718b0, "vi");

void FUN_00171e90(int32_t link, int32_t n) {
  if (!check(link, 2904)) return;
  // The cut to 16 unsigned bits comes before the limit, so -1 becomes 65535 and is stored as 32.
  const auto count = static_cast<uint16_t>(n);
  reversals_of(link) = count > kReversalCountMax ? kReversalCountMax : count;
}
QZ_NATIVE(0x171E90, FUN_00171e90, "vii");

// ---- Counters and dates ----

// Mend: a link outside 0..29 reads counter 0 rather than a byte past the counters.
int32_t func_0016dd20(int32_t link) { return valid(link) ? field<uint8_t>(kEventCounter, link) : 0; }
QZ_NATIVE(0x16DD20, func_0016dd20, "ii");

void func_0016e5f0(int32_t link, int32_t n) {
  if (!valid(link)) return;
  // Taken as a signed byte before the limits apply: 12 is stored as 9, but 200 becomes -56 and is
  // stored as 0.
  const auto v = static_cast<int8_t>(n);
  field<uint8_t>(kEventCounter, link) = static_cast<uint8_t>(v < 0 ? 0 : v > kEventCounterMax ? kEventCounterMax : v);
}
QZ_NATIVE(0x16E5F0, func_0016e5f0, "vii");

void func_0016e670(int32_t link) {
  if (!valid(link)) return;
  if (rank_of(link) < 1) {
    func_005225a8("no exist comu %s %d", dat::kSource, 1568);
    return;
  }
  uint8_t& c = field<uint8_t>(kEventCounter, link);
  if (c < kEventCounterMax) ++c;
}
QZ_NATIVE(0x16E670, func_0016e670, "vi");

void func_0016e7a0(int32_t link, int32_t day) {
  if (!valid(link)) return;
  const auto d = static_cast<uint16_t>(day);
  // A number that is negative as 16 bits is stored as 0, which func_0016e850 reads as no day
  // stored; 400 is stored as 360.
  field<uint16_t>(kStoredDay, link) = (d & 0x8000) ? 0 : d > kStoredDayMax ? kStoredDayMax : d;
}
QZ_NATIVE(0x16E7A0, func_0016e7a0, "vii");

int32_t func_0016e850(int32_t link) {
  if (!check(link, 1612)) return 0;
  const uint16_t stored = field<uint16_t>(kStoredDay, link);
  // A result of 0 can mean either that no day is stored or that the stored day is today.
  if (stored == 0) return 0;
  const auto diff = static_cast<int16_t>(today() - stored);
  if (diff < 0) Q_Assert(dat::kSource, 1620);
  return diff;
}
QZ_NATIVE(0x16E850, func_0016e850, "ii");

void FUN_00172cc0(int32_t link) {
  if (!check(link, 3391)) return;
  field<uint8_t>(kStampMonth, link) = static_cast<uint8_t>(dat::comu_outside().current_month());
  field<uint8_t>(kStampDay, link) = static_cast<uint8_t>(dat::comu_outside().current_day());
}
QZ_NATIVE(0x172CC0, FUN_00172cc0, "vi");

// Collects the links that FUN_00172cc0 stamped with the current date, in rising order, and returns
// how many. The caller's array needs room for all 30.
int32_t FUN_00172d70(int32_t* links) {
  const auto month = static_cast<uint8_t>(dat::comu_outside().current_month());
  const auto day = static_cast<uint8_t>(dat::comu_outside().current_day());
  int32_t n = 0;
  for (int32_t link = 0; link < kDatSocialLinks; ++link)
    if (field<uint8_t>(kStampMonth, link) == month && field<uint8_t>(kStampDay, link) == day) links[n++] = link;
  return n;
}
QZ_NATIVE(0x172D70, FUN_00172d70, "ip");

void func_0016ddd0(int32_t i) {
  if (static_cast<uint32_t>(i) > 7) {
    Q_Assert(dat::kSource, 1257);
    return;
  }
  uint8_t& c = field<uint8_t>(kEightCounters, i);
  if (c < kEightCounterMax) ++c;
}
QZ_NATIVE(0x16DDD0, func_0016ddd0, "vi");

int32_t func_0016de50(int32_t i) {
  if (static_cast<uint32_t>(i) > 7) {
    Q_Assert(dat::kSource, 1290);
    return 0;
  }
  return field<uint8_t>(kEightCounters, i);
}
QZ_NATIVE(0x16DE50, func_0016de50, "ii");

namespace {
struct ClubEntry {
  int16_t link;
  uint16_t value;
};
constexpr ClubEntry kClubTable[2][3] = {{{12, 1}, {13, 2}, {14, 3}}, {{17, 4}, {18, 5}, {19, 6}}};
}  // namespace

int32_t func_0016e190(int32_t row) {
  // Mend: only rows 0 and 1 exist; another row reads nothing past the table.
  if (static_cast<uint32_t>(row) > 1) {
    dat::report("club row %d is outside 0..1", row);
    return 0;
  }
  // The first started link in the row decides: with only link 13 started, row 0 gives 2. With none
  // started the result is 0.
  for (const ClubEntry& e : kClubTable[row])
    if (datSocialLinkLevelIsNotZero(e.link)) return e.value;
  return 0;
}
QZ_NATIVE(0x16E190, func_0016e190, "ii");

// ---- Pending event ----

void FUN_001728d0(const uint8_t* record) {
  set_flag(kFlagPendingEvent, false);
  // The block is cleared before the copy, so the record must not point into the block itself.
  std::memset(pending(), 0, kEventRecordBytes);
  set_flag(kFlagPendingEvent, true);
  std::memcpy(pending(), record, kEventRecordBytes);
  int32_t kind;
  std::memcpy(&kind, pending() + 4, 4);
  if (kind > 4) Q_Assert(dat::kSource, 3228);
  // The mode always starts at 0, whatever the record held there, so FUN_00172a30 answers 0 until
  // FUN_00172a20 stores 1.
  std::memset(pending() + 16, 0, 4);
}
QZ_NATIVE(0x1728D0, FUN_001728d0, "vp");

void FUN_00172890() {
  set_flag(kFlagPendingEvent, false);
  std::memset(pending(), 0, kEventRecordBytes);
}
QZ_NATIVE(0x172890, FUN_00172890, "v");

int32_t datHasPendingComuEvent() { return flag(kFlagPendingEvent) ? 1 : 0; }

uint8_t* FUN_00172990() { return pending(); }
QZ_NATIVE(0x172990, FUN_00172990, "p");

int32_t FUN_00172a10() { return pending()[8]; }
QZ_NATIVE(0x172A10, FUN_00172a10, "i");

int32_t FUN_001729d0(int32_t* link) {
  // Byte 36 holds the link and 255 stands for none. A cleared record holds 0 there and so reads as
  // link 0; datHasPendingComuEvent tells whether an event is really pending.
  if (pending()[36] == 255) return 0;
  *link = pending()[36];
  return 1;
}
QZ_NATIVE(0x1729D0, FUN_001729d0, "ip");

void FUN_00172a20(int32_t mode) { std::memcpy(pending() + 16, &mode, 4); }
QZ_NATIVE(0x172A20, FUN_00172a20, "vi");

int32_t FUN_00172a30() {
  int32_t mode;
  std::memcpy(&mode, pending() + 16, 4);
  return mode == 1 ? 1 : 0;
}
QZ_NATIVE(0x172A30, FUN_00172a30, "i");

void FUN_00172ab0(int32_t value) {
  field<uint8_t>(kSeenMark) = 1;
  field<int16_t>(kSeenValue) = static_cast<int16_t>(value);
  field<int16_t>(kSeenDay) = today();
}
QZ_NATIVE(0x172AB0, FUN_00172ab0, "vi");

void FUN_00172e10() { std::memset(block() + kDayEvent, 0, kDayEventBytes); }
QZ_NATIVE(0x172E10, FUN_00172e10, "v");

uint8_t* FUN_00172e40() { return block() + kDayEvent; }
QZ_NATIVE(0x172E40, FUN_00172e40, "p");

void FUN_001727e0() {
  // The range includes the two shared flags raised when a link becomes reversed or enters the
  // third state.
  for (int32_t n = 2439; n <= 2443; ++n) set_flag(n, false);
}
QZ_NATIVE(0x1727E0, FUN_001727e0, "v");

int32_t FUN_00172750(const uint8_t* record) {
  uint16_t half;
  std::memcpy(&half, record + 2, 2);
  // A first byte of 0 or 255 counts as empty, and byte 1 is not looked at. A record of 255
  // followed by zeros gives 0.
  return (record[0] != 0 && record[0] != 255) || half != 0 || record[4] != 0 || record[5] != 0 ? 1 : 0;
}
QZ_NATIVE(0x172750, FUN_00172750, "ip");

// ---- Invitation and the date list ----

uint32_t FUN_00172b80(int32_t month, int32_t day, const uint8_t* record, int32_t) {
  std::memset(invitation(), 0, kEventRecordBytes);
  std::memcpy(invitation(), record, kEventRecordBytes);
  set_flag(kFlagInvitation, true);
  // The link comes from byte 0 of the record and the extra byte from byte 30.
  const uint8_t entry[4] = {static_cast<uint8_t>(month), static_cast<uint8_t>(day), record[0], record[30]};
  log_date(entry);
  // Packs the entry with the month lowest, the layout func_0017ac60 takes apart to log it again:
  // 5, 3, 2, 1 becomes 0x01020305.
  return entry[0] | entry[1] << 8 | entry[2] << 16 | static_cast<uint32_t>(entry[3]) << 24;
}
QZ_NATIVE(0x172B80, FUN_00172b80, "iiipi");

void func_0017ac60(uint32_t entry) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8),
                            static_cast<uint8_t>(entry >> 16), static_cast<uint8_t>(entry >> 24)};
  log_date(bytes);
}
QZ_NATIVE(0x17AC60, func_0017ac60, "vi");

uint8_t* FUN_00172c50(int16_t* link) {
  // Without an invitation the caller's link is left unwritten, so the returned pointer must be
  // tested first.
  if (!flag(kFlagInvitation)) return nullptr;
  *link = invitation()[0];
  return invitation();
}
QZ_NATIVE(0x172C50, FUN_00172c50, "pp");

// Forgets the invitation but leaves its entry in the date list; FUN_00172b20 takes back both.
void FUN_00172ae0() {
  set_flag(kFlagInvitation, false);
  std::memset(invitation(), 0, kEventRecordBytes);
}
QZ_NATIVE(0x172AE0, FUN_00172ae0, "v");

void FUN_00172b20() {
  // Without this test a second call would remove a date that belongs to something else. The
  // removal takes the latest entry, so it fits only while no other date has been logged since the
  // invitation.
  if (!flag(kFlagInvitation)) return;
  remove_last_date();
  FUN_00172ae0();
}
QZ_NATIVE(0x172B20, FUN_00172b20, "v");

void FUN_0017ad90() { remove_last_date(); }
QZ_NATIVE(0x17AD90, FUN_0017ad90, "v");

// The date list's clearing and entry pointer are the counters unit's (g_data_counters.cpp).

// ---- Day-event orders ----

int32_t datFindDueDayEvent(int32_t* order) {
  for (int32_t i = 0; i < kDayEventOrders; ++i) {
    // Only orders taken and not yet delivered qualify, and the lowest number wins. Nothing is
    // marked here, so the same order is found again until its delivered field is set.
    if (field<uint32_t>(kTaken, i) == 0 || field<uint32_t>(kDelivered, i) != 0) continue;
    const uint8_t* row = FUN_003beb10(i);
    if (!row) continue;
    // Due on its date and on every later day, so an order whose day was skipped over is still
    // found.
    if (today() >= dat::comu_outside().days_from_date(row[2], row[3])) {
      *order = i;
      return 1;
    }
  }
  return 0;
}

int32_t FUN_00172a50(int32_t link) {
  // As 16 unsigned bits a negative link becomes a large number and falls outside 6 to 11.
  const auto l = static_cast<uint16_t>(link);
  return l >= 6 && l <= 11 ? 1 : 0;
}
QZ_NATIVE(0x172A50, FUN_00172a50, "ii");
