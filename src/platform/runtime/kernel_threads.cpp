// Console kernel threads and counting semaphores. Every console thread is a coroutine on the main
// host thread; exactly one runs, and control passes to another only inside a kernel call: a
// blocking call, an exit, or a preemption point where a READY thread of strictly better priority
// is waiting. Every decision scans the thread table; there are no queues.
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/os/clock.h"
#include "platform/os/terminal.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel_internal.h"
#include "platform/runtime/registry.h"
#include "platform/os/quit.h"

// Keeps the guest's threads in one fixed table of coroutines and its semaphores in another, with
// kt_cur naming the slot that has control. A typical call that may switch starts with kt_enter_at,
// changes the tables and ends with kt_leave or kt_switch_away; its twin that starts with
// kt_ensure_started makes the same change and keeps control. kt_switch_away expects the running
// thread to be out of RUN already, and services timers and idles until best_ready finds a thread.
// Waits end through kt_make_ready, whose result the blocked call returns once its thread runs
// again. Slot 0 of both tables stays empty, so 0 can mean none.
KtThread kt_threads[kKtMaxThreads + 1];
KtSema kt_semas[kKtMaxSemas + 1];

int kt_cur = 0;
int kt_inited = 0;
// The last stamp handed out. Stamps only grow, so the smaller of two belongs to the thread that
// has queued longer.
uint64_t kt_order = 0;
// Stops preemption in kt_leave only. A thread that blocks while this is set still hands over
// control, because kt_switch_away does not look at it.
int kt_dispatch_disabled = 0;
// Set by kt_service_timers while handlers and callbacks run. Meanwhile kt_leave returns at once, a
// nested timer service is skipped, and blocking is fatal.
int kt_in_intr = 0;

