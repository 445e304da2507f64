// Splines: the plug-in's tables and solve matrices, create and the solves, evaluation with both
// path modes and the direction, the point getter and setter, chunk 12 and its hostile forms. Bit
// patterns come from tests/platform/guestlib/fmath_model.py spline.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>

#include "chunk_builder.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_spline.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

// Comparing bits instead of values tells -0 from 0 and catches a difference in the last place.
uint32_t B(float f) { return std::bit_cast<uint32_t>(f); }
float F(uint32_t u) { return std::bit_cast<float>(u); }
using P3 = std::array<uint32_t, 3>;

const std::vector<float> kSix = {0, 0, 0, 1, 2, 0, 3, -1, 0.5f, 4, 0, 1, 6, 2.5f, -2, 7, 1, 0};

// Each test runs with the plug-in open, since create and evaluation need its tables and matrices.
// The close comes before the engine's own teardown.
class Spline : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    ASSERT_NE(SplineOpen(globals(), 0, 0), nullptr);
  }
  void TearDown() override {
    SplineClose(globals(), 0, 0);
    Engine::TearDown();
  }
  // Expects success: the call must return the address of the point it filled. Tests of a refusal
  // call the function directly, because a null return would fail here.
  static P3 eval(void* s, float t, int mode = 10, float* dir = nullptr) {
    float p[3] = {};
    EXPECT_EQ(func_0048d480(s, mode, t, p, dir), p);
    return P3{B(p[0]), B(p[1]), B(p[2])};
  }
  // The solved control points C[0], C[1] and so on start 56 bytes into the object, three packed
  // floats each, so C[i] begins at index 3 * i.
  static const float* internal(void* s) { return reinterpret_cast<const float*>(static_cast<uint8_t*>(s) + 56); }
  // As a member it is constructed before SetUp runs, so the tables and matrices are built in the
  // same float mode in which the tests evaluate.
  QzpcEeFloatModeScope mode_;
};

TEST_F(Spline, TheOpenBuildsTheWeightTablesInConsoleFloat) {
  const float* w = qz_guest_ptr<float>(sg_spline_tables());
  ASSERT_NE(w, nullptr);
  // Each table holds 257 samples, for g = i / 256 with both ends included, and the tables follow
  // one another, so sample i of table k is at 257 * k + i. At i = 128 the weights are 1/48, 23/48,
  // 23/48 and 1/48, which sum to 1.
  const struct {
    int i;
    std::array<uint32_t, 8> v;  // W3 W2 W1 W0 D3 D2 D1 D0
  } rows[] = {
      {0, {0x00000000, 0x3E2AAAAB, 0x3F2AAAAB, 0x3E2AAAAB, 0x00000000, 0x3F000000, 0x80000000, 0xBF000000}},
      {1, {0x322AAAAB, 0x3E2CACA8, 0x3F2AA9AB, 0x3E28ACAA, 0x37000000, 0x3F00FE80, 0xBBFF4000, 0xBEFE0100}},
      {128, {0x3CAAAAAB, 0x3EF55555, 0x3EF55555, 0x3CAAAAAB, 0x3E000000, 0x3F200000, 0xBF200000, 0xBE000000}},
      {255, {0x3E28ACAA, 0x3F2AA9AB, 0x3E2CACAB, 0x322AAAAB, 0x3EFE0100, 0x3BFF4000, 0xBF00FE80, 0xB7000000}},
      {256, {0x3E2AAAAB, 0x3F2AAAAB, 0x3E2AAAAB, 0x00000000, 0x3F000000, 0x00000000, 0xBF000000, 0x00000000}},
  };
  for (const auto& r : rows)
    for (int k = 0; k < 8; ++k) EXPECT_EQ(B(w[257 * k + r.i]), r.v[k]) << r.i << " table " << k;
  // S tables: g, 1 - 3g, 3g - 2, 1 - g.
  EXPECT_EQ(w[257 * 8 + 128], 0.5f);
  EXPECT_EQ(w[257 * 11 + 256], 0.0f);
  // All the tables share one block, while each matrix size from 4 to 10 has its own, which makes
  // seven.
  EXPECT_EQ(arena_live_with_hint(kSgSplineTableHint), 1);
  EXPECT_EQ(arena_live_with_hint(kSgSplineMatrixHint), 7);
}

