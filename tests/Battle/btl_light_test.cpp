// Battle lights: the light sets taken from the scene, the per-frame push of the character colours,
// each unit's own light, the colour overlay and the skill colours with their fall-backs. The scene
// and the drawing are recording stand-ins; the work record, units, console data and the skill
// presentation table are planted by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_light.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_math.h"

namespace {

// The three records sit 0x10000 bytes apart in guest memory, so a test can plant the work record,
// a unit and the skill table side by side. A record that outgrows that gap would overwrite the
// next one.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnit = 0x1E10000;
constexpr GuestAddress kTable = 0x1E20000;

struct Scene {
  float fldAmb[4], fldDir[4], charAmb[4], charDir[4];
  SgMatrix fldMat, charMat;
  float resAmb[4], resDir[4];
  SgMatrix resMat;
  float sphere[3];
  bool hasOwnLight = true;
} scene;
// The log keeps the calls in order, so comparing the whole vector checks the sequence and also
// that no other logged call was made.
std::vector<std::string> calls;
std::vector<SgIm2DVertex> drawn;

// The first number prints in decimal and the second in upper-case hex without leading zeros:
// note("gs", 2, 0x48) gives "gs 2=48". Expected strings must follow that form.
void note(const char* what, uint32_t a, uint32_t b) {
  char line[64];
  std::snprintf(line, sizeof line, "%s %u=%X", what, a, b);
  calls.push_back(line);
}

// The lambdas capture nothing and reach the globals above. The resource number given to the res_
// calls is ignored, so these tests cannot tell which resource was asked for.
BtlLightCalls recording() {
  BtlLightCalls c{};
  c.fld_amb = [] { return scene.fldAmb; };
  c.fld_dir = [] { return scene.fldDir; };
  c.fld_mat = [] { return &scene.fldMat; };
  c.char_amb = [] { return scene.charAmb; };
  c.char_dir = [] { return scene.charDir; };
  // Taking the address of the non-const member would deduce SgMatrix*, so the const pointer type
  // is spelled out.
  c.char_mat = []() -> const SgMatrix* { return &scene.charMat; };
  c.res_amb = [](uint32_t) { return scene.hasOwnLight ? scene.resAmb : nullptr; };
  c.res_dir = [](uint32_t) { return scene.hasOwnLight ? scene.resDir : nullptr; };
  c.res_mat = [](uint32_t) { return scene.hasOwnLight ? &scene.resMat : nullptr; };
  c.sphere_center = [](GuestAddress, float* out) { std::memcpy(out, scene.sphere, 12); };
  c.near_clip = [](float d) { note("near", 0, qzpc_ee_bits(d)); };
  c.gs_state = [](int32_t s, uint32_t v) {
    note("gs", uint32_t(s), v);
    return 0;
  };
  c.render_state = [](uint32_t s, uint32_t v) { note("rs", s, v); };
  c.primitive = [](int32_t type, SgIm2DVertex* v, int32_t n) {
    note("prim", uint32_t(type), uint32_t(n));
    // Copies the vertices, so they can be inspected after the drawing function has returned and
    // its own array may be gone.
    drawn.assign(v, v + n);
  };
  return c;
}

void put4(GuestAddress a, const float (&v)[4]) { std::memcpy(qz_g2h(a), v, 16); }
void put3(GuestAddress a, float x, float y, float z) {
  const float v[3] = {x, y, z};
  std::memcpy(qz_g2h(a), v, 12);
}
void set4(float* d, float r, float g, float b, float a) {
  d[0] = r, d[1] = g, d[2] = b, d[3] = a;
}

class BtlLightTest : public ::testing::Test {
 protected:
  // Guest memory has to be up before anything is planted in it. The call table is static because
  // it is handed over by address and must outlive this function. Resetting the scene also turns
  // hasOwnLight back on.
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    scene = {};
    calls.clear();
    drawn.clear();
    static const BtlLightCalls c = recording();
    btlLightUseCalls(&c);
    w = qz_guest_ptr<BtlWork>(kWork);
  }
  // Clears the guest pointer words, so a later test cannot pick up this test's work record or
  // skill table.
  void TearDown() override {
    btlLightUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
    qz_guest_write32(kBtlSkillPresentationWord, 0);
  }
  // Views a byte array of the work record as a light set: ambient, directional and rotation, four
  // floats each, 48 bytes together.
  BtlLightSet& set(uint8_t* bytes) { return *reinterpret_cast<BtlLightSet*>(bytes); }
  // Every call wipes and reuses the same guest address, so a pointer from an earlier call then
  // refers to the new unit. The light point starts at zero and must be set by tests that depend on
  // it.
  BtlUnit* unit(uint8_t side, uint16_t res) {
    std::memset(qz_g2h(kUnit), 0, sizeof(BtlUnit));
    BtlUnit* u = qz_guest_ptr<BtlUnit>(kUnit);
    u->side = side;
    u->modelRes = res;
    set4(u->lightColor, 0.25f, 0.5f, 0.75f, 1.0f);
    return u;
  }
  // As a fixture member, the float mode is in force before SetUp runs and until after TearDown, so
  // the expected values are computed in the same mode as the code under test.
  QzpcEeFloatModeScope mode;
  BtlWork* w = nullptr;
};

