// What the input layer offers the diagnostics and platform start-up: the program window, the
// pad-read hook, the autopress clock and the input script's injected battle rolls.
#pragma once
#include <cstdint>

struct SDL_Window;

// The program window, or null.
SDL_Window* qzpc_pad_sdl_window();
// Called, when set, after every pad read with (now ns, time of the last event pump ns, 1 when
// this read pumped the events, 0 when the 2 ms pump throttle held the pump back).
extern void (*qzpc_pad_read_hook)(uint64_t now_ns, uint64_t pump_ns, int pumped);
// Stores the autopress tool's clock.
void qzpc_pad_autopress_set_clock(uint32_t (*clock)());
// The input script's next injected result for a battle roll request, or -1 for none.
int qzpc_dcr_inject(uint32_t request);
