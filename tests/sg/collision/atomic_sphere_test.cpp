// The atomic sphere query: the sphere carried into the geometry's space, the tree walk with its
// swallowed subtrees, the split-plane ties, node-less trees, the plain and morph-blended workers,
// deep trees past the stack, and random geometries against the exhaustive oracle.
#include <random>
#include <set>

#include "coll_fixture.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"

namespace colltest {

using colltree::Tri;

// Checks how a sphere query against one atomic finds triangles, by running the workers and reading
// back the calls their callback recorded. A test builds a geometry in guest memory, with or
// without a tree, then sends a model-space sphere straight to a worker or a world-space one
// through the atomic entry with a frame. The helpers copy their inputs to guest memory, switch to
// the guest stack and return a reference to the shared recorder. They don't clear it, so a test
// that runs again resets it first, unless the earlier run had to record nothing. Expected
// distances are fractions of the radius: 0 on the triangle's plane, 1 at the sphere's reach.
class AtomicSphere : public Coll {
 protected:
  // The tree worker (or whichever `worker` names) on the guest stack with a model-space sphere.
  const std::vector<Call>& run(GuestAddress g, const float* sphere,
                               int32_t (*worker)(SgpGeometry*, const float*, GuestAddress, GuestAddress, int32_t) =
                                   &func_00462bb0) {
    // Sixteen bytes hold four floats: the centre in x, y, z, then the radius.
    const GuestAddress s = block(16);
    std::memcpy(qz_g2h(s), sphere, 16);
    const GuestAddress cb = cb_atomic();
    on_guest_stack([&] {
      // 0x5550 stands in for the query's address; a test can compare it with what the callback
      // receives to see that it is handed on unchanged.
      worker(qz_guest_ptr<SgpGeometry>(g), qz_guest_ptr<float>(s), 0x5550, cb, static_cast<int32_t>(data_));
    });
    // This refers to the live recorder and is not a copy, so a reset or a further run changes what
    // an earlier result shows.
    return rec().calls;
  }
  SgpAtomic* atomic(GuestAddress geometry, SgFrame* f) {
    auto* a = qz_guest_ptr<SgpAtomic>(block(sizeof(SgpAtomic)));
    // Zeroing leaves the interpolator with both target indices 0; a test that needs a blend must
    // fill it in afterwards.
    std::memset(a, 0, sizeof *a);
    a->type = 1;
    a->frame = qz_h2g(f);
    a->geometry = geometry;
    return a;
  }
  // The atomic entry with a sphere query in world space.
  const std::vector<Call>& query(SgpAtomic* a, float x, float y, float z, float r) {
    CollQuery* q = sphere_query(x, y, z, r);
    const GuestAddress cb = cb_atomic();
    on_guest_stack([&] { func_00464120(a, q, cb, static_cast<int32_t>(data_)); });
    return rec().calls;
  }
  // Lists the triangles for the exhaustive check by reading them back from the geometry, not from
  // the test's own arrays, so index i means the triangle the geometry stores at i. The corners are
  // guest addresses into the first morph target, as the hit records also hold addresses.
  static std::vector<Candidate> candidates(GuestAddress g) {
    const auto* geo = qz_guest_ptr<SgpGeometry>(g);
    const auto* tris = qz_guest_ptr<SgpTriangle>(geo->triangles);
    const GuestAddress verts = qz_guest_ptr<SgpMorphTarget>(geo->morphTarget)->verts;
    std::vector<Candidate> all;
    for (int i = 0; i < geo->numTriangles; ++i) {
      Candidate c{g, i, {}};
      // A vertex is three floats, 12 bytes, so index 5 lies 60 bytes past the start.
      for (int k = 0; k < 3; ++k) c.v[k] = verts + 12u * tris[i].vertIndex[k];
      all.push_back(c);
    }
    return all;
  }
  static const CollTree* tree_of(GuestAddress g) {
    return qz_guest_ptr<CollTree>(qz_guest_read32(g + kGeometryTreeOffset));
  }
};

// n x n small triangles facing +z at z = 0, triangle 5 collinear.
inline void atomic_grid(std::vector<float>& v, std::vector<Tri>& t, int n, float step) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // Each triangle owns three vertices, so the first index is the number of vertices pushed so
      // far: 0, 3, 6 and so on.
      const uint16_t b = static_cast<uint16_t>(v.size() / 3);
      const float x = i * step, y = j * step;
      // Its corners at x, x + 0.5 and x + 1 share one y and enclose no area. For n = 4 and step 2
      // it is i = 1, j = 1, starting at (2, 2).
      if (i * n + j == 5)
        v.insert(v.end(), {x, y, 0, x + 0.5f, y, 0, x + 1, y, 0});
      else
        v.insert(v.end(), {x, y, 0, x + 1, y, 0, x, y + 1, 0});
      t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
    }
}

