// The command panel's record and operations: the command menu's logic reports what happened
// (root opened, cursor moved, list opened or closed, rows changed, entry confirmed) and the panel
// sets its quads' frames and restarts the counters that its per-frame layout animates from.
#include "Main/Battle/Panel/bcm_panel.h"

#include "Battle/btl_target.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/OpEd/op_draw.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "platform/guestlib/fmath.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "bcm_panel";

constexpr BcmPanelCalls kProgramCalls = {
    .texture_set = bpResGetTexture,
    .rush_allowed = FUN_002d1a70,
    .set_number = bpIFontSetNumber,
    .layout_help = FUN_0022B630,
    .layout_panel = bcmPanelLayoutFrame,
    .text_color = frFontSetListColor,
    .text_position = frFontSetLinePosition,
    .text_draw = frFontDrawListEx,
    .text_width = frFontNodeWidth,
    .number_right = bpIFont00238bf0,
    .number_centred = bpIFont00238dc0,
    .number_raster = func_00239140,
};
const BcmPanelCalls* sCalls = &kProgramCalls;

// The bound record's guest address (0: none).
GuestAddress sBcmPanel = 0;

// Every operation first checks that a record is bound; the check only reports.
BcmPanelWork* panel() {
  if (!sBcmPanel) Q_Assert(kSource, 230);
  return sBcmPanel ? qz_guest_ptr<BcmPanelWork>(sBcmPanel) : nullptr;
}

const BpTexFrame* frame_of(int32_t set, int32_t index) { return bpTexGetFrame(sCalls->texture_set(set), index); }
void set_frame(BpQuad* q, int32_t index, int32_t set = 0) { bpTexSetQuadFrame(q, frame_of(set, index)); }
void set_frame_mirror(BpQuad* q, int32_t index, int32_t mode, int32_t set = 0) {
  func_0021e380(q, frame_of(set, index), mode);
}

// The frame number of a label is the command number itself, and the form shown beside an open list
// is seven frames further on. Command 2 therefore uses frame 2 at the root and frame 9 in a list.
void set_labels(BcmPanelWork* w, int32_t current, int32_t previous) {
  set_frame(&w->currentLabel, current);
  set_frame(&w->previousLabel, previous);
}

// Shared by the three cursor moves. The old command has to be saved before it is overwritten,
// since the wheel and the labels fade between the two; restarting cursorTick starts that fade.
void move_cursor(int32_t kind, int32_t command) {
  BcmPanelWork* w = panel();
  if (!w) return;
  w->animKind = kind;
  w->previousCommand = w->currentCommand;
  w->currentCommand = command;
  w->cursorTick = 0;
  set_labels(w, command, w->previousCommand);
}

// The common steps of opening a list; the cursor bar takes `barFrame` on both halves.
void open_list(BcmPanelWork* w, uint32_t bit, int32_t kind, int32_t barFrame, bool clearsSub) {
  // bcmPanelDraw takes this bit away again once listTick reaches its limit.
  w->flags |= kBcmPanelListMoving;
  // Assigned, not added, so exactly one list bit is set at a time. The refresh functions check it,
  // which is why opening a list comes before filling its rows. Closing leaves the bit as it is.
  w->listBits = bit;
  w->animKind = kBcmPanelAnimList;
  w->previousListKind = w->listKind;
  w->listKind = kind;
  w->listTick = 0;
  if (clearsSub) w->subState = 0;
  // For a list animation the two label quads hold the same command in its two forms, and the
  // layout fades from one to the other.
  set_labels(w, w->currentCommand, w->currentCommand + 7);
  FUN_00226320();
  set_frame(&w->cursorBar[0], barFrame);
  set_frame_mirror(&w->cursorBar[1], barFrame, 1);
}

// Rows in use, bounded by the row records the area holds.
int32_t rows_in_use(const BcmPanelWork* w, int32_t capacity) {
  const int32_t n = w->rowCount;
  return n < 0 ? 0 : (n > capacity ? capacity : n);  // Mend: a count beyond the area is cut to it.
}

void refresh_help_icon(BcmPanelWork* w) {
  if (w->helpIconShown) set_frame(&w->helpIconQuad, 32 + w->helpIcon, 6);
}

}  // namespace

// Only the pointer is kept, so the table has to stay alive while the panel uses it; null brings
// back the built-in one.
void bcmPanelUseCalls(const BcmPanelCalls* calls) { sCalls = calls ? calls : &kProgramCalls; }
BcmPanelWork* bcmPanelWork() { return sBcmPanel ? qz_guest_ptr<BcmPanelWork>(sBcmPanel) : nullptr; }

// Binds the record and clears only what is read before the logic sets it. A second call without
// bcmPanelDestroy is reported, yet the new record still replaces the old one. With all
// commandEnabled words at 0, every command counts as disabled until the logic sets its bit 0.
void bcmPanelInit(void* work) {
  if (sBcmPanel) Q_Assert(kSource, 238);
  auto* w = static_cast<BcmPanelWork*>(work);
  w->flags = 0;
  w->listBits = 0;
  for (uint32_t& e : w->commandEnabled) e = 0;
  // Mend: the list rows beyond four, which only the tactics list sets, read as 0 by every other
  // list; the record's block is not cleared at creation, so a block used before left them.
  w->extraRows = 0;
  sBcmPanel = qz_h2g(work);
}
QZ_HOSTFN(bcmPanelInit, "vp");

// Only the binding is dropped; the record's memory stays with whoever supplied it. Operations
// called after this report and do nothing.
void bcmPanelDestroy() { sBcmPanel = 0; }
QZ_HOSTFN(bcmPanelDestroy, "v");

// Opens the root with the cursor on `command` and gives the fixed parts their frames. Positions
// and colours follow in bcmPanelLayoutFrame. Opening it twice is reported but carried out again.
void func_0021f150(int32_t command) {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (w->flags & kBcmPanelRootOpen) Q_Assert(kSource, 259);
  // The hint's bit is worked out afresh at each opening. The hint is laid out either way;
  // func_00221b60 leaves it out of the drawing.
  w->flags &= ~kBcmPanelRushHidden;
  if (sCalls->rush_allowed() == 0) w->flags |= kBcmPanelRushHidden;
  set_frame(&w->hubDisc, 16);
  set_frame(&w->ring, 27);
  set_frame(&w->hubOrnament, 28);
  set_frame(&w->listOrnament, 34);
  set_frame(&w->rushHint, 14);
  set_frame(&w->currentLabel, command);
  for (int32_t i = 0; i < 7; ++i) {
    // The plate's picture is chosen just here, while layout_wheel and func_00221b60 read the flag
    // again for size and raster. commandEnabled should therefore be final before the root opens.
    set_frame(&w->plates[i], (w->commandEnabled[i] & 1) ? 17 : 65);
    set_frame(&w->icons[i], 20 + i);
  }
  bcmPanel0022b580();
  w->currentCommand = command;
  // -1 matches no plate in layout_wheel, so nothing is coloured as the command just left.
  w->previousCommand = -1;
  w->previousListKind = -1;
  w->animKind = kBcmPanelAnimNone;
  w->flags |= kBcmPanelRootOpen;
}
QZ_HOSTFN(func_0021f150, "vi");

void bcmPanel0022b580() {
  BcmPanelWork* w = panel();
  if (!w) return;
  for (int32_t i = 0; i < 3; ++i) set_frame(&w->helpBar[i], 62 + i);
}
QZ_HOSTFN(bcmPanel0022b580, "v");

// Only the bit changes. The record stays bound and keeps its state, but bcmPanelDraw and
// func_00221b60 report when they run without the bit.
void func_0021f3c0() {
  if (BcmPanelWork* w = panel()) w->flags &= ~kBcmPanelRootOpen;
}
QZ_HOSTFN(func_0021f3c0, "v");

// The caller supplies the new command; nothing is counted or wrapped here. The kind only tells
// layout_wheel which way to turn.
void bcmPanelMoveCursorDown(int32_t command) { move_cursor(kBcmPanelAnimNext, command); }
QZ_HOSTFN(bcmPanelMoveCursorDown, "vi");
void bcmPanelMoveCursorUp(int32_t command) { move_cursor(kBcmPanelAnimPrevious, command); }
QZ_HOSTFN(bcmPanelMoveCursorUp, "vi");
// Returns to command 0 without a turn: the wheel jumps to its new place while the label still
// fades in over cursorTick.
void bcmPanel00222870() { move_cursor(kBcmPanelAnimReset, 0); }
QZ_HOSTFN(bcmPanel00222870, "v");

void bcmPanelOpenItemList() {
  BcmPanelWork* w = panel();
  if (!w) return;
  open_list(w, kBcmPanelItems, 1, 35, true);
  bcmPanelRefreshItemRows();
}
QZ_HOSTFN(bcmPanelOpenItemList, "v");

void bcmPanelOpenSkillList() {
  BcmPanelWork* w = panel();
  if (!w) return;
  open_list(w, kBcmPanelSkills, 2, 35, true);
  bcmPanelRefreshSkillRows();
}
QZ_HOSTFN(bcmPanelOpenSkillList, "v");

// subKind -1 matters: only 1 combined with subState 0 reads as a closing sub-window, so a value
// left from an earlier use would show one in a list just opened.
void bcmPanel00222fa0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  open_list(w, kBcmPanelTactics, 3, 36, false);
  w->subState = 0;
  w->subKind = -1;
  w->subTick = 0;
  bcmPanelRefreshOperationRows();
}
QZ_HOSTFN(bcmPanel00222fa0, "v");

void bcmPanelOpenSemblanList() {
  BcmPanelWork* w = panel();
  if (!w) return;
  open_list(w, kBcmPanelSemblans, 4, 36, false);
  set_frame(&w->rows.marks.semblanMarks[0], 19, 3);
  set_frame(&w->rows.marks.semblanMarks[1], 75, 1);
  // The row marks get their frame only at opening, and bcmPanelRefreshSemblanRows renews just the
  // digits. rowCount therefore has to be set before the list opens.
  const int32_t n = rows_in_use(w, 4);
  for (int32_t i = 0; i < n; ++i) set_frame(&w->rows.semblans[i].mark, 68);
  bcmPanelRefreshSemblanRows();
}
QZ_HOSTFN(bcmPanelOpenSemblanList, "v");

