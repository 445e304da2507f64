// The game heap (its 500-entry table, first fit, zero fill, exhaustion at the arena's end) and the
// engine memory functions (block layout, counters, reallocation, failure banner).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/game_heap.h"
#include "fresh_process.h"
#include "host_memory_near_guest.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kArena = 0x1F00000;  // clear of the guest heap
constexpr uint32_t kArenaSize = 0xA0000;
constexpr GuestAddress kFirstBlock = kArena + 8 * kHMallocEntryCount;

constexpr GuestAddress kReentRecord = 0x1FA3000;

// Switches the trap policy for this process (other tests of the binary keep the default).
void traps_continue(bool on) {
  if (on) setenv("QZPC_TRAP_CONTINUE", "1", 1);
  else unsetenv("QZPC_TRAP_CONTINUE");
  qzpc_trap_configure();
}

// Guest memory, the guest library's reentrancy record and heap, and the engine's words. The
// game printf asks the input layer, which has no body yet, whether a script runs: traps go on.
void set_up_memory() {
  traps_continue(true);
  ASSERT_EQ(qz_guest_init(), 0);
  if (qz_guest_read32(kGuestReentWord) != kReentRecord) {
    std::memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));
    qz_guest_write32(kGuestReentWord, kReentRecord);
  }
  GuestAddress start, end;
  if (qzpc_heap_guest_span(&start, &end) != 0) {
    ASSERT_EQ(qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize), 0);
  }
  H_ChkMem_InstallSgMemoryFunctions();
}

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
const HMallocBlockEntry* table() { return qz_guest_ptr<const HMallocBlockEntry>(kArena); }

uint32_t used_entries() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kHMallocEntryCount; ++i) n += table()[i].size != 0;
  return n;
}

class GameHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_memory();
    std::memset(qz_g2h(kArena), 0xAB, kArenaSize);
    H_Malloc_Init(qz_g2h(kArena), kArenaSize);
  }
  void TearDown() override { traps_continue(false); }
};

TEST_F(GameHeap, InitSetsTheWordsAndClearsTheTable) {
  EXPECT_EQ(kwln::word(kwln::kHeapArenaBase), kArena);
  EXPECT_EQ(kwln::word(kwln::kHeapArenaEnd), kArena + kArenaSize);
  EXPECT_EQ(kwln::word(kwln::kHeapEntryCount), 500u);
  EXPECT_EQ(kwln::word(kwln::kHeapWord0), 0u);
  for (uint32_t i = 0; i < kHMallocEntryCount; ++i)
    ASSERT_TRUE(table()[i].address == 0 && table()[i].size == 0) << "entry " << i;
  // The first byte after the table is untouched until a block is placed there.
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kFirstBlock), 0xAB);
}

TEST_F(GameHeap, SizesRoundUpToSixteen) {
  struct Case {
    uint32_t size, taken;
  };
  const Case cases[] = {{1, 16}, {15, 16}, {16, 16}, {17, 32}, {100, 112}, {4096, 4096}};
  GuestAddress expect = kFirstBlock;
  for (size_t i = 0; i < std::size(cases); ++i) {
    void* p = H_Malloc(cases[i].size);
    EXPECT_EQ(g(p), expect) << "size " << cases[i].size;
    EXPECT_EQ(table()[i].address, expect);
    EXPECT_EQ(table()[i].size, cases[i].taken) << "size " << cases[i].size;
    expect += cases[i].taken;
  }
}

TEST_F(GameHeap, ZeroSizeTakesNoSpace) {
  void* empty = H_Malloc(0);
  EXPECT_EQ(g(empty), kFirstBlock);
  EXPECT_EQ(used_entries(), 0u);  // recorded with size 0, which counts as free
  void* next = H_Malloc(16);
  EXPECT_EQ(g(next), kFirstBlock);
  // Freeing the block frees the real entry, not the empty one at the same address.
  H_Free(next);
  EXPECT_EQ(used_entries(), 0u);
}

TEST_F(GameHeap, FirstFitReusesTheLowestGap) {
  void* a = H_Malloc(32);
  void* b = H_Malloc(64);
  void* c = H_Malloc(32);
  void* d = H_Malloc(64);
  H_Free(b);
  H_Free(d);  // a later gap that fits too
  void* e = H_Malloc(48);
  EXPECT_EQ(g(e), g(b));
  // Too big for the first gap: the next place past the used blocks.
  void* f = H_Malloc(80);
  EXPECT_EQ(g(f), g(c) + 32);
  EXPECT_EQ(g(a), kFirstBlock);
}

