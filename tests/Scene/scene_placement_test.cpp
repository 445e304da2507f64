// Placement and orientation: the model and effect matrices, angle wrapping and differences,
// headings, the matrix decomposition and the point offset, bit for bit under the console float
// rules.
#include <gtest/gtest.h>

#include <array>

#include "platform/guestlib/dmath.h"
#include "platform/guestlib/softdouble.h"
#include "scene_fixture.h"

using namespace scene_test;
using namespace scene_res;

namespace {

// Applies positions, rotations and scales to resource records and checks the angle and matrix
// arithmetic around them. Records come from the manager that SetUp opens, and the model and matrix
// calls they cause are logged as text and compared in order, because rotations do not commute.
// Numbers are mostly compared by bit pattern, with expected values rebuilt from the same
// arithmetic helpers in the same order, so a reordered sum or a slightly different constant fails.
// Several tests overwrite axes or constants in guest memory to prove that they are read at the
// time of the call.
class ScenePlacementTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    open_manager();
  }
  // The expected values are computed inside the tests, so they need the same float mode as the
  // code they are compared with.
  QzpcEeFloatModeScope float_mode;
};

TEST_F(ScenePlacementTest, ModelTypesRotateYThenXThenZThenScaleThenTranslate) {
  struct Case {
    int type;
    uint32_t model_offset;
  };
  // Types 1 and 3 keep their model at the same offset; types 2 and 10 each have their own.
  const Case cases[] = {{1, kModelCharNpc}, {2, kModelUnk}, {3, kModelCharNpc}, {10, kModelFld}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Creating the record directly leaves out the type's own create function, so the model's guest
    // address has to be stored by hand below.
    SceneRes* r = resrcMngCreateRes(MT_Scene_GetResManager(), static_cast<uint32_t>(c.type) << 10);
    void* model = new_object();
    res_word(r, c.model_offset) = g(model);
    // Three different angles show which axis gets which: rot is stored x, y, z, yet the 20 for y
    // is applied first, then 10 for x and 30 for z.
    const float pos[3] = {1, 2, 3}, rot[3] = {10, 20, 30}, scale[3] = {2, 2, 2};
    calls().clear();
    MT_Scene_ApplyResTransform(r, pos, rot, scale);
    const std::string m = hx(model);
    // The number ending each line belongs to the check: 0 for the first rotation, 1 for the other
    // two, 2 for scale and translate.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "mdlRotate " + m + " (0 1 0) 20 0",
                           "mdlRotate " + m + " (1 0 0) 10 1",
                           "mdlRotate " + m + " (0 0 1) 30 1",
                           "mdlScale " + m + " 2 2 2 2",
                           "mdlTranslate " + m + " 1 2 3 2",
                       }));
    // All three vectors null re-applies what is stored.
    calls().clear();
    MT_Scene_ApplyResTransform(r, nullptr, nullptr, nullptr);
    EXPECT_EQ(calls_of("mdlTranslate"), (std::vector<std::string>{"mdlTranslate " + m + " 1 2 3 2"}));
    EXPECT_EQ(calls_of("mdlScale"), (std::vector<std::string>{"mdlScale " + m + " 2 2 2 2"}));
    // Without a model: the console's message, nothing applied.
    res_word(r, c.model_offset) = 0;
    calls().clear();
    // The message carries the record's address, not its id.
    EXPECT_EQ(printed([&] { MT_Scene_ApplyResTransform(r, nullptr, nullptr, nullptr); }), "no model " + hx(r) + "\n");
    EXPECT_TRUE(calls().empty());
  }
}

