// Engine maths: the vector module and its slots, the vector-unit paths, the matrix module, products,
// inversion, orthonormalisation, rotation, scaling, translation, the rotation query, the matrix
// chunk, bounding boxes, quaternions and the slerp set-up. Expected patterns are worked out from
// the console rules (one guard bit and truncation in every sum, products toward zero with
// flushing, nearest quotients and roots).
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "chunk_builder.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_hanim.h"
#include "sg/sg_math.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

constexpr int32_t kMatrixOffset = 0x60, kVectorOffset = 0x80;
constexpr uint32_t kOne = 0x3F800000, kMax = 0x7F7FFFFF, kNegMax = 0xFF7FFFFF, kNegZero = 0x80000000;

uint32_t B(float f) { return qzpc_ee_bits(f); }
float F(uint32_t u) { return qzpc_ee_float(u); }

SgMatrix identity() {
  SgMatrix m{};
  m.right = {1, 0, 0};
  m.up = {0, 1, 0};
  m.at = {0, 0, 1};
  m.flags = 0x20003;
  return m;
}
SgMatrix rows(SgV3d r, SgV3d u, SgV3d a, SgV3d p, uint32_t flags = 0) {
  SgMatrix m{};
  m.right = r;
  m.up = u;
  m.at = a;
  m.pos = p;
  m.flags = flags;
  return m;
}
void expect_v3_at(int line, const SgV3d& v, uint32_t x, uint32_t y, uint32_t z, const char* what = "") {
  EXPECT_EQ(B(v.x), x) << what << " line " << line;
  EXPECT_EQ(B(v.y), y) << what << " line " << line;
  EXPECT_EQ(B(v.z), z) << what << " line " << line;
}
#define expect_v3(...) expect_v3_at(__LINE__, __VA_ARGS__)
bool same_rows(const SgMatrix& a, const SgMatrix& b) {
  const SgV3d* ra[4] = {&a.right, &a.up, &a.at, &a.pos};
  const SgV3d* rb[4] = {&b.right, &b.up, &b.at, &b.pos};
  for (int i = 0; i < 4; ++i)
    if (std::memcmp(ra[i], rb[i], 12) != 0) return false;
  return true;
}

// The engine base with the matrix and vector modules open, in the console float mode.
class Maths : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    ASSERT_NE(qzsg__sgMatrixOpen(globals(), kMatrixOffset, 24), nullptr);
    ASSERT_EQ(qzsg__sgVectorOpen(globals(), kVectorOffset, 24), globals());
    take_error();
  }
  void TearDown() override {
    qzsg__sgVectorClose(globals(), kVectorOffset, 24);
    qzsg__sgMatrixClose(globals(), kMatrixOffset, 24);
    Engine::TearDown();
  }
  QzpcEeFloatModeScope mode_;
};

// ---- Vectors ----

// 1 + (-1.5 * 2^-24): the console adder keeps one guard bit and truncates, giving 1 - 2^-24; the
// host sum (round toward zero, every bit kept) gives 1 - 2^-23.
const SgMatrix kGuardBit = rows({1, 0, 0}, {F(0xB3C00000), 1, 0}, {0, 0, 1}, {0, 0, 0});

TEST_F(Maths, DefaultTransformsUseConsoleAdds) {
  const SgV3d in{1, 1, 0};
  SgV3d out;
  qzsg_VectorMultVector(&out, &in, &kGuardBit);
  expect_v3(out, 0x3F7FFFFF, kOne, 0);
  qzsg_VectorMultPoint(&out, &in, &kGuardBit);
  expect_v3(out, 0x3F7FFFFF, kOne, 0);
  // The vector unit's sums are plain single-precision sums.
  qzsg_rwcVu0TransformVector(&out, &in, &kGuardBit);
  expect_v3(out, 0x3F7FFFFE, kOne, 0);
  // A point adds pos; the closing + 0.0 turns a -0 sum into +0.
  const SgV3d negz{F(kNegZero), F(kNegZero), F(kNegZero)};
  const SgMatrix id = identity();
  qzsg_VectorMultVector(&out, &negz, &id);
  expect_v3(out, 0, 0, 0);
  const SgMatrix moved = rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3});
  const SgV3d p{1, 2, 3};
  qzsg_VectorMultPoint(&out, &p, &moved);
  expect_v3(out, B(2), B(4), B(6));
  // out may be in.
  SgV3d io{1, 1, 0};
  qzsg_VectorMultPoint(&io, &io, &kGuardBit);
  expect_v3(io, 0x3F7FFFFF, kOne, 0);
}

TEST_F(Maths, ArrayTransformsAndCounts) {
  SgV3d in[2] = {{1, 1, 0}, {0, 0, 2}};
  SgV3d out[2] = {{7, 7, 7}, {7, 7, 7}};
  for (int32_t n : {0, -5}) {
    EXPECT_EQ(qzsg_VectorMultPoints(out, in, n, &kGuardBit), out);
    EXPECT_EQ(qzsg_rwcVu0TransformPoints(out, in, n, &kGuardBit), out);
    expect_v3(out[0], B(7), B(7), B(7));
  }
  qzsg_VectorMultVectors(out, in, 2, &kGuardBit);
  expect_v3(out[0], 0x3F7FFFFF, kOne, 0);
  expect_v3(out[1], 0, 0, B(2));
  qzsg_rwcVu0TransformVectors(in, in, 2, &kGuardBit);  // in place
  expect_v3(in[0], 0x3F7FFFFE, kOne, 0);
  expect_v3(in[1], 0, 0, B(2));
}

TEST_F(Maths, SlotsStartWithTheDefaultsAndTakeTheVectorUnit) {
  auto* g = qz_guest_ptr<VectorModuleGlobals>(kSgEngineGlobals + kVectorOffset);
  EXPECT_EQ(qz_guest_read32(kSgVectorOffsetWord), uint32_t(kVectorOffset));
  EXPECT_EQ(g->multPoint, qz_fn_h2g(reinterpret_cast<const void*>(&qzsg_VectorMultPoint)));
  const SgV3d in{1, 1, 0};
  SgV3d out;
  qzsg_SgV3dTransformPoint(&out, &in, &kGuardBit);
  EXPECT_EQ(B(out.x), 0x3F7FFFFFu);
  // The device's start installs the vector-unit transforms at their console entry points.
  qzsg__sgVectorSetMultFn(&qzsg_rwcVu0TransformPoint, &qzsg_rwcVu0TransformPoints, &qzsg_rwcVu0TransformVector,
                          &qzsg_rwcVu0TransformVectors);
  EXPECT_EQ(g->multPoint, 0x4E3EC0u);
  EXPECT_EQ(g->multVectors, 0x4E4020u);
  qzsg_SgV3dTransformPoint(&out, &in, &kGuardBit);
  EXPECT_EQ(B(out.x), 0x3F7FFFFEu);
  SgV3d arr[1] = {{1, 1, 0}};
  qzsg_SgV3dTransformVectors(arr, arr, 1, &kGuardBit);
  EXPECT_EQ(B(arr[0].x), 0x3F7FFFFEu);
  // NULL restores the defaults.
  EXPECT_EQ(qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr), 1);
  qzsg_SgV3dTransformVector(&out, &in, &kGuardBit);
  EXPECT_EQ(B(out.x), 0x3F7FFFFFu);
  EXPECT_EQ(g->reserved[0], 0u);
}

TEST_F(Maths, LengthsAndNormalisation) {
  const SgV3d v{3, 4, 12};
  EXPECT_EQ(B(qzsg_SgV3dLength(&v)), B(13));
  const SgV2d w{3, 4};
  EXPECT_EQ(B(qzsg_SgV2dLength(&w)), B(5));
  // 1/5 is the nearest quotient 0x3E4CCCCD; 3 * that truncates.
  const SgV3d a{0, 3, 4};
  SgV3d out;
  EXPECT_EQ(B(qzsg_rwcV3dNormalizeReciprocal(&out, &a)), 0x3E4CCCCDu);
  expect_v3(out, 0, 0x3F199999, 0x3F4CCCCD);
  EXPECT_EQ(B(qzsg__sgV3dNormalize(&out, &a)), 0x3E4CCCCDu);
  EXPECT_EQ(B(qzsg_SgV3dNormalize(&out, &a)), B(5));
  expect_v3(out, 0, 0x3F199999, 0x3F4CCCCD);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));
  SgV2d o2;
  EXPECT_EQ(B(qzsg_SgV2dNormalize(&o2, &w)), B(5));
  EXPECT_EQ(B(o2.x), 0x3F199999u);
  // A zero vector: length 0, zeros that keep their signs, error {1, 25} (but not from the
  // reciprocal form).
  const SgV3d zero{F(kNegZero), 0, 0};
  EXPECT_EQ(B(qzsg_rwcV3dNormalizeReciprocal(&out, &zero)), 0u);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));
  EXPECT_EQ(B(qzsg_SgV3dNormalize(&out, &zero)), 0u);
  expect_v3(out, kNegZero, 0, 0);
  EXPECT_TRUE(error_is(take_error(), 1, 25));
  // Denormal components read as zero.
  const SgV3d tiny{F(0x00000001), 0, 0};
  EXPECT_EQ(B(qzsg_SgV3dLength(&tiny)), 0u);
}

