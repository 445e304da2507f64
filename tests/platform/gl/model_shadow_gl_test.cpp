// A model with its planar shadow on real GL (llvmpipe): a white upright quad standing on a grey
// floor, drawn by the model draw with the engine's render states, its shadow cast from the
// directional light onto the plane y = 0; read back and written as a PNG for a person.
#include <cstdio>
#include <cstring>
#include <utility>
#include <string>
#include <unistd.h>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/main.h"
#include "atomic_gl_fixture.h"
#include "platform/settings/qzpng.h"
#include "sg/sg_clump.h"

namespace {

constexpr uint8_t kGround = 80;  // 80 / 128 of full: 159 read back

class ModelShadowGl : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    saved_calls_ = mdl_calls();
    saved_setter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    // The engine's render states reach the GL device's own setter.
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    MdlCalls& c = mdl_calls();
    // Every material's stored colour is opaque white; the clump's atomics go straight to GL (the
    // field's visible-atomics pass would reach them through the engine's pipelines).
    c.mat_user_int = [](GuestAddress, const char*) { return static_cast<int32_t>(0xFFFFFFFFu); };
    c.render_visible_atomics = [](GuestAddress clump) {
      qzsg__sgFrameSyncDirty();
      qzsg_SgpClumpForAllAtomics(
          qz_guest_ptr<SgpClump>(clump),
          [](SgpAtomic* a, void*) -> SgpAtomic* {
            EXPECT_EQ(qzgl_atomic_draw(a), 1);
            return a;
          },
          nullptr);
    };
    mdlClearListTails();
    look_down();
  }
  void TearDown() override {
    qz_guest_write32(kwln::kSgRenderStateSetWord, saved_setter_);
    set_lights(nullptr, nullptr, nullptr);
    mdl_calls() = saved_calls_;
    AtomicGl::TearDown();
  }
  // The camera 12 above the point (0, 0, 8), looking straight down with +z up the picture.
  void look_down() {
    func_004d8e80(nullptr, camera_, 0);
    SgFrame* f = qz_guest_ptr<SgFrame>(camera_->frame);
    f->ltm.right = {1, 0, 0};
    f->ltm.up = {0, 0, 1};
    f->ltm.at = {0, -1, 0};
    f->ltm.pos = {0, 12, 8};
    ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
  }
  // An atomic of quads in its local x-y plane coloured by one material, on a frame that is a
  // child of `parent`.
  SgpAtomic* quad_on(SgFrame* parent, std::vector<Quad> quads, const SgMatrix& local) {
    for (Quad& q : quads) q.material = 0;
    SgpAtomic* a = atomic(quads, {material(255, 255, 255, 255)});
    SgFrame* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
    f->modelling = local;
    qzsg_SgpAtomicSetFrame(a, f);
    if (parent) qzsg_SgFrameAddChild(parent, f);
    return a;
  }

  MdlCalls saved_calls_{};
  GuestAddress saved_setter_ = 0;
};

TEST_F(ModelShadowGl, AnUprightQuadCastsItsShadowTowardTheCameraOntoTheFloor) {
  // The floor: a grey quad lying in y = -0.05 from z -2 to 18, drawn as it stands.
  SgMatrix lying{};
  lying.right = {1, 0, 0};
  lying.up = {0, 0, 1};
  lying.at = {0, -1, 0};
  lying.pos = {0, -0.05f, 0};
  lying.flags = 3;
  Quad floor_quad;
  floor_quad.x0 = -10, floor_quad.x1 = 10, floor_quad.y0 = -2, floor_quad.y1 = 18, floor_quad.z = 0;
  std::memset(floor_quad.rgba, kGround, 3);
  floor_quad.rgba[3] = 255;
  SgpAtomic* floor_atomic = quad_on(nullptr, {floor_quad}, lying);
  qzsg__sgFrameSyncDirty();
  SgpGsRenderStateSet(2, 0x44);
  SgpGsRenderStateSet(3, 0x717FB);
  func_004d6b90(6, 1);
  func_004d6b90(8, 1);
  ASSERT_EQ(qzgl_atomic_draw(floor_atomic), 1);

  // The model: an upright white quad 2 wide and 2 high at z 8, both sides drawn, its clump on a
  // frame of its own.
  SgpClump* clump = qzsg_SgpClumpCreate();
  ASSERT_NE(clump, nullptr);
  SgFrame* clump_frame = static_cast<SgFrame*>(qzsg_SgFrameCreate());
  clump->frame = qz_h2g(clump_frame);
  SgMatrix upright{};
  upright.right = {1, 0, 0};
  upright.up = {0, 1, 0};
  upright.at = {0, 0, 1};
  upright.flags = 3;
  Quad body;
  body.x0 = -1, body.x1 = 1, body.y0 = 0, body.y1 = 2, body.z = 0;
  std::memset(body.rgba, 255, 4);
  Quad back = body;
  std::swap(back.x0, back.x1);
  qzsg_SgpClumpAddAtomic(clump, quad_on(clump_frame, {body, back}, upright));
  const GuestAddress model = mdlInit(kMdlTypeEnemy, 1);
  MdlModel* m = mdl_at(model);
  m->clump = qz_h2g(clump);
  m->flags |= kMdlFlagReady | kMdlFlagShadow;
  m->matrix.pos = {0, 0, 8};
  m->shadow.flags = kMdlShadowDirectional;  // the directional light, followed directly
  // The light points down and along +z: the shadow runs from the foot at z 8 to z 10.67.
  SgpLight* sun = light(1, 1, 1, 1, false, {0, -0.6f, 0.8f});
  set_lights(nullptr, sun, nullptr);
  SgFrame* sun_frame = qz_guest_ptr<SgFrame>(sun->frame);
  sun_frame->modelling = sun_frame->ltm;
  sun_frame->modelling.right = {1, 0, 0};
  sun_frame->modelling.up = {0, 0.8f, 0.6f};

  mdlDraw(m);
  const auto px = read();
  auto grey = [&](uint32_t x, uint32_t y) { return at(px, x, y)[0]; };
  // Seen from above the quad is edge-on; its shadow lies behind its foot (row 28 is z 9.5), the
  // floor beside it in that row (x -4.5) and in front of the foot (row 50 is z 1.25).
  EXPECT_LT(grey(32, 28), grey(20, 28) / 2);
  EXPECT_NEAR(grey(20, 28), grey(32, 50), 2);
  EXPECT_GE(grey(32, 50), 150);
  // Afterwards the clump frame is back on the model matrix, and z write is on.
  EXPECT_EQ(clump_frame->modelling.pos.z, 8.0f);
  EXPECT_EQ(clump_frame->modelling.up.y, 1.0f);

  const char* png = getenv("QZPC_TEST_MODEL_SHADOW_PNG");
  const std::string final_path = png ? png : "model-shadow.png";
  const std::string path = final_path + "." + std::to_string(getpid()) + ".png";
  ASSERT_EQ(qzpng_write_rgba(path.c_str(), kW, kH, px.data()), 0);
  EXPECT_EQ(std::rename(path.c_str(), final_path.c_str()), 0);
}

}  // namespace
