// Shape fill and stroke geometry. The builders' callers belong to the 2D object system's shapes,
// which are not built yet: these tests call the builders directly on a geometry they create; the
// fill triangulates with the toolkit's polygon triangulator.
#include <vector>

#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "toolkit2d_fixture.h"

namespace t2dtest {

constexpr int32_t kMaterialAt = 0x940, kGeometryAt = 0x950;
constexpr uint32_t kShapeFormat = 0x6F;

class Shapes : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    ASSERT_EQ(open(camera_), 1);
    std::memset(qz_g2h(kSgEmptyMeshHeader), 0, sizeof(SgpMeshHeader));
    *qz_guest_ptr<SgPluginRegistry>(kSgMaterialRegistry) = SgPluginRegistry{28, 28, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgGeometryRegistry) =
        SgPluginRegistry{kSgGeometryRecordSize, kSgGeometryRecordSize, 0, 0, 0, 0};
    qzsg_SgpMaterialSetFreeListCreateParams(8, 1);
    ASSERT_NE(qzsg__sgpMaterialOpen(globals(), kMaterialAt, 4), nullptr);
    ASSERT_NE(qzsg__sgpGeometryOpen(globals(), kGeometryAt, 4), nullptr);
    qz_guest_write32(kFillColourWord, 0x44332211);
    qz_guest_write32(kStrokeColourWord, 0x88776655);
    cursors_ = sg_malloc_guest(8, 0);
    qz_guest_write32(cursors_, 0);
    qz_guest_write32(cursors_ + 4, 0);
    brush_ = func_004a5470();
  }
  void TearDown() override {
    for (SgpGeometry* g : geometries_) qzsg_SgpGeometryDestroy(g);
    for (GuestAddress p : paths_) func_004ac390(qz_g2h(p));
    if (brush_) func_004a5540(qz_g2h(brush_));
    sg_free_guest(cursors_);
    qzsg__sgpGeometryClose(globals(), kGeometryAt, 4);
    qzsg__sgpMaterialClose(globals(), kMaterialAt, 4);
    Toolkit::TearDown();
  }
  Brush2d* brush() { return qz_guest_ptr<Brush2d>(brush_); }
  SgpGeometry* geometry(int32_t v, int32_t t) {
    SgpGeometry* g = qzsg_SgpGeometryCreate(v, t, kShapeFormat);
    EXPECT_NE(g, nullptr);
    geometries_.push_back(g);
    // Markers show what a build leaves alone.
    for (int32_t i = 0; i < 2 * v; ++i) qz_guest_ptr<float>(g->texCoords[0])[i] = -7.0f;
    return g;
  }
  // A closed outline through the points (the close adds the first point again when needed).
  GuestAddress outline(const std::vector<std::pair<float, float>>& pts, GuestAddress onto = 0) {
    const GuestAddress p = onto ? onto : func_004ac570();
    if (!onto) paths_.push_back(p);
    func_004ab200(qz_g2h(p), pts[0].first, pts[0].second);
    for (size_t i = 1; i < pts.size(); ++i) func_004ab2c0(qz_g2h(p), pts[i].first, pts[i].second);
    func_004ab6a0(qz_g2h(p));
    return p;
  }
  GuestAddress fill(GuestAddress path, SgpGeometry* g) {
    return func_004a6630(path, brush(), qz_h2g(g), cursors_, cursors_ + 4);
  }
  GuestAddress stroke(GuestAddress path, SgpGeometry* g) {
    return func_004ace80(path, brush(), qz_h2g(g), cursors_, cursors_ + 4);
  }
  uint32_t vcursor() const { return qz_guest_read32(cursors_); }
  uint32_t tcursor() const { return qz_guest_read32(cursors_ + 4); }
  static const float* vertex(SgpGeometry* g, int i) {
    return qz_guest_ptr<float>(sg_geometry_morph_target(g, 0)->verts) + 3 * i;
  }
  static const uint8_t* colour(SgpGeometry* g, int i) { return qz_guest_ptr<uint8_t>(g->preLitLum) + 4 * i; }
  static const float* uv(SgpGeometry* g, int i) { return qz_guest_ptr<float>(g->texCoords[0]) + 2 * i; }
  static std::vector<int> tri(SgpGeometry* g, int k) {
    const SgpTriangle& t = sg_geometry_triangles(g)[k];
    return {t.vertIndex[0], t.vertIndex[1], t.vertIndex[2]};
  }
  static std::vector<int> bytes(const uint8_t* c) { return {c[0], c[1], c[2], c[3]}; }
  // A packed record of the given nodes.
  GuestAddress packed(const std::vector<PathNode2d>& nodes, float inset = 0.0f) {
    const GuestAddress p = func_004ac570();
    paths_.push_back(p);
    func_004ac710(p);
    auto* r = qz_guest_ptr<Path2d>(p);
    r->nodes = sg_malloc_guest(uint32_t(nodes.size() * sizeof(PathNode2d)), 0);
    if (!nodes.empty()) std::memcpy(qz_g2h(r->nodes), nodes.data(), nodes.size() * sizeof(PathNode2d));
    r->nodeCount = int32_t(nodes.size());
    r->inset = inset;
    return p;
  }

  GuestAddress cursors_ = 0, brush_ = 0;
  std::vector<SgpGeometry*> geometries_;
  std::vector<GuestAddress> paths_;
  QzpcEeFloatModeScope mode_;
};

