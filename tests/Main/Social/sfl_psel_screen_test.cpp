// Semblan selection screen over the game data store and recording stand-ins for the pad, the
// sound, the message window, the Semblan preview and the text lists: opening over the incoming
// and stock Semblans, the release question answered yes and no, the preview with its moves and
// exits, the cursor reset after a release, the close after its animation, and the draw's thumb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_psel.h"

namespace sfl_psel_screen_test {
namespace {

constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kOverlay = 0x1C80000;

struct Rec {
  std::vector<std::string> log;
  HPadRecord pad{};
  int32_t windowOpen = 0, latch = 0, choice = 0, loading = 0, fading = 0;
  GuestAddress nextText = 0x1D00000;
  int triangles = 0;
} gRec;

SflPselWork* work() { return qz_guest_ptr<SflPselWork>(kWork); }
void note(const std::string& s) { gRec.log.push_back(s); }
std::string n(int64_t v) { return std::to_string(v); }

SflPselCalls make_calls() {
  SflPselCalls c{};
  c.pad = []() -> const HPadRecord* { return &gRec.pad; };
  c.cue = [](int32_t k) { note("cue " + n(k)); };
  c.window_message = [](int32_t m) {
    note("message " + n(m));
    gRec.windowOpen = 1;
    return 1;
  };
  c.window_choice = [](int32_t m) {
    note("choice " + n(m));
    return 1;
  };
  c.window_update = [](int32_t) { gRec.windowOpen = 0; };
  c.window_state = [] { return gRec.windowOpen; };
  c.window_close = [](int32_t k) {
    note("close " + n(k));
    return 1;
  };
  c.window_latch = [] { return gRec.latch; };
  c.window_get_choice = [] { return gRec.choice; };
  c.window_string = [](int32_t slot, const char*) { note("string " + n(slot)); };
  c.preview_load = [](int32_t id) { note("preview load " + n(id)); };
  c.preview_loading = [] { return gRec.loading; };
  c.preview_fading = [] { return gRec.fading; };
  c.preview_exit = [] { note("preview exit"); };
  c.preview_set = [](int32_t id) { note("preview set " + n(id)); };
  c.preview_destroy = [] { note("preview destroy"); };
  c.list_update = bpListUpdate;
  c.text_create = [](const char*, uint8_t, uint8_t) {
    gRec.nextText += 0x100;
    return gRec.nextText;
  };
  c.text_position = [](GuestAddress, int32_t, int32_t) {};
  c.text_color = [](GuestAddress, uint32_t) {};
  c.text_depth = [](GuestAddress, float) {};
  c.text_draw = [](GuestAddress, int32_t) { return 0; };
  c.text_release = [](GuestAddress) -> GuestAddress {
    note("text release");
    return 0;
  };
  c.font_set = [](uint16_t) -> uint16_t { return 0; };
  c.font_clear = [](uint16_t) -> uint16_t { return 0; };
  c.render_state = [](uint32_t, uint32_t) {};
  c.gs_state = [](int32_t, uint32_t) { return 0; };
  c.triangle = [](SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t) { ++gRec.triangles; };
  return c;
}
const SflPselCalls kCalls = make_calls();

// The overlay's draw goes nowhere.
const SflPselOverlayCalls kOverlayCalls = {[](uint32_t, uint32_t) {}, [](int32_t, uint32_t) { return 0; },
                                           [](SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t) {}};

class SflPselScreen : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    gRec = Rec{};
    std::memset(qz_g2h(kWork), 0, sizeof(SflPselWork));
    std::memset(qz_g2h(kOverlay), 0, sizeof(SflPselOverlayWork));
    std::memcpy(savedPads_, qz_g2h(kwln::kPads), sizeof savedPads_);
    std::memset(qz_g2h(kwln::kPads), 0, sizeof savedPads_);
    sflPselUseCalls(&kCalls);
    sflPselOverlayUseCalls(&kOverlayCalls);
    sflPselInit(work());
    sflPselOverlayInit(qz_g2h(kOverlay));
  }
  void TearDown() override {
    sflPselShutdown();
    sflPselOverlayShutdown();
    sflPselOverlayUseCalls(nullptr);
    sflPselUseCalls(nullptr);
    std::memcpy(qz_g2h(kwln::kPads), savedPads_, sizeof savedPads_);
    DatTest::TearDown();
  }
  uint8_t savedPads_[kwln::kPadRecordSize] = {};
  // The stock: ids by slot (slot 0 equipped), capacity 4 unless more are held.
  static void stock(std::vector<uint16_t> ids, int equipped = 0) {
    for (size_t i = 0; i < ids.size(); ++i) {
      DatSemblan& s = datGameData().stock[i];
      s.flags = 1;
      s.id = ids[i];
      s.level = static_cast<uint8_t>(20 + i);
    }
    datGameData().equippedStockSlot = static_cast<int16_t>(equipped);
  }
  // One update with `repeat` in the pad's repeat word (the list cursor reads the game's pads).
  static void frame(uint16_t repeat = 0) {
    gRec.pad.repeat = repeat;
    qz_guest_ptr<HPadRecord>(kwln::kPads)->repeat = repeat;
    sflPselUpdate();
    gRec.pad.repeat = 0;
    qz_guest_ptr<HPadRecord>(kwln::kPads)->repeat = 0;
  }
  static std::vector<int> order() {
    return {work()->order, work()->order + work()->displayCount};
  }
};

