// The immediate 2D programs on real GL: table indices, ZF builds and fallbacks, pre-building,
// and pixels of sprites, cells, AA lines, the alpha test, DATE and integer blending worked out
// here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "im2d_gl_fixture.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/probes.h"
#include "platform/gl/programs.h"
#include "platform/settings/qzpng.h"
#include "png_read.h"
#include "temp_dir.h"
#include "test_picture.h"

namespace {

const float kOrange[4] = {200, 100, 50, 128};
const float kRed[4] = {255, 0, 0, 128};
const float kBlue[4] = {0, 0, 255, 128};
const float kGreen[4] = {0, 255, 0, 128};
const float kWhite[4] = {255, 255, 255, 128};

// Which pixels of a read-back hold a colour other than the clear colour (0,0,0,0).
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int count = 0;
};
Box lit_box(const std::vector<uint8_t>& px, uint32_t w, uint32_t h) {
  Box b;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = &px[(size_t(y) * w + x) * 4];
      if (!(p[0] | p[1] | p[2] | p[3])) continue;
      b.x0 = std::min(b.x0, int(x));
      b.y0 = std::min(b.y0, int(y));
      b.x1 = std::max(b.x1, int(x));
      b.y1 = std::max(b.y1, int(y));
      ++b.count;
    }
  return b;
}

// The byte a colour channel v / 255 takes through the normal write: the GS's floor(v + 1/512)
// on rounding and on truncating output alike.
uint8_t written(double v255) { return uint8_t(std::floor(v255 + 1.0 / 512.0)); }
// The byte of an alpha a (0..1): rounded where the output rounds, else the truncating write's.
uint8_t written_alpha(double a) {
  return uint8_t(qzgl_gl_round_bias() ? std::floor(a * 255.0 + 0.5) : std::floor(a * 255.0 + 1.0 / 512.0));
}

TEST(Im2dProgramIndex, NinetySixOrdinaryAndNinetySixExactSlots) {
  std::set<int> ordinary, exact;
  for (int date = 0; date < 2; ++date)
    for (int aa = 0; aa < 2; ++aa)
      for (int clip = 0; clip < 2; ++clip)
        for (int kind = 0; kind <= 2; ++kind) ordinary.insert(qzgl_im2d_program_index(date, aa, clip, kind));
  for (int date = 0; date < 2; ++date)
    for (int kind = 3; kind <= 4; ++kind)
      for (int bits = 0; bits < 16; ++bits)
        exact.insert(qzgl_im2d_program_index(date, 0, 0, kind, bits & 1, bits & 2, bits & 4, bits & 8));
  EXPECT_EQ(ordinary.size(), 24u);  // kind 2 implies the cell bit: 8 + 16 combinations unused
  EXPECT_EQ(*ordinary.begin(), 0);
  EXPECT_EQ(*ordinary.rbegin(), 31);
  EXPECT_EQ(exact.size(), 64u);
  EXPECT_EQ(*exact.begin(), 32);
  EXPECT_EQ(*exact.rbegin(), 95);
  EXPECT_EQ(qzgl_im2d_program_index(1, 1, 1, 2), 31);
  EXPECT_EQ(qzgl_im2d_program_index(0, 0, 1, 1), 12);
  EXPECT_EQ(qzgl_im2d_program_index(1, 0, 0, 4, 1, 0, 1, 1), 26 + 1 + 8 + 4 + 16 + 32);
}

class Im2dPrograms : public Im2dGl {};

