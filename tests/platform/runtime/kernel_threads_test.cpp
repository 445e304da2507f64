// Console kernel threads and semaphores: scheduling order, the blocking calls and their results.
#include <gtest/gtest.h>

#include <string>

#include "kernel_test_helpers.h"

namespace {

using kt_test::create_thread;
using kt_test::let_others_run;
using kt_test::spawn;
using kt_test::status_of;

// Thread functions append to this and the scenario compares it after yielding, so it records the
// order in which they ran. Scenarios run in separate processes and start with it empty, but one
// that loops over cases has to clear it itself.
std::string g_log;
// Filled by sleeper through g_nresults without a bounds check, so a scenario may record at most 16
// sleeps in all.
int g_results[16];
int g_nresults = 0;

void log_arg(uint32_t arg) { g_log += std::to_string(arg) + ";"; }

// Returns the new id, or -1 when the kernel refuses the counts or has no free id. The result is
// passed on unchecked, because some callers expect the refusal.
int make_sema(int init, int max) {
  KtSemaParam p{};
  p.init_count = init;
  p.max_count = max;
  return func_00503160(&p);
}

// Clock variables fixed for every scenario of this file: the virtual clock keeps them silent.
kt_test::ScopedEnv::Vars quiet_clock() { return kt_test::clock_env("1", nullptr); }

// ---- Creation and the boot thread ----

void adopt_scenario() {
  KT_CHECK_EQ(func_00503050(), 1);
  KT_CHECK_EQ(status_of(1).status, kKtStatusRun);
  KT_CHECK_EQ(status_of(1).current_priority, 0);

  // A block the kernel would accept. Each refused case copies it and spoils one field, so a -1 can
  // be put down to that field alone.
  const KtThreadParam good = [] {
    KtThreadParam p{};
    p.entry = kt_test::entry_of(log_arg);
    p.init_priority = 10;
    return p;
  }();
  struct Refused {
    const char* what;
    KtThreadParam p;
  };
  std::vector<Refused> refused = {{"entry 0", good}, {"priority 128", good}, {"negative priority", good},
                                  {"named stack of size 0", good}};
  refused[0].p.entry = 0;
  refused[1].p.init_priority = 128;
  refused[2].p.init_priority = -1;
  // The size stays 0 from the good block, so naming a stack address is enough to make this block
  // invalid.
  refused[3].p.stack = 0x1800000;
  KT_CHECK_EQ(func_00502f60(nullptr), -1);
  for (Refused& r : refused) {
    if (func_00502f60(&r.p) != -1) {
      fprintf(stderr, "a creation block with %s was accepted\n", r.what);
      _exit(1);
    }
  }
  // The boot thread holds id 1, and the refused blocks above must not have used up an id, or the
  // first success would not be 2. The loop then fills the table, so the next creation has to fail.
  for (int want = 2; want <= kKtMaxThreads; ++want) KT_CHECK_EQ(create_thread(log_arg, 10), want);
  KT_CHECK_EQ(create_thread(log_arg, 10), -1);
  KT_CHECK_EQ(func_00503050(), 1);
}

TEST(KernelThreads, FirstCallAdoptsTheBootThreadAndIdsRunFrom2To64) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(adopt_scenario());
}

uintptr_t g_local_address = 0;
// Stores the address of a local variable, which tells the scenario which memory region the
// thread's stack really lies in.
void record_stack(uint32_t) {
  volatile int local = 0;
  g_local_address = reinterpret_cast<uintptr_t>(&local);
}

