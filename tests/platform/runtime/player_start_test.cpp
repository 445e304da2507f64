// What a player meets before the game, run as a player starts it: a fresh home folder, a
// terminal, and a stand-in for zenity on PATH that logs every box and dialog it is asked for. The
// two forms of the command line (a disc image, an extracted executable), the loader's refusals
// naming the file, a disc image the settings file names that has gone, the sound driver that
// keeps a player run, and a run with no display.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "elf_builder.h"
#include "iso_builder.h"
#include "own_x_server.h"
#include "player_run_env.h"
#include "platform/gl/build_id.h"
#include "platform/os/quit.h"
#include "platform/sdl/x11_display.h"
#include "program_box.h"
#include "run_program.h"
#include "silent_listener.h"
#include "temp_dir.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

const std::string kLoadedLine = std::string(kSmallBootLoadedLine) + " (file 0x180, bss 0xe80)\n";

std::string boot_executable() { return small_boot_executable(); }

// A disc image with the three archives and the boot executable in its root.
std::string game_disc() {
  IsoBuilder b;
  const std::string inner = IsoBuilder().file("A.BIN", "archive data").build();
  for (const char* cvm : {"DATA.CVM", "BGM.CVM", "BTL.CVM"}) b.file(cvm, build_cvm(inner));
  b.file("SLUS_730.18", boot_executable());
  return b.build();
}

// A fresh home with a display named (no server behind it: SDL falls back to its offscreen
// driver) and a zenity stand-in as the only program on PATH. The stand-in appends its arguments
// to "zenity.log", one a line, each call closed by "--end"; a file selection is cancelled.
struct PlayerHome {
  TempDir dir;
  PlayerHome() {
    mkdir(dir.file("bin").c_str(), 0755);
    const std::string log = "\"" + dir.file("zenity.log") + "\"";
    const std::string zenity = dir.write("bin/zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " +
                                                           log + "; done\necho --end >> " + log +
                                                           "\ncase \"$1\" in --file-selection) exit 1;; esac\nexit 0\n");
    chmod(zenity.c_str(), 0755);
  }
  std::string folder() const { return dir.file("data/Vantrel/DuskmereVell/"); }
  Env env(Env extra = {}) const {
    Env e = {{"HOME", dir.path()}, {"XDG_DATA_HOME", dir.file("data")}, {"PATH", dir.file("bin")}, {"DISPLAY", display}};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }
  // Started from the home, as from a player's shell: a player run's memory cards ("qzpc_save" in
  // the working folder) stay in the home, not in the folder the tests run in.
  // The run starts from a player's environment: what a player's shell has and what is set here.
  // `beside` runs on a thread of its own while the program runs (a player at the screen), with an
  // answer to whether the program has ended; with `stop`, the stop's signal is sent once it is
  // ready.
  RunResult run(const std::vector<std::string>& args, Env extra = {},
                const std::function<void(const std::function<bool()>& ended)>& beside = nullptr,
                const TerminalStop& stop = {}) {
    char* was = getcwd(nullptr, 0);
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    const Env e = env(std::move(extra));
    asked = set_names(e);
    std::atomic<bool> ended{false};
    std::thread player;
    if (beside) player = std::thread([&] { beside([&] { return ended.load(); }); });
    RunResult r = stop.ready ? run_on_terminal(VANTREL_EXE, args, e, player_run_unset(asked), bound_ms, stop)
                             : run_on_terminal(VANTREL_EXE, args, e, player_run_unset(asked), bound_ms);
    ended = true;
    if (player.joinable()) player.join();
    EXPECT_EQ(was ? chdir(was) : -1, 0);
    free(was);
    return r;
  }
  int bound_ms = 60000;  // a run that takes longer is killed (exit code 128 + SIGKILL)
  std::string display = own_x_display();  // a server with text fonts, where SDL's own box opens
  std::string log() const { return read_file(folder() + "vantrel.log"); }
  // What the last run's log shows of testing variables it was not given ("" for none).
  std::string environment_fault() const { return player_run_log_fault(log(), asked); }
  std::vector<std::string> asked;  // the names the last run was given
  std::string settings() const { return read_file(folder() + "vantrel.ini"); }
  std::string boxes() const { return read_file(dir.file("zenity.log")); }
  std::string settings_line() const { return "qzpc: wrote the settings file " + folder() + "vantrel.ini"; }
};

// The stand-in's record of one error box.
std::string box(const std::string& text) {
  return "--error\n--title=Duskmere Vell\n--no-markup\n--text=" + text + "\n--end\n";
}

