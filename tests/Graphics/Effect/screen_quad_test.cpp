// The screen quad builders: the projected billboard's span, zoom and off-screen checks, the offset
// window, the two-pass billboard draw's passes and restored blend, and the random quad slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_screen_quad.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"

namespace screen_quad_test {

using engine2d_test::recorder;

// Plants a display raster, camera and quad indices in guest memory, then runs the quad builders
// and looks at the vertices and recorded draw calls. The builders take an EffScreenQuadDesc and
// fill four vertices; the two-pass draw goes on to the indexed primitive function, which the
// fixture replaces with a recorder. Display size, angle factor and generator state are global to
// the engine, so tests set what they need and TearDown resets the hooks and words that were
// installed.
constexpr GuestAddress kFns = 0x6FB000;
constexpr GuestAddress kCamera = 0x6FB100;
constexpr GuestAddress kParams = 0x6FB400;
constexpr GuestAddress kAngleFactor = 0x6FB480;  // the test's own word for the offset angle factor

// Vertices of the indexed draws so far, one entry a call. They are copied, so a test can read them
// after the draw has returned.
std::vector<std::vector<SgIm2DVertex>>& indexed() {
  static std::vector<std::vector<SgIm2DVertex>> v;
  return v;
}
int record_indexed(int32_t type, SgIm2DVertex* v, int32_t count, uint16_t* idx, int32_t n) {
  char b[64];
  // The sixth index goes into the event text as well; with the planted indices it is 3, which
  // shows that the quad's own index list was passed.
  std::snprintf(b, sizeof b, "indexed %d %dx%d %u", type, count, n, unsigned(idx[5]));
  recorder().events.push_back(b);
  indexed().emplace_back(v, v + count);
  return 1;
}

void put_f32(GuestAddress a, float f) { qz_guest_write32(a, qzpc_ee_bits(f)); }

class EffScreenQuad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine2d_test::install(kFns);
    // The signature gives the int result first and then the arguments in order: int, pointer, int,
    // pointer, int. It has to match record_indexed, since the call goes through a guest function
    // word.
    qz_fn_register_sig(kFns + 0x30, reinterpret_cast<const void*>(&record_indexed), "iipipi");
    kwln::set_word(kwln::kSgIm2DRenderIndexedPrimitiveWord, kFns + 0x30);
    indexed().clear();
    effMiscUseGsStateSet(&engine2d_test::record_gs);
    kwln::set_word(kwln::kMainCamera, kCamera);
    put_f32(kCamera + kSgCameraNearClip, 4.0f);
    put_f32(kwln::kSgNearScreenZ, 9.0f);
    // A 1 x 1 raster makes texture coordinates equal to pixel positions, which keeps expected
    // values easy to read.
    display(1.0f, 1.0f);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t six[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(qz_g2h(kEffQuadIndices), six, sizeof six);
  }
  void TearDown() override {
    effMiscUseGsStateSet(nullptr);
    effOffsetQuadUseAngleFactorWord(0);
    engine2d_test::uninstall();
    kwln::set_word(kwln::kSgIm2DRenderIndexedPrimitiveWord, 0);
    kwln::set_word(kwln::kMainCamera, 0);
  }
  static void display(float w, float h) {
    qz_guest_write32(kEffDisplayRaster, 0x6FB800);
    put_f32(kEffDisplayRaster + 4, w);
    put_f32(kEffDisplayRaster + 8, h);
  }
  // The centre and angle stay 0 unless a test sets them. The zoom field serves the billboard as a
  // scale and the offset window as a distance in pixels.
  static EffScreenQuadDesc rect(float x0, float y0, float x1, float y1, float zoom = 1.0f) {
    EffScreenQuadDesc d{};
    d.rgba[0] = 10, d.rgba[1] = 20, d.rgba[2] = 30, d.rgba[3] = 40;
    d.zoom = zoom;
    d.x0 = x0, d.y0 = y0, d.x1 = x1, d.y1 = y1;
    return d;
  }
  QzpcEeFloatModeScope mode_;
};

