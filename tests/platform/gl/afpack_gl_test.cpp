// An after-image trail on real GL: a type-1 ribbon swept by two helper points along an arc in
// front of the camera, its mesh rebuilt by the pack update and its atomic drawn; the frame is
// written as a PNG for a person to look at.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "Graphics/Effect/eff_after.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl_model.h"
#include "Main/dat.h"
#include "afpack_builder.h"
#include "atomic_gl_fixture.h"
#include "platform/runtime/ee_float.h"
#include "png_write.h"

namespace {

std::map<uint16_t, SgV3d>& helper_points() {
  static std::map<uint16_t, SgV3d> h;
  return h;
}
int32_t helper_lookup(uint32_t, uint16_t id, SgMatrix* out) {
  out->pos = helper_points()[id];
  return 1;
}

class AfPackGl : public AtomicGl {};

TEST_F(AfPackGl, ACurvedTwoHelperSweepDrawsOneRibbon) {
  const GuestAddress owner = block(sizeof(MdlModel));
  MdlModel* m = mdl_at(owner);
  m->matrix.right.x = m->matrix.up.y = m->matrix.at.z = 1.0f;
  m->slots[0].speed = 1.0f;
  datSetFlag(kAfPackOffFlag, 0);
  qz_guest_write32(kAfPackFirst, 0);
  qz_guest_write32(kAfPackLast, 0);
  qz_guest_write32(kAfPackTexture, 0);
  AfPackUseHelperLookup(helper_lookup);

  afpack_test::Image image;
  image.trails[0].type = 1, image.trails[0].segments = 12, image.trails[0].history = 12;
  image.trails[0].stream = afpack_test::Stream().emit_on().world().wait(100000).end();
  // Red to yellow along side A, blue to cyan along side B, opaque throughout.
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {255, 255, 0, 255}, {0, 0, 255, 255}, {0, 255, 255, 255}};
  std::memcpy(image.materials[0].colour, colours, sizeof colours);
  const std::vector<uint8_t> bytes = image.bytes();
  const GuestAddress image_at = block(uint32_t(bytes.size()));
  std::memcpy(qz_g2h(image_at), bytes.data(), bytes.size());
  auto* pack = static_cast<AfPack*>(AfPackCreateSized(qz_g2h(image_at), uint32_t(bytes.size()), owner));
  ASSERT_NE(pack, nullptr);

  // A quarter turn around the view axis at depth 10: helper A at radius 2, B at radius 6.
  {
    QzpcEeFloatModeScope mode;
    for (int i = 0; i < 12; ++i) {
      const double a = 0.15 * i;
      helper_points()[10] = SgV3d{float(2 * std::cos(a)), float(2 * std::sin(a)) - 3.0f, 10.0f};
      helper_points()[11] = SgV3d{float(6 * std::cos(a)), float(6 * std::sin(a)) - 3.0f, 10.0f};
      AfPackRefreshEndpoints(pack);
      AfPackUpdateAfterEffectRenderTask(nullptr);
    }
  }
  const GuestAddress atomic = qz_guest_read32(pack->objects);
  frame();
  ASSERT_EQ(qzgl_atomic_draw(qz_guest_ptr<SgpAtomic>(atomic)), 1);
  const std::vector<uint8_t> px = read();
  const std::string path = "afpack-trail-gl." + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(write_rgba_png(path, px.data(), kW, kH));
  EXPECT_EQ(std::rename(path.c_str(), "afpack-trail-gl.png"), 0);

  // The ribbon covers part of the frame, red towards side A and blue towards side B.
  int lit = 0, reddish = 0, bluish = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const uint8_t* p = at(px, x, y);
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      ++lit;
      reddish += p[0] > p[2];
      bluish += p[2] > p[0];
    }
  EXPECT_GT(lit, int(kW * kH / 20)) << "the ribbon shows";
  EXPECT_LT(lit, int(kW * kH * 3 / 4)) << "and does not fill the frame";
  EXPECT_GT(reddish, 0) << "side A's gradient shows";
  EXPECT_GT(bluish, 0) << "side B's gradient shows";
  AfPackReleaseByOwner(owner);
  AfPackUseHelperLookup(nullptr);
  EXPECT_EQ(qz_guest_read32(kAfPackFirst), 0u);
}

}  // namespace