TEST_F(Im2dPrograms, EveryVariantOfBothTablesBuildsOnThisApi) {
  frame(1920, 1344);
  std::set<uint32_t> programs;
  auto build = [&](int zf, int date, int aa, int clip, int kind) {
    QzglIm2dProgram r{};
    EXPECT_EQ(build_variant_program(&r, date, aa, clip, kind, zf), 1)
        << "zf " << zf << " date " << date << " aa " << aa << " clip " << clip << " kind " << kind;
    EXPECT_NE(r.program, 0u);
    programs.insert(r.program);
    if (kind >= 1) {
      EXPECT_GE(r.loc[5], 0) << "uCellNative";
    }
    EXPECT_EQ(r.loc[19] >= 0, zf != 0 || date != 0) << "uGsZf (DATE programs carry it while the switch is on)";
  };
  for (int zf = 0; zf < 2; ++zf)
    for (int aa = 0; aa < 2; ++aa)
      for (int clip = 0; clip < 2; ++clip)
        for (int kind = 0; kind <= 2; ++kind) {
          if (aa && kind) continue;  // lines are never cells
          build(zf, 0, aa, clip, kind);
          if (!zf) build(0, 1, aa, clip, kind);
        }
  for (int x_int = 0; x_int < 2; ++x_int) {
    im2d_exact_context(640, 448, x_int ? 1920 : 1000, x_int ? 1344 : 700, 640, 448, kIdentity, nullptr, 0, nullptr);
    for (int bits = 0; bits < 8; ++bits) {
      qzgl_im2d_set_exact_bits(bits & 1, bits & 2, bits & 4);
      for (int kind = 3; kind <= 4; ++kind)
        for (int zf = 0; zf < 2; ++zf) {
          build(zf, 0, 0, 0, kind);
          if (!zf) build(0, 1, 0, 0, kind);
        }
    }
  }
  EXPECT_EQ(programs.size(), size_t(qzgl_im2d_programs_built()));
}

TEST_F(Im2dPrograms, WithTheZfSwitchOffNoZfProgramIsBuilt) {
  setenv("QZPC_GS_BLEND_IM2D_ZF", "0", 1);
  reset_switches();
  frame(640, 448);
  qzgl_im2d_set_zf(1, 0);
  EXPECT_EQ(qzgl_im2d_zf(), 0);
  draw_plain(im2d_quad(10, 10, 20, 20, kOrange));
  for (int i = 0; i < kIm2dPrograms; ++i) EXPECT_EQ(qzgl_im2d_program_table(1)[i].program, 0u) << i;
  // DATE programs then carry no ZF write either.
  QzglIm2dProgram r{};
  ASSERT_EQ(build_variant_program(&r, 1, 0, 0, 0, 0), 1);
  EXPECT_LT(r.loc[19], 0);
}

uint32_t failing_zf_builder(const char* vertex, const char* fragment, const char* label, const char* const* vp, int vc,
                            const char* const* fp, int fc) {
  if (std::strstr(fragment, "uGsZf")) return 0;
  return qzgl_gl_build_program_vdefs(vertex, fragment, label, vp, vc, fp, fc);
}

TEST_F(Im2dPrograms, AFailedZfBuildFallsBackToTheOrdinaryProgram) {
  frame(640, 448);
  qzgl_im2d_set_builder(failing_zf_builder);
  qzgl_im2d_set_zf(1, 0);
  ASSERT_EQ(qzgl_im2d_zf(), 1);
  draw_plain(im2d_quad(10, 10, 20, 20, kOrange));
  EXPECT_EQ(qzgl_im2d_zf_broken(), 1);
  EXPECT_EQ(qzgl_im2d_zf(), 0);
  EXPECT_EQ(qzgl_im2d_failed(), 0);
  EXPECT_EQ(qzgl_im2d_current_program(), qzgl_im2d_program_table(0)[0].program);
  const auto px = read();
  // The same draw through the ordinary program with the recorded blend gives the same bytes.
  qzgl_im2d_set_builder(nullptr);
  reset_switches();
  frame(640, 448);
  qzgl_sky_apply_blend();
  draw_plain(im2d_quad(10, 10, 20, 20, kOrange));
  EXPECT_TRUE(read() == px);
  EXPECT_NE(at(px, 15, 15)[3], 0);
  qzgl_im2d_set_builder(failing_zf_builder);
  qzgl_im2d_set_zf(1, 0);
  draw_plain(im2d_quad(10, 10, 20, 20, kOrange));
  ASSERT_EQ(qzgl_im2d_zf_broken(), 1);
  // Once broken, ZF is not asked for again.
  qzgl_im2d_set_zf(1, 0);
  EXPECT_EQ(qzgl_im2d_zf(), 0);
}