TEST_F(ScenePlacementTest, EffectPlacementUsesTheDataAxesAndNoScale) {
  // A length of 2 cannot be mistaken for a built-in unit axis when it appears in the log.
  set_vec(kSceneAxisY, 0, 2, 0);  // the axes come from the console's data each time
  const uint32_t id = MT_Scene_CreateResType06(0, new_object(), 0);
  SceneRes* r = MT_Scene_GetRes(id);
  const float pos[3] = {4, 5, 6}, rot[3] = {0, 0, 0}, scale[3] = {3, 3, 3};
  calls().clear();
  MT_Scene_ApplyResTransform(r, pos, rot, scale);
  const std::string tree = hx(res_word(r, kEffectTree));
  // Here the first rotation ends in 1, where the model path has 0. The scale of 3 appears nowhere,
  // although it was passed.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "qzsg_SgMatrixRotate (0 2 0) 0 1",
                         "qzsg_SgMatrixRotate (1 0 0) 0 1",
                         "qzsg_SgMatrixRotate (0 0 1) 0 1",
                         "qzsg_SgMatrixTranslate 4 5 6 2",
                         "effSetMatrixPose " + tree + " pos 4 5 6",
                     }));
  // The rotations by 0 leave the identity: the pose is the pure translation.
  const auto* pose = reinterpret_cast<const SgMatrix*>(static_cast<uint8_t*>(res_object(r, kEffectTree)) + 0x40);
  EXPECT_EQ(bits(pose->right[0]), bits(1.0f));
  EXPECT_EQ(bits(pose->up[1]), bits(1.0f));
  EXPECT_EQ(bits(pose->at[2]), bits(1.0f));
  // The effect ignores the scale, but the record must still keep it like any other vector.
  EXPECT_EQ(r->scale[0], 3.0f);  // stored all the same
  res_word(r, kEffectTree) = 0;
  EXPECT_EQ(printed([&] { MT_Scene_ApplyResTransform(r, nullptr, nullptr, nullptr); }), "no tree " + hx(r) + "\n");
}

TEST_F(ScenePlacementTest, OtherTypesOnlyStoreTheVectors) {
  // Types 4, 7, 8, 14 and 21. They have nothing to move, so they neither log a call nor print the
  // missing model message.
  for (uint32_t id : {0x1000u, 0x1C00u, 0x2000u, 0x3800u, 0x5400u}) {
    SceneRes* r = resrcMngCreateRes(MT_Scene_GetResManager(), id);
    const float pos[3] = {1, 2, 3}, rot[3] = {4, 5, 6};
    calls().clear();
    EXPECT_EQ(printed([&] { MT_Scene_ApplyResTransform(r, pos, rot, nullptr); }), "");
    EXPECT_TRUE(calls().empty()) << id;
    EXPECT_EQ(r->pos[2], 3.0f);
    EXPECT_EQ(r->rot[0], 4.0f);
    // The scale was passed as null, so the record keeps the 1 it was created with.
    EXPECT_EQ(r->scale[1], 1.0f);
  }
  MT_Scene_ApplyResTransform(nullptr, nullptr, nullptr, nullptr);  // a null record does nothing
}

TEST_F(ScenePlacementTest, PlacementScaleAndCopyByIdGoThroughTheTransform) {
  void* model = new_object();
  MT_Scene_CreateResModelFld(0, model);
  MT_Scene_CreateResType14(1, std::array<float, 3>{7, 8, 9}.data(), 1.0f);
  SceneRes* marker = MT_Scene_GetRes(0x3801);
  // Written straight into the record, so the copy below has a known source.
  marker->pos[0] = 7;
  marker->pos[1] = 8;
  marker->pos[2] = 9;
  const float pos[3] = {1, 1, 1}, rot[3] = {0, 90, 0}, scale[3] = {2, 2, 2};
  calls().clear();
  MT_Scene_SetResPlacement(0x2800, pos, rot);
  MT_Scene_SetResScale(0x2800, scale);
  const std::string m = hx(model);
  // Two identical translations, because setting the scale applies the whole transform again,
  // position included. The scale is 1 on the first pass and 2 on the second.
  EXPECT_EQ(calls_of("mdlTranslate"), (std::vector<std::string>(2, "mdlTranslate " + m + " 1 1 1 2")));
  EXPECT_EQ(calls_of("mdlScale"),
            (std::vector<std::string>{"mdlScale " + m + " 1 1 1 2", "mdlScale " + m + " 2 2 2 2"}));
  calls().clear();
  // The target comes first, then the source. Only the position moves across: the yaw of 90 set
  // earlier survives.
  EXPECT_EQ(MT_Scene_CopyResPosition(0x2800, 0x3801), 1);
  EXPECT_EQ(calls_of("mdlTranslate"), (std::vector<std::string>{"mdlTranslate " + m + " 7 8 9 2"}));
  EXPECT_EQ(MT_Scene_GetRes(0x2800)->rot[1], 90.0f);
  // A missing source and, on the next line, a missing target both give 0.
  EXPECT_EQ(MT_Scene_CopyResPosition(0x2800, 0x3802), 0);
  EXPECT_EQ(MT_Scene_CopyResPosition(0x2801, 0x3801), 0);
  // Missing resources and a missing manager: nothing.
  calls().clear();
  MT_Scene_SetResPlacement(0x2801, pos, rot);
  resrcMngDestroy(MT_Scene_GetResManager());
  // Destroying the manager does not stand for clearing the scene's pointer to it; with the field
  // at zero the calls below meet a scene that has no manager.
  scene()->manager = 0;
  MT_Scene_SetResPlacement(0x2800, pos, rot);
  MT_Scene_SetResScale(0x2800, scale);
  EXPECT_TRUE(calls().empty());
}

