// The input-script driver: step timing frame by frame, jumps, counters and the exit paths, each in
// a forked child so that every case starts from a fresh driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Harlow/Field/field.h"
#include "Scene/mt_scene.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_driver.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "platform/runtime/guest_memory.h"
#include "platform/pad/hero_log.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/kernel_internal.h"
#include "child.h"
#include "script_state_planter.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ScriptDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(qz_guest_init(), 0); }
  void SetUp() override { qzpc_input_script_set_active_for_test(1); }
  void TearDown() override { qzpc_input_script_set_active_for_test(-1); }
};

// Parses `script` in a child, runs frames 0..frames-1 and writes each frame's mask as "m<frame>=<mask>".
ChildRun run_frames(const std::string& script, int frames) {
  return child_with_stderr([&] {
    parseScript(script.c_str());
    for (int f = 0; f < frames; ++f) {
      const uint16_t m = qzpc_input_script_buttons(uint32_t(f));
      // A second read in the same frame gives the same mask and runs nothing.
      if (qzpc_input_script_buttons(uint32_t(f)) != m) _exit(90);
      if (m) fprintf(stderr, "m%d=%x\n", f, m);
    }
  });
}

TEST_F(ScriptDriver, PressHoldsThreeFramesAndTheNextStepStartsInFrameFive) {
  const ChildRun r = run_frames("press cross\nlog after\n", 8);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string cross = "=" + [] { char b[8]; snprintf(b, sizeof b, "%x", buttonBit("cross")); return std::string(b); }();
  for (int f = 0; f < 3; ++f) EXPECT_THAT(r.err, HasSubstr("m" + std::to_string(f) + cross + "\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("m3=")));
  EXPECT_THAT(r.err, Not(HasSubstr("m4=")));
  EXPECT_THAT(r.err, HasSubstr("[input_script] log: flip=5 after\n"));
}

TEST_F(ScriptDriver, WaitAlreadyTrueEndsInItsSecondFrameOrFirstWithStableOne) {
  ChildRun r = run_frames("wait flip=0\nlog next\n", 3);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] log: flip=1 next\n"));
  r = run_frames("wait flip=0 stable=1\nlog next\n", 3);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] log: flip=0 next\n"));
  EXPECT_THAT(r.err, HasSubstr("[input_script] DONE flip=0 (0 flips since the first step), 2 steps\n"));
}

TEST_F(ScriptDriver, GotoLoopWithoutWaitsVisits256StepsPerFrame) {
  // label, inc 0, goto: three visits per turn; the 256 visits of frame 0 make 85 turns and
  // end on the label, so frame 1 starts at inc and makes 86 incs.
  ChildRun r = run_frames("label top\ninc 0\ngoto top\n", 1);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("counter 0 = 85 (line 2)\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("counter 0 = 86 ")));
  r = run_frames("label top\ninc 0\ngoto top\n", 2);
  EXPECT_THAT(r.err, HasSubstr("counter 0 = 171 (line 2)\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("counter 0 = 172 ")));
}

TEST_F(ScriptDriver, WaitTimeoutJumpsToElseInThe62ndFrame) {
  const ChildRun r = run_frames("wait msg timeout=60 else=later\nlog never\nlabel later\nlog later\n", 70);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] line 1 TIMEOUT -> else later: "));
  EXPECT_THAT(r.err, HasSubstr("[input_script] log: flip=61 later\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("never")));
}

TEST_F(ScriptDriver, CountersPrintForCounterZeroAndEveryZero) {
  const ChildRun r = run_frames("inc 0\ninc 3\nzero 3\n", 1);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] counter 0 = 1 (line 1)\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("counter 3 = 1")));
  EXPECT_THAT(r.err, HasSubstr("[input_script] counter 3 = 0 (line 3)\n"));
}

TEST_F(ScriptDriver, ExitPathsEndWithTheirStatusAndLines) {
  ChildRun r = run_frames("sleep 2\nexit 7\n", 5);
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] exit 7 at flip=2 (2 flips since the first step)\n"));
  r = run_frames("assert msg\n", 2);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT FAIL line 1 (step 0): assertion false: "));
  EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT   conditions: [4:NO] (kinds: 1 field 2 control"));
  r = run_frames("wait msg timeout=3\n", 10);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT FAIL line 1 (step 0): TIMEOUT: "));
  unsetenv("QZPC_SETTINGS_TEST");
  r = run_frames("key F11\n", 2);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT: line 1: key F11 needs QZPC_SETTINGS_TEST=1\n"));
}

TEST_F(ScriptDriver, ScriptExitTurnsTheLastStepIntoExitZero) {
  setenv("QZPC_INPUT_SCRIPT_EXIT", "1", 1);
  const ChildRun r = run_frames("sleep 1\nlog end\n", 5);
  unsetenv("QZPC_INPUT_SCRIPT_EXIT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] DONE flip=1 (1 flips since the first step), 2 steps\n"));
  EXPECT_THAT(r.err, HasSubstr("[input_script] exit 0 at flip=2 "));
  EXPECT_THAT(r.err, Not(HasSubstr("m4")));
}

