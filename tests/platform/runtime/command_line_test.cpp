// The program's command line as a user meets it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/gl/build_id.h"
#include "dialog_stand_in.h"
#include "player_run_env.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

// A fresh home: the preference folder (and so the settings file and the log) lies inside it.
struct Home {
  TempDir dir;
  // Both variables are set so that the preference folder resolves inside dir whatever the caller's
  // own environment says.
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"HOME", dir.path()}, {"XDG_DATA_HOME", dir.file("data")}};
  }
  // Ends with a slash, because usage_for appends the file names directly.
  std::string folder() const { return dir.file("data/Vantrel/DuskmereVell/"); }
};
// Variables removed from the child's environment. An inherited QZPC_CONFIG would make the help
// name that file instead of the one under Home.
const std::vector<std::string> kNoSettingsOverride = {"QZPC_CONFIG", "TARVIX_DATA"};

// Rebuilds the whole help text, so that the tests can compare it exactly. A changed option or
// wording in the program has to be repeated here.
std::string usage_for(const std::string& name, const std::string& folder) {
  std::string s = "Vantrel: Aldmark: Duskmere Vell (USA) on PC, played from your own disc image.\n\nusage:\n";
  const char* rows[][2] = {
      {"", "play; the first run asks for your disc image"},
      {"<DISC.iso>", "play from this disc image (a player run remembers it)"},
      {"<SLUS_730.18>", "start from an extracted game executable instead"},
      {"--import-save FILE_OR_FOLDER [--slot N]", "copy a PS2 save into the game's memory card"},
      {"--version", "print the release and the commit this build came from"},
      {"--help", "this text"},
  };
  for (auto& r : rows) {
    std::string option = r[0];
    // Pads to 40 columns without cutting a longer option. The --import-save form has 39
    // characters, so it gets one space here and one more from the separator below; --help gets 34
    // and then the separator.
    option.resize(40 > option.size() ? 40 : option.size(), ' ');
    s += "  " + name + " " + option + " " + r[1] + "\n";
  }
  s += "\nThe disc image is the one on the command line, else the QZPC_ISO environment variable, else `iso` under "
       "[game] in vantrel.ini.\n";
  s += "The settings file is " + folder + "vantrel.ini.\n";
  s += "A player run writes its log to " + folder + "vantrel.log (the run before it: vantrel.prev.log).\n";
  return s;
}

std::string exe_name() {
  std::string exe = VANTREL_EXE;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
  return exe.substr(exe.rfind('/') + 1);
}

TEST(CommandLine, HelpFormsPrintTheUsageWithTheProgramsFileName) {
  Home home;
  for (const char* form : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(form);
    // The first argument decides: --version after a help form changes nothing, and an extra word
    // is no error.
    RunResult r = run_program(VANTREL_EXE, {form, "--version", "ignored"}, home.env(), kNoSettingsOverride);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, usage_for(exe_name(), home.folder()));
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandLine, HelpNamesTheSettingsFileItUses) {
  TempDir dir;
  const std::string ini = dir.file("my.ini");
  // With QZPC_CONFIG naming a file, the log goes into that file's folder rather than the
  // preference folder.
  RunResult named = run_program(VANTREL_EXE, {"--help"}, {{"QZPC_CONFIG", ini}}, {"TARVIX_DATA"});
  EXPECT_NE(named.out.find("\nThe settings file is " + ini + ".\nA player run writes its log to " + dir.path() +
                           "/vantrel.log (the run before it: vantrel.prev.log).\n"),
            std::string::npos)
      << named.out;
  // The value none turns the settings file off, and one sentence replaces both the settings and
  // the log lines. Just the ending is compared, which starts at the close of the disc-image
  // sentence.
  RunResult none = run_program(VANTREL_EXE, {"--help"}, {{"QZPC_CONFIG", "none"}});
  EXPECT_THAT(none.out, testing::EndsWith("vantrel.ini.\nNo settings file is used.\n"));
}

TEST(CommandLine, AnUnknownOptionPrintsTheUsageAndExitsWithTwo) {
  Home home;
  // A lone dash counts as an option, and --import is not taken as short for --import-save. The
  // executable name that follows does not rescue the run.
  for (const char* option : {"--verbose", "-x", "-", "--import"}) {
    SCOPED_TRACE(option);
    RunResult r = run_program(VANTREL_EXE, {option, "SLUS_730.18"}, home.env(), kNoSettingsOverride);
    EXPECT_EQ(r.exit_code, 2);
    // The usage goes to standard error here, while a requested help text goes to standard output.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, exe_name() + ": unknown option " + option + "\n\n" + usage_for(exe_name(), home.folder()));
  }
}

TEST(CommandLine, UsageNamesTheFileAfterTheLastSlashOrBackslash) {
  struct Case {
    std::string argv0;
    std::string shown;
  };
  // An empty argv[0] falls back to a fixed name. In the last case both separators occur and the
  // later one wins, leaving z.
  for (const Case& c : {Case{"", "jqpc"}, Case{"/opt/games/vantrel", "vantrel"},
                        Case{"C:\\Games\\Vantrel.exe", "Vantrel.exe"}, Case{"tools/x\\y/z", "z"}}) {
    SCOPED_TRACE(c.argv0);
    // bash's exec -a sets the started program's argv[0].
    Home home;
    // After bash's -c script the next two arguments become $0 and $1, so $0 is the program to
    // start and $1 the name it is given.
    RunResult r = run_program("bash", {"-c", "exec -a \"$1\" \"$0\" --help", VANTREL_EXE, c.argv0}, home.env(),
                              kNoSettingsOverride);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, usage_for(c.shown, home.folder()));
  }
}

