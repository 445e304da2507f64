/*
 * Checks the VU0 vector operations bit for bit on their two implementations, one using SIMD and
 * one working lane by lane. Both act on one global register file, and a global switch picks the
 * path, so a test loads registers, calls an operation and reads the result back from that shared
 * state. The fixture saves and restores both globals around each test. Cases with fixed
 * expectations run once per path; the last tests cover where the paths differ, when SIMD may be
 * switched on, and agreement on random operands.
 */
#include "platform/runtime/vu0.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <xmmintrin.h>

#include "platform/runtime/ee_float.h"

namespace {

using Lanes = std::array<uint32_t, 4>;

// Values are kept as bit patterns because a float comparison would treat -0 as equal to +0 and NaN
// as unequal to itself.
constexpr uint32_t kMax = 0x7F7FFFFF, kNegMax = 0xFF7FFFFF;
constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000;
constexpr uint32_t kInf = 0x7F800000, kNegInf = 0xFF800000, kNan = 0x7FC00000;
constexpr uint32_t k1e30 = 0x7149F2CA, k1e20m = 0x1E3CE508;  // 1e30, 1e-20

void set(int r, const Lanes& v) { std::memcpy(qzpc_vu0.vf[r], v.data(), 16); }
Lanes get(int r) {
  Lanes v;
  std::memcpy(v.data(), qzpc_vu0.vf[r], 16);
  return v;
}
void set_acc(const Lanes& v) { std::memcpy(qzpc_vu0.acc, v.data(), 16); }
Lanes get_acc() {
  Lanes v;
  std::memcpy(v.data(), qzpc_vu0.acc, 16);
  return v;
}
void set_q(uint32_t q) { std::memcpy(&qzpc_vu0.q, &q, 4); }

// Runs in the console float mode and leaves the register file and the path as it found them.
class Vu0 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(&saved_, &qzpc_vu0, sizeof saved_);
    saved_simd_ = qzpc_vu0_simd;
  }
  void TearDown() override {
    std::memcpy(&qzpc_vu0, &saved_, sizeof saved_);
    qzpc_vu0_simd = saved_simd_;
  }

 private:
  // As a member it is constructed before SetUp and destroyed after TearDown, so the float mode
  // covers the whole test body.
  QzpcEeFloatModeScope mode_;
  QzpcVu0 saved_;
  int32_t saved_simd_ = 0;
};

// The same expectations on both paths: 1 is the SIMD path, 0 the lane path.
class Vu0BothPaths : public Vu0, public ::testing::WithParamInterface<int> {
 protected:
  // The base SetUp must run first: it saves the switch before the parameter overwrites it, and
  // TearDown puts that saved value back.
  void SetUp() override {
    Vu0::SetUp();
    qzpc_vu0_simd = GetParam();
  }
};

using Op5 = void (*)(int, int, int, int, int);

// One call with its operands as lanes x, y, z, w. A bc of 0 to 3 uses that single lane of ft for
// all four results; kQzVu0PerLane pairs the lanes.
struct BinaryCase {
  const char* what;
  Op5 op;
  Lanes fs, ft;
  int bc;
  Lanes acc, want;
};

