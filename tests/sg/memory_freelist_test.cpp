// The memory module and free lists: the memory-function set and its defaults, free-list
// creation, allocation order, bitmap layout, block release, purge, the walk over used entries and
// the list of free lists.
#include <set>

#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/adapters.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
GuestAddress first_block(const SgFreeList* l) { return l->blocksNext; }
uint32_t block_count(const SgFreeList* l) {
  uint32_t n = 0;
  const GuestAddress head = g(l) + offsetof(SgFreeList, blocksNext);
  for (GuestAddress b = l->blocksNext; b != head; b = qz_guest_read32(b)) ++n;
  return n;
}
uint8_t bitmap_byte(GuestAddress block, uint32_t i) { return *qz_guest_ptr<uint8_t>(block + 8 + i); }

using Engine = sgtest::Engine;

TEST_F(Engine, MemoryOpenInstallsTheSetAndTheFreeListOfFreeLists) {
  EXPECT_EQ(qzsg_SgOsGetMemoryInterface(), 0x960178u);
  EXPECT_EQ(qz_guest_read32(kSgMallocWord), fn(&arena_alloc, "pii"));
  EXPECT_EQ(qz_guest_read32(kSgCallocWord), fn(&arena_calloc, "piii"));
  EXPECT_EQ(qz_guest_read32(kSgMemoryOpenWord), 1u);
  EXPECT_EQ(qz_guest_read32(kSgMemoryFreeListsWord), kSgFreeListOfFreeLists);
  const SgFreeList* fol = qz_guest_ptr<SgFreeList>(kSgFreeListOfFreeLists);
  EXPECT_EQ(fol->entrySize, 48u);  // 36 rounded to alignment 16
  EXPECT_EQ(fol->entriesPerBlock, 16u);
  EXPECT_EQ(fol->flags, 3u);
  EXPECT_EQ(block_count(fol), 0u);
  // It is the one list linked so far.
  EXPECT_EQ(qz_guest_read32(kSgFreeListHead), kSgFreeListOfFreeLists + 28);
}

TEST_F(Engine, DefaultSetUsesTheGuestLibrary) {
  constexpr GuestAddress kReentRecord = 0x1FA3000;
  if (qz_guest_read32(kGuestReentWord) != kReentRecord) {
    std::memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));
    qz_guest_write32(kGuestReentWord, kReentRecord);
  }
  GuestAddress start, end;
  if (qzpc_heap_guest_span(&start, &end) != 0) {
    ASSERT_EQ(qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize), 0);
  }
  qzsg__sgMemoryClose();
  ASSERT_EQ(qzsg__sgMemoryOpen(nullptr), 1);
  // Each default body is registered with its word's one signature, as every caller calls it.
  const struct {
    GuestAddress word;
    const char* signature;
  } words[] = {{kSgMallocWord, "pii"}, {kSgFreeWord, "vp"}, {kSgReallocWord, "ppii"}, {kSgCallocWord, "piii"}};
  for (const auto& w : words) {
    const void* host = nullptr;
    FnSignature registered = 0;
    ASSERT_TRUE(qz_fn_find(qz_guest_read32(w.word), &host, &registered)) << w.signature;
    EXPECT_EQ(registered, qz_fn_sig_parse(w.signature)) << std::hex << w.word;
  }
  void* p = sg_malloc(40, 0x30000);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 40);
  void* q = sg_realloc(p, 400, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(q)[39], 0x5A);
  auto* z = static_cast<uint8_t*>(sg_calloc(8, 16, 0x1234));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(z[i], 0) << i;
  sg_free(q);
  sg_free(z);
}

TEST_F(Engine, FreeListCreationRoundsAndLinks) {
  struct Case {
    int32_t size, per_block, alignment;
    uint32_t entry_size, bitmap;
  } cases[] = {{36, 16, 0, 48, 2}, {36, 16, 16, 48, 2}, {1, 20, 4, 4, 3}, {60, 8, 4, 60, 1}, {17, 9, 8, 24, 2}};
  for (const Case& c : cases) {
    auto* l = static_cast<SgFreeList*>(
        qzsg_SgFreeListCreateAndPreallocateSpace(c.size, c.per_block, c.alignment, 0, nullptr, 0x30000));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->entrySize, c.entry_size) << c.size;
    EXPECT_EQ(l->bitmapBytes, c.bitmap) << c.per_block;
    EXPECT_EQ(l->alignment, c.alignment ? uint32_t(c.alignment) : 16u);
    EXPECT_EQ(l->flags, 2u);
    EXPECT_EQ(block_count(l), 0u);
    // New lists go to the front of the list of free lists.
    EXPECT_EQ(qz_guest_read32(kSgFreeListHead), g(l) + 28);
  }
  // The record came from the free list of free lists, with only the lifetime bits of the hint.
  EXPECT_EQ(arena().hints.front(), 0x30000u);
}

