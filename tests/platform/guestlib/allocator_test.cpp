// The guest heap's allocator: chunk sizes, splitting and coalescing, top and the break, large
// requests, exhaustion, realloc's paths, the zero rules, the interrupt guard and deterministic
// addresses. Each test starts from the allocator's empty state over the start-up heap range.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "fresh_process.h"
#include "heap_test_support.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/kernel.h"

namespace {

// Fixture for the allocator tests. Set-up starts guest memory and the heap range, keeps a copy of
// the heap as it stands and resets the allocator at the range's start, so a test's first block has
// a predictable address. The bodies then compare returned addresses and the allocator's own state
// words with numbers worked out from the chunk rule: request plus 4, rounded up to 16. Tear-down
// runs the invariant walk on whatever the test left behind and then puts the old heap and reent
// word back.
class Allocator : public ::testing::Test {
 protected:
  // The order matters: guest memory must be up before the reent word is read, the word is read
  // before the heap environment is set up, and the snapshot is taken before the reset so that it
  // holds the state to go back to.
  void SetUp() override {
    ASSERT_TRUE(qz_guest_init() == 0);
    saved_word_ = qz_guest_read32(kGuestReentWord);
    ASSERT_TRUE(heap_env_setup());
    span_ = heap_span();
    snapshot_.save();
    qzpc_ee_heap_reset(span_.start);
    test_record()->err = 0;
    test_record(kTestRecord2)->err = 0;
  }
  // The invariants are checked before the restore, because the restore replaces the very state the
  // test produced. Blocks a test leaves allocated are fine: the snapshot discards them.
  void TearDown() override {
    EXPECT_EQ(heap_invariants(), "");
    snapshot_.restore();
    qz_guest_write32(kGuestReentWord, saved_word_);
  }

  // These three pass kTestRecord as the caller's record, so a failure shows in test_record()->err.
  // A test that needs another caller's record calls the allocator directly.
  static GuestAddress alloc(uint32_t n) { return qzpc_ee_heap_malloc(kTestRecord, n); }
  static void release(GuestAddress b) { qzpc_ee_heap_free(kTestRecord, b); }
  static GuestAddress resize(GuestAddress b, uint32_t n) { return qzpc_ee_heap_realloc(kTestRecord, b, n); }
  // The chunk size word below a payload, flags cleared.
  static uint32_t chunk_of(GuestAddress b) { return g32(b - 4) & ~3u; }
  // The first payload the allocator hands out: the heap start, aligned for a 16-byte payload.
  GuestAddress first_payload() const { return (span_.start + 8 + 15) & ~15u; }

