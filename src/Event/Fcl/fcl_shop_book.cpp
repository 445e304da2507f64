// The compendium's book list and its two nodes: browsing the registered Semblans in arcana or
// level order, previewing one as a status card or a model, summoning a copy back into the hero's
// stock for its price, and writing changed stock Semblans back into the compendium.
#include "Event/Fcl/fcl_shop_book.h"

#include <cstdio>
#include <initializer_list>

#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Event/Fcl/fcl_shop_trade_kit.h"
#include "Event/Fcl/ps_model.h"
#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

// Panel records: type, size, start x, start y, target x, target y, third, third target, start
// alpha, target alpha, delay, length; kFclKeep keeps the panel's current value.
const FclPanelRecord sFclBookPanelTemplate[28] = {
    {0, 0, -100, 0, 0, 0, 0, 0, 0, 255, 0, 10},              // 0
    {0, 0, kFclKeep, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 5},      // 1
    {0, 0, 100, 0, 0, 0, 0, 0, 0, 255, 0, 10},               // 2
    {0, 0, kFclKeep, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 5},      // 3
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},                    // 4
    {0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 18},                 // 5
    {0, 0, 400, 0, 0, 0, 0, 0, 0, 255, 0, 10},               // 6
    {0, 0, 0, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 4},             // 7
    {0, 0, -100, 0, 0, 0, 0, 0, 0, 255, 0, 10},              // 8
    {0, 0, 0, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 4},             // 9
    {0, 0, 100, 0, 0, 0, 0, 0, 0, 255, 0, 10},               // 10
    {0, 0, 0, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 4},             // 11
    {0, 0, -100, 0, 0, 0, 0, 0, 0, 255, 0, 10},              // 12
    {0, 0, 0, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 4},             // 13
    {0, 0, 100, 0, 0, 0, 0, 0, 0, 255, 0, 10},               // 14
    {0, 0, 0, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 4},             // 15
    {0, 0, -300, 0, 0, 0, 0, 0, 0, 255, 0, 10},              // 16
    {0, 0, 0, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 4},             // 17
    {0, 0, -300, 0, 0, 0, 0, 0, 0, 255, 0, 10},              // 18
    {0, 0, 0, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 4},             // 19
    {0, 0, 300, 0, 0, 0, 0, 0, 0, 255, 0, 10},               // 20
    {0, 0, 0, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 4},             // 21
    {0, 0, 100, 0, 0, 0, 0, 0, 0, 255, 0, 10},               // 22
    {0, 0, 0, 0, 60, 0, 0, 0, kFclKeep, 0, 0, 4},            // 23
    {0, 0, 300, 0, 0, 0, 0, 0, 0, 255, 0, 10},               // 24
    {0, 0, 0, 0, 60, 0, 0, 0, kFclKeep, 0, 0, 4},            // 25
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 10},                 // 26
    {0, 0, 0, 0, 0, 0, 0, 0, kFclKeep, 0, 0, 5},             // 27
};

