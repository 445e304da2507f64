// Crash and abort reports, each produced by a forked child whose standard error is collected and
// read line by line: the fault kinds share one table of checks on the report's lines.
#include "platform/os/crash.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/os/memory.h"
#include "platform/runtime/guest_memory.h"
#include "temp_dir.h"
#include "text_match.h"
#include "sanitizer_skip.h"

namespace {

struct ChildRun {
  int exit_code = -1;  // -1 when a signal ended the child
  int signal = 0;      // the signal that ended it, or 0
  std::vector<std::string> lines;  // its standard error
};

// Runs body in a forked child with standard error on a pipe; the child ends with 0 if body returns.
ChildRun run_in_child(const std::function<void()>& body) {
  // The parent drains the pipe to its end before it reaps the child. Waiting first could hang,
  // because a child that fills the pipe blocks in its write and does not exit.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // Output still buffered here would be copied by the fork and could be printed by both processes.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // children that die by a signal leave no core file
    body();
    // _exit leaves out the exit handlers and the stdio flush that belong to the test process the
    // child was copied from.
    _exit(0);
  }
  // The read below sees end of file once no process holds the write end, so the parent's own copy
  // has to go first.
  close(fds[1]);
  std::string err;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ChildRun run;
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  // Splits at newlines, and a final newline adds no empty line: "a\nb\n" gives two lines. Text
  // after the last newline is kept as a line of its own, so a report that was cut off still shows.
  size_t start = 0;
  for (size_t nl; (nl = err.find('\n', start)) != std::string::npos; start = nl + 1)
    run.lines.push_back(err.substr(start, nl - start));
  if (start < err.size()) run.lines.push_back(err.substr(start));
  return run;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Index of the first line at or after `from` that begins with prefix, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return i;
  return -1;
}

// Each search resumes one line after the last hit, so a line counts once. The match is by prefix,
// so a short prefix also counts longer forms of the line.
int count_lines(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (int i = find_line(lines, prefix); i >= 0; i = find_line(lines, prefix, i + 1)) ++n;
  return n;
}

// A value printed with %p ("(nil)" for 0) or as hexadecimal.
uintptr_t hex(const std::string& s) { return s == "(nil)" ? 0 : std::stoull(s, nullptr, 16); }

// The module offsets in a report are checked against this address. A forked child keeps its
// parent's memory layout, so the value taken in the test holds for the child as well.
uintptr_t image_base() {
  uintptr_t start = 0, end = 0;
  qz_os_image_range(&start, &end);
  return start;
}

uintptr_t address_of(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// ---- Faults --------------------------------------------------------------------------------

volatile int sink;
// The pointer itself is volatile, so the compiler must load it at run time and cannot fold or drop
// the null access as undefined behaviour. The targets and operands below are volatile for the same
// reason.
int* volatile null_pointer = nullptr;
volatile uint8_t* volatile guard_target = nullptr;
volatile int dividend = 7, divisor = 0;
// recurse compares its depth with this. Depth counts up from 0 and the stack runs out long before
// it could equal -1, but the compiler must assume that the recursion may end.
volatile int never = -1;

// The fault functions stay out of line because the tests check that the reported address lies
// within 256 bytes of the function's start. Inlined, the fault would lie in the caller instead.
[[gnu::noinline]] void read_null() { sink = *null_pointer; }
[[gnu::noinline]] void write_guard_page() { *guard_target = 7; }
// On x86-64 the top 16 bits of an address must repeat bit 47, and these do not. The processor then
// raises a general protection fault, which carries no address, and the report is expected to show
// all ones.
int* volatile non_canonical = reinterpret_cast<int*>(0xDEAD000000521408ull);
[[gnu::noinline]] void read_non_canonical() { sink = *non_canonical; }
[[gnu::noinline]] void illegal_instruction() { __builtin_trap(); }
[[gnu::noinline]] void divide_by_zero() { sink = dividend / divisor; }

// Reading frame[1] after the inner call keeps the frame alive and the call from becoming a jump,
// so each level uses at least 512 bytes. At most 512 levels fit in 256 KiB.
[[gnu::noinline]] int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == never) return frame[0];
  return recurse(depth + 1) + frame[1];
}

