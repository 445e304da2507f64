// The memory-card operation flow: the "mcProc" task checks the card, shows the 16 slots, and saves
// the game state into the chosen slot or loads it from there, reporting through its message window.
#include "Kernel/mc.h"

#include <cstring>

#include "Calendar/calendar.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_memcard.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "Text/nm_list.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Saves and loads the game through three nested state machines. mcUpdateProcTask loads the
// graphics and then steps mcUpdateWindowSequence, which runs the slot list and chooses an
// operation; step_operation advances that operation a little at each update. An operation answers
// 0 while it runs, 1 when done, 2 when declined, 3 to check the card again and 4 after a failure,
// and the sequence picks its next state from this. Their shared state is one McProcWork, which
// lives inside the list's own allocation. Screen and sound calls go through an exchangeable table,
// card calls do not.
constexpr const char kUnit[] = "src/Kernel/mc.cpp";
constexpr uint32_t kEngineHint = 0x40000;
constexpr uint32_t kProcPriority = 10, kProcDrawPriority = 7364;

void play_cue(int32_t cue) { sdkSndStartStream(0, 0, 0, cue); }
GuestAddress cdvd_request(const char* path, int32_t flags) {
  HCdvdRequest* r = H_Cdvd_Request(path, flags);
  return r ? qz_h2g(r) : 0;
}
int32_t cdvd_loaded(GuestAddress r) { return H_Cdvd_IsFileLoaded(qz_guest_ptr<HCdvdRequest>(r)); }
void cdvd_release(GuestAddress r) { H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(r)); }

// The screen's view of the menus and lists: it keeps no item, result or neighbour they return.
void add_item(GuestAddress list, int32_t id, uint32_t bytes, GuestAddress label) { nmCmdListAddItem(list, id, bytes, label); }
void update_list(GuestAddress list) { nmCmdListUpdate(list); }
void draw_list(GuestAddress list) { nmCmdListDraw(list); }
void remove_node(GuestAddress list, GuestAddress node) { nmListRemoveAndFreeNode(list, list + kNmListHeader, node); }

// Filled by position, so the entries must follow the field order of McServices. Two functions of
// the same type swapped by mistake would still compile.
const McServices kSystem = {
    nmCmdListCreate, nmCmdListDestroy, nmCmdListSetUpdateCallback, nmCmdListSetDrawCallback,
    nmCmdListSetItemCallback, nmCmdListSetPosition, add_item, update_list, draw_list,
    nmCmdListGetMovedDown, nmCmdListGetMovedUp, nmCmdListWasPagedDown, nmCmdListWasPagedUp,
    nmCmdListIsCancelled, nmCmdListGetConfirmed, nmCmdListRequestOpen, nmCmdListLockInput,
    nmCmdListUnlockInput, nmListAllocContext, nmListDestroyContext, nmListAppendNewNode,
    remove_node, nmListGetUserData, nmListGetHead, nmListGetNext, frFontGetHeight, frFontDrawText,
    frFontDrawTextSpaced, fclPanelStreamCreate, fclPanelStreamDestroy, fclPanelStreamUpdate,
    fclPanelStreamForEach, fclPanelStreamStartPanel, fclPanelStreamApplyRecord, fclSpritePackInit, FUN_0040e390,
    fclSpritePackDestroy, fclDrawPackSprite, fclDrawPackSpriteEx, fclDrawRect, fclDrawTriangle, FUN_0041c180,
    [] { return qz_h2g(FUN_003efef0()); }, FUN_0040ec20, func_00113a30, clndGetMonthFromDaysSinceApr5,
    clndGetDayOfMonthFromDaysSinceApr5, clndGetWeekDay, play_cue, cdvd_request, cdvd_loaded, cdvd_release,
};
// Never null, because mcUseServices puts the system table back when it is given null; ui() relies
// on that.
const McServices* sServices = &kSystem;
const McServices& ui() { return *sServices; }
// The screen cannot go on without its sprite pack or icon file.
int32_t loaded_or_stop(GuestAddress r) {
  return cdvd::loaded_or_stop(r ? qz_guest_ptr<HCdvdRequest>(r) : nullptr, ui().isLoaded(r));
}

