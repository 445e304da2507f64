// The program itself with the pad tooling: a walk-script file that cannot be read or parsed ends
// the run from inside the game's pad read, through the orderly exit that still ends the run's
// report; a parsed walk script runs from the pad read and a failed one ends the run with code 3.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "game_executable.h"
#include "run_program.h"
#include "temp_dir.h"

using ::testing::HasSubstr;

namespace {

TEST(PadToolingProgram, AMissingWalkScriptEndsTheRunWithCode2AndTheRunReportStillEnds) {
  TempDir dir;
  const std::string exe = GameExecutable().boot_tables().engine_data().write(dir / "SLUS_000.00");
  const std::string iso = dir.write("disc.iso", boot_disc());
  const std::string missing = dir.file("no-such.walk");
  const RunResult r = run_program(VANTREL_EXE, {exe},
                                  {{"QZPC_DIAG", "1"},
                                   {"QZPC_ISO", iso},
                                   {"QZPC_TRAP_CONTINUE", "1"},
                                   {"QZPC_VIRTUAL_CLOCK", "1"},
                                   {"QZPC_WALK_SCRIPT", missing},
                                   {"HOME", dir.path()},
                                   {"XDG_DATA_HOME", dir.file("config")},
                                   {"QZPC_SAVE_DIR", dir.file("save")},
                                   {"SDL_VIDEODRIVER", "dummy"}},
                                  {}, RunLimits{"", 60000});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: QZPC_WALK_SCRIPT: cannot open " + missing + "\n")) << r.err;
  // The diagnostics' summary and the clean-exit record close the run after the line.
  const std::string last = "qzdiag: clean exit\n";
  ASSERT_GE(r.err.size(), last.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
  EXPECT_LT(r.err.find("cannot open"), r.err.find("qzdiag: summary run=")) << r.err;
}

// A run whose executable holds the drawing device (its driver table: the flip, the camera's
// begin, end and clear, and entries that only answer 1), so that the game presents frames on the
// offscreen driver and the tooling clock advances: the walk script runs once per frame.
RunResult run_with_walk(const TempDir& dir, const std::string& path, const std::string& stop_at = "",
                        const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  constexpr uint32_t kRasterShow = 0x4D9460, kCameraBegin = 0x4D84C0, kCameraEnd = 0x4D8E80, kCameraClear = 0x4D8F40,
                     kAnswerOne = 0x4DFCA0, kDeviceSystem = 0x4E2B70, kRenderStateSet = 0x4D6B90;
  const std::string exe =
      GameExecutable()
          .boot_tables()
          .engine_data()
          .device({{20, kRasterShow}, {1, kCameraBegin}, {10, kCameraEnd}, {21, kCameraClear}, {5, kAnswerOne},
                   {4, kAnswerOne}},
                  kDeviceSystem, kRenderStateSet)
          .write(dir / "SLUS_000.00");
  const std::string iso = dir.write("disc.iso", opening_disc(""));
  std::vector<std::pair<std::string, std::string>> env = {{"QZPC_ISO", iso},
                                                           {"QZPC_TRAP_CONTINUE", "1"},
                                                           {"QZPC_VIRTUAL_CLOCK", "1"},
                                                           {"QZPC_PRESENT", "blit"},
                                                           {"QZPC_WALK_SCRIPT", path},
                                                           {"HOME", dir.path()},
                                                           {"XDG_DATA_HOME", dir.file("config")},
                                                           {"QZPC_SAVE_DIR", dir.file("save")},
                                                           {"SDL_VIDEODRIVER", "offscreen"},
                                                           {"DISPLAY", ""}};
  env.insert(env.end(), extra.begin(), extra.end());
  return run_program(VANTREL_EXE, {exe}, env, {}, RunLimits{stop_at, 60000});
}

TEST(PadToolingProgram, ABadWalkScriptLineEndsTheRunWithCode2AndTheLine) {
  TempDir dir;
  const std::string path = dir.write("run.walk", "# a walk\n\nwait:1\npress:CROSS:4 # caps\n");
  const RunResult r = run_with_walk(dir, path);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: QZPC_WALK_SCRIPT " + path + ": line 4: bad command 'press:CROSS:4'\n")) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("walk script 1/"))) << r.err;
}

TEST(PadToolingProgram, AWalkScriptRunsFromThePadReadAndTheRunGoesOnAfterIt) {
  TempDir dir;
  const std::string path = dir.write("run.walk", "wait:2\nwaitmsg:closed\n");
  const RunResult r = run_with_walk(dir, path, "qzpc: walk script done");
  // The commands start on the frames of the tooling clock, in order.
  const size_t first = r.err.find("qzpc: walk script 1/2: wait:2 (frame ");
  const size_t second = r.err.find("qzpc: walk script 2/2: waitmsg:closed (frame ");
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(second, std::string::npos) << r.err;
  EXPECT_LT(first, second) << r.err;
  EXPECT_LT(second, r.err.find("qzpc: walk script done\n")) << r.err;
  EXPECT_EQ(r.exit_code, 128 + SIGKILL) << r.err;  // still running when the line came
}

TEST(PadToolingProgram, AFailedWalkScriptEndsTheRunWithCode3AfterItsLine) {
  TempDir dir;
  const std::string path = dir.write("run.walk", "timeout:3\nwaitcontrol:on\n");
  const RunResult r = run_with_walk(dir, path);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: WALK SCRIPT FAILED at command 1 'waitcontrol:on': timeout; player NOT under "
                               "control x=0.0 z=0.0 facing=(0.00,0.00) aim=(0,0) planned=-1 shut=0\n"))
      << r.err;
}

