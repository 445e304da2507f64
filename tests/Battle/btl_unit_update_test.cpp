// Battle units each frame: the order of the per-unit steps, the visibility fade with the move to
// and from the front pass, the status tint blend, the model transform and colour, the look-at
// pass, and the front pass's sorting, render states and lights. Units, models, scene resources and
// lights are planted by the test; the other modules are recording stand-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_update.h"
#include "Battle/btl_work.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Scene/resrc_mng.h"
#include "sg/sg_light.h"
#include "sg/sg_math.h"

namespace {

// The planted blocks lie at fixed guest addresses, so an index and its address convert both ways
// by plain arithmetic. The helpers below rely on the spacings noted here; change one and every
// place that repeats the number must follow.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnits = 0x1E10000;   // 0x1000 apart
constexpr GuestAddress kModels = 0x1E20000;  // 0x800 apart
constexpr GuestAddress kRes = 0x1E30000;     // 0x400 apart, resource id 1024 + i at kRes + 0x400 i
constexpr GuestAddress kDat = 0x1E40000;
constexpr GuestAddress kLights = 0x1E50000;
constexpr GuestAddress kHead = 0x1E51000;

std::vector<std::string> made;
int16_t handle_slot = -1;
// The fourth byte differs from 255 on purpose: the tint test finds 77 copied into tintTo while the
// alpha of tintColor stays at 255.
uint8_t ailment_tint[4] = {10, 100, 200, 77};
SgMatrix camera{};

void note(const std::string& s) { made.push_back(s); }
std::string hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%X", v);
  return s;
}
// Inverse of the address sum in put_unit: a unit at kUnits + 0x2000 is logged as "u2".
std::string unit_name(const BtlUnit* u) { return "u" + std::to_string((qz_h2g(u) - kUnits) / 0x1000); }

// The lambdas capture nothing and keep their state in the variables above, which is why those live
// at namespace scope.
BtlUnitUpdateCalls recording() {
  BtlUnitUpdateCalls c{};
  c.update_movement = [](BtlUnit* u) { note("move " + unit_name(u)); };
  c.update_animation = [](BtlUnit* u) { note("anim " + unit_name(u)); };
  c.update_look_at = [](BtlUnit* u) { note("look " + unit_name(u)); };
  c.set_res_semblan = [](uint32_t r, int32_t on) { note("semblan " + hex(r) + " " + std::to_string(on)); };
  c.boss_unit_hook = [](BtlUnit* u) { note("boss " + unit_name(u)); };
  c.unit_lighting = [](BtlUnit* u) { note("light " + unit_name(u)); };
  // Besides logging, this changes the resource's flag as a real call would, since the front pass
  // leaves out a unit whose resource is still visible. Ids are logged in hex, so resource 1024
  // reads "visible 400 ...".
  c.set_res_visible = [](uint32_t r, int32_t on) {
    note("visible " + hex(r) + " " + std::to_string(on));
    auto* res = qz_guest_ptr<SceneRes>(kRes + 0x400 * (r - 1024));
    res->flags = on ? (res->flags | kSceneResVisible) : (res->flags & ~kSceneResVisible);
  };
  c.refresh_obstacle = [](GuestAddress u) { note("obstacle " + unit_name(btl_unit_at(u))); };
  c.model_update = [](void* m) { note("mdlUpdate " + hex(qz_h2g(m))); };
  // Any non-empty mask maps to slot 5, so a test can tell "some ailment" from "none" but not one
  // ailment from another.
  c.slot_from_mask = [](uint32_t m) { return m ? int32_t{5} : int32_t{-1}; };
  c.handle_get_slot = [](BtlEffectHandle*) { return handle_slot; };
  c.handle_set_slot = [](BtlEffectHandle*, int16_t s) { handle_slot = s; };
  c.tint_of_mask = [](uint32_t, uint8_t* out) { std::memcpy(out, ailment_tint, 4); };
  c.handle_set_alpha = [](BtlEffectHandle*, uint32_t colour) { note("alpha " + hex(colour)); };
  c.handle_update = [](BtlEffectHandle*) { note("effect"); };
  c.get_res = [](uint32_t r) { return qz_guest_ptr<SceneRes>(kRes + 0x400 * (r - 1024)); };
  // Only type 4 has a list head; the front pass test plants two light colours in it.
  c.res_list_head = [](uint32_t type) { return type == 4 ? qz_guest_ptr<SceneRes>(kHead) : nullptr; };
  c.camera_ltm = []() -> const SgMatrix* { return &camera; };
  c.camera_begin = []() -> void* {
    note("begin");
    return &camera;
  };
  c.camera_end = [] { note("end"); };
  c.gs_state = [](int32_t s, uint32_t v) { note("gs " + std::to_string(s) + "=" + hex(v)); };
  c.render_state = [](uint32_t s, uint32_t v) { note("rs " + std::to_string(s) + "=" + std::to_string(v)); };
  c.mask_pair = [] { note("mask"); };
  c.screen_fill = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t) {
    note("fill " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a));
  };
  c.mask_restore = [] { note("unmask"); };
  // The light colours and the layer are read at the moment of the draw. They have to be, because
  // the pass puts both back before it returns and a later check would see only the restored
  // values.
  c.model_draw = [](void* m) {
    char lights[48];
    auto red = [](GuestAddress l) { return qz_guest_ptr<SgpLight>(l)->colour[0]; };
    std::snprintf(lights, sizeof lights, " lights %g %g %g", red(kLights), red(kLights + 0x100), red(kLights + 0x200));
    note("draw " + hex(qz_h2g(m)) + " layer " + std::to_string(static_cast<MdlModel*>(m)->effect_layer) + lights);
  };
  return c;
}

