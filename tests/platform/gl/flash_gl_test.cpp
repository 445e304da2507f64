// Flash variants 1 to 6 on real GL (llvmpipe): one flash of each variant made through its variant
// rows, turned to face the camera (the evolving radial spikes stand upright and are seen from the
// side), advanced to its peak and queued, its queue drawn by the effect layer draw with an
// additive blend, read back at 640 x 448 and written as a PNG for a person to look at. The
// effect texture table is empty here, so the textured variants draw untextured.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Kernel/main.h"
#include "atomic_gl_fixture.h"
#include "epl_builder.h"
#include "flash_console.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_frame.h"
#include "test_picture.h"

namespace {

constexpr uint32_t kPicW = 640, kPicH = 448;
constexpr GuestAddress kBlock = 0x6B9000;
constexpr uint32_t kLayer = 2;
// Slot 0's GS words: TEST with depth on and every alpha passing, ALPHA (Cs - 0) x As + Cd.
constexpr uint32_t kSlotTest = 0x70003, kSlotAdditive = 0x48;

GuestAddress draw_atomic(GuestAddress atomic) {
  EXPECT_EQ(qzgl_atomic_draw(qz_g2h(atomic)), 1);
  return atomic;
}

class FlashGl : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    saved_setter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    flashtest::plant_console_data();
    for (uint32_t t : {18u, 19u}) qz_guest_write32(kMdlEffTextureTable + 4 * t, 0);
    qz_guest_write32(kEffQueueSlotRegisters, kSlotTest);
    qz_guest_write32(kEffQueueSlotRegisters + 4, kSlotAdditive);
    std::memset(qz_g2h(kEffQueueSlotOrder), 0, 7);
    std::memset(qz_g2h(kEffLayerRenderStates), 0, 9 * 8);
    effMiscRandInit(nullptr, 0x12345678);
    kwlnSetDrawLayer(kLayer);
    effQueueClearAll();
    func_004d8e80(nullptr, camera_, 0);
    camera_->farPlane = 300;
    camera_->viewWindow = {float(kPicW) / kPicH, 1};
    camera_->recipViewWindow = {float(kPicH) / kPicW, 1};
    ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
  }
  void TearDown() override {
    effQueueClearAll();
    qz_guest_write32(kwln::kSgRenderStateSetWord, saved_setter_);
    AtomicGl::TearDown();
  }
  static const uint8_t* pixel(const std::vector<uint8_t>& px, int x, int y) {
    return &px[(size_t(y) * kPicW + size_t(x)) * 4];
  }
  GuestAddress saved_setter_ = 0;
};

TEST_F(FlashGl, OneFlashOfEachVariantDrawnThroughTheEffectLayer) {
  QzpcEeFloatModeScope mode;
  const char* files[7] = {nullptr, "flash-rotating-gl.png", "flash-radial-gl.png", "flash-evolving-radial-gl.png",
                          "flash-directional-gl.png", "flash-textured-gl.png", "flash-centred-strip-gl.png"};
  for (uint16_t variant = 1; variant <= 6; ++variant) {
    SCOPED_TRACE(files[variant]);
    epltest::FlashParamsSpec spec = epltest::flash_spec(variant);
    spec.slotCount = 12;
    spec.spawnPerTick = 12;
    spec.slotLife = 16;
    spec.innerColor = 0xFFFFF0C0u;
    spec.outerColor = variant <= 3 ? 0x00FF6020u : 0x40FF4020u;
    const std::vector<uint8_t> b = spec.build();
    std::memcpy(qz_g2h(kBlock), b.data(), b.size());
    const GuestAddress a = flashtest::create_instance(variant, kBlock, 0);
    ASSERT_NE(a, 0u);
    auto* t = qz_guest_ptr<FlashQuadInstance>(a);
    // The pieces lie in the node's horizontal plane: a quarter turn about x shows them face on.
    const float face[4] = {0.70710677f, 0.0f, 0.0f, 0.70710677f}, side[4] = {0, 0, 0, 1};
    std::memcpy(t->rotation, variant == 3 ? side : face, 16);
    const float pos[4] = {0.0f, variant == 3 ? -4.0f : 0.0f, 28.0f, 1.0f};
    std::memcpy(t->position, pos, 16);
    auto* mesh = qz_guest_ptr<EffGeometryBlock>(qz_guest_ptr<EffFlashBlock>(t->block)->geometry);
    qz_guest_ptr<SgpAtomic>(mesh->atomic)->renderCallBack = qz_fn_h2g_sig(reinterpret_cast<const void*>(&draw_atomic), "ii");
    for (int i = 0; i < 7; ++i) {
      effQueueClearAll();
      effKindInstanceAdvanceAndQueue(kFlashLayout, kFlashVariants, a);
    }
    ASSERT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, kLayer, 0)), qz_h2g(mesh)) << "queued once";

    frame_sized(kPicW, kPicH);
    qzsg__sgFrameSyncDirty();
    mdlEffectDrawLayer(kLayer);
    const std::vector<uint8_t> px = read_sized(kPicW, kPicH);
    EXPECT_TRUE(put_test_png(files[variant], px.data(), kPicW, kPicH, true));

    int lit = 0;
    for (uint32_t y = 0; y < kPicH; ++y)
      for (uint32_t x = 0; x < kPicW; ++x) lit += pixel(px, int(x), int(y))[2] > 8;
    EXPECT_GT(lit, 1500) << "the pieces cover part of the picture";
    EXPECT_LT(lit, int(kPicW * kPicH / 2)) << "and leave much of it dark";
    for (auto [x, y] : {std::pair{2, 2}, std::pair{637, 2}, std::pair{2, 445}, std::pair{637, 445}})
      EXPECT_EQ(pixel(px, x, y)[0] | pixel(px, x, y)[1] | pixel(px, x, y)[2], 0) << x << "," << y;
    EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, kLayer, 0)), 0u) << "the draw emptied the queue";
    effKindInstanceDestroy(kFlashLayout, kFlashVariants, a, t->block);
  }
}

}  // namespace