// Where every foreign read yields 0: "navprobe" and "navdump:" finish at once and write nothing,
// "log" writes its line, the dungeon digest prints every 100 flips with its fixed fields, the check
// dump prints nothing, and a walk without a hero fails after its timeout with code 3.
TEST(PadToolingProgram, TheWalkersDiagnosticsAndAWalkWithoutAHero) {
  TempDir dir;
  const std::string dump = dir.file("grid.pgm");
  const std::string path =
      dir.write("run.walk", "navprobe\nnavdump:" + dump + "\nlog\nwait:210\ntimeout:3\nwalk:100,100\n");
  const RunResult r = run_with_walk(dir, path, "", {{"QZPC_DUNGEON_DIGEST", "1"}, {"QZPC_DUMP_CHECKS", "1"}});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: WALK SCRIPT FAILED at command 5 'walk:100,100': the player is not under "
                               "control; player NOT under control"))
      << r.err;
  EXPECT_THAT(r.err, ::testing::ContainsRegex(
                         "qzpc: LOG frame [0-9]+ pos none 0\\.0 0\\.0 event 0 field 65535 room 65535 rng front [0-9]+ "
                         "state [0-9a-f]{8} cam 0\\.0 0\\.0 0\\.0 at 0\\.00 0\\.00 0\\.00 step -?[0-9]+ seed 00000000\n"))
      << r.err;
  EXPECT_THAT(r.err, ::testing::ContainsRegex(
                         "qzpc: dungeon digest flip [0-9]*00 field 65535:65535 step -?[0-9]+ seed 00000000 grid 811c9dc5 "
                         "rng [0-9a-f]{8} mt [0-9a-f]{8} player 811c9dc5 units [0-9]+:[0-9a-f]{8} battle -1 roll "
                         "[0-9a-f]{8}\n"))
      << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("NAV "))) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("CHECK"))) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("TRAP qzwalk"))) << r.err;
  EXPECT_FALSE(std::ifstream(dump).good());
}

