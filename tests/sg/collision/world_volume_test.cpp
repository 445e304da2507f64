// The world sphere and box queries through the world entry: swallowed trees reported untested,
// the tree-box gap test, what the callback receives, stops, sectors without trees, deep worlds
// past the stacks, and random worlds against the exhaustive oracle.
#include <random>
#include <set>

#include "coll_fixture.h"
#include "sg/sg.h"
#include "sg/sg_frame.h"

namespace colltest {

using colltree::Tri;

// Writes small worlds into guest memory with colltree::write_world, sends sphere and box queries
// through world_query, and compares the recorded callback calls with hand-worked counts or with
// the oracle. The helpers turn the finished world's leaf sectors into trees and candidate
// triangles. The recorder is shared between queries, so a case that queries again after something
// was reported replaces rec() first, which keeps its counts to one query.
class WorldVolume : public Coll {
 protected:
  // A sector depth of 0 keeps the whole world in one leaf sector, which is why callers can look at
  // cw.leaves[0] alone. The options shape the tree inside that sector.
  colltree::World one_sector(const std::vector<float>& v, const std::vector<Tri>& t, colltree::Options o = {}) {
    colltree::WorldSpec s;
    s.sectorDepth = 0;
    s.tree = o;
    return colltree::write_world(v, t, s, alloc());
  }
  static const CollTree* tree_of(GuestAddress sector) {
    return qz_guest_ptr<CollTree>(qz_guest_read32(sector + kSectorTreeOffset));
  }
  // Every triangle of every leaf sector, for the oracle.
  static std::vector<Candidate> candidates(const colltree::World& cw) {
    std::vector<Candidate> all;
    for (const auto& leaf : cw.leaves) {
      const auto* sec = qz_guest_ptr<SgpWorldSector>(leaf.sector);
      const auto* tris = qz_guest_ptr<SgpWorldTriangle>(sec->triangles);
      for (int i = 0; i < sec->numTriangles; ++i) {
        Candidate c{leaf.sector, i, {}};
        // Corners are kept as guest addresses, not copied floats. A vertex is three 4-byte floats,
        // so vertex index 5 lies 60 bytes past sec->vertices.
        for (int k = 0; k < 3; ++k) c.v[k] = sec->vertices + 12u * tris[i].vertex[k];
        all.push_back(c);
      }
    }
    return all;
  }
  static GuestAddress sector_of(const Call& c) { return qz_h2g(c.sector); }
};

// A grid of small triangles facing +z at z = 0, one degenerate among them.
inline void grid(std::vector<float>& v, std::vector<Tri>& t, int n, float step) {
  // Triangles are numbered i * n + j in input order, so the degenerate one at i = 1, j = 1 is
  // number 5 when n is 4. Cases below compare with that literal 5, which holds for no other n.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const uint16_t b = static_cast<uint16_t>(v.size() / 3);
      const float x = i * step, y = j * step;
      if (i == 1 && j == 1)
        v.insert(v.end(), {x, y, 0, x + 0.5f, y, 0, x + 1, y, 0});  // collinear
      else
        v.insert(v.end(), {x, y, 0, x + 1, y, 0, x, y + 1, 0});
      t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
    }
}

TEST_F(WorldVolume, AnEnclosingBoxReportsTheWholeTreeInSlotOrder) {
  std::vector<float> v;
  std::vector<Tri> t;
  grid(v, t, 4, 2);
  colltree::Options o;
  o.leafSize = 2;
  const colltree::World cw = one_sector(v, t, o);
  const CollTree* tree = tree_of(cw.leaves[0].sector);
  ASSERT_GT(tree->numNodes, 2);
  // The query box equals the tree box exactly, so touching faces must count as enclosed for the
  // degenerate triangle to be reported untested.
  SgBBox box = tree->box;
  CollQuery* q = box_query(box);
  const auto& calls = world_query(cw.world, q);
  ASSERT_EQ(calls.size(), t.size());
  const uint16_t* map = qz_guest_ptr<uint16_t>(tree->map);
  for (size_t k = 0; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].hit.index, map[k]) << "slot order";
    EXPECT_EQ(calls[k].distance, 0.0f);
    EXPECT_EQ(calls[k].query, q);
    EXPECT_EQ(calls[k].sector, qz_g2h(cw.leaves[0].sector));
    EXPECT_EQ(calls[k].data, qz_g2h(data_));
    const SgV3d& n = calls[k].hit.normal;
    if (cw.leaves[0].source[calls[k].hit.index] == 5) {
      EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 0) << "the degenerate triangle, untested, with a zero normal";
    } else {
      EXPECT_FLOAT_EQ(n.z, 1.0f);
    }
  }
}

