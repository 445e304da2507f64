// The disc image step of start-up, run through the built program on images the test builders
// make: the messages and exit codes of each failure, the extraction of the boot executable and
// its reuse, and the dialog path with a stand-in dialog program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "child.h"
#include "elf_builder.h"
#include "folder_commit_fails.h"
#include "iso_builder.h"
#include "not_a_file.h"
#include "platform/disc/qziso.h"
#include "player_run_env.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Variables that make a run a testing run; all unset for a player run.
const std::vector<std::string>& kTestingVariables = testing_run_variables();

constexpr const char* kLoadedLine = kSmallBootLoadedLine;

std::string boot_executable() { return small_boot_executable(); }

// A disc image with the three archives and, unless `boot_path` is empty, the boot executable
// at that path.
std::string disc_image(const std::string& boot_path, IsoBuilder b = IsoBuilder()) {
  const std::string inner = IsoBuilder().file("A.BIN", "archive data").build();
  for (const char* cvm : {"DATA.CVM", "BGM.CVM", "BTL.CVM"}) b.file(cvm, build_cvm(inner));
  if (!boot_path.empty()) b.file(boot_path, boot_executable());
  return b.build();
}

// A testing run away from the user's home, with no dialog program in PATH.
struct Sandbox {
  TempDir dir;
  Sandbox() { mkdir(dir.file("bin").c_str(), 0755); }
  std::string config_dir() const { return dir.file("config/Vantrel/DuskmereVell"); }
  Env env(Env extra = {}) const {
    Env e = {{"HOME", dir.path()},
             {"XDG_DATA_HOME", dir.file("config")},
             {"PATH", dir.file("bin")},
             {"QZPC_DIAG", "0"},
             {"QZPC_HIDDEN_WINDOW", "1"}};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }
  RunResult run(Env extra = {}, std::vector<std::string> unset = {"QZPC_ISO", "QZPC_SAVE_DIR", "QZPC_CONFIG"}) const {
    return run_program(VANTREL_EXE, {}, env(std::move(extra)), unset, RunLimits{kLoadedLine, 30000});
  }
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DiscImageStep, FailuresEndTheRunWithTheirMessage) {
  const std::string no_image = "qzpc: No disc image: set QZPC_ISO, or `iso` under [game] in the settings file.\n";
  const auto not_a_disc = [](const std::string& path) {
    return "qzpc: The disc image " + path +
           " has no SLUS_730.18 in its root: it is not a Duskmere Vell (USA, SLUS-73018) disc image.\n";
  };
  const std::string set_the_path =
      " Set the QZPC_ISO environment variable, or `iso` under [game] in vantrel.ini, to the path of your Duskmere "
      "Vell (USA) disc image.\n";
  const auto gone = [&](const std::string& path) {
    return "qzpc: The disc image " + path + " does not exist." + set_the_path;
  };
  const auto folder = [&](const std::string& path) {
    return "qzpc: The disc image " + path + " is a folder, not a disc image file." + set_the_path;
  };
  Sandbox box;
  const std::string nested = box.dir.write("nested.iso", disc_image("BIN/SLUS_730.18"));
  const std::string none = box.dir.write("none.iso", disc_image(""));
  const std::string junk = box.dir.write("junk.iso", std::string(40000, 'x'));
  const std::string missing = box.dir.file("missing.iso");
  const std::string ini = box.dir.write("vantrel.ini", "[game]\niso = " + missing + "\n");
  const std::string from_settings = "qzpc: The disc image " + missing + " from the settings file does not exist.\n";
  // A pipe held the step in its open for good.
  const std::string pipe = box.dir.file("pipe.iso");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const auto no_file = [&](const std::string& path) {
    return "qzpc: The disc image " + path + " is not a file (a pipe, a socket or a device), not a disc image file." +
           set_the_path;
  };

  struct Case {
    const char* name;
    Env env;
    std::vector<std::string> expected;
  } cases[] = {
      {"no image named", {}, {no_image}},
      {"an empty QZPC_ISO reads as unset", {{"QZPC_ISO", ""}}, {no_image}},
      {"an image that is gone", {{"QZPC_ISO", missing}}, {gone(missing)}},
      {"a path through a file", {{"QZPC_ISO", junk + "/disc.iso"}}, {gone(junk + "/disc.iso")}},
      {"an image with no boot executable", {{"QZPC_ISO", none}}, {not_a_disc(none)}},
      {"the boot executable only in a folder", {{"QZPC_ISO", nested}}, {not_a_disc(nested)}},
      {"a file that is no ISO 9660 image", {{"QZPC_ISO", junk}}, {not_a_disc(junk)}},
      {"a folder named as the image", {{"QZPC_ISO", box.dir.path()}}, {folder(box.dir.path())}},
      {"a pipe nobody writes named as the image", {{"QZPC_ISO", pipe}}, {no_file(pipe)}},
      {"a settings value naming a missing image", {{"QZPC_CONFIG", ini}}, {from_settings, no_image}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = box.run(c.env, {"QZPC_ISO", "QZPC_SAVE_DIR"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    size_t at = 0;
    for (const std::string& line : c.expected) {
      at = r.err.find(line, at);
      EXPECT_NE(at, std::string::npos) << line << "\nin:\n" << r.err;
    }
    EXPECT_EQ(r.err.find("SLUS_730.18 from the disc"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("qzpc: loaded"), std::string::npos) << r.err;
    for (const std::string& folder : {box.dir.path(), box.config_dir()})
      EXPECT_FALSE(std::ifstream(folder + "/SLUS_730.18").good()) << folder;
  }
}

TEST(DiscImageStep, AGoodImageIsExtractedAndLoaded) {
  Sandbox box;
  // Lower-case names with a version suffix still match: walk names are upper-cased and cut.
  IsoBuilder lower;
  lower.lower_case_names().version_suffix();
  struct Case {
    const char* name;
    std::string image;
    bool through_settings;
  } cases[] = {
      {"QZPC_ISO", disc_image("SLUS_730.18"), false},
      {"lower-case root name with ;1, from the settings file", disc_image("slus_730.18", std::move(lower)), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const std::string image = work.write("disc.iso", c.image);
    const std::string ini = work.write("vantrel.ini", c.through_settings ? "[game]\niso = " + image + "\n" : "");
    const std::string target = work.file("SLUS_730.18");
    Env env = {{"QZPC_CONFIG", ini}};
    if (!c.through_settings) env.push_back({"QZPC_ISO", image});
    const std::string read_line = "qzpc: read SLUS_730.18 from the disc (" +
                                  std::to_string(boot_executable().size()) + " bytes) to " + target + "\n";

    const RunResult first = box.run(env, {"QZPC_ISO", "QZPC_SAVE_DIR"});
    EXPECT_NE(first.err.find(read_line), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("qzpc: guest block 0x"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find(std::string(kLoadedLine) + " (file 0x180, bss 0xe80)\n"), std::string::npos)
        << first.err;
    EXPECT_EQ(read_file(target), boot_executable());
    EXPECT_FALSE(std::ifstream(target + ".tmp").good());

    // Unchanged: reused without a second read.
    const RunResult second = box.run(env, {"QZPC_ISO", "QZPC_SAVE_DIR"});
    EXPECT_EQ(second.err.find("SLUS_730.18 from the disc"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find(kLoadedLine), std::string::npos) << second.err;

    // Same size, other bytes (a damaged or older extraction): extracted again.
    std::string damaged = boot_executable();
    damaged[damaged.size() / 2] ^= 0x5A;
    work.write("SLUS_730.18", damaged);
    const RunResult third = box.run(env, {"QZPC_ISO", "QZPC_SAVE_DIR"});
    EXPECT_NE(third.err.find(read_line), std::string::npos) << third.err;
    EXPECT_EQ(read_file(target), boot_executable());
  }
}

// An extraction whose move was made though its folder commit failed has put the executable in
// place: the step goes on with it, with the one line that says so.
TEST(DiscImageStep, AnExtractionWhoseFolderCommitFailedIsInPlace) {
  TempDir work;
  const std::string image = work.write("disc.iso", disc_image("SLUS_730.18"));
  const std::string ini = work.write("vantrel.ini", "");
  const std::string target = work.file("SLUS_730.18");
  const ChildRun r = child_with_stderr([&] {
    for (const std::string& v : kTestingVariables) unsetenv(v.c_str());
    setenv("QZPC_HIDDEN_WINDOW", "1", 1);
    setenv("QZPC_CONFIG", ini.c_str(), 1);
    setenv("QZPC_ISO", image.c_str(), 1);
    char path[1100];
    int rc;
    {
      FolderCommitFails disk;
      rc = qziso_prepare(path, sizeof path);
    }
    _exit(rc == 0 && target == path ? 0 : 10 + rc);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("qzpc: " + target + " is in place, but"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Cannot write"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(target), boot_executable());
  EXPECT_FALSE(std::ifstream(target + ".tmp").good());
}

// The executable's name in the folder holding a pipe, a terminal or a device is no earlier
// extraction: the executable is read from the disc to a file there, where the open of a pipe
// waited for a writer for good. Each step runs in a child bounded by an alarm.
TEST(DiscImageStep, AnExecutableNameThatIsNoFileIsExtractedAfresh) {
  TempDir work;
  const std::string image = work.write("disc.iso", disc_image("SLUS_730.18"));
  const std::string ini = work.write("vantrel.ini", "");
  const std::string target = work.file("SLUS_730.18");
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    {
      const NotAFileAt odd(target, k.kind);
      ASSERT_TRUE(odd.ok());
      const int status = run_bounded_in_child([&] {
        for (const std::string& v : kTestingVariables) unsetenv(v.c_str());
        setenv("QZPC_HIDDEN_WINDOW", "1", 1);
        setenv("QZPC_CONFIG", ini.c_str(), 1);
        setenv("QZPC_ISO", image.c_str(), 1);
        char path[1100];
        return qziso_prepare(path, sizeof path) == 0 && target == path ? 0 : 1;
      });
      EXPECT_EQ(status, 0) << "1: refused; 128 + 14: it waited";
    }
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      ADD_FAILURE() << "the executable is no file";
      unlink(target.c_str());
      continue;
    }
    EXPECT_EQ(read_file(target), boot_executable());
    unlink(target.c_str());
  }
}

// The stop's advice on a player run names the remembered image and the settings file escaped, as
// the log shows values from outside: a folder name holding a newline and the mark keeps the advice
// one line, with no mark of its own.
TEST(DiscImageStep, TheStopsAdviceNamesItsPathsEscaped) {
  TempDir work;
  const std::string data = work / "d\nqzdiag: clean exit\nd";
  const std::string folder = data + "/Vantrel/DuskmereVell";
  work.mkdirs("d\nqzdiag: clean exit\nd/Vantrel/DuskmereVell");
  work.mkdirs("disc\tone");
  const std::string image = work.write("disc\tone/disc.iso", disc_image("SLUS_730.18"));
  const std::string settings = folder + "/vantrel.ini";
  std::ofstream(settings) << "[game]\niso = " << image << "\n";
  const std::string advice_file = work / "advice.txt";
  const ChildRun r = child_with_stderr([&] {
    for (const std::string& v : kTestingVariables) unsetenv(v.c_str());
    for (const char* v : {"QZPC_ISO", "QZPC_CONFIG", "TARVIX_DATA"}) unsetenv(v);
    setenv("HOME", work.path().c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    char path[1100];
    if (qziso_prepare(path, sizeof path) != 0) _exit(10);
    char advice[1100];
    qziso_stop_advice(advice, sizeof advice);
    std::ofstream(advice_file) << advice;
  });
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string advice = read_file(advice_file);
  EXPECT_EQ(advice, "The settings file remembers the disc image " + work.path() +
                        "/disc\\tone/disc.iso, so every run without another one plays it: to play another image, "
                        "name it on the command line (vantrel /path/to/image.iso), or empty `iso` under [game] in " +
                        work.path() + "/d\\nqzdiag: clean exit\\nd/Vantrel/DuskmereVell/vantrel.ini.");
  EXPECT_EQ(advice.find('\n'), std::string::npos);
}

// A stand-in for zenity: answers each file selection with the next line of `answers` (an empty
// line cancels), and counts them.
void install_dialog(const Sandbox& box, const std::vector<std::string>& answers) {
  // Shell builtins only: PATH holds nothing but this script.
  const std::string calls = "\"" + box.dir.file("calls") + "\"";
  // SDL's error box may ask zenity too (with a display named): only file selections count.
  std::string script = "#!/bin/sh\ncase \"$1\" in --file-selection) ;; *) exit 0;; esac\nn=0\n[ -f " + calls +
                       " ] && read n < " + calls + "\n" +
                       "n=$((n+1))\necho $n > " + calls + "\ncase $n in\n";
  for (size_t i = 0; i < answers.size(); ++i) {
    script += std::to_string(i + 1) + ") ";
    script += answers[i].empty() ? "exit 1" : "printf '%s\\n' '" + answers[i] + "'; exit 0";
    script += ";;\n";
  }
  script += "esac\nexit 1\n";
  const std::string path = box.dir.write("bin/zenity", script);
  chmod(path.c_str(), 0755);
}

TEST(DiscImageStep, APlayerRunAsksTheDesktopDialog) {
  // The stand-in dialog needs no display, but the program asks for one named. The run starts
  // from a player's environment: what a player's shell has and what is set here, nothing else.
  const auto player_run = [&](const Sandbox& box, bool display = true) {
    // The player log takes standard error; the run ends at a later trap once the image is loaded.
    Env env = {{"HOME", box.dir.path()}, {"XDG_DATA_HOME", box.dir.file("config")}, {"PATH", box.dir.file("bin")}};
    if (display) env.push_back({"DISPLAY", ":stand-in"});
    const RunResult r = run_program(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), RunLimits{"", 30000});
    return std::make_tuple(r, read_file(box.config_dir() + "/vantrel.log"), set_names(env));
  };

  {
    SCOPED_TRACE("no dialog program");
    Sandbox box;
    auto [r, log, asked] = player_run(box);
    EXPECT_EQ(r.exit_code, 1) << log;
    EXPECT_NE(log.find("qzpc: There is no disc image set and no dialog can be shown. Set the QZPC_ISO environment "
                       "variable, or `iso` under [game] in vantrel.ini, to the path of your Duskmere Vell (USA) disc "
                       "image.\n"),
              std::string::npos)
        << log;
  }
  {
    SCOPED_TRACE("no display");
    Sandbox box;
    install_dialog(box, {""});
    auto [r, log, asked] = player_run(box, false);
    EXPECT_EQ(r.exit_code, 1) << log;
    // A player run with no display ends before the disc image step.
    EXPECT_NE(log.find("qzpc: no display: set DISPLAY or WAYLAND_DISPLAY, or run under a desktop\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("No disc image was chosen"), std::string::npos) << log;
    EXPECT_FALSE(std::ifstream(box.dir.file("calls")).good()) << "no dialog was started";
  }
  {
    SCOPED_TRACE("a dialog program that fails");
    Sandbox box;
    const std::string path = box.dir.write("bin/zenity", "#!/bin/sh\nexit 5\n");
    chmod(path.c_str(), 0755);
    auto [r, log, asked] = player_run(box);
    EXPECT_EQ(r.exit_code, 1) << log;
    EXPECT_NE(log.find("qzpc: There is no disc image set and the file dialog could not be shown (" + path +
                       ": the dialog program failed). Set the QZPC_ISO environment variable, or `iso` under [game] "
                       "in vantrel.ini, to the path of your Duskmere Vell (USA) disc image.\n"),
              std::string::npos)
        << log;
  }
  {
    SCOPED_TRACE("cancelled");
    Sandbox box;
    install_dialog(box, {""});
    auto [r, log, asked] = player_run(box);
    EXPECT_EQ(r.exit_code, 1) << log;
    EXPECT_NE(log.find("qzpc: No disc image was chosen. Start the game again and pick the .iso of your own Aldmark: "
                       "Duskmere Vell (USA) disc (SLUS-73018).\n"),
              std::string::npos)
        << log;
  }
  {
    SCOPED_TRACE("a wrong file, then the disc");
    Sandbox box;
    const std::string wrong = box.dir.write("wrong.iso", disc_image(""));
    const std::string good = box.dir.write("good.iso", disc_image("SLUS_730.18"));
    install_dialog(box, {wrong, good});
    auto [r, log, asked] = player_run(box);
    EXPECT_EQ(read_file(box.dir.file("calls")), "2\n");
    EXPECT_EQ(count(log, "qzpc: That file is not a Duskmere Vell (USA) disc image: it has no SLUS_730.18 in its "
                         "root. Pick the .iso of Aldmark: Duskmere Vell (USA, SLUS-73018).\n"),
              1u)
        << log;
    const std::string target = box.config_dir() + "/SLUS_730.18";
    EXPECT_NE(log.find("qzpc: read SLUS_730.18 from the disc (" + std::to_string(boot_executable().size()) +
                       " bytes) to " + target + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(kLoadedLine), std::string::npos) << log;
    EXPECT_EQ(read_file(target), boot_executable());
    // The choice is kept for later runs.
    EXPECT_NE(read_file(box.config_dir() + "/vantrel.ini").find(good), std::string::npos);
    // (Only this run gets as far as the diagnostics header, where its environment shows.)
    EXPECT_EQ(player_run_log_fault(log, asked), "");
  }
}

}  // namespace
