// Field shadows on real GL (llvmpipe): a unit's shadow texture projected onto a floor through the
// immediate 3D renderer, and a unit's silhouette rendered by the shadow map into its camera texture
// with the alpha bands; each read back and written as a PNG for a person.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../platform/gl/raster_gl_fixture.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_shadow.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Scene/mt_scene.h"
#include "platform/gl/aspect.h"
#include "platform/gl/camera.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/im2d.h"
#include "platform/gl/raster_upload.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/frame_target.h"
#include "sg/sg_engine.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im3d.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/qzpng.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"
#include "sg/collision/coll.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin.h"
#include "sg/sg_plugin_statics.h"
#include "gl_test_env.h"
#include "test_picture.h"

namespace {

// Records above the rasters the fixture makes, inside its scratch area (clear of the port heap).
constexpr GuestAddress kViewCamera = 0x1F80000;
constexpr GuestAddress kLightCamera = 0x1F81000;
constexpr GuestAddress kLightFrame = 0x1F82000;
constexpr GuestAddress kIm3DModule = 0x1F83000;
constexpr GuestAddress kTriangles = 0x1F84000;
constexpr GuestAddress kContext = 0x1F90000;

constexpr uint32_t kW = 640, kH = 448;
constexpr uint8_t kFloor[4] = {200, 180, 140, 255};
constexpr int kTex = 32;           // the shadow texture's side
constexpr float kFloorZ = 20.0f;   // the floor's depth in front of the view camera
constexpr float kLightWindow = 5;  // the shadow camera's half window: the texture spans x, y in +-5

int32_t fog_off() { return 0; }

class FldShadowGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    // The engine's base and its frame modules (its maths among them).
    kept_ = std::make_unique<KeptEngineWords>();
    sgtest::open_engine_base(false);
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
    sgtest::reset_object_registries();
    ASSERT_TRUE(sgtest::open_frame_objects());
    qzgl_camera_reset();
    std::memset(qz_g2h(kViewCamera), 0, kContext + sizeof(ShadowProjContext) - kViewCamera);
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    savedField_ = fld_shadow_field_calls();
    fld_shadow_field_calls().fog_on = fog_off;
    savedIm3D_ = sg_im3d_services();
    ASSERT_NE(qzsg__sgIm3DOpen(qz_g2h(kIm3DModule), 0, 124), nullptr);
    // The view: a perspective camera at the origin looking along +z, window 1 x 1.
    SgCamera* view = qz_guest_ptr<SgCamera>(kViewCamera);
    view->projection = kSgPerspective;
    view->viewWindow = {1.0f, 1.0f};
    view->recipViewWindow = {1.0f, 1.0f};
    view->nearPlane = 1.0f;
    view->farPlane = 100.0f;
    func_004d6b90(6, 0);  // a flat picture: no depth test or write
    func_004d6b90(8, 0);
    ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, GLsizei(kW), GLsizei(kH));
    qzgl_glDisable(GL_BLEND);
    qzgl_glDisable(GL_DEPTH_TEST);
    qzgl_glClearColor(kFloor[0] / 255.0f, kFloor[1] / 255.0f, kFloor[2] / 255.0f, 1.0f);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_EQ(func_004d84c0(nullptr, view, 0), 1);
    open_ = true;
    // The shadow camera: also at the origin looking along +z, a 5-unit half window.
    auto* frame = qz_guest_ptr<SgFrame>(kLightFrame);
    frame->modelling.right = {1, 0, 0}, frame->modelling.up = {0, 1, 0}, frame->modelling.at = {0, 0, 1};
    SgCamera* light = qz_guest_ptr<SgCamera>(kLightCamera);
    light->frame = kLightFrame;
    light->viewWindow = {kLightWindow, kLightWindow};
  }
  void TearDown() override {
    if (open_) func_004d8e80(nullptr, qz_g2h(kViewCamera), 0);
    func_004d6b90(1, 0);
    qzgl_camera_reset();
    qzgl_im3d_end();
    while (sg_im3d_open_count() > 0) qzsg__sgIm3DClose(qz_g2h(kIm3DModule), 0, 124);
    qzsg__sgIm3DGlobals = 0;
    sg_im3d_services() = savedIm3D_;
    fld_shadow_field_calls() = savedField_;
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    EXPECT_EQ(qzgl_readback_configure(1, 640, 448), 0);
    RasterGl::TearDown();
    sgtest::close_frame_objects();
    qzsg__sgPluginRegistryClose();
    sgtest::close_engine_base(false);
    kept_.reset();
  }

  // A floor triangle as a world query reports it, facing the light (normal toward the cameras).
  CollTriangleHit* floor_triangle(int k, SgV3d a, SgV3d b, SgV3d c) {
    const GuestAddress base = kTriangles + 0x100 * uint32_t(k);
    auto* hit = qz_guest_ptr<CollTriangleHit>(base);
    *hit = CollTriangleHit{};
    hit->normal = {0, 0, -1};
    const SgV3d v[3] = {a, b, c};
    for (uint32_t i = 0; i < 3; ++i) {
      hit->vertices[i] = base + 0x80 + 16 * i;
      *qz_guest_ptr<SgV3d>(hit->vertices[i]) = v[i];
    }
    return hit;
  }

  std::vector<uint8_t> read() {
    std::vector<uint8_t> px(size_t(kW) * kH * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
    return px;
  }
  static const uint8_t* at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    return &px[(size_t(y) * kW + x) * 4];
  }
  // The picture on an opaque ground, written to a file of this process's own and put in place.
  static void save_png(std::vector<uint8_t> px, const std::string& name) {
    EXPECT_TRUE(put_test_png(name + ".png", px.data(), kW, kH, true));
  }

  std::unique_ptr<KeptEngineWords> kept_;
  bool open_ = false;
  GuestAddress savedSetter_ = 0;
  FldShadowFieldCalls savedField_{};
  SgIm3DServices savedIm3D_{};
};

