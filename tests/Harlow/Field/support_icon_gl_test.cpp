// A field icon on real GL (llvmpipe): the hero's kind-1 prompt icon over a stand-in unit, its base
// and overlay textures through the device's 2D renderer, checked at pixels and written as a PNG.
#include <cstring>
#include <string>
#include <vector>

#include "../../platform/gl/im2d_gl_fixture.h"
#include "../../platform/gl/raster_gl_fixture.h"
#include "Harlow/Field/q_support_icon.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_camera.h"
#include "test_picture.h"

namespace support_icon_gl_test {

constexpr GuestAddress kArena = 0x1C00000;  // the game heap for the task and its work
constexpr uint32_t kArenaSize = 512 * 1024;
constexpr GuestAddress kCamera = 0x1E80000;
constexpr GuestAddress kTextures = 0x1E81000;  // two texture records: their raster words
constexpr GuestAddress kUnit = 0x1E82000;      // the stand-in unit's quad
constexpr int kSide = 32;

class SupportIconGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    qzgl_aspect_set(1.0f);
    H_Malloc_Init(qz_g2h(kArena), kArenaSize);
    H_ChkMem_InstallSgMemoryFunctions();
    savedDraw_ = qz_guest_read32(kwln::kSgIm2DRenderPrimitiveWord);
    savedSet_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord,
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004edba0), "iipi"));
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(kCamera)->nearPlane = 1.0f;
    qz_guest_write32(kwln::kMainCamera, kCamera);
    // Base: a yellow disc with a dark rim on transparent texels; overlay: a red frame two texels
    // wide. Console alpha 0x80 is opaque.
    std::vector<uint8_t> base(kSide * kSide * 4, 0), frame(kSide * kSide * 4, 0);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const float dx = float(x) - 15.5f, dy = float(y) - 15.5f, d2 = dx * dx + dy * dy;
        uint8_t* b = &base[size_t(y * kSide + x) * 4];
        if (d2 < 14.0f * 14.0f) {
          const bool rim = d2 > 11.0f * 11.0f;
          b[0] = rim ? 90 : 250;
          b[1] = rim ? 60 : 210;
          b[2] = rim ? 10 : 40;
          b[3] = 0x80;
        }
        uint8_t* f = &frame[size_t(y * kSide + x) * 4];
        if (x < 2 || y < 2 || x >= kSide - 2 || y >= kSide - 2) {
          f[0] = 230;
          f[1] = 30;
          f[2] = 30;
          f[3] = 0x80;
        }
      }
    SgRaster* rb = make(kSide, kSide, 0x0504);
    SgRaster* rf = make(kSide, kSide, 0x0504);
    ASSERT_TRUE(rb && rf);
    ASSERT_EQ(fill(rb, base), 1);
    ASSERT_EQ(fill(rf, frame), 1);
    qz_guest_write32(kTextures, qz_h2g(rb));
    qz_guest_write32(kTextures + 64, qz_h2g(rf));
    fld_icon_textures()[0] = kTextures;
    fld_icon_textures()[2] = kTextures + 64;  // kind 1's overlay
  }
  void TearDown() override {
    qzgl_im2d_flush();
    for (int32_t slot : {1, 2, 9}) func_004d6b90(slot, 0);
    SgpGsRenderStateSet(2, 0x44);
    for (int i = 0; i < kFldIconTextureCount; ++i) fld_icon_textures()[i] = 0;
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord, savedDraw_);
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSet_);
    RasterGl::TearDown();
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
  }
  // A cleared 640x448 frame with a grey ground and a blue stand-in unit, then the icon's update.
  std::vector<uint8_t> shot(KwlnTask* icon) {
    EXPECT_EQ(qzgl_readback_configure(1, 640, 448), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, 640, 448);
    qzgl_glClearColor(0.35f, 0.4f, 0.35f, 1.0f);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    func_004d6b90(1, 0);
    SgpGsRenderStateSet(2, 0);
    const float blue[4] = {50, 80, 200, 255};
    std::vector<SgIm2DVertex> unit = im2d_quad(296, 240, 344, 400, blue);
    for (SgIm2DVertex& v : unit) v.z = 1.0f;
    std::memcpy(qz_g2h(kUnit), unit.data(), unit.size() * sizeof unit[0]);
    EXPECT_EQ(func_004edba0(4, qz_g2h(kUnit), 4), 1);
    Q_Support_UpdateFieldIconTask(icon);
    qzgl_im2d_flush();
    std::vector<uint8_t> px(640 * 448 * 4);
    EXPECT_EQ(qzgl_readback_rgba(640, 448, px.data()), 0);
    return px;
  }
  static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[size_t(y * 640 + x) * 4]; }

 private:
  GuestAddress savedDraw_ = 0, savedSet_ = 0;
};

TEST_F(SupportIconGl, ThePromptIconShowsItsDiscAndItsShrinkingFrameOverTheUnit) {
  KwlnTask* icon = Q_Support_CreateFieldIconDrawTask(nullptr, 1, 4207);
  ASSERT_NE(icon, nullptr);
  Q_Support_SetFieldIconVisible(icon, 1);
  auto* w = static_cast<FldIconWork*>(kwlnTaskGetWorkData(icon));
  w->x = 304.0f;  // over the unit's head
  w->y = 200.0f;
  // Update 1: inset 0, the frame on the icon's edge; updates 2 to 6 move it in to inset 3.
  const std::vector<uint8_t> first = shot(icon);
  EXPECT_TRUE(put_test_png("field_icon_prompt_inset0.png", first.data(), 640, 448, true));
  // (Texels blend over the ground by the GS alpha rule: compare hues, not full texel values.)
  const uint8_t* edge = at(first, 305, 216);
  EXPECT_GT(int(edge[0]), int(edge[1]) + 60);  // red frame
  const uint8_t* centre = at(first, 320, 216);
  EXPECT_GT(int(centre[0]), int(centre[2]) + 60);  // yellow disc
  EXPECT_GT(int(centre[1]), int(centre[2]) + 40);
  const uint8_t* unit = at(first, 320, 300);
  EXPECT_NEAR(int(unit[2]), 200, 3);
  std::vector<uint8_t> later;
  for (int i = 0; i < 6; ++i) later = shot(icon);
  EXPECT_EQ(w->counter, 7);
  EXPECT_TRUE(put_test_png("field_icon_prompt_inset3.png", later.data(), 640, 448, true));
  // Inset 3: the frame's outer texel rows now lie 3 pixels in; the icon's own edge shows the
  // ground again at its top-left corner (outside the disc).
  const uint8_t* moved = at(later, 308, 216);
  EXPECT_GT(int(moved[0]), int(moved[1]) + 60);
  const uint8_t* old = at(later, 305, 216);  // the frame's first place: ground now
  EXPECT_NEAR(int(old[1]), 102, 4);
  const uint8_t* corner = at(later, 305, 201);
  EXPECT_NEAR(int(corner[1]), 102, 4);
  kwlnTaskDestroy(icon);
}

}  // namespace support_icon_gl_test