void stack_scenario() {
  struct Case {
    GuestAddress stack;
    uint32_t size;
    bool own_stack;
  };
  // The size decides the case: 0x1000 and 0xFFFF are too small and get a kernel stack, while
  // 0x20000 is used as given. With no stack named, the kernel supplies one too.
  const Case cases[] = {
      {0x1800000, 0x1000, true}, {0x1800000, 0xFFFF, true}, {0x1800000, 0x20000, false}, {0, 0, true}};
  const auto area = reinterpret_cast<uintptr_t>(qz_guest_base + kGuestStackArea);
  for (const Case& c : cases) {
    // Printed before the checks, so that the stderr of a failed child shows which case it was in.
    fprintf(stderr, "case: stack %#x size %#x\n", c.stack, c.size);
    const int id = create_thread(record_stack, 10, c.stack, c.size);
    CHILD_CHECK(id > 0);
    const KtThreadStatus s = status_of(id);
    KT_CHECK_EQ(s.status, kKtStatusDormant);
    KT_CHECK_EQ(s.stack, c.stack);
    // For a small caller stack this is still the caller's size, for example 0x1000, although the
    // thread runs elsewhere. Only a thread created without a stack reports kKtOwnStackSize.
    KT_CHECK_EQ(s.stack_size, c.stack ? c.size : kKtOwnStackSize);
    KT_CHECK_EQ(s.gp, 0x12345678u);
    KT_CHECK_EQ(s.attribute, 0x02000000u);
    KT_CHECK_EQ(s.option, 7u);
    KT_CHECK_EQ(s.init_priority, 10);

    KT_CHECK_EQ(func_00502f80(id, 0), id);
    // The boot thread has priority 0, so the started thread records its address only once the boot
    // thread steps down here.
    let_others_run();
    const auto caller = reinterpret_cast<uintptr_t>(qz_g2h(c.stack));
    // The test of c.stack comes first because in the last case the address is 0 and there is no
    // caller range to compare with.
    const bool on_caller_stack = c.stack && g_local_address >= caller && g_local_address < caller + c.size;
    const bool in_stack_area = g_local_address >= area && g_local_address < area + kGuestStackAreaSize;
    if (c.own_stack) {
      CHILD_CHECK(in_stack_area);
      CHILD_CHECK(!on_caller_stack);
    } else {
      CHILD_CHECK(on_caller_stack);
    }
  }
}

TEST(KernelThreads, SmallCallerStackRunsOnAnOwnStackWhileTheStatusReportsTheCallers) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(stack_scenario());
}

// ---- Priorities and the ready order ----

void start_priority_scenario() {
  struct Case {
    int caller, started;
    bool runs_at_once;
  };
  // A lower number is a better priority. Started from 20, a thread of 10 runs at once, while an
  // equal 20 or a worse 30 has to wait.
  const Case cases[] = {{20, 30, false}, {20, 20, false}, {20, 10, true}, {0, 10, false}, {0, 1, false}};
  for (const Case& c : cases) {
    fprintf(stderr, "case: caller %d starts %d\n", c.caller, c.started);
    // The call returns the previous priority, 0 in the first case and 20 in the next, so the check
    // only rules out the negative error result.
    CHILD_CHECK(func_00502ff0(1, c.caller) >= 0);
    g_log.clear();
    spawn(log_arg, c.started, c.started);
    // Has to come before let_others_run, which would run the thread in every case and hide whether
    // the start itself switched.
    KT_CHECK_EQ(!g_log.empty(), c.runs_at_once);
    let_others_run();
    KT_CHECK_STR(g_log, std::to_string(c.started) + ";");
  }
}

TEST(KernelThreads, StartingAThreadSwitchesOnlyForAStrictlyBetterPriority) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(start_priority_scenario());
}

void fifo_a(uint32_t rotate) {
  g_log += "A1 ";
  // Rotating puts the running thread behind its equals. With B READY at 10, B runs to its end
  // before this call returns, which gives A1 B1 A2.
  if (rotate == 1) KT_CHECK_EQ(func_00503010(10), 0);
  g_log += "A2 ";
}
void fifo_b(uint32_t) { g_log += "B1 "; }

