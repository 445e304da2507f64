// The program's one layer over SDL: every SDL call of the platform goes through here, so the rest
// of the code sees neither SDL's headers nor the differences between SDL versions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct SDL_Window;

// ---- Paths ----

// SDL's preference folder for (organisation, application), created by SDL when missing, ending
// in "/"; a copy to release with free(), or null when SDL has none.
char* qz_sdl_pref_path(const char* organisation, const char* application);

// ---- Display ----

// True when a desktop display is named (DISPLAY or WAYLAND_DISPLAY set and not empty).
bool qz_sdl_display_named();

// ---- Simple message boxes ----

// A box's implementation: 0 when the box was shown, -1 when it could not be.
using QzSdlMessageBoxFn = int (*)(const char* title, const char* text);
// Shows a modal error box with one OK button. Without a display (neither DISPLAY nor
// WAYLAND_DISPLAY set) nothing is shown and -1 is returned; SDL's own failures are quiet too.
int qz_sdl_error_box(const char* title, const char* text);
// Replaces the box implementation (null restores SDL's); returns the one that was installed.
// Tests watch the boxes a run would show through it.
QzSdlMessageBoxFn qz_sdl_set_error_box(QzSdlMessageBoxFn fn);
// Replaces only SDL's own box, shown when no dialog program is installed (null restores it).
QzSdlMessageBoxFn qz_sdl_set_own_box(QzSdlMessageBoxFn fn);
// The text broken into lines of at most `width` characters at spaces (a longer word keeps a line
// of its own); the text's own line breaks stay.
std::string qz_sdl_box_lines(const char* text, size_t width);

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
// SDL's high-resolution counter and its ticks per second.
uint64_t qz_sdl_performance_counter();
uint64_t qz_sdl_performance_frequency();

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
// ---- Start-up, windows and the GL context ----

// SDL's last error text ("" when there is none), as the log shows texts from outside (its reasons
// name devices, files and drivers): escaped, so that it writes no line of its own. It stays valid
// on this thread until the next call.
const char* qz_sdl_error();
void qz_sdl_set_error(const char* text);
// Starts SDL's video subsystem, and its game-controller subsystem when `gamepads` is set; 0 or -1.
int qz_sdl_init(bool gamepads);
// Sets an SDL hint (a name such as "SDL_OPENGL_ES_DRIVER").
void qz_sdl_set_hint(const char* name, const char* value);

// The GL attributes of the program's context. X11 picks the window's visual when it is created,
// so they are set before the window exists (and again before each context).
void qz_sdl_gl_reset_attributes();
void qz_sdl_gl_set_attributes(bool es);

struct QzSdlWindowFlags {
  bool hidden = false;      // a hidden utility window off screen, never focused
  bool resizable = false;   // resizable and high pixel density
  bool fullscreen = false;  // borderless full screen on the desktop's mode
  bool positioned = false;  // a shown window opens at (x, y), else where the desktop puts it
  int x = 0, y = 0;
};
// The usable area of the first display (the desktop less its panels) in screen coordinates; false
// when SDL cannot tell.
bool qz_sdl_usable_area(int* x, int* y, int* width, int* height);
// A GL window; null on failure (the error in qz_sdl_error()).
SDL_Window* qz_sdl_create_window(const char* title, int width, int height, const QzSdlWindowFlags& flags);
void qz_sdl_show_cursor(bool show);
bool qz_sdl_window_minimized(SDL_Window* window);
bool qz_sdl_window_fullscreen(SDL_Window* window);
// Borderless full screen on the desktop's mode, or windowed; 0, or -1 when SDL refused or full
// screen cannot be granted here: on SDL's x11 driver only a window manager grants it (one that
// supports _NET_WM_STATE_FULLSCREEN); where none runs, SDL is not asked and the window stays as it
// is, which the first refusal of the process says in one line.
int qz_sdl_window_set_fullscreen(SDL_Window* window, bool on);
// For a window made in full screen: where full screen cannot be granted (as above), SDL is set
// back to the window as the server has it (windowed, at its size), said as above; true then.
bool qz_sdl_window_refused_full_screen(SDL_Window* window);
void qz_sdl_window_set_resizable(SDL_Window* window, bool on);
// The window's size in window units (0 x 0 without a window).
void qz_sdl_window_size(SDL_Window* window, int* width, int* height);
void qz_sdl_window_minimize(SDL_Window* window);
void qz_sdl_window_restore(SDL_Window* window);
void qz_sdl_window_set_size(SDL_Window* window, int width, int height);
// The drawable size in pixels (on SDL's x11 driver the window's size as the server reports it,
// asked once a frame: the frame's readers share one answer); false (and 0 x 0) when it cannot be
// read. Other drivers, and a lost display, give SDL's size.
bool qz_sdl_drawable_size(SDL_Window* window, int* width, int* height);
// A new frame: the next read of the drawable size asks the server again (the present calls it).
// The program's own window changes (size, full screen, minimize, restore) do so too.
void qz_sdl_drawable_size_next_frame();
// How often the drawable size was asked of the X server in this process.
uint64_t qz_sdl_drawable_size_queries();
// The refresh rate of the display the window is on, 0 when it reports none.
int qz_sdl_window_refresh_hz(SDL_Window* window);
uint32_t qz_sdl_window_id(SDL_Window* window);