// "[unit:line]" and the text on one console line, and the text into the debug-print log.
void trace(int line, const char* text) {
  qzpf_printf("[%s:%d]", 0, kUnit, line);
  func_005225a8("%s", text);
  H_Dbprt_FmtLog("%s", text);
}
void trace_error(int line, int32_t code) {
  qzpf_printf("[%s:%d]", 0, kUnit, line);
  qzpf_printf("MEMCARD_ERROR %d\n", 0, code);
  H_Dbprt_FmtLog("MEMCARD_ERROR %d\n", code);
}
// Macros, so that __LINE__ is the line of the caller; inside trace it would be the same number for
// all messages.
#define MC_TRACE(text) trace(__LINE__, text)
#define MC_ERROR(code) trace_error(__LINE__, code)

KwlnTask* window_of(McProcWork* w) { return qz_guest_ptr<KwlnTask>(w->window); }
void show(McProcWork* w, int32_t index) { mcShowMessage(window_of(w), index); }
void close_message(McProcWork* w) { mcCloseMessage(window_of(w)); }
// As the questions below use it, 0 means no answer yet, 1 agreed and 2 declined. Plain messages
// treat any value other than 0 as acknowledged.
int32_t answer(McProcWork* w) { return mcPollMessageAnswer(window_of(w)); }
// Acknowledged: no current node, or its closing bit set.
bool acknowledged(McProcWork* w) { return answer(w) != 0; }
// After an error message: acknowledged, or the card exchanged or unformatted meanwhile.
bool acknowledged_or_card_gone(McProcWork* w) {
  // The card is polled before the answer is looked at, so the poll also takes place in the update
  // in which the player answers.
  const int32_t c = H_Memcard_CheckCard();
  return acknowledged(w) || c == 3 || c == -2;
}
// The sequence passes direction 0 when it enters a part of the screen and 1 when it leaves it.
// Element 5 accompanies a running operation, 4 and 6 the choice of a slot.
void element(McProcWork* w, int32_t e, int32_t direction) { ui().screenElement(qz_h2g(w), e, direction); }

// The slot of the list's current item (item ids are 1 to 16).
int32_t current_slot(McProcWork* w) {
  const GuestAddress cursor = qz_guest_read32(w->list + kNmCmdListCursor);
  return cursor ? static_cast<int32_t>(qz_guest_read32(cursor)) - 1 : 0;
}

McCardBuffer* card_buffer(McProcWork* w) { return w->cardBuffer ? qz_guest_ptr<McCardBuffer>(w->cardBuffer) : nullptr; }
// Zero-filled, so `count` starts at 0, and `data` holds the guest address 8 bytes into the same
// block. The previous address is overwritten without being freed, so an operation must have
// released its buffer before another one starts.
McCardBuffer* new_card_buffer(McProcWork* w) {
  auto* b = static_cast<McCardBuffer*>(kwln::sg_calloc(1, sizeof(McCardBuffer), kEngineHint));
  if (b) b->data = qz_h2g(b) + 8;
  w->cardBuffer = b ? qz_h2g(b) : 0;
  return b;
}
void free_card_buffer(McProcWork* w) {
  if (McCardBuffer* b = card_buffer(w)) kwln::sg_free(b);
  // Cleared even when there was no buffer, so the several paths that end an operation can call
  // this without checking.
  w->cardBuffer = 0;
}

GuestAddress hostfn(const void* fn, const char* sig) { return qz_fn_h2g_sig(fn, sig); }

}  // namespace

// Keeps the pointer and not a copy, so a table passed in must live for as long as it is in use.
void mcUseServices(const McServices* services) { sServices = services ? services : &kSystem; }
const McServices& mcServices() { return ui(); }

// ---- Creation ----

