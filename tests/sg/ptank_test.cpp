// Particle tanks: flag normalisation, creation with the default and built-in layouts, locks and
// unlocks with their changed flags, the register words, the buffer switch, the render callback
// and destruction, with the pipeline set and the GL draw replaced through the plug-in's seam.
#include <cstring>

#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_ptank.h"
#include "native_row.h"
#include "platform/runtime/registry.h"
#include "sg_clump_fixture.h"

namespace {

using namespace sgtest;

constexpr GuestAddress kFakeDefaultPipeline = 0x1234560;
int draws = 0;
void* fake_open(void* instance, int32_t offset, int32_t) {
  // A set whose default pipeline word names a pipeline of the test's own.
  const GuestAddress set = qz_h2g(arena_alloc(24, 0));
  std::memset(qz_g2h(set), 0, 24);
  qz_guest_write32(set, kFakeDefaultPipeline);
  qz_guest_write32(qz_h2g(instance) + uint32_t(offset), set);
  return instance;
}
void* fake_close(void* instance, int32_t, int32_t) { return instance; }
int fake_draw(void*) {
  ++draws;
  return 1;
}
// Engine render states 10, 11 and 12 as the device reports them.
int fake_render_state_get(uint32_t n, uint32_t* out) {
  *out = n == 10 ? 5 : n == 11 ? 6 : n == 12 ? 1 : 0;
  return 1;
}

class PTank : public Clumps {
 protected:
  void SetUp() override {
    Clumps::SetUp();
    saved_ = sg_ptank_services();
    sg_ptank_services() = {fake_open, fake_close, fake_draw};
    draws = 0;
    ASSERT_EQ(qzsg_func_003a16c0(), 1);
    open_all();
    // The engine open's call of the plug-in's open, through the seam.
    ASSERT_NE(sg_ptank_pipeline_set_word(), 0u);
    saved_word_ = qz_guest_read32(sg_ptank_pipeline_set_word());
    fake_open(globals(), int32_t(sg_ptank_pipeline_set_word() - kSgEngineGlobals), 4);
    saved_get_ = qz_guest_read32(kSgDeviceRecord + 0x14);
    qz_guest_write32(kSgDeviceRecord + 0x14, fn(&fake_render_state_get, "iip"));
  }
  void TearDown() override {
    qz_guest_write32(kSgDeviceRecord + 0x14, saved_get_);
    qz_guest_write32(sg_ptank_pipeline_set_word(), saved_word_);
    sg_ptank_services() = saved_;
    Clumps::TearDown();
  }
  static SgpPTankRecord* rec(SgpAtomic* a) { return sg_ptank_record(a); }
  static SgPTankInstanceBlock* block_of(SgpAtomic* a) {
    return qz_guest_ptr<SgPTankInstanceBlock>(rec(a)->instanceBlock);
  }
  SgPTankServices saved_{};
  uint32_t saved_word_ = 0, saved_get_ = 0;
};

TEST(PTankFlags, NormalisationKeepsOnlyWhatCanBeDrawn) {
  const struct {
    uint32_t in, out;
  } cases[] = {
      {0x2 | 0x4, 0x10000007},        // positions and separate arrays added
      {0x9 | 0x2, 0x1000000A},        // positions dropped under a matrix
      {0x8008 | 0x3, 0x10008000},     // both matrix bits: only the constant matrix stays
      {0x20000003, 0x20000003},       // the interleaved layout is kept
      {0x28 | 0x4, 0x10000008},       // size and rotation dropped under a matrix
      {0x40040, 0x10040001},          // a constant beside its array keeps only the constant
      {0x100 | 0x100000 | 0x1, 0x10100000},
      {0, 0x10000001},
  };
  for (const auto& c : cases) EXPECT_EQ(qzsg_func_003a20e0(c.in), c.out) << std::hex << c.in;
}

TEST_F(PTank, CreateLaysOutTheDefaultBlockAndFillsTheRecord) {
  const uint32_t serial = arena().allocations;
  SgpAtomic* a = qzsg_func_003a2340(10, 0x2 | 0x4 | 0x80, 7);
  ASSERT_NE(a, nullptr);
  SgpPTankRecord* r = rec(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->maxParticles, 10);
  EXPECT_EQ(r->activeParticles, 0);
  EXPECT_EQ(r->dataFlags, 0x10000087u);
  EXPECT_EQ(r->platformFlags, 7u);
  EXPECT_EQ(r->lockedFlags, 0u);
  EXPECT_EQ(r->changedFlags, 0xFFFFFFFFu);
  EXPECT_EQ(r->arrayCount, 4);
  EXPECT_EQ(r->structStride, 0u);
  EXPECT_EQ(a->renderCallBack, fn(&qzsg_func_003a2290, "pp"));
  EXPECT_EQ(r->savedRenderCallback, fn(&qzsg_AtomicDefaultRenderCallBack, "pp"));
  EXPECT_EQ(a->pipeline, kFakeDefaultPipeline);
  EXPECT_EQ(r->instanceStep, fn(&qzsg__sgpPTankGsFastInstance, "ippii"));
  // The instancing block opens the 16-byte aligned data block; the arrays follow in order,
  // each rounded up to 16 bytes.
  ASSERT_NE(r->dataBlock, 0u);
  EXPECT_EQ(r->instanceBlock, (r->dataBlock + 15) & ~15u);
  EXPECT_EQ(block_of(a)->alpha, 0x44u);
  EXPECT_EQ(block_of(a)->test, 0x50000u);
  const GuestAddress arrays = r->instanceBlock + 768;
  EXPECT_EQ(r->arrays[kPTankArrPositions].data, arrays);
  EXPECT_EQ(r->arrays[kPTankArrPositions].stride, 12u);
  EXPECT_EQ(r->arrays[kPTankArrSizes].data, arrays + 128);  // 120 rounded up
  EXPECT_EQ(r->arrays[kPTankArrSizes].stride, 8u);
  EXPECT_EQ(r->arrays[kPTankArrColours].data, arrays + 128 + 80);
  EXPECT_EQ(r->arrays[kPTankArrTwoUVs].data, arrays + 128 + 80 + 48);  // 40 rounded up
  EXPECT_EQ(r->arrays[kPTankArrMatrices].data, 0u);
  // A geometry with one untextured material, the constants and the blend states.
  ASSERT_NE(a->geometry, 0u);
  const SgpGeometry* g = qz_guest_ptr<SgpGeometry>(a->geometry);
  ASSERT_EQ(g->matList.count, 1);
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(qz_guest_read32(g->matList.materials))->texture, 0u);
  EXPECT_EQ(r->constRotation, 0.0f);
  EXPECT_EQ(r->constMatrix[0], 1.0f);
  EXPECT_EQ(r->constMatrix[5], 1.0f);
  EXPECT_EQ(r->constMatrix[10], 1.0f);
  uint32_t matrix_flags;
  std::memcpy(&matrix_flags, &r->constMatrix[3], 4);
  EXPECT_EQ(matrix_flags, 0x20003u);
  EXPECT_EQ(std::memcmp(r->constColour, r->constVertexColours[3], 4), 0);
  EXPECT_EQ(r->srcBlend, 5u);
  EXPECT_EQ(r->dstBlend, 6u);
  EXPECT_EQ(r->blendFlag, 1u);
  // Destruction frees the record, the data block and the geometry with its material.
  EXPECT_EQ(qzsg_func_003a2760(a), 1);
  EXPECT_EQ(live_blocks_since(serial), 0);
}

