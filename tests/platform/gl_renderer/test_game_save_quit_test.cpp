// A player's run quit while the memory card screen writes a save: a SIGTERM, or the window's close,
// sent as soon as the run's log shows a step of the save (the card sequence's own trace lines,
// " ### MemcardSeqMode = <step> ###", or the game's "MEMCARD_SAVE START"), into an empty slot and
// over an earlier save. The run ends in order once the save is whole (its log says that it waits);
// a quit while the overwrite question waits for the player keeps the earlier save. Afterwards the
// slot holds the earlier save or the whole new one (its game file, icon.sys and icon.ico, which the
// program's own importer takes), and the next run lists it on its Load screen and loads it into the
// field. Every run is a player's (the default settings, the real clock, a window on an X server of
// the test's own, keys pressed through the server); the runs of a lane share a home, and each
// run after a lane's first loads what the run before it saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/mc.h"
#include "Text/nm_list.h"
#include "own_x_server.h"
#include "player_keys.h"
#include "temp_dir.h"
#include "test_game_run.h"

namespace {

using namespace player_keys;

// The memory card screen's own state: its slots listed and the list taking input, the list's
// cursor on a slot, a slot listed as holding a save, and a message of its window up and waiting.
std::string card_screen_listed() {
  return "tw16=mcProc:" + std::to_string(offsetof(McProcWork, seqState)) + ":6 tw16=mcProc:" +
         std::to_string(offsetof(McProcWork, list)) + ">" + std::to_string(kNmListExtra) + ">" +
         std::to_string(kNmCmdFadeState) + ":5";
}
std::string card_cursor_on(int slot) {
  return "tw=mcProc:" + std::to_string(offsetof(McProcWork, list)) + ">" + std::to_string(kNmCmdListCursor) + ">0:" +
         std::to_string(slot + 1);
}
std::string card_slot_used(int slot) {
  return "tw=mcProc:" + std::to_string(offsetof(McProcWork, used) + 4 * size_t(slot)) + ":1";
}
std::string card_message_up(int index) {
  const std::string current = "tw=mcWNDProc:" + std::to_string(offsetof(McWindowWork, current)) + ">";
  return current + std::to_string(offsetof(McMessageNode, index)) + ":" + std::to_string(index) + " " + current +
         std::to_string(offsetof(McMessageNode, phase)) + ":6";
}
constexpr int kOverwriteQuestion = 4, kLoadQuestion = 11, kLoadedMessage = 13;

// How a run starts its day: a New Game, or the title's Load of a slot.
constexpr int kNewGame = -1;

// The opening (its movie skipped with a key) to the title's main list.
std::string opening_script() {
  std::string s = test_game_run::stage_steps("card_check") + test_game_run::stage_steps("logo_0");
  s += wait("task=H_SfdPlay") + say("THE MOVIE PLAYS") + wait("notask=H_SfdPlay") + say("THE MOVIE ENDED");
  s += wait("title=17 title_ready stable=3") + say("THE STORY LIST");
  return s + wait("title=9 title_ready title_cursor=0 stable=40") + say("THE MAIN LIST");
}
// The title's Load of `slot`: the Load screen lists it as holding a save, its question, its
// message and the saved field.
std::string load_script(int slot) {
  std::string s = wait("task=mcProc") + wait(card_screen_listed() + " " + card_slot_used(slot)) + say("THE LOAD SCREEN");
  if (slot > 0) s += wait(card_cursor_on(slot) + " " + card_screen_listed()) + say("THE LOAD CURSOR ON ITS SLOT");
  s += wait(card_message_up(kLoadQuestion)) + say("THE LOAD QUESTION");
  s += wait(card_message_up(kLoadedMessage)) + say("THE LOAD MESSAGE");
  return s + wait("notask=mcProc") + wait("field=f6_3") + wait("control") + say("THE SAVED FIELD");
}
// The save point and the memory card screen in save mode, its cursor on `slot`, and the overwrite
// question over an earlier save.
std::string save_script(int slot, bool over_earlier) {
  std::string s = wait("prompt") + say("AT THE SAVE POINT");
  s += wait("task=mcProc") + wait(card_screen_listed()) + say("THE CARD SCREEN");
  if (slot > 0) s += wait(card_cursor_on(slot) + " " + card_screen_listed()) + say("THE CURSOR ON ITS SLOT");
  if (over_earlier) s += wait(card_message_up(kOverwriteQuestion)) + say("THE OVERWRITE QUESTION");
  return s;
}

// When the test quits the run: at the save's start, at the `nth` trace of a step of the card
// sequence after it, or while the overwrite question is up.
struct QuitAt {
  const char* what;
  int step;  // kAtStart, kAtQuestion, or a step of the card sequence
  int nth;   // 1 for the first trace of that step after the save's start
};
constexpr int kAtStart = -1, kAtQuestion = -2;

// One row: a run that starts its day (`from`), saves into `slot` (holding the earlier save of the
// run before it, or empty) and is quit by a SIGTERM or the window's close.
struct Row {
  const char* name;
  int from;  // kNewGame or the slot to load
  int slot;
  bool over_earlier;
  QuitAt quit;
  bool by_close;
};

// The lanes, each a home of its own whose runs follow each other; they run side by side. The rows
// cover the save's start (where the issue's quits came), its folder, each of its three files and
// the overwrite's question; a last run of each lane loads what its last row left.
const std::vector<std::vector<Row>> kLanes = {
    {{"start_into_empty", kNewGame, 0, false, {"at the save's start", kAtStart, 1}, false},
     {"question_over_earlier", 0, 0, true, {"while the overwrite question waits", kAtQuestion, 1}, false}},
    {{"folder_into_empty", kNewGame, 0, false, {"at the folder's making (step 6)", 6, 1}, false},
     {"game_file_over_earlier", 0, 0, true, {"at the game file's write (step 12, the first)", 12, 1}, false},
     {"icon_ico_into_empty", 0, 1, false, {"at icon.ico's write (step 12, the second)", 12, 2}, true}},
    {{"icon_ico_created_into_empty", kNewGame, 0, false, {"at icon.ico's creation (step 10, the second)", 10, 2}, false},
     {"icon_sys_over_earlier", 0, 0, true, {"at icon.sys's creation (step 10, the third)", 10, 3}, true}},
};

std::string seq_line(int step) { return " ### MemcardSeqMode = " + std::to_string(step) + " ###\n"; }
constexpr const char kSaveStart[] = "MEMCARD_SAVE START\n";
constexpr const char kSaveOk[] = "MEMCARD_SAVE OK\n";
constexpr const char kHeld[] = "qzpc: a save is being written; the run ends once it is whole (";
const std::string kQuestionSaid = " THE OVERWRITE QUESTION\n";

// Where in `log` the quit's moment is: the end of its trace line; npos before it.
size_t quit_moment(const std::string& log, const QuitAt& q) {
  const size_t start = log.find(kSaveStart);
  if (start == std::string::npos) return std::string::npos;
  if (q.step == kAtStart) return start + std::strlen(kSaveStart);
  if (q.step == kAtQuestion) {
    const size_t at = log.find(kQuestionSaid, start);
    return at == std::string::npos ? at : at + kQuestionSaid.size();
  }
  const std::string line = seq_line(q.step);
  size_t at = start;
  for (int n = 0; n < q.nth; ++n) {
    at = log.find(line, at);
    if (at == std::string::npos) return at;
    at += line.size();
  }
  return at;
}

// The save's steps the log traced after its start and before `end`, in order.
std::vector<int> traced_steps(const std::string& log, size_t end) {
  std::vector<int> steps;
  const std::string mark = " ### MemcardSeqMode = ";
  for (size_t at = log.find(mark, log.find(kSaveStart)); at != std::string::npos && at < end; at = log.find(mark, at + 1))
    steps.push_back(std::atoi(log.c_str() + at + mark.size()));
  return steps;
}

// Follows a growing file from an offset.
class Tail {
 public:
  explicit Tail(const std::string& path) : path_(path) {}
  ~Tail() {
    if (fd_ >= 0) close(fd_);
  }
  // What the file holds so far.
  const std::string& read() {
    if (fd_ < 0) fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    char block[8192];
    for (ssize_t n; fd_ >= 0 && (n = pread(fd_, block, sizeof block, off_t(text_.size()))) > 0;) text_.append(block, size_t(n));
    return text_;
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::string text_;
};

// The three files of a slot folder by name; "no folder" alone when there is none.
using SlotFiles = std::map<std::string, std::string>;
std::string slot_folder(const TempDir& home, int slot) {
  return home.file("data/Vantrel/DuskmereVell/save/mc0/BASLUS-73018Save" + std::to_string(slot));
}
SlotFiles slot_files(const TempDir& home, int slot) {
  const std::string folder = slot_folder(home, slot);
  if (!std::filesystem::is_directory(folder)) return {{"no folder", ""}};
  SlotFiles files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    files[e.path().filename().string()] = read_file(e.path().string());
  return files;
}
std::string listing(const SlotFiles& files) {
  std::string s;
  for (const auto& [name, bytes] : files) s += " " + name + (name == "no folder" ? "" : " (" + std::to_string(bytes.size()) + " bytes)");
  return s.empty() ? " an empty folder" : s;
}

// A player's ways with the keys: a moment to see the screen, then a press held as a finger holds it.
constexpr int kLookMs = 300;
constexpr int kTapMs[] = {90, 140, 200, 110, 170};
constexpr int kGameFrames = 3600;
struct Key {
  const char* name;  // the X keysym
};
constexpr Key kCross{"z"}, kStart{"Return"}, kUp{"Up"}, kDown{"Down"};

// Drives one run from beside it: each press once the screen that takes it is up, then what it brings.
class Walk : public Walker<Key> {
 public:
  Walk(Player& p, std::string run) : Walker(p), run_(std::move(run)) {}
  const std::string& failure() const { return failure_; }