namespace {

constexpr int kWhyFrames = 10;
// In host time: the boot thread's waits of up to 0.4 ms are not reported.
constexpr uint64_t kWhyBlockedNs = 400000;

// Why the boot thread slept and who woke it, for the QZPC_KT_WHY report.
struct WhyNote {
  const void* sleep_ra;
  void* backtrace[kWhyFrames];
  int frames;
  const void* wake_ra;
  int wake_intr;
};
// Indexed by thread id. Sleeps and wakeups fill the entry of whichever thread they concern, but
// the report prints only entry 1.
WhyNote why_notes[kKtMaxThreads + 1];

struct Switches {
  bool read = false;
  bool calls = false;  // QZPC_KT_CALLS given
  uint64_t calls_lo = 0, calls_hi = 0;
  bool trace = false;
  bool why = false;
  bool dump = false;
  bool fpu_log = false;
};

// Reads the environment on the first call and keeps the answer for the run. "120-180" traces flips
// 120 to 180, "120" only flip 120, and "120-" also only 120, since no digit follows the dash.
const Switches& switches() {
  static Switches s;
  if (s.read) return s;
  s.read = true;
  if (const char* v = getenv("QZPC_KT_CALLS"); v && v[0] >= '0' && v[0] <= '9') {
    char* end = nullptr;
    s.calls_lo = strtoull(v, &end, 10);
    s.calls_hi = s.calls_lo;
    if (*end == '-' && end[1] >= '0' && end[1] <= '9') s.calls_hi = strtoull(end + 1, nullptr, 10);
    s.calls = true;
  }
  s.trace = getenv("QZPC_KT_TRACE") != nullptr;
  s.why = getenv("QZPC_KT_WHY") != nullptr;
  s.dump = getenv("QZPC_KT_DUMP") != nullptr;
  s.fpu_log = getenv("QZPC_FPU_LOG") != nullptr;
  return s;
}

const char* state_name(int32_t state) {
  switch (state) {
    case KT_DORMANT: return "DORMANT";
    case KT_READY: return "READY";
    case KT_RUN: return "RUN";
    case KT_WAIT: return "WAIT";
  }
  return "?";
}

// The range test must come before the table access, because the id comes straight from the guest.
bool valid_thread(int id) { return id >= 1 && id <= kKtMaxThreads && kt_threads[id].used; }
bool valid_sema(int id) { return id >= 1 && id <= kKtMaxSemas && kt_semas[id].used; }

// Priority 5 with stamp 90 beats priority 6 with stamp 10; between two threads of priority 5,
// stamp 10 beats stamp 90.
bool better(const KtThread& a, const KtThread& b) {
  return a.priority < b.priority || (a.priority == b.priority && a.ready_stamp < b.ready_stamp);
}

// The READY, non-suspended thread with the best priority and, among equals, the oldest stamp.
int best_ready() {
  int best = 0;
  for (int i = 1; i <= kKtMaxThreads; ++i) {
    const KtThread& t = kt_threads[i];
    if (!t.used || t.state != KT_READY || t.suspended) continue;
    if (best == 0 || better(t, kt_threads[best])) best = i;
  }
  return best;
}

// The waiter of a semaphore that is served first, by the same rule.
int best_waiter(int sema) {
  int best = 0;
  for (int i = 1; i <= kKtMaxThreads; ++i) {
    const KtThread& t = kt_threads[i];
    // Suspended waiters are not skipped here. One that is served becomes READY with its result
    // stored, but best_ready passes it over until it is resumed.
    if (!t.used || t.state != KT_WAIT || t.sleeping || t.wait_sema != sema) continue;
    if (best == 0 || better(t, kt_threads[best])) best = i;
  }
  return best;
}

// Clearing the pointer makes a second call harmless. The coroutine must not be the running one, so
// an exited thread keeps its own until the slot is started or handed out again.
void destroy_coroutine(KtThread& t) {
  if (t.coro) qz_coro_destroy(t.coro);
  t.coro = nullptr;
}

// DORMANT keeps best_ready from choosing the thread again, and a later start builds a new
// coroutine, so the switch does not come back. The fatal call guards that rule.
[[noreturn]] void kt_exit_current() {
  kt_threads[kt_cur].state = KT_DORMANT;
  kt_switch_away();
  kt_fatal("exited thread resumed");
}

// The first code of every started thread. The thread being started is the one now running.
void kt_trampoline() {
  if (switches().fpu_log) qzpc_fpu_state_log("at the start of a game thread");
  const KtThread& t = kt_threads[kt_cur];
  // The entry is a guest address, so it has to be resolved to a host function first; the signature
  // text matches a void function with one 32-bit argument.
  auto* entry = qz_fn_call_target<void(uint32_t)>(t.entry, qz_fn_sig_parse("vi"));
  entry(t.arg);
  // An entry function that returns ends its thread as an explicit exit would. The slot stays used
  // and DORMANT, ready for another start.
  kt_exit_current();
}

// Picks the next thread and gives it control. It returns when the calling thread is chosen again,
// which may be much later, so callers must read shared state afresh afterwards.
void kt_switch_away_raw(const void* caller) {
  // Callbacks run on the stack of the thread that entered the kernel. Switching away there would
  // leave the timer pass half done with kt_in_intr still set, which would shut off timers and
  // preemption for the other threads.
  if (kt_in_intr) kt_fatal("thread blocked inside an interrupt callback");
  const int from = kt_cur;
  int next;
  // kt_idle only lets time pass; the timer service on the next turn is what makes a thread READY.
  // Servicing first also lets a wakeup that is already due compete in this choice.
  for (;;) {
    kt_service_timers();
    next = best_ready();
    if (next != 0) break;
    kt_idle();
  }
  kt_threads[next].state = KT_RUN;
  // The thread can choose itself, for example when its own deadline passed while it idled here. It
  // already has control, so no switch is made.
  if (next == from) return;
  // Must be set before the switch: a new coroutine starts in kt_trampoline, which finds its entry
  // and argument through kt_cur.
  kt_cur = next;
  if (switches().trace) {
    fprintf(stderr, "qzpc ktswitch: flip %u t=%llu polls=%llu thread %d (prio %d) -> %d (prio %d), from %p\n",
            kt_flips, static_cast<unsigned long long>(kt_time_peek()), static_cast<unsigned long long>(kt_poll_total), from,
            kt_threads[from].priority, next, kt_threads[next].priority, caller);
  }
  qz_coro_switch(kt_threads[from].coro, kt_threads[next].coro);
}

// Builds the status block and copies it out bytewise, so the guest's block may have any alignment.
// A waiting thread that is also suspended reports both bits; RUN needs no such case, because
// suspend refuses a running thread.
int refer(int id, void* block) {
  if (!valid_thread(id) || !block) return -1;
  const KtThread& t = kt_threads[id];
  uint32_t status = kKtStatusDormant;
  if (t.state == KT_RUN) status = kKtStatusRun;
  else if (t.state == KT_READY) status = t.suspended ? kKtStatusSuspend : kKtStatusReady;
  else if (t.state == KT_WAIT) status = t.suspended ? kKtStatusWait | kKtStatusSuspend : kKtStatusWait;
  KtThreadStatus s{};
  s.status = status;
  s.entry = t.entry;
  // Reports the stack the guest named, even if the coroutine runs on a larger one of the kernel's.
  // A guest stack of 0x4000 bytes is reported with that address and size, though the thread has
  // 0x10000 bytes elsewhere.
  if (t.caller_stack != 0) s.stack = t.caller_stack;
  else if (t.own_stack) s.stack = 0;
  else s.stack = qz_h2g(t.stack);
  s.stack_size = t.caller_stack != 0 ? t.param_stack_size : t.stack_size;
  s.gp = t.param_gp;
  s.init_priority = t.init_priority;
  s.current_priority = t.priority;
  s.attribute = t.param_attribute;
  s.option = t.param_option;
  std::memcpy(block, &s, sizeof s);
  return 0;
}

// Returns the old priority, or -1. init_priority is left alone, so the change lasts until the next
// start. A READY thread takes a new stamp and so queues behind its new equals, even if the number
// did not change.
int change_priority(int id, int priority) {
  if (!valid_thread(id) || priority < 0 || priority > kKtMaxPriority) return -1;
  KtThread& t = kt_threads[id];
  int previous = t.priority;
  t.priority = priority;
  if (t.state == KT_READY) t.ready_stamp = kt_new_stamp();
  return previous;
}

// The oldest READY thread of the priority goes behind the others of it.
int rotate(int priority) {
  if (priority < 0 || priority > kKtMaxPriority) return -1;
  int oldest = 0;
  for (int i = 1; i <= kKtMaxThreads; ++i) {
    const KtThread& t = kt_threads[i];
    if (!t.used || t.state != KT_READY || t.suspended || t.priority != priority) continue;
    if (oldest == 0 || t.ready_stamp < kt_threads[oldest].ready_stamp) oldest = i;
  }
  // With stamps 3, 7 and 9 at this priority and 12 as the next stamp, 3 becomes 12 and the thread
  // with 7 is now first. Finding no thread still counts as success.
  if (oldest) kt_threads[oldest].ready_stamp = kt_new_stamp();
  return 0;
}

// Ends a sleep, a semaphore wait or a timed wait alike; the blocked call returns -1. The
// semaphore's count is not touched.
int release_wait(int id) {
  if (!valid_thread(id) || kt_threads[id].state != KT_WAIT) return -1;
  kt_make_ready(kt_threads[id], -1);
  return 0;
}

// A thread that is not asleep has the wakeup counted instead, even if it waits on a semaphore. Its
// next SleepThread uses one up and returns at once, so a wakeup that comes early is not lost.
int wakeup(int id, const void* waker) {
  if (!valid_thread(id) || kt_threads[id].state == KT_DORMANT) return -1;
  KtThread& t = kt_threads[id];
  if (t.state == KT_WAIT && t.sleeping) {
    kt_make_ready(t, 0);
    why_notes[id].wake_ra = waker;
    why_notes[id].wake_intr = kt_in_intr;
  } else {
    ++t.wakeup_count;
  }
  return id;
}

int cancel_wakeup(int id) {
  if (!valid_thread(id)) return -1;
  int count = kt_threads[id].wakeup_count;
  kt_threads[id].wakeup_count = 0;
  return count;
}

// Suspension is a flag beside the state, so a waiting thread's wait can still end while it is
// suspended. Running and dormant threads are refused.
int suspend(int id) {
  if (!valid_thread(id)) return -1;
  KtThread& t = kt_threads[id];
  if ((t.state != KT_READY && t.state != KT_WAIT) || t.suspended) return -1;
  t.suspended = 1;
  return 0;
}

int resume(int id) {
  if (!valid_thread(id) || !kt_threads[id].suspended) return -1;
  KtThread& t = kt_threads[id];
  t.suspended = 0;
  // Time spent suspended earns no place in the queue: the thread goes behind READY threads of
  // equal priority.
  if (t.state == KT_READY) t.ready_stamp = kt_new_stamp();
  return id;
}

// With a waiter, the signal goes straight to it and the count stays as it is, so no other thread
// can take it in between. Without one the count rises, and a semaphore at its maximum, say 1 of 1,
// refuses with -1.
int kt_signal(int id) {
  if (!valid_sema(id)) return -1;
  if (int w = best_waiter(id)) {
    kt_make_ready(kt_threads[w], id);
    return id;
  }
  KtSema& s = kt_semas[id];
  if (s.count >= s.max_count) return -1;
  ++s.count;
  return id;
}

}  // namespace

