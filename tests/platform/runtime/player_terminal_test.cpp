// Player runs started from a terminal on a fresh home folder: what the terminal shows and the exit
// code when the run reaches a part of the program not built yet, when the loader refuses the
// executable and when the disc image cannot be used; the log and the next start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "elf_builder.h"
#include "iso_builder.h"
#include "platform/runtime/trap.h"
#include "run_program.h"
#include "game_executable.h"
#include "temp_dir.h"
#include "text_match.h"

namespace {

// Everything that makes a run a testing run, and the settings overrides: unset for a player run.
const std::vector<std::string> kPlayerUnset = {
    "SDL_AUDIODRIVER",    "SDL_VIDEODRIVER",   "QZPC_TURBO",          "QZPC_VIRTUAL_CLOCK",  "QZPC_HIDDEN_WINDOW",
    "QZPC_AUTOPRESS",     "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD", "QZPC_CAPTURE_FRAMES",
    "QZPC_CAPTURE_STATE", "QZPC_START_BATTLE", "QZPC_START_MENU",     "QZPC_CONFIG",         "QZPC_WALK_SCRIPT",
    "QZPC_BATTLE_DRIVER", "QZPC_TITLE_FRAME",  "QZPC_DIAG",           "QZPC_TRAP_CONTINUE",  "QZPC_SAVE_DIR",
    "TARVIX_DATA",        "DISPLAY",           "WAYLAND_DISPLAY"};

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

// The run plays the opening to the title screen and starts a new game there; the game root then
// starts the calendar's new-game task, whose day-parts display loads its sprite set and shows the
// date. The calendar then runs the first time slots; the morning slot's day opening starts the
// everyday field script, whose task's name (Q_Fldrc_EverydayScriptName, of the field, not built
// yet) stops the run.
TEST(PlayerStop, APendingBodyIsAnExpectedEndWithOneTerminalLineAndACleanLog) {
  TempDir home;
  const std::string image = home.write("disc.iso", disc_image());
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const std::string script = home.write("new_game.txt", kToNewGame);
  // Drawn at the console's own resolution: the player's default of three times it would spend most
  // of the run in the software rasterizer.
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"QZPC_ISO", image}, {"QZPC_INPUT_SCRIPT", script},
      {"QZPC_RESOLUTION", "native:1"}};
  // A run on the real clock: the opening takes its time.
  constexpr int kRunMs = 150000;
  // The function's name, with the trap's note on it in brackets when it has one.
  const std::string stop_line("qzpc: stopped at [A-Za-z0-9_]+( \\([^()]*\\))?: src/[A-Za-z0-9_/]+ is not built yet "
                             "\\(exit code " + std::to_string(kPendingStopExitCode) + "\\)\r\n");

  const RunResult first = run_on_terminal(VANTREL_EXE, {}, env, kPlayerUnset, kRunMs);
  EXPECT_EQ(first.exit_code, kPendingStopExitCode) << first.out;
  const std::string settings_line = "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n";
  ASSERT_EQ(first.out.rfind(settings_line, 0), 0u) << first.out;
  const std::string shown = first.out.substr(settings_line.size());
  EXPECT_TRUE(text_matches(shown, stop_line)) << first.out;

  const std::string log = read_file(folder + "vantrel.log");
  std::string logged = shown;
  logged.erase(logged.size() - 2, 1);  // the log's line end is "\n"
  EXPECT_NE(log.find("\n" + logged), std::string::npos) << log;
  EXPECT_NE(log.find("\nqzdiag: summary run="), std::string::npos) << "the diagnostics close the run\n" << log;
  EXPECT_EQ(log.find("abort"), std::string::npos) << log;
  const std::string clean = "\nqzdiag: clean exit\n";
  ASSERT_GE(log.size(), clean.size());
  EXPECT_EQ(log.substr(log.size() - clean.size()), clean) << log;

  // The next start takes the run for a clean one: no unclean copy, no crash notice. It ends at
  // once, on a disc image that is gone: the log is kept and begun before the image is looked at.
  env[2].second = home.file("gone.iso");
  const RunResult second = run_on_terminal(VANTREL_EXE, {}, env, kPlayerUnset, kRunMs);
  EXPECT_EQ(second.exit_code, 1) << second.out;
  EXPECT_EQ(read_file(folder + "vantrel.prev.log"), log);
  EXPECT_FALSE(exists(folder + "vantrel.unclean.log"));
  const std::string next_log = read_file(folder + "vantrel.log");
  EXPECT_EQ(next_log.find("ended unexpectedly"), std::string::npos) << next_log;
}

TEST(PlayerStop, ALoaderFailureReachesTheTerminalAsWellAsTheLog) {
  TempDir home;
  const std::string image = home.write("disc.iso", disc_image(std::string(300, 'x')));
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const RunResult r = run_on_terminal(VANTREL_EXE, {},
                                      {{"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"QZPC_ISO", image}},
                                      kPlayerUnset);
  EXPECT_EQ(r.exit_code, 2);
  const std::string line = "qzpc: " + folder + "SLUS_730.18 is not a little-endian MIPS32 ELF";
  EXPECT_EQ(r.out, "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n" + line + "\r\n");
  EXPECT_NE(read_file(folder + "vantrel.log").find("\n" + line + "\n"), std::string::npos);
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
      {"no image, no display", "",
       "There is no disc image set and no display to show the file dialog on (DISPLAY and WAYLAND_DISPLAY are not "
       "set)." + set_the_path},
  };
  // A dialog program that would answer, were it asked.
  const std::string bin = home.file("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  const std::string zenity = home.write("bin/zenity", "#!/bin/sh\necho " + not_a_disc + "\n");
  ASSERT_EQ(chmod(zenity.c_str(), 0755), 0);
  std::string settings_line = "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"PATH", bin}};
    if (!c.image.empty()) env.push_back({"QZPC_ISO", c.image});
    const RunResult r = run_on_terminal(VANTREL_EXE, {}, env, kPlayerUnset);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, settings_line + "qzpc: " + c.line + "\r\n");
    EXPECT_NE(read_file(folder + "vantrel.log").find("\nqzpc: " + c.line + "\n"), std::string::npos);
    settings_line.clear();  // written on the first run only
  }
}

}  // namespace
