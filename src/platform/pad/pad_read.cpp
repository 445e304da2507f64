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

// The d-pad onto a centred left stick: arrows and scripted d-pad presses move the stick too.
void dpad_onto_left_stick(QzpcPadSnapshot* s) {
  if (centred(s->lx)) {
    if (s->buttons & kQzPadLeft) s->lx = 0;
    else if (s->buttons & kQzPadRight) s->lx = 255;
  }
  if (centred(s->ly)) {
    if (s->buttons & kQzPadUp) s->ly = 0;
    else if (s->buttons & kQzPadDown) s->ly = 255;
  }
}

QzpcHostPresses sHost;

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

// Mend: a trigger's button comes from the pump's notes with the other buttons, so that a short pull
// between two reads is a press (it was lost); the axis sampled here gives only the pressure of a
// button held. (A departure from sampling the trigger at the read.)
void trigger(QzpcPadSnapshot* s, int v, int dead, uint16_t bit, int slot) {
  if (v <= dead || !(s->buttons & bit)) return;
  s->pressure[slot] = static_cast<uint8_t>(v * 255 / 32767);
}

void map_gamepad(QzpcPadSnapshot* s, SDL_GameController* pad, int dead, bool menu) {
  trigger(s, qz_sdl_gamepad_axis(pad, kQzAxisTriggerLeft), dead, kQzPadL2, kQzPadPressureL2);
  trigger(s, qz_sdl_gamepad_axis(pad, kQzAxisTriggerRight), dead, kQzPadR2, kQzPadPressureR2);
  const int lx = qz_sdl_gamepad_axis(pad, kQzAxisLeftX), ly = qz_sdl_gamepad_axis(pad, kQzAxisLeftY);
  qzpc_pad_stick(lx, ly, dead, &s->lx, &s->ly);
  if (menu) stick_as_dpad(s, lx, ly, dead);
  qzpc_pad_stick(qz_sdl_gamepad_axis(pad, kQzAxisRightX), qz_sdl_gamepad_axis(pad, kQzAxisRightY), dead, &s->rx,
                 &s->ry);
}

}  // namespace

void QzpcHostPresses::key(int scancode, bool down) {
  if (scancode < 0 || scancode >= kKeys) return;
  keys_[scancode] = down;
  settle();
}

void QzpcHostPresses::gamepad_button(int button, bool down) {
  if (button < 0 || button >= kPadButtons) return;
  const uint32_t bit = 1u << button;
  pad_ = down ? pad_ | bit : pad_ & ~bit;
  settle();
}

void QzpcHostPresses::trigger(int axis, bool pulled) {
  const uint16_t bit = axis == kQzAxisTriggerLeft ? kQzPadL2 : axis == kQzAxisTriggerRight ? kQzPadR2 : 0;
  if (!bit) return;
  triggers_ = pulled ? triggers_ | bit : triggers_ & static_cast<uint16_t>(~bit);
  settle();
}

void QzpcHostPresses::gamepad_gone() {
  pad_ = 0;
  triggers_ = 0;
  settle();
}

// What a gamepad holds as it opens: held from now, with no press of its own.
void QzpcHostPresses::gamepad_opened(uint32_t buttons, bool left_pulled, bool right_pulled) {
  settle();
  pad_ = buttons;
  triggers_ = static_cast<uint16_t>((left_pulled ? kQzPadL2 : 0) | (right_pulled ? kQzPadR2 : 0));
  level_ = held();
}

uint16_t QzpcHostPresses::held() const { return static_cast<uint16_t>(keys_and_buttons_held() | triggers_); }

uint16_t QzpcHostPresses::keys_and_buttons_held() const {
  uint16_t buttons = 0;
  for (int k = 0; k < kKeys; ++k)
    if (keys_[k]) buttons |= qzpc_pad_key_buttons(k);
  for (int b = 0; b < kPadButtons; ++b)
    if (pad_ & (1u << b)) buttons |= qzpc_pad_gamepad_buttons(b);
  return buttons;
}

