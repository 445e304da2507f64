// The day-change display: its creation and destroy, the sequence's states update by update (the
// pause, the bars, the fade-in, one scroll step per day, the hold, the condition message, the
// fade-out), and the strip's cells and the year caption by value. The sprite service and the
// condition message are recording stand-ins; the date model is the real one.
#include "Calendar/clnd_day_chg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Calendar/calendar.h"
#include "clnd_display_standin.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "frame_bound.h"

namespace {

using namespace clnd_display_test;

// Steps the real day-change display by hand and compares each update's state and recorded draws
// with worked-out values. DayChg builds the task under a resting parent, update() empties the draw
// record and runs one step, and run() repeats that to the end and counts the updates spent in each
// state. The display's outside calls go through kRecording into the shared record seen(), so that
// record has to be reset before a task is created. The last three tests skip the task and call the
// strip and caption drawing functions directly with a date.
constexpr int32_t kConditionUpdated = 5148;

// Some tests call SetUp() again part way to start afresh. After that task_ still points at the
// earlier display, so create() must run before update() or work() is used.
class DayChg : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    seen() = Seen{};
    // With the sprite set loaded from the start the loading state lasts a single update. A test of
    // the wait sets this to false after SetUp().
    seen().loaded = true;
    datClearFlagAll();
    clndUseDisplayCalls(&kRecording);
    panel_ = kwlnTaskCreate(nullptr, "H_DayPartsDraw", 7381, resting, nullptr, nullptr);
  }
  void TearDown() override { clndUseDisplayCalls(nullptr); }

  // The display takes months and days, not day counts, so both ends are converted first:
  // create(25, 26) passes 30 April and 1 May.
  KwlnTask* create(int32_t old_days, int32_t new_days) {
    return task_ = clndCreateDayChgDrawTask(panel_, clndGetMonthFromDaysSinceApr5(old_days),
                                            clndGetDayOfMonthFromDaysSinceApr5(old_days),
                                            clndGetMonthFromDaysSinceApr5(new_days),
                                            clndGetDayOfMonthFromDaysSinceApr5(new_days));
  }
  ClndDayChgWork* work() const { return static_cast<ClndDayChgWork*>(kwlnTaskGetWorkData(task_)); }
  // Only the draws are emptied, so they describe this one update. The call list keeps growing,
  // which is why tests look at its last entry or its total size.
  GuestAddress update() {
    seen().draws.clear();
    return clndUpdateDayChgDrawTask(task_);
  }
  // Runs to the end; the number of updates spent in each state, and what each update drew.
  std::map<int32_t, int> run(std::vector<std::vector<Draw>>* draws = nullptr, std::vector<int32_t>* states = nullptr) {
    std::map<int32_t, int> spent;
    // The bound stops a display that never ends from hanging the test; a one-day change needs 204
    // updates.
    for (int i = 0; i < 2000; ++i) {
      // The state is read before the update, so an update that moves on is counted for the state
      // it began in. Index i in states and in draws means the same update.
      const int32_t state = work()->state;
      ++spent[state];
      if (states) states->push_back(state);
      const GuestAddress r = update();
      if (draws) draws->push_back(seen().draws);
      // The ending update has already been counted and its draws kept when the loop stops.
      if (r == kKwlnTaskEnd) break;
    }
    return spent;
  }

  KwlnTask* panel_ = nullptr;
  KwlnTask* task_ = nullptr;
};

// Rect records are left out because their frame field holds a 32-bit value such as 0xFFFFFF00
// instead of a sprite frame number.
std::vector<Draw> frame_in(const std::vector<Draw>& draws, int32_t frame) {
  std::vector<Draw> out;
  for (const Draw& d : draws)
    if (d.kind != "rect" && d.frame == frame) out.push_back(d);
  return out;
}

