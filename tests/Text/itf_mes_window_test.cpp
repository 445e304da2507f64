// Message window types and frames through a handle: the type change, a frame that closes and
// opens anew for the next request, the assist preset without input or marker, frames not drawn.
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "mes_fixture.h"

namespace {

using mestest::gW;
using mestest::tag;

class Window : public mestest::Mes {
 protected:
  void SetUp() override {
    Mes::SetUp();
    h_ = open_pages({"AB" + tag(0x04)});
  }
  ItfMesObject* o() const { return itfMesMngObject(h_); }
  void request() {
    printed([&] { itfMesMngRequestMessage(h_, 0, 0); });
  }
  int32_t h_ = -1;
};

TEST_F(Window, TheTypeChangeKeepsAnUnchangedWindowAndWaitsForItsFrame) {
  EXPECT_EQ(printed([&] { itfMesMngChangeWindowType(h_, 4, 0); }), "itfMesMngChangeWindowType() type=4\n");
  o()->flags |= 0x200000;
  request();
  ASSERT_NE(o()->windowFrame, 0u);
  EXPECT_EQ(o()->flags & 0x300, 0x100u);  // opening
  const GuestAddress frame = o()->windowFrame;
  EXPECT_EQ(printed([&] { itfMesMngChangeWindowType(h_, 6, 0); }), "");  // ignored while opening
  EXPECT_EQ(o()->windowType, 4);
  printed([] {
    for (int i = 0; i < 8; ++i) Window::frame();
  });
  EXPECT_EQ(o()->flags & 0x300, 0x200u);
  EXPECT_EQ(printed([&] { itfMesMngChangeWindowType(h_, 4, 0); }), "");  // same type and alpha: nothing
  EXPECT_EQ(o()->windowFrame, frame);
}

TEST_F(Window, ARequestOnAClosingFrameReusesItsPanelAndWaitsForIt) {
  gW.flags.insert(388);
  h_ = open_pages({tag(0x48, {5}) + "AB" + tag(0x04)});
  printed([&] {
    itfMesMngApplyWindowPreset(h_, 4);
    o()->flags |= 0x200000;
    itfMesMngRequestMessage(h_, 0, 0);
    for (int i = 0; i < 8; ++i) frame();
    itfMesMngCloseWindow(h_);
    frame();
  });
  EXPECT_EQ(o()->flags & 0x300, 0x300u);  // closing
  const GuestAddress panel = o()->windowFrame;
  gW.voices.clear();
  printed([&] {
    o()->flags |= 0x200000;
    itfMesMngRequestMessage(h_, 0, 0);
  });
  EXPECT_EQ(o()->windowFrame, panel);
  EXPECT_EQ(o()->flags & 0x300, 0x100u);
  EXPECT_EQ(itfPnlSteps(panel)->frames, 0);  // its reset step ran
  int32_t frames = 0;
  printed([&] {
    while ((o()->flags & 7) == 2 && frames < 20) frame(), ++frames;
  });
  EXPECT_EQ(frames, 6);
  EXPECT_EQ(gW.voices, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{2, 2, 5}}));
}

TEST_F(Window, TheAssistPresetsNoInputWindowShowsNoMarker) {
  // The preset sets no input and no marker; the page's own tags then rule input (the page
  // builder sets or clears no input per page): with the timed auto-advance tag confirm presses
  // neither skip nor turn the page, which turns by itself once its wait has run out.
  h_ = open_pages({"AB" + tag(0x46, {4}) + tag(0x04)});
  printed([&] { itfMesMngApplyWindowPreset(h_, 5); });
  EXPECT_EQ(o()->windowType, 5);
  EXPECT_EQ(o()->textX, 1936);
  EXPECT_EQ(o()->flags & 0x4100000, 0x4100000u);
  request();
  EXPECT_EQ(o()->flags & 0xC000000, 0xC000000u);
  int32_t frames = 0;
  bool markerShown = false;
  printed([&] {
    while (o()->rowState == 1 && frames < 30) Window::frame(0x40), markerShown |= o()->markerBits != 0, ++frames;
  });
  EXPECT_EQ(o()->rowState, 255);
  EXPECT_GE(frames, 4);  // the wait of four frames ran out; confirm presses did not cut it short
  EXPECT_FALSE(markerShown);
  EXPECT_TRUE(gW.sprites.empty());
  // A page without auto-advance tags clears no input again.
  h_ = open_pages({"AB" + tag(0x04)});
  printed([&] { itfMesMngApplyWindowPreset(h_, 5); });
  request();
  EXPECT_EQ(o()->flags & 0x4000000, 0u);
}

