// The event node tree: node and key order, key sorting, per-kind initial values, deletion with the
// blocks a key owns, the editor's selected key, the camera key search, the short names, the
// condition-column query and the stop-time marking of resources.
#include "event_fixture.h"

#include <bit>

using namespace event_test;

namespace {

// Key bodies are raw bytes with fields at fixed offsets, so the value is copied out; a cast
// pointer would depend on alignment and aliasing. The caller must pick the type that matches the
// field's width.
template <class T>
T body_at(const EvtChild* k, uint32_t offset) {
  T v;
  std::memcpy(&v, k->body + offset, sizeof v);
  return v;
}

TEST_F(EventTest, NodesAreListedByRankAndEqualRanksKeepTheirCreationOrder) {
  // The second 5 lands after 47 and 49 but ahead of the 6 created before it, so 5, 47 and 49 share
  // a rank, and a new node goes behind the last of its equals. Kind 1 ranks ahead of them although
  // it was created sixth.
  for (int32_t kind : {5, 47, 49, 6, 50, 1, 5}) ASSERT_NE(evtNodeCreate(kind, work_), nullptr);
  EXPECT_EQ(kinds(work_), (std::vector<int>{1, 5, 47, 49, 5, 6, 50}));
  EXPECT_EQ(evtWorkCountNodes(work_), 7);
  EXPECT_EQ(evtWorkCountNodesOfKind(5, work_), 2);
  // Each node adds 156 bytes to the node pool's count, so seven make 1092.
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolNode], 7 * 156);
  // Unlinking keeps the rest linked both ways.
  EvtNode* second = evt_node_at(evt_node_at(work_->firstNode)->next);
  // A node from the middle, the first 5, goes first; the last and first nodes follow below, which
  // also exercises the moves of lastNode and firstNode.
  evtWorkUnlinkNode(second, work_);
  EXPECT_EQ(second->next, 0u);
  EXPECT_EQ(second->prev, 0u);
  EXPECT_EQ(kinds(work_), (std::vector<int>{1, 47, 49, 5, 6, 50}));
  evtWorkUnlinkNode(evt_node_at(work_->lastNode), work_);
  evtWorkUnlinkNode(evt_node_at(work_->firstNode), work_);
  EXPECT_EQ(kinds(work_), (std::vector<int>{47, 49, 5, 6}));
}

TEST_F(EventTest, ANewNodeHasNoNameNoResourceAndAPackUnitHasNoModel) {
  EvtNode* unit = evtNodeCreate(1, work_);
  EvtNode* pack = evtNodeCreate(48, work_);
  EXPECT_EQ(unit->shortName, -1);
  EXPECT_EQ(unit->resId, 0);
  EXPECT_EQ(unit->object.mode, 0);
  EXPECT_EQ(pack->object.mode, 255);
  engine_standin::state().fail = true;
  EXPECT_EQ(evtNodeCreate(3, work_), nullptr);
  EXPECT_EQ(work_->nodeCount, 2);
}

TEST_F(EventTest, ABoundNodeTakesTheResourceFlagsAtBindTime) {
  with_resource_manager();
  SceneRes* r = make_res(kResModelNpc, 4);
  r->flags = 0x1234;
  // Binding copies the flags found on the resource at that moment, along with its id and guest
  // address.
  EvtNode* node = evtNodeCreateBound(1, work_, r->resID, qz_h2g(r));
  EXPECT_EQ(node->resId, r->resID);
  EXPECT_EQ(node->resFlags, 0x1234u);
  EXPECT_EQ(node->resRecord, qz_h2g(r));
  // Binding to an id that resolves to nothing clears the flags; 0x1234 from the earlier binding
  // must not linger.
  evtNodeBindResource(node, (3 << 10) | 9, 0);  // no such resource
  EXPECT_EQ(node->resFlags, 0u);
  // A null node is accepted, and the call only has to return.
  evtNodeBindResource(nullptr, 1, 1);
}

