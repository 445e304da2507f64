// Paths: curves, the packed and editable storage forms, and emptying.
#include <string>
#include <vector>

#include "toolkit2d_fixture.h"

namespace t2dtest {

class PathForms : public Paths {
 protected:
  // Every record's nodes and flags, in either storage form.
  struct Record {
    std::vector<PathNode2d> nodes;
    int32_t closed, flat;
    float inset;
  };
  static std::vector<Record> snapshot(GuestAddress p) {
    std::vector<Record> out;
    for (GuestAddress a = p; a; a = rec(a)->next) {
      const Path2d* r = rec(a);
      Record s{{}, r->closed, r->flat, r->inset};
      const int32_t n = r->nodeCount < 0 ? count(a) : r->nodeCount;
      for (int32_t i = 0; i < n; ++i)
        s.nodes.push_back(r->nodeCount < 0 ? *node(a, i) : qz_guest_ptr<PathNode2d>(r->nodes)[i]);
      out.push_back(s);
    }
    return out;
  }
  static void expect_same(const std::vector<Record>& a, const std::vector<Record>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t r = 0; r < a.size(); ++r) {
      SCOPED_TRACE("record " + std::to_string(r));
      EXPECT_EQ(a[r].closed, b[r].closed);
      EXPECT_EQ(a[r].flat, b[r].flat);
      EXPECT_EQ(a[r].inset, b[r].inset);
      ASSERT_EQ(a[r].nodes.size(), b[r].nodes.size());
      for (size_t i = 0; i < a[r].nodes.size(); ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        EXPECT_EQ(std::memcmp(&a[r].nodes[i], &b[r].nodes[i], sizeof(PathNode2d)), 0);
      }
    }
  }
  // A closed subpath of lines and a curve, a second open one of lines, and an empty third.
  GuestAddress mixed() {
    const GuestAddress p = func_004ac570();
    func_004ab200(host(p), 0, 0);
    func_004ab2c0(host(p), 4, 0);
    func_004ab410(host(p), 5, 1, 6, 3, 4, 4);
    func_004ab2c0(host(p), 0, 4);
    func_004ab6a0(host(p));
    func_004ab200(host(p), 10, 10);
    func_004ab2c0(host(p), 12, 10);
    func_004ab2c0(host(p), 12, 13);
    rec(p)->inset = 0.5f;
    // A record with no nodes, linked by hand (a move never leaves one behind).
    const GuestAddress empty = func_004ac570();
    rec(rec(p)->next)->next = empty;
    return p;
  }
};

