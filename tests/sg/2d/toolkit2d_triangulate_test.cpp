// The polygon triangulator: exact index buffers of the cases the game's order fixes, the side and
// triangle classes, a property test over random simple polygons, deep splits on a console-thread
// stack, refused outlines and failed allocations.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "small_stack.h"
#include "toolkit2d_fixture.h"

namespace t2dtest {
namespace {

constexpr uint32_t kSentinel = 0xEEEEEEEEu;
using Points = std::vector<std::pair<float, float>>;

struct Result {
  uint32_t count;
  std::vector<uint32_t> indices;  // the buffer up to the first untouched word
};

class Triangulator : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    // Blocks of 512 nodes and polygons: the arena does not reuse what emptied blocks give back.
    qz_guest_write32(kTriVertexEntriesPerBlockWord, 512);
    qz_guest_write32(kTriPolygonEntriesPerBlockWord, 512);
    ASSERT_EQ(open(camera_), 1);
    words_ = sg_malloc_guest(4, 0);
  }
  // A packed subpath of the points, the first repeated at the end, in one reused block.
  GuestAddress subpath(const Points& pts) {
    const uint32_t bytes = uint32_t(pts.size() + 1) * sizeof(PathNode2d);
    if (bytes > nodeBytes_) {
      sg_free_guest(nodes_);
      nodes_ = sg_malloc_guest(bytes, 0);
      nodeBytes_ = bytes;
    }
    if (!record_) {
      record_ = func_004ac570();
      func_004ac710(record_);
    }
    auto* n = qz_guest_ptr<PathNode2d>(nodes_);
    for (size_t i = 0; i <= pts.size(); ++i) {
      const auto& p = pts[i % pts.size()];
      n[i] = PathNode2d{i ? 1 : 0, p.first, p.second, 0, 0, 0};
    }
    Path2d* r = qz_guest_ptr<Path2d>(record_);
    r->nodes = 0;  // the block is the test's
    r->nodeCount = int32_t(pts.size() + 1);
    r->nodes = nodes_;
    return record_;
  }
  Result run(const Points& pts) {
    const GuestAddress r = subpath(pts);
    const uint32_t room = 3 * uint32_t(pts.size()) + 3;
    if (room > bufferWords_) {
      sg_free_guest(buffer_);
      buffer_ = sg_malloc_guest(4 * room, 0);
      bufferWords_ = room;
    }
    auto* b = qz_guest_ptr<uint32_t>(buffer_);
    for (uint32_t i = 0; i < room; ++i) b[i] = kSentinel;
    qz_guest_write32(words_, kSentinel);
    EXPECT_EQ(func_004b0fa0(qz_g2h(r), words_, buffer_), r);
    Result res{qz_guest_read32(words_), {}};
    for (uint32_t i = 0; i < room && b[i] != kSentinel; ++i) res.indices.push_back(b[i]);
    return res;
  }
  void TearDown() override {
    if (record_) {
      qz_guest_ptr<Path2d>(record_)->nodes = 0;
      func_004ac390(qz_g2h(record_));
    }
    Toolkit::TearDown();
  }
  QzpcEeFloatModeScope mode_;
  GuestAddress words_ = 0, nodes_ = 0, buffer_ = 0, record_ = 0;
  uint32_t nodeBytes_ = 0, bufferWords_ = 0;
};

