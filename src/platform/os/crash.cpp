// Crash and abort reports on standard error. The handlers run on the thread that faulted or
// aborted (on that thread's alternate signal stack) and write every line with write(2) from stack
// buffers, so that they work with the heap or the stdio locks broken. Memory that the report reads
// on its own account (stack words, frame records, pointers) is probed first through a pipe: a
// write(2) of an unreadable address fails with EFAULT instead of faulting.
#include "platform/os/crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include "platform/diag/diag.h"
#include "platform/os/memory.h"
#include "platform/os/terminal.h"

void (*qz_os_fault_note)(uintptr_t address) = nullptr;
void (*qz_os_crash_cleanup)() = nullptr;
uintptr_t (*qz_os_bad_call)(uintptr_t target) = nullptr;

// The calling thread's own stack bounds, and the running coroutine's when one runs (the coroutine
// switch in coroutine_switch.S sets that pointer by name: C linkage, initial-exec).
namespace {
[[gnu::tls_model("initial-exec")]] thread_local QzStackBounds own_stack_bounds = {};
}  // namespace
__thread const QzStackBounds* qz_os_stack_bounds_running = nullptr;

namespace {

constexpr int kCrashExitCode = 139;
constexpr int kAbortExitCode = 3;
constexpr int kMaxUnwoundFrames = 40;
constexpr int kMaxAbortFrames = 32;
constexpr int kMaxChainFrames = 24;
constexpr unsigned long kMaxScannedWords = 256;
constexpr int kMaxScanPrinted = 12;
constexpr unsigned kWatchdogSeconds = 5;
constexpr size_t kSignalStackSize = 512 * 1024;  // the clean-up hook runs on it too
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// In the fuzzing build a fault or an abort is the sanitizers' and the fuzzer's to report: they
// write the input out as an artifact, where these handlers would end the process first. Only the
// diversion of a call through a guest code address without a body stays.
#ifdef VANTREL_FUZZ
constexpr bool kFaultsToSanitizers = true;
#else
constexpr bool kFaultsToSanitizers = false;
#endif

char crash_build[96];
char crash_note[256];
std::atomic<int> crashing{0};
std::atomic<int> cleanup_started{0};
// A fault report has begun: an abort raised during it (say by the clean-up hook) ends like the crash.
std::atomic<int> fault_reported{0};
bool handlers_installed = false;
bool abort_installed = false;
uintptr_t image_start = 0, image_end = 0;
struct sigaction previous_action[NSIG];
int probe_pipe[2] = {-1, -1};
std::atomic_flag probe_busy = ATOMIC_FLAG_INIT;

// Where this thread's fault handler stands. A fault while it unwinds for its own report (a broken
// stack can make the unwinder fault) is not unwound again.
enum HandlerPhase : int { kIdle, kUnwinding, kReporting };
[[gnu::tls_model("initial-exec")]] thread_local int handler_phase = kIdle;

// The calling thread's alternate signal stack, released when the thread ends.
struct SignalStack {
  void* mapping = nullptr;
  size_t size = 0;
  ~SignalStack() {
    if (!mapping) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(mapping, size);
  }
};
thread_local SignalStack signal_stack;

void write_all(const char* p, size_t len) {
  while (len > 0) {
    ssize_t w = write(STDERR_FILENO, p, len);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    len -= static_cast<size_t>(w);
  }
}

void* ptr(uintptr_t v) { return reinterpret_cast<void*>(v); }

// Reads len bytes back from the probe pipe into dst, or discards them when dst is null.
bool drain_probe(char* dst, size_t len) {
  char sink[64];
  while (len > 0) {
    size_t want = dst || len < sizeof sink ? len : sizeof sink;
    ssize_t r = read(probe_pipe[0], dst ? dst : sink, want);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (dst) dst += r;
    len -= static_cast<size_t>(r);
  }
  return true;
}

// Copies n bytes (at most PIPE_BUF) from src without faulting; false when any of them is not
// committed readable memory (unmapped, reserved only, or a guard page).
bool safe_copy(void* dst, uintptr_t src, size_t n) {
  if (probe_pipe[1] < 0) return false;
  while (probe_busy.test_and_set(std::memory_order_acquire)) {
  }
  ssize_t w;
  // The system call itself, not the C library's write: the bytes are raw memory (another frame's
  // stack, a guard page), which a sanitizer's write would check as an object and report.
  do w = syscall(SYS_write, probe_pipe[1], ptr(src), n);
  while (w < 0 && errno == EINTR);
  bool ok = false;
  if (w == static_cast<ssize_t>(n)) ok = drain_probe(static_cast<char*>(dst), n);
  else if (w > 0) drain_probe(nullptr, static_cast<size_t>(w));
  probe_busy.clear(std::memory_order_release);
  return ok;
}

struct ExceptionName {
  unsigned code;
  const char* name;
};

constexpr ExceptionName kExceptions[] = {
    {0x80000002u, "datatype misalignment"},   {0xC0000005u, "access violation"},
    {0xC0000006u, "in-page error"},           {0xC000001Du, "illegal instruction"},
    {0xC000008Cu, "array bounds exceeded"},   {0xC000008Eu, "float divide by zero"},
    {0xC0000090u, "float invalid operation"}, {0xC0000094u, "integer divide by zero"},
    {0xC0000095u, "integer overflow"},        {0xC0000096u, "privileged instruction"},
    {0xC00000FDu, "stack overflow"},
};

// The exception code a processor fault stands for, as the report names it.
unsigned exception_code(int sig, int si_code) {
  switch (sig) {
    case SIGSEGV: return 0xC0000005u;
    case SIGBUS: return si_code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGILL: return si_code == ILL_PRVOPC ? 0xC0000096u : 0xC000001Du;
    default: break;
  }
  switch (si_code) {
    case FPE_INTDIV: return 0xC0000094u;
    case FPE_INTOVF: return 0xC0000095u;
    case FPE_FLTDIV: return 0xC000008Eu;
    case FPE_FLTINV: return 0xC0000090u;
    case FPE_FLTSUB: return 0xC000008Cu;
    case FPE_FLTOVF: return 0xC0000091u;
    case FPE_FLTUND: return 0xC0000093u;
    case FPE_FLTRES: return 0xC000008Fu;
    default: return 0xC00002B4u;  // several or undiagnosed float faults
  }
}

const char* exception_name(unsigned code) {
  for (const auto& e : kExceptions)
    if (e.code == code) return e.name;
  return nullptr;
}

// Module label and offset of a code address: "exe" for the program's own image, the module's
// path for others, "?" (offset from 0) when no module contains it.
const char* module_of(uintptr_t pc, uintptr_t* base) {
  if (pc >= image_start && pc < image_end) {
    *base = image_start;
    return "exe";
  }
  Dl_info dl{};
  if (pc && dladdr(ptr(pc), &dl) && dl.dli_fname && *dl.dli_fname && dl.dli_fbase) {
    *base = reinterpret_cast<uintptr_t>(dl.dli_fbase);
    return dl.dli_fname;
  }
  *base = 0;
  return "?";
}

struct FrameWalk {
  uintptr_t fault_pc;
  bool reached;
  int count;
  uintptr_t pc[kMaxUnwoundFrames];
};

// Collects the frames from the faulting one on: libgcc unwinds through the handler and the signal
// frame first. A frame without unwind information is the last one it reports.
_Unwind_Reason_Code collect_frame(struct _Unwind_Context* context, void* arg) {
  auto* walk = static_cast<FrameWalk*>(arg);
  int before_insn = 0;
  uintptr_t pc = _Unwind_GetIPInfo(context, &before_insn);
  if (!walk->reached) {
    if (pc != walk->fault_pc) return _URC_NO_REASON;
    walk->reached = true;
  }
  if (pc == 0) return _URC_END_OF_STACK;
  walk->pc[walk->count++] = pc;
  return walk->count < kMaxUnwoundFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

_Unwind_Reason_Code count_frame(struct _Unwind_Context*, void* arg) {
  ++*static_cast<int*>(arg);
  return _URC_NO_REASON;
}

void print_unwound_frames(uintptr_t fault_pc) {
  FrameWalk walk{};
  walk.fault_pc = fault_pc;
  _Unwind_Backtrace(collect_frame, &walk);
  if (!walk.reached && fault_pc != 0) walk.pc[walk.count++] = fault_pc;  // the unwinder lost the signal frame
  for (int i = 0; i < walk.count; ++i) {
    uintptr_t base = 0;
    // A library's path is a name from outside: escaped, it writes no line of its own (a mark).
    char label[320];
    qzdiag_escape_into(module_of(walk.pc[i], &base), label, sizeof label);
    qz_os_report("qzpc:   frame %d: %p %s+0x%lx\n", i, ptr(walk.pc[i]), label,
                 static_cast<unsigned long>(static_cast<uint32_t>(walk.pc[i] - base)));
  }
}

// The chain of saved frame pointers from rbp.
void print_frame_chain(uintptr_t fp) {
  int printed = 0;
  while (fp != 0 && (fp & 7) == 0) {
    uint64_t record[2];  // saved frame pointer, return address
    if (!safe_copy(record, fp, sizeof record)) return;
    char where[160];
    describe(where, record[1]);
    qz_os_report("qzpc:   frame %d: ret %s\n", printed++, where);
    uintptr_t next = record[0];
    if (next <= fp || (next & 7) != 0 || printed >= kMaxChainFrames) return;
    fp = next;
  }
}

// Words on the stack that point into the program's own readable image: likely return addresses.
void scan_stack(uintptr_t sp) {
  int printed = 0;
  for (unsigned long i = 0; i < kMaxScannedWords && printed < kMaxScanPrinted; ++i) {
    uint64_t word;
    if (!safe_copy(&word, sp + i * 8, sizeof word)) return;
    if (word <= 4095 || word < image_start || word >= image_end) continue;
    uint8_t byte;
    if (!safe_copy(&byte, word, 1)) continue;
    char where[160];
    describe(where, word);
    qz_os_report("qzpc:   stack[%lu]: %s\n", i, where);
    ++printed;
  }
}

// One line for the terminal the player started from, when the log has taken standard error.
void terminal_notice(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void terminal_notice(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  qz_os_terminal_write(buf);
}

void watchdog_expired(int) { _exit(kCrashExitCode); }

// Gives the clean-up hook (once per process) 5 seconds; a timer signal ends the process after
// that. No thread is started: this runs inside a signal handler.
void run_cleanup() {
  void (*hook)() = qz_os_crash_cleanup;
  if (!hook || cleanup_started.exchange(1)) return;
  struct sigaction sa {};
  sa.sa_handler = watchdog_expired;
  sa.sa_flags = SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  alarm(kWatchdogSeconds);
  hook();
  alarm(0);
}

// Hands a signal back to whatever handled it before: the fault recurs under that action when the
// instruction runs again; a signal sent by a process is raised again.
void pass_on(int sig, const siginfo_t* info) {
  sigaction(sig, &previous_action[sig], nullptr);
  if (info->si_code <= 0) raise(sig);
}

void print_exception_line(unsigned code, uintptr_t pc, uintptr_t sp, unsigned long access, uintptr_t data) {
  uint64_t words[4] = {};
  for (int i = 0; i < 4; ++i) safe_copy(&words[i], sp + 8 * i, 8);
  qz_os_report("qzpc: exception %08lx at %p, rsp %p, info %p %p, stack %p %p %p %p\n",
               static_cast<unsigned long>(code), ptr(pc), ptr(sp), ptr(access), ptr(data), ptr(words[0]),
               ptr(words[1]), ptr(words[2]), ptr(words[3]));
}

[[noreturn]] void second_exception(unsigned code, uintptr_t pc) {
  qz_os_report("qzpc: second exception %08lx at %p inside the crash handler\n", static_cast<unsigned long>(code),
               ptr(pc));
  _exit(kCrashExitCode);
}

// Standard output holds at most the unfinished line of the game's console: it goes out ahead of
// the report. Only when no other thread is inside stdio (a held lock is left alone rather than
// waited for inside a signal handler).
void flush_stdout_if_free() {
  if (ftrylockfile(stdout) != 0) return;
  fflush_unlocked(stdout);
  funlockfile(stdout);
}

// An indirect call or jump (FF /2, FF /4) at pc: where it goes and how long it is.
struct IndirectBranch {
  uintptr_t target;
  unsigned length;
  bool is_call;
};

// Decodes the branch at pc with its register, memory or rip-relative operand (a prefix byte,
// ModRM, SIB and displacement). Only called for the instruction that just faulted, so its bytes and
// its memory operand are readable; the operand is still read through the probe.
bool decode_indirect_branch(uintptr_t pc, const greg_t* r, IndirectBranch* out) {
  static const int kRegs[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                                REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
  uint8_t op[16] = {};
  if (!safe_copy(op, pc, sizeof op) && !safe_copy(op, pc, 8)) return false;
  unsigned i = 0, rex = 0;
  if ((op[0] & 0xF0) == 0x40) rex = op[i++];
  if (op[i] != 0xFF) return false;
  const unsigned modrm = op[i + 1], mod = modrm >> 6, reg = (modrm >> 3) & 7u;
  if (reg != 2 && reg != 4) return false;
  i += 2;
  const unsigned rex_b = (rex & 1u) << 3, rex_x = (rex & 2u) << 2;
  if (mod == 3) {
    *out = {static_cast<uintptr_t>(r[kRegs[(modrm & 7u) | rex_b]]), i, reg == 2};
    return true;
  }
  uintptr_t ea = 0;
  bool rip_relative = false;
  if ((modrm & 7u) == 4) {  // SIB
    const unsigned sib = op[i++], scale = sib >> 6, index = ((sib >> 3) & 7u) | rex_x, base = (sib & 7u) | rex_b;
    if (index != 4) ea += static_cast<uintptr_t>(r[kRegs[index]]) << scale;
    if ((base & 7u) == 5 && mod == 0) {
      int32_t d;
      memcpy(&d, op + i, 4);
      i += 4;
      ea += static_cast<uintptr_t>(static_cast<intptr_t>(d));
    } else {
      ea += static_cast<uintptr_t>(r[kRegs[base]]);
    }
  } else if (mod == 0 && (modrm & 7u) == 5) {
    rip_relative = true;
  } else {
    ea = static_cast<uintptr_t>(r[kRegs[(modrm & 7u) | rex_b]]);
  }
  if (mod == 1) {
    ea += static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int8_t>(op[i++])));
  } else if (mod == 2 || rip_relative) {
    int32_t d;
    memcpy(&d, op + i, 4);
    i += 4;
    ea += static_cast<uintptr_t>(static_cast<intptr_t>(d));
  }
  if (rip_relative) ea += pc + i;
  uint64_t target;
  if (i > sizeof op || !safe_copy(&target, ea, sizeof target)) return false;
  *out = {static_cast<uintptr_t>(target), i, reg == 2};
  return true;
}

// Runs the bad-call hook's host function in place of the branch: as if the call had reached it
// (its return address pushed; a jump leaves the stack as it is), with the target in r11.
bool divert_bad_call(ucontext_t* uc, uintptr_t pc, const IndirectBranch& b) {
  uintptr_t (*hook)(uintptr_t) = qz_os_bad_call;
  const uintptr_t entry = hook ? hook(b.target) : 0;
  if (!entry) return false;
  greg_t* r = uc->uc_mcontext.gregs;
  if (b.is_call) {
    r[REG_RSP] -= 8;
    const uint64_t ret = pc + b.length;
    memcpy(reinterpret_cast<void*>(r[REG_RSP]), &ret, sizeof ret);
  }
  r[REG_R11] = static_cast<greg_t>(b.target);
  r[REG_RIP] = static_cast<greg_t>(entry);
  return true;
}

void crash_handler(int sig, siginfo_t* info, void* raw_context) {
  const int saved_errno = errno;
  if (info->si_code <= 0) {  // sent by kill() or raise(): not a processor exception
    pass_on(sig, info);
    errno = saved_errno;
    return;
  }
  const unsigned code = exception_code(sig, info->si_code);
  const greg_t* r = static_cast<const ucontext_t*>(raw_context)->uc_mcontext.gregs;
  const auto pc = static_cast<uintptr_t>(r[REG_RIP]);
  const auto sp = static_cast<uintptr_t>(r[REG_RSP]);
  const char* name = exception_name(code);
  if (!name) {
    if (code >= 0xC0000000u)
      qz_os_report("qzpc: unhandled exception %08lx at %p\n", static_cast<unsigned long>(code), ptr(pc));
    pass_on(sig, info);
    errno = saved_errno;
    return;
  }
  // Access kind as the exception's first word: 0 read, 1 write (page-fault error bit 1),
  // 8 execute (the fault is at the instruction pointer); the second word is the data address.
  // A general-protection fault (a non-canonical address, say) carries no address: all ones then,
  // rather than a 0 that would read as a null pointer.
  const bool memory = sig == SIGSEGV || sig == SIGBUS;
  uintptr_t data = memory ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  if (sig == SIGSEGV && info->si_code == SI_KERNEL) data = ~uintptr_t{0};
  unsigned long access = 0;
  if (memory) access = data == pc ? 8 : (r[REG_ERR] & 2) ? 1 : 0;
  // A call through a guest code address without a body (0xDEAD in its top bits, so not
  // canonical) faults at the call instruction itself: when that is an indirect call or jump, its
  // operand names the address. The bad-call hook may then run a host function in the call's place.
  if (data == ~uintptr_t{0}) {
    auto* uc = static_cast<ucontext_t*>(raw_context);
    IndirectBranch b{};
    if (decode_indirect_branch(pc, uc->uc_mcontext.gregs, &b)) {
      data = b.target;
      access = 8;
      if (handler_phase == kIdle && divert_bad_call(uc, pc, b)) {
        errno = saved_errno;
        return;
      }
    }
  }
  if (kFaultsToSanitizers) {
    pass_on(sig, info);
    errno = saved_errno;
    return;
  }
  if (handler_phase == kUnwinding) {  // this thread's report faulted before it got anywhere
    print_exception_line(code, pc, sp, access, data);
    second_exception(code, pc);
  }
  handler_phase = kUnwinding;
  fault_reported.store(1);
  flush_stdout_if_free();
  qz_os_crash_marker_write();
  print_exception_line(code, pc, sp, access, data);
  if (crash_build[0]) qz_os_report("qzpc: build %s\n", crash_build);
  if (crash_note[0]) qz_os_report("qzpc: context: %.256s\n", crash_note);
  const QzStackBounds b = qz_os_stack_bounds();
  qz_os_report("qzpc:   TIB stack base %p limit %p dealloc %p\n", b.base, b.limit, b.dealloc);
  print_unwound_frames(pc);
  handler_phase = kReporting;

  if (crashing.exchange(1)) second_exception(code, pc);

  char where[160];
  describe(where, pc);
  qz_os_report("qzpc: CRASH %s (0x%08lx) at %s\n", name, static_cast<unsigned long>(code), where);
  terminal_notice("qzpc: CRASH %s (0x%08lx) at %s; the log has the report\n", name, static_cast<unsigned long>(code),
                  where);
  if (code == 0xC0000005u || code == 0xC0000006u) {
    qz_os_report("qzpc:   %s of address 0x%08llx\n", access == 0 ? "read" : access == 1 ? "write" : "execute",
                 static_cast<unsigned long long>(data));
    if (qz_os_fault_note) qz_os_fault_note(data);
  }
  auto u = [&](int reg) { return static_cast<unsigned long long>(r[reg]); };
  qz_os_report("qzpc:   rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx rsi=%016llx rdi=%016llx rbp=%016llx rsp=%016llx\n",
               u(REG_RAX), u(REG_RBX), u(REG_RCX), u(REG_RDX), u(REG_RSI), u(REG_RDI), u(REG_RBP), u(REG_RSP));
  qz_os_report("qzpc:   r8=%016llx r9=%016llx r10=%016llx r11=%016llx r12=%016llx r13=%016llx r14=%016llx r15=%016llx\n",
               u(REG_R8), u(REG_R9), u(REG_R10), u(REG_R11), u(REG_R12), u(REG_R13), u(REG_R14), u(REG_R15));
  print_frame_chain(static_cast<uintptr_t>(r[REG_RBP]));
  scan_stack(sp);
  run_cleanup();
  _exit(kCrashExitCode);
}

void abort_handler(int) {
  flush_stdout_if_free();
  void* frames[kMaxAbortFrames + 1];
  int n = backtrace(frames, kMaxAbortFrames + 1);
  qz_os_report("qzpc: abort()\n");
  terminal_notice("qzpc: abort(): the run ended on an error; the log has the report\n");
  for (int i = 1; i < n; ++i)
    qz_os_report("qzpc:   abort frame %u: exe+0x%llx\n", static_cast<unsigned>(i - 1),
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]) - image_start));
  const int exit_code = fault_reported.load() ? kCrashExitCode : kAbortExitCode;
  crashing.store(1);
  run_cleanup();
  _exit(exit_code);
}