TEST_F(EventTest, KeysGoInByFrameTheNewestOfEqualFramesLast) {
  EvtNode* node = evtNodeCreate(7, work_);
  EvtChild* a = evtNodeCreateChild(node, 10, work_);
  EvtChild* b = evtNodeCreateChild(node, 5, work_);
  // This key has the same frame as a, so it is linked behind it: b at 5, then a, then c.
  EvtChild* c = evtNodeCreateChild(node, 10, work_);
  EXPECT_EQ(frames(node), (std::vector<int>{5, 10, 10}));
  EXPECT_EQ(evt_child_at(node->firstKey), b);
  EXPECT_EQ(evt_child_at(b->next), a);
  EXPECT_EQ(evt_child_at(a->next), c);
  evtNodeDetachChild(node, a);
  EXPECT_EQ(frames(node), (std::vector<int>{5, 10}));
  // Detaching clears the key's own link, so it can't lead back into the node's list.
  EXPECT_EQ(a->next, 0u);
}

TEST_F(EventTest, SortingRestoresFrameOrderAfterFramesWereEdited) {
  const std::vector<std::vector<int>> cases = {
      {30, 10, 20}, {5, 4, 3, 2, 1}, {1, 2, 3}, {7, 7, 1, 7, 0}, {9}, {}, {40, 10, 40, 20, 10, 30}};
  for (const auto& edited : cases) {
    EvtNode* node = evtNodeCreate(7, work_);
    std::vector<EvtChild*> keys;
    // The keys are all created at frame 0 and get their frames afterwards. Creating them with
    // their final frames would insert them in order and leave the sort nothing to do.
    for (size_t i = 0; i < edited.size(); ++i) keys.push_back(evtNodeCreateChild(node, 0, work_));
    for (size_t i = 0; i < edited.size(); ++i) keys[i]->frame = static_cast<uint16_t>(edited[i]);
    evtNodeSortChildren(node);
    std::vector<int> want = edited;
    std::stable_sort(want.begin(), want.end());
    // The comparison is by frame number, so it fixes the sequence of frames rather than which of
    // several equal keys comes first.
    EXPECT_EQ(frames(node), want);
  }
  evtNodeSortChildren(nullptr);
}

