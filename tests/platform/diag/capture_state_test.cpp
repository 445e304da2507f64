// State capture: each case runs in a child, since the variable is read once per process and a
// missed moment ends the run. The battle state is a planted memory image read through the
// diagnostics' installable guest reader; the automated run at the end uses real guest memory.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child.h"
#include "platform/diag/diag.h"
#include "platform/runtime/guest_memory.h"
#include "platform/settings/qzpng.h"
#include "temp_dir.h"

namespace {

// Checks when a capture description matches, which frames it lets be drawn, and how a bad or
// missed one ends the process. plant_battle() fills gWords with the guest words of a battle and
// its menu, and planted() serves them to the diagnostics. A frame loop plants the state, calls
// qzpc_capture_state_flip() for that frame, and then asks wanted, gate and draw about it. Wrong
// answers inside a child come back as exit codes, and its stderr is compared word for word.
constexpr uint32_t kSlot = 0x7CE3EC;
constexpr uint32_t kBattle = 0x300000;
constexpr uint32_t kMenu = 0x310000;
constexpr uint32_t kUnits = 0x320000;

// A planted image of guest words; anything not planted is unreadable.
std::map<uint32_t, uint32_t> gWords;
int planted(uint32_t address, uint32_t* out, void*) {
  auto it = gWords.find(address);
  if (it == gWords.end()) return 0;
  *out = it->second;
  return 1;
}

// A battle whose command menu belongs to the acting unit `acting` of the chain of `units`.
void plant_battle(bool menu_up, uint32_t counter = 0, int acting = 3, int units = 8) {
  gWords.clear();
  gWords[kSlot] = kBattle;
  gWords[kBattle + 764] = menu_up ? 8 : 3;
  gWords[kBattle + 12] = 0x1000;
  gWords[kBattle + 260] = kMenu;
  gWords[kBattle + 376] = kUnits;
  // Units lie 0x1000 apart, each linking to the next through its word at 2668, and the last link
  // is 0. With acting 3 the menu's unit is 0x320000 + 0x3000 = 0x323000, three links from the
  // head.
  for (int i = 0; i < units; ++i) gWords[kUnits + i * 0x1000 + 2668] = i + 1 < units ? kUnits + (i + 1) * 0x1000 : 0;
  // The 5 that counts is in the low half: 0x00050004, with its 5 in the high half, is refused in
  // the predicate test.
  gWords[kMenu + 12] = 0x00AB0005;
  gWords[kMenu + 48] = kUnits + acting * 0x1000;
  gWords[kMenu + 28] = counter;
}

// A case's child: the planted image as guest memory, no window variable.
ChildRun capture_child(const std::function<void()>& body) {
  // Variables and the memory reader are set inside the child, so they do not carry over to the
  // next case. An inherited turbo window would change which frames are drawn.
  return child_with_stderr([&] {
    unsetenv("QZPC_TURBO_WINDOW");
    qzdiag_use_memory(planted, nullptr);
    body();
  });
}

TEST(StateCapture, TheCommandMenuMatchesAtTheFirstFrameItIsUp) {
  const ChildRun r = capture_child([] {
    setenv("QZPC_CAPTURE_STATE", "battle-menu,0,1,100", 1);
    // Runs past the upper bound of 100: once matched at 5, the bound no longer ends the process.
    for (uint32_t f = 1; f <= 200; ++f) {
      plant_battle(f >= 5);
      qzpc_capture_state_flip(f);
      if (qzpc_capture_state_wanted(f) != (f == 5 ? 1 : 0)) _exit(10);
      if (qzpc_capture_state_gate(f) != (f > 5 ? 1 : 0)) _exit(11);
      if (f == 5 && qzpc_capture_state_draw() != 1) _exit(12);
      if (f != 5 && qzpc_capture_state_draw() != 0) _exit(13);
    }
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "qzpc: capture state matched at flip 5 (party COMMAND menu)\n");
}

TEST(StateCapture, AMenuThatClosesRestartsTheCountAndTheWindowedFramesAreDrawn) {
  std::string drawn;
  TempDir dir;
  const std::string out = dir / "drawn.txt";
  const ChildRun r = capture_child([&] {
    setenv("QZPC_CAPTURE_STATE", "battle-menu,30,1,5000", 1);
    setenv("QZPC_TURBO_WINDOW", "10", 1);
    FILE* f = fopen(out.c_str(), "w");
    for (uint32_t frame = 1; frame <= 60; ++frame) {
      // The first opening lasts frames 3 to 12, too short for an offset of 30. The second starts
      // at 20 and matches at 20 + 30 = 50; had the count carried on from frame 3, it would have
      // matched at 33.
      plant_battle((frame >= 3 && frame <= 12) || frame >= 20);
      qzpc_capture_state_flip(frame);
      if (qzpc_capture_state_draw()) fprintf(f, "%u ", frame);
      if (qzpc_capture_state_wanted(frame)) fprintf(f, "matched %u ", frame);
    }
    fclose(f);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  // With a window of 10, drawing is on from 50 - 10 - 1 = 39 up to the match and off after it. The
  // first opening adds no frames, since it closes before its own window would begin at 33 - 11 =
  // 22.
  for (uint32_t f = 39; f <= 50; ++f) expected += std::to_string(f) + " ";
  expected += "matched 50 ";
  EXPECT_EQ(read_file(out), expected);
  EXPECT_EQ(r.err, "qzpc: capture state matched at flip 50 (party COMMAND menu)\n");
}

TEST(StateCapture, TheMenuPredicateNeedsEveryPartOfTheBattleState) {
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"the menu is up", [] {}},
      {"no battle work", [] { gWords.erase(kSlot); }},
      {"a battle work outside guest memory", [] { gWords[kSlot] = 0x2400000; }},
      {"another battle state", [] { gWords[kBattle + 764] = 7; }},
      {"the battle's hold bit", [] { gWords[kBattle + 12] |= 0x400000; }},
      {"another menu kind", [] { gWords[kMenu + 12] = 0x00050004; }},
      {"an unreadable menu", [] { gWords[kBattle + 260] = 0x1FFFFF00; }},
      {"a unit past the first eight", [] { plant_battle(true, 41, 8, 10); }},
      {"a unit not in the chain", [] { gWords[kMenu + 48] = 0x3F0000; }},
      {"a broken chain", [] { gWords.erase(kUnits + 0x1000 + 2668); }},
      {"the eighth unit of a long chain", [] { plant_battle(true, 41, 7, 12); }},
  };
  const ChildRun r = capture_child([&] {
    int failures = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
      plant_battle(true, 41);
      cases[i].change();
      uint32_t counter = 0;
      const int holds = captureBattleMenu(&counter);
      // Just the untouched battle and the eighth-unit case are to hold, picked by position, so a
      // new refused case has to go between them. Unit index 7 is still accepted in a chain of 12;
      // index 8 is refused in a chain of 10.
      const bool expected = i == 0 || i == sizeof cases / sizeof cases[0] - 1;
      if (holds != (expected ? 1 : 0) || (holds && counter != 41)) {
        fprintf(stderr, "wrong: %s\n", cases[i].what);
        ++failures;
      }
    }
    exit(failures);
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(StateCapture, TheBattleCommandFormMatchesItsCounterAndDrawsWhileTheMenuStateHolds) {
  const ChildRun r = capture_child([] {
    setenv("QZPC_CAPTURE_STATE", "battle-command,3,1,100", 1);
    // Here the 3 in the description is a counter value, not a frame offset: the counter first
    // reads 3 at flip 7, although the command menu has been in place since flip 3.
    const uint32_t counters[] = {0, 1, 1, 2, 2, 2, 3, 3};
    for (uint32_t f = 1; f <= 8; ++f) {
      plant_battle(true, counters[f - 1]);
      if (f <= 2) gWords[kMenu + 12] = 4;  // the battle is in its menu state, another menu is open
      qzpc_capture_state_flip(f);
      // Drawing needs just the battle's menu state, so flips 1 and 2 are drawn though another menu
      // kind is open; after the match at 7 it stops.
      if (qzpc_capture_state_draw() != (f <= 7 ? 1 : 0)) _exit(20 + f);
      if (qzpc_capture_state_wanted(f) != (f == 7 ? 1 : 0)) _exit(40 + f);
    }
    plant_battle(false, 9);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "qzpc: capture state matched at flip 7 (party COMMAND menu)\n");

  const ChildRun past = capture_child([] {
    setenv("QZPC_CAPTURE_STATE", "battle-command,3,1,100", 1);
    // The counter jumps from 2 to 5 without showing 3, so flip 3 ends the run as a miss, long
    // before the bound of 100.
    const uint32_t counters[] = {1, 2, 5};
    for (uint32_t f = 1; f <= 3; ++f) {
      plant_battle(true, counters[f - 1]);
      qzpc_capture_state_flip(f);
    }
  });
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.err, "qzpc: capture state missed its predicate/offset or sanity bounds [1,100] at flip 3\n");
}

TEST(StateCapture, AMissedMomentEndsTheRun) {
  struct Case {
    const char* value;
    bool menu_from_5;
    const char* message;
  } cases[] = {
      {"battle-menu,0,1,10", false, "[1,10] at flip 11"},
      {"battle-menu,0,10,100", true, "[10,100] at flip 5"},
      {"proc,fldMain,1,2,3,1,20", true, "[1,20] at flip 21"},
      {"event,evtScene,1,2,3,4,5,6,7,8,9,10,1,20", true, "[1,20] at flip 21"},
      {"rankup,cmmRank,1,2,3,4,5,6,1,20", true, "[1,20] at flip 21"},
      {"camera,7,2,1.5,-2,0.25,3,1,0,0,0,1,0,0,0,1,0.01,0,1,20", true, "[1,20] at flip 21"},
  };
  // The upper bound itself is still allowed: with [1,10] and no menu the miss is reported at flip
  // 11. With [10,100] a menu that matches at flip 5 comes too early, which is a miss as well.
  for (const Case& c : cases) {
    const ChildRun r = capture_child([&] {
      setenv("QZPC_CAPTURE_STATE", c.value, 1);
      for (uint32_t f = 1; f <= 200; ++f) {
        plant_battle(c.menu_from_5 && f >= 5);
        qzpc_capture_state_flip(f);
        if (qzpc_capture_state_draw() || qzpc_capture_state_wanted(f)) _exit(30);
      }
    });
    EXPECT_EQ(r.status, 1) << c.value;
    EXPECT_EQ(r.err, std::string("qzpc: capture state missed its predicate/offset or sanity bounds ") + c.message + "\n")
        << c.value;
  }
}

TEST(StateCapture, AnInvalidDescriptionEndsTheRunAtTheFirstFrame) {
  // Among the refused are a lowest flip of 0, bounds in the wrong order (200 above 100), missing
  // or extra fields, a sign or a space, 4294967296, which is one past 32 bits, and a 25-letter
  // name.
  const char* const values[] = {
      "battle-menu,0,0,100",      "battle-menu,0,200,100",    "battle-menu,0,1",          "battle-menu,0,1,100,",
      "battle-menu,0,1,100,5",    "battle-menu,x,1,100",      "battle-menu,-1,1,100",     "battle-menu,0,1,4294967296",
      "battle-menu,0,,100",       "battle-menu, 0,1,100",     "menu,0,1,100",             "",
      "proc,,1,2,3,1,20",         "proc,abcdefghijklmnopqrstuvwxy,1,2,3,1,20",             "proc,name",
      "camera,7,2,1.5,-2,0.25,0,1,0,0,0,1,0,0,0,1,0.01,0,1,20",   // radius 0
      "camera,7,2,1.5,-2,0.25,3,1,0,0,0,1,0,0,0,1,0,0,1,20",      // tolerance 0
      "camera,7,2,1e5,-2,0.25,3,1,0,0,0,1,0,0,0,1,0.01,0,1,20",   // not plain decimal
      "camera,7,2,nan,-2,0.25,3,1,0,0,0,1,0,0,0,1,0.01,0,1,20",
      "camera,7,2,1" "000000000000000000000000000000000000000000,-2,0.25,3,1,0,0,0,1,0,0,0,1,0.01,0,1,20",
      "event,e,1,2,3,4,5,6,7,8,9,1,20",  // one number short
  };
  for (const char* value : values) {
    const ChildRun r = capture_child([&] {
      setenv("QZPC_CAPTURE_STATE", value, 1);
      qzpc_capture_state_flip(1);
    });
    EXPECT_EQ(r.status, 1) << value;
    EXPECT_EQ(r.err, std::string("qzpc: invalid QZPC_CAPTURE_STATE: ") + value + "\n") << value;
  }
  // Without the variable nothing happens.
  const ChildRun none = capture_child([] {
    unsetenv("QZPC_CAPTURE_STATE");
    for (uint32_t f = 1; f <= 10; ++f) {
      plant_battle(true);
      qzpc_capture_state_flip(f);
      // A gate of -1 means no capture is configured, as opposed to 0 (not yet past the match) and
      // 1 (past it).
      if (qzpc_capture_state_wanted(f) || qzpc_capture_state_draw() || qzpc_capture_state_gate(f) != -1) _exit(5);
    }
  });
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.err, "");
}

// An automated run as the present step drives it: at the matched frame a RAM dump is asked for
// and the screen captured; the run stops once the capture is behind it.
TEST(StateCapture, AnAutomatedRunStopsAtTheMomentWithItsDumpAndScreenCapture) {
  TempDir dir;
  const std::string prefix = dir / "ram";
  const std::string screen = dir / "screen.png";
  const ChildRun r = capture_child([&] {
    qzdiag_use_memory(nullptr, nullptr);  // live guest memory
    if (qz_guest_init() != 0) _exit(96);
    setenv("QZPC_CAPTURE_STATE", "battle-menu,4,1,100", 1);
    setenv("QZPC_DUMP_RAM", prefix.c_str(), 1);
    unsetenv("QZPC_DUMP_RAM_AT");
    unsetenv("QZPC_DUMP_RAM_MAX_MB");
    unsetenv("QZPC_FPU_LOG");
    std::vector<uint8_t> frame(16 * 8 * 4);
    for (uint32_t f = 1; f <= 1000; ++f) {
      // The game: the command menu opens at frame 10; its counter is the frame number.
      plant_battle(f >= 10, f);
      // The words go into guest memory from frame 10 only, so with an offset of 4 the match falls
      // on 14, and the counter written in that frame is 14 too.
      if (f >= 10)
        for (const auto& [address, value] : gWords) qz_guest_write32(address, value);
      // The present step.
      qzpc_capture_state_flip(f);
      // The request has to come before qzpc_state_dump_flip() of the same frame, so that the dump
      // is written at flip 14, before the next game step changes the counter to 15.
      if (qzpc_capture_state_wanted(f)) qzpc_state_dump_request(f);
      qzpc_state_dump_flip(f);
      // The renderer: draws the frame (its colour says which) and captures it when wanted.
      for (size_t i = 0; i < frame.size(); i += 4) frame[i] = uint8_t(f), frame[i + 3] = 255;
      // The picture is written before the gate is asked: at 14 the gate is still 0, and the stop
      // comes at 15 with both files done.
      if (qzpc_capture_state_wanted(f) && qzpng_write_rgba(screen.c_str(), 16, 8, frame.data()) != 0) _exit(97);
      if (qzpc_capture_state_gate(f) == 1) {
        fprintf(stderr, "stopped at %u\n", f);
        exit(0);
      }
    }
    _exit(98);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "qzpc: capture state matched at flip 14 (party COMMAND menu)\n"
            "qzpc: dumped guest RAM at flip 14 to " + prefix + "_14.bin\n"
            "stopped at 15\n");
  const std::string dump = read_file(prefix + "_14.bin");
  // The dump starts at guest address 0x100000: its 0x1F00000 bytes reach up to 0x2000000, and the
  // counter at 0x31001C lies at offset 0x21001C.
  ASSERT_EQ(dump.size(), 0x1F00000u);
  uint32_t counter = 0;
  memcpy(&counter, dump.data() + (kMenu + 28 - 0x100000), 4);
  EXPECT_EQ(counter, 14u) << "the dump holds the state of the matched frame";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, screen.c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back[0], 14) << "the screen capture is of the matched frame";
}

}  // namespace