TEST_F(Spline, TheSolveMatricesAreExactIntegerRatios) {
  // Each divisor is four times the one before it less the one before that: 4 * 56 - 15 = 209.
  const int64_t divisors[] = {15, 56, 209, 780, 2911, 10864, 40545};
  for (int g = 4; g <= 10; ++g) EXPECT_EQ(sg_spline_matrix_divisor(g), divisors[g - 4]) << g;
  const int64_t row0[] = {70226, -37634, 10084, -2702, 724, -194, 52, -14, 4, -1};
  for (int j = 0; j < 10; ++j) EXPECT_EQ(sg_spline_matrix_numerator(10, 0, j), row0[j]) << j;
  // Each float is numerator over divisor: the first is 70226 / 40545 = 1.7320508. For size 4 the
  // first row is 26, -14, 4, -1 over 15, which sums to 1.
  const uint32_t m10[] = {0x3FDDB3D7, 0xBF6D9EBA, 0x3E7EAE2D, 0xBD887B9A, 0x3C924838,
                          0xBB9CC9DF, 0x3AA81A6B, 0xB9B508C2, 0x38CEE570, 0xB7CEE570};
  const float* m = qz_guest_ptr<float>(sg_spline_matrix(10));
  for (int j = 0; j < 10; ++j) EXPECT_EQ(B(m[j]), m10[j]) << j;
  const uint32_t m4[] = {0x3FDDDDDE, 0xBF6EEEEF, 0x3E888889, 0xBD888889};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(B(qz_guest_ptr<float>(sg_spline_matrix(4))[j]), m4[j]) << j;
  // Symmetric about the anti-diagonal.
  for (int g = 4; g <= 10; ++g)
    for (int i = 0; i < g; ++i)
      for (int j = 0; j < g; ++j)
        EXPECT_EQ(sg_spline_matrix_numerator(g, i, j), sg_spline_matrix_numerator(g, g - 1 - i, g - 1 - j));
}

TEST_F(Spline, AnOpenSplineSolvesAndEvaluatesAsTheModel) {
  void* s = func_0048dab0(6, 1, kSix.data());
  ASSERT_NE(s, nullptr);
  // An open spline has n + 2 control points: 56 bytes of header and 12 * (6 + 2) of points make 12
  // * 6 + 80 = 152.
  EXPECT_EQ(arena_header_word(s, 0), 12u * 6 + 80);
  EXPECT_EQ(*static_cast<uint8_t*>(s), 12);
  // C[1] is the first matrix row applied to the six points. On x that is (-194 * 1 + 52 * 3 - 14 *
  // 4 + 4 * 6 - 1 * 7) / 209 = -77 / 209, about -0.3684.
  const uint32_t c1[] = {0xBEBCA1B1, 0xC003FB19, 0x3C9CC8E2};
  for (int a = 0; a < 3; ++a) EXPECT_EQ(B(internal(s)[3 + a]), c1[a]);
  const struct {
    uint32_t t;
    P3 p;
  } cases[] = {{0x00000000, {0, 0, 0}},
               {0x3DCCCCCD, {0x3E86BCA1, 0x3F82FC52, 0xBBEB2D55}},
               {0x3E800000, {0x3FC19434, 0x3FCE29A5, 0x3CDA55B9}},
               {0x3F000000, {0x405FFFFE, 0xBF9745D0, 0x3F968BA2}},
               {0x3F333333, {0x409E1AF0, 0x3FD404DE, 0xBF3D8CC9}},
               {0x3F800000, {0x40DFFFFF, 0x3F800000, 0}},
               {0x3FA00000, {0x40DFFFFF, 0x3F800000, 0}},   // |t| > 1 on an open spline: clamped to 1
               {0xBE800000, {0x3FC19434, 0x3FCE29A5, 0x3CDA55B9}},  // -0.25 evaluates as 0.25
               {0x7FC00000, {0, 0, 0}},                    // NaN is taken as 0
               {0x7F7FFFFF, {0x40DFFFFF, 0x3F800000, 0}}};
  // The match is bit for bit, rounding included: the curve ends at x = 0x40DFFFFF, one step below
  // 7. Reordering the float operations in the solve or the evaluation can break it.
  for (const auto& c : cases) EXPECT_EQ(eval(s, F(c.t)), c.p) << std::hex << c.t;
  // Through user point k at t = k / (n - 1), within rounding.
  for (int k = 0; k < 6; ++k) {
    float p[3];
    func_0048d480(s, 10, qzpc_ee_div(static_cast<float>(k), 5.0f), p, nullptr);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[a], kSix[3 * k + a], 2e-5f) << k;
  }
  EXPECT_EQ(qzsg_func_003bbb60(s), 1);
  EXPECT_EQ(arena_live_with_hint(kSgSplineHint), 0);
}

