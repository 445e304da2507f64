// Benchmark loops that run game code: one guest coroutine stack in the console float mode, one
// job a resume (the job gets an argument, such as the index of its query).
#pragma once
#include <cstdint>

#include "platform/runtime/coroutine.h"
#include "platform/runtime/ee_float.h"

namespace bench_guest {

struct GuestRunner {
  static GuestRunner& get() {
    static GuestRunner r;
    return r;
  }
  void run(void (*job)(int), int k) {
    job_ = job, arg_ = k;
    qz_coro_switch(self_, co_);
  }

 private:
  GuestRunner() {
    self_ = qz_coro_adopt();
    stack_ = qz_guest_stack_alloc(kSize);
    co_ = qz_coro_create(stack_, kSize, [] {
      GuestRunner& r = get();
      QzpcEeFloatModeScope mode;
      for (;;) {
        r.job_(r.arg_);
        qz_coro_switch(r.co_, r.self_);
      }
    });
  }
  static constexpr uint32_t kSize = 256 * 1024;
  QzCoro* self_;
  QzCoro* co_;
  void* stack_;
  void (*job_)(int) = nullptr;
  int arg_ = 0;
};

}  // namespace bench_guest
