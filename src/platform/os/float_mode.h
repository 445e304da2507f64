// The host thread's float mode (the MXCSR and the x87 control word). A coroutine switch does not
// read the mode back (reading the MXCSR is slow): each coroutine keeps its mode in its handle and
// the switch only loads it. So whatever changes the mode for longer than a call without a switch
// in it goes through these setters, which also write the running coroutine's record.
#pragma once
#include <cstdint>
#include <xmmintrin.h>

struct QzFloatMode {
  uint32_t mxcsr;
  uint16_t x87_control;
  uint16_t unused;
};
static_assert(sizeof(QzFloatMode) == 8);

// The running coroutine's record of its mode on this thread (null on a thread that runs no
// coroutine). The coroutine switch sets it (coroutine_switch.S reads it by this name).
extern "C" __thread QzFloatMode* qz_os_float_mode_record
    __attribute__((tls_model("initial-exec"), visibility("hidden")));

// The thread's mode as the hardware holds it now.
inline QzFloatMode qz_os_float_mode_read() {
  QzFloatMode m{_mm_getcsr(), 0, 0};
  __asm__ volatile("fnstcw %0" : "=m"(m.x87_control));
  return m;
}

// Sets the MXCSR and the x87 control word, and records them for the running coroutine.
inline void qz_os_float_mode_set(uint32_t mxcsr, uint16_t x87_control) {
  _mm_setcsr(mxcsr);
  __asm__ volatile("fldcw %0" : : "m"(x87_control));
  if (QzFloatMode* r = qz_os_float_mode_record) {
    r->mxcsr = mxcsr;
    r->x87_control = x87_control;
  }
}

// Sets the MXCSR alone (the x87 control word stays), recorded the same way.
inline void qz_os_float_mode_set_mxcsr(uint32_t mxcsr) {
  _mm_setcsr(mxcsr);
  if (QzFloatMode* r = qz_os_float_mode_record) r->mxcsr = mxcsr;
}
