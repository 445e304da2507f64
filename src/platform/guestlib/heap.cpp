// The guest heap: its range and break, the console library's malloc family, the host-side
// allocation functions, the port arena for platform allocations and the debug heap.
#include "platform/guestlib/heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/guestlib/reent.h"
#include "platform/os/crash.h"
#include "platform/os/memory.h"
#include "platform/runtime/bindings.h"

namespace {

// ---- Heap range ----

GuestAddress heap_base = 0;
GuestAddress heap_end = 0;  // 0 while not initialised

// -1 means the environment has not been asked yet; the first sbrk settles it.
int trace_on = -1;
bool pad_done = false;

[[noreturn]] void used_before_init() {
  fprintf(stderr, "qzpc: heap used before qzpc_heap_init\n");
  fflush(stderr);
  qz_os_abort();
}

bool env_present(const char* name) { return getenv(name) != nullptr; }

// ---- Port arena ----

constexpr uint32_t kArenaMagic = 0xA11CA7ED;
constexpr uint32_t kArenaHeader = 16;
// Block sizes are multiples of this, so a split leaves either nothing or a piece big enough to be
// a block of its own.
constexpr uint32_t kArenaGrain = 64;
constexpr uint32_t kArenaPeakStep = 524288;

// Header of an arena block in guest memory; the payload follows it.
struct ArenaBlock {
  uint32_t size;  // bytes including the header; a multiple of 64
  uint32_t prev;  // size of the block before it; 0 for the first
  uint32_t used;
  uint32_t magic;
};
static_assert(sizeof(ArenaBlock) == kArenaHeader);

GuestAddress pa_base = 0;
// Zero means there is no arena, and every arena path tests this before using the other fields.
uint32_t pa_size = 0;
GuestAddress pa_first = 0;
GuestAddress pa_end = 0;
// Counts whole blocks, including headers and rounding, not the sizes asked for.
uint32_t pa_live = 0;
uint32_t pa_peak = 0;
uint32_t pa_peak_logged = 0;
uint32_t pa_fallbacks = 0;
uint32_t pa_fallback_bytes = 0;
bool pa_log = false;

inline ArenaBlock* arena_block(GuestAddress a) { return qz_guest_ptr<ArenaBlock>(a); }

// A range test only: it does not show that the address starts a live payload. arena_live_header
// checks that.
bool is_arena(GuestAddress g) { return pa_size != 0 && g >= pa_first + kArenaHeader && g < pa_end; }

// First fit, walking from block to block by size. A result of 0 sends the caller to the guest
// heap, so a full arena is not an error.
GuestAddress pa_alloc(size_t size) {
  if (pa_size == 0 || size > pa_size) return 0;
  // Adds the header and rounds up to 64: a request of 100 bytes needs 128, and a request of 0
  // still takes a 64-byte block.
  const uint32_t need = static_cast<uint32_t>((size + kArenaHeader + kArenaGrain - 1) & ~size_t(kArenaGrain - 1));
  for (GuestAddress b = pa_first; b < pa_end;) {
    ArenaBlock* h = arena_block(b);
    const uint32_t bsize = h->size;
    // A zero size would keep the walk in place forever and an oversized one would lead it past
    // pa_end, so either ends the search.
    if (bsize < kArenaGrain || bsize % kArenaGrain != 0 || bsize > pa_end - b) break;  // damaged chain
    if (!h->used && bsize >= need) {
      if (bsize - need > kArenaGrain - 1) {
        const GuestAddress rest = b + need;
        *arena_block(rest) = {bsize - need, need, 0, kArenaMagic};
        // The block behind the split must record the new size before it, or a later backward merge
        // would land on the wrong header.
        if (rest + (bsize - need) < pa_end) arena_block(rest + (bsize - need))->prev = bsize - need;
        h->size = need;
      }
      h->used = 1;
      pa_live += h->size;
      if (pa_live > pa_peak) {
        pa_peak = pa_live;
        if (pa_log && pa_peak - pa_peak_logged >= kArenaPeakStep) {
          fprintf(stderr, "qzpc: port arena peak %u KB of %u KB (fallbacks %u, %u KB)\n", pa_peak >> 10,
                  pa_size >> 10, pa_fallbacks, pa_fallback_bytes >> 10);
          pa_peak_logged = pa_peak;
        }
      }
      // The whole payload is cleared, not just the requested part. qzpc_heap_calloc relies on this
      // and does no clearing of its own for arena blocks.
      std::memset(qz_g2h(b + kArenaHeader), 0, h->size - kArenaHeader);
      return b + kArenaHeader;
    }
    b += bsize;
  }
  return 0;
}

// The header of an arena payload, or null (after the bad-free line) when it is not a live block.
ArenaBlock* arena_live_header(GuestAddress payload) {
  ArenaBlock* h = arena_block(payload - kArenaHeader);
  if (h->magic != kArenaMagic || h->used != 1) {
    fprintf(stderr, "qzpc: port arena: bad free of %08x (magic %08x used %u)\n", payload, h->magic, h->used);
    fflush(stderr);
    return nullptr;
  }
  return h;
}

// Merges the freed block with a free successor first and then with a free predecessor, so two free
// blocks do not stay side by side. A bad payload is reported by arena_live_header and otherwise
// ignored.
void pa_free(GuestAddress payload) {
  ArenaBlock* h = arena_live_header(payload);
  if (!h) return;
  GuestAddress b = payload - kArenaHeader;
  pa_live -= h->size;
  h->used = 0;
  const GuestAddress next = b + h->size;
  if (next < pa_end && !arena_block(next)->used) {
    ArenaBlock* n = arena_block(next);
    h->size += n->size;
    // This header is now inside a larger free block. Clearing its magic makes a later free of the
    // old payload fail the check.
    n->magic = 0;
    if (b + h->size < pa_end) arena_block(b + h->size)->prev = h->size;
  }
  // prev is 0 only for the first block, which has nothing before it to merge with.
  if (h->prev != 0) {
    const GuestAddress before = b - h->prev;
    ArenaBlock* p = arena_block(before);
    if (!p->used) {
      p->size += h->size;
      h->magic = 0;
      if (before + p->size < pa_end) arena_block(before + p->size)->prev = p->size;
    }
  }
}

// The counters run even with logging off; pa_log only decides whether the line is printed.
void note_fallback(size_t size) {
  pa_fallbacks += 1;
  pa_fallback_bytes += static_cast<uint32_t>(size);
  if (pa_log)
    fprintf(stderr, "qzpc: port arena cannot take %lu bytes (live %u KB of %u KB): guest heap (fallback %u)\n",
            static_cast<unsigned long>(size), pa_live >> 10, pa_size >> 10, pa_fallbacks);
}

// ---- Debug heap ----

constexpr uint32_t kDbgMagic = 0xC0FFEE01;
constexpr uint32_t kDbgGuardBytes = 16;
constexpr uint8_t kDbgGuardFill = 0xA5;
constexpr uint8_t kDbgNewFill = 0xCD;
constexpr uint8_t kDbgFreedFill = 0xDD;
// 80 bytes of header before the payload plus 16 guard bytes after it. The header size is a
// multiple of 16, so the payload keeps a 16-byte alignment of the block.
constexpr uint32_t kDbgOverhead = 96;
constexpr uint32_t kDbgProtected = 1;     // payload pages have no access
constexpr uint32_t kDbgGuardReported = 2;
constexpr uint32_t kDbgStaleReported = 4;
// Freed blocks wait in a ring so that late writes to them can be noticed. Either limit, slots or
// bytes, pushes out the oldest.
constexpr uint32_t kQuarantineSlots = 8192;
constexpr uint32_t kQuarantineBytes = 2097152;
constexpr uint32_t kDbgMaxReports = 5000;

// Header of a debug block, in guest memory right before the payload. Code addresses are host
// addresses kept for the reports; the list links are guest addresses of headers.
struct DbgHeader {
  uint32_t magic;
  uint32_t size;            // the size the caller asked for
  uint64_t allocated_by[3];
  GuestAddress prev;
  uint32_t prev_pad;
  GuestAddress next;
  uint32_t next_pad;
  uint32_t state;           // 0 live, 1 freed
  uint32_t flags;
  uint64_t freed_by[3];
};
static_assert(sizeof(DbgHeader) + kDbgGuardBytes == kDbgOverhead);

// 0 is off and other values turn the checks on. From 2 new payloads are filled, and from 3 large
// freed payloads also lose page access.
int dbg_mode_value = 0;
bool dbg_mode_read = false;
// Head of a doubly linked list, newest block first. It holds live blocks and those still in
// quarantine.
GuestAddress dbg_all = 0;
uint32_t dbg_blocks = 0;  // blocks on dbg_all
GuestAddress quarantine[kQuarantineSlots];
uint32_t qhead = 0;
uint32_t qcount = 0;
uint32_t qbytes = 0;
uint32_t dbg_malloc_count = 0;
uint32_t dbg_reports = 0;
int dbg_continue = -1;

QzpcHeapObserver heap_observer = nullptr;

// The environment is read once and the answer kept. It must not change while blocks exist, because
// it decides whether a header is expected before a payload.
int dbg_mode() {
  if (!dbg_mode_read) {
    dbg_mode_read = true;
    const char* v = getenv("QZPC_HEAP_CHECK");
    dbg_mode_value = v && *v ? atoi(v) : 0;
    if (dbg_mode_value != 0) fprintf(stderr, "qzpc: heap check on (mode %d)\n", dbg_mode_value);
  }
  return dbg_mode_value;
}

inline DbgHeader* dbg_header(GuestAddress h) { return qz_guest_ptr<DbgHeader>(h); }
inline GuestAddress dbg_payload(GuestAddress h) { return h + sizeof(DbgHeader); }
inline GuestAddress dbg_of_payload(GuestAddress p) { return p - sizeof(DbgHeader); }
inline void* host_of(uint64_t code) { return reinterpret_cast<void*>(static_cast<uintptr_t>(code)); }

// Returns only when QZPC_HEAP_CHECK_CONTINUE is set, the header magic is intact and fewer than
// 5000 reports have been made. Otherwise the process ends here, so callers must be ready for both
// outcomes.
void dbg_fail(GuestAddress block, const char* words) {
  const DbgHeader* h = dbg_header(block);
  fprintf(stderr, "qzpc: HEAP CORRUPTION: %s: block %p size %u allocated by %p %p %p (state %u)\n", words,
          qz_g2h(dbg_payload(block)), h->size, host_of(h->allocated_by[0]), host_of(h->allocated_by[1]),
          host_of(h->allocated_by[2]), h->state);
  if (h->state == 1)
    fprintf(stderr, "qzpc: freed by %p %p %p\n", host_of(h->freed_by[0]), host_of(h->freed_by[1]),
            host_of(h->freed_by[2]));
  fflush(stderr);
  if (dbg_continue < 0) {
    const char* v = getenv("QZPC_HEAP_CHECK_CONTINUE");
    dbg_continue = v && *v && *v != '0' ? 1 : 0;
  }
  if (dbg_continue == 1 && h->magic == kDbgMagic) {
    dbg_reports += 1;
    if (dbg_reports < kDbgMaxReports) return;
  }
  qz_os_abort();
}

void print_bytes(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) fprintf(stderr, " %02x", p[i]);
  fputc('\n', stderr);
}

