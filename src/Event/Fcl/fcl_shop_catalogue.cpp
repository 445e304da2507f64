// What a shop offers today and on what terms (see the header).
#include "Event/Fcl/fcl_shop_catalogue.h"

#include <cstring>

#include "Calendar/calendar.h"
#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "src/Event/Fcl/fclShopMisc";
int32_t own_shop_type() {
  const FclShopContext* shop = fclShopRecord();
  return shop ? shop->type : -1;
}
// The calendar, level, link and table lookups go through this set, so fclShopUseCatalogueCalls can
// replace what the rules below see.
const FclShopCatalogueCalls kOwn = {clndGetCurrentWeekDay,       clndIsDateInRange,     clndIsDateInRangeFromStart,
                                    datGetLevel,                 datGetScenarioMode,    datSocialLinkLevelIsNotZero,
                                    datGetSocialLinkLevel,       own_shop_type,         fclShopEntriesRow};
const FclShopCatalogueCalls* sCalls = &kOwn;
const FclShopCatalogueCalls& c() { return *sCalls; }

// The event flag each weapon subtype index waits for; index 1 has none.
constexpr int16_t sFclShopSubtypeFlagIds[8] = {339, -1, 336, 342, 343, 341, 337, 344};
constexpr int32_t kEpilogueSubtype = 6;  // offered throughout the epilogue
constexpr int32_t kKindWeapon = 0, kKindArmour = 1, kKindFootwear = 2, kKindAccessory = 3;
constexpr uint32_t kArmourAttribute = 24;  // the attribute word of armour and footwear records
constexpr int32_t kEntryFlag = 4880;
constexpr int32_t kTypeCount = 9;

bool epilogue() { return c().scenario() != 0; }
// The level is cut to its low byte before it is compared.
int32_t hero_level() { return c().level(1) & 0xFF; }
// A minimum of 0 means no level is required.
bool level_met(int32_t minimum) { return minimum == 0 || hero_level() >= minimum; }

// A signed 6-bit field of a date code.
int32_t field6(uint32_t code, int shift) {
  const int32_t v = static_cast<int32_t>((code >> shift) & 0x3F);
  // Values of 32 and above are negative: 31 stays 31, 32 becomes -32 and 63 becomes -1.
  return v >= 32 ? v - 64 : v;
}

// The rank of a link that has started, 0 when none.
int32_t link_rank(int32_t link) {
  // A negative link stands for a shop without one and counts as rank 0, the same as a link not yet
  // started.
  if (link < 0 || !c().link_started(link)) return 0;
  return c().link_level(link);
}
int32_t open_type() { return c().shop_type(); }

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}

bool has_id(GuestAddress list, int32_t id) {
  return nmListFindNodeByKey(list, list + kNmListHeader, static_cast<uint32_t>(id)) != 0;
}

