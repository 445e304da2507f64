/*
 * Checks how the import command line is told apart from others, which malformed forms are refused,
 * and what the built program does with the rest. The first two tests call qzsave_import_cli
 * in-process and see its raw result: -1 for a command line that is no import, 2 for a malformed
 * one. The last test runs the executable and compares exit code and error text.
 */
#include "platform/save/import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

// The argv pointers refer to the strings in args, so the program name must be inserted before they
// are taken. The closing null is not counted in argc.
int import_cli(std::vector<std::string> args) {
  args.insert(args.begin(), "vantrel");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return qzsave_import_cli(static_cast<int>(args.size()), argv.data());
}

const char kUsage[] =
    "Usage: qzpc --import-save FILE_OR_FOLDER [--slot N]\n"
    "Slots are zero-based (0..15); --slot explicitly replaces that slot.\n";
const char kBadSlot[] = "qzpc: --slot must be 0 through 15\n";

TEST(ImportCommandLine, OtherCommandLinesAreNotImports) {
  EXPECT_EQ(import_cli({}), -1);
  EXPECT_EQ(import_cli({"SLUS_730.18"}), -1);
  EXPECT_EQ(import_cli({"SLUS_730.18", "--import-save", "x"}), -1);
  EXPECT_EQ(import_cli({"--import-savex", "x"}), -1);
}

TEST(ImportCommandLine, MalformedFormsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The argument count picks the message: the rows with four arguments reach the slot text, the
  // others get the usage. So the misspelt --slots with a valid 3 still gives kBadSlot.
  const Case cases[] = {
      {{"--import-save"}, kUsage},
      {{"--import-save", "a", "b"}, kUsage},
      {{"--import-save", "a", "--slot"}, kUsage},
      {{"--import-save", "a", "--slot", "3", "extra"}, kUsage},
      {{"--import-save", "a", "--slot", "16"}, kBadSlot},
      {{"--import-save", "a", "--slot", ""}, kBadSlot},
      {{"--import-save", "a", "--slot", "-1"}, kBadSlot},
      {{"--import-save", "a", "--slot", "3x"}, kBadSlot},
      {{"--import-save", "a", "--slot", " 3"}, kBadSlot},
      {{"--import-save", "a", "--slot", "99999999999999999999"}, kBadSlot},
      {{"--import-save", "a", "--slots", "3"}, kBadSlot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    testing::internal::CaptureStderr();
    EXPECT_EQ(import_cli(c.args), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST(ImportCommandLine, TheProgramHandsTheImportFormOver) {
  // A well-formed import reaches the importer, whose message and result become the output and
  // the exit code; a save folder that cannot be made is reported before it.
  TempDir dir;
  // The slot forms cover the upper bound, 15, and a leading zero: "00" passes as a slot number.
  for (std::vector<std::string> args : {std::vector<std::string>{"--import-save", dir / "save.psu"},
                                        std::vector<std::string>{"--import-save", dir / "save.psu", "--slot", "15"},
                                        std::vector<std::string>{"--import-save", dir / "save.psu", "--slot", "00"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    RunResult r = run_program(VANTREL_EXE, args, {{"QZPC_SAVE_DIR", dir / "save"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "qzpc: Cannot read save container (" + dir / "save.psu" + ": No such file or directory)\n");
    // The failed import leaves no folder it made.
    struct stat st;
    EXPECT_NE(stat((dir / "save").c_str(), &st), 0);
  }
  // The save folder would lie beneath a regular file, so it cannot be created. The container does
  // not exist either, so the folder message shows which step comes first.
  RunResult nowhere = run_program(VANTREL_EXE, {"--import-save", dir / "save.psu"},
                                  {{"QZPC_SAVE_DIR", dir.write("a-file", "x") + "/save"}});
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_EQ(nowhere.err, "qzpc: cannot locate/create save folder\n");
  RunResult bad = run_program(VANTREL_EXE, {"--import-save", "save.psu", "--slot", "16"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, kBadSlot);
}

}  // namespace
