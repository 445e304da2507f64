// Trap bodies of the input layer, which is not built yet.
#include "platform/pad/input_script.h"
#include "platform/pad/pad_lib.h"
#include "platform/pad/pad_read.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int qzpc_input_script_active() { return QZPC_PENDING("qzpc_input_script_active"); }
void qzpc_input_script_log_line(const char*) { QZPC_PENDING("qzpc_input_script_log_line"); }
int func_005119e0(int, int, uint8_t*) {
  return qzpc_trap("func_005119e0 (no body yet)", 0x5119e0, __builtin_return_address(0));
}
QZ_NATIVE(0x5119e0, func_005119e0, "iiip");

int scePadInit(int) { return QZPC_PENDING("scePadInit"); }
int scePadPortOpen(int, int, void*) { return QZPC_PENDING("scePadPortOpen"); }
int scePadGetState(int, int) { return QZPC_PENDING("scePadGetState"); }
int scePadSetMainMode(int, int, int, int) { return QZPC_PENDING("scePadSetMainMode"); }
int scePadInfoAct(int, int, int, int) { return QZPC_PENDING("scePadInfoAct"); }
int scePadSetActAlign(int, int, const uint8_t*) { return QZPC_PENDING("scePadSetActAlign"); }
int scePadGetReqState(int, int) { return QZPC_PENDING("scePadGetReqState"); }
int scePadSetActDirect(int, int, const uint8_t*) { return QZPC_PENDING("scePadSetActDirect"); }

#include "platform/pad/pad_hooks.h"

void qzpc_pad_autopress_set_clock(uint32_t (*)()) { QZPC_PENDING("qzpc_pad_autopress_set_clock"); }
int qzpc_dcr_inject(uint32_t) { return QZPC_PENDING("qzpc_dcr_inject"); }

void qzpc_pad_reload_bindings() { QZPC_PENDING("qzpc_pad_reload_bindings"); }
void qzpc_pad_keys_to_snapshot(const uint8_t*, int, QzPadSnapshot*) { QZPC_PENDING("qzpc_pad_keys_to_snapshot"); }
int qzpc_input_macro(const char*) { return QZPC_PENDING("qzpc_input_macro"); }
int qzpc_input_macro_running() { return QZPC_PENDING("qzpc_input_macro_running"); }
void qzpc_input_macro_cancel() { QZPC_PENDING("qzpc_input_macro_cancel"); }
#include "platform/pad/pad_window.h"

void loadBindings() { QZPC_PENDING("loadBindings"); }
SDL_GameController* qzpc_pad_virtual_open() {
  return reinterpret_cast<SDL_GameController*>(uintptr_t(QZPC_PENDING("qzpc_pad_virtual_open")));
}
