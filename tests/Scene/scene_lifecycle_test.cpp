// The current scene: load, the kept scene and its NPC set and alternative minor, the finish,
// teardown, the lookups, the scene manager tasks and the sorted effect drawing.
#include <gtest/gtest.h>

#include "scene_fixture.h"
#include "fresh_process.h"

using namespace scene_test;
using namespace scene_res;

namespace {

class SceneLifecycleTest : public SceneTest {
 protected:
  static uint32_t init_step() { return qz_guest_read32(kFieldState + kFldStateInitStep); }
  static void load(int32_t major, int32_t minor) {
    printed([&] { MT_Scene_Load(major, minor); });
  }
};

// The whole log is compared, so the order counts: even a first load runs the teardown's releases
// before it requests the new field.
TEST_F(SceneLifecycleTest, LoadRequestsTheFieldCreatesTheManagerAndTheTwoLights) {
  const std::string out = printed([] { MT_Scene_Load(10, 1); });
  EXPECT_NE(out.find("Scene data load...\n"), std::string::npos) << out;
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         // The teardown of the empty scene before.
                         "Q_Data_ReleasePackData", "Q_Data_ReleaseNmScript", "Q_Data_ReleaseNsScript",
                         "Q_FldEvent_ReleaseTableData", "qzsg_SgFreeListPurgeAllFreeLists",
                         // The load.
                         "Q_Fldrc_RequestFldPac 10 1", "Q_Fldrc_QueueFieldResources 10 1",
                         "Q_Fldrc_CreateFilterTask 0", "Q_Scene_InitCharLight", "Q_Scene_InitNpcLight"}));
  SceneInfo* s = scene();
  EXPECT_EQ(s->major, 10);
  EXPECT_EQ(s->minor, 1);
  // A fresh load resets the NPC set to 0 and makes the alternative minor equal to the minor, here
  // 1, until the setters change them.
  EXPECT_EQ(s->npcSet, 0);
  EXPECT_EQ(s->altMinor, 1);
  EXPECT_EQ(s->loadFlags, 0u);
  EXPECT_NE(s->manager, 0u);
  EXPECT_STREQ(qz_guest_ptr<KwlnTask>(s->filterTask)->name, "field filter");
  EXPECT_EQ(MT_Scene_GetResManager(), qz_guest_ptr<ResrcManager>(s->manager));
  // 0x1000 and 0x1400 are index 0 of types 4 and 5, the two lights the load creates.
  EXPECT_NE(MT_Scene_GetRes(0x1000), nullptr);
  EXPECT_NE(MT_Scene_GetRes(0x1400), nullptr);
  EXPECT_EQ(MT_Scene_GetScene(), s);
}

// Loading the same major and minor again keeps the scene, except for majors 20 to 28, which are
// torn down and loaded again. The cases sit on both sides of each limit: 19 and 20, 28 and 29.
TEST_F(SceneLifecycleTest, TheSameFieldIsKeptExceptForTheDungeonMajors) {
  struct Case {
    int32_t major, minor;
    bool kept;
  };
  const Case cases[] = {{10, 1, true}, {19, 3, true}, {20, 1, false}, {28, 5, false}, {29, 0, true}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major);
    load(c.major, c.minor);
    // This resource is a marker with id 7 * 0x400 + 5 = 0x1C05. A load does not create it, so
    // finding it afterwards means the scene was kept.
    MT_Scene_CreateResType07(5);
    calls().clear();
    const std::string out = printed([&] { MT_Scene_Load(c.major, c.minor); });
    if (c.kept) {
      char line[96];
      std::snprintf(line, sizeof line, "Scene data cashe hit!! major=%d minor=%d\n", c.major, c.minor);
      EXPECT_EQ(out, line);
      EXPECT_TRUE(calls().empty());
      EXPECT_EQ(scene()->loadFlags, kSceneLoadCached);
      EXPECT_NE(MT_Scene_GetRes(0x1C05), nullptr);
    } else {
      EXPECT_EQ(scene()->loadFlags, 0u);
      EXPECT_EQ(MT_Scene_GetRes(0x1C05), nullptr);  // torn down and loaded again
      EXPECT_NE(MT_Scene_GetRes(0x1000), nullptr);
    }
    // Another minor always loads.
    load(c.major, c.minor + 1);
    EXPECT_EQ(scene()->loadFlags, 0u);
    EXPECT_EQ(MT_Scene_GetRes(0x1C05), nullptr);
  }
}

