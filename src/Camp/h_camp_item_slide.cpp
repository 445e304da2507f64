// The item screen's slides and fades: each change of the screen (a tab opens or closes, the tabs
// switch, a target list opens or closes, a target highlight moves) starts the transitions of the
// element slots of one or two tabs. The screen task steps the slots; nothing here waits.
#include "Camp/h_camp_item.h"

#include <initializer_list>
#include "platform/runtime/bindings.h"

namespace {

using W = CampItemWork;

// Passed as the fade argument of go. With kNone an element moves without fading, as parts that
// stay on the screen do when a target list opens.
constexpr int32_t kNone = 0, kIn = 1, kOut = 2;
// The semblan rows pass kSemblanDepth explicitly; the other slides take go's default depth.
constexpr float kDepth = 100.0f, kSemblanDepth = 103.0f;
// Both are caps on slot numbers: semblan rows use items-tab slots 10 to 21, member rows use 30 to
// 69 there and 10 to 13 on the other two tabs.
constexpr int32_t kMemberRows = 4, kSemblanRows = 12;

// A zero address gives null, on which the entry points below return 0 without starting a slide.
MixTransition* slots(GuestAddress a) { return a ? qz_guest_ptr<MixTransition>(a) : nullptr; }

// One slide in the screen's form: draw mode 0, the sine curve, no sprite.
void go(MixTransition* s, int32_t fade, MixVec2 from, MixVec2 to, int32_t end, int32_t delay = 0,
        float depth = kDepth) {
  // Mind the order: go takes end before delay, but the call takes delay before end.
  h_sbnmixefcStartTransition(s, 0, 2, fade, from, to, 0, 0, depth, delay, end);
}
// Clears just the active flag, so the slot keeps its last pos.
void off(MixTransition* s) { s->active = 0; }
MixVec2 plus(MixVec2 p, float dx) { return {p.x + dx, p.y}; }

// ---- Rest positions ----
float f(int32_t v) { return static_cast<float>(v); }
// Maps an items-tab slot number to its place at rest: 0 to 8 the fixed parts, 10 to 21 the semblan
// rows, 30 to 69 four member rows of ten numbers each, 70 to 74 the foot. Other numbers give {0,
// 0}, so a new slot needs an entry here before it is slid.
MixVec2 item_rest(int32_t n) {
  static constexpr int32_t kTop[][2] = {{40, 12},   {219, 27},  {531, 27}, {318, 27}, {341, 27},
                                        {484, 27},  {507, 27},  {227, 61}, {247, 219}};
  if (n <= 8) return {f(kTop[n][0]), f(kTop[n][1])};
  if (n >= 10 && n < 10 + kSemblanRows) return {0.0f, f(61 + 29 * (n - 10))};
  if (n >= 30 && n < 70) {
    static constexpr int32_t kRowY[7] = {70, 93, 107, 126, 64, 64, 64};
    static constexpr int32_t kRowX[7] = {65, 65, 65, 65, 14, 0, 62};
    // Slot 52 gives k = 2 and e = 2, so it rests at x 65, y 107 + 170 = 277. Parts 7 to 9 of a row
    // have no place.
    const int32_t k = (n - 30) / 10, e = (n - 30) % 10;
    return e < 7 ? MixVec2{f(kRowX[e]), f(kRowY[e] + 85 * k)} : MixVec2{0, 0};
  }
  static constexpr int32_t kFootX[5] = {62, 95, 26, 239, 453};
  if (n >= 70 && n <= 74) return {f(kFootX[n - 70]), 415.0f};
  return {0, 0};
}
// The equipment tab (key = false) and the key-items tab.
MixVec2 tab_rest(bool key, int32_t n) {
  // The two tables differ in the x of elements 0 and 4 alone.
  static constexpr int32_t kEquip[6][2] = {{379, 12}, {13, 27}, {112, 27}, {135, 27}, {278, 27}, {301, 27}};
  static constexpr int32_t kKey[6][2] = {{381, 12}, {13, 27}, {112, 27}, {135, 27}, {273, 27}, {301, 27}};
  if (n <= 5) return key ? MixVec2{f(kKey[n][0]), f(kKey[n][1])} : MixVec2{f(kEquip[n][0]), f(kEquip[n][1])};
  // Key-item rows rest far to the right at x 610, at the same heights as the equipment rows at x
  // 30.
  if (n >= 10 && n < 10 + kMemberRows) return {key ? 610.0f : 30.0f, f(64 + 85 * (n - 10))};
  if (n == 20) return key ? MixVec2{47, 61} : MixVec2{104, 61};
  if (n == 21) return key ? MixVec2{67, 219} : MixVec2{124, 219};
  // Slot 31 is a different foot element on each tab, at x 226 here and x 561 on the key-items tab.
  if (!key && n == 31) return {226, 415};
  if (!key && n == 32) return {439, 415};
  if (key && n == 30) return {226, 415};
  if (key && n == 31) return {561, 415};
  return {0, 0};
}

// Element lists of the tabs' shared slides.
constexpr int32_t kItemTop[] = {0, 1, 3, 4, 5, 6, 7, 8, 70, 73};
// The foot slots in these lists must match those tab_rest knows for the tab: 30 on equipment or 32
// on key items would slide around {0, 0}.
constexpr int32_t kEquipTop[] = {0, 1, 2, 3, 4, 5, 20, 21, 31, 32};
constexpr int32_t kKeyTop[] = {0, 1, 2, 3, 4, 5, 20, 21, 30, 31};

// A partyCursor of -2 highlights all rows at once; otherwise one row at most matches.
bool highlighted(const W* w, int32_t k) { return w->partyCursor == -2 || k == w->partyCursor; }
int32_t member(int32_t k, int32_t e) { return 30 + 10 * k + e; }

// The member rows beyond the party target count, and 35 + 10k (never shown), off.
void member_rows_off(MixTransition* s, const W* w) {
  // With a partyCount of 2, slots 50 to 56 and 60 to 66 go off, and of the two shown rows just 35
  // and 45.
  for (int32_t k = 0; k < kMemberRows; ++k) {
    if (k >= w->partyCount) {
      for (int32_t e = 0; e < 7; ++e) off(&s[member(k, e)]);
    } else {
      off(&s[member(k, 5)]);
    }
  }
}
void tab_rows_off(MixTransition* s, const W* w) {
  // A negative count would start k below zero; the check keeps such steps from switching off slots
  // below 10.
  for (int32_t k = w->partyCount; k < kMemberRows; ++k)
    if (k >= 0) off(&s[10 + k]);
}
void semblan_rows_off(MixTransition* s, const W* w) {
  for (int32_t j = w->semblanCount; j < kSemblanRows; ++j)
    if (j >= 0) off(&s[10 + j]);
}
// Caps the count from above only. A zero or negative count makes the callers' loops run no step.
int32_t rows(const W* w) { return w->partyCount < kMemberRows ? w->partyCount : kMemberRows; }
int32_t semblan_rows(const W* w) { return w->semblanCount < kSemblanRows ? w->semblanCount : kSemblanRows; }

// The items tab's elements 0 to 8 as a target list opens.
void targets_open_top(MixTransition* s) {
  // Element 2 starts at the rest place of element 1 and travels to its own at x 531, while element
  // 1 fades out where it stands.
  go(&s[0], kNone, {40, 12}, {110, 12}, 10);
  for (int32_t n : {1, 3, 4, 5, 6}) go(&s[n], kOut, item_rest(n), item_rest(n), 10);
  go(&s[2], kIn, {219, 27}, {531, 27}, 10);
  go(&s[7], kNone, {227, 61}, {297, 61}, 10);
  go(&s[8], kNone, {247, 219}, {297, 219}, 10);
}
// Elements 0 to 6 as a target list closes.
void targets_close_top(MixTransition* s, int32_t end) {
  // Element 0 takes 10 whatever the caller passes; end applies to the rest. Elements 7 and 8 are
  // left to the callers, which start them from different places.
  go(&s[0], kNone, {110, 12}, {40, 12}, 10);
  go(&s[1], kIn, {531, 27}, {219, 27}, end);
  go(&s[2], kOut, {531, 27}, {531, 27}, end);
  for (int32_t n : {3, 4, 5, 6}) go(&s[n], kIn, item_rest(n), item_rest(n), end);
}
// A fade without movement: from and to are the same rest place.
void in_place(MixTransition* s, int32_t n, int32_t fade, int32_t end, int32_t delay = 0) {
  go(&s[n], fade, item_rest(n), item_rest(n), end, delay);
}

// ---- Tab switches ----
// dx -100: the tabs slide left (moving right through the ring), +100 right. Leaving tabs fade out
// from rest to rest + dx, entering tabs fade in from rest - dx to rest.
void items_slide(MixTransition* s, const W* w, bool leaving, float dx, bool member_rows_too) {
  // For element 3, resting at x 318, a dx of -100 means leaving from 318 to 218, or entering from
  // 418 to 318.
  for (int32_t n : kItemTop) {
    const MixVec2 r = item_rest(n);
    leaving ? go(&s[n], kOut, r, plus(r, dx), 10) : go(&s[n], kIn, plus(r, -dx), r, 10);
  }
  // Callers that pass false start parts 0 to 4 of the shown rows themselves, after this call.
  if (member_rows_too) {
    for (int32_t k = 0; k < rows(w); ++k) {
      for (int32_t e = 0; e < 5; ++e) {
        const MixVec2 r = item_rest(member(k, e));
        leaving ? go(&s[member(k, e)], kOut, r, plus(r, dx), 10) : go(&s[member(k, e)], kIn, plus(r, -dx), r, 10);
      }
    }
  }
  member_rows_off(s, w);
  // The highlights and foot element 71 belong to the open target list, so a tab switch drops them
  // at once.
  for (int32_t k = 0; k < kMemberRows; ++k) off(&s[member(k, 6)]);
  off(&s[71]);
}
// Same rule as items_slide. With rows_too false the shown rows get no transition here, and the
// caller must start them with tab_rows_in_place or tab_rows_sweep.
void tab_slide(MixTransition* s, const W* w, bool key, bool leaving, float dx, bool rows_too) {
  for (int32_t n : key ? kKeyTop : kEquipTop) {
    const MixVec2 r = tab_rest(key, n);
    leaving ? go(&s[n], kOut, r, plus(r, dx), 10) : go(&s[n], kIn, plus(r, -dx), r, 10);
  }
  if (rows_too) {
    for (int32_t k = 0; k < rows(w); ++k) {
      const MixVec2 r = tab_rest(key, 10 + k);
      leaving ? go(&s[10 + k], kOut, r, plus(r, dx), 10) : go(&s[10 + k], kIn, plus(r, -dx), r, 10);
    }
  }
  tab_rows_off(s, w);
}
void tab_rows_in_place(MixTransition* s, const W* w, bool key, int32_t fade) {
  for (int32_t k = 0; k < rows(w); ++k) go(&s[10 + k], fade, tab_rest(key, 10 + k), tab_rest(key, 10 + k), 10);
}
// Moves the rows without a fade between two given x values, bypassing the x of tab_rest; the
// heights are the same.
void tab_rows_sweep(MixTransition* s, const W* w, float from_x, float to_x, int32_t end) {
  for (int32_t k = 0; k < rows(w); ++k) {
    const float y = f(64 + 85 * k);
    go(&s[10 + k], kNone, {from_x, y}, {to_x, y}, end);
  }
}
void tab_close(MixTransition* s, const W* w, bool key) {
  for (int32_t n : key ? kKeyTop : kEquipTop) go(&s[n], kOut, tab_rest(key, n), tab_rest(key, n), 10);
  tab_rows_in_place(s, w, key, kOut);
  tab_rows_off(s, w);
}

struct Tabs {
  MixTransition *items, *equip, *key;
  // A switch needs all three slot arrays, even though it moves two tabs.
  bool ok() const { return items && equip && key; }
};
Tabs tabs(W* w) { return {slots(w->itemSlots), slots(w->equipSlots), slots(w->keySlots)}; }

}  // namespace

