// The C heap's keep limits: once set, a block of a frame buffer's size comes from the heap and,
// freed at the heap's top, stays with it (glibc's starting limits mapped it on its own and gave it
// back on free, so the next one was faulted in page by page). Each case runs in a child process:
// the limits hold for the whole process once set.
#include "platform/os/memory.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "sanitizer_skip.h"

namespace {

// 0 when a 4 MiB block (above glibc's starting mapping threshold of 128 KiB) came from the heap
// and its free left the heap its size; 11 when the block had a mapping of its own, 12 when the
// free gave the heap's top back.
int frame_block_stays() {
  constexpr size_t kBlock = 4u << 20;
  const struct mallinfo2 before = mallinfo2();
  auto* p = static_cast<unsigned char*>(std::malloc(kBlock));
  if (!p) return 13;
  std::memset(p, 1, kBlock);
  __asm__ volatile("" : : "r"(p) : "memory");  // the block is used: the allocation stays
  const struct mallinfo2 during = mallinfo2();
  std::free(p);
  const struct mallinfo2 after = mallinfo2();
  if (during.hblkhd != before.hblkhd) return 11;
  if (after.arena < during.arena) return 12;
  return 0;
}

TEST(HeapKeep, AFrameSizedBlockComesFromTheHeapAndStaysThereWhenFreed) {
  SKIP_UNDER_SANITIZER("the address sanitizer's own allocator serves malloc; glibc's limits do not apply");
  EXPECT_EXIT(
      {
        unsetenv("MALLOC_MMAP_THRESHOLD_");
        unsetenv("MALLOC_TRIM_THRESHOLD_");
        if (qz_os_heap_keep_freed_memory() != 2) _exit(10);
        _exit(frame_block_stays());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HeapKeep, ALimitSetInTheEnvironmentStands) {
  SKIP_UNDER_SANITIZER("the address sanitizer's own allocator serves malloc; glibc's limits do not apply");
  EXPECT_EXIT(
      {
        setenv("MALLOC_MMAP_THRESHOLD_", "131072", 1);
        unsetenv("MALLOC_TRIM_THRESHOLD_");
        _exit(qz_os_heap_keep_freed_memory());
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
