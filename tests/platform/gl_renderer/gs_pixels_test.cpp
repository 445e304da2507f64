// The GS render-state mapping drawn on real GL: every blend row over a known destination against
// the console's (A - B) x C / 128 + D, colour masks, the depth-only test, depth order and culling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gl_test_env.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/programs.h"

namespace {

// A flat quad (two triangles, counter-clockwise unless flipped) at depth z over the viewport.
const char kVertex[] =
    "uniform float uZ;\n"
    "uniform float uFlip;\n"
    "const vec2 kQ[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0), "
    "vec2(1.0, 1.0));\n"
    "void main() {\n"
    "    vec2 p = kQ[gl_VertexID];\n"
    "    if (uFlip > 0.5) p.x = 1.0 - p.x;\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, uZ, 1.0);\n"
    "}\n";
const char kFragment[] = "uniform vec4 uColour;\nout vec4 o;\nvoid main() {\n    o = uColour;\n}\n";

struct Rgb {
  int r, g, b;
};

class GsPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    program_ = qzgl_gl_build_program(kVertex, kFragment, "gs pixel test");
    ASSERT_NE(program_, 0u);
    const char* names[3] = {"uZ", "uFlip", "uColour"};
    qzgl_gl_uniform_locations(program_, 3, names, loc_);
    qzgl_glGenVertexArrays(1, &vao_);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, 4, 4);
    qzgl_state_save(&saved_);
  }
  void TearDown() override {
    qzgl_state_restore(&saved_);
    qzgl_gs_alpha_apply(0);
    qzgl_depth_apply_values(0, 0);
    qzgl_glDisable(GL_CULL_FACE);
    qzgl_frame_mask_restore();
    qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qzgl_glDepthMask(GL_TRUE);
    qzgl_glUseProgram(0);
    qzgl_glDeleteProgram(program_);
    if (qzgl_glDeleteVertexArrays) qzgl_glDeleteVertexArrays(1, &vao_);
    qzgl_glBindVertexArray(0);
  }
  void clear(Rgb c, float alpha) {
    qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qzgl_glDepthMask(GL_TRUE);
    qzgl_glClearColor((c.r + 0.25f) / 255.0f, (c.g + 0.25f) / 255.0f, (c.b + 0.25f) / 255.0f, alpha);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Draws the quad in colour c with the GL alpha a (the console's alpha / 128).
  void draw(Rgb c, float a, float z = 0.0f, bool flip = false) {
    qzgl_glUseProgram(program_);
    qzgl_glBindVertexArray(vao_);
    qzgl_glUniform1f(loc_[0], z);
    qzgl_glUniform1f(loc_[1], flip ? 1.0f : 0.0f);
    qzgl_glUniform4f(loc_[2], (c.r + 0.25f) / 255.0f, (c.g + 0.25f) / 255.0f, (c.b + 0.25f) / 255.0f, a);
    qzgl_glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  void pixel(uint8_t out[4]) {
    qzgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    qzgl_glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }
  uint32_t program_ = 0;
  int32_t loc_[3] = {};
  GLuint vao_ = 0;
  QzglStateSnapshot saved_;
};

// The console's blend of one channel in integer bytes.
int console_blend(uint32_t sel, int cs, int cd, int as, int ad, int fix) {
  const auto pick = [&](uint32_t s) { return s == 0 ? cs : s == 1 ? cd : 0; };
  const int a = pick(sel & 3), b = pick((sel >> 2) & 3), d = pick((sel >> 6) & 3);
  const uint32_t cs_ = (sel >> 4) & 3;
  const int c = cs_ == 0 ? as : cs_ == 1 ? ad : fix;
  const int v = (a - b) * c / 128 + d;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

TEST_F(GsPixels, EveryBlendRowMatchesTheConsoleOverAKnownDestination) {
  const Rgb cs = {200, 40, 120}, cd = {100, 80, 20};
  struct Row {
    uint32_t sel;
    int fix, as, ad;  // console scale, 0x80 = 1.0
  };
  // Rows in an order where a lost state would show: "zero, one" comes after other factors.
  const Row rows[] = {
      {0x44, 0, 0x40, 0x80}, {0x44, 0, 0x80, 0x80}, {0x48, 0, 0x20, 0x80}, {0x42, 0, 0x40, 0x80},
      {0x4A, 0, 0x40, 0x80}, {0x88, 0, 0x40, 0x80}, {0x64, 0x40, 0x10, 0x80}, {0x64, 0x80, 0x10, 0x80},
      {0x64, 0x20, 0x10, 0x80}, {0x54, 0, 0x40, 0x20}, {0x4A, 0, 0x20, 0x80},
  };
  for (const Row& r : rows) {
    qzgl_gs_alpha_apply(0);
    clear(cd, float(r.ad) / 128.0f);
    qzgl_gs_alpha_apply(uint64_t(r.sel) | (uint64_t(r.fix) << 32));
    draw(cs, float(r.as) / 128.0f);
    uint8_t px[4];
    pixel(px);
    const int want[3] = {console_blend(r.sel, cs.r, cd.r, r.as, r.ad, r.fix),
                         console_blend(r.sel, cs.g, cd.g, r.as, r.ad, r.fix),
                         console_blend(r.sel, cs.b, cd.b, r.as, r.ad, r.fix)};
    // GL's 8-bit blend units hold a factor in 1/255 steps where the console has 1/128 steps: a
    // factor strictly between 0 and 0x80 may land one byte off; 0, 0x80 and the fixed rows are exact.
    const int c = ((r.sel >> 4) & 3) == 0 ? r.as : ((r.sel >> 4) & 3) == 1 ? r.ad : r.fix;
    const bool exact = c == 0 || c == 0x80 || ((r.sel & 3) == 2 && ((r.sel >> 2) & 3) == 2);
    for (int i = 0; i < 3; ++i) {
      if (exact) EXPECT_EQ(px[i], want[i]) << std::hex << "ALPHA " << r.sel << " fix " << r.fix << " channel " << i;
      else EXPECT_NEAR(px[i], want[i], 1) << std::hex << "ALPHA " << r.sel << " fix " << r.fix << " channel " << i;
    }
    // The source alpha is written, also under a subtractive colour blend.
    EXPECT_NEAR(px[3], r.as * 255.0 / 128.0, 1.0) << std::hex << "ALPHA " << r.sel;
  }
}

// An ALPHA row that has no GL form of its own is drawn with the source-alpha blend, and says so
// once per run.
TEST_F(GsPixels, ABlendRowWithoutAGlFormIsDrawnAsTheSourceAlphaBlend) {
  const Rgb cs = {200, 40, 120}, cd = {100, 80, 20};
  std::string err;
  // (Cd - 0) x Ad + 0 and (Cd - Cs) x FIX + Cs: neither is a row of the table.
  for (const uint32_t sel : {0x99u, 0x21u}) {
    for (const int as : {0x20, 0x40, 0x80}) {
      qzgl_gs_alpha_apply(0);
      clear(cd, 1.0f);
      testing::internal::CaptureStderr();
      qzgl_gs_alpha_apply(uint64_t(sel) | (uint64_t(0x40) << 32));
      err += testing::internal::GetCapturedStderr();
      const float a = float(as) / 128.0f;
      draw(cs, a);
      uint8_t px[4];
      pixel(px);
      const int src[3] = {cs.r, cs.g, cs.b}, dst[3] = {cd.r, cd.g, cd.b};
      // Over the destination as stored (whole bytes). GL's 8-bit blend units hold 1 - a in 1/255
      // steps and the driver may truncate (the start-up probe tells): up to a byte and a half.
      for (int i = 0; i < 3; ++i) {
        const double want = (src[i] + 0.25) * a + dst[i] * (1.0 - a);
        EXPECT_NEAR(px[i], want, 1.5) << std::hex << "ALPHA " << sel << " alpha " << as << " channel " << i;
      }
      EXPECT_NEAR(px[3], as * 255.0 / 128.0, 1.0) << std::hex << "ALPHA " << sel << " alpha " << as;
    }
  }
  size_t lines = 0;
  for (size_t at = err.find("has no GL blend mapping; using source-alpha blend"); at != std::string::npos;
       at = err.find("has no GL blend mapping; using source-alpha blend", at + 1))
    ++lines;
  EXPECT_LE(lines, 1u) << err;
}

// The alpha test drawn: vertex alphas one console step below, at and above the reference reach
// the comparison as the drawing programs get it (the TEST word's comparison and reference, the
// alpha snapped by qzGsAlpha), and the pixels that pass are those the console's integer compare
// passes. The alpha arrives as a colour byte over 255 scaled to the console's 128, as vertex
// colours do, so it is not exact.
const char kAlphaVertex[] =
    "uniform int uByte;\n"
    "out float vA;\n"
    "const vec2 kQ[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0), "
    "vec2(1.0, 1.0));\n"
    "void main() {\n"
    "    vA = float(uByte) / 255.0 * (255.0 / 128.0);\n"
    "    gl_Position = vec4(kQ[gl_VertexID] * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
const char kAlphaFragment[] =
    "uniform int uAlphaFunc;\n"
    "uniform float uAlphaRef;\n"
    "in float vA;\n"
    "out vec4 o;\n"
    "bool qzPasses(float a) {\n"
    "    if (uAlphaFunc == 0) return true;\n"
    "    if (uAlphaFunc == 2) return a < uAlphaRef;\n"
    "    if (uAlphaFunc == 3) return a <= uAlphaRef;\n"
    "    if (uAlphaFunc == 4) return a == uAlphaRef;\n"
    "    if (uAlphaFunc == 5) return a >= uAlphaRef;\n"
    "    if (uAlphaFunc == 6) return a > uAlphaRef;\n"
    "    if (uAlphaFunc == 7) return a != uAlphaRef;\n"
    "    return false;\n"
    "}\n"
    "void main() {\n"
    "    if (!qzPasses(qzGsAlpha(vA))) discard;\n"
    "    o = vec4(1.0);\n"
    "}\n";

bool console_alpha_passes(uint32_t atst, int a, int ref) {
  switch (atst) {
    case 0: return false;
    case 1: return true;
    case 2: return a < ref;
    case 3: return a <= ref;
    case 4: return a == ref;
    case 5: return a >= ref;
    case 6: return a > ref;
    default: return a != ref;
  }
}

TEST_F(GsPixels, AlphaTestThresholdsAroundTheReferenceAsPixels) {
  const uint32_t program = qzgl_gl_build_program(kAlphaVertex, kAlphaFragment, "alpha test pixels");
  ASSERT_NE(program, 0u);
  const char* names[3] = {"uByte", "uAlphaFunc", "uAlphaRef"};
  int32_t loc[3] = {};
  qzgl_gl_uniform_locations(program, 3, names, loc);
  qzgl_gs_alpha_apply(0);
  for (const int ref : {0x01, 0x40, 0x7F, 0x80, 0xFE}) {
    for (uint32_t atst = 0; atst < 8; ++atst) {
      const uint32_t flags = 0x0001 | (atst << 1) | (uint32_t(ref) << 4);  // fail mode keep
      const int func = qzgl_gs_test_func(flags);
      for (const int a : {ref - 1, ref, ref + 1}) {
        clear({0, 0, 0}, 0.0f);
        qzgl_glUseProgram(program);
        qzgl_glBindVertexArray(vao_);
        qzgl_glUniform1i(loc[0], a);
        qzgl_glUniform1i(loc[1], func);
        qzgl_glUniform1f(loc[2], qzgl_gs_test_ref(flags));
        qzgl_glDrawArrays(GL_TRIANGLES, 0, 6);
        uint8_t px[4];
        pixel(px);
        EXPECT_EQ(px[0] == 255, console_alpha_passes(atst, a, ref))
            << "ATST " << atst << " AREF 0x" << std::hex << ref << " alpha 0x" << a << ": " << std::dec << int(px[0]);
      }
    }
  }
  qzgl_glUseProgram(0);
  qzgl_glDeleteProgram(program);
}

TEST_F(GsPixels, FrameMasksAndTheDepthOnlyTestKeepProtectedChannels) {
  const Rgb cs = {200, 40, 120}, cd = {100, 80, 20};
  // The FRAME mask protects G and A.
  clear(cd, 0.25f);
  uint8_t before[4], px[4];
  pixel(before);
  qzgl_frame_mask_set(0xFF00FF00);
  qzgl_frame_mask_apply();
  draw(cs, 1.0f);
  pixel(px);
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[1], before[1]);
  EXPECT_EQ(px[2], 120);
  EXPECT_EQ(px[3], before[3]);
  qzgl_frame_mask_set(0);
  qzgl_frame_mask_restore();
  // ATE on, never, depth only: no colour, but depth is written (a later farther quad is hidden).
  clear(cd, 1.0f);
  SgpGsRenderStateSet(3, 0x2001);
  qzgl_frame_mask_apply();
  qzgl_depth_apply_values(1, 1);
  draw(cs, 1.0f, -0.5f);
  pixel(px);
  EXPECT_EQ(px[0], 100);
  EXPECT_EQ(px[1], 80);
  qzgl_frame_mask_restore();
  SgpGsRenderStateSet(3, 0);
  draw({10, 10, 10}, 1.0f, 0.5f);  // behind the invisible quad
  pixel(px);
  EXPECT_EQ(px[0], 100);
  draw({10, 10, 10}, 1.0f, -0.75f);  // in front of it
  pixel(px);
  EXPECT_EQ(px[0], 10);
}

TEST_F(GsPixels, DepthOrderAndCulling) {
  const Rgb near = {250, 0, 0}, far = {0, 250, 0};
  uint8_t px[4];
  // Test and write: the nearer quad wins whatever the order.
  clear({0, 0, 0}, 1.0f);
  qzgl_depth_apply_values(1, 1);
  draw(near, 1.0f, -0.2f);
  draw(far, 1.0f, 0.4f);
  pixel(px);
  EXPECT_EQ(px[0], 250);
  EXPECT_EQ(px[1], 0);
  // Without a test the last quad wins.
  qzgl_depth_apply_values(0, 0);
  draw(far, 1.0f, 0.4f);
  pixel(px);
  EXPECT_EQ(px[1], 250);
  // Cull mode 2 drops clockwise (back) faces, 3 counter-clockwise (front) ones, 1 none.
  struct Case {
    uint32_t mode;
    bool flip;
    bool drawn;
  };
  const Case cases[] = {{2, false, true}, {2, true, false}, {3, false, false}, {3, true, true}, {1, true, true}};
  for (const Case& c : cases) {
    clear({0, 0, 0}, 1.0f);
    func_004d6b90(20, c.mode);
    qzgl_cull_apply();
    draw(near, 1.0f, 0.0f, c.flip);
    pixel(px);
    EXPECT_EQ(px[0], c.drawn ? 250 : 0) << "cull " << c.mode << " flip " << c.flip;
  }
}

// The alpha-test comparison and reference the drawing shaders get, around AREF.
TEST(GsTest, AlphaTestFunctionsAndReferences) {
  struct Case {
    uint32_t flags;
    int func;
  };
  const Case cases[] = {
      {0x0000, 0},                  // ATE off
      {0x0001 | (1 << 1), 0},       // always
      {0x0001 | (0 << 1), 8},       // never, keep: every pixel rejected
      {0x2001 | (0 << 1), 0},       // never, depth only: the colour mask handles it
      {0x1001 | (5 << 1), 0},       // colour still written on failure: no test
      {0x0001 | (5 << 1) | (0x80 << 4), 5},
      {0x0001 | (2 << 1) | (0x20 << 4), 2},
      {0x0001 | (7 << 1), 7},
  };
  for (const Case& c : cases) EXPECT_EQ(qzgl_gs_test_func(c.flags), c.func) << std::hex << c.flags;
  EXPECT_EQ(qzgl_gs_test_ref(0x0001 | (0x7F << 4)), 127.0f);
  int func = 0;
  float ref = 0;
  EXPECT_EQ(qzgl_gs_alpha_color_fail(0x3001 | (6 << 1) | (0x40 << 4), &func, &ref), 3);
  EXPECT_EQ(func, 6);
  EXPECT_EQ(ref, 64.0f);
  EXPECT_EQ(qzgl_gs_alpha_color_fail(0x1001, &func, &ref), 1);
  EXPECT_EQ(func, 8);
  EXPECT_EQ(qzgl_gs_alpha_color_fail(0x2001 | (5 << 1), &func, &ref), 0);
  EXPECT_EQ(qzgl_gs_alpha_color_fail(0x1001 | (1 << 1), &func, &ref), 0);
  // The effects' resting test word: greater-or-equal 0x7F, colour written where it fails.
  SgpGsRenderStateSet(3, 0x717FB);
  EXPECT_EQ(qzgl_sky_test_raw(), 0x17FBu);
  EXPECT_EQ(qzgl_sky_alpha_func(), 0);  // AFAIL 1 writes colour on failure
  EXPECT_EQ(qzgl_sky_date(), 0);
  SgpGsRenderStateSet(3, 0xC000);
  EXPECT_EQ(qzgl_sky_date(), 2);
  SgpGsRenderStateSet(3, 0x4000);
  EXPECT_EQ(qzgl_sky_date(), 1);
  SgpGsRenderStateSet(3, 0);
}

TEST(GsState, SetAndGetKeepTheirValuesAndRefuseOthers) {
  EXPECT_EQ(SgpGsRenderStateSet(0, 1), 0);
  EXPECT_EQ(SgpGsRenderStateSet(6, 1), 0);
  EXPECT_EQ(SgpGsRenderStateSet(4, 0), 0);
  EXPECT_EQ(SgpGsRenderStateSet(5, 0), 0);
  EXPECT_EQ(SgpGsRenderStateSet(2, 0x12345644), 1);
  uint32_t v = 0;
  EXPECT_EQ(func_004d81b0(2, &v), 1);
  EXPECT_EQ(v, 0x12345644u);
  EXPECT_EQ(func_004d81b0(2, nullptr), 0);
  EXPECT_EQ(func_004d81b0(9, &v), 0);
  EXPECT_EQ(SgpGsRenderStateSet(1, 7), 1);
  EXPECT_EQ(SgpGsRenderStateGet(1, &v), 1);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(func_004d6b90(29, 1), 0);
  EXPECT_EQ(func_004d6b90(-1, 1), 0);
  EXPECT_EQ(func_004d6b90(14, 1), 1);
  EXPECT_EQ(qzgl_render_state(14), 1u);
  EXPECT_NE(qzgl_render_state_written() & (1u << 14), 0u);
  EXPECT_EQ(qzgl_render_state_or(14, 9), 1u);
  qzgl_render_state_restore(14, 0, 0);
  EXPECT_EQ(qzgl_render_state_or(14, 9), 9u);
  qzgl_gs_clamp_set(0x9);
  int u = 0, w = 0;
  EXPECT_EQ(qzgl_gs_clamp_get(&u, &w), 1);
  EXPECT_EQ(u, 1);
  EXPECT_EQ(w, 2);
  qzgl_gs_clamp_clear();
  EXPECT_EQ(qzgl_gs_clamp_get(&u, &w), 0);
  SgpGsRenderStateSet(2, 0x44);
}

}  // namespace
