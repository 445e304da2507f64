// The sell node: a list of what the hero owns that the shop takes (pieces of equipment and
// counted items), a quantity or a confirmation, and the payment; a sold row is updated or goes.
#include <cstring>

#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Event/Fcl/fcl_shop_trade_kit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

const FclShopTradeCalls& t() { return fclShopTradeCalls(); }
const FclShopCalls& s() { return fclShopCalls(); }

constexpr int32_t kCueDecide = 1, kCueBack = 2, kCueBuzzer = 8;
constexpr int32_t kMesConfirm = 6, kMesWorn = 10;
// Both ends of the counted id range are included, so fclShopCreateSellList tries 224 ids, 4000 up
// to and including 4223.
constexpr int32_t kHero = 1, kFirstCounted = 4000, kLastCounted = 4223;

using fcl_trade::ask;
using fcl_trade::message_closed;
using fcl_trade::set_total;
using fcl_trade::shop_of;
using fcl_trade::sound;
using fcl_trade::step_done;
// Null when the node has no work area; the callers return early in that case.
FclShopSellWork* work_of(void* node) {
  const GuestAddress w = fcl_trade::work_of(node);
  return w ? qz_guest_ptr<FclShopSellWork>(w) : nullptr;
}


struct Position {
  int32_t x, y;
};
// The screen position passed to set_look. Types without a case of their own get 22, 67.
Position position(int32_t type) {
  switch (type) {
    case kFclShopWeapon:
    case kFclShopDrugstore: return {42, 80};
    case kFclShopAccessory: return {42, 74};
    default: return {22, 67};
  }
}

// The row is refreshed last because fclShopRefreshSellRow counts again what the hero owns, so the
// goods must already be gone. It may take the confirmed row off the list.
void sale(FclShopSellWork* w) {
  t().addMoney(w->quantity.item.price, w->quantity.quantity);
  t().removeItem(&w->quantity.item, w->quantity.quantity);
  fclShopRefreshSellRow(w->list, w->confirmed);
}

// State 1 rearms the list and 2 waits for a choice. From there 3 and 4 refuse a worn piece, 5 and
// 6 run the quantity window, 7 and 8 ask for a confirmation, and all of these return to 1. State 0
// is the end and matches no case.
void run_state(FclShopSellWork* w) {
  const GuestAddress list = w->list;
  FclShopQuantity& q = w->quantity;
  switch (w->state) {
    case 1:
      nmCmdListUnlockInput(list);
      // The row of the last sale may have left the list, so its handle is dropped before a new
      // choice.
      w->confirmed = 0;
      w->state = 2;
      [[fallthrough]];
    case 2:
      if (const GuestAddress node = static_cast<GuestAddress>(nmCmdListGetConfirmed(list))) {
        w->confirmed = node;
        const FclShopListRow* r = fclShopListRowOf(node);
        // The equipped bit is tested first, so a worn piece gets its message even if it is also
        // flagged unbuyable. A row with only the unbuyable bit does nothing: no sound, and the
        // state stays 2.
        if (r->flags & kFclShopRowEquipped) {
          sound(kCueBuzzer);
          nmCmdListLockInput(list);
          w->state = 3;
        } else if (!(r->flags & kFclShopRowUnbuyable)) {
          sound(kCueDecide);
          q.item = r->item;
          // A piece of equipment is sold singly, so it skips the quantity window and goes straight
          // to the yes or no question.
          if (r->item.userClass & kFclClassEquipment) {
            q.quantity = 1;
            nmCmdListLockInput(list);
            w->state = 7;
          } else {
            t().subtitle(5);
            t().quantityOpen(&q, 1);
            t().listInactive(list);
            nmCmdListLockInput(list);
            w->state = 5;
          }
        }
      } else if (nmCmdListIsCancelled(list)) {
        FUN_003c6f50(list);
        // The sequence driver's take accepts this bit while the node still runs. State 0 then
        // keeps run_state idle.
        w->flags |= kFclShopNodeResultReady;
        sound(kCueBack);
        w->state = 0;
      }
      break;
    case 3:
      s().mes_request(kMesWorn);
      w->state = 4;
      break;
    case 4:
      if (message_closed()) w->state = 1;
      break;
    case 5: w->state = 6; [[fallthrough]];
    case 6: {
      const int32_t r = t().quantityUpdate(&q);
      if (r == 0) break;
      // 0 means the window is still open and 2 ends it without a sale; any other value sells.
      // State 1 unlocks the list in both cases.
      if (r == 2) nmCmdListUnlockInput(list);
      else sale(w);
      t().listActive(list);
      t().subtitle(4);
      w->state = 1;
      break;
    }
    case 7: {
      // Only equipment gets here, with quantity 1, so a piece priced 250 shows a total of 250.
      const int32_t total = q.quantity * q.item.price;
      t().setPrice(total);
      set_total(total);
      ask(kMesConfirm);
      w->state = 8;
      break;
    }
    case 8:
      if (!message_closed()) break;
      // Choice 0 sells; any other answer keeps the piece. The shown price goes back to 0 either
      // way.
      if (s().mes_choice() == 0) sale(w);
      t().setPrice(0);
      w->state = 1;
      break;
    default: break;
  }
}

}  // namespace

