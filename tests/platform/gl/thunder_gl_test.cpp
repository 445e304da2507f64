// The lightning kind's three bolts on real GL (llvmpipe): each variant made, advanced and queued
// through the kind table, its queue drawn by the effect layer draw with an additive blend, read
// back at 640 x 448 and written as a PNG for a person to look at.
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "../../Graphics/Effect/effect_queue_walk.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Kernel/main.h"
#include "atomic_gl_fixture.h"
#include "epl_builder.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_frame.h"
#include "test_picture.h"
#include "thunder_console.h"

namespace {

constexpr uint32_t kPicW = 640, kPicH = 448;
constexpr GuestAddress kBlock = 0x6B9000;     // the parameter block
constexpr GuestAddress kNodeData = 0x6B9400;  // node data naming it through reference A
constexpr uint32_t kLayer = 2;
// Slot 0's GS words: TEST with depth on and every alpha passing, ALPHA (Cs - 0) x As + Cd.
constexpr uint32_t kSlotTest = 0x70003, kSlotAdditive = 0x48;

// The strips' atomics reach GL here, as the engine's atomic pipeline would take them.
GuestAddress draw_atomic(GuestAddress atomic) {
  EXPECT_EQ(qzgl_atomic_draw(qz_g2h(atomic)), 1);
  return atomic;
}

class ThunderGl : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    saved_setter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    thundertest::plant_console_data(0.1f, 0.5f);
    thundertest::plant_camera();
    qz_guest_write32(kEffQueueSlotRegisters, kSlotTest);
    qz_guest_write32(kEffQueueSlotRegisters + 4, kSlotAdditive);
    std::memset(qz_g2h(kEffQueueSlotOrder), 0, 7);
    std::memset(qz_g2h(kEffLayerRenderStates), 0, 9 * 8);
    effMiscRandInit(nullptr, 0x12345678);
    kwlnSetDrawLayer(kLayer);
    effQueueClearAll();
    // A camera window of the picture's aspect, so circles stay round, and room for the orbit.
    func_004d8e80(nullptr, camera_, 0);
    camera_->farPlane = 300;
    camera_->viewWindow = {float(kPicW) / kPicH, 1};
    camera_->recipViewWindow = {float(kPicH) / kPicW, 1};
    ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
  }
  void TearDown() override {
    effQueueClearAll();
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_write32(kwln::kSgRenderStateSetWord, saved_setter_);
    AtomicGl::TearDown();
  }
  static const uint8_t* pixel(const std::vector<uint8_t>& px, int x, int y) {
    return &px[(size_t(y) * kPicW + size_t(x)) * 4];
  }
  // The pixel a world point falls on under the fixture's camera (at the origin looking down +z,
  // +y up the picture and, the engine's camera being left-handed on screen, +x to the left), or
  // false when it lies off the picture.
  bool project(const SgV3d& p, int* x, int* y) const {
    if (p.z <= 1) return false;
    const double nx = p.x / (p.z * camera_->viewWindow.x), ny = p.y / (p.z * camera_->viewWindow.y);
    *x = int((1 - nx) / 2 * kPicW), *y = int((1 - ny) / 2 * kPicH);
    return *x >= 0 && *y >= 0 && *x < int(kPicW) && *y < int(kPicH);
  }
  static void put_block(const epltest::ThunderParamsSpec& spec, uint16_t variant) {
    const std::vector<uint8_t> b = spec.build();
    std::memcpy(qz_g2h(kBlock), b.data(), b.size());
    std::memset(qz_g2h(kNodeData), 0, 64);
    qz_guest_write32(kNodeData + 12, variant);
    qz_guest_write32(kNodeData + 16, kBlock);
    qz_guest_write32(kNodeData + 24, 1);
  }
  GuestAddress saved_setter_ = 0;
};

