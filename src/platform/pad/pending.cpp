// Trap bodies of the input layer's tooling, which is not built yet.
#include "platform/pad/pad_hooks.h"
#include "platform/pad/input_script.h"
#include "platform/pad/hero_log.h"
#include "platform/pad/input_script_driver.h"
#include "platform/pad/walk_script.h"
#include "platform/runtime/trap.h"

// The walker's navigation, battle driver and state line: each is reached only by a walk script
// using them (walk commands, navprobe/navdump, battle commands, log), or by QZPC_DUMP_CHECKS.
int qzwalk::walk_command(QzwalkScript*, const QzwalkHost*, uint32_t, uint32_t, uint32_t*) {
  return QZPC_PENDING("qzwalk::walk_command");
}
int qzwalk::nav_command(QzwalkScript*, const QzwalkHost*, uint32_t, uint32_t, uint32_t*) {
  return QZPC_PENDING("qzwalk::nav_command");
}
int qzwalk::battle_command(QzwalkScript*, const QzwalkHost*, uint32_t, uint32_t, uint32_t*) {
  return QZPC_PENDING("qzwalk::battle_command");
}
int qzwalk::log_command(QzwalkScript*, const QzwalkHost*, uint32_t) { return QZPC_PENDING("qzwalk::log_command"); }
uint32_t qzwalk::battle_drive(QzwalkScript*, const QzwalkHost*, uint32_t, uint32_t) {
  return uint32_t(QZPC_PENDING("qzwalk::battle_drive"));
}
void qzwalk::note_grid(const QzwalkHost*) { QZPC_PENDING("qzwalk::note_grid"); }
void qzwalk_checks_frame(const QzwalkHost*, uint32_t) { QZPC_PENDING("qzwalk_checks_frame"); }
int qzwalk_dungeon_digest(const QzwalkHost*, uint32_t, uint32_t, uint32_t*, char*, int) {
  return QZPC_PENDING("qzwalk_dungeon_digest");
}
