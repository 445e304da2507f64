// Software double arithmetic: unpack the operands into working records, run the record
// operation, pack the record it gives. The record operations follow the console runtime's
// routines step by step (rounding toward zero, sticky alignment, no subnormals), so every double
// result matches the console's bit for bit.
#include "platform/guestlib/softdouble.h"

#include <cstring>

#include "platform/runtime/bindings.h"

namespace {

// Working fractions are fixed point with the leading one at bit 60: the 52 stored bits sit above
// eight guard bits, and the space above bit 60 takes the carry of an addition. 1.0 is 1 << 60 with
// exponent 0.
constexpr uint64_t kImplicit1 = 1ull << 60;
constexpr uint64_t kImplicit2 = 1ull << 61;
constexpr uint64_t kFrac52 = (1ull << 52) - 1;
constexpr uint64_t kQuietBit = 1ull << 51;
constexpr uint64_t kSign64 = 1ull << 63;

bool is_nan(const DpRecord* r) { return r->cls == kDpClassSignallingNan || r->cls == kDpClassQuietNan; }
bool is_inf(const DpRecord* r) { return r->cls == kDpClassInfinity; }
bool is_zero(const DpRecord* r) { return r->cls == kDpClassZero; }

// Stands for the library's NaN record in what the record operations give; each caller maps it to
// the record in guest memory.
const DpRecord kNanMark{};

const DpRecord& nan_record() {
  static const DpRecord zero{};
  // Before guest memory exists there is no executable and no record; its words read as zeros.
  return qz_guest_inited() ? *qz_guest_ptr<const DpRecord>(kDpNanRecord) : zero;
}

// Writes only the fields the console's unpacking writes.
void unpack(uint64_t bits, DpRecord* r) {
  const uint32_t e = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  const uint64_t f = bits & kFrac52;
  r->sign = static_cast<uint32_t>(bits >> 63);
  if (e == 0) {
    r->cls = kDpClassZero;  // subnormals read as signed zeros
  } else if (e == 0x7FF) {
    if (f == 0) {
      r->cls = kDpClassInfinity;
    } else {
      r->cls = (f & kQuietBit) ? kDpClassQuietNan : kDpClassSignallingNan;
      // A NaN payload stays unshifted, unlike a number's fraction, and pack puts it back the same
      // way.
      r->fraction = f;
    }
  } else {
    r->cls = kDpClassNumber;
    r->exponent = static_cast<int32_t>(e) - 1023;
    // For 1.5 the stored bits are 1 << 51, which gives bits 60 and 59 here.
    r->fraction = (f << 8) | kImplicit1;
  }
}

// Starts from a cleared record, because unpack leaves the exponent and fraction of a zero or an
// infinity untouched.
DpRecord unpacked(uint64_t bits) {
  DpRecord r{};
  unpack(bits, &r);
  return r;
}

uint64_t pack(const DpRecord& r) {
  const uint64_t sign = static_cast<uint64_t>(r.sign & 1) << 63;
  // The quiet bit is forced on, so a signalling NaN comes out quiet with the rest of its payload
  // kept.
  if (is_nan(&r)) return sign | (0x7FFull << 52) | (r.fraction & (kQuietBit - 1)) | kQuietBit;
  if (is_inf(&r)) return sign | (0x7FFull << 52);
  if (is_zero(&r)) return sign;
  // Anything else is a number; the guard bits are dropped, never rounded.
  if (r.fraction == 0 || r.exponent < -1022) return sign;
  if (r.exponent >= 1024) return sign | (0x7FFull << 52);
  // The leading one must be at bit 60: the shift brings it to bit 52, where the mask removes it
  // because the format implies it.
  return sign | (static_cast<uint64_t>(r.exponent + 1023) << 52) | ((r.fraction >> 8) & kFrac52);
}

// One place right, ORing the bit shifted out into bit 0, `n` times.
uint64_t shift_right_sticky(uint64_t f, int64_t n) {
  // `n` must stay below 64, since a wider shift is undefined; add checks this first. Shifting
  // binary 1011 by 2 gives 10, and the lost ones set bit 0, giving 11.
  if (n <= 0) return f;
  return (f >> n) | ((f & ((1ull << n) - 1)) != 0 ? 1u : 0u);
}

// The result is the record pointed to by the return value, which may be an operand, `out` or the
// NaN mark. `out` holds the sum only when it is the pointer returned.
const DpRecord* add(const DpRecord* a, const DpRecord* b, DpRecord* out) {
  if (is_nan(a)) return a;
  if (is_nan(b)) return b;
  if (is_inf(a)) {
    if (is_inf(b) && b->sign != a->sign) return &kNanMark;
    return a;
  }
  if (is_inf(b)) return b;
  if (is_zero(b)) {
    if (is_zero(a)) {
      // Two zeros give a negative zero only when both are negative. The sign is taken before the
      // copy, so `out` may be the same record as an operand.
      const uint32_t sign = a->sign & b->sign;
      *out = *a;
      out->sign = sign;
      return out;
    }
    return a;
  }
  if (is_zero(a)) return b;

  int64_t ea = a->exponent, eb = b->exponent;
  uint64_t fa = a->fraction, fb = b->fraction;
  const uint32_t sa = a->sign, sb = b->sign;
  const int64_t diff = ea > eb ? ea - eb : eb - ea;
  // From 64 places on the shift would be undefined and the smaller operand leaves no sticky bit.
  // The difference shows: 1.0 - 2^-62 keeps a sticky bit and truncates to the double just below
  // 1.0, while 1.0 - 2^-64 stays 1.0.
  if (diff < 64) {
    if (ea > eb) {
      fb = shift_right_sticky(fb, diff);
      eb = ea;
    } else if (ea < eb) {
      fa = shift_right_sticky(fa, diff);
      ea = eb;
    }
  } else if (ea > eb) {  // the far smaller operand is ignored altogether
    fb = 0;
    eb = ea;
  } else {
    fa = 0;
    ea = eb;
  }

  int64_t exponent = ea;
  uint64_t fraction;
  uint32_t sign;
  if (sa != sb) {
    // Unpacked fractions are below 2^61, so the signed difference cannot overflow and its sign is
    // the sign of the result. Exact cancellation leaves sign 0 and fraction 0, which packs to plus
    // zero.
    const int64_t t = static_cast<int64_t>(sa ? fb - fa : fa - fb);
    sign = t < 0 ? 1 : 0;
    fraction = t < 0 ? 0 - static_cast<uint64_t>(t) : static_cast<uint64_t>(t);
    // Moves the leading one back to bit 60; the zero test ends the loop after full cancellation.
    // 1.5 - 1.0 leaves 1 << 59, so one shift gives exponent -1, which is 0.5.
    while (fraction < kImplicit1 && fraction != 0) {
      fraction <<= 1;
      --exponent;
    }
  } else {
    sign = sa;
    fraction = fa + fb;
  }
  // A carry reached bit 61. 1.5 + 1.5 gives 3 << 60, which becomes 1.5 with exponent 1.
  if (fraction >= kImplicit2) {
    fraction = shift_right_sticky(fraction, 1);
    ++exponent;
  }
  out->cls = kDpClassNumber;
  out->sign = sign;
  out->exponent = static_cast<int32_t>(exponent);
  out->fraction = fraction;
  return out;
}

// Special cases return an operand after writing the product's sign into it, NaNs included, so the
// operands are not preserved.
DpRecord* mul(DpRecord* a, DpRecord* b, DpRecord* out) {
  const uint32_t sign = a->sign != b->sign ? 1 : 0;
  if (is_nan(a)) {
    a->sign = sign;
    return a;
  }
  if (is_nan(b)) {
    b->sign = sign;
    return b;
  }
  if (is_inf(a)) {
    if (is_zero(b)) return const_cast<DpRecord*>(&kNanMark);
    a->sign = sign;
    return a;
  }
  if (is_inf(b)) {
    if (is_zero(a)) return const_cast<DpRecord*>(&kNanMark);
    b->sign = sign;
    return b;
  }
  if (is_zero(a)) {
    a->sign = sign;
    return a;
  }
  if (is_zero(b)) {
    b->sign = sign;
    return b;
  }
  const unsigned __int128 p = static_cast<unsigned __int128>(a->fraction) * b->fraction;
  uint64_t high = static_cast<uint64_t>(p >> 64), low = static_cast<uint64_t>(p);
  // Two fractions scaled by 2^60 give a product scaled by 2^120, whose high word is scaled by
  // 2^56. The 4 pays for the left shifts below: 1.0 * 1.0 starts at exponent 4 and takes four
  // shifts to reach 0.
  int64_t exponent = static_cast<int64_t>(a->exponent) + b->exponent + 4;
  while (high >= kImplicit2) {
    high >>= 1;
    ++exponent;
  }
  // A record that claims to be a number with fraction 0 has a zero product; stop there rather
  // than normalise forever (it packs to a signed zero).
  if (p != 0) {
    while (high < kImplicit1) {
      // The top bit of the low word moves up, so the shifts bring in real product bits instead of
      // zeros.
      high = (high << 1) | (low >> 63);
      low <<= 1;
      --exponent;
    }
  }
  out->cls = kDpClassNumber;
  out->sign = sign;
  out->exponent = static_cast<int32_t>(exponent);
  out->fraction = high;
  return out;
}

// Quotient into a.
DpRecord* div(DpRecord* a, const DpRecord* b) {
  if (is_nan(a)) return a;
  if (is_nan(b)) return const_cast<DpRecord*>(b);
  // Done after the NaN checks, so a NaN keeps its own sign here, unlike in mul.
  a->sign ^= b->sign;
  if (is_inf(a) || is_zero(a)) {
    // Equal classes here mean infinity by infinity or zero by zero, and both give the NaN record.
    if (a->cls == b->cls) return const_cast<DpRecord*>(&kNanMark);
    return a;
  }
  if (is_inf(b)) {
    a->fraction = 0;  // packs to a signed zero
    a->exponent = 0;
    return a;
  }
  if (is_zero(b)) {
    a->cls = kDpClassInfinity;
    return a;
  }
  int64_t exponent = static_cast<int64_t>(a->exponent) - b->exponent;
  uint64_t numerator = a->fraction;
  const uint64_t denominator = b->fraction;
  // Doubling a smaller numerator keeps the quotient in [1, 2), so its first bit lands on bit 60.
  // For 1.0 / 1.5 the numerator becomes 2.0 and the exponent -1.
  if (numerator < denominator) {
    numerator <<= 1;
    --exponent;
  }
  uint64_t quotient = 0;
  // Long division, one quotient bit per step from bit 60 down to bit 0. The numerator stays below
  // twice the denominator, so the doubling cannot overflow; the final remainder is dropped.
  for (uint64_t bit = kImplicit1; bit != 0; bit >>= 1) {
    if (numerator >= denominator) {
      quotient |= bit;
      numerator -= denominator;
    }
    numerator <<= 1;
  }
  a->exponent = static_cast<int32_t>(exponent);
  a->fraction = quotient;
  return a;
}

// Gives -1, 0 or 1. A NaN on either side gives 1, so a caller that tests for a negative result
// takes it as not less.
int32_t cmp(const DpRecord* a, const DpRecord* b) {
  if (is_nan(a) || is_nan(b)) return 1;
  if (is_inf(a) && is_inf(b)) return static_cast<int32_t>(b->sign) - static_cast<int32_t>(a->sign);
  if (is_inf(a)) return a->sign ? -1 : 1;
  if (is_inf(b)) return b->sign ? 1 : -1;
  if (is_zero(a) && is_zero(b)) return 0;
  if (is_zero(a)) return b->sign ? 1 : -1;
  if (is_zero(b)) return a->sign ? -1 : 1;
  if (a->sign != b->sign) return a->sign ? -1 : 1;
  // With equal signs, the larger exponent decides before the fraction, which relies on normalised
  // fractions. For negative values the order turns round.
  if (a->exponent > b->exponent) return a->sign ? -1 : 1;
  if (a->exponent < b->exponent) return a->sign ? 1 : -1;
  if (a->fraction > b->fraction) return a->sign ? -1 : 1;
  if (a->fraction < b->fraction) return a->sign ? 1 : -1;
  return 0;
}

// The mark is recognised by its address, not its contents, so a real NaN operand passes through
// with its own payload.
uint64_t pack_result(const DpRecord* r) { return pack(r == &kNanMark ? nan_record() : *r); }

GuestAddress guest_result(const DpRecord* r) {
  return r == &kNanMark ? kDpNanRecord : qz_h2g(r);
}

DpRecord* guest_record(GuestAddress a) { return qz_guest_ptr<DpRecord>(a); }

// ---- Singles (console format) ----

float float_from_bits(uint32_t u) { return std::bit_cast<float>(u); }
uint32_t float_bits(float f) { return std::bit_cast<uint32_t>(f); }

uint32_t pack_single(uint32_t cls, uint32_t sign, int32_t exponent, uint32_t fraction) {
  const uint32_t s = (sign & 1) << 31;
  switch (cls) {
    case kDpClassSignallingNan:
    case kDpClassQuietNan:
    // Console singles have no infinity or NaN, so these classes become the largest magnitude.
    case kDpClassInfinity: return s | 0x7FFFFFFFu;
    case kDpClassZero: return s;
    default: break;
  }
  if (fraction == 0 || exponent < -126) return s;
  const int64_t field = static_cast<int64_t>(exponent) + 127;
  // Field 255 is still an ordinary number, so overflow starts at exponent 129, not 128.
  if (field >= 256) return s | 0x7F800000u | 0x7FFFFFu;
  return s | (static_cast<uint32_t>(field) << 23) | ((fraction >> 7) & 0x7FFFFFu);
}

// Truncates toward zero and saturates: negatives and NaN give 0, too large values give all ones.
uint32_t double_to_uint32(uint64_t a) {
  const DpRecord r = unpacked(a);
  if (is_zero(&r) || is_nan(&r) || r.sign) return 0;
  if (is_inf(&r) || r.exponent >= 32) return 0xFFFFFFFFu;
  if (r.exponent < 0) return 0;
  // Leaves only the integer part: 5.75 has exponent 2, and its fraction shifted right by 58 is 5.
  return static_cast<uint32_t>(r.fraction >> (60 - r.exponent));
}

constexpr uint64_t kPlusZero = 0;
constexpr uint64_t kTwoTo16 = 0x40F0000000000000ull;   // 65536.0
constexpr uint64_t kTwoTo32 = 0x41F0000000000000ull;   // 4294967296.0
constexpr uint64_t kTwoToM32 = 0x3DF0000000000000ull;  // 2^-32

}  // namespace