TEST_F(Spline, AClosedSplineWrapsItsParameterAndEndsOnItsFirstPoint) {
  void* s = func_0048dab0(6, 2, kSix.data());
  ASSERT_NE(s, nullptr);
  // One control point more than an open spline has: 56 + 12 * (6 + 3) = 164 bytes.
  EXPECT_EQ(arena_header_word(s, 0), 12u * 6 + 92);
  // Six points make six spans here, the last leading back to point 0, so t = 0.5 is three spans
  // in, at point 3 (4, 0, 1). The open spline has five spans and is halfway between points 2 and 3
  // there. Past 1 the fraction counts: 1.25 gives the bits of 0.25.
  const struct {
    uint32_t t;
    P3 p;
  } cases[] = {{0x00000000, {0xB2800000, 0, 0xB2780000}},
               {0x3DCCCCCD, {0xBE3FAED1, 0x3FC360D5, 0xBD9D48D2}},
               {0x3E800000, {0x400E6666, 0x3F300000, 0x3DFFFFFF}},
               {0x3F000000, {0x407FFFFF, 0x33800000, 0x3F800000}},
               {0x3F333333, {0x40D3EAAD, 0x401FD894, 0xBFF83767}},
               {0x3F800000, {0xB2800000, 0, 0xB2780000}},
               {0x3FA00000, {0x400E6666, 0x3F300000, 0x3DFFFFFF}},
               {0x4B000000, {0xB2800000, 0, 0xB2780000}},   // 2^23: fraction 0
               {0x4F800000, {0xB2800000, 0, 0xB2780000}}};  // 2^32: fraction 0, no overflow
  for (const auto& c : cases) EXPECT_EQ(eval(s, F(c.t)), c.p) << std::hex << c.t;
  // One point: the curve is that point. No points: refused.
  const float one[3] = {1, 2, 3};
  void* single = func_0048dab0(1, 2, one);
  ASSERT_NE(single, nullptr);
  const P3 at = eval(single, 0.3f);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(F(at[a]), one[a], 1e-6f);
  // Drops any pending error, so that the code taken next belongs to the refused create.
  take_error();
  EXPECT_EQ(func_0048dab0(0, 2, one), nullptr);
  EXPECT_EQ(take_error().code, kSgErrBadParam);
  qzsg_func_003bbb60(single);
  qzsg_func_003bbb60(s);
}

TEST_F(Spline, ClosedWeightsOfTenPointsAreTheCirculantInverse) {
  // Ten points all zero but point 0 = 209 on x: C[i + 1].x = 209 s_i / 209 for the weight of point 0.
  std::vector<float> q(30, 0.0f);
  q[0] = 209.0f;
  void* s = func_0048dab0(10, 2, q.data());
  ASSERT_NE(s, nullptr);
  // C[1] takes point 0 as its own (362), C[i + 1] as the k-th preceding point for i = k (k <= 4:
  // -97, 26, -7, 2), and as the j-th following one for i = 10 - j (j <= 5: -97, 26, -7, 2, -1).
  const float want[10] = {362, -97, 26, -7, 2, -1, 2, -7, 26, -97};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(internal(s)[3 * (i + 1)], want[i], 1e-3f) << i;
  qzsg_func_003bbb60(s);
}

