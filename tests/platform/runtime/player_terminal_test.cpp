// Player runs started from a terminal on a fresh home folder: what the terminal shows and the exit
// code when the run reaches a part of the program not built yet, when the loader refuses the
// executable and when the disc image cannot be used; the log and the next start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog_stand_in.h"
#include "elf_builder.h"
#include "iso_builder.h"
#include "Calendar/clnd_day.h"
#include "Calendar/comu_table.h"
#include "Script/scrTraceCode.h"
#include "comu_table_builder.h"
#include "pak_builder.h"
#include "platform/runtime/trap.h"
#include "platform/settings/qzreport.h"
#include "script_builder.h"
#include "player_run_env.h"
#include "own_x_server.h"
#include "run_program.h"
#include "game_executable.h"
#include "temp_dir.h"

namespace {

// A player run needs a display that opens.
std::pair<std::string, std::string> own_display() {
  EXPECT_NE(own_x_display(), "") << "Xvfb (Debian package xvfb) did not start";
  return {"DISPLAY", own_x_display()};
}

// A disc image whose boot executable is a synthetic one with the boot's tables, the engine's
// data and drawing device (with the renderer's raster functions, for the sprite sets it loads),
// the scene record, the sound tables and the boot formation, and the opening's archives: the
// game starts up and runs its opening to the title screen. Other boot bytes go alone with the
// three archives.
std::string disc_image(const std::string& boot_bytes = "") {
  if (boot_bytes.empty())
    return opening_disc(GameExecutable()
                            .boot_tables()
                            .engine_data()
                            .game_device(true, true)
                            .scene_record()
                            .sound_tables()
                            .boot_formation()
                            .elf());
  IsoBuilder b;
  const std::string inner = IsoBuilder().file("A.BIN", "archive data").build();
  for (const char* cvm : {"DATA.CVM", "BGM.CVM", "BTL.CVM"}) b.file(cvm, build_cvm(inner));
  b.file("SLUS_730.18", boot_bytes);
  return b.build();
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The player's presses from the title screen to a new game: start on the title, the main story
// on the story list once it is ready, then the list's second item, New Game.
constexpr const char* kToNewGame =
    "spam start every=30 until title=17 timeout=3000\n"
    "wait title=17 title_ready stable=3 timeout=900\n"
    "press cross\n"
    "wait title=9 title_ready stable=3 timeout=900\n"
    "spam down every=12 hold=2 until title=9 title_cursor=1 timeout=600\n"
    "wait title=9 title_ready title_cursor=1 stable=3 timeout=300\n"
    "press cross\n";

// A player run's environment on a fresh home folder, drawn at the console's own resolution (the
// player's default of three times it would spend most of the run in the software rasterizer).
// The dialog programs on its PATH are the home's stand-ins: a box the run shows is recorded there
// and closed at once, whatever this machine could show.
std::vector<std::pair<std::string, std::string>> player_env(const TempDir& home, const std::string& image,
                                                            const std::string& script) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"QZPC_ISO", image},
      {"QZPC_RESOLUTION", "native:1"}, {"PATH", DialogStandIn(home).bin()}};
  if (!script.empty()) env.push_back({"QZPC_INPUT_SCRIPT", script});
  // Under the test's own X server (the player_road_x11 registration) the run opens a real window;
  // otherwise a display is named with nothing behind it.
  const char* display = std::getenv("DISPLAY");
  if (std::getenv("VANTREL_PLAYER_TEST_DISPLAY") && display && *display) {
    for (const auto& kv : this_display()) env.push_back(kv);
  } else {
    env.push_back(own_display());
  }
  return env;
}

// A run on the real clock: the opening takes its time.
constexpr int kRunMs = 150000;
const std::string kCleanExitLine = "\nqzdiag: clean exit\n";

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The log of a run that ended in order: the diagnostics' summary, then the clean-exit line last;
// and no testing variable that `env` does not set reached the run.
void expect_closed_log(const std::string& log, const std::vector<std::pair<std::string, std::string>>& env) {
  EXPECT_EQ(player_run_log_fault(log, set_names(env)), "");
  EXPECT_NE(log.find("\nqzdiag: summary run="), std::string::npos) << "the diagnostics close the run\n" << log;
  EXPECT_EQ(log.find("abort"), std::string::npos) << log;
  EXPECT_EQ(log.find("CRASH"), std::string::npos) << log;
  EXPECT_TRUE(ends_with(log, kCleanExitLine)) << log;
}