KwlnTask* mcCreateProcTask(KwlnTask* parent, int32_t mode) {
  // The list is created with room for a McProcWork as its user area, so the work has no allocation
  // of its own and disappears with the list.
  const GuestAddress list = ui().cmdListCreate(0, sizeof(McProcWork), 4, 90);
  if (!list) return nullptr;
  auto* w = qz_guest_ptr<McProcWork>(nmCmdListUserArea(list));
  w->list = list;
  w->listStream = ui().panelStreamCreate(qz_h2g(w));
  w->screenStream = ui().panelStreamCreate(qz_h2g(w));
  ui().cmdListSetUpdateCallback(list, hostfn(reinterpret_cast<const void*>(mcListUpdateCallback), "vi"));
  ui().cmdListSetDrawCallback(list, hostfn(reinterpret_cast<const void*>(mcListDrawNoop), "vi"));
  ui().cmdListSetItemCallback(list, hostfn(reinterpret_cast<const void*>(mcDrawListItem), "viiiii"));
  ui().cmdListSetPosition(list, 75, 41);
  // The count is read again for each item, which gives the ids 1 to 16 that current_slot turns
  // back into slots 0 to 15.
  for (int i = 0; i < 16; ++i) ui().cmdListAddItem(list, *qz_guest_ptr<uint16_t>(list + kNmCmdListCount) + 1, 0, 0);
  w->taskState = 0;
  w->seqState = 0;
  // Only mode 1 saves; any other value leaves the flag alone, and the sequence then treats a
  // confirmed slot as a load.
  if (mode == 1) w->flags |= kMcFlagSaveMode;
  KwlnTask* task = kwlnTaskCreate(parent, "mcProc", kProcPriority, mcUpdateProcTask, mcDestroyProcTask, w);
  // A child of the main task that works on the same data. It has no destroy callback, because the
  // main task's callback already releases the work.
  KwlnTask* draw = kwlnTaskCreate(task, "mcProcDraw", kProcDrawPriority, mcUpdateProcDrawTask, nullptr, w);
  w->drawTask = draw ? qz_h2g(draw) : 0;
  KwlnTask* window = mcCreateWndProcTask(task, 0);
  w->window = window ? qz_h2g(window) : 0;
  return task;
}

// The flag is set when the player has acknowledged the finished save. Ask while the task still has
// its work: destroying the task frees the work, and the flag with it.
int32_t mcIsSaveCompleted(KwlnTask* task) {
  const auto* w = static_cast<const McProcWork*>(kwlnTaskGetWorkData(task));
  return w && (w->flags & kMcFlagSaved) ? 1 : 0;
}

int32_t mcIsCurrentSlotUsed(McProcWork* w) { return w->used[current_slot(w)]; }

// ---- Operations ----

void mcStartOperation(McProcWork* w, uint32_t kind) {
  w->opKind = kind;
  w->opState = 0;
  switch (kind) {
    case 0:
      // The scan gets the array inside the work, which stays in place over the many updates that
      // the scan may take.
      H_Memcard_BeginSlotScan(w->used);
      show(w, 15);
      MC_TRACE("MEMCARD_CHECK\n");
      break;
    case 1:
      H_Memcard_SetSlot(current_slot(w));
      break;
    case 2: {
      const int32_t slot = current_slot(w);
      int32_t length = 0;
      uint8_t* image = datBuildSaveImage(3, &length);
      McCardBuffer* b = new_card_buffer(w);
      // An image that could not be built, or no buffer to hold it, never starts a write: the save
      // takes its error road (message 8) instead of writing an empty game file.
      const bool ok = image && b && length > 0 && static_cast<uint32_t>(length) <= sizeof b->bytes;
      if (ok) {
        // The image is copied because it is freed a few lines on, while the save is given the
        // buffer's address and runs over later updates. The buffer must therefore live until the
        // save is done, declined or failed.
        memcpy(b->bytes, image, static_cast<size_t>(length));
        b->count = static_cast<uint32_t>(length);
      }
      if (image) kwln::sg_free(image);
      show(w, 15);
      MC_TRACE("MEMCARD_SAVE START\n");
      if (!ok) {
        MC_ERROR(0);
        // State 12 of the save shows the closing error message, frees whatever buffer there is,
        // and returns 4 once acknowledged.
        w->opState = 12;
        break;
      }
      H_Memcard_BeginSave(slot, b->bytes, static_cast<int32_t>(b->count));
      break;
    }
    case 3:
      MC_TRACE("MEMCARD_LOAD START\n");
      w->opState = 14;
      break;
    default:
      break;
  }
}

