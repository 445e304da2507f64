// The message-window layer: the one current message window with its small state machine, the
// table of numbered message handles, and the help texts drawn from them by kind.
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Main/dat.h"
#include "Text/itf_mes_parts.h"
#include "Text/itf_mes_services.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

NmMesWindowState* cur() { return qz_guest_ptr<NmMesWindowState>(kNmMesWindowCurrent); }
// Mend: handle -1 reaches nothing (the console passed it on unchecked for variables, presets and
// running, reading a garbage entry).
bool has_handle() { return cur()->handle >= 0; }

// Help-text handle slots of the item categories 0..5 and of help kinds 3..8.
constexpr int32_t kItemSlots[6] = {0, 1, 2, 3, 5, 6};
// Slot 4 is the gap in kItemSlots: it supplies the second text that help kinds 1 and 2 draw beside
// an item's own.
constexpr int32_t kEffectSlot = 4;
// Indexed by kind - 3 and not in ascending order: kind 6 takes entry 3, which is slot 8, while
// kind 4 takes slot 9.
constexpr int32_t kKindSlots[6] = {7, 9, 10, 8, 11, 12};

// Ids above 4999 count as category 5 without a lookup. A category outside 0..5 gives -1, which
// callers must test before using it as a table slot.
int32_t item_slot(int32_t item) {
  const int32_t c = item > 4999 ? 5 : datGetItemCategory(item);
  return c >= 0 && c <= 5 ? kItemSlots[c] : -1;
}

// The tests run left to right, so the record count is asked only of a non-negative handle that has
// an object.
bool has_record(int32_t handle, int32_t record) {
  return handle >= 0 && itfMesMngObject(handle) && record >= 0 && itfMesMngGetRecordCount(handle) >= record;
}

}  // namespace

// Zeroing also sets state 0 (idle) and held 0. The fields set afterwards are those whose resting
// value is not zero: -1 means no handle and no queued choice.
void nmMesWindowInitRecord(GuestAddress record) {
  if (!record) return;
  auto* r = qz_guest_ptr<NmMesWindowState>(record);
  std::memset(r, 0, sizeof *r);
  r->handle = -1;
  r->pendingChoice = -1;
  r->startCursor = 1;
  r->chosen = 1;
}

void nmMesWindowInitCurrent() { nmMesWindowInitRecord(kNmMesWindowCurrent); }
GuestAddress nmMesWindowGetCurrent() { return kNmMesWindowCurrent; }

// The reset overwrites the stored handle without destroying it, so call fclDestroyMessage before
// opening over an existing window.
int32_t nmMesWindowOpenCurrent(void* image) {
  nmMesWindowInitCurrent();
  cur()->handle = itfMesMngInitializeLoaded(image);
  if (has_handle()) itfMesMngApplyWindowPreset(cur()->handle, 4);
  return has_handle() ? 1 : 0;
}

// Starts the state machine at 1, where nmMesWindowUpdateCurrent waits for the message. The choice
// state of -1 has bit 0x8000 set, the bit that the update tests in state 2 to move on to closing.
int32_t nmMesWindowRequestCurrentMessage(int32_t record) {
  if (!has_handle()) return 0;
  const int32_t h = cur()->handle;
  itfMesMngApplyWindowPreset(h, 4);
  if (ItfMesObject* o = itfMesMngObject(h)) o->flags |= kMesUsesFramePanel;
  itfMesMngRequestMessage(h, record, 0);
  itfMesMngSetChoiceState(h, -1);
  cur()->state = 1;
  return 1;
}

// Nothing opens here: the record waits in pendingChoice until an update finds state 2, and a
// second call before then replaces the first.
int32_t nmMesWindowQueueCurrentChoice(int32_t record) {
  if (!has_handle()) return 0;
  cur()->pendingChoice = record;
  cur()->chosen = static_cast<uint8_t>(itfMesMngGetChoiceCursor(cur()->handle));
  return 1;
}

// Takes effect when a queued choice is opened, so set it before that update. The row is kept for
// later choices until the record is initialised again.
void nmMesWindowSetCurrentDefaultChoice(int32_t row) {
  if (has_handle()) cur()->startCursor = static_cast<int8_t>(row);
}
int32_t nmMesWindowGetCurrentChoice() { return cur()->chosen; }
int32_t nmMesWindowGetCurrentCursor() {
  return has_handle() ? static_cast<int16_t>(itfMesMngGetChoiceCursor(cur()->handle)) : -1;
}

