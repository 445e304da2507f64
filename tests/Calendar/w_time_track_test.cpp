// Keyed time tracks: appending keys, the three motion modes frame by frame, delays, the number of
// calls a track takes, its progress over the motions, and the null and idle answers.
#include "Calendar/w_time_track.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/runtime/ee_float.h"

namespace {

class TimeTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    *qz_guest_ptr<float>(kTimeTrackEaseConstant) = 1.5707964f;  // a quarter turn
    std::memset(&t_, 0, sizeof t_);
  }
  std::vector<float> xs(int calls) {
    std::vector<float> v;
    float p[2];
    for (int i = 0; i < calls; ++i) {
      wTimeTrackAdvance(&t_);
      wTimeTrackCurrentKey(&t_, p);
      v.push_back(p[0]);
    }
    return v;
  }
  QzpcEeFloatModeScope mode_;
  TimeTrack t_;
};

TEST_F(TimeTrackTest, AppendingFillsFourKeysAndRefusesAFifth) {
  EXPECT_EQ(wTimeTrackAppendKey(nullptr, 0, 0, 1, 1, 0.0f, 0, 0, 5), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(wTimeTrackAppendKey(&t_, 0, 0, 10, 20, 0.0f, 2, -3, 5), 0);
  const TimeTrack before = t_;
  EXPECT_EQ(wTimeTrackAppendKey(&t_, 0, 0, 10, 20, 0.0f, 2, 3, 5), 2);
  EXPECT_EQ(std::memcmp(&before, &t_, sizeof t_), 0);
  EXPECT_EQ(t_.keyCount, 4);
  EXPECT_EQ(t_.total, 4 * (2 + 0 + 5));  // a negative delay counts as 0
  EXPECT_EQ(t_.keys[0].stepY, 4.0f);
  EXPECT_EQ(wTimeTrackClear(&t_), 0);
  EXPECT_EQ(t_.keyCount + t_.total + static_cast<int32_t>(t_.flags), 0);
  EXPECT_EQ(wTimeTrackClear(nullptr), 1);
  // A negative pre-delay is stored as 0 as well: the five frames of motion start at the first call.
  ASSERT_EQ(wTimeTrackAppendKey(&t_, 0, 0, 10, 0, 0.0f, -2, 0, 5), 0);
  EXPECT_EQ(t_.keys[0].preDelay, 0);
  EXPECT_EQ(t_.total, 5);
  EXPECT_EQ(xs(5), (std::vector<float>{2, 4, 6, 8, 10}));
}

TEST_F(TimeTrackTest, LinearProportionalAndEasedMotionsLandOnTheTargetOnTheirLastFrame) {
  wTimeTrackAppendKey(&t_, 0, 0, 10, 0, 0.0f, 0, 0, 4);
  EXPECT_EQ(xs(5), (std::vector<float>{2.5f, 5.0f, 7.5f, 10.0f, 10.0f}));
  EXPECT_EQ(wTimeTrackIsNotDone(&t_), 0);
  EXPECT_EQ(wTimeTrackAdvance(&t_), 2);
  wTimeTrackClear(&t_);
  wTimeTrackAppendKey(&t_, 0, 0, 100, 0, 0.5f, 0, 0, 5);
  EXPECT_EQ(xs(5), (std::vector<float>{50.0f, 75.0f, 87.5f, 93.75f, 100.0f}));
  // Eased: x = start + (target - start) sin(f K / frames); the sign of the rate is all that counts.
  std::vector<float> eased[2];
  for (int r = 0; r < 2; ++r) {
    wTimeTrackClear(&t_);
    wTimeTrackAppendKey(&t_, 0, 0, 100, 0, r == 0 ? -0.4f : -1.0f, 0, 0, 2);
    eased[r] = xs(2);
  }
  EXPECT_EQ(eased[0], eased[1]);
  EXPECT_EQ(eased[0], (std::vector<float>{0.0f, 100.0f}));  // sin 0, then the last frame
  wTimeTrackClear(&t_);
  wTimeTrackAppendKey(&t_, 0, 0, 100, 0, -1.0f, 0, 0, 3);
  const std::vector<float> three = xs(3);
  EXPECT_GT(three[1], 49.0f);  // sin(K / 3) = 0.5
  EXPECT_LT(three[1], 51.0f);
  EXPECT_EQ(three[2], 100.0f);
  for (int16_t frames : {0, 1}) {
    wTimeTrackClear(&t_);
    wTimeTrackAppendKey(&t_, 3, 4, 30, 40, 0.0f, 0, 0, frames);
    EXPECT_EQ(xs(1), std::vector<float>{30.0f}) << frames;
    EXPECT_EQ(wTimeTrackAdvance(&t_), 2);
  }
}

TEST_F(TimeTrackTest, ATrackTakesItsFramesPlusOneCallOrItsPostDelayAndProgressSpansTheMotions) {
  wTimeTrackAppendKey(&t_, 5, 5, 5, 5, 0.0f, 0, 0, 60);
  for (int c = 1; c <= 60; ++c) {
    ASSERT_EQ(wTimeTrackAdvance(&t_), 1) << c;
    EXPECT_EQ(wTimeTrackProgress(&t_), c == 60 ? 1.0f : qzpc_ee_div(static_cast<float>(c), 60.0f)) << c;
  }
  EXPECT_EQ(wTimeTrackAdvance(&t_), 2);  // the 61st call
  EXPECT_EQ(wTimeTrackIsNotDone(&t_), 0);
  EXPECT_EQ(wTimeTrackProgress(&t_), 1.0f);
  wTimeTrackClear(&t_);
  wTimeTrackAppendKey(&t_, 0, 0, 10, 0, 0.0f, 0, 10, 20);
  int calls = 0, full = 0;
  while (wTimeTrackAdvance(&t_) == 1) {
    ++calls;
    if (!full && wTimeTrackProgress(&t_) == 1.0f) full = calls;
  }
  EXPECT_EQ(full, 20);
  EXPECT_EQ(calls + 1, 30);
  // Two keys with a pre-delay: the first key's wait is not part of the progress.
  wTimeTrackClear(&t_);
  wTimeTrackAppendKey(&t_, 0, 0, 10, 0, 0.0f, 4, 0, 4);
  wTimeTrackAppendKey(&t_, 10, 0, 0, 0, 0.0f, 0, 2, 4);
  std::vector<float> progress;
  while (wTimeTrackAdvance(&t_) == 1) progress.push_back(wTimeTrackProgress(&t_));
  EXPECT_EQ(progress, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.5f, 0.625f, 0.75f,
                                          0.875f, 1.0f, 1.0f}));
  float p[2];
  wTimeTrackCurrentKey(&t_, p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(t_.currentKey, 1);
}