TEST_F(Spline, PathModesDirectionsAndRefusals) {
  const std::vector<float> line = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  void* s = func_0048dab0(5, 1, line.data());
  ASSERT_NE(s, nullptr);
  // Mode 11 maps 0.5, 0.25, 0.75 to 0.5, 0.125, 0.875.
  for (auto [t, a] : {std::pair{0.5f, 0.5f}, {0.25f, 0.125f}, {0.75f, 0.875f}})
    EXPECT_EQ(eval(s, t, 11), eval(s, a, 10)) << t;
  float dir[3];
  eval(s, 0.3f, 10, dir);
  EXPECT_NEAR(dir[0], 1.0f, 1e-6f);
  take_error();
  float p[3];
  EXPECT_EQ(func_0048d480(s, 12, 0.5f, p, nullptr), nullptr);
  EXPECT_EQ(take_error().code, 1);
  // Points all at the origin: zero direction reported as (0, 1, 0).
  const std::vector<float> zero(12, 0.0f);
  void* z = func_0048dab0(4, 1, zero.data());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(eval(z, 0.7f, 10, dir), (P3{0, 0, 0}));
  EXPECT_EQ((P3{B(dir[0]), B(dir[1]), B(dir[2])}), (P3{0, B(1), 0}));
  // Three points cannot make an open spline; a bad type is spline error 1.
  EXPECT_EQ(func_0048dab0(3, 1, zero.data()), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(take_error().code), 0x80000016u);
  // Four points are enough for an open spline, so the type alone causes this refusal.
  EXPECT_EQ(func_0048dab0(4, 3, zero.data()), nullptr);
  EXPECT_EQ(take_error().code, 1);
  // The array holds only four points, so both counts have to be refused before any point is read.
  // For the second, 12 n + 80 does not fit in 32 bits.
  EXPECT_EQ(func_0048dab0(-5, 1, zero.data()), nullptr);
  EXPECT_EQ(func_0048dab0(0x7FFFFFF0, 1, zero.data()), nullptr);
  // Count, getter.
  EXPECT_EQ(func_0048d200(s), 5);
  float out[3];
  // Valid indices run from 0 to n - 1, so 4 is the last of five, and both 5 and -1 are refused.
  EXPECT_EQ(func_0048d270(s, 4, out), out);
  EXPECT_EQ(out[0], 4.0f);
  EXPECT_EQ(func_0048d270(s, 5, out), nullptr);
  EXPECT_EQ(func_0048d270(s, -1, out), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(take_error().code), 0x80000003u);
  qzsg_func_003bbb60(z);
  qzsg_func_003bbb60(s);
  EXPECT_EQ(arena_live_with_hint(kSgSplineHint), 0);
}

TEST_F(Spline, SettingAPointOfALongOpenSplineRecomputesEveryInternalPoint) {
  std::vector<float> q(3 * 14);
  for (int i = 0; i < 14; ++i) q[3 * i] = static_cast<float>(i * i), q[3 * i + 1] = static_cast<float>(i);
  void* s = func_0048dab0(14, 1, q.data());
  ASSERT_NE(s, nullptr);
  // Copied out because the setter rewrites the control points in place; fourteen points give
  // sixteen of them.
  std::vector<float> before(internal(s), internal(s) + 3 * 16);
  const float moved[3] = {100, 0, 0};
  ASSERT_EQ(qzsg_func_003bb4a0(s, 0, moved), s);
  // Point 0 lies in the windows that start at 0: those of C[1] to C[6] (and C[0], a copy of C[2]).
  for (int i = 0; i < 16; ++i) {
    // The largest matrix takes ten points, so in a longer spline a control point depends on a
    // window of its neighbours, not on the whole curve. That is why C[7] and later ones keep their
    // values. Comparing x is enough, as the move changes no other coordinate.
    const bool changes = i <= 6;
    EXPECT_EQ(internal(s)[3 * i] != before[3 * i], changes) << i;
  }
  // The recompute equals a fresh create from the same points.
  q[0] = 100;
  void* fresh = func_0048dab0(14, 1, q.data());
  EXPECT_EQ(std::memcmp(internal(s), internal(fresh), 16 * 12), 0);
  qzsg_func_003bbb60(fresh);
  qzsg_func_003bbb60(s);
}