// Returns 0 and leaves the earlier chosen value alone when there is no handle or bit 0x8000 of the
// choice state is set.
int32_t nmMesWindowLatchChoice() {
  if (!has_handle() || (itfMesMngGetChoiceState(cur()->handle) & 0x8000)) return 0;
  cur()->chosen = static_cast<uint8_t>(itfMesMngGetChoiceCursor(cur()->handle));
  return 1;
}

int32_t nmMesWindowCurrentOpenState() {
  if (!has_handle()) return 0;
  // A held window reports 0 in state 2 although its stored state stays 2; states 1 and 3 are
  // reported even while held.
  if (cur()->held && cur()->state == 2) return 0;
  return cur()->state;
}

// The handle survives, so another message can be requested afterwards. Clearing the two flag bits
// and held undoes nmMesWindowSetCurrentRunning(0), so a hold does not carry over to the next
// message. With close 0 the row text is still released but the window is not closed.
int32_t nmMesWindowCloseCurrent(int32_t close) {
  if (!has_handle()) return 0;
  const int32_t h = cur()->handle;
  itfMesMngSetRowState(h, 0);
  if (close) itfMesMngCloseWindow(h);
  itfMesMngReleaseRowText(h, 1);
  itfMesMngClearFlagBits(h, 0x800000 | 0x100000);
  cur()->held = 0;
  itfMesMngSetRowState(h, 1);
  cur()->state = 0;
  return 1;
}
int32_t nmMesWindowReleaseCurrent() { return nmMesWindowCloseCurrent(1); }

// Handles one state per call. If row state bit 0x80 is seen in call 1, with no hold and choice bit
// 0x8000 set, call 2 moves from 2 to 3 and call 3 closes back to 0.
void nmMesWindowUpdateCurrent(int32_t close) {
  if (!has_handle()) return;
  NmMesWindowState* s = cur();
  const int32_t h = s->handle;
  switch (s->state) {
    case 1:
      if (itfMesMngGetRowState(h) & 0x80) s->state = 2;
      break;
    case 2:
      // This stands before the held test, so a held window still opens its choice. Resetting
      // pendingChoice keeps the next update from opening it again.
      if (s->pendingChoice >= 0) {
        itfMesMngSetChoiceCursor(h, s->startCursor);
        itfMesMngOpenChoice(h, s->pendingChoice);
        s->pendingChoice = -1;
      }
      if (s->held) break;
      // While bit 0x8000 is clear, chosen follows the cursor on each update; once the bit is set
      // it keeps the last value copied.
      if (!(itfMesMngGetChoiceState(h) & 0x8000)) s->chosen = static_cast<uint8_t>(itfMesMngGetChoiceCursor(h));
      else s->state = 3;
      break;
    case 3: nmMesWindowCloseCurrent(close); break;
    default: break;
  }
}
void nmMesWindowUpdateCurrentAndRelease() { nmMesWindowUpdateCurrent(1); }

// Stopping keeps the current state and sets held, which stops state 2 from advancing. Resuming
// goes back to state 1 whatever the state was, so the row state test for bit 0x80 is passed
// through again.
void nmMesWindowSetCurrentRunning(int32_t running) {
  if (!has_handle()) return;
  const int32_t h = cur()->handle;
  if (running) {
    itfMesMngClearFlagBits(h, 0x800000 | 0x100000);
    cur()->held = 0;
    itfMesMngSetRowState(h, 1);
    cur()->state = 1;
  } else {
    itfMesMngSetFlagBits(h, 0x800000 | 0x100000);
    cur()->held = 1;
  }
}
void nmMesWindowSetCurrentMesFlags(uint32_t bits) {
  if (has_handle()) itfMesMngSetFlagBits(cur()->handle, bits);
}
void nmMesWindowClearCurrentMesFlags(uint32_t bits) {
  if (has_handle()) itfMesMngClearFlagBits(cur()->handle, bits);
}
// Accepts presets 0..3 and maps them to 4..7, so 2 becomes 6. Others are ignored, and the result
// is 0 either way.
int32_t FUN_003c82e0(int32_t preset) {
  if (has_handle() && preset >= 0 && preset <= 3) itfMesMngApplyWindowPreset(cur()->handle, preset | 4);
  return 0;
}
int32_t FUN_003c8230(GuestAddress record, int32_t preset) {
  const int32_t h = record ? qz_guest_ptr<NmMesWindowState>(record)->handle : -1;
  if (h >= 0 && preset >= 0 && preset <= 3) itfMesMngApplyWindowPreset(h, preset | 4);
  return 0;
}
// Gives 1 if at least one of the bits 0x2000, 0x1000, 0x200 and 0x100 is set.
int32_t FUN_003c83b0() { return has_handle() && (itfMesMngGetFlags(cur()->handle) & 0x3300) ? 1 : 0; }
void nmMesWindowSetCurrentString(int32_t slot, const char* text) {
  if (has_handle()) itfMesMngSetVariableText(cur()->handle, slot, text);
}
void nmMesWindowSetCurrentValue(int32_t slot, int32_t kind, int32_t value) {
  if (has_handle()) itfMesMngSetVariable(cur()->handle, slot, value, kind);
}

