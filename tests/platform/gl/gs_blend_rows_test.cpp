// Blend rows of the GS ALPHA mapping checked by pixels: the capture copy (0x2024, FIX 0), where
// (Cs - Cd) x 0 + Cs leaves the source itself, and 0x06, (0 - Cd) x As + Cs, the source less the
// destination scaled by the source alpha.
#include <cstdlib>
#include <cstring>

#include "im2d_gl_fixture.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"

namespace gs_blend_rows_test {

constexpr GuestAddress kVerts = 0x1E00000;

class GsBlendRows : public Im2dGl {
 protected:
  void TearDown() override {
    qzgl_im2d_flush();
    SgpGsRenderStateSet(2, 0);
    Im2dGl::TearDown();
  }
  // A 40 x 40 quad of the colour over a frame cleared to (40, 20, 10); the pixel in its middle.
  std::vector<uint8_t> blend(uint32_t alpha_word, const float* c) {
    frame(640, 448, 40 / 255.0f, 20 / 255.0f, 10 / 255.0f, 1.0f);
    SgpGsRenderStateSet(2, alpha_word);
    const std::vector<SgIm2DVertex> q = im2d_quad(10, 10, 50, 50, c);
    auto* g = static_cast<SgIm2DVertex*>(qz_g2h(kVerts));
    std::memcpy(g, q.data(), q.size() * sizeof q[0]);
    EXPECT_EQ(func_004edba0(4, g, 4), 1);
    qzgl_im2d_flush();
    const std::vector<uint8_t> px = read();
    const uint8_t* p = at(px, 30, 30);
    return {p[0], p[1], p[2]};
  }
};

TEST_F(GsBlendRows, TheCaptureCopyWritesTheSourceItself) {
  const float c[4] = {200, 180, 160, 128};
  EXPECT_EQ(blend(0x2024, c), (std::vector<uint8_t>{200, 180, 160}));
}

TEST_F(GsBlendRows, RowSixSubtractsTheDestinationScaledBySourceAlpha) {
  const float c[4] = {200, 180, 160, 128};
  const std::vector<uint8_t> got = blend(0x06, c);
  // 200 - 40 x 128/255, 180 - 20 x 128/255, 160 - 10 x 128/255.
  const int want[3] = {180, 170, 155};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(int(got[size_t(i)]), want[i], 1) << i;
  // Where the destination is brighter than the source the result stops at 0.
  const float dark[4] = {10, 5, 0, 255};
  EXPECT_EQ(blend(0x06, dark), (std::vector<uint8_t>{0, 0, 0}));
}

}  // namespace gs_blend_rows_test
