#include "host_memory_near_guest.h"

#include <pthread.h>
#include <sys/mman.h>

namespace {

// A fixed mapping at `at`, or null where anything lies there already.
void* map_at(uintptr_t at, size_t bytes) {
  void* want = reinterpret_cast<void*>(at);
  void* p = mmap(want, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == want) return p;
  if (p != MAP_FAILED) munmap(p, bytes);  // a kernel without the flag took it as a hint
  return nullptr;
}

}  // namespace

bool run_on_a_stack_near_the_guest_block(const std::function<void()>& body) {
  constexpr size_t kStack = 1 << 20;
  void* stack = nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(qz_guest_base);
  // The first free place from 16 MiB below the block down to 4 GiB below it, where the wrap ends.
  for (uint64_t below = 16ull << 20; below < (4ull << 30) && !stack; below += 64ull << 20)
    if (base > below) stack = map_at(base - below, kStack);
  if (!stack) return false;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, kStack);
  pthread_t thread;
  void* (*run)(void*) = [](void* b) -> void* {
    (*static_cast<const std::function<void()>*>(b))();
    return nullptr;
  };
  const bool ran = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)) == 0;
  if (ran) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  munmap(stack, kStack);
  return ran;
}

HostMemoryWrappingTo::HostMemoryWrappingTo(GuestAddress g, size_t bytes) {
  constexpr uintptr_t kPage = kGuestPageSize;
  constexpr uint64_t k4GiB = 1ull << 32;
  const uintptr_t base = reinterpret_cast<uintptr_t>(qz_guest_base);
  const uintptr_t page = g & ~(kPage - 1);
  map_bytes_ = ((g - page) + bytes + kPage - 1) & ~(kPage - 1);
  // Above, the place must lie past the reservation's end (4 GiB + one page from the base).
  uintptr_t places[2] = {0, 0};
  if (page >= kPage) places[0] = base + k4GiB + page;
  if (base >= k4GiB && g != 0) places[1] = base - k4GiB + page;
  for (uintptr_t at : places)
    if (at && (map_ = map_at(at, map_bytes_))) break;
  if (map_) at_ = static_cast<uint8_t*>(map_) + (g - page);
}

HostMemoryWrappingTo::~HostMemoryWrappingTo() {
  if (map_) munmap(map_, map_bytes_);
}
