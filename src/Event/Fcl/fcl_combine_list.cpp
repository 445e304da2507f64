// The fusion facility's ingredient list (normal and triangle fusion: pick the Semblans one by one,
// with partner masks and, for the last pick, each row's result) and recipe list (the spreads: one
// row per recipe available now). Both are command lists whose every visible part is an animated
// panel; this unit decides which panels open and close when, and reports a confirmed fusion or a
// left list to the spread node.
#include "Event/Fcl/fcl_combine_list.h"

#include <cstring>
#include <initializer_list>

#include "Event/Fcl/fcl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_engine.h"

namespace {

constexpr const char kListUnit[] = "src/Event/Fcl/fclCombineList.c";
constexpr const char kListUnitShort[] = "fclCombineList.c";
constexpr int32_t kRows = 12, kRowPitch = 24;
constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2, kCueDetail = 3, kCueDetailClosed = 4, kCuePage = 5,
                  kCueRefused = 8;
// The same two values serve as the phase of a panel or group and as the direction of a screen
// panel.
constexpr int32_t kOpen = 0, kClose = 1;
// Bounds panel ids (0 to 21), not group numbers: groups 22 to 28 have no panel of their own number
// and choose one from the mode or the pick count.
constexpr int32_t kPanelPresets = 22;  // the fusion list preset table's ids

void own_cue(int32_t cue) { sdkSndStartStream(0, 0, 0, cue); }
void own_screen_panel(int32_t panel, int32_t direction) {
  fclCombinePlayScreenPanel(fclCombineGetExtra(), panel, direction);
}
uint16_t own_triggered() {
  const HPadRecord& p = *qz_guest_ptr<HPadRecord>(kwln::kPads);
  return static_cast<uint16_t>(p.pressed | p.dirPressed);
}
const FclCombineListCalls kSystem = {own_cue, own_screen_panel, own_triggered, qzsg_SgpRandom};
const FclCombineListCalls* sCalls = &kSystem;
const FclCombineListCalls& c() { return *sCalls; }

GuestAddress hostfn(const void* fn, const char* sig) { return qz_fn_h2g_sig(fn, sig); }
GuestAddress next_of(GuestAddress node) { return qz_guest_read32(node + kNmNodeNext); }
FclCombinePickRow* row_of(GuestAddress node) { return fclCombineListRowOf(node); }
GuestAddress head_of(GuestAddress menu) { return qz_guest_read32(menu + kNmListHead); }
GuestAddress cursor_of(GuestAddress menu) { return qz_guest_read32(menu + kNmListCursor); }
const DatSemblan* semblan_at(GuestAddress a) { return a ? qz_guest_ptr<DatSemblan>(a) : nullptr; }
FclCombinePickList* as_list(void* list) { return static_cast<FclCombinePickList*>(list); }

// The index counts list nodes, including a node without a row block, so it stays equal to the
// position in the list. The next node is read after the call, so the callback must not remove the
// current one.
template <class F>
void for_each_row(GuestAddress menu, F f) {
  int32_t k = 0;
  for (GuestAddress n = head_of(menu); n; n = next_of(n), ++k)
    if (FclCombinePickRow* r = row_of(n)) f(*r, k, n);
}

GuestAddress start(GuestAddress stream, int32_t id, int32_t phase, int32_t delay = 0) {
  return stream ? qz_h2g(fclCombineListStartPanel(qz_g2h(stream), id, phase, delay)) : 0;
}
void group(FclCombinePickList* L, int32_t g, int32_t phase) { fclCombineListPlayPanelGroup(L, g, phase); }
void groups(FclCombinePickList* L, std::initializer_list<int32_t> gs, int32_t phase) {
  for (int32_t g : gs) group(L, g, phase);
}
void main_panels(FclCombinePickList* L, std::initializer_list<int32_t> ids, int32_t phase) {
  for (int32_t id : ids) start(L->panels, id, phase);
}

// A card panel started with a Semblan copied into its 52-byte extra block (when there is one).
void start_card(FclCombinePickList* L, int32_t id, int32_t phase, GuestAddress semblan, int32_t delay = 0) {
  // The Semblan is copied rather than referenced, so the card keeps what it was started with. A
  // zero Semblan still starts the panel but leaves its extra block alone, which is how closing
  // cards are played.
  const GuestAddress panel = start(L->panels, id, phase, delay);
  if (!panel || !semblan) return;
  if (const GuestAddress extra = qz_guest_ptr<FclPanel>(panel)->extra)
    std::memcpy(qz_g2h(extra), qz_g2h(semblan), sizeof(DatSemblan));
}

// The slot count of a mode, or 0 with the assertion when the list kind does not take it.
int32_t slot_count(int32_t mode, bool recipe) {
  // The mode is also the size: normal fusion (0) takes 2 Semblans and triangle (1) takes 3, while
  // the recipe modes 2, 3 and 4 take 4, 5 and 6.
  if (!recipe && (mode == 0 || mode == 1)) return mode + 2;
  if (recipe && mode >= 2 && mode <= 4) return mode + 2;
  if (recipe)
    Q_Assert(kListUnitShort, 2406);
  else
    Q_Assert(kListUnit, 952);
  return 0;
}

FclCombinePickList* create(const FclCombineStockSlot* stock, int32_t mode, bool recipe) {
  const int32_t slots = slot_count(mode, recipe);
  // One user area holds the struct and, right behind it, a 4-byte guest address per slot; a
  // triangle list asks for 12 bytes more than the struct.
  const GuestAddress menu = nmCmdListCreate(0, kFclCombinePickListSize + 4u * static_cast<uint32_t>(slots), kRows,
                                            kRowPitch);
  if (!menu) return nullptr;  // the list service has reported the failed allocation
  const GuestAddress list = nmCmdListUserArea(menu);
  FclCombinePickList* L = qz_guest_ptr<FclCombinePickList>(list);
  L->menu = menu;
  L->mode = mode;
  L->slotCount = slots;
  L->flags = 0;
  L->picked = list + kFclCombinePickListSize;
  // The list works on its own copy of the slots, but a slot holds the address of its Semblan, so
  // the Semblans must stay in place while the list lives.
  if (stock) std::memcpy(L->stock, stock, sizeof(L->stock));
  L->panels = fclPanelStreamCreate(list);
  if (recipe) {
    // Rows come before the panel groups, because groups 11, 7 and 8 start a panel on each row and
    // would find an empty list.
    fclCombineListBuildRecipeRows(L);
    groups(L, {11, 7, 8}, kOpen);
    main_panels(L, {9, 10, 12, 15}, kOpen);
    group(L, 22, kOpen);
    c().screenPanel(6, kOpen);
  } else {
    fclCombineListBuildIngredientRows(L);
    groups(L, {11, 0, 1}, kOpen);
    main_panels(L, {4, 5, 12, 15}, kOpen);
    // With no pick yet, group 22 opens panel 16; group 13 does something only in a three-slot
    // list.
    groups(L, {22, 13}, kOpen);
    c().screenPanel(5, kOpen);
  }
  return L;
}

// A new row (item id = count + 1) with its own panel stream.
FclCombinePickRow* add_row(FclCombinePickList* L) {
  const GuestAddress menu = L->menu;
  const int32_t id = *qz_guest_ptr<uint16_t>(menu + kNmListCount) + 1;
  const GuestAddress node = nmCmdListAddItem(menu, id, sizeof(FclCombinePickRow), 0);
  FclCombinePickRow* row = row_of(node);
  if (!row) return nullptr;
  // The row owns this stream; fclCombineListItemExit destroys it.
  row->panels = fclPanelStreamCreate(qz_h2g(L));
  return row;
}

void finish_rows(FclCombinePickList* L, bool recipe) {
  const GuestAddress menu = L->menu;
  nmCmdListSetItemCallback(menu, recipe ? hostfn(reinterpret_cast<const void*>(fclCombineListRecipeItemCallback), "iiiipp")
                                        : hostfn(reinterpret_cast<const void*>(fclCombineListItemCallback), "iiiipp"));
  nmCmdListSetDrawCallback(menu, recipe ? hostfn(reinterpret_cast<const void*>(fclCombineListRecipeDrawCallback), "iiiip")
                                        : hostfn(reinterpret_cast<const void*>(fclCombineListDrawCallback), "iiiip"));
  nmCmdListSetUpdateCallback(menu, hostfn(reinterpret_cast<const void*>(fclCombineListUpdateCallback), "ip"));
  // Needed for the row streams: fclCombineListDestroy frees only the list's own stream.
  nmCmdListSetExitCallback(menu, hostfn(reinterpret_cast<const void*>(fclCombineListItemExit), "iip"));
  nmCmdListSetPosition(menu, 0, 0);
  nmCmdListRequestOpen(menu);
  L->state = kFclListPicking;
}

// Puts the cursor on the row at `index` (0 the first row) with the window scrolled to show it.
// Choice: the row keeps its screen row (at most the last visible one) as the list's own move does.
void cursor_to(GuestAddress menu, int32_t index) {
  GuestAddress n = head_of(menu);
  for (int32_t i = 0; n && i < index; ++i) n = next_of(n);
  // Row 5 lands on screen row 5, row 20 on screen row 11. An index past the end leaves the cursor
  // where it was.
  if (n) FUN_003c5d40(menu, n, index < kRows ? index : kRows - 1);
}

void take_back_last(FclCombinePickList* L) {
  if (L->pickedCount <= 0) return;  // nothing to take back
  // Lowered first, so that the count is the index of the last pick: with 2 picks it becomes 1 and
  // slot 1 is cleared.
  L->pickedCount -= 1;
  L->pickedSlots[L->pickedCount] = 0;
}

void step_stream(GuestAddress stream) {
  if (stream) fclPanelStreamUpdate(stream);
}

// Cues of the command list's own moves this frame.
void movement_cues(GuestAddress menu) {
  if (nmCmdListGetMovedUp(menu) || nmCmdListGetMovedDown(menu)) c().cue(kCueMove);
  if (nmCmdListWasPagedUp(menu) || nmCmdListWasPagedDown(menu)) c().cue(kCuePage);
}

// The accident roll of an accepted ingredient fusion; a builder that fails changes nothing.
void roll_accident(FclCombinePickList* L) {
  // A special result outranks the mode, so a special triangle fusion rolls as kind 2 and not as
  // kind 1.
  const int32_t kind = (L->result.flags & kFclResultSpecial) ? 2 : (L->mode == 1 ? 1 : 0);
  if (!fclCombineRollAccident(kind)) return;
  uint16_t ids[kFclCombineExclusions] = {};
  for (int32_t i = 0; i < L->slotCount && i < kFclCombineExclusions; ++i) {
    if (const DatSemblan* s = semblan_at(L->pickedSlots[i]))
      ids[i] = s->id;
    else
      Q_Assert(kListUnit, 1284);
  }
  FclCombineResult made{};
  // The remainder runs from 0 to 65534 and 32768 of those values pass, so the wild card gets just
  // over half of the accidents.
  const bool wild = c().random() % 65535u < 0x8000u;
  // Built into a scratch result because both builders take the current result as input; the flags
  // and the result change together, and only on success.
  const int32_t ok = wild ? fclCombineMakeWildCard(&made, &L->result, ids)
                          : fclCombineMakeAccidentSemblan(&made, &L->result, ids);
  if (!ok) return;
  L->flags |= wild ? (kFclListAccident | kFclListWildCard) : kFclListAccident;
  L->result = made;
}

// The end of an accepted confirmation, shared by both lists.
void accept(FclCombinePickList* L) {
  // Works on the final result, so an accident has to be rolled before this call, as it may replace
  // the Semblan.
  fclCombineRollHeartItem(&L->result.semblan);
  nmCmdListRequestClose(L->menu);
  FUN_003c6f50(L->menu);
  L->state = kFclCombineListClosing;
  // closed_result reads this flag once the list has finished closing; without it the caller would
  // get 2, a list that was left.
  L->flags |= kFclListConfirmed;
}

// Step 1 of both updates: 1 or 2 once the list has closed for good, else -1.
int32_t closed_result(FclCombinePickList* L, int32_t screen) {
  // Advances the command list as well as testing it, so it must run once per update and before the
  // list's moves are read.
  if (nmCmdListUpdate(L->menu) != 3) return -1;
  if (L->flags & kFclListConfirmed) return 1;
  // Only for a list that was left: after a confirmed fusion, confirmation() has already closed
  // this screen panel.
  c().screenPanel(screen, kClose);
  return 2;
}

void ingredient_pick(FclCombinePickList* L) {
  const GuestAddress menu = L->menu;
  FclCombinePickRow* row = row_of(cursor_of(menu));
  if (!row) {
    Q_Assert(kListUnit, 1126);
    return;
  }
  // Mend: a pick past the slots (a list built for no mode) is refused rather than written past them.
  const bool refused = L->pickedCount >= L->slotCount || !row->semblan ||
                       fclCombineListFindPicked(L, qz_g2h(row->semblan)) ||
                       ((L->flags & kFclListLastSlot) && row->preview.semblan.id == 0);
  // Refused are an empty row, a Semblan already picked and, for the last slot, a row whose preview
  // has id 0. The empty row is tested before the search, which asserts on a null Semblan.
  if (refused) {
    c().cue(kCueRefused);
    return;
  }
  c().cue(kCueDecide);
  // Moves the cursor off the chosen row, which is why the row was fetched beforehand.
  cursor_to(menu, 0);
  L->pickedSlots[L->pickedCount++] = row->semblan;
  // Counts what is left after this pick: a triangle goes 2, 1, 0 and a normal fusion 1, 0, so the
  // last-slot branch comes at the second pick of a triangle and at the first of a normal fusion.
  const int32_t left = L->slotCount - L->pickedCount;
  if (left > 0) {
    if (left == 1) {
      if (!(L->flags & kFclListPreviewBuilt)) fclCombineListPreviewResults(L);
      L->flags |= kFclListLastSlot | kFclListPreviewBuilt;
      // Switches to the last pick's layout, with groups 3 and 6 in place of 1 and 5;
      // ingredient_back reverses the swap.
      groups(L, {1, 5}, kClose);
      groups(L, {3, 6}, kOpen);
    } else if (L->mode == 1 && left == 2) {
      // After the first triangle pick the masks show partners for that Semblan. A normal list has
      // had its masks since the rows were built.
      fclCombineListSetPartnerMasks(L);
      group(L, 13, kClose);
    }
    // These groups read the new count. After the first pick, 23 closes panel 16, which group 22
    // had opened at count 0; 22 now opens panel 17, and 25 opens card 20 with the picked Semblan.
    group(L, 23, kClose);
    groups(L, {22, 25}, kOpen);
    return;
  }
  L->state = kFclListClosingForConfirm;
  nmCmdListRequestClose(menu);
  // The preview is ready by now, since the pick before this one left a single slot and built the
  // previews.
  L->result = row->preview;
  groups(L, {4, 6, 12, 15, 23, 28}, kClose);
}

void ingredient_back(FclCombinePickList* L) {
  const GuestAddress menu = L->menu;
  c().cue(kCueBack);
  // With nothing picked, cancel leaves the list. The confirmed flag stays clear, so the update
  // later returns 2.
  if (L->pickedCount == 0) {
    FUN_003c6f50(menu);
    L->state = kFclCombineListClosing;
    groups(L, {0, 1, 4, 5, 12, 15, 22, 13}, kClose);
    return;
  }
  // Looked up while the last pick is still recorded, because take_back_last clears its slot.
  const int32_t index = fclCombineListFindLastMaterialRow(L);
  if (index >= 0) cursor_to(menu, index);
  take_back_last(L);
  if (L->flags & kFclListLastSlot) {
    L->flags &= ~kFclListLastSlot;
    group(L, 1, kOpen);
    group(L, 3, kClose);
    group(L, 5, kOpen);
    group(L, 6, kClose);
  }
  // Mirrors the forward step with the lowered count: going from 1 pick to 0, group 22 opens panel
  // 16, 24 closes panel 17 and 27 closes card 20.
  group(L, 22, kOpen);
  groups(L, {24, 27}, kClose);
  // The previews belong to the picks they were built with. A triangle going from 2 picks to 1
  // drops the flag (1 is below 2), so another second pick builds them again.
  if (L->pickedCount < L->slotCount - 1) L->flags &= ~kFclListPreviewBuilt;
  if (L->pickedCount == 0 && L->mode == 1) {
    // Triangle masks are relative to the first pick, so they mean nothing once it is taken back.
    for_each_row(menu, [](FclCombinePickRow& r, int32_t, GuestAddress) { r.partnerMask = 0; });
    group(L, 13, kOpen);
  }
}

void ingredient_detail(FclCombinePickList* L) {
  const GuestAddress menu = L->menu;
  // The cue sounds before the row is checked, so an empty row is heard but opens nothing.
  c().cue(kCueDetail);
  const FclCombinePickRow* row = row_of(cursor_of(menu));
  if (!row || !row->semblan) return;
  L->state = kFclListClosingForDetail;
  nmCmdListRequestClose(menu);
  // Held through the whole detail view; the update unlocks the input when the view closes.
  nmCmdListLockInput(menu);
  groups(L, {4, (L->flags & kFclListLastSlot) ? 6 : 5, 12, 15, 22, 28}, kClose);
  if (L->pickedCount == 0) group(L, 13, kClose);
}

// The main panels and groups that come back when the list reopens.
void reopen_ingredient(FclCombinePickList* L) {
  nmCmdListRequestOpen(L->menu);
  main_panels(L, {4, (L->flags & kFclListLastSlot) ? 6 : 5, 12, 15}, kOpen);
  // Both groups follow the pick count, so a pick refused in the dialog must be taken back before
  // the list reopens; confirmation() does that. Group 28 fills the cards again from the picked
  // slots.
  groups(L, {22, 28}, kOpen);
}

void recipe_closing_panels(FclCombinePickList* L) {
  groups(L, {7, 8}, kClose);
  main_panels(L, {9, 10, 12, 15}, kClose);
  group(L, 22, kClose);
}

// States 4 (wait for the panels, then start the dialog) and 5 (the dialog) of both lists.
// Returns the dialog's answer (0 while it runs or before it starts).
int32_t confirmation(FclCombinePickList* L, int32_t screen) {
  if (L->state == kFclListClosingForConfirm) {
    // The dialog waits for the list's panels to finish closing. Once they have, the dialog is set
    // up and gets its first update in the same call.
    if (!fclPanelStreamIsSettled(L->panels)) return 0;
    c().screenPanel(screen, kClose);
    c().screenPanel(9, kOpen);
    L->state = kFclListConfirming;
    fclCombineConfirmInit(L, &L->confirm);
  }
  const int32_t answer = fclCombineConfirmUpdate(&L->confirm);
  if (answer == 2) {
    c().screenPanel(screen, kOpen);
    c().screenPanel(9, kClose);
    L->state = kFclListPicking;
    // Frees the slot that the refused fusion had filled, which leaves an ingredient list waiting
    // for its last pick again.
    take_back_last(L);
  } else if (answer == 1) {
    c().screenPanel(9, kClose);
  }
  // Answer 1 leaves the state at kFclListConfirming, so the caller must go on to accept(); answer
  // 2 leaves the reopening of the panels to the caller.
  return answer;
}

}  // namespace