TEST_F(Im2dPrograms, PrewarmBuildsTheModesProgramsUpFrontWithTheSamePixels) {
  auto scene = [&](bool prewarm) {
    if (prewarm) unsetenv("QZPC_IM2D_PREWARM");
    else setenv("QZPC_IM2D_PREWARM", "0", 1);
    reset_switches();
    frame(1920, 1344);
    draw_cells(im2d_quad(10.03f, 20.01f, 74.97f, 40.5f, kOrange, kRed, kBlue, kGreen));
    draw_plain(im2d_quad(100, 100, 150.5f, 130.25f, kWhite));
    return std::make_pair(qzgl_im2d_programs_built(), read());
  };
  const auto on = scene(true);
  const auto off = scene(false);
  // Kinds 0 to 2, without and with DATE, and the ZF twins: 9; then the exact one of the draw.
  EXPECT_EQ(on.first, 10);
  EXPECT_EQ(off.first, 2);
  EXPECT_TRUE(on.second == off.second);
}

class Im2dPixels : public Im2dGl {};

TEST_F(Im2dPixels, ASpriteCoversTheCellsOfItsFlooredEdgesAndWholeBlocksAtThreeTimes) {
  const auto sprite = im2d_quad(10.03f, 20.01f, 74.97f, 40.5f, kOrange);
  // 1/16-floored edges 10, 20.0, 74.9375, 40.5: cells x 10..74, y 20..40.
  for (int cells = 0; cells < 2; ++cells) {
    frame(640, 448);
    if (cells) ASSERT_EQ(draw_cells(sprite), 1);
    else draw_plain(sprite);
    const auto px = read();
    const Box b = lit_box(px, 640, 448);
    EXPECT_EQ(b.x0, 10);
    EXPECT_EQ(b.x1, 74);
    EXPECT_EQ(b.y0, 20);
    EXPECT_EQ(b.y1, 40);
    EXPECT_EQ(b.count, 65 * 21);
    EXPECT_EQ(at(px, 40, 30)[0], written(200));
    EXPECT_EQ(at(px, 40, 30)[1], written(100));
    EXPECT_EQ(at(px, 40, 30)[2], written(50));
    EXPECT_EQ(at(px, 40, 30)[3], written_alpha(128 / 255.0));
  }
  frame(1920, 1344);
  ASSERT_EQ(draw_cells(sprite), 1);
  EXPECT_EQ(last_kind_, 3);
  ASSERT_EQ(qzgl_cell_context().x_int, 1);
  const auto px = read();
  const Box b = lit_box(px, 1920, 1344);
  EXPECT_EQ(b.x0, 30);
  EXPECT_EQ(b.x1, 224);
  EXPECT_EQ(b.y0, 60);
  EXPECT_EQ(b.y1, 122);
  EXPECT_EQ(b.count, 195 * 63);
  // Drawn as plain triangles the same sprite covers physical pixels of its own edges instead.
  frame(1920, 1344);
  draw_plain(sprite);
  const Box t = lit_box(read(), 1920, 1344);
  EXPECT_NE(t.x1, 224);
}

TEST_F(Im2dPixels, TwoTrianglesWithADifferentColourAtASharedCornerStayTriangles) {
  // (0,1,3) red and (0,3,2) blue: corners 0 and 3 differ between the triangles.
  std::vector<SgIm2DVertex> list = {im2d_vertex(100, 100, kRed), im2d_vertex(164, 100, kRed),
                                    im2d_vertex(164, 164, kRed), im2d_vertex(100, 100, kBlue),
                                    im2d_vertex(164, 164, kBlue), im2d_vertex(100, 164, kBlue)};
  frame(1920, 1344);
  EXPECT_EQ(cell_build(int32_t(kSgPrimTriList), list.data(), nullptr, 6), 0);
  draw_plain(list, GL_TRIANGLES);
  const auto px = read();
  // Above the diagonal red, below it blue.
  EXPECT_EQ(at(px, 3 * 150, 3 * 110)[0], written(255));
  EXPECT_EQ(at(px, 3 * 150, 3 * 110)[2], 0);
  EXPECT_EQ(at(px, 3 * 110, 3 * 150)[0], 0);
  EXPECT_EQ(at(px, 3 * 110, 3 * 150)[2], written(255));
  // The diagonal runs through physical pixels, not along 3x3 blocks: some block is split.
  bool split = false;
  for (int c = 101; c < 163 && !split; ++c) {
    const uint8_t* a = at(px, uint32_t(3 * c), uint32_t(3 * c + 1));
    const uint8_t* b = at(px, uint32_t(3 * c + 1), uint32_t(3 * c));
    split = a[0] != b[0];
  }
  EXPECT_TRUE(split);
}

