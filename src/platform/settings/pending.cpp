// Trap bodies of settings and support, which are not built yet.
#include "platform/runtime/trap.h"
#include "platform/settings/settings.h"

// Defines settings and capture entry points whose bodies only hand their own name to QZPC_PENDING.
// A real definition added elsewhere must replace its line here, or the symbol is defined twice.
void qzsettings_init() { QZPC_PENDING("qzsettings_init"); }
void qz_settings_service() { QZPC_PENDING("qz_settings_service"); }
void qz_settings_native_frame_end() { QZPC_PENDING("qz_settings_native_frame_end"); }
// The macro's result is returned here, so QZPC_PENDING must remain an expression that converts to
// int, not a statement block.
int qz_settings_event(const void*) { return QZPC_PENDING("qz_settings_event"); }
int qz_settings_model_capturing() { return QZPC_PENDING("qz_settings_model_capturing"); }
int qz_settings_active() { return QZPC_PENDING("qz_settings_active"); }
void qz_settings_pad(SDL_GameController*) { QZPC_PENDING("qz_settings_pad"); }
void qzpc_capture_state_flip(uint32_t) { QZPC_PENDING("qzpc_capture_state_flip"); }
int qzpc_capture_state_wanted(uint32_t) { return QZPC_PENDING("qzpc_capture_state_wanted"); }
int qzpc_capture_state_draw() { return QZPC_PENDING("qzpc_capture_state_draw"); }
