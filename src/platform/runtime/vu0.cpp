// Vector unit 0 operations: packed SSE in the console float mode with a branch-free repair of
// special results, and the lane-by-lane reference in double precision.
#include "platform/runtime/vu0.h"

#include <cstring>
#include <emmintrin.h>

#include "platform/runtime/ee_float.h"

extern "C" {
// The registers, accumulator and Q that the operations share. VF00 starts as (0, 0, 0, 1), and the
// operations keep it so because dest gives no address for it. The packed path uses aligned loads
// and stores, so registers and accumulator must lie on 16-byte boundaries.
QzpcVu0 qzpc_vu0 = {{{0.0f, 0.0f, 0.0f, 1.0f}}, {}, 0.0f};
// Tested at each operation; 0 selects the lane path.
int32_t qzpc_vu0_simd = 0;
}

// A request for the packed path is granted only if the console float mode is already active, so
// that mode has to be set up first.
void qzpc_vu0_simd_init(int on) { qzpc_vu0_simd = (on && qzpc_ee_float_mode_active()) ? 1 : 0; }

namespace {

constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kExponent = 0x7F800000u;

// ---- SIMD path ----

struct alignas(16) LaneMask {
  uint32_t lane[4];
};

// Bit 8 stands for lane 0 and bit 1 for lane 3: mask 10 (8 + 2) selects lanes 0 and 2.
constexpr LaneMask lane_mask(int m) {
  return {{(m & 8) ? ~0u : 0u, (m & 4) ? ~0u : 0u, (m & 2) ? ~0u : 0u, (m & 1) ? ~0u : 0u}};
}

constexpr LaneMask kLaneMasks[16] = {
    lane_mask(0),  lane_mask(1),  lane_mask(2),  lane_mask(3),  lane_mask(4),  lane_mask(5),
    lane_mask(6),  lane_mask(7),  lane_mask(8),  lane_mask(9),  lane_mask(10), lane_mask(11),
    lane_mask(12), lane_mask(13), lane_mask(14), lane_mask(15)};

inline float* reg(int r) { return qzpc_vu0.vf[r & 31]; }
inline __m128 load(int r) { return _mm_load_ps(reg(r)); }

// A negative bc pairs the registers lane by lane; 0 to 3 spreads that one lane of ft over all
// four.
inline __m128 second(int ft, int bc) {
  return bc < 0 ? load(ft) : _mm_load1_ps(&reg(ft)[bc & 3]);
}

// Denormal and NaN patterns become +0, infinities the largest finite value with their sign.
inline __m128i repair(__m128 v) {
  const __m128i bits = _mm_castps_si128(v);
  // With the sign bit cleared, signed integer comparisons order the patterns by magnitude.
  const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
  const __m128i inf_pattern = _mm_set1_epi32(static_cast<int>(kExponent));
  const __m128i infinite = _mm_cmpeq_epi32(magnitude, inf_pattern);
  const __m128i nan = _mm_cmpgt_epi32(magnitude, inf_pattern);
  // Zero is left out of the test, so a negative zero passes with its sign.
  const __m128i denormal = _mm_and_si128(_mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x800000)),
                                         _mm_cmpgt_epi32(magnitude, _mm_setzero_si128()));
  // An infinity minus one is the largest finite value of the same sign.
  const __m128i clamped = _mm_add_epi32(bits, infinite);
  return _mm_andnot_si128(_mm_or_si128(nan, denormal), clamped);
}

// Lanes outside the mask keep their old bits, which is why the destination is read before it is
// written.
inline __m128i merge(const float* old, int mask, __m128i v) {
  const __m128i sel = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMasks[mask & 15].lane));
  const __m128i prev = _mm_load_si128(reinterpret_cast<const __m128i*>(old));
  return _mm_or_si128(_mm_and_si128(sel, v), _mm_andnot_si128(sel, prev));
}

// The destination register: 32 names the accumulator; VF00 is never written (null).
inline float* dest(int fd) {
  // Tested before the number is masked: 32 & 31 is 0, so the accumulator would otherwise be taken
  // for VF00 and its writes dropped.
  if (fd == kQzVu0Acc) return qzpc_vu0.acc;
  return (fd & 31) == 0 ? nullptr : reg(fd);
}

inline void store(int fd, int mask, __m128i v) {
  float* d = dest(fd);
  if (!d) return;
  _mm_store_si128(reinterpret_cast<__m128i*>(d), merge(d, mask, v));
}

// Turns (x, y, z, w) into (y, z, x, w); the next one gives (z, x, y, w). Together they line up the
// factors of an outer product.
inline __m128 shuffle_yzx(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); }
inline __m128 shuffle_zxy(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); }

