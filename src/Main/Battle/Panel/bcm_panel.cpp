// The command panel's record and operations: the command menu's logic reports what happened
// (root opened, cursor moved, list opened or closed, rows changed, entry confirmed) and the panel
// sets its quads' frames and restarts the counters that its per-frame layout animates from.
#include "Main/Battle/Panel/bcm_panel.h"

#include "Battle/btl_target.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Result/bp_ifont.h"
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

void set_labels(BcmPanelWork* w, int32_t current, int32_t previous) {
  set_frame(&w->currentLabel, current);
  set_frame(&w->previousLabel, previous);
}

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
  w->flags |= kBcmPanelListMoving;
  w->listBits = bit;
  w->animKind = kBcmPanelAnimList;
  w->previousListKind = w->listKind;
  w->listKind = kind;
  w->listTick = 0;
  if (clearsSub) w->subState = 0;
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

void bcmPanelUseCalls(const BcmPanelCalls* calls) { sCalls = calls ? calls : &kProgramCalls; }
BcmPanelWork* bcmPanelWork() { return sBcmPanel ? qz_guest_ptr<BcmPanelWork>(sBcmPanel) : nullptr; }

void bcmPanelInit(void* work) {
  if (sBcmPanel) Q_Assert(kSource, 238);
  auto* w = static_cast<BcmPanelWork*>(work);
  w->flags = 0;
  w->listBits = 0;
  for (uint32_t& e : w->commandEnabled) e = 0;
  sBcmPanel = qz_h2g(work);
}
QZ_HOSTFN(bcmPanelInit, "vp");

void bcmPanelDestroy() { sBcmPanel = 0; }
QZ_HOSTFN(bcmPanelDestroy, "v");

void func_0021f150(int32_t command) {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (w->flags & kBcmPanelRootOpen) Q_Assert(kSource, 259);
  w->flags &= ~kBcmPanelRushHidden;
  if (sCalls->rush_allowed() == 0) w->flags |= kBcmPanelRushHidden;
  set_frame(&w->hubDisc, 16);
  set_frame(&w->ring, 27);
  set_frame(&w->hubOrnament, 28);
  set_frame(&w->listOrnament, 34);
  set_frame(&w->rushHint, 14);
  set_frame(&w->currentLabel, command);
  for (int32_t i = 0; i < 7; ++i) {
    set_frame(&w->plates[i], (w->commandEnabled[i] & 1) ? 17 : 65);
    set_frame(&w->icons[i], 20 + i);
  }
  bcmPanel0022b580();
  w->currentCommand = command;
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

void func_0021f3c0() {
  if (BcmPanelWork* w = panel()) w->flags &= ~kBcmPanelRootOpen;
}
QZ_HOSTFN(func_0021f3c0, "v");

void bcmPanelMoveCursorDown(int32_t command) { move_cursor(kBcmPanelAnimNext, command); }
QZ_HOSTFN(bcmPanelMoveCursorDown, "vi");
void bcmPanelMoveCursorUp(int32_t command) { move_cursor(kBcmPanelAnimPrevious, command); }
QZ_HOSTFN(bcmPanelMoveCursorUp, "vi");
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
  const int32_t n = rows_in_use(w, 4);
  for (int32_t i = 0; i < n; ++i) set_frame(&w->rows.semblans[i].mark, 68);
  bcmPanelRefreshSemblanRows();
}
QZ_HOSTFN(bcmPanelOpenSemblanList, "v");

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

void FUN_00226320() {
  BcmPanelWork* w = panel();
  if (!w) return;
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
  for (int32_t k = 0; k < 6; ++k) {
    set_frame(&w->stripes[2 * k], 44);
    set_frame_mirror(&w->stripes[2 * k + 1], 44, 1);
  }
}
QZ_HOSTFN(FUN_00226320, "v");

void bcmPanelRefreshItemRows() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->listBits & kBcmPanelItems)) Q_Assert(kSource, 1596);
  const int32_t n = rows_in_use(w, 4);
  for (int32_t i = 0; i < n; ++i) {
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

void bcmPanelRefreshOperationRows() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->listBits & kBcmPanelTactics)) Q_Assert(kSource, 1689);
  const int32_t n = rows_in_use(w, 6);
  for (int32_t i = 0; i < n; ++i) {
    BcmPanelOperationRow& r = w->rows.operations[i];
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
  w->subState = 1;
  FUN_00227D10();
  set_frame(&w->subCursorBar[0], 37);
  set_frame_mirror(&w->subCursorBar[1], 37, 1);
  set_frame(&w->operationMarker, 47);
  FUN_00225670();
}
QZ_HOSTFN(FUN_002254A0, "v");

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

void bcmPanelShowConfirmedSkill() {
  BcmPanelWork* w = panel();
  if (!w) return;
  FUN_0022C210();
  BcmPanelSkillRow& s = w->confirmed.skill;
  if (s.costKind == 0 || s.costKind == 1) set_frame(&s.costIcon, 48 + s.costKind);
  sCalls->set_number(s.costDigits, 3, s.cost, 1);
  set_frame(&s.mark, 43, 6);
  w->subState = 3;
}
QZ_HOSTFN(bcmPanelShowConfirmedSkill, "v");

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

void bcmPanelDraw() {
  BcmPanelWork* w = panel();
  if (!w) return;
  if (!(w->flags & kBcmPanelRootOpen)) Q_Assert(kSource, 337);
  sCalls->layout_help();
  // The counters advance before the layout, so the first frame after an operation shows tick 1.
  switch (w->animKind) {
    case kBcmPanelAnimNext:
    case kBcmPanelAnimPrevious:
    case kBcmPanelAnimReset:
      if (w->cursorTick < kBcmPanelCursorTicks) ++w->cursorTick;
      break;
    case kBcmPanelAnimSubOpen:
    case kBcmPanelAnimSubClose:
      if (w->subTick < kBcmPanelSubTicks) ++w->subTick;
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