TEST_F(Engine, AllocationFillsBlocksNewestFirstAndReleasesEmptyBlocks) {
  SgFreeList* l = qzsg_SgFreeListCreate(32, 16, 16, 0x1040B);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(block_count(l), 1u);
  const GuestAddress b0 = first_block(l);
  std::vector<void*> e;
  for (int i = 0; i < 16; ++i) e.push_back(qzsg__sgFreeListAllocReal(l, 0));
  // Entries of one block: consecutive, aligned, and each bit set from the top of the first byte.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(g(e[i]) % 16, 0u);
    if (i) {
      EXPECT_EQ(g(e[i]) - g(e[i - 1]), 32u);
    }
  }
  EXPECT_EQ(bitmap_byte(b0, 0), 0xFF);
  EXPECT_EQ(bitmap_byte(b0, 1), 0xFF);
  // The 17th makes a second block at the front; the 18th comes from it.
  void* e17 = qzsg__sgFreeListAllocReal(l, 0x30000);
  EXPECT_EQ(block_count(l), 2u);
  const GuestAddress b1 = first_block(l);
  EXPECT_NE(b1, b0);
  EXPECT_EQ(bitmap_byte(b1, 0), 0x80);
  void* e18 = qzsg__sgFreeListAllocReal(l, 0);
  EXPECT_EQ(g(e18), g(e17) + 32);
  EXPECT_EQ(bitmap_byte(b1, 0), 0xC0);
  // A freed slot is taken again before a later one.
  EXPECT_EQ(qzsg__sgFreeListFreeReal(l, e[5]), l);
  EXPECT_EQ(bitmap_byte(b0, 0), 0xFB);
  void* again = qzsg__sgFreeListAllocReal(l, 0);
  EXPECT_EQ(g(again), g(e17) + 64);  // the newest block is searched first
  // Freeing a block's last used entry releases it at once.
  const uint32_t live = arena().live;
  qzsg__sgFreeListFreeReal(l, e17);
  qzsg__sgFreeListFreeReal(l, e18);
  EXPECT_EQ(block_count(l), 2u);
  qzsg__sgFreeListFreeReal(l, again);
  EXPECT_EQ(block_count(l), 1u);
  EXPECT_EQ(arena().live, live - 1);
  EXPECT_EQ(first_block(l), b0);
  // An entry that was never allocated from the list changes nothing.
  EXPECT_EQ(qzsg__sgFreeListFreeReal(l, qz_g2h(block(64))), nullptr);
  EXPECT_EQ(block_count(l), 1u);
  EXPECT_EQ(arena().bad_frees, 0u);
}

// The entry a walk from the head over the blocks' bitmaps picks: the first clear bit of the
// first block with one (0 when every block is full).
GuestAddress walked_first_free(const SgFreeList* l) {
  const GuestAddress head = g(l) + offsetof(SgFreeList, blocksNext);
  for (GuestAddress b = l->blocksNext; b != head; b = qz_guest_read32(b))
    for (uint32_t i = 0; i < l->entriesPerBlock; ++i)
      if (!(bitmap_byte(b, i / 8) & (0x80u >> (i % 8)))) {
        const GuestAddress start = (b + 8 + l->bitmapBytes + l->alignment - 1) / l->alignment * l->alignment;
        return start + i * l->entrySize;
      }
  return 0;
}