TEST_F(GameHeap, FreeOfAnUnknownPointerInsideTheArenaChangesNothing) {
  void* a = H_Malloc(32);
  H_Malloc(32);
  std::vector<HMallocBlockEntry> before(table(), table() + kHMallocEntryCount);
  H_Free(static_cast<char*>(a) + 16);
  H_Free(qz_g2h(kArena + kArenaSize));  // the end address itself counts as inside
  std::vector<HMallocBlockEntry> after(table(), table() + kHMallocEntryCount);
  EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(HMallocBlockEntry)), 0);
}

TEST_F(GameHeap, FreeOutsideTheArenaGoesToTheEngineFree) {
  void* block = H_ChkMem_SgMalloc(100, 0x40000);
  ASSERT_NE(block, nullptr);
  const uint32_t total = qz_guest_read32(kSgByteTotal);
  H_Free(block);
  EXPECT_EQ(qz_guest_read32(kSgByteTotal), total - 120);
  EXPECT_EQ(used_entries(), 0u);
}

TEST_F(GameHeap, CallocZeroFillsTheProductAndRefusesAWrappingOne) {
  std::memset(qz_g2h(kFirstBlock), 0xCD, 64);
  uint8_t* p = static_cast<uint8_t*>(H_Calloc(3, 20));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(table()[0].size, 64u);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(p[i], 0) << i;
  testing::internal::CaptureStdout();
  EXPECT_EQ(H_Calloc(0x10000, 0x10001), nullptr);  // 32-bit product 0x10000
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "malloc error\n");
}

TEST_F(GameHeap, TableHoldsFiveHundredBlocks) {
  std::vector<GuestAddress> blocks;
  for (uint32_t i = 0; i < kHMallocEntryCount; ++i) {
    void* p = H_Malloc(16);
    ASSERT_NE(p, nullptr) << "block " << i;
    blocks.push_back(g(p));
  }
  EXPECT_EQ(blocks.back(), kFirstBlock + 16 * 499);
  testing::internal::CaptureStdout();
  EXPECT_EQ(H_Malloc(16), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "malloc error\n");
  EXPECT_EQ(used_entries(), kHMallocEntryCount);
  // A freed entry takes the next block again.
  H_Free(qz_g2h(blocks[200]));
  EXPECT_EQ(g(H_Malloc(16)), blocks[200]);
}

// ---- The arena's end, in fresh processes (the exhausted heap prints the task trees) ----

struct EdgeCase {
  const char* what;
  uint32_t blocks_room;            // bytes after the table
  std::vector<uint32_t> requests;  // in order; the last one is judged
  bool fits;
};

void edge_child(const EdgeCase& c) {
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  CHILD_CHECK(qz_guest_init() == 0);
  H_Malloc_Init(qz_g2h(kArena), 8 * kHMallocEntryCount + c.blocks_room);
  for (size_t i = 0; i + 1 < c.requests.size(); ++i) CHILD_CHECK(H_Malloc(c.requests[i]) != nullptr);
  fflush(stdout);
  testing::internal::CaptureStdout();
  void* last = H_Malloc(c.requests.back());
  const std::string out = testing::internal::GetCapturedStdout();
  if (c.fits) {
    CHILD_CHECK(last != nullptr && out.empty());
    CHILD_CHECK(g(last) + c.requests.back() < kArena + 8 * kHMallocEntryCount + c.blocks_room);
  } else {
    CHILD_CHECK(last == nullptr && out.find("malloc error\n") != std::string::npos);
    uint32_t recorded = 0;
    for (uint32_t i = 0; i < kHMallocEntryCount; ++i) recorded += table()[i].size != 0;
    CHILD_CHECK(recorded == c.requests.size() - 1);
  }
  _exit(0);
}

TEST(GameHeapEnd, ABlockFitsOnlyWhenItEndsBeforeTheArenaEnd) {
  const EdgeCase cases[] = {
      {"one byte to spare", 65, {64}, true},
      {"ends at the end address", 64, {64}, false},
      {"after a jump, one byte to spare", 81, {16, 64}, true},
      {"after a jump, ends at the end address", 80, {16, 64}, false},
      {"a gap between blocks fits", 0x100, {16, 32, 16, 16}, true},
  };
  FreshProcess fresh;
  for (const EdgeCase& c : cases) EXPECT_EXIT(edge_child(c), ::testing::ExitedWithCode(0), "") << c.what;
}

