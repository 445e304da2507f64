// Soft doubles against patterns worked out from the arithmetic's rules. The tables come from
// softdouble_model.py beside this file (exact rationals) or by hand; the property checks compare
// with an exact integer model written below (128-bit sums, products and quotients truncated
// toward zero). No expected value comes from host double arithmetic.
#include "platform/guestlib/softdouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "native_row.h"
#include "platform/runtime/bindings.h"
#include "softdouble_fixture.h"

namespace {

constexpr uint64_t kSign = 1ull << 63;
// The exponent field is 2047 and the fraction is zero. Or-ing in kSign gives minus infinity, and
// or-ing in a non-zero fraction turns the pattern into a NaN, which is how the generator below
// builds one.
constexpr uint64_t kInf = 0x7FF0000000000000ull;
constexpr uint64_t kNan = 0x7FF8000000000000ull;  // the NaN record packed while it holds zeros
// The 52 stored fraction bits. It also serves as a count: 1 + r % kFrac lies in 1..kFrac, so the
// result is a non-zero fraction.
constexpr uint64_t kFrac = (1ull << 52) - 1;
constexpr uint64_t kOne = 0x3FF0000000000000ull;

// Results and expected values are compared as these strings, so a failed check prints both bit
// patterns instead of two large decimals. The text takes 18 characters and a terminator, which fit
// in the 24 bytes.
std::string hex(uint64_t u) {
  char s[24];
  snprintf(s, sizeof s, "0x%016" PRIX64, u);
  return s;
}

// Names the suite and takes over the fixture's work: each test starts with guest memory ready and
// the NaN record zeroed, so an invalid operation packs to kNan unless the test writes its own
// record.
class SoftDoubles : public SoftDoubleGuest {};

// ---- Exact integer model ----

enum Kind { kZeroK, kNumK, kInfK, kNanK };
// Classifies by exponent field first, so the fraction matters only when the field is 2047. Callers
// rule out the other kinds before they use exp_of or mant, because the implicit leading bit that
// mant adds is right for kNumK alone.
Kind kind(uint64_t b) {
  const uint64_t e = (b >> 52) & 0x7FF;
  if (e == 0) return kZeroK;  // subnormals are signed zeros
  if (e == 0x7FF) return (b & kFrac) ? kNanK : kInfK;
  return kNumK;
}
// Meaningful for kNumK only: a zero or subnormal would give -1023, and an infinity or NaN 1024.
int exp_of(uint64_t b) { return static_cast<int>((b >> 52) & 0x7FF) - 1023; }
uint64_t mant(uint64_t b) { return (b & kFrac) | (1ull << 52); }  // value = mant * 2^(exp - 52)
// Sets the top fraction bit and keeps sign and payload: 0x7FF0000000000001 becomes
// 0x7FF8000000000001, and a NaN that is already quiet stays as it is.
uint64_t quiet(uint64_t b) { return b | (1ull << 51); }

// Index of the highest set bit. The argument must not be zero, because __builtin_clzll is
// undefined there. For m = 2^64 the high half is 1 with 63 leading zeros, so the result is 127 -
// 63 = 64.
int top_bit(unsigned __int128 m) {
  const uint64_t hi = static_cast<uint64_t>(m >> 64);
  return hi ? 127 - __builtin_clzll(hi) : 63 - __builtin_clzll(static_cast<uint64_t>(m));
}

// The pattern of the non-zero value m * 2^e truncated toward zero.
uint64_t truncated(bool negative, unsigned __int128 m, int e) {
  const int top = top_bit(m);
  // E is the exponent of the leading bit, so it becomes the exponent of the result. For m = 3 and
  // e = 0, top is 1 and E is 1; m shifted left by 51 leaves fraction 0x8000000000000 and the
  // pattern is 0x4008000000000000.
  const int E = top + e;
  const uint64_t s = negative ? kSign : 0;
  // The format has no subnormals here, so a magnitude below 2^-1022 becomes a zero that keeps its
  // sign. Overflow goes to infinity, not to the largest finite number, although the fraction is
  // truncated.
  if (E < -1022) return s;
  if (E >= 1024) return s | kInf;
  // Moves the leading bit to position 52, where the mask below removes it as the implicit bit. The
  // right shift discards the low bits of a magnitude, which is truncation toward zero for both
  // signs.
  const unsigned __int128 f = top >= 52 ? m >> (top - 52) : m << (52 - top);
  return s | (static_cast<uint64_t>(E + 1023) << 52) | (static_cast<uint64_t>(f) & kFrac);
}

// The order of the tests is part of the rules: a NaN in a wins over one in b, NaNs win over
// infinities, and zeros are settled before any alignment, so only two ordinary numbers reach the
// integer sum.
uint64_t model_add(uint64_t a, uint64_t b) {
  const Kind ka = kind(a), kb = kind(b);
  if (ka == kNanK) return quiet(a);
  if (kb == kNanK) return quiet(b);
  // Infinities of opposite sign are an invalid operation. In the remaining cases an infinite a
  // absorbs b, whatever b's sign or size.
  if (ka == kInfK) return kb == kInfK && ((a ^ b) & kSign) ? kNan : a;
  if (kb == kInfK) return b;
  // The sum of two zeros is negative only if both are. The mask also strips the fraction of a
  // subnormal, so 0x0000000000000001 + 0 gives a plain zero and not its own pattern.
  if (kb == kZeroK) return ka == kZeroK ? (a & b & kSign) : a;
  if (ka == kZeroK) return b;
  const int ea = exp_of(a), eb = exp_of(b);
  // A rule of the arithmetic, not a shortcut: exact truncation of 1 - 2^-64 would give
  // 0x3FEFFFFFFFFFFFFF, but the expected result is 1. It also keeps the shifts below at 63 or
  // less, so a 53-bit mantissa grows to at most 116 bits and the signed sum cannot overflow.
  if (ea - eb >= 64) return a;
  if (eb - ea >= 64) return b;
  // Both operands become whole multiples of 2^e0, the weight of the lowest bit of the smaller
  // exponent, so nothing is lost before the sum. For 1 - 2^-53, e0 is -105, A is 2^105 and B is
  // 2^52; the difference has its top bit at 104, and its upper 53 bits are all ones, giving
  // 0x3FEFFFFFFFFFFFFF.
  const int e0 = std::min(ea, eb) - 52;
  const __int128 A = static_cast<__int128>(static_cast<unsigned __int128>(mant(a)) << (ea - 52 - e0));
  const __int128 B = static_cast<__int128>(static_cast<unsigned __int128>(mant(b)) << (eb - 52 - e0));
  const __int128 sum = (a & kSign ? -A : A) + (b & kSign ? -B : B);
  // Exact cancellation gives plus zero whichever operand was negative. It must be caught here
  // because truncated needs a non-zero magnitude.
  if (sum == 0) return 0;
  return truncated(sum < 0, static_cast<unsigned __int128>(sum < 0 ? -sum : sum), e0);
}

// Unlike addition and division, multiplication gives a NaN operand the product's sign: the NaN's
// own sign is cleared, then the xor of both signs is put in. Hence 0x7FF8000000000000 times -1 is
// 0xFFF8000000000000.
uint64_t model_mul(uint64_t a, uint64_t b) {
  const Kind ka = kind(a), kb = kind(b);
  const uint64_t s = (a ^ b) & kSign;
  if (ka == kNanK) return quiet(a & ~kSign) | s;
  if (kb == kNanK) return quiet(b & ~kSign) | s;
  // Infinity times zero gives the NaN record's pattern without the product's sign. The test has to
  // come before the next two lines, which would otherwise answer infinity or zero.
  if ((ka == kInfK && kb == kZeroK) || (ka == kZeroK && kb == kInfK)) return kNan;
  if (ka == kInfK || kb == kInfK) return s | kInf;
  if (ka == kZeroK || kb == kZeroK) return s;
  // Two 53-bit mantissas give at most 106 bits, so the product is exact. Each mantissa carries a
  // scale of 2^-52, hence the 104: for 1 * 1 the product is 2^104, its top bit is 104 and the
  // exponent comes out as 0.
  return truncated(s != 0, static_cast<unsigned __int128>(mant(a)) * mant(b), exp_of(a) + exp_of(b) - 104);
}

uint64_t model_div(uint64_t a, uint64_t b) {
  const Kind ka = kind(a), kb = kind(b);
  const uint64_t s = (a ^ b) & kSign;
  if (ka == kNanK) return quiet(a);
  if (kb == kNanK) return quiet(b);
  // Settles an infinite or zero dividend: the same kind on both sides (inf/inf, 0/0) is invalid,
  // otherwise infinity stays infinity and zero stays zero with the quotient's sign. From here on a
  // is an ordinary number.
  if (ka == kInfK || ka == kZeroK) return ka == kb ? kNan : s | (ka == kInfK ? kInf : 0);
  if (kb == kInfK) return s;
  if (kb == kZeroK) return s | kInf;
  // The mantissa ratio is above 1/2, so after the shift by 64 the quotient has at least 64 bits.
  // That is more than the 53 kept, and the remainder dropped by the integer division cannot change
  // the truncated result. The shifted dividend needs at most 117 bits.
  const unsigned __int128 q = (static_cast<unsigned __int128>(mant(a)) << 64) / mant(b);
  return truncated(s != 0, q, exp_of(a) - exp_of(b) - 64);
}

// A NaN on either side, or on both, gives 1, the same answer as greater. Swapping the operands
// therefore does not negate the result when a NaN is involved.
int model_cmp(uint64_t a, uint64_t b) {
  if (kind(a) == kNanK || kind(b) == kNanK) return 1;
  // Order key: magnitude order of the pattern (zero for zeros and subnormals), signed.
  auto key = [](uint64_t x) -> __int128 {
    // With the sign removed, patterns sort like magnitudes because the exponent lies above the
    // fraction. Mapping subnormals to 0 makes them equal to both zeros, and negating 0 leaves -0
    // equal to +0.
    const __int128 m = kind(x) == kZeroK ? 0 : static_cast<__int128>(x & ~kSign);
    return x & kSign ? -m : m;
  };
  const __int128 x = key(a), y = key(b);
  return (x > y) - (x < y);
}

// Operands for the property checks: mostly numbers whose exponents lie near an anchor (so that
// sums align, cancel and carry), with zeros, subnormals, infinities and NaNs mixed in.
struct Operands {
  // The fixed seed gives the engine the same number stream on each run, so a failing pair can be
  // reproduced.
  std::mt19937_64 g{0x5D0B1Eull};

