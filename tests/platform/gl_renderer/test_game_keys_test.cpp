// A player's key presses on the synthetic disc, as the X server delivers them (XTEST), held 40
// and 150 ms and for twelve of the game's ticks in a player run: the title's story list takes the
// first Cross, and each press of Down or Up moves the pause menu's cursor one row (a hold past the
// game's repeat delay also the rows its repeat counters give for the ticks it was held), at the
// machine's own pace and at frames made slow (a quarter of a second each, every frame from the
// screen's ready line on), where a press can begin and end between two pad reads; and at the slow
// frames, a double tap of Down moves the cursor two rows, and Down mashed in the pause menu stops
// reaching the game soon after the last tap (counted in the game's ticks). The script steers the
// road and reports the game's state; the measured presses are the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Camp/h_camp.h"
#include "platform/pad/pad_read.h"
#include "own_x_server.h"
#include "player_keys.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_game_run.h"
#include "x11_screen.h"

namespace {

using namespace player_keys;
using test_game_run::stage_steps;
using test_game_run::make_disc;

// The runs' machine: an X server of the test's own, and no sound device (ALSA's null device, the
// other kind a machine without a sound card may have, never makes SDL's sound thread wait, and
// that thread would take a core from the runs' frames).
PlayerMachine machine(const OwnXServer& server) { return {server.display(), false, false}; }

// The game's repeat counters: a direction held from a tick repeats 7 ticks on, then every 3 ticks.
int rows_for_held_ticks(int ticks) { return ticks <= 0 ? 0 : 1 + (ticks >= 8 ? 1 + (ticks - 8) / 3 : 0); }

// The road to the title's story list, where the script waits for the player's Cross.
std::string title_script() {
  return stage_steps("card_check") + stage_steps("logo_0") + stage_steps("movie") +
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
    s += stage_steps(name);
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

// What a burst of taps did, in the game's ticks (the pad trace's rows, one a tick): the presses the
// ticks were handed during the burst, and from the last tap's release on, where `after[i]` is
// whether the i-th tick after it was handed a new press; the shortest of the burst's frames.
struct BurstSeen {
  int taps = 0;
  int during = 0;
  std::vector<bool> after;
  double shortest_frame_ms = 0;
};

// A double tap: the presses the game's ticks were handed, and the rows the cursor moved.
struct DoubleTapSeen {
  int presses = 0;
  int rows = 0;
};

struct Results {
  std::vector<PressSeen> presses;
  std::optional<DoubleTapSeen> double_tap;
  std::optional<BurstSeen> burst;
  std::string log;
};

// Cross (Z) on the story list, held 40 ms: taken there when the title's state moved on.
void story_press(Player& p, Results& out) {
  if (!p.wait_said("STORY LIST READY")) return;
  PressSeen seen = p.press("z", kQzPadCross, 40);
  seen.taken = read_file(p.log_path()).find("STORY LIST TOOK CROSS") != std::string::npos;
  out.presses.push_back(seen);
}

// The repeat's hold: twelve ticks, past the repeat delay of eight and one repeat beyond it.
constexpr int kRepeatTicks = 12;

// Down and Up in the pause menu, 40 and 150 ms and kRepeatTicks ticks each; Circle (X) closes it.
void pause_presses(Player& p, Results& out) {
  if (!p.wait_said("PAUSE MENU READY") || !p.wait_said("CURSOR 0")) return;
  struct Key {
    const char* key;
    uint16_t bit;
    int sign;
  };
  for (const Key& k : {Key{"Down", kQzPadDown, 1}, Key{"Up", kQzPadUp, -1}})
    for (int ms : {40, 150, 0}) {  // (0: the repeat's hold, in ticks)
      const int before = p.cursor();
      PressSeen seen = ms ? p.press(k.key, k.bit, ms) : p.press_ticks(k.key, k.bit, kRepeatTicks);
      seen.rows = (p.cursor() - before) * k.sign;
      seen.room = k.sign > 0 ? 6 - before : before;
      out.presses.push_back(seen);
    }
}

// Down tapped twice, 40 ms held and 40 ms apart (at the slow frames, inside a frame or two), from
// the menu's first row.
void double_tap(Player& p, Results& out) {
  if (!p.wait_said("PAUSE MENU READY") || p.cursor() != 0) return;
  X11Screen x = p.screen();
  x.focus_window("Vantrel");
  const uint64_t down = now_ns();
  for (int n = 0; n < 2; ++n) {
    if (!x.key("Down", true)) ADD_FAILURE() << "no key Down";
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    x.key("Down", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  if (!p.wait_frames_after(now_ns(), kSettleFrames)) return;
  DoubleTapSeen seen;
  bool shown = false;
  for (const TraceRow& r : read_trace(p.trace_path())) {
    const bool held = (r.buttons & kQzPadDown) != 0;
    seen.presses += r.ns > down && held && !shown;
    shown = held;
  }
  seen.rows = p.cursor();
  out.double_tap = seen;
}

// The burst: Down tapped 8 times a second for 3 s, each tap held 60 ms (at the slow frames, 24
// taps over about 12 ticks), in the pause menu, whose cursor it moves; then the ticks that follow.
constexpr int kBurstTaps = 24, kBurstHeldMs = 60, kBurstGapMs = 65, kTicksAfterBurst = 12;

void burst_presses(Player& p, Results& out) {
  if (!p.wait_said("PAUSE MENU READY")) return;
  X11Screen x = p.screen();
  x.focus_window("Vantrel");
  BurstSeen seen;
  const uint64_t first = now_ns();
  for (int n = 0; n < kBurstTaps && !p.ended; ++n) {
    if (!x.key("Down", true)) ADD_FAILURE() << "no key Down";
    std::this_thread::sleep_for(std::chrono::milliseconds(kBurstHeldMs));
    x.key("Down", false);
    ++seen.taps;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBurstGapMs));
  }
  const uint64_t last = now_ns();
  if (!p.wait_frames_after(last, kTicksAfterBurst)) return;
  bool shown = false;
  uint64_t previous = 0;
  for (const TraceRow& r : read_trace(p.trace_path())) {
    const bool held = (r.buttons & kQzPadDown) != 0, rose = held && !shown;
    shown = held;
    if (r.ns > first && r.ns <= last) {
      seen.during += rose;
      if (previous) {
        const double ms = double(r.ns - previous) / 1e6;
        if (seen.shortest_frame_ms == 0 || ms < seen.shortest_frame_ms) seen.shortest_frame_ms = ms;
      }
    } else if (r.ns > last && int(seen.after.size()) < kTicksAfterBurst) {
      seen.after.push_back(rose);
    }
    previous = r.ns;
  }
  out.burst = seen;
}

// At most two presses of a button wait for the game: from the second tick after the last tap's
// release (by then the pump has taken every tap) at most two reach it, the last of them by the
// fifth tick (a released tick and a pressed one each, after the tick that may still show one).
void expect_burst(const Results& r) {
  ASSERT_TRUE(r.burst.has_value()) << "the road did not reach the burst (the run's log is beside the test)";
  const BurstSeen& b = *r.burst;
  ASSERT_EQ(b.taps, kBurstTaps);
  ASSERT_EQ(int(b.after.size()), kTicksAfterBurst);
  std::string after;
  int late = 0, last = -1;
  for (size_t i = 0; i < b.after.size(); ++i) {
    after += b.after[i] ? '1' : '0';
    if (b.after[i] && i >= 1) ++late;
    if (b.after[i]) last = int(i);
  }
  std::printf("[ KEYS       ] a burst of %d taps of Down (slow frames): frames of %.0f ms or more, %d press(es) "
              "during it, the ticks after it %s\n",
              b.taps, b.shortest_frame_ms, b.during, after.c_str());
  EXPECT_GE(b.shortest_frame_ms, kSlowFrameMs) << "a frame of the burst was not slow";
  EXPECT_GE(b.during, 2) << "the burst did not reach the game";
  EXPECT_LE(late, 2) << "presses reached the game long after the last tap (ticks after it: " << after << ")";
  EXPECT_LE(last, 4) << "a press reached the game " << last << " ticks after the last tap (" << after << ")";
}

void expect_double_tap(const Results& r) {
  ASSERT_TRUE(r.double_tap.has_value()) << "the road did not reach the double tap (the run's log is beside the test)";
  std::printf("[ KEYS       ] a double tap of Down (slow frames): %d press(es), %d row(s)\n", r.double_tap->presses,
              r.double_tap->rows);
  EXPECT_EQ(r.double_tap->presses, 2) << "a double tap is two presses";
  EXPECT_EQ(r.double_tap->rows, 2);
}

// Circle (X) closes the pause menu.
void close_pause(Player& p) {
  X11Screen x = p.screen();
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
    std::printf("[ KEYS       ] %s%s: frames of %.0f to %.0f ms, held %d ticks in %d run(s), %s\n", p.what.c_str(),
                slow ? " (slow frames)" : "", p.shortest_frame_ms, p.longest_frame_ms, p.held_ticks, p.runs,
                p.what[0] == 'z' ? (p.taken ? "taken" : "not taken") : (std::to_string(p.rows) + " row(s)").c_str());
    if (slow) {
      // (Each of them sleeps the stall's whole length.)
      EXPECT_GE(p.shortest_frame_ms, kSlowFrameMs) << "a frame of the press was not slow";
    }
    if (p.what.find(" ticks") != std::string::npos) {
      EXPECT_GE(p.held_ticks, kRepeatTicks) << "the hold did not reach the repeat";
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
  OwnXServer server("1920x1080x24");
  ASSERT_TRUE(server.ok()) << server.why();
  TempDir disc;
  const std::string iso = disc.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  RunLogs logs;
  auto ran = [&](const RunResult& run, const TempDir& home, const char* name, Results& out) {
    out.log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
    const std::string kept = logs.write(name, out.log);
    EXPECT_EQ(run.exit_code, 0) << run.err << " (the run's log: " << kept << ")";
    EXPECT_EQ(read_file(home.file("zenity.log")), "") << "the run showed a box";
    return kept;
  };

  // At the machine's pace, drawing at the console's size.
  Results fast;
  {
    TempDir home;
    const RunResult run = player_run(
        home, iso, pause_script(), "[video]\nresolution = scale:1\n", "",
        [&](Player& p) {
          story_press(p, fast);
          pause_presses(p, fast);
          close_pause(p);
        },
        machine(server));
    SCOPED_TRACE("the run's log: " + ran(run, home, "test_game_keys_fast", fast));
    EXPECT_NE(fast.log.find("PAUSE MENU CLOSED"), std::string::npos) << "circle did not close the pause menu";
    expect_presses(fast, 7, false);
  }

  // At slow frames, at the default render size: every frame slow from the flip the screen the
  // press is made on is said ready.
  Results story;
  {
    TempDir home;
    const std::string script = title_script() + "sleep " + std::to_string(2 * kSettleFrames) + "\nexit 0\n";
    const RunResult run = player_run(home, iso, script, "", "STORY LIST READY",
                                     [&](Player& p) { story_press(p, story); }, machine(server));
    SCOPED_TRACE("the run's log: " + ran(run, home, "test_game_keys_slow_story", story));
    EXPECT_NE(story.log.find("qzpc: stall test: from flip "), std::string::npos) << "the frames were never made slow";
    expect_presses(story, 1, true);
  }
  Results pause;
  {
    TempDir home;
    const RunResult run = player_run(home, iso, pause_script(), "", "PAUSE MENU READY", [&](Player& p) {
      // The story list at the machine's pace: its press is the first run's.
      if (p.wait_said("STORY LIST READY")) p.press("z", kQzPadCross, 300);
      pause_presses(p, pause);
      double_tap(p, pause);
      burst_presses(p, pause);
      close_pause(p);
    }, machine(server));
    SCOPED_TRACE("the run's log: " + ran(run, home, "test_game_keys_slow_pause", pause));
    EXPECT_NE(pause.log.find("PAUSE MENU CLOSED"), std::string::npos) << "circle did not close the pause menu";
    EXPECT_NE(pause.log.find("qzpc: stall test: from flip "), std::string::npos) << "the frames were never made slow";
    expect_presses(pause, 6, true);
    expect_double_tap(pause);
    expect_burst(pause);
  }
}

}  // namespace