TEST_F(AtomicSphere, ASphereHoldingTheTreeInItsInnerBoxReportsEveryTriangleInMapOrder) {
  std::vector<float> v;
  std::vector<Tri> t;
  atomic_grid(v, t, 4, 2);
  colltree::Options o;
  o.leafSize = 2;
  const GuestAddress g = geometry({v}, t, true, o);
  // With several nodes the order below comes from a real walk over branches, not from one flat
  // leaf.
  ASSERT_GT(tree_of(g)->numNodes, 2);
  // The grid covers 0 to 7 in x and y at z = 0. Its farthest corner from the centre is (0, 0, 0),
  // about 6.4 away, far inside the radius of 20.
  const float s[4] = {4, 4, 3, 20};
  const auto& calls = run(g, s);
  ASSERT_EQ(calls.size(), t.size());
  const uint16_t* map = qz_guest_ptr<uint16_t>(tree_of(g)->map);
  for (size_t k = 0; k < calls.size(); ++k) {
    const Call& c = calls[k];
    // The k-th call must name the k-th map entry, so this fixes both the order of the leaves and
    // that no triangle is left out or repeated.
    EXPECT_EQ(c.hit.index, map[k]);
    EXPECT_EQ(c.query, qz_g2h(0x5550));
    EXPECT_EQ(c.data, qz_g2h(data_));
    // A triangle without area has no direction to normalise, yet it is still reported when
    // swallowed, with a zero normal and zero distance.
    if (c.hit.index == 5) {
      EXPECT_TRUE(c.hit.normal.x == 0 && c.hit.normal.y == 0 && c.hit.normal.z == 0);
      EXPECT_EQ(c.distance, 0.0f);
    } else {
      EXPECT_FLOAT_EQ(c.hit.normal.z, 1.0f);
      // The centre is 3 above the plane and the radius is 20, giving 0.15.
      EXPECT_FLOAT_EQ(c.distance, 3.0f / 20);
    }
  }
}

TEST_F(AtomicSphere, ASphereBeyondTheTreeBoxCallsNothing) {
  std::vector<float> v;
  std::vector<Tri> t;
  atomic_grid(v, t, 3, 2);
  // The first sphere's bounding box runs from -1.5 to 0.5 in x and y and from -0.2 to 1.8 in z, so
  // it does overlap the tree's box. Only the true distance to the corner, the root of 0.25 + 0.25
  // + 0.64, keeps it out.
  const GuestAddress g = geometry({v}, t, true);
  // The box is [0, 5] x [0, 5] x [0, 0]; the centre sits 1.07 radii off a corner, and above.
  const float s[4] = {-0.5f, -0.5f, 0.8f, 1.0f};
  EXPECT_TRUE(run(g, s).empty());
  const float s2[4] = {-0.5f, -0.5f, 0.6f, 1.0f};
  // No reset is needed before this run because the one above recorded nothing. Only triangle 0 has
  // a vertex at that corner, hence a single call.
  EXPECT_EQ(run(g, s2).size(), 1u) << "0.93 radii off: the corner vertex is in reach";
}