TEST_F(EventTest, NewKeysTakeTheirKindsInitialValues) {
  // Thirty degrees in radians, the first word of a new kind 2 key.
  const float pi6 = 0.5235988f;
  // Expectations are grouped by field width because each body is a mix of 32, 16 and 8-bit fields.
  // Offsets count from the start of the body, and floats are given as bit patterns so they compare
  // exactly.
  struct Case {
    int32_t kind, channel;
    std::vector<std::pair<uint32_t, uint32_t>> words;   // 32-bit body words
    std::vector<std::pair<uint32_t, uint16_t>> halves;  // 16-bit body fields
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
  } cases[] = {
      {1, 0, {}, {{14, 0x1400}}, {{8, 0}}},
      {2, 0, {{8, std::bit_cast<uint32_t>(pi6)}}, {}, {}},
      {3, 0, {}, {}, {{8, 255}, {13, 255}, {14, 255}, {15, 255}, {10, 0}, {16, 0}}},
      {26, 0, {}, {}, {{8, 255}, {15, 255}, {17, 0}}},
      {6, 0, {}, {{8, 0}, {10, 0xFFFF}}, {}},
      {9, 0, {}, {{8, 0xFFFF}, {10, 1}}, {}},
      {12, 0, {{8, 0x800001}, {12, 0}}, {}, {}},
      {18, 0, {}, {{8, 0}, {10, 0xFFFF}}, {}},
      {20, 0, {{12, 0xFFFFFFFF}}, {{16, 0}}, {{8, 255}, {9, 0}, {11, 0}}},
      {22, 0, {}, {{8, 1}}, {}},
      {33, 0,
       {{16, 0}, {20, std::bit_cast<uint32_t>(640.0f)}, {24, std::bit_cast<uint32_t>(-780.0f)},
        {28, std::bit_cast<uint32_t>(32.0f)}, {32, 0}, {36, std::bit_cast<uint32_t>(35.0f)}},
       {{8, 30}},
       {}},
      {35, 0, {}, {{12, 0}}, {{9, 0}}},
      {35, 1, {}, {{12, 380}}, {{9, 1}}},
      {36, 2, {}, {}, {{9, 2}}},
      {48, 3, {}, {}, {{8, 0}, {40, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " channel " << c.channel);
    EvtNode* node = evtNodeCreate(c.kind, work_);
    // The channel has to be set before the key is created, as some initial values come from it:
    // kind 35 stores 0 at offset 12 for channel 0 but 380 for channel 1, and kinds 36 and 48 copy
    // the channel into a byte.
    node->channel = c.channel;
    EvtChild* k = evtNodeCreateChild(node, 12, work_);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->frame, 12);
    EXPECT_EQ(k->ownerKind, c.kind);
    // None of the kinds in this table gets a separately allocated block at creation.
    EXPECT_EQ(k->pathBlock, 0u);
    EXPECT_EQ(k->extraBlock, 0u);
    for (auto [o, v] : c.words) EXPECT_EQ(body_at<uint32_t>(k, o), v) << "+" << o;
    for (auto [o, v] : c.halves) EXPECT_EQ(body_at<uint16_t>(k, o), v) << "+" << o;
    for (auto [o, v] : c.bytes) EXPECT_EQ(k->body[o], v) << "+" << o;
  }
}

TEST_F(EventTest, NamedKeysTakeTheIndexOfTheirNodesShortName) {
  EXPECT_EQ(evtFindOrAddShortName("HERO", work_), 0);
  EXPECT_EQ(evtFindOrAddShortName("CAM A", work_), 1);
  for (int32_t kind : {1, 2, 3, 9, 18, 20, 21, 24, 26}) {
    EvtNode* node = evtNodeCreate(kind, work_);
    // The name index is copied when the key is created, so it must be on the node first. A node
    // left unnamed passes on its -1.
    node->shortName = 1;
    EXPECT_EQ(evtNodeCreateChild(node, 0, work_)->index, 1) << kind;
    EvtNode* unnamed = evtNodeCreate(kind, work_);
    EXPECT_EQ(evtNodeCreateChild(unnamed, 0, work_)->index, -1) << kind;
  }
  // The keys reuse the node's index and add no names, so the table still holds just the two
  // entered above.
  EXPECT_EQ(work_->shortNameCount, 2);
  // An unnamed kind keeps -1 whatever its node's name.
  EvtNode* fade = evtNodeCreate(6, work_);
  fade->shortName = 0;
  EXPECT_EQ(evtNodeCreateChild(fade, 0, work_)->index, -1);
}

TEST_F(EventTest, ALightKeyOwnsALightBlockAndACustomEventKeyAPath) {
  EvtNode* light = evtNodeCreate(10, work_);
  // Stored into the new key's body at offset 16, as checked below.
  light->channel = 2;
  EvtChild* k = evtNodeCreateChild(light, 30, work_);
  ASSERT_NE(k->extraBlock, 0u);
  EXPECT_EQ(k->index, 0);
  // The light block is counted in its own pool, 48 bytes for one.
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolLight], 48);
  // The first key of a light node takes the reset light and the floats 7.0 and 0.
  const auto* block = qz_guest_ptr<EvtLightBlock>(k->extraBlock);
  EXPECT_EQ(block->directional[1], 0.7f);
  EXPECT_EQ(block->ambient[2], 0.2f);
  EXPECT_EQ(block->direction[0], 0.0f);
  EXPECT_EQ(body_at<float>(k, 8), 7.0f);
  EXPECT_EQ(body_at<float>(k, 12), 0.0f);
  EXPECT_EQ(body_at<int16_t>(k, 16), 2);
  EvtNode* custom = evtNodeCreate(41, work_);
  EvtChild* c = evtNodeCreateChild(custom, 3, work_);
  EXPECT_NE(c->pathBlock, 0u);
  // The path block comes with the key here, without a call to evtChildEnsurePathBlock, and counts
  // 304 bytes.
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolPath], 304);
}

TEST_F(EventTest, KeysOfKindsOutsideOneToFiftyKeepOnlyTheCommonFields) {
  // The two values lie directly outside the range 1 to 50.
  for (int32_t kind : {0, 51}) {
    EvtNode* node = evtNodeCreate(kind, work_);
    // Emptied after the node exists, so that just the key creation's report is counted.
    seen().asserts.clear();
    EvtChild* k = evtNodeCreateChild(node, 4, work_);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->index, -1);
    EXPECT_EQ(k->ownerKind, kind);
    EXPECT_EQ(seen().asserts.size(), 1u) << kind;
    // The report doesn't stop the creation: the key is still linked and counted.
    EXPECT_EQ(node->keyCount, 1);
  }
}