// The next start takes the run for a clean one: no unclean copy, no crash notice due. It ends at once,
// on a disc image that is gone, once its box has said so: the log is kept and begun before the
// image is looked at. The run before showed `boxes_before` boxes.
void expect_next_start_clean(const TempDir& home, const std::string& log, size_t boxes_before = 0) {
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const DialogStandIn dialogs(home);
  const size_t boxes = dialogs.error_texts().size();
  EXPECT_EQ(boxes, boxes_before) << "the boxes of the run before";
  const auto env = player_env(home, home.file("gone.iso"), "");
  const RunResult second = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), kRunMs);
  EXPECT_EQ(second.exit_code, 1) << second.out;
  const std::vector<std::string> texts = dialogs.error_texts();
  ASSERT_EQ(texts.size(), boxes + 1) << "one box";
  EXPECT_EQ(texts.back().rfind("The disc image " + home.file("gone.iso") + " does not exist.", 0), 0u) << texts.back();
  EXPECT_EQ(read_file(folder + "vantrel.prev.log"), log);
  EXPECT_FALSE(exists(folder + "vantrel.unclean.log"));
  // What the crash notice of a later start reads: nothing is due.
  EXPECT_EQ(qzreport_pending(folder.c_str()), 0);
}

// A stop condition: true once `found` has answered true and a further `hold` has passed.
// How long a run may take to end after SIGTERM: generous, since a loaded machine may hold the
// program's last frame and its shutdown (window, GL, sound, log) up for seconds; a run that did
// not act on the signal runs on until kRunMs, far beyond it, and its log says which way it ended.
constexpr long kSigtermEndMs = 10000;

std::function<bool()> then_after(std::function<bool()> found, std::chrono::milliseconds hold) {
  auto since = std::make_shared<std::chrono::steady_clock::time_point>();
  return [found, hold, since] {
    if (*since == std::chrono::steady_clock::time_point{}) {
      if (!found()) return false;
      *since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - *since > hold;
  };
}

// The everyday script's file, the last word the first morning reads before the calendar's second
// pass; its place in the executable's data is not known, and this disc has no file at the default.
const std::string kMorningDefaulted =
    "jqpc: the everyday script's file (Q_Fldrc_EverydayScriptPath): its place in the executable's data is not "
    "known; using field/script/everyday.bf\n";
const std::string kMorningScriptMissing =
    "jqpc: field: field/script/everyday.bf is missing; the everyday script does not run\n";

// The run plays the opening to the title screen and starts a new game there; the game root then
// starts the calendar's new-game task, whose day-parts display loads its sprite set and shows the
// date. The calendar then runs the first time slots: the morning's day opening makes the everyday
// script task (its name and file have no known place: defaulted, one line each), which ends at
// once since this disc has no file at the default, and the calendar
// goes on to the morning's second pass ("## NO EVENT ##" on this disc), and from there the day
// waits, presenting frames: the run reaches no further stop. SIGTERM then ends it in order.
TEST(PlayerRoad, ANewGamePassesItsFirstMorningWithoutAStopAndSigtermEndsItInOrder) {
  TempDir home;
  const std::string image = home.write("disc.iso", disc_image());
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const std::string script = home.write("new_game.txt", kToNewGame);
  const std::string log_path = folder + "vantrel.log";
  // Past the morning: its defaulted words, then the second pass; and a further second of frames.
  const auto past_the_morning = then_after(
      [&] {
        const std::string log = read_file(log_path);
        const size_t at = log.find(kMorningDefaulted);
        return at != std::string::npos && log.find("## NO EVENT ##", at) != std::string::npos;
      },
      std::chrono::seconds(1));
  long end_ms = -1;
  const auto env = player_env(home, image, script);
  const RunResult first = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), kRunMs,
                                          TerminalStop{past_the_morning, SIGTERM, &end_ms});
  const std::string log = read_file(log_path);
  EXPECT_EQ(first.exit_code, 0) << first.out << log;
  EXPECT_EQ(first.out, "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n") << "nothing on the terminal";
  EXPECT_GE(end_ms, 0) << "the run was still going when SIGTERM came\n" << log;
  EXPECT_LT(end_ms, kSigtermEndMs) << "SIGTERM ends the run at once";
  // No stop on the road, and nothing of the words and bodies once stops on it but their defaults.
  EXPECT_EQ(log.find("qzpc: stopped at"), std::string::npos) << log;
  EXPECT_EQ(log.find("qzpc: TRAP"), std::string::npos) << log;
  for (const char* name : {"Q_Scene_HideField", "Q_FldDungeon_ResumeFollowers", "Q_FldUnit_GetHeroPosition",
                           "Q_Eff_ClearFieldSlots", "ParticleProjectVertices", "FUN_003a52c0", "FUN_003a5540",
                           "no body yet"})
    EXPECT_EQ(log.find(name), std::string::npos) << name << "\n" << log;
  EXPECT_NE(log.find(kMorningDefaulted), std::string::npos) << log;
  EXPECT_NE(log.find(kMorningScriptMissing), std::string::npos) << log;
  EXPECT_NE(log.find("\nqzpc: SIGTERM, exiting\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("quit watcher"), std::string::npos) << "the game thread saw the request itself\n" << log;
  expect_closed_log(log, env);
  expect_next_start_clean(home, log);
}

// A run whose game thread is held in a native wait (the stall test: 600 seconds from the first
// frame) presents no frames and reaches no check of its own; SIGTERM still ends it in order,
// through the quit watcher.
TEST(PlayerRoad, SigtermEndsARunThatWaitsWithoutFramesInOrder) {
  TempDir home;
  const std::string image = home.write("disc.iso", disc_image());
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const std::string log_path = folder + "vantrel.log";
  auto env = player_env(home, image, "");
  env.push_back({"QZPC_STALL_TEST", "1,600000,1"});
  // The stall begins with the first frame; the window's line comes just before it.
  const auto stalled =
      then_after([&] { return read_file(log_path).find("qzgl: window ") != std::string::npos; }, std::chrono::seconds(2));
  long end_ms = -1;
  const RunResult first =
      run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), kRunMs,
                      TerminalStop{stalled, SIGTERM, &end_ms});
  const std::string log = read_file(log_path);
  EXPECT_EQ(first.exit_code, 0) << first.out << log;
  EXPECT_GE(end_ms, 0) << log;
  EXPECT_LT(end_ms, kSigtermEndMs) << "SIGTERM ends the run at once";
  EXPECT_NE(log.find("qzpc: stall test: 600000 ms"), std::string::npos) << log;
  EXPECT_NE(log.find("the quit watcher ends the run\nqzpc: SIGTERM, exiting\n"), std::string::npos) << log;
  expect_closed_log(log, env);
  expect_next_start_clean(home, log);
}

