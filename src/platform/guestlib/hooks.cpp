// Extension hooks: fixed answers.
#include "platform/guestlib/hooks.h"

#include "platform/runtime/bindings.h"

int qz_game_mode() { return 0; }
void qz_sunvel_debug_require_entry(uint32_t) {}
const void* qz_sunvel_debug_policy() { return nullptr; }
int qz_sunvel_debug_omit_fixup(const void*, uint32_t) { return 0; }

QZ_HOSTFN(qz_game_mode, "i");
QZ_HOSTFN(qz_sunvel_debug_require_entry, "vi");
QZ_HOSTFN(qz_sunvel_debug_policy, "p");
QZ_HOSTFN(qz_sunvel_debug_omit_fixup, "ipi");