// What both handlers need before any fault: the image range, the unwinders loaded (backtrace()
// loads its library on first use), the probe pipe and the abort handler.
void prepare_reports() {
  if (abort_installed) return;
  abort_installed = true;
  qz_os_image_range(&image_start, &image_end);
  void* warm[4];
  backtrace(warm, 4);
  int depth = 0;
  _Unwind_Backtrace(count_frame, &depth);
  if (pipe2(probe_pipe, O_CLOEXEC | O_NONBLOCK) != 0) probe_pipe[0] = probe_pipe[1] = -1;
  if (kFaultsToSanitizers) return;

  struct sigaction sa {};
  sa.sa_handler = abort_handler;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGABRT, &sa, nullptr);
}

void default_stack_bounds() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  size_t size = 0, guard = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) {
    pthread_attr_getguardsize(&attr, &guard);
    auto* p = static_cast<char*>(low);
    own_stack_bounds = {p + size, p, p - guard};  // the guard lies below the usable stack
    qz_os_stack_bounds_running = nullptr;
  }
  pthread_attr_destroy(&attr);
}

}  // namespace

void qz_os_init() {
  if (handlers_installed) return;
  handlers_installed = true;
  // The host's error boxes and the C runtime's abort message and fault report are Windows
  // features; nothing here stands for them.
  prepare_reports();
  qz_os_thread_signal_stack();

  struct sigaction sa {};
  sa.sa_sigaction = crash_handler;
  // No signal is deferred: a fault inside the report must enter the handler again, which ends
  // the process with the second-exception line.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFaultSignals) sigaction(sig, &sa, &previous_action[sig]);
}