namespace {

// Call table of the shop, fetched anew at each use. Screen panels and message windows are driven
// through it, and nothing here keeps a copy.
const FclShopCalls& s() { return fclShopCalls(); }
using fcl_trade::message_closed;
using fcl_trade::sound;

constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2, kCuePage = 5;
constexpr int32_t kMesSummon = 18, kMesNoMoney = 19, kMesSummoned = 20, kMesInStock = 21, kMesStockFull = 22;
constexpr int32_t kMesRegistPrompt = 23, kMesRegistOne = 24, kMesRegistered = 25, kMesRegistAll = 26,
                  kMesAllRegistered = 27, kMesNoneLeft = 29;
// Both bits are set on the registration prompt once it has been requested and cleared before it is
// released. The register-all question clears just the 0x4000000 bit.
constexpr uint32_t kPromptFlags = 0x4000000 | 0x100000;
constexpr int32_t kPriceFlag = 4889, kMoneyMax = 9999999;
constexpr uint32_t kFadeIn = 8, kFadeOut = 16, kRedraw = 4;
// Guest address of a word that holds the pointer to the name table, not of the table itself. Names
// are kNameBytes apart and indexed by Semblan id.
constexpr GuestAddress kSemblanNameTableWord = 0x7CE4E4;
constexpr uint32_t kNameBytes = 17;

FclShopContext* shop() { return fclShopRecord(); }
void screen(int32_t panel, int32_t mode) { s().play_panel(shop(), panel, mode); }

// Gives 0 for a missing or empty list, so the loops over first() and next() run zero times without
// a separate check.
GuestAddress first(GuestAddress list) { return list ? qz_guest_read32(list + kNmListHead) : 0; }
GuestAddress next(GuestAddress node) { return qz_guest_read32(node + kNmNodeNext); }
GuestAddress cursor(GuestAddress list) { return qz_guest_read32(list + kNmListCursor); }
GuestAddress record(GuestAddress list) { return qz_guest_read32(list + kNmListExtra); }
int32_t count(GuestAddress list) { return *qz_guest_ptr<uint16_t>(list + kNmListCount); }

KwlnTask* task(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
// Follows node, item record and Semblan address, and gives null as soon as one of them is missing.
// Callers therefore test one pointer instead of three.
const DatSemblan* semblan_of(GuestAddress node) {
  const FclBookItem* it = node ? fclShopBookItemOf(node) : nullptr;
  return it && it->semblan ? qz_guest_ptr<const DatSemblan>(it->semblan) : nullptr;
}
// The status preview's calls, skipped while the shop has no preview task.
void status_on(const FclBookList* b, uint32_t bits) {
  if (KwlnTask* t = task(b->status)) psStatusSetStateON(t, bits);
}
void status_show(const FclBookList* b, const DatSemblan* semblan) {
  if (KwlnTask* t = task(b->status)) psStatusSetPreview(t, semblan, nullptr);
}
void status_page(const FclBookList* b, int32_t page) {
  if (KwlnTask* t = task(b->status)) FUN_003c9e70(t, page);
}
int32_t status_page_now(const FclBookList* b) {
  KwlnTask* t = task(b->status);
  // Without a status task this reads as page 0, the same value as the page the registration
  // preview starts on.
  return t ? static_cast<int32_t>(FUN_003c9ee0(t)) : 0;
}

// The parameter hides the s() accessor inside this function, so the shop's call table can't be
// reached here.
int32_t arcana(const DatSemblan* s) { return datSemblanGetArcana(s->id); }
// The sort orders: arcana, level down, id; or level down, arcana, id.
int32_t compare(const GuestAddress* a, const GuestAddress* b, bool byArcana) {
  const DatSemblan* x = semblan_of(*a);
  const DatSemblan* y = semblan_of(*b);
  // Rows without a Semblan sort behind those that have one, and two such rows count as equal.
  if (!x || !y) return x ? -1 : (y ? 1 : 0);
  // Level is negated so that one ascending comparison serves all three keys. At equal arcana,
  // levels 10 and 20 become -10 and -20, and the level 20 entry comes first.
  const int32_t ka[3] = {arcana(x), -static_cast<int32_t>(x->level), x->id};
  const int32_t kb[3] = {arcana(y), -static_cast<int32_t>(y->level), y->id};
  // Indices into the key arrays: 0, 1, 2 for the arcana order and 1, 0, 2 for the level order. Id
  // is the last key in both, which gives entries of equal arcana and level a fixed order.
  const int order[3] = {byArcana ? 0 : 1, byArcana ? 1 : 0, 2};
  for (int i : order)
    if (ka[i] != kb[i]) return ka[i] < kb[i] ? -1 : 1;
  return 0;
}
int32_t compare_arcana(const GuestAddress* a, const GuestAddress* b) { return compare(a, b, true); }
int32_t compare_level(const GuestAddress* a, const GuestAddress* b) { return compare(a, b, false); }

// Appends a row behind the existing ones and gives it its own panel stream. That stream belongs to
// the row and is freed by fclShopBookListItemExit. Returns 0 when the list can't supply a node.
GuestAddress add_item(GuestAddress list, GuestAddress semblan, int32_t price) {
  const GuestAddress node = nmCmdListAddItem(list, count(list) + 1, sizeof(FclBookItem), 0);
  if (!node) return 0;
  FclBookItem* it = fclShopBookItemOf(node);
  *it = {0, semblan, price, fclPanelStreamCreate(list)};
  return node;
}

// Starts panel `type` on a stream with the motion of template record `rec`. A stream of 0 is
// skipped, which lets callers pass a stream that their list mode doesn't have.
void start_panel(GuestAddress stream, int32_t type, int32_t rec, int16_t delay) {
  if (!stream) return;
  // Works on a copy, because the type and delay written below vary by call while the template
  // table is shared.
  FclPanelRecord r = sFclBookPanelTemplate[rec];
  r.kind = static_cast<uint32_t>(type);
  r.delay = delay;
  const GuestAddress panel = fclPanelStreamStartPanel(stream, r.kind, r.extra);
  if (panel) fclPanelStreamApplyRecord(panel, &r);
}

// Advances the list's own panels, the detail panels when asked for, and then the stream of each
// row, whether or not the row is under the cursor.
void step_panels(GuestAddress list, bool detail) {
  const FclBookList* b = fclShopBookListOf(list);
  if (b->listPanels) fclPanelStreamUpdate(b->listPanels);
  if (detail && b->detailPanels) fclPanelStreamUpdate(b->detailPanels);
  for (GuestAddress n = first(list); n; n = next(n))
    if (const GuestAddress p = fclShopBookItemOf(n)->panels) fclPanelStreamUpdate(p);
}
// The list step shared by both modes: panels, the list, its sounds and the cursor highlight.
int32_t step_list(GuestAddress list, bool detail) {
  step_panels(list, detail);
  // The result is handed to both update functions, which take 3 as the sign that the list has
  // finished.
  const int32_t r = fclShopTradeCalls().listUpdate(list);
  if (nmCmdListGetMovedUp(list) || nmCmdListGetMovedDown(list)) sound(kCueMove);
  if (nmCmdListWasPagedUp(list) || nmCmdListWasPagedDown(list)) sound(kCuePage);
  // Restarts the highlight of the row under the cursor on each step. Record 5 runs from alpha 255
  // to 0 with length 18, so a row the cursor has left is no longer restarted and fades out.
  fclShopBookListPlayPanel(list, 2, 1);
  return r;
}

// Puts the Semblan's name into message string 0. That slot also carries the price, so this must
// run after the price question is over and before the message that shows the name is requested.
void set_name(const DatSemblan* semblan) {
  const GuestAddress names = qz_guest_read32(kSemblanNameTableWord);
  char text[kNameBytes + 1] = {};
  // The entry lies at 17 * id, so id 3 starts 51 bytes in. The buffer has one byte more than a
  // name for the terminator, and it stays empty when the table or the Semblan is missing.
  if (names && semblan) std::snprintf(text, sizeof text, "%s", qz_guest_ptr<const char>(names + kNameBytes * semblan->id));
  s().mes_set_string(0, text);
}

// Brings the preview in line with the cursor after a move or a change of view. It branches on
// b->view, so a caller that switches views must store the new view first.
void refresh(GuestAddress list) {
  FclBookList* b = fclShopBookListOf(list);
  const DatSemblan* sem = semblan_of(cursor(list));
  // The status view needs a redraw request. In the other view the model task is given the new
  // Semblan, provided both exist.
  if (b->view == 0) status_on(b, kRedraw);
  else if (KwlnTask* m = task(b->model); m && sem) psModelSetSemblan(m, sem->id);
  status_show(b, sem);
}

// Asks a question whose cursor starts on choice 1. Callers take choice 0 as consent and anything
// else as refusal, so confirming without moving the cursor declines.
void ask_second(int32_t record) {
  s().mes_request(record);
  s().mes_queue_choice(0);
  s().mes_default_choice(1);
}

}  // namespace

// The book's state lives inside the list's user area, so the pointer must not be used after the
// list is destroyed.
FclBookList* fclShopBookListOf(GuestAddress list) { return qz_guest_ptr<FclBookList>(nmCmdListUserArea(list)); }
// Two hops: the node's data word leads to the list item, and the item's user word leads to the
// 16-byte record. There is no check for 0, so callers test the node first.
FclBookItem* fclShopBookItemOf(GuestAddress node) {
  return qz_guest_ptr<FclBookItem>(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemUser));
}

