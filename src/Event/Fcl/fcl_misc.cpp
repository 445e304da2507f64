// The facilities' message windows: the window record helpers (open on a message file, show a
// message with a speaker slot, step, close, release), the shared assist window of the message
// layer and its placement from the arguments of the message's last argument-reading tag.
#include "Event/Fcl/fcl_misc.h"

#include "Kernel/h_snd.h"
#include "Main/dat.h"
#include "Presentation/spr_set.h"
#include "Text/fr_tag_table.h"
#include "Text/itfMesMng.h"
#include "Text/itf_mes_parts.h"
#include "platform/settings/jq_platform.h"

namespace {

int32_t tag_argument(int32_t k) {
  switch (k) {
    case 0: return frTagTableGetArgument0();
    case 1: return frTagTableGetArgument1();
    case 2: return frTagTableGetArgument2();
    default: return frTagTableGetArgument3();
  }
}

const FclMiscServices kMiscOwn = {
    itfMesMngInitializeLoaded, itfMesMngDestroyHandle,    itfMesMngApplyWindowPreset, itfMesMngRequestMessage,
    itfMesMngSetFlagBits,    itfMesMngGetFlags,         itfMesMngSetRowState,       itfMesMngGetRowState,
    itfMesMngCloseWindow,    itfMesMngReleaseRowText,   itfMesMngSetChoiceState,    itfMesMngSetAssistSlot,
    FUN_003a5210,            itfMesMngSetRowPosition,   itfMesMngSetFramePosition,  itfMesMngSetMarkerPosition,
    tag_argument,            func_00112370,             H_Maestro_00111f30,         func_001124b0,
    campD8MakeSprite,        campD8SetSprite,           campD8SubmitSprite,         func_00109f60,
    datGetScenarioMode,      jqws_active};
const FclMiscServices* sMisc = &kMiscOwn;

NmMesWindowState* window_at(GuestAddress record) { return qz_guest_ptr<NmMesWindowState>(record); }

// Row state 0, close the window, release its row text, open state 0.
void close_window(NmMesWindowState* w) {
  sMisc->setRowState(w->handle, 0);
  sMisc->closeWindow(w->handle);
  sMisc->releaseRowText(w->handle, 0);
  w->state = 0;
}

// A fresh record with a handle on the image and the window preset (no preset without a handle).
void open_record(GuestAddress record, GuestAddress image, int32_t preset) {
  nmMesWindowInitRecord(record);
  NmMesWindowState* w = window_at(record);
  // A request queued before a message file was set has no image: no handle (the console handed
  // the manager the block's base instead).
  w->handle = image ? sMisc->initialize(qz_g2h(image)) : -1;
  if (w->handle >= 0) sMisc->applyPreset(w->handle, preset);
}

}  // namespace

void fclMiscUseServices(const FclMiscServices* services) { sMisc = services ? services : &kMiscOwn; }
const FclMiscServices& fclMiscServices() { return *sMisc; }

// ---- Window records ----

int32_t FUN_003c91b0(GuestAddress record, GuestAddress image) {
  open_record(record, image, 5);
  return 1;
}

int32_t FUN_003c9290(GuestAddress record, int32_t slot, int32_t message) {
  NmMesWindowState* w = window_at(record);
  if (w->handle < 0) return 0;
  sMisc->setFlagBits(w->handle, 0x200000);
  sMisc->requestMessage(w->handle, message, 0);
  sMisc->setGlyphStyle(w->handle, 1, 5, 32, 0);
  sMisc->setAssistSlot(w->handle, slot);
  w->state = 1;
  return 0;
}

void fclMiscUpdateHandle(GuestAddress record) {
  NmMesWindowState* w = window_at(record);
  if (w->handle < 0) return;
  switch (w->state) {
    case 1:
      if (sMisc->getRowState(w->handle) & 0x80) w->state = 2;
      break;
    case 2:
      w->pendingChoice = -1;
      if (!w->held) w->state = 3;
      break;
    case 3:
      close_window(w);
      break;
    default:
      break;
  }
}

int32_t fclMiscHandleState(GuestAddress record) {
  const NmMesWindowState* w = window_at(record);
  if (w->handle < 0) return 0;
  if (w->state == 2 && w->held) return 0;
  return w->state;
}

int32_t fclMiscCloseHandle(GuestAddress record) {
  if (!record) return 0;
  NmMesWindowState* w = window_at(record);
  if (w->handle < 0) return 0;
  close_window(w);
  return 1;
}

void fclMiscReleaseHandle(GuestAddress record) {
  if (!record) return;
  NmMesWindowState* w = window_at(record);
  if (w->handle < 0) return;
  close_window(w);
  sMisc->destroyHandle(w->handle);
  w->handle = -1;
  w->state = 0;
  w->held = 0;
}

// ---- The shared assist window ----

int32_t func_003c94e0(GuestAddress image) {
  open_record(kNmMesWindowCurrent, image, 6);
  return 1;
}

int32_t func_003c9790(int32_t message) {
  NmMesWindowState* w = window_at(kNmMesWindowCurrent);
  if (w->handle < 0) return 0;
  sMisc->setFlagBits(w->handle, 0x200000);
  sMisc->requestMessage(w->handle, message, 0);
  FUN_003c9570(w->handle);
  sMisc->setGlyphStyle(w->handle, 0, 0, 32, 0);
  w->state = 1;
  sMisc->setChoiceState(w->handle, -1);
  return 1;
}

void FUN_003c9570(int32_t handle) {
  const uint32_t w = static_cast<uint32_t>(sMisc->tagArgument(2)) & 0xFFFF;
  const int32_t n = sMisc->tagArgument(3);
  if (w == 0xFFFF) {
    // A preset layout by argument 3; presets beyond 2 take the first (the table has three rows).
    static constexpr int32_t kHeights[3] = {128, 78, 178};
    const int32_t h = kHeights[n >= 0 && n < 3 ? n : 0];
    sMisc->setRowPosition(handle, 1232, 1248);
    sMisc->setFramePosition(handle, 0, 1032, 0, 10240, 8 * h);
    sMisc->setMarkerPosition(handle, 596, h + 113);
    return;
  }
  // A window w pixels wide with n rows of 25 pixels, centred on the 640 x 448 screen by default.
  const int32_t a0 = sMisc->tagArgument(0), a1 = sMisc->tagArgument(1);
  const int32_t x = (a0 & 0xFFFF) == 0xFFFF ? 320 - static_cast<int32_t>(w >> 1) : a0;
  const int32_t y = (a1 & 0xFFFF) == 0xFFFF ? 224 - static_cast<int32_t>(static_cast<uint32_t>(25 * n) >> 1) : a1;
  sMisc->setRowPosition(handle, x * 16, y * 8);
  sMisc->setFramePosition(handle, x * 16, y * 8, 0, static_cast<int32_t>(w) * 16, n * 200);
}
