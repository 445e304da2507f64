// Command-list menus: an NmList whose extra area is the menu record and whose nodes are the items,
// with a scrolling window of rows, pad input with one wrap per press, paging, confirm and cancel,
// fades, and the owner's callbacks.
#include <algorithm>
#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char kUnit[] = "nmCmdList";

uint32_t rd(GuestAddress a) { return qz_guest_read32(a); }
void wr(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }
int32_t rdi(GuestAddress a) { return static_cast<int32_t>(qz_guest_read32(a)); }
void wri(GuestAddress a, int32_t v) { qz_guest_write32(a, static_cast<uint32_t>(v)); }
int16_t rd16(GuestAddress a) { return *qz_guest_ptr<int16_t>(a); }
void wr16(GuestAddress a, int16_t v) { *qz_guest_ptr<int16_t>(a) = v; }

// The record lies in the same allocation as the menu's list context, so an address taken from here
// is dead once nmCmdListDestroy has run.
GuestAddress record(GuestAddress menu) { return rd(menu + kNmListExtra); }
GuestAddress header(GuestAddress menu) { return menu + kNmListHeader; }
uint32_t flags(GuestAddress menu) { return rd(record(menu) + kNmCmdFlags); }
void set_flags(GuestAddress menu, uint32_t f) { wr(record(menu) + kNmCmdFlags, f); }
void add(GuestAddress menu, uint32_t bits) { set_flags(menu, flags(menu) | bits); }
void clear(GuestAddress menu, uint32_t bits) { set_flags(menu, flags(menu) & ~bits); }
int32_t visible_rows(GuestAddress menu) { return rdi(record(menu) + kNmCmdVisibleRows); }
GuestAddress top(GuestAddress menu) { return rd(record(menu) + kNmCmdTop); }
void set_top(GuestAddress menu, GuestAddress item) { wr(record(menu) + kNmCmdTop, item); }
int32_t count(GuestAddress menu) { return *qz_guest_ptr<uint16_t>(menu + kNmListCount); }
GuestAddress cursor(GuestAddress menu) { return rd(menu + kNmListCursor); }
GuestAddress item_data(GuestAddress node) { return rd(node + kNmNodeData); }
// Rows count from 1, so 0 can only mean that there is no node. The window arithmetic below relies
// on this numbering staying without gaps.
int32_t row_of(GuestAddress node) { return node ? rdi(item_data(node) + kNmItemRow) : 0; }
GuestAddress next_of(GuestAddress node) { return rd(node + kNmNodeNext); }
GuestAddress prev_of(GuestAddress node) { return rd(node + kNmNodePrev); }

GuestAddress hostfn(const void* fn, const char* sig) { return qz_fn_h2g_sig(fn, sig); }

// A zero slot is skipped. The signature string gives the result first and then the parameters, so
// "vi" is a void function taking one address, and it has to match the cast.
void call_menu_fn(GuestAddress fn, GuestAddress menu) {
  if (fn) qz_fn_call_target<void(GuestAddress)>(fn, qz_fn_sig_parse("vi"))(menu);
}

// The pad record of the task being updated: held, pressed and repeat words of the buttons and of
// the left stick folded into direction bits.
struct PadWords {
  uint16_t held, pressed, repeat, stickHeld, stickPressed, stickRepeat;
};
PadWords pad_words() {
  const GuestAddress p = kwln::kPads;
  auto w = [&](uint32_t off) { return *qz_guest_ptr<uint16_t>(p + off); };
  return {w(0x0C), w(0x0E), w(0x12), w(0x16), w(0x18), w(0x1A)};
}

constexpr uint16_t kPadL2 = 0x0001, kPadR2 = 0x0002, kPadCircle = 0x0020, kPadCross = 0x0040, kPadUp = 0x1000,
                   kPadRight = 0x2000, kPadDown = 0x4000, kPadLeft = 0x8000;

