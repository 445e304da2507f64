// The polygon-adjacency stripper: neighbours regardless of winding, the default cost, the quick
// method's tie rule, the tunnel search's length limit, the strip output index by index, a property
// over random meshes (every triangle once, with its facing), the optimiser's road and allocation
// failures.
#include <gtest/gtest.h>

#include <random>

#include "sg/sg_tristrip.h"
#include "sg_mesh_fixture.h"

namespace {

using namespace sgtest;

enum class Method { Quick, Tunnel };

class TriStrip : public MeshGen {
 protected:
  // The generator's settings record (and the tunnel's parameters) in guest memory.
  static GuestAddress settings(Method m, uint32_t ignoreWinding, uint32_t limit = 8, float factor = 1.0f,
                               GuestAddress cost = 0) {
    const GuestAddress s = block(sizeof(SgpTriStripSettings));
    SgpTriStripSettings& r = *qz_guest_ptr<SgpTriStripSettings>(s);
    r.ignoreWinding = ignoreWinding;
    if (m == Method::Quick) {
      r.method = sg_host_fn(&qzsg_SgpTriStripMeshQuick, "ppp");
      r.methodData = 0;
    } else {
      const GuestAddress p = block(sizeof(SgpTriStripTunnelParam));
      *qz_guest_ptr<SgpTriStripTunnelParam>(p) =
          SgpTriStripTunnelParam{factor, limit, cost ? cost : sg_host_fn(&qzsg_SgpTriStripDefaultCost, "ipip"), 0};
      r.method = sg_host_fn(&qzsg_SgpTriStripMeshTunnel, "ppp");
      r.methodData = p;
    }
    return s;
  }
  static SgpMeshHeader* generate(SgpBuildMesh* b, GuestAddress s) {
    return qzsg_SgpBuildMeshGenerateTriStrip(b, qz_g2h(s));
  }
  // A strip mesh of the triangles (one material), through build-mesh triangles.
  static SgpTriStripMesh* strip_mesh(const std::vector<Tri>& tris) {
    SgpBuildMesh* b = build(tris, {material()});
    std::vector<GuestAddress> addrs;
    for (uint32_t i = 0; i < tris.size(); ++i) addrs.push_back(b->triangles + 20 * i);
    return _sgpTriStripMeshCreate(addrs.data(), static_cast<uint32_t>(addrs.size()));
  }
  static SgpTriStripPolygon* poly(SgpTriStripMesh* m, uint32_t i) {
    return reinterpret_cast<SgpTriStripPolygon*>(m + 1) + i;
  }
  static SgpTriStripEdge* edge(SgpTriStripPolygon* p, int j) { return qz_guest_ptr<SgpTriStripEdge>(p->edges[j]); }
  // Writes the mesh's strips into a fresh index area and returns them.
  static std::vector<uint16_t> output(SgpTriStripMesh* m, uint32_t ignoreWinding) {
    const GuestAddress area = block(12 * m->numPolygons);
    SgpMesh record{area, 0, 0};
    EXPECT_EQ(_sgpTriStripMeshCreateOutput(m, &record, ignoreWinding), &record);
    const uint16_t* ix = qz_guest_ptr<const uint16_t>(area);
    return std::vector<uint16_t>(ix, ix + record.numIndices);
  }
};

// ---- Strip mesh ----

TEST_F(TriStrip, NeighboursShareAnEdgeWhateverTheirWinding) {
  // (0,1,2) and (0,1,3) run over (0,1) in the same direction; (2,1,0) repeats the first's vertices;
  // (1,0,4) is a third polygon on the edge.
  SgpTriStripMesh* m = strip_mesh({{0, 1, 2}, {0, 1, 3}, {2, 1, 0}, {1, 0, 4}});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->numPolygons, 4u);
  SgpTriStripEdge* shared = edge(poly(m, 0), 0);
  EXPECT_EQ(poly(m, 1)->edges[0], poly(m, 0)->edges[0]);
  EXPECT_EQ(shared->poly1, qz_h2g(poly(m, 0)));
  EXPECT_EQ(shared->poly2, qz_h2g(poly(m, 1)));
  EXPECT_EQ(shared->vert1, 0);
  EXPECT_EQ(shared->vert2, 1);
  // The repeat shares nothing with the first (all three vertices in common) and makes edges of its
  // own; the fourth finds the first's (0,1) taken and shares the repeat's (1,0).
  EXPECT_NE(poly(m, 2)->edges[1], poly(m, 0)->edges[0]);
  EXPECT_EQ(edge(poly(m, 2), 1)->poly2, qz_h2g(poly(m, 3)));
  // Every polygon starts in the end list with a test frame of 0 and no strip edge.
  uint32_t ends = 0;
  for (GuestAddress l = m->endList.next; l != qz_h2g(&m->endList); l = qz_guest_ptr<SgpTriStripLink>(l)->next) ++ends;
  EXPECT_EQ(ends, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(poly(m, i)->testFrame, 0u);
    EXPECT_EQ(poly(m, i)->numEdges, 3u);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(edge(poly(m, i), j)->strip, 0u);
  }
  sg_free(m);
}

