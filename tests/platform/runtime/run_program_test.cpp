// The test helper that runs programs: exit status, separate output streams, environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run_program.h"

namespace {

TEST(RunProgramTest, KeepsStreamsApartAndReportsHowTheProgramEnded) {
  struct Case {
    const char* script;
    int exit_code;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"echo one; echo two >&2", 0, "one\n", "two\n"},
      {"printf x; exit 7", 7, "x", ""},
      {"echo gone >&2; kill -TERM $$", 128 + 15, "", "gone\n"},
      {"read line; echo \"[$line]\"", 0, "[]\n", ""},  // standard input is empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const RunResult r = run_program("sh", {"-c", c.script});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(RunProgramTest, DrainsBothStreamsPastThePipeBuffer) {
  // 1 MiB on each stream: a helper that read one stream to its end first would stall here.
  const RunResult r = run_program("sh", {"-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; "
                                               "head -c 1048576 /dev/zero"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.size(), 2u * 1048576);
  EXPECT_EQ(r.err.size(), 1048576u);
}

TEST(RunProgramTest, SetsAndRemovesEnvironmentVariables) {
  setenv("RUN_PROGRAM_TEST_KEPT", "kept", 1);
  setenv("RUN_PROGRAM_TEST_GONE", "here", 1);
  setenv("RUN_PROGRAM_TEST_SET", "old", 1);
  const RunResult r = run_program(
      "sh", {"-c", "echo \"$RUN_PROGRAM_TEST_KEPT ${RUN_PROGRAM_TEST_GONE-unset} $RUN_PROGRAM_TEST_SET\"; env | grep -c '^RUN_PROGRAM_TEST_SET='"},
      {{"RUN_PROGRAM_TEST_SET", "new value"}}, {"RUN_PROGRAM_TEST_GONE"});
  unsetenv("RUN_PROGRAM_TEST_KEPT");
  unsetenv("RUN_PROGRAM_TEST_GONE");
  unsetenv("RUN_PROGRAM_TEST_SET");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "kept unset new value\n1\n");
}

TEST(RunProgramTest, AProgramThatCannotStartGives127) {
  const RunResult r = run_program("/nonexistent/program", {});
  EXPECT_EQ(r.exit_code, 127);
  EXPECT_NE(r.err.find("/nonexistent/program"), std::string::npos) << r.err;
}

}  // namespace