uint64_t qzpc_dp_nan() { return pack(nan_record()); }

// ---- Public routines ----

uint64_t func_00531170(uint64_t a, uint64_t b) {
  DpRecord ra = unpacked(a), rb = unpacked(b), out{};
  return pack_result(add(&ra, &rb, &out));
}
QZ_NATIVE(0x531170, func_00531170, "iii");

uint64_t dpsub(uint64_t a, uint64_t b) {
  DpRecord ra = unpacked(a), rb = unpacked(b), out{};
  rb.sign ^= 1;  // NaN operands included
  return pack_result(add(&ra, &rb, &out));
}
QZ_HOSTFN(dpsub, "iii");

uint64_t func_00531230(uint64_t a, uint64_t b) {
  DpRecord ra = unpacked(a), rb = unpacked(b), out{};
  return pack_result(mul(&ra, &rb, &out));
}
QZ_NATIVE(0x531230, func_00531230, "iii");

uint64_t dpdiv(uint64_t a, uint64_t b) {
  DpRecord ra = unpacked(a), rb = unpacked(b);
  return pack_result(div(&ra, &rb));
}
QZ_HOSTFN(dpdiv, "iii");

int32_t dpcmp(uint64_t a, uint64_t b) {
  const DpRecord ra = unpacked(a), rb = unpacked(b);
  return cmp(&ra, &rb);
}
QZ_HOSTFN(dpcmp, "iii");