TEST_F(FldShadowGl, AProjectedShadowDarkensTheFloorInsideItsDiscAndNowhereElse) {
  // The unit's shadow texture: a black disc (alpha 255) of radius 10 texels on a clear ground.
  SgRaster* tex = make(kTex, kTex, 0x504);
  ASSERT_NE(tex, nullptr);
  std::vector<uint8_t> texels(size_t(kTex) * kTex * 4, 0);
  for (int y = 0; y < kTex; ++y)
    for (int x = 0; x < kTex; ++x) {
      const float dx = float(x) + 0.5f - kTex / 2.0f, dy = float(y) + 0.5f - kTex / 2.0f;
      if (dx * dx + dy * dy < 100.0f) texels[size_t(y * kTex + x) * 4 + 3] = 255;
    }
  ASSERT_EQ(fill(tex, texels), 1);

  // The floor as it reads back before the shadow (the clear's colour after the output's rounding).
  const auto before = read();
  const uint8_t* floor = at(before, 0, 0);
  auto* ctx = qz_guest_ptr<ShadowProjContext>(kContext);
  {
    QzpcEeFloatModeScope mode;
    // The projection's set-up (blend, addressing, filter and texture states, the texture matrix and
    // the intensity) without a world to query: mode 2 runs it and queries nothing.
    ASSERT_EQ(FldShadow_ProjectOntoWorld(qz_guest_ptr<SgCamera>(kLightCamera), tex, 2, nullptr, 0.5f, 30.0f, 0, ctx),
              1);
    // The floor's two triangles, handed over as the world query hands them, larger than the view.
    const float e = 40.0f;
    CollTriangleHit* t0 = floor_triangle(0, {-e, -e, kFloorZ}, {e, -e, kFloorZ}, {-e, e, kFloorZ});
    CollTriangleHit* t1 = floor_triangle(1, {e, -e, kFloorZ}, {e, e, kFloorZ}, {-e, e, kFloorZ});
    EXPECT_EQ(FldShadow_ProjectTriangle(nullptr, nullptr, t0, 0.0f, ctx), t0);
    EXPECT_EQ(FldShadow_ProjectTriangle(nullptr, nullptr, t1, 0.0f, ctx), t1);
    ASSERT_EQ(ctx->vertexCount, 6u);
    FldShadow_DrawProjBuffer(ctx);
  }
  EXPECT_EQ(ctx->intensity, 127);
  const auto px = read();
  save_png(px, "field-shadow-floor");

  // The disc, radius 10 texels of 32 over the 10-unit window: 3.125 units on the floor lifted to
  // z = 18.5, about 3.125 / 18.5 x 320 = 54 pixels across the picture's centre.
  const uint32_t cx = kW / 2, cy = kH / 2;
  // Inside: the floor under black at alpha 127/255 (standard alpha blend), within the output's
  // rounding of the blend.
  const auto shade = [](uint8_t c) { return int(c) * (255 - 127) / 255; };
  for (const auto& p : {std::pair<int, int>{0, 0}, {20, 0}, {-20, 10}, {0, -30}}) {
    const uint8_t* q = at(px, uint32_t(int(cx) + p.first), uint32_t(int(cy) + p.second));
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(int(q[c]), shade(floor[c]), 3) << p.first << "," << p.second << " channel " << c;
      EXPECT_LT(int(q[c]), int(floor[c]) - 60);
    }
  }
  // Outside the disc but inside the texture's square, beyond the texture, and at the corners: the
  // floor as it was.
  for (const auto& p : {std::pair<int, int>{75, 75}, {-75, -75}, {0, 80}, {150, 0}, {-300, -200}, {300, 200}}) {
    const uint8_t* q = at(px, uint32_t(int(cx) + p.first), uint32_t(int(cy) + p.second));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(q[c], floor[c]) << p.first << "," << p.second << " channel " << c;
  }
  // The shadow is the disc seen through the 640 x 448 view of a square window: 108 pixels wide.
  const auto dark = [&](uint32_t x, uint32_t y) { return at(px, x, y)[0] < floor[0] - 30; };
  int wide = 0, tall = 0;
  for (uint32_t x = 0; x < kW; ++x) wide += dark(x, cy);
  for (uint32_t y = 0; y < kH; ++y) tall += dark(cx, y);
  EXPECT_NEAR(wide, 108, 4);
  EXPECT_NEAR(tall, 76, 4);  // 3.125 / 18.5 x 224 rows each way
}

