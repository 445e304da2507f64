// Node queries: outputs by name and index, the input, definition clones with cluster requests and
// replacements, and initialisation data.
#include "pipeline_fixture.h"

namespace {

using namespace sgtest;

// Bare values that stand for cluster definitions. The tests compare them as addresses and put no
// record behind them.
constexpr GuestAddress kClusterA = 0xCA00, kClusterB = 0xCB00, kClusterC = 0xCC00;

// Walks the definition's 12-byte interest records in array order and keeps duplicates, so
// comparing the result checks the order of the entries as well as their presence.
std::vector<GuestAddress> clusters_of(GuestAddress def) {
  const SgxNodeDef* d = sgx<SgxNodeDef>(def);
  std::vector<GuestAddress> v;
  for (uint32_t i = 0; i < d->numClustersOfInterest; ++i)
    v.push_back(sgx<SgxClusterInterest>(d->clustersOfInterest + 12 * i)->clusterDef);
  return v;
}

TEST_F(Pipelines, OutputsAreFoundByNameAndByIndex) {
  const GuestAddress d = definition({}, {"first", "twice", "twice"});
  const GuestAddress p = pipeline({d}, true);
  const GuestAddress n = node(p, 0);
  // Leaving all three outputs unconnected shows that the lookups give the address of an output's
  // slot, whatever target the slot holds. Slots are 4 bytes apart, so "twice" is found at outputs
  // + 4, the first of its two matches.
  connect(p, 0, {kSgxUnconnected, kSgxUnconnected, kSgxUnconnected});
  const GuestAddress outputs = sgx<SgxPipelineNode>(n)->outputs;
  const struct {
    const char* name;
    GuestAddress found;
  } cases[] = {{"first", outputs}, {"twice", outputs + 4}, {"none", 0}};
  for (const auto& c : cases) EXPECT_EQ(qzsg_SgxPipelineNodeFindOutputByName(n, c.name), c.found) << c.name;
  EXPECT_EQ(qzsg_SgxPipelineNodeFindOutputByName(n, nullptr), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeFindOutputByName(0, "first"), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeFindOutputByIndex(n, 2), outputs + 8);
  // Index 3 equals the number of outputs, so it is the first one out of range.
  EXPECT_EQ(qzsg_SgxPipelineNodeFindOutputByIndex(n, 3), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeFindInput(n), n);
  // Both the input and the index lookup depend on the node's definition: without one even output 0
  // is not found. The definition is put back before the pipeline is destroyed.
  sgx<SgxPipelineNode>(n)->nodeDef = 0;
  EXPECT_EQ(qzsg_SgxPipelineNodeFindInput(n), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeFindOutputByIndex(n, 0), 0u);
  sgx<SgxPipelineNode>(n)->nodeDef = d;
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Pipelines, RequestingAClusterTheDefinitionHasGivesNull) {
  const GuestAddress d = definition({kClusterA, kClusterB}, {"out"});
  const GuestAddress p = pipeline({d}, true);
  // The allocation count is taken once the pipeline exists. If it is unchanged later, the refusal
  // came before any copy was made, not after a copy was made and freed again.
  const uint32_t allocations = arena().allocations;
  EXPECT_EQ(qzsg_SgxPipelineNodeRequestCluster(p, node(p, 0), kClusterB), 0u);
  EXPECT_EQ(sgx<SgxPipelineNode>(node(p, 0))->nodeDef, d);
  EXPECT_EQ(arena().allocations, allocations);
  EXPECT_EQ(qzsg_SgxPipelineNodeCloneDefinition(node(p, 0), kClusterA), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeCloneDefinition(0, kClusterC), 0u);
  sgx<SgxPipelineNode>(node(p, 0))->nodeDef = 0;
  EXPECT_EQ(qzsg_SgxPipelineNodeCloneDefinition(node(p, 0), kClusterC), 0u);
  // Cluster 0 asks for a plain copy with nothing added, yet that too needs a definition to copy
  // from.
  EXPECT_EQ(qzsg_SgxPipelineNodeCloneDefinition(node(p, 0), 0), 0u);
  EXPECT_EQ(arena().allocations, allocations);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Pipelines, ARequestedClusterIsAddedToACopyWithRequirement2) {
  const GuestAddress d = definition({kClusterA, kClusterB}, {"one", "two"});
  const GuestAddress p = pipeline({d}, true);
  ASSERT_EQ(qzsg_SgxPipelineNodeRequestCluster(p, node(p, 0), kClusterC), p);
  const GuestAddress copy = sgx<SgxPipelineNode>(node(p, 0))->nodeDef;
  ASSERT_NE(copy, d);
  const SgxNodeDef* c = sgx<SgxNodeDef>(copy);
  EXPECT_EQ(clusters_of(copy), (std::vector<GuestAddress>{kClusterA, kClusterB, kClusterC}));
  // Requirements are 4-byte words parallel to the clusters, so offset 8 belongs to the added third
  // cluster. It gets 2, while the first cluster keeps its 1.
  EXPECT_EQ(qz_guest_read32(c->inputRequirements + 8), 2u);
  EXPECT_EQ(qz_guest_read32(c->inputRequirements), 1u);
  EXPECT_EQ(c->editable, 1u);
  EXPECT_EQ(c->inputPipesCnt, 0u);
  EXPECT_EQ(c->pvtDataSize, 16u);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(c->name)), "test node");
  EXPECT_EQ(std::memcmp(c->methods, sgx<SgxNodeDef>(d)->methods, sizeof c->methods), 0);
  ASSERT_EQ(c->numOutputs, 2u);
  // Each output's validity array grows by one word for the new cluster, filled from that output's
  // allOtherClusters. For output 1 the first word stays 0x11 and the third becomes 0x21.
  for (uint32_t o = 0; o < 2; ++o) {
    const auto* spec = sgx<SgxNodeOutputSpec>(c->outputs + 12 * o);
    EXPECT_EQ(qz_guest_read32(spec->validity), 0x10 + o);
    EXPECT_EQ(qz_guest_read32(spec->validity + 8), spec->allOtherClusters);
    EXPECT_EQ(spec->allOtherClusters, 0x20 + o);
    // The copy's texts lie in its own block.
    EXPECT_GT(spec->name, copy);
    EXPECT_LT(spec->name, copy + arena_header(qz_g2h(copy))[0]);
  }
  // Lookup by name now goes through the copy's texts but still gives a slot in the node's own
  // output array.
  EXPECT_EQ(qzsg_SgxPipelineNodeFindOutputByName(node(p, 0), "two"), sgx<SgxPipelineNode>(node(p, 0))->outputs + 4);
  // The original stays as it was.
  EXPECT_EQ(clusters_of(d), (std::vector<GuestAddress>{kClusterA, kClusterB}));
  qzsg__sgxPipelineDestroy(p);
  EXPECT_FALSE(live(copy));
}