// Exhausts the stack of a host thread that set up its own signal stack.
void overflow_thread_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A small stack is used up quickly. The 64 KiB guard is far larger than one frame of recurse, so
  // the recursion cannot step over it into other memory.
  pthread_attr_setstacksize(&attr, 256 << 10);
  pthread_attr_setguardsize(&attr, 64 << 10);
  pthread_t thread;
  pthread_create(
      &thread, &attr,
      [](void*) -> void* {
        // A handler cannot run on the stack that has just overflowed, so this thread needs its
        // signal stack before it recurses. Exit code 90 makes a failed set-up differ from the
        // expected 139.
        if (qz_os_thread_signal_stack() != 0) _exit(90);
        recurse(0);
        return nullptr;
      },
      nullptr);
  pthread_join(thread, nullptr);
}

const char kBuild[] = "crash-test-build 0123abcd";
const char kCleanupLine[] = "crash test: clean-up hook ran";

// The letters repeat every 26 characters, so a cut at the wrong place shows. The 255 bytes the
// report keeps end at index 254, and 254 % 26 = 20 gives 'u'.
std::string long_note() {
  std::string note;
  for (int i = 0; i < 300; ++i) note += static_cast<char>('a' + i % 26);
  return note;
}

void report_cleanup() { qz_os_report("%s\n", kCleanupLine); }

// Where the data address of a memory fault lies.
enum class DataAt { kNone, kZero, kAllOnes, kGuardTarget, kThreadGuard };

// One row drives both sides: the child calls run, and the parent builds the expected report from
// the other fields. fault differs from run where run only sets the scene, as in the thread
// overflow, whose fault is in recurse.
struct FaultCase {
  const char* label;
  void (*run)();     // what the child does
  uintptr_t fault;   // the function whose instruction faults
  unsigned code;
  const char* name;
  const char* access;  // "read" or "write"; null when the exception is no memory access
  DataAt data;
  // Set when the fault is on a second thread's overflowed stack. It loosens the lower bound on rsp
  // and asks for exactly 40 unwound frames.
  bool on_thread;
};

class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNDER_SANITIZER("the faults raised on purpose meet the sanitizer's own handlers first");
    // Done in the parent, so every forked child inherits the guest memory at the same addresses.
    ASSERT_EQ(qz_guest_init(), 0);
  }
};