TEST_F(EventTest, AFailedKeyCreationGivesNoKeyAndLeavesTheNodeAlone) {
  EvtNode* node = evtNodeCreate(10, work_);
  // Set only after the node was created, so the failure hits the key. Nothing may be linked or
  // counted for a key that was never made.
  engine_standin::state().fail = true;
  EXPECT_EQ(evtNodeCreateChild(node, 4, work_), nullptr);
  EXPECT_EQ(node->keyCount, 0);
  EXPECT_EQ(node->firstKey, 0u);
}

TEST_F(EventTest, DeletingAKeyFreesItsBlocksExceptAnEndFrameKeysExtraBlock) {
  EvtNode* light = evtNodeCreate(10, work_);
  EvtChild* k = evtNodeCreateChild(light, 1, work_);
  const GuestAddress block = k->extraBlock, key = qz_h2g(k);
  // Gives the light key a path block as well, so that one deletion has both kinds of owned block
  // to release.
  evtChildEnsurePathBlock(k);
  const GuestAddress path = k->pathBlock;
  evtNodeDeleteChild(light, k);
  // A reference to the live list, so it also shows the releases made further down. Blocks are
  // freed before the key, because the key holds their addresses.
  const auto& freed = engine_standin::state().freed;
  EXPECT_EQ(freed, (std::vector<GuestAddress>{block, path, key}));
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolChild], 0);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolPath], 0);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolLight], 48);  // category 9 releases are not subtracted
  EXPECT_EQ(light->keyCount, 0);
  EvtNode* ends = evtNodeCreate(18, work_);
  EvtChild* e = evtNodeCreateChild(ends, 2, work_);
  e->extraBlock = 0x1E03000;  // shared, not owned
  // Exactly one more release is expected, the key itself; a second one would mean that the shared
  // block was freed too.
  const size_t before = freed.size();
  evtNodeDeleteChild(ends, e);
  EXPECT_EQ(freed.size(), before + 1);
  EXPECT_EQ(freed.back(), qz_h2g(e));
}

TEST_F(EventTest, DeletingTheSelectedKeyMovesTheEditorCursorUp) {
  EvtNode* node = evtNodeCreate(7, work_);
  std::vector<EvtChild*> keys;
  for (int f = 0; f < 6; ++f) keys.push_back(evtNodeCreateChild(node, f * 10, work_));
  // The selection is looked up in the node being edited, so without this there is no selected key.
  work_->editNode = qz_h2g(node);
  struct Case {
    int32_t cursor, top;
    int deleted;  // frame of the key deleted
    // The selected index is top + cursor, and the cases run in sequence on one shrinking list.
    // Index 3 of 0, 10, 20, 30, 40, 50 is frame 30; with the cursor at 0, the top moves from 3 to
    // 2. Index 3 is then 40, and this time the cursor moves, from 2 to 1. At index 0 neither can
    // move, and 10, 20, 50 remain.
    int32_t cursorAfter, topAfter;
  } cases[] = {{0, 3, 30, 0, 2}, {2, 1, 40, 1, 1}, {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    work_->childCursor = c.cursor;
    work_->childTop = c.top;
    EvtChild* selected = evtMenuGetSelectedChild(work_);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->frame, c.deleted);
    evtMenuDeleteSelectedChild(work_);
    EXPECT_EQ(work_->childCursor, c.cursorAfter);
    EXPECT_EQ(work_->childTop, c.topAfter);
  }
  EXPECT_EQ(frames(node), (std::vector<int>{10, 20, 50}));
  // Index 3 equals the number of keys left, one past the last key.
  work_->childCursor = 3;
  work_->childTop = 0;
  EXPECT_EQ(evtMenuGetSelectedChild(work_), nullptr);  // the creation row
  work_->editNode = 0;
  EXPECT_EQ(evtMenuGetSelectedChild(work_), nullptr);
  seen().asserts.clear();
  // With nothing selected the deletion reports once and changes no node.
  evtMenuDeleteSelectedChild(work_);
  EXPECT_EQ(seen().asserts.size(), 1u);
}