// A synthetic game whose first day has a scheduled script that calls command 331, whose slot in
// the command table names a guest code address that nothing binds (the program patches no body
// into that slot): the call ends the run as a piece not written yet does, and with traps
// continuing it is logged once and the run goes on.
constexpr GuestAddress kUnboundCommandFunction = 0x0010F000;
constexpr int kUnboundCommand = 331;
std::string unbound_command_disc() {
  GameExecutable exe;
  exe.boot_tables().engine_data().game_device(true, true).scene_record().sound_tables().boot_formation();
  exe.social_link_archive();
  exe.word(kScrCommandCount, 400).word(kScrCommandTable + 8 * kUnboundCommand, kUnboundCommandFunction);
  ScriptBuilder script;
  script.proc("day").comm(kUnboundCommand).end();
  const std::vector<uint8_t> bf = script.build();
  // The script row on every slot of the first days (whichever the new game begins on).
  std::vector<std::vector<uint8_t>> rows;
  for (uint8_t day = 5; day <= 8; ++day)
    for (uint8_t slot = 0; slot < 6; ++slot) {
      ComuSiteibiEvt e{};
      e.month = 4, e.day = day, e.slot = slot, e.number = 0, e.kind = kClndSiteibiScript;
      e.skipMonth = 4, e.skipDay = day, e.skipSlot = static_cast<uint8_t>(slot + 1), e.link = kClndSiteibiNoLink;
      std::vector<uint8_t> row(sizeof e);
      std::memcpy(row.data(), &e, sizeof e);
      rows.push_back(row);
    }
  comu_file::File table;
  table.tableNumber = kSocialLinkTableNumber;
  table.tables[96] = comu_file::rows(rows);
  const std::string pak = PakBuilder()
                              .member("comutable.bin", comu_file::build(table))
                              .member("comu.bf", std::string(bf.begin(), bf.end()))
                              .build();
  return opening_disc(exe.elf(), true, pak);
}