int32_t fclDestroyMessage() {
  if (*qz_guest_ptr<char>(kNmTraceFormat)) qzpf_printf(qz_guest_ptr<char>(kNmTraceFormat), 1, kNmTraceText, 344);
  if (*qz_guest_ptr<char>(kNmTraceText2)) qzpf_printf("%s", 1, kNmTraceText2);
  if (has_handle()) {
    itfMesMngDestroyHandle(cur()->handle);
    // With -1 stored, a repeated call cannot destroy the handle twice, and the other functions for
    // the current window see none. The chosen value is left readable.
    cur()->handle = -1;
    cur()->state = 0;
    cur()->held = 0;
  }
  // Runs even when there was no handle to destroy.
  itfMesServices().stepPortraits();
  return 1;
}

int32_t nmMesWindowGetHandle(int32_t slot) {
  return static_cast<int32_t>(qz_guest_read32(kNmHandleTable + 4 * static_cast<uint32_t>(slot)));
}
// Overwrites the entry without destroying what it held, so release the slot first when reusing it.
void nmMesWindowInstallHandle(int32_t slot, void* image) {
  qz_guest_write32(kNmHandleTable + 4 * static_cast<uint32_t>(slot), static_cast<uint32_t>(itfMesMngInitializeLoaded(image)));
}
void nmMesWindowReleaseHandle(int32_t slot) {
  const int32_t h = nmMesWindowGetHandle(slot);
  if (h >= 0) itfMesMngDestroyHandle(h);
  // The -1 makes a second release harmless and lets has_record refuse the slot, so help texts that
  // need it are not drawn.
  qz_guest_write32(kNmHandleTable + 4 * static_cast<uint32_t>(slot), static_cast<uint32_t>(-1));
}

int32_t nmHelpMessageDrawWithFlags(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette,
                                   int32_t flags, int32_t kind, int32_t value) {
  // Draws an item's text together with an effect text, or nothing at all if either record is
  // missing.
  auto two = [&](int32_t item, int32_t effect) {
    const int32_t s = item_slot(item);
    if (s < 0) return;
    const int32_t h = nmMesWindowGetHandle(s), he = nmMesWindowGetHandle(kEffectSlot);
    const int32_t r = datGetItemIndexInCategory(item);
    if (has_record(h, r) && has_record(he, effect)) FUN_003a56f0(x, y, depth, colour, slot, palette, flags, h, r, he, effect);
  };
  switch (kind) {
    case 0: {
      const int32_t s = item_slot(value);
      if (s < 0) break;
      const int32_t h = nmMesWindowGetHandle(s), r = datGetItemIndexInCategory(value);
      if (has_record(h, r)) FUN_003a5570(x, y, depth, colour, slot, palette, flags, h, r);
      break;
    }
    // The item is in the low 16 bits and the effect above them: 0x00030012 gives item 18 and
    // effect 3.
    case 1: two(value & 0xFFFF, value >> 16); break;
    case 2: two(datGetEquipmentId(1, value), datGetEquipmentEffect(1, value)); break;
    case 3: case 4: case 5: case 6: case 7: case 8: {
      const int32_t h = nmMesWindowGetHandle(kKindSlots[kind - 3]);
      if (has_record(h, value)) FUN_003a5570(x, y, depth, colour, slot, palette, flags, h, value);
      break;
    }
    default: break;  // help kinds above 8 have no handle slot
  }
  return 0;
}
int32_t nmHelpMessageDraw(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette,
                          int32_t kind, int32_t value) {
  return nmHelpMessageDrawWithFlags(x, y, depth, colour, slot, palette, 1, kind, value);
}