  bool hold(const Key& key, const std::string& then, int frames) {
    if (!ok_) return false;
    look();
    key_(key, true);
    const bool seen = see(then, frames);
    key_(key, false);
    return seen;
  }
  // A press without waiting for what it brings.
  void press(const Key& key) override {
    look();
    key_(key, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(kTapMs[taps_++ % std::size(kTapMs)]));
    key_(key, false);
  }

 private:
  void failed(const std::string& why) override { failure_ = run_ + ": " + why; }
  static void look() { std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs)); }
  void key_(const Key& key, bool down) {
    if (down) mark_ = p_.mark();
    X11Screen x = p_.screen();
    x.focus_window("Vantrel");
    if (!x.key(key.name, down)) ADD_FAILURE() << "no key " << key.name;
  }

  std::string run_;
  std::string failure_;
  size_t taps_ = 0;
};

void follow_opening(Walk& w) {
  w.see("THE MOVIE PLAYS", kGameFrames) && w.tap(kCross, "THE MOVIE ENDED") &&
      w.tap_until(kStart, "THE STORY LIST", 20) && w.tap(kCross, "THE MAIN LIST");
}
void follow_new_game(Walk& w) {
  w.tap(kDown, "ON NEW GAME") && w.tap(kCross, "THE NAME ENTRY", kGameFrames);
  for (int typed = 1; typed <= kTyped; ++typed) w.tap(kCross, names_line(typed));
  w.tap(kStart, "THE NAME QUESTION") && w.tap(kCross, "THE NAME CHOICES") && w.tap(kCross, "THE NAME IS DONE");
  w.see("THE EVENT MESSAGE", kGameFrames) && w.tap(kCross, "THE EVENT MESSAGE CLOSED") &&
      w.see("THE TOWN FIELD", kGameFrames);
}
void follow_load(Walk& w, int slot) {
  w.tap(kCross, "THE LOAD SCREEN", kGameFrames);
  if (slot > 0) w.tap(kDown, "THE LOAD CURSOR ON ITS SLOT");
  w.tap(kCross, "THE LOAD QUESTION", kGameFrames) && w.tap(kCross, "THE LOAD MESSAGE", kGameFrames) &&
      w.tap(kCross, "THE SAVED FIELD", kGameFrames);
}
// To the card screen with its cursor on the slot.
void follow_to_the_card_screen(Walk& w, int slot) {
  w.hold(kUp, "AT THE SAVE POINT", kPressFrames) && w.tap(kCross, "THE CARD SCREEN", kGameFrames);
  if (slot > 0) w.tap(kDown, "THE CURSOR ON ITS SLOT");
}