TEST_F(DayChg, CreationStoresBothDatesSetsTheFadeTypeAndDestroyGivesTheSpriteSetBack) {
  ASSERT_NE(create(25, 26), nullptr);  // 30 April to 1 May
  EXPECT_STREQ(task_->name, "h_DayChgDraw");
  EXPECT_EQ(task_->priority, kClndDayChgPriority);
  EXPECT_EQ(task_->parent, qz_h2g(panel_));
  EXPECT_EQ(seen().calls, std::vector<std::string>{"fade type 5"});
  EXPECT_EQ(work()->oldMonth, 4);
  EXPECT_EQ(work()->oldDay, 30);
  EXPECT_EQ(work()->newMonth, 5);
  EXPECT_EQ(work()->newDay, 1);

  // The first update asks for the set, the second finds it not ready and stays in the loading
  // state, and the third moves on to the pause with the old date in the strip.
  seen().loaded = false;
  update();
  EXPECT_EQ(seen().calls.back(), "sprites camp/i_date_change01.spr");
  update();
  EXPECT_EQ(work()->state, kClndDayChgLoading);
  seen().loaded = true;
  update();
  EXPECT_EQ(work()->state, kClndDayChgPause);
  EXPECT_EQ(work()->stripMonth, 4);
  EXPECT_EQ(work()->stripDay, 30);

  // The address is taken before the destroy, because afterwards the work block has been given back
  // and is only compared by address.
  const GuestAddress w = qz_h2g(work());
  clndDestroyDayChgDrawTask(task_);
  EXPECT_EQ(seen().calls.back(), "~sprites");
  EXPECT_EQ(engine_standin::state().freed, std::vector<GuestAddress>{w});
}

TEST_F(DayChg, EachDayOfTheChangeScrollsOneFifteenUpdateStep) {
  struct Case {
    int32_t from, to;
  } cases[] = {{1, 2}, {10, 15}, {268, 272}};  // one day; five days; across the new year
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    SetUp();
    ASSERT_NE(create(c.from, c.to), nullptr);
    const auto spent = run();
    // Only the scroll depends on the dates: 268 to 272 (29 December to 2 January) is four steps,
    // so 4 x 15 = 60 updates. The message state passes in one update because the condition flag is
    // clear.
    EXPECT_EQ(spent, (std::map<int32_t, int>{{kClndDayChgLoad, 1},
                                             {kClndDayChgLoading, 1},
                                             {kClndDayChgPause, 61},
                                             {kClndDayChgBars, 30},
                                             {kClndDayChgFadeIn, 60},
                                             {kClndDayChgScroll, 15 * (c.to - c.from)},
                                             {kClndDayChgHold, 20},
                                             {kClndDayChgMessage, 1},
                                             {kClndDayChgFadeOut, 15}}));
    // The stored strip date ends one day short of the new date: a change to day 272 leaves day
    // 271, so 1 and not 2. It is the day the last step started from.
    EXPECT_EQ(work()->stripDay, clndGetDayOfMonthFromDaysSinceApr5(c.to - 1));
    // The two calls are the fade type at creation and the sprite set request; a condition message
    // would add a third.
    EXPECT_TRUE(seen().calls.size() == 2u) << "no condition message";
  }
}