TEST_F(TimeTrackTest, NullIdleAndNeverAppendedTracksAnswerTheirFixedValues) {
  float p[2] = {7.0f, 7.0f};
  EXPECT_EQ(wTimeTrackAdvance(nullptr), -1);
  EXPECT_EQ(wTimeTrackAdvance(&t_), 0);
  EXPECT_EQ(wTimeTrackProgress(&t_), 0.0f);
  EXPECT_EQ(wTimeTrackProgress(nullptr), 0.0f);
  EXPECT_EQ(wTimeTrackIsIdle(&t_), 1);
  EXPECT_EQ(wTimeTrackIsIdle(nullptr), 1);
  EXPECT_EQ(wTimeTrackIsNotDone(nullptr), 0);
  EXPECT_EQ(wTimeTrackIsNotDone(&t_), 1);
  EXPECT_EQ(wTimeTrackCurrentKey(&t_, p), 2);
  EXPECT_EQ(wTimeTrackCurrentKey(&t_, nullptr), 1);
  EXPECT_EQ(p[0], 7.0f);
  wTimeTrackAppendKey(&t_, 1, 2, 3, 4, 0.0f, 0, 0, 3);
  EXPECT_EQ(wTimeTrackIsIdle(&t_), 0);
  EXPECT_EQ(wTimeTrackCurrentKey(&t_, p), 0);
  EXPECT_EQ(p[0] * 10 + p[1], 12.0f);
}

}  // namespace
