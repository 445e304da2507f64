// The pad read from a real SDL gamepad: virtual joysticks of the gamepad type, plugged in and out
// while the pad runs, through the bindings into scePadRead's packet.
#include "pad_fixture.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/update_rate.h"
#include "platform/sdl/window.h"
#include "platform/settings/settings_screen.h"
#include "script_state_planter.h"
#include "temp_dir.h"

using namespace pad_test;

namespace {

constexpr int kSouth = 0, kBack = 4, kStart = 6, kLeftShoulder = 9, kDpadLeft = 13;

// The settings file of the run: [input] with `lines`.
void settings(const TempDir& dir, const std::string& lines) {
  setenv("QZPC_CONFIG", dir.write("vantrel.ini", "[input]\n" + lines).c_str(), 1);
}

// Opens port 0 in analog mode and plugs in a gamepad that the next read opens.
VirtualPad* start_with_pad() {
  open_port0();
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  set_frame(9);
  VirtualPad* pad = new VirtualPad;
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(qzpc_pad_gamepad() != nullptr);
  return pad;
}

PAD_CHILD_TEST(PadGamepad, APadPluggedInWhileRunningIsOpenedAndItsRemovalNoticed) {
  open_port0();
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(packet()[6] == 0x80 && packet()[4] == 0x80);
  VirtualPad pad;
  std::string err = stderr_of([] { CHILD_CHECK(read_pad() == 32); });
  CHILD_CHECK(err.find("qzpc pad: gamepad Vantrel test gamepad\n") != std::string::npos);
  // Sticks at rest inside the dead zone of 0.
  for (int i = 4; i < 8; ++i) CHILD_CHECK(packet()[i] == 0x7F);
  CHILD_CHECK(buttons() == 0);
  pad.unplug();
  err = stderr_of([] { CHILD_CHECK(read_pad() == 32); });
  CHILD_CHECK(err.find("qzpc pad: gamepad removed\n") != std::string::npos);
  CHILD_CHECK(qzpc_pad_gamepad() == nullptr);
  for (int i = 4; i < 8; ++i) CHILD_CHECK(packet()[i] == 0x80);
}

PAD_CHILD_TEST(PadGamepad, ButtonsAndTriggersReachThePacketWithTheirPressures) {
  VirtualPad* pad = start_with_pad();
  pad->button(kSouth, true);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0x4000);
  CHILD_CHECK(packet()[8 + 6] == 255);
  pad->button(kSouth, false);
  // Raw 1 is the trigger value 16,384 on SDL's gamepad scale.
  pad->axis(kQzAxisTriggerLeft, 1);
  CHILD_CHECK(qz_sdl_gamepad_axis(qzpc_pad_gamepad(), kQzAxisTriggerLeft) == 16384);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0x0100);
  CHILD_CHECK(packet()[8 + 10] == 127);
  pad->axis(kQzAxisTriggerLeft, -32768);
  CHILD_CHECK(qz_sdl_gamepad_axis(qzpc_pad_gamepad(), kQzAxisTriggerLeft) == 0);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0);
  CHILD_CHECK(packet()[8 + 10] == 0);
  // The d-pad button moves a centred left stick.
  pad->button(kDpadLeft, true);
  pad->axis(kQzAxisLeftX, 0);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0x0080 && packet()[6] == 0 && packet()[8 + 1] == 255);
  pad->axis(kQzAxisLeftX, 20000);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0x0080 && packet()[6] == 231);
}

PAD_CHILD_TEST(PadGamepad, StickAxesBecomeTheSameBytesAsTheConversion) {
  VirtualPad* pad = start_with_pad();
  const int table[][2] = {{24637, 255}, {24636, 254}, {16384, 212}, {100, 128}, {1, 127},
                          {0, 127},     {-100, 127},  {-16384, 43}, {-24637, 0}};
  for (const auto& row : table) {
    pad->axis(kQzAxisLeftX, row[0]);
    pad->axis(kQzAxisRightY, row[0]);
    pad->axis(kQzAxisLeftY, 30000);  // out of the dead zone in every row
    CHILD_CHECK(read_pad() == 32);
    CHILD_CHECK(packet()[6] == row[1]);
    CHILD_CHECK(packet()[7] == 255);
    if (row[0] != 0 && row[0] != 1 && row[0] != -100) CHILD_CHECK(packet()[5] == row[1]);
  }
}