// Closing is the list animation with kind 0. previousListKind remembers the list that goes away,
// and shown_list keeps returning it until listTick reaches its limit.
void bcmPanelCloseList() {
  BcmPanelWork* w = panel();
  if (!w) return;
  w->flags |= kBcmPanelListMoving;
  w->animKind = kBcmPanelAnimList;
  w->previousListKind = w->listKind;
  w->listKind = 0;
  w->listTick = 0;
  set_labels(w, w->currentCommand, w->currentCommand + 7);
}
QZ_HOSTFN(bcmPanelCloseList, "v");

// Gives the list window's parts their frames; func_002265d0 places them. In the table -1 means the
// plain frame, and any other number is the mode handed to set_frame_mirror.
void FUN_00226320() {
  BcmPanelWork* w = panel();
  if (!w) return;
  // With more than two extra rows the nine window pieces keep the frames they had; the thumb,
  // scroll track and stripes are still set.
  if (w->extraRows <= 2) {
    static const int32_t kPieces[9][2] = {{30, -1}, {31, -1}, {32, -1}, {33, -1}, {30, 1},
                                          {31, 1},  {31, 0},  {33, 0},  {31, 4}};
    for (int32_t i = 0; i < 9; ++i) {
      if (kPieces[i][1] < 0) set_frame(&w->listPieces[i], kPieces[i][0]);
      else set_frame_mirror(&w->listPieces[i], kPieces[i][0], kPieces[i][1]);
    }
  }
  set_frame(&w->listThumb, 29);
  set_frame(&w->listScroll[0], 38);
  set_frame(&w->listScroll[1], 39);
  set_frame_mirror(&w->listScroll[2], 38, 2);
  // Each stripe is a pair, the plain frame on the left and its mirrored continuation on the right.
  // Six pairs cover four rows and two extra ones.
  for (int32_t k = 0; k < 6; ++k) {
    set_frame(&w->stripes[2 * k], 44);
    set_frame_mirror(&w->stripes[2 * k + 1], 44, 1);
  }
}
QZ_HOSTFN(FUN_00226320, "v");

// Run at opening, and needed again whenever the shown rows change, for example after scrolling. It
// sets frames and stock digits; places and colours come from func_0022a2b0.
void bcmPanelRefreshItemRows() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->listBits & kBcmPanelItems)) Q_Assert(kSource, 1596);
  const int32_t n = rows_in_use(w, 4);
  for (int32_t i = 0; i < n; ++i) {
    // The count is written into two digit quads, while a skill's cost gets three.
    BcmPanelItemRow& r = w->rows.items[i];
    set_frame(&r.countMark, 40);
    sCalls->set_number(r.countDigits, 2, r.stock, 1);
    set_frame(&r.mark, 26, 6);
  }
  refresh_help_icon(w);
}
QZ_HOSTFN(bcmPanelRefreshItemRows, "v");

void bcmPanelRefreshSkillRows() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->listBits & kBcmPanelSkills)) Q_Assert(kSource, 1549);
  const int32_t n = rows_in_use(w, 4);
  for (int32_t i = 0; i < n; ++i) {
    BcmPanelSkillRow& r = w->rows.skills[i];
    // A cost kind other than HP or SP leaves the icon as it was.
    if (r.costKind == 0 || r.costKind == 1) set_frame(&r.costIcon, 48 + r.costKind);
    sCalls->set_number(r.costDigits, 3, r.cost, 1);
    set_frame(&r.mark, 43, 6);
  }
  refresh_help_icon(w);
}
QZ_HOSTFN(bcmPanelRefreshSkillRows, "v");

// This list has six row records where the others have four, hence the larger bound.
void bcmPanelRefreshOperationRows() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->listBits & kBcmPanelTactics)) Q_Assert(kSource, 1689);
  const int32_t n = rows_in_use(w, 6);
  for (int32_t i = 0; i < n; ++i) {
    BcmPanelOperationRow& r = w->rows.operations[i];
    // Kinds 0 and 2 use a single quad, between the name and the tactic. Kind 1 uses all four, two
    // on each side of its centred name. Rows of another kind are left untouched.
    if (r.kind == 0 || r.kind == 2) {
      set_frame(&r.quads[0], 47);
    } else if (r.kind == 1) {
      static const int32_t kFrames[4] = {41, 41, 42, 42};
      for (int32_t q = 0; q < 4; ++q) set_frame(&r.quads[q], kFrames[q]);
    }
  }
}
QZ_HOSTFN(bcmPanelRefreshOperationRows, "v");

void bcmPanelRefreshSemblanRows() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->listBits & kBcmPanelSemblans)) Q_Assert(kSource, 2190);
  const int32_t n = rows_in_use(w, 4);
  for (int32_t i = 0; i < n; ++i) sCalls->set_number(w->rows.semblans[i].levelDigits, 2, w->rows.semblans[i].level, 1);
}
QZ_HOSTFN(bcmPanelRefreshSemblanRows, "v");

// Opens the sub-window on the selected operation. The row is kept as a position on screen: cursor
// 5 with scrollTop 2 gives row 3.
void FUN_002254A0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->listBits & kBcmPanelTactics)) Q_Assert(kSource, 2419);
  w->markerRow = w->cursor - w->scrollTop;
  // Mend: a marker row outside the six operation rows names no tactic rather than reading past them.
  w->markerTactic = (w->markerRow >= 0 && w->markerRow < 6) ? w->rows.operations[w->markerRow].tactic : 0;
  w->animKind = kBcmPanelAnimSubOpen;
  w->subTick = 0;
  w->flags |= kBcmPanelSubMoving;
  // subState 1 means open. Together with subTick at 0 it makes the list slide aside and the
  // sub-window fade in over the next ticks.
  w->subState = 1;
  FUN_00227D10();
  set_frame(&w->subCursorBar[0], 37);
  set_frame_mirror(&w->subCursorBar[1], 37, 1);
  set_frame(&w->operationMarker, 47);
  // The thumb is placed only by this call, so it is also needed after each change of subScrollTop
  // or of the sub-list's counts.
  FUN_00225670();
}
QZ_HOSTFN(FUN_002254A0, "v");

// The sub-window counterpart of FUN_00226320 with six pieces and no middle band, because its
// height does not change.
void FUN_00227D10() {
  BcmPanelWork* w = panel();
  if (!w) return;
  static const int32_t kPieces[6][2] = {{30, -1}, {31, -1}, {32, -1}, {33, -1}, {30, 1}, {31, 1}};
  for (int32_t i = 0; i < 6; ++i) {
    if (kPieces[i][1] < 0) set_frame(&w->subPieces[i], kPieces[i][0]);
    else set_frame_mirror(&w->subPieces[i], kPieces[i][0], kPieces[i][1]);
  }
  set_frame(&w->subThumb, 29);
  set_frame(&w->subScroll[0], 38);
  set_frame(&w->subScroll[1], 39);
  set_frame_mirror(&w->subScroll[2], 38, 2);
  for (int32_t k = 0; k < 5; ++k) {
    set_frame(&w->subStripes[2 * k], 44);
    set_frame_mirror(&w->subStripes[2 * k + 1], 44, 1);
  }
}
QZ_HOSTFN(FUN_00227D10, "v");

void FUN_00225670() {
  BcmPanelWork* w = panel();
  if (!w) return;
  // Mend: the sub rows in use are bounded by the four sub row records.
  const int32_t n = w->subRowCount < 0 ? 0 : (w->subRowCount > 4 ? 4 : w->subRowCount);
  for (int32_t i = 0; i < n; ++i) set_frame(&w->subRows[i].mark, 41);
  float t = 36.0f;
  // The test also keeps the divisor above 0. With 9 entries, 4 rows and subScrollTop 2 the thumb
  // moves 55 * 2 / 5 = 22, so its y is 237 + 36 + 22 = 295; fully scrolled it reaches 328.
  if (w->subEntryCount > w->subRowCount) {
    const float moved = 55.0f * static_cast<float>(w->subScrollTop);
    t = qzpc_ee_add(36.0f, qzpc_ee_div(moved, static_cast<float>(w->subEntryCount - w->subRowCount)));
  }
  const BpTexFrame* f = frame_of(0, 29);
  const BpRect r = {60.0f, qzpc_ee_add(237.0f, t), f ? static_cast<float>(f->width) : 0.0f,
                    f ? static_cast<float>(f->height) : 0.0f};
  bpTexSetQuadRect(&w->subThumb, &r);
}
QZ_HOSTFN(FUN_00225670, "v");

// subState 0 with subKind 1 stands for closing. The window still shows until subTick reaches its
// limit, while the list slides back.
void FUN_002255F0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  w->animKind = kBcmPanelAnimSubClose;
  w->subTick = 0;
  w->flags |= kBcmPanelSubMoving;
  w->subState = 0;
  w->subKind = 1;
}
QZ_HOSTFN(FUN_002255F0, "v");

// Uses the skill the logic stored in confirmed.skill, not a list row. subState 3 then makes
// func_00228e40 hide the rows and place this entry instead.
void bcmPanelShowConfirmedSkill() {
  BcmPanelWork* w = panel();
  if (!w) return;
  FUN_0022C210();
  BcmPanelSkillRow& s = w->confirmed.skill;
  if (s.costKind == 0 || s.costKind == 1) set_frame(&s.costIcon, 48 + s.costKind);
  sCalls->set_number(s.costDigits, 3, s.cost, 1);
  set_frame(&s.mark, 43, 6);
  // Set last, after the quads it brings into view have their frames and digits.
  w->subState = 3;
}
QZ_HOSTFN(bcmPanelShowConfirmedSkill, "v");

// The item counterpart, with subState 4. The two numbers differ so that each list reacts only to
// its own kind of confirmed entry.
void FUN_0022C0E0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  FUN_0022C210();
  BcmPanelItemRow& it = w->confirmed.item;
  set_frame(&it.countMark, 40);
  sCalls->set_number(it.countDigits, 2, it.stock, 1);
  set_frame(&it.mark, 26, 6);
  w->subState = 4;
}
QZ_HOSTFN(FUN_0022C0E0, "v");

void FUN_0022C210() {
  BcmPanelWork* w = panel();
  if (!w) return;
  set_frame(&w->infoBar[0], 66);
  set_frame_mirror(&w->infoBar[1], 66, 1);
  set_frame(&w->infoBar[2], 67);
}
QZ_HOSTFN(FUN_0022C210, "v");

// Leaving a confirmed entry needs no fade: with subState 0 the next layout gives the rows their
// opacity back and stops placing the entry.
void FUN_0022C0A0() {
  if (BcmPanelWork* w = panel()) w->subState = 0;
}
QZ_HOSTFN(FUN_0022C0A0, "v");
void FUN_0022C1D0() {
  if (BcmPanelWork* w = panel()) w->subState = 0;
}
QZ_HOSTFN(FUN_0022C1D0, "v");

