// The hero's name entry: its two tasks, the script commands that open it and wait for it, the
// name buffers and the keyboard's input.
#include "Calendar/w_name_entry.h"

#include <cstring>
#include <initializer_list>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

// Runs the hero's name entry from the script command that opens it to the names handed to
// datSetHeroNameParts. The command creates an outer task that resets the name buffers, loads the
// sprites and starts a keyboard task, then waits for that task to end. The keyboard task plays the
// reveal, edits two fixed-width rows of two-byte glyphs through one shared cursor, asks for
// confirmation and fades out. The tasks share the sprite set address in sTimeLimitMaestro, and the
// keyboard stands still while it is zero. Sound, window and sprite calls go through the
// replaceable table sCalls.
GuestAddress sTimeLimitTask = 0;
GuestAddress sTimeLimitMaestro = 0;
// While editing, each of the kNameEntryFieldGlyphs positions holds a two-byte glyph, and an empty
// one holds the blank glyph, not zero. Trailing blanks become zeros only once the player accepts
// the names.
char sNameEntryRow0[kNameEntryNameBytes];
char sNameEntryRow1[kNameEntryNameBytes];
// One index runs over both rows, from 0 to kNameEntryLastCursor; field_of picks the row and
// position_of the place in it.
int32_t sNameEntryCursor = 0;
int32_t sMesAnimCache = 0;
int32_t sRowIndex = 0;
GuestAddress gNameEntryReveal[3] = {};

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr float kTrackEase = -0.4f;
constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueErase = 2;
constexpr int32_t kLabelX = 237, kLabelFamilyY = 49, kLabelGivenY = 29, kLabelFrames = 10;
constexpr int32_t kFadeOutFrames = 30;

constexpr WNameEntryCalls kModuleCalls = {
    func_00112370,
    H_Maestro_00111f30,
    func_001124b0,
    func_001159f0,
    func_00115bc0,
    campD8MakeSprite,
    func_001126b0,
    func_00112740,
    campD8SetSprite,
    campD8SubmitSprite,
    func_00113a30,
    frFontDrawText,
    hsndQueueSound,
    H_Snd_StopBgm,
    H_Snd_StopBgmFade,
    sdkSndStartStream,
    fclDestroyMessage,
    nmMesWindowOpenCurrent,
    nmMesWindowRequestCurrentMessage,
    nmMesWindowQueueCurrentChoice,
    nmMesWindowSetCurrentDefaultChoice,
    nmMesWindowCurrentOpenState,
    nmMesWindowUpdateCurrentAndRelease,
    nmMesWindowLatchChoice,
    nmMesWindowGetCurrentCursor,
};
// Never null: wNameEntryUseCalls puts the module's own table back when it is given a null pointer.
const WNameEntryCalls* sCalls = &kModuleCalls;

// The reveal-step table, filled once the guest memory exists.
void qz_ginit_1() {
  gNameEntryReveal[0] = qz_fn_h2g_sig(reinterpret_cast<const void*>(&wTimeNameRevealBackground), "ip");
  gNameEntryReveal[1] = qz_fn_h2g_sig(reinterpret_cast<const void*>(&wTimeNameRevealOrigin), "ip");
  gNameEntryReveal[2] = qz_fn_h2g_sig(reinterpret_cast<const void*>(&wTimeNameRevealRows), "ip");
}
// Runs from a static constructor, so it only registers the fill; taking the guest addresses here
// would be too early.
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
struct Registration {
  Registration() { qz_gireg_1(); }
} const registration;