// Elements 0 to 6 come in from 50 to the right, the others from 50 to the left. The staggered
// delays let the row plates lead, then the row contents and the top line, then elements 7, 8 and
// the foot.
int32_t h_campItemOpenItemsTab(W* w) {
  MixTransition* s = slots(w->itemSlots);
  if (!s) return 0;
  for (int32_t n : {0, 1, 3, 4, 5, 6}) go(&s[n], kIn, plus(item_rest(n), 50), item_rest(n), 13, 6);
  for (int32_t n : {7, 8, 70, 73}) go(&s[n], kIn, plus(item_rest(n), -50), item_rest(n), 13, 8);
  for (int32_t k = 0; k < rows(w); ++k) {
    for (int32_t e = 0; e < 5; ++e) {
      const MixVec2 r = item_rest(member(k, e));
      go(&s[member(k, e)], kIn, plus(r, -50), r, e < 4 ? 13 : 10, e < 4 ? 6 : 3);  // the plate from frame 3
    }
    off(&s[member(k, 6)]);
  }
  member_rows_off(s, w);
  off(&s[71]);
  return 0;
}

// Fades everything out where it rests, so it expects the tab without an open target list, whose
// rows stand further right.
int32_t h_campItemCloseItemsTab(W* w) {
  MixTransition* s = slots(w->itemSlots);
  if (!s) return 0;
  for (int32_t n : kItemTop) in_place(s, n, kOut, 5);
  for (int32_t k = 0; k < rows(w); ++k) {
    for (int32_t e = 0; e < 5; ++e) in_place(s, member(k, e), kOut, 5);
    off(&s[member(k, 6)]);
  }
  member_rows_off(s, w);
  off(&s[71]);
  return 0;
}

