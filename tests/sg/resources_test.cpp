// The resource heap (first fit, 32-byte granularity, coalescing, the free hint, resizing) and the
// resources arena (least-recently-used eviction, the per-frame purge, size changes).
#include "sg/sg_resheap.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;
using Engine = sgtest::Engine;

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgResHeapBlockHeader* header_of(void* payload) { return qz_guest_ptr<SgResHeapBlockHeader>(g(payload) - 32); }

struct Stats {
  uint32_t used, free, largest_used, largest_free, smallest_used, smallest_free;
};
Stats stats(void* heap) {
  Stats s{};
  qzsg__sgResHeapGetStats(heap, &s.used, &s.free, &s.largest_used, &s.largest_free, &s.smallest_used, &s.smallest_free);
  return s;
}

// The heap's invariants: blocks tile the region, payloads are 32-byte aligned, no two free
// neighbours, the hint is the lowest free block.
void check_heap(void* heap_record, GuestAddress end) {
  const auto* heap = static_cast<SgResHeap*>(heap_record);
  GuestAddress lowest_free = 0, prev = 0;
  bool prev_free = false;
  GuestAddress b = heap->first;
  for (; b; b = qz_guest_ptr<SgResHeapBlockHeader>(b)->next) {
    const auto* h = qz_guest_ptr<SgResHeapBlockHeader>(b);
    ASSERT_EQ((b + 32) % 32, 0u);
    ASSERT_EQ(h->prev, prev);
    ASSERT_EQ(h->size % 32, 0u);
    const bool is_free = !(h->used & 1);
    ASSERT_FALSE(is_free && prev_free) << "free neighbours at " << b;
    if (is_free && !lowest_free) lowest_free = b;
    if (!h->next) ASSERT_EQ(b + 32 + h->size, end);
    else ASSERT_EQ(h->next, b + 32 + h->size);
    prev = b;
    prev_free = is_free;
  }
  ASSERT_EQ(heap->freeHint, lowest_free);
}

class ResHeap : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    region_ = 0x3C00000;  // past the arena, on a 32-byte boundary
    ASSERT_EQ(qzsg__sgResHeapInit(qz_g2h(region_), 4096), 1);
  }
  void* heap() { return qz_g2h(region_); }
  GuestAddress end() const { return region_ + 4096; }
  GuestAddress region_ = 0;
};

TEST_F(ResHeap, FreshHeapIsOneFreeBlock) {
  const Stats s = stats(heap());
  EXPECT_EQ(s.used, 0u);
  EXPECT_EQ(s.largest_used, 0u);
  EXPECT_EQ(s.smallest_used, 0xFFFFFFFFu);
  EXPECT_EQ(s.free, 4032u);
  EXPECT_EQ(s.largest_free, 4032u);
  EXPECT_EQ(s.smallest_free, 4032u);
  EXPECT_EQ(static_cast<SgResHeap*>(heap())->first, region_ + 32);
  check_heap(heap(), end());
  // A region too small for one block leaves the region as it was.
  const GuestAddress small = 0x3C02000;
  std::memset(qz_g2h(small), 0xCD, 64);
  EXPECT_EQ(qzsg__sgResHeapInit(qz_g2h(small), 64), 0);
  EXPECT_EQ(*qz_guest_ptr<uint32_t>(small), 0xCDCDCDCDu);
  EXPECT_EQ(qzsg__sgResHeapClose(heap()), 1);
}

