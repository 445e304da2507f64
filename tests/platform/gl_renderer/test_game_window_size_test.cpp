// The window's size as the X server has it costs a round trip each time it is asked: in a player
// run (the synthetic disc, the real clock, a window on an X server of the test's own, the settings
// file a first run writes with the native render size at most the console's), the program asks it
// at most once a frame, however many of the frame's parts read it. The program's own count of its
// queries and of the frames it presented is in its log as the run ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "own_x_server.h"
#include "platform/settings/settings.h"
#include "player_keys.h"
#include "run_logs.h"
#include "temp_dir.h"
#include "test_game_run.h"

namespace {

using namespace player_keys;
using test_game_run::stage_steps;

// Frames of the game the run is watched for once its first logo is up.
constexpr int kWatchedFrames = 300;
// The queries the start may make before the first frame (the display's report, the first render
// size and the window's first look).
constexpr unsigned long long kStartQueries = 8;

constexpr const char* kLogo = "THE FIRST LOGO";

struct Count {
  bool found = false;
  unsigned long long queries = 0;
  unsigned frames = 0;
};

// The run's end report: "qzgl: the window's size was asked of the X server N times in F frames presented".
Count count_in(const std::string& log) {
  Count c;
  const std::string mark = "qzgl: the window's size was asked of the X server ";
  const size_t at = log.rfind(mark);
  if (at == std::string::npos) return c;
  c.found = std::sscanf(log.c_str() + at + mark.size(), "%llu times in %u frames presented\n", &c.queries, &c.frames) == 2;
  return c;
}

TEST(TestGameWindowSize, TheWindowsSizeIsAskedOfTheServerAtMostOnceAFrame) {
  TempDir disc;
  const std::string iso = disc.file("game.iso");
  const RunResult made = test_game_run::make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  OwnXServer server("1920x1080x24");
  ASSERT_TRUE(server.ok()) << server.why();
  // The file a first run writes (the disc named on the command line), at native:1.
  std::string settings = qzcfg_template();
  const std::string left_out = "\n# resolution = native:3\n";
  const size_t at = settings.find(left_out);
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, left_out.size(), "\nresolution = native:1\n");
  TempDir home;
  RunLogs logs;
  bool logo = false, watched = false;
  int reads = 0;
  PlayerMachine machine{server.display(), true, true};
  const RunResult r = player_run(
      home, iso, stage_steps("card_check") + stage_steps("logo_0") + say(kLogo) + "sleep 1000000\n", settings, "",
      [&](Player& p) {
        logo = p.wait_said(kLogo);
        if (logo) watched = p.wait_frames_after(now_ns(), kWatchedFrames);
        reads = p.reads();
      },
      machine);
  const std::string log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
  const std::string kept = logs.write("test_game_window_size", log);
  SCOPED_TRACE("the run's log: " + kept);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(log.size() >= 19 && log.compare(log.size() - 19, 19, "qzdiag: clean exit\n") == 0) << "the log's end";
  ASSERT_TRUE(logo) << "the run never showed its first logo";
  EXPECT_TRUE(watched) << "the program ended before " << kWatchedFrames << " frames after the logo";
  EXPECT_NE(log.find("qzgl: rendering 640x448 pixels in virtual640x448 space\n"), std::string::npos);
  EXPECT_NE(log.find("qzgl: window 1280x960 pixels, 640x448 frame shown at "), std::string::npos);
  const Count c = count_in(log);
  ASSERT_TRUE(c.found) << "no count of the window's size queries in the log";
  std::printf("[ WINDOW SIZE] %llu queries of the window's size in %u frames presented (%.2f a frame), %d pad reads\n",
              c.queries, c.frames, c.frames ? double(c.queries) / c.frames : 0.0, reads);
  // The frames are the run's: at least one for each of the game's pad reads (a tick, then its flip).
  EXPECT_GE(c.frames + 2, unsigned(reads));
  EXPECT_GE(c.frames, unsigned(kWatchedFrames));
  EXPECT_GE(c.queries, 1u) << "the size is the server's";
  EXPECT_LE(c.queries, c.frames + kStartQueries);
}

}  // namespace