void fifo_scenario() {
  struct Case {
    int mode;  // 0 plain, 1 A rotates its own priority, 2 the boot thread rotates before yielding
    const char* order;
  };
  const Case cases[] = {{0, "A1 A2 B1 "}, {1, "A1 B1 A2 "}, {2, "B1 A1 A2 "}};
  for (const Case& c : cases) {
    fprintf(stderr, "case: mode %d\n", c.mode);
    g_log.clear();
    // The boot thread is at priority 0, so both threads only queue up, A ahead of B, and neither
    // runs before let_others_run.
    spawn(fifo_a, 10, c.mode);
    spawn(fifo_b, 10);
    // A and B are both READY here, so the rotation moves A from the front to the back and B runs
    // first.
    if (c.mode == 2) KT_CHECK_EQ(func_00503020(10), 0);
    let_others_run();
    KT_CHECK_STR(g_log, c.order);
  }
  // Valid priorities run from 0 to 127, so these are the nearest values outside on either side.
  KT_CHECK_EQ(func_00503010(128), -1);
  KT_CHECK_EQ(func_00503020(-1), -1);
}

TEST(KernelThreads, EqualPrioritiesRunInReadyOrderAndRotateLetsTheOtherFirst) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(fifo_scenario());
}

void change_priority_scenario() {
  const int a = spawn(log_arg, 10, 1);
  const int b = spawn(log_arg, 10, 2);
  // A READY thread whose priority changes goes behind the others of its new priority.
  KT_CHECK_EQ(func_00503000(a, 10), 10);
  let_others_run();
  KT_CHECK_STR(g_log, "2;1;");
  KT_CHECK_EQ(func_00502ff0(b, 128), -1);
  // Id 0 is refused and does not stand for the calling thread.
  KT_CHECK_EQ(func_00502ff0(0, 10), -1);
  KT_CHECK_EQ(func_00502ff0(kKtMaxThreads + 1, 10), -1);
  // Lowering the running thread's own priority below a READY thread's runs that thread at once.
  g_log.clear();
  // At 50 the new thread is worse than the boot thread's 0 and stays READY until the next call
  // drops the boot thread to 60.
  spawn(log_arg, 50, 3);
  KT_CHECK_EQ(func_00502ff0(1, 60), 0);
  KT_CHECK_STR(g_log, "3;");
}

TEST(KernelThreads, ChangingPriorityReordersAndPreempts) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(change_priority_scenario());
}

// ---- Sleep and wakeup ----

void sleeper(uint32_t times) {
  // The result is stored only after the sleep returns, so g_nresults counts finished sleeps and a
  // thread still asleep has not added to it.
  for (uint32_t i = 0; i < times; ++i) g_results[g_nresults++] = func_00503080();
}

void wakeup_scenario() {
  const int id = spawn(sleeper, 10, 3);  // READY; the boot thread keeps running
  KT_CHECK_EQ(func_00503090(id), id);     // not sleeping: counted
  KT_CHECK_EQ(func_005030a0(id), id);
  // Reads the stored wakeups and clears them: the two calls above give 2, and the next read gives
  // 0. Without the clearing, the sleeps below would return at once.
  KT_CHECK_EQ(func_005030b0(id), 2);
  KT_CHECK_EQ(func_005030c0(id), 0);
  KT_CHECK_EQ(func_00504028(id), id);
  let_others_run();  // the first sleep takes the pending wakeup, the second one sleeps
  KT_CHECK_EQ(g_nresults, 1);
  KT_CHECK_EQ(g_results[0], 0);
  KT_CHECK_EQ(status_of(id).status, kKtStatusWait);

  KT_CHECK_EQ(func_00503090(id), id);
  KT_CHECK_EQ(status_of(id).status, kKtStatusReady);
  KT_CHECK_EQ(g_nresults, 1);  // a worse priority than the waker: it waits its turn
  let_others_run();
  KT_CHECK_EQ(g_nresults, 2);
  KT_CHECK_EQ(g_results[1], 0);

  // This ends the third and last sleep, so the thread function returns afterwards and the thread
  // becomes DORMANT.
  KT_CHECK_EQ(func_00503030(id), 0);  // released: the sleep returns -1
  let_others_run();
  KT_CHECK_EQ(g_nresults, 3);
  KT_CHECK_EQ(g_results[2], -1);
  KT_CHECK_EQ(status_of(id).status, kKtStatusDormant);

  KT_CHECK_EQ(func_00503030(id), -1);  // not waiting
  KT_CHECK_EQ(func_00503040(1), -1);
  KT_CHECK_EQ(func_00503090(id), -1);  // dormant
  KT_CHECK_EQ(func_005030a0(40), -1);  // free
  KT_CHECK_EQ(func_005030b0(0), -1);
}