// The walk shared by stock-row and entry-list adds.
int32_t add_entries(GuestAddress list, const FclShopStockEntry* entries, int32_t count, int32_t flags,
                    const FclShopStockRow* row) {
  // A null row marks a plain entry list. Such entries face the armour attribute test, keep the
  // full add flags on their rows and sell at the item's own price; stock-row entries take a
  // percentage instead.
  const bool entryList = row == nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const FclShopStockEntry& e = entries[i];
    // An id of 0 is a gap, not the end, so the walk goes on to the next entry.
    if (e.id == 0) continue;
    int32_t kind = -1;
    const void* record = datGetItemRecord(e.id, &kind);
    // The weapon filter admits kind 0 and the gear filter kinds 1 to 3, so setting both would
    // admit nothing.
    if ((flags & kFclShopAddWeapons) && kind != kKindWeapon) continue;
    if ((flags & kFclShopAddGear) && (kind < kKindArmour || kind > kKindAccessory)) continue;
    if (kind == kKindWeapon) {
      FclShopItem probe{};
      fclShopMakeItemFromId(&probe, e.id);
      // The low byte of the class is the subtype index. Index 1 passes without a flag, index 6
      // passes throughout the epilogue, and the others up to 7 wait for their own event flag.
      const uint32_t sub = probe.userClass & 0xFF;
      // Choice: an index above 7 has no subtype flag and is offered ungated.
      if (sub != 1 && !(sub == kEpilogueSubtype && epilogue()) && sub < 8 && !datGetFlag(sFclShopSubtypeFlagIds[sub])) continue;
    }
    if (entryList && e.condition != 1 && (kind == kKindArmour || kind == kKindFootwear) && record) {
      // The attribute sits at a byte offset inside a raw record, so it is copied out and not read
      // through a cast pointer.
      uint16_t attribute;
      std::memcpy(&attribute, static_cast<const uint8_t*>(record) + kArmourAttribute, 2);
      if (attribute == 0x4000 && !datGetFlag(sFclShopSubtypeFlagIds[7])) continue;
      if (attribute == 0x80 && !datGetFlag(sFclShopSubtypeFlagIds[6])) continue;
    }
    if (e.condition == 1 && !datGetFlag(kEntryFlag)) continue;
    // In check mode the first entry to pass the gates settles the answer. This stands before the
    // list is touched, so a check adds no rows.
    if (flags & kFclShopAddCheck) return 1;
    if ((flags & kFclShopAddUnique) && has_id(list, e.id)) continue;
    const int32_t number = *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
    const GuestAddress node = nmCmdListAddItem(list, number, sizeof(FclShopListRow), 0);
    if (!node) continue;
    // The id serves as the node's key. The duplicate test and the sale lookup both find rows by
    // it.
    qz_guest_write32(node + kNmNodeKey, static_cast<uint32_t>(e.id));
    FclShopListRow* r = fclShopListRowOf(node);
    std::memset(r, 0, sizeof *r);
    r->flags = entryList ? static_cast<uint32_t>(flags) : (flags & kFclShopAddExtra) ? uint32_t{kFclShopRowExtra} : 0u;
    if ((e.flags & 0x08) && !(flags & kFclShopAddNoLimit)) {
      // Limited stock is counted per source and shop. The source fills the high half of the key
      // and the shop type the low half: source 0x102 in shop 3 gives 0x01020003. The source word
      // must therefore be set before the entries are added.
      const uint32_t source = *qz_guest_ptr<uint16_t>(kFclShopStockSourceWord);
      const uint32_t key = source << 16 | (static_cast<uint32_t>(open_type()) & 0xFFFF);
      const DatPairCounter* stock = FUN_0017d060(key, e.id, e.quantity);
      if (stock && stock->quantity == 0) r->flags |= kFclShopRowSoldOut;
    }
    fclShopMakeItemFromId(&r->item, e.id);
    if (!entryList) {
      // An entry's own percentage overrides that of its row. The division cuts the fraction: 333
      // at 50 percent costs 166.
      const int32_t percent = e.percent > 0 ? e.percent : row->percent;
      r->item.price = static_cast<int32_t>(static_cast<uint32_t>(percent) * static_cast<uint32_t>(r->item.price)) / 100;
    }
    // The refresh comes last because it judges the row by its final price.
    fclShopRefreshRowState(0, node);
  }
  return 0;
}

// The first row of the list whose level is met and whose condition holds in the mode.
const FclShopStockRow* first_row(const FclShopStockRow* rows, int32_t count, int32_t mode, int32_t* index) {
  // The first row that fits wins, so table order is priority. When none fits, the position is set
  // to -1.
  for (int32_t i = 0; i < count && rows; ++i) {
    if (!level_met(rows[i].minLevel)) continue;
    if (fclShopCheckAvailability(&rows[i].condition, mode)) {
      if (index) *index = i;
      return &rows[i];
    }
  }
  if (index) *index = -1;
  return nullptr;
}
// Dated rows first, else the first undated one.
const FclShopStockRow* choose_row(GuestAddress rows, int32_t count) {
  const FclShopStockRow* r = at<FclShopStockRow>(rows);
  if (const FclShopStockRow* dated = first_row(r, count, 1, nullptr)) return dated;
  // Mode 0 would accept dated rows as well, but the first search has just shown that none of them
  // holds today.
  return first_row(r, count, 0, nullptr);
}

int32_t key_of(const FclShopItem& item) {
  // Bits 8 to 11 of the class choose the value to rank by. The comparison puts higher keys first,
  // so for class 4 the price is turned round: 100 becomes 9999899 and 500 becomes 9999499, which
  // lists the cheaper item first.
  switch ((item.userClass >> 8) & 0xF) {
    case 0: return item.stats[kFclItemAttack];
    case 1: return item.stats[kFclItemDefense];
    case 2: return item.stats[kFclItemEvasion];
    case 4: return 9999999 - item.price;
    default: return 0;
  }
}

}  // namespace

void fclShopUseCatalogueCalls(const FclShopCatalogueCalls* calls) { sCalls = calls ? calls : &kOwn; }