TEST_F(ResHeap, AllocationRoundsAndSplitsOnlyWhenTheRemainderIsWorthIt) {
  void* a = qzsg__sgResHeapAlloc(heap(), 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(header_of(a)->size, 32u);
  EXPECT_EQ(g(a) % 32, 0u);
  check_heap(heap(), end());
  // Carve a 128-byte and a 96-byte free block to look at the split rule.
  void* b = qzsg__sgResHeapAlloc(heap(), 128);
  void* sep1 = qzsg__sgResHeapAlloc(heap(), 32);
  void* c = qzsg__sgResHeapAlloc(heap(), 96);
  void* sep2 = qzsg__sgResHeapAlloc(heap(), 32);
  qzsg__sgResHeapFree(b);
  qzsg__sgResHeapFree(c);
  check_heap(heap(), end());
  // 32 from the 128-byte block: split, remainder 64.
  void* x = qzsg__sgResHeapAlloc(heap(), 32);
  EXPECT_EQ(x, b);
  EXPECT_EQ(header_of(x)->size, 32u);
  EXPECT_EQ(qz_guest_ptr<SgResHeapBlockHeader>(header_of(x)->next)->size, 64u);
  // 65 from the 96-byte block (the 64-byte one is too small): no split, all 96 handed out.
  void* y = qzsg__sgResHeapAlloc(heap(), 65);
  EXPECT_EQ(y, c);
  EXPECT_EQ(header_of(y)->size, 96u);
  check_heap(heap(), end());
  (void)sep1;
  (void)sep2;
}

TEST_F(ResHeap, FreeingNeighboursCoalescesIntoOneBlock) {
  void* l = qzsg__sgResHeapAlloc(heap(), 64);
  void* m = qzsg__sgResHeapAlloc(heap(), 96);
  void* r = qzsg__sgResHeapAlloc(heap(), 128);
  void* rest = qzsg__sgResHeapAlloc(heap(), 32);
  qzsg__sgResHeapFree(l);
  check_heap(heap(), end());
  qzsg__sgResHeapFree(r);
  check_heap(heap(), end());
  qzsg__sgResHeapFree(m);
  check_heap(heap(), end());
  EXPECT_EQ(header_of(l)->size, 64u + 96 + 128 + 64);
  EXPECT_EQ(static_cast<SgResHeap*>(heap())->freeHint, g(l) - 32);
  qzsg__sgResHeapFree(rest);
  check_heap(heap(), end());
  EXPECT_EQ(stats(heap()).free, 4032u);
  EXPECT_EQ(header_of(l)->next, 0u);
}

TEST_F(ResHeap, ExhaustionAndFirstFit) {
  std::vector<void*> blocks;
  while (void* p = qzsg__sgResHeapAlloc(heap(), 100)) blocks.push_back(p);
  EXPECT_EQ(static_cast<SgResHeap*>(heap())->freeHint, 0u);
  EXPECT_EQ(qzsg__sgResHeapAlloc(heap(), 1), nullptr);
  check_heap(heap(), end());
  qzsg__sgResHeapFree(blocks[5]);
  qzsg__sgResHeapFree(blocks[2]);
  EXPECT_EQ(static_cast<SgResHeap*>(heap())->freeHint, g(blocks[2]) - 32);
  EXPECT_EQ(qzsg__sgResHeapAlloc(heap(), 128), blocks[2]);  // the lowest block that fits
  EXPECT_EQ(qzsg__sgResHeapAlloc(heap(), 0xFFFFFFF0u), nullptr);
  check_heap(heap(), end());
}

TEST_F(ResHeap, ResizeGrowsInPlaceMovesOrShrinks) {
  void* a = qzsg__sgResHeapAlloc(heap(), 64);
  std::memset(a, 0x11, 64);
  // Grow into the large free block that follows: nothing moves.
  void* grown = qzsg__sgResHeapRealloc(a, 200);
  EXPECT_EQ(grown, a);
  EXPECT_EQ(header_of(a)->size, 224u);
  check_heap(heap(), end());
  // Shrinking by 64 bytes or less changes nothing; by 96 leaves a free remainder of 64.
  EXPECT_EQ(qzsg__sgResHeapRealloc(a, 160), a);
  EXPECT_EQ(header_of(a)->size, 224u);
  void* b = qzsg__sgResHeapAlloc(heap(), 32);  // pins the block after a
  EXPECT_EQ(qzsg__sgResHeapRealloc(a, 128), a);
  EXPECT_EQ(header_of(a)->size, 128u);
  EXPECT_EQ(qz_guest_ptr<SgResHeapBlockHeader>(header_of(a)->next)->size, 64u);
  check_heap(heap(), end());
  // Growing past a used neighbour moves the payload and keeps its bytes.
  void* moved = qzsg__sgResHeapRealloc(a, 512);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<uint8_t*>(moved)[i], 0x11);
  check_heap(heap(), end());
  // A growth that cannot be had leaves the block as it was.
  EXPECT_EQ(qzsg__sgResHeapRealloc(moved, 8000), nullptr);
  EXPECT_EQ(header_of(moved)->size, 512u);
  // Growth into a free neighbour: the neighbour is split when more than 64 bytes of it would be
  // left (its header included), else the block takes all of it.
  struct Grow {
    const char* what;
    uint32_t neighbour, to;  // the free neighbour's payload; the new size of the 32-byte block
    uint32_t size, rest;     // the block's size after; the free rest's payload (0: none)
  } grows[] = {{"by 64 into 64: absorbed", 64, 96, 128, 0},
               {"by 32 into 64: a rest of 64 with its header is absorbed", 64, 64, 128, 0},
               {"by 32 into 96: split", 96, 64, 64, 64}};
  for (const Grow& row : grows) {
    void* c = qzsg__sgResHeapAlloc(heap(), 32);
    void* d = qzsg__sgResHeapAlloc(heap(), row.neighbour);
    void* e = qzsg__sgResHeapAlloc(heap(), 32);
    ASSERT_EQ(header_of(c)->next, g(d) - 32) << row.what;
    ASSERT_EQ(header_of(d)->next, g(e) - 32) << row.what;
    qzsg__sgResHeapFree(d);
    EXPECT_EQ(qzsg__sgResHeapRealloc(c, row.to), c) << row.what;
    EXPECT_EQ(header_of(c)->size, row.size) << row.what;
    if (row.rest) {
      const auto* rest = qz_guest_ptr<SgResHeapBlockHeader>(header_of(c)->next);
      EXPECT_EQ(rest->size, row.rest) << row.what;
      EXPECT_EQ(rest->next, g(e) - 32) << row.what;
    } else {
      EXPECT_EQ(header_of(c)->next, g(e) - 32) << row.what;
    }
    check_heap(heap(), end());
  }
  void* z = qzsg__sgResHeapCalloc(heap(), 4, 10);
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(static_cast<uint8_t*>(z)[i], 0);
  EXPECT_EQ(qzsg__sgResHeapCalloc(heap(), 0x10000, 0x10000), nullptr);
  (void)b;
}