// Returns void because ASSERT_EQ needs that. Call it before planting units: clearing the work
// block empties the side lists, which would otherwise still link units of the previous test.
void set_up() {
  ASSERT_EQ(qz_guest_init(), 0);
  engine_standin::install();
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  // Static because the update module is handed a pointer to the table, which therefore has to
  // outlive this function.
  static const BtlUnitUpdateCalls c = recording();
  btlUnitUpdateUseCalls(&c);
  made.clear();
  handle_slot = -1;
  camera = SgMatrix{};
}

// Unit i of a side, appended to that side's list; with a model, model i carries resource 1024 + i.
BtlUnit* put_unit(int i, uint8_t side, bool with_model = true) {
  // Reusing an index overwrites that unit, so an index may be planted once per set_up; a second
  // time would link the unit to itself or into two lists.
  auto* u = qz_guest_ptr<BtlUnit>(kUnits + 0x1000 * i);
  std::memset(u, 0, sizeof *u);
  u->side = side;
  u->scale = 1.0f;
  // With the zeroed x, y and z this is the identity rotation.
  u->rot[3] = 1.0f;
  // All four colours start at 255, the neutral factor of the colour product, so a test sees just
  // the factor it changes.
  std::memset(u->baseColor, 255, 4);
  std::memset(u->fadeColor, 255, 4);
  std::memset(u->effectColor, 255, 4);
  std::memset(u->tintColor, 255, 4);
  u->options = kBtlUnitOptOnField;
  if (with_model) {
    u->model = kModels + 0x800 * i;
    std::memset(qz_g2h(u->model), 0, sizeof(MdlModel));
    u->modelRes = static_cast<uint16_t>(1024 + i);
    u->state = kBtlUnitStateModel;
    auto* res = qz_guest_ptr<SceneRes>(kRes + 0x400 * i);
    std::memset(res, 0, 0x400);
    res->flags = kSceneResVisible;
    // The resource holds its model's guest address at byte 296; this links the two planted blocks.
    qz_guest_write32(kRes + 0x400 * i + 296, u->model);
  }
  auto& list = btlWork()->unitLists[side];
  // An empty list has newest 0, which gives a null unit here, so the first unit becomes the oldest
  // and its prev stays 0.
  if (BtlUnit* last = btl_unit_at(list.newest)) {
    last->next = qz_h2g(u);
    u->prev = list.newest;
  } else {
    list.oldest = qz_h2g(u);
  }
  list.newest = qz_h2g(u);
  return u;
}