// Scans the slots in state 0, lingers briefly in 1 and 2 when the card has no format, and handles
// errors in 10 and 11. Results not named here leave the state alone, so the scan is stepped again
// at the next update.
int32_t mcStepCheckOperation(McProcWork* w) {
  switch (w->opState) {
    case 0: {
      const int32_t r = H_Memcard_StepSlotScan();
      if (r == kMcResultDone) {
        close_message(w);
        MC_TRACE("MEMCARD_CHECK OK\n");
        return 1;
      }
      if (r == kMcResultNoFormat) {
        // One clear covers both arrays, so `headers` must directly follow `used` in McProcWork.
        // All slots then count as empty.
        memset(w->used, 0, sizeof w->used + sizeof w->headers);
        MC_TRACE("MEMCARD_CHECK FORMAT\n");
        w->opState = 1;
      } else if (r == -1 || r == -3 || r == -4 || r == -5) {
        show(w, 0);
        MC_ERROR(r);
        w->opState = 10;
      }
      return 0;
    }
    case 1:
      w->waitCounter = 1;
      w->opState = 2;
      return 0;
    case 2:
      // The counter starts at 1 and is raised before the test, so the check message stays for 14
      // updates in this state. The answer is then 1, as for a good card: the list opens, and a
      // save can offer the format.
      if (++w->waitCounter >= 15) {
        close_message(w);
        return 1;
      }
      return 0;
    case 10:
      w->opState = 11;
      H_Memcard_SetAbort();
      [[fallthrough]];
    case 11: {
      const int32_t c = H_Memcard_CheckCard();
      // A changed card ends the wait without an answer. The 3 sends the window sequence back to
      // state 2 for a new scan, whereas the 4 closes the screen.
      if (c == -2 || c == 3) return 3;
      return acknowledged(w) ? 4 : 0;
    }
    default:
      return 0;
  }
}

// Checks before a save that the slot's area is usable. An error needs two acknowledgements: first
// message 0 or 6 with the cause, then message 8, and only then comes the 4.
int32_t mcStepPrepareSlotOperation(McProcWork* w) {
  switch (w->opState) {
    case 0: {
      const int32_t r = H_Memcard_StepSlotAreaCheck();
      if (r == kMcResultDone) {
        MC_TRACE("MEMCARD AREA OK\n");
        return 1;
      }
      if (r == -1 || r == -4 || r == -5 || r == -9) {
        show(w, 0);
        MC_ERROR(0);
        w->opState = 10;
      } else if (r == kMcResultNoSpace) {
        show(w, 6);
        MC_TRACE("MEMCARD CAPACITY_SHORTAGE\n");
        w->opState = 10;
      }
      return 0;
    }
    case 10:
      w->opState = 11;
      [[fallthrough]];
    case 11:
      if (acknowledged(w)) w->opState = 12;
      return 0;
    case 12:
      w->opState = 13;
      show(w, 8);
      [[fallthrough]];
    case 13:
      return acknowledged(w) ? 4 : 0;
    default:
      return 0;
  }
}

namespace {

// Reports the cause and enters state 10. From there the save waits for an acknowledgement, shows
// its closing message in state 12 and ends with 4.
void save_error(McProcWork* w, int32_t code, int32_t message) {
  MC_ERROR(code);
  show(w, message);
  w->opState = 10;
}

// A question of the save (overwrite or format): 0 to go on, 2 declined. The card is polled while
// it waits, but a report of the card does not cut the question short: it stays until answered,
// and a card that went away shows itself in the step after the answer.
int32_t save_question(McProcWork* w, int32_t next_message, void (*go_on)()) {
  const int32_t a = answer(w);
  if (a == 1) {
    // Back to state 0 before `go_on` selects how the card sequence continues, so the next update
    // steps the save again. The buffer is kept for it, while a refusal frees the buffer.
    w->opState = 0;
    show(w, next_message);
    go_on();
    return 0;
  }
  if (a == 2) {
    free_card_buffer(w);
    return 2;
  }
  H_Memcard_CheckCard();
  return 0;
}

}  // namespace