uint64_t litodp(int32_t v) {
  // Zero has no leading one to find, and __builtin_clz is undefined for 0.
  if (v == 0) return kPlusZero;
  const uint64_t sign = v < 0 ? kSign64 : 0;
  // Negating in unsigned arithmetic lets INT32_MIN become 2^31 without overflow.
  const uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  const int top = 31 - __builtin_clz(m);  // the value is m = 1.xxx * 2^top
  // For 5, top is 2 and the shift is 50; masking off bit 52 leaves 1 << 50, the .25 of 1.25 * 2^2.
  const uint64_t stored = (static_cast<uint64_t>(m) << (52 - top)) & kFrac52;
  return sign | (static_cast<uint64_t>(top + 1023) << 52) | stored;
}
QZ_HOSTFN(litodp, "ii");

int32_t dptoli(uint64_t a) {
  const DpRecord r = unpacked(a);
  if (is_zero(&r) || is_nan(&r)) return 0;
  // -2^31 also has exponent 31, and the saturated value is exact for it.
  if (is_inf(&r) || r.exponent >= 31) return r.sign ? INT32_MIN : INT32_MAX;
  if (r.exponent < 0) return 0;
  const uint32_t m = static_cast<uint32_t>(r.fraction >> (60 - r.exponent));
  return static_cast<int32_t>(r.sign ? 0u - m : m);
}
QZ_NATIVE(0x5317D0, dptoli, "ii");