TEST_F(CrashReport, FaultsProduceTheWholeReportAndExit139) {
  auto* bottom = static_cast<volatile uint8_t*>(qz_guest_stack_alloc(64 << 10));
  ASSERT_NE(bottom, nullptr);
  // Stacks grow downward, so the byte just below the lowest usable one is in the guard page. It is
  // set before the fork, so child and parent agree on the address.
  guard_target = bottom - 1;

  const FaultCase cases[] = {
      {"null read", read_null, address_of(reinterpret_cast<void*>(&read_null)), 0xC0000005u, "access violation",
       "read", DataAt::kZero, false},
      {"write into a guest stack's guard page", write_guard_page,
       address_of(reinterpret_cast<void*>(&write_guard_page)), 0xC0000005u, "access violation", "write",
       DataAt::kGuardTarget, false},
      {"read through a non-canonical address (no address given)", read_non_canonical,
       address_of(reinterpret_cast<void*>(&read_non_canonical)), 0xC0000005u, "access violation", "read",
       DataAt::kAllOnes, false},
      {"illegal instruction", illegal_instruction, address_of(reinterpret_cast<void*>(&illegal_instruction)),
       0xC000001Du, "illegal instruction", nullptr, DataAt::kNone, false},
      {"integer divide by zero", divide_by_zero, address_of(reinterpret_cast<void*>(&divide_by_zero)), 0xC0000094u,
       "integer divide by zero", nullptr, DataAt::kNone, false},
      {"overflow of a host thread's stack", overflow_thread_stack, address_of(reinterpret_cast<void*>(&recurse)),
       0xC0000005u, "access violation", "write", DataAt::kThreadGuard, true},
  };
  const std::string note = long_note();
  const uintptr_t base = image_base();
  // The groups are the code, the faulting address, rsp and the two info words. The four stack
  // words must be there but are not captured.
  const char* const exception_re =
      R"(qzpc: exception ([0-9a-f]{8}) at ([^ ,]+), rsp ([^ ,]+), info ([^ ,]+) ([^ ,]+), stack [^[:space:]]+ [^[:space:]]+ [^[:space:]]+ [^[:space:]]+)";
  const char* const tib_re =
      R"(qzpc:   TIB stack base ([^[:space:]]+) limit ([^[:space:]]+) dealloc ([^[:space:]]+))";
  const char* const frame_re =
      R"(qzpc:   frame ([0-9]+): ([^[:space:]]+) ([^[:space:]]+)\+0x([0-9a-f]+))";
  const char* const regs1_re =
      R"(qzpc:   rax=[0-9a-f]{16} rbx=[0-9a-f]{16} rcx=[0-9a-f]{16} rdx=[0-9a-f]{16} rsi=[0-9a-f]{16} rdi=[0-9a-f]{16} rbp=[0-9a-f]{16} rsp=([0-9a-f]{16}))";
  const char* const regs2_re =
      R"(qzpc:   r8=[0-9a-f]{16} r9=[0-9a-f]{16} r10=[0-9a-f]{16} r11=[0-9a-f]{16} r12=[0-9a-f]{16} r13=[0-9a-f]{16} r14=[0-9a-f]{16} r15=[0-9a-f]{16})";

  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Build, note and hook are set in the child, so they end with it and do not carry over to the
    // next row or the test process.
    ChildRun run = run_in_child([&] {
      qz_os_init();
      qz_os_crash_build_set(kBuild);
      qz_os_crash_note_set(note.c_str());
      qz_os_crash_cleanup = report_cleanup;
      c.run();
    });
    const auto& L = run.lines;
    SCOPED_TRACE(joined(L));
    // 139 is 128 + 11, the shell's number for a SIGSEGV death. Here it is a real exit status for
    // every kind of fault, as exit_code stays -1 if a signal ends the child.
    EXPECT_EQ(run.exit_code, 139);
    ASSERT_GE(L.size(), 8u);

    // The exception line, then build, context (the note's first 255 bytes) and stack bounds.
    std::vector<std::string> m;
    ASSERT_TRUE(text_matches(L[0], exception_re, &m));
    char code[16];
    snprintf(code, sizeof code, "%08x", c.code);
    EXPECT_EQ(m[1], code);
    // These are taken out now because the next match overwrites m.
    const uintptr_t pc = hex(m[2]), rsp = hex(m[3]), info0 = hex(m[4]), info1 = hex(m[5]);
    EXPECT_GE(pc, c.fault);
    EXPECT_LT(pc, c.fault + 256) << "the reported address lies in the faulting function";
    EXPECT_EQ(L[1], std::string("qzpc: build ") + kBuild);
    EXPECT_EQ(L[2], "qzpc: context: " + note.substr(0, 255));
    ASSERT_TRUE(text_matches(L[3], tib_re, &m));
    const uintptr_t stack_base = hex(m[1]), stack_limit = hex(m[2]), dealloc = hex(m[3]);
    // A frame pushed past the limit may already have moved the stack pointer into the guard.
    EXPECT_GE(rsp, c.on_thread ? dealloc : stack_limit) << "the bounds are those of the faulting thread's stack";
    EXPECT_LT(rsp, stack_base);
    EXPECT_LE(dealloc, stack_limit);

    // Unwound frames, from the faulting one on, in the program's own module.
    int i = 4;
    // The frame-pointer lines further down begin with "frame 0: ret 0x", so the test for "0x" in
    // the second group keeps them out of this run of lines. The loop leaves i at the first line
    // after the unwound frames.
    for (; i < static_cast<int>(L.size()) && text_matches(L[i], frame_re, &m) && m[2].substr(0, 2) == "0x"; ++i) {
      EXPECT_EQ(std::stoi(m[1]), i - 4);
      if (i == 4) {
        EXPECT_EQ(hex(m[2]), pc) << "frame 0 is the faulting instruction";
        EXPECT_EQ(m[3], "exe");
        EXPECT_EQ(hex(m[4]), pc - base);
      }
    }
    const int frames = i - 4;
    EXPECT_GE(frames, 2);
    if (c.on_thread) EXPECT_EQ(frames, 40) << "a deep recursion shows the first 40 frames";
    else EXPECT_LT(frames, 40);

    // CRASH line, access line with the fault note, registers.
    ASSERT_LT(i, static_cast<int>(L.size()));
    char crash[200];
    // This line names the program by its short name, while the frame lines above call the same
    // module "exe". Both give the offset from the image base.
    snprintf(crash, sizeof crash, "qzpc: CRASH %s (0x%08x) at 0x%08llx (%s+0x%llx)", c.name, c.code,
             static_cast<unsigned long long>(pc), program_invocation_short_name,
             static_cast<unsigned long long>(pc - base));
    EXPECT_EQ(L[i], crash);
    ++i;
    if (c.access) {
      ASSERT_LT(i, static_cast<int>(L.size()));
      // The first info word tells the kind of access, 1 for a write and 0 for a read. The second
      // is the data address.
      EXPECT_EQ(info0, std::string(c.access) == "write" ? 1u : 0u);
      char access[80];
      snprintf(access, sizeof access, "qzpc:   %s of address 0x%08llx", c.access, static_cast<unsigned long long>(info1));
      EXPECT_EQ(L[i++], access);
      switch (c.data) {
        case DataAt::kZero: EXPECT_EQ(info1, 0u); break;
        case DataAt::kAllOnes: EXPECT_EQ(info1, ~uintptr_t{0}); break;
        case DataAt::kGuardTarget: {
          EXPECT_EQ(info1, address_of(const_cast<uint8_t*>(guard_target)));
          char note_line[120];
          // The guest address is the host address less qz_guest_base, so the note can be worked
          // out here without reading it from the report.
          snprintf(note_line, sizeof note_line,
                   "qz guest fault: access on guest address 0x%08x: a coroutine stack overflowed into its guard page",
                   static_cast<unsigned>(address_of(const_cast<uint8_t*>(guard_target)) - address_of(qz_guest_base)));
          ASSERT_LT(i, static_cast<int>(L.size()));
          EXPECT_EQ(L[i++], note_line);
          break;
        }
        case DataAt::kThreadGuard:
          // The guard lies between dealloc and the stack limit, so a write that overflowed the
          // thread's stack falls in that range.
          EXPECT_GE(info1, dealloc) << "the write landed in the thread's guard area";
          EXPECT_LT(info1, stack_limit);
          break;
        case DataAt::kNone: break;
      }
    } else {
      // A fault that is no memory access has both info words zero and no access line, so the
      // registers follow the CRASH line directly.
      EXPECT_EQ(info0, 0u);
      EXPECT_EQ(info1, 0u);
      EXPECT_EQ(find_line(L, "qzpc:   read of"), -1);
      EXPECT_EQ(find_line(L, "qzpc:   write of"), -1);
    }
    ASSERT_LT(i + 1, static_cast<int>(L.size()));
    ASSERT_TRUE(text_matches(L[i], regs1_re, &m));
    EXPECT_EQ(hex(m[1]), rsp);
    EXPECT_TRUE(text_matches(L[i + 1], regs2_re));
    i += 2;

    // Frame-pointer chain and stack words name return addresses in the program; the clean-up
    // hook runs once, last.
    const std::string module = std::string(" (") + program_invocation_short_name + "+0x";
    // The search starts after the registers, and a return address counts if it is printed with
    // this program's name and an offset.
    int ret = find_line(L, "qzpc:   frame 0: ret 0x", i);
    ASSERT_GE(ret, 0);
    EXPECT_NE(L[ret].find(module), std::string::npos);
    int word = find_line(L, "qzpc:   stack[", i);
    if (rsp >= stack_limit) {  // else the scan stops at once in the guard
      ASSERT_GE(word, ret);
      EXPECT_NE(L[word].find(module), std::string::npos);
    }
    EXPECT_LE(count_lines(L, "qzpc:   stack["), 12);
    // The prefix matches the unwound frames too, so they are subtracted. With 40 unwound frames at
    // most 64 such lines may appear.
    EXPECT_LE(count_lines(L, "qzpc:   frame ") - frames, 24);
    EXPECT_EQ(L.back(), kCleanupLine);
    EXPECT_EQ(count_lines(L, kCleanupLine), 1);
    EXPECT_EQ(count_lines(L, "qzpc: second exception"), 0);
  }
  qz_guest_stack_free(const_cast<uint8_t*>(bottom));
}

