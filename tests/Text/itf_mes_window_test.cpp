// Message window types and frames through a handle: the type change, a frame that closes and
// opens anew for the next request, the assist preset without input or marker, frames not drawn.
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
  printed([&] { itfMesMngApplyWindowPreset(h_, 5); });
  EXPECT_EQ(o()->windowType, 5);
  EXPECT_EQ(o()->textX, 1936);
  EXPECT_EQ(o()->flags & 0x4100000, 0x4100000u);
  request();
  o()->flags |= 0x4000000;  // the page builder clears it for a page without auto-advance tags
  printed([] {
    for (int i = 0; i < 10; ++i) Window::frame(0x40);
  });
  EXPECT_EQ(o()->rowState, 1);
  EXPECT_EQ(o()->markerBits, 0);
  EXPECT_TRUE(gW.sprites.empty());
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