// Mend: presses are a button's, not a key's: a button is pressed when the first of its keys and
// gamepad buttons goes down and released when the last comes up, so a second source tapped while
// one holds it is no press and no release. (Settled at the reads too, for a binding changed under
// a held key.)
void QzpcHostPresses::settle() {
  const uint16_t now = held();
  const uint16_t rose = now & static_cast<uint16_t>(~level_);
  // Mend: at most two presses of a button wait; one made while two wait is dropped, so that a burst
  // (mashing through messages, presses made during a load) cannot reach screens the player has not
  // seen yet, while a double tap stays two presses at any frame rate.
  for (int bit = 0; bit < 16; ++bit)
    if ((rose & (1u << bit)) && pending_[bit] < kMostWaiting) ++pending_[bit];
  level_ = now;
}

// Mend: every press noted since the last tick's read is counted and handed out on a tick of its
// own, held on one and released on the next, whether or not the read before held the button (two
// presses between two reads were one).
uint16_t QzpcHostPresses::read(bool tick) {
  settle();
  uint16_t out = 0;
  for (int bit = 0; bit < 16; ++bit) {
    const uint16_t b = static_cast<uint16_t>(1u << bit);
    if (pending_[bit] == 0) {
      out |= level_ & b;
      continue;
    }
    if (shown_ & b) continue;  // released between the press shown and the next
    out |= b;
    if (tick) --pending_[bit];
  }
  if (tick) shown_ = out;
  return out;
}

void QzpcHostPresses::withheld(bool tick) {
  settle();
  for (uint32_t& n : pending_) n = 0;
  if (tick) shown_ = 0;
}

QzpcHostPresses& qzpc_pad_host_presses() { return sHost; }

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
  const uint16_t macro = qzpc_pad_scripted_buttons(s);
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
    // The keys and gamepad buttons the pump noted held count too (the read takes its buttons from
    // them, below).
    // Mend: the triggers count only at 16,001 or more, as anything_held reads them: the notes hold
    // a trigger past the stick dead zone (0 by default), and one resting just off 0 kept the fence
    // up, the game getting a neutral pad, until it read 0.
    const bool held = anything_held(mode, pad) || sHost.keys_and_buttons_held() != 0;
    // Mend: the settings screen's own walk to the Config page (the input macro F1, Escape or Back
    // and Start start) presses through the fence that the same key raised: its first press came
    // while the key was held, or while the walk held a button, was withheld, and the fence stayed
    // up for as long as the walk pressed, so the pause menu never opened. The player's own input
    // and every other scripted source stay withheld while it is up, and the walk's buttons do not
    // keep it up. (A departure from dropping the scripted buttons too.)
    const uint16_t walk = capturing ? 0 : static_cast<uint16_t>(macro & s->buttons);
    if ((s->buttons & ~walk) == 0 && !held && !still_capturing) qzpc_pad_settings_fence_clear();
    qzpc_pad_snapshot_neutral(s);
    sHost.withheld(qz_dt_ticks != 0);  // the presses were the settings screen's
    qzpc_pad_press_bits(s, walk);
    dpad_onto_left_stick(s);
    return;
  }

  const int dead = qzpc_pad_stick_dead();
  const bool menu = hooks.active && hooks.active() != 0;
  // Departure: the keys (mode 0) and the gamepad's buttons and triggers (modes 0 and 2) are not
  // sampled at the read's moment but taken from the event pump's notes, so that every press the
  // host saw reaches the game newly pressed on a tick of its own, even one that began and ended
  // between two reads (a short press at a low frame rate), and a button is held while any of its
  // sources holds it; at most two presses of each button wait to be handed out.
  const uint16_t host = sHost.read(qz_dt_ticks != 0);
  qzpc_pad_press_bits(s, host);
  if ((mode == 0 || mode == 2) && pad) map_gamepad(s, pad, dead, menu);
  if (mode == 0) qzpc_pad_touch_stick_apply(s, dead, menu ? 1 : 0);
  dpad_onto_left_stick(s);
}