TEST(PlayerStop, ACallOfAnUnboundScriptCommandEndsTheRunInOrderWithOneTerminalLine) {
  TempDir home;
  const std::string image = home.write("disc.iso", unbound_command_disc());
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const std::string script = home.write("new_game.txt", kToNewGame);
  const auto env = player_env(home, image, script);
  const RunResult first = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), kRunMs);
  const std::string log = read_file(folder + "vantrel.log");
  EXPECT_EQ(first.exit_code, kPendingStopExitCode) << first.out << log;
  const std::string stop_line = "qzpc: stopped at guest function 0x0010f000: no body is bound (exit code 4)";
  EXPECT_EQ(first.out, "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n" + stop_line + "\r\n");
  EXPECT_NE(log.find("\n" + stop_line + "\n"), std::string::npos) << log;
  // The window does not just close: the line is in a box, with the log's path.
  EXPECT_EQ(DialogStandIn(home).error_texts(),
            std::vector<std::string>{stop_line.substr(6) + "\n\nThe log: " + folder + "vantrel.log"});
  expect_closed_log(log, env);
  expect_next_start_clean(home, log, 1);
}

// The same stop on a testing run (the virtual clock) shows no box.
TEST(PlayerStop, ACallOfAnUnboundScriptCommandOnATestingRunShowsNoBox) {
  TempDir home;
  const std::string image = home.write("disc.iso", unbound_command_disc());
  auto env = player_env(home, image, home.write("new_game.txt", kToNewGame));
  env.push_back({"QZPC_VIRTUAL_CLOCK", "1"});
  // Started from its home: the run's memory cards ("qzpc_save" in the working folder) stay there.
  char* was = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(home.path().c_str()), 0);
  const RunResult r = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), kRunMs);
  EXPECT_EQ(was ? chdir(was) : -1, 0);
  free(was);
  EXPECT_EQ(r.exit_code, kPendingStopExitCode) << r.out;
  EXPECT_NE(r.out.find("qzpc: stopped at guest function 0x0010f000: no body is bound (exit code 4)"), std::string::npos)
      << r.out;
  EXPECT_EQ(DialogStandIn(home).calls().size(), 0u);
}

TEST(PlayerStop, WithTrapsContinuingAnUnboundScriptCommandIsLoggedOnceAndTheRunGoesOn) {
  TempDir home;
  const std::string image = home.write("disc.iso", unbound_command_disc());
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const std::string script = home.write("new_game.txt", kToNewGame);
  const std::string log_path = folder + "vantrel.log";
  auto env = player_env(home, image, script);
  env.push_back({"QZPC_TRAP_CONTINUE", "1"});
  const std::string trap_line = "qzpc: TRAP guest function 0x0010f000: no body is bound, called from ";
  // The call, then a further second of the run.
  const auto went_on =
      then_after([&] { return read_file(log_path).find(trap_line) != std::string::npos; }, std::chrono::seconds(1));
  long end_ms = -1;
  const RunResult first =
      run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), kRunMs,
                      TerminalStop{went_on, SIGTERM, &end_ms});
  const std::string log = read_file(log_path);
  EXPECT_EQ(first.exit_code, 0) << first.out << log;
  EXPECT_GE(end_ms, 0) << "the run went on after the call\n" << log;
  const size_t at = log.find(trap_line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(trap_line, at + 1), std::string::npos) << "logged once\n" << log;
  EXPECT_EQ(log.find("qzpc: stopped at"), std::string::npos) << log;
  expect_closed_log(log, env);
}

// The opening's disc with its DATA.CVM named DATX.CVM in the root: the opening's first read from
// it finds nothing.
std::string disc_without_data_cvm() {
  std::string image = disc_image();
  const std::string record = std::string("\x08") + "DATA.CVM";  // the name's length, then the name
  const size_t at = image.find(record);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(image.find(record, at + 1), std::string::npos);
  if (at != std::string::npos) image[at + 4] = 'X';
  return image;
}

