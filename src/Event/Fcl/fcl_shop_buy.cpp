// The buy node: the shop's offer as a list, a purchase by quantity or by confirmation, the offer
// to wear a new piece with its comparison panel, the party's worn equipment on L1 and R1, the
// keeper's remark and the social link's step after each purchase; and the buy list itself,
// which the data store also asks in probe mode whether a shop has anything new.
#include <cstring>

#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Event/Fcl/fcl_shop_trade_kit.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// The default routes to the rest of the shop code. The buy code calls through sCalls, so
// fclShopUseTradeCalls can swap the whole set at once.
const FclShopTradeCalls kOwn = {
    nmCmdListUpdate,        fclShopQuantityOpen,   fclShopQuantityPanelUpdate, fclShopQuantityPanelDraw,
    fclShopAddMoney,        fclShopAddItem,        fclShopRemoveItem,          fclShopRefreshRowStates,
    fclShopMoneyNodeSetPrice, fclShopMoneyNodeFade, fclShopSubtitleRequest,    fclShopListSetInactive,
    fclShopListSetActive,   fclShopPartyListCreate, fclShopPartyListDestroy,   fclShopPartyListOpen,
    fclShopPartyListUpdate, fclShopPartyListDraw,  fclShopPartyListRefreshMember, FUN_003f39a0,
    FUN_003f3e60,           FUN_003f3dc0,          FUN_0017d610,
};
const FclShopTradeCalls* sCalls = &kOwn;
const FclShopTradeCalls& t() { return *sCalls; }
const FclShopCalls& s() { return fclShopCalls(); }

constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2, kCuePage = 5, kCueEquip = 7, kCueBuzzer = 8;
constexpr int32_t kMesSoldOut = 2, kMesConfirm = 4, kMesBagFull = 9, kMesEquipped = 15;
constexpr int32_t kHero = 1, kBagEntries = 300;
// Screen panels hidden and shown around the party view.
constexpr int32_t kPanelList = 5, kPanelParty = 8, kShow = 0, kHide = 1;
constexpr uint16_t kPadL1 = 0x0004, kPadR1 = 0x0008;

using fcl_trade::ask;
using fcl_trade::message_closed;
using fcl_trade::set_total;
using fcl_trade::shop_of;
using fcl_trade::sound;
using fcl_trade::step_done;
FclShopBuyWork* work_of(void* node) {
  const GuestAddress w = fcl_trade::work_of(node);
  return w ? qz_guest_ptr<FclShopBuyWork>(w) : nullptr;
}

// The comparison's one fade step: ten frames in, ten frames out.
void fade_step(FclShopComparison* c) {
  // Frame n of ten gives n * 255 / 10 with the fraction cut: 25 at frame 1, 127 at frame 5, 255 at
  // frame 10.
  auto in = [](int32_t n) { return static_cast<int16_t>(static_cast<int32_t>(qzpc_ee_div(static_cast<float>(n * 255), 10.0f))); };
  // The way out counts down from 255: 229 at frame 1 and 0 at frame 10.
  auto out = [](int32_t n) {
    return static_cast<int16_t>(static_cast<int32_t>(qzpc_ee_add(255.0f, qzpc_ee_div(static_cast<float>(-255 * n), 10.0f))));
  };
  switch (c->fade) {
    case 1:
      c->fade = 2;
      c->counter = 1;
      c->alpha = in(c->counter);
      break;
    case 2:
      ++c->counter;
      c->alpha = in(c->counter);
      // The tenth frame has just reached 255. Step 5 has no case below, so the panel then holds
      // its alpha until something sets the fade to 3.
      if (c->counter == 10) {
        c->fade = 5;
        c->counter = 0;
      }
      break;
    case 3:
      c->fade = 4;
      c->counter = 1;
      c->alpha = out(c->counter);
      break;
    case 4:
      ++c->counter;
      c->alpha = out(c->counter);
      if (c->counter == 10) {
        c->flags &= ~kFclComparisonVisible;
        c->counter = 0;
      }
      break;
    default: break;
  }
}

// The question of the equip offer by the new piece's slot.
int32_t equip_question(uint32_t userClass) {
  const int32_t slot = fclShopClassSlot(userClass);
  return slot == 0 ? 12 : slot == 3 ? 14 : 13;
}

// The hero's node payload of the party view (the first node of its member list).
GuestAddress hero_payload(GuestAddress party) {
  const GuestAddress list = party ? qz_guest_read32(party) : 0;
  // Each hop tests the address before it, so a view without a list, or with an empty one, gives 0
  // instead of a read through a null address.
  const GuestAddress head = list ? qz_guest_read32(list + kNmListHead) : 0;
  return head ? qz_guest_read32(head + kNmNodeData) : 0;
}

