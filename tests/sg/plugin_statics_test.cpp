// Twister seeding, the spline point setter, the skin plug-in's open step, the free wrapper and
// the immediate-3D globals word; the DMA packet buffer settings.
#include <cstdlib>

#include "platform/runtime/trap.h"
#include "sg/sg_dma_settings.h"
#include "sg/sg_engine.h"
#include "sg/sg_plugin_statics.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

uint32_t mt(uint32_t i) { return qz_guest_read32(kSgRandomMTState + 4 * i); }

using Statics = Engine;

TEST_F(Statics, TwisterSeedIsForcedOddAndMultipliedOn) {
  qz_guest_write32(kSgRandomMTPosition, 77);
  qzsg_SgpRandomSeedMT(0);
  std::vector<uint32_t> zero(kSgRandomMTWords);
  for (uint32_t i = 0; i < kSgRandomMTWords; ++i) zero[i] = mt(i);
  EXPECT_EQ(qz_guest_read32(kSgRandomMTPosition), 0u);
  EXPECT_EQ(zero[0], 1u);
  EXPECT_EQ(zero[1], 69069u);
  EXPECT_EQ(zero[2], 475559465u);
  EXPECT_EQ(zero[623], zero[622] * 69069u);
  qzsg_SgpRandomSeedMT(1);
  for (uint32_t i = 0; i < kSgRandomMTWords; ++i) ASSERT_EQ(mt(i), zero[i]) << i;
  qzsg_SgpRandomSeedMT(2);
  EXPECT_EQ(mt(0), 3u);
  EXPECT_EQ(mt(1), 3u * 69069u);
}

// The setter replaces the point and hands the points to the spline toolkit's recompute: with
// five stored points an open spline has three user points, too few for its solve, and a closed
// one two, which solve.
class SplinePoints : public Engine {
 protected:
  void* spline(int32_t count, int32_t type) {
    uint8_t* s = static_cast<uint8_t*>(qz_g2h(block(56 + 12 * static_cast<uint32_t>(count))));
    std::memset(s, 0, 56);
    s[0] = 12;
    points_ = block(12 * 8);
    std::memset(qz_g2h(points_), 0, 12 * 8);
    std::memcpy(s + kSgSplinePointCount, &count, 4);
    std::memcpy(s + kSgSplineType, &type, 4);
    std::memcpy(s + kSgSplineUserPoints, &points_, 4);
    return s;
  }
  const float* points() const { return static_cast<const float*>(qz_g2h(points_)); }
  GuestAddress points_ = 0;
};

TEST_F(SplinePoints, IndicesBelowCountMinusTypeMinusOneReachTheRecompute) {
  const float p[3] = {1.5f, -2.0f, 3.25f};
  struct Case {
    int32_t type, index;
    bool accepted;
  } cases[] = {{1, 0, true}, {1, 2, true}, {1, 3, false}, {1, -1, false},
               {2, 0, true}, {2, 1, true}, {2, 2, false}};
  for (const Case& c : cases) {
    void* s = spline(5, c.type);
    take_error();
    EXPECT_EQ(qzsg_func_003bb4a0(s, c.index, p), c.accepted && c.type == 2 ? s : nullptr);
    if (c.accepted) {
      // A failed solve (E_RW_NULLP) still leaves the user point replaced.
      if (c.type == 1) {
        EXPECT_TRUE(error_is(take_error(), 0, 0x80000016u)) << c.type << " " << c.index;
      }
      EXPECT_EQ(points()[3 * c.index + 2], 3.25f);
    } else {
      EXPECT_TRUE(error_is(take_error(), 0, 0x80000003u)) << c.type << " " << c.index;
      for (int i = 0; i < 24; ++i) ASSERT_EQ(points()[i], 0.0f);
    }
  }
}

