// Presses the host saw between two reads: a key or gamepad button that went down and up again
// before the next read is held in the read of the next tick only, with its pressure; one released
// and pressed again before it is released there and pressed in the read after; a read between two
// ticks shows a press and leaves it for the tick's read. Key events are queued as SDL queues them
// (SDL's keyboard state, which only the video driver sets, stays released), the gamepad's through
// a virtual gamepad.
#include "pad_fixture.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/update_rate.h"
#include "platform/sdl/window.h"

using namespace pad_test;

namespace {

constexpr int kScancodeZ = 29;  // bound to cross (0x4000) by default
constexpr int kSouth = 0;       // the gamepad's cross

void key(int scancode, bool down, bool repeat = false) {
  QzSdlEvent e;
  e.type = down ? QzSdlEventType::kKeyDown : QzSdlEventType::kKeyUp;
  e.scancode = scancode;
  e.repeat = repeat;
  qz_sdl_push_event(e);
}

// The buttons of `n` reads in turn.
std::vector<uint16_t> reads(int n) {
  std::vector<uint16_t> out;
  for (int i = 0; i < n; ++i) {
    CHILD_CHECK(read_pad() == 32);
    out.push_back(buttons());
  }
  return out;
}

void start() {
  open_port0();
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  set_frame(9);
  CHILD_CHECK(read_pad() == 32);
}

PAD_CHILD_TEST(PadPresses, AKeyPressedAndReleasedBetweenTwoReadsIsHeldInTheNextReadOnly) {
  start();
  key(kScancodeZ, true);
  key(kScancodeZ, false);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == kQzPadCross);
  CHILD_CHECK(packet()[8 + 6] == 255);
  CHILD_CHECK(reads(2) == (std::vector<uint16_t>{0, 0}));
  CHILD_CHECK(packet()[8 + 6] == 0);
  // A direction reaches the stick too, as a held one does.
  key(81, true);  // Down
  key(81, false);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == kQzPadDown && packet()[7] == 255);
  // Repeated key-down events of a held key are no presses.
  key(kScancodeZ, true, true);
  CHILD_CHECK(reads(2) == (std::vector<uint16_t>{0, 0}));
}

PAD_CHILD_TEST(PadPresses, AKeyReleasedAndPressedAgainBetweenTwoReadsIsTwoPressesAndTwoKeysOfAButtonOne) {
  start();
  key(kScancodeZ, true);
  CHILD_CHECK(reads(1) == (std::vector<uint16_t>{kQzPadCross}));
  key(kScancodeZ, false);
  key(kScancodeZ, true);
  key(kScancodeZ, false);
  CHILD_CHECK(reads(3) == (std::vector<uint16_t>{0, kQzPadCross, 0}));
  // A second key of the same button pressed and released while the first holds it: one press.
  key(81, true);  // Down
  CHILD_CHECK(reads(1) == (std::vector<uint16_t>{kQzPadDown}));
  key(22, true);  // S, bound to down too
  key(22, false);
  CHILD_CHECK(reads(2) == (std::vector<uint16_t>{kQzPadDown, 0}));
}

PAD_CHILD_TEST(PadPresses, AReadBetweenTwoTicksShowsAPressAndLeavesItForTheTicksRead) {
  start();
  key(kScancodeZ, true);
  key(kScancodeZ, false);
  qz_dt_ticks = 0;
  CHILD_CHECK(reads(2) == (std::vector<uint16_t>{kQzPadCross, kQzPadCross}));
  qz_dt_ticks = 1;
  CHILD_CHECK(reads(2) == (std::vector<uint16_t>{kQzPadCross, 0}));
}

PAD_CHILD_TEST(PadPresses, AGamepadButtonPressedAndReleasedBetweenTwoReadsIsHeldInTheNextReadOnly) {
  start();
  VirtualPad pad;
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(qzpc_pad_gamepad() != nullptr);
  pad.button(kSouth, true);
  pad.button(kSouth, false);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == kQzPadCross && packet()[8 + 6] == 255);
  CHILD_CHECK(reads(1) == (std::vector<uint16_t>{0}));
}

int sCapturing = 0;

PAD_CHILD_TEST(PadPresses, APressTheSettingsScreenWithheldIsNotHandedOnAfterIt) {
  start();
  qzpc_pad_set_settings_hooks(nullptr, [] { return sCapturing; }, nullptr, nullptr);
  sCapturing = 1;
  key(kScancodeZ, true);
  key(kScancodeZ, false);
  CHILD_CHECK(reads(1) == (std::vector<uint16_t>{0}));
  sCapturing = 0;
  CHILD_CHECK(reads(2) == (std::vector<uint16_t>{0, 0}));
}

}  // namespace
