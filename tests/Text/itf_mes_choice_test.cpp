// Message choices through a handle: the rows of window type 4 by visible count, hidden options
// from the mask and from option conditions, moving, wrapping and confirming, bound buttons, and a
// selection whose options are all hidden.
#include "mes_fixture.h"

namespace {

using mestest::gW;
using mestest::tag;

// Pad bits 6 and 14, the same numbering that the button binding test uses.
constexpr uint16_t kConfirm = 0x40, kDown = 0x4000;

// Opens one handle on two selections: record 0 has four plain options, and in record 1 the second
// option starts with a condition tag. The helpers run calls inside printed, which also returns
// their output for the tests that compare it.
class Choices : public mestest::Mes {
 protected:
  void SetUp() override {
    Mes::SetUp();
    bmdbuild::Spec spec;
    spec.records.push_back({1, 0xFFFF, {"Ka", "Kb", "Kc", "Kd"}});
    spec.records.push_back({1, 0xFFFF, {"Ya", tag(0x40, {0, 10}) + "Yb", "Yc"}});
    h_ = open(spec);
    printed([&] { itfMesMngApplyWindowPreset(h_, 4); });
  }
  ItfMesObject* o() const { return itfMesMngObject(h_); }
  // The mask has to be set first, because opening the choice lays out its rows from it.
  void open_choice(int32_t record, uint32_t mask = 0) {
    itfMesMngSetChoiceHiddenMask(h_, mask);
    printed([&] { itfMesMngOpenChoice(h_, record); });
  }
  // Frames until the choice waits for input (at most 40).
  void until_waiting() {
    printed([&] {
      // Waiting shows as 0x20 alone among the bits of 0x38. The limit of 40 frames turns a choice
      // that never gets there into a failed check instead of an endless loop.
      for (int i = 0; i < 40 && (o()->flags & 0x38) != 0x20; ++i) frame();
    });
  }
  std::vector<int32_t> row_ys() const {
    std::vector<int32_t> v;
    for (GuestAddress a = frList(o()->choiceList)->head; a; a = frList(a)->next) v.push_back(frList(a)->y);
    return v;
  }
  int32_t h_ = -1;
};

// Rows lie 8 x s apart: s = 25 gives 200 for three or four rows and s = 37 gives 296 for two, as
// in 2072 to 2368. Fewer rows also start lower.
TEST_F(Choices, RowsOfTheDialogueWindowByVisibleCount) {
  const struct {
    uint32_t mask;
    std::vector<int32_t> ys;
  } cases[] = {
      {0, {1928, 2128, 2328, 2528}},
      {0b1000, {2024, 2224, 2424}},  // s = 25
      {0b1100, {2072, 2368}},        // s = 37
  };
  for (const auto& c : cases) {
    open_choice(0, c.mask);
    EXPECT_EQ(row_ys(), c.ys) << c.mask;
    EXPECT_EQ(o()->visibleOptions, int16_t(c.ys.size()));
    EXPECT_EQ(frList(frList(o()->choiceList)->head)->x, 3824);
    ASSERT_NE(o()->choiceFrame, 0u);
    EXPECT_EQ(itfPnl(o()->choiceFrame)->kind, 11);
    EXPECT_EQ(itfPnl(o()->choiceFrame)->y1, 200 * int32_t(c.ys.size()) + 2128);
    printed([&] { itfMesMngClearChoice(h_); });
  }
}

TEST_F(Choices, ConfirmingTheSecondVisibleRowUnderAMaskGivesItsOption) {
  // Mask bits 0 and 2 hide Ka and Kc, so the visible rows 0 and 1 are options 1 and 3.
  open_choice(0, 0b0101);
  EXPECT_EQ(codes(o()->choiceList), ascii("KbKd"));
  until_waiting();
  ASSERT_EQ(o()->flags & 0x38, 0x20u);
  EXPECT_EQ(o()->choiceCursor, 0);
  EXPECT_EQ(o()->markerBits, 2);
  printed([] { frame(kDown, kDown, kDown); });
  EXPECT_EQ(o()->choiceCursor, 1);
  EXPECT_EQ(printed([] { frame(kConfirm); }), "ok button push\n");
  EXPECT_EQ(o()->choiceState, 3);
  // The cursor changes meaning here: until the confirm it counts visible rows, afterwards it holds
  // the option's number, so row 1 becomes 3. Callers read that number even after the choice has
  // closed.
  EXPECT_EQ(o()->choiceCursor, 3);
  // One cue for the move and another for the confirm, told apart by the last value.
  EXPECT_EQ(gW.cues, (std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>{{0, 0, 0, 0}, {0, 0, 0, 1}}));
  printed([] {
    for (int i = 0; i < 12; ++i) frame();
  });
  EXPECT_EQ(o()->choiceState, -1);
  EXPECT_EQ(itfMesMngGetChoiceCursor(h_), 3);
}

TEST_F(Choices, HoldingDownAtTheLastRowStaysAndAPressWraps) {
  open_choice(0);
  until_waiting();
  // Three separate presses take the cursor from row 0 to row 3. The first argument of frame holds
  // new presses, and a wrap needs one there.
  printed([] {
    for (int i = 0; i < 3; ++i) frame(kDown, kDown, kDown);
  });
  EXPECT_EQ(o()->choiceCursor, 3);
  printed([] { frame(0, kDown, kDown); });  // auto-repeat at the bottom: no wrap
  EXPECT_EQ(o()->choiceCursor, 3);
  printed([] { frame(kDown, kDown, kDown); });
  EXPECT_EQ(o()->choiceCursor, 0);
  // The cursor bar's halves follow the row.
  gW.sprites.clear();
  printed([] { frame(); });
  ASSERT_GE(gW.sprites.size(), 2u);
  EXPECT_EQ(gW.sprites[0].frame, 18);
  EXPECT_FLOAT_EQ(gW.sprites[0].x, 225.0f);
  // Sprites use screen units, 8 position units each: row 0 at 1928 is 241, plus 2.
  EXPECT_FLOAT_EQ(gW.sprites[0].y, 1928 / 8 + 2);
  EXPECT_EQ(gW.sprites[0].transparency, 0);
  EXPECT_EQ(gW.sprites[1].frame, 19);
}

TEST_F(Choices, BoundButtons) {
  // Button 6, the confirm bit, is stored as 5, so the later call for button 5 finds this same
  // entry.
  itfMesMngBindChoiceButton(h_, 6, 2);
  EXPECT_EQ(o()->boundButtons, 1);
  EXPECT_EQ(o()->buttons[0][0], 5);
  // Buttons 12 and 14 are refused, 14 being the bit that moves the cursor down.
  itfMesMngBindChoiceButton(h_, 12, 1);
  itfMesMngBindChoiceButton(h_, 14, 1);
  EXPECT_EQ(o()->boundButtons, 1);
  itfMesMngBindChoiceButton(h_, 5, 3);  // the same button takes the new option
  EXPECT_EQ(o()->boundButtons, 1);
  EXPECT_EQ(o()->buttons[0][1], 3);
  // One entry is taken already, so of these fifteen buttons fourteen fit.
  for (int16_t b : {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 13, 15, 16, 17, 18}) itfMesMngBindChoiceButton(h_, b, 0);
  EXPECT_EQ(o()->boundButtons, 15);
  EXPECT_EQ(o()->buttons[14][0], 17);  // the sixteenth distinct button (18) was refused
  // A bound button decides at once.
  open_choice(0);
  until_waiting();
  printed([] { frame(1u << 5); });
  EXPECT_EQ(o()->choiceState, 3);
  EXPECT_EQ(o()->choiceCursor, 3);
}

TEST_F(Choices, AnOptionConditionHidesWhileAcademicsAreLow) {
  // The tag's second argument, 10, is the threshold: 9 hides option 1 by setting bit 1 of the
  // mask, and exactly 10 shows it.
  gW.academic = 9;
  open_choice(1);
  EXPECT_EQ(o()->hiddenMask, 0b010u);
  EXPECT_EQ(codes(o()->choiceList), ascii("YaYc"));
  printed([&] { itfMesMngClearChoice(h_); });
  gW.academic = 10;
  open_choice(1);
  EXPECT_EQ(o()->hiddenMask, 0u);
  EXPECT_EQ(o()->visibleOptions, 3);
}

TEST_F(Choices, EveryOptionHiddenDecidesOptionThirtyTwo) {
  open_choice(0, 0b1111);
  EXPECT_EQ(o()->choiceState, -1);
  // Options are numbered 0 to 31, so 32 cannot be mistaken for a real choice.
  EXPECT_EQ(itfMesMngGetChoiceCursor(h_), 32);
  EXPECT_EQ(o()->choiceList, 0u);
  EXPECT_EQ(itfMesChoiceRowStep(0), 0);
  EXPECT_EQ(itfMesChoiceRowStep(3), 25);
  EXPECT_EQ(itfMesChoiceRowStep(2), 37);
}

TEST_F(Choices, TheCursorColumnOfWindowTypeThree) {
  printed([&] { itfMesMngChangeWindowType(h_, 3, 0); });
  open_choice(0);
  EXPECT_EQ(itfPnl(o()->choiceFrame)->kind, 9);
  // Sets the cursor state by hand, so the draw task has a cursor to draw without any frames of
  // input first.
  o()->markerBits = 2;
  o()->drawnCursor = 1;
  const std::string out = printed([] { itfMesMngDrawTask(nullptr); });
  EXPECT_NE(out.find("itfMesManager drawCursolVist\n"), std::string::npos) << out;
  EXPECT_GT(o()->widestRow, 0);
}

// Window type 3 centres the rows on x = 4,096 and frames them with a kind 9 panel; the game's
// modules make that frame again at its guest address, replacing the panel.
TEST_F(Choices, TheFrameOfWindowTypeThreeAndItsGuestEntry) {
  printed([&] { itfMesMngChangeWindowType(h_, 3, 0); });
  open_choice(0, 0b0010);
  ASSERT_EQ(o()->visibleOptions, 3);
  // Half the width of the rows. The frame reaches 512 beyond the text on both sides of 4096, which
  // gives 3584 - w and 4608 + w.
  const int32_t w = itfMesListWidth(o()->choiceList) / 2;
  ASSERT_GT(w, 0);
  auto check = [&](const char* when) {
    ASSERT_NE(o()->choiceFrame, 0u) << when;
    const ItfPnl& p = *itfPnl(o()->choiceFrame);
    EXPECT_EQ(p.kind, 9) << when;
    EXPECT_EQ(p.x0, 3584 - w) << when;
    EXPECT_EQ(p.y0, 1072) << when;
    EXPECT_EQ(p.x1, 4608 + w) << when;
    EXPECT_EQ(p.y1, 200 * 3 + 1328) << when;
    EXPECT_EQ(p.depth, o()->depth) << when;
  };
  check("opened");
  // Calls by guest address, with "vi" for no result and one integer, the object's address. The
  // same checks must then hold for the replaced panel.
  printed([&] { qz_fn_call_target<void(GuestAddress)>(0x3A3530, qz_fn_sig_parse("vi"))(itfMesAddr(o())); });
  check("made again");
  EXPECT_EQ(itfMesListWidth(o()->choiceList) / 2, w);  // centring again moves no row's width
}

}  // namespace
