// The scene light sets and their getters, the resource light and visibility bits, the field colour
// scale with the clear and fog colours, the field-kind tests, the camera resource, the look-at
// basis and the sort switches, over a scene of real resource records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_shadow.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/accessors.h"
#include "field_fixture.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"

namespace {

using namespace field_test;

// Lines written by record_scale, one for each call and in call order. SetUp clears it, so a test
// reads only its own calls.
std::vector<std::string> sScaled;
// Replaces the scene's material scaling in the call table, so no real material has to exist. It
// notes the record's address in decimal and the factors s[0] and s[3]. std::to_string prints six
// decimals, so a factor of 2 reads "2.000000".
void record_scale(GuestAddress record, const float* s) {
  sScaled.push_back(std::to_string(record) + " " + std::to_string(s[0]) + " " + std::to_string(s[3]));
}

// Gives each test an empty resource manager in the scene record and a call table whose material
// scaling only records. Tests add the resources they need with make().
class SceneLightTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    // fld_scene_calls() hands out one shared table by reference. It is saved whole before the
    // first change, so that TearDown can undo this replacement and those a test makes itself.
    saved_ = fld_scene_calls();
    fld_scene_calls().scale_materials = record_scale;
    sScaled.clear();
    // The scene record holds the manager as a guest address, where 0 means there is none. make()
    // looks the manager up through this word, so it has to be set before any resource is created.
    scene()->manager = qz_h2g(resrcMngCreate());
    ASSERT_NE(scene()->manager, 0u);
  }
  void TearDown() override {
    // Puts back every entry, including the filter_alpha hook that the HideField test installs.
    // Without this the hooks would stay in force for later tests.
    fld_scene_calls() = saved_;
    FieldTest::TearDown();
  }
  static SceneInfo* scene() { return qz_guest_ptr<SceneInfo>(kSceneRecord); }
  // Creates a resource under the id that packs the type above bit 10 and the index into the low
  // ten bits. Type 3 with index 2 would give 3 * 1024 + 2 = 3074. An index of 1024 or more would
  // spill into the type.
  static SceneRes* make(int type, uint32_t index) {
    return resrcMngCreateRes(qz_guest_ptr<ResrcManager>(scene()->manager), (type << 10) | index);
  }
  // Sets the two scene ids that the field-kind tests decide by.
  static void ids(int32_t major, int32_t minor) {
    scene()->major = major;
    scene()->minor = minor;
  }

 private:
  FldSceneCalls saved_{};
};

// Checks the start orientation that the character, NPC and field light sets share. The basis is
// compared within 1e-6 because it comes from sines and cosines; the position's x and z must be
// exactly 0.
void expect_default_light_matrix(const SgMatrix& m) {
  // Turned half way round y, then 45 degrees down about x.
  const float h = std::sqrt(0.5f);
  // Rows are right, up and at, with h about 0.7071. The basis is orthonormal: (-1, 0, 0) x (0, h,
  // -h) = (0, -h, -h), which is the third row. The light therefore points down and towards -z in
  // equal parts.
  const float want[3][3] = {{-1, 0, 0}, {0, h, -h}, {0, -h, -h}};
  const SgV3d* rows[3] = {&m.right, &m.up, &m.at};
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(rows[r]->x, want[r][0], 1e-6f) << "row " << r;
    EXPECT_NEAR(rows[r]->y, want[r][1], 1e-6f) << "row " << r;
    EXPECT_NEAR(rows[r]->z, want[r][2], 1e-6f) << "row " << r;
  }
  EXPECT_EQ(m.pos.x, 0.0f);
  EXPECT_EQ(m.pos.z, 0.0f);
}

