// Named exit handlers: each one is registered through on_exit with a slot of its own (glibc keeps
// atexit's and on_exit's handlers in one list, so the order is the registrations' order as ever),
// and the slot's trampoline says the handler's start and end in a testing run.
#include "platform/os/exit_handlers.h"

#include <atomic>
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

bool traced() { return on.load() && !closed.load(); }

void run(int code, void* arg) {
  const Slot& s = *static_cast<const Slot*>(arg);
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

int qz_os_at_exit(void (*handler)(), const char* name) { return add({handler, nullptr, nullptr, name, false}); }

int qz_os_on_exit(void (*handler)(int code, void* arg), void* arg, const char* name) {
  return add({nullptr, handler, arg, name, false});
}

int qz_os_at_exit_closing(void (*handler)(), const char* name) { return add({handler, nullptr, nullptr, name, true}); }
