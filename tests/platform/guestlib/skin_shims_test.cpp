// Skin data creation, skin weight packing and the interpolator shims, on records the tests lay out
// in guest memory, with the engine's allocation function played by a test allocator.
#include "platform/guestlib/skin_shims.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "platform/guestlib/engine_shims.h"
#include "sg/sg_memory.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

uint32_t g32(GuestAddress a) { return qz_guest_read32(a); }
void s32(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }
// Weights are set up and compared as raw words, because packing changes their low mantissa bits
// and a float comparison would take -0.0 and 0.0 as equal.
uint32_t B(float f) { return std::bit_cast<uint32_t>(f); }

// The engine allocator as the tests play it: a bump area, 16-byte aligned, with a failure switch.
constexpr GuestAddress kArena = 0xA00000;
// Start of the next block. SetUp puts it back at kArena, and a test may move it to get a block
// that is not 16-byte aligned.
GuestAddress arena_next = kArena;
// Arguments of the latest allocation, recorded even when it fails. SetUp does not reset them, so
// they mean something only after an allocation in the same test.
uint32_t last_size = 0, last_hint = 0;
bool fail_alloc = false;
GuestAddress test_alloc(uint32_t size, uint32_t hint) {
  last_size = size;
  last_hint = hint;
  if (fail_alloc) return 0;
  const GuestAddress a = arena_next;
  std::memset(qz_g2h(a), 0xCD, size);  // not zero, so that clearing is visible
  // Rounds up only the start of the following block: 196 bytes taken at kArena leave it at kArena
  // + 208. The current block begins wherever arena_next stood.
  arena_next = (a + size + 15) & ~15u;
  return a;
}

class SkinShims : public ::testing::Test {
 protected:
  // Guest memory has to be initialised before the allocator word can be written into it, hence the
  // fatal assertion first.
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // The shims reach the allocator through a word in guest memory, so the host function needs a
    // guest address. In the signature string the first letter is the result and the rest are the
    // arguments.
    s32(kSgMallocWord, qz_fn_h2g_sig(reinterpret_cast<void*>(&test_alloc), "iii"));
    fail_alloc = false;
    arena_next = kArena;
  }
  // A member, not a local of SetUp, so that the scope is entered before SetUp runs and lasts
  // through the whole test body.
  QzpcEeFloatModeScope mode_;
};

constexpr GuestAddress kSkin = 0x800000;
constexpr GuestAddress kSource = 0x810000;

TEST_F(SkinShims, CreationWithoutBonesPutsTheIndicesAfterTheAlignedBoneList) {
  const uint8_t bones[5] = {1, 2, 3, 4, 5};
  std::memcpy(qz_g2h(kSource), bones, 5);
  const uint32_t idx[3] = {0x03020100, 0x07060504, 0x0B0A0908};
  std::memcpy(qz_g2h(kSource + 0x100), idx, sizeof idx);
  ASSERT_EQ(func_00489550(kSkin, 0, 5, 3, kSource, 0, kSource + 0x100, 0), 1);
  const GuestAddress block = g32(kSkin + 0x08);
  // Each vertex takes 20 bytes, 4 of bone indices and 16 of weights; the 15 spare bytes leave room
  // to align what follows the bone list. Here that is 5 + 0 + 60 + 15 = 80.
  EXPECT_EQ(last_size, 5u + 0 + 20 * 3 + 15);
  EXPECT_EQ(last_hint, 0x30116u);
  EXPECT_EQ(g32(kSkin + 0x44), block);
  EXPECT_EQ(g32(kSkin + 0x00), 0u);
  EXPECT_EQ(g32(kSkin + 0x04), 5u);
  // The arena hands out 16-aligned blocks: (block + 5 + 15) rounded down to 16 is block + 16.
  EXPECT_EQ(g32(kSkin + 0x0C), block + 16);
  // With no matrices the index array starts at the same address as the empty matrix array. Three
  // vertices of 4 index bytes then put the weights 12 bytes further on.
  EXPECT_EQ(g32(kSkin + 0x14), block + 16);
  EXPECT_EQ(g32(kSkin + 0x18), block + 16 + 12);
  EXPECT_EQ(std::memcmp(qz_g2h(block), bones, 5), 0);
  EXPECT_EQ(std::memcmp(qz_g2h(block + 16), idx, sizeof idx), 0);
  // Weights were not given: they stay zero, as does the gap after the bone list.
  for (uint32_t i = 0; i < 48; i += 4) EXPECT_EQ(g32(block + 28 + i), 0u) << i;
  for (uint32_t i = 5; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t*>(qz_g2h(block))[i], 0) << i;
}

