// The kind table reached for every kind: one node of each of the 32 kinds is made from node data
// through its create slot, and each of its 13 slots is called through the table, the six core
// setters and steps through the kind-object helpers. Kinds with handlers answer on every slot
// their row fills and on no other; the empty kinds' nodes get instance 0 and reach only the
// empty handlers.
#include <gtest/gtest.h>

#include <set>

#include "effect_console_data.h"
#include "effect_tree_fixture.h"

namespace {

using efftest::fake_instance;
using efftest::kind_calls;

class KindTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    efftree_test::open_effect_guest();
    efftest::plant_kind_table();
  }
  void TearDown() override { sgtest::close_engine_base(false); }
  static const efftest::KindRow* row_of(uint32_t kind) {
    for (const efftest::KindRow& r : efftest::kKindRows)
      if (r.kind == kind) return &r;
    return nullptr;
  }
  QzpcEeFloatModeScope mode_;
};

TEST_F(KindTable, OneNodeOfEachKindReachesEverySlotThroughTheTable) {
  constexpr GuestAddress kData = 0x6FB000;
  static float v[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  for (uint32_t kind = 0; kind < kEffKindCount; ++kind) {
    SCOPED_TRACE(kind);
    std::memset(qz_g2h(kData), 0, kEffNodeDataHead);
    EffNodeData* d = qz_guest_ptr<EffNodeData>(kData);
    d->kind = static_cast<uint16_t>(kind);
    d->variant = 5;
    d->subtype = -6;
    kind_calls().clear();
    const GuestAddress ko = FUN_00324680(kData);
    ASSERT_NE(ko, 0u);
    EffNodeKind* k = qz_guest_ptr<EffNodeKind>(ko);
    EXPECT_EQ(k->tag, kEffKindTag);
    EXPECT_EQ(k->kind, kind);
    EXPECT_EQ(k->variant, 5);
    EXPECT_EQ(k->subtype, -6);
    const efftest::KindRow* row = row_of(kind);
    EXPECT_EQ(k->instance, row ? fake_instance(kind) : 0u);
    const GuestAddress instance = k->instance;
    FUN_00324930(ko);
    FUN_00324990(ko);
    FUN_003249e0(ko);
    FUN_00324a30(ko, v);
    FUN_00324a90(ko, 2.5f);
    FUN_00324af0(ko, 0x11223344u);
    eff_kind_advance_and_queue(kind, instance);
    eff_kind_share_resource(kind, instance, 0x1234);
    eff_kind_set_rotation(kind, instance, v);
    eff_kind_set_scale_vector(kind, instance, v, k);
    const GuestAddress twin = FUN_00324870(ko);
    ASSERT_NE(twin, 0u);
    EXPECT_EQ(qz_guest_ptr<EffNodeKind>(twin)->instance, row ? fake_instance(kind) : 0u);
    FUN_00324740(twin);
    FUN_00324740(ko);

    std::set<uint32_t> want, seen;
    if (row)
      for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
        if (!(row->empty & efftest::bit(s))) want.insert(s);
    int frees = 0;
    for (const efftest::KindCall& c : kind_calls()) {
      EXPECT_EQ(c.kind, kind);
      seen.insert(c.slot);
      if (c.slot != kEffSlotCreate) {
        EXPECT_EQ(c.a, instance) << "slot " << c.slot;
      }
      if (c.slot == kEffSlotFree) ++frees;
      if (c.slot == kEffSlotSetScale) {
        EXPECT_EQ(c.f, 2.5f);
      }
      if (c.slot == kEffSlotSetColor) {
        EXPECT_EQ(c.b, 0x11223344u);
        EXPECT_EQ(c.c, ko) << "the kind object";
      }
      if (c.slot == kEffSlotSetPosition) {
        EXPECT_EQ(c.c, ko) << "the kind object";
      }
      if (c.slot == kEffSlotShareResource) {
        EXPECT_EQ(c.b, 0x1234u);
      }
    }
    EXPECT_EQ(seen, want);
    EXPECT_EQ(frees, row ? 2 : 0);  // the node's and its clone's instance
  }
}

}  // namespace