void fclCombineListUseCalls(const FclCombineListCalls* calls) { sCalls = calls ? calls : &kSystem; }

// A zero node or an item without a user block gives null. The node's item itself is taken as
// present.
FclCombinePickRow* fclCombineListRowOf(GuestAddress node) {
  const GuestAddress user = node ? qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemUser) : 0;
  return user ? qz_guest_ptr<FclCombinePickRow>(user) : nullptr;
}

int32_t fclCombineArcanaOf(int32_t id) {
  // The word holds the address of the base table; while it is zero, the answer is arcana 0.
  const GuestAddress rows = qz_guest_read32(kDatSemblanBaseRowsWord);
  return rows ? qz_guest_ptr<SemblanBaseRow>(rows + sizeof(SemblanBaseRow) * static_cast<uint32_t>(id))->arcana : 0;
}

// ---- Creation and rows ----

void* fclCombineListCreateIngredientList(void* stock, int32_t mode, int32_t) {
  return create(static_cast<const FclCombineStockSlot*>(stock), mode, false);
}
QZ_NATIVE(0x3DA0C0, fclCombineListCreateIngredientList, "ppii");

void* fclCombineListCreateRecipeList(void* stock, int32_t mode, int32_t) {
  return create(static_cast<const FclCombineStockSlot*>(stock), mode, true);
}
QZ_NATIVE(0x3DE290, fclCombineListCreateRecipeList, "ppii");