// Shifts the member rows right to make them targets: a highlighted row by 48 (65 to 113, plate 14
// to 62), another by 27 (65 to 92, plate 14 to 41). The closing and highlight slides repeat these
// numbers, so they must change together.
int32_t h_campItemOpenTargetList(W* w) {
  MixTransition* s = slots(w->itemSlots);
  if (!s) return 0;
  targets_open_top(s);
  for (int32_t k = 0; k < rows(w); ++k) {
    const bool h = highlighted(w, k);
    for (int32_t e = 0; e < 4; ++e) {
      const float y = item_rest(member(k, e)).y;
      go(&s[member(k, e)], kNone, {65, y}, {h ? 113.0f : 92.0f, y}, 10);
    }
    const float y = f(64 + 85 * k);
    go(&s[member(k, 4)], kNone, {14, y}, {h ? 62.0f : 41.0f, y}, 10);
    // The highlight slot travels with its plate, from 14 to 62, while it fades in.
    if (h)
      go(&s[member(k, 6)], kIn, {14, y}, {62, y}, 10);
    else
      off(&s[member(k, 6)]);
  }
  member_rows_off(s, w);
  // Foot elements swap in pairs: 70 gives way to 71 over the slide, 73 to 74 with an end of 0.
  in_place(s, 70, kOut, 10);
  in_place(s, 71, kIn, 10);
  in_place(s, 73, kOut, 0);
  in_place(s, 74, kIn, 0);
  return 0;
}