TEST_F(PathForms, PackThenMakeEditableGivesBackEveryNode) {
  const uint32_t liveBefore = arena().live;
  const GuestAddress p = mixed();
  const std::vector<Record> built = snapshot(p);
  ASSERT_EQ(built.size(), 3u);
  ASSERT_EQ(built[0].nodes.size(), 7u);  // move, line, three curve nodes, line, closing line
  ASSERT_EQ(built[1].nodes.size(), 3u);
  EXPECT_EQ(built[0].flat, 0);
  EXPECT_EQ(built[1].flat, 1);
  std::vector<GuestAddress> entries;
  for (GuestAddress a = p; a; a = rec(a)->next) entries.push_back(qz_guest_ptr<SgSList>(rec(a)->nodes)->entries);

  EXPECT_EQ(func_004ac710(p), p);
  size_t i = 0;
  for (GuestAddress a = p; a; a = rec(a)->next, ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(rec(a)->nodeCount, static_cast<int32_t>(built[i].nodes.size()));
    // The list's own entry array becomes the packed array; an empty list leaves none.
    EXPECT_EQ(rec(a)->nodes, built[i].nodes.empty() ? 0u : entries[i]);
  }
  expect_same(snapshot(p), built);
  // Packing a packed path changes nothing.
  EXPECT_EQ(func_004ac710(p), p);
  expect_same(snapshot(p), built);

  EXPECT_EQ(func_004ac5f0(p), p);
  for (GuestAddress a = p; a; a = rec(a)->next) {
    EXPECT_EQ(rec(a)->nodeCount, -1);
    EXPECT_NE(rec(a)->nodes, 0u);
  }
  expect_same(snapshot(p), built);
  // Making an editable path editable changes nothing.
  const GuestAddress list = rec(p)->nodes;
  EXPECT_EQ(func_004ac5f0(p), p);
  EXPECT_EQ(rec(p)->nodes, list);
  expect_same(snapshot(p), built);

  // The editable copy takes further nodes on the current record.
  rec(p)->current = rec(rec(p)->next)->next;
  func_004ab200(host(p), 1, 2);
  EXPECT_EQ(count(rec(rec(p)->next)->next), 1);
  EXPECT_EQ(func_004ac390(host(p)), 1);
  EXPECT_EQ(arena().live, liveBefore);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(PathForms, ACurveAfterAMoveAppendsThreeCurveNodes) {
  const GuestAddress p = func_004ac570();
  func_004ab200(host(p), 1, 2);
  func_004ab410(host(p), 3, 2, 5, 6, 8, 6);
  ASSERT_EQ(count(p), 4);
  const float pts[3][2] = {{3, 2}, {5, 6}, {8, 6}};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(node(p, i)->type, 2);
    EXPECT_EQ(node(p, i)->x, pts[i - 1][0]);
    EXPECT_EQ(node(p, i)->y, pts[i - 1][1]);
  }
  const float d = std::sqrt(20.0f);
  // The move node copies the first control segment's normal; no joins between control nodes.
  EXPECT_EQ(node(p, 0)->normalX, 0.0f);
  EXPECT_EQ(node(p, 0)->normalY, -1.0f);
  EXPECT_EQ(node(p, 1)->normalX, 0.0f);
  EXPECT_EQ(node(p, 1)->normalY, -1.0f);
  EXPECT_EQ(node(p, 1)->length, 2.0f);
  EXPECT_FLOAT_EQ(node(p, 2)->normalX, 4.0f / d);
  EXPECT_FLOAT_EQ(node(p, 2)->normalY, -2.0f / d);
  EXPECT_FLOAT_EQ(node(p, 2)->length, 2.0f + d);
  EXPECT_EQ(node(p, 3)->normalX, 0.0f);
  EXPECT_EQ(node(p, 3)->normalY, -1.0f);
  EXPECT_FLOAT_EQ(node(p, 3)->length, 5.0f + d);
  EXPECT_EQ(rec(p)->flat, 0);
  EXPECT_EQ(rec(p)->closed, 0);
  func_004ac390(host(p));
}

TEST_F(PathForms, ACurveAfterALineJoinsTheLineEndAndClearsOnlyItsRecordsFlatFlag) {
  const GuestAddress p = func_004ac570();
  func_004ab200(host(p), 0, 0);
  func_004ab2c0(host(p), 1, 0);
  func_004ab200(host(p), 0, 0);
  func_004ab2c0(host(p), 1, 0);
  // Enough curves that the reserve grows the list more than once; the points survive every move.
  for (int k = 0; k < 8; ++k) {
    const float b = static_cast<float>(3 * k);
    func_004ab410(host(p), 1, b + 1, 1, b + 2, 1, b + 3);
  }
  const GuestAddress second = rec(p)->next;
  ASSERT_EQ(count(second), 2 + 3 * 8);
  // A right angle at the line's end (1, 0): the join is (0, -1) + (1, 0).
  EXPECT_FLOAT_EQ(node(second, 1)->normalX, 1.0f);
  EXPECT_FLOAT_EQ(node(second, 1)->normalY, -1.0f);
  for (int i = 2; i < count(second); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(node(second, i)->type, 2);
    EXPECT_EQ(node(second, i)->x, 1.0f);
    EXPECT_EQ(node(second, i)->y, static_cast<float>(i - 1));
    EXPECT_EQ(node(second, i)->length, static_cast<float>(i));
  }
  EXPECT_EQ(rec(second)->flat, 0);
  EXPECT_EQ(rec(p)->flat, 1);
  func_004ac390(host(p));
}

