// The request counter's take and cancel nodes: the request list (rows, sorting, per-frame work,
// destruction) and the two node state machines that take a request or drop one for a fee.
#include "Event/Fcl/fcl_shop_request_list.h"

#include <initializer_list>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_trade_kit.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

const FclShopCalls& s() { return fclShopCalls(); }
using fcl_trade::ask;
using fcl_trade::message_closed;
using fcl_trade::sound;

constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2, kCuePage = 5, kCueBuzzer = 8;
// Both runs of flags are indexed by request id. The seen flags start 113 before the done flags, so
// the two stay apart for ids up to 112.
constexpr int32_t kFlagDone = 4464, kFlagSeen = 4351;
// kSuspended holds back a node's update as well as its draw, so its list cannot finish closing
// while the bit is set.
constexpr uint8_t kLeft = 0x01, kSuspended = 0x02;
constexpr int32_t kMaxTaken = 3;
// The console executable's number format of the message strings.
constexpr GuestAddress kMessageNumberFormat = 0x7CD7C8;
// The first two are the addresses at which the QZ_NATIVE lines at the end bind
// fclShopCompareRequestRows and fclShopDestroyRequestRow, so both places have to change together.
constexpr GuestAddress kCompareFn = 0x405DB0, kRowExitFn = 0x405A90, kListDrawFn = 0x407180, kItemDrawFn = 0x407210;

FclShopRequestWork* work_of(void* node) {
  const GuestAddress w = fcl_trade::work_of(node);
  return w ? qz_guest_ptr<FclShopRequestWork>(w) : nullptr;
}
// Gives 3 for a completed request, 2 when its condition fails and 1 otherwise. Unlike
// fclShopGetRequestState it does not tell whether the request is taken; fclShopRefreshRequestRow
// looks that up itself.
int32_t state_of(int32_t request) {
  if (datGetFlag(kFlagDone + request)) return 3;
  const GuestAddress condition = fclShopGetRequestAvailability(request);
  if (!fclShopCheckAvailability(qz_guest_ptr<const FclShopCondition>(condition), 0)) return 2;
  return 1;
}
GuestAddress add_row(GuestAddress list, int32_t request) {
  // Keys count from 1: the first row of an empty list gets 1.
  const int32_t key = *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
  const GuestAddress item = nmCmdListAddItem(list, key, sizeof(FclShopRequestRow), 0);
  if (!item) return 0;
  FclShopRequestRow* r = fclShopRequestRowOf(item);
  *r = {};
  r->request = static_cast<int16_t>(request);
  // The row owns this stream, and fclShopDestroyRequestRow releases it.
  r->panels = fclPanelStreamCreate(0);
  return item;
}
void number_string(int32_t slot, int32_t value) {
  char text[32];
  qzpf_snprintf(text, sizeof text, qz_guest_ptr<const char>(kMessageNumberFormat), 0, value);
  s().mes_set_string(slot, text);
}
// The list's per-frame work, or the node's end once the list has closed.
bool list_closed(FclShopRequestWork* w) { return !w->list || fclShopUpdateRequestList(w->list) == 1; }
void leave(FclShopRequestWork* w) {
  // Neither state machine has a case for 0, so the node ignores input while the list closes and
  // ends once list_closed reports it.
  w->state = 0;
  sound(kCueBack);
  FUN_003c6f50(w->list);
  w->flags |= kLeft;
}

// States 1 and 2 of both nodes: input unlocked once, then the confirmed row, remembered (0
// without one).
GuestAddress pick(FclShopRequestWork* w) {
  // The messages and refusals return to state 1, so unlocking here undoes the lock set when a row
  // was confirmed.
  if (w->state == 1) {
    nmCmdListUnlockInput(w->list);
    w->state = 2;
  }
  const GuestAddress item = static_cast<GuestAddress>(nmCmdListGetConfirmed(w->list));
  // Kept because the question and its answer are handled in later frames, which still need to know
  // the row.
  if (item) w->confirmed = item;
  return item;
}

