// The planar shadow through the recording stand-ins: the strength fade, the light choice and
// direction rules (direct, smoothed, from below, grazing), the projected frame seen by the clump
// draw, attached models, the test words and the states put back.
#include <cmath>
#include <cstring>

#include "draw_fixture.h"

namespace mdltest {
namespace {

// The clump frames' matrices at each visible-atomics draw.
std::vector<SgMatrix>& drawn() {
  static std::vector<SgMatrix> d;
  return d;
}

class Shadow : public Drawing {
 protected:
  void SetUp() override {
    Drawing::SetUp();
    drawn().clear();
    mdl_calls().render_visible_atomics = [](GuestAddress clump) {
      seen().calls.push_back("visible");
      drawn().push_back(qz_guest_ptr<SgFrame>(qz_guest_ptr<SgpClump>(clump)->frame)->modelling);
    };
  }
  static MdlShadowState& state(GuestAddress model) { return mdl_at(model)->shadow; }
  static GuestAddress shadowed(uint8_t flags) {
    const GuestAddress model = ready_model();
    mdl_at(model)->flags |= kMdlFlagShadow;
    state(model).flags = flags;
    return model;
  }
  static SgV3d unit(float y) { return {0.0f, y, std::sqrt(1.0f - y * y)}; }
};

TEST_F(Shadow, AlphaOrStrengthZeroDrawsNothingButTheOrientationMoves) {
  light(true, unit(-0.8f));
  for (int strength_case = 0; strength_case < 2; ++strength_case) {
    const GuestAddress model = shadowed(0x01);
    if (strength_case) {
      state(model).strength = state(model).strength_target = 0;
    } else {
      mdl_at(model)->colour[3] = 0;
    }
    seen().calls.clear();
    mdlDrawPlanarShadow(mdl_at(model));
    EXPECT_TRUE(seen().calls.empty());
    EXPECT_NE(state(model).q[3], 0.0f) << strength_case;
  }
}

TEST_F(Shadow, AStrengthTargetOfZeroWithStepSixteenFadesOutInTenDraws) {
  light(true, unit(-0.8f));
  const GuestAddress model = shadowed(0x01);
  state(model).strength_target = 0;
  state(model).strength_step = 16;
  for (int draw = 1; draw <= 11; ++draw) {
    seen().calls.clear();
    mdlDrawPlanarShadow(mdl_at(model));
    EXPECT_EQ(state(model).strength, draw < 10 ? 160 - 16 * draw : 0) << draw;
    EXPECT_EQ(count("visible"), draw < 10 ? 1u : 0u) << draw;
  }
  // Rising toward a target stops at it.
  state(model).strength_target = 40;
  state(model).strength_step = 30;
  mdlDrawPlanarShadow(mdl_at(model));
  mdlDrawPlanarShadow(mdl_at(model));
  EXPECT_EQ(state(model).strength, 40);
}

TEST_F(Shadow, ALightFromBelowGivesTheStraightDownShadow) {
  light(true, unit(0.6f));
  const GuestAddress model = shadowed(0x01);
  mdlDrawPlanarShadow(mdl_at(model));
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(qzpc_ee_bits(state(model).q[0]), 0x3F3504F7u);
  EXPECT_EQ(qzpc_ee_bits(state(model).q[3]), 0x3F3504F7u);
  const SgV3d up = drawn()[0].up;
  EXPECT_NEAR(up.x, 0.0f, 1e-5);
  EXPECT_EQ(up.y, 0.01f);
  EXPECT_NEAR(up.z, 0.0f, 1e-5);
}

TEST_F(Shadow, AGrazingLightIsRaisedToTheMinimumElevation) {
  light(true, unit(-0.05f));
  const float z = std::sqrt(1.0f - 0.05f * 0.05f);
  for (float elevation : {0.0f, 0.5f}) {
    const GuestAddress model = shadowed(0x01);
    state(model).elevation = state(model).elevation_target = elevation;
    drawn().clear();
    mdlDrawPlanarShadow(mdl_at(model));
    ASSERT_EQ(drawn().size(), 1u);
    const float y = elevation == 0.0f ? -0.05f : -0.5f;
    EXPECT_NEAR(drawn()[0].up.z, -z / y, 1e-3) << elevation;
  }
  // The current elevation approaches its target by the rate on each draw.
  const GuestAddress model = shadowed(0x01);
  state(model).elevation_target = 1.0f;
  state(model).elevation_rate = 0.5f;
  mdlDrawPlanarShadow(mdl_at(model));
  EXPECT_EQ(state(model).elevation, 0.5f);
  mdlDrawPlanarShadow(mdl_at(model));
  EXPECT_EQ(state(model).elevation, 0.75f);
}

TEST_F(Shadow, Flag0x20UsesTheSecondaryLightDirectlyWhatever0x01And0x02Say) {
  light(true, unit(-0.8f));
  light(false, unit(-0.6f));
  struct Case {
    uint8_t flags;
    float y;
  };
  for (const Case& c : {Case{0x01, -0.8f}, Case{0x00, -0.6f}, Case{0x23, -0.6f}, Case{0x21, -0.6f}}) {
    const GuestAddress model = shadowed(c.flags);
    drawn().clear();
    mdlDrawPlanarShadow(mdl_at(model));
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_NEAR(drawn()[0].up.z, -std::sqrt(1.0f - c.y * c.y) / c.y, 1e-4) << int(c.flags);
  }
  // Smoothed with a factor of 0 and no angle: the orientation never turns toward the light, and
  // the straight-down direction of the from-below rule stays.
  const GuestAddress model = shadowed(0x03);
  drawn().clear();
  mdlDrawPlanarShadow(mdl_at(model));
  mdlDrawPlanarShadow(mdl_at(model));
  ASSERT_EQ(drawn().size(), 2u);
  EXPECT_NEAR(drawn()[1].up.z, 0.0f, 1e-5);
  // A factor of 1 follows the light at once.
  state(model).smoothing = 1.0f;
  drawn().clear();
  mdlDrawPlanarShadow(mdl_at(model));
  EXPECT_NEAR(drawn()[0].up.z, -std::sqrt(1.0f - 0.64f) / -0.8f, 1e-4);
}

TEST_F(Shadow, HiddenOrLoadingAttachmentsCastNoShadowAndTheFramesAndStatesComeBack) {
  light(true, unit(-0.8f));
  const GuestAddress model = shadowed(0x01);
  MdlModel* m = mdl_at(model);
  m->matrix.pos = {2, 3, 4};
  m->base.pos = {0, 1, 0};
  const GuestAddress hidden = ready_model(kMdlTypeWeapon), loading = ready_model(kMdlTypeWeapon),
                     shown = ready_model(kMdlTypeWeapon);
  mdl_at(hidden)->flags |= kMdlFlagHidden;
  mdl_at(loading)->flags &= static_cast<uint16_t>(~kMdlFlagReady);
  attach(model, 0, hidden);
  attach(model, 1, loading);
  attach(model, 4, shown);
  mdlDrawPlanarShadow(m);
  EXPECT_EQ(count("visible"), 2u);
  // The owner's shadow: states, black colour and the plain test word; the attached one's test word.
  const std::vector<std::string> expected = {"state 6=1", "state 8=0", "get 14",       "state 14=0",    "gs 2=0x44",
                                             "gs 3=0x7C01B", "visible", "gs 3=0x7C01B", "visible",
                                             "state 14=1", "gs 3=0x717FB", "state 8=1"};
  EXPECT_EQ(seen().calls, expected);
  // Projected: a point at height h moves by -h L.x / L.y along x and -h L.z / L.y along z.
  EXPECT_EQ(drawn()[0].pos.y, 4.0f * 0.01f);
  // Afterwards the owner's frame is base x model again.
  const SgMatrix& f = qz_guest_ptr<SgFrame>(qz_guest_ptr<SgpClump>(m->clump)->frame)->modelling;
  EXPECT_EQ(f.pos.x, 2.0f);
  EXPECT_EQ(f.pos.y, 4.0f);
  EXPECT_EQ(f.up.y, 1.0f);
}

TEST_F(Shadow, TheTestWordFollowsTheDrawBuckets) {
  light(true, unit(-0.8f));
  struct Case {
    uint32_t word16;
    uint8_t flags;
    std::string test;
  };
  for (const Case& c : {Case{1, 0x01, "gs 3=0x7F08B"}, Case{1, 0x81, "gs 3=0x7D7FB"}, Case{0, 0x01, "gs 3=0x7D7FB"}}) {
    const GuestAddress model = shadowed(c.flags);
    const GuestAddress buckets = gblock(32);
    std::memset(qz_g2h(buckets), 0, 32);
    qz_guest_write32(buckets + 16, c.word16);
    mdl_at(model)->buckets = buckets;
    seen().calls.clear();
    mdlDrawPlanarShadow(mdl_at(model));
    EXPECT_EQ(count(c.test), 1u) << c.test;
  }
}

}  // namespace
}  // namespace mdltest
