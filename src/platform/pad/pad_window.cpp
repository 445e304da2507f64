// The input layer's start-up on the program window, and the event pump.
#include "platform/pad/pad_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/os/clock.h"
#include "platform/pad/pad_bindings.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_tooling.h"
#include "platform/runtime/bindings.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/window.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_screen.h"
#include "platform/settings/video.h"
#include "platform/os/quit.h"

namespace {

int sInitState = 0;
int sInputMode = 0;
SDL_GameController* sGamepad = nullptr;
uint64_t sLastPumpNs = 0;
bool sPumped = false;
int sSettingsFence = 0;
QzpcKeyHook sKeyHook = nullptr;

constexpr uint32_t kTestEventMarker = 0x515A5549;

bool env_is(const char* name, const char* value) {
  const char* v = getenv(name);
  return v && strcmp(v, value) == 0;
}

// Mend: the pad read's notes take what the gamepad just opened holds, held with no press of its
// own; no event tells of a button held or a trigger pulled before the open, which showed nothing
// until it moved. SDL's open sets the trigger axes to their rest, so the devices are asked for
// their values first (what that queues changes nothing noted). A trigger counts as pulled past
// the stick dead zone.
void note_opened_gamepad() {
  if (!sGamepad) return;
  qz_sdl_joystick_update();
  uint32_t buttons = 0;
  for (int b = 0; b < kQzGamepadButtonCount && b < QzpcHostPresses::kPadButtons; ++b)
    if (qz_sdl_gamepad_button(sGamepad, b)) buttons |= 1u << b;
  const int dead = qzpc_pad_stick_dead();
  qzpc_pad_host_presses().gamepad_opened(buttons, qz_sdl_gamepad_axis(sGamepad, kQzAxisTriggerLeft) > dead,
                                         qz_sdl_gamepad_axis(sGamepad, kQzAxisTriggerRight) > dead);
}

void openAnyGamepad() {
  if (sGamepad) return;
  const int n = qz_sdl_joystick_count();
  for (int i = 0; i < n && !sGamepad; ++i) {
    if (!qz_sdl_is_gamepad(i)) continue;
    sGamepad = qz_sdl_gamepad_open(i);
  }
  if (sGamepad) fprintf(stderr, "qzpc pad: gamepad %s\n", qzdiag_escaped(qz_sdl_gamepad_name(sGamepad)).c_str());
  note_opened_gamepad();
}

// An orderly exit, whose exit handlers still end the run's logs.
// Mend: exit() here had no bound, and an exit handler that never returned kept the run alive after
// its last line; the quit layer's exit bounds it as it bounds a quit.
[[noreturn]] void end_program(const char* why, int code) {
  fflush(stderr);
  qz_os_quit_exit(why, code);
}

void quit_program() {
  // Mend: the close ended the run at once, also between the steps of a save, which it left cut:
  // while a save holds the end, the close asks for the quit, taken once the save is whole.
  if (qz_os_quit_held()) {
    qz_os_quit_request("the window was closed");
    return;
  }
  fprintf(stderr, "qzpc pad: window closed, exiting\n");
  end_program("the window was closed", 0);
}


// Whether the settings screen is offered the event at all.
bool offer_to_settings(const QzSdlEvent& e) {
  if (!qz_sdl_window_settings_hooks().event) return false;
  const bool pad_event = e.type == QzSdlEventType::kGamepadAxis || e.type == QzSdlEventType::kGamepadButton;
  // Gamepad events only from the open gamepad.
  if (pad_event && !(sGamepad && qz_sdl_gamepad_instance(sGamepad) == e.device)) return false;
  if (sInputMode == 0) return true;
  if (!getenv("QZPC_SETTINGS_TEST")) return false;
  switch (e.type) {
    // SDL2's key events carry no device id: the test marker travels in the window id.
    case QzSdlEventType::kKeyDown:
    case QzSdlEventType::kKeyUp: return e.window_id == kTestEventMarker;
    case QzSdlEventType::kMouseMotion:
    case QzSdlEventType::kMouseButtonDown:
    case QzSdlEventType::kFinger: return uint32_t(e.device) == kTestEventMarker;
    case QzSdlEventType::kGamepadAxis:
    case QzSdlEventType::kGamepadButton: return sInputMode == 2;
    default: return false;
  }
}

// The window's own keys: F11, and Return with a left or right Alt key held, switch full screen
// (mode 0, not a repeat). They are the window's whatever it can do with them (direct
// presentation switches nothing), also where the player bound them to a pad button.
bool window_key(const QzSdlEvent& e) {
  if (e.type != QzSdlEventType::kKeyDown || e.repeat || sInputMode != 0) return false;
  return e.scancode == qz_sdl_scancode_f11() || (e.scancode == qz_sdl_scancode_return() && e.alt);
}

// The pad read's notes of the keys (mode 0) and the open gamepad's buttons and triggers (modes 0
// and 2), taken from every such event, the settings screen's too, so that the notes hold what the
// host holds. A trigger counts as pulled past the stick dead zone.
void note_host_input(const QzSdlEvent& e) {
  QzpcHostPresses& host = qzpc_pad_host_presses();
  switch (e.type) {
    case QzSdlEventType::kKeyDown:
      // Mend: a key the window takes is no game press: Alt+Return pressed Start as it switched
      // full screen. Not noted down, the key holds nothing until its release, after which it
      // presses as any key.
      if (window_key(e)) break;
      if (sInputMode == 0 && !e.repeat) host.key(e.scancode, true);
      break;
    case QzSdlEventType::kKeyUp:
      if (sInputMode == 0) host.key(e.scancode, false);
      break;
    case QzSdlEventType::kGamepadButton:
      if (sInputMode != 1 && sGamepad && qz_sdl_gamepad_instance(sGamepad) == e.device) host.gamepad_button(e.button, e.down);
      break;
    case QzSdlEventType::kGamepadAxis:
      if (sInputMode != 1 && sGamepad && qz_sdl_gamepad_instance(sGamepad) == e.device)
        host.trigger(e.axis, e.value > qzpc_pad_stick_dead());
      break;
    default: break;
  }
}

void handle(const QzSdlEvent& e) {
  SDL_Window* const window = qzpc_pad_sdl_window();
  switch (e.type) {
    case QzSdlEventType::kQuit: quit_program(); break;
    case QzSdlEventType::kForeground: qz_sdl_window_note_foreground(); break;
    case QzSdlEventType::kCloseRequest:
      if (window && e.window_id == qz_sdl_window_id(window)) {
        fprintf(stderr, "qzpc pad: window close requested\n");
        quit_program();
      }
      break;
    case QzSdlEventType::kKeyDown: {
      if (e.repeat) break;
      if (sKeyHook) sKeyHook(e.scancode);
      if (!window_key(e)) break;
      if (window && qzcfg_video()->present) {
        const bool full = !qz_sdl_window_fullscreen(window);
        // Mend: a switch that was not made (no window manager to grant full screen) hid the
        // cursor over the window it left as it was.
        const QzpcSettingsTestHook menu_active = qz_sdl_window_settings_hooks().active;
        if (qz_sdl_window_set_fullscreen(window, full) == 0 && !(menu_active && menu_active()))
          qz_sdl_show_cursor(!full);
      }
      break;
    }
    case QzSdlEventType::kGamepadAdded:
      if (sInputMode == 0 && !sGamepad) {
        sGamepad = qz_sdl_gamepad_open(e.device);
        if (sGamepad) fprintf(stderr, "qzpc pad: gamepad %s\n", qzdiag_escaped(qz_sdl_gamepad_name(sGamepad)).c_str());
        note_opened_gamepad();
      }
      break;
    case QzSdlEventType::kGamepadRemoved:
      if (sGamepad && qz_sdl_gamepad_instance(sGamepad) == e.device) {
        qz_sdl_gamepad_close(sGamepad);
        sGamepad = nullptr;
        qzpc_pad_host_presses().gamepad_gone();
        fprintf(stderr, "qzpc pad: gamepad removed\n");
        if (sInputMode == 0) openAnyGamepad();
      }
      break;
    case QzSdlEventType::kDeviceReset: qz_sdl_window_note_device_reset(); break;
    default: break;
  }
}

}  // namespace