// Allocation keeps no walk over full blocks, yet through any mix of allocations, frees (in the
// newest, the oldest and middle blocks, emptying some), purges and extra blocks it hands out the
// entry the walk from the head would.
TEST_F(Engine, AllocationTakesTheEntryAWalkFromTheHeadWouldThroughAnyMixOfChanges) {
  for (const int32_t per_block : {1, 3, 8, 13}) {
    SCOPED_TRACE("entries per block " + std::to_string(per_block));
    SgFreeList* l = qzsg_SgFreeListCreate(24, per_block, 8, 0);
    ASSERT_NE(l, nullptr);
    std::vector<void*> live;
    uint32_t seed = 2463534242u;
    auto next = [&] { return seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5; };
    for (int step = 0; step < 3000; ++step) {
      const uint32_t r = next() % 100;
      if (r < 55 || live.empty()) {
        const GuestAddress want = walked_first_free(l);
        void* e = qzsg__sgFreeListAllocReal(l, 0);
        ASSERT_NE(e, nullptr);
        if (want) {
          ASSERT_EQ(g(e), want) << "step " << step;
        } else {
          // Every block was full: the entry is the first of a new block at the front.
          const GuestAddress b = first_block(l);
          ASSERT_EQ(g(e), (b + 8 + l->bitmapBytes + l->alignment - 1) / l->alignment * l->alignment) << "step " << step;
        }
        live.push_back(e);
      } else if (r < 97) {
        const size_t i = next() % live.size();
        ASSERT_EQ(qzsg__sgFreeListFreeReal(l, live[i]), l);
        live[i] = live.back();
        live.pop_back();
      } else if (r < 99) {
        qzsg_rwcFreeListPurge(l);
      } else {
        ASSERT_NE(rwcAddBlock(l, 0), 0u);
      }
    }
    for (void* e : live) qzsg__sgFreeListFreeReal(l, e);
    qzsg_SgFreeListDestroy(l);
  }
  EXPECT_EQ(arena().bad_frees, 0u);
}

