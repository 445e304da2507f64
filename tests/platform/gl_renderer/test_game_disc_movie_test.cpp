// The synthetic disc's opening movie in a player run on the real clock whose sound device stands
// still: an ALSA output that writes into a pipe nobody reads, which takes a fifth of a second of
// sound and then blocks, as a device that stalls. The movie plays its pictures on the clock to its
// end and the title screen follows, as soon as the same road on the virtual clock, at this
// machine's pace, says it should.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "png_read.h"
#include "png_write.h"
#include "player_run_env.h"
#include "run_program.h"
#include "temp_dir.h"
#include "text_match.h"

namespace {

using ::testing::HasSubstr;

// The logo once faded in, two captures 30 flips apart there (the machine's pace), the movie's
// task, two captures while its pictures play, its end and the title screen ready for a press.
constexpr int kPaceFlips = 30;
constexpr const char* kOpeningScript =
    "wait title=1 stable=40 timeout=3000\n"
    "shot pace_a\n"
    "sleep 30\n"
    "shot pace_b\n"
    "wait task=H_SfdPlay timeout=1800\n"
    "shot movie_start\n"
    "wait log=MOVIE timeout=300\n"
    "sleep 30\n"
    "shot movie_a\n"
    "sleep 3\n"
    "shot movie_b\n"
    "wait notask=H_SfdPlay timeout=300\n"
    "wait title=8 title_ready timeout=300\n"
    "shot title\n"
    "exit 0\n";

// The flip at which the script's line `line` passed, from the run's output (-1 when it did not).
long flip_of(const std::string& out, const std::string& line) {
  std::istringstream lines(out);
  std::vector<std::string> g;
  for (std::string l; std::getline(lines, l);)
    if (l.size() > line.size() && l.compare(l.size() - line.size(), line.size(), line) == 0 &&
        text_contains(l.substr(0, l.size() - line.size()),
                      R"(\[input_script\] line [0-9]+ ok flip=([0-9]+) waited=[0-9]+: $)", &g))
      return std::stol(g[1]);
  return -1;
}

// A file's modification time in seconds (the program's own time of writing it), or -1.
double written_at(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9;
}

// Whether two captures hold the same pixels; each is also written beside the test as `copy_a` and
// `copy_b` for a person to look at.
bool same_picture(const std::string& a, const std::string& b, const std::string& copy_a, const std::string& copy_b) {
  uint32_t aw = 0, ah = 0, bw = 0, bh = 0;
  std::vector<uint8_t> pa, pb;
  const bool read = read_rgba_png(a, &aw, &ah, &pa) && read_rgba_png(b, &bw, &bh, &pb);
  if (read) write_rgba_png(copy_a, pa.data(), aw, ah), write_rgba_png(copy_b, pb.data(), bw, bh);
  return read && aw == bw && ah == bh && pa == pb;
}

TEST(TestGameDisc, APlayerRunsOpeningMoviePlaysToTheTitleScreenOnTheClockWhileItsSoundDeviceStalls) {
  TempDir home;
  const std::string iso = home.file("game.iso");
  const RunResult made = run_program(MAKE_TEST_DISC_EXE, {iso}, {}, {}, {"", 60000});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string script = home.write("opening.txt", kOpeningScript);

  // The road's length in flips on the virtual clock (a testing run): from the movie's task to the
  // title screen.
  TempDir virt;
  const RunResult v = run_program(VANTREL_EXE, {},
                                  {{"HOME", virt.path()}, {"XDG_DATA_HOME", virt.file("data")}, {"QZPC_ISO", iso},
                                   {"QZPC_SAVE_DIR", virt.file("save")}, {"QZPC_VIRTUAL_CLOCK", "1"},
                                   {"QZPC_INPUT_SCRIPT", script}, {"QZPC_CAPTURE_PNG", virt.file("frame_%u.png")}},
                                  {"QZPC_TURBO", "QZPC_RESOLUTION", "TARVIX_DATA"}, {"", 240000});
  ASSERT_EQ(v.exit_code, 0) << v.err;
  const long road_flips = flip_of(v.err, "wait title=8 title_ready timeout=300") -
                          flip_of(v.err, "wait task=H_SfdPlay timeout=1800");
  ASSERT_GT(road_flips, 45) << v.err;  // more than the movie's 45 pictures

  // The player's home: the settings file naming the disc, a zenity stand-in as the only program
  // on PATH (it records any box), and the stalling output as ALSA's default device.
  const std::string folder = home.mkdirs("data/Vantrel/DuskmereVell");
  home.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + iso + "\n");
  home.mkdirs("bin");
  const std::string zenity =
      home.write("bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + home.file("zenity.log") + "\"\nexit 0\n");
  chmod(zenity.c_str(), 0755);
  const std::string pipe = home.file("device.pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  home.write("asound.conf", "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + pipe +
                                "\"\n  format \"raw\"\n}\n");
  // The pipe's reader, open before the program (so that the device opens at once): it takes what
  // the device writes until the movie player has been asked for its first picture (its log's
  // first line; its sound plays from then), then nothing (the device stalls once the pipe is
  // full, a fifth of a second later, with the movie's sound playing) until the title
  // screen's capture is there or the script has ended; then everything again, so that the
  // program's sound thread can end with the program.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int pipe_size = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(pipe_size, 8192);
  std::atomic<bool> ended{false};
  std::atomic<int> most_held{0};  // the most the pipe held while the device was left stalled
  std::thread drain([&] {
    const std::string movie = home.file("movie.log"), title = home.file("shot_title.png"),
                      log = folder + "/vantrel.log";
    char buffer[65536];
    auto take = [&] {
      if (read(reader, buffer, sizeof buffer) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    while (!ended && read_file(movie).empty()) take();
    // (The script's end, passed or failed, ends the run, whose end waits for the sound thread.)
    auto script_over = [&] {
      const std::string text = read_file(log);
      return text.find("[input_script] exit") != std::string::npos ||
             text.find("INPUT_SCRIPT FAIL") != std::string::npos || text.find("qzdiag: clean exit") != std::string::npos;
    };
    while (!ended && written_at(title) < 0 && !script_over()) {
      int held = 0;
      if (ioctl(reader, FIONREAD, &held) == 0) most_held = std::max(most_held.load(), held);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    while (!ended) take();
  });
  // A player's environment: what a player's shell has and what is set here, nothing else.
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()},       {"XDG_DATA_HOME", home.file("data")},
      {"PATH", home.file("bin")},
      {"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", home.file("asound.conf")},
      {"QZPC_INPUT_SCRIPT", script}, {"QZPC_CAPTURE_PNG", home.file("frame_%u.png")},
      {"QZPC_MOVIE_LOG", home.file("movie.log")}};
  for (const auto& kv : this_display()) env.push_back(kv);
  // Started from a terminal, as a player starts it.
  const RunResult r = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), 240000);
  ended = true;
  drain.join();
  close(reader);
  const std::string log = read_file(folder + "/vantrel.log");
  ASSERT_EQ(r.exit_code, 0) << r.out << log << read_file(home.file("zenity.log"));
  // A player run: its log written, its settings read, the sound on the ALSA device.
  EXPECT_THAT(log, HasSubstr("[input_script] exit 0 at flip=")) << log;
  EXPECT_THAT(log, ::testing::ContainsRegex("qzsnd: output \"[^\"]*\" via alsa: device 48000 Hz")) << log;
  EXPECT_EQ(read_file(home.file("zenity.log")), "");
  EXPECT_EQ(player_run_log_fault(log, set_names(env)), "");
  // The device stalled while the movie played: it filled the pipe (to within a device buffer of
  // 1,024 frames, 8,192 bytes) and wrote no more.
  EXPECT_GE(most_held, pipe_size - 8192) << "of " << pipe_size << " bytes";

  // The movie's pictures changed while it played: the player handed out pictures of rising
  // numbers, and the two captures while it played differ; then it ended.
  std::istringstream movie(read_file(home.file("movie.log")));
  std::set<int> numbers;
  int last = -1;
  bool rising = true, finished = false;
  for (std::string line; std::getline(movie, line);) {
    std::vector<std::string> m;
    if (text_contains(line, " frame index ([0-9]+) ", &m)) {
      const int n = std::stoi(m[1]);
      rising = rising && n > last;
      last = n;
      numbers.insert(n);
    }
    finished = finished || line.find(" stat 3 ") != std::string::npos;
  }
  EXPECT_GT(numbers.size(), 2u) << read_file(home.file("movie.log"));
  EXPECT_TRUE(rising);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(same_picture(home.file("shot_movie_a.png"), home.file("shot_movie_b.png"),
                            "test_game_disc_player_movie_a.png", "test_game_disc_player_movie_b.png"))
      << "the movie showed one picture";

  // In time: from the movie's task to the title screen within twice the road's flips on the
  // virtual clock at the pace this run kept before the movie, and the quarter second a stalled
  // device is waited for.
  const double pace = (written_at(home.file("shot_pace_b.png")) - written_at(home.file("shot_pace_a.png"))) / kPaceFlips;
  const double took = written_at(home.file("shot_title.png")) - written_at(home.file("shot_movie_start.png"));
  ASSERT_GT(pace, 0);
  ASSERT_GT(took, 0);
  std::printf("[ MOVIE      ] %ld flips on the virtual clock, %.1f ms a flip here: the title %.2f s after the movie's "
              "start, at most %.2f s\n",
              road_flips, pace * 1000, took, 2 * road_flips * pace + 0.25);
  EXPECT_LE(took, 2 * road_flips * pace + 0.25);
}

}  // namespace