NameEntryWork* work_of(const KwlnTask* task) {
  return task ? static_cast<NameEntryWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
const char* blank() { return static_cast<const char*>(qz_g2h(kNameEntryBlankGlyph)); }
bool is_blank(const char* glyph) { return func_00524670(glyph, blank(), 2) == 0; }
void cue(int32_t n) { sCalls->cue(0, 0, 0, n); }

// The field of the text cursor and the cursor's position in it.
char* field_of(int32_t cursor) { return cursor < kNameEntryFieldGlyphs ? sNameEntryRow0 : sNameEntryRow1; }
// Cursor kNameEntryFieldGlyphs + 2, for example, is position 2 of the second row.
int32_t position_of(int32_t cursor) { return cursor % kNameEntryFieldGlyphs; }

bool has_glyph(const char* name) {
  for (int32_t i = 0; i < kNameEntryFieldGlyphs; ++i)
    if (!is_blank(name + 2 * i)) return true;
  return false;
}

// A negative entry in the layout table marks a grid place with no key, which the grid cursor must
// skip.
bool hole(int32_t row, int32_t column) {
  return qz_guest_ptr<int16_t>(kNameEntryLayout)[row * kNameEntryColumns + column] < 0;
}

// Cuts the trailing blank glyphs of a name (leading and inner ones stay).
void cut_trailing_blanks(char* name) {
  // Walks back from the last position and stops at the first glyph that is not blank. A, blank, B,
  // blank, blank becomes A, blank, B followed by zeros.
  for (int32_t i = kNameEntryFieldGlyphs - 1; i >= 0 && is_blank(name + 2 * i); --i) name[2 * i] = name[2 * i + 1] = 0;
}

const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
uint16_t triggered() { return static_cast<uint16_t>(pad().pressed | pad().dirPressed); }
uint16_t repeated() { return static_cast<uint16_t>(pad().repeat | pad().dirRepeat); }

// Clearing first leaves the track with this one key, so a move still under way is replaced and not
// queued behind.
void start_track(TimeTrack* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t frames) {
  wTimeTrackClear(t);
  wTimeTrackAppendKey(t, x0, y0, x1, y1, kTrackEase, 0, 0, frames);
}

}  // namespace

void wNameEntryUseCalls(const WNameEntryCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }
const WNameEntryCalls& wNameEntryCalls() { return *sCalls; }

// ---- Script commands ----

int32_t W_TimeLimit_CreateMNameEntryTask() {
  KwlnTask* task = nullptr;
  if (auto* w = static_cast<NameEntryTaskWork*>(sg_calloc(1, sizeof(NameEntryTaskWork), kAllocHint))) {
    task = kwlnTaskCreate(nullptr, "M_NameEntry", kNameEntryTaskPriority, W_TimeLimit_UpdateMNameEntryTask,
                          W_TimeLimit_DestroyMNameEntryTask, w);
    // Mend: without a task record nothing would free the record or clear the flag again.
    if (task) datSetFlag(kNameEntryFlag, 1);
    else sg_free(w);
  }
  // A failed creation stores 0, which makes the wait command finish at once; the script therefore
  // goes on without a name entry instead of hanging.
  sTimeLimitTask = task ? qz_h2g(task) : 0;
  return 1;
}
// Script command 447 START_NAME_ENTRY.
QZ_PATCH(0x7BA0A8, W_TimeLimit_CreateMNameEntryTask, "i");  // 0x7B92B0 + 8 x 447

int32_t W_TimeLimit_IsMNameEntryDone() {
  if (!sTimeLimitTask) return 1;
  const int state = kwlnTaskGetState(qz_guest_ptr<KwlnTask>(sTimeLimitTask));
  // Mend: a task already removed (the wait came later than its destroy delay) completes the wait
  // too, where only the ending state would leave the script waiting for ever.
  if (state == static_cast<int>(kKwlnTaskEnding) || state == 0) {
    // Forgetting the address keeps later waits from asking about a task that is going away; they
    // return 1 straight off.
    sTimeLimitTask = 0;
    return 1;
  }
  return 0;
}
// Script command 448 WAIT_NAME_ENTRY.
QZ_PATCH(0x7BA0B0, W_TimeLimit_IsMNameEntryDone, "i");  // 0x7B92B0 + 8 x 448

// ---- "M_NameEntry" ----

