// The model record: defaults, the per-type lists and search, and the accessors.
#include "model_fixture.h"

namespace mdltest {
namespace {

// Adds nothing to Models except a suite name of its own. Records live in guest memory, so the
// tests hold guest addresses and view them through mdl_at, while several accessors take the host
// pointer instead.
class ModelRecord : public Models {};

// Samples the diagonal, one other rotation element and one position element. The flags must hold
// every bit of 0x20003; further bits are allowed.
void expect_identity(const SgMatrix& m) {
  EXPECT_EQ(m.right.x, 1.0f);
  EXPECT_EQ(m.up.y, 1.0f);
  EXPECT_EQ(m.at.z, 1.0f);
  EXPECT_EQ(m.right.y, 0.0f);
  EXPECT_EQ(m.pos.x, 0.0f);
  EXPECT_EQ(m.flags & 0x20003u, 0x20003u);
}

TEST_F(ModelRecord, ANewRecordHasItsDefaultsAndIsTheNewestOfItsType) {
  const GuestAddress a = mdlInit(kMdlTypeNpc, 14);
  ASSERT_NE(a, 0u);
  // Looks at the latest allocation, so the record itself must be the last block that mdlInit
  // takes.
  EXPECT_EQ(arena().hints.back(), kMdlHint);
  EXPECT_EQ(arena().sizes.back(), 1072u);
  const MdlModel& m = *mdl_at(a);
  EXPECT_EQ(m.type, kMdlTypeNpc);
  EXPECT_EQ(m.id, 14);
  EXPECT_EQ(m.flags, 0x0118);
  EXPECT_EQ(std::vector<uint8_t>(m.colour, m.colour + 4), std::vector<uint8_t>(4, 255));
  EXPECT_EQ(std::vector<uint8_t>(m.effect_colour, m.effect_colour + 4), std::vector<uint8_t>(4, 255));
  EXPECT_EQ(m.effect_layer, 2);
  for (const MdlAttachSlot& s : m.attach) EXPECT_EQ(s.helper, -1);
  expect_identity(m.matrix);
  expect_identity(m.base);
  EXPECT_EQ(m.scale[0], 1.0f);
  EXPECT_EQ(m.scale[2], 1.0f);
  EXPECT_EQ(m.alpha_word, 0x44u);
  EXPECT_EQ(m.test_word, 0x717FBu);
  EXPECT_EQ(m.clump, 0u);
  for (const MdlAnimSlotState& s : m.slots) {
    EXPECT_EQ(s.anim_id, -1);
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.speed, 1.0f);
    EXPECT_EQ(s.fade_progress, 1.0f);
    EXPECT_EQ(s.look.q[3], 1.0f);
  }
  // UV slot, shadow block and sound-cue block.
  EXPECT_EQ(m.uv_slot[2], 1);
  // This and the reads at 1016 go by byte offset and pin the record's layout. Masking with 0xFFFF
  // keeps the low halfword, which holds -1 as a 16-bit value.
  EXPECT_EQ(qz_guest_read32(a + 872) & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(m.shadow.strength, 0xA0);
  EXPECT_EQ(qz_guest_read32(a + 1016 + 28), 0xFFFFFFFFu);
  EXPECT_EQ(qz_guest_read32(a + 1016 + 12) & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(mdl_list_head(kMdlTypeNpc), a);
  // Previous leads to the older model and next to the newer one; both are null because this is the
  // only model of its type.
  EXPECT_EQ(m.previous, 0u);
  EXPECT_EQ(m.next, 0u);
}

TEST_F(ModelRecord, SearchFindsTheNewestOfOneTypeAndIdAndAfterItsUnlinkTheOlder) {
  const GuestAddress older = mdlInit(kMdlTypeEnemy, 7);
  const GuestAddress other = mdlInit(kMdlTypeEnemy, 8);
  const GuestAddress newer = mdlInit(kMdlTypeEnemy, 7);
  mdlInit(kMdlTypeWeapon, 7);  // another type
  EXPECT_EQ(mdl_at(newer)->previous, other);
  EXPECT_EQ(mdl_at(other)->next, newer);
  // Two models share id 7. The search starts at the list head, which is the newest model, so the
  // later one hides the earlier one.
  EXPECT_EQ(mdlSearch(kMdlTypeEnemy, 7, 0), newer);
  EXPECT_EQ(mdlSearch(kMdlTypeEnemy, 8, 0), other);
  EXPECT_EQ(mdlSearch(kMdlTypeEnemy, 9, 0), 0u);
  EXPECT_EQ(mdlSearch(kMdlTypeSemblan, 7, 0), 0u);
  // Unlinking the head makes its older neighbour the new head and clears that neighbour's next
  // link.
  mdl_list_unlink(newer);
  EXPECT_EQ(mdlSearch(kMdlTypeEnemy, 7, 0), older);
  EXPECT_EQ(mdl_list_head(kMdlTypeEnemy), other);
  EXPECT_EQ(mdl_at(other)->next, 0u);
  // Unlinking from the middle joins the neighbours.
  const GuestAddress newest = mdlInit(kMdlTypeEnemy, 9);
  mdl_list_unlink(other);
  EXPECT_EQ(mdl_at(newest)->previous, older);
  EXPECT_EQ(mdl_at(older)->next, newest);
}

TEST_F(ModelRecord, TheMaskFindsOnlyModelsSharingAFlag) {
  const GuestAddress ready = mdlInit(kMdlTypeSymbol, 1);
  mdl_at(ready)->flags |= kMdlFlagReady;
  const GuestAddress loading = mdlInit(kMdlTypeSymbol, 1);
  mdl_at(loading)->load_stream = 0x1234;
  // A mask of 0 accepts any model, so the newest is found even though it is not ready. With the
  // ready flag as mask, the search passes over it to the older one.
  EXPECT_EQ(mdlSearch(kMdlTypeSymbol, 1, 0), loading);
  EXPECT_EQ(mdlSearch(kMdlTypeSymbol, 1, kMdlFlagReady), ready);
  EXPECT_EQ(mdlSearch(kMdlTypeSymbol, 1, kMdlFlagCopyPending), 0u);
  EXPECT_EQ(mdlGetClump(loading), 0u);
}

TEST_F(ModelRecord, ATypeOfTwelveOrMoreGetsNoModelAndWritesNoWordPastTheTable) {
  // The table has twelve 4-byte heads, so type 12 would land on byte 48. The pattern there makes a
  // stray write visible.
  qz_guest_write32(kMdlListTable + 48, 0xA5A5A5A5);
  const uint32_t allocations = arena().allocations;
  for (uint16_t type : {uint16_t(12), uint16_t(13), uint16_t(0xFFFF)}) {
    EXPECT_EQ(mdlInit(type, 1), 0u) << type;
    EXPECT_EQ(mdlSearch(type, 1, 0), 0u) << type;
  }
  // The type is checked before any memory is taken, so a refused model leaves nothing to release.
  EXPECT_EQ(arena().allocations, allocations);
  EXPECT_EQ(qz_guest_read32(kMdlListTable + 48), 0xA5A5A5A5u);
  // Type 11 is the last that has a list.
  EXPECT_NE(mdlInit(kMdlTypeFacility, 1), 0u);
}

TEST_F(ModelRecord, ClearingTheListTailsZeroesTheTwelveWordsOnly) {
  // Fills one word more than the table holds; the thirteenth must keep 0x1000 + 12 = 0x100C.
  for (uint32_t i = 0; i < 13; ++i) qz_guest_write32(kMdlListTable + 4 * i, 0x1000 + i);
  mdlClearListTails();
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(qz_guest_read32(kMdlListTable + 4 * i), 0u) << i;
  EXPECT_EQ(qz_guest_read32(kMdlListTable + 48), 0x100Cu);
}

TEST_F(ModelRecord, ColourFlagsAndEffectLayerAccessors) {
  const GuestAddress a = mdlInit(kMdlTypePlayer, 1);
  void* m = qz_g2h(a);
  const uint8_t rgba[4] = {10, 20, 30, 40};
  mdlSetColor(m, rgba);
  // The getter returns the address of the record's own bytes and not a copy, so writing through it
  // changes the model.
  EXPECT_EQ(mdlGetColor(m), mdl_at(a)->colour);
  EXPECT_EQ(std::vector<uint8_t>(mdlGetColor(m), mdlGetColor(m) + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
  mdlSetSpecialTransparency(m);
  mdlEnableFullShadow(a);
  // The two bits come on top of the default 0x0118, which makes 0x0139, and clearing them must
  // leave the defaults alone.
  EXPECT_EQ(mdl_at(a)->flags, 0x0118 | 0x0020 | 0x0001);
  mdlClearSpecialTransparency(m);
  mdlDisableFullShadow(a);
  EXPECT_EQ(mdl_at(a)->flags, 0x0118);
  // The matrix is the first member of the record, so both share one address.
  EXPECT_EQ(static_cast<void*>(mdlGetMatrix(m)), m);
  // The effect layer reaches models attached in an owning slot, one level deep.
  const GuestAddress child = mdlInit(kMdlTypeWeapon, 1), grandchild = mdlInit(kMdlTypeWeapon, 2),
                     loose = mdlInit(kMdlTypeWeapon, 3);
  // The first member of the slot marks ownership: 1 passes the layer on to the child, 0 does not.
  // The grandchild hangs in an owning slot too, yet keeps the default layer 2.
  mdl_at(a)->attach[0] = {1, {}, child, -1};
  mdl_at(a)->attach[1] = {0, {}, loose, -1};  // not owned
  mdl_at(child)->attach[0] = {1, {}, grandchild, -1};
  mdlSetEffectLayer(a, 5);
  EXPECT_EQ(mdl_at(a)->effect_layer, 5);
  EXPECT_EQ(mdl_at(child)->effect_layer, 5);
  EXPECT_EQ(mdl_at(grandchild)->effect_layer, 2);
  EXPECT_EQ(mdl_at(loose)->effect_layer, 2);
}

TEST_F(ModelRecord, ScaleIsRecordedAndAppliedToTheModelMatrix) {
  const GuestAddress a = mdlInit(kMdlTypePlayer, 1);
  const float s[3] = {2.0f, 3.0f, 4.0f};
  mdlScale(qz_g2h(a), s, 0);
  const MdlModel& m = *mdl_at(a);
  EXPECT_EQ(m.scale[0], 2.0f);
  EXPECT_EQ(m.scale[2], 4.0f);
  EXPECT_EQ(m.matrix.right.x, 2.0f);
  EXPECT_EQ(m.matrix.up.y, 3.0f);
  EXPECT_EQ(m.matrix.at.z, 4.0f);
  const float t[3] = {1.0f, 0.0f, 0.0f};
  // Mode 2 applies the translation after the scale already in the matrix, so x becomes 1. Applied
  // before the scale it would become 1 × 2 = 2.
  mdlTranslate(qz_g2h(a), t, 2);
  EXPECT_EQ(m.matrix.pos.x, 1.0f);
}

}  // namespace
}  // namespace mdltest
