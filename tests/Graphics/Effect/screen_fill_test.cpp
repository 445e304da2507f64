// The screen colour fill: the render states it saves, sets and restores, the console states, and
// the one strip it draws, through recording stand-ins in the engine's words and the GS seam.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

namespace {

// Calls the fill once with state handling and once without, and compares the recorder's list of
// events and vertices with what is expected. The fixture installs the recorder behind the engine's
// function words and the GS state hook, and points the main camera word at a small camera record.
// The fill reads that camera's near plane and the near screen depth, so both are planted before
// the call. TearDown unhooks everything, because these words and hooks outlive a single test.
constexpr GuestAddress kFns = 0x6FB000;
constexpr GuestAddress kCamera = 0x6FB100;

class EffScreenFill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine2d_test::install(kFns);
    effMiscUseGsStateSet(&engine2d_test::record_gs);
    kwln::set_word(kwln::kMainCamera, kCamera);
    // A near plane of 3 makes the reciprocal inexact, so the test can see how the division rounds.
    const float near_clip = 3.0f, near_z = 16777000.0f;
    std::memcpy(qz_g2h(kCamera + kSgCameraNearClip), &near_clip, 4);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
  }
  void TearDown() override {
    effMiscUseGsStateSet(nullptr);
    engine2d_test::uninstall();
    kwln::set_word(kwln::kMainCamera, 0);
  }
  // Keeps the EE float mode on for the fixture's lifetime, so the test's own division rounds as
  // the engine's does.
  QzpcEeFloatModeScope mode_;
  engine2d_test::Recorder& rec_ = engine2d_test::recorder();
};

TEST_F(EffScreenFill, StatesAreSavedSetAndRestoredAroundOneStrip) {
  // Values the states held before: each is put back.
  const std::pair<uint32_t, uint32_t> before[] = {{14, 1}, {12, 0}, {7, 1}, {20, 2}, {6, 0}, {8, 1}};
  for (auto [s, v] : before) rec_.values[s] = v;
  effMiscDrawScreenColor(10, 20, 30, 128, 1);
  // Each state is read just before it is set, and the values go back in the order they were saved.
  // State 1 and the two GS registers are set without being read first and are not put back.
  const std::vector<std::string> want = {
      "get 14", "set 14=0", "get 12", "set 12=1", "get 7", "set 7=2", "get 20", "set 20=1",
      "get 6",  "set 6=1",  "get 8",  "set 8=0",  "set 1=0", "gs 2=0x44", "gs 3=0x717FB", "prim 4x4",
      "set 14=1", "set 12=0", "set 7=1", "set 20=2", "set 6=0", "set 8=1"};
  EXPECT_EQ(rec_.events, want);

  ASSERT_EQ(rec_.prims.size(), 1u);
  const auto& p = rec_.prims[0];
  EXPECT_EQ(p.type, kSgPrimTriStrip);
  // In strip order these corners form two triangles that cover the 640 x 448 screen.
  const float xy[4][2] = {{0, 0}, {0, 448}, {640, 0}, {640, 448}};
  const uint32_t third = qzpc_ee_bits(qzpc_ee_div(1.0f, 3.0f));
  // Truncation would end in AA instead of AB, hence the comparison by bits.
  EXPECT_EQ(third, 0x3EAAAAABu) << "1/3 rounds to nearest";
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.v[i].x, xy[i][0]);
    EXPECT_EQ(p.v[i].y, xy[i][1]);
    EXPECT_EQ(p.v[i].z, 16777000.0f) << "the engine's near screen z";
    EXPECT_EQ(qzpc_ee_bits(p.v[i].recipZ), third) << "1 / the camera's near plane";
    EXPECT_EQ(p.v[i].r, 10.0f);
    EXPECT_EQ(p.v[i].g, 20.0f);
    EXPECT_EQ(p.v[i].b, 30.0f);
    EXPECT_EQ(p.v[i].a, 128.0f);
  }
}

// With flag 0 the caller's render states stay in force, yet the strip is still drawn with its full
// colour.
TEST_F(EffScreenFill, FlagZeroMakesNoStateCall) {
  effMiscDrawScreenColor(255, 255, 255, 255, 0);
  EXPECT_EQ(rec_.events, std::vector<std::string>{"prim 4x4"});
  EXPECT_EQ(rec_.prims[0].v[3].a, 255.0f);
}

}  // namespace