int32_t bcmPanelIsTransitioning() {
  const BcmPanelWork* w = panel();
  return w ? static_cast<int32_t>((w->flags >> 1) & 1) : 0;
}
QZ_HOSTFN(bcmPanelIsTransitioning, "i");

int32_t bcmPanel0022b530() {
  const BcmPanelWork* w = panel();
  return w ? static_cast<int32_t>((w->flags >> 3) & 1) : 0;
}
QZ_HOSTFN(bcmPanel0022b530, "i");

// Advances one animation step and lays everything out, but submits no quads; func_00221b60 does
// that afterwards from the stored positions. Calling it more than once per frame would speed up
// the animations.
void bcmPanelDraw() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->flags & kBcmPanelRootOpen)) Q_Assert(kSource, 337);
  // The help bar depends on the list kind, sub state and alpha but on no counter, so it can be
  // laid out before the step.
  sCalls->layout_help();
  // The counters advance before the layout, so the first frame after an operation shows tick 1.
  switch (w->animKind) {
    case kBcmPanelAnimNext:
    case kBcmPanelAnimPrevious:
    case kBcmPanelAnimReset:
      // The counters stop at their limits, where the layout formulas give the resting picture.
      // Those formulas divide by the literals 4 for the cursor, 6 for the sub-window and 3 for the
      // list, so limits and literals have to change together.
      if (w->cursorTick < kBcmPanelCursorTicks) ++w->cursorTick;
      break;
    case kBcmPanelAnimSubOpen:
    case kBcmPanelAnimSubClose:
      if (w->subTick < kBcmPanelSubTicks) ++w->subTick;
      // Cleared in the same call in which the counter arrives, so the bit is already off while the
      // final position is laid out.
      if (w->subTick == kBcmPanelSubTicks) w->flags &= ~kBcmPanelSubMoving;
      break;
    case kBcmPanelAnimList:
      if (w->listTick < kBcmPanelListTicks) ++w->listTick;
      if (w->listTick == kBcmPanelListTicks) w->flags &= ~kBcmPanelListMoving;
      break;
    default:
      break;
  }
  sCalls->layout_panel();
}
QZ_HOSTFN(bcmPanelDraw, "v");

// ---- The root ring, hub and help bar: per-frame layout and the submit pass ----

