// The interpolation helpers of scene loading, checked against bit patterns worked out from the
// console float rules (the adder truncates and keeps one guard bit).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Event/evt_scene_load.h"
#include "Kernel/process.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"

namespace {

std::vector<std::pair<std::string, int>>& asserts() {
  static std::vector<std::pair<std::string, int>> a;
  return a;
}

class SceneLoadLerp : public ::testing::Test {
 protected:
  void SetUp() override {
    asserts().clear();
    Q_AssertObserve([](const char* s, int line) { asserts().push_back({s, line}); });
  }
  void TearDown() override { Q_AssertObserve(nullptr); }
  QzpcEeFloatModeScope mode_;
};

uint32_t bits(float f) { return qzpc_ee_bits(f); }

TEST_F(SceneLoadLerp, TheFloatLerpAddsTheWeightedEndsWithTheConsoleAdder) {
  EXPECT_EQ(bits(evtLerpFloatIfEnabled(0, 0.75f, 3.0f, 100.0f)), bits(3.0f)) << "not enabled";
  EXPECT_EQ(bits(evtLerpFloatIfEnabled(1, 0.25f, 4.0f, 8.0f)), 0x40A00000u);  // 3 + 2 = 5
  // 0.5 * 2 + 0.5 * (2^-23 + 2^-46): the host rounds the sum up to 1 + 2^-23, the console adder
  // drops the bits below its guard bit and gives 1.
  EXPECT_EQ(bits(evtLerpFloatIfEnabled(1, 0.5f, 2.0f, qzpc_ee_float(0x34000001u))), 0x3F800000u);
  EXPECT_EQ(bits(evtLerpFloatIfEnabled(1, 1.0f, 2.0f, -6.0f)), 0xC0C00000u);  // 0 * 2 + -6
}

TEST_F(SceneLoadLerp, MotionRecordsInterpolateAnglesTheShorterWayAndLeaveWordSeven) {
  struct Case {
    float from, to, t;
    uint32_t angle;  // bits of words 4..6
  };
  const Case cases[] = {
      {350.0f, 10.0f, 0.5f, 0x00000000u},   // 350 + 10 wraps to 0, not 180
      {10.0f, 350.0f, 0.25f, 0x40A00000u},  // 10 - 5 = 5
      {90.0f, 270.0f, 0.5f, 0x43340000u},   // a half turn goes up: 180
      {0.0f, 0.0f, 1.0f, 0x00000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    float from[12], to[12], out[12];
    for (int i = 0; i < 12; ++i) {
      from[i] = static_cast<float>(i);
      to[i] = static_cast<float>(10 * i);
      out[i] = -1.0f;
    }
    for (int i = 4; i < 7; ++i) from[i] = c.from, to[i] = c.to;
    mtMiscLerpMotionMatrix(1, c.t, from, to, out);
    for (int i = 4; i < 7; ++i) EXPECT_EQ(bits(out[i]), c.angle) << i;
    EXPECT_EQ(bits(out[7]), bits(-1.0f));
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11})
      EXPECT_EQ(bits(out[i]), bits(static_cast<float>(i) + 9.0f * i * c.t)) << i;  // exact here
  }
}

TEST_F(SceneLoadLerp, MotionRecordsWithoutAnEndOrNotEnabled) {
  float from[12], to[12], out[12];
  for (int i = 0; i < 12; ++i) from[i] = 1.5f * i, to[i] = 100.0f + i, out[i] = -1.0f;
  // Not enabled: t is 0, so the result is from (word 7 untouched).
  mtMiscLerpMotionMatrix(0, 0.5f, from, to, out);
  for (int i = 0; i < 12; ++i) {
    if (i == 7) continue;
    EXPECT_EQ(bits(out[i]), bits(from[i])) << i;
  }
  EXPECT_EQ(bits(out[7]), bits(-1.0f));
  // Without an end: all twelve words of from.
  std::memset(out, 0, sizeof out);
  mtMiscLerpMotionMatrix(1, 0.5f, from, nullptr, out);
  EXPECT_EQ(std::memcmp(out, from, sizeof out), 0);
  // Without a start: nothing.
  for (float& f : out) f = 7.0f;
  mtMiscLerpMotionMatrix(1, 0.5f, nullptr, to, out);
  for (float f : out) EXPECT_EQ(f, 7.0f);
  EXPECT_TRUE(asserts().empty());
  mtMiscLerpMotionMatrix(1, 0.5f, from, to, nullptr);
  EXPECT_EQ(asserts().size(), 1u);
}

}  // namespace
