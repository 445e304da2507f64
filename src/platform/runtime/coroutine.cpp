// Coroutine handles, the first frame of a new coroutine, and the switch that tells the crash
// report which stack runs. The register-level switch is coroutine_switch.S.
#include "platform/runtime/coroutine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <pthread.h>

#include "platform/os/crash.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define QZ_CORO_ASAN 1
#else
#define QZ_CORO_ASAN 0
#endif

extern "C" {
// Return address below a coroutine's entry function (coroutine_switch.S).
__attribute__((visibility("hidden"))) extern const char qz_coro_entry_return_landing[];
// Called from that landing on the coroutine's stack.
[[noreturn]] __attribute__((visibility("hidden"), used)) void qz_coro_entry_returned();
}

void qz_coro_entry_returned() {
  qz_os_report("qzpc: coroutine entry returned\n");
  qz_os_abort();
}

namespace {

// The saved context as qz_coro_swap leaves it, lowest address first.
struct SavedContext {
  uint64_t r15, r14, r13, r12, rbx, rbp;
  uint64_t return_address;
};
static_assert(sizeof(SavedContext) == 56);

// A new coroutine's first frame: the switch "returns" into the entry function, and the entry
// function's own return address is the landing.
struct FirstFrame {
  SavedContext context;  // return_address = the entry function
  uint64_t entry_return;
};
static_assert(sizeof(FirstFrame) == 64);

constexpr uintptr_t kPage = 4096;

// The calling host thread's own stack, with its guard page below.
QzStackBounds thread_stack() {
  QzStackBounds b{};
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return b;
  void* low = nullptr;
  size_t size = 0, guard = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) {
    pthread_attr_getguardsize(&attr, &guard);
    auto* p = static_cast<char*>(low);
    b = {p + size, p, p - guard};
  }
  pthread_attr_destroy(&attr);
  return b;
}

}  // namespace

#if QZ_CORO_ASAN
// The coroutine being switched to, for a new one's first frame to find its entry.
static thread_local QzCoro* t_entering = nullptr;

// A new coroutine's first code under the address sanitizer (qz_coro_asan_first): the switch into
// it ends here, the sanitizer now running on this stack, and the entry follows.
extern "C" __attribute__((visibility("hidden"), used)) void* qz_coro_asan_enter() {
  __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
  return reinterpret_cast<void*>(t_entering->entry);
}
// Entered as the entry function would be (rsp = top - 8, the landing above it): calls the above
// with the stack aligned, then jumps to the entry with the stack as it found it, so the entry's
// first frame is the same as without the sanitizer.
extern "C" void qz_coro_asan_first();
asm(R"(
        .text
        .p2align 4
        .type   qz_coro_asan_first, @function
qz_coro_asan_first:
        subq    $8, %rsp
        call    qz_coro_asan_enter
        addq    $8, %rsp
        jmp     *%rax
        .size   qz_coro_asan_first, .-qz_coro_asan_first
)");
#endif

QzCoro* qz_coro_adopt() {
  auto* handle = new (std::nothrow) QzCoro{};
  if (!handle) return nullptr;
  const char* here = reinterpret_cast<const char*>(__builtin_frame_address(0));
  QzStackBounds b = qz_os_stack_bounds();
  if (!(b.base && b.limit && here < b.base && here >= b.limit)) b = thread_stack();
  handle->bounds = b;
  handle->float_mode = qz_os_float_mode_read();
  qz_os_float_mode_record = &handle->float_mode;
  return handle;
}

QzCoro* qz_coro_create(void* low, size_t size, void (*entry)()) {
  if (!low || !entry) return nullptr;
  const uintptr_t bottom = reinterpret_cast<uintptr_t>(low);
  if (size > UINTPTR_MAX - bottom) return nullptr;
  const uintptr_t top = (bottom + size) & ~uintptr_t{15};
  if (top < bottom || top - bottom < sizeof(FirstFrame)) return nullptr;
  // The first frame ends at the aligned top, so the entry function's first instruction sees
  // rsp = top - 8 (its return address there): the alignment of a fresh call.
  const uintptr_t frame_at = top - sizeof(FirstFrame);

  auto* handle = new (std::nothrow) QzCoro{};
  if (!handle) return nullptr;

#if QZ_CORO_ASAN
  // Frames of an earlier coroutine on this memory left their marks; the new stack starts clean.
  ASAN_UNPOISON_MEMORY_REGION(low, size);
  void (*first)() = qz_coro_asan_first;
#else
  void (*first)() = entry;
#endif
  FirstFrame frame{};
  frame.context.return_address = reinterpret_cast<uintptr_t>(first);
  frame.entry_return = reinterpret_cast<uintptr_t>(qz_coro_entry_return_landing);
  std::memcpy(reinterpret_cast<void*>(frame_at), &frame, sizeof frame);

  handle->sp = reinterpret_cast<void*>(frame_at);
  handle->bounds.base = reinterpret_cast<void*>(top);
  const uintptr_t limit = (bottom + kPage - 1) & ~(kPage - 1);
  handle->bounds.limit = reinterpret_cast<void*>(limit < top ? limit : top);
  handle->bounds.dealloc = handle->bounds.limit;
  handle->entry = entry;
  handle->float_mode = qz_os_float_mode_read();
  return handle;
}

#if QZ_CORO_ASAN
void qz_coro_switch(QzCoro* from, QzCoro* to) {
  if (from == to) return;
  // The bounds name the stack that runs from here on; a fault in `to` reports its stack. A
  // coroutine resumed later has its bounds set by whoever switches back to it.
  qz_os_stack_bounds_running = &to->bounds;
  void* fake_stack = nullptr;
  t_entering = to;
  __sanitizer_start_switch_fiber(&fake_stack, to->bounds.limit,
                                 static_cast<char*>(to->bounds.base) - static_cast<char*>(to->bounds.limit));
  qz_os_float_mode_record = &to->float_mode;
  qz_coro_swap(&from->sp, to->sp, &to->float_mode);
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
}
#else
// qz_coro_switch is coroutine_switch.S's: it reads these fields at these offsets and writes the
// bounds into the thread's record as QzStackBounds lays them out.
static_assert(offsetof(QzCoro, sp) == 0 && offsetof(QzCoro, bounds) == 8 && offsetof(QzCoro, float_mode) == 40 &&
              offsetof(QzCoro, float_mode.x87_control) == 44);
#endif

void qz_coro_destroy(QzCoro* handle) {
#if QZ_CORO_ASAN
  if (handle && handle->entry)
    ASAN_UNPOISON_MEMORY_REGION(handle->bounds.limit,
                                static_cast<char*>(handle->bounds.base) - static_cast<char*>(handle->bounds.limit));
#endif
  // The thread stops naming this handle: its own records take over.
  if (handle && qz_os_float_mode_record == &handle->float_mode) qz_os_float_mode_record = nullptr;
  if (handle && qz_os_stack_bounds_running == &handle->bounds) qz_os_stack_bounds_running = nullptr;
  delete handle;
}
