// The guest block: a 4 GiB + 4 KiB reservation of which the first 64 MiB are committed, so that
// the host address of every 32-bit guest address lies inside it and a stray access faults.
#include "platform/runtime/guest_memory.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>

#include "platform/os/crash.h"
#include "platform/os/memory.h"
#include "platform/os/terminal.h"

extern "C" {
// Null until qz_guest_init succeeds. qz_g2h adds ordinary guest addresses to it without a check,
// so no conversion may run earlier.
uint8_t* qz_guest_base = nullptr;
uint8_t* qz_guest_image = nullptr;
size_t qz_guest_image_size = 0;
}

namespace {

struct Window {
  GuestAddress guest;
  uint8_t* host;
  uint64_t size;
};

// Entries stay sorted by offset and never overlap; the gap search in qz_guest_stack_alloc depends
// on that order.
struct Stack {
  uint32_t offset;  // from the start of the stack area
  uint32_t size;    // includes the guard page at the bottom
};

Window windows[kGuestMaxWindows];
int n_windows = 0;
Stack stacks[kGuestMaxStacks];
int n_stacks = 0;
bool inited = false;
void* (*arena_factory)(uint64_t, uint64_t) = nullptr;

// Initialisation callbacks queued before the block exists. Static constructors of other units
// may register before this unit's statics are initialised, so the list is plain zero-initialised data.
void (**init_list)() = nullptr;
size_t init_count = 0;
size_t init_capacity = 0;

uint8_t* stack_area() { return qz_guest_base + kGuestStackArea; }

}  // namespace

bool qz_guest_inited() { return inited; }

// Before initialisation the callback is queued and later runs in registration order; afterwards it
// runs at once, inside this call. A null callback is ignored.
void qz_guest_on_init(void (*fn)()) {
  if (!fn) return;
  if (inited) {
    fn();
    return;
  }
  if (init_count == init_capacity) {
    size_t cap = init_capacity ? init_capacity * 2 : 64;
    auto* grown = static_cast<void (**)()>(realloc(init_list, cap * sizeof *init_list));
    if (!grown) {
      fprintf(stderr, "qzpc: out of memory queuing guest initialisers\n");
      qz_os_abort();
    }
    init_list = grown;
    init_capacity = cap;
  }
  init_list[init_count++] = fn;
}

// Accepted once and only before qz_guest_init, because the block cannot move after pointers into
// it exist.
int qz_guest_arena_factory(void* (*fn)(uint64_t, uint64_t)) {
  if (!fn || inited || arena_factory) return -1;
  arena_factory = fn;
  return 0;
}

// A null host, a zero size or a full table drops the window silently. Where windows overlap, the
// one registered first wins, since lookups scan in order.
void qz_guest_window(GuestAddress guest, void* host, uint64_t size) {
  if (!host || size == 0 || n_windows >= kGuestMaxWindows) return;
  windows[n_windows++] = {guest, static_cast<uint8_t*>(host), size};
}

// Repeated calls return 0 without doing anything. When no block can be had it returns -1 with the
// queue intact and inited still false.
int qz_guest_init() {
  if (inited) return 0;
  void* block;
  if (arena_factory) {
    block = arena_factory(kGuestReservation, kGuestBlockSize);
    if (!block) return -1;
  } else {
    // With the base on a 4 GiB boundary, the low 32 bits of a host pointer into the block equal
    // its guest address. The fallback loses only that match: conversions here subtract the base.
    block = qz_os_reserve_aligned(kGuestReservation, kGuestBlockSize, 0x100000000ull);
    if (!block) block = qz_os_reserve_anywhere(kGuestReservation, kGuestBlockSize);
    if (!block) return -1;
  }
  qz_guest_base = static_cast<uint8_t*>(block);

  uintptr_t start = 0, end = 0;
  qz_os_image_range(&start, &end);
  if (end > start) {
    qz_guest_image = reinterpret_cast<uint8_t*>(start);
    qz_guest_image_size = end - start;
    qz_guest_window(kGuestImageWindow, qz_guest_image, qz_guest_image_size);
  }
  qz_guest_window(kGuestHardwarePage, qz_os_map_anywhere(kGuestHardwarePageSize), kGuestHardwarePageSize);
  qz_guest_window(kGuestScratchpad, qz_os_map_anywhere(kGuestScratchpadSize), kGuestScratchpadSize);

  // Set before the callbacks run, because qz_guest_stack_alloc refuses to work until it is true.
  inited = true;
  qz_os_fault_note = guest_fault_note;

  // A callback may register another; it then runs at once, since the block exists.
  for (size_t i = 0; i < init_count; ++i) init_list[i]();
  free(init_list);
  init_list = nullptr;
  init_count = init_capacity = 0;
  return 0;
}

