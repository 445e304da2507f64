// The cluster dependency chase run by unlock: slots, slots-continue masks, input-to-slot maps
// and input requirements of small pipelines, and the sorts it uses.
#include <functional>

#include "pipeline_edit_fixture.h"

namespace {

using namespace sgtest;

// Builds small locked pipelines, unlocks them and compares the tables that unlock leaves in guest
// memory with values worked out by hand. The central test runs a table of cases: a closure builds
// the pipeline, the unlock either succeeds or reports a code, and the masks, maps and requirements
// are read back through the fixture's address helpers. Further tests cover the limit on slots, the
// count of unique clusters, the two-ended allocator and the two sorts, which are called directly
// on plain blocks. The allocator's cursors are shared state, so its test sets them before the
// first allocation.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// Host copy of one guest requirement record. The defaulted equality lets whole vectors be
// compared, so order counts as well as content.
struct Requirement {
  GuestAddress cluster;
  uint32_t requirement, slot;
  bool operator==(const Requirement&) const = default;
};

// One row of the table. The pipeline is built by a closure, so it comes into being when its row is
// reached and not while the table is filled.
struct ChaseCase {
  const char* what;
  std::function<GuestAddress()> build;  // a locked pipeline, entry node 0
  uint32_t code;                        // 0: the unlock succeeds
  // Also fixes how much is read per node, since a node has slots + 1 mask words.
  uint32_t slots;
  std::vector<std::vector<uint32_t>> masks;  // per node: slots-continue words
  // Indexed by the node's own order of interests: {1, 0} puts its first cluster in slot 1 and its
  // second in slot 0. An entry of kAll means the cluster got no slot.
  std::vector<std::vector<uint32_t>> maps;   // per node: input-to-slot map
  std::vector<Requirement> requirements;
};

class Chase : public Editing {
 protected:
  // X -> Y: X has no clusters of interest and one output whose word for all clusters is v.
  static GuestAddress chain(uint32_t v, std::vector<Interest> y) {
    // The list of definitions ends with a 0. The check is an EXPECT because gtest's ASSERT macros
    // can't be used in a function that returns a value.
    const GuestAddress p = locked();
    const GuestAddress defs[] = {def("X", {}, {Output{{}, v}}), def("Y", y, {}), 0};
    EXPECT_EQ(qzsg_SgxLockedPipeAddFragment(p, 0, defs), p);
    return p;
  }
  static GuestAddress single(std::vector<Interest> interests) {
    const GuestAddress p = locked();
    add(p, {def("one", interests, {})});
    return p;
  }
  // A null table yields 0xDEAD for each word asked for, so a missing table shows up as a mismatch
  // instead of a read through address 0. With n = 0 the result is empty whatever t is.
  static std::vector<uint32_t> words(GuestAddress t, uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(t ? word(t, i) : 0xDEAD);
    return v;
  }
};

TEST_F(Chase, SmallPipelinesGetTheirSlotsMasksMapsAndRequirements) {
  const GuestAddress a = cluster(), b = cluster();
  // The expected slots and the order of requirements are written for a at the lower address, so
  // the test stops here if that does not hold.
  ASSERT_LT(a, b);
  // An interest is {cluster, requirement, forced}, where 1 is required and 2 optional. X's word
  // decides what reaches Y: with 0, A must come from the input and becomes a requirement; with 1,
  // A still takes a slot but the list stays empty; with 2, a required A fails with 29, while an
  // optional A is left without a slot and its map entry is kAll. With no slots at all, each node
  // still has one mask word, kAll.
  const std::vector<ChaseCase> cases = {
      {"A required then B optional", [&] { return single({{a, 1, 0}, {b, 2, 0}}); }, 0, 2, {{0, 0, 0}}, {{1, 0}},
       {{a, 1, 1}, {b, 2, 0}}},
      {"X leaves A unchanged", [&] { return chain(0, {{a, 1, 0}}); }, 0, 1, {{1, 1}, {0, 0}}, {{}, {0}}, {{a, 1, 0}}},
      {"X makes A valid", [&] { return chain(1, {{a, 1, 0}}); }, 0, 1, {{1, 1}, {0, 0}}, {{}, {0}}, {}},
      {"X drops a required A", [&] { return chain(2, {{a, 1, 0}}); }, 29, 0, {}, {}, {}},
      {"X drops an optional A", [&] { return chain(2, {{a, 2, 0}}); }, 0, 0, {{kAll}, {kAll}}, {{}, {kAll}}, {}},
      {"a forced B nobody wants", [&] { return single({{b, 0, 1}}); }, 0, 1, {{0, 0}}, {{0}}, {}},
      {"the same cluster twice", [&] { return single({{a, 1, 0}, {a, 2, 0}}); }, 30, 0, {}, {}, {}},
      {"a null cluster", [&] { return single({{0, 1, 0}}); }, 31, 0, {}, {}, {}},
      {"no clusters at all", [&] { return chain(0, {}); }, 0, 0, {{kAll}, {kAll}}, {{}, {}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GuestAddress p = c.build();
    const uint32_t n = sgx<SgxPipeline>(p)->numNodes;
    std::vector<uint32_t> interests;
    // Gathered before the unlock; these counts give the length of each node's map when it is read
    // back.
    for (GuestAddress d : defs_of(p)) interests.push_back(sgx<SgxNodeDef>(d)->numClustersOfInterest);
    // Drops any error left by the build, so that the one checked below belongs to the unlock.
    take_error();
    const GuestAddress r = qzsg_SgxLockedPipeUnlock(p);
    const SgxPipeline* pl = sgx<SgxPipeline>(p);
    if (c.code) {
      EXPECT_EQ(r, 0u);
      EXPECT_TRUE(error_is(take_error(), 1, c.code));
      // A failed unlock must leave the pipeline locked and its block in the locked layout: m() *
      // 180 bytes, with node i's outputs 128 * i bytes past the m() node records of 40 bytes each.
      EXPECT_EQ(pl->locked, 1u);
      EXPECT_EQ(pl->superBlockSize, m() * 180);
      for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(sgx<SgxPipelineNode>(node(p, i))->outputs, pl->nodes + m() * 40 + 128 * i);
      qzsg__sgxPipelineDestroy(p);
      continue;
    }
    ASSERT_EQ(r, p);
    EXPECT_EQ(pl->locked, 0u);
    EXPECT_EQ(pl->packetNumClusterSlots, c.slots);
    EXPECT_EQ(sgx<SgxPacket>(pl->embeddedPacket)->numClusters, c.slots);
    EXPECT_EQ(sgx<SgxPacket>(pl->embeddedPacket)->pipeline, p);
    for (uint32_t i = 0; i < n; ++i) {
      const SgxPipelineNode* nd = sgx<SgxPipelineNode>(node(p, i));
      EXPECT_EQ(words(nd->slotsContinueLocation, c.slots + 1), c.masks[i]) << "node " << i;
      EXPECT_EQ(words(nd->inputToClusterSlot, interests[i]), c.maps[i]) << "node " << i;
      EXPECT_EQ(nd->topSortData, 0u);
      for (uint32_t s = 0; s < c.slots; ++s) {
        const GuestAddress ref = word(nd->slotClusterRefs, s);
        // A slot may have no cluster reference for this node; the range check applies to those
        // that do.
        if (!ref) continue;
        // Inside the block as it stands after its last move.
        EXPECT_GE(ref, pl->superBlock);
        EXPECT_LT(ref, pl->superBlock + pl->superBlockSize);
        EXPECT_EQ(sgx<SgxPipelineCluster>(ref)->creationAttributes, 0x55u);
      }
    }
    std::vector<Requirement> reqs;
    for (uint32_t i = 0; i < pl->numInputRequirements; ++i) {
      // Requirement records lie 12 bytes apart: cluster, requirement and slot, four bytes each.
      const auto* q = sgx<SgxPipelineInputRequirement>(pl->inputRequirements + 12 * i);
      reqs.push_back({q->clusterDef, q->requirement, q->slotIndex});
    }
    EXPECT_EQ(reqs, c.requirements);
    // The size kept in the pipeline must agree with the first word of the arena's header for that
    // block.
    EXPECT_EQ(pl->superBlockSize, arena_header(qz_g2h(pl->superBlock))[0]);
    // Locking again shows that the unlocked form can be turned back, and that the pipeline keeps
    // its address.
    ASSERT_EQ(qzsg_SgxPipelineLock(p), p);
    qzsg__sgxPipelineDestroy(p);
  }
}

TEST_F(Chase, APipelineWithoutClustersHasABarePacketFirstInItsTables) {
  const GuestAddress p = chain(0, {});
  ASSERT_EQ(qzsg_SgxLockedPipeUnlock(p), p);
  const SgxPipeline* pl = sgx<SgxPipeline>(p);
  // Packet of 20 bytes, then node 0's one mask word.
  EXPECT_EQ(sgx<SgxPipelineNode>(node(p, 0))->slotsContinueLocation, pl->embeddedPacket + 20);
  EXPECT_EQ(sgx<SgxPipelineNode>(node(p, 0))->slotClusterRefs, 0u);
  EXPECT_EQ(pl->numInputRequirements, 0u);
  EXPECT_EQ(pl->embeddedPacketState, 0u);
  qzsg__sgxPipelineDestroy(p);
}

// X carries its own required clusters and passes Y's on: 32 slots fit its masks, 33 do not.
TEST_F(Chase, ANodeNeedingA33rdSlotFailsTheChase) {
  sgx_globals()->maxNodesPerPipeline = 64;
  // With 31 own clusters, Y's one makes 32 slots; with 32 it makes 33 and the unlock fails,
  // leaving the pipeline locked.
  for (const uint32_t own : {31u, 32u}) {
    SCOPED_TRACE(own);
    std::vector<Interest> xs;
    for (uint32_t i = 0; i < own; ++i) xs.push_back({cluster(), 1, 0});
    const GuestAddress p = locked();
    // X has one zero word per own cluster and a zero word for the others, so nothing is made valid
    // on the way. Y's cluster must therefore come from the input too, which gives 31 + 1 = 32
    // requirements below.
    const GuestAddress defs[] = {def("X", xs, {Output{std::vector<uint32_t>(own, 0), 0}}), def("Y", {{cluster(), 1, 0}}, {}), 0};
    ASSERT_EQ(qzsg_SgxLockedPipeAddFragment(p, 0, defs), p);
    take_error();
    const GuestAddress r = qzsg_SgxLockedPipeUnlock(p);
    if (own == 31) {
      ASSERT_EQ(r, p);
      EXPECT_EQ(sgx<SgxPipeline>(p)->packetNumClusterSlots, 32u);
      EXPECT_EQ(sgx<SgxPipeline>(p)->numInputRequirements, 32u);
      ASSERT_EQ(qzsg_SgxPipelineLock(p), p);
    } else {
      EXPECT_EQ(r, 0u);
      EXPECT_TRUE(error_is(take_error(), 0, kSgErrNoMemory));
      EXPECT_EQ(sgx<SgxPipeline>(p)->locked, 1u);
    }
    qzsg__sgxPipelineDestroy(p);
  }
}

TEST_F(Chase, UniqueClustersAreCountedAcrossNodes) {
  const GuestAddress a = cluster(), b = cluster(), c = cluster();
  const GuestAddress p = locked();
  // Four interests in total, but a is named by two nodes, so the count is 3. The third node adds
  // nothing.
  add(p, {def("1", {{b, 1, 0}, {a, 0, 0}}, {}), def("2", {{a, 2, 0}, {c, 1, 0}}, {}), def("3", {}, {})});
  EXPECT_EQ(qzsg_PipelineCalcNumUniqueClusters(p), 3u);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Chase, TheCursorsGiveFromBothEndsUntilTheyMeet) {
  const GuestAddress b = block(64);
  sgx_chase_set_cursors(b, b + 64);
  // A request for 0 bytes returns the cursor without moving it, so the next request gets the same
  // address.
  EXPECT_EQ(qzsg_StalacMiteAlloc(0), b);
  // Five bytes use up 8, which moves the bottom to b + 8; the 7 bytes taken from the top likewise
  // use up 8 and give b + 56.
  EXPECT_EQ(qzsg_StalacMiteAlloc(5), b);
  EXPECT_EQ(qzsg_StalacTiteAlloc(7), b + 56);
  EXPECT_EQ(qzsg_StalacTiteAlloc(0), b + 56);
  take_error();
  // 48 bytes remain between b + 8 and b + 56, so 52 fail. The refusal must not move a cursor: the
  // next request takes exactly those 48, and after it even one byte is refused from either end.
  EXPECT_EQ(qzsg_StalacTiteAlloc(52), 0u);
  EXPECT_TRUE(error_is(take_error(), 0, kSgErrNoMemory));
  EXPECT_EQ(qzsg_StalacMiteAlloc(48), b + 8);
  EXPECT_EQ(qzsg_StalacMiteAlloc(4), 0u);
  EXPECT_EQ(qzsg_StalacTiteAlloc(1), 0u);
  EXPECT_EQ(sgx_chase_bottom(), b + 56);
}

TEST_F(Chase, BothSortsOrderRecordsByTheirUnsignedKey) {
  using Sort = void (*)(GuestAddress, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
  // The keys 0x80000000 and 0xFFFFFFFF would come first under a signed comparison. The last list
  // has 27 keys, a falling run followed by a rising one.
  const std::vector<std::vector<uint32_t>> inputs = {
      {}, {5}, {2, 1}, {3, 1, 2}, {9, 8, 7, 6, 5}, {0x80000000u, 1, 0xFFFFFFFFu, 7, 0, 0x7FFFFFFFu, 3, 2},
      {40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 1, 2, 3, 4, 5, 6},
  };
  for (Sort sort : {Sort{&qzsg__rx_sgxRadixExchangeSort}, Sort{&qzsg__sgxSelectionSort}})
    for (const auto& keys : inputs) {
      const uint32_t n = static_cast<uint32_t>(keys.size());
      // The 4 extra bytes keep the block from being empty when n is 0.
      const GuestAddress a = block(12 * n + 4);
      for (uint32_t i = 0; i < n; ++i) {
        qz_guest_write32(a + 12 * i, 100 + i);  // payload before the key
        qz_guest_write32(a + 12 * i + 4, keys[i]);
        // Derived from the key, so a key that moved without the rest of its record is noticed
        // afterwards.
        qz_guest_write32(a + 12 * i + 8, keys[i] ^ 0x5A5A5A5Au);
      }
      // The arguments are address, count, record size, key offset, and the low and high key.
      sort(a, n, 12, 4, 0, kAll);
      std::vector<uint32_t> want = keys, got;
      std::sort(want.begin(), want.end());
      for (uint32_t i = 0; i < n; ++i) {
        got.push_back(word(a, 3 * i + 1));
        EXPECT_EQ(word(a, 3 * i + 2), word(a, 3 * i + 1) ^ 0x5A5A5A5Au);  // records move whole
      }
      EXPECT_EQ(got, want);
      // Refusals leave the records alone.
      if (n >= 2) {
        const uint32_t first = word(a, 1);
        // The largest key goes into the first record, where an ascending sort would not leave it.
        // If it is still there after both calls, neither sorted; this needs at least two records.
        qz_guest_write32(a + 4, kAll);
        sort(a, n, 4, 4, 0, kAll);   // record smaller than key offset + 4
        sort(a, n, 12, 4, 5, 5);     // low key not below high
        EXPECT_EQ(word(a, 1), kAll);
        qz_guest_write32(a + 4, first);
      }
    }
}

}  // namespace