// ---- The shadow map's silhouette ----

// Records above the rasters the fixture makes (clear of the port heap).
constexpr GuestAddress kMapIm3DModule = 0x1F80000;
constexpr GuestAddress kMapRes = 0x1F81000;
constexpr GuestAddress kMapModel = 0x1F82000;
constexpr GuestAddress kMapWork = 0x1F83000;
constexpr GuestAddress kMapFigure = 0x1F84000;

constexpr int kSide = kShadowTexSize;
constexpr uint8_t kModelColour[4] = {200, 100, 50, 255};
constexpr uint8_t kClear[4] = {255, 255, 255, 0};  // white, alpha 0: no shadow where nothing was drawn
const SgV3d kUnit{10.0f, 0.0f, 20.0f};

// The unit seen along the light: a body, arms and a head standing on the unit's position
// (x from its middle, y up from its feet), in world units.
struct Box {
  float x0, x1, y0, y1;
};
constexpr Box kFigure[3] = {{-20, 20, 0, 70}, {-40, 40, 50, 60}, {-10, 10, 75, 95}};

SgMatrix g_light{};
int32_t map_tower() { return 0; }
int32_t map_fog_off() { return 0; }
uint32_t map_clear() {
  uint32_t w;
  std::memcpy(&w, kClear, 4);
  return w;
}
const SgMatrix* map_light() { return &g_light; }
std::vector<int32_t> g_kind6;
void map_kind6(int32_t on) { g_kind6.push_back(on); }

// The model's draw: its figure as immediate 3D triangles in world space, in the model's colour.
int g_figures = 0;
void draw_figure(void* model) {
  ++g_figures;
  const auto* m = static_cast<const MdlModel*>(model);
  auto* v = qz_guest_ptr<ShadowProjVertex>(kMapFigure);
  int n = 0;
  for (const Box& b : kFigure) {
    const float xy[6][2] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x0, b.y1}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
    for (const auto& c : xy) {
      v[n] = ShadowProjVertex{};
      v[n].pos[0] = m->matrix.pos.x + c[0], v[n].pos[1] = m->matrix.pos.y + c[1], v[n].pos[2] = m->matrix.pos.z;
      std::memcpy(v[n].rgba, m->colour, 4);
      ++n;
    }
  }
  kwln::set_render_state(1, 0);
  ASSERT_NE(qzsg_SgIm3DTransform(v, n, nullptr, 0), nullptr);
  EXPECT_EQ(qzsg_SgIm3DRenderPrimitive(3), 1);
  qzsg_SgIm3DEnd();
}

class ShadowMapGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    qzgl_aspect_set(1.0f);
    qzgl_camera_reset();
    kept_ = std::make_unique<KeptEngineWords>();
    // The engine's base, frames and cameras; camera updates, clears and 2D and 3D drawing by GL.
    sgtest::open_engine_base(false);
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
    sgtest::reset_object_registries();
    ASSERT_TRUE(sgtest::open_frame_objects());
    opened_ = true;
    slot(kSgStdCameraBeginUpdate, func_004d84c0);
    slot(kSgStdCameraEndUpdate, func_004d8e80);
    slot(kSgStdCameraClear, func_004d8f40);
    savedIm2D_ = qz_guest_read32(kwln::kSgIm2DRenderPrimitiveWord);
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004edba0), "iipi"));
    kwln::set_word(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    const float nearZ = 0.0f;
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &nearZ, 4);
    std::memset(qz_g2h(kMapIm3DModule), 0, kMapFigure + 0x1000 - kMapIm3DModule);
    savedIm3D_ = sg_im3d_services();
    ASSERT_NE(qzsg__sgIm3DOpen(qz_g2h(kMapIm3DModule), 0, 124), nullptr);
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);  // camera textures at their own size
    // The device's render states as they stood: the unit texture leaves its own (back-face culling
    // among them), which would cull a later test's figure.
    qzgl_state_save(&savedStates_);
    // The frame's prevailing blend and test, as the field's draws leave them.
    SgpGsRenderStateSet(2, 0x44);
    SgpGsRenderStateSet(3, 0x717FB);
    savedField_ = fld_shadow_field_calls();
    savedModel_ = fld_shadow_model_calls();
    savedMap_ = fld_shadow_map_calls();
    fld_shadow_field_calls().fog_on = map_fog_off;
    fld_shadow_field_calls().is_tower_field = map_tower;
    fld_shadow_model_calls().draw = draw_figure;
    fld_shadow_model_calls().clear_colour = map_clear;
    fld_shadow_map_calls() = {map_light, map_light, map_kind6};
    g_kind6.clear();
    g_figures = 0;
    // The light looks along +z, its up +y: the texture shows the unit standing, head at the top.
    g_light = SgMatrix{};
    g_light.right = {1, 0, 0}, g_light.up = {0, 1, 0}, g_light.at = {0, 0, 1};

    // A loaded projected shadow as its task makes it: a 128 x 128 camera texture, a parallel camera
    // with a frame, radius 90.
    raster_ = make(kSide, kSide, kShadowRasterType);
    ASSERT_NE(raster_, nullptr);
    camera_ = static_cast<SgCamera*>(qzsg_SgCameraCreate());
    ASSERT_NE(camera_, nullptr);
    void* frame = qzsg_SgFrameCreate();
    ASSERT_NE(frame, nullptr);
    qzsg_SgFrameSetIdentity(frame);
    qzsg__sgObjectHasFrameSetFrame(camera_, frame);
    ASSERT_NE(qzsg_SgCameraSetProjection(camera_, kSgParallel), nullptr);
    camera_->frameBuffer = qz_h2g(raster_);
    model_ = qz_guest_ptr<MdlModel>(kMapModel);
    model_->matrix.right = {1, 0, 0}, model_->matrix.up = {0, 1, 0}, model_->matrix.at = {0, 0, 1};
    model_->matrix.pos = kUnit;
    std::memcpy(model_->colour, kModelColour, 4);
    model_->type = kMdlTypePlayer;
    model_->id = 3;
    model_->attach[0].flags = 1;
    res_ = qz_guest_ptr<SceneRes>(kMapRes);
    res_->flags = kResFlagActive;
    work_ = qz_guest_ptr<ShadowTexWork>(kMapWork);
    work_->state = 1;
    work_->shadowType = kShadowProjected;
    work_->resource = kMapRes;
    work_->model = kMapModel;
    work_->radius = kShadowProjRadius;
    work_->raster = qz_h2g(raster_);
    work_->camera = qz_h2g(camera_);
  }
  void TearDown() override {
    qzgl_camera_reset();
    kwln::set_render_state(1, 0);
    qzgl_state_restore(&savedStates_);
    // A target begun here without a camera leaves the 2D layer's logical size on that target's.
    qzgl_target_override(0, 0, 0, 0);
    qzgl_im3d_end();
    while (sg_im3d_open_count() > 0) qzsg__sgIm3DClose(qz_g2h(kMapIm3DModule), 0, 124);
    qzsg__sgIm3DGlobals = 0;
    sg_im3d_services() = savedIm3D_;
    fld_shadow_field_calls() = savedField_;
    fld_shadow_model_calls() = savedModel_;
    fld_shadow_map_calls() = savedMap_;
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord, savedIm2D_);
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    qzgl_glDisable(GL_BLEND);
    RasterGl::TearDown();
    if (opened_) sgtest::close_frame_objects();
    qzsg__sgPluginRegistryClose();
    sgtest::close_engine_base(false);
    kept_.reset();
    EXPECT_EQ(qzgl_readback_configure(1, 640, 448), 0);
  }
  static void slot(uint32_t s, int (*f)(void*, void*, int32_t)) {
    qz_guest_write32(kSgStandardFunctions + 4 * s, qz_fn_h2g_sig(reinterpret_cast<const void*>(f), "ippi"));
  }

  // The texture's colours on the left and its alpha as grey on the right, each 3 x enlarged.
  static void save_png(const std::vector<uint8_t>& tex, const std::string& name) {
    constexpr uint32_t k = 3, w = 2 * k * kSide, h = k * kSide;
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t tx = (x / k) % kSide, ty = y / k;
        const uint8_t* t = &tex[(size_t(ty) * kSide + tx) * 4];
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        if (x < k * kSide)
          p[0] = t[0], p[1] = t[1], p[2] = t[2];
        else
          p[0] = p[1] = p[2] = t[3];
      }
    EXPECT_TRUE(put_test_png(name + ".png", px.data(), w, h, true));
  }

  std::unique_ptr<KeptEngineWords> kept_;
  bool opened_ = false;
  SgRaster* raster_ = nullptr;
  SgCamera* camera_ = nullptr;
  MdlModel* model_ = nullptr;
  SceneRes* res_ = nullptr;
  ShadowTexWork* work_ = nullptr;
  GuestAddress savedIm2D_ = 0, savedSetter_ = 0;
  SgIm3DServices savedIm3D_{};
  FldShadowFieldCalls savedField_{};
  FldShadowModelCalls savedModel_{};
  FldShadowMapCalls savedMap_{};
  QzglStateSnapshot savedStates_{};
};

