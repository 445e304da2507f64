// Scene resources by type: what each creator stores and calls, each type's clean-up, the flag
// helpers, the fast-forward and the shadow mode.
#include <gtest/gtest.h>

#include "scene_fixture.h"

using namespace scene_test;
using namespace scene_res;

namespace {

// Each test here builds scene resources through the creators, then looks them up by id and checks
// three things: the stored fields, the ordered log of engine calls, and the printed lines. An id
// holds the type above a 10-bit index, so type 3 with index 2 is 0x0C02, and the same id later
// drives lookup, flag changes and destruction. The fixture opens a resource manager after the base
// set-up, because creators, lookups and destruction go through that manager. Tests clear the
// shared call log before the step they check, so that calls made during creation do not mix with
// those of the clean-up.
class SceneResTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    open_manager();
  }
};

TEST_F(SceneResTest, CharacterModelGetsAZeroTranslationAndItsTwoTasksAndLosesThemButNotTheModel) {
  void* model = new_object();
  // 0x405 & 0x3FF is 5, and type 1 adds 0x400, so the id comes out as 0x0405 again.
  const uint32_t id = MT_Scene_CreateResModelChar(0x405, 7, model);  // index masked to 10 bits
  EXPECT_EQ(id, 0x0405u);
  SceneRes* r = MT_Scene_GetRes(id);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(res_word(r, kModelCharNpc), g(model));
  const std::string m = hx(model);
  const std::string ctl = hx(res_word(r, kCharCtlTask));
  // The whole log is compared, so a reordered, missing or extra call fails here. The translation
  // has to come before the matrix is fetched and updated, and the control task has to exist before
  // the shadow task, which takes it as an argument.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "mdlTranslate " + m + " 0 0 0 0",
                         "mdlGetMatrix " + m,
                         "qzsg_SgMatrixUpdate " + hx(g(model) + 0x100),
                         "Q_FldFrame_CreateCtlTask 0 405 0 60",
                         "Q_FldShadow_CreateRenderTexTask " + ctl + " 405 7",
                     }));
  auto* ctlTask = qz_guest_ptr<KwlnTask>(res_word(r, kCharCtlTask));
  auto* shadowTask = qz_guest_ptr<KwlnTask>(res_word(r, kCharShadowTask));
  EXPECT_STREQ(ctlTask->name, "collision controler");
  EXPECT_STREQ(shadowTask->name, "renderTex for shadow");
  // The shadow task hangs under the control task, so the two form one small task tree for the
  // model.
  EXPECT_EQ(shadowTask->parent, g(ctlTask));
  EXPECT_EQ(r->flags & kResFlagHeld, 0u);  // a character model is not held at creation

  // Icons and an attached model go with the resource; the model itself stays with its owner.
  void* icon = new_object();
  // The creator takes no icon or attached model, so both are written into the record by hand to
  // give the clean-up something to release.
  void* attached = new_object();
  res_word(r, kIconSlot1) = g(icon);
  res_word(r, kCharAttached) = g(attached);
  calls().clear();
  const std::string out = printed([&] { MT_Scene_DestroyRes(id); });
  // The line names the model's address although the model is not destroyed: the log below holds no
  // mdlDestroy for it.
  EXPECT_EQ(out, "delete model data =0x" + m + "\n");
  // The attached model's frame is fetched and handled before the model is destroyed; after that
  // the frame could no longer be reached through it.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "effDestroy " + hx(icon),
                         "mdlGetClumpFrame " + hx(attached),
                         "qzsg_func_003e99a0 " + hx(g(attached) + 0x200),
                         "mdlDestroy " + hx(attached),
                     }));
  // Destruction leaves both tasks in the ending state, so their pointers can still be queried
  // here, while the record itself is already gone from the lookup.
  EXPECT_EQ(kwlnTaskGetState(ctlTask), static_cast<int>(kKwlnTaskEnding));
  EXPECT_EQ(kwlnTaskGetState(shadowTask), static_cast<int>(kKwlnTaskEnding));
  EXPECT_EQ(MT_Scene_GetRes(id), nullptr);
}