// What a run came to.
struct RunEnd {
  RunResult run{};
  bool through = false;  // the player's steps got through to the quit (or, for a lane's last run, the field)
  std::string failure;
  bool quit_sent = false;
  std::string log, log_path;
};

// A run of `home`: its day's start, then (with a row) the save and its quit, else the window's
// close once the loaded field is up.
RunEnd play(const TempDir& home, const std::string& iso, const std::string& name, int from, const Row* row, RunLogs& logs) {
  RunEnd out;
  OwnXServer server("640x480x24");
  if (!server.ok()) {
    out.failure = "no X server: " + server.why();
    return out;
  }
  // Each run's log on its own: the one before was kept, and the one the run writes is read from its start.
  std::filesystem::remove(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
  std::filesystem::remove(home.file("pad.csv"));
  std::string script = opening_script() + (from == kNewGame ? new_game_script() : load_script(from));
  if (row) script += save_script(row->slot, row->over_earlier);
  out.run = player_run(
      home, iso, script, "", "",
      [&](Player& p) {
        Walk w(p, name);
        follow_opening(w);
        if (from == kNewGame) follow_new_game(w);
        else follow_load(w, from);
        if (!row) {
          out.through = w.ok();
          out.failure = w.failure();
          if (!p.ended) p.screen().close_window("Vantrel");
          return;
        }
        follow_to_the_card_screen(w, row->slot);
        long pid = 0;
        if (!w.ok() || !p.screen().window_pid("Vantrel", &pid) || pid <= 0) {
          out.failure = w.ok() ? name + ": no process id on the window" : w.failure();
          return;
        }
        // The quit, sent from beside the run as soon as its log shows the row's moment.
        std::atomic<bool> stop{false};
        std::thread quitter([&] {
          Tail tail(p.log_path());
          X11Screen x = p.screen();
          while (!stop && !p.ended) {
            if (quit_moment(tail.read(), row->quit) != std::string::npos) {
              out.quit_sent = row->by_close ? x.close_window("Vantrel") : kill(pid_t(pid), SIGTERM) == 0;
              return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
          }
        });
        w.press(kCross);  // the slot: the save starts
        // Over an earlier save, the question's yes (its default) goes on with it.
        if (row->over_earlier && row->quit.step != kAtQuestion && w.see("THE OVERWRITE QUESTION", kGameFrames)) w.press(kCross);
        // The run ends by the quit; should the moment not come within the game's frames of a step
        // it paces itself, the player gives up.
        const int from_frame = p.reads();
        const auto frames_left = [&] { return p.reads() - from_frame < kGameFrames; };
        while (!p.ended && !out.quit_sent && frames_left()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
        quitter.join();
        while (!p.ended && frames_left()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        out.through = w.ok() && out.quit_sent;
        out.failure = w.ok() ? (out.quit_sent ? "" : name + ": the quit's moment never came") : w.failure();
      },
      PlayerMachine{server.display(), false, false});
  out.log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
  out.log_path = logs.write("test_game_save_quit_" + name, out.log);
  return out;
}

// A slot folder the program's own importer takes: its command line, into a card of its own.
RunResult import_slot(const std::string& folder) {
  TempDir other;
  return run_program(VANTREL_EXE, {"--import-save", folder}, {{"HOME", other.path()}, {"QZPC_SAVE_DIR", other.file("save")}},
                     {}, {"", 60000});
}

struct LaneEnd {
  std::vector<RunEnd> runs;           // the rows' runs, then the lane's last
  std::vector<SlotFiles> before, after;  // each row's slot before and after its run
  std::vector<RunResult> imports;
};

LaneEnd play_lane(const std::vector<Row>& lane, const std::string& iso, RunLogs& logs) {
  LaneEnd out;
  TempDir home;
  for (const Row& row : lane) {
    out.before.push_back(slot_files(home, row.slot));
    out.runs.push_back(play(home, iso, row.name, row.from, &row, logs));
    out.after.push_back(slot_files(home, row.slot));
    out.imports.push_back(import_slot(slot_folder(home, row.slot)));
    if (!out.runs.back().through) return out;
  }
  out.runs.push_back(play(home, iso, std::string(lane.back().name) + "_loaded", lane.back().slot, nullptr, logs));
  return out;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(TestGameSaveQuit, AQuitAtAStepOfASaveLeavesTheEarlierSaveOrTheWholeNewOneAndTheNextRunLoadsIt) {
  TempDir disc;
  const std::string iso = disc.file("disc.iso");
  const RunResult made = test_game_run::make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  RunLogs logs;
  std::vector<LaneEnd> lanes(kLanes.size());
  std::vector<std::thread> players;
  for (size_t i = 0; i < kLanes.size(); ++i) players.emplace_back([&, i] { lanes[i] = play_lane(kLanes[i], iso, logs); });
  for (std::thread& t : players) t.join();

  for (size_t i = 0; i < kLanes.size(); ++i) {
    const LaneEnd& lane = lanes[i];
    for (size_t k = 0; k < lane.runs.size(); ++k) {
      const RunEnd& run = lane.runs[k];
      const Row* row = k < kLanes[i].size() ? &kLanes[i][k] : nullptr;
      SCOPED_TRACE(std::string(row ? row->name : "the lane's last run, loading the last row's save") + " (its log: " +
                   run.log_path + ")");
      if (!run.through) {
        ADD_FAILURE() << run.failure;
        break;  // the lane's later runs were not played
      }
      EXPECT_EQ(run.run.exit_code, 0) << run.run.err;
      EXPECT_TRUE(ends_with(run.log, "qzdiag: clean exit\n")) << run.log.substr(run.log.size() > 2000 ? run.log.size() - 2000 : 0);
      for (const char* bad : {"qzpc: TRAP", "qzpc: stopped", "CRASH", "no body yet", "did not finish within"})
        EXPECT_EQ(run.log.find(bad), std::string::npos) << bad;
      if (!row) continue;
      // Where the quit came, by the save's steps the log traced before the run took it.
      const std::string cause = row->by_close ? "the window was closed" : "SIGTERM";
      // (A close the run takes at once ends it with the window layer's own line.)
      const size_t moment = quit_moment(run.log, row->quit), held = run.log.find(kHeld), saved = run.log.find(kSaveOk),
                   end = std::min(run.log.find("qzpc: " + cause + ", exiting\n"),
                                  row->by_close ? run.log.find("qzpc pad: window closed, exiting\n") : std::string::npos);
      if (moment == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "the run did not end by the quit";
        continue;
      }
      std::string steps;
      for (int s : traced_steps(run.log, std::min(held, end))) steps += " " + std::to_string(s);
      std::printf("[ QUIT       ] %s: sent %s; the save's steps traced before the run took it:%s\n", row->name,
                  row->quit.what, steps.c_str());
      std::fflush(stdout);
      if (row->quit.step == kAtQuestion) {
        // Nothing was being written: the run ends at once and the earlier save stays.
        EXPECT_EQ(held, std::string::npos);
        EXPECT_EQ(saved, std::string::npos);
        EXPECT_EQ(lane.after[k], lane.before[k]) << "the slot held" << listing(lane.before[k]) << ", now" << listing(lane.after[k]);
      } else {
        // The run waited for the save, said so, and ended once it was whole.
        EXPECT_NE(held, std::string::npos) << "the run did not wait for the save";
        EXPECT_NE(run.log.find(kHeld + cause + ")\n"), std::string::npos);
        EXPECT_TRUE(held >= moment && saved != std::string::npos && saved > held && end > saved)
            << "the run's end did not wait for the save's end";
      }
      // The slot: the earlier save, or a whole new one that the importer takes.
      const SlotFiles& files = lane.after[k];
      const std::string game = "BASLUS-73018Save" + std::to_string(row->slot);
      const bool earlier = files == lane.before[k] && files.count(game);
      const bool whole = files.size() == 3 && files.count(game) && files.count("icon.sys") && files.count("icon.ico") &&
                         lane.imports[k].exit_code == 0;
      EXPECT_TRUE(earlier || whole) << "the slot held" << listing(lane.before[k]) << ", now" << listing(files) << "\n"
                                    << lane.imports[k].err;
    }
  }
}

}  // namespace