TEST_F(ShadowMapGl, ACharactersSilhouetteIsBlackOnTheClearGroundWithItsAlphaShapedByTheBands) {
  {
    QzpcEeFloatModeScope mode;
    FldShadow_RenderUnitTexture(res_, work_, true);
  }
  EXPECT_EQ(qzgl_camera_current(), nullptr);  // the camera's update was closed
  const std::vector<uint8_t> tex = read_texture(qzgl_raster_texture(raster_), kSide, kSide);
  save_png(tex, "field-shadow-silhouette");
  // The model takes back its colour and attachment; player 3 keeps its kind 6 atomics.
  EXPECT_EQ(std::memcmp(model_->colour, kModelColour, 4), 0);
  EXPECT_EQ(model_->attach[0].flags, 1);
  EXPECT_EQ(g_kind6, std::vector<int32_t>{1});

  // Where the figure lies in the texture: the camera looks along the light from behind the unit's
  // middle (45 above its feet), over a window of 1.1 x 90 x 1.4 each way from the centre, and its x
  // runs right to left.
  const float half = 1.1f * 90.0f * 1.4f, scale = float(kSide) / (2.0f * half);
  const auto col = [&](float x) { return float(kSide) / 2.0f - x * scale; };
  const auto row = [&](float y) { return float(kSide) / 2.0f - (y - 45.0f) * scale; };
  const auto inside = [&](int x, int y) {
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
    for (const Box& b : kFigure)
      if (cx > col(b.x1) + 1 && cx < col(b.x0) - 1 && cy > row(b.y1) + 1 && cy < row(b.y0) - 1) return true;
    return false;
  };
  const auto outside = [&](int x, int y) {
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
    for (const Box& b : kFigure)
      if (cx > col(b.x1) - 1 && cx < col(b.x0) + 1 && cy > row(b.y1) - 1 && cy < row(b.y0) + 1) return false;
    return true;
  };
  // The alpha the bands leave inside the silhouette: 0 above row 48, a ramp from 0 to 255 over rows
  // 48 to 76 (the colour taken at each row's top, as the console samples), 255 below.
  const auto band_alpha = [](int y) {
    return y < 48 ? 0.0f : y >= 76 ? 255.0f : 255.0f * float(y - 48) / 28.0f;
  };
  int in = 0, out = 0, top = 0, ramp = 0, bottom = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const std::vector<uint8_t> t = texel(tex, kSide, x, y);
      if (inside(x, y)) {
        ++in;
        (y < 48 ? top : y >= 76 ? bottom : ramp) += 1;
        EXPECT_EQ(t[0] + t[1] + t[2], 0) << "silhouette at " << x << ", " << y;  // drawn black
        EXPECT_NEAR(float(t[3]), band_alpha(y), 3.0f) << "silhouette alpha at " << x << ", " << y;
      } else if (outside(x, y)) {
        ++out;
        EXPECT_EQ(t, (std::vector<uint8_t>{kClear[0], kClear[1], kClear[2], kClear[3]})) << "ground at " << x << ", " << y;
      }
    }
  // The figure reaches into all three bands, and most of the texture is clear ground.
  EXPECT_GT(top, 20);
  EXPECT_GT(ramp, 200);
  EXPECT_GT(bottom, 100);
  EXPECT_GT(out, kSide * kSide * 3 / 4);
  // The ramp's steps down the body's middle column: rising row by row by 255 / 28.
  const int mid = int(col(0.0f));
  for (int y = int(row(70.0f)) + 2; y <= 76; ++y) {
    const int step = texel(tex, kSide, mid, y)[3] - texel(tex, kSide, mid, y - 1)[3];
    EXPECT_TRUE(step >= 8 && step <= 10) << "row " << y << " steps by " << step;
  }
}

