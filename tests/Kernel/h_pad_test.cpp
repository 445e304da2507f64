// The pad service: button, repeat and direction words from pad records the tests write (as the
// tick's packet evaluation leaves them), the vibration step tick by tick, and the per-tick poll
// while the console pad calls have no body (their traps continue and report no pad).
#include "Kernel/h_pad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "kernel_main_fixture.h"
#include "platform/pad/pad_read.h"

namespace {

// The data store's flag 387 as the tests set it; every flag asked for is noted.
struct Flags {
  int32_t vibration = 1;
  std::vector<int32_t> asked;
};
Flags* flags = nullptr;
int32_t read_flag(int32_t flag) {
  flags->asked.push_back(flag);
  return flag == 387 ? flags->vibration : 0;
}

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    flags = &flags_;
    H_Pad_UseFlagReader(read_flag);
    H_Pad_StopRumble();
  }
  void TearDown() override {
    H_Pad_UseFlagReader(nullptr);
    flags = nullptr;
  }

  // One tick of port `port` as the packet evaluation leaves the record, then the button states.
  static HPadRecord* tick(int port, uint16_t held, uint8_t lx = 0x80, uint8_t ly = 0x80) {
    HPadRecord* pad = H_Pad_WorkRecord(port);
    pad->previous = pad->held;
    pad->dirPrevious = pad->dir;
    pad->held = held;
    pad->leftX = lx;
    pad->leftY = ly;
    H_Pad_UpdateButtonStates(port);
    return pad;
  }

  Flags flags_;
};

TEST_F(PadTest, HeldCrossRepeatsAtThePressThenSevenTicksLaterThenEveryThree) {
  std::vector<int> repeats, presses;
  for (int t = 0; t < 20; ++t) {
    const HPadRecord* pad = tick(0, kPadCross);
    if (pad->repeat & kPadCross) repeats.push_back(t);
    if (pad->pressed & kPadCross) presses.push_back(t);
    EXPECT_EQ(pad->repeat & ~kPadCross, 0) << t;
  }
  EXPECT_EQ(repeats, (std::vector<int>{0, 7, 10, 13, 16, 19}));
  EXPECT_EQ(presses, (std::vector<int>{0}));
  // Released and pressed again: the delay starts over.
  tick(0, 0);
  repeats.clear();
  for (int t = 0; t < 11; ++t)
    if (tick(0, kPadCross)->repeat & kPadCross) repeats.push_back(t);
  EXPECT_EQ(repeats, (std::vector<int>{0, 7, 10}));
}

TEST_F(PadTest, SelectStartL3AndR3NeverRepeat) {
  const uint16_t bits = kPadSelect | kPadStart | kPadL3 | kPadR3;
  EXPECT_EQ(tick(0, bits)->repeat, bits);
  for (int t = 1; t < 12; ++t) EXPECT_EQ(tick(0, bits)->repeat, 0) << t;
}

TEST_F(PadTest, TheLeftStickCountsAsADirectionOnlyBeyond64And192) {
  struct Case {
    uint8_t x, y;
    uint16_t dir;
  };
  const Case cases[] = {
      {63, 0x80, kPadLeft}, {64, 0x80, 0},   {192, 0x80, 0}, {193, 0x80, kPadRight},
      {0x80, 63, kPadUp},   {0x80, 64, 0},   {0x80, 192, 0}, {0x80, 193, kPadDown},
      {0, 255, kPadLeft | kPadDown},
  };
  for (const Case& c : cases) {
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    const HPadRecord* pad = tick(0, 0, c.x, c.y);
    EXPECT_EQ(pad->dir, c.dir) << int(c.x) << "," << int(c.y);
    EXPECT_EQ(pad->dirPressed, c.dir);
    EXPECT_EQ(pad->dirRepeat, c.dir);
    EXPECT_EQ(pad->held, 0);  // the stick never reaches the button word
  }
}