  HeapSpan span_;
  HeapSnapshot snapshot_;
  uint32_t saved_word_ = 0;
};

// Each size checks one side of a rounding step. A request of 12 needs 12 + 4 = 16 bytes and fits
// the smallest chunk, while 13 needs 17 and takes 32. In the same way 492 gives 496 and 493 gives
// 512.
TEST_F(Allocator, ChunkSizesFollowTheRequest) {
  struct Case {
    uint32_t request;
    uint32_t chunk;
  };
  const Case cases[] = {{0, 16}, {1, 16}, {12, 16}, {13, 32}, {28, 32}, {29, 48}, {100, 112},
                        {492, 496}, {493, 512}, {1000, 1008}, {100000, 100016}};
  GuestAddress expect = first_payload();
  for (const Case& c : cases) {
    const GuestAddress b = alloc(c.request);
    ASSERT_NE(b, 0u) << c.request;
    EXPECT_EQ(b, expect) << "blocks are carved from top one after the other, request " << c.request;
    EXPECT_EQ(b % 16, 0u);
    EXPECT_EQ(chunk_of(b), c.chunk) << c.request;
    // The overhead is 4 bytes, not 8: a block in use may also fill the first word of the following
    // chunk's header, which matters to the allocator only while this block is free.
    EXPECT_EQ(qzpc_ee_heap_usable(b), c.chunk - 4) << c.request;
    // Chunks lie back to back, so the next payload is one chunk size further on. Nothing is freed
    // in this loop, which keeps top the sole source of memory.
    expect = b + c.chunk;
  }
}

// Freeing a and c first leaves two free chunks with b in use between them, so the last free has to
// merge backwards and forwards at once: 112 + 112 + 112 = 336 bytes, starting at a's chunk, 8
// bytes below its payload.
TEST_F(Allocator, FreedChunksCoalesceWithBothNeighbours) {
  const GuestAddress a = alloc(100);  // 112-byte chunks
  const GuestAddress b = alloc(100);
  const GuestAddress c = alloc(100);
  const GuestAddress fence = alloc(100);  // keeps c away from top
  release(a);
  release(c);
  EXPECT_EQ(heap_invariants(), "");
  release(b);
  EXPECT_EQ(heap_invariants(), "");
  std::string error;
  bool found = false;
  for (const ChunkView& v : heap_chunks(&error))
    if (v.chunk == a - 8) {
      found = true;
      EXPECT_FALSE(v.in_use);
      EXPECT_EQ(v.size, 3u * 112);
    }
  EXPECT_TRUE(found);
  // The merged chunk serves a request of its whole size.
  EXPECT_EQ(alloc(3 * 112 - 4), a);
  release(fence);
}

// The unnamed 20-byte blocks stay allocated and stop a and b from merging with each other or with
// top. The chunks are 32 bytes for a and 48 for b. A request of 17 needs 21 bytes, rounds up to 32
// and so finds a again, although it was made with another size.
TEST_F(Allocator, ExactSmallBinIsReusedFirst) {
  const GuestAddress a = alloc(20);
  alloc(20);
  const GuestAddress b = alloc(40);
  alloc(20);
  release(a);
  release(b);
  EXPECT_EQ(alloc(40), b);
  EXPECT_EQ(alloc(17), a);
}

// The three requests take chunks of 32, 64 and 16 bytes from the front of the freed block. The
// last remainder therefore starts 112 bytes after the old chunk, whose own address is big - 8.
TEST_F(Allocator, SmallRequestsSplitTheLastRemainder) {
  const GuestAddress big = alloc(1000);  // 1024-byte chunk
  alloc(16);                             // fence before top
  release(big);
  // The first small request splits the free chunk; the rest stays the last remainder and the next
  // requests are carved from it in address order.
  const GuestAddress p1 = alloc(20);
  const GuestAddress p2 = alloc(50);
  const GuestAddress p3 = alloc(8);
  EXPECT_EQ(p1, big);
  EXPECT_EQ(p2, big + 32);
  EXPECT_EQ(p3, big + 32 + 64);
  EXPECT_EQ(g32(kHeapLastRemainder), big - 8 + 32 + 64 + 16);
}

// The free chunks are 4016, 1504 and 1008 bytes. A request of 1200 needs 1216, so small is too
// short and mid is the tightest fit. The 3008 bytes for the next request then fit only in big and
// leave 1008 over, the same size as small's chunk, so the last request tells the two candidates
// apart by address.
TEST_F(Allocator, LargeRequestTakesTheSmallestFittingChunk) {
  const GuestAddress big = alloc(4000);
  alloc(16);
  const GuestAddress mid = alloc(1500);
  alloc(16);
  const GuestAddress small = alloc(1000);
  alloc(16);
  release(big);
  release(small);
  release(mid);
  EXPECT_EQ(alloc(1200), mid);
  EXPECT_EQ(alloc(3000), big);
  EXPECT_EQ(alloc(1000), small) << "an exact fit in its own bin beats the last remainder";
}

// The break moves in whole pages in both directions. The state words must follow it: the current
// total drops with a trim, while the maximum keeps the peak reached before it.
TEST_F(Allocator, TopGrowsByPagesAndFreeingNearTopTrimsTheBreak) {
  const GuestAddress b0 = heap_break();
  EXPECT_EQ(b0, span_.start);
  const GuestAddress small = alloc(16);
  const GuestAddress after_first = heap_break();
  EXPECT_EQ(after_first % 4096, 0u) << "the first extension ends on a page";
  EXPECT_GT(after_first, span_.start);
  EXPECT_EQ(g32(kHeapSbrkBase), span_.start);

  // Needs a chunk of 300016 bytes, well above the 0x20000 trim threshold, so freeing it is certain
  // to push top past that limit.
  const GuestAddress big = alloc(300000);
  const GuestAddress grown = heap_break();
  EXPECT_GE(grown, big + 300000);
  EXPECT_EQ(grown % 4096, 0u);
  EXPECT_EQ(g32(kHeapSbrked), grown - span_.start);

  release(big);  // merges into top, which now passes the 128 KiB trim threshold
  const GuestAddress trimmed = heap_break();
  EXPECT_LT(trimmed, grown);
  EXPECT_EQ((grown - trimmed) % 4096, 0u);
  EXPECT_GT(trimmed, small);
  const uint32_t top_size = g32(g32(kHeapTop) + 4) & ~3u;
  EXPECT_LT(top_size, 0x20000u);
  EXPECT_GE(top_size, 16u);
  EXPECT_EQ(g32(kHeapSbrked), trimmed - span_.start);
  EXPECT_EQ(static_cast<uint64_t>(g32(kHeapMaxSbrked)), grown - span_.start);

  // Freeing everything never takes the break below the heap start.
  release(small);
  EXPECT_GT(heap_break(), span_.start);
}

// An 8 MiB request is served from the same contiguous range as small ones, with no separate
// mapping. The block after it must therefore start exactly one chunk size further on.
TEST_F(Allocator, LargeRequestsComeFromTheBreak) {
  const uint32_t n = 8u << 20;
  const GuestAddress b = alloc(n);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(b, first_payload());
  EXPECT_GE(qzpc_ee_heap_usable(b), n);
  EXPECT_GE(heap_break(), b + n);
  std::memset(gbytes(b), 0x5A, n);  // all of it is guest memory
  const GuestAddress next = alloc(64);
  EXPECT_EQ(next, b + chunk_of(b));
}

// A failed request must leave the break where it was and report the error in the record passed in,
// not in a shared one.
TEST_F(Allocator, ExhaustionReturnsNullWithErrnoInTheCallersRecord) {
  const GuestAddress before = heap_break();
  test_record()->err = 0;
  test_record(kTestRecord2)->err = 0;
  // The request equals the whole range, so the chunk header alone makes it too large.
  EXPECT_EQ(qzpc_ee_heap_malloc(kTestRecord2, span_.end - span_.start), 0u);
  EXPECT_EQ(test_record(kTestRecord2)->err, kGuestENOMEM);
  EXPECT_EQ(test_record()->err, 0) << "only the caller's record gets the error";
  EXPECT_EQ(heap_break(), before);

  // Fill the heap with 1 MiB blocks until it refuses; then everything comes back.
  std::vector<GuestAddress> blocks;
  for (GuestAddress b; (b = alloc(1u << 20)) != 0;) blocks.push_back(b);
  EXPECT_EQ(test_record()->err, kGuestENOMEM);
  EXPECT_LE(heap_break(), span_.end);
  // A 1 MiB block needs 4 more bytes and rounds up to 1 MiB + 16. The count may fall one short of
  // the plain division, which leaves room for the aligned start and for what remains in top.
  EXPECT_GE(blocks.size(), static_cast<size_t>((span_.end - span_.start) / ((1u << 20) + 16)) - 1);
  EXPECT_EQ(alloc(2u << 20), 0u);
  const GuestAddress small = alloc(100);
  EXPECT_NE(small, 0u) << "small requests still fit in what is left";
  EXPECT_EQ(heap_invariants(), "");
  for (GuestAddress b : blocks) release(b);
  release(small);
  // 0x30000 is the 128 KiB trim threshold plus 64 KiB of slack. Top may keep some memory, but not
  // the blocks that filled the heap.
  EXPECT_LT(heap_break(), span_.start + 0x30000);
  // Getting 10 MiB at the very first payload address shows that the freed blocks merged back into
  // one piece and that the break can grow again after a trim.
  EXPECT_EQ(alloc(10u << 20), first_payload());
}

// Rounding without a range check would turn a huge request into a tiny one: 0xFFFFFFFF + 19 wraps
// to 0x12 in 32 bits, which rounds down to a 16-byte chunk. The caller would then get a block far
// smaller than it asked for.
TEST_F(Allocator, OversizedRequestsFailWithoutTouchingTheHeap) {
  const GuestAddress before = heap_break();
  struct Case {
    uint32_t count;
    uint32_t size;
  };
  // Sizes whose chunk size would overflow, and products that do not fit in 32 bits.
  for (uint32_t n : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u}) {
    test_record()->err = 0;
    EXPECT_EQ(alloc(n), 0u) << n;
    EXPECT_EQ(test_record()->err, kGuestENOMEM) << n;
  }
  // 0x10000 x 0x10001 is 0x100010000, whose low 32 bits are 0x10000. A truncated product would ask
  // for just 64 KiB and succeed, so the product has to be checked before malloc's own size check
  // can help.
  for (Case c : {Case{0x10000, 0x10001}, Case{0xFFFFFFFF, 2}, Case{3, 0x60000000}}) {
    test_record()->err = 0;
    EXPECT_EQ(qzpc_ee_heap_calloc(kTestRecord, c.count, c.size), 0u) << c.count << " x " << c.size;
    EXPECT_EQ(test_record()->err, kGuestENOMEM);
  }
  EXPECT_EQ(heap_break(), before);
}