// The page-up step: up to V times the top item moves back one and the cursor steps backward.
GuestAddress page_up(GuestAddress menu) {
  // Each pass moves the window and the cursor by one row together, so the cursor keeps its place
  // on screen. With five visible rows, the top at row 4 and the cursor at row 6, three passes
  // leave them at rows 1 and 3, and the fourth stops at the head. A window already at the head
  // returns 0, which tells the caller that nothing was paged.
  GuestAddress last = 0;
  for (int32_t i = 0; i < visible_rows(menu); ++i) {
    const GuestAddress t = top(menu);
    if (!t || t == rd(menu + kNmListHead)) break;
    set_top(menu, prev_of(t));
    last = nmListStepCursorBackward(menu, header(menu));
  }
  return last;
}

}  // namespace

// ---- Creation and items ----

GuestAddress nmCmdListCreate(uint32_t options, uint32_t user_size, int32_t visible, int32_t row_step) {
  // The draw function goes into the list's check slot. nmListRemoveCheckedNodes calls that slot
  // for each node and removes those that answer non-zero, so nmCmdListDrawItem has to return 0 for
  // the items to survive being drawn.
  const GuestAddress menu =
      nmListAllocContext(kNmCmdRecordSize + user_size, hostfn(reinterpret_cast<const void*>(nmCmdListOnCreateItem), "iii"),
                         hostfn(reinterpret_cast<const void*>(nmCmdListOnDestroyItem), "iii"),
                         hostfn(reinterpret_cast<const void*>(nmCmdListDrawItem), "iii"));
  if (!menu) return 0;
  const GuestAddress r = record(menu);
  // The owner's area follows the record directly and shares its allocation, so it needs no release
  // of its own.
  wr(r + kNmCmdUser, user_size ? r + kNmCmdRecordSize : 0);
  wri(r + kNmCmdRowStep, row_step);
  wr16(r + kNmCmdFadeInLength, 5);
  wr16(r + kNmCmdFadeOutLength, 5);
  wri(r + kNmCmdVisibleRows, visible);
  // With no-op functions in the slots from the start, a menu works before its owner has set any
  // callback.
  wr(r + kNmCmdItemFn, hostfn(reinterpret_cast<const void*>(nmCmdListDefaultItemCallback), "viiiii"));
  wr(r + kNmCmdDrawFn, hostfn(reinterpret_cast<const void*>(nmCmdListDefaultDrawCallback), "viiii"));
  wr(r + kNmCmdUpdateFn, hostfn(reinterpret_cast<const void*>(nmCmdListDefaultUpdateCallback), "vi"));
  wr(r + kNmCmdInputFn, hostfn(reinterpret_cast<const void*>(nmCmdListDefaultInputCallback), "vi"));
  wr(r + kNmCmdExitFn, hostfn(reinterpret_cast<const void*>(nmCmdListDefaultExitCallback), "iii"));
  *qz_guest_ptr<uint16_t>(r + kNmCmdFadeState) = 0;
  // Without the idle bit nmCmdListApplyRequests would ignore the first open request. The other bit
  // keeps nmCmdListUpdate from drawing, so the owner has to call nmCmdListDraw.
  add(menu, kNmCmdDrawnSeparately | kNmCmdIdle);
  // Bit 0 of the options asks for an opening at once and makes nmCmdListUpdate return the choice.
  // The request is only recorded here; the first update starts the fade.
  if (options & 1) {
    nmCmdListRequestOpen(menu);
    add(menu, kNmCmdResultMode);
  }
  return menu;
}

// The items go first, each passing through the exit callback while the menu record can still be
// read; the context is freed last.
void nmCmdListDestroy(GuestAddress menu) { nmListDestroyContext(menu); }

// One node allocation holds the item record, then the owner's bytes, then the label, so freeing
// the node frees all three. The create callback has already run inside nmListAppendNewNode when
// the user and label pointers are written, so it can't use them. An id of 0 is replaced by the
// node's address.
GuestAddress nmCmdListAddItem(GuestAddress menu, int32_t id, uint32_t user_size, GuestAddress label) {
  if (!menu) return 0;
  const uint32_t size = kNmItemSize + user_size + (label ? kNmItemLabelSize : 0);
  const GuestAddress node = nmListAppendNewNode(menu, id, size);
  if (!node) return 0;
  const GuestAddress item = item_data(node);
  wr(item + kNmItemUser, user_size ? item + kNmItemSize : 0);
  // The text is copied, so the caller may reuse its buffer. Without a label the pointer stays 0
  // from the zeroed allocation, and drawing skips the text.
  if (label) {
    // Mend: a label of 32 characters or more is cut to 31 and its zero (it overflowed the item).
    const GuestAddress copy = item + kNmItemSize + user_size;
    const char* text = qz_guest_ptr<const char>(label);
    const size_t n = strnlen(text, kNmItemLabelSize - 1);
    memcpy(qz_g2h(copy), text, n);
    *qz_guest_ptr<char>(copy + static_cast<uint32_t>(n)) = 0;
    wr(item + kNmItemLabel, copy);
  }
  // Each added item puts the window back at the head, while the cursor stays where it was.
  set_top(menu, rd(menu + kNmListHead));
  return node;
}