// ---- Shared steps ----

void kt_fatal(const char* text) {
  // Flushing the normal output first puts it ahead of the fault line when both streams go to the
  // same place.
  fflush(stdout);
  char line[512];
  snprintf(line, sizeof line, "qzpc kernel: %s (thread %d)\n", text, kt_cur);
  fputs(line, stderr);
  fflush(stderr);
  qz_os_show_ending(line, "a kernel fault", 3);
  // Mend: exit() had no bound; the quit layer's exit cuts an end whose exit handlers hang.
  qz_os_quit_exit("a kernel fault", 3);
}

// Turns the code that makes the first kernel call into thread 1. Its priority 0 is the best there
// is, and preemption needs a strictly better one, so other threads run only once it blocks,
// rotates, exits or takes a worse priority.
void kt_ensure_started() {
  if (kt_inited) return;
  kt_inited = 1;
  KtThread& boot = kt_threads[1];
  boot = KtThread{};
  boot.used = 1;
  boot.coro = qz_coro_adopt();
  if (!boot.coro) kt_fatal("cannot adopt the boot thread as a coroutine");
  boot.state = KT_RUN;
  boot.priority = 0;
  boot.init_priority = 0;
  kt_cur = 1;
  kt_vsync_next_ns = kt_now_ns_at("kt_init") + kKtVblankPeriodNs;
}

