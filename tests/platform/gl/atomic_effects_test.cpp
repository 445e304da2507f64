// Material-effect passes on real GL (the dual texture's blending, UV matrix and depth writes, the
// environment pass's gate and grey level, a picture of both) and the widescreen panel adjustment
// on the CPU (mask analysis, shifts of panels and glint pieces, the invalid mask's one line).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "atomic_skin_fixture.h"
#include "platform/gl/widescreen.h"
#include "platform/settings/qzpng.h"
#include "test_picture.h"

namespace {

class AtomicEffects : public AtomicSkinGl {
 protected:
  void SetUp() override {
    AtomicSkinGl::SetUp();
    extensions(false, true);
  }
  // A texture of w x h console 8888 pixels.
  GuestAddress texture(int32_t w, int32_t h, const std::vector<uint8_t>& rgba, uint32_t u = 3, uint32_t v = 3) {
    SgRaster* r = make(w, h, 0x0504);
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(fill(r, rgba), 1);
    auto* t = qz_guest_ptr<SgTexture>(block(sizeof(SgTexture)));
    t->raster = qz_h2g(r);
    t->refCount = 1;
    t->filterAddressing = qzgl_sampler_word(1, u, v);
    return qz_h2g(t);
  }
  // A material with a material-effects record of the kind; the record's 33 words to fill.
  SgpMaterial* fx_material(uint32_t kind, uint32_t** words, uint8_t grey = 255) {
    SgpMaterial* m = material(grey, grey, grey, 255);
    auto* mx = static_cast<SgpMaterial*>(qz_g2h(block(sizeof(SgpMaterial) + 4)));
    *mx = *m;
    const GuestAddress rec = block(33 * 4);
    qz_guest_write32(qz_h2g(mx) + sizeof(SgpMaterial), rec);
    *words = qz_guest_ptr<uint32_t>(rec);
    (*words)[32] = kind;
    return mx;
  }
  // A quad of half-size 2 at z 5 filling the middle of the frame, UV 0..1, on material 0.
  SgpAtomic* quad(SgpMaterial* m, uint8_t grey = 128, uint8_t alpha = 128, bool normals = false) {
    Quad q;
    q.x0 = q.y0 = -2, q.x1 = q.y1 = 2;
    q.rgba[0] = q.rgba[1] = q.rgba[2] = grey;
    q.rgba[3] = alpha;
    q.material = 0;
    return atomic({q}, {m}, kSgGeometryPrelit | (normals ? kSgGeometryNormals : 0), true);
  }
  static std::vector<uint8_t> px4(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    const uint8_t* p = at(px, x, y);
    return {p[0], p[1], p[2], p[3]};
  }
  static void near(const std::vector<uint8_t>& got, std::vector<int> want, const char* what) {
    for (size_t c = 0; c < want.size(); ++c) EXPECT_LE(std::abs(int(got[c]) - want[c]), 1) << what << " channel " << c;
  }
};

TEST_F(AtomicEffects, ADualMaterialBlendsItsSecondTextureBySourceAlphaWithoutDepthWrites) {
  uint32_t* w;
  SgpMaterial* m = fx_material(4, &w);
  w[24] = 4;  // slot 1: the dual texture
  w[16] = texture(1, 1, {0, 255, 0, 128});
  w[17] = 5, w[18] = 6;
  SgpAtomic* a = quad(m, 128, 255);
  frame();
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(qzgl_glGetError(), GLenum(GL_NO_ERROR));
  // White, then green at 128/255 over it; the alpha is the source's.
  near(px4(read(), 32, 32), {127, 255, 127, 128}, "dual");
  const auto calls = spy_draw(a);
  EXPECT_EQ(count(calls, "DrawElements"), 2);
  bool blend = false, depth_off_before_draw = false;
  int draws = 0;
  for (const auto& c : calls) {
    if (c.name == "BlendFuncSeparate")
      blend = blend || (c.a == std::vector<uint64_t>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO});
    if (c.name == "DepthMask") depth_off_before_draw = draws == 1 && c.a[0] == 0 ? true : depth_off_before_draw;
    if (c.name == "DrawElements") ++draws;
  }
  EXPECT_TRUE(blend);
  EXPECT_TRUE(depth_off_before_draw);
}

