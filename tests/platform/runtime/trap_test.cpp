#include "platform/runtime/trap.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/crash.h"
#include "platform/os/terminal.h"
#include "platform/runtime/kernel_internal.h"
#include "platform/runtime/registry.h"
#include "run_program.h"
#include "temp_dir.h"
#include "text_match.h"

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

// The box a line that ends the run goes to (a player run's message box): here a file, written by
// the death test's child; what it holds once the child has ended.
std::string boxed_after(const std::function<void()>& end, int exit_code) {
  TempDir dir;
  const std::string path = dir.file("box");
  static std::string* box_path = nullptr;
  EXPECT_EXIT(
      {
        configure_with(nullptr);
        box_path = new std::string(path);
        qz_os_ending_box_set([](const char* line) {
          std::ofstream(*box_path, std::ios::app) << "[" << line << "]";
        });
        end();
      },
      ::testing::ExitedWithCode(exit_code), "");
  return read_file(path);
}

TEST(TrapPolicy, AStopOrAnErrorShowsItsOneLineInTheEndingBoxOnce) {
  struct Case {
    const char* name;
    std::function<void()> end;
    int exit_code;
    std::string box;
  };
  const Case cases[] = {
      {"a trap: its line, not the abort's after it", [] { qzpc_trap("func_00123456", 0x123456, nullptr); }, 3,
       "[qzpc: TRAP func_00123456 (PS2 0x00123456) called from (nil)\n]"},
      {"a stop", [] { qzpc_stop_in_order("qzpc: stopped: the game cannot go on without X\n"); }, kPendingStopExitCode,
       "[qzpc: stopped: the game cannot go on without X\n]"},
      {"an error's abort", [] { qz_os_abort(); }, 3, "[qzpc: the run ended on an error; the log has the report\n]"},
      {"a kernel thread's fatal error", [] { kt_fatal("no thread to run"); }, 3,
       "[qzpc kernel: no thread to run (thread 0)\n]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(boxed_after(c.end, c.exit_code), c.box);
  }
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

// The README's list of what is not written names every trap body the sources hold (the pending
// bodies, the guest functions bound to a trap on purpose, and the functions whose whole body is a
// trap report, named by the function).
TEST(PendingBodies, TheReadmeNamesEveryTrapBody) {
  namespace fs = std::filesystem;
  const fs::path root = VANTREL_SOURCE_DIR;
  std::ifstream readme_in(root / "README.md");
  ASSERT_TRUE(readme_in) << "README.md";
  const std::string readme{std::istreambuf_iterator<char>(readme_in), {}};
  // QZ_TRAP(address, name), QZPC_PENDING("name") and qzpc_trap("name (no body yet)", ...).
  const std::string trap =
      R"re(QZ_TRAP\([[:space:]]*0x[0-9A-Fa-f]+[[:space:]]*,[[:space:]]*([A-Za-z0-9_]+)[[:space:]]*\))re"
      R"re(|QZPC_PENDING\("([A-Za-z0-9_]+)"|qzpc_trap\("([A-Za-z0-9_]+) \(no body yet\))re";
  // A function defined from the first column (its name ends the words before the first
  // parenthesis), and a first statement that is a trap report.
  const std::string definition = R"(([A-Za-z_][A-Za-z0-9_:<>*& ]*)\([^;{]*\)[[:space:]]*\{(.*))";
  const std::string trap_statement = R"(^[[:space:]]*(return[^;]*[^A-Za-z0-9_;])?qzpc_trap\(")";
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  int found = 0, bodies = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "src")) {
    if (e.path().extension() != ".cpp") continue;
    std::ifstream in(e.path());
    std::string function;  // the function whose first statement is still to come
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> d;
      std::string statement = line;
      if (text_matches(line, definition, &d)) {
        size_t start = d[1].size();
        while (start > 0 && is_word(d[1][start - 1])) --start;
        const std::string name = d[1].substr(start);
        if (!name.empty() && name != "if" && name != "for" && name != "while") {
          function = name;
          statement = d[2];
        }
      }
      const size_t text = statement.find_first_not_of(" \t");
      if (!function.empty() && text != std::string::npos && statement.compare(text, 2, "//") != 0) {
        if (text_contains(statement, trap_statement) && statement.find("(no body yet)") == std::string::npos) {
          ++bodies;
          EXPECT_NE(readme.find("`" + function + "`"), std::string::npos) << function << " (" << e.path() << ")";
        }
        function.clear();
      }
      if (line.find("QZ_TRAP(") == std::string::npos && line.find("QZPC_PENDING(") == std::string::npos &&
          line.find("no body yet") == std::string::npos)
        continue;
      for (const std::vector<std::string>& m : text_find_all(line, trap)) {
        const std::string& name = !m[1].empty() ? m[1] : !m[2].empty() ? m[2] : m[3];
        ++found;
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << name << " (" << e.path() << ")";
      }
    }
  }
  EXPECT_GT(found, 0) << "no trap body found: the patterns no longer match the sources";
  EXPECT_GT(bodies, 0) << "no function whose body is a trap report found: the pattern no longer matches";
}