// State 0 steps the write; an existing file leads to the question in 3 and 4, an unformatted card
// to the one in 5 and 6, and both return to 0 when agreed. State 9 waits after success, and 10 to
// 13 lead through an error to the result 4.
int32_t mcStepSaveOperation(McProcWork* w) {
  switch (w->opState) {
    case 0: {
      const int32_t r = H_Memcard_StepSave();
      switch (r) {
        case kMcResultExists:
          MC_TRACE("MEMCARD_OVERWRITE\n");
          w->opState = 3;
          break;
        case kMcResultUnformatted:
          MC_TRACE("MEMCARD_FORMAT\n");
          MC_TRACE("MEMCARD_CHECK FORMAT\n");
          w->opState = 5;
          break;
        case kMcResultFormatted:
          MC_TRACE("MEMCARD_CHECK FORMAT OK\n");
          // The format has succeeded, so a failure from here on is an ordinary save error and ends
          // with message 8 instead of 3.
          w->formatBit &= ~1u;
          show(w, 7);
          break;
        case kMcResultMkdir:
          show(w, 7);
          break;
        case kMcResultDone:
          // The data has been written, so the buffer can go before the player acknowledges message
          // 9.
          free_card_buffer(w);
          show(w, 9);
          MC_TRACE("MEMCARD_SAVE OK\n");
          w->opState = 9;
          break;
        case -3:
        case -5:
          save_error(w, r, 0);
          break;
        case -6:
          save_error(w, r, 6);
          break;
        case -7:
          save_error(w, r, 28);
          break;
        default:
          break;
      }
      return 0;
    }
    case 3:
      w->opState = 4;
      show(w, 4);
      H_Memcard_SetAbort();
      [[fallthrough]];
    case 4:
      return save_question(w, 7, H_Memcard_SetSeqMode9);
    case 5:
      w->opState = 6;
      // Remembers that a format was asked for, so that an error before it completes ends with
      // message 3.
      w->formatBit |= 1u;
      show(w, 1);
      H_Memcard_SetAbort();
      [[fallthrough]];
    case 6:
      return save_question(w, 2, H_Memcard_SetSeqMode4);
    case 9:
      return acknowledged(w) ? 1 : 0;
    case 10:
      w->opState = 11;
      H_Memcard_SetAbort();
      [[fallthrough]];
    case 11:
      if (acknowledged_or_card_gone(w)) w->opState = 12;
      return 0;
    case 12:
      w->opState = 13;
      H_Memcard_SetAbort();
      // The message is chosen before the bit is cleared below; the other way round, message 3
      // could never appear.
      show(w, (w->formatBit & 1u) ? 3 : 8);
      w->formatBit &= ~1u;
      free_card_buffer(w);
      [[fallthrough]];
    case 13:
      return acknowledged_or_card_gone(w) ? 4 : 0;
    default:
      return 0;
  }
}