// ---- Vector unit ----

TEST_F(Maths, VectorUnitProductRegistersAndPads) {
  for (int r = 10; r <= 12; ++r) qzpc_vu0.vf[r][3] = float(r);
  SgMatrix a = rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, 0x1234);
  const SgMatrix id = identity();
  SgMatrix out{};
  out.flags = 0xABCD;
  qzsg_rwcVu0MatrixProduct(&out, &a, &id);
  EXPECT_TRUE(same_rows(out, a));
  EXPECT_EQ(out.flags, 0xABCDu);
  EXPECT_EQ(out.pad1, B(10));
  EXPECT_EQ(out.pad2, B(11));
  EXPECT_EQ(out.pad3, B(12));
  EXPECT_EQ(qzpc_vu0.vf[10][0], 4.0f);
  EXPECT_EQ(qzpc_vu0.vf[12][2], 12.0f);
  EXPECT_EQ(qzpc_vu0.vf[11][3], 11.0f);
  // Product into one of its operands.
  qzsg_rwcVu0MatrixMultiply(&a, &a, &id);
  EXPECT_TRUE(same_rows(a, out));
  SgMatrix b = identity();
  qzsg_rwcVu0MatrixProduct(&b, &out, &b);
  EXPECT_TRUE(same_rows(b, out));
}

TEST_F(Maths, VectorUnitSlowPathReadsSpecialsAsLargest) {
  SgMatrix a = identity();
  a.right.x = F(0x7F800000);
  const SgMatrix id = identity();
  SgMatrix out{};
  qzsg_rwcVu0MatrixProduct(&out, &a, &id);
  EXPECT_EQ(B(out.right.x), kMax);
  EXPECT_EQ(B(out.up.y), kOne);
  // Specials in the fourth words never divert or reach the result.
  SgMatrix odd = kGuardBit;
  odd.flags = 0x7FC00000;
  odd.pad1 = odd.pad2 = odd.pad3 = 0x7F800000;
  const SgV3d in{1, 1, 0};
  SgV3d o;
  qzsg_rwcVu0TransformPoint(&o, &in, &odd);
  expect_v3(o, 0x3F7FFFFE, kOne, 0);
  // NaN input by its sign.
  struct Case {
    uint32_t x, want;
  } cases[] = {{0x7FC00000, kMax}, {0xFFC00000, kNegMax}, {0x7F800000, kMax}, {0x00400000, 0}};
  for (const Case& c : cases) {
    const SgV3d p{F(c.x), 0, 0};
    qzsg_rwcVu0TransformPoint(&o, &p, &id);
    EXPECT_EQ(B(o.x), c.want) << std::hex << c.x;
  }
  // A direction ignores an infinite pos, though pos sends it down the slow path.
  SgMatrix inf_pos = identity();
  inf_pos.pos = {F(0x7F800000), 0, 0};
  const SgV3d d{2, 0, 0};
  qzsg_rwcVu0TransformVector(&o, &d, &inf_pos);
  expect_v3(o, B(2), 0, 0);
}

TEST_F(Maths, VectorUnitSlowPathUnderAnotherFloatMode) {
  // Round to nearest: the slow path runs and its conversions round to nearest. The guard-bit
  // case's exact sum 1 - 1.5 * 2^-24 ties to the even 1 - 2^-23.
  const uint32_t saved = _mm_getcsr();
  _mm_setcsr(saved & ~0x6000u);
  const SgV3d in{1, 1, 0};
  SgV3d o;
  qzsg_rwcVu0TransformVector(&o, &in, &kGuardBit);
  // 1 + 1.5 * 2^-23 lies between two singles: nearest rounds it up, the console mode truncates.
  const SgMatrix half_unit = rows({1, 0, 0}, {F(0x34400000), 1, 0}, {0, 0, 1}, {0, 0, 0});
  SgV3d t;
  qzsg_rwcVu0TransformVector(&t, &in, &half_unit);
  _mm_setcsr(saved);
  EXPECT_EQ(B(o.x), 0x3F7FFFFEu);
  EXPECT_EQ(B(t.x), 0x3F800002u);
  qzsg_rwcVu0TransformVector(&t, &in, &half_unit);
  EXPECT_EQ(B(t.x), 0x3F800001u);
}

// ---- Matrix module ----

TEST_F(Maths, ModuleOpenCreateDestroy) {
  auto* g = sg_matrix_globals();
  EXPECT_EQ(qz_guest_read32(kSgMatrixOffsetWord), uint32_t(kMatrixOffset));
  EXPECT_EQ(qz_guest_read32(kSgMatrixOpenCount), 1u);
  EXPECT_EQ(g->freeList, kSgMatrixFreeListRecord);
  EXPECT_EQ(g->optimizations, 0x20000u);
  EXPECT_EQ(g->multiplyFn, 0x4C2200u);
  EXPECT_EQ(B(g->tolerance.normal), 0x3C23D70Au);
  EXPECT_EQ(B(g->tolerance.identity), 0x3C23D70Au);
  SgMatrix* m = qzsg_SgMatrixCreate();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(qz_h2g(m) % 16, 0u);
  EXPECT_EQ(m->flags, 0x20003u);
  const SgMatrix id = identity();
  EXPECT_TRUE(same_rows(*m, id));
  EXPECT_EQ(arena().hints.back(), 0x4000Du);  // the block of 256 entries
  qzsg_SgMatrixOptimize(m, nullptr);
  EXPECT_EQ(m->flags, 0x20003u);
  EXPECT_EQ(qzsg_SgMatrixDestroy(m), 1);
  // The multiply slot.
  qzsg__sgMatrixSetMultFn(&qzsg_rwcVu0MatrixMultiply);
  EXPECT_EQ(g->multiplyFn, 0x4E3E40u);
  qzsg__sgMatrixSetMultFn(nullptr);
  EXPECT_EQ(g->multiplyFn, 0x4C2200u);
  // Free-list parameters are stored, nothing else.
  qzsg_SgMatrixSetFreeListCreateParams(10, 2);
  EXPECT_EQ(qz_guest_read32(kSgMatrixEntriesPerBlock), 10u);
  EXPECT_EQ(qz_guest_read32(kSgMatrixBlocksAtOnce), 2u);
  qzsg__sgMatrixClose(globals(), kMatrixOffset, 24);
  EXPECT_EQ(g->freeList, 0u);
  EXPECT_EQ(qz_guest_read32(kSgMatrixOpenCount), 0u);
  ASSERT_NE(qzsg__sgMatrixOpen(globals(), kMatrixOffset, 24), nullptr);
  EXPECT_EQ(qz_guest_ptr<SgFreeList>(g->freeList)->entriesPerBlock, 256u);
  MatrixTolerances t{1, 2, 3}, back{};
  qzsg_SgEngineSetMatrixTolerances(&t);
  qzsg_SgEngineGetMatrixTolerances(&back);
  EXPECT_EQ(back.orthogonal, 2.0f);
}

TEST_F(Maths, CreateFailsWhenTheFreeListCannotGrow) {
  std::vector<SgMatrix*> taken;
  arena().fail_after = 0;
  for (int i = 0; i < 256; ++i) taken.push_back(qzsg_SgMatrixCreate());
  EXPECT_NE(taken.back(), nullptr);
  EXPECT_EQ(qzsg_SgMatrixCreate(), nullptr);
  arena().fail_after = -1;
}

