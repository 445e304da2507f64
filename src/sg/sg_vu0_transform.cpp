// Vector-unit 0 matrix product and vector transforms: four-lane single-precision sums in the
// console float mode, or a double-precision model of the unit's multiply and multiply-add when an
// element is infinite or NaN or the host is in another float mode.
#include <xmmintrin.h>

#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_math.h"

namespace {

// Multiplies matrices and transforms points and vectors by one of two routes giving three
// components per row. The fast route uses four-lane host arithmetic and is taken when the host
// float mode has the console bits set and no element involved has exponent 255. Otherwise
// rwcVuTransformSlow computes one component at a time in double precision, applying V to operands
// and S to results. The matrix product treats each row of the left matrix as a vector to
// transform, and also reads and updates registers 10 to 12 of the shared qzpc_vu0 state.
constexpr double kMaxSingle = 3.4028234663852886e38;
// Lies about halfway between the largest finite single and 2^128. Doubles up to this bound still
// narrow to a finite single when rounding to nearest, so S clamps explicitly only beyond it.
constexpr double kClampAbove = 3.4028235677973362e38;
// Slightly below the true smallest normal single (about 1.17549435e-38), about halfway to the
// largest denormal.
constexpr double kSmallestNormal = 1.1754942807573643e-38;

// Every bit of the mask must be set; a partial match counts as another mode.
bool console_mode() { return (_mm_getcsr() & kQzpcEeMxcsrBits) == kQzpcEeMxcsrBits; }

uint32_t word(float f) { return qzpc_ee_bits(f); }
// Exponent field 255, by integer arithmetic: masked exponent plus one binade overflows into the sign.
bool special(float f) { return static_cast<int32_t>((word(f) & 0x7F800000u) + 0x00800000u) < 0; }
// Example for the test above: exponent 255 gives 0x7F800000 + 0x00800000 = 0x80000000, which is
// negative as int32, while the largest finite exponent gives 0x7F800000, which is positive.
bool special3(const SgV3d& v) { return special(v.x) || special(v.y) || special(v.z); }
// Checks the twelve row components. The word after each row is left out because its lane is
// dropped by store3.
bool rows_special(const SgMatrix* m) { return special3(m->right) || special3(m->up) || special3(m->at) || special3(m->pos); }

// Operand rule: exponent 255 reads as the largest finite value, exponent 0 as a zero, with the sign.
double V(float f) {
  // Works on the bits, so infinities, NaNs and denormals are replaced before any host arithmetic
  // sees them. A product of two converted operands is exact in double: 24 + 24 significant bits
  // fit in 53, and the range is ample.
  const uint32_t u = word(f);
  const uint32_t e = u & 0x7F800000u;
  if (e == 0x7F800000u) return (u >> 31) ? -kMaxSingle : kMaxSingle;
  if (e == 0) return (u >> 31) ? -0.0 : 0.0;
  return static_cast<double>(f);
}

// Result rule: NaN gives +0, overflow clamps, tiny results flush to +0.
float S(double v) {
  // Only NaN differs from itself. This test comes first because both clamp comparisons are false
  // for NaN.
  if (v != v) return 0.0f;
  if (v > kClampAbove) return qzpc_ee_float(0x7F7FFFFFu);
  if (v < -kClampAbove) return qzpc_ee_float(0xFF7FFFFFu);
  const float c = static_cast<float>(v);
  const uint32_t cw = word(c);
  if ((cw & 0x7F800000u) == 0 && (cw & 0x007FFFFFu) != 0 && v > -kSmallestNormal) return 0.0f;
  return c;
}

float mul(float a, float b) { return S(V(a) * V(b)); }
// The product is rounded and clamped before it is added, so there are two result steps, not one
// fused one. With acc = -max, a = max and b = 2, the product clamps to max and the sum is 0.
float madd(float acc, float a, float b) { return S(V(acc) + V(mul(a, b))); }

__m128 row(const SgV3d& r) { return _mm_loadu_ps(&r.x); }  // the row and the word after it

// ((x*R + y*U) + z*A) (+ P), four lanes at once.
__m128 fast(float x, float y, float z, const SgMatrix* m, bool translate) {
  // The order of the additions matters, because single-precision sums depend on grouping. It
  // matches the order used in rwcVuTransformSlow.
  __m128 r = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), row(m->right)), _mm_mul_ps(_mm_set1_ps(y), row(m->up)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(z), row(m->at)));
  if (translate) r = _mm_add_ps(r, row(m->pos));
  return r;
}

void store3(float* out, __m128 v) {
  // Goes through a local buffer so that 12 bytes are written, not 16; the word after the caller's
  // three floats stays untouched.
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  out[0] = lanes[0];
  out[1] = lanes[1];
  out[2] = lanes[2];
}

SgV3d* transform_one(SgV3d* out, const SgV3d* in, const SgMatrix* m, bool point, bool fast_ok) {
  // fast_ok covers the float mode and the matrix; the vector's own components are tested here.
  // Results are collected in r before out is written, so out may equal in.
  const float x = in->x, y = in->y, z = in->z;
  float r[3];
  if (fast_ok && !special(x) && !special(y) && !special(z)) {
    store3(r, fast(x, y, z, m, point));
  } else {
    float acc[3];
    rwcVuTransformSlow(r, acc, x, y, z, m, point ? 1 : 0);
  }
  out->x = r[0];
  out->y = r[1];
  out->z = r[2];
  return out;
}

