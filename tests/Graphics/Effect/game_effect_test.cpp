// The public effect-tree operations: create, share, restart, advance and queue at a layer, the
// placement conversions (Euler degrees, matrix pose, object matrix), colour and frame count, the
// clear of one draw layer, and destruction of trees that share nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/mdl_effect.h"
#include "effect_tree_fixture.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_math.h"

namespace {

using namespace efftree_test;
using epltest::EplImage;

// Kept as raw float bits because it is planted with a 32-bit guest write; tests that need the
// number turn it back with qzpc_ee_float.
constexpr uint32_t kPiOver180 = 0x3C8EFA35;

// The conversion the matrix pose is tested with: notes the matrix it is handed and leaves a
// quaternion made of its first row's first three elements and the fourth column's sum.
struct MatrixSeen {
  // A copy, so a test can still compare the matrix after the call that supplied it has returned.
  float m[16];
  int calls = 0;
};
// One static record shared by the conversion, which as a plain function has no other place to keep
// state, and the tests that read it. SetUp resets it for each test.
MatrixSeen& seen() {
  static MatrixSeen s;
  return s;
}
// The quaternion is left in VU0 register vf10, the same place the Euler test reads its result
// from. Summing the fourth column into q[3] makes an uncleared fourth element show up in the
// rotation: 7, -3, 2.5 and 1 would give 7.5 instead of 0.
void recording_matrix_to_quat(const float* m) {
  std::memcpy(seen().m, m, sizeof seen().m);
  ++seen().calls;
  float* q = qzpc_vu0.vf[10];
  q[0] = m[0], q[1] = m[1], q[2] = m[2], q[3] = m[3] + m[7] + m[11] + m[15];
}

class GameEffect : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp and gtest skips the test body, so no test touches guest
    // memory that was not set up.
    ASSERT_EQ(qz_guest_init(), 0);
    open_effect_guest();
    effQueueClearAll();
    // Written for each test because the Euler test finishes with a different factor in this word.
    qz_guest_write32(kEffDegreesToRadians, kPiOver180);
    seen() = MatrixSeen{};
  }
  void TearDown() override {
    mdlEffectUseMatrixToQuat(nullptr);
    sgtest::close_engine_base(false);
  }
  void* create(const EplImage& image) { return FUN_0034fcd0(qz_g2h(plant_image(image.build()))); }
  void* one_node_tree() {
    EplImage image;
    image.nodes = {node_of_kind()};
    return create(image);
  }
  static EffNodeHeader* h(void* tree) { return static_cast<EffNodeHeader*>(tree); }
  // Counts over the whole call log, which keeps growing until calls().clear(), so a test clears it
  // just before the step it wants to measure.
  static int count(uint32_t slot) {
    int n = 0;
    for (const Call& c : calls()) n += c.slot == slot;
    return n;
  }
  // Comparing bit patterns allows no tolerance and tells -0 from 0, which float equality would
  // not.
  static std::vector<uint32_t> bits(const float* v, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(qzpc_ee_bits(v[i]));
    return out;
  }
  // As a member it is constructed before SetUp and destroyed after TearDown, so its float mode
  // covers both as well as the test body.
  QzpcEeFloatModeScope mode_;
};

TEST_F(GameEffect, ANewTreeIsWhiteAtFrameZeroAndItsColourReadsBackAsSet) {
  void* tree = one_node_tree();
  ASSERT_NE(tree, nullptr);
  uint8_t rgba[4] = {};
  EXPECT_EQ(mdlEffectGetPackedColor(tree, rgba), 0xFFFFFFFFu);
  // The AND of the four bytes is 0xFF only if each of them is 0xFF.
  EXPECT_EQ(rgba[0] & rgba[1] & rgba[2] & rgba[3], 0xFF);
  EXPECT_EQ(mdlEffectGetFrameCount(tree), 0);
  const uint8_t colour[4] = {0x10, 0x20, 0x30, 0x40};
  mdlEffectSetPackedColor(tree, colour);
  // The packed value is the four bytes read as a little-endian word: 10 20 30 40 becomes
  // 0x40302010.
  EXPECT_EQ(mdlEffectGetPackedColor(tree, rgba), 0x40302010u);
  EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), std::vector<uint8_t>(colour, colour + 4));
  FUN_0034fcf0(tree);
}