// A disc named on the command line is remembered: its stop for a file the disc lacks says so and
// how to play another image, on the terminal, in the log and in its box, and the next plain run
// (no image named) stops the same way with the same advice.
TEST(PlayerStop, AStopForAFileTheDiscLacksSaysHowToPlayAnotherImage) {
  TempDir home;
  const std::string image = home.write("disc.iso", disc_without_data_cvm());
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const DialogStandIn dialogs(home);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"QZPC_RESOLUTION", "native:1"},
      own_display(), {"PATH", dialogs.bin()}};
  const std::string stop_line =
      "qzpc: stopped: the game cannot go on without VOL:\\OPED\\OP_LOGO.BIN, which could not be read (exit code 4). "
      "The settings file remembers the disc image " + image + ", so every run without another one plays it: to "
      "play another image, name it on the command line (vantrel /path/to/image.iso), or empty `iso` under [game] "
      "in " + folder + "vantrel.ini.";
  const RunResult first = run_on_terminal(VANTREL_EXE, {image}, env, player_run_unset(set_names(env)), kRunMs);
  EXPECT_EQ(first.exit_code, kPendingStopExitCode) << first.out;
  EXPECT_EQ(first.out, "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n" + stop_line + "\r\n");
  EXPECT_NE(read_file(folder + "vantrel.log").find("\n" + stop_line + "\n"), std::string::npos);
  const RunResult second = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), kRunMs);
  EXPECT_EQ(second.exit_code, kPendingStopExitCode) << second.out;
  EXPECT_EQ(second.out, stop_line + "\r\n");
  const std::string box = stop_line.substr(6) + "\n\nThe log: " + folder + "vantrel.log";
  EXPECT_EQ(dialogs.error_texts(), (std::vector<std::string>{box, box}));
}

TEST(PlayerStop, ALoaderFailureReachesTheTerminalAsWellAsTheLog) {
  TempDir home;
  const std::string image = home.write("disc.iso", disc_image(std::string(300, 'x')));
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const DialogStandIn dialogs(home);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"QZPC_ISO", image}, own_display(), {"PATH", dialogs.bin()}};
  const RunResult r = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)));
  EXPECT_EQ(r.exit_code, 2);
  // Named by the image the player gave, not by the copy read from it.
  const std::string text = "The disc image " + image +
                           " holds a SLUS_730.18 that is not the game's executable: it is not an ELF file, nor a disc "
                           "image";
  const std::string line = "qzpc: " + text;
  EXPECT_EQ(r.out, "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n" + line + "\r\n");
  EXPECT_NE(read_file(folder + "vantrel.log").find("\n" + line + "\n"), std::string::npos);
  // And a box, the line without its prefix.
  EXPECT_EQ(dialogs.error_texts(), std::vector<std::string>{text});
}

TEST(PlayerStop, AnImagePathThatCannotBeUsedSaysWhyOnTheTerminal) {
  TempDir home;
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const std::string not_a_disc = home.write("notes.txt", std::string(40000, 'n'));
  const std::string set_the_path =
      " Set the QZPC_ISO environment variable, or `iso` under [game] in vantrel.ini, to the path of your Duskmere "
      "Vell (USA) disc image.";
  struct Case {
    const char* what;
    std::string image;
    std::string line;
  };
  const Case cases[] = {
      {"missing", home.file("gone.iso"), "The disc image " + home.file("gone.iso") + " does not exist." + set_the_path},
      {"a folder", home.path(), "The disc image " + home.path() + " is a folder, not a disc image file." + set_the_path},
      {"not a disc image", not_a_disc,
       "The disc image " + not_a_disc +
           " has no SLUS_730.18 in its root: it is not a Duskmere Vell (USA, SLUS-73018) disc image."},
      {"no image, no display", "", "no display: set DISPLAY or WAYLAND_DISPLAY, or run under a desktop"},
  };
  // Dialog programs that would answer a file selection, were one asked for.
  const DialogStandIn dialogs(home, not_a_disc);
  std::string settings_line = "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"PATH", dialogs.bin()}};
    if (!c.image.empty()) env.push_back({"QZPC_ISO", c.image});
    if (!c.image.empty()) env.push_back(own_display());
    const size_t calls = dialogs.calls().size();
    const RunResult r = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, settings_line + "qzpc: " + c.line + "\r\n");
    EXPECT_NE(read_file(folder + "vantrel.log").find("\nqzpc: " + c.line + "\n"), std::string::npos);
    settings_line.clear();  // written on the first run only
    // With a display the line is in a box too; without one no dialog is asked for.
    const std::vector<std::vector<std::string>> asked = dialogs.calls();
    if (c.image.empty()) {
      EXPECT_EQ(asked.size(), calls);
    } else {
      ASSERT_EQ(asked.size(), calls + 1);
      const std::vector<std::string> texts = dialogs.error_texts();
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.back(), c.line);
    }
  }
}

}  // namespace