// Two rows hinge on rounding. In "add truncates", 1 plus 1.5 units in the last place gives
// 0x3F800001, where rounding to nearest would give 0x3F800002. In the madd row, (1 + 2^-12)
// squared is 1 + 2^-11 + 2^-24; the product drops the last term, so adding -1 leaves exactly
// 2^-11, 0x3A000000. A NaN reaches the result and becomes 0 there: NaN + 1 gives 0, not 1, and so
// does infinity x 0 + 1.
const BinaryCase kBinaryCases[] = {
    {"mul overflow rounds toward zero to the largest value", qz_vu0_mul_s,
     {k1e30, kOne, kOne, kOne}, {k1e30, kTwo, kTwo, kTwo}, 0, {}, {kMax, k1e30, k1e30, k1e30}},
    {"add repairs infinity and NaN operands", qz_vu0_add_s, {kInf, kNan, kNegInf, kOne},
     {kOne, kOne, kOne, kOne}, kQzVu0PerLane, {}, {kMax, 0, kNegMax, kTwo}},
    {"add truncates", qz_vu0_add_s, {kOne, kOne, 0x00000001, kTwo},
     {0x34400000, 0xB3800001, kOne, kTwo}, kQzVu0PerLane, {},
     {0x3F800001, 0x3F7FFFFE, kOne, 0x40800000}},
    {"mul of two tiny values flushes", qz_vu0_mul_s, {k1e20m, 0x00800000, 0x007FFFFF, kInf},
     {k1e20m, 0x00800000, kTwo, 0}, kQzVu0PerLane, {}, {0, 0, 0, 0}},
    {"sub with a broadcast w lane", qz_vu0_sub_s, {0x40A00000, 0x40C00000, 0x40E00000, 0x41000000},
     {kOne, kTwo, 0x40400000, 0x40800000}, 3, {}, {kOne, kTwo, 0x40400000, 0x40800000}},
    {"madd rounds the product, then the sum", qz_vu0_madd_s, {0x3F800800, kMax, kOne, kInf},
     {0x3F800800, kOne, kTwo, 0}, kQzVu0PerLane, {0xBF800000, kMax, 0x40400000, kOne},
     {0x3A000000, kMax, 0x40A00000, 0}},
    {"msub rounds the product, then the difference", qz_vu0_msub_s,
     {0x3F800800, kOne, kOne, 0x00000001}, {0x3F800800, kOne, kTwo, kOne}, kQzVu0PerLane,
     {kOne, kInf, 0x40400000, kOne}, {0xBA000000, kMax, kOne, kOne}},
};

TEST_P(Vu0BothPaths, ArithmeticFollowsTheUnitsRules) {
  for (const BinaryCase& c : kBinaryCases) {
    SCOPED_TRACE(c.what);
    set(1, c.fs);
    set(2, c.ft);
    set_acc(c.acc);
    set(3, {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF});
    // Register 3 was filled with a pattern that no row expects, so a lane the operation fails to
    // write shows up as a mismatch.
    c.op(3, kQzVu0XYZW, 1, 2, c.bc);
    EXPECT_EQ(get(3), c.want);
  }
}

TEST_P(Vu0BothPaths, FieldMaskAndRegisterZero) {
  const Lanes old = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  set(1, {kOne, kOne, kOne, kOne});
  const struct {
    int mask;
    Lanes want;
  } rows[] = {
      {kQzVu0X, {kTwo, 0x22222222, 0x33333333, 0x44444444}},
      {kQzVu0Y | kQzVu0W, {0x11111111, kTwo, 0x33333333, kTwo}},
      {0, old},
  };
  for (const auto& r : rows) {
    set(4, old);
    qz_vu0_add_s(4, r.mask, 1, 1, kQzVu0PerLane);
    EXPECT_EQ(get(4), r.want) << "mask " << r.mask;
  }
  // Register 0 is the constant (0, 0, 0, 1). Operations accept it as a destination, but the write
  // must have no effect.
  const Lanes vf00 = get(0);
  qz_vu0_mul_s(0, kQzVu0XYZW, 1, 1, kQzVu0PerLane);
  qz_vu0_move_s(0, kQzVu0XYZW, 1);
  qz_vu0_opmsub_s(0, 1, 1);
  EXPECT_EQ(get(0), vf00);
  EXPECT_EQ(vf00, (Lanes{0, 0, 0, kOne}));

  // A destination may be a source.
  qz_vu0_add_s(1, kQzVu0XYZW, 1, 1, kQzVu0PerLane);
  EXPECT_EQ(get(1), (Lanes{kTwo, kTwo, kTwo, kTwo}));
}

