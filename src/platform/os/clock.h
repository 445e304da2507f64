// Host clocks, the virtual-clock switch and precise sleeps.
#pragma once
#include <cstdint>

uint64_t qz_os_now_ns();                                   // monotonic nanoseconds
int qz_os_thread_cpu_ns(uint64_t* out);                    // the calling thread's CPU time
int qz_os_thread_cycles(uint64_t* cycles, uint64_t* tsc);  // -1: the host keeps no thread cycle count
int qz_os_thread_cpu_resolution_ns(uint64_t* out);
int qz_os_virtual_clock();                                 // decided once: QZPC_VIRTUAL_CLOCK / QZPC_TURBO
// Lets the next qz_os_virtual_clock decide again: for a test's forked child, which inherits the
// parent's decision.
void qz_os_virtual_clock_reset_for_test();
void qz_os_sleep_ns(uint64_t ns);
void qz_os_usleep(uint64_t us);
bool qz_os_running_under_wine();                           // never on this host
// Every host thread the program starts calls this first: Linux threads inherit the creating
// thread's float mode, which in the game thread rounds toward zero and flushes denormals.
void qz_os_thread_float_defaults();