int32_t fclCombineListBuildIngredientRows(void* list) {
  FclCombinePickList* L = as_list(list);
  const int32_t capacity = datSemblanGetHeroStockCapacity();
  for (int32_t slot = 0; slot < kFclCombineStockSlots; ++slot) {
    const FclCombineStockSlot& s = L->stock[slot];
    const DatSemblan* semblan = semblan_at(s.semblan);
    const bool filled = semblan && semblan->id != 0;
    // An empty slot gets a row as long as it lies within the hero's capacity: an empty slot 3 is
    // listed with a capacity of 6 but not with 3. A filled slot is listed in either case.
    if (!filled && slot >= capacity) continue;
    FclCombinePickRow* row = add_row(L);
    // A failed row ends the building, but the list still opens with the rows it has.
    if (!row) break;
    row->semblan = filled ? s.semblan : 0;
    // Only normal fusion has masks before a pick; in a triangle list they stay 0 until the first
    // Semblan is chosen.
    row->partnerMask = filled && L->mode == 0 ? fclCombineGetNormalPartnerMask(L->stock, slot) : 0;
  }
  finish_rows(L, false);
  return 0;
}
QZ_NATIVE(0x3D9CC0, fclCombineListBuildIngredientRows, "ip");

int32_t fclCombineListBuildRecipeRows(void* list) {
  FclCombinePickList* L = as_list(list);
  const int32_t count = fclCombineGetRecipeCount(L->mode);
  for (int32_t index = 0; index < count; ++index) {
    FclCombineRecipeMatch match{};
    // A recipe that does not match gets no row, so a row's position is not its recipe index; the
    // match is therefore kept in the row.
    if (!fclCombineMatchRecipeByIndex(&match, L->mode, index, L->stock)) continue;
    FclCombinePickRow* row = add_row(L);
    if (!row) break;
    row->partnerMask = 0;
    row->recipe = match;
    if (match.flags & kFclMatchIncomplete) {
      // Closes the gaps in the match: Semblans A, 0, B are handed on as A, B with zeros behind
      // them.
      GuestAddress gathered[8] = {};
      int32_t n = 0;
      for (GuestAddress s : match.semblans)
        if (s) gathered[n++] = s;
      fclCombineFuse(&row->preview.semblan, L->mode, gathered);
      // Points into the row's own block, so the address is good for as long as the row exists.
      row->semblan = qz_h2g(&row->preview.semblan);
    }
  }
  finish_rows(L, true);
  return 0;
}
QZ_NATIVE(0x3D9EA0, fclCombineListBuildRecipeRows, "ip");