MdlModel* model_of(const BtlUnit* u) { return mdl_at(u->model); }

// The stand-ins leave with each test.
struct BtlUnitUpdate : ::testing::Test {
  // Runs after a failed assertion too, so no later test is left with this table.
  void TearDown() override { btlUnitUpdateUseCalls(nullptr); }
};

// Unit 3 is planted last but runs second, because the party list is finished before the enemy list
// starts. The boss hook belongs to the enemy and the semblan call to the Semblan; 402 is resource
// 1026 and 1E21000 is model 2.
TEST_F(BtlUnitUpdate, UnitsRunTheirStepsListByListInCreationOrder) {
  set_up();
  put_unit(0, kBtlSideParty);
  put_unit(1, kBtlSideEnemy);
  BtlUnit* s = put_unit(2, kBtlSideSemblan);
  s->semblanShow = 1;
  put_unit(3, kBtlSideParty, false);
  model_of(s)->flags = kMdlFlagOwnerUpdates;
  btlUnitUpdateAll();
  // The planted units are clean and opaque: no transform is rebuilt (no obstacle refresh); only
  // the Semblan's model asks for its update.
  const std::vector<std::string> want = {"move u0", "anim u0", "light u0",
                                         "move u3", "anim u3",  // no model: movement and animation only
                                         "move u1", "anim u1", "boss u1", "light u1",
                                         "move u2", "anim u2", "semblan 402 1", "light u2", "mdlUpdate 1E21000"};
  EXPECT_EQ(made, want);

  made.clear();
  // The look-at pass follows the same list order and leaves out unit 3, which has no model.
  btlUnitDrawAll();
  EXPECT_EQ(made, (std::vector<std::string>{"look u0", "look u1", "look u2"}));
}

// The fade moves 28 a frame and is clamped at both ends: 255 falls to 3 in nine frames and then to
// 0, and 0 rises to 252 in nine frames and then to 255.
TEST_F(BtlUnitUpdate, AFadedOutUnitLeavesTheSceneForTheFrontPassAndComesBack) {
  set_up();
  BtlUnit* u = put_unit(0, kBtlSideParty);
  btlUnitSetFlags(u, 0x1);
  std::vector<int> alphas;
  for (int f = 0; f < 11; ++f) {
    btlUnitUpdateAll();
    alphas.push_back(u->fadeColor[3]);
    // One step below opaque is enough to take the unit out of the scene, in the same frame as the
    // colour changes.
    if (f == 0) {
      EXPECT_TRUE(u->options & kBtlUnitOptSceneHidden);
      EXPECT_TRUE(model_of(u)->flags & kMdlFlagSpecialTransparency);
      EXPECT_EQ(u->drawColor[3], 227);
      EXPECT_EQ(model_of(u)->colour[3], 227);
      EXPECT_EQ(model_of(u)->test_word, kBtlUnitAlphaTestWord);
    }
  }
  EXPECT_EQ(alphas, (std::vector<int>{227, 199, 171, 143, 115, 87, 59, 31, 3, 0, 0}));
  btlUnitClearFlags(u, 0x1);
  alphas.clear();
  for (int f = 0; f < 10; ++f) {
    btlUnitUpdateAll();
    alphas.push_back(u->fadeColor[3]);
    // Back in the scene only on the frame the colour reaches 254 or more.
    EXPECT_EQ((u->options & kBtlUnitOptSceneHidden) != 0, f < 9) << f;
  }
  EXPECT_EQ(alphas, (std::vector<int>{28, 56, 84, 112, 140, 168, 196, 224, 252, 255}));
  EXPECT_FALSE(model_of(u)->flags & kMdlFlagSpecialTransparency);
  EXPECT_EQ(model_of(u)->colour[3], 255);
  // The log was not cleared between the two loops, so these counts cover all 21 frames: visibility
  // is switched once each way, not repeated each frame.
  int off = 0, on = 0;
  for (const std::string& e : made) off += e == "visible 400 0", on += e == "visible 400 1";
  EXPECT_EQ(off, 1);
  EXPECT_EQ(on, 1);
}

