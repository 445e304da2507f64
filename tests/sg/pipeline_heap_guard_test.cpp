// The pipeline heap's guards: a free of 0, a block freed twice, and a free-entry table that
// cannot grow.
#include "pipeline_fixture.h"

namespace {

using namespace sgtest;

using HeapGuards = Pipelines;

// Checks that frees which are refused or cannot finish leave a heap's bookkeeping as it was, by
// saving its counters and comparing them afterwards. Each test makes its own heap and destroys it
// last. Block state is read from the 32-byte header in front of the payload, where a freeEntry of
// 0 marks a block in use.
SgxHeapBlockHeader* header_of(GuestAddress payload) { return sgx<SgxHeapBlockHeader>(payload - 32); }

TEST_F(HeapGuards, AFreeOfZeroChangesNothing) {
  const GuestAddress h = qzsg_func_00415070(1024);
  const SgxHeap before = *sgx<SgxHeap>(h);
  qzsg_SgxHeapFree(h, 0);
  EXPECT_EQ(sgx<SgxHeap>(h)->entriesUsed, before.entriesUsed);
  EXPECT_EQ(sgx<SgxHeap>(h)->freeEntries, before.freeEntries);
  qzsg_func_00414fd0(h);
}

TEST_F(HeapGuards, ASecondFreeOfABlockIsRefused) {
  const GuestAddress h = qzsg_func_00415070(1024);
  const GuestAddress a = qzsg_SgxHeapAlloc(h, 256), b = qzsg_SgxHeapAlloc(h, 256);
  (void)b;
  qzsg_SgxHeapFree(h, a);
  const SgxHeap* heap = sgx<SgxHeap>(h);
  const uint32_t used = heap->entriesUsed, size = header_of(a)->size;
  // In a debug build the call dies in a child process, so this heap is not touched. With NDEBUG it
  // runs here, and the checks below show that it changes nothing.
  EXPECT_DEBUG_DEATH(qzsg_SgxHeapFree(h, a), "freed twice");
  EXPECT_EQ(heap->entriesUsed, used);
  EXPECT_EQ(header_of(a)->size, size);
  qzsg_func_00414fd0(h);
}

TEST_F(HeapGuards, AFailedTableGrowthLeavesTheTableAndTheBlock) {
  const GuestAddress h = qzsg_func_00415070(1024);
  std::vector<GuestAddress> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(qzsg_SgxHeapAlloc(h, 32));
  SgxHeap* heap = sgx<SgxHeap>(h);
  // Free isolated blocks until the table is full.
  size_t i = 0;
  // Only even indexes are freed: their neighbours stay in use, so nothing merges and each free
  // takes its own entry. The 100 blocks offer 50 such frees.
  for (; i < blocks.size() && heap->entriesUsed < heap->entriesAlloced; i += 2) qzsg_SgxHeapFree(h, blocks[i]);
  ASSERT_LT(i, blocks.size());
  const SgxHeap before = *heap;
  arena().fail_hint = kSgxHintEntryTable;
  take_error();
  qzsg_SgxHeapFree(h, blocks[i]);
  arena().fail_hint = 0;
  EXPECT_TRUE(error_is(take_error(), 0, static_cast<uint32_t>(kSgErrNoMemory)));
  EXPECT_EQ(heap->freeEntries, before.freeEntries);
  EXPECT_EQ(heap->entriesAlloced, before.entriesAlloced);
  EXPECT_EQ(heap->entriesUsed, before.entriesUsed);
  EXPECT_EQ(header_of(blocks[i])->freeEntry, 0u);  // stays in use until the next reset
  // Headers point back at their table entries, so a half-done move of the table would show here.
  for (uint32_t k = 0; k < heap->entriesUsed; ++k) {
    const GuestAddress e = heap->freeEntries + 8 * k;
    EXPECT_EQ(sgx<SgxHeapBlockHeader>(sgx<SgxHeapFreeEntry>(e)->block)->freeEntry, e) << k;
  }
  qzsg_func_00414fd0(h);
}

}  // namespace