TEST_F(BtlLightTest, PackingCutsToTheLowByteAndUnpackingScalesByTheConsoleConstant) {
  // Packing scales by 255 and rounds halves up: 0.5 gives 127.5 and so 128, 0.002 gives 0.51 and
  // so 1. Values above one wrap instead of clamping: 1.5 gives 383, whose low byte is 127.
  const struct {
    float v;
    uint8_t byte;
  } cases[] = {{0.0f, 0}, {0.5f, 128}, {1.0f, 255}, {1.5f, 127}, {0.002f, 1}, {0.4f, 102}};
  for (const auto& c : cases) EXPECT_EQ(btl_pack_component(c.v), c.byte) << c.v;
  float f[4];
  // The lowest byte is the first component, so this word unpacks from the bytes 1, 0, 255 and 128.
  btl_unpack_colour(0x80FF0001u, f);
  EXPECT_EQ(qzpc_ee_bits(f[0]), 0x3B808081u);  // 1 x 1/255
  EXPECT_EQ(f[1], 0.0f);
  // The expected value is computed instead of written as 1.0, because 255 times the rounded
  // constant need not be exactly one.
  EXPECT_EQ(qzpc_ee_bits(f[2]), qzpc_ee_bits(255.0f * qzpc_ee_float(0x3B808081u)));
  EXPECT_EQ(btl_pack_colour(f), 0x80FF0001u);
}

TEST_F(BtlLightTest, TakingTheSetsCopiesTheSceneBacksUpTheCharacterSetAndSwitchesTheLightsOn) {
  set4(scene.fldAmb, 0.1f, 0.2f, 0.3f, 1.0f);
  set4(scene.fldDir, 0.4f, 0.5f, 0.6f, 1.0f);
  set4(scene.charAmb, 0.7f, 0.8f, 0.9f, 1.0f);
  set4(scene.charDir, 1.0f, 0.5f, 0.25f, 1.0f);
  qzsg_SgMatrixRotate(&scene.fldMat, std::data({SgV3d{0.0f, 1.0f, 0.0f}}), 90.0f, CombineReplace);
  // A turn of zero degrees is the identity, which is why the character rotation's w can be
  // compared exactly with 1.0 below.
  qzsg_SgMatrixRotate(&scene.charMat, std::data({SgV3d{1.0f, 0.0f, 0.0f}}), 0.0f, CombineReplace);
  qz_guest_write32(kBtlBaseSceneColour, 0xFF0080FFu);
  qz_guest_write32(kBtlBaseOverlayColour, 0x00102030u);
  // Bit 0x1 is planted to show that the call adds its own bits and keeps those already set.
  w->flags = 0x1;
  btlMainInitLightSetsFromScene();

  EXPECT_EQ(w->flags, 0x1u | 0x2u | 0x2000000u);
  EXPECT_EQ(calls, std::vector<std::string>{"near 0=420C0000"});  // 35.0 on the main camera
  BtlLightSet& f = set(w->fieldLightSet);
  EXPECT_EQ(0, std::memcmp(f.ambient, scene.fldAmb, 16));
  EXPECT_EQ(0, std::memcmp(f.directional, scene.fldDir, 16));
  // The expected quaternion comes from the same conversion routine, so the bytes can match
  // exactly. The check on the y component is the independent one: the sine of 45 degrees.
  SgtQuat q{};
  qzsg_SgtQuatConvertFromMatrix(&q, &scene.fldMat);
  EXPECT_EQ(0, std::memcmp(f.rotation, &q, 16));
  EXPECT_NEAR(f.rotation[1], 0.7071f, 1e-3f);  // a quarter turn about y
  BtlLightSet& c = set(w->charLightSet);
  EXPECT_EQ(0, std::memcmp(c.ambient, scene.charAmb, 16));
  EXPECT_EQ(0, std::memcmp(c.directional, scene.charDir, 16));
  EXPECT_EQ(c.rotation[3], 1.0f);
  EXPECT_EQ(0, std::memcmp(w->charLightBackup, w->charLightSet, 48));
  EXPECT_EQ(btl_pack_colour(w->fieldColorScale), 0xFF0080FFu);
  EXPECT_EQ(btl_pack_colour(w->overlayColor), 0x00102030u);
}