// Price is 3 * sum * sum + 2000 over the five total stats. Five stats of 20 give a sum of 100 and
// a price of 32000, or 128000 while kPriceFlag is set.
int32_t fclShopBookPrice(const DatSemblan* entry) {
  uint32_t sum = 0;
  for (int32_t k = 0; k < 5; ++k) sum += static_cast<uint32_t>(datSemblanGetTotalStat(entry, k));
  // Signed 32-bit arithmetic with the console's wrap-around.
  int32_t price = static_cast<int32_t>(3u * sum * sum + 2000u);
  if (datGetFlag(kPriceFlag)) {
    price = static_cast<int32_t>(static_cast<uint32_t>(price) * 4u);
    // The cap belongs to the raised price alone; the base price is returned as computed.
    if (price >= kMoneyMax) price = kMoneyMax;
  }
  return price;
}

// Adds one row for each compendium id from 1 to 255 that has an entry. The row keeps the address
// of the entry itself, and its price is worked out once here, so later changes to the stats or to
// kPriceFlag don't reach rows already built.
int32_t fclShopFillBookRows(GuestAddress list) {
  for (int32_t id = 1; id <= 255; ++id) {
    const DatSemblan* entry = datGetSemblanByCompendium(id);
    if (entry) add_item(list, qz_h2g(entry), fclShopBookPrice(entry));
  }
  return 0;
}

// Sorts by arcana for mode 1 and by level for any other mode, and keeps the cursor on the item it
// was on. Returns the updated flag word.
uint32_t fclShopBookListSetSortMode(GuestAddress list, int32_t mode) {
  FclBookList* b = fclShopBookListOf(list);
  const GuestAddress rec = record(list);
  const GuestAddress item = cursor(list);
  int32_t row = 0;
  // Counts how many rows the cursor sits below the top visible row. This has to happen before the
  // sort, which changes the links between the nodes.
  for (GuestAddress n = qz_guest_read32(rec + kNmCmdTop); n && n != item; n = next(n)) ++row;
  const auto fn = mode == 1 ? compare_arcana : compare_level;
  // The comparison is called from the guest side, so the host function is turned into a guest
  // address with its signature: an int result and two pointers.
  nmCmdListSortItems(list, qz_fn_h2g_sig(reinterpret_cast<const void*>(fn), "ipp"), 0);
  if (item) {
    // Back on the same item at the same visible row, as far as the list allows.
    GuestAddress top = item;
    // Walks back from the item to find the new top row. If the cursor was on the third visible
    // row, row is 2; if the item is now second in the list, the walk stops after one step and the
    // top is the first item.
    for (int32_t i = 0; i < row; ++i) {
      const GuestAddress prev = qz_guest_read32(top + kNmNodePrev);
      if (!prev) break;
      top = prev;
    }
    nmListSetCursor(list, list + kNmListHeader, item);
    qz_guest_write32(rec + kNmCmdTop, top);
    nmCmdListUpdateScroll(list);
  }
  if (mode == 1) b->flags |= kFclBookArcanaSort;
  else b->flags &= ~kFclBookArcanaSort;
  return b->flags;
}