TEST_F(ScriptDriver, TeleportEnemyHonoursMaxgroupAndFailsWithoutOne) {
  ChildRun r = child_with_stderr([] {
    ScriptStatePlanter p;
    p.field_enemy(0, 10, 0, 10, 2);
    p.field_enemy(1, 20, 0, 20, 3);
    parseScript("teleport enemy maxgroup=1\n");
    for (uint32_t f = 0; f < 3; ++f) qzpc_input_script_buttons(f);
  });
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT FAIL line 1 (step 0): no enemy in this field: teleport enemy maxgroup=1\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("conditions:")));

  r = child_with_stderr([] {
    ScriptStatePlanter p;
    p.field_enemy(0, 10, 0, 10, 2);
    p.field_enemy(1, 50, 0, 60, 1);
    parseScript("teleport enemy maxgroup=1\nlog arrived\n");
    for (uint32_t f = 0; f < 12; ++f) {
      const uint16_t m = qzpc_input_script_buttons(f);
      if (f == 2) {
        float hero[3] = {1, 2, 3}, member[3] = {1, 2, 3};
        qzpc_input_script_hero(0, hero);
        qzpc_input_script_hero(1, member);
        fprintf(stderr, "hero %g %g %g member %g %g %g\n", hero[0], hero[1], hero[2], member[0], member[1], member[2]);
      }
      if (m == buttonBit("up")) fprintf(stderr, "nudge %u\n", f);
    }
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] teleport enemy 1 at (50,0,60)\n"));
  EXPECT_THAT(r.err, HasSubstr("hero 50 0 60 member -40 0 130\n"));
  EXPECT_THAT(r.err, HasSubstr("nudge 0\n"));
  // Placed during frame 2's update: the arrival frame is 3, and post=4 ends the step in frame 7.
  EXPECT_THAT(r.err, HasSubstr("[input_script] log: flip=7 arrived\n"));
}

