// Console CPU float arithmetic: the integer adder, the fast add's mask table, and the divide and
// square roots on the x87 unit with the console's clamping.
#include "platform/runtime/ee_float.h"

#include "platform/os/float_mode.h"

#include <xmmintrin.h>

namespace {

constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kMagnitude = 0x7FFFFFFFu;

constexpr uint32_t exponent_field(uint32_t u) { return (u >> 23) & 0xFFu; }

// Exponent field 255 reads as the largest finite value, exponent field 0 as a zero; both keep
// their sign.
constexpr uint32_t normalise(uint32_t u) {
  switch (exponent_field(u)) {
    case 255: return (u & kSign) | kQzpcEeMaxBits;
    case 0: return u & kSign;
    default: return u;
  }
}

constexpr std::array<uint32_t, 1022> make_addmask() {
  std::array<uint32_t, 1022> t{};
  for (int d = -255; d <= 255; ++d) {
    uint32_t first = 0xFFFFFFFFu, second = 0xFFFFFFFFu;
    if (d <= -25) first = 0;
    else if (d <= -2) first = 0xFFFFFFFFu << (-d - 1);
    if (d >= 25) second = 0;
    else if (d >= 2) second = 0xFFFFFFFFu << (d - 1);
    t[static_cast<size_t>(d + 255)] = first;
    t[static_cast<size_t>(d + 255 + 511)] = second;
  }
  return t;
}

// Rounds the magnitude of an extended-precision quotient to single with the console's clamping: at
// least the largest finite value clamps to it, a result below the normal range becomes a zero. The
// store to single rounds by the x87 control word (to nearest). `sign` is the quotient's sign,
// known from the operands.
float finish_extended(long double magnitude, uint32_t sign) {
  if (magnitude != magnitude) return qzpc_ee_float(kQzpcEeMaxBits);
  if (magnitude >= static_cast<long double>(qzpc_ee_float(kQzpcEeMaxBits)))
    return qzpc_ee_float(sign | kQzpcEeMaxBits);
  const uint32_t r = qzpc_ee_bits(static_cast<float>(magnitude));
  if (exponent_field(r) == 0) return qzpc_ee_float(sign);
  return qzpc_ee_float(sign | r);
}

// A single widened to extended precision, hidden from the optimiser: it would otherwise narrow an
// extended divide of two widened singles into a single-precision divide, which rounds by the
// SSE mode (toward zero) where the console rounds to nearest.
long double extend(float f) {
  long double x = f;
  __asm__("" : "+t"(x));
  return x;
}

// The x87 square root, correctly rounded to 64 bits under the console's x87 control word.
long double sqrt_extended(long double x) {
  __asm__("fsqrt" : "+t"(x));
  return x;
}

}  // namespace

constinit const std::array<uint32_t, 1022> qzpc_ee_addmask = make_addmask();

extern "C" {

// The integer adder proper. It touches general registers only, so the entry below needs to save
// no vector or x87 state around it.
__attribute__((target("general-regs-only"), used, visibility("hidden"))) uint32_t
qzpc_ee_add_bits_body(uint32_t a, uint32_t b) {
  a = normalise(a);
  b = normalise(b);
  uint32_t large = a, small = b;
  if ((b & kMagnitude) > (a & kMagnitude)) {
    large = b;
    small = a;
  }
  if ((small & kMagnitude) == 0) {
    if (large & kMagnitude) return large;
    return (a & b & kSign) ? kSign : 0;
  }
  // 25-bit significands: the hidden bit, the mantissa and one guard bit.
  const uint32_t large_exp = exponent_field(large);
  const uint32_t shift = large_exp - exponent_field(small);
  const uint32_t large_sig = ((large & 0x7FFFFFu) << 1) + 0x1000000u;
  uint32_t small_sig = shift >= 26 ? 0 : (((small & 0x7FFFFFu) << 1) + 0x1000000u) >> shift;
  if ((a ^ b) & kSign) small_sig = 0u - small_sig;
  const uint32_t sum = small_sig + large_sig;
  if (sum == 0) return 0;

  const int n = 31 - __builtin_clz(sum);
  const int e = static_cast<int>(large_exp) - (31 - n);
  const uint32_t sign = large & kSign;
  if (e < -6) return sign;
  if (e >= 248) return sign | kQzpcEeMaxBits;
  const uint32_t aligned = n < 23 ? sum << (23 - n) : sum >> (n - 23);
  return sign | ((static_cast<uint32_t>(e + 7) << 23) + (aligned & 0x7FFFFFu));
}

float qzpc_ee_div(float a, float b) {
  const uint32_t ua = qzpc_ee_bits(a), ub = qzpc_ee_bits(b);
  const uint32_t ea = exponent_field(ua), eb = exponent_field(ub);
  if (ea - 1 < 254 && eb - 1 < 254) {
    const float q = static_cast<float>(extend(a) / extend(b));
    const uint32_t eq = exponent_field(qzpc_ee_bits(q));
    if (eq - 1 < 254) return q;
  }
  const uint32_t na = normalise(ua), nb = normalise(ub);
  if ((nb & kMagnitude) == 0) return qzpc_ee_float(((ua ^ ub) & kSign) | kQzpcEeMaxBits);
  const long double quotient =
      extend(qzpc_ee_float(na & kMagnitude)) / extend(qzpc_ee_float(nb & kMagnitude));
  return finish_extended(quotient, (na ^ nb) & kSign);
}

float qzpc_ee_sqrt(float x) {
  const uint32_t magnitude = normalise(qzpc_ee_bits(x)) & kMagnitude;
  const long double root = sqrt_extended(extend(qzpc_ee_float(magnitude)));
  if (root != root) return qzpc_ee_float(kQzpcEeMaxBits);
  if (root >= static_cast<long double>(qzpc_ee_float(kQzpcEeMaxBits)))
    return qzpc_ee_float(kQzpcEeMaxBits);
  const float r = static_cast<float>(root);
  return exponent_field(qzpc_ee_bits(r)) == 0 ? 0.0f : r;
}

float qzpc_ee_rsqrt(float a, float b) {
  const uint32_t ua = qzpc_ee_bits(a);
  const uint32_t nb = normalise(qzpc_ee_bits(b)) & kMagnitude;
  if (nb == 0) return qzpc_ee_float((ua & kSign) | kQzpcEeMaxBits);
  const long double root = sqrt_extended(extend(qzpc_ee_float(nb)));
  const uint32_t na = normalise(ua);
  return finish_extended(extend(qzpc_ee_float(na & kMagnitude)) / root, na & kSign);
}

}  // extern "C"