using QzSdlGlContext = void*;
QzSdlGlContext qz_sdl_gl_create_context(SDL_Window* window);
void qz_sdl_gl_delete_context(QzSdlGlContext context);
// 0 or -1; a null window and context release the calling thread's context.
int qz_sdl_gl_make_current(SDL_Window* window, QzSdlGlContext context);
QzSdlGlContext qz_sdl_gl_current_context();
void* qz_sdl_gl_proc_address(const char* name);
int qz_sdl_gl_set_swap_interval(int interval);

// The swap: 0 when the buffers were swapped, -1 on failure with the reason in qz_sdl_error().
// SDL2's swap returns nothing, so the real one always reports success; tests put their own swap
// in its place to inject the failures the present handles.
using QzSdlSwapFn = int (*)(SDL_Window* window);
int qz_sdl_gl_swap(SDL_Window* window);
// Replaces the swap (null restores SDL's); returns the one that was installed.
QzSdlSwapFn qz_sdl_set_swap(QzSdlSwapFn fn);

// ---- Events ----

enum class QzSdlEventType {
  kOther,
  kQuit,
  kForeground,     // the program came back to the foreground
  kCloseRequest,   // window_id: the window asked to close
  kKeyDown,        // scancode, repeat, alt
  kKeyUp,
  kGamepadAdded,   // device: the joystick index
  kGamepadRemoved, // device: the instance id
  kDeviceReset,    // the render device was reset
  kGamepadAxis,    // device: the instance id; axis, value
  kGamepadButton,  // device: the instance id; button, down
  kMouseMotion,    // device: the mouse id
  kMouseButtonDown,
  kFinger,         // finger down, up or motion; device: the low 32 bits of the touch id
};
struct QzSdlEvent {
  QzSdlEventType type = QzSdlEventType::kOther;
  uint32_t window_id = 0;
  int scancode = 0;
  bool repeat = false;
  bool alt = false;        // a left or right Alt key is held
  int32_t device = 0;
  int button = -1;         // a gamepad button event's button (SDL's numbers, as the bindings hold them)
  bool down = false;       // pressed (a gamepad button event)
  int axis = -1;           // a gamepad axis event's axis (QzSdlAxis) and its value on SDL's scale
  int value = 0;
  const void* raw = nullptr;  // SDL's own event, for the settings screen's hook
};
void qz_sdl_pump_events();
// Takes the next queued event; false when the queue is empty.
bool qz_sdl_poll_event(QzSdlEvent* out);
// Pumps the events and looks, without taking anything from the queue, for a quit event or a
// close request of window `window_id`.
bool qz_sdl_quit_pending(uint32_t window_id);
// Queues an event of the given type (tests and the quit path).
void qz_sdl_push_event(const QzSdlEvent& event);
int qz_sdl_scancode_f11();
int qz_sdl_scancode_return();

// ---- Gamepads ----
struct _SDL_GameController;  // SDL2's gamepad
typedef struct _SDL_GameController SDL_GameController;
int qz_sdl_joystick_count();
bool qz_sdl_is_gamepad(int index);
SDL_GameController* qz_sdl_gamepad_open(int index);
void qz_sdl_gamepad_close(SDL_GameController* pad);
const char* qz_sdl_gamepad_name(SDL_GameController* pad);
int32_t qz_sdl_gamepad_instance(SDL_GameController* pad);
bool qz_sdl_gamepad_back_and_start(SDL_GameController* pad);
// Whether SDL's game-controller subsystem runs.
bool qz_sdl_gamepad_subsystem_running();

