// A player run of the synthetic game driven from beside it, as a player drives it: key presses
// through the X server (XTEST) held as long as a finger holds them, the game's state read from the
// input script's log lines and its pad reads from the pad trace. Shared by the key-press test and
// the run of the README's steps.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "own_x_server.h"
#include "player_run_env.h"
#include "run_logs.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_game_run.h"
#include "x11_screen.h"

namespace player_keys {

// The frames a press is given after its release before the game's state is read: the game takes
// a press in the tick that reads it, and the menu's cursor follows within two.
constexpr int kSettleFrames = 10;
// The slow frames: every frame sleeps this long (the program's stall test) once the script has
// said a line.
constexpr int kSlowFrameMs = 250;

// The pixel at (x, y) of a window's picture.
inline Rgb screen_pixel(const ScreenPicture& p, int x, int y) {
  const uint8_t* c = p.at(x, y);
  return {c[0], c[1], c[2]};
}
// The pixels of a window's picture within `levels` of `c`.
inline int pixels_near(const ScreenPicture& p, Rgb c, int levels = 0) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += test_game_run::within(screen_pixel(p, x, y), c, levels);
  return n;
}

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
// the cursor moved (or whether the story list took it); the shortest and the longest of the
// press's own frames (each read that saw the key held, and the read that saw it let go, from the
// read before it).
struct PressSeen {
  std::string what;
  int held_ticks = 0;
  int runs = 0;
  int rows = 0;
  int room = 0;  // the rows between the cursor and the menu's end it moved toward
  bool taken = false;
  double shortest_frame_ms = 0, longest_frame_ms = 0;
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