bool kt_calls_traced() {
  const Switches& s = switches();
  return s.calls && kt_flips >= s.calls_lo && kt_flips <= s.calls_hi;
}

int kt_dump_enabled() { return switches().dump; }

// Timers run before the operation, so it sees wakeups and alarms that are already due. Their
// callbacks may change threads and semaphores, so callers must check ids after this call, not
// before it.
void kt_enter_at(const char* operation) {
  if (kt_calls_traced())
    fprintf(stderr, "qzpc ktcall: flip %u poll %llu thr %d %s\n", kt_flips,
            static_cast<unsigned long long>(kt_poll_total), kt_cur, operation);
  kt_ensure_started();
  kt_service_timers();
}

uint64_t kt_new_stamp() { return ++kt_order; }

// Clears each reason to wait, not just the one that ended. SleepThread and WaitSema do not set
// wake_deadline, so a leftover one would cut a later wait short.
void kt_make_ready(KtThread& t, int32_t wait_result) {
  t.state = KT_READY;
  t.sleeping = 0;
  t.wait_sema = 0;
  t.wait_result = wait_result;
  t.wake_deadline = 0;
  t.ready_stamp = kt_new_stamp();
}

// The preempted thread takes a new stamp and so goes behind READY threads of its own priority. A
// thread running at priority 10 yields to 9 but not to another 10.
void kt_leave() {
  if (kt_in_intr || kt_dispatch_disabled) return;
  int best = best_ready();
  if (best == 0) return;
  KtThread& self = kt_threads[kt_cur];
  if (kt_threads[best].priority >= self.priority) return;
  self.state = KT_READY;
  self.ready_stamp = kt_new_stamp();
  kt_switch_away();
}