TEST_F(CrashReport, BuildAndContextLinesOnlyWhenSetAndBounded) {
  EXPECT_EQ(qz_os_crash_build_set(nullptr), 0u);
  EXPECT_EQ(qz_os_crash_build_set(""), 0u);
  EXPECT_EQ(qz_os_crash_build_set("abc"), 3u);
  const std::string long_build(200, 'b');
  // The return value is the number of bytes kept, so a 200-byte build is cut to 95.
  EXPECT_EQ(qz_os_crash_build_set(long_build.c_str()), 95u);
  // These calls ran in the test process itself. Clearing the build keeps it out of the children
  // forked from here on.
  qz_os_crash_build_set(nullptr);

  // Cleared build and note leave their lines out; the stack line shows the bounds a coroutine
  // switch would set.
  ChildRun run = run_in_child([] {
    qz_os_init();
    qz_os_crash_build_set("");
    qz_os_crash_note_set("a note");
    qz_os_crash_note_set(nullptr);
    qz_os_stack_bounds_set(reinterpret_cast<void*>(0x7000), reinterpret_cast<void*>(0x3000));
    read_null();
  });
  EXPECT_EQ(run.exit_code, 139);
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[1], "qzpc:   TIB stack base 0x7000 limit 0x3000 dealloc 0x3000") << joined(run.lines);
  EXPECT_EQ(find_line(run.lines, "qzpc: build"), -1);
  EXPECT_EQ(find_line(run.lines, "qzpc: context"), -1);

  run = run_in_child([&] {
    qz_os_init();
    qz_os_crash_build_set(long_build.c_str());
    read_null();
  });
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[1], "qzpc: build " + long_build.substr(0, 95));
}