// Builds the list for either mode: rows first, then cursor and scroll, panel streams, callbacks
// and the opening panels. Returns 0 if the list can't be created, and both nodes then end on their
// next update.
GuestAddress fclShopCreateBookList(void*, int32_t registration) {
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclBookList), 8, 24);
  if (!list) return 0;
  FclBookList* b = fclShopBookListOf(list);
  if (!registration) {
    b->mode = kFclBookCompendium;
    fclShopFillBookRows(list);
    fclShopBookListSetSortMode(list, 1);
  } else {
    b->mode = kFclBookRegistration;
    const int32_t capacity = datSemblanGetHeroStockCapacity();
    for (int32_t slot = 0; slot < capacity; ++slot) {
      // Registration rows point at the stock slots themselves. A slot is listed when it is
      // occupied, has flag bit 0 set and passes the FUN_0017ca10 test; the price is unused in this
      // mode and stays 0.
      const DatSemblan* sem = datSemblanGetHeroSemblan(slot);
      if (sem && (sem->flags & 1) && FUN_0017ca10(sem) == 1) add_item(list, qz_h2g(sem), 0);
    }
  }
  // Starts on the first row in sorted order, with that row at the top. An empty list is left
  // without this step, so code that reads the cursor must be ready for 0.
  if (const GuestAddress head = first(list)) {
    nmListSetCursor(list, list + kNmListHeader, head);
    qz_guest_write32(record(list) + kNmCmdTop, head);
    nmCmdListUpdateScroll(list);
  }
  b->completion = datGetCompendiumCompletionPercent();
  b->listPanels = fclPanelStreamCreate(list);
  // The detail panels belong to the preview of the compendium mode. A registration list gets no
  // such stream.
  if (!registration) b->detailPanels = fclPanelStreamCreate(list);
  nmCmdListRequestOpen(list);
  // Ties the freeing of a row's panel stream to the row's own removal, so code that removes a row
  // need not free the stream itself.
  nmCmdListSetExitCallback(list, qz_fn_h2g_sig(reinterpret_cast<const void*>(fclShopBookListItemExit), "iii"));
  nmCmdListSetDrawCallback(list, qz_fn_h2g_sig(reinterpret_cast<const void*>(fclShopBookListDraw), "viiii"));
  nmCmdListSetItemCallback(list, qz_fn_h2g_sig(reinterpret_cast<const void*>(fclShopBookListDrawItem), "viiiii"));
  nmCmdListSetPosition(list, 0, 0);
  *qz_guest_ptr<int16_t>(record(list) + kNmCmdFadeInLength) = 10;
  *qz_guest_ptr<int16_t>(record(list) + kNmCmdFadeOutLength) = 5;
  // Must follow the creation of the streams above, since start_panel skips a stream of 0 and the
  // opening panels would not appear.
  for (int32_t kind : {2, 14, registration ? 16 : 15, 13}) fclShopBookListPlayPanel(list, kind, 0);
  return list;
}

// Accepts 0. The streams are freed first because their addresses are stored in the list's user
// area. The model task is not touched here, so its owner has to destroy it beforehand.
void fclShopDestroyBookList(GuestAddress list) {
  if (!list) return;
  FclBookList* b = fclShopBookListOf(list);
  if (b->listPanels) fclPanelStreamDestroy(b->listPanels);
  if (b->detailPanels) fclPanelStreamDestroy(b->detailPanels);
  b->listPanels = b->detailPanels = 0;
  nmCmdListDestroy(list);
}

int32_t fclShopBookListItemExit(GuestAddress, GuestAddress node) {
  if (!node) return 0;
  FclBookItem* it = fclShopBookItemOf(node);
  if (it->panels) fclPanelStreamDestroy(it->panels);
  // Clearing the address makes a second call for the same row harmless.
  it->panels = 0;
  return 0;
}

// Plays a group of panels: mode 0 opens it, mode 1 closes it, and other modes are ignored. The
// template holds pairs, with the even record for opening and the odd one after it for closing.
void fclShopBookListPlayPanel(GuestAddress list, int32_t kind, int32_t mode) {
  if (!list || (mode != 0 && mode != 1)) return;
  FclBookList* b = fclShopBookListOf(list);
  const bool open = mode == 0, compendium = b->mode == kFclBookCompendium;
  const GuestAddress l = b->listPanels, d = b->detailPanels;
  switch (kind) {
    // Opening sets the highlight of all rows to record 4, which stays at alpha 0. Closing touches
    // just the cursor row and starts its fade from 255.
    case 2:
      if (open) {
        for (GuestAddress n = first(list); n; n = next(n)) start_panel(fclShopBookItemOf(n)->panels, 2, 4, 0);
      } else if (const GuestAddress c = cursor(list)) {
        start_panel(fclShopBookItemOf(c)->panels, 2, 5, 0);
      }
      break;
    // Kinds 11 and 12 use the detail stream, so they do nothing on a registration list.
    case 11: start_panel(d, 11, open ? 22 : 23, 0); break;
    case 12: start_panel(d, 12, open ? 24 : 25, 0); break;
    case 13: start_panel(l, 13, open ? 26 : 27, 0); break;
    // Panel 1 is for the compendium alone. On opening, the delays of 5 and 10 bring the two panels
    // in one after the other; on closing both start at once.
    case 14:
      start_panel(l, 0, open ? 0 : 1, open ? 5 : 0);
      if (compendium) start_panel(l, 1, open ? 2 : 3, open ? 10 : 0);
      break;
    // The compendium's group, which also drives the shop's screen panel 2. The opening delays of
    // 0, 5 and 10 stagger the panels, and closing uses no delay.
    case 15:
      screen(2, open ? 0 : 2);
      start_panel(l, 8, open ? 16 : 17, 0);
      start_panel(l, 4, open ? 8 : 9, open ? 5 : 0);
      start_panel(l, 5, open ? 10 : 11, open ? 5 : 0);
      start_panel(l, 6, open ? 12 : 13, 0);
      start_panel(l, 7, open ? 14 : 15, 0);
      start_panel(l, 3, open ? 6 : 7, open ? 10 : 0);
      break;
    // The registration counterpart of kind 15. It shares panel 6 with it but leaves the shop's
    // screen panels alone.
    case 16:
      start_panel(l, 9, open ? 18 : 19, 0);
      start_panel(l, 10, open ? 20 : 21, 0);
      start_panel(l, 6, open ? 12 : 13, 0);
      break;
    default: break;
  }
}

