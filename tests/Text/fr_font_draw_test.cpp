// Text lists on the screen: the reveal and its thresholds, the end waits, the draw hold, one-call
// text with its alignment and palette 10, the fade, release, and the fontMan task's eviction.
#include <string>
#include <vector>

#include "Text/fr_font_draw.h"
#include "font_fixture.h"
#include "host_memory_near_guest.h"

namespace {

using namespace fontbuild;
using fonttest::gDrawn;

constexpr GuestAddress kText = 0x01C40000;

int32_t gVoice = 0;
int32_t voice_query(int32_t channel) { return channel == 2 ? gVoice : 0; }

class Draw : public fonttest::Font {
 protected:
  void SetUp() override {
    Font::SetUp();
    Spec s = pattern_spec(120, true);
    s.metricEntries.assign(120, {0, 18});  // advance 20 at size 32, no bearing
    font_ = build(s);
    for (int slot = 0; slot <= 2; ++slot) ASSERT_NE(bind(slot, font_), 0u);
    ASSERT_EQ(fmGslContCacheInit(0, 16, 16, 32, 32, 16), 1);
    frFontRasterCreateCache(256);
    qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(int32_t(sizeof(FrGlyphNode)), kFrNodeRingSize));
    qz_guest_write32(kFrListRing, fmGslContAllocNodes(int32_t(sizeof(FrTextList)), kFrListRingSize));
    for (GuestAddress w : {kFrNodesInUse, kFrListsInUse, kFrDrawHold, kFrWidthScale, kFrHeightScale})
      qz_guest_write32(w, 0);
    *qz_guest_ptr<uint16_t>(kFrFontFlags) = 0;
    fonttest::install_drawing();
    gDrawn.clear();
    gVoice = 0;
    frFontUseVoiceQuery(voice_query);
  }
  void TearDown() override {
    frFontUseVoiceQuery(nullptr);
    fonttest::remove_drawing();
    frFontRasterDestroyCache();
    fmGslContCacheDestroy();
    for (GuestAddress ring : {kFrNodeRing, kFrListRing}) fmGslContFreeNode(qz_guest_read32(ring));
    Font::TearDown();
  }
  static GuestAddress text(const std::string& bytes) {
    char* p = qz_guest_ptr<char>(kText);
    for (char c : bytes) *p++ = c;
    *p = 0;
    return kText;
  }
  // A one-list chain with threshold and speed.
  static GuestAddress list(const std::string& bytes, int16_t threshold, uint8_t speed) {
    const GuestAddress l = frFontBuildTextSimple(160, 80, 0, 0, 0, speed, text(bytes), 0);
    frList(l)->threshold = threshold;
    return l;
  }
  static std::vector<uint32_t> intensities(GuestAddress l) {
    std::vector<uint32_t> v;
    for (GuestAddress n = frList(l)->first; n; n = frNode(n)->next) v.push_back(frNode(n)->colour & 0xFF);
    return v;
  }
  static uint32_t in_use(GuestAddress w) { return qz_guest_read32(w); }
  fontbuild::Font font_;
};

TEST_F(Draw, ThresholdZeroRevealsTogetherAndSpeed255FillsInOneStep) {
  const GuestAddress together = list("ABC", 0, 64);
  frFontDrawList(together);
  const std::vector<uint32_t> first = intensities(together);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_GT(first[0], 0u);
  EXPECT_EQ(first, std::vector<uint32_t>(3, first[0]));
  // The default threshold: the second glyph waits for the first.
  const GuestAddress chained = list("ABC", 32, 16);
  frFontDrawList(chained);
  EXPECT_EQ(intensities(chained), (std::vector<uint32_t>{uint32_t(16 * 32 / (20 - 2)), 0, 0}));
  const GuestAddress fast = list("ABC", 0, 255);
  EXPECT_EQ(frFontDrawList(fast), 3);  // every glyph at 255 after one draw: done
  EXPECT_EQ(intensities(fast), std::vector<uint32_t>(3, 255));
  EXPECT_FALSE(gDrawn.empty());
  EXPECT_EQ(frFontDrawListMode(0, 0), 0);
}