void nmCmdListRemoveItem(GuestAddress menu, GuestAddress node) {
  if (!menu || !node) return;
  // These answers and the following node must be taken before the removal, which clears the node's
  // links and frees it.
  const bool was_top = top(menu) == node;
  const bool was_tail = rd(menu + kNmListTail) == node;
  const GuestAddress following = next_of(node);
  const GuestAddress neighbour = nmListRemoveAndFreeNode(menu, header(menu), node);
  // The neighbour is the next node, or the previous one when the tail was removed, or 0 for an
  // emptied list. The cursor, if it stood on the node, has already moved to the same neighbour.
  if (was_top) set_top(menu, neighbour);
  // The items behind the gap move up one row, because drawing and scrolling work from the stored
  // row numbers and not from the links.
  if (!was_tail)
    for (GuestAddress n = following; n; n = next_of(n)) wri(item_data(n) + kNmItemRow, row_of(n) - 1);
  // Keep the window full: when fewer than V items follow the top item, move it back.
  GuestAddress t = top(menu);
  if (!t) return;
  int32_t shown = 0;
  for (GuestAddress n = t; n && shown < visible_rows(menu); n = next_of(n)) ++shown;
  // With five visible rows, seven items and the top at row 3, removing row 5 leaves only rows 3 to
  // 6 to show. One is missing, so the top moves back to row 2. A list shorter than the window
  // stops at its head.
  for (int32_t missing = visible_rows(menu) - shown; missing > 0 && prev_of(t); --missing) t = prev_of(t);
  set_top(menu, t);
}

// The counter starts at 0 in the zeroed record and is raised before it is stored, so the first
// item gets row 1.
int32_t nmCmdListOnCreateItem(GuestAddress menu, GuestAddress node) {
  const GuestAddress r = record(menu);
  wri(r + kNmCmdItemCounter, rdi(r + kNmCmdItemCounter) + 1);
  wri(item_data(node) + kNmItemRow, rdi(r + kNmCmdItemCounter));
  return 0;
}
// Runs before the node's memory is wiped and freed, so the exit callback can still read the item
// and its user data. The callback's result is ignored.
int32_t nmCmdListOnDestroyItem(GuestAddress menu, GuestAddress node) {
  const GuestAddress fn = rd(record(menu) + kNmCmdExitFn);
  if (fn) qz_fn_call_target<int32_t(GuestAddress, GuestAddress)>(fn, qz_fn_sig_parse("iii"))(menu, node);
  return 0;
}
QZ_HOSTFN(nmCmdListOnCreateItem, "iii");
QZ_HOSTFN(nmCmdListOnDestroyItem, "iii");

void nmCmdListDefaultItemCallback(int32_t, int32_t, int32_t, GuestAddress, GuestAddress) {}
void nmCmdListDefaultDrawCallback(int32_t, int32_t, int32_t, GuestAddress) {}
void nmCmdListDefaultUpdateCallback(GuestAddress) {}
void nmCmdListDefaultInputCallback(GuestAddress) {}
int32_t nmCmdListDefaultExitCallback(GuestAddress, GuestAddress) { return 0; }
QZ_HOSTFN(nmCmdListDefaultItemCallback, "viiiii");
QZ_HOSTFN(nmCmdListDefaultDrawCallback, "viiii");
QZ_HOSTFN(nmCmdListDefaultUpdateCallback, "vi");
QZ_HOSTFN(nmCmdListDefaultInputCallback, "vi");
QZ_HOSTFN(nmCmdListDefaultExitCallback, "iii");

