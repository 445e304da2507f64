// Unlock: the entry checks, the topological sort, the nodes brought to life, and failures that
// leave the pipeline locked and editable.
#include "pipeline_edit_fixture.h"

namespace {

using namespace sgtest;

TEST_F(Editing, AnEmptyPipelineUnlocksWithoutAllocatingOrCalling) {
  const GuestAddress p = locked();
  // Counted after the lock, so that whatever locking itself allocates stays out of the comparison.
  const uint32_t allocations = arena().allocations;
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  EXPECT_EQ(sgx<SgxPipeline>(p)->locked, 0u);
  EXPECT_EQ(arena().allocations, allocations);
  EXPECT_TRUE(method_calls().empty());
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, UnlockNeedsALockedPipeline) {
  EXPECT_EQ(qzsg_SgxLockedPipeUnlock(0), 0u);
  EXPECT_TRUE(error_is(take_error(), 0, kSgErrNullPointer));
  // Created but never locked: unlock refuses it with a code in domain 1, while the null address
  // above gives the null pointer error in domain 0.
  const GuestAddress p = qzsg_SgxPipelineCreate();
  EXPECT_EQ(qzsg_SgxLockedPipeUnlock(p), 0u);
  EXPECT_TRUE(error_is(take_error(), 1, 52));
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, AOneNodePipelineSortsTrivially) {
  const GuestAddress d = plain(0);
  const GuestAddress p = locked();
  add(p, {d});
  // The sort is called alone first. It leaves the pipeline locked, so the full unlock below can
  // still run on it.
  ASSERT_EQ(qzsg_PipelineUnlockTopSort(p), p);
  // Read between the sort and the unlock, while topSortData is filled in. No node leads to this
  // one, so its input count is 0.
  EXPECT_EQ(sgx<SgxSortData>(sgx<SgxPipelineNode>(node(p, 0))->topSortData)->inputCount, 0u);
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  EXPECT_EQ(defs_of(p), (std::vector<GuestAddress>{d}));
  EXPECT_EQ(sgx<SgxPipelineNode>(node(p, 0))->outputs, 0u);
  // The definition's init comes before the node's pninit.
  EXPECT_EQ(method_calls(), (std::vector<std::string>{call("init", d), call("pninit", d)}));
  qzsg__sgxPipelineDestroy(p);
}

// Each case: nodes with their outputs (node indices), the entry point, and the error unlock records.
TEST_F(Editing, BadShapesFailAndStayLocked) {
  const struct {
    const char* what;
    // outputs[i][o] is the index of the node that output o of node i leads to. The length of
    // outputs[i] is also the number of outputs its definition is made with.
    std::vector<std::vector<uint32_t>> outputs;
    uint32_t entry;
    uint32_t code;
  } cases[] = {
      {"two unconnected nodes", {{}, {}}, 0, 34},
      {"a path back into the entry", {{1}, {0}}, 0, 36},
      {"entry -> A -> B -> A", {{1}, {2}, {1}}, 0, 28},
      {"entry past the node count", {{1}, {}}, 2, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GuestAddress p = locked();
    // The nodes all go in before the first path, because a path may lead to a later node, as 0 ->
    // 1 does here.
    for (const auto& outs : c.outputs) add(p, {plain(static_cast<uint32_t>(outs.size()))});
    for (uint32_t i = 0; i < c.outputs.size(); ++i)
      for (uint32_t o = 0; o < c.outputs[i].size(); ++o) path(p, i, o, c.outputs[i][o]);
    // Written straight to the field as an index, which lets the last case name node 2 in a
    // pipeline that holds nodes 0 and 1.
    sgx<SgxPipeline>(p)->entryPoint = c.entry;
    // Drops any error left by the set-up, so the check below sees the one that unlock records.
    take_error();
    EXPECT_EQ(qzsg_SgxLockedPipeUnlock(p), 0u);
    EXPECT_TRUE(error_is(take_error(), 1, c.code));
    EXPECT_EQ(sgx<SgxPipeline>(p)->locked, 1u);
    EXPECT_EQ(sgx<SgxPipeline>(p)->entryPoint, c.entry);
    // A bad shape is refused before the first init, so there is nothing to undo.
    EXPECT_TRUE(method_calls().empty());
    qzsg__sgxPipelineDestroy(p);
  }
}

// The chase has (M - N) x 128 bytes less the outputs to work in: M nodes leave it nothing.
TEST_F(Editing, MNodesCannotBeUnlocked) {
  // M nodes must fail and four fewer must pass: M - 4 nodes leave 4 x 128 = 512 bytes, less the
  // outputs, which is enough for this chain.
  for (const uint32_t n : {m(), m() - 4}) {
    SCOPED_TRACE(n);
    const GuestAddress p = locked();
    // The last node alone has no output, which makes the chain 0 -> 1 -> ... -> n - 1.
    for (uint32_t i = 0; i < n; ++i) add(p, {plain(i + 1 < n ? 1 : 0)});
    for (uint32_t i = 0; i + 1 < n; ++i) path(p, i, 0, i + 1);
    take_error();
    const GuestAddress r = qzsg_SgxLockedPipeUnlock(p);
    if (n == m()) {
      EXPECT_EQ(r, 0u);
      EXPECT_TRUE(error_is(take_error(), 0, kSgErrNoMemory));
      EXPECT_EQ(sgx<SgxPipeline>(p)->locked, 1u);
      // Running out of room must not disturb the locked outputs: node 0 still leads to node 1.
      EXPECT_EQ(outputs_of(p, 0), (std::vector<uint32_t>{1}));
    } else {
      EXPECT_EQ(r, p);
    }
    qzsg__sgxPipelineDestroy(p);
  }
}

TEST_F(Editing, TheSortPutsTheEntryFirstAndRenumbersOutputs) {
  // The outputs use the former indices and unlocked uses the sorted ones. In the last case former
  // node 2 leads to 3 and 1. The order {2, 3, 1, 0} puts those at places 1 and 2, so place 0 ends
  // with {1, 2}.
  const struct {
    const char* what;
    std::vector<std::vector<uint32_t>> outputs;
    uint32_t entry;
    std::vector<uint32_t> order;                   // former indices in unlocked order
    std::vector<std::vector<uint32_t>> unlocked;  // outputs after the unlock
  } cases[] = {
      {"chain 2 -> 0 -> 1", {{1}, {}, {0}}, 2, {2, 0, 1}, {{1}, {2}, {}}},
      {"diamond", {{1, 2}, {3}, {3}, {}}, 0, {0, 1, 2, 3}, {{1, 2}, {3}, {3}, {}}},
      {"diamond listed out of order", {{}, {0}, {3, 1}, {0}}, 2, {2, 3, 1, 0}, {{1, 2}, {3}, {3}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GuestAddress p = locked();
    std::vector<GuestAddress> defs;
    for (const auto& outs : c.outputs) {
      // Indices change in the sort, so the nodes are recognised afterwards by their definitions.
      defs.push_back(plain(static_cast<uint32_t>(outs.size())));
      add(p, {defs.back()});
    }
    for (uint32_t i = 0; i < c.outputs.size(); ++i)
      for (uint32_t o = 0; o < c.outputs[i].size(); ++o) path(p, i, o, c.outputs[i][o]);
    // The setter takes the node's address, not its index, and is called while the pipeline is
    // still locked.
    ASSERT_EQ(qzsg_SgxLockedPipeSetEntryPoint(p, node(p, c.entry)), p);
    ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
    std::vector<GuestAddress> want;
    for (uint32_t i : c.order) want.push_back(defs[i]);
    EXPECT_EQ(defs_of(p), want);
    // The entry has moved to the front, so its index is now 0 whatever it was before.
    EXPECT_EQ(sgx<SgxPipeline>(p)->entryPoint, 0u);
    for (uint32_t i = 0; i < c.unlocked.size(); ++i) EXPECT_EQ(outputs_of(p, i), c.unlocked[i]) << i;
    // Locking again gives back the sorted outputs in the locked arrays.
    ASSERT_EQ(qzsg_SgxPipelineLock(p), p);
    for (uint32_t i = 0; i < c.unlocked.size(); ++i) EXPECT_EQ(outputs_of(p, i), c.unlocked[i]) << i;
    qzsg__sgxPipelineDestroy(p);
  }
}

TEST_F(Editing, ASharedDefinitionIsInitialisedAndTerminatedOnce) {
  const GuestAddress d = plain(1);
  const GuestAddress p = locked();
  add(p, {d, d});
  path(p, 0, 0, 1);
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  // The count goes by nodes, not pipelines: two nodes of one pipeline give 2.
  EXPECT_EQ(sgx<SgxNodeDef>(d)->inputPipesCnt, 2u);
  EXPECT_EQ(count_calls(call("init", d)), 1);
  EXPECT_EQ(count_calls(call("pninit", d)), 2);
  method_calls().clear();
  ASSERT_EQ(qzsg_SgxPipelineLock(p), p);
  EXPECT_EQ(count_calls(call("term", d)), 1);
  // pnterm is logged under the node and pninit under the definition. Adding the two counts leaves
  // the order of the nodes open.
  EXPECT_EQ(count_calls(call("pnterm", node(p, 0))) + count_calls(call("pnterm", node(p, 1))), 2);
  EXPECT_EQ(sgx<SgxNodeDef>(d)->inputPipesCnt, 0u);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Editing, AFailingNodeInitEndsOnlyTheNodesAfterIt) {
  const GuestAddress d0 = plain(1), d1 = plain(1), d2 = plain(0);
  const GuestAddress p = locked();
  // The list ends at 0. Adding it as a fragment also links the nodes in list order, as the outputs
  // checked below show, so no path() calls are needed.
  const GuestAddress defs[] = {d0, d1, d2, 0};
  ASSERT_EQ(qzsg_SgxLockedPipeAddFragment(p, 0, defs), p);
  failing_node_init() = d1;
  EXPECT_EQ(qzsg_SgxLockedPipeUnlock(p), 0u);
  // Initialised from the last node up: node 2 lived and is ended, node 0 never started.
  EXPECT_EQ(calls_by_definition(), (std::vector<std::string>{call("init", d2), call("pninit", d2), call("init", d1),
                                                             call("pninit", d1), call("term", d1), "pnterm",
                                                             call("term", d2)}));
  const SgxPipeline* pl = sgx<SgxPipeline>(p);
  EXPECT_EQ(pl->locked, 1u);
  EXPECT_EQ(pl->superBlockSize, m() * 180);
  // The counts must fall back to 0, or the next unlock would not find the definitions unused.
  for (GuestAddress d : {d0, d1, d2}) EXPECT_EQ(sgx<SgxNodeDef>(d)->inputPipesCnt, 0u);
  EXPECT_EQ(outputs_of(p, 0), (std::vector<uint32_t>{1}));
  EXPECT_EQ(outputs_of(p, 1), (std::vector<uint32_t>{2}));
  // With the failure switched off, the same pipeline unlocks without being rebuilt.
  failing_node_init() = 0;
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  for (GuestAddress d : {d0, d1, d2}) EXPECT_EQ(sgx<SgxNodeDef>(d)->inputPipesCnt, 1u);
  qzsg__sgxPipelineDestroy(p);
}

}  // namespace