// ---- Zero fill follows the guest heap's switch, read once: fresh processes ----

void zero_fill_child(const char* value, bool zeroed) {
  if (value) setenv("QZPC_HEAP_ZERO", value, 1);
  else unsetenv("QZPC_HEAP_ZERO");
  CHILD_CHECK(qz_guest_init() == 0);
  std::memset(qz_g2h(kArena), 0xEE, 0x2000);
  H_Malloc_Init(qz_g2h(kArena), kArenaSize);
  const uint8_t* p = static_cast<const uint8_t*>(H_Malloc(40));
  CHILD_CHECK(p != nullptr);
  for (int i = 0; i < 48; ++i) CHILD_CHECK(p[i] == (zeroed ? 0 : 0xEE));
  CHILD_CHECK(p[48] == 0xEE);  // nothing past the block
  _exit(0);
}

TEST(GameHeapZeroFill, OnUnlessTheSettingBeginsWithZero) {
  struct Case {
    const char* value;
    bool zeroed;
  };
  const Case cases[] = {{nullptr, true}, {"1", true}, {"", true}, {"yes", true},
                        {"0", false},   {"00", false}, {"0x1", false}};
  FreshProcess fresh;
  for (const Case& c : cases)
    EXPECT_EXIT(zero_fill_child(c.value, c.zeroed), ::testing::ExitedWithCode(0), "")
        << (c.value ? c.value : "(unset)");
}

// ---- Engine memory functions ----

class EngineMemory : public ::testing::Test {
 protected:
  void SetUp() override { set_up_memory(); }
  void TearDown() override { traps_continue(false); }
};

TEST_F(EngineMemory, BlocksAreAlignedAndNameTheirRawBody) {
  for (uint32_t size : {0u, 1u, 12u, 15u, 16u, 100u, 4096u}) {
    const uint32_t serial = H_ChkMem_AllocationCount();
    const uint32_t total = qz_guest_read32(kSgByteTotal);
    void* u = H_ChkMem_SgMalloc(size, 0x40000);
    ASSERT_NE(u, nullptr) << size;
    const GuestAddress ug = g(u);
    const GuestAddress p = qz_guest_read32(ug - 4);
    EXPECT_EQ(ug % 16, 0u) << size;
    EXPECT_GE(ug, p + 5) << size;
    EXPECT_LE(ug, p + 20) << size;
    EXPECT_EQ(qz_guest_read32(p - 16), size + 20) << size;  // raw size
    EXPECT_EQ(qz_guest_read32(p - 12), 16u);
    EXPECT_EQ(qz_guest_read32(p - 8), serial + 1);
    EXPECT_EQ(qz_guest_read32(p - 4), 0u);
    EXPECT_EQ(H_ChkMem_AllocationCount(), serial + 1);
    EXPECT_EQ(qz_guest_read32(kSgByteTotal), total + size + 20);
    H_ChkMem_SgFree(u);
    EXPECT_EQ(qz_guest_read32(kSgByteTotal), total);
  }
  H_ChkMem_SgFree(nullptr);  // ignored
}

// A block's size is known for guest memory only: host memory whose distance from the guest block
// the slow conversion's wrap makes the block's address is no block (it holds no header).
TEST_F(EngineMemory, HostMemoryWrappingToABlockIsNoBlock) {
  void* u = H_ChkMem_SgMalloc(100, 0x40000);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(H_ChkMem_SgBlockBytes(u), 100u);
  {
    HostMemoryWrappingTo host(g(u), 100);
    if (!host.get()) {
      H_ChkMem_SgFree(u);
      GTEST_SKIP() << "no host memory can be placed 4 GiB from the block here";
    }
    EXPECT_EQ(H_ChkMem_SgBlockBytes(host.get()), 0u);
  }
  H_ChkMem_SgFree(u);
}

