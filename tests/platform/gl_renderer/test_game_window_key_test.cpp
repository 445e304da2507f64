// A player whose settings file binds Triangle to F11 alone, the window's full-screen key, in a
// player run started from a terminal (the synthetic disc, the real clock, a window on an X server
// of the test's own): Triangle keeps its default key, so C held as a finger holds it (XTEST)
// reaches the game as Triangle and opens the pause menu in the town field, and the line that says
// so is on the terminal as well as in the log; and a key given to two buttons is said there too.
#include <gtest/gtest.h>

#include <string>

#include "own_x_server.h"
#include "platform/pad/pad_read.h"
#include "player_keys.h"
#include "temp_dir.h"
#include "test_game_run.h"

namespace {

using namespace player_keys;

// The road to the town field, the script's own presses steering it (none of them Triangle); there
// it waits for the player's Triangle to open the pause menu.
std::string field_script() {
  return test_game_run::steps_to_town_field() + say("THE TOWN FIELD") + wait("task=H_CampRootDraw") +
         say("THE PAUSE MENU");
}

// A player run started from a terminal on the synthetic disc, with a window on an X server of the
// test's own and `settings` in its settings file, `drive` beside it: its result and its log (kept
// under `name`, whose path the caller's trace gives), checked for no trap, stop or crash.
DiscPlayerRun terminal_run(RunLogs& logs, const std::string& name, const std::string& script,
                           const std::string& settings, const std::function<void(Player&)>& drive) {
  PlayerMachine machine{"", false, false};
  machine.terminal = true;
  return disc_player_run(logs, name, script, settings, [&](Player& p, const TempDir&) { drive(p); }, machine);
}

TEST(TestGameWindowKey, TriangleBoundToF11AloneKeepsItsDefaultKeyAndTheTerminalSaysSo) {
  RunLogs logs;
  bool field = false, menu = false;
  PressSeen c;
  const DiscPlayerRun run =
      terminal_run(logs, "test_game_window_key", field_script(), "[input]\nkb.triangle = F11\n", [&](Player& p) {
        field = p.wait_said("THE TOWN FIELD");
        if (!field) return;
        c = p.press("c", kQzPadTriangle, 150);
        menu = p.see("THE PAUSE MENU", kPressFrames);
      });
  SCOPED_TRACE("the run's log: " + run.kept);
  EXPECT_EQ(run.r.exit_code, 0) << run.r.out;
  const std::string line =
      "qzpc pad: input.kb.triangle: F11 switches full screen; it presses nothing in the game, and Triangle keeps its "
      "default key C";
  EXPECT_NE(run.r.out.find(line + "\r\n"), std::string::npos) << "the terminal showed:\n" << run.r.out;
  EXPECT_NE(run.log.find("\n" + line + "\n"), std::string::npos);
  ASSERT_TRUE(field) << "the run never came to the town field";
  // The pad trace: the reads that saw C held handed the game Triangle (0x1000), as one press.
  EXPECT_GE(c.held_ticks, 1) << c.what;
  EXPECT_EQ(c.runs, 1) << c.what;
  EXPECT_TRUE(menu) << "C did not open the pause menu";
}

// Triangle bound to F11 and V, which is Square's default key too: V presses both together (and
// the pause menu does not open). The line that says so is on the terminal and in the log, once.
TEST(TestGameWindowKey, AKeyGivenToTwoButtonsIsSaidOnceOnTheTerminalAndInTheLog) {
  RunLogs logs;
  bool started = false;
  const DiscPlayerRun run =
      terminal_run(logs, "test_game_window_key_two_buttons", say("THE FIRST FRAME"),
                   "[input]\nkb.triangle = F11, V\n", [&](Player& p) { started = p.wait_said("THE FIRST FRAME"); });
  SCOPED_TRACE("the run's log: " + run.kept);
  EXPECT_EQ(run.r.exit_code, 0) << run.r.out;
  ASSERT_TRUE(started) << "the run's script never said its first line";
  const std::string line =
      "qzpc pad: input.kb.triangle and input.kb.square: the key V presses Triangle and Square together";
  EXPECT_EQ(occurrences(run.r.out, line + "\r\n"), 1) << "the terminal showed:\n" << run.r.out;
  EXPECT_EQ(occurrences(run.log, "\n" + line + "\n"), 1);
}

}  // namespace