int32_t fclCombineListDestroy(void* list) {
  FclCombinePickList* L = as_list(list);
  if (!L) return 0;
  // The list struct lies in the menu's user area, so its stream has to be released before the menu
  // goes.
  if (L->panels) fclPanelStreamDestroy(L->panels);
  nmCmdListDestroy(L->menu);
  return 0;
}
QZ_NATIVE(0x3DA3A0, fclCombineListDestroy, "ip");

// ---- Panels ----

void* fclCombineListStartPanel(void* stream, int32_t id, int32_t phase, int32_t delay) {
  // Mend: an id outside the preset table starts nothing rather than reading past it.
  if (!stream || id < 0 || id >= kPanelPresets) return nullptr;
  FclPanelRecord r{};
  // The preset is read first because its extra value is needed to start the panel; the rest of the
  // record is applied to the panel once that exists.
  fclCombineListGetPanelPreset(&r, id, phase, static_cast<int16_t>(delay));
  const GuestAddress panel = fclPanelStreamStartPanel(qz_h2g(stream), static_cast<uint32_t>(id), r.extra);
  if (!panel) return nullptr;
  fclPanelStreamApplyRecord(panel, &r);
  return qz_g2h(panel);
}
QZ_NATIVE(0x3E0260, fclCombineListStartPanel, "ppiii");