// Returns 1 when the list has finished, after starting the closing panels that match its mode. The
// compendium node ends on that result.
int32_t fclShopUpdateBookList(GuestAddress list) {
  if (step_list(list, true) != 3) return 0;
  for (int32_t kind : {14, fclShopBookListOf(list)->mode == kFclBookRegistration ? 16 : 15, 13})
    fclShopBookListPlayPanel(list, kind, 1);
  return 1;
}

int32_t fclShopUpdateRegistList(GuestAddress list) { return step_list(list, false) == 3 ? 1 : 0; }

// Starts the preview in the status view at the cursor row. The Semblan is handed over before the
// fade-in is requested, so the card appears with its contents already set.
void fclShopBookOpenPreview(GuestAddress list) {
  FclBookList* b = fclShopBookListOf(list);
  b->view = 0;
  b->previewState = 1;
  b->flags |= kFclBookPreviewOpen;
  status_show(b, semblan_of(cursor(list)));
  status_on(b, kFadeIn);
  if (KwlnTask* t = task(b->status)) {
    psStatusSetLabelMode(t, 3);
    FUN_003c9e30(t, 2, 1);
  }
  screen(13, 0);
}

// Runs one step of the preview and returns 1 when it is over. States 1 to 4 browse, 5 checks a
// summon, 6 waits for the answer, 7 waits for a refusal message, 8 and 9 report success, and 10
// closes.
int32_t fclShopBookUpdatePreview(GuestAddress list) {
  FclBookList* b = fclShopBookListOf(list);
  KwlnTask* model = task(b->model);
  const GuestAddress node = cursor(list);
  FclBookItem* item = node ? fclShopBookItemOf(node) : nullptr;
  const DatSemblan* sem = semblan_of(node);
  switch (b->previewState) {
    case 1:
    case 2:
    case 3:
    case 4: {
      // Buttons are not read while either of these list status bits is set. The registration
      // preview waits on the same bits.
      if (nmCmdListGetStatus(list) & 0x5) return 0;
      const uint16_t rep = fcl_trade::repeating(), now = fcl_trade::pressed();
      if (rep & (kPadUp | kPadDown)) {
        const bool up = rep & kPadUp;
        // A lone row can't move, and a move the list rejects gives neither sound nor refresh. Up
        // wins when both directions are held.
        if (count(list) >= 2 && (up ? nmCmdListCursorUp(list) : nmCmdListCursorDown(list))) {
          sound(kCueMove);
          refresh(list);
        }
        nmListResetCursorWalk(list, list + kNmListHeader);
      } else if ((now & kPadCross) && b->view == 0) {
        // Summoning is offered from the status view alone; in the model view this button does
        // nothing.
        sound(kCueDecide);
        b->previewState = 5;
      } else if ((now & kPadR1) && b->view == 1) {
        sound(kCuePage);
        // Stored ahead of refresh() below, which then updates the status card. As refresh() leaves
        // the model alone in this view, the model is set separately here.
        b->view = 0;
        fclShopBookListPlayPanel(list, 11, 1);
        fclShopBookListPlayPanel(list, 12, 1);
        if (model && sem) psModelSetSemblan(model, sem->id);
        if (model) FUN_003cde70(model, 1);
        status_page(b, 1);
        screen(13, 0);
        screen(14, 1);
        refresh(list);
      } else if ((now & kPadL1) && b->view == 0) {
        sound(kCuePage);
        // With the view already 1, refresh() gives the model the current Semblan. This is needed
        // because cursor moves in the status view don't update the model.
        b->view = 1;
        fclShopBookListPlayPanel(list, 11, 0);
        fclShopBookListPlayPanel(list, 12, 0);
        if (model) FUN_003cde00(model, 1);
        status_page(b, 0);
        screen(13, 1);
        screen(14, 0);
        refresh(list);
      } else if (now & kPadCircle) {
        sound(kCueBack);
        // Closing happens on the next call, in state 10. Only the panels of the view now showing
        // are closed here.
        b->previewState = 10;
        if (b->view == 1) {
          fclShopBookListPlayPanel(list, 11, 1);
          fclShopBookListPlayPanel(list, 12, 1);
          screen(14, 1);
        } else {
          screen(13, 1);
        }
      }
      return 0;
    }
    case 5: {
      // The default is to wait for a refusal message and return to browsing. The one branch that
      // asks the question replaces it with state 6.
      b->previewState = 7;
      if (!sem || !item) break;  // Mend: no cursor entry offers nothing.
      // The checks run in a fixed order: already in stock, stock full, then money. With a full
      // stock that holds this Semblan, the player sees the in-stock message.
      if (datSemblanGetHeroSemblanById(sem->id)) {
        s().mes_request(kMesInStock);
      } else if (datSemblanCountHeroSemblans() >= datSemblanGetHeroStockCapacity()) {
        s().mes_request(kMesStockFull);
      } else {
        char text[16];
        std::snprintf(text, sizeof text, "%d", item->price);
        // Set before either message below is requested, so string 0 holds the price for the
        // question and for the refusal alike.
        s().mes_set_string(0, text);
        if (datGetMoney() >= static_cast<uint32_t>(item->price)) {
          ask_second(kMesSummon);
          b->previewState = 6;
          screen(3, 0);
        } else {
          s().mes_request(kMesNoMoney);
        }
      }
      return 0;
    }
    case 6:
      if (!message_closed()) return 0;
      // Choice 0 means yes. Any other answer returns to browsing with money and stock unchanged.
      if (s().mes_choice() != 0 || !sem || !item) {
        b->previewState = 1;
        screen(3, 2);
        return 0;
      }
      // Mend: a stock that filled or took this Semblan meanwhile keeps the money.
      if (datSemblanGetHeroSemblanById(sem->id) || datSemblanCountHeroSemblans() >= datSemblanGetHeroStockCapacity() ||
          datGetMoney() < static_cast<uint32_t>(item->price)) {
        b->previewState = 1;
        screen(3, 2);
        return 0;
      }
      // Payment and delivery happen in the same step. With 50000 in hand and a price of 32000,
      // 18000 remains, and the stock gains a copy while the compendium entry stays where it is.
      datAddMoney(-item->price);
      datSemblanAddHeroSemblanCopy(sem);
      b->previewState = 8;
      screen(3, 1);
      return 0;
    case 7:
      if (message_closed()) b->previewState = 1;
      return 0;
    case 8:
      // Replaces the price still standing in string 0 before the success message is requested.
      set_name(sem);
      s().mes_request(kMesSummoned);
      b->previewState = 9;
      return 0;
    case 9:
      // A finished summon closes the preview, unlike a refusal in state 7, which goes back to
      // browsing.
      if (message_closed()) b->previewState = 10;
      return 0;
    case 10:
      b->flags &= ~kFclBookPreviewOpen;
      status_on(b, kFadeOut);
      if (model) FUN_003cde70(model, 1);
      return 1;
    default: return 0;
  }
  return 0;
}