TEST_F(ScriptDriver, FoehpWaitsForABattleThenSetsTheFoesHp) {
  const ChildRun r = child_with_stderr([] {
    ScriptStatePlanter p;
    parseScript("foehp 1\nlog after\n");
    for (uint32_t f = 0; f < 3; ++f) qzpc_input_script_buttons(f);
    fprintf(stderr, "battle now\n");
    p.battle();
    p.battle_unit(true, 4, 500);
    p.battle_unit(true, 5, 700);
    for (uint32_t f = 3; f < 5; ++f) qzpc_input_script_buttons(f);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("battle now\n[input_script] debug foehp 1: 2 foes at flip=3\n"));
  EXPECT_THAT(r.err, HasSubstr("[input_script] log: flip=3 after\n"));
}

TEST_F(ScriptDriver, FailureReportPrintsStateTasksAndTheLastRingLines) {
  struct Case {
    int lines;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {3, {"log[1]: line 1\n", "log[3]: line 3\n"}, {"log[0]", "log[4]"}},
      {300, {"log[293]: line 293\n", "log[300]: line 300\n"}, {"log[292]", "log[301]"}},
  };
  for (const Case& c : cases) {
    const ChildRun r = child_with_stderr([&] {
      ScriptStatePlanter p;
      for (int i = 0; i < 50; ++i) p.task(("t" + std::to_string(i)).c_str());
      parseScript("wait msg timeout=1\n");
      for (int i = 1; i <= c.lines; ++i) qzpc_input_script_log_line(("line " + std::to_string(i)).c_str());
      for (uint32_t f = 0; f < 5; ++f) qzpc_input_script_buttons(f);
    });
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT FAIL line 1 (step 0): TIMEOUT: wait msg timeout=1\n"
                                 "qzpc: INPUT_SCRIPT   state: flip=2 field=f000_000 "));
    EXPECT_THAT(r.err, HasSubstr(" hero=(0,0,0)(stale) "));
    EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT   conditions: [4:NO] (kinds: 1 field"));
    EXPECT_THAT(r.err, HasSubstr(" 43 herobad)\nqzpc: INPUT_SCRIPT   tasks:"));
    const size_t at = r.err.find("qzpc: INPUT_SCRIPT   tasks:");
    ASSERT_NE(at, std::string::npos);
    const std::string tasks = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_EQ(std::count(tasks.begin(), tasks.end(), ' '), 4 + 40) << tasks;  // the first 40 of 50 names
    for (const std::string& s : c.present) EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT   " + s));
    for (const std::string& s : c.absent) EXPECT_THAT(r.err, Not(HasSubstr(s)));
  }
}

TEST_F(ScriptDriver, KeyEndsItsFrameWhenSettingsTestIsSet) {
  setenv("QZPC_SETTINGS_TEST", "1", 1);
  const ChildRun r = run_frames("key F11\nlog after\n", 3);
  unsetenv("QZPC_SETTINGS_TEST");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] line 1 ok flip=0 waited=0: "));
  EXPECT_THAT(r.err, HasSubstr("[input_script] log: flip=1 after\n"));
}

TEST(HeroLog, TimedTeleportsMoveEachPartyUnitOnceAndTheLogWritesEveryUpdate) {
  struct Case {
    const char* teleports;
    std::vector<std::string> present;
  };
  const std::vector<Case> cases = {
      {"100,10,0,20;200,30,0,40", {"[hero flip=100 id=0] 10 0 20\n[hero flip=100 id=1] -80 0 90\n"
                                   "[hero flip=100 id=0] 5 5 5\n"}},
      // Nine entries keep eight: every due entry applies in order, and the last kept (6) wins.
      {"100,10,0,20;200,30,0,40;1,1,1,1;2,2,2,2;3,3,3,3;4,4,4,4;5,5,5,5;6,6,6,6;7,7,7,7",
       {"[hero flip=100 id=0] 6 6 6\n"}},
  };
  for (const Case& c : cases) {
    const ChildRun r = child_with_stderr([&] {
      setenv("QZPC_HERO_TELEPORT", c.teleports, 1);
      setenv("QZPC_HERO_LOG", "1", 1);
      qzpc_input_script_set_active_for_test(0);
      auto update = [](uint32_t id) {
        float pos[3] = {5, 5, 5};
        qzpc_hero_log(id, pos);
      };
      kt_flips = 100;  // the presented-frame count
      update(0);
      update(0x401);  // the low 10 bits: unit 1
      update(100);
      update(0);  // applied already: stays where the game put it
    });
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& s : c.present) EXPECT_THAT(r.err, HasSubstr(s));
    EXPECT_THAT(r.err, Not(HasSubstr("id=100")));
    EXPECT_THAT(r.err, Not(HasSubstr("[scene")));
  }
}

// Turns the state log on at `level` through the environment, as a run does.
void state_log_level(const char* level) {
  setenv("QZPC_INPUT_STATE_LOG", level, 1);
  qzpc_input_script_set_active_for_test(-1);
  if (!qzpc_input_script_active()) _exit(91);
}

