// The shops' date box by draw values: the time-of-day sprite (with the holiday daytime one), the
// month and day numbers at the dimmed alpha and the weekday row.
#include <cstring>
#include <cstdlib>
#include <vector>

#include "Calendar/calendar.h"
#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine_list.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Main/dat.h"
#include "fcl_draw_recorder.h"
#include "fcl_fixture.h"

namespace {

using drawtest::Draw;
using drawtest::drawn;

struct Style {
  int32_t flags, spacing;
  bool operator==(const Style&) const = default;
};
std::vector<Style> styles;

// The recorder, with the numbers' colour low byte in place of their flags.
FclShopListDrawCalls recorder() {
  FclShopListDrawCalls calls = drawtest::kRecorder;
  calls.number = [](float x, float y, float, uint32_t colour, int32_t font, const char* text, int32_t flags,
                    int32_t spacing, GuestAddress, GuestAddress) {
    drawn.push_back({'n', font, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(colour & 0xFF),
                     std::atoi(text)});
    styles.push_back({flags, spacing});
    return 0;
  };
  return calls;
}

class ShopDateBoxTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    drawn.clear();
    styles.clear();
    fclShopUseListDrawCalls(&calls_);
    const float dim = 0.5f;
    std::memcpy(qz_g2h(kFclCombineRowDimFactor), &dim, 4);
    std::strcpy(qz_guest_ptr<char>(kFclIntegerFormat), "%d");
  }
  void TearDown() override {
    fclShopUseListDrawCalls(nullptr);
    Guest::TearDown();
  }
  FclShopListDrawCalls calls_ = recorder();
};

TEST_F(ShopDateBoxTest, DrawsTimeOfDayMonthDayAndWeekday) {
  // Day 0 is Sunday 5 April, day 1 Monday 6 April.
  ASSERT_EQ(clndIsHolidayOrSundayAt(0), 1);
  ASSERT_EQ(clndIsHolidayOrSundayAt(1), 0);
  struct Case {
    int32_t time, day, timeSprite, dayOfMonth, weekday;
  } cases[] = {
      {0, 1, 5, 6, 1},    // the first slot shows as slot 1
      {8, 1, 13, 6, 1},   // the last as slot 9
      {3, 1, 7, 6, 1},
      {3, 0, 12, 5, 0},   // daytime on a Sunday
      {2, 0, 12, 5, 0},
      {5, 0, 12, 5, 0},
      {1, 0, 5, 5, 0},    // early morning and evening keep their own sprites
      {6, 0, 10, 5, 0},
  };
  for (const Case& k : cases) {
    datSetTime(k.time);
    datSetDaysSinceApr5(k.day);
    drawn.clear();
    fclShopDrawDateBox(10, 20, 200);
    const std::vector<Draw> want = {{'s', 3, 10, 20, 200, 0},   {'s', k.timeSprite, 10, 20, 200, 0},
                                    {'n', 3, 540, 47, 100, 4},  {'s', 14, 106, 20, 200, 0},
                                    {'n', 3, 582, 47, 100, k.dayOfMonth}, {'s', 15, 106, 21, 200, k.weekday}};
    EXPECT_EQ(drawn, want) << k.time << " on day " << k.day;
  }
  for (const Style& s : styles) EXPECT_EQ(s, (Style{2, 15}));
}

TEST_F(ShopDateBoxTest, NumbersTakeTheirFontsSpacing) {
  for (auto [font, spacing] : std::vector<std::pair<int32_t, int32_t>>{{0, 16}, {1, 13}, {2, 13}, {3, 15}, {4, 15}, {7, 16}}) {
    styles.clear();
    fclShopDrawNumberTextStyled(0.0f, 0.0f, 0.0f, 0xFFFFFFFF, font, "12", 1);
    EXPECT_EQ(styles, (std::vector<Style>{{1, spacing}})) << font;
  }
}

}  // namespace
