// The world line query through the world entry: the one-sided test and its tolerance, trees and
// maps, sectors without trees, the nearest-first order, stops, and brute force over random worlds.
#include <map>
#include <random>
#include <set>

#include "coll_fixture.h"

namespace colltest {

using colltree::Tri;

// One front-facing unit triangle in the plane z = h (normal +z), vertices 3 a triangle.
inline void add_tri(std::vector<float>& v, std::vector<Tri>& t, float x, float y, float h) {
  // The base index has to be taken before the vertices are appended. Indices are 16 bits wide, so
  // one vertex list can serve at most 65536 vertices; the largest world here, 3000 triangles, uses
  // 9000.
  const uint16_t b = static_cast<uint16_t>(v.size() / 3);
  v.insert(v.end(), {x, y, h, x + 1, y, h, x, y + 1, h});
  t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
}

class WorldLine : public Coll {
 protected:
  // Depth 0 leaves the world undivided, so the tests may take leaves[0] as the sector holding all
  // triangles.
  colltree::World one_sector(const std::vector<float>& v, const std::vector<Tri>& t, colltree::Options o = {}) {
    colltree::WorldSpec s;
    s.sectorDepth = 0;
    s.tree = o;
    return colltree::write_world(v, t, s, alloc());
  }
};

TEST_F(WorldLine, OneSidedTestAndItsToleranceAtTheEnd) {
  std::vector<float> v;
  std::vector<Tri> t;
  add_tri(v, t, 0, 0, 0);
  const GuestAddress w = one_sector(v, t).world;
  struct Case {
    float s[3], e[3];
    int hits;
    float distance;
  };
  // Distances are fractions of the segment. Ending at z = 0.000005 puts the plane at 1 / 0.999995
  // = 1.000005, slightly past the end but accepted; ending at 0.0001 puts it at 1.0001, which is
  // refused.
  const Case cases[] = {
      {{0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 1, 0.5f},         // against the normal
      {{0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, 0, 0},            // from behind
      {{0.25f, 0.25f, 1}, {0.25f, 0.25f, 1}, 0, 0},             // start equal to end
      {{0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, 1, 1.0f},          // ending on the triangle
      {{0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.000005f}, 1, 1.000005f},
      {{0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.0001f}, 0, 0},
      {{2, 2, 1}, {2, 2, -1}, 0, 0},                            // beside it
  };
  for (const Case& c : cases) {
    rec().calls.clear();
    const auto& calls = world_line(w, c.s, c.e);
    ASSERT_EQ(static_cast<int>(calls.size()), c.hits) << c.e[2];
    if (c.hits) {
      EXPECT_NEAR(calls[0].distance, c.distance, 1e-6);
      EXPECT_EQ(calls[0].hit.index, 0);
      EXPECT_FLOAT_EQ(calls[0].hit.normal.z, 1.0f);
      EXPECT_EQ(calls[0].hit.normal.x, 0.0f);
    }
  }
  // The last case recorded no call, so element 0 belongs to this new query.
  EXPECT_FLOAT_EQ(world_line(w, cases[3].s, cases[3].e)[0].distance, 1.0f);
}

// The callback must get the caller's own query and the sector's own vertices, not copies, so
// pointers are compared. Vertices take 12 bytes each, hence the offsets 12 and 24, and the point
// is vertex 0, at x = 0 although the segment runs at x = 0.25.
TEST_F(WorldLine, HandsTheQuerySectorRecordAndDataOver) {
  std::vector<float> v;
  std::vector<Tri> t;
  add_tri(v, t, 0, 0, 0);
  const colltree::World cw = one_sector(v, t);
  const float s[3] = {0.25f, 0.5f, 2}, e[3] = {0.25f, 0.5f, -2};
  CollQuery* q = line(s, e);
  const GuestAddress cb = cb_world();
  on_guest_stack([&] { func_00464020(cw.world, q, cb, static_cast<int32_t>(data_)); });
  ASSERT_EQ(rec().calls.size(), 1u);
  const Call& c = rec().calls[0];
  EXPECT_EQ(c.query, q);
  EXPECT_EQ(c.sector, qz_g2h(cw.leaves[0].sector));
  EXPECT_EQ(c.data, qz_g2h(data_));
  const GuestAddress verts = qz_guest_ptr<SgpWorldSector>(cw.leaves[0].sector)->vertices;
  EXPECT_EQ(c.hit.vertices[0], verts);
  EXPECT_EQ(c.hit.vertices[1], verts + 12);
  EXPECT_EQ(c.hit.vertices[2], verts + 24);
  EXPECT_EQ(c.hit.point.x, 0.0f);
  EXPECT_NEAR(c.distance, 0.5f, 1e-7);
}

// The segment would hit if it were run as a line, so an empty record shows that the type alone
// prevented the search. The entry still returns the world it was given.
TEST_F(WorldLine, TypesWithoutAWorldWorkerCallNothing) {
  std::vector<float> v;
  std::vector<Tri> t;
  add_tri(v, t, 0, 0, 0);
  const GuestAddress w = one_sector(v, t).world;
  const float s[3] = {0.25f, 0.25f, 1}, e[3] = {0.25f, 0.25f, -1};
  for (int32_t type : {0, 2, 6, 7, -1}) {
    CollQuery* q = line(s, e);
    q->type = type;
    int32_t r = 0;
    const GuestAddress cb = cb_world();
    on_guest_stack([&] { r = func_00464020(w, q, cb, 0); });
    EXPECT_EQ(static_cast<GuestAddress>(r), w) << type;
  }
  EXPECT_TRUE(rec().calls.empty());
}

TEST_F(WorldLine, SectorsWithoutTreesOrWithoutThePluginReportNothing) {
  std::vector<float> v;
  std::vector<Tri> t;
  add_tri(v, t, 0, 0, 0);
  add_tri(v, t, 5, 0, 0);
  colltree::WorldSpec s;
  s.sectorDepth = 1;
  s.trees = false;
  const GuestAddress w = colltree::write_world(v, t, s, alloc()).world;
  const float a[3] = {0.25f, 0.25f, 1}, b[3] = {0.25f, 0.25f, -1};
  EXPECT_TRUE(world_line(w, a, b).empty());
  // With trees but the plug-in not attached (offset 0) no word of the sector is taken as a tree.
  s.trees = true;
  const GuestAddress w2 = colltree::write_world(v, t, s, alloc()).world;
  // This offset lives in guest memory, outside the world just written, so it must be put back
  // before the last query. The check in between is an EXPECT, which lets the test go on to the
  // restoring line even when it fails.
  qz_guest_write32(kCollSectorPluginOffset, 0);
  EXPECT_TRUE(world_line(w2, a, b).empty());
  qz_guest_write32(kCollSectorPluginOffset, kSectorTreeOffset);
  // The same world and segment now give a hit, which shows that the missing offset caused the
  // empty result.
  EXPECT_EQ(world_line(w2, a, b).size(), 1u);
}

TEST_F(WorldLine, NodelessTreesAreOneLeafIncludingACountOf255) {
  // Counts of 256 and more cover the count's low byte (the reference's count is 8 bits).
  for (int n : {200, 255, 256, 300}) {
    rec().calls.clear();
    std::vector<float> v;
    std::vector<Tri> t;
    for (int i = 0; i < n; ++i) add_tri(v, t, 0, 0, static_cast<float>(i) * 0.01f);
    colltree::Options o;
    // A leaf size above the largest count keeps the tree from splitting, and without a map the
    // leaf position is the triangle index itself.
    o.leafSize = 400;
    o.map = false;
    const colltree::World cw = one_sector(v, t, o);
    const auto* tree = qz_guest_ptr<CollTree>(qz_guest_read32(cw.leaves[0].sector + kSectorTreeOffset));
    ASSERT_EQ(tree->numNodes, 0);
    const float s[3] = {0.25f, 0.25f, 10}, e[3] = {0.25f, 0.25f, -1};
    const auto& calls = world_line(cw.world, s, e);
    ASSERT_EQ(static_cast<int>(calls.size()), n % 256);
    // The segment comes down from z = 10, so triangle 0 at z = 0 is the farthest hit, yet it is
    // reported first.
    for (int i = 0; i < n % 256; ++i) EXPECT_EQ(calls[i].hit.index, i);  // leaf order, not by distance
  }
}

TEST_F(WorldLine, AMappedLeafReportsTheMappedTriangle) {
  std::vector<float> v;
  std::vector<Tri> t;
  add_tri(v, t, 4, 0, 0);
  add_tri(v, t, 0, 0, 0);
  add_tri(v, t, 2, 0, 0);
  colltree::Options o;
  o.leafSize = 1;
  const colltree::World cw = one_sector(v, t, o);
  const float s[3] = {2.25f, 0.25f, 1}, e[3] = {2.25f, 0.25f, -1};
  const auto& calls = world_line(cw.world, s, e);
  ASSERT_EQ(calls.size(), 1u);
  const int idx = calls[0].hit.index;
  // The hit's index counts within the sector, whose order may differ from the input; source leads
  // back to the input triangle, the third one at x = 2. The vertex and point checks confirm that
  // the geometry matches the index.
  EXPECT_EQ(cw.leaves[0].source[idx], 2);
  EXPECT_FLOAT_EQ(qz_guest_ptr<float>(calls[0].hit.vertices[0])[0], 2.0f);
  EXPECT_FLOAT_EQ(calls[0].hit.point.x, 2.0f);
}

TEST_F(WorldLine, AZeroResultStopsTheWholeSearch) {
  std::vector<float> v;
  std::vector<Tri> t;
  // The triangles are stacked at z = 0 to 15 and shifted by at most 0.03 in x, so one vertical
  // segment at (0.3, 0.3) crosses all 16.
  for (int i = 0; i < 16; ++i) add_tri(v, t, static_cast<float>(i % 4) * 0.01f, 0, static_cast<float>(i));
  colltree::WorldSpec s;
  // Small leaves under a divided world make the stop pass through leaf, tree and sector levels. A
  // stop that ended just the current leaf would let further calls through.
  s.sectorDepth = 2;
  s.tree.leafSize = 2;
  const GuestAddress w = colltree::write_world(v, t, s, alloc()).world;
  const float a[3] = {0.3f, 0.3f, 20}, b[3] = {0.3f, 0.3f, -1};
  // The unstopped count comes first, to show that the single call below is due to the stop.
  EXPECT_EQ(world_line(w, a, b).size(), 16u);
  rec() = Recorder{};
  rec().stopAt = 0;
  EXPECT_EQ(world_line(w, a, b).size(), 1u);
}

TEST_F(WorldLine, ASegmentInTheSplittingPlaneReachesBothSectors) {
  // Triangles facing +z, one reaching x <= 0 and one x >= 0, both touching the plane x = 0 that
  // splits them; the segment runs down that plane.
  std::vector<float> v2 = {-1, 0, 0, 0, 0, 0, 0, 1, 0, /**/ 0, 0, 0.5f, 1, 0, 0.5f, 0, 1, 0.5f};
  std::vector<Tri> t2 = {{0, 1, 2}, {3, 4, 5}};
  colltree::WorldSpec s;
  s.sectorDepth = 1;
  const colltree::World cw2 = colltree::write_world(v2, t2, s, alloc());
  const auto* p2 = qz_guest_ptr<SgpPlaneSector>(qz_guest_ptr<SgpWorld>(cw2.world)->rootSector);
  // These checks make sure that the split really lies at x = 0 with no gap or overlap; otherwise
  // the segment would not lie in the splitting plane and the test would prove nothing.
  ASSERT_EQ(p2->type, 0);
  ASSERT_FLOAT_EQ(p2->leftValue, 0.0f);
  ASSERT_FLOAT_EQ(p2->rightValue, 0.0f);
  const float a[3] = {0, 0.25f, 8}, b[3] = {0, 0.25f, -1};
  const auto& calls = world_line(cw2.world, a, b);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].sector, calls[1].sector);
}

TEST_F(WorldLine, HitsOfTheNearerSectorComeFirst) {
  std::vector<float> v;
  std::vector<Tri> t;
  // Near the start (large z) and far; within each sector a leaf of triangles in leaf order.
  for (int i = 0; i < 6; ++i) add_tri(v, t, static_cast<float>(i % 3) * 0.01f, 0, i < 3 ? 10.0f + i : 1.0f + i);
  colltree::WorldSpec s;
  s.sectorDepth = 1;
  s.tree.leafSize = 8;
  const colltree::World cw = colltree::write_world(v, t, s, alloc());
  {
    // A segment from above (z 20 to 0): the sector of z >= 10 first.
    const float a[3] = {0.3f, 0.3f, 20}, b[3] = {0.3f, 0.3f, 0};
    const auto& calls = world_line(cw.world, a, b);
    ASSERT_EQ(calls.size(), 6u);
    // Only the grouping by sector is checked, since within a leaf the hits follow leaf order and
    // not distance.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(calls[i].sector, calls[0].sector);
    for (int i = 3; i < 6; ++i) EXPECT_NE(calls[i].sector, calls[0].sector);
    for (int i = 0; i < 3; ++i) EXPECT_GT(calls[i].hit.point.z, 9.0f);
  }
}

// Random worlds against the double reference: the reported (sector, triangle) sets are equal and
// the distances agree.
void random_soup(std::mt19937& g, int n, std::vector<float>& v, std::vector<Tri>& t) {
  std::uniform_real_distribution<float> pos(-50, 50), off(-3, 3);
  for (int i = 0; i < n; ++i) {
    const float c[3] = {pos(g), pos(g), pos(g)};
    const uint16_t b = static_cast<uint16_t>(v.size() / 3);
    for (int k = 0; k < 3; ++k) v.insert(v.end(), {c[0] + off(g), c[1] + off(g), c[2] + off(g)});
    t.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
  }
}

TEST_F(WorldLine, RandomSegmentsMatchBruteForce) {
  std::mt19937 g(75);
  struct W {
    int tris, sectorDepth, leafSize;
    colltree::Split sectors, trees;
    bool map;
  };
  // The three shapes differ in where depth is allowed: moderate in both, up to 63 levels of
  // sectors, and up to 32 levels inside the trees. Leaf sizes of 1 and 4 and trees with and
  // without maps are mixed in.
  const W worlds[] = {{3000, 6, 4, colltree::Split::Median, colltree::Split::Median, true},
                      {1500, 63, 1, colltree::Split::PeelLast, colltree::Split::Median, false},
                      {2000, 3, 1, colltree::Split::Median, colltree::Split::PeelLast, true}};
  int checked = 0, hits = 0;
  for (const W& wd : worlds) {
    std::vector<float> v;
    std::vector<Tri> t;
    random_soup(g, wd.tris, v, t);
    colltree::WorldSpec s;
    s.sectorDepth = wd.sectorDepth;
    s.sectorSplit = wd.sectors;
    s.tree.leafSize = wd.leafSize;
    s.tree.split = wd.trees;
    s.tree.maxDepth = 32;
    s.tree.map = wd.map;
    const colltree::World cw = colltree::write_world(v, t, s, alloc());
    std::uniform_real_distribution<float> pos(-60, 60);
    for (int k = 0; k < 340; ++k) {
      const float a[3] = {pos(g), pos(g), pos(g)}, b[3] = {pos(g), pos(g), pos(g)};
      const double sa[3] = {a[0], a[1], a[2]}, sb[3] = {b[0], b[1], b[2]};
      // Triangle numbers restart in each sector, so a hit is identified by sector address and
      // index together.
      std::set<std::pair<GuestAddress, int>> want;
      std::map<std::pair<GuestAddress, int>, double> dist;
      bool borderline = false;
      for (const auto& leaf : cw.leaves) {
        const auto* sec = qz_guest_ptr<SgpWorldSector>(leaf.sector);
        const auto* tris = qz_guest_ptr<SgpWorldTriangle>(sec->triangles);
        const float* vs = qz_guest_ptr<float>(sec->vertices);
        for (int i = 0; i < sec->numTriangles; ++i) {
          const Ref r = reference(sa, sb, vs + 3 * tris[i].vertex[0], vs + 3 * tris[i].vertex[1],
                                  vs + 3 * tris[i].vertex[2]);
          // One near-border triangle disqualifies the whole segment, because single and double
          // precision could disagree on it and the sets would then differ without an error.
          if (r.margin < 1e-3) borderline = true;
          // Both insertions belong to the if, joined by the comma operator. Splitting them into
          // two statements without braces would record a distance for misses too.
          if (r.hit) want.insert({leaf.sector, i}), dist[{leaf.sector, i}] = r.t;
        }
      }
      if (borderline) continue;
      rec() = Recorder{};
      const auto& calls = world_line(cw.world, a, b);
      std::set<std::pair<GuestAddress, int>> got;
      for (const Call& c : calls) {
        const std::pair<GuestAddress, int> key{qz_h2g(c.sector), c.hit.index};
        // Insertion fails for a key already present, which catches a triangle reported twice;
        // comparing the sets alone would hide that.
        EXPECT_TRUE(got.insert(key).second) << "reported twice";
        // The lookup is guarded because dist[key] would add a distance of 0 for an unexpected hit.
        // Such a hit is reported by the set comparison below.
        if (dist.count(key)) {
          EXPECT_NEAR(c.distance, dist[key], 1e-5);
        }
      }
      EXPECT_EQ(got, want) << "segment " << k;
      ++checked;
      hits += static_cast<int>(want.size());
    }
  }
  // Of the 3 x 340 = 1020 segments, more than 700 must survive the borderline skip, and they must
  // bring over 100 hits, so that agreement is not just empty sets matching.
  EXPECT_GT(checked, 700);
  EXPECT_GT(hits, 100);
}

}  // namespace colltest