// ---- Setters and requests ----

namespace {
// A null function is reported through the assert and the old callback stays, so a slot can't be
// emptied this way. A null menu is ignored without a report.
void set_callback(GuestAddress menu, uint32_t offset, GuestAddress fn, int line) {
  if (!fn) {
    Q_Assert(kUnit, line);
    return;
  }
  if (menu) wr(record(menu) + offset, fn);
}
}  // namespace

void nmCmdListSetItemCallback(GuestAddress menu, GuestAddress fn) { set_callback(menu, kNmCmdItemFn, fn, 324); }
void nmCmdListSetDrawCallback(GuestAddress menu, GuestAddress fn) { set_callback(menu, kNmCmdDrawFn, fn, 339); }
void nmCmdListSetUpdateCallback(GuestAddress menu, GuestAddress fn) { set_callback(menu, kNmCmdUpdateFn, fn, 370); }
void nmCmdListSetExitCallback(GuestAddress menu, GuestAddress fn) { set_callback(menu, kNmCmdExitFn, fn, 385); }

// This is the position of the top visible row; the other rows are offset from it when they are
// drawn.
void nmCmdListSetPosition(GuestAddress menu, int32_t x, int32_t y) {
  wri(record(menu) + kNmCmdX, x);
  wri(record(menu) + kNmCmdY, y);
}
void nmCmdListAddFlags(GuestAddress menu, uint32_t bits) { add(menu, bits); }
void nmCmdListLockInput(GuestAddress menu) { add(menu, kNmCmdInputLocked); }
void nmCmdListUnlockInput(GuestAddress menu) { clear(menu, kNmCmdInputLocked); }
// The open bit stays set until a fade-out has ended, so a request made while the menu is still
// fading out is dropped, not queued.
void nmCmdListRequestOpen(GuestAddress menu) {
  if (!(flags(menu) & kNmCmdOpen)) add(menu, kNmCmdOpenRequest);
}
// Accepted during a fade-in too, but then it waits, because requests are only applied once the
// menu is idle again.
void nmCmdListRequestClose(GuestAddress menu) {
  if ((flags(menu) & (kNmCmdOpen | kNmCmdFadingOut)) == kNmCmdOpen) add(menu, kNmCmdCloseRequest);
}
// Both requests are taken in the same pass of nmCmdListApplyRequests: the fade-out starts and the
// finished bit is set. That bit shows in the result of nmCmdListUpdate once the menu is no longer
// open. Unlike nmCmdListRequestClose, this does not test whether the menu is open.
void FUN_003c6f50(GuestAddress menu) { add(menu, kNmCmdCloseRequest | kNmCmdFinishRequest); }

// ---- Queries ----

int32_t nmCmdListGetConfirmed(GuestAddress menu) {
  return (flags(menu) & kNmCmdConfirmed) ? static_cast<int32_t>(cursor(menu)) : 0;
}
int32_t nmCmdListIsCancelled(GuestAddress menu) { return static_cast<int32_t>(flags(menu) & kNmCmdCancelled); }
int32_t nmCmdListGetMovedDown(GuestAddress menu) {
  return (flags(menu) & kNmCmdMovedNext) ? static_cast<int32_t>(cursor(menu)) : 0;
}
int32_t nmCmdListGetMovedUp(GuestAddress menu) {
  return (flags(menu) & kNmCmdMovedPrev) ? static_cast<int32_t>(cursor(menu)) : 0;
}
int32_t nmCmdListWasPagedDown(GuestAddress menu) { return static_cast<int32_t>(flags(menu) & kNmCmdPagedDown); }
int32_t nmCmdListWasPagedUp(GuestAddress menu) { return static_cast<int32_t>(flags(menu) & kNmCmdPagedUp); }

