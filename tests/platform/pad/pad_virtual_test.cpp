// The virtual test pad of the "virtual" input mode: its start-up errors, the stick pattern of
// QZPC_PAD_VIRTUAL and the manual feed, each through SDL's real gamepad mapping into scePadRead's
// packet (offscreen driver).
#include <gmock/gmock.h>

#include "pad_fixture.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_tooling.h"
#include "platform/pad/pad_window.h"
#include "temp_dir.h"

using namespace pad_test;
using ::testing::HasSubstr;

namespace {

uint32_t sClock = 0;
uint32_t test_clock() { return sClock; }

// Virtual mode with `pattern` (null: QZPC_PAD_VIRTUAL unset) and the tooling clock.
void virtual_mode(const char* pattern, bool settings_test = false) {
  setenv("QZPC_INPUT", "virtual", 1);
  if (pattern) setenv("QZPC_PAD_VIRTUAL", pattern, 1);
  else unsetenv("QZPC_PAD_VIRTUAL");
  if (settings_test) setenv("QZPC_SETTINGS_TEST", "1", 1);
  else unsetenv("QZPC_SETTINGS_TEST");
  qzpc_pad_autopress_set_clock(test_clock);
}

// Reads port 0 (analog) at a clock value.
void read_at(uint32_t clock) {
  sClock = clock;
  CHILD_CHECK(read_pad() == 32);
}

void open_analog() {
  open_port0();
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  set_frame(9);
}

// ---- Start-up ----

struct StartCase {
  const char* pattern;
  int status;
  const char* line;
};

TEST(PadVirtualStart, TheStartUpChecksQzpcPadVirtual) {
  const StartCase cases[] = {
      {nullptr, 2, "qzpc: QZPC_INPUT=virtual requires QZPC_PAD_VIRTUAL\n"},
      {"1,2,3", 2, "qzpc: QZPC_PAD_VIRTUAL needs START,X,Y,XJITTER,DPAD_UP,HZ\n"},
      {"0,40000,0,0,0,30", 2, "qzpc: QZPC_PAD_VIRTUAL needs START,X,Y,XJITTER,DPAD_UP,HZ\n"},
      {"0,0,-32769,0,0,30", 2, "qzpc: QZPC_PAD_VIRTUAL needs START,X,Y,XJITTER,DPAD_UP,HZ\n"},
      {"0,0,0,-1,0,30", 2, "qzpc: QZPC_PAD_VIRTUAL needs START,X,Y,XJITTER,DPAD_UP,HZ\n"},
      {"0,0,0,0,0,1001", 2, "qzpc: QZPC_PAD_VIRTUAL needs START,X,Y,XJITTER,DPAD_UP,HZ\n"},
      {"0,0,0,0,0,30", 0, "qzpc pad: gamepad QZPC input fixture\n"},
      {"7,-32768,32767,32767,1,1000", 0, "qzpc pad: gamepad QZPC input fixture\n"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.pattern ? c.pattern : "(unset)");
    const ChildRun r = child_with_stderr([&] {
      pad_test::child_start();
      virtual_mode(c.pattern);
      scePadInit(0);
      CHILD_CHECK(qzpc_pad_gamepad() != nullptr);
    });
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.line));
  }
}

// ---- The pattern feed ----

uint8_t lx_of(int x) {
  uint8_t bx = 0, by = 0;
  qzpc_pad_stick(x, 0, 0, &bx, &by);
  return bx;
}

PAD_CHILD_TEST(PadVirtualPattern, BeforeTheStartClockTheAxesAndButtonRestThenTheStickAndUpHold) {
  virtual_mode("10,16384,0,0,1,30");
  open_analog();
  read_at(5);
  CHILD_CHECK(buttons() == 0 && packet()[6] == 127 && packet()[7] == 127);
  read_at(10);
  // x = 16,384 gives 212; the d-pad flag presses up, which also moves the centred y to 0.
  CHILD_CHECK(buttons() == 0x0010 && packet()[6] == 212 && packet()[7] == 0 && packet()[8 + 2] == 255);
  // The triggers rest unpressed.
  CHILD_CHECK(packet()[8 + 10] == 0 && packet()[8 + 11] == 0);
  read_at(11);
  CHILD_CHECK(buttons() == 0x0010 && packet()[6] == 212);
}

// The x axis the packets show over clocks 0..5 at a rate, with jitter 8,253 around 16,384.
std::string xs_at_rate() {
  std::string out;
  for (uint32_t clock = 0; clock < 6; ++clock) {
    read_at(clock);
    const uint8_t lx = packet()[6];
    out += lx == lx_of(16384 - 8253) ? '-' : lx == 212 ? '0' : lx == 255 ? '+' : '?';
  }
  return out;
}

PAD_CHILD_TEST(PadVirtualPattern, Rate30MakesOneUpdateAClockFrameAndTheJitterAlternates) {
  virtual_mode("0,16384,0,8253,0,30");
  open_analog();
  const std::string xs = xs_at_rate();
  if (xs != "-0+-0+") fprintf(stderr, "x pattern %s\n", xs.c_str());
  CHILD_CHECK(xs == "-0+-0+");
}

PAD_CHILD_TEST(PadVirtualPattern, Rate60MakesTwoUpdatesAClockFrame) {
  virtual_mode("0,16384,0,8253,0,60");
  open_analog();
  // The second update of each frame is the one the packet shows: u = 1, 3, 5, 7, 9, 11.
  const std::string xs = xs_at_rate();
  if (xs != "0-+0-+") fprintf(stderr, "x pattern %s\n", xs.c_str());
  CHILD_CHECK(xs == "0-+0-+");
}

