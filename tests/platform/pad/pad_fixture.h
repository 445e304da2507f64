// Children of the pad tests: every pad-library state is decided once per process, so each case
// runs in a forked child on a fresh pad layer, in the console float mode, on SDL's own drivers.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Kernel/Kwln/kwln_globals.h"
#include "child.h"
#include "fresh_process.h"
#include "platform/pad/pad_bindings.h"
#include "platform/pad/pad_lib.h"
#include "platform/pad/pad_read.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"

namespace pad_test {

// A packet buffer in guest memory (the game's own pad buffers are guest words too).
constexpr GuestAddress kPacket = 0x01F00000;

inline uint8_t* packet() { return static_cast<uint8_t*>(qz_g2h(kPacket)); }
inline void set_frame(uint32_t f) { kwln::set_word(kwln::kFrameCounter, f); }

// The guest memory, the frame counter at 0, no settings file; then `body`. The child ends with 0
// when body returns.
inline void child_start() {
  setenv("QZPC_CONFIG", "none", 1);
  // The offscreen window never has the keyboard focus, without which SDL drops gamepad input.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  // The parent's earlier tests may have loaded settings and bindings.
  qzcfg_clear();
  qzpc_pad_bindings_reset();
  CHILD_CHECK(qz_guest_init() == 0);
  set_frame(0);
  memset(packet(), 0xEE, 32);
}

// Reads port 0 after the event pump's throttle has passed, so that every read sees SDL's state.
inline int read_pad() {
  usleep(3000);
  return scePadRead(0, 0, packet());
}

// Buttons of the last packet, active high.
inline uint16_t buttons() { return static_cast<uint16_t>(~(packet()[2] | packet()[3] << 8)); }

inline void open_port0() {
  CHILD_CHECK(scePadInit(0) == 1);
  CHILD_CHECK(scePadPortOpen(0, 0, nullptr) == 1);
}

// One virtual gamepad of 6 axes and 26 buttons, plugged in while it lives.
struct VirtualPad {
  int index = -1;
  SDL_Joystick* joystick = nullptr;
  VirtualPad() {
    index = qz_sdl_virtual_gamepad_attach("Vantrel test gamepad", 26);
    CHILD_CHECK(index >= 0);
    joystick = qz_sdl_virtual_open(index);
    CHILD_CHECK(joystick != nullptr);
  }
  void axis(int a, int v) {
    CHILD_CHECK(qz_sdl_virtual_set_axis(joystick, a, v) == 0);
    qz_sdl_joystick_update();
  }
  void button(int b, bool down) {
    CHILD_CHECK(qz_sdl_virtual_set_button(joystick, b, down) == 0);
    qz_sdl_joystick_update();
  }
  void unplug() {
    qz_sdl_virtual_close(joystick);
    CHILD_CHECK(qz_sdl_virtual_detach(index) == 0);
  }
};

}  // namespace pad_test

// Runs the child body; the test passes when it exits 0.
#define PAD_CHILD_TEST(suite, name)                          \
  static void suite##_##name##_body();                       \
  TEST(suite, name) {                                        \
    EXPECT_EQ(run_in_child([] {                              \
                pad_test::child_start();                     \
                QzpcEeFloatModeScope console;                \
                suite##_##name##_body();                     \
                fflush(stderr);                              \
                _exit(0);                                    \
              }),                                            \
              0);                                            \
  }                                                          \
  static void suite##_##name##_body()
