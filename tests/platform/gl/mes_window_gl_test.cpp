// A dialogue message window drawn on real GL through the immediate 2D renderer at 640 x 448: the
// message manager over a .bmd from the test writer opens a window of type 4 with a speaker and
// a page of two rows in a builder font. The frame's eight sprite pieces lie where the window
// code places them and are drawn as solid strips by the test's sprite double (the sprite sets
// are not built yet); the speaker's plate (a label panel that shows nothing), its name and the
// rows are drawn by the message and font code. The frame is read back, written as a PNG to look
// at, and checked: the frame's colour on the frame, text only inside the glyph blocks of the
// name and the rows, the backdrop elsewhere.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../Text/mes_fixture.h"
#include "gl_raster_engine.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "png_write.h"
#include "raster_gl_fixture.h"
#include "test_picture.h"

namespace {

constexpr int kW = 640, kH = 448;
constexpr uint32_t kFrameColour = 0x2040FF80u;  // RGBA, console alpha 0x80: opaque

// The test's sprite set: each of the dialogue window's eight pieces a solid box of its own size,
// so that the pieces at the window's positions close into a frame from (20, 320) to (620, 440).
constexpr int32_t kPieceSize[8][2] = {{347, 22}, {347, 22}, {253, 22}, {253, 22},
                                      {10, 38},  {10, 38},  {10, 38},  {10, 38}};

void draw_sprite(GuestAddress s) {
  const int32_t frame = mestest::gSpriteFrames[s];
  if (frame < 0 || frame >= 8) return;
  float fx, fy;
  std::memcpy(&fx, qz_g2h(s + 16), 4);
  std::memcpy(&fy, qz_g2h(s + 20), 4);
  const int32_t x = int32_t(fx), y = int32_t(fy), w = kPieceSize[frame][0], h = kPieceSize[frame][1];
  const FmPoint pts[4] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
  itfPnlDrawTriangleStrip(0, 0, 0, pts, 4, kFrameColour, 0);
}

class MesWindowGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    // The manager's words cleared first: the engine words set below lie among them.
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    std::memset(qz_g2h(mestest::kEventFlags), 0, 0x2C0);
    std::memset(qz_g2h(kMesLiveHandles), 0, 0x20 + kMesHandleCount * sizeof(MesHandleEntry));
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadRecordSize);
    // Console data planted here, as in the message-window tests: the tag handler table and the
    // panel kind tables hold code addresses of this program's own, which the patch table binds.
    for (GuestAddress w = kFrTagTable + 8; w < kFrTagTable + 4 * 0x4C; w += 4)
      qz_guest_write32(w, mestest::kFakeCode + w - 0x6A0000);
    for (GuestAddress table : {kPnlGeometryTable, kPnlColourTable})
      for (int k : {0, 1, 2, 3, 4, 5, 8}) qz_guest_write32(table + 4 * k, mestest::kFakeCode + table + 4 * k - 0x6A0000);
    for (int k = 0; k < kPnlKindCount; ++k) qz_guest_write32(kPnlDrawTable + 4 * k, mestest::kFakeCode + 0x1C90 + 4 * k);
    qzpc_apply_patches();  // before the engine opens: it binds the engine words anew
    kept_ = std::make_unique<KeptEngineWords>();
    ASSERT_TRUE(open_gl_2d_engine());

    // Console data planted here: four palettes, index 0 clear and every other index white.
    for (int i = 0; i < 64; ++i) {
      const uint8_t v = (i % 16) ? 255 : 0;
      const uint8_t c[4] = {v, v, v, uint8_t((i % 16) ? 0x80 : 0)};
      std::memcpy(qz_g2h(kFrPalettes + 4 * uint32_t(i)), c, 4);
    }
    std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
    std::memset(qz_g2h(0x95AE10), 0, 16);
    std::memset(qz_g2h(kFmCellArray), 0, 0x20);
    for (int s = 0; s < 9; ++s) *qz_guest_ptr<uint8_t>(kFrSlotSize + s) = 32;
    *qz_guest_ptr<uint16_t>(kFrFontFlags) = kFrFlagLineBreaks;  // line feeds start a new row

    // Glyphs: solid 16 x 16 blocks (left 2, top 4) with 18-pixel advances, in slots 0..2.
    fontbuild::Spec spec = fontbuild::pattern_spec(120, true);
    spec.metricEntries.assign(120, {0, 18});
    for (auto& g : spec.glyphs) {
      g.fill(0);
      for (int y = 4; y < 20; ++y)
        for (int x = 2; x < 18; x += 2) g[size_t(y * 16 + x / 2)] = 0x11;
    }
    font_ = fontbuild::build(spec);
    for (int slot = 0; slot <= 2; ++slot) {
      const GuestAddress image = qz_h2g(sgtest::arena_alloc(uint32_t(font_.bytes.size()) + 64, 0));
      std::memcpy(qz_g2h(image), font_.bytes.data(), font_.bytes.size());
      testing::internal::CaptureStdout();
      const GuestAddress z = frFontSlotLoad(uint8_t(slot), image, 0, uint32_t(font_.bytes.size()));
      testing::internal::GetCapturedStdout();
      ASSERT_NE(z, 0u);
    }
    ASSERT_EQ(fmGslContCacheInit(0, 16, 16, 32, 32, 16), 1);
    frFontRasterCreateCache(16);
    qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(int32_t(sizeof(FrGlyphNode)), 64));
    qz_guest_write32(kFrListRing, fmGslContAllocNodes(int32_t(sizeof(FrTextList)), 16));
    for (GuestAddress w : {kFrNodesInUse, kFrListsInUse, kFrDrawHold, kFrWidthScale, kFrHeightScale, kFrTextFlags,
                           kMesSkipLock})
      qz_guest_write32(w, 0);
    frFontSetLineSpacing(25);
    std::memset(qz_g2h(kFrTextSlots), 0, 128);

    mestest::gW = mestest::World{};
    services_ = mestest::kDoubles;
    services_.submitSprite = &draw_sprite;
    itfMesUseServices(&services_);
    frFontUseVoiceQuery([](int32_t) { return 0; });
    mestest::gSpriteRecord = qz_h2g(sgtest::arena_alloc(64, 0));
    // The game heap and the message image in the arena: the renderer's port heap covers the
    // addresses the spy tests use.
    H_Malloc_Init(sgtest::arena_alloc(1024 * 1024, 0), 1024 * 1024);
    testing::internal::CaptureStdout();
    itfMesMngSetup();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    itfMesMngShutdown(nullptr);
    itfMesUseServices(nullptr);
    frFontUseVoiceQuery(nullptr);
    qzgl_im2d_flush();
    frFontRasterDestroyCache();
    fmGslContCacheDestroy();
    for (GuestAddress ring : {kFrNodeRing, kFrListRing}) fmGslContFreeNode(qz_guest_read32(ring));
    sgtest::close_object_modules(true, false);
    kept_.reset();
    RasterGl::TearDown();
  }
  static void quiet_frame() {
    testing::internal::CaptureStdout();
    itfMesMngCalcTask(nullptr);
    itfMesMngDrawTask(nullptr);
    testing::internal::GetCapturedStdout();
  }
  static bool is_frame(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return p[0] == 16 && p[1] == 32 && p[2] == 128;  // the strips' colour, halved as on the console
  }
  static bool is_text(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  }
  static bool is_backdrop(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
  }
  std::unique_ptr<KeptEngineWords> kept_;
  fontbuild::Font font_;
  ItfMesServices services_{};
};

