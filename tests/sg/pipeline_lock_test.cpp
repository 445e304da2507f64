// Locked pipelines: locking, fragments, paths, node replacement and deletion, the entry point.
#include "pipeline_edit_fixture.h"

namespace {

using namespace sgtest;

// Drives pipelines through locking, node and path edits and block moves, then reads the records in
// guest memory to see what changed. A locked pipeline keeps everything in one super-block sized
// for the node limit M: 40 bytes per node record, then 128 per node for outputs, then 12 per node
// for sort data. Connections and the entry point are node indexes, while each node holds the
// addresses of its output and sort areas. Edits need a locked pipeline, and a refused edit returns
// 0 and must leave the nodes and outputs unchanged.
TEST_F(Editing, LockingANewPipelineAllocatesTheLockedBlockOnce) {
  const GuestAddress p = qzsg_SgxPipelineCreate();
  // Counted after creation, so that only the allocations made by locking show up below.
  const uint32_t before = arena().allocations;
  ASSERT_EQ(qzsg_SgxPipelineLock(p), p);
  ASSERT_EQ(arena().allocations, before + 1);
  // 180 is 40 + 128 + 12 bytes per node; a limit of 8 nodes gives 1440.
  EXPECT_EQ(arena().sizes.back(), m() * 180);
  EXPECT_EQ(arena().hints.back(), 0x1030409u);
  const SgxPipeline* pl = sgx<SgxPipeline>(p);
  EXPECT_EQ(pl->locked, 1u);
  EXPECT_EQ(pl->numNodes, 0u);
  EXPECT_EQ(pl->nodes, pl->superBlock);
  EXPECT_EQ(pl->superBlockSize, m() * 180);
  // Locking again hands back the same pipeline and must not allocate a second block.
  ASSERT_EQ(qzsg_SgxPipelineLock(p), p);
  EXPECT_EQ(arena().allocations, before + 1);
  EXPECT_TRUE(method_calls().empty());
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, NoMemoryForTheLockedBlockLeavesThePipelineUnlocked) {
  const GuestAddress p = qzsg_SgxPipelineCreate();
  // Set after creation, so the allocation that fails is the one for the locked block. It is
  // switched off again before anything else needs memory.
  arena().fail_after = 0;
  EXPECT_EQ(qzsg_SgxPipelineLock(p), 0u);
  arena().fail_after = -1;
  EXPECT_TRUE(error_is(take_error(), 0, kSgErrNoMemory));
  EXPECT_EQ(sgx<SgxPipeline>(p)->locked, 0u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->superBlock, 0u);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, LockingAnUnlockedPipelineInItsBlockKeepsOutputsAndEndsTheNodesLives) {
  const GuestAddress d = plain(2);
  // The three nodes share one definition, so building the pipeline unlocked raises its
  // inputPipesCnt to 3. The fixture's block already has the full locked size, which lets locking
  // work in place.
  const GuestAddress p = pipeline({d, d, d}, false);
  connect(p, 0, {1, 2});
  connect(p, 1, {2, kSgxUnconnected});
  const GuestAddress blockBefore = sgx<SgxPipeline>(p)->superBlock;
  const uint32_t allocations = arena().allocations;
  ASSERT_EQ(qzsg_SgxPipelineLock(p), p);
  EXPECT_EQ(arena().allocations, allocations);
  EXPECT_EQ(sgx<SgxPipeline>(p)->superBlock, blockBefore);
  EXPECT_EQ(outputs_of(p, 0), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(outputs_of(p, 1), (std::vector<uint32_t>{2, kSgxUnconnected}));
  EXPECT_EQ(sgx<SgxNodeDef>(d)->inputPipesCnt, 0u);
  // The pipeline-node term runs for the node, but the definition's term runs once for all three
  // nodes, when its count of pipes falls from 3 to 0.
  EXPECT_EQ(count_calls(call("pnterm", node(p, 0))), 1);
  EXPECT_EQ(count_calls(call("term", d)), 1);
  for (uint32_t i = 0; i < 3; ++i) {
    const SgxPipelineNode* n = sgx<SgxPipelineNode>(node(p, i));
    EXPECT_EQ(n->slotClusterRefs, 0u);
    const SgxSortData* s = sgx<SgxSortData>(n->topSortData);
    // Sort data starts behind the records and outputs, at 40 + 128 = 168 bytes per node of the
    // limit, not of the current count. With a limit of 8, node 2 has its data at 1344 + 24.
    EXPECT_EQ(n->topSortData, blockBefore + m() * 168 + 12 * i);
    EXPECT_EQ(s->inputCount + s->inputsVisited + s->reqList, 0u);
  }
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, AFragmentOfThreeIsAChainThroughOutputZero) {
  const GuestAddress p = locked();
  const GuestAddress d0 = plain(2), d1 = plain(3), d2 = plain(1);
  // The list of definitions ends at the first 0.
  const GuestAddress defs[] = {d0, d1, d2, 0};
  const GuestAddress out = block(4);
  // A value that is no valid answer here, so the 0 read back must have been written by the call.
  qz_guest_write32(out, 99);
  ASSERT_EQ(qzsg_SgxLockedPipeAddFragment(p, out, defs), p);
  EXPECT_EQ(qz_guest_read32(out), 0u);
  EXPECT_EQ(defs_of(p), (std::vector<GuestAddress>{d0, d1, d2}));
  EXPECT_EQ(outputs_of(p, 0), (std::vector<uint32_t>{1, kSgxUnconnected}));
  EXPECT_EQ(outputs_of(p, 1), (std::vector<uint32_t>{2, kSgxUnconnected, kSgxUnconnected}));
  EXPECT_EQ(outputs_of(p, 2), (std::vector<uint32_t>{kSgxUnconnected}));
  const SgxPipeline* pl = sgx<SgxPipeline>(p);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sgx<SgxPipelineNode>(node(p, i))->outputs, pl->nodes + m() * 40 + 128 * i);
    EXPECT_EQ(sgx<SgxPipelineNode>(node(p, i))->topSortData, pl->nodes + m() * 168 + 12 * i);
  }
  // A second fragment starts at the node count.
  const GuestAddress more[] = {plain(1), 0};
  ASSERT_EQ(qzsg_SgxLockedPipeAddFragment(p, out, more), p);
  EXPECT_EQ(qz_guest_read32(out), 3u);
  // Still unconnected: a new fragment is not joined to the nodes already there.
  EXPECT_EQ(outputs_of(p, 2), (std::vector<uint32_t>{kSgxUnconnected}));
  qzsg__sgxPipelineDestroy(p);
}