void* qz_g2h_slow(GuestAddress a) {
  if (a == 0) return nullptr;
  for (int i = 0; i < n_windows; ++i) {
    // Unsigned subtraction makes one compare test both ends: 0x70000010 lies 0x10 into the
    // scratchpad, while 0x6FFFFFFF wraps to 0xFFFFFFFF and misses.
    uint32_t d = a - windows[i].guest;
    if (d < windows[i].size) return windows[i].host + d;
  }
  // Not in a window: the result still lies inside the reservation, so the access itself faults and
  // guest_fault_note can name the address.
  return qz_guest_base + a;
}

bool qz_h2g_in_guest(const void* p, GuestAddress* out) {
  if (!p) {
    *out = 0;
    return true;
  }
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  for (int i = 0; i < n_windows; ++i) {
    uintptr_t d = v - reinterpret_cast<uintptr_t>(windows[i].host);
    if (d < windows[i].size) {
      *out = windows[i].guest + static_cast<GuestAddress>(d);
      return true;
    }
  }
  const uintptr_t d = v - reinterpret_cast<uintptr_t>(qz_guest_base);
  // Subtracting 1 from both sides also rejects distance 0, which wraps to the maximum: the block's
  // first byte would otherwise become guest address 0, which means null.
  if (d - 1u < kGuestBlockSize - 1u) {
    *out = static_cast<GuestAddress>(d);
    return true;
  }
  return false;
}

bool qz_h2g_try(const void* p, GuestAddress* out) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  // A value below the block's size is taken as a guest address already.
  if (p && v < kGuestBlockSize) {
    *out = static_cast<GuestAddress>(v);
    return true;
  }
  if (qz_h2g_in_guest(p, out)) return true;
  int64_t d = static_cast<int64_t>(v - reinterpret_cast<uintptr_t>(qz_guest_base));
  // Only the low 32 bits of the distance are kept, so a pointer 16 bytes below the block becomes
  // 0xFFFFFFF0.
  if (d == 0 || (d >= -static_cast<int64_t>(0xFFFFFFFFll) && d <= static_cast<int64_t>(0x1FFFFFFFFll))) {
    *out = static_cast<GuestAddress>(d);
    return true;
  }
  return false;
}

