// Trap bodies of settings and support, which are not built yet.
#include "platform/runtime/trap.h"
#include "platform/settings/settings.h"

void qzsettings_init() { QZPC_PENDING("qzsettings_init"); }
int qz_settings_register(const SettingsRow*) { return QZPC_PENDING("qz_settings_register"); }
void qz_settings_message(const char*) { QZPC_PENDING("qz_settings_message"); }
int qz_settings_active() { return QZPC_PENDING("qz_settings_active"); }