// ---- Cost ----

TEST_F(TriStrip, DefaultCostOfStripsAndFans) {
  // Strips marked by hand along consecutive polygons.
  auto cost_of = [&](const std::vector<Tri>& tris) {
    SgpTriStripMesh* m = strip_mesh(tris);
    for (uint32_t i = 0; i + 1 < tris.size(); ++i)
      for (int j = 0; j < 3; ++j)
        if (SgpTriStripEdge* e = edge(poly(m, i), j); e->poly2 == qz_h2g(poly(m, i + 1))) e->strip = 1;
    const uint32_t c = qzsg_SgpTriStripDefaultCost(poly(m, 0), 77, nullptr);
    for (uint32_t i = 0; i < tris.size(); ++i) EXPECT_EQ(poly(m, i)->testFrame, 77u) << i;
    sg_free(m);
    return c;
  };
  EXPECT_EQ(cost_of({{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}), 40000u);                          // three polygons
  EXPECT_EQ(cost_of({{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}, {4, 5, 6}}), 40000u);   // zig-zag: run stays 0
  EXPECT_EQ(cost_of({{9, 1, 2}, {9, 2, 3}, {9, 3, 4}, {9, 4, 5}}), 50001u);               // a fan window
  EXPECT_EQ(cost_of({{9, 1, 2}, {9, 2, 3}, {9, 3, 4}, {9, 4, 5}, {9, 5, 6}}), 60001u);
  // A fan window then a zig-zag window: run grows past 1.
  EXPECT_EQ(cost_of({{9, 1, 2}, {9, 2, 3}, {9, 3, 4}, {3, 4, 5}, {3, 5, 6}, {5, 6, 7}}), 50002u);
}

// ---- Quick ----

TEST_F(TriStrip, QuickTrialsThatTieKeepTheLowestDirection) {
  // A (0,1,2) meets B across (0,1); B goes on to C across (1,3) or to D across (0,3). Both trials
  // from A across (0,1) are three polygons long: direction 0 (pivot 0) wins over direction 3 (pivot 1).
  SgpTriStripMesh* m = strip_mesh({{0, 1, 2}, {1, 0, 3}, {1, 3, 4}, {3, 0, 5}});
  ASSERT_EQ(qzsg_SgpTriStripMeshQuick(m, nullptr), m);
  SgpTriStripPolygon* b = poly(m, 1);
  EXPECT_EQ(edge(poly(m, 0), 0)->strip, 1u);
  EXPECT_EQ(edge(b, 2)->strip, 1u);  // B = (1,0,3): edge 2 (3,1) leads to C
  EXPECT_EQ(edge(b, 1)->strip, 0u);  // edge 1 (0,3) to D stays a plain edge
  sg_free(m);
}

TEST_F(TriStrip, QuickTheEdgeTwoTrialTurnsOnTheLowerVertexOfItsEdge) {
  // A (0,1,2) meets only B (0,3,2), across its edge 2, (2,0). B leaves by the edge without the
  // pivot: pivot 0, the lower vertex (direction 2), leads over (3,2) to C (2,3,4) and on to
  // E (4,3,5), four polygons; pivot 2 (direction 5) leads over (0,3) to D (3,0,6), three.
  SgpTriStripMesh* m = strip_mesh({{0, 1, 2}, {0, 3, 2}, {2, 3, 4}, {4, 3, 5}, {3, 0, 6}});
  ASSERT_EQ(qzsg_SgpTriStripMeshQuick(m, nullptr), m);
  SgpTriStripPolygon* b = poly(m, 1);
  EXPECT_EQ(edge(poly(m, 0), 2)->strip, 1u);
  EXPECT_EQ(edge(b, 1)->strip, 1u);          // (3,2) to C
  EXPECT_EQ(edge(b, 0)->strip, 0u);          // (0,3) to D stays a plain edge
  EXPECT_EQ(edge(poly(m, 2), 1)->strip, 1u);  // C's (3,4) to E
  sg_free(m);
}

// ---- Tunnel ----

TEST_F(TriStrip, TunnelLimitZeroLeavesTheMeshAndOneOrTwoRunOnePassThatJoinsNeighbouringEnds) {
  const std::vector<Tri> row = {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}};
  static int calls;
  calls = 0;
  uint32_t (*probe)(SgpTriStripPolygon*, uint32_t, void*) = [](SgpTriStripPolygon* p, uint32_t f, void* d) {
    ++calls;
    return qzsg_SgpTriStripDefaultCost(p, f, d);
  };
  const GuestAddress cost = sg_host_fn(probe, "ipip");
  for (uint32_t limit : {0u, 1u, 4u}) {
    SgpTriStripMesh* m = strip_mesh(row);
    SgpTriStripTunnelParam p{1.0f, limit, cost, 0};
    calls = 0;
    ASSERT_EQ(qzsg_SgpTriStripMeshTunnel(m, &p), m);
    uint32_t strips = 0;
    for (GuestAddress l = m->edgeList.next; l != qz_h2g(&m->edgeList); l = qz_guest_ptr<SgpTriStripLink>(l)->next)
      strips += qz_guest_ptr<SgpTriStripEdge>(l)->strip;
    if (limit == 0) {
      EXPECT_EQ(strips, 0u);
    } else {
      EXPECT_GT(strips, 0u) << limit;
      for (uint32_t i = 0; i < row.size(); ++i) {
        uint32_t n = 0;
        for (int j = 0; j < 3; ++j) n += edge(poly(m, i), j)->strip;
        EXPECT_LE(n, 2u) << limit;
      }
    }
    // Paths of one edge are accepted without costing them.
    if (limit <= 1) {
      EXPECT_EQ(calls, 0) << limit;
    }
    sg_free(m);
  }
  // A centre (0,1,2) with three neighbours: the first pass joins two of them through the centre and
  // leaves the third an end beside a centre that has two strip edges. Only a second pass (paths of
  // two edges) looks past the centre and costs the swap: a limit of 2 stops after the first, as 1 does.
  for (uint32_t limit : {1u, 2u, 3u}) {
    SgpTriStripMesh* m = strip_mesh({{0, 1, 2}, {1, 0, 3}, {2, 1, 4}, {0, 2, 5}});
    SgpTriStripTunnelParam p{1.0f, limit, cost, 0};
    calls = 0;
    ASSERT_EQ(qzsg_SgpTriStripMeshTunnel(m, &p), m);
    uint32_t centre = 0;
    for (int j = 0; j < 3; ++j) centre += edge(poly(m, 0), j)->strip;
    EXPECT_EQ(centre, 2u) << limit;
    if (limit < 3) {
      EXPECT_EQ(calls, 0) << limit;
    } else {
      EXPECT_GT(calls, 0) << limit;
    }
    sg_free(m);
  }
}

