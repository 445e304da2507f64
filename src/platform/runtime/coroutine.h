// Coroutines: the console kernel's threads run as coroutines on the main host thread. A coroutine
// is a saved stack pointer; the switch keeps only what the System V calling convention makes a
// callee preserve (RBX, RBP, R12 to R15, the MXCSR and the x87 control word) and makes no system
// call. Each handle also keeps its stack's bounds, which every switch names to the crash report,
// and its coroutine's float mode: the switch loads the target's mode without reading the one it
// leaves, so a mode change that outlasts a switch goes through platform/os/float_mode.h's
// setters, which write the running coroutine's handle.
//
// A handle may only be resumed on the host thread whose context it holds. Coroutines never
// return from their entry function: a return ends the process with "qzpc: coroutine entry
// returned".
#pragma once
#include <cstddef>

#include "platform/os/crash.h"
#include "platform/os/float_mode.h"

struct QzCoro {
  void* sp;             // the saved stack pointer while the coroutine is not running
  // Its stack: base the top (highest address), limit the lowest usable address, dealloc the
  // bottom of the whole allocation (below a host thread's guard). The crash report reads them
  // here while the coroutine runs.
  QzStackBounds bounds;
  void (*entry)();      // the entry function of a created coroutine; null for an adopted context
  QzFloatMode float_mode;  // the coroutine's float mode, loaded when it is switched to
};

// A handle for the calling context, with the bounds of the stack it runs on (the crash report's
// record when that names this stack, else the host thread's own stack); the first switch away
// saves its context into it. It takes the thread's float mode and becomes the running record of
// it (one handle per context: adopting again moves the record to the new handle). Null when no
// memory is left.
QzCoro* qz_coro_adopt();
// Prepares a stack of `size` bytes from `low` so that the first switch to the handle enters
// `entry` as a fresh call, in the float mode (MXCSR, x87 control word) of the creating thread.
// Null when the handle cannot be allocated, or when the stack cannot hold the first frame.
QzCoro* qz_coro_create(void* low, size_t size, void (*entry)());
// Saves the current context into `from` and resumes `to`; returns when some coroutine switches
// back to `from`. Switching to `from` itself returns at once.
// C linkage: the switch is written in assembly (coroutine_switch.S) outside the address sanitizer.
extern "C" void qz_coro_switch(QzCoro* from, QzCoro* to);
// Frees the handle; its stack belongs to the caller. Only for a coroutine not running, or for the
// adopted handle of the running context (the thread then keeps no record of its float mode).
// Under the address sanitizer the switch tells the sanitizer which stack runs from here on, and
// a created coroutine's stack is cleared of the sanitizer's marks of frames left on it (a
// coroutine that never returns leaves them) when it is created and when it is destroyed.
void qz_coro_destroy(QzCoro* handle);

// The register-level switch: pushes the callee-saved registers, stores the stack pointer in
// `*cell`, loads `sp`, loads the float mode `*mode` and pops the registers saved there. Stack
// bounds and the running float record are left to qz_coro_switch (which is this routine with
// them and the handles folded in, except under the address sanitizer).
extern "C" void qz_coro_swap(void** cell, void* sp, const QzFloatMode* mode);