// The fades are tested first because the open bit is set during both of them.
int32_t nmCmdListGetDisplayState(GuestAddress menu) {
  const uint32_t f = flags(menu);
  if (f & kNmCmdFadingIn) return 12;
  if (f & kNmCmdFadingOut) return 20;
  return (f & kNmCmdOpen) ? 1 : 2;
}
// The display state fits in the low five bits, leaving the top two for input. An open menu that
// takes input and is not locked gives 0x40000001.
uint32_t nmCmdListGetStatus(GuestAddress menu) {
  uint32_t s = static_cast<uint32_t>(nmCmdListGetDisplayState(menu));
  if (flags(menu) & kNmCmdInputActive) s |= 1u << 30;
  if (flags(menu) & kNmCmdInputLocked) s |= 1u << 31;
  return s;
}
int32_t nmCmdListGetVisibleCount(GuestAddress menu) { return std::min(count(menu), visible_rows(menu)); }
// Counted from 0 at the top visible row: cursor row 6 with the top at row 4 gives 2.
int32_t nmCmdListGetCursorRow(GuestAddress menu) { return row_of(cursor(menu)) - row_of(top(menu)); }

// ---- Cursor steps with window scrolling ----

GuestAddress nmCmdListCursorDown(GuestAddress menu) {
  const GuestAddress before = cursor(menu);
  const GuestAddress now = nmListStepCursorForward(menu, header(menu));
  if (!now) return 0;
  // L is the last visible row. The window scrolls as soon as the cursor reaches it, not when it
  // passes it, so the next item is already in view. With five of ten items visible from row 1,
  // stepping from row 4 to row 5 moves the top to row 2. Once L equals the item count the window
  // is at the bottom and stays there.
  const int32_t T = row_of(top(menu)), V = visible_rows(menu), L = T + V - 1, r = row_of(now);
  // The step went from the tail to the head if the old cursor had no next node. The window then
  // has to jump back to the head instead of scrolling by one.
  const bool wrapped = before && next_of(before) == 0;
  if (r < L) {
    if (wrapped) set_top(menu, rd(menu + kNmListHead));
  } else if (L != count(menu) && top(menu) && next_of(top(menu))) {
    set_top(menu, next_of(top(menu)));
  }
  return now;
}
GuestAddress nmAdvanceCursorAndScroll(GuestAddress menu) { return nmCmdListCursorDown(menu); }

GuestAddress nmCmdListCursorUp(GuestAddress menu) {
  const GuestAddress before = cursor(menu);
  const GuestAddress now = nmListStepCursorBackward(menu, header(menu));
  if (!now) return 0;
  const int32_t T = row_of(top(menu)), V = visible_rows(menu), r = row_of(now);
  const bool wrapped = before && prev_of(before) == 0;
  // Mirror of the downward case: reaching the top visible row scrolls back by one, so the previous
  // item stays in view unless the head is already shown.
  if (r <= T) {
    if (top(menu) && prev_of(top(menu))) set_top(menu, prev_of(top(menu)));
  } else if (wrapped) {
    // After a wrap to the tail the window is set to end there. With ten items and five visible
    // rows, four steps back from row 10 make row 6 the top.
    GuestAddress t = rd(menu + kNmListTail);
    for (int32_t i = 0; i < V - 1 && t && prev_of(t); ++i) t = prev_of(t);
    set_top(menu, t);
  }
  return now;
}

// Pages down by moving the last visible item, the top and the cursor together, at most V times,
// until the tail is in view. With twelve items, five visible rows, the top at row 3 and the cursor
// at row 4, they end at rows 12, 8 and 9. A window already at the bottom returns 0, so no paged
// bit is raised.
GuestAddress FUN_003c5c50(GuestAddress menu) {
  const int32_t V = visible_rows(menu);
  GuestAddress last_visible = top(menu);
  for (int32_t i = 0; last_visible && i < std::min(count(menu), V) - 1; ++i) last_visible = next_of(last_visible);
  if (!last_visible) return 0;
  GuestAddress result = 0;
  for (int32_t i = 0; i < V; ++i) {
    if (last_visible == rd(menu + kNmListTail)) break;
    last_visible = next_of(last_visible);
    if (top(menu)) set_top(menu, next_of(top(menu)));
    result = nmListStepCursorForward(menu, header(menu));
  }
  return result;
}

