// The trade node: the Antique's offers of one item for up to two kinds of required items, listed
// with the hero's counts, marked new against the previous snapshot, confirmed and exchanged.
#include <cstdio>
#include <cstring>

#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_antique.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Event/Fcl/fcl_shop_trade_kit.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

const FclShopTradeCalls& t() { return fclShopTradeCalls(); }
const FclShopCalls& s() { return fclShopCalls(); }

constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
constexpr const char* kShopSource = "src/Event/Fcl/fclShop";
constexpr int32_t kCueDecide = 1, kCueBack = 2, kCueTraded = 6, kCueBuzzer = 8;
constexpr int32_t kMesCannotHold = 9, kMesConfirm = 16;
constexpr int32_t kStateFirstSet = 69, kStateSecondSet = 71;
constexpr int32_t kOwnedMax = 99, kBagEntries = 300, kHero = 1, kLinkAntique = 3, kMaxRank = 10;
constexpr int32_t kKindCounted = 4;

using fcl_trade::ask;
using fcl_trade::message_closed;
using fcl_trade::shop_of;
using fcl_trade::sound;
using fcl_trade::step_done;
FclShopTradeWork* work_of(void* node) {
  const GuestAddress w = fcl_trade::work_of(node);
  return w ? qz_guest_ptr<FclShopTradeWork>(w) : nullptr;
}

// The requirement fields of a trade row: item A, count A, item B, count B.
int16_t* needs(FclShopListRow* r) { return r->item.stats; }

int32_t kind_of(int32_t id) {
  int32_t kind = -1;
  datGetItemRecord(id, &kind);
  return kind;
}

// Adds the rows of the rank table's entries 1 to the rank.
void add_rank_rows(GuestAddress list, int32_t rank) {
  const GuestAddress table = qz_guest_read32(kFclOfferRankTable);
  const int32_t count = static_cast<int32_t>(qz_guest_read32(kFclOfferRankCount));
  for (int32_t k = 1; k <= rank; ++k) {
    if (k > count) {
      Q_Assert(kMiscSource, 479);
      continue;  // Mend: an entry beyond the rank table is not read.
    }
    if (table) fclShopAddOfferRows(list, qz_guest_ptr<const FclShopOfferSet>(table + 8u * static_cast<uint32_t>(k)));
  }
}

GuestAddress new_list(int32_t type, int32_t second) {
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclShopListWork), 5, 26);
  if (!list) return 0;
  FclShopListWork* w = fclShopListWorkOf(list);
  w->type = static_cast<int16_t>(type);
  w->mode = second ? kFclListTrade71 : kFclListTrade69;
  return list;
}

// The row's requirements, one per item: a row asking twice for one item asks for both counts.
struct Need {
  int16_t item;
  int32_t count;
};
int needs_of(FclShopListRow* r, Need out[2]) {
  const int16_t* n = needs(r);
  int k = 0;
  for (int i = 0; i < 4; i += 2) {
    if (n[i] == 0) continue;
    if (k == 1 && out[0].item == n[i]) out[0].count += n[i + 1];
    else out[k++] = {n[i], n[i + 1]};
  }
  return k;
}

// Whether the hero holds every requirement of the row. Mend: a required piece of equipment counts
// only when the hero does not wear it, as the trade takes only those; and the two requirements
// of one item are counted together (each alone once passed where the hero held one).
bool requirements_held(FclShopListRow* r) {
  Need need[2];
  const int k = needs_of(r, need);
  for (int i = 0; i < k; ++i)
    if (fclShopCountGivable(need[i].item) < need[i].count) return false;
  return true;
}

// Whether the trade of the row can still be made: the requirements held and room for the item.
bool can_trade(FclShopListRow* r) {
  if (!requirements_held(r)) return false;
  const int32_t kind = kind_of(r->item.id);
  if (kind >= 0 && kind < kKindCounted) return datCountEquipments(kHero) < kBagEntries;
  return fclShopCountOwned(r->item.id) < kOwnedMax;
}

// Mend: the requirements are taken before the item is given, and a take that fails gives nothing
// (the item came first and a failed take went unnoticed). Each take is whole or nothing, and the
// requirements were found held just before, so a second take does not fail after a first.
bool trade(FclShopTradeWork* w) {
  FclShopListRow* r = fclShopListRowOf(w->confirmed);
  Need need[2];
  const int k = needs_of(r, need);
  bool taken = true;
  for (int i = 0; i < k && taken; ++i) taken = t().addItem(need[i].item, -need[i].count) >= 0;
  if (taken) t().addItem(r->item.id, 1);
  fclShopRefreshOfferRows(w->list);
  return taken;
}