struct Geometry {
  int32_t x, y;
};
Geometry geometry(int32_t type) {
  switch (type) {
    case kFclShopCompany: return {42, 58};
    case kFclShopAntique: return {57, 67};
    case kFclShopSouvenir:
    case kFclShopLot:
    case kFclShopCombine: return {22, 67};
    default: return {42, 80};
  }
}

// Choosing a row (state 2).
void choose(FclShopBuyWork* w, FclShopContext* shop) {
  const GuestAddress list = w->list;
  // A confirmed row is handled first and ends the call, then a cancel, then the shoulder buttons,
  // so one frame acts on one input.
  if (const GuestAddress node = static_cast<GuestAddress>(nmCmdListGetConfirmed(list))) {
    w->confirmed = node;
    const FclShopListRow* r = fclShopListRowOf(node);
    // Sold out has to be tested before unbuyable: fclShopRefreshRowState marks a sold-out row with
    // both flags, and the other order would give the buzzer without the sold-out message.
    if (r->flags & kFclShopRowSoldOut) {
      w->state = 7;
      nmCmdListLockInput(list);
      sound(kCueBuzzer);
    } else if (r->flags & kFclShopRowUnbuyable) {
      // The state stays at 2 and the input stays unlocked, so the player can pick another row at
      // once.
      sound(kCueBuzzer);
    } else if (r->item.userClass & kFclClassEquipment) {
      // Equipment is bought one piece at a time, so it skips the quantity panel and goes to the
      // confirmation. The row's item is copied because the later states work from this copy.
      w->quantity.item = r->item;
      w->quantity.quantity = 1;
      nmCmdListLockInput(list);
      // A full bag leads through states 5 and 6, the message, and back to state 1, which unlocks
      // the list again. No money has moved by then.
      if (datCountEquipments(kHero) == kBagEntries) {
        w->state = 5;
        sound(kCueBuzzer);
        t().setPrice(0);
      } else {
        w->state = 9;
        sound(kCueDecide);
        t().setPrice(w->quantity.item.price);
      }
    } else {
      w->state = 3;
      sound(kCueDecide);
      t().subtitle(3);
      // The item must be in place before the quantity panel opens on it. The price shown is worked
      // out afterwards, from the quantity the panel then holds.
      w->quantity.item = r->item;
      t().quantityOpen(&w->quantity, 0);
      t().listInactive(list);
      nmCmdListLockInput(list);
      t().setPrice(w->quantity.quantity * w->quantity.item.price);
    }
    return;
  }
  if (nmCmdListIsCancelled(list)) {
    // State 0 has no case in run_state, so the node does nothing more there while the list closes.
    w->state = 0;
    FUN_003c6f50(list);
    w->flags |= kFclShopNodeResultReady;
    sound(kCueBack);
    return;
  }
  const uint16_t pressed = fcl_trade::pressed();
  // The party view exists just for the weapon and accessory shops, the same two types for which
  // the init creates it. Any other shop ignores both buttons.
  if ((nmCmdListGetStatus(list) & 1) && (pressed & (kPadL1 | kPadR1)) && shop &&
      (shop->type == kFclShopWeapon || shop->type == kFclShopAccessory)) {
    w->state = 11;
    nmCmdListRequestClose(list);
    t().moneyFade(3);
    t().moneyFade(1);
  }
}