TEST_F(ScenePlacementTest, WrapKeepsAnglesInZeroTo360) {
  struct Case {
    float in, out;
  };
  // The range includes 0 and excludes 360, so 360 and -720 both become 0, and positive zero at
  // that, as the comparison is by bits. The fractions are exact in binary: 1080.25 less three
  // turns is exactly 0.25.
  const Case cases[] = {{-30.0f, 330.0f}, {720.0f, 0.0f},     {359.5f, 359.5f}, {360.0f, 0.0f},
                        {0.0f, 0.0f},     {-720.0f, 0.0f},    {-0.5f, 359.5f},  {1080.25f, 0.25f},
                        {-360.0f, 0.0f},  {725.125f, 5.125f}, {-1.0f, 359.0f},  {180.0f, 180.0f}};
  for (const Case& c : cases) {
    float a[3] = {c.in, c.in, c.in};
    MT_Scene_WrapAngles(a);
    for (float v : a) EXPECT_EQ(bits(v), bits(c.out)) << c.in;
  }
  SceneRes* r = resrcMngCreateRes(MT_Scene_GetResManager(), 0x2000);
  r->rot[0] = -90.0f;
  r->rot[1] = 450.0f;
  r->rot[2] = 10.0f;
  // Takes the record's guest address and wraps its stored rotation in place: -90 gains a turn to
  // 270, 450 loses one to 90.
  MT_Scene_WrapObjectAngles(g(r));
  EXPECT_EQ(r->rot[0], 270.0f);
  EXPECT_EQ(r->rot[1], 90.0f);
  EXPECT_EQ(r->rot[2], 10.0f);
}

// Angles so large that the steps of 360 would be many, or would no longer move them, come back
// at once with their exact remainder; just below that size the steps run as before.
TEST_F(ScenePlacementTest, WrapReducesHugeAnglesInOneStep) {
  struct Case {
    uint32_t in;
    float out, delta;  // the delta from 0
  };
  // 5e9 is 13888888 turns plus 320, and 320 is over half a turn, so the delta is 320 - 360 = -40.
  // 2^18 is 728 turns, or 262080, plus 64. For the 2^128 pattern the two columns part: wrapping
  // gives 256, but the subtraction inside the delta first saturates to the largest finite value,
  // whose remainder is 0.
  const Case cases[] = {
      {0x4F9502F9u, 320.0f, -40.0f},    // 5e9
      {0xCF9502F9u, 40.0f, 40.0f},      // -5e9
      {0x7149F2CAu, 120.0f, 120.0f},    // 1e30
      {0x7F7FFFFFu, 0.0f, 0.0f},        // the largest finite pattern
      {0x7F800000u, 256.0f, 0.0f},      // read as 2^128; the difference saturates to the largest
      {0x48800000u, 64.0f, 64.0f},      // 2^18, the first size reduced at once
      {0x487FFFFCu, 63.9375f, 63.9375f},  // 262143.9375, still by steps
      {0x48C35000u, 40.0f, 40.0f},      // 400000
  };
  for (const Case& c : cases) {
    // Built from bits because the 0x7F800000 pattern, an infinity under IEEE rules, has no
    // ordinary literal here.
    const float in = from_bits(c.in);
    float a[3] = {in, in, in};
    MT_Scene_WrapAngles(a);
    for (float v : a) EXPECT_EQ(bits(v), bits(c.out)) << std::hex << c.in;
    // The delta wraps its difference the same way.
    const float zero[3] = {0.0f, 0.0f, 0.0f}, to[3] = {in, in, in};
    float delta[3];
    MT_Scene_GetAngleDelta(zero, to, delta);
    EXPECT_EQ(bits(delta[1]), bits(c.delta)) << std::hex << c.in;
  }
}