// Kept out of line so that the return address names the kernel call that gave up control. The
// longer path runs only for the boot thread, after the first flip, with the report switched on and
// a clock that is not virtual.
__attribute__((noinline)) void kt_switch_away() {
  const void* caller = __builtin_return_address(0);
  const Switches& s = switches();
  if (!(s.why && kt_cur == 1 && kt_flips >= 1 && !kt_virtual())) {
    kt_switch_away_raw(caller);
    return;
  }
  // How long the boot thread stays blocked, and why.
  const KtThread& boot = kt_threads[1];
  // Copied before the switch, because kt_make_ready clears these fields when the wait ends.
  const int32_t state = boot.state, sleeping = boot.sleeping, sema = boot.wait_sema;
  const uint64_t deadline = boot.wake_deadline, vsync = kt_vsync_next_ns;
  const uint64_t t0 = kt_time_peek();
  // The block is measured on the host clock, since kernel time may jump to a deadline or lag
  // behind the host.
  const uint64_t host0 = qz_os_now_ns();
  kt_switch_away_raw(caller);
  const uint64_t blocked = qz_os_now_ns() - host0;
  if (blocked <= kWhyBlockedNs) return;
  long long wake_in = deadline ? (static_cast<long long>(deadline) - static_cast<long long>(t0)) / 1000 : -1;
  long long vsync_in = (static_cast<long long>(vsync) - static_cast<long long>(t0)) / 1000;
  fprintf(stderr,
          "qzpc ktwhy: flip %u thr %d state %d sleeping %d sema %d wake_in %lld vsync_in %lld blocked %.2f ms\n",
          kt_flips, 1, state, sleeping, sema, wake_in, vsync_in, static_cast<double>(blocked) / 1e6);
  if (sleeping) {
    const WhyNote& n = why_notes[1];
    fprintf(stderr, "qzpc ktwhy: anchor %p intr %d wake_ra %p bt", reinterpret_cast<void*>(&qzpc_vsync_wait),
            n.wake_intr, n.wake_ra);
    for (int i = 0; i < kWhyFrames; ++i) fprintf(stderr, " %p", i < n.frames ? n.backtrace[i] : nullptr);
    fputc('\n', stderr);
  }
}

void qzpc_kt_dump() {
  for (int i = 1; i <= kKtMaxThreads; ++i) {
    const KtThread& t = kt_threads[i];
    if (!t.used) continue;
    int count = t.wait_sema >= 1 && t.wait_sema <= kKtMaxSemas ? kt_semas[t.wait_sema].count : 0;
    fprintf(stderr, "kt %2d %-7s prio %3d entry %08x sleeping %d suspended %d wait_sema %d (count %d)%s\n", i,
            state_name(t.state), t.priority, t.entry, t.sleeping, t.suspended, t.wait_sema, count,
            i == kt_cur ? " <- current" : "");
  }
}

// ---- Threads ----