uint32_t func_005318f8(uint64_t a) { return double_to_uint32(a); }
QZ_NATIVE(0x5318F8, func_005318f8, "ii");

uint64_t fptodp(float f) {
  const uint32_t u = float_bits(f);
  const uint64_t sign = static_cast<uint64_t>(u >> 31) << 63;
  const uint32_t e = (u >> 23) & 0xFF;
  if (e == 0) return sign;
  // 896 is the difference of the biases, 1023 - 127, and 29 that of the fraction widths. Field 255
  // becomes 1151, a finite double, as console singles count it as a number.
  return sign | (static_cast<uint64_t>(e + 896) << 52) | (static_cast<uint64_t>(u & 0x7FFFFFu) << 29);
}
QZ_HOSTFN(fptodp, "ix");

float dptofp(uint64_t a) {
  const uint32_t sign = static_cast<uint32_t>(a >> 32) & 0x80000000u;
  const uint32_t e = static_cast<uint32_t>(a >> 52) & 0x7FF;
  // Field 897 is the smallest that still gives a non-zero single exponent field; anything lower
  // becomes a signed zero.
  if (e <= 896) return float_from_bits(sign);
  if (e == 0x7FF || e >= 1152) return float_from_bits(sign | 0x7FFFFFFFu);
  return float_from_bits(sign | ((e - 896) << 23) | static_cast<uint32_t>((a & kFrac52) >> 29));
}
QZ_NATIVE(0x5318A0, dptofp, "xi");

