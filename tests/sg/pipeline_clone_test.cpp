// Whole-pipeline services: nodes found by definition name and index, clones, and debug nodes
// inserted between two nodes.
#include "pipeline_edit_fixture.h"

namespace {

using namespace sgtest;

// Exercises three services on whole pipelines: looking nodes up, cloning, and inserting a debug
// node between two others. A typical test adds definitions to a locked pipeline, unlocks it, calls
// the service and then checks the nodes, the use counts of the definitions and the arena's
// counters. A definition is counted once per node that names it, in inputPipesCnt for unlocked
// pipelines and in a separate count for locked ones, and a copied definition is freed when its
// last user goes. Node addresses are taken again after calls that can move the pipeline's block.
std::vector<GuestAddress> clusters_of(GuestAddress def) {
  const SgxNodeDef* d = sgx<SgxNodeDef>(def);
  std::vector<GuestAddress> v;
  for (uint32_t i = 0; i < d->numClustersOfInterest; ++i)
    v.push_back(sgx<SgxClusterInterest>(d->clustersOfInterest + 12 * i)->clusterDef);
  return v;
}

TEST_F(Editing, NodesAreFoundByNameFromTheStartOrAfterANode) {
  const GuestAddress alpha = plain(0, "alpha");
  const GuestAddress p = locked();
  // One definition serves nodes 0 and 2, so a search by name has a second match to go on to.
  add(p, {alpha, plain(0, "beta"), alpha});
  const GuestAddress index = block(4);
  const struct {
    const char* what;
    const char* name;
    GuestAddress start;
    GuestAddress found;
    uint32_t index;
  } cases[] = {
      {"from the start", "alpha", 0, node(p, 0), 0},
      {"after the first", "alpha", node(p, 0), node(p, 2), 2},
      {"after the second", "alpha", node(p, 2), 0, kSgxUnconnected},
      {"another name", "beta", 0, node(p, 1), 1},
      {"a prefix", "alph", 0, 0, kSgxUnconnected},
      {"a longer name", "alphabet", 0, 0, kSgxUnconnected},
      {"no name", nullptr, 0, 0, kSgxUnconnected},
      {"a start outside the pipeline", "alpha", node(p, 0) + 4, 0, kSgxUnconnected},
  };
  for (const auto& c : cases) {
    // A value that is no valid answer here, so each case proves that the index is written, on a
    // miss too, where it becomes kSgxUnconnected.
    qz_guest_write32(index, 1234);
    EXPECT_EQ(qzsg_SgxPipelineFindNodeByName(p, c.name, c.start, index), c.found) << c.what;
    EXPECT_EQ(qz_guest_read32(index), c.index) << c.what;
  }
  EXPECT_EQ(qzsg_SgxPipelineFindNodeByName(0, "alpha", 0, index), 0u);
  // The index address may be 0 when the caller wants just the node.
  EXPECT_EQ(qzsg_SgxPipelineFindNodeByName(p, "beta", 0, 0), node(p, 1));
  EXPECT_EQ(qzsg_SgxPipelineFindNodeByIndex(p, 2), node(p, 2));
  // Three nodes have the indices 0 to 2, so 3 is the first one refused.
  EXPECT_EQ(qzsg_SgxPipelineFindNodeByIndex(p, 3), 0u);
  EXPECT_EQ(qzsg_SgxPipelineFindNodeByIndex(0, 0), 0u);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, ACloneSharesDefinitionsAndHasItsOwnDataAndPacket) {
  const GuestAddress a = cluster();
  const GuestAddress d = def("d", {{a, 0, 1}}, {Output{{0}, 0}}), e = def("e", {{a, 1, 0}}, {Output{{0}, 0}});
  const GuestAddress p = locked();
  const GuestAddress defs[] = {d, e, d, 0};
  ASSERT_EQ(qzsg_SgxLockedPipeAddFragment(p, 0, defs), p);
  // Node 1 alone gets initialisation data, 8 bytes that the clone must hold at an address of its
  // own.
  const GuestAddress data = qzsg_SgxPipelineNodeCreateInitData(node(p, 1), 8);
  qz_guest_write32(data, 0xA1);
  qz_guest_write32(data + 4, 0xB2);
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  sgx<SgxPipeline>(p)->pluginId = 7;
  sgx<SgxPipeline>(p)->pluginData = 9;
  // Cleared after the original is complete, so the counts below cover the clone and the
  // destruction that follows.
  method_calls().clear();
  const GuestAddress q = qzsg_SgxPipelineClone(p);
  ASSERT_NE(q, 0u);
  const SgxPipeline* pq = sgx<SgxPipeline>(q);
  EXPECT_EQ(pq->locked, 0u);
  EXPECT_EQ(pq->pluginId, 7u);
  EXPECT_EQ(pq->pluginData, 9u);
  EXPECT_EQ(defs_of(q), defs_of(p));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(outputs_of(q, i), outputs_of(p, i)) << i;
  const SgxPipelineNode* n1 = sgx<SgxPipelineNode>(node(q, 1));
  EXPECT_NE(n1->initializationData, data);
  EXPECT_EQ(n1->initializationDataSize, 8u);
  EXPECT_EQ(word(n1->initializationData, 0), 0xA1u);
  EXPECT_EQ(word(n1->initializationData, 1), 0xB2u);
  EXPECT_NE(pq->embeddedPacket, sgx<SgxPipeline>(p)->embeddedPacket);
  EXPECT_EQ(pq->packetNumClusterSlots, sgx<SgxPipeline>(p)->packetNumClusterSlots);
  // Two nodes name d in each of two pipelines, which gives 4; e has one node in each, which gives
  // 2.
  EXPECT_EQ(sgx<SgxNodeDef>(d)->inputPipesCnt, 4u);
  EXPECT_EQ(sgx<SgxNodeDef>(e)->inputPipesCnt, 2u);
  EXPECT_EQ(count_calls(call("init", d)) + count_calls(call("init", e)), 0);  // already in use
  // Unlike init, which runs for a definition's first use, pninit runs per node, and the clone has
  // two nodes of d.
  EXPECT_EQ(count_calls(call("pninit", d)), 2);
  qzsg__sgxPipelineDestroy(q);
  qzsg__sgxPipelineDestroy(p);
  // Both pipelines are gone, so the count is back at 0 and term has run once for d, not once per
  // node or pipeline.
  EXPECT_EQ(sgx<SgxNodeDef>(d)->inputPipesCnt, 0u);
  EXPECT_EQ(count_calls(call("term", d)), 1);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(Editing, ClonesOfEmptyAndLockedPipelines) {
  // A pipeline without nodes can be cloned; the clone has no block either, but still carries the
  // plugin fields.
  const GuestAddress p = qzsg_SgxPipelineCreate();
  sgx<SgxPipeline>(p)->pluginId = 3;
  sgx<SgxPipeline>(p)->pluginData = 0x44;
  const GuestAddress q = qzsg_SgxPipelineClone(p);
  ASSERT_NE(q, 0u);
  EXPECT_EQ(sgx<SgxPipeline>(q)->numNodes, 0u);
  EXPECT_EQ(sgx<SgxPipeline>(q)->locked, 0u);
  EXPECT_EQ(sgx<SgxPipeline>(q)->superBlock, 0u);
  EXPECT_EQ(sgx<SgxPipeline>(q)->pluginId, 3u);
  EXPECT_EQ(sgx<SgxPipeline>(q)->pluginData, 0x44u);
  const GuestAddress l = locked();
  // Read after the locked pipeline exists, so an unchanged count shows that the two refused clones
  // allocated nothing.
  const uint32_t allocations = arena().allocations;
  EXPECT_EQ(qzsg_SgxPipelineClone(l), 0u);
  EXPECT_EQ(qzsg_SgxPipelineClone(0), 0u);
  EXPECT_EQ(arena().allocations, allocations);
  for (GuestAddress x : {p, q, l}) qzsg__sgxPipelineDestroy(x);
}

TEST_F(Editing, ACloneWithoutMemoryForInitialisationDataIsDropped) {
  const GuestAddress d = plain(1), e = plain(0);
  const GuestAddress p = locked();
  const GuestAddress defs[] = {d, e, 0};
  ASSERT_EQ(qzsg_SgxLockedPipeAddFragment(p, 0, defs), p);
  // The 4000 bytes lie above the limit of 3000 set below, so the copy fails after smaller
  // allocations for the clone have gone through and have to be undone.
  ASSERT_NE(qzsg_SgxPipelineNodeCreateInitData(node(p, 0), 4000), 0u);
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  arena().fail_above = 3000;  // only the copy of the initialisation data
  take_error();
  EXPECT_EQ(qzsg_SgxPipelineClone(p), 0u);
  // Lifted before anything else runs, so that later allocations are not refused as well.
  arena().fail_above = 0xFFFFFFFF;
  EXPECT_TRUE(error_is(take_error(), 0, kSgErrNoMemory));
  // The original's single use of each definition remains; any use counted for the clone has been
  // given back.
  EXPECT_EQ(sgx<SgxNodeDef>(d)->inputPipesCnt, 1u);
  EXPECT_EQ(sgx<SgxNodeDef>(e)->inputPipesCnt, 1u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->locked, 0u);
  EXPECT_EQ(arena_live_with_hint(0x1030409), 1);  // only P's block
  qzsg__sgxPipelineDestroy(p);
  EXPECT_EQ(arena().bad_frees, 0u);
}

// A definition copied for one node (a requested cluster) and named again by the clone's node is
// freed once, when the last of the two pipelines goes.
TEST_F(Editing, AClonedPipelineAndItsOriginalFreeASharedCopyOnce) {
  const GuestAddress a = cluster();
  const GuestAddress p = locked();
  const GuestAddress defs[] = {plain(1), plain(0), 0};
  ASSERT_EQ(qzsg_SgxLockedPipeAddFragment(p, 0, defs), p);
  // Requesting a cluster replaces node 1's definition with a copy, so its address is read from the
  // node afterwards.
  ASSERT_EQ(qzsg_SgxPipelineNodeRequestCluster(p, node(p, 1), a), p);
  const GuestAddress copy = sgx<SgxPipelineNode>(node(p, 1))->nodeDef;
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  // After the unlock the use is held in inputPipesCnt and the locked count is 0.
  EXPECT_EQ(*sgx_locked_refs(copy), 0u);
  const GuestAddress q = qzsg_SgxPipelineClone(p);
  ASSERT_NE(q, 0u);
  // The clone names the same copy instead of making another: one node in each pipeline gives 2.
  EXPECT_EQ(sgx<SgxNodeDef>(copy)->inputPipesCnt, 2u);
  // Takes the count from 2 to 1, so the copy must outlive the original.
  qzsg__sgxPipelineDestroy(p);
  EXPECT_TRUE(live(copy));
  ASSERT_EQ(qzsg_SgxPipelineLock(q), q);  // the count moves to the locked side and back
  EXPECT_EQ(*sgx_locked_refs(copy), 1u);
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(q), q);
  // The last use ends here, and the copy goes with it. A second free would show in bad_frees.
  qzsg__sgxPipelineDestroy(q);
  EXPECT_FALSE(live(copy));
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(Editing, ADebugNodeGoesBetweenTheEntryAndItsSuccessor) {
  const GuestAddress a = cluster(), b = cluster();
  const GuestAddress p = locked();
  const GuestAddress entry = def("entry", {{a, 0, 1}}, {Output{{1}, 0}});
  // Shares a with the entry and adds b, so the inserted node has to ask for {a, b}, with a named
  // once.
  const GuestAddress next = def("next", {{a, 1, 0}, {b, 0, 1}}, {});
  const GuestAddress defs[] = {entry, next, 0};
  ASSERT_EQ(qzsg_SgxLockedPipeAddFragment(p, 0, defs), p);
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  const GuestAddress debug = plain(1, "debug");
  ASSERT_EQ(qzsg_SgxPipelineInsertDebugNode(p, node(p, 0), node(p, 1), debug), p);
  const SgxPipeline* pl = sgx<SgxPipeline>(p);
  EXPECT_EQ(pl->locked, 0u);
  ASSERT_EQ(pl->numNodes, 3u);
  EXPECT_EQ(defs_of(p)[0], entry);
  EXPECT_EQ(defs_of(p)[2], next);
  const GuestAddress inserted = defs_of(p)[1];
  EXPECT_NE(inserted, debug);  // a copy asking for the neighbours' clusters
  EXPECT_EQ(clusters_of(inserted), (std::vector<GuestAddress>{a, b}));
  // The entry's output now leads to node 1, the debug node, whose own output leads to node 2. The
  // old successor has moved up from index 1 to 2.
  EXPECT_EQ(outputs_of(p, 0), (std::vector<uint32_t>{1}));
  EXPECT_EQ(outputs_of(p, 1), (std::vector<uint32_t>{2}));
  // The copy keeps the name of the definition it was made from, so the node can still be found by
  // it.
  EXPECT_EQ(qzsg_SgxPipelineFindNodeByName(p, "debug", 0, 0), node(p, 1));
  EXPECT_EQ(arena_live_with_hint(0x10409), 0);
  qzsg__sgxPipelineDestroy(p);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(Editing, ADebugNodeNeedsNodesThatAreConnected) {
  const GuestAddress p = locked();
  // Node 0 leads to both others through its two outputs, and nodes 1 and 2 are leaves with no path
  // between them.
  add(p, {plain(2), plain(0), plain(0)});
  path(p, 0, 0, 1);
  path(p, 0, 1, 2);
  // Supplies real nodes that belong to another pipeline, for the two cases that pass one.
  const GuestAddress two = locked();
  add(two, {plain(1), plain(0)});
  path(two, 0, 0, 1);
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(two), two);
  const GuestAddress debug = plain(1);
  const uint32_t allocations = arena().allocations;
  // Filled after both unlocks, because an unlock can move the block that the node addresses point
  // into.
  const struct {
    const char* what;
    GuestAddress before, after, def;
  } cases[] = {
      {"no nodes", 0, 0, debug},
      {"no definition", node(p, 0), node(p, 1), 0},
      {"no path from before to after", node(p, 1), node(p, 2), debug},
      {"after without before is not the entry", 0, node(p, 1), debug},
      {"before outside the pipeline", node(two, 0), node(p, 1), debug},
      {"after outside the pipeline", node(p, 0), node(two, 1), debug},
      {"before with outputs and no after", node(p, 0), 0, debug},
  };
  for (const auto& c : cases) {
    // These requests are refused before any change: the pipeline stays unlocked with its 3 nodes,
    // and the allocation count checked after the loop has not moved.
    EXPECT_EQ(qzsg_SgxPipelineInsertDebugNode(p, c.before, c.after, c.def), 0u) << c.what;
    EXPECT_EQ(sgx<SgxPipeline>(p)->locked, 0u) << c.what;
    EXPECT_EQ(sgx<SgxPipeline>(p)->numNodes, 3u) << c.what;
  }
  EXPECT_EQ(arena().allocations, allocations);
  qzsg__sgxPipelineDestroy(p);
  qzsg__sgxPipelineDestroy(two);
}

// After a leaf the debug node has no way in: the final unlock fails and the pipeline is gone.
TEST_F(Editing, ADebugNodeAfterALeafEndsThePipeline) {
  const GuestAddress p = locked();
  add(p, {plain(0)});
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  // Saved beforehand because the pipeline can't be read once the call has failed. For the same
  // reason the test does not destroy it at the end.
  const GuestAddress superBlock = sgx<SgxPipeline>(p)->superBlock;
  take_error();
  // An after of 0 is accepted here since the node has no outputs; the call gets as far as the
  // unlock, which reports 34.
  EXPECT_EQ(qzsg_SgxPipelineInsertDebugNode(p, node(p, 0), 0, plain(1)), 0u);
  EXPECT_TRUE(error_is(take_error(), 1, 34));
  EXPECT_FALSE(live(superBlock));
  EXPECT_EQ(arena().bad_frees, 0u);
}

// A debug node that does not fit leaves the pipeline unlocked and runnable as it was.
TEST_F(Editing, ADebugNodeThatDoesNotFitLeavesThePipelineRunnable) {
  const GuestAddress p = locked();
  add(p, {plain(1), plain(0)});
  path(p, 0, 0, 1);
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  // The definition declares 33 outputs, which is what does not fit. In contrast to the leaf case,
  // the pipeline survives the failure, so the test still has to destroy it.
  EXPECT_EQ(qzsg_SgxPipelineInsertDebugNode(p, node(p, 0), node(p, 1), plain(33)), 0u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->locked, 0u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->numNodes, 2u);
  // The path from node 0 to node 1 is as it was before the attempt.
  EXPECT_EQ(outputs_of(p, 0), (std::vector<uint32_t>{1}));
  EXPECT_EQ(arena_live_with_hint(0x10409), 0);
  qzsg__sgxPipelineDestroy(p);
}

}  // namespace
