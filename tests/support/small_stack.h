// Runs a body on a 64 KB guest stack (a file worker's own stack), in the console float mode.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "platform/runtime/coroutine.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"

inline void on_small_stack(const std::function<void()>& body) {
  static const std::function<void()>* job;
  static QzCoro *self, *co;
  constexpr uint32_t kSize = 0x10000;
  job = &body;
  self = qz_coro_adopt();
  void* stack = qz_guest_stack_alloc(kSize);
  ASSERT_NE(stack, nullptr);
  co = qz_coro_create(stack, kSize, [] {
    for (;;) {
      {
        QzpcEeFloatModeScope mode;
        (*job)();
      }
      qz_coro_switch(co, self);
    }
  });
  ASSERT_NE(co, nullptr);
  qz_coro_switch(self, co);
  qz_coro_destroy(co);
  qz_coro_destroy(self);
  qz_guest_stack_free(stack);
}