int func_00502f60(void* param) {
  kt_ensure_started();
  if (!param) return -1;
  KtThreadParam p;
  std::memcpy(&p, param, sizeof p);  // the guest's block need not be aligned
  const GuestAddress entry = p.entry;
  const GuestAddress stack = p.stack;
  const uint32_t stack_size = p.stack_size;
  const uint32_t priority = static_cast<uint32_t>(p.init_priority);
  // The priority is compared as unsigned, so a negative one also fails: -1 becomes 0xFFFFFFFF, far
  // above 127.
  if (entry == 0 || priority > kKtMaxPriority) return -1;
  // The size matters only with a stack of the guest's; without one, the kernel's own stack sets
  // the size.
  if (stack != 0 && static_cast<int32_t>(stack_size) <= 0) return -1;

  // The running thread's slot is free while an ExitDeleteThread switches away from it.
  int id = 0;
  for (int i = 2; i <= kKtMaxThreads && id == 0; ++i)
    if (!kt_threads[i].used && i != kt_cur) id = i;
  if (id == 0) return -1;

  // What an earlier thread of the slot left behind goes first, so that a full table of exited
  // threads can still be replaced.
  KtThread& t = kt_threads[id];
  // The coroutine goes before the stack it ran on is freed.
  destroy_coroutine(t);
  if (t.own_stack) qz_guest_stack_free(t.own_stack);
  t = KtThread{};

  void* own = nullptr;
  // A guest stack is used only from 0x10000 bytes up; one of 0x8000 bytes is replaced by the
  // kernel's own. If the allocation fails, the slot was already cleared above and stays free.
  if (stack == 0 || stack_size <= 0xFFFF) {
    own = qz_guest_stack_alloc(kKtOwnStackSize);
    if (!own) return -1;
  }
  t.used = 1;
  t.state = KT_DORMANT;
  t.entry = entry;
  t.priority = t.init_priority = static_cast<int32_t>(priority);
  t.own_stack = own;
  t.caller_stack = stack;
  t.param_stack_size = stack_size;
  t.param_gp = p.gp;
  t.param_attribute = p.attribute;
  t.param_option = p.option;
  t.stack = own ? own : qz_g2h(stack);
  t.stack_size = own ? kKtOwnStackSize : stack_size;
  return id;
}
QZ_NATIVE(0x502F60, func_00502f60, "ip");

int func_00502f80(int id, uint32_t arg) {
  kt_enter_at("StartThread");
  // The stack test turns away the boot thread, whose slot records no stack to build a new
  // coroutine on.
  if (!valid_thread(id) || kt_threads[id].state != KT_DORMANT || !kt_threads[id].stack) {
    kt_leave();
    return -1;
  }
  KtThread& t = kt_threads[id];
  // A thread that ran before still holds its finished coroutine. It must go first, because the new
  // one is built on the same stack.
  destroy_coroutine(t);
  t.coro = qz_coro_create(t.stack, t.stack_size, kt_trampoline);
  if (!t.coro) {
    kt_leave();
    return -1;
  }
  t.arg = arg;
  t.priority = t.init_priority;
  t.state = KT_READY;
  t.sleeping = 0;
  t.wait_sema = 0;
  t.wait_result = 0;
  t.wake_deadline = 0;
  t.ready_stamp = kt_new_stamp();
  // A new thread of strictly better priority runs here, before its starter gets the id back.
  kt_leave();
  return id;
}
QZ_NATIVE(0x502F80, func_00502f80, "iii");

void func_00502f90() {
  kt_ensure_started();
  kt_exit_current();
}
QZ_NATIVE(0x502F90, func_00502f90, "v");

void func_00502fa0() {
  kt_ensure_started();
  // Frees the slot while this code still runs on its coroutine and stack. Both stay recorded in
  // the slot, and func_00502f60 releases them when it hands the slot out again.
  kt_threads[kt_cur].used = 0;
  kt_exit_current();
}
QZ_NATIVE(0x502FA0, func_00502fa0, "v");

int func_00502fd0() {
  kt_enter_at("DisableDispatchThread");
  kt_dispatch_disabled = 1;
  return 0;
}
QZ_NATIVE(0x502FD0, func_00502fd0, "i");

int func_00502fe0() {
  kt_enter_at("EnableDispatchThread");
  // The flag must be cleared before kt_leave, so that a better thread that became READY in the
  // meantime takes over now.
  kt_dispatch_disabled = 0;
  kt_leave();
  return 0;
}
QZ_NATIVE(0x502FE0, func_00502fe0, "i");

int func_00502ff0(int id, int priority) {
  kt_enter_at("ChangeThreadPriority");
  int r = change_priority(id, priority);
  kt_leave();
  return r;
}
QZ_NATIVE(0x502FF0, func_00502ff0, "iii");

int func_00503000(int id, int priority) {
  kt_ensure_started();
  return change_priority(id, priority);
}
QZ_NATIVE(0x503000, func_00503000, "iii");

