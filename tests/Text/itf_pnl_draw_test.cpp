// Panel drawing through the kind table: shape kinds that show nothing, the dialogue window's
// slide while opening, the pop-up's triangles off to the sides, the assist figure's swing and the
// default frame's two bands.
#include <algorithm>
#include <cstring>

#include "mes_fixture.h"

namespace {

using mestest::gW;

class PanelDraw : public mestest::Mes {
 protected:
  void SetUp() override {
    Mes::SetUp();
    // The draw table holds code addresses of this program's own here, bound to the draw routines.
    for (int k = 0; k < kPnlKindCount; ++k) qz_guest_write32(kPnlDrawTable + 4 * k, mestest::kFakeCode + 0x1C90 + 4 * k);
    qzpc_apply_patches();
  }
  static GuestAddress make(int32_t kind, int32_t x0 = 800, int32_t y0 = 800, int32_t x1 = 6400, int32_t y1 = 2400) {
    GuestAddress p = 0;
    printed([&] {
      p = itfPnlRegist2(kind, 0);
      itfPnlSetPosition(p, x0, y0, x1, y1, 0);
    });
    return p;
  }
  static void drop(GuestAddress p) { printed([&] { itfPnlRelease(p); }); }
};

TEST_F(PanelDraw, GradientBandAndLabelKindsShowNothing) {
  for (int32_t kind : {1, 2, 5, 7, 14}) {
    const GuestAddress p = make(kind);
    for (int32_t alpha : {0, 128, 255}) {
      printed([&] { itfPnlSetColor(p, 200, 100, 50, alpha); });
      fonttest::gDrawn.clear();
      FUN_003a9080(p);
      EXPECT_TRUE(fonttest::gDrawn.empty()) << kind << " " << alpha;
    }
    drop(p);
  }
  EXPECT_TRUE(gW.sprites.empty());
  const GuestAddress strips = make(0);
  printed([&] { itfPnlSetColor(strips, 200, 100, 50, 90); });
  fonttest::gDrawn.clear();
  FUN_003a9080(strips);
  EXPECT_EQ(fonttest::gDrawn.size(), 3u);  // a bar with soft ends
  EXPECT_FLOAT_EQ(fonttest::gDrawn[1].v[0].a, 90.0f);
  drop(strips);
}

TEST_F(PanelDraw, TheDialogueSlidesFiftyPixelsWhileHalfOpen) {
  const GuestAddress p = make(10);
  for (int i = 0; i < 6; ++i) itfPnlRunOpenStep(p);
  FUN_003a9080(p);
  const std::vector<mestest::World::Sprite> open = gW.sprites;
  ASSERT_EQ(open.size(), 8u);
  EXPECT_EQ(open[0].transparency, 0);
  itfPnlRunResetStep(p);
  for (int i = 0; i < 3; ++i) itfPnlRunOpenStep(p);
  gW.sprites.clear();
  FUN_003a9080(p);
  ASSERT_EQ(gW.sprites.size(), 8u);
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(gW.sprites[k].frame, int32_t(k));
    EXPECT_FLOAT_EQ(gW.sprites[k].x, open[k].x);
    EXPECT_FLOAT_EQ(gW.sprites[k].y, open[k].y + 50);
    EXPECT_EQ(gW.sprites[k].transparency, 255 - 127);
  }
  drop(p);
}

