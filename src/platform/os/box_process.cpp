// The run's box processes: each writes its own id, just after its fork, into a page it shares with
// the run; the run's end sends them SIGTERM and waits for them.
#include "platform/os/box_process.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <new>

namespace {

constexpr int kSlots = 8;
constexpr long kEndPollNs = 5000000;  // 5 ms between looks at the processes still up
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// A box process: the forking thread's id in the high half, the process's id in the low; 0 when
// free. The page is shared with every process forked since, so that a process's own write is the
// run's; a slot of a process that is not the run's child (a child's child) is passed over.
std::atomic<uint64_t>* slots = nullptr;
pthread_once_t once = PTHREAD_ONCE_INIT;
// Copied into the forked process with the thread: whether the fork is a box's, the run's pid and
// the forking thread's id.
thread_local int scope_depth = 0;
thread_local pid_t scope_parent = 0;
thread_local pid_t scope_thread = 0;

pid_t pid_of(uint64_t word) { return pid_t(uint32_t(word)); }
pid_t thread_of(uint64_t word) { return pid_t(uint32_t(word >> 32)); }

// In the forked process, before fork() returns there: only async-signal-safe calls.
void in_box_process() {
  if (scope_depth == 0) return;
  scope_depth = 0;  // what this process forks in turn is its own
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTERM, &standard, nullptr);
  sigaction(SIGINT, &standard, nullptr);
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  sigprocmask(SIG_UNBLOCK, &quit, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != scope_parent) _exit(1);  // the run ended before the signal was set
  if (!slots) return;
  const uint64_t word = uint64_t(uint32_t(scope_thread)) << 32 | uint32_t(getpid());
  for (int i = 0; i < kSlots; ++i) {
    uint64_t free = 0;
    if (slots[i].compare_exchange_strong(free, word)) return;
  }
}

void set_up() {
  void* page = mmap(nullptr, sizeof(std::atomic<uint64_t>) * kSlots, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                    -1, 0);
  if (page != MAP_FAILED) slots = new (page) std::atomic<uint64_t>[kSlots]();
  pthread_atfork(nullptr, nullptr, in_box_process);
}

// Whether `pid` is a child of this process that has not ended yet.
bool running_child(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;  // not ours, or reaped
  return info.si_pid != pid;  // else it has ended and waits to be reaped
}

}  // namespace

void qz_os_box_process_begin() {
  pthread_once(&once, set_up);
  if (scope_depth++ > 0) return;
  scope_parent = getpid();
  scope_thread = pid_t(syscall(SYS_gettid));
  // Slots of processes that are gone without their scope's end (a process that forked the run
  // and ended) are freed.
  if (!slots) return;
  for (int i = 0; i < kSlots; ++i) {
    uint64_t word = slots[i].load();
    if (word && kill(pid_of(word), 0) != 0) slots[i].compare_exchange_strong(word, 0);
  }
}

void qz_os_box_process_end() {
  if (scope_depth <= 0 || --scope_depth > 0 || !slots) return;
  // The box's process was waited for: its slot is free.
  for (int i = 0; i < kSlots; ++i) {
    uint64_t word = slots[i].load();
    if (word && thread_of(word) == scope_thread) slots[i].compare_exchange_strong(word, 0);
  }
}

void qz_os_box_processes_end() {
  if (!slots) return;
  for (long waited = 0;; waited += kEndPollNs) {
    bool up = false;
    for (int i = 0; i < kSlots; ++i) {
      const pid_t pid = pid_of(slots[i].load());
      if (pid <= 0 || !running_child(pid)) continue;
      kill(pid, SIGTERM);
      up = true;
    }
    if (!up || waited >= long(kBoxProcessEndMs) * 1000000) return;
    timespec pause{0, kEndPollNs};
    nanosleep(&pause, nullptr);
  }
}
