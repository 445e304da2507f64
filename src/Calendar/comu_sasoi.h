// Invitations: which links qualify for the lunch invitation, the holiday invitation and a phone
// call, today's lunch candidates, and the planned invitation that is committed to the data
// store's invitation block when the scene that planned it ends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Calendar/comu_event.h"
#include "Calendar/comu_table.h"
#include "platform/runtime/guest_memory.h"

// Today's lunch candidates: a count, 30 record slots and the gathering mode.
struct ComuSasoiCandidates {
  int32_t count;
  ComuEventRecord slots[30];
  int32_t mode;  // 0 from the time-slot process, 1 from the lunch invitation scene
};
static_assert(sizeof(ComuSasoiCandidates) == 1688 && offsetof(ComuSasoiCandidates, mode) == 1684);
constexpr GuestAddress kComuSasoiCandidates = 0x95B7E0;
constexpr GuestAddress kComuSasoiModeWord = 0x95BE74;
static_assert(kComuSasoiCandidates + offsetof(ComuSasoiCandidates, mode) == kComuSasoiModeWord);

// The invitation planned by a scene, waiting to be committed.
struct ComuPlannedInvitation {
  int32_t pending;  // 1: a planned invitation waits
  int32_t month;
  int32_t day;
  ComuEventRecord record;  // type 7
};
static_assert(sizeof(ComuPlannedInvitation) == 68 && offsetof(ComuPlannedInvitation, record) == 12);
constexpr GuestAddress kComuPlannedInvitation = 0x95B790;

// The {table, rows} pairs the invitations read.
constexpr GuestAddress kComuBlackoutPair = 0x95B698;     // table 104, 5-byte rows
// Tables 114 (24-byte invitation rows) and 115 (2-byte no-invitation days): FUN_003bdd50.
constexpr GuestAddress kComuRestDayPair = 0x95B6C0;        // table 139, 3-byte rows
constexpr GuestAddress kComuPhoneCallPair = 0x95B6D8;      // table 128, 5-byte rows
constexpr GuestAddress kComuLunchReplyPair = 0x95B6E4;     // table 131, 12-byte rows

// The phone-call list holds at most this many links (the callers' lists).
constexpr int32_t kComuPhoneCallersMax = 32;

// What the invitations call outside the calendar and the data store; tests put stand-ins here.
struct ComuSasoiCalls {
  int32_t (*random_below)(int32_t n);  // FUN_00395200, the effect random generator
};
void comuUseSasoiCalls(const ComuSasoiCalls* calls);  // null: the real calls

// 1 when a table-104 row of the link covers the date.
int32_t comuSasoiIsLinkBlackedOut(int32_t link, int32_t month, int32_t day);
// The holiday-invitation test.
int32_t func_003c2c50(int32_t link);
// 1 when a row of the pair's table (24-byte invitation rows) begins with the link.
int32_t ComuSasoiHasEntry(const ComuTableRef* pair, int32_t link);
// 1 when the link qualifies as today's lunch candidate, not being one of the exclusions.
int32_t FUN_003c28a0(int32_t link, const int32_t* exclusions, int32_t count);
// FUN_003c2630 (gathering the lunch candidates): Calendar/comu_table.h.
GuestAddress comuSasoiGetCandidates();
// The link's lunch-reply row (table 131) for its rank, or null.
uint8_t* FUN_003c2780(int32_t link);
// 1 when table 115 lists the date.
int32_t FUN_003c2ab0(int32_t month, int32_t day);
// The next Sunday or holiday after today that table 115 does not list: 1 with it stored, else 0.
int32_t FUN_003c2b40(int32_t* month, int32_t* day);
// 1 when a table-139 row of today names the link or every link.
int32_t FUN_003c2df0(int32_t link);
// Plans an invitation from the link on the next Sunday or holiday: the planned invitation, or null.
uint8_t* FUN_003c2ee0(int32_t link);
// FUN_003c3050 (the link's record into the planned slot), FUN_003c3120 (commit) and FUN_003c3190
// (a random holiday invitation): Calendar/comu_table.h.
int32_t FUN_003c30b0();
// The planned invitation when one is pending, else null.
uint8_t* FUN_003c3390();
// FUN_003beca0 (the links that may phone the hero today): Calendar/comu_table.h.