// Refused fragments leave the pipeline as it was: same nodes, same outputs.
TEST_F(Editing, RefusedFragmentsLeaveThePipelineAsItWas) {
  // Both exceed the limit of 32 by one, the first in outputs and the second in clusters of
  // interest. In the table below, a code of 0 means the call is refused without raising an error.
  const GuestAddress wide = plain(33), many = def("many", std::vector<Interest>(33, Interest{0xC000, 0, 0}), {});
  const struct {
    const char* what;
    uint32_t nodesBefore;
    std::vector<GuestAddress> defs;
    uint32_t code;
  } cases[] = {
      {"first without outputs", 1, {plain(0), plain(1)}, 0},
      {"33 outputs", 1, {wide}, 41},
      {"33 clusters of interest", 1, {many}, 40},
      {"33 outputs after a good one", 1, {plain(1), wide}, 41},
      {"one more than M", m(), {plain(1)}, 42},
      {"two more than M - 1", m() - 1, {plain(1), plain(1)}, 42},
      {"empty list", 1, {}, 0},
  };
  // The lists with a good definition first show that the whole list is checked before any node is
  // added. With M = 8, seven nodes plus two would make nine, although the first of the two would
  // still fit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GuestAddress p = locked();
    for (uint32_t i = 0; i < c.nodesBefore; ++i) add(p, {plain(1)});
    std::vector<std::vector<uint32_t>> outputsBefore;
    for (uint32_t i = 0; i < c.nodesBefore; ++i) outputsBefore.push_back(outputs_of(p, i));
    take_error();
    std::vector<GuestAddress> list = c.defs;
    // Ends the list; for the empty case this 0 is all the call sees.
    list.push_back(0);
    const GuestAddress out = block(4);
    // A refused call must not write the index, so 77 has to survive.
    qz_guest_write32(out, 77);
    EXPECT_EQ(qzsg_SgxLockedPipeAddFragment(p, out, list.data()), 0u);
    const SgError e = take_error();
    if (c.code) EXPECT_TRUE(error_is(e, 1, c.code)) << e.plugin << " " << e.code;
    else EXPECT_EQ(static_cast<uint32_t>(e.code), static_cast<uint32_t>(kSgErrorNone));
    EXPECT_EQ(sgx<SgxPipeline>(p)->numNodes, c.nodesBefore);
    EXPECT_EQ(qz_guest_read32(out), 77u);
    for (uint32_t i = 0; i < c.nodesBefore; ++i) EXPECT_EQ(outputs_of(p, i), outputsBefore[i]);
    qzsg__sgxPipelineDestroy(p);
  }
}