// ---- Calls through a guest code address that nothing binds ----

// Indirect branches of each operand form the compiler emits, through `target` with `arg` as the
// first argument: a register, a stack slot (ModRM with SIB and displacement), a rip-relative
// word, and a tail jump. Each answers what the callee answers, plus 1 for the calls.
extern "C" uint64_t qzt_call_register(uint64_t target, uint64_t arg);
extern "C" uint64_t qzt_call_stack_slot(uint64_t target, uint64_t arg);
extern "C" uint64_t qzt_call_rip_word(uint64_t target, uint64_t arg);
extern "C" uint64_t qzt_jump_register(uint64_t target, uint64_t arg);
extern "C" double qzt_call_register_double(uint64_t target);
asm(R"(
	.text
	.p2align 4
qzt_call_register:
	pushq %rbx
	movq %rdi, %rbx
	movq %rsi, %rdi
	call *%rbx
	addq $1, %rax
	popq %rbx
	ret
	.p2align 4
qzt_call_stack_slot:
	subq $24, %rsp
	movq %rdi, 8(%rsp)
	movq %rsi, %rdi
	call *8(%rsp)
	addq $1, %rax
	addq $24, %rsp
	ret
	.p2align 4
qzt_call_rip_word:
	pushq %rbx
	movq %rdi, qzt_branch_word(%rip)
	movq %rsi, %rdi
	call *qzt_branch_word(%rip)
	addq $1, %rax
	popq %rbx
	ret
	.p2align 4
qzt_jump_register:
	movq %rdi, %rax
	movq %rsi, %rdi
	jmp *%rax
	.p2align 4
qzt_call_register_double:
	pushq %rbx
	movl $0x3ff00000, %eax
	shlq $32, %rax
	movq %rax, %xmm0
	call *%rdi
	popq %rbx
	ret
	.bss
	.p2align 3
qzt_branch_word:
	.zero 8
	.text
)");

constexpr uint64_t tagged(GuestAddress g) { return 0xDEAD000000000000ull | g; }

TEST(UnboundCalls, StopTheRunInOrderWithOneLineNamingTheAddress) {
  using Branch = uint64_t (*)(uint64_t, uint64_t);
  const struct {
    const char* form;
    Branch branch;
  } forms[] = {{"register", qzt_call_register},
               {"stack slot", qzt_call_stack_slot},
               {"rip-relative word", qzt_call_rip_word},
               {"tail jump", qzt_jump_register}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.form);
    // The exit handlers run (the trap summary is one of them): an orderly exit, not a crash.
    EXPECT_EXIT(
        {
          configure_with(nullptr);
          f.branch(tagged(0x6A7110), 5);
        },
        ::testing::ExitedWithCode(kPendingStopExitCode),
        "^qzpc: stopped at guest function 0x006a7110: no body is bound \\(exit code 4\\)\n"
        "qzpc: 1 distinct traps, 1 calls\n$");
  }
}

