// Intrusive lists: linking, the cursor's one-wrap walk, removal with the cursor fix, removal by
// check, search, the n-th node, sorting, rebuilding, callbacks and memory; the key hash and the
// quaternion slerp bit for bit.
#include <cstring>

#include "nm_fixture.h"
#include "platform/runtime/ee_float.h"

namespace {

using namespace nmtest;

class NmList : public Guest {};

std::vector<std::pair<char, GuestAddress>> gCalls;
int32_t on_create(GuestAddress, GuestAddress n) { gCalls.push_back({'c', n}); return 0; }
int32_t on_destroy(GuestAddress, GuestAddress n) { gCalls.push_back({'d', n}); return 0; }
// Accepts nodes with an even id.
int32_t even_id(GuestAddress, GuestAddress n) { return (rd(n + kNmNodeId) & 1) == 0; }
// Orders by the key of the nodes the two array words name.
int32_t by_key(GuestAddress a, GuestAddress b) {
  // As with qsort, the comparator gets the addresses of two array words, so the first read gives
  // the node and the second its key. Comparing instead of subtracting keeps the order right over
  // the whole unsigned range.
  const uint32_t ka = rd(rd(a) + kNmNodeKey), kb = rd(rd(b) + kNmNodeKey);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

GuestAddress list_of(std::initializer_list<uint32_t> ids_, GuestAddress create = 0, GuestAddress destroy = 0,
                     GuestAddress check = 0) {
  const GuestAddress c = nmListAllocContext(8, create, destroy, check);
  // Ids passed here should be non-zero, as an id of 0 is replaced by the node's own address.
  for (uint32_t id : ids_) nmListAppendNewNode(c, static_cast<int32_t>(id), 4);
  return c;
}
GuestAddress cursor(GuestAddress c) { return rd(c + kNmListCursor); }
GuestAddress nth(GuestAddress c, int i) {
  GuestAddress n = rd(c + kNmListHead);
  while (i-- > 0) n = rd(n + kNmNodeNext);
  return n;
}

TEST_F(NmList, ContextsAndNodesAreLaidOutAndAppendingToAnEmptyListMakesHeadTailAndCursor) {
  const GuestAddress c = nmListAllocContext(12, 0, 0, 0);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(rd(c + kNmListExtraSize), 12u);
  EXPECT_EQ(rd(c + kNmListExtra), c + 40);
  for (uint32_t slot : {kNmListCreateFn, kNmListDestroyFn, kNmListCheckFn}) EXPECT_NE(rd(c + slot), 0u);
  const GuestAddress n = nmListAppendNewNode(c, 0, 8);
  EXPECT_EQ(rd(c + kNmListHead), n);
  EXPECT_EQ(rd(c + kNmListTail), n);
  EXPECT_EQ(cursor(c), n);
  EXPECT_EQ(count(c), 1);
  EXPECT_EQ(rd(n + kNmNodeId), n);  // id 0: its own address
  // The 24 bytes ahead of the data plus the 8 requested make 32, and the data pointer names the
  // first byte after those 24. With no data requested the pointer is 0.
  EXPECT_EQ(rd(n + kNmNodeSize), 32u);
  EXPECT_EQ(rd(n + kNmNodeData), n + 24);
  EXPECT_EQ(rd(nmListAllocNode(0) + kNmNodeData), 0u);
  const GuestAddress none = nmListAllocContext(0, 0, 0, 0);
  EXPECT_EQ(rd(none + kNmListExtra), 0u);
}

TEST_F(NmList, TheCursorWrapsOnceAfterAResetAndThenStopsAtTheEnds) {
  const GuestAddress c = list_of({1, 2, 3});
  nmListCursorToTail(c, c + kNmListHeader);
  // The reset allows one wrap. The first step from the tail uses it to reach the head, two more
  // reach the tail again, and the fourth returns 0 and leaves the cursor there.
  nmListResetCursorWalk(c, c + kNmListHeader);
  EXPECT_EQ(nmListStepCursorForward(c, c + kNmListHeader), nth(c, 0));  // wraps to the head
  EXPECT_EQ(nmListStepCursorForward(c, c + kNmListHeader), nth(c, 1));
  EXPECT_EQ(nmListStepCursorForward(c, c + kNmListHeader), nth(c, 2));
  EXPECT_EQ(nmListStepCursorForward(c, c + kNmListHeader), 0u);  // no second wrap
  EXPECT_EQ(cursor(c), nth(c, 2));
  nmListCursorToHead(c, c + kNmListHeader);
  // Putting the cursor on the head does not renew the wrap, so a step back from it returns 0;
  // after a reset the same step reaches the tail.
  EXPECT_EQ(nmListStepCursorBackward(c, c + kNmListHeader), 0u);  // still stepped
  nmListResetCursorWalk(c, c + kNmListHeader);
  EXPECT_EQ(nmListStepCursorBackward(c, c + kNmListHeader), nth(c, 2));
  nmListSetCursor(c, c + kNmListHeader, 0);
  EXPECT_EQ(nmListStepCursorForward(c, c + kNmListHeader), 0u);
}

TEST_F(NmList, RemovingTheCursorMovesItToTheNextNodeOrToThePreviousWhenTheTailWent) {
  const GuestAddress c = list_of({1, 2, 3});
  const GuestAddress h = c + kNmListHeader;
  nmListSetCursor(c, h, nth(c, 1));
  const GuestAddress third = nth(c, 2);
  // The return value is the node the cursor moved to, or 0 once the list is empty. The expected
  // neighbour is looked up before the removal, because the links have changed afterwards.
  EXPECT_EQ(nmListRemoveAndFreeNode(c, h, nth(c, 1)), third);
  EXPECT_EQ(rd(cursor(c) + kNmNodeId), 3u);
  const GuestAddress first = nth(c, 0);
  EXPECT_EQ(nmListRemoveAndFreeNode(c, h, cursor(c)), first);  // the tail: its predecessor
  EXPECT_EQ(rd(cursor(c) + kNmNodeId), 1u);
  EXPECT_EQ(rd(c + kNmListTail), nth(c, 0));
  EXPECT_EQ(nmListRemoveAndFreeNode(c, h, cursor(c)), 0u);
  EXPECT_EQ(rd(c + kNmListHead), 0u);
  EXPECT_EQ(rd(c + kNmListTail), 0u);
  EXPECT_EQ(cursor(c), 0u);
  EXPECT_EQ(count(c), 0);
}

TEST_F(NmList, CallbacksRunOnAppendRemovalAndClearAndEveryBlockGoesBack) {
  gCalls.clear();
  const GuestAddress c = list_of({1, 2, 3, 4, 5}, guest_fn((void*)on_create, "iii"), guest_fn((void*)on_destroy, "iii"),
                                 guest_fn((void*)even_id, "iii"));
  ASSERT_EQ(gCalls.size(), 5u);
  for (auto& [k, n] : gCalls) EXPECT_EQ(k, 'c');
  gCalls.clear();
  nmListSetCursor(c, c + kNmListHeader, nth(c, 1));  // id 2, removed by the check
  // Ids 2 and 4 pass the check and go, which gives two destroy calls, and the cursor on 2 moves to
  // 3. Destroying the context then runs the callback for the three nodes left, and the live count
  // back at its start shows that nodes and context were freed.
  EXPECT_EQ(nmListRemoveCheckedNodes(c), 0);
  EXPECT_EQ(ids(c), (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_EQ(rd(cursor(c) + kNmNodeId), 3u);
  EXPECT_EQ(gCalls.size(), 2u);
  gCalls.clear();
  nmListDestroyContext(c);
  EXPECT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(live(), live_at_start);
}

TEST_F(NmList, FindTheNthNodeAndTheTail) {
  const GuestAddress c = list_of({7, 8, 9});
  const GuestAddress h = c + kNmListHeader;
  qz_guest_write32(nth(c, 2) + kNmNodeKey, 42);
  EXPECT_EQ(nmListFindNodeById(c, h, 8), nth(c, 1));
  EXPECT_EQ(nmListFindNodeById(c, h, 99), 0u);
  EXPECT_EQ(nmListFindNodeByKey(c, h, 42), nth(c, 2));
  nmListSetCursor(c, h, nth(c, 0));
  EXPECT_EQ(FUN_003c4df0(c, h, 1), nth(c, 1));
  EXPECT_EQ(cursor(c), nth(c, 1));
  EXPECT_EQ(FUN_003c4df0(c, h, 3), 0u);  // beyond the end: the cursor stays
  EXPECT_EQ(cursor(c), nth(c, 1));
  EXPECT_EQ(FUN_003c4df0(c, h, -1), nth(c, 2));  // the tail, cursor unmoved
  EXPECT_EQ(cursor(c), nth(c, 1));
  const GuestAddress empty = nmListAllocContext(0, 0, 0, 0);
  EXPECT_EQ(nmListFindNodeById(empty, empty + kNmListHeader, 1), 0u);
}

TEST_F(NmList, SortAndRebuildRelinkInOrderWithTheCursorAtTheHead) {
  const GuestAddress c = list_of({1, 2, 3, 4});
  // Ids 1 to 4 take these keys in turn, so the ascending order 10, 20, 30, 40 belongs to ids 2, 4,
  // 1, 3.
  const uint32_t keys[] = {30, 10, 40, 20};
  for (int i = 0; i < 4; ++i) qz_guest_write32(nth(c, i) + kNmNodeKey, keys[i]);
  nmListSetCursor(c, c + kNmListHeader, nth(c, 3));
  const uint32_t before = live();
  nmListSort(c, guest_fn((void*)by_key, "iii"), 0);
  EXPECT_EQ(ids(c), (std::vector<uint32_t>{2, 4, 1, 3}));
  EXPECT_EQ(cursor(c), nth(c, 0));
  EXPECT_EQ(count(c), 4);
  // The old links at the new ends must be cleared or a walk would run on: id 3, now the tail, was
  // followed by 4, and id 2, now the head, was preceded by 1.
  EXPECT_EQ(rd(rd(c + kNmListTail) + kNmNodeNext), 0u);
  EXPECT_EQ(rd(nth(c, 0) + kNmNodePrev), 0u);
  EXPECT_EQ(live(), before);  // the sort's array was freed
  const GuestAddress array = 0x01C90000;
  // Filling the array backwards from 2, 4, 1, 3 gives 3, 1, 4, 2. The rebuild returns the number
  // of nodes, and 0 for a null array or a zero count.
  for (int i = 0; i < 4; ++i) qz_guest_write32(array + 4 * i, nth(c, 3 - i));
  EXPECT_EQ(nmListRebuildFromArray(c, array, 4), 4);
  EXPECT_EQ(ids(c), (std::vector<uint32_t>{3, 1, 4, 2}));
  EXPECT_EQ(cursor(c), nth(c, 0));
  EXPECT_EQ(nmListRebuildFromArray(c, 0, 4), 0);
  EXPECT_EQ(nmListRebuildFromArray(c, array, 0), 0);
}

TEST(NmToolkit, TheKeyHashSumsSignedBytes) {
  // 0x61 + 0x62 = 0xC3. As a signed byte 0xE3 is 227 - 256 = -29, where a sum over unsigned bytes
  // would give 227.
  EXPECT_EQ(nmCalcKeyHash("ab"), 0xC3);
  EXPECT_EQ(nmCalcKeyHash("\xE3"), -29);
  EXPECT_EQ(nmCalcKeyHash(""), 0);
}

TEST(NmToolkit, SlerpMatchesTheConsoleBitForBit) {
  ASSERT_EQ(qz_guest_init(), 0);
  QzpcEeFloatModeScope mode;
  struct Case {
    float q1[4], q2[4], t;
    // Results are kept as bit patterns because EXPECT_FLOAT_EQ would accept a difference of up to
    // 4 units in the last place. The dot products of the three cases are 0, 0.8 and 0.7, under the
    // 0.95 limit, so each one really interpolates.
    uint32_t out[4];
  };
  // Patterns worked out with the console float model (fmath_model.py: acos, sin, add, mul, div).
  const Case cases[] = {
      {{0, 0, 0, 1}, {0, 0, 1, 0}, 0.5f, {0, 0, 0x3F3504F3, 0x3F3504F3}},
      {{0, 0, 0, 1}, {0, 0.6f, 0, 0.8f}, 0.25f, {0, 0x3E2406CF, 0, 0x3F7CB1C2}},
      {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0.6f, 0.8f}, 0.75f, {0x3E0DA055, 0x3E0DA055, 0x3F1C3CFF, 0x3F4483F6}},
  };
  for (const Case& c : cases) {
    float out[4];
    nmQuatSlerp(out, c.q1, c.q2, c.t);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(qzpc_ee_bits(out[i]), c.out[i]) << i << " t " << c.t;
  }
}

TEST(NmToolkit, NearlyEqualQuaternionsGiveQ1NormalisedAndTOneGivesNoNaN) {
  ASSERT_EQ(qz_guest_init(), 0);
  QzpcEeFloatModeScope mode;
  const float id[4] = {0, 0, 0, 1};
  // The dot product is 1 here, so the angle and its sine are 0 and a plain slerp would divide zero
  // by zero.
  for (float t : {0.0f, 0.25f, 0.5f, 0.75f}) {
    float out[4];
    nmQuatSlerp(out, id, id, t);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 1.0f) << t;
  }
  // These inputs are not unit length: their dot product is 2 * 2 = 4. Dividing q1 by its length 2
  // gives (0, 0, 0, 1), and the 0.1 of q2 must not show in out[1].
  const float q1[4] = {0, 0, 0, 2}, q2[4] = {0, 0.1f, 0, 2};
  float out[4];
  nmQuatSlerp(out, q1, q2, 1.0f);  // |d| >= 0.95 at t = 1: q1 normalised, not 0 / 0
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_EQ(out[1], 0.0f);
  // A dot product of -1 reaches the limit by its absolute value, and q1 comes back with its sign
  // kept, -1 and not 1.
  const float far1[4] = {0, 0, 0, -1};
  nmQuatSlerp(out, far1, id, 1.0f);  // d = -1, t = 1: q1 normalised
  EXPECT_EQ(out[3], -1.0f);
}

}  // namespace