TEST_F(Maths, ErrorMeasuresDeterminantAndOptimize) {
  SgMatrix moved = identity();
  moved.pos = {0, 0, 1};
  EXPECT_EQ(B(qzsg__sgMatrixIdentityError(&moved)), kOne);
  qzsg_SgMatrixOptimize(&moved, nullptr);
  EXPECT_EQ(moved.flags, 0x3u);
  SgMatrix twice = rows({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}, 0x80020003u);
  EXPECT_EQ(B(qzsg__sgMatrixNormalError(&twice)), B(27));
  EXPECT_EQ(B(qzsg__sgMatrixOrthogonalError(&twice)), 0u);
  qzsg_SgMatrixOptimize(&twice, nullptr);
  EXPECT_EQ(twice.flags, 0x80000002u);
  // Squares 1, 2^-24, 2^-24: the last two are summed first (2^-23, one unit of 1.0) and then added
  // exactly; adding 1 first would drop each 2^-24 below the unit and give 1.0.
  const float tiny = F(0x39800000);  // 2^-12
  const SgMatrix lean = rows({1, 0, 0}, {1, 0, 0}, {tiny, 0, 0}, {0, 0, 0});
  EXPECT_EQ(B(qzsg__sgMatrixOrthogonalError(&lean)), 0x3F800001u);
  // A zero tolerance passes only exact measures; a row off by 2^-12 fails it.
  const MatrixTolerances zero{0, 0, 0};
  SgMatrix near = identity();
  near.right.x = F(0x3F800800);
  qzsg_SgMatrixOptimize(&near, &zero);
  EXPECT_EQ(near.flags, 0x2u);
  SgMatrix exact = identity();
  exact.flags = 0;
  qzsg_SgMatrixOptimize(&exact, &zero);
  EXPECT_EQ(exact.flags, 0x20003u);
  // The normal tolerance edge: a row of squared length 1.1 has error 0.01 in console sums.
  SgMatrix wide = identity();
  wide.right.x = F(0x3F86597D);  // 1.0488088: squared 1.1000000
  const float err = qzsg__sgMatrixNormalError(&wide);
  MatrixTolerances at{err, 1, 1};
  qzsg_SgMatrixOptimize(&wide, &at);
  EXPECT_EQ(wide.flags & 1u, 1u);
  at.normal = F(B(err) - 1);
  qzsg_SgMatrixOptimize(&wide, &at);
  EXPECT_EQ(wide.flags & 1u, 0u);
  // Update keeps other bits.
  SgMatrix u = identity();
  u.flags = 0x80020003u;
  qzsg_SgMatrixUpdate(&u);
  EXPECT_EQ(u.flags, 0x80000000u);
  SgMatrix flip = identity();
  EXPECT_EQ(qzsg__sgMatrixDeterminant(&flip), 1.0f);
  flip.at.z = -1;
  EXPECT_EQ(qzsg__sgMatrixDeterminant(&flip), -1.0f);
  // NaN errors fail their tests.
  SgMatrix nan = identity();
  nan.right.x = F(0x7FC00000);
  qzsg_SgMatrixOptimize(&nan, nullptr);
  EXPECT_EQ(nan.flags & 3u, 0u);
}

// ---- Products, inversion, orthonormalisation ----

TEST_F(Maths, ScalarAndVectorUnitProducts) {
  const SgMatrix id = identity();
  SgMatrix dst{};
  dst.flags = 0x55;
  dst.pad2 = 0x66;
  qzsg_MatrixMultiply(&dst, &kGuardBit, &id);
  EXPECT_EQ(dst.flags, 0x55u);
  EXPECT_EQ(dst.pad2, 0x66u);
  // Row up = (-1.5 * 2^-24, 1, 0): b = a matrix whose right row is (1, 1, 0) sums that row.
  const SgMatrix sum = rows({1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0});
  SgMatrix c{};
  const SgMatrix lhs = rows({1, F(0xB3C00000), 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 0x3);
  qzsg_MatrixMultiply(&c, &lhs, &sum);
  expect_v3(c.right, 0x3F7FFFFF, kOne, 0, "console sums");
  SgMatrix v{};
  SgMatrix sumf = sum;
  sumf.flags = 0x20001;
  qzsg_SgMatrixMultiply(&v, &lhs, &sumf);
  expect_v3(v.right, 0x3F7FFFFE, kOne, 0, "vector unit");
  EXPECT_EQ(v.flags, 0x1u);
  // dst = a: the flags are read first.
  SgMatrix a = lhs;
  a.flags = 0x20003;
  qzsg_SgMatrixMultiply(&a, &a, &sumf);
  EXPECT_EQ(a.flags, 0x20001u);
  SgMatrix s = lhs;
  qzsg_MatrixMultiply(&s, &s, &sum);
  EXPECT_TRUE(same_rows(s, c));
}

TEST_F(Maths, Inversion) {
  // The zero matrix with pos (1, 2, 3): the adjugate, zeros with the formulas' signs.
  const SgMatrix z = rows({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}, 0x3);
  SgMatrix inv{};
  inv.flags = 0xFF;
  qzsg_MatrixInvertGeneric(&inv, &z);
  expect_v3(inv.right, 0, kNegZero, 0);
  expect_v3(inv.up, kNegZero, 0, kNegZero);
  expect_v3(inv.at, 0, kNegZero, 0);
  expect_v3(inv.pos, kNegZero, kNegZero, kNegZero);
  EXPECT_EQ(inv.flags, 0u);
  // A general matrix times its inverse.
  const SgMatrix g = rows({2, 0, 0}, {0, 4, 0}, {0, 0, 8}, {2, 4, 8});
  qzsg_SgMatrixInvert(&inv, &g);
  // Off-diagonal cofactors carry the signs of their formulas.
  expect_v3(inv.right, B(0.5f), kNegZero, 0);
  expect_v3(inv.at, 0, kNegZero, B(0.125f));
  expect_v3(inv.pos, B(-1), B(-1), B(-1));
  // An orthonormal source is transposed, flags exactly 3, even with the identity bit when the
  // optimisation word is 0.
  SgMatrix rot = rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0x80020003u);
  qzsg__sgMatrixSetOptimizations(0);
  inv.pad1 = 0x77;
  qzsg_SgMatrixInvert(&inv, &rot);
  expect_v3(inv.right, 0, B(-1), 0);
  expect_v3(inv.pos, kNegZero, B(1), kNegZero);
  EXPECT_EQ(inv.flags, 3u);
  EXPECT_EQ(inv.pad1, 0x77u);
  // With the optimisation word, the identity bit copies the whole record, even without the
  // orthogonal bit.
  qzsg__sgMatrixSetOptimizations(0x20000);
  rot.flags = 0x20001;
  rot.pad3 = 0x99;
  qzsg_SgMatrixInvert(&inv, &rot);
  EXPECT_EQ(std::memcmp(&inv, &rot, sizeof rot), 0);
  // In place.
  SgMatrix self = g;
  qzsg_SgMatrixInvert(&self, &self);
  expect_v3(self.pos, B(-1), B(-1), B(-1));
}