int qz_os_thread_signal_stack() {
  if (signal_stack.mapping) return 0;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t usable = kSignalStackSize;
  long minimum = sysconf(_SC_MINSIGSTKSZ);
  if (minimum > 0 && usable < 4 * static_cast<size_t>(minimum)) usable = 4 * static_cast<size_t>(minimum);
  usable = (usable + page - 1) & ~(page - 1);
  const size_t total = usable + page;  // with a guard page below
  void* m = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE,
                 -1, 0);
  if (m == MAP_FAILED) return -1;
  if (mprotect(m, page, PROT_NONE) != 0) {
    int e = errno;
    munmap(m, total);
    errno = e;
    return -1;
  }
  stack_t ss{};
  ss.ss_sp = static_cast<char*>(m) + page;
  ss.ss_size = usable;
  if (sigaltstack(&ss, nullptr) != 0) {
    int e = errno;
    munmap(m, total);
    errno = e;
    return -1;
  }
  signal_stack.mapping = m;
  signal_stack.size = total;
  default_stack_bounds();
  return 0;
}

void qz_os_stack_bounds_set(void* base, void* limit) {
  own_stack_bounds = {base, limit, limit};
  qz_os_stack_bounds_running = nullptr;
}

void qz_os_stack_bounds_restore(const QzStackBounds& bounds) {
  own_stack_bounds = bounds;
  qz_os_stack_bounds_running = nullptr;
}