TEST_F(AtomicSphere, TouchingASplitPlaneExactlyVisitsBothChildren) {
  // Two triangles split on x; the node's bounds are set so that the sphere's box ends exactly on
  // them, while each child's triangle reaches into the sphere.
  const std::vector<float> v = {0, 0, 0, 1.9f, 0, 0, 0, 1, 0, /**/ 1.1f, 0, 0, 3, 0, 0, 3, 1, 0};
  colltree::Options o;
  o.leafSize = 1;
  for (bool rightSide : {true, false}) {
    rec() = Recorder{};
    const GuestAddress g = geometry({v}, {{0, 1, 2}, {3, 4, 5}}, true, o);
    const CollTree* tree = tree_of(g);
    ASSERT_EQ(tree->numNodes, 1);
    auto* node = qz_guest_ptr<CollTreeNode>(tree->nodes);
    // Guards the premise that the node splits on x, since the bounds written below are x
    // coordinates.
    ASSERT_EQ(node->left.flags & 0xC, 0);
    // The outer box runs from 1.5 - 0.5 = 1.0 to 1.5 + 0.5 = 2.0 in x. These values are exact in
    // binary, so the ties below are true equalities and a strict comparison would lose one child.
    const float s[4] = {1.5f, 0.2f, 0, 0.5f};
    if (rightSide)
      node->rightBound = 2.0f, node->leftBound = 1.9f;  // outer maximum equal to the right bound
    else
      node->leftBound = 1.0f, node->rightBound = 1.1f;  // outer minimum equal to the left bound
    const auto& calls = run(g, s);
    std::set<int> got;
    for (const Call& c : calls) got.insert(c.hit.index);
    EXPECT_EQ(got, (std::set<int>{0, 1})) << rightSide;
  }
}

// Only the low byte of the triangle count takes effect when a tree has no nodes: 200 and 255 stay
// as they are, 256 gives 0 calls and 300 gives 44. The tested and the swallowing path must agree
// on this.
TEST_F(AtomicSphere, NodelessTreesCoverTheCountsLowByte) {
  for (int n : {200, 255, 256, 300}) {
    rec() = Recorder{};
    std::vector<float> v;
    std::vector<Tri> t;
    for (int i = 0; i < n; ++i) {
      const uint16_t b = static_cast<uint16_t>(v.size() / 3);
      const float z = i * 0.001f;
      v.insert(v.end(), {0, 0, z, 1, 0, z, 0, 1, z});
      t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
    }
    colltree::Options o;
    // A leaf size above the largest count, 300, keeps the builder from splitting, so the tree has
    // no nodes.
    o.leafSize = 400;
    // Without a map, an entry's position is the triangle index itself, which is why call i is
    // expected to report i.
    o.map = false;
    const GuestAddress g = geometry({v}, t, true, o);
    ASSERT_EQ(tree_of(g)->numNodes, 0);
    // Tested: a sphere that reaches every triangle and holds none in its inner box; untested: one
    // whose inner box holds the whole tree.
    const float tested[4] = {0.25f, 0.25f, 0.1f, 0.5f}, swallowing[4] = {0.5f, 0.5f, 0.2f, 5};
    for (const float* s : {tested, swallowing}) {
      rec() = Recorder{};
      const auto& calls = run(g, s);
      ASSERT_EQ(static_cast<int>(calls.size()), n % 256) << n;
      for (int i = 0; i < n % 256; ++i) EXPECT_EQ(calls[i].hit.index, i);
    }
  }
}

TEST_F(AtomicSphere, WithoutATreeEveryTriangleIsTestedInIndexOrder) {
  std::vector<float> v;
  std::vector<Tri> t;
  atomic_grid(v, t, 4, 2);
  const GuestAddress g = geometry({v}, t, false);
  const float s[4] = {3, 3, 0.2f, 2.5f};
  const auto& calls = run(g, s);
  // Zero is the number of swallowed triangles: without a tree there is no subtree to accept whole,
  // so each reported triangle must have been tested.
  EXPECT_EQ(check_walk(candidates(g), s, nullptr, calls, [&](const Call&) { return g; }), 0);
  ASSERT_GT(calls.size(), 2u);
  for (size_t k = 1; k < calls.size(); ++k) EXPECT_LT(calls[k - 1].hit.index, calls[k].hit.index);
  rec() = Recorder{};
  // The callback asks to stop at call 0, so although the sphere reaches more than two triangles
  // only one call may be recorded.
  rec().stopAt = 0;
  EXPECT_EQ(run(g, s).size(), 1u);
  rec() = Recorder{};
  rec().stopAt = 0;
  EXPECT_EQ(run(geometry({v}, t, true), s).size(), 1u) << "the tree worker stops as well";
}

