// The exact triangle tests: the sphere/triangle and box/triangle decisions at their borders, the
// outputs of the sphere test, agreement with double-precision references away from the borders,
// and console-rule outputs bit for bit where round-toward-zero differs from host rounding.
#include <algorithm>
#include <random>

#include "coll_fixture.h"

namespace colltest {

// The tests pass &p.x where the functions take a pointer to three floats, so x, y and z must stay
// adjacent and in this order.
struct V3 {
  float x, y, z;
};
struct SphereOut {
  int result;
  float n[3];
  float d;
};
// The sphere test in the console float mode, with outputs prefilled by 7.0 to see what it writes.
inline SphereOut sphere_test(const float* s, V3 p0, V3 p1, V3 p2) {
  // The prefill makes unwritten outputs visible: a 7 that survives the call was not stored. The
  // mode scope lasts until the return, so the callers' own comparisons run in the host's float
  // mode.
  SphereOut o{0, {7, 7, 7}, 7};
  QzpcEeFloatModeScope mode;
  o.result = func_004bae00(s, &p0.x, &p1.x, &p2.x, o.n, &o.d);
  return o;
}
inline int box_test(const SgBBox& b, V3 p, V3 q, V3 r) {
  QzpcEeFloatModeScope mode;
  return func_004bb5d0(&b, &p.x, &q.x, &r.x);
}
// Squares and sum are taken in double, so the 1e-6 tolerance on a unit normal measures the tested
// function's error and not this helper's.
inline float length(const float* n) {
  return std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
}

TEST(SphereTriangle, TouchingBordersAndNearMisses) {
  struct Case {
    const char* what;
    float s[4];
    V3 p0, p1, p2;
    int result;
  };
  // Distances behind the pairs: (3, 4, 0) is exactly 5 away; the plane x + y + z = 3 is 3 /
  // sqrt(3) = 1.732 away, between 1.73 and 1.74; the corner seen from (-0.5, -0.5, 0) is 0.707
  // away, between 0.6 and 0.75. At radius 0.6 that sphere still reaches the plane and both edge
  // lines, so the corner itself has to be tested.
  const Case cases[] = {
      {"vertex exactly on the sphere", {0, 0, 0, 5}, {3, 4, 0}, {10, 4, 0}, {3, 12, 0}, 1},
      {"vertex just outside", {0, 0, 0, 4.999f}, {3, 4, 0}, {10, 4, 0}, {3, 12, 0}, 0},
      {"tilted plane within reach", {0, 0, 0, 1.74f}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, 1},
      {"tilted plane out of reach", {0, 0, 0, 1.73f}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, 0},
      {"beside an edge, its line in reach", {2, -0.5f, 0, 0.6f}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 1},
      {"beside an edge, its line out of reach", {2, -0.5f, 0, 0.4f}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 0},
      {"beside an edge, above the plane", {2, -0.3f, 0.3f, 0.45f}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 1},
      {"near a corner, beyond both edges", {-0.5f, -0.5f, 0, 0.6f}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 0},
      {"near a corner, the corner in reach", {-0.5f, -0.5f, 0, 0.75f}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 1},
      {"near the far corner", {4.4f, -0.4f, 0.1f, 0.5f}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 0},
      {"every x exactly -r", {0, 0, 0, 1}, {-1, 0, 0}, {-1, 1, 0}, {-1, 0, 1}, 1},
      {"a plane exactly r away", {0, 0, 0, 1}, {-0.5f, -0.5f, -1}, {0.5f, -0.5f, -1}, {-0.5f, 0.5f, -1}, 1},
      {"a plane just farther", {0, 0, 0, 1}, {-0.5f, -0.5f, -1.0000001f}, {0.5f, -0.5f, -1.0000001f},
       {-0.5f, 0.5f, -1.0000001f}, 0},
  };
  for (const Case& c : cases) {
    const SphereOut o = sphere_test(c.s, c.p0, c.p1, c.p2);
    EXPECT_EQ(o.result, c.result) << c.what;
    // The normal is checked on a hit only, because a rejection can leave it unwritten or zero.
    if (o.result) {
      EXPECT_NEAR(length(o.n), 1.0, 1e-6) << c.what;
    }
  }
}

// The cross product here is (0, 0, 4). Its length 4 has an exact reciprocal, so the normal can be
// compared with exact 0 and 1 and needs no tolerance.
TEST(SphereTriangle, CentreInThePlaneGivesDistanceZeroAndAUnitNormal) {
  const float s[4] = {0.5f, 0.5f, 0, 0.25f};
  const SphereOut o = sphere_test(s, {0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.d, 0.0f);
  EXPECT_EQ(o.n[0], 0.0f);
  EXPECT_EQ(o.n[1], 0.0f);
  EXPECT_EQ(o.n[2], 1.0f);
  // A plane exactly r below: distance r on the side the normal faces.
  const float s2[4] = {0, 0, 0, 1};
  const SphereOut o2 = sphere_test(s2, {-0.5f, -0.5f, -1}, {0.5f, -0.5f, -1}, {-0.5f, 0.5f, -1});
  EXPECT_EQ(o2.d, 1.0f);
  const SphereOut o3 = sphere_test(s2, {-1, 0, 0}, {-1, 1, 0}, {-1, 0, 1});
  EXPECT_EQ(o3.d, 1.0f) << "every x at -r: |p| = r passes";
  EXPECT_EQ(o3.n[0], 1.0f);
}

// The outputs are filled in stages, normal before distance, so a caller may rely on the distance
// only after a result of 1. The three rejections below stop at three different stages.
TEST(SphereTriangle, RejectionsLeaveWhatTheyHaveNotReached) {
  const float s[4] = {0, 0, 0, 1};
  // Every vertex's x equal to r: the axis test rejects before anything is written.
  const SphereOut a = sphere_test(s, {1, 0, 0}, {1, 1, 0}, {1, 0, 1});
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(a.n[0], 7.0f);
  EXPECT_EQ(a.n[2], 7.0f);
  EXPECT_EQ(a.d, 7.0f);
  // Collinear vertices: the zero cross product is left in the normal, the distance untouched.
  const SphereOut b = sphere_test(s, {0, 0, 0}, {0.5f, 0, 0}, {-0.5f, 0, 0});
  EXPECT_EQ(b.result, 0);
  for (float c : b.n) EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(b.d, 7.0f);
  // A plane out of reach: the unit normal is written, the distance not.
  const float s3[4] = {0, 0, 0, 1.73f};
  const SphereOut c = sphere_test(s3, {3, 0, 0}, {0, 3, 0}, {0, 0, 3});
  EXPECT_EQ(c.result, 0);
  EXPECT_NEAR(length(c.n), 1.0, 1e-6);
  EXPECT_EQ(c.d, 7.0f);
}

// Swapping the last two vertices negates the cross product, so the signed distance changes from
// 0.3 to -0.3 while the result stays 1. The equality check also accepts -0 for 0 in the normal's x
// and y.
TEST(SphereTriangle, TheOtherWindingReversesTheNormalAndTheDistance) {
  const float s[4] = {0.5f, 0.5f, 0.3f, 0.5f};
  const SphereOut a = sphere_test(s, {0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  const SphereOut b = sphere_test(s, {0, 0, 0}, {0, 2, 0}, {2, 0, 0});
  ASSERT_EQ(a.result, 1);
  ASSERT_EQ(b.result, 1);
  EXPECT_FLOAT_EQ(a.d, 0.3f);
  EXPECT_EQ(b.d, -a.d);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(b.n[k], -a.n[k]);
  EXPECT_EQ(a.n[2], 1.0f);
}

TEST(BoxTriangle, TouchingBordersAndNearMisses) {
  // SgBBox takes the upper corner first, then the lower one. Swapped corners would give a box with
  // its bounds crossed.
  const SgBBox unit{{1, 1, 1}, {0, 0, 0}};
  const SgBBox big{{1, 1, 1}, {-1, -1, -1}};
  struct Case {
    const char* what;
    // The table holds references to the boxes, so they have to be declared before it and outlive
    // it.
    const SgBBox& box;
    V3 p, q, r;
    int result;
  };
  // Borders are not treated alike. A vertex on a face or corner counts as touching, but the edge
  // from (2, 0) to (0, 2), which meets the box only at the border point (1, 1, 0.5), does not;
  // with 1.99 it passes through (0.995, 0.995) and does. The large triangle at z = 0.1 has its
  // vertices and edges far outside the box, so only its interior can give the hit.
  const Case cases[] = {
      {"a vertex on the box's face", unit, {1, 0.5f, 0.5f}, {2, 2, 2}, {3, 0.5f, 2}, 1},
      {"a vertex on the box's corner", unit, {3, 3, 3}, {1, 1, 1}, {3, 1, 3}, 1},
      {"all three beyond x upper", unit, {1.5f, -5, -5}, {2, 5, 5}, {3, 0, 9}, 0},
      {"all three beyond z lower", unit, {-5, -5, -0.1f}, {5, -5, -2}, {0, 9, -1}, 0},
      {"an edge through a face", unit, {0.5f, 0.5f, 3}, {0.5f, 0.5f, -3}, {5, 5, 5}, 1},
      {"an edge beside the box", unit, {1.5f, 0.5f, 3}, {1.5f, 0.5f, -3}, {5, 5, 5}, 0},
      {"a large triangle through the box", big, {-10, -10, 0.1f}, {20, -10, 0.1f}, {-10, 20, 0.1f}, 1},
      {"a large triangle beside the box", big, {-10, -10, 1.1f}, {20, -10, 1.1f}, {-10, 20, 1.1f}, 0},
      {"an edge grazing a face's border", unit, {2, 0, 0.5f}, {0, 2, 0.5f}, {3, 3, 0.5f}, 0},
      {"an edge just inside the border", unit, {1.99f, 0, 0.5f}, {0, 1.99f, 0.5f}, {3, 3, 0.5f}, 1},
      {"a degenerate triangle outside", unit, {3, 0, 0.5f}, {0, 3, 0.5f}, {1.5f, 1.5f, 0.5f}, 0},
      {"a degenerate triangle through a face", unit, {1.5f, -0.3f, 0.5f}, {-0.3f, 1.5f, 0.5f}, {2.5f, -1.3f, 0.5f}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(box_test(c.box, c.p, c.q, c.r), c.result) << c.what;
}

// Double-precision references. Sphere: the distance from the centre to the triangle's nearest
// point (with the plane distance); box: the separating-axis test, with the depth by which the
// nearest axis separates or overlaps.
struct D3 {
  double x, y, z;
  D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator*(double k) const { return {x * k, y * k, z * k}; }
};
inline double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline D3 d3(V3 v) { return {v.x, v.y, v.z}; }

// Finds which corner, edge or interior region of the triangle p belongs to, and returns the
// nearest point there. Corners are tested before the edges next to them, and the interior is what
// remains. For p = (2, -0.5, 0) and the triangle (0, 0, 0), (4, 0, 0), (0, 4, 0): d1 = 8, d2 = -2,
// d3v = -8, d4 = -2, so vc = -32 and the answer is a + ab x 8/16 = (2, 0, 0).
inline D3 closest_on_triangle(D3 p, D3 a, D3 b, D3 c) {
  const D3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const D3 bp = p - b;
  const double d3v = dot(ab, bp), d4 = dot(ac, bp);
  if (d3v >= 0 && d4 <= d3v) return b;
  const double vc = d1 * d4 - d3v * d2;
  // d1 - d3v equals the squared length of ab, so the division needs a and b to be distinct. The
  // other two edge steps depend on their edges in the same way.
  if (vc <= 0 && d1 >= 0 && d3v <= 0) return a + ab * (d1 / (d1 - d3v));
  const D3 cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3v * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3v) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3v) / ((d4 - d3v) + (d5 - d6)));
  // The sum va + vb + vc is the squared length of the triangle's cross product and is zero for
  // collinear corners. The caller has to skip such triangles first, as the random test does with
  // its area limit.
  const double denom = 1 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// The smallest overlap over the separating axes (negative: separated by that much).
inline double sat_depth(const SgBBox& box, D3 p, D3 q, D3 r) {
  const D3 lo{box.lower.x, box.lower.y, box.lower.z}, hi{box.upper.x, box.upper.y, box.upper.z};
  const D3 c = (lo + hi) * 0.5, h = (hi - lo) * 0.5;
  // Everything is moved so that the box centre is the origin; the box then projects on an axis to
  // the interval from -rb to rb.
  const D3 v[3] = {p - c, q - c, r - c};
  const D3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  const D3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<D3> test(axes, axes + 3);
  // Thirteen axes in all: three box directions, the triangle's normal and nine products of a box
  // direction with an edge.
  test.push_back(cross(e[0], e[1]));
  for (const D3& a : axes)
    for (const D3& ed : e) test.push_back(cross(a, ed));
  double depth = 1e30;
  for (D3 a : test) {
    const double len = std::sqrt(dot(a, a));
    // An edge parallel to a box direction gives a zero product, which can't be normalised and
    // separates nothing. The other axes are scaled to length 1 so that their depths are comparable
    // distances.
    if (len < 1e-9) continue;
    a = a * (1 / len);
    const double rb = h.x * std::fabs(a.x) + h.y * std::fabs(a.y) + h.z * std::fabs(a.z);
    const double t0 = dot(v[0], a), t1 = dot(v[1], a), t2 = dot(v[2], a);
    const double tmin = std::min({t0, t1, t2}), tmax = std::max({t0, t1, t2});
    // The two terms are the overlaps measured from either side. With rb = 1 and a triangle
    // spanning 1.5 to 3 they are 4 and -0.5, so this axis separates the two by 0.5.
    depth = std::min(depth, std::min(tmax + rb, rb - tmin));
  }
  return depth;
}

TEST(SphereTriangle, AgreesWithTheNearestPointReferenceAwayFromTheBorder) {
  // The fixed seed repeats the same draws in each run, so the case number in a failure message
  // finds the same input again. The braced lists below also fix the order in which the numbers are
  // drawn.
  std::mt19937 g(14107);
  std::uniform_real_distribution<float> u(-1, 1), rad(0.05f, 1.5f);
  int compared = 0, touching = 0;
  for (int k = 0; k < 100000; ++k) {
    const float s[4] = {u(g) * 0.5f, u(g) * 0.5f, u(g) * 0.5f, rad(g)};
    const V3 p[3] = {{u(g) * 2, u(g) * 2, u(g) * 2}, {u(g) * 2, u(g) * 2, u(g) * 2}, {u(g) * 2, u(g) * 2, u(g) * 2}};
    const D3 a = d3(p[0]), b = d3(p[1]), c = d3(p[2]), centre{s[0], s[1], s[2]};
    const D3 n = cross(b - a, c - a);
    const double area = std::sqrt(dot(n, n));
    // Slivers are left out because their normal is badly conditioned: small rounding differences
    // in the cross product would exceed the 1e-5 tolerance.
    if (area < 1e-3) continue;
    const D3 near = closest_on_triangle(centre, a, b, c);
    const double dist = std::sqrt(dot(centre - near, centre - near));
    // The skipped band scales with the radius: 0.0015 at radius 1.5, 0.00005 at 0.05. Inside it,
    // single and double precision may rightly disagree.
    if (std::fabs(dist - s[3]) < 1e-3 * s[3]) continue;
    const SphereOut o = sphere_test(s, p[0], p[1], p[2]);
    ++compared;
    ASSERT_EQ(o.result, dist <= s[3] ? 1 : 0) << "case " << k << " distance " << dist << " radius " << s[3];
    if (!o.result) continue;
    ++touching;
    const D3 unit = n * (1 / area);
    // The reported distance is the signed one to the triangle's plane, not the distance to the
    // nearest point that decided the hit. It can be negative, and smaller in size than dist.
    EXPECT_NEAR(o.d, dot(centre - a, unit), 1e-5) << k;
    EXPECT_NEAR(o.n[0], unit.x, 1e-5);
    EXPECT_NEAR(o.n[1], unit.y, 1e-5);
    EXPECT_NEAR(o.n[2], unit.z, 1e-5);
  }
  // These counts keep the test from passing emptily: the skips above must leave most cases, and
  // both hits and misses must number more than 10000.
  EXPECT_GT(compared, 90000);
  EXPECT_GT(touching, 10000);
  EXPECT_LT(touching, compared - 10000);
}

TEST(BoxTriangle, AgreesWithTheSeparatingAxisReferenceAwayFromTheBorder) {
  std::mt19937 g(14104);
  std::uniform_real_distribution<float> u(-1, 1), half(0.05f, 1.0f);
  int compared = 0, touching = 0, diagonal = 0;
  for (int k = 0; k < 100000; ++k) {
    const float c[3] = {u(g), u(g), u(g)}, h[3] = {half(g), half(g), half(g)};
    const SgBBox box{{c[0] + h[0], c[1] + h[1], c[2] + h[2]}, {c[0] - h[0], c[1] - h[1], c[2] - h[2]}};
    const float spread = k % 4 == 0 ? 8.0f : 2.5f;  // a quarter large triangles, for the diagonal
    const V3 p[3] = {{u(g) * spread, u(g) * spread, u(g) * spread},
                     {u(g) * spread, u(g) * spread, u(g) * spread},
                     {u(g) * spread, u(g) * spread, u(g) * spread}};
    const D3 n = cross(d3(p[1]) - d3(p[0]), d3(p[2]) - d3(p[0]));
    if (std::sqrt(dot(n, n)) < 1e-3) continue;
    const double depth = sat_depth(box, d3(p[0]), d3(p[1]), d3(p[2]));
    // With near-zero depths skipped, the sign of the depth alone decides the expected answer.
    if (std::fabs(depth) < 1e-3) continue;
    ++compared;
    const int got = box_test(box, p[0], p[1], p[2]);
    ASSERT_EQ(got, depth > 0 ? 1 : 0) << "case " << k << " depth " << depth;
    if (!got) continue;
    ++touching;
    bool vertexInside = false;
    for (const V3& v : p)
      vertexInside = vertexInside || (v.x >= box.lower.x && v.x <= box.upper.x && v.y >= box.lower.y &&
                                      v.y <= box.upper.y && v.z >= box.lower.z && v.z <= box.upper.z);
    // Counts hits with no vertex inside the box, which the vertex checks can't explain and the
    // later steps must find. Bounds are inclusive here, as in the border cases.
    if (!vertexInside) ++diagonal;
  }
  EXPECT_GT(compared, 90000);
  EXPECT_GT(touching, 10000);
  EXPECT_GT(diagonal, 1000) << "the edge and diagonal steps were reached";
}

}  // namespace colltest

namespace colltest {

// Worked out with the project's console-float model (tests/platform/guestlib/fmath_model.py) step
// by step through the tests; each case's host-rounded run gives other bits (sphere) or the other
// answer (box), shown beside it.
inline float f(uint32_t b) { return qzpc_ee_float(b); }
inline V3 v3(const uint32_t* b) { return V3{f(b[0]), f(b[1]), f(b[2])}; }

TEST(SphereTriangle, ConsoleRuleOutputsBitForBit) {
  struct Case {
    uint32_t s[4], p[3][3];
    uint32_t n[3], d;  // host rounding gives the n and d in the comment
  };
  const Case cases[] = {
      {{0xC01681F9, 0x3FBEC50C, 0x3FE44525, 0x40298D14},
       {{0xC031EEF8, 0x402B2FF1, 0xC01CFCA8}, {0xBF749F5F, 0x3F2A3B29, 0x40208BA5}, {0xBF75D27A, 0x4022E453, 0x3E8AAEB7}},
       {0xBF2C4C56, 0x3F10C807, 0x3EF407C1}, 0x3F87C99A},  // host: BF2C4C57 3F10C805 3EF407C1, 3F87C99C
      {{0x3F1052AA, 0x3FFA984F, 0xBE883262, 0x3FC6F65B},
       {{0xC02A9BC2, 0x401FC548, 0xC0336F60}, {0xBD1E2A90, 0x4001F4F4, 0xC00DDC44}, {0x3FB1EB14, 0x402CB8FF, 0x3F484B17}},
       {0xBE6F4ED3, 0xBF6B61AB, 0x3EA1E467}, 0x3F0AFD00},  // host: BE6F4ED5 ..., 3F0AFCFD
      {{0x400D1398, 0xBF5500BE, 0x3FDBAA54, 0x401BFBD3},
       {{0x3F957347, 0x3F7BEEAD, 0x3FC7670D}, {0xBF51C4D1, 0x3F9D085B, 0xBFA84E3D}, {0xBDAFE664, 0x3FCF2A83, 0x3F92991E}},
       {0x3F015D96, 0x3F50E791, 0xBE8FA89C}, 0xBF8053D5},  // host: 3F015D95 3F50E790 BE8FA89B, BF8053D7
  };
  for (const Case& c : cases) {
    const float s[4] = {f(c.s[0]), f(c.s[1]), f(c.s[2]), f(c.s[3])};
    const SphereOut o = sphere_test(s, v3(c.p[0]), v3(c.p[1]), v3(c.p[2]));
    ASSERT_EQ(o.result, 1);
    // Bits are compared because the rounding modes differ in the last places: the first normal's x
    // ends in 56 here and in 57 under host rounding, too close for a tolerance to tell apart.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(qzpc_ee_bits(o.n[k]), c.n[k]) << k;
    EXPECT_EQ(qzpc_ee_bits(o.d), c.d);
  }
  // 1 / 100 is rounded to nearest, its product with 100 toward zero: the normal of a 10 x 10
  // triangle is 0x3F7FFFFF long, not 1.
  const float s[4] = {0, 0, 0, 1};
  // The edges (10, 0, 0) and (5, 10, 0) give a cross product of length 100. The stored 0.01 is
  // slightly low, so the product is about 0.99999998; cutting it off gives 0.99999994, where
  // rounding to nearest would give 1. Half of that is the distance, with the exponent one lower:
  // 0x3EFFFFFF.
  const SphereOut o = sphere_test(s, {-5, -5, -0.5f}, {5, -5, -0.5f}, {0, 5, -0.5f});
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(qzpc_ee_bits(o.n[2]), 0x3F7FFFFFu);
  EXPECT_EQ(qzpc_ee_bits(o.d), 0x3EFFFFFFu);
}

TEST(BoxTriangle, DiagonalDecisionsByTheConsoleRules) {
  // Large triangles whose plane passes (nearly) through the diagonal's start corner: the sign of
  // the rounded sums decides, and host rounding gives the other answer in each case.
  struct Case {
    // The upper corner comes before the lower one, in the order the SgBBox below is filled.
    uint32_t hi[3], lo[3], p[3][3];
    int result;
  };
  const Case cases[] = {
      {{0x3F7C5A0E, 0x3F39ED14, 0x3FBCFABB}, {0xBF1BD0C7, 0xBFA6E3AC, 0xBF863657},
       {{0xBEA6E647, 0x41EDCB03, 0xBF5A3C11}, {0x41B6ECA7, 0xC17D15AF, 0xC1BDFC15}, {0xC1CA1690, 0xC16920F4, 0x41B21ECC}},
       0},
      {{0x3F93428D, 0x3F1AD311, 0x3F22D574}, {0xBF9181F8, 0xBFDEC170, 0xBF2F8A3A},
       {{0x413D5C9F, 0x41D81B66, 0x3F91AE97}, {0xC1E0DF29, 0xC089767E, 0xC16A47CA}, {0x41667384, 0xC1BB1BAD, 0x418892F6}},
       0},
      {{0x3FDCB23E, 0x3F456620, 0x3FAFAAD0}, {0xBFBAABE0, 0xBF878016, 0xBFA92ABC},
       {{0xC1B45818, 0x419CC551, 0xBF68180D}, {0x41A1CC5C, 0xBFB38260, 0xC204308F}, {0xBFD30647, 0xC1B68397, 0x41FC5D9A}},
       1},
      {{0x3FBC3FAD, 0x3FFEACA7, 0x3FDDCF3F}, {0xBF6D48E1, 0xBF8A126C, 0xBFC0619E},
       {{0xC0714112, 0x41F1D22E, 0xBF8371BA}, {0x4187D3B3, 0xC1565F15, 0xC1CEAC24}, {0xC18BFB94, 0xC17B9AB5, 0x41C02A57}},
       0},
  };
  for (const Case& c : cases) {
    const SgBBox box{{f(c.hi[0]), f(c.hi[1]), f(c.hi[2])}, {f(c.lo[0]), f(c.lo[1]), f(c.lo[2])}};
    EXPECT_EQ(box_test(box, v3(c.p[0]), v3(c.p[1]), v3(c.p[2])), c.result) << c.p[0][0];
  }
}

}  // namespace colltest
