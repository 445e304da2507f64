// A player run of the synthetic game driven from beside it, as a player drives it: key presses
// through the X server (XTEST) held as long as a finger holds them, the game's state read from the
// input script's log lines and its pad reads from the pad trace. Shared by the key-press test and
// the run of the README's steps.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "player_run_env.h"
#include "run_program.h"
#include "temp_dir.h"
#include "x11_screen.h"

namespace player_keys {

// The frames a press is given after its release before the game's state is read: the game takes
// a press in the tick that reads it, and the menu's cursor follows within two.
constexpr int kSettleFrames = 10;
// The slow frames: every frame sleeps this long (the program's stall test) from a flip on.
constexpr int kSlowFrameMs = 250;

inline uint64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);  // the program's own clock, whose times the pad trace holds
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// One row of the pad trace: the flip, the host time of the read and the buttons it handed the
// game (active high).
struct TraceRow {
  uint32_t flip = 0;
  uint64_t ns = 0;
  uint16_t buttons = 0;
};

inline std::vector<TraceRow> read_trace(const std::string& path) {
  std::vector<TraceRow> rows;
  std::istringstream in(read_file(path));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    // (A row being written may stop anywhere: it is left for the next read.)
    if (fields.size() < 23 || fields[0].empty() || fields[2].empty() || fields[11].empty()) continue;
    rows.push_back({uint32_t(std::strtoul(fields[0].c_str(), nullptr, 10)),
                    std::strtoull(fields[2].c_str(), nullptr, 10),
                    uint16_t(~std::strtoul(fields[11].c_str(), nullptr, 10) & 0xFFFF)});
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

// The flip at which the script said `text` (its "log" step's whole line), from a log; 0 when it
// did not.
inline uint32_t flip_said(const std::string& log, const std::string& text) {
  const std::string mark = "[input_script] log: flip=";
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const size_t number = at + mark.size(), space = log.find(' ', number), end = log.find('\n', number);
    if (space == std::string::npos || end == std::string::npos || space > end) continue;
    if (log.compare(space + 1, end - space - 1, text) == 0) return uint32_t(std::strtoul(log.c_str() + number, nullptr, 10));
  }
  return 0;
}

// Drives a running player run from beside it: waits for the script's lines in the log and for
// frames in the pad trace, presses keys through the X server.
class Player {
 public:
  // `display`: the X display the run's window is on ("" for $DISPLAY).
  Player(const TempDir& home, const std::string& display)
      : log_(home.file("data/Vantrel/DuskmereVell/vantrel.log")), trace_(home.file("pad.csv")), display_(display) {}
  std::atomic<bool> ended{false};

  const std::string& log_path() const { return log_; }
  const std::string& trace_path() const { return trace_; }
  // A connection to the run's X display.
  X11Screen screen() const { return X11Screen(display_); }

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
  // The pad reads in the trace so far (its rows, the header left out).
  int reads() const {
    const std::string text = read_file(trace_);
    const int lines = int(std::count(text.begin(), text.end(), '\n'));
    return lines > 0 ? lines - 1 : 0;
  }
  // The flip at which the script said `text` (a whole "log" line), 0 before it did.
  uint32_t said(const std::string& text) const { return flip_said(read_file(log_), text); }
  // Whether the script said `text` before `frames` more pad reads and before the program ended.
  bool see(const std::string& text, int frames) {
    const int from = reads();
    for (;;) {
      if (said(text)) return true;
      if (ended || reads() - from >= frames) return said(text) != 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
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
    X11Screen x = screen();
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
  std::string log_, trace_, display_;
};

// How a player run meets its machine: the X display of its window ("" for $DISPLAY); a sound
// device that takes everything at once (ALSA's null device: the run plays silent into it, its sound
// thread never waiting), or none (ALSA's default names a card that is not there); the disc image
// in the settings file, or named on the command line of a first run (no settings file yet).
struct PlayerMachine {
  std::string display;
  bool sound_device = true;
  bool disc_argument = false;
};

// A player run in `home` on the disc with `script`; `settings` goes into its settings file and
// `stall_from` (when not 0) makes every frame from that flip on sleep kSlowFrameMs. `drive` runs
// beside it while it runs; the window is closed once it returns, should the program still run.
inline RunResult player_run(const TempDir& home, const std::string& iso, const std::string& script,
                            const std::string& settings, uint32_t stall_from, const std::function<void(Player&)>& drive,
                            const PlayerMachine& machine = {}) {
  home.mkdirs("data/Vantrel/DuskmereVell");
  if (!machine.disc_argument)
    home.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + iso + "\n" + settings);
  // The sound device, and a box stand-in that records any box the run would show.
  home.write("asound.conf", machine.sound_device ? "pcm.!default {\n  type null\n}\n" : "pcm.!default {\n  type hw\n  card 31\n}\n");
  home.mkdirs("bin");
  home.write("bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + home.file("zenity.log") + "\"\nexit 0\n");
  chmod(home.file("bin/zenity").c_str(), 0755);
  const char* own = std::getenv("DISPLAY");
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()},          {"XDG_DATA_HOME", home.file("data")},
      {"PATH", home.file("bin")},     {"DISPLAY", !machine.display.empty() ? machine.display : own ? own : ""},
      {"SDL_AUDIODRIVER", "alsa"},    {"ALSA_CONFIG_PATH", home.file("asound.conf")},
      {"QZPC_INPUT_SCRIPT", home.write("script.txt", script)}, {"QZPC_PAD_TRACE", home.file("pad.csv")}};
  if (stall_from)
    env.push_back({"QZPC_STALL_TEST", "1," + std::to_string(kSlowFrameMs) + "," + std::to_string(stall_from)});
  std::vector<std::string> unset = testing_run_variables();
  for (const char* name : {"QZPC_DIAG", "QZPC_TRAP_CONTINUE", "QZPC_SAVE_DIR", "QZPC_ISO", "QZPC_RESOLUTION", "TARVIX_DATA"})
    unset.push_back(name);
  Player player(home, machine.display);
  std::thread beside([&] {
    drive(player);
    if (!player.ended) player.screen().close_window("Vantrel");
  });
  const RunResult r =
      run_program(VANTREL_EXE, machine.disc_argument ? std::vector<std::string>{iso} : std::vector<std::string>{}, env,
                  unset, {"", 900000});
  player.ended = true;
  beside.join();
  return r;
}

// A run's log, kept in the build folder beside the test.
inline void write_log(const std::string& name, const std::string& log) {
  if (std::FILE* f = std::fopen(name.c_str(), "wb")) std::fwrite(log.data(), 1, log.size(), f), std::fclose(f);
}

}  // namespace player_keys