TEST_F(EngineMemory, ReallocCopiesOnlyTheOldBytes) {
  struct Case {
    uint32_t from, to;
  };
  for (const Case c : {Case{24, 200}, Case{200, 24}, Case{64, 64}}) {
    uint8_t* old = static_cast<uint8_t*>(H_ChkMem_SgMalloc(c.from, 0));
    ASSERT_NE(old, nullptr);
    for (uint32_t i = 0; i < c.from; ++i) old[i] = uint8_t(i + 1);
    const uint32_t reallocs = H_ChkMem_ReallocCount();
    const uint32_t total = qz_guest_read32(kSgByteTotal);
    // What the fresh block holds before the copy stays beyond the old bytes.
    uint8_t* fresh = static_cast<uint8_t*>(H_ChkMem_SgRealloc(old, c.to, 0x40000));
    ASSERT_NE(fresh, nullptr);
    const uint32_t copied = c.from < c.to ? c.from : c.to;
    for (uint32_t i = 0; i < copied; ++i) ASSERT_EQ(fresh[i], uint8_t(i + 1)) << i;
    EXPECT_EQ(H_ChkMem_ReallocCount(), reallocs + 1);
    EXPECT_EQ(qz_guest_read32(kSgByteTotal), total - (c.from + 20) + (c.to + 20));
    H_ChkMem_SgFree(fresh);
  }
  void* from_null = H_ChkMem_SgRealloc(nullptr, 32, 0);
  ASSERT_NE(from_null, nullptr);
  EXPECT_EQ(qz_guest_read32(qz_guest_read32(g(from_null) - 4) - 16), 52u);
  H_ChkMem_SgFree(from_null);
}

TEST_F(EngineMemory, CallocZeroesAndCounts) {
  // Dirty a block first so that the zeroing is visible.
  uint8_t* dirty = static_cast<uint8_t*>(H_ChkMem_SgMalloc(300, 0));
  std::memset(dirty, 0x77, 300);
  H_ChkMem_SgFree(dirty);
  const uint32_t callocs = H_ChkMem_CallocCount();
  uint8_t* p = static_cast<uint8_t*>(H_ChkMem_SgCalloc(10, 30, 0x40000));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(H_ChkMem_CallocCount(), callocs + 1);
  H_ChkMem_SgFree(p);
  testing::internal::CaptureStdout();
  EXPECT_EQ(H_ChkMem_SgCalloc(0x10000, 0x10001, 0), nullptr);  // no wrapped 32-bit product
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(H_ChkMem_CallocCount(), callocs + 1);
}

TEST_F(EngineMemory, AFailedAllocationPrintsTheBannerAndGivesNull) {
  const uint32_t size = 0x3000000;  // more than the guest heap holds
  const uint32_t total = qz_guest_read32(kSgByteTotal);
  testing::internal::CaptureStdout();
  EXPECT_EQ(H_ChkMem_SgMalloc(size, 0), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  std::string banner;
  for (int i = 0; i < 4; ++i) banner += "**** **** **** **** **** ****\n";
  char line[64];
  snprintf(line, sizeof line, "**** malloc ERROR %X[%X] ***\n", size + 20, total + size + 20);
  EXPECT_EQ(out, banner + line + banner);
  // The total counts the failed request, as the memory reports show it.
  EXPECT_EQ(qz_guest_read32(kSgByteTotal), total + size + 20);
  qz_guest_write32(kSgByteTotal, total);
}

TEST_F(EngineMemory, TheFunctionTableReachesTheBodiesThroughTheWords) {
  const GuestAddress* t = H_ChkMem_GetSgMemoryFunctions();
  EXPECT_EQ(qz_fn_g2h(t[0]), reinterpret_cast<void*>(&H_ChkMem_SgMalloc));
  EXPECT_EQ(qz_fn_g2h(t[1]), reinterpret_cast<void*>(&H_ChkMem_SgFree));
  EXPECT_EQ(qz_fn_g2h(t[2]), reinterpret_cast<void*>(&H_ChkMem_SgRealloc));
  EXPECT_EQ(qz_fn_g2h(t[3]), reinterpret_cast<void*>(&H_ChkMem_SgCalloc));
  const GuestAddress words[] = {kSgMallocWord, kSgFreeWord, kSgReallocWord, kSgCallocWord};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(qz_guest_read32(words[i]), t[i]);

  using Calloc = void*(uint32_t, uint32_t, uint32_t);
  using Free = void(void*);
  void* p = qz_fn_call_target<Calloc>(qz_guest_read32(kSgCallocWord), qz_fn_sig_parse("piii"))(4, 8, 0x40000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(g(p) % 16, 0u);
  qz_fn_call_target<Free>(qz_guest_read32(kSgFreeWord), qz_fn_sig_parse("vp"))(p);
}

}  // namespace