// Puts the cursor on the item and places the window so that the item sits at the given row,
// counted from 0. It walks forward to what would be the last visible item, stopping at the tail,
// and then back V - 1 nodes. For V = 5, row 2 and item 6 that is forward to 8 and back to 4. Near
// the tail the window still ends full; running off the front gives the head.
int32_t FUN_003c5d40(GuestAddress menu, GuestAddress item, int32_t row) {
  const int32_t V = visible_rows(menu);
  GuestAddress n = item;
  for (int32_t i = 0; i < V - 1 - row && n && n != rd(menu + kNmListTail); ++i) n = next_of(n);
  for (int32_t i = 0; i < V - 1 && n; ++i) n = prev_of(n);
  set_top(menu, n ? n : rd(menu + kNmListHead));
  wr(menu + kNmListCursor, item);
  return 0;
}

// ---- One frame ----

void nmCmdListUpdateInput(GuestAddress menu) {
  // Event bits describe one update only, so the old ones go even when input is locked or the menu
  // is closed.
  clear(menu, kNmCmdConfirmed | kNmCmdCancelled | kNmCmdMovedNext | kNmCmdMovedPrev | kNmCmdPagedDown | kNmCmdPagedUp);
  // Comparing both bits at once demands that input is active and also not locked.
  if ((flags(menu) & (kNmCmdInputActive | kNmCmdInputLocked)) == kNmCmdInputActive) {
    const PadWords p = pad_words();
    const uint16_t R = p.repeat, RS = p.stickRepeat, P = p.pressed, PS = p.stickPressed;
    const bool horizontal = (flags(menu) & kNmCmdHorizontal) != 0;
    const uint16_t back = horizontal ? kPadLeft : kPadUp, on = horizontal ? kPadRight : kPadDown;
    bool moved = false;
    // Movement and paging read the repeat words, so holding a button goes on stepping; confirm and
    // cancel read the pressed words. A step that succeeds suppresses everything else in this
    // update, while one refused at the end of the list falls through to the tests below.
    if ((R | RS) & back) {
      if (nmCmdListCursorUp(menu)) {
        add(menu, kNmCmdMovedPrev);
        moved = true;
      }
    } else if ((R | RS) & on) {
      if (nmCmdListCursorDown(menu)) {
        add(menu, kNmCmdMovedNext);
        moved = true;
      }
    }
    if (!moved) {
      if ((R | RS) & kPadL2) {
        if (page_up(menu)) add(menu, kNmCmdPagedUp);
      } else if ((R | RS) & kPadR2) {
        if (FUN_003c5c50(menu)) add(menu, kNmCmdPagedDown);
      } else if ((P | PS) & kPadCross) {
        add(menu, kNmCmdConfirmed);
      } else if ((P | PS) & kPadCircle) {
        // The walk mark is only cleared once neither direction is held. A held button therefore
        // stops at the end of the list, and a new press from there is needed to wrap.
        add(menu, kNmCmdCancelled);
      } else if (!((p.held | p.stickHeld) & (back | on))) {
        nmListResetCursorWalk(menu, header(menu));
      }
    }
  }
  // Called even when input is locked or inactive, and after the event bits are set, so the owner
  // can react to them here.
  call_menu_fn(rd(record(menu) + kNmCmdInputFn), menu);
}

void nmCmdListApplyRequests(GuestAddress menu) {
  // The idle bit is off while a fade runs, so requests wait for its end and a fade is never cut
  // short.
  if (!(flags(menu) & kNmCmdIdle)) return;
  uint16_t* state = qz_guest_ptr<uint16_t>(record(menu) + kNmCmdFadeState);
  // An open request goes before a close request. If both are waiting, the close stays pending
  // until the fade-in is over.
  if (flags(menu) & kNmCmdOpenRequest) {
    clear(menu, kNmCmdOpenRequest | kNmCmdInputActive | kNmCmdFinished);
    *state = 1;
  } else if (flags(menu) & kNmCmdCloseRequest) {
    clear(menu, kNmCmdCloseRequest | kNmCmdOpenRequest | kNmCmdInputActive);
    *state = 3;
  }
  if (flags(menu) & kNmCmdFinishRequest) {
    clear(menu, kNmCmdFinishRequest | kNmCmdOpenRequest | kNmCmdInputActive | kNmCmdFinished);
    add(menu, kNmCmdFinished);
  }
}