SgV3d* transform_array(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m, bool point) {
  if (count <= 0) return out;
  // The mode and the matrix are tested once for the whole array. The input is tested per element,
  // so one vector holding a NaN takes the slow route while its neighbours stay on the fast one.
  const bool fast_ok = console_mode() && !rows_special(m);
  for (int32_t i = 0; i < count; ++i) transform_one(out + i, in + i, m, point, fast_ok);
  return out;
}

// out = a x b; every input is read before anything is written.
void product_lean(SgMatrix* out, const SgMatrix* a, const SgMatrix* b) {
  // The w lanes of registers 10 to 12 end up in pad1 to pad3 of the result. The word after
  // out->right is not written.
  const float w10 = qzpc_vu0.vf[10][3], w11 = qzpc_vu0.vf[11][3], w12 = qzpc_vu0.vf[12][3];
  SgMatrix bb, aa;
  // Both inputs are copied, so out may be the same matrix as a or b.
  std::memcpy(&bb, b, sizeof bb);
  std::memcpy(&aa, a, sizeof aa);
  const SgV3d* rows[4] = {&aa.right, &aa.up, &aa.at, &aa.pos};
  float res[4][3];
  if (console_mode() && !rows_special(&aa) && !rows_special(&bb)) {
    // Only the fourth row is a position, so it alone gets b's translation added.
    for (int i = 0; i < 4; ++i) store3(res[i], fast(rows[i]->x, rows[i]->y, rows[i]->z, &bb, i == 3));
  } else {
    for (int i = 0; i < 4; ++i) {
      float acc[3];
      rwcVuTransformSlow(res[i], acc, rows[i]->x, rows[i]->y, rows[i]->z, &bb, i == 3 ? 1 : 0);
    }
  }
  // Leaves result rows 1 to 3 in registers 10 to 12. Each copy is 12 bytes, so the w lanes keep
  // their values.
  for (int i = 1; i < 4; ++i) std::memcpy(qzpc_vu0.vf[9 + i], res[i], sizeof res[i]);
  std::memcpy(&out->right, res[0], 12);
  std::memcpy(&out->up, res[1], 12);
  std::memcpy(&out->at, res[2], 12);
  std::memcpy(&out->pos, res[3], 12);
  std::memcpy(&out->pad1, &w10, 4);
  std::memcpy(&out->pad2, &w11, 4);
  std::memcpy(&out->pad3, &w12, 4);
}

}  // namespace

void rwcVuTransformSlow(float* out, float* acc, float x, float y, float z, const SgMatrix* m, int32_t addTranslation) {
  const float* r0 = &m->right.x;
  const float* r1 = &m->up.x;
  const float* r2 = &m->at.x;
  const float* r3 = &m->pos.x;
  for (int l = 0; l < 3; ++l) {
    // Starts with a plain product and accumulates from there, one rounded step at a time.
    float a = madd(mul(r0[l], x), r1[l], y);
    if (addTranslation) {
      a = madd(a, r2[l], z);
      out[l] = S(V(a) + V(r3[l]));
    } else {
      out[l] = madd(a, r2[l], z);
    }
    // acc receives the accumulator as it stood before the final step: the sum of all three
    // products when a translation is added, but just the x and y products otherwise, since the z
    // step then goes straight to out.
    acc[l] = a;
  }
}

int32_t qzsg_rwcVu0MatrixProduct(SgMatrix* out, const SgMatrix* a, const SgMatrix* b) {
  product_lean(out, a, b);
  return 0;
}
QZ_HOSTFN(qzsg_rwcVu0MatrixProduct, "ippp");

int32_t qzsg_rwcVu0MatrixMultiply(SgMatrix* out, const SgMatrix* a, const SgMatrix* b) {
  product_lean(out, a, b);
  return 0;
}
QZ_NATIVE(0x4E3E40, qzsg_rwcVu0MatrixMultiply, "ippp");

SgV3d* qzsg_rwcVu0TransformPoint(SgV3d* out, const SgV3d* in, const SgMatrix* m) {
  // A single transform tests all twelve matrix components on each call; for many vectors the array
  // form does this once.
  return transform_one(out, in, m, true, console_mode() && !rows_special(m));
}
QZ_NATIVE(0x4E3EC0, qzsg_rwcVu0TransformPoint, "pppp");

SgV3d* qzsg_rwcVu0TransformPoints(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m) {
  return transform_array(out, in, count, m, true);
}
QZ_NATIVE(0x4E3F20, qzsg_rwcVu0TransformPoints, "pppip");

SgV3d* qzsg_rwcVu0TransformVector(SgV3d* out, const SgV3d* in, const SgMatrix* m) {
  return transform_one(out, in, m, false, console_mode() && !rows_special(m));
}
QZ_NATIVE(0x4E3FC0, qzsg_rwcVu0TransformVector, "pppp");

SgV3d* qzsg_rwcVu0TransformVectors(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m) {
  return transform_array(out, in, count, m, false);
}
QZ_NATIVE(0x4E4020, qzsg_rwcVu0TransformVectors, "pppip");
