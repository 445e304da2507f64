// Invitations. At lunch on school days the links with a pending rank-up are gathered as
// candidates for the lunch invitation scene; a phone call or another scene can plan a meeting on
// the next Sunday or holiday; on a holiday morning one link may be picked at random to invite the
// hero. A plan waits in the planned slot until the scene that made it ends and commits it to the
// data store's invitation block.
#include "Calendar/comu_sasoi.h"

#include <cstring>

#include "Calendar/calendar.h"
#include "Event/evt_light.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "src/Calendar/comuSasoi";
constexpr int32_t kRankMax = 10;
constexpr int32_t kFlagInvited = 2400, kFlagLunchAsked = 2448;
constexpr int32_t kEveryLink = 255, kSingleDate = 255;
constexpr uint32_t kInvitationRowBytes = 24, kBlackoutRowBytes = 5, kNoInvitationRowBytes = 2,
                   kRestDayRowBytes = 3, kPhoneCallRowBytes = 5, kLunchReplyRowBytes = 12;

const ComuSasoiCalls kOwn = {FUN_00395200};
const ComuSasoiCalls* sCalls = &kOwn;

bool valid(int32_t link) { return link >= 0 && link < kDatSocialLinks; }
bool flag(int32_t n) { return datGetFlag(n) != 0; }
bool reversed_or_broken(int32_t link) { return FUN_001717c0(link) || FUN_00172160(link); }

// Calls `each` with every row of a {table, rows} pair until it returns true; whether one did.
template <class F>
bool any_row(const ComuTableRef& pair, uint32_t width, F each) {
  for (uint32_t i = 0; pair.table && i < pair.count; ++i)
    if (each(qz_guest_ptr<uint8_t>(pair.table + width * i))) return true;
  return false;
}
const ComuTableRef& pair_at(GuestAddress a) { return *qz_guest_ptr<ComuTableRef>(a); }

ComuPlannedInvitation* planned() { return qz_guest_ptr<ComuPlannedInvitation>(kComuPlannedInvitation); }
uint8_t* planned_record() { return reinterpret_cast<uint8_t*>(&planned()->record); }
ComuSasoiCandidates* candidates() { return qz_guest_ptr<ComuSasoiCandidates>(kComuSasoiCandidates); }

bool today_is(const uint8_t* row) { return row[0] == clndGetCurrentMonth() && row[1] == clndGetCurrentDay(); }

}  // namespace

void comuUseSasoiCalls(const ComuSasoiCalls* calls) { sCalls = calls ? calls : &kOwn; }

int32_t comuSasoiIsLinkBlackedOut(int32_t link, int32_t month, int32_t day) {
  return any_row(pair_at(kComuBlackoutPair), kBlackoutRowBytes, [&](const uint8_t* r) {
    if (r[0] != link) return false;
    if (r[3] == kSingleDate) return FUN_003bf200(month, day, r[1], r[2]) != 0;
    return clndIsDateInRangeFromDate(month, day, r[1], r[2], r[3], r[4]) != 0;
  }) ? 1 : 0;
}

int32_t ComuSasoiHasEntry(const ComuTableRef* pair, int32_t link) {
  if (!pair) return 0;
  return any_row(*pair, kInvitationRowBytes, [&](const uint8_t* r) { return r[0] == link; }) ? 1 : 0;
}

int32_t func_003c2c50(int32_t link) {
  if (!valid(link)) {
    Q_Assert(kSource, __LINE__);
    return 0;  // Mend: a link outside the thirty reads no other link's state
  }
  int16_t held = -1;
  if (FUN_00172c50(&held) && held == link) return 0;
  const int32_t rank = datGetSocialLinkLevel(link);
  if (rank == 0 || rank == 1 || rank == kRankMax) return 0;
  if (reversed_or_broken(link)) return 0;
  if (!ComuSasoiHasEntry(FUN_003bdd50(), link)) return 0;
  return flag(kFlagInvited + link) ? 0 : 1;
}
QZ_NATIVE(0x3C2C50, func_003c2c50, "ii");

// Choice: the per-link test of the gathering; only the gathering calls it, so it has no binding.
int32_t FUN_003c28a0(int32_t link, const int32_t* exclusions, int32_t count) {
  const int32_t rank = datGetSocialLinkLevel(link);
  if (rank == 0 || rank == kRankMax) return 0;
  if (comuDataGetLinkType(link) == 0) return 0;
  if (reversed_or_broken(link)) return 0;
  for (int32_t i = 0; exclusions && i < count; ++i)
    if (exclusions[i] == link) return 0;
  if (comuSasoiIsLinkBlackedOut(link, clndGetCurrentMonth(), clndGetCurrentDay())) return 0;
  if (!FUN_00172660(link)) return 0;
  return flag(kFlagLunchAsked + link) ? 0 : 1;
}

int32_t FUN_003c2630(int32_t mode, const int32_t* exclusions, int32_t count) {
  ComuSasoiCandidates* c = candidates();
  std::memset(c, 0, sizeof *c);
  c->mode = mode;
  int32_t kept[kDatSocialLinks];
  int32_t n = 0;
  for (int32_t link = 0; link < kDatSocialLinks; ++link)
    if (FUN_003c28a0(link, exclusions, count)) kept[n++] = link;
  if (n == 0) return 0;
  c->count = n;
  for (int32_t k = 0; k < n; ++k) FUN_003be8e0(kept[k], reinterpret_cast<uint8_t*>(&c->slots[k]));
  return 1;
}
QZ_NATIVE(0x3C2630, FUN_003c2630, "iipi");

GuestAddress comuSasoiGetCandidates() { return kComuSasoiCandidates; }

