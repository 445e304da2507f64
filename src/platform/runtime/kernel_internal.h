// The console kernel's records, words and internal steps, shared by its three source files
// (threads, interrupt controller, time) and read by their tests.
#pragma once
#include <cstdint>

#include "platform/runtime/coroutine.h"
#include "platform/runtime/kernel.h"

constexpr int kKtMaxThreads = 64;  // ids 1..64; id 1 is the boot thread
constexpr int kKtMaxSemas = 64;    // ids 1..64
constexpr int kKtMaxAlarms = 16;   // ids 1..16
constexpr int kKtMaxPriority = 127;
constexpr uint32_t kKtOwnStackSize = 0x10000;

enum KtState : int32_t { KT_DORMANT = 0, KT_READY = 1, KT_RUN = 2, KT_WAIT = 3 };

struct KtThread {
  int32_t used;
  int32_t state;          // KtState
  int32_t priority;       // current; lower is better
  int32_t init_priority;  // copied into the current priority at every start
  GuestAddress entry;
  uint32_t arg;
  void* stack;            // lowest byte of the stack the coroutine runs on
  uint32_t stack_size;
  void* own_stack;        // a stack from the coroutine-stack area, or null
  GuestAddress caller_stack;  // the stack the creation block named, or 0
  uint32_t param_stack_size;  // creation block words kept for the status call
  uint32_t param_gp;
  uint32_t param_attribute;
  uint32_t param_option;
  int32_t wakeup_count;
  int32_t sleeping;
  int32_t suspended;
  int32_t wait_sema;
  int32_t wait_result;
  uint64_t wake_deadline;  // kernel ns; 0 = none
  uint64_t ready_stamp;
  QzCoro* coro;
};

struct KtSema {
  int32_t used;
  int32_t count;
  int32_t max_count;
};

struct KtAlarm {
  int32_t armed;
  int32_t id;
  uint64_t due;  // kernel ns
  KtAlarmCallback callback;
  void* arg;
};

extern KtThread kt_threads[kKtMaxThreads + 1];
extern KtSema kt_semas[kKtMaxSemas + 1];
extern KtAlarm kt_alarms[kKtMaxAlarms + 1];

// Kernel words.
extern int kt_cur;
extern int kt_inited;
extern uint64_t kt_order;
extern int kt_dispatch_disabled;
extern int kt_in_intr;
extern uint32_t kt_flips;

// Time words (nanoseconds).
extern uint64_t kt_vsync_next_ns;
extern uint64_t kt_virtual_ns;
extern uint64_t kt_poll_total;
extern uint32_t kt_virtual_polls;
extern uint64_t kt_cy_host;
extern uint64_t kt_cy_sched;
extern uint64_t kt_idle_ns;

// ---- Threads (kernel_threads.cpp) ----

[[noreturn]] void kt_fatal(const char* text);
void kt_ensure_started();
void kt_enter_at(const char* operation);  // kernel entry: start, trace, service the timers
void kt_leave();                          // preemption point
void kt_switch_away();                    // the running thread has left RUN: run another
void kt_make_ready(KtThread& t, int32_t wait_result);  // ends any wait, with a new stamp
uint64_t kt_new_stamp();
bool kt_calls_traced();  // QZPC_KT_CALLS covers the frame count
int kt_dump_enabled();

// ---- Interrupt controller (kernel_intc.cpp) ----

int kt_intr_masked();  // the DI/EI flag

// ---- Time (kernel_time.cpp) ----

uint64_t kt_now_ns_at(const char* label);
uint64_t kt_time_peek();  // the kernel time for traces, without counting a read
void kt_service_timers();
void kt_idle();  // no thread is READY: wait for the earliest deadline
int kt_set_alarm_at(uint64_t due, KtAlarmCallback callback, void* arg);
int kt_carry();
int kt_virtual();
uint64_t kt_spin_tail_parse(const char* text);  // microseconds
