// Field shadows on real GL (llvmpipe): a unit's shadow texture projected onto a floor through the
// immediate 3D renderer, read back from the frame target and written as a PNG for a person.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../platform/gl/raster_gl_fixture.h"
#include "Harlow/Field/q_shadow.h"
#include "Kernel/main.h"
#include "platform/gl/camera.h"
#include "platform/gl/frame_target.h"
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

}  // namespace