TEST_F(Maths, Orthonormalisation) {
  // Exact orthonormal rows with all dot products 0 stay (k = 0).
  SgMatrix dst{};
  dst.flags = 0x80020000u;
  const SgMatrix id = identity();
  qzsg_SgMatrixOrthoNormalize(&dst, &id);
  EXPECT_TRUE(same_rows(dst, id));
  EXPECT_EQ(dst.flags, 0x80000003u);
  // A zero up row: k = 2, up = unit(at x right), right = unit(up x at).
  const SgMatrix noup = rows({2, 0, 0}, {0, 0, 0}, {0, 0, 3}, {5, 6, 7});
  qzsg_SgMatrixOrthoNormalize(&dst, &noup);
  expect_v3(dst.right, kOne, 0, 0);
  expect_v3(dst.up, 0, kOne, 0);
  expect_v3(dst.at, 0, 0, kOne);
  expect_v3(dst.pos, B(5), B(6), B(7));
  // right and up both zero: three zero basis rows, flags still 3.
  const SgMatrix two = rows({0, 0, 0}, {0, 0, 0}, {0, 0, 3}, {0, 0, 0});
  dst.flags = 0;
  qzsg_SgMatrixOrthoNormalize(&dst, &two);
  EXPECT_EQ(dst.right.x, 0.0f);
  EXPECT_EQ(dst.up.y, 0.0f);
  EXPECT_EQ(dst.at.z, 0.0f);
  EXPECT_EQ(dst.flags, 3u);
  // A skewed matrix: the most nearly perpendicular pair is kept, the result is orthonormal.
  SgMatrix skew = rows({1, F(0x3DCCCCCD), 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
  qzsg_SgMatrixOrthoNormalize(&skew, &skew);
  expect_v3(skew.at, 0, 0, kOne);
  EXPECT_LE(qzsg__sgMatrixOrthogonalError(&skew), 1e-12f);
  EXPECT_LE(qzsg__sgMatrixNormalError(&skew), 1e-12f);
  SgMatrix entry{};
  qzsg_rwcMatrixOrthoNormalizeEntry(&entry, &noup);
  expect_v3(entry.up, 0, kOne, 0);
}

// ---- Rotation, scaling, translation, transforms, the query ----

TEST_F(Maths, RotateNormalisesTheAxisAndCombines) {
  SgMatrix a{}, b{};
  a.pad1 = b.pad1 = 0x1234;
  const SgV3d z1{0, 0, 1}, z2{0, 0, 2};
  qzsg_SgMatrixRotate(&a, &z1, 90, CombineReplace);
  qzsg_SgMatrixRotate(&b, &z2, 90, CombineReplace);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(a.flags, 3u);
  EXPECT_EQ(a.pad1, 0u);
  expect_v3(a.pos, 0, 0, 0);
  // 90 degrees about z: right goes to +y (row vectors), at is untouched.
  EXPECT_NEAR(a.right.y, 1.0f, 1e-6f);
  EXPECT_NEAR(a.up.x, -1.0f, 1e-6f);
  expect_v3(a.at, 0, 0, kOne);
  // Invalid combine: error, m unchanged, Rotate still answers m; the one-minus form answers NULL.
  SgMatrix keep = kGuardBit;
  EXPECT_EQ(qzsg_SgMatrixRotate(&keep, &z1, 30, 3), &keep);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000003u));
  EXPECT_EQ(std::memcmp(&keep, &kGuardBit, sizeof keep), 0);
  EXPECT_EQ(qzsg_SgMatrixRotateOneMinusCosineSine(&keep, &z1, 0, 1, -1), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000003u));
  // Combine flags: pre-concatenation keeps the old type bits only.
  SgMatrix f = identity();
  qzsg_SgMatrixRotate(&f, &z1, 10, CombinePreConcat);
  EXPECT_EQ(f.flags, 3u);
  f.flags = 1;
  qzsg_SgMatrixRotate(&f, &z1, 10, CombinePostConcat);
  EXPECT_EQ(f.flags, 1u);
}

TEST_F(Maths, PreConcatenationAppliesTheNewRotationFirst) {
  // m = translate (5, 0, 0). Pre: rotate the point first, then translate; post: the reverse.
  const SgV3d t{5, 0, 0}, z{0, 0, 1}, p{1, 0, 0};
  SgMatrix pre = identity(), post = identity();
  qzsg_SgMatrixTranslate(&pre, &t, CombineReplace);
  qzsg_SgMatrixTranslate(&post, &t, CombineReplace);
  // Exact quarter turn from precomputed terms: 1 - cos = 1, sin = 1.
  qzsg_SgMatrixRotateOneMinusCosineSine(&pre, &z, 1, 1, CombinePreConcat);
  qzsg_SgMatrixRotateOneMinusCosineSine(&post, &z, 1, 1, CombinePostConcat);
  SgV3d o;
  qzsg_VectorMultPoint(&o, &p, &pre);
  expect_v3(o, B(5), kOne, 0);
  qzsg_VectorMultPoint(&o, &p, &post);
  expect_v3(o, 0, B(6), 0);
}

TEST_F(Maths, ScaleTranslateTransform) {
  const SgV3d ones{1, 1, 1};
  SgMatrix m = identity();
  m.pad1 = 0xAA;
  qzsg_SgMatrixScale(&m, &ones, CombineReplace);
  EXPECT_EQ(m.flags, 0u);
  EXPECT_EQ(m.pad1, 0xAAu);
  qzsg_SgMatrixOptimize(&m, nullptr);
  EXPECT_EQ(m.flags, 0x20003u);
  SgMatrix s = rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}, 0x80020003u);
  const SgV3d k{2, 3, 4};
  SgMatrix pre = s, post = s;
  qzsg_SgMatrixScale(&pre, &k, CombinePreConcat);
  expect_v3(pre.up, B(12), B(15), B(18));
  expect_v3(pre.pos, kOne, kOne, kOne);
  EXPECT_EQ(pre.flags, 0x80000000u);
  qzsg_SgMatrixScale(&post, &k, CombinePostConcat);
  expect_v3(post.up, B(8), B(15), B(24));
  expect_v3(post.pos, B(2), B(3), B(4));
  EXPECT_EQ(qzsg_SgMatrixScale(&post, &k, 7), nullptr);
  // Translation.
  const SgV3d t{1, 2, 3};
  SgMatrix tr = s;
  qzsg_SgMatrixTranslate(&tr, &t, CombineReplace);
  EXPECT_EQ(tr.flags, 0x80000003u);
  expect_v3(tr.pos, kOne, B(2), B(3));
  tr = s;
  qzsg_SgMatrixTranslate(&tr, &t, CombinePostConcat);
  EXPECT_EQ(tr.flags, 0x80000003u);
  expect_v3(tr.pos, B(2), B(3), B(4));
  tr = s;
  qzsg_SgMatrixTranslate(&tr, &t, CombinePreConcat);
  // pos.x = ((1*1 + 2*4) + 3*7) + 1 = 31 ...
  expect_v3(tr.pos, B(31), B(37), B(43));
  // The console sum in pre-concatenation: t = (1, -1.5 * 2^-24) through identity rows.
  SgMatrix g = identity();
  const SgV3d small{1, F(0xB3C00000), 0};
  g.up = {1, 1, 0};
  qzsg_SgMatrixTranslate(&g, &small, CombinePreConcat);
  EXPECT_EQ(B(g.pos.x), 0x3F7FFFFFu);
  // Transform: replace copies everything; concatenations and their flags.
  SgMatrix other = s;
  other.pad2 = 0x4242;
  SgMatrix x{};
  qzsg_SgMatrixTransform(&x, &other, CombineReplace);
  EXPECT_EQ(std::memcmp(&x, &other, sizeof x), 0);
  SgMatrix y = identity();
  y.flags = 0x20001;
  qzsg_SgMatrixTransform(&y, &s, CombinePostConcat);
  EXPECT_EQ(y.flags, 0x20001u);
  EXPECT_TRUE(same_rows(y, s));
  SgMatrix same = s;
  qzsg_SgMatrixTransform(&same, &same, CombinePreConcat);  // both operands are m
  SgMatrix sq{};
  qzsg_MatrixMultiply(&sq, &s, &s);
  EXPECT_TRUE(same_rows(same, sq));
  EXPECT_EQ(qzsg_SgMatrixTransform(&same, &s, 3), nullptr);
}