TEST_F(Draw, AOneByteGlyphWaitsForThresholdPlusTwentyOfItsPredecessor) {
  struct Case {
    const char* bytes;  // predecessor, then the glyph stepped
    uint32_t before;    // predecessor intensity
    bool goes;
  };
  const Case cases[] = {
      {"\x80\x90" "A", 51, false}, {"\x80\x90" "A", 52, true},               // one-byte: 32 + 20
      {"A\x80\x91", 31, false},    {"A\x80\x91", 32, true},                  // two-byte: 32
  };
  for (const Case& c : cases) {
    const GuestAddress l = list(c.bytes, 32, 64);
    const GuestAddress first = frList(l)->first, second = frNode(first)->next;
    frNode(first)->colour = (frNode(first)->colour & ~0xFFu) | c.before;
    frFontStepNodeIntensity(l, second, 32, 64);
    EXPECT_EQ((frNode(second)->colour & 0xFF) != 0, c.goes) << c.bytes[0] << " " << c.before;
    frFontListRelease(l);
  }
}

TEST_F(Draw, EndWaitsHoldTheChainAfterItsGlyphsAreShown) {
  // Frame wait of 3: done on the fourth draw counted from the first with every glyph at 255.
  const GuestAddress frames = list("AB", 0, 255);
  frList(frames)->waitCode = kFrWaitFrames;
  frList(frames)->waitCount = 3;
  std::vector<int32_t> got;
  for (int i = 0; i < 5; ++i) got.push_back(frFontDrawList(frames));
  EXPECT_EQ(got, (std::vector<int32_t>{0, 0, 0, 2, 2}));
  // Voice wait of -1: unfinished exactly while the voice channel plays.
  const GuestAddress voice = list("AB", 0, 255);
  frList(voice)->waitCode = kFrWaitVoice;
  frList(voice)->waitCount = -1;
  gVoice = 1;
  EXPECT_EQ(frFontDrawList(voice), 0);
  EXPECT_EQ(frFontDrawList(voice), 0);
  EXPECT_EQ(FUN_003b1710(voice), 0);
  gVoice = 0;
  EXPECT_EQ(frFontDrawList(voice), 2);
  EXPECT_EQ(FUN_003b1710(voice), 2);
  // The draw hold: 20 draws of a finished chain give 0, the next one its count.
  qz_guest_write32(kFrDrawHold, 20);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(frFontDrawList(voice), 0) << i;
  EXPECT_EQ(qz_guest_read32(kFrDrawHold), 0u);
  EXPECT_EQ(frFontDrawList(voice), 2);
}

TEST_F(Draw, OneCallTextAlignsReplacesPalette10AndLeavesNoList) {
  const uint32_t nodes = in_use(kFrNodesInUse), lists = in_use(kFrListsInUse);
  // Five glyphs of advance 20: 100 pixels, centred on 320.
  EXPECT_EQ(frFontDrawText(320.0f, 100.0f, 0.0f, 0xFFFFFFC8u, 10, 0, qz_guest_ptr<char>(text("ABCDE")), 0x08), 100);
  ASSERT_EQ(gDrawn.size(), 5u);
  EXPECT_FLOAT_EQ(gDrawn[0].v[0].x, 270.0f);
  EXPECT_FLOAT_EQ(gDrawn[0].v[0].y, 100.0f);
  EXPECT_FLOAT_EQ(gDrawn[4].v[0].x, 350.0f);
  EXPECT_FLOAT_EQ(gDrawn[0].v[0].a, 170.0f);  // 200 x 0.85 in palette 5
  const GuestAddress e = frFontRasterFindEntry(frFontGlyphIndex('A', 0), 5);
  ASSERT_NE(e, 0u);
  EXPECT_EQ(qz_guest_ptr<FrRasterEntry>(e)->raster, gDrawn[0].raster);
  EXPECT_EQ(in_use(kFrNodesInUse), nodes);
  EXPECT_EQ(in_use(kFrListsInUse), lists);
  // Right-aligned and raised; a host text (a caller's buffer) draws the same.
  gDrawn.clear();
  const std::string host = "AB";
  EXPECT_EQ(frFontDrawText(100.0f, 100.0f, 0.0f, 0xFFFFFFFFu, 0, 0, host.c_str(), 0x02 | 0x10), 40);
  ASSERT_EQ(gDrawn.size(), 2u);
  EXPECT_FLOAT_EQ(gDrawn[0].v[0].x, 60.0f);
  EXPECT_FLOAT_EQ(gDrawn[0].v[0].y, 90.0f);  // 100 - 0.3 x 32, truncated
  // Letter spacing widens the text; without a measuring flag the width is 0.
  gDrawn.clear();
  EXPECT_EQ(frFontDrawTextSpaced(0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 0, 0, host.c_str(), 0x01, 3), 46);
  EXPECT_EQ(frFontDrawText(0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 0, 0, host.c_str(), 0), 0);
  // An unloaded slot draws nothing and takes no list.
  gDrawn.clear();
  EXPECT_EQ(frFontDrawText(0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 0, 7, host.c_str(), 0x08), 0);
  EXPECT_TRUE(gDrawn.empty());
  EXPECT_EQ(in_use(kFrListsInUse), lists);
}