TEST_F(Editing, AFullLimitOfNodesIsReached) {
  const GuestAddress p = locked();
  // Adds M - 1 nodes, leaving one free place, so the next add must succeed and give the last
  // index.
  for (uint32_t i = 0; i + 1 < m(); ++i) add(p, {plain(1)});
  EXPECT_EQ(add(p, {plain(1)}), m() - 1);
  EXPECT_EQ(sgx<SgxPipeline>(p)->numNodes, m());
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, FragmentsNeedALockedPipeline) {
  const GuestAddress defs[] = {plain(1), 0};
  EXPECT_EQ(qzsg_SgxLockedPipeAddFragment(0, 0, defs), 0u);
  EXPECT_TRUE(error_is(take_error(), 0, kSgErrNullPointer));
  const GuestAddress p = qzsg_SgxPipelineCreate();
  // A pipeline that was never locked is refused with the module's own error, while the null one
  // above gets the general null-pointer error.
  EXPECT_EQ(qzsg_SgxLockedPipeAddFragment(p, 0, defs), 0u);
  EXPECT_TRUE(error_is(take_error(), 1, 52));
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, PathsConnectOnlyUnconnectedOutputsToNodesOfThePipeline) {
  const GuestAddress p = locked();
  add(p, {plain(2), plain(1), plain(1)});
  path(p, 0, 0, 1);
  // Already connected: the old connection stays.
  EXPECT_EQ(qzsg_SgxLockedPipeAddPath(p, output_word(p, 0, 0), node(p, 2)), 0u);
  EXPECT_EQ(outputs_of(p, 0)[0], 1u);
  const GuestAddress other = locked();
  add(other, {plain(1)});
  const struct {
    // A destination must be the start of a record whose index is below the node count. With three
    // nodes, node(p, 3) lies on a record boundary inside the block but is not a node yet.
    const char* what;
    GuestAddress destination;
  } bad[] = {{"null", 0}, {"inside a record", node(p, 1) + 4}, {"past the node count", node(p, 3)},
             {"another pipeline's node", node(other, 0)}};
  for (const auto& c : bad) {
    EXPECT_EQ(qzsg_SgxLockedPipeAddPath(p, output_word(p, 0, 1), c.destination), 0u) << c.what;
    EXPECT_EQ(outputs_of(p, 0)[1], kSgxUnconnected) << c.what;
  }
  EXPECT_EQ(qzsg_SgxLockedPipeAddPath(p, 0, node(p, 2)), 0u);
  // Deleting needs the node the output leads to.
  EXPECT_EQ(qzsg_SgxLockedPipeDeletePath(p, output_word(p, 0, 0), node(p, 2)), 0u);
  EXPECT_EQ(outputs_of(p, 0)[0], 1u);
  EXPECT_EQ(qzsg_SgxLockedPipeDeletePath(p, output_word(p, 0, 0), node(p, 1)), p);
  EXPECT_EQ(outputs_of(p, 0)[0], kSgxUnconnected);
  // The output was disconnected just above, so there is no path left to delete.
  EXPECT_EQ(qzsg_SgxLockedPipeDeletePath(p, output_word(p, 0, 0), node(p, 1)), 0u);
  // Refused path calls report only through their result of 0 and leave no error pending.
  EXPECT_EQ(static_cast<uint32_t>(take_error().code), static_cast<uint32_t>(kSgErrorNone));
  qzsg__sgxPipelineDestroy(p);
  qzsg__sgxPipelineDestroy(other);
}