static void poll_quit_events();

int qzpc_pad_sdl_init() {
  if (sInitState != 0) return sInitState == 1 ? 0 : -1;
  sInputMode = env_is("QZPC_INPUT", "script") ? 1 : env_is("QZPC_INPUT", "virtual") ? 2 : 0;
  if (qz_sdl_window_open(sInputMode != 1) != 0) {
    sInitState = -1;
    return -1;
  }
  qz_os_quit_poll = poll_quit_events;
  loadBindings();
  if (sInputMode == 2) {
    sGamepad = qzpc_pad_virtual_open();
    note_opened_gamepad();
  } else if (sInputMode == 0) {
    openAnyGamepad();
  }
  sInitState = 1;
  return 0;
}

void qzpc_pad_exit(int code) { end_program("the input layer's exit", code); }

int qzpc_pad_settings_fence() {
  sSettingsFence = 1;
  return 1;
}
QZ_HOSTFN(qzpc_pad_settings_fence, "i");
int qzpc_pad_settings_fenced() { return sSettingsFence; }
void qzpc_pad_settings_fence_clear() { sSettingsFence = 0; }

int qzpc_pad_set_key_hook(QzpcKeyHook hook) {
  sKeyHook = hook;
  return 1;
}
QZ_HOSTFN(qzpc_pad_set_key_hook, "if");