// ---- The pad read's host devices ----

// SDL's keyboard state: one byte per scancode (1 = held); `count` gets the array's length.
const uint8_t* qz_sdl_keyboard_state(int* count);
// The scancode of an SDL key name ("Left Shift", "Z"; case-insensitive), 0 for an unknown name.
int qz_sdl_scancode_from_name(const char* name);
// SDL2's gamepad buttons: 0-14 as in SDL3 (south, east, west, north, back, guide, start, left
// stick, right stick, shoulders, d-pad), 15 misc1, 16-19 paddles, 20 touchpad.
constexpr int kQzGamepadButtonCount = 21;
// The gamepad button of an SDL button name ("start", "dpup", "misc1"), -1 for an unknown name.
int qz_sdl_gamepad_button_from_name(const char* name);
bool qz_sdl_gamepad_button(SDL_GameController* pad, int button);
// Gamepad axes: 0 left x, 1 left y, 2 right x, 3 right y, 4 left trigger, 5 right trigger.
enum QzSdlAxis { kQzAxisLeftX, kQzAxisLeftY, kQzAxisRightX, kQzAxisRightY, kQzAxisTriggerLeft, kQzAxisTriggerRight };
int qz_sdl_gamepad_axis(SDL_GameController* pad, int axis);

// Virtual joysticks of the gamepad type (6 axes, `buttons` buttons): attach gives the device index
// or -1; open gives the joystick whose axes and buttons are then set; update pushes the values set
// to the open devices; detach removes it (a hot-unplug).
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;
int qz_sdl_virtual_gamepad_attach(const char* name, int buttons);
SDL_Joystick* qz_sdl_virtual_open(int index);
void qz_sdl_virtual_close(SDL_Joystick* joystick);
int qz_sdl_virtual_set_axis(SDL_Joystick* joystick, int axis, int value);
int qz_sdl_virtual_set_button(SDL_Joystick* joystick, int button, bool down);
void qz_sdl_joystick_update();
int qz_sdl_virtual_detach(int index);

// ---- Audio output ----
// SDL2's audio device API stands in for SDL3's device streams: a device opened with a callback
// that fills exactly the bytes asked for, or without one and fed through a queue. SDL2 has no
// stream gain: callers scale their samples themselves.

// The device callback: fill `bytes` bytes of interleaved float samples.
using QzSdlAudioFn = void (*)(void* user, uint8_t* out, int bytes);
// What the opened device takes (SDL converts to the device itself).
struct QzSdlAudioSpec {
  int rate = 0;
  int channels = 0;
  int buffer_frames = 0;
  const char* format = "?";  // SDL3-style name ("SDL_AUDIO_F32LE")
};
// Starts SDL's audio subsystem: 0 or -1 (the reason in qz_sdl_error()).
int qz_sdl_audio_init();
// Stops it, its driver's threads with it (the device watcher); no device may be open or closing.
void qz_sdl_audio_quit();
// Opens the default playback device for 32-bit float samples at `rate` Hz and `channels`
// channels with a buffer of `frames` frames, paused; a null callback opens a queued device.
// The device id, or 0 on failure.
uint32_t qz_sdl_audio_open(int rate, int channels, int frames, QzSdlAudioFn fn, void* user, QzSdlAudioSpec* obtained);
void qz_sdl_audio_pause(uint32_t device, bool pause);
void qz_sdl_audio_close(uint32_t device);
// Queues bytes on a queued device: 0 or -1.
int qz_sdl_audio_queue(uint32_t device, const void* data, uint32_t bytes);
uint32_t qz_sdl_audio_queued(uint32_t device);
// The current audio driver ("pulseaudio", "disk"), or null when audio is not running.
const char* qz_sdl_audio_driver();
// The default playback device's name into out; false when SDL does not know it.
bool qz_sdl_audio_default_name(char* out, size_t size);
// SDL's own float mixer: adds `bytes` bytes of float samples from src into dst at `volume`
// (0..128). The mixing benchmark's alternative.
void qz_sdl_mix_audio_f32(uint8_t* dst, const uint8_t* src, uint32_t bytes, int volume);