// One step of the purchase per frame. Goods bought by quantity go 3, 4, 17; equipment goes 9, 10
// and, when wearing it is offered, 13 to 16 before 17. From 17 the keeper's remark leads to 21,
// which returns to 1, or passes through 19 and 20 to rest in 0 after a rank-up.
void run_state(FclShopBuyWork* w, FclShopContext* shop, bool partyClosed) {
  const GuestAddress list = w->list;
  FclShopQuantity& q = w->quantity;
  const int32_t type = shop ? shop->type : -1;
  switch (w->state) {
    case 1:
      // The list was asked to close when the equip offer began, so coming back here has to fade
      // the comparison out and reopen it. Without the flag the list is still open and needs just
      // its input back.
      if (w->flags & kFclBuyComparing) {
        w->flags &= ~kFclBuyComparing;
        w->comparison.fade = 3;
        nmCmdListRequestOpen(list);
      }
      nmCmdListUnlockInput(list);
      w->confirmed = 0;
      w->state = 2;
      // Falling through lets the list be read in the same frame in which it is unlocked.
      [[fallthrough]];
    case 2: choose(w, shop); break;
    case 3: w->state = 4; [[fallthrough]];
    case 4: {
      const int32_t r = t().quantityUpdate(&q);
      // 0 means the panel is still in use and 2 that the player backed out. Any other result is a
      // purchase.
      if (r == 0) break;
      if (r == 2) {
        nmCmdListUnlockInput(list);
      } else {
        // The unit price goes in negated with the quantity beside it. The rows are refreshed last,
        // because whether a row can be bought depends on the money left and the number owned.
        t().addMoney(-q.item.price, q.quantity);
        t().addItem(q.item.id, q.quantity);
        t().refreshRows(list);
      }
      t().listActive(list);
      t().subtitle(2);
      w->state = r == 2 ? 1 : 17;
      break;
    }
    case 5:
      s().mes_request(kMesBagFull);
      w->state = 6;
      break;
    case 6:
    case 8:
      if (message_closed()) w->state = 1;
      break;
    case 7:
      s().mes_request(kMesSoldOut);
      w->state = 8;
      break;
    case 9:
      set_total(q.quantity * q.item.price);
      ask(kMesConfirm);
      w->state = 10;
      break;
    case 10:
      if (!message_closed()) break;
      // Choice 0 accepts. Anything else returns to the list before money or bag is touched.
      if (s().mes_choice() != 0) {
        w->state = 1;
        break;
      }
      t().addMoney(-q.item.price, q.quantity);
      // The bag slot of the new piece is kept because state 14 puts it on by that slot, not by
      // item id.
      w->bagSlot = t().addItem(q.item.id, q.quantity);
      t().refreshRows(list);
      if ((type == kFclShopWeapon || type == kFclShopAccessory) && (func_001712d0(q.item.id) & 0x20)) {
        // The comparison copies what the hero wears now, so it has to start before state 14
        // changes the equipment.
        fclShopComparisonStart(&w->comparison, &q.item);
        nmCmdListRequestClose(list);
        w->state = 13;
      } else {
        w->state = 17;
      }
      t().setPrice(0);
      break;
    case 11:
      // The party view waits until both status bits, 1 and 4, are clear, so it does not open while
      // the list is still on its way out.
      if (nmCmdListGetStatus(list) & 5) break;
      t().partyOpen(w->party);
      s().play_panel(shop, kPanelList, kHide);
      s().play_panel(shop, kPanelParty, kShow);
      w->state = 12;
      [[fallthrough]];
    case 12:
      // partyClosed was worked out by the update before this call. Leaving the view undoes the
      // steps that opened it: the two panels swap back, the list reopens and the money display
      // gets its opposite pair of fades.
      if (!partyClosed) break;
      s().play_panel(shop, kPanelList, kShow);
      s().play_panel(shop, kPanelParty, kHide);
      nmCmdListRequestOpen(list);
      t().moneyFade(2);
      t().moneyFade(0);
      w->state = 1;
      break;
    case 13:
      ask(equip_question(q.item.userClass));
      // The mark is set here alone. It tells state 1 that there is a comparison to fade out and a
      // list to reopen.
      w->flags |= kFclBuyComparing;
      w->state = 14;
      break;
    case 14:
      if (!message_closed()) break;
      // Declining skips the equipping and its message. The purchase stands and still earns the
      // remark and the link step.
      if (s().mes_choice() != 0) {
        w->state = 17;
        break;
      }
      sound(kCueEquip);
      datSetEquipmentIdx(kHero, fclShopClassSlot(q.item.userClass), w->bagSlot);
      // The party view holds its own picture of the hero's gear, so it is refreshed after the
      // change. Shops without the view have 0 here.
      if (w->party) t().partyRefresh(kHero, hero_payload(w->party));
      w->state = 15;
      break;
    case 15:
      s().mes_request(kMesEquipped);
      w->state = 16;
      break;
    case 16:
      if (message_closed()) w->state = 17;
      break;
    case 17: {
      // -1 means that the keeper has nothing to say about this item, and the link step follows
      // directly.
      const int32_t m = fclShopGetBoughtGradeMessage(type, q.item.id);
      if (m == -1) {
        w->state = 21;
        break;
      }
      s().mes_request(m);
      w->state = 18;
      break;
    }
    case 18:
      if (message_closed()) w->state = 21;
      break;
    case 19: {
      const int32_t m = s().tier_message(type, 0);
      if (m != -1) s().mes_request(m);
      w->state = 20;
      break;
    }
    case 20:
      if (!message_closed()) break;
      FUN_003c6f50(list);
      w->flags |= kFclShopNodeResultReady;
      // The rank-up itself is left to the shop: the node reports its result and marks the shop
      // record.
      if (shop) shop->flags |= kFclShopRankUpPending;
      w->state = 0;  // Choice: the node rests while the list closes, so the step runs once.
      break;
    case 21:
      // The points go in first, so the rank-up test already counts this purchase.
      s().add_link_points(type, q.item.id);
      w->state = s().link_rank_up(type) ? 19 : 1;
      break;
    default: break;
  }
}

}  // namespace

