// The program window, SDL's start-up and the event pump, owned by the input layer: whichever of
// the game's pad start-up and the renderer's context opening runs first creates the window.
#pragma once
#include <cstdint>

struct SDL_Window;
struct _SDL_GameController;  // SDL2's gamepad
typedef struct _SDL_GameController SDL_GameController;

// Starts SDL, sets the GL attributes, creates the window from the video settings, loads the
// bindings and opens a gamepad (or the virtual test pad). 0 or -1; later calls only return the
// first call's result.
int qzpc_pad_sdl_init();
// Return and clear the flags the pump raises when the program came to the foreground and when SDL
// reported a render-device reset.
int qzpc_pad_sdl_take_foreground();
int qzpc_pad_sdl_take_device_reset();

// The settings screen's hooks: the event hook takes SDL's event and returns non-zero when it
// consumed it; the pad hook takes the open gamepad or null.
using QzpcSettingsEventHook = int (*)(const void* event);
using QzpcSettingsTestHook = int (*)();
using QzpcSettingsPadHook = void (*)(SDL_GameController* pad);
int qzpc_pad_set_settings_hooks(QzpcSettingsEventHook event, QzpcSettingsTestHook capturing,
                                QzpcSettingsTestHook active, QzpcSettingsPadHook pad);
// Input meant for the settings screen must not reach the game until nothing is held.
int qzpc_pad_settings_fence();
// 1 while the fence stands; the pad read clears it once nothing is held.
int qzpc_pad_settings_fenced();
void qzpc_pad_settings_fence_clear();
using QzpcKeyHook = void (*)(int scancode);
int qzpc_pad_set_key_hook(QzpcKeyHook hook);

// One pump step (run by every pad read once start-up succeeded).
void qz_settings_pump();

// Input modes: 0 keyboard and gamepad, 1 script, 2 virtual test pad.
int qzpc_pad_input_mode();
SDL_GameController* qzpc_pad_gamepad();

// Services of the parts of the input layer not built yet.
void loadBindings();                  // reads the key and gamepad bindings
SDL_GameController* qzpc_pad_virtual_open();  // creates and opens the virtual test pad