TEST_F(PadTest, FaceButtonsEnterTheDirectionWordButThePadsDirectionsDoNot) {
  const HPadRecord* pad = tick(0, kPadTriangle | kPadUp | kPadStart);
  EXPECT_EQ(pad->held, kPadTriangle | kPadUp | kPadStart);
  EXPECT_EQ(pad->pressed, kPadTriangle | kPadUp | kPadStart);
  EXPECT_EQ(pad->dir, kPadTriangle);
  EXPECT_EQ(pad->dirPressed, kPadTriangle);
  pad = tick(0, kPadTriangle | kPadCircle | kPadCross | kPadSquare);
  EXPECT_EQ(pad->dir, kPadTriangle | kPadCircle | kPadCross | kPadSquare);
  EXPECT_EQ(pad->dirPressed, kPadCircle | kPadCross | kPadSquare);
}

// A direction on the pad, on the stick or on both (as the host read gives every d-pad direction)
// repeats 7 ticks after its press and every 3 ticks on, in the words that hold it: the two words
// share one counter, which steps once a tick.
TEST_F(PadTest, ADirectionOnThePadTheStickOrBothRepeatsSevenTicksOnThenEveryThree) {
  struct Case {
    const char* what;
    uint16_t held;
    uint8_t ly;
    std::vector<int> button, direction;
  };
  const Case cases[] = {
      {"the pad", kPadUp, 0x80, {0, 7, 10, 13}, {}},
      {"the stick", 0, 0, {}, {0, 7, 10, 13}},
      {"both", kPadUp, 0, {0, 7, 10, 13}, {0, 7, 10, 13}},
  };
  for (const Case& c : cases) {
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    std::vector<int> button, direction;
    for (int t = 0; t < 14; ++t) {
      const HPadRecord* pad = tick(0, c.held, 0x80, c.ly);
      if (pad->repeat & kPadUp) button.push_back(t);
      if (pad->dirRepeat & kPadUp) direction.push_back(t);
    }
    EXPECT_EQ(button, c.button) << c.what;
    EXPECT_EQ(direction, c.direction) << c.what;
  }
  // The stick held, then the pad pressed too: the press starts the delay over for both.
  std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
  for (int t = 0; t < 5; ++t) tick(0, 0, 0x80, 0);
  std::vector<int> both;
  for (int t = 0; t < 11; ++t)
    if ((tick(0, kPadUp, 0x80, 0)->repeat | H_Pad_WorkRecord(0)->dirRepeat) & kPadUp) both.push_back(t);
  EXPECT_EQ(both, (std::vector<int>{0, 7, 10}));
}

TEST_F(PadTest, APatternOfOneTickOnAndOneOffRunsItsTotalThenStopsAtTheNextTick) {
  ASSERT_EQ(H_Pad_StartRumblePattern(10, 200, 1, 1), 1);
  EXPECT_EQ(flags_.asked, (std::vector<int32_t>{387}));
  const uint16_t want[] = {200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 200, 0, 0};
  const HPadRecord* pad = H_Pad_WorkRecord(0);
  for (int t = 0; t < 13; ++t) {
    H_Pad_UpdateRumble();
    EXPECT_EQ(pad->actLevel[0], want[t]) << "tick " << t;
    EXPECT_EQ(pad->actLevel[1], want[t]) << "tick " << t;
  }
}

TEST_F(PadTest, OnlyTheLowByteOfTheIntensityDrivesTheMotors) {
  ASSERT_EQ(H_Pad_StartRumblePattern(5, 0x1FF, 3, 3), 1);
  H_Pad_UpdateRumble();
  EXPECT_EQ(H_Pad_WorkRecord(0)->actLevel[0], 0xFF);
}

