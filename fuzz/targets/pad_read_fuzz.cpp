// The pad read's host presses (the keys, gamepad buttons and triggers the read takes from the event
// pump's notes) over any sequence of events and reads, one byte a step: the low nibble 0 to 9 a
// source (bit 4: down, else up), 10 a tick's read, 11 a read without a tick, 12 the gamepad
// unplugged (bit 4: and another opened, holding the pad sources of the next byte's bits 0 to 3:
// south, d-pad up, the left and the right trigger), 13 and 14 the left and right triggers (bit 4:
// pulled, else let back), 15 a tick's read. The sources: the keys Up, W, Z, Down, P (unbound) and
// two scancodes out of range, the gamepad's south, d-pad up and a button out of range, with the
// default bindings.
// Every read keeps the rule: every press of a button the host saw is newly pressed on exactly one
// tick unless two presses of its button waited, none is made that the host did not see, every
// release is seen; at the end every source is let go and the presses still waiting are handed out,
// no more than two of any button.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../fuzz_target.h"
#include "pad_press_rule.h"
#include "platform/pad/pad_read.h"

static_assert(QzpcHostPresses::kMostWaiting == PadPressRule::kMostWaiting);

namespace {

enum class Kind { kKey, kButton, kTrigger };
struct Source {
  Kind kind;
  int code;          // a scancode, a gamepad button or a gamepad axis
  uint16_t buttons;  // as the default bindings give them
};
constexpr Source kSources[] = {
    {Kind::kKey, 82, 0x0010},   {Kind::kKey, 26, 0x0010},    {Kind::kKey, 29, 0x4000},
    {Kind::kKey, 81, 0x0040},   {Kind::kKey, 19, 0},         {Kind::kKey, 600, 0},
    {Kind::kKey, -1, 0},        {Kind::kButton, 0, 0x4000},  {Kind::kButton, 11, 0x0010},
    {Kind::kButton, 40, 0},     {Kind::kTrigger, 4, 0x0100}, {Kind::kTrigger, 5, 0x0200},
};
constexpr int kFirstPadSource = 7, kSourceCount = 12, kFirstTrigger = 10;

[[noreturn]] void broken(const std::string& what) {
  fprintf(stderr, "pad_read: %s\n", what.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzpcHostPresses host;
  PadPressRule rule;
  bool down[kSourceCount] = {};
  auto note = [&](int i, bool d) {
    const Source& s = kSources[i];
    if (s.kind == Kind::kKey) host.key(s.code, d);
    else if (s.kind == Kind::kButton) host.gamepad_button(s.code, d);
    else host.trigger(s.code, d);
    down[i] = d;
    rule.event(i, s.buttons, d);
  };
  uint16_t shown = 0;
  int handed_out[16] = {};
  auto tick = [&] {
    const uint16_t now = host.read(true);
    for (int bit = 0; bit < 16; ++bit)
      if ((now & ~shown) & (1u << bit)) ++handed_out[bit];
    shown = now;
    const std::string broke = rule.tick(now);
    if (!broke.empty()) broken(broke);
  };
  for (size_t n = 0; n < size; ++n) {
    const int op = data[n] & 0x0F;
    if (op < kFirstTrigger) {
      note(op, (data[n] & 0x10) != 0);
    } else if (op == 13 || op == 14) {
      note(kFirstTrigger + op - 13, (data[n] & 0x10) != 0);
    } else if (op == 11) {
      const std::string broke = rule.overlay(host.read(false));
      if (!broke.empty()) broken(broke);
    } else if (op == 12) {
      host.gamepad_gone();
      for (int i = kFirstPadSource; i < kSourceCount; ++i) down[i] = false;
      rule.release_range(kFirstPadSource, kSourceCount - 1);
      if ((data[n] & 0x10) && n + 1 < size) {
        // What the next gamepad holds as it opens: no events, held with no press of their own.
        const uint8_t held = data[++n];
        static constexpr int kHeldAtOpen[] = {7, 8, 10, 11};
        uint32_t buttons = 0;
        for (int j = 0; j < 4; ++j) {
          if (!(held & (1u << j))) continue;
          const int i = kHeldAtOpen[j];
          if (kSources[i].kind == Kind::kButton) buttons |= 1u << kSources[i].code;
          down[i] = true;
          rule.held_at_open(i, kSources[i].buttons);
        }
        host.gamepad_opened(buttons, (held & 4) != 0, (held & 8) != 0);
      }
    } else {
      tick();
    }
    if ((host.held() != 0) != [&] {
          for (int i = 0; i < kSourceCount; ++i)
            if (down[i] && kSources[i].buttons) return true;
          return false;
        }())
      broken("what the notes hold is not what the host holds");
  }
  for (int i = 0; i < kSourceCount; ++i)
    if (down[i]) note(i, false);
  // Once every source is up, the presses still waiting are the most that ever reach the game.
  for (int& n : handed_out) n = 0;
  for (int n = rule.ticks_to_settle(); n > 0; --n) tick();
  for (int bit = 0; bit < 16; ++bit)
    if (handed_out[bit] > int(QzpcHostPresses::kMostWaiting))
      broken("more presses of a button were handed out after the last one than may wait");
  const std::string broke = rule.settled();
  if (!broke.empty()) broken(broke);
  if (host.held() != 0 || host.read(true) != 0) broken("a button is held after every source was let go");
  return 0;
}