TEST_F(Spline, TheGameEntrySetsAPointAsTheEngineOperationDoes) {
  // The setter is reached through its game address, so this covers the entry the game calls as
  // well as the operation behind it.
  const auto set_point = qz_fn_call_target<void*(void*, int32_t, const float*)>(0x48D370, qz_fn_sig_parse("ppip"));
  std::vector<float> q(3 * 6);
  for (int i = 0; i < 6; ++i) q[3 * i] = static_cast<float>(i * i), q[3 * i + 2] = static_cast<float>(-i);
  // Two splines start out identical and each is changed by one of the two setters, so any
  // difference between their eight control points comes from the setter.
  void* a = func_0048dab0(6, 1, q.data());
  void* b = func_0048dab0(6, 1, q.data());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  float* moved = qz_guest_ptr<float>(block(12));
  moved[0] = 7, moved[1] = 8, moved[2] = 9;
  ASSERT_EQ(qzsg_func_003bb4a0(a, 2, moved), a);
  ASSERT_EQ(set_point(b, 2, moved), b);
  EXPECT_EQ(std::memcmp(internal(a), internal(b), 8 * 12), 0);
  // Out of range: an engine error and nothing changed.
  std::vector<float> before(internal(b), internal(b) + 3 * 8);
  EXPECT_EQ(set_point(b, 6, moved), nullptr);  // eight control points, type 1: 0 to 5
  EXPECT_EQ(static_cast<uint32_t>(take_error().code), 0x80000003u);
  // The index has to be checked before anything is stored or solved, or a refused call would leave
  // the curve altered.
  EXPECT_EQ(std::memcmp(internal(b), before.data(), 8 * 12), 0);
  qzsg_func_003bbb60(a);
  qzsg_func_003bbb60(b);
}

// ---- Chunk 12 ----

std::vector<uint8_t> chunk12(const std::string& name, int32_t n, int32_t type, const std::vector<float>& points,
                             bool terminate = true) {
  // The payload is a 32-byte name, the count and the type, 40 bytes in all, then 12 bytes per
  // point. The count is written as given and not taken from the points, so a test can make the two
  // disagree.
  ChunkBuilder b;
  std::vector<uint8_t> nm(32, 0);
  std::memcpy(nm.data(), name.data(), std::min<size_t>(name.size(), 32));
  // Replaces the whole name field, whatever name was passed, so that no zero byte is left in it.
  if (!terminate) std::fill(nm.begin(), nm.end(), 'N');
  b.begin(12).bytes(nm).u32(static_cast<uint32_t>(n)).u32(static_cast<uint32_t>(type));
  for (float f : points) b.f32(f);
  b.end();
  return b.build();
}

class SplineChunk : public Spline {
 protected:
  // The caller owns the spline, which is null after a refused read, and must destroy it. The
  // position is where the reader left the stream.
  struct Read {
    void* spline;
    uint64_t at;
  };
  Read read(const std::vector<uint8_t>& bytes) {
    SgStream* s = read_stream(bytes);
    uint32_t length = 0, version = 0;
    // The search has to come first: it consumes the chunk header and leaves the stream at the
    // payload, where the spline reader starts.
    EXPECT_TRUE(qzsg_SgStreamFindChunk(s, 12, &length, &version));
    void* spline = SgpSplineStreamRead(s);
    uint64_t at = 0;
    sg_stream_tell(s, &at);
    qzsg_SgStreamClose(s, nullptr);
    return Read{spline, at};
  }
};

