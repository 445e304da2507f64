// The guest heap's allocator: Doug Lea's boundary-tag allocator (the 2.6 design, reentrant form),
// configured with 4-byte header words, 16-byte payload alignment and 128 bins, working entirely
// on guest memory. Its bins and counters are the console library's words at 0x782F40..0x78339F;
// its chunks lie in the guest heap and it grows through the heap's break. Each entry point holds
// the console kernel's interrupt mask while it runs and is wrapped in a profiling span.
//
// Chunk layout (guest memory): word 0 the previous chunk's size (valid while that one is free),
// word 1 this chunk's size | 1 when the previous chunk is in use; the payload starts at +8. A free
// chunk keeps its forward and backward links at +8 and +12 and its size in the next chunk's word 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/os/prof_span.h"
#include "platform/runtime/kernel.h"

namespace {

constexpr uint32_t kSizeSz = 4;
constexpr uint32_t kMinSize = 16;
constexpr uint32_t kAlignMask = 15;
constexpr uint32_t kPrevInuse = 1;
constexpr uint32_t kSizeBits = 3;
constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kBinCount = 128;
constexpr int kBinBlockWidth = 4;
constexpr uint32_t kMaxSmallbinSize = 512;
constexpr uint32_t kSmallbinWidth = 8;
constexpr uint32_t kIntMax = 0x7FFFFFFF;
constexpr uint32_t kTrimThresholdDefault = 0x20000;
constexpr GuestAddress kStateZeroStart = 0x78334C;
constexpr uint32_t kStateZeroBytes = 84;

QzpcProfSpans heap_spans("-");

// ---- Guest words ----

inline uint32_t rd(GuestAddress a) { return qz_guest_read32(a); }
inline void wr(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }
inline uint64_t rd64(GuestAddress a) { return rd(a) | (static_cast<uint64_t>(rd(a + 4)) << 32); }
inline void wr64(GuestAddress a, uint64_t v) {
  wr(a, static_cast<uint32_t>(v));
  wr(a + 4, static_cast<uint32_t>(v >> 32));
}

// ---- Chunks ----

using Chunk = GuestAddress;

inline uint32_t prev_size(Chunk p) { return rd(p); }
inline uint32_t head(Chunk p) { return rd(p + 4); }
inline void set_head(Chunk p, uint32_t v) { wr(p + 4, v); }
inline uint32_t chunksize(Chunk p) { return head(p) & ~kSizeBits; }
inline void set_head_size(Chunk p, uint32_t s) { set_head(p, (head(p) & kPrevInuse) | s); }
inline void set_foot(Chunk p, uint32_t s) { wr(p + s, s); }
inline Chunk fd(Chunk p) { return rd(p + 8); }
inline Chunk bk(Chunk p) { return rd(p + 12); }
inline void set_fd(Chunk p, Chunk v) { wr(p + 8, v); }
inline void set_bk(Chunk p, Chunk v) { wr(p + 12, v); }
inline GuestAddress chunk2mem(Chunk p) { return p + 2 * kSizeSz; }
inline Chunk mem2chunk(GuestAddress m) { return m - 2 * kSizeSz; }
inline bool prev_inuse(Chunk p) { return (head(p) & kPrevInuse) != 0; }
inline bool inuse_bit_at_offset(Chunk p, uint32_t s) { return (head(p + s) & kPrevInuse) != 0; }
inline void set_inuse_bit_at_offset(Chunk p, uint32_t s) { set_head(p + s, head(p + s) | kPrevInuse); }
inline bool inuse(Chunk p) { return inuse_bit_at_offset(p, head(p) & ~kPrevInuse); }

inline uint32_t request2size(uint32_t n) {
  uint32_t s = (n + kSizeSz + kAlignMask) & ~kAlignMask;
  return s < kMinSize ? kMinSize : s;
}

// ---- Bins ----

inline Chunk bin_at(uint32_t i) { return kHeapStateBase + 8 * i; }
inline Chunk next_bin(Chunk b) { return b + 8; }
inline Chunk prev_bin(Chunk b) { return b - 8; }
inline Chunk first(Chunk b) { return fd(b); }
inline Chunk last(Chunk b) { return bk(b); }
inline Chunk top() { return rd(kHeapTop); }
inline void set_top(Chunk p) { wr(kHeapTop, p); }
constexpr Chunk kInitialTop = kHeapStateBase;  // bin 0's pseudo-chunk: its size word is binblocks
constexpr Chunk kLastRemainder = kHeapStateBase + 8;  // bin 1
inline uint32_t binblocks() { return rd(kHeapBinBlocks); }
inline void set_binblocks(uint32_t v) { wr(kHeapBinBlocks, v); }
inline uint32_t idx2binblock(uint32_t i) { return 1u << (i / kBinBlockWidth); }
inline void mark_binblock(uint32_t i) { set_binblocks(binblocks() | idx2binblock(i)); }

inline bool is_small_request(uint32_t nb) { return nb < kMaxSmallbinSize - kSmallbinWidth; }
inline uint32_t smallbin_index(uint32_t s) { return s >> 3; }
inline uint32_t bin_index(uint32_t s) {
  const uint32_t t = s >> 9;
  if (t == 0) return s >> 3;
  if (t <= 4) return 56 + (s >> 6);
  if (t <= 20) return 91 + (s >> 9);
  if (t <= 84) return 110 + (s >> 12);
  if (t <= 340) return 119 + (s >> 15);
  if (t <= 1364) return 124 + (s >> 18);
  return 126;
}

inline void unlink(Chunk p) {
  const Chunk f = fd(p);
  const Chunk b = bk(p);
  set_bk(f, b);
  set_fd(b, f);
}

inline void link_last_remainder(Chunk p) {
  set_fd(kLastRemainder, p);
  set_bk(kLastRemainder, p);
  set_fd(p, kLastRemainder);
  set_bk(p, kLastRemainder);
}
inline void clear_last_remainder() {
  set_fd(kLastRemainder, kLastRemainder);
  set_bk(kLastRemainder, kLastRemainder);
}

// Files a free chunk: the front of its small bin, or its place in a large bin (largest first).
void frontlink(Chunk p, uint32_t s) {
  Chunk b;
  Chunk f;
  if (s < kMaxSmallbinSize) {
    const uint32_t idx = smallbin_index(s);
    mark_binblock(idx);
    b = bin_at(idx);
    f = fd(b);
  } else {
    const uint32_t idx = bin_index(s);
    b = bin_at(idx);
    f = fd(b);
    if (f == b) {
      mark_binblock(idx);
    } else {
      while (f != b && s < chunksize(f)) f = fd(f);
      b = bk(f);
    }
  }
  set_bk(p, b);
  set_fd(p, f);
  set_bk(f, p);
  set_fd(b, p);
}

// ---- Guard: the kernel's interrupt mask, taken by the outermost call ----

void guard_take() {
  const uint32_t depth = rd(kHeapGuardDepth);
  if (depth == 0) wr(kHeapGuardSaved, static_cast<uint32_t>(func_0050d3a0()));
  wr(kHeapGuardDepth, depth + 1);
}

void guard_release() {
  const uint32_t depth = rd(kHeapGuardDepth) - 1;
  wr(kHeapGuardDepth, depth);
  if (depth == 0 && rd(kHeapGuardSaved) != 0) {
    wr(kHeapGuardSaved, 0);
    func_0050d3f0();
  }
}

class Guard {
 public:
  Guard() { guard_take(); }
  ~Guard() { guard_release(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// ---- Break ----

constexpr GuestAddress kMoreCoreFailure = 0xFFFFFFFF;

inline GuestAddress morecore(GuestAddress record, int32_t increment) {
  return qzpc_ee_heap_sbrk_r(record, increment);
}

void dl_free(GuestAddress record, GuestAddress mem);

// Grows the heap so that top can hold nb bytes plus a remainder.
void malloc_extend_top(GuestAddress record, uint32_t nb) {
  const Chunk old_top = top();
  uint32_t old_top_size = chunksize(old_top);
  const GuestAddress old_end = old_top + old_top_size;

  uint64_t sbrk_size = static_cast<uint64_t>(nb) + rd64(kHeapTopPad) + kMinSize;
  const bool first_time = rd(kHeapSbrkBase) == 0xFFFFFFFF;
  if (!first_time) sbrk_size = (sbrk_size + (kPageSize - 1)) & ~static_cast<uint64_t>(kPageSize - 1);
  if (sbrk_size > kIntMax) {
    // More than the break can move in one request: the heap cannot hold it.
    qz_reent_set_errno(record, kGuestENOMEM);
    return;
  }
  const uint32_t size = static_cast<uint32_t>(sbrk_size);

  GuestAddress brk = morecore(record, static_cast<int32_t>(size));
  if (brk == kMoreCoreFailure || (brk < old_end && old_top != kInitialTop)) return;

  uint32_t sbrked = rd(kHeapSbrked) + size;
  uint32_t top_size;
  if (brk == old_end) {
    top_size = size + old_top_size;
    set_head(old_top, top_size | kPrevInuse);
  } else {
    if (first_time)
      wr(kHeapSbrkBase, brk);
    else
      sbrked += brk - old_end;  // someone else moved the break: count those bytes too

    // The first chunk's payload is aligned, and the next break lands on a page boundary.
    uint32_t correction = 0;
    const uint32_t front_misalign = chunk2mem(brk) & kAlignMask;
    if (front_misalign > 0) {
      correction = (kAlignMask + 1) - front_misalign;
      brk += correction;
    }
    correction += kPageSize - ((brk + size) & (kPageSize - 1));

    const GuestAddress new_brk = morecore(record, static_cast<int32_t>(correction));
    if (new_brk == kMoreCoreFailure) {
      wr(kHeapSbrked, sbrked);
      return;
    }
    sbrked += correction;

    set_top(brk);
    top_size = new_brk - brk + correction;
    set_head(brk, top_size | kPrevInuse);

    if (old_top != kInitialTop) {
      // The break moved under us: fence the old top with two tiny in-use chunks so that it never
      // merges with the new space, and release what remains of it.
      if (old_top_size < kMinSize) {
        set_head(brk, kPrevInuse);  // forces malloc to fail
        wr(kHeapSbrked, sbrked);
        return;
      }
      old_top_size = (old_top_size - 3 * kSizeSz) & ~kAlignMask;
      set_head_size(old_top, old_top_size);
      set_head(old_top + old_top_size, kSizeSz | kPrevInuse);
      set_head(old_top + old_top_size + kSizeSz, kSizeSz | kPrevInuse);
      wr(kHeapSbrked, sbrked);
      if (old_top_size >= kMinSize) dl_free(record, chunk2mem(old_top));
      sbrked = rd(kHeapSbrked);
    }
  }
  wr(kHeapSbrked, sbrked);

  if (sbrked > rd64(kHeapMaxSbrked)) wr64(kHeapMaxSbrked, sbrked);
  if (sbrked > rd64(kHeapMaxTotal)) wr64(kHeapMaxTotal, sbrked);
}

// Gives whole pages above top back to the break, keeping at least one page. 1 when it did.
int malloc_trim(GuestAddress record, uint64_t pad) {
  Guard guard;
  const int64_t top_size = chunksize(top());
  const int64_t extra =
      ((top_size - static_cast<int64_t>(pad) - kMinSize + (kPageSize - 1)) / kPageSize - 1) * kPageSize;
  if (extra < static_cast<int64_t>(kPageSize)) return 0;

  const Chunk t = top();
  GuestAddress current_brk = morecore(record, 0);
  if (current_brk != t + top_size) return 0;  // someone else owns the memory above top

  const GuestAddress new_brk = morecore(record, -static_cast<int32_t>(extra));
  if (new_brk == kMoreCoreFailure) {
    current_brk = morecore(record, 0);
    const int64_t have = static_cast<int64_t>(current_brk) - t;
    if (have >= kMinSize) {
      wr(kHeapSbrked, current_brk - rd(kHeapSbrkBase));
      set_head(t, static_cast<uint32_t>(have) | kPrevInuse);
    }
    return 0;
  }
  set_head(t, static_cast<uint32_t>(top_size - extra) | kPrevInuse);
  wr(kHeapSbrked, rd(kHeapSbrked) - static_cast<uint32_t>(extra));
  return 1;
}

// A payload the allocator could have handed out: aligned and inside the memory it obtained.
bool plausible_block(GuestAddress mem) {
  const GuestAddress base = rd(kHeapSbrkBase);
  if (base == 0xFFFFFFFF || (mem & kAlignMask) != 0) return false;
  return mem >= base + 2 * kSizeSz && mem < rd(kHeapBreakWord);
}

void report_bad_block(const char* what, GuestAddress mem) {
  fprintf(stderr, "qzpc heap: %s of %08x, which is no block of the guest heap: ignored\n", what, mem);
  fflush(stderr);
}

// ---- The published algorithm ----

GuestAddress dl_malloc(GuestAddress record, uint32_t bytes) {
  const uint32_t nb = request2size(bytes);
  if (nb > kIntMax || nb < bytes) {
    qz_reent_set_errno(record, kGuestENOMEM);
    return 0;
  }

  Guard guard;
  uint32_t idx;

  if (is_small_request(nb)) {
    // Its exact bin, or the next one up (whose chunks would leave too small a remainder).
    idx = smallbin_index(nb);
    Chunk q = bin_at(idx);
    Chunk victim = last(q);
    if (victim == q) {
      q = next_bin(q);
      victim = last(q);
    }
    if (victim != q) {
      const uint32_t victim_size = chunksize(victim);
      unlink(victim);
      set_inuse_bit_at_offset(victim, victim_size);
      return chunk2mem(victim);
    }
    idx += 2;
  } else {
    // Best fit in its own bin (sorted largest first, so scan from the smallest end).
    idx = bin_index(nb);
    const Chunk bin = bin_at(idx);
    for (Chunk victim = last(bin); victim != bin; victim = bk(victim)) {
      const uint32_t victim_size = chunksize(victim);
      const int64_t remainder_size = static_cast<int64_t>(victim_size) - nb;
      if (remainder_size >= kMinSize) {
        --idx;  // too big: rescan this bin below, after the last remainder
        break;
      }
      if (remainder_size >= 0) {
        unlink(victim);
        set_inuse_bit_at_offset(victim, victim_size);
        return chunk2mem(victim);
      }
    }
    ++idx;
  }

  // The last split-off remainder.
  Chunk victim = fd(kLastRemainder);
  if (victim != kLastRemainder) {
    const uint32_t victim_size = chunksize(victim);
    const int64_t remainder_size = static_cast<int64_t>(victim_size) - nb;
    if (remainder_size >= kMinSize) {
      const Chunk remainder = victim + nb;
      set_head(victim, nb | kPrevInuse);
      link_last_remainder(remainder);
      set_head(remainder, static_cast<uint32_t>(remainder_size) | kPrevInuse);
      set_foot(remainder, static_cast<uint32_t>(remainder_size));
      return chunk2mem(victim);
    }
    clear_last_remainder();
    if (remainder_size >= 0) {
      set_inuse_bit_at_offset(victim, victim_size);
      return chunk2mem(victim);
    }
    frontlink(victim, victim_size);
  }

  // The bins above, block by block of four, as the bitmap says.
  uint32_t block = idx < kBinCount ? idx2binblock(idx) : 0;
  if (block != 0 && block <= binblocks()) {
    if ((block & binblocks()) == 0) {
      idx = (idx & ~static_cast<uint32_t>(kBinBlockWidth - 1)) + kBinBlockWidth;
      block <<= 1;
      while ((block & binblocks()) == 0) {
        idx += kBinBlockWidth;
        block <<= 1;
      }
    }
    for (;;) {
      uint32_t startidx = idx;
      Chunk q = bin_at(idx);
      Chunk bin = q;
      do {
        for (Chunk v = last(bin); v != bin; v = bk(v)) {
          const uint32_t victim_size = chunksize(v);
          const int64_t remainder_size = static_cast<int64_t>(victim_size) - nb;
          if (remainder_size >= kMinSize) {
            const Chunk remainder = v + nb;
            set_head(v, nb | kPrevInuse);
            unlink(v);
            link_last_remainder(remainder);
            set_head(remainder, static_cast<uint32_t>(remainder_size) | kPrevInuse);
            set_foot(remainder, static_cast<uint32_t>(remainder_size));
            return chunk2mem(v);
          }
          if (remainder_size >= 0) {
            set_inuse_bit_at_offset(v, victim_size);
            unlink(v);
            return chunk2mem(v);
          }
        }
        bin = next_bin(bin);
      } while ((++idx & (kBinBlockWidth - 1)) != 0);

      // Clear the block's bit when the whole block turned out empty.
      do {
        if ((startidx & (kBinBlockWidth - 1)) == 0) {
          set_binblocks(binblocks() & ~block);
          break;
        }
        --startidx;
        q = prev_bin(q);
      } while (first(q) == q);

      block <<= 1;
      if (block != 0 && block <= binblocks()) {
        while ((block & binblocks()) == 0) {
          idx += kBinBlockWidth;
          block <<= 1;
        }
      } else {
        break;
      }
    }
  }

  // The top chunk, which always keeps a remainder.
  int64_t remainder_size = static_cast<int64_t>(chunksize(top())) - nb;
  if (remainder_size < kMinSize) {
    malloc_extend_top(record, nb);
    remainder_size = static_cast<int64_t>(chunksize(top())) - nb;
    if (remainder_size < kMinSize) return 0;
  }
  victim = top();
  set_head(victim, nb | kPrevInuse);
  set_top(victim + nb);
  set_head(victim + nb, static_cast<uint32_t>(remainder_size) | kPrevInuse);
  return chunk2mem(victim);
}

void dl_free(GuestAddress record, GuestAddress mem) {
  if (mem == 0) return;
  if (!plausible_block(mem)) {
    report_bad_block("free", mem);
    return;
  }
  Guard guard;

  Chunk p = mem2chunk(mem);
  const uint32_t hd = head(p);
  uint32_t sz = hd & ~kPrevInuse;
  const Chunk next = p + sz;
  const uint32_t nextsz = chunksize(next);

  if (next == top()) {
    sz += nextsz;
    if (!(hd & kPrevInuse)) {
      const uint32_t prevsz = prev_size(p);
      p -= prevsz;
      sz += prevsz;
      unlink(p);
    }
    set_head(p, sz | kPrevInuse);
    set_top(p);
    if (sz >= rd64(kHeapTrimThreshold)) malloc_trim(record, rd64(kHeapTopPad));
    return;
  }

  set_head(next, nextsz);  // clear its in-use bit

  bool islr = false;
  if (!(hd & kPrevInuse)) {
    const uint32_t prevsz = prev_size(p);
    p -= prevsz;
    sz += prevsz;
    if (fd(p) == kLastRemainder)
      islr = true;  // stays the last remainder
    else
      unlink(p);
  }

  if (!inuse_bit_at_offset(next, nextsz)) {
    sz += nextsz;
    if (!islr && fd(next) == kLastRemainder) {
      islr = true;
      link_last_remainder(p);
    } else {
      unlink(next);
    }
  }

  set_head(p, sz | kPrevInuse);
  set_foot(p, sz);
  if (!islr) frontlink(p, sz);
}

void move_bytes(GuestAddress to, GuestAddress from, uint32_t n) {
  if (n) std::memmove(qz_g2h(to), qz_g2h(from), n);
}

GuestAddress dl_realloc(GuestAddress record, GuestAddress oldmem, uint32_t bytes) {
  if (oldmem == 0) return dl_malloc(record, bytes);
  if (!plausible_block(oldmem)) {
    report_bad_block("realloc", oldmem);
    return 0;
  }

  const uint32_t nb = request2size(bytes);
  if (nb > kIntMax || nb < bytes) {
    qz_reent_set_errno(record, kGuestENOMEM);
    return 0;
  }

  Guard guard;
  const Chunk oldp = mem2chunk(oldmem);
  Chunk newp = oldp;
  const uint32_t oldsize = chunksize(oldp);
  uint32_t newsize = oldsize;

  if (oldsize < nb) {
    // Forward: into top (keeping a remainder) or into a free next chunk.
    Chunk next = oldp + oldsize;
    uint32_t nextsize = 0;
    if (next == top() || !inuse(next)) {
      nextsize = chunksize(next);
      if (next == top()) {
        if (static_cast<int64_t>(nextsize) + newsize >= static_cast<int64_t>(nb) + kMinSize) {
          newsize += nextsize;
          set_top(oldp + nb);
          set_head(oldp + nb, (newsize - nb) | kPrevInuse);
          set_head_size(oldp, nb);
          return chunk2mem(oldp);
        }
      } else if (static_cast<int64_t>(nextsize) + newsize >= nb) {
        unlink(next);
        newsize += nextsize;
        goto split;
      }
    } else {
      next = 0;
    }

    // Backward: a free previous chunk, alone or with the next chunk or top.
    if (!prev_inuse(oldp)) {
      const Chunk prev = oldp - prev_size(oldp);
      const uint32_t prevsize = chunksize(prev);
      if (next != 0) {
        if (next == top()) {
          if (static_cast<int64_t>(nextsize) + prevsize + newsize >= static_cast<int64_t>(nb) + kMinSize) {
            unlink(prev);
            newp = prev;
            newsize += prevsize + nextsize;
            move_bytes(chunk2mem(newp), oldmem, oldsize - kSizeSz);
            set_top(newp + nb);
            set_head(newp + nb, (newsize - nb) | kPrevInuse);
            set_head_size(newp, nb);
            return chunk2mem(newp);
          }
        } else if (static_cast<int64_t>(nextsize) + prevsize + newsize >= nb) {
          unlink(next);
          unlink(prev);
          newp = prev;
          newsize += nextsize + prevsize;
          move_bytes(chunk2mem(newp), oldmem, oldsize - kSizeSz);
          goto split;
        }
      }
      if (static_cast<int64_t>(prevsize) + newsize >= nb) {
        unlink(prev);
        newp = prev;
        newsize += prevsize;
        move_bytes(chunk2mem(newp), oldmem, oldsize - kSizeSz);
        goto split;
      }
    }

    // A new chunk: merged in place when the break put it right after the old one.
    const GuestAddress newmem = dl_malloc(record, bytes);
    if (newmem == 0) return 0;
    if (mem2chunk(newmem) == oldp + oldsize) {
      newsize += chunksize(mem2chunk(newmem));
      newp = oldp;
      goto split;
    }
    move_bytes(newmem, oldmem, oldsize - kSizeSz);
    dl_free(record, oldmem);
    return newmem;
  }

split : {
  const int64_t remainder_size = static_cast<int64_t>(newsize) - nb;
  if (remainder_size >= kMinSize) {
    const Chunk remainder = newp + nb;
    set_head_size(newp, nb);
    set_head(remainder, static_cast<uint32_t>(remainder_size) | kPrevInuse);
    set_inuse_bit_at_offset(remainder, static_cast<uint32_t>(remainder_size));
    dl_free(record, chunk2mem(remainder));
  } else {
    set_head_size(newp, newsize);
    set_inuse_bit_at_offset(newp, newsize);
  }
  return chunk2mem(newp);
}
}

void zero_bytes(GuestAddress at, uint32_t n) {
  if (n) std::memset(qz_g2h(at), 0, n);
}

int zero_mode = -1;

}  // namespace

int qzpc_heap_zero_on() {
  if (zero_mode < 0) {
    const char* v = getenv("QZPC_HEAP_ZERO");
    zero_mode = v && v[0] == '0' ? 0 : 1;
  }
  return zero_mode;
}

uint32_t qzpc_ee_heap_usable(GuestAddress block) {
  if (block == 0) return 0;
  return chunksize(mem2chunk(block)) - kSizeSz;
}

void qzpc_ee_heap_reset(GuestAddress base) {
  wr(kHeapBreakWord, base);
  wr(kHeapStateBase, 0);
  wr(kHeapBinBlocks, 0);
  for (uint32_t i = 0; i < kBinCount; ++i) {
    wr(kHeapTop + 8 * i, kHeapStateBase + 8 * i);
    wr(kHeapTop + 8 * i + 4, kHeapStateBase + 8 * i);
  }
  zero_bytes(kStateZeroStart, kStateZeroBytes);
  wr(kHeapTrimThreshold, kTrimThresholdDefault);
  wr(kHeapSbrkBase, 0xFFFFFFFF);
}

GuestAddress qzpc_ee_heap_malloc(GuestAddress record, uint32_t size) {
  qzpc_heap_require_init();
  const uint64_t span = heap_spans.qzpc_prof_span_begin();
  const GuestAddress block = dl_malloc(record, size);
  if (block && qzpc_heap_zero_on()) zero_bytes(block, qzpc_ee_heap_usable(block));
  heap_spans.qzpc_prof_span_end(span, "heap.malloc", size, static_cast<int32_t>(block), record);
  return block;
}

void qzpc_ee_heap_free(GuestAddress record, GuestAddress block) {
  if (block != 0) qzpc_heap_require_init();
  const uint64_t span = heap_spans.qzpc_prof_span_begin();
  dl_free(record, block);
  heap_spans.qzpc_prof_span_end(span, "heap.free", 0, 0, block);
}

GuestAddress qzpc_ee_heap_calloc(GuestAddress record, uint32_t count, uint32_t size) {
  qzpc_heap_require_init();
  const uint64_t span = heap_spans.qzpc_prof_span_begin();
  const uint64_t product = static_cast<uint64_t>(count) * size;
  GuestAddress block = 0;
  if (product > UINT32_MAX) {
    qz_reent_set_errno(record, kGuestENOMEM);  // a wrapped product would give too small a block
  } else {
    block = dl_malloc(record, static_cast<uint32_t>(product));
    if (block) zero_bytes(block, qzpc_ee_heap_usable(block));
  }
  heap_spans.qzpc_prof_span_end(span, "heap.calloc", count, static_cast<int32_t>(block), size);
  return block;
}

GuestAddress qzpc_ee_heap_realloc(GuestAddress record, GuestAddress block, uint32_t size) {
  qzpc_heap_require_init();
  const uint64_t span = heap_spans.qzpc_prof_span_begin();
  const uint32_t old_usable = block && plausible_block(block) ? qzpc_ee_heap_usable(block) : 0;
  const GuestAddress result = dl_realloc(record, block, size);
  if (result && qzpc_heap_zero_on()) {
    const uint32_t usable = qzpc_ee_heap_usable(result);
    if (usable > old_usable) zero_bytes(result + old_usable, usable - old_usable);
  }
  heap_spans.qzpc_prof_span_end(span, "heap.realloc", size, static_cast<int32_t>(result), block);
  return result;
}