// After a kept load, a changed NPC set restarts the loader at step 30 and a changed alternative
// minor at step 40. With both changed the step is 30, although the alternative minor is given
// last, so the earlier step must not be overwritten.
TEST_F(SceneLifecycleTest, KeptSceneNpcSetAndAltMinorDecideHowTheFinishRuns) {
  struct Case {
    int16_t set, alt;  // the second call's values (the first load used set 3, alt 7)
    uint32_t flags;
    uint32_t step;  // 0: the loader is not rerun
    bool ready_at_once;
  };
  const Case cases[] = {
      {3, 7, kSceneLoadCached, 0, true},
      {4, 7, kSceneLoadCached | kSceneLoadNpcSetChanged, 30, false},
      {3, 8, kSceneLoadCached | kSceneLoadAltMinorChanged, 40, false},
      {4, 8, kSceneLoadCached | kSceneLoadNpcSetChanged | kSceneLoadAltMinorChanged, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set * 100 + c.alt);
    // Without this teardown the first load of the next case would find field 10, 2 still current
    // and keep it, with the flags and NPC models of the case before.
    MT_Scene_Destroy();
    load(10, 2);
    FUN_003b58c0(3);
    MT_Scene_SetAltMinorId(7);
    EXPECT_EQ(scene()->npcSet, 3);
    EXPECT_EQ(scene()->altMinor, 7);
    MT_Scene_CreateResModelNpc(0, 0, new_object());
    MT_Scene_CreateResModelNpc(1, 0, new_object());
    // Clears what the first round left in the step word, so that a nonzero step below can only
    // come from the second round.
    qz_guest_write32(kFieldState + kFldStateInitStep, 0);
    load(10, 2);
    FUN_003b58c0(c.set);
    MT_Scene_SetAltMinorId(c.alt);
    EXPECT_EQ(scene()->loadFlags, c.flags);
    EXPECT_EQ(scene()->npcSet, c.set);
    EXPECT_EQ(scene()->altMinor, c.alt);
    EXPECT_EQ(init_step(), c.step);
    // The same set reactivates every NPC model.
    const bool active = c.set == 3;
    for (SceneRes* r = MT_Scene_GetResListHead(3); r; r = scene_res_at(r->next))
      EXPECT_EQ((r->flags & kResFlagActive) != 0, active);
    calls().clear();
    state().fldrc_init_result = 0;
    EXPECT_EQ(MT_Scene_TryLoadFinish(), c.ready_at_once ? 1 : 0);
    EXPECT_EQ(calls_of("Q_Fldrc_Init").size(), c.ready_at_once ? 0u : 1u);
  }
}

// The finish may be called every tick: it returns 0 while the loader is busy, and 1 once it is
// done or when there is no manager to wait for. The tasks are created on the first finished call,
// and a later call must leave them as they are.
TEST_F(SceneLifecycleTest, FinishStepsTheLoaderUntilDoneThenCreatesTheManagerTasksOnce) {
  EXPECT_EQ(MT_Scene_TryLoadFinish(), 1);  // no manager
  EXPECT_TRUE(calls().empty());
  load(10, 3);
  state().fldrc_init_result = 0;
  EXPECT_EQ(MT_Scene_TryLoadFinish(), 0);
  EXPECT_EQ(MT_Scene_TryLoadFinish(), 0);
  // No manager task may exist while the loader is still working.
  EXPECT_EQ(scene()->managerTask, 0u);
  state().fldrc_init_result = 1;
  EXPECT_EQ(MT_Scene_TryLoadFinish(), 1);
  auto* task = qz_guest_ptr<KwlnTask>(scene()->managerTask);
  ASSERT_NE(scene()->managerTask, 0u);
  EXPECT_STREQ(task->name, "SceneManager Task");
  EXPECT_EQ(task->priority, 110u);
  // The manager task has no parent, and the draw task is its child, which is how the test reaches
  // it.
  EXPECT_EQ(task->parent, 0u);
  EXPECT_EQ(task->work, 0u);
  EXPECT_EQ(task->update, qz_fn_h2g(reinterpret_cast<const void*>(&MT_SceneFunc_UpdateSceneMngTask)));
  EXPECT_EQ(task->destroy, qz_fn_h2g(reinterpret_cast<const void*>(&MT_SceneFunc_DestroySceneMngTask)));
  auto* draw = qz_guest_ptr<KwlnTask>(task->child);
  EXPECT_STREQ(draw->name, "SceneManager Draw");
  EXPECT_EQ(draw->priority, 2109u);
  // The draw task has no destroy function; stopping the shake belongs to the manager task alone.
  EXPECT_EQ(draw->destroy, 0u);
  EXPECT_EQ(draw->update, qz_fn_h2g(reinterpret_cast<const void*>(&MT_SceneFunc_UpdateSceneMngDrawTask)));
  const GuestAddress first = scene()->managerTask;
  EXPECT_EQ(MT_Scene_TryLoadFinish(), 1);
  EXPECT_EQ(scene()->managerTask, first);
}

