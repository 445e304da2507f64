// Message pages through a manager handle: the reveal over frames, confirm, skip and the no-input
// flags turning pages, the speaker label's placement and frame, the voice held until the window
// has opened, and a record without pages.
#include "Text/fr_text_list.h"
#include "Text/text.h"
#include "mes_fixture.h"

#include <cstring>

namespace {

using mestest::gW;
using mestest::tag;

constexpr uint16_t kConfirm = 0x40, kSkip = 0x10;
constexpr GuestAddress kStyleText = 0x1C00000;

class Pages : public mestest::Mes {
 protected:
  int32_t request(const std::vector<std::string>& pages, uint32_t flags = 0, uint16_t speaker = 0xFFFF) {
    h_ = open_pages(pages, speaker);
    out_ = printed([&] {
      itfMesMngApplyWindowPreset(h_, 4);
      itfMesMngSetFlagBits(h_, flags);
      result_ = itfMesMngRequestMessage(h_, 0, 0);
    });
    return result_;
  }
  ItfMesObject* o() const { return itfMesMngObject(h_); }
  uint32_t page_state() const { return o()->flags & 7; }
  // Frames without input until the page is complete; how many it took (at most 60).
  int32_t until_complete() {
    int32_t n = 0;
    while (page_state() != 4 && n < 60) frame(), ++n;
    return n;
  }
  std::vector<uint32_t> intensities() const {
    std::vector<uint32_t> v;
    for (GuestAddress a = frList(o()->pageList)->head; a; a = frList(a)->next)
      for (GuestAddress n = frList(a)->first; n; n = frNode(n)->next) v.push_back(frNode(n)->colour & 0xFF);
    return v;
  }
  int32_t h_ = -1, result_ = 0;
  std::string out_;
};

TEST_F(Pages, APageRevealsOverFramesAndConfirmTurnsThroughTheRecord) {
  ASSERT_EQ(request({tag(0x07, {16}) + "ABCD" + tag(0x04), "EF" + tag(0x04)}), 1);
  EXPECT_EQ(o()->rowState, 1);
  EXPECT_EQ(page_state(), 3u);
  frame();
  EXPECT_FALSE(fonttest::gDrawn.empty());  // glyph quads went to the engine's primitive
  const std::vector<uint32_t> first = intensities();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_GT(first[0], 0u);
  EXPECT_LT(first[0], 255u);
  EXPECT_EQ(first[3], 0u);
  EXPECT_GT(until_complete(), 2);
  EXPECT_EQ(intensities(), std::vector<uint32_t>(4, 255));
  for (int i = 0; i < 10; ++i) frame();  // the end tag waits for input
  EXPECT_EQ(o()->pageIndex, 0);
  EXPECT_EQ(o()->markerBits, 1);
  ASSERT_FALSE(gW.sprites.empty());
  EXPECT_EQ(gW.sprites.back().frame, 16);  // the page marker
  EXPECT_EQ(printed([] { frame(kConfirm); }), "push kai page button!!\n");
  EXPECT_EQ(o()->pageIndex, 1);
  EXPECT_EQ(gW.stops, std::vector<int32_t>{2});  // the voice stops with the page
  EXPECT_EQ(codes(o()->pageList), ascii("EF"));
  EXPECT_EQ(frList(o()->pageList)->speed, 16);  // the reveal speed carries over
  until_complete();
  EXPECT_EQ(o()->rowState, 1);
  printed([] { frame(kConfirm); });
  EXPECT_EQ(o()->rowState, 255);
}

// Once the page is complete the marker fades out over five frames: step x 255 / 5.
TEST_F(Pages, ThePageMarkerFadesOutOverFiveFramesAfterThePageCompletes) {
  ASSERT_EQ(request({"AB" + tag(0x04)}), 1);
  until_complete();
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    gW.sprites.clear();
    frame();
    for (const auto& sprite : gW.sprites)
      if (sprite.frame == 16) seen.push_back(sprite.transparency);
  }
  EXPECT_EQ(seen, (std::vector<int>{51, 102, 153, 204, 255}));
}

