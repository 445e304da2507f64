// Path flattening and bounds, and the path chunk reader.
#include <vector>

#include "chunk_builder.h"
#include "sg/sg_stream.h"
#include "toolkit2d_fixture.h"

namespace t2dtest {

// Sets up an opened toolkit for path tests. A typical test builds a source path node by node,
// passes it to flattened() and reads the result back through count() and node(). Node type 0 is a
// move, 1 a line and 2 a curve point; curve points come in threes, two controls and the end.
class Flatten : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    ASSERT_EQ(open(camera_), 1);
    func_004a9f20(0.0f, 0.0f, 640.0f, 448.0f);  // path units are pixels: tolerance 0.5
  }
  static Path2d* rec(GuestAddress a) { return qz_guest_ptr<Path2d>(a); }
  // Valid while the path is editable, when nodes refers to an SgSList. A packed record keeps a
  // plain PathNode2d array there and its size in nodeCount, so the packed tests read nodeCount
  // instead.
  static int32_t count(GuestAddress a) { return qz_guest_ptr<SgSList>(rec(a)->nodes)->numElementsFilled; }
  static PathNode2d* node(GuestAddress a, int i) {
    return static_cast<PathNode2d*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(rec(a)->nodes), i));
  }
  static void* host(GuestAddress a) { return qz_g2h(a); }
  // Builds a path of one move to (x0, y0) and one cubic curve ending at (x3, y3). The path belongs
  // to the caller, which releases it with func_004ac390.
  static GuestAddress curve(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    const GuestAddress p = func_004ac570();
    func_004ab200(host(p), x0, y0);
    func_004ab410(host(p), x1, y1, x2, y2, x3, y3);
    return p;
  }
  // Flattens into a new path and leaves the source in place, so a test can compare the two. The
  // expected return value is the destination address itself.
  static GuestAddress flattened(GuestAddress source) {
    const GuestAddress d = func_004ac570();
    EXPECT_EQ(func_004abd50(d, source), d);
    return d;
  }
  // As a fixture member it is constructed before SetUp and destroyed after TearDown, so the float
  // mode covers the whole test, including the exact float comparisons.
  QzpcEeFloatModeScope mode_;
};