// Checks the magic first, since the size and flags mean nothing without it. Then come the guard
// bytes and, for a freed block, the fill pattern.
void dbg_check(GuestAddress block) {
  DbgHeader* h = dbg_header(block);
  if (h->magic != kDbgMagic) {
    dbg_fail(block, "header magic");
    return;
  }
  if (!(h->flags & kDbgGuardReported)) {
    const uint8_t* guard = qz_guest_ptr<uint8_t>(dbg_payload(block) + h->size);
    bool intact = true;
    for (uint32_t i = 0; i < kDbgGuardBytes; ++i) intact = intact && guard[i] == kDbgGuardFill;
    if (!intact) {
      fprintf(stderr, "qzpc: guard bytes after the block (offsets %u..%u from its start):", h->size,
              h->size + kDbgGuardBytes - 1);
      print_bytes(guard, kDbgGuardBytes);
      // Set before the report so that a process which continues does not report the same guard
      // again on each walk.
      h->flags |= kDbgGuardReported;
      dbg_fail(block, "tail guard written (overflow)");
    }
  }
  // A protected payload cannot be read, so it is skipped until dbg_release_oldest gives access
  // back.
  if (h->state == 1 && !(h->flags & (kDbgProtected | kDbgStaleReported))) {
    const uint8_t* p = qz_guest_ptr<uint8_t>(dbg_payload(block));
    for (uint32_t i = 0; i < h->size; ++i) {
      if (p[i] != kDbgFreedFill) {
        fprintf(stderr, "qzpc: first stale write at block offset %u (%02x), block holds:", i, p[i]);
        print_bytes(p + i, std::min<uint32_t>(16, h->size - i));
        h->flags |= kDbgStaleReported;
        dbg_fail(block, "freed block written (use after free)");
        break;
      }
    }
  }
}