TEST_F(Pipelines, ClusterEditsNeedALockedPipelineANodeAndClusters) {
  const GuestAddress d = definition({kClusterA}, {});
  // Both pipelines share one definition, so the lock is what sets them apart. Each call below
  // breaks a single condition, and the locked node must still name the original definition at the
  // end.
  const GuestAddress locked = pipeline({d}, true), unlocked = pipeline({d}, false);
  EXPECT_EQ(qzsg_SgxPipelineNodeRequestCluster(unlocked, node(unlocked, 0), kClusterB), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeRequestCluster(0, node(locked, 0), kClusterB), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeRequestCluster(locked, 0, kClusterB), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeRequestCluster(locked, node(locked, 0), 0), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeReplaceCluster(unlocked, node(unlocked, 0), kClusterA, kClusterB), 0u);
  EXPECT_EQ(qzsg_SgxPipelineNodeReplaceCluster(locked, node(locked, 0), kClusterA, 0), 0u);
  EXPECT_EQ(sgx<SgxPipelineNode>(node(locked, 0))->nodeDef, d);
  qzsg__sgxPipelineDestroy(locked);
  qzsg__sgxPipelineDestroy(unlocked);
}

TEST_F(Pipelines, ReplacingAMissingClusterGivesNullWithoutCloning) {
  // A is listed twice, so the result tells a first-match exchange from one that changes every
  // match. B is there already, which does not stop the exchange: {A, B, A} becomes {B, B, A}.
  const GuestAddress d = definition({kClusterA, kClusterB, kClusterA}, {});
  const GuestAddress p = pipeline({d}, true);
  const uint32_t allocations = arena().allocations;
  EXPECT_EQ(qzsg_SgxPipelineNodeReplaceCluster(p, node(p, 0), kClusterC, kClusterB), 0u);
  EXPECT_EQ(arena().allocations, allocations);
  // A present one is exchanged in a copy: the first entry that names it.
  ASSERT_EQ(qzsg_SgxPipelineNodeReplaceCluster(p, node(p, 0), kClusterA, kClusterB), p);
  const GuestAddress copy = sgx<SgxPipelineNode>(node(p, 0))->nodeDef;
  EXPECT_EQ(clusters_of(copy), (std::vector<GuestAddress>{kClusterB, kClusterB, kClusterA}));
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Pipelines, TwoClonesOnALockedNodeLeaveOneCopy) {
  const GuestAddress d = definition({kClusterA}, {"out"});
  const GuestAddress p = pipeline({d}, true);
  const GuestAddress first = qzsg_SgxPipelineNodeCloneDefinition(node(p, 0), 0);
  // This clone is made from the first copy, which the node named until now. With the node moved
  // on, nothing names the first copy any more, so it is freed and a single record block stays
  // live.
  const GuestAddress second = qzsg_SgxPipelineNodeCloneDefinition(node(p, 0), kClusterB);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_FALSE(live(first));
  EXPECT_TRUE(live(second));
  EXPECT_EQ(arena_live_with_hint(kSgxHintRecord), 1);
  EXPECT_EQ(arena().bad_frees, 0u);
  qzsg__sgxPipelineDestroy(p);
  EXPECT_EQ(arena_live_with_hint(kSgxHintRecord), 0);
}