// A record set up again by hand where a list was (its blocks gone from it, without the
// creation) is served as its own blocks say, not as the earlier list's were.
TEST_F(Engine, ARecordSetUpAgainByHandWhereAListWasKeepsToItsOwnBlocks) {
  auto* memory = static_cast<SgFreeList*>(arena_alloc(sizeof(SgFreeList), 0));
  SgFreeList* l = static_cast<SgFreeList*>(qzsg_SgFreeListCreateAndPreallocateSpace(24, 4, 8, 1, memory, 0));
  ASSERT_EQ(l, memory);
  const GuestAddress old_block = first_block(l);
  for (int i = 0; i < 3; ++i) ASSERT_NE(qzsg__sgFreeListAllocReal(l, 0), nullptr);
  const GuestAddress head = g(l) + offsetof(SgFreeList, blocksNext);
  l->blocksNext = l->blocksPrev = head;  // no blocks now
  void* e = qzsg__sgFreeListAllocReal(l, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(block_count(l), 1u);
  EXPECT_NE(first_block(l), old_block);
  EXPECT_EQ(g(e), walked_first_free(l) - l->entrySize);  // the new block's first entry
}

TEST_F(Engine, SpareBitsOfTheLastBitmapByteAreNeverHandedOut) {
  SgFreeList* l = qzsg_SgFreeListCreate(8, 20, 4, 0);
  const GuestAddress b0 = first_block(l);
  std::set<GuestAddress> seen;
  for (int i = 0; i < 20; ++i) seen.insert(g(qzsg__sgFreeListAllocReal(l, 0)));
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(bitmap_byte(b0, 2), 0xF0);
  // Only the four spare bits are clear: the next entry comes from a new block.
  void* next = qzsg__sgFreeListAllocReal(l, 0);
  EXPECT_EQ(block_count(l), 2u);
  EXPECT_NE(first_block(l), b0);
  EXPECT_GE(g(next), first_block(l));
  EXPECT_EQ(bitmap_byte(b0, 2), 0xF0);
}

TEST_F(Engine, ListWithoutPreallocationOwnsNoBlockUntilItsFirstEntry) {
  auto* l = static_cast<SgFreeList*>(qzsg_SgFreeListCreateAndPreallocateSpace(12, 4, 4, 0, nullptr, 0));
  EXPECT_EQ(block_count(l), 0u);
  EXPECT_NE(qzsg__sgFreeListAllocReal(l, 0), nullptr);
  EXPECT_EQ(block_count(l), 1u);
}

TEST_F(Engine, PurgeKeepsUsedBlocksInReverseOrderAndReleasesEmptyOnes) {
  auto* l = static_cast<SgFreeList*>(qzsg_SgFreeListCreateAndPreallocateSpace(16, 2, 4, 3, nullptr, 0));
  ASSERT_EQ(block_count(l), 3u);
  // Blocks front to back: c, b, a (each new one at the front).
  const GuestAddress c = first_block(l), b = qz_guest_read32(c), a = qz_guest_read32(b);
  void* in_c = qzsg__sgFreeListAllocReal(l, 0);
  ASSERT_GE(g(in_c), c);
  // Fill c, then take one from b.
  qzsg__sgFreeListAllocReal(l, 0);
  void* in_b = qzsg__sgFreeListAllocReal(l, 0);
  ASSERT_GE(g(in_b), b);
  ASSERT_LT(g(in_b), c > b ? c : 0xFFFFFFFFu);
  EXPECT_EQ(qzsg_rwcFreeListPurge(l), l);
  // a was empty and is gone; c and b survive in reverse order.
  EXPECT_EQ(block_count(l), 2u);
  EXPECT_EQ(first_block(l), b);
  EXPECT_EQ(qz_guest_read32(b), c);
  EXPECT_EQ(arena_header(qz_g2h(a))[1], kDead);
  // Purging an empty list does nothing.
  auto* empty = static_cast<SgFreeList*>(qzsg_SgFreeListCreateAndPreallocateSpace(16, 2, 4, 0, nullptr, 0));
  EXPECT_EQ(qzsg_rwcFreeListPurge(empty), empty);
  EXPECT_EQ(block_count(empty), 0u);
  // PurgeAll reaches every list: a list whose only block was made empty by hand loses it.
  void* x = qzsg__sgFreeListAllocReal(empty, 0);
  *qz_guest_ptr<uint8_t>(first_block(empty) + 8) = 0;  // as if its entry had been given back
  EXPECT_EQ(qzsg_SgFreeListPurgeAllFreeLists(), 1);
  EXPECT_EQ(block_count(empty), 0u);
  EXPECT_EQ(block_count(l), 2u);
  (void)x;
}

std::vector<GuestAddress> walked;
SgFreeList* walk_list = nullptr;
void record_and_free(void* entry, void* data) {
  walked.push_back(qz_h2g(entry));
  if (data) qzsg__sgFreeListFreeReal(walk_list, entry);
}

TEST_F(Engine, ForAllUsedVisitsEveryUsedEntryInIndexOrderAndToleratesFrees) {
  SgFreeList* l = qzsg_SgFreeListCreate(16, 4, 4, 0);
  std::vector<GuestAddress> e;
  for (int i = 0; i < 6; ++i) e.push_back(g(qzsg__sgFreeListAllocReal(l, 0)));
  qzsg__sgFreeListFreeReal(l, qz_g2h(e[1]));
  walked.clear();
  EXPECT_EQ(qzsg_SgFreeListForAllUsed(l, fn(&record_and_free, "vpp"), nullptr), l);
  // The newest block (entries 4 and 5) first, then the first block without entry 1.
  EXPECT_EQ(walked, (std::vector<GuestAddress>{e[4], e[5], e[0], e[2], e[3]}));
  // The bitmap copy is a short-lived allocation.
  EXPECT_EQ(arena().hints.back(), 0x10000u);
  // A callback that frees every entry (and so each block) leaves an empty list.
  walked.clear();
  walk_list = l;
  int token = 1;
  EXPECT_EQ(qzsg_SgFreeListForAllUsed(l, fn(&record_and_free, "vpp"), &token), l);
  EXPECT_EQ(walked.size(), 5u);
  EXPECT_EQ(block_count(l), 0u);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(Engine, FlagsKeepTheCallerRecordBit) {
  SgFreeList* l = qzsg_SgFreeListCreate(16, 4, 4, 0);
  EXPECT_EQ(qzsg_SgFreeListGetFlags(l), 2u);
  qzsg_SgFreeListSetFlags(l, 1);
  EXPECT_EQ(qzsg_SgFreeListGetFlags(l), 2u);
  qzsg_SgFreeListSetFlags(l, 0x30);
  EXPECT_EQ(qzsg_SgFreeListGetFlags(l), 0x32u);
  qzsg__sgFreeListEnable(0);
  EXPECT_EQ(qz_guest_read32(kSgFreeListEnableWord), 0u);
}

TEST_F(Engine, DestroyReleasesBlocksAndRecordButLeavesACallerRecordAlone) {
  const uint32_t live = arena().live;
  SgFreeList* l = qzsg_SgFreeListCreate(16, 4, 4, 0);
  qzsg__sgFreeListAllocReal(l, 0);
  EXPECT_EQ(qzsg_SgFreeListDestroy(l), 1);
  // Only the free list of free lists' own block (which held the record) may remain, and it is
  // released once empty.
  EXPECT_EQ(arena().live, live);
  const GuestAddress record = block(sizeof(SgFreeList));
  std::memset(qz_g2h(record), 0xEE, sizeof(SgFreeList));
  auto* own = static_cast<SgFreeList*>(qzsg_SgFreeListCreateAndPreallocateSpace(16, 4, 4, 1, qz_g2h(record), 0));
  ASSERT_EQ(g(own), record);
  EXPECT_EQ(own->flags, 3u);
  EXPECT_EQ(qzsg_SgFreeListDestroy(own), 1);
  EXPECT_EQ(arena_header(qz_g2h(record))[1], kLive);
  EXPECT_EQ(qz_guest_read32(kSgFreeListHead), kSgFreeListOfFreeLists + 28);
}

TEST_F(Engine, MemoryCloseFreesEveryList) {
  const uint32_t live = arena().live;
  SgFreeList* a = qzsg_SgFreeListCreate(16, 4, 4, 0);
  SgFreeList* b = qzsg_SgFreeListCreate(100, 2, 32, 0);
  qzsg__sgFreeListAllocReal(a, 0);
  qzsg__sgFreeListAllocReal(b, 0);
  EXPECT_GT(arena().live, live);
  qzsg__sgMemoryClose();
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(qz_guest_read32(kSgMemoryOpenWord), 0u);
  EXPECT_EQ(qz_guest_read32(kSgMemoryFreeListsWord), 0u);
  EXPECT_EQ(arena().bad_frees, 0u);
  // The fixture closes once more on a fresh open.
  qzsg__sgMemoryOpen(&arena_memory_functions());
}

TEST_F(Engine, FailedCreationGivesBackWhatItTook) {
  const uint32_t live = arena().live;
  // The record and the first block succeed, the second block fails.
  arena().fail_after = 2;
  EXPECT_EQ(qzsg_SgFreeListCreateAndPreallocateSpace(16, 4, 4, 3, nullptr, 0), nullptr);
  arena().fail_after = -1;
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(qz_guest_read32(kSgFreeListHead), kSgFreeListOfFreeLists + 28);
}

// Sizes near 2^32 cannot be rounded or made into a block: creation and allocation fail instead of
// wrapping to a small size.
TEST_F(Engine, SizesThatCannotBeRoundedFail) {
  EXPECT_EQ(qzsg_SgFreeListCreateAndPreallocateSpace(-1, 4, 16, 0, nullptr, 0), nullptr);
  EXPECT_EQ(qzsg_SgFreeListCreateAndPreallocateSpace(static_cast<int32_t>(0xFFFFFFF1u), 4, 16, 1, nullptr, 0), nullptr);
  auto* l = static_cast<SgFreeList*>(
      qzsg_SgFreeListCreateAndPreallocateSpace(0x40000000, 8, 16, 0, nullptr, 0));
  ASSERT_NE(l, nullptr);
  const size_t asked = arena().sizes.size();
  EXPECT_EQ(qzsg__sgFreeListAllocReal(l, 0), nullptr);
  EXPECT_EQ(arena().sizes.size(), asked);  // no wrapped block size was asked for
  EXPECT_EQ(qzsg_SgFreeListCreateAndPreallocateSpace(16, 0, 16, 0, nullptr, 0), nullptr);
}

TEST_F(Engine, DisabledFreeListsTakeEachEntryFromTheMemorySet) {
  sg_install_free_list_words(false);
  SgFreeList* l = qzsg_SgFreeListCreate(40, 4, 8, 0);
  const size_t before = arena().sizes.size();
  void* e = sg_free_list_entry_alloc(l, 0x30404);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(arena().sizes.size(), before + 1);
  EXPECT_EQ(arena().sizes.back(), 40u);
  EXPECT_EQ(arena().hints.back(), 0x30404u);
  EXPECT_EQ(sg_free_list_entry_free(l, e), l);
  EXPECT_EQ(arena_header(e)[1], kDead);
  sg_install_free_list_words(true);
  void* f = sg_free_list_entry_alloc(l, 0);
  EXPECT_EQ(sg_free_list_entry_free(l, f), l);
}

}  // namespace
