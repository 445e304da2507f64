// Shared by the guest-heap tests: guest memory with a reentrancy record of the tests' own, the
// heap set up at its start-up range, a walker over the allocator's chunks and its bins, and a
// way to run checks in a freshly started child process.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"
#include "test_reent_record.h"

// The tests' reentrancy records, clear of the heap and its state and of the stream decoders.
constexpr GuestAddress kTestRecord = kTestReentRecord;
constexpr GuestAddress kTestRecord2 = kTestReentRecord2;

inline uint32_t g32(GuestAddress a) { return qz_guest_read32(a); }
inline uint8_t* gbytes(GuestAddress a) { return static_cast<uint8_t*>(qz_g2h(a)); }
inline GuestReent* test_record(GuestAddress a = kTestRecord) { return qz_guest_ptr<GuestReent>(a); }

// Guest memory, the test record in word 0x782F30, and the heap (initialised once per process).
// Returns false when something could not be set up.
inline bool heap_env_setup() {
  if (qz_guest_init() != 0) return false;
  qz_guest_write32(kGuestReentWord, kTestRecord);
  GuestAddress s, e;
  if (qzpc_heap_guest_span(&s, &e) == 0) return true;
  return qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) == 0;
}

// The heap's range as qzpc_heap_guest_span reports it.
struct HeapSpan {
  GuestAddress start = 0;
  GuestAddress end = 0;
};
inline HeapSpan heap_span() {
  HeapSpan s;
  qzpc_heap_guest_span(&s.start, &s.end);
  return s;
}

inline GuestAddress heap_break() { return g32(kHeapBreakWord); }

// The allocator's guest state and the heap's contents up to the break, taken before a test that
// starts from an empty allocator and put back after it, so that blocks other tests of this
// process still hold (free lists kept in reentrancy records, say) survive it.
class HeapSnapshot {
 public:
  void save() {
    const HeapSpan s = heap_span_now();
    base_ = s.start;
    brk_ = heap_break();
    state_.assign(gbytes(kHeapStateBase), gbytes(kHeapStateBase) + kStateBytes);
    heap_.assign(gbytes(base_), gbytes(base_) + (brk_ > base_ ? brk_ - base_ : 0));
    saved_ = true;
  }
  void restore() {
    if (!saved_) return;
    qz_guest_write32(kHeapBreakWord, brk_);
    std::copy(state_.begin(), state_.end(), gbytes(kHeapStateBase));
    std::copy(heap_.begin(), heap_.end(), gbytes(base_));
    saved_ = false;
  }

 private:
  static constexpr uint32_t kStateBytes = 0x7833A0 - kHeapStateBase;
  static HeapSpan heap_span_now() {
    HeapSpan s;
    qzpc_heap_guest_span(&s.start, &s.end);
    return s;
  }
  bool saved_ = false;
  GuestAddress base_ = 0;
  GuestAddress brk_ = 0;
  std::vector<uint8_t> state_;
  std::vector<uint8_t> heap_;
};

// ---- Allocator chunks ----

struct ChunkView {
  GuestAddress chunk;
  uint32_t size;
  bool in_use;
};

// Every chunk from the first one to top, or a failure text in *error.
inline std::vector<ChunkView> heap_chunks(std::string* error) {
  std::vector<ChunkView> out;
  const GuestAddress base = g32(kHeapSbrkBase);
  if (base == 0xFFFFFFFF) return out;
  const GuestAddress top = g32(kHeapTop);
  GuestAddress c = ((base + 8 + 15) & ~15u) - 8;
  while (c != top) {
    const uint32_t size = g32(c + 4) & ~3u;
    if (size < 16 || size % 16 != 0 || c + size > top) {
      *error = "bad chunk size " + std::to_string(size) + " at " + std::to_string(c);
      return out;
    }
    out.push_back({c, size, (g32(c + size + 4) & 1) != 0});
    c += size;
  }
  return out;
}

// The allocator's invariants: chunks tile the heap up to top, top ends at the break, no two free
// chunks touch, every free chunk carries its footer and sits in the right bin (or is the last
// remainder), large bins are sorted largest first, and the bitmap covers every non-empty bin.
// Returns "" when all hold.
inline std::string heap_invariants() {
  std::string error;
  const std::vector<ChunkView> chunks = heap_chunks(&error);
  if (!error.empty()) return error;
  const GuestAddress top = g32(kHeapTop);
  if (g32(kHeapSbrkBase) != 0xFFFFFFFF) {
    if (top + (g32(top + 4) & ~3u) != heap_break()) return "top does not end at the break";
    if (!(g32(top + 4) & 1)) return "the chunk before top is free";
  }
  std::set<GuestAddress> free_chunks;
  bool prev_free = false;
  for (const ChunkView& c : chunks) {
    if (!c.in_use) {
      if (prev_free) return "two free chunks touch at " + std::to_string(c.chunk);
      if (g32(c.chunk + c.size) != c.size) return "free chunk without its footer at " + std::to_string(c.chunk);
      free_chunks.insert(c.chunk);
    }
    prev_free = !c.in_use;
  }
  auto bin_index = [](uint32_t s) -> uint32_t {
    const uint32_t t = s >> 9;
    if (t == 0) return s >> 3;
    if (t <= 4) return 56 + (s >> 6);
    if (t <= 20) return 91 + (s >> 9);
    if (t <= 84) return 110 + (s >> 12);
    if (t <= 340) return 119 + (s >> 15);
    if (t <= 1364) return 124 + (s >> 18);
    return 126;
  };
  std::set<GuestAddress> binned;
  for (uint32_t i = 1; i < 128; ++i) {
    const GuestAddress bin = kHeapStateBase + 8 * i;
    uint32_t last_size = UINT32_MAX;
    unsigned guard = 0;
    for (GuestAddress c = g32(bin + 8); c != bin; c = g32(c + 8)) {
      if (++guard > 1000000) return "a bin list does not end";
      if (g32(g32(c + 8) + 12) != c) return "broken back link after " + std::to_string(c);
      const uint32_t size = g32(c + 4) & ~3u;
      if (i >= 2) {
        if (bin_index(size) != i) return "chunk of size " + std::to_string(size) + " in bin " + std::to_string(i);
        if (size > last_size) return "large bin not sorted";
        if (!(g32(kHeapBinBlocks) & (1u << (i / 4)))) return "bitmap misses bin " + std::to_string(i);
      }
      last_size = size;
      binned.insert(c);
    }
  }
  if (binned != free_chunks) return "free chunks and bin contents differ";
  return "";
}

// ---- Child processes ----

// In a death-test child: report a failed check on standard error and end with exit code 1.
#define HEAP_CHILD_CHECK(cond)                                                               \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__, __LINE__, #cond);             \
      fflush(stderr);                                                                        \
      _exit(1);                                                                              \
    }                                                                                        \
  } while (0)

// In a death-test child: guest memory, the test record, the heap at its start-up range.
inline void heap_child_setup() {
  HEAP_CHILD_CHECK(qz_guest_init() == 0);
  qz_guest_write32(kGuestReentWord, kTestRecord);
  HEAP_CHILD_CHECK(qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) == 0);
}
