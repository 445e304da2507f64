// Trap bodies of the input layer's tooling, which is not built yet.
#include "platform/pad/pad_hooks.h"
#include "platform/pad/input_script.h"
#include "platform/pad/hero_log.h"
#include "platform/pad/input_script_driver.h"
#include "platform/pad/walk_script.h"
#include "platform/runtime/trap.h"

// The walker's battle driver: reached only by a walk script using the battle commands.
int qzwalk::battle_command(QzwalkScript*, const QzwalkHost*, uint32_t, uint32_t, uint32_t*) {
  return QZPC_PENDING("qzwalk::battle_command");
}
uint32_t qzwalk::battle_drive(QzwalkScript*, const QzwalkHost*, uint32_t, uint32_t) {
  return uint32_t(QZPC_PENDING("qzwalk::battle_drive"));
}