// The adder's entry: saves the registers the C calling convention lets the body clobber, so that
// the inline fast add can call it with only EAX and the flags clobbered.
__asm__(R"(
    .text
    .p2align 4
    .globl qzpc_ee_add_slow_bits
    .type qzpc_ee_add_slow_bits, @function
qzpc_ee_add_slow_bits:
    .cfi_startproc
    pushq %rcx
    .cfi_adjust_cfa_offset 8
    pushq %rdx
    .cfi_adjust_cfa_offset 8
    pushq %rsi
    .cfi_adjust_cfa_offset 8
    pushq %rdi
    .cfi_adjust_cfa_offset 8
    pushq %r8
    .cfi_adjust_cfa_offset 8
    pushq %r9
    .cfi_adjust_cfa_offset 8
    pushq %r10
    .cfi_adjust_cfa_offset 8
    pushq %r11
    .cfi_adjust_cfa_offset 8
    call qzpc_ee_add_bits_body
    popq %r11
    .cfi_adjust_cfa_offset -8
    popq %r10
    .cfi_adjust_cfa_offset -8
    popq %r9
    .cfi_adjust_cfa_offset -8
    popq %r8
    .cfi_adjust_cfa_offset -8
    popq %rdi
    .cfi_adjust_cfa_offset -8
    popq %rsi
    .cfi_adjust_cfa_offset -8
    popq %rdx
    .cfi_adjust_cfa_offset -8
    popq %rcx
    .cfi_adjust_cfa_offset -8
    ret
    .cfi_endproc
    .size qzpc_ee_add_slow_bits, .-qzpc_ee_add_slow_bits
)");

bool qzpc_ee_float_mode_active() {
  return (_mm_getcsr() & kQzpcEeMxcsrBits) == kQzpcEeMxcsrBits;
}

// Both scopes record the mode they set for the running coroutine: a switch inside a scope comes
// back to the scope's mode.
QzpcEeFloatModeScope::QzpcEeFloatModeScope() : saved_mxcsr_(_mm_getcsr()), saved_x87_(0) {
  __asm__ volatile("fnstcw %0" : "=m"(saved_x87_));
  qz_os_float_mode_set(saved_mxcsr_ | kQzpcEeMxcsrBits, kQzpcEeX87Control);
}

QzpcEeFloatModeScope::~QzpcEeFloatModeScope() { qz_os_float_mode_set(saved_mxcsr_, saved_x87_); }

QzpcNearestFloatScope::QzpcNearestFloatScope() : saved_mxcsr_(_mm_getcsr()) {
  if (saved_mxcsr_ & kQzpcEeMxcsrBits) qz_os_float_mode_set_mxcsr(saved_mxcsr_ & ~kQzpcEeMxcsrBits);
}

QzpcNearestFloatScope::~QzpcNearestFloatScope() {
  if (saved_mxcsr_ & kQzpcEeMxcsrBits) qz_os_float_mode_set_mxcsr(saved_mxcsr_);
}
