// A player run started from a terminal on a fresh home folder, with a window on the test's X
// server: the game runs on the synthetic executable with the drawing device until it reaches a
// part of the program not built yet, an expected end; what the terminal shows, the exit code, the
// log and the next start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "game_executable.h"
#include "platform/runtime/trap.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(PlayerWindow, APendingBodyIsAnExpectedEndWithOneTerminalLineAndACleanLog) {
  const char* display = getenv("DISPLAY");
  ASSERT_TRUE(display && *display);
  TempDir home;
  const std::string image =
      home.write("disc.iso", boot_disc(GameExecutable().boot_tables().engine_data().game_device().elf()));
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  // The player's display is the test's X server.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"QZPC_ISO", image}, {"DISPLAY", display}};
  const std::regex stop_line("qzpc: stopped at [A-Za-z0-9_]+: src/[A-Za-z0-9_/]+ is not built yet \\(exit code " +
                             std::to_string(kPendingStopExitCode) + "\\)\r\n");

  const RunResult first = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(), 120000);
  EXPECT_EQ(first.exit_code, kPendingStopExitCode) << first.out;
  const std::string settings_line = "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n";
  ASSERT_EQ(first.out.rfind(settings_line, 0), 0u) << first.out;
  const std::string shown = first.out.substr(settings_line.size());
  EXPECT_TRUE(std::regex_match(shown, stop_line)) << first.out;

  const std::string log = read_file(folder + "vantrel.log");
  std::string logged = shown;
  logged.erase(logged.size() - 2, 1);  // the log's line end is "\n"
  EXPECT_NE(log.find("\n" + logged), std::string::npos) << log;
  EXPECT_NE(log.find("\nqzdiag: summary run="), std::string::npos) << "the diagnostics close the run\n" << log;
  EXPECT_EQ(log.find("abort"), std::string::npos) << log;
  const std::string clean = "\nqzdiag: clean exit\n";
  ASSERT_GE(log.size(), clean.size());
  EXPECT_EQ(log.substr(log.size() - clean.size()), clean) << log;

  // The next start takes the run for a clean one: no unclean copy, no crash notice.
  const RunResult second = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(), 120000);
  EXPECT_EQ(second.exit_code, kPendingStopExitCode);
  EXPECT_TRUE(std::regex_match(second.out, stop_line)) << second.out;
  EXPECT_EQ(read_file(folder + "vantrel.prev.log"), log);
  EXPECT_FALSE(exists(folder + "vantrel.unclean.log"));
  const std::string next_log = read_file(folder + "vantrel.log");
  EXPECT_EQ(next_log.find("ended unexpectedly"), std::string::npos) << next_log;
}

}  // namespace