TEST_F(Shapes, ASquareFillSpreadsTheEdgesOverItsBox) {
  const uint8_t c0[4] = {10, 20, 30, 40}, c1[4] = {110, 120, 130, 140}, c2[4] = {200, 210, 220, 230},
                c3[4] = {1, 2, 3, 4};
  func_004a5dd0(brush_, c0, c1, c2, c3);
  brush()->flags |= kBrush2dShaded;
  const GuestAddress p = outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  SgpGeometry* g = geometry(5, 2);
  EXPECT_EQ(fill(p, g), p);
  EXPECT_EQ(vcursor(), 5u);
  EXPECT_EQ(tcursor(), 2u);
  EXPECT_EQ(bytes(colour(g, 0)), bytes(c0));
  EXPECT_EQ(bytes(colour(g, 1)), bytes(c1));
  EXPECT_EQ(bytes(colour(g, 2)), bytes(c2));
  EXPECT_EQ(bytes(colour(g, 3)), bytes(c3));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(vertex(g, i)[2], t2d().flatDepth);
  EXPECT_EQ(vertex(g, 2)[0], 10.0f);
  EXPECT_EQ(vertex(g, 2)[1], 10.0f);
  // The triangulator's order for a convex quadrilateral.
  EXPECT_EQ(tri(g, 0), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(tri(g, 1), (std::vector<int>{1, 3, 0}));
  // No texture: no texture coordinates.
  EXPECT_EQ(uv(g, 0)[0], -7.0f);
  // The material carries the shaded colour word and lives on in the geometry.
  ASSERT_NE(brush()->material, 0u);
  const SgpMaterial* m = qz_guest_ptr<SgpMaterial>(brush()->material);
  EXPECT_EQ(bytes(m->colour), (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(qzsg_SgpGeometryTriangleGetMaterial(g, &sg_geometry_triangles(g)[1]), m);
  EXPECT_EQ(m->refCount, 2);  // the brush's and the geometry's
}

TEST_F(Shapes, TrianglesPerOutlineAndCursorsMoveByTheTotals) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> pts;
    int32_t vertices, triangles;
  } cases[] = {{"triangle", {{0, 0}, {4, 0}, {0, 4}}, 4, 1}, {"three nodes", {{0, 0}, {4, 0}, {0, 0}}, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qz_guest_write32(cursors_, 2);
    qz_guest_write32(cursors_ + 4, 1);
    const GuestAddress p = outline(c.pts);
    SgpGeometry* g = geometry(2 + c.vertices, 1 + c.triangles);
    fill(p, g);
    EXPECT_EQ(vcursor(), uint32_t(2 + c.vertices));
    EXPECT_EQ(tcursor(), uint32_t(1 + c.triangles));
    if (c.triangles) {
      EXPECT_EQ(tri(g, 1), (std::vector<int>{4, 2, 3}));  // head first: 2, 0, 1 from vertex 2
      EXPECT_EQ(bytes(colour(g, 2)), (std::vector<int>{255, 255, 255, 255}));  // unshaded: white
    }
  }
}

TEST_F(Shapes, ZeroWidthGivesNoSpreadAndTexturesGiveCoordinates) {
  SgTexture* t = qzsg_SgTextureCreate(static_cast<SgRaster*>(qzsg_SgRasterCreate(8, 8, 0, 0)));
  func_004a62e0(brush_, qz_h2g(t));
  const float t0[2] = {0, 0}, t1[2] = {1, 0}, t2[2] = {1, 1}, t3[2] = {0, 1};
  func_004a6200(brush(), t0, t1, t2, t3);
  const GuestAddress p = outline({{5, 0}, {5, 10}, {5, 4}});
  SgpGeometry* g = geometry(4, 1);
  fill(p, g);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(uv(g, i)[0], 0.0f) << i;  // P = 0 everywhere
    EXPECT_FLOAT_EQ(uv(g, i)[1], vertex(g, i)[1] / 10.0f) << i;  // Q over the height
  }
  qzsg_SgTextureDestroy(t);
}

// An inset moves each vertex against its node normal; the spread's P and Q come from the moved
// position over the box of the unmoved nodes. A brush with a texture writes texture coordinates
// whatever bit value 2 of its flags says.
TEST_F(Shapes, AnInsetMovesTheVerticesAndTheTextureAloneDecidesTheirCoordinates) {
  SgTexture* t = qzsg_SgTextureCreate(static_cast<SgRaster*>(qzsg_SgRasterCreate(8, 8, 0, 0)));
  func_004a62e0(brush_, qz_h2g(t));
  const float t0[2] = {0, 0}, t1[2] = {1, 0}, t2[2] = {1, 1}, t3[2] = {0, 1};
  func_004a6200(brush(), t0, t1, t2, t3);
  brush()->flags &= ~kBrush2dTextured;  // both calls set it
  // A square of side 10 whose corner normals point out along the diagonals.
  const GuestAddress p = packed({{1, 0, 0, -1, -1, 0},
                                 {1, 10, 0, 1, -1, 0},
                                 {1, 10, 10, 1, 1, 0},
                                 {1, 0, 10, -1, 1, 0},
                                 {1, 0, 0, -1, -1, 0}},
                                2.0f);
  SgpGeometry* g = geometry(5, 2);
  EXPECT_EQ(fill(p, g), p);
  const float want[5][2] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(vertex(g, i)[0], want[i][0]) << i;
    EXPECT_EQ(vertex(g, i)[1], want[i][1]) << i;
    EXPECT_FLOAT_EQ(uv(g, i)[0], want[i][0] / 10.0f) << i;
    EXPECT_FLOAT_EQ(uv(g, i)[1], want[i][1] / 10.0f) << i;
  }
  qzsg_SgTextureDestroy(t);
}