// States 1 and 2 choose a row, 3 and 4 ask, 5 and 6 show the deadline, and 7 and 8 tell the player
// that three requests are already taken. One case runs per call, so a message is requested in one
// frame and waited for from the next.
void run_take(FclShopRequestWork* w) {
  const GuestAddress list = w->list;
  switch (w->state) {
    case 1:
    case 2:
      if (const GuestAddress item = pick(w)) {
        // A computed row is completed, unavailable or already taken. Input is left unlocked and
        // the state stays 2, so the player can simply move on.
        if (fclShopRequestRowOf(item)->flags & kFclRequestRowComputed) {
          sound(kCueBuzzer);
        } else if (datCountRequests() >= kMaxTaken) {
          sound(kCueDecide);
          nmCmdListLockInput(list);
          w->state = 7;
        } else {
          nmCmdListLockInput(list);
          sound(kCueDecide);
          w->state = 3;
        }
      } else if (nmCmdListIsCancelled(list)) {
        leave(w);
      }
      break;
    case 3:
      w->state = 4;
      ask(1);
      break;
    case 4: {
      if (!message_closed()) break;
      // Choice 0 goes ahead; any other answer returns to the list with nothing changed.
      if (s().mes_choice() != 0) {
        w->state = 1;
        break;
      }
      const int32_t request = fclShopRequestRowOf(w->confirmed)->request;
      if (fclShopAcceptRequest(request)) {
        // The request now has a slot, so the refresh marks the row as computed and confirming it
        // again gives the buzzer.
        fclShopRefreshRequestRow(0, w->confirmed);
        w->state = 5;
      } else {
        w->state = 1;
      }
      break;
    }
    case 5: {
      w->state = 6;
      const int32_t request = fclShopRequestRowOf(w->confirmed)->request;
      number_string(0, fclShopGetRequestEndMonth(request));
      number_string(1, fclShopGetRequestEndDay(request));
      const int32_t standing = fclShopGetRequestDeadlineStanding(request);
      // Message 4 is for a deadline that is today, 3 for a request without one and 2 for the rest.
      s().mes_request(standing == 2 ? 4 : standing == 3 ? 3 : 2);
      break;
    }
    case 6:
    case 8:
      if (message_closed()) w->state = 1;
      break;
    case 7:
      w->state = 8;
      s().mes_request(5);
      break;
    default: break;
  }
}

// Whole-number division: a fee of 501 costs 250. The question and the charge both come from here,
// so they agree.
uint32_t half_fee(GuestAddress item) { return fclShopGetRequestFee(fclShopRequestRowOf(item)->request) / 2; }

// States 1 and 2 choose a row, 3 and 4 ask with half the fee as the figure, 5 and 6 show the
// closing message and then drop the request, and 9 decides whether the list stays open.
void run_cancel(FclShopRequestWork* w, FclShopContext* shop) {
  const GuestAddress list = w->list;
  switch (w->state) {
    case 1:
    case 2:
      if (pick(w)) {
        sound(kCueDecide);
        w->state = 3;
        nmCmdListLockInput(list);
      } else if (nmCmdListIsCancelled(list)) {
        leave(w);
      }
      break;
    case 3:
      w->state = 4;
      number_string(0, static_cast<int32_t>(half_fee(w->confirmed)));
      ask(6);
      // The last argument follows the question: 0 as it opens, 2 when it is declined and 1 once
      // the request has been dropped.
      s().play_panel(shop, 2, 0);
      [[fallthrough]];
    case 4:
      if (!message_closed()) break;
      if (s().mes_choice() != 0) {
        w->state = 1;
        s().play_panel(shop, 2, 2);
      } else {
        w->state = 5;
      }
      break;
    case 5:
      w->state = 6;
      s().mes_request(7);
      break;
    case 6: {
      if (!message_closed()) break;
      // The fee and the cancellation both read the request id from the row, so the row is removed
      // after them. confirmed is then cleared because the item it named is gone.
      datAddMoney(-static_cast<int32_t>(half_fee(w->confirmed)));
      fclShopCancelRequest(fclShopRequestRowOf(w->confirmed)->request);
      nmCmdListRemoveItem(list, w->confirmed);
      w->confirmed = 0;
      w->state = 9;
      s().play_panel(shop, 2, 1);
      break;
    }
    case 9:
      // With nothing left to cancel, the list closes by itself, without the back cue or kLeft.
      // That bit therefore marks an exit the player chose.
      if (datCountRequests() > 0) {
        w->state = 1;
      } else {
        w->state = 0;
        FUN_003c6f50(list);
      }
      break;
    default: break;
  }
}

int32_t init(void* node, int32_t mode) {
  FclShopRequestWork* w = work_of(node);
  if (!w) return 0;
  // Mode 0 builds the list for taking and mode 1 the one for cancelling. If creation fails the
  // list is 0, and the first update that is not suspended ends the node.
  w->list = fclShopCreateRequestList(0, mode);
  w->state = 1;
  return 0;
}
int32_t destroy(void* node) {
  FclShopRequestWork* w = work_of(node);
  if (!w) return 0;
  fclShopRequestListDestroy(w->list);
  // Cleared so that a repeated destroy does nothing, as fclShopRequestListDestroy returns at once
  // for 0.
  w->list = 0;
  return 0;
}
int32_t draw(void* node) {
  const FclShopRequestWork* w = work_of(node);
  if (w && !(w->flags & kSuspended) && w->list) nmCmdListDraw(w->list);
  return 0;
}

}  // namespace