TEST_F(WorldVolume, ABoxBetweenTrianglesReportsNothing) {
  std::vector<float> v = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 0, 6, 5, 0, 5, 6, 0};
  const colltree::World cw = one_sector(v, {{0, 1, 2}, {3, 4, 5}});
  // SgBBox takes the upper corner first. The tree box runs from 0 to 6 in x and y, but the first
  // triangle ends at the line x + y = 1 and the second starts at 5, so the span 2 to 4 lies in the
  // gap.
  const SgBBox inside{{4, 4, 0.5f}, {2, 2, -0.5f}};  // overlaps the tree box, touches neither
  EXPECT_TRUE(world_query(cw.world, box_query(inside)).empty());
  // The lower corner (0.9, 0.05) sums to 0.95, just inside x + y = 1, so the first triangle is hit
  // and the second is not.
  const SgBBox touching{{4, 4, 0.5f}, {0.9f, 0.05f, -0.5f}};
  ASSERT_EQ(world_query(cw.world, box_query(touching)).size(), 1u);
}

TEST_F(WorldVolume, ASphereBeyondTheTreeBoxSkipsTheSector) {
  // The tree box's corner (1, 1) is the triangle's vertex; the sphere sits diagonally off it.
  std::vector<float> v = {1, 1, 0.5f, 0, 1, 0.5f, 1, 0, 0.5f};
  const colltree::World cw = one_sector(v, {{0, 1, 2}});
  for (float radii : {1.01f, 0.99f}) {
    rec() = Recorder{};
    // Moving g along both axes puts the centre sqrt(2) * g = radii away from the corner. With
    // radius 1, 1.01 misses and 0.99 reaches it, although at 1.01 the sphere still extends down to
    // 1.714 - 1 = 0.714 in x and y and so overlaps the tree box axis by axis.
    const float g = radii / std::sqrt(2.0f);
    CollQuery* q = sphere_query(1 + g, 1 + g, 0.5f, 1);
    EXPECT_EQ(world_query(cw.world, q).size(), radii < 1 ? 1u : 0u) << radii;
  }
}

TEST_F(WorldVolume, ASmallSphereReportsWhatTheTestAcceptsWithRatiosWithinOne) {
  std::vector<float> v;
  std::vector<Tri> t;
  grid(v, t, 6, 1.5f);
  colltree::Options o;
  o.leafSize = 1;
  const colltree::World cw = one_sector(v, t, o);
  std::mt19937 g(103);
  // The largest cube inside a sphere of radius 0.7 has a side of 2 * 0.7 / sqrt(3), about 0.81,
  // shorter than the unit length of the triangles in x, so no leaf fits inside it and check_walk
  // is expected to return 0.
  std::uniform_real_distribution<float> pos(-1, 9), r(0.05f, 0.7f), z(-0.6f, 0.6f);
  int reported = 0;
  for (int k = 0; k < 200; ++k) {
    rec() = Recorder{};
    const float s[4] = {pos(g), pos(g), z(g), r(g)};
    const auto& calls = world_query(cw.world, sphere_query(s[0], s[1], s[2], s[3]));
    EXPECT_EQ(check_walk(candidates(cw), s, nullptr, calls, sector_of), 0) << "none swallowed";
    for (const Call& c : calls) {
      EXPECT_GE(c.distance, -1.0f);
      EXPECT_LE(c.distance, 1.0f);
    }
    reported += static_cast<int>(calls.size());
  }
  EXPECT_GT(reported, 50);
}