// The resources of the scene go first, then the field's own models, then the shared data. Each
// word that held a pointer is set to 0, so a second teardown logs only the five shared releases.
TEST_F(SceneLifecycleTest, TeardownDestroysEverythingAndASecondTeardownChangesNothingMore) {
  load(10, 4);
  state().fldrc_init_result = 1;
  MT_Scene_TryLoadFinish();
  void* npc = new_object();
  MT_Scene_CreateResModelNpc(0, 0, npc);
  MT_Scene_CreateResType07(0);
  MT_Scene_CreateResType07(1);
  scene()->word24 = 99;
  // The task pointers are taken now because the teardown sets both words of the scene record to 0.
  auto* managerTask = qz_guest_ptr<KwlnTask>(scene()->managerTask);
  auto* filterTask = qz_guest_ptr<KwlnTask>(scene()->filterTask);
  void* dungeonModel = new_object();
  void* dungeonRes = new_object();
  void* objModel = new_object();
  // Three words outside the resource manager, which the teardown must destroy and clear by itself.
  qz_guest_write32(kFldDungeonFloorModel, g(dungeonModel));
  qz_guest_write32(kFldDungeonResources + 8, g(dungeonRes));
  qz_guest_write32(kFieldState + kFldStateObjectModel2, g(objModel));
  calls().clear();
  // Counted after everything is in place, so the drop checked further down comes from the teardown
  // and the two task passes.
  const int64_t live = live_blocks();
  const std::string out = printed([] { MT_Scene_Destroy(); });
  EXPECT_NE(out.find("<<< process tree >>>"), std::string::npos);
  EXPECT_NE(out.find("delete model data =0x"), std::string::npos);
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "mdlDestroy " + hx(npc), "mdlDestroy " + hx(dungeonModel),
                         "FldRc_Destroy " + hx(dungeonRes), "mdlDestroy " + hx(objModel),
                         "Q_Data_ReleasePackData", "Q_Data_ReleaseNmScript", "Q_Data_ReleaseNsScript",
                         "Q_FldEvent_ReleaseTableData", "qzsg_SgFreeListPurgeAllFreeLists"}));
  // Both tasks still exist here and are only marked as ending.
  EXPECT_EQ(kwlnTaskGetState(managerTask), static_cast<int>(kKwlnTaskEnding));
  EXPECT_EQ(kwlnTaskGetState(filterTask), static_cast<int>(kKwlnTaskEnding));
  // The manager task's destroy runs when the task pass ends it two ticks later: the shake
  // sequence stops.
  calls().clear();
  kwlnTaskMain();
  EXPECT_TRUE(calls().empty());
  kwlnTaskMain();
  EXPECT_EQ(calls(), (std::vector<std::string>{"effSeqStop"}));
  EXPECT_EQ(kwlnTaskExists(managerTask), 0);
  SceneInfo* s = scene();
  // A major and minor of -1 mean that no scene is loaded.
  EXPECT_EQ(s->major, -1);
  EXPECT_EQ(s->minor, -1);
  EXPECT_EQ(s->manager, 0u);
  EXPECT_EQ(s->managerTask, 0u);
  EXPECT_EQ(s->filterTask, 0u);
  EXPECT_EQ(s->word24, 0u);
  EXPECT_EQ(qz_guest_read32(kFldDungeonFloorModel), 0u);
  EXPECT_EQ(qz_guest_read32(kFldDungeonResources + 8), 0u);
  EXPECT_EQ(qz_guest_read32(kFieldState + kFldStateObjectModel2), 0u);
  // The two lights, the NPC, the two cameras and the manager went back to the engine.
  EXPECT_EQ(live_blocks(), live - 6);
  // With the manager gone, the lookups must return null or 0 and not reach into the freed lists.
  EXPECT_EQ(MT_Scene_GetRes(0x1C00), nullptr);
  EXPECT_EQ(MT_Scene_GetResListHead(7), nullptr);
  EXPECT_EQ(MT_Scene_GetResTail(7), nullptr);
  EXPECT_EQ(MT_Scene_GetTotalResInList(7), 0);

  calls().clear();
  MT_Scene_Destroy();
  EXPECT_EQ(calls(), (std::vector<std::string>{"Q_Data_ReleasePackData", "Q_Data_ReleaseNmScript",
                                               "Q_Data_ReleaseNsScript", "Q_FldEvent_ReleaseTableData",
                                               "qzsg_SgFreeListPurgeAllFreeLists"}));
}