// States 1 and 3 start a fade, 2 and 4 run it, 5 is open and 0 is closed. A starting state falls
// through so that its first step is shown in the same update.
void nmCmdListUpdateFade(GuestAddress menu) {
  const GuestAddress r = record(menu);
  uint16_t* state = qz_guest_ptr<uint16_t>(r + kNmCmdFadeState);
  const int32_t in_len = rd16(r + kNmCmdFadeInLength), out_len = rd16(r + kNmCmdFadeOutLength);
  bool step = true;
  switch (*state) {
    case 1:
      set_flags(menu, (flags(menu) | kNmCmdOpen | kNmCmdItemsDrawn | kNmCmdFadingIn) & ~kNmCmdIdle);
      *state = 2;
      wr16(r + kNmCmdFadeCounter, 1);
      // The counter already stands at 1, so the shared code must not advance it again. With the
      // default length of 5 the alpha runs 51, 102, 153, 204, 255.
      step = false;
      [[fallthrough]];
    case 2: {
      if (step) wr16(r + kNmCmdFadeCounter, static_cast<int16_t>(rd16(r + kNmCmdFadeCounter) + 1));
      const int32_t c = rd16(r + kNmCmdFadeCounter);
      // Mend: a fade length of 0 ends at once (the console divided by it).
      wri(r + kNmCmdAlpha, in_len ? c * 255 / in_len : 255);
      if (c >= in_len) {
        wri(r + kNmCmdAlpha, 255);
        wr16(r + kNmCmdFadeCounter, 0);
        *state = 5;
        // Input is accepted only from here on, and the idle bit lets waiting requests through
        // again.
        set_flags(menu, (flags(menu) & ~kNmCmdFadingIn) | kNmCmdInputActive | kNmCmdIdle);
      }
      break;
    }
    case 3:
      set_flags(menu, (flags(menu) | kNmCmdFadingOut) & ~(kNmCmdInputActive | kNmCmdIdle));
      *state = 4;
      wr16(r + kNmCmdFadeCounter, 1);
      step = false;
      [[fallthrough]];
    case 4: {
      if (step) wr16(r + kNmCmdFadeCounter, static_cast<int16_t>(rd16(r + kNmCmdFadeCounter) + 1));
      const int32_t c = rd16(r + kNmCmdFadeCounter);
      // Mend: as for the fade-in, a length of 0 ends at once.
      wri(r + kNmCmdAlpha, out_len ? 255 - c * 255 / out_len : 0);
      if (c >= out_len) {
        wri(r + kNmCmdAlpha, 0);
        wr16(r + kNmCmdFadeCounter, 0);
        *state = 0;
        // The items-drawn bit stays set, so nmCmdListDraw still visits the items of a closed menu,
        // with alpha 0.
        set_flags(menu, (flags(menu) & ~(kNmCmdOpen | kNmCmdFadingOut)) | kNmCmdIdle | kNmCmdItemsDrawn);
      }
      break;
    }
    default: break;
  }
}

void nmCmdListUpdateScroll(GuestAddress menu) {
  const GuestAddress r = record(menu);
  const int32_t n = count(menu);
  if (n == 0) {
    wri(r + kNmCmdCursorPos, 0);
    wri(r + kNmCmdWindowPos, 0);
    return;
  }
  // Scales the cursor's row to 0..0xFFFF: row 6 of 11 gives 5 * 65535 / 10 = 32767. Fewer than two
  // items would divide by zero, hence the 0.
  wri(r + kNmCmdCursorPos, n < 2 ? 0 : (row_of(cursor(menu)) - 1) * 0xFFFF / (n - 1));
  // The number of places the top can move to beyond the first. It is 0 when all items fit, and the
  // position is then 0 as well.
  const int32_t divisor = n - std::min(visible_rows(menu), n);
  wri(r + kNmCmdWindowPos, divisor > 0 ? (row_of(top(menu)) - 1) * 0xFFFF / divisor : 0);
}