// Truncates toward zero; NaN gives 0, values of 2^31 or more 0x7FFFFFFF, below -2^31 0x80000000.
inline __m128i ftoi(__m128 v) {
  const __m128i bits = _mm_castps_si128(v);
  const __m128i raw = _mm_cvttps_epi32(v);  // 0x80000000 for NaN and out of range
  const __m128i indefinite = _mm_cmpeq_epi32(raw, _mm_set1_epi32(static_cast<int>(kSign)));
  // As a signed integer, a pattern with a clear sign bit is above -1.
  const __m128i positive = _mm_cmpgt_epi32(bits, _mm_set1_epi32(-1));
  const __m128i nan = _mm_cmpgt_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF)),
                                      _mm_set1_epi32(static_cast<int>(kExponent)));
  // The positive mask is -1 in its lanes, so 3e9 goes from 0x80000000 to 0x7FFFFFFF, while -3e9
  // keeps 0x80000000.
  const __m128i saturated = _mm_add_epi32(raw, _mm_and_si128(indefinite, positive));
  return _mm_andnot_si128(nan, saturated);
}

// ---- Lane path ----

inline uint32_t bits_of(float f) { return qzpc_ee_bits(f); }
inline float float_of(uint32_t u) { return qzpc_ee_float(u); }

// Exponent field 0 reads as a zero with its sign; everything else as its value.
inline double normalised(float f) {
  const uint32_t u = bits_of(f);
  return (u & kExponent) == 0 ? static_cast<double>(float_of(u & kSign)) : static_cast<double>(f);
}

// Rule for a double result: NaN +0; beyond the single range the largest finite value; tiny
// results, negative zero included, +0.
inline uint32_t from_double(double t) {
  if (t != t) return 0;
  // The bound is the last double that still rounds to the largest finite single; under rounding to
  // nearest, the next one up would become infinity in the cast below.
  if (t > 0x1.fffffefffffffp+127) return kQzpcEeMaxBits;
  if (t < -0x1.fffffefffffffp+127) return kSign | kQzpcEeMaxBits;
  const uint32_t r = bits_of(static_cast<float>(t));
  // Values at or below the bound round to a normal negative single and pass. Above it, a set sign
  // bit can only mean a tiny negative or a negative zero, so both give +0.
  if (t > -0x1.fffffep-127 && ((r & kExponent) == 0 || (r & kSign))) return 0;
  return r;
}

// Rule for a single result: NaN and denormals +0, infinities the largest finite value.
inline uint32_t from_float(float v) {
  const uint32_t u = bits_of(v);
  const uint32_t magnitude = u & 0x7FFFFFFFu;
  if (magnitude > kExponent) return 0;
  if (magnitude == kExponent) return (u & kSign) | kQzpcEeMaxBits;
  // Zero is excepted, so unlike from_double this rule keeps a negative zero.
  if ((u & kExponent) == 0 && magnitude != 0) return 0;
  return u;
}

inline float rounded(double t) { return static_cast<float>(t); }

// All four lanes are computed before one is written, so fd may also be a source. Adding lane x of
// VF01 to VF01 itself would otherwise use the new x for y, z and w. The callback runs for
// masked-out lanes too.
template <class Lane>
void lane_write(int fd, int mask, Lane lane) {
  float* d = dest(fd);
  if (!d) return;
  uint32_t out[4];
  for (int i = 0; i < 4; ++i) out[i] = lane(i);
  for (int i = 0; i < 4; ++i)
    if (mask & (8 >> i)) d[i] = float_of(out[i]);
}

inline float second_lane(int ft, int bc, int i) { return reg(ft)[bc < 0 ? i : (bc & 3)]; }

inline int32_t ftoi_lane(float f) {
  const double v = f;
  if (v != v) return 0;
  // Out-of-range values are caught before the cast, whose result would be undefined; a double
  // holds both limits exactly.
  if (v >= 2147483648.0) return 0x7FFFFFFF;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Outer-product lanes: x uses (y, z), y uses (z, x), z uses (x, y).
constexpr int kOpFirst[3] = {1, 2, 0};
constexpr int kOpSecond[3] = {2, 0, 1};

}  // namespace

void qz_vu0_add_s(int fd, int mask, int fs, int ft, int bc) {
  if (qzpc_vu0_simd) return store(fd, mask, repair(_mm_add_ps(load(fs), second(ft, bc))));
  lane_write(fd, mask, [&](int i) {
    return from_double(normalised(reg(fs)[i]) + normalised(second_lane(ft, bc, i)));
  });
}

void qz_vu0_sub_s(int fd, int mask, int fs, int ft, int bc) {
  if (qzpc_vu0_simd) return store(fd, mask, repair(_mm_sub_ps(load(fs), second(ft, bc))));
  lane_write(fd, mask, [&](int i) {
    return from_double(normalised(reg(fs)[i]) - normalised(second_lane(ft, bc, i)));
  });
}

void qz_vu0_mul_s(int fd, int mask, int fs, int ft, int bc) {
  if (qzpc_vu0_simd) return store(fd, mask, repair(_mm_mul_ps(load(fs), second(ft, bc))));
  lane_write(fd, mask, [&](int i) {
    return from_double(normalised(reg(fs)[i]) * normalised(second_lane(ft, bc, i)));
  });
}

