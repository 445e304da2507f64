// The memory-card window's texts drawn through the font code itself: the centred message line
// and the two answers, checked as the glyph strips the engine's 2D primitive receives.
#include <gtest/gtest.h>

#include "../Text/font_fixture.h"
#include "Kernel/mc.h"
#include "Text/fr_font_draw.h"
#include "mc_fixture.h"

namespace {

using fonttest::gDrawn;

class McLabels : public fonttest::Font {
 protected:
  void SetUp() override {
    Font::SetUp();
    fontbuild::Spec s = fontbuild::pattern_spec(120, true);
    s.metricEntries.assign(120, {0, 18});  // advance 20 at size 32
    font_ = fontbuild::build(s);
    for (int slot = 0; slot <= 1; ++slot) ASSERT_NE(bind(slot, font_), 0u);
    ASSERT_EQ(fmGslContCacheInit(0, 16, 16, 32, 32, 16), 1);
    frFontRasterCreateCache(64);
    qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(int32_t(sizeof(FrGlyphNode)), kFrNodeRingSize));
    qz_guest_write32(kFrListRing, fmGslContAllocNodes(int32_t(sizeof(FrTextList)), kFrListRingSize));
    fonttest::install_drawing();
    gDrawn.clear();
    services_ = mc_test::kStandIns;
    services_.fontGetHeight = frFontGetHeight;
    services_.fontDrawText = frFontDrawText;
    services_.fontDrawTextSpaced = frFontDrawTextSpaced;
    mcUseServices(&services_);
    mc_test::make_tables();
  }
  void TearDown() override {
    mcUseServices(nullptr);
    fonttest::remove_drawing();
    frFontRasterDestroyCache();
    fmGslContCacheDestroy();
    Font::TearDown();
  }
  McServices services_{};
  fontbuild::Font font_;
};

TEST_F(McLabels, TheQuestionIsCentredAndItsAnswersDrawAtTheirPlaces) {
  McMessageNode node{11, kMcNodeVisible, 6, 0, 0, 0, 0};  // message 11 asks yes or no; "Yes" chosen
  mcDrawMessageText(0.0f, 0.0f, 255, &node);
  // "message 11": seven glyphs of 20 pixels, the space of the slot's size 32 (it lies past the
  // font's glyphs) and two "1" of 24 (that glyph is widened by 4 and drawn 2 pixels right):
  // 220 pixels centred on 352; one line of height 32 at 200 - 16.
  ASSERT_EQ(gDrawn.size(), 10u + 3u + 2u);
  EXPECT_FLOAT_EQ(gDrawn[0].v[0].x, 352.0f - 110.0f);
  EXPECT_FLOAT_EQ(gDrawn[0].v[0].y, 184.0f);
  EXPECT_FLOAT_EQ(gDrawn[9].v[0].x, 242.0f + 7 * 20 + 32 + 24 + 2);
  EXPECT_FLOAT_EQ(gDrawn[0].v[0].a, 255.0f);
  // "Yes" (chosen: white, raised by 2) at 252 and "No" (dim) at 402, below the line.
  EXPECT_FLOAT_EQ(gDrawn[10].v[0].x, 252.0f);
  EXPECT_FLOAT_EQ(gDrawn[10].v[0].y, 48.0f + 180.0f);
  EXPECT_FLOAT_EQ(gDrawn[10].v[0].a, 255.0f);
  EXPECT_FLOAT_EQ(gDrawn[13].v[0].x, 402.0f);
  EXPECT_FLOAT_EQ(gDrawn[13].v[0].y, 48.0f + 182.0f);
  EXPECT_FLOAT_EQ(gDrawn[13].v[0].a, 153.0f);
  EXPECT_EQ(qz_guest_read32(kFrListsInUse), 0u);  // one-call texts keep no list
}

}  // namespace