// ---- The resources arena ----

std::vector<GuestAddress> notified;
void notify(void* entry) { notified.push_back(qz_h2g(entry)); }

class Arena : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    notified.clear();
    owner_refs_ = block(64 * 4);
  }
  GuestAddress* ref(int i) { return qz_guest_ptr<GuestAddress>(owner_refs_ + 4 * static_cast<uint32_t>(i)); }
  SgResEntry* alloc(int i, uint32_t size) {
    return qzsg_SgResourcesAllocateResEntry(qz_g2h(owner_refs_), ref(i), size, fn(&notify, "vp"));
  }
  GuestAddress owner_refs_ = 0;
};

TEST_F(Arena, SizeSetBeforeOpenIsTheSizeItOpensWith) {
  EXPECT_EQ(qzsg_SgResourcesSetArenaSize(0x380000), 1);
  EXPECT_EQ(qz_guest_read32(kSgArenaSizeWord), 0x380000u);
  ASSERT_NE(qzsg__sgResourcesOpen(globals(), kResourcesOffset, 40), nullptr);
  resources_open_ = true;
  EXPECT_EQ(qzsg_SgResourcesGetArenaSize(), 0x380000u);
  EXPECT_EQ(qz_guest_read32(kSgResourcesOpenCount), 1u);
  EXPECT_EQ(arena().hints.back(), 0x4040Bu);
  EXPECT_EQ(qzsg_SgResourcesGetArenaUsage(), 0u);
}

