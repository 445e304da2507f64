// A player run that always ends: its X server killed under it, a run stuck on a server that has
// stopped answering ended by a SIGTERM, and its window destroyed by another client (as xdotool's
// windowclose does) taken for the window's close. Each run plays on an X server of its own, in a
// player's environment, until its script says the boot card check is up; then the test acts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "own_x_server.h"
#include "player_keys.h"
#include "player_run_env.h"
#include "program_box.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_game_run.h"
#include "x11_screen.h"

namespace {

using player_keys::Player;
using player_keys::RunLogs;
using Clock = std::chrono::steady_clock;

// How long a run may take to end once the test acted: a hang guard for a loaded machine, not a
// measure of speed (a run that ends in order takes a few seconds, one stuck in the driver five
// more).
constexpr double kEndGuardSeconds = 60;
// The whole run: its start up to the card check on a loaded machine, and then the end's guard.
constexpr int kRunGuardMs = 300000;
// The script's line once the card check is up.
constexpr const char* kReady = "CARD CHECK";

std::string script() {
  return std::string("wait task=BootupCheckMemcard timeout=900\nlog ") + kReady + "\nsleep 1000000\n";
}

struct Ending {
  RunResult run;
  std::string log;
  bool acted = false;
  double seconds = -1;  // from the act to the program's end
};

// A player run in `home` on `display` (the settings file names the synthetic disc, made there;
// ALSA's null device takes its sound; a stand-in records any box it would show); once its script
// said kReady, `act` runs beside it (false: it could not act, and the window is closed). The
// program and what it started end with run_program's guard on every path. The log is kept in the
// build folder, named after the test (and `label`).
// What a run is made of beyond the synthetic disc as it is: the disc changed before the run, the
// box stand-in's lines after its record of the box (or no dialog program at all, as on a machine
// without zenity and kdialog: the program shows its own box), when the test acts (the script's
// kReady), and what the test looks at once the program has ended, before the harness ends the
// rest of its group.
struct RunSetup {
  std::function<void(const std::string& iso)> change_disc = nullptr;
  bool dialog_program = true;
  std::string box_then = "exit 0\n";
  std::function<bool(Player&, const TempDir&)> ready = [](Player& player, const TempDir&) { return player.said(kReady); };
  std::function<void(pid_t)> at_exit = nullptr;
};

Ending run_and_act(RunLogs& logs, const TempDir& home, const std::string& display, const std::function<bool(Player&)>& act,
                   const std::string& label = "", const RunSetup& setup = {}) {
  Ending ending;
  const std::string iso = home.file("disc.iso");
  const RunResult made = test_game_run::make_disc(iso);
  EXPECT_EQ(made.exit_code, 0) << made.err;
  if (setup.change_disc) setup.change_disc(iso);
  home.mkdirs("data/Vantrel/DuskmereVell");
  home.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + iso + "\n");
  home.write("asound.conf", "pcm.!default {\n  type null\n}\n");
  home.mkdirs("bin");
  if (setup.dialog_program) {
    home.write("bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + home.file("zenity.log") + "\"\n" + setup.box_then);
    chmod(home.file("bin/zenity").c_str(), 0755);
  }
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()},       {"XDG_DATA_HOME", home.file("data")},
      {"PATH", home.file("bin")},  {"DISPLAY", display},
      {"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", home.file("asound.conf")},
      {"QZPC_INPUT_SCRIPT", home.write("script.txt", script())}};
  const std::vector<std::string> asked = set_names(env);
  Player player(home, display);
  Clock::time_point acted_at;
  std::thread beside([&] {
    while (!player.ended && !setup.ready(player, home)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (player.ended) return;
    // Taken before the act: the run may end while the act returns.
    acted_at = Clock::now();
    ending.acted = act(player);
    // A run the test could not act on is ended as a player ends it, not by the guard.
    if (!ending.acted) player.screen().close_window("Vantrel");
  });
  RunLimits limits{"", kRunGuardMs};
  limits.at_exit = setup.at_exit;
  ending.run = run_program(VANTREL_EXE, {}, env, player_run_unset(asked), limits);
  const Clock::time_point ended_at = Clock::now();
  player.ended = true;
  beside.join();
  if (ending.acted) ending.seconds = std::chrono::duration<double>(ended_at - acted_at).count();
  ending.log = read_file(player.log_path());
  logs.write(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + label, ending.log);
  EXPECT_EQ(player_run_log_fault(ending.log, asked), "");
  return ending;
}