TEST_F(Shapes, TheScratchGrowsForTheLargestOutlineAndEachRecordKeepsItsIndices) {
  sg_free_guest(t2d().indexScratch);
  t2d().indexScratch = 0;
  t2d().indexScratchCapacity = 0;
  const GuestAddress p = outline({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {4, 4}, {3, 4}, {2, 4}, {0, 4}});
  outline({{10, 0}, {11, 0}, {12, 0}, {13, 1}, {13, 4}, {12, 4}, {10, 4}}, p);
  qz_guest_ptr<Path2d>(p)->current = p;
  SgpGeometry* g = geometry(18, 12);
  fill(p, g);
  EXPECT_EQ(t2d().indexScratchCapacity, 21);
  EXPECT_NE(t2d().indexScratch, 0u);
  EXPECT_EQ(vcursor(), 18u);
  EXPECT_EQ(tcursor(), 12u);
  // Walk order: the second record (8 nodes, 5 triangles) first, then the head (10 nodes, 7
  // triangles) from vertex 8; each record's triangles index its own vertices only.
  EXPECT_EQ(vertex(g, 0)[0], 10.0f);
  for (int k = 0; k < 12; ++k) {
    const int lo = k < 5 ? 0 : 8, hi = k < 5 ? 6 : 16;
    for (int v : tri(g, k)) {
      EXPECT_GE(v, lo) << k;
      EXPECT_LE(v, hi) << k;
    }
  }
  // Outlines whose corners all lie on one line give no triangles: each record's slots are left
  // as degenerate triangles at its first vertex.
  const GuestAddress line = outline({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  outline({{0, 5}, {1, 5}, {2, 5}, {3, 5}}, line);
  qz_guest_ptr<Path2d>(line)->current = line;
  qz_guest_write32(cursors_, 0);
  qz_guest_write32(cursors_ + 4, 0);
  SgpGeometry* h = geometry(11, 5);
  fill(line, h);
  EXPECT_EQ(tcursor(), 5u);
  EXPECT_EQ(tri(h, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(tri(h, 4), (std::vector<int>{5, 5, 5}));
}

TEST_F(Shapes, AStrokeBandsEachSegmentWithTwoTriangles) {
  const GuestAddress p = packed({{0, 0, 0, 0, 1, 0}, {1, 10, 0, 0, 1, 10}});
  brush()->halfWidth = 1.0f;
  SgpGeometry* g = geometry(4, 2);
  EXPECT_EQ(stroke(p, g), p);
  const float want[4][2] = {{0, -1}, {0, 1}, {10, -1}, {10, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vertex(g, i)[0], want[i][0]) << i;
    EXPECT_EQ(vertex(g, i)[1], want[i][1]) << i;
    EXPECT_EQ(vertex(g, i)[2], t2d().flatDepth);
  }
  EXPECT_EQ(tri(g, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(tri(g, 1), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(vcursor(), 4u);
  EXPECT_EQ(tcursor(), 2u);
  EXPECT_EQ(uv(g, 0)[0], -7.0f);  // bit 2 clear: no texture coordinates
}

TEST_F(Shapes, StrokeColoursRunAlongTheLengthAndOneNodeRecordsGiveNoTriangle) {
  const uint8_t c0[4] = {0, 0, 0, 0}, c1[4] = {100, 100, 100, 100}, c2[4] = {200, 200, 200, 200},
                c3[4] = {50, 50, 50, 50};
  func_004a5dd0(brush_, c0, c1, c2, c3);
  brush()->flags |= kBrush2dShaded;
  // Chain: the head (one node) is visited last, after the two-node record.
  const GuestAddress head = packed({{0, 3, 3, 0, 1, 0}});
  const GuestAddress two = packed({{0, 0, 0, 0, 1, 0}, {1, 10, 0, 0, 1, 10}});
  qz_guest_ptr<Path2d>(head)->next = two;
  SgpGeometry* g = geometry(6, 2);
  stroke(head, g);
  EXPECT_EQ(vcursor(), 6u);
  EXPECT_EQ(tcursor(), 2u);
  EXPECT_EQ(bytes(colour(g, 0)), bytes(c3));  // side A starts at colourA
  EXPECT_EQ(bytes(colour(g, 1)), bytes(c0));  // side B at colourB
  EXPECT_EQ(bytes(colour(g, 2)), bytes(c2));
  EXPECT_EQ(bytes(colour(g, 3)), bytes(c1));
  EXPECT_EQ(vertex(g, 4)[0], 3.0f);  // the one-node record's two vertices
  qz_guest_ptr<Path2d>(head)->next = 0;
  // A last length of 0 gives t = 0: every vertex takes the start values.
  qz_guest_write32(cursors_, 0);
  qz_guest_write32(cursors_ + 4, 0);
  const GuestAddress flat = packed({{0, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}});
  SgpGeometry* h = geometry(4, 2);
  stroke(flat, h);
  EXPECT_EQ(bytes(colour(h, 2)), bytes(c3));
  EXPECT_EQ(bytes(colour(h, 3)), bytes(c0));
}

TEST_F(Shapes, EmptyRecordsAreSkippedAndTheBrushKeepsItsMaterialReference) {
  // A record of no nodes (a valid path chunk gives it) counts nothing in either builder.
  const GuestAddress empty = packed({});
  SgpGeometry* g = geometry(1, 1);
  stroke(empty, g);
  fill(empty, g);
  EXPECT_EQ(vcursor(), 0u);
  EXPECT_EQ(tcursor(), 0u);
  // Builds that gave the material no triangle leave it alive with the brush's reference.
  ASSERT_NE(brush()->material, 0u);
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(brush()->material)->refCount, 1);
  const GuestAddress p = outline({{0, 0}, {4, 0}, {0, 4}});
  SgpGeometry* h = geometry(4, 1);
  fill(p, h);
  const GuestAddress m = brush()->material;
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(m)->refCount, 2);
  // The brush's destroy gives its reference back; the geometry's remains.
  EXPECT_EQ(func_004a5540(brush()), 1);
  brush_ = 0;
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(m)->refCount, 1);
}

TEST_F(Shapes, NodesPastSixteenBitVertexIndicesAreNotWritten) {
  const GuestAddress p = outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  SgpGeometry* g = geometry(5, 2);
  qz_guest_write32(cursors_, 65534);
  fill(p, g);
  EXPECT_EQ(vcursor(), 65539u);  // the cursors still move by the node's totals
  EXPECT_EQ(tcursor(), 2u);
  EXPECT_EQ(qzsg_SgpGeometryTriangleGetMaterial(g, &sg_geometry_triangles(g)[0]), nullptr);
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(brush()->material)->refCount, 1);  // no triangle took it
}

}  // namespace t2dtest
