// The morph-blended atomic line worker: equal targets, the blend at 0 and 1, weights beyond 1,
// stops, and target indices outside the geometry.
#include "coll_fixture.h"

namespace colltest {

// The positions give away which vertices were used: triangle 0 spans x 0 to 1 in targets 0 and 2
// but 1 to 2 in target 1, and triangle 1 lies two units further along x in each.
class MorphLine : public Coll {
 protected:
  // Two triangles facing +z at z = 0 (target 0) and z = -1 (target 1, shifted by 1 in x), and a
  // third target at z = -2.
  GuestAddress make() {
    const std::vector<std::vector<float>> targets = {
        {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 2, 1, 0},
        {1, 0, -1, 2, 0, -1, 1, 1, -1, 3, 0, -1, 4, 0, -1, 3, 1, -1},
        {0, 0, -2, 1, 0, -2, 0, 1, -2, 2, 0, -2, 3, 0, -2, 2, 1, -2}};
    // The block runs 4 bytes past kGeometryTreeOffset and is zeroed before the fields are set, so
    // the word at that offset reads 0, not leftover memory.
    const GuestAddress g = block(kGeometryTreeOffset + 4);
    std::memset(qz_g2h(g), 0, kGeometryTreeOffset + 4);
    auto* geo = qz_guest_ptr<SgpGeometry>(g);
    geo->numTriangles = 2;
    geo->numVertices = 6;
    geo->numMorphTargets = 3;
    geo->triangles = block(16);
    qz_guest_ptr<SgpTriangle>(geo->triangles)[0] = SgpTriangle{{0, 1, 2}, 0};
    qz_guest_ptr<SgpTriangle>(geo->triangles)[1] = SgpTriangle{{3, 4, 5}, 0};
    geo->morphTarget = block(3 * sizeof(SgpMorphTarget));
    for (int k = 0; k < 3; ++k) {
      const GuestAddress vs = block(72);
      std::memcpy(qz_g2h(vs), targets[k].data(), 72);
      qz_guest_ptr<SgpMorphTarget>(geo->morphTarget)[k] = SgpMorphTarget{g, {}, vs, 0};
    }
    return g;
  }
  // The line goes over as six consecutive floats, start then end. The result starts at -1, so a
  // call that leaves it unassigned can't pass for the 0 or 7 some tests expect.
  int32_t run(GuestAddress g, int16_t from, int16_t to, float a, float b, const float* s, const float* e) {
    SgpInterpolator* in = qz_guest_ptr<SgpInterpolator>(block(sizeof(SgpInterpolator)));
    *in = SgpInterpolator{0, from, to, 99.0f, a, b};
    const GuestAddress lineAt = block(24);
    std::memcpy(qz_g2h(lineAt), s, 12);
    std::memcpy(qz_g2h(lineAt + 12), e, 12);
    const GuestAddress cb = cb_atomic();
    int32_t r = -1;
    on_guest_stack([&] {
      r = func_00463490(qz_guest_ptr<SgpGeometry>(g), in, qz_guest_ptr<float>(lineAt), 0x5550, cb,
                        static_cast<int32_t>(data_));
    });
    return r;
  }
  static bool in_block(GuestAddress a, GuestAddress base, uint32_t n) { return a >= base && a < base + n; }
};

// The weights 0.3 and 0.7 must not matter here. From z = 4 to -4 the segment meets target 2 at z =
// -2 after 6 of 8 units, hence 0.75.
TEST_F(MorphLine, EqualTargetsAreThatTargetInItsOwnArray) {
  const GuestAddress g = make();
  const GuestAddress verts2 = qz_guest_ptr<SgpMorphTarget>(qz_guest_ptr<SgpGeometry>(g)->morphTarget)[2].verts;
  const float s[3] = {2.25f, 0.25f, 4}, e[3] = {2.25f, 0.25f, -4};
  EXPECT_NE(run(g, 2, 2, 0.3f, 0.7f, s, e), 0);
  ASSERT_EQ(rec().calls.size(), 1u);
  EXPECT_EQ(rec().calls[0].hit.index, 1);
  EXPECT_NEAR(rec().calls[0].distance, 0.75f, 1e-6);
  for (GuestAddress v : rec().calls[0].hit.vertices) EXPECT_TRUE(in_block(v, verts2, 72));
}

TEST_F(MorphLine, BlendsAtZeroAndOneAndBeyond) {
  const GuestAddress g = make();
  const GuestAddress verts0 = qz_guest_ptr<SgpMorphTarget>(qz_guest_ptr<SgpGeometry>(g)->morphTarget)[0].verts;
  const GuestAddress verts1 = qz_guest_ptr<SgpMorphTarget>(qz_guest_ptr<SgpGeometry>(g)->morphTarget)[1].verts;
  struct Case {
    float a, b;  // w = a x b
    float x;     // a segment down at this x hits triangle 0 of the blend
    float z;     // the blend's z
  };
  // In the last case w = 2 extrapolates to target 0 + 2 x (target 1 - target 0), so triangle 0
  // spans x 2 to 3 at z = -2. In plain target 0 the same segment would hit triangle 1, so index 0
  // shows that the blend was tested.
  const Case cases[] = {{0.0f, 5.0f, 0.25f, 0.0f}, {2.0f, 0.5f, 1.25f, -1.0f}, {1.0f, 2.0f, 2.25f, -2.0f}};
  for (const Case& c : cases) {
    rec() = Recorder{};
    const float s[3] = {c.x, 0.25f, 4}, e[3] = {c.x, 0.25f, -4};
    run(g, 0, 1, c.a, c.b, s, e);
    ASSERT_GE(rec().calls.size(), 1u) << c.z;
    const Call& hit = rec().calls[0];
    EXPECT_EQ(hit.hit.index, 0);
    EXPECT_FLOAT_EQ(hit.hit.point.z, c.z);
    // The point is the triangle's first vertex, not the crossing, so its x is 0.25 less than the
    // segment's.
    EXPECT_FLOAT_EQ(hit.hit.point.x, c.x - 0.25f);
    EXPECT_NEAR(hit.distance, (4.0f - c.z) / 8.0f, 1e-6);
    // Even at w = 0 the vertices handed over are blended ones, outside both targets' arrays.
    for (GuestAddress v : hit.hit.vertices) {
      EXPECT_FALSE(in_block(v, verts0, 72));
      EXPECT_FALSE(in_block(v, verts1, 72));
      EXPECT_NE(v, 0u);
    }
  }
}

TEST_F(MorphLine, StopsAndRefusesTargetsOutsideTheGeometry) {
  const GuestAddress g = make();
  const float s[3] = {0.25f, 0.25f, 4}, e[3] = {0.25f, 0.25f, -4};
  rec().result = 7;
  EXPECT_EQ(run(g, 0, 0, 0, 0, s, e), 7);
  rec() = Recorder{};
  rec().stopAt = 0;
  EXPECT_EQ(run(g, 0, 1, 0, 0, s, e), 0);
  EXPECT_EQ(rec().calls.size(), 1u);
  // With three targets, 3 is the first index out of range. Each bad index is tried as the first
  // and as the second target.
  for (int16_t bad : {int16_t{3}, int16_t{-1}, int16_t{300}}) {
    rec() = Recorder{};
    EXPECT_EQ(run(g, bad, 0, 0, 0, s, e), 0);
    EXPECT_EQ(run(g, 0, bad, 0, 0, s, e), 0);
    EXPECT_TRUE(rec().calls.empty());
  }
}

}  // namespace colltest