uint8_t* FUN_003c2780(int32_t link) {
  if (!valid(link)) {
    Q_Assert(kSource, __LINE__);
    return nullptr;  // Mend: no reply row for a link outside the thirty
  }
  const int32_t rank = datGetSocialLinkLevel(link);
  if (rank == 0) Q_Assert(kSource, __LINE__);
  uint8_t* found = nullptr;
  any_row(pair_at(kComuLunchReplyPair), kLunchReplyRowBytes, [&](const uint8_t* r) {
    if (r[0] != link || rank < r[1] || rank > r[2]) return false;
    found = const_cast<uint8_t*>(r);
    return true;
  });
  if (!found) Q_Assert(kSource, __LINE__);
  return found;
}
QZ_NATIVE(0x3C2780, FUN_003c2780, "pi");

int32_t FUN_003c2ab0(int32_t month, int32_t day) {
  return any_row(FUN_003bdd50()[1], kNoInvitationRowBytes, [&](const uint8_t* r) {
    return r[0] == month && r[1] == day;
  }) ? 1 : 0;
}
QZ_NATIVE(0x3C2AB0, FUN_003c2ab0, "iii");

int32_t FUN_003c2b40(int32_t* month, int32_t* day) {
  int16_t m = 0, d = 0;
  if (!clndFindNextHolidayOrSunday(&m, &d)) return 0;
  if (FUN_003c2ab0(m, d)) return 0;
  *month = m;
  *day = d;
  return 1;
}
QZ_NATIVE(0x3C2B40, FUN_003c2b40, "ipp");

int32_t FUN_003c2df0(int32_t link) {
  return any_row(pair_at(kComuRestDayPair), kRestDayRowBytes, [&](const uint8_t* r) {
    return today_is(r) && (r[2] == link || r[2] == kEveryLink);
  }) ? 1 : 0;
}
QZ_NATIVE(0x3C2DF0, FUN_003c2df0, "ii");

uint8_t* FUN_003c2ee0(int32_t link) {
  ComuPlannedInvitation* p = planned();
  p->pending = 0;
  if (!valid(link)) {
    Q_Assert(kSource, __LINE__);
    return nullptr;
  }
  if (!func_003c2c50(link)) return nullptr;
  int32_t month = 0, day = 0;
  if (!FUN_003c2b40(&month, &day)) return nullptr;
  if (!FUN_003be2a0(0, nullptr, link, 7, planned_record())) return nullptr;
  p->pending = 1;
  p->month = month;
  p->day = day;
  return reinterpret_cast<uint8_t*>(p);  // Choice: "the slot" is the whole planned invitation, date included
}
QZ_NATIVE(0x3C2EE0, FUN_003c2ee0, "pi");

uint8_t* FUN_003c3050(int32_t link) {
  ComuPlannedInvitation* p = planned();
  if (!FUN_003be2a0(0, nullptr, link, 7, planned_record())) {
    p->pending = 0;  // Mend: the slot no longer holds a whole plan, so none is left to commit
    return nullptr;
  }
  p->pending = 1;
  return reinterpret_cast<uint8_t*>(p);
}
QZ_NATIVE(0x3C3050, FUN_003c3050, "pi");

int32_t FUN_003c30b0() {
  ComuPlannedInvitation* p = planned();
  if (!p->pending) return 0;
  FUN_00172b80(p->month, p->day, planned_record(), 0);
  p->pending = 0;
  return 1;
}
QZ_NATIVE(0x3C30B0, FUN_003c30b0, "i");

int32_t FUN_003c3120() { return FUN_003c30b0(); }
QZ_NATIVE(0x3C3120, FUN_003c3120, "i");

int32_t FUN_003c3190(int32_t* out) {
  ComuPlannedInvitation* p = planned();
  p->pending = 0;
  if (sCalls->random_below(100) >= 100) return 0;  // the roll always passes
  int16_t held = -1;
  if (FUN_00172c50(&held)) Q_Assert(kSource, __LINE__);
  if (FUN_003c2ab0(clndGetCurrentMonth(), clndGetCurrentDay())) return 0;
  int32_t list[kDatSocialLinks];
  int32_t n = 0;
  for (int32_t link = 0; link < kDatSocialLinks; ++link)
    if (!FUN_003bebd0(link) && func_003c2c50(link) && !FUN_003c2df0(link)) list[n++] = link;
  if (n == 0) return 0;
  const int32_t link = list[sCalls->random_below(n)];
  *out = link;
  if (!FUN_003be2a0(0, nullptr, link, 7, planned_record())) Q_Assert(kSource, __LINE__);
  p->pending = 1;
  return 1;
}
QZ_NATIVE(0x3C3190, FUN_003c3190, "ip");

uint8_t* FUN_003c3390() { return planned()->pending ? reinterpret_cast<uint8_t*>(planned()) : nullptr; }
QZ_NATIVE(0x3C3390, FUN_003c3390, "p");

int32_t FUN_003beca0(int32_t* out) {
  int32_t month = 0, day = 0;
  if (!FUN_003c2b40(&month, &day)) return 0;
  int32_t n = 0;
  any_row(pair_at(kComuPhoneCallPair), kPhoneCallRowBytes, [&](const uint8_t* r) {
    const int32_t link = r[2];
    if (!today_is(r) || !valid(link)) return false;  // Mend: a row naming no link of the thirty is skipped
    const int32_t rank = datGetSocialLinkLevel(link);
    if (rank < r[3] || rank > r[4]) return false;
    if (rank == 9 && FUN_00172660(link)) return false;
    if (FUN_003bebd0(link) || !func_003c2c50(link)) return false;
    if (n < kComuPhoneCallersMax) out[n++] = link;  // Mend: the callers' lists hold 32 links
    return false;
  });
  return n;
}
QZ_NATIVE(0x3BECA0, FUN_003beca0, "ip");