// The log's end, for a failure's message.
std::string tail(const std::string& log) { return log.size() > 4000 ? "..." + log.substr(log.size() - 4000) : log; }

// The run ended in order: exit code 0, the log closed with the clean-exit line, within the guard.
void expect_orderly_end(const Ending& e) {
  EXPECT_TRUE(e.acted) << tail(e.log);
  EXPECT_EQ(e.run.exit_code, 0) << e.run.err << tail(e.log);
  EXPECT_GE(e.seconds, 0);
  EXPECT_LT(e.seconds, kEndGuardSeconds);
  const std::string clean = "qzdiag: clean exit\n";
  EXPECT_TRUE(e.log.size() >= clean.size() && e.log.compare(e.log.size() - clean.size(), clean.size(), clean) == 0)
      << tail(e.log);
  for (const char* bad : {"X connection to", "X Error of failed request", "CRASH", "qzpc: TRAP"})
    EXPECT_EQ(e.log.find(bad), std::string::npos) << bad << "\n" << tail(e.log);
}

// Whether the log holds `text`; the log's end otherwise.
::testing::AssertionResult has(const std::string& log, const std::string& text) {
  if (log.find(text) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no \"" << text << "\" in the log:\n" << tail(log);
}

TEST(TestGameDisplayLoss, ARunWhoseXServerIsKilledEndsInOrderWithALineNamingTheDisplay) {
  RunLogs logs;
  // The server shut down (SIGTERM), and killed outright: either way the connection breaks, under
  // the game thread's event pump or the render thread's swap, whichever meets it first.
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
    auto server = std::make_unique<OwnXServer>();
    ASSERT_TRUE(server->ok()) << server->why();
    const std::string display = server->display();
    TempDir home;
    const Ending e = run_and_act(
        logs, home, display,
        [&](Player&) {
          const bool sent = kill(server->pid(), sig) == 0;
          server.reset();  // waits for the server's end
          return sent;
        },
        sig == SIGTERM ? "_SIGTERM" : "_SIGKILL");
    expect_orderly_end(e);
    EXPECT_TRUE(has(e.log, "qzpc: the X display " + display +
                               " was lost (its server ended or closed the connection), exiting\n"));
  }
}

// The disc's root names DATA.CVM "DATX.CVM": the game stops at its first read from it, and the
// stop's box comes up.
void without_data_cvm(const std::string& iso) {
  std::string image = read_file(iso);
  const std::string record = std::string("\x08") + "DATA.CVM";  // the name's length, then the name
  const size_t at = image.find(record);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(image.find(record, at + 1), std::string::npos);
  image[at + 4] = 'X';
  std::ofstream(iso, std::ios::binary | std::ios::trunc) << image;
}

TEST(TestGameDisplayLoss, ADisplayLostWhileAStopsBoxIsUpEndsTheRunWithTheStopsCode) {
  RunLogs logs;
  auto server = std::make_unique<OwnXServer>();
  ASSERT_TRUE(server->ok()) << server->why();
  const std::string display = server->display();
  TempDir home;
  RunSetup setup;
  setup.change_disc = without_data_cvm;
  // The box stays up until its display goes away, as a desktop's box does (the server's socket
  // goes with it), and then fails; 120 s at most.
  setup.box_then = "i=0\nwhile [ -e /tmp/.X11-unix/X" + display.substr(1) +
                   " ] && [ $i -lt 1200 ]; do /bin/sleep 0.1; i=$((i+1)); done\nexit 1\n";
  setup.ready = [](Player&, const TempDir& h) {
    struct stat st;
    return stat(h.file("zenity.log").c_str(), &st) == 0;
  };
  const Ending e = run_and_act(
      logs, home, display,
      [&](Player&) {
        const bool sent = kill(server->pid(), SIGTERM) == 0;
        server.reset();  // waits for the server's end
        return sent;
      },
      "", setup);
  EXPECT_TRUE(e.acted) << tail(e.log);
  EXPECT_EQ(e.run.exit_code, 4) << e.run.err << tail(e.log);
  EXPECT_GE(e.seconds, 0);
  EXPECT_LT(e.seconds, kEndGuardSeconds);
  EXPECT_TRUE(has(e.log, "qzpc: stopped: the game cannot go on without VOL:\\OPED\\OP_LOGO.BIN"));
  EXPECT_TRUE(has(read_file(home.file("zenity.log")), "the game cannot go on without"));
  for (const char* bad : {"X connection to", "X Error of failed request", "CRASH", "qzpc: TRAP"})
    EXPECT_EQ(e.log.find(bad), std::string::npos) << bad << "\n" << tail(e.log);
}