// Starts at state 14 with the question. After consent, 16 and 17 read the file, then 18 and 19
// report success, 20 and 21 a failed check, and 12 and 13 close each failure with message 14 and
// the result 4.
int32_t mcStepLoadOperation(McProcWork* w) {
  switch (w->opState) {
    case 14:
      w->opState = 15;
      show(w, 11);
      H_Memcard_SetAbort();
      [[fallthrough]];
    case 15: {
      const int32_t a = answer(w);
      if (a == 1) {
        show(w, 12);
        w->opState = 16;
        return 0;
      }
      if (a == 2) return 2;
      const int32_t c = H_Memcard_CheckCard();
      if (c == 3 || c == -5) {
        MC_ERROR(c);
        return 4;
      }
      return 0;
    }
    case 16: {
      w->opState = 17;
      McCardBuffer* b = new_card_buffer(w);
      if (!b) {
        MC_TRACE("MEMCARD_LOAD ERROR\n");
        // With no buffer there is nothing to read into, so the load goes straight to its closing
        // error message.
        w->opState = 12;
        return 0;
      }
      // Passes the buffer record along with its bytes; state 17 takes the number of bytes read
      // from its `count`.
      H_Memcard_BeginLoad(current_slot(w), b->bytes, b);
      [[fallthrough]];
    }
    case 17: {
      const int32_t r = H_Memcard_StepLoad();
      if (r == 0) return 0;
      McCardBuffer* b = card_buffer(w);
      // A file too short to hold the version word is a failed load, not a negative length.
      if (r == kMcResultDone && b->count >= 4) {
        int32_t ignored = 0;
        if (uint8_t* refreshed = datBuildSaveImage(3, &ignored)) kwln::sg_free(refreshed);
        uint32_t version;
        memcpy(&version, b->bytes, 4);
        // The file starts with a 4-byte version, and the rest is the image: a count of 100 leaves
        // a length of 96, a count of 4 a length of 0.
        const auto length = static_cast<int32_t>(b->count - 4);
        // The check comes before the apply, so an image that fails it does not overwrite the
        // running game's data. The success word is written only after the apply.
        if (datVerifySaveImage(version, b->bytes + 4, length)) {
          datApplySaveImage(version, b->bytes + 4, length);
          qz_guest_write32(kDatLoadSuccessWord, 1);
          free_card_buffer(w);
          MC_TRACE("MEMCARD_LOAD OK\n");
          w->opState = 18;
        } else {
          free_card_buffer(w);
          MC_TRACE("MEMCARD_LOAD CRC CHECK ERROR\n");
          w->opState = 20;
        }
        return 0;
      }
      MC_TRACE("MEMCARD_LOAD ERROR\n");
      w->opState = 12;
      // Also reached when the read succeeded but gave fewer than 4 bytes, so the buffer is
      // released for both kinds of failure.
      free_card_buffer(w);
      return 0;
    }
    case 18:
      w->opState = 19;
      show(w, 13);
      [[fallthrough]];
    case 19:
      return acknowledged(w) ? 1 : 0;
    case 20:
      w->opState = 21;
      show(w, 20);
      H_Memcard_SetAbort();
      [[fallthrough]];
    case 21:
      if (acknowledged_or_card_gone(w)) w->opState = 12;
      return 0;
    case 12:
      w->opState = 13;
      H_Memcard_SetAbort();
      show(w, 14);
      [[fallthrough]];
    case 13: {
      if (acknowledged(w)) return 4;
      const int32_t c = H_Memcard_CheckCard();
      if (c == 3 || c == -2) {
        MC_ERROR(c);
        return 4;
      }
      return 0;
    }
    default:
      return 0;
  }
}

namespace {

int32_t step_operation(McProcWork* w) {
  switch (w->opKind) {
    case 0: return mcStepCheckOperation(w);
    case 1: return mcStepPrepareSlotOperation(w);
    case 2: return mcStepSaveOperation(w);
    case 3: return mcStepLoadOperation(w);
    default: return 0;
  }
}

}  // namespace

// ---- The window sequence ----

