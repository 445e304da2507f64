// The pipeline heap: super-block sizes, first-fit allocation with splitting, merging frees, added
// super-blocks, resets, refusal of sizes that would wrap, and the guest library's reallocation
// working on the same blocks through the bound bodies.
#include <algorithm>

#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/registry.h"
#include "pipeline_fixture.h"

namespace {

using namespace sgtest;

SgxHeapBlockHeader* header_of(GuestAddress payload) { return sgx<SgxHeapBlockHeader>(payload - 32); }
std::vector<uint32_t> free_sizes(const SgxHeap* h) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < h->entriesUsed; ++i) v.push_back(sgx<SgxHeapFreeEntry>(h->freeEntries + 8 * i)->size);
  std::sort(v.begin(), v.end());
  return v;
}
uint32_t super_block_count(const SgxHeap* h) {
  uint32_t n = 0;
  for (GuestAddress s = h->superBlocks; s; s = sgx<SgxHeapSuperBlock>(s)->next) ++n;
  return n;
}

class PipelineHeap : public Pipelines {
 protected:
  GuestAddress make(uint32_t size) {
    const GuestAddress h = qzsg_func_00415070(size);
    EXPECT_NE(h, 0u);
    made_.push_back(h);
    return h;
  }
  void TearDown() override {
    for (GuestAddress h : made_) qzsg_func_00414fd0(h);
    Pipelines::TearDown();
  }
  std::vector<GuestAddress> made_;
};

TEST_F(PipelineHeap, CreationSizesTheSuperBlockAndOffersOneFreeBlock) {
  const struct {
    uint32_t asked, superBlock;
  } cases[] = {{0, 1024}, {1, 1024}, {1000, 1024}, {1024, 1024}, {1025, 1056}, {2000, 2016}};
  for (const auto& c : cases) {
    const SgxHeap* h = sgx<SgxHeap>(make(c.asked));
    EXPECT_EQ(h->superBlockSize, c.superBlock) << c.asked;
    EXPECT_EQ(free_sizes(h), std::vector<uint32_t>{c.superBlock - 96}) << c.asked;
    EXPECT_EQ(h->dirty, 0u);
    // The area is 128-aligned inside the allocation and the free block lies behind the start header.
    const auto* sb = sgx<SgxHeapSuperBlock>(h->superBlocks);
    EXPECT_EQ(sb->start % 128, 0u);
    EXPECT_GE(sb->start, h->superBlocks + 12);
    EXPECT_EQ(h->firstBlock, sb->start);
    EXPECT_EQ(sgx<SgxHeapBlockHeader>(sb->start)->next, sb->start + 32);
  }
}

TEST_F(PipelineHeap, AllocationRoundsToThirtyTwoAndSplitsOnlyRemaindersOf256OrMore) {
  const struct {
    uint32_t asked, taken;
    std::vector<uint32_t> left;
  } cases[] = {
      {1, 32, {864}},     // 928 - 32 - 32
      {600, 608, {288}},  // split: 928 - 608 - 32
      {640, 640, {256}},
      {672, 672, {224}},  // a remainder of exactly 256 splits
      {700, 928, {}},     // 704 leaves 224: the whole block goes and its entry with it
  };
  for (const auto& c : cases) {
    const GuestAddress h = make(1024);
    const GuestAddress p = qzsg_SgxHeapAlloc(h, c.asked);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(p % 32, 0u);
    EXPECT_EQ(header_of(p)->freeEntry, 0u);
    EXPECT_EQ(header_of(p)->size, c.taken) << c.asked;
    EXPECT_EQ(free_sizes(sgx<SgxHeap>(h)), c.left) << c.asked;
    EXPECT_EQ(sgx<SgxHeap>(h)->dirty, 1u);
  }
}

TEST_F(PipelineHeap, ARequestBeyondTheFreeBlocksAddsASuperBlockOfRequestPlus96) {
  const GuestAddress h = make(1024);
  const GuestAddress p = qzsg_SgxHeapAlloc(h, 2000);  // 2016 after rounding
  ASSERT_NE(p, 0u);
  const SgxHeap* heap = sgx<SgxHeap>(h);
  EXPECT_EQ(super_block_count(heap), 2u);
  EXPECT_EQ(sgx<SgxHeapSuperBlock>(heap->superBlocks)->size, 2016u + 96);
  EXPECT_EQ(header_of(p)->size, 2016u);
  EXPECT_EQ(free_sizes(heap), std::vector<uint32_t>{928});  // the first super-block's block is untouched
  // 1000 rounds to 1024, which with its 96 bytes of headers outgrows a standard super-block too;
  // a request that fits one gets the standard size.
  ASSERT_NE(qzsg_SgxHeapAlloc(h, 1000), 0u);
  EXPECT_EQ(sgx<SgxHeapSuperBlock>(heap->superBlocks)->size, 1024u + 96);
  ASSERT_NE(qzsg_SgxHeapAlloc(h, 928), 0u);  // the first super-block's block, whole
  ASSERT_NE(qzsg_SgxHeapAlloc(h, 500), 0u);  // nothing free is left
  EXPECT_EQ(sgx<SgxHeapSuperBlock>(heap->superBlocks)->size, 1024u);
}

