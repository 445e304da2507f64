// The FILTER.FLD screen filter on real GL (llvmpipe): its four blend modes over a striped ground,
// each checked at a pixel against the mode's formula and written as a PNG for a person.
#include <cstring>
#include <string>
#include <vector>

#include "../../platform/gl/im2d_gl_fixture.h"
#include "Harlow/Field/q_fldFilter.h"
#include "Kernel/main.h"
#include "fbn_builder.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_camera.h"
#include "test_picture.h"

namespace field_filter_gl_test {

using namespace field_test;

constexpr GuestAddress kTable = 0x1E00000;   // the filter table (74,752 bytes)
constexpr GuestAddress kQuads = 0x1E20000;   // its 224 vertices
constexpr GuestAddress kGround = 0x1E24000;  // the ground's quads
constexpr GuestAddress kCamera = 0x1E25000;

class FieldFilterGl : public Im2dGl {
 protected:
  void SetUp() override {
    Im2dGl::SetUp();
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    savedDraw_ = qz_guest_read32(kwln::kSgIm2DRenderPrimitiveWord);
    savedSet_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord,
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004edba0), "iipi"));
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    FldFilterState& s = fld_filter_state();
    saved_ = s;
    s = FldFilterState{kTable, 0, 0, 0.0f, 0.0f, 255, kQuads};
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(kCamera)->nearPlane = 1.0f;
    Q_FldFilter_InitQuads(qz_guest_ptr<SgCamera>(kCamera));
  }
  void TearDown() override {
    qzgl_im2d_flush();
    SgpGsRenderStateSet(2, 0x44);
    fld_filter_state() = saved_;
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord, savedDraw_);
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSet_);
    Im2dGl::TearDown();
  }
  // Eight vertical stripes of colours, opaque, over the whole screen.
  void ground() {
    static const float kStripes[8][4] = {{40, 80, 120, 255},  {200, 40, 40, 255},  {40, 200, 40, 255},
                                         {40, 40, 200, 255},  {230, 230, 60, 255}, {60, 230, 230, 255},
                                         {230, 60, 230, 255}, {128, 128, 128, 255}};
    SgpGsRenderStateSet(2, 0x44);
    auto* g = qz_guest_ptr<SgIm2DVertex>(kGround);
    for (int i = 0; i < 8; ++i) {
      const std::vector<SgIm2DVertex> q = im2d_quad(80.0f * float(i), 0, 80.0f * float(i + 1), 448, kStripes[i]);
      for (SgIm2DVertex v : q) {
        v.z = 1.0f;
        *g++ = v;
      }
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(func_004edba0(4, qz_guest_ptr<SgIm2DVertex>(kGround) + 4 * i, 4), 1);
  }
  std::vector<uint8_t> shot(const FilterFldBuilder& b, int32_t mode) {
    const std::string file = b.build();
    std::memcpy(qz_g2h(kTable), file.data(), file.size());
    frame(640, 448);
    ground();
    fldFilterBeginTransition(1, mode, 0);
    Q_FldFilter_Main();
    qzgl_im2d_flush();
    return read();
  }

 private:
  GuestAddress savedDraw_ = 0, savedSet_ = 0;
  FldFilterState saved_{};
};

TEST_F(FieldFilterGl, TheFourBlendModesFollowTheirFormulas) {
  // A flat filter colour (200, 100, 50) at alpha 128 over the first stripe (40, 80, 120).
  FilterFldBuilder flat;
  flat.fill(1, 0, 200, 100, 50, 128);
  const double a = 128.0 / 255.0;
  const double src[3] = {200, 100, 50}, dst[3] = {40, 80, 120};
  auto clamp = [](double v) { return v < 0 ? 0.0 : v > 255 ? 255.0 : v; };
  for (int mode = 0; mode < 4; ++mode) {
    const std::vector<uint8_t> px = shot(flat, mode);
    const uint8_t* p = at(px, 40, 200);
    for (int c = 0; c < 3; ++c) {
      const double s = src[c], d = dst[c];
      const double want = mode == 0   ? (s - d) * a + d
                          : mode == 1 ? s * a + d
                          : mode == 2 ? d - s * a
                                      : s - d * a;
      EXPECT_NEAR(double(p[c]), clamp(want), 2.0) << "mode " << mode << " channel " << c;
    }
  }
}

TEST_F(FieldFilterGl, TheModesAsPictures) {
  // Warm at the left to cold at the right, clear at the top to nearly opaque at the bottom.
  FilterFldBuilder b;
  FilterFldBuilder::Entry& e = b.entries[1];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 9; ++c) {
      e.colour[r][c][0] = uint8_t(255 - 28 * c);
      e.colour[r][c][1] = uint8_t(60 + 10 * r);
      e.colour[r][c][2] = uint8_t(28 * c);
      e.colour[r][c][3] = uint8_t(r * 255 / 7);
    }
  static const char* kNames[4] = {"field_filter_mode0_normal", "field_filter_mode1_additive",
                                  "field_filter_mode2_subtractive", "field_filter_mode3_source_less_dest"};
  for (int mode = 0; mode < 4; ++mode) {
    std::vector<uint8_t> px = shot(b, mode);
    // The top row has alpha 0: modes 0 and 1 leave the ground there.
    if (mode < 2) {
      const uint8_t* top = at(px, 40, 0);
      EXPECT_NEAR(int(top[0]), 40, 2) << mode;
      EXPECT_NEAR(int(top[2]), 120, 2) << mode;
    }
    EXPECT_TRUE(put_test_png(std::string(kNames[mode]) + ".png", px.data(), 640, 448, true));
  }
}

}  // namespace field_filter_gl_test
