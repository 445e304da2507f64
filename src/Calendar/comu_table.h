// Calendar and social links: the date of the game's year and the loaded social-link table file,
// as the game data store and the social-link script commands reach them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

// ---- The social-link table file (version 1): a directory of 144 tables ----
constexpr uint16_t kComuTableVersion = 1;
constexpr int32_t kComuTableCount = 144;
constexpr uint32_t kComuDirectoryBytes = 4 + 8 * kComuTableCount;  // bytes 0..1155

// Console data: the archive's path and its two member names (string pointers), and the
// string-pointer tables of the event places and the links' titles and short names.
constexpr GuestAddress kComuArchivePathWord = 0x7CD568;
constexpr GuestAddress kComuTableMemberNameWord = 0x7CD56C;
constexpr GuestAddress kComuScriptMemberNameWord = 0x7CD570;
constexpr GuestAddress kComuArchiveRequestWord = 0x7CE668;  // the archive's request, never released
constexpr GuestAddress kComuPlaceNames = 0x6A3590;          // places 0..41
constexpr GuestAddress kComuLinkTitles = 0x6A38E0;
constexpr GuestAddress kComuLinkShortNames = 0x6A36A0;
constexpr int32_t kComuPlaceMax = 41;

// `ComuTables`: the loaded file as guest words at fixed addresses.
constexpr GuestAddress kComuTablesWord = 0x95B070;        // the table member (0 after a failure)
constexpr GuestAddress kComuScriptWord = 0x95B074;        // the script member
constexpr GuestAddress kComuTableAddressWords = 0x95B078;  // + 4n: table n, 0 when absent
constexpr GuestAddress kComuTableSizeWords = 0x95B2B4;     // + 4n: its size (overlaps, see the loader)
constexpr GuestAddress kComuLinkEventWords = 0x95B4F0;     // + 4k: table k (per-link events)
constexpr GuestAddress kComuLinkRankUpWords = 0x95B568;    // + 4k: table 32 + k (per-link rank-ups)
constexpr GuestAddress kComuTablesEnd = 0x95B72C;          // past the last derived word
constexpr GuestAddress kComuSiteibiPair = 0x95B658;        // {table 96, rows}
constexpr GuestAddress kComuScheduledConditionPair = 0x95B660;  // {table 106, rows}
constexpr GuestAddress kComuScheduledFlagPair = 0x95B668;       // {table 107, rows}
constexpr GuestAddress kComuDatedMessagePair = 0x95B670;        // {table 112, rows}
constexpr GuestAddress kComuMorningScenePairs = 0x95B678;       // {tables 99, 100, 101, 102, rows}
constexpr GuestAddress kComuInvitationPairs = 0x95B6A8;         // {tables 114, 115, rows}
constexpr GuestAddress kComuGiftThresholdWord = 0x95B6F0;       // table 134
constexpr GuestAddress kComuGiftItemsWord = 0x95B6EC;           // table 132: 4 groups of 4 u16 item ids
constexpr GuestAddress kComuGiftValuesWord = 0x95B6B8;          // table 116: 16 gift values per link
constexpr GuestAddress kComuEventMusicPair = 0x95B71C;          // {table 135, rows}
constexpr GuestAddress kComuEventFlagPair = 0x95B724;           // {table 136, rows}
constexpr GuestAddress kComuDefaultDaysWord = kComuTableAddressWords + 4 * 130;  // i16 per link
constexpr GuestAddress kComuThresholdRowWords = 0x95B5E0;  // + 4 x link: table 64 + link, 9 i32 point totals
constexpr GuestAddress kComuMultiplierWord = 0x95B6F4;     // table 133: the point multiplier, a float
constexpr GuestAddress kComuDayEventRowsWord = 0x95B718;   // table 124: 64 rows of 32 bytes
static_assert(kComuDefaultDaysWord == 0x95B280);
static_assert(kComuTableAddressWords + 4 * (kComuTableCount - 1) == kComuTableSizeWords);

// Event flag that picks the first flag of a table-136 row.
constexpr int32_t kComuFlagEventFlagFirst = 2696;

// A {table, row count} pair of the derived words.
struct ComuTableRef {
  GuestAddress table;
  uint32_t count;
};
static_assert(sizeof(ComuTableRef) == 8);

// The 24-byte scheduled-event row of table 96.
struct ComuSiteibiEvt {
  uint8_t month, day, slot, unused3;
  uint16_t number;   // event or script number
  uint8_t minor;     // event variant
  uint8_t kind;      // 255: run the number as a script, else an event kind
  uint8_t skipMonth, skipDay, skipSlot;
  uint8_t link;      // 255: none
  uint16_t minRank;
  uint16_t requiredFlag1, requiredFlag2;
  uint16_t blockingFlag1, blockingFlag2;
  uint16_t firedFlag;
};
static_assert(sizeof(ComuSiteibiEvt) == 24 && offsetof(ComuSiteibiEvt, number) == 4 &&
              offsetof(ComuSiteibiEvt, minRank) == 12 && offsetof(ComuSiteibiEvt, firedFlag) == 22);