TEST_F(BtlLightTest, ThePushWritesTheCharacterColoursOnlyWhileTheLightsAreOn) {
  set4(set(w->charLightSet).ambient, 0.5f, 0.5f, 0.5f, 1.0f);
  set4(set(w->charLightSet).directional, 0.25f, 0.0f, 1.0f, 1.0f);
  // The value 9 appears in no light set, so it shows whether the push wrote anything.
  set4(scene.charAmb, 9.0f, 9.0f, 9.0f, 9.0f);
  btlMainUpdateSceneLights();
  EXPECT_EQ(scene.charAmb[0], 9.0f);  // flag 0x2 clear (after the END state): nothing pushed
  w->flags = 0x2;
  btlMainUpdateSceneLights();
  EXPECT_EQ(0, std::memcmp(scene.charAmb, set(w->charLightSet).ambient, 16));
  EXPECT_EQ(0, std::memcmp(scene.charDir, set(w->charLightSet).directional, 16));
}

TEST_F(BtlLightTest, SkillColoursFallBackToTheBattlesSetsWhenTheirAlphaByteIsZero) {
  qz_guest_write32(kBtlSkillPresentationWord, kTable);
  std::memset(qz_g2h(kTable), 0, 28 * 8);
  auto* rows = qz_guest_ptr<BtlSkillPresentation>(kTable);
  // After three leading fields the colours run stage, field ambient, field directional, character
  // ambient, character directional, overlay. The alpha byte alone decides a light colour's
  // fall-back: 0x01000000 is black but counts as set, while 0x00FFFFFF does not.
  rows[3] = {0, 0, 0, 0x01123456u, 0x00FFFFFFu, 0x40102030u, 0x01000000u, 0x00000000u, 0x00ABCDEFu};
  rows[5] = {0, 0, 0, 0x00FFFFFFu, 0xFF808080u, 0x00FFFFFFu, 0x00FFFFFFu, 0x20304050u, 0x80FF0000u};
  set4(set(w->fieldLightSet).ambient, 0.5f, 0.5f, 0.5f, 1.0f);
  // The fall-back is packed whole, including a zero alpha: (1, 0, 0.5, 0) becomes 0x008000FF in
  // the second case.
  set4(set(w->fieldLightSet).directional, 1.0f, 0.0f, 0.5f, 0.0f);
  set4(set(w->charLightSet).directional, 0.0f, 0.0f, 0.0f, 0.0f);  // the backup is the fall-back
  set4(set(w->charLightBackup).ambient, 0.0f, 1.0f, 0.0f, 1.0f);
  set4(set(w->charLightBackup).directional, 1.0f, 1.0f, 0.0f, 1.0f);

  const struct {
    uint16_t skill;
    uint32_t fa, fd, ca, cd, stage, overlay;
  } cases[] = {
      {3, 0xFF808080u, 0x40102030u, 0x01000000u, 0xFF00FFFFu, 0xFF123456u, 0x00ABCDEFu},
      {5, 0xFF808080u, 0x008000FFu, 0xFF00FF00u, 0x20304050u, 0xFFFFFFFFu, 0x80FF0000u},
  };
  for (const auto& c : cases) {
    uint32_t a = 0, d = 0;
    btlMainGetCommandFieldColors(c.skill, &a, &d);
    EXPECT_EQ(a, c.fa) << c.skill;
    EXPECT_EQ(d, c.fd) << c.skill;
    btlMainGetCommandCharColors(c.skill, &a, &d);
    EXPECT_EQ(a, c.ca) << c.skill;
    EXPECT_EQ(d, c.cd) << c.skill;
    // The stage colour has no fall-back. Its alpha comes back as 0xFF whether the row holds 0x01
    // or 0x00, and the overlay colour comes back unchanged even with zero alpha.
    EXPECT_EQ(FUN_0029ec00(c.skill), c.stage) << c.skill;
    EXPECT_EQ(FUN_0029ec50(c.skill), c.overlay) << c.skill;
  }
  // These compare addresses, not contents: the getters return pointers into the work record, so a
  // caller sees later changes to it.
  EXPECT_EQ(btlMainGetFieldLightSet(), set(w->fieldLightSet).ambient);
  EXPECT_EQ(btlMainGetCharLightSetBackup(), set(w->charLightBackup).ambient);
  EXPECT_EQ(btlMainGetFieldTint(), w->fieldColorScale);
}