namespace {

// Short names for the console-style add, subtract and divide. Float results depend on the order of
// operations, so regrouping a nested expression can change its last bits.
float ee(float a, float b) { return qzpc_ee_add(a, b); }
float es(float a, float b) { return qzpc_ee_sub(a, b); }
float ed(float a, float b) { return qzpc_ee_div(a, b); }
// Truncates and keeps the low eight bits: 127.5 becomes 127, but 256 would wrap to 0. Callers have
// to keep opacities and the panel's alpha within 0 to 1.
uint8_t alpha_byte(float v) { return static_cast<uint8_t>(qzpc_ee_ftoi(v)); }

bool in_list(int32_t kind) { return kind >= 1 && kind <= 4; }
// The list whose rows show: the open one, or while closing (until the counter ends) the one closing.
int32_t shown_list(const BcmPanelWork* w) {
  if (w->listKind == 0 && w->listTick < kBcmPanelListTicks && in_list(w->previousListKind)) return w->previousListKind;
  return w->listKind;
}
// Stays true after the counter has ended, until another operation changes animKind. The formulas
// therefore have to end exactly on the resting values.
bool opening(const BcmPanelWork* w) { return w->animKind == kBcmPanelAnimList && in_list(w->listKind); }
bool closing(const BcmPanelWork* w) { return w->animKind == kBcmPanelAnimList && w->listKind == 0; }
// An index outside the seven commands, such as the -1 of previousCommand, counts as disabled.
bool enabled(const BcmPanelWork* w, int32_t i) { return i >= 0 && i < 7 && (w->commandEnabled[i] & 1); }
bool sub_window_shows(const BcmPanelWork* w) {
  return w->subState == 1 || (w->subState == 0 && w->subKind == 1 && w->subTick < kBcmPanelSubTicks);
}

float frame_w(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float frame_h(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

void place(BpQuad* q, float x, float y, const BpTexFrame* f) {
  const BpRect r = {x, y, frame_w(f), frame_h(f)};
  bpTexSetQuadRect(q, &r);
}
void colour(BpQuad* q, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t c[4] = {r, g, b, a};
  bpTexSetQuadColor(q, c);
}
void white(BpQuad* q, uint8_t a) { colour(q, 255, 255, 255, a); }

struct Hub {
  float x, y;
};

// The hub is the anchor of the root's parts. Opening a list moves it from (103, 361) to (61.5,
// 388.5) in three ticks; at tick 3, 103 - 41.5 * 3 / 3 gives the same 61.5 as the resting case.
Hub hub_position(const BcmPanelWork* w) {
  const float u = static_cast<float>(w->listTick);
  const int32_t k = w->listKind;
  if (w->animKind != kBcmPanelAnimList) {
    if (k == 0) return {103.0f, 361.0f};
    if (in_list(k)) return {61.5f, 388.5f};
    return {0.0f, 0.0f};
  }
  if (in_list(k)) return {ee(103.0f, ed(-41.5f * u, 3.0f)), ee(361.0f, ed(27.5f * u, 3.0f))};
  if (k == 0) return {ee(61.5f, ed(41.5f * u, 3.0f)), ee(388.5f, ed(-27.5f * u, 3.0f))};
  Q_Assert(kSource, 389);
  return {0.0f, 0.0f};
}

// The quad's four corners from the top-left (x0, y0) and the frame's size, turned by L about the hub.
void place_rotated(BpQuad* q, const BpTexFrame* f, float x0, float y0, float L, const Hub& h) {
  // The two calls stand in the cosine and sine places of a plane rotation. Corners are taken
  // relative to the hub, turned and moved back, so a part swings around the hub and not around its
  // own middle.
  const float c = func_0052e6d8(L), s = func_0052e878(L);
  const float x1 = ee(x0, frame_w(f)), y1 = ee(y0, frame_h(f));
  const BpPoint in[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  BpPoint out[4];
  for (int i = 0; i < 4; ++i) {
    const float dx = es(in[i].x, h.x), dy = es(in[i].y, h.y);
    out[i] = {ee(es(dx * c, dy * s), h.x), ee(ee(dy * c, dx * s), h.y)};
  }
  bpTexSetQuadCorners(q, out);
}

// Both label quads share one place, which slides from (14, 346) at the root to (82, 369) beside a
// list. What differs is their opacity, so one turns into the other.
void layout_labels(BcmPanelWork* w, float A) {
  const float u = static_cast<float>(w->listTick);
  const int32_t t = w->cursorTick;
  float lx = 0.0f, ly = 0.0f;
  if (opening(w)) {
    lx = ee(14.0f, ed(68.0f * u, 3.0f));
    ly = ee(346.0f, ed(23.0f * u, 3.0f));
  } else if (closing(w)) {
    lx = ee(82.0f, ed(-68.0f * u, 3.0f));
    ly = ee(369.0f, ed(-23.0f * u, 3.0f));
  } else if (w->listKind == 0) {
    lx = 14.0f, ly = 346.0f;
  } else if (in_list(w->listKind)) {
    lx = 82.0f, ly = 369.0f;
  }
  place(&w->currentLabel, lx, ly, frame_of(0, w->currentCommand));
  const bool moved = w->animKind == kBcmPanelAnimNext || w->animKind == kBcmPanelAnimPrevious ||
                     w->animKind == kBcmPanelAnimReset;
  if (!moved) place(&w->previousLabel, lx, ly, frame_of(0, w->currentCommand));
  else if (t < kBcmPanelCursorTicks) place(&w->previousLabel, lx, ly, frame_of(0, w->previousCommand));

  float current = 0.0f, previous = 0.0f;
  if (moved) {
    // At tick 2 the old label is at 0.5, and so is the new one if its command is enabled. For a
    // disabled command the tick is halved, so its label gets 0.25 here and stops at 0.5.
    float tp = static_cast<float>(t);
    if (!enabled(w, w->currentCommand)) tp = tp * 0.5f;
    current = ed(tp, 4.0f);
    previous = ed(static_cast<float>(4 - t), 4.0f);
  } else if (opening(w)) {
    current = ed(es(3.0f, u), 3.0f);
    previous = ed(u, 3.0f);
  } else if (closing(w)) {
    current = ed(u, 3.0f);
    previous = ed(es(3.0f, u), 3.0f);
  } else if (w->listKind == 0) {
    current = 1.0f;
  } else {
    previous = 1.0f;
  }
  white(&w->currentLabel, alpha_byte(current * 255.0f * A));
  white(&w->previousLabel, alpha_byte(previous * 255.0f * A));
}

void layout_ornaments(BcmPanelWork* w, const Hub& h, float A) {
  const float u = static_cast<float>(w->listTick);
  // In degrees these are 45, -90 and -7.2. While a list opens, the ring turns from 0 to 45 and the
  // list ornament swings in from -97.2 to -7.2; tick 1 gives 15 and -67.2.
  constexpr float kEighth = 0.7853982f, kQuarter = -1.5707964f, kTilt = -0.12566371f;
  float L = w->listKind == 0 ? 0.0f : kEighth, list = kTilt;
  float hubOpacity = w->listKind == 0 ? 1.0f : 0.0f, listOpacity = w->listKind == 0 ? 0.0f : 1.0f;
  if (opening(w)) {
    L = ed(u * kEighth, 3.0f);
    list = ee(kTilt, ed(es(3.0f, u) * kQuarter, 3.0f));
    hubOpacity = ed(es(3.0f, u), 3.0f);
    listOpacity = ed(u, 3.0f);
  } else if (closing(w)) {
    L = ed(es(3.0f, u) * kEighth, 3.0f);
    list = ee(kTilt, ed(u * kQuarter, 3.0f));
    hubOpacity = ed(u, 3.0f);
    listOpacity = ed(es(3.0f, u), 3.0f);
  }
  place_rotated(&w->ring, frame_of(0, 27), es(es(h.x, 91.0f), 0.5f), es(es(h.y, 90.0f), 0.5f), L, h);
  white(&w->ring, alpha_byte(255.0f * A));
  place_rotated(&w->hubOrnament, frame_of(0, 28), es(es(h.x, 79.0f), 0.5f), es(es(h.y, 85.0f), 0.5f), L, h);
  white(&w->hubOrnament, alpha_byte(hubOpacity * 255.0f * A));
  place_rotated(&w->listOrnament, frame_of(0, 34), es(es(h.x, 50.0f), 0.5f), es(es(h.y, 30.0f), 0.5f), list, h);
  white(&w->listOrnament, alpha_byte(listOpacity * 255.0f * A));
}

// How much of the root shows: fades out as a list opens and back in as it closes.
float root_visibility(const BcmPanelWork* w) {
  const float u = static_cast<float>(w->listTick);
  // Opening gives 2/3, 1/3 and 0 for ticks 1 to 3. listTick stays at 3 while the list is open, so
  // the root remains hidden during sub-window animations too.
  if (in_list(w->listKind)) return ed(es(3.0f, u), 3.0f);
  if (w->listKind == 0 && in_list(w->previousListKind) && w->listTick != kBcmPanelListTicks) return ed(u, 3.0f);
  return 1.0f;
}

void layout_wheel(BcmPanelWork* w, const Hub& h, float A, float W) {
  // The wheel's centre stays 57 pixels to the right of the hub, and 57 is also its radius. The
  // selected command, at angle 0, therefore sits exactly on the hub.
  const float cx = es(ee(h.x, 160.0f), 103.0f), cy = es(ee(h.y, 361.0f), 361.0f);
  const int32_t cur = w->currentCommand, t = w->cursorTick;
  const float q = ed(static_cast<float>(t), 4.0f);
  const bool turning = w->animKind == kBcmPanelAnimNext || w->animKind == kBcmPanelAnimPrevious;
  // s is how far a turn has come and `rest` what remains. Without a turn they are 1 and 0, which
  // gives the settled colours at once.
  const float s = turning ? q : 1.0f, rest = es(1.0f, s);
  for (int32_t i = 0; i < 7; ++i) {
    // p is the distance from the selected place in sevenths of a circle. After a move to the next
    // command, the new one starts at 1 and reaches 0 as q grows. Going from command 6 to 0 needs
    // no special case, since a difference of 7 is a full turn.
    float p = static_cast<float>(i - cur);
    if (w->animKind == kBcmPanelAnimPrevious) p = ee(static_cast<float>(i - cur - 1), q);
    else if (w->animKind == kBcmPanelAnimNext) p = es(static_cast<float>(i - cur + 1), q);
    const float theta = ed(p, 7.0f) * 2.0f * 3.1415927f;
    const float ox = -57.0f * func_0052e6d8(theta), oy = -57.0f * func_0052e878(theta);
    const bool on = enabled(w, i);
    const BpTexFrame* plate = frame_of(0, on ? 17 : 65);
    const BpTexFrame* icon = frame_of(0, 20 + i);
    const auto centred = [&](BpQuad* quad, const BpTexFrame* f) {
      // Half sizes are whole numbers, so a frame 25 wide is shifted by 12.
      const float hw = static_cast<float>((f ? f->width : 0) / 2), hh = static_cast<float>((f ? f->height : 0) / 2);
      place(quad, ee(es(ox, hw), cx), ee(es(oy, hh), cy), f);
    };
    centred(&w->plates[i], plate);
    centred(&w->icons[i], icon);
    // Opacity falls with distance from the selected side: at ox -57 it is (65 + 25) / 100 = 0.9,
    // on the opposite side 0.65.
    const float d = ed(ee(65.0f, ed(25.0f * es(114.0f, ee(57.0f, ox)), 114.0f)), 100.0f);
    BpQuad* ic = &w->icons[i];
    // The selected icon changes from (51, 83, 90) to (255, 120, 175) as the turn completes, and
    // its plate fades out. Its opacity leaves out W, so this icon stays visible when a list hides
    // the rest of the root.
    if (i == cur) {
      if (on) {
        colour(ic, alpha_byte(es(255.0f, 204.0f * rest)), alpha_byte(es(120.0f, 37.0f * rest)),
               alpha_byte(es(175.0f, 85.0f * rest)), alpha_byte(d * 255.0f * A));
      } else {
        colour(ic, 115, 116, 116, alpha_byte(d * 255.0f * A));
      }
      white(&w->plates[i], alpha_byte(d * 255.0f * rest * A));
    } else if (i == w->previousCommand) {
      if (on) {
        colour(ic, alpha_byte(es(255.0f, 204.0f * s)), alpha_byte(es(120.0f, 37.0f * s)),
               alpha_byte(es(175.0f, 85.0f * s)), alpha_byte(d * 255.0f * W * A));
      } else {
        colour(ic, 115, 116, 116, alpha_byte(d * 255.0f * W * A));
      }
      white(&w->plates[i], alpha_byte(d * 255.0f * W * s * A));
    } else {
      if (on) colour(ic, 60, 94, 100, alpha_byte(W * 255.0f * A));
      else colour(ic, 115, 116, 116, alpha_byte(W * 255.0f * A));
      white(&w->plates[i], alpha_byte(d * 255.0f * W * A));
    }
  }
}

// The list parts' layouts, after the root.
void layout_lists(const BcmPanelWork* w) {
  const int32_t k = shown_list(w);
  if (!in_list(k)) return;
  // Has to run first: it writes listX and listTop, from which the row layouts take their
  // positions.
  func_002265d0();
  switch (k) {
    case 1: func_0022a2b0(); break;
    case 2: func_00228e40(); break;
    case 3:
      func_00223290();
      // The sub-window needs the tactics list to be open itself; once the list closes, the
      // sub-window is no longer laid out. func_00227f30 goes first because it sets subX and subTop
      // for its rows.
      if (w->listKind == 3 && sub_window_shows(w)) {
        func_00227f30();
        FUN_002257F0();
      }
      break;
    case 4: func_00224940(); break;
    default: break;
  }
  // The bar for a confirmed entry is placed even with subState 0, so it is ready when an entry is
  // confirmed; submit_lists draws it only then.
  if ((w->listKind == 1 || w->listKind == 2) && (w->subState == 0 || w->subState == 3 || w->subState == 4))
    func_0022c2d0();
}

// ---- Submission ----

constexpr uint32_t kStateRaster = 1, kStateDepthTest = 6, kStateDepthWrite = 8, kStateFilter = 9,
                   kStateVertexAlpha = 12, kStateFog = 14, kStateCull = 20;
constexpr int32_t kGsTest = 3, kGsBlend = 2;
constexpr uint32_t kGsTestWord = 0x717FB, kGsBlendNormal = 0x44;

// All four states are set for each quad, so a row drawn with another blend does not affect the
// next one. A null raster becomes 0.
void draw_quad(BpQuad* q, void* raster, uint32_t test = kGsTestWord, uint32_t blend = kGsBlendNormal) {
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kStateRaster, raster ? qz_h2g(raster) : 0);
  d.gs_state(kGsTest, test);
  d.gs_state(kGsBlend, blend);
  opDrawQuad(q);
}
// The raster is looked up by frame number at draw time, so the number has to fit the frame that
// was set on the quad earlier.
void draw_framed(BpQuad* q, int32_t index, int32_t set = 0) { draw_quad(q, bpTexGetFrameRaster(frame_of(set, index))); }

void text_color(GuestAddress list, uint32_t c) { sCalls->text_color(list, c); }
void text_position(GuestAddress list, int32_t x, int32_t y) { sCalls->text_position(list, x, y); }
void text_draw(GuestAddress list) { sCalls->text_draw(list, 1); }

// Mend: the help text word is only the logic's once it has written it (the record is not cleared
// when the panels are created); a word that names no text list in guest memory counts as none.
GuestAddress text_list(GuestAddress list) { return list && qz_guest_range_ok(list, sizeof(FrTextList)) ? list : 0; }

// The help text shows at the root, in items and skills, and in tactics while the sub-window is open.
bool help_text_shown(const BcmPanelWork* w) {
  return w->listKind == 0 || w->listKind == 1 || w->listKind == 2 || (w->listKind == 3 && w->subState == 1);
}

void submit_labels(BcmPanelWork* w) {
  const int32_t cur = w->currentCommand;
  // Picks the labels that can be seen and skips a quad once its fade has ended, instead of drawing
  // it transparent.
  switch (w->animKind) {
    case kBcmPanelAnimNext:
    case kBcmPanelAnimPrevious:
      draw_framed(&w->currentLabel, cur);
      if (w->cursorTick != kBcmPanelCursorTicks) draw_framed(&w->previousLabel, w->previousCommand);
      break;
    case kBcmPanelAnimList: {
      const bool ended = w->listTick == kBcmPanelListTicks;
      // When opening has ended only the list form is drawn, and when closing has ended only the
      // root form; in between both are.
      if (!(ended && in_list(w->listKind))) draw_framed(&w->currentLabel, cur);
      if (!(ended && w->listKind == 0)) draw_framed(&w->previousLabel, cur + 7);
      break;
    }
    default:
      if (w->listKind == 0) draw_framed(&w->currentLabel, cur);
      else draw_framed(&w->previousLabel, cur + 7);
      break;
  }
}

void submit_lists(const BcmPanelWork* w) {
  const int32_t k = shown_list(w);
  // Tactics and Semblans keep their window frame throughout. For items and skills the choice below
  // swaps it for the information bar once an entry is confirmed.
  if (k == 3 || k == 4) FUN_00227800();
  switch (k) {
    case 1:
      if (w->subState == 4) FUN_0022C5A0();
      else if (w->subState == 0) FUN_00227800();
      func_0022ae80();
      break;
    case 2:
      if (w->subState == 3) FUN_0022C5A0();
      else if (w->subState == 0) FUN_00227800();
      func_00229b40();
      break;
    case 3:
      func_00224150();
      if (w->listKind == 3 && sub_window_shows(w)) FUN_002289B0();
      break;
    case 4: FUN_00225040(); break;
    default: break;
  }
}

}  // namespace

void FUN_0022B630() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const float A = w->alpha;
  const bool root = w->listKind == 0;
  // With a list open, each of the three bar parts moves 40 pixels to the left.
  static const float kRootX[3] = {233.0f, 98.0f, 485.0f}, kListX[3] = {193.0f, 58.0f, 445.0f};
  for (int32_t i = 0; i < 3; ++i) {
    const BpTexFrame* f = frame_of(0, 62 + i);
    place(&w->helpBar[i], root ? kRootX[i] : kListX[i], 379.0f, f);
    // Four corners of four bytes each. The colours come from the frame and only the alpha is
    // scaled; without a frame all stay 0 and the bar is invisible.
    uint8_t c[16] = {};
    for (int k = 0; k < 4 && f; ++k) {
      for (int j = 0; j < 3; ++j) c[4 * k + j] = f->colors[k][j];
      c[4 * k + 3] = alpha_byte(static_cast<float>(f->colors[k][3]) * A);
    }
    bpTexSetQuadCornerColors(&w->helpBar[i], c);
  }
  // Red, green and blue sit in the upper bytes and alpha in the lowest. Full panel alpha gives
  // 229, so the text is never quite opaque.
  const uint32_t text = 0xC6CADB00u | (static_cast<uint32_t>(qzpc_ee_ftoi(229.5f * A)) & 0xFFu);
  if (const GuestAddress help = text_list(w->helpText)) {
    // A help text of two lines is two linked lists, and the one linked behind goes on the upper
    // line. A single list takes the upper line itself.
    const GuestAddress chained = text_list(frList(help)->next);
    const GuestAddress upper = chained ? chained : help, lower = chained ? help : 0;
    // Positions are in font units, 16 to a pixel across and 8 down: x 4128 is pixel 258, and the
    // lines at 3048 and 3224 are pixels 381 and 403. -1 leaves the text where it was, for the
    // states in which it is not drawn.
    int32_t x = -1;
    if (w->listKind == 0) x = 4128;
    else if (w->listKind == 1 || w->listKind == 2 || (w->listKind == 3 && w->subState == 1)) x = 3168;
    if (x >= 0) {
      text_position(upper, x, 3048);
      if (lower) text_position(lower, x, 3224);
    }
    text_color(help, text);
    if (chained) text_color(chained, text);
  }
  if ((w->listKind == 1 || w->listKind == 2) && w->helpIconShown) {
    place(&w->helpIconQuad, 161.0f, 380.0f, frame_of(6, 32 + w->helpIcon));
    colour(&w->helpIconQuad, 140, 150, 180, alpha_byte(255.0f * A));
  }
}
QZ_NATIVE(0x22B630, FUN_0022B630, "v");

// Lays out everything but the help bar for the current counters. The hub position comes first
// because the disc, ornaments, hint and wheel are all measured from it.
void bcmPanelLayoutFrame() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const float A = w->alpha;
  const Hub h = hub_position(w);
  place(&w->hubDisc, es(h.x, 62.5f), es(h.y, 62.5f), frame_of(0, 16));
  white(&w->hubDisc, alpha_byte(255.0f * A));
  layout_labels(w, A);
  layout_ornaments(w, h, A);
  const float W = root_visibility(w);
  // Written against the hub's resting place: at (103, 361) the hint is at (126, 352), and it moves
  // along with the hub.
  place(&w->rushHint, es(ee(h.x, 126.0f), 103.0f), es(ee(h.y, 352.0f), 361.0f), frame_of(0, 14));
  white(&w->rushHint, alpha_byte(W * 255.0f * A));
  layout_wheel(w, h, A, W);
  layout_lists(w);
}
QZ_HOSTFN(bcmPanelLayoutFrame, "v");