TEST_F(Pipelines, AFailedCloneRecordsNoMemoryAndKeepsTheDefinition) {
  const GuestAddress d = definition({kClusterA}, {"out"});
  const GuestAddress p = pipeline({d}, true);
  // From here the next allocation fails. Any older error is then taken out, so the one read after
  // the request must come from the failed clone. The limit is lifted again before the pipeline is
  // destroyed.
  arena().fail_after = 0;
  take_error();
  EXPECT_EQ(qzsg_SgxPipelineNodeRequestCluster(p, node(p, 0), kClusterB), 0u);
  EXPECT_TRUE(error_is(take_error(), 0, static_cast<uint32_t>(kSgErrNoMemory)));
  EXPECT_EQ(sgx<SgxPipelineNode>(node(p, 0))->nodeDef, d);
  arena().fail_after = -1;
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Pipelines, ASecondInitialisationDataFreesTheFirst) {
  const GuestAddress d = definition({}, {});
  const GuestAddress p = pipeline({d}, true);
  const GuestAddress n = node(p, 0);
  const GuestAddress a = qzsg_SgxPipelineNodeCreateInitData(n, 24);
  ASSERT_NE(a, 0u);
  const GuestAddress b = qzsg_SgxPipelineNodeCreateInitData(n, 40);
  ASSERT_NE(b, 0u);
  EXPECT_FALSE(live(a));
  EXPECT_EQ(qzsg_SgxPipelineNodeGetInitData(n), b);
  EXPECT_EQ(sgx<SgxPipelineNode>(n)->initializationDataSize, 40u);
  // A failing creation still costs the node its old data: b is freed, and pointer and size both
  // read zero. A caller cannot count on the former block after a null result.
  arena().fail_after = 0;
  EXPECT_EQ(qzsg_SgxPipelineNodeCreateInitData(n, 8), 0u);
  EXPECT_FALSE(live(b));
  EXPECT_EQ(qzsg_SgxPipelineNodeGetInitData(n), 0u);
  EXPECT_EQ(sgx<SgxPipelineNode>(n)->initializationDataSize, 0u);
  arena().fail_after = -1;
  qzsg__sgxPipelineDestroy(p);
}

}  // namespace