// The list builder reads guest text: a caller's text on a host stack near the guest block, to which
// the slow conversion's wrap gives a guest address, is drawn through a copy as any host text is.
TEST_F(Draw, OneCallTextFromAHostStackNearTheGuestBlockDrawsAsAnyHostText) {
  const uint32_t lists = in_use(kFrListsInUse);
  int32_t width = -1;
  if (!run_on_a_stack_near_the_guest_block([&] {
        char host[] = "AB";
        width = frFontDrawText(100.0f, 100.0f, 0.0f, 0xFFFFFFFFu, 0, 0, host, 0x02);
      }))
    GTEST_SKIP() << "no stack can be mapped just below the guest block here";
  EXPECT_EQ(width, 40);
  ASSERT_EQ(gDrawn.size(), 2u);
  EXPECT_FLOAT_EQ(gDrawn[0].v[0].x, 60.0f);
  EXPECT_EQ(in_use(kFrListsInUse), lists);
}

TEST_F(Draw, AnEffectTwoGlyphFadesInThreeStepsAndDropsSixPixels) {
  const GuestAddress l = frFontBuildTextSimple(160, 80, 0, 0, 2, 255, text("A"), 0);
  const GuestAddress n = frList(l)->first;
  frNode(n)->colour = (frNode(n)->colour & ~0xFFu) | 20;
  const int32_t y = frNode(n)->yOffset;
  const uint32_t lists = in_use(kFrListsInUse), nodes = in_use(kFrNodesInUse);
  EXPECT_EQ(frFontListReleaseWhenFaded(l), l);
  EXPECT_EQ(frFontListReleaseWhenFaded(l), l);
  EXPECT_EQ(frFontListReleaseWhenFaded(l), l);
  EXPECT_EQ(frNode(n)->colour & 0xFF, 0u);
  EXPECT_EQ(frNode(n)->yOffset - y, 6 * 8);
  EXPECT_EQ(frFontListReleaseWhenFaded(l), 0u);  // nothing fades any more: released
  EXPECT_EQ(in_use(kFrListsInUse), lists - 1);
  EXPECT_EQ(in_use(kFrNodesInUse), nodes - 1);
  frFontListRelease(l);  // a second release returns nothing twice
  EXPECT_EQ(in_use(kFrListsInUse), lists - 1);
}

TEST_F(Draw, TheFontManTaskEvictsRastersNoListHoldsAndTheyDecodeAnew) {
  const GuestAddress l = list("AB", 0, 255);
  frFontDrawList(l);
  const GuestAddress e = frFontRasterFindEntry(frFontGlyphIndex('A', 0), 0);
  ASSERT_NE(e, 0u);
  // While the list holds the glyphs the sweeps keep them.
  for (int i = 0; i < 3; ++i) frFontUpdateFontManTask(nullptr);
  ASSERT_NE(frFontRasterFindEntry(frFontGlyphIndex('A', 0), 0), 0u);
  frFontListRelease(l);
  EXPECT_EQ(qz_guest_read32(kFrGlyphRecords), 0u);
  frFontUpdateFontManTask(nullptr);
  frFontUpdateFontManTask(nullptr);
  EXPECT_EQ(frFontRasterFindEntry(frFontGlyphIndex('A', 0), 0), 0u);
  // Drawn again: decoded anew into a fresh entry.
  qz_guest_write32(kFrDecodeCount, 0);
  gDrawn.clear();
  EXPECT_EQ(frFontDrawText(0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 0, 0, qz_guest_ptr<char>(text("A")), 0), 0);
  EXPECT_EQ(qz_guest_read32(kFrDecodeCount), 512u);
  EXPECT_EQ(gDrawn.size(), 1u);
  EXPECT_NE(frFontRasterFindEntry(frFontGlyphIndex('A', 0), 0), 0u);
}

}  // namespace
