// The event effect table: loading one entry a frame, the sixteen effect slots over a scene of real
// resource records (effect trees made by a recording stand-in), and the removal of the placed npcs.
#include "event_fixture.h"

#include "Event/mt_misc.h"
#include "Scene/scene_calls.h"

using namespace event_test;

namespace {

// Log of tree creations and deletions in call order. It outlives a single test, so SetUp empties
// it, and a test clears it again before a step it wants to see alone.
std::vector<std::string> sTrees;
// The image pointer itself serves as the tree, so the create and destroy lines of one effect carry
// the same number and can be paired.
void* eff_create(const void* image) {
  sTrees.push_back("create " + std::to_string(qz_h2g(image)));
  return const_cast<void*>(image);
}
void eff_destroy(void* tree) { sTrees.push_back("destroy " + std::to_string(qz_h2g(tree))); }
void eff_ignore(void*, float) {}
void eff_ignore_position(void*, const float*) {}

class EffectTableTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    with_resource_manager();
    calls_ = scene_default_calls();
    calls_.eff_create = eff_create;
    calls_.eff_destroy = eff_destroy;
    calls_.eff_set_scale = eff_ignore;
    calls_.eff_set_child_position = eff_ignore_position;
    // The call table is a member because the scene is given its address; it has to stay in place
    // until TearDown passes null.
    MT_Scene_UseCalls(&calls_);
    sTrees.clear();
    table_ = evtEffectTableCreate();
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    MT_Scene_UseCalls(nullptr);
    EventTest::TearDown();
  }
  EvtEffectTable* table_ = nullptr;
  SceneCalls calls_{};
};

TEST_F(EffectTableTest, TheTableLoadsOneEntryAFrameAndIsAccountedInItsCategory) {
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolEffect], 400);
  EXPECT_EQ(evtEffectTableUpdateLoad(table_), 1);  // not loading
  // With a count of 3 and the sequence reset, three calls answer 0, the fourth answers 1, and a
  // further call still answers 1.
  table_->count = 3;
  evtEffectSequenceReset(table_);
  std::vector<int32_t> answers;
  for (int i = 0; i < 5; ++i) answers.push_back(evtEffectTableUpdateLoad(table_));
  EXPECT_EQ(answers, (std::vector<int32_t>{0, 0, 0, 1, 1}));
  EXPECT_EQ(table_->state, 2);
  evtEffectTableRelease(table_);
  // A null table is accepted and leaves the byte count as it is.
  evtEffectTableRelease(nullptr);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolEffect], 0);
}

TEST_F(EffectTableTest, SlotSCreatesEffectResourceTwoHundredPlusSAndReplacesItsOldOne) {
  table_->count = 2;
  table_->entries[0].image = 0x1E09000;
  table_->entries[1].image = 0x1E0A000;
  mtMiscSetSlotRes(table_, 5, 0, 1);
  const uint32_t first = mtMiscGetSlotRes(table_, 5);
  // The type sits above ten index bits: 6 * 1024 + 200 + 5 = 6349.
  EXPECT_EQ(first, (6u << 10) | 205);
  SceneRes* r = MT_Scene_GetRes(first);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->flags & kResFlagActive, 0u);
  EXPECT_EQ(res_byte(r, scene_res::kEffectDrawMode), 1);
  mtMiscSetSlotRes(table_, 5, 1, 0);  // the old resource goes first
  EXPECT_EQ(sTrees, (std::vector<std::string>{"create " + std::to_string(0x1E09000), "destroy " + std::to_string(0x1E09000),
                                               "create " + std::to_string(0x1E0A000)}));
  EXPECT_EQ(mtMiscGetSlotRes(table_, 5), first);  // the same number, made again
  // Slots outside 0..15 and entries outside the count do nothing.
  sTrees.clear();
  mtMiscSetSlotRes(table_, 16, 0, 0);
  mtMiscSetSlotRes(table_, -1, 0, 0);
  mtMiscSetSlotRes(table_, 0, 2, 0);
  EXPECT_TRUE(sTrees.empty());
  EXPECT_EQ(mtMiscGetSlotRes(table_, 16), 0u);
  mtMiscSetSlotRes(table_, 15, 1, 0);
  EXPECT_EQ(mtMiscGetSlotRes(table_, 15), (6u << 10) | 215);
}

TEST_F(EffectTableTest, ClearingDeletesOnlyResourcesThatStillExist) {
  table_->count = 1;
  table_->entries[0].image = 0x1E09000;
  mtMiscSetSlotRes(table_, 0, 0, 0);
  mtMiscSetSlotRes(table_, 1, 0, 0);
  // Slot 1 now keeps the number of a resource that is gone. The log is cleared after this, so the
  // single destroy line expected below belongs to slot 0, while both slots still end at 0.
  MT_Scene_DestroyRes(mtMiscGetSlotRes(table_, 1));  // deleted elsewhere
  sTrees.clear();
  mtMiscClearAllSlotRes(table_);
  EXPECT_EQ(sTrees, std::vector<std::string>{"destroy " + std::to_string(0x1E09000)});
  for (int s = 0; s < 16; ++s) EXPECT_EQ(table_->slots[s], 0) << s;
  // Without a current scene nothing is touched.
  mtMiscSetSlotRes(table_, 3, 0, 0);
  // With the scene word at 0 a lookup answers 0 although the slot still holds its number, and
  // clearing the slot leaves that number in place.
  qz_guest_write32(kSceneInfoWord, 0);
  EXPECT_EQ(mtMiscGetSlotRes(table_, 3), 0u);
  mtMiscClearSlotRes(table_, 3);
  EXPECT_NE(table_->slots[3], 0);
}

TEST_F(EffectTableTest, ThePlacedNpcsAreDeletedWhenTheyExist) {
  make_res(kResModelNpc, 901);
  make_res(kResModelNpc, 903);
  FUN_00397450();
  // 0xF85 is 3 * 1024 + 901 and 0xF87 is 3 * 1024 + 903: the call removes the first and must leave
  // the second alone.
  EXPECT_EQ(MT_Scene_GetRes(0xF85), nullptr);
  EXPECT_NE(MT_Scene_GetRes(0xF87), nullptr);
}

}  // namespace
