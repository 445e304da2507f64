// Crash and abort reports on standard error. The handlers run on the thread that faulted or
// aborted and write with write(2) from stack buffers, so they work with the heap or stdio broken.
#include "platform/os/crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/os/memory.h"

void (*qz_os_fault_note)(uintptr_t address) = nullptr;
void (*qz_os_crash_cleanup)() = nullptr;

namespace {

char crash_build[96];
char crash_note[256];
std::atomic<int> crashing{0};
bool handlers_installed = false;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
  const char* p = buf;
  while (len > 0) {
    ssize_t w = write(STDERR_FILENO, p, len);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    len -= static_cast<size_t>(w);
  }
}

uintptr_t image_base() {
  uintptr_t start = 0, end = 0;
  qz_os_image_range(&start, &end);
  return start;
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

// The exception code a signal stands for; 0 for signals that are not reported.
unsigned exception_code(int sig, const siginfo_t* info) {
  switch (sig) {
    case SIGSEGV: return 0xC0000005u;
    case SIGBUS: return info->si_code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGILL: return info->si_code == ILL_PRVOPC ? 0xC0000096u : 0xC000001Du;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTINV: return 0xC0000090u;
        default: return 0xC0000090u;
      }
    default: return 0;
  }
}

const char* exception_name(unsigned code) {
  for (const auto& e : kExceptions)
    if (e.code == code) return e.name;
  return "?";
}

void run_cleanup() {
  if (!qz_os_crash_cleanup) return;
  // The renderer gets 5 seconds; SIGALRM keeps its default action, which ends the process.
  // A watchdog by alarm: no thread is created inside a handler.
  signal(SIGALRM, [](int) { _exit(139); });
  alarm(5);
  qz_os_crash_cleanup();
  alarm(0);
}

void crash_handler(int sig, siginfo_t* info, void* uc_raw) {
  auto* uc = static_cast<ucontext_t*>(uc_raw);
  const greg_t* r = uc->uc_mcontext.gregs;
  unsigned code = exception_code(sig, info);
  void* pc = reinterpret_cast<void*>(r[REG_RIP]);
  auto* sp = reinterpret_cast<const uint64_t*>(r[REG_RSP]);
  uintptr_t data = reinterpret_cast<uintptr_t>(info->si_addr);
  // Access kind: write from the page-fault error code, execute when the fault is at the PC.
  unsigned long access = (r[REG_ERR] & 2) ? 1 : 0;
  if (sig == SIGSEGV && data == static_cast<uintptr_t>(r[REG_RIP])) access = 8;

  say("qzpc: exception %08x at %p, rsp %p, info %p %p, stack %p %p %p %p\n", code, pc,
      static_cast<const void*>(sp), reinterpret_cast<void*>(access), reinterpret_cast<void*>(data),
      reinterpret_cast<void*>(sp[0]), reinterpret_cast<void*>(sp[1]), reinterpret_cast<void*>(sp[2]),
      reinterpret_cast<void*>(sp[3]));
  if (crash_build[0]) say("qzpc: build %s\n", crash_build);
  if (crash_note[0]) say("qzpc: context: %.256s\n", crash_note);

  if (crashing.exchange(1)) {
    say("qzpc: second exception %08x at %p inside the crash handler\n", code, pc);
    _exit(139);
  }
  char where[160];
  describe(where, reinterpret_cast<uintptr_t>(pc));
  say("qzpc: CRASH %s (0x%08x) at %s\n", exception_name(code), code, where);
  if (code == 0xC0000005u || code == 0xC0000006u) {
    say("qzpc:   %s of address 0x%08llx\n", access == 0 ? "read" : access == 1 ? "write" : "execute",
        static_cast<unsigned long long>(data));
    if (qz_os_fault_note) qz_os_fault_note(data);
  }
  say("qzpc:   rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx rsi=%016llx rdi=%016llx rbp=%016llx rsp=%016llx\n",
      (unsigned long long)r[REG_RAX], (unsigned long long)r[REG_RBX], (unsigned long long)r[REG_RCX],
      (unsigned long long)r[REG_RDX], (unsigned long long)r[REG_RSI], (unsigned long long)r[REG_RDI],
      (unsigned long long)r[REG_RBP], (unsigned long long)r[REG_RSP]);
  say("qzpc:   r8=%016llx r9=%016llx r10=%016llx r11=%016llx r12=%016llx r13=%016llx r14=%016llx r15=%016llx\n",
      (unsigned long long)r[REG_R8], (unsigned long long)r[REG_R9], (unsigned long long)r[REG_R10],
      (unsigned long long)r[REG_R11], (unsigned long long)r[REG_R12], (unsigned long long)r[REG_R13],
      (unsigned long long)r[REG_R14], (unsigned long long)r[REG_R15]);
  run_cleanup();
  _exit(139);
}

void abort_handler(int) {
  void* frames[33];
  int n = backtrace(frames, 33);
  uintptr_t base = image_base();
  say("qzpc: abort()\n");
  for (int i = 1; i < n; ++i)
    say("qzpc:   abort frame %u: exe+0x%llx\n", static_cast<unsigned>(i - 1),
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]) - base));
  crashing.store(1);
  run_cleanup();
  _exit(3);
}

void install_abort_handler() {
  struct sigaction sa {};
  sa.sa_handler = abort_handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGABRT, &sa, nullptr);
}

}  // namespace

void qz_os_init() {
  if (handlers_installed) return;
  handlers_installed = true;
  // A stack overflow into a guard page leaves no stack for the handler: give it its own.
  static char alt_stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);
  // backtrace() loads its unwinder on first use; do that now, not inside a handler.
  void* warm[1];
  backtrace(warm, 1);

  struct sigaction sa {};
  sa.sa_sigaction = crash_handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
  install_abort_handler();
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
  if (!handlers_installed) install_abort_handler();
  fflush(stdout);
  fflush(stderr);
  abort();
}

void describe(char* buffer, uintptr_t address) {
  Dl_info dl{};
  if (dladdr(reinterpret_cast<void*>(address), &dl) && dl.dli_fname && dl.dli_fbase) {
    const char* name = strrchr(dl.dli_fname, '/');
    name = name ? name + 1 : dl.dli_fname;
    snprintf(buffer, 160, "0x%08llx (%s+0x%llx)", static_cast<unsigned long long>(address), name,
             static_cast<unsigned long long>(address - reinterpret_cast<uintptr_t>(dl.dli_fbase)));
  } else {
    snprintf(buffer, 160, "0x%08llx", static_cast<unsigned long long>(address));
  }
}