  // Whether the script said `text` (a whole "log" line) before the program ended.
  bool wait_said(const std::string& text) {
    while (!ended) {
      if (said(text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return said(text) != 0;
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
  // The flip at which the script said `text` (a whole "log" line), 0 before it did; with `from`,
  // only in the log's bytes from there on.
  uint32_t said(const std::string& text, size_t from = 0) const {
    const std::string log = read_file(log_);
    return from < log.size() ? flip_said(log.substr(from), text) : 0;
  }
  // The log's length so far: a mark from which on `see` looks.
  size_t mark() const { return read_file(log_).size(); }
  // Whether the script said `text` after the log's mark `from` before `frames` more pad reads and
  // before the program ended.
  bool see(const std::string& text, int frames, size_t from = 0) {
    const int reads_from = reads();
    for (;;) {
      if (said(text, from)) return true;
      if (ended || reads() - reads_from >= frames) return said(text, from) != 0;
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
    return press_until(key, bit, key + " held " + std::to_string(ms) + " ms", [&](uint64_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
  }
  // Holds `key` until the game has read it held on `ticks` ticks (a hold whose length is the
  // game's, at any pace), then as `press`.
  PressSeen press_ticks(const std::string& key, uint16_t bit, int ticks) {
    return press_until(key, bit, key + " held " + std::to_string(ticks) + " ticks", [&](uint64_t down) {
      while (!ended && held_reads_after(down, bit) < ticks) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }

 private:
  int held_reads_after(uint64_t ns, uint16_t bit) const {
    int n = 0;
    for (const TraceRow& r : read_trace(trace_)) n += r.ns > ns && (r.buttons & bit) != 0;
    return n;
  }
  PressSeen press_until(const std::string& key, uint16_t bit, const std::string& what,
                        const std::function<void(uint64_t)>& hold) {
    PressSeen seen;
    seen.what = what;
    X11Screen x = screen();
    x.focus_window("Vantrel");
    const uint64_t down = now_ns();
    if (!x.key(key, true)) ADD_FAILURE() << "no key " << key;
    hold(down);
    x.key(key, false);
    const uint64_t up = now_ns();
    if (!wait_frames_after(up, kSettleFrames)) seen.what += " (the program ended)";
    bool before = false;
    int after = 0;
    uint64_t previous = 0;
    const std::vector<TraceRow> rows = read_trace(trace_);
    for (const TraceRow& r : rows) {
      if (r.ns <= down) {
        previous = r.ns;
        continue;
      }
      if (r.ns > up && ++after > kSettleFrames) break;
      const bool held = (r.buttons & bit) != 0;
      // The press's own frames: those whose reads saw it held, and the one that saw it let go.
      if ((held || before) && previous) {
        const double ms = double(r.ns - previous) / 1e6;
        if (seen.shortest_frame_ms == 0 || ms < seen.shortest_frame_ms) seen.shortest_frame_ms = ms;
        seen.longest_frame_ms = std::max(seen.longest_frame_ms, ms);
      }
      seen.held_ticks += held;
      seen.runs += held && !before;
      before = held;
      previous = r.ns;
    }
    return seen;
  }

 public:

 private:
  std::string log_, trace_, display_;
};

// How a player run meets its machine: the X display of its window ("" for $DISPLAY); a sound
// device that takes everything at once (ALSA's null device: the run plays silent into it, its sound
// thread never waiting), or none (ALSA's default names a card that is not there); the disc image
// in the settings file, or named on the command line of a first run (no settings file yet, or the
// test's own without the disc); what else the test means to set in the run's environment (a log
// of its own to read); whether a dialog program stands on its PATH (a stand-in that records
// each box and closes it at once), or none, as on a machine without zenity and kdialog: the
// program then shows its own box, which the test closes or acts on; and whether the player started
// it from a terminal (a pseudo-terminal of the test's: what it showed is the run's `out`).
struct PlayerMachine {
  std::string display;
  bool sound_device = true;
  bool disc_argument = false;
  std::vector<std::pair<std::string, std::string>> also = {};
  bool dialog_stand_in = true;
  bool terminal = false;
  // Whether the run is watched by an input script and the pad trace (the script's "log" lines
  // say what the screen shows, the trace what each read handed the game), or is a player's own,
  // with neither: its script is not given and the Player's waits on them do not serve.
  bool watched = true;
};

// A player run in `home` on the disc with `script`; `settings` goes into its settings file (with the
// disc argument, it is the file the first run finds, when not empty) and
// `stall_from` (when not empty) makes every frame from the flip the script says that line on
// sleep kSlowFrameMs. `drive` runs beside it while it runs; the window is closed once it returns,
// should the program still run. The run starts from a player's environment: what a player's
// shell has (the path, the home and data folders, the display, the locale) and what is set here,
// nothing else of the test's; its log is checked for that. The program is killed should it still
// run `guard_ms` after its start (exit code 128 + SIGKILL), or at the time its ctest entry's
// timeout leaves the case, whichever comes first (run_program.h, entry_bound_ms). The default, 7
// minutes (many times a run's start to its end here on a loaded machine), lies inside the entries
// of one run each (600 s) with the disc's making and the X server's start before it.
inline RunResult player_run(const TempDir& home, const std::string& iso, const std::string& script,
                            const std::string& settings, const std::string& stall_from,
                            const std::function<void(Player&)>& drive, const PlayerMachine& machine = {},
                            int guard_ms = 420000) {
  home.mkdirs("data/Vantrel/DuskmereVell");
  if (!machine.disc_argument)
    home.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + iso + "\n" + settings);
  else if (!settings.empty())
    home.write("data/Vantrel/DuskmereVell/vantrel.ini", settings);
  // The sound device, and a box stand-in that records any box the run would show.
  home.write("asound.conf", machine.sound_device ? "pcm.!default {\n  type null\n}\n" : "pcm.!default {\n  type hw\n  card 31\n}\n");
  home.mkdirs("bin");
  if (machine.dialog_stand_in) {
    home.write("bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + home.file("zenity.log") + "\"\nexit 0\n");
    chmod(home.file("bin/zenity").c_str(), 0755);
  }
  const char* own = std::getenv("DISPLAY");
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()},          {"XDG_DATA_HOME", home.file("data")},
      {"PATH", home.file("bin")},     {"DISPLAY", !machine.display.empty() ? machine.display : own ? own : ""},
      {"SDL_AUDIODRIVER", "alsa"},    {"ALSA_CONFIG_PATH", home.file("asound.conf")}};
  if (machine.watched) {
    env.push_back({"QZPC_INPUT_SCRIPT", home.write("script.txt", script)});
    env.push_back({"QZPC_PAD_TRACE", home.file("pad.csv")});
  }
  if (!stall_from.empty())
    env.push_back({"QZPC_STALL_TEST", "1," + std::to_string(kSlowFrameMs) + "," + stall_from});
  env.insert(env.end(), machine.also.begin(), machine.also.end());
  const std::vector<std::string> asked = set_names(env);
  Player player(home, machine.display);
  std::thread beside([&] {
    drive(player);
    if (!player.ended) player.screen().close_window("Vantrel");
  });
  const std::vector<std::string> args = machine.disc_argument ? std::vector<std::string>{iso} : std::vector<std::string>{};
  const RunResult r = machine.terminal ? run_on_terminal(VANTREL_EXE, args, env, player_run_unset(asked), guard_ms)
                                       : run_program(VANTREL_EXE, args, env, player_run_unset(asked), {"", guard_ms});
  player.ended = true;
  beside.join();
  const std::string log = read_file(player.log_path());
  EXPECT_EQ(player_run_log_fault(log, asked), "");
  return r;
}

// A player run on the synthetic disc with a window on an X server of the test's own: `machine` as
// given (its display the server's), `script` and `settings` as player_run takes them, `drive`
// beside it with the run's home. Its log is kept under `name` and checked for no trap, stop or
// crash; the settings file as the run left it is kept too.
struct DiscPlayerRun {
  RunResult r{-1, "", ""};
  std::string log, kept, settings;
};
inline DiscPlayerRun disc_player_run(RunLogs& logs, const std::string& name, const std::string& script,
                                     const std::string& settings,
                                     const std::function<void(Player&, const TempDir& home)>& drive,
                                     PlayerMachine machine, int guard_ms = 420000) {
  DiscPlayerRun run;
  TempDir disc;
  const std::string iso = disc.file("disc.iso");
  const RunResult made = test_game_run::make_disc(iso);
  if (made.exit_code != 0) {
    ADD_FAILURE() << made.err;
    return run;
  }
  OwnXServer server;
  if (!server.ok()) {
    ADD_FAILURE() << server.why();
    return run;
  }
  TempDir home;
  machine.display = server.display();
  run.r = player_run(home, iso, script, settings, "", [&](Player& p) { drive(p, home); }, machine, guard_ms);
  run.log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
  run.settings = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.ini"));
  run.kept = logs.write(name, run.log);
  for (const char* bad : {"qzpc: TRAP", "qzpc: stopped", "CRASH", "INPUT_SCRIPT FAIL"})
    EXPECT_EQ(run.log.find(bad), std::string::npos) << bad << " (the run's log: " << run.kept << ")";
  return run;
}

// Frames of the game a press waits for what it brings.
constexpr int kPressFrames = 300;

// What the walkers of the player-run tests share: each press made once the screen that takes it
// has been seen, then what it brings, said in the log after the press began. A walker makes its own
// presses (`press`, which notes where the log stood as it began, in `mark_`) and says its own
// failures (`failed`).
template <class Key>
class Walker {
 public:
  explicit Walker(Player& p) : p_(p) {}
  virtual ~Walker() = default;
  bool ok() const { return ok_; }
  // The game shows `what` within `frames` of its frames, said after the last press began (a line
  // said before it is no result of it).
  bool see(const std::string& what, int frames = kPressFrames) {
    if (!ok_) return false;
    if (p_.see(what, frames, mark_)) return true;
    failed(never_showed(what, frames));
    return ok_ = false;
  }
  // A press, once the screen has been seen; then what it brings.
  bool tap(const Key& key, const std::string& then, int frames = kPressFrames) {
    if (!ok_) return false;
    press(key);
    return see(then, frames);
  }
  // Presses about once a second until the game shows `then` (at most `most` presses), after the
  // first of them.
  bool tap_until(const Key& key, const std::string& then, int most) {
    const size_t from = p_.mark();
    for (int n = 0; ok_ && n < most; ++n) {
      press(key);
      if (p_.see(then, 30, from)) return true;
    }
    mark_ = from;
    return see(then, 0);
  }

 protected:
  virtual void press(const Key& key) = 0;
  virtual void failed(const std::string& why) = 0;
  std::string never_showed(const std::string& what, int frames) const {
    return "the game never showed " + what + " (within " + std::to_string(frames) + " frames" +
           (p_.ended ? "; the program ended" : "") + ")";
  }

  Player& p_;
  bool ok_ = true;
  size_t mark_ = 0;  // the log's length when the last press began
};

using ::RunLogs;

// The input script a player run is watched by. Its waits are the game's own: a wait the game never
// meets is the player's press not getting through, which the walker reports; the run never ends by
// one. Its log lines are what the walker waits for.
inline std::string wait(const std::string& conds) { return "wait " + conds + " timeout=100000000\n"; }
inline std::string say(const std::string& what) { return "log " + what + "\n"; }

// The name entry's names as they fill: `typed` presses of the first key, eight into the family
// name, the rest into the given name.
constexpr int kTyped = 10;
inline int family_glyphs(int typed) { return typed < 8 ? typed : 8; }
inline int given_glyphs(int typed) { return typed < 8 ? 0 : typed - 8; }
inline std::string names_line(int typed) {
  return "THE NAMES HOLD " + std::to_string(family_glyphs(typed)) + " AND " + std::to_string(given_glyphs(typed)) +
         " GLYPHS";
}

// From New Game under the title's cursor: the name entry's keyboard in (its phase word at its input
// phase, its labels faded in), each glyph typed as the names show it, the name's question and
// answers, the event after it, to the town field under the player's control.
inline std::string new_game_script() {
  std::string s = wait("title=9 title_ready title_cursor=1 stable=3") + say("ON NEW GAME");
  s += wait("task=M_Name_KeyProc") + wait("tw=M_Name_KeyProc:4:2") + wait("tw=M_Name_KeyProc:820:3") +
       say("THE NAME ENTRY");
  for (int typed = 1; typed <= kTyped; ++typed)
    s += wait("name=" + std::to_string(family_glyphs(typed)) + ":" + std::to_string(given_glyphs(typed))) +
         say(names_line(typed));
  s += wait("msg_ready") + say("THE NAME QUESTION") + wait("choice_ready") + say("THE NAME CHOICES");
  s += wait("notask=M_NameEntry") + say("THE NAME IS DONE");
  s += wait("task=(ZikkiPlayMode)EventVie") + wait("msg_ready") + say("THE EVENT MESSAGE");
  s += wait("msg_closed") + say("THE EVENT MESSAGE CLOSED");
  return s + wait("notask=(ZikkiPlayMode)EventVie") + wait("field=f6_3") + wait("control") + say("THE TOWN FIELD");
}

}  // namespace player_keys