// The block must be on the list. Live and freed blocks share it, so this runs when a block leaves
// quarantine and not at the free itself.
void dbg_unlink(GuestAddress block) {
  DbgHeader* h = dbg_header(block);
  if (h->prev)
    dbg_header(h->prev)->next = h->next;
  else
    dbg_all = h->next;
  if (h->next) dbg_header(h->next)->prev = h->prev;
  h->prev = h->next = 0;
  dbg_blocks -= 1;
}

// Whole pages inside the payload: the ones protection would take away.
bool payload_has_whole_page(GuestAddress payload, uint32_t size) {
  // Rounds the payload start up to a page boundary, in 64 bits so that it cannot wrap. With
  // 4096-byte pages, a payload at 0x1010 of 0x1000 bytes starts at 0x2000 and ends at 0x2010, so
  // it has no whole page.
  const uint64_t first = (static_cast<uint64_t>(payload) + kGuestPageSize - 1) & ~uint64_t(kGuestPageSize - 1);
  return first + kGuestPageSize <= static_cast<uint64_t>(payload) + size;
}

// ---- Guest-heap paths ----

GuestAddress global_record() { return qz_reent_global(); }

void require_init() { qzpc_heap_require_init(); }

// Takes one block of QZPC_HEAP_PAD bytes ahead of other allocations and never frees it, which
// shifts the blocks that follow. The flag is set first, so a failed attempt is not repeated.
void heap_pad_once() {
  if (pad_done) return;
  pad_done = true;
  const char* v = getenv("QZPC_HEAP_PAD");
  const unsigned long pad = v ? strtoul(v, nullptr, 0) : 0;
  if (pad != 0) qzpc_ee_heap_malloc(global_record(), static_cast<uint32_t>(std::min<unsigned long>(pad, UINT32_MAX)));
}