TEST_F(Triangulator, TheGamesOrderOfOutput) {
  struct Case {
    const char* name;
    Points pts;
    uint32_t count;
    std::vector<uint32_t> indices;
  } cases[] = {
      {"triangle", {{0, 0}, {4, 0}, {0, 4}}, 1, {2, 0, 1}},
      {"convex quadrilateral", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 2, {3, 1, 2, 1, 3, 0}},
      {"concave pentagon", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, 3, {0, 3, 4, 3, 1, 2, 1, 3, 0}},
      {"four collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0, {}},
      {"three collinear", {{0, 0}, {1, 1}, {2, 2}}, 1, {2, 0, 1}},
      {"clockwise square", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, 0, {}},
      {"two corners", {{0, 0}, {4, 0}}, 0, {}},
      // Corner 0's triangle holds vertices 3 and 5 at the same distance 4 from the chord 7-1:
      // the split runs to 3, the first met after vertex 1.
      {"equal distances",
       {{0, -10}, {10, 0}, {10, 10}, {3, -4}, {0, 5}, {-3, -4}, {-10, 10}, {-10, 0}},
       6,
       {5, 7, 0, 7, 5, 6, 5, 0, 4, 4, 0, 3, 3, 1, 2, 1, 3, 0}},
      // With vertex 5 deeper, the split runs to 5.
      {"the farthest",
       {{0, -10}, {10, 0}, {10, 10}, {3, -4}, {0, 5}, {-3, -5}, {-10, 10}, {-10, 0}},
       6,
       {5, 7, 0, 7, 5, 6, 0, 4, 5, 4, 0, 3, 3, 1, 2, 1, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.pts);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.indices, c.indices);
  }
  // Every node and polygon went back to its list.
  EXPECT_EQ(used(kToolkit2dState + offsetof(Toolkit2dState, triVertexList)), 0);
  EXPECT_EQ(used(kToolkit2dState + offsetof(Toolkit2dState, triPolygonList)), 0);
}

TEST_F(Triangulator, SideAndTriangleClasses) {
  const GuestAddress r = subpath({{0, 0}, {4, 0}, {0, 4}, {2, 0}, {6, 0}, {1, 1}, {2, 2}});
  const GuestAddress P = func_004b0df0(qz_g2h(r));
  ASSERT_NE(P, 0u);
  auto* p = qz_guest_ptr<Sgt2dTriPolygon>(P);
  ASSERT_EQ(p->vertexCount, 7);
  // The nodes by vertex index: the ring head is the last, its next the first.
  std::vector<void*> node(7);
  GuestAddress n = qz_guest_ptr<Sgt2dTriVertex>(p->ring)->next;
  for (int i = 0; i < 7; ++i, n = qz_guest_ptr<Sgt2dTriVertex>(n)->next) {
    ASSERT_EQ(qz_guest_ptr<Sgt2dTriVertex>(n)->index, i);
    node[i] = qz_g2h(n);
  }
  struct Side {
    int32_t a, b, c, cls;
  } sides[] = {{2, 0, 1, kSideLeft}, {2, 1, 0, kSideRight}, {3, 0, 1, kSideOn}, {4, 0, 1, kSideOn},
               {5, 0, 0, kSideOn}};
  for (const Side& s : sides) EXPECT_EQ(func_004b0430(qz_g2h(P), s.a, node[s.b], node[s.c]), s.cls) << s.a;
  struct Tri {
    int32_t p, cls;
  } tris[] = {{5, kTriInside}, {3, kTriOnLine}, {4, kTriOnLine}, {6, kTriOnLine}};
  // (0, 0), (4, 0), (0, 4): (1, 1) inside; (2, 0) on an edge; (6, 0) on an edge's extension;
  // (2, 2) on the hypotenuse.
  for (const Tri& t : tris) EXPECT_EQ(func_004b0560(qz_g2h(P), t.p, node[0], node[1], 2), t.cls) << t.p;
  const GuestAddress outside = subpath({{0, 0}, {4, 0}, {0, 4}, {5, 5}});
  const GuestAddress Q = func_004b0df0(qz_g2h(outside));
  GuestAddress q0 = qz_guest_ptr<Sgt2dTriVertex>(qz_guest_ptr<Sgt2dTriPolygon>(Q)->ring)->next;
  GuestAddress q1 = qz_guest_ptr<Sgt2dTriVertex>(q0)->next;
  EXPECT_EQ(func_004b0560(qz_g2h(Q), 3, qz_g2h(q0), qz_g2h(q1), 2), kTriOutside);
  EXPECT_EQ(func_004b0360(P), 1);
  EXPECT_EQ(func_004b0360(Q), 1);
  EXPECT_EQ(used(kToolkit2dState + offsetof(Toolkit2dState, triVertexList)), 0);
}

TEST_F(Triangulator, ASplitDividesTheRingBetweenTwoPolygons) {
  const GuestAddress r = subpath({{0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 1}});
  const GuestAddress P = func_004b0df0(qz_g2h(r));
  auto* p = qz_guest_ptr<Sgt2dTriPolygon>(P);
  auto at = [](GuestAddress n) { return qz_guest_ptr<Sgt2dTriVertex>(n); };
  const GuestAddress v1 = at(at(p->ring)->next)->next, v3 = at(at(v1)->next)->next;
  const GuestAddress Q = func_004b08c0(P, v1, v3);
  ASSERT_NE(Q, 0u);
  auto ring = [&](GuestAddress poly) {
    std::vector<int32_t> r;
    const GuestAddress head = qz_guest_ptr<Sgt2dTriPolygon>(poly)->ring;
    GuestAddress n = head;
    do r.push_back(at(n)->index), n = at(n)->next;
    while (n != head);
    return r;
  };
  EXPECT_EQ(ring(P), (std::vector<int32_t>{3, 1, 2}));  // head: the copy of 3
  EXPECT_EQ(ring(Q), (std::vector<int32_t>{1, 3, 4, 0}));  // head: the copy of 1
  EXPECT_EQ(p->vertexCount + qz_guest_ptr<Sgt2dTriPolygon>(Q)->vertexCount, 5 + 2);
  EXPECT_EQ(qz_guest_ptr<Sgt2dTriPolygon>(Q)->vertices, p->vertices);
  qz_guest_ptr<Sgt2dTriPolygon>(Q)->vertices = 0;
  func_004b0360(Q);
  func_004b0360(P);
}

double area2(const Points& p, uint32_t a, uint32_t b, uint32_t c) {
  return (double(p[b].first) - p[a].first) * (double(p[c].second) - p[a].second) -
         (double(p[c].first) - p[a].first) * (double(p[b].second) - p[a].second);
}

// A star-shaped polygon: corners at increasing angles around the origin, no two more than half a
// turn apart, so the origin sees every edge from its left: simple and counter-clockwise.
Points random_polygon(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> angle(0, 2 * M_PI), radius(1, 100);
  std::vector<double> a(n);
  for (bool ok = false; !ok;) {
    for (double& x : a) x = angle(rng);
    std::sort(a.begin(), a.end());
    ok = a.front() + 2 * M_PI - a.back() < 0.9 * M_PI;
    for (int i = 1; i < n; ++i) ok = ok && a[i] - a[i - 1] < 0.9 * M_PI;
  }
  Points p;
  for (double t : a) {
    const double r = radius(rng);
    p.emplace_back(float(r * std::cos(t)), float(r * std::sin(t)));
  }
  return p;
}

TEST_F(Triangulator, RandomSimplePolygonsGiveNMinusTwoCounterClockwiseTrianglesCoveringThem) {
  std::mt19937 rng(79);
  std::uniform_int_distribution<int> corners(3, 200);
  // One record held in each list keeps its first block, which then serves every run.
  void* node = sg_free_list_entry_alloc(qz_g2h(t2d().triVertexList), kTriHint);
  void* polygon = sg_free_list_entry_alloc(qz_g2h(t2d().triPolygonList), kTriHint);
  for (int round = 0; round < 2000; ++round) {
    const Points p = random_polygon(rng, corners(rng));
    const int n = int(p.size());
    const Result r = run(p);
    ASSERT_EQ(r.count, uint32_t(n - 2)) << round;
    ASSERT_EQ(r.indices.size(), size_t(3 * (n - 2))) << round;
    double whole = 0, sum = 0;
    for (int i = 0; i < n; ++i) whole += area2(p, 0, uint32_t(i), uint32_t((i + 1) % n));
    for (size_t t = 0; t < r.indices.size(); t += 3) {
      const double a = area2(p, r.indices[t], r.indices[t + 1], r.indices[t + 2]);
      ASSERT_GT(a, 0.0) << round << " triangle " << t / 3;
      sum += a;
    }
    ASSERT_NEAR(sum / whole, 1.0, 1e-4) << round;
  }
  sg_free_list_entry_free(qz_g2h(t2d().triVertexList), node);
  sg_free_list_entry_free(qz_g2h(t2d().triPolygonList), polygon);
}

// A band wound three times around the origin: out along the outer edge, back along the inner.
Points spiral(int corners) {
  Points p;
  const int half = corners / 2;
  const double turns = 6 * M_PI;
  for (int i = 0; i < half; ++i) {
    const double t = turns * i / (half - 1), r = 5 + t + 3;
    p.emplace_back(float(r * std::cos(t)), float(r * std::sin(t)));
  }
  for (int i = half - 1; i >= 0; --i) {
    const double t = turns * i / (half - 1), r = 5 + t;
    p.emplace_back(float(r * std::cos(t)), float(r * std::sin(t)));
  }
  return p;
}

TEST_F(Triangulator, AFourThousandCornerSpiralCompletesOnAFileWorkersStack) {
  const Points p = spiral(4000);
  Result r{};
  on_small_stack([&] { r = run(p); });
  EXPECT_EQ(r.count, 3998u);
  double whole = 0, sum = 0;
  for (size_t i = 0; i < p.size(); ++i) whole += area2(p, 0, uint32_t(i), uint32_t((i + 1) % p.size()));
  for (size_t t = 0; t + 2 < r.indices.size(); t += 3) sum += area2(p, r.indices[t], r.indices[t + 1], r.indices[t + 2]);
  EXPECT_NEAR(sum / whole, 1.0, 1e-4);
}

TEST_F(Triangulator, OutlinesPastTheScratchAreRefusedWithOneLine) {
  Points p;
  for (int i = 0; i < 5000; ++i) {
    const double t = 2 * M_PI * i / 5000;
    p.emplace_back(float(100 * std::cos(t)), float(100 * std::sin(t)));
  }
  testing::internal::CaptureStderr();
  const Result r = run(p);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.count, 0u);
  EXPECT_TRUE(r.indices.empty());
  EXPECT_EQ(err, "2d shapes: an outline of 5000 corners passes 4096; it is not filled\n");
  // 4,096 corners still triangulate.
  p.resize(4096);
  EXPECT_EQ(run(p).count, 4094u);
}