// Each case is one frame into a fade, at 255 - 28 = 227, yet must not be handed to the front pass.
TEST_F(BtlUnitUpdate, TranslucentUnitsThatStayInTheScene) {
  struct Case {
    const char* what;
    uint8_t side;
    uint16_t anim;
    uint32_t options;
  };
  const Case cases[] = {
      {"dead stance", kBtlSideParty, 18, kBtlUnitOptOnField},
      {"not on the field", kBtlSideEnemy, 0, 0},
      {"Semblan", kBtlSideSemblan, 0, kBtlUnitOptOnField},
  };
  for (const Case& c : cases) {
    // Each case plants unit 0 again on another side. Without emptying the lists it would sit in
    // several of them and be updated more than once a frame.
    set_up();
    BtlUnit* u = put_unit(0, c.side);
    u->animId = c.anim;
    u->options = c.options;
    // The flag starts clear for the Semblan, so an update that switched it on would be caught
    // below.
    model_of(u)->flags = kMdlFlagSpecialTransparency * (c.side == kBtlSideSemblan ? 0 : 1);
    btlUnitSetFlags(u, 0x2);
    btlUnitUpdateAll();
    EXPECT_FALSE(u->options & kBtlUnitOptSceneHidden) << c.what;
    EXPECT_EQ(u->drawColor[3], 227) << c.what;
    // A Semblan keeps its special transparency setting; the others switch it on.
    EXPECT_EQ((model_of(u)->flags & kMdlFlagSpecialTransparency) != 0, c.side != kBtlSideSemblan) << c.what;
    // rfind with position 0 matches only at the start of the string, so this means "does not begin
    // with visible".
    for (const std::string& e : made) EXPECT_NE(e.rfind("visible", 0), 0u) << c.what;
  }
}

TEST_F(BtlUnitUpdate, ANewAilmentBlendsTheTintOverEightFrames) {
  set_up();
  BtlUnit* u = put_unit(0, kBtlSideEnemy);
  u->effectHandle = 0x1E60000;
  u->datUnit = kDat;
  qz_guest_write32(kDat + 12, 0xFFF00004);  // one ailment, and high bits that are not ailments
  // The first frame only notices the change from slot -1 to 5 and arms the blend; the count is
  // still 8 afterwards.
  btlUnitUpdateAll();
  EXPECT_EQ(handle_slot, 5);
  EXPECT_EQ(u->tintFrames, 8);
  EXPECT_EQ(std::memcmp(u->tintTo, ailment_tint, 4), 0);
  std::vector<std::vector<int>> tints;
  // Eight frames of blending and one more to show that the colour then holds.
  for (int f = 0; f < 9; ++f) {
    btlUnitUpdateAll();
    tints.push_back({u->tintColor[0], u->tintColor[1], u->tintColor[2], u->tintColor[3]});
  }
  EXPECT_EQ(tints.front(), (std::vector<int>{255, 255, 255, 255}));  // the blend starts at tintFrom
  // The last blended frame is 7/8 of the way, with fractions dropped: red is 255 - 245 * 7/8 =
  // 40.6, so 40; green 119.4 gives 119 and blue 206.9 gives 206.
  EXPECT_EQ(tints[7], (std::vector<int>{40, 119, 206, 255}));        // one eighth short of tintTo
  EXPECT_EQ(tints[8], tints[7]);                                      // and stops there
  EXPECT_EQ(u->tintFrames, 0);
  // The status effect takes the drawn colour each frame.
  EXPECT_EQ(made.back(), "effect");
  // The colour is packed with alpha in the top byte and red in the lowest: FF, CE = 206, 77 = 119,
  // 28 = 40. It is set before the effect is updated.
  EXPECT_EQ(made[made.size() - 2], "alpha FFCE7728");
}