// Ready for a guest-heap allocation: initialised, padded.
void heap_ready() {
  require_init();
  heap_pad_once();
}

GuestAddress heap_raw_malloc(size_t size) {
  heap_ready();
  const GuestAddress record = global_record();
  // The guest allocator takes a 32-bit size. Without this test the cast would cut a larger request
  // down and return a block that is too small.
  if (size > UINT32_MAX) {
    qz_reent_set_errno(record, kGuestENOMEM);
    return 0;
  }
  return qzpc_ee_heap_malloc(record, static_cast<uint32_t>(size));
}

void dbg_release_oldest();

// Allocates the payload with header and guard around it, links it at the head of dbg_all and
// returns the payload address. A failure prints a line and returns 0.
GuestAddress dbg_malloc(size_t size, void* caller) {
  dbg_malloc_count += 1;
  // Every 32nd allocation checks all listed blocks, which limits how long damage can go unnoticed.
  if (dbg_malloc_count % 32 == 0) qzpc_heap_verify();
  // The limit keeps size plus overhead within 32 bits.
  const GuestAddress block = size <= UINT32_MAX - kDbgOverhead ? heap_raw_malloc(size + kDbgOverhead) : 0;
  if (block == 0) {
    fprintf(stderr, "qzpc: heap check: allocation of %lu bytes failed (caller %p): footprint %lu\n",
            static_cast<unsigned long>(size), caller,
            static_cast<unsigned long>(qz_guest_read32(kHeapBreakWord) - heap_base));
    fflush(stderr);
    return 0;
  }
  DbgHeader* h = dbg_header(block);
  h->magic = kDbgMagic;
  h->size = static_cast<uint32_t>(size);
  h->allocated_by[0] = reinterpret_cast<uintptr_t>(caller);
  h->allocated_by[1] = h->allocated_by[2] = 0;
  h->prev = h->prev_pad = h->next_pad = 0;
  h->state = 0;
  h->flags = 0;
  std::memset(h->freed_by, kDbgGuardFill, sizeof h->freed_by);
  const GuestAddress payload = dbg_payload(block);
  // The guard starts right after the requested size, not at a rounded one, so a write one byte too
  // far is caught.
  std::memset(qz_g2h(payload + h->size), kDbgGuardFill, kDbgGuardBytes);
  h->next = dbg_all;
  if (dbg_all) dbg_header(dbg_all)->prev = block;
  dbg_all = block;
  dbg_blocks += 1;
  if (dbg_mode() >= 2) std::memset(qz_g2h(payload), kDbgNewFill, h->size);
  return payload;
}

// Return addresses above `frame` found through the saved frame pointers, staying on this stack.
void walk_frames(void* frame, uint64_t* out, int n) {
  const QzStackBounds bounds = qz_os_stack_bounds();
  const uintptr_t lo = reinterpret_cast<uintptr_t>(bounds.limit);
  const uintptr_t hi = reinterpret_cast<uintptr_t>(bounds.base);
  uintptr_t fp = reinterpret_cast<uintptr_t>(frame);
  for (int i = 0; i < n; ++i) {
    if (fp < lo || fp + 16 > hi) return;
    const uintptr_t next = *reinterpret_cast<const uintptr_t*>(fp);
    // A valid chain moves strictly up the stack. Steps of more than 1 MiB, misaligned values and
    // frames past the stack base end the walk before they are read.
    if (next <= fp || next - fp >= 0x100001 || next % 4 != 0 || next + 16 > hi) return;
    fp = next;
    out[i] = *reinterpret_cast<const uintptr_t*>(fp + 8);
  }
}