TEST_F(Im2dPixels, ADrawOfTrianglesAndRectanglesDrawsEachRunInOrder) {
  // A list: a triangle, a sprite over it, a triangle over the sprite, at 3x.
  const auto s = im2d_quad(20.5f, 20, 60, 50, kGreen);
  std::vector<SgIm2DVertex> list = {im2d_vertex(10, 10, kRed),  im2d_vertex(70, 10, kRed),  im2d_vertex(10, 70, kRed),
                                    s[0], s[1], s[3], s[0], s[3], s[2],
                                    im2d_vertex(40, 40, kBlue), im2d_vertex(80, 40, kBlue), im2d_vertex(40, 80, kBlue)};
  frame(1920, 1344);
  ASSERT_EQ(draw_cells(list, int32_t(kSgPrimTriList)), 1);
  ASSERT_EQ(qzgl_cell_transport().run_count, 3);
  const auto px = read();
  EXPECT_EQ(at(px, 3 * 12, 3 * 12)[0], written(255));     // the first triangle alone
  EXPECT_EQ(at(px, 3 * 30, 3 * 30)[1], written(255));     // the sprite over it
  EXPECT_EQ(at(px, 3 * 30, 3 * 30)[0], 0);
  EXPECT_EQ(at(px, 3 * 45, 3 * 45)[2], written(255));     // the last triangle over the sprite
  EXPECT_EQ(at(px, 3 * 45, 3 * 45)[1], 0);
  // The sprite's left edge: cell 21 (x 20.5 covers from pixel centre 21) in whole blocks.
  EXPECT_EQ(at(px, 3 * 21, 3 * 30)[1], written(255));
  EXPECT_EQ(at(px, 3 * 21 - 1, 3 * 30)[1], 0);
  EXPECT_EQ(at(px, 3 * 21 - 1, 3 * 30)[0], written(255));
}

TEST_F(Im2dPixels, AGradientQuadAtThreeTimesIsConstantInsideEachBlock) {
  const auto quad = im2d_quad(8, 8, 40, 24, kRed, kGreen, kBlue, kWhite);
  frame(1920, 1344);
  ASSERT_EQ(draw_cells(quad), 1);
  EXPECT_EQ(last_kind_, 4);
  const auto px = read();
  for (int cy = 8; cy < 24; ++cy)
    for (int cx = 8; cx < 40; ++cx) {
      const uint8_t* first = at(px, uint32_t(3 * cx), uint32_t(3 * cy));
      for (int k = 1; k < 9; ++k)
        ASSERT_EQ(std::memcmp(first, at(px, uint32_t(3 * cx + k % 3), uint32_t(3 * cy + k / 3)), 4), 0)
            << cx << "," << cy;
      // The corner colours by the weights of the cell's own point (a strip splits along 1-2).
      const double u = (cx - 8) / 32.0, v = (cy - 8) / 16.0;
      double w[4];
      if (u + v <= 1) w[0] = 1 - u - v, w[1] = u, w[2] = v, w[3] = 0;
      else w[0] = 0, w[1] = 1 - v, w[2] = 1 - u, w[3] = u + v - 1;
      const float* c[4] = {kRed, kGreen, kBlue, kWhite};
      for (int ch = 0; ch < 3; ++ch) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += w[k] * c[k][ch];
        EXPECT_NEAR(first[ch], written(s), 1) << cx << "," << cy << " channel " << ch;
      }
    }
  // Outside the cells nothing.
  EXPECT_EQ(at(px, 3 * 40, 3 * 10)[3], 0);
  EXPECT_EQ(at(px, 3 * 8 - 1, 3 * 10)[3], 0);
}

TEST_F(Im2dPixels, AnAaLineCoversPixelsTenToNineteenWithCoverageAlpha) {
  frame(640, 448);
  draw_lines({im2d_vertex(10, 10, kWhite), im2d_vertex(20, 10.5f, kWhite)});
  const auto px = read();
  const Box b = lit_box(px, 640, 448);
  EXPECT_EQ(b.x0, 10);
  EXPECT_EQ(b.x1, 19);
  for (int x = 10; x <= 19; ++x)
    for (int row = 10; row <= 11; ++row) {
      const double line = 10.0 + (x - 10) * 0.05;
      const double cov = 1.0 - std::fabs(row - line);
      const uint8_t* p = at(px, uint32_t(x), uint32_t(row));
      if (cov <= 0) {
        EXPECT_EQ(p[3], 0) << x << "," << row;
        continue;
      }
      const double alpha = std::floor(std::min(cov, 1.0) * 65535.0 / 512.0) / 128.0;
      EXPECT_EQ(p[3], written_alpha(alpha)) << x << "," << row;
      EXPECT_EQ(p[0], written(255)) << x << "," << row;
    }
  EXPECT_EQ(at(px, 15, 9)[3], 0);
  EXPECT_EQ(at(px, 15, 12)[3], 0);
}