int func_00503010(int priority) {
  kt_enter_at("RotateThreadReadyQueue");
  if (priority < 0 || priority > kKtMaxPriority) {
    kt_leave();
    return -1;
  }
  KtThread& self = kt_threads[kt_cur];
  // The running thread is not among the READY ones, so rotating its own priority means queuing
  // itself behind its equals. If it is still the best it simply goes on. With dispatch disabled
  // only the READY threads are reordered.
  if (!kt_dispatch_disabled && priority == self.priority) {
    self.state = KT_READY;
    self.ready_stamp = kt_new_stamp();
    kt_switch_away();
  } else {
    rotate(priority);
  }
  kt_leave();
  return 0;
}
QZ_NATIVE(0x503010, func_00503010, "ii");

int func_00503020(int priority) {
  kt_ensure_started();
  return rotate(priority);
}
QZ_NATIVE(0x503020, func_00503020, "ii");

int func_00503030(int id) {
  kt_enter_at("ReleaseWaitThread");
  int r = release_wait(id);
  kt_leave();
  return r;
}
QZ_NATIVE(0x503030, func_00503030, "ii");

int func_00503040(int id) {
  kt_ensure_started();
  return release_wait(id);
}
QZ_NATIVE(0x503040, func_00503040, "ii");

int func_00503050() {
  kt_ensure_started();
  return kt_cur;
}
QZ_NATIVE(0x503050, func_00503050, "i");

int func_00503060(int id, void* status) {
  kt_enter_at("ReferThreadStatus");
  int r = refer(id, status);
  kt_leave();
  return r;
}
QZ_NATIVE(0x503060, func_00503060, "iip");

int func_00503070(int id, void* status) {
  kt_ensure_started();
  return refer(id, status);
}
QZ_NATIVE(0x503070, func_00503070, "iip");

__attribute__((noinline)) int func_00503080() {
  kt_enter_at("SleepThread");
  KtThread& self = kt_threads[kt_cur];
  // Uses up a counted wakeup without blocking, with the same result 0 that a real wakeup gives.
  if (self.wakeup_count > 0) {
    --self.wakeup_count;
    return 0;
  }
  self.state = KT_WAIT;
  self.sleeping = 1;
  self.ready_stamp = kt_new_stamp();
  WhyNote& note = why_notes[kt_cur];
  note.sleep_ra = __builtin_return_address(0);
  note.frames = 0;
  if (kt_cur == 1 && kt_flips >= 1 && switches().why) note.frames = backtrace(note.backtrace, kWhyFrames);
  kt_switch_away();
  // kt_cur names this thread again by now. The result is 0 after a wakeup and -1 after a released
  // wait.
  return kt_threads[kt_cur].wait_result;
}
QZ_NATIVE(0x503080, func_00503080, "i");

__attribute__((noinline)) int func_00503090(int id) {
  kt_enter_at("WakeupThread");
  int r = wakeup(id, __builtin_return_address(0));
  kt_leave();
  return r;
}
QZ_NATIVE(0x503090, func_00503090, "ii");

__attribute__((noinline)) int func_005030a0(int id) {
  kt_ensure_started();
  return wakeup(id, __builtin_return_address(0));
}
QZ_NATIVE(0x5030A0, func_005030a0, "ii");

int func_00504028(int id) { return func_005030a0(id); }
QZ_NATIVE(0x504028, func_00504028, "ii");

int func_005030b0(int id) {
  kt_enter_at("CancelWakeupThread");
  return cancel_wakeup(id);
}
QZ_NATIVE(0x5030B0, func_005030b0, "ii");

int func_005030c0(int id) {
  kt_ensure_started();
  return cancel_wakeup(id);
}
QZ_NATIVE(0x5030C0, func_005030c0, "ii");

int func_005030d0(int id) {
  kt_enter_at("SuspendThread");
  int r = suspend(id);
  kt_leave();
  return r;
}
QZ_NATIVE(0x5030D0, func_005030d0, "ii");

int func_005030e0(int id) {
  kt_ensure_started();
  return suspend(id);
}
QZ_NATIVE(0x5030E0, func_005030e0, "ii");