TEST_F(WorldVolume, ASwallowingSphereReportsEveryTriangleWithItsPlaneDistance) {
  std::vector<float> v;
  std::vector<Tri> t;
  // Sixteen triangles of nine floats: the loop that follows steps through the z values, and i / 9
  // is the triangle number, so number 5 keeps z = 0 and its normal stays exactly zero.
  grid(v, t, 4, 2);
  // Tilt the triangles a little so that the plane distances differ.
  for (size_t i = 2; i < v.size(); i += 3)
    if (i / 9 != 5) v[i] = 0.1f * v[i - 2] - 0.05f * v[i - 1];
  const colltree::World cw = one_sector(v, t);
  const float s[4] = {4, 4, 2, 20};
  const auto& calls = world_query(cw.world, sphere_query(s[0], s[1], s[2], s[3]));
  ASSERT_EQ(calls.size(), t.size());
  const uint16_t* map = qz_guest_ptr<uint16_t>(tree_of(cw.leaves[0].sector)->map);
  for (size_t k = 0; k < calls.size(); ++k) {
    const Call& c = calls[k];
    EXPECT_EQ(c.hit.index, map[k]);
    const float* p = qz_guest_ptr<float>(c.hit.vertices[0]);
    // The distance is the centre's height over the plane through the first corner, divided by the
    // radius. At (4, 4) the tilted plane has z = 0.4 - 0.2 = 0.2, so the height is about 1.79 and
    // the ratio about 0.089, above the 0.05 asked for below.
    const double d = c.hit.normal.x * (s[0] - double(p[0])) + c.hit.normal.y * (s[1] - double(p[1])) +
                     c.hit.normal.z * (s[2] - double(p[2]));
    EXPECT_NEAR(c.distance, d / s[3], 1e-6);
    if (cw.leaves[0].source[c.hit.index] == 5) {
      EXPECT_EQ(c.distance, 0.0f) << "zero normal, ratio 0";
    } else {
      EXPECT_GT(c.distance, 0.05f);
    }
  }
}

TEST_F(WorldVolume, AnAtomicQueryHandsOverItsOwnRecordAndUsesTheAtomicsSphere) {
  open_modules();
  std::vector<float> v = {0, 0, 0, 4, 0, 0, 0, 4, 0};
  const colltree::World cw = one_sector(v, {{0, 1, 2}});
  auto* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
  ASSERT_NE(f, nullptr);
  auto* a = qz_guest_ptr<SgpAtomic>(block(sizeof(SgpAtomic)));
  std::memset(a, 0, sizeof *a);
  a->type = 1;
  a->frame = qz_h2g(f);
  a->boundingSphere = SgSphere{{1, 1, 0.5f}, 2};
  a->privateFlags = kSgpAtomicWorldBoundDirty;
  // The query's own sphere is all zeros, so the expected 0.5 / 2 = 0.25, height over radius, can
  // come from the atomic alone.
  CollQuery* q = sphere_query(0, 0, 0, 0, kCollAtomic);
  q->words[0] = qz_h2g(a);
  const auto& calls = world_query(cw.world, q);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].query, q);
  EXPECT_FLOAT_EQ(calls[0].distance, 0.5f / 2);
}

TEST_F(WorldVolume, NodelessTreesAreOneLeafOfTheCountsLowByte) {
  // Tested (a sphere that holds none of the leaf in its inner box) and untested (a box around the
  // whole tree: the root's zero mask), 255 included; 256 and more cover the count mod 256.
  for (int n : {200, 255, 256, 300}) {
    std::vector<float> v;
    std::vector<Tri> t;
    for (int i = 0; i < n; ++i) {
      const uint16_t b = static_cast<uint16_t>(v.size() / 3);
      const float z = i * 0.001f;
      v.insert(v.end(), {0, 0, z, 1, 0, z, 0, 1, z});
      t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
    }
    colltree::Options o;
    // 400 exceeds the largest n, so the tree is not split and numNodes stays 0. Without a map the
    // reported index is the slot itself, which the last loop relies on. For n = 300 the count is
    // 300 mod 256 = 44, and for 256 it is 0.
    o.leafSize = 400;
    o.map = false;
    const colltree::World cw = one_sector(v, t, o);
    ASSERT_EQ(tree_of(cw.leaves[0].sector)->numNodes, 0);
    for (CollQuery* q : {sphere_query(0.25f, 0.25f, 0.1f, 0.5f), box_query(SgBBox{{2, 2, 1}, {-1, -1, -1}})}) {
      rec() = Recorder{};
      const auto& calls = world_query(cw.world, q);
      ASSERT_EQ(static_cast<int>(calls.size()), n % 256) << n;
      for (int i = 0; i < n % 256; ++i) EXPECT_EQ(calls[i].hit.index, i);
    }
  }
}

