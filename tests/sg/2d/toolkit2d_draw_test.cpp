// Drawing 2D objects and scenes (dispatch by kind, combined colours, depth order, matrices), pick
// regions and the point-in-path test, the root scene read and the final-matrix update pass.
#include <algorithm>
#include <cmath>
#include <string>

#include <sys/stat.h>

#include "test_picture.h"
#include "toolkit2d_canvas.h"
#include "toolkit2d_scene_fixture.h"

namespace t2dtest {
namespace {

using namespace t2dstream;

void plant(GuestAddress at, const Rgba& c) { std::memcpy(qz_g2h(at), c.data(), 16); }

class Drawing : public SceneStreams {
 protected:
  void SetUp() override {
    SceneStreams::SetUp();
    plant(kRootColourMult, {1, 1, 1, 1});
    plant(kRootColourOffset, {0, 0, 0, 0});
  }
  // Reads a root scene, every shape rendering through the spy.
  GuestAddress read(const ChunkBuilder& b) {
    const GuestAddress root = read_top(stream(b));
    EXPECT_NE(root, 0u);
    if (root) spy_all(root);
    return root;
  }
  static bool dirty(GuestAddress o) { return (obj(o)->flags & kSgt2dMatrixDirty) != 0; }
  static float px(GuestAddress o) { return obj(o)->finalMatrix.pos.x; }
  static float py(GuestAddress o) { return obj(o)->finalMatrix.pos.y; }
  static GuestAddress point(float x, float y) {
    const GuestAddress a = block(8);
    qz_guest_ptr<float>(a)[0] = x;
    qz_guest_ptr<float>(a)[1] = y;
    return a;
  }
  // A scene of shapes of the given depths over one white square piece.
  ChunkBuilder shapes(const std::vector<int32_t>& depths, Header root = Header{kSgt2dScene}) {
    ChunkBuilder b;
    root.kind = kSgt2dScene;
    object(b, root);
    scene(b, uint32_t(depths.size()), std::vector<Piece>{Piece{{fill({square()}, {100, 100, 100, 100})}}});
    for (int32_t d : depths) shape(b, 0, Header{kSgt2dShape, d});
    return b;
  }
  std::vector<GuestAddress> rendered() const {
    std::vector<GuestAddress> out;
    for (const Render& r : renders()) out.push_back(r.atomic);
    return out;
  }
};

// ---- Colours ----

TEST_F(Drawing, ScenesHandTheirChildrenCombinedColours) {
  struct Case {
    const char* name;
    Rgba rootMult, rootOffset, sceneMult, sceneOffset;
    std::array<int, 4> want;  // the child shape's colour from base 100 with neutral colours
  };
  const std::vector<Case> cases = {
      {"scene half with offset 51", {1, 1, 1, 1}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {51, 51, 51, 51},
       {101, 101, 101, 101}},
      {"neutral scene", {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {100, 100, 100, 100}},
      // 0.5 x 0.5 = 0.25 multiplier; offset 0.2 + (51 / 255) x 0.5 = 0.3, i.e. 76.5 + 25 = 101.
      {"root records not neutral", {0.5f, 1, 1, 0}, {0.2f, 0, 0, 0}, {0.5f, 1, 1, 1}, {51, 0, 0, 0},
       {101, 100, 100, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renders().clear();
    plant(kRootColourMult, c.rootMult);
    plant(kRootColourOffset, c.rootOffset);
    Header root{kSgt2dScene};
    root.mult = c.sceneMult;
    root.offset = c.sceneOffset;
    const GuestAddress s = read(shapes({1}, root));
    ASSERT_NE(s, 0u);
    EXPECT_EQ(func_004ae940(s), s);
    ASSERT_EQ(renders().size(), 1u);
    EXPECT_EQ(renders()[0].colours[0], c.want);
    EXPECT_EQ(t2d().ctmTop, 0);
    func_004ae5a0(s);
  }
}

TEST_F(Drawing, TheDispatchDrawsKindsZeroToFourAndSkipsTheRest) {
  const GuestAddress s = read(shapes({1, 2, 3}));
  ASSERT_NE(s, 0u);
  // The middle child becomes a kind outside the table; its siblings still draw.
  const GuestAddress odd = child(s, 1);
  obj(odd)->kind = 7;
  func_004ae940(s);
  EXPECT_EQ((std::vector<GuestAddress>{obj(child(s, 0))->shape.atomic, obj(child(s, 2))->shape.atomic}), rendered());
  EXPECT_EQ(func_004adf30(odd, kRootColourMult, kRootColourOffset), 0u);
  obj(odd)->kind = -1;  // an unsigned comparison: negative kinds are outside too
  EXPECT_EQ(func_004adf30(odd, kRootColourMult, kRootColourOffset), 0u);
  obj(odd)->kind = kSgt2dPlain;
  EXPECT_EQ(func_004adf30(odd, kRootColourMult, kRootColourOffset), odd);
  obj(odd)->kind = kSgt2dShape;
  func_004ae5a0(s);
}

// ---- Visibility, matrices and order ----

TEST_F(Drawing, AHiddenSceneDrawsNoneOfItsChildrenAndLeavesTheirBits) {
  const GuestAddress s = read(shapes({1, 2}));
  ASSERT_NE(s, 0u);
  func_004adfd0(s, 0);
  ASSERT_EQ(obj(s)->flags & kSgt2dVisible, 0u);
  EXPECT_EQ(func_004ae940(s), s);
  EXPECT_TRUE(renders().empty());
  EXPECT_TRUE(dirty(s));
  EXPECT_TRUE(dirty(child(s, 0)) && dirty(child(s, 1)));
  EXPECT_EQ(t2d().ctmTop, 0);
  func_004ae5a0(s);
}

TEST_F(Drawing, MovingASceneRecomputesEveryChildAtTheNextDraw) {
  ChunkBuilder b;
  object(b, Header{kSgt2dScene});
  scene(b, 2, std::vector<Piece>{Piece{{fill({square()})}}});
  Header a{kSgt2dShape, 1};
  a.tx = 5;
  Header c{kSgt2dShape, 2};
  c.ty = 7;
  shape(b, 0, a);
  shape(b, 0, c);
  const GuestAddress s = read(b);
  ASSERT_NE(s, 0u);
  func_004ae940(s);
  EXPECT_EQ(px(child(s, 0)), 5.0f);
  EXPECT_EQ(py(child(s, 1)), 7.0f);
  EXPECT_FALSE(dirty(child(s, 0)) || dirty(child(s, 1)) || dirty(s));
  func_004ae0c0(s, 100, 200);
  renders().clear();
  func_004ae940(s);
  EXPECT_EQ(px(child(s, 0)), 105.0f);
  EXPECT_EQ(py(child(s, 0)), 200.0f);
  EXPECT_EQ(px(child(s, 1)), 100.0f);
  EXPECT_EQ(py(child(s, 1)), 207.0f);
  ASSERT_EQ(renders().size(), 2u);
  // Each shape's frame took the device matrix of its own level, so the two differ by the offsets.
  EXPECT_NE(renders()[0].frame.pos.x, renders()[1].frame.pos.x);
  EXPECT_EQ(t2d().ctmTop, 0);
  func_004ae5a0(s);
}

TEST_F(Drawing, ADepthChangeWaitsForTheStaleMark) {
  const GuestAddress s = read(shapes({1, 2}));
  ASSERT_NE(s, 0u);
  const GuestAddress first = obj(child(s, 0))->shape.atomic, second = obj(child(s, 1))->shape.atomic;
  func_004ae940(s);
  EXPECT_EQ((std::vector<GuestAddress>{first, second}), rendered());
  FUN_004ae1d0(child(s, 0), 3);
  renders().clear();
  func_004ae940(s);
  EXPECT_EQ((std::vector<GuestAddress>{first, second}), rendered());
  EXPECT_EQ(FUN_004aef50(s), s);
  EXPECT_EQ(obj(s)->scene.orderStale, 1);
  renders().clear();
  func_004ae940(s);
  EXPECT_EQ((std::vector<GuestAddress>{second, first}), rendered());
  EXPECT_EQ(obj(s)->scene.orderStale, 0);
  func_004ae5a0(s);
}

// 31 scenes nested inside a caller's push: the deepest push is refused, and the stack must come
// back to the caller's level with the caller's matrix, not one level below it.
TEST_F(Drawing, ScenesDeeperThanTheStackLeaveTheCallersLevel) {
  ChunkBuilder b;
  object(b, Header{kSgt2dScene});
  scene(b, 1, std::vector<Piece>{Piece{{fill({square()})}}});
  for (int i = 1; i < kSgt2dMaxSceneDepth; ++i) {
    object(b, Header{kSgt2dScene});
    scene(b, 1);
  }
  shape(b, 0);
  GuestAddress inner = read(b);
  ASSERT_NE(inner, 0u);
  // One more level: a scene whose only child is the root just read, compacted into place.
  const GuestAddress outer = func_004adca0();
  ASSERT_NE(outer, 0u);
  func_004adcc0(outer, kSgt2dScene);
  SgSList* refs = qzsg__sgSListCreate(4, 0x30190);
  ASSERT_NE(refs, nullptr);
  qz_guest_write32(qz_h2g(qzsg__sgSListGetNewEntry(refs, 0x30190)), inner);
  obj(outer)->scene.children = qz_h2g(refs);
  obj(outer)->scene.childCount = 1;
  obj(outer)->flags |= kSgt2dChildRefs;
  func_004ae790(outer);
  ASSERT_NE(obj(outer)->scene.orderList, 0u);
  spy_all(outer);

  SgMatrix callers;
  t2d_set_identity(&callers);
  callers.pos = SgV3d{3, 4, 0};
  const GuestAddress m = block(sizeof(SgMatrix));
  std::memcpy(qz_g2h(m), &callers, sizeof callers);
  ASSERT_EQ(func_004aac70(m), 1);
  const int32_t level = t2d().ctmTop;
  func_004ae940(outer);
  EXPECT_EQ(t2d().ctmTop, level);
  EXPECT_EQ(std::memcmp(qz_g2h(FUN_004ab0c0()), &callers, sizeof callers), 0);
  func_004aef60(qz_g2h(outer));
  EXPECT_EQ(t2d().ctmTop, level);
  EXPECT_EQ(std::memcmp(qz_g2h(FUN_004ab0c0()), &callers, sizeof callers), 0);
  func_004aad50();
  func_004ae5a0(outer);
}

// ---- The update pass ----

TEST_F(Drawing, TheUpdatePassRecomputesOnlyBelowDirtyObjects) {
  ChunkBuilder b;
  Header root{kSgt2dScene};
  root.tx = 10;
  object(b, root);
  scene(b, 2, std::vector<Piece>{Piece{{fill({square()})}}});
  Header a{kSgt2dShape, 1};
  a.tx = 1;
  shape(b, 0, a);
  Header c{kSgt2dShape, 2};
  c.tx = 2;
  shape(b, 0, c);
  const GuestAddress s = read(b);
  ASSERT_NE(s, 0u);
  const int32_t level = t2d().ctmTop;

  EXPECT_EQ(func_004aef60(qz_g2h(s)), s);  // everything dirty after the read
  EXPECT_EQ(px(s), 10.0f);
  EXPECT_EQ(px(child(s, 0)), 11.0f);
  EXPECT_EQ(px(child(s, 1)), 12.0f);
  EXPECT_FALSE(dirty(s) || dirty(child(s, 0)) || dirty(child(s, 1)));
  EXPECT_EQ(t2d().ctmTop, level);

  // A clean scene with one dirty child: that child from the scene's stored final matrix.
  obj(s)->finalMatrix.pos.x = 50;  // changed by other means: the clean sibling keeps its own
  func_004ae0c0(child(s, 0), 1, 0);
  func_004aef60(qz_g2h(s));
  EXPECT_EQ(px(s), 50.0f);
  EXPECT_EQ(px(child(s, 0)), 52.0f);
  EXPECT_EQ(px(child(s, 1)), 12.0f);

  // A dirty scene with clean children: all recomputed.
  func_004ae060(s);
  func_004aef60(qz_g2h(s));
  EXPECT_EQ(px(s), 10.0f);
  EXPECT_EQ(px(child(s, 0)), 12.0f);
  EXPECT_EQ(px(child(s, 1)), 12.0f);
  EXPECT_EQ(t2d().ctmTop, level);
  func_004ae5a0(s);
}

TEST_F(Drawing, TheUpdatePassOfASceneWithoutChildrenUpdatesItself) {
  ChunkBuilder b;
  Header root{kSgt2dScene};
  root.ty = 448;
  object(b, root);
  scene(b, 0, std::vector<Piece>{});
  const GuestAddress s = read(b);
  ASSERT_NE(s, 0u);
  func_004aef60(qz_g2h(s));
  EXPECT_EQ(py(s), 448.0f);
  EXPECT_FALSE(dirty(s));
  EXPECT_EQ(t2d().ctmTop, 0);
  func_004ae5a0(s);
}

// Children in drawing order; a nested scene's later siblings against their own parent's matrix;
// a pick region's inverse rewritten on every pass.
TEST_F(Drawing, TheUpdatePassWalksDrawingOrderAndNestedScenes) {
  ChunkBuilder b;
  Header root{kSgt2dScene};
  root.tx = 100;
  object(b, root);
  scene(b, 3, std::vector<Piece>{Piece{{fill({square()})}}});
  Header late{kSgt2dShape, 9};
  late.tx = 3;
  shape(b, 0, late);  // read first, drawn last
  Header nested{kSgt2dScene, 5};
  nested.tx = 1000;
  object(b, nested);
  scene(b, 1);
  Header deep{kSgt2dShape, 1};
  deep.tx = 1;
  shape(b, 0, deep);
  Header region{kSgt2dRegion, 1};
  region.tx = 7;
  object(b, region);
  path(b, {square()});
  const GuestAddress s = read(b);
  ASSERT_NE(s, 0u);
  const Sgt2dObject* sc = obj(s);
  ASSERT_EQ(t2d_order_count(sc), 3);
  const GuestAddress r = t2d_order_child(sc, 0), n = t2d_order_child(sc, 1), l = t2d_order_child(sc, 2);
  ASSERT_EQ(obj(r)->kind, kSgt2dRegion);
  ASSERT_EQ(obj(n)->kind, kSgt2dScene);
  ASSERT_EQ(l, child(s, 0));
  func_004aef60(qz_g2h(s));
  EXPECT_EQ(px(r), 107.0f);
  EXPECT_EQ(px(n), 1100.0f);
  EXPECT_EQ(px(child(n, 0)), 1101.0f);
  EXPECT_EQ(px(l), 103.0f);
  EXPECT_EQ(obj(r)->region.inverseMatrix.pos.x, -107.0f);
  // The inverse is rewritten even when nothing is dirty.
  obj(r)->region.inverseMatrix.pos.x = 12345;
  func_004aef60(qz_g2h(s));
  EXPECT_EQ(obj(r)->region.inverseMatrix.pos.x, -107.0f);
  // Moving the root makes everything below it dirty, the nested scene's own children too.
  func_004ae0c0(s, 50, 0);
  func_004aef60(qz_g2h(s));
  EXPECT_EQ(px(n), 1150.0f);
  EXPECT_EQ(px(child(n, 0)), 1151.0f);
  EXPECT_EQ(px(l), 153.0f);
  EXPECT_EQ(px(r), 157.0f);
  func_004ae5a0(s);
}

// ---- The root reader ----

TEST_F(Drawing, ARootReadThatFailsLateGivesEverythingBack) {
  // A shape is read, then a nested scene whose child count the stream cannot hold fails the read.
  ChunkBuilder late;
  object(late, Header{kSgt2dScene});
  scene(late, 2, std::vector<Piece>{Piece{{fill({square()})}}});
  shape(late, 0);
  object(late, Header{kSgt2dScene});
  scene(late, 0x7FFFFFFF);
  ChunkBuilder header;
  header.u32(0);
  const GuestAddress failsLate = stream(late), failsAtOnce = stream(header);
  const uint32_t live = arena().live;
  EXPECT_EQ(read_top(failsLate), 0u);
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(read_top(failsAtOnce), 0u);
  EXPECT_EQ(arena().live, live);
}

// ---- Pick regions ----

class Regions : public Drawing {
 protected:
  // A root scene holding one pick region over a 10 x 10 square at (tx, ty).
  GuestAddress region_scene(float tx, float ty) {
    ChunkBuilder b;
    object(b, Header{kSgt2dScene});
    scene(b, 1, std::vector<Piece>{});
    Header h{kSgt2dRegion, 1};
    h.tx = tx;
    h.ty = ty;
    object(b, h);
    path(b, {square()});
    return read(b);
  }
};

TEST_F(Regions, AHiddenRegionAnswersNoHit) {
  const GuestAddress s = region_scene(20, 0);
  ASSERT_NE(s, 0u);
  const GuestAddress r = child(s, 0);
  func_004ae940(s);
  EXPECT_EQ(func_004ae1f0(r, point(25, 5)), 1);
  EXPECT_EQ(func_004ae1f0(r, point(5, 5)), 0);
  func_004adfd0(r, 0);
  EXPECT_EQ(func_004ae1f0(r, point(25, 5)), 0);
  // Without its path a visible region answers 0 as well.
  func_004adfd0(r, 1);
  const GuestAddress path = obj(r)->region.path;
  obj(r)->region.path = 0;
  EXPECT_EQ(func_004ae1f0(r, point(25, 5)), 0);
  obj(r)->region.path = path;
  func_004ae5a0(s);
}

TEST_F(Regions, ARegionMovedWithoutADrawIsTestedAgainstItsOldInverse) {
  const GuestAddress s = region_scene(20, 0);
  ASSERT_NE(s, 0u);
  const GuestAddress r = child(s, 0);
  EXPECT_EQ(func_004ae2f0(r), r);  // drawn while dirty
  EXPECT_FALSE(dirty(r));
  EXPECT_EQ(obj(r)->region.inverseMatrix.pos.x, -20.0f);
  func_004ae0c0(r, 100, 0);
  EXPECT_EQ(func_004ae1f0(r, point(25, 5)), 1);   // the old place
  EXPECT_EQ(func_004ae1f0(r, point(125, 5)), 0);  // not yet the new one
  func_004ae2f0(r);
  EXPECT_EQ(func_004ae1f0(r, point(25, 5)), 0);
  EXPECT_EQ(func_004ae1f0(r, point(125, 5)), 1);
  // A clean draw keeps the inverse as it is.
  obj(r)->region.inverseMatrix.pos.x = -20;
  func_004ae2f0(r);
  EXPECT_EQ(obj(r)->region.inverseMatrix.pos.x, -20.0f);
  EXPECT_EQ(t2d().ctmTop, 0);
  func_004ae5a0(s);
}

TEST_F(Regions, DestroyingARegionWithoutAPathReturnsZero) {
  const GuestAddress s = region_scene(0, 0);
  ASSERT_NE(s, 0u);
  const GuestAddress r = child(s, 0);
  EXPECT_EQ(FUN_004ae1e0(r), 1);
  obj(r)->region.path = 0;
  EXPECT_EQ(FUN_004ae1e0(r), 0);
  obj(r)->kind = kSgt2dPlain;
  func_004ae5a0(s);
}

// ---- The point-in-path test ----

class PointInPath : public Drawing {
 protected:
  using Outline = std::vector<std::pair<float, float>>;
  // A path of flat subpaths, each a move and lines (closed when asked).
  static GuestAddress polygon(const std::vector<Outline>& subs, bool closed = true) {
    const GuestAddress p = func_004ac570();
    for (const Outline& o : subs) {
      func_004ab200(qz_g2h(p), o[0].first, o[0].second);
      for (size_t i = 1; i < o.size(); ++i) func_004ab2c0(qz_g2h(p), o[i].first, o[i].second);
      if (closed) func_004ab6a0(qz_g2h(p));
    }
    return p;
  }
  // A circle of radius r about the origin from four cubic curves.
  static GuestAddress circle(float r) {
    const float k = 0.5522848f * r;
    const GuestAddress p = func_004ac570();
    void* h = qz_g2h(p);
    func_004ab200(h, r, 0);
    func_004ab410(h, r, k, k, r, 0, r);
    func_004ab410(h, -k, r, -r, k, -r, 0);
    func_004ab410(h, -r, -k, -k, -r, 0, -r);
    func_004ab410(h, k, -r, r, -k, r, 0);
    func_004ab6a0(h);
    return p;
  }
};

TEST_F(PointInPath, EvenOddWithEdgesOutside) {
  struct Case {
    const char* name;
    GuestAddress path;
    float x, y;
    int want;
  };
  const Outline sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Outline u{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  const Outline outer{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, hole{{10, 10}, {30, 10}, {30, 30}, {10, 30}};
  const GuestAddress square = polygon({sq}), open = polygon({sq}, false), notch = polygon({u});
  const GuestAddress ring = polygon({outer, hole}), round = circle(50), two = polygon({{{0, 0}, {10, 10}}}, false);
  ASSERT_NE(qz_guest_ptr<Path2d>(ring)->next, 0u);
  ASSERT_EQ(qz_guest_ptr<Path2d>(round)->flat, 0);
  const std::vector<Case> cases = {
      {"square inside", square, 5, 5, 1},
      {"square outside", square, 15, 5, 0},
      {"square left of it", square, -5, 5, 0},
      {"open square closes itself", open, 5, 5, 1},
      {"U arm", notch, 5, 20, 1},
      {"U base", notch, 15, 5, 1},
      {"U notch", notch, 15, 20, 0},
      {"ring body", ring, 5, 20, 1},
      {"ring hole", ring, 20, 20, 0},
      {"circle centre", round, 0, 0, 1},
      {"circle near the rim", round, 0, 49, 1},
      {"circle just beyond r", round, 50.5f, 0, 0},
      {"circle diagonal beyond r", round, 36, 36, 0},
      {"on an edge", square, 10, 5, 0},
      {"on the bottom edge", square, 5, 0, 0},
      {"on a corner", square, 0, 0, 0},
      {"on the hole's edge", ring, 10, 20, 0},
      {"two nodes, on the segment", two, 5, 5, 0},
      {"two nodes, beside it", two, 5, 4, 0},
      {"no path", 0, 5, 5, 0},
  };
  // The shared scratch path holds something of its caller's; no test may touch it.
  const GuestAddress scratch = func_004ab8c0();
  func_004ab200(qz_g2h(scratch), 1, 2);
  func_004ab2c0(qz_g2h(scratch), 3, 4);
  const Path2d before = *qz_guest_ptr<Path2d>(scratch);
  const PathNode2d second = *t2dpath::node(&before, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GuestAddress at = point(c.x, c.y);
    const uint32_t live = arena().live;
    EXPECT_EQ(func_004accc0(at, c.path), c.want);
    EXPECT_EQ(thunk_FUN_004accc0(at, c.path), c.want);
    EXPECT_EQ(arena().live, live);  // the flattened copies are gone
    const Path2d& now = *qz_guest_ptr<Path2d>(scratch);
    EXPECT_EQ(std::memcmp(&now, &before, sizeof before), 0);
    EXPECT_EQ(t2dpath::count_of(&now), 2);
    EXPECT_EQ(std::memcmp(t2dpath::node(&now, 1), &second, sizeof second), 0);
  }
  for (GuestAddress p : {square, open, notch, ring, round, two}) func_004ac390(qz_g2h(p));
}

}  // namespace
}  // namespace t2dtest

namespace t2dtest {
namespace {

// ---- A picture of a drawn scene ----

// Three overlapping squares of depths 3, 1 and 2 in a scene that halves green: drawn from the
// root, the deepest lies on top, and the picture goes to a PNG a person can look at.
TEST_F(Drawing, ThreeOverlappingSquaresArePaintedInDepthOrderWithTheSceneColour) {
  ChunkBuilder b;
  Header root{kSgt2dScene};
  root.mult = {1, 0.5f, 1, 1};
  object(b, root);
  scene(b, 3,
        std::vector<Piece>{Piece{{fill({square(200)}, {255, 0, 0, 255})}}, Piece{{fill({square(200)}, {0, 255, 0, 255})}},
                           Piece{{fill({square(200)}, {0, 0, 255, 255})}}});
  const std::array<std::array<float, 3>, 3> placed = {{{100, 100, 3}, {200, 150, 1}, {300, 200, 2}}};
  for (uint32_t i = 0; i < 3; ++i) {
    Header h{kSgt2dShape, int32_t(placed[i][2])};
    h.tx = placed[i][0];
    h.ty = placed[i][1];
    shape(b, i, h);
  }
  const GuestAddress s = read(b);
  ASSERT_NE(s, 0u);
  for (int i = 0; i < 3; ++i) qz_guest_ptr<SgpAtomic>(obj(child(s, i))->shape.atomic)->renderCallBack = fn(&paint_render, "pp");
  Canvas c;
  canvas() = &c;
  func_004ae940(s);
  canvas() = nullptr;
  // Under the build folder whatever the working directory.
  const std::string png = std::string(VANTREL_TEST_OUTPUT_DIR) +
                          "/Drawing.ThreeOverlappingSquaresArePaintedInDepthOrderWithTheSceneColour.png";
  EXPECT_TRUE(put_test_png(png, c.rgba.data(), Canvas::kW, Canvas::kH, true));
  struct stat st;
  EXPECT_EQ(stat(png.c_str(), &st), 0) << png;
  using C = std::array<int, 3>;
  EXPECT_EQ(c.at(150, 120), (C{255, 0, 0}));    // red alone
  EXPECT_EQ(c.at(250, 250), (C{255, 0, 0}));    // red over green (red is deepest)
  EXPECT_EQ(c.at(380, 180), (C{0, 127, 0}));    // green alone, halved by the scene
  EXPECT_EQ(c.at(350, 320), (C{0, 0, 255}));    // blue over green
  EXPECT_EQ(c.at(450, 330), (C{0, 0, 255}));    // blue alone
  EXPECT_EQ(c.at(50, 50), (C{0, 0, 0}));        // nothing
  func_004ae5a0(s);
}

}  // namespace
}  // namespace t2dtest
