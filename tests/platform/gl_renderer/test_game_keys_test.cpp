// A player's key presses on the synthetic disc, as the X server delivers them (XTEST), held 40,
// 150 and 300 ms in a player run: the title's story list takes the first Cross, and each press of
// Down or Up moves the pause menu's cursor one row (a hold past the game's repeat delay also the
// rows its repeat counters give for the ticks it was held), at the machine's own pace and at frames
// made slow (a quarter of a second each), where a press can begin and end between two pad reads.
// The script steers the road and reports the game's state; the measured presses are the test's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Camp/h_camp.h"
#include "platform/pad/pad_read.h"
#include "player_run_env.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_game_run.h"
#include "x11_screen.h"

namespace {

using test_game_run::kStages;
using test_game_run::make_disc;

// The frames a press is given after its release before the game's state is read: the game takes
// a press in the tick that reads it, and the menu's cursor follows within two.
constexpr int kSettleFrames = 10;
// The slow frames: every frame sleeps this long (the program's stall test) from a flip on.
constexpr int kSlowFrameMs = 250;

// The game's repeat counters: a direction held from a tick repeats 7 ticks on, then every 3 ticks.
int rows_for_held_ticks(int ticks) { return ticks <= 0 ? 0 : 1 + (ticks >= 8 ? 1 + (ticks - 8) / 3 : 0); }

uint64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);  // the program's own clock, whose times the pad trace holds
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

std::string stage(const char* name) {
  for (const test_game_run::Stage& s : kStages)
    if (std::strcmp(s.name, name) == 0) return s.steps;
  ADD_FAILURE() << "no stage " << name;
  return "";
}

// The road to the title's story list, where the script waits for the player's Cross.
std::string title_script() {
  return stage("card_check") + stage("logo_0") + stage("movie") +
         "wait notask=H_SfdPlay timeout=600\n"
         "spam start every=30 until title=17 timeout=3000\n"
         "wait title=17 title_ready stable=3 timeout=900\n"
         "log STORY LIST READY\n"
         "wait !title=17 timeout=1000000\n"
         "log STORY LIST TOOK CROSS\n";
}

// On from the story list to the town field, where triangle opens the pause menu; then every
// change of its cursor is said, until the menu closes.
std::string pause_script() {
  const std::string cursor = "tw=H_CampRootDraw:" + std::to_string(offsetof(CampRootDrawWork, cursor)) + ":";
  std::string s = title_script() + "wait title=9 title_ready title_cursor=0 stable=40 timeout=900\n";
  for (const char* name : {"name_entry", "name_typed", "name_confirm", "name_choice", "name_done", "event",
                           "event_message", "event_camera", "after_event", "field"})
    s += stage(name);
  s += "wait control timeout=300\n"
       "press triangle\n"
       "wait task=H_CampRootDraw timeout=120\n"
       "sleep 60\n"
       "log PAUSE MENU READY\n"
       "label watch\n";
  for (int k = 0; k < 7; ++k) s += "goto at" + std::to_string(k) + " if " + cursor + std::to_string(k) + "\n";
  s += "goto closed if notask=H_CampRootDraw\nsleep 1\ngoto watch\n";
  for (int k = 0; k < 7; ++k)
    s += "label at" + std::to_string(k) + "\nlog CURSOR " + std::to_string(k) + "\nwait !" + cursor +
         std::to_string(k) + " timeout=1000000\ngoto watch\n";
  return s + "label closed\nlog PAUSE MENU CLOSED\nexit 0\n";
}

// One row of the pad trace: the flip, the host time of the read and the buttons it handed the
// game (active high).
struct TraceRow {
  uint32_t flip = 0;
  uint64_t ns = 0;
  uint16_t buttons = 0;
};