// The getters look the light resource up by type and answer null until it exists. Afterwards they
// return pointers into the resource's own record, so a caller reads the live values.
TEST_F(SceneLightTest, CharacterAndNpcSetsAfterInitAndTheirGetters) {
  EXPECT_EQ(Q_Scene_GetCharAmbLightColor(), nullptr);
  EXPECT_EQ(Q_Scene_GetNpcDirLightMat(), nullptr);
  EXPECT_EQ(Q_Scene_GetFldDirLightMat(), nullptr);
  Q_Scene_InitCharLight();  // no set yet: nothing happens
  SceneRes* chr = make(kResLightChar, 0);
  SceneRes* npc = make(kResLightNpc, 0);
  Q_Scene_InitCharLight();
  Q_Scene_InitNpcLight();
  // The light set lies inside the resource record at the same byte offset for the character, NPC
  // and field light types. The test finds it by that offset, independently of the getters it
  // checks.
  auto* c = reinterpret_cast<SceneLightSet*>(reinterpret_cast<uint8_t*>(chr) + kSceneLightSetOffset);
  auto* n = reinterpret_cast<SceneLightSet*>(reinterpret_cast<uint8_t*>(npc) + kSceneLightSetOffset);
  const float charAmbient[4] = {0.7f, 0.7f, 0.7f, 0}, charFirst[4] = {0.8f, 0.8f, 0.8f, 0};
  const float npcAmbient[4] = {0.3f, 0.3f, 0.3f, 0}, npcFirst[4] = {0.5f, 0.5f, 0.5f, 0}, zero[4] = {};
  // Compares all 16 bytes, so the fourth component must be a positive zero too, not merely a value
  // that compares equal to 0.
  EXPECT_EQ(std::memcmp(c->ambient, charAmbient, 16), 0);
  EXPECT_EQ(std::memcmp(c->first, charFirst, 16), 0);
  EXPECT_EQ(std::memcmp(c->second, zero, 16), 0);
  EXPECT_EQ(std::memcmp(n->ambient, npcAmbient, 16), 0);
  EXPECT_EQ(std::memcmp(n->first, npcFirst, 16), 0);
  expect_default_light_matrix(c->firstMatrix);
  expect_default_light_matrix(c->secondMatrix);
  expect_default_light_matrix(n->firstMatrix);
  // Addresses are compared, not contents. The three light types start with the same matrices, so a
  // getter that picked the wrong type's set would pass a comparison by value.
  EXPECT_EQ(Q_Scene_GetCharAmbLightColor(), c->ambient);
  EXPECT_EQ(Q_Scene_GetCharDirLightColor(), c->first);
  EXPECT_EQ(Q_Scene_GetCharDirLightMat(), &c->firstMatrix);
  EXPECT_EQ(Q_Scene_GetNpcAmbLightColor(), n->ambient);
  EXPECT_EQ(Q_Scene_GetNpcDirLightColor(), n->first);
  EXPECT_EQ(Q_Scene_GetNpcDirLightMat(), &n->firstMatrix);
  // The shadow map reads the same matrices through its table.
  EXPECT_EQ(fld_shadow_map_calls().char_light_matrix(), &c->firstMatrix);

  // The field resource is made only now, because the null answer at the start of the test needs a
  // scene without one.
  SceneRes* field = make(kResFld, 0);
  Q_Scene_SetDefaultFieldLight();
  auto* f = reinterpret_cast<SceneLightSet*>(reinterpret_cast<uint8_t*>(field) + kSceneLightSetOffset);
  EXPECT_EQ(Q_Scene_GetFldAmbLightColor(), f->ambient);
  EXPECT_EQ(Q_Scene_GetFldDirLightColor(), f->first);
  EXPECT_EQ(Q_Scene_GetFldDirLightMat(), &f->firstMatrix);
  EXPECT_EQ(f->first[0], 0.5f);
  expect_default_light_matrix(f->firstMatrix);
}

// The two light bits apply to unit resources only, and each unit type keeps its own lights at a
// different place in its record. The getters must choose that place from the type held in the id.
TEST_F(SceneLightTest, CustomAndDirectionalOnlyBitsAndTheOwnLightGettersByType) {
  // Each resource gets a different index, so a lookup that confused the types would find no record
  // instead of a wrong one.
  SceneRes* chr = make(kResModelChar, 1);
  SceneRes* sem = make(kResModelUnk, 2);
  SceneRes* npc = make(kResModelNpc, 3);
  SceneRes* obj = make(kResModelFld, 4);
  const uint32_t chrId = chr->resID, semId = sem->resID, npcId = npc->resID, objId = obj->resID;
  SceneDraw_SetCustomLight(chrId, 1);
  SceneDraw_SetDirectionalOnly(npcId, 1);
  SceneDraw_SetCustomLight(objId, 1);  // not a unit: ignored
  EXPECT_EQ(chr->flags & kSceneResCustomLight, kSceneResCustomLight);
  EXPECT_EQ(npc->flags & kSceneResDirectionalOnly, kSceneResDirectionalOnly);
  EXPECT_EQ(obj->flags, 0u);
  SceneDraw_SetCustomLight(chrId, 2);  // anything but 1 clears
  EXPECT_EQ(chr->flags & kSceneResCustomLight, 0u);

  // The last field is the byte offset of the unit's own light block, which differs with the
  // resource type.
  const struct {
    SceneRes* r;
    uint32_t id, own;
  } units[] = {{chr, chrId, kSceneOwnLightsChar}, {sem, semId, kSceneOwnLightsSemblan}, {npc, npcId, kSceneOwnLightsNpc}};
  for (const auto& u : units) {
    // From the start of the block the ambient colour is at 0, and the other two getters answer 100
    // and 116 bytes further on. Those distances are the same for all three unit types.
    uint8_t* base = reinterpret_cast<uint8_t*>(u.r) + u.own;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(Q_Scene_GetResAmbLightColor(u.id)), base);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(SceneDraw_GetLightMatrixA(u.id)), base + 100);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(Q_Scene_GetResDirLightMat(u.id)), base + 116);
  }
  // A field object has no own lights, so its id gives null although the resource exists.
  EXPECT_EQ(Q_Scene_GetResAmbLightColor(objId), nullptr);
  EXPECT_EQ(Q_Scene_GetResDirLightMat((kResModelChar << 10) | 9), nullptr);  // no such resource
}