TEST_F(EffScreenQuad, TheBillboardAcceptsOnlyZoomedSpansBelowSeven) {
  // With a 1 x 1 display raster and the centre at the origin the span is the rectangle times the zoom.
  const struct {
    // Built is the function's result; written tells whether the vertices were touched at all. A
    // span of 7 or a zoom of 0 is refused after depth and colour have been stored, an off-screen
    // rectangle before that.
    EffScreenQuadDesc d;
    int built;
    bool written;
  } cases[] = {
      {rect(0, 0, 6.99f, 1), 1, true},  {rect(0, 0, 7, 1), 0, true},    {rect(0, 0, 1, 7), 0, true},
      {rect(0, 0, 1, 1, 0.0f), 0, true}, {rect(641, 0, 700, 1), 0, false}, {rect(0, 449, 1, 460), 0, false},
      {rect(-9, 0, -1, 1), 0, false},  {rect(0, -9, 1, -1), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d.x0 << "," << c.d.y0 << " " << c.d.x1 << "," << c.d.y1 << " zoom " << c.d.zoom);
    SgIm2DVertex v[4];
    // A pattern the builder would not produce, so untouched fields can be recognised by their
    // bits.
    std::memset(v, 0xAB, sizeof v);
    EXPECT_EQ(mdlEffectProjectBillboardQuad(&c.d, v), c.built);
    const bool untouched = qzpc_ee_bits(v[0].z) == 0xABABABABu && qzpc_ee_bits(v[3].a) == 0xABABABABu;
    EXPECT_EQ(!untouched, c.written) << "an off-screen rectangle is rejected before any vertex is written";
    if (!c.built) {
      EXPECT_EQ(qzpc_ee_bits(v[0].x), 0xABABABABu) << "a rejected quad has no positions";
    }
  }
  SgIm2DVertex v[4];
  const EffScreenQuadDesc d = rect(0, 0, 6.99f, 1);
  ASSERT_EQ(mdlEffectProjectBillboardQuad(&d, v), 1);
  const float want[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {6.99f, 1, 6.99f, 1}, {6.99f, 0, 6.99f, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[i].x, want[i][0]);
    EXPECT_EQ(v[i].y, want[i][1]);
    EXPECT_EQ(v[i].u, want[i][2]);
    EXPECT_EQ(v[i].v, want[i][3]);
    EXPECT_EQ(v[i].z, 9.0f);
    EXPECT_EQ(v[i].recipZ, 0.25f);
    EXPECT_EQ(v[i].a, 40.0f);
  }
}

TEST_F(EffScreenQuad, TheBillboardZoomsAboutItsCentre) {
  display(640.0f, 448.0f);
  // Around the centre (320, 224) the half sizes 160 and 112 double to 320 and 224. The span
  // becomes 0 to 640 by 0 to 448, which is the whole texture, 0 to 1 both ways.
  EffScreenQuadDesc d = rect(160, 112, 480, 336, 2.0f);
  d.cx = 320, d.cy = 224;
  SgIm2DVertex v[4];
  ASSERT_EQ(mdlEffectProjectBillboardQuad(&d, v), 1);
  EXPECT_EQ(v[0].u, 0.0f);
  EXPECT_EQ(v[0].v, 0.0f);
  EXPECT_EQ(v[2].u, 1.0f);
  EXPECT_EQ(v[2].v, 1.0f);
}

TEST_F(EffScreenQuad, TheOffsetWindowShiftsBySineAndCosineOfTheConvertedAngle) {
  display(640.0f, 448.0f);
  put_f32(kAngleFactor, 0.5f);
  effOffsetQuadUseAngleFactorWord(kAngleFactor);
  EffScreenQuadDesc d = rect(64, 112, 320, 224, 0.0f);
  // With distance 0 the angle must have no effect, so any value other than 0 will do.
  d.angle = 1.25f;
  SgIm2DVertex v[4];
  mdlEffectBuildOffsetQuad(&d, v);
  // Distance 0: the rectangle's own pixels.
  EXPECT_EQ(v[0].u, 0.1f);
  // 112 / 448 = 0.25, and likewise 64 / 640 = 0.1 for u.
  EXPECT_EQ(v[0].v, 0.25f);
  EXPECT_EQ(v[2].u, 0.5f);
  EXPECT_EQ(v[2].v, 0.5f);
  EXPECT_EQ(v[1].x, 64.0f);
  EXPECT_EQ(v[1].y, 224.0f);
  // Angle pi times the factor 0.5 is a quarter turn: 64 pixels along x (sin), none along y (cos).
  d.angle = 3.14159265f;
  d.zoom = 64.0f;
  mdlEffectBuildOffsetQuad(&d, v);
  // The left edge moves from 64 to 128, so u goes from 0.1 to 0.2, and the right edge from 320 to
  // 384, or 0.6. A tolerance is needed because the sine and cosine of the rounded angle are not
  // exactly 1 and 0.
  EXPECT_NEAR(v[0].u, 128.0f / 640.0f, 1e-5f);
  EXPECT_NEAR(v[0].v, 112.0f / 448.0f, 1e-5f);
  EXPECT_NEAR(v[2].u, 384.0f / 640.0f, 1e-5f);
  EXPECT_NEAR(v[2].v, 224.0f / 448.0f, 1e-5f);
  EXPECT_EQ(v[2].x, 320.0f) << "the positions stay the rectangle's";
}