TEST_P(Vu0BothPaths, DestinationThirtyTwoIsTheAccumulator) {
  set(1, {kOne, kTwo, 0x40400000, 0x40800000});  // (1, 2, 3, 4)
  // Distinct filler per lane shows that the mask also applies to the accumulator: only x (1 x 1)
  // and z (3 x 3 = 9) change below.
  set_acc({0x11111111, 0x22222222, 0x33333333, 0x44444444});
  const Lanes vf00 = get(0);
  qz_vu0_mul_s(kQzVu0Acc, kQzVu0X | kQzVu0Z, 1, 1, kQzVu0PerLane);
  EXPECT_EQ(get_acc(), (Lanes{kOne, 0x22222222, 0x41100000, 0x44444444}));
  // Sums chain through the accumulator until a register takes the last one.
  qz_vu0_madd_s(kQzVu0Acc, kQzVu0X, 1, 1, 1);  // 1 + 1 x 2
  qz_vu0_madd_s(3, kQzVu0X, 1, 1, 2);          // 3 + 1 x 3
  // The second madd read the accumulator but wrote register 3, so the accumulator keeps 3 while
  // the register holds 6.
  EXPECT_EQ(get_acc()[0], 0x40400000u);
  EXPECT_EQ(get(3)[0], 0x40C00000u);
  EXPECT_EQ(get(0), vf00);
}

TEST_P(Vu0BothPaths, OuterProductsMakeTheCrossProduct) {
  set(1, {kOne, kTwo, 0x40400000, 0x41100000});         // (1, 2, 3, 9)
  set(2, {0x40800000, 0x40A00000, 0x40C00000, 0x41200000});  // (4, 5, 6, 10)
  set_acc({0, 0, 0, 0x12345678});
  set(3, {0, 0, 0, 0x41300000});
  // The first call puts the products (2x6, 3x4, 1x5) = (12, 12, 5) in the accumulator. The second
  // takes its sources in swapped order and subtracts (5x3, 6x1, 4x2) = (15, 6, 8). With the
  // sources unswapped the result would be zero.
  qz_vu0_opmula_s(1, 2);
  qz_vu0_opmsub_s(3, 2, 1);
  // (-3, 6, -3), w kept
  EXPECT_EQ(get(3), (Lanes{0xC0400000, 0x40C00000, 0xC0400000, 0x41300000}));
  EXPECT_EQ(get_acc()[3], 0x12345678u);
}

TEST_P(Vu0BothPaths, UnaryOperationsRepairConvertAndSaturate) {
  using Op3 = void (*)(int, int, int);
  // A negative denormal moves as +0, though -0 itself keeps its sign. For itof, 16777219 lies
  // between the floats 16777218 and 16777220, and rounding toward zero picks the first,
  // 0x4B800001.
  const struct {
    const char* what;
    Op3 op;
    Lanes in, want;
  } rows[] = {
      {"move repairs", qz_vu0_move_s, {0x00000001, kInf, kNegInf, kNan}, {0, kMax, kNegMax, 0}},
      {"move keeps -0", qz_vu0_move_s, {0x80000000, 0x807FFFFF, kOne, 0xFFFFFFFF},
       {0x80000000, 0, kOne, 0}},
      {"ftoi truncates and saturates", qz_vu0_ftoi_s, {0x3FF33333, 0xBFF33333, 0x4F32D05E, kNan},
       {1, 0xFFFFFFFF, 0x7FFFFFFF, 0}},
      {"ftoi at the limits", qz_vu0_ftoi_s, {0xCF32D05E, 0xCF000000, kInf, 0x00000001},
       {0x80000000, 0x80000000, 0x7FFFFFFF, 0}},
      {"ftoi at 2^31", qz_vu0_ftoi_s, {0x4F000000, kNegInf, 0x80000000, 0x4EFFFFFF},
       {0x7FFFFFFF, 0x80000000, 0, 0x7FFFFF80}},
      {"itof rounds toward zero", qz_vu0_itof_s, {16777219, static_cast<uint32_t>(-16777219),
       0x80000000, 0x7FFFFFFF}, {0x4B800001, 0xCB800001, 0xCF000000, 0x4EFFFFFF}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    set(1, r.in);
    r.op(2, kQzVu0XYZW, 1);
    EXPECT_EQ(get(2), r.want);
  }
}

TEST_P(Vu0BothPaths, MulqUsesTheQRegister) {
  set(1, {kOne, 0xC0400000, kMax, 0x3F000000});
  set_q(kTwo);
  qz_vu0_mulq_s(2, kQzVu0XYZW, 1);
  EXPECT_EQ(get(2), (Lanes{kTwo, 0xC0C00000, kMax, kOne}));
  set(1, {kOne, 0, 0xBF800000, 0x00000001});
  // An infinite Q saturates nonzero lanes to the largest value with the lane's sign; 0 x infinity
  // gives 0, and a denormal lane counts as 0.
  set_q(kInf);
  qz_vu0_mulq_s(2, kQzVu0XYZW, 1);
  EXPECT_EQ(get(2), (Lanes{kMax, 0, kNegMax, 0}));
}

INSTANTIATE_TEST_SUITE_P(Paths, Vu0BothPaths, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? "Simd" : "Lanes"; });