GuestAddress qz_h2g_slow(const void* p) {
  GuestAddress g;
  if (qz_h2g_try(p, &g)) return g;
  qz_guest_fault("host pointer outside guest memory and every window stored as a guest address",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
}

// Takes the lowest gap that fits and returns the lowest usable address, just above the guard page.
// Returns null for size 0, before initialisation, or when the table or area is full.
void* qz_guest_stack_alloc(uint32_t n) {
  if (n == 0 || !inited || n_stacks >= kGuestMaxStacks) return nullptr;
  // Rounds up to whole pages and adds the guard page: 0x400000 becomes 0x401000, and 1 becomes
  // 0x2000. The 64-bit sum keeps a size near 4 GiB from wrapping to a small one.
  uint64_t s = ((static_cast<uint64_t>(n) + kGuestPageSize - 1) & ~uint64_t(kGuestPageSize - 1)) + kGuestPageSize;
  if (s > kGuestStackAreaSize) return nullptr;
  uint64_t end = 0;
  int pos = n_stacks;
  for (int i = 0; i < n_stacks; ++i) {
    // Here end is where the previous stack stops, so the difference is the free space before stack
    // i.
    if (stacks[i].offset - end >= s) {
      pos = i;
      break;
    }
    end = static_cast<uint64_t>(stacks[i].offset) + stacks[i].size;
  }
  if (pos == n_stacks && kGuestStackAreaSize - end < s) return nullptr;
  uint8_t* guard = stack_area() + end;
  // Protected before the table changes, so a failure leaves the table as it was.
  if (qz_os_protect_pages(guard, kGuestPageSize, 0) != 0) return nullptr;
  for (int i = n_stacks; i > pos; --i) stacks[i] = stacks[i - 1];
  stacks[pos] = {static_cast<uint32_t>(end), static_cast<uint32_t>(s)};
  ++n_stacks;
  return guard + kGuestPageSize;
}

// Takes exactly the pointer qz_guest_stack_alloc returned; one that matches no entry is ignored.
void qz_guest_stack_free(void* p) {
  if (!p || !inited) return;
  uint32_t offset = static_cast<uint32_t>(static_cast<uint8_t*>(p) - stack_area() - kGuestPageSize);
  for (int i = 0; i < n_stacks; ++i) {
    if (stacks[i].offset != offset) continue;
    // The guard page must be accessible again, since a later, larger stack may have it in its
    // usable part.
    qz_os_protect_pages(stack_area() + offset, kGuestPageSize, 1);
    for (int j = i; j + 1 < n_stacks; ++j) stacks[j] = stacks[j + 1];
    --n_stacks;
    return;
  }
}

void qz_guest_fault(const char* text, unsigned long long value) {
  char line[600];
  snprintf(line, sizeof line, "qz guest fault: %s (0x%llx)\n", text, value);
  qz_os_problem_line(line);
  void* frames[33];
  int n = backtrace(frames, 33);
  uintptr_t start = 0, end = 0;
  qz_os_image_range(&start, &end);
  // Frame 0 is this function itself, so it is skipped. Offsets are taken from the image start so
  // that they do not depend on the load address.
  for (int i = 1; i < n; ++i)
    fprintf(stderr, "qz guest fault:   frame %u: exe+0x%llx\n", static_cast<unsigned>(i - 1),
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]) - start));
  qz_os_abort();
}

void guest_fault_note(uintptr_t address) {
  uintptr_t base = reinterpret_cast<uintptr_t>(qz_guest_base);
  if (qz_guest_base && address >= base && address - base <= 0xFFFFFFFFull) {
    auto g = static_cast<GuestAddress>(address - base);
    for (int i = 0; i < n_stacks; ++i) {
      // An address below this stack's guard page wraps to a large value, so the single compare
      // matches the guard page alone.
      uint32_t d = g - (kGuestStackArea + stacks[i].offset);
      if (d < kGuestPageSize) {
        qz_os_report("qz guest fault: access on guest address 0x%08x: a coroutine stack overflowed into its guard page\n", g);
        return;
      }
    }
    qz_os_report("qz guest fault: access on guest address 0x%08x\n", g);
    return;
  }
  // The top 16 bits mark a call to missing guest code and the low 32 bits carry its address:
  // 0xDEAD000000100218 is reported as 0x00100218.
  if ((address >> 48) == 0xDEAD)
    qz_os_report("qz guest fault: call of guest code address 0x%08x, which has no function in the table\n",
                 static_cast<unsigned>(address & 0xFFFFFFFFu));
}

bool qz_guest_asset_buffer_contains(const void* p, size_t len) {
  if (!p || len == 0 || !inited) return false;
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  uintptr_t base = reinterpret_cast<uintptr_t>(qz_guest_base);
  if (v < base) return false;
  uint64_t lo = v - base;
  // Checked before the addition, so that a huge length cannot wrap hi to a small value and pass.
  if (len > UINT64_MAX - lo) return false;
  uint64_t hi = lo + len;  // exclusive
  auto within = [&](uint64_t a, uint64_t b) { return lo >= a && hi <= b; };
  // The whole range must fit in one of the two areas, so the stack area and the first 1 MiB are
  // refused. A buffer at 0x1FFFFF0 may be 0x10 bytes long, ending exactly at kGuestRamEnd, but not
  // 0x11.
  return within(0x100000, kGuestRamEnd) || within(kGuestPortArea, kGuestBlockSize);
}