TEST_F(Im2dPixels, TheSixtyFourthTexelBiasLandsNearestSamplingOnTheLaterTexel) {
  // An 8x1 texture of distinct texels; UVs place each pixel's sample 1/128 texel before a texel
  // edge (the tie bias moves sample points 1/128 pixel on as well), so only the bias of 1/64
  // texel reaches texel i at pixel i.
  std::vector<uint8_t> texels(8 * 4);
  for (int i = 0; i < 8; ++i) {
    texels[size_t(i) * 4 + 0] = uint8_t(i * 30);
    texels[size_t(i) * 4 + 1] = uint8_t(255 - i * 30);
    texels[size_t(i) * 4 + 2] = 100;
    texels[size_t(i) * 4 + 3] = 255;
  }
  GLuint tex = 0;
  qzgl_glGenTextures(1, &tex);
  qzgl_glActiveTexture(GL_TEXTURE0);
  qzgl_glBindTexture(GL_TEXTURE_2D, tex);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) qzgl_glTexParameteri(GL_TEXTURE_2D, p, GL_NEAREST);
  for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) qzgl_glTexParameteri(GL_TEXTURE_2D, p, GL_CLAMP_TO_EDGE);
  texture_.textured = 1;
  frame(640, 448);
  const double tie = qzgl_gl_tie_bias() ? 1.0 / 128.0 : 0.0;
  // u at pixel i = u0 + (i + tie) / 8; u0 puts it at (i - 1/128) / 8.
  const float u0 = float((-1.0 / 128.0 - tie) / 8.0);
  auto quad = im2d_quad(0, 0, 8, 4, kWhite);
  for (int k = 0; k < 4; ++k) {
    quad[size_t(k)].u = (k & 1) ? u0 + 1.0f : u0;
    quad[size_t(k)].v = 0.5f;
  }
  draw_plain(quad);
  const auto px = read();
  for (int i = 0; i < 8; ++i) {
    const double u8 = i - 1.0 / 128.0;  // the sample in texels, before the bias
    const int want = std::min(7, std::max(0, int(std::floor(u8 + 1.0 / 64.0))));
    EXPECT_EQ(want, i);
    EXPECT_EQ(at(px, uint32_t(i), 2)[0], written(want * 30)) << "pixel " << i;
    EXPECT_EQ(at(px, uint32_t(i), 2)[1], written(255 - want * 30)) << "pixel " << i;
  }
  qzgl_glDeleteTextures(1, &tex);
}

TEST_F(Im2dPixels, TheAlphaTestComparesGsAlpha) {
  // Alpha 127.5 / 255 = 0.5 gives 64.
  const float half[4] = {200, 100, 50, 127.5f};
  struct Case {
    int func, ref;
    bool drawn;
  } cases[] = {{4, 64, true}, {4, 63, false}, {2, 64, false}, {3, 64, true}, {5, 65, false},
               {6, 63, true}, {7, 64, false}, {8, 0, false},  {0, 0, true}};
  for (const Case& k : cases) {
    frame(640, 448);
    alpha_func_ = k.func;
    alpha_ref_ = k.ref;
    draw_plain(im2d_quad(10, 10, 20, 20, half));
    EXPECT_EQ(at(read(), 15, 15)[3] != 0, k.drawn) << "func " << k.func << " ref " << k.ref;
  }
}