PAD_CHILD_TEST(PadGamepad, TheDeadZoneAppliesToSticksAndTriggers) {
  TempDir dir;
  settings(dir, "deadzone = 50\n");
  VirtualPad* pad = start_with_pad();
  pad->axis(kQzAxisLeftX, 20000);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(packet()[6] == 231 && packet()[7] == 127);
  pad->axis(kQzAxisLeftX, 16000);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(packet()[6] == 127);
  pad->axis(kQzAxisTriggerLeft, 1);  // 16,384: just past 16,383
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0x0100);
  pad->axis(kQzAxisTriggerLeft, -1);  // 16,383
  CHILD_CHECK(qz_sdl_gamepad_axis(qzpc_pad_gamepad(), kQzAxisTriggerLeft) == 16383);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0);
}

PAD_CHILD_TEST(PadGamepad, AShoulderBoundToL2PressesL1AndL2AndTheTriggerStillDrivesL2) {
  TempDir dir;
  settings(dir, "pad.l2 = leftshoulder\n");
  VirtualPad* pad = start_with_pad();
  pad->button(kLeftShoulder, true);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == (0x0400 | 0x0100));
  CHILD_CHECK(packet()[8 + 8] == 255 && packet()[8 + 10] == 255);
  pad->button(kLeftShoulder, false);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0);
  pad->axis(kQzAxisTriggerLeft, 1);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0x0100 && packet()[8 + 10] == 127);
}

PAD_CHILD_TEST(PadGamepad, HoldingCrossForTenReadsLogsItsMaskOnceAndTheReleaseOnce) {
  VirtualPad* pad = start_with_pad();
  pad->button(kSouth, true);
  std::string err = stderr_of([] {
    for (int i = 0; i < 10; ++i) CHILD_CHECK(read_pad() == 32 && buttons() == 0x4000);
  });
  CHILD_CHECK(err == "qzpc pad: port0 buttons 0x4000\n");
  pad->button(kSouth, false);
  err = stderr_of([] {
    for (int i = 0; i < 3; ++i) CHILD_CHECK(read_pad() == 32 && buttons() == 0);
  });
  CHILD_CHECK(err == "qzpc pad: port0 buttons 0x0000\n");
}

int sCapturing = 0;

PAD_CHILD_TEST(PadGamepad, TheSettingsScreenWithholdsInputUntilEverythingIsReleased) {
  VirtualPad* pad = start_with_pad();
  qzpc_pad_set_settings_hooks(nullptr, [] { return sCapturing; }, nullptr, nullptr);
  sCapturing = 1;
  pad->button(kSouth, true);
  for (int i = 0; i < 3; ++i) {
    CHILD_CHECK(read_pad() == 32);
    CHILD_CHECK(buttons() == 0 && packet()[8 + 6] == 0 && packet()[6] == 0x80);
  }
  // Capture over, but south is still held: the fence stands.
  sCapturing = 0;
  qzpc_pad_settings_fence();
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0 && qzpc_pad_settings_fenced());
  pad->button(kSouth, false);
  pad->axis(kQzAxisRightX, -16001);  // a stick this far out is held too
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(qzpc_pad_settings_fenced());
  pad->axis(kQzAxisRightX, -16000);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0 && !qzpc_pad_settings_fenced());
  pad->button(kSouth, true);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0x4000);
}

// The fence counts a trigger as held only at 16,001 or more: one resting short of that, though past
// the dead zone of 0, lets the fence clear, and the game then gets the trigger as the read maps it.
PAD_CHILD_TEST(PadGamepad, ATriggerRestingShortOfTheFencesThresholdLetsTheFenceClear) {
  VirtualPad* pad = start_with_pad();
  struct Row {
    int axis;
    int raw;       // the virtual pad's raw value
    int value;     // the trigger's value on SDL's gamepad scale
    bool fenced;   // whether the fence stands
  };
  const Row rows[] = {
      {kQzAxisTriggerLeft, -30000, 1383, false}, {kQzAxisTriggerRight, -30000, 1383, false},
      {kQzAxisTriggerLeft, -766, 16000, false},  {kQzAxisTriggerRight, -766, 16000, false},
      {kQzAxisTriggerLeft, -765, 16001, true},   {kQzAxisTriggerRight, -765, 16001, true},
  };
  for (const Row& row : rows) {
    pad->axis(row.axis, row.raw);
    CHILD_CHECK(qz_sdl_gamepad_axis(qzpc_pad_gamepad(), row.axis) == row.value);
    qzpc_pad_settings_fence();
    CHILD_CHECK(read_pad() == 32);
    CHILD_CHECK(buttons() == 0);
    CHILD_CHECK(qzpc_pad_settings_fenced() == (row.fenced ? 1 : 0));
    if (!row.fenced) {
      const uint16_t bit = row.axis == kQzAxisTriggerLeft ? 0x0100 : 0x0200;
      CHILD_CHECK(read_pad() == 32);
      CHILD_CHECK(buttons() == bit);
      CHILD_CHECK(packet()[8 + (row.axis == kQzAxisTriggerLeft ? 10 : 11)] == row.value * 255 / 32767);
    }
    pad->axis(row.axis, -32768);
    qzpc_pad_settings_fence_clear();
    CHILD_CHECK(read_pad() == 32);
    CHILD_CHECK(buttons() == 0);
  }
}