TEST_F(Editing, AReplacedNodeKeepsItsInputsAtItsNewIndex) {
  const GuestAddress p = locked();
  // The replacement has one output fewer than the old node, so only the path from output 0 can
  // carry over.
  const GuestAddress old = plain(2), fresh = plain(1, "fresh");
  add(p, {plain(2), old, plain(1), plain(1)});
  path(p, 0, 0, 1);
  path(p, 0, 1, 2);
  path(p, 2, 0, 1);
  path(p, 1, 0, 3);
  path(p, 1, 1, 2);
  ASSERT_EQ(qzsg_SgxLockedPipeReplaceNode(p, node(p, 1), fresh), p);
  // Nodes 2 and 3 move down one place; the replacement was made last and ends at index 3.
  EXPECT_EQ(defs_of(p)[3], fresh);
  // Output 0 led to the replaced node and now follows the replacement to 3. Output 1 led to node
  // 2, which moved down to 1.
  EXPECT_EQ(outputs_of(p, 0), (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(outputs_of(p, 1), (std::vector<uint32_t>{3}));
  // Old output 0 led to node 3, which is now node 2.
  EXPECT_EQ(outputs_of(p, 3), (std::vector<uint32_t>{2}));  // the first of the old outputs
  EXPECT_EQ(qzsg_SgxLockedPipeReplaceNode(p, node(p, 0), 0), 0u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->numNodes, 4u);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, TheEntryPointIsSetOnNodesAndNotCorrectedByDeletion) {
  const GuestAddress p = locked();
  add(p, {plain(1), plain(1), plain(1)});
  // Without being set, the entry point is the first node.
  EXPECT_EQ(qzsg_SgxLockedPipeGetEntryPoint(p), node(p, 0));
  ASSERT_EQ(qzsg_SgxLockedPipeSetEntryPoint(p, node(p, 2)), p);
  EXPECT_EQ(qzsg_SgxLockedPipeGetEntryPoint(p), node(p, 2));
  // Refused because the valid indexes are 0 to 2; the next address is refused because it lies
  // inside a record.
  EXPECT_EQ(qzsg_SgxLockedPipeSetEntryPoint(p, node(p, 3)), 0u);
  EXPECT_EQ(qzsg_SgxLockedPipeSetEntryPoint(p, node(p, 1) + 8), 0u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->entryPoint, 2u);
  ASSERT_EQ(qzsg_SgxLockedPipeDeleteNode(p, node(p, 2)), p);
  // The stored index stays at 2 while the count drops to 2, so it no longer names a node and the
  // getter gives 0.
  EXPECT_EQ(sgx<SgxPipeline>(p)->entryPoint, 2u);
  EXPECT_EQ(qzsg_SgxLockedPipeGetEntryPoint(p), 0u);  // at the node count now
  EXPECT_EQ(qzsg_SgxLockedPipeDeleteNode(p, 0), 0u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->numNodes, 2u);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, AMovedBlockCarriesTheNodesAddresses) {
  const GuestAddress p = locked();
  add(p, {plain(2), plain(1)});
  path(p, 0, 0, 1);
  const GuestAddress old = sgx<SgxPipeline>(p)->superBlock;
  // Grows the block by 64 bytes. The per-node areas keep their offsets, so each stored address
  // must be rebased onto the new block, while connections hold as they are because they are
  // indexes.
  ASSERT_EQ(qzsg_ReallocAndFixupSuperBlock(p, m() * 180 + 64), 1);
  const SgxPipeline* pl = sgx<SgxPipeline>(p);
  EXPECT_NE(pl->superBlock, old);  // the test arena always moves
  EXPECT_EQ(pl->nodes, pl->superBlock);
  EXPECT_EQ(pl->superBlockSize, m() * 180 + 64);
  EXPECT_EQ(sgx<SgxPipelineNode>(node(p, 1))->outputs, pl->nodes + m() * 40 + 128);
  EXPECT_EQ(sgx<SgxPipelineNode>(node(p, 1))->topSortData, pl->nodes + m() * 168 + 12);
  EXPECT_EQ(outputs_of(p, 0), (std::vector<uint32_t>{1, kSgxUnconnected}));
  EXPECT_EQ(arena().hints.back(), 0x1040409u);
  arena().fail_after = 0;
  // A failed move returns 0 and the pipeline keeps its old block size.
  EXPECT_EQ(qzsg_ReallocAndFixupSuperBlock(p, m() * 200), 0);
  arena().fail_after = -1;
  EXPECT_EQ(sgx<SgxPipeline>(p)->superBlockSize, m() * 180 + 64);
  EXPECT_TRUE(error_is(take_error(), 0, kSgErrNoMemory));
  qzsg__sgxPipelineDestroy(p);
}

}  // namespace
