// The pad read: the snapshot of one scePadRead from the scripted sources, the keyboard, the
// gamepad and the touch stick, through the bindings.
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "platform/os/clock.h"
#include "platform/pad/pad_bindings.h"
#include "platform/pad/pad_read.h"
#include "platform/pad/pad_sources.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "platform/sdl/sdl.h"

namespace {

std::atomic<int> sTouchStickX{0};
std::atomic<int> sTouchStickY{0};

constexpr int kHeld = 16001;     // a stick or trigger this far out counts as held
constexpr int kMenuStick = 16000;  // the smallest stick threshold of the settings menu's d-pad

uint8_t stick_byte(int v) {
  const float r = v >= 0 ? static_cast<float>(v) / 32767.0f : static_cast<float>(v) / -32768.0f;
  float m = r * 1.33f * 255.0f;
  if (m > 255.0f) m = 255.0f;
  const int k = static_cast<int>(m);
  return static_cast<uint8_t>(v > 0 ? 127 + (k + 1) / 2 : 127 - k / 2);
}

// The settings menu reads the stick as a d-pad past max(dead zone, 16,000).
void stick_as_dpad(QzpcPadSnapshot* s, int x, int y, int dead) {
  const int t = dead > kMenuStick ? dead : kMenuStick;
  if (x < -t) qzpc_pad_press(s, kQzPadLeft);
  else if (x > t) qzpc_pad_press(s, kQzPadRight);
  if (y < -t) qzpc_pad_press(s, kQzPadUp);
  else if (y > t) qzpc_pad_press(s, kQzPadDown);
}

bool centred(uint8_t b) { return b == 127 || b == 128; }

// The host's presses between two reads of a tick: the buttons whose keys or gamepad buttons went
// down, up, and down again after going up since the last one, and the buttons that read handed
// the game.
uint16_t sPressedSince = 0, sReleasedSince = 0, sPressedAgain = 0, sLastRead = 0;

// Departure: the read samples the keys and buttons held at its moment; a press the host saw since
// the last tick's read is held in this one too, so that one that began and ended between two reads
// (a short press at a low frame rate) still reaches the game, newly pressed on one tick. A button
// released and pressed again since a read that held it is released in this read and pressed in the
// next. A read without a tick (the pad overlay between two ticks) shows the presses and leaves them
// for the tick's read.
void hold_presses_since(QzpcPadSnapshot* s, uint16_t scripted) {
  const uint16_t again = sPressedAgain & sLastRead & static_cast<uint16_t>(~scripted);
  const uint16_t held = sPressedSince & static_cast<uint16_t>(~again);
  for (int bit = 0; bit < 16; ++bit)
    if (held & (1u << bit)) qzpc_pad_press(s, static_cast<uint16_t>(1u << bit));
  qzpc_pad_release(s, again);
  if (qz_dt_ticks == 0) return;
  sLastRead = s->buttons;
  sPressedSince = again;
  sReleasedSince = sPressedAgain = 0;
}

void drop_presses_since() {
  if (qz_dt_ticks == 0) return;
  sPressedSince = sReleasedSince = sPressedAgain = sLastRead = 0;
}

bool anything_held(int mode, SDL_GameController* pad) {
  if (mode == 0) {
    int n = 0;
    const uint8_t* keys = qz_sdl_keyboard_state(&n);
    for (int i = 0; keys && i < n; ++i)
      if (keys[i]) return true;
  }
  if ((mode == 0 || mode == 2) && pad) {
    for (int b = 0; b < kQzGamepadButtonCount; ++b)
      if (qz_sdl_gamepad_button(pad, b)) return true;
    for (int a = kQzAxisLeftX; a <= kQzAxisRightY; ++a)
      if (std::abs(qz_sdl_gamepad_axis(pad, a)) >= kHeld) return true;
    if (qz_sdl_gamepad_axis(pad, kQzAxisTriggerLeft) >= kHeld) return true;
    if (qz_sdl_gamepad_axis(pad, kQzAxisTriggerRight) >= kHeld) return true;
  }
  return false;
}

void trigger(QzpcPadSnapshot* s, int v, int dead, uint16_t bit, int slot) {
  if (v <= dead) return;
  s->buttons |= bit;
  s->pressure[slot] = static_cast<uint8_t>(v * 255 / 32767);
}

void map_gamepad(QzpcPadSnapshot* s, SDL_GameController* pad, int dead, bool menu) {
  const QzpcPadBinding* rows = qzpc_pad_pad_bindings();
  for (int i = 0; i < kQzpcBindingRows; ++i)
    if (rows[i].pad_button != -1 && qz_sdl_gamepad_button(pad, rows[i].pad_button)) qzpc_pad_press(s, rows[i].button);
  trigger(s, qz_sdl_gamepad_axis(pad, kQzAxisTriggerLeft), dead, kQzPadL2, kQzPadPressureL2);
  trigger(s, qz_sdl_gamepad_axis(pad, kQzAxisTriggerRight), dead, kQzPadR2, kQzPadPressureR2);
  const int lx = qz_sdl_gamepad_axis(pad, kQzAxisLeftX), ly = qz_sdl_gamepad_axis(pad, kQzAxisLeftY);
  qzpc_pad_stick(lx, ly, dead, &s->lx, &s->ly);
  if (menu) stick_as_dpad(s, lx, ly, dead);
  qzpc_pad_stick(qz_sdl_gamepad_axis(pad, kQzAxisRightX), qz_sdl_gamepad_axis(pad, kQzAxisRightY), dead, &s->rx,
                 &s->ry);
}

}  // namespace