TEST_F(CrashReport, FaultsOutsideTheTableArePassedOnToThePreviousAction) {
  struct Case {
    const char* label;
    void (*run)();
    int signal;
    const char* output;  // the whole of standard error, up to the address
  };
  const Case cases[] = {
      {"float overflow with the trap unmasked",
       [] {
         // Floating-point traps are masked by default and an overflow would just give infinity.
         // Unmasked, 1e308 x 1e308 goes past the largest double, about 1.8e308, and raises SIGFPE.
         // The volatile operands keep the product from being worked out at compile time.
         feenableexcept(FE_OVERFLOW);
         volatile double big = 1e308;
         volatile double product = big * big;
         (void)product;
       },
       SIGFPE, "qzpc: unhandled exception c0000091 at 0x"},
      {"a fault signal sent by a process", [] { raise(SIGSEGV); }, SIGSEGV, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChildRun run = run_in_child([&] {
      qz_os_init();
      c.run();
    });
    // The child must die by the signal itself and not exit with 139, which shows that the fault
    // was handed on to the default action.
    EXPECT_EQ(run.signal, c.signal) << "ended by the default action";
    if (*c.output) {
      ASSERT_EQ(run.lines.size(), 1u) << joined(run.lines);
      EXPECT_EQ(run.lines[0].rfind(c.output, 0), 0u) << run.lines[0];
    } else {
      EXPECT_TRUE(run.lines.empty()) << joined(run.lines);
    }
  }
}

// Kept out of line so that the abort has a return address inside these functions for the test to
// find.
[[gnu::noinline]] void abort_through_the_os_layer() { qz_os_abort(); }
[[gnu::noinline]] void abort_directly() { abort(); }

TEST_F(CrashReport, AbortPrintsItsFramesRunsTheHookAndExits3) {
  struct Case {
    const char* label;
    void (*run)();
  };
  const Case cases[] = {{"qz_os_abort", abort_through_the_os_layer}, {"abort()", abort_directly}};
  const uintptr_t base = image_base();
  const char* const frame_re =
      R"(qzpc:   abort frame ([0-9]+): exe\+0x([0-9a-f]+))";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChildRun run = run_in_child([&] {
      qz_os_init();
      qz_os_crash_cleanup = report_cleanup;
      c.run();
    });
    const auto& L = run.lines;
    SCOPED_TRACE(joined(L));
    EXPECT_EQ(run.exit_code, 3);
    ASSERT_GE(L.size(), 3u);
    EXPECT_EQ(L[0], "qzpc: abort()");
    bool caller_seen = false;
    const uintptr_t caller = address_of(reinterpret_cast<void*>(c.run));
    size_t i = 1;
    std::vector<std::string> m;
    for (; i < L.size() && text_matches(L[i], frame_re, &m); ++i) {
      EXPECT_EQ(std::stoul(m[1]), i - 1);
      uintptr_t at = base + std::stoull(m[2], nullptr, 16);
      // A return address lies after its call, so it is above the function's start. The upper end
      // is included because a call that does not return may be the function's last instruction,
      // with its return address just past the end.
      if (at > caller && at <= caller + 256) caller_seen = true;
    }
    EXPECT_TRUE(caller_seen) << "a frame returns into the function that aborted";
    EXPECT_LE(i - 1, 32u);
    // i is the first line after the frames. Requiring it to be the last one proves that the hook
    // ran once and nothing followed.
    ASSERT_EQ(i + 1, L.size()) << "the hook's line ends the report";
    EXPECT_EQ(L[i], kCleanupLine);
  }
}