TEST_F(WorldVolume, SectorsWithoutTreesReportNothing) {
  std::vector<float> v = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 5, 1, 0};
  colltree::WorldSpec s;
  s.sectorDepth = 1;
  s.trees = false;
  const colltree::World cw = colltree::write_world(v, {{0, 1, 2}, {3, 4, 5}}, s, alloc());
  EXPECT_TRUE(world_query(cw.world, sphere_query(0.2f, 0.2f, 0, 10)).empty());
  EXPECT_TRUE(world_query(cw.world, box_query(SgBBox{{10, 10, 10}, {-10, -10, -10}})).empty());
}

TEST_F(WorldVolume, AZeroResultIsCalledOnce) {
  std::vector<float> v;
  std::vector<Tri> t;
  grid(v, t, 4, 2);
  colltree::WorldSpec s;
  s.sectorDepth = 2;
  s.tree.leafSize = 1;
  const colltree::World cw = colltree::write_world(v, t, s, alloc());
  // The first sphere and the last box cut through the grid while the other two enclose it, so
  // stopping is tried from tested and from untested reporting.
  for (CollQuery* q : {sphere_query(3, 3, 0, 2.5f), sphere_query(3, 3, 0, 50), box_query(SgBBox{{9, 9, 1}, {-1, -1, -1}}),
                       box_query(SgBBox{{5, 5, 1}, {0.5f, 0.5f, -1}})}) {
    rec() = Recorder{};
    EXPECT_GT(world_query(cw.world, q).size(), 2u);
    rec() = Recorder{};
    // The first call asks for the stop, which has to end the leaf, the tree and the remaining
    // sectors alike.
    rec().stopAt = 0;
    EXPECT_EQ(world_query(cw.world, q).size(), 1u);
  }
}

TEST_F(WorldVolume, WorldsDeeperThanTheStacksDropFarBranchesInsteadOfOverrunning) {
  // Triangles in a row along x; peeling the last off at each split makes every split keep one
  // entry waiting, so a box over the whole row needs one stack entry per level. The box stops
  // short of the row's top in y, so no subtree is swallowed.
  for (int n : {40, 100}) {
    std::vector<float> v;
    std::vector<Tri> t;
    for (int i = 0; i < n; ++i) {
      const uint16_t b = static_cast<uint16_t>(v.size() / 3);
      v.insert(v.end(), {i * 2.0f, 0, 0, i * 2.0f + 1, 0, 0, i * 2.0f, 1, 0});
      t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
    }
    const SgBBox row{{n * 2.0f, 0.9f, 1}, {-1, -1, -1}};
    for (bool sectors : {true, false}) {
      colltree::WorldSpec s;
      // Depth 200 leaves room for a level per triangle at n = 100. Either the sectors take the
      // splits, or a single sector leaves them to its tree.
      s.sectorDepth = sectors ? 200 : 0;
      s.sectorSplit = colltree::Split::PeelLast;
      s.tree.leafSize = 1;
      s.tree.maxDepth = 200;
      s.tree.split = colltree::Split::PeelLast;
      const colltree::World cw = colltree::write_world(v, t, s, alloc());
      rec() = Recorder{};
      const auto& calls = world_query(cw.world, box_query(row));
      std::set<std::pair<void*, int>> seen;
      for (const Call& c : calls) EXPECT_TRUE(seen.insert({c.sector, c.hit.index}).second);
      // The sector walk has room for 64 waiting entries and the tree walk for 40, so 40 triangles
      // fit both and 100 overflow both. An overflowing run must still report at least half the
      // room, 32 or 20.
      const size_t room = sectors ? 64 : 40;
      if (n <= static_cast<int>(room)) {
        EXPECT_EQ(calls.size(), static_cast<size_t>(n)) << sectors;
      } else {
        EXPECT_LT(calls.size(), static_cast<size_t>(n)) << "far branches dropped";
        EXPECT_GE(calls.size(), room / 2);
      }
    }
  }
}