// ---- Output ----

TEST_F(TriStrip, OutputOfOneTriangleIsItsVerticesInOrder) {
  for (uint32_t ignore : {0u, 1u}) {
    SgpTriStripMesh* m = strip_mesh({{4, 7, 5}});
    qzsg_SgpTriStripMeshQuick(m, nullptr);
    EXPECT_EQ(output(m, ignore), (std::vector<uint16_t>{4, 7, 5})) << ignore;
    sg_free(m);
  }
}

TEST_F(TriStrip, NeighboursOfDisagreeingWindingFormOneStrip) {
  // (0,1,2) and (1,2,3) run over (1,2) in the same direction.
  for (uint32_t ignore : {0u, 1u}) {
    SgpTriStripMesh* m = strip_mesh({{0, 1, 2}, {1, 2, 3}});
    qzsg_SgpTriStripMeshQuick(m, nullptr);
    EXPECT_EQ(edge(poly(m, 0), 1)->strip, 1u);
    const std::vector<uint16_t> got = output(m, ignore);
    if (ignore) {
      // One facing is lost; no index repeats.
      EXPECT_EQ(got, (std::vector<uint16_t>{3, 2, 1, 0}));
    } else {
      // Repeated indices turn each triangle to its own facing.
      EXPECT_EQ(got, (std::vector<uint16_t>{3, 3, 2, 1, 2, 2, 1, 0}));
      EXPECT_EQ(strip_triangles(got), canonical({{0, 1, 2}, {1, 2, 3}}));
    }
    sg_free(m);
  }
}