FclShopListRow* fclShopListRowOf(GuestAddress node) {
  // The row is reached through two engine addresses, the node's data and the user block within it.
  // The node must have been added with room for a row; neither address is tested.
  return qz_guest_ptr<FclShopListRow>(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemUser));
}

int32_t fclShopCheckAvailability(const FclShopCondition* condition, int32_t mode) {
  // Mend: a null condition is reported and holds nowhere (it was read anyway).
  if (!condition) {
    Q_Assert(kSource, 364);
    return 0;
  }
  const int32_t day = c().weekday();
  // Bit n of the mask allows weekday n, so day 3 tests 0x08. The range test keeps the shift within
  // the mask.
  if (day < 0 || day > 15 || !((condition->weekdays >> day) & 1)) return 0;
  if (condition->flag != 0 && datGetFlag(condition->flag) == 0) return 0;
  const uint32_t start = condition->start;
  // A start of 0 means undated. Such a condition holds in every mode but 1, which asks for dated
  // ones.
  if (start == 0) return mode != 1;
  const int32_t month = field6(start, 6), date = field6(start, 0);
  // Mode 2 ignores the end code and takes the 365 days from the start.
  if (mode == 2) return c().in_range_from_start(month, date, 365);
  // The top four bits of the code give its form; month and day sit below in six bits each. 0x1114
  // is form 1, month 4, day 20. Another form is reported, but the test still goes on.
  if ((start >> 12) != 1) Q_Assert(kSource, 383);
  const uint32_t end = condition->end;
  // The end code's top bits choose its meaning: 0 sets no end, 1 is a month and day, 2 is a length
  // in days.
  switch (static_cast<int16_t>(end) >> 12) {
    case 0: return 1;
    case 1: return c().in_range(month, date, field6(end, 6), field6(end, 0));
    case 2: {
      const int32_t length = static_cast<int32_t>(end & 0xFFF);
      // The length is a signed 12-bit number: 0x005 is 5 and 0xFFF is -1.
      return c().in_range_from_start(month, date, length >= 0x800 ? length - 0x1000 : length);
    }
    default: return 0;
  }
}

int32_t fclShopAddStockRowItems(GuestAddress list, const FclShopStockRow* row, int32_t flags) {
  if (!row) return 0;
  return add_entries(list, at<FclShopStockEntry>(row->entries), row->count, flags, row);
}

int32_t fclShopAddEntryListItems(GuestAddress list, const FclShopStockEntry* entries, int32_t count, int32_t flags) {
  if (!entries) return 0;
  return add_entries(list, entries, count, flags, nullptr);
}

int32_t fclShopRefreshRowState(GuestAddress, GuestAddress node) {
  FclShopListRow* r = fclShopListRowOf(node);
  // Unbuyable is worked out afresh on each call, so a row can become buyable again when money
  // comes in. Sold out is not cleared here and, once set, keeps the row unbuyable.
  r->flags &= ~kFclShopRowUnbuyable;
  const int32_t kind = datGetItemCategory(r->item.id);
  const int32_t owned = fclShopCountOwned(r->item.id);
  r->item.owned = static_cast<int16_t>(owned);
  // Kinds 0 to 4 stop at 99 owned pieces; other kinds have no such limit here.
  if (kind >= kKindWeapon && kind <= 4 && owned >= 99) r->flags |= kFclShopRowUnbuyable;
  if (datGetMoney() < static_cast<uint32_t>(r->item.price)) r->flags |= kFclShopRowUnbuyable;
  if (FUN_0017d250(open_type(), r->item.id) == 0) r->flags |= kFclShopRowSoldOut;
  // This has to follow the stock test above, so that a row found sold out just now is blocked as
  // well.
  if (r->flags & kFclShopRowSoldOut) r->flags |= kFclShopRowUnbuyable;
  return 0;
}

