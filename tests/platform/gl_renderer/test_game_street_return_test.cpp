// The street's return after its battle with Cross pressed on the way, as a player presses it: a
// player who went through the result screens with Cross keeps tapping it while the field comes back
// (the README's street road taps it until the street is back). On the street (a field of the dungeon
// tower's majors) Cross is the hero's swing once the pad is his; the swing ends at its weapon
// record's end frame of the hero's swing motion, and the pad is his again. A testing run on the
// virtual clock, so that each case's press lands at its own frame of the return, every run alike.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"
#include "test_game_disc_encounter.h"
#include "test_game_run.h"

using namespace test_game_run;

namespace {

// The play-through's road to its return from the town field's battle, without its pictures.
std::string to_town_return() {
  std::string s;
  for (const Stage& st : kStages) {
    s += st.steps;
    if (std::string(st.name) == "back_in_field") break;
  }
  return s;
}

// From the town field's return to the street's battle, its result screens gone through with Cross
// (every 20 frames, a player's pace) until the battle has ended: the field comes back from here.
constexpr const char* kStreetBattle =
    "hold left until nocontrol timeout=400\n"
    "wait field=f36_1 timeout=1800\n"
    "wait control timeout=1800\n"
    "wait enemy timeout=600\n"
    "sleep 10\n"
    "hold down 15\n"
    "wait task=battle_encount_fade timeout=900\n"
    "wait battle=command timeout=1200\n"
    "wait notask=battle_encount_fade timeout=300\n"
    "sleep 16\n"
    "press cross\nwait battle=target timeout=300\npress cross\n"
    "wait efhp1<30 timeout=600\nwait battle=command timeout=900\nsleep 10\n"
    "press cross\nwait battle=target timeout=300\npress cross\n"
    "wait efhp1<20 timeout=600\nwait battle=command timeout=900\nsleep 10\n"
    "press cross\nwait battle=target timeout=300\npress cross\n"
    "wait result=7 timeout=1200\n"
    "spam cross every=20 until nobattle timeout=3000\n"
    "log THE BATTLE ENDED\n";

// The press of each case, from the battle's end: the field's return takes about 40 frames to its
// fade's end and hands the pad over after it.
struct Press {
  const char* what;
  std::string steps;
};
// Taps of 3 frames, 3 frames apart, for the return's first 90 frames.
std::string taps_through_the_return() {
  std::string s;
  for (int k = 0; k < 15; ++k) s += "press cross hold=3 gap=3\n";
  return s;
}
const Press kPresses[] = {
    {"a tap as the battle ends", "press cross hold=4\n"},
    {"a tap in the return's fade", "sleep 20\npress cross hold=4\n"},
    {"a tap as the fade ends", "sleep 38\npress cross hold=4\n"},
    {"a tap at the hand-over", "sleep 42\npress cross hold=4\n"},
    {"a tap just after the hand-over", "sleep 46\npress cross hold=4\n"},
    {"taps all through the return", taps_through_the_return()},
    {"a tap in the pad's first frame", "wait field=f36_1 timeout=1800\nwait control timeout=1800\npress cross hold=4\n"},
    {"a long press across the hand-over", "sleep 30\npress cross hold=12\n"},
};

// After the press: the pad comes back within a few seconds, and up on it walks the hero 179 units
// from where the enemy touched him (z 69) to z 248, as the encounter road's walk after the return.
constexpr const char* kAfter =
    "wait field=f36_1 timeout=1800\n"
    "wait control timeout=300\n"
    "log THE PAD IS HIS\n"
    "sleep 30\n"
    "hold up 12\n"
    "sleep 1\n"
    "assert near=-500,248,30\n"
    "exit 0\n";

TEST(TestGameStreetReturn, CrossPressedDuringTheReturnFromTheStreetsBattleGivesThePadBack) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  game_video_driver();
  const std::string road = to_town_return() + kStreetBattle;
  RunLogs logs;
  int n = 0;
  for (const Press& p : kPresses) {
    SCOPED_TRACE(p.what);
    TempDir run;
    const std::string script = run.write("street.txt", road + p.steps + kAfter);
    const RunResult r = run_program(VANTREL_EXE, {}, run_env(run, iso, script, "1"), {"QZPC_TRAP_CONTINUE"}, {"", 280000});
    const std::string log = expect_clean_run(r, logs, "test_game_street_return_" + std::to_string(n++));
    EXPECT_THAT(r.err, HasSubstr("THE PAD IS HIS")) << "the pad never came back (its log: " << log << ")";
  }
}

}  // namespace