TEST(KernelThreads, WakeupsAreCountedWhileNotSleepingAndReleaseEndsASleepWithMinusOne) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(wakeup_scenario());
}

// ---- Suspend and resume ----

void suspend_scenario() {
  const int dormant = create_thread(log_arg, 10);
  const int id = spawn(log_arg, 10, 7);
  // A thread can be suspended only by another one and only after it was started, so the running
  // and the dormant thread are both refused.
  KT_CHECK_EQ(func_005030d0(1), -1);  // the running thread
  KT_CHECK_EQ(func_005030d0(dormant), -1);
  KT_CHECK_EQ(func_005030d0(id), 0);
  KT_CHECK_EQ(func_005030e0(id), -1);  // already suspended
  KT_CHECK_EQ(status_of(id).status, kKtStatusSuspend);
  let_others_run();
  // The thread has a better priority than the 126 the boot thread steps down to, so only the
  // suspension can have kept it from running.
  KT_CHECK_STR(g_log, "");
  KT_CHECK_EQ(func_005030f0(id), id);
  KT_CHECK_EQ(func_00503100(id), -1);  // resumed twice
  let_others_run();
  KT_CHECK_STR(g_log, "7;");
}

TEST(KernelThreads, ASuspendedThreadIsNeverChosenAndResumesOnce) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(suspend_scenario());
}

int g_wait_result = 0;
void sema_waiter(uint32_t sema) {
  g_log += "w ";
  g_wait_result = func_005031a0(static_cast<int>(sema));
  g_log += "r ";
}

// WAIT and SUSPEND are separate status bits. The signal clears the first and the resume the
// second, and the thread becomes READY only when both are gone.
void suspended_waiter_scenario() {
  const int sema = make_sema(0, 1);
  const int id = spawn(sema_waiter, 10, sema);
  let_others_run();
  KT_CHECK_STR(g_log, "w ");
  KT_CHECK_EQ(func_005030d0(id), 0);
  KT_CHECK_EQ(status_of(id).status, kKtStatusWait | kKtStatusSuspend);
  KT_CHECK_EQ(func_00503180(sema), sema);
  KT_CHECK_EQ(status_of(id).status, kKtStatusSuspend);  // its wait is over, but it may not run
  let_others_run();
  KT_CHECK_STR(g_log, "w ");
  KT_CHECK_EQ(func_005030f0(id), id);
  let_others_run();
  KT_CHECK_STR(g_log, "w r ");
  // A wait that ends by a signal returns the semaphore's id, while one that ends by deletion
  // returns -1.
  KT_CHECK_EQ(g_wait_result, sema);
  KT_CHECK_EQ(func_005031b0(sema), -1);  // the signal went to the waiter, not the count
}

TEST(KernelThreads, ASuspendedWaiterCompletesItsWaitButRunsOnlyOnceResumed) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(suspended_waiter_scenario());
}

// ---- Semaphores ----

