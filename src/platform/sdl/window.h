// The program's one window and the GL attributes it is made with. The input layer pumps its
// events and the renderer puts its context on it; both reach it here, so neither reaches into the
// other.
#pragma once
#include <cstdint>

struct SDL_Window;

// ---- The GL API choice (QZPC_GL_API, QZPC_ANGLE) ----

// 1 unless QZPC_GL_API names an API other than "gles"/"es": OpenGL ES 3.0 is tried first.
int qzgl_api_wants_es();
// 1 when QZPC_GL_API or QZPC_ANGLE chose the API (no fall-back to desktop GL then).
int qzgl_api_explicit();
// With QZPC_ANGLE set: SDL's ES driver hint, and ANGLE_DEFAULT_PLATFORM unless the value is "1".
void qzgl_api_apply_angle();
// The desktop OpenGL 3.3 core attributes of the fall-back.
void qzgl_api_set_attributes_desktop();

// ---- The window ----

// On the first call: starts SDL's video subsystem (and its game-controller subsystem when
// `gamepads`), sets the GL attributes of the chosen API and creates the window from the video
// settings (hidden with QZPC_HIDDEN_WINDOW=1). 0 or -1; later calls return the first call's result
// (starting the game-controller subsystem when asked for it now).
int qz_sdl_window_open(bool gamepads);
// A window rectangle fitted into a display's usable area.
struct QzWindowFit {
  int x = 0, y = 0, width = 0, height = 0;
  bool shrunk = false;  // the asked size did not fit and was reduced
};
// A window of width x height in the usable area (x, y, width, height): unchanged when it fits;
// otherwise shrunk to the largest size of the same aspect that fits, centred in the area.
QzWindowFit qz_window_fit(int width, int height, int area_x, int area_y, int area_width, int area_height);
// A window of width x height fitted into the usable area of the display SDL's video runs on:
// unchanged for the hidden window, on the offscreen and dummy drivers and when the area is not
// known. The area's size goes to `area_width` and `area_height` when known (either may be null).
QzWindowFit qz_sdl_window_fit_to_display(int width, int height, int* area_width, int* area_height);
// The program window, or null.
SDL_Window* qzpc_pad_sdl_window();

// The event pump raises these; the present takes them. Each take returns and clears its flag: the
// program came to the foreground, SDL reported a render-device reset.
void qz_sdl_window_note_foreground();
void qz_sdl_window_note_device_reset();
int qzpc_pad_sdl_take_foreground();
int qzpc_pad_sdl_take_device_reset();

// ---- The settings screen's hooks on the window's events ----

typedef struct _SDL_GameController SDL_GameController;
// The event hook takes SDL's event and returns non-zero when it consumed it; the pad hook takes
// the open gamepad or null.
using QzpcSettingsEventHook = int (*)(const void* event);
using QzpcSettingsTestHook = int (*)();
using QzpcSettingsPadHook = void (*)(SDL_GameController* pad);
struct QzSdlSettingsHooks {
  QzpcSettingsEventHook event = nullptr;
  QzpcSettingsTestHook capturing = nullptr;  // the settings screen captures input
  QzpcSettingsTestHook active = nullptr;     // the settings menu is open
  QzpcSettingsPadHook pad = nullptr;
};
// Installed by the renderer when its context opens; read by the input layer's event pump.
int qzpc_pad_set_settings_hooks(QzpcSettingsEventHook event, QzpcSettingsTestHook capturing,
                                QzpcSettingsTestHook active, QzpcSettingsPadHook pad);
const QzSdlSettingsHooks& qz_sdl_window_settings_hooks();