TEST_F(Flatten, AFlatCurveGivesOneLineNodeAtItsEnd) {
  struct Case {
    const char* name;
    // The end points are fixed at (0, 0) and (10, 0). Controls at x = 20 or x = -4 overshoot the
    // chord but stay on its line, and overshoot along the line must not cause a split.
    float x1, y1, x2, y2;
  } cases[] = {{"on the chord", 3, 0, 7, 0}, {"beyond the end on its line", 20, 0, 5, 0}, {"before the start", -4, 0, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GuestAddress s = curve(0, 0, c.x1, c.y1, c.x2, c.y2, 10, 0);
    const GuestAddress d = flattened(s);
    // The tolerance of 0.5 pixels is held squared: 0.5 * 0.5 = 0.25.
    EXPECT_EQ(t2d().toleranceSq, 0.25f);
    ASSERT_EQ(count(d), 2);
    EXPECT_EQ(node(d, 0)->type, 0);
    EXPECT_EQ(node(d, 1)->type, 1);
    EXPECT_EQ(node(d, 1)->x, 10.0f);
    EXPECT_EQ(node(d, 1)->y, 0.0f);
    EXPECT_EQ(node(d, 1)->length, 10.0f);
    // A line running in +x has the normal (0, -1).
    EXPECT_EQ(node(d, 1)->normalY, -1.0f);
    func_004ac390(host(s));
    func_004ac390(host(d));
  }
}

// Both control points must lie near the chord: one on it and one off it still splits.
TEST_F(Flatten, ACurveWithOnlyItsFirstControlPointOnTheChordIsSplit) {
  // The first control point lies on the chord, while the second is 10 units away from it, far
  // beyond the 0.5 tolerance.
  const GuestAddress s = curve(0, 0, 3, 0, 7, 10, 10, 0);
  const GuestAddress d = flattened(s);
  ASSERT_GT(count(d), 2);
  const PathNode2d* last = node(d, count(d) - 1);
  EXPECT_EQ(last->type, 1);
  EXPECT_EQ(last->x, 10.0f);
  EXPECT_EQ(last->y, 0.0f);
  func_004ac390(host(s));
  func_004ac390(host(d));
}

TEST_F(Flatten, CoincidentPointsSplitToTheFullDepth) {
  const GuestAddress s = curve(5, 5, 5, 5, 5, 5, 5, 5);
  const GuestAddress d = flattened(s);
  // One move plus 2^7 lines: a chord of length zero never passes as flat, so halving goes on to
  // the limit of seven levels.
  ASSERT_EQ(count(d), 1 + 128);
  for (int i = 1; i <= 128; ++i) {
    EXPECT_EQ(node(d, i)->x, 5.0f);
    // A line of length zero has no direction; its normal must be stored as zero and not as the
    // result of a division by zero.
    EXPECT_EQ(node(d, i)->normalX, 0.0f) << i;
    EXPECT_EQ(node(d, i)->normalY, 0.0f) << i;
  }
}

TEST_F(Flatten, ABentCurveEndsOnItsPointsAndBoundsByThem) {
  const GuestAddress s = curve(0, 0, 0, 10, 10, 10, 10, 0);
  const GuestAddress d = flattened(s);
  ASSERT_GT(count(d), 3);
  // 129 is the upper limit for one curve: the move and at most 128 lines.
  ASSERT_LE(count(d), 129);
  const PathNode2d* last = node(d, count(d) - 1);
  EXPECT_EQ(last->x, 10.0f);
  EXPECT_EQ(last->y, 0.0f);
  float maxY = 0;
  for (int i = 1; i < count(d); ++i) maxY = std::max(maxY, node(d, i)->y);
  EXPECT_EQ(maxY, 7.5f);  // the curve's midpoint, a subdivision point
  float box[4];
  // The box is asked of the unflattened curve. It holds x, y, width and height, and its height
  // must be that of the curve, 7.5, not that of the control points, 10.
  EXPECT_EQ(func_004ac120(host(s), box), s);
  EXPECT_EQ(box[0], 0.0f);
  EXPECT_EQ(box[1], 0.0f);
  EXPECT_EQ(box[2], 10.0f);
  EXPECT_EQ(box[3], 7.5f);
}

TEST_F(Flatten, MovesAndLinesAreReproducedAndClosedAgain) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    const GuestAddress s = func_004ac570();
    func_004ab200(host(s), 0, 0);
    func_004ab2c0(host(s), 4, 0);
    func_004ab2c0(host(s), 4, 3);
    if (closed) func_004ab6a0(host(s));
    const GuestAddress d = flattened(s);
    // Equal counts also show that flattening a closed path does not add a second closing line.
    ASSERT_EQ(count(d), count(s));
    EXPECT_EQ(rec(d)->closed, rec(s)->closed);
    for (int i = 0; i < count(s); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(node(d, i)->type, node(s, i)->type);
      EXPECT_EQ(node(d, i)->x, node(s, i)->x);
      EXPECT_EQ(node(d, i)->y, node(s, i)->y);
      EXPECT_EQ(node(d, i)->normalX, node(s, i)->normalX);
      EXPECT_EQ(node(d, i)->normalY, node(s, i)->normalY);
      EXPECT_EQ(node(d, i)->length, node(s, i)->length);
    }
  }
}

TEST_F(Flatten, BoxesOfOnePointAndOfNoNode) {
  const GuestAddress one = func_004ac570();
  func_004ab200(host(one), 3, -2);
  // Filled with 9 so that a value the call fails to write shows up; the second call below starts
  // from the 3 and -2 of the first.
  float box[4] = {9, 9, 9, 9};
  func_004ac120(host(one), box);
  EXPECT_EQ(box[0], 3.0f);
  EXPECT_EQ(box[1], -2.0f);
  EXPECT_EQ(box[2], 0.0f);
  EXPECT_EQ(box[3], 0.0f);
  const GuestAddress none = func_004ac570();
  func_004ac120(host(none), box);
  for (float v : box) EXPECT_EQ(v, 0.0f);
}