// Writes each listed Semblan into the compendium. The rows stay in the list, so the caller has to
// leave the list afterwards rather than offer them again.
int32_t fclShopRegistAllBookRows(GuestAddress list) {
  for (GuestAddress n = first(list); n; n = next(n))
    if (const DatSemblan* sem = semblan_of(n)) datSetCompendiumSemblan(sem);
  return 0;
}

// ---- The compendium node ----

namespace {
FclShopBookWork* book_work(void* node) {
  const GuestAddress w = fcl_trade::work_of(node);
  return w ? qz_guest_ptr<FclShopBookWork>(w) : nullptr;
}
FclShopBookRegistWork* regist_work(GuestAddress node) {
  const GuestAddress w = node ? nmSeqNodeGetWork(node) : 0;
  return w ? qz_guest_ptr<FclShopBookRegistWork>(w) : nullptr;
}
// kLeft records that the player cancelled. While kHeld is set, update and draw return before they
// touch the list.
constexpr uint32_t kLeft = 0x01, kHeld = 0x02;
}  // namespace

int32_t fclShopBookNodeInit(void* sequence, void* node) {
  FclShopBookWork* w = book_work(node);
  FclShopContext* sh = fcl_trade::shop_of(sequence);
  if (!w || !sh) return 0;
  w->list = fclShopCreateBookList(nullptr, 0);
  if (w->list) {
    FclBookList* b = fclShopBookListOf(w->list);
    // The status task is borrowed from the shop, while the model task below is created for this
    // node. This is why the destroy function ends the model and not the status task.
    b->status = sh->statusTask;
    KwlnTask* model = psModelCreateTask(task(sh->task), 0);
    // A model that can't be created is stored as 0, and the preview then runs without it, since
    // its uses are guarded.
    b->model = model ? qz_h2g(model) : 0;
    if (model) FUN_003cdee0(model, 1);
    if (KwlnTask* t = task(b->status)) {
      psStatusSetFadeInFrames(t, 5);
      psStatusSetFadeOutFrames(t, 5);
    }
  }
  w->state = 1;
  return 0;
}

int32_t fclShopBookNodeDestroy(void*, void* node) {
  FclShopBookWork* w = book_work(node);
  if (!w || !w->list) return 0;
  // The model's address is kept in the list's user area, so the task must go before the list does.
  if (KwlnTask* model = task(fclShopBookListOf(w->list)->model)) kwlnTaskDestroyWithHierarchy(model);
  fclShopDestroyBookList(w->list);
  w->list = 0;
  return 0;
}