int32_t fclCombineListPlayPanelGroup(void* list, int32_t g, int32_t phase) {
  FclCombinePickList* L = as_list(list);
  if (!L || (phase != kOpen && phase != kClose)) return 0;
  const bool open = phase == kOpen;
  const GuestAddress menu = L->menu;
  const int32_t picked = L->pickedCount;
  // An index past the slots reads as 0, so the card starts without a Semblan.
  const auto slot = [L](int32_t i) { return i < L->slotCount ? L->pickedSlots[i] : 0u; };
  switch (g) {
    case 0: case 1: case 7:
      for_each_row(menu, [&](FclCombinePickRow& r, int32_t k, GuestAddress) {
        // Rows open in a cascade in which each fourth step adds no delay: rows 0 to 5 wait 0, 1,
        // 2, 3, 3, 4 and row 11 waits 9. Closing has no delay, so the rows go together.
        start(r.panels, g, phase, open ? k - k / 4 : 0);
      });
      break;
    case 2:
      for_each_row(menu, [&](FclCombinePickRow& r, int32_t k, GuestAddress) { start(r.panels, 2, phase, open ? 3 * k : 0); });
      break;
    case 3: case 8:
      for_each_row(menu, [&](FclCombinePickRow& r, int32_t, GuestAddress) { start(r.panels, g, phase); });
      break;
    case 11:
      // Opening and closing differ in reach: opening plays on each row, closing on the cursor's
      // row alone.
      if (open) {
        for_each_row(menu, [&](FclCombinePickRow& r, int32_t, GuestAddress) { start(r.panels, 11, kOpen); });
      } else if (FclCombinePickRow* r = row_of(cursor_of(menu))) {
        start(r->panels, 11, kClose);
      }
      break;
    case 4: case 5: case 6: case 9: case 10: case 12: case 15:
      start(L->panels, g, phase);
      break;
    case 13:
      if (L->slotCount != 3) break;
      start(L->panels, 13, phase);
      // Panel 14 gives way whenever 13 opens; closing 13 does not bring it back.
      if (open) start(L->panels, 14, kClose);
      break;
    case 22:
      // Recipe modes have the single panel 19; the ingredient modes use 16, 17 or 18 for 0, 1 or 2
      // picks.
      if (L->mode >= 2)
        start(L->panels, 19, phase);
      else if (picked >= 0 && picked <= 2)
        start(L->panels, 16 + picked, phase);
      break;
    case 23:
      // Names the panel of one pick fewer, so it can be closed after the count has gone up: 1, 2
      // and 3 picks give 16, 17 and 18, and from 4 on it is 19.
      if (picked > 0) start(L->panels, picked >= 4 ? 19 : 15 + picked, phase);
      break;
    case 24:
      // The counterpart for going back: one panel above the current count, 17 at 0 picks and 18 at
      // 1.
      if (picked == 0 || picked == 1) start(L->panels, 17 + picked, phase);
      break;
    case 25:
      // The card of the newest pick: panel 20 with slot 0 after the first, panel 21 with slot 1
      // after the second. A closing card gets no Semblan and keeps its contents.
      if (picked == 1 || picked == 2) start_card(L, 19 + picked, phase, open ? slot(picked - 1) : 0);
      break;
    case 27:
      if (picked == 0 || picked == 1) start(L->panels, 20 + picked, phase);
      break;
    case 28:
      if (picked == 2 || picked == 3) {
        start_card(L, 20, phase, open ? slot(0) : 0);
        // The second card opens 5 later than the first; both close without delay.
        start_card(L, 21, phase, open ? slot(1) : 0, open ? 5 : 0);
      } else if (picked == 1) {
        start_card(L, 20, phase, open ? slot(0) : 0);
      }
      break;
    default:
      break;
  }
  return 0;
}
QZ_NATIVE(0x3D8850, fclCombineListPlayPanelGroup, "ipii");