// What the gamepad holds as it opens (a trigger pulled, a button held, with no event to tell of
// them) is held from the read that opens it, with no press of its own: when it is let go, the next
// press of it is a press again.
PAD_CHILD_TEST(PadGamepad, ATriggerPulledAndAButtonHeldAsTheGamepadOpensAreHeld) {
  open_port0();
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  set_frame(9);
  CHILD_CHECK(read_pad() == 32);
  VirtualPad pad;
  pad.axis(kQzAxisTriggerRight, 1);
  pad.button(kSouth, true);
  CHILD_CHECK(qzpc_pad_gamepad() == nullptr);
  for (int i = 0; i < 3; ++i) {
    CHILD_CHECK(read_pad() == 32);
    CHILD_CHECK(qzpc_pad_gamepad() != nullptr);
    CHILD_CHECK(buttons() == (0x0200 | 0x4000));
    CHILD_CHECK(packet()[8 + 11] == 127 && packet()[8 + 6] == 255);
  }
  pad.axis(kQzAxisTriggerRight, -32768);
  pad.button(kSouth, false);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0);
  pad.button(kSouth, true);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0x4000);
  // Unplugged and plugged in again while held: held again, from the read that opens it.
  pad.unplug();
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(qzpc_pad_gamepad() == nullptr && buttons() == 0);
  VirtualPad again;
  again.button(kSouth, true);
  again.axis(kQzAxisTriggerLeft, 1);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(qzpc_pad_gamepad() != nullptr && buttons() == (0x4000 | 0x0100));
  // Opened by a read without a tick and let go before the tick's read: the hold had no press of
  // its own to hand out.
  again.unplug();
  CHILD_CHECK(read_pad() == 32 && qzpc_pad_gamepad() == nullptr);
  VirtualPad third;
  third.button(kSouth, true);
  third.axis(kQzAxisTriggerLeft, 1);
  qz_dt_ticks = 0;
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(qzpc_pad_gamepad() != nullptr && buttons() == (0x4000 | 0x0100));
  third.button(kSouth, false);
  third.axis(kQzAxisTriggerLeft, -32768);
  qz_dt_ticks = 1;
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0);
}

// The tooling clock of the walk's case: one frame a read.
uint32_t sFrames = 0;
uint32_t frame_clock() { return sFrames; }

// Back and Start held on a gamepad ask for the settings screen once the hold reaches 600 ms: the
// program's walk to the Config page starts (from the story list, whose state the case plants) and
// its Cross reaches the game while both are still held and the fence their hold raised stands.
// The held buttons stay withheld; once both are let go the fence clears and the pad is the
// player's again.
PAD_CHILD_TEST(PadGamepad, BackAndStartHeldStartTheWalkWhosePressesPassTheFenceOfTheHold) {
  setenv("QZPC_SETTINGS_TEST", "1", 1);
  ScriptStatePlanter planter;
  planter.title(17);
  qzpc_pad_autopress_set_clock(frame_clock);
  VirtualPad* pad = start_with_pad();
  qzpc_pad_set_settings_hooks(nullptr, qz_settings_model_capturing, qz_settings_active, qz_settings_pad);
  pad->button(kBack, true);
  pad->button(kStart, true);
  const uint64_t held_from = qz_sdl_ticks_ms();
  while (!qzpc_input_macro_running() && qz_sdl_ticks_ms() - held_from < 5000) {
    ++sFrames;
    CHILD_CHECK(read_pad() == 32);
    CHILD_CHECK(buttons() == 0);
  }
  CHILD_CHECK(qzpc_input_macro_running());
  CHILD_CHECK(qz_sdl_ticks_ms() - held_from >= 600);
  // The walk waits three frames for the list, then holds Cross for three.
  int cross = 0;
  for (int i = 0; i < 12; ++i) {
    ++sFrames;
    CHILD_CHECK(read_pad() == 32);
    CHILD_CHECK((buttons() & ~0x4000) == 0);
    cross += buttons() == 0x4000;
  }
  CHILD_CHECK(cross == 3);
  CHILD_CHECK(qzpc_pad_settings_fenced());
  pad->button(kBack, false);
  pad->button(kStart, false);
  ++sFrames;
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(!qzpc_pad_settings_fenced());
  pad->button(kSouth, true);
  ++sFrames;
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == 0x4000);
}

}  // namespace