// Passing null puts the built-in routes back.
void fclShopUseTradeCalls(const FclShopTradeCalls* calls) { sCalls = calls ? calls : &kOwn; }
const FclShopTradeCalls& fclShopTradeCalls() { return *sCalls; }

// ---- The buy list ----

void* fclShopCreateBuyList(int32_t type, int32_t variant) {
  if (type > 8) Q_Assert(kMiscSource, 185);
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclShopListWork), type == kFclShopCompany ? 4 : 5, 26);
  if (!list) return nullptr;
  FclShopListWork* w = fclShopListWorkOf(list);
  w->type = w->mode = static_cast<int16_t>(type);
  // The two low bits of the variant become filter bits 10 and 11 of the add flags, so variant 2
  // gives 0x800. Bit 2 of the variant is the probe mode and is kept out of them.
  const int32_t filter = (variant & 3) << 10;
  // A type outside 0-8 has no catalogue row: its list stays empty.
  if (const FclShopEntry* shop = fclShopEntryOf(type)) {
    fclShopAddOffer(list, type, filter | kFclShopAddUnique, true);
    // The sale comes after the offer because it looks its items up among the rows already in the
    // list and then reprices them.
    if (const FclShopStockRow* sale = fclShopChooseStockRow(shop->sale, shop->saleCount)) FUN_003f2320(list, sale);
  }
  // The company shop takes no part in the snapshots, so the probe bit has no effect there and a
  // real list comes back.
  if (type != kFclShopCompany) {
    if (variant & 4) {
      const GuestAddress snapshot = t().snapshotList(type, 1, variant);
      // The probe builds the offer just to compare it, then destroys both lists. It returns before
      // the snapshots are rolled, so asking does not use up what is new.
      int32_t found = 0;
      if (snapshot) {
        found = t().snapshotHasNew(list, snapshot);
        nmCmdListDestroy(snapshot);
      }
      nmCmdListDestroy(list);
      // The marker's address merely stands for yes. A caller that sets the probe bit must test it
      // against null and not treat it as a list.
      static uint8_t marker;
      return found == 1 ? &marker : nullptr;
    }
    t().rollSnapshots(type);
    // The earlier offer is fetched after the roll, and its list is needed no longer than it takes
    // to mark the new rows.
    if (const GuestAddress previous = t().snapshotList(type, 0, variant)) {
      t().snapshotMarkNew(list, previous);
      nmCmdListDestroy(previous);
    }
  }
  nmCmdListSortItems(list, qz_fn_h2g_sig(reinterpret_cast<const void*>(fclShopCompareListRows), "ipp"), 0);
  nmCmdListRequestOpen(list);
  const Geometry g = geometry(type);
  fcl_trade::set_look(list, fclShopBuyListCallbacks(type), g.x, g.y, type == kFclShopAntique ? 10 : 20, 10);
  // The caller gets a host pointer. The node's init turns it back into the engine address that its
  // work stores.
  return qz_g2h(list);
}

// ---- Comparison ----

void fclShopComparisonStart(FclShopComparison* c, const FclShopItem* item) {
  // Clearing first resets the counter, alpha and flags left from an earlier purchase. The worn
  // piece is taken from the slot the new item would fill, so the two can be compared.
  std::memset(c, 0, sizeof *c);
  const int32_t slot = fclShopClassSlot(item->userClass);
  fclShopMakeItemFromEquipSlot(kHero, &c->worn, datGetEquipmentIdx(kHero, slot));
  c->item = *item;
  c->flags |= kFclComparisonVisible;
  c->fade = 1;
}
void fclShopComparisonUpdate(FclShopComparison* c) { fade_step(c); }
void fclShopComparisonDraw(FclShopComparison* c) {
  switch (fclShopOpenType()) {
    case kFclShopWeapon: fclShopComparisonDrawWeapon(c); break;
    case kFclShopAccessory: FUN_003fc540(c); break;
    default: break;
  }
}
void FUN_003fbf10(FclShopComparison* c) { c->fade = 3; }