// Unlike the character type, an NPC resource destroys its main model too, and its attached model
// goes without the frame calls seen there.
TEST_F(SceneResTest, NpcModelDestroysItsModelBlocksAndAttachedModel) {
  void* model = new_object();
  const uint32_t id = MT_Scene_CreateResModelNpc(2, 1, model);
  EXPECT_EQ(id, 0x0C02u);
  SceneRes* r = MT_Scene_GetRes(id);
  EXPECT_NE(res_word(r, kNpcCtlTask), 0u);
  EXPECT_NE(res_word(r, kNpcShadowTask), 0u);
  // The block comes from the counting allocator, so that its release shows up in live_blocks().
  void* block = counting_alloc(32, 0x40000);
  void* attached = new_object();
  res_word(r, kNpcBlock1) = g(block);
  res_word(r, kNpcAttached) = g(attached);
  calls().clear();
  // The count is taken after the block and the record exist, so the difference below measures the
  // destruction alone.
  const int64_t live = live_blocks();
  EXPECT_EQ(printed([&] { MT_Scene_DestroyRes(id); }), "delete model data =0x" + hx(model) + "\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"mdlDestroy " + hx(model), "mdlDestroy " + hx(attached)}));
  EXPECT_EQ(live_blocks(), live - 2);  // the block and the record
}

TEST_F(SceneResTest, EachCreatorStoresItsObjectsAndMarksTheHeldTypes) {
  void* unk = new_object();
  EXPECT_EQ(MT_Scene_CreateResModelUnk(1, unk), 0x0801u);
  // This type gets the same zero translation as a character model; calls_of picks out the entries
  // of that one name.
  EXPECT_EQ(calls_of("mdlTranslate"), (std::vector<std::string>{"mdlTranslate " + hx(unk) + " 0 0 0 0"}));
  EXPECT_EQ(res_word(MT_Scene_GetRes(0x0801), kModelUnk), g(unk));

  EXPECT_EQ(MT_Scene_CreateResLightChar(3), 0x1003u);
  EXPECT_EQ(MT_Scene_CreateResLightNpc(3), 0x1403u);
  EXPECT_EQ(MT_Scene_CreateResType08(3), 0x2003u);
  EXPECT_EQ(MT_Scene_CreateResType07(3), 0x1C03u);
  // The creator receives nothing but an index, so 35 is a default it fills in itself. Comparing
  // bit patterns demands the exact float.
  EXPECT_EQ(bits(res_float(MT_Scene_GetRes(0x1C03), kCameraFov)), bits(35.0f));

  void* fld = new_object();
  void* tree = new_object();
  void* fres = new_object();
  EXPECT_EQ(MT_Scene_CreateResModelFld(4, fld), 0x2804u);
  EXPECT_EQ(MT_Scene_CreateResType11(4, tree), 0x2C04u);
  EXPECT_EQ(MT_Scene_CreateResFld(4, fres), 0x3004u);
  EXPECT_EQ(res_word(MT_Scene_GetRes(0x2804), kModelFld), g(fld));
  EXPECT_EQ(res_word(MT_Scene_GetRes(0x2C04), kEffectTree), g(tree));
  EXPECT_EQ(res_word(MT_Scene_GetRes(0x3004), kFldResource), g(fres));

  const float centre[3] = {10.0f, 2.0f, -4.0f};
  calls().clear();
  EXPECT_EQ(MT_Scene_CreateResFldHit(5, centre, 6.0f, 8.0f, 30.0f, -9), 0x3405u);
  EXPECT_EQ(MT_Scene_CreateResType21(5, centre, 6.0f, 8.0f, 30.0f, 4), 0x5405u);
  // Both hit creators must pass the same arguments to the same quad builder, hence two equal
  // entries.
  EXPECT_EQ(calls(), (std::vector<std::string>(2, "Vpad_BuildRotatedQuad 10 2 -4 6 8 30")));
  SceneRes* hit = MT_Scene_GetRes(0x3405);
  // The field is read as an unsigned word, so it is cast back to signed before the comparison with
  // -9.
  EXPECT_EQ(static_cast<int32_t>(res_word(hit, kHitValue)), -9);
  // The centre is three consecutive floats, so byte offset 8 is its z.
  EXPECT_EQ(res_float(hit, kHitCentre + 8), -4.0f);
  EXPECT_EQ(res_float(hit, kHitWidth), 6.0f);
  EXPECT_EQ(res_float(hit, kHitDepth), 8.0f);
  EXPECT_EQ(res_float(hit, kHitAngle), 30.0f);
  // Half the width is 6 / 2 = 3. The expected corner is the unrotated one in spite of the angle of
  // 30, so this checks that the builder's output is stored, not the rotation.
  EXPECT_EQ(res_float(hit, kHitCorners), 7.0f);           // corner 0 x = 10 - 3
  // A corner takes three floats, so corner 3 starts 36 bytes in and its z lies 8 further; half the
  // depth is 8 / 2 = 4.
  EXPECT_EQ(res_float(hit, kHitCorners + 9 * 4 + 2 * 4), 0.0f);  // corner 3 z = -4 + 4

  // Types 14 to 19 share one signature and one record layout, so a single loop covers them.
  for (int t = 14; t <= 19; ++t) {
    using Creator = uint32_t (*)(uint32_t, const float*, float);
    const Creator creators[] = {MT_Scene_CreateResType14, MT_Scene_CreateResType15, MT_Scene_CreateResType16,
                                MT_Scene_CreateResType17, MT_Scene_CreateResType18, MT_Scene_CreateResType19};
    // Entry 0 of the table is type 14. The shift binds tighter than the or, so its id is 14 << 10
    // | 6 = 0x3806.
    EXPECT_EQ(creators[t - 14](6, centre, 2.5f), static_cast<uint32_t>(t << 10 | 6));
    SceneRes* p = MT_Scene_GetRes(static_cast<uint32_t>(t << 10 | 6));
    EXPECT_EQ(res_float(p, kPosPosition), 10.0f);
    EXPECT_EQ(res_float(p, kPosSize), 2.5f);
  }

  SgMatrix given;
  mat_identity(&given);
  // One element that differs from the identity makes sure the comparison below sees the caller's
  // matrix and not a freshly initialised one.
  given.pos[1] = 42.0f;
  const float vec[3] = {1, 2, 3};
  calls().clear();
  EXPECT_EQ(MT_Scene_CreateResType20(7, 11, 0.25f, &given, vec, 5.0f, 6.0f), 0x5007u);
  SceneRes* cam = MT_Scene_GetRes(0x5007);
  auto* copy = qz_guest_ptr<SgMatrix>(res_word(cam, kCamMatrix));
  // The resource keeps its own copy, so the caller's matrix may go out of scope; that copy is
  // destroyed together with the resource.
  EXPECT_NE(copy, &given);
  EXPECT_EQ(std::memcmp(copy, &given, 64), 0);
  EXPECT_EQ(res_word(cam, kCamInt), 11u);
  EXPECT_EQ(res_float(cam, kCamFloat), 0.25f);
  EXPECT_EQ(res_float(cam, kCamVector + 8), 3.0f);
  EXPECT_EQ(res_float(cam, kCamFloat2), 5.0f);
  EXPECT_EQ(res_float(cam, kCamFloat3), 6.0f);

  // Held (bit 3) from creation: types 10 to 21; not the others.
  for (int t = 1; t < kSceneResTypeCount; ++t)
    for (SceneRes* r = MT_Scene_GetResListHead(t); r; r = scene_res_at(r->next))
      EXPECT_EQ((r->flags & kResFlagHeld) != 0, t >= 10) << "type " << t;
}

TEST_F(SceneResTest, EffectResourceBuildsItsTreeAndPlacesTheChildAndScale) {
  void* image = new_object();
  const uint32_t id = MT_Scene_CreateResType06(9, image, 1);
  EXPECT_EQ(id, 0x1809u);
  SceneRes* r = MT_Scene_GetRes(id);
  const std::string tree = hx(res_word(r, kEffectTree));
  EXPECT_EQ(res_byte(r, kEffectDrawMode), 1);
  // The tree must be created before its child position and scale can be set, and the log fixes
  // that order.
  EXPECT_EQ(calls(), (std::vector<std::string>{"effCreate " + hx(image) + " -> " + tree,
                                               "effSetChildPosition " + tree + " 100 0 0",
                                               "effSetScale " + tree + " 1.5"}));
  // A null image: the console's message, nothing created.
  EXPECT_EQ(printed([] { EXPECT_EQ(MT_Scene_CreateResType06(10, nullptr, 0), 0u); }), "no effect image\n");
  // 0x180A is type 6 with index 10, the id the refused call would have used.
  EXPECT_EQ(MT_Scene_GetRes(0x180A), nullptr);

  calls().clear();
  // The message gives the address of the record, not of the tree. Formatting r needs just the
  // pointer value, so it does not matter that the record is gone by then.
  EXPECT_EQ(printed([&] { MT_Scene_DestroyRes(id); }), "delete eff res =0x" + hx(r) + "\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"effDestroy " + tree}));
  // A tree already taken: no line, the record still goes.
  MT_Scene_CreateResType06(11, image, 0);
  // Zero in the field stands for a tree that someone else has taken over, so the clean-up must
  // neither print nor destroy it.
  res_word(MT_Scene_GetRes(0x180B), kEffectTree) = 0;
  EXPECT_EQ(printed([] { MT_Scene_DestroyRes(0x180B); }), "");
  EXPECT_EQ(MT_Scene_GetRes(0x180B), nullptr);
}

TEST_F(SceneResTest, NullObjectsRefusedAndDuplicatesCreateNothing) {
  // Zero can serve as the failure result because the types start at 1, which makes 0x0400 the
  // smallest id.
  EXPECT_EQ(MT_Scene_CreateResModelChar(1, 0, nullptr), 0u);
  EXPECT_EQ(MT_Scene_003b6000(1, nullptr), 0u);
  EXPECT_EQ(MT_Scene_CreateResModelUnk(1, nullptr), 0u);
  EXPECT_EQ(MT_Scene_CreateResModelNpc(1, 0, nullptr), 0u);
  EXPECT_EQ(MT_Scene_CreateResModelFld(1, nullptr), 0u);
  EXPECT_EQ(MT_Scene_CreateResType11(1, nullptr), 0u);
  EXPECT_EQ(MT_Scene_CreateResFld(1, nullptr), 0u);
  // The null check comes before any engine call, so a refused creation leaves no half-built object
  // or list entry behind.
  EXPECT_TRUE(calls().empty());
  for (int t = 1; t < kSceneResTypeCount; ++t) EXPECT_EQ(MT_Scene_GetTotalResInList(t), 0);

  void* model = new_object();
  // This creator also makes a type 1 resource, so it shares its id range with the character models
  // above.
  EXPECT_EQ(MT_Scene_003b6000(1, model), 0x0401u);
  const std::string out = printed([&] { EXPECT_EQ(MT_Scene_003b6000(1, model), 0u); });
  EXPECT_NE(out.find("duplicate resID"), std::string::npos);
  // The second call is turned down and the first record stays in the list.
  EXPECT_EQ(MT_Scene_GetTotalResInList(1), 1);
}

TEST_F(SceneResTest, WithoutAManagerCreatorsAndDestructionPrintTheLineAndDoNothing) {
  resrcMngDestroy(MT_Scene_GetResManager());
  // The scene's pointer is zeroed as well, so that later calls find no manager instead of
  // following a pointer to the destroyed one.
  scene()->manager = 0;
  void* model = new_object();
  const float v[3] = {0, 0, 0};
  const std::string out = printed([&] {
    EXPECT_EQ(MT_Scene_CreateResModelChar(0, 0, model), 0u);
    EXPECT_EQ(MT_Scene_CreateResType07(0), 0u);
    EXPECT_EQ(MT_Scene_CreateResType14(0, v, 1.0f), 0u);
    // Even with a null image the manager line is expected, not the image message, so the manager
    // is checked first.
    EXPECT_EQ(MT_Scene_CreateResType06(0, nullptr, 0), 0u);
    MT_Scene_DestroyRes(0x1C00);
  });
  std::string expected;
  // Four creators and one destruction make five equal lines.
  for (int i = 0; i < 5; ++i) expected += "not found active resmanager\n";
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(MT_Scene_GetRes(0x1C00), nullptr);
  EXPECT_EQ(MT_Scene_GetTotalResInList(7), 0);
}

// Each case destroys one resource and checks the exact line, the exact calls and that the id no
// longer resolves.
TEST_F(SceneResTest, DestructionMessagesAndCleanUpByType) {
  void* fld = new_object();
  void* fld2 = new_object();
  void* fres = new_object();
  void* unk = new_object();
  const float c[3] = {0, 0, 0};
  SgMatrix given;
  mat_identity(&given);
  MT_Scene_CreateResModelUnk(0, unk);
  MT_Scene_CreateResModelFld(0, fld);
  // The creator takes one field model; the second slot is filled by hand to show that both are
  // destroyed, the first one first.
  res_word(MT_Scene_GetRes(0x2800), kModelFld2) = g(fld2);
  MT_Scene_CreateResFld(0, fres);
  MT_Scene_CreateResFldHit(0, c, 1, 1, 0, 0);
  MT_Scene_CreateResType21(0, c, 1, 1, 0, 0);
  MT_Scene_CreateResType16(0, c, 1);
  MT_Scene_CreateResType17(0, c, 1);
  MT_Scene_CreateResType20(0, 0, 0, &given, c, 0, 0);
  MT_Scene_CreateResType08(0);
  // The matrix address has to be read now, because the record that holds it is gone once its case
  // has run.
  const std::string camMatrix = hx(res_word(MT_Scene_GetRes(0x5000), kCamMatrix));
  struct Case {
    uint32_t id;
    std::string line;
    std::vector<std::string> calls;
  };
  // The expected texts are built before the loop destroys anything, while the records can still be
  // looked up. The two model lines name the model, the others the record. Types 8 and 17 go
  // silently, although the neighbouring type 16 prints a line.
  const std::vector<Case> cases = {
      {0x0800, "delete model data =0x" + hx(unk) + "\n", {"mdlDestroy " + hx(unk)}},
      {0x2800, "delete field model data =0x" + hx(fld) + "\n", {"mdlDestroy " + hx(fld), "mdlDestroy " + hx(fld2)}},
      {0x3000, "delete field res =0x" + hx(MT_Scene_GetRes(0x3000)) + "\n", {"FldRc_Destroy " + hx(fres)}},
      {0x3400, "delete field hit res =0x" + hx(MT_Scene_GetRes(0x3400)) + "\n", {}},
      {0x5400, "delete field hit res =0x" + hx(MT_Scene_GetRes(0x5400)) + "\n", {}},
      {0x4000, "delete field pos res =0x" + hx(MT_Scene_GetRes(0x4000)) + "\n", {}},
      {0x4400, "", {}},
      {0x5000, "delete field camera res =0x" + hx(MT_Scene_GetRes(0x5000)) + "\n", {"qzsg_SgMatrixDestroy " + camMatrix}},
      {0x2000, "", {}},
      {0x2001, "", {}},  // no such resource
  };
  for (const Case& k : cases) {
    // The trace shows the id in decimal, so a failure in case 0x0800 reads 2048.
    SCOPED_TRACE(k.id);
    calls().clear();
    EXPECT_EQ(printed([&] { MT_Scene_DestroyRes(k.id); }), k.line);
    EXPECT_EQ(calls(), k.calls);
    EXPECT_EQ(MT_Scene_GetRes(k.id), nullptr);
  }
}

TEST_F(SceneResTest, FlagHelpersSetTheirBitOnlyForOne) {
  MT_Scene_CreateResType08(0);
  SceneRes* r = MT_Scene_GetRes(0x2000);
  struct Case {
    int32_t on;
    bool set;
  };
  // The order matters: 2 comes after a 1 and must clear the bit, so a plain non-zero test would
  // fail. The final -1 finds the bit already clear and must leave it so.
  for (const Case& c : {Case{1, true}, Case{2, false}, Case{1, true}, Case{0, false}, Case{-1, false}}) {
    // The result tells that a resource was there to change, not that the bit was set, so it is 1
    // for 2, 0 and -1 as well.
    EXPECT_EQ(MT_Scene_SetResEnabled(r, c.on), 1);
    EXPECT_EQ(MT_Scene_IsResEnabled(r), c.set ? 1 : 0);
    EXPECT_EQ(MT_Scene_SetResActiveById(0x2000, c.on), 1);
    EXPECT_EQ((r->flags & kResFlagActive) != 0, c.set);
  }
  EXPECT_EQ(MT_Scene_SetResEnabled(nullptr, 1), 0);
  EXPECT_EQ(MT_Scene_IsResEnabled(nullptr), 0);
  EXPECT_EQ(MT_Scene_SetResActive(nullptr, 1), 0);
  EXPECT_EQ(MT_Scene_SetResEnabledById(0x2001, 1), 0);
  EXPECT_EQ(MT_Scene_SetResActiveById(0x2001, 1), 0);
  EXPECT_EQ(MT_Scene_IsResMoving(0x2000), 0);
  // The moving bit is set directly in the record, since this test needs the query and not whatever
  // sets the bit in play.
  r->flags |= kResFlagMoving;
  EXPECT_EQ(MT_Scene_IsResMoving(0x2000), 1);
  EXPECT_EQ(MT_Scene_IsResMoving(0x2001), 0);
}

TEST_F(SceneResTest, FastForwardMarksEveryRecordAndChangesNothingElse) {
  MT_Scene_CreateResType08(0);
  MT_Scene_CreateResType07(1);
  const float c[3] = {1, 2, 3};
  MT_Scene_CreateResType19(2, c, 1);
  std::vector<std::vector<uint8_t>> before;
  for (uint32_t id : {0x2000u, 0x1C01u, 0x4C02u}) {
    auto* b = reinterpret_cast<uint8_t*>(MT_Scene_GetRes(id));
    // A byte copy of each record is kept, in the order of the ids, for comparison after the call.
    before.emplace_back(b, b + 256);
  }
  FUN_003b83d0(20);
  int i = 0;
  for (uint32_t id : {0x2000u, 0x1C01u, 0x4C02u}) {
    SceneRes* r = MT_Scene_GetRes(id);
    EXPECT_TRUE(r->flags & kResFlagFastForward);
    EXPECT_EQ(r->fastForward, 20);
    std::vector<uint8_t> now(reinterpret_cast<uint8_t*>(r), reinterpret_cast<uint8_t*>(r) + 256);
    // The two expected changes, the flag bit and the counter, are undone in the copy. It can then
    // equal the earlier bytes only if nothing else changed and both were clear before.
    now[40] &= ~0x20;
    std::memset(now.data() + 244, 0, 4);
    // The index i steps through the saved copies in step with the ids, so both loops must list
    // them in the same order.
    EXPECT_EQ(now, before[i++]) << id;
  }
}

TEST_F(SceneResTest, ShadowModeGoesToTheShadowTaskOfCharacterAndNpcModelsOnly) {
  MT_Scene_CreateResModelChar(0, 0, new_object());
  MT_Scene_CreateResModelNpc(0, 0, new_object());
  MT_Scene_CreateResType07(0);
  // The task addresses are read before the test zeroes the NPC's field further down.
  const std::string charShadow = hx(res_word(MT_Scene_GetRes(0x0400), kCharShadowTask));
  const std::string npcShadow = hx(res_word(MT_Scene_GetRes(0x0C00), kNpcShadowTask));
  calls().clear();
  // The mode is translated on the way: the log below shows 1 arriving at the task as 3, and 2
  // arriving as 0.
  EXPECT_EQ(FUN_003bb180(0x0400, 1), 1);
  EXPECT_EQ(FUN_003bb180(0x0C00, 2), 1);
  // A type without a shadow task and an id without a resource both give 0 and send nothing.
  EXPECT_EQ(FUN_003bb180(0x1C00, 1), 0);
  EXPECT_EQ(FUN_003bb180(0x0401, 1), 0);
  res_word(MT_Scene_GetRes(0x0C00), kNpcShadowTask) = 0;
  // This variant takes the record instead of the id; a zero task field also gives 0 without a
  // call.
  EXPECT_EQ(FUN_003bb0c0(MT_Scene_GetRes(0x0C00), 1), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"Q_FldShadow_SetRenderTexMode " + charShadow + " 3",
                                               "Q_FldShadow_SetRenderTexMode " + npcShadow + " 0"}));
}

}  // namespace
