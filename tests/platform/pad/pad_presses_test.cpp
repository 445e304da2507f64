// Presses the host saw at any timing: sequences of key and gamepad-button events and reads (taps
// inside a tick and across ticks, one source of a button and two, reads with and without a tick)
// against the rule that every press the host saw is newly pressed on exactly one tick, no press is
// made that the host did not see and every release is seen; a press between two reads carries its
// pressure. Key events are queued as SDL queues them (SDL's keyboard state, which only the video
// driver sets, stays released), the gamepad's through a virtual gamepad.
#include <iterator>
#include <string>
#include <vector>

#include "pad_fixture.h"
#include "pad_press_rule.h"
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

std::string hex(uint16_t v) {
  char t[8];
  snprintf(t, sizeof t, "%04x", v);
  return t;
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
  // A trigger pulled and let back: its button, with a whole press's pressure; one held gives the
  // pressure of its pull.
  pad.axis(kQzAxisTriggerRight, 32767);
  pad.axis(kQzAxisTriggerRight, -32768);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(buttons() == kQzPadR2 && packet()[8 + kQzPadPressureR2] == 255);
  CHILD_CHECK(reads(1) == (std::vector<uint16_t>{0}) && packet()[8 + kQzPadPressureR2] == 0);
  pad.axis(kQzAxisTriggerRight, 1);  // 16,384
  CHILD_CHECK(reads(1) == (std::vector<uint16_t>{kQzPadR2}) && packet()[8 + kQzPadPressureR2] == 127);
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
  // A key held when the capture ends keeps the fence standing until it is let go, and its press
  // stays the settings screen's.
  sCapturing = 1;
  key(kScancodeZ, true);
  CHILD_CHECK(reads(1) == (std::vector<uint16_t>{0}));
  sCapturing = 0;
  qzpc_pad_settings_fence();
  CHILD_CHECK(reads(2) == (std::vector<uint16_t>{0, 0}) && qzpc_pad_settings_fenced());
  key(kScancodeZ, false);
  CHILD_CHECK(reads(1) == (std::vector<uint16_t>{0}) && !qzpc_pad_settings_fenced());
  CHILD_CHECK(reads(2) == (std::vector<uint16_t>{0, 0}));
}

// The sources a sequence names, with the buttons the default bindings give them.
enum class Kind { kKey, kButton, kAxis };  // a key's scancode, a gamepad button, a gamepad axis
struct Source {
  const char* name;
  Kind kind;
  int code;
  uint16_t buttons;
};
constexpr Source kSources[] = {
    {"Z", Kind::kKey, kScancodeZ, kQzPadCross},     {"X", Kind::kKey, 27, 0x2000},
    {"Up", Kind::kKey, 82, kQzPadUp},               {"W", Kind::kKey, 26, kQzPadUp},
    {"P", Kind::kKey, 19, 0},                       {"1", Kind::kKey, 30, kQzPadL2},
    {"south", Kind::kButton, kSouth, kQzPadCross},  {"dpup", Kind::kButton, 11, kQzPadUp},
    {"lt", Kind::kAxis, kQzAxisTriggerLeft, kQzPadL2}, {"rt", Kind::kAxis, kQzAxisTriggerRight, kQzPadR2},
    {"lx", Kind::kAxis, kQzAxisLeftX, 0},
};
constexpr int kFirstPadSource = 6;

// A sequence: "Z+" / "Z-" a source down or up (an axis pulled all the way and let back to rest),
// "t" a tick's read, "o" a read without a tick,
// "unplug" the gamepad pulled out; `reads` the buttons of each read in turn.
struct Sequence {
  const char* name;
  const char* steps;
  const char* reads;
};