TEST_F(Flatten, BrokenCurveRunsEndOrActAsMoves) {
  // A packed record as stream data could give it: a leading curve, then an incomplete triple.
  const GuestAddress s = func_004ac570();
  func_004ac710(s);
  const GuestAddress block = sg_malloc_guest(4 * sizeof(PathNode2d), 0);
  auto* n = qz_guest_ptr<PathNode2d>(block);
  // A curve point with no current point before it acts as a move to (1, 1). The line to (2, 1)
  // follows, and the last two curve points lack the third of their triple, so the run ends there
  // with two nodes.
  n[0] = PathNode2d{2, 1, 1, 0, 0, 0};
  n[1] = PathNode2d{1, 2, 1, 0, 0, 0};
  n[2] = PathNode2d{2, 3, 3, 0, 0, 0};
  n[3] = PathNode2d{2, 4, 4, 0, 0, 0};
  rec(s)->nodes = block;
  // A count of zero or more marks nodes as a packed array; an editable path has -1 here.
  rec(s)->nodeCount = 4;
  const GuestAddress d = flattened(s);
  ASSERT_EQ(count(d), 2);
  EXPECT_EQ(node(d, 0)->type, 0);
  EXPECT_EQ(node(d, 0)->x, 1.0f);
  EXPECT_EQ(node(d, 1)->x, 2.0f);
}

// ---- The path chunk ----

class PathChunks : public Flatten {
 protected:
  // Writes the 16-byte chunk header. Bit 4 of flags announces a nested subpath chunk; bits 1 and 2
  // together set closed and flat.
  static void head(ChunkBuilder& b, int32_t version, int32_t nodes, uint32_t flags, float inset) {
    b.u32(uint32_t(version)).u32(uint32_t(nodes)).u32(flags).f32(inset);
  }
  static void nodes(ChunkBuilder& b, const std::vector<PathNode2d>& ns) {
    for (const PathNode2d& n : ns)
      b.u32(uint32_t(n.type)).f32(n.x).f32(n.y).f32(n.normalX).f32(n.normalY).f32(n.length);
  }
  // Leaves the stream at the first byte of the path chunk's payload, where the reader expects to
  // start. The caller closes the stream.
  SgStream* stream(const ChunkBuilder& b) {
    SgStream* s = read_stream(b.build());
    EXPECT_EQ(qzsg_SgStreamFindChunk(s, kPathChunk, nullptr, nullptr), 1);
    return s;
  }
  static uint32_t position(SgStream* s) { return s->kind[0]; }
  // The move's 9s and the last length of 20 are not what these points would compute to in
  // isolation, so a reader that recalculated the move's values would be noticed.
  static const std::vector<PathNode2d>& square() {
    static const std::vector<PathNode2d> v{{0, 0, 0, 9, 9, 9}, {1, 10, 0, 0, -1, 10}, {1, 10, 10, 1, 0, 20}};
    return v;
  }
};