TEST_F(GameEffect, QueueingDrawsNothingBeforeTheFirstAdvanceAndAfterARestart) {
  void* tree = one_node_tree();
  calls().clear();
  func_0034fd70(tree, 2);
  EXPECT_EQ(count(kEffSlotQueue), 0) << "a fresh tree queues nothing";
  FUN_0034fd30(tree);
  func_0034fd70(tree, 2);
  EXPECT_EQ(count(kEffSlotAdvance), 1);
  EXPECT_EQ(count(kEffSlotQueue), 1) << "after one advance it is drawn";
  EXPECT_EQ(mdlEffectGetFrameCount(tree), 1);

  calls().clear();
  // The tree stands at frame 1 here, so the queue call that follows would draw it if restart left
  // the counter alone.
  FUN_0034fd10(tree);
  func_0034fd70(tree, 2);
  EXPECT_EQ(count(kEffSlotReset), 1);
  EXPECT_EQ(count(kEffSlotQueue), 0) << "restart puts the frame counter back at 0";
  EXPECT_EQ(mdlEffectGetFrameCount(tree), 0);
  FUN_0034fcf0(tree);
}

TEST_F(GameEffect, AdvanceAndQueueSetsTheLayerAndLeavesItSet) {
  void* tree = one_node_tree();
  // Starts from a layer other than 5, so the 5 found below can only come from the call under test.
  kwlnSetDrawLayer(0);
  calls().clear();
  FUN_0034fdb0(tree, 5);
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(0x7CCA28), 5);
  // The order matters: queueing first would draw nothing, since the tree is still at frame 0 until
  // it is advanced.
  EXPECT_EQ(slots_of(calls()), (std::vector<uint32_t>{kEffSlotAdvance, kEffSlotQueue}));
  EXPECT_EQ(mdlEffectGetFrameCount(tree), 1);
  func_0034fd70(tree, 7);
  EXPECT_EQ(kwlnGetDrawLayer(), 7u);
  FUN_0034fcf0(tree);
}

TEST_F(GameEffect, EulerDegreesTurnThroughTheConsoleDegreesToRadiansWord) {
  // pi / 180, and a made-up factor that shows the word is the one read.
  for (const uint32_t factor : {kPiOver180, 0x3F000000u}) {
    qz_guest_write32(kEffDegreesToRadians, factor);
    void* tree = one_node_tree();
    mdlEffectSetEulerRotation(tree, 0.0f, 90.0f, 0.0f);
    // The expected value comes from the same conversion fed with radians worked out here. With the
    // factor 0.5, 90 degrees becomes 45, which a built-in pi / 180 could not produce.
    effMiscEulerToQuatVU(0.0f, 90.0f * qzpc_ee_float(factor), 0.0f);
    EXPECT_EQ(bits(h(tree)->rotation, 4), bits(qzpc_vu0.vf[10], 4)) << std::hex << factor;
    if (factor == kPiOver180) {
      // A quarter turn about y: (0, ±sin 45°, 0, cos 45°).
      EXPECT_EQ(h(tree)->rotation[0], 0.0f);
      EXPECT_NEAR(std::abs(h(tree)->rotation[1]), 0.70710677f, 1e-6f);
      EXPECT_NEAR(h(tree)->rotation[3], 0.70710677f, 1e-6f);
    }
    FUN_0034fcf0(tree);
  }
}

TEST_F(GameEffect, AMatrixPoseIgnoresTheFourthColumn) {
  mdlEffectUseMatrixToQuat(recording_matrix_to_quat);
  float plain[16] = {0.6f, 0.0f, -0.8f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.8f, 0.0f, 0.6f, 0.0f, 4.0f, 5.0f, 6.0f, 0.0f};
  float odd[16];
  std::memcpy(odd, plain, sizeof odd);
  // These are the only four elements that differ from plain, so any difference between the two
  // poses comes from the fourth column.
  odd[3] = 7.0f, odd[7] = -3.0f, odd[11] = 2.5f, odd[15] = 1.0f;

  std::vector<uint32_t> pose[2];
  const float* matrices[2] = {plain, odd};
  for (int i = 0; i < 2; ++i) {
    void* tree = one_node_tree();
    mdlEffectSetMatrixPose(tree, reinterpret_cast<const SgMatrix*>(matrices[i]));
    EXPECT_EQ(seen().calls, i + 1);
    // Both rounds compare with plain, so for odd even the 1 in the last element has to arrive as
    // 0.
    EXPECT_EQ(bits(seen().m, 16), bits(plain, 16)) << "the conversion gets the rows with their fourth elements 0";
    pose[i] = bits(h(tree)->position, 4);
    const std::vector<uint32_t> rotation = bits(h(tree)->rotation, 4);
    pose[i].insert(pose[i].end(), rotation.begin(), rotation.end());
    FUN_0034fcf0(tree);
  }
  EXPECT_EQ(pose[0], pose[1]);
  // Position first, from the fourth row, then the recorder's quaternion: the first row's 0.6, 0,
  // -0.8 and a column sum of 0.
  const float expected[8] = {4.0f, 5.0f, 6.0f, 0.0f, 0.6f, 0.0f, -0.8f, 0.0f};
  EXPECT_EQ(pose[0], bits(expected, 8));
}