int32_t mcUpdateWindowSequence(McProcWork* w) {
  // The list is updated before its queries, so the movement, confirmation and cancel seen below
  // belong to this update.
  ui().cmdListUpdate(w->list);
  if (ui().cmdListGetMovedDown(w->list) || ui().cmdListGetMovedUp(w->list)) ui().cue(0);
  if (ui().cmdListWasPagedDown(w->list) || ui().cmdListWasPagedUp(w->list)) ui().cue(5);
  switch (w->seqState) {
    case 0:
      w->flags |= kMcFlagFadeIn;
      w->seqState = 2;
      return 0;
    // Requests the fade-out and returns 1. The task then stops calling this function, so nothing
    // moves the sequence on from here.
    case 1:
      w->flags |= kMcFlagFadeOut;
      return 1;
    case 2:
      w->seqState = 3;
      mcStartOperation(w, 0);
      element(w, 5, 0);
      [[fallthrough]];
    case 3: {
      const int32_t r = step_operation(w);
      // A failed check closes the screen, a changed card is scanned again, and a good or
      // unformatted one goes on to the list.
      if (r == 4) w->seqState = 1;
      else if (r == 3) w->seqState = 2;
      else if (r == 1) w->seqState = 4;
      if (r == 4 || r == 3 || r == 1) element(w, 5, 1);
      return 0;
    }
    case 4:
      w->seqState = 5;
      ui().cmdListRequestOpen(w->list);
      ui().cmdListUnlockInput(w->list);
      [[fallthrough]];
    // A declined question returns here, past the open request in state 4, because the list is
    // already open. The unlock is repeated for this path, since confirming a slot locked the
    // input.
    case 5:
      w->seqState = 6;
      H_Memcard_SetAbort();
      ui().cmdListUnlockInput(w->list);
      element(w, 6, 0);
      element(w, 4, 0);
      [[fallthrough]];
    case 6: {
      if (ui().cmdListGetConfirmed(w->list)) {
        if (w->flags & kMcFlagSaveMode) {
          w->seqState = 7;
        } else if (w->used[current_slot(w)] == 0) {
          ui().cue(8);
        } else {
          w->seqState = 12;
        }
        if (w->seqState == 7 || w->seqState == 12) {
          ui().cmdListLockInput(w->list);
          ui().cue(1);
        }
      } else if (ui().cmdListIsCancelled(w->list)) {
        element(w, 6, 1);
        element(w, 4, 1);
        w->seqState = 1;
        ui().cue(2);
        return 0;
      }
      // Also runs in the update in which a slot was confirmed. A missing or failing card then
      // replaces state 7 or 12 with 2, so the slots are scanned anew before anything is saved or
      // loaded.
      const int32_t c = H_Memcard_CheckCard();
      if (c == 3 || c == -4 || c == -5) {
        w->seqState = 2;
        ui().cmdListLockInput(w->list);
        element(w, 4, 1);
      }
      return 0;
    }
    case 7:
      w->seqState = 8;
      element(w, 6, 1);
      element(w, 4, 1);
      element(w, 5, 0);
      w->opKind = 1;
      w->opState = 0;
      H_Memcard_SetSlot(current_slot(w));
      [[fallthrough]];
    case 8: {
      const int32_t r = step_operation(w);
      // A failure goes back to the scan, since the card may have changed. Success leads to state 9
      // with element 5 still in place for the save itself.
      if (r == 4) {
        element(w, 5, 1);
        w->seqState = 2;
      } else if (r == 1) {
        w->seqState = 9;
      }
      return 0;
    }
    case 9:
      w->seqState = 11;
      mcStartOperation(w, 2);
      [[fallthrough]];
    case 11: {
      const int32_t r = step_operation(w);
      if (r == 4) {
        element(w, 5, 1);
        w->seqState = 2;
      } else if (r == 2) {
        element(w, 5, 1);
        w->seqState = 5;
      } else if (r == 1) {
        // Set before the sequence closes, so mcIsSaveCompleted can report it while the fade-out is
        // running.
        w->flags |= kMcFlagSaved;
        w->seqState = 1;
      }
      return 0;
    }
    case 12:
      w->seqState = 13;
      element(w, 6, 1);
      element(w, 4, 1);
      element(w, 5, 0);
      w->opKind = 3;
      w->opState = 0;
      MC_TRACE("MEMCARD_LOAD START\n");
      // Skips the load's unused lower states: 14 is where its question begins.
      w->opState = 14;
      [[fallthrough]];
    case 13: {
      const int32_t r = step_operation(w);
      if (r == 4) {
        element(w, 5, 1);
        w->seqState = 2;
      } else if (r == 2) {
        element(w, 5, 1);
        w->seqState = 5;
      } else if (r == 1) {
        element(w, 5, 1);
        w->seqState = 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// ---- The task ----

namespace {

// Fading in, the level goes 204, 153, 102 and so on down; fading out, it goes 51, 102, 153 and up.
// The last step sets exactly 0 or 255. A fade-out requested during a fade-in waits until that has
// finished.
void run_fades(McProcWork* w) {
  if (w->flags & kMcFlagFadeIn) {
    w->fadeLevel = static_cast<int16_t>(204 - 51 * w->fadeCounter);
    if (++w->fadeCounter >= kMcFadeFrames) {
      w->flags &= ~kMcFlagFadeIn;
      w->fadeCounter = 0;
      w->fadeLevel = 0;
    }
  } else if (w->flags & kMcFlagFadeOut) {
    ++w->fadeCounter;
    w->fadeLevel = static_cast<int16_t>(51 * w->fadeCounter);
    if (w->fadeCounter >= kMcFadeFrames) {
      w->flags &= ~(kMcFlagFadeIn | kMcFlagFadeOut);
      w->fadeCounter = 0;
      w->fadeLevel = 255;
    }
  }
}

}  // namespace

GuestAddress mcUpdateProcTask(KwlnTask* task) {
  auto* w = static_cast<McProcWork*>(kwlnTaskGetWorkData(task));
  switch (w->taskState) {
    case 0:
    case 1:
      w->pakRequest = ui().request("facility/mc.pak", 1);
      w->taskState = 2;
      // Tested in the same update as the request, so a file that is already loaded does not cost
      // an extra update in state 2.
      if (loaded_or_stop(w->pakRequest)) w->taskState = 3;
      break;
    case 2:
      if (loaded_or_stop(w->pakRequest)) w->taskState = 3;
      break;
    case 3:
      w->taskState = 4;
      ui().spritePackInit(ui().spriteSetList(), 0);
      [[fallthrough]];
    case 4:
      // The draw flag waits for the sprite sets, so it is not raised while their images are still
      // loading.
      if (ui().spriteSetsLoaded()) {
        w->flags |= kMcFlagDrawn;
        w->taskState = 5;
      }
      break;
    case 5:
      w->iconRequest = ui().request(datGetScenarioMode() != 0 ? "camp/AGS_icon.bin" : "camp/icon.bin", 1);
      w->taskState = 6;
      if (loaded_or_stop(w->iconRequest)) w->taskState = 7;
      break;
    case 6:
      if (loaded_or_stop(w->iconRequest)) w->taskState = 7;
      break;
    case 7:
      w->taskState = 8;
      element(w, 0, 0);
      [[fallthrough]];
    case 8:
      if (mcUpdateWindowSequence(w) == 1) w->taskState = 9;
      break;
    case 9:
      // run_fades must reach exactly 255 before the task may end. It runs after this switch, so
      // the full level is noticed one update later.
      if (w->fadeLevel == 255) w->taskState = 10;
      break;
    case 10:
      return kKwlnTaskEnd;
    default:
      break;
  }
  // Runs in the loading states too, and in all others except 10, which has already returned.
  run_fades(w);
  ui().panelStreamUpdate(w->screenStream);
  return 0;
}
QZ_HOSTFN(mcUpdateProcTask, "ip");

void mcDestroyProcTask(KwlnTask* task) {
  auto* w = static_cast<McProcWork*>(kwlnTaskGetWorkData(task));
  if (w->pakRequest) ui().release(w->pakRequest);
  w->pakRequest = 0;
  ui().spritePackDestroy();
  // Must stay last: it destroys the list that contains the work, so `w` is invalid afterwards.
  mcDestroyWindowResources(w);
}
QZ_HOSTFN(mcDestroyProcTask, "vp");

void mcDestroyWindowResources(McProcWork* w) {
  if (w->iconRequest) ui().release(w->iconRequest);
  w->iconRequest = 0;
  ui().panelStreamDestroy(w->listStream);
  ui().panelStreamDestroy(w->screenStream);
  ui().cmdListDestroy(w->list);  // frees the work with it
}