uint64_t func_0052eac8(int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  uint64_t high = u < (1ull << 32) ? kPlusZero : litodp(static_cast<int32_t>(u >> 32));
  // Two multiplications by 2^16 scale the signed high word by 2^32.
  high = func_00531230(func_00531230(high, kTwoTo16), kTwoTo16);
  const int32_t low32 = static_cast<int32_t>(static_cast<uint32_t>(u));
  uint64_t low = litodp(low32);
  // The low word was converted as signed, so a set top bit needs 2^32 added back. For -1 the high
  // part is -4294967296.0 and the low part 4294967295.0, which sum to -1.0.
  if (low32 < 0) low = func_00531170(low, kTwoTo32);
  return func_00531170(high, low);
}
QZ_NATIVE(0x52EAC8, func_0052eac8, "ii");

uint64_t func_0052ec28(uint64_t a) {
  // A NaN compares as 1 and passes this test, but both word conversions below then give 0.
  if (dpcmp(a, kPlusZero) < 0) return 0;
  const uint64_t h = func_00531230(a, kTwoToM32);
  const uint64_t v = static_cast<uint64_t>(double_to_uint32(h)) << 32;
  uint64_t vd;
  // func_0052eac8 reads its argument as signed, so a value with the top bit set is converted as
  // half and doubled. The low 32 bits are zero here, so halving loses nothing.
  if (v >= (1ull << 63)) {
    const uint64_t half = func_0052eac8(static_cast<int64_t>(v >> 1));
    vd = func_00531170(half, half);
  } else {
    vd = func_0052eac8(static_cast<int64_t>(v));
  }
  // What the high word did not cover becomes the low word: for 4294967301.0, v is 2^32 and the
  // remainder 5.
  const uint64_t r = dpsub(a, vd);
  // The unsigned conversion gives 0 for negatives, so a negative remainder is negated first and
  // its magnitude subtracted.
  if (dpcmp(r, kPlusZero) < 0) return v - double_to_uint32(dpsub(kPlusZero, r));
  return v + double_to_uint32(r);
}
QZ_NATIVE(0x52EC28, func_0052ec28, "ii");