GuestAddress fclShopCreateSellList(int32_t type) {
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclShopListWork), 5, 26);
  if (!list) return 0;
  FclShopListWork* w = fclShopListWorkOf(list);
  w->type = static_cast<int16_t>(type);
  w->mode = kFclListSell;
  // Equipment rows go in first, and the counted items below continue the numbering from the list's
  // count: after 3 pieces the first item gets number 4.
  fclShopAddOwnedEquipRows(list, 0x7FFFF);
  for (int32_t id = kFirstCounted; id <= kLastCounted; ++id) {
    const int32_t count = datGetItemCount(kHero, id);
    if (count == 0 || !FUN_003f98f0(id)) continue;
    const DatUsableRecord* card = datGetSkillCardRecord(id);
    // Mend: an id without a card record is not offered (the console read address 0).
    if (!card) continue;
    const int32_t number = *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
    const GuestAddress node = nmCmdListAddItem(list, number, sizeof(FclShopListRow), 0);
    if (!node) continue;
    FclShopListRow* r = fclShopListRowOf(node);
    *r = {};
    r->item.id = static_cast<uint16_t>(id);
    uint32_t mask;
    int32_t price;
    // The card's first four bytes are the mask that FUN_003f1a10 turns into the class; the price
    // lies at byte 12.
    std::memcpy(&mask, card, 4);
    std::memcpy(&price, reinterpret_cast<const uint8_t*>(card) + 12, 4);
    r->item.userClass = FUN_003f1a10(mask);
    r->item.owned = static_cast<int16_t>(count);
    // The shop pays a quarter, rounded down, but at least 1: a price of 1000 gives 250, 7 gives 1,
    // and 3 gives 0, which is raised to 1.
    const int32_t quarter = price >> 2;
    r->item.price = quarter < 2 ? 1 : quarter;
  }
  nmCmdListSortItems(list, qz_fn_h2g_sig(reinterpret_cast<const void*>(FUN_003f9cb0), "ipp"), 0);
  nmCmdListRequestOpen(list);
  const Position p = position(type);
  fcl_trade::set_look(list, fclShopSellListCallbacks(type), p.x, p.y, 20, 10);
  return list;
}

// Does nothing for a zero node. Once the owned count reaches 0 the row is removed, so the caller
// must not use the node afterwards.
int32_t fclShopRefreshSellRow(GuestAddress list, GuestAddress node) {
  if (!node) return 0;
  FclShopListRow* r = fclShopListRowOf(node);
  if (r->item.userClass & kFclClassCounted) {
    r->item.owned = static_cast<int16_t>(fclShopCountOwned(r->item.id));
  } else {
    // Equipment is tracked by slot, so its count is 1 while the slot holds something and 0 once it
    // is empty.
    r->item.owned = datGetEquipmentId(kHero, r->item.slot) != 0 ? 1 : 0;
  }
  if (r->item.owned == 0) nmCmdListRemoveItem(list, node);
  return 0;
}

int32_t fclShopSellNodeInit(void* sequence, void* node) {
  FclShopSellWork* w = work_of(node);
  const FclShopContext* shop = shop_of(sequence);
  if (!w || !shop) return 0;
  w->list = fclShopCreateSellList(shop->type);
  w->state = 1;
  // While this bit is set, update and draw return early, so the list is built but neither steps
  // nor shows.
  w->flags |= kFclShopNodeHeld;
  return 0;
}

int32_t fclShopSellNodeDestroy(void*, void* node) {
  FclShopSellWork* w = work_of(node);
  if (!w) return 0;
  if (w->list) nmCmdListDestroy(w->list);
  // Cleared so that a second call does not destroy the same list again.
  w->list = 0;
  return 0;
}

void* fclShopSellNodeUpdate(void*, void* node) {
  FclShopSellWork* w = work_of(node);
  if (!w || (w->flags & kFclShopNodeHeld)) return nullptr;
  // Mend: a node whose list could not be made ends at once.
  if (!w->list || fclShopStepList(w->list)) return step_done();
  run_state(w);
  return nullptr;
}

int32_t fclShopSellNodeDraw(void*, void* node) {
  FclShopSellWork* w = work_of(node);
  if (!w || (w->flags & kFclShopNodeHeld)) return 0;
  if (w->list) nmCmdListDraw(w->list);
  // Called in every state, not just 5 and 6, and after the list.
  t().quantityDraw(&w->quantity);
  return 0;
}

void* FUN_003eacb0(int32_t request) { return fcl_trade::release_held(&FclShopContext::sellNode, request); }

// The four words from 0x6A70B0 are the descriptor that the sequence driver passes when it creates
// the sell node, in the order init, destroy, update, draw.
QZ_PATCH(0x6A70B0, fclShopSellNodeInit, "ipp");
QZ_PATCH(0x6A70B4, fclShopSellNodeDestroy, "ipp");
QZ_PATCH(0x6A70B8, fclShopSellNodeUpdate, "ppp");
QZ_PATCH(0x6A70BC, fclShopSellNodeDraw, "ipp");
QZ_NATIVE(0x3EACB0, FUN_003eacb0, "pi");