TEST_F(Maths, RotationQuery) {
  // 180 degrees about x: w is zero, the right case gives axis (1, 0, 0) exactly.
  const SgMatrix half = rows({1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 2, 4});
  SgV3d axis, centre;
  float angle;
  EXPECT_EQ(qzsg_SgMatrixQueryRotate(const_cast<SgMatrix*>(&half), &axis, &angle, &centre), &half);
  expect_v3(axis, kOne, 0, 0);
  EXPECT_EQ(B(angle), B(static_cast<float>(qzpc_rw_atan2(0.0, -2.0)) * F(0x42652EE0)));
  EXPECT_NEAR(angle, 180.0f, 1e-4f);
  // I - basis is singular (every rotation keeps its axis), so its adjugate stands in for the
  // inverse: diag(4, 0, 0) here, and the centre comes out as zeros.
  expect_v3(centre, 0, 0, 0);
  // A half turn about (1, 1, 1): all diagonal elements equal, so the at case builds the axis.
  const float d = F(0xBEAAAAAB), o = F(0x3F2AAAAB);
  SgMatrix tie = rows({d, o, o}, {o, d, o}, {o, o, d}, {0, 0, 0});
  qzsg_SgMatrixQueryRotate(&tie, &axis, &angle, &centre);
  // h = 1 + d is o exactly in the console sum (one guard bit, truncation), so v = (4/3, 4/3, 4/3).
  expect_v3(axis, 0x3F13CD3A, 0x3F13CD3A, 0x3F13CD3A);
  // The same matrix with -1 on the diagonal and nothing else gives v = 0 there, so the axis is
  // 0 times the clamped 1 / 0.
  SgMatrix flat = rows({-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0});
  qzsg_SgMatrixQueryRotate(&flat, &axis, &angle, &centre);
  expect_v3(axis, 0, 0, 0);
  // No rotation: zero axis, angle 0, centre zeros.
  SgMatrix none = identity();
  none.pos = {3, 4, 5};
  qzsg_SgMatrixQueryRotate(&none, &axis, &angle, &centre);
  expect_v3(axis, 0, 0, 0);
  EXPECT_EQ(B(angle), 0u);
  EXPECT_EQ(centre.x, 0.0f);
  EXPECT_EQ(centre.z, 0.0f);
  // A quarter turn about z round (1, 1, 0): the axis, 90 degrees, the centre.
  SgMatrix q = identity();
  const SgV3d z{0, 0, 1}, c{1, 1, 0};
  const SgV3d minus{-1, -1, 0};
  qzsg_SgMatrixTranslate(&q, &minus, CombineReplace);
  qzsg_SgMatrixRotateOneMinusCosineSine(&q, &z, 1, 1, CombinePostConcat);
  qzsg_SgMatrixTranslate(&q, &c, CombinePostConcat);
  qzsg_SgMatrixQueryRotate(&q, &axis, &angle, &centre);
  expect_v3(axis, 0, 0, kOne);
  EXPECT_NEAR(angle, 90.0f, 1e-4f);
  // Where I - basis is regular the centre is the fixed point: p * 0.5 + (1, 2, 3) = p.
  const SgMatrix shrink = rows({0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {1, 2, 3});
  qzsg_SgMatrixQueryRotate(const_cast<SgMatrix*>(&shrink), &axis, &angle, &centre);
  expect_v3(centre, B(2), B(4), B(6));
  // A tiny angle with D > 0 keeps w / K.
  SgMatrix tiny = identity();
  tiny.right.y = F(0x38000000);
  tiny.up.x = F(0xB8000000);
  qzsg_SgMatrixQueryRotate(&tiny, &axis, &angle, &centre);
  expect_v3(axis, 0, 0, kOne);
}

// ---- Matrix chunk ----

class MatrixChunk : public Maths {
 protected:
  void SetUp() override {
    Maths::SetUp();
    open_streams();
  }
  std::vector<uint8_t> write(SgMatrix* m) {
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
    EXPECT_EQ(qzsg_SgMatrixStreamWrite(m, s), m);
    SgMemory mem{};
    qzsg_SgStreamClose(s, &mem);
    const auto* p = static_cast<const uint8_t*>(qz_g2h(mem.start));
    return std::vector<uint8_t>(p, p + mem.length);
  }
  static std::vector<uint8_t> body(const SgMatrix& m, uint32_t type) {
    ChunkBuilder b;
    for (const SgV3d* r : {&m.right, &m.up, &m.at, &m.pos}) b.f32(r->x).f32(r->y).f32(r->z);
    b.u32(type);
    return b.build();
  }
  static std::vector<uint8_t> chunk(const std::vector<uint8_t>& payload, ChunkKnobs knobs = {}) {
    ChunkBuilder b;
    b.chunk(1, payload, knobs);
    return b.build();
  }
};

TEST_F(MatrixChunk, WriteLayoutAndRoundTrip) {
  SgMatrix m = rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, 0x80020001u);
  EXPECT_EQ(qzsg_SgMatrixStreamGetSize(&m), 64);
  const auto bytes = write(&m);
  ChunkBuilder want;
  want.begin(13).chunk(1, body(m, 1)).end();
  EXPECT_EQ(bytes, want.build());
  // Read it back after the chunk header, into a new matrix.
  SgStream* s = read_stream(bytes);
  uint32_t len = 0, ver = 0;
  ASSERT_EQ(qzsg_SgStreamFindChunk(s, 13, &len, &ver), 1);
  SgMatrix* back = qzsg_SgMatrixStreamRead(s, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(same_rows(*back, m));
  EXPECT_EQ(back->flags, 1u);
  qzsg_SgStreamClose(s, nullptr);
  // An orthonormal matrix is written orthonormalised: the exact identity stays the identity.
  SgMatrix id = identity();
  const auto idb = write(&id);
  ChunkBuilder wid;
  wid.begin(13).chunk(1, body(id, 3)).end();
  EXPECT_EQ(idb, wid.build());
}

TEST_F(MatrixChunk, WriteFailureReportsTheWriteError) {
  SgMatrix m = identity();
  m.flags = 1;
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  ASSERT_NE(s, nullptr);
  arena().fail_after = 0;  // the stream's block cannot be had
  EXPECT_EQ(qzsg_SgMatrixStreamWrite(&m, s), nullptr);
  arena().fail_after = -1;
  EXPECT_TRUE(error_is(take_error(), 0, 0x8000001Cu));
  qzsg_SgStreamClose(s, nullptr);
}

TEST_F(MatrixChunk, ReadEdges) {
  const SgMatrix m = rows({2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {1, 2, 3});
  // Length 48: no type word, flags 0; pad words untouched.
  auto payload = body(m, 0);
  payload.resize(48);
  SgMatrix into{};
  into.flags = 0x20003;
  into.pad2 = 0x5A;
  EXPECT_EQ(qzsg_SgMatrixStreamRead(read_stream(chunk(payload)), &into), &into);
  EXPECT_TRUE(same_rows(into, m));
  EXPECT_EQ(into.flags, 0u);
  EXPECT_EQ(into.pad2, 0x5Au);
  // Stored type 0xFFFFFFFF: flags 3 and orthonormalised.
  EXPECT_NE(qzsg_SgMatrixStreamRead(read_stream(chunk(body(m, 0xFFFFFFFF))), &into), nullptr);
  EXPECT_EQ(into.flags, 3u);
  expect_v3(into.up, 0, kOne, 0);
  expect_v3(into.pos, kOne, B(2), B(3));
  // Too long: read error, the stream left after the struct header, the matrix untouched.
  SgMatrix keep = identity();
  auto longer = body(m, 1);
  longer.resize(56);
  SgStream* s = read_stream(chunk(longer));
  EXPECT_EQ(qzsg_SgMatrixStreamRead(s, &keep), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x8000001Au));
  EXPECT_EQ(s->kind[0], 12u);
  EXPECT_EQ(keep.flags, 0x20003u);
  // Old version: the search's error stays the recorded one.
  EXPECT_EQ(qzsg_SgMatrixStreamRead(read_stream(chunk(body(m, 1), ChunkBuilder::stamped(ChunkBuilder::stamp(0x34000, 0)))),
                                    &keep),
            nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000004u));
  EXPECT_NE(qzsg_SgMatrixStreamRead(read_stream(chunk(body(m, 1), ChunkBuilder::stamped(ChunkBuilder::stamp(0x37002, 0)))),
                                    &keep),
            nullptr);
  // Truncated struct and a missing chunk.
  auto cut = chunk(body(m, 1));
  cut.resize(40);
  EXPECT_EQ(qzsg_SgMatrixStreamRead(read_stream(cut), &keep), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, kSgStreamPastEnd));  // the stream's own error comes first
  EXPECT_EQ(qzsg_SgMatrixStreamRead(read_stream({}), &keep), nullptr);
  EXPECT_EQ(keep.flags, 1u);
}

TEST_F(MatrixChunk, ChunkInfoReader) {
  const SgMatrix m = rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
  auto longer = body(m, 2);
  for (int i = 0; i < 12; ++i) longer.push_back(0xEE);
  auto bytes = chunk(longer);
  bytes.push_back(0x77);
  SgStream* s = read_stream(bytes);
  MatrixChunkInfo info{};
  int32_t n = 0;
  EXPECT_EQ(qzsg_SgMatrixChunkInfoRead(s, &info, &n), &info);
  EXPECT_EQ(n, 76);
  EXPECT_EQ(info.type, 2u);
  EXPECT_EQ(info.pos.z, 12.0f);
  uint8_t next = 0;
  EXPECT_EQ(qzsg_SgStreamRead(s, &next, 1), 1u);
  EXPECT_EQ(next, 0x77);
  // A struct shorter than 52 bytes would need a negative skip: the read fails.
  auto shorter = body(m, 2);
  shorter.resize(48);
  auto sb = chunk(shorter);
  for (int i = 0; i < 16; ++i) sb.push_back(0);
  n = -1;
  EXPECT_EQ(qzsg_SgMatrixChunkInfoRead(read_stream(sb), &info, &n), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x8000001Au));
  EXPECT_EQ(n, -1);
  // A length past the end fails in the skip.
  auto past = chunk(body(m, 2), ChunkBuilder::claimed(0x7FFFFFF0u));
  EXPECT_EQ(qzsg_SgMatrixChunkInfoRead(read_stream(past), &info, &n), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, kSgStreamPastEnd));
  auto huge = chunk(body(m, 2), ChunkBuilder::claimed(0xFFFFFFF0u));
  EXPECT_EQ(qzsg_SgMatrixChunkInfoRead(read_stream(huge), &info, &n), nullptr);
}