void qzpc_pad_note_host_buttons(uint16_t buttons, bool down) {
  if (!down) {
    sReleasedSince |= buttons;
    return;
  }
  sPressedAgain |= static_cast<uint16_t>(sReleasedSince & buttons);
  sPressedSince |= buttons;
}

int qzpc_pad_stick(int x, int y, int dead, uint8_t* x_out, uint8_t* y_out) {
  const double dx = x, dy = y, dd = dead;
  if (dx * dx + dy * dy <= dd * dd) {
    *x_out = *y_out = 127;
    return 1;
  }
  // The conversion's bytes are those of round-to-nearest arithmetic.
  QzpcNearestFloatScope nearest;
  *x_out = stick_byte(x);
  *y_out = stick_byte(y);
  return 1;
}
QZ_HOSTFN(qzpc_pad_stick, "iiiipp");

int qzpc_pad_touch_stick(float x, float y) {
  // Mend: the hypot runs in the host's float rules, not the console's truncating mode.
  QzpcNearestFloatScope nearest;
  const float m = std::hypot(x, y);
  int sx = 0, sy = 0;
  if (m > 0.15f && std::isfinite(m)) {
    const float s = ((m < 1.0f ? m : 1.0f) - 0.15f) / 0.85f / m;
    sx = static_cast<int>(x * s * 32767.0f);
    sy = static_cast<int>(y * s * 32767.0f);
  }
  sTouchStickX.store(sx);
  sTouchStickY.store(sy);
  return 1;
}
QZ_HOSTFN(qzpc_pad_touch_stick, "ixx");

void qzpc_pad_touch_stick_position(int* x, int* y) {
  *x = sTouchStickX.load();
  *y = sTouchStickY.load();
}

int qzpc_pad_touch_stick_apply(QzpcPadSnapshot* s, int dead, int menu) {
  const int x = sTouchStickX.load(), y = sTouchStickY.load();
  if (x == 0 && y == 0) return 0;
  if (!centred(s->lx) || !centred(s->ly)) return 0;
  uint8_t bx = 0, by = 0;
  qzpc_pad_stick(x, y, dead, &bx, &by);
  if (bx == 127 && by == 127) return 0;
  s->lx = bx;
  s->ly = by;
  if (menu) stick_as_dpad(s, x, y, dead);
  return 1;
}

void qzpc_pad_sdl_read(QzpcPadSnapshot* s) {
  qzpc_pad_snapshot_neutral(s);
  qzpc_pad_scripted_buttons(s);
  qzpc_pad_autopress_buttons(s);
  if (!qzpc_pad_sdl_ready()) return;
  qzpc_pad_virtual_feed();

  const uint64_t before = qzpc_pad_last_pump_ns();
  qz_settings_pump();
  const uint64_t after = qzpc_pad_last_pump_ns();
  if (qzpc_pad_read_hook) qzpc_pad_read_hook(qz_os_now_ns(), after, after != before ? 1 : 0);

  const int mode = qzpc_pad_input_mode();
  SDL_GameController* const pad = qzpc_pad_gamepad();
  const QzSdlSettingsHooks& hooks = qz_sdl_window_settings_hooks();
  const bool capturing = hooks.capturing && hooks.capturing() != 0;
  if (capturing || qzpc_pad_settings_fenced()) {
    const bool still_capturing = hooks.capturing && hooks.capturing() != 0;
    if (s->buttons == 0 && !anything_held(mode, pad) && !still_capturing) qzpc_pad_settings_fence_clear();
    qzpc_pad_snapshot_neutral(s);
    drop_presses_since();  // they were the settings screen's
    return;
  }

  const uint16_t scripted = s->buttons;
  const int dead = qzpc_pad_stick_dead();
  const bool menu = hooks.active && hooks.active() != 0;
  if (mode == 0) {
    int n = 0;
    const uint8_t* keys = qz_sdl_keyboard_state(&n);
    if (keys) qzpc_pad_keys_to_snapshot(keys, n, s);
  }
  if ((mode == 0 || mode == 2) && pad) map_gamepad(s, pad, dead, menu);
  if (mode == 0) qzpc_pad_touch_stick_apply(s, dead, menu ? 1 : 0);
  hold_presses_since(s, scripted);

  if (centred(s->lx)) {
    if (s->buttons & kQzPadLeft) s->lx = 0;
    else if (s->buttons & kQzPadRight) s->lx = 255;
  }
  if (centred(s->ly)) {
    if (s->buttons & kQzPadUp) s->ly = 0;
    else if (s->buttons & kQzPadDown) s->ly = 255;
  }
}
