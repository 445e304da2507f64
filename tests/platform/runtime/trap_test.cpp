#include "platform/runtime/trap.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/os/terminal.h"
#include "temp_dir.h"

namespace {

void configure_with(const char* value) {
  if (value) setenv("QZPC_TRAP_CONTINUE", value, 1);
  else unsetenv("QZPC_TRAP_CONTINUE");
  qzpc_trap_configure();
}

TEST(TrapPolicy, OnlyTheExactTextOneContinues) {
  for (const char* stops : {"1 ", "yes", "0", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(stops ? stops : "(unset)");
    EXPECT_EXIT(
        {
          configure_with(stops);
          qzpc_trap("func_00123456", 0x123456, nullptr);
        },
        ::testing::ExitedWithCode(3),
        "qzpc: TRAP func_00123456 \\(PS2 0x00123456\\) called from (0x0|\\(nil\\))\n"
        "qzpc: stopping at trap \\(QZPC_TRAP_CONTINUE=1 logs and continues\\)\n"
        "qzpc: abort\\(\\)\n");
  }
}

TEST(TrapPolicy, ContinuingReportsEachNameOnceAndSumsUpAtExit) {
  EXPECT_EXIT(
      {
        configure_with("1");
        int sum = 0;
        for (int i = 0; i < 10; ++i) sum += qzpc_trap("func_00500000", 0x500000, nullptr);
        sum += qzpc_trap("func_00500004", 0x500004, nullptr);
        exit(sum);
      },
      ::testing::ExitedWithCode(0),
      "^qzpc: TRAP func_00500000 \\(PS2 0x00500000\\) called from [^\n]*\n"
      "qzpc: TRAP func_00500004 \\(PS2 0x00500004\\) called from [^\n]*\n"
      "qzpc: 2 distinct traps, 11 calls\n$");
}

TEST(TrapPolicy, ARepeatedNameStopsWhenNotContinuing) {
  // The first call of a name is logged; with continue off the program stops there already,
  // so a second call only arises after a continue. Switch policy between calls to see both.
  EXPECT_EXIT(
      {
        configure_with("1");
        qzpc_trap("func_00600000", 0x600000, nullptr);
        configure_with("0");
        qzpc_trap("func_00600000", 0x600000, nullptr);
      },
      ::testing::ExitedWithCode(3),
      "called from [^\n]*\nqzpc: stopping at trap");
}

// Runs `stop` with a file standing for the terminal the player started from; what it got.
std::string kept_terminal_after(const std::function<void()>& stop, int exit_code) {
  TempDir dir;
  const std::string path = dir.file("terminal");
  EXPECT_EXIT(
      {
        configure_with(nullptr);
        qz_os_terminal_keep(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        stop();
      },
      ::testing::ExitedWithCode(exit_code), "");
  return read_file(path);
}

TEST(TrapPolicy, AStopReachesTheKeptTerminalToo) {
  EXPECT_EQ(kept_terminal_after([] { qzpc_trap("func_00123456", 0x123456, nullptr); }, 3),
            "qzpc: TRAP func_00123456 (PS2 0x00123456) called from (nil)\n"
            "qzpc: stopping at trap (QZPC_TRAP_CONTINUE=1 logs and continues)\n"
            "qzpc: abort(): the run ended on an error; the log has the report\n");
  const std::string pending = kept_terminal_after([] { QZPC_PENDING("qz_example_function"); }, kPendingStopExitCode);
  EXPECT_EQ(pending.rfind("qzpc: stopped at qz_example_function: ", 0), 0u) << pending;
  EXPECT_EQ(pending.find('\n'), pending.size() - 1) << "one line: " << pending;
}

TEST(TrapWords, GuestPointersBecomeGuestAddresses) {
  ASSERT_EQ(qz_guest_init(), 0);
  EXPECT_EQ(qzpc_trap_word(reinterpret_cast<uintptr_t>(qz_guest_base) + 0x123450), 0x123450u);
  EXPECT_EQ(qzpc_trap_word(0x89ABCDEFu), 0x89ABCDEFu);
  EXPECT_EQ(qzpc_trap_word(reinterpret_cast<uintptr_t>(qz_guest_base) + 0x100000000ull + 8), 8u)
      << "beyond the block: low 32 bits";
}

TEST(PendingBodies, StopTheRunInOrderWithOneLineNamingTheFunctionAndItsPart) {
  // The exit handlers run (the trap summary is one of them): an orderly exit, not an abort.
  EXPECT_EXIT(
      {
        configure_with(nullptr);
        QZPC_PENDING("qz_example_function");
      },
      ::testing::ExitedWithCode(kPendingStopExitCode),
      "^qzpc: stopped at qz_example_function: [^\n]*tests/platform/runtime is not built yet \\(exit code 4\\)\n"
      "qzpc: 1 distinct traps, 1 calls\n$");
}

TEST(PendingBodies, ContinuingLogsThemAsTraps) {
  EXPECT_EXIT(
      {
        configure_with("1");
        exit(QZPC_PENDING("qz_example_function") == 0 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7),
      "^qzpc: TRAP qz_example_function \\(no body yet\\) \\(PS2 0x00000000\\) called from [^\n]*\n"
      "qzpc: 1 distinct traps, 1 calls\n$");
}

TEST(PendingBodies, AnOpenProbeIsOnlyMarked) {
  EXPECT_EXIT(
      {
        configure_with(nullptr);
        qzpc_pending_probe_begin();
        const int result = QZPC_PENDING("qz_probed_function");
        const bool marked = qzpc_pending_probe_end();
        qzpc_pending_probe_begin();
        const bool marked_again = qzpc_pending_probe_end();
        exit(result == 0 && marked && !marked_again ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "^$");
  // A guest function without a body is no pending body: it stops even with a probe open.
  EXPECT_EXIT(
      {
        configure_with(nullptr);
        qzpc_pending_probe_begin();
        qzpc_trap("func_00123456", 0x123456, nullptr);
      },
      ::testing::ExitedWithCode(3), "qzpc: TRAP func_00123456 \\(PS2 0x00123456\\)[^\n]*\nqzpc: stopping at trap");
}

TEST(PendingBodies, ThePartIsTheSourceFolder) {
  struct Case {
    const char* file;
    const char* part;
  };
  for (const Case& c : {Case{"/work/x/src/platform/sound/pending.cpp", "src/platform/sound"},
                        Case{"../src/Main/Battle/Panel/pending.cpp", "src/Main/Battle/Panel"},
                        Case{"src/sg/pending.cpp", "src/sg"},
                        Case{"/home/mysrc/src/Kernel/pending.cpp", "src/Kernel"},
                        Case{"src/pending.cpp", "src"},
                        Case{"../tests/x/y_test.cpp", "../tests/x"},
                        Case{"pending.cpp", "this part of the program"}}) {
    SCOPED_TRACE(c.file);
    char out[64];
    EXPECT_STREQ(qzpc_trap_part(c.file, out, sizeof out), c.part);
  }
}

}  // namespace