// ---- Boxes ----

TEST_F(Maths, BoundingBoxes) {
  const SgV3d pts[3] = {{1, 5, 0}, {3, 2, 0}, {2, 9, -1}};
  SgBBox box{};
  box.upper = {7, 7, 7};
  qzsg_SgBBoxCalculate(&box, pts, 0);
  EXPECT_EQ(box.upper.x, 7.0f);
  qzsg_SgBBoxCalculate(&box, pts, 1);
  expect_v3(box.upper, kOne, B(5), 0);
  expect_v3(box.lower, kOne, B(5), 0);
  qzsg_SgBBoxCalculate(&box, pts, 3);
  expect_v3(box.upper, B(3), B(9), 0);
  expect_v3(box.lower, kOne, B(2), B(-1));
  EXPECT_EQ(qzsg_SgBBoxContainsPoint(&box, &pts[2]), 1);  // on a face
  const SgV3d nan{F(0x7FC00000), 3, 0}, out{0, 3, 0};
  EXPECT_EQ(qzsg_SgBBoxContainsPoint(&box, &nan), 0);
  EXPECT_EQ(qzsg_SgBBoxContainsPoint(&box, &out), 0);
  qzsg_SgBBoxAddPoint(&box, &nan);  // NaN never replaces a bound
  expect_v3(box.upper, B(3), B(9), 0);
  qzsg_SgBBoxAddPoint(&box, &out);
  expect_v3(box.lower, 0, B(2), B(-1));
  qzsg_SgBBoxInitialize(&box, &pts[1]);
  expect_v3(box.lower, B(3), B(2), 0);
  // -0 equals +0: the bound stays.
  const SgV3d zero{F(kNegZero), 2, 0};
  qzsg_SgBBoxAddPoint(&box, &zero);
  EXPECT_EQ(B(box.upper.z), 0u);
}

// ---- Quaternions ----

TEST_F(Maths, QuaternionFromMatrix) {
  SgtQuat q{9, 9, 9, 9};
  EXPECT_EQ(qzsg_SgtQuatConvertFromMatrix(nullptr, &kGuardBit), 0);
  EXPECT_EQ(qzsg_SgtQuatConvertFromMatrix(&q, nullptr), 0);
  EXPECT_EQ(q.x, 9.0f);
  const SgMatrix id = identity();
  EXPECT_EQ(qzsg_SgtQuatConvertFromMatrix(&q, &id), 1);
  EXPECT_EQ(B(q.x), 0u);
  EXPECT_EQ(B(q.w), kOne);
  const SgMatrix z180 = rows({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 0});
  qzsg_SgtQuatConvertFromMatrix(&q, &z180);
  EXPECT_EQ(B(q.z), kOne);
  EXPECT_EQ(B(q.w), 0u);
  const SgMatrix x180 = rows({1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0});
  qzsg_SgtQuatConvertFromMatrix(&q, &x180);
  EXPECT_EQ(B(q.x), kOne);
  EXPECT_EQ(B(q.y), 0u);
  // All three diagonal elements tie: axis 2, t = -0.5 - (-1) = 0.5, s = sqrt(1.5).
  const SgMatrix tie = rows({F(0xBF000000), 0, 0}, {0, F(0xBF000000), 0}, {0, 0, F(0xBF000000)}, {0, 0, 0});
  qzsg_SgtQuatConvertFromMatrix(&q, &tie);
  EXPECT_EQ(B(q.z), B(qzpc_ee_sqrt(1.5f) * 0.5f));
  EXPECT_EQ(q.x, 0.0f);
  // A negative t + 1 takes the root of its magnitude; a zero root gives the clamped quotient.
  SgtQuat d{};
  const SgMatrix flat = rows({0, 0, 0}, {0, 0, 0}, {0, 0, F(0xBF800000)}, {0, 0, 0});
  qzsg_rwcQuatFromMatrixZ(&d, &flat);
  EXPECT_EQ(B(d.z), 0u);
  qzsg_rwcQuatFromMatrixX(&d, &id);  // t = 1 - 2 = -1, s = 0, f = 0.5 / 0
  EXPECT_EQ(B(d.x), 0u);
  EXPECT_EQ(B(d.w), 0u);
  qzsg_rwcQuatFromMatrixY(&d, &z180);
  EXPECT_EQ(B(d.y), 0u);
}

TEST_F(Maths, QuaternionRotateMultiplyTransform) {
  SgtQuat q{0, 0, 0, 1};
  const SgV3d z{0, 0, 3};
  // Errors: NULL first, then combine.
  EXPECT_EQ(qzsg_SgtQuatRotate(&q, nullptr, 10, 7), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000016u));
  for (int32_t bad : {3, -1}) {
    EXPECT_EQ(qzsg_SgtQuatRotate(&q, &z, 10, bad), nullptr);
    EXPECT_TRUE(error_is(take_error(), 0, 0x80000003u));
  }
  EXPECT_EQ(B(q.w), kOne);
  // 180 degrees about z: sin(pi/2), cos(pi/2) from the guest library.
  ASSERT_EQ(qzsg_SgtQuatRotate(&q, &z, 180, CombineReplace), &q);
  const float h = 180.0f * F(0x3C0EFA35);
  EXPECT_EQ(B(q.z), B(func_0052e878(h)));
  EXPECT_EQ(B(q.w), B(func_0052e6d8(h)));
  EXPECT_EQ(B(q.x), 0u);
  // A zero axis: {1, 25}, zero vector part.
  const SgV3d zero{0, 0, 0};
  qzsg_SgtQuatRotate(&q, &zero, 90, CombineReplace);
  EXPECT_TRUE(error_is(take_error(), 1, 25));
  EXPECT_EQ(q.z, 0.0f);
  // Products with the identity give q, zeros as +0.
  const SgtQuat one{0, 0, 0, 1}, p{F(kNegZero), 0.5f, -0.25f, 2};
  SgtQuat r;
  rwcQuatMultiply(&r, &one, &p);
  EXPECT_EQ(B(r.x), 0u);
  EXPECT_EQ(r.y, 0.5f);
  EXPECT_EQ(r.z, -0.25f);
  EXPECT_EQ(r.w, 2.0f);
  // i * j = k, and in place.
  SgtQuat i{1, 0, 0, 0};
  const SgtQuat j{0, 1, 0, 0};
  rwcQuatMultiply(&i, &i, &j);
  EXPECT_EQ(B(i.z), kOne);
  EXPECT_EQ(B(i.w), 0u);
  // Pre: old then new; post: new then old (i*j = k, j*i = -k).
  SgtQuat pre{1, 0, 0, 0}, post{1, 0, 0, 0};
  const SgV3d yaxis{0, 1, 0};
  qzsg_SgtQuatRotate(&pre, &yaxis, 180, CombinePreConcat);
  qzsg_SgtQuatRotate(&post, &yaxis, 180, CombinePostConcat);
  EXPECT_GT(pre.z, 0.9f);
  EXPECT_LT(post.z, -0.9f);
  // Rotating vectors: identity keeps them (zeros as +0); count 0 writes nothing.
  SgV3d v[2] = {{F(kNegZero), 2, 3}, {4, 5, 6}};
  SgV3d o[2] = {{7, 7, 7}, {7, 7, 7}};
  qzsg_SgtQuatTransformVectors(o, v, 0, &one);
  EXPECT_EQ(o[0].x, 7.0f);
  qzsg_SgtQuatTransformVectors(o, v, 2, &one);
  expect_v3(o[0], 0, B(2), B(3));
  expect_v3(o[1], B(4), B(5), B(6));
  // A quarter turn about z, (0, 0, s, s) with s = 0.70710677: x goes to y within a few units.
  const SgtQuat quarter{0, 0, F(0x3F3504F3), F(0x3F3504F3)};
  SgV3d x{1, 0, 0};
  qzsg_SgtQuatTransformVectors(&x, &x, 1, &quarter);
  EXPECT_NEAR(x.y, 1.0f, 1e-6f);
  EXPECT_NEAR(x.x, 0.0f, 1e-6f);
}

