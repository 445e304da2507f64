// The town map's models inside a visit: the travel animation table, the twelve models made from
// the archive's first entries, their loading poll, what each state draws, the light set-up around
// the camera update and its restore, and the marker's travel with its speed-up and arrival.
#include "lmap_fixture.h"

namespace lmap_test {
namespace {

using Calls = std::vector<std::string>;

bool has(const Calls& c, const std::string& s) { return std::find(c.begin(), c.end(), s) != c.end(); }
Calls starting(const Calls& c, const std::string& prefix) {
  Calls out;
  for (const std::string& s : c)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

TEST(LmapModelAnim, TheMarkersAnimationKTravelsToTheKthOtherPlaceInIdOrder) {
  const int table[6][6] = {{0, 1, 2, 3, 4, 5}, {1, 0, 2, 3, 4, 5}, {1, 2, 0, 3, 4, 5},
                           {1, 2, 3, 0, 4, 5}, {1, 2, 3, 4, 0, 5}, {1, 2, 3, 4, 5, 0}};
  for (int f = 0; f < 6; ++f)
    for (int t = 0; t < 6; ++t) EXPECT_EQ(W_Misc_GetLmapModelTransitionAnim(f, t), table[f][t]) << f << "->" << t;
  EXPECT_EQ(W_Misc_GetLmapModelTransitionAnim(6, 1), 0);
  EXPECT_EQ(W_Misc_GetLmapModelTransitionAnim(2, 9), 0);
}

class LmapModel : public LmapTest {
 protected:
  static KwlnTask* model_task() { return task_at(work()->modelTask); }
  // A visit just before the model task's first update; the process is then parked in a state
  // that does nothing, so that the tests alone name the hovered place and the travels.
  void to_models(uint8_t place) {
    visit(place);
    run_to(lmap_state::kReady);
    work()->state = 13;
  }
};

TEST_F(LmapModel, TwelveModelsComeFromTheFirstTwelveEntriesAndTheMarkerStandsOnceAllAreReady) {
  to_models(3);
  KwlnTask* t = model_task();
  EXPECT_STREQ(t->name, kLmapModelTaskName);
  EXPECT_EQ(t->priority, 2097u);
  // The task's first update makes the models inside the camera update, then polls them.
  const Calls first = frame();
  ASSERT_EQ(outside().models.size(), 12u);
  const GuestAddress archive = qz_guest_ptr<HCdvdRequest>(outside().requests[kLmapArchiveFile])->data;
  PakBuilder p;
  for (int i = 0; i <= kLmapMenuArchiveEntry; ++i) p.member("m" + std::to_string(i), member_bytes(i));
  for (size_t e = 0; e < 12; ++e) {
    EXPECT_EQ(outside().model_images[e], archive + p.header_offset(e) + PakBuilder::kHeader) << e;
    EXPECT_EQ(outside().model_sizes[e], member_bytes(static_cast<int>(e)).size()) << e;
  }
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(qz_guest_ptr<GuestAddress>(kLmapHighlightModels)[i], outside().models[static_cast<size_t>(i)]);
    EXPECT_EQ(qz_guest_ptr<GuestAddress>(kLmapMarkerModels)[i], outside().models[static_cast<size_t>(6 + i)]);
  }
  const auto begin = std::find(first.begin(), first.end(), "begin");
  ASSERT_NE(begin, first.end());
  EXPECT_EQ(std::find(first.begin(), begin, "ready? 6"), begin);  // nothing before the update began
  // Markers first, then the highlights; then marker 3 stands and draws with the hovered
  // highlight (place 0 until the process names one).
  EXPECT_EQ(starting(first, "ready?"),
            (Calls{"ready? 6", "ready? 7", "ready? 8", "ready? 9", "ready? 10", "ready? 11", "ready? 0", "ready? 1",
                   "ready? 2", "ready? 3", "ready? 4", "ready? 5"}));
  EXPECT_TRUE(has(first, "anim 9 group 0 motion 0 blend 0 loop 1"));
  EXPECT_EQ(starting(first, "draw"), (Calls{"draw 9", "draw 0"}));
  EXPECT_EQ(models()->state, 2);
  EXPECT_EQ(FUN_00426070(t), 0);
}

TEST_F(LmapModel, TheLoadingPollStopsAtTheFirstModelNotReady) {
  outside().slow_model = 8;  // marker 2
  to_models(0);
  KwlnTask* t = model_task();
  for (int i = 0; i < 2; ++i) {
    const Calls c = frame();
    EXPECT_EQ(starting(c, "ready?"), (Calls{"ready? 6", "ready? 7", "ready? 8"}));
    EXPECT_TRUE(starting(c, "draw").empty());
    EXPECT_EQ(FUN_00426070(t), 1);
  }
  outside().slow_model = -1;
  const Calls ready = frame();
  EXPECT_TRUE(has(ready, "anim 6 group 0 motion 0 blend 0 loop 1"));  // marker 0
  EXPECT_EQ(starting(ready, "draw"), (Calls{"draw 6", "draw 0"}));
  EXPECT_EQ(FUN_00426070(t), 0);
  EXPECT_EQ(outside().models.size(), 12u);  // made once
}

TEST_F(LmapModel, TheTownLightIsSetAroundTheCameraUpdateAndPutBackAfterIt) {
  to_models(1);
  frame();  // the models are made and ready
  const Calls c = frame();
  const Calls expected = {"remove secondary", "ambient colour 0.250000", "directional colour 0.625000",
                          "light frame 11 mode 0", "begin"};
  ASSERT_GE(c.size(), expected.size());
  EXPECT_EQ(Calls(c.begin(), c.begin() + 5), expected);
  const Calls tail = {"end", "add secondary", "ambient colour 0.100000", "directional colour 0.900000",
                      "light frame 3 mode 0"};
  const auto end = std::find(c.begin(), c.end(), "end");
  ASSERT_NE(end, c.end());
  EXPECT_EQ(Calls(end, end + 5), tail);
  EXPECT_EQ(outside().ambient_seen[2], 0.75f);
  EXPECT_EQ(outside().directional_seen[0], 0.625f);
  EXPECT_FALSE(outside().secondary_out);
  EXPECT_EQ(qz_guest_ptr<SgpLight>(kAmbient)->colour[0], 0.1f);
  EXPECT_EQ(qz_guest_ptr<SgpLight>(kDirectional)->colour[1], 0.8f);

  // Without a light resource the directional light keeps its colour and matrix.
  outside().light_res = false;
  const Calls bare = frame();
  EXPECT_FALSE(has(bare, "directional colour 0.625000"));
  EXPECT_FALSE(has(bare, "light frame 11 mode 0"));
  EXPECT_EQ(outside().directional_seen[0], 0.9f);
}

TEST_F(LmapModel, WhenTheCameraUpdateCannotBeginNothingIsDrawnAndNoStateMoves) {
  to_models(0);
  outside().begin_ok = false;
  for (int i = 0; i < 3; ++i) {
    const Calls c = frame();
    EXPECT_TRUE(starting(c, "draw").empty());
    EXPECT_TRUE(has(c, "add secondary"));
    EXPECT_FALSE(has(c, "end"));
  }
  EXPECT_EQ(models()->state, 0);
  EXPECT_TRUE(outside().models.empty());
  outside().begin_ok = true;
  frame();
  EXPECT_EQ(models()->state, 2);
}

TEST_F(LmapModel, TheTravelDisplayDrawsTheHighlightAloneAndAResetStandsTheMarkerAgain) {
  to_models(2);
  frame();
  KwlnTask* t = model_task();
  FUN_00426040(t, 5);
  FUN_00426050(t);
  EXPECT_EQ(FUN_00426070(t), 1);
  EXPECT_EQ(starting(frame(), "draw"), (Calls{"draw 5"}));  // highlight 5
  FUN_00425d10(t, 4);
  EXPECT_EQ(models()->currentPlace, 4);
  const Calls c = frame();
  EXPECT_TRUE(has(c, "anim 10 group 0 motion 0 blend 0 loop 1"));
  EXPECT_EQ(starting(c, "draw"), (Calls{"draw 10", "draw 5"}));
}

TEST_F(LmapModel, TheMarkerTravelsAlongItsAnimationFasterWhileCircleIsHeldAndStandsAtTheEnd) {
  to_models(3);
  frame();
  KwlnTask* t = model_task();
  FUN_00426040(t, 1);
  FUN_00426050(t);
  FUN_00425d30(t, 3, 1);
  EXPECT_EQ(lmap_model_index(), 3);
  EXPECT_EQ(command(188, {1}), 1);
  const Calls start = frame();
  EXPECT_TRUE(has(start, "anim 9 group 0 motion 2 blend 0 loop 0"));  // marker 3, its animation 2
  EXPECT_EQ(starting(start, "draw"), (Calls{"draw 1"}));               // the model task's highlight only
  Calls c = frame();
  EXPECT_EQ(starting(c, "draw"), (Calls{"draw 1", "draw 9"}));
  EXPECT_EQ(starting(c, "speed"), (Calls{"speed 9 group 0 1.000000"}));
  pad().held = 0x20;
  EXPECT_EQ(starting(frame(), "speed"), (Calls{"speed 9 group 0 2.000000"}));
  pad().held = 0;
  EXPECT_EQ(starting(frame(), "speed"), (Calls{"speed 9 group 0 1.000000"}));
  EXPECT_EQ(cmd()->moveDone, 0);
  EXPECT_EQ(command(191), 0);
  // The animation ends: the marker of place 1 stands there.
  *qz_guest_ptr<uint8_t>(qz_guest_ptr<GuestAddress>(kLmapMarkerModels)[3] + kMdlAnimSlotEnded) = 1;
  c = frame();
  EXPECT_TRUE(has(c, "anim 7 group 0 motion 0 blend 0 loop 0"));
  EXPECT_EQ(lmap_model_index(), 1);
  EXPECT_EQ(cmd()->moveDone, 0);
  c = frame();
  EXPECT_EQ(starting(c, "draw"), (Calls{"draw 1", "draw 7"}));
  EXPECT_EQ(cmd()->moveDone, 1);
  EXPECT_EQ(command(191), 1);
}

TEST_F(LmapModel, TheReverseTravelPlaysTheOtherMarkersAnimationAndAStandingTravelArrivesAtOnce) {
  to_models(1);
  frame();
  KwlnTask* t = model_task();
  FUN_00426050(t);
  FUN_00425d30(t, 1, 3);
  command(188, {3});
  EXPECT_TRUE(has(frame(), "anim 7 group 0 motion 3 blend 0 loop 0"));  // marker 1, its animation 3
  kwlnTaskDestroyWithHierarchy(task_at(qz_guest_read32(kLmapMoveTaskSlot)));
  for (int i = 0; i < 3; ++i) frame();

  FUN_00425d30(t, 1, 1);
  command(188, {1});
  const Calls first = frame();
  EXPECT_TRUE(has(first, "anim 7 group 0 motion 0 blend 0 loop 0"));
  EXPECT_EQ(cmd()->moveDone, 0);
  const Calls second = frame();
  EXPECT_TRUE(has(second, "draw 7"));
  EXPECT_EQ(cmd()->moveDone, 1);
}

TEST_F(LmapModel, ItsEndDestroysEveryModel) {
  to_models(0);
  frame();
  kwlnTaskDestroyWithHierarchy(model_task());
  for (int i = 0; i < 4; ++i) frame();
  std::vector<GuestAddress> made = outside().models, gone = outside().destroyed_models;
  std::sort(made.begin(), made.end());
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, made);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(qz_guest_ptr<GuestAddress>(kLmapHighlightModels)[i], 0u);
    EXPECT_EQ(qz_guest_ptr<GuestAddress>(kLmapMarkerModels)[i], 0u);
  }
}

}  // namespace
}  // namespace lmap_test

namespace lmap_test {
namespace {

TEST_F(LmapTest, WithoutWorkNeitherModelTaskIsMade) {
  qz_guest_write32(kLmapMoveTaskSlot, 0x4444);
  engine_standin::state().fail = true;
  EXPECT_EQ(W_Misc_CreateLmapModelProcTask(nullptr, 0), nullptr);
  EXPECT_EQ(W_Misc_CreateLmapModelMoveTask(nullptr, 2), nullptr);
  engine_standin::state().fail = false;
  EXPECT_EQ(qz_guest_read32(kLmapMoveTaskSlot), 0u);  // cleared before the work was asked for
  EXPECT_EQ(kwlnTaskGetTaskByName(kLmapModelTaskName), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName(kLmapMoveTaskName), nullptr);
}

}  // namespace
}  // namespace lmap_test
