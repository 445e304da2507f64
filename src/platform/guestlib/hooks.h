// Extension hooks through which other parts ask for optional behaviour; in this program each is a
// fixed answer, and the callers follow their ordinary path.
#pragma once
#include <cstdint>

int qz_game_mode();                          // 0: this game's own content
void qz_sunvel_debug_require_entry(uint32_t guest);
const void* qz_sunvel_debug_policy();        // null: every pointer fix-up is applied
int qz_sunvel_debug_omit_fixup(const void* policy, uint32_t location);