TEST_F(AtomicEffects, DualWithUvTransformTakesTheSlotsSecondMatrixOrIdentity) {
  struct Case {
    bool uv_slot;
    std::vector<int> left, right;
  };
  // The camera's x runs leftward: u 0 is on the right of the picture.
  const Case cases[] = {{false, {0, 255, 0, 255}, {255, 0, 0, 255}}, {true, {255, 0, 0, 255}, {0, 255, 0, 255}}};
  for (const Case& c : cases) {
    uint32_t* w;
    SgpMaterial* m = fx_material(6, &w);
    w[8] = 4;  // slot 0: the dual texture, replacing what is there
    w[0] = texture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    w[1] = 2, w[2] = 1;
    if (c.uv_slot) {
      w[24] = 5;
      auto* flip = qz_guest_ptr<SgMatrix>(block(sizeof(SgMatrix)));
      flip->right = {-1, 0, 0};
      flip->up = {0, 1, 0};
      flip->pos = {1, 0, 0};
      w[17] = qz_h2g(flip);  // the dual UV matrix; the base matrix stays 0 (none)
    }
    frame();
    ASSERT_EQ(qzgl_atomic_draw(quad(m, 128, 255)), 1);
    const auto px = read();
    near(px4(px, 24, 32), c.left, c.uv_slot ? "flipped left" : "identity left");
    near(px4(px, 40, 32), c.right, c.uv_slot ? "flipped right" : "identity right");
  }
}

TEST_F(AtomicEffects, TheEnvironmentPassAddsHalfItsCoefficientOnlyForItsConsoleBlend) {
  struct Case {
    uint32_t blend, fixed;
    float coefficient;
    int grey, draws;
  };
  const Case cases[] = {{0x68, 0x80, 1.0f, 127, 2}, {0x68, 0x80, 0.5f, 63, 2}, {0x44, 0x80, 1.0f, 0, 1},
                        {0x68, 0x40, 1.0f, 0, 1}};
  for (const Case& c : cases) {
    uint32_t* w;
    SgpMaterial* m = fx_material(2, &w, 0);  // black material: only the pass shows
    w[8] = 2;
    w[1] = texture(1, 1, {255, 255, 255, 255});
    std::memcpy(&w[2], &c.coefficient, 4);
    w[10] = c.blend, w[11] = c.fixed;
    SgpAtomic* a = quad(m, 128, 255, true);
    frame();
    ASSERT_EQ(qzgl_atomic_draw(a), 1);
    near(px4(read(), 32, 32), {c.grey, c.grey, c.grey}, "environment");
    EXPECT_EQ(count(spy_draw(a), "DrawElements"), c.draws) << std::hex << c.blend << " " << c.fixed;
  }
}

// An unknown destination code gives GL_SRC_ALPHA_SATURATE, which desktop GL and OpenGL ES 3.0
// both accept as a destination factor.
TEST_F(AtomicEffects, AnUnknownDestinationCodeDrawsWithoutAGlError) {
  while (qzgl_glGetError() != GL_NO_ERROR) {
  }
  qzgl_glBlendFuncSeparate(GL_ONE, GL_SRC_ALPHA_SATURATE, GL_ONE, GL_ZERO);
  const GLenum raw = qzgl_glGetError();
  EXPECT_EQ(raw, GLenum(GL_NO_ERROR)) << (qzgl_gl_is_es() ? "OpenGL ES" : "desktop GL");
  uint32_t* w;
  SgpMaterial* m = fx_material(4, &w);
  w[8] = 4;
  w[0] = texture(1, 1, {0, 255, 0, 255});
  w[1] = 2, w[2] = 0;
  frame();
  ASSERT_EQ(qzgl_atomic_draw(quad(m, 128, 255)), 1);
  EXPECT_EQ(qzgl_glGetError(), GLenum(GL_NO_ERROR));
}