void qz_vu0_madd_s(int fd, int mask, int fs, int ft, int bc) {
  if (qzpc_vu0_simd) {
    const __m128 product = _mm_mul_ps(load(fs), second(ft, bc));
    return store(fd, mask, repair(_mm_add_ps(_mm_load_ps(qzpc_vu0.acc), product)));
  }
  lane_write(fd, mask, [&](int i) {
    // The product is rounded to single before the addition, as in the packed path, so the result
    // is rounded twice and not fused.
    const float product =
        rounded(static_cast<double>(reg(fs)[i]) * static_cast<double>(second_lane(ft, bc, i)));
    const double sum = static_cast<double>(qzpc_vu0.acc[i]) + static_cast<double>(product);
    if (sum != sum) return 0u;
    const uint32_t r = bits_of(rounded(sum));
    // As an integer, the pattern of infinity lies above that of the largest finite value, so an
    // overflowing sum is clamped with its sign.
    return (r & 0x7FFFFFFFu) > kQzpcEeMaxBits ? (r & kSign) | kQzpcEeMaxBits : r;
  });
}

void qz_vu0_msub_s(int fd, int mask, int fs, int ft, int bc) {
  if (qzpc_vu0_simd) {
    const __m128 product = _mm_mul_ps(load(fs), second(ft, bc));
    return store(fd, mask, repair(_mm_sub_ps(_mm_load_ps(qzpc_vu0.acc), product)));
  }
  lane_write(fd, mask, [&](int i) {
    const float product = rounded(normalised(reg(fs)[i]) * normalised(second_lane(ft, bc, i)));
    return from_float(rounded(normalised(qzpc_vu0.acc[i]) - static_cast<double>(product)));
  });
}

void qz_vu0_mulq_s(int fd, int mask, int fs) {
  if (qzpc_vu0_simd) return store(fd, mask, repair(_mm_mul_ps(load(fs), _mm_set1_ps(qzpc_vu0.q))));
  lane_write(fd, mask,
             [&](int i) { return from_double(normalised(reg(fs)[i]) * normalised(qzpc_vu0.q)); });
}

// A move is not a plain bit copy: the pattern 0x00000001 arrives as +0, so integers held in a
// register may not survive it.
void qz_vu0_move_s(int fd, int mask, int fs) {
  if (qzpc_vu0_simd) return store(fd, mask, repair(load(fs)));
  lane_write(fd, mask, [&](int i) { return from_float(reg(fs)[i]); });
}

void qz_vu0_opmula_s(int fs, int ft) {
  if (qzpc_vu0_simd) {
    const __m128i r = repair(_mm_mul_ps(shuffle_yzx(load(fs)), shuffle_zxy(load(ft))));
    // Mask 14 is x, y and z; the accumulator's w stays as it was.
    _mm_store_si128(reinterpret_cast<__m128i*>(qzpc_vu0.acc), merge(qzpc_vu0.acc, 14, r));
    return;
  }
  uint32_t out[3];
  for (int i = 0; i < 3; ++i) out[i] = from_float(reg(fs)[kOpFirst[i]] * reg(ft)[kOpSecond[i]]);
  for (int i = 0; i < 3; ++i) qzpc_vu0.acc[i] = float_of(out[i]);
}

// Completes a cross product after qz_vu0_opmula_s with the sources exchanged: opmula(a, b), then
// opmsub(fd, b, a). For a = (1, 0, 0) and b = (0, 1, 0) the accumulator gets (0, 0, 1), the second
// products are 0, and fd becomes (0, 0, 1).
void qz_vu0_opmsub_s(int fd, int fs, int ft) {
  if (qzpc_vu0_simd) {
    const __m128 product = _mm_mul_ps(shuffle_yzx(load(fs)), shuffle_zxy(load(ft)));
    return store(fd, 14, repair(_mm_sub_ps(_mm_load_ps(qzpc_vu0.acc), product)));
  }
  lane_write(fd, 14, [&](int i) {
    // lane_write asks for lane 3 as well, and the index tables have only three entries.
    if (i == 3) return 0u;  // not written
    return from_float(qzpc_vu0.acc[i] - reg(fs)[kOpFirst[i]] * reg(ft)[kOpSecond[i]]);
  });
}

void qz_vu0_itof_s(int fd, int mask, int fs) {
  if (qzpc_vu0_simd) {
    const __m128i ints = _mm_load_si128(reinterpret_cast<const __m128i*>(reg(fs)));
    return store(fd, mask, repair(_mm_cvtepi32_ps(ints)));
  }
  lane_write(fd, mask, [&](int i) {
    int32_t v;
    // The register holds an integer's bits, so they are copied as they are and not converted from
    // float.
    std::memcpy(&v, &reg(fs)[i], sizeof v);
    return bits_of(static_cast<float>(v));
  });
}

void qz_vu0_ftoi_s(int fd, int mask, int fs) {
  // Stored without repair, because the result is an integer: 1 has the pattern of a denormal and
  // would be turned into 0.
  if (qzpc_vu0_simd) return store(fd, mask, ftoi(load(fs)));
  lane_write(fd, mask, [&](int i) { return static_cast<uint32_t>(ftoi_lane(reg(fs)[i])); });
}