TEST_F(SflPselScreen, OpeningListsTheIncomingSemblansFirstThenTheStockWithoutTheEquippedOne) {
  stock({5, 11, 12, 13}, 1);  // 11 is equipped
  sflPselAddIncomingSemblan(46);
  sflPselAddIncomingSemblan(47);
  sflPselOpen();
  const SflPselWork* w = work();
  ASSERT_EQ(w->entryCount, 5);
  const uint16_t ids[5] = {46, 47, 5, 12, 13};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w->entries[i].semblanId, ids[i]) << i;
  EXPECT_EQ(w->entries[2].flags, 0u);
  EXPECT_EQ(w->entries[2].level, 20);
  EXPECT_EQ(w->entries[3].level, 22);
  EXPECT_EQ(w->capacity, 4);
  EXPECT_EQ(w->displayCount, 5);
  EXPECT_EQ(w->visibleRows, 5);
  EXPECT_EQ(w->list.flags, 4u);
  EXPECT_EQ(w->list.rowCount, 5);
  EXPECT_EQ(w->flags & (kSflPselOpen | kSflPselRunning | kSflPselListFade),
            kSflPselOpen | kSflPselRunning | kSflPselListFade);
  EXPECT_EQ(func_002168a0(), static_cast<int32_t>(kSflPselRunning));
  EXPECT_TRUE(qz_guest_ptr<SflPselOverlayWork>(kOverlay)->flags & kSflPselOverlayActive);
  EXPECT_NE(w->rows[4].text, 0u);
  EXPECT_EQ(w->rows[5].text, 0u);
}

TEST_F(SflPselScreen, ReleasingUntilTheKeptCountFitsClosesTheOverlayAndReportsTheResults) {
  stock({5, 11, 12, 13});
  sflPselAddIncomingSemblan(46);
  sflPselOpen();  // 4 listed + the equipped one = 5 against a capacity of 4
  for (int i = 0; i < 6; ++i) frame();  // the list fades in
  EXPECT_FALSE(work()->flags & kSflPselListFade);
  // Down to the second position (11), then release it.
  frame(kPadDown);
  EXPECT_EQ(work()->list.cursor, 1);
  gRec.log.clear();
  frame(kPadCross);
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"message 46", "choice 48", "cue 1"}));
  EXPECT_EQ(work()->state, 1);
  EXPECT_EQ(work()->promptEntry, 1);
  EXPECT_TRUE(work()->flags & kSflPselPromptRow);
  frame();  // the window's message is done
  EXPECT_EQ(work()->state, 2);
  gRec.latch = 1;
  frame();
  EXPECT_EQ(work()->state, 2);  // the choice is being latched
  gRec.latch = 0;
  gRec.choice = 0;  // yes
  gRec.log.clear();
  frame();
  EXPECT_EQ(work()->state, 3);
  EXPECT_EQ(order(), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(work()->list.cursor, 0);  // the cursor and scroll go back to the top
  EXPECT_EQ(work()->list.top, 0);
  EXPECT_EQ(work()->visibleRows, 3);
  EXPECT_EQ(work()->entries[1].flags, kSflPselReleased);
  frame();  // message 47 closes: 3 + 1 = the capacity
  EXPECT_EQ(work()->state, 6);
  int frames = 0;
  while (func_002168a0() && frames < 40) {
    frame();
    ++frames;
  }
  EXPECT_EQ(frames, 11);  // the running bit clears only after the closing animation
  EXPECT_EQ(work()->state, 5);
  int16_t ids[20] = {};
  int32_t count = 0;
  func_002174d0(ids, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], 11);
  func_00217410(ids, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], 46);
  sflPselClose();
  EXPECT_EQ(work()->flags & kSflPselOpen, 0u);
  EXPECT_FALSE(qz_guest_ptr<SflPselOverlayWork>(kOverlay)->flags & kSflPselOverlayActive);
}

