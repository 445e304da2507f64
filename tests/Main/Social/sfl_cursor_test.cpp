// Card game cursor: the pick counter's new-game initialiser.
#include <gtest/gtest.h>

#include "../dat_fixture.h"
#include "Main/Social/sfl_cursor.h"

namespace {

using namespace dat_test;

uint32_t gDraw = 0;
int gDraws = 0;
uint32_t scripted() {
  ++gDraws;
  return gDraw;
}

constexpr GuestAddress kAux = 0x83A4DC;  // auxiliary counter n at kAux + 4 n

TEST_F(DatTest, ThePickCounterStartsAtZeroWithATargetOf24To28FromOneEngineDraw) {
  sflCursorUseRandom(scripted);
  struct Case {
    uint32_t draw;
    int32_t target;
  };
  // The draw is taken modulo 5 as an unsigned number; the generator gives 0 .. 2^31 - 1.
  const Case cases[] = {{0, 24}, {4, 28}, {5, 24}, {7, 26}, {0x7FFFFFFF, 26}, {0x7FFFFFFE, 25}};
  for (const Case& c : cases) {
    datSetAuxData(57, 13);
    gDraw = c.draw, gDraws = 0;
    const auto before = snapshot();
    datInitShufflePickCounter();
    EXPECT_EQ(gDraws, 1) << c.draw;
    EXPECT_EQ(datGetAuxData(57), 0) << c.draw;
    EXPECT_EQ(datGetAuxData(56), c.target) << c.draw;
    // Nothing else of the game data changes.
    for (const auto& run : changed(before))
      EXPECT_TRUE(run.first >= kAux + 4 * 56 && run.second < kAux + 4 * 58) << std::hex << run.first;
  }
  sflCursorUseRandom(nullptr);
}

}  // namespace