TEST_F(SkinShims, CreationCopiesMatricesAndWeightsInPlace) {
  std::vector<uint8_t> matrices(128);
  for (size_t i = 0; i < matrices.size(); ++i) matrices[i] = static_cast<uint8_t>(i + 1);
  std::memcpy(qz_g2h(kSource + 0x200), matrices.data(), matrices.size());
  const float w[8] = {1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f};
  std::memcpy(qz_g2h(kSource + 0x400), w, sizeof w);
  arena_next = kArena + 4;  // an unaligned block: the matrices still start 16-aligned
  ASSERT_EQ(func_00489550(kSkin, 2, 20, 2, 0, kSource + 0x400, 0, kSource + 0x200), 1);
  const GuestAddress block = g32(kSkin + 0x08);
  ASSERT_EQ(block, kArena + 4);
  EXPECT_EQ(last_size, 20u + 128 + 40 + 15);
  // The bone list ends at kArena + 24, and the next multiple of 16 is kArena + 32. Aligning
  // relative to the block start would give kArena + 36 instead.
  EXPECT_EQ(g32(kSkin + 0x0C), (block + 20 + 15) & ~15u);  // kArena + 32
  const GuestAddress m = g32(kSkin + 0x0C);
  EXPECT_EQ(m, kArena + 32);
  EXPECT_EQ(std::memcmp(qz_g2h(m), matrices.data(), 128), 0);
  EXPECT_EQ(g32(kSkin + 0x14), m + 128);
  EXPECT_EQ(g32(kSkin + 0x18), m + 128 + 8);
  EXPECT_EQ(std::memcmp(qz_g2h(m + 136), w, sizeof w), 0);
  EXPECT_EQ(g32(m + 128), 0u);  // indices not given
  EXPECT_EQ(g32(kSkin + 0x00), 2u);
}

