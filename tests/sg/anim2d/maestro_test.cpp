// The maestro: construction and teardown, nodes and their walks, the state push, labels,
// messages and the message queue with its processing.
#include <gtest/gtest.h>

#include <cstring>

#include "maestro_fixture.h"
#include "platform/runtime/trap.h"

namespace anim2dtest {
namespace {

// ---- Construction and teardown ----

TEST_F(Maestro, FreshMaestroHasEmptyTablesDefaultsAndTheTransitionTable) {
  const GuestAddress at = create();
  const Sgt2dMaestro* m = maestro_at(at);
  EXPECT_EQ(m->currentNode, -1);
  // The value is 2 to the power 32, which a float holds exactly, so the comparison needs no
  // tolerance.
  EXPECT_EQ(m->cursorX, 4294967296.0f);
  EXPECT_EQ(m->cursorY, 4294967296.0f);
  EXPECT_EQ(m->mouseButton, 0);
  for (uint32_t w : m->header) EXPECT_EQ(w, 0u);
  EXPECT_EQ(m->flags, 0u);
  EXPECT_EQ(m->scene, 0u);
  EXPECT_EQ(m->messageHandler, 0x4B5B50u);
  for (GuestAddress l : {m->nodes, m->labels, m->buttons, m->messages, m->messageListStarts, m->labelText}) {
    ASSERT_NE(l, 0u);
    EXPECT_EQ(count(l), 0);
  }
  // The entry size is the stride of each list. The label text list has entries of one byte, so its
  // count is a length in bytes.
  EXPECT_EQ(qz_guest_ptr<SgSList>(m->nodes)->entrySize, 60u);
  EXPECT_EQ(qz_guest_ptr<SgSList>(m->buttons)->entrySize, 144u);
  EXPECT_EQ(qz_guest_ptr<SgSList>(m->labelText)->entrySize, 1u);
  ASSERT_NE(m->messageQueue, 0u);
  EXPECT_EQ(queue(at)->capacity, int32_t(kQueueCapacity));
  EXPECT_EQ(queue(at)->count, 0);
  // Spot rows of the table: 0->2 raises 0x10 with the hover child; 3->1 raises 0x1100; 2->1 keeps hover.
  EXPECT_EQ(m->transitions[2].mask, 0x10u);
  EXPECT_EQ(m->transitions[2].showHover, 1u);
  // A row's index is the old state times 4 plus the new state: 0->2 is row 2, 3->1 is 3 * 4 + 1 =
  // 13, and 2->1 is 2 * 4 + 1 = 9.
  EXPECT_EQ(m->transitions[13].mask, 0x1100u);
  EXPECT_EQ(m->transitions[9].showHover, 1u);
  EXPECT_EQ(m->transitions[9].showIdle, 0u);
  EXPECT_EQ(std::memcmp(m->transitions, kSgt2dButtonTransitions, 256), 0);
  // This call empties the maestro but leaves its record taken, which is why the fields can still
  // be read below and the record then has to go back to pool 3 by hand.
  EXPECT_EQ(func_004b42e0(at), 1);
  EXPECT_EQ(maestro_at(at)->nodes, 0u);
  EXPECT_EQ(maestro_at(at)->labels, 0u);
  sg_free_list_entry_free(qz_g2h(anim_pool(3)), qz_g2h(at));
}

TEST_F(Maestro, DestroyGivesTheRecordBackForTheNextCreate) {
  const GuestAddress held = create();  // keeps the pool's block
  const GuestAddress m = create();
  // Each maestro takes one record from pool 3 and one queue from pool 6, so both counts move
  // together here and after the destroy.
  EXPECT_EQ(used_in(3), 2);
  EXPECT_EQ(used_in(6), 2);
  EXPECT_EQ(Sgt2dMaestroDestroy(m), 1);
  EXPECT_EQ(used_in(3), 1);
  EXPECT_EQ(used_in(6), 1);
  // The record freed last is the first handed out again, so the new maestro has the old address
  // and m names it for the destroy below.
  EXPECT_EQ(func_004b43c0(), m);
  Sgt2dMaestroDestroy(m);
  Sgt2dMaestroDestroy(held);
}

TEST_F(Maestro, CreateWithoutAMaestroRecordReturnsZeroAndTouchesNothing) {
  // A pool that could not be made is left cleared; taking from it fails.
  SgFreeList saved = *qz_guest_ptr<SgFreeList>(anim_pool(3));
  std::memset(qz_g2h(anim_pool(3)), 0, sizeof(SgFreeList));
  // Both counts are read after the pool is cleared and before the create, so a list or queue taken
  // ahead of the failing record would show as a difference.
  const uint32_t live = arena().live;
  const int queues = used_in(6);
  EXPECT_EQ(func_004b43c0(), 0u);
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(used_in(6), queues);
  *qz_guest_ptr<SgFreeList>(anim_pool(3)) = saved;
}

TEST_F(Maestro, HundredRoundsLeaveThePoolsAndTheArenaAsTheyWere) {
  const GuestAddress held = create();
  // Holding one entry of pools 4 and 10 keeps them from running empty between rounds, as the held
  // maestro does for its own pools.
  void* heldLabel = sg_free_list_entry_alloc(qz_g2h(anim_pool(4)), 0x301A9);
  void* heldTable = sg_free_list_entry_alloc(qz_g2h(anim_pool(10)), 0x301A9);
  const GuestAddress heldObject = object(kSgt2dPlain);  // keeps the object pool's block
  const auto round = [&] {
    // The starts 0 and 2 cut the five messages into list 0 (type 5) and list 1 (types 7 and 3).
    // Each list is closed by a type 0 message.
    const GuestAddress m = with_tables({0, 2}, {{5}, {0}, {7}, {3}, {0}},
                                       {{{'a', 'b', 'c', 0}, 1, 10}, {{}, 2, 20}});
    maestro_at(m)->scene = scene(3);
    add_nodes(m, {{-1, -1}, {0, 1}});
    // The props lie inside node 0's list entry, so their guest address is the entry's address plus
    // the field's offset.
    const GuestAddress props0 = FUN_004b4a60(m, 0) + offsetof(Sgt2dAnimNode, props);
    EXPECT_EQ(func_004b2ad0(props0, maestro_at(m)->scene), props0);  // teardown unbinds it
    EXPECT_EQ(anim2d_state_count(&node_of(m, 0)->props), 3u);
    // The round never frees this table itself. The destroy has to do it, or pool 10 would show one
    // more used entry after every round.
    node_of(m, 1)->frameTable = func_004b6040();
    EXPECT_NE(node_of(m, 1)->frameTable, 0u);
    // Posting list 1 leaves two messages waiting, so the destroy is also tried on a queue that is
    // not empty.
    EXPECT_EQ(func_004b39f0(m, 1), m);
    EXPECT_EQ(Sgt2dMaestroDestroy(m), 1);
  };
  round();  // the first round may leave blocks of free lists it was the first to use
  const uint32_t live = arena().live;
  int before[12];
  // The pools are numbered from 1 to 11, so element 0 of the array stays unused.
  for (int p = 1; p <= 11; ++p) before[p] = used_in(p);
  for (int i = 0; i < 100; ++i) round();
  for (int p = 1; p <= 11; ++p) EXPECT_EQ(used_in(p), before[p]) << "pool " << p;
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(arena().bad_frees, 0u);
  sg_free_list_entry_free(qz_g2h(anim_pool(10)), heldTable);
  sg_free_list_entry_free(qz_g2h(anim_pool(4)), heldLabel);
  func_004ae5a0(heldObject);
  Sgt2dMaestroDestroy(held);
}

// ---- Nodes ----

TEST_F(Maestro, NodeObjectsFollowParentsAndRefuseBadLinks) {
  const GuestAddress m = create();
  // The scene: child 0 plain, child 1 a scene of two, child 2 plain.
  const GuestAddress inner = scene(2);
  const GuestAddress outer = object(kSgt2dScene);
  SgSList* refs = qzsg__sgSListCreate(4, kObjectScratchHint);
  for (GuestAddress c : {object(kSgt2dPlain), inner, object(kSgt2dPlain)})
    *static_cast<GuestAddress*>(qzsg__sgSListGetNewEntry(refs, kObjectScratchHint)) = c;
  t2d_object(outer)->scene.children = qz_h2g(refs);
  t2d_object(outer)->scene.childCount = 3;
  t2d_object(outer)->flags |= kSgt2dChildRefs;
  // The child list, the count and the flag are all set before this call, which returns the scene
  // itself on success.
  ASSERT_EQ(func_004ae790(outer), outer);
  maestro_at(m)->scene = outer;
  // Each pair is the parent node and the child index under that parent's object. Node 3 is {2, 1}:
  // node 2 is {0, 1}, the inner scene, so node 3 is child 1 of the inner scene. Node 5 names
  // itself as its parent.
  add_nodes(m, {{3, 2}, {0, 2}, {0, 1}, {2, 1}, {2, 5}, {5, 0}, {-1, -1}, {0, 0}});
  const GuestAddress child1 = FUN_004ae900(outer, 1);
  EXPECT_EQ(func_004b5270(m, 0), outer);  // node 0 is the scene whatever its links say
  EXPECT_EQ(func_004b5270(m, -1), outer);
  EXPECT_EQ(func_004b5270(m, 1), FUN_004ae900(outer, 2));
  EXPECT_EQ(func_004b5270(m, 2), child1);
  EXPECT_EQ(func_004b5270(m, 3), FUN_004ae900(child1, 1));  // a child of node 2's object
  EXPECT_EQ(func_004b5270(m, 4), 0u);  // index past node 2's object's children
  EXPECT_EQ(func_004b5270(m, 5), 0u);  // a parent that is not an earlier node
  EXPECT_EQ(func_004b5270(m, 6), 0u);  // childIndex -1
  EXPECT_EQ(func_004b5270(m, 8), 0u);  // no such node
  node_of(m, 7)->parent = 1;  // node 1's object is plain: no children
  EXPECT_EQ(func_004b5270(m, 7), 0u);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, NodeWalkStopsAtTheFailingNodeAndEndsAtMinusOne) {
  const GuestAddress m = create();
  add_nodes(m, {{-1, -1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
  EXPECT_EQ(func_004b4ba0(m, fn(&walk_fail_on_3, "iiii"), 0), 0u);
  // A walk that fails leaves currentNode at the node that stopped it, while a full walk sets it
  // back to -1. Node 4 is not reached, so four nodes were seen, 0 to 3.
  EXPECT_EQ(maestro_at(m)->currentNode, 3);
  EXPECT_EQ(Seen::walked().size(), 4u);
  EXPECT_EQ(Seen::walked()[2], FUN_004b4a60(m, 2));
  maestro_at(m)->nodes = 0;  // without nodes the walk calls nothing
  // The callback would still fail on node 3, so the success result and the reset of currentNode
  // from 3 to -1 show that an absent node list counts as a completed walk.
  EXPECT_EQ(func_004b4ba0(m, fn(&walk_fail_on_3, "iiii"), 0), m);
  EXPECT_EQ(maestro_at(m)->currentNode, -1);
  EXPECT_EQ(func_004b4c70(m), m);
  Sgt2dMaestroDestroy(m);  // the node list is lost with nodes 0; the arena is not checked here
}

TEST_F(Maestro, VisibleNodePassSkipsHiddenNodesAndClearsTheirMark) {
  const GuestAddress m = create();
  const GuestAddress s = scene(3);
  maestro_at(m)->scene = s;
  add_nodes(m, {{-1, -1}, {0, 0}, {0, 1}});
  for (int i = 0; i < 3; ++i) {
    node_of(m, i)->flags = kSgt2dNodeShown;
    // The roots are written straight into the nodes here: node 0 gets the scene, and nodes 1 and 2
    // get its children 0 and 1.
    node_of(m, i)->props.root = i ? FUN_004ae900(s, i - 1) : s;
  }
  // This hides the object and not the node. The node still carries its shown mark until the pass
  // looks at the object.
  func_004adfd0(node_of(m, 1)->props.root, 0);
  EXPECT_EQ(func_004b4a70(m, fn(&walk_fail_on_3, "iiii"), 0), m);
  // Skipping a hidden node is not a failure: the pass goes on to node 2 and returns the maestro.
  EXPECT_EQ(Seen::walked(), (std::vector<GuestAddress>{FUN_004b4a60(m, 0), FUN_004b4a60(m, 2)}));
  EXPECT_EQ(node_of(m, 1)->flags, 0u);
  EXPECT_EQ(node_of(m, 2)->flags, kSgt2dNodeShown);
  EXPECT_EQ(maestro_at(m)->currentNode, -1);
  func_004adfd0(node_of(m, 1)->props.root, 1);
  // The list of walked nodes grows over calls, so it is emptied to count the second pass alone.
  Seen::walked().clear();
  // Node 1 enters this pass with its mark cleared and is walked all the same, because the object's
  // visibility decides and the pass then sets the mark again.
  EXPECT_EQ(func_004b4a70(m, fn(&walk_fail_on_3, "iiii"), 0), m);
  EXPECT_EQ(Seen::walked().size(), 3u);
  EXPECT_EQ(node_of(m, 1)->flags, kSgt2dNodeShown);
  // The roots were not bound through func_004b2ad0, and a destroy unbinds props and releases the
  // maestro's scene. Both are cleared first so that it finds neither.
  for (int i = 0; i < 3; ++i) node_of(m, i)->props.root = 0;
  maestro_at(m)->scene = 0;
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, PushStopsAtANodeWithoutCuesAndLaterNodesWait) {
  const GuestAddress m = create();
  const GuestAddress s = scene(2);
  add_nodes(m, {{-1, -1}, {0, 0}});
  // Node 0 without cues cannot push: the pass ends there with 0.
  node_of(m, 0)->props.root = s;
  node_of(m, 1)->props.root = FUN_004ae900(s, 0);
  // The result 0 and the currentNode left at 0 belong together: the pass stopped at node 0, so
  // node 1 was not pushed although its root is set.
  EXPECT_EQ(func_004b4c70(m), 0u);
  EXPECT_EQ(maestro_at(m)->currentNode, 0);
  for (int i = 0; i < 2; ++i) node_of(m, i)->props.root = 0;
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, FrameTablesGiveEntriesInRangeAndFreeTheirLists) {
  // This entry is taken before the arena is measured, so the pool's block is already part of live,
  // and the pool must end with exactly this one entry in use.
  void* held = sg_free_list_entry_alloc(qz_g2h(anim_pool(10)), 0x301A9);
  const uint32_t live = arena().live;
  const GuestAddress t = func_004b6040();
  ASSERT_NE(t, 0u);
  EXPECT_EQ(qz_guest_ptr<Sgt2dFrameTable>(t)->flags, 1u);
  const GuestAddress entries = qz_guest_ptr<Sgt2dFrameTable>(t)->entries;
  ASSERT_NE(func_004c1f70(entries, 2, 0x301A9), 0u);
  // Entry 0 has no list of its own and entry 1 has one, so the freeing below meets both the zero
  // word and a real list.
  for (int i = 0; i < 2; ++i) {
    auto* e = static_cast<Sgt2dFrameEntry*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(entries), i));
    *e = Sgt2dFrameEntry{7, 8, i ? qz_h2g(qzsg__sgSListCreate(4, 0x301A9)) : 0, 3};
  }
  EXPECT_EQ(FUN_004b6000(t, 1), qz_h2g(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(entries), 1)));
  EXPECT_EQ(FUN_004b6000(t, 2), 0u);  // the table is shorter than that cue
  EXPECT_EQ(FUN_004b6000(t, -1), 0u);
  // This empties the table and clears its flags but keeps the record, so the flags can still be
  // read.
  EXPECT_EQ(func_004b6270(t), t);
  EXPECT_EQ(qz_guest_ptr<Sgt2dFrameTable>(t)->flags, 0u);
  // Giving back a table that is already emptied must succeed without freeing its lists a second
  // time. The arena count below covers the entry list and the list of entry 1.
  EXPECT_EQ(func_004b6190(t), 1);
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(used_in(10), 1);
  // A table without an entry list gives no entry for any cue.
  auto* bare = static_cast<Sgt2dFrameTable*>(arena_alloc(8, 0x301A9));
  *bare = Sgt2dFrameTable{0, 1};
  for (int32_t cue : {0, 1, 100}) EXPECT_EQ(FUN_004b6000(qz_h2g(bare), cue), 0u);
  // This table came from the arena and not from pool 10, so it goes back to the arena directly.
  arena_free(bare);
  sg_free_list_entry_free(qz_g2h(anim_pool(10)), held);
}

// ---- Labels ----

TEST_F(Maestro, LabelsStoreNamesByOffsetAndLookUpByIndex) {
  const GuestAddress m = with_tables({}, {}, {{{'a', 'b', 'c', 'd'}, 11, 100}, {{'e', 'f', 'g', 'h', 'i', 0}, 12, 200}, {{}, 13, 300}});
  const Sgt2dMaestro* mm = maestro_at(m);
  ASSERT_EQ(count(mm->labels), 3);
  const auto* l0 = qz_guest_ptr<Sgt2dLabel>(func_004b3030(m, 0));
  const auto* l1 = qz_guest_ptr<Sgt2dLabel>(func_004b3030(m, 1));
  const auto* l2 = qz_guest_ptr<Sgt2dLabel>(func_004b3030(m, 2));
  EXPECT_EQ(l0->nameOffset, 0);
  // Names are stored back to back with nothing added between them. The first takes bytes 0 to 3,
  // so the second starts at 4, and its six bytes bring the total to 10.
  EXPECT_EQ(l1->nameOffset, 4);
  // A label without a name gets -1, since 0 is the valid offset of the first name.
  EXPECT_EQ(l2->nameOffset, -1);
  EXPECT_EQ(l1->info, 12);
  EXPECT_EQ(l1->value, 200);
  EXPECT_EQ(count(mm->labelText), 10);
  // Ten bytes take in the terminator of the literal, which matches the 0 that the second name
  // carries as its own last byte.
  EXPECT_EQ(std::memcmp(qz_g2h(qz_guest_ptr<SgSList>(mm->labelText)->entries), "abcdefghi", 10), 0);
  EXPECT_EQ(func_004b3030(m, -1), 0u);
  EXPECT_EQ(func_004b3030(m, 3), 0u);
  Sgt2dMaestroDestroy(m);
  const GuestAddress bare = create();
  EXPECT_EQ(func_004b3030(bare, 0), 0u);  // an empty table
  // This drops the label table itself, so the next lookup meets a zero list word and not just an
  // empty list.
  func_004b2e70(bare);
  EXPECT_EQ(func_004b3030(bare, 0), 0u);  // no table
  Sgt2dMaestroDestroy(bare);
}

TEST_F(Maestro, LabelSectionsOfEveryShape) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    size_t consumed;
  };
  // One label without a name is 16 bytes: 4 for the count, then 12 for the name length, the info
  // and the value.
  const auto name0 = AnmMaestroTables::labels_section({{{}, 5, 6}});
  std::vector<uint8_t> cut = AnmMaestroTables::labels_section({{{'a', 'b', 'c', 'd', 'e', 'f'}, 1, 2}});
  // What stays is the count (4), the name length (4) and three of the six name bytes, so the
  // stream ends at byte 11, inside the name.
  cut.resize(4 + 4 + 3);
  const Case cases[] = {
      {"count 0", AnmMaestroTables::labels_section({}), true, 4},
      {"count -3", AnmMaestroTables::labels_section({}, -3), true, 4},
      {"name length 0 takes 12 bytes", name0, true, 16},
      {"name length -5 takes 12 bytes", AnmMaestroTables::labels_section({{{}, 5, 6, -5}}), true, 16},
      {"stream ends inside a name", cut, false, 0},
      {"count past the stream", AnmMaestroTables::labels_section({{{}, 5, 6}}, 0x7FFFFFFF), false, 0},
      {"name length past the stream", AnmMaestroTables::labels_section({{{'a'}, 5, 6, 0x7FFFFFF0}}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GuestAddress m = create();
    // The extra byte goes onto a copy, so that c.bytes still has the section's own size for the
    // consumed check.
    std::vector<uint8_t> bytes = c.bytes;
    bytes.push_back(0x5A);  // one byte after the section
    SgStream* s = read_stream(bytes);
    EXPECT_EQ(func_004b2f10(m, qz_h2g(s)), c.ok ? m : 0u);
    if (c.ok) {
      uint8_t next = 0;
      // Reading the extra byte next proves that the reader stopped exactly at the section's end,
      // neither short of it nor past it.
      EXPECT_EQ(qzsg_SgStreamRead(s, &next, 1), 1u);
      EXPECT_EQ(next, 0x5A);
      EXPECT_EQ(c.bytes.size(), c.consumed);
    }
    qzsg_SgStreamClose(s, nullptr);
    // The destroy also runs after the refused sections, so it has to cope with tables that a
    // failed read left partly filled.
    Sgt2dMaestroDestroy(m);
  }
}

TEST_F(Maestro, LabelTextIsMadeWhenItsCreationHadFailed) {
  const GuestAddress m = create();
  // The list is released and its word zeroed by hand, which gives the state the maestro has when
  // the list could not be made. The reader then has to make it before it stores a name.
  func_004b2bd0(maestro_at(m)->labelText);
  maestro_at(m)->labelText = 0;
  SgStream* s = read_stream(AnmMaestroTables::labels_section({{{'x', 'y'}, 1, 2}}));
  EXPECT_EQ(func_004b2f10(m, qz_h2g(s)), m);
  ASSERT_NE(maestro_at(m)->labelText, 0u);
  EXPECT_EQ(count(maestro_at(m)->labelText), 2);
  qzsg_SgStreamClose(s, nullptr);
  Sgt2dMaestroDestroy(m);
}

// ---- Messages ----

TEST_F(Maestro, ListsRunFromTheirStartToTheFirstEnd) {
  const GuestAddress m = with_tables({0, 2}, {{5, -1, 1}, {0}, {7, -1, 2}, {3, -1, 3}, {0}});
  // The closing type 0 messages are kept in the table, so it counts five, but they are not queued:
  // list 0 posts one message and list 1 posts two.
  EXPECT_EQ(count(maestro_at(m)->messages), 5);
  EXPECT_EQ(func_004b39f0(m, 0), m);
  EXPECT_EQ(queue(m)->count, 1);
  EXPECT_EQ(slot(m, 0)->type, 5);
  EXPECT_EQ(func_004b39f0(m, 1), m);
  EXPECT_EQ(queue(m)->count, 3);
  EXPECT_EQ(slot(m, 1)->type, 7);
  EXPECT_EQ(slot(m, 2)->type, 3);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, MessageSectionsCallTheReadHookOncePerMessage) {
  plant(kQueueCapacity, fn(&hook_spy, "iiiii"));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    int hooks;
  };
  const Case cases[] = {
      {"count 0 calls no hook", AnmMaestroTables::messages_section({}), true, 0},
      {"two messages", AnmMaestroTables::messages_section({{5}, {0}}), true, 2},
      {"type 17 fails", AnmMaestroTables::messages_section({{5}, {17}}), false, 1},
      {"type -1 fails", AnmMaestroTables::messages_section({{-1}}), false, 0},
      {"count past the stream", AnmMaestroTables::messages_section({{5}}, 0x10000000), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hook counter is shared by all cases, so each one starts it from 0.
    Seen::hooks() = 0;
    const GuestAddress m = create();
    SgStream* s = read_stream(c.bytes);
    // The type is checked before its hook is called: {5}, {17} gives one call and {-1} gives none.
    // The last case has a count that, at 16 bytes a message, comes to 0x100000000 bytes, which is
    // 0 in 32 bits, so a wrapped size must not pass as one that fits.
    EXPECT_EQ(func_004b3ac0(m, qz_h2g(s)), c.ok ? m : 0u);
    EXPECT_EQ(Seen::hooks(), c.hooks);
    qzsg_SgStreamClose(s, nullptr);
    Sgt2dMaestroDestroy(m);
  }
}

// An executable whose data leaves a type's read hook 0: reading a message of that type stops the
// run in order at the hook's call, instead of a call of address 0.
TEST_F(Maestro, AZeroReadHookWordStopsTheRunInOrder) {
  plant(kQueueCapacity, 0);
  const GuestAddress m = create();
  SgStream* s = read_stream(AnmMaestroTables::messages_section({{5}}));
  // The exit check runs the read in a child process, so the stream and the maestro here are
  // untouched and still need closing below.
  EXPECT_EXIT(func_004b3ac0(m, qz_h2g(s)), ::testing::ExitedWithCode(kPendingStopExitCode),
              "^qzpc: stopped at a call of guest function word 0 \\(no function set\\) from [^\n]* \\(exit code 4\\)\n");
  qzsg_SgStreamClose(s, nullptr);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, TheNativeReadHookAcceptsAndReadsNothing) {
  const GuestAddress m = create();
  std::vector<uint8_t> bytes = AnmMaestroTables::messages_section({{5, 1, 2, 3}, {9}});
  bytes.push_back(0x77);
  SgStream* s = read_stream(bytes);
  EXPECT_EQ(func_004b3ac0(m, qz_h2g(s)), m);
  uint8_t next = 0;
  // The byte after the section is the next one read, so the hook accepted both messages without
  // taking anything from the stream.
  EXPECT_EQ(qzsg_SgStreamRead(s, &next, 1), 1u);
  EXPECT_EQ(next, 0x77);
  const auto* e = static_cast<Sgt2dMessage*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(maestro_at(m)->messages), 0));
  EXPECT_EQ(e->target, 1);
  EXPECT_EQ(e->paramB, 3);
  qzsg_SgStreamClose(s, nullptr);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, ListStartSectionsReadAsOneBlock) {
  const GuestAddress m = create();
  SgStream* s = read_stream(AnmMaestroTables::starts_section({4, 0, 9}));
  // The starts are not compared with the messages here: this maestro has none, and the read still
  // succeeds. A start out of range is refused only when its list is posted.
  EXPECT_EQ(func_004b3900(m, qz_h2g(s)), m);
  ASSERT_EQ(count(maestro_at(m)->messageListStarts), 3);
  EXPECT_EQ(*static_cast<int32_t*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(maestro_at(m)->messageListStarts), 2)), 9);
  qzsg_SgStreamClose(s, nullptr);
  Sgt2dMaestroDestroy(m);
}