TEST_F(PipelineHeap, FreeingMergesWithFreeNeighboursWithinASuperBlock) {
  const GuestAddress h = make(1024);
  const SgxHeap* heap = sgx<SgxHeap>(h);
  const GuestAddress a = qzsg_SgxHeapAlloc(h, 256), b = qzsg_SgxHeapAlloc(h, 256), c = qzsg_SgxHeapAlloc(h, 256);
  EXPECT_EQ(header_of(c)->size, 352u);  // 96 left over stays with the last block
  EXPECT_EQ(heap->entriesUsed, 0u);
  qzsg_SgxHeapFree(h, a);  // neighbours: the start header and b
  qzsg_SgxHeapFree(h, c);  // b and the end header
  EXPECT_EQ(free_sizes(heap), (std::vector<uint32_t>{256, 352}));
  qzsg_SgxHeapFree(h, b);
  EXPECT_EQ(free_sizes(heap), std::vector<uint32_t>{256 + 256 + 352 + 64});
  EXPECT_EQ(sgx<SgxHeapBlockHeader>(header_of(a)->next)->size, 0u);  // the end header follows

  // Only the next block free: the freed block takes it over with its entry.
  const GuestAddress x = qzsg_SgxHeapAlloc(h, 256), y = qzsg_SgxHeapAlloc(h, 256);
  qzsg_SgxHeapFree(h, y);
  EXPECT_EQ(header_of(y)->size, 256u + 352 + 32);
  EXPECT_EQ(free_sizes(heap), std::vector<uint32_t>{640});
  qzsg_SgxHeapFree(h, x);
  EXPECT_EQ(free_sizes(heap), std::vector<uint32_t>{928});
  // Only the previous block free: it takes the freed block in.
  const GuestAddress p1 = qzsg_SgxHeapAlloc(h, 256), p2 = qzsg_SgxHeapAlloc(h, 256), p3 = qzsg_SgxHeapAlloc(h, 352);
  EXPECT_EQ(heap->entriesUsed, 0u);
  qzsg_SgxHeapFree(h, p1);
  qzsg_SgxHeapFree(h, p2);
  EXPECT_EQ(free_sizes(heap), std::vector<uint32_t>{256 + 256 + 32});
  qzsg_SgxHeapFree(h, p3);
  EXPECT_EQ(free_sizes(heap), std::vector<uint32_t>{928});
}

TEST_F(PipelineHeap, ResetMakesEachSuperBlockOneFreeBlockAgain) {
  const GuestAddress h = make(1024);
  qzsg_SgxHeapAlloc(h, 100);
  qzsg_SgxHeapAlloc(h, 3000);
  qzsg_SgxHeapAlloc(h, 1500);
  const SgxHeap* heap = sgx<SgxHeap>(h);
  ASSERT_EQ(super_block_count(heap), 3u);
  ASSERT_EQ(qzsg_func_00414ef0(h), 1);
  EXPECT_EQ(heap->dirty, 0u);
  EXPECT_EQ(free_sizes(heap), (std::vector<uint32_t>{928, 1504, 3008}));
  // The chain runs through every super-block's headers from the first block to the end.
  uint32_t headers = 0;
  for (GuestAddress b = heap->firstBlock; b; b = sgx<SgxHeapBlockHeader>(b)->next) ++headers;
  EXPECT_EQ(headers, 9u);
}

TEST_F(PipelineHeap, RequestsAbove2To31AreRefusedWithNoMemory) {
  const GuestAddress h = make(1024);
  for (uint32_t size : {0x80000001u, 0xFFFFFFE1u, 0xFFFFFFFFu}) {
    take_error();
    EXPECT_EQ(qzsg_SgxHeapAlloc(h, size), 0u) << size;
    EXPECT_TRUE(error_is(take_error(), 0, static_cast<uint32_t>(kSgErrNoMemory))) << size;
    EXPECT_EQ(super_block_count(sgx<SgxHeap>(h)), 1u);
  }
  EXPECT_EQ(qzsg_func_00415070(0xFFFFFFF0u), 0u);
  // The library's reallocation refuses them too and leaves the block as it was.
  const GuestAddress b = qzsg_SgxHeapAlloc(h, 64);
  EXPECT_EQ(SgxHeapRealloc(h, b, 0xFFFFFFE1u, 0), 0u);
  EXPECT_EQ(header_of(b)->size, 64u);
}

