// The stick and touch-stick conversions, pressing buttons and the packet, in the console float
// mode the game's coroutines run in.
#include <gtest/gtest.h>

#include <cmath>
#include <xmmintrin.h>

#include "platform/pad/pad_read.h"
#include "platform/runtime/ee_float.h"

namespace {

struct StickCase {
  int v;
  int byte;
};

TEST(PadStick, AxisValuesBecomeBytesWithFullDeflectionAtThreeQuartersOfTheTravel) {
  QzpcEeFloatModeScope console;
  // 24637 is the first value to reach 255, and anything beyond it stays there. Mirrored inputs
  // give bytes that add up to 255: 16384 and -16384 become 212 and 43.
  const StickCase cases[] = {{24637, 255}, {24636, 254}, {32767, 255}, {16384, 212}, {100, 128}, {1, 127},
                             {0, 127},     {-100, 127},  {-16384, 43}, {-24637, 0},  {-32768, 0},
                             // 246 when the conversion truncates as the console mode does
                             {23091, 247}};
  for (const StickCase& c : cases) {
    uint8_t x = 0, y = 0;
    // y away from 0 so that the pair is always outside the dead zone of 0.
    qzpc_pad_stick(c.v, 30000, 0, &x, &y);
    EXPECT_EQ(x, c.byte) << c.v;
    EXPECT_EQ(y, 255);
  }
}

TEST(PadStick, APairInsideTheDeadZoneIsCentredAt127) {
  QzpcEeFloatModeScope console;
  // The zone is measured on the length of the pair and includes its edge: 3000,4000 is exactly
  // 5000 long and is centred, while 3000,4001 is just outside. Outside it each axis keeps its
  // plain conversion, so 3000 gives 143.
  struct {
    int x, y, dead, bx, by;
  } cases[] = {{20000, 0, 16383, 231, 127}, {16000, 0, 16383, 127, 127}, {0, 0, 0, 127, 127},
               {3000, 4000, 5000, 127, 127}, {3000, 4001, 5000, 143, 148}};
  for (const auto& c : cases) {
    uint8_t x = 0, y = 0;
    qzpc_pad_stick(c.x, c.y, c.dead, &x, &y);
    EXPECT_EQ(x, c.bx) << c.x << "," << c.y << " dead " << c.dead;
    EXPECT_EQ(y, c.by) << c.x << "," << c.y << " dead " << c.dead;
  }
}

TEST(PadStick, ConversionLeavesTheConsoleFloatModeInForce) {
  QzpcEeFloatModeScope console;
  uint8_t x = 0, y = 0;
  qzpc_pad_stick(16384, -16384, 0, &x, &y);
  EXPECT_TRUE(qzpc_ee_float_mode_active());
}

TEST(NearestFloatScope, SwitchesToNearestInsideTheConsoleModeAndNestsWithoutChange) {
  QzpcEeFloatModeScope console;
  const uint32_t console_csr = _mm_getcsr();
  {
    QzpcNearestFloatScope outer;
    EXPECT_EQ(_mm_getcsr() & kQzpcEeMxcsrBits, 0u);
    // volatile keeps the division at run time; folded by the compiler, it would not depend on the
    // rounding mode in force.
    volatile float a = 1.0f, b = 3.0f;
    // 1/3 rounded to nearest ends in ...AB, truncated in ...AA.
    EXPECT_EQ(qzpc_ee_bits(a / b), 0x3EAAAAABu);
    {
      QzpcNearestFloatScope inner;
      EXPECT_EQ(_mm_getcsr() & kQzpcEeMxcsrBits, 0u);
    }
    // The inner scope must put back the nearest mode it found, not the console mode.
    EXPECT_EQ(_mm_getcsr() & kQzpcEeMxcsrBits, 0u);
  }
  // The whole register is compared, sticky exception flags included, so the scope has to restore
  // the saved value and not just the mode bits.
  EXPECT_EQ(_mm_getcsr(), console_csr);
}

TEST(PadTouchStick, PositionsInTheUnitSquareBecomeStickUnits) {
  QzpcEeFloatModeScope console;
  // The expected figures fit a radial dead zone of 0.15 with the rest stretched to full range: 0.5
  // gives (0.5 - 0.15) / 0.85 * 32767 = 13492. Lengths past 1 are clamped, and a NaN on one axis
  // centres both.
  struct {
    float x, y;
    int sx, sy;
  } cases[] = {{0.1f, 0.1f, 0, 0}, {0.5f, 0.0f, 13492, 0}, {1.0f, 0.0f, 32767, 0}, {2.0f, 0.0f, 32767, 0},
               {0.0f, -1.0f, 0, -32767}, {NAN, 0.5f, 0, 0},
               // 18,436 when the hypot and the scaling truncate as the console mode does
               {0.613f, 0.3f, 18437, 9023}};
  for (const auto& c : cases) {
    qzpc_pad_touch_stick(c.x, c.y);
    int x = -1, y = -1;
    qzpc_pad_touch_stick_position(&x, &y);
    EXPECT_EQ(x, c.sx) << c.x << "," << c.y;
    EXPECT_EQ(y, c.sy) << c.x << "," << c.y;
  }
  EXPECT_TRUE(qzpc_ee_float_mode_active());
  // The position is kept between calls, so it is centred again for the tests that follow in this
  // process.
  qzpc_pad_touch_stick(0, 0);
}

TEST(PadTouchStick, AppliesOnlyToACentredStickAndReadsAsADpadInTheMenu) {
  QzpcEeFloatModeScope console;
  QzpcPadSnapshot s;
  qzpc_pad_touch_stick(0, 0);
  qzpc_pad_snapshot_neutral(&s);
  EXPECT_EQ(qzpc_pad_touch_stick_apply(&s, 0, 0), 0);

  qzpc_pad_touch_stick(1.0f, 0.0f);
  qzpc_pad_snapshot_neutral(&s);
  EXPECT_EQ(qzpc_pad_touch_stick_apply(&s, 0, 1), 1);
  EXPECT_EQ(s.lx, 255);
  // Applying writes both axes: the idle one goes from the neutral 0x80 to the converted centre,
  // 127.
  EXPECT_EQ(s.ly, 127);
  EXPECT_EQ(s.buttons, kQzPadRight);

  qzpc_pad_snapshot_neutral(&s);
  s.lx = 40;  // a physical stick pushed left wins
  EXPECT_EQ(qzpc_pad_touch_stick_apply(&s, 0, 1), 0);
  EXPECT_EQ(s.lx, 40);
  EXPECT_EQ(s.buttons, 0);

  // Inside the dead zone nothing is written.
  qzpc_pad_snapshot_neutral(&s);
  EXPECT_EQ(qzpc_pad_touch_stick_apply(&s, 32767, 0), 0);
  // A converted centre would be 127, so 0x80 shows the byte was left alone.
  EXPECT_EQ(s.lx, 0x80);
  qzpc_pad_touch_stick(0, 0);
}

TEST(PadSnapshot, PressingASingleAnalogButtonSetsItsPressureAndOthersSetNone) {
  // Pressure goes by the whole value passed: 0x4010 holds two buttons that each have a slot, yet
  // sets none.
  struct {
    uint16_t value;
    int slot;  // -1: no pressure
  } cases[] = {{0x0010, 2}, {0x0020, 0}, {0x0040, 3}, {0x0080, 1}, {0x0100, 10}, {0x0200, 11},
               {0x0400, 8}, {0x0800, 9}, {0x1000, 4}, {0x2000, 5}, {0x4000, 6}, {0x8000, 7},
               {0x0001, -1}, {0x0008, -1}, {0x4010, -1}};
  for (const auto& c : cases) {
    QzpcPadSnapshot s;
    qzpc_pad_snapshot_neutral(&s);
    qzpc_pad_press(&s, c.value);
    EXPECT_EQ(s.buttons, c.value);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s.pressure[i], i == c.slot ? 255 : 0) << std::hex << c.value << " slot " << i;
  }
}

TEST(PadPacket, SnapshotBecomesTheActiveLowPacket) {
  QzpcPadSnapshot s;
  qzpc_pad_snapshot_neutral(&s);
  qzpc_pad_press(&s, 0x4000);
  qzpc_pad_press(&s, 0x0001);
  // Four different values pin the stick order in bytes 4 to 7.
  s.rx = 1, s.ry = 2, s.lx = 3, s.ly = 4;
  uint8_t p[32];
  // The filler shows that the unused tail is written as zeros too.
  memset(p, 0xEE, sizeof p);
  qzpc_pad_build_packet(&s, 1, p);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0x79);
  // Buttons 0x4001 inverted are 0xBFFE, stored low byte first.
  EXPECT_EQ(p[2], 0xFE);
  EXPECT_EQ(p[3], 0xBF);
  EXPECT_EQ(p[4], 1);
  EXPECT_EQ(p[7], 4);
  for (int i = 8; i < 32; ++i) EXPECT_EQ(p[i], i == 8 + 6 ? 255 : 0) << i;
  qzpc_pad_build_packet(&s, 0, p);
  EXPECT_EQ(p[1], 0x41);
  EXPECT_EQ(p[6], 3);  // the stick bytes are written in digital mode too
}

}  // namespace