TEST_F(ThunderGl, TheThreeBoltsDrawnThroughTheEffectLayer) {
  QzpcEeFloatModeScope mode;
  struct Case {
    uint16_t variant;
    const char* file;
    uint32_t stride, counter_at;
    float position[4];
    float length, radius;
  };
  // The straight and paired bolts stand 60 high from below the middle; the orbit's strips run
  // longer rows (the bend per row grows with the row length) on circles of radius 30 to 45.
  const Case cases[] = {{1, "thunder-straight-gl.png", 16, 4, {0, -30, 70, 1}, 60.0f, 0.0f},
                        {3, "thunder-orbit-gl.png", 48, 20, {0, 0, 120, 1}, 200.0f, 45.0f},
                        {4, "thunder-paired-gl.png", 12, 4, {0, -30, 70, 1}, 60.0f, 0.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    epltest::ThunderParamsSpec spec = epltest::thunder_picture_spec();
    spec.length = k.length;
    spec.radiusStart = k.radius;
    spec.radiusStartSpread = 0.33f;
    put_block(spec, k.variant);
    const GuestAddress a = eff_kind_create(kThunderKind, qz_g2h(kNodeData));
    ASSERT_NE(a, 0u);
    eff_kind_set_position(kThunderKind, a, k.position, nullptr);
    const GuestAddress entries = qz_guest_read32(qz_guest_ptr<EffThunderInstance>(a)->state);  // word 0 of every set
    // Every strip ready on the first tick, then two rebuilds: mid-flash at alpha 0x7F.
    for (int i = 0; i < 3; ++i) qz_guest_write32(entries + k.stride * i + k.counter_at, uint32_t(-1));
    std::vector<GuestAddress> blocks;
    for (int i = 0; i < 3; ++i) blocks.push_back(qz_guest_read32(entries + k.stride * i));
    for (GuestAddress b : blocks)
      qz_guest_ptr<SgpAtomic>(qz_guest_ptr<EffGeometryBlock>(b)->atomic)->renderCallBack =
          qz_fn_h2g_sig(reinterpret_cast<const void*>(&draw_atomic), "ii");
    for (int t = 0; t < 3; ++t) {
      effQueueClearAll();
      eff_kind_advance(kThunderKind, a);
      eff_kind_queue(kThunderKind, a);
    }
    ASSERT_EQ(queued_atomics(kLayer, 0).size(), 3u) << "all three strips queued";

    frame_sized(kPicW, kPicH);
    qzsg__sgFrameSyncDirty();
    mdlEffectDrawLayer(kLayer);
    const std::vector<uint8_t> px = read_sized(kPicW, kPicH);
    EXPECT_TRUE(put_test_png(k.file, px.data(), kPicW, kPicH, true));

    // Lit where the strips' core vertices fall (white core, half alpha added over black), dark in
    // the picture's corners and wherever no strip lies.
    int cores = 0, lit_cores = 0;
    for (GuestAddress b : blocks) {
      auto* blk = qz_guest_ptr<EffGeometryBlock>(b);
      SgpGeometry* g = qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(blk->atomic)->geometry);
      const auto* v = qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
      const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(blk->frame));
      for (int row = 4; row <= 12; row += 4) {  // full-alpha rows between the fades
        SgV3d w{};
        qzsg_SgV3dTransformPoint(&w, &v[5 * row + 2], ltm);
        int x, y;
        if (!project(w, &x, &y)) continue;
        ++cores;
        const uint8_t* p = pixel(px, x, y);
        lit_cores += p[0] > 60 && p[1] > 60 && p[2] > 60;
      }
    }
    EXPECT_GE(cores, 6) << "most core points lie in the picture";
    EXPECT_GE(lit_cores, cores - 1) << "the cores are lit where they project";
    int lit = 0;
    for (uint32_t y = 0; y < kPicH; ++y)
      for (uint32_t x = 0; x < kPicW; ++x) lit += pixel(px, int(x), int(y))[0] > 8;
    EXPECT_GT(lit, 1500) << "the strips cover part of the picture";
    EXPECT_LT(lit, int(kPicW * kPicH / 4)) << "and leave most of it dark";
    for (auto [x, y] : {std::pair{2, 2}, std::pair{637, 2}, std::pair{2, 445}, std::pair{637, 445}})
      EXPECT_EQ(pixel(px, x, y)[0] | pixel(px, x, y)[1] | pixel(px, x, y)[2], 0) << x << "," << y;
    EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, kLayer, 0)), 0u) << "the draw emptied the queue";
    eff_kind_free(kThunderKind, a);
  }
}

}  // namespace
