// Trap bodies of the input layer's tooling, which is not built yet.
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/trap.h"

void qzpc_pad_autopress_set_clock(uint32_t (*)()) { QZPC_PENDING("qzpc_pad_autopress_set_clock"); }
int qzpc_dcr_inject(uint32_t) { return QZPC_PENDING("qzpc_dcr_inject"); }

int qzpc_input_macro(const char*) { return QZPC_PENDING("qzpc_input_macro"); }
int qzpc_input_macro_running() { return QZPC_PENDING("qzpc_input_macro_running"); }
void qzpc_input_macro_cancel() { QZPC_PENDING("qzpc_input_macro_cancel"); }

SDL_GameController* qzpc_pad_virtual_open() {
  return reinterpret_cast<SDL_GameController*>(uintptr_t(QZPC_PENDING("qzpc_pad_virtual_open")));
}