FclShopRequestListExtra* fclShopRequestListExtraOf(GuestAddress list) {
  const GuestAddress user = nmCmdListUserArea(list);
  return user ? qz_guest_ptr<FclShopRequestListExtra>(user) : nullptr;
}

FclShopRequestRow* fclShopRequestRowOf(GuestAddress item) {
  // The row lies two steps away: the item's node leads to its data, and that to the user area. A
  // zero item or a missing user area gives null.
  const GuestAddress user = item ? qz_guest_read32(qz_guest_read32(item + kNmNodeData) + kNmItemUser) : 0;
  return user ? qz_guest_ptr<FclShopRequestRow>(user) : nullptr;
}

// ---- The request list ----

GuestAddress fclShopCreateRequestList(int32_t, int32_t mode) {
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclShopRequestListExtra), 5, 28);
  if (!list) return 0;
  FclShopRequestListExtra* x = fclShopRequestListExtraOf(list);
  *x = {};
  if (mode == 0) {
    fclShopFillRequestRows(list);
  } else {
    const int32_t taken = datCountRequests();
    for (int32_t slot = 0; slot < taken; ++slot) {
      const DatRequestSlot* taken_slot = datGetRequestSlotValue(slot);
      // Mend: a slot the data store cannot give is skipped rather than read through null.
      if (!taken_slot) continue;
      // These requests all have a slot, so fclShopRefreshRequestRow would mark every row as
      // computed. The state is written directly instead.
      if (const GuestAddress item = add_row(list, taken_slot->id))
        fclShopRequestRowOf(item)->state = static_cast<int16_t>(state_of(taken_slot->id));
    }
    x->flags |= kFclRequestCancelList;
  }
  // Runs after the last row is in, because it orders what is there at that moment; a row added
  // later would need another sort.
  fclShopSortRequestList(list);
  x->panels = fclPanelStreamCreate(0);
  nmCmdListRequestOpen(list);
  nmCmdListSetExitCallback(list, kRowExitFn);
  nmCmdListSetDrawCallback(list, kListDrawFn);
  nmCmdListSetItemCallback(list, kItemDrawFn);
  nmCmdListSetPosition(list, 0, 0);
  const GuestAddress rec = qz_guest_read32(list + kNmListExtra);
  *qz_guest_ptr<int16_t>(rec + kNmCmdFadeInLength) = 10;
  *qz_guest_ptr<int16_t>(rec + kNmCmdFadeOutLength) = 10;
  // Starts each of the eight panels, 0 to 7, once in this order. fclShopUpdateRequestList asks for
  // panel 1 again every frame, with 1 as the last argument.
  for (int32_t kind : {6, 1, 0, 2, 5, 4, 3, 7}) fclShopStartRequestListPanel(list, kind, 0);
  return list;
}

void fclShopFillRequestRows(GuestAddress list) {
  const int32_t count = static_cast<int32_t>(qz_guest_read32(kFclRequestCountWord));
  for (int32_t id = 0; id < count; ++id) {
    if (!fclShopIsRequestListed(id)) continue;
    // A row that cannot be made is passed over and the remaining ids are still tried.
    if (const GuestAddress item = add_row(list, id)) fclShopRefreshRequestRow(0, item);
  }
}

int32_t fclShopRefreshRequestRow(int32_t, GuestAddress item) {
  FclShopRequestRow* r = fclShopRequestRowOf(item);
  if (!r) return 0;
  const int32_t id = r->request;
  const int32_t state = state_of(id);
  // A row stays open for taking when its state is 1 and no slot holds it; it then keeps the state
  // 0 that add_row gave it. Flags are set here but not cleared, so a computed row stays computed
  // through later refreshes.
  if (state != 1 || datFindRequestSlot(id)) {
    r->flags |= kFclRequestRowComputed;
    r->state = static_cast<int16_t>(state);
  } else if (!datGetFlag(kFlagSeen + id)) {
    r->marks |= kFclRequestRowNew;
  }
  return 0;
}

