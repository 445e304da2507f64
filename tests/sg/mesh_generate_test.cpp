// Mesh generation: the material sort order, triangle lists and their vertex-disjoint reordering,
// trivial strips, the bin stripper (worked cases, facing kept over whole grids, the exhaustive
// search), the 16-bit mesh count and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "sg/sg_mesh_generate.h"
#include "sg/sg_strip.h"
#include "platform/runtime/trap.h"
#include "sg_mesh_fixture.h"

namespace {

using namespace sgtest;

// ---- Sort order ----

TEST_F(MeshGen, SortOrderPutsOpaqueFirstThenKeysThreeFourTwoOne) {
  // Both triangles of a case get the same vertices, so only the material and the four keys can
  // decide the order. The clear material has colour alpha 128.
  const GuestAddress opaque = material(), opaque2 = material(), clear = material(128);
  const GuestAddress alpha_tex = material(255, texture(0x85)), plain_tex = material(255, texture(0x02));
  struct Case {
    GuestAddress ma, mb;
    std::array<uint16_t, 4> ka, kb;
    // The expected sign of SortPolygons(first, second): +1 puts the first triangle after the
    // second, -1 before it, and 0 leaves them equal.
    int sign;
  } cases[] = {
      {opaque, opaque, {9, 9, 9, 9}, {0, 0, 0, 0}, 0},     // one material: equal whatever the keys
      {opaque, opaque2, {1, 1, 1, 1}, {1, 1, 1, 1}, 0},    // same keys and transparency: equal
      {clear, opaque, {0, 0, 0, 0}, {1, 1, 1, 1}, +1},     // see-through colour sorts last
      {alpha_tex, opaque, {0, 0, 0, 0}, {9, 9, 9, 9}, +1}, // 8888 raster (format bits 5, mip flag set)
      {plain_tex, opaque, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},  // a 565 raster is opaque
      {0, opaque, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},          // no material scores opaque
      {opaque, opaque2, {0, 0, 2, 0}, {0, 0, 1, 9}, +1},   // key 3 outweighs key 4
      {opaque, opaque2, {0, 0, 0, 2}, {9, 9, 0, 1}, +1},   // key 4 outweighs keys 2 and 1
      {opaque, opaque2, {0, 2, 0, 0}, {9, 1, 0, 0}, +1},   // key 2 outweighs key 1
      {opaque, opaque2, {1, 0, 0, 0}, {2, 0, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    SgpBuildMesh* b = build({{0, 1, 2}, {0, 1, 2}}, {c.ma, c.mb}, {c.ka, c.kb});
    // The comparator takes pointers to guest addresses, not to triangles, as a sort over an
    // address array would hand them over. A triangle record is 20 bytes, so the second starts 20
    // past the first.
    const GuestAddress t0 = b->triangles, t1 = t0 + 20;
    const int32_t r = SortPolygons(&t0, &t1);
    // Only the sign is compared with the table, because the size of a non-zero result carries no
    // meaning.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << "keys " << c.ka[0] << c.ka[1] << c.ka[2] << c.ka[3];
    // Swapping the arguments must negate the result. A sort relies on this, and without it the
    // order would depend on which pairs it happens to compare.
    EXPECT_EQ(SortPolygons(&t1, &t0), -r);
  }
}

// ---- Triangle lists ----

TEST_F(MeshGen, TriangleListWritesVertexDisjointPasses) {
  // The first pass takes {0,1,2}, skips {2,3,4} because vertex 2 is used, then takes {5,6,7} and
  // {4,8,9}. Vertex 4 is still free at that point because the skipped triangle marked nothing. The
  // second pass writes the {2,3,4} left over.
  SgpBuildMesh* b = build({{0, 1, 2}, {2, 3, 4}, {5, 6, 7}, {4, 8, 9}}, {material()});
  const uint32_t live = arena().live;
  const Header h = read(qzsg__sgpTriListMeshGenerate(b, nullptr));
  EXPECT_EQ(arena().live, live + 1);  // the header; the sort array, bit set and copy are freed
  EXPECT_EQ(h.flags, 0u);
  // The header takes the counter's value and the counter then moves on by one, so here it goes
  // from 1 to 2.
  EXPECT_EQ(h.serial, 1);
  EXPECT_EQ(*counter(), 2);
  EXPECT_EQ(h.total, 12u);
  EXPECT_EQ(h.firstMeshOffset, 0u);
  ASSERT_EQ(h.meshes.size(), 1u);
  EXPECT_EQ(h.meshes[0].indices, (std::vector<uint16_t>{0, 1, 2, 5, 6, 7, 4, 8, 9, 2, 3, 4}));
}

TEST_F(MeshGen, TriangleListGroupsByMaterialOpaqueFirst) {
  const GuestAddress clear = material(200), opaque = material();
  // The see-through material leads in build order, so the opaque mesh can come first only through
  // the sort.
  SgpBuildMesh* b = build({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}}, {clear, opaque, clear, opaque});
  const Header h = read(qzsg__sgpTriListMeshGenerate(b, nullptr));
  ASSERT_EQ(h.meshes.size(), 2u);
  EXPECT_EQ(h.meshes[0].material, opaque);
  // Within a material the build order stays: triangles 1 and 3 share no vertex, so one pass writes
  // them both in turn.
  EXPECT_EQ(h.meshes[0].indices, (std::vector<uint16_t>{3, 4, 5, 9, 10, 11}));
  EXPECT_EQ(h.meshes[1].material, clear);
  EXPECT_EQ(h.meshes[1].indices, (std::vector<uint16_t>{0, 1, 2, 6, 7, 8}));
  EXPECT_EQ(h.total, 12u);
}

TEST_F(MeshGen, SerialNumberWrapsAt65536) {
  *counter() = 65535;
  SgpBuildMesh* b = build({{0, 1, 2}}, {material()});
  EXPECT_EQ(read(qzsg__sgpTriListMeshGenerate(b, nullptr)).serial, 65535);
  // The serial number is 16 bits wide, so the header after 65535 gets 0, and the counter then
  // stands at 1.
  EXPECT_EQ(read(qzsg_SgpBuildMeshGenerateDefaultTriStrip(b, nullptr)).serial, 0);
  EXPECT_EQ(*counter(), 1);
}

// ---- Trivial strips ----

TEST_F(MeshGen, TrivialStripsOneMeshPerTriangleInBuildOrder) {
  // An opaque material sits between two see-through ones. If this generator sorted by
  // transparency, m2 would move to the front and the checks on mesh order below would fail.
  const GuestAddress m1 = material(100), m2 = material(), m3 = material(100);
  SgpBuildMesh* b = build({{0, 1, 2}, {2, 1, 3}, {4, 5, 6}}, {m1, m2, m3});
  const Header h = read(qzsg_SgpBuildMeshGenerateTrivialTriStrip(b, nullptr));
  EXPECT_EQ(h.flags, 1u);
  // Trivial strips get serial 0 and leave the counter at its starting 1, unlike the list and
  // default strip generators, which take a number from it.
  EXPECT_EQ(h.serial, 0);
  EXPECT_EQ(*counter(), 1);
  EXPECT_EQ(h.total, 9u);
  ASSERT_EQ(h.meshes.size(), 3u);
  EXPECT_EQ(h.meshes[0].indices, (std::vector<uint16_t>{0, 1, 2}));
  // This triangle shares edge 1-2 with the one before it, yet it keeps its own mesh and its own
  // index order, as nothing is joined here.
  EXPECT_EQ(h.meshes[1].indices, (std::vector<uint16_t>{2, 1, 3}));
  EXPECT_EQ(h.meshes[2].indices, (std::vector<uint16_t>{4, 5, 6}));
  EXPECT_EQ(h.meshes[0].material, m1);
  EXPECT_EQ(h.meshes[1].material, m2);
  EXPECT_EQ(h.meshes[2].material, m3);
}

// ---- The 16-bit mesh count ----

TEST_F(MeshGen, TrivialStripsRefuseMoreThan65535Triangles) {
  // The header counts meshes in 16 bits, so 65,535 is the largest count it can hold and 65,536
  // would wrap to 0.
  constexpr uint32_t kMany = 65536;
  const GuestAddress array = block(kMany * 20);
  std::memset(qz_g2h(array), 0, kMany * 20);
  // The build mesh lives on the stack over a hand-made array. Its capacity is already 65,536, so
  // raising numTriangles by one later stays inside the block.
  SgpBuildMesh b{kMany, kMany - 1, array};
  SgpMeshHeader* ok = qzsg_SgpBuildMeshGenerateTrivialTriStrip(&b, nullptr);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->numMeshes, 65535);
  sgtest::arena_free(ok);
  // Empties the error record, so that the error checked at the end can come only from the refused
  // call.
  sgtest::take_error();
  b.numTriangles = kMany;
  const uint32_t live = arena().live;
  EXPECT_EQ(qzsg_SgpBuildMeshGenerateTrivialTriStrip(&b, nullptr), nullptr);
  EXPECT_EQ(arena().live, live);
  EXPECT_TRUE(sgtest::error_is(sgtest::take_error(), 0, static_cast<uint32_t>(kSgMeshGenErrTooManyMeshes)));
}

TEST_F(MeshGen, GeneratorsRefuseMoreThan65535MaterialRuns) {
  // 65,536 materials one byte apart over zeroed memory: each sees-through (alpha 0), no texture.
  constexpr uint32_t kMany = 65536;
  // Materials overlap, one per byte, and the 8 extra bytes leave room for the fields read at the
  // last address, mats + 65535.
  const GuestAddress mats = block(kMany + 8);
  std::memset(qz_g2h(mats), 0, kMany + 8);
  const GuestAddress array = block(kMany * 20);
  for (uint32_t i = 0; i < kMany; ++i) {
    SgpBuildMeshTriangle t{};
    // All triangles use vertices 0, 1 and 2, with vertIndex[0] left at zero, so the materials
    // alone tell the runs apart.
    t.vertIndex[1] = 1;
    t.vertIndex[2] = 2;
    t.material = mats + i;
    t.matIndex = static_cast<uint16_t>(i);  // ascending: the sort finds them in order
    std::memcpy(qz_g2h(array + i * 20), &t, 20);
  }
  SgpBuildMesh build_mesh{kMany, kMany, array};
  SgpBuildMesh* b = &build_mesh;
  const uint32_t live = arena().live;
  for (SgpMeshGenerator gen : {&qzsg__sgpTriListMeshGenerate, &qzsg_SgpBuildMeshGenerateDefaultTriStrip,
                               &qzsg_SgpBuildMeshGenerateExhaustiveTriStrip}) {
    EXPECT_EQ(gen(b, nullptr), nullptr);
    EXPECT_EQ(arena().live, live);
    // The word must be zero again after a refusal too, otherwise the next generator would start
    // with strips left over from this one.
    EXPECT_EQ(strip_list_word(), 0u);
    EXPECT_TRUE(sgtest::error_is(sgtest::take_error(), 0, static_cast<uint32_t>(kSgMeshGenErrTooManyMeshes)));
  }
}

// ---- Strips: worked cases ----

struct StripCase {
  const char* name;
  std::vector<Tri> tris;
  std::vector<uint16_t> kept;     // joined strip with winding kept
  std::vector<uint16_t> ignored;  // joined strip with winding ignored
};

TEST_F(MeshGen, DefaultStripsOfWorkedCases) {
  // Strip 3,2,1,0 draws (3,2,1), which is {2,1,3} rotated, and then (2,1,0). Every second triangle
  // of a strip is turned over, so that one faces as (1,2,0), which is {0,1,2} again.
  const StripCase cases[] = {
      {"one triangle", {{4, 7, 5}}, {4, 7, 5}, {4, 7, 5}},
      {"two neighbours", {{0, 1, 2}, {2, 1, 3}}, {3, 2, 1, 0}, {3, 2, 1, 0}},
      // Same-direction shared edge: not neighbours; the second strip starts at the second-last index.
      {"same direction", {{0, 1, 2}, {1, 2, 3}}, {0, 1, 2, 1, 1, 2, 3}, {0, 1, 2, 1, 1, 2, 3}},
      // Nothing in common: last and first index between them, one more copy at an odd count.
      {"apart", {{0, 1, 2}, {3, 4, 5}}, {0, 1, 2, 2, 3, 3, 3, 4, 5}, {0, 1, 2, 2, 3, 3, 4, 5}},
  };
  for (const StripCase& c : cases) {
    const GuestAddress m = material();
    SgpBuildMesh* b = build(c.tris, {m});
    // In the "apart" case {3,4,5} starts at position 6 of the kept strip, an even place, so its
    // facing holds. Without the extra 3 it would start at position 5 and be turned over, which the
    // strip ignoring winding accepts.
    const Header kept = read(qzsg_SgpBuildMeshGenerateDefaultTriStrip(b, nullptr));
    ASSERT_EQ(kept.meshes.size(), 1u) << c.name;
    EXPECT_EQ(kept.flags, 1u);
    EXPECT_EQ(kept.meshes[0].indices, c.kept) << c.name;
    EXPECT_EQ(kept.meshes[0].material, m);
    // The total counts the joined strip, including the repeated indices that link its parts.
    EXPECT_EQ(kept.total, c.kept.size());
    const Header ignored = read(qzsg_SgpBuildMeshGenerateDefaultIgnoreWindingTriStrip(b, nullptr));
    EXPECT_EQ(ignored.meshes[0].indices, c.ignored) << c.name;
    // The same build mesh feeds all three generators, which also shows that none of them changes
    // it. On cases this small the exhaustive search ends at the same strip as the default one.
    EXPECT_EQ(read(qzsg_SgpBuildMeshGenerateExhaustiveTriStrip(b, nullptr)).meshes[0].indices, c.kept) << c.name;
    EXPECT_EQ(strip_list_word(), 0u);
  }
}

TEST_F(MeshGen, StripsOneMeshPerMaterialRun) {
  const GuestAddress clear = material(10), opaque = material();
  // The two opaque triangles are neighbours but not adjacent in the build. The sort brings them
  // together, which lets them join into the single strip 3,2,1,0.
  SgpBuildMesh* b = build({{0, 1, 2}, {5, 6, 7}, {2, 1, 3}}, {opaque, clear, opaque});
  const Header h = read(qzsg_SgpBuildMeshGenerateDefaultTriStrip(b, nullptr));
  ASSERT_EQ(h.meshes.size(), 2u);
  EXPECT_EQ(h.meshes[0].material, opaque);
  EXPECT_EQ(h.meshes[0].indices, (std::vector<uint16_t>{3, 2, 1, 0}));
  EXPECT_EQ(h.meshes[1].material, clear);
  EXPECT_EQ(h.meshes[1].indices, (std::vector<uint16_t>{5, 6, 7}));
  EXPECT_EQ(h.total, 7u);
  // The indices follow the mesh records, mesh after mesh.
  const SgpMesh* m = sg_mesh_first(qzsg_SgpBuildMeshGenerateDefaultTriStrip(b, nullptr));
  // The first mesh has four indices of 2 bytes each, so the second mesh's indices start 8 bytes
  // further on.
  EXPECT_EQ(m[1].indices, m[0].indices + 8);
  EXPECT_EQ(m[0].indices, qz_h2g(m + 2));
}

TEST_F(MeshGen, ThirdTriangleOnOneEdgeGetsAnEdgeOfItsOwn) {
  // Triangle 0 runs along the edge from 0 to 1, and both others run from 1 to 0. An edge record
  // has room for two triangles, so the third finds it full.
  SgpBuildMesh* b = build({{0, 1, 2}, {1, 0, 3}, {1, 0, 4}}, {material()});
  const auto* tris = qz_guest_ptr<const SgpBuildMeshTriangle>(b->triangles);
  // Create fills the list heads and the edge block address, and Destroy needs the same values back
  // to release everything.
  GuestAddress lists[2] = {}, edges = 0;
  GuestAddress* entries = TriStripBinEntryArrayCreate(3, lists, &edges, tris);
  ASSERT_NE(entries, nullptr);
  auto* e0 = qz_guest_ptr<TriStripBinEntry>(entries[0]);
  auto* e1 = qz_guest_ptr<TriStripBinEntry>(entries[1]);
  auto* e2 = qz_guest_ptr<TriStripBinEntry>(entries[2]);
  EXPECT_EQ(e0->neighbours, 1);
  EXPECT_EQ(e1->neighbours, 1);
  EXPECT_EQ(e2->neighbours, 0);
  EXPECT_EQ(e0->edges[0], e1->edges[0]);
  const auto* own = qz_guest_ptr<TriStripEdge>(e2->edges[0]);
  // Triangle 2 gets a fresh edge with itself as the only user, in its own direction 1 to 0. With
  // no second triangle on it, no strip can cross there.
  EXPECT_NE(e2->edges[0], e0->edges[0]);
  EXPECT_EQ(own->first, entries[2]);
  EXPECT_EQ(own->second, 0u);
  EXPECT_EQ(own->a, 1);
  EXPECT_EQ(own->b, 0);
  // The lookup asks for 1 to 0 although triangle 0 runs from 0 to 1, and still finds the shared
  // edge. Vertex 3 is not in triangle 0, so the next lookup gives null.
  EXPECT_EQ(qzsg_TriStripGetTriEdge(e0, 1, 0), qz_guest_ptr<TriStripEdge>(e0->edges[0]));
  EXPECT_EQ(qzsg_TriStripGetTriEdge(e0, 1, 3), nullptr);
  TriStripBinEntryArrayDestroy(3, lists, edges, entries);
  EXPECT_EQ(lists[0], 0u);
  EXPECT_EQ(lists[1], 0u);
}

// ---- Strips keep every triangle and its facing ----

TEST_F(MeshGen, StripsKeepEveryTriangleAndItsFacing) {
  struct Gen {
    const char* name;
    SgpMeshGenerator fn;
  } gens[] = {
      {"default", &qzsg_SgpBuildMeshGenerateDefaultTriStrip},
      {"preprocess", &qzsg_SgpBuildMeshGeneratePreprocessTriStrip},
      {"exhaustive", &qzsg_SgpBuildMeshGenerateExhaustiveTriStrip},
  };
  // Grids, a fan around one vertex and a grid with a hole (neighbours missing).
  std::vector<std::vector<Tri>> shapes = {grid(1, 1), grid(3, 2), grid(5, 5), grid(8, 1)};
  // The fan is closed: the last triangle returns to vertex 1, so each one has a neighbour on both
  // sides and there is no natural end to start from.
  shapes.push_back({{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 1}});
  std::vector<Tri> holed = grid(4, 4);
  holed.erase(holed.begin() + 10, holed.begin() + 12);
  shapes.push_back(holed);
  for (const Gen& gen : gens) {
    for (const std::vector<Tri>& shape : shapes) {
      SgpBuildMesh* b = build(shape, {material()});
      const uint32_t live = arena().live;
      SgpMeshHeader* header = gen.fn(b, nullptr);
      ASSERT_NE(header, nullptr) << gen.name;
      const Header h = read(header);
      ASSERT_EQ(h.meshes.size(), 1u);
      // The strip is decoded back into triangles and compared as a whole list, so a triangle that
      // is lost, drawn twice or turned over makes the test fail.
      const std::vector<Tri> drawn = strip_triangles(h.meshes[0].indices);
      EXPECT_EQ(drawn, canonical(shape)) << gen.name << ", " << shape.size() << " triangles";
      // Only the header stays; every temporary is freed.
      EXPECT_EQ(arena().live, live + 1) << gen.name;
      EXPECT_EQ(arena().bad_frees, 0u);
    }
  }
}

TEST_F(MeshGen, StripsIgnoringWindingStillDrawEveryTriangle) {
  const std::vector<Tri> shape = grid(4, 3);
  SgpBuildMesh* b = build(shape, {material()});
  for (SgpMeshGenerator gen : {&qzsg_SgpBuildMeshGenerateDefaultIgnoreWindingTriStrip,
                               &qzsg_SgpBuildMeshGeneratePreprocessIgnoreWindingTriStrip,
                               &qzsg_SgpBuildMeshGenerateExhaustiveIgnoreWindingTriStrip}) {
    const Header h = read(gen(b, nullptr));
    // Facing may be lost: compare the vertex sets.
    auto unordered = [](std::vector<Tri> tris) {
      // Sorting inside each triangle drops its winding, so {2,1,3} and {3,1,2} both become
      // {1,2,3}. Sorting the list afterwards drops the drawing order.
      for (Tri& t : tris) std::sort(t.begin(), t.end());
      std::sort(tris.begin(), tris.end());
      return tris;
    };
    EXPECT_EQ(unordered(strip_triangles(h.meshes[0].indices)), unordered(shape));
  }
}

// Meshes with repeated vertices, duplicate triangles and edges shared by more than two triangles.
TEST_F(MeshGen, StripsDrawEveryTriangleOfTangledMeshes) {
  std::vector<std::vector<Tri>> shapes = {
      // A strip grown through the degenerate (1,0,1) once lost (1,0,3).
      {{3, 1, 5}, {3, 0, 1}, {1, 0, 1}, {1, 0, 3}},
      {{0, 1, 2}, {0, 1, 2}, {2, 1, 0}, {1, 1, 1}, {2, 1, 3}},
  };
  // The fixed seed gives the same 200 random shapes on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    // The unsigned product wraps at 32 bits by design. The result comes from the upper bits, which
    // vary better than the low ones in this kind of generator, and lies in 0 to 32767.
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 200; ++round) {
    // Up to 30 triangles draw on only 3 to 14 vertices, which makes repeated vertices, duplicates
    // and crowded edges common.
    const uint32_t n = 1 + next() % 30, range = 3 + next() % 12;
    std::vector<Tri> tris;
    for (uint32_t i = 0; i < n; ++i)
      tris.push_back({uint16_t(next() % range), uint16_t(next() % range), uint16_t(next() % range)});
    shapes.push_back(tris);
  }
  for (const std::vector<Tri>& shape : shapes) {
    // Triangles with a repeated vertex cover no area and may vanish in a strip, so they are left
    // out of what must be drawn. Duplicates stay and must be drawn as often as they occur.
    std::vector<Tri> proper;
    for (const Tri& t : shape)
      if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) proper.push_back(t);
    SgpBuildMesh* b = build(shape, {material()});
    for (SgpMeshGenerator gen : {&qzsg_SgpBuildMeshGenerateDefaultTriStrip, &qzsg_SgpBuildMeshGeneratePreprocessTriStrip,
                                 &qzsg_SgpBuildMeshGenerateExhaustiveTriStrip}) {
      SgpMeshHeader* h = gen(b, nullptr);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(strip_triangles(read(h).meshes[0].indices), canonical(proper)) << shape.size() << " triangles";
      // Each header is released at once, or the several hundred made by this loop would pile up in
      // the arena.
      sgtest::arena_free(h);
    }
  }
}