const Sequence kSequences[] = {
    {"OneTapInsideATick", "Z+ Z- t t", "4000 0000"},
    {"TwoTapsInsideATickAreTwoPresses", "Z+ Z- Z+ Z- t t t t", "4000 0000 4000 0000"},
    {"AThirdTapWhileTwoWaitIsDropped", "Z+ Z- Z+ Z- Z+ Z- t t t t t t", "4000 0000 4000 0000 0000 0000"},
    {"ADoubleTapWhileAnEarlierPressIsShown", "Z+ Z- t Z+ Z- Z+ Z- t t t t t", "4000 0000 4000 0000 4000 0000"},
    {"ATapHeldWhileTwoWaitIsHeldOnceTheyAreHandedOut", "Z+ Z- Z+ Z- Z+ t t t t Z- t", "4000 0000 4000 4000 0000"},
    // 24 taps over 12 ticks (Cross mashed at 8 taps a second at 4 frames a second): the ticks after
    // the last tap hand out the two presses that wait, and nothing more.
    {"ABurstOf24TapsOver12TicksLeavesTwoPressesAfterTheLastTap",
     "Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t Z+ Z- Z+ Z- t t t t t t t",
     "4000 0000 4000 0000 4000 0000 4000 0000 4000 0000 4000 0000 4000 0000 4000 0000 0000 0000"},
    {"ATapThenAPressHeldAcrossTicks", "Up+ Up- t Up+ t t Up- t", "0010 0000 0010 0000"},
    {"AKeyHeldAcrossTicks", "Z+ t t t Z- t t", "4000 4000 4000 0000 0000"},
    {"ReleasedAndPressedAgainWhileShownHeld", "Z+ t Z- Z+ t t Z- t", "4000 0000 4000 0000"},
    {"TwoButtonsTappedTogether", "Z+ X+ Z- X- Z+ Z- t t t t", "6000 0000 4000 0000"},
    {"ASecondKeyTappedWhileTheFirstHoldsTheButton", "Up+ t W+ W- t W+ W- W+ W- t t Up- t", "0010 0010 0010 0010 0000"},
    {"TwoKeysOfAButtonReleasedInTurn", "Up+ t W+ t Up- t W- t", "0010 0010 0010 0000"},
    {"AKeyAndAGamepadButtonOfOneButton", "Z+ t south+ south- t south+ t Z- t south- t", "4000 4000 4000 4000 0000"},
    {"AGamepadButtonTappedTwiceInsideATick", "south+ south- south+ south- t t t t", "4000 0000 4000 0000"},
    {"TheGamepadsDpadAndAnArrowKey", "dpup+ Up+ t dpup- t Up- t", "0010 0010 0000"},
    // Presses made while the game reads without ticks (a load): two wait for the ticks after it.
    {"TapsDuringReadsWithoutATick", "Z+ Z- o Z+ Z- o Z+ Z- o Z+ Z- o t t t t t",
     "4000 4000 4000 4000 4000 0000 4000 0000 0000"},
    {"AReadWithoutATickShowsAPressAndLeavesIt", "Z+ Z- o o t t", "4000 4000 4000 0000"},
    {"ReadsWithoutATickBetweenTheTicksOfTwoTaps", "Z+ Z- Z+ Z- o t o t o t t", "4000 4000 0000 0000 4000 4000 0000"},
    {"AHeldKeyOverReadsWithoutATick", "Z+ o t o t Z- o t", "4000 4000 4000 4000 0000 0000"},
    {"AnUnboundKeyIsNoPress", "P+ P- t P+ t P- t", "0000 0000 0000"},
    // The triggers press L2 and R2 as the buttons press theirs; a stick is no button.
    {"ATriggerPulledAndLetBackBetweenTwoReads", "lt+ lt- t t rt+ rt- t t", "0100 0000 0200 0000"},
    {"ATriggerPulledTwiceInsideATick", "rt+ rt- rt+ rt- t t t t", "0200 0000 0200 0000"},
    {"ATriggerHeldAcrossTicks", "lt+ t t lt- t", "0100 0100 0000"},
    {"ATriggerAndTheKeyOfItsButton", "lt+ t 1+ 1- t lt- t 1+ lt+ lt- t 1- t", "0100 0100 0000 0100 0000"},
    {"AStickIsNoButton", "lx+ lx- t lx+ t lx- t", "0000 0000 0000"},
    {"AGamepadUnpluggedWhileItHoldsAButton", "south+ t unplug t", "4000 0000"},
    {"AGamepadUnpluggedWhileItHoldsATrigger", "lt+ t unplug t", "0100 0000"},
};

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t j = text.find(' ', i);
    const size_t end = j == std::string::npos ? text.size() : j;
    if (end > i) out.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// Plays a sequence through the pad read; what it read, and what broke the rule, to standard error.
void play(const Sequence& q) {
  open_port0();
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  set_frame(9);
  VirtualPad* pad = new VirtualPad;
  CHILD_CHECK(read_pad() == 32 && qzpc_pad_gamepad() != nullptr);
  PadPressRule rule;
  std::string got, broke;
  auto source = [&](int i, bool down) {
    const Source& s = kSources[i];
    if (s.kind == Kind::kKey) key(s.code, down);
    else if (s.kind == Kind::kButton) pad->button(s.code, down);
    else pad->axis(s.code, down ? 32767 : s.code >= kQzAxisTriggerLeft ? -32768 : 0);
    rule.event(i, s.buttons, down);
  };
  auto tick = [&](bool record) {
    qz_dt_ticks = 1;
    CHILD_CHECK(read_pad() == 32);
    if (record) got += (got.empty() ? "" : " ") + hex(buttons());
    broke += rule.tick(buttons());
  };
  for (const std::string& w : words(q.steps)) {
    if (w == "t") {
      tick(true);
    } else if (w == "o") {
      qz_dt_ticks = 0;
      CHILD_CHECK(read_pad() == 32);
      got += (got.empty() ? "" : " ") + hex(buttons());
      broke += rule.overlay(buttons());
    } else if (w == "unplug") {
      pad->unplug();
      rule.release_range(kFirstPadSource, 99);
    } else {
      int i = 0;
      while (i < int(std::size(kSources)) && w.substr(0, w.size() - 1) != kSources[i].name) ++i;
      CHILD_CHECK(i < int(std::size(kSources)) && (w.back() == '+' || w.back() == '-'));
      source(i, w.back() == '+');
    }
  }
  // Every source let go: what waits is handed out, and the rule's counts meet.
  for (int i = 0; i < int(std::size(kSources)); ++i)
    if (i < kFirstPadSource || qzpc_pad_gamepad()) source(i, false);
  for (int n = rule.ticks_to_settle(); n > 0; --n) tick(false);
  broke += rule.settled();
  if (got != q.reads || !broke.empty()) {
    fprintf(stderr, "%s\n  reads %s\n  want  %s\n  %s\n", q.steps, got.c_str(), q.reads, broke.c_str());
    fflush(stderr);
    _exit(1);
  }
}

void PrintTo(const Sequence& q, std::ostream* os) { *os << q.steps; }

class PadPressSequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(PadPressSequences, EveryPressIsNewlyPressedOnOneTickAndEveryReleaseIsSeen) {
  const ChildRun r = child_with_stderr([] {
    child_start();
    QzpcEeFloatModeScope console;
    play(GetParam());
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Table, PadPressSequences, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& i) { return std::string(i.param.name); });

}  // namespace