TEST_F(Arena, AllocationFillsTheOwnersWordAndUseKeepsAnEntryAlive) {
  open_resources(4096);
  SgResEntry* a = alloc(0, 1000);
  SgResEntry* b = alloc(1, 1000);
  SgResEntry* c = alloc(2, 1000);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*ref(0), g(a));
  EXPECT_EQ(a->size, 1000u);
  EXPECT_EQ(a->owner, owner_refs_);
  EXPECT_EQ(sg_resources_arena()->bytesInUse, 3000u);
  EXPECT_EQ(qzsg_SgResourcesGetArenaUsage(), 3000u);
  qzsg__sgResourcesPurge();
  EXPECT_EQ(qzsg_SgResourcesGetArenaUsage(), 0u);
  // a is used in the new frame; b and c have not been: b is the oldest unused.
  qzsg_SgResourcesUseResEntry(a);
  EXPECT_EQ(qzsg_SgResourcesGetArenaUsage(), 1000u);
  SgResEntry* d = alloc(3, 1000);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(notified, (std::vector<GuestAddress>{g(b)}));
  EXPECT_EQ(*ref(1), 0u);
  EXPECT_EQ(*ref(0), g(a));
  // Used every frame, a outlives c and d.
  for (int frame = 0; frame < 3; ++frame) {
    qzsg__sgResourcesPurge();
    qzsg_SgResourcesUseResEntry(a);
    ASSERT_NE(alloc(4 + frame, 1500), nullptr);
  }
  EXPECT_EQ(*ref(0), g(a));
  EXPECT_EQ(*ref(2), 0u);
  EXPECT_EQ(*ref(3), 0u);
}

TEST_F(Arena, EntriesOfTheCurrentFrameGoLastAndCountAsEvicted) {
  open_resources(4096);
  SgResEntry* a = alloc(0, 1200);
  qzsg__sgResourcesPurge();
  SgResEntry* b = alloc(1, 1200);
  SgResEntry* c = alloc(2, 1200);
  ASSERT_TRUE(a && b && c);
  // No room for a fourth: first a (older), then b, the oldest of this frame.
  ASSERT_NE(alloc(3, 2000), nullptr);
  EXPECT_EQ(notified, (std::vector<GuestAddress>{g(a), g(b)}));
  EXPECT_EQ(sg_resources_arena()->bytesEvictedThisFrame, 1200u);
  EXPECT_EQ(qzsg_SgResourcesGetArenaUsage(), 1200u + 1200 + 2000);
  qzsg__sgResourcesPurge();
  EXPECT_EQ(sg_resources_arena()->bytesEvictedThisFrame, 0u);
}

// Two entries of this frame evicted for one: the frame's count holds both.
TEST_F(Arena, EvictionsOfTheCurrentFrameAddUp) {
  open_resources(4096);
  SgResEntry* a = alloc(0, 1200);
  SgResEntry* b = alloc(1, 1200);
  SgResEntry* c = alloc(2, 1200);
  ASSERT_TRUE(a && b && c);
  ASSERT_NE(alloc(3, 2400), nullptr);
  EXPECT_EQ(notified, (std::vector<GuestAddress>{g(a), g(b)}));
  EXPECT_EQ(*ref(2), g(c));
  EXPECT_EQ(sg_resources_arena()->bytesEvictedThisFrame, 2400u);
}

// An entry used in frame 2 comes out of the next purge as the newest of the older entries: the
// eviction in frame 3 takes the oldest of them, and not it.
TEST_F(Arena, APurgeKeepsTheOrderOfUseOfTheFrameBefore) {
  open_resources(4096);
  SgResEntry* a = alloc(0, 1000);
  SgResEntry* b = alloc(1, 1000);
  SgResEntry* c = alloc(2, 1000);
  ASSERT_TRUE(a && b && c);
  qzsg__sgResourcesPurge();
  qzsg_SgResourcesUseResEntry(a);
  qzsg__sgResourcesPurge();
  ASSERT_NE(alloc(3, 1000), nullptr);
  EXPECT_EQ(notified, (std::vector<GuestAddress>{g(b)}));
  EXPECT_EQ(*ref(0), g(a));
  EXPECT_EQ(*ref(2), g(c));
}