void dbg_free(GuestAddress payload, void* caller, void* frame) {
  if (payload == 0) return;
  const GuestAddress block = dbg_of_payload(payload);
  DbgHeader* h = dbg_header(block);
  if (h->magic != kDbgMagic) {
    dbg_fail(block, "header magic");
    return;
  }
  if (h->state == 1) {
    // Reported; when the program may go on, the second free is dropped: the block stays queued once.
    dbg_fail(block, "double free");
    return;
  }
  // Must come before the state change and the fill: the guard is examined as the program left it,
  // and the freed pattern is not expected yet.
  dbg_check(block);
  h->state = 1;
  h->freed_by[0] = reinterpret_cast<uintptr_t>(caller);
  h->freed_by[1] = h->freed_by[2] = 0;
  walk_frames(frame, &h->freed_by[1], 2);
  std::memset(qz_g2h(payload), kDbgFreedFill, h->size);
  // Protection comes after the fill, because the payload cannot be written afterwards. If the call
  // fails, the flag stays clear and the fill pattern alone watches the block.
  if (dbg_mode() >= 3 && h->size >= 4096 && payload_has_whole_page(payload, h->size) &&
      qz_os_protect_pages(qz_g2h(payload), h->size, 0) == 0)
    h->flags |= kDbgProtected;
  // The block enters the ring behind the newest one. The loop below then releases from the front,
  // so a block larger than the byte limit drains the whole ring, itself included.
  quarantine[(qhead + qcount) % kQuarantineSlots] = block;
  qcount += 1;
  qbytes += h->size + kDbgOverhead;
  while (qcount == kQuarantineSlots || qbytes > kQuarantineBytes) dbg_release_oldest();
}

void dbg_release_oldest() {
  const GuestAddress block = quarantine[qhead];
  DbgHeader* h = dbg_header(block);
  const GuestAddress payload = dbg_payload(block);
  // Access must return before dbg_check reads the payload and memset clears it.
  if (h->flags & kDbgProtected) {
    qz_os_protect_pages(qz_g2h(payload), h->size, 1);
    h->flags &= ~kDbgProtected;
  }
  dbg_check(block);
  dbg_unlink(block);
  // Uses the header's size, so it has to run before the block goes back to the allocator, which
  // may then reuse that memory.
  qbytes -= h->size + kDbgOverhead;
  qhead = (qhead + 1) % kQuarantineSlots;
  qcount -= 1;
  std::memset(qz_g2h(payload), 0, h->size);
  qzpc_ee_heap_free(global_record(), block);
}

// Tells the observer that a guest-heap block is freed or moved.
void forget_content_allocation(GuestAddress payload) {
  if (payload == 0 || !heap_observer || is_arena(payload)) return;
  size_t length;
  if (dbg_mode() != 0) {
    length = dbg_header(dbg_of_payload(payload))->size;
  } else {
    // The word before the payload holds the chunk size with flags in its low two bits, and the 4
    // bytes taken off account for that word. A word of 0x31 gives 0x30 - 4 = 44 bytes; values up
    // to 7 are too small to describe a payload.
    const uint32_t word = qz_guest_read32(payload - 4);
    if (word <= 7) return;
    length = (word & ~3u) - 4;
  }
  heap_observer(qz_g2h(payload), length);
}

// Guest-heap allocation as platform code and the guest's malloc see it.
GuestAddress guest_heap_malloc(size_t size, void* caller) {
  return dbg_mode() != 0 ? dbg_malloc(size, caller) : heap_raw_malloc(size);
}

// Frees a block that is not an arena block, with `record` for the allocator.
void guest_heap_free(GuestAddress record, GuestAddress payload, void* caller, void* frame) {
  forget_content_allocation(payload);
  if (dbg_mode() != 0) {
    dbg_free(payload, caller, frame);
    return;
  }
  require_init();
  qzpc_ee_heap_free(record, payload);
}

