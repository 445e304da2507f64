// The stick heading under console float rules: the four directions' bits, the dead zone, the
// d-pad standing in for the left stick, and a sweep of every stick byte pair in both modes.
#include <gtest/gtest.h>

#include <cstring>

#include "Harlow/Field/q_fldStick.h"
#include "Kernel/h_pad.h"
#include "platform/runtime/ee_float.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

class StickHeading : public FieldUnits {
 protected:
  static HPadRecord* pad() { return qz_guest_ptr<HPadRecord>(kwln::kPads); }
  static void set(uint16_t held, uint8_t lx, uint8_t ly, uint8_t rx = 128, uint8_t ry = 128) {
    std::memset(pad(), 0, sizeof(HPadRecord));
    pad()->held = held;
    pad()->leftX = lx, pad()->leftY = ly, pad()->rightX = rx, pad()->rightY = ry;
  }
  static float heading(int32_t mode) {
    float h = 0;
    run([&] { h = Q_FldStick_GetHeading(0, mode); });
    return h;
  }
};

TEST_F(StickHeading, DirectionsGiveTheConsoleBits) {
  struct Case {
    const char* name;
    uint16_t held;
    uint8_t lx, ly;
    uint32_t bits;
  };
  // Nominal 360, 270, 180, 90 and 315; the arc cosine and the truncating multiply leave 360, 270
  // and 315 one step short.
  const Case cases[] = {
      {"stick up", 0, 128, 0, 0x43B3FFFF},      {"stick right", 0, 255, 128, 0x4386FFFF},
      {"stick down", 0, 128, 255, 0x43340000},  {"stick left", 0, 0, 128, 0x42B40000},
      {"d-pad up", kPadUp, 128, 128, 0x43B3FFFF}, {"d-pad up over stick down", kPadUp, 128, 255, 0x43B3FFFF},
      {"d-pad up and right", kPadUp | kPadRight, 128, 128, 0x439D7FFF},
  };
  for (const Case& c : cases) {
    set(c.held, c.lx, c.ly);
    EXPECT_EQ(qzpc_ee_bits(heading(0)), c.bits) << c.name << " " << heading(0);
  }
}

TEST_F(StickHeading, DeadZoneAndSmallAxes) {
  set(0, 128 + 40, 128 + 40);
  EXPECT_EQ(heading(0), 0.0f);
  set(0, 128 + 48, 128 - 48);
  EXPECT_EQ(heading(0), 0.0f);
  // (40, 60): z beyond the zone, the small x stays in the vector, so the heading is off the axis.
  set(0, 128 + 40, 128 + 60);
  const float h = heading(0);
  EXPECT_GT(h, 180.0f);
  EXPECT_LT(h, 225.0f);
  // Mode 1 reads the right stick and zeroes a small axis: (40, 60) on it points straight down.
  set(0, 128, 128, 128 + 40, 128 + 60);
  EXPECT_EQ(qzpc_ee_bits(heading(1)), 0x43340000u);
  // The left stick does not steer mode 1.
  set(0, 255, 128, 128, 128);
  EXPECT_EQ(heading(1), 0.0f);
}

TEST_F(StickHeading, EveryStickPairGivesZeroOrAHeadingUpTo360) {
  int bad = 0;
  run([&] {
    for (int mode = 0; mode < 2; ++mode)
      for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
          std::memset(pad(), 0, sizeof(HPadRecord));
          pad()->leftX = pad()->rightX = static_cast<uint8_t>(a);
          pad()->leftY = pad()->rightY = static_cast<uint8_t>(b);
          const float h = Q_FldStick_GetHeading(0, mode);
          if (!(h == 0.0f || (h > 0.0f && h <= 360.0f))) {
            if (bad++ < 5) ADD_FAILURE() << "mode " << mode << " (" << a << ", " << b << ") gives " << h;
          }
        }
  });
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace field_test