TEST_F(Triangulator, AFailedAllocationGivesNoTriangles) {
  const Points pts = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
  // Takes every free entry of a list but `keep`, so that the run's further records need blocks.
  auto hold_all_but = [](GuestAddress handle, int keep, std::vector<std::pair<GuestAddress, void*>>& held) {
    arena().fail_after = 0;
    std::vector<void*> taken;
    while (void* e = sg_free_list_entry_alloc(qz_g2h(handle), kTriHint)) taken.push_back(e);
    arena().fail_after = -1;
    for (int i = 0; i < keep && !taken.empty(); ++i) {
      sg_free_list_entry_free(qz_g2h(handle), taken.back());
      taken.pop_back();
    }
    for (void* e : taken) held.emplace_back(handle, e);
  };
  struct Case {
    const char* name;
    int freeNodes, freePolygons;  // -1: all free
    int64_t failAfter;            // engine allocations that succeed first (-1: all)
    uint32_t count;
  } cases[] = {{"the polygon", -1, 0, 0, 0},
               {"the vertex array", -1, -1, 0, 0},
               {"a node of the build", 0, -1, 1, 0},
               {"a copy of a split", 5, -1, 1, 0},
               {"a polygon of a split", -1, 1, 1, 0},
               {"none", 5, 1, -1, 3}};
  ASSERT_EQ(run(pts).count, 3u);  // sizes the test's own blocks first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<GuestAddress, void*>> held;
    if (c.freeNodes >= 0) hold_all_but(t2d().triVertexList, c.freeNodes, held);
    if (c.freePolygons >= 0) hold_all_but(t2d().triPolygonList, c.freePolygons, held);
    arena().fail_after = c.failAfter;
    const Result r = run(pts);
    arena().fail_after = -1;
    EXPECT_EQ(r.count, c.count);
    if (c.count) {
      EXPECT_EQ(r.indices, (std::vector<uint32_t>{0, 3, 4, 3, 1, 2, 1, 3, 0}));
    }
    // Every record the run took went back.
    const int nodes = used(kToolkit2dState + offsetof(Toolkit2dState, triVertexList));
    const int polygons = used(kToolkit2dState + offsetof(Toolkit2dState, triPolygonList));
    int heldNodes = 0;
    for (auto& [handle, e] : held) heldNodes += handle == t2d().triVertexList;
    EXPECT_EQ(nodes, heldNodes);
    EXPECT_EQ(polygons, int(held.size()) - heldNodes);
    for (auto& [handle, e] : held) sg_free_list_entry_free(qz_g2h(handle), e);
  }
}

}  // namespace
}  // namespace t2dtest