QzStackBounds qz_os_stack_bounds() {
  const QzStackBounds* running = qz_os_stack_bounds_running;
  return running ? *running : own_stack_bounds;
}

size_t qz_os_crash_build_set(const char* text) {
  if (!text || !*text) {
    crash_build[0] = 0;
    return 0;
  }
  size_t n = strnlen(text, sizeof crash_build - 1);
  memcpy(crash_build, text, n);
  crash_build[n] = 0;
  return n;
}

void qz_os_crash_note_set(const char* text) {
  size_t n = text ? strnlen(text, sizeof crash_note - 1) : 0;
  memset(crash_note, 0, sizeof crash_note);
  if (n) memcpy(crash_note, text, n);
}

void qz_os_abort() {
  // The box is shown here, before the abort: its handler runs where no dialog may be started.
  qz_os_show_ending("qzpc: the run ended on an error; the log has the report\n", "the run's end on an error", kAbortExitCode);
  prepare_reports();
  fflush(stdout);
  fflush(stderr);
  abort();
}

void describe(char* buffer, uintptr_t address) {
  Dl_info dl{};
  if (address && dladdr(ptr(address), &dl) && dl.dli_fname && dl.dli_fbase) {
    const char* base = strrchr(dl.dli_fname, '/');
    char name[100];
    qzdiag_escape_into(base ? base + 1 : dl.dli_fname, name, sizeof name);
    snprintf(buffer, 160, "0x%08llx (%s+0x%llx)", static_cast<unsigned long long>(address), name,
             static_cast<unsigned long long>(address - reinterpret_cast<uintptr_t>(dl.dli_fbase)));
  } else {
    snprintf(buffer, 160, "0x%08llx", static_cast<unsigned long long>(address));
  }
}

void qz_os_report(const char* fmt, ...) {
  const int saved_errno = errno;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) {
    size_t len = static_cast<size_t>(n);
    if (len >= sizeof buf) {  // a cut line still ends its line
      len = sizeof buf - 1;
      if (fmt[0] && fmt[strlen(fmt) - 1] == '\n') buf[len - 1] = '\n';
    }
    write_all(buf, len);
  }
  errno = saved_errno;
}