void signal_scenario() {
  // Starts full so that the limit is met first. The count then goes 2, 1, 0 through the two polls,
  // stays 0 on the failed third, rises to 1 by the signal and returns to 0 by the wait. The waiter
  // below needs that 0 to block.
  const int s = make_sema(2, 2);
  CHILD_CHECK(s >= 1);
  KT_CHECK_EQ(func_00503180(s), -1);  // at the max count
  KT_CHECK_EQ(func_005031b0(s), s);
  KT_CHECK_EQ(func_005031b0(s), s);
  KT_CHECK_EQ(func_005031b0(s), -1);  // the failed signal left the count at 2
  KT_CHECK_EQ(func_00503190(s), s);
  KT_CHECK_EQ(func_005031a0(s), s);  // a count above 0: no wait

  spawn(sema_waiter, 10, s);
  let_others_run();
  KT_CHECK_STR(g_log, "w ");
  // The waiter becomes READY but is worse than the boot thread, so it finishes only in the
  // following let_others_run.
  KT_CHECK_EQ(func_00503180(s), s);
  let_others_run();
  KT_CHECK_STR(g_log, "w r ");
  KT_CHECK_EQ(g_wait_result, s);
  KT_CHECK_EQ(func_005031b0(s), -1);  // the count did not change

  KT_CHECK_EQ(func_00503160(nullptr), -1);
  KT_CHECK_EQ(make_sema(0, 0), -1);
  KT_CHECK_EQ(make_sema(3, 2), -1);
  // As unsigned, -1 is 0xFFFFFFFF, which is above the maximum of 2, so the same comparison that
  // refuses 3 refuses it.
  KT_CHECK_EQ(make_sema(-1, 2), -1);  // compared unsigned
  // Two ids just outside the table and one inside it that was not handed out yet. Every semaphore
  // call has to refuse all three.
  for (int id : {0, kKtMaxSemas + 1, s + 1}) {
    KT_CHECK_EQ(func_00503180(id), -1);
    KT_CHECK_EQ(func_005031a0(id), -1);
    KT_CHECK_EQ(func_005031b0(id), -1);
    KT_CHECK_EQ(func_00503170(id), -1);
  }
  // Starting at s + 1 also shows that the refused creations above took no ids. After the loop the
  // table is full, and deleting s leaves it as the one id to hand out.
  for (int want = s + 1; want <= kKtMaxSemas; ++want) KT_CHECK_EQ(make_sema(0, 1), want);
  KT_CHECK_EQ(make_sema(0, 1), -1);
  KT_CHECK_EQ(func_00503170(s), s);
  KT_CHECK_EQ(make_sema(0, 1), s);  // the lowest free id again
}

TEST(KernelSemaphores, SignalAtTheMaxFailsAndASignalWithAWaiterLeavesTheCount) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(signal_scenario());
}

// Logs id, priority and wait result as one entry. They are read after the wait returns, so the
// entries stand in the order in which the released threads ran.
void delete_waiter(uint32_t sema) {
  const int r = func_005031a0(static_cast<int>(sema));
  const int me = func_00503050();
  g_log += std::to_string(me) + ":" + std::to_string(status_of(me).current_priority) + ":" + std::to_string(r) + " ";
}

void delete_scenario() {
  const int s = make_sema(0, 5);
  const int first5 = spawn(delete_waiter, 5, s);
  // Yielding after each spawn makes that thread block before the next exists, so the waiting order
  // is 5, 3, 5. Without it all three would queue up in priority order first.
  let_others_run();
  const int prio3 = spawn(delete_waiter, 3, s);
  let_others_run();
  const int second5 = spawn(delete_waiter, 5, s);
  let_others_run();
  KT_CHECK_STR(g_log, "");
  KT_CHECK_EQ(func_00503170(s), s);
  let_others_run();
  auto entry = [](int id, int prio) { return std::to_string(id) + ":" + std::to_string(prio) + ":-1 "; };
  // The thread of priority 3 comes first although it waited second. The two of priority 5 keep the
  // order in which they began to wait.
  KT_CHECK_STR(g_log, entry(prio3, 3) + entry(first5, 5) + entry(second5, 5));
  KT_CHECK_EQ(func_00503180(s), -1);  // the id is free
}

TEST(KernelSemaphores, DeleteReleasesTheWaitersInPriorityThenWaitingOrder) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(delete_scenario());
}

// ---- Exit and restart ----

void exiter(uint32_t arg) {
  // With argument 2 the thread ends inside the exit call and the mark is never added, so "2"
  // stands alone in the log while "1! " and "3! " come from a normal return.
  g_log += std::to_string(arg);
  if (arg == 2) func_00502f90();
  g_log += "! ";
}
void exit_deleter(uint32_t) { func_00502fa0(); }

