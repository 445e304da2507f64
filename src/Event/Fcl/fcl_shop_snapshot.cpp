// The shop's stock snapshots as lists: what a shop offered when a stored snapshot was taken,
// rebuilt from the catalogue with the subtype flags of that time, and the comparisons by item id
// that tell whether a list brings something new and mark its new rows.
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Kernel/process.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"

namespace {

constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
constexpr int32_t kTypeCount = 9, kMaxRank = 10;

template <class T>
const T* at(GuestAddress a) {
  return a ? qz_guest_ptr<const T>(a) : nullptr;
}

// Adds what the shop offered at the snapshot: its regular row, its open catalogue rows and the
// tier rows up to its rank, without level or condition tests.
void add_snapshot(GuestAddress list, const FclShopEntry* shop, const DatStockSnapshot& s, int32_t flags) {
  const uint32_t row = s.d;
  if (row < static_cast<uint32_t>(shop->regularCount) && shop->regular)
    fclShopAddStockRowItems(list, at<FclShopStockRow>(shop->regular) + row, flags);
  const int32_t open = s.a < shop->catalogCount ? s.a : shop->catalogCount;
  const FclShopCatalogRow* catalog = at<FclShopCatalogRow>(shop->catalog);
  for (int32_t i = 0; catalog && i < open; ++i)
    fclShopAddEntryListItems(list, at<FclShopStockEntry>(catalog[i].entries), catalog[i].count, flags);
  const FclShopData* data = at<FclShopData>(shop->data);
  const FclShopTierRow* tiers = data ? at<FclShopTierRow>(data->tiers) : nullptr;
  // Mend: a stored rank above 10 opens the rows up to 10 (the table holds no more).
  const int32_t rank = s.b > kMaxRank ? kMaxRank : s.b;
  for (int32_t r = 1; tiers && r <= rank; ++r)
    fclShopAddEntryListItems(list, at<FclShopStockEntry>(tiers[r].entries), tiers[r].count, flags);
}

// The walk shared by the comparisons: each row of the new list takes one old node of its item
// away; `missing` sees the rows without one and says whether to stop there.
template <class Missing>
int32_t walk(GuestAddress fresh, GuestAddress old, Missing missing) {
  if (!fresh || !old) return 0;  // Mend: a missing list compares as nothing new.
  for (GuestAddress n = qz_guest_read32(fresh + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
    FclShopListRow* row = fclShopListRowOf(n);
    const GuestAddress match = nmListFindNodeByKey(old, old + kNmListHeader, row->item.id);
    if (!match) {
      if (missing(row)) return 1;
      continue;
    }
    nmListRemoveAndFreeNode(old, old + kNmListHeader, match);
  }
  return 0;
}

}  // namespace

GuestAddress FUN_003f39a0(int32_t type, int32_t which, int32_t filter) {
  const bool known = type >= 0 && type < kTypeCount;
  DatStockSnapshot s{};
  // Mend: a type outside 0-8 reads no snapshot (it read past the stored ones).
  if (known && which == 1) FUN_0017d700(type, 0, &s);
  else if (known) dat0017d6d0(type, &s);
  const uint32_t now = FUN_003f2510();
  fclShopSetSubtypeFlags(s.c);
  if (!known) Q_Assert(kMiscSource, 185);
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclShopListWork), 5, 26);
  // Mend: the probe's filter value 4 keeps only its list filter (bit 2 would make every add a check).
  const int32_t flags = (filter & 3) << 10 | kFclShopAddUnique | kFclShopAddNoLimit;
  const FclShopEntry* shop = known ? fclShopEntryOf(type) : nullptr;
  if (list && shop) add_snapshot(list, shop, s, flags);
  fclShopSetSubtypeFlags(now);
  return list;
}

GuestAddress FUN_003f3970(int32_t type, int32_t filter) { return FUN_003f39a0(type, 0, filter); }

int32_t FUN_003f3e60(GuestAddress fresh, GuestAddress old) {
  return walk(fresh, old, [](FclShopListRow*) { return true; });
}

int32_t FUN_003f3dc0(GuestAddress fresh, GuestAddress old) {
  walk(fresh, old, [](FclShopListRow* row) {
    row->flags |= kFclShopRowNew;
    return false;
  });
  return 0;
}