// The single setters return the record they changed, or null when the id names none. The field
// setter also keeps fieldResHidden as the opposite of its first argument.
TEST_F(SceneLightTest, VisibilityOfResourcesAndTheFieldWithItsHiddenWord) {
  SceneRes* field = make(kResFld, 0);
  SceneRes* obj = make(kResModelFld, 1);
  SceneRes* npc = make(kResModelNpc, 0);
  EXPECT_EQ(SceneDraw_SetResVisible(npc->resID, 1), npc);
  EXPECT_EQ(npc->flags & kSceneResVisible, kSceneResVisible);
  EXPECT_EQ(SceneDraw_SetResSemblan(npc->resID, 1), npc);
  EXPECT_EQ(npc->flags & kSceneResSemblan, kSceneResSemblan);
  // The type is right but only NPC index 0 was made, so index 5 finds no record.
  EXPECT_EQ(SceneDraw_SetResVisibleChecked((kResModelNpc << 10) | 5, 1), nullptr);

  // The second argument decides whether the field's objects follow. With 0 the field appears and
  // the object stays hidden; the next test passes 1 and the object appears as well.
  Q_Scene_SetFieldResVisible(1, 0);
  EXPECT_EQ(field->flags & kSceneResVisible, kSceneResVisible);
  EXPECT_EQ(obj->flags & kSceneResVisible, 0u);
  EXPECT_EQ(state()->fieldResHidden, 0u);
  Q_Scene_SetFieldResVisible(0, 1);
  EXPECT_EQ(field->flags & kSceneResVisible, 0u);
  EXPECT_EQ(state()->fieldResHidden, 1u);

  // Without a manager the checked setters do nothing.
  const GuestAddress manager = scene()->manager;
  // The manager's address is kept aside and put back, so the flag can be read again below. The bit
  // still being set shows that the call without a manager did not clear it.
  scene()->manager = 0;
  EXPECT_EQ(SceneDraw_SetResSemblan(npc->resID, 0), nullptr);
  scene()->manager = manager;
  EXPECT_EQ(npc->flags & kSceneResSemblan, kSceneResSemblan);
}

// Takes the value given to the filter hook. It has namespace scope because the hook is a lambda
// without captures. It starts at -1, so a 0 proves that the hook was called.
int32_t sFilterAlpha = -1;

// Hiding must undo everything that showing the field set up, so the resources, the base clear
// colour and the live clear colour all start out visible or non-zero.
TEST_F(SceneLightTest, HidingTheFieldHidesItsResourcesAndObjectsClearsTheFilterAndBlacksTheClearColours) {
  SceneRes* field = make(kResFld, 0);
  SceneRes* obj = make(kResModelFld, 1);
  Q_Scene_SetFieldResVisible(1, 1);
  ASSERT_EQ(obj->flags & kSceneResVisible, kSceneResVisible);
  kwlnSetFieldBaseClearColor(200, 100, 50, 128);
  // The live colour, with bytes 150, 100, 50 and 128 from the low end, differs from the base
  // colour set above. Both must end at 0, so clearing only one of them would fail.
  qz_guest_write32(kwln::kClearColor, 0x80326496u);
  sFilterAlpha = -1;
  fld_scene_calls().filter_alpha = [](GuestAddress, int32_t value) { sFilterAlpha = value; };
  Q_Scene_HideField();
  EXPECT_EQ(field->flags & kSceneResVisible, 0u);
  EXPECT_EQ(obj->flags & kSceneResVisible, 0u);
  EXPECT_EQ(state()->fieldResHidden, 1u);
  EXPECT_EQ(sFilterAlpha, 0);
  EXPECT_EQ(qz_guest_read32(kwln::kClearColor), 0u) << "black with alpha 0";
  EXPECT_EQ(qz_guest_read32(kwln::kFieldBaseClearColor), 0u);
}

