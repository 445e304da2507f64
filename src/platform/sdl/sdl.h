// The program's one layer over SDL: every SDL call of the platform goes through here, so the rest
// of the code sees neither SDL's headers nor the differences between SDL versions.
#pragma once
#include <cstdint>

struct SDL_Window;

// ---- Paths ----

// SDL's preference folder for (organisation, application), created by SDL when missing, ending
// in "/"; a copy to release with free(), or null when SDL has none.
char* qz_sdl_pref_path(const char* organisation, const char* application);

// ---- Simple message boxes ----

// A box's implementation: 0 when the box was shown, -1 when it could not be.
using QzSdlMessageBoxFn = int (*)(const char* title, const char* text);
// Shows a modal error box with one OK button. Without a display (neither DISPLAY nor
// WAYLAND_DISPLAY set) nothing is shown and -1 is returned; SDL's own failures are quiet too.
int qz_sdl_error_box(const char* title, const char* text);
// Replaces the box implementation (null restores SDL's); returns the one that was installed.
// Tests watch the boxes a run would show through it.
QzSdlMessageBoxFn qz_sdl_set_error_box(QzSdlMessageBoxFn fn);

// ---- Machine and video information ----

const char* qz_sdl_platform();     // SDL's platform name ("Linux")
int qz_sdl_cpu_count();            // logical cores
int qz_sdl_system_ram_mib();       // system memory in MiB
const char* qz_sdl_video_driver(); // the current video driver, or null when video is not running

// What the diagnostics report of a window and its display.
struct QzSdlWindowInfo {
  int width = 0, height = 0;       // drawable size in pixels (0x0 when it cannot be read)
  bool fullscreen = false;
  const char* display_name = nullptr;  // null when the window's display has none
  int mode_width = 0, mode_height = 0;
  float refresh_hz = 0;            // 0 without a display mode
  float pixel_density = 0;         // drawable pixels per window unit, 0 without a mode
  int swap_interval = -1;          // the GL swap interval, -1 when it cannot be read
};
void qz_sdl_window_info(SDL_Window* window, QzSdlWindowInfo* out);

// ---- Desktop, time, keys and gamepads ----

typedef struct _SDL_GameController SDL_GameController;
union SDL_Event;

// Opens an address (https:, file:) with the desktop's handler: 0, or -1 when SDL could not.
int qz_sdl_open_url(const char* url);
// SDL's millisecond tick counter (from SDL's initialisation).
uint64_t qz_sdl_ticks_ms();

// SDL scancodes the settings screen reacts to (USB usage numbers, the same in every SDL).
constexpr int kQzScancodeReturn = 40;
constexpr int kQzScancodeEscape = 41;
constexpr int kQzScancodeF1 = 58;
constexpr int kQzScancodeDelete = 76;
constexpr int kQzScancodeCount = 512;
// SDL's name of a scancode ("Return", "A", "Left Shift"); "" when it has none.
const char* qz_sdl_scancode_name(int scancode);

// What an input event is, as far as the settings screen reads it.
enum class QzSdlInputKind { kOther, kKeyDown, kPadButtonDown, kPadButtonUp, kPadAxis };
struct QzSdlInput {
  QzSdlInputKind kind = QzSdlInputKind::kOther;
  int scancode = 0;       // key events
  int repeat = 0;         // key events: 1 for a key repeat
  int pad = 0;            // gamepad events: the gamepad's id (SDL2's instance id + 1)
  const char* button = "";  // gamepad button events: SDL2's button name ("a", "back", "dpup")
};
void qz_sdl_read_input(const SDL_Event* event, QzSdlInput* out);

// The gamepad's id (SDL2's instance id + 1, so that 0 means none as in SDL3) and whether its Back and Start buttons are
// down.
struct QzSdlPadState {
  int id = 0;
  bool back = false;
  bool start = false;
};
void qz_sdl_pad_state(SDL_GameController* pad, QzSdlPadState* out);