TEST_F(SkinShims, CreationReportsAFailedAllocation) {
  // A stale value, so that the zero expected below must have been written by the failing call.
  s32(kSkin + 0x44, 0x12345678);
  fail_alloc = true;
  EXPECT_EQ(func_00489550(kSkin, 1, 4, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(g32(kSkin + 0x44), 0u);
}

// A geometry with a skin: the skin plug-in's offset 0x60, skin data of two vertices.
constexpr GuestAddress kGeometry = 0x820000;
constexpr GuestAddress kGSkin = 0x821000;
constexpr GuestAddress kIdx = 0x822000;
constexpr GuestAddress kWts = 0x823000;
constexpr GuestAddress kRemap = 0x824000;

// Expects one index word and four weights per vertex; the vertex count comes from the index words
// alone. It clears the whole skin record, so a test that uses the remap fields must set them after
// this call.
void lay_out_skinned_geometry(uint32_t flags, const std::vector<uint32_t>& weights,
                              const std::vector<uint32_t>& indices) {
  // This word says where in a geometry the skin pointer is found, so it must agree with the store
  // at kGeometry + 0x60 below.
  s32(kSgSkinPluginOffsetWord, 0x60);
  s32(kGeometry + kSgGeometryFlags, flags);
  s32(kGeometry + kSgGeometryVertexCount, static_cast<uint32_t>(indices.size()));
  s32(kGeometry + 0x60, kGSkin);
  std::memset(qz_g2h(kGSkin), 0, 0x48);
  // Counters start at 99, which tells a counter reset to 0 from one that was never touched.
  for (int k = 0; k < 4; ++k) s32(kGSkin + 0x1C + 4 * k, 99);
  s32(kGSkin + 0x14, kIdx);
  s32(kGSkin + 0x18, kWts);
  for (size_t i = 0; i < indices.size(); ++i) s32(kIdx + 4 * static_cast<uint32_t>(i), indices[i]);
  for (size_t i = 0; i < weights.size(); ++i) s32(kWts + 4 * static_cast<uint32_t>(i), weights[i]);
}

TEST_F(SkinShims, PackingPutsBoneIndicesInTheLowWeightBits) {
  // Vertex 0: weights 0x3F7FFFFF (bones 3), 0.25 (bone 7), -0.0 (bone 1), 0x00000001 (bone 2):
  //   w0 = 0x3F7FFC00 | 16, w1 = 0x3E800000 | 32, w2 and w3 are console zeros and become 0.
  // Vertex 1: all four non-zero (bones 0, 1, 2, 255): 255 gives 4 * 255 + 4 = 0x400.
  lay_out_skinned_geometry(0, {0x3F7FFFFF, B(0.25f), 0x80000000, 0x00000001,
                               B(1.0f), B(0.5f), B(2.0f), 0x3F8003FF},
                           {0x02010703, 0xFF020100});
  EXPECT_EQ(func_0048a4b0(kGeometry), kGeometry);
  // Index bytes are taken from the low end of the word, so 0x02010703 gives bones 3, 7, 1, 2. The
  // low ten bits of a weight are cleared and 4 * bone + 4 is put in: 0x3F7FFFFF becomes
  // 0x3F7FFC00, then 0x3F7FFC10. Bone 255 gives 0x400, one bit above the cleared ones.
  const uint32_t want[8] = {0x3F7FFC10, 0x3E800020, 0, 0, 0x3F800004, 0x3F000008, 0x4000000C, 0x3F800400};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(g32(kWts + 4 * i), want[i]) << i;
  // Vertex 0 keeps two weights and is counted in counter 1; vertex 1 keeps four and is counted in
  // counter 3.
  const uint32_t counts[4] = {0, 1, 0, 1};
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(g32(kGSkin + 0x1C + 4 * k), counts[k]) << k;
}

TEST_F(SkinShims, PackingWithOnlyTheFirstWeightCountsInTheFirstCounter) {
  lay_out_skinned_geometry(0, {B(1.0f), 0, 0, 0}, {0x00000005});
  func_0048a4b0(kGeometry);
  EXPECT_EQ(g32(kWts), 0x3F800018u);
  for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(g32(kWts + 4 * k), 0u);
  EXPECT_EQ(g32(kGSkin + 0x1C), 1u);
  EXPECT_EQ(g32(kGSkin + 0x20), 0u);
}

TEST_F(SkinShims, PackingMapsIndicesThroughTheRemapTable) {
  lay_out_skinned_geometry(0, {B(1.0f), B(1.0f), 0, 0}, {0x00000302});
  s32(kGSkin + 0x00, 4);  // the table's four bones
  s32(kGSkin + 0x30, 1);
  s32(kGSkin + 0x38, kRemap);
  uint8_t remap[4] = {0, 0, 9, 20};
  std::memcpy(qz_g2h(kRemap), remap, 4);
  func_0048a4b0(kGeometry);
  // Slot 0 names bone 2, which the table turns into 9, and slot 1 names bone 3, which becomes 20.
  // The packed low bits are therefore 40 and 84.
  EXPECT_EQ(g32(kWts), 0x3F800000u | (4 * 9 + 4));
  EXPECT_EQ(g32(kWts + 4), 0x3F800000u | (4 * 20 + 4));
}

TEST_F(SkinShims, PackingKeepsTheRemapReadInsideItsBoneCount) {
  // Two bones: index 2 of the zero-weighted slot 0 lies past the table and is packed unmapped;
  // index 1 maps through it.
  lay_out_skinned_geometry(0, {0, B(1.0f), 0, 0}, {0x00000102});
  s32(kGSkin + 0x00, 2);
  s32(kGSkin + 0x30, 1);
  s32(kGSkin + 0x38, kRemap);
  // The third byte lies past the two counted bones. Had it been used, slot 0 would hold 4 * 0xEE +
  // 4 = 956 instead of 12.
  const uint8_t remap[3] = {5, 6, 0xEE};
  std::memcpy(qz_g2h(kRemap), remap, 3);
  func_0048a4b0(kGeometry);
  // The first slot gets its bone bits even when its weight is zero, unlike the later slots, where
  // a zero weight leaves a zero word.
  EXPECT_EQ(g32(kWts), 4u * 2 + 4);
  EXPECT_EQ(g32(kWts + 4), 0x3F800000u | (4 * 6 + 4));
}

TEST_F(SkinShims, PackingLeavesConsoleNativeGeometryAlone) {
  lay_out_skinned_geometry(1u << 24, {B(1.0f), B(0.5f), 0, 0}, {0x00000102});
  EXPECT_EQ(func_0048a4b0(kGeometry), kGeometry);
  EXPECT_EQ(g32(kWts), B(1.0f));
  EXPECT_EQ(g32(kWts + 4), B(0.5f));
  // The counters still hold 99, so this path leaves before they are reset.
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(g32(kGSkin + 0x1C + 4 * k), 99u);
}

TEST_F(SkinShims, InterpolatorCreationWritesTheHeader) {
  const GuestAddress a = func_004b6e10(3, 40);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(last_size, 76u + 3 * 40);
  EXPECT_EQ(last_hint, 0x3001Bu);
  // Word 5 is -1.0f, words 8 and 9 both hold the frame size, word 11 the node count and word 14
  // the record's own address. Word 16, at offset 0x40, is the blend callback and starts out empty.
  const uint32_t want[19] = {0, 0, 0, 0, 0, 0xBF800000u, 0, 0, 40, 40, 0xFFFFFFFFu, 3, 0, 0, a, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 19; ++i) EXPECT_EQ(g32(a + 4 * i), want[i]) << "word " << i;
  EXPECT_EQ(static_cast<uint8_t*>(qz_g2h(a + 76))[0], 0xCD);  // frames are not cleared
  fail_alloc = true;
  EXPECT_EQ(func_004b6e10(1, 8), 0u);
}

TEST_F(SkinShims, FrameCopyUsesTheDestinationsCountAndSize) {
  const GuestAddress d = func_004b6e10(4, 8);
  const GuestAddress s = func_004b6e10(4, 16);
  s32(d + 0x2C, 2);  // the destination now counts 2 of its 4 frames
  for (uint32_t i = 0; i < 64; ++i) static_cast<uint8_t*>(qz_g2h(s + 76))[i] = static_cast<uint8_t>(i);
  std::memset(qz_g2h(d + 76), 0xEE, 32);
  EXPECT_EQ(func_004b7020(d, s), 1);
  // Two frames of 8 bytes are copied as one run of 16, so the source's own frame size of 16 plays
  // no part. The other 16 bytes of the destination keep their 0xEE.
  EXPECT_EQ(std::memcmp(qz_g2h(d + 76), qz_g2h(s + 76), 16), 0);
  for (uint32_t i = 16; i < 32; ++i) EXPECT_EQ(static_cast<uint8_t*>(qz_g2h(d + 76))[i], 0xEE) << i;
}

struct BlendCall {
  GuestAddress out, in1, in2;
  float alpha;
};
std::vector<BlendCall> blend_calls;
// The callback receives host pointers, which are turned back into guest addresses so that they can
// be checked against the record layout.
void record_blend(void* out, void* in1, void* in2, float alpha) {
  blend_calls.push_back({qz_h2g(out), qz_h2g(in1), qz_h2g(in2), alpha});
}

TEST_F(SkinShims, BlendCallsTheCallbackForEveryNodeWithEachFramesOwnStride) {
  const GuestAddress out = func_004b6e10(3, 16);
  const GuestAddress in1 = func_004b6e10(3, 24);
  const GuestAddress in2 = func_004b6e10(3, 32);
  // Only the output record is given a callback, so the blend has to take it from there.
  s32(out + 0x40, qz_fn_h2g_sig(reinterpret_cast<void*>(&record_blend), "vpppx"));
  blend_calls.clear();
  EXPECT_EQ(func_004b7510(out, in1, in2, 0.25f), 1);
  ASSERT_EQ(blend_calls.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(blend_calls[i].out, out + 76 + 16 * i);
    EXPECT_EQ(blend_calls[i].in1, in1 + 76 + 24 * i);
    EXPECT_EQ(blend_calls[i].in2, in2 + 76 + 32 * i);
    EXPECT_EQ(blend_calls[i].alpha, 0.25f);
  }
  const GuestAddress empty = func_004b6e10(0, 16);
  // The callback is set here too, so the absence of calls comes from the output's count of 0,
  // although both inputs have three nodes.
  s32(empty + 0x40, g32(out + 0x40));
  blend_calls.clear();
  EXPECT_EQ(func_004b7510(empty, in1, in2, 0.5f), 1);
  EXPECT_TRUE(blend_calls.empty());
}

GuestAddress setter_interpolator = 0;
float setter_time = 0;
int32_t fake_time_setter(GuestAddress interpolator, float time) {
  setter_interpolator = interpolator;
  setter_time = time;
  return 77;
}

TEST_F(SkinShims, TimeSetterAdapterPassesTheInterpolatorFirst) {
  // The adapter finds the time setter under this guest address. It takes the time first while the
  // setter takes the interpolator first, and 77 shows that the setter's result is handed back.
  qz_fn_register_sig(0x4B74C0, reinterpret_cast<void*>(&fake_time_setter), "iix");
  const GuestAddress a = func_004b6e10(1, 8);
  EXPECT_EQ(func_003d5e40_typed(2.5f, qz_guest_ptr<SgtAnimInterpolator>(a)), 77);
  EXPECT_EQ(setter_interpolator, a);
  EXPECT_EQ(setter_time, 2.5f);
}

TEST_F(SkinShims, VersionAndEmptyCallback) {
  EXPECT_EQ(func_004ca510(), 0x37002);
  EXPECT_EQ(func_0048a790(), 0);
}

}  // namespace