// Random worlds: the walks against the exhaustive oracle, for spheres and boxes.
inline void volume_soup(std::mt19937& g, int n, std::vector<float>& v, std::vector<Tri>& t) {
  std::uniform_real_distribution<float> pos(-50, 50), off(-3, 3);
  for (int i = 0; i < n; ++i) {
    const float c[3] = {pos(g), pos(g), pos(g) * 0.3f};
    const uint16_t b = static_cast<uint16_t>(v.size() / 3);
    for (int k = 0; k < 3; ++k) v.insert(v.end(), {c[0] + off(g), c[1] + off(g), c[2] + off(g)});
    if (i % 40 == 0)  // a degenerate one now and then: the test refuses it, a swallowing walk reports it
      for (int a = 0; a < 3; ++a) v[3u * b + 6 + a] = v[3u * b + a];
    t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
  }
}

TEST_F(WorldVolume, RandomWorldsMatchTheExhaustiveOracle) {
  std::mt19937 g(14103);
  struct W {
    int tris, sectorDepth;
    colltree::Split sectors, trees;
    int leafSize;
    bool map;
  };
  // Depth 63 for sectors and 32 for trees stay below the walks' room of 64 and 40, so no branch is
  // dropped and the oracle can demand a complete result.
  const W worlds[] = {{3000, 6, colltree::Split::Median, colltree::Split::Median, 4, true},
                      {1200, 63, colltree::Split::PeelLast, colltree::Split::Median, 1, false},
                      {2000, 3, colltree::Split::Median, colltree::Split::PeelLast, 1, true}};
  int reported = 0, swallowed = 0;
  for (const W& wd : worlds) {
    std::vector<float> v;
    std::vector<Tri> t;
    volume_soup(g, wd.tris, v, t);
    colltree::WorldSpec s;
    s.sectorDepth = wd.sectorDepth;
    s.sectorSplit = wd.sectors;
    s.tree.leafSize = wd.leafSize;
    s.tree.split = wd.trees;
    s.tree.maxDepth = 32;
    s.tree.map = wd.map;
    const colltree::World cw = colltree::write_world(v, t, s, alloc());
    const std::vector<Candidate> all = candidates(cw);
    std::uniform_real_distribution<float> pos(-55, 55), rad(0.5f, 25), half(0.3f, 20);
    for (int k = 0; k < 60; ++k) {
      const float c[3] = {pos(g), pos(g), pos(g) * 0.3f};
      if (k % 2 == 0) {
        const float sphere[4] = {c[0], c[1], c[2], rad(g)};
        rec() = Recorder{};
        const auto& calls = world_query(cw.world, sphere_query(sphere[0], sphere[1], sphere[2], sphere[3]));
        // The return value counts degenerate triangles that were reported, which a swallowed
        // subtree explains since the triangle test refuses them.
        swallowed += check_walk(all, sphere, nullptr, calls, sector_of);
        reported += static_cast<int>(calls.size());
      } else {
        const float h[3] = {half(g), half(g), half(g)};
        const SgBBox box{{c[0] + h[0], c[1] + h[1], c[2] + h[2]}, {c[0] - h[0], c[1] - h[1], c[2] - h[2]}};
        rec() = Recorder{};
        const auto& calls = world_query(cw.world, box_query(box));
        swallowed += check_walk(all, nullptr, &box, calls, sector_of);
        reported += static_cast<int>(calls.size());
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(reported, 1000);
  EXPECT_GT(swallowed, 5) << "degenerate triangles reported from swallowed subtrees";
}

}  // namespace colltest