// The addresses tried lie below the heap, inside a block but off the 16-byte grid, beyond the
// break, and far down in guest memory. Both free and realloc are given each one.
TEST_F(Allocator, BadPointersAreRefusedAndLeaveTheHeapAlone) {
  const GuestAddress a = alloc(40);
  const GuestAddress b = alloc(40);
  // A 40-byte request has a 48-byte chunk with 44 usable bytes, so this fills the block to its
  // last byte, the one checked again at the end.
  std::memset(gbytes(a), 0x11, 44);
  const std::vector<uint8_t> state_before(gbytes(kHeapStateBase), gbytes(kHeapStateBase) + 0x460);
  const GuestAddress bad[] = {span_.start - 0x100, a + 4, heap_break() + 0x100, 0x1234};
  for (GuestAddress p : bad) {
    ::testing::internal::CaptureStderr();
    release(p);
    EXPECT_EQ(resize(p, 100), 0u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is no block of the guest heap: ignored"), std::string::npos) << p << ": " << err;
  }
  release(0);  // nothing at all
  // Taken after the free of null as well, so the comparison also proves that call changes none of
  // these state bytes.
  const std::vector<uint8_t> state_after(gbytes(kHeapStateBase), gbytes(kHeapStateBase) + 0x460);
  EXPECT_EQ(state_before, state_after);
  EXPECT_EQ(gbytes(a)[43], 0x11);
  release(b);
  release(a);
}

// Follows one block through the cases where its address may not change. Shrinking 208 bytes to 32
// gives the tail back to top, from which the growth to 5008 is then served.
TEST_F(Allocator, ReallocKeepsShrinksAndGrowsInPlaceWhereItCan) {
  const GuestAddress a = alloc(200);  // 208-byte chunk
  for (int i = 0; i < 200; ++i) gbytes(a)[i] = static_cast<uint8_t>(i);
  // Shrinking keeps the address and frees the tail.
  EXPECT_EQ(resize(a, 20), a);
  EXPECT_EQ(chunk_of(a), 32u);
  EXPECT_EQ(heap_invariants(), "");
  // Growing into top stays in place.
  EXPECT_EQ(resize(a, 5000), a);
  EXPECT_EQ(chunk_of(a), 5008u);
  // Only the first 20 bytes are checked, since the shrink to 20 gave up the caller's claim to the
  // rest.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(gbytes(a)[i], i);
  const GuestAddress b = alloc(100);
  const GuestAddress c = alloc(300);
  const GuestAddress fence = alloc(16);
  // Growing into a free next chunk stays in place too.
  std::memset(gbytes(b), 0x42, 100);
  release(c);
  // The request needs 368 bytes. b's 112 and c's freed 304 make 416, which is enough without a
  // move and leaves 48 over. The fence keeps c from merging into top, so this really tests the
  // free neighbour.
  EXPECT_EQ(resize(b, 350), b);
  EXPECT_EQ(gbytes(b)[99], 0x42);
  EXPECT_EQ(heap_invariants(), "");
  release(fence);
}

// Source and destination overlap here, so the copy must run from low to high addresses or behave
// as memmove does. The pattern i * 7 repeats only every 256 bytes, which makes data displaced by
// 32 bytes show up.
TEST_F(Allocator, ReallocMovesDownIntoAFreePreviousChunk) {
  const GuestAddress prev = alloc(20);  // 32-byte chunk
  const GuestAddress b = alloc(500);    // 512-byte chunk
  alloc(16);                            // b cannot grow forward
  for (int i = 0; i < 500; ++i) gbytes(b)[i] = static_cast<uint8_t>(i * 7);
  release(prev);
  // 32 + 512 bytes hold the new 528-byte chunk: the data moves down 32 bytes over itself.
  const GuestAddress moved = resize(b, 520);
  EXPECT_EQ(moved, prev);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(gbytes(moved)[i], static_cast<uint8_t>(i * 7)) << i;
  EXPECT_EQ(heap_invariants(), "");
}

TEST_F(Allocator, ReallocThatCannotGrowInPlaceCopiesAndFrees) {
  const GuestAddress a = alloc(60);
  // Blocks growth forwards. Nothing free lies before a either, as it is the first block, so the
  // realloc is left with a new block, a copy and a free.
  alloc(16);
  std::memset(gbytes(a), 0x77, 60);
  const GuestAddress moved = resize(a, 2000);
  ASSERT_NE(moved, 0u);
  EXPECT_NE(moved, a);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(gbytes(moved)[i], 0x77);
  EXPECT_EQ(alloc(60), a) << "the old block was freed";
}

// When realloc returns 0 the caller still owns the old block, so its size and contents must be
// unchanged.
TEST_F(Allocator, FailedReallocKeepsTheOldBlock) {
  const GuestAddress a = alloc(60);
  alloc(16);
  std::memset(gbytes(a), 0x66, 60);
  test_record()->err = 0;
  EXPECT_EQ(resize(a, span_.end - span_.start), 0u);
  EXPECT_EQ(test_record()->err, kGuestENOMEM);
  EXPECT_EQ(chunk_of(a), 64u);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(gbytes(a)[i], 0x66);
  const GuestAddress fresh = resize(0, 30);  // realloc of null is malloc
  ASSERT_NE(fresh, 0u);
  EXPECT_EQ(chunk_of(fresh), 48u);
  // An empty request still gets a block. Its address right after the 48-byte chunk shows that
  // realloc of null carved exactly that much from top.
  EXPECT_EQ(alloc(0), fresh + 48);
}

// Clearing covers the usable size, not just the requested one: a request of 100 bytes has 108
// usable, and the loops check up to that limit.
TEST_F(Allocator, ZeroModeClearsReusedMemoryAndTheGrownPartOfARealloc) {
  ASSERT_EQ(qzpc_heap_zero_on(), 1);
  const GuestAddress a = alloc(100);
  alloc(16);
  std::memset(gbytes(a), 0xEE, qzpc_ee_heap_usable(a));
  release(a);
  const GuestAddress again = alloc(100);
  ASSERT_EQ(again, a);
  for (uint32_t i = 0; i < qzpc_ee_heap_usable(again); ++i) ASSERT_EQ(gbytes(again)[i], 0) << i;

  // 20 bytes use a 32-byte chunk (28 usable); growing it to 100 keeps 0..27 and clears the rest,
  // though the memory it grows into held other bytes.
  const GuestAddress base = alloc(20);
  const GuestAddress dirty = alloc(300);
  std::memset(gbytes(base), 0xAB, 28);
  std::memset(gbytes(dirty), 0xEE, 300);
  release(dirty);  // merges into top: top's memory now holds 0xEE
  const GuestAddress grown = resize(base, 100);
  ASSERT_EQ(grown, base);
  const uint32_t usable = qzpc_ee_heap_usable(grown);
  EXPECT_EQ(usable, 108u);
  for (uint32_t i = 0; i < 28; ++i) ASSERT_EQ(gbytes(grown)[i], 0xAB) << i;
  // Byte 28 is where the size word of the neighbouring chunk used to be, and the 0xEE bytes begin
  // at 32. Both the old header and the old contents must read as zero.
  for (uint32_t i = 28; i < usable; ++i) ASSERT_EQ(gbytes(grown)[i], 0) << i;
}

// Runs in a child process, so the environment change does not reach the other tests. The variable
// is set before the first heap call, and the checks go through HEAP_CHILD_CHECK because the parent
// sees just the exit status and stderr.
void zero_mode_off_child() {
  setenv("QZPC_HEAP_ZERO", "0", 1);
  heap_child_setup();
  HEAP_CHILD_CHECK(qzpc_heap_zero_on() == 0);
  const GuestAddress a = qzpc_ee_heap_malloc(kTestRecord, 100);
  qzpc_ee_heap_malloc(kTestRecord, 16);
  std::memset(gbytes(a), 0xEE, 108);
  qzpc_ee_heap_free(kTestRecord, a);
  const GuestAddress again = qzpc_ee_heap_malloc(kTestRecord, 100);
  HEAP_CHILD_CHECK(again == a);
  // Past the free chunk's two link words the old bytes are still there.
  for (int i = 8; i < 104; ++i) HEAP_CHILD_CHECK(gbytes(again)[i] == 0xEE);
  qzpc_ee_heap_free(kTestRecord, again);
  const GuestAddress zeroed = qzpc_ee_heap_calloc(kTestRecord, 4, 25);
  HEAP_CHILD_CHECK(zeroed == a);
  // Calloc has to clear those words too, so here the check runs over the full 108 usable bytes.
  for (int i = 0; i < 108; ++i) HEAP_CHILD_CHECK(gbytes(zeroed)[i] == 0);
  _exit(0);
}

TEST(AllocatorZeroMode, OffKeepsOldBytesButCallocStillClears) {
  FreshProcess fresh;
  EXPECT_EXIT(zero_mode_off_child(), ::testing::ExitedWithCode(0), "");
}

// The child turns the answer into its exit code, 0 for on, since the parent cannot read a value
// computed there.
TEST(AllocatorZeroMode, EmptyValueKeepsItOn) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_HEAP_ZERO", "", 1);
        _exit(qzpc_heap_zero_on() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// DI answers whether the mask was clear; EI puts it back. Returns whether it was clear.
bool mask_was_clear() {
  const bool clear = func_0050d3a0() == 1;
  if (clear) func_0050d3f0();
  return clear;
}

// Covers three starting points: mask clear, mask set by the caller, and a guard already held. In
// each the allocator must leave the mask and its two guard words as it found them.
TEST_F(Allocator, GuardRestoresTheInterruptMaskItFound) {
  ASSERT_TRUE(mask_was_clear());
  const GuestAddress a = alloc(300000);
  release(a);  // trims: free nests a guard of its own
  EXPECT_TRUE(mask_was_clear()) << "the outermost release clears the mask it set";
  EXPECT_EQ(g32(kHeapGuardDepth), 0u);
  EXPECT_EQ(g32(kHeapGuardSaved), 0u);

  func_0050d3a0();  // the caller runs with interrupts masked
  release(alloc(64));
  EXPECT_FALSE(mask_was_clear()) << "a mask that was set stays set";
  func_0050d3f0();

  // Inside an outer guard (depth 1, mask taken by it) a call only counts depth.
  func_0050d3a0();
  // Builds the state of an outer guard by hand. The mask was set just before, so a saved value of
  // 1 is consistent with it. An inner call that treated itself as outermost would clear the mask
  // and change these words.
  qz_guest_write32(kHeapGuardDepth, 1);
  qz_guest_write32(kHeapGuardSaved, 1);
  release(alloc(64));
  EXPECT_EQ(g32(kHeapGuardDepth), 1u);
  EXPECT_EQ(g32(kHeapGuardSaved), 1u);
  EXPECT_FALSE(mask_was_clear());
  // No allocator call owns this made-up guard, so the test has to undo the words and the mask
  // itself.
  qz_guest_write32(kHeapGuardDepth, 0);
  qz_guest_write32(kHeapGuardSaved, 0);
  func_0050d3f0();
}

// A fixed mix of requests: the addresses it gets.
std::vector<GuestAddress> fixed_mix() {
  std::mt19937 rng(12345);
  std::vector<GuestAddress> got;
  std::vector<GuestAddress> live;
  for (int i = 0; i < 3000; ++i) {
    const unsigned op = rng() % 10;
    if (op < 6 || live.empty()) {
      const uint32_t n = rng() % 4 == 0 ? rng() % 70000 : rng() % 600;
      live.push_back(qzpc_ee_heap_malloc(kTestRecord, n));
      got.push_back(live.back());
    } else if (op < 9) {
      const size_t k = rng() % live.size();
      qzpc_ee_heap_free(kTestRecord, live[k]);
      live.erase(live.begin() + static_cast<long>(k));
    } else {
      const size_t k = rng() % live.size();
      live[k] = qzpc_ee_heap_realloc(kTestRecord, live[k], rng() % 3000);
      got.push_back(live[k]);
    }
  }
  return got;
}

// The second run starts from a reset without freeing the first run's blocks, over memory that
// still holds their bytes. Equal lists show that addresses depend on the calls alone and not on
// old contents.
TEST_F(Allocator, SameCallsGiveTheSameGuestAddresses) {
  const std::vector<GuestAddress> first = fixed_mix();
  qzpc_ee_heap_reset(span_.start);
  const std::vector<GuestAddress> second = fixed_mix();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.front(), first_payload());
}

// Checks the allocator against a model: a map from block address to its size and fill byte. A
// block that overlaps another, or a header written into a payload, shows up as a changed fill byte
// when the block is next used or at the final sweep.
TEST_F(Allocator, RandomMixKeepsContentsAndInvariants) {
  std::mt19937 rng(777);
  struct Live {
    uint32_t size;
    uint8_t fill;
  };
  std::map<GuestAddress, Live> live;
  auto fill = [](GuestAddress b, uint32_t n, uint8_t v) { std::memset(gbytes(b), v, n); };
  auto intact = [](GuestAddress b, const Live& l) {
    const uint8_t* p = gbytes(b);
    return std::all_of(p, p + l.size, [&](uint8_t x) { return x == l.fill; });
  };
  for (int step = 0; step < 6000; ++step) {
    const unsigned op = rng() % 12;
    if (op < 5 || live.empty()) {
      const uint32_t n = rng() % 8 == 0 ? 512 + rng() % 200000 : rng() % 700;
      const GuestAddress b = alloc(n);
      ASSERT_NE(b, 0u);
      ASSERT_EQ(b % 16, 0u);
      ASSERT_GE(qzpc_ee_heap_usable(b), n);
      ASSERT_EQ(live.count(b), 0u);
      // Setting the low bit keeps the fill byte from being zero, so memory wrongly cleared by the
      // allocator cannot pass as intact.
      const uint8_t v = static_cast<uint8_t>(rng() | 1);
      fill(b, n, v);
      live[b] = {n, v};
    } else {
      auto it = live.begin();
      std::advance(it, static_cast<long>(rng() % live.size()));
      const GuestAddress b = it->first;
      const Live l = it->second;
      ASSERT_TRUE(intact(b, l)) << "block " << b << " changed before step " << step;
      live.erase(it);
      if (op < 10) {
        release(b);
      } else {
        // The size can be 0, and the result must still be a live block: realloc to nothing is not
        // treated as a free here.
        const uint32_t n = rng() % 5000;
        const GuestAddress r = resize(b, n);
        ASSERT_NE(r, 0u);
        // Realloc promises only the shorter of the two sizes. For example, going from 600 to 200
        // keeps 200 bytes, and from 200 to 600 also 200. The whole block is then filled again so
        // that the model holds for its new size.
        const Live kept{std::min(n, l.size), l.fill};
        ASSERT_TRUE(intact(r, kept)) << "realloc lost data at step " << step;
        fill(r, n, l.fill);
        live[r] = {n, l.fill};
      }
    }
    if (step % 500 == 0) {
      ASSERT_EQ(heap_invariants(), "") << "step " << step;
    }
  }
  for (const auto& [b, l] : live) ASSERT_TRUE(intact(b, l));
  ASSERT_EQ(heap_invariants(), "");
  for (const auto& [b, l] : live) release(b);
  EXPECT_EQ(heap_invariants(), "");
  EXPECT_LT(heap_break(), span_.start + 0x30000) << "everything freed: top trimmed back";
}

}  // namespace