TEST_F(BtlUnitUpdate, AHiddenModelIsPlacedAndColouredButDrivesNoStatusEffect) {
  set_up();
  BtlUnit* u = put_unit(0, kBtlSideParty);
  u->effectHandle = 0x1E60000;
  u->options |= kBtlUnitOptModelHidden;
  // Stored as x, y, z, w. The half turn negates the x and z axes and keeps y, so with scale 2 the
  // diagonal becomes -2, 2, -2.
  const float half_turn[4] = {0.0f, 1.0f, 0.0f, 0.0f};  // 180 degrees about y
  const float pos[3] = {1.0f, 2.0f, 3.0f};
  btlUnitSetRot(qz_h2g(u), half_turn);
  btlUnitSetPos(qz_h2g(u), pos);
  btlUnitSetScale(u, 2.0f);
  // The offset is added to the position in the model matrix: 1 + 0.5 = 1.5.
  u->posOffset[0] = 0.5f;
  const uint8_t half_red[4] = {128, 255, 255, 255};
  btlUnitSetColor(u, half_red);
  btlUnitUpdateAll();
  const SgMatrix& m = model_of(u)->matrix;
  EXPECT_EQ(m.right.x, -2.0f);
  EXPECT_EQ(m.up.y, 2.0f);
  EXPECT_EQ(m.at.z, -2.0f);
  EXPECT_EQ(m.pos.x, 1.5f);
  EXPECT_EQ(m.pos.y, 2.0f);
  EXPECT_EQ(m.pos.z, 3.0f);
  EXPECT_EQ(model_of(u)->colour[0], 128);
  EXPECT_EQ(u->drawColor[0], 128);
  EXPECT_FALSE(u->state & kBtlUnitStateDirty);
  // The handle is set, so the hidden option alone accounts for the missing effect update.
  for (const std::string& e : made) EXPECT_NE(e, "effect");
}

// A factor of 255 must leave the other unchanged. Dividing by 256 instead would turn 255 x 255
// into 254 and 128 x 255 into 127, and opaque units would no longer read as opaque.
TEST_F(BtlUnitUpdate, ColourProductPerByte) {
  struct Case {
    uint8_t c, p, want;
  };
  const Case cases[] = {{255, 255, 255}, {0, 200, 0}, {200, 0, 0}, {128, 255, 128}, {255, 128, 128}, {255, 227, 227}};
  for (const Case& k : cases) {
    uint8_t c[4] = {k.c, k.c, k.c, k.c};
    const uint8_t p[4] = {k.p, k.p, k.p, k.p};
    btlUnitMultiplyColor(c, p);
    EXPECT_EQ(c[0], k.want) << int(k.c) << " x " << int(k.p);
    EXPECT_EQ(c[3], k.want);
  }
}

// Unit i translucent and out of the scene, its model at distance d along x from the camera.
BtlUnit* put_translucent(int i, uint8_t side, float d) {
  BtlUnit* u = put_unit(i, side);
  u->options |= kBtlUnitOptSceneHidden;
  qz_guest_ptr<SceneRes>(kRes + 0x400 * i)->flags = 0;
  model_of(u)->matrix.pos = {d, 0.0f, 0.0f};
  // Any layer other than the 3 used while drawing, so that the restore can be checked.
  model_of(u)->effect_layer = 7;
  // The unit's index serves as the red of the light colour its resource carries at byte 400, so
  // the log shows whose light was in force at each draw.
  float colour[4] = {static_cast<float>(i), 0.0f, 0.0f, 1.0f};
  std::memcpy(qz_g2h(kRes + 0x400 * i + 400), colour, sizeof colour);
  return u;
}

SgpLight* put_light(GuestAddress word, GuestAddress at, float red) {
  auto* l = qz_guest_ptr<SgpLight>(at);
  std::memset(l, 0, sizeof *l);
  l->colour[0] = red;
  qz_guest_write32(word, at);
  return l;
}