TEST_F(PipelineHeap, TheFreeEntryTableGrowsAndFollowsItsMove) {
  const GuestAddress h = make(1024);
  // 40 blocks of 32 taken from super-blocks, every other one freed: more free entries than the
  // table's first 32.
  std::vector<GuestAddress> blocks;
  for (int i = 0; i < 80; ++i) blocks.push_back(qzsg_SgxHeapAlloc(h, 32));
  for (size_t i = 0; i < blocks.size(); i += 2) qzsg_SgxHeapFree(h, blocks[i]);
  const SgxHeap* heap = sgx<SgxHeap>(h);
  EXPECT_GE(heap->entriesAlloced, 64u);
  for (uint32_t i = 0; i < heap->entriesUsed; ++i) {
    const GuestAddress e = heap->freeEntries + 8 * i;
    EXPECT_EQ(sgx<SgxHeapBlockHeader>(sgx<SgxHeapFreeEntry>(e)->block)->freeEntry, e) << i;
  }
}

TEST_F(PipelineHeap, TheLibraryReallocationGrowsShrinksAndMovesThroughTheBoundBodies) {
  const GuestAddress h = make(1024);
  const GuestAddress a = SgxHeapRealloc(h, 0, 64, 0);  // an allocation through 0x4F67B0
  ASSERT_NE(a, 0u);
  const GuestAddress b = qzsg_SgxHeapAlloc(h, 64);
  std::memset(qz_g2h(a), 0x5A, 64);
  // b sits behind a: growing a moves it, keeping its bytes, and frees the old block (0x4F65B0).
  const GuestAddress moved = SgxHeapRealloc(h, a, 128, 0);
  ASSERT_NE(moved, 0u);
  EXPECT_NE(moved, a);
  EXPECT_EQ(static_cast<uint8_t*>(qz_g2h(moved))[63], 0x5A);
  EXPECT_NE(header_of(a)->freeEntry, 0u);
  // Shrinking by 256 or more splits the tail off with an entry from 0x4F61C0.
  const GuestAddress big = qzsg_SgxHeapAlloc(h, 384);
  const uint32_t entries = sgx<SgxHeap>(h)->entriesUsed, had = header_of(big)->size;
  EXPECT_EQ(SgxHeapRealloc(h, big, 64, 0), big);
  EXPECT_EQ(header_of(big)->size, 64u);
  EXPECT_EQ(sgx<SgxHeap>(h)->entriesUsed, entries + 1);
  EXPECT_EQ(sgx<SgxHeapBlockHeader>(header_of(big)->next)->size, had - 64 - 32);
  // Growing into the free block just behind keeps the address.
  EXPECT_EQ(SgxHeapRealloc(h, big, 128, 0), big);
  EXPECT_EQ(header_of(big)->size, 128u);
  (void)b;
}

// The game reaches every heap operation at its own guest address: create, allocate past the
// super block (adding one), free, reset and destroy, called as guest functions.
TEST_F(PipelineHeap, EveryOperationAnswersAtItsGuestAddress) {
  auto create = qz_fn_call_target<GuestAddress(uint32_t)>(0x4F6A10, qz_fn_sig_parse("ii"));
  auto alloc = qz_fn_call_target<GuestAddress(GuestAddress, uint32_t)>(0x4F67B0, qz_fn_sig_parse("iii"));
  auto release = qz_fn_call_target<void(GuestAddress, GuestAddress)>(0x4F65B0, qz_fn_sig_parse("vii"));
  auto reset = qz_fn_call_target<int32_t(GuestAddress)>(0x4F6890, qz_fn_sig_parse("ii"));
  auto destroy = qz_fn_call_target<void(GuestAddress)>(0x4F6970, qz_fn_sig_parse("vi"));
  auto add_super = qz_fn_call_target<GuestAddress(GuestAddress, uint32_t)>(0x4F63D0, qz_fn_sig_parse("iii"));
  const uint32_t live = arena().live;
  const GuestAddress h = create(1024);
  ASSERT_NE(h, 0u);
  const SgxHeap* heap = sgx<SgxHeap>(h);
  EXPECT_EQ(heap->superBlockSize, 1024u);
  const GuestAddress a = alloc(h, 100);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(header_of(a)->size, 128u);
  const GuestAddress big = alloc(h, 4000);  // past the first super block: a second one
  ASSERT_NE(big, 0u);
  EXPECT_EQ(super_block_count(heap), 2u);
  EXPECT_EQ(heap->dirty, 1u);
  const GuestAddress free_header = add_super(h, 2048);
  ASSERT_NE(free_header, 0u);
  EXPECT_EQ(sgx<SgxHeapBlockHeader>(free_header)->size, 2048u);  // n + 96 usable, less the 96 of headers
  EXPECT_EQ(super_block_count(heap), 3u);
  release(h, a);
  release(h, big);
  EXPECT_EQ(reset(h), 1);
  EXPECT_EQ(heap->dirty, 0u);
  EXPECT_EQ(heap->entriesUsed, 3u);  // each super block one free block again
  destroy(h);
  EXPECT_EQ(arena().live, live);
}

}  // namespace