// ---- The queue ----

TEST_F(Maestro, PostingRefusesWhatDoesNotFit) {
  plant(4);
  // List 0 starts at message 0, list 1 at 3, list 2 at 2, list 3 at 9 (past the eight messages),
  // list 4 at -1, and list 5 at 7, which is the last message and has no type 0 after it.
  const GuestAddress m = with_tables({0, 3, 2, 9, -1, 7}, {{5}, {0}, {0}, {3}, {12, -1, -1, 5}, {3}, {0}, {8}});
  EXPECT_EQ(func_004b39f0(m, 2), m);  // starts at a type 0: nothing, success
  EXPECT_EQ(queue(m)->count, 0);
  EXPECT_EQ(func_004b39f0(m, 0), m);
  EXPECT_EQ(func_004b39f0(m, 0), m);
  EXPECT_EQ(queue(m)->count, 2);
  // Room is checked for the whole list before anything is posted, and the set target message
  // counts although it takes no slot. List 1 would queue only two messages, which would fit, but
  // it counts as three and is refused.
  EXPECT_EQ(func_004b39f0(m, 1), 0u);  // 3 (one a set target) into 2 free slots: none posted
  EXPECT_EQ(queue(m)->count, 2);
  EXPECT_EQ(func_004b39f0(m, 6), 0u);  // no such list
  EXPECT_EQ(func_004b39f0(m, -1), 0u);
  EXPECT_EQ(func_004b39f0(m, 3), 0u);  // a start past the messages
  EXPECT_EQ(func_004b39f0(m, 4), 0u);  // a negative start
  EXPECT_EQ(func_004b39f0(m, 5), m);   // the last list runs to the table's end
  EXPECT_EQ(queue(m)->count, 3);
  EXPECT_EQ(slot(m, 2)->type, 8);
  EXPECT_EQ(func_004b39f0(m, 0), m);  // one more exactly fills the queue
  EXPECT_EQ(queue(m)->count, 4);
  EXPECT_EQ(slot(m, 3)->type, 5);
  EXPECT_EQ(func_004b39f0(m, 0), 0u);  // and a full queue takes nothing
  EXPECT_EQ(queue(m)->count, 4);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, SetTargetAndLabelTargetsResolveWhilePosting) {
  struct Case {
    int32_t paramA;
    int32_t target;
  };
  // paramA picks a base node and paramB, 5 here, is added to it. With node 2 current: 0 gives 2 +
  // 5 = 7, 1 goes up to parent 1 for 6, and 2 goes up to node 0 for 5. 1000 runs out of parents at
  // -1 and stops there, giving 4. -1 takes 5 as it stands, and -2 is the current node, 2.
  for (const Case& c : {Case{-1, 5}, Case{0, 7}, Case{-2, 2}, Case{1, 6}, Case{2, 5}, Case{1000, 4}}) {
    SCOPED_TRACE(c.paramA);
    const GuestAddress m = with_tables({0}, {{12, -1, c.paramA, 5}, {3, -1}, {0}});
    add_nodes(m, {{-1, -1}, {0, 0}, {1, 0}});  // node 2's parent is 1, whose parent is 0 (then -1)
    maestro_at(m)->currentNode = 2;
    EXPECT_EQ(func_004b39f0(m, 0), m);
    ASSERT_EQ(queue(m)->count, 1);
    // The type 3 message has target -1, so it takes the target set just before it in the list.
    EXPECT_EQ(slot(m, 0)->target, c.target);
    Sgt2dMaestroDestroy(m);
  }
  // The node sum wraps in 32 bits.
  {
    const GuestAddress w = with_tables({0}, {{12, -1, 0, 0x7FFFFFFF}, {3, -1}, {0}});
    // No nodes are added here. A paramA of 0 needs only the current index: 2 + 0x7FFFFFFF =
    // 0x80000001.
    maestro_at(w)->currentNode = 2;
    EXPECT_EQ(func_004b39f0(w, 0), w);
    EXPECT_EQ(slot(w, 0)->target, int32_t(0x80000001u));
    Sgt2dMaestroDestroy(w);
  }
  // A label target carries the label's value; a label that is not there takes the current node.
  const GuestAddress m = with_tables({0}, {{3, 1}, {4, 9}, {12, 0, -1}, {6, -1}, {0}}, {{{}, 0, 40}, {{}, 0, 50}});
  maestro_at(m)->currentNode = 2;
  EXPECT_EQ(func_004b39f0(m, 0), m);
  // Four messages stand before the end, but the type 12 one is used up while posting, so slot 2
  // holds the type 6 message.
  ASSERT_EQ(queue(m)->count, 3);
  EXPECT_EQ(slot(m, 0)->target, 50);
  EXPECT_EQ(slot(m, 1)->target, 2);
  EXPECT_EQ(slot(m, 2)->target, 40);  // set target through label 0's value
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, ProcessingHandsOutInOrderAndStopsWhereTheHandlerSays) {
  const GuestAddress m = with_tables({0}, {{3}, {4}, {5}, {0}});
  ASSERT_EQ(func_004b39f0(m, 0), m);
  Seen::stopAt() = 4;
  // The message that stops the run has already been taken from the queue, so the next call goes on
  // with 5 and does not hand out 4 again.
  EXPECT_EQ(func_004b3cc0(m), 0u);
  EXPECT_EQ(Seen::handled(), (std::vector<int32_t>{3, 4}));
  // The flag has to be cleared on this early way out too. If it stayed set, the next call would
  // take itself for a nested one and return at once.
  EXPECT_EQ(maestro_at(m)->flags & kSgt2dMaestroProcessing, 0u);
  EXPECT_EQ(func_004b3cc0(m), m);
  EXPECT_EQ(Seen::handled(), (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(queue(m)->count, 0);
  EXPECT_EQ(queue(m)->readIndex, 0);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, ProcessingFromInsideTheHandlerReturnsAtOnce) {
  const GuestAddress m = with_tables({0}, {{3}, {4}, {0}});
  ASSERT_EQ(func_004b39f0(m, 0), m);
  Seen::reenter() = 1;
  // The nested call returns without taking a message, so 4 still reaches the handler once and
  // after 3.
  EXPECT_EQ(func_004b3cc0(m), m);
  EXPECT_EQ(Seen::handled(), (std::vector<int32_t>{3, 4}));
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, ASelfPostingListEndsTheCallAfterFourTimesTheCapacity) {
  plant(4);
  const GuestAddress m = with_tables({0}, {{3}, {0}});
  ASSERT_EQ(func_004b39f0(m, 0), m);
  Seen::postList() = 0;
  EXPECT_EQ(func_004b3cc0(m), m);
  // The limit is 4 * 4 = 16 messages in one call. Each handled message posts one more, so without
  // a limit the queue would not run empty and the call would not return.
  EXPECT_EQ(Seen::handled().size(), 16u);
  EXPECT_EQ(queue(m)->count, 1);  // the last post waits for the next call
  // With posting switched off, the one waiting message is handled as the 17th and nothing follows
  // it.
  Seen::postList() = -1;
  EXPECT_EQ(func_004b3cc0(m), m);
  EXPECT_EQ(Seen::handled().size(), 17u);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, CursorScalesComeFromTheCurrentCamera) {
  const GuestAddress m = with_tables({}, {});
  // The scales are refreshed even though no message is waiting.
  EXPECT_EQ(func_004b3cc0(m), m);
  EXPECT_EQ(maestro_at(m)->cursorScaleX, qzpc_ee_div(1.0f, 640.0f));
  EXPECT_EQ(maestro_at(m)->cursorScaleY, qzpc_ee_div(1.0f, 448.0f));
  // The expected values go through the runtime's own division so that they can be compared
  // exactly. 0.5 / 0.35 is about 1.4286, the same ratio as 640 / 448.
  EXPECT_EQ(maestro_at(m)->cursorAspect, qzpc_ee_div(0.5f, 0.35f));
  func_004aa410(nullptr);
  // Without a current camera the scales become 0 and do not keep the values of the call before.
  EXPECT_EQ(func_004b3cc0(m), m);
  EXPECT_EQ(maestro_at(m)->cursorScaleX, 0.0f);
  EXPECT_EQ(maestro_at(m)->cursorScaleY, 0.0f);
  EXPECT_EQ(maestro_at(m)->cursorAspect, 0.0f);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, AMaestroWithoutAQueueTakesNoPostAndProcessesNothing) {
  const GuestAddress m = with_tables({0}, {{3}, {0}});
  // The queue is released first and its word zeroed after, which leaves a maestro that has lists
  // but nowhere to post them.
  func_004b41b0(m);
  maestro_at(m)->messageQueue = 0;
  // Posting reports failure with 0, while processing below treats an absent queue like an empty
  // one and succeeds.
  EXPECT_EQ(func_004b39f0(m, 0), 0u);
  EXPECT_EQ(func_004b3cc0(m), m);
  EXPECT_TRUE(Seen::handled().empty());
  Sgt2dMaestroDestroy(m);
}

TEST_F(Maestro, TakingTheOnlyMessageEmptiesTheQueue) {
  const GuestAddress m = with_tables({0}, {{3}, {0}});
  ASSERT_EQ(func_004b39f0(m, 0), m);
  const GuestAddress q = maestro_at(m)->messageQueue;
  // The result is the address of the slot inside the queue and not a copy, so the message should
  // be read before a later post can reuse the slot.
  EXPECT_EQ(func_004b4090(q), queue(m)->entries);
  EXPECT_EQ(queue(m)->count, 0);
  EXPECT_EQ(queue(m)->readIndex, 0);
  // An empty queue answers 0, which cannot be mistaken for the address of a slot.
  EXPECT_EQ(func_004b4090(q), 0u);
  Sgt2dMaestroDestroy(m);
}

}  // namespace
}  // namespace anim2dtest