// Returns 1 once nmCmdListUpdate gives 3, which both nodes take as the list having closed. The
// panel streams of the list and its rows are advanced before that call.
int32_t fclShopUpdateRequestList(GuestAddress list) {
  if (!list) return 0;
  if (const FclShopRequestListExtra* x = fclShopRequestListExtraOf(list); x && x->panels) fclPanelStreamUpdate(x->panels);
  for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
    if (const FclShopRequestRow* r = fclShopRequestRowOf(n); r && r->panels) fclPanelStreamUpdate(r->panels);
  const int32_t result = nmCmdListUpdate(list);
  // Asked after the update, so the cue belongs to the movement of this same frame.
  if (nmCmdListGetMovedUp(list) || nmCmdListGetMovedDown(list)) sound(kCueMove);
  if (nmCmdListWasPagedUp(list) || nmCmdListWasPagedDown(list)) sound(kCuePage);
  fclShopStartRequestListPanel(list, 1, 1);
  // Resting the cursor on a row is enough to mark its request as seen. The row's own new mark is
  // not touched, so it stays until the list is built again.
  if (const GuestAddress cursor = qz_guest_read32(list + kNmListCursor))
    datSetFlag(kFlagSeen + fclShopRequestRowOf(cursor)->request, 1);
  return result == 3 ? 1 : 0;
}

void fclShopRequestListDestroy(GuestAddress list) {
  if (!list) return;
  // The stream's handle is stored in the list's own user area, so it has to be released before the
  // list goes. The streams of the rows are left to the exit callback.
  if (FclShopRequestListExtra* x = fclShopRequestListExtraOf(list); x && x->panels) {
    fclPanelStreamDestroy(x->panels);
    x->panels = 0;
  }
  nmCmdListDestroy(list);
}

int32_t fclShopDestroyRequestRow(int32_t, void* item) {
  if (FclShopRequestRow* r = fclShopRequestRowOf(qz_h2g(item)); r && r->panels) {
    fclPanelStreamDestroy(r->panels);
    // Cleared so that a second call for the same row does not destroy the stream again.
    r->panels = 0;
  }
  return 0;
}

void fclShopSortRequestList(GuestAddress list) { nmCmdListSortItems(list, kCompareFn, 0); }

int32_t fclShopCompareRequestRows(const GuestAddress* first, const GuestAddress* second) {
  const auto number = [](const GuestAddress* item) {
    return static_cast<int32_t>(fclShopRequestRecord(fclShopRequestRowOf(*item)->request)->listNumber);
  };
  // Subtracting the first from the second puts higher list numbers first: for 12 and 7 the result
  // is -5, which by the usual rule for such functions places the 12 ahead.
  return number(second) - number(first);
}

// ---- The nodes ----

int32_t fclShopQuestNodeInit(void*, void* node) { return init(node, 0); }
int32_t fclShopQuestCancelNodeInit(void*, void* node) { return init(node, 1); }
int32_t fclShopQuestNodeDestroy(void*, void* node) { return destroy(node); }
int32_t fclShopQuestCancelNodeDestroy(void*, void* node) { return destroy(node); }
int32_t fclShopQuestNodeDraw(void*, void* node) { return draw(node); }
int32_t fclShopQuestCancelNodeDraw(void*, void* node) { return draw(node); }

void* fclShopQuestNodeUpdate(void*, void* node) {
  FclShopRequestWork* w = work_of(node);
  if (!w || (w->flags & kSuspended)) return nullptr;
  // Mend: a node whose list could not be made ends at once.
  if (list_closed(w)) return fcl_trade::step_done();
  // Comes after list_closed because that call also runs the list's frame, and the confirm and
  // cancel read in run_take depend on it.
  run_take(w);
  return nullptr;
}

void* fclShopQuestCancelNodeUpdate(void* sequence, void* node) {
  FclShopRequestWork* w = work_of(node);
  if (!w || (w->flags & kSuspended)) return nullptr;
  // Mend: a node whose list could not be made ends at once.
  if (list_closed(w)) return fcl_trade::step_done();
  // The shop is looked up for this node alone, because dropping a request plays a shop panel and
  // taking one does not.
  run_cancel(w, fcl_trade::shop_of(sequence));
  return nullptr;
}

// Each node fills four consecutive words: init, destroy, update, draw. The letters give the return
// type and then the arguments, i for an integer and p for a pointer, so they have to follow any
// change to a signature.
QZ_PATCH(0x6A7140, fclShopQuestNodeInit, "ipp");
QZ_PATCH(0x6A7144, fclShopQuestNodeDestroy, "ipp");
QZ_PATCH(0x6A7148, fclShopQuestNodeUpdate, "ppp");
QZ_PATCH(0x6A714C, fclShopQuestNodeDraw, "ipp");
QZ_PATCH(0x6A7170, fclShopQuestCancelNodeInit, "ipp");
QZ_PATCH(0x6A7174, fclShopQuestCancelNodeDestroy, "ipp");
QZ_PATCH(0x6A7178, fclShopQuestCancelNodeUpdate, "ppp");
QZ_PATCH(0x6A717C, fclShopQuestCancelNodeDraw, "ipp");
QZ_NATIVE(0x405DB0, fclShopCompareRequestRows, "ipp");
QZ_NATIVE(0x405A90, fclShopDestroyRequestRow, "iip");