int32_t fclShopGetBoughtGradeMessage(int32_t type, int32_t item) {
  if (type != kFclShopWeapon && type != kFclShopAntique) return -1;
  const FclShopEntry* shop = fclShopEntryOf(type);
  if (!shop || !shop->data) return -1;
  const GuestAddress tier = fclShopGetTier(shop->data, fclShopSocialLink(type));
  if (!tier) return -1;
  const int32_t grade = FUN_003f0ec0(item);
  // Grades run from 1 to 3 and the row's messages from 0, so grade 2 reads grade[1]. Any other
  // grade has no remark.
  if (grade < 1 || grade > 3) return -1;
  return qz_guest_ptr<const FclShopTierRow>(tier)->grade[grade - 1];
}

// ---- The node ----

int32_t fclShopBuyNodeInit(void* sequence, void* node) {
  FclShopBuyWork* w = work_of(node);
  const FclShopContext* shop = shop_of(sequence);
  if (!w || !shop) return 0;
  // Shop states 44, 45 and 46 become variants 0, 1 and 2, which select the filter bits of the
  // list.
  if (shop->state >= 44 && shop->state <= 46)
    w->list = qz_h2g(fclShopCreateBuyList(shop->type, shop->state - 44));
  w->party = shop->type == kFclShopWeapon || shop->type == kFclShopAccessory ? t().partyCreate(shop->type) : 0;
  w->state = 1;
  // Update and draw do nothing while the node is held. Request 0 of FUN_003ea560 releases it.
  w->flags |= kFclShopNodeHeld;
  return 0;
}

int32_t fclShopBuyNodeDestroy(void*, void* node) {
  FclShopBuyWork* w = work_of(node);
  if (!w) return 0;
  if (w->list) nmCmdListDestroy(w->list);
  if (w->party) t().partyDestroy(w->party);
  // Zeroing both addresses means a second destroy finds nothing to free.
  w->list = w->party = 0;
  return 0;
}

void* fclShopBuyNodeUpdate(void* sequence, void* node) {
  FclShopBuyWork* w = work_of(node);
  if (!w || (w->flags & kFclShopNodeHeld)) return nullptr;
  // Mend: a node started outside the buy states has no list and ends at once.
  if (!w->list) return step_done();
  // A nonzero result ends the node before run_state can touch the list again.
  if (fclShopStepList(w->list)) return step_done();
  const bool partyClosed = w->party && t().partyUpdate(w->party) != 0;
  run_state(w, shop_of(sequence), partyClosed);
  // The fade runs after the states, so a comparison started or dismissed in this frame takes its
  // first step at once.
  fade_step(&w->comparison);
  return nullptr;
}

int32_t fclShopBuyNodeDraw(void* sequence, void* node) {
  FclShopBuyWork* w = work_of(node);
  if (!w || (w->flags & kFclShopNodeHeld)) return 0;
  if (w->list) nmCmdListDraw(w->list);
  if (w->party) t().partyDraw(w->party);
  t().quantityDraw(&w->quantity);
  const FclShopContext* shop = shop_of(sequence);
  const int32_t type = shop ? shop->type : -1;
  if (type == kFclShopWeapon) fclShopComparisonDrawWeapon(&w->comparison);
  else if (type == kFclShopAccessory) FUN_003fc540(&w->comparison);
  return 0;
}

// Bodies of the registry that no shop code calls.
int32_t FUN_003ea560(int32_t request) {
  const FclShopContext* shop = fclShopRecord();
  const GuestAddress node = shop ? shop->buyNode : 0;
  const GuestAddress work = node ? nmSeqNodeGetWork(node) : 0;
  if (!work) return 0;
  FclShopBuyWork* w = qz_guest_ptr<FclShopBuyWork>(work);
  if (request == 0) w->flags &= ~kFclShopNodeHeld;
  // Request 1 asks whether the buy list holds a sale. A node without a list answers 0.
  if (request == 1) return w->list && (fclShopListWorkOf(w->list)->flags & kFclListHasSale) ? 1 : 0;
  return 0;
}

QZ_PATCH(0x6A7070, fclShopBuyNodeInit, "ipp");
QZ_PATCH(0x6A7074, fclShopBuyNodeDestroy, "ipp");
QZ_PATCH(0x6A7078, fclShopBuyNodeUpdate, "ppp");
QZ_PATCH(0x6A707C, fclShopBuyNodeDraw, "ipp");
QZ_NATIVE(0x3EA560, FUN_003ea560, "ii");
QZ_NATIVE(0x3FBF10, FUN_003fbf10, "vp");
QZ_HOSTFN(fclShopCompareListRows, "ipp");