void run_state(FclShopTradeWork* w) {
  const GuestAddress list = w->list;
  switch (w->state) {
    case 1:
      nmCmdListUnlockInput(list);
      w->state = 2;
      [[fallthrough]];
    case 2:
      if (const GuestAddress node = static_cast<GuestAddress>(nmCmdListGetConfirmed(list))) {
        w->confirmed = node;
        nmCmdListLockInput(list);
        const FclShopListRow* r = fclShopListRowOf(node);
        if (r->flags & kFclShopRowUnbuyable) {
          sound(kCueBuzzer);
          w->state = r->item.owned < kOwnedMax ? 1 : 3;
        } else {
          sound(kCueDecide);
          w->state = 5;
        }
      } else if (nmCmdListIsCancelled(list)) {
        w->state = 0;
        sound(kCueBack);
        FUN_003c6f50(list);
        w->flags |= kFclShopNodeResultReady;
      }
      break;
    case 3:
      s().mes_request(kMesCannotHold);
      w->state = 4;
      [[fallthrough]];
    case 4:
      if (message_closed()) w->state = 1;
      break;
    case 5: {
      char name[40];
      const char* item = datGetItemName(fclShopListRowOf(w->confirmed)->item.id, 2);
      std::snprintf(name, sizeof name, "%s", item ? item : "");
      s().mes_set_string(0, name);
      ask(kMesConfirm);
      w->state = 6;
    }
      [[fallthrough]];
    case 6:
      if (!message_closed()) break;
      if (s().mes_choice() == 0) {
        // Mend: a trade whose requirements are gone or whose item has no room is refused with the
        // cannot-hold message and changes nothing (the console took the requirements regardless).
        if (can_trade(fclShopListRowOf(w->confirmed)) && trade(w)) {
          sound(kCueTraded);
        } else {
          sound(kCueBuzzer);
          w->state = 3;
          break;
        }
      }
      w->state = 1;
      break;
    default: break;
  }
}

}  // namespace

int32_t fclShopAddOfferRows(GuestAddress list, const FclShopOfferSet* set) {
  if (!list || !set || !set->offers) return 0;
  for (int32_t i = 0; i < set->count; ++i) {
    FclShopOffer o;
    std::memcpy(&o, qz_g2h(set->offers + 14u * static_cast<uint32_t>(i)), sizeof o);
    if (o.flag != 0 && datGetFlag(o.flag) != 1) continue;
    if (o.item == 0 || o.countA == 0) continue;
    const int32_t number = *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
    const GuestAddress node = nmCmdListAddItem(list, number, sizeof(FclShopListRow), 0);
    if (!node) continue;
    qz_guest_write32(node + kNmNodeKey, static_cast<uint32_t>(static_cast<uint16_t>(o.item)));
    FclShopListRow* r = fclShopListRowOf(node);
    *r = {};
    fclShopMakeItemFromId(&r->item, o.item);
    int16_t* n = needs(r);
    n[0] = o.itemA;
    n[1] = o.countA;
    n[2] = o.itemB;
    n[3] = o.countB;
    fclShopRefreshOfferRow(0, node);
  }
  return 0;
}

int32_t fclShopRefreshOfferRow(GuestAddress, GuestAddress node) {
  if (!node) return 0;
  FclShopListRow* r = fclShopListRowOf(node);
  r->item.owned = static_cast<int16_t>(fclShopCountOwned(r->item.id));
  if (r->item.owned >= kOwnedMax) r->flags |= kFclShopRowUnbuyable;
  if (needs(r)[1] == 0) Q_Assert(kMiscSource, 5560);
  if (!requirements_held(r)) r->flags |= kFclShopRowUnbuyable;
  return 0;
}

int32_t fclShopRefreshOfferRows(GuestAddress list) {
  for (GuestAddress n = list ? qz_guest_read32(list + kNmListHead) : 0; n; n = qz_guest_read32(n + kNmNodeNext))
    fclShopRefreshOfferRow(0, n);
  return 0;
}

