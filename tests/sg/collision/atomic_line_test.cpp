// The atomic line workers in the geometry's space: tree walk and exhaustive test against brute
// force, the widened box, results, and guarded deep trees; the world walk's guards likewise.
#include <random>
#include <set>

#include "coll_fixture.h"

namespace colltest {

using colltree::Tri;

class AtomicLine : public Coll {
 protected:
  int32_t run(int32_t (*worker)(SgpGeometry*, const float*, GuestAddress, GuestAddress, int32_t), GuestAddress g,
              const float* s, const float* e) {
    const GuestAddress lineAt = block(24);
    std::memcpy(qz_g2h(lineAt), s, 12);
    std::memcpy(qz_g2h(lineAt + 12), e, 12);
    const GuestAddress cb = cb_atomic();
    int32_t r = -1;
    on_guest_stack([&] {
      r = worker(qz_guest_ptr<SgpGeometry>(g), qz_guest_ptr<float>(lineAt), kQuery, cb, static_cast<int32_t>(data_));
    });
    return r;
  }
  static constexpr GuestAddress kQuery = 0x12340;  // never read, handed over as it stands
};

inline void soup(std::mt19937& g, int n, std::vector<float>& v, std::vector<Tri>& t) {
  std::uniform_real_distribution<float> pos(-20, 20), off(-2, 2);
  for (int i = 0; i < n; ++i) {
    const float c[3] = {pos(g), pos(g), pos(g)};
    const uint16_t b = static_cast<uint16_t>(v.size() / 3);
    for (int k = 0; k < 3; ++k) v.insert(v.end(), {c[0] + off(g), c[1] + off(g), c[2] + off(g)});
    t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
  }
}

TEST_F(AtomicLine, TreeAndExhaustiveWorkersMatchBruteForce) {
  std::mt19937 rng(1075);
  std::vector<float> v;
  std::vector<Tri> t;
  soup(rng, 800, v, t);
  colltree::Options o;
  o.leafSize = 3;
  const GuestAddress withTree = geometry({v}, t, true, o);
  const GuestAddress without = geometry({v}, t, false);
  std::uniform_real_distribution<float> pos(-25, 25);
  int checked = 0, hits = 0;
  for (int k = 0; k < 300; ++k) {
    const float a[3] = {pos(rng), pos(rng), pos(rng)}, b[3] = {pos(rng), pos(rng), pos(rng)};
    const double sa[3] = {a[0], a[1], a[2]}, sb[3] = {b[0], b[1], b[2]};
    std::set<int> want;
    bool borderline = false;
    for (size_t i = 0; i < t.size(); ++i) {
      const Ref r = reference(sa, sb, &v[3 * t[i][0]], &v[3 * t[i][1]], &v[3 * t[i][2]]);
      borderline |= r.margin < 1e-3;
      if (r.hit) want.insert(static_cast<int>(i));
    }
    if (borderline) continue;
    for (GuestAddress g : {withTree, without}) {
      rec() = Recorder{};
      run(func_00461ea0, g, a, b);
      std::set<int> got;
      for (const Call& c : rec().calls) {
        EXPECT_EQ(c.query, qz_g2h(kQuery));
        EXPECT_EQ(c.data, qz_g2h(data_));
        got.insert(c.hit.index);
      }
      EXPECT_EQ(got, want) << k;
    }
    ++checked;
    hits += static_cast<int>(want.size());
  }
  EXPECT_GT(checked, 200);
  EXPECT_GT(hits, 30);
}

TEST_F(AtomicLine, ResultIsTheLastCallbackValueOrZero) {
  std::vector<float> v = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, -1, 1, 0, -1, 0, 1, -1};
  std::vector<Tri> t = {{0, 1, 2}, {3, 4, 5}};
  const float a[3] = {0.25f, 0.25f, 1}, b[3] = {0.25f, 0.25f, -2};
  for (bool tree : {true, false}) {
    const GuestAddress g = geometry({v}, t, tree);
    rec() = Recorder{};
    rec().result = 7;
    EXPECT_EQ(run(func_00461ea0, g, a, b), 7);
    EXPECT_EQ(rec().calls.size(), 2u);
    rec() = Recorder{};
    rec().stopAt = 0;
    EXPECT_EQ(run(func_00461ea0, g, a, b), 0);
    EXPECT_EQ(rec().calls.size(), 1u);
    rec() = Recorder{};
    EXPECT_EQ(run(func_00461ea0, g, b, a), 0);  // from behind: nothing
    EXPECT_TRUE(rec().calls.empty());
    // Distances in the geometry's space, as ratios of the given segment.
    rec() = Recorder{};
    run(func_00461ea0, g, a, b);
    ASSERT_EQ(rec().calls.size(), 2u);
    EXPECT_NEAR(rec().calls[0].distance, 1.0f / 3.0f, 1e-6);
    EXPECT_NEAR(rec().calls[1].distance, 2.0f / 3.0f, 1e-6);
  }
}