// ---- Picks ----

int32_t fclCombineListSetPartnerMasks(void* list) {
  FclCombinePickList* L = as_list(list);
  const GuestAddress first = L->slotCount > 0 ? L->pickedSlots[0] : 0;
  int32_t i = -1;
  for_each_row(L->menu, [&](FclCombinePickRow& r, int32_t k, GuestAddress) {
    // Keeps the first row that holds the picked Semblan. If there is none, the index stays -1 and
    // the next pass clears all the masks.
    if (i < 0 && first && r.semblan == first) i = k;
  });
  for_each_row(L->menu, [&](FclCombinePickRow& r, int32_t j, GuestAddress) {
    // Row positions are passed as stock slots. That holds because rows are added in stock order
    // and slots are skipped only when empty and past the capacity. The picked row and empty rows
    // get 0.
    r.partnerMask = r.semblan && j != i && i >= 0 ? fclCombineGetTrianglePartnerMask(L->stock, i, j) : 0;
  });
  return 0;
}
QZ_NATIVE(0x3DA2A0, fclCombineListSetPartnerMasks, "ip");

void* fclCombineListGetPicked(void* list, int32_t index) {
  const FclCombinePickList* L = as_list(list);
  // The bound is the slot count, not the pick count: an open slot is a valid question and gives
  // null without the assertion.
  if (!L || index < 0 || index >= L->slotCount) {
    Q_Assert(kListUnit, 1041);
    return nullptr;
  }
  return L->pickedSlots[index] ? qz_g2h(L->pickedSlots[index]) : nullptr;
}
QZ_NATIVE(0x3DA3E0, fclCombineListGetPicked, "ppi");