TEST_F(Pages, APageWithoutEndTagAdvancesInTheFirstStepAfterItIsComplete) {
  ASSERT_EQ(request({"AB", "CD" + tag(0x04)}), 1);
  until_complete();
  EXPECT_EQ(o()->pageIndex, 0);
  printed([] { frame(); });
  EXPECT_EQ(o()->pageIndex, 1);
}

TEST_F(Pages, WithoutInputConfirmNeitherSkipsNorTurns) {
  ASSERT_EQ(request({tag(0x07, {16}) + "ABCD" + tag(0x04)}), 1);
  itfMesMngSetFlagBits(h_, 0x4000000);  // the page builder sets or clears it by the page's tags
  frame(kConfirm);
  frame(kConfirm);
  EXPECT_LT(intensities()[3], 255u);  // not skipped
  until_complete();
  for (int i = 0; i < 30; ++i) frame(kConfirm, kSkip);
  EXPECT_EQ(o()->rowState, 1);  // waits for ever without the advance flag
  itfMesMngSetFlagBits(h_, 0x8000000);
  printed([] { frame(); });
  EXPECT_EQ(o()->rowState, 255);  // the wait check reports the page done
}

TEST_F(Pages, ConfirmSkipsTheRevealAfterTheFirstFrame) {
  ASSERT_EQ(request({tag(0x07, {4}) + "ABCD" + tag(0x04)}), 1);
  frame(kConfirm);  // the request's own frame: no skip
  EXPECT_LT(intensities()[3], 255u);
  frame(kConfirm);
  frame();
  EXPECT_EQ(intensities(), std::vector<uint32_t>(4, 255));
  EXPECT_EQ(page_state(), 4u);
}

TEST_F(Pages, HoldingSkipTurnsACompletePageOnTheFifthFrame) {
  ASSERT_EQ(request({"AB" + tag(0x04), "CD" + tag(0x04)}), 1);
  until_complete();
  int32_t frames = 0;
  printed([&] {
    while (o()->pageIndex == 0 && frames < 20) frame(0, kSkip), ++frames;
  });
  EXPECT_EQ(frames, 5);
  // With the skip lock set, holding does nothing.
  qz_guest_write32(kMesSkipLock, 1);
  until_complete();
  for (int i = 0; i < 20; ++i) frame(0, kSkip);
  EXPECT_EQ(o()->pageIndex, 1);
}

TEST_F(Pages, TheSpeakerLabelIsCentredWhenNarrow) {
  bmdbuild::Spec spec;
  spec.speakers = {"Abcde", "Abcdef"};
  spec.records.push_back({0, 0, {"Hi" + tag(0x04)}});
  spec.records.push_back({0, 1, {"Ho" + tag(0x04)}});
  h_ = open(spec);
  printed([&] { itfMesMngRequestMessage(h_, 0, 0); });
  ASSERT_NE(o()->labelList, 0u);
  const int32_t narrow = frFontListRowWidth(0, o()->labelList) / 16;
  ASSERT_LT(narrow, 105);
  EXPECT_EQ(frList(frList(o()->labelList)->head)->x, 1472 - 16 * (narrow / 2));
  EXPECT_EQ(codes(o()->labelList), ascii("Abcde"));
  ASSERT_NE(o()->labelFrame, 0u);
  EXPECT_EQ(itfPnl(o()->labelFrame)->kind, 7);
  EXPECT_EQ(itfPnl(o()->labelFrame)->x0, 656 - 720);
  EXPECT_EQ(o()->flags & 0x3000, 0x1000u);  // fading in
  printed([&] { itfMesMngRequestMessage(h_, 1, 0); });
  ASSERT_GE(frFontListRowWidth(0, o()->labelList) / 16, 105);
  EXPECT_EQ(frList(frList(o()->labelList)->head)->x, 656);
  // The label frame fades in by 32 a frame up to 200.
  for (int i = 0; i < 8; ++i) frame();
  EXPECT_EQ(itfPnl(o()->labelFrame)->alpha, 200);
  EXPECT_EQ(o()->flags & 0x3000, 0x2000u);
}