TEST_F(PTank, AnInterleavedTankLocksWithTheStructureStride) {
  SgpAtomic* a = qzsg_func_003a2340(4, 0x20000003, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(rec(a)->structStride, 16u);  // 12 + 4 rounded up
  SgPTankDescriptor d{0xAAAA, 0xBBBB};
  EXPECT_EQ(qzsg_func_003a2770(a, &d, kPTankColours, 0), 1);
  EXPECT_EQ(d.data, rec(a)->instanceBlock + 768 + 12);
  EXPECT_EQ(d.stride, 16u);
  qzsg_func_003a2760(a);
}

TEST_F(PTank, LocksOfAbsentArraysOrSeveralBits) {
  SgpAtomic* a = qzsg_func_003a2340(4, 0x3, 0);
  ASSERT_NE(a, nullptr);
  SgPTankDescriptor d{0xAAAA, 0xBBBB};
  // No such array: {0, 0} and 0.
  EXPECT_EQ(qzsg_func_003a2770(a, &d, kPTankMatrices, kPTankLockWrite), 0);
  EXPECT_EQ(d.data, 0u);
  EXPECT_EQ(d.stride, 0u);
  // Two bits: 1, and the record keeps what the caller had.
  d = SgPTankDescriptor{0xAAAA, 0xBBBB};
  EXPECT_EQ(qzsg_func_003a2770(a, &d, 0x3, 0), 1);
  EXPECT_EQ(d.data, 0xAAAAu);
  EXPECT_EQ(d.stride, 0xBBBBu);
  qzsg_func_003a2760(a);
}

TEST_F(PTank, RenderingClearsTheChangedFlagsAndALockedWriteSetsThemAgain) {
  SgpAtomic* a = qzsg_func_003a2340(4, 0x3, 0);
  ASSERT_NE(a, nullptr);
  // No active particles: nothing drawn, the flags stay.
  EXPECT_EQ(qzsg_func_003a2290(a), a);
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(rec(a)->changedFlags, 0xFFFFFFFFu);
  rec(a)->activeParticles = 2;
  EXPECT_EQ(qzsg_func_003a2290(a), a);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(rec(a)->changedFlags, 0u);
  SgPTankDescriptor d{};
  ASSERT_EQ(qzsg_func_003a2770(a, &d, kPTankPositions, kPTankLockWrite), 1);
  EXPECT_EQ(d.data, rec(a)->arrays[kPTankArrPositions].data);
  EXPECT_EQ(rec(a)->lockedFlags, 0x40000001u);
  qzsg_func_003a2920(a);
  EXPECT_EQ(rec(a)->changedFlags, 0x40000001u);
  EXPECT_EQ(rec(a)->lockedFlags, 0u);
  // A lock that does not write leaves the flags.
  ASSERT_EQ(qzsg_func_003a2770(a, &d, kPTankColours, 0), 1);
  qzsg_func_003a2920(a);
  EXPECT_EQ(rec(a)->changedFlags, 0x40000001u);
  qzsg_func_003a2760(a);
}

TEST_F(PTank, RegisterWordsTakeTheConsoleFields) {
  SgpAtomic* a = qzsg_func_003a2340(4, 0x1, 0);
  ASSERT_NE(a, nullptr);
  rec(a)->changedFlags = 0xFFFFFFFFu;
  EXPECT_EQ(qzsg_func_003a2950(a, 1, 0x80000044), 1);
  EXPECT_EQ(block_of(a)->alpha, 0x8000000044u);
  EXPECT_EQ(rec(a)->changedFlags, 0xEFFFFFFFu);
  EXPECT_EQ(qzsg_func_003a2950(a, 2, 0xABCD3001), 1);
  EXPECT_EQ(block_of(a)->test, 0x53001u);
  EXPECT_EQ(qzsg_func_003a2950(a, 3, 1), 0);
  qzsg_func_003a2760(a);
}

TEST_F(PTank, TheBufferSwitchWithoutBufferingAlwaysAllowsWriting) {
  SgpAtomic* a = qzsg_func_003a2340(4, 0x1, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(qzsg_func_003a5180(a), 1);
  SgPTankInstanceBlock* ib = block_of(a);
  ib->buffering = 1;
  ib->bufferCount = 1;
  ib->current = 0;
  ib->buffers[1].arrays[kPTankArrPositions] = 0x5550;
  ib->buffers[1].busy = 1;
  EXPECT_EQ(qzsg_func_003a5180(a), 0);  // buffer 1 is busy
  EXPECT_EQ(ib->current, 1u);
  EXPECT_EQ(rec(a)->arrays[kPTankArrPositions].data, 0x5550u);
  EXPECT_EQ(qzsg_func_003a5180(a), 1);  // back to buffer 0
  EXPECT_EQ(ib->current, 0u);
  ib->buffering = 0;
  ib->buffers[1] = SgPTankBuffer{};
  qzsg_func_003a2760(a);
}

TEST_F(PTank, ALayoutPast32BitsFailsTheCreateAndLeavesNothing) {
  const uint32_t serial = arena().allocations;
  // 0x4000000 matrices of 64 bytes: 4 GiB.
  EXPECT_EQ(qzsg_func_003a2340(0x4000000, 0x8, 0), nullptr);
  EXPECT_EQ(qzsg_func_003a2340(-1, 0x1, 0), nullptr);
  EXPECT_EQ(used_atomics(), 0);
  EXPECT_EQ(live_blocks_since(serial), 0);
}

TEST_F(PTank, TheBuiltInLayoutsOfACustomCreate) {
  // No allocation step: the built-in layouts, with the default creation step.
  GuestAddress callbacks[4] = {0, fn(&qzsg_func_003a3e90, "iiiiii"), 0, 0};
  const uint32_t serial = arena().allocations;
  SgpAtomic* a = qzsg_func_003a2390(3, 0x10000000 | 0x1 | 0x20 | 0x100, 0, callbacks);
  ASSERT_NE(a, nullptr);
  SgpPTankRecord* r = rec(a);
  EXPECT_EQ(r->instanceBlock, 0u);
  const GuestAddress base = (r->dataBlock + 15) & ~15u;
  EXPECT_EQ(r->arrays[kPTankArrPositions].data, base);
  EXPECT_EQ(r->arrays[kPTankArrRotations].data, base + 36);
  EXPECT_EQ(r->arrays[kPTankArrRotations].stride, 4u);
  EXPECT_EQ(r->arrays[kPTankArrFourUVs].data, base + 48);
  EXPECT_EQ(r->arrayCount, 3);
  // Without an instancing block there are no register words.
  EXPECT_EQ(qzsg_func_003a2950(a, 1, 0x44), 0);
  qzsg_func_003a2760(a);
  // The interleaved one: matrices make the element a multiple of 16.
  SgpAtomic* b = qzsg_func_003a2390(2, 0x20000000 | 0x8 | 0x2, 0, callbacks);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(rec(b)->structStride, 80u);  // 64 + 4 rounded up
  EXPECT_EQ(rec(b)->arrays[kPTankArrColours].data, ((rec(b)->dataBlock + 15) & ~15u) + 64);
  qzsg_func_003a2760(b);
  EXPECT_EQ(live_blocks_since(serial), 0);
}

TEST(PTankSizes, TheConsoleBufferSize) {
  EXPECT_EQ(qzsg_func_003a3500(10, 0x1), 160u);
  EXPECT_EQ(qzsg_func_003a3500(10, 0x1 | 0x2), 160u + 48 + 64);
  EXPECT_EQ(qzsg_func_003a3500(3, 0x4 | 0x80), 32u + 64 + 48);
}

}  // namespace

namespace {

// The game's tank entry points, called at their guest addresses with the effects' call-site
// signatures, land in the tank operations themselves (one body each, no second copy).
TEST_F(PTank, TheGamesEntryPointsAreTheTankOperations) {
  const struct {
    GuestAddress guest;
    const void* body;
  } bound[] = {{0x474210, reinterpret_cast<const void*>(&qzsg_func_003a2340)},
               {0x491A80, reinterpret_cast<const void*>(&qzsg_func_003a2760)},
               {0x474640, reinterpret_cast<const void*>(&qzsg_func_003a2770)},
               {0x4747F0, reinterpret_cast<const void*>(&qzsg_func_003a2920)},
               {0x477050, reinterpret_cast<const void*>(&qzsg_func_003a5180)},
               {0x474820, reinterpret_cast<const void*>(&qzsg_func_003a2950)}};
  for (const auto& b : bound) {
    const QzNativeRow* row = native_row(b.guest);
    ASSERT_NE(row, nullptr) << std::hex << b.guest;
    EXPECT_EQ(reinterpret_cast<const void*>(row->native), b.body) << std::hex << b.guest;
  }
  const uint32_t serial = arena().allocations;
  const GuestAddress atomic =
      qz_fn_call_target<GuestAddress(int32_t, uint32_t, uint32_t)>(0x474210, qz_fn_sig_parse("iiii"))(8, 0x27, 2);
  ASSERT_NE(atomic, 0u);
  SgpAtomic* a = qz_guest_ptr<SgpAtomic>(atomic);
  ASSERT_NE(rec(a), nullptr);
  EXPECT_EQ(rec(a)->maxParticles, 8);
  EXPECT_EQ(rec(a)->dataFlags, 0x10000027u);
  EXPECT_EQ(rec(a)->platformFlags, 2u);
  // The layer draw's frame: next buffer, lock colours for writing, unlock, register words.
  EXPECT_EQ(qz_fn_call_target<int32_t(GuestAddress)>(0x477050, qz_fn_sig_parse("ii"))(atomic), 1);
  SgPTankDescriptor lock{0, 0};
  auto* lock_fn = qz_fn_call_target<int32_t(GuestAddress, void*, uint32_t, uint32_t)>(0x474640, qz_fn_sig_parse("iipii"));
  rec(a)->changedFlags = 0;
  EXPECT_EQ(lock_fn(atomic, &lock, kPTankColours, kPTankLockWrite), 1);
  EXPECT_EQ(lock.data, rec(a)->arrays[kPTankArrColours].data);
  EXPECT_EQ(lock.stride, 4u);
  qz_fn_call_target<int32_t(GuestAddress)>(0x4747F0, qz_fn_sig_parse("ii"))(atomic);
  EXPECT_EQ(rec(a)->changedFlags, kPTankColours | kPTankLockWrite);
  EXPECT_EQ(rec(a)->lockedFlags, 0u);
  auto* reg = qz_fn_call_target<int32_t(GuestAddress, int32_t, uint32_t)>(0x474820, qz_fn_sig_parse("iiii"));
  EXPECT_EQ(reg(atomic, 1, 0x80000044), 1);
  EXPECT_EQ(block_of(a)->alpha, 0x8000000044u);
  // The native callers' names reach the same operations.
  EXPECT_EQ(func_00474820(atomic, 2, 0x3001), 1);
  EXPECT_EQ(block_of(a)->test, 0x53001u);
  EXPECT_EQ(qz_fn_call_target<int32_t(GuestAddress)>(0x491A80, qz_fn_sig_parse("ii"))(atomic), 1);
  EXPECT_EQ(live_blocks_since(serial), 0);
  // The native names create and destroy alike.
  const GuestAddress again = func_00474210(4, 0x1, 2);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(thunk_FUN_00491a80(again), 1);
  EXPECT_EQ(live_blocks_since(serial), 0);
}

}  // namespace