TEST_F(BtlLightTest, TheOverlayIsDrawnOnlyAboveZeroAlphaAsOneFullScreenStrip) {
  for (float alpha : {0.0f, -0.5f}) {
    set4(w->overlayColor, 1.0f, 1.0f, 1.0f, alpha);
    btlMainDrawColorOverlay();
    EXPECT_TRUE(calls.empty()) << alpha;
  }
  // An alpha of 0.002 still packs to 1, so it shows that a barely visible overlay is drawn.
  set4(w->overlayColor, 1.5f, 0.5f, 0.0f, 0.002f);
  btlMainDrawColorOverlay();
  const std::vector<std::string> want = {"gs 2=48",  "gs 3=71801", "rs 12=1", "rs 14=0", "rs 1=0",
                                         "rs 6=0",   "rs 8=0",     "rs 7=2",  "prim 4=4"};
  EXPECT_EQ(calls, want);
  ASSERT_EQ(drawn.size(), 4u);
  // Top left, bottom left, top right, bottom right: the zigzag order in which four strip vertices
  // cover the 640 by 448 screen with two triangles.
  const float corners[4][2] = {{0, 0}, {0, 448}, {640, 0}, {640, 448}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn[i].x, corners[i][0]);
    EXPECT_EQ(drawn[i].y, corners[i][1]);
    EXPECT_EQ(drawn[i].z, 0.0f);
    EXPECT_EQ(drawn[i].recipZ, 0.0f);
    // Vertex colours are floats that hold the packed byte values from 0 to 255, not fractions of
    // one.
    EXPECT_EQ(drawn[i].r, 127.0f);  // 1.5 packs to 383 & 0xFF
    EXPECT_EQ(drawn[i].g, 128.0f);
    EXPECT_EQ(drawn[i].b, 0.0f);
    EXPECT_EQ(drawn[i].a, 1.0f);
  }
}

TEST_F(BtlLightTest, APartyUnitsLightAimsDownFromAboveAndIsRaisedToFiveOverItsCentre) {
  put3(kBtlLightReference, 0.0f, 0.0f, 1.0f);
  w->flags = 0x2;
  set4(scene.resAmb, 7.0f, 7.0f, 7.0f, 7.0f);
  BtlUnit* u = unit(kBtlSideParty, 300);
  u->lightPoint[0] = 1.0f, u->lightPoint[1] = 20.0f, u->lightPoint[2] = 3.0f;
  scene.sphere[0] = 1.0f, scene.sphere[1] = 10.0f, scene.sphere[2] = 3.0f;
  // Non-zero flags are planted so that the check below can see them cleared.
  scene.resMat.flags = 0x3;
  func_0029ee20(u);
  const SgMatrix& m = scene.resMat;
  EXPECT_EQ(m.at.x, 0.0f);
  EXPECT_EQ(m.at.y, -1.0f);
  EXPECT_EQ(m.at.z, 0.0f);
  EXPECT_EQ(m.right.x, 1.0f);
  EXPECT_EQ(m.up.z, 1.0f);
  // The light point's height of 20 is already above the centre plus 5, which is 15, so it is kept.
  EXPECT_EQ(m.pos.y, 20.0f);
  EXPECT_EQ(m.flags, 0u);
  EXPECT_EQ(0, std::memcmp(scene.resDir, u->lightColor, 16));
  EXPECT_EQ(scene.resAmb[0], 7.0f);  // the ambient colour is left alone

  // An enemy whose light point is below the centre + 5: the light is raised, and aimed at M.
  u = unit(kBtlSideEnemy, 301);
  u->lightPoint[0] = 0.0f, u->lightPoint[1] = 11.0f, u->lightPoint[2] = 0.0f;
  scene.sphere[0] = 0.0f, scene.sphere[1] = 10.0f, scene.sphere[2] = 4.0f;
  func_0029ee20(u);
  EXPECT_EQ(m.pos.y, 15.0f);
  // The aim runs from the raised point (0, 15, 0) to the centre (0, 10, 4). That is (0, -5, 4)
  // with length 6.403, giving -0.78087 and 0.62470. Aiming from the unraised height of 11 would
  // give (0, -1, 4) and a much flatter light.
  EXPECT_NEAR(m.at.y, -0.78087f, 1e-4f);
  EXPECT_NEAR(m.at.z, 0.62470f, 1e-4f);
  EXPECT_NEAR(m.right.x, 1.0f, 1e-5f);
  EXPECT_NEAR(m.up.y, 0.62470f, 1e-4f);  // at x right, not normalised again
  EXPECT_NEAR(m.up.z, 0.78087f, 1e-4f);
}