int64_t func_0052ed30(uint64_t a) {
  // Converts the magnitude and negates it as unsigned, so -2^63 comes out exactly.
  if (dpcmp(a, kPlusZero) < 0) return static_cast<int64_t>(0 - func_0052ec28(dpsub(kPlusZero, a)));
  return static_cast<int64_t>(func_0052ec28(a));
}
QZ_NATIVE(0x52ED30, func_0052ed30, "ii");

// ---- Internal routines on guest records ----

void func_00530eb8(GuestAddress pattern, GuestAddress out) {
  uint64_t bits;
  std::memcpy(&bits, qz_g2h(pattern), 8);
  // For a zero or an infinity the guest record keeps its old exponent and fraction.
  unpack(bits, guest_record(out));
}
QZ_NATIVE(0x530EB8, func_00530eb8, "vii");

uint64_t func_00530de0(GuestAddress record) { return pack(*guest_record(record)); }
QZ_NATIVE(0x530DE0, func_00530de0, "ii");

uint64_t func_00531870(uint32_t cls, uint32_t sign, int32_t exponent, uint64_t fraction) {
  return pack(DpRecord{cls, sign, exponent, 0, fraction});
}
QZ_NATIVE(0x531870, func_00531870, "iiiii");

uint32_t func_00530d18(GuestAddress pattern, GuestAddress out) {
  const uint32_t u = qz_guest_read32(pattern);
  FpRecord* r = qz_guest_ptr<FpRecord>(out);
  const uint32_t e = (u >> 23) & 0xFF;
  r->sign = u >> 31;
  if (e == 0) {
    r->cls = kDpClassZero;
  } else {  // exponent field 255 is an ordinary number
    r->cls = kDpClassNumber;
    r->exponent = static_cast<int32_t>(e) - 127;
    // The leading one goes to bit 30 above seven guard bits, the layout pack_single shifts back.
    r->fraction = ((u & 0x7FFFFFu) << 7) | (1u << 30);
  }
  return r->cls;
}
QZ_NATIVE(0x530D18, func_00530d18, "iii");

float func_00530c60(GuestAddress record) {
  const FpRecord* r = qz_guest_ptr<const FpRecord>(record);
  return float_from_bits(pack_single(r->cls, r->sign, r->exponent, r->fraction));
}
QZ_NATIVE(0x530C60, func_00530c60, "xi");

float func_00530d70(uint32_t cls, uint32_t sign, int32_t exponent, uint32_t fraction) {
  return float_from_bits(pack_single(cls, sign, exponent, fraction));
}
QZ_NATIVE(0x530D70, func_00530d70, "xiiii");

GuestAddress func_00530f48(GuestAddress a, GuestAddress b, GuestAddress out) {
  // Callers must follow the returned address: it can be either operand, `out` or the library's NaN
  // record.
  return guest_result(add(guest_record(a), guest_record(b), guest_record(out)));
}
QZ_NATIVE(0x530F48, func_00530f48, "iiii");

GuestAddress func_00531288(GuestAddress a, GuestAddress b, GuestAddress out) {
  // In the special cases this changes the sign of an operand record in guest memory.
  return guest_result(mul(guest_record(a), guest_record(b), guest_record(out)));
}
QZ_NATIVE(0x531288, func_00531288, "iiii");

GuestAddress func_005314d8(GuestAddress a, GuestAddress b) {
  // An ordinary quotient overwrites the record at `a`.
  return guest_result(div(guest_record(a), guest_record(b)));
}
QZ_NATIVE(0x5314D8, func_005314d8, "iii");

int32_t func_005315d0(GuestAddress a, GuestAddress b) { return cmp(guest_record(a), guest_record(b)); }
QZ_NATIVE(0x5315D0, func_005315d0, "iii");