// Advances the list first and then the node's own state: 1 and 2 browse the list, 3 and 4 run the
// preview. A null result keeps the node running, and step_done ends it.
void* fclShopBookNodeUpdate(void*, void* node) {
  FclShopBookWork* w = book_work(node);
  if (!w || (w->flags & kHeld)) return nullptr;
  // Mend: a node whose list could not be made ends at once.
  if (!w->list || fclShopUpdateBookList(w->list)) return fcl_trade::step_done();
  const GuestAddress list = w->list;
  switch (w->state) {
    case 1:
      // State 1 is entered after creation and after each preview, so input is unlocked again
      // whenever the list comes back.
      nmCmdListUnlockInput(list);
      w->state = 2;
      [[fallthrough]];
    case 2: {
      if (const GuestAddress item = static_cast<GuestAddress>(nmCmdListGetConfirmed(list))) {
        sound(kCueDecide);
        w->confirmed = item;
        w->state = 3;
        nmCmdListRequestClose(list);
        screen(12, 1);
      } else if (nmCmdListIsCancelled(list)) {
        // State 0 has no case below. The node just keeps advancing the list until
        // fclShopUpdateBookList reports that it has finished.
        w->state = 0;
        sound(kCueBack);
        FUN_003c6f50(list);
        w->flags |= kLeft;
      } else {
        const uint16_t now = fcl_trade::pressed();
        if (now & kPadL1) {
          // Toggle 0 goes with sort mode 1 and toggle 1 with sort mode 0. Comparing first means
          // that pressing the button of the current order neither sorts again nor makes a sound.
          if (w->sortToggle == 1) {
            sound(kCuePage);
            fclShopBookListSetSortMode(list, 1);
          }
          w->sortToggle = 0;
        } else if (now & kPadR1) {
          if (w->sortToggle == 0) {
            sound(kCuePage);
            fclShopBookListSetSortMode(list, 0);
          }
          w->sortToggle = 1;
        }
      }
      break;
    }
    case 3:
      // One-time setup, after which the first preview step runs in the same update.
      w->state = 4;
      fclShopBookOpenPreview(list);
      screen(2, 2);
      [[fallthrough]];
    case 4:
      if (fclShopBookUpdatePreview(list)) {
        // The list was asked to close when the row was confirmed, so it has to be reopened here;
        // state 1 then unlocks its input.
        w->state = 1;
        nmCmdListRequestOpen(list);
        screen(2, 0);
        screen(12, 0);
        screen(13, 1);
      }
      break;
    default: break;
  }
  return nullptr;
}

int32_t fclShopBookNodeDraw(void*, void* node) {
  FclShopBookWork* w = book_work(node);
  if (!w || (w->flags & kHeld) || !w->list) return 0;
  nmCmdListDraw(w->list);
  return 0;
}

// ---- The registration node ----

int32_t fclShopBookRegistNodeInit(void* sequence, void* node) {
  FclShopBookRegistWork* w = regist_work(node ? qz_h2g(node) : 0);
  FclShopContext* sh = fcl_trade::shop_of(sequence);
  if (!w || !sh) return 0;
  w->list = fclShopCreateBookList(nullptr, 1);
  if (w->list) {
    FclBookList* b = fclShopBookListOf(w->list);
    // Registration previews use the shop's status task alone; no model is created in this mode.
    b->status = sh->statusTask;
    if (KwlnTask* t = task(b->status)) {
      psStatusSetLabelMode(t, 4);
      FUN_003c9e30(t, 2, 0);
      FUN_003c9fb0(t, 0, 0);
    }
  }
  w->state = 1;
  return 0;
}

int32_t fclShopBookRegistNodeDestroy(void*, void* node) {
  FclShopBookRegistWork* w = regist_work(node ? qz_h2g(node) : 0);
  if (!w) return 0;
  // No check is needed for a list that was never made, since the destroy function accepts 0.
  fclShopDestroyBookList(w->list);
  w->list = 0;
  return 0;
}

