// One frame of the Semblan status preview on real GL (llvmpipe) at 640 x 448: the fusion kind's
// low and high layers (screen frame, backdrop, kind labels, the four-page row and the social-link
// bonus digits) drawn from two sprite sets made from .spr images through the sprite layer, the
// card by a stand-in that marks its place; pixels checked inside the sprites' boxes, the frame
// written as a PNG to look at.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Event/Fcl/ps_status.h"
#include "Presentation/spr_set.h"
#include "gl_raster_engine.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "raster_gl_fixture.h"
#include "sprite_gl_fixture.h"
#include "sg/sg_math.h"
#include "sg_object_modules.h"
#include "spr_builder.h"
#include "test_picture.h"
#include "tmx_builder.h"

namespace {

constexpr int kW = 640, kH = 448;

// A 32 x 32 texture of sixteen 8 x 8 cells, one colour each (console alpha 0x80: opaque).
constexpr uint8_t kCells[16][3] = {{20, 24, 60},   {30, 140, 150}, {20, 90, 110},  {70, 80, 100},
                                   {90, 100, 120}, {60, 30, 80},   {10, 10, 20},   {230, 220, 190},
                                   {220, 180, 40}, {120, 120, 120}, {250, 140, 20}, {240, 240, 240},
                                   {60, 60, 60},   {150, 20, 30},  {250, 250, 250}, {0, 0, 0}};
std::string texture() {
  std::string px;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint8_t* c = kCells[(y / 8) * 4 + x / 8];
      px += std::string{char(c[0]), char(c[1]), char(c[2]), char(0x80)};
    }
  return TmxBuilder(0, 32, 32).pixels(px).build();
}
// A frame showing the middle of one cell at the given display size.
SprFrame cell_frame(int cell, int w, int h) {
  const int cx = (cell % 4) * 8 + 2, cy = (cell / 4) * 8 + 2;
  SprFrame f = spr_frame(cx, cy, cx + 4, cy + 4);
  f.displayWidth = int16_t(w);
  f.displayHeight = int16_t(h);
  return f;
}

class PsStatusGl : public SpriteGl {
 protected:
  void TearDown() override {
    psStatusUseDrawServices(nullptr);
    SpriteGl::TearDown();
  }
  GuestAddress make_set(const std::vector<SprFrame>& frames) {
    const std::string file = spr_file({texture()}, frames);
    void* image = sgtest::arena_alloc(uint32_t(file.size()), 0);
    std::memcpy(image, file.data(), file.size());
    return func_00112420(qz_h2g(image));
  }
};

// The card's place: a stand-in drawing one ivory sprite of the panel's main set where the card sits.
GuestAddress gCardSet = 0;
void card_standin(float x, float y, float, const CampStatPreview*, DatSemblan*, uint8_t alpha) {
  const GuestAddress s = campD8MakeSprite(0, gCardSet, 7);
  auto* sp = qz_guest_ptr<CampD8Sprite>(s);
  sp->x = x + 30.0f;
  sp->y = y + 110.0f;
  sp->fade = uint8_t(255 - alpha);
  campD8SetSprite(s, 1);
  campD8SubmitSprite(s);
}

TEST_F(PsStatusGl, TheFusionPreviewFrameShowsItsLayersWhereTheyBelong) {
  // Panel set S3: frames by role (position and size in the drawing's terms).
  std::vector<SprFrame> s3(39, cell_frame(15, 4, 4));
  s3[2] = cell_frame(0, 640, 448);   // screen frame ground
  s3[0] = cell_frame(1, 700, 40);    // the two rotated bands
  s3[1] = cell_frame(2, 700, 20);
  s3[5] = cell_frame(3, 363, 60);    // backdrop strips
  s3[6] = cell_frame(4, 277, 60);
  s3[4] = cell_frame(5, 300, 300);   // card panel
  s3[3] = cell_frame(6, 640, 37);    // top bar
  s3[7] = cell_frame(7, 250, 280);   // the card stand-in
  s3[21] = cell_frame(8, 120, 22);   // kind labels
  s3[22] = cell_frame(8, 80, 22);
  s3[23] = cell_frame(9, 64, 24);    // page buttons
  s3[24] = cell_frame(10, 64, 24);
  for (int f = 25; f <= 38; ++f) s3[f] = cell_frame(f % 2 ? 12 : 11, 32, 12);
  std::vector<SprFrame> s4b(12, cell_frame(14, 20, 24));  // digits 2..11
  s4b[0] = cell_frame(13, 270, 70);                       // the bonus block
  const GuestAddress set3 = make_set(s3), set4b = make_set(s4b);
  func_001120c0();
  ASSERT_EQ(H_Maestro_00111f30(set3), 1);
  ASSERT_EQ(H_Maestro_00111f30(set4b), 1);
  gCardSet = set3;

  PsStatusDrawServices services{campD8MakeSprite, campD8SetSprite, campD8SubmitSprite, card_standin,
                                card_standin,     card_standin,    [](KwlnTask*) {},  [](int32_t) { return 3; },
                                [](int32_t) { return 10; }};
  psStatusUseDrawServices(&services);
  auto* w = static_cast<PsStatusWork*>(sgtest::arena_alloc(sizeof(PsStatusWork), 0));
  *w = PsStatusWork{};
  void* rows = sgtest::arena_alloc(14 * 41, 0);
  std::memset(rows, 0, 14 * 41);
  w->kind = 2;
  w->flags = kPsStatusShown | kPsStatusLoaded;
  w->alpha = 255;
  w->labelMode = 2;  // the fusion confirmation: labels, page row, bonus
  w->count = 4;
  w->index = 1;
  w->sprites3 = set3;
  w->sprites4b = set4b;
  w->entry.semblan.id = 40;
  w->entry.bonusExp = 2500;
  qz_guest_write32(kDatSemblanBaseRowsWord, qz_h2g(rows));

  ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, kW, kH);
  qzgl_glClearColor(0, 0, 0, 0);
  qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  psStatusDrawLowCombine(w);
  psStatusDrawHighCombine(w);
  qzgl_im2d_flush();
  std::vector<uint8_t> frame(size_t(kW) * kH * 4);
  ASSERT_EQ(qzgl_readback_rgba(kW, kH, frame.data()), 0);
  EXPECT_TRUE(put_test_png("ps-status-combine-gl.png", frame.data(), kW, kH));
  func_001124b0(set3);
  func_001124b0(set4b);

  // Interior points of boxes that nothing later covers, with the cell colour each must show.
  const struct {
    int x, y, cell;
    const char* what;
  } points[] = {
      {600, 430, 0, "screen frame ground"}, {10, 200, 5, "card panel"},       {100, 200, 7, "card"},
      {300, 5, 6, "top bar"},               {30, 20, 8, "left kind label"},   {300, 28, 10, "selected page"},
      {220, 28, 9, "first page"},           {370, 210, 13, "bonus block"},    {536, 210, 14, "rank digit"},
      {200, 60, 3, "backdrop strip"},       {600, 60, 4, "right backdrop"},
  };
  for (const auto& p : points) {
    const uint8_t* px = &frame[(size_t(p.y) * kW + p.x) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(px[c]), int(kCells[p.cell][c]), 8) << p.what << " channel " << c;
  }
}

}  // namespace