int32_t FUN_003f2320(GuestAddress list, const FclShopStockRow* sale) {
  if (const GuestAddress user = nmCmdListUserArea(list)) *qz_guest_ptr<uint8_t>(user) |= 0x02;
  const FclShopStockEntry* entries = sale ? at<FclShopStockEntry>(sale->entries) : nullptr;
  // A sale entry takes effect if its bit 0 is set and its item is already in the list. The sale
  // adds no rows of its own.
  for (int32_t i = 0; entries && i < sale->count; ++i) {
    const FclShopStockEntry& e = entries[i];
    if (e.id == 0 || !(e.flags & 0x01)) continue;
    const GuestAddress node = nmListFindNodeByKey(list, list + kNmListHeader, static_cast<uint32_t>(e.id));
    if (!node) continue;
    FclShopListRow* r = fclShopListRowOf(node);
    r->flags |= kFclShopRowSale;
    // The larger discount wins when an entry carries both bits.
    if (e.flags & 0x04) r->flags |= kFclShopRow50;
    else if (e.flags & 0x02) r->flags |= kFclShopRow30;
  }
  // The discount reaches the whole list, not just the marked rows: a price of 1000 becomes 500
  // with the 50 mark, 700 with the 30 mark and 750 with neither.
  for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
    FclShopListRow* r = fclShopListRowOf(n);
    const float f = (r->flags & kFclShopRow50) ? 0.5f : (r->flags & kFclShopRow30) ? 0.3f : 0.25f;
    const float price = static_cast<float>(r->item.price);
    int32_t now = qzpc_ee_ftoi(qzpc_ee_sub(price, price * f));
    if (now < 0) now = 1;
    r->item.price = now;
    // The lower price may bring the row within the player's money, so its state is worked out
    // again.
    fclShopRefreshRowState(0, n);
  }
  return 0;
}
QZ_NATIVE(0x3F2320, FUN_003f2320, "iip");

namespace {
void set_source(bool on, int32_t source) {
  if (on) *qz_guest_ptr<int16_t>(kFclShopStockSourceWord) = static_cast<int16_t>(source);
}
}  // namespace

// Offers are gathered in a fixed order: regular row, catalogue, extras, link tiers. With the
// unique flag an item offered twice keeps the row and price of the earlier source. A result of 1
// comes from check mode alone.
int32_t fclShopAddOffer(GuestAddress list, int32_t type, int32_t flags, bool source) {
  const FclShopEntry* shop = fclShopEntryOf(type);
  if (!shop) return 0;
  int32_t regular = -1;
  const FclShopStockRow* rows = at<FclShopStockRow>(shop->regular);
  const FclShopStockRow* row = first_row(rows, shop->regularCount, 1, &regular);
  if (!row) row = first_row(rows, shop->regularCount, 0, &regular);
  // The source word tells add_entries which stock counter applies. A regular row stores its index
  // from 0; the others carry a group number above a position from 1, so the third catalogue row is
  // 0x103 and tier 4 is 0x304.
  set_source(source && row, regular);
  if (fclShopAddStockRowItems(list, row, flags)) return 1;
  const FclShopCatalogRow* catalog = at<FclShopCatalogRow>(shop->catalog);
  for (int32_t i = 0; catalog && i < shop->catalogCount; ++i) {
    // The walk stops at the first row above the hero's level, so the catalogue must be sorted by
    // rising level.
    if (catalog[i].minLevel > hero_level()) break;
    set_source(source, 0x100 | (i + 1));
    if (fclShopAddEntryListItems(list, at<FclShopStockEntry>(catalog[i].entries), catalog[i].count, flags)) return 1;
  }
  const FclShopStockRow* extra = at<FclShopStockRow>(shop->extra);
  for (int32_t i = 0; extra && i < shop->extraCount; ++i) {
    // Extra rows are independent of each other, so one that fails is passed over and the rest are
    // still tried.
    if (!level_met(extra[i].minLevel) || !fclShopCheckAvailability(&extra[i].condition, 0)) continue;
    set_source(source, 0x200 | (i + 1));
    if (fclShopAddStockRowItems(list, &extra[i], flags | kFclShopAddExtra)) return 1;
  }
  const FclShopData* data = at<FclShopData>(shop->data);
  int32_t rank = link_rank(fclShopSocialLink(type));
  if (rank > 10) {
    Q_Assert(kSource, 348);
    rank = 10;  // Choice: a rank above 10 opens the rows up to 10.
  }
  const FclShopTierRow* tiers = data ? at<FclShopTierRow>(data->tiers) : nullptr;
  // Tiers add up: rank 3 offers rows 1, 2 and 3. Row 0 belongs to rank 0 and is not offered here.
  for (int32_t r = 1; tiers && r <= rank; ++r) {
    set_source(source, 0x300 + r);
    if (fclShopAddEntryListItems(list, at<FclShopStockEntry>(tiers[r].entries), tiers[r].count, flags)) return 1;
  }
  return 0;
}

const FclShopEntry* fclShopEntryOf(int32_t type) {
  if (type < 0 || type >= kTypeCount) return nullptr;
  // The epilogue has its own nine entries behind the usual nine, so type 3 reads row 12 there.
  return at<FclShopEntry>(c().entries_row(epilogue() ? type + kTypeCount : type));
}