TEST_F(BtlLightTest, UnitsWithoutAModelOrAfterTheLightsAreOffKeepTheirLastLight) {
  put3(kBtlLightReference, 0.0f, 0.0f, 1.0f);
  const SgMatrix before = scene.resMat;
  // One reason to skip per row: no model, no light flags, bit 0x2000000 without bit 0x2, and a
  // side number that gets no light.
  const struct {
    uint32_t flags;
    uint8_t side;
    uint16_t res;
  } cases[] = {{0x2, kBtlSideParty, 0}, {0x0, kBtlSideParty, 5}, {0x2000000, kBtlSideEnemy, 5}, {0x2, 3, 5}};
  for (const auto& c : cases) {
    w->flags = c.flags;
    BtlUnit* u = unit(c.side, c.res);
    // Puts the light point well above the centre at the origin, so a unit that was not skipped
    // would get a real direction and change the matrix.
    u->lightPoint[1] = 30.0f;
    func_0029ee20(u);
    EXPECT_EQ(0, std::memcmp(&scene.resMat, &before, sizeof before)) << c.flags << " " << int(c.side);
    EXPECT_EQ(scene.resDir[0], 0.0f);
  }
  // A resource without its own light: nothing written and no fault.
  w->flags = 0x2;
  // All three res_ calls now return null, and both the party and the Semblan paths have to cope
  // with that.
  scene.hasOwnLight = false;
  func_0029ee20(unit(kBtlSideParty, 5));
  func_0029ee20(unit(kBtlSideSemblan, 5));
}

TEST_F(BtlLightTest, ASemblansLightIsTheFixedTurnWithTheConsolesColours) {
  put3(kBtlSemblanLightAxis, 1.0f, 0.0f, 0.0f);
  const float amb[4] = {0.1f, 0.2f, 0.3f, 0.4f}, dir[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  put4(kBtlSemblanAmbient, amb);
  put4(kBtlSemblanDirectional, dir);
  // Filled with junk so that the comparison of the whole matrix fails if any byte, flags included,
  // is left unwritten.
  std::memset(&scene.resMat, 0xEE, sizeof scene.resMat);
  w->flags = 0x2;
  func_0029ee20(unit(kBtlSideSemblan, 9));
  SgMatrix want{};
  const SgV3d axis{1.0f, 0.0f, 0.0f};
  qzsg_SgMatrixRotate(&want, &axis, -90.0f, CombineReplace);
  EXPECT_EQ(0, std::memcmp(&scene.resMat, &want, sizeof want));
  EXPECT_NEAR(scene.resMat.up.z, -1.0f, 1e-5f);  // y turns to -z
  // Here the ambient colour is written too, and the directional colour comes from the console
  // data, not from the unit's own lightColor of (0.25, 0.5, 0.75, 1).
  EXPECT_EQ(0, std::memcmp(scene.resAmb, amb, 16));
  EXPECT_EQ(0, std::memcmp(scene.resDir, dir, 16));
}

}  // namespace