TEST_F(PathChunks, NestedSubpathsFormAChainOnTheHead) {
  ChunkBuilder b;
  b.begin(kPathChunk);
  head(b, 1, 3, 7, 0.5f);
  nodes(b, square());
  // Sits between the head's nodes and its subpath, so the reader has to search for the next path
  // chunk and cannot assume that it follows directly.
  b.chunk(0x1A2, std::vector<uint8_t>(8, 0));  // another type, skipped by the find
  b.begin(kPathChunk);
  head(b, 1, 1, 7, 1.5f);
  nodes(b, {{0, 1, 2, 3, 4, 5}});
  b.begin(kPathChunk);
  head(b, 1, 0, 3, 2.5f);
  b.end().end().end();
  const GuestAddress p = func_004ac570();
  SgStream* s = stream(b);
  ASSERT_EQ(func_004acb10(p, qz_h2g(s)), p);
  const float insets[] = {0.5f, 1.5f, 2.5f};
  const int32_t counts[] = {3, 1, 0};
  GuestAddress r = p;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(rec(r)->closed, 1);
    EXPECT_EQ(rec(r)->flat, 1);
    EXPECT_EQ(rec(r)->inset, insets[i]);
    EXPECT_EQ(rec(r)->nodeCount, counts[i]);
    // Subpath records point back to the head through current, not to themselves.
    EXPECT_EQ(rec(r)->current, p);
    r = rec(r)->next;
  }
  EXPECT_EQ(r, 0u);
  // Stored values are used as read.
  const PathNode2d* n = qz_guest_ptr<PathNode2d>(rec(p)->nodes);
  EXPECT_EQ(n[0].normalX, 9.0f);
  EXPECT_EQ(n[2].length, 20.0f);
  EXPECT_EQ(position(s), b.size());
  qzsg_SgStreamClose(s, nullptr);
  func_004ac390(host(p));
}

TEST_F(PathChunks, OtherVersionsConsumeOnlyTheHeader) {
  ChunkBuilder b;
  b.begin(kPathChunk);
  head(b, 2, 3, 1, 0.5f);
  nodes(b, square());
  b.end();
  const GuestAddress p = func_004ac570();
  // Gives the path one node beforehand, so the checks below can tell an untouched path from one
  // that was emptied.
  func_004ab200(host(p), 1, 1);
  SgStream* s = stream(b);
  const uint32_t at = position(s);
  ASSERT_EQ(func_004acb10(p, qz_h2g(s)), p);
  // 16 bytes are the header's four fields; the three nodes behind it stay unread.
  EXPECT_EQ(position(s), at + 16);
  EXPECT_EQ(rec(p)->nodeCount, -1);
  EXPECT_EQ(count(p), 1);
  qzsg_SgStreamClose(s, nullptr);
  // A new path from such a chunk is empty and editable.
  s = stream(b);
  const GuestAddress fresh = func_004acb90(qz_h2g(s));
  ASSERT_NE(fresh, 0u);
  EXPECT_EQ(rec(fresh)->nodeCount, -1);
  EXPECT_EQ(count(fresh), 0);
  qzsg_SgStreamClose(s, nullptr);
  func_004ac390(host(fresh));
  func_004ac390(host(p));
}