TEST_F(AtomicLine, ASegmentMissingTheWidenedBoxTestsNothing) {
  std::vector<float> v = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<Tri> t = {{0, 1, 2}};
  const GuestAddress g = geometry({v}, t, true);
  struct Case {
    float s[3], e[3];
    size_t hits;
  };
  const Case cases[] = {
      {{0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.5f}, 0},  // stops short of the box
      {{5, 5, 1}, {5, 5, -1}, 0},                    // beside it, parallel to z
      {{0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 1},
      {{0, 0.25f, 1}, {0, 0.25f, -1}, 1},            // on the box face x = 0, on the edge
  };
  for (const Case& c : cases) {
    rec() = Recorder{};
    run(func_00461ea0, g, c.s, c.e);
    EXPECT_EQ(rec().calls.size(), c.hits) << c.s[0];
  }
  // The same box test with a tree whose box lies elsewhere: nothing is tested.
  auto* tree = qz_guest_ptr<CollTree>(qz_guest_read32(g + kGeometryTreeOffset));
  tree->box = SgBBox{{11, 11, 11}, {10, 10, 10}};
  rec() = Recorder{};
  EXPECT_EQ(run(func_00461ea0, g, cases[2].s, cases[2].e), 0);
  EXPECT_TRUE(rec().calls.empty());
}

// Triangles facing -x in the planes x = i; a tree that peels the last one off at each node is as
// deep as it has triangles, and a +x segment through all of them defers a branch at every level.
inline void wall_row(int n, std::vector<float>& v, std::vector<Tri>& t) {
  for (int i = 0; i < n; ++i) {
    const uint16_t b = static_cast<uint16_t>(v.size() / 3);
    const float x = static_cast<float>(i);
    v.insert(v.end(), {x, 0, 0, x, 0, 1, x, 1, 0});
    t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
  }
}

TEST_F(AtomicLine, TreesDeeperThanTheStackDropFarBranchesInsteadOfOverrunning) {
  std::vector<float> v;
  std::vector<Tri> t;
  wall_row(30, v, t);
  colltree::Options o;
  o.leafSize = 1;
  o.maxDepth = 100;
  o.split = colltree::Split::PeelLast;
  const float a[3] = {-1, 0.25f, 0.25f}, b[3] = {40, 0.25f, 0.25f};
  // Within the limit (32 deferred entries) every wall is reported, nearest first.
  rec() = Recorder{};
  run(func_00461ea0, geometry({v}, t, true, o), a, b);
  ASSERT_EQ(rec().calls.size(), 30u);
  for (size_t i = 1; i < 30; ++i) EXPECT_LT(rec().calls[i - 1].hit.point.x, rec().calls[i].hit.point.x);
  // Beyond it the walk stays inside its stack and reports the nearer walls.
  wall_row(80, v = {}, t = {});
  rec() = Recorder{};
  testing::internal::CaptureStderr();
  run(func_00461ea0, geometry({v}, t, true, o), a, b);
  run(func_00461ea0, geometry({v}, t, true, o), a, b);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GE(rec().calls.size(), 2 * 32u);
  EXPECT_LT(rec().calls.size(), 2 * 80u);
  EXPECT_FLOAT_EQ(rec().calls[0].hit.point.x, 0.0f);
  EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(AtomicLine, WorldWalksDeeperThanTheirStacksStayInside) {
  std::vector<float> v;
  std::vector<Tri> t;
  wall_row(120, v, t);
  colltree::WorldSpec s;
  s.sectorDepth = 200;
  s.sectorSplit = colltree::Split::PeelLast;
  s.tree.leafSize = 1;
  const colltree::World deepSectors = colltree::write_world(v, t, s, alloc());
  ASSERT_GT(deepSectors.depth, 64);
  const float a[3] = {-1, 0.25f, 0.25f}, b[3] = {130, 0.25f, 0.25f};
  testing::internal::CaptureStderr();
  const size_t n = world_line(deepSectors.world, a, b).size();
  testing::internal::GetCapturedStderr();
  EXPECT_GE(n, 63u);
  EXPECT_LT(n, 120u);
  // One sector whose tree is 120 deep: the tree stack of 40 holds.
  s.sectorDepth = 0;
  s.tree.split = colltree::Split::PeelLast;
  s.tree.maxDepth = 200;
  const colltree::World deepTree = colltree::write_world(v, t, s, alloc());
  rec() = Recorder{};
  testing::internal::CaptureStderr();
  const size_t m = world_line(deepTree.world, a, b).size();
  testing::internal::GetCapturedStderr();
  EXPECT_GE(m, 39u);
  EXPECT_LT(m, 120u);
}

}  // namespace colltest