// The script's assist messages (commands 38 and 39): the window preset, the placement from the
// tag argument store, the page list's style and the row states that end them.
class AssistCommand : public Window {
 protected:
  static constexpr GuestAddress kScript = 0x1B00000;
  void script(int32_t record) {
    auto* r = qz_guest_ptr<ScrProcessRecord>(kScript);
    std::memset(r, 0, sizeof *r);
    r->mesHandle = h_;
    r->depth = 1;
    r->types[0] = kScrTypeInt;
    r->values[0] = record;
    qz_guest_write32(kScrCurrentScript, kScript);
  }
  void TearDown() override {
    qz_guest_write32(kScrCurrentScript, 0);
    Window::TearDown();
  }
  const ItfPnl* frame_panel() const { return qz_guest_ptr<ItfPnl>(o()->windowFrame); }
  // The page list's reveal mode and its first glyph's style slot and palette.
  std::tuple<int, int, int> page_style() const {
    const FrTextList* page = frList(o()->pageList);
    const FrGlyphNode* g = frNode(frList(page->head)->first);
    return {page->speed, g->slot, g->palette};
  }
};

TEST_F(AssistCommand, CommandThirtyEightPlacesAWindowOfGivenSizeCentredAndEndsInTwoSteps) {
  // Arguments: x and y "centred", 200 pixels wide, two rows.
  h_ = open_pages({tag(0x42, {0xFFFF, 0xFFFF}) + tag(0x43, {200, 2}) + "AB" + tag(0x04)});
  script(0);
  printed([] { EXPECT_EQ(FUN_003a2260(), 0); });
  EXPECT_EQ(o()->windowType, 6);
  EXPECT_NE(o()->flags & 0x200000, 0u);
  EXPECT_EQ(o()->rowState, 1);
  EXPECT_EQ(o()->textX, (320 - 100) * 16);
  EXPECT_EQ(o()->textY, (224 - 25) * 8);
  ASSERT_NE(o()->windowFrame, 0u);
  EXPECT_EQ(std::tuple(frame_panel()->x0, frame_panel()->y0, frame_panel()->x1, frame_panel()->y1),
            std::tuple(220 * 16, 199 * 8, 200 * 16, 2 * 200));
  EXPECT_EQ(page_style(), std::tuple(32, 0, 0));
  // Finished: closes and waits; once the frame is gone the window is back to its creation layout.
  o()->rowState = 255;
  EXPECT_EQ(printed([] { EXPECT_EQ(FUN_003a2260(), 0); }), "");
  EXPECT_EQ(o()->rowState, 254);
  EXPECT_EQ(o()->pageList, 0u);
  printed([] {
    for (int i = 0; i < 12; ++i) Window::frame();
  });
  EXPECT_EQ(o()->flags & 0x300, 0u);
  printed([] { EXPECT_EQ(FUN_003a2260(), 1); });
  EXPECT_EQ(o()->rowState, 0);
  EXPECT_EQ(o()->windowType, 4);
  EXPECT_EQ(std::tuple(o()->textX, o()->textY, o()->labelX, o()->labelY), std::tuple(864, 2840, 656, 2632));
  EXPECT_EQ(o()->flags & 0x400000, 0u);
  // A record the file does not have: the command is done at once.
  script(9);
  printed([] { EXPECT_EQ(FUN_003a2260(), 1); });
}

TEST_F(AssistCommand, CommandThirtyNineTakesThePresetLayoutWithoutAWidth) {
  // Argument 2 "none": the layout of preset row 1 (a frame 78 high).
  h_ = open_pages({tag(0x43, {0xFFFF, 1}) + "AB" + tag(0x04)});
  script(0);
  printed([] { EXPECT_EQ(FUN_003a2440(), 0); });
  EXPECT_EQ(o()->windowType, 7);
  EXPECT_EQ(std::tuple(o()->textX, o()->textY), std::tuple(1232, 1248));
  EXPECT_EQ(std::tuple(frame_panel()->x0, frame_panel()->y0, frame_panel()->x1, frame_panel()->y1),
            std::tuple(0, 1032, 10240, 8 * 78));
  EXPECT_EQ(std::tuple(int(o()->markerX), int(o()->markerY)), std::tuple(596, 78 + 113));
  EXPECT_EQ(page_style(), std::tuple(32, 1, 5));
  o()->rowState = 1;
  printed([] { EXPECT_EQ(FUN_003a2440(), 0); });  // still showing
  o()->rowState = 255;
  printed([] { EXPECT_EQ(FUN_003a2440(), 1); });
  EXPECT_EQ(o()->rowState, 0);
}

TEST_F(Window, FramesNotDrawnLeaveTheText) {
  printed([&] { itfMesMngApplyWindowPreset(h_, 4); });
  o()->flags |= 0x200000 | 0x80000;
  request();
  printed([] {
    for (int i = 0; i < 8; ++i) Window::frame();
  });
  EXPECT_TRUE(gW.panelDraws.empty());
  EXPECT_FALSE(fonttest::gDrawn.empty());
  o()->flags &= ~0x80000u;
  Window::frame();
  EXPECT_EQ(gW.panelDraws.size(), 1u);
}

}  // namespace