TEST_F(DayChg, TheSequenceDrawsBarsCaptionStripAndMarkerByState) {
  ASSERT_NE(create(1, 3), nullptr);
  std::vector<std::vector<Draw>> draws;
  std::vector<int32_t> states;
  run(&draws, &states);
  // Gives the index of the first update that began in the state, or states.size() if the state did
  // not occur.
  auto first_of = [&](int32_t state) {
    for (size_t i = 0; i < states.size(); ++i)
      if (states[i] == state) return i;
    return states.size();
  };
  // The pause draws nothing.
  for (size_t i = 0; i < first_of(kClndDayChgBars); ++i) EXPECT_TRUE(draws[i].empty()) << i;

  // The bars slide in from 80 above and below.
  const size_t bars = first_of(kClndDayChgBars);
  // The distance still to go is 80 x (30 - n) / 30, cut to a whole number. For n = 29 that is 2,
  // so the top bar is at -2 and the bottom one at 404 + 2 = 406.
  struct Bar {
    size_t n;
    float top, bottom;
  } bar_cases[] = {{0, -80, 484}, {15, -40, 444}, {29, -2, 406}};
  for (const Bar& b : bar_cases) {
    const auto& d = draws[bars + b.n];
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].frame, 41);
    EXPECT_EQ(d[0].y, b.top);
    EXPECT_EQ(d[1].frame, 42);
    EXPECT_EQ(d[1].y, b.bottom);
    EXPECT_EQ(d[0].depth, 48.0f);
    EXPECT_EQ(d[0].fade, 0);
  }

  // The caption and marker drop in over 14 updates; the strip and side frames fade over 60.
  const size_t in = first_of(kClndDayChgFadeIn);
  // The values follow from n with fractions cut off. For n = 7 the caption is 20 x 8 / 15 = 10
  // above its place with a reduction of 255 x 8 / 15 = 136, and the strip's reduction is 255 x 53
  // / 60 = 225.
  struct In {
    size_t n;  // 1 to 60
    float caption_y;
    int32_t caption_fade, strip_fade;
  } in_cases[] = {{1, -18, 238, 250}, {7, -10, 136, 225}, {14, -1, 17, 195}, {15, 0, 0, 191}, {60, 0, 0, 0}};
  for (const In& c : in_cases) {
    SCOPED_TRACE(c.n);
    // n counts from 1 here, while the draws are indexed from 0.
    const auto& d = draws[in + c.n - 1];
    const auto year = frame_in(d, 79), marker = frame_in(d, 78), side = frame_in(d, 44);
    ASSERT_EQ(year.size(), 1u);
    EXPECT_EQ(year[0].y, c.caption_y + 112.0f);
    EXPECT_EQ(year[0].fade, c.caption_fade);
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].x, 305.0f);
    EXPECT_EQ(marker[0].y, c.caption_y + 188.0f);
    EXPECT_EQ(marker[0].fade, c.caption_fade);
    ASSERT_EQ(side.size(), 1u);
    EXPECT_EQ(side[0].x, 449.0f);
    EXPECT_EQ(side[0].fade, c.strip_fade);
    EXPECT_EQ(side[0].depth, 48.0f);
    EXPECT_EQ(frame_in(d, 41).at(0).y, 0.0f);
  }

  // Scrolling: the strip moves left by 87 sin(6n degrees); the marker bounces at the step's end.
  const size_t scroll = first_of(kClndDayChgScroll);
  std::vector<float> marker_y;
  for (size_t n = 1; n <= 15; ++n) {
    const auto& d = draws[scroll + n - 1];
    marker_y.push_back(frame_in(d, 78).at(0).y);
  }
  EXPECT_EQ(marker_y, (std::vector<float>{188, 188, 188, 188, 188, 188, 188, 188, 188, 188, 188, 189, 191, 192, 193}));
  // Digits and weekdays can be white too, so the height of 272 is what singles out a moon mark.
  // The first match is the leftmost cell drawn; the huge result makes the comparison fail if there
  // is none.
  auto strip_x = [&](size_t i) {
    for (const Draw& d : draws[i])
      if (d.kind == "tint" && d.b == 255 && d.r == 255 && d.g == 255 && d.y == 272.0f) return d.x;  // a moon mark
    return 1e9f;
  };
  // The first moon mark (cell 2, day 0) lies at 17 + 2 x 87 + 25 at rest.
  EXPECT_NEAR(strip_x(scroll + 4) - 216.0f, -43.5f, 0.01f);  // n = 5: sin 30
  EXPECT_NEAR(strip_x(scroll + 14) - 216.0f, -87.0f, 0.01f);  // n = 15: sin 90
  // The second step starts over with the next day in the middle.
  EXPECT_EQ(states[scroll + 15], kClndDayChgScroll);

  // The hold shows the new date at rest; the fade-out raises every part's reduction by 17.
  const size_t hold = first_of(kClndDayChgHold);
  for (const Draw& d : draws[hold]) EXPECT_EQ(d.fade, 0);
  // Digit d is frame 24 + d, so the 8 is frame 32. No other date in the eight cells, 5 to 12
  // April, uses that digit.
  const auto middle = frame_in(draws[hold], 24 + 8);  // 8 April in the middle cell
  ASSERT_FALSE(middle.empty());
  EXPECT_EQ(middle[0].x, 17.0f + 3 * 87 + 25);
  const size_t out = first_of(kClndDayChgFadeOut);
  // The reduction runs from 17 on the first update to 15 x 17 = 255 on the last.
  for (size_t n = 0; n < 15; ++n)
    for (const Draw& d : draws[out + n])
      if (d.kind != "rect") {
        EXPECT_EQ(d.fade, 17 * (static_cast<int32_t>(n) + 1)) << n << " " << d.frame;
      }
}