// ---- Slerp ----

TEST_F(Maths, SlerpArcCosineAndSine) {
  // Patterns of the console-exact arc cosine and the polynomial sine, worked out from the rules.
  struct Case {
    uint32_t c, theta, sine;
  } cases[] = {
      {0x3D000000, 0x3FC50FB0, 0x3F7FDFFF},  // 0.03125: below one half
      {0x3E800000, 0x3FA8B807, 0x3F77DEF6},  // 0.25
      {0x3F000000, 0x3F860A91, 0x3F5DB3D7},  // 0.5: the square-root branch
      {0x3F3504F3, 0x3F490FDA, 0x3F3504F3},  // cos 45 degrees
      {0x3F7FFF58, 0x3B92A47D, 0x3B92A45D},  // 0.99999
  };
  for (const Case& c : cases) {
    EXPECT_EQ(B(sg_slerp_acos(F(c.c))), c.theta) << std::hex << c.c;
    EXPECT_EQ(B(qz_anim_sin(F(c.theta))), c.sine) << std::hex << c.c;
    EXPECT_NEAR(sg_slerp_acos(F(c.c)), std::acos(double(F(c.c))), 2e-7);
  }
  EXPECT_EQ(B(sg_slerp_acos(0.0f)), 0x3FC90FDBu);
  EXPECT_EQ(B(sg_slerp_acos(F(kNegZero))), 0x3FC90FDBu);
  EXPECT_EQ(B(sg_slerp_acos(F(0x23000000))), 0x3FC90FDBu);
  EXPECT_EQ(B(sg_slerp_acos(1.0f)), 0u);
  EXPECT_EQ(B(sg_slerp_acos(F(0x7FC00000))), 0u);
  EXPECT_EQ(B(sg_slerp_acos(F(0xFFC00000))), 0x40490FDBu);
  EXPECT_EQ(B(qz_anim_sin(F(0x3FC90FDB))), kOne);
}

TEST_F(Maths, SlerpSetUp) {
  SgtQuatSlerpState st{};
  const SgtQuat id{0, 0, 0, 1}, neg{0, 0, 0, -1}, k{0, 0, 1, 0};
  EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(&id, &id, &st), 1);
  EXPECT_EQ(st.smallAngle, 1);
  EXPECT_EQ(B(st.angle), 0u);
  EXPECT_EQ(st.to.w, 1.0f);
  EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(&id, &neg, &st), 1);
  EXPECT_EQ(st.smallAngle, 1);
  EXPECT_EQ(B(st.to.x), kNegZero);
  EXPECT_EQ(B(st.to.w), kOne);
  // NaN ends (either end, either sign) blend linearly with angle 0, both ends undivided.
  const SgtQuat nan{0, 0, 0, F(0x7FC00000)}, nnan{F(0xFFC00000), 0, 0, 0};
  for (const auto& [from, to] : {std::pair{&id, &nan}, std::pair{&nnan, &id}}) {
    st = {};
    EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(from, to, &st), 1);
    EXPECT_EQ(st.smallAngle, 1);
    EXPECT_EQ(B(st.angle), 0u);
    EXPECT_EQ(B(st.from.w), B(from->w));
  }
  // Perpendicular: theta = pi/2 and sin is exactly 1 there, so k = 1.
  EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(&id, &k, &st), 0);
  EXPECT_EQ(B(st.angle), 0x3FC90FDBu);
  EXPECT_EQ(st.smallAngle, 0);
  EXPECT_EQ(B(st.from.w), kOne);
  EXPECT_EQ(B(st.to.z), kOne);
  // cos 0.25: both scaled by 1 / sin theta = 0x3F8432A5.
  const SgtQuat q{0, 0, F(0x3F77DEF6), F(0x3E800000)};
  qzsg_SgtQuatPrepareSlerp(&id, &q, &st);
  EXPECT_EQ(B(st.angle), 0x3FA8B807u);
  EXPECT_EQ(B(st.from.w), 0x3F8432A5u);
  EXPECT_EQ(B(st.to.w), B(F(0x3E800000) * F(0x3F8432A5)));
  // d = -0: not flipped, pi/2.
  const SgtQuat nz{0, 0, 0, F(kNegZero)};
  qzsg_SgtQuatPrepareSlerp(&id, &nz, &st);
  EXPECT_EQ(B(st.angle), 0x3FC90FDBu);
  EXPECT_EQ(B(st.to.w), kNegZero);
  // A dot product just above 1 clamps; one below -1 clamps and flips.
  const SgtQuat big{0, 0, 0, F(0x3F800001)}, nbig{0, 0, 0, F(0xBF800001)};
  EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(&id, &big, &st), 1);
  EXPECT_EQ(B(st.to.w), 0x3F800001u);
  EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(&id, &nbig, &st), 1);
  EXPECT_EQ(B(st.to.w), 0x3F800001u);
  // The small-angle edge: 0.99999 sets it, the next smaller single does not.
  const SgtQuat edge{0, 0, 0, F(0x3F7FFF58)}, below{0, 0, 0, F(0x3F7FFF57)};
  EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(&id, &edge, &st), 1);
  EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(&id, &below, &st), 0);
}

TEST(SlerpSine, BothEntryShapesAndBothArcCosineRoadsMatchTheModel) {
  QzpcEeFloatModeScope mode;
  // fmath_model.py scheme2. The sine: the set-up's shape x + ((z x) s) beside the standard
  // scheme's (x + 0) + ((z x) s). The arc cosine: the set-up's beside the library's; they part
  // only at the tiny arguments.
  using Fn = float (*)(float);
  const Fn sine[2] = {qz_anim_sin, qz_sin_poly_003955a0}, arc_cosine[2] = {sg_slerp_acos, func_0052abd8};
  const struct {
    const Fn* fns;
    uint32_t x, first, second;
  } cases[] = {{sine, 0x3F000000, 0x3EF57744, 0x3EF57744},       {sine, 0x3FC90FDB, 0x3F800000, 0x3F800000},
               {sine, 0x3B92A47D, 0x3B92A45D, 0x3B92A45D},       {sine, 0x00000001, 0, 0},
               {sine, 0x80000001, 0, 0},                         {sine, 0x007FFFFF, 0, 0},
               {sine, 0x807FFFFF, 0, 0},                         {sine, 0x80000000, 0, 0},
               {sine, 0x00000000, 0, 0},                         {arc_cosine, 0x00000000, 0x3FC90FDB, 0x3FC90FDA},
               {arc_cosine, 0x23000000, 0x3FC90FDB, 0x3FC90FDA}, {arc_cosine, 0x23000001, 0x3FC90FDA, 0x3FC90FDA},
               {arc_cosine, 0x3E800000, 0x3FA8B807, 0x3FA8B807}, {arc_cosine, 0x3F000000, 0x3F860A91, 0x3F860A91},
               {arc_cosine, 0x3F400000, 0x3F39051C, 0x3F39051C}, {arc_cosine, 0x3F7FBE76, 0x3D3732BF, 0x3D3732BF},
               {arc_cosine, 0x3F7FFFFF, 0x39B504F3, 0x39B504F3}};
  for (const auto& c : cases) {
    EXPECT_EQ(B(c.fns[0](F(c.x))), c.first) << std::hex << c.x;
    EXPECT_EQ(B(c.fns[1](F(c.x))), c.second) << std::hex << c.x;
  }
}