GuestAddress W_TimeLimit_UpdateMNameEntryTask(KwlnTask* task) {
  auto* w = static_cast<NameEntryTaskWork*>(kwlnTaskGetWorkData(task));
  // Each call handles one state, in the order 0, 1, 2, 3, 5, 6. States 2 and 5 can last many
  // frames, as they wait for the sprite set and for the keyboard task.
  switch (w->state) {
    case 0:
      wTimeLimitReset();
      sCalls->playMusic(kNameEntryMusic);
      w->state = 1;
      break;
    case 1:
      w->spriteSet = sCalls->createSpriteSet(kNameEntrySpriteFile);
      w->state = 2;
      break;
    case 2: {
      if (!sCalls->spriteSetLoaded(w->spriteSet)) break;
      // Must be set once the sprites are loaded, since the keyboard's update returns early while
      // this is zero.
      sTimeLimitMaestro = w->spriteSet;
      KwlnTask* keyboard = nullptr;
      if (auto* k = static_cast<NameEntryWork*>(sg_calloc(1, sizeof(NameEntryWork), kAllocHint))) {
        keyboard = kwlnTaskCreateWithAutoPriority(task, kNameEntryKeyBasePriority, "M_Name_KeyProc",
                                                  W_TimeLimit_UpdateMNameKeyProcTask,
                                                  W_TimeLimit_DestroyMNameKeyProcTask, k);
        // Mend: a record without its task would never be freed.
        if (!keyboard) sg_free(k);
      }
      w->keyboard = keyboard ? qz_h2g(keyboard) : 0;
      w->state = 3;
      break;
    }
    case 3:
      w->word3 = 0;
      w->state = 5;
      break;
    case 5: {
      const int s = kwlnTaskGetState(w->keyboard ? qz_guest_ptr<KwlnTask>(w->keyboard) : nullptr);
      // State 0 counts as finished too, as in W_TimeLimit_IsMNameEntryDone; otherwise a keyboard
      // task that has already gone would hold this task here for ever.
      if (s == static_cast<int>(kKwlnTaskEnding) || s == 0) {
        w->keyboard = 0;
        w->state = 6;
      }
      break;
    }
    case 6:
      // Cleared before the task ends, because its destroy function then releases the sprite set
      // this address refers to.
      sTimeLimitMaestro = 0;
      return kKwlnTaskEnd;
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(W_TimeLimit_UpdateMNameEntryTask, "ip");

// The music and the event flag are dealt with even when there is no work record, so the flag does
// not stay set after the task is gone.
void W_TimeLimit_DestroyMNameEntryTask(KwlnTask* task) {
  if (auto* w = static_cast<NameEntryTaskWork*>(kwlnTaskGetWorkData(task))) {
    if (w->spriteSet) sCalls->destroySpriteSet(w->spriteSet);
    sg_free(w);
  }
  sCalls->stopMusic();
  datSetFlag(kNameEntryFlag, 0);
}
QZ_HOSTFN(W_TimeLimit_DestroyMNameEntryTask, "vp");

// ---- "M_Name_KeyProc" ----

GuestAddress W_TimeLimit_UpdateMNameKeyProcTask(KwlnTask* task) {
  NameEntryWork* w = work_of(task);
  if (!sTimeLimitMaestro || !w) return 0;
  switch (w->phase) {
    case kNamePhaseSetUp:
      w->word0 = 0;
      for (NameEntryButton& b : w->buttons) b = {kNameButtonNotShown, 0};
      w->phase = kNamePhaseReveal;
      w->inputMode = kNameModeReveal;
      break;
    case kNamePhaseReveal:
      // The step indexes a table of three entries, so the range is checked before the call. A step
      // function runs once per frame until it returns 1, which moves on to the next.
      if (w->revealStep >= 0 && w->revealStep <= 2) {
        auto* step = qz_fn_call_target<int32_t(KwlnTask*)>(gNameEntryReveal[w->revealStep], qz_fn_sig_parse("ip"));
        if (step(task) == 1) ++w->revealStep;
      }
      wTimeNameDrawReveal(task, w->revealStep);
      if (w->revealStep >= 3) {
        w->revealStep = 0;
        w->inputMode = kNameModeEditing;
        w->frameCounter = 0;
        w->phase = kNamePhaseInput;
        w->stepFlag = 0;
        w->fieldTransition = 0;
        // Start and end are the same point, so the label rests at the first row's height until the
        // cursor changes rows.
        start_track(&w->fieldLabel, kLabelX, kLabelFamilyY, kLabelX, kLabelFamilyY, kLabelFrames);
      }
      break;
    case kNamePhaseInput:
      if (w->inputMode == kNameModeEditing) {
        wTimeLimitUpdateInput(task);
        // wTimeLimitUpdateInput changes the mode itself when Start is pressed. The question is
        // only prepared here and first runs on the next call.
        if (w->inputMode == kNameModeConfirming) {
          w->stepFlag = 0;
          w->questionStage = 0;
        }
      } else if (w->inputMode == kNameModeConfirming && !w->stepFlag) {
        // The answer is -1 while the question is open, 1 to go back to editing and 0 to accept.
        // Accepting sets stepFlag, which sends later calls to the fade branch below.
        const int32_t answer = wTimeNameConfirm(task);
        if (answer == 1) {
          w->inputMode = kNameModeEditing;
        } else if (answer == 0) {
          cut_trailing_blanks(sNameEntryRow0);
          cut_trailing_blanks(sNameEntryRow1);
          datSetHeroNameParts(sNameEntryRow0, sNameEntryRow1);
          w->frameCounter = 0;
          w->stepFlag = 1;
        }
      } else if (w->inputMode == kNameModeConfirming) {
        if (w->frameCounter == 0) sCalls->stopMusicFade(kFadeOutFrames);
        // The counter is tested before it grows, so the fade takes 30 drawn frames with counts 1
        // to 30. The next call sets the end phase and leaves the switch without drawing, and the
        // one after that ends the task.
        if (w->frameCounter >= kFadeOutFrames) {
          w->frameCounter = 0;
          w->phase = kNamePhaseEnd;
          break;
        }
        ++w->frameCounter;
      }
      wTimeNameDrawKeyboard(task);
      if (w->inputMode == kNameModeConfirming && w->stepFlag) {
        // At count 15 this gives 15 * 255 / 30 = 127, and at count 30 it gives 255. The rectangle
        // is drawn after the keyboard so that it covers it.
        const uint32_t alpha = static_cast<uint32_t>(w->frameCounter * 255 / kFadeOutFrames) & 0xFF;
        sCalls->fillRect(0.0f, alpha, 0.0f, 0.0f, 640.0f, 480.0f);
      }
      break;
    case kNamePhaseEnd:
      return kKwlnTaskEnd;
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(W_TimeLimit_UpdateMNameKeyProcTask, "ip");

void W_TimeLimit_DestroyMNameKeyProcTask(KwlnTask* task) {
  if (NameEntryWork* w = work_of(task)) sg_free(w);
}
QZ_HOSTFN(W_TimeLimit_DestroyMNameKeyProcTask, "vp");

// ---- Names and input ----

void wTimeLimitReset() {
  sTimeLimitMaestro = 0;
  for (char* name : {sNameEntryRow0, sNameEntryRow1}) {
    std::memset(name, 0, kNameEntryNameBytes);
    // Blanks go over the zeroed buffer, so bytes past the last glyph, if there are any, stay zero.
    for (int32_t i = 0; i < kNameEntryFieldGlyphs; ++i) std::memcpy(name + 2 * i, blank(), 2);
  }
  sNameEntryCursor = 0;
}

// Handles one frame of input in a fixed priority: Start, Circle, Cross, then L1, R1 and the grid.
// The first three return when they act, so nothing below them happens in that frame and the
// buttons further down keep their earlier state. L1 and R1 do not return; pressed together in
// mid-row they move the cursor back and forward again.
void wTimeLimitUpdateInput(KwlnTask* task) {
  NameEntryWork* w = work_of(task);
  const uint16_t trig = triggered();
  // A pressed mark lasts for one input call, because each call clears the marks before setting new
  // ones.
  for (int32_t& p : w->pressed) p = 0;
  w->buttons[kNameButtonConfirm].state = kNameButtonUnavailable;
  // Both rows need at least one glyph that is not blank; until then Start does nothing.
  if (has_glyph(sNameEntryRow0) && has_glyph(sNameEntryRow1)) {
    w->buttons[kNameButtonConfirm].state = kNameButtonAvailable;
    if (trig & kPadStart) {
      w->inputMode = kNameModeConfirming;
      w->pressed[kNameButtonConfirm] = 1;
      cue(kCueDecide);
      return;
    }
  }

  w->buttons[kNameButtonNone].state = kNameButtonUnavailable;
  w->buttons[kNameButtonErase].state = kNameButtonUnavailable;
  char* field = field_of(sNameEntryCursor);
  const int32_t p = position_of(sNameEntryCursor);
  // kClear blanks the glyph under the cursor and leaves its neighbours in place. kPull applies
  // when the cursor is on a blank with a glyph somewhere after it, and closes the gap by one
  // position. With the cursor at 1, A, blank, B, C becomes A, B, C, blank. The cursor does not
  // move in either case.
  enum { kNothing, kClear, kPull } erase = kNothing;
  if (func_00524388(field) >= 2) {
    if (!is_blank(field + 2 * p)) {
      erase = kClear;
    } else {
      for (int32_t i = p + 1; i < kNameEntryFieldGlyphs; ++i)
        if (!is_blank(field + 2 * i)) erase = kPull;
    }
  }
  if (erase != kNothing) w->buttons[kNameButtonErase].state = kNameButtonAvailable;
  if ((trig & kPadCircle) && erase != kNothing) {
    // Copying upwards from the cursor reads each glyph before it is overwritten; the last position
    // is then free for the blank written below.
    if (erase == kPull)
      for (int32_t i = p; i < kNameEntryFieldGlyphs - 1; ++i) std::memcpy(field + 2 * i, field + 2 * (i + 1), 2);
    std::memcpy(field + 2 * (erase == kPull ? kNameEntryFieldGlyphs - 1 : p), blank(), 2);
    w->pressed[kNameButtonErase] = 1;
    cue(kCueErase);
    return;
  }

  w->buttons[kNameButtonEnter].state = kNameButtonAvailable;
  if (trig & kPadCross) {
    // The table holds one 32-bit guest address per grid row, and each row is a run of two-byte
    // glyphs. Row 2, column 3 reads the address at offset 8 and takes the glyph 6 bytes into that
    // row.
    const GuestAddress row = qz_guest_read32(kNameEntryGlyphRows + 4 * static_cast<uint32_t>(w->row));
    wTimeLimitInsertGlyph(task, static_cast<const char*>(qz_g2h(row + 2 * static_cast<uint32_t>(w->column))));
    cue(kCueDecide);
    return;
  }

  w->buttons[kNameButtonPrevious].state = sNameEntryCursor > 0 ? kNameButtonAvailable : kNameButtonUnavailable;
  if (sNameEntryCursor > 0 && (trig & kPadL1)) {
    // Landing on the first row's last position means the cursor has just left the second row, so
    // the label moves back.
    if (--sNameEntryCursor == kNameEntryFieldGlyphs - 1) {
      w->fieldTransition = 2;
      wTimeLimitStartRowTransition(task, 2);
    }
    w->pressed[kNameButtonPrevious] = 1;
    cue(kCueMove);
  }
  w->buttons[kNameButtonNext].state =
      sNameEntryCursor < kNameEntryLastCursor ? kNameButtonAvailable : kNameButtonUnavailable;
  if (sNameEntryCursor < kNameEntryLastCursor && (trig & kPadR1)) {
    if (++sNameEntryCursor == kNameEntryFieldGlyphs) {
      w->fieldTransition = 1;
      wTimeLimitStartRowTransition(task, 1);
    }
    w->pressed[kNameButtonNext] = 1;
    cue(kCueMove);
  }
  wTimeLimitMoveGridCursor(task);
}

// Writes over the glyph at the cursor without shifting the rest, then advances. At the last
// position the cursor stays put, so the next glyph replaces the one just entered.
void wTimeLimitInsertGlyph(KwlnTask* task, const char* glyph) {
  if (sNameEntryCursor > kNameEntryLastCursor) return;
  func_00524828(field_of(sNameEntryCursor) + 2 * position_of(sNameEntryCursor), glyph, 2);
  if (++sNameEntryCursor == kNameEntryLastCursor + 1) sNameEntryCursor = kNameEntryLastCursor;
  if (sNameEntryCursor == kNameEntryFieldGlyphs) {
    work_of(task)->fieldTransition = 1;
    wTimeLimitStartRowTransition(task, 1);
  }
}

// Kind 1 moves the label from y 49 to 29, kind 2 from 29 to 49, and kind 0 keeps it at 49.
void wTimeLimitStartRowTransition(KwlnTask* task, int32_t kind) {
  const int32_t from = kind == 0 || kind == 1 ? kLabelFamilyY : kLabelGivenY;
  const int32_t to = kind == 1 ? kLabelGivenY : kLabelFamilyY;
  start_track(&work_of(task)->fieldLabel, kLabelX, from, kLabelX, to, kLabelFrames);
}

void wTimeLimitMoveGridCursor(KwlnTask* task) {
  NameEntryWork* w = work_of(task);
  const uint16_t trig = triggered(), rep = repeated();
  // The starting place is kept for two uses: a held direction falls back to it at an edge, and the
  // new cell is compared with it at the end.
  w->startColumn = w->column, w->startRow = w->row, w->startCell = w->cell;
  // Mend: each search stops after a full turn (the cursor then stays), so a row or column of holes
  // cannot hang the frame.
  auto step_row = [&](int32_t delta, uint16_t bit) {
    int32_t row = w->row;
    for (int32_t n = 0; n < kNameEntryRows; ++n) {
      row += delta;
      // Only a fresh press wraps round. Going down from the last row, a new press tries row 0,
      // while a held repeat returns to the starting row and so stops at the edge.
      if (row > kNameEntryRows - 1) row = (trig & bit) ? 0 : w->startRow;
      if (row < 0) row = (trig & bit) ? kNameEntryRows - 1 : w->startRow;
      if (!hole(row, w->startColumn)) {
        w->row = row;
        return;
      }
    }
  };
  auto step_column = [&](int32_t delta, uint16_t bit) {
    int32_t column = w->column;
    for (int32_t n = 0; n < kNameEntryColumns; ++n) {
      column += delta;
      if (column > kNameEntryColumns - 1) column = (trig & bit) ? 0 : w->startColumn;
      if (column < 0) column = (trig & bit) ? kNameEntryColumns - 1 : w->startColumn;
      // Tests the row as it stands after any vertical step, so a diagonal press moves along the
      // new row.
      if (!hole(w->row, column)) {
        w->column = column;
        return;
      }
    }
  };
  if (rep & kPadDown) step_row(1, kPadDown);
  if (rep & kPadUp) step_row(-1, kPadUp);
  if (rep & kPadRight) step_column(1, kPadRight);
  if (rep & kPadLeft) step_column(-1, kPadLeft);
  w->cell = wNameEntryCell(w->column, w->row);
  // The cue and the before fields depend on a changed cell, so a step that ends where it began
  // makes no sound and keeps the earlier record.
  if (w->cell != w->startCell) {
    w->beforeColumn = w->startColumn, w->beforeRow = w->startRow, w->beforeCell = w->startCell;
    cue(kCueMove);
  }
}

// Spread over several calls: stage 0 opens the question, stage 1 runs it until the window reports
// closed, and stage 2 removes it and returns the choice. Earlier calls return -1. The stage goes
// back to 0 at the end, so the next confirmation asks afresh.
int32_t wTimeNameConfirm(KwlnTask* task) {
  NameEntryWork* w = work_of(task);
  switch (w->questionStage) {
    case 0:
      sMesAnimCache = 0;
      sCalls->destroyMessage();
      sCalls->openWindow(qz_g2h(kNameEntryMessages));
      sCalls->requestMessage(1);
      sCalls->queueChoice(0);
      sCalls->defaultChoice(0);
      w->questionStage = 1;
      return -1;
    case 1:
      if (sCalls->windowOpenState() != 0) {
        sCalls->updateWindow();
        // Keeps the choice while the window is still open, since it is returned only after
        // closing. If nothing is latched, the 0 set in stage 0 stands, which the caller takes as
        // acceptance.
        if (sCalls->latchChoice() == 0) sMesAnimCache = sCalls->choiceCursor();
        return -1;
      }
      w->questionStage = 2;
      return -1;
    default:
      sCalls->destroyMessage();
      w->questionStage = 0;
      return sMesAnimCache;
  }
}