TEST_F(TriStrip, IgnoringWindingRepeatsIndicesOnlyAtTurnsAndJoins) {
  // A grid's strips through the quick method: with winding ignored the output is shorter or equal,
  // and every index repeat sits at a turn or a join (two of the same in a row only between strips).
  const std::vector<Tri> tris = grid(4, 3);
  SgpTriStripMesh* kept = strip_mesh(tris);
  SgpTriStripMesh* loose = strip_mesh(tris);
  qzsg_SgpTriStripMeshQuick(kept, nullptr);
  qzsg_SgpTriStripMeshQuick(loose, nullptr);
  const std::vector<uint16_t> a = output(kept, 0), b = output(loose, 1);
  EXPECT_LE(b.size(), a.size());
  std::vector<Tri> drawn;
  for (size_t i = 0; i + 2 < b.size(); ++i) {
    Tri t{b[i], b[i + 1], b[i + 2]};
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    std::sort(t.begin(), t.end());
    drawn.push_back(t);
  }
  std::vector<Tri> want = tris;
  for (Tri& t : want) std::sort(t.begin(), t.end());
  std::sort(drawn.begin(), drawn.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(drawn, want);
  sg_free(kept);
  sg_free(loose);
}

// ---- The generator ----

TEST_F(TriStrip, GeneratorWritesOneStripMeshPerRunWithItsCount) {
  const GuestAddress m1 = material(), m2 = material(50);
  std::vector<Tri> tris = grid(3, 2);
  std::vector<GuestAddress> mats(tris.size(), m1);
  tris.push_back({20, 21, 22});
  mats.push_back(m2);
  tris.push_back({5, 5, 6});  // a repeated vertex: dropped
  mats.push_back(m1);
  for (Method method : {Method::Quick, Method::Tunnel})
    for (uint32_t ignore : {0u, 1u}) {
      SgpBuildMesh* b = build(tris, mats);
      const GuestAddress s = settings(method, ignore);
      const uint32_t live = arena().live;
      SgpMeshHeader* h = generate(b, s);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(arena().live, live + 1);  // the header alone
      const Header r = read(h);
      EXPECT_EQ(r.flags, 1u);
      EXPECT_EQ(r.serial, 0u);
      ASSERT_EQ(r.meshes.size(), 2u);
      EXPECT_EQ(r.meshes[0].material, m1);  // opaque first
      EXPECT_EQ(r.meshes[1].material, m2);
      EXPECT_EQ(r.total, r.meshes[0].indices.size() + r.meshes[1].indices.size());
      EXPECT_EQ(r.meshes[1].indices, (std::vector<uint16_t>{20, 21, 22}));
      // The header was shrunk to what it holds; the index areas follow the records back to back.
      EXPECT_EQ(arena().sizes.back(), 16u + 2 * 12 + r.total * 2);
      const SgpMesh* rec = sg_mesh_first(h);
      EXPECT_EQ(rec[0].indices, qz_h2g(rec + 2));
      EXPECT_EQ(rec[1].indices, rec[0].indices + rec[0].numIndices * 2);
      if (!ignore) {
        std::vector<Tri> want(tris.begin(), tris.begin() + 12);
        EXPECT_EQ(strip_triangles(r.meshes[0].indices), canonical(want));
      }
      sg_free(h);
      qzsg__sgpBuildMeshDestroy(b);
    }
}

TEST_F(TriStrip, EveryTriangleOnceWithItsFacingOnRandomMeshes) {
  std::mt19937 rng(65);
  const GuestAddress m1 = material(), m2 = material(100);
  for (int round = 0; round < 1000; ++round) {
    const uint16_t vertices = static_cast<uint16_t>(4 + rng() % 12);
    const uint32_t count = 1 + rng() % 24;
    std::vector<Tri> tris;
    std::vector<GuestAddress> mats;
    std::vector<Tri> want[2];
    for (uint32_t i = 0; i < count; ++i) {
      Tri t{static_cast<uint16_t>(rng() % vertices), static_cast<uint16_t>(rng() % vertices),
            static_cast<uint16_t>(rng() % vertices)};
      const int k = rng() % 4 == 0 ? 1 : 0;
      tris.push_back(t);
      mats.push_back(k ? m2 : m1);
      if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) want[k].push_back(t);
    }
    const Method method = round % 2 ? Method::Tunnel : Method::Quick;
    SgpBuildMesh* b = build(tris, mats);
    SgpMeshHeader* h = generate(b, settings(method, 0, 1 + round % 6, 0.5f + (round % 3)));
    ASSERT_NE(h, nullptr) << round;
    const Header r = read(h);
    size_t at = 0;
    for (int k = 0; k < 2; ++k) {
      if (want[k].empty()) continue;
      ASSERT_LT(at, r.meshes.size()) << round;
      EXPECT_EQ(strip_triangles(r.meshes[at].indices), canonical(want[k])) << "round " << round << " run " << k;
      EXPECT_LE(r.meshes[at].indices.size(), want[k].size() * 6) << round;
      ++at;
    }
    EXPECT_EQ(at, r.meshes.size()) << round;
    sg_free(h);
    qzsg__sgpBuildMeshDestroy(b);
    if (HasFailure()) break;
  }
}