GuestAddress fclShopCreatePreviousTradeList(int32_t type, int32_t second) {
  DatStockSnapshot snap{};
  dat0017d6d0(type, &snap);
  const uint32_t now = FUN_003f2510();
  fclShopSetSubtypeFlags(snap.c);
  const GuestAddress list = new_list(type, second);
  if (list && second) {
    fclShopAddOfferRows(list, qz_guest_ptr<const FclShopOfferSet>(kFclOfferSetSecond));
  } else if (list) {
    fclShopAddOfferRows(list, qz_guest_ptr<const FclShopOfferSet>(kFclOfferSetFirst));
    add_rank_rows(list, snap.b);
  }
  fclShopSetSubtypeFlags(now);
  return list;
}

void fclShopMarkNewOffers(GuestAddress fresh, GuestAddress old) {
  if (!fresh || !old) return;  // Mend: a missing list compares as nothing new.
  for (GuestAddress n = qz_guest_read32(fresh + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
    FclShopListRow* row = fclShopListRowOf(n);
    const GuestAddress match = nmListFindNodeByKey(old, old + kNmListHeader, row->item.id);
    if (!match) {
      row->flags |= kFclShopRowNew;
      continue;
    }
    if (std::memcmp(needs(row), needs(fclShopListRowOf(match)), 8) != 0) row->flags |= kFclShopRowNew;
    nmListRemoveAndFreeNode(old, old + kNmListHeader, match);
  }
}

GuestAddress fclShopCreateTradeList(int32_t type, int32_t second) {
  const GuestAddress list = new_list(type, second);
  if (!list) return 0;
  if (second) {
    fclShopAddOfferRows(list, qz_guest_ptr<const FclShopOfferSet>(kFclOfferSetSecond));
  } else {
    fclShopAddOfferRows(list, qz_guest_ptr<const FclShopOfferSet>(kFclOfferSetFirst));
    if (datSocialLinkLevelIsNotZero(kLinkAntique)) {
      const int32_t rank = static_cast<uint8_t>(datGetSocialLinkLevel(kLinkAntique));
      if (rank != 0) {
        if (rank > kMaxRank) Q_Assert(kMiscSource, 348);
        add_rank_rows(list, rank);
      }
    }
    t().rollSnapshots(type);
    const GuestAddress old = fclShopCreatePreviousTradeList(type, 0);
    fclShopMarkNewOffers(list, old);
    if (old) nmCmdListDestroy(old);
  }
  nmCmdListRequestOpen(list);
  fcl_trade::set_look(list, fclShopBuyListCallbacks(kFclShopAntique), 57, 72, 10, 5);
  return list;
}

int32_t fclShopTradeNodeInit(void* sequence, void* node) {
  FclShopTradeWork* w = work_of(node);
  const FclShopContext* shop = shop_of(sequence);
  if (!w || !shop) return 0;
  if (shop->state == kStateFirstSet) w->list = fclShopCreateTradeList(shop->type, 0);
  else if (shop->state == kStateSecondSet) w->list = fclShopCreateTradeList(shop->type, 1);
  else Q_Assert(kShopSource, 3783);
  w->state = 1;
  w->flags |= kFclShopNodeHeld;
  return 0;
}

int32_t fclShopTradeNodeDestroy(void*, void* node) {
  FclShopTradeWork* w = work_of(node);
  if (!w) return 0;
  if (w->list) nmCmdListDestroy(w->list);
  w->list = 0;
  return 0;
}

void* fclShopTradeNodeUpdate(void*, void* node) {
  FclShopTradeWork* w = work_of(node);
  if (!w || (w->flags & kFclShopNodeHeld)) return nullptr;
  // Mend: a node started outside the trade states has no list and ends at once.
  if (!w->list || fclShopStepList(w->list)) return step_done();
  run_state(w);
  return nullptr;
}

int32_t fclShopTradeNodeDraw(void*, void* node) {
  FclShopTradeWork* w = work_of(node);
  if (!w || (w->flags & kFclShopNodeHeld)) return 0;
  if (w->list) nmCmdListDraw(w->list);
  return 0;
}

void* FUN_003ec030(int32_t request) { return fcl_trade::release_held(&FclShopContext::tradeNode, request); }

QZ_PATCH(0x6A7110, fclShopTradeNodeInit, "ipp");
QZ_PATCH(0x6A7114, fclShopTradeNodeDestroy, "ipp");
QZ_PATCH(0x6A7118, fclShopTradeNodeUpdate, "ppp");
QZ_PATCH(0x6A711C, fclShopTradeNodeDraw, "ipp");
QZ_NATIVE(0x3EC030, FUN_003ec030, "pi");
