// Platform set-up at game start, the widescreen decision and the random-draw logging hooks.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Settings-driven volume and latency, sound pacing, disc set-up, the autopress clock.
void jq_platform_init();
// Not 0 when widescreen is in force.
int jqws_active();

// Draws taken from the engine's random generator; its draw function counts them.
extern uint32_t qzpc_rng_draws;
// The engine generator's seed function, before it seeds.
void qzpc_rng_note(uint32_t seed);
// The engine generator's draw function, after draw number n.
void qzpc_rng_value(uint32_t n, uint32_t value);
// The effect generator's draw functions.
void qzpc_effrng_value(uint32_t value);
// The battle data layer's rolls: the value to use (an input script's injected roll, or value).
uint32_t qzpc_dcr_value(uint32_t request, uint32_t value);
// Switches the general draw log (the input-script layer).
void qzpc_rng_log_set(int on);