TEST_F(EffScreenQuad, WithoutTheAngleFactorsPlaceTheOffsetWindowDoesNotShift) {
  display(640.0f, 448.0f);
  effOffsetQuadUseAngleFactorWord(0);  // as in a run: the factor's place is not known
  // Distance 64 and angle pi would shift the window if a factor were set; here the plain rectangle
  // has to come out.
  EffScreenQuadDesc d = rect(64, 112, 320, 224, 64.0f);
  d.angle = 3.14159265f;
  SgIm2DVertex v[4];
  mdlEffectBuildOffsetQuad(&d, v);
  EXPECT_EQ(v[0].u, 0.1f);
  EXPECT_EQ(v[0].v, 0.25f);
  EXPECT_EQ(v[2].u, 0.5f);
  EXPECT_EQ(v[2].v, 0.5f);
  // The lookup without a place must also leave a note under this exact text.
  EXPECT_TRUE(qzpc_unknown_place_noted("the offset window's angle factor (effOffsetQuadAngleFactorWord)"));
}

TEST_F(EffScreenQuad, TheTwoPassDrawRestoresTheBlendWhetherOrNotTheSecondPassIsBuilt) {
  // A value unlike the 0x44 and 0x58 the draw sets, so the last event proves that the earlier
  // blend came back.
  SgpGsRenderStateSet(2, 0x48);
  const GuestAddress holder[1] = {0x6FB900};
  for (const bool second : {true, false}) {
    SCOPED_TRACE(second);
    recorder().events.clear();
    indexed().clear();
    // A span of 7 makes the billboard builder refuse the quad. The first pass is drawn regardless,
    // and the second blend is already set by then, so the restore has to happen on this path too.
    const EffScreenQuadDesc d = rect(0, 0, second ? 2.0f : 7.0f, 1);
    mdlEffectDrawProjectedBillboard(&d, holder);
    std::vector<std::string> want = {"set 1=" + std::to_string(holder[0]), "gs 2=0x44", "gs 3=0x31001",
                                     "indexed 3 4x6 3", "gs 2=0x58"};
    if (second)
      for (const char* e : {"set 1=7321600", "gs 3=0x31001", "indexed 3 4x6 3"}) want.push_back(e);
    want.push_back("gs 2=0x48");
    EXPECT_EQ(recorder().events, want);
    ASSERT_EQ(indexed().size(), second ? 2u : 1u);
    EXPECT_EQ(indexed()[0][2].u, 1.0f) << "the first pass shows the whole filter texture";
    EXPECT_EQ(qzgl_frame_mask_get() & 0xFFFFFF, 0u) << "the frame mask is cleared";
  }
}

// Saves the generator state after seeding and puts it back before each further call, so
// differences between slots can come only from the parameters.
TEST_F(EffScreenQuad, RandomSlotsRepeatFromTheSameGeneratorStateAndAMaxDelayOfMinusOneGivesZero) {
  // The largest delay, counted inclusively: results run from 0 to 9.
  qz_guest_write32(kParams + 4, 9);
  qz_guest_write32(kParams + 12, 0x80FF4020u);
  put_f32(kParams + 28, 320.0f);
  put_f32(kParams + 32, 224.0f);
  put_f32(kParams + 36, 16.0f);
  qz_guest_write32(kParams + 40, 10);
  put_f32(kEffSlotStartPhase, 0.75f);
  auto* state = qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  effMiscRandInit(state, 77);
  const EffRandState start = *state;
  // Both slots start zeroed, so the comparison of whole structures is not disturbed by bytes the
  // call leaves alone.
  EffRandomQuadSlot a{}, b{};
  mdlEffectInitRandomQuad(kParams, &a);
  *state = start;
  mdlEffectInitRandomQuad(kParams, &b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_GE(a.delay, 0);
  EXPECT_LE(a.delay, 9);
  EXPECT_EQ(a.phase, 0.75f);
  EXPECT_EQ(qzpc_ee_sub(a.quad.x1, a.quad.x0), 10.0f);
  // The centre may lie up to 16 away from the planted 320, on either side.
  EXPECT_LE(std::abs(a.quad.cx - 320.0f), 16.0f);
  uint32_t colour;
  std::memcpy(&colour, a.quad.rgba, 4);
  EXPECT_EQ(colour, 0x80FF4020u);
  // As signed numbers these are -1, the lowest 32-bit value and 0; each must give a delay of 0.
  for (const uint32_t max : {0xFFFFFFFFu, 0x80000000u, 0u}) {
    qz_guest_write32(kParams + 4, max);
    *state = start;
    mdlEffectInitRandomQuad(kParams, &b);
    EXPECT_EQ(b.delay, 0) << max;
    // An equal centre shows that the draw for the delay is still consumed; skipping it would shift
    // the random values that follow.
    EXPECT_EQ(b.quad.cx, a.quad.cx) << "the generator moves on as it would with a delay";
  }
}

}  // namespace screen_quad_test