void FUN_0022BCF0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  // The help bars use no picture, only the corner colours given in FUN_0022B630.
  for (BpQuad& q : w->helpBar) draw_quad(&q, nullptr);
  if (!help_text_shown(w)) return;
  if (const GuestAddress help = text_list(w->helpText)) text_draw(help);
  if (w->helpIconShown) draw_framed(&w->helpIconQuad, 32 + w->helpIcon, 6);
}
QZ_NATIVE(0x22BCF0, FUN_0022BCF0, "v");

// Submits the quads that the last bcmPanelDraw placed, from back to front. It changes nothing in
// the record and relies on that layout having run for the current state.
void func_00221b60() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->flags & kBcmPanelRootOpen)) Q_Assert(kSource, 1147);
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kStateFilter, 2);
  d.render_state(kStateCull, 2);
  d.render_state(kStateDepthWrite, 0);
  d.render_state(kStateDepthTest, 1);
  d.render_state(kStateFog, 0);
  d.render_state(kStateVertexAlpha, 1);
  FUN_0022BCF0();
  draw_framed(&w->hubDisc, 16);
  draw_framed(&w->ring, 27);
  draw_framed(&w->hubOrnament, 28);
  draw_framed(&w->listOrnament, 34);
  submit_labels(w);
  if (!(w->flags & kBcmPanelRushHidden)) draw_framed(&w->rushHint, 14);
  // Two separate loops, so that no plate is drawn over a neighbouring icon.
  for (int32_t i = 0; i < 7; ++i) draw_framed(&w->plates[i], enabled(w, i) ? 17 : 65);
  for (int32_t i = 0; i < 7; ++i) draw_framed(&w->icons[i], 20 + i);
  submit_lists(w);
}
QZ_NATIVE(0x221B60, func_00221b60, "v");

// ---- The list window, its rows and the tactics sub-window: layout and submission ----

namespace {

constexpr uint32_t kGsTestAdditive = 0x71801, kGsBlendAdditive = 0x48, kGsBlendSubtractive = 0x42;
// The distance between rows. The same 26 appears as a literal where the window grows for extra
// rows, and the two have to agree.
constexpr float kPitch = 26.0f;

float fl(int32_t v) { return static_cast<float>(v); }
int32_t to_int(float v) { return qzpc_ee_ftoi(v); }
// Each part is cut to its low byte, so a value above 255 wraps and cannot spill into the
// neighbouring colour.
uint32_t colour_word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xFF) << 24 | (g & 0xFF) << 16 | (b & 0xFF) << 8 | (a & 0xFF);
}

void rect(BpQuad* q, float x, float y, float width, float height) {
  const BpRect r = {x, y, width, height};
  bpTexSetQuadRect(q, &r);
}
void colour_all(BpQuad* q, int32_t n, uint8_t c, uint8_t a) {
  for (int32_t i = 0; i < n; ++i) colour(&q[i], c, c, c, a);
}

// A bar of two halves: the left as large as its frame, the right beside it `rightWidth` wide.
void layout_bar(BpQuad* bar, float x, float y, const BpTexFrame* f, float rightWidth, uint8_t alpha) {
  place(&bar[0], x, y, f);
  rect(&bar[1], ee(x, frame_w(f)), y, rightWidth, frame_h(f));
  white(&bar[0], alpha);
  white(&bar[1], alpha);
}

// A glyph list's place and colour; the position goes to the font in its units after truncating
// to whole pixels. A row without a text (0) gets neither: the font takes no position for it and
// has no glyph to colour.
// Mend: a word that names no text list in guest memory counts as no text at all.
void text_at(GuestAddress list, float x, float y) {
  // x 100.7 and y 50.9 become 1600 and 400: the fraction is dropped before scaling, so rows move
  // in whole pixels.
  if ((list = text_list(list))) text_position(list, to_int(x) * 16, to_int(y) * 8);
}
void text_rgba(GuestAddress list, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if ((list = text_list(list))) text_color(list, colour_word(r, g, b, a));
}
// Drawing no text (0) still goes to the font, which sets its draw states and draws nothing.
void draw_text(GuestAddress list) {
  if (!list || text_list(list)) text_draw(list);
}

void draw_pair(BpQuad* bar, int32_t index) {
  draw_framed(&bar[0], index);
  draw_framed(&bar[1], index);
}
void* number_raster() {
  // The raster arrives as a guest address and is turned into a host pointer for draw_quad; 0 stays
  // null.
  const GuestAddress r = sCalls->number_raster(1);
  return r ? qz_g2h(r) : nullptr;
}
void draw_digits(BpQuad* q, int32_t n, void* raster) {
  for (int32_t i = 0; i < n; ++i) draw_quad(&q[i], raster);
}
void number_right(BpQuad* q, int32_t n, int32_t value, float x, float y) {
  const BpIFontOrigin at = {x, y};
  sCalls->number_right(q, n, value, 1, &at);
}

// The skill's cost-kind icon: HP 48, SP 49 (a kind that is neither shows as HP).
int32_t cost_frame(int32_t kind) { return kind == 1 ? 49 : 48; }

// Opacity of the item, skill and Semblan rows: fading in as their list opens, out as it closes.
float row_opacity(const BcmPanelWork* w, int32_t kind, int line) {
  // At tick 1 the rows are at 1/3 when opening and at 2/3 when closing. Another open list is a
  // caller's error; it is reported with the caller's line number and gives 0.
  const float u = fl(w->listTick);
  if (w->listKind == 0) return ed(es(3.0f, u), 3.0f);
  if (w->listKind == kind) return ed(u, 3.0f);
  Q_Assert(kSource, line);
  return 0.0f;
}

// These two split the sub-window's states for the list window: the first holds from opening until
// it is closed, the second only while subTick still runs.
bool sub_open(const BcmPanelWork* w) { return w->listKind == 3 && w->subState == 1; }
bool sub_closing(const BcmPanelWork* w) {
  return w->listKind == 3 && w->subState == 0 && w->subKind == 1 && w->subTick < kBcmPanelSubTicks;
}

// The cursor counts through the whole list, the result only through the visible rows: entry 7 with
// scrollTop 5 is row 2.
int32_t selected_row(const BcmPanelWork* w) { return w->cursor - w->scrollTop; }
float row_y(float top, float offset, int32_t r) { return ee(ee(top, offset), kPitch * fl(r)); }

// The list's cursor bar under the selected row.
void layout_cursor_bar(BcmPanelWork* w, int32_t frame, uint8_t alpha) {
  layout_bar(w->cursorBar, ee(w->listX, 47.0f), row_y(w->listTop, 19.0f, selected_row(w)), frame_of(0, frame), 312.0f,
             alpha);
}

// The confirmed entry's row mark keeps its frame's own first corner colour.
void corner_colour(BpQuad* q, const BpTexFrame* f, uint8_t alpha) {
  if (f) colour(q, f->colors[0][0], f->colors[0][1], f->colors[0][2], alpha);
  else white(q, alpha);
}

}  // namespace