// The battle driver never finds a battle: "waitbtl:" waits until its timeout and the run ends
// with code 3.
TEST(PadToolingProgram, WaitbtlWaitsToItsTimeoutWithoutABattle) {
  TempDir dir;
  const std::string path =
      dir.write("run.walk", "battle:plan=cross;delay=0\nbattlerule:dead=circle\ntimeout:5\nwaitbtl:dead:5\n");
  const RunResult r = run_with_walk(dir, path);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: WALK SCRIPT FAILED at command 3 'waitbtl:dead:5': timeout;")) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("TRAP qzwalk"))) << r.err;
}

}  // namespace

namespace {

RunResult run_with_script(const TempDir& dir, const std::string& script, const std::string& stop_at = "") {
  const std::string exe = GameExecutable().boot_tables().engine_data().write(dir / "SLUS_000.00");
  const std::string iso = dir.write("disc.iso", boot_disc());
  return run_program(VANTREL_EXE, {exe},
                     {{"QZPC_DIAG", "1"},
                      {"QZPC_ISO", iso},
                      {"QZPC_TRAP_CONTINUE", "1"},
                      {"QZPC_VIRTUAL_CLOCK", "1"},
                      {"QZPC_INPUT_SCRIPT", script},
                      {"HOME", dir.path()},
                      {"XDG_DATA_HOME", dir.file("config")},
                      {"QZPC_SAVE_DIR", dir.file("save")},
                      {"SDL_VIDEODRIVER", "dummy"}},
                     {}, RunLimits{stop_at, 60000});
}

TEST(PadToolingProgram, ABadInputScriptEndsTheRunWithCode2BeforeItsFirstFrame) {
  TempDir dir;
  const std::string script = dir.write("run.txt", "sleep 2\nfrobnicate now\n");
  const RunResult r = run_with_script(dir, script);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT: line 2: unknown step 'frobnicate'\n")) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("[input_script]"))) << r.err;
}

// The run's end after an exit from inside the pad read: the step log up to the exit, then the
// diagnostics' summary and the at-exit record as the last line.
void ends_the_run_after(const RunResult& r, const std::string& last_step_line) {
  const std::string last = "qzdiag: clean exit\n";
  ASSERT_GE(r.err.size(), last.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
  const size_t step = r.err.find(last_step_line), summary = r.err.find("qzdiag: summary run=");
  ASSERT_NE(step, std::string::npos) << r.err;
  ASSERT_NE(summary, std::string::npos) << r.err;
  EXPECT_LT(step, summary) << r.err;
}

TEST(PadToolingProgram, AParsedInputScriptRunsFromThePadReadAndItsExitEndsTheRun) {
  TempDir dir;
  const std::string script = dir.write("run.txt", "# a run\nlog hello\nexit 7\n");
  const RunResult r = run_with_script(dir, script);
  EXPECT_THAT(r.err, HasSubstr("[input_script] " + script + ": 2 steps\n")) << r.err;
  EXPECT_THAT(r.err, ::testing::MatchesRegex("(.|\n)*\\[input_script\\] log: flip=[0-9]+ hello\n(.|\n)*")) << r.err;
  EXPECT_THAT(r.err, ::testing::MatchesRegex("(.|\n)*\\[input_script\\] line 3 ok flip=[0-9]+ waited=0: exit 7\n"
                                             "\\[input_script\\] exit 7 at flip=(.|\n)*"))
      << r.err;
  EXPECT_EQ(r.exit_code, 7) << r.err;
  ends_the_run_after(r, "[input_script] exit 7 at flip=");
}

TEST(PadToolingProgram, AFailedStepEndsTheRunWithCode4AfterItsReport) {
  TempDir dir;
  const std::string script = dir.write("run.txt", "log first\nassert msg\n");
  const RunResult r = run_with_script(dir, script);
  EXPECT_EQ(r.exit_code, 4) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT FAIL line 2 (step 1): assertion false: assert msg\n")) << r.err;
  ends_the_run_after(r, "qzpc: INPUT_SCRIPT   tasks:");
}

}  // namespace