TEST_F(Arena, MoreThanTheArenaCanHoldEvictsEverythingAndFails) {
  open_resources(4096);
  alloc(0, 500);
  alloc(1, 500);
  take_error();
  EXPECT_EQ(alloc(2, 5000), nullptr);
  EXPECT_EQ(notified.size(), 2u);
  EXPECT_EQ(*ref(0), 0u);
  EXPECT_EQ(*ref(2), 0u);
  EXPECT_TRUE(error_is(take_error(), 1, 12));
  EXPECT_EQ(sg_resources_arena()->bytesInUse, 0u);
  // A size that cannot be rounded fails at once, evicting nothing.
  SgResEntry* keep = alloc(3, 100);
  *ref(4) = 0xDEAD;
  EXPECT_EQ(alloc(4, 0xFFFFFFF0u), nullptr);
  EXPECT_EQ(*ref(4), 0u);
  EXPECT_EQ(*ref(3), g(keep));
  EXPECT_TRUE(error_is(take_error(), 1, 12));
}

TEST_F(Arena, FreeEmptyAndSizeChanges) {
  open_resources(4096);
  SgResEntry* a = alloc(0, 100);
  alloc(1, 100);
  qzsg__sgResourcesPurge();
  alloc(2, 100);
  EXPECT_EQ(qzsg_SgResourcesFreeResEntry(a), 1);
  EXPECT_EQ(*ref(0), 0u);
  EXPECT_EQ(sg_resources_arena()->bytesInUse, 200u);
  EXPECT_EQ(qzsg_SgResourcesEmptyArena(), 1);
  EXPECT_EQ(notified.size(), 3u);
  EXPECT_EQ(sg_resources_arena()->bytesInUse, 0u);
  // Changing the size while open destroys every entry and lays a new region.
  alloc(3, 100);
  const GuestAddress old = sg_resources_arena()->memory;
  EXPECT_EQ(qzsg_SgResourcesSetArenaSize(8192), 1);
  EXPECT_EQ(*ref(3), 0u);
  EXPECT_EQ(qzsg_SgResourcesGetArenaSize(), 8192u);
  EXPECT_NE(sg_resources_arena()->memory, old);
  EXPECT_EQ(arena_header(qz_g2h(old))[1], kDead);
  EXPECT_EQ(arena().hints.back(), 0x3040Bu);
  ASSERT_NE(alloc(4, 6000), nullptr);
  // A region that cannot be had: no region, {0, 0x80000013}, allocations fail with {1, 12}.
  take_error();
  arena().fail_after = 0;
  EXPECT_EQ(qzsg_SgResourcesSetArenaSize(4096), 0);
  arena().fail_after = -1;
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  EXPECT_EQ(sg_resources_arena()->memory, 0u);
  EXPECT_EQ(alloc(5, 10), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, 12));
  // A region too small for a heap block is given back.
  EXPECT_EQ(qzsg_SgResourcesSetArenaSize(40), 0);
  EXPECT_TRUE(error_is(take_error(), 1, 12));
  EXPECT_EQ(sg_resources_arena()->memory, 0u);
  EXPECT_EQ(qzsg_SgResourcesGetArenaSize(), 0u);
}

TEST_F(Arena, CloseEmptiesTheArenaAndGivesBackItsRegion) {
  open_resources(4096);
  alloc(0, 100);
  const GuestAddress region = sg_resources_arena()->memory;
  qzsg__sgResourcesClose(globals(), kResourcesOffset, 40);
  resources_open_ = false;
  EXPECT_EQ(notified.size(), 1u);
  EXPECT_EQ(arena_header(qz_g2h(region))[1], kDead);
  EXPECT_EQ(qz_guest_read32(kSgResourcesOpenCount), 0u);
  // Closed again, the size call only sets the word.
  EXPECT_EQ(qzsg_SgResourcesSetArenaSize(0x1000), 1);
  EXPECT_EQ(qz_guest_read32(kSgArenaSizeWord), 0x1000u);
}

TEST_F(Arena, OpenFailsWhenTheRegionCannotBeHad) {
  qzsg_SgResourcesSetArenaSize(4096);
  arena().fail_after = 0;
  EXPECT_EQ(qzsg__sgResourcesOpen(globals(), kResourcesOffset, 40), nullptr);
  arena().fail_after = -1;
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  EXPECT_EQ(qz_guest_read32(kSgResourcesOpenCount), 0u);
}

}  // namespace
