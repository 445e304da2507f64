// Trap bodies of the input layer's tooling, which is not built yet.
#include "platform/pad/pad_hooks.h"
#include "platform/pad/input_script.h"
#include "platform/pad/hero_log.h"
#include "platform/pad/input_script_driver.h"
#include "platform/pad/walk.h"
#include "platform/runtime/trap.h"

int qzpc_dcr_inject(uint32_t) { return QZPC_PENDING("qzpc_dcr_inject"); }

int qzpc_input_macro(const char*) { return QZPC_PENDING("qzpc_input_macro"); }
int qzpc_input_macro_running() { return QZPC_PENDING("qzpc_input_macro_running"); }
void qzpc_input_macro_cancel() { QZPC_PENDING("qzpc_input_macro_cancel"); }

// The input-script driver's step kinds not built yet; each is reached only by a script using it.
// The roll steps run through the random-roll injection.
int qzpc_script_roll_step(QzpcScriptStep&, uint32_t) { return QZPC_PENDING("qzpc_script_roll_step"); }

// The walk-script walker: each is reached only while QZPC_WALK_SCRIPT (or QZPC_DUMP_CHECKS) is set.
QzwalkScript* qzwalk_parse(const char*, char*, int) {
  return reinterpret_cast<QzwalkScript*>(uintptr_t(QZPC_PENDING("qzwalk_parse")));
}
int qzwalk_status(const QzwalkScript*) { return QZPC_PENDING("qzwalk_status"); }
uint32_t qzwalk_frame(QzwalkScript*, const QzwalkHost*, uint32_t) { return uint32_t(QZPC_PENDING("qzwalk_frame")); }
uint32_t qzwalk_tick(QzwalkScript*, const QzwalkHost*) { return uint32_t(QZPC_PENDING("qzwalk_tick")); }
int qzwalk_player(const QzwalkHost*, float*, float*, float*, float*) { return QZPC_PENDING("qzwalk_player"); }
uint32_t qzwalk_player_matrix(const QzwalkHost*) { return uint32_t(QZPC_PENDING("qzwalk_player_matrix")); }
void qzwalk_checks_frame(const QzwalkHost*, uint32_t) { QZPC_PENDING("qzwalk_checks_frame"); }
int qzwalk_dungeon_digest(const QzwalkHost*, uint32_t, uint32_t, uint32_t*, char*, int) {
  return QZPC_PENDING("qzwalk_dungeon_digest");
}
