// Host address-space reservation, commitment and page protection (mmap/mprotect), and the
// limits under which the C heap keeps freed memory.
#include "platform/os/memory.h"

#include <cerrno>
#include <cstdlib>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint64_t kPage = 4096;

void* reserve_raw(uint64_t size, void* hint, int extra) {
  void* p = mmap(hint, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | extra, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool commit(void* p, uint64_t len) {
  return len == 0 || mprotect(p, len, PROT_READ | PROT_WRITE) == 0;
}

}  // namespace

void* qz_os_reserve_aligned(uint64_t reserve, uint64_t commit_bytes, uint64_t align) {
  if (align == 0 || (align & (align - 1)) != 0 || commit_bytes > reserve) return nullptr;
  // One oversized reservation, trimmed to the aligned range: no window in which another
  // mapping could take the aligned range, so one attempt suffices where a release-and-retry
  // scheme needs several.
  uint64_t over = reserve + align;
  auto* raw = static_cast<uint8_t*>(reserve_raw(over, nullptr, 0));
  if (!raw) return nullptr;
  uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + align - 1) & ~(align - 1);
  auto* aligned = reinterpret_cast<uint8_t*>(start);
  uint64_t head = aligned - raw;
  uint64_t tail = over - head - reserve;
  if (head) munmap(raw, head);
  if (tail) munmap(aligned + reserve, tail);
  if (!commit(aligned, commit_bytes)) {
    munmap(aligned, reserve);
    return nullptr;
  }
  return aligned;
}

void* qz_os_reserve_anywhere(uint64_t reserve, uint64_t commit_bytes) {
  if (commit_bytes > reserve) return nullptr;
  void* p = reserve_raw(reserve, nullptr, 0);
  if (!p) return nullptr;
  if (!commit(p, commit_bytes)) {
    munmap(p, reserve);
    return nullptr;
  }
  return p;
}

void* qz_os_map_anywhere(uint64_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

int qz_os_protect_pages(void* p, size_t len, int writable) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  uintptr_t first = (a + kPage - 1) & ~(kPage - 1);
  uintptr_t last = (a + len) & ~(kPage - 1);
  if (last <= first) return 0;
  int prot = writable ? PROT_READ | PROT_WRITE : PROT_NONE;
  return mprotect(reinterpret_cast<void*>(first), last - first, prot) == 0 ? 0 : -1;
}

namespace {

struct ImageSearch {
  uintptr_t start = 0;
  uintptr_t end = 0;
};

// The program's own module is the first object dl_iterate_phdr reports.
int find_main_image(struct dl_phdr_info* info, size_t, void* user) {
  auto* s = static_cast<ImageSearch*>(user);
  uintptr_t lo = UINTPTR_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t b = info->dlpi_addr + ph.p_vaddr;
    uintptr_t e = b + ph.p_memsz;
    if (b < lo) lo = b;
    if (e > hi) hi = e;
  }
  if (hi > lo) {
    s->start = lo & ~(kPage - 1);
    s->end = (hi + kPage - 1) & ~(kPage - 1);
  }
  return 1;
}

}  // namespace

int qz_os_image_range(uintptr_t* start, uintptr_t* end) {
  ImageSearch s;
  dl_iterate_phdr(find_main_image, &s);
  if (start) *start = s.start;
  if (end) *end = s.end;
  return 0;
}

int qz_os_map_fixed(uintptr_t address, size_t size, const char** error) {
  // This program's image has no section reserved for guest RAM, so the range is always mapped.
  void* p = mmap(reinterpret_cast<void*>(address), size, PROT_READ | PROT_WRITE | PROT_EXEC,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED || reinterpret_cast<uintptr_t>(p) != address) {
    if (p != MAP_FAILED) munmap(p, size);
    if (error) *error = "VirtualAlloc at the fixed address failed (range in use, and not provided by the exe's .ps2ram section)";
    return -1;
  }
  return 0;
}

int qz_os_heap_keep_freed_memory() {
  constexpr int kMmapThreshold = 32 << 20;
  constexpr int kTrimThreshold = 64 << 20;
  int set = 0;
  if (!std::getenv("MALLOC_MMAP_THRESHOLD_") && mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1) ++set;
  if (!std::getenv("MALLOC_TRIM_THRESHOLD_") && mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1) ++set;
  return set;
}