// The label of a speaker with bit 15 is the text of that variable slot of the requesting object
// (the label lookup once read the speaker-name table at 0x8003, past its end); other ids take the
// table's entry.
TEST_F(Pages, TheLabelOfAVariableSpeakerIsTheSlotsText) {
  bmdbuild::Spec spec;
  spec.speakers = {"Abc", "Def"};
  spec.records.push_back({0, 0x8003, {"Hi" + tag(0x04)}});
  spec.records.push_back({0, 1, {"Ho" + tag(0x04)}});
  h_ = open(spec);
  itfMesMngSetVariableText(h_, 3, "Kei");
  printed([&] { itfMesMngRequestMessage(h_, 0, 0); });
  EXPECT_EQ(o()->speaker, 0x8003);
  EXPECT_EQ(itfMesGetLabelText(o()), o()->slotText[3]);
  EXPECT_EQ(codes(o()->labelList), ascii("Kei"));
  printed([&] { itfMesMngRequestMessage(h_, 1, 0); });
  EXPECT_EQ(codes(o()->labelList), ascii("Def"));
  EXPECT_EQ(std::string(qz_guest_ptr<char>(itfMesGetLabelText(o()))), "Def");
  // The record-table entry of the bound image: 8 bytes per record after the 32-byte header.
  EXPECT_EQ(itfMesRecordEntry(o(), 1), mestest::kImages + 32 + 8);
  EXPECT_EQ(qz_guest_read32(itfMesRecordEntry(o(), 1) + 4), o()->record);
}

// The next page starts in the style the last one ended in: the newest list's mode and the last
// glyph's slot, palette and glyph mode; a chain's first list is its head.
TEST_F(Pages, TheNextPageTakesTheStyleTheBuiltPageEndedIn) {
  uint8_t* bytes = qz_guest_ptr<uint8_t>(kStyleText);
  const GuestAddress text = kStyleText;
  std::memcpy(bytes, "AB", 3);
  const GuestAddress list = frFontBuildTextSimple(0, 0, 2, 3, 0, 7, text, 0);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(itfMesListFirst(list), frList(list)->head);
  EXPECT_EQ(itfMesListFirst(0), 0u);
  uint8_t* style = bytes + 16;
  std::memset(style, 0xEE, 4);
  itfMesRowCaptureStyle(list, qz_h2g(style));
  EXPECT_EQ(style[0], frNode(frList(list)->last)->slot);
  EXPECT_EQ(style[0], 2);
  EXPECT_EQ(style[1], 3);
  EXPECT_EQ(style[2], 0);
  EXPECT_EQ(style[3], frList(list)->speed);
  frFontListRelease(list);
}

TEST_F(Pages, TheFirstPagesVoiceWaitsForTheOpenWindow) {
  gW.flags.insert(388);
  request({tag(0x48, {7}) + "AB" + tag(0x04)}, 0x200000);
  const std::string out = out_;
  EXPECT_NE(out.find("open message request!!\n"), std::string::npos);
  EXPECT_NE(out.find("itfMesMngRequestMessage() type=4 \n"), std::string::npos);
  EXPECT_EQ(page_state(), 2u);
  ASSERT_NE(o()->windowFrame, 0u);
  EXPECT_EQ(itfPnl(o()->windowFrame)->kind, 10);
  EXPECT_TRUE(gW.voices.empty());
  int32_t frames = 0;
  while (gW.voices.empty() && frames < 20) frame(), ++frames;
  EXPECT_EQ(frames, 6);  // the dialogue frame opens in six frames
  EXPECT_EQ(gW.voices, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{2, 2, 7}}));
  EXPECT_EQ(o()->flags & 0x300, 0x200u);
  EXPECT_FALSE(gW.panelDraws.empty());  // the frame went to the kind's draw routine
}