TEST_F(PadTest, WithVibrationOffAStartChangesNothing) {
  ASSERT_EQ(H_Pad_StartRumblePattern(10, 100, 2, 2), 1);
  H_Pad_UpdateRumble();
  ASSERT_EQ(H_Pad_WorkRecord(0)->actLevel[0], 100);
  flags_.vibration = 0;
  EXPECT_EQ(H_Pad_StartRumblePattern(10, 250, 0, 0), 0);
  // The pattern playing goes on as it was: on for 3 ticks, then off.
  const uint16_t want[] = {100, 100, 0, 0, 0, 100};
  for (uint16_t w : want) {
    H_Pad_UpdateRumble();
    EXPECT_EQ(H_Pad_WorkRecord(0)->actLevel[0], w);
  }
  // From idle, a refused start leaves the motors off.
  H_Pad_StopRumble();
  EXPECT_EQ(H_Pad_StartRumblePattern(10, 250, 0, 0), 0);
  for (int t = 0; t < 3; ++t) {
    H_Pad_UpdateRumble();
    EXPECT_EQ(H_Pad_WorkRecord(0)->actLevel[0], 0);
  }
}

TEST_F(PadTest, StopSilencesTheMotorsAtOnceAndANewPatternReplacesThePlayingOne) {
  ASSERT_EQ(H_Pad_StartRumblePattern(100, 90, 5, 5), 1);
  H_Pad_UpdateRumble();
  H_Pad_UpdateRumble();
  ASSERT_EQ(H_Pad_WorkRecord(0)->actLevel[0], 90);
  H_Pad_StopRumble();
  EXPECT_EQ(H_Pad_WorkRecord(0)->actLevel[0], 0);
  EXPECT_EQ(H_Pad_WorkRecord(0)->actLevel[1], 0);
  H_Pad_UpdateRumble();
  EXPECT_EQ(H_Pad_WorkRecord(0)->actLevel[0], 0);

  ASSERT_EQ(H_Pad_StartRumblePattern(100, 90, 5, 5), 1);
  H_Pad_UpdateRumble();
  ASSERT_EQ(H_Pad_StartRumblePattern(100, 40, 0, 0), 1);
  H_Pad_UpdateRumble();  // the new pattern starts with its motors on
  EXPECT_EQ(H_Pad_WorkRecord(0)->actLevel[0], 40);
  H_Pad_UpdateRumble();
  EXPECT_EQ(H_Pad_WorkRecord(0)->actLevel[0], 0);
}

// ---- The poll over the emulated pad of port 0 (port 1 is always absent) ----

using namespace kernel_main_test;
using Events = std::vector<std::string>;

// SDL's dummy video driver makes no window: the pad layer's start-up fails the same way with or
// without a display, and the pad answers from the scripted sources alone.
void start_kernel_without_window() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  start_kernel();
}

void InitOpensBothPortsAndAsksForAnalogLockedMode() {
  start_kernel_without_window();
  memset(qz_g2h(kwln::kWorkPads), 0xAB, kwln::kPadArraySize);
  memset(qz_g2h(kwln::kPads), 0xAB, kwln::kPadArraySize);
  const Events got = events(stderr_of([] { H_Pad_Init(); }));
  KERNEL_CHILD_EXPECT_EVENTS(got, (Events{}));
  for (int port = 0; port < 2; ++port) {
    const HPadRecord* pad = H_Pad_WorkRecord(port);
    CHILD_CHECK(pad->mode == 0 && pad->state == kPadStateSetup && pad->requestedMode == 3);
    CHILD_CHECK(pad->port == port && pad->slot == 0);
    CHILD_CHECK(pad->held == 0 && pad->actLevel[0] == 0);
  }
  const uint8_t* task_pads = static_cast<const uint8_t*>(qz_g2h(kwln::kPads));
  for (uint32_t i = 0; i < kwln::kPadArraySize; ++i) CHILD_CHECK(task_pads[i] == 0);
  _exit(0);
}
TEST(PadPoll, InitOpensBothPortsAndAsksForAnalogLockedMode) {
  expect_child_passes(InitOpensBothPortsAndAsksForAnalogLockedMode);
}

