// The Semblan selection screen on real GL through the immediate 2D renderer at 640 x 448: a
// Semblan-change texture set of solid frames (each frame its own colour), the overlay opened and
// settled and the list faded in over an incoming Semblan and three stock Semblans, drawn once and
// read back. Written as a PNG to look at, and checked against the screen's layout: the cursor
// row's stretched middle at (198 + cap, 90), the button guide at (13, 408) and the count box at
// (421, 379), each in its frame's colour (normal blend, full alpha). Name texts are not drawn
// (the font system is not opened here).
#include <cstring>
#include <memory>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_pad.h"
#include "Kernel/main.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Social/sfl_psel.h"
#include "Main/Social/sfl_res.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "gl_raster_engine.h"
#include "platform/gl/aspect.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "raster_gl_fixture.h"
#include "test_picture.h"

namespace {

constexpr int kW = 640, kH = 448;
constexpr int32_t kFrames = 60;
constexpr int kCap = 10;  // the caps' width

struct Size {
  int w, h;
};
Size frame_size(int n) {
  if (n >= 27 && n <= 28) return {kCap, 30};
  if (n >= 33 && n <= 36) return {kCap, 30};
  if (n == 23 || n == 24 || n == 59 || n <= 21) return {24, 24};
  if (n == 37) return {40, 12};
  if (n == 25 || n == 26) return {28, 12};
  if (n == 49) return {200, 40};
  if (n == 50) return {150, 40};
  if (n == 56 || n == 57) return {60, 24};
  if (n == 51) return {150, 50};
  if (n >= 39 && n <= 48) return {20, 28};
  if (n == 29) return {12, 20};
  if (n == 30 || n == 31) return {12, 4};
  if (n >= 52 && n <= 54) return {80, 80};
  return {8, 8};
}
// Each frame's colour: distinct, away from grey.
void frame_colour(int n, uint8_t* rgb) {
  rgb[0] = uint8_t(40 + (n * 37) % 200);
  rgb[1] = uint8_t(30 + (n * 71) % 200);
  rgb[2] = uint8_t(20 + (n * 113) % 200);
}

int pot(int n) {
  int p = 8;
  while (p < n) p *= 2;
  return p;
}

void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) { kwln::im2d_render_triangle(v, n, a, b, c); }
HPadRecord gPad{};
SflPselCalls make_calls() {
  SflPselCalls c{};
  c.pad = []() -> const HPadRecord* { return &gPad; };
  c.cue = [](int32_t) {};
  c.window_message = [](int32_t) { return 1; };
  c.window_choice = [](int32_t) { return 1; };
  c.window_update = [](int32_t) {};
  c.window_state = [] { return 0; };
  c.window_close = [](int32_t) { return 1; };
  c.window_latch = [] { return 0; };
  c.window_get_choice = [] { return 1; };
  c.window_string = [](int32_t, const char*) {};
  c.preview_load = [](int32_t) {};
  c.preview_loading = [] { return 0; };
  c.preview_fading = [] { return 0; };
  c.preview_exit = [] {};
  c.preview_set = [](int32_t) {};
  c.preview_destroy = [] {};
  c.list_update = [](BpList*) {};
  c.text_create = [](const char*, uint8_t, uint8_t) { return GuestAddress{0}; };
  c.text_position = [](GuestAddress, int32_t, int32_t) {};
  c.text_color = [](GuestAddress, uint32_t) {};
  c.text_depth = [](GuestAddress, float) {};
  c.text_draw = [](GuestAddress, int32_t) { return 0; };
  c.text_release = [](GuestAddress) { return GuestAddress{0}; };
  c.font_set = [](uint16_t) { return uint16_t{0}; };
  c.font_clear = [](uint16_t) { return uint16_t{0}; };
  c.render_state = kwln::set_render_state;
  c.gs_state = SgpGsRenderStateSet;
  c.triangle = triangle;
  return c;
}
const SflPselCalls kCalls = make_calls();

class PselScreenGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    qzpc_apply_patches();
    kept_ = std::make_unique<KeptEngineWords>();
    ASSERT_TRUE(open_gl_2d_engine());
    // The 2D triangle entry the screen draws through.
    kwln::set_word(kwln::kSgIm2DRenderTriangleWord,
                   qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004ecce0), "ipiiii"));
    qzgl_aspect_set(1.0f);
    savedData_.assign(reinterpret_cast<uint8_t*>(&datGameData()),
                      reinterpret_cast<uint8_t*>(&datGameData()) + sizeof(DatGameData));
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    // The texture set: header, frames, raster table, in one guest block.
    const uint32_t bytes = sizeof(BpTexSet) + kFrames * sizeof(BpTexFrame) + kFrames * 4;
    auto* set = static_cast<BpTexSet*>(sgtest::arena_alloc(bytes, 0));
    std::memset(set, 0, bytes);
    const GuestAddress base = qz_h2g(set);
    set->frames = base + sizeof(BpTexSet);
    set->rasters = set->frames + kFrames * sizeof(BpTexFrame);
    set->rasterCount = set->frameCount = kFrames;
    for (int n = 0; n < kFrames; ++n) {
      const Size s = frame_size(n);
      // Rasters are power-of-two sized, as the archives' images are; the frame is its top-left part.
      const int rw = pot(s.w), rh = pot(s.h);
      SgRaster* r = make(rw, rh, 0x0504);
      ASSERT_NE(r, nullptr);
      uint8_t rgb[3];
      frame_colour(n, rgb);
      std::vector<uint8_t> px(size_t(rw) * rh * 4);
      for (size_t i = 0; i < px.size(); i += 4) px[i] = rgb[0], px[i + 1] = rgb[1], px[i + 2] = rgb[2], px[i + 3] = 0xFF;
      ASSERT_EQ(fill(r, px), 1);
      BpTexFrame* f = qz_guest_ptr<BpTexFrame>(set->frames + n * sizeof(BpTexFrame));
      f->set = base;
      f->rasterIndex = uint32_t(n);
      f->width = s.w;
      f->height = s.h;
      std::memset(f->colors, 255, sizeof f->colors);
      qz_guest_write32(set->rasters + 4u * uint32_t(n), qz_h2g(r));
    }
    res_ = static_cast<SflResWork*>(sgtest::arena_alloc(sizeof(SflResWork), 0));
    std::memset(res_, 0, sizeof *res_);
    sflResInit(res_);
    res_->loaded |= kSflResLoadedSprite;
    res_->spriteSet = base;
    work_ = static_cast<SflPselWork*>(sgtest::arena_alloc(sizeof(SflPselWork), 0));
    std::memset(work_, 0, sizeof *work_);
    overlay_ = static_cast<SflPselOverlayWork*>(sgtest::arena_alloc(sizeof(SflPselOverlayWork), 0));
    std::memset(overlay_, 0, sizeof *overlay_);
    sflPselUseCalls(&kCalls);
    sflPselInit(work_);
    sflPselOverlayInit(overlay_);
  }
  void TearDown() override {
    sflPselShutdown();
    sflPselOverlayShutdown();
    sflPselUseCalls(nullptr);
    if (res_) {
      res_->loaded = 0;
      sflResShutdown();
    }
    std::memcpy(&datGameData(), savedData_.data(), savedData_.size());
    qzgl_im2d_flush();
    func_004d6b90(1, 0);
    SgpGsRenderStateSet(2, 0);
    sgtest::close_object_modules(true, false);
    kept_.reset();
    RasterGl::TearDown();
  }
  static void colour_of(int n, uint8_t* rgb) { frame_colour(n, rgb); }

  std::unique_ptr<KeptEngineWords> kept_;
  std::vector<uint8_t> savedData_;
  SflResWork* res_ = nullptr;
  SflPselWork* work_ = nullptr;
  SflPselOverlayWork* overlay_ = nullptr;
};

const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * kW + x) * 4]; }

TEST_F(PselScreenGl, TheOpenScreenDrawsItsRowsAndFixedPiecesWhereTheLayoutPutsThem) {
  const uint16_t held[4] = {5, 11, 12, 13};
  for (int slot = 0; slot < 4; ++slot) {
    datGameData().stock[slot].flags = 1;
    datGameData().stock[slot].id = held[slot];
    datGameData().stock[slot].level = 12;
  }
  datGameData().equippedStockSlot = 0;
  sflPselAddIncomingSemblan(46);
  {
    QzpcEeFloatModeScope mode;
    sflPselOpen();
    for (int i = 0; i < 12; ++i) sflPselUpdate();  // the overlay settles, the list fades in
  }
  ASSERT_FALSE(overlay_->flags & kSflPselOverlayAnimating);
  ASSERT_FLOAT_EQ(work_->listFade, 1.0f);

  EXPECT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, kW, kH);
  qzgl_glClearColor(0, 0, 0, 1.0f);
  qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  {
    QzpcEeFloatModeScope mode;
    sflPselDraw();
    qzgl_im2d_flush();
  }
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  ASSERT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
  EXPECT_TRUE(put_test_png("psel-screen-gl.png", px.data(), kW, kH, true));

  // The cursor row (row 0, the incoming Semblan): its middle, frame 27 stretched 349 wide from
  // x 198 + cap, y 90, 30 high; away from the marker, arcana, level and name.
  ASSERT_FALSE(jqws_active()) << "the layout checks stand in the 4:3 screen";
  uint8_t want[3];
  colour_of(27, want);
  for (auto [x, y] : {std::pair{400, 100}, {300, 112}}) {
    const uint8_t* p = at(px, x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], want[c], 2) << x << "," << y << " channel " << c;
  }
  colour_of(56, want);  // the button guide at (13, 408)
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(px, 30, 420)[c], want[c], 2) << c;
  colour_of(51, want);  // the count box at (421, 379), left of the digits at x 503
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(px, 440, 420)[c], want[c], 2) << c;
}

}  // namespace