int func_005030f0(int id) {
  kt_enter_at("ResumeThread");
  int r = resume(id);
  kt_leave();
  return r;
}
QZ_NATIVE(0x5030F0, func_005030f0, "ii");

int func_00503100(int id) {
  kt_ensure_started();
  return resume(id);
}
QZ_NATIVE(0x503100, func_00503100, "ii");

int func_005042a0(int id, uint32_t arg) {
  // A result of 0 means the mask was already set, and it is left so. Past this line the mask is
  // ours, and each way out has to clear it.
  if (func_0050d3a0() == 0) return -1;  // interrupts were already masked
  kt_enter_at("StartThreadIfDormant");
  if (!valid_thread(id)) {
    kt_leave();
    func_0050d3f0();
    return -1;
  }
  // Copied before kt_leave, where another thread may run and change them. func_00502f80 checks the
  // state again before it starts the thread.
  const int32_t state = kt_threads[id].state;
  const int32_t suspended = kt_threads[id].suspended;
  kt_leave();
  func_0050d3f0();
  if (suspended || state != KT_DORMANT) return -1;
  return func_00502f80(id, arg);
}
QZ_NATIVE(0x5042A0, func_005042a0, "iii");

// ---- Semaphores ----

int func_00503160(void* param) {
  kt_ensure_started();
  if (!param) return -1;
  KtSemaParam p;
  std::memcpy(&p, param, sizeof p);
  const int32_t max_count = p.max_count;
  const uint32_t init_count = static_cast<uint32_t>(p.init_count);
  // As unsigned, a negative initial count turns into a huge one and fails against the maximum.
  if (max_count <= 0 || init_count > static_cast<uint32_t>(max_count)) return -1;
  for (int id = 1; id <= kKtMaxSemas; ++id) {
    if (kt_semas[id].used) continue;
    kt_semas[id] = {1, static_cast<int32_t>(init_count), max_count};
    return id;
  }
  return -1;
}
QZ_NATIVE(0x503160, func_00503160, "ip");

int func_00503170(int id) {
  kt_enter_at("DeleteSema");
  if (!valid_sema(id)) return -1;
  // Best waiter first, so that the released waiters queue in priority order.
  while (int w = best_waiter(id)) kt_make_ready(kt_threads[w], -1);
  // The released waiters are only READY so far. The slot is cleared before kt_leave lets one of
  // them run, so none can find the old semaphore.
  kt_semas[id] = KtSema{};
  kt_leave();
  return id;
}
QZ_NATIVE(0x503170, func_00503170, "ii");

int func_00503180(int id) {
  kt_enter_at("SignalSema");
  int r = kt_signal(id);
  kt_leave();
  return r;
}
QZ_NATIVE(0x503180, func_00503180, "ii");

int func_00503190(int id) {
  kt_ensure_started();
  return kt_signal(id);
}
QZ_NATIVE(0x503190, func_00503190, "ii");

int func_005031a0(int id) {
  kt_enter_at("WaitSema");
  if (!valid_sema(id)) return -1;
  KtSema& s = kt_semas[id];
  if (s.count > 0) {
    --s.count;
    return id;
  }
  KtThread& self = kt_threads[kt_cur];
  self.state = KT_WAIT;
  self.sleeping = 0;
  self.wait_sema = id;
  // The stamp is the place in line: among waiters of equal priority best_waiter serves the
  // smallest, which is the one that blocked first.
  self.ready_stamp = kt_new_stamp();
  kt_switch_away();
  // The semaphore's id after a signal, or -1 if the semaphore was deleted or the wait released.
  return kt_threads[kt_cur].wait_result;
}
QZ_NATIVE(0x5031A0, func_005031a0, "ii");

int func_005031b0(int id) {
  kt_enter_at("PollSema");
  // An empty semaphore gives -1 at once; polling neither blocks nor offers a preemption point.
  if (!valid_sema(id) || kt_semas[id].count <= 0) return -1;
  --kt_semas[id].count;
  return id;
}
QZ_NATIVE(0x5031B0, func_005031b0, "ii");