// Places the list window and stores its corner in listX and listTop, which the rows, cursor bar
// and marker use afterwards. The window slides in from (0, 277) to (38, 237), and moves to (-153,
// 171) while the tactics sub-window is open.
void func_002265d0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const float A = w->alpha, u = fl(w->listTick), m = ed(fl(w->subTick), 6.0f);
  float o = 0.0f, l = 0.0f;
  if (w->listKind == 0) {
    o = ee(38.0f, ed(-38.0f * u, 3.0f));
    l = ee(237.0f, ed(40.0f * u, 3.0f));
  } else if (sub_open(w)) {
    o = ee(38.0f, -191.0f * m);
    l = ee(237.0f, -66.0f * m);
  } else if (sub_closing(w)) {
    o = ee(-153.0f, 191.0f * m);
    l = ee(171.0f, 66.0f * m);
  } else {
    o = ed(38.0f * u, 3.0f);
    l = ee(277.0f, ed(-40.0f * u, 3.0f));
  }
  // Closing takes the integer quotient: the frame is gone from the first closing frame on.
  const float e = w->listKind == 0 ? fl((kBcmPanelListTicks - w->listTick) / kBcmPanelListTicks) : ed(u, 3.0f);
  // s is 1 for a plain list and drops to 0 as the sub-window opens; it drives the height
  // correction, the dimming and the stripes together.
  float s = 1.0f;
  if (sub_open(w)) s = ed(fl(kBcmPanelSubTicks - w->subTick), 6.0f);
  else if (sub_closing(w)) s = m;
  const float E = fl(26 * w->extraRows);
  // Extra rows grow upwards. With two of them and l 237, v is 237 - 52 = 185 and the lower edge at
  // v + 75 + 52 is 312, the same as without them. As s drops, the correction is taken back and v
  // ends at l.
  const float v = ee(ee(l, es(1.0f, s) * E), fl(-26 * w->extraRows));
  w->listX = o;
  w->listTop = v;

  const BpTexFrame *f30 = frame_of(0, 30), *f31 = frame_of(0, 31), *f32 = frame_of(0, 32), *f33 = frame_of(0, 33);
  const float bottom = ee(v, fl(75 + 26 * w->extraRows)), middle = ee(v, 75.0f), top = ee(v, 4.0f);
  const float left = ee(o, 11.0f), right = ee(o, 241.0f), centre = ee(o, 159.0f);
  // Pieces 0 to 3 are the corners, 4 and 5 stretch across the top and bottom, and 6 to 8 fill the
  // middle band. That band is E high, so it vanishes when there are no extra rows.
  BpQuad* p = w->listPieces;
  place(&p[0], left, top, f30);
  place(&p[1], left, bottom, f31);
  place(&p[2], right, top, f32);
  place(&p[3], right, bottom, f33);
  rect(&p[4], centre, top, 82.0f, frame_h(f30));
  rect(&p[5], centre, bottom, 82.0f, frame_h(f31));
  rect(&p[6], left, middle, frame_w(f31), E);
  rect(&p[7], right, middle, frame_w(f31), E);
  rect(&p[8], centre, middle, 82.0f, E);
  // Dimmed while the sub-window covers the tactics list.
  const uint8_t grey = alpha_byte(ee(40.0f, 215.0f * s)), warm = alpha_byte(ee(30.0f, 225.0f * s));
  const uint8_t frameAlpha = alpha_byte(ed(ee(80.0f, 20.0f * s) * 255.0f, 100.0f) * e * A);
  for (int32_t i = 0; i < 9; ++i) colour(&p[i], grey, grey, warm, frameAlpha);

  const uint8_t barAlpha = alpha_byte(e * 255.0f * A);
  const BpTexFrame* f38 = frame_of(0, 38);
  const float sx = ee(o, 20.0f);
  place(&w->listScroll[0], sx, es(ee(v, 32.0f), 3.0f), f38);
  place(&w->listScroll[1], sx, ee(ee(v, 102.0f), E), frame_of(0, 39));
  // The track starts at v + 45 and is 57 + E high, so it ends at v + 102 + E, where the lower cap
  // begins.
  rect(&w->listScroll[2], sx, es(ee(ee(v, 32.0f), 16.0f), 3.0f), frame_w(f38), fl(57 + 26 * w->extraRows));
  for (BpQuad& q : w->listScroll) white(&q, barAlpha);

  const float upper = es(es(ee(v, 36.0f), E), 3.0f), lower = es(ee(v, 91.0f), E);
  float ty = upper;
  // The test keeps the divisor positive. The travel is 58 pixels: with 10 entries and scrollTop 3
  // the thumb moves 58 * 3 / 6 = 29.
  if (w->entryCount > 4) ty = ee(upper, ed(es(lower, upper) * fl(w->scrollTop), fl(w->entryCount - 4)));
  place(&w->listThumb, ee(o, 22.0f), ty, frame_of(0, 29));
  white(&w->listThumb, barAlpha);

  const BpTexFrame* f44 = frame_of(0, 44);
  const float stripeX = ee(o, 47.0f);
  // All six pairs are placed whatever the row count; FUN_00227800 draws only as many as there are
  // rows.
  for (int32_t k = 0; k < 6; ++k) {
    const float y = row_y(v, 43.0f, k);
    place(&w->stripes[2 * k], stripeX, y, f44);
    rect(&w->stripes[2 * k + 1], ee(stripeX, frame_w(f44)), y, 311.0f, frame_h(f44));
    // Behind the sub-window the first two stripes fade only to 30, the other four to nothing.
    const int32_t level = (k < 2 ? to_int(ee(30.0f, 225.0f * s)) : to_int(255.0f * s)) & 0xFF;
    const uint8_t a = alpha_byte(fl(level) * e * A);
    white(&w->stripes[2 * k], a);
    white(&w->stripes[2 * k + 1], a);
  }
}
QZ_NATIVE(0x2265D0, func_002265d0, "v");

// Places and colours the skill rows from listX and listTop, so func_002265d0 has to run before it.
// The texts are changed through their lists, the rest through quads.
void func_00228e40() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const float A = w->alpha, X = w->listX, Y = w->listTop;
  float a = row_opacity(w, 2, 3673);
  if (w->subState != 0) a = 0.0f;  // the confirmed skill replaces the rows
  // Kept as an integer because the name colour below also needs half of it.
  const int32_t R = to_int(a * 255.0f * A), sel = selected_row(w);
  const uint8_t r8 = static_cast<uint8_t>(R);
  layout_cursor_bar(w, 35, r8);
  const BpTexFrame* mark = frame_of(6, 43);
  const float nameX = ee(ee(X, 65.0f), frame_w(mark));
  const int32_t n = rows_in_use(w, 4);
  for (int32_t r = 0; r < n; ++r) {
    BcmPanelSkillRow& row = w->rows.skills[r];
    const bool on = r == sel;
    text_at(row.name, nameX, row_y(Y, 19.0f, r));
    // Bit 0 of the state shows the name at half opacity, and this goes before the selection
    // colour: at R 200 the alpha is 100.
    if (row.state & 1) text_rgba(row.name, 255, 255, 255, (R >> 1) & 0x7F);
    else if (on) text_rgba(row.name, 255, 255, 255, r8);
    else text_rgba(row.name, 204, 204, 204, r8);
    place(&row.costIcon, ee(X, 327.0f), row_y(Y, 32.0f, r), frame_of(0, cost_frame(row.costKind)));
    white(&row.costIcon, r8);
    number_right(row.costDigits, 3, row.cost, ee(X, 281.0f), row_y(Y, 30.0f, r));
    colour_all(row.costDigits, 3, on ? 255 : 90, r8);
    place(&row.mark, ee(X, 56.0f), row_y(Y, 16.0f, r), mark);
    if (on) colour(&row.mark, 199, 211, 227, r8);
    else colour(&row.mark, 68, 78, 80, r8);
  }
  if (w->subState != 3) return;
  // While an entry is confirmed a is 0, so K is simply the panel's alpha and the entry appears at
  // once.
  const uint8_t K = alpha_byte(A * es(1.0f, a) * 255.0f);
  BcmPanelSkillRow& c = w->confirmed.skill;
  // The confirmed entry has a fixed place 77 pixels below the first row, whatever row it was
  // chosen from. With listTop at 237 the name is at 333, over the bar that func_0022c2d0 puts at
  // 317.
  text_at(c.name, nameX, ee(ee(Y, 19.0f), 77.0f));
  text_rgba(c.name, 255, 255, 255, K);
  place(&c.costIcon, ee(X, 327.0f), ee(ee(Y, 33.0f), 77.0f), frame_of(0, cost_frame(c.costKind)));
  white(&c.costIcon, K);
  number_right(c.costDigits, 3, c.cost, ee(X, 281.0f), ee(ee(Y, 31.0f), 77.0f));
  colour_all(c.costDigits, 3, 255, K);
  place(&c.mark, ee(X, 56.0f), ee(ee(Y, 16.0f), 77.0f), mark);
  corner_colour(&c.mark, mark, K);
}
QZ_NATIVE(0x228E40, func_00228e40, "v");

// The item counterpart of func_00228e40: a stock count with its mark replaces the cost, and rows
// have no half-opacity state.
void func_0022a2b0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const float A = w->alpha, X = w->listX, Y = w->listTop;
  float a = row_opacity(w, 1, 4020);
  if (w->subState != 0) a = 0.0f;  // the confirmed item replaces the rows
  const int32_t sel = selected_row(w);
  const uint8_t R = alpha_byte(a * 255.0f * A);
  layout_cursor_bar(w, 35, R);
  const BpTexFrame *mark = frame_of(6, 26), *count = frame_of(0, 40);
  const float nameX = ee(ee(X, 65.0f), frame_w(mark));
  const int32_t n = rows_in_use(w, 4);
  for (int32_t r = 0; r < n; ++r) {
    BcmPanelItemRow& row = w->rows.items[r];
    const bool on = r == sel;
    text_at(row.name, nameX, row_y(Y, 19.0f, r));
    if (on) text_rgba(row.name, 255, 255, 255, R);
    else text_rgba(row.name, 204, 204, 204, R);
    place(&row.countMark, ee(X, 294.0f), row_y(Y, 31.0f, r), count);
    white(&row.countMark, R);
    number_right(row.countDigits, 2, row.stock, ee(X, 315.0f), row_y(Y, 29.0f, r));
    colour_all(row.countDigits, 2, on ? 255 : 90, R);
    place(&row.mark, ee(X, 56.0f), row_y(Y, 16.0f, r), mark);
    if (on) colour(&row.mark, 199, 211, 227, R);
    else colour(&row.mark, 68, 78, 80, R);
  }
  if (w->subState != 4) return;
  const uint8_t K = alpha_byte(A * es(1.0f, a) * 255.0f);
  BcmPanelItemRow& c = w->confirmed.item;
  text_at(c.name, nameX, ee(ee(Y, 19.0f), 77.0f));
  text_rgba(c.name, 255, 255, 255, K);
  place(&c.countMark, ee(X, 294.0f), ee(ee(Y, 33.0f), 77.0f), count);
  white(&c.countMark, K);
  number_right(c.countDigits, 2, c.stock, ee(X, 315.0f), ee(ee(Y, 31.0f), 77.0f));
  colour_all(c.countDigits, 2, 255, K);
  place(&c.mark, ee(X, 56.0f), ee(ee(Y, 16.0f), 77.0f), mark);
  corner_colour(&c.mark, mark, K);
}
QZ_NATIVE(0x22A2B0, func_0022a2b0, "v");