TEST_F(AtomicSphere, AUniformScaleOfTwoHalvesTheRadius) {
  open_modules();
  const GuestAddress g = geometry({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {{0, 1, 2}}, true);
  auto* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
  const SgV3d two{2, 2, 2}, move{10, 0, 0};
  qzsg_SgFrameScale(f, &two, CombineReplace);
  // Post-concatenation applies the move after the scale, so a model x becomes 2x + 10. In the
  // other order the offset would be doubled to 20.
  qzsg_SgFrameTranslate(f, &move, CombinePostConcat);
  SgpAtomic* a = atomic(g, f);
  // In world space the triangle is (10, 0, 0), (12, 0, 0), (10, 2, 0); the sphere 0.6 above it.
  const auto& calls = query(a, 10.5f, 0.5f, 0.6f, 1.0f);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(calls[0].distance, 0.3f / 0.5f, 1e-6) << "model distance 0.3 over model radius 0.5";
  EXPECT_EQ(calls[0].hit.point.x, 0.0f) << "the record in model space";
  rec() = Recorder{};
  EXPECT_TRUE(query(a, 10.5f, 0.5f, 1.1f, 1.0f).empty()) << "model distance 0.55 beyond model radius 0.5";
}

TEST_F(AtomicSphere, AMovedFrameGivesTheWorldSpaceRatios) {
  open_modules();
  std::mt19937 rng(108);
  std::uniform_real_distribution<float> pos(-4, 4);
  std::vector<float> v;
  std::vector<Tri> t;
  for (int i = 0; i < 60; ++i) {
    const uint16_t b = static_cast<uint16_t>(v.size() / 3);
    for (int k = 0; k < 9; ++k) v.push_back(pos(rng));
    t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
  }
  const GuestAddress g = geometry({v}, t, true);
  auto* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
  const SgV3d axis{0.3f, 1, 0.2f}, move{3, -4, 5};
  // A rotation and a move keep lengths, so the radius of 1.5 is the same in both spaces and no
  // scale enters the expected ratio.
  qzsg_SgFrameRotate(f, &axis, 37.0f, CombineReplace);
  qzsg_SgFrameTranslate(f, &move, CombinePostConcat);
  SgpAtomic* a = atomic(g, f);
  const SgMatrix* ltm = qzsg_SgFrameGetLTM(f);
  int compared = 0;
  for (int k = 0; k < 40; ++k) {
    const SgV3d model{pos(rng) * 0.5f, pos(rng) * 0.5f, pos(rng) * 0.5f};
    const float r = 1.5f;
    SgV3d world;
    qzsg_SgV3dTransformPoints(&world, &model, 1, ltm);
    rec() = Recorder{};
    const auto& calls = query(a, world.x, world.y, world.z, r);
    for (const Call& c : calls) {
      const Tri& tri = t[c.hit.index];
      const double p[3] = {v[3 * tri[0]], v[3 * tri[0] + 1], v[3 * tri[0] + 2]};
      // The centre's signed distance from the triangle's plane, measured along the reported normal
      // from the first vertex. It uses the model-space centre and vertices, so it matches only if
      // the record stays in model space.
      const double d = c.hit.normal.x * (model.x - p[0]) + c.hit.normal.y * (model.y - p[1]) +
                       c.hit.normal.z * (model.z - p[2]);
      EXPECT_NEAR(c.distance, d / r, 1e-4);
      ++compared;
    }
  }
  // Keeps the test from passing on an empty set of calls.
  EXPECT_GT(compared, 20);
}

class AtomicMorphSphere : public AtomicSphere {
 protected:
  // Target 0 at z = 0, target 1 at z = -1 and moved by 1 in x, target 2 at z = -2.
  GuestAddress make() {
    return geometry({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, -1, 2, 0, -1, 1, 1, -1}, {0, 0, -2, 1, 0, -2, 0, 1, -2}},
                    {{0, 1, 2}}, false);
  }
  // Runs the blending worker directly with its own interpolator. The expected results take a times
  // b as the weight between the two targets; the 99 would show as a wrong blend if it entered the
  // result.
  const std::vector<Call>& morph(GuestAddress g, int16_t from, int16_t to, float a, float b, const float* s) {
    auto* in = qz_guest_ptr<SgpInterpolator>(block(sizeof(SgpInterpolator)));
    *in = SgpInterpolator{0, from, to, 99.0f, a, b};
    const GuestAddress sa = block(16);
    std::memcpy(qz_g2h(sa), s, 16);
    const GuestAddress cb = cb_atomic();
    on_guest_stack([&] {
      func_00463b20(qz_guest_ptr<SgpGeometry>(g), in, qz_guest_ptr<float>(sa), 0x5550, cb, static_cast<int32_t>(data_));
    });
    return rec().calls;
  }
  static GuestAddress verts(GuestAddress g, int k) {
    return qz_guest_ptr<SgpMorphTarget>(qz_guest_ptr<SgpGeometry>(g)->morphTarget)[k].verts;
  }
};