TEST_F(DayChg, AfterTheNightlyConditionUpdateTheMessageShowsBeforeTheFadeOut) {
  ASSERT_NE(create(1, 2), nullptr);
  datSetFlag(kConditionUpdated, 1);
  // The states before the message take 1 + 1 + 61 + 30 + 60 + 15 + 20 = 188 updates for a one-day
  // change, so a longer sequence would need a higher limit than 200.
  ASSERT_GE(test_support::frames_until([&] { return work()->state == kClndDayChgMessage; }, [&] { update(); }, 200,
                                       "the message state"),
            0);
  update();
  EXPECT_EQ(seen().calls.back(), "condition help");
  // The flag is used up when the message is made, so one nightly update gives one message.
  EXPECT_FALSE(datGetFlag(kConditionUpdated));
  ASSERT_NE(seen().child, nullptr);
  EXPECT_EQ(seen().child->parent, qz_h2g(task_));
  EXPECT_EQ(work()->message, qz_h2g(seen().child));
  EXPECT_EQ(work()->state, kClndDayChgMessageWait);
  // The wait has no time limit of its own within these updates, and the display goes on drawing
  // behind the message.
  for (int i = 0; i < 30; ++i) {
    update();
    EXPECT_EQ(work()->state, kClndDayChgMessageWait);
    EXPECT_FALSE(seen().draws.empty());
  }
  // Destroying the child stands for the player closing the message; the next update notices and
  // leaves the wait.
  kwlnTaskDestroyWithHierarchy(seen().child);
  update();
  EXPECT_EQ(work()->state, kClndDayChgFadeOut);

  // A message that cannot be made is not waited for.
  SetUp();
  seen().make_children = false;
  ASSERT_NE(create(1, 2), nullptr);
  datSetFlag(kConditionUpdated, 1);
  ASSERT_GE(test_support::frames_until([&] { return work()->state == kClndDayChgMessageWait; }, [&] { update(); },
                                       200, "the message wait"),
            0);
  update();
  EXPECT_EQ(work()->state, kClndDayChgFadeOut);
}

// The shown day sits in cell 3, so the cells run from three days before it to four days after. Day
// 0 covers -3 to 4 and keeps five cells; day 362 is read back as -3, covers -6 to 1 and keeps two.
TEST_F(DayChg, TheStripShowsEightCellsAroundTheDayAndLeavesOutDaysBeforeTheFirst) {
  struct Case {
    int32_t shown;
    int32_t cells, moons;
  // 2 April of the next year (day 362) counts as three days before the first from its month and day.
  } cases[] = {{0, 5, 5}, {1, 6, 6}, {2, 7, 7}, {100, 8, 8}, {360, 8, 8}, {362, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    seen().draws.clear();
    clndDrawDayChgDayStrip(kSet, 0.0f, 0.0f, 9, clndGetMonthFromDaysSinceApr5(c.shown),
                           clndGetDayOfMonthFromDaysSinceApr5(c.shown));
    const auto rects = of_kind("rect");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].frame, static_cast<int32_t>(0xFFFFFF00u));
    EXPECT_EQ(rects[0].depth, 49.0f);
    EXPECT_EQ(std::vector<float>({rects[0].x, rects[0].y}), std::vector<float>({627, 190}));
    EXPECT_EQ(std::vector<int32_t>({rects[0].down, rects[0].r}), std::vector<int32_t>({30, 30}));
    EXPECT_EQ(std::vector<float>({rects[1].x, rects[1].y}), std::vector<float>({0, 190}));
    EXPECT_EQ(std::vector<int32_t>({rects[1].down, rects[1].r}), std::vector<int32_t>({21, 30}));
    int cells = 0, moons = 0;
    for (const Draw& d : of_kind("tint")) {
      EXPECT_EQ(d.fade, 9);
      EXPECT_EQ(d.depth, 50.0f);
      if (d.y == 258.0f) ++cells;  // the weekday, one per cell
      if (d.y == 272.0f) ++moons;
    }
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(moons, c.moons);
  }
}