// Bit-pinned against tests/platform/guestlib/fmath_model.py, mode slerp: the set-up's own ratio
// constants (one unit in the last place above the library's for most of them) show in the ratio
// and, through it, in the arc cosine and the records.
TEST(SlerpModel, TheRatioTheArcCosineAndTheRecordsMatchTheModel) {
  QzpcEeFloatModeScope mode;
  const struct {
    uint32_t z, ratio;
  } ratios[] = {{0x3D000000u, 0x3BAD1CBFu}, {0x3E800000u, 0x3D415238u}, {0x3E99999Au, 0x3D6EAF32u},
                {0x3F000000u, 0x3DE2C18Fu}, {0x3C23D70Au, 0x3ADB7137u}, {0x3EFFFFFFu, 0x3DE2C18Cu}};
  for (const auto& c : ratios) EXPECT_EQ(B(qz_anim_asin_ratio(F(c.z))), c.ratio) << std::hex << c.z;
  const struct {
    uint32_t m, theta;
  } arcs[] = {{0x3D000000u, 0x3FC50FB0u}, {0x3E800000u, 0x3FA8B807u}, {0x3F000000u, 0x3F860A91u},
              {0x3F3504F3u, 0x3F490FDAu}, {0x3F666666u, 0x3EE6ECFEu}, {0x3F7FBE76u, 0x3D3732BFu},
              {0x3F7FFF58u, 0x3B92A47Du}, {0x3EFFFFFFu, 0x3F860A92u}, {0x3E99999Au, 0x3FA20FAFu}};
  for (const auto& c : arcs) EXPECT_EQ(B(sg_slerp_acos(F(c.m))), c.theta) << std::hex << c.m;
  const struct {
    SgtQuat from, to;
    uint32_t record[9];
    int32_t near;
  } setups[] = {
      {{0.1f, 0.7f, -0.3f, 0.64f},
       {-0.2f, 0.5f, 0.45f, 0.71f},
       {0x3E06A85Bu, 0x3F6BA69Fu, 0xBEC9FC89u, 0x3F5773C4u, 0xBE86A85Bu, 0x3F285272u, 0x3F177D66u, 0x3F6F046Eu,
        0x3F5D2F2Fu},
       0},
      {{0.6f, -0.1f, 0.2f, 0.77f},
       {-0.55f, 0.15f, -0.25f, -0.78f},
       {0x40CCE580u, 0xBF889900u, 0x40089900u, 0x410379A9u, 0x40BBD260u, 0xBFCCE580u, 0x402ABF40u, 0x41052EC6u,
        0x3DC0310Au},
       0},
  };
  for (const auto& c : setups) {
    SgtQuatSlerpState st{};
    qzsg_SgtQuatPrepareSlerp(&c.from, &c.to, &st);
    const float got[9] = {st.from.x, st.from.y, st.from.z, st.from.w, st.to.x, st.to.y, st.to.z, st.to.w, st.angle};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(B(got[i]), c.record[i]) << c.from.x << " word " << i;
    EXPECT_EQ(st.smallAngle, c.near);
  }
}

TEST(AnimKernel, AsinRatio) {
  QzpcEeFloatModeScope mode;
  EXPECT_EQ(B(qz_anim_asin_ratio(0.0f)), 0u);
  // r(z) ~ z / 6 near zero; asin(x) = x + x * r(x * x).
  const float x = 0.25f;
  const float r = qz_anim_asin_ratio(x * x);
  EXPECT_NEAR(double(x) + double(x) * double(r), std::asin(0.25), 1e-7);
}

}  // namespace

namespace {

// ---- Worked patterns over awkward operands (mixed binades, low mantissa bits set) ----

SgMatrix from_bits(const uint32_t (&w)[4][3], uint32_t flags = 0) {
  SgMatrix m{};
  SgV3d* r[4] = {&m.right, &m.up, &m.at, &m.pos};
  for (int i = 0; i < 4; ++i) *r[i] = SgV3d{F(w[i][0]), F(w[i][1]), F(w[i][2])};
  m.flags = flags;
  return m;
}
void expect_rows(const SgMatrix& m, const uint32_t (&w)[4][3], const char* what) {
  const SgV3d* r[4] = {&m.right, &m.up, &m.at, &m.pos};
  for (int i = 0; i < 4; ++i) expect_v3(*r[i], w[i][0], w[i][1], w[i][2], what);
}

constexpr uint32_t kM[4][3] = {{0xC0934F06, 0xB7062E3F, 0xBEC497C8},
                               {0x3ECA98CC, 0xBE40F3A7, 0x3F8B0051},
                               {0x3708F105, 0x3FC688B7, 0x3769D64A},
                               {0xBE9C9318, 0xBE4AF305, 0x377CF5ED}};
constexpr uint32_t kN[4][3] = {{0x3FC740CB, 0x3F35A659, 0xBF0F13D0},
                               {0xC06876D4, 0x3F4A71DF, 0x3F8C789A},
                               {0xBE87A102, 0x3FD71758, 0xB72835F9},
                               {0xC6763353, 0x46265EC3, 0xBF970298}};

TEST_F(Maths, WorkedPatternsOfTheMatrixOperations) {
  const SgMatrix m = from_bits(kM), n = from_bits(kN);
  // M x N in console sums, and by the vector unit (plain sums): three components differ.
  constexpr uint32_t kConsole[4][3] = {{0xC0E20DF2, 0xC07A58A2, 0x4024A900},
                                       {0x3F81A0EB, 0x3FFA7189, 0xBEDB1C9A},
                                       {0xC0B447F9, 0x3F9D0123, 0x3FD9E071},
                                       {0xC6763259, 0x46265D44, 0xBF9CF926}};
  constexpr uint32_t kUnit[4][3] = {{0xC0E20DF1, 0xC07A58A2, 0x4024A900},
                                    {0x3F81A0EA, 0x3FFA7189, 0xBEDB1C9A},
                                    {0xC0B447F9, 0x3F9D0123, 0x3FD9E06F},
                                    {0xC6763259, 0x46265D44, 0xBF9CF926}};
  SgMatrix out{};
  qzsg_MatrixMultiply(&out, &m, &n);
  expect_rows(out, kConsole, "scalar product");
  qzsg_SgMatrixMultiply(&out, &m, &n);
  expect_rows(out, kUnit, "vector-unit product");
  // The vector unit's double-precision model gives the same bits in the console float mode.
  float r[3], acc[3];
  rwcVuTransformSlow(r, acc, m.right.x, m.right.y, m.right.z, &n, 0);
  EXPECT_EQ(B(r[0]), kUnit[0][0]);
  EXPECT_EQ(B(r[2]), kUnit[0][2]);
  rwcVuTransformSlow(r, acc, m.pos.x, m.pos.y, m.pos.z, &n, 1);
  EXPECT_EQ(B(r[2]), kUnit[3][2]);
  EXPECT_EQ(B(qzsg__sgMatrixNormalError(&m)), 0x43CFE35Eu);
  EXPECT_EQ(B(qzsg__sgMatrixOrthogonalError(&m)), 0x40A31589u);
  EXPECT_EQ(B(qzsg__sgMatrixDeterminant(&m)), 0x40F09454u);
  constexpr uint32_t kInverse[4][3] = {{0xBE656ACA, 0xBDA23C23, 0xBC1DB134},
                                       {0x34EF2295, 0xB7082FB2, 0x3F250CAD},
                                       {0x3DA730A3, 0x3F7320C0, 0x3DEC4AEC},
                                       {0xBD8C517D, 0xBCC69520, 0x3DFFA94A}};
  qzsg_SgMatrixInvert(&out, &m);
  expect_rows(out, kInverse, "inverse");
  // A point through the default transform.
  const SgV3d v{F(0xBEC76F06), F(0x40D8FF70), F(0xC0BF930A)};
  SgV3d o;
  qzsg_VectorMultPoint(&o, &v, &m);
  expect_v3(o, 0x40857519, 0xC12C2F94, 0x40F06E95);
}

TEST_F(Maths, WorkedPatternsOfTheQuaternionOperations) {
  const SgtQuat p{F(0x3FC986B7), F(0xC03F5FF9), F(0xC0B97366), F(0xC07D765E)};
  const SgtQuat q{F(0x3EC18703), F(0x3760E9FE), F(0x40F77565), F(0x460504BE)};
  SgtQuat r;
  rwcQuatMultiply(&r, &p, &q);
  EXPECT_EQ(B(r.x), 0x46510AF6u);
  EXPECT_EQ(B(r.y), 0xC6C6FD8Au);
  EXPECT_EQ(B(r.z), 0xC740D644u);
  EXPECT_EQ(B(r.w), 0xC70386F7u);
  const SgV3d v[2] = {{F(0xBEC76F06), F(0x40D8FF70), F(0xC0BF930A)}, {F(0x466B8410), F(0xBEA28D5E), F(0xC65502F0)}};
  SgV3d o[2];
  qzsg_SgtQuatTransformVectors(o, v, 2, &q);
  expect_v3(o[0], 0xCBDE30D5, 0x4DEA5742, 0xCDCEDED4);
  expect_v3(o[1], 0x537E5875, 0x4EF44CB8, 0xD3660AD1);
}

}  // namespace