// Each case scales from the base colours into the live clear and fog colours, and the same factors
// decide whether the field and its objects are shown.
TEST_F(SceneLightTest, TheColourScaleHidesBlackOrClearFieldsAndScalesClearAndFogColours) {
  SceneRes* field = make(kResFld, 0);
  SceneRes* obj = make(kResModelFld, 1);
  // Only the address is passed on to the material hook, which does not read through it, so no
  // resource has to lie there.
  res_word(field, scene_res::kFldResource) = 0x123450;
  kwlnSetFieldBaseClearColor(200, 100, 50, 128);
  const uint32_t baseFog[4] = {10, 20, 0x1FF, 255};  // only the low byte counts
  for (int i = 0; i < 4; ++i) qz_guest_write32(kFldBaseFogColour + 4 * i, baseFog[i]);
  // Each channel is base times factor, held at 255. With factor 2 the clear colour 200, 100, 50
  // gives 400, 200, 100 and so 255, 200, 100. With 0.5 the fog's 10 gives 5. An alpha factor of 0
  // hides the field, and so do colour factors that are all 0 or all -1; a single negative one does
  // not.
  struct Case {
    float scale[4];
    bool visible;
    uint8_t clear[4];
    uint32_t fog[4];
  } cases[] = {
      {{0, 0, 0, 1}, false, {0, 0, 0, 128}, {0, 0, 0, 255}},
      {{1, 1, 1, 0}, false, {200, 100, 50, 0}, {10, 20, 255, 0}},
      {{2, 2, 2, 1}, true, {255, 200, 100, 128}, {20, 40, 255, 255}},
      {{0.5f, -1, 1, 1}, true, {100, 255, 50, 128}, {5, 255, 255, 255}},  // a negative product gives 255
      {{-1, -1, -1, 1}, false, {255, 255, 255, 128}, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    // The cases run in sequence on the same scene. The first leaves the live colours black, yet
    // the third expects 255, 200, 100, which works only if scaling starts from the unchanged base
    // each time.
    Q_Scene_SetFieldColorScale(c.scale);
    const std::string what = std::to_string(c.scale[0]) + " " + std::to_string(c.scale[3]);
    EXPECT_EQ((field->flags & kSceneResVisible) != 0, c.visible) << what;
    EXPECT_EQ((obj->flags & kSceneResVisible) != 0, c.visible) << what;
    EXPECT_EQ(state()->fieldResHidden, c.visible ? 0u : 1u) << what;
    EXPECT_EQ(std::memcmp(kwlnGetClearColor(), c.clear, 4), 0) << what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(qz_guest_read32(kFldFogColour + 4 * i), c.fog[i]) << what << " fog " << i;
  }
  // One call per case, so the materials are scaled even when the field ends up hidden. Entry 2 is
  // the case with factor 2 and shows that the factors reach the hook without being capped.
  ASSERT_EQ(sScaled.size(), 5u);
  EXPECT_EQ(sScaled[2], std::to_string(0x123450) + " 2.000000 1.000000");
}

// The four tests read nothing but the major and minor ids, and their answers may overlap: 37/1 is
// expected to satisfy both func_001a01c0 and func_001a0310.
TEST_F(SceneLightTest, FieldKindTestsOnTheSceneIds) {
  // After the two ids come the expected answers of the four tests, in the order the loop calls
  // them. Neighbouring rows mark the borders: 38/0 counts for the third test and 39/0 does not,
  // while 26/52 and 26/54 differ by the minor id alone.
  struct Case {
    int32_t major, minor, random, boss, tower, fixed;
  } cases[] = {
      {21, 0, 1, 0, 1, 0}, {21, 1, 0, 0, 0, 0}, {48, 0, 1, 0, 1, 0}, {49, 0, 0, 0, 0, 0},
      {51, 3, 0, 1, 1, 0}, {78, 0, 0, 1, 1, 0}, {30, 7, 0, 0, 1, 0}, {38, 0, 0, 0, 1, 0},
      {39, 0, 0, 0, 0, 0}, {26, 52, 0, 0, 0, 1}, {26, 54, 0, 0, 0, 0}, {8, 3, 0, 0, 0, 1},
      {37, 1, 0, 0, 1, 1}, {4, 9, 0, 0, 0, 1},  {5, 0, 0, 0, 0, 1},  {6, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ids(c.major, c.minor);
    EXPECT_EQ(Q_Scene_IsRandomDungeonFloor(), c.random) << c.major << "/" << c.minor;
    EXPECT_EQ(Q_Scene_IsBossFloor(), c.boss) << c.major << "/" << c.minor;
    EXPECT_EQ(func_001a01c0(), c.tower) << c.major << "/" << c.minor;
    EXPECT_EQ(func_001a0310(), c.fixed) << c.major << "/" << c.minor;
  }
}

// Without a camera resource the getters answer null, 0 and 0, so callers need no check of their
// own before asking.
TEST_F(SceneLightTest, CameraResourceGettersAndSortSwitches) {
  EXPECT_EQ(Q_Scene_GetCameraResMatrix(), nullptr);
  EXPECT_EQ(Q_Scene_GetCameraResFov(), 0.0f);
  EXPECT_EQ(Q_Scene_IsCameraResFixed(), 0);
  SceneRes* cam = make(kResFldCamera, 0);
  res_word(cam, scene_res::kCamInt) = 1;
  res_float(cam, scene_res::kCamFloat) = 40.0f;
  // The matrix is held as a guest address. The getter turns it into a host pointer, which the test
  // turns back for the comparison.
  res_word(cam, scene_res::kCamMatrix) = 0x1F61000;
  EXPECT_EQ(qz_h2g(Q_Scene_GetCameraResMatrix()), 0x1F61000u);
  EXPECT_EQ(Q_Scene_GetCameraResFov(), 40.0f);
  EXPECT_EQ(Q_Scene_IsCameraResFixed(), 1);
  // The value 2 is not fixed, so the getter compares with 1 and does not just test for non-zero.
  res_word(cam, scene_res::kCamInt) = 2;
  EXPECT_EQ(Q_Scene_IsCameraResFixed(), 0);

  Q_Scene_SetShouldSortChars(1);
  // The 7 comes back as 7, so the switch is stored as given and not reduced to 0 or 1.
  Q_Scene_SetShouldSortNpcs(7);
  EXPECT_EQ(qz_guest_read32(kSceneRecord + kSceneSortCharsOffset), 1u);
  EXPECT_EQ(qz_guest_read32(kSceneRecord + kSceneSortNpcsOffset), 7u);
  EXPECT_EQ(scene()->filterTask, 0u);  // the neighbours are untouched
}

// Without an up vector the basis has to pick a right axis by itself. A view straight along x makes
// the result easy to follow by hand.
TEST_F(SceneLightTest, LookAtWithoutAnUpVectorAlongXGivesRightMinusZ) {
  constexpr GuestAddress kCamera = 0x1F62000, kFrame = 0x1F62100;
  // 0x300 bytes cover both records, since the frame starts 0x100 after the camera.
  std::memset(qz_g2h(kCamera), 0, 0x300);
  auto* camera = qz_guest_ptr<SgCamera>(kCamera);
  auto* frame = qz_guest_ptr<SgFrame>(kFrame);
  camera->frame = kFrame;
  frame->root = kFrame;  // its own root,
  frame->privateFlags = kSgFrameRootLtm | kSgFrameRootObjects;  // already queued as dirty
  // Target minus eye is (4, 0, 0), so at becomes (1, 0, 0) after normalising.
  const SgV3d eye{10, 2, 3}, target{14, 2, 3};
  Q_ClumpLookAtBasis(camera, &eye, &target, nullptr);
  // A reference into the frame, so the checks after the second call see the new basis.
  const SgMatrix& m = frame->modelling;
  EXPECT_EQ(m.pos.x, 10.0f);
  EXPECT_EQ(m.pos.y, 2.0f);
  EXPECT_EQ(m.at.x, 1.0f);
  EXPECT_EQ(m.at.y, 0.0f);
  EXPECT_EQ(m.right.x, 0.0f);
  EXPECT_EQ(m.right.y, 0.0f);
  EXPECT_EQ(m.right.z, -1.0f);
  // up = at x right = (0, 1, 0).
  EXPECT_EQ(m.up.y, 1.0f);
  EXPECT_NE(frame->privateFlags & (kSgFrameSubtreeLtm | kSgFrameSubtreeObjects), 0);
  // With an up vector given, right follows it.
  const SgV3d up{0, 1, 0};
  Q_ClumpLookAtBasis(camera, &eye, &target, &up);
  // Right now agrees with at x up = (1, 0, 0) x (0, 1, 0) = (0, 0, 1), the opposite sign from the
  // call without an up vector.
  EXPECT_EQ(m.right.z, 1.0f);
}

}  // namespace