std::vector<TraceRow> read_trace(const std::string& path) {
  std::vector<TraceRow> rows;
  std::istringstream in(read_file(path));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    if (fields.size() < 23) continue;  // a row being written
    rows.push_back({uint32_t(std::stoul(fields[0])), std::stoull(fields[2]),
                    uint16_t(~std::stoul(fields[11]) & 0xFFFF)});
  }
  return rows;
}

// What one press did: the reads that saw the key held, in how many runs of reads, and the rows
// the cursor moved (or whether the story list took it); the mean frame while it was pressed.
struct PressSeen {
  std::string what;
  int held_ticks = 0;
  int runs = 0;
  int rows = 0;
  int room = 0;  // the rows between the cursor and the menu's end it moved toward
  bool taken = false;
  double frame_ms = 0;
};

// Drives a running player run from beside it: waits for the script's lines in the log and for
// frames in the pad trace, presses keys through the X server.
class Player {
 public:
  Player(const TempDir& home) : log_(home.file("data/Vantrel/DuskmereVell/vantrel.log")), trace_(home.file("pad.csv")) {}
  std::atomic<bool> ended{false};

  const std::string& log_path() const { return log_; }
  const std::string& trace_path() const { return trace_; }

  // Whether the log came to hold `text` before the program ended.
  bool wait_log(const std::string& text) {
    while (!ended) {
      if (read_file(log_).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return read_file(log_).find(text) != std::string::npos;
  }
  // Whether the game read the pad `frames` times after host time `ns` before the program ended
  // (or, with `text`, before the log held it).
  bool wait_frames_after(uint64_t ns, int frames, const std::string& text = "") {
    for (;;) {
      int n = 0;
      for (const TraceRow& r : read_trace(trace_)) n += r.ns > ns;
      if (n >= frames) return true;
      if (ended || (!text.empty() && read_file(log_).find(text) != std::string::npos)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The last cursor row the script said, -1 before the first.
  int cursor() const {
    const std::string text = read_file(log_);
    const size_t at = text.rfind(" CURSOR ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 8);
  }

  // Holds `key` for `ms`, then waits for the frames that settle it; what the reads saw of `bit`
  // from the press to then.
  PressSeen press(const std::string& key, uint16_t bit, int ms) {
    PressSeen seen;
    seen.what = key + " held " + std::to_string(ms) + " ms";
    X11Screen x;
    x.focus_window("Vantrel");
    const uint64_t down = now_ns();
    if (!x.key(key, true)) ADD_FAILURE() << "no key " << key;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    x.key(key, false);
    const uint64_t up = now_ns();
    if (!wait_frames_after(up, kSettleFrames)) seen.what += " (the program ended)";
    bool before = false;
    int after = 0;
    for (const TraceRow& r : read_trace(trace_)) {
      if (r.ns <= down) continue;
      if (r.ns > up && ++after > kSettleFrames) break;
      const bool held = (r.buttons & bit) != 0;
      seen.held_ticks += held;
      seen.runs += held && !before;
      before = held;
    }
    seen.frame_ms = frame_ms_around(down, up);
    return seen;
  }

  // The mean time between the reads from the one before `from` to the one after `to`.
  double frame_ms_around(uint64_t from, uint64_t to) const {
    const std::vector<TraceRow> rows = read_trace(trace_);
    size_t a = 0, b = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].ns <= from) a = i;
      if (rows[i].ns > to && b == 0) b = i;
    }
    return b > a ? double(rows[b].ns - rows[a].ns) / double(b - a) / 1e6 : 0;
  }

 private:
  std::string log_, trace_;
};

// A player run in `home` on the disc with `script`; `settings` goes into its settings file and
// `stall_from` (when not 0) makes every frame from that flip on sleep kSlowFrameMs. `drive` runs
// beside it while it runs; the window is closed once it returns, should the program still run.
RunResult player_run(const TempDir& home, const std::string& iso, const std::string& script,
                     const std::string& settings, uint32_t stall_from, const std::function<void(Player&)>& drive) {
  home.mkdirs("data/Vantrel/DuskmereVell");
  home.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + iso + "\n" + settings);
  // No sound device (the run plays silent into ALSA's null device), and a box stand-in that
  // records any box the run would show.
  home.write("asound.conf", "pcm.!default {\n  type null\n}\n");
  home.mkdirs("bin");
  home.write("bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + home.file("zenity.log") + "\"\nexit 0\n");
  chmod(home.file("bin/zenity").c_str(), 0755);
  const char* display = std::getenv("DISPLAY");
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()},          {"XDG_DATA_HOME", home.file("data")},
      {"PATH", home.file("bin")},     {"DISPLAY", display ? display : ""},
      {"SDL_AUDIODRIVER", "alsa"},    {"ALSA_CONFIG_PATH", home.file("asound.conf")},
      {"QZPC_INPUT_SCRIPT", home.write("script.txt", script)}, {"QZPC_PAD_TRACE", home.file("pad.csv")}};
  if (stall_from)
    env.push_back({"QZPC_STALL_TEST", "1," + std::to_string(kSlowFrameMs) + "," + std::to_string(stall_from)});
  std::vector<std::string> unset = testing_run_variables();
  for (const char* name : {"QZPC_DIAG", "QZPC_TRAP_CONTINUE", "QZPC_SAVE_DIR", "QZPC_ISO", "QZPC_RESOLUTION", "TARVIX_DATA"})
    unset.push_back(name);
  Player player(home);
  std::thread beside([&] {
    drive(player);
    if (!player.ended) X11Screen().close_window("Vantrel");
  });
  const RunResult r = run_program(VANTREL_EXE, {}, env, unset, {"", 900000});
  player.ended = true;
  beside.join();
  return r;
}