TEST_F(EventTest, KeyCountsOfTheTwoSceneFilesSplitSoundAndMusicFromTheRest) {
  for (auto [kind, n] : std::vector<std::pair<int32_t, int>>{{5, 2}, {19, 3}, {1, 4}, {50, 1}, {4, 5}}) {
    EvtNode* node = evtNodeCreate(kind, work_);
    for (int i = 0; i < n; ++i) evtNodeCreateChild(node, i, work_);
  }
  // Kinds 5 and 19 make up this count, 2 + 3 keys. The other call adds the remaining kinds, 4 + 1
  // + 5, and numbers other than 2 and 3 give 0.
  EXPECT_EQ(func_00361f60(3, work_), 5);
  EXPECT_EQ(func_00361f60(2, work_), 10);
  EXPECT_EQ(func_00361f60(1, work_), 0);
  EXPECT_EQ(func_00361f60(4, work_), 0);
}

TEST_F(EventTest, TheCameraKeySearchTakesTheNearestStrictlyLaterOrEarlierKeyFirstFound) {
  EvtNode* a = evtNodeCreate(2, work_);
  EvtNode* b = evtNodeCreate(2, work_);
  EvtNode* other = evtNodeCreate(7, work_);
  EvtChild* a40 = evtNodeCreateChild(a, 40, work_);
  EvtChild* a45 = evtNodeCreateChild(a, 45, work_);
  evtNodeCreateChild(b, 45, work_);
  EvtChild* b10 = evtNodeCreateChild(b, 10, work_);
  // At frame 41 this key is the nearest one after 40, but its node is of kind 7 and the search
  // looks only at camera nodes.
  evtNodeCreateChild(other, 41, work_);
  work_->currentFrame = 40;
  // Both camera nodes have a key at 45. A later candidate must be strictly nearer to replace the
  // first, so the key from the first node is kept.
  EXPECT_EQ(evtWorkFindNextCameraChild(work_), a45);
  EXPECT_EQ(evtWorkFindPrevCameraChild(work_), b10);
  work_->currentFrame = 45;
  EXPECT_EQ(evtWorkFindNextCameraChild(work_), nullptr);
  EXPECT_EQ(evtWorkFindPrevCameraChild(work_), a40);
  // Keys 99999 frames away or more are never found.
  a40->frame = 0;
  b10->frame = 1;
  a45->frame = 5;
  // Moves both keys of the second node to frame 3, leaving a45 at frame 5 as the nearest earlier
  // key.
  for (EvtChild* k = evt_child_at(b->firstKey); k; k = evt_child_at(k->next)) k->frame = 3;
  work_->currentFrame = 100001;
  EXPECT_EQ(evtWorkFindPrevCameraChild(work_), a45);  // 99996 frames back
  work_->currentFrame = 100005;
  EXPECT_EQ(evtWorkFindPrevCameraChild(work_), nullptr);  // 100000 frames back
}

TEST_F(EventTest, ShortNamesAreFoundOrAppendedAndAFullTableRefusesNewNames) {
  EXPECT_EQ(evtFindOrAddShortName("A", work_), 0);
  EXPECT_TRUE(seen().asserts.empty());
  EXPECT_EQ(evtFindOrAddShortName("B", work_), 1);
  EXPECT_EQ(seen().asserts.size(), 1u);  // appended to a non-empty table
  EXPECT_EQ(evtFindOrAddShortName("A", work_), 0);
  // Entries keep 31 characters and the terminator, so the 40 characters are cut.
  const std::string longName(40, 'x');
  const int32_t at = evtFindOrAddShortName(longName.c_str(), work_);
  EXPECT_EQ(std::string(work_->shortNames[at]), std::string(31, 'x'));
  // Starts at 3 because "A", "B" and the long name already take entries 0 to 2.
  for (int i = 3; i < kEvtShortNameCapacity; ++i)
    EXPECT_EQ(evtFindOrAddShortName(("N" + std::to_string(i)).c_str(), work_), i);
  // With the table full, a new name gets index 0 and the count stays put, whereas a null name
  // gives -1.
  EXPECT_EQ(evtFindOrAddShortName("ONE MORE", work_), 0);
  EXPECT_EQ(work_->shortNameCount, kEvtShortNameCapacity);
  EXPECT_EQ(evtFindOrAddShortName(nullptr, work_), -1);
}