const FclShopStockRow* fclShopChooseStockRow(GuestAddress rows, int32_t count) { return choose_row(rows, count); }

// Bit n stands for subtype index n. Index 1 has no flag, so its bit stays clear; with the flags of
// 0 and 2 set the mask is 0x05.
uint32_t FUN_003f2510() {
  uint32_t mask = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const int16_t flag = sFclShopSubtypeFlagIds[i];
    if (flag < 0) continue;
    if (datGetFlag(flag) || (i == kEpilogueSubtype && epilogue())) mask |= 1u << i;
  }
  return mask;
}

void fclShopSetSubtypeFlags(uint32_t mask) {
  for (int32_t i = 0; i < 8; ++i) {
    const int16_t flag = sFclShopSubtypeFlagIds[i];
    // In the epilogue FUN_003f2510 reports bit 6 whatever its flag says, so writing that bit back
    // could set a flag that was not earned.
    if (flag < 0 || (i == kEpilogueSubtype && epilogue())) continue;
    datSetFlag(flag, static_cast<int32_t>((mask >> i) & 1));
  }
}

void FUN_003f01d0(const FclShopEntry* entry, int32_t selector, int32_t* index) {
  // Mend: a null entry, a selector outside 0-2 or a null position chooses no row.
  if (!index) return;
  *index = -1;
  if (!entry || selector < 0 || selector > 2) return;
  // The selector picks the table: 0 regular, 1 sale, 2 extra. Counts and addresses must stay in
  // the same order.
  const int32_t counts[3] = {entry->regularCount, entry->saleCount, entry->extraCount};
  const GuestAddress rows[3] = {entry->regular, entry->sale, entry->extra};
  const FclShopStockRow* r = at<FclShopStockRow>(rows[selector]);
  if (!first_row(r, counts[selector], 1, index)) first_row(r, counts[selector], 0, index);
}

const FclShopEntry* fclShopGetEntry(int32_t type) {
  // Mend: a type outside 0-8 is reported and has no index row (it read past the 18 rows).
  if (type < 0 || type >= kTypeCount) {
    Q_Assert(kSource, 185);
    return nullptr;
  }
  return fclShopEntryOf(type);
}
QZ_NATIVE(0x3EFFF0, fclShopGetEntry, "pi");

void FUN_003eff00(int32_t type, DatStockSnapshot* out) {
  if (!out) return;  // Mend: no record to fill.
  const FclShopEntry* e = fclShopGetEntry(type);
  // Counts the leading catalogue rows that the hero's level opens: with minimums 1, 10 and 20,
  // level 12 gives 2.
  int32_t open = 0;
  if (e) {
    const FclShopCatalogRow* rows = at<FclShopCatalogRow>(e->catalog);
    if (!rows && e->catalogCount > 0) open = 1;  // the walk counts its first step before reading a row
    while (rows && open < e->catalogCount && rows[open].minLevel <= hero_level()) ++open;
  }
  out->a = static_cast<uint8_t>(open);
  const int32_t rank = link_rank(fclShopSocialLink(type));
  if (rank > 10) Q_Assert(kSource, 348);
  out->b = static_cast<uint8_t>(rank);
  out->c = static_cast<uint16_t>(FUN_003f2510());
  int32_t index = 0;
  FUN_003f01d0(e, 0, &index);
  // With no regular row chosen the position is -1, which is stored as 0xFFFFFFFF.
  out->d = static_cast<uint32_t>(index);
}
// Departure: "vip" for "iip": it fills the record and gives no result, which its caller does not
// read ("v" and "i" make the same signature word).
QZ_NATIVE(0x3EFF00, FUN_003eff00, "vip");

int32_t fclShopHasSale(int32_t type) {
  // Choice: the type report uses the shop rules' type line; a negative type is refused the same way.
  if (type < 0 || type >= kTypeCount) {
    Q_Assert(kSource, 185);
    return 0;
  }
  if (type > kFclShopDrugstore) return 0;
  int32_t index = -1;
  FUN_003f01d0(fclShopEntryOf(type), 1, &index);  // dated sale rows first, then undated ones
  return index >= 0 ? 1 : 0;
}

