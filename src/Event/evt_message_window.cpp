// The event message window: opening on a message file with one of three placements, the message
// arguments, and the request stepped one stage a frame (placement, message, choice, cut flag,
// closing sequence).
#include "Event/evt_message_window.h"

#include "Battle/dat_calc.h"
#include "Calendar/comu_table.h"
#include "Camp/camp_status.h"
#include "Event/evt_service.h"
#include "Kernel/process.h"
#include "Main/g_data_comu.h"
#include "Text/itfMesMng.h"
#include "Text/itf_mes_parts.h"

namespace {

constexpr const char* kSource = "mt_evtMessage";

// Row positions of the frameless placements, 1/16 pixels: centred on pixel column 320.
constexpr int32_t kRowCentreX = 5120;
// In pixels these are 2208 / 16 = 138 for open type 1 and 1520 / 16 = 95 for open type 2.
constexpr int32_t kRowYType1 = 2208, kRowYType2 = 1520;
constexpr int32_t kRowRead = 0x80;          // row state: the message was read to its end
constexpr int32_t kChoiceDecided = 0x8000;  // choice state: the choice is decided
constexpr int32_t kChoiceNone = 0xFFFF;
constexpr int32_t kCutFlagCount = 10;

// The entries are matched to the members of EvtMessageWindowCalls by position, so both lists must
// keep the same order. Neighbours often share a signature, and swapping two of those would still
// compile.
const EvtMessageWindowCalls kOwn = {
    itfMesMngInitializeLoaded,
    itfMesMngChangeWindowType,
    itfMesMngDestroyHandle,
    itfMesMngSetVariable,
    itfMesMngSetVariableText,
    itfMesMngRequestMessage,
    itfMesMngSetFlagBits,
    itfMesMngClearFlagBits,
    itfMesMngGetRowState,
    itfMesMngSetRowState,
    itfMesMngCloseWindow,
    itfMesMngReleaseRowText,
    itfMesMngMeasureText,
    itfMesMngSetRowPosition,
    itfMesMngSetChoiceCursor,
    itfMesMngOpenChoice,
    itfMesMngGetChoiceState,
    itfMesMngSetChoiceState,
    itfMesMngGetChoiceCursorAlt,
    itfMesMngSetChoiceHiddenMask,
    itfMesMngGetRecordCount,
    itfMesMngGetRecordKind,
    evtSetCutFlag,
    comuGetLinkTitle,
    datCalcGetArcanaName,
    datGetSocialLinkArcana,
    datGetSocialLinkLevel,
    comuGetEventPlaceName,
    h_campGetSocialLinkTitle,
    comuDataGetUltimateSemblanName,
};
// Never null: evtMessageWindowUseCalls puts kOwn here when it is given null, so calls() can
// dereference it unchecked.
const EvtMessageWindowCalls* sCalls = &kOwn;
const EvtMessageWindowCalls& calls() { return *sCalls; }
}  // namespace
const EvtMessageWindowCalls& evtMessageWindowCalls() { return calls(); }
namespace {

EvtMessageWindow* rec(uint32_t* window) { return reinterpret_cast<EvtMessageWindow*>(window); }

// Writes the open, openType and handle words and leaves the state, request and result words as
// they were. A record therefore has to come in zeroed, as evtMessageWindowClose leaves it, to
// start out idle.
int32_t open_typed(uint32_t* window, void* messageFile, int32_t type) {
  EvtMessageWindow* w = rec(window);
  if (w->open) Q_Assert(kSource, __LINE__);  // reported only; the window is opened again
  w->openType = type;
  const int32_t handle = calls().initialize(messageFile);
  if (handle < 0) Q_Assert(kSource, __LINE__);
  calls().change_window_type(handle, kEvtMesWindowType, 0);
  w->handle = handle;
  w->open = 1;
  return handle;
}

// The closing sequence of state 5; leaves the window idle.
void close_message(EvtMessageWindow* w) {
  // Runs the whole sequence in one call, without waiting for the window. The result word is not
  // touched, so the chosen row can still be read once the request has ended.
  const EvtMessageWindowCalls& c = calls();
  c.set_row_state(w->handle, 0);
  c.close_window(w->handle);
  c.release_row_text(w->handle, 0);
  c.clear_flag_bits(w->handle, kEvtMesCloseClearFlags);
  c.set_row_state(w->handle, 1);
  w->state = kEvtMesIdle;
}

// On a closed window the argument is dropped silently. The setters that look up a name do so
// before this check, so their lookup runs even then.
void set_text(uint32_t* window, int32_t index, const char* text) {
  EvtMessageWindow* w = rec(window);
  if (w->open) calls().set_variable_text(w->handle, index, text);
}
void set_number(uint32_t* window, int32_t index, int32_t number) {
  EvtMessageWindow* w = rec(window);
  if (w->open) calls().set_variable(w->handle, index, number, 0);
}

// Text placement of a request, by open type.
void place_text(EvtMessageWindow* w) {
  // Type 0 sets the frame flag and no position; types 1 and 2 centre the text by its measured
  // width. Width / 32 is half the width in whole pixels, and times 16 turns it back into 1/16
  // pixels: a width of 650 gives 20, so x = 5120 - 320 = 4800, pixel column 300.
  const EvtMessageWindowCalls& c = calls();
  if (w->openType == 0) {
    c.set_flag_bits(w->handle, kEvtMesFramedFlag);
  } else if (w->openType == 1 || w->openType == 2) {
    const int32_t width = c.measure_text(w->handle, w->message, 0);
    c.set_row_position(w->handle, kRowCentreX - 16 * (width / 32), w->openType == 1 ? kRowYType1 : kRowYType2);
  }
}

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use here. Null restores the real
// calls.
void evtMessageWindowUseCalls(const EvtMessageWindowCalls* c) { sCalls = c ? c : &kOwn; }

int32_t evtMessageWindowOpenType0(uint32_t* window, void* messageFile) { return open_typed(window, messageFile, 0); }
int32_t evtMessageWindowOpenType1(uint32_t* window, void* messageFile) { return open_typed(window, messageFile, 1); }
int32_t evtMessageWindowOpenType2(uint32_t* window, void* messageFile) { return open_typed(window, messageFile, 2); }

void evtMessageWindowClose(uint32_t* window) {
  EvtMessageWindow* w = rec(window);
  if (!w->open) return;
  // Must come before destroy, because ending a running request still uses the handle. The record
  // is zeroed afterwards, which also discards the result.
  evtMessageWindowResetTyped(window);
  calls().destroy(w->handle);
  *w = EvtMessageWindow{};
}

int32_t evtMessageWindowIsOpen(uint32_t* window) { return rec(window)->open ? 1 : 0; }

void evtMessageWindowSetNumberArg(uint32_t* window, int32_t index, int32_t number) { set_number(window, index, number); }
void evtMessageWindowSetTextArg(uint32_t* window, int32_t index, const char* text) { set_text(window, index, text); }
void evtMessageWindowSetLinkTitleArg(uint32_t* window, int32_t index, int32_t link) {
  set_text(window, index, calls().link_title(link));
}
void evtMessageWindowSetLinkArcanaNameArg(uint32_t* window, int32_t index, int32_t link) {
  set_text(window, index, calls().arcana_name(calls().link_arcana(link)));
}
void evtMessageWindowSetLinkLevelArg(uint32_t* window, int32_t index, int32_t link) {
  // Keeps the low byte as a signed value: 0xFF would be shown as -1.
  set_number(window, index, static_cast<int8_t>(calls().link_level(link)));
}
void evtMessageWindowSetEventPlaceArg(uint32_t* window, int32_t index, int32_t place) {
  // The lookup gets just the low byte, so 0x105 asks for place 5.
  set_text(window, index, calls().place_name(place & 0xFF));
}
void FUN_0039f120(uint32_t* window, int32_t index, int32_t link, int32_t rank) {
  set_text(window, index, calls().rank_title(link, rank));
}
void evtMessageWindowSetUltimateSemblanNameArg(uint32_t* window, int32_t index, int32_t link) {
  set_text(window, index, calls().ultimate_name(static_cast<int8_t>(calls().link_arcana(link))));
}

void evtMessageWindowRequest(uint32_t* window, int32_t message, int32_t choice, int32_t cutFlag) {
  EvtMessageWindow* w = rec(window);
  if (!w->open) return;
  // A request still in progress is closed at once, and its result is then overwritten with -1
  // below.
  if (w->state != kEvtMesIdle) evtMessageWindowReset(window);
  w->state = kEvtMesRequested;
  w->message = message;
  w->choice = choice;
  w->cutFlag = cutFlag;
  w->result = -1;
}

// Each call advances at most one stage, so the caller has to keep calling it until
// evtMessageWindowIsDone. Even a request with message and choice both negative takes three calls:
// to text read, to closing, to idle.
void evtMessageWindowUpdate(uint32_t* window) {
  EvtMessageWindow* w = rec(window);
  if (!w->open) return;
  const EvtMessageWindowCalls& c = calls();
  switch (w->state) {
    case kEvtMesRequested:
      if (w->message < 0) {
        w->state = kEvtMesTextRead;
        break;
      }
      // Placement comes before the request, so the frame flag or row position is already set when
      // the message is asked for.
      place_text(w);
      c.request_message(w->handle, w->message, 0);
      c.set_choice_state(w->handle, kChoiceNone);
      w->state = kEvtMesShowing;
      break;
    case kEvtMesShowing:
      if (c.get_row_state(w->handle) & kRowRead) w->state = kEvtMesTextRead;
      break;
    case kEvtMesTextRead:
      if (w->choice < 0) {
        w->state = kEvtMesClosing;
        break;
      }
      // Puts the cursor on row 0 before the choice opens, so a row left from an earlier choice
      // does not carry over.
      c.set_choice_cursor(w->handle, 0);
      c.open_choice(w->handle, w->choice);
      w->state = kEvtMesChoosing;
      break;
    case kEvtMesChoosing:
      if (c.get_choice_state(w->handle) & kChoiceDecided) {
        // The low 16 bits are read as signed, so 0xFFFF becomes -1. The same value goes to the cut
        // flag and to the result.
        const int32_t row = static_cast<int16_t>(c.get_choice_cursor_alt(w->handle));
        if (w->cutFlag >= 0 && w->cutFlag < kCutFlagCount) c.set_cut_flag(w->cutFlag, row);
        w->result = row;
        w->state = kEvtMesClosing;
      }
      break;
    case kEvtMesClosing:
      close_message(w);
      break;
    default:
      break;
  }
}

int32_t evtMessageWindowIsDone(uint32_t* window) {
  const EvtMessageWindow* w = rec(window);
  // A closed window counts as done, so a caller waiting on it does not hang. After a choice the
  // result is set one update before this turns 1, since closing takes its own update.
  return !w->open || w->state == kEvtMesIdle ? 1 : 0;
}

// Stays -1 for a request that ended without a decided choice, and otherwise holds the row until
// the next request or close.
int32_t evtMessageWindowGetResult(uint32_t* window) {
  const EvtMessageWindow* w = rec(window);
  if (!w->open) Q_Assert(kSource, __LINE__);
  return w->result;
}

void evtMessageWindowReset(uint32_t* window) {
  EvtMessageWindow* w = rec(window);
  // Cuts a request short from whichever stage it is in and keeps the window open for another one.
  // An undecided choice writes no cut flag.
  if (w->open && w->state >= kEvtMesRequested && w->state <= kEvtMesClosing) close_message(w);
}
void evtMessageWindowResetTyped(uint32_t* window) { evtMessageWindowReset(window); }

int32_t evtMessageWindowRecordCount(uint32_t* window) {
  const EvtMessageWindow* w = rec(window);
  return w->open ? calls().record_count(w->handle) : 0;
}

uint32_t FUN_0039f750(uint32_t* window, int32_t n) {
  const EvtMessageWindow* w = rec(window);
  if (!w->open) Q_Assert(kSource, __LINE__);
  return calls().record_kind(w->handle, n);
}

void evtMessageWindowSetHiddenMask(uint32_t* window, uint32_t mask) {
  EvtMessageWindow* w = rec(window);
  if (w->open) calls().set_choice_hidden_mask(w->handle, mask);
}