// The clean-up hook itself fails, after a crash or an abort. In each row the process must still
// end with 139, even where the first or second failure is an abort, which alone would give 3.
TEST_F(CrashReport, FailuresInsideTheCleanUpHook) {
  struct Case {
    const char* label;
    void (*hook)();
    void (*trigger)();
    int exit_code;
    const char* last_line;  // its beginning
  };
  const Case cases[] = {
      {"fault in the hook after a crash by the same signal", read_null, read_null, 139,
       "qzpc: second exception c0000005 at 0x"},
      {"fault in the hook after an abort", read_null, abort_directly, 139, "qzpc: second exception c0000005 at 0x"},
      {"abort in the hook after a crash", abort_directly, divide_by_zero, 139, "qzpc:   abort frame "},
  };
  const char* const second_re =
      R"(qzpc: second exception c0000005 at ([^[:space:]]+) inside the crash handler)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChildRun run = run_in_child([&] {
      qz_os_init();
      qz_os_crash_cleanup = c.hook;
      c.trigger();
    });
    const auto& L = run.lines;
    SCOPED_TRACE(joined(L));
    EXPECT_EQ(run.exit_code, c.exit_code);
    ASSERT_FALSE(L.empty());
    EXPECT_EQ(L.back().rfind(c.last_line, 0), 0u);
    // At most one, not exactly one, because the row that starts with an abort need not have a
    // CRASH line.
    EXPECT_LE(count_lines(L, "qzpc: CRASH"), 1) << "the report is not repeated";
    std::vector<std::string> m;
    if (L.back().rfind("qzpc: second", 0) == 0) {
      ASSERT_TRUE(text_matches(L.back(), second_re, &m));
      // Both rows that end in a second exception use read_null as their hook, so its address is
      // the one to compare with. The row that aborts in its hook ends in frame lines and is not
      // checked here.
      const uintptr_t at = hex(m[1]), fn = address_of(reinterpret_cast<void*>(&read_null));
      EXPECT_GE(at, fn) << "the second exception is the hook's";
      EXPECT_LT(at, fn + 256);
    }
  }
}

