// What a shop offers today and on what terms: the date/weekday/flag condition of stock rows and
// lines, the adding of stock entries to a shop list, row states, sales, the stock test of the shop
// menu, the sort order of shop lists, line picks and the tier row of the keeper's link rank.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/Fcl/fcl_shop_item.h"
#include "platform/runtime/guest_memory.h"

struct FclShopCondition {
  uint16_t weekdays;  // bit d for weekday d (0 Sunday)
  int16_t flag;       // 0 = none
  uint16_t start;     // date code, 0 = none
  uint16_t end;
};
static_assert(sizeof(FclShopCondition) == 8);

struct FclShopStockEntry {
  int16_t id;
  int16_t percent;
  uint8_t condition;  // 1 = needs event flag 4880
  uint8_t flags;      // 0x01 featured, 0x02 30 % off, 0x04 50 % off, 0x08 limited
  int8_t quantity;
  uint8_t reserved;
};
static_assert(sizeof(FclShopStockEntry) == 8);

struct FclShopStockRow {
  int16_t reserved;
  int16_t percent;
  int16_t minLevel;
  int16_t count;
  GuestAddress entries;
  FclShopCondition condition;
};
static_assert(sizeof(FclShopStockRow) == 20 && offsetof(FclShopStockRow, condition) == 12);

struct FclShopCatalogRow {
  int32_t minLevel;
  int32_t count;
  GuestAddress entries;
};
static_assert(sizeof(FclShopCatalogRow) == 12);

struct FclShopEntry {
  int32_t regularCount;
  GuestAddress regular;
  int32_t saleCount;
  GuestAddress sale;
  int32_t extraCount;
  GuestAddress extra;
  int32_t catalogCount;
  GuestAddress catalog;
  GuestAddress data;
};
static_assert(sizeof(FclShopEntry) == 36 && offsetof(FclShopEntry, data) == 32);

struct FclShopData {
  int32_t reserved;
  int32_t tierCount;
  GuestAddress tiers;
  int32_t talkCount;  // line list A {count, rows}
  GuestAddress talk;
  int32_t greetingCount;  // line list B
  GuestAddress greeting;
};
static_assert(sizeof(FclShopData) == 28 && offsetof(FclShopData, talkCount) == 12 &&
              offsetof(FclShopData, greetingCount) == 20);

struct FclShopTierRow {
  uint8_t reserved[4];
  int32_t count;
  GuestAddress entries;
  int16_t greeting;
  int16_t talk;
  int16_t grade[3];
  int16_t reserved2;
  int16_t step[3];
  int16_t reserved3;
};
static_assert(sizeof(FclShopTierRow) == 32 && offsetof(FclShopTierRow, grade) == 16 &&
              offsetof(FclShopTierRow, step) == 24);

struct FclShopLineRow {
  uint8_t flags;  // 0x01/0x04 only while the link has no rank; 0x02 one-shot
  uint8_t reserved[3];
  uint16_t flag;  // gating flag, 0xFFFF = none
  uint16_t reserved2;
  int16_t message;
  int16_t reserved3[3];
  FclShopCondition condition;
};
static_assert(sizeof(FclShopLineRow) == 24 && offsetof(FclShopLineRow, message) == 8 &&
              offsetof(FclShopLineRow, condition) == 16);

// The payload of every shop list item.
struct FclShopListRow {
  uint32_t flags;
  FclShopItem item;
};
static_assert(sizeof(FclShopListRow) == 32);
enum : uint32_t {
  kFclShopRowExtra = 0x01,
  kFclShopRowSale = 0x02,
  kFclShopRow30 = 0x04,
  kFclShopRow50 = 0x08,
  kFclShopRowUnbuyable = 0x10,
  kFclShopRowSoldOut = 0x20,
};
// Add flags.
enum : int32_t {
  kFclShopAddExtra = 0x1,
  kFclShopAddWeapons = 0x400,
  kFclShopAddGear = 0x800,
  kFclShopAddCheck = 0x1000,
  kFclShopAddUnique = 0x2000,
  kFclShopAddNoLimit = 0x4000,
};
// Which row the entries being added come from (limited entries key their stock on it).
constexpr GuestAddress kFclShopStockSourceWord = 0x7CE698;

int32_t fclShopCheckAvailability(const FclShopCondition* condition, int32_t mode);
int32_t fclShopAddStockRowItems(GuestAddress list, const FclShopStockRow* row, int32_t flags);
int32_t fclShopAddEntryListItems(GuestAddress list, const FclShopStockEntry* entries, int32_t count, int32_t flags);
int32_t fclShopRefreshRowState(GuestAddress ignored, GuestAddress node);
int32_t FUN_003f2320(GuestAddress list, const FclShopStockRow* sale);
int32_t fclShopCompareListRows(const GuestAddress* a, const GuestAddress* b);
const FclShopCatalogRow* fclShopNextCatalogRow(const FclShopEntry* entry, int32_t* position);
// The first stock row of the list {count, rows} whose level and condition hold in the mode.
const FclShopStockRow* FUN_003f00d0(const void* rowList, int32_t mode, int32_t* index);
// Adds the offer of a shop type (0-8) in list order: the regular stock row, the catalogue rows,
// the extra stock rows and the tier rows; with `source` the stock source word names each
// contribution's row first. 1 as soon as a check-only add finds an entry, else 0.
int32_t fclShopAddOffer(GuestAddress list, int32_t type, int32_t flags, bool source);
// The shop's catalogue index row (by scenario), null for a type outside 0-8.
const FclShopEntry* fclShopEntryOf(int32_t type);
// The stock row {rows, count} that applies today: the first dated one, else the first undated.
const FclShopStockRow* fclShopChooseStockRow(GuestAddress rows, int32_t count);
// The weapon subtype mask of now: bit i for the subtype flag of index i (bit 6 also throughout
// the epilogue; bit 1 never).
uint32_t FUN_003f2510();
// Sets the subtype flags from a mask (the epilogue's subtype flag is left alone there).
void fclShopSetSubtypeFlags(uint32_t mask);
// The index of the stock row of the entry's list (0 regular, 1 sale, 2 extra) that applies
// today, as the buy list chooses it; -1 when none.
void FUN_003f01d0(const FclShopEntry* entry, int32_t selector, int32_t* index);
// The catalogue index row of a shop type for the current scenario; null (reported) outside 0-8.
const FclShopEntry* fclShopGetEntry(int32_t type);
// The list row payload of a list node.
FclShopListRow* fclShopListRowOf(GuestAddress node);

// What the rules ask of the rest of the program (tests put stand-ins here; null restores these).
struct FclShopCatalogueCalls {
  int32_t (*weekday)();
  int32_t (*in_range)(int32_t month1, int32_t day1, int32_t month2, int32_t day2);
  int32_t (*in_range_from_start)(int32_t month, int32_t day, int32_t count);
  int32_t (*level)(int32_t id);
  uint32_t (*scenario)();
  int32_t (*link_started)(int32_t link);
  int32_t (*link_level)(int32_t link);
  int32_t (*shop_type)();  // the open shop's type, -1 with none open
  GuestAddress (*entries_row)(int32_t row);  // fclShopEntriesRow
};
void fclShopUseCatalogueCalls(const FclShopCatalogueCalls* calls);