TEST_F(TriStrip, TheOptimiserRunsItFromTheStripMethod) {
  const GuestAddress s = settings(Method::Quick, 0);
  ASSERT_EQ(qzsg_SgpMeshSetTriStripMethod(&qzsg_SgpBuildMeshGenerateTriStrip, qz_g2h(s)), 1);
  GuestAddress gen = 0, data = 0;
  qzsg_SgpMeshGetTriStripMethod(&gen, &data);
  EXPECT_EQ(data, s);
  const std::vector<Tri> tris = grid(2, 2);
  SgpMeshHeader* h = qzsg__sgpMeshOptimise(build(tris, {material()}), 1);
  ASSERT_NE(h, nullptr);
  const Header r = read(h);
  EXPECT_EQ(r.flags, 1u);
  ASSERT_EQ(r.meshes.size(), 1u);
  EXPECT_EQ(strip_triangles(r.meshes[0].indices), canonical(tris));
  sg_free(h);
  qzsg_SgpMeshSetTriStripMethod(nullptr, nullptr);
}

TEST_F(TriStrip, AllocationFailuresFreeEverythingAndGiveNull) {
  const GuestAddress m1 = material(), m2 = material(50);
  std::vector<Tri> tris = grid(3, 2);
  std::vector<GuestAddress> mats(tris.size(), m1);
  tris.push_back({20, 21, 22});
  mats.push_back(m2);
  SgpBuildMesh* b = build(tris, mats);
  for (Method method : {Method::Quick, Method::Tunnel}) {
    const GuestAddress s = settings(method, 0);
    int failures = 0;
    for (int64_t k = 0;; ++k) {
      const uint32_t live = arena().live;
      arena().fail_after = k;
      SgpMeshHeader* h = generate(b, s);
      const bool exhausted = arena().fail_after > 0;
      arena().fail_after = -1;
      EXPECT_EQ(arena().bad_frees, 0u);
      if (h) {
        EXPECT_EQ(arena().live, live + 1);
        EXPECT_EQ(read(h).meshes.size(), 2u);
        sg_free(h);
        // The shrink of the header is the last allocation: one that fails keeps the larger block.
        if (exhausted) break;
        continue;
      }
      ++failures;
      EXPECT_EQ(arena().live, live) << "allocation " << k;
      EXPECT_TRUE(error_is(take_error(), 0, static_cast<uint32_t>(kSgErrNoMemory))) << k;  // the allocator's own, kept first
    }
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
