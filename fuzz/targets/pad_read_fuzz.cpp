// The pad read's host presses (the keys and gamepad buttons the read takes from the event pump's
// notes) over any sequence of events and reads, one byte a step: the low nibble 0 to 9 a source
// (bit 4: down, else up), 10 a tick's read, 11 a read without a tick, 12 the gamepad unplugged,
// 13 to 15 a tick's read. The sources: the keys Up, W, Z, Down, P (unbound) and two scancodes out
// of range, the gamepad's south, d-pad up and a button out of range, with the default bindings.
// Every read keeps the rule: every press of a button the host saw is newly pressed on exactly one
// tick, none is made that the host did not see, every release is seen; at the end every source is
// let go and the presses still waiting are handed out.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../fuzz_target.h"
#include "pad_press_rule.h"
#include "platform/pad/pad_read.h"

namespace {

struct Source {
  bool key;
  int code;
  uint16_t buttons;  // as the default bindings give them
};
constexpr Source kSources[] = {
    {true, 82, 0x0010}, {true, 26, 0x0010}, {true, 29, 0x4000}, {true, 81, 0x0040}, {true, 19, 0},
    {true, 600, 0},     {true, -1, 0},      {false, 0, 0x4000}, {false, 11, 0x0010}, {false, 40, 0},
};
constexpr int kFirstPadSource = 7, kSourceCount = 10;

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
    if (s.key) host.key(s.code, d);
    else host.gamepad_button(s.code, d);
    down[i] = d;
    rule.event(i, s.buttons, d);
  };
  auto tick = [&] {
    const std::string broke = rule.tick(host.read(true));
    if (!broke.empty()) broken(broke);
  };
  for (size_t n = 0; n < size; ++n) {
    const int op = data[n] & 0x0F;
    if (op < kSourceCount) {
      note(op, (data[n] & 0x10) != 0);
    } else if (op == 11) {
      const std::string broke = rule.overlay(host.read(false));
      if (!broke.empty()) broken(broke);
    } else if (op == 12) {
      host.gamepad_gone();
      for (int i = kFirstPadSource; i < kSourceCount; ++i) down[i] = false;
      rule.release_range(kFirstPadSource, kSourceCount - 1);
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
  for (int n = rule.ticks_to_settle(); n > 0; --n) tick();
  const std::string broke = rule.settled();
  if (!broke.empty()) broken(broke);
  if (host.held() != 0 || host.read(true) != 0) broken("a button is held after every source was let go");
  return 0;
}