TEST_F(BtlUnitUpdate, TheFrontPassDrawsTranslucentModelsFarthestFirst) {
  set_up();
  SgpLight* amb = put_light(kwln::kAmbientLight, kLights, 0.25f);
  SgpLight* dir = put_light(kwln::kDirectionalLight, kLights + 0x100, 0.5f);
  SgpLight* sec = put_light(kwln::kSecondaryLight, kLights + 0x200, 0.75f);
  std::memset(qz_g2h(kHead), 0, 0x200);
  // The list head supplies red 9 for the ambient light (byte 256) and 8 for the secondary light
  // (byte 272); the directional light comes from each unit's own resource.
  qz_guest_ptr<float>(kHead + 256)[0] = 9.0f;
  qz_guest_ptr<float>(kHead + 272)[0] = 8.0f;
  camera.pos = {-50.0f, 0.0f, 0.0f};
  put_translucent(0, kBtlSideParty, 50.0f);   // 100 from the camera
  put_translucent(1, kBtlSideEnemy, 250.0f);  // 300
  put_translucent(2, kBtlSideSemblan, 900.0f);  // a Semblan never takes part
  put_translucent(3, kBtlSideEnemy, 950.0f);
  qz_guest_ptr<SceneRes>(kRes + 0x400 * 3)->flags = kSceneResVisible;  // still drawn by the scene
  btlUnitDrawFrontModels();
  // Unit 1 at distance 300 is drawn before unit 0 at 100. The render states and the masked fill
  // come once, inside the first begin and end; the second model gets only its draw. The middle
  // light changes from 1 to 0 with the unit.
  const std::vector<std::string> want = {
      "begin", "gs 2=44", "gs 3=717FB", "rs 7=2", "rs 14=0", "rs 6=0", "rs 8=0", "rs 9=2", "rs 12=1", "rs 1=0",
      "mask", "fill 0,0,0,255", "unmask", "draw 1E20800 layer 3 lights 9 1 8", "end",
      "begin", "draw 1E20000 layer 3 lights 9 0 8", "end"};
  EXPECT_EQ(made, want);
  EXPECT_EQ(mdl_at(kModels)->effect_layer, 7);
  EXPECT_EQ(mdl_at(kModels + 0x800)->effect_layer, 7);
  // The lights are the kernel's own again.
  EXPECT_EQ(amb->colour[0], 0.25f);
  EXPECT_EQ(dir->colour[0], 0.5f);
  EXPECT_EQ(sec->colour[0], 0.75f);
}

// Neither unit meets both conditions, so not even the camera is begun.
TEST_F(BtlUnitUpdate, WithoutTranslucentUnitsTheFrontPassTouchesNothing) {
  set_up();
  SgpLight* dir = put_light(kwln::kDirectionalLight, kLights + 0x100, 0.5f);
  put_unit(0, kBtlSideParty);
  BtlUnit* hidden_but_drawn = put_unit(1, kBtlSideEnemy);
  hidden_but_drawn->options |= kBtlUnitOptSceneHidden;  // its resource is still visible
  btlUnitDrawFrontModels();
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(dir->colour[0], 0.5f);
}

// The result is the first distance minus the second in whole units, positive when the first is
// farther. 100.2 and 100.9 count as equal, and 100 against 102.5 gives -2, not -3. The camera
// stands at the origin here, so z is the distance.
TEST_F(BtlUnitUpdate, CameraDistancesCompareByWholeUnits) {
  set_up();
  struct Case {
    float a, b;
    int32_t want;
  };
  const Case cases[] = {{100.2f, 100.9f, 0}, {100.9f, 100.2f, 0}, {100.0f, 102.5f, -2}, {300.0f, 100.0f, 200}};
  put_translucent(0, kBtlSideParty, 0.0f);
  put_translucent(1, kBtlSideParty, 0.0f);
  // The comparison receives pointers to resource addresses, while the distances come from the
  // positions of the models moved in the loop.
  const GuestAddress a = kRes, b = kRes + 0x400;
  for (const Case& c : cases) {
    mdl_at(kModels)->matrix.pos = {0.0f, 0.0f, c.a};
    mdl_at(kModels + 0x800)->matrix.pos = {0.0f, 0.0f, c.b};
    EXPECT_EQ(btlUnitCompareCameraDistance(&a, &b), c.want) << c.a << " " << c.b;
  }
}

}  // namespace