TEST_F(PathChunks, HostileChunksAreRefusedWithNoNodes) {
  struct Case {
    const char* name;
    int32_t count;
    std::vector<PathNode2d> nodes;
  } cases[] = {
      {"negative count", -1, {}},
      {"count whose bytes overflow", 0x0AAAAAAB, {}},
      {"largest count", 0x7FFFFFFF, {}},
      {"count beyond the stream", 4, square()},
      {"leading curve", 3, {{2, 0, 0, 0, 0, 0}, {2, 1, 1, 0, 0, 0}, {2, 2, 2, 0, 0, 0}}},
      {"leading line", 1, {{1, 0, 0, 0, 0, 0}}},
      {"unknown type", 2, {{0, 0, 0, 0, 0, 0}, {5, 1, 1, 0, 0, 0}}},
      {"incomplete triple", 3, {{0, 0, 0, 0, 0, 0}, {2, 1, 1, 0, 0, 0}, {2, 2, 2, 0, 0, 0}}},
      {"short header", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkBuilder b;
    b.begin(kPathChunk);
    if (std::string(c.name) == "short header") {
      b.u32(1).u32(0);
    } else {
      // Flag 4 announces a subpath that is not written, which alone makes a read return 0. The
      // cleared nodes and nodeCount below show that the refusal came from the nodes, since a
      // missing subpath leaves the nodes in place.
      head(b, 1, c.count, 4, 0.0f);
      nodes(b, c.nodes);
    }
    b.end();
    const GuestAddress p = func_004ac570();
    SgStream* s = stream(b);
    EXPECT_EQ(func_004acb10(p, qz_h2g(s)), 0u);
    if (std::string(c.name) != "short header") {
      EXPECT_EQ(rec(p)->nodes, 0u);
      EXPECT_EQ(rec(p)->nodeCount, 0);
    }
    EXPECT_EQ(rec(p)->next, 0u);
    qzsg_SgStreamClose(s, nullptr);
    func_004ac390(host(p));
  }
}

TEST_F(PathChunks, DeepNestingIsCappedAndFailedSubpathsEndTheChain) {
  {
    ChunkBuilder b;
    for (int i = 0; i < 10000; ++i) {
      b.begin(kPathChunk);
      // The inset carries the nesting depth, so the walk below can check the order of the chain as
      // well as its length.
      head(b, 1, 1, 6, float(i));
      nodes(b, {{0, float(i), 0, 0, 0, 0}});
    }
    const GuestAddress p = func_004ac570();
    SgStream* s = stream(b);
    ASSERT_EQ(func_004acb10(p, qz_h2g(s)), p);
    int n = 0;
    for (GuestAddress r = p; r; r = rec(r)->next) {
      EXPECT_EQ(rec(r)->inset, float(n));
      ++n;
    }
    // Levels beyond 4096 are dropped, yet the read as a whole still succeeds.
    EXPECT_EQ(n, 4096);
    qzsg_SgStreamClose(s, nullptr);
    func_004ac390(host(p));
  }
  {
    // The third subpath is cut short: the chain keeps two records.
    ChunkBuilder b;
    b.begin(kPathChunk);
    head(b, 1, 1, 4, 0);
    nodes(b, {{0, 0, 0, 0, 0, 0}});
    b.begin(kPathChunk);
    head(b, 1, 1, 4, 1);
    nodes(b, {{0, 1, 0, 0, 0, 0}});
    b.begin(kPathChunk);
    // Announces two nodes, but one is written.
    head(b, 1, 2, 0, 2);
    nodes(b, {{0, 2, 0, 0, 0, 0}});
    const GuestAddress p = func_004ac570();
    SgStream* s = stream(b);
    ASSERT_EQ(func_004acb10(p, qz_h2g(s)), p);
    ASSERT_NE(rec(p)->next, 0u);
    EXPECT_EQ(rec(rec(p)->next)->next, 0u);
    qzsg_SgStreamClose(s, nullptr);
    func_004ac390(host(p));
  }
  {
    // The second subpath announces a third that is not there: the chain ends before the second;
    // the head announcing a missing one fails.
    ChunkBuilder b;
    b.begin(kPathChunk);
    head(b, 1, 1, 4, 0);
    nodes(b, {{0, 0, 0, 0, 0, 0}});
    b.begin(kPathChunk);
    head(b, 1, 1, 4, 1);
    nodes(b, {{0, 1, 0, 0, 0, 0}});
    const GuestAddress p = func_004ac570();
    SgStream* s = stream(b);
    ASSERT_EQ(func_004acb10(p, qz_h2g(s)), p);
    EXPECT_EQ(rec(p)->next, 0u);
    EXPECT_EQ(rec(p)->nodeCount, 1);
    qzsg_SgStreamClose(s, nullptr);
    ChunkBuilder lone;
    lone.begin(kPathChunk);
    head(lone, 1, 1, 4, 0);
    nodes(lone, {{0, 0, 0, 0, 0, 0}});
    s = stream(lone);
    // Here no subpath chunk is found at all, which fails the head. Above, a chunk was found but
    // could not be read, which merely ended the chain.
    EXPECT_EQ(func_004acb10(p, qz_h2g(s)), 0u);
    EXPECT_EQ(rec(p)->nodeCount, 1);
    EXPECT_EQ(rec(p)->next, 0u);
    qzsg_SgStreamClose(s, nullptr);
    func_004ac390(host(p));
  }
}

}  // namespace t2dtest