namespace {

// Formats an address as the span lines print it. The longest result is 10 characters and the
// terminator, which fits the buffer.
std::string hex_of(GuestAddress a) {
  char t[16];
  std::snprintf(t, sizeof t, "0x%x", a);
  return t;
}

// Matches the child's stderr, one line per entry point. The heap starts empty, so the block lands
// at 0x9ACC90, which is 10144912 in decimal. The shrink to 50 keeps that address, and after the
// free calloc gets it again, so the same number is expected in three of the lines. Free returns
// nothing and shows 0.
TEST(AllocatorSpans, EachEntryPointClosesItsSpan) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_PROFILE_SPANS", "1", 1);
        unsetenv("QZPC_PROFILE_SPANS_SLOW_US");
        heap_child_setup();
        const GuestAddress a = qzpc_ee_heap_malloc(kTestRecord, 100);
        HEAP_CHILD_CHECK(a == 0x9ACC90);
        qzpc_ee_heap_realloc(kTestRecord, a, 50);
        qzpc_ee_heap_free(kTestRecord, a);
        qzpc_ee_heap_calloc(kTestRecord, 3, 7);
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      ::testing::AllOf(::testing::ContainsRegex(" heap\\.malloc 100 10144912 " + hex_of(kTestRecord) + " -\n"),
                       ::testing::ContainsRegex(" heap\\.realloc 50 10144912 0x9acc90 -\n"),
                       ::testing::ContainsRegex(" heap\\.free 0 0 0x9acc90 -\n"),
                       ::testing::ContainsRegex(" heap\\.calloc 3 10144912 0x7 -\n")));
}

}  // namespace
