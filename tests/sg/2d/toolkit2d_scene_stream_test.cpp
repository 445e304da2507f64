// Shape pieces (read, geometry build, release), shapes (set-up, material colours through a draw
// spy at the atomic's render callback, destroy) and the 2D object stream readers (headers,
// bodies, scenes with their piece table, pick regions), with hostile streams.
#include "toolkit2d_scene_fixture.h"

namespace t2dtest {
namespace {

using namespace t2dstream;

// ---- Piece build ----

TEST_F(SceneStreams, PieceGeometrySizesFollowTheNodes) {
  // A stroke makes two vertices per point and two triangles per segment: five points give 10 and
  // 8. A fill takes closed subpaths only, with one vertex per node and three triangles fewer than
  // nodes: the square repeats its first corner, so 5 nodes give 5 and 2. Subpaths and nodes add
  // up, as in 5 + 6 = 11 vertices for the last case.
  struct Case {
    const char* name;
    std::vector<Node> nodes;
    int32_t vertices, triangles;
  };
  const std::vector<Case> cases = {
      {"stroke of one point", {stroke({line(1)})}, 2, 0},
      {"stroke of two points", {stroke({line(2)})}, 4, 2},
      {"stroke of five points", {stroke({line(5)})}, 10, 8},
      {"closed square filled", {fill({square()})}, 5, 2},
      {"open subpaths of a fill", {fill({square(10, false), line(4)})}, 0, 0},
      {"fill counts its closed subpath only", {fill({square(10, false), square(4)})}, 5, 2},
      {"stroke takes open and closed", {stroke({line(3), square()})}, 16, 12},
      {"two nodes", {fill({square()}), stroke({line(3)})}, 11, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkBuilder b;
    piece(b, Piece{c.nodes});
    const GuestAddress s = stream(b);
    const GuestAddress p = func_004af760(s);
    ASSERT_NE(p, 0u);
    // The reader must stop exactly at the end of the piece, since in a scene the next piece or
    // child follows there.
    EXPECT_EQ(position(s), b.size());
    const auto* piece = qz_guest_ptr<Sgt2dShapePiece>(p);
    EXPECT_EQ(piece->refCount, 1);
    ASSERT_NE(piece->geometry, 0u);
    EXPECT_EQ(geometry_of(piece)->numVertices, c.vertices);
    EXPECT_EQ(geometry_of(piece)->numTriangles, c.triangles);
    // The result 1 means that this release dropped the last reference and the piece is gone.
    EXPECT_EQ(func_004af130(p), 1);
  }
}

// A negative node count reads no node, as a count of 0 does: the piece has an empty geometry and
// the stream stays after the count.
TEST_F(SceneStreams, ANegativeNodeCountReadsNoNode) {
  for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(count);
    ChunkBuilder b;
    // The count is written in place of the true one while the stroke still follows it, so a reader
    // that took a node anyway would move past position 8.
    piece(b, Piece{{stroke({line(3)})}, count});
    const GuestAddress s = stream(b);
    const GuestAddress p = func_004af760(s);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(position(s), 8u);
    const auto* piece = qz_guest_ptr<Sgt2dShapePiece>(p);
    ASSERT_NE(piece->geometry, 0u);
    EXPECT_EQ(geometry_of(piece)->numVertices, 0);
    EXPECT_EQ(func_004af130(p), 1);
  }
}

TEST_F(SceneStreams, AFillOfOpenSubpathsCallsNoTessellator) {
  ChunkBuilder b;
  piece(b, Piece{{fill({square(10, false)})}});
  const GuestAddress p = func_004af760(stream(b));
  ASSERT_NE(p, 0u);
  // The fill builder makes the brush's material when it runs; it never ran.
  EXPECT_EQ(qz_guest_ptr<Brush2d>(node_of(qz_guest_ptr<Sgt2dShapePiece>(p), 0)->brush)->material, 0u);
  // No material was added to the geometry either, which fits the 0 vertices and 0 triangles that
  // open fills count for.
  EXPECT_EQ(geometry_of(qz_guest_ptr<Sgt2dShapePiece>(p))->matList.count, 0);
  func_004af130(p);
}

TEST_F(SceneStreams, TheSecondNodeContinuesAtTheCursorsOfTheFirst) {
  ChunkBuilder b;
  piece(b, Piece{{fill({square()}), stroke({line(3)})}});
  const GuestAddress p = func_004af760(stream(b));
  ASSERT_NE(p, 0u);
  SgpGeometry* g = geometry_of(qz_guest_ptr<Sgt2dShapePiece>(p));
  const SgpTriangle* t = sg_geometry_triangles(g);
  // The fill's two triangles index vertices 0 to 4; the stroke's four start at vertex 5.
  for (int k = 0; k < 2; ++k)
    for (int v : t[k].vertIndex) EXPECT_LT(v, 5);
  // Stroke triangle k starts at vertex 5 + k. The first is (5, 6, 7); the fourth, t[5], starts at
  // 8 and has its last two indices swapped, (8, 10, 9), because neighbouring triangles of a strip
  // would otherwise wind in opposite directions.
  EXPECT_EQ((std::vector<int>{t[2].vertIndex[0], t[2].vertIndex[1], t[2].vertIndex[2]}), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ((std::vector<int>{t[5].vertIndex[0], t[5].vertIndex[1], t[5].vertIndex[2]}), (std::vector<int>{8, 10, 9}));
  const float* v = qz_guest_ptr<float>(sg_geometry_morph_target(g, 0)->verts);
  // Vertices are three floats each, so index 3 * 2 is the x of vertex 2.
  EXPECT_EQ(v[3 * 2], 10.0f);  // the square's third corner
  EXPECT_EQ(v[3 * 2 + 1], 10.0f);
  func_004af130(p);
}

TEST_F(SceneStreams, ANodeWithoutItsPathBitReadsNothingMore) {
  ChunkBuilder b;
  Node empty;
  // Such a node has neither path nor brush in the stream. The reader must go straight on to the
  // next node, or the stroke would be read from the wrong place.
  empty.hasPath = false;
  piece(b, Piece{{empty, stroke({line(3)})}});
  const GuestAddress s = stream(b);
  const GuestAddress p = func_004af760(s);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(position(s), b.size());
  const auto* piece = qz_guest_ptr<Sgt2dShapePiece>(p);
  EXPECT_EQ(node_of(piece, 0)->path, 0u);
  EXPECT_EQ(node_of(piece, 0)->brush, 0u);
  ASSERT_NE(node_of(piece, 1)->path, 0u);
  // Three stroke points at two vertices each; the empty node contributes none.
  EXPECT_EQ(geometry_of(piece)->numVertices, 6);
  func_004af130(p);
}

TEST_F(SceneStreams, SharedFlatPointsOutliveTheBuildAndItsCopiesGo) {
  const int before = used(kToolkit2dState + offsetof(Toolkit2dState, pathFreeList));
  // Both subpaths have the same five points, but only this one needs flattening. The fill
  // therefore counts 5 + 5 vertices, while the build works partly on new points and partly on the
  // node's own.
  Subpath curved = square();
  curved.flat = false;  // flattened into a copy by the build
  ChunkBuilder b;
  piece(b, Piece{{fill({square(), curved})}});
  const GuestAddress p = func_004af760(stream(b));
  ASSERT_NE(p, 0u);
  const auto* piece = qz_guest_ptr<Sgt2dShapePiece>(p);
  EXPECT_EQ(geometry_of(piece)->numVertices, 10);
  // Only the node's own two subpaths are left of the path records.
  EXPECT_EQ(used(kToolkit2dState + offsetof(Toolkit2dState, pathFreeList)), before + 2);
  const auto* sub = qz_guest_ptr<Path2d>(node_of(piece, 0)->path);
  ASSERT_EQ(sub->nodeCount, 5);
  const auto* pts = qz_guest_ptr<PathNode2d>(sub->nodes);
  // The flat subpath's points are shared with the build's copy of the path. Giving that copy back
  // must not free them, so they are compared with the source here, after the build.
  const Subpath want = square();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pts[i].x, want.points[size_t(i)].x) << i;
    EXPECT_EQ(pts[i].y, want.points[size_t(i)].y) << i;
  }
  func_004af130(p);
  EXPECT_EQ(used(kToolkit2dState + offsetof(Toolkit2dState, pathFreeList)), before);
}

TEST_F(SceneStreams, APieceHeldTwiceGoesAtTheSecondRelease) {
  ChunkBuilder b;
  piece(b, Piece{{fill({square()})}});
  const GuestAddress s = stream(b);
  // Taken after the stream is opened, because the stream's own blocks stay live until the fixture
  // closes it. The other live counts around a read follow the same order.
  const uint32_t live = arena().live;
  const GuestAddress p = func_004af760(s);
  ASSERT_NE(p, 0u);
  SgpGeometry* g = geometry_of(qz_guest_ptr<Sgt2dShapePiece>(p));
  // Stands for a second holder, as when two shapes use one piece.
  ++qz_guest_ptr<Sgt2dShapePiece>(p)->refCount;
  EXPECT_EQ(func_004af130(p), 0);
  EXPECT_EQ(qz_guest_ptr<Sgt2dShapePiece>(p)->geometry, qz_h2g(g));
  // The holders share the piece, not its geometry: the piece keeps a single geometry reference
  // however often it is held itself.
  EXPECT_EQ(g->refCount, 1);
  EXPECT_EQ(func_004af130(p), 1);
  EXPECT_EQ(arena().live, live);
}

TEST_F(SceneStreams, HostilePiecesAreRefusedAndGiveEverythingBack) {
  ChunkBuilder whole;
  piece(whole, Piece{{fill({square()}), stroke({line(3)})}});
  std::vector<std::pair<std::string, ChunkBuilder>> cases;
  // Only one node is written, so a count of 3 runs out of data after a good node, which must then
  // be released. The huge count must be refused without asking for that much room.
  for (uint32_t count : {0x7FFFFFFFu, 3u}) {  // more nodes than the stream holds
    ChunkBuilder b;
    piece(b, Piece{{stroke({line(2)})}, count});
    cases.emplace_back("count " + std::to_string(count), b);
  }
  // The cuts reach ever deeper: 4 bytes end before the count is complete, which takes 8, and the
  // later ones stop after it, with more already built that has to be given back.
  for (size_t cut : {size_t(4), size_t(12), size_t(20), size_t(60), size_t(290)}) {
    SCOPED_TRACE(cut);
    const GuestAddress s = stream(whole, cut);
    const uint32_t live = arena().live;
    EXPECT_EQ(func_004af760(s), 0u);
    EXPECT_EQ(arena().live, live);
    // The live count alone would miss a write past the end of a block; that shows as a damaged
    // header of the block behind it.
    EXPECT_TRUE(arena_intact());
  }
  for (auto& [name, b] : cases) {
    SCOPED_TRACE(name);
    const GuestAddress s = stream(b);
    const uint32_t live = arena().live;
    EXPECT_EQ(func_004af760(s), 0u);
    EXPECT_EQ(arena().live, live);
    EXPECT_TRUE(arena_intact());
  }
}

// ---- Shapes ----

TEST_F(SceneStreams, ShapeColoursCombineTheBaseWithTheMultipliersAndOffsets) {
  struct Case {
    const char* name;
    Rgba base, mult, offset, parentMult, parentOffset;
    std::array<int, 4> want;
  };
  // Each channel is base * mult * parentMult + offset * parentMult + parentOffset * 255, held to
  // 0..255 with the fraction dropped. In the parent case red is 100 * 0.5 + 51 * 0.5 + 0.2 * 255 =
  // 50 + 25.5 + 51 = 126.5, kept as 126. The shape's own offset is thus in channel units and
  // scaled by the parent. 256 must become 255, not wrap to 0 in a byte.
  const std::vector<Case> cases = {
      {"half", {200, 100, 50, 255}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {100, 50, 25, 255}},
      {"offset past 255", {0, 0, 0, 0}, {1, 1, 1, 1}, {300, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {255, 0, 0, 0}},
      {"exactly 256", {0, 0, 0, 0}, {1, 1, 1, 1}, {256, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {255, 0, 0, 0}},
      {"negative multiplier", {10, 10, 10, 10}, {-1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 10, 10, 10}},
      {"parent multiplier and offset", {100, 100, 100, 100}, {1, 1, 1, 1}, {51, 0, 0, 0}, {0.5f, 1, 1, 1},
       {0.2f, 0, 0, 0}, {126, 100, 100, 100}},
      {"below one is zero", {1, 2, 3, 4}, {0.5f, 0.25f, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The render list is one static shared by the whole program, so each case empties it before
    // counting.
    renders().clear();
    Header h{kSgt2dShape};
    h.mult = c.mult;
    h.offset = c.offset;
    ChunkBuilder b = top(1, {Piece{{fill({square()}, c.base)}}});
    shape(b, 0, h);
    const GuestAddress root = read_top(stream(b));
    ASSERT_NE(root, 0u);
    const GuestAddress s = child(root, 0);
    const SgpGeometry* g = geometry_of(piece_of(s));
    ASSERT_EQ(g->matList.count, 1);
    draw(s, c.parentMult, c.parentOffset);
    ASSERT_EQ(renders().size(), 1u);
    EXPECT_EQ(renders()[0].atomic, obj(s)->shape.atomic);
    EXPECT_EQ(renders()[0].colours[0], c.want);
    // A completed draw clears the dirty flag, and the matrix stack is back at its base, so its
    // pushes and pops were balanced.
    EXPECT_EQ(obj(s)->flags & kSgt2dMatrixDirty, 0u);
    EXPECT_EQ(t2d().ctmTop, 0);
    func_004ae5a0(root);
  }
}

TEST_F(SceneStreams, TwoShapesOfOnePieceRenderEachWithItsOwnColours) {
  ChunkBuilder b = top(2, {Piece{{fill({square()}, {200, 100, 50, 255})}}});
  Header first{kSgt2dShape, 1}, second{kSgt2dShape, 2};
  first.mult = {0.5f, 0.5f, 0.5f, 1};
  second.mult = {1, 0, 1, 1};
  shape(b, 0, first);
  shape(b, 0, second);
  const GuestAddress root = read_top(stream(b));
  ASSERT_NE(root, 0u);
  const GuestAddress a = child(root, 0), c = child(root, 1);
  // One piece means one geometry and one set of materials for both shapes, so their colours cannot
  // be stored side by side.
  EXPECT_EQ(piece_of(a), piece_of(c));
  EXPECT_EQ(piece_of(a)->refCount, 2);
  // Each draw writes its tinted colours into the shared material just before its render. The spy
  // copies them at that moment; reading them after both draws would give the second shape's
  // colours twice.
  draw(a);
  draw(c);
  ASSERT_EQ(renders().size(), 2u);
  EXPECT_EQ(renders()[0].atomic, obj(a)->shape.atomic);
  EXPECT_EQ(renders()[0].colours[0], (std::array<int, 4>{100, 50, 25, 255}));
  EXPECT_EQ(renders()[1].atomic, obj(c)->shape.atomic);
  // Red is 200 * 1, from the captured base. Had the second draw started from what the first left
  // in the material, it would be 100.
  EXPECT_EQ(renders()[1].colours[0], (std::array<int, 4>{200, 0, 50, 255}));
  // The material is not put back after a draw: it keeps the colours of the last shape drawn.
  EXPECT_EQ(colours_of(geometry_of(piece_of(a)))[0], (std::array<int, 4>{200, 0, 50, 255}));
  // Both base colours stay as the set-up captured them.
  EXPECT_EQ(qz_guest_read32(obj(a)->shape.baseColours), qz_guest_read32(obj(c)->shape.baseColours));
  func_004ae5a0(root);
}

// The parent's colour offset is in units of the whole channel: 0.5 adds 127.5 (kept as 127).
TEST_F(SceneStreams, AParentsColourOffsetAddsItsShareOf255) {
  ChunkBuilder b = top(1, {Piece{{fill({square()}, {0, 100, 0, 0})}}});
  shape(b, 0);
  const GuestAddress root = read_top(stream(b));
  ASSERT_NE(root, 0u);
  // Green is 100 + 127.5 = 227.5, kept as 227, and an alpha offset of 1 lifts 0 to the full 255.
  draw(child(root, 0), {1, 1, 1, 1}, {0.5f, 0.5f, 0, 1});
  ASSERT_EQ(renders().size(), 1u);
  EXPECT_EQ(renders()[0].colours[0], (std::array<int, 4>{127, 227, 0, 255}));
  func_004ae5a0(root);
}

TEST_F(SceneStreams, AHiddenShapeChangesNothing) {
  ChunkBuilder b = top(1, {Piece{{fill({square()}, {200, 100, 50, 255})}}});
  Header h{kSgt2dShape};
  // With these multipliers a draw that got as far as the material would turn it to zeros, so the
  // unchanged base colours below show that it stopped earlier.
  h.mult = {0, 0, 0, 0};
  shape(b, 0, h);
  const GuestAddress root = read_top(stream(b));
  ASSERT_NE(root, 0u);
  const GuestAddress s = child(root, 0);
  func_004adfd0(s, 0);
  draw(s);
  EXPECT_TRUE(renders().empty());
  EXPECT_EQ(colours_of(geometry_of(piece_of(s)))[0], (std::array<int, 4>{200, 100, 50, 255}));
  // The matrix was not brought up to date either, so the flag must stay set for the draw after the
  // shape is shown again.
  EXPECT_NE(obj(s)->flags & kSgt2dMatrixDirty, 0u);
  func_004ae5a0(root);
}

TEST_F(SceneStreams, AShapeCapturesColoursAndOwnsAnAtomicOnItsFrame) {
  ChunkBuilder b = top(1, {Piece{{fill({square()}, {1, 2, 3, 4}), stroke({line(2)}, {5, 6, 7, 8})}}});
  shape(b, 0);
  const GuestAddress root = read_top(stream(b));
  ASSERT_NE(root, 0u);
  const Sgt2dObject* s = obj(child(root, 0));
  ASSERT_NE(s->shape.atomic, 0u);
  const auto* atomic = qz_guest_ptr<SgpAtomic>(s->shape.atomic);
  EXPECT_NE(atomic->frame, 0u);
  // The atomic refers to the piece's own geometry, not a copy, which is why shapes of one piece
  // share materials.
  EXPECT_EQ(atomic->geometry, piece_of(child(root, 0))->geometry);
  ASSERT_NE(s->shape.baseColours, 0u);
  // One 32-bit word per material, in material order. The bytes 1, 2, 3, 4 read as a little-endian
  // word give 0x04030201.
  EXPECT_EQ(qz_guest_read32(s->shape.baseColours), 0x04030201u);
  EXPECT_EQ(qz_guest_read32(s->shape.baseColours + 4), 0x08070605u);
  const int frames = used_frames();
  EXPECT_EQ(func_004ae5a0(root), 1);
  // The frame was made for this shape alone, so destroying the scene must return exactly one.
  EXPECT_EQ(used_frames(), frames - 1);
}

TEST_F(SceneStreams, AShapeWithoutAnAtomicPaintsItsNodesAndKeepsItsBrushes) {
  ChunkBuilder b = top(2, {Piece{{stroke({line(3)}, {9, 8, 7, 6})}}, Piece{{fill({square()}, {1, 2, 3, 4})}}});
  shape(b, 0);
  shape(b, 1, Header{kSgt2dShape, 1});
  const GuestAddress root = read_top(stream(b));
  ASSERT_NE(root, 0u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // As a set-up that could not make its atomic leaves the shape.
    const GuestAddress s = child(root, i);
    auto* atomic = qz_guest_ptr<SgpAtomic>(obj(s)->shape.atomic);
    void* frame = qz_g2h(atomic->frame);
    // The frame is detached before it is destroyed, so that the atomic does not refer to a frame
    // that is gone when its own turn comes.
    qzsg_SgpAtomicSetFrame(atomic, nullptr);
    qzsg_SgFrameDestroy(frame);
    qzsg_func_003c02e0(atomic);
    obj(s)->shape.atomic = 0;
    obj(s)->flags |= kSgt2dColourChanged;
    // A copy by value, because the draw works on the brush itself and the comparison needs its
    // state from before.
    const Brush2d before = *qz_guest_ptr<Brush2d>(node_of(piece_of(s), 0)->brush);
    // The fill goes to the platform path fill, which draws nothing here: immediate 3D is not open.
    draw(s, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(renders().empty());
    // The four vertex colours are written back (the colour bytes keep the tint, as for labels).
    const Brush2d* after = qz_guest_ptr<Brush2d>(node_of(piece_of(s), 0)->brush);
    EXPECT_EQ(std::memcmp(before.colourA, after->colourA, 16), 0);
    EXPECT_EQ(std::memcmp(before.colourDeltaA, after->colourDeltaA, 16), 0);
    EXPECT_EQ(std::memcmp(before.colourB, after->colourB, 16), 0);
    EXPECT_EQ(std::memcmp(before.colourDeltaB, after->colourDeltaB, 16), 0);
    // On this path the draw leaves the colour flag set, while the matrix flag is cleared as usual.
    EXPECT_NE(obj(s)->flags & kSgt2dColourChanged, 0u);
    EXPECT_EQ(obj(s)->flags & kSgt2dMatrixDirty, 0u);
    EXPECT_EQ(t2d().ctmTop, 0);
  }
  func_004ae5a0(root);
}

// ---- Streams ----

TEST_F(SceneStreams, ATopLevelSceneWithoutChildrenStillReadsItsTable) {
  for (size_t pieces : {size_t(0), size_t(2)}) {
    SCOPED_TRACE(pieces);
    // No child uses these pieces. The table must still be read to its end, and once it is dropped
    // the pieces go with it.
    ChunkBuilder b = top(0, std::vector<Piece>(pieces, Piece{{stroke({line(2)})}}));
    const GuestAddress s = stream(b);
    const uint32_t live = arena().live;
    const GuestAddress root = read_top(s);
    ASSERT_NE(root, 0u);
    EXPECT_EQ(position(s), b.size());
    EXPECT_EQ(obj(root)->scene.childCount, 0);
    EXPECT_EQ(qz_guest_ptr<SgSList>(obj(root)->scene.children)->numElementsFilled, 0);
    ASSERT_NE(obj(root)->scene.orderList, 0u);
    EXPECT_EQ(qz_guest_ptr<SgSList>(obj(root)->scene.orderList)->numElementsFilled, 0);
    // The flag would mean that the child list holds addresses of objects; a finished scene holds
    // the objects themselves in the list.
    EXPECT_EQ(obj(root)->flags & kSgt2dChildRefs, 0u);
    func_004ae5a0(root);
    // The stream was opened before the count was taken, so what the read allocated is exactly what
    // the destroy has to give back.
    EXPECT_EQ(arena().live, live);
  }
}

TEST_F(SceneStreams, ChildrenOfEveryKindReadInPlaceAndInDepthOrder) {
  // Four children with depths 9, 3, -4 and 3, deliberately out of order, and two pieces of which
  // only index 1 is used.
  ChunkBuilder b = top(4, {Piece{{stroke({line(2)})}}, Piece{{fill({square()})}}});
  object(b, Header{kSgt2dPlain, 9});  // no body
  Header moved{kSgt2dShape, 3};
  moved.tx = 7;
  moved.ty = -2;
  // Puts another chunk in front of the matrix, so the header reader has to search for the matrix
  // and cannot take the first chunk it meets.
  moved.chunkBeforeMatrix = true;
  shape(b, 1, moved);
  object(b, Header{kSgt2dRegion, -4});
  path(b, {square()});
  shape(b, 1, Header{kSgt2dShape, 3});
  const GuestAddress s = stream(b);
  const GuestAddress root = read_top(s);
  ASSERT_NE(root, 0u);
  // The kinds have bodies of different lengths, so one child read too far or too short would show
  // here or spoil the children behind it.
  EXPECT_EQ(position(s), b.size());
  // child() counts in stream order, whatever the depths are; the drawing order is a separate list.
  EXPECT_EQ(obj(child(root, 0))->kind, kSgt2dPlain);
  EXPECT_EQ(obj(child(root, 0))->depth, 9);
  const Sgt2dObject* sh = obj(child(root, 1));
  EXPECT_EQ(sh->kind, kSgt2dShape);
  EXPECT_EQ(sh->flags, kSgt2dVisible | kSgt2dMatrixDirty);
  EXPECT_EQ(sh->localMatrix.pos.x, 7.0f);
  EXPECT_EQ(sh->localMatrix.pos.y, -2.0f);
  // Two shapes with index 1 share one piece: their references only, the table's is gone.
  EXPECT_EQ(piece_of(child(root, 1)), piece_of(child(root, 3)));
  EXPECT_EQ(piece_of(child(root, 1))->refCount, 2);
  const Sgt2dObject* region = obj(child(root, 2));
  ASSERT_NE(region->region.path, 0u);
  EXPECT_EQ(qz_guest_ptr<Path2d>(region->region.path)->nodeCount, 5);
  // The region starts with an identity inverse matrix; the stream supplies only its path.
  EXPECT_EQ(region->region.inverseMatrix.right.x, 1.0f);
  EXPECT_EQ(region->region.inverseMatrix.pos.x, 0.0f);
  // Drawing order: -4, 3, 3, 9.
  const auto* order = qz_guest_ptr<Sgt2dOrderEntry>(qz_guest_ptr<SgSList>(obj(root)->scene.orderList)->entries);
  std::vector<int32_t> depths;
  for (int i = 0; i < 4; ++i) depths.push_back(obj(order[i].object)->depth);
  EXPECT_EQ(depths, (std::vector<int32_t>{-4, 3, 3, 9}));
  // The region came third in the stream and is drawn first, and the plain object moves from first
  // to last.
  EXPECT_EQ(order[0].object, child(root, 2));
  EXPECT_EQ(order[3].object, child(root, 0));
  func_004ae5a0(root);
}

TEST_F(SceneStreams, ANestedSceneUsesTheTopLevelTable) {
  ChunkBuilder b = top(2, {Piece{{stroke({line(2)})}}});
  object(b, Header{kSgt2dScene, 1});
  scene(b, 1);  // no table of its own
  shape(b, 0);
  shape(b, 0, Header{kSgt2dShape, 2});
  const GuestAddress s = stream(b);
  const GuestAddress root = read_top(s);
  ASSERT_NE(root, 0u);
  EXPECT_EQ(position(s), b.size());
  const GuestAddress nested = child(root, 0);
  ASSERT_EQ(obj(nested)->kind, kSgt2dScene);
  ASSERT_EQ(obj(nested)->scene.childCount, 1);
  // The nested shape's index 0 is looked up in the root's table. Each of the two shapes holds one
  // reference, and the table's own has been dropped by the end of the read.
  EXPECT_EQ(piece_of(child(nested, 0)), piece_of(child(root, 1)));
  EXPECT_EQ(piece_of(child(nested, 0))->refCount, 2);
  const auto* order = qz_guest_ptr<Sgt2dOrderEntry>(qz_guest_ptr<SgSList>(obj(nested)->scene.orderList)->entries);
  // The nested scene is sorted into an order list of its own, whose entries refer to its own
  // children.
  EXPECT_EQ(order[0].object, child(nested, 0));
  func_004ae5a0(root);
}

TEST_F(SceneStreams, APickRegionWithoutItsPathChunkFailsAndKeepsAnEmptyPath) {
  struct Case {
    const char* name;
    ChunkBuilder body;
  };
  // The two bodies hold the same eight zero bytes and differ only in the chunk type.
  ChunkBuilder missing, shortHeader;
  missing.chunk(0x1A2, std::vector<uint8_t>(8, 0));
  shortHeader.chunk(0x1A1, std::vector<uint8_t>(8, 0));
  for (ChunkBuilder* b : {&missing, &shortHeader}) {
    const GuestAddress region = block(sizeof(Sgt2dObject));
    func_004adcc0(region, kSgt2dRegion);
    // A value other than 1, so that the reset to the identity shows even though the read fails.
    obj(region)->region.inverseMatrix.right.x = 5.0f;
    EXPECT_EQ(func_004ae270(region, stream(*b)), 0u);
    const Path2d* p = qz_guest_ptr<Path2d>(obj(region)->region.path);
    ASSERT_NE(obj(region)->region.path, 0u);
    EXPECT_EQ(t2dpath::nodes_in(p), 0);
    EXPECT_EQ(p->next, 0u);
    EXPECT_EQ(obj(region)->region.inverseMatrix.right.x, 1.0f);
    // After the failed read there is still an empty path to release, hence 1. The region below
    // never had a body read and has none, hence 0.
    EXPECT_EQ(FUN_004ae1e0(region), 1);
  }
  const GuestAddress none = block(sizeof(Sgt2dObject));
  func_004adcc0(none, kSgt2dRegion);
  EXPECT_EQ(FUN_004ae1e0(none), 0);
}

TEST_F(SceneStreams, BodiesByKind) {
  const GuestAddress o = block(sizeof(Sgt2dObject));
  ChunkBuilder empty;
  // These kinds have no body reader, so the dispatch itself returns 0.
  for (int32_t kind : {0, 5, -1}) {
    func_004adcc0(o, kind);
    const GuestAddress s = stream(empty);
    EXPECT_EQ(func_004ade90(o, s, 0), 0u) << kind;
  }
  // A shape body without its index fails; the shape is left as it was.
  func_004adcc0(o, kSgt2dShape);
  EXPECT_EQ(func_004affe0(o, stream(empty), 0), 0u);
  EXPECT_EQ(obj(o)->shape.piece, 0u);
  // The dispatch reports the object whatever the body did.
  EXPECT_EQ(func_004ade90(o, stream(empty), 0), o);
  // A header shorter than 44 bytes, or without its matrix chunk, leaves the object unchanged.
  ChunkBuilder shortHead, noMatrix;
  header(shortHead, Header{kSgt2dShape, 5});
  noMatrix = shortHead;
  const std::vector<uint8_t> cut = shortHead.build(40);
  // The object starts as a scene while the header describes a shape of depth 5, so even a partly
  // applied header would show in the comparison.
  func_004adcc0(o, kSgt2dScene);
  const Sgt2dObject before = *obj(o);
  EXPECT_EQ(func_004addb0(o, qz_h2g(read_stream(cut))), 0u);
  EXPECT_EQ(func_004addb0(o, stream(noMatrix)), 0u);
  // The whole object is compared: the fields may be written only after both the header and its
  // matrix have been read.
  EXPECT_EQ(std::memcmp(&before, obj(o), sizeof before), 0);
}

// ---- Hostile streams ----

TEST_F(SceneStreams, HostileScenesAreRefusedWithEverythingGivenBack) {
  std::vector<std::pair<std::string, ChunkBuilder>> cases;
  // Read as signed numbers, 0xFFFFFFFF is negative and the others are positive. 40 is a harmless
  // size, but the stream ends long before that many entries.
  for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x10000000u, 40u}) {
    ChunkBuilder b;
    object(b, Header{kSgt2dScene});
    scene(b, count, std::vector<Piece>{});
    cases.emplace_back("top-level child count " + std::to_string(count), b);
    ChunkBuilder t;
    object(t, Header{kSgt2dScene});
    // No children, then the table count, so that the refusal can only come from the table.
    t.u32(0).u32(count);
    cases.emplace_back("table count " + std::to_string(count), t);
    // Here the table and a first shape have been read when the nested count fails, so the refusal
    // has to release a half-built root as well.
    ChunkBuilder n = top(2, {Piece{{stroke({line(2)})}}});
    shape(n, 0);
    object(n, Header{kSgt2dScene});
    n.u32(count);
    cases.emplace_back("nested child count " + std::to_string(count), n);
  }
  {
    ChunkBuilder b = top(3, {Piece{{stroke({line(2)})}}});
    shape(b, 0);
    ChunkBuilder cut;
    piece(cut, Piece{{fill({square()})}});
    const std::vector<uint8_t> partial = cut.build(cut.size() - 130);  // inside the path chunk
    ChunkBuilder t;
    object(t, Header{kSgt2dScene});
    t.u32(0).u32(2);
    // The first piece is whole and already in the table when the second breaks off, so it must be
    // released along with the partial one.
    piece(t, Piece{{stroke({line(3)})}});
    t.bytes(partial);
    cases.emplace_back("truncated second piece", t);
  }
  // 31 is one level more than the deepest nesting that is read, and 40 lies well beyond it.
  for (int levels : {31, 40}) {
    ChunkBuilder b = top(1, {Piece{{stroke({line(2)})}}});
    for (int i = 1; i < levels; ++i) {
      object(b, Header{kSgt2dScene});
      // Scenes above the innermost have one child, the next scene; the innermost takes the two
      // shapes written after the loop.
      scene(b, i + 1 < levels ? 1 : 2);
    }
    shape(b, 0);
    shape(b, 0);
    cases.emplace_back(std::to_string(levels) + " nested scenes", b);
  }
  for (auto& [name, b] : cases) {
    SCOPED_TRACE(name);
    const GuestAddress s = stream(b);
    const uint32_t live = arena().live;
    EXPECT_EQ(read_top(s), 0u);
    EXPECT_EQ(arena().live, live);
    EXPECT_TRUE(arena_intact());
  }
}

TEST_F(SceneStreams, ThirtyLevelsOfScenesAreRead) {
  ChunkBuilder b = top(1, {Piece{{stroke({line(2)})}}});
  // Starts at 1 because the root is the first level. The walk further down starts at 1 for the
  // same reason and ends at the innermost scene, whose child 0 is the shape.
  for (int i = 1; i < kSgt2dMaxSceneDepth; ++i) {
    object(b, Header{kSgt2dScene});
    scene(b, 1);
  }
  shape(b, 0);
  const GuestAddress s = stream(b);
  const uint32_t live = arena().live;
  const GuestAddress root = read_top(s);
  ASSERT_NE(root, 0u);
  EXPECT_EQ(position(s), b.size());
  GuestAddress at = root;
  for (int i = 1; i < kSgt2dMaxSceneDepth; ++i) at = child(at, 0);
  EXPECT_EQ(obj(child(at, 0))->kind, kSgt2dShape);
  EXPECT_EQ(piece_of(child(at, 0))->refCount, 1);
  func_004ae5a0(root);
  EXPECT_EQ(arena().live, live);
}

TEST_F(SceneStreams, AShapeIndexOutsideTheTableFailsOnlyItsBody) {
  // 2 is the first index outside a table of two, and 0xFFFFFFFF would be -1 as a signed number, so
  // both ends of the range are tried.
  for (uint32_t index : {2u, 5u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    ChunkBuilder b = top(2, {Piece{{stroke({line(2)})}}, Piece{{fill({square()})}}});
    shape(b, index);
    shape(b, 1, Header{kSgt2dShape, 1});
    const GuestAddress s = stream(b);
    const uint32_t live = arena().live;
    const GuestAddress root = read_top(s);
    // The failed body does not fail the scene: the index has been consumed, so the next child is
    // read from the right place.
    ASSERT_NE(root, 0u);
    EXPECT_EQ(obj(child(root, 0))->shape.piece, 0u);
    EXPECT_EQ(obj(child(root, 0))->shape.atomic, 0u);
    // Only the second shape holds piece 1; the failed one took no reference.
    EXPECT_EQ(piece_of(child(root, 1))->refCount, 1);
    EXPECT_TRUE(arena_intact());
    // The destroy meets a shape with neither piece nor atomic and must still release the other
    // child completely.
    func_004ae5a0(root);
    EXPECT_EQ(arena().live, live);
  }
  // A table of count 0 has no pieces at all.
  ChunkBuilder b = top(1, {});
  shape(b, 0);
  const GuestAddress root = read_top(stream(b));
  ASSERT_NE(root, 0u);
  EXPECT_EQ(obj(child(root, 0))->shape.piece, 0u);
  func_004ae5a0(root);
}

TEST_F(SceneStreams, AFailedAllocationAnywhereInTheReadLeavesNothingBehind) {
  ChunkBuilder b = top(4, {Piece{{fill({square()}), stroke({line(3)})}}, Piece{{stroke({line(2)})}}});
  shape(b, 0);
  object(b, Header{kSgt2dScene, 2});
  scene(b, 2);
  shape(b, 1);
  object(b, Header{kSgt2dRegion});
  path(b, {square()});
  shape(b, 0);
  shape(b, 1);
  const int frames = used_frames();
  // Round n lets n allocations through and refuses the next, so the failure moves one step further
  // into the read each time. The bound only ends the test if the read never gets through.
  for (int allowed = 0; allowed < 400; ++allowed) {
    SCOPED_TRACE(allowed);
    const GuestAddress s = stream(b);
    const uint32_t live = arena().live, made = arena().allocations;
    // The root is made before failures are switched on, and its header and body are read directly.
    // This way the test still holds the half-read scene and can destroy it itself.
    const GuestAddress root = func_004adca0();
    ASSERT_NE(root, 0u);
    func_004adcc0(root, kSgt2dScene);
    arena().fail_after = allowed;
    const bool read = func_004addb0(root, s) && func_004aebf0(root, s, 0);
    // No more requests than were allowed means that none was refused. The difference also includes
    // requests from making the root, which can only delay the final round.
    const bool none_failed = arena().allocations - made <= uint32_t(allowed);
    // Switched off before the destroy, so that the release is judged on its own and the next round
    // can open its stream.
    arena().fail_after = -1;
    func_004ae5a0(root);
    EXPECT_EQ(arena().live, live);
    EXPECT_EQ(used_frames(), frames);
    EXPECT_TRUE(arena_intact());
    if (none_failed) {
      // The first round without a refusal must also be a successful read, and it ends the test.
      EXPECT_TRUE(read);
      return;
    }
  }
  ADD_FAILURE() << "the read never ran without a failed allocation";
}

// A scene whose read stopped before its children were laid in place (the in-place list could
// not be made) still holds references: its destroy destroys each referenced object (here a scene
// with a list of its own) and the list, and reads nothing past the list as an object.
TEST_F(SceneStreams, ASceneStillHoldingReferencesDestroysWhatTheyReferTo) {
  const uint32_t live = arena().live;
  const GuestAddress scene = func_004adca0(), inner = func_004adca0();
  ASSERT_NE(scene, 0u);
  ASSERT_NE(inner, 0u);
  func_004adcc0(scene, kSgt2dScene);
  func_004adcc0(inner, kSgt2dScene);  // a scene with an empty child list of its own
  SgSList* own = qzsg__sgSListCreate(sizeof(Sgt2dObject), kObjectHint);
  ASSERT_NE(own, nullptr);
  obj(inner)->scene.children = qz_h2g(own);
  // Entries of 4 bytes, one address each, unlike the inner scene's list above, whose entries are
  // whole objects.
  SgSList* refs = qzsg__sgSListCreate(4, kObjectHint);
  ASSERT_NE(refs, nullptr);
  const GuestAddress first = func_004c1f70(qz_h2g(refs), 3, kObjectHint);
  ASSERT_NE(first, 0u);
  // Zero entries stand for children that were never made; the destroy has to skip them and reach
  // the one in the middle.
  const uint32_t words[3] = {0, inner, 0};
  std::memcpy(qz_g2h(first), words, sizeof words);
  obj(scene)->scene.childCount = 3;
  obj(scene)->scene.children = qz_h2g(refs);
  // This flag tells the destroy how to take the list. Without it the 12 bytes would be treated as
  // three whole objects, reaching far past the list.
  obj(scene)->flags |= kSgt2dChildRefs;
  // Filled with a nonzero pattern, because zeroed memory could pass for empty objects and hide
  // such a read.
  std::memset(qz_g2h(arena().top), 0xCD, 0x4000);  // past the list lies no object
  EXPECT_EQ(func_004ae5a0(scene), 1);
  // Two scenes and two lists were made after the count was taken, and the single destroy has to
  // release them together.
  EXPECT_EQ(arena().live, live);
  EXPECT_TRUE(arena_intact());
}

TEST_F(SceneStreams, TenReadsAndDestroysOfOneSceneLeaveTheArenaAsItWas) {
  ChunkBuilder b = top(4, {Piece{{fill({square()}), stroke({line(3)})}}, Piece{{stroke({line(2)})}}});
  shape(b, 0);
  object(b, Header{kSgt2dScene, 2});
  scene(b, 2);
  shape(b, 1);
  object(b, Header{kSgt2dRegion});
  path(b, {square()});
  object(b, Header{kSgt2dRegion, 4});
  path(b, {square(), line(2)});
  shape(b, 1);
  const std::vector<uint8_t> bytes = b.build();
  const GuestAddress data = block(uint32_t(bytes.size()));
  std::memcpy(qz_g2h(data), bytes.data(), bytes.size());
  const SgMemory m{data, uint32_t(bytes.size())};
  // One open and close first, so that whatever a first stream sets up for good is not counted
  // against the rounds.
  qzsg_SgStreamClose(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m), nullptr);
  const uint32_t live = arena().live;
  const int frames = used_frames();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // The data block is shared, but each round has its own stream and closes it, so the live count
    // must return to the same value within the round, not just at the end of the test.
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
    const GuestAddress root = read_top(qz_h2g(s));
    ASSERT_NE(root, 0u);
    EXPECT_EQ(s->kind[0], bytes.size());
    EXPECT_EQ(func_004ae5a0(root), 1);
    qzsg_SgStreamClose(s, nullptr);
    EXPECT_EQ(arena().live, live);
    EXPECT_EQ(used_frames(), frames);
  }
}

}  // namespace
}  // namespace t2dtest