// The tint draws of a cell come in a fixed order, digits, weekday, moon, and the checks below
// index them by that order.
TEST_F(DayChg, ACellShowsItsDayWeekdayAndMoonInTheColourOfItsKindOfDay) {
  // Around Friday 10 April (day 5): cells for days 2 to 9 (7 to 14 April).
  clndDrawDayChgDayStrip(kSet, 0.0f, 0.0f, 0, 4, 10);
  // Weekday frames end with Saturday at 39 and Sunday at 40. Sunday cannot sit at 33, one step
  // before the Monday frame, since 24 + 9 makes that the digit 9.
  struct Want {
    int32_t cell;
    std::vector<int32_t> digits;
    std::vector<float> digit_xs;
    int32_t weekday;
    std::vector<int32_t> colour;
  } wants[] = {
      {0, {31}, {25}, 35, {88, 100, 106}},               // Tuesday 7
      {3, {25, 24}, {10, 39}, 38, {255, 255, 255}},      // Friday 10, shown
      {4, {25, 25}, {10, 39}, 39, {92, 114, 136}},       // Saturday 11
      {5, {25, 26}, {10, 39}, 40, {136, 92, 98}},        // Sunday 12
  };
  const auto draws = of_kind("tint");
  for (const Want& w : wants) {
    SCOPED_TRACE(w.cell);
    // Cells are 87 wide and start at 17, so a draw belongs to a cell by its x alone. This holds
    // only while the strip is at rest.
    const float cx = 17.0f + 87.0f * w.cell;
    std::vector<Draw> cell;
    for (const Draw& d : draws)
      if (d.x >= cx && d.x < cx + 87.0f) cell.push_back(d);
    ASSERT_EQ(cell.size(), w.digits.size() + 2);
    for (size_t i = 0; i < w.digits.size(); ++i) {
      EXPECT_EQ(cell[i].frame, w.digits[i]);
      EXPECT_EQ(cell[i].x, cx + w.digit_xs[i]);
      EXPECT_EQ(cell[i].y, 223.0f);
      EXPECT_EQ(std::vector<int32_t>({cell[i].r, cell[i].g, cell[i].b}), w.colour);
    }
    const Draw& wd = cell[w.digits.size()];
    EXPECT_EQ(wd.frame, w.weekday);
    EXPECT_EQ(wd.x, cx + 17.0f);
    EXPECT_EQ(std::vector<int32_t>({wd.r, wd.g, wd.b}), w.colour);
    const Draw& moon = cell.back();
    // Cell 0 is day 2, so cell 3 is day 5 with phase 15 and frame 62. The mark stays white
    // whatever the kind of day.
    EXPECT_EQ(moon.frame, 47 + clndGetMoonPhase(2 + w.cell));
    EXPECT_EQ(moon.x, cx + 25.0f);
    EXPECT_EQ(std::vector<int32_t>({moon.r, moon.g, moon.b}), std::vector<int32_t>({255, 255, 255}));
  }

  // The shown day's own colours on a Sunday or holiday and on a Saturday.
  struct Shown {
    int32_t month, day;
    std::vector<int32_t> colour;
  } shown[] = {{4, 12, {255, 162, 186}}, {4, 29, {255, 162, 186}}, {4, 11, {168, 170, 255}}};
  for (const Shown& s : shown) {
    seen().draws.clear();
    clndDrawDayChgDayStrip(kSet, 0.0f, 0.0f, 0, s.month, s.day);
    // Without this check the loop would pass silently if no weekday were drawn in the middle cell.
    bool found = false;
    for (const Draw& d : of_kind("tint"))
      if (d.x >= 17.0f + 3 * 87 && d.x < 17.0f + 4 * 87 && d.y == 258.0f) {
        EXPECT_EQ(std::vector<int32_t>({d.r, d.g, d.b}), s.colour) << s.day;
        found = true;
      }
    EXPECT_TRUE(found) << s.day;
  }
}

// The month has two frames, month - 1 and month + 11: December gives 11 and 23, just below the
// digits that start at 24. The passed y of 4 is added to each height, so 112 becomes 116.
TEST_F(DayChg, TheYearCaptionTurnsBetweenMarchAndApril) {
  struct Case {
    int32_t month, year;
  } cases[] = {{1, 80}, {3, 80}, {4, 79}, {12, 79}};
  for (const Case& c : cases) {
    seen().draws.clear();
    clndDrawDayChgYearAndMonth(kSet, 0.0f, 4.0f, 5, c.month);
    EXPECT_EQ(frames(), (std::vector<int32_t>{c.year, c.month - 1, c.month + 11})) << c.month;
    EXPECT_EQ(seen().draws[0].x, 289.0f);
    EXPECT_EQ(seen().draws[0].y, 116.0f);
    EXPECT_EQ(seen().draws[1].x, 251.0f);
    EXPECT_EQ(seen().draws[1].y, 135.0f);
    EXPECT_EQ(seen().draws[2].y, 167.0f);
    for (const Draw& d : seen().draws) EXPECT_EQ(d.fade, 5);
  }
}

}  // namespace
