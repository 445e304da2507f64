// Platform set-up at game start and the widescreen decision.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Settings-driven volume and latency, sound pacing, disc set-up.
void jq_platform_init();
// Not 0 when widescreen is in force.
int jqws_active();
