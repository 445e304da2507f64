// Animation control over real slots, hierarchies and interpolators: which ids exist, starting ids
// (no entry, placeholder, -1, the base matrix, UV slot, cues, attached models), durations and
// frames, setting a frame, speeds, and the look-at setters.
#include <cstring>

#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_setup.h"
#include "draw_fixture.h"

namespace mdltest {
namespace {

class Control : public Drawing {
 protected:
  // A ready model with a 4-node skeleton on slot 0 and the table {walk 1 s, walk 2 s, placeholder, 0};
  // entry 1's base matrix is moved up by 5; a UV table without materials.
  GuestAddress animated(uint16_t type = kMdlTypeEnemy) {
    const GuestAddress model = ready_model(type);
    MdlModel* m = mdl_at(model);
    h_ = chain(4);
    const GuestAddress t = table({walk_clip(4, 1.0f), walk_clip(4, 2.0f), kMdlPlaceholderMark, 0});
    qz_guest_ptr<MdlAnimEntry>(t + 16 + 80)->base.pos.y = 5.0f;
    m->slots[0].hierarchy = h_;
    m->slots[0].table = t;
    const GuestAddress uv = gblock(sizeof(MdlUvAnimTable) + 4 * sizeof(MdlUvAnimEntry));
    std::memset(qz_g2h(uv), 0, sizeof(MdlUvAnimTable) + 4 * sizeof(MdlUvAnimEntry));
    qz_guest_ptr<MdlUvAnimTable>(uv)->entries = uv + sizeof(MdlUvAnimTable);
    qz_guest_ptr<MdlUvAnimTable>(uv)->count = 4;
    uv_slot(m)->table = uv;
    return model;
  }
  static MdlUvAnimSlot* uv_slot(MdlModel* m) { return reinterpret_cast<MdlUvAnimSlot*>(m->uv_slot); }
  GuestAddress h_ = 0;
};

TEST_F(Control, AnIdExistsWithAnAnimationWordAndNegativeIdsWheneverATableExists) {
  const GuestAddress model = animated();
  MdlModel* m = mdl_at(model);
  struct Case {
    int32_t slot, id, has, placeholder;
  };
  const Case cases[] = {{0, 0, 1, 0}, {0, 2, 1, 1}, {0, 3, 0, 0}, {0, 4, 0, 0}, {0, -1, 1, 0},
                        {0, -7, 1, 0}, {1, 0, 0, 0}, {1, -1, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(mdlAnimHasEntry(m, c.slot, c.id), c.has) << c.slot << " " << c.id;
    EXPECT_EQ(mdlAnimEntryIsPlaceholder(m, c.slot, c.id), c.placeholder) << c.slot << " " << c.id;
  }
  // Slot 0 also counts the material-animation table's entries that have a list.
  const GuestAddress mat = gblock(8 + 2 * 8);
  std::memset(qz_g2h(mat), 0, 8 + 2 * 8);
  *qz_guest_ptr<MdlMatAnimTable>(mat) = {mat + 8, 2, 1};
  qz_guest_write32(mat + 8 + 8, 0x1234);  // entry 1 has a list, entry 0 none
  m->slots[0].table = 0;
  m->mat_anim_table = mat;
  EXPECT_EQ(mdlAnimHasEntry(m, 0, 1), 1);
  EXPECT_EQ(mdlAnimHasEntry(m, 0, 0), 0);
  EXPECT_EQ(mdlAnimHasEntry(m, 0, -3), 1);
  EXPECT_EQ(mdlAnimGetId(m, 0), -1);  // ids start at -1
  EXPECT_EQ(mdlAnim003185b0(m, 0), 1);
  EXPECT_EQ(mdlAnim003185b0(m, 1), 0);
  EXPECT_EQ(mdlAnimGetId(m, 1), -1);
}

TEST_F(Control, StartingAnIdWithoutAnEntryChangesNothing) {
  const GuestAddress model = animated();
  MdlModel* m = mdl_at(model);
  mdlAnimSet(m, 0, 1, 0, 1);
  const std::vector<uint8_t> before(static_cast<uint8_t*>(qz_g2h(model)), static_cast<uint8_t*>(qz_g2h(model)) + 1072);
  mdlAnimSet(m, 0, 3, 0, 0);   // entry without animation
  mdlAnimSet(m, 0, 9, 0, 0);   // past the table
  mdlAnimSet(m, 2, 0, 0, 0);   // a slot without a table
  // Slots outside 0 to 3 (here the words behind slot 3) are refused by every call.
  for (int32_t slot : {4, 5, -1}) {
    mdlAnimSet(m, slot, 0, 0, 0);
    mdlAnimSetSpeed(m, slot, 2.0f);
    mdlAnim00318770(m, slot, 3.0f);
    EXPECT_EQ(mdlAnimHasEntry(m, slot, 0), 0);
    EXPECT_EQ(mdlAnimGetId(m, slot), -1);
    EXPECT_EQ(mdlAnimGetCurrentFrame(m, slot), 0.0f);
  }
  EXPECT_EQ(std::memcmp(before.data(), qz_g2h(model), before.size()), 0);
}

TEST_F(Control, SlotZeroStartsTakeTheEntrysBaseMatrixOrTheIdentity) {
  const GuestAddress model = animated(), weapon = ready_model(kMdlTypeWeapon);
  MdlModel* m = mdl_at(model);
  mdl_at(weapon)->slots[0].table = table({walk_clip(1, 1.0f), walk_clip(1, 1.0f)});
  attach(model, 0, weapon);
  mdlAnimSet(m, 0, 1, 0, 1);
  EXPECT_EQ(m->base.pos.y, 5.0f);
  EXPECT_EQ(m->slots[0].anim_id, 1);
  EXPECT_EQ(m->slots[0].flags & kMdlSlotLoop, kMdlSlotLoop);
  EXPECT_EQ(uv_slot(m)->anim_id, 1);
  EXPECT_EQ(mdl_at(weapon)->slots[0].anim_id, 1);
  // A placeholder: identity base, the slot start still runs.
  m->slots[0].time = 0.7f;
  mdlAnimSet(m, 0, 2, 0, 0);
  EXPECT_EQ(m->base.pos.y, 0.0f);
  EXPECT_EQ(m->base.flags & 0x20003u, 0x20003u);
  EXPECT_EQ(m->slots[0].anim_id, 2);
  EXPECT_EQ(m->slots[0].time, 0.0f);
  // -1: identity base, and -1 reaches the UV slot, the slot and the attached model.
  mdlAnimSet(m, 0, 1, 0, 0);
  mdlAnimSet(m, 0, -1, 3, 0);
  EXPECT_EQ(m->base.pos.y, 0.0f);
  EXPECT_EQ(m->slots[0].anim_id, -1);
  EXPECT_EQ(uv_slot(m)->anim_id, -1);
  EXPECT_EQ(mdl_at(weapon)->slots[0].anim_id, -1);
  // A weapon still loading keeps its id.
  mdlAnimSet(m, 0, 0, 0, 0);
  mdl_at(weapon)->flags &= static_cast<uint16_t>(~kMdlFlagReady);
  mdlAnimSet(m, 0, 1, 0, 0);
  EXPECT_EQ(m->slots[0].anim_id, 1);
  EXPECT_EQ(mdl_at(weapon)->slots[0].anim_id, 0);
}

TEST_F(Control, SlotZeroStartsTheCuesUnlessFlag0x40) {
  const GuestAddress model = animated();
  MdlModel* m = mdl_at(model);
  m->slots[0].table = table({walk_clip(4, 1.0f), 0, 0, 0, walk_clip(4, 1.0f)});
  const GuestAddress bank = gblock(sizeof(MdlCueBank));
  *qz_guest_ptr<MdlCueBank>(bank) = MdlCueBank{3, 1, kMdlTypeEnemy, 40, kMdlTypeEnemy, kMdlCueReady, 0, {}};
  MdlCueBlock* cues = reinterpret_cast<MdlCueBlock*>(m->cues);
  cues->bank = bank;
  cues->flags |= kMdlCueAnimCues;
  mdl_calls().boss_index = [](int32_t) { return -1; };
  mdl_calls().bank_ready = [](int32_t) { return 1; };
  mdlAnimSet(m, 0, 4, 6, 0x40);
  EXPECT_EQ(cues->se_countdown, -1);
  mdlAnimSet(m, 0, 4, 6, 0);
  EXPECT_EQ(cues->se_countdown, 6);
  EXPECT_EQ(cues->last_anim, 4);
}

TEST_F(Control, DurationsAndFramesAreSecondsOverTheFrameTime) {
  const GuestAddress model = animated();
  MdlModel* m = mdl_at(model);
  EXPECT_EQ(mdlAnimGetDurationInFrame(m, 0), 0.0f);  // id -1
  EXPECT_EQ(mdlAnimGetCurrentFrame(m, 0), 0.0f);
  mdlAnimSet(m, 0, 1, 0, 1);
  EXPECT_NEAR(mdlAnimGetDurationInFrame(m, 0), 60.0f, 1e-4);
  EXPECT_NEAR(mdlAnimGetDurationInFrameById(m, 0, 0), 30.0f, 1e-4);
  // Ids whose entry plays nothing have no duration (a placeholder, an empty entry, outside).
  for (int32_t id : {2, 3, 4, -1}) EXPECT_EQ(mdlAnimGetDurationInFrameById(m, 0, id), 0.0f) << id;
  EXPECT_EQ(mdlAnimGetDurationInFrameById(m, 1, 0), 0.0f);  // no hierarchy
  // Jumping to frame 15 sets the interpolator at once and the slot's time on the next update.
  m->slots[0].speed = 0.0f;
  mdlAnim00318770(m, 0, 15.0f);
  const GuestAddress interp = H(h_).interpolator;
  EXPECT_EQ(I(interp).current_time, 15.0f * kMdlFrameDuration);
  EXPECT_EQ(m->slots[0].flags & kMdlSlotTimeSet, kMdlSlotTimeSet);
  mdlUpdate(m);
  EXPECT_EQ(m->slots[0].flags & kMdlSlotTimeSet, 0);
  EXPECT_NEAR(mdlAnimGetCurrentFrame(m, 0), 15.0f, 1e-5);
  // On a placeholder nothing is set but the UV slot's time.
  mdlAnimSet(m, 0, 2, 0, 0);
  mdlAnim00318770(m, 0, 3.0f);
  EXPECT_EQ(m->slots[0].flags & kMdlSlotTimeSet, 0);
}

TEST_F(Control, SpeedOnSlotZeroAlsoSetsTheUvSpeedAndReachesAttachedModelsOnTheNextUpdate) {
  const GuestAddress model = animated(), weapon = ready_model(kMdlTypeWeapon);
  MdlModel* m = mdl_at(model);
  attach(model, 2, weapon);
  mdlAnimSetSpeed(m, 0, 0.5f);
  EXPECT_EQ(m->slots[0].speed, 0.5f);
  EXPECT_EQ(uv_slot(m)->speed, 0.5f);
  EXPECT_EQ(mdl_at(weapon)->slots[0].speed, 1.0f);
  mdlUpdate(m);
  EXPECT_EQ(mdl_at(weapon)->slots[0].speed, 0.5f);
  EXPECT_EQ(uv_slot(mdl_at(weapon))->speed, 0.5f);
  mdlAnimSetSpeed(m, 1, 2.0f);  // other slots leave the UV speed alone
  EXPECT_EQ(m->slots[1].speed, 2.0f);
  EXPECT_EQ(uv_slot(m)->speed, 0.5f);
}

TEST_F(Control, LookAtSettersWriteSlotZerosFlagsAndFields) {
  const GuestAddress model = ready_model();
  MdlModel* m = mdl_at(model);
  const MdlLookBlock& look = m->slots[0].look;
  EXPECT_EQ(mdlLookAtIsActive(m), 0);
  const float v[3] = {1, 2, 3};
  mdlLookAtSetTargetPosXYZCS(m, v);
  EXPECT_EQ(look.flags, kMdlLookCamera);
  mdlLookAtDisableTarget(m);
  EXPECT_EQ(look.flags, kMdlLookCamera | kMdlLookRelease);
  mdlLookAtSetTargetPosXYZ(m, v);  // camera space and release both cleared
  EXPECT_EQ(look.flags, kMdlLookWorld);
  EXPECT_EQ(look.target[2], 3.0f);
  EXPECT_EQ(mdlLookAtIsActive(m), 1);
  mdlLookAtSetFlags(m, 0x1000 | kMdlLookWorld);
  mdlLookAtSetTargetPosXY(m, 10.0f, 20.0f);  // other bits stay
  EXPECT_EQ(mdlLookAtGetFlags(m), 0x1000 | kMdlLookAngles);
  EXPECT_EQ(look.target[1], 20.0f);
  mdl003191b0(m);
  EXPECT_EQ(look.flags & kMdlLookReseed, kMdlLookReseed);
  mdlLookAtSetBlendRotFactor(m, 0.5f);
  mdlLookAtSetMaxAngles(m, 30.0f, 40.0f);
  EXPECT_EQ(look.blend, 0.5f);
  EXPECT_EQ(look.limit1, 30.0f);
  EXPECT_EQ(look.limit2, 40.0f);
  // While look-at is active the update copies the model scale into the target scale.
  const float s[3] = {9, 9, 9};
  mdlLookAtSetTargetScale(m, s);
  EXPECT_EQ(look.scale[0], 9.0f);
  m->scale[0] = 2.0f;
  mdlUpdate(m);
  EXPECT_EQ(look.scale[0], 2.0f);
  EXPECT_EQ(look.scale[1], 1.0f);
}

}  // namespace
}  // namespace mdltest
