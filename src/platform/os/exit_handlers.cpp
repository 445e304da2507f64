// Named exit handlers: each one is registered through on_exit with a slot of its own (glibc keeps
// atexit's and on_exit's handlers in one list, so the order is the registrations' order as ever),
// and the slot's trampoline says the handler's start and end in a testing run.
#include "platform/os/exit_handlers.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/os/clock.h"
#include "platform/os/quit.h"

namespace {

struct Slot {
  void (*plain)();
  void (*with_code)(int, void*);
  void* arg;
  const char* name;
  bool closing;
};

constexpr int kSlots = 64;
Slot slots[kSlots];
std::atomic<int> used{0};
std::atomic<bool> on{false};
// The log's closing line has been reached: the trace says nothing more.
std::atomic<bool> closed{false};
// The first handler has started.
std::atomic<bool> begun{false};

bool traced() { return on.load() && !closed.load(); }

// Mend: threads that libraries run at the lowest priority (SDL's audio device watcher, the GL
// driver's shader cache writer) were stopped and joined at exit at that priority, and the last of
// them tore the process down at it: on a loaded machine the end took a minute past the log's last
// line, the window and the save folders' locks held all the while. From the first exit handler on
// they run at the priority of the thread that ends the run, where the system lets it.
void raise_lower_threads() {
  const pid_t self = gettid();
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, id_t(self));
  if (own == -1 && errno != 0) return;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  while (const dirent* e = readdir(tasks)) {
    const long tid = strtol(e->d_name, nullptr, 10);
    if (tid <= 0 || tid == self) continue;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(tid));
    if (nice > own && errno == 0) setpriority(PRIO_PROCESS, id_t(tid), own);  // refused without the right
  }
  closedir(tasks);
}

void run(int code, void* arg) {
  const Slot& s = *static_cast<const Slot*>(arg);
  if (!begun.exchange(true)) raise_lower_threads();
  if (!traced()) {
    if (s.closing) closed.store(true);
    if (s.plain) s.plain();
    else s.with_code(code, s.arg);
    return;
  }
  if (s.closing) {
    qz_os_quit_line("qzpc: exit handler %s starts; it closes the log\n", s.name);
    closed.store(true);
    s.plain();
    return;
  }
  qz_os_quit_line("qzpc: exit handler %s starts\n", s.name);
  const uint64_t t0 = qz_os_now_ns();
  if (s.plain) s.plain();
  else s.with_code(code, s.arg);
  qz_os_quit_line("qzpc: exit handler %s ended after %llu ms\n", s.name,
                  static_cast<unsigned long long>((qz_os_now_ns() - t0) / 1000000));
}

int add(const Slot& s) {
  const int i = used.fetch_add(1);
  if (i >= kSlots) {
    // More handlers than slots: registered untraced.
    return s.plain ? atexit(s.plain) : on_exit(s.with_code, s.arg);
  }
  slots[i] = s;
  return on_exit(run, &slots[i]);
}

}  // namespace

void qz_os_exit_trace_set(bool trace) { on.store(trace); }

namespace {
std::atomic<const char*> sFault{nullptr};
}  // namespace

void qz_os_exit_fault(const char* why) { sFault.store(why); }
const char* qz_os_exit_faulted() { return sFault.load(); }

int qz_os_at_exit(void (*handler)(), const char* name) { return add({handler, nullptr, nullptr, name, false}); }

int qz_os_on_exit(void (*handler)(int code, void* arg), void* arg, const char* name) {
  return add({nullptr, handler, arg, name, false});
}

int qz_os_at_exit_closing(void (*handler)(), const char* name) { return add({handler, nullptr, nullptr, name, true}); }