// The flip at which the script said `text`, from a log; 0 when it did not.
uint32_t flip_of(const std::string& log, const std::string& text) {
  std::smatch m;
  const std::regex re("log: flip=([0-9]+) " + text + "\n");
  return std::regex_search(log, m, re) ? uint32_t(std::stoul(m[1])) : 0;
}

// A run's log, kept in the build folder beside the test.
void write_log(const std::string& name, const std::string& log) {
  if (std::FILE* f = std::fopen(name.c_str(), "wb")) std::fwrite(log.data(), 1, log.size(), f), std::fclose(f);
}

struct Results {
  std::vector<PressSeen> presses;
  std::string log;
  uint32_t story_flip = 0, pause_flip = 0;
};

// Cross (Z) on the story list, held 40 ms: taken there when the title's state moved on.
void story_press(Player& p, Results& out) {
  if (!p.wait_log("STORY LIST READY")) return;
  PressSeen seen = p.press("z", kQzPadCross, 40);
  seen.taken = read_file(p.log_path()).find("STORY LIST TOOK CROSS") != std::string::npos;
  out.presses.push_back(seen);
}

// Down and Up in the pause menu, 40, 150 and 300 ms each; Circle (X) closes it.
void pause_presses(Player& p, Results& out) {
  if (!p.wait_log("PAUSE MENU READY") || !p.wait_log("CURSOR 0")) return;
  struct Key {
    const char* key;
    uint16_t bit;
    int sign;
  };
  for (const Key& k : {Key{"Down", kQzPadDown, 1}, Key{"Up", kQzPadUp, -1}})
    for (int ms : {40, 150, 300}) {
      const int before = p.cursor();
      PressSeen seen = p.press(k.key, k.bit, ms);
      seen.rows = (p.cursor() - before) * k.sign;
      seen.room = k.sign > 0 ? 6 - before : before;
      out.presses.push_back(seen);
    }
  X11Screen x;
  x.focus_window("Vantrel");
  x.key("x", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  x.key("x", false);
  // (The menu's closing takes its frames.)
  p.wait_frames_after(now_ns(), 20 * kSettleFrames, "PAUSE MENU CLOSED");
}

// Every press seen by the game as one press, and the rows it moved what its held ticks give.
void expect_presses(const Results& r, size_t count, bool slow) {
  ASSERT_EQ(r.presses.size(), count) << "the road did not reach every press (the run's log is beside the test)";
  for (const PressSeen& p : r.presses) {
    SCOPED_TRACE(p.what + (slow ? " at slow frames" : " at the machine's pace"));
    std::printf("[ KEYS       ] %s%s: frames of %.0f ms, held %d ticks in %d run(s), %s\n", p.what.c_str(),
                slow ? " (slow frames)" : "", p.frame_ms, p.held_ticks, p.runs,
                p.what[0] == 'z' ? (p.taken ? "taken" : "not taken") : (std::to_string(p.rows) + " row(s)").c_str());
    if (slow) {
      EXPECT_GE(p.frame_ms, kSlowFrameMs * 0.9) << "the frames were not slow";
    }
    EXPECT_EQ(p.runs, 1) << "the game saw " << p.runs << " presses";
    EXPECT_GE(p.held_ticks, 1);
    if (p.what[0] == 'z') {
      EXPECT_TRUE(p.taken) << "the story list did not take the first Cross";
    } else {
      // (A repeat stops at the menu's end; only a fresh press wraps there.)
      EXPECT_EQ(p.rows, std::min(rows_for_held_ticks(p.held_ticks), p.room)) << "held " << p.held_ticks << " ticks";
      if (p.held_ticks < 8) {
        EXPECT_EQ(p.rows, 1) << "a press shorter than the repeat delay";
      }
    }
  }
}

TEST(TestGameKeys, EveryPressTakesOneStepAtTheMachinesPaceAndAtSlowFrames) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X server (the test_game_keys entry runs it under xvfb-run)";
  TempDir disc;
  const std::string iso = disc.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;

  // At the machine's pace, drawing at the console's size.
  Results fast;
  {
    TempDir home;
    const RunResult run = player_run(home, iso, pause_script(), "[video]\nresolution = scale:1\n", 0, [&](Player& p) {
      story_press(p, fast);
      pause_presses(p, fast);
    });
    fast.log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
    write_log("test_game_keys_fast.log", fast.log);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(home.file("zenity.log")), "") << "the run showed a box";
    EXPECT_NE(fast.log.find("PAUSE MENU CLOSED"), std::string::npos) << "circle did not close the pause menu";
    fast.story_flip = flip_of(fast.log, "STORY LIST READY");
    fast.pause_flip = flip_of(fast.log, "PAUSE MENU READY");
  }
  expect_presses(fast, 7, false);
  ASSERT_GT(fast.story_flip, 10u);
  ASSERT_GT(fast.pause_flip, 10u);

  // At slow frames, at the default render size: the same road made slow from a little before the
  // flips the first run said its lines at (the road's flips do not depend on the pace).
  Results story;
  {
    TempDir home;
    const std::string script = title_script() + "sleep " + std::to_string(2 * kSettleFrames) + "\nexit 0\n";
    const RunResult run =
        player_run(home, iso, script, "", fast.story_flip - 10, [&](Player& p) { story_press(p, story); });
    story.log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
    write_log("test_game_keys_slow_story.log", story.log);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(home.file("zenity.log")), "") << "the run showed a box";
  }
  expect_presses(story, 1, true);
  Results pause;
  {
    TempDir home;
    const RunResult run = player_run(home, iso, pause_script(), "", fast.pause_flip - 10, [&](Player& p) {
      // The story list at the machine's pace: its press is the first run's.
      if (p.wait_log("STORY LIST READY")) p.press("z", kQzPadCross, 300);
      pause_presses(p, pause);
    });
    pause.log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
    write_log("test_game_keys_slow_pause.log", pause.log);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(home.file("zenity.log")), "") << "the run showed a box";
    EXPECT_NE(pause.log.find("PAUSE MENU CLOSED"), std::string::npos) << "circle did not close the pause menu";
  }
  expect_presses(pause, 6, true);
}

}  // namespace