void Port0LeavesSetUpForAnalogModeWhilePort1ReadsNeutral() {
  start_kernel_without_window();
  H_Pad_Init();
  // Stale input in both records, and motor levels the first vibration step clears.
  for (int port = 0; port < 2; ++port) {
    HPadRecord* pad = H_Pad_WorkRecord(port);
    pad->held = pad->previous = 0x1234;
    pad->dir = pad->dirPrevious = 0x0010;
    pad->leftX = 3;
    pad->rightY = 250;
    pad->actLevel[0] = pad->actLevel[1] = 77;
  }
  const Events got = events(stderr_of([] { H_Pad_Update(); }));
  KERNEL_CHILD_EXPECT_EVENTS(got, (Events{}));
  // Port 0 answers stable and asks for analog mode; port 1 finds no pad.
  CHILD_CHECK(H_Pad_WorkRecord(0)->state == kPadStateModeChange);
  CHILD_CHECK(H_Pad_WorkRecord(1)->state == kPadStateSetup);
  for (int port = 0; port < 2; ++port) {
    const HPadRecord* pad = H_Pad_WorkRecord(port);
    CHILD_CHECK(pad->held == 0 && pad->previous == 0 && pad->pressed == 0 && pad->repeat == 0);
    CHILD_CHECK(pad->dir == 0 && pad->dirPrevious == 0 && pad->dirPressed == 0 && pad->dirRepeat == 0);
    CHILD_CHECK(pad->leftX == 0x80 && pad->leftY == 0x80 && pad->rightX == 0x80 && pad->rightY == 0x80);
  }
  // The poll writes 0xFF into the packet's status byte before it asks for the pad.
  CHILD_CHECK(*qz_guest_ptr<uint8_t>(kPadPacket) == 0xFF);
  CHILD_CHECK(H_Pad_WorkRecord(0)->actLevel[0] == 0 && H_Pad_WorkRecord(0)->actLevel[1] == 0);
  CHILD_CHECK(H_Pad_WorkRecord(1)->actLevel[0] == 77);  // vibration is port 0's alone
  _exit(0);
}
TEST(PadPoll, Port0LeavesSetUpForAnalogModeWhilePort1ReadsNeutral) {
  expect_child_passes(Port0LeavesSetUpForAnalogModeWhilePort1ReadsNeutral);
}

// Tick by tick on the kernel's frame counter: the analog mode request (9 frames), the actuator
// alignment (2 frames), then a packet every tick.
int sReads = 0;

void ThePollReachesAnAnalogPadReadEveryTick() {
  start_kernel_without_window();
  H_Pad_Init();
  // Each packet the pad hands the game is counted, with cross held (active low).
  qzpc_pad_set_packet_hook([](uint8_t* p, int) {
    ++sReads;
    p[3] &= static_cast<uint8_t>(~0x40);
  });
  uint32_t frame = kwln::word(kwln::kFrameCounter);
  int first_read = -1;
  for (int tick = 0; tick < 20; ++tick) {
    H_Pad_Update();
    if (first_read < 0 && sReads > 0) first_read = tick;
    kwln::set_word(kwln::kFrameCounter, ++frame);
  }
  if (first_read != 13) fprintf(stderr, "first read at tick %d\n", first_read);
  CHILD_CHECK(first_read == 13);
  CHILD_CHECK(sReads == 20 - 13);
  const HPadRecord* pad = H_Pad_WorkRecord(0);
  CHILD_CHECK(pad->state == kPadStateRunning);
  CHILD_CHECK(pad->held == 0x0040 && pad->leftX == 0x80 && pad->rightY == 0x80);
  CHILD_CHECK(H_Pad_WorkRecord(1)->state == kPadStateSetup && H_Pad_WorkRecord(1)->held == 0);
  qzpc_pad_set_packet_hook(nullptr);
  _exit(0);
}
TEST(PadPoll, ThePollReachesAnAnalogPadReadEveryTick) { expect_child_passes(ThePollReachesAnAnalogPadReadEveryTick); }

}  // namespace