// An executable whose data names no scene record: the teardown (the root task's, at the end of
// every run) has no scene to end and still does the field's clean-up.
TEST_F(SceneLifecycleTest, TeardownWithoutASceneRecordStillCleansTheField) {
  // A zero word means there is no record to read, so the teardown must skip the scene part and
  // still reach the field's words and the shared releases.
  qz_guest_write32(kSceneInfoWord, 0);
  void* dungeonRes = new_object();
  void* objModel = new_object();
  // This test uses the second resource word and the first object model, where the full teardown
  // above uses the third word and the second model.
  qz_guest_write32(kFldDungeonResources + 4, g(dungeonRes));
  qz_guest_write32(kFieldState + kFldStateObjectModel1, g(objModel));
  calls().clear();
  MT_Scene_Destroy();
  EXPECT_EQ(calls(), (std::vector<std::string>{"FldRc_Destroy " + hx(dungeonRes), "mdlDestroy " + hx(objModel),
                                               "Q_Data_ReleasePackData", "Q_Data_ReleaseNmScript",
                                               "Q_Data_ReleaseNsScript", "Q_FldEvent_ReleaseTableData",
                                               "qzsg_SgFreeListPurgeAllFreeLists"}));
  EXPECT_EQ(qz_guest_read32(kFldDungeonResources + 4), 0u);
  EXPECT_EQ(qz_guest_read32(kFieldState + kFldStateObjectModel1), 0u);
  EXPECT_EQ(MT_Scene_GetResManager(), nullptr);
}

// Two conditions limit the clean-up. On a floor, here 2, the floor model stays but the dungeon
// resources go. In sequence 5 both stay, even with the floor at 0.
TEST_F(SceneLifecycleTest, TheDungeonKeepsItsFloorModelWhileOnAFloorAndEverythingInItsSequence) {
  void* dungeonModel = new_object();
  void* dungeonRes = new_object();
  qz_guest_write32(kFldDungeonFloorModel, g(dungeonModel));
  qz_guest_write32(kFldDungeonResources, g(dungeonRes));
  state().dungeon_floor = 2;
  MT_Scene_Destroy();
  EXPECT_EQ(qz_guest_read32(kFldDungeonFloorModel), g(dungeonModel));
  EXPECT_EQ(qz_guest_read32(kFldDungeonResources), 0u);
  // The first teardown cleared this word, so it is filled again to show that the second one leaves
  // it alone.
  qz_guest_write32(kFldDungeonResources, g(dungeonRes));
  // The floor goes back to 0 so that only the sequence can be the reason why the model is kept.
  state().dungeon_floor = 0;
  state().now_seq = 5;
  MT_Scene_Destroy();
  EXPECT_EQ(qz_guest_read32(kFldDungeonFloorModel), g(dungeonModel));
  EXPECT_EQ(qz_guest_read32(kFldDungeonResources), g(dungeonRes));
}

// Without a manager the pointers are null and the count is 0. Once a field is loaded, list 4 holds
// one light, while list 22 still counts 0.
TEST_F(SceneLifecycleTest, LookupsWithoutAManagerGiveNothing) {
  EXPECT_EQ(MT_Scene_GetResManager(), nullptr);
  EXPECT_EQ(MT_Scene_GetRes(0x1000), nullptr);
  EXPECT_EQ(MT_Scene_GetResListHead(4), nullptr);
  EXPECT_EQ(MT_Scene_GetResTail(4), nullptr);
  EXPECT_EQ(MT_Scene_GetTotalResInList(4), 0);
  load(1, 1);
  EXPECT_EQ(MT_Scene_GetTotalResInList(4), 1);
  EXPECT_EQ(MT_Scene_GetTotalResInList(22), 0);
}