TEST_F(SplineChunk, ReadsItsNameTypeAndPointsToTheChunkEnd) {
  const std::vector<uint8_t> bytes = chunk12("camera", 6, 2, kSix);
  const Read r = read(bytes);
  ASSERT_NE(r.spline, nullptr);
  // Ending exactly at the chunk's end leaves the stream ready for whatever chunk follows.
  EXPECT_EQ(r.at, bytes.size());
  const SgSpline& s = *static_cast<SgSpline*>(r.spline);
  EXPECT_STREQ(s.name, "camera");
  EXPECT_EQ(s.type, 2);
  EXPECT_EQ(func_0048d200(r.spline), 6);
  // These are the bits a closed spline created directly from the same points gives at 1.25, so
  // loading adds no rounding.
  EXPECT_EQ(eval(r.spline, 1.25f), (P3{0x400E6666, 0x3F300000, 0x3DFFFFFF}));
  EXPECT_EQ(arena_live_with_hint(kSgSplineBufferHint), 0);
  const Read u = read(chunk12("", 4, 1, std::vector<float>(12, 1.0f), false));
  ASSERT_NE(u.spline, nullptr);
  EXPECT_EQ(std::strlen(static_cast<SgSpline*>(u.spline)->name), 31u);  // a full name is cut and terminated
  qzsg_func_003bbb60(u.spline);
  qzsg_func_003bbb60(r.spline);
}

TEST_F(SplineChunk, HostileCountsAndShortBodiesCreateNothingAndLeakNothing) {
  // Each entry breaks one rule. 0x15555556 * 12 is 2^32 + 8, which wraps to 8 and would pass a
  // 32-bit check against the 48 bytes present. Eight points need 96 bytes where 48 follow, and 39
  // bytes are one short of the fixed fields.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"open n = 3", chunk12("a", 3, 1, std::vector<float>(9))},
      {"closed n = 0", chunk12("a", 0, 2, {})},
      {"negative n", chunk12("a", -1, 1, std::vector<float>(12))},
      {"12 n wraps", chunk12("a", 0x15555556, 1, std::vector<float>(12))},
      {"n past the payload", chunk12("a", 8, 1, std::vector<float>(12))},
      {"type 0", chunk12("a", 4, 0, std::vector<float>(12))},
      {"short header", ChunkBuilder().begin(12).bytes(std::vector<uint8_t>(39)).end().build()},
  };
  for (const auto& c : cases) {
    const Read r = read(c.bytes);
    EXPECT_EQ(r.spline, nullptr) << c.name;
    // Even a refused chunk must not move the stream past its end.
    EXPECT_LE(r.at, c.bytes.size()) << c.name;
    EXPECT_EQ(arena_live_with_hint(kSgSplineHint), 0) << c.name;
    EXPECT_EQ(arena_live_with_hint(kSgSplineBufferHint), 0) << c.name;
  }
}

TEST_F(Spline, TheAttachRegistersThePluginAndOpensShareTheTables) {
  open_registry();
  *qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry) = SgPluginRegistry{0x12C, 0x12C, 0, 0, 0, 0};
  EXPECT_EQ(qzsg_func_003bbe20(), 1);
  EXPECT_GE(qzsg_SgEngineGetPluginOffset(kSgSplinePluginId), 0);
  const GuestAddress tables = sg_spline_tables();
  ASSERT_NE(SplineOpen(globals(), 0, 0), nullptr);  // a second open only counts
  EXPECT_EQ(sg_spline_tables(), tables);
  // The fixture's own open still counts, so this close must leave the tables in place; the one in
  // TearDown is the last.
  SplineClose(globals(), 0, 0);
  EXPECT_EQ(sg_spline_tables(), tables);
}

// Does not use the Spline fixture, whose SetUp requires the open to succeed, so the guest memory
// and the engine base are set up by hand.
TEST(SplineOpenFailure, AFailedAllocationReleasesWhatWasBuiltAndReportsError3) {
  ASSERT_EQ(qz_guest_init(), 0);
  open_engine_base(false);
  arena().fail_after = 3;  // the tables and two matrices
  EXPECT_EQ(SplineOpen(qz_g2h(kSgEngineGlobals), 0, 0), nullptr);
  EXPECT_TRUE(error_is(take_error(), 258, 3));
  EXPECT_EQ(arena_live_with_hint(kSgSplineTableHint), 0);
  EXPECT_EQ(arena_live_with_hint(kSgSplineMatrixHint), 0);
  // The address has to be cleared along with the block, or a later open or evaluation could take
  // freed tables for live ones.
  EXPECT_EQ(sg_spline_tables(), 0u);
  // Lifts the allocation limit again so that it does not carry over into later use of the arena.
  arena().fail_after = -1;
}

}  // namespace
