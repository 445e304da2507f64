// Guest address space: the 64 MiB guest block behind qz_guest_base, the windows onto host
// memory, guest stacks with guard pages, and the conversions between guest and host addresses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

using GuestAddress = uint32_t;

// Fixed layout of the guest address space.
constexpr GuestAddress kGuestRamEnd = 0x2000000;       // guest RAM is 1..0x1FFFFFF
constexpr GuestAddress kGuestStackArea = 0x2000000;    // coroutine stacks, 16 MiB
constexpr uint32_t kGuestStackAreaSize = 0x1000000;
constexpr GuestAddress kGuestPortArea = 0x3000000;     // port allocation area, 16 MiB
constexpr GuestAddress kGuestBlockSize = 0x4000000;    // committed part of the block
constexpr GuestAddress kGuestImageWindow = 0x4000000;  // the program's own image
constexpr GuestAddress kGuestHardwarePage = 0x10000000;
constexpr uint32_t kGuestHardwarePageSize = 0x10000;
constexpr GuestAddress kGuestScratchpad = 0x70000000;
constexpr uint32_t kGuestScratchpadSize = 0x4000;
constexpr uint64_t kGuestReservation = 0x100001000ull;  // 4 GiB + 4 KiB of address space
constexpr uint32_t kGuestPageSize = 0x1000;
constexpr int kGuestMaxWindows = 8;
constexpr int kGuestMaxStacks = 64;

extern "C" {
extern uint8_t* qz_guest_base;
extern uint8_t* qz_guest_image;
extern size_t qz_guest_image_size;
}

int qz_guest_init();
void qz_guest_on_init(void (*fn)());
int qz_guest_arena_factory(void* (*fn)(uint64_t reserve, uint64_t commit));
void qz_guest_window(GuestAddress guest, void* host, uint64_t size);
bool qz_guest_inited();

void* qz_g2h_slow(GuestAddress a);
GuestAddress qz_h2g_slow(const void* p);
// The guest address of a host pointer, as qz_h2g gives it; false (and no fault) for a pointer that
// lies outside guest memory and every window. Not a test of guest memory: it also takes a value
// below 64 MiB, and the wrap of any host pointer within 4 GiB below or 8 GiB above the block.
bool qz_h2g_try(const void* p, GuestAddress* out);
// The same for a pointer into guest memory itself (the committed block or a window, null giving 0);
// false for any other, a value below 64 MiB and the slow conversion's wrap of a host pointer near
// the block included: for callers that must tell host memory, which the guest cannot reach, from
// guest memory.
bool qz_h2g_in_guest(const void* p, GuestAddress* out);

// Guest RAM and the two areas above it convert inline; everything else takes the slow path.
inline void* qz_g2h(GuestAddress a) {
  if (a - 1u < kGuestBlockSize - 1u) return qz_guest_base + a;
  return qz_g2h_slow(a);
}
inline GuestAddress qz_h2g(const void* p) {
  uintptr_t d = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(qz_guest_base);
  if (d - 1u < kGuestBlockSize - 1u) return static_cast<GuestAddress>(d);
  return qz_h2g_slow(p);
}

// Whether the `length` bytes from guest address `a` lie inside the guest block (0 is no address).
inline bool qz_guest_range_ok(GuestAddress a, uint64_t length) {
  return a != 0 && a < kGuestBlockSize && length <= kGuestBlockSize - a;
}

// The record of type T at a guest address.
template <class T>
inline T* qz_guest_ptr(GuestAddress a) {
  return static_cast<T*>(qz_g2h(a));
}
// Unaligned-safe reads and writes of guest words.
inline uint32_t qz_guest_read32(GuestAddress a) {
  uint32_t v;
  std::memcpy(&v, qz_g2h(a), 4);
  return v;
}
inline void qz_guest_write32(GuestAddress a, uint32_t v) { std::memcpy(qz_g2h(a), &v, 4); }

// A module word that lives at its guest address (where the game's own data keeps it, so that
// others read it there): reads and assignments go to guest memory.
struct QzGuestWord {
  GuestAddress at;
  operator GuestAddress() const { return qz_guest_read32(at); }
  QzGuestWord& operator=(GuestAddress v) {
    qz_guest_write32(at, v);
    return *this;
  }
};

void* qz_guest_stack_alloc(uint32_t n);
void qz_guest_stack_free(void* p);

[[noreturn]] void qz_guest_fault(const char* text, unsigned long long value);
void guest_fault_note(uintptr_t address);
bool qz_guest_asset_buffer_contains(const void* p, size_t len);