TEST_F(SplinePoints, AnUnknownTypeReportsTheSplineErrorFirstAndChangesNothing) {
  void* s = spline(5, 3);
  take_error();
  const float p[3] = {1, 2, 3};
  EXPECT_EQ(qzsg_func_003bb4a0(s, 0, p), nullptr);
  EXPECT_TRUE(error_is(take_error(), 258, 1));  // the first of its two reports is held
  for (int i = 0; i < 24; ++i) EXPECT_EQ(points()[i], 0.0f);
}

TEST_F(Statics, SkinOpenMakesItsFreeListAndScratchBlockOnce) {
  qz_guest_write32(kSgSkinOpenCount, 0);
  qz_guest_write32(kSgSkinEntriesPerBlock, 8);
  qz_guest_write32(kSgSkinBlocksAtOnce, 1);
  void* instance = globals();
  const uint32_t before = arena().allocations;
  EXPECT_EQ(qzsg_func_003b7860(instance, 0, 0), instance);
  const uint32_t made = arena().allocations - before;
  EXPECT_EQ(qzsg_func_003b7860(instance, 0, 0), instance);
  EXPECT_EQ(arena().allocations - before, made);  // nothing more on the second open
  EXPECT_EQ(qz_guest_read32(kSgSkinOpenCount), 2u);
  EXPECT_EQ(qz_guest_read32(kSgSkinFreeList), kSgSkinFreeListRecord);
  const GuestAddress scratch = qz_guest_read32(kSgSkinPaletteBlock);
  ASSERT_NE(scratch, 0u);
  EXPECT_EQ(arena_header(qz_g2h(scratch))[0], 16399u);
  EXPECT_EQ(arena_header(qz_g2h(scratch))[2], 0x40116u);
  EXPECT_EQ(qz_guest_read32(kSgSkinPalette), (scratch + 15) & ~15u);
  const uint8_t* bytes = static_cast<const uint8_t*>(qz_g2h(scratch));
  for (uint32_t i = 0; i < 16399; ++i) ASSERT_EQ(bytes[i], 0) << i;
  qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(kSgSkinFreeListRecord));
  qzsg_func_0038fb10(scratch);
}

TEST_F(Statics, SkinOpenWithoutMemoryFailsAndCountsNothing) {
  qz_guest_write32(kSgSkinOpenCount, 0);
  qz_guest_write32(kSgSkinPaletteBlock, 0);
  qz_guest_write32(kSgSkinEntriesPerBlock, 8);
  qz_guest_write32(kSgSkinBlocksAtOnce, 1);
  arena().fail_above = 16000;  // the free list is made, the scratch block is not
  EXPECT_EQ(qzsg_func_003b7860(globals(), 0, 0), nullptr);
  arena().fail_above = 0xFFFFFFFF;
  EXPECT_EQ(qz_guest_read32(kSgSkinOpenCount), 0u);
  EXPECT_EQ(qz_guest_read32(kSgSkinPaletteBlock), 0u);
}

TEST_F(Statics, FreeWrapperReleasesThroughTheEngine) {
  const GuestAddress b = qz_h2g(sg_malloc(32, 0x30000));
  ASSERT_NE(b, 0u);
  const uint32_t live = arena().live;
  qzsg_func_0038fb10(b);
  EXPECT_EQ(arena().live, live - 1);
  EXPECT_EQ(arena_header(qz_g2h(b))[1], kDead);
}

TEST_F(Statics, Im3DGlobalsWordIsClearedOnceGuestMemoryExists) {
  // Guest memory exists in every test, so the hook has run: the word holds 0 until the module opens.
  EXPECT_EQ(qzsg__sgIm3DGlobals, 0u);
}

TEST_F(Statics, TheStartUpsRasterDepthIsTheEnginesWord) {
  // Printed by the game's start-up as its camera's raster depth: whatever the engine's data holds.
  for (uint32_t depth : {0u, 24u, 0xFFFFFFFFu}) {
    qz_guest_write32(kSgRasterDepthWord, depth);
    EXPECT_EQ(qzsg_func_00410360(), static_cast<int>(depth));
  }
  qz_guest_write32(kSgRasterDepthWord, 0);
}