// Major and minor are each padded to three digits, so 7 and 12 give f007_012. The result is the
// answer of the file check, 0 for the first call and 1 for the second.
TEST_F(SceneLifecycleTest, WorldFileCheckBuildsThePathOfTheField) {
  EXPECT_EQ(FUN_003b5620(7, 12), 0);
  state().file_exists = 1;
  EXPECT_EQ(FUN_003b5620(123, 4), 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"H_Cdvd_FileExists field/model/f007_012.rws",
                                               "H_Cdvd_FileExists field/model/f123_004.rws"}));
}

// Effects with their tree's object position at a distance along x from the eye at the origin.
class SceneDrawTest : public SceneLifecycleTest {
 protected:
  // The manager must be open before effect() can create anything; these tests load no field.
  void SetUp() override {
    SceneLifecycleTest::SetUp();
    open_manager();
  }
  // Creates an effect with its own tree and returns its id. Mode 0 is queued in layer 3 and sorted
  // by distance, mode 1 in layer 6 after those.
  uint32_t effect(uint32_t index, float x, uint8_t mode, bool active = true) {
    const uint32_t id = MT_Scene_CreateResType06(index, new_object(), mode);
    SceneRes* r = MT_Scene_GetRes(id);
    const float pos[3] = {x, 0.0f, 0.0f};
    // The position is three floats, 12 bytes, at offset 0x80 of the tree object.
    std::memcpy(static_cast<uint8_t*>(res_object(r, kEffectTree)) + 0x80, pos, 12);
    MT_Scene_SetResActive(r, active ? 1 : 0);
    return id;
  }
  // Gives the tree's address in hex without a prefix, the form the draw log uses, so that expected
  // lines can be built from an id.
  std::string tree(uint32_t id) {
    char t[16];
    std::snprintf(t, sizeof t, "%x", res_word(MT_Scene_GetRes(id), kEffectTree));
    return t;
  }
};

// Effects are created far, overlay, near, mid, so the expected order cannot be the creation order.
// The overlay is drawn last although it is 3 units away and nearer than mid at 8, because its
// layer is handled after the sorted ones.
TEST_F(SceneDrawTest, DrawTaskQueuesSortedEffectsNearestFirstThenTheLayerSixOnes) {
  const uint32_t far = effect(0, 30.0f, 0);
  const uint32_t overlay = effect(1, 1.0f, 1);
  const uint32_t near = effect(2, 5.0f, 0);
  effect(3, 2.0f, 0, false);  // inactive
  const uint32_t treeless = effect(4, 3.0f, 0);
  // The effect stays active and in the list but has no tree, so the drawing must pass over it and
  // not queue address 0.
  res_word(MT_Scene_GetRes(treeless), kEffectTree) = 0;
  const uint32_t mid = effect(5, 12.0f, 0);
  // The eye 4 units along x: distances 26, 3 (layer 6), 1, 8.
  qz_guest_ptr<SgMatrix>(kCameraLtm)->pos[0] = 4.0f;
  calls().clear();
  // The sort needs a temporary array; an equal count afterwards proves that it was freed.
  const int64_t live = live_blocks();
  EXPECT_EQ(MT_SceneFunc_UpdateSceneMngDrawTask(nullptr), 0u);
  EXPECT_EQ(calls_of("effQueueDraw"), (std::vector<std::string>{
                                          "effQueueDraw " + tree(near) + " 3",
                                          "effQueueDraw " + tree(mid) + " 3",
                                          "effQueueDraw " + tree(far) + " 3",
                                          "effQueueDraw " + tree(overlay) + " 6",
                                      }));
  EXPECT_EQ(live_blocks(), live);  // the sort array was given back
}