TEST_F(MesWindowGl, ADialogueWindowDrawsItsFrameSpeakerAndTwoRows) {
  bmdbuild::Spec spec;
  spec.speakers = {"AB"};
  spec.records.push_back({0, 0, {"ABCDEF\nABC" + mestest::tag(0x04)}});
  const bmdbuild::Image img = bmdbuild::build(spec);
  void* image = sgtest::arena_alloc(uint32_t(img.bytes.size()), 0);
  std::memcpy(image, img.bytes.data(), img.bytes.size());
  testing::internal::CaptureStdout();
  const int32_t h = itfMesMngInitialize(image, uint32_t(img.bytes.size()));
  itfMesMngApplyWindowPreset(h, 4);
  itfMesMngObject(h)->flags |= 0x200000;  // the request opens the window's frame
  itfMesMngRequestMessage(h, 0, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_GE(h, 0);
  ItfMesObject* o = itfMesMngObject(h);
  ASSERT_NE(o, nullptr);
  // Frames until the frame is open and the page has been revealed whole.
  int n = 0;
  while ((o->flags & 7) != 4 && n < 80) quiet_frame(), ++n;
  ASSERT_EQ(o->flags & 7, 4u);
  ASSERT_NE(o->labelList, 0u);

  // The frame that is looked at: cleared, then one more calculation and draw.
  EXPECT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, kW, kH);
  qzgl_glClearColor(0, 0, 0, 0);
  qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  quiet_frame();
  qzgl_im2d_flush();
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  ASSERT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
  EXPECT_TRUE(put_test_png("mes-window-gl.png", px.data(), kW, kH, true));  // shown opaque, as on a screen

  // The name and the two rows where the manager placed them (x in 1/16, y in 1/8 pixel), each
  // glyph a 16 x 16 block 2 right of and 4 below its cell.
  struct Run {
    int x, y, glyphs;
  };
  std::vector<Run> runs;
  for (GuestAddress list : {o->labelList, o->pageList})
    for (GuestAddress a = frList(list)->head; a; a = frList(a)->next) {
      int n = 0;
      for (GuestAddress g = frList(a)->first; g; g = frNode(g)->next) ++n;
      runs.push_back({frList(a)->x / 16, frList(a)->y / 8, n});
    }
  ASSERT_EQ(runs.size(), 3u);  // the name, then the rows
  EXPECT_EQ(runs[0].glyphs, 2);
  EXPECT_EQ(runs[1].glyphs, 6);
  EXPECT_EQ(runs[2].glyphs, 3);
  EXPECT_LT(runs[0].y + 20, runs[1].y + 4);  // the name above the first row
  EXPECT_LT(runs[1].y + 20, runs[2].y + 4);  // two rows apart

  // Every white pixel lies in a glyph block, and the blocks are filled.
  auto in_glyph = [&](int x, int y) {
    for (const Run& r : runs)
      if (y >= r.y + 4 && y < r.y + 20 && x >= r.x + 2 && (x - r.x - 2) % 18 < 16 && (x - r.x - 2) / 18 < r.glyphs)
        return true;
    return false;
  };
  int lit_in = 0, lit_out = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (is_text(px, x, y)) (in_glyph(x, y) ? lit_in : lit_out)++;
  EXPECT_EQ(lit_out, 0);
  EXPECT_GT(lit_in, (2 + 6 + 3) * 16 * 12);  // the 32-pixel cells are drawn 29 high: blocks of some 14 rows
  for (const Run& r : runs)
    for (int k = 0; k < r.glyphs; ++k) EXPECT_TRUE(is_text(px, r.x + 2 + 18 * k + 8, r.y + 12)) << r.y << " " << k;

  // The frame: its top and bottom bands and its sides, well inside each of the eight pieces.
  for (auto [x, y] : {std::pair{30, 325}, {360, 337}, {400, 325}, {600, 337}, {30, 430}, {400, 430}, {24, 360},
                      {24, 400}, {614, 360}, {614, 400}})
    EXPECT_TRUE(is_frame(px, x, y)) << x << "," << y;
  // The backdrop outside the window, and inside it away from the text.
  for (auto [x, y] : {std::pair{10, 10}, {320, 100}, {10, 400}, {630, 440}, {600, 370}, {320, 410}, {40, 410}})
    EXPECT_TRUE(is_backdrop(px, x, y)) << x << "," << y;
}

}  // namespace