void exit_scenario() {
  const int id = spawn(exiter, 10, 1);
  let_others_run();
  KT_CHECK_STR(g_log, "1! ");
  KT_CHECK_EQ(status_of(id).status, kKtStatusDormant);
  KT_CHECK_EQ(func_00502f80(id, 2), id);  // a new argument
  let_others_run();
  KT_CHECK_STR(g_log, "1! 2");
  KT_CHECK_EQ(status_of(id).status, kKtStatusDormant);
  KT_CHECK_EQ(func_00502f80(id, 3), id);
  // The refused start must not replace the argument either: the log below gains "3! " and no 4.
  KT_CHECK_EQ(func_00502f80(id, 4), -1);  // READY, not DORMANT
  let_others_run();
  KT_CHECK_STR(g_log, "1! 23! ");
  KT_CHECK_EQ(func_00502f80(1, 0), -1);
  KT_CHECK_EQ(func_00502f80(50, 0), -1);

  // This thread exits and deletes itself, so its id is free afterwards, unlike that of a thread
  // which merely exits and stays DORMANT.
  const int gone = spawn(exit_deleter, 10);
  let_others_run();
  KtThreadStatus s;
  KT_CHECK_EQ(func_00503060(gone, &s), -1);
  KT_CHECK_EQ(create_thread(log_arg, 10), gone);  // the lowest free id, its stack given back
  KT_CHECK_EQ(func_00503060(1, nullptr), -1);
}

TEST(KernelThreads, AnEntryThatReturnsLeavesTheThreadDormantAndRestartable) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(exit_scenario());
}

void start_if_dormant_scenario() {
  const int id = create_thread(log_arg, 10);
  KT_CHECK_EQ(func_0050d3a0(), 1);  // DI
  // The thread is DORMANT, so the masked interrupts are the only ground for refusal. The same call
  // succeeds once they are enabled.
  KT_CHECK_EQ(func_005042a0(id, 5), -1);
  KT_CHECK_EQ(status_of(id).status, kKtStatusDormant);
  KT_CHECK_EQ(kt_intr_masked(), 1);  // left as it was
  KT_CHECK_EQ(func_0050d3f0(), 0);   // EI
  KT_CHECK_EQ(func_005042a0(id, 5), id);
  KT_CHECK_EQ(kt_intr_masked(), 0);
  KT_CHECK_EQ(status_of(id).status, kKtStatusReady);
  // The argument 6 of the refused calls must not reach the thread, which the final log of "5;"
  // confirms.
  KT_CHECK_EQ(func_005042a0(id, 6), -1);  // no longer dormant
  KT_CHECK_EQ(func_005042a0(99, 6), -1);
  KT_CHECK_EQ(kt_intr_masked(), 0);
  let_others_run();
  KT_CHECK_STR(g_log, "5;");
}

TEST(KernelThreads, StartIfDormantRefusesWithInterruptsMaskedAndNonDormantThreads) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(start_if_dormant_scenario());
}

// ---- Where switches happen ----

int g_sleeper_id = 0;
// Adds one "A " for each sleep that ends, so the log counts how often the thread really ran after
// being woken, not how often it was made READY.
void forever_sleeper(uint32_t) {
  for (;;) {
    func_00503080();
    g_log += "A ";
  }
}
// Returning 0 disarms the alarm, so each one set below wakes the sleeper once.
uint32_t wake_sleeper(uint32_t, void*) {
  func_005030a0(g_sleeper_id);
  return 0;
}
int32_t wake_sleeper_on_vblank(int32_t) {
  func_005030a0(g_sleeper_id);
  return 0;
}