// In the model-fit mode the camera shrinks models by the model scale and every bucket asks for
// its layout code; without material rules here the code is 0, the unadjusted matrix: the model
// shows as the same model shrunk by the model scale in the ordinary mode.
TEST_F(AtomicEffects, TheModelFitModeKeepsTheModelScaleForModelsWithoutPanelCodes) {
  qzgl_aspect_set(4.0f / 3.0f);
  const QzglLayoutState saved = qzgl_layout_state_save();
  QzglLayoutState fit = saved;
  fit.model_fit = 1;
  qzgl_layout_state_restore(fit);
  const float scale = qzgl_layout_model_scale();
  ASSERT_FLOAT_EQ(scale, 0.75f);
  Quad q;
  q.x0 = -1, q.x1 = 1.5f, q.y0 = -1, q.y1 = 1;
  func_004d8e80(nullptr, camera_, 0);
  ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
  frame();
  EXPECT_EQ(qzgl_atomic_draw(atomic({q})), 1);
  const auto fitted = read();
  qzgl_layout_state_restore(saved);
  Quad small = q;
  small.x0 *= scale, small.x1 *= scale, small.y0 *= scale, small.y1 *= scale;
  func_004d8e80(nullptr, camera_, 0);
  ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
  frame();
  EXPECT_EQ(qzgl_atomic_draw(atomic({small})), 1);
  const auto plain = read();
  qzgl_aspect_set(1.0f);
  int covered = 0, differ = 0;
  for (size_t i = 0; i < plain.size(); i += 4) {
    covered += plain[i] != 0;
    differ += plain[i] != fitted[i];
  }
  EXPECT_GT(covered, 100);
  EXPECT_LE(differ, 2);
}

// A textured model with a dual texture, and one with an environment map, to look at.
TEST_F(AtomicEffects, APictureOfBothPasses) {
  frame(0.05f, 0.05f, 0.1f, 0);
  std::vector<uint8_t> checker(64);
  for (int i = 0; i < 16; ++i) {
    const bool on = ((i & 1) ^ ((i >> 2) & 1)) != 0;
    const uint8_t p[4] = {uint8_t(on ? 230 : 70), uint8_t(on ? 180 : 70), uint8_t(on ? 90 : 150), 255};
    std::memcpy(&checker[size_t(4 * i)], p, 4);
  }
  std::vector<uint8_t> stripes(64);
  for (int i = 0; i < 16; ++i) {
    const uint8_t p[4] = {40, 200, 255, uint8_t(i % 4 < 2 ? 200 : 0)};
    std::memcpy(&stripes[size_t(4 * i)], p, 4);
  }
  uint32_t* w;
  SgpMaterial* dual = fx_material(4, &w);
  dual->texture = texture(4, 4, checker, 1, 1);
  w[8] = 4;
  w[0] = texture(4, 4, stripes, 1, 1);
  w[1] = 5, w[2] = 6;
  Quad q;
  q.x0 = -4.5f, q.x1 = -0.5f, q.y0 = -2, q.y1 = 2;
  q.material = 0;
  ASSERT_EQ(qzgl_atomic_draw(atomic({q}, {dual}, kSgGeometryPrelit, true)), 1);
  std::vector<uint8_t> glow(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float d = std::hypot(float(x) - 7.5f, float(y) - 7.5f) / 8.0f;
      const uint8_t g = uint8_t(d < 1 ? 255 * (1 - d) : 0);
      const uint8_t p[4] = {g, uint8_t(g * 3 / 4), uint8_t(g / 3), 255};
      std::memcpy(&glow[size_t(4 * (16 * y + x))], p, 4);
    }
  SgpMaterial* env = fx_material(2, &w, 90);
  w[8] = 2;
  w[1] = texture(16, 16, glow, 3, 3);
  const float k = 1.6f;
  std::memcpy(&w[2], &k, 4);
  w[10] = 0x68, w[11] = 0x80;
  Quad e;
  e.x0 = 0.5f, e.x1 = 4.5f, e.y0 = -2, e.y1 = 2;
  e.material = 0;
  SgpGeometry* g = geometry({e}, {env}, kSgGeometryPrelit | kSgGeometryNormals, true);
  // Normals leaning out towards the corners: the sphere map's glow moves across the face.
  auto* nrm = qz_guest_ptr<float>(sg_geometry_morph_target(g, 0)->normals);
  const float lean[4][3] = {{-0.6f, -0.6f, -0.5f}, {0.6f, -0.6f, -0.5f}, {0.6f, 0.6f, -0.5f}, {-0.6f, 0.6f, -0.5f}};
  std::memcpy(nrm, lean, sizeof lean);
  ASSERT_EQ(qzgl_atomic_draw(atomic(g)), 1);
  const auto px = read();
  EXPECT_NE(px4(px, 16, 32), px4(px, 1, 1));
  EXPECT_NE(px4(px, 48, 32), px4(px, 1, 1));
  const char* png = getenv("QZPC_TEST_EFFECTS_PNG");
  const std::string final_path = png ? png : "atomic-effects.png";
  EXPECT_TRUE(put_test_png(final_path, px.data(), kW, kH, true));
}

class AtomicPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    qzgl_atomic_model_scope_begin();
    for (int i = 0; i < 16; ++i) clip_[i] = i % 5 == 0 ? 1.0f : 0.0f;  // identity, w = 1
  }
  // A view of the mask vertices (x, y; z 0) with UV set 0.
  QzglGeometryView view(const std::vector<float>& xy, const std::vector<float>& uv) {
    pos_.clear();
    for (size_t i = 0; i < xy.size(); i += 2) pos_.insert(pos_.end(), {xy[i], xy[i + 1], 0.0f});
    uv_ = uv;
    QzglGeometryView v{};
    v.vertex_count = int32_t(xy.size() / 2);
    v.positions = pos_.data();
    v.uv0 = uv_.empty() ? nullptr : uv_.data();
    return v;
  }
  float clip_[16];
  std::vector<float> pos_, uv_;
};

TEST_F(AtomicPanel, TheBlendCodesMapToTheirGlFactors) {
  const uint32_t want[12] = {GL_SRC_ALPHA_SATURATE, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                             GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                             GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
  for (uint32_t code = 0; code < 12; ++code) EXPECT_EQ(qzgl_matfx_blend_factor(code), want[code]) << code;
}

TEST_F(AtomicPanel, MasksOfThreeToEightVerticesWithAtMostEightOutlineEdgesAreValid) {
  struct Case {
    const char* what;
    std::vector<float> xy;
    int edges;  // 255 invalid
  };
  const Case cases[] = {
      {"a square", {0, 0, 1, 0, 1, 1, 0, 1}, 4},
      {"a triangle", {0, 0, 1, 0, 0, 1}, 3},
      {"an octagon", {2, 0, 1.4f, 1.4f, 0, 2, -1.4f, 1.4f, -2, 0, -1.4f, -1.4f, 0, -2, 1.4f, -1.4f}, 8},
      {"nine vertices", {0, 0, 1, 0, 2, 0, 3, 1, 3, 2, 2, 3, 1, 3, 0, 2, -1, 1}, 255},
      // Four more vertices on one side of a triangle: 15 pairs on that line, all outline.
      {"more than eight outline edges", {0, 0, 5, 0, 0, 5, 1, 0, 2, 0, 3, 0, 4, 0}, 255},
      {"a line", {0, 0, 1, 1, 2, 2}, 255},
      {"two vertices", {0, 0, 1, 1}, 255},
  };
  for (const Case& c : cases) {
    QzglAtomicEntry e{};
    const bool ok = qzgl_panel_analyse(&e, view(c.xy, {}));
    EXPECT_EQ(ok, c.edges != 255) << c.what;
    EXPECT_EQ(e.panel_edge_count, c.edges) << c.what;
  }
  // A square's sides: vertical with one U are kind 1, horizontal with one V kind 2.
  QzglAtomicEntry e{};
  ASSERT_TRUE(qzgl_panel_analyse(&e, view({0, 0, 1, 0, 1, 1, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1})));
  int kinds[3] = {0, 0, 0};
  for (int i = 0; i < e.panel_edge_count; ++i) ++kinds[e.panel_edges[i][2]];
  EXPECT_EQ(kinds[1], 2);
  EXPECT_EQ(kinds[2], 2);
}

TEST_F(AtomicPanel, PanelsShiftTheirGlintPiecesAndKeepThePictureSize) {
  const float a = 4.0f / 3.0f;
  // Codes that only scale: backgrounds (1), code 10, and others.
  struct Scale {
    int32_t code;
    float sx, sy;
  };
  for (const Scale& s : {Scale{1, a, a}, Scale{10, a, 1}, Scale{0, 1, 1}, Scale{11, 1, 1}}) {
    QzglAtomicEntry e{};
    ASSERT_EQ(qzgl_panel_apply(&e, view({0, 0, 1, 0, 0, 1}, {}), s.code, a, clip_), 1);
    EXPECT_FLOAT_EQ(sD[kDMvp][0], s.sx) << s.code;
    EXPECT_FLOAT_EQ(sD[kDMvp + 1][1], s.sy) << s.code;
    EXPECT_EQ(sD[kDModelUv][0], 0.0f) << s.code;
  }
  // A glint piece of panel a before any panel a: no shift.
  QzglAtomicEntry glint{};
  const QzglGeometryView gv = view({0, 0, 1, 0, 0, 1}, {});
  ASSERT_EQ(qzgl_panel_apply(&glint, gv, 6, a, clip_), 1);
  EXPECT_EQ(sD[kDMvp + 3][0], 0.0f);
  EXPECT_FLOAT_EQ(sD[kDMvp][0], 1.0f);
  // Panel a: a tall mask on the right, its long sides at one U each: it moves right by
  // 1 - 1 / a and keeps its picture's size.
  QzglAtomicEntry panel{};
  const std::vector<float> xy = {0.2f, -0.9f, 0.6f, -0.9f, 0.6f, 0.9f, 0.2f, 0.9f};
  const std::vector<float> uv = {0, 1, 1, 1, 1, 0, 0, 0};
  const QzglGeometryView pv = view(xy, uv);
  ASSERT_EQ(qzgl_panel_apply(&panel, pv, 2, a, clip_), 1);
  EXPECT_EQ(sModelAnchorValid & 1, 1);
  const float W = 1.0f - 1.0f / a;
  EXPECT_FLOAT_EQ(qzgl_panel_anchor(0)[0], W);
  EXPECT_FLOAT_EQ(qzgl_panel_anchor(0)[1], 0.0f);
  EXPECT_FLOAT_EQ(sD[kDModelUv][0], a);
  // Each mask vertex, scaled by a, samples the picture where the unscaled picture moved by
  // (W, 0) has it: uv = uv0 + J (a p - (W, 0)), with J mapping screen to UV.
  for (int i = 0; i < 4; ++i) {
    const float x = xy[size_t(2 * i)], y = xy[size_t(2 * i + 1)];
    const float u = uv[size_t(2 * i)] * a + sD[kDModelUv][1], v = uv[size_t(2 * i + 1)] * a + sD[kDModelUv][2];
    const float want_u = (a * x - W - 0.2f) / 0.4f, want_v = (0.9f - a * y) / 1.8f;
    EXPECT_NEAR(u, want_u, 1e-5f) << i;
    EXPECT_NEAR(v, want_v, 1e-5f) << i;
  }
  // Now the glint piece moves with panel a, and one of panel b does not.
  ASSERT_EQ(qzgl_panel_apply(&glint, gv, 6, a, clip_), 1);
  EXPECT_FLOAT_EQ(sD[kDMvp + 3][0], W);
  EXPECT_EQ(sD[kDModelUv][0], 0.0f);
  ASSERT_EQ(qzgl_panel_apply(&glint, gv, 7, a, clip_), 1);
  EXPECT_EQ(sD[kDMvp + 3][0], 0.0f);
  // A new model scope forgets the anchors.
  qzgl_atomic_model_scope_begin();
  ASSERT_EQ(qzgl_panel_apply(&glint, gv, 6, a, clip_), 1);
  EXPECT_EQ(sD[kDMvp + 3][0], 0.0f);
}

TEST_F(AtomicPanel, AnInvalidMaskFailsEveryDrawAndPrintsOneLinePerEntry) {
  const std::vector<float> nine = {0, 0, 1, 0, 2, 0, 3, 1, 3, 2, 2, 3, 1, 3, 0, 2, -1, 1};
  QzglAtomicEntry first{}, second{};
  testing::internal::CaptureStderr();
  for (int draw = 0; draw < 3; ++draw) EXPECT_EQ(qzgl_panel_apply(&first, view(nine, {}), 3, 1.25f, clip_), 0);
  EXPECT_EQ(qzgl_panel_apply(&second, view(nine, {}), 5, 1.25f, clip_), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzgl_atomic: invalid all-out portrait mask\nqzgl_atomic: invalid all-out portrait mask\n");
  EXPECT_EQ(first.panel_edge_count, 255);
  // A valid mask whose vertices project to w 0 fails its draws too, with one line.
  QzglAtomicEntry flat{};
  float no_w[16];
  std::memcpy(no_w, clip_, sizeof no_w);
  no_w[15] = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_panel_apply(&flat, view({0, 0, 1, 0, 0, 1}, {}), 2, 1.25f, no_w), 0);
  EXPECT_EQ(qzgl_panel_apply(&flat, view({0, 0, 1, 0, 0, 1}, {}), 2, 1.25f, no_w), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qzgl_atomic: invalid all-out portrait mask\n");
  // The same entry under a code without a panel still draws.
  EXPECT_EQ(qzgl_panel_apply(&first, view(nine, {}), 1, 1.25f, clip_), 1);
}

}  // namespace
