// Keyframe lists applied to a binding's object states, the per-node refresh, the binding itself
// and the apply pass that pushes pending states into the objects.
#include "anim2d_fixture.h"

namespace anim2dtest {
namespace {

// These tests drive the chain in two halves: func_004b2300 copies a keyframe list's records into
// the binding's states and marks them, then func_004b26a0, directly or through func_004b1620,
// pushes marked states into the scene's objects. The spy setters show what was pushed and in which
// order.
class Apply : public Anim2d {
 protected:
  static Sgt2dKeyFrameList* list(const Node& n, int cue) {
    return qz_guest_ptr<Sgt2dKeyFrameList>(FUN_004b1a40(n.anim(), cue));
  }
  // The order is pending, transform, offset, multiplier, show, pair, so {1, 1, 0, 0, 1, 0} reads
  // as a pending state with a transform and a show waiting.
  static std::vector<int> marks(const Sgt2dAnimObjectState* s) {
    return {s->pending, s->transformPending, s->colourOffsetPending, s->colourMultPending, s->showPending,
            s->pairPending};
  }
  // A keyframe list over a hand-made packed block (what the reader would never write).
  static Sgt2dKeyFrameList* raw_list(const std::vector<uint32_t>& words) {
    // The list header and its block are separate arena allocations; the header holds the block's
    // guest address, so the words are copied out of the host vector.
    auto* l = static_cast<Sgt2dKeyFrameList*>(arena_alloc(12, 0));
    auto* block = static_cast<uint32_t*>(arena_alloc(uint32_t(4 * words.size()), 0));
    std::memcpy(block, words.data(), 4 * words.size());
    *l = Sgt2dKeyFrameList{0, 0, qz_h2g(block)};
    return l;
  }
};

TEST_F(Apply, BindingCollectsTheDirectChildrenInOrder) {
  const GuestAddress s = scene(3);
  const Node n = node(s);
  EXPECT_EQ(n.props()->root, s);
  EXPECT_EQ(anim2d_object_count(n.props()), 3u);
  EXPECT_EQ(anim2d_state_count(n.props()), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FUN_004b2ba0(n.binding(), i), FUN_004ae900(s, i));
    EXPECT_EQ(n.state(i)->object, FUN_004ae900(s, i));
    // Fresh states must start unmarked, or a pass could push values that no keyframe has set.
    EXPECT_EQ(marks(n.state(i)), std::vector<int>(6, 0));
  }
  EXPECT_EQ(func_004b2b40(n.binding()), n.binding());
}

TEST_F(Apply, RootsWithoutChildrenBindEmptyLists) {
  // Three roots without children: an empty scene, an object that is no scene, and address 0. Each
  // must still get both lists, with zero entries, so that the pass can walk them.
  for (GuestAddress root : {scene(0), object(kSgt2dPlain), GuestAddress{0}}) {
    SCOPED_TRACE(root);
    const Node n = node(root);
    EXPECT_NE(n.props()->objects, 0u);
    EXPECT_NE(n.props()->states, 0u);
    EXPECT_EQ(anim2d_object_count(n.props()), 0u);
    EXPECT_EQ(anim2d_state_count(n.props()), 0u);
    EXPECT_EQ(func_004b26a0(n.binding()), n.binding());
    EXPECT_EQ(Spy::calls(), std::vector<std::string>{});
  }
  // An unbind of lists that were never made destroys nothing.
  Sgt2dAnimBinding empty{0, 0, 0, 0};
  auto* b = static_cast<Sgt2dAnimBinding*>(arena_alloc(16, 0));
  *b = empty;
  // The binding has null list addresses, so an unchanged live count shows that the unbind released
  // nothing.
  const uint32_t live = arena().live;
  EXPECT_EQ(func_004b2b40(qz_h2g(b)), qz_h2g(b));
  EXPECT_EQ(arena().live, live);
}

TEST_F(Apply, AnEndRecordAloneChangesNothing) {
  AnmAnimation a;
  a.cue(0);
  const Node n = played(3, a);
  EXPECT_EQ(func_004b2300(list(n, 0), n.binding()), qz_h2g(list(n, 0)));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(marks(n.state(i)), std::vector<int>(6, 0));
}

TEST_F(Apply, ATransformAndShowForObjectTwoMarkOnlyStateTwo) {
  AnmAnimation a;
  a.cue(0).transform(2, moved(5, 6)).show(2, 1, 40);
  const Node n = played(4, a);
  // Applying a list only adds marks. State 0 is named by no record, so it must keep this one until
  // a pass pushes it.
  n.state(0)->colourMultPending = 1;  // a mark of another state stays as it is
  n.state(0)->pending = 1;
  func_004b2300(list(n, 0), n.binding());
  EXPECT_EQ(marks(n.state(2)), (std::vector<int>{1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(marks(n.state(0)), (std::vector<int>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(marks(n.state(1)), std::vector<int>(6, 0));
  EXPECT_EQ(marks(n.state(3)), std::vector<int>(6, 0));
  EXPECT_EQ(n.state(2)->transform.pos.x, 5.0f);
  EXPECT_EQ(n.state(2)->transform.pos.y, 6.0f);
  EXPECT_EQ(n.state(2)->visible, 1u);
  EXPECT_EQ(n.state(2)->depth, 40);
}

TEST_F(Apply, TheLastListWinsAndOneRefreshSetsOnce) {
  AnmAnimation a;
  a.cue(0).mult(0, {0.5f, 0.5f, 0.5f, 1});
  a.cue(1).mult(0, {0.25f, 1, 0.75f, 0.5f});
  const Node n = played(2, a);
  func_004b2300(list(n, 0), n.binding());
  func_004b2300(list(n, 1), n.binding());
  EXPECT_EQ(n.state(0)->colourMult[0], 0.25f);
  EXPECT_EQ(n.state(0)->colourMult[3], 0.5f);
  // Applying a list twice leaves the same values and marks.
  func_004b2300(list(n, 1), n.binding());
  EXPECT_EQ(marks(n.state(0)), (std::vector<int>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(func_004b1620(n.animAt(), n.binding()), n.animAt());
  // Three applications lead to a single setter call, because the lists write only to the state and
  // the object is touched once, with the values of cue 1.
  EXPECT_EQ(Spy::calls(), std::vector<std::string>{"mult 0"});
  const GuestAddress s = n.props()->root;
  EXPECT_EQ(child(s, 0)->colourMult[1], 1.0f);
  EXPECT_EQ(child(s, 0)->colourMult[2], 0.75f);
  EXPECT_EQ(marks(n.state(0)), std::vector<int>(6, 0));
}

TEST_F(Apply, APairIsStoredAsTheObjectsAddresses) {
  AnmAnimation a;
  // The first two values are child indices and the last two plain data: 1 and 3 become the
  // addresses of those children, while 0x11 and 0x22 are copied unchanged.
  a.cue(0).pair(0, {1, 3, 0x11, 0x22});
  const Node n = played(4, a);
  func_004b2300(list(n, 0), n.binding());
  const Sgt2dAnimObjectState* s = n.state(0);
  EXPECT_EQ(s->pairFirst, FUN_004ae900(n.props()->root, 1));
  EXPECT_EQ(s->pairSecond, FUN_004ae900(n.props()->root, 3));
  EXPECT_EQ(s->pairData[0], 0x11u);
  EXPECT_EQ(s->pairData[1], 0x22u);
  EXPECT_EQ(marks(s), (std::vector<int>{1, 0, 0, 0, 0, 1}));
}

TEST_F(Apply, TheRefreshPushesTowardTheNextOrTheFinalCue) {
  AnmAnimation a;
  a.cue(0).show(0, 1, 10);
  const Node n = played(1, a);
  n.state(0)->pending = 1;
  n.state(0)->colourMultPending = 1;
  n.state(0)->colourMult[0] = 2;
  // The final cue found by the read is still set, so the refresh falls back to it and returns the
  // animation. The cue's own show record is not applied: only the multiplier marked by hand
  // reaches the object.
  n.anim()->nextCue = 0;  // the final cue passed
  EXPECT_EQ(func_004b1620(n.animAt(), n.binding()), n.animAt());
  EXPECT_EQ(Spy::calls(), std::vector<std::string>{"mult 0"});
  // Neither a next nor a final cue: no pass, the marks stay.
  n.state(0)->pending = 1;
  n.state(0)->colourMultPending = 1;
  n.anim()->finalCue = 0;
  Spy::calls().clear();
  EXPECT_EQ(func_004b1620(n.animAt(), n.binding()), 0u);
  EXPECT_EQ(Spy::calls(), std::vector<std::string>{});
  EXPECT_EQ(marks(n.state(0)), (std::vector<int>{1, 0, 0, 1, 0, 0}));
  // A cue without a list: the pass runs, the refresh reports 0.
  n.anim()->nextCue = n.cue(0);
  // The return value therefore tells whether the target cue has a list, not whether anything was
  // pushed.
  qz_guest_ptr<Sgt2dAnimCue>(n.cue(0))->keyFrameList = 0;
  EXPECT_EQ(func_004b1620(n.animAt(), n.binding()), 0u);
  EXPECT_EQ(Spy::calls(), std::vector<std::string>{"mult 0"});
  EXPECT_EQ(FUN_004b1b90(n.animAt()), 0);
}

TEST_F(Apply, RecordsOutsideTheBindingAreNotApplied) {
  const Node n = node(scene(4));
  // Past the 4 states, the list's spare capacity must stay untouched.
  auto* spare = reinterpret_cast<uint8_t*>(n.state(4));
  const size_t spareBytes = 16 * sizeof(Sgt2dAnimObjectState);
  std::memset(spare, 0xEE, spareBytes);
  // Each record is eight words: a kind bit, the object index, two words left 0 here, then four
  // words of values. The lone 0x20 ends the walk.
  Sgt2dKeyFrameList* l = raw_list({
      0x08, 9, 0, 0, 1, 50, 0, 0,                     // show for object 9 of 4
      0x10, 1, 0, 0, 0xFFFFFFFF, 2, 0, 0,             // a pair naming object -1
      0x10, 1, 0, 0, 2, 4, 0, 0,                      // a pair naming object 4
      0x04, 3, 0, 0, 0x3F000000, 0, 0, 0x3F800000,    // a multiplier for object 3
      0x20});
  EXPECT_EQ(func_004b2300(l, n.binding()), qz_h2g(l));
  // A show written for object 9 without a range check would land in spare entry 9 - 4 = 5, well
  // inside the 16 painted ones.
  EXPECT_EQ(std::count(spare, spare + spareBytes, 0xEE), long(spareBytes));
  // State 1 is the one to watch: both pair records belong to it, a valid object, yet a bad partner
  // index drops the whole record.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(marks(n.state(i)), std::vector<int>(6, 0)) << i;
  // The multiplier comes after three rejected records, so a bad record is skipped and does not end
  // the walk. 0x3F000000 is 0.5f.
  EXPECT_EQ(marks(n.state(3)), (std::vector<int>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(n.state(3)->colourMult[0], 0.5f);
}

TEST_F(Apply, ThePassPushesInItsFixedOrder) {
  AnmAnimation a;
  AnmChange all;
  // 0x1F sets all five kind bits, 0x01 to 0x10, so one record carries every change.
  all.kinds = 0x1F;
  all.object = 1;
  all.matrix = moved(7, 8);
  all.offset = {1, 0.5f, 0, 0};
  all.mult = {0.5f, 1, 1, 1};
  all.visible = 0;
  all.depth = 3;
  all.pair = {0, 1, 0, 0};
  a.cue(0).record(all);
  const Node n = played(2, a);
  const GuestAddress s = n.props()->root;
  // Made visible first, so that the cleared flag checked below can only come from the push.
  func_004adfd0(FUN_004ae900(s, 1), 1);
  func_004b2300(list(n, 0), n.binding());
  EXPECT_EQ(func_004b26a0(n.binding()), n.binding());
  // The depth goes from 11 to 3, which is why the scene is marked stale. The pair has no setter
  // among the spies and leaves no entry here; its cleared mark below is the sign that it was
  // handled.
  EXPECT_EQ(Spy::calls(),
            (std::vector<std::string>{"matrix 1", "offset 1", "mult 1", "depth 1 3", "stale", "visible 1 0"}));
  EXPECT_EQ(Spy::staleScene(), s);
  const Sgt2dObject* o = child(s, 1);
  EXPECT_EQ(o->localMatrix.pos.x, 7.0f);
  // An offset of 1 in the keyframe arrives in the object as 255, whereas the multiplier 0.5
  // arrives unscaled.
  EXPECT_EQ(o->colourOffset[0], 255.0f);
  EXPECT_EQ(o->colourMult[0], 0.5f);
  EXPECT_EQ(o->depth, 3);
  EXPECT_EQ(FUN_004ae010(FUN_004ae900(s, 1)), 0u);
  EXPECT_EQ(marks(n.state(1)), std::vector<int>(6, 0));
  // The values stay; a second pass has nothing to push.
  Spy::calls().clear();
  func_004b26a0(n.binding());
  EXPECT_EQ(Spy::calls(), std::vector<std::string>{});
  EXPECT_EQ(n.state(1)->transform.pos.x, 7.0f);
}

TEST_F(Apply, ShowChangesAndMarksTheirCases) {
  const Node n = node(scene(4));
  const GuestAddress s = n.props()->root;
  // State 0: pending 2 is skipped whatever its marks. State 1: the depth it already has (11).
  // State 2: visible 2 hides. State 3: a pair whose first object is 0 stays pending.
  n.state(0)->pending = 2;
  n.state(0)->showPending = 1;
  n.state(0)->depth = 99;
  for (int i : {1, 2}) {
    n.state(i)->pending = 1;
    n.state(i)->showPending = 1;
  }
  n.state(1)->visible = 1;
  n.state(1)->depth = 11;
  n.state(2)->visible = 2;
  n.state(2)->depth = 12;
  func_004adfd0(FUN_004ae900(s, 2), 1);
  n.state(3)->pending = 1;
  n.state(3)->pairPending = 1;
  n.state(3)->pairFirst = 0;
  func_004b26a0(n.binding());
  // Neither show brings a depth call, as children 1 and 2 were created at depths 11 and 12. The
  // visible value is handed on as it stands, 2 included.
  EXPECT_EQ(Spy::calls(), (std::vector<std::string>{"visible 1 1", "visible 2 2"}));
  EXPECT_EQ(Spy::staleScene(), 0u);
  EXPECT_EQ(t2d_object(s)->scene.orderStale, 0);
  EXPECT_EQ(child(s, 0)->depth, 10);
  // The skipped state keeps its pending value of 2 and its show mark, and depth 99 never reaches
  // the child, which stays at 10.
  EXPECT_EQ(marks(n.state(0)), (std::vector<int>{2, 0, 0, 0, 1, 0}));
  EXPECT_EQ(FUN_004ae010(FUN_004ae900(s, 1)), uint32_t(kSgt2dVisible));
  EXPECT_EQ(FUN_004ae010(FUN_004ae900(s, 2)), 0u);
  // Only the pair mark survives; the state's own pending word is cleared even though the pair was
  // not delivered.
  EXPECT_EQ(marks(n.state(3)), (std::vector<int>{0, 0, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace anim2dtest