// The comparison is the difference of the two distances cut to a whole number, so effects less
// than one unit apart count as equal. At 10.5, 10.0 and 9.75 the order of creation is kept,
// although the last of them is the nearest.
TEST_F(SceneDrawTest, EffectsWithinOneUnitCompareEqualAndKeepTheirOrder) {
  const uint32_t a = effect(0, 10.5f, 0);
  const uint32_t b = effect(1, 10.0f, 0);
  const uint32_t c = effect(2, 9.75f, 0);
  // The comparison takes pointers to guest addresses, the way a sort passes the elements of its
  // array, so each address needs a variable of its own.
  const GuestAddress ra = g(MT_Scene_GetRes(a)), rb = g(MT_Scene_GetRes(b)), rc = g(MT_Scene_GetRes(c));
  EXPECT_EQ(MT_Scene_CompareEffectDistance(&ra, &rb), 0);
  EXPECT_EQ(MT_Scene_CompareEffectDistance(&rb, &rc), 0);
  EXPECT_EQ(MT_Scene_CompareEffectDistance(&ra, &rc), 0);  // 0.75 truncates to 0
  const uint32_t d = effect(3, 12.0f, 0);
  const GuestAddress rd = g(MT_Scene_GetRes(d));
  EXPECT_EQ(MT_Scene_CompareEffectDistance(&rd, &rc), 2);   // 2.25
  // 9.75 - 12.0 is -2.25, which becomes -2; rounding down would give -3.
  EXPECT_EQ(MT_Scene_CompareEffectDistance(&rc, &rd), -2);  // toward zero
  calls().clear();
  // The effect at 12.0 comes last: it is 1.5 units behind the one at 10.5, which is cut to 1 and
  // so no longer equal.
  FUN_003bceb0(MT_Scene_GetResListHead(kResEffect));
  EXPECT_EQ(calls_of("effQueueDraw"),
            (std::vector<std::string>{"effQueueDraw " + tree(a) + " 3", "effQueueDraw " + tree(b) + " 3",
                                      "effQueueDraw " + tree(c) + " 3", "effQueueDraw " + tree(d) + " 3"}));
}

// A null list head must queue nothing and leave the number of live blocks as it was.
TEST_F(SceneDrawTest, SortedDrawingOfAnEmptyListStillAllocatesAndFrees) {
  const int64_t live = live_blocks();
  FUN_003bceb0(nullptr);
  EXPECT_TRUE(calls_of("effQueueDraw").empty());
  EXPECT_EQ(live_blocks(), live);
}

TEST_F(SceneDrawTest, ManagerTaskDestroyStopsTheShake) {
  // Sets the shake flag by hand, so that the 0 read afterwards can only come from the destroy
  // function.
  qz_guest_write32(kSceneShakeActive, 1);
  calls().clear();
  MT_SceneFunc_DestroySceneMngTask(nullptr);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(kSceneShakeActive), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"effSeqStop"}));
}

// With the executable's scene record word 0, every scene function that needs the record stops the
// run in order, naming the word, instead of writing the record at address 0.
using SceneLifecycleDeathTest = SceneLifecycleTest;
// Each call runs in a child process of EXPECT_EXIT and must end there with code 4 and the given
// message. The word is set to 0 inside that statement, so the parent's memory keeps its value for
// the next round.
TEST_F(SceneLifecycleDeathTest, AZeroSceneRecordWordStopsTheRunInOrder) {
  FreshProcess fresh;
  const float position[3] = {0, 0, 0};
  // The calls share one signature so that they fit in one table; only MT_Scene_GetFloorMaterial
  // uses the position. Lambdas without captures convert to the plain function pointer.
  const struct {
    const char* name;
    void (*call)(const float*);
  } calls[] = {
      {"MT_Scene_Load", [](const float*) { MT_Scene_Load(10, 1); }},
      {"FUN_003b58c0", [](const float*) { FUN_003b58c0(2); }},
      {"MT_Scene_SetAltMinorId", [](const float*) { MT_Scene_SetAltMinorId(3); }},
      {"MT_Scene_TryLoadFinish", [](const float*) { MT_Scene_TryLoadFinish(); }},
      {"MT_Scene_GetFloorMaterial", [](const float* p) { MT_Scene_GetFloorMaterial(p); }},
  };
  for (const auto& c : calls) {
    // The message is the same for all entries, so the trace is what tells which function failed.
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          qz_guest_write32(kSceneInfoWord, 0);
          c.call(position);
        },
        ::testing::ExitedWithCode(4), "qzpc: stopped: the scene record word 0x007CD540 is 0 in the executable's data");
  }
}

}  // namespace