TEST_F(PathForms, ACurveWithoutAMoveActsAsAMoveToItsEnd) {
  const GuestAddress p = func_004ac570();
  func_004ab410(host(p), 1, 1, 2, 2, 7, 3);
  ASSERT_EQ(count(p), 1);
  EXPECT_EQ(node(p, 0)->type, 0);
  EXPECT_EQ(node(p, 0)->x, 7.0f);
  EXPECT_EQ(node(p, 0)->y, 3.0f);
  EXPECT_EQ(node(p, 0)->length, 0.0f);
  EXPECT_EQ(rec(p)->flat, 1);
  func_004ac390(host(p));
}

TEST_F(PathForms, EmptyingKeepsTheHeadsStorageAndDropsTheOtherRecords) {
  const uint32_t liveBefore = arena().live;
  const GuestAddress p = mixed();
  const GuestAddress list = rec(p)->nodes;
  const SgSList before = *qz_guest_ptr<SgSList>(list);
  EXPECT_EQ(func_004ab1b0(p), p);
  const SgSList& after = *qz_guest_ptr<SgSList>(rec(p)->nodes);
  EXPECT_EQ(rec(p)->nodes, list);
  EXPECT_EQ(after.entries, before.entries);
  EXPECT_EQ(after.numElementsAlloced, before.numElementsAlloced);
  EXPECT_EQ(after.numElementsFilled, 0);
  EXPECT_EQ(rec(p)->nodeCount, -1);
  EXPECT_EQ(rec(p)->next, 0u);
  EXPECT_EQ(rec(p)->current, p);
  EXPECT_EQ(rec(p)->closed, 0);
  EXPECT_EQ(rec(p)->flat, 1);
  EXPECT_EQ(rec(p)->inset, 0.5f);
  // The other records' lists are gone: only the head's list and array stay live.
  EXPECT_EQ(arena().live, liveBefore + 2);
  // Rebuilding reuses the storage.
  func_004ab200(host(p), 3, 3);
  EXPECT_EQ(count(p), 1);
  EXPECT_EQ(qz_guest_ptr<SgSList>(rec(p)->nodes)->entries, before.entries);
  func_004ac390(host(p));
  EXPECT_EQ(arena().live, liveBefore);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(PathForms, ResettingOneRecordLeavesItsLinks) {
  const GuestAddress p = mixed();
  const GuestAddress second = rec(p)->next, third = rec(second)->next;
  func_004ab410(host(p), 0, 0, 0, 0, 0, 0);  // on the current record, the second
  func_004ab6a0(host(p));
  rec(second)->inset = 2.0f;
  const GuestAddress entries = qz_guest_ptr<SgSList>(rec(second)->nodes)->entries;
  FUN_004ab170(host(second));
  EXPECT_EQ(count(second), 0);
  EXPECT_EQ(qz_guest_ptr<SgSList>(rec(second)->nodes)->entries, entries);
  EXPECT_EQ(rec(second)->closed, 0);
  EXPECT_EQ(rec(second)->flat, 1);
  EXPECT_EQ(rec(second)->next, third);
  EXPECT_EQ(rec(second)->current, second);
  EXPECT_EQ(rec(second)->inset, 2.0f);
  // The head keeps its nodes, flags and its current record.
  EXPECT_EQ(count(p), 7);
  EXPECT_EQ(rec(p)->closed, 1);
  EXPECT_EQ(rec(p)->flat, 0);
  EXPECT_EQ(rec(p)->current, second);
  func_004ac390(host(p));
}

TEST_F(PathForms, TheScratchPathEmptiesInPlace) {
  const GuestAddress s = t2d().scratchPath;
  ASSERT_NE(s, 0u);
  func_004ab200(host(s), 0, 0);
  func_004ab410(host(s), 1, 1, 2, 2, 3, 0);
  func_004ab200(host(s), 5, 5);
  EXPECT_EQ(func_004ab8c0(), s);
  EXPECT_EQ(count(s), 0);
  EXPECT_EQ(rec(s)->next, 0u);
  EXPECT_EQ(rec(s)->current, s);
  EXPECT_EQ(rec(s)->flat, 1);
}

}  // namespace t2dtest
