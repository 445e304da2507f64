// Helpers of the console kernel tests. The kernel is process-global and decides its clock mode
// once, so every test runs its scenario in a fresh process (a death test that starts the test
// binary anew) and reports a failed check there by exit code and stderr.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fresh_process.h"
#include "platform/os/crash.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel_internal.h"
#include "platform/runtime/registry.h"

#define KT_CHECK_EQ(a, b)                                                                          \
  do {                                                                                             \
    const long long kt_a_ = static_cast<long long>(a), kt_b_ = static_cast<long long>(b);          \
    if (kt_a_ != kt_b_) {                                                                          \
      fprintf(stderr, "%s:%d: %s is %lld, expected %s = %lld\n", __FILE__, __LINE__, #a, kt_a_, #b, \
              kt_b_);                                                                              \
      fflush(stderr);                                                                              \
      _exit(1);                                                                                    \
    }                                                                                              \
  } while (0)
#define KT_CHECK_STR(a, b)                                                                              \
  do {                                                                                                  \
    const std::string kt_a_ = (a), kt_b_ = (b);                                                         \
    if (kt_a_ != kt_b_) {                                                                               \
      fprintf(stderr, "%s:%d: %s is \"%s\", expected \"%s\"\n", __FILE__, __LINE__, #a, kt_a_.c_str(), \
              kt_b_.c_str());                                                                           \
      fflush(stderr);                                                                                   \
      _exit(1);                                                                                         \
    }                                                                                                   \
  } while (0)

namespace kt_test {

// Sets (or, with null, removes) environment variables for the life of the object.
class ScopedEnv {
 public:
  using Vars = std::vector<std::pair<const char*, const char*>>;
  explicit ScopedEnv(const Vars& vars) {
    for (const auto& [name, value] : vars) {
      const char* old = getenv(name);
      saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
      else unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved_;
};

// The clock variables every kernel test pins down, so that the host environment cannot choose.
inline ScopedEnv::Vars clock_env(const char* virtual_clock, const char* pacing,
                                 ScopedEnv::Vars more = {}) {
  ScopedEnv::Vars vars = {{"QZPC_VIRTUAL_CLOCK", virtual_clock}, {"QZPC_TURBO", nullptr}, {"QZPC_PACING", pacing}};
  vars.insert(vars.end(), more.begin(), more.end());
  return vars;
}

inline void prepare_process() {
  qz_os_init();
  if (qz_guest_init() != 0) {
    fprintf(stderr, "no guest memory\n");
    _exit(1);
  }
}

// Guest addresses for the tests' thread functions, registered with the registry on first use.
using ThreadFn = void (*)(uint32_t);
inline GuestAddress entry_of(ThreadFn fn) {
  static ThreadFn fns[64];
  static int n = 0;
  for (int i = 0; i < n; ++i)
    if (fns[i] == fn) return 0xF00000 + 4 * i;
  fns[n] = fn;
  const GuestAddress g = 0xF00000 + 4 * n++;
  qz_fn_register_sig(g, reinterpret_cast<const void*>(fn), "vi");
  return g;
}

inline int create_thread(ThreadFn fn, int priority, GuestAddress stack = 0, uint32_t stack_size = 0) {
  KtThreadParam p{};
  p.entry = entry_of(fn);
  p.stack = stack;
  p.stack_size = stack_size;
  p.init_priority = priority;
  p.gp = 0x12345678;
  p.attribute = 0x02000000;
  p.option = 7;
  return func_00502f60(&p);
}

inline int spawn(ThreadFn fn, int priority, uint32_t arg = 0) {
  int id = create_thread(fn, priority);
  if (id < 0 || func_00502f80(id, arg) != id) {
    fprintf(stderr, "cannot spawn a thread of priority %d\n", priority);
    _exit(1);
  }
  return id;
}

inline KtThreadStatus status_of(int id) {
  KtThreadStatus s{};
  if (func_00503070(id, &s) != 0) s.status = 0;
  return s;
}

// Lets every READY thread of a better priority than 126 run until it blocks, then goes on at the
// calling thread's priority.
inline void let_others_run() {
  const int me = func_00503050();
  const int priority = status_of(me).current_priority;
  func_00502ff0(me, 126);
  func_00502ff0(me, priority);
}


}  // namespace kt_test

// Runs the statement in a fresh process with guest memory set up; it passes by exiting with 0.
#define KT_IN_FRESH_PROCESS_MATCHING(statement, regex)                           \
  do {                                                                           \
    FreshProcess kt_fresh_;                                                      \
    EXPECT_EXIT(                                                                 \
        {                                                                        \
          kt_test::prepare_process();                                            \
          statement;                                                             \
          fflush(nullptr);                                                       \
          _exit(0);                                                              \
        },                                                                       \
        ::testing::ExitedWithCode(0), regex);                                    \
  } while (0)
#define KT_IN_FRESH_PROCESS(statement) KT_IN_FRESH_PROCESS_MATCHING(statement, "")

// Runs the statement in a fresh process and expects it to end with `code` and stderr matching.
#define KT_EXPECT_FRESH_EXIT(statement, code, regex)                             \
  do {                                                                           \
    FreshProcess kt_fresh_;                                                      \
    EXPECT_EXIT(                                                                 \
        {                                                                        \
          kt_test::prepare_process();                                            \
          statement;                                                             \
        },                                                                       \
        ::testing::ExitedWithCode(code), regex);                                 \
  } while (0)