TEST_F(EventTest, TheConditionColumnQueryScansOnceAndAnswersFromItsCache) {
  columns(3, {1, 2, kEvtColumnCondition});
  columns(4, {1, 2});
  columns(5, {1, 2, 3});
  // The column count for kind 5 is 3, so index 3 is outside the scan even though it holds the kind
  // looked for.
  qz_guest_ptr<EvtKeyColumns>(kColumnTable)[5].kinds[3] = kEvtColumnCondition;  // past the count
  EXPECT_EQ(evtNodeKindHasConditionColumn(3), 1);
  EXPECT_EQ(evtNodeKindHasConditionColumn(4), 0);
  EXPECT_EQ(evtNodeKindHasConditionColumn(5), 0);
  // The cache stores 1 for yes and 2 for no, so a negative answer is remembered too and differs
  // from an entry not yet scanned.
  EXPECT_EQ(qz_guest_ptr<EvtKeyColumns>(kColumnTable)[3].conditionCache, 1);
  EXPECT_EQ(qz_guest_ptr<EvtKeyColumns>(kColumnTable)[4].conditionCache, 2);
  // The columns change; the cached answers stay.
  columns(3, {1});
  // Put back by hand after the columns were rewritten: the row now has no condition column, so an
  // answer of 1 can only come from the cache.
  qz_guest_ptr<EvtKeyColumns>(kColumnTable)[3].conditionCache = 1;
  qz_guest_ptr<EvtKeyColumns>(kColumnTable)[4].kinds[0] = kEvtColumnCondition;
  EXPECT_EQ(evtNodeKindHasConditionColumn(3), 1);
  EXPECT_EQ(evtNodeKindHasConditionColumn(4), 0);
  seen().asserts.clear();
  // Kind 51 lies past the last kind, so it is reported and answered with 0.
  EXPECT_EQ(evtNodeKindHasConditionColumn(51), 0);
  EXPECT_EQ(seen().asserts, (std::vector<std::pair<std::string, int>>{{"mt_evtMenu", 160}}));
}

TEST_F(EventTest, StopTimeMarkingEnablesUnitsAndCamerasOnlyWhileStopped) {
  EvtNode* unit = evtNodeCreate(1, work_);
  FUN_00362120(0, 0, work_);  // no resource manager: nothing
  with_resource_manager();
  SceneRes* hero = make_res(kResModelChar, 0);
  SceneRes* walker = make_res(kResModelNpc, 1);
  SceneRes* cam = make_res(kResCamera, 600);
  SceneRes* cam2 = make_res(kResCamera, 601);
  unit->resId = hero->resID;
  EvtNode* pack = evtNodeCreate(48, work_);
  pack->resId = walker->resID;
  // A unit that follows a path keeps moving while time is stopped, so its resource must stay
  // unheld.
  pack->pathMove = 1;
  // A node without a resource sits among the others, and marking has to pass over it.
  EvtNode* unbound = evtNodeCreate(1, work_);
  (void)unbound;
  const auto held = [](const SceneRes* r) { return (r->flags & kResFlagHeld) != 0; };
  work_->stopped = 1;
  FUN_00362240(work_);
  EXPECT_TRUE(held(hero));
  EXPECT_FALSE(held(walker));  // moving along its path
  // No node refers to these two cameras, so they are found through their resource type instead of
  // through a node.
  EXPECT_TRUE(held(cam) && held(cam2));
  work_->stopped = 0;
  // The same call with time running takes the held flag away again, so it has to be made after
  // each change of the stopped state.
  FUN_00362240(work_);
  EXPECT_FALSE(held(hero) || held(walker) || held(cam) || held(cam2));
}

TEST_F(EventTest, TheMessageWindowIsResetOnlyWhenOpenWithASceneBound) {
  // The first word of the window record is its open flag. Set alone, without a scene source, it
  // isn't enough for a reset.
  work_->messageWindow[0] = 1;
  FUN_00362fa0(work_);
  EXPECT_TRUE(seen().calls.empty());
  work_->sceneSource = 0x1E04000;
  FUN_00362fa0(work_);
  work_->messageWindow[0] = 0;
  FUN_00362fa0(work_);
  // Of the three calls only the middle one, with both conditions met, gets through to the reset.
  EXPECT_EQ(seen().calls, std::vector<std::string>{"message reset"});
}

}  // namespace