TEST_F(GameEffect, TheObjectMatrixIsTheNormalisedRotationWithThePosition) {
  void* tree = one_node_tree();
  mdlEffectSetEulerRotation(tree, 0.0f, 90.0f, 0.0f);
  const float p[3] = {1.0f, -2.0f, 3.5f};
  mdlEffectSetChildPositionVec(tree, p);
  // A quaternion of twice unit length: the object matrix normalises it first.
  for (float& q : h(tree)->rotation) q *= 2.0f;
  SgMatrix out;
  // Filled with a non-zero pattern so that the zero fourth elements checked at the end must have
  // been written by the call.
  std::memset(&out, 0xAB, sizeof out);
  mdlEffectBuildObjectMatrix(tree, &out);
  SgMatrix basis{};
  float unit[4];
  // Halving undoes the doubling above, giving the unit quaternion the basis rows are built from.
  for (int i = 0; i < 4; ++i) unit[i] = h(tree)->rotation[i] * 0.5f;
  mdlEffectBuildBasisRows(&basis, unit);
  EXPECT_NEAR(out.right.x, basis.right.x, 1e-6f);
  EXPECT_NEAR(out.right.z, basis.right.z, 1e-6f);
  EXPECT_NEAR(out.at.x, basis.at.x, 1e-6f);
  EXPECT_NEAR(out.up.y, 1.0f, 1e-6f);
  EXPECT_NEAR(std::abs(out.right.z), 1.0f, 1e-6f) << "a quarter turn about y";
  EXPECT_EQ(out.pos.x, 1.0f);
  EXPECT_EQ(out.pos.y, -2.0f);
  EXPECT_EQ(out.pos.z, 3.5f);
  EXPECT_EQ(out.flags | out.pad1 | out.pad2 | out.pad3, 0u) << "fourth elements are written as 0";
  FUN_0034fcf0(tree);
}

TEST_F(GameEffect, ClearingALayerZeroesItsSevenHeadsInEveryTableOnly) {
  // Both arguments have 2 in their low 16 bits and must clear the same heads, so the bits above
  // those may not affect the choice of layer.
  for (const int32_t argument : {2, 0x10002}) {
    // Each head gets its own non-zero value, so a head cleared or overwritten by mistake is seen
    // at its index.
    for (uint32_t f = 0; f < kEffQueueFamilyCount; ++f)
      for (uint32_t i = 0; i < kEffLayerCount * kEffQueueSlotCount; ++i)
        qz_guest_write32(effQueueTable(f) + 4 * i, 0x1000 + i);
    FUN_00350080(argument);
    for (uint32_t f = 0; f < kEffQueueFamilyCount; ++f)
      for (uint32_t i = 0; i < kEffLayerCount * kEffQueueSlotCount; ++i)
        EXPECT_EQ(qz_guest_read32(effQueueTable(f) + 4 * i), i >= 14 && i <= 20 ? 0u : 0x1000 + i)
            << std::hex << argument << " table " << f << " head " << std::dec << i;
  }
}

TEST_F(GameEffect, TreesSharingNodesFreeEachKindObjectOnce) {
  // Taken before the first tree exists, so the count at the end has to cover the original and its
  // copy alike.
  const uint32_t live = sgtest::arena().live;
  EplImage image;
  image.nodes = {node_of_kind(), node_of_kind()};
  // Makes the second node refer to the first, the case in which a careless destroy would free one
  // object twice.
  image.nodes[1].sharedWith = 0;
  void* tree = create(image);
  void* copy = FUN_0034fd50(tree);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(h(copy)->count, 2);
  EXPECT_EQ(mdlEffectGetFrameCount(copy), 0);
  uint8_t rgba[4];
  EXPECT_EQ(mdlEffectGetPackedColor(copy, rgba), 0xFFFFFFFFu);
  calls().clear();
  // The original goes first, so the copy has to be destroyed correctly without it.
  FUN_0034fcf0(tree);
  FUN_0034fcf0(copy);
  // Counts frees per instance address. Two trees of two nodes give four distinct addresses, and a
  // count above 1 would be a double free.
  std::map<GuestAddress, int> freed;
  for (const Call& c : calls())
    if (c.slot == kEffSlotFree) ++freed[c.instance];
  EXPECT_EQ(freed.size(), 4u) << "two instances per tree";
  for (const auto& [instance, n] : freed) EXPECT_EQ(n, 1) << std::hex << instance;
  EXPECT_EQ(sgtest::arena().live, live) << "every kind object, node and root given back";
  EXPECT_EQ(sgtest::arena().bad_frees, 0u);
}

}  // namespace