// Every call of the table file's code into other subsystems (a seam tests fill with stand-ins).
struct ComuTableCalls {
  HCdvdRequest* (*request)(const char* path, int32_t mode);           // H_Cdvd_Request
  void (*read_sync)(HCdvdRequest* request);                           // H_Cdvd_ReadSync
  void* (*find)(const char* path, uint32_t* size);                    // H_Cdvd_CacheFindFile
  void (*console)(const char* line);                                  // the game's printf
  KwlnTask* (*script_task)(uint32_t kind, void* image, uint32_t bytes, int32_t procedure);  // scrCreateTaskFromHeader
  int32_t (*flag)(int32_t n);                                         // datIsFlagSet
  int32_t (*link_valid)(int32_t link);                                // datIsSocialLinkIdValid
  int32_t (*link_rank)(int32_t link);                                 // datGetSocialLinkLevel
  void (*subtract_days)(int32_t link, int32_t days);                  // datSubtractSocialLinkDaysToReverse
};
void comuUseTableCalls(const ComuTableCalls* calls);  // null: the real calls

// ---- Loading ----
// Loads the social-link archive and fills `ComuTables`; called once at start-up.
int func_003bd280();
// Fills `ComuTables` from a table member of `size` bytes at `member` and records the script
// member (what the loader does once it has found both).
void comuInstallTables(GuestAddress member, uint32_t size, GuestAddress script, uint32_t scriptSize);

// ---- Accessors ----
GuestAddress FUN_003bd870();  // kComuTablesWord
ComuTableRef* Comu_GetSiteibiEvtTable();
ComuTableRef* func_003bd890();  // table 106
ComuTableRef* func_003bd8a0();  // table 107
ComuTableRef* FUN_003bdd40();   // tables 99, 100, 101, 102
ComuTableRef* FUN_003bdd50();   // tables 114, 115
// Table 134: the gift thresholds t0 and t1, or null when the table is absent.
uint16_t* Comu_GetGiftThresholds();
// The u16 of table 137 (0 when the table is absent).
int32_t FUN_003bdbb0();
// The music cue of an event (table 135); without a row 0 for a major below 500 or from 990 to
// 999, else -1.
int32_t FUN_003bd8b0(int32_t major, int32_t minor, int32_t index);
// The flag of an event (table 136), chosen by flag 2696; 0 without a row.
int32_t FUN_003bd9a0(int32_t major, int32_t minor);
// The dated message of an event (table 112); -1 without a matching row.
int32_t FUN_003bda60(int32_t month, int32_t day, int32_t major, int32_t minor);
// After a meeting with link 6..11: the other links 6..11 at or above their threshold rank lose
// table 138's days from their days-to-reverse counters.
void FUN_003bdbd0(int32_t link);
// A script task from the social-link script member, with kind `a` at procedure `b`.
KwlnTask* func_003bdd60(int32_t a, int32_t b);
const char* comuGetLinkShortName(int32_t link);

int32_t clndGetCurrentMonth();
int32_t clndGetCurrentDay();
int32_t clndGetDaysSinceStartFromDate(int32_t month, int32_t day);
// The weekday (0 Sunday) of a day count.
int32_t clndGetWeekDay(int32_t day);

// The link's row of 9 cumulative point thresholds, or null (link 31 or more, or no row).
int32_t* FUN_003bdd90(int32_t link);
// The default days to reversal, one u16 per link, or null when the table is not loaded.
uint16_t* func_003bddd0();
// The point multiplier for links whose arcana the hero holds (1 when no table is loaded).
float FUN_003bdb80();
// Day-event row n (0..63), or null when the table is not loaded.
uint8_t* FUN_003beb10(int32_t n);

// The social-link event layer, as the social-link script commands call it.
int32_t FUN_003be8e0(int32_t link, uint8_t* record);
int32_t comuEventExecStep(uint8_t* block, int32_t* rowIndex, int32_t resume);
int32_t FUN_003bffa0(int32_t* values);
int32_t FUN_003beab0(int32_t month, int32_t day, int32_t* row);
int32_t FUN_003bded0(int32_t link);
int32_t FUN_003beca0(int32_t* links);
GuestAddress FUN_003bee80(int32_t link, int32_t* count);
const char* comuGetEventPlaceName(int32_t place);
const char* comuGetLinkTitle(int32_t link);
KwlnTask* comuTimerCreateRevMailSeqTask(KwlnTask* parent, int32_t resourceId);

// One frame of a social-link event record's run: 0 once the run has finished, else 1.
int32_t func_003c3e80(uint8_t* record);
// The daily decay of the links' reversal timers; the call flags of all links cleared.
void FUN_003bdde0();
void FUN_003bec50();
// 1 when (month, day) lies from (m1, d1) to (m2, d2), wrapping past December.
int32_t FUN_003bf270(int32_t month, int32_t day, int32_t m1, int32_t d1, int32_t m2, int32_t d2);
// 1 when (month, day) is the table date (m, d); m = 255 makes d a date condition code.
int32_t FUN_003bf200(int32_t month, int32_t day, int32_t m, int32_t d);
// The call flag of a link: set, and whether it is set.
void FUN_003beb70(int32_t link);
int32_t FUN_003bebd0(int32_t link);
// The link's byte of table 127; the place byte of scene k (0 to 3) of an event record.
int32_t FUN_003bdfc0(int32_t link);
int32_t FUN_003bea20(int32_t k, const uint8_t* record);
// Invitations: today's lunch candidates (1 when any); the link's type-7 record built into the
// planned slot (the slot, or null); the planned invitation committed (0 when none was pending); a
// random holiday invitation (1 with its link stored).
int32_t FUN_003c2630(int32_t mode, const int32_t* exclusions, int32_t count);
uint8_t* FUN_003c3050(int32_t link);
int32_t FUN_003c3120();
int32_t FUN_003c3190(int32_t* link);