int qzpc_pad_sdl_ready() { return sInitState == 1 ? 1 : 0; }
uint64_t qzpc_pad_last_pump_ns() { return sLastPumpNs; }

int qzpc_pad_input_mode() { return sInputMode; }
SDL_GameController* qzpc_pad_gamepad() { return sGamepad; }

// The quit check's poll: a close request or quit event waiting in the window's event queue ends
// the run even while the game reads no input. Only then are the events taken, by the pump.
static void poll_quit_events() {
  if (sInitState != 1) return;
  SDL_Window* const window = qzpc_pad_sdl_window();
  if (!qz_sdl_quit_pending(window ? qz_sdl_window_id(window) : 0)) return;
  sPumped = false;  // the pump runs now, whenever it last ran
  qz_settings_pump();
}

void qz_settings_pump() {
  qz_os_quit_check(false);  // the events below are its window poll
  const uint64_t now = qz_os_now_ns();
  if (!sPumped || now - sLastPumpNs >= 2000000) {
    sPumped = true;
    sLastPumpNs = now;
    qz_sdl_pump_events();
    QzSdlEvent e;
    while (qz_sdl_poll_event(&e)) {
      note_host_input(e);
      if (offer_to_settings(e) && qz_sdl_window_settings_hooks().event(e.raw)) {
        if (e.type == QzSdlEventType::kKeyDown || e.type == QzSdlEventType::kKeyUp ||
            e.type == QzSdlEventType::kGamepadAxis || e.type == QzSdlEventType::kGamepadButton) {
          sSettingsFence = 1;
          continue;
        }
        const bool goes_on = e.type == QzSdlEventType::kQuit || e.type == QzSdlEventType::kCloseRequest ||
                             e.type == QzSdlEventType::kGamepadAdded ||
                             e.type == QzSdlEventType::kGamepadRemoved || e.type == QzSdlEventType::kDeviceReset;
        if (!goes_on) continue;
      }
      handle(e);
    }
  }
  qz_settings_service();
  const QzpcSettingsPadHook settings_pad = qz_sdl_window_settings_hooks().pad;
  if (sInputMode != 1 && settings_pad) {
    if (sGamepad && qz_sdl_gamepad_back_and_start(sGamepad)) sSettingsFence = 1;
    settings_pad(sGamepad);
  }
}