// Runs the opening backwards with an end of 5, apart from element 0. The start places are computed
// from partyCursor, not read from the slots, so the cursor must still be the one the rows were
// last placed for.
int32_t h_campItemCloseTargetList(W* w) {
  MixTransition* s = slots(w->itemSlots);
  if (!s) return 0;
  targets_close_top(s, 5);
  go(&s[7], kNone, {297, 61}, {227, 61}, 5);
  go(&s[8], kNone, {297, 219}, {247, 219}, 5);
  for (int32_t k = 0; k < rows(w); ++k) {
    const bool h = highlighted(w, k);
    for (int32_t e = 0; e < 4; ++e) {
      const float y = item_rest(member(k, e)).y;
      go(&s[member(k, e)], kNone, {h ? 113.0f : 92.0f, y}, {65, y}, 5);
    }
    const float y = f(64 + 85 * k);
    go(&s[member(k, 4)], kNone, {h ? 62.0f : 41.0f, y}, {14, y}, 5);
    if (h)
      go(&s[member(k, 6)], kOut, {62, y}, {14, y}, 5);
    else
      off(&s[member(k, 6)]);
  }
  member_rows_off(s, w);
  in_place(s, 70, kIn, 5);
  in_place(s, 71, kOut, 5);
  in_place(s, 73, kIn, 0);
  in_place(s, 74, kOut, 0);
  return 0;
}

// Expects partyCursor to hold the new row already and p the row left behind. If both are the same,
// that row is treated as the one gaining the highlight.
int32_t h_campItemMoveTargetHighlight(W* w, int32_t p) {
  MixTransition* s = slots(w->itemSlots);
  if (!s) return 0;
  const int32_t t = w->partyCursor;
  for (int32_t k = 0; k < rows(w); ++k) {
    if (k != t && k != p) continue;
    const bool to = k == t;
    const float y = f(64 + 85 * k);
    if (to)
      go(&s[member(k, 6)], kIn, {41, y}, {62, y}, 2);
    else
      go(&s[member(k, 6)], kOut, s[member(k, 6)].pos, {41, y}, 2);
    // Starting from the stored pos lets a quick second move pick up where the slot stands instead
    // of jumping back.
    for (int32_t e = 0; e < 4; ++e)
      go(&s[member(k, e)], kNone, s[member(k, e)].pos, {to ? 113.0f : 92.0f, item_rest(member(k, e)).y}, 2);
    go(&s[member(k, 4)], kNone, s[member(k, 4)].pos, {to ? 62.0f : 41.0f, y}, 2);
  }
  return 0;
}