// The hook pauses forever, so only an end forced from outside it lets the child finish. Without
// that, run_in_child would wait on the pipe and this test would hang.
TEST_F(CrashReport, AHookThatNeverReturnsIsEndedByTheWatchdog) {
  ChildRun run = run_in_child([] {
    qz_os_init();
    qz_os_crash_cleanup = [] {
      qz_os_report("%s\n", kCleanupLine);
      for (;;) pause();
    };
    read_null();
  });
  EXPECT_EQ(run.exit_code, 139);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), kCleanupLine) << joined(run.lines);
}

// ---- Crash marker ----------------------------------------------------------------------------

TEST(CrashMarker, RefusedBeyond2048BytesOrWithoutAFile) {
  // The marker is state of the whole process, so a file left open earlier would make the first
  // check fail.
  qz_os_crash_marker_close();
  EXPECT_EQ(qz_os_crash_marker_set("x", 1), -1) << "no marker file open";
  EXPECT_EQ(errno, EBADF);

  TempDir dir;
  const std::string path = dir.write("marker", "old content of the file");
  ASSERT_EQ(qz_os_crash_marker_open(path.c_str()), 0);
  EXPECT_EQ(read_file(path), "") << "opening truncates";
  qz_os_crash_marker_write();
  EXPECT_EQ(read_file(path), "") << "an empty marker writes nothing";

  // 2048 bytes is the largest marker accepted and 2049 the smallest refused. The file must then
  // hold the first one whole, so a refusal changes nothing.
  const std::string full(2048, 'm');
  EXPECT_EQ(qz_os_crash_marker_set(full.data(), full.size()), 0);
  const std::string over(2049, 'o');
  EXPECT_EQ(qz_os_crash_marker_set(over.data(), over.size()), -1);
  EXPECT_EQ(errno, EINVAL);
  qz_os_crash_marker_write();
  EXPECT_EQ(read_file(path), full) << "the refused marker left the previous one in place";

  EXPECT_EQ(qz_os_crash_marker_open(dir.file("missing/marker").c_str()), -1);
  EXPECT_EQ(qz_os_crash_marker_set("x", 1), -1) << "the failed open closed the earlier file";
  qz_os_crash_marker_close();
}

TEST(CrashMarker, ACrashWritesTheActiveMarker) {
  SKIP_UNDER_SANITIZER("the fault raised on purpose meets the sanitizer's own handler first");
  TempDir dir;
  const std::string path = dir.file("marker");
  ChildRun run = run_in_child([&] {
    qz_os_init();
    if (qz_os_crash_marker_open(path.c_str()) != 0) _exit(90);
    // The second marker replaces the first. The file must hold just its 11 bytes, so nothing of
    // "level 1" may be written before or beside it.
    qz_os_crash_marker_set("level 1", 7);
    qz_os_crash_marker_set("menu: items", 11);
    read_null();
  });
  EXPECT_EQ(run.exit_code, 139);
  EXPECT_EQ(read_file(path), "menu: items");
}

// ---- Signal stacks and stack bounds --------------------------------------------------------

bool inside(const QzStackBounds& b, const void* p) {
  // A stack runs down from base, which is one past its highest byte, to limit, its lowest usable
  // one. dealloc may lie lower still, where a guard area belongs to the stack.
  return b.dealloc <= b.limit && p >= b.limit && p < b.base;
}