class DmaSettings : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    for (GuestAddress a : {kSgDmaOpenFlag, kSgDmaStateWord, kSgDmaStateByte, kSgDmaMemory, kSgDmaSize})
      qz_guest_write32(a, 0);
    ring(64);
  }
  static void ring(uint16_t n) { std::memcpy(qz_g2h(kSgDmaRingLength), &n, 2); }
  static uint16_t ring() {
    uint16_t n;
    std::memcpy(&n, qz_g2h(kSgDmaRingLength), 2);
    return n;
  }
};

TEST_F(DmaSettings, StoredOnAClosedBufferAndRefusedOtherwise) {
  EXPECT_EQ(qzsg_func_003f4f90(0x280000, 1024, 0), 1);
  EXPECT_EQ(qz_guest_read32(kSgDmaSize), 0x280000u);
  EXPECT_EQ(ring(), 1024);
  EXPECT_EQ(qz_guest_read32(kSgDmaMemory), 0u);
  // Ring length 0 keeps the ring length; a block is stored, 0 keeps the stored block.
  EXPECT_EQ(qzsg_func_003f4f90(0x1000, 0, 0x1000080), 1);
  EXPECT_EQ(ring(), 1024);
  EXPECT_EQ(qz_guest_read32(kSgDmaMemory), 0x1000080u);
  EXPECT_EQ(qzsg_func_003f4f90(0x2000, 0x10020, 0), 1);
  EXPECT_EQ(ring(), 0x20);  // kept as 16 bits
  EXPECT_EQ(qz_guest_read32(kSgDmaMemory), 0x1000080u);
  // Refusals change nothing.
  EXPECT_EQ(qzsg_func_003f4f90(0x4000, 8, 0x1000040), 0);
  qz_guest_write32(kSgDmaOpenFlag, 1);
  EXPECT_EQ(qzsg_func_003f4f90(0x4000, 8, 0), 0);
  EXPECT_EQ(qz_guest_read32(kSgDmaSize), 0x2000u);
  EXPECT_EQ(ring(), 0x20);
  EXPECT_EQ(qz_guest_read32(kSgDmaMemory), 0x1000080u);
}

// The block belongs to the caller that handed it over: closing clears the words and leaves the
// block allocated, whatever the size word says.
TEST_F(DmaSettings, CloseClearsTheWordsAndLeavesTheCallersBlock) {
  // A 128-byte aligned block from the arena (its blocks step by 48 bytes here).
  auto aligned_block = [] {
    for (int i = 0; i < 8; ++i) {
      void* p = sg_malloc(17, 0x30000);
      if (qz_h2g(p) % 128 == 0) return qz_h2g(p);
    }
    return GuestAddress{0};
  };
  // The console driver's flush runs without a trap: nothing is queued while drawing goes to GL.
  for (uint32_t size : {0x280000u, 0u}) {
    const GuestAddress b = aligned_block();
    ASSERT_NE(b, 0u);
    ASSERT_EQ(qzsg_func_003f4f90(size, 1024, b), 1);
    qz_guest_write32(kSgDmaOpenFlag, 1);
    qz_guest_write32(kSgDmaStateWord, 5);
    *qz_guest_ptr<uint8_t>(kSgDmaStateByte) = 9;
    const uint32_t live = arena().live;
    qzsg_func_003f4f30();
    EXPECT_EQ(arena_header(qz_g2h(b))[1], kLive) << size;
    EXPECT_EQ(arena().live, live) << size;
    for (GuestAddress a : {kSgDmaOpenFlag, kSgDmaStateWord, kSgDmaMemory, kSgDmaSize}) EXPECT_EQ(qz_guest_read32(a), 0u);
    EXPECT_EQ(*qz_guest_ptr<uint8_t>(kSgDmaStateByte), 0);
    EXPECT_EQ(ring(), 1024);
  }
}

}  // namespace