TEST_F(PanelDraw, APopupOpeningFromNothingHasItsTrianglesOffToTheSides) {
  const GuestAddress p = make(13);
  itfPnlSteps(p)->state = 1;
  itfPnlSteps(p)->alpha = 0;
  fonttest::gDrawn.clear();
  FUN_003a9080(p);
  ASSERT_EQ(fonttest::gDrawn.size(), 2u);
  EXPECT_EQ(fonttest::gDrawn[0].type, kSgPrimTriStrip);
  EXPECT_FLOAT_EQ(fonttest::gDrawn[0].v[2].x, 0.0f);  // (321, 0) moved 321 left
  EXPECT_FLOAT_EQ(fonttest::gDrawn[1].v[0].x, 492.0f + 321.0f);
  EXPECT_FLOAT_EQ(fonttest::gDrawn[0].v[0].r, 0x1B);
  EXPECT_FLOAT_EQ(fonttest::gDrawn[0].v[0].a, 255.0f);
  ASSERT_EQ(gW.rects.size(), 1u);
  EXPECT_EQ(gW.rects[0].colour, 0xB8BFC900u);
  EXPECT_EQ(gW.rects[0].x0, 50);
  itfPnlSteps(p)->state = 2;
  itfPnlSteps(p)->alpha = 255;
  fonttest::gDrawn.clear();
  FUN_003a9080(p);
  EXPECT_FLOAT_EQ(fonttest::gDrawn[0].v[2].x, 321.0f);  // open: in place
  drop(p);
}

TEST_F(PanelDraw, InWideScreenTheAssistFigureSwingsInHorizontallyOnly) {
  const GuestAddress p = make(12);
  itfPnlSetAssistSlot(p, 3);
  for (int wide : {0, 1}) {
    gW.widescreen = wide;
    itfPnlSteps(p)->state = 1;
    itfPnlSteps(p)->frames = 12;
    gW.assist.clear();
    FUN_003a9080(p);
    const auto figure = std::find_if(gW.assist.begin(), gW.assist.end(), [](auto& a) { return a.slot == 3; });
    ASSERT_NE(figure, gW.assist.end());
    EXPECT_LT(figure->x, -31);
    if (wide) EXPECT_EQ(figure->y, -16);
    else EXPECT_GT(figure->y, -16);
  }
  drop(p);
}

TEST_F(PanelDraw, TheDefaultFrameDrawsTwoFeatheredBands) {
  const GuestAddress p = make(6, 0, 2712, 7600, 3488);
  printed([&] { itfPnlSetColor(p, 128, 128, 128, 128); });
  fonttest::gDrawn.clear();
  FUN_003a9080(p);
  ASSERT_EQ(fonttest::gDrawn.size(), 6u);  // three quads per band
  EXPECT_FLOAT_EQ(fonttest::gDrawn[1].v[0].r, 30.0f);
  // With the middle quad's corners all taking the band's colour, its alpha is the band's:
  // 57/128 of the panel's for the first band, 38/128 for the second.
  uint8_t* middle = qz_guest_ptr<uint8_t>(kFmBarChoice[1]);
  uint8_t kept[4];
  std::memcpy(kept, middle, 4);
  std::memset(middle, 1, 4);
  fonttest::gDrawn.clear();
  FUN_003a9080(p);
  std::memcpy(middle, kept, 4);
  ASSERT_EQ(fonttest::gDrawn.size(), 6u);
  for (int v = 0; v < 4; ++v) {
    EXPECT_FLOAT_EQ(fonttest::gDrawn[1].v[v].a, 57.0f) << v;
    EXPECT_FLOAT_EQ(fonttest::gDrawn[4].v[v].a, 38.0f) << v;
  }
  drop(p);
}

// The open dialogue window's eight frame pieces in their places.
TEST_F(PanelDraw, TheOpenDialogueDrawsItsEightPiecesInTheirPlaces) {
  const GuestAddress p = make(10);
  for (int i = 0; i < 6; ++i) itfPnlRunOpenStep(p);
  gW.sprites.clear();
  FUN_003a9080(p);
  const float want[8][2] = {{20, 320}, {20, 418}, {367, 320}, {367, 418}, {20, 342}, {20, 380}, {610, 342}, {610, 380}};
  ASSERT_EQ(gW.sprites.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(gW.sprites[k].frame, k);
    EXPECT_FLOAT_EQ(gW.sprites[k].x, want[k][0]) << k;
    EXPECT_FLOAT_EQ(gW.sprites[k].y, want[k][1]) << k;
  }
  drop(p);
}

}  // namespace