TEST_F(Pages, ARecordWithoutPagesIsNotShown) {
  bmdbuild::Spec spec;
  spec.records.push_back({0, 0xFFFF, {"x"}, 0});
  h_ = open(spec);
  ASSERT_GE(h_, 0);
  EXPECT_EQ(itfMesMngRequestMessage(h_, 0, 0), 0);
  EXPECT_EQ(o()->rowState, 0);
  EXPECT_EQ(itfMesMngRequestMessage(h_, 5, 0), 0);  // no such record
}


// The battle menus' record texts: the first page of a message record as a glyph list at (x, y)
// in pixels, in the style slot and palette, in the colour; FUN_003a52c0 first hands the handle's
// variables to the font's text slots, FUN_003a5540 does not.
TEST_F(Pages, RecordTextsAreTheFirstPageAtThePositionInTheSlotPaletteAndColour) {
  bmdbuild::Spec spec;
  spec.records.push_back({0, 0xFFFF, {"AB", "CD"}});
  spec.records.push_back({1, 0xFFFF, {"Yes", "No"}});
  h_ = open(spec);
  ASSERT_GE(h_, 0);
  itfMesMngSetVariableText(h_, 0, "XY");
  for (const bool variables : {true, false}) {
    SCOPED_TRACE(variables ? "FUN_003a52c0" : "FUN_003a5540");
    qz_guest_write32(kFrTextSlots, 0);
    const GuestAddress list = variables ? FUN_003a52c0(100, 30, 0.0f, int32_t(0x80402010), 2, 6, h_, 0)
                                        : FUN_003a5540(100, 30, 0, int32_t(0x80402010), 2, 6, h_, 0);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(codes(list), ascii("AB")) << "the first page";
    EXPECT_EQ(frList(list)->x, 100 * 16);
    EXPECT_EQ(frList(list)->y, 30 * 8);
    const FrGlyphNode* g = frNode(frList(list)->first);
    EXPECT_EQ(g->colour, 0x80402010u);
    EXPECT_EQ(g->slot, 2);
    EXPECT_EQ(g->palette, 6);
    EXPECT_EQ(qz_guest_read32(kFrTextSlots), variables ? o()->slotText[0] : 0u);
    frFontListRelease(list);
  }
  EXPECT_EQ(FUN_003a5540(100, 30, 0, -1, 2, 6, h_, 1), 0u) << "a selection record has no pages";
  EXPECT_EQ(FUN_003a52c0(100, 30, 0.0f, -1, 2, 6, h_, 7), 0u) << "no such record";
}

TEST_F(Pages, MeasuringGivesTheWidestRowOfAPageInSixteenthsOfAPixel) {
  bmdbuild::Spec spec;
  spec.records.push_back({0, 0xFFFF, {"AB", "ABCD" + tag(0x0F) + "AB", "AB" + tag(0x0F) + "ABCD", ""}});
  spec.records.push_back({1, 0xFFFF, {"Yes", "No"}});
  spec.records.push_back({0, 0xFFFF, {"x"}, 0});
  h_ = open(spec);
  ASSERT_GE(h_, 0);
  const int32_t two = itfMesMngMeasureText(h_, 0, 0);
  EXPECT_GT(two, 0);
  EXPECT_EQ(two % 16, 0);
  EXPECT_EQ(itfMesMngMeasureText(h_, 0, 1), 2 * two);  // the wider row wins, first or last
  EXPECT_EQ(itfMesMngMeasureText(h_, 0, 2), 2 * two);
  EXPECT_EQ(itfMesMngMeasureText(h_, 0, 3), 0);   // an empty page
  EXPECT_EQ(itfMesMngMeasureText(h_, 0, 4), 0);   // past the last page
  EXPECT_EQ(itfMesMngMeasureText(h_, 0, -1), 0);
  EXPECT_EQ(itfMesMngMeasureText(h_, 1, 0), 0);   // a selection record
  EXPECT_EQ(itfMesMngMeasureText(h_, 2, 0), 0);   // a record without pages
  EXPECT_EQ(itfMesMngMeasureText(h_, 3, 0), 0);   // no such record
  EXPECT_EQ(frFontCountRuns(o()->pageList), 0);   // nothing was left built on the handle
  EXPECT_EQ(o()->rowState, 0);
}

}  // namespace