// The reallocation of a guest-heap block (not an arena block).
GuestAddress guest_heap_realloc(GuestAddress payload, size_t size, void* caller, void* frame) {
  // Told before the reallocation, since the old block may be gone or reused afterwards.
  forget_content_allocation(payload);
  heap_ready();
  if (dbg_mode() != 0) {
    if (payload == 0) return dbg_malloc(size, caller);
    const DbgHeader* old = dbg_header(dbg_of_payload(payload));
    if (old->magic != kDbgMagic) {
      dbg_fail(dbg_of_payload(payload), "header magic");
      return 0;
    }
    // The debug heap always moves the block, so stale uses of the old address show up. If the new
    // allocation fails, the old block stays valid.
    const GuestAddress fresh = dbg_malloc(size, caller);
    if (fresh == 0) return 0;
    std::memcpy(qz_g2h(fresh), qz_g2h(payload), std::min<size_t>(size, old->size));
    dbg_free(payload, caller, frame);
    return fresh;
  }
  const GuestAddress record = global_record();
  if (size > UINT32_MAX) {
    qz_reent_set_errno(record, kGuestENOMEM);
    return 0;
  }
  return qzpc_ee_heap_realloc(record, payload, static_cast<uint32_t>(size));
}

// Moves an arena block to `fresh` (already allocated) and frees it from the arena.
GuestAddress arena_move(GuestAddress payload, GuestAddress fresh, size_t size) {
  const ArenaBlock* h = arena_block(payload - kArenaHeader);
  std::memcpy(qz_g2h(fresh), qz_g2h(payload), std::min<size_t>(h->size - kArenaHeader, size));
  pa_free(payload);
  return fresh;
}

void free_any(GuestAddress record, GuestAddress payload, void* caller, void* frame) {
  if (payload == 0) return;
  if (is_arena(payload)) {
    pa_free(payload);
    return;
  }
  guest_heap_free(record, payload, caller, frame);
}

// Null and guest address 0 stand for each other in both directions, so they bypass the address
// conversion.
inline void* host(GuestAddress g) { return g ? qz_g2h(g) : nullptr; }
inline GuestAddress guest(const void* p) { return p ? qz_h2g(p) : 0; }

// The reentrancy record a guest caller passed; a null one ends the process with a clear line.
GuestAddress caller_record(void* record, const char* what) {
  const GuestAddress r = guest(record);
  qz_reent_at(r, what);
  return r;
}

}  // namespace

// ---- Set-up and the break ----

void qzpc_heap_require_init() {
  if (heap_end == 0) used_before_init();
}

int qzpc_heap_init(void* start, uint32_t size) {
  // A second call is refused: resetting the heap would invalidate blocks already handed out.
  if (heap_end != 0 || start == nullptr || size == 0) return -1;
  const GuestAddress base = qz_h2g(start);
  // The sum is made in 64 bits so that a large size cannot wrap and pass the test.
  if (base == 0 || static_cast<uint64_t>(base) + size > kGuestBlockSize) return -1;
  heap_base = base;
  heap_end = base + size;

  const char* arena = getenv("QZPC_PORT_ARENA");
  const unsigned long mib = arena && *arena ? strtoul(arena, nullptr, 0) : 0;
  pa_log = env_present("QZPC_PORT_ARENA_LOG");
  // The arena is off under the heap check, so arena blocks and debug headers never occur in the
  // same run.
  if (mib != 0 && dbg_mode() == 0) {
    const uint64_t len = mib <= (UINT64_MAX >> 20) ? static_cast<uint64_t>(mib) << 20 : UINT64_MAX;
    if (len < size / 2) {
      // The arena is cut from the top of the range, and the lowered heap_end keeps sbrk out of it.
      // With 64 MiB and an arena of 8, the guest heap keeps the lower 56 MiB.
      heap_end -= static_cast<uint32_t>(len);
      pa_base = heap_end;
      pa_size = static_cast<uint32_t>(len);
      // The 48-byte offset plus the 16-byte header puts the first payload 64 bytes into the arena,
      // and later ones stay on 64-byte steps. The single free block ends exactly at pa_end.
      pa_first = pa_base + 48;
      pa_end = pa_base + pa_size - kArenaHeader;
      std::memset(qz_g2h(pa_base), 0, pa_size);
      *arena_block(pa_first) = {pa_size - kArenaGrain, 0, 0, kArenaMagic};
      fprintf(stderr, "qzpc: port arena %lu MB at %08x..%08x (the guest heap ends at %08x)\n", mib, pa_base,
              pa_base + pa_size, heap_end);
    } else {
      fprintf(stderr, "qzpc: QZPC_PORT_ARENA=%lu MB is more than half of the heap (%lu MB): ignored\n", mib,
              static_cast<unsigned long>(size >> 20));
    }
  }
  // Comes last, when heap_end is final, because the guest heap grows against that limit.
  qzpc_ee_heap_reset(heap_base);
  return 0;
}

