// Effect kind dispatch: every call goes through the kind table planted in guest memory, empty
// kinds reach the five empty handlers, empty optional slots are skipped, the setters get the node's
// kind object, and the registry's adapters reconcile a kind's own signature with the call site's.
#include <gtest/gtest.h>

#include "Graphics/Effect/eff_kind.h"
#include "effect_console_data.h"
#include "platform/runtime/ee_float.h"

namespace {

using efftest::fake_instance;
using efftest::kind_calls;

class EffKind : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    efftest::plant_kind_table();
  }
  QzpcEeFloatModeScope mode_;
  // A node's kind object and data: guest records.
  void* kind_object_ = qz_g2h(0x6FA000);
  void* node_data_ = qz_g2h(0x6FA100);
};

TEST_F(EffKind, AnEmptyKindNodeGetsInstanceZeroAndItsFreeIsSkipped) {
  for (uint32_t kind : {0u, 3u, 25u}) {
    const GuestAddress instance = eff_kind_create(kind, node_data_);
    EXPECT_EQ(instance, 0u);
    eff_kind_advance(kind, instance);
    eff_kind_queue(kind, instance);
    eff_kind_reset(kind, instance);
    const float v[4] = {1, 2, 3, 1};
    eff_kind_set_position(kind, instance, v, kind_object_);
    eff_kind_set_rotation(kind, instance, v);
    eff_kind_set_scale(kind, instance, 2.0f);
    eff_kind_set_scale_vector(kind, instance, v, kind_object_);
    eff_kind_set_color(kind, instance, 0xFFFFFFFF, kind_object_);
    eff_kind_free(kind, instance);
    EXPECT_EQ(eff_kind_clone(kind, 0x1234), 0u);
  }
  EXPECT_TRUE(kind_calls().empty());
  // The words are the console data's, named in the registry by their production rows.
  EXPECT_EQ(eff_kind_slot_word(3, kEffSlotFree), 0x324630u);
  EXPECT_EQ(eff_kind_slot_word(3, kEffSlotSetColor), 0x324670u);
}

TEST_F(EffKind, EachSlotIsCalledWithTheCallSitesArguments) {
  const uint32_t kind = 1;
  const GuestAddress instance = eff_kind_create(kind, node_data_);
  EXPECT_EQ(instance, fake_instance(kind));
  eff_kind_advance(kind, instance);
  eff_kind_queue(kind, instance);
  eff_kind_reset(kind, instance);
  static float v[4] = {1, 2, 3, 1};
  eff_kind_set_position(kind, instance, v, kind_object_);
  eff_kind_set_rotation(kind, instance, v);
  eff_kind_set_scale(kind, instance, 2.5f);
  eff_kind_set_scale_vector(kind, instance, v, kind_object_);  // slot 11 is empty for kind 1
  eff_kind_set_color(kind, instance, 0x80402010, kind_object_);
  EXPECT_EQ(eff_kind_clone(kind, instance), fake_instance(kind));
  eff_kind_free(kind, instance);
  eff_kind_free(kind, 0);  // no instance, no call
  const GuestAddress ko = qz_h2g(kind_object_), vg = qz_h2g(v);
  const std::vector<std::array<uint32_t, 4>> want = {
      {kEffSlotCreate, qz_h2g(node_data_), 0, 0}, {kEffSlotAdvance, instance, 0, 0},
      {kEffSlotQueue, instance, 0, 0},           {kEffSlotReset, instance, 0, 0},
      {kEffSlotSetPosition, instance, vg, ko},   {kEffSlotSetRotation, instance, vg, 0},
      {kEffSlotSetScale, instance, 0, 0},        {kEffSlotSetColor, instance, 0x80402010, ko},
      {kEffSlotClone, instance, 0, 0},           {kEffSlotFree, instance, 0, 0},
  };
  ASSERT_EQ(kind_calls().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& c = kind_calls()[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.slot, want[i][0]);
    EXPECT_EQ(c.a, want[i][1]);
    if (c.slot == kEffSlotSetPosition || c.slot == kEffSlotSetRotation || c.slot == kEffSlotSetColor) {
      EXPECT_EQ(c.b, want[i][2]);
    }
    if (c.slot == kEffSlotSetPosition || c.slot == kEffSlotSetColor) {
      EXPECT_EQ(c.c, want[i][3]) << "the kind object";
    }
    if (c.slot == kEffSlotSetScale) {
      EXPECT_EQ(c.f, 2.5f);
    }
  }
}

TEST_F(EffKind, EmptyOptionalSlotsAreSkipped) {
  static float v[4] = {1, 2, 3, 1};
  // Kind 21 leaves the position setter empty; kind 2 the scale vector.
  eff_kind_set_position(21, fake_instance(21), v, kind_object_);
  eff_kind_set_scale_vector(2, fake_instance(2), v, kind_object_);
  EXPECT_TRUE(kind_calls().empty());
  EXPECT_EQ(eff_kind_slot(21, kEffSlotSetPosition, qz_fn_sig_parse("iipp")), nullptr);
  // A kind number beyond the table is an empty kind.
  EXPECT_EQ(eff_kind_slot_word(32, kEffSlotCreate), 0u);
  EXPECT_EQ(eff_kind_create(40, node_data_), 0u);
  eff_kind_advance(40, 1);
  EXPECT_TRUE(kind_calls().empty());
}

TEST_F(EffKind, AnAdapterTurnsAPointerCreateIntoTheCallSitesAddress) {
  // Kind 10's create takes the node data and returns its instance as host pointers.
  EXPECT_EQ(eff_kind_create(10, node_data_), fake_instance(10));
  ASSERT_EQ(kind_calls().size(), 1u);
  EXPECT_EQ(kind_calls()[0].a, qz_h2g(node_data_));
}

}  // namespace