TEST_F(AtomicMorphSphere, EqualIndicesReportTheGeometrysOwnVertices) {
  const GuestAddress g = make();
  const float s[4] = {0.25f, 0.25f, -1.5f, 0.6f};
  // The weight would be 0.3 x 0.7 = 0.21, but blending target 2 with itself changes nothing, so
  // the worker reports the stored vertices. The plane is at z = -2, 0.5 below the centre.
  const auto& calls = morph(g, 2, 2, 0.3f, 0.7f, s);
  ASSERT_EQ(calls.size(), 1u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(calls[0].hit.vertices[k], verts(g, 2) + 12u * k);
  EXPECT_NEAR(calls[0].distance, 0.5f / 0.6f, 1e-6);
}

TEST_F(AtomicMorphSphere, DifferentIndicesReportTheBlendedCopies) {
  const GuestAddress g = make();
  // w = 0.25 x 2 = 0.5: the blend lies at z = -0.5, moved by 0.5 in x.
  const float s[4] = {0.75f, 0.25f, -0.3f, 0.5f};
  const auto& calls = morph(g, 0, 1, 0.25f, 2.0f, s);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FLOAT_EQ(calls[0].hit.point.z, -0.5f);
  EXPECT_FLOAT_EQ(calls[0].hit.point.x, 0.5f);
  // A target's three vertices take 36 bytes; no reported address may fall in any of the three
  // ranges, so the record must point at the blended copies.
  for (GuestAddress a : calls[0].hit.vertices)
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(a >= verts(g, k) && a < verts(g, k) + 36);
  EXPECT_NEAR(calls[0].distance, 0.2f / 0.5f, 1e-6);
}

TEST_F(AtomicMorphSphere, AZeroFifthWordTestsTheStartTarget) {
  const GuestAddress g = make();
  const float s[4] = {0.25f, 0.25f, 0.3f, 0.5f};
  // The weight is 5 x 0 = 0, which leaves target 0 at z = 0 and the centre 0.3 above it. Were the
  // 5 taken alone, the plane would lie at z = -10, out of reach.
  const auto& calls = morph(g, 0, 2, 5.0f, 0.0f, s);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hit.point.z, 0.0f);
  EXPECT_NEAR(calls[0].distance, 0.6f, 1e-6);
}

TEST_F(AtomicMorphSphere, IndicesOutsideTheTargetsReportNothing) {
  const GuestAddress g = make();
  // The radius of 50 reaches all three targets, so an empty result can only come from the index
  // check, not from a miss. The indices 3 and -1 lie just past either end.
  const float s[4] = {0.25f, 0.25f, 0, 50};
  for (int16_t bad : {int16_t{3}, int16_t{-1}, int16_t{300}}) {
    EXPECT_TRUE(morph(g, bad, 0, 0, 0, s).empty());
    EXPECT_TRUE(morph(g, 0, bad, 0, 0, s).empty());
  }
  // The control case: the same sphere with valid indices does report the triangle.
  EXPECT_EQ(morph(g, 0, 1, 0, 0, s).size(), 1u);
}

TEST_F(AtomicMorphSphere, TheEntryChoosesTheBlendForTwoOrMoreTargets) {
  open_modules();
  const GuestAddress g = make();
  // The expected hit relies on a new frame being the identity, so that world and model space
  // coincide.
  SgpAtomic* a = atomic(g, static_cast<SgFrame*>(qzsg_SgFrameCreate()));
  a->interpolator = SgpInterpolator{0, 0, 2, 1.0f, 1.0f, 1.0f};
  const auto& calls = query(a, 0.25f, 0.25f, -1.8f, 0.5f);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hit.point.z, -2.0f) << "w = 1 x 1 from target 0 to 2: target 2's positions, blended";
  // The position alone can't tell the workers apart at full weight; the address can, since a
  // blended copy lies elsewhere than target 2's own vertex.
  EXPECT_NE(calls[0].hit.vertices[0], verts(g, 2));
}