// ---- The optimiser and the strip method ----

SgpBuildMesh* g_seen_mesh = nullptr;
void* g_seen_data = nullptr;
// Used as a strip method that fails: it keeps what the optimiser passed and returns null. A plain
// function pointer cannot carry state, hence the globals.
SgpMeshHeader* refusing_generator(SgpBuildMesh* b, void* data) {
  g_seen_mesh = b;
  g_seen_data = data;
  return nullptr;
}

TEST_F(MeshGen, OptimiseGivesTheSharedEmptyHeaderForNoTriangles) {
  SgpBuildMesh* b = qzsg__sgpBuildMeshCreate(4);
  // The array's address is taken first, because b must not be read once the optimiser has consumed
  // it.
  void* array = qz_g2h(b->triangles);
  // The mesh has room for four triangles but holds none, and it is the count that selects the
  // shared header.
  EXPECT_EQ(qzsg__sgpMeshOptimise(b, 1), qz_guest_ptr<SgpMeshHeader>(kSgEmptyMeshHeader));
  EXPECT_TRUE(freed(array));  // the build mesh went, with its triangle array
  EXPECT_EQ(qzsg__sgpMeshOptimise(nullptr, 0), nullptr);
}

TEST_F(MeshGen, OptimiseBuildsListsOrStripsAndConsumesTheBuildMesh) {
  ASSERT_EQ(qzsg_SgpMeshSetTriStripMethod(nullptr, nullptr), 1);
  // Both start at 1, so the checks below show that the call really wrote them, including the zero
  // for data.
  GuestAddress gen = 1, data = 1;
  ASSERT_EQ(qzsg_SgpMeshGetTriStripMethod(&gen, &data), 1);
  EXPECT_EQ(gen, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_SgpBuildMeshGenerateDefaultTriStrip), "ppp"));
  EXPECT_EQ(data, 0u);
  EXPECT_EQ(qzsg_SgpMeshGetTriStripMethod(nullptr, nullptr), 1);

  const GuestAddress m = material();
  SgpBuildMesh* first = build({{0, 1, 2}, {2, 1, 3}}, {m});
  void* first_array = qz_g2h(first->triangles);
  SgpMeshHeader* strips = qzsg__sgpMeshOptimise(first, 1);
  EXPECT_TRUE(freed(first_array));
  ASSERT_NE(strips, nullptr);
  EXPECT_EQ(read(strips).flags, kSgMeshTriStrip);
  EXPECT_EQ(read(strips).meshes[0].indices, (std::vector<uint16_t>{3, 2, 1, 0}));
  SgpBuildMesh* second = build({{0, 1, 2}, {2, 1, 3}}, {m});
  void* second_array = qz_g2h(second->triangles);
  // The second argument selects the result: 1 gave strips above and 0 gives a plain list, which
  // keeps the two triangles as built.
  SgpMeshHeader* list = qzsg__sgpMeshOptimise(second, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(freed(second_array));
  EXPECT_EQ(read(list).flags, kSgMeshTriList);
  EXPECT_EQ(read(list).meshes[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

TEST_F(MeshGen, OptimiseLeavesTheBuildMeshToTheCallerWhenTheGeneratorFails) {
  // The method keeps its data as a guest address, so the pointer has to come from guest memory to
  // survive the trip there and back.
  void* data = qz_g2h(block(4));
  ASSERT_EQ(qzsg_SgpMeshSetTriStripMethod(&refusing_generator, data), 1);
  GuestAddress stored = 0;
  qzsg_SgpMeshGetTriStripMethod(nullptr, &stored);
  EXPECT_EQ(stored, qz_h2g(data));
  SgpBuildMesh* b = build({{0, 1, 2}}, {material()});
  const uint32_t live = arena().live;
  EXPECT_EQ(qzsg__sgpMeshOptimise(b, 1), nullptr);
  EXPECT_EQ(g_seen_mesh, b);
  EXPECT_EQ(g_seen_data, data);
  EXPECT_EQ(arena().live, live);
  // Ownership passes to the optimiser only on success. After a failure the build mesh is intact
  // and the caller still has to destroy it.
  EXPECT_EQ(b->numTriangles, 1u);
  EXPECT_EQ(qzsg__sgpBuildMeshDestroy(b), 1);
}

// A zero strip generator word (an executable whose data names none) stops the run in order at
// the optimiser's call, instead of a call of address 0.
TEST_F(MeshGen, OptimiseWithAZeroStripGeneratorWordStopsInOrder) {
  SgpBuildMesh* b = build({{0, 1, 2}}, {material()});
  const GuestAddress was = qz_guest_read32(kSgStripMethodGenerator);
  // The statement runs in a child process, so its write of zero never reaches this one. That is
  // why the word still holds its old value afterwards and b can still be destroyed here.
  EXPECT_EXIT(
      {
        qz_guest_write32(kSgStripMethodGenerator, 0);
        qzsg__sgpMeshOptimise(b, 1);
      },
      ::testing::ExitedWithCode(kPendingStopExitCode),
      "^qzpc: stopped at a call of guest function word 0 \\(no function set\\) from [^\n]* \\(exit code 4\\)\n");
  EXPECT_EQ(qz_guest_read32(kSgStripMethodGenerator), was);
  EXPECT_EQ(qzsg__sgpBuildMeshDestroy(b), 1);
}

// ---- Allocation failures ----

TEST_F(MeshGen, AllocationFailuresFreeEverythingAndGiveNull) {
  const GuestAddress m1 = material(), m2 = material(50);
  std::vector<Tri> tris = grid(3, 2);
  std::vector<GuestAddress> mats(tris.size(), m1);
  // The grid's 12 triangles plus this separate one in a second material make 13 triangles in two
  // runs, so the sort, the strip joining and the second mesh are all covered.
  tris.push_back({20, 21, 22});
  mats.push_back(m2);
  SgpBuildMesh* b = build(tris, mats);
  for (SgpMeshGenerator gen : {&qzsg_SgpBuildMeshGenerateDefaultTriStrip, &qzsg_SgpBuildMeshGeneratePreprocessTriStrip,
                               &qzsg_SgpBuildMeshGenerateExhaustiveTriStrip, &qzsg__sgpTriListMeshGenerate,
                               &qzsg_SgpBuildMeshGenerateTrivialTriStrip}) {
    int failures = 0;
    // Lets k allocations succeed and fails the next one, raising k until the generator gets
    // through. Each allocation it makes therefore fails once, and the loop ends at the first
    // success.
    for (int64_t k = 0;; ++k) {
      const uint32_t live = arena().live;
      arena().fail_after = k;
      SgpMeshHeader* h = gen(b, nullptr);
      arena().fail_after = -1;
      EXPECT_EQ(strip_list_word(), 0u);
      EXPECT_EQ(arena().bad_frees, 0u);
      if (h) {
        EXPECT_EQ(arena().live, live + 1);
        // Trivial strips give one mesh for each of the 13 triangles, the others one for each
        // material.
        EXPECT_EQ(read(h).meshes.size(), gen == &qzsg_SgpBuildMeshGenerateTrivialTriStrip ? 13u : 2u);
        break;
      }
      ++failures;
      EXPECT_EQ(arena().live, live) << "allocation " << k;
      EXPECT_TRUE(sgtest::error_is(sgtest::take_error(), 0, static_cast<uint32_t>(kSgErrNoMemory)));
    }
    // Guards against an empty test: a generator that succeeded at k = 0 would have shown nothing
    // about failures.
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