TEST_F(Vu0, NegativeTinyProductIsSignedOnlyOnTheSimdPath) {
  set(1, {k1e20m, k1e20m, k1e20m, k1e20m});
  set(2, {k1e20m | 0x80000000, k1e20m, k1e20m | 0x80000000, k1e20m});
  // The product of 1e-20 and -1e-20 is about -1e-40, too small for a normal float. Both paths
  // flush it to zero, but only SIMD keeps the minus sign.
  for (int simd : {1, 0}) {
    qzpc_vu0_simd = simd;
    qz_vu0_mul_s(3, kQzVu0XYZW, 1, 2, kQzVu0PerLane);
    const uint32_t negative = simd ? 0x80000000 : 0;
    EXPECT_EQ(get(3), (Lanes{negative, 0, negative, 0})) << "simd " << simd;
  }
}

TEST_F(Vu0, SimdPathNeedsTheConsoleFloatMode) {
  qzpc_vu0_simd_init(1);
  EXPECT_EQ(qzpc_vu0_simd, 1);
  qzpc_vu0_simd_init(0);
  EXPECT_EQ(qzpc_vu0_simd, 0);
  const unsigned console = _mm_getcsr();
  // With the console bits cleared from MXCSR, a request for SIMD must be refused. The register is
  // restored before the check, so the rest of the test runs in the console mode again.
  _mm_setcsr(console & ~kQzpcEeMxcsrBits);
  qzpc_vu0_simd_init(1);
  _mm_setcsr(console);
  EXPECT_EQ(qzpc_vu0_simd, 0);
}

// ---- Both paths agree on random operands ----

constexpr uint32_t kSpecials[] = {
    0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007FFFFF, 0x807FFFFF, 0x00800000,
    0x80800000, 0x00800001, kOne, 0xBF800000, kMax, kNegMax, kInf, kNegInf, kNan, 0xFFFFFFFF,
    0x7F800001, 0xFFC00000, 0x4F000000, 0xCF000000, 0x4EFFFFFF, k1e30, k1e20m, 0x9E3CE508,
    0x7F000000, 0x01000000,
};

// Mixes special values, raw bits, integers from -1000000 to 1000000 and floats of chosen exponent.
// The mask 0x807FFFFF keeps sign and mantissa, and the exponent field is then drawn from 1 to 40,
// 214 to 254 or 110 to 145, so these three cases yield neither denormals nor infinities.
uint32_t random_lane(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0: return kSpecials[rng() % std::size(kSpecials)];
    case 1: return rng();  // any pattern; also integers for itof
    case 2: return rng() % 2000001 - 1000000;
    case 3: return (rng() & 0x807FFFFF) | ((1 + rng() % 40) << 23);    // near the bottom
    case 4: return (rng() & 0x807FFFFF) | ((214 + rng() % 41) << 23);  // near the top
    default: return (rng() & 0x807FFFFF) | ((110 + rng() % 36) << 23);
  }
}

// The random test loops up to kFtoi, so it has to stay the last enumerator for every operation to
// be covered.
enum class Op { kAdd, kSub, kMul, kMadd, kMsub, kMulq, kMove, kOpmula, kOpmsub, kItof, kFtoi };