TEST_F(ShadowMapGl, PastTheRenderersEightCameraTargetsAUnitLosesItsShadowAndDrawsNothingElsewhere) {
  // Eight other camera textures hold every render target.
  std::vector<SgRaster*> others;
  for (int i = 0; i < kQzglCameraTargets; ++i) {
    SgRaster* other = make(16, 16, kShadowRasterType);
    ASSERT_NE(other, nullptr);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(qzgl_raster_target_begin(other, &w, &h), 1) << i;
    qzgl_raster_target_end(other);
    qzgl_target_override(0, 0, 0, 0);  // as a camera's end update does after the target's end
    others.push_back(other);
  }
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, 640, 448);
  gl_test_fill_target(30, 60, 90);
  std::vector<uint8_t> before(size_t(640) * 448 * 4), after(before.size());
  ASSERT_EQ(qzgl_readback_rgba(640, 448, before.data()), 0);
  {
    QzpcEeFloatModeScope mode;
    FldShadow_RenderUnitTexture(res_, work_, true);
  }
  // The silhouette is not drawn, the model is as it was, and neither the figure nor the bands
  // reached the visible frame; the unit's own task then projects nothing.
  EXPECT_EQ(g_figures, 0);
  EXPECT_EQ(work_->textureDrawn, 0u);
  EXPECT_EQ(std::memcmp(model_->colour, kModelColour, 4), 0);
  EXPECT_EQ(model_->attach[0].flags, 1);
  EXPECT_EQ(qzgl_camera_target_of(raster_), nullptr);
  EXPECT_EQ(qzgl_camera_current(), nullptr);
  ASSERT_EQ(qzgl_readback_rgba(640, 448, after.data()), 0);
  EXPECT_TRUE(after == before);

  // The frame goes on after the refused unit: the main camera's clear, as the field makes it next,
  // reaches the visible frame (the refused update left nothing switched off).
  void* main = qzsg_SgCameraCreate();
  ASSERT_NE(main, nullptr);
  const uint8_t frameColour[4] = {120, 30, 200, 255};
  ASSERT_NE(qzsg_SgCameraClear(main, frameColour, 3), nullptr);
  ASSERT_EQ(qzgl_readback_rgba(640, 448, after.data()), 0);
  for (const auto& p : {std::pair<int, int>{0, 0}, {320, 224}, {639, 447}})
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int(after[(size_t(p.second) * 640 + size_t(p.first)) * 4 + size_t(c)]), int(frameColour[c]), 1)
          << p.first << "," << p.second << " channel " << c;
  // Once a target is free again the unit's texture is cleared and its silhouette drawn.
  ASSERT_EQ(func_004dd2e0(nullptr, others[3], 0), 1);
  forget(others[3]);
  {
    QzpcEeFloatModeScope mode;
    FldShadow_RenderUnitTexture(res_, work_, true);
  }
  EXPECT_EQ(work_->textureDrawn, 1u);
  EXPECT_EQ(g_figures, 1);
  ASSERT_NE(qzgl_camera_target_of(raster_), nullptr);
  const std::vector<uint8_t> tex = read_texture(qzgl_raster_texture(raster_), kSide, kSide);
  EXPECT_EQ(texel(tex, kSide, 2, 2), (std::vector<uint8_t>{kClear[0], kClear[1], kClear[2], kClear[3]}));
  EXPECT_EQ(texel(tex, kSide, kSide / 2, 80), (std::vector<uint8_t>{0, 0, 0, 255}));  // the body, in the last band
}

}  // namespace
