// The swap interval that vsync auto picks from the display's refresh rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gl/context.h"
#include "platform/settings/video.h"

namespace {

// Feeds made-up refresh rates to the swap interval choice through a replaceable callback, and
// checks both the interval picked and the text logged.
int sHz = 0;
int display_rate(SDL_Window*) { return sHz; }

TEST(SwapIntervalByDisplayRate, VsyncAutoWaitsForTheBlankFrom59HzUp) {
  ASSERT_EQ(qzcfg_video()->vsync, 2) << "vsync auto (the default)";
  ASSERT_EQ(getenv("QZPC_TURBO"), nullptr);
  ASSERT_EQ(getenv("QZPC_VIRTUAL_CLOCK"), nullptr);
  // A rate of 0 gets interval 1 although it is below 59; only the 50 Hz case turns waiting off.
  const struct {
    int hz, interval;
  } cases[] = {{60, 1}, {59, 1}, {50, 0}, {0, 1}};
  qzgl_use_refresh_rate(display_rate);
  for (const auto& c : cases) {
    sHz = c.hz;
    testing::internal::CaptureStderr();
    EXPECT_EQ(qzgl_swap_interval_wanted(nullptr), c.interval) << c.hz << " Hz";
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "qzgl: the display runs at " + std::to_string(c.hz) +
                             ".0 Hz: not waiting for its blank (video.vsync = on forces it), the game is "
                             "paced by the clock\n";
    // Compares the whole captured output, so the waiting cases must print nothing at all.
    EXPECT_EQ(err, c.interval ? "" : line) << c.hz << " Hz";
  }
  qzgl_use_refresh_rate(nullptr);
}

}  // namespace
