// Pipelines: the module's open and close, pipeline creation and destruction with the node terms,
// locked node removal, execution with its packet, hand-overs, cluster data, and render-state
// vectors.
#include "pipeline_fixture.h"

namespace {

using namespace sgtest;

TEST_F(Pipelines, TheModuleOpensOnceAndClosesAlways) {
  const GuestAddress heap = qzsg_SgxHeapGetGlobalHeap();
  ASSERT_NE(heap, 0u);
  // Opening while open answers 0 and must not build a second heap, or the first one's super-block
  // would be lost to the close.
  EXPECT_EQ(qzsg__sgxPipelineOpen(), 0);
  EXPECT_EQ(qzsg_SgxHeapGetGlobalHeap(), heap);  // the first open stays
  EXPECT_EQ(sgx_globals()->maxNodesPerPipeline, kMaxNodes);
  EXPECT_EQ(sgx_globals()->defaultRenderStateVector.srcBlend, 5u);
  EXPECT_EQ(qzsg__sgxPipelineClose(), 1);
  EXPECT_EQ(qzsg_SgxHeapGetGlobalHeap(), 0u);
  EXPECT_EQ(qz_guest_read32(kSgxPipelineOpenFlag), 0u);
  EXPECT_EQ(qzsg__sgxPipelineClose(), 1);  // closed already: nothing happens
  EXPECT_EQ(arena_live_with_hint(kSgxHintSuperBlock), 0);
  EXPECT_EQ(arena().bad_frees, 0u);
  // The module is opened again because the test found it open.
  ASSERT_EQ(qzsg__sgxPipelineOpen(), 1);
}

TEST_F(Pipelines, OpenFailuresLeaveTheModuleClosed) {
  ASSERT_EQ(qzsg__sgxPipelineClose(), 1);
  // Open makes the heap before the free list, so a list that cannot be made must take the heap
  // down with it. No super-block may stay live.
  qzsg_SgxPipelineSetFreeListCreateParams(-1, 1);  // no list can be made: the heap goes again
  EXPECT_EQ(qzsg__sgxPipelineOpen(), 0);
  EXPECT_EQ(qzsg_SgxHeapGetGlobalHeap(), 0u);
  EXPECT_EQ(arena_live_with_hint(kSgxHintSuperBlock), 0);
  arena().fail_after = 0;  // nor a heap
  EXPECT_EQ(qzsg__sgxPipelineOpen(), 0);
  arena().fail_after = -1;
  qzsg_SgxPipelineSetFreeListCreateParams(4, 1);
  EXPECT_EQ(qzsg__sgxPipelineOpen(), 1);
}

TEST_F(Pipelines, SettingsLeftAtZeroTakeTheModuleDefaults) {
  ASSERT_EQ(qzsg__sgxPipelineClose(), 1);
  // Open reads these words, so they are zeroed between the close and the next open. Zero means not
  // set, and the default is taken in its place.
  for (GuestAddress w : {kSgxHeapSizeSetting, kSgxMaxNodesSetting, kSgxPipelineEntriesPerBlock, kSgxPipelineBlocksAtOnce})
    qz_guest_write32(w, 0);
  ASSERT_EQ(qzsg__sgxPipelineOpen(), 1);
  EXPECT_EQ(heap()->superBlockSize, kSgxDefaultHeapSize);
  EXPECT_EQ(sgx_globals()->maxNodesPerPipeline, kSgxDefaultMaxNodes);
  EXPECT_EQ(qz_guest_ptr<SgFreeList>(sgx_globals()->pipelineFreeList)->entriesPerBlock, kSgxDefaultEntriesPerBlock);
  // 52 bytes are the 13 words of a pipeline record, the same count that the test for a new
  // pipeline goes through.
  EXPECT_EQ(qz_guest_ptr<SgFreeList>(sgx_globals()->pipelineFreeList)->entrySize, 52u);
}

TEST_F(Pipelines, ANewPipelineIsAllZeroWords) {
  // With one entry still in use the block is not given up when p is destroyed, so the next
  // creation can return the same entry.
  const GuestAddress keep = qzsg_SgxPipelineCreate();  // keeps the free list's block
  GuestAddress p = qzsg_SgxPipelineCreate();
  ASSERT_NE(p, 0u);
  // The junk shows that creation clears a reused entry. Node count and super-block must be zero
  // again before the destroy, which would otherwise walk junk nodes and free a junk address.
  std::memset(qz_g2h(p), 0xA5, sizeof(SgxPipeline));
  sgx<SgxPipeline>(p)->numNodes = 0;
  sgx<SgxPipeline>(p)->superBlock = 0;
  qzsg__sgxPipelineDestroy(p);
  const GuestAddress again = qzsg_SgxPipelineCreate();  // the same entry comes back
  EXPECT_EQ(again, p);
  const auto* w = static_cast<const uint32_t*>(qz_g2h(again));
  for (int i = 0; i < 13; ++i) EXPECT_EQ(w[i], 0u) << i;
  qzsg__sgxPipelineDestroy(again);
  qzsg__sgxPipelineDestroy(keep);
  // Destroying null is accepted and does nothing.
  qzsg__sgxPipelineDestroy(0);
}

TEST_F(Pipelines, NoFreeEntryRecordsNoMemory) {
  // Creation needs no allocation while the static block has entries left, so four succeed under
  // the failing arena. The fifth needs a new block and gets null with the error recorded.
  arena().fail_after = 0;
  std::vector<GuestAddress> made;
  for (int i = 0; i < 4; ++i) made.push_back(qzsg_SgxPipelineCreate());  // the static block's four
  take_error();
  EXPECT_EQ(qzsg_SgxPipelineCreate(), 0u);
  EXPECT_TRUE(error_is(take_error(), 0, static_cast<uint32_t>(kSgErrNoMemory)));
  arena().fail_after = -1;
  for (GuestAddress p : made) qzsg__sgxPipelineDestroy(p);
}

TEST_F(Pipelines, DestroyingAnUnlockedPipelineTermsEachNodeOnceAndEachDefinitionWithItsLastNode) {
  // Definition a serves nodes 0 and 2, b serves node 1 alone. So b's term follows directly on node
  // 1's, while a's has to wait until node 2 is done.
  const GuestAddress a = definition({}, {}), b = definition({}, {});
  const GuestAddress p = pipeline({a, b, a}, false);
  const GuestAddress n0 = node(p, 0), n1 = node(p, 1), n2 = node(p, 2);
  const GuestAddress init = qzsg_SgxPipelineNodeCreateInitData(n1, 12);
  const GuestAddress superBlock = sgx<SgxPipeline>(p)->superBlock;
  qzsg__sgxPipelineDestroy(p);
  EXPECT_EQ(method_calls(), (std::vector<std::string>{call("pnterm", n0), call("pnterm", n1), call("term", b),
                                                      call("pnterm", n2), call("term", a)}));
  EXPECT_FALSE(live(init));
  EXPECT_FALSE(live(superBlock));
  // The count of nodes using the definition is back at zero, so it could be initialised afresh by
  // another pipeline.
  EXPECT_EQ(sgx<SgxNodeDef>(a)->inputPipesCnt, 0u);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(Pipelines, DestroyingALockedPipelineFreesEachNodesInitialisationDataOnce) {
  const GuestAddress a = definition({}, {});
  const GuestAddress p = pipeline({a, a, a}, true);
  std::vector<GuestAddress> inits;
  // The sizes are 8, 16 and 24 bytes, one block for each node. A block freed twice would show up
  // in bad_frees, one forgotten would still be live.
  for (uint32_t i = 0; i < 3; ++i) inits.push_back(qzsg_SgxPipelineNodeCreateInitData(node(p, i), 8 + 8 * i));
  qzsg__sgxPipelineDestroy(p);
  for (GuestAddress b : inits) EXPECT_FALSE(live(b));
  EXPECT_EQ(arena().bad_frees, 0u);
  EXPECT_TRUE(method_calls().empty());  // locked nodes were never initialised
}

TEST_F(Pipelines, DeletingALockedNodeDisconnectsOutputsToItAndRenumbersLaterOnes) {
  // The links before removal are 0 to {1, 3}, 1 to {2} and 2 to {3}. Removing node 1 cuts node 0's
  // first output and lowers its second from 3 to 2. Old node 2 moves to place 1, and its target 3
  // becomes 2 as well.
  const struct {
    uint32_t removed;
    std::vector<std::vector<uint32_t>> outputs;  // of the nodes left, in order
  } cases[] = {
      {3, {{1, kSgxUnconnected}, {2}, {kSgxUnconnected}}},
      {1, {{kSgxUnconnected, 2}, {2}, {}}},
      {0, {{1}, {2}, {}}},
      {2, {{1, 2}, {kSgxUnconnected}, {}}},  // an output into the node right after the removed one
  };
  for (const auto& c : cases) {
    const GuestAddress d = definition({}, {});
    const GuestAddress p = pipeline({d, d, d, d}, true);
    connect(p, 0, {1, 3});
    connect(p, 1, {2});
    connect(p, 2, {3});
    connect(p, 3, {});
    // A marker in node 2's sort record lets the test follow the record's contents when the node
    // moves to another place.
    qz_guest_write32(sgx<SgxPipelineNode>(node(p, 2))->topSortData, 0x2222);
    qzsg_PipelineNodeDestroy(node(p, c.removed), p);
    ASSERT_EQ(sgx<SgxPipeline>(p)->numNodes, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(outputs_of(p, i), c.outputs[i]) << c.removed << " node " << i;
      // Each node keeps the output array and sort record of its place.
      const SgxPipelineNode* n = sgx<SgxPipelineNode>(node(p, i));
      // The block holds three arrays sized for kMaxNodes: nodes of 40 bytes, output arrays of 128
      // and sort records of 12. Pointers are tied to the place, so a removal has to move the
      // contents and leave the pointers alone.
      EXPECT_EQ(n->outputs, sgx<SgxPipeline>(p)->nodes + kMaxNodes * 40 + i * 128);
      EXPECT_EQ(n->topSortData, sgx<SgxPipeline>(p)->nodes + kMaxNodes * (40 + 128) + i * 12);
    }
    // When node 2 itself is removed, its marker goes with it. Otherwise it is found at place 1 if
    // an earlier node went, or still at place 2 if node 3 went.
    if (c.removed != 2) {
      const uint32_t oldTwo = c.removed < 2 ? 1 : 2;
      EXPECT_EQ(qz_guest_read32(sgx<SgxPipelineNode>(node(p, oldTwo))->topSortData), 0x2222u) << c.removed;
    }
    qzsg__sgxPipelineDestroy(p);
  }
}

TEST_F(Pipelines, ACloneSharedByLockedNodesGoesOnlyWithTheLastOfThem) {
  const GuestAddress d = definition({}, {"out"});
  const GuestAddress p = pipeline({d, d, d}, true);
  const GuestAddress copy = qzsg_SgxPipelineNodeCloneDefinition(node(p, 0), 0);
  ASSERT_NE(copy, 0u);
  // A second locked node names the copy, as a locked clone of the pipeline gives it.
  sgx<SgxPipelineNode>(node(p, 1))->nodeDef = copy;
  // Naming the copy directly bypasses the count of locked users, so the count is raised by hand.
  // Without that, the first node to let go would free the copy under the others.
  ++*sgx_locked_refs(copy);
  // A further clone on node 2 of the copy that node 1 also names leaves the copy for node 1.
  sgx<SgxPipelineNode>(node(p, 2))->nodeDef = copy;
  ++*sgx_locked_refs(copy);
  // Node 2 swaps the shared copy for one of its own. Nodes 0 and 1 still name the old one, so it
  // must stay live.
  const GuestAddress other = qzsg_SgxPipelineNodeCloneDefinition(node(p, 2), 0);
  ASSERT_NE(other, 0u);
  EXPECT_TRUE(live(copy));
  qzsg_PipelineNodeDestroy(node(p, 0), p);
  EXPECT_TRUE(live(copy));
  EXPECT_EQ(sgx<SgxPipelineNode>(node(p, 0))->nodeDef, copy);  // the former node 1
  // The former node 1 was the last user of the copy, so the copy goes now. The node left over is
  // the former node 2 with its own clone, which the pipeline's destruction frees.
  qzsg_PipelineNodeDestroy(node(p, 0), p);
  EXPECT_FALSE(live(copy));
  qzsg__sgxPipelineDestroy(p);
  EXPECT_FALSE(live(other));
  EXPECT_EQ(arena().bad_frees, 0u);
}

// ---- Execution ----

GuestAddress g_params_seen;
// Keeps just the address of the parameters, because the words behind it are cleared once the
// execution ends.
void remember_params(GuestAddress, GuestAddress params) { g_params_seen = params; }

TEST_F(Pipelines, ExecutionRunsTheFirstBodyWithTheObjectAndHeapAndClearsTheContext) {
  const GuestAddress d = definition({}, {});
  const GuestAddress p = pipeline({d, d}, false);
  const GuestAddress object = block(16);
  body_action() = remember_params;
  EXPECT_EQ(qzsg_SgxPipelineExecute(qz_g2h(p), qz_g2h(object), 0), qz_g2h(p));
  // One call is expected although the pipeline has two nodes: execution starts the first body and
  // does not walk on to the others by itself.
  EXPECT_EQ(method_calls(), std::vector<std::string>{call("body", node(p, 0))});
  EXPECT_EQ(g_params_seen, kSgxExecParams);
  // The parameters and the current pipeline word sit at fixed addresses shared by all executions,
  // so they must read zero afterwards and not name an object that may be gone.
  EXPECT_EQ(qz_guest_read32(kSgxExecParams), 0u);
  EXPECT_EQ(qz_guest_read32(kSgxExecPipelineWord), 0u);
  // While running the body saw {object, heap}.
  body_action() = [](GuestAddress, GuestAddress params) {
    // The first parameter word is the object and the second, at offset 4, is the heap. The checks
    // run inside the body, the one time these words are filled.
    EXPECT_EQ(qz_guest_read32(params + 4), qzsg_SgxHeapGetGlobalHeap());
    EXPECT_NE(qz_guest_read32(params), 0u);
    EXPECT_NE(qz_guest_read32(kSgxExecPipelineWord), 0u);
  };
  EXPECT_NE(qzsg_SgxPipelineExecute(qz_g2h(p), qz_g2h(object), 0), nullptr);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Pipelines, NullLockedOrEmptyPipelinesAreNotExecuted) {
  const GuestAddress d = definition({}, {});
  const GuestAddress locked = pipeline({d}, true), empty = pipeline({}, false);
  // The reset flag is set in all three calls, and each must be turned away before any node method
  // runs.
  EXPECT_EQ(qzsg_SgxPipelineExecute(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(qzsg_SgxPipelineExecute(qz_g2h(locked), nullptr, 1), nullptr);
  EXPECT_EQ(qzsg_SgxPipelineExecute(qz_g2h(empty), nullptr, 1), nullptr);
  EXPECT_TRUE(method_calls().empty());
  qzsg__sgxPipelineDestroy(locked);
  qzsg__sgxPipelineDestroy(empty);
}

TEST_F(Pipelines, TheHeapResetFlagResetsOnlyADirtyHeap) {
  const GuestAddress d = definition({}, {});
  const GuestAddress p = pipeline({d}, false);
  // Clean: the heap's record and its super-block stay byte for byte.
  std::vector<uint8_t> before(sizeof(SgxHeap) + 1024);
  const GuestAddress sb = sgx<SgxHeapSuperBlock>(heap()->superBlocks)->start;
  std::memcpy(before.data(), heap(), sizeof(SgxHeap));
  std::memcpy(before.data() + sizeof(SgxHeap), qz_g2h(sb), 1024);
  ASSERT_NE(qzsg_SgxPipelineExecute(qz_g2h(p), nullptr, 1), nullptr);
  std::vector<uint8_t> after(before.size());
  std::memcpy(after.data(), heap(), sizeof(SgxHeap));
  std::memcpy(after.data() + sizeof(SgxHeap), qz_g2h(sb), 1024);
  EXPECT_EQ(after, before);
  // Dirty: everything allocated is forgotten.
  qzsg_SgxHeapAlloc(qzsg_SgxHeapGetGlobalHeap(), 100);
  // An allocation marks the heap dirty. Without this check, the zero expected after the reset
  // would prove nothing.
  ASSERT_EQ(heap()->dirty, 1u);
  ASSERT_NE(qzsg_SgxPipelineExecute(qz_g2h(p), nullptr, 0), nullptr);
  EXPECT_EQ(heap()->dirty, 1u);  // no flag, no reset
  ASSERT_NE(qzsg_SgxPipelineExecute(qz_g2h(p), nullptr, 1), nullptr);
  EXPECT_EQ(heap()->dirty, 0u);
  // After the reset the first free entry has its full 928 bytes again, so the 100-byte allocation
  // has left no trace.
  EXPECT_EQ(sgx<SgxHeapFreeEntry>(heap()->freeEntries)->size, 928u);
  qzsg__sgxPipelineDestroy(p);
}

// A pipeline's packet of `slots` slots, each with a pipeline cluster, and the node maps for it.
struct PacketSetUp {
  // Guest addresses of the packet and of the four arrays that it and the nodes point to. The tests
  // use them to reach slots and to change single map entries.
  GuestAddress packet, clusters, map, masks, refs;
};
// Builds a packet by hand and hangs it on the pipeline. The packet state is left alone: a test
// that wants a live packet sets it to 2 itself.
PacketSetUp give_packet(GuestAddress p, uint32_t slots, uint32_t maskWord0, std::vector<uint32_t> slotMasks) {
  PacketSetUp s{};
  // The slots follow the packet header directly in one block, which is why a slot can be reached
  // as packet + sizeof(SgxPacket).
  s.packet = gblock(sizeof(SgxPacket) + slots * sizeof(SgxCluster));
  std::memset(qz_g2h(s.packet), 0, sizeof(SgxPacket) + slots * sizeof(SgxCluster));
  // The spare bytes keep each array from being empty when there are no slots.
  s.clusters = gblock(8 * slots + 8);
  s.map = gblock(4 * slots + 4);
  s.masks = gblock(4 * slots + 8);
  s.refs = gblock(4 * slots + 4);
  qz_guest_write32(s.masks, maskWord0);
  for (uint32_t i = 0; i < slots; ++i) {
    *sgx<SgxPipelineCluster>(s.clusters + 8 * i) = {0xC100 + i, 0x700 + i};
    qz_guest_write32(s.map + 4 * i, i);
    // Word 0 of the masks is kept apart from the slots, so slot i has its mask in word i + 1.
    qz_guest_write32(s.masks + 4 * (i + 1), slotMasks[i]);
    qz_guest_write32(s.refs + 4 * i, s.clusters + 8 * i);
  }
  auto* pl = sgx<SgxPipeline>(p);
  pl->embeddedPacket = s.packet;
  pl->packetNumClusterSlots = slots;
  auto* pk = sgx<SgxPacket>(s.packet);
  pk->pipeline = p;
  pk->numClusters = static_cast<uint16_t>(slots);
  pk->inputToClusterSlot = s.map;  // as node 0 gives them when it creates the packet
  pk->slotsContinue = s.masks;
  pk->slotClusterRefs = s.refs;
  // Every node gets the same maps, so handing the packet on changes none of them unless a test
  // gives a node another one.
  for (uint32_t i = 0; i < pl->numNodes; ++i) {
    SgxPipelineNode* n = sgx_node(pl->nodes, i);
    n->inputToClusterSlot = s.map;
    n->slotsContinueLocation = s.masks;
    n->slotClusterRefs = s.refs;
  }
  return s;
}

PacketSetUp g_packet;
// Serves as a node body: it creates the packet, locks slot 0 for writing and gives it 4 x 16 = 64
// bytes from the heap, which leaves something to clean up when the body fails.
void fill_first_slot(GuestAddress node, GuestAddress) {
  const GuestAddress pk = qzsg_SgxPacketCreate(node);
  const GuestAddress c = qzsg_SgxClusterLockWrite(pk, 0, node);
  qzsg_SgxClusterInitializeData(c, 4, 16);
}

TEST_F(Pipelines, AFailingFirstBodyGivesNullWithThePacketDestroyed) {
  // 0xC100 is the definition that the packet set-up gives to slot 0, so the node's only cluster
  // matches that slot.
  const GuestAddress d = definition({0xC100}, {});
  const GuestAddress p = pipeline({d}, false);
  g_packet = give_packet(p, 1, 0, {0});
  body_action() = fill_first_slot;
  // A zero result marks the body as failed. The execution must then destroy the packet itself, as
  // no later node will take it over.
  body_result() = 0;
  EXPECT_EQ(qzsg_SgxPipelineExecute(qz_g2h(p), nullptr, 0), nullptr);
  EXPECT_EQ(sgx<SgxPipeline>(p)->embeddedPacketState, 1u);
  const SgxCluster* c = sgx_packet_cluster(g_packet.packet, 0);
  EXPECT_EQ(c->data, 0u);
  EXPECT_EQ(c->clusterRef, 0u);
  EXPECT_EQ(heap()->entriesUsed, 1u);  // the cluster's block went back to the heap
  EXPECT_EQ(sgx<SgxHeapFreeEntry>(heap()->freeEntries)->size, 928u);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Pipelines, AHandOverThroughAnUnconnectedOutputReturnsNullAndChangesNothing) {
  const GuestAddress d = definition({}, {"a"});
  const GuestAddress p = pipeline({d, d}, false);
  connect(p, 0, {kSgxUnconnected});
  const PacketSetUp s = give_packet(p, 1, 0, {0});
  // State 2 stands for a live packet, and 0x1234 marks a pointer that a real hand-over would
  // replace with the next node's. Both must survive the call.
  sgx<SgxPipeline>(p)->embeddedPacketState = 2;
  sgx<SgxPacket>(s.packet)->slotsContinue = 0x1234;
  EXPECT_EQ(qzsg__sgxEmbeddedPacketBetweenNodes(p, node(p, 0), 0), 0u);
  EXPECT_EQ(sgx<SgxPacket>(s.packet)->slotsContinue, 0x1234u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->embeddedPacketState, 2u);
  EXPECT_EQ(qzsg__sgxEmbeddedPacketBetweenNodes(p, node(p, 0), 5), 0u);  // beyond the node's outputs
  qzsg__sgxPipelineDestroy(p);
}

// Output 3 has the bit 1 << 3 = 8. A slot is kept if that bit is in its own mask or in word 0,
// which counts for every slot. With masks {0x8, 0x7, 0xFF, 0} and word 0 at 0 or 0x7, slots 0 and
// 2 stay; with 0x8 all four do.
TEST_F(Pipelines, AHandOverThroughOutput3DropsTheSlotsWhoseMaskLacksBit8) {
  const struct {
    uint32_t maskWord0;
    std::vector<bool> kept;
  } cases[] = {{0, {true, false, true, false}}, {0x8, {true, true, true, true}}, {0x7, {true, false, true, false}}};
  for (const auto& c : cases) {
    const GuestAddress d = definition({}, {"a", "b", "c", "d"});
    const GuestAddress p = pipeline({d, d}, false);
    connect(p, 0, {kSgxUnconnected, kSgxUnconnected, kSgxUnconnected, 1});
    const PacketSetUp s = give_packet(p, 4, c.maskWord0, {0x8, 0x7, 0xFF, 0});
    sgx<SgxPipeline>(p)->embeddedPacketState = 2;
    std::vector<GuestAddress> data;
    for (uint32_t i = 0; i < 4; ++i) {
      SgxCluster* cl = sgx_packet_cluster(s.packet, i);
      cl->clusterRef = s.clusters + 8 * i;
      qzsg_SgxClusterInitializeData(qz_h2g(cl), 2, 32);
      // The addresses are noted now because a dropped slot no longer holds its own, and its block
      // header has to be checked afterwards.
      data.push_back(cl->data);
    }
    // Node 1 has maps of its own, which the packet takes up.
    const GuestAddress otherMap = block(16);
    sgx<SgxPipelineNode>(node(p, 1))->inputToClusterSlot = otherMap;
    EXPECT_EQ(qzsg__sgxEmbeddedPacketBetweenNodes(p, node(p, 0), 3), node(p, 1));
    for (uint32_t i = 0; i < 4; ++i) {
      const SgxCluster* cl = sgx_packet_cluster(s.packet, i);
      EXPECT_EQ(cl->data != 0, c.kept[i]) << c.maskWord0 << " slot " << i;
      EXPECT_EQ(cl->clusterRef != 0, c.kept[i]) << c.maskWord0 << " slot " << i;
      // A dropped slot's block is free in the heap again.
      EXPECT_EQ(sgx<SgxHeapBlockHeader>(data[i] - 32)->freeEntry != 0, !c.kept[i]) << i;
    }
    EXPECT_EQ(sgx<SgxPacket>(s.packet)->inputToClusterSlot, otherMap);
    EXPECT_EQ(sgx<SgxPipeline>(p)->embeddedPacketState, 3u);
    // The kept slots still own heap blocks, so the packet is destroyed while its pipeline, whose
    // state it sets, still exists.
    qzsg__sgxPacketDestroy(s.packet);
    qzsg__sgxPipelineDestroy(p);
    qzsg_func_00414ef0(qzsg_SgxHeapGetGlobalHeap());
  }
}

TEST_F(Pipelines, WithoutALivePacketAHandOverOnlyGivesTheTarget) {
  const GuestAddress d = definition({}, {"a"});
  const GuestAddress p = pipeline({d, d}, false);
  connect(p, 0, {1});
  const PacketSetUp s = give_packet(p, 1, 0, {0});
  sgx<SgxPacket>(s.packet)->inputToClusterSlot = 0x4444;
  // In states 0 and 1 there is no packet to hand on, so the maps stay untouched and the state does
  // not change. The connected node is still returned, and the caller can go on to it.
  for (uint32_t state : {0u, 1u}) {
    sgx<SgxPipeline>(p)->embeddedPacketState = state;
    EXPECT_EQ(qzsg__sgxEmbeddedPacketBetweenNodes(p, node(p, 0), 0), node(p, 1));
    EXPECT_EQ(sgx<SgxPacket>(s.packet)->inputToClusterSlot, 0x4444u);
    EXPECT_EQ(sgx<SgxPipeline>(p)->embeddedPacketState, state);
  }
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Pipelines, AHandOverBetweenPipelinesMovesTheRequiredClusters) {
  const GuestAddress d = definition({}, {});
  const GuestAddress src = pipeline({d}, false), dst = pipeline({d}, false);
  const PacketSetUp a = give_packet(src, 2, 0, {0, 0});
  const PacketSetUp b = give_packet(dst, 2, 0, {0, 0});
  // Both source slots get data, though the destination asks for just one of them. This shows that
  // the choice goes by cluster definition and not by slot number.
  for (uint32_t i = 0; i < 2; ++i) {
    SgxCluster* cl = sgx_packet_cluster(a.packet, i);
    cl->clusterRef = a.clusters + 8 * i;
    qzsg_SgxClusterInitializeData(qz_h2g(cl), 1, 32);
  }
  sgx<SgxPipeline>(src)->embeddedPacketState = 2;
  // The destination wants the source's second cluster definition in its slot 0.
  const GuestAddress reqs = block(12);
  *sgx<SgxPipelineInputRequirement>(reqs) = {0xC101, 0, 0};
  sgx<SgxPipeline>(dst)->inputRequirements = reqs;
  sgx<SgxPipeline>(dst)->numInputRequirements = 1;
  const GuestAddress moved = sgx_packet_cluster(a.packet, 1)->data;
  qzsg__sgxEmbeddedPacketBetweenPipelines(src, dst);
  // The data pointer itself changes hands without a copy. The slot then refers to the
  // destination's own cluster record, not to the source's.
  EXPECT_EQ(sgx_packet_cluster(b.packet, 0)->data, moved);
  EXPECT_EQ(sgx_packet_cluster(b.packet, 0)->clusterRef, b.clusters);
  EXPECT_EQ(sgx<SgxHeapBlockHeader>(moved - 32)->freeEntry, 0u);  // still in use, now by the destination
  // The source packet ends up destroyed. It must have let go of the moved block before that, or
  // the destination would be left with freed data.
  EXPECT_EQ(sgx<SgxPipeline>(src)->embeddedPacketState, 1u);
  EXPECT_EQ(sgx<SgxPipeline>(dst)->embeddedPacketState, 3u);
  qzsg__sgxPipelineDestroy(src);
  qzsg__sgxPipelineDestroy(dst);
}

TEST_F(Pipelines, DestroyingAPacketOfNoSlotsOnlySetsTheStateAndClearsItsFlags) {
  const GuestAddress d = definition({}, {});
  const GuestAddress p = pipeline({d}, false);
  const PacketSetUp s = give_packet(p, 0, 0, {});
  sgx<SgxPacket>(s.packet)->flags = 0x33;
  // Works without a single slot to clean: the state becomes 1 and the flags are cleared all the
  // same.
  qzsg__sgxPacketDestroy(s.packet);
  EXPECT_EQ(sgx<SgxPipeline>(p)->embeddedPacketState, 1u);
  EXPECT_EQ(sgx<SgxPacket>(s.packet)->flags, 0u);
  qzsg__sgxPipelineDestroy(p);
}

TEST_F(Pipelines, AWriteLockCopiesExternalDataThatMayNotBeChangedInPlace) {
  // External data belongs to someone else, so a write lock first copies it to the heap. With the
  // modifiable flag, the lock gives the external block itself and the external flag stays.
  const struct {
    uint16_t flags;
    bool copied;
  } cases[] = {{kSgxClusterValid | kSgxClusterExternal, true},
               {kSgxClusterValid | kSgxClusterExternal | kSgxClusterModifiable, false}};
  for (const auto& c : cases) {
    const GuestAddress d = definition({0xC100}, {});
    const GuestAddress p = pipeline({d}, false);
    const PacketSetUp s = give_packet(p, 1, 0, {0});
    const GuestAddress external = block(64);
    for (int i = 0; i < 64; ++i) static_cast<uint8_t*>(qz_g2h(external))[i] = static_cast<uint8_t>(i);
    const GuestAddress cl = s.packet + sizeof(SgxPacket);
    qzsg_SgxClusterSetExternalData(cl, external, 16, 4);
    // The used count is below the allocated one to tell them apart: the copy is sized for 4 x 16 =
    // 64 bytes, while the 3 used elements make the 48 bytes compared below.
    sgx<SgxCluster>(cl)->numUsed = 3;
    // This replaces the flags that setting the external data left, so each case starts from
    // exactly its own set.
    sgx<SgxCluster>(cl)->flags = c.flags;
    EXPECT_EQ(qzsg_SgxClusterLockWrite(s.packet, 0, node(p, 0)), cl);
    const SgxCluster* after = sgx<SgxCluster>(cl);
    EXPECT_TRUE(after->flags & kSgxClusterModified);
    EXPECT_EQ(after->clusterRef, s.clusters);
    EXPECT_EQ(after->attributes, 0x700u);
    EXPECT_EQ(after->data != external, c.copied) << c.flags;
    EXPECT_EQ((after->flags & kSgxClusterExternal) != 0, (c.flags & kSgxClusterExternal) && !c.copied) << c.flags;
    EXPECT_EQ(after->currentData, after->data);
    EXPECT_EQ(after->numUsed, 3u);
    EXPECT_EQ(after->numAlloced, 4u);
    if (c.copied) {
      EXPECT_EQ(std::memcmp(qz_g2h(after->data), qz_g2h(external), 48), 0);
      EXPECT_EQ(sgx<SgxHeapBlockHeader>(after->data - 32)->size, 64u);
    }
    // A slot the packet lacks gives null.
    qz_guest_write32(s.map, kSgxUnconnected);
    EXPECT_EQ(qzsg_SgxClusterLockWrite(s.packet, 0, node(p, 0)), 0u);
    // In the copied case the cluster owns a heap block, which has to go back before the next
    // round. External data is merely let go.
    qzsg_SgxClusterDestroyData(cl);
    qzsg__sgxPipelineDestroy(p);
  }
}

TEST_F(Pipelines, ClusterDataOperationsOwnHeapDataAndLeaveExternalData) {
  const GuestAddress cl = block(sizeof(SgxCluster));
  std::memset(qz_g2h(cl), 0, sizeof(SgxCluster));
  qzsg_SgxClusterInitializeData(cl, 10, 12);
  SgxCluster* c = sgx<SgxCluster>(cl);
  const GuestAddress first = c->data;
  // 10 x 12 = 120 bytes are asked for, and the heap rounds the block up to 128.
  EXPECT_EQ(sgx<SgxHeapBlockHeader>(first - 32)->size, 128u);
  c->numUsed = 10;
  // Shrinking below the used count lowers that count too, from 10 to 4, so it never passes the
  // allocated one.
  qzsg_SgxClusterResizeData(cl, 4);
  EXPECT_EQ(c->numUsed, 4u);
  EXPECT_EQ(c->numAlloced, 4u);
  const GuestAddress external = block(32);
  qzsg_SgxClusterSetExternalData(cl, external, 8, 4);  // the owned block goes back
  EXPECT_NE(sgx<SgxHeapBlockHeader>(first - 32)->freeEntry, 0u);
  EXPECT_EQ(c->flags, kSgxClusterValid | kSgxClusterExternal);
  // Destroying the data clears the pointer and the flags but leaves the stride at 8.
  EXPECT_EQ(qzsg_SgxClusterDestroyData(cl), 0u);
  EXPECT_EQ(c->data, 0u);
  EXPECT_EQ(c->stride, 8u);
  EXPECT_EQ(c->flags, 0u);
  // A size whose count x stride passes 32 bits gets no data.
  qzsg_SgxClusterInitializeData(cl, 0x20000, 0x8000);
  EXPECT_EQ(c->data, 0u);
  EXPECT_EQ(c->numAlloced, 0x20000u);
  // All bits set is the answer for a null cluster, which keeps it apart from a cluster with no
  // attributes.
  EXPECT_EQ(qzsg_SgxClusterGetAttributes(0), 0xFFFFFFFFu);
  EXPECT_EQ(qzsg_SgxPipelineClusterGetCreationAttributes(0), 0xFFFFFFFFu);
}

int32_t g_config_calls;
// Packs its arguments into the result, so a single number shows that each arrived: message 3 and
// value 4 with both pointers set give 3 * 100 + 4 + 1 = 305.
int32_t config_handler(void* node, int32_t message, int32_t value, void* pointer) {
  ++g_config_calls;
  return message * 100 + value + (pointer && node ? 1 : 0);
}
// Counts its calls in the caller's data and returns null on the second, which is the sign for the
// walk to stop.
void* stop_after_first(void* node, void*, void* data) {
  ++*static_cast<int32_t*>(data);
  return *static_cast<int32_t*>(data) < 2 ? node : nullptr;
}

TEST_F(Pipelines, ConfigMessagesAndOutputWalks) {
  g_config_calls = 0;
  const GuestAddress d = definition({}, {"a", "b", "c"});
  const GuestAddress p = pipeline({d, d, d}, false);
  // A null node answers with all bits set, while a node whose definition has no handler answers 0.
  EXPECT_EQ(qzsg_SgxPipelineNodeSendConfigMsg(0, 1, 2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(qzsg_SgxPipelineNodeSendConfigMsg(node(p, 0), 1, 2, 0), 0u);  // no handler
  sgx<SgxNodeDef>(d)->methods[kSgxConfigMsgHandler] = fn(&config_handler, "ipiip");
  EXPECT_EQ(qzsg_SgxPipelineNodeSendConfigMsg(node(p, 0), 3, 4, block(4)), 305u);
  EXPECT_EQ(g_config_calls, 1);

  connect(p, 0, {1, kSgxUnconnected, 2});
  const GuestAddress count = block(4);
  qz_guest_write32(count, 0);
  const GuestAddress cb = fn(&stop_after_first, "pppp");
  // The walk returns the node even when the callback stops it early. Null is for a node outside
  // the pipeline or a missing callback.
  EXPECT_EQ(qzsg_SgxPipelineNodeForAllConnectedOutputs(node(p, 0), p, cb, count), node(p, 0));
  EXPECT_EQ(qz_guest_read32(count), 2u);  // output 1 skipped, the second call stopped the walk
  // Three nodes of 40 bytes fill places 0 to 2, so this address is the first one past them.
  EXPECT_EQ(qzsg_SgxPipelineNodeForAllConnectedOutputs(node(p, 0) + 40 * 3, p, cb, count), 0u);  // outside
  EXPECT_EQ(qzsg_SgxPipelineNodeForAllConnectedOutputs(node(p, 0), p, 0, count), 0u);
  qzsg__sgxPipelineDestroy(p);
}

// ---- Render-state vectors ----

uint32_t& answer_state2() {
  static uint32_t on = 0;
  return on;
}
// Answers state n with n * 10, so a loaded field shows which state it was read from. State 2
// answers 3, or fails without writing when switched off.
int32_t fake_state_query(int32_t state, uint32_t* out) {
  if (state == 2 && !answer_state2()) return 0;
  *out = state == 2 ? 3 : static_cast<uint32_t>(state) * 10;
  return 1;
}

TEST_F(Pipelines, DefaultVectorsBeforeTheEngineStarts) {
  qz_guest_write32(kSgEngineStatusWord, kSgEngineOpened);
  const GuestAddress mine = block(sizeof(SgxRenderStateVector));
  take_error();
  // Until the engine has started, no vector but the default one itself is accepted, and a foreign
  // one is refused with an error.
  EXPECT_EQ(qzsg_SgxRenderStateVectorSetDefaultRenderStateVector(mine), 0u);
  EXPECT_TRUE(error_is(take_error(), 0, static_cast<uint32_t>(kSgErrPluginNotInit)));
  const GuestAddress def = qz_h2g(&sgx_globals()->defaultRenderStateVector);
  // The flags are cleared so that the 7 expected below must have been written by the call.
  sgx_globals()->defaultRenderStateVector.flags = 0;
  EXPECT_EQ(qzsg_SgxRenderStateVectorSetDefaultRenderStateVector(def), def);
  EXPECT_EQ(sgx_globals()->defaultRenderStateVector.flags, 7u);
  EXPECT_EQ(qzsg_SgxRenderStateVectorGetDefaultRenderStateVector(), 0u);
  EXPECT_EQ(qzsg_SgxRenderStateVectorCreate(0), 0u);
  take_error();
  EXPECT_EQ(qzsg_SgxRenderStateVectorSetDefaultRenderStateVector(0), 0u);
  EXPECT_TRUE(error_is(take_error(), 0, static_cast<uint32_t>(kSgErrNullPointer)));

  qz_guest_write32(kSgEngineStatusWord, kSgEngineStarted);
  EXPECT_EQ(qzsg_SgxRenderStateVectorGetDefaultRenderStateVector(), def);
  // Once the engine has started, setting copies the current default into the caller's vector,
  // which is the same as the default afterwards.
  EXPECT_EQ(qzsg_SgxRenderStateVectorSetDefaultRenderStateVector(mine), mine);
  EXPECT_EQ(std::memcmp(qz_g2h(mine), qz_g2h(def), sizeof(SgxRenderStateVector)), 0);
  const GuestAddress made = qzsg_SgxRenderStateVectorCreate(0);
  ASSERT_NE(made, 0u);
  EXPECT_EQ(sgx<SgxRenderStateVector>(made)->fogColor, 0xFFFFFFFFu);
  qzsg_SgxRenderStateVectorDestroy(made);
  EXPECT_FALSE(live(made));
  qz_guest_write32(kSgEngineStatusWord, kSgEngineIdle);
}

TEST_F(Pipelines, ADriverStateLoadTakesOneAddressModeWhenTheDeviceAnswersState2) {
  // The fake takes the place of the device's state query at offset 20 of the device record, and
  // the word is cleared at the end so that nothing calls the fake later.
  qz_guest_write32(kSgDeviceRecord + 20, fn(&fake_state_query, "iip"));
  const struct {
    uint32_t state2, u, v;
  } cases[] = {{1, 3, 3}, {0, 30, 40}};
  // If state 2 is answered, its value 3 goes to both address modes. If not, they are read one by
  // one from states 3 and 4, which gives 30 and 40.
  for (const auto& c : cases) {
    answer_state2() = c.state2;
    const GuestAddress v = block(sizeof(SgxRenderStateVector));
    std::memset(qz_g2h(v), 0, sizeof(SgxRenderStateVector));
    EXPECT_EQ(qzsg_SgxRenderStateVectorLoadDriverState(v), v);
    const SgxRenderStateVector* r = sgx<SgxRenderStateVector>(v);
    EXPECT_EQ(r->addressModeU, c.u);
    EXPECT_EQ(r->addressModeV, c.v);
    EXPECT_EQ(r->flags, 0xFu);
    // The fake's answers name their source: shade mode comes from state 7, fog colour from state
    // 15 and the texture raster from state 1.
    EXPECT_EQ(r->shadeMode, 70u);
    EXPECT_EQ(r->fogColor, 150u);
    EXPECT_EQ(r->textureRaster, 10u);
  }
  qz_guest_write32(kSgDeviceRecord + 20, 0);
}

}  // namespace
