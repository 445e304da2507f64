// The town field's first start in a player run (the default settings, the real clock, a window on
// an X server of the test's own): its first 3D views are drawn through the main camera before the
// field has set its view angle, with the view window the renderer's start-up gave the camera from
// the executable's aspect float. The run's log holds no degenerate camera.
#include <gtest/gtest.h>

#include <string>

#include "own_x_server.h"
#include "player_keys.h"
#include "temp_dir.h"
#include "test_game_run.h"

namespace {

using namespace player_keys;

// The road to the town field, the script's own presses steering it; once the pad is the hero's,
// a second of the field's frames.
std::string field_script() {
  return test_game_run::steps_to_town_field() + "sleep 30\nlog THE TOWN FIELD\n";
}

TEST(TestGameFieldCamera, ThePlayersFirstTownFieldIsDrawnWithoutADegenerateCamera) {
  TempDir disc;
  const std::string iso = disc.file("disc.iso");
  const RunResult made = test_game_run::make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  OwnXServer server;
  ASSERT_TRUE(server.ok()) << server.why();
  TempDir home;
  RunLogs logs;
  bool field = false;
  const RunResult r = player_run(
      home, iso, field_script(), "", "",
      [&](Player& p) {
        field = p.wait_said("THE TOWN FIELD");
        if (!p.ended) p.screen().close_window("Vantrel");
      },
      PlayerMachine{server.display(), false, false});
  const std::string log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
  const std::string kept = logs.write("test_game_field_camera", log);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(field) << "the run never came to the town field (its log: " << kept << ")";
  EXPECT_NE(log.find("procedure start <f006_003>"), std::string::npos);
  EXPECT_EQ(log.find("degenerate camera"), std::string::npos) << log.substr(log.find("degenerate camera"), 100);
  for (const char* bad : {"qzpc: TRAP", "qzpc: stopped", "CRASH", "INPUT_SCRIPT FAIL"})
    EXPECT_EQ(log.find(bad), std::string::npos) << bad;
}

}  // namespace