GuestAddress qzpc_ee_heap_sbrk_r(GuestAddress record, int32_t increment) {
  if (trace_on < 0) trace_on = env_present("QZPC_HEAP_TRACE") ? 1 : 0;
  const GuestAddress brk = heap_end != 0 ? qz_guest_read32(kHeapBreakWord) : 0;
  // A negative increment works through 32-bit wraparound: 0x1000000 plus 0xFFFFF000 gives
  // 0xFFF000.
  const GuestAddress want = brk + static_cast<uint32_t>(increment);
  const bool fits = heap_end != 0 && want <= heap_end;
  if (trace_on)
    fprintf(stderr, "qzpc heap: sbrk(%d) at %08x (limit %08x)%s\n", increment, brk, heap_end, fits ? "" : " FAILS");
  // Tested only after the trace line, so the trace still shows the call that came too early.
  if (heap_end == 0) used_before_init();
  if (!fits) {
    qz_reent_set_errno(record != 0 ? record : qz_reent_global(), kGuestENOMEM);
    // All bits set is the guest's -1, and the break stays where it was. On success the old break
    // is returned, the start of the new room.
    return 0xFFFFFFFF;
  }
  qz_guest_write32(kHeapBreakWord, want);
  return brk;
}

GuestAddress qzpc_ee_heap_sbrk(int32_t increment) { return qzpc_ee_heap_sbrk_r(0, increment); }

// ---- Host-side functions ----

void* qzpc_heap_malloc(size_t size) {
  // The arena is tried first, and only a failed attempt is counted as a fallback. The return
  // address is taken in this function so that debug reports name its caller.
  if (pa_size != 0) {
    if (const GuestAddress g = pa_alloc(size)) return host(g);
    note_fallback(size);
  }
  return host(guest_heap_malloc(size, __builtin_return_address(0)));
}

void* qzpc_heap_calloc(size_t count, size_t size) {
  // Dividing avoids the overflow it tests for. With both factors 0x10000 the quotient is 0xFFFF,
  // so the request is refused.
  if (count != 0 && size > UINT32_MAX / count) return nullptr;  // no 32-bit product
  const size_t n = count * size;
  if (pa_size != 0) {
    if (const GuestAddress g = pa_alloc(n)) return host(g);
    note_fallback(n);
  }
  if (dbg_mode() != 0) {
    const GuestAddress g = dbg_malloc(n, __builtin_return_address(0));
    // From mode 2 dbg_malloc leaves its fill pattern in the payload, so the zeroing has to come
    // after it.
    if (g) std::memset(qz_g2h(g), 0, n);
    return host(g);
  }
  heap_ready();
  return host(qzpc_ee_heap_calloc(global_record(), 1, static_cast<uint32_t>(n)));
}

void* qzpc_heap_realloc(void* p, size_t size) {
  void* caller = __builtin_return_address(0);
  const GuestAddress g = guest(p);
  // Null and arena blocks try the arena first, while a block already on the guest heap stays
  // there.
  if (pa_size != 0 && (g == 0 || is_arena(g))) {
    if (g != 0 && !arena_live_header(g)) return nullptr;
    // Arena blocks are not resized in place; the data moves to a fresh block. When both heaps are
    // full, null is returned and the old block remains valid.
    if (const GuestAddress fresh = pa_alloc(size)) return host(g ? arena_move(g, fresh, size) : fresh);
    note_fallback(size);
    const GuestAddress fresh = guest_heap_malloc(size, caller);
    if (fresh == 0 || g == 0) return host(fresh);
    return host(arena_move(g, fresh, size));
  }
  return host(guest_heap_realloc(g, size, caller, __builtin_frame_address(0)));
}

void qzpc_heap_free(void* p) {
  const GuestAddress g = guest(p);
  if (g == 0) return;
  free_any(is_arena(g) ? 0 : global_record(), g, __builtin_return_address(0), __builtin_frame_address(0));
}

int qzpc_heap_verify() {
  if (dbg_mode() == 0) return 0;
  // The count limits the walk, so a damaged link that forms a loop cannot hold it forever.
  uint32_t n = dbg_blocks;
  for (GuestAddress b = dbg_all; b != 0 && n != 0; --n) {
    // Read before the check so that the walk does not depend on the block afterwards.
    const GuestAddress next = dbg_header(b)->next;
    dbg_check(b);
    b = next;
  }
  return 0;
}