  // Two of the six cases shape the bits. Shifting kFrac by 0 to 52 places leaves a run of low
  // ones, down to an empty fraction, and the second clears 0 to 51 low bits so that sums and
  // products are more often exact. The other four are uniform.
  uint64_t fraction() {
    switch (g() % 6) {
      case 0: return kFrac >> (g() % 53);           // runs of ones: carries
      case 1: return (g() & kFrac) & ~((1ull << (g() % 52)) - 1);  // trailing zeros
      default: return g() & kFrac;
    }
  }
  // Zeros, subnormals and infinities have one chance in five each, and the default case gives NaNs
  // the remaining two. The fractions of subnormals and NaNs start at 1, since a zero fraction
  // would make them a zero or an infinity.
  uint64_t special() {
    switch (g() % 5) {
      case 0: return g() & kSign;
      case 1: return (g() & kSign) | (1 + g() % kFrac);  // subnormal
      case 2: return (g() & kSign) | kInf;
      default: return (g() & kSign) | kInf | (1 + g() % kFrac);  // NaN
    }
  }
  uint64_t number(int field) {
    // An anchor near either end, less or plus up to 70, can leave the range. Fields 0 and 2047 do
    // not encode ordinary numbers, so the field is held to 1..2046.
    field = std::clamp(field, 1, 2046);
    return (g() & kSign) | (static_cast<uint64_t>(field) << 52) | fraction();
  }
  // Both exponents lie within 70 of one anchor and so differ by at most 140. That puts pairs on
  // both sides of the 64-place limit, while independent exponents would rarely be close enough to
  // interact.
  std::pair<uint64_t, uint64_t> pair() {
    const int anchor = 1 + static_cast<int>(g() % 2046);
    uint64_t a = g() % 20 == 0 ? special() : number(anchor + static_cast<int>(g() % 141) - 70);
    uint64_t b = g() % 20 == 0 ? special() : number(anchor + static_cast<int>(g() % 141) - 70);
    // Takes the negation of a and moves it by -3 to 3 units in the last place, so the sum loses
    // nearly all leading bits or is exactly zero. At the ends of the range the step can carry b
    // into a subnormal or an infinity, which are valid operands too.
    if (g() % 8 == 0 && kind(a) == kNumK) b = (a ^ kSign) + (g() % 7) - 3;  // near cancellation
    return {a, b};
  }
};

// ---- Tables ----

struct Binary {
  // Two operands and the required result, all as bit patterns.
  uint64_t a, b, want;
};

// Rows come in pairs around a limit. The largest finite number has a last place worth 2^971:
// adding 2^970 (0x7C90000000000000) is truncated away, adding 2^971 (0x7CA0000000000000) carries
// into infinity. Likewise the two smallest normal numbers differ by 2^-1074, which becomes a zero
// with the sign of the difference.
TEST_F(SoftDoubles, ArithmeticEdgesGiveTheRulesPatterns) {
  // Rounding toward zero (sticky alignment), operands 64 places smaller ignored, no
  // subnormals, overflow to infinity, signed zeros, infinities and NaNs.
  const std::vector<Binary> add = {
      {0x3FF0000000000000, 0x3CA0000000000000, 0x3FF0000000000000},  // 1 + 2^-53
      {0x3FF0000000000000, 0xBCA0000000000000, 0x3FEFFFFFFFFFFFFF},  // 1 - 2^-53
      {0x3FF0000000000000, 0xBC00000000000000, 0x3FEFFFFFFFFFFFFF},  // 1 - 2^-63: still aligned
      {0x3FF0000000000000, 0xBBF0000000000000, 0x3FF0000000000000},  // 1 - 2^-64: ignored
      {0x3FF0000000000000, 0xBB90000000000000, 0x3FF0000000000000},  // 1 - 2^-70: ignored
      {0xBFF0000000000000, 0x3CA0000000000000, 0xBFEFFFFFFFFFFFFF},
      {0x3FB999999999999A, 0x3FC999999999999A, 0x3FD3333333333333},  // 0.1 + 0.2
      {0xBFB999999999999A, 0xBFC999999999999A, 0xBFD3333333333333},
      {0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0x7FF0000000000000},
      {0x7FEFFFFFFFFFFFFF, 0x7C90000000000000, 0x7FEFFFFFFFFFFFFF},
      {0x7FEFFFFFFFFFFFFF, 0x7CA0000000000000, 0x7FF0000000000000},
      {0x0010000000000001, 0x8010000000000000, 0x0000000000000000},  // difference below 2^-1022
      {0x0010000000000000, 0x8010000000000001, 0x8000000000000000},
      {0x0000000000000001, 0x0000000000000000, 0x0000000000000000},  // subnormal + 0
      {0x0000000000000001, 0x3FF0000000000000, 0x3FF0000000000000},
      {0x8000000000000001, 0x8000000000000000, 0x8000000000000000},
      {0x8000000000000000, 0x8000000000000000, 0x8000000000000000},  // -0 + -0
      {0x8000000000000000, 0x0000000000000000, 0x0000000000000000},  // -0 + +0
      {0x4014000000000000, 0xC014000000000000, 0x0000000000000000},  // 5 + -5
      {0x3FF0000000000001, 0xBFF0000000000000, 0x3CB0000000000000},
      {0x7FF0000000000000, 0xFFF0000000000000, kNan},
      {0x7FF0000000000000, 0x3FF0000000000000, 0x7FF0000000000000},
      {0xFFF0000000000000, 0xFFF0000000000000, 0xFFF0000000000000},
      {0x3FF0000000000000, 0x7FF0000000000001, 0x7FF8000000000001},  // NaNs are quieted
      {0xFFF4000000000000, 0x3FF0000000000000, 0xFFFC000000000000},
      {0x4008000000000000, 0x3FE0000000000000, 0x400C000000000000},
      {0x3FEFFFFFFFFFFFFF, 0x3C90000000000000, 0x3FEFFFFFFFFFFFFF},
  };
  // Subtraction is addition with the sign bit of b flipped, and that explains the special rows: a
  // NaN in b comes back with the opposite sign, and -0 - +0 is -0 + -0, which stays -0.
  const std::vector<Binary> sub = {
      {0x3FF0000000000000, 0x3CA0000000000000, 0x3FEFFFFFFFFFFFFF},
      {0x4014000000000000, 0x4014000000000000, 0x0000000000000000},  // 5 - 5
      {0x7FF0000000000000, 0x7FF0000000000000, kNan},
      {0x3FF0000000000000, 0x7FF8000000000000, 0xFFF8000000000000},  // a NaN's sign flips too
      {0x3FD3333333333333, 0x3FB999999999999A, 0x3FC9999999999999},
      {0x8000000000000000, 0x0000000000000000, 0x8000000000000000},
  };
  // The square of 1 + 2^-52 is 1 + 2^-51 + 2^-104, and the last term is dropped. The closing rows
  // probe the bottom of the range: 2^-511 squared is exactly 2^-1022 and survives, while 2^-512 *
  // 2^-511 is one power lower and becomes zero.
  const std::vector<Binary> mul = {
      {0x7FEFFFFFFFFFFFFF, 0x4000000000000000, 0x7FF0000000000000},  // max * 2
      {0x7FEFFFFFFFFFFFFF, 0xC000000000000000, 0xFFF0000000000000},
      {0x0010000000000000, 0x3FE0000000000000, 0x0000000000000000},  // below 2^-1022
      {0x8010000000000000, 0x3FE0000000000000, 0x8000000000000000},
      {0x3FB999999999999A, 0x4008000000000000, 0x3FD3333333333333},  // 0.1 * 3 truncated
      {0x3FF0000000000001, 0x3FF0000000000001, 0x3FF0000000000002},
      {0x3FEFFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFE},
      {0x0000000000000000, 0x7FF0000000000000, kNan},
      {0x7FF0000000000000, 0x8000000000000000, kNan},
      {0xFFF0000000000000, 0xC000000000000000, 0x7FF0000000000000},
      {0x8000000000000000, 0x4014000000000000, 0x8000000000000000},
      {0x0000000000000001, 0x7E37E43C8800759B, 0x0000000000000000},  // subnormal * 1e300
      {0x7FF8000000000000, 0xBFF0000000000000, 0xFFF8000000000000},  // the NaN takes the sign
      {0xBFF0000000000000, 0x7FF0000000000001, 0xFFF8000000000001},
      {0x5FE0000000000000, 0x5FF0000000000000, 0x7FE0000000000000},
      {0x2000000000000000, 0x2000000000000000, 0x0010000000000000},  // exactly 2^-1022
      {0x1FF0000000000000, 0x2000000000000000, 0x0000000000000000},
  };
  // A subnormal counts as zero on both sides: 1 divided by one is infinity, and one divided by
  // zero is invalid. The row 1/10 tells truncation from rounding to nearest, which would end in A
  // instead of 9.
  const std::vector<Binary> div = {
      {0x3FF0000000000000, 0x0000000000000000, 0x7FF0000000000000},  // 1 / 0
      {0xBFF0000000000000, 0x0000000000000000, 0xFFF0000000000000},
      {0x0000000000000000, 0x0000000000000000, kNan},
      {0x7FF0000000000000, 0x7FF0000000000000, kNan},
      {0x3FF0000000000000, 0x7FF0000000000000, 0x0000000000000000},
      {0xBFF0000000000000, 0x7FF0000000000000, 0x8000000000000000},
      {0x7FF0000000000000, 0x8000000000000000, 0xFFF0000000000000},
      {0x0000000000000000, 0x7FF0000000000000, 0x0000000000000000},
      {0x3FF0000000000000, 0x4008000000000000, 0x3FD5555555555555},
      {0x4000000000000000, 0x4008000000000000, 0x3FE5555555555555},  // 2/3 truncated
      {0x3FF0000000000000, 0x4024000000000000, 0x3FB9999999999999},  // 1/10 truncated
      {0x7FEFFFFFFFFFFFFF, 0x3FE0000000000000, 0x7FF0000000000000},
      {0x0010000000000000, 0x4000000000000000, 0x0000000000000000},
      {0x3FF0000000000000, 0x0000000000000001, 0x7FF0000000000000},  // a subnormal divisor is 0
      {0x0000000000000001, 0x0000000000000000, kNan},
      {0x8000000000000000, 0x4008000000000000, 0x8000000000000000},
      {0x7FF8000000000000, 0x0000000000000000, 0x7FF8000000000000},
      {0x401C000000000000, 0x401C000000000000, 0x3FF0000000000000},
      {0xC01C000000000000, 0x4000000000000000, 0xC00C000000000000},
  };
  // Lets one loop run the four tables. The member cases is a reference, so the vectors must
  // outlive the loop, as the locals above do. The functions take and return raw 64-bit patterns,
  // not host doubles.
  struct Op {
    const char* name;
    uint64_t (*fn)(uint64_t, uint64_t);
    const std::vector<Binary>& cases;
  };
  for (const Op& op : {Op{"add", func_00531170, add}, Op{"sub", dpsub, sub}, Op{"mul", func_00531230, mul},
                       Op{"div", dpdiv, div}})
    for (const Binary& c : op.cases)
      EXPECT_EQ(hex(op.fn(c.a, c.b)), hex(c.want)) << op.name << "(" << hex(c.a) << ", " << hex(c.b) << ")";
}

// The infinities check that the comparison orders them beyond the largest finite numbers, and
// equal infinities compare as 0. Negative rows guard against comparing raw patterns, where -2
// would look larger than -1.
TEST_F(SoftDoubles, ComparisonTreatsNanAsUnorderedAndZerosAsEqual) {
  struct Case {
    uint64_t a, b;
    int want;
  };
  const std::vector<Case> cases = {
      {0x7FF8000000000000, 0x3FF0000000000000, 1},  {0x3FF0000000000000, 0x7FF8000000000000, 1},
      {0x7FF8000000000000, 0x7FF8000000000000, 1},  {0x0000000000000000, 0x8000000000000000, 0},
      {0x0000000000000001, 0x0000000000000000, 0},  {0x0000000000000001, 0x8000000000000001, 0},
      {0x7FF0000000000000, 0x7FF0000000000000, 0},  {0xFFF0000000000000, 0xFFF0000000000000, 0},
      {0xFFF0000000000000, 0x7FF0000000000000, -1}, {0x7FF0000000000000, 0x7FEFFFFFFFFFFFFF, 1},
      {0x7FEFFFFFFFFFFFFF, 0x7FF0000000000000, -1}, {0xFFF0000000000000, 0xFFEFFFFFFFFFFFFF, -1},
      {0xFFEFFFFFFFFFFFFF, 0xFFF0000000000000, 1},  {0x3FF0000000000000, 0x4000000000000000, -1},
      {0xBFF0000000000000, 0xC000000000000000, 1},  {0x3FF0000000000000, 0x3FF0000000000000, 0},
      {0xBFF0000000000000, 0x3FF0000000000000, -1}, {0x0000000000000000, 0xBFF0000000000000, 1},
      {0x0000000000000000, 0x3FF0000000000000, -1}, {0xBFF0000000000000, 0x8000000000000000, -1},
      {0x3FF0000000000000, 0x0000000000000000, 1},  {0x3FF0000000000001, 0x3FF0000000000000, 1},
      {0xBFF0000000000001, 0xBFF0000000000000, -1},
  };
  // The record comparison works on records unpacked in guest memory.
  const GuestAddress pa = 0x100000, pb = 0x100008, ra = 0x100010, rb = 0x100028;
  // Each row is checked through two routes, the comparison of patterns and the comparison of
  // unpacked records, and both must give the same answer. The two records have to be filled by
  // func_00530eb8 before func_005315d0 reads them.
  for (const Case& c : cases) {
    EXPECT_EQ(dpcmp(c.a, c.b), c.want) << hex(c.a) << " <=> " << hex(c.b);
    std::memcpy(qz_g2h(pa), &c.a, 8);
    std::memcpy(qz_g2h(pb), &c.b, 8);
    func_00530eb8(pa, ra);
    func_00530eb8(pb, rb);
    EXPECT_EQ(func_005315d0(ra, rb), c.want) << "records " << hex(c.a) << " <=> " << hex(c.b);
  }
}

TEST_F(SoftDoubles, InvalidOperationsPackTheLibrarysNanRecord) {
  // A quiet NaN record with sign and payload, as an executable could hold it.
  const DpRecord nan{kDpClassQuietNan, 1, 0, 0, 0x12345};
  // Replaces the zeros written by the fixture, so that a result built from the record can be told
  // from a fixed NaN pattern. TearDown puts the saved bytes back.
  std::memcpy(qz_g2h(kDpNanRecord), &nan, sizeof nan);
  // Sign 1 sets the top bit, the quiet NaN class gives 0x7FF8, and the payload 0x12345 goes to the
  // low bits.
  const uint64_t want = 0xFFF8000000012345ull;
  EXPECT_EQ(hex(qzpc_dp_nan()), hex(want));
  EXPECT_EQ(hex(func_00531170(kInf, kInf | kSign)), hex(want));
  EXPECT_EQ(hex(dpsub(kInf, kInf)), hex(want));
  EXPECT_EQ(hex(func_00531230(0, kInf)), hex(want));
  // The divisor is a negative subnormal, so this is 0/0. The operands' signs do not reach the
  // result; the sign comes from the record, as it does for 0 * inf above.
  EXPECT_EQ(hex(dpdiv(0, 0x8000000000000001ull)), hex(want));
  EXPECT_EQ(hex(dpdiv(kInf | kSign, kInf)), hex(want));
  // A NaN operand is passed on, not replaced by the record.
  EXPECT_EQ(hex(func_00531170(0x7FF0000000000002ull, kInf)), hex(0x7FF8000000000002ull));
}

TEST_F(SoftDoubles, ConversionsBetweenDoublesAndIntegers) {
  // One pattern with its signed and its unsigned result, because the two conversions limit
  // differently.
  struct ToInt {
    uint64_t a;
    int32_t i32;
    uint32_t u32;
  };
  // Fractions are cut toward zero and values out of range stop at the nearest limit: 2^31 gives
  // 2147483647 signed but 0x80000000 unsigned, and negative values give 0 unsigned. A NaN gives 0
  // in both.
  const std::vector<ToInt> to_int = {
      {0x400F333333333333, 3, 0x3u},                    // 3.9
      {0xC00F333333333333, -3, 0x0u},                   // -3.9
      {0x4202A05F20000000, 2147483647, 0xFFFFFFFFu},    // 1e10
      {0xC202A05F20000000, -2147483647 - 1, 0x0u},      // -1e10
      {0x7FF8000000000000, 0, 0x0u},                    // NaN
      {0xFFF0000000000000, -2147483647 - 1, 0x0u},      // -inf
      {0x3FE0000000000000, 0, 0x0u},                    // 0.5
      {0x41E0000000000000, 2147483647, 0x80000000u},    // 2^31
      {0xC1E0000000000000, -2147483647 - 1, 0x0u},      // -2^31
      {0x41DFFFFFFFC00000, 2147483647, 0x7FFFFFFFu},    // 2^31 - 1
      {0x0000000000000001, 0, 0x0u},                    // subnormal
      {0xBFF0000000000000, -1, 0x0u},                   // -1
      {0x41F0000000000000, 2147483647, 0xFFFFFFFFu},    // 2^32
      {0x41EFFFFFFFE00000, 2147483647, 0xFFFFFFFFu},    // 2^32 - 1
      {0x7FF0000000000000, 2147483647, 0xFFFFFFFFu},    // inf
      {0x8000000000000000, 0, 0x0u},                    // -0
  };
  for (const ToInt& c : to_int) {
    EXPECT_EQ(dptoli(c.a), c.i32) << "dptoli(" << hex(c.a) << ")";
    EXPECT_EQ(func_005318f8(c.a), c.u32) << "func_005318f8(" << hex(c.a) << ")";
  }

  struct FromInt {
    int32_t v;
    uint64_t want;
  };
  // A 32-bit integer fits in 53 bits, so these are exact. INT32_MIN is the case where negating as
  // a signed integer would overflow: its magnitude is 2^31, the exponent field is 1023 + 31 =
  // 0x41E, and the sign makes it 0xC1E.
  for (const FromInt& c : {FromInt{0, 0}, FromInt{1, kOne}, FromInt{-1, kOne | kSign},
                           FromInt{3, 0x4008000000000000}, FromInt{2147483647, 0x41DFFFFFFFC00000},
                           FromInt{-2147483647 - 1, 0xC1E0000000000000}})
    EXPECT_EQ(hex(litodp(c.v)), hex(c.want)) << "litodp(" << c.v << ")";

  struct FromInt64 {
    int64_t v;
    uint64_t want;
  };
  // Beyond 53 bits the low bits are dropped from the magnitude. 9007199254740993 is 2^53 + 1 and
  // becomes 2^53, and its negation becomes -2^53, not the next number further from zero. INT64_MAX
  // keeps 53 ones and stays below 2^63.
  const std::vector<FromInt64> from64 = {
      {0ll, 0x0000000000000000},
      {1ll, 0x3FF0000000000000},
      {-1ll, 0xBFF0000000000000},
      {INT64_MIN, 0xC3E0000000000000},
      {INT64_MAX, 0x43DFFFFFFFFFFFFF},  // truncated
      {9007199254740993ll, 0x4340000000000000},
      {-9007199254740993ll, 0xC340000000000000},
      {4294967295ll, 0x41EFFFFFFFE00000},
      {2147483648ll, 0x41E0000000000000},
      {-4611686018427387905ll, 0xC3D0000000000000},
      {81985529216486895ll, 0x43723456789ABCDE},
  };
  for (const FromInt64& c : from64) EXPECT_EQ(hex(func_0052eac8(c.v)), hex(c.want)) << "func_0052eac8(" << c.v << ")";

  struct ToInt64 {
    uint64_t a;
    uint64_t u64;
    int64_t i64;
  };
  // The signed column does not saturate at the int64 limits. It is the magnitude converted as an
  // unsigned number, read as int64, and negated for negative input: 1e19 reads as 1e19 - 2^64, and
  // -inf becomes -(-1) = 1. The unsigned column saturates at all ones and gives 0 for negative
  // values.
  const std::vector<ToInt64> to64 = {
      {0xBFF0000000000000, 0x0ull, -1ll},
      {0x43F0000000000000, 0xFFFFFFFFFFFFFFFFull, -1ll},  // 2^64 saturates; as int64 it wraps
      {0x43E158E460913D00, 0x8AC7230489E80000ull, -8446744073709551616ll},  // 1e19
      {0x43E0000000000000, 0x8000000000000000ull, INT64_MIN},  // 2^63
      {0x400F333333333333, 0x3ull, 3ll},
      {0x7FF8000000000000, 0x0ull, 0ll},
      {0x7FF0000000000000, 0xFFFFFFFFFFFFFFFFull, -1ll},
      {0xC00F333333333333, 0x0ull, -3ll},
      {0xC3E0000000000000, 0x0ull, INT64_MIN},
      {0x46293E5939A08CE9, 0xFFFFFFFFFFFFFFFFull, -1ll},  // 1e30
      {0xFFF0000000000000, 0x0ull, 1ll},                  // -inf: -(all ones)
      {0xC6293E5939A08CE9, 0x0ull, 1ll},
      {0x43EFFFFFFFFFFFFF, 0xFFFFFFFFFFFFF800ull, -2048ll},
  };
  for (const ToInt64& c : to64) {
    EXPECT_EQ(func_0052ec28(c.a), c.u64) << "func_0052ec28(" << hex(c.a) << ")";
    EXPECT_EQ(func_0052ed30(c.a), c.i64) << "func_0052ed30(" << hex(c.a) << ")";
  }
}

TEST_F(SoftDoubles, ConversionsBetweenDoublesAndConsoleSingles) {
  // The same pair of patterns serves both directions: f is the single and d the double, whichever
  // of them is the input.
  struct Case {
    uint32_t f;
    uint64_t d;
  };
  // Single to double: exact; exponent field 255 is an ordinary number, field 0 a signed zero.
  for (const Case& c : {Case{0x7F800000, 0x47F0000000000000}, Case{0x7FFFFFFF, 0x47FFFFFFE0000000},
                        Case{0x00400000, 0}, Case{0x80000001, kSign}, Case{0x3F800000, kOne},
                        Case{0xBF000000, 0xBFE0000000000000}, Case{0x00800000, 0x3810000000000000}})
    EXPECT_EQ(hex(fptodp(std::bit_cast<float>(c.f))), hex(c.d)) << "fptodp(" << hex(c.f) << ")";
  // Double to single: truncated; beyond the console range it clamps to 0x7FFFFFFF with the sign.
  for (const Case& c : {Case{0x7FFFFFFF, 0x7E37E43C8800759C},    // 1e300
                        Case{0x7F800000, 0x47F0000000000000},    // 2^128: an ordinary number
                        Case{0xFFFFFFFF, 0xFE37E43C8800759C},    // -1e300
                        Case{0x7FFFFFFF, kNan}, Case{0xFFFFFFFF, kInf | kSign},
                        Case{0x7FFFFFFF, 0x4800000000000000},    // 2^129
                        Case{0x7FFFFFFF, 0x47FFFFFFFFFFFFFF},    // just below 2^129
                        Case{0x00800000, 0x3810000000000000},    // 2^-126
                        Case{0x00000000, 0x3800000000000000},    // 2^-127
                        Case{0x80000000, 0xB800000000000000},
                        Case{0x3DCCCCCC, 0x3FB999999999999A},    // 0.1 truncated
                        Case{0xBDCCCCCC, 0xBFB999999999999A},
                        Case{0x00000000, 0x0000000000000001}})
    EXPECT_EQ(hex(std::bit_cast<uint32_t>(dptofp(c.d))), hex(c.f)) << "dptofp(" << hex(c.d) << ")";

  // Every console single survives the trip through a double.
  std::mt19937 g(7);
  // A single has 24 significant bits and a double 53, so widening loses nothing and the truncation
  // on the way back removes only zero bits. Patterns with exponent field 255 take part as ordinary
  // numbers.
  for (int i = 0; i < 100000; ++i) {
    uint32_t u = static_cast<uint32_t>(g());
    // Field 0 is read as a signed zero, so a pattern with fraction bits there would not come back
    // unchanged.
    if ((u & 0x7F800000u) == 0) continue;
    ASSERT_EQ(std::bit_cast<uint32_t>(dptofp(fptodp(std::bit_cast<float>(u)))), u) << hex(u);
  }
}

// ---- Properties against the exact model ----

TEST_F(SoftDoubles, ArithmeticMatchesExactTruncationOverRandomOperands) {
  Operands ops;
  // Each pair goes through all five routines. ASSERT ends the test at the first mismatch and
  // prints the operands, where EXPECT could repeat one error for thousands of pairs.
  for (int i = 0; i < 400000; ++i) {
    const auto [a, b] = ops.pair();
    ASSERT_EQ(hex(func_00531170(a, b)), hex(model_add(a, b))) << "add " << hex(a) << " " << hex(b);
    // The model has no subtraction of its own: flipping the sign bit of b covers every kind of
    // operand, including a NaN, whose sign flips as well.
    ASSERT_EQ(hex(dpsub(a, b)), hex(model_add(a, b ^ kSign))) << "sub " << hex(a) << " " << hex(b);
    ASSERT_EQ(hex(func_00531230(a, b)), hex(model_mul(a, b))) << "mul " << hex(a) << " " << hex(b);
    ASSERT_EQ(hex(dpdiv(a, b)), hex(model_div(a, b))) << "div " << hex(a) << " " << hex(b);
    ASSERT_EQ(dpcmp(a, b), model_cmp(a, b)) << "cmp " << hex(a) << " " << hex(b);
  }
}

TEST_F(SoftDoubles, IntegerConversionsMatchExactTruncationOverRandomValues) {
  std::mt19937_64 g(0xC0DE);
  for (int i = 0; i < 100000; ++i) {
    // The cast keeps the low 32 bits, so the full int32 range is drawn, negative values included.
    const int32_t v = static_cast<int32_t>(g());
    ASSERT_EQ(dptoli(litodp(v)), v);
    // int64 to double: the exact value truncated toward zero.
    const int64_t w = static_cast<int64_t>(g() >> (1 + g() % 63));
    // The shift above is at least 1, so w is not negative and can be negated without overflow.
    // INT64_MIN is therefore out of reach here; the table in the conversion test covers it.
    const int64_t sw = g() & 1 ? w : -w;
    // Negating as unsigned gives the magnitude directly. It is passed on with exponent 0 because
    // the value is an integer; zero is handled apart since truncated needs a non-zero magnitude.
    const uint64_t mag = sw < 0 ? 0 - static_cast<uint64_t>(sw) : static_cast<uint64_t>(sw);
    const uint64_t want = sw == 0 ? 0 : truncated(sw < 0, mag, 0);
    ASSERT_EQ(hex(func_0052eac8(sw)), hex(want)) << sw;
    // Double to uint64 / int64: the value truncated toward zero while it fits.
    const uint64_t d = (g() & kSign) | ((1023 + g() % 64) << 52) | (g() & kFrac);  // |d| in [1, 2^64)
    const int e = exp_of(d);
    // The integer part by shifts alone. e is 0 to 63, so the left shift is at most 11 and a 53-bit
    // mantissa still fits in 64 bits. For 3.5, e is 1 and the mantissa is 7 * 2^50; shifting right
    // by 51 leaves 3.
    const uint64_t ip = e >= 52 ? mant(d) << (e - 52) : mant(d) >> (52 - e);
    if (d & kSign) {
      ASSERT_EQ(func_0052ec28(d), 0u) << hex(d);
      // Below 2^63 the magnitude fits in int64 and plain truncation is the right expectation. With
      // e = 63 the signed result wraps, which the fixed table checks instead.
      if (e < 63) {
        ASSERT_EQ(func_0052ed30(d), -static_cast<int64_t>(ip)) << hex(d);
      }
    } else {
      ASSERT_EQ(func_0052ec28(d), ip) << hex(d);
      if (e < 63) {
        ASSERT_EQ(func_0052ed30(d), static_cast<int64_t>(ip)) << hex(d);
      }
    }
  }
}

// ---- Records in guest memory ----

TEST_F(SoftDoubles, RecordsHaveTheConsoleLayoutAndPackBack) {
  const GuestAddress pat = 0x100000, rec = 0x100010;
  // Clears the record first, so a field that the routine leaves unwritten cannot hold a value from
  // the previous call. It returns a host copy and also leaves the record at rec, which the packing
  // checks below depend on.
  auto unpack = [&](uint64_t bits) {
    std::memcpy(qz_g2h(pat), &bits, 8);
    std::memset(qz_g2h(rec), 0, sizeof(DpRecord));
    func_00530eb8(pat, rec);
    DpRecord r;
    std::memcpy(&r, qz_g2h(rec), sizeof r);
    return r;
  };
  const DpRecord r = unpack(0xBFF8000000000000ull);  // -1.5
  EXPECT_EQ(r.cls, kDpClassNumber);
  EXPECT_EQ(r.sign, 1u);
  EXPECT_EQ(r.exponent, 0);
  // The leading bit sits at bit 60, eight places above its position in the pattern, which leaves
  // eight guard bits at the bottom. 1.5 * 2^60 is 0x1800000000000000.
  EXPECT_EQ(hex(r.fraction), hex(0x1800000000000000ull));
  EXPECT_EQ(unpack(0x7FF0000000000001ull).cls, kDpClassSignallingNan);
  // A NaN's payload is stored unshifted, without the guard bits and leading bit that a number
  // gets.
  EXPECT_EQ(unpack(0x7FF0000000000001ull).fraction, 1u);
  EXPECT_EQ(unpack(0x7FF8000000000000ull).cls, kDpClassQuietNan);
  EXPECT_EQ(unpack(0xFFF0000000000000ull).cls, kDpClassInfinity);
  EXPECT_EQ(unpack(0x800FFFFFFFFFFFFFull).cls, kDpClassZero);

  // Unpack then pack: numbers keep their pattern, subnormals flush, NaNs are quieted.
  struct Trip {
    uint64_t in, out;
  };
  for (const Trip& t : {Trip{0x3FF0000000000000, 0x3FF0000000000000}, Trip{0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF},
                        Trip{0x0010000000000000, 0x0010000000000000}, Trip{0x800FFFFFFFFFFFFF, kSign},
                        Trip{0x7FF0000000000001, 0x7FF8000000000001}, Trip{0xFFF0000000000000, 0xFFF0000000000000},
                        Trip{0x8000000000000000, 0x8000000000000000}}) {
    // Called for its effect on guest memory: the returned copy is dropped and func_00530de0 packs
    // the record left at rec.
    unpack(t.in);
    EXPECT_EQ(hex(func_00530de0(rec)), hex(t.out)) << hex(t.in);
  }

  // Packing from fields: guard bits dropped, no subnormals, overflow to infinity.
  struct Fields {
    uint32_t cls, sign;
    int32_t exponent;
    uint64_t fraction, want;
  };
  // Class 3 is a number, 2 a zero, 4 an infinity, and 0 and 1 are NaNs that both pack as quiet.
  // The guard bits 0xFF under 2^60 vanish and leave exactly 1. Exponent -1023 gives a signed zero
  // and 1024 an infinity, while a number whose fraction is 0 packs to zero whatever its exponent.
  for (const Fields& f : {Fields{3, 0, 0, 1ull << 60, kOne}, Fields{3, 0, 0, (1ull << 60) | 0xFF, kOne},
                          Fields{3, 1, -1023, 1ull << 60, kSign}, Fields{3, 0, -1022, 1ull << 60, 0x0010000000000000},
                          Fields{3, 0, 1024, 1ull << 60, kInf}, Fields{3, 1, 1023, ~0ull, 0xFFEFFFFFFFFFFFFF},
                          Fields{3, 0, 5, 0, 0}, Fields{0, 0, 0, 5, 0x7FF8000000000005},
                          Fields{1, 1, 0, 0xFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF}, Fields{2, 1, 7, 9, kSign},
                          Fields{4, 1, 0, 0, kInf | kSign}})
    EXPECT_EQ(hex(func_00531870(f.cls, f.sign, f.exponent, f.fraction)), hex(f.want))
        << f.cls << " " << f.sign << " " << f.exponent << " " << hex(f.fraction);
}

TEST_F(SoftDoubles, SingleRecordsTreatExponent255AsANumber) {
  const GuestAddress pat = 0x100000, rec = 0x100010;
  struct Case {
    uint32_t in;
    uint32_t cls;
    int32_t exponent;
    uint32_t fraction;
  };
  // Singles keep the leading bit at bit 30, seven places up, so fraction bit 0 of 0x3F800001
  // appears as 0x80. Field 255 unpacks to exponent 255 - 127 = 128 and stays in the number class.
  for (const Case& c : {Case{0x7F800000, kDpClassNumber, 128, 1u << 30}, Case{0x3F800001, kDpClassNumber, 0, (1u << 30) | 0x80},
                        Case{0x80400000, kDpClassZero, 0, 0}}) {
    qz_guest_write32(pat, c.in);
    std::memset(qz_g2h(rec), 0, sizeof(FpRecord));
    EXPECT_EQ(func_00530d18(pat, rec), c.cls) << hex(c.in);
    FpRecord r;
    std::memcpy(&r, qz_g2h(rec), sizeof r);
    EXPECT_EQ(r.cls, c.cls);
    EXPECT_EQ(r.sign, c.in >> 31);
    EXPECT_EQ(r.exponent, c.exponent);
    EXPECT_EQ(r.fraction, c.fraction);
    // Numbers return to the input pattern. A zero record keeps only the sign, so 0x80400000 comes
    // back as 0x80000000.
    EXPECT_EQ(std::bit_cast<uint32_t>(func_00530c60(rec)), c.cls == kDpClassZero ? c.in & 0x80000000u : c.in);
  }
  struct Fields {
    uint32_t cls, sign;
    int32_t exponent;
    uint32_t fraction, want;
  };
  // Singles have no pattern for NaN or infinity, so those classes pack to the largest magnitude
  // with the record's sign. Exponent 128 is still a number, 129 clamps, -126 is the smallest kept
  // and -127 becomes zero. The seven guard bits 0x7F are dropped.
  for (const Fields& f : {Fields{0, 0, 0, 0, 0x7FFFFFFF}, Fields{1, 1, 0, 0, 0xFFFFFFFF}, Fields{2, 1, 0, 0, 0x80000000},
                          Fields{4, 0, 0, 0, 0x7FFFFFFF}, Fields{3, 0, 128, (1u << 30) | 0x7F, 0x7F800000},
                          Fields{3, 1, 129, 1u << 30, 0xFFFFFFFF}, Fields{3, 0, -127, 1u << 30, 0},
                          Fields{3, 0, -126, 1u << 30, 0x00800000}, Fields{3, 0, 0, 0, 0}})
    EXPECT_EQ(hex(std::bit_cast<uint32_t>(func_00530d70(f.cls, f.sign, f.exponent, f.fraction))), hex(f.want))
        << f.cls << " " << f.sign << " " << f.exponent;
}

TEST_F(SoftDoubles, RecordOperationsGiveTheRecordThatHoldsTheResult) {
  const GuestAddress pat = 0x100000, a = 0x100010, b = 0x100028, out = 0x100040;
  // All loads share the one pattern slot at pat. That works because the pattern is unpacked into
  // its record before the next load overwrites it.
  auto load = [&](GuestAddress rec, uint64_t bits) {
    std::memcpy(qz_g2h(pat), &bits, 8);
    func_00530eb8(pat, rec);
  };
  // Sum: an operand when the other is zero, the output record otherwise, the NaN record for
  // inf - inf.
  load(a, 0x4000000000000000);
  load(b, 0);
  EXPECT_EQ(func_00530f48(a, b, out), a);
  // The non-zero operand is given back from either position. Callers must therefore read the
  // record at the returned address and not assume that the sum is in out.
  EXPECT_EQ(func_00530f48(b, a, out), a);
  load(b, 0x3FF0000000000000);
  EXPECT_EQ(func_00530f48(a, b, out), out);
  EXPECT_EQ(hex(func_00530de0(out)), hex(0x4008000000000000ull));
  load(a, kInf);
  load(b, kInf | kSign);
  // The return value is the address of the shared NaN record itself, so writing through it would
  // change what later invalid operations produce.
  EXPECT_EQ(func_00530f48(a, b, out), kDpNanRecord);
  // Product: a zero operand is given back with the product's sign written into it.
  load(a, kSign | 0x3FF0000000000000);
  load(b, 0);
  EXPECT_EQ(func_00531288(a, b, out), b);
  // The operand started as +0 and a is -1, so the product is -0. The routine writes that sign into
  // its input, which a caller that reuses b has to expect.
  EXPECT_EQ(qz_guest_ptr<DpRecord>(b)->sign, 1u);
  load(b, 0x4008000000000000);
  EXPECT_EQ(func_00531288(a, b, out), out);
  EXPECT_EQ(hex(func_00530de0(out)), hex(0xC008000000000000ull));
  // Quotient: in place in a.
  load(a, 0x401C000000000000);
  // 7 / -2 is -3.5. The quotient replaces the dividend, so a is loaded again before the 0/0 check.
  load(b, 0xC000000000000000);
  EXPECT_EQ(func_005314d8(a, b), a);
  EXPECT_EQ(hex(func_00530de0(a)), hex(0xC00C000000000000ull));
  load(a, 0);
  load(b, 0);
  EXPECT_EQ(func_005314d8(a, b), kDpNanRecord);
}

// A plain TEST, since it reads only the binding tables and needs no guest memory. In a signature
// the first letter is the result and the rest are the arguments: v for none, i for integers and
// double patterns, x for a single.
TEST(SoftDoubleBindings, EveryRoutineIsBoundWithItsSignature) {
  struct Native {
    uint64_t guest;
    const char* name;
    const char* sig;
  };
  for (const Native& w : {Native{0x531170, "func_00531170", "iii"}, Native{0x531230, "func_00531230", "iii"},
                          Native{0x5317D0, "dptoli", "ii"}, Native{0x5318F8, "func_005318f8", "ii"},
                          Native{0x5318A0, "dptofp", "xi"}, Native{0x52EAC8, "func_0052eac8", "ii"},
                          Native{0x52EC28, "func_0052ec28", "ii"}, Native{0x52ED30, "func_0052ed30", "ii"},
                          Native{0x530EB8, "func_00530eb8", "vii"}, Native{0x530DE0, "func_00530de0", "ii"},
                          Native{0x531870, "func_00531870", "iiiii"}, Native{0x530D18, "func_00530d18", "iii"},
                          Native{0x530C60, "func_00530c60", "xi"}, Native{0x530D70, "func_00530d70", "xiiii"},
                          Native{0x530F48, "func_00530f48", "iiii"}, Native{0x531288, "func_00531288", "iiii"},
                          Native{0x5314D8, "func_005314d8", "iii"}, Native{0x5315D0, "func_005315d0", "iii"}}) {
    // Looked up by guest address, so the check catches a routine bound at the wrong place as well
    // as a wrong name. The row and its signature are tested for null before they are read as
    // strings.
    const QzNativeRow* row = native_row(w.guest);
    ASSERT_NE(row, nullptr) << w.name;
    EXPECT_STREQ(row->name, w.name);
    ASSERT_NE(row->signature, nullptr) << w.name;
    EXPECT_STREQ(row->signature, w.sig) << w.name;
  }
  // These routines are identified by host function address, as no guest address is given for them
  // here. The cast pointer is only compared, not called.
  struct Host {
    QzFnPtr fn;
    const char* sig;
  };
  for (const Host& h : {Host{reinterpret_cast<QzFnPtr>(&dpsub), "iii"}, Host{reinterpret_cast<QzFnPtr>(&dpdiv), "iii"},
                        Host{reinterpret_cast<QzFnPtr>(&dpcmp), "iii"}, Host{reinterpret_cast<QzFnPtr>(&litodp), "ii"},
                        Host{reinterpret_cast<QzFnPtr>(&fptodp), "ix"}}) {
    // Stays null if no entry matches, which the assertion below reports. The scan has no early
    // exit, so with duplicate entries the last one would be checked.
    const QzHostFnRow* row = nullptr;
    for (size_t i = 0; i < qzpc_hostfn_count; ++i)
      if (qzpc_hostfn_table[i]->host == h.fn) row = qzpc_hostfn_table[i];
    ASSERT_NE(row, nullptr) << h.sig;
    ASSERT_NE(row->signature, nullptr);
    EXPECT_STREQ(row->signature, h.sig);
  }
}

}  // namespace