// Places the Semblan rows. This list has no confirmed entry, so the opacity depends on the list
// animation alone.
void func_00224940() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const float A = w->alpha, X = w->listX, Y = w->listTop;
  const float a = row_opacity(w, 4, 2227);
  const int32_t sel = selected_row(w);
  const uint8_t R = alpha_byte(a * 255.0f * A);
  layout_cursor_bar(w, 36, R);
  const BpTexFrame* mark = frame_of(0, 68);
  const int32_t n = rows_in_use(w, 4);
  for (int32_t r = 0; r < n; ++r) {
    BcmPanelSemblanRow& row = w->rows.semblans[r];
    const bool on = r == sel;
    const float y = row_y(Y, 19.0f, r);
    if (const GuestAddress name = text_list(row.name)) {
      text_at(name, ee(X, 143.0f), y);
      // The name keeps the colour its text was built with; only the alpha follows the rows.
      const GuestAddress first = frList(name)->first;
      // The first glyph is checked to lie in guest memory before its colour is read; without one,
      // the name falls back to white.
      const bool node = first && qz_guest_range_ok(first, sizeof(FrGlyphNode));
      text_color(name, node ? (frNode(first)->colour & 0xFFFFFF00u) | R : colour_word(255, 255, 255, R));
    }
    place(&row.mark, ee(X, 59.0f), row_y(Y, 30.0f, r), mark);
    if (on) colour(&row.mark, 245, 245, 255, R);
    else colour(&row.mark, 90, 90, 90, R);
    const BpIFontOrigin at = {ee(X, 95.0f), row_y(Y, 30.0f, r)};
    sCalls->number_centred(row.levelDigits, 2, row.level, 1, &at);
    colour_all(row.levelDigits, 2, on ? 255 : 90, R);
  }
  BpQuad* marks = w->rows.marks.semblanMarks;
  // These two marks belong to the window, not to a row, and stay at the same height however many
  // rows there are.
  place(&marks[0], ee(X, 264.0f), ee(Y, 126.0f), frame_of(3, 19));
  place(&marks[1], ee(X, 287.0f), ee(Y, 126.0f), frame_of(1, 75));
  white(&marks[0], R);
  white(&marks[1], R);
}
QZ_NATIVE(0x224940, func_00224940, "v");

// Places the bar in fixed screen positions, so it does not slide with the list. The middle part is
// stretched 133 pixels from the end of the left one.
void func_0022c2d0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const BpTexFrame* f66 = frame_of(0, 66);
  place(&w->infoBar[0], 57.0f, 317.0f, f66);
  rect(&w->infoBar[1], ee(57.0f, frame_w(f66)), 317.0f, 133.0f, frame_h(f66));
  place(&w->infoBar[2], 400.0f, 317.0f, frame_of(0, 67));
  const uint8_t a = alpha_byte(255.0f * w->alpha);
  for (BpQuad& q : w->infoBar) white(&q, a);
}
QZ_NATIVE(0x22C2D0, func_0022c2d0, "v");

void func_00223290() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const float A = w->alpha, X = w->listX, Y = w->listTop;
  const int32_t m = w->subTick;
  float S = 0.0f;
  if (w->listKind == 0) {
    // The division is between integers: the result is 1 only at tick 0, so the rows are gone from
    // the first closing tick. The same holds when the sub-window opens; only its closing fades
    // them back, by sixths.
    S = fl((kBcmPanelListTicks - w->listTick) / kBcmPanelListTicks);
  } else if (w->listKind == 3) {
    if (w->subState == 1) S = fl((kBcmPanelSubTicks - m) / kBcmPanelSubTicks);
    else if (sub_closing(w)) S = ed(fl(m), 6.0f);
    else S = ed(fl(w->listTick), 3.0f);
  } else {
    Q_Assert(kSource, 1765);
  }
  // h is the half opacity for dimmed rows: U 255 gives 128, U 100 gives 50.
  const int32_t U = to_int(A * S * 255.0f), h = (U * 128) / 255, sel = selected_row(w);
  const uint8_t u8 = static_cast<uint8_t>(U);
  layout_cursor_bar(w, 36, u8);

  // Decided anew at each layout; func_00224150 reads the bit to know whether to draw the marker
  // and the header texts.
  w->flags &= ~kBcmPanelMarkerShown;
  if (w->subState == 1) {
    w->flags |= kBcmPanelMarkerShown;
  } else if (w->subState == 0 && w->subKind == 1 && m <= 5) {
    if (!(w->listBits & kBcmPanelTactics)) Q_Assert(kSource, 1809);
    w->flags |= kBcmPanelMarkerShown;
  }
  // The marker becomes opaque as the rows fade.
  place(&w->operationMarker, ee(X, 178.0f), ee(Y, 55.0f), frame_of(0, 47));
  white(&w->operationMarker, static_cast<uint8_t>(255 - U));

  const int32_t n = rows_in_use(w, 6);
  for (int32_t r = 0; r < n; ++r) {
    BcmPanelOperationRow& row = w->rows.operations[r];
    const bool on = r == sel;
    const float y = row_y(Y, 19.0f, r);
    if (row.kind == 0 || row.kind == 2) {
      // Dimming goes before selection. Kind 0 is white or grey, kind 2 has a green tint in both
      // states, and name and tactic share the colour.
      uint32_t c = 0;
      if (row.dimmed) c = colour_word(255, 255, 255, h);
      else if (on) c = row.kind == 0 ? colour_word(255, 255, 255, U) : colour_word(190, 255, 210, U);
      else c = row.kind == 0 ? colour_word(204, 204, 204, U) : colour_word(100, 204, 100, U);
      text_at(row.name, ee(X, 51.0f), y);
      text_at(row.tactic, ee(X, 182.0f), y);
      if (const GuestAddress name = text_list(row.name)) text_color(name, c);
      if (const GuestAddress tactic = text_list(row.tactic)) text_color(tactic, c);
      place(&row.quads[0], ee(X, 171.0f), row_y(Y, 28.0f, r), frame_of(0, 47));
      white(&row.quads[0], u8);
    } else if (row.kind == 1) {
      const GuestAddress name = text_list(row.name);
      // Mend: a row without a text is not measured; it centres as zero wide.
      const int32_t half = name ? sCalls->text_width(name) / 2 : 0;
      // The text is centred on X + 182.5: a width of 50 starts it at X + 157.5, and text_at then
      // drops the fraction.
      text_at(name, es(ee(ee(X, 112.0f), 70.5f), fl(half)), y);
      if (on) text_rgba(name, 255, 255, 255, U);
      else text_rgba(name, 204, 204, 204, U);
      static const float kX[4] = {79.0f, 99.0f, 253.0f, 273.0f};
      for (int32_t q = 0; q < 4; ++q) {
        place(&row.quads[q], ee(X, kX[q]), row_y(Y, 29.0f, r), frame_of(0, q < 2 ? 41 : 42));
        white(&row.quads[q], u8);
      }
    }
  }
}
QZ_NATIVE(0x223290, func_00223290, "v");

void func_00227f30() {
  BcmPanelWork* w = panel();
  if (!w) return;
  // The sub-window has a fixed place, the one the list window has at rest. These values have to be
  // stored before FUN_002257F0 lays out the sub rows.
  w->subX = 38.0f;
  w->subTop = 237.0f;
  const float A = w->alpha, u = fl(w->listTick), m = fl(w->subTick);
  float f = ed(u, 3.0f), g = ed(u, 3.0f);
  if (w->listKind == 0) f = g = ed(es(3.0f, u), 3.0f);
  // The window pieces fade with subTick: at tick 2 they are at 1/3 when opening and at 2/3 when
  // closing.
  if (w->listKind == 3) f = w->subState == 1 ? ed(m, 6.0f) : ed(es(6.0f, m), 6.0f);
  const BpTexFrame *f30 = frame_of(0, 30), *f31 = frame_of(0, 31);
  BpQuad* p = w->subPieces;
  place(&p[0], 49.0f, 241.0f, f30);
  place(&p[1], 49.0f, 312.0f, f31);
  place(&p[2], 239.0f, 241.0f, frame_of(0, 32));
  place(&p[3], 239.0f, 312.0f, frame_of(0, 33));
  rect(&p[4], ee(49.0f, frame_w(f30)), 241.0f, 42.0f, frame_h(f30));
  rect(&p[5], ee(49.0f, frame_w(f31)), 312.0f, 42.0f, frame_h(f31));
  const uint8_t pieceAlpha = alpha_byte(f * 255.0f * A);
  for (int32_t i = 0; i < 6; ++i) white(&p[i], pieceAlpha);

  const BpTexFrame *f38 = frame_of(0, 38), *f44 = frame_of(0, 44);
  place(&w->subScroll[0], 58.0f, 269.0f, f38);
  place(&w->subScroll[1], 58.0f, 339.0f, frame_of(0, 39));
  rect(&w->subScroll[2], 58.0f, 285.0f, frame_w(f38), 54.0f);
  for (int32_t k = 0; k < 4; ++k) {
    const float y = fl(280 + 26 * k);
    place(&w->subStripes[2 * k], 85.0f, y, f44);
    rect(&w->subStripes[2 * k + 1], ee(85.0f, frame_w(f44)), y, 276.0f, frame_h(f44));
  }
  // Fully opaque as soon as the sub-window shows; the thumb keeps the place the sub-list gave it.
  const uint8_t a = alpha_byte(A * 255.0f * g);
  for (BpQuad& q : w->subScroll) white(&q, a);
  for (int32_t k = 0; k < 8; ++k) white(&w->subStripes[k], a);
  white(&w->subThumb, a);
}
QZ_NATIVE(0x227F30, func_00227f30, "v");