TEST(CommandLine, VersionFormsPrintReleaseAndCommit) {
  // The commit comes from the test binary's own qz_build_id, so the test and the program have to
  // be built from the same state.
  const std::string expected = std::string("Vantrel v0.3.0 (commit ") + qz_build_id() + ")\n";
  for (const char* form : {"--version", "-V"}) {
    SCOPED_TRACE(form);
    RunResult r = run_program(VANTREL_EXE, {form, "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, expected);
  }
}

TEST(CommandLine, AnythingElseFirstIsTheExecutablePath) {
  TempDir dir;
  const std::string missing = dir.path() + "/SLUS_730.18";
  // The --help after the path is not acted on, and QZPC_ISO names another file to show that the
  // error speaks of the executable alone. With QZPC_DIAG at 0 no diagnostic lines mix into the
  // standard error compared below.
  RunResult r = run_program(VANTREL_EXE, {missing, "--help"},
                            {{"QZPC_DIAG", "0"}, {"QZPC_HIDDEN_WINDOW", "1"}, {"QZPC_ISO", dir.file("other.iso")}});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("jqpc: build ") + qz_build_id() + "\nqzpc: " + missing +
                       " does not exist: name your disc image (.iso) or the game's executable (SLUS_730.18)\n")
      << "no disc-image step with an executable";
}

TEST(CommandLine, APlayerRunStartsTheDiagnosticsRun) {
  // Diagnostics are on by default in a player run: the report's header comes first, and the
  // loader's refusal of the missing executable is an orderly exit that ends with the summary. The
  // mixer's snapshot has no body yet: the summary goes without audio figures, and no trap.
  TempDir dir;
  // A display named (none behind it) and the dialog programs' stand-ins: the run goes as far as
  // the loader, whose refusal is also a box.
  const DialogStandIn dialogs(dir);
  // A player's environment: what a player's shell has and what is set here, nothing else.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", dir.path()}, {"XDG_DATA_HOME", dir.file("data")}, {"DISPLAY", ":stand-in"}, {"PATH", dialogs.bin()}};
  // The variables set in env are named to player_run_unset, so that the inherited ones can be
  // removed without losing these.
  RunResult run = run_program(VANTREL_EXE, {dir.file("SLUS_730.18")}, env, player_run_unset(set_names(env)));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "qzpc: wrote the settings file " + dir.file("data/Vantrel/DuskmereVell/vantrel.ini") + "\n")
      << "the rest of standard error goes to the player log";
  // A copy whose standard error is replaced by the log's text, so the checks below read the log
  // through r.err.
  RunResult r = run;
  r.err = read_file(dir.file("data/Vantrel/DuskmereVell/vantrel.log"));
  // Drops what precedes the diagnostic header. If the header is missing, find gives npos and
  // substr throws, which fails the test.
  r.err = r.err.substr(r.err.find("qzdiag: ----"));
  // rfind with position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(r.err.rfind("qzdiag: ---- diagnostic header (format 1;", 0), 0u) << r.err;
  EXPECT_EQ(player_run_log_fault(r.err, set_names(env)), "");
  // The disc line says what the loader found.
  EXPECT_NE(r.err.find("qzdiag: disc: no disc image named (started from an extracted executable); executable not "
                       "readable, refused by the loader: " +
                       dir.file("SLUS_730.18") + " does not exist: name your disc image (.iso) or the game's "
                       "executable (SLUS_730.18)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("qzpc: " + dir.file("SLUS_730.18") + " does not exist: name your disc image (.iso) or the "
                       "game's executable (SLUS_730.18)\n"),
            std::string::npos)
      << r.err;
  // Exactly one error box is expected, with the loader's message but without the log's prefix and
  // final newline.
  EXPECT_EQ(dialogs.error_texts(), std::vector<std::string>{dir.file("SLUS_730.18") +
                                                            " does not exist: name your disc image (.iso) or the "
                                                            "game's executable (SLUS_730.18)"});
  EXPECT_EQ(r.err.find("qzsnd_diag_poll"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qzdiag: summary run="), std::string::npos) << r.err;
  const std::string last = "qzdiag: clean exit\n";
  // Guards the subtraction below: with a shorter log the unsigned difference would wrap and substr
  // would throw.
  ASSERT_GE(r.err.size(), last.size());
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
}

TEST(CommandLine, WithoutArgumentsTheDiscImageStepRuns) {
  // Not a player run: no player log; with no disc image named the disc-image step ends the run.
  TempDir dir;
  // QZPC_ISO is unset so that no image is named there, and QZPC_CONFIG so that the settings are
  // looked up under the fresh folder. The exit code is 1, unlike the 2 for a refused executable.
  RunResult r = run_program(VANTREL_EXE, {},
                            {{"HOME", dir.path()}, {"XDG_DATA_HOME", dir.file("config")},
                             {"QZPC_HIDDEN_WINDOW", "1"}, {"QZPC_DIAG", "0"}},
                            {"QZPC_ISO", "QZPC_CONFIG"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, std::string("jqpc: build ") + qz_build_id() +
                       "\nqzpc: No disc image: set QZPC_ISO, or `iso` under [game] in the settings file.\n");
}

}  // namespace