void* fclShopBookRegistNodeUpdate(int32_t, void* node) {
  FclShopBookRegistWork* w = regist_work(node ? qz_h2g(node) : 0);
  if (!w || (w->flags & kHeld)) return nullptr;
  // Mend: a node whose list could not be made ends at once.
  if (!w->list || fclShopUpdateRegistList(w->list)) return fcl_trade::step_done();
  const GuestAddress list = w->list;
  FclBookList* b = fclShopBookListOf(list);
  // The flags apply to the current message, so they are cleared before that message is released.
  // Both ways out of the prompt, confirming and cancelling, use this.
  const auto release_prompt = [] {
    nmMesWindowClearCurrentMesFlags(kPromptFlags);
    s().mes_release();
  };
  // State 0 waits for the list to finish, 1 and 2 browse, 3 and 4 preview one row, 5 to 8 register
  // it, 9 and 10 report that no rows are left, and 11 to 14 register all rows.
  switch (w->state) {
    case 0: status_on(b, kFadeOut); break;
    case 1:
      screen(15, 0);
      nmCmdListUnlockInput(list);
      w->state = 2;
      status_on(b, kFadeOut);
      s().mes_request(kMesRegistPrompt);
      // Must follow the request, because it acts on whichever message is current.
      nmMesWindowSetCurrentMesFlags(kPromptFlags);
      [[fallthrough]];
    case 2:
      if (const GuestAddress item = static_cast<GuestAddress>(nmCmdListGetConfirmed(list))) {
        screen(15, 1);
        screen(16, 0);
        sound(kCueDecide);
        status_page(b, 0);
        // Kept for the registration step in state 6, which works on this node rather than on the
        // cursor.
        w->confirmed = item;
        w->state = 3;
        nmCmdListRequestClose(list);
        release_prompt();
      } else if (nmCmdListIsCancelled(list)) {
        w->state = 0;
        sound(kCueBack);
        FUN_003c6f50(list);
        w->flags |= kLeft;
        release_prompt();
      } else if (fcl_trade::pressed() & kPadSquare) {
        sound(kCueDecide);
        // The list stays open behind the question, so its input is locked to hold the cursor
        // still. State 1 unlocks it if the player declines.
        nmCmdListLockInput(list);
        w->state = 11;
      }
      break;
    case 3:
      if (nmCmdListGetStatus(list) & 0x5) break;
      w->state = 4;
      // The card is given its Semblan before the fade-in is requested, as in the compendium
      // preview.
      status_show(b, semblan_of(cursor(list)));
      status_on(b, kFadeIn);
      s().mes_release();
      [[fallthrough]];
    case 4: {
      const uint16_t now = fcl_trade::pressed();
      const DatSemblan* sem = semblan_of(cursor(list));
      if (now & kPadCross) {
        sound(kCueDecide);
        w->state = 5;
      } else if (now & kPadCircle) {
        sound(kCueBack);
        w->state = 1;
        nmCmdListRequestOpen(list);
        screen(16, 1);
      } else if ((now & kPadL1) && status_page_now(b) == 0) {
        // Passes the stock Semblan together with the compendium entry of the same id. The page
        // tests make L1 work from page 0 and R1 from page 1.
        if (KwlnTask* t = task(b->status); t && sem) fclMisc003c9c10(t, sem, datGetSemblanByCompendium(sem->id));
        sound(kCuePage);
        b->view = 1;
        status_page(b, 1);
      } else if ((now & kPadR1) && status_page_now(b) == 1) {
        if (KwlnTask* t = task(b->status); t && sem) fclMisc003c9c10(t, sem, datGetSemblanByCompendium(sem->id));
        sound(kCuePage);
        b->view = 0;
        status_page(b, 0);
      }
      break;
    }
    case 5:
      w->state = 6;
      ask_second(kMesRegistOne);
      [[fallthrough]];
    case 6:
      if (!message_closed()) break;
      if (s().mes_choice() != 0) {
        // Declining leaves the row in place and returns to the list, which was closed for the
        // preview.
        nmCmdListRequestOpen(list);
        w->state = 1;
        screen(16, 1);
        break;
      }
      // The Semblan is reached through the row, so it must be written to the compendium before the
      // row is removed. The stored node is cleared afterwards because it no longer belongs to the
      // list.
      if (const DatSemblan* sem = semblan_of(w->confirmed)) datSetCompendiumSemblan(sem);
      nmCmdListRemoveItem(list, w->confirmed);
      w->confirmed = 0;
      w->state = 7;
      [[fallthrough]];
    case 7:
      w->state = 8;
      s().mes_request(kMesRegistered);
      [[fallthrough]];
    case 8:
      if (!message_closed()) break;
      // With two rows, registering one leaves a count of 1 and the list reopens. Registering the
      // last leaves 0, and the node goes through the none-left message to its exit.
      if (count(list) > 0) {
        nmCmdListRequestOpen(list);
        w->state = 1;
      } else {
        w->state = 9;
        status_on(b, kFadeOut);
      }
      screen(16, 1);
      break;
    case 9:
      w->state = 10;
      s().mes_request(kMesNoneLeft);
      [[fallthrough]];
    case 10:
      if (!message_closed()) break;
      FUN_003c6f50(list);
      w->state = 0;
      break;
    case 11:
      w->state = 12;
      ask_second(kMesRegistAll);
      // Removes one of the two prompt flags from the question just requested; 0x100000 is not
      // cleared here.
      nmMesWindowClearCurrentMesFlags(0x4000000);
      [[fallthrough]];
    case 12:
      if (!message_closed()) break;
      if (s().mes_choice() != 0) {
        // The list was locked but not closed, so no reopening is needed. State 1 unlocks it and
        // requests the prompt again.
        w->state = 1;
        break;
      }
      w->state = 13;
      // Runs once, on the way into state 13. Waiting for the message happens in state 14, so the
      // rows aren't written again on later updates.
      fclShopRegistAllBookRows(list);
      [[fallthrough]];
    case 13:
      w->state = 14;
      s().mes_request(kMesAllRegistered);
      [[fallthrough]];
    case 14:
      if (!message_closed()) break;
      w->state = 0;
      FUN_003c6f50(list);
      break;
    default: break;
  }
  return nullptr;
}

int32_t fclShopBookRegistNodeDraw(void*, void* node) {
  FclShopBookRegistWork* w = regist_work(node ? qz_h2g(node) : 0);
  if (!w || (w->flags & kHeld) || !w->list) return 0;
  nmCmdListDraw(w->list);
  return 0;
}

// These signatures must match the ones passed to qz_fn_h2g_sig when the list's callbacks are set:
// the first letter is the result and the rest are the arguments.
QZ_HOSTFN(fclShopBookListItemExit, "iii");
QZ_HOSTFN(fclShopBookListDraw, "viiii");
QZ_HOSTFN(fclShopBookListDrawItem, "viiiii");
// Four consecutive guest words take the compendium node's init, destroy, update and draw
// functions, in that order. The registration node's four words below follow the same layout.
QZ_PATCH(0x6A71A0, fclShopBookNodeInit, "ipp");
QZ_PATCH(0x6A71A4, fclShopBookNodeDestroy, "ipp");
QZ_PATCH(0x6A71A8, fclShopBookNodeUpdate, "ppp");
QZ_PATCH(0x6A71AC, fclShopBookNodeDraw, "ipp");
QZ_PATCH(0x6A71D0, fclShopBookRegistNodeInit, "ipp");
QZ_PATCH(0x6A71D4, fclShopBookRegistNodeDestroy, "ipp");
// The first argument is marked as an int to match this function's int32_t sequence parameter; the
// compendium node's update takes a pointer there.
QZ_PATCH(0x6A71D8, fclShopBookRegistNodeUpdate, "pip");
QZ_PATCH(0x6A71DC, fclShopBookRegistNodeDraw, "ipp");