// Gives all operations one signature. Arguments an operation lacks are dropped: the outer products
// take no mask or bc, and kOpmula ignores fd because its result goes to the accumulator.
void run(Op op, int fd, int mask, int fs, int ft, int bc) {
  switch (op) {
    case Op::kAdd: return qz_vu0_add_s(fd, mask, fs, ft, bc);
    case Op::kSub: return qz_vu0_sub_s(fd, mask, fs, ft, bc);
    case Op::kMul: return qz_vu0_mul_s(fd, mask, fs, ft, bc);
    case Op::kMadd: return qz_vu0_madd_s(fd, mask, fs, ft, bc);
    case Op::kMsub: return qz_vu0_msub_s(fd, mask, fs, ft, bc);
    case Op::kMulq: return qz_vu0_mulq_s(fd, mask, fs);
    case Op::kMove: return qz_vu0_move_s(fd, mask, fs);
    case Op::kOpmula: return qz_vu0_opmula_s(fs, ft);
    case Op::kOpmsub: return qz_vu0_opmsub_s(fd, fs, ft);
    case Op::kItof: return qz_vu0_itof_s(fd, mask, fs);
    case Op::kFtoi: return qz_vu0_ftoi_s(fd, mask, fs);
  }
}

TEST_F(Vu0, SimdAndLanePathsAgreeOnRandomOperands) {
  // The fixed seed makes a failure repeatable, as long as the order and number of draws stay the
  // same.
  std::mt19937 rng(0x0FACADE5);
  constexpr size_t kWords = sizeof(QzpcVu0) / 4;
  for (int o = 0; o <= static_cast<int>(Op::kFtoi); ++o) {
    const Op op = static_cast<Op>(o);
    // Rounding a signed zero: the lane path's rule for double results gives +0 where the SIMD
    // path's flush keeps the sign.
    const bool lane_zero_unsigned =
        op == Op::kAdd || op == Op::kSub || op == Op::kMul || op == Op::kMulq;
    for (int i = 0; i < 100000; ++i) {
      uint32_t start[kWords];
      std::memcpy(start, &qzpc_vu0, sizeof start);
      // Register 0 is left out because it must keep its constant. The file is indexed as words:
      // four per register, the accumulator at word 32 x 4 and Q at 33 x 4.
      for (int r = 1; r <= 3; ++r)
        for (int l = 0; l < 4; ++l) start[r * 4 + l] = random_lane(rng);
      for (int l = 0; l < 4; ++l) start[32 * 4 + l] = random_lane(rng);
      start[33 * 4] = random_lane(rng);
      // fd may be 0, to test the ignored write, or equal a source, to test overlap.
      const int fd = static_cast<int>(rng() % 4), fs = 1 + static_cast<int>(rng() % 3),
                ft = 1 + static_cast<int>(rng() % 3), mask = static_cast<int>(rng() % 16),
                bc = static_cast<int>(rng() % 5) - 1;

      uint32_t simd[kWords], lanes[kWords];
      std::memcpy(&qzpc_vu0, start, sizeof start);
      qzpc_vu0_simd = 1;
      run(op, fd, mask, fs, ft, bc);
      std::memcpy(simd, &qzpc_vu0, sizeof simd);
      // The second path must start from the same snapshot, since the first run has already changed
      // the registers.
      std::memcpy(&qzpc_vu0, start, sizeof start);
      qzpc_vu0_simd = 0;
      run(op, fd, mask, fs, ft, bc);
      std::memcpy(lanes, &qzpc_vu0, sizeof lanes);

      // Comparing the whole structure also catches a write outside the destination. The one
      // difference let through is -0 from SIMD against +0 from the lanes, in register fd, for add,
      // sub, mul and mulq; madd and msub get no such allowance.
      for (size_t w = 0; w < kWords; ++w) {
        if (simd[w] == lanes[w]) continue;
        const bool documented = lane_zero_unsigned && simd[w] == 0x80000000u && lanes[w] == 0 &&
                                w / 4 == static_cast<size_t>(fd);
        ASSERT_TRUE(documented) << "op " << o << " word " << w << std::hex << ": simd " << simd[w]
                                << " lanes " << lanes[w] << " from fs " << start[fs * 4 + w % 4]
                                << " ft " << start[ft * 4 + w % 4] << std::dec << " bc " << bc;
      }
    }
  }
}

}  // namespace
