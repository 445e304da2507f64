// Services over whole pipelines: finding nodes by definition name or index, cloning an unlocked
// pipeline, and inserting a debug node between two nodes.
#include <cstring>

#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_pipeline.h"

namespace {

SgxPipeline* pl(GuestAddress p) { return sgx<SgxPipeline>(p); }
GuestAddress node_addr(const SgxPipeline* p, uint32_t i) { return p->nodes + i * sizeof(SgxPipelineNode); }

// Adds each pipeline-cluster definition named in a node's slots to the list, each once.
void collect_clusters(const SgxPipeline* p, const SgxPipelineNode* n, GuestAddress list, uint32_t& count) {
  // The count carries over between calls, so a second node adds only the definitions the first did
  // not name. The caller's list must have room for both nodes.
  for (uint32_t s = 0; n->slotClusterRefs && s < p->packetNumClusterSlots; ++s) {
    const GuestAddress ref = qz_guest_read32(n->slotClusterRefs + 4 * s);
    if (!ref) continue;
    const GuestAddress k = sgx<SgxPipelineCluster>(ref)->clusterDef;
    bool known = false;
    for (uint32_t i = 0; i < count && !known; ++i) known = qz_guest_read32(list + 4 * i) == k;
    if (!known) qz_guest_write32(list + 4 * count++, k);
  }
}

}  // namespace

GuestAddress qzsg_SgxPipelineFindNodeByName(GuestAddress pipeline, const char* name, GuestAddress start,
                                            GuestAddress indexOut) {
  const SgxPipeline* p = pipeline ? pl(pipeline) : nullptr;
  if (p && name && p->numNodes) {
    uint32_t from = 0;
    // The search resumes behind start, so a start at index 2 begins at 3 and is not found again
    // itself. A start that is no node of this pipeline leaves an empty range, and the search
    // fails.
    if (start) {
      const uint32_t b = sgx_node_index(pipeline, start);
      from = b == kSgxUnconnected ? p->numNodes : b + 1;
    }
    for (uint32_t i = from; i < p->numNodes; ++i) {
      const GuestAddress def = sgx_node(p->nodes, i)->nodeDef;
      if (!def || !sgx<SgxNodeDef>(def)->name || !sgx_names_equal(sgx<SgxNodeDef>(def)->name, name)) continue;
      if (indexOut) qz_guest_write32(indexOut, i);
      return node_addr(p, i);
    }
  }
  if (indexOut) qz_guest_write32(indexOut, kSgxUnconnected);
  return 0;
}

GuestAddress qzsg_SgxPipelineFindNodeByIndex(GuestAddress pipeline, uint32_t index) {
  return pipeline && index < pl(pipeline)->numNodes ? node_addr(pl(pipeline), index) : 0;
}

// Builds the copy through the locked form: a fresh pipeline is locked, filled from the source and
// unlocked, and if one of these steps fails it is destroyed. The source must be unlocked; an empty
// one needs no filling and yields the fresh pipeline directly.
GuestAddress qzsg_SgxPipelineClone(GuestAddress pipeline) {
  if (!pipeline || pl(pipeline)->locked) return 0;
  const GuestAddress q = qzsg_SgxPipelineCreate();
  if (!q) return 0;
  pl(q)->pluginId = pl(pipeline)->pluginId;
  pl(q)->pluginData = pl(pipeline)->pluginData;
  if (pl(pipeline)->numNodes == 0) return q;
  if (qzsg_SgxPipelineLock(q) && qzsg_LockPipelineExpandData(q, pipeline) && qzsg_SgxLockedPipeUnlock(q)) return q;
  qzsg__sgxPipelineDestroy(q);
  return 0;
}

// Accepts two linked nodes, the first node alone as after, or a node without outputs alone as
// before. These checks come ahead of the lock, so a call refused by them leaves the pipeline as it
// was.
GuestAddress qzsg_SgxPipelineInsertDebugNode(GuestAddress pipeline, GuestAddress before, GuestAddress after,
                                             GuestAddress def) {
  if (!pipeline || !def || (!before && !after)) return 0;
  SgxPipeline* p = pl(pipeline);
  uint32_t b = kSgxUnconnected, a = kSgxUnconnected, o = kSgxUnconnected;
  if (before) {
    if ((b = sgx_node_index(pipeline, before)) == kSgxUnconnected) return 0;
  } else if (after != p->nodes || p->numNodes == 0) {
    return 0;
  }
  if (after) {
    if ((a = sgx_node_index(pipeline, after)) == kSgxUnconnected) return 0;
    if (before) {
      const SgxPipelineNode* nb = sgx_node(p->nodes, b);
      // If several outputs of before lead to after, only the first of them is rerouted.
      for (uint32_t k = 0; k < nb->numOutputs && o == kSgxUnconnected; ++k)
        if (qz_guest_read32(nb->outputs + 4 * k) == a) o = k;
      if (o == kSgxUnconnected) return 0;
    }
  } else if (sgx_node(p->nodes, b)->numOutputs) {
    return 0;
  }
  // This allows 4 bytes for each slot of two nodes: with 3 slots, 24 bytes hold the 6 definitions
  // they can name at most.
  const GuestAddress list = sg_malloc_guest(8 * p->packetNumClusterSlots, kSgxHintScratch);
  if (!list) {
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return 0;
  }
  uint32_t count = 0;
  // The slot tables belong to the unlocked form, so they are read before the lock.
  if (before) collect_clusters(p, sgx_node(p->nodes, b), list, count);
  if (after) collect_clusters(p, sgx_node(p->nodes, a), list, count);
  if (!qzsg_SgxPipelineLock(pipeline)) {
    sg_free_guest(list);
    return 0;
  }
  // A fragment's first node takes the node count as its index: the index out needs no block.
  const uint32_t d = p->numNodes;
  const GuestAddress defs[] = {def, 0};
  if (!qzsg_SgxLockedPipeAddFragment(pipeline, 0, defs)) {
    // The fragment did not go in: the pipeline goes back to its runnable form unchanged.
    sg_free_guest(list);
    qzsg_SgxLockedPipeUnlock(pipeline);
    return 0;
  }
  // The new node requests each cluster its neighbours had in their slots. Nodes are reached by
  // index from here on, so the addresses passed in need not still hold after the lock.
  for (uint32_t i = 0; i < count; ++i)
    qzsg_SgxPipelineNodeRequestCluster(pipeline, node_addr(p, d), qz_guest_read32(list + 4 * i));
  if (before && after) {
    const GuestAddress word = sgx_node(p->nodes, b)->outputs + 4 * o;
    // Both calls work on the same output word, so the old link is removed before the new one is
    // made.
    qzsg_SgxLockedPipeDeletePath(pipeline, word, node_addr(p, a));
    qzsg_SgxLockedPipeAddPath(pipeline, word, node_addr(p, d));
  }
  if (after) qzsg_SgxLockedPipeAddPath(pipeline, sgx_node(p->nodes, d)->outputs, node_addr(p, a));
  const GuestAddress result = qzsg_SgxLockedPipeUnlock(pipeline);
  // When the unlock fails the pipeline itself is destroyed, and the caller must not use its
  // address again.
  if (!result) qzsg__sgxPipelineDestroy(pipeline);
  sg_free_guest(list);
  return result;
}