TEST_F(SflPselScreen, AnsweringNoKeepsEveryEntryAndFadesTheListBackIn) {
  stock({5, 11, 12, 13});
  sflPselAddIncomingSemblan(46);
  sflPselOpen();
  for (int i = 0; i < 6; ++i) frame();
  frame(kPadCross);
  frame();
  gRec.choice = 1;  // no
  gRec.log.clear();
  frame();
  EXPECT_EQ(gRec.log.front(), "close 0");
  EXPECT_EQ(work()->state, 0);
  EXPECT_EQ(work()->displayCount, 4);
  EXPECT_EQ(work()->listFadeDirection, 1);
  EXPECT_TRUE(work()->flags & kSflPselListFade);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(work()->flags & kSflPselPromptRow);  // the prompt row faded out and went
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FLOAT_EQ(work()->listFade, 1.0f);
}

TEST_F(SflPselScreen, ThePreviewMovesWithTheShouldersAndReturnsTwoFramesAfterCircleOrAsksAfterCross) {
  stock({5, 11, 12, 13});
  sflPselAddIncomingSemblan(46);
  sflPselOpen();
  for (int i = 0; i < 6; ++i) frame();
  gRec.log.clear();
  frame(kPadSquare);
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"cue 1", "preview load 46"}));
  EXPECT_EQ(work()->subState, 1);
  gRec.loading = 1;
  frame(kPadR1);
  EXPECT_EQ(work()->list.cursor, 0);  // nothing while the panel loads
  gRec.loading = 0;
  gRec.log.clear();
  frame(kPadL1);  // from the first to the last
  EXPECT_EQ(work()->list.cursor, 3);
  EXPECT_NE(std::find(gRec.log.begin(), gRec.log.end(), "preview set 13"), gRec.log.end());
  frame(kPadR1);  // from the last to the first
  EXPECT_EQ(work()->list.cursor, 0);
  gRec.log.clear();
  frame(kPadCircle);
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"cue 2", "preview exit"}));
  gRec.fading = 1;
  frame();
  EXPECT_EQ(work()->subState, 2);
  gRec.fading = 0;
  frame();
  EXPECT_EQ(work()->subState, 3);
  frame();
  frame();
  EXPECT_EQ(work()->subState, 0);
  // Cross leaves the preview for the question about the Semblan shown.
  frame(kPadSquare);
  frame(kPadR1);
  gRec.log.clear();
  frame(kPadCross);
  frame();
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"preview exit", "preview destroy", "message 46",
                                                 "choice 48", "cue 1"}));
  EXPECT_EQ(work()->promptEntry, 1);
  EXPECT_EQ(work()->state, 1);
}

TEST_F(SflPselScreen, TheScrollThumbIsDrawnOnlyWithNineOrMoreListPositions) {
  stock({5, 11, 12, 13, 14, 15, 16, 17});
  datGameData().flags[144] = 0x4;  // capacity 12
  sflPselOpen();  // 7 positions
  sflPselDraw();
  const int few = gRec.triangles;
  sflPselShutdown();
  std::memset(qz_g2h(kWork), 0, sizeof(SflPselWork));
  sflPselInit(work());
  sflPselAddIncomingSemblan(46);
  sflPselAddIncomingSemblan(47);
  sflPselOpen();  // 9 positions, 8 rows shown
  EXPECT_EQ(work()->visibleRows, 8);
  gRec.triangles = 0;
  sflPselDraw();
  // One more row of eight quads (three caps, marker, arcana, label and two level digits for a stock
  // row; one digit and the badge for an incoming one), the thumb, and a second count digit (10).
  EXPECT_EQ(gRec.triangles - few, 2 * 8 + 2 + 2);
}

}  // namespace
}  // namespace sfl_psel_screen_test