TEST_F(ScenePlacementTest, AngleDeltaIsTheShortestSignedTurnWith180Positive) {
  struct Case {
    float from, to, delta;
  };
  // The difference is wrapped into 0 to 360 and then loses a turn if it is above 180: 350 to 10 is
  // -340, so 20, and 0 to 181 becomes -179. Exactly half a turn stays positive both ways, as 180
  // to 0 shows.
  const Case cases[] = {{350, 10, 20},  {10, 350, -20},  {0, 180, 180},   {180, 0, 180},  {0, 181, -179},
                        {90, 90, 0},    {0, 359.5f, -0.5f}, {720, 10, 10}, {-10, 10, 20}, {270, 90, 180}};
  for (const Case& c : cases) {
    const float from[3] = {c.from, 0, 0}, to[3] = {c.to, 0, 0};
    float out[3];
    MT_Scene_GetAngleDelta(from, to, out);
    EXPECT_EQ(bits(out[0]), bits(c.delta)) << c.from << " -> " << c.to;
    EXPECT_EQ(bits(out[1]), 0u);
  }
}

// The heading the rules give for a normalised direction n against forward (0, 0, 1).
float expected_heading(const float* n) {
  // The additions are nested in a fixed order, since regrouping them could change the last bit.
  const float dot = fadd(fadd(0.0f * n[0], 1.0f * 0.0f), 1.0f * n[2]);
  // The arc cosine is taken in double and narrowed before the multiplication. The factor 57.29579f
  // is a different float from the 57.29578f of the matrix decomposition, so the two must not be
  // merged.
  float h = dptofp(func_00528ae0(fptodp(dot))) * 57.29579f;
  // An arc cosine cannot tell left from right; the sign of x does, so headings run from -180 to
  // 180 rather than 0 to 360.
  if (n[0] < 0.0f) h = -h;
  return h;
}

TEST_F(ScenePlacementTest, SegmentHeadingsFollowTheDoubleArcCosine) {
  struct Case {
    float end[3];
  };
  // The direction is normalised with its height included, so a slope changes the heading: (0, 5,
  // -2) has z = -2 / sqrt(29), about -0.371, and gives about 112 degrees, not the 180 of a level
  // segment pointing backwards.
  const Case cases[] = {{{1, 0, 1}}, {{-1, 0, 1}}, {{3, 0, 0}}, {{0, 5, -2}}, {{-2, 7, -2}}, {{0, 0, 4}}};
  const float start[3] = {1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end[0] * 100 + c.end[2]);
    // Small whole numbers, so subtracting the start again gives c.end exactly and the delta can be
    // compared by bits.
    const float end[3] = {fadd(c.end[0], 1), fadd(c.end[1], 1), fadd(c.end[2], 1)};
    float delta[3] = {-1, -1, -1}, heading = -1;
    EXPECT_EQ(MT_Scene_GetSegmentHeading(start, end, delta, &heading), 1);
    float n[3];
    v3_normalize(n, c.end);
    EXPECT_EQ(bits(heading), bits(expected_heading(n)));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(delta[i]), bits(c.end[i]));
    float heading2 = -1;
    // The variant without a delta must agree to the last bit, so the two cannot drift apart.
    EXPECT_EQ(MT_Scene_GetSegmentHeadingAngle(start, end, &heading2), 1);
    EXPECT_EQ(bits(heading2), bits(heading));
  }
  // Plain values: straight ahead 0, a right angle 90 (the constant's product), behind 180.
  float h;
  const float zero[3] = {0, 0, 0}, ahead[3] = {0, 0, 2}, right[3] = {2, 0, 0}, back[3] = {0, 0, -2};
  MT_Scene_GetSegmentHeadingAngle(zero, ahead, &h);
  EXPECT_EQ(bits(h), 0u);
  MT_Scene_GetSegmentHeadingAngle(zero, right, &h);
  EXPECT_NEAR(h, 90.0f, 1e-4f);
  MT_Scene_GetSegmentHeadingAngle(zero, back, &h);
  EXPECT_NEAR(h, 180.0f, 1e-4f);
  // A zero-length segment writes nothing.
  float delta[3] = {5, 5, 5};
  h = 7;
  // The 0 is the caller's only sign that delta and heading still hold their old values.
  EXPECT_EQ(MT_Scene_GetSegmentHeading(start, start, delta, &h), 0);
  EXPECT_EQ(h, 7.0f);
  EXPECT_EQ(delta[0], 5.0f);
}