void switch_points_scenario() {
  // The boot thread must be worse than the sleeper's 10. At its initial 0, no switch point would
  // ever give way to the sleeper.
  KT_CHECK_EQ(func_00502ff0(1, 20), 0);
  g_sleeper_id = spawn(forever_sleeper, 10);  // runs at once and sleeps
  KT_CHECK_STR(g_log, "");

  // The alarm wakes it inside a timer service; a kernel call without a preemption point does
  // not switch, the device poll does.
  CHILD_CHECK(kt_set_alarm_at(0, wake_sleeper, nullptr) > 0);
  // The count is 0 because the wakeup ended a sleep and was not stored. The sleeper is then READY
  // with a better priority, yet the log stays empty until the device poll.
  KT_CHECK_EQ(func_005030b0(g_sleeper_id), 0);
  KT_CHECK_EQ(status_of(g_sleeper_id).status, kKtStatusReady);
  KT_CHECK_STR(g_log, "");
  qzpc_poll_devices();
  KT_CHECK_STR(g_log, "A ");
  qzpc_poll_devices();  // nothing READY: no switch
  KT_CHECK_STR(g_log, "A ");

  // The frame boundary: the woken thread runs while the boot thread waits.
  CHILD_CHECK(kt_set_alarm_at(0, wake_sleeper, nullptr) > 0);
  qzpc_wait_frame_boundary();
  KT_CHECK_STR(g_log, "A A ");

  // Woken by a VBLANK handler in the same service that ends the boot thread's frame wait: the
  // better priority runs first.
  KT_CHECK_EQ(func_00502e40(kIntcVblankStart, wake_sleeper_on_vblank, 0), kIntcVblankStart);
  KT_CHECK_EQ(func_00502ea0(kIntcVblankStart), 0);
  qzpc_wait_frame_boundary();
  // Added only after the frame wait returns. Had the boot thread resumed before the sleeper,
  // "boot" would stand ahead of the third "A ".
  g_log += "boot";
  KT_CHECK_STR(g_log, "A A A boot");
}

TEST(KernelThreads, SwitchesHappenOnlyAtKernelCallsDevicePollsAndTheFrameBoundary) {
  kt_test::ScopedEnv env(quiet_clock());
  KT_IN_FRESH_PROCESS(switch_points_scenario());
}

// ---- Developer output ----

void dump_scenario() {
  const int s = make_sema(0, 1);
  KT_CHECK_EQ(func_00502ff0(1, 20), 0);
  // Has to be the first thread created: entry_of hands out addresses by first use, so this
  // function gets 00f00000 and log_arg the following 00f00004, as the expected dump lines say.
  spawn(sema_waiter, 10, s);  // switches at once and waits
  create_thread(log_arg, 30);
  qzpc_kt_dump();
}

TEST(KernelThreads, TraceAndDumpLines) {
  kt_test::ScopedEnv env(
      kt_test::clock_env("1", nullptr, {{"QZPC_KT_TRACE", "1"}, {"QZPC_KT_CALLS", "0"}}));
  // The gaps allow other trace lines in between, but the closing anchor requires the dump to be
  // the last output on stderr.
  KT_IN_FRESH_PROCESS_MATCHING(
      dump_scenario(),
      "qzpc ktcall: flip 0 poll [0-9]+ thr 1 StartThread\n"
      "(.|\n)*qzpc ktswitch: flip 0 t=[0-9]+ polls=[0-9]+ thread 1 \\(prio 20\\) -> 2 \\(prio 10\\), from 0x[0-9a-f]+\n"
      "(.|\n)*"
      "kt  1 RUN     prio  20 entry 00000000 sleeping 0 suspended 0 wait_sema 0 \\(count 0\\) <- current\n"
      "kt  2 WAIT    prio  10 entry 00f00000 sleeping 0 suspended 0 wait_sema 1 \\(count 0\\)\n"
      "kt  3 DORMANT prio  30 entry 00f00004 sleeping 0 suspended 0 wait_sema 0 \\(count 0\\)\n$");
}

void blocked_in_callback_scenario() {
  // The alarm is already due, so the poll runs the callback on thread 1, where the sleep call must
  // end the process instead of returning.
  kt_set_alarm_at(0, [](uint32_t, void*) -> uint32_t { return static_cast<uint32_t>(func_00503080()); }, nullptr);
  qzpc_poll_devices();
}

TEST(KernelThreads, BlockingInsideAnAlarmCallbackIsFatal) {
  kt_test::ScopedEnv env(quiet_clock());
  // This macro adds no exit of its own, so a scenario that returned would fail the test. The
  // anchors also demand that the message is the only output.
  KT_EXPECT_FRESH_EXIT(blocked_in_callback_scenario(), 3,
                       "^qzpc kernel: thread blocked inside an interrupt callback \\(thread 1\\)\n$");
}

}  // namespace