int32_t nmCmdListDrawItem(GuestAddress menu, GuestAddress node) {
  const GuestAddress r = record(menu);
  const int32_t R = row_of(node), T = row_of(top(menu)), V = visible_rows(menu);
  // Items outside the window keep the position and alpha of their last drawing, so those fields
  // are only current for visible rows.
  if (!top(menu) || R < T || R > T + V - 1) return 0;
  // With a row step of 20, row 6 under a top at row 4 lies 40 from the menu's origin, along x for
  // a horizontal menu and along y otherwise.
  const int32_t offset = (R - T) * rdi(r + kNmCmdRowStep);
  const bool horizontal = (flags(menu) & kNmCmdHorizontal) != 0;
  const int32_t x = rdi(r + kNmCmdX) + (horizontal ? offset : 0), y = rdi(r + kNmCmdY) + (horizontal ? 0 : offset);
  const int32_t alpha = rdi(r + kNmCmdAlpha);
  const GuestAddress item = item_data(node);
  wri(item + kNmItemX, x);
  wri(item + kNmItemY, y);
  wri(item + kNmItemAlpha, alpha);
  if (const GuestAddress label = rd(item + kNmItemLabel))
    frFontDrawText(static_cast<float>(x), static_cast<float>(y), 0.0f, 0xFFFFFF00u | (static_cast<uint32_t>(alpha) & 0xFF),
                   node == cursor(menu) ? 1 : 0, 4, qz_guest_ptr<const char>(label), 0x10);
  // The walk in nmListRemoveCheckedNodes reads this node's next link after the callback returns,
  // so the callback must not remove the item it is drawing.
  if (const GuestAddress fn = rd(r + kNmCmdItemFn))
    qz_fn_call_target<void(int32_t, int32_t, int32_t, GuestAddress, GuestAddress)>(fn, qz_fn_sig_parse("viiiii"))(
        x, y, alpha, menu, node);
  return 0;
}
QZ_HOSTFN(nmCmdListDrawItem, "iii");

int32_t nmCmdListDraw(GuestAddress menu) {
  const GuestAddress r = record(menu);
  if (const GuestAddress fn = rd(r + kNmCmdDrawFn))
    qz_fn_call_target<void(int32_t, int32_t, int32_t, GuestAddress)>(fn, qz_fn_sig_parse("viiii"))(
        rdi(r + kNmCmdX), rdi(r + kNmCmdY), rdi(r + kNmCmdAlpha), menu);
  // Used as a plain walk over the items: nmCmdListDrawItem is the check callback and removes none.
  // The owner's draw callback has run before, so the items come on top of what it drew.
  if (flags(menu) & kNmCmdItemsDrawn) nmListRemoveCheckedNodes(menu);
  return 0;
}

// The order matters. Requests made in the input callback are applied in this same update, while
// those from the update callback wait for the next one. The fade runs before drawing, so the items
// get this update's alpha.
int32_t nmCmdListUpdate(GuestAddress menu) {
  if (!menu) return 0;
  nmCmdListUpdateInput(menu);
  nmCmdListApplyRequests(menu);
  nmCmdListUpdateFade(menu);
  nmCmdListUpdateScroll(menu);
  call_menu_fn(rd(record(menu) + kNmCmdUpdateFn), menu);
  if (!(flags(menu) & kNmCmdDrawnSeparately)) nmCmdListDraw(menu);
  const uint32_t f = flags(menu);
  if (f & kNmCmdResultMode) {
    // The result is the chosen item's id. Since cancel returns 1, an open menu returns 0 and a
    // closed one returns 2 or more, small ids can't be told apart from these.
    if ((f & kNmCmdConfirmed) && cursor(menu)) return static_cast<int32_t>(rd(cursor(menu) + kNmNodeId));
    if (f & kNmCmdCancelled) return 1;
  }
  return (f & kNmCmdOpen) ? 0 : static_cast<int32_t>(2 | (f & kNmCmdFinished));
}

// Rows are numbered again because the stored numbers still follow the old order. A completed sort
// has also put the cursor on the first node, which matches the window going back to the head.
void nmCmdListSortItems(GuestAddress menu, GuestAddress compare, int32_t ignored) {
  nmListSort(menu, compare, ignored);
  int32_t row = 1;
  for (GuestAddress n = rd(menu + kNmListHead); n; n = next_of(n)) wri(item_data(n) + kNmItemRow, row++);
  set_top(menu, rd(menu + kNmListHead));
  nmCmdListUpdateScroll(menu);
}