TEST_F(ScenePlacementTest, DirectionYawTurnsAboutYOnlyAndZeroGivesZero) {
  float rot[3] = {9, 9, 9};
  const float none[3] = {0, 0, 0};
  // Unlike the zero-length segment above, a zero direction does write: the nines are replaced by
  // zeros.
  MT_Scene_GetDirectionYaw(none, rot);
  for (float v : rot) EXPECT_EQ(bits(v), 0u);
  const float dirs[][3] = {{3, 0, 0}, {-1, 2, -1}, {0.25f, 0, 1}};
  for (const auto& d : dirs) {
    MT_Scene_GetDirectionYaw(d, rot);
    float n[3];
    v3_normalize(n, d);
    EXPECT_EQ(bits(rot[0]), 0u);
    // Height counts here as well: (-1, 2, -1) has a normalised z of about -0.408, so the yaw is
    // about -114 degrees, negative because x is.
    EXPECT_EQ(bits(rot[1]), bits(expected_heading(n)));
    EXPECT_EQ(bits(rot[2]), 0u);
  }
  // The forward reference comes from the console's data: pointing along x makes x the zero.
  set_vec(kSceneDirectionForward, 1, 0, 0);
  // (3, 0, 0) normalises to the new reference itself, so the dot product is 1 and the angle 0.
  MT_Scene_GetDirectionYaw(dirs[0], rot);
  EXPECT_EQ(bits(rot[1]), 0u);
}

// A matrix from rows.
SgMatrix rows(std::array<float, 3> right, std::array<float, 3> up, std::array<float, 3> at,
              std::array<float, 3> pos = {0, 0, 0}) {
  SgMatrix m;
  // Each copy below moves 12 bytes, three floats; the identity fills whatever else the matrix
  // holds.
  mat_identity(&m);
  std::memcpy(&m.right, right.data(), 12);
  std::memcpy(&m.up, up.data(), 12);
  std::memcpy(&m.at, at.data(), 12);
  std::memcpy(&m.pos, pos.data(), 12);
  return m;
}

TEST_F(ScenePlacementTest, DecompositionGivesPitchYawRollWithTheConsolesArcCosine) {
  const float k = 57.29578f;
  // Taken from the same arc cosine the decomposition uses, so the bits match even if the product
  // is not exactly 90.
  const float right_angle = k * func_0052abd8(0.0f);
  const float half_turn = k * func_0052abd8(-1.0f);
  struct Case {
    const char* name;
    SgMatrix m;
    float rot[3];
  };
  // The yaw follows from the at row: (1, 0, 0) is at a right angle to forward, giving 90. With
  // (-1, 0, 0) the arc cosine is the same, so the negative x is turned into 360 minus that angle,
  // where the segment headings would give -90.
  const Case cases[] = {
      {"identity", rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), {0, 0, 0}},
      {"translation", rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4, -5, 6}), {0, 0, 0}},
      {"yaw 90", rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0}), {0, right_angle, 0}},
      {"yaw 270", rows({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {1, 2, 3}), {0, fsub(360.0f, right_angle), 0}},
      {"yaw 180", rows({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), {0, half_turn, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The -9 values make an output that was never written fail the comparison.
    float rot[3] = {-9, -9, -9}, pos[3] = {-9, -9, -9};
    MT_Scene_MatrixToPlacement(&c.m, rot, pos);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bits(rot[i]), bits(c.rot[i])) << i << ": " << rot[i];
      EXPECT_EQ(bits(pos[i]), bits(c.m.pos[i]));
    }
  }
  EXPECT_NEAR(right_angle, 90.0f, 1e-4f);
}

