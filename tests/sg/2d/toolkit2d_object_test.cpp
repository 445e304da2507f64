// The 2D object record, its accessors and destruction by kind, and scenes: compaction, the depth
// order, child access, iteration and destruction.
#include <vector>

#include "toolkit2d_fixture.h"

namespace t2dtest {
namespace {

// Destroyers of the kinds built elsewhere, counting what they are handed.
struct Counted {
  static std::vector<GuestAddress>& seen() { static std::vector<GuestAddress> v; return v; }
  static int& regionResult() { static int v = 1; return v; }
  static int shape(GuestAddress o) { seen().push_back(o); return 1; }
  static int region(GuestAddress o) { seen().push_back(o); return regionResult(); }
  static int label(GuestAddress o) { seen().push_back(o); return 1; }
};

class Objects2d : public Paths {
 protected:
  void SetUp() override {
    Paths::SetUp();
    saved_ = t2d_kind_destroyers();
    t2d_kind_destroyers() = Sgt2dKindDestroyers{Counted::shape, Counted::region, Counted::label};
    Counted::seen().clear();
    Counted::regionResult() = 1;
  }
  void TearDown() override {
    t2d_kind_destroyers() = saved_;
    Paths::TearDown();
  }
  static GuestAddress object(int32_t kind, int32_t depth = kSgt2dDefaultDepth) {
    const GuestAddress o = func_004adca0();
    EXPECT_NE(o, 0u);
    func_004adcc0(o, kind);
    FUN_004ae1d0(o, depth);
    return o;
  }
  // A scene assembled as its reader does: references to records of the free list (0 for none),
  // then compacted into the in-place list.
  static GuestAddress scene(const std::vector<GuestAddress>& children, bool compact = true) {
    const GuestAddress s = object(kSgt2dScene);
    SgSList* refs = qzsg__sgSListCreate(4, kObjectScratchHint);
    for (GuestAddress c : children) *static_cast<GuestAddress*>(qzsg__sgSListGetNewEntry(refs, kObjectScratchHint)) = c;
    Sgt2dObject* o = t2d_object(s);
    o->scene.children = qz_h2g(refs);
    o->scene.childCount = int32_t(children.size());
    o->flags |= kSgt2dChildRefs;
    if (compact) {
      EXPECT_EQ(func_004ae790(s), s);
    }
    return s;
  }
  // The order list as child indices.
  static std::vector<int> order(GuestAddress s) {
    const Sgt2dObject* o = t2d_object(s);
    const SgSList* l = qz_guest_ptr<SgSList>(o->scene.orderList);
    const GuestAddress base = qz_guest_ptr<SgSList>(o->scene.children)->entries;
    std::vector<int> r;
    for (int i = 0; i < l->numElementsFilled; ++i)
      r.push_back(int((qz_guest_ptr<Sgt2dOrderEntry>(l->entries)[i].object - base) / sizeof(Sgt2dObject)));
    return r;
  }
  static GuestAddress child(GuestAddress s, int i) { return FUN_004ae900(s, i); }
  Sgt2dKindDestroyers saved_{};
};

bool identity(const SgMatrix& m) {
  return m.right.x == 1 && m.right.y == 0 && m.right.z == 0 && m.up.x == 0 && m.up.y == 1 && m.up.z == 0 &&
         m.at.x == 0 && m.at.y == 0 && m.at.z == 1 && m.pos.x == 0 && m.pos.y == 0 && m.pos.z == 0 &&
         (m.flags & 0x20003u) == 0x20003u;
}

TEST_F(Objects2d, TheModuleKeepsItsFreeListInTheToolkitsWords) {
  EXPECT_EQ(qz_guest_read32(0x95ED8C), 0x95F9C0u);
  EXPECT_EQ(qz_guest_ptr<SgFreeList>(0x95F9C0)->entrySize, 272u);
  EXPECT_EQ(qz_guest_ptr<SgFreeList>(0x95F9C0)->alignment, 16u);
  const GuestAddress o = func_004adca0();
  EXPECT_EQ(o % 16, 0u);
  EXPECT_EQ(used(0x95ED8C), 1);
  FUN_004adc70(o);
  EXPECT_EQ(used(0x95ED8C), 0);
  close();
  EXPECT_EQ(qz_guest_read32(0x95ED8C), 0u);
  EXPECT_EQ(func_004adca0(), 0u);  // no list: no record
}

TEST_F(Objects2d, AFreshObjectHasTheDefaults) {
  const GuestAddress o = func_004adca0();
  std::memset(qz_g2h(o), 0xAB, sizeof(Sgt2dObject));
  EXPECT_EQ(func_004adcc0(o, kSgt2dShape), o);
  const Sgt2dObject* r = t2d_object(o);
  EXPECT_EQ(r->kind, 2);
  EXPECT_EQ(r->depth, 666);
  EXPECT_EQ(r->flags, 6u);
  EXPECT_TRUE(identity(r->localMatrix));
  EXPECT_TRUE(identity(r->finalMatrix));
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(r->colourMult[c], 1.0f);
    EXPECT_EQ(r->colourOffset[c], 0.0f);
  }
  for (uint8_t b : r->block) EXPECT_EQ(b, 0);
  // A copy is the 272 bytes.
  const GuestAddress copy = func_004adca0();
  EXPECT_EQ(FUN_004adc90(copy, o), copy);
  EXPECT_EQ(std::memcmp(qz_g2h(copy), qz_g2h(o), sizeof(Sgt2dObject)), 0);
}

TEST_F(Objects2d, TheAccessorsSetFieldsAndMarks) {
  const GuestAddress o = object(kSgt2dPlain);
  Sgt2dObject* r = t2d_object(o);
  EXPECT_EQ(func_004adfd0(o, 2), o);
  EXPECT_EQ(FUN_004ae010(o), 0u);
  func_004adfd0(o, 1);
  EXPECT_EQ(FUN_004ae010(o), 4u);
  func_004adfd0(o, 0);
  EXPECT_EQ(FUN_004ae010(o), 0u);

  r->flags = 0;
  const GuestAddress colour = sg_malloc_guest(16, 0);
  const float offset[4] = {0.5f, 0, 0, 1};
  std::memcpy(qz_g2h(colour), offset, 16);
  EXPECT_EQ(func_004ae150(o, colour), o);
  EXPECT_EQ(r->colourOffset[0], 127.5f);
  EXPECT_EQ(r->colourOffset[1], 0.0f);
  EXPECT_EQ(r->colourOffset[3], 255.0f);
  EXPECT_EQ(r->flags, kSgt2dColourChanged);
  const float mult[4] = {0.25f, 0.5f, 0.75f, 2};
  std::memcpy(qz_g2h(colour), mult, 16);
  func_004ae110(o, colour);
  EXPECT_EQ(std::memcmp(r->colourMult, mult, 16), 0);  // copied unscaled
  EXPECT_EQ(r->flags & kSgt2dMatrixDirty, 0u);

  // Both operations pre-concatenate: a scale after a translation keeps the translation.
  EXPECT_EQ(func_004ae0c0(o, 10, 0), o);
  EXPECT_EQ(func_004ae070(o, 2, 3), o);
  EXPECT_EQ(r->localMatrix.pos.x, 10.0f);
  EXPECT_EQ(r->localMatrix.pos.y, 0.0f);
  EXPECT_EQ(r->localMatrix.right.x, 2.0f);
  EXPECT_EQ(r->localMatrix.up.y, 3.0f);
  EXPECT_EQ(r->localMatrix.at.z, 1.0f);
  EXPECT_NE(r->flags & kSgt2dMatrixDirty, 0u);

  r->flags = 0;
  SgMatrix m{};
  m.pos = SgV3d{1, 2, 3};
  const GuestAddress mg = sg_malloc_guest(64, 0);
  std::memcpy(qz_g2h(mg), &m, 64);
  EXPECT_EQ(func_004ae020(o, mg), o);
  EXPECT_EQ(r->localMatrix.pos.z, 3.0f);
  EXPECT_EQ(r->flags, kSgt2dMatrixDirty);
  r->flags = 0;
  func_004ae060(o);
  EXPECT_EQ(r->flags, kSgt2dMatrixDirty);
  EXPECT_EQ(FUN_004ae1d0(o, -7), o);
  EXPECT_EQ(r->depth, -7);
}

TEST_F(Objects2d, DestroyingContentsGoesByKind) {
  struct Case {
    int32_t kind;
    int result;
    bool handedOn;
  } cases[] = {{kSgt2dPlain, 0, false}, {kSgt2dShape, 1, true}, {kSgt2dRegion, 1, true},
               {kSgt2dLabel, 1, true},  {7, 0, false},          {-1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Counted::seen().clear();
    const GuestAddress o = object(c.kind);
    EXPECT_EQ(func_004adbd0(o), c.result);
    EXPECT_EQ(Counted::seen().size(), c.handedOn ? 1u : 0u);
  }
}

TEST_F(Objects2d, TheOrderListSortsByDepthWithTheExchangeSort) {
  struct Case {
    const char* name;
    std::vector<int32_t> depths;
    std::vector<int> drawn;
  } cases[] = {{"P Q R S", {666, -5, 666, 3}, {1, 3, 2, 0}},
               {"unstable", {2, 2, 1}, {2, 1, 0}},
               {"equal depths keep list order", {4, 4, 4}, {0, 1, 2}},
               {"one child", {9}, {0}},
               {"none", {}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GuestAddress> kids;
    for (int32_t d : c.depths) kids.push_back(object(kSgt2dPlain, d));
    const GuestAddress s = scene(kids);
    EXPECT_EQ(order(s), c.drawn);
    EXPECT_EQ(t2d_object(s)->scene.orderStale, 0);
    EXPECT_EQ(FUN_004ae8f0(s), int32_t(c.depths.size()));
    // A depth change reaches the order at the next sort.
    if (c.depths.size() == 4) {
      FUN_004ae1d0(child(s, 0), -100);
      EXPECT_EQ(order(s), c.drawn);
      func_004ae690(s);
      EXPECT_EQ(order(s).front(), 0);
    }
    func_004ae5a0(s);
  }
}

TEST_F(Objects2d, CompactionMovesTheRecordsInAndClearsEntriesWithoutOne) {
  const GuestAddress a = object(kSgt2dPlain, 5), b = object(kSgt2dShape, 1);
  const GuestAddress s = scene({a, 0, b}, false);
  // While references are held, a child is the stored reference, 0 included.
  EXPECT_EQ(child(s, 0), a);
  EXPECT_EQ(child(s, 1), 0u);
  EXPECT_EQ(child(s, 2), b);
  // What the engine's next blocks will hold before the compaction writes them.
  std::memset(qz_g2h(arena().top), 0xCD, 0x4000);
  const int before = used(0x95ED8C);
  func_004ae790(s);
  EXPECT_EQ(used(0x95ED8C), before - 2);  // both records went back to the free list
  EXPECT_EQ(t2d_object(s)->flags & kSgt2dChildRefs, 0u);
  const SgSList* l = qz_guest_ptr<SgSList>(t2d_object(s)->scene.children);
  EXPECT_EQ(l->numElementsFilled, 3);
  EXPECT_EQ(l->entrySize, 272u);
  EXPECT_EQ(child(s, 0), l->entries);
  EXPECT_EQ(child(s, 2), l->entries + 2 * 272);
  EXPECT_EQ(t2d_object(child(s, 0))->depth, 5);
  EXPECT_EQ(t2d_object(child(s, 2))->kind, kSgt2dShape);
  // The entry without a record is all zero: a plain object that destroys and draws nothing.
  const auto* empty = static_cast<const uint8_t*>(qz_g2h(child(s, 1)));
  for (size_t i = 0; i < sizeof(Sgt2dObject); ++i) ASSERT_EQ(empty[i], 0) << i;
  EXPECT_EQ(order(s), (std::vector<int>{1, 2, 0}));  // depths 5, 0, 1
  // A second compaction does nothing.
  const GuestAddress children = t2d_object(s)->scene.children;
  func_004ae790(s);
  EXPECT_EQ(t2d_object(s)->scene.children, children);
  func_004ae5a0(s);
}

uint32_t visit(GuestAddress child, GuestAddress scene, uint32_t data) {
  Counted::seen().push_back(child);
  Counted::seen().push_back(scene);
  Counted::seen().push_back(qz_guest_read32(data));
  return 0;
}

TEST_F(Objects2d, ForEachChildCallsTheGuestFunctionInListOrder) {
  const GuestAddress s = scene({object(kSgt2dPlain, 3), object(kSgt2dPlain, 1)});
  const GuestAddress data = sg_malloc_guest(4, 0);
  qz_guest_write32(data, 0x1234);
  EXPECT_EQ(func_004aeb60(s, fn(&visit, "iiii"), data), s);
  EXPECT_EQ(Counted::seen(),
            (std::vector<GuestAddress>{child(s, 0), s, 0x1234, child(s, 1), s, 0x1234}));
  func_004ae5a0(s);
}

TEST_F(Objects2d, DestroyingASceneDestroysEveryChildAndItsLists) {
  struct Case {
    const char* name;
    std::vector<int32_t> kinds;
    int regionResult;
    int result;
  } cases[] = {{"a plain object first", {kSgt2dPlain, kSgt2dShape, kSgt2dRegion, kSgt2dLabel}, 1, 1},
               {"a region without a path first", {kSgt2dRegion, kSgt2dShape, kSgt2dShape}, 0, 0},
               {"an unknown kind between", {kSgt2dShape, 9, kSgt2dShape}, 1, 0},
               {"no children", {}, 1, 1}};
  // A record held throughout keeps the free list's block (an emptied block goes back).
  const GuestAddress keep = func_004adca0();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t live = arena().live;
    const int records = used(0x95ED8C);
    Counted::regionResult() = c.regionResult;
    std::vector<GuestAddress> kids;
    for (int32_t k : c.kinds) kids.push_back(object(k));
    const GuestAddress s = scene(kids);
    std::vector<GuestAddress> expect;
    for (size_t i = 0; i < c.kinds.size(); ++i)
      if (c.kinds[i] >= kSgt2dShape && c.kinds[i] <= kSgt2dLabel) expect.push_back(child(s, int(i)));
    Counted::seen().clear();
    EXPECT_EQ(func_004ae5a0(s), c.result);
    EXPECT_EQ(Counted::seen(), expect);
    EXPECT_EQ(arena().live, live);  // child list and order list freed
    EXPECT_EQ(used(0x95ED8C), records);  // the root went back
  }
  EXPECT_EQ(func_004ae5a0(0), 0);
  FUN_004adc70(keep);
}

TEST_F(Objects2d, ANestedSceneIsDestroyedInPlaceWithItsParent) {
  const GuestAddress inner = scene({object(kSgt2dShape), object(kSgt2dPlain)});
  const GuestAddress outer = scene({object(kSgt2dShape), inner});
  const std::vector<GuestAddress> shapes{child(outer, 0), child(child(outer, 1), 0)};
  Counted::seen().clear();
  EXPECT_NE(func_004ae5a0(outer), 0);
  EXPECT_EQ(Counted::seen(), shapes);
  EXPECT_EQ(used(0x95ED8C), 0);
}

}  // namespace
}  // namespace t2dtest
