// The selection quad over a planted texture set: its fade in and out by updates, its position and
// size, its global word, and what its draw sends.
#include "Main/OpEd/bp_select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Battle/Panel/panel_fixture.h"
#include "Main/OpEd/op_draw.h"

namespace {

// Drives the selection quad without a renderer. SetUp plants a 60-frame texture set in guest
// memory, hands it out through texture and routes the draw calls to recorders that append to
// gDraw, then binds the work block at kBlock. The tests step the fade with updates and read the
// outcome from that block or from gDraw. Init has to come before the other calls and needs guest
// memory to be up.
constexpr GuestAddress kBlock = 0x1D80000, kSet2 = 0x1E00000;
BpTexSet* gSet = nullptr;
std::vector<std::string> gDraw;

BpTexSet* texture(int32_t i) { return i == kBpSelectSet ? gSet : nullptr; }
void render_state(uint32_t s, uint32_t v) { gDraw.push_back(std::to_string(s) + "=" + std::to_string(v)); }
int gs_state(int32_t s, uint32_t v) {
  gDraw.push_back("gs " + std::to_string(s) + "=" + std::to_string(v));
  return 1;
}
void triangle(SgIm2DVertex*, int32_t n, int32_t a, int32_t b, int32_t c) {
  gDraw.push_back("tri " + std::to_string(n) + " " + std::to_string(a) + std::to_string(b) + std::to_string(c));
}
const OpDrawCalls kDrawCalls = {render_state, gs_state, triangle};

class BpSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // Frame 58 is 96 x 40; the others 8 x 8.
    gSet = panel_test::plant_set(kSet2, 60, [](int32_t n) {
      return n == kBpSelectFrame ? panel_test::PlantedFrame{96, 40, 0, 0} : panel_test::PlantedFrame{8, 8, 0, 0};
    });
    bpSelectUseTextures(texture);
    opDrawUseCalls(&kDrawCalls);
    gDraw.clear();
    bpSelectInit(qz_g2h(kBlock));
  }
  void TearDown() override {
    bpSelectShutdown();
    bpSelectUseTextures(nullptr);
    opDrawUseCalls(nullptr);
  }
  static BpSelectWork* w() { return qz_guest_ptr<BpSelectWork>(kBlock); }
  static float alpha() { return w()->quad.v[2].a; }
};

TEST_F(BpSelect, InitBindsTheBlockAtItsDefaultPlaceAndShutdownClearsTheWord) {
  EXPECT_EQ(qz_guest_read32(kBpSelectWorkWord), kBlock);
  EXPECT_EQ(w()->flags, 0u);
  EXPECT_EQ(w()->position[0], 100.0f);
  EXPECT_EQ(w()->position[1], 100.0f);
  bpSelectShutdown();
  EXPECT_EQ(qz_guest_read32(kBpSelectWorkWord), 0u);
  // Binds the block again so that the shutdown in TearDown has one to release.
  bpSelectInit(qz_g2h(kBlock));
}

TEST_F(BpSelect, ItFadesInOverTwentyUpdatesAndOutOverTwentyThenStops) {
  const float at[2] = {405, 347};
  bpSelectSetPosition(at);  // inactive: only stored
  EXPECT_EQ(w()->flags & kBpSelectActive, 0u);
  bpSelectShow();
  EXPECT_EQ(w()->flags, kBpSelectActive);
  EXPECT_EQ(alpha(), 0.0f);
  // Alpha bytes after k updates: truncate(k / 20 x 255) in, truncate((1 - k / 20) x 255) out.
  struct Step {
    int updates;
    float in, out;
  };
  // For k = 9, 9 / 20 x 255 = 114.75 gives 114 in, and 11 / 20 x 255 = 140.25 gives 140 out. At 25
  // updates the fade-in holds at 255.
  const Step steps[] = {{1, 12, 242}, {9, 114, 140}, {10, 127, 127}, {19, 242, 12}, {20, 255, 0}, {25, 255, 0}};
  int done = 0;
  for (const Step& s : steps) {
    // The count carries over from row to row, so each row only runs the updates still lacking.
    for (; done < s.updates; ++done) bpSelectUpdate();
    EXPECT_EQ(alpha(), s.in) << s.updates;
  }
  // The picture keeps frame 58's size at the stored position.
  EXPECT_EQ(w()->quad.v[0].x, 405.0f);
  EXPECT_EQ(w()->quad.v[0].y, 347.0f);
  EXPECT_EQ(w()->quad.v[2].x, 501.0f);
  EXPECT_EQ(w()->quad.v[2].y, 387.0f);

  bpSelectHide();
  done = 0;
  for (const Step& s : steps) {
    if (s.updates > 20) break;
    for (; done < s.updates; ++done) bpSelectUpdate();
    EXPECT_EQ(alpha(), s.out) << s.updates;
    EXPECT_EQ(w()->flags & kBpSelectActive, kBpSelectActive);
  }
  // Alpha reached 0 at the 20th update, but the active bit falls one update later.
  bpSelectUpdate();  // the 21st
  EXPECT_EQ(w()->flags & kBpSelectActive, 0u);
  bpSelectDraw();
  EXPECT_TRUE(gDraw.empty());
}

TEST_F(BpSelect, AShowRestartsTheFadeAndAMoveWhileActiveLaysItOutAgain) {
  bpSelectShow();
  for (int i = 0; i < 10; ++i) bpSelectUpdate();
  bpSelectShow();
  EXPECT_EQ(w()->counter, 0);
  EXPECT_EQ(alpha(), 0.0f);
  bpSelectHide();
  for (int i = 0; i < 5; ++i) bpSelectUpdate();
  bpSelectShow();  // during the fade-out: fades in from 0 again
  EXPECT_EQ(w()->flags, kBpSelectActive);
  bpSelectUpdate();
  EXPECT_EQ(alpha(), 12.0f);
  const float at[2] = {10, 20};
  bpSelectSetPosition(at);
  EXPECT_EQ(w()->quad.v[0].x, 10.0f);
  // The bottom edge is the new y plus the frame height, 20 + 40.
  EXPECT_EQ(w()->quad.v[2].y, 60.0f);
}

TEST_F(BpSelect, DrawingBindsFrame58AndBlendsTheQuadOverTheFrame) {
  bpSelectDraw();
  EXPECT_TRUE(gDraw.empty());  // inactive
  bpSelectShow();
  bpSelectDraw();
  // plant_set puts the raster record 16 bytes past the start of the raster table, which follows
  // the 60 frames; the log holds that guest address in decimal.
  const std::string raster = std::to_string(kSet2 + sizeof(BpTexSet) + 60 * sizeof(BpTexFrame) + 16);
  EXPECT_EQ(gDraw, (std::vector<std::string>{"9=2", "20=2", "8=0", "6=0", "1=" + raster, "gs 3=464891", "gs 2=68",
                                             "tri 4 012", "tri 4 023"}));
}

}  // namespace