int qzpc_heap_observer(QzpcHeapObserver fn) {
  // There is room for one observer. Null removes it and registering the same one again is
  // accepted, but a different one is refused until then.
  if (fn && heap_observer && heap_observer != fn) return -1;
  heap_observer = fn;
  return 0;
}

// The end is the lowered limit, so the span leaves out the port arena.
int qzpc_heap_guest_span(GuestAddress* start, GuestAddress* end) {
  if (!start || !end || heap_end == 0 || heap_base >= heap_end) return -1;
  *start = heap_base;
  *end = heap_end;
  return 0;
}

// Returns 1 when the range touches a header, guard bytes or a freed payload on the debug heap.
// Live payloads do not count, and without the heap check the answer is 0.
int qzpc_heap_guest_host_overlap(GuestAddress a, size_t n) {
  if (n == 0 || dbg_mode() == 0) return 0;
  const uint64_t lo = a;
  const uint64_t hi = lo + n;
  if (hi > 0x100000000ull) return 1;
  // Both ranges exclude their end, so neighbours that only meet do not count as touching.
  auto touches = [&](uint64_t from, uint64_t to) { return from < hi && lo < to; };
  uint32_t count = dbg_blocks;
  for (GuestAddress b = dbg_all; b != 0 && count != 0; --count) {
    const DbgHeader* h = dbg_header(b);
    const uint64_t payload = dbg_payload(b);
    if (touches(b, payload)) return 1;
    if (touches(payload + h->size, payload + h->size + kDbgGuardBytes)) return 1;
    if (h->state == 1 && touches(payload, payload + h->size)) return 1;
    b = h->next;
  }
  return 0;
}

// ---- The console library's entry points ----

void* func_00520728(uint32_t size) {
  // Guest code allocates from the guest heap only; the arena serves the host-side functions.
  if (dbg_mode() != 0) return host(dbg_malloc(size, __builtin_return_address(0)));
  return host(heap_raw_malloc(size));
}
QZ_NATIVE(0x520728, func_00520728, "pi");

void func_00520748(void* p) {
  const GuestAddress g = guest(p);
  if (g == 0) return;
  // Guest code may free a block that platform code took from the arena, so the address decides
  // where it goes. The record is not used for arena blocks, hence 0.
  free_any(is_arena(g) ? 0 : global_record(), g, __builtin_return_address(0), __builtin_frame_address(0));
}
QZ_NATIVE(0x520748, func_00520748, "vp");

void* func_0051e150(uint32_t count, uint32_t size) {
  const uint64_t product = static_cast<uint64_t>(count) * size;
  // The debug path needs the product as one size, so it rejects overflow itself. Otherwise both
  // factors go on to the guest calloc.
  if (dbg_mode() != 0) {
    if (product > UINT32_MAX) return nullptr;
    const GuestAddress g = dbg_malloc(product, __builtin_return_address(0));
    if (g) std::memset(qz_g2h(g), 0, product);
    return host(g);
  }
  heap_ready();
  return host(qzpc_ee_heap_calloc(global_record(), count, size));
}
QZ_NATIVE(0x51E150, func_0051e150, "pii");

void* func_00522f98(void* p, uint32_t size) {
  void* caller = __builtin_return_address(0);
  const GuestAddress g = guest(p);
  // An arena block resized by guest code moves to the guest heap. It is checked first, so a dead
  // block yields null without a new allocation.
  if (g != 0 && is_arena(g)) {
    if (!arena_live_header(g)) return nullptr;
    const GuestAddress fresh = guest_heap_malloc(size, caller);
    return fresh ? host(arena_move(g, fresh, size)) : nullptr;
  }
  return host(guest_heap_realloc(g, size, caller, __builtin_frame_address(0)));
}
QZ_NATIVE(0x522F98, func_00522f98, "ppi");

void* func_005209c0(void* record, uint32_t size) {
  // In this mode the record is not looked at, and the debug heap allocates with the global one.
  if (dbg_mode() != 0) return host(dbg_malloc(size, __builtin_return_address(0)));
  heap_ready();
  return host(qzpc_ee_heap_malloc(caller_record(record, "malloc_r"), size));
}
QZ_NATIVE(0x5209C0, func_005209c0, "ppi");

void func_0051fbb0(void* record, void* p) {
  const GuestAddress g = guest(p);
  if (g == 0) return;
  // The record is examined only for a block outside the arena, so a null record ends the process
  // only when it would be used.
  free_any(is_arena(g) ? 0 : caller_record(record, "free_r"), g, __builtin_return_address(0),
           __builtin_frame_address(0));
}
QZ_NATIVE(0x51FBB0, func_0051fbb0, "vpp");