PAD_CHILD_TEST(PadVirtualPattern, Rate15UpdatesEverySecondFrame) {
  virtual_mode("0,16384,0,8253,0,15");
  open_analog();
  const std::string xs = xs_at_rate();
  if (xs != "--00++") fprintf(stderr, "x pattern %s\n", xs.c_str());
  CHILD_CHECK(xs == "--00++");
}

PAD_CHILD_TEST(PadVirtualPattern, ReadsWithOneClockValueFeedOnce) {
  virtual_mode("0,16384,0,8253,0,30");
  open_analog();
  read_at(0);
  CHILD_CHECK(packet()[6] == lx_of(16384 - 8253));
  read_at(0);
  CHILD_CHECK(packet()[6] == lx_of(16384 - 8253));
}

PAD_CHILD_TEST(PadVirtualPattern, Rate0WithoutTheSettingsTestLeavesThePadUntouched) {
  virtual_mode("0,16384,0,0,1,0");
  open_analog();
  for (uint32_t clock : {0u, 1u, 2u}) {
    read_at(clock);
    CHILD_CHECK(buttons() == 0 && packet()[6] == 127 && packet()[7] == 127);
  }
  CHILD_CHECK(qzpc_pad_virtual_press(0x4000, 3) == -1);
}

// ---- The manual feed ----

PAD_CHILD_TEST(PadVirtualManual, PressingCrossFor3FramesShowsItAt3ClocksAndReleasesItAtThe4th) {
  virtual_mode("0,0,0,0,0,0", true);
  open_analog();
  sClock = 50;
  CHILD_CHECK(qzpc_pad_virtual_press(0x4000, 3) == 0);
  for (uint32_t clock : {50u, 51u, 52u}) {
    read_at(clock);
    CHILD_CHECK(buttons() == 0x4000 && packet()[8 + 6] == 255);
  }
  read_at(53);
  CHILD_CHECK(buttons() == 0);
  read_at(54);
  CHILD_CHECK(buttons() == 0);
  // The triggers were set to rest at start-up: no L2 or R2.
  CHILD_CHECK(packet()[8 + 10] == 0 && packet()[8 + 11] == 0);
}

PAD_CHILD_TEST(PadVirtualManual, TwoButtonsBoundToOneGamepadButtonBothPressAndBothRelease) {
  TempDir dir;
  setenv("QZPC_CONFIG", dir.write("vantrel.ini", "[input]\npad.circle = south\n").c_str(), 1);
  virtual_mode("0,0,0,0,0,0", true);
  open_analog();
  sClock = 10;
  // Cross's row comes first and is asked for; circle's later row on the same button is not, and
  // must not release it.
  CHILD_CHECK(qzpc_pad_virtual_press(0x4000, 2) == 0);
  read_at(10);
  CHILD_CHECK(buttons() == (0x4000 | 0x2000));
  read_at(11);
  CHILD_CHECK(buttons() == (0x4000 | 0x2000));
  read_at(12);
  CHILD_CHECK(buttons() == 0);
}

PAD_CHILD_TEST(PadVirtualManual, TheStickHoldsForItsFramesAndOutOfRangeValuesAreRefused) {
  virtual_mode("0,0,0,0,0,0", true);
  open_analog();
  sClock = 20;
  CHILD_CHECK(qzpc_pad_virtual_stick(40000, 0, 5) == -1);
  CHILD_CHECK(qzpc_pad_virtual_stick(0, -32769, 5) == -1);
  CHILD_CHECK(qzpc_pad_virtual_stick(16384, -16384, 2) == 0);
  read_at(20);
  CHILD_CHECK(packet()[6] == 212 && packet()[7] == 43 && buttons() == 0);
  read_at(21);
  CHILD_CHECK(packet()[6] == 212);
  read_at(22);
  CHILD_CHECK(packet()[6] == 127 && packet()[7] == 127);
  // A press replaces the stick, whose axes go back to the centre.
  sClock = 23;
  CHILD_CHECK(qzpc_pad_virtual_stick(16384, 0, 10) == 0);
  CHILD_CHECK(qzpc_pad_virtual_press(0x0010, 1) == 0);
  read_at(23);
  CHILD_CHECK(buttons() == 0x0010 && packet()[6] == 127 && packet()[7] == 0);
}

PAD_CHILD_TEST(PadVirtualManual, OutsideTheVirtualModeBothCallsAreRefused) {
  unsetenv("QZPC_INPUT");
  setenv("QZPC_SETTINGS_TEST", "1", 1);
  qzpc_pad_autopress_set_clock(test_clock);
  open_analog();
  CHILD_CHECK(qzpc_pad_virtual_press(0x4000, 3) == -1);
  CHILD_CHECK(qzpc_pad_virtual_stick(0, 0, 3) == -1);
}

PAD_CHILD_TEST(PadVirtualManual, WithoutAClockBothCallsAreRefused) {
  virtual_mode("0,0,0,0,0,0", true);
  qzpc_pad_autopress_set_clock(nullptr);
  open_analog();
  CHILD_CHECK(qzpc_pad_virtual_press(0x4000, 3) == -1);
  CHILD_CHECK(qzpc_pad_virtual_stick(0, 0, 3) == -1);
}

}  // namespace
