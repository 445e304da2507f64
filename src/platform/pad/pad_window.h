// The input layer's start-up and the event pump on the program window. The window itself, the
// flags its pump raises and the settings screen's hooks are the SDL layer's (sdl/window.h): whichever
// of the game's pad start-up and the renderer's context opening runs first creates the window.
#pragma once
#include <cstdint>

#include "platform/sdl/window.h"

// Opens the program window (with SDL's game-controller subsystem unless the input is scripted),
// loads the bindings and opens a gamepad (or the virtual test pad). 0 or -1; later calls only
// return the first call's result.
int qzpc_pad_sdl_init();

// Input meant for the settings screen must not reach the game until nothing is held.
int qzpc_pad_settings_fence();
// 1 while the fence stands; the pad read clears it once nothing is held.
int qzpc_pad_settings_fenced();
void qzpc_pad_settings_fence_clear();
using QzpcKeyHook = void (*)(int scancode);
int qzpc_pad_set_key_hook(QzpcKeyHook hook);

// One pump step (run by every pad read once start-up succeeded).
void qz_settings_pump();

// 1 once start-up succeeded (the host devices then reach the pad read).
int qzpc_pad_sdl_ready();
// Host time of the last real event pump in ns.
uint64_t qzpc_pad_last_pump_ns();

// Input modes: 0 keyboard and gamepad, 1 script, 2 virtual test pad.
int qzpc_pad_input_mode();
SDL_GameController* qzpc_pad_gamepad();

// The bindings load, and the virtual test pad's start-up (pad_virtual.cpp): with a bad or missing
// QZPC_PAD_VIRTUAL it ends the program with exit code 2.
void loadBindings();                  // reads the key and gamepad bindings (pad_bindings.cpp)
SDL_GameController* qzpc_pad_virtual_open();  // creates and opens the virtual test pad