// Peeling one triangle off per node makes the tree n - 1 deep. With 33 triangles it is 32 deep and
// nothing may be lost; with 80 it is 79 deep, so some branches are dropped, but the walk must
// still end and report at least 16.
TEST_F(AtomicSphere, TreesDeeperThanTheStackDropFarBranches) {
  for (int n : {33, 80}) {
    rec() = Recorder{};
    std::vector<float> v;
    std::vector<Tri> t;
    for (int i = 0; i < n; ++i) {
      const uint16_t b = static_cast<uint16_t>(v.size() / 3);
      v.insert(v.end(), {i * 0.01f, 0, 0, i * 0.01f + 0.005f, 0, 0, i * 0.01f, 1, 0});
      t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
    }
    colltree::Options o;
    o.leafSize = 1;
    o.maxDepth = 200;
    o.split = colltree::Split::PeelLast;
    const GuestAddress g = geometry({v}, t, true, o);
    ASSERT_EQ(colltree::build(v, t, o).depth, n - 1);
    // A sphere over the whole row whose inner box stops short of y = 1: nothing is swallowed.
    const float s[4] = {n * 0.005f, 0, 0, 1};
    const auto& calls = run(g, s);
    std::set<int> got;
    // Dropping a branch may lose triangles but must not report one twice.
    for (const Call& c : calls) EXPECT_TRUE(got.insert(c.hit.index).second);
    if (n <= 33) {
      EXPECT_EQ(static_cast<int>(calls.size()), n);
    } else {
      EXPECT_LT(static_cast<int>(calls.size()), n);
      EXPECT_GE(calls.size(), 16u);
    }
  }
}

TEST_F(AtomicSphere, RandomGeometriesMatchTheExhaustiveOracle) {
  std::mt19937 g(14108);
  struct G {
    int tris, leafSize;
    colltree::Split split;
    bool map;
  };
  // A broad tree with a map, a lopsided one without, and a deep balanced one without, so that both
  // index paths and both tree shapes meet the oracle.
  const G geos[] = {{2000, 4, colltree::Split::Median, true},
                    {250, 1, colltree::Split::PeelLast, false},  // 32 deep, a last leaf of 218
                    {1500, 1, colltree::Split::Median, false}};
  int reported = 0, swallowed = 0;
  for (const G& gd : geos) {
    std::uniform_real_distribution<float> pos(-30, 30), off(-2, 2);
    std::vector<float> v;
    std::vector<Tri> t;
    for (int i = 0; i < gd.tris; ++i) {
      const float c[3] = {pos(g), pos(g), pos(g)};
      const uint16_t b = static_cast<uint16_t>(v.size() / 3);
      for (int k = 0; k < 3; ++k) v.insert(v.end(), {c[0] + off(g), c[1] + off(g), c[2] + off(g)});
      if (i % 30 == 0)
        for (int a = 0; a < 3; ++a) v[3u * b + 3 + a] = v[3u * b + a];
      t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
    }
    colltree::Options o;
    o.leafSize = gd.leafSize;
    o.split = gd.split;
    // Peeling stops at this depth: 250 - 32 = 218 triangles stay in the last leaf.
    o.maxDepth = 32;
    o.map = gd.map;
    const GuestAddress geo = geometry({v}, t, true, o);
    const std::vector<Candidate> all = candidates(geo);
    std::uniform_real_distribution<float> at(-33, 33), rad(0.3f, 20);
    for (int k = 0; k < 80; ++k) {
      const float s[4] = {at(g), at(g), at(g), rad(g)};
      rec() = Recorder{};
      const auto& calls = run(geo, s);
      swallowed += check_walk(all, s, nullptr, calls, [&](const Call&) { return geo; });
      reported += static_cast<int>(calls.size());
      // Ends at the first mismatch so that one fault does not repeat over the remaining spheres.
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(reported, 1000);
  // Shows that the random spheres also took the path that accepts whole subtrees, not just the one
  // that tests triangles singly.
  EXPECT_GT(swallowed, 5);
}

}  // namespace colltest