TEST_F(ScenePlacementTest, DecompositionOfAPitchedMatrixMeasuresThePitchAgainstTheLevelDirection) {
  const float s = 0.70710677f, c = 0.70710677f;
  // Looking down by 45 degrees (at tilted towards -y) and up by 45 degrees.
  for (float sign : {1.0f, -1.0f}) {
    SCOPED_TRACE(sign);
    // A turn about x alone: for sign 1 the at row is (0, -0.707, 0.707), pointing down.
    const SgMatrix m = rows({1, 0, 0}, {0, c, sign * s}, {0, -sign * s, c});
    float rot[3], pos[3];
    MT_Scene_MatrixToPlacement(&m, rot, pos);
    float a[3], b[3];
    // The at direction with its height removed; the pitch is the angle between the two once both
    // are normalised.
    const float flat[3] = {0, 0, c};
    v3_normalize(a, flat);
    v3_normalize(b, &m.at.x);
    float pitch = 57.29578f * func_0052abd8(fadd(fadd(b[0] * a[0], b[1] * a[1]), b[2] * a[2]));
    // The arc cosine gives 45 for both tilts, so the sign comes from the height of at: upwards is
    // negative, downwards positive.
    if (m.at[1] > 0.0f) pitch = -pitch;
    EXPECT_EQ(bits(rot[0]), bits(pitch)) << rot[0];
    EXPECT_NEAR(rot[0], 45.0f * sign, 1e-3f);
    EXPECT_EQ(bits(rot[2]), 0u);
  }
}

TEST_F(ScenePlacementTest, DecompositionReadsThresholdAndFactorFromTheConsolesData) {
  // With a factor of 1 the result is the bare arc cosine, about 1.57 for this quarter turn.
  set_float(kSceneDecomposeFactor, 1.0f);  // radians
  const SgMatrix m = rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0});
  float rot[3], pos[3];
  MT_Scene_MatrixToPlacement(&m, rot, pos);
  EXPECT_EQ(bits(rot[1]), bits(func_0052abd8(0.0f)));
  // A threshold above the difference counts the directions as equal.
  set_float(kSceneDecomposeThreshold, 2.0f);
  MT_Scene_MatrixToPlacement(&m, rot, pos);
  EXPECT_EQ(bits(rot[1]), 0u);
}

TEST_F(ScenePlacementTest, OffsetPointMovesBackAlongTheRotatedReference) {
  const float point[3] = {1, 2, 3};
  float out[3];
  MT_Scene_OffsetPointByRotation(point, 10.0f, 0, 0, 0, out);
  EXPECT_EQ(bits(out[0]), bits(1.0f));
  EXPECT_EQ(bits(out[1]), bits(2.0f));
  // The reference is (0, 0, -1), so moving back along it by 10 adds to z: 3 - (-1 * 10) = 13.
  EXPECT_EQ(bits(out[2]), bits(13.0f));
  // Angles of zero are not skipped; all three rotations are still made.
  EXPECT_EQ(calls(), (std::vector<std::string>{"qzsg_SgMatrixRotate (0 1 0) 0 1", "qzsg_SgMatrixRotate (1 0 0) 0 1",
                                               "qzsg_SgMatrixRotate (0 0 1) 0 1"}));
  // The rotations come in the order y, x, z with the console's axes; the offset is point - v * d.
  calls().clear();
  // The angles are passed as x, y, z but applied y first: 25, then 15, then 35.
  MT_Scene_OffsetPointByRotation(point, 2.0f, 15.0f, 25.0f, 35.0f, out);
  EXPECT_EQ(calls(), (std::vector<std::string>{"qzsg_SgMatrixRotate (0 1 0) 25 1",
                                               "qzsg_SgMatrixRotate (1 0 0) 15 1",
                                               "qzsg_SgMatrixRotate (0 0 1) 35 1"}));
  SgMatrix m;
  // The first rotation already combines with what the matrix holds, so it must start as the
  // identity.
  mat_identity(&m);
  const float ax[3] = {1, 0, 0}, ay[3] = {0, 1, 0}, az[3] = {0, 0, 1};
  standin::matrix_rotate(&m, ay, 25.0f, 1);
  standin::matrix_rotate(&m, ax, 15.0f, 1);
  standin::matrix_rotate(&m, az, 35.0f, 1);
  const float ref[3] = {0, 0, -1};
  float v[3];
  standin::v3d_transform_vector(v, ref, &m);
  // The product is formed first and then subtracted, in the same order as the tested code, because
  // the comparison is by bits.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(out[i]), bits(fsub(point[i], v[i] * 2.0f))) << i;
}

}  // namespace