void* fclCombineListFindPicked(void* list, void* semblan) {
  const FclCombinePickList* L = as_list(list);
  if (!L || !semblan) {
    Q_Assert(kListUnit, 1080);
    return nullptr;
  }
  const GuestAddress s = qz_h2g(semblan);
  // Compares addresses, not ids, so two stock Semblans with the same id count as different picks.
  for (int32_t i = 0; i < L->pickedCount && i < L->slotCount; ++i)
    if (L->pickedSlots[i] == s) return semblan;
  return nullptr;
}
QZ_NATIVE(0x3DA470, fclCombineListFindPicked, "ppp");

int32_t fclCombineListCopyRecipeIngredients(void* list) {
  FclCombinePickList* L = as_list(list);
  const FclCombinePickRow* row = row_of(cursor_of(L->menu));
  if (!row) return 0;
  for (int32_t i = 0; i < L->slotCount && i < 8; ++i) L->pickedSlots[i] = row->recipe.semblans[i];
  // Marks all slots as filled. A refused dialog lowers the count by one, and the next confirmation
  // copies the whole recipe and sets it again.
  L->pickedCount = L->slotCount;
  return 0;
}
QZ_NATIVE(0x3DEB20, fclCombineListCopyRecipeIngredients, "ip");

// ---- Per frame ----