int32_t FUN_003f2f70(GuestAddress list, int32_t type, int32_t filter) {
  if (const GuestAddress user = nmCmdListUserArea(list)) {
    *qz_guest_ptr<uint16_t>(user + 4) = static_cast<uint16_t>(type);
    *qz_guest_ptr<uint16_t>(user + 6) = static_cast<uint16_t>(type);
  }
  // Mend: a type outside 0-8 is reported and offers nothing (it indexed past the table).
  if (type < 0 || type >= kTypeCount) {
    Q_Assert(kSource, 185);
    return 0;
  }
  // The check flag stops at the first item that would be offered, and the false keeps the stock
  // source word as it was.
  return fclShopAddOffer(list, type, filter << 10 | kFclShopAddCheck, false);
}
QZ_NATIVE(0x3F2F70, FUN_003f2f70, "iiii");

int32_t fclShopCompareListRows(const GuestAddress* a, const GuestAddress* b) {
  const FclShopItem& x = fclShopListRowOf(*a)->item;
  const FclShopItem& y = fclShopListRowOf(*b)->item;
  // Rows are ordered by subtype, lowest first, then by the key with the highest first, then by id
  // with the highest first. The id settles ties, so different items do not compare equal.
  if (const int32_t d = static_cast<int32_t>(x.userClass & 0xFF) - static_cast<int32_t>(y.userClass & 0xFF)) return d;
  if (const int32_t d = key_of(y) - key_of(x)) return d;
  return static_cast<int32_t>(y.id) - static_cast<int32_t>(x.id);
}

GuestAddress fclShopPickLine(GuestAddress lineList, int32_t mode) {
  if (!lineList) return 0;
  // The line list is a count followed by the address of its rows.
  const int32_t count = static_cast<int32_t>(qz_guest_read32(lineList));
  const GuestAddress rows = qz_guest_read32(lineList + 4);
  const int32_t type = open_type();
  // Three shop types have a link here. For the rest -1 gives rank 0, so the link test below does
  // not hold back their lines.
  const int32_t link = type == 0 ? 15 : type == 8 ? 2 : type == 4 ? 3 : -1;
  for (int32_t i = 0; rows && i < count; ++i) {
    const GuestAddress a = rows + sizeof(FclShopLineRow) * static_cast<uint32_t>(i);
    const FclShopLineRow* line = qz_guest_ptr<FclShopLineRow>(a);
    // Lines with bit 0 or bit 2 are for the time before the link has a rank.
    if ((line->flags & 0x05) && link_rank(link) != 0) continue;
    if (line->flag != 0xFFFF && !datGetFlag(line->flag)) continue;
    if (!fclShopCheckAvailability(&line->condition, mode)) continue;
    // A line with bit 1 uses up its event flag, so it is not chosen again until the flag is set
    // anew. This comes after the other tests, so a line that was passed over keeps its flag.
    if ((line->flags & 0x02) && line->flag != 0xFFFF) datSetFlag(line->flag, 0);
    return a;
  }
  return 0;
}

GuestAddress fclShopGetTier(GuestAddress data, int32_t link) {
  const FclShopData* d = at<FclShopData>(data);
  if (!d || !d->tiers) {
    Q_Assert(kSource, 412);
    return 0;
  }
  int32_t rank = link_rank(link);
  if (rank > 10) {
    Q_Assert(kSource, 418);
    rank = 10;  // Choice: a rank above 10 reads the row of rank 10.
  }
  // A link that has not started reads row 0, so a caller gets a row at any rank.
  return d->tiers + sizeof(FclShopTierRow) * static_cast<uint32_t>(rank > 0 ? rank : 0);
}

const FclShopCatalogRow* fclShopNextCatalogRow(const FclShopEntry* entry, int32_t* position) {
  // Mend: a null position is reported and gives no row (it was dereferenced).
  if (!position) {
    Q_Assert(kSource, 315);
    return nullptr;
  }
  if (!entry || *position >= entry->catalogCount || !entry->catalog) return nullptr;
  // The position moves on just when a row is returned. A caller that starts at 0 and repeats until
  // null sees the rows in table order.
  return at<FclShopCatalogRow>(entry->catalog) + (*position)++;
}

const FclShopStockRow* FUN_003f00d0(const void* rowList, int32_t mode, int32_t* index) {
  if (!rowList) {
    if (index) *index = -1;
    return nullptr;
  }
  const auto* list = static_cast<const uint8_t*>(rowList);
  int32_t count;
  GuestAddress rows;
  // The list is read as two words, a count and then the address of the rows, copied out because
  // the argument is an untyped pointer.
  std::memcpy(&count, list, 4);
  std::memcpy(&rows, list + 4, 4);
  return first_row(at<FclShopStockRow>(rows), count, mode, index);
}
QZ_NATIVE(0x3F00D0, FUN_003f00d0, "ppip");