// Whether a mapped window named `name` is on `display`.
bool window_up(const std::string& display, const char* name) {
  X11Screen screen(display);
  ScreenRectangle where;
  return screen.window_rectangle(name, &where);
}

// The same stop on the road of a player with neither zenity nor kdialog: the program's own box
// (SDL's, shown by a process SDL forks), on a server with text fonts; and on the road of a player
// with a dialog program whose box stays up. Its server killed, or a SIGTERM to the run, while the
// box is up: the run ends with the stop's code, its log closed, nothing crashed, and nothing of
// the run is left once its exit code is given: no process of it, no window of it on the screen.
TEST(TestGameDisplayLoss, AnEndWhileTheStopsBoxIsUpKeepsTheStopsCodeAndLeavesNothingOfTheRun) {
  RunLogs logs;
  struct Row {
    const char* label;
    bool own_box;        // else the dialog program's
    bool server_killed;  // else a SIGTERM to the run
  };
  for (const Row& row : {Row{"_OwnBox_ServerKilled", true, true}, Row{"_OwnBox_Sigterm", true, false},
                         Row{"_DialogProgram_Sigterm", false, false}}) {
    SCOPED_TRACE(row.label);
    auto server = std::make_unique<OwnXServer>();
    ASSERT_TRUE(server->ok()) << server->why();
    const std::string display = server->display();
    TempDir home;
    RunSetup setup;
    setup.change_disc = without_data_cvm;
    setup.dialog_program = !row.own_box;
    // The dialog program's box stays up until it is ended.
    setup.box_then = "exec /bin/sleep 1000\n";
    setup.ready = [&](Player&, const TempDir& h) {
      if (!row.own_box) return !read_file(h.file("zenity.log")).empty();
      return window_up(display, kProgramBoxTitle);
    };
    LeftOfTheRun left;
    setup.at_exit = [&](pid_t pid) { left = left_of_the_run(pid, home.path(), row.server_killed ? "" : display); };
    const Ending e = run_and_act(
        logs, home, display,
        [&](Player& player) {
          if (row.server_killed) {
            const bool sent = kill(server->pid(), SIGKILL) == 0;
            server.reset();  // waits for the server's end
            return sent;
          }
          long pid = 0;
          return player.screen().window_pid("Vantrel", &pid) && pid > 0 && kill(pid_t(pid), SIGTERM) == 0;
        },
        row.label, setup);
    EXPECT_TRUE(e.acted) << "the box came up and the test acted\n" << tail(e.log);
    EXPECT_EQ(e.run.exit_code, 4) << e.run.err << tail(e.log);
    EXPECT_GE(e.seconds, 0);
    EXPECT_LT(e.seconds, kEndGuardSeconds);
    EXPECT_TRUE(has(e.log, "qzpc: stopped: the game cannot go on without VOL:\\OPED\\OP_LOGO.BIN"));
    if (!row.server_killed) {
      EXPECT_TRUE(has(e.log, "qzpc: SIGTERM while the run's end (a stop in order) showed its box; the run ends with its exit code 4\n"));
    }
    const std::string clean = "qzdiag: clean exit\n";
    EXPECT_TRUE(e.log.size() >= clean.size() && e.log.compare(e.log.size() - clean.size(), clean.size(), clean) == 0)
        << tail(e.log);
    for (const char* bad : {"X connection to", "X Error of failed request", "CRASH", "qzpc: TRAP", "abort"})
      EXPECT_EQ(e.log.find(bad), std::string::npos) << bad << "\n" << tail(e.log);
    EXPECT_TRUE(left.seen) << "the program's end was seen";
    EXPECT_EQ(left.processes, "") << "processes of the run still ran at its end";
    EXPECT_EQ(left.windows, "") << "windows of the run still on the screen " << kLeftGoneGuardMs << " ms after its end";
  }
}