// Opens the semblan list in place of the member rows: those fade out 100 to the left as the
// semblan rows fade in from the left. Foot element 72 takes the part 71 has for the member
// targets.
int32_t FUN_00143ee0(W* w) {
  MixTransition* s = slots(w->itemSlots);
  if (!s) return 0;
  targets_open_top(s);
  for (int32_t k = 0; k < rows(w); ++k)
    for (int32_t e = 0; e < 5; ++e) {
      const MixVec2 r = item_rest(member(k, e));
      go(&s[member(k, e)], kOut, r, plus(r, -100), 10);
    }
  // The highlights 36 + 10k stay as they are; only the rows beyond the count and 35 + 10k go off.
  for (int32_t k = 0; k < kMemberRows; ++k) {
    off(&s[member(k, 5)]);
    if (k >= w->partyCount)
      for (int32_t e = 0; e < 7; ++e) off(&s[member(k, e)]);
  }
  in_place(s, 70, kOut, 10);
  in_place(s, 72, kIn, 10);
  in_place(s, 73, kOut, 0);
  in_place(s, 74, kIn, 0);
  for (int32_t j = 0; j < semblan_rows(w); ++j) {
    // The row under the cursor stands 21 further right. For j = 2 under the cursor, it slides from
    // x -79 to 21 at y 119.
    const float x = j == w->semblanCursor ? 21.0f : 0.0f, y = f(61 + 29 * j);
    go(&s[10 + j], kIn, {x - 100.0f, y}, {x, y}, 10, 0, kSemblanDepth);
  }
  semblan_rows_off(s, w);
  return 0;
}

// Undoes the semblan list: its rows leave to the left and the member rows return from there.
int32_t FUN_00144910(W* w) {
  MixTransition* s = slots(w->itemSlots);
  if (!s) return 0;
  targets_close_top(s, 10);
  // These two start from their stored pos, unlike in the member list's closing, which assumes x
  // 297.
  for (int32_t n : {7, 8}) go(&s[n], kNone, s[n].pos, item_rest(n), 10);
  for (int32_t k = 0; k < rows(w); ++k)
    for (int32_t e = 0; e < 5; ++e) {
      const MixVec2 r = item_rest(member(k, e));
      go(&s[member(k, e)], kIn, plus(r, -100), r, 10);
    }
  for (int32_t k = 0; k < kMemberRows; ++k) {
    off(&s[member(k, 5)]);
    if (k >= w->partyCount)
      for (int32_t e = 0; e < 7; ++e) off(&s[member(k, e)]);
  }
  in_place(s, 70, kIn, 10);
  in_place(s, 72, kOut, 10);
  in_place(s, 73, kIn, 0);
  in_place(s, 74, kOut, 0);
  for (int32_t j = 0; j < semblan_rows(w); ++j) {
    const float x = j == w->semblanCursor ? 21.0f : 0.0f, y = f(61 + 29 * j);
    go(&s[10 + j], kOut, {x, y}, {x - 100.0f, y}, 10, 0, kSemblanDepth);
  }
  semblan_rows_off(s, w);
  return 0;
}

// As with the member highlight, semblanCursor must already be the new row and p the old one. Both
// slide from their stored pos; the other rows are left alone.
int32_t FUN_00145350(W* w, int32_t p) {
  MixTransition* s = slots(w->itemSlots);
  if (!s) return 0;
  const int32_t c = w->semblanCursor;
  for (int32_t j = 0; j < semblan_rows(w); ++j) {
    if (j != c && j != p) continue;
    go(&s[10 + j], kNone, s[10 + j].pos, {j == c ? 21.0f : 0.0f, f(61 + 29 * j)}, 2, 0, kSemblanDepth);
  }
  return 0;
}

// The equipment rows fade in where they rest instead of sliding with the rest of their tab.
int32_t h_campItemSwitchItemsToEquipment(W* w) {
  const Tabs t = tabs(w);
  if (!t.ok()) return 0;
  items_slide(t.items, w, true, -100, true);
  tab_slide(t.equip, w, false, false, -100, false);
  tab_rows_in_place(t.equip, w, false, kIn);
  return 0;
}

int32_t h_campItemSwitchEquipmentToItems(W* w) {
  const Tabs t = tabs(w);
  if (!t.ok()) return 0;
  tab_slide(t.equip, w, false, true, 100, false);
  tab_rows_in_place(t.equip, w, false, kOut);
  items_slide(t.items, w, false, 100, true);
  return 0;
}

