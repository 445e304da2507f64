// What the input layer offers the diagnostics and platform start-up: the program window, the
// pad-read hook, the autopress clock and the input script's injected battle rolls.
#pragma once
#include <cstdint>

#include "platform/sdl/window.h"  // the program window, qzpc_pad_sdl_window
// Called, when set, after every pad read with (now ns, time of the last event pump ns, 1 when
// this read pumped the events, 0 when the 2 ms pump throttle held the pump back).
extern void (*qzpc_pad_read_hook)(uint64_t now_ns, uint64_t pump_ns, int pumped);
// Stores the autopress tool's clock.
void qzpc_pad_autopress_set_clock(uint32_t (*clock)());
// The input script's next injected result for a battle roll request, or -1 for none.
int qzpc_dcr_inject(uint32_t request);
// Called by the battle rolls before they draw: applies a roll snapshot armed for this moment.
void qzpc_dcr_pre();

// ---- The settings screen's seams in the pad layer ----

// The emulated pad's buttons as the keyboard bindings give them: the 16-bit button word (a set
// bit is a pressed button: cross 0x4000, circle 0x2000) and the pressure bytes.
// The same record carries the four stick bytes every pad read fills (0 full left or up, 255 full
// right or down; 0x80 centred).
struct QzPadSnapshot {
  uint16_t buttons;
  uint8_t pressure[12];
  uint8_t rx, ry, lx, ly;
};
constexpr uint16_t kQzPadCross = 0x4000;
constexpr uint16_t kQzPadCircle = 0x2000;

// Re-reads input.deadzone, input.kb.* and input.pad.* and rebuilds the key and button maps.
void qzpc_pad_reload_bindings();
// ORs into the snapshot the pad bits and pressures of every binding whose key is down in `keys`
// (indexed by SDL scancode, `count` entries).
void qzpc_pad_keys_to_snapshot(const uint8_t* keys, int count, QzPadSnapshot* snapshot);
// Starts an input macro: 0, or -1 when another scripted input runs.
int qzpc_input_macro(const char* text);
int qzpc_input_macro_running();
// Stops a running macro and restores the scripted input that ran before it.
void qzpc_input_macro_cancel();