TEST_F(Im2dPixels, DateKeepsOnlyPixelsWhoseSnapshotAlphaMatchesTheMode) {
  // The snapshot on unit 1: alpha 255 in the left half of a 16x1 strip, 254 in the right.
  frame(640, 448);
  std::vector<uint8_t> snap(640 * 448 * 4, 0);
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 640; ++x) snap[(size_t(y) * 640 + x) * 4 + 3] = x < 320 ? 255 : 254;
  GLuint tex = 0;
  qzgl_glGenTextures(1, &tex);
  qzgl_glActiveTexture(GL_TEXTURE1);
  qzgl_glBindTexture(GL_TEXTURE_2D, tex);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 640, 448, 0, GL_RGBA, GL_UNSIGNED_BYTE, snap.data());
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  qzgl_glActiveTexture(GL_TEXTURE0);
  for (int mode = 1; mode <= 2; ++mode) {
    frame(640, 448);
    SgpGsRenderStateSet(3, 0x4000 | (mode == 2 ? 0x8000 : 0));
    draw_plain(im2d_quad(300, 10, 340, 20, kOrange));
    const auto px = read();
    for (int x = 300; x < 340; ++x)
      EXPECT_EQ(at(px, uint32_t(x), 15)[3] != 0, (x < 320) == (mode == 2)) << "mode " << mode << " x " << x;
  }
  qzgl_glDeleteTextures(1, &tex);
}

TEST_F(Im2dPixels, ZfAddsHitTheIntegerReferenceExactly) {
  struct Case {
    int zf;
    float fix;
    float alpha;  // vertex alpha 0..255
  } cases[] = {{1, 0, 127.5f}, {1, 0, 255}, {1, 0, 33}, {3, 128, 10}, {3, 37, 200}};
  for (const Case& k : cases) {
    frame(640, 448, 10.5f / 255.0f, 20.5f / 255.0f, 30.5f / 255.0f, 0);
    const std::vector<uint8_t> before = read();
    const uint8_t* d = at(before, 15, 15);
    const int dst[3] = {d[0], d[1], d[2]};
    qzgl_glEnable(GL_BLEND);
    qzgl_glBlendEquation(GL_FUNC_ADD);
    qzgl_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
    qzgl_im2d_set_zf(k.zf, k.fix);
    const float c[4] = {200, 100, 250, k.alpha};
    draw_plain(im2d_quad(10, 10, 20, 20, c));
    qzgl_im2d_set_zf(0, 0);
    qzgl_glDisable(GL_BLEND);
    const auto px = read();
    // w: the fixed factor, else floor(GS alpha) up to 128; t = (cs x w) >> 7.
    const double gs_alpha = std::floor(k.alpha / 255.0 * 128.0 + 0.5);
    const double snapped = std::fabs(k.alpha / 255.0 * 128.0 - gs_alpha) < 1.0 / 256 ? gs_alpha : k.alpha / 255.0 * 128.0;
    const int w = k.zf >= 3 ? int(k.fix) : int(std::min(128.0, std::floor(snapped)));
    const int cs[3] = {200, 100, 250};
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_EQ(at(px, 15, 15)[ch], std::min(255, dst[ch] + std::min((cs[ch] * w) >> 7, 255)))
          << "zf " << k.zf << " alpha " << k.alpha << " channel " << ch;
  }
}

TEST_F(Im2dPixels, WithExactOffCellsDrawThroughThePlainCellProgramWithTheSamePixels) {
  const auto quad = im2d_quad(8.5f, 8, 40.25f, 24.0625f, kRed, kGreen, kBlue, kWhite);
  frame(1920, 1344);
  ASSERT_EQ(draw_cells(quad), 1);
  EXPECT_EQ(last_kind_, 4);
  const auto exact = read();
  setenv("QZPC_IM2D_EXACT", "0", 1);
  reset_switches();
  frame(1920, 1344);
  ASSERT_EQ(draw_cells(quad), 1);
  EXPECT_EQ(last_kind_, 1);
  EXPECT_EQ(qzgl_im2d_current_program(), qzgl_im2d_program_table(0)[8].program);
  EXPECT_TRUE(read() == exact);
}

TEST_F(Im2dPixels, CellStatisticsPrintEveryFourThousandthCellDraw) {
  setenv("QZPC_IM2D_CELLSTATS", "1", 1);
  reset_switches();
  frame(640, 448);
  const auto quad = im2d_quad(8, 8, 24, 24, kRed);
  im2d_exact_context(640, 448, 640, 448, 640, 448, kIdentity, nullptr, 0, &texture_);
  ASSERT_EQ(cell_build(int32_t(kSgPrimTriStripType), quad.data(), nullptr, 4), 1);
  qzgl_cells_upload();
  ASSERT_EQ(material(0, qzgl_cell_transport().runs[0].kind), 1);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 8001; ++i) qzgl_cells_draw_run(qzgl_cell_transport().runs[0]);
  const std::string out = ::testing::internal::GetCapturedStderr();
  int lines = 0;
  for (size_t p = out.find("qzgl: im2d cells (rects, Mpx): "); p != std::string::npos;
       p = out.find("qzgl: im2d cells (rects, Mpx): ", p + 1))
    ++lines;
  EXPECT_EQ(lines, 2) << out;
  EXPECT_NE(out.find("kind3 4000 1.02 kind4 0 0.00 | a 4000 1.02"), std::string::npos) << out;
}

}  // namespace