void FUN_002257F0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const float A = w->alpha, m = fl(w->subTick);
  float c = 0.0f;
  if (w->subState == 1) c = ed(m, 6.0f);
  else if (w->subState == 0) c = ed(es(6.0f, m), 6.0f);
  else Q_Assert(kSource, 2528);  // and shows the sub rows at opacity 0
  // The row opacity follows the same sixths as the window pieces, and sel is the cursor's place
  // among the visible sub rows.
  const int32_t V = to_int(A * c * 255.0f), sel = w->subCursor - w->subScrollTop;
  const uint8_t v8 = static_cast<uint8_t>(V);
  const float SX = w->subX, SY = w->subTop;
  layout_bar(w->subCursorBar, ee(SX, 47.0f), row_y(SY, 19.0f, sel), frame_of(0, 36), 276.0f, v8);
  // Mend: the sub rows in use are bounded by the four sub row records.
  const int32_t n = w->subRowCount < 0 ? 0 : (w->subRowCount > 4 ? 4 : w->subRowCount);
  for (int32_t r = 0; r < n; ++r) {
    BcmPanelSubRow& row = w->subRows[r];
    const bool on = r == sel;
    text_at(row.name, ee(SX, 103.0f), row_y(SY, 19.0f, r));
    // State 1 is white at half opacity, selected or not. State 2 is green and other states white,
    // both brighter on the selected row.
    if (row.state == 1) text_rgba(row.name, 255, 255, 255, V >> 1);
    else if (row.state == 2) text_rgba(row.name, on ? 190 : 100, on ? 255 : 204, on ? 210 : 100, V);
    else text_rgba(row.name, on ? 255 : 204, on ? 255 : 204, on ? 255 : 204, V);
    place(&row.mark, ee(SX, 86.0f), row_y(SY, 29.0f, r), frame_of(0, 41));
    white(&row.mark, v8);
  }
  if (w->listKind != 3) return;
  if (w->subState == 0 && !(w->listBits & kBcmPanelTactics)) Q_Assert(kSource, 2616);
  // The header texts hang on the list window, not on the sub-window, so they move with it. The
  // second one is a row lower and 27 pixels further right.
  const float X = w->listX, Y = w->listTop, hx = ee(X, 171.0f), hy = ee(Y, 19.0f);
  if (const GuestAddress first = text_list(w->headerTexts[0])) {
    text_color(first, colour_word(255, 157, 157, V));
    // While the sub-window is open the position is truncated after scaling.
    if (w->subState == 1) text_position(first, to_int(hx * 16.0f), to_int(hy * 8.0f));
    else text_at(first, hx, hy);
  }
  if (const GuestAddress second = text_list(w->headerTexts[1])) {
    text_color(second, colour_word(255, 255, 255, V));
    text_at(second, ee(hx, 27.0f), ee(hy, 26.0f));
  }
}
QZ_NATIVE(0x2257F0, FUN_002257F0, "v");

// Draws the list window. The numbers have to name the frames that FUN_00226320 set on the same
// pieces, because the raster is looked up again here.
void FUN_00227800() {
  BcmPanelWork* w = panel();
  if (!w) return;
  static const int32_t kPieceFrames[9] = {30, 31, 32, 33, 30, 31, 31, 33, 31};
  for (int32_t i = 0; i < 9; ++i) draw_framed(&w->listPieces[i], kPieceFrames[i]);
  draw_framed(&w->listScroll[0], 38);
  draw_framed(&w->listScroll[1], 39);
  draw_framed(&w->listScroll[2], 38);
  // The tactics list never shows a thumb, and other lists only when there is more to see than four
  // rows.
  if (w->listKind != 3 && w->entryCount > 4) draw_framed(&w->listThumb, 29);
  // The stripes array holds six pairs, so the loop below may run for at most two extra rows.
  if (w->extraRows > 2) return;
  void* stripe = bpTexGetFrameRaster(frame_of(0, 44));
  for (int32_t k = 0; k < 4 + w->extraRows; ++k) {
    draw_quad(&w->stripes[2 * k], stripe);
    draw_quad(&w->stripes[2 * k + 1], stripe);
  }
}
QZ_NATIVE(0x227800, FUN_00227800, "v");

void FUN_0022C5A0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  // All three parts use the raster of frame 66, although the last one shows frame 67; both frames
  // have to lie in the same raster.
  void* raster = bpTexGetFrameRaster(frame_of(0, 66));
  for (BpQuad& q : w->infoBar) draw_quad(&q, raster);
}
QZ_NATIVE(0x22C5A0, FUN_0022C5A0, "v");

// Draws the cursor bar first so that it lies under the rows. The rows are submitted even when an
// entry is confirmed, since the layout has given them opacity 0 by then.
void func_0022ae80() {
  BcmPanelWork* w = panel();
  if (!w) return;
  draw_pair(w->cursorBar, 35);
  void* digits = number_raster();
  const auto draw_row = [&](BcmPanelItemRow& row) {
    draw_text(row.name);
    draw_framed(&row.countMark, 40);
    draw_digits(row.countDigits, 2, digits);
    draw_framed(&row.mark, 26, 6);
  };
  const int32_t n = rows_in_use(w, 4);
  for (int32_t r = 0; r < n; ++r) draw_row(w->rows.items[r]);
  if (w->subState == 4) draw_row(w->confirmed.item);
}
QZ_NATIVE(0x22AE80, func_0022ae80, "v");

void func_00229b40() {
  BcmPanelWork* w = panel();
  if (!w) return;
  draw_pair(w->cursorBar, 35);
  void* digits = number_raster();
  const auto draw_row = [&](BcmPanelSkillRow& row, bool additive) {
    draw_text(row.name);
    void* icon = bpTexGetFrameRaster(frame_of(0, cost_frame(row.costKind)));
    // The selected and the confirmed skill get their cost icon drawn additively, which makes it
    // glow; the rest of the row blends as usual.
    if (additive) draw_quad(&row.costIcon, icon, kGsTestAdditive, kGsBlendAdditive);
    else draw_quad(&row.costIcon, icon);
    draw_digits(row.costDigits, 3, digits);
    draw_framed(&row.mark, 43, 6);
  };
  const int32_t n = rows_in_use(w, 4), sel = selected_row(w);
  for (int32_t r = 0; r < n; ++r) draw_row(w->rows.skills[r], r == sel);
  if (w->subState == 3) draw_row(w->confirmed.skill, true);
}
QZ_NATIVE(0x229B40, func_00229b40, "v");

void FUN_00225040() {
  BcmPanelWork* w = panel();
  if (!w) return;
  // The bar shows frame 36 in this list and in tactics but is drawn from the raster of frame 35,
  // so these frames have to share one.
  draw_pair(w->cursorBar, 35);
  void* digits = number_raster();
  const int32_t n = rows_in_use(w, 4);
  for (int32_t r = 0; r < n; ++r) {
    BcmPanelSemblanRow& row = w->rows.semblans[r];
    draw_text(row.name);
    draw_framed(&row.mark, 68);
    draw_digits(row.levelDigits, 2, digits);
  }
  draw_framed(&w->rows.marks.semblanMarks[0], 19, 3);
  draw_framed(&w->rows.marks.semblanMarks[1], 75, 1);
}
QZ_NATIVE(0x225040, FUN_00225040, "v");

void func_00224150() {
  BcmPanelWork* w = panel();
  if (!w) return;
  const OpDrawCalls& d = opDrawCalls();
  draw_pair(w->cursorBar, 35);
  // The marker and header texts stand in for the selected row while the list is faded. They are
  // drawn before the rows, under the bit func_00223290 set for this layout.
  if (w->flags & kBcmPanelMarkerShown) {
    const int32_t m = w->markerRow;
    // Mend: a marker row outside the six operation rows names no row kind.
    if (m >= 0 && m < 6 && w->rows.operations[m].kind == 0) draw_framed(&w->operationMarker, 47);
    draw_text(w->headerTexts[0]);
    if (w->headerTexts[1]) draw_text(w->headerTexts[1]);
  }
  const int32_t n = rows_in_use(w, 6), sel = selected_row(w);
  for (int32_t r = 0; r < n; ++r) {
    BcmPanelOperationRow& row = w->rows.operations[r];
    if (row.kind == 0 || row.kind == 2) {
      // The selected name blends normally, the others subtractively.
      d.gs_state(kGsTest, r == sel ? kGsTestWord : kGsTestAdditive);
      d.gs_state(kGsBlend, r == sel ? kGsBlendNormal : kGsBlendSubtractive);
      draw_text(row.name);
      // The states have to go back to normal here, or the tactic's text would be blended like the
      // name before it.
      d.gs_state(kGsTest, kGsTestWord);
      d.gs_state(kGsBlend, kGsBlendNormal);
      draw_text(row.tactic);
      draw_framed(&row.quads[0], 47);
    } else if (row.kind == 1) {
      draw_text(row.name);
      for (int32_t q = 0; q < 4; ++q) draw_framed(&row.quads[q], q < 2 ? 41 : 42);
    }
  }
}
QZ_NATIVE(0x224150, func_00224150, "v");

// Draws the tactics sub-window after the list, so it covers the rows. Order counts inside as well:
// window, stripes, cursor bars, then the texts.
void FUN_002289B0() {
  BcmPanelWork* w = panel();
  if (!w) return;
  opDrawCalls().render_state(kStateFilter, 2);
  static const int32_t kPieceFrames[6] = {30, 31, 32, 33, 30, 31};
  for (int32_t i = 0; i < 6; ++i) draw_framed(&w->subPieces[i], kPieceFrames[i]);
  draw_framed(&w->subScroll[0], 38);
  draw_framed(&w->subScroll[1], 39);
  draw_framed(&w->subScroll[2], 38);
  void* stripe = bpTexGetFrameRaster(frame_of(0, 44));
  for (int32_t k = 0; k < 8; ++k) draw_quad(&w->subStripes[k], stripe);
  // The list's cursor bar again, over the sub-window, as it was laid out.
  draw_pair(w->cursorBar, 35);
  draw_pair(w->subCursorBar, 35);
  const int32_t n = w->subRowCount < 0 ? 0 : (w->subRowCount > 4 ? 4 : w->subRowCount);
  for (int32_t r = 0; r < n; ++r) {
    draw_text(w->subRows[r].name);
    draw_framed(&w->subRows[r].mark, 41);
  }
  // The thumb is drawn only when entries do not fit, the same condition under which FUN_00225670
  // moves it.
  if (w->subRowCount < w->subEntryCount) draw_framed(&w->subThumb, 29);
}
QZ_NATIVE(0x2289B0, FUN_002289B0, "v");
