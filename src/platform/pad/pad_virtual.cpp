// The virtual test pad of the "virtual" input mode: an SDL virtual joystick opened as the gamepad,
// driven from the stick pattern of QZPC_PAD_VIRTUAL or, for tests of the settings screen, by the
// manual feed calls; it goes through SDL's gamepad mapping like a real pad.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/diag/diag.h"
#include "platform/pad/pad_bindings.h"
#include "platform/pad/pad_sources.h"
#include "platform/pad/pad_tooling.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/bindings.h"
#include "platform/sdl/sdl.h"

namespace {

constexpr int kVirtualButtons = 26;
constexpr int kAxisX = 0, kAxisY = 1, kTriggerLeft = 4, kTriggerRight = 5;
constexpr int kDpadUp = 11;

SDL_Joystick* sVirtualPad = nullptr;
QzpcVirtualPattern sPattern{};
uint16_t sVirtualBits = 0;
int32_t sVirtualManualX = 0, sVirtualManualY = 0;
uint32_t sVirtualUntil = 0;
bool sVirtualHasFrame = false;
uint32_t sVirtualFrame = 0;

bool settings_test() { return getenv("QZPC_SETTINGS_TEST") != nullptr; }

[[noreturn]] void fail(const char* line) {
  fputs(line, stderr);
  qzpc_pad_exit(2);
}

int32_t clamp_axis(int64_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : int32_t(v); }

void pattern_update(int64_t u, bool started) {
  const QzpcVirtualPattern& p = sPattern;
  const int64_t x = started ? int64_t(p.x) + int64_t(p.jitter) * ((u % 3) - 1) : 0;
  qz_sdl_virtual_set_axis(sVirtualPad, kAxisX, clamp_axis(x));
  qz_sdl_virtual_set_axis(sVirtualPad, kAxisY, started ? p.y : 0);
  qz_sdl_virtual_set_button(sVirtualPad, kDpadUp, started && p.dpad != 0);
  qz_sdl_joystick_update();
}

void pattern_feed(uint32_t clock) {
  const int64_t d = int64_t(clock) - int64_t(sPattern.start), r = sPattern.hz;
  if (d < 0) {
    pattern_update(0, false);
    return;
  }
  const int64_t first = d * r / 30, next = (d + 1) * r / 30;
  if (next == first) pattern_update(first, true);
  for (int64_t u = first; u < next; ++u) pattern_update(u, true);
}

void manual_feed(uint32_t clock) {
  const bool on = clock < sVirtualUntil;
  const uint16_t active = on ? sVirtualBits : 0;
  // Mend: the pressed set of every mapped button is made first and each button then written 1 or
  // 0, so buttons are released after the feed's frames and two rows on one button do not undo each
  // other.
  bool pressed[kQzGamepadButtonCount] = {};
  bool mapped[kQzGamepadButtonCount] = {};
  const QzpcPadBinding* rows = qzpc_pad_pad_bindings();
  for (int i = 0; i < kQzpcBindingRows; ++i) {
    const int b = rows[i].pad_button;
    if (b < 0 || b >= kQzGamepadButtonCount) continue;
    mapped[b] = true;
    if (rows[i].button & active) pressed[b] = true;
  }
  for (int b = 0; b < kQzGamepadButtonCount; ++b)
    if (mapped[b]) qz_sdl_virtual_set_button(sVirtualPad, b, pressed[b]);
  qz_sdl_virtual_set_axis(sVirtualPad, kAxisX, on ? sVirtualManualX : 0);
  qz_sdl_virtual_set_axis(sVirtualPad, kAxisY, on ? sVirtualManualY : 0);
  qz_sdl_joystick_update();
}

// Whether the manual feed may be used now; the clock's value in *clock.
bool manual_allowed(uint32_t* clock) {
  return qzpc_pad_input_mode() == 2 && sVirtualPad && qzpc_pad_tool_clock(clock) && settings_test() &&
         sPattern.hz == 0;
}

}  // namespace

bool qzpc_pad_virtual_parse(const char* text, QzpcVirtualPattern* out) {
  QzpcVirtualPattern p{};
  unsigned start = 0;
  if (sscanf(text, "%u,%d,%d,%d,%d,%d", &start, &p.x, &p.y, &p.jitter, &p.dpad, &p.hz) != 6) return false;
  p.start = start;
  if (p.x < -32768 || p.x > 32767 || p.y < -32768 || p.y > 32767) return false;
  if (uint32_t(p.jitter) > 32767 || uint32_t(p.hz) > 1000) return false;
  *out = p;
  return true;
}

SDL_GameController* qzpc_pad_virtual_open() {
  const char* text = getenv("QZPC_PAD_VIRTUAL");
  if (!text) fail("qzpc: QZPC_INPUT=virtual requires QZPC_PAD_VIRTUAL\n");
  if (!qzpc_pad_virtual_parse(text, &sPattern)) fail("qzpc: QZPC_PAD_VIRTUAL needs START,X,Y,XJITTER,DPAD_UP,HZ\n");
  qz_sdl_set_hint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  const int index = qz_sdl_virtual_gamepad_attach("QZPC input fixture", kVirtualButtons);
  if (index >= 0) sVirtualPad = qz_sdl_virtual_open(index);
  if (!sVirtualPad) {
    fprintf(stderr, "qzpc: virtual pad: %s\n", qz_sdl_error());
    qzpc_pad_exit(2);
  }
  if (settings_test()) {
    qz_sdl_virtual_set_axis(sVirtualPad, kTriggerLeft, -32768);
    qz_sdl_virtual_set_axis(sVirtualPad, kTriggerRight, -32768);
  }
  // Start-up opens the virtual pad in place of any gamepad: none is open yet.
  SDL_GameController* pad = qz_sdl_gamepad_open(index);
  if (pad) fprintf(stderr, "qzpc pad: gamepad %s\n", qzdiag_escaped(qz_sdl_gamepad_name(pad)).c_str());
  return pad;
}

void qzpc_pad_virtual_feed() {
  uint32_t clock = 0;
  if (!sVirtualPad || !qzpc_pad_tool_clock(&clock)) return;
  if (sPattern.hz == 0 && !settings_test()) return;
  if (sVirtualHasFrame && clock == sVirtualFrame) return;
  sVirtualHasFrame = true;
  sVirtualFrame = clock;
  if (sPattern.hz != 0) pattern_feed(clock);
  else manual_feed(clock);
}

int qzpc_pad_virtual_press(int buttons, int frames) {
  uint32_t clock = 0;
  if (!manual_allowed(&clock)) return -1;
  sVirtualBits = uint16_t(buttons);
  sVirtualManualX = sVirtualManualY = 0;
  sVirtualUntil = clock + uint32_t(frames);
  return 0;
}
QZ_HOSTFN(qzpc_pad_virtual_press, "iii");

int qzpc_pad_virtual_stick(int x, int y, int frames) {
  uint32_t clock = 0;
  if (!manual_allowed(&clock) || x < -32768 || x > 32767 || y < -32768 || y > 32767) return -1;
  sVirtualBits = 0;
  sVirtualManualX = x;
  sVirtualManualY = y;
  sVirtualUntil = clock + uint32_t(frames);
  return 0;
}
QZ_HOSTFN(qzpc_pad_virtual_stick, "iiii");
