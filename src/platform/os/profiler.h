// Host pieces of the sampling profiler: a sampler thread that stops the sampled thread at a fixed
// rate and hands its instruction, stack and frame pointers to a callback, and the two queries the
// profiler uses to walk stacks (executable code) and to symbolise addresses (loaded modules).
#pragma once
#include <cstddef>
#include <cstdint>

// Called on the sampler thread while the sampled thread is stopped: it must not take any lock the
// sampled thread may hold (the heap's, the stdio streams', the loader's) and must finish quickly.
// stack_end is the end of the readable memory region that holds the stack pointer: the top of the
// stack named by the sampled thread's stack record (a coroutine's stack or the thread's own)
// when that record covers the stack pointer, else the end of the readable mapping holding it, or
// the stack pointer itself when no readable mapping does.
using QzProfileSampleFn = void (*)(uintptr_t ip, uintptr_t sp, uintptr_t fp, uintptr_t stack_end);

// Starts sampling the calling thread rate times a second (see qz_os_profile_interval_ms) on a
// sampler thread that runs until the process ends. 0, or -1 with errno: EINVAL for a null
// callback, EBUSY when a sampler is already running (one per process), or the error of the signal
// handler or thread set-up (then nothing is left running). The sampled thread is stopped by a
// signal (SIGPROF, installed with SA_RESTART) that the program uses for nothing else; system calls
// that are never restarted (sleeps, waits with a timeout) may return EINTR on it.
int qz_os_profile_start(int rate, QzProfileSampleFn callback);
// The sampling interval for a rate: 1,000 / rate milliseconds for a rate of 1 to 1,000, else 1.
uint32_t qz_os_profile_interval_ms(int rate);

// True when the 8 bytes before address lie in one mapped region that is executable and readable
// and extends at least to address (the profiler reads those bytes to find a call instruction).
// Inside a sample callback the regions are read once per sample.
bool qz_os_code_readable(uintptr_t address);

// Calls callback(base, size, name) for every module loaded in the process: its lowest and highest
// loaded addresses, and its path (the program's own for the main executable). The list is taken
// first and the callback runs outside the loader's lock; nothing is called when no list can be
// taken.
void qz_os_list_modules(void (*callback)(uintptr_t base, size_t size, const char* name));