TEST(UnboundCalls, ContinuingAnswersZeroAndLogsEachAddressOnce) {
  EXPECT_EXIT(
      {
        configure_with("1");
        uint64_t sum = 0;
        for (int i = 0; i < 3; ++i) sum += qzt_call_register(tagged(0x7B9C50), 9);  // 0 + 1 each
        sum += qzt_call_stack_slot(tagged(0x7B9C58), 9) + qzt_call_rip_word(tagged(0x7B9C50), 9);
        sum += qzt_jump_register(tagged(0x7B9C60), 9);  // the callee's own 0
        const double d = qzt_call_register_double(tagged(0x7B9C50));
        exit(sum == 5 && d == 0.0 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7),
      "^qzpc: TRAP guest function 0x007b9c50: no body is bound, called from [^\n]*\n"
      "qzpc: TRAP guest function 0x007b9c58: no body is bound, called from [^\n]*\n"
      "qzpc: TRAP guest function 0x007b9c60: no body is bound, called from [^\n]*\n"
      "qzpc: 3 distinct traps, 7 calls\n$");
}

TEST(UnboundCalls, WithoutTheTrapReporterTheCallIsACrash) {
  // The crash handler alone (no bad-call hook, as before the trap reporter is configured) still
  // reports the fault with the address.
  EXPECT_EXIT(
      {
        qz_os_init();
        qz_os_bad_call = nullptr;
        qzt_call_register(tagged(0x501234), 0);
      },
      ::testing::ExitedWithCode(139), "qzpc:   execute of address 0xdead000000501234\n");
}

// A call site's callable for guest function word 0, as a call site that reads a zero word from
// guest data gets it (not inlined, so that it is the caller the stop names).
[[gnu::noinline]] int32_t call_word(GuestAddress word, int32_t argument) {
  return qz_fn_call_target<int32_t(int32_t)>(word, qz_fn_sig_parse("ii"))(argument);
}
uint64_t null_word_target() { return reinterpret_cast<uint64_t>(qz_fn_g2h_sig(0, qz_fn_sig_parse("ii"))); }

TEST(NullWordCalls, StopTheRunInOrderWithOneLineNamingTheCaller) {
  using Branch = uint64_t (*)(uint64_t, uint64_t);
  const struct {
    const char* form;
    Branch branch;
  } forms[] = {{"register", qzt_call_register},
               {"stack slot", qzt_call_stack_slot},
               {"rip-relative word", qzt_call_rip_word},
               {"tail jump", qzt_jump_register}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.form);
    EXPECT_EXIT(
        {
          configure_with(nullptr);
          f.branch(null_word_target(), 5);
        },
        ::testing::ExitedWithCode(kPendingStopExitCode),
        "^qzpc: stopped at a call of guest function word 0 \\(no function set\\) from [^\n]*0x[0-9a-f]+ \\([^\n]*\\) "
        "\\(exit code 4\\)\n"
        "qzpc: 1 distinct traps, 1 calls\n$");
  }
  // Through the typed call helper, as the game's call sites make the call; without the crash
  // handler as well: nothing faults.
  EXPECT_EXIT(call_word(0, 5), ::testing::ExitedWithCode(kPendingStopExitCode),
              "^qzpc: stopped at a call of guest function word 0 \\(no function set\\) from [^\n]* \\(exit code 4\\)\n");
}

TEST(NullWordCalls, ContinuingAnswersZeroAndLogsEachCallerOnce) {
  EXPECT_EXIT(
      {
        configure_with("1");
        uint64_t sum = 0;
        for (int i = 0; i < 3; ++i) sum += qzt_call_register(null_word_target(), 9);  // 0 + 1 each
        sum += qzt_call_stack_slot(null_word_target(), 9);
        sum += static_cast<uint64_t>(call_word(0, 9)) + static_cast<uint64_t>(call_word(0, 9));
        const double d = qzt_call_register_double(null_word_target());
        exit(sum == 4 && d == 0.0 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7),
      "^qzpc: TRAP guest function word 0 \\(no function set\\) called from [^\n]*\n"
      "qzpc: TRAP guest function word 0 \\(no function set\\) called from [^\n]*\n"
      "qzpc: TRAP guest function word 0 \\(no function set\\) called from [^\n]*\n"
      "qzpc: TRAP guest function word 0 \\(no function set\\) called from [^\n]*\n"
      "qzpc: 4 distinct traps, 7 calls\n$");
}

// A program of its own (the mesh optimiser calling a zero strip generator word): the run ends
// with exit code 4, its exit handlers run, and the one line names the function that made the call.
TEST(NullWordCalls, AProgramCallingAZeroStripGeneratorWordStopsInOrderNamingTheOptimiser) {
  const RunResult r = run_program(NULL_WORD_PROBE_EXE, {}, {}, {"QZPC_TRAP_CONTINUE"});
  EXPECT_EQ(r.exit_code, kPendingStopExitCode) << r.err;
  EXPECT_TRUE(text_matches(
      r.err, "qzpc: stopped at a call of guest function word 0 \\(no function set\\) from "
             "qzsg__sgpMeshOptimise at 0x[0-9a-f]+ \\(null_word_probe\\+0x[0-9a-f]+\\) \\(exit code 4\\)\n"
             "qzpc: 1 distinct traps, 1 calls\n"))
      << r.err;
}

TEST(UnknownPlaces, EachWordIsNotedInOneLineTheFirstTimeItIsUsed) {
  EXPECT_EXIT(
      {
        const bool before = qzpc_unknown_place_noted("the example word");
        qzpc_unknown_place("the example word", "7");
        qzpc_unknown_place("the example word", "7");
        qzpc_unknown_place("another word", "none");
        exit(!before && qzpc_unknown_place_noted("the example word") && !qzpc_unknown_place_noted("a third") ? 7 : 1);
      },
      ::testing::ExitedWithCode(7),
      "^jqpc: the example word: its place in the executable's data is not known; using 7\n"
      "jqpc: another word: its place in the executable's data is not known; using none\n$");
}

}  // namespace