// The terminal's form of a line (the pseudo-terminal ends lines with "\r\n").
std::string shown(const std::string& line) { return line + "\r\n"; }

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(PlayerStartForms, ADiscImageOnTheCommandLineBootsAsQzpcIsoDoesAndIsRemembered) {
  PlayerHome by_argument, by_variable;
  const std::string disc = by_argument.dir.write("disc.iso", game_disc());
  const RunResult a = by_argument.run({disc});
  const RunResult v = by_variable.run({}, {{"QZPC_ISO", disc}});
  EXPECT_EQ(a.exit_code, v.exit_code) << a.out << "\n" << v.out;
  // The terminal shows the same lines, but for the home folder.
  std::string a_out = a.out;
  for (size_t at; (at = a_out.find(by_argument.dir.path())) != std::string::npos;)
    a_out.replace(at, by_argument.dir.path().size(), by_variable.dir.path());
  EXPECT_EQ(a_out, v.out);
  EXPECT_EQ(a.out.rfind(shown(by_argument.settings_line()), 0), 0u) << a.out;
  for (const PlayerHome* home : {&by_argument, &by_variable}) {
    const std::string log = home->log();
    const std::string extracted = home->folder() + "SLUS_730.18";
    EXPECT_NE(log.find("qzpc: read SLUS_730.18 from the disc (" + std::to_string(boot_executable().size()) +
                       " bytes) to " + extracted + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(kLoadedLine), std::string::npos) << log;
    EXPECT_EQ(read_file(extracted), boot_executable());
    EXPECT_EQ(home->environment_fault(), "");
  }
  // The argument is remembered as a picked image is; the variable is not.
  EXPECT_NE(by_argument.settings().find("\niso = " + disc + "\n"), std::string::npos) << by_argument.settings();
  EXPECT_EQ(by_variable.settings().find("\niso = "), std::string::npos) << by_variable.settings();
  // The template's empty line for the image, under [game], is the one that took the path.
  EXPECT_NE(by_variable.settings().find("\n[game]\n"), std::string::npos) << by_variable.settings();
  EXPECT_NE(by_variable.settings().find("\niso =\n"), std::string::npos) << by_variable.settings();
  EXPECT_EQ(by_argument.settings().find("\niso =\n"), std::string::npos) << by_argument.settings();
  EXPECT_LT(by_argument.settings().find("\n[game]\n"), by_argument.settings().find("\niso = " + disc + "\n"));
  EXPECT_LT(by_argument.settings().find("\niso = " + disc + "\n"), by_argument.settings().find("\n[sunvel]\n"));
  // No box on the way; the small executable's run ends on an error, which its one box says.
  EXPECT_EQ(a.exit_code, 3) << a.out;
  EXPECT_EQ(by_argument.boxes(), box("the run ended on an error; the log has the report\n\nThe log: " +
                                     by_argument.folder() + "vantrel.log"));

  // The next run without an argument takes the remembered image, and reads no new copy.
  const RunResult again = by_argument.run({});
  EXPECT_EQ(again.exit_code, a.exit_code) << again.out;
  EXPECT_NE(by_argument.log().find(kLoadedLine), std::string::npos) << by_argument.log();
  EXPECT_EQ(by_argument.log().find("from the disc ("), std::string::npos) << by_argument.log();
}

TEST(PlayerStartForms, ADiscImageNamedRelativeToTheWorkingFolderIsRememberedInFull) {
  PlayerHome home;
  home.dir.write("disc.iso", game_disc());
  char* full = realpath(home.dir.file("disc.iso").c_str(), nullptr);
  ASSERT_NE(full, nullptr);
  const std::string disc = full;
  free(full);
  const RunResult r = run_on_terminal("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" disc.iso", home.dir.path(), VANTREL_EXE},
                                      home.env(), player_run_unset(set_names(home.env())), 60000);
  EXPECT_NE(home.log().find(kLoadedLine), std::string::npos) << r.out << home.log();
  EXPECT_NE(home.settings().find("\niso = " + disc + "\n"), std::string::npos) << home.settings();
}

TEST(PlayerStartForms, EveryRefusalNamesTheFileOnTheTerminalInTheLogAndInTheBox) {
  PlayerHome home;
  const std::string missing = home.dir.file("gone.iso");
  const std::string folder = home.dir.file("bin");
  const std::string empty = home.dir.write("empty.bin", "");
  std::string noise(5000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string random = home.dir.write("random.bin", noise);
  const std::string other_disc = home.dir.write("other.iso", IsoBuilder().file("README.TXT", "not a game").build());
  ElfBuilder x86;
  x86.entry(0x100000).machine(3);
  x86.segment(0x100000, std::vector<uint8_t>(0x40, 1));
  const std::string not_mips = home.dir.file("x86.elf");
  x86.write(not_mips);
  ElfBuilder cut;
  cut.entry(0x100000);
  cut.segment(0x100000, std::vector<uint8_t>(0x40, 1));
  cut.truncate(30);
  const std::string short_elf = home.dir.file("short.elf");
  cut.write(short_elf);
  const std::string not_the_game = " is not the game's executable (SLUS_730.18): ";
  const std::string pipe = home.dir.file("pipe.iso");  // nobody writes it: its open waited for good
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  struct Case {
    const char* what;
    std::string path;
    std::string text;  // the line without "qzpc: "; the box's text
    int exit_code;
  };
  const Case cases[] = {
      {"a missing file", missing,
       missing + " does not exist: name your disc image (.iso) or the game's executable (SLUS_730.18)", 2},
      {"a folder", folder, folder + " is a folder, not a disc image or the game's executable (SLUS_730.18)", 2},
      {"a pipe", pipe,
       pipe + " is not a file (a pipe, a socket or a device), not a disc image or the game's executable (SLUS_730.18)",
       2},
      {"an empty file", empty, empty + not_the_game + "it is empty", 2},
      {"a random file", random, random + not_the_game + "it is not an ELF file, nor a disc image", 2},
      {"an ELF file for another processor", not_mips,
       not_mips + not_the_game + "it is an ELF file, but not a little-endian 32-bit MIPS one (the console's)", 2},
      {"an ELF file cut short", short_elf, short_elf + not_the_game + "it ends inside its ELF header", 2},
      {"a disc image that is not the game's", other_disc,
       "The disc image " + other_disc +
           " has no SLUS_730.18 in its root: it is not a Duskmere Vell (USA, SLUS-73018) disc image.",
       1},
  };
  // A refusal comes within tens of milliseconds of the start: a run that waits for good (an open
  // of a pipe) fails its row at this bound, far beyond a loaded machine's start, rather than at
  // the entry's.
  home.bound_ms = 5000;
  std::string first = shown(home.settings_line());  // the first run writes the settings file
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    home.dir.write("zenity.log", "");
    const RunResult r = home.run({c.path});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(r.out, first + shown("qzpc: " + c.text));
    first.clear();
    const std::string log = home.log();
    EXPECT_NE(log.find("\nqzpc: " + c.text + "\n"), std::string::npos) << log;
    EXPECT_EQ(home.boxes(), box(c.text));
  }
}

TEST(PlayerStartForms, ASettingsFileThatIsNoFileIsSaidAndTheRunGoesOnWithoutOne) {
  PlayerHome home;
  // A pipe named as the settings file: its open waited for a writer for good, with nothing said.
  ASSERT_EQ(home.dir.mkdirs("data/Vantrel/DuskmereVell"), home.folder().substr(0, home.folder().size() - 1));
  const std::string settings = home.folder() + "vantrel.ini";
  ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
  const std::string missing = home.dir.file("gone.iso");
  const std::string text =
      missing + " does not exist: name your disc image (.iso) or the game's executable (SLUS_730.18)";
  home.bound_ms = 5000;  // the start is refused within tens of milliseconds
  const RunResult r = home.run({missing});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(r.out, shown("qzpc: settings: " + settings +
                         " is not a file (a pipe, a socket or a device); the run has no settings file") +
                       shown("qzpc: " + text));
  EXPECT_EQ(home.boxes(), box(text));
  struct stat st;
  ASSERT_EQ(lstat(settings.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "no settings file is written over it";
}

TEST(PlayerStartForms, ADiscImageWhoseExecutableIsRefusedIsNamedAndNotRemembered) {
  PlayerHome home;
  std::string noise(5000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string disc = home.dir.write("other.iso", IsoBuilder().file("SLUS_730.18", noise).build());
  const std::string text =
      "The disc image " + disc + " holds a SLUS_730.18 that is not the game's executable: it is not an ELF file, nor a "
      "disc image";
  const RunResult r = home.run({disc});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(r.out, shown(home.settings_line()) + shown("qzpc: " + text));
  EXPECT_EQ(home.boxes(), box(text));
  EXPECT_EQ(home.settings().find(disc), std::string::npos) << home.settings();
  // The report's disc line says what the loader found, before the refusal's own line.
  const std::string log = home.log();
  const std::string disc_line = "qzdiag: disc: image " + std::to_string(read_file(disc).size()) +
                                " bytes; SLUS_730.18 (5000 bytes) found in its root, refused by the loader: " + text +
                                "\nqzpc: " + text + "\n";
  EXPECT_NE(log.find(disc_line), std::string::npos) << log;
  EXPECT_EQ(log.find("check passed"), std::string::npos) << log;

  // The next plain start asks for an image again.
  home.dir.write("zenity.log", "");
  const RunResult again = home.run({});
  EXPECT_EQ(again.exit_code, 1) << again.out;
  EXPECT_NE(home.boxes().find("--file-selection\n"), std::string::npos) << home.boxes();
}

TEST(PlayerStartForms, TheReportsDiscLineSaysTheLoaderTookTheExecutable) {
  PlayerHome home;
  const std::string disc = home.dir.write("disc.iso", game_disc());
  const std::string elf = home.dir.write("SLUS_730.18", boot_executable());
  home.run({disc});
  EXPECT_NE(home.log().find("qzdiag: disc: image " + std::to_string(read_file(disc).size()) + " bytes; SLUS_730.18 (" +
                            std::to_string(boot_executable().size()) +
                            " bytes) found in its root and loaded: Duskmere Vell USA (SLUS-73018) check passed\n"),
            std::string::npos)
      << home.log();
  home.run({elf});
  EXPECT_NE(home.log().find("qzdiag: disc: no disc image named (started from an extracted executable); executable " +
                            std::to_string(boot_executable().size()) + " bytes, loaded\n"),
            std::string::npos)
      << home.log();
  EXPECT_EQ(home.environment_fault(), "");
}

TEST(PlayerStartForms, TheBuildLineOfTheLogIsTheVersionLine) {
  PlayerHome home;
  const RunResult version = home.run({"--version"});
  ASSERT_EQ(version.exit_code, 0);
  std::string line = version.out.substr(0, version.out.find("\r\n"));
  char expected[200];
  qz_build_describe(expected, sizeof expected);
  EXPECT_EQ(line, expected);
  const RunResult r = home.run({home.dir.file("missing.iso")});
  EXPECT_EQ(r.exit_code, 2);
  const std::string log = home.log();
  EXPECT_NE(log.find("qzdiag: build: " + line + "\n"), std::string::npos) << log;
  // The settings file's line is in the log too, not only on the terminal.
  EXPECT_NE(log.find(home.settings_line() + "\n"), std::string::npos) << log;
}

TEST(PlayerStartSettings, AGoneDiscImageIsReportedWithItsPathBeforeTheDialog) {
  const std::string no_choice =
      "No disc image was chosen. Start the game again and pick the .iso of your own Aldmark: Duskmere Vell (USA) "
      "disc (SLUS-73018).";
  struct Case {
    const char* what;
    std::string image;  // under the home folder
    std::string why;
  };
  const Case cases[] = {
      {"gone", "gone.iso", "does not exist"},
      {"a folder", "bin", "is a folder, not a disc image file"},
      {"not the game's", "notes.txt", "has no SLUS_730.18 in its root: it is not a Duskmere Vell (USA, SLUS-73018) disc image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerHome home;
    home.dir.write("notes.txt", std::string(40000, 'n'));
    const std::string image = home.dir.file(c.image);
    mkdir(home.dir.file("data").c_str(), 0755);
    mkdir(home.dir.file("data/Vantrel").c_str(), 0755);
    mkdir(home.folder().c_str(), 0755);
    home.dir.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + image + "\n");
    const std::string text = "The disc image " + image + " from the settings file " + c.why + ". Pick your disc image again.";
    const RunResult r = home.run({});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(r.out, shown("qzpc: " + text) + shown("qzpc: " + no_choice));
    EXPECT_NE(home.log().find("\nqzpc: " + text + "\n"), std::string::npos) << home.log();
    // The box first, then the dialog, then the box of the cancelled dialog.
    const std::string boxes = home.boxes();
    const size_t dialog = boxes.find("--file-selection\n");
    EXPECT_EQ(boxes.rfind(box(text), 0), 0u) << boxes;
    EXPECT_NE(dialog, std::string::npos) << boxes;
    EXPECT_EQ(boxes.substr(boxes.size() - box(no_choice).size()), box(no_choice)) << boxes;
  }
}

// With no dialog program the problem is shown in SDL's own box, which the player closes with OK:
// on a server with text fonts. On one with its built-in fonts alone SDL's box cannot open, and the
// run ends at once.
TEST(PlayerStartSettings, AGoneDiscImageWithNoDialogProgramIsOneProblemSayingBoth) {
  for (const bool fonts : {true, false}) {
    SCOPED_TRACE(fonts ? "a server with text fonts" : "a server with its built-in fonts alone");
    OwnXServer server("1280x720x24", "", fonts ? kXFontPathWithText : kXFontPathBuiltIn);
    ASSERT_TRUE(server.ok()) << server.why();
    PlayerHome home;
    home.display = server.display();
    ASSERT_EQ(unlink(home.dir.file("bin/zenity").c_str()), 0);  // neither zenity nor kdialog
    const std::string image = home.dir.file("gone.iso");
    mkdir(home.dir.file("data").c_str(), 0755);
    mkdir(home.dir.file("data/Vantrel").c_str(), 0755);
    mkdir(home.folder().c_str(), 0755);
    home.dir.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + image + "\n");
    const std::string text = "The disc image " + image +
                             " from the settings file does not exist, and no dialog can be shown to pick another. Set "
                             "the QZPC_ISO environment variable, or `iso` under [game] in vantrel.ini, to the path of "
                             "your Duskmere Vell (USA) disc image.";
    bool shown_box = false, logged = false, closed = false;
    const RunResult r = home.run({}, {}, [&](const std::function<bool()>& ended) {
      ProgramBox box(server.display(), home.folder() + "vantrel.log", ended);
      shown_box = box.wait_shown();
      if (!shown_box) return;
      logged = box.logged("\nqzpc: " + text + "\n");
      box.write_picture(std::string("PlayerStartSettings.NoDialogProgram.box.png"));
      closed = box.press_ok();
    });
    EXPECT_EQ(shown_box, fonts);
    EXPECT_EQ(logged, fonts) << "the box came once the log held the problem";
    EXPECT_EQ(closed, fonts) << "OK closed the box";
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // One line on the terminal, as one box: each problem shown is both.
    EXPECT_EQ(r.out, shown("qzpc: " + text));
    EXPECT_NE(home.log().find("\nqzpc: " + text + "\n"), std::string::npos) << home.log();
  }
}

// A problem that ends the start-up, shown in the program's own box (no dialog program), and its X
// server killed or a SIGTERM sent while the box is up: the run ends with the problem's own code
// (1 for the disc image step, 2 for a refused executable), its log closed once, nothing crashed,
// and nothing of the run is left once its exit code is given (the process SDL forks for the box,
// its window).
TEST(PlayerStartSettings, AnEndWhileAStartUpProblemsOwnBoxIsUpKeepsItsCodeAndLeavesNothingOfTheRun) {
  std::string noise(5000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  struct Row {
    const char* what;
    bool refused_executable;  // else a gone disc image
    bool server_killed;       // else a SIGTERM to the run
    int code;
  };
  const Row rows[] = {
      {"a gone disc image, its server killed", false, true, 1},
      {"a gone disc image, a SIGTERM", false, false, 1},
      {"a refused executable, its server killed", true, true, 2},
      {"a refused executable, a SIGTERM", true, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto server = std::make_unique<OwnXServer>();
    ASSERT_TRUE(server->ok()) << server->why();
    const std::string display = server->display();
    PlayerHome home;
    home.display = display;
    ASSERT_EQ(unlink(home.dir.file("bin/zenity").c_str()), 0);  // neither zenity nor kdialog
    const std::string image =
        row.refused_executable ? home.dir.write("other.iso", IsoBuilder().file("SLUS_730.18", noise).build()) : home.dir.file("gone.iso");
    mkdir(home.dir.file("data").c_str(), 0755);
    mkdir(home.dir.file("data/Vantrel").c_str(), 0755);
    mkdir(home.folder().c_str(), 0755);
    home.dir.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + image + "\n");
    std::atomic<bool> box_up{false};
    bool acted = !row.server_killed;
    TerminalStop stop;
    stop.ready = [&] { return box_up.load(); };
    stop.stop_signal = row.server_killed ? 0 : SIGTERM;
    LeftOfTheRun left;
    stop.at_exit = [&](pid_t pid) { left = left_of_the_run(pid, home.dir.path(), row.server_killed ? "" : display); };
    const RunResult r = home.run(
        {}, {},
        [&](const std::function<bool()>& ended) {
          ProgramBox box(display, home.folder() + "vantrel.log", ended);
          if (!box.wait_shown()) return;
          if (row.server_killed) {
            acted = kill(server->pid(), SIGKILL) == 0;
            server.reset();  // waits for the server's end
          }
          box_up = true;
        },
        stop);
    const std::string log = home.log();
    EXPECT_TRUE(box_up) << "the program's own box came up\n" << log;
    EXPECT_TRUE(acted);
    EXPECT_EQ(r.exit_code, row.code) << r.out << log;
    if (!row.server_killed) {
      EXPECT_NE(log.find(std::string("qzpc: SIGTERM while the run's end (") +
                         (row.refused_executable ? "a refused executable" : "a start-up problem") +
                         ") showed its box; the run ends with its exit code " + std::to_string(row.code) + "\n"),
                std::string::npos)
          << log;
    }
    // Closed once, by the run: the box's process does not close the run's log.
    const std::string clean = "qzdiag: clean exit\n";
    EXPECT_EQ(log.find(clean), log.size() - clean.size()) << log;
    for (const char* bad : {"X connection to", "CRASH", "abort"}) EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
    EXPECT_TRUE(left.seen) << "the program's end was seen";
    EXPECT_EQ(left.processes, "") << "processes of the run still ran at its end";
    EXPECT_EQ(left.windows, "") << "windows of the run still on the screen " << kLeftGoneGuardMs << " ms after its end";
  }
}

// A display over the network that nothing answers (its first packet unanswered, as an address
// nothing is at): the start-up's problem is said at once, with why no box or dialog is shown,
// rather than after the connection's retries of a box or a dialog program; nothing of the run is
// left. With the dialog program and with SDL's own box.
TEST(PlayerStartSettings, AProblemUnderADisplayOverTheNetworkThatNothingAnswersIsSaidWithoutABox) {
  for (const bool dialog_program : {true, false}) {
    SCOPED_TRACE(dialog_program ? "a dialog program" : "no dialog program");
    SilentListener silent(true);
    ASSERT_TRUE(silent.ok()) << strerror(errno);
    PlayerHome home;
    home.display = silent.display();
    if (!dialog_program) {
      ASSERT_EQ(unlink(home.dir.file("bin/zenity").c_str()), 0);
    }
    const std::string image = home.dir.file("gone.iso");
    mkdir(home.dir.file("data").c_str(), 0755);
    mkdir(home.dir.file("data/Vantrel").c_str(), 0755);
    mkdir(home.folder().c_str(), 0755);
    home.dir.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + image + "\n");
    const std::string why = "no X server answered at 127.0.0.1:" + std::to_string(silent.port()) + " (the X display " +
                            silent.display() + ") within " + std::to_string(kQzX11NetworkBoundSeconds) +
                            " s; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
    // Without a dialog program no dialog is asked for: the line says that, as on any display.
    const std::string text = "The disc image " + image + " from the settings file does not exist, and " +
                             (dialog_program ? "the file dialog cannot be shown: " + why + "."
                                             : std::string("no dialog can be shown to pick another.")) +
                             " Set the QZPC_ISO environment variable, or `iso` under [game] in vantrel.ini, to the "
                             "path of your Duskmere Vell (USA) disc image.";
    TerminalStop watch;
    watch.ready = [] { return false; };  // no signal: the run ends by itself
    std::string left = "the run's end was not seen";
    watch.at_exit = [&](pid_t pid) { left = run_processes_left(pid, home.dir.path()); };
    const RunResult r = home.run({}, {}, nullptr, watch);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(r.out, shown("qzpc: " + text) + shown("qzpc: no box can be shown: " + why)) << r.out;
    EXPECT_NE(home.log().find("\nqzpc: " + text + "\n"), std::string::npos) << home.log();
    EXPECT_EQ(home.boxes(), "") << "no box or dialog asked of the dialog program";
    EXPECT_EQ(left, "") << "processes of the run still ran at its end";
  }
}

// A SIGTERM while the start waits for a display over the network whose port takes the connection
// and never speaks (the window's start, the file dialog's check, a start-up problem's box): the
// run ends within the quit's bound with its code, its log ends with the quit's line and the clean
// mark (nothing of the wait takes the log away), nothing of the run is left, and the next start
// keeps no unclean copy of the log.
TEST(PlayerStartDisplay, AQuitDuringTheWaitForADisplayOverTheNetworkEndsTheLogInOrder) {
  const struct {
    const char* what;
    bool disc;            // else no disc image is set
    bool dialog_program;  // the zenity stand-in
    int code;
    std::string line;
  } rows[] = {
      {"the window's start", true, true, 0, "qzpc: SIGTERM, exiting"},
      {"the file dialog's check", false, true, 0, "qzpc: SIGTERM, exiting"},
      {"a start-up problem's box", false, false, 1,
       "qzpc: SIGTERM while the run's end (a start-up problem) showed its box; the run ends with its exit code 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    AnsweringListener silent({AnsweringListener::Answer{AnsweringListener::Answer::kHold}});
    ASSERT_TRUE(silent.ok()) << strerror(errno);
    PlayerHome home;
    home.display = silent.display();
    if (!row.dialog_program) {
      ASSERT_EQ(unlink(home.dir.file("bin/zenity").c_str()), 0);
    }
    std::vector<std::string> args;
    if (row.disc) args.push_back(home.dir.write("disc.iso", game_disc()));
    // 2 s into the start, once the check's connection is held (the wait is under way).
    const auto started = std::chrono::steady_clock::now();
    TerminalStop stop;
    int connections_at_signal = 0;
    stop.ready = [&] {
      connections_at_signal = silent.connections();
      return connections_at_signal > 0 && std::chrono::steady_clock::now() - started >= std::chrono::seconds(2);
    };
    long signal_to_end_ms = -1;
    stop.signal_to_end_ms = &signal_to_end_ms;
    std::string left = "the run's end was not seen";
    stop.at_exit = [&](pid_t pid) { left = run_processes_left(pid, home.dir.path()); };
    const RunResult r = home.run(args, {}, nullptr, stop);
    const std::string log = home.log();
    EXPECT_EQ(connections_at_signal, 1) << "the signal came during the check's wait\n" << log;
    EXPECT_EQ(r.exit_code, row.code) << r.out << log;
    EXPECT_GE(signal_to_end_ms, 0) << "the signal was sent";
    EXPECT_LE(signal_to_end_ms, kQuitBoundSeconds * 1000L) << "the bound is " << kQuitBoundSeconds << " s";
    EXPECT_NE(log.find("\n" + row.line + "\n"), std::string::npos) << log;
    const std::string clean = "\nqzdiag: clean exit\n";
    EXPECT_EQ(log.size() >= clean.size() ? log.substr(log.size() - clean.size()) : log, clean) << log;
    EXPECT_EQ(left, "") << "processes of the run still ran at its end";
    EXPECT_EQ(home.boxes(), "") << "no box or dialog was shown";
    // The next start (with no display: it ends at once) keeps the log as the previous one.
    home.display.clear();
    const RunResult next = home.run(args);
    EXPECT_EQ(next.exit_code, 1) << next.out;
    EXPECT_FALSE(exists(home.folder() + "vantrel.unclean.log")) << read_file(home.folder() + "vantrel.unclean.log");
    EXPECT_EQ(read_file(home.folder() + "vantrel.prev.log"), log);
  }
}

// A display over the network whose port answers, but not as an X server (it closes the
// connection at once; it answers an HTTP server's bytes): the window's start ends the run with 1
// and a line that names the address and what answered there.
TEST(PlayerStartDisplay, ADisplayWhosePortAnswersButNotAsAnXServerEndsTheStartWithItsLine) {
  using Answer = AnsweringListener::Answer;
  const struct {
    const char* what;
    Answer answer;
    std::string said;
  } rows[] = {
      {"closes at once", Answer{Answer::kClose}, "it closed the connection at once"},
      {"answers other bytes", Answer{Answer::kReply, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n"},
       "its answer (\"HTTP/1.1 400 Bad Request\") is not the X protocol's"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    AnsweringListener listener({row.answer});
    ASSERT_TRUE(listener.ok()) << strerror(errno);
    PlayerHome home;
    home.display = listener.display();
    const std::string disc = home.dir.write("disc.iso", game_disc());
    const std::string line = "qzpc: no display: something at 127.0.0.1:" + std::to_string(listener.port()) +
                             " (the X display " + listener.display() + ") answered, but not as an X server: " + row.said +
                             "; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
    const RunResult r = home.run({disc});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(shown(line)), std::string::npos) << r.out;
    EXPECT_NE(home.log().find("\n" + line + "\n"), std::string::npos) << home.log();
  }
}

// The display check's probe killed from outside while a display over the network holds its
// connection: the window's start still ends within the check's bound with its line (what the
// check's own connection found there: nothing answering), exit 1, and nothing of the run is left.
TEST(PlayerStartDisplay, AProbeKilledFromOutsideStillEndsTheStartWithinTheChecksBound) {
  AnsweringListener held({AnsweringListener::Answer{AnsweringListener::Answer::kHold}});
  ASSERT_TRUE(held.ok()) << strerror(errno);
  PlayerHome home;
  home.display = held.display();
  const std::string disc = home.dir.write("disc.iso", game_disc());
  std::atomic<int> killed{0};
  // Once the probe's connection is held: the probe, the one process of the run whose parent is the
  // run's too, is killed.
  const auto kill_the_probe = [&](const std::function<bool()>& ended) {
    while (!ended() && killed.load() == 0) {
      if (held.connections() > 0) {
        const std::vector<RunningProcess> run = running_processes(home.dir.path());
        for (const RunningProcess& p : run) {
          if (!p.in_home) continue;
          for (const RunningProcess& parent : run)
            if (parent.pid == p.parent && parent.in_home && kill(p.pid, SIGKILL) == 0) ++killed;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  TerminalStop watch;
  watch.ready = [] { return false; };  // no signal: the run ends by itself
  std::string left = "the run's end was not seen";
  watch.at_exit = [&](pid_t pid) { left = run_processes_left(pid, home.dir.path()); };
  const auto started = std::chrono::steady_clock::now();
  const RunResult r = home.run({disc}, {}, kill_the_probe, watch);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(killed.load(), 1) << "the probe was killed\n" << r.out;
  const std::string line = "qzpc: no display: no X server answered at 127.0.0.1:" + std::to_string(held.port()) +
                           " (the X display " + held.display() + ") within " + std::to_string(kQzX11NetworkBoundSeconds) +
                           " s; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find(shown(line)), std::string::npos) << r.out;
  EXPECT_NE(home.log().find("\n" + line + "\n"), std::string::npos) << home.log();
  EXPECT_EQ(held.connections(), 2) << "the probe's connection, then the check's own";
  // A guard far inside a wait with no bound (the open waited on past 20 s); the run's end
  // after the bound is short.
  EXPECT_LT(seconds, kQzX11NetworkBoundSeconds + 10.0);
  EXPECT_EQ(left, "") << "processes of the run still ran at its end";
}

// A local display whose X server is stopped: the window's start ends at the check's bound with
// its line, on the terminal and in the log, exit 1, and nothing of the run is left. (The case
// takes the bound's time: a player's run has no shorter one.) The server is continued at the end.
TEST(PlayerStartDisplay, AStoppedLocalServerEndsTheStartAtTheChecksBoundWithItsLine) {
  OwnXServer server;
  ASSERT_TRUE(server.ok()) << server.why();
  StoppedXServer stopped(server);
  ASSERT_TRUE(stopped.ok());
  PlayerHome home;
  home.display = server.display();
  const std::string disc = home.dir.write("disc.iso", game_disc());
  TerminalStop watch;
  watch.ready = [] { return false; };  // no signal: the run ends by itself
  std::string left = "the run's end was not seen";
  watch.at_exit = [&](pid_t pid) { left = run_processes_left(pid, home.dir.path()); };
  const RunResult r = home.run({disc}, {}, nullptr, watch);
  const std::string line = "qzpc: no display: no X server answered at the X display " + server.display() + " within " +
                           std::to_string(kQzX11LocalBoundSeconds) +
                           " s; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find(shown(line)), std::string::npos) << r.out;
  EXPECT_NE(home.log().find("\n" + line + "\n"), std::string::npos) << home.log();
  EXPECT_EQ(left, "") << "processes of the run still ran at its end";
}

TEST(PlayerStartFolder, AFolderThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
  PlayerHome home;
  home.dir.write("file", "a regular file: nothing can be made under it");
  mkdir(home.dir.file("tmp").c_str(), 0700);
  const std::string disc = home.dir.write("disc.iso", game_disc());
  const std::string folder = home.dir.file("file/data/Vantrel/DuskmereVell/");
  const std::string text = "The folder " + folder +
                           " cannot be written (Not a directory): the settings file, the log and the memory cards "
                           "cannot be kept there. The game goes on without them.";
  const Env env = {{"HOME", home.dir.path()},          {"XDG_DATA_HOME", home.dir.file("file/data")},
                   {"PATH", home.dir.file("bin")},     {"DISPLAY", own_x_display()},
                   {"TMPDIR", home.dir.file("tmp")}};
  // Started in the home folder, which must be left as it was.
  const RunResult r = run_on_terminal("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" disc.iso", home.dir.path(), VANTREL_EXE},
                                      env, player_run_unset(set_names(env)), 60000);
  EXPECT_EQ(r.out.rfind(shown("qzpc: " + text), 0), 0u) << r.out;
  EXPECT_EQ(r.out.find(text, 7), std::string::npos) << "once: " << r.out;
  EXPECT_EQ(home.boxes().rfind(box(text), 0), 0u) << home.boxes();
  // The run goes on: the executable is read to a temporary folder, loaded, and the folder goes.
  EXPECT_NE(r.out.find("to " + home.dir.file("tmp/vantrel-")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(kSmallBootLoadedLine), std::string::npos) << r.out;
  for (const char* left : {"SLUS_730.18", "qzpc_save", "vantrel.log", "vantrel.ini"})
    EXPECT_FALSE(exists(home.dir.file(left))) << left;
  EXPECT_EQ(rmdir(home.dir.file("tmp").c_str()), 0) << "the temporary folder is empty again";
}

TEST(PlayerRunRule, OnlyTheSoundDriversThatReachNoDeviceMakeATestingRun) {
  struct Case {
    const char* driver;
    bool player;
  };
  for (const Case& c : {Case{"alsa", true}, Case{"pulseaudio", true}, Case{"dummy", false}, Case{"disk", false}}) {
    SCOPED_TRACE(c.driver);
    PlayerHome home;
    const RunResult r = home.run({}, {{"SDL_AUDIODRIVER", c.driver}, {"QZPC_ISO", home.dir.file("gone.iso")}});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // A player run writes its settings file and its log; a testing run neither.
    EXPECT_EQ(exists(home.folder() + "vantrel.ini"), c.player);
    EXPECT_EQ(exists(home.folder() + "vantrel.log"), c.player);
    EXPECT_EQ(r.out.find("jqpc: build "), c.player ? std::string::npos : 0u) << r.out;
  }
}

TEST(PlayerStartDisplay, APlayerRunWithNoDisplayEndsAtOnceWithOneLine) {
  const std::string no_display = "qzpc: no display: set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
  PlayerHome home;
  const std::string disc = home.dir.write("disc.iso", game_disc());
  std::string first = shown(home.settings_line());
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{disc}}) {
    SCOPED_TRACE(args.empty() ? "no argument" : "a disc image");
    Env env = {{"HOME", home.dir.path()}, {"XDG_DATA_HOME", home.dir.file("data")}, {"PATH", home.dir.file("bin")},
               {"QZPC_ISO", disc}};
    const RunResult r = run_on_terminal(VANTREL_EXE, args, env, player_run_unset(set_names(env)), 60000);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(r.out, first + shown(no_display));
    first.clear();
    EXPECT_NE(home.log().find("\n" + no_display + "\n"), std::string::npos) << home.log();
    EXPECT_FALSE(exists(home.folder() + "SLUS_730.18")) << "nothing read from the disc";
  }
  // A testing run keeps SDL's offscreen driver: it goes on to the disc image step.
  const Env testing_env = {{"HOME", home.dir.path()}, {"QZPC_HIDDEN_WINDOW", "1"}, {"QZPC_ISO", home.dir.file("gone.iso")}};
  const RunResult testing =
      run_on_terminal(VANTREL_EXE, {}, testing_env, player_run_unset(set_names(testing_env)), 60000);
  EXPECT_EQ(testing.exit_code, 1);
  EXPECT_EQ(testing.out.find("no display"), std::string::npos) << testing.out;
  EXPECT_NE(testing.out.find("gone.iso does not exist."), std::string::npos) << testing.out;
}

}  // namespace