TEST(ScriptStateLog, Level1PrintsOnChangeOnlyAndLevel3PrintsEnemiesOnMultiplesOf30) {
  ASSERT_EQ(qz_guest_init(), 0);
  ChildRun r = child_with_stderr([] {
    ScriptStatePlanter p;
    state_log_level("1");
    for (uint32_t f = 0; f < 5; ++f) {
      float pos[3] = {float(f) * 10, 0, 0};
      qzpc_input_script_hero(0, pos);
      qzpc_input_script_buttons(f);
    }
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[state flip=0 field=f000_000 "));
  EXPECT_EQ(r.err.find("[state "), r.err.rfind("[state ")) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("[enemies"))) << "level 1 only";

  r = child_with_stderr([] {
    ScriptStatePlanter p;
    p.field_enemy(0, 10, 0, 10, 2);
    state_log_level("3");
    for (uint32_t f = 0; f < 62; ++f) {
      if (f == 31) p.field_enemy(0, 40, 0, 10, 2);
      qzpc_input_script_buttons(f);
    }
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[enemies flip=0 n=1] 0:a2(10,0,10)\n"));
  EXPECT_THAT(r.err, HasSubstr("[enemies flip=60 n=1] 0:a2(40,0,10)\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("[enemies flip=31")));
  EXPECT_THAT(r.err, Not(HasSubstr("[enemies flip=30")));
}

TEST_F(ScriptDriver, TalkNomenuPressesNothingWhileTheCommandMenuIsReady) {
  struct Case {
    const char* script;
    bool presses;
  };
  for (const Case& c : {Case{"talk nomenu until flip=1000\n", false}, Case{"talk until flip=1000\n", true}}) {
    const ChildRun r = child_with_stderr([&] {
      ScriptStatePlanter p;
      p.window(0, 0, 4);  // a message that is ready
      p.window(2, 0, 0x104);
      p.battle_unit(false, 1, 40, 10);
      p.battle_unit(true, 1, 90, 20, 0, 4, 1);
      const GuestAddress m = p.command_menu();
      p.w32(m, 4);
      p.w32(m + 48, 2);  // state 2 with no blocking flags: ready
      parseScript(c.script);
      for (uint32_t f = 0; f < 20; ++f)
        if (qzpc_input_script_buttons(f)) fprintf(stderr, "pressed %u\n", f);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.presses) EXPECT_THAT(r.err, HasSubstr("pressed 0\n")) << c.script;
    else EXPECT_THAT(r.err, Not(HasSubstr("pressed"))) << c.script;
  }
}

TEST_F(ScriptDriver, DtHeroPrintsTheLastHeroPositionEveryNthFrame) {
  const ChildRun r = child_with_stderr([] {
    setenv("QZPC_DT_HERO", "2", 1);
    parseScript("sleep 100\n");
    float pos[3] = {1.5f, 2, 3};
    qzpc_input_script_hero(0, pos);
    for (uint32_t f = 0; f < 5; ++f) qzpc_input_script_buttons(f);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[dthero flip=0 1.50 2.00 3.00]\n[dthero flip=2 1.50 2.00 3.00]\n"
                               "[dthero flip=4 1.50 2.00 3.00]\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("flip=1 ")));
}

TEST_F(ScriptDriver, ScriptExitAfterAShotWaitsUpTo60FramesForTheCapture) {
  setenv("QZPC_INPUT_SCRIPT_EXIT", "1", 1);
  const ChildRun r = run_frames("shot final\n", 100);
  unsetenv("QZPC_INPUT_SCRIPT_EXIT");
  EXPECT_EQ(r.status, 0) << r.err;
  // No capture is ever written here (no drawing), so the exit comes 60 frames after the shot.
  EXPECT_THAT(r.err, HasSubstr("[input_script] DONE flip=0 (0 flips since the first step), 1 steps\n"));
  EXPECT_THAT(r.err, HasSubstr("[input_script] exit 0 at flip=60 (60 flips since the first step)\n"));
}

}  // namespace

namespace {

// The planter writes the records into guest memory, which the suite sets up itself: it may run
// first.
class ScriptStateLine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(qz_guest_init(), 0); }
};

// The state line after its first part, from the first state-log line of one frame.
std::string state_tail(const std::function<void(ScriptStatePlanter&)>& plant) {
  const ChildRun r = child_with_stderr([&] {
    ScriptStatePlanter p;
    plant(p);
    state_log_level("1");
    qzpc_input_script_buttons(0);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t at = r.err.find(" tasks=");
  const size_t end = r.err.find("]\n", at);
  if (at == std::string::npos || end == std::string::npos) return r.err;
  return r.err.substr(at, end - at);
}

TEST_F(ScriptStateLine, OnTheFieldTheFieldPartyThenTheDataStoreWords) {
  const std::string tail = state_tail([](ScriptStatePlanter& p) {
    p.character(1, 100, 50, 0, 7);
    p.character(2, 80, 20, 1u << 19, 5);
    p.w16(0x836BA8, 2);                 // the equipped stock slot
    p.w16(0x836BAE + 52 * 2, 0x1234);   // its Semblan
    p.w32(0x83A5A8, 9);                 // wcmd
    p.w32(0x836224 + 68, 1234);         // the hero's experience
    p.w32(p.task("automatic dungeon ", 64) + 4, 12);  // the dungeon run's current floor
    p.w32(0x86E580, 1);                 // the floor's access point
    p.calendar(30, 3);
  });
  EXPECT_EQ(tail,
            " tasks=1 result=-1 fparty 1:100/50/f1/b0/L7 2:80/20/f1/b80000/L5 3:0/0/f0/b0/L0 4:0/0/f0/b0/L0"
            " 5:0/0/f0/b0/L0 equipped=4660 wcmd=9 nexp=1234 floor=12 access=1 date=5/5(day 30) time=3");
}

TEST_F(ScriptStateLine, InBattleTheMenuPartyTacticsAffinitiesAndUnitLists) {
  const std::string tail = state_tail([](ScriptStatePlanter& p) {
    p.battle_unit(false, 1, 300, 40, 0x10, 0, 0, 2);
    p.battle_unit(false, 2, 200, 30, 0, 0, 0, 1);
    p.battle_unit(true, 5, 700, 0, 1u << 20, 4, 1);
    p.battle_unit(true, 6, 0, 0, 0, 0);  // no enemy bit: listed, but no affinities
    const GuestAddress t = p.affinity_table(2);
    p.w16(t + 32 + 0, 0x800);           // element 0 weak
    p.w16(t + 32 + 4, 0x2000);          // element 2 null
    p.w16(t + 32 + 12, 0x900);          // element 6 weak and null
    const GuestAddress m = p.command_menu();
    p.w32(m + 48, 4);  // tactics
    p.w32(m + 52, 1);
    p.w32(m + 32, 0x20);
    p.w32(m + 68, 3);
    p.w32(m + 80, 2);      // skill row 1's flags: bit 1
    p.w16(m + 84, 77);     // its skill
    p.w16(m + 188, 55);    // item 0
    p.w16(m + 664, 99);    // Semblan 2
    const uint32_t sel[6] = {1, 0, 2, 7, 3, 9};
    for (uint32_t i = 0; i < 6; ++i) p.w32(m + 30340 + 52 * i, sel[i]);
  });
  EXPECT_EQ(tail,
            " tasks=0 result=-1 menu=4/1/f20/u0 wheel=3 skill=1:77x item=0:55 sbns=2:99 turn=-1 tgt=-1/0 ready=0"
            " party c1:300/40/10 c2:200/30/0 tac3 sel=1/0/2/7/3/9 t1:2 t2:1 aff e5:w41/n44"
            " L154 e1:300/40/10 e2:200/30/0 L158 e5:700/0/100000 e6:0/0/0 L15c L160"
            " equipped=0 wcmd=0 nexp=0 floor=0 access=0 date=4/5(day 0) time=0");
}

// The step text of dump, shot, key and label is their argument, and the dump line names the file
// the state dump writes.
TEST_F(ScriptDriver, ArgumentStepsLogTheirArgumentAndTheDumpItsFile) {
  setenv("QZPC_SETTINGS_TEST", "1", 1);
  setenv("QZPC_DUMP_RAM", "dumps/ram%u", 1);
  const ChildRun r = run_frames("shot first\ndump here\nlabel there\nkey F11\n", 2);
  unsetenv("QZPC_DUMP_RAM");
  unsetenv("QZPC_SETTINGS_TEST");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] line 1 ok flip=0 waited=0: first\n"
                               "[input_script] dump here: flip=0 -> dumps/ram%u_1.bin\n"
                               "[input_script] line 2 ok flip=0 waited=0: here\n"
                               "[input_script] line 4 ok flip=0 waited=0: F11\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("line 3 ok")));
  const ChildRun unset = run_frames("dump here\n", 1);
  EXPECT_THAT(unset.err, HasSubstr("[input_script] dump here: flip=0 -> (QZPC_DUMP_RAM unset: nothing written)_1.bin\n"));
}

}  // namespace

namespace {

// The scene dump: the field's header, its scene table (flags, fields, the script's procedure
// name) and every resource node by type; once per field, again for a new manager.
TEST(HeroLog, TheSceneLogDumpsEachFieldOnceAndAgainForANewManager) {
  ASSERT_EQ(qz_guest_init(), 0);
  const ChildRun r = child_with_stderr([] {
    ScriptStatePlanter p;
    setenv("QZPC_SCENE_LOG", "1", 1);
    qzpc_input_script_set_active_for_test(0);
    const GuestAddress scene = p.scene(7, 3);
    const GuestAddress mgr = qz_guest_read32(scene + 8);
    // One scene-table entry: flags 5 (set) and 6 (clear), the third none; procedure 1.
    const GuestAddress table = p.block(44);
    p.w32(table, 5), p.w32(table + 4, 6), p.w32(table + 8, 0xFFFFFFFF);
    p.w8(table + 12, 2), p.w8(table + 13, 1), p.w16(table + 14, 40), p.w16(table + 16, 1);
    p.w16(table + 18, 9), p.w16(table + 20, 8), p.w16(table + 22, 7), p.w16(table + 24, 3), p.w16(table + 26, 4);
    p.w32(table + 28, uint32_t(-2)), p.w32(table + 32, 11);
    p.flag(5, true);
    // A script file whose second table is the procedure table of two entries.
    const GuestAddress script = p.block(256);
    p.w32(script + 16, 2);
    p.w32(script + 32, 3);  // a table of another type
    p.w32(script + 48, 0), p.w32(script + 56, 2), p.w32(script + 60, 128);
    std::memcpy(qz_g2h(script + 128 + 32), "talk_smith", 11);
    p.w32(kFldStateAddress + offsetof(FldState, eventTableCount), 1);
    p.w32(kFldStateAddress + offsetof(FldState, eventTable), table);
    p.w32(kFldStateAddress + offsetof(FldState, scriptImage), script);
    // Resource nodes: a type-3 node, a hit volume (13) and a type-15 node with its second position.
    const GuestAddress res = p.block(340), hit = p.block(340), second = p.block(340);
    p.w16(res, 0x21), p.wf(res + 4, 1.4f), p.wf(res + 8, 2), p.wf(res + 12, 3);
    p.w32(mgr + 4 * 3, res);
    const GuestAddress centre = hit + scene_res::kHitCentre, corners = hit + scene_res::kHitCorners;
    p.w16(hit, 0x500), p.wf(centre, 10), p.wf(centre + 4, 0), p.wf(centre + 8, 20);
    p.wf(corners, 30), p.wf(corners + 8, -5), p.wf(corners + 36, -10), p.wf(corners + 44, 45);  // corners 0 and 3
    p.w32(mgr + 4 * 13, hit);
    p.w16(second, 0x7), p.wf(second + 256, 4), p.wf(second + 260, 5), p.wf(second + 264, 6);
    p.w32(mgr + 4 * 15, second);
    float pos[3] = {0, 0, 0};
    kt_flips = 12;
    qzpc_hero_log(0, pos);
    qzpc_hero_log(0, pos);  // the same field: no second dump
    p.w32(scene + 8, p.block(128));
    qzpc_hero_log(0, pos);  // a new manager, no resources
  });
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string header = "[scene flip=12 mgr=";
  EXPECT_THAT(r.err, HasSubstr(" field=f007_003]\n"
                               "[scene TBL 0] flags=[ 5=1 6=0 ] mode=2 prompt=1 bgm=40 script=1(talk_smith)"
                               " dest=9/8/7 npc=3/4 snd=-2 area=11\n"
                               "[scene RES t=3 id=0021] at (1,2,3)\n"
                               "[scene HIT t=13 id=0500] center=(10,0,20) x=-10..30 z=-5..45\n"
                               "[scene RES t=15 id=0007] at (4,5,6)\n"));
  size_t dumps = 0;
  for (size_t at = r.err.find(header); at != std::string::npos; at = r.err.find(header, at + 1)) ++dumps;
  EXPECT_EQ(dumps, 2u) << r.err;
  // The second dump: its header and the field state's table again, no resources.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 7) << r.err;
}

TEST_F(ScriptDriver, TeleportToTheAccessPointNeedsOneAndAFieldChangeDisarmsIt) {
  ChildRun r = child_with_stderr([] {
    ScriptStatePlanter p;
    parseScript("teleport ap off=5,-1\n");
    for (uint32_t f = 0; f < 2; ++f) qzpc_input_script_buttons(f);
  });
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_THAT(r.err, HasSubstr("): no Access Point on this floor (gFldDungeonTeleport.state != 1): teleport ap off=5,-1\n"));
  r = child_with_stderr([] {
    ScriptStatePlanter p;
    p.w32(0x86E580, 1);
    p.wf(0x86E684, 10), p.wf(0x86E688, 2), p.wf(0x86E68C, 30);
    parseScript("teleport ap off=5,-1\n");
    qzpc_input_script_buttons(0);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] teleport ap at (15,2,29)\n"));
  // A new field-resource manager before the hero was placed disarms the teleport: the hero counts
  // as placed from that frame, and the step ends post=4 frames later.
  r = child_with_stderr([] {
    ScriptStatePlanter p;
    const GuestAddress scene = p.scene(3, 4);
    p.w32(0x86E580, 1);
    parseScript("teleport ap\nlog done\n");
    for (uint32_t f = 0; f < 10; ++f) {
      if (f == 2) p.w32(scene + 8, p.block(128));
      qzpc_input_script_buttons(f);
    }
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] log: flip=6 done\n"));
}

}  // namespace

namespace {

// How soon the next shot may come, from the current step: timed steps count their frames (left),
// a stable wait its remaining count, waits on the game none; a jump before the shot hides it.
TEST_F(ScriptDriver, TheNextShotAtTheEarliestCountsTheTimedStepsBeforeIt) {
  const ChildRun r = child_with_stderr([] {
    parseScript("sleep 10\nassert control\npress cross\nshot a\nwait control stable=5\nshot b\nwait control\n"
                "goto x\nlabel x\nshot c\n");
    QzpcScriptStep* steps = qzpc_input_script_steps();
    const int n = qzpc_input_script_step_count();
    fprintf(stderr, "fresh %d\n", qzpc_script_shot_soonest(steps, n, 0, 0));
    steps[0].started = 1;
    steps[0].start_flip = 100;
    fprintf(stderr, "slept %d\n", qzpc_script_shot_soonest(steps, n, 0, 104));
    fprintf(stderr, "stable %d\n", qzpc_script_shot_soonest(steps, n, 4, 0));
    steps[4].started = 1;
    steps[4].start_flip = 0;
    steps[4].count = 3;
    fprintf(stderr, "held %d\n", qzpc_script_shot_soonest(steps, n, 4, 3));
    fprintf(stderr, "game %d\n", qzpc_script_shot_soonest(steps, n, 3, 0));
    fprintf(stderr, "jump %d\n", qzpc_script_shot_soonest(steps, n, 6, 0));
    fprintf(stderr, "after %d\n", qzpc_script_shot_soonest(steps, n, 9, 0));
    fprintf(stderr, "end %d\n", qzpc_script_shot_soonest(steps, n, n, 0));
  });
  ASSERT_EQ(r.status, 0) << r.err;
  // The press holds 3 frames and waits 2 more; the sleep has 10, then 6 of them left; the stable
  // wait counts its first frame, and with 3 counted it needs 2 more.
  EXPECT_THAT(r.err, HasSubstr("fresh 15\nslept 11\nstable 4\nheld 2\ngame 0\njump -1\nafter 0\nend -1\n"));
}

}  // namespace
