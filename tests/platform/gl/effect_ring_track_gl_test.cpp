// Track ribbons (kind 2), a disc and a spokes ring (kind 12) on real GL at the console's 640 x 448:
// each made, advanced and queued through the kind table, its queued meshes drawn by the
// renderer's atomic draw, the frame read back, checked where it must be lit and where not, and
// written as a PNG for a person to look at.
#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_geometry.h"
#include "../../Graphics/Effect/effect_queue_walk.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_ring.h"
#include "Graphics/Effect/eff_track.h"
#include "atomic_gl_fixture.h"
#include "epl_builder.h"
#include "platform/runtime/bindings.h"
#include "ring_track_console.h"
#include "sg/sg_frame.h"
#include "test_picture.h"

namespace effect_ring_gl {

constexpr uint32_t kFW = 640, kFH = 448;
constexpr uint32_t kLayer = 2;

class EffectRingTrackGl : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    if (HasFatalFailure()) return;
    ringtest::plant_console_data();
    effMiscRandInit(nullptr, 0x2468ACE0);
    effQueueClearAll();
    kwlnSetDrawLayer(kLayer);
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
  }
  void TearDown() override {
    effQueueClearAll();
    ringtest::script() = nullptr;
    qz_guest_write32(kwln::kMainCamera, 0);
    AtomicGl::TearDown();
  }
  // Node data naming a parameter block (reference A) and a variant word.
  GuestAddress node_for(const std::vector<uint8_t>& params, uint16_t variant) {
    const GuestAddress p = block(uint32_t(params.size()) + 64);
    std::memcpy(qz_g2h(p), params.data(), params.size());
    const GuestAddress node = block(sizeof(EffNodeKind));
    auto* k = qz_guest_ptr<EffNodeKind>(node);
    k->variant = int16_t(variant), k->refA = p, k->ownedA = 1;
    return node;
  }
  void frame640() {
    ASSERT_EQ(qzgl_readback_configure(1, kFW, kFH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kFW, kFH);
    qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qzgl_glDepthMask(GL_TRUE);
    qzgl_glClearColor(0, 0, 0, 0);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Draws every mesh of the layer's queue slot, in queue order, and reads the frame back.
  std::vector<uint8_t> draw_queue(uint32_t slot, int* drawn) {
    *drawn = 0;
    for (GuestAddress o : queued_atomics(kLayer, slot)) {
      const auto* b = qz_guest_ptr<EffGeometryBlock>(o);
      if (b->frame) qzsg_func_003ed960(qz_g2h(b->frame));
      EXPECT_EQ(qzgl_atomic_draw(qz_g2h(b->atomic)), 1);
      ++*drawn;
    }
    std::vector<uint8_t> px(size_t(kFW) * kFH * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(kFW, kFH, px.data()), 0);
    return px;
  }
  static bool dark(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    const uint8_t* p = &px[(size_t(y) * kFW + x) * 4];
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
  }
  static int lit(const std::vector<uint8_t>& px) {
    int n = 0;
    for (uint32_t y = 0; y < kFH; ++y)
      for (uint32_t x = 0; x < kFW; ++x) n += dark(px, x, y) ? 0 : 1;
    return n;
  }
};

TEST_F(EffectRingTrackGl, TwoRibbonsTrailBehindTheirHeads) {
  epltest::TrackParamsSpec spec;
  spec.emitter.emitDuration = 2, spec.emitter.emitRate = 1;
  spec.emitter.queueSlot = 3;
  spec.segmentCount = 16;
  spec.headCenterColor = 0xFFFFFFFFu, spec.headEdgeColor = 0xFF2080FFu;  // orange edges
  spec.tailCenterColor = 0xFF0020FFu, spec.tailEdgeColor = 0xFF000040u;
  const GuestAddress node = node_for(spec.build(), ringtest::kScriptShape);
  const GuestAddress t = eff_kind_create(kTrackKind, qz_g2h(node));
  ASSERT_NE(t, 0u);
  // Two heads swinging on an ellipse in front of the camera at depth 50.
  ringtest::script() = [](EffEmitter* e) {
    auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
    const float a = 0.15f * float(e->ticks);
    for (int i = 0; i < 2; ++i) {
      const float phase = a + 3.1415927f * float(i);
      p[i].age = e->ticks + 1;
      p[i].position[0] = 30.0f * std::cos(phase);
      p[i].position[1] = 18.0f * std::sin(phase) + 8.0f * float(i) - 4.0f;
      p[i].position[2] = 50.0f;
      p[i].size = 3.0f;
      p[i].color = 0xFFFFFFFFu;
    }
  };
  for (int i = 0; i < 18; ++i) {
    effQueueClearAll();
    eff_kind_advance(kTrackKind, t);
    eff_kind_queue(kTrackKind, t);
  }
  frame640();
  int drawn = 0;
  const std::vector<uint8_t> px = draw_queue(3, &drawn);
  EXPECT_EQ(drawn, 2) << "the strips and the caps";
  EXPECT_TRUE(put_test_png("effect-track-gl.png", px.data(), kFW, kFH, true));
  EXPECT_GT(lit(px), 4000) << "two ribbons";
  EXPECT_TRUE(dark(px, 320, 224)) << "the ellipse's middle stays dark";
  eff_kind_free(kTrackKind, t);
}

TEST_F(EffectRingTrackGl, ADiscAndASpokesRingFaceTheCamera) {
  const struct {
    uint32_t variant;
    const char* file;
    bool centreLit;
  } cases[] = {{kRingDisc, "effect-ring-disc-gl.png", true}, {kRingSpokes, "effect-ring-spokes-gl.png", false}};
  for (const auto& c : cases) {
    effQueueClearAll();
    epltest::RingParamsSpec spec;
    spec.layout = c.variant;
    spec.queueSlot = 3;
    spec.segmentCount = 24;
    spec.duration = 20;
    spec.startRadius = 8.0f;
    spec.speed = 0.5f;
    spec.innerColor = 0xFFFFFFFFu, spec.bandColor = 0xFF40C0FFu, spec.outerColor = 0x00FF4000u;
    spec.spokeLength = 8.0f, spec.spokeSpread = 0.6f;
    const GuestAddress node = node_for(spec.build(), uint16_t(c.variant));
    const GuestAddress r = eff_kind_create(kRingKind, qz_g2h(node));
    ASSERT_NE(r, 0u) << c.file;
    // Depth 60, a quarter turn about x: the ring's plane faces the camera.
    const float position[4] = {0.0f, 0.0f, 60.0f, 1.0f}, rotation[4] = {0.70710677f, 0.0f, 0.0f, 0.70710677f};
    eff_kind_set_position(kRingKind, r, position, nullptr);
    eff_kind_set_rotation(kRingKind, r, rotation);
    for (int i = 0; i < 16; ++i) {
      effQueueClearAll();
      eff_kind_advance(kRingKind, r);
      eff_kind_queue(kRingKind, r);
    }
    frame640();
    int drawn = 0;
    const std::vector<uint8_t> px = draw_queue(3, &drawn);
    EXPECT_EQ(drawn, c.variant == kRingSpokes ? 2 : 1) << c.file;
    EXPECT_TRUE(put_test_png(c.file, px.data(), kFW, kFH, true));
    EXPECT_GT(lit(px), 8000) << c.file;
    EXPECT_EQ(!dark(px, 320, 224), c.centreLit) << c.file << ": the disc fills its middle, the spokes ring does not";
    EXPECT_TRUE(dark(px, 5, 5)) << c.file;
    eff_kind_free(kRingKind, r);
  }
}

}  // namespace effect_ring_gl