int32_t fclCombineListUpdateIngredientList(void* list) {
  FclCombinePickList* L = as_list(list);
  if (!L) return 0;
  // Ends the update in the frame in which the list has closed: 1 for a confirmed fusion, 2 for a
  // list that was left. While the list lives, the function returns 0.
  if (const int32_t done = closed_result(L, 5); done >= 0) return done;
  const GuestAddress menu = L->menu;
  movement_cues(menu);
  switch (L->state) {
    case kFclListPicking:
      // Played on every picking frame, and it reaches just the row that holds the cursor at that
      // moment.
      group(L, 11, kClose);
      if (nmCmdListGetConfirmed(menu))
        ingredient_pick(L);
      else if (nmCmdListIsCancelled(menu))
        ingredient_back(L);
      else if (c().triggered() & kPadTriangle)
        ingredient_detail(L);
      break;
    case kFclListClosingForConfirm:
    case kFclListConfirming: {
      const int32_t answer = confirmation(L, 5);
      if (answer == 2) {
        reopen_ingredient(L);
      } else if (answer == 1) {
        // Must come before accept(), which rolls the heart item on whatever result stands by then.
        roll_accident(L);
        accept(L);
      }
      break;
    }
    case kFclListClosingForDetail:
      // Waits until bits 0 and 2 of the list status are both clear before the detail view replaces
      // the list.
      if (nmCmdListGetStatus(menu) & 0x5) break;
      L->state = kFclListDetailView;
      fclCombineListShowDetail(L);
      c().screenPanel(5, kClose);
      c().screenPanel(8, kOpen);
      [[fallthrough]];
    case kFclListDetailView:
      if (!fclCombineListPollDetailClose(L)) break;
      c().cue(kCueDetailClosed);
      L->state = kFclListPicking;
      reopen_ingredient(L);
      // Restores what ingredient_detail closed; group 13 belongs to the state before the first
      // pick.
      if (L->pickedCount == 0) group(L, 13, kOpen);
      c().screenPanel(5, kOpen);
      c().screenPanel(8, kClose);
      nmCmdListUnlockInput(menu);
      break;
    default:
      break;
  }
  return 0;
}
QZ_NATIVE(0x3DA700, fclCombineListUpdateIngredientList, "ip");

int32_t fclCombineListUpdateRecipeList(void* list) {
  FclCombinePickList* L = as_list(list);
  if (!L) return 0;
  if (const int32_t done = closed_result(L, 6); done >= 0) return done;
  const GuestAddress menu = L->menu;
  movement_cues(menu);
  switch (L->state) {
    case kFclListPicking:
      group(L, 11, kClose);
      if (nmCmdListGetConfirmed(menu)) {
        const FclCombinePickRow* row = row_of(cursor_of(menu));
        if (!row || (row->recipe.flags & kFclMatchIncomplete)) {
          c().cue(kCueRefused);
          break;
        }
        c().cue(kCueDecide);
        L->state = kFclListClosingForConfirm;
        nmCmdListRequestClose(menu);
        // The preview is only the starting value. The recipe's Semblans must be copied to the
        // slots next, because the result is built from them.
        L->result = row->preview;
        fclCombineListCopyRecipeIngredients(L);
        fclCombineBuildResult(&L->result, L->mode, L->pickedSlots);
        recipe_closing_panels(L);
      } else if (nmCmdListIsCancelled(menu)) {
        c().cue(kCueBack);
        FUN_003c6f50(menu);
        L->state = kFclCombineListClosing;
        recipe_closing_panels(L);
      }
      break;
    case kFclListClosingForConfirm:
    case kFclListConfirming: {
      const int32_t answer = confirmation(L, 6);
      if (answer == 2) {
        nmCmdListRequestOpen(menu);
        // Unlike the ingredient list, this one also closed its row groups 7 and 8 for the dialog,
        // so they are started again along with the main panels.
        groups(L, {11, 7, 8}, kOpen);
        main_panels(L, {9, 10, 12, 15}, kOpen);
        group(L, 22, kOpen);
      } else if (answer == 1) {
        // A recipe result never has an accident; the roll still takes its draw.
        fclCombineRollAccident(2);
        accept(L);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}
QZ_NATIVE(0x3DE470, fclCombineListUpdateRecipeList, "ip");

// ---- Command-list callbacks ----

int32_t fclCombineListUpdateCallback(void* menu) {
  const GuestAddress m = qz_h2g(menu);
  const FclCombinePickList* L = qz_guest_ptr<FclCombinePickList>(nmCmdListUserArea(m));
  // Advances the list's own panels and then each row's; the command list calls this through the
  // callback set in finish_rows.
  step_stream(L->panels);
  for_each_row(m, [](FclCombinePickRow& r, int32_t, GuestAddress) { step_stream(r.panels); });
  return 0;
}
QZ_NATIVE(0x3DB5E0, fclCombineListUpdateCallback, "ip");

int32_t fclCombineListItemExit(int32_t, void* node) {
  if (FclCombinePickRow* r = row_of(qz_h2g(node)); r && r->panels) {
    fclPanelStreamDestroy(r->panels);
    // Cleared so that a second exit for the same row does not destroy the stream twice.
    r->panels = 0;
  }
  return 0;
}
QZ_NATIVE(0x3D9C90, fclCombineListItemExit, "iip");