// Here both tabs slide whole, rows included; the key-item rows enter from x 710 to 610.
int32_t h_campItemSwitchEquipmentToKeyItems(W* w) {
  const Tabs t = tabs(w);
  if (!t.ok()) return 0;
  tab_slide(t.equip, w, false, true, -100, true);
  tab_slide(t.key, w, true, false, -100, true);
  return 0;
}

int32_t h_campItemSwitchKeyItemsToEquipment(W* w) {
  const Tabs t = tabs(w);
  if (!t.ok()) return 0;
  tab_slide(t.key, w, true, true, 100, true);
  tab_slide(t.equip, w, false, false, 100, true);
  return 0;
}

// Wraps around the ring, so the items still enter from the right. The key-item rows sweep left
// from 610 to -45 by 8, and the member rows appear in place near the end of that sweep.
int32_t h_campItemSwitchKeyItemsToItems(W* w) {
  const Tabs t = tabs(w);
  if (!t.ok()) return 0;
  tab_slide(t.key, w, true, true, -100, false);
  tab_rows_sweep(t.key, w, 610, -45, 8);
  items_slide(t.items, w, false, -100, false);
  for (int32_t k = 0; k < rows(w); ++k) {
    // Must follow items_slide, which was told to skip these rows. The delays of 7 and 9 hold the
    // contents, then the plate, until the sweep has nearly passed or is over.
    for (int32_t e = 0; e < 4; ++e) in_place(t.items, member(k, e), kIn, 10, 7);
    in_place(t.items, member(k, 4), kNone, 10, 9);
  }
  return 0;
}

// The wrap the other way: the member rows fade quickly in place, ending at 4 and 2, as the
// key-item rows sweep right from 0 to their rest at 610.
int32_t h_campItemSwitchItemsToKeyItems(W* w) {
  const Tabs t = tabs(w);
  if (!t.ok()) return 0;
  items_slide(t.items, w, true, 100, false);
  for (int32_t k = 0; k < rows(w); ++k) {
    for (int32_t e = 0; e < 4; ++e) in_place(t.items, member(k, e), kOut, 4);
    in_place(t.items, member(k, 4), kOut, 2);
  }
  tab_slide(t.key, w, true, false, 100, false);
  tab_rows_sweep(t.key, w, 0, 610, 10);
  return 0;
}

// Closing needs just this tab's own slots, unlike the switches.
int32_t h_campItemCloseEquipmentTab(W* w) {
  if (MixTransition* s = slots(w->equipSlots)) tab_close(s, w, false);
  return 0;
}

int32_t h_campItemCloseKeyItemsTab(W* w) {
  if (MixTransition* s = slots(w->keySlots)) tab_close(s, w, true);
  return 0;
}

// The letters follow the C++ signature, result first, then a p for the work pointer and an i for
// an integer argument. A changed parameter list needs its string changed too.
QZ_NATIVE(0x141660, h_campItemOpenItemsTab, "ip");
QZ_NATIVE(0x141FB0, h_campItemOpenTargetList, "ip");
QZ_NATIVE(0x142930, h_campItemCloseTargetList, "ip");
QZ_NATIVE(0x1432F0, h_campItemCloseItemsTab, "ip");
QZ_NATIVE(0x143A00, h_campItemMoveTargetHighlight, "ipi");
QZ_NATIVE(0x143EE0, FUN_00143ee0, "ip");
QZ_NATIVE(0x144910, FUN_00144910, "ip");
QZ_NATIVE(0x145350, FUN_00145350, "ipi");
QZ_NATIVE(0x146710, h_campItemSwitchItemsToEquipment, "ip");
QZ_NATIVE(0x1474F0, h_campItemSwitchEquipmentToItems, "ip");
QZ_NATIVE(0x1482F0, h_campItemCloseEquipmentTab, "ip");
QZ_NATIVE(0x148C10, h_campItemSwitchEquipmentToKeyItems, "ip");
QZ_NATIVE(0x1496F0, h_campItemSwitchKeyItemsToItems, "ip");
QZ_NATIVE(0x14A490, h_campItemSwitchItemsToKeyItems, "ip");
QZ_NATIVE(0x14B210, h_campItemSwitchKeyItemsToEquipment, "ip");
QZ_NATIVE(0x14BCE0, h_campItemCloseKeyItemsTab, "ip");