TEST(TestGameDisplayLoss, ASigtermEndsARunStuckOnAServerThatStoppedAnswering) {
  RunLogs logs;
  OwnXServer server;
  ASSERT_TRUE(server.ok()) << server.why();
  TempDir home;
  const Ending e = run_and_act(logs, home, server.display(), [&](Player& player) {
    long pid = 0;
    if (!player.screen().window_pid("Vantrel", &pid) || pid <= 0) return false;
    // The server stops: the render thread's next swap waits for its answer, and the game thread
    // for the render thread's frame, neither at a quit check.
    kill(server.pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return kill(pid_t(pid), SIGTERM) == 0;
  });
  kill(server.pid(), SIGCONT);
  expect_orderly_end(e);
  EXPECT_TRUE(has(e.log, "qzpc: the game thread reached no quit check within half a second (parked); the quit "
                         "watcher ends the run\nqzpc: SIGTERM, exiting\n"));
  EXPECT_TRUE(has(e.log, "qzgl: the render thread is left running at exit (it did not stop within 5 s)"));
}

TEST(TestGameDisplayLoss, AWindowDestroyedFromOutsideIsTheWindowsClose) {
  RunLogs logs;
  OwnXServer server;
  ASSERT_TRUE(server.ok()) << server.why();
  TempDir home;
  const Ending e =
      run_and_act(logs, home, server.display(), [](Player& player) { return player.screen().destroy_window("Vantrel"); });
  expect_orderly_end(e);
  EXPECT_TRUE(has(e.log, "qzpc: the window was destroyed from outside (Bad"));
  EXPECT_TRUE(has(e.log, "qzpc: the window was destroyed from outside, exiting\n"));
}

TEST(TestGameDisplayLoss, APlayerRunWhoseNamedDisplayCannotBeOpenedEndsAtOnceSayingWhichAndWhy) {
  RunLogs logs;
  TempDir files;
  // A server that lets in only the holders of its cookie: the run holds none (no XAUTHORITY, no
  // ~/.Xauthority).
  OwnXServer refusing("1280x720x24", files.write("server.auth", x_authority_for_every_display()));
  ASSERT_TRUE(refusing.ok()) << refusing.why();
  const std::string nobody = unused_x_display();
  const struct {
    const char* label;
    std::string display;
    std::string why;
    std::string then;  // what the player may do
  } rows[] = {
      {"_NoServer", nobody, "no X server answers at the X display " + nobody,
       "; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop\n"},
      {"_Refused", refusing.display(), "the X server of the X display " + refusing.display() + " refused this user: Authorization required",
       "; it lets in only the holders of its authority: set XAUTHORITY to its authority file (this user's is "
       "HOME/.Xauthority), or run as the desktop's user\n"},
  };
  // The disc is there, so that a run that went on would play.
  const std::string iso = files.file("disc.iso");
  const RunResult made = test_game_run::make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir home;
    home.mkdirs("data/Vantrel/DuskmereVell");
    home.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + iso + "\n");
    const std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"PATH", home.file("bin")}, {"DISPLAY", row.display}};
    const std::vector<std::string> asked = set_names(env);
    std::vector<std::string> unset = player_run_unset(asked);
    unset.push_back("XAUTHORITY");
    const RunResult run = run_program(VANTREL_EXE, {}, env, unset, {"", 60000});
    const std::string log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
    logs.write(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + row.label, log);
    EXPECT_EQ(run.exit_code, 1) << run.err << tail(log);
    EXPECT_TRUE(has(log, "qzpc: no display: " + row.why));
    std::string then = row.then;
    if (const size_t at = then.find("HOME/"); at != std::string::npos) then.replace(at, 4, home.path());
    EXPECT_TRUE(has(log, then));
    // At once: as the window's start begins, with no video driver started.
    for (const char* later : {"qzdiag: display:", "offscreen"})
      EXPECT_EQ(log.find(later), std::string::npos) << later << "\n" << tail(log);
  }
}

}  // namespace