TEST(CrashStacks, EachThreadHasItsOwnSignalStackAndBounds) {
  qz_os_init();
  int local = 0;
  const QzStackBounds main_bounds = qz_os_stack_bounds();
  EXPECT_TRUE(inside(main_bounds, &local)) << "the main thread's bounds default to its stack";

  // The thread fills this in and the test reads it after the join, so it needs no lock.
  struct Seen {
    int first, second;
    QzStackBounds bounds;
    bool local_inside;
    stack_t alt;
  } seen{};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void* arg) -> void* {
                  auto* s = static_cast<Seen*>(arg);
                  s->first = qz_os_thread_signal_stack();
                  // The second call must succeed as well, so a thread may ask for its signal stack
                  // when it already has one.
                  s->second = qz_os_thread_signal_stack();
                  s->bounds = qz_os_stack_bounds();
                  int here = 0;
                  s->local_inside = inside(s->bounds, &here);
                  // A null first argument changes nothing and just reads back the signal stack in
                  // use.
                  sigaltstack(nullptr, &s->alt);
                  return nullptr;
                },
                &seen),
            0);
  pthread_join(thread, nullptr);
  EXPECT_EQ(seen.first, 0);
  EXPECT_EQ(seen.second, 0);
  EXPECT_TRUE(seen.local_inside);
  EXPECT_NE(seen.bounds.base, main_bounds.base);
  EXPECT_EQ(seen.alt.ss_flags & SS_DISABLE, 0) << "the thread has an alternate signal stack";
  EXPECT_GE(seen.alt.ss_size, 64u << 10);
  stack_t main_alt;
  sigaltstack(nullptr, &main_alt);
  EXPECT_NE(main_alt.ss_sp, seen.alt.ss_sp);

  // What a coroutine switch does: name another stack, then put the thread's own back whole.
  qz_os_stack_bounds_set(reinterpret_cast<void*>(0x20000), reinterpret_cast<void*>(0x10000));
  QzStackBounds coro = qz_os_stack_bounds();
  EXPECT_EQ(coro.base, reinterpret_cast<void*>(0x20000));
  EXPECT_EQ(coro.limit, reinterpret_cast<void*>(0x10000));
  EXPECT_EQ(coro.dealloc, reinterpret_cast<void*>(0x10000));
  // Setting two pointers loses the thread's own dealloc, as the check above shows, so the saved
  // structure is needed to put back all three. Later reports on this thread depend on it.
  qz_os_stack_bounds_restore(main_bounds);
  QzStackBounds back = qz_os_stack_bounds();
  EXPECT_EQ(back.base, main_bounds.base);
  EXPECT_EQ(back.limit, main_bounds.limit);
  EXPECT_EQ(back.dealloc, main_bounds.dealloc);
}

TEST(CrashDescribe, NamesTheModuleAndTheOffsetFromItsBase) {
  SKIP_UNDER_SANITIZER("the sanitizer's interceptors stand in for the C library's functions it names");
  char buf[160];
  const uintptr_t fn = address_of(reinterpret_cast<void*>(&read_null));
  describe(buf, fn);
  char expected[160];
  snprintf(expected, sizeof expected, "0x%08llx (%s+0x%llx)", static_cast<unsigned long long>(fn),
           program_invocation_short_name, static_cast<unsigned long long>(fn - image_base()));
  EXPECT_STREQ(buf, expected);
  describe(buf, address_of(reinterpret_cast<void*>(&write)));
  // write comes from the shared C library, so the name given must be that module's and not the
  // program's.
  EXPECT_NE(strstr(buf, " (libc.so"), nullptr) << buf;
  // This address is in no loaded module, so it is printed alone, padded to eight digits.
  describe(buf, 0x1000);
  EXPECT_STREQ(buf, "0x00001000");
}

}  // namespace