class Im2dGlCard : public Im2dGl {
 public:
  void cells(const std::vector<SgIm2DVertex>& v) { ASSERT_EQ(draw_cells(v), 1); }
  void lines(const std::vector<SgIm2DVertex>& v) { draw_lines(v); }
};

namespace {

// A test card: sprites with fractional edges, a gradient, glyph-like strokes and AA lines.
void draw_card(Im2dGlCard& t) {
  const float cols[5][4] = {{230, 60, 40, 128}, {40, 200, 90, 128}, {50, 90, 230, 128}, {240, 220, 60, 128},
                            {255, 255, 255, 128}};
  for (int i = 0; i < 12; ++i) {
    const float x = 20.0f + float(i) * 50.3f, y = 20.0f + float(i % 3) * 7.19f;
    t.cells(im2d_quad(x + 0.03f, y + 0.51f, x + 40.97f, y + 30.44f, cols[i % 5]));
  }
  t.cells(im2d_quad(20, 80, 300, 180, cols[0], cols[1], cols[2], cols[4]));
  // Glyph-like strokes: a few pixels wide, edges off the pixel grid.
  for (int g = 0; g < 10; ++g) {
    const float x = 330.0f + float(g) * 28.5f, y = 90.0f;
    t.cells(im2d_quad(x + 0.0625f, y, x + 2.5f, y + 20.75f, cols[4]));
    t.cells(im2d_quad(x + 0.0625f, y + 9.3f, x + 12.2f, y + 11.0f, cols[4]));
    t.cells(im2d_quad(x + 10.4f, y + 0.2f, x + 12.2f, y + 20.75f, cols[4]));
  }
  for (int l = 0; l < 8; ++l) {
    const float y = 220.0f + float(l) * 25.0f;
    t.lines({im2d_vertex(20, y, cols[l % 5]), im2d_vertex(620, y + float(l) * 3.3f + 0.5f, cols[l % 5])});
  }
  t.lines({im2d_vertex(320, 200, cols[3]), im2d_vertex(340, 430, cols[3])});
}

}  // namespace

TEST_F(Im2dGlCard, TheTestCardAtThreeTimesIsTheNativeCardInWholeBlocks) {
  frame(640, 448);
  draw_card(*this);
  const auto native = read();
  frame(1920, 1344);
  draw_card(*this);
  const auto big = read();
  size_t differ = 0;
  for (uint32_t y = 0; y < 1344; ++y)
    for (uint32_t x = 0; x < 1920; ++x)
      differ += std::memcmp(&big[(size_t(y) * 1920 + x) * 4], &native[(size_t(y / 3) * 640 + x / 3) * 4], 4) != 0;
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(lit_box(native, 640, 448).count, 20000);
  // Side by side for a person: 640x448 on the left, 3x on the right.
  const uint32_t W = 640 + 1920, H = 1344;
  std::vector<uint8_t> card(size_t(W) * H * 4, 0);
  for (uint32_t y = 0; y < H; ++y) {
    if (y < 448) std::memcpy(&card[size_t(y) * W * 4], &native[size_t(y) * 640 * 4], 640 * 4);
    std::memcpy(&card[(size_t(y) * W + 640) * 4], &big[size_t(y) * 1920 * 4], 1920 * 4);
  }
  EXPECT_TRUE(put_test_png("im2d-test-card.png", card.data(), W, H, true));  // opaque for viewing
  // The raw bytes for the same-bytes comparison of two test runs, where one asks for them.
  const char* raw = getenv("QZPC_TEST_IM2D_CARD_RAW");
  if (!raw || !*raw) return;
  EXPECT_TRUE(replace_file(raw, {{big.data(), big.size()}, {native.data(), native.size()}})) << raw;
}
