// Locked pipelines: locking into the editable form, the super-block's moves, and the editing
// operations (fragments of nodes, paths, node replacement and deletion, the entry point).
#include <cstring>

#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_pipeline.h"

namespace {

SgxPipeline* pl(GuestAddress p) { return sgx<SgxPipeline>(p); }
uint32_t max_nodes() { return sgx_globals()->maxNodesPerPipeline; }
// The tables follow the node array at offsets built from max_nodes(), not from numNodes, so adding
// a node never shifts them. Node i owns kSgxOutputsPerNode words of four bytes, whether it uses
// them all or not. The limit is read again on each call, so it must not change while a pipeline is
// locked.
GuestAddress output_array(const SgxPipeline* p, uint32_t i) {
  return p->nodes + max_nodes() * sizeof(SgxPipelineNode) + i * 4 * kSgxOutputsPerNode;
}
// The sort records come last, behind the full node array and all output words, one for each
// possible node.
GuestAddress sort_record(const SgxPipeline* p, uint32_t i) {
  return p->nodes + max_nodes() * (sizeof(SgxPipelineNode) + 4 * kSgxOutputsPerNode) + i * sizeof(SgxSortData);
}
void call_method(GuestAddress fn, GuestAddress argument) {
  if (fn) qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(argument));
}
// Zero means "not present" and must stay zero. The distance is signed, so a block that moved to a
// lower address works too.
void add_if_set(GuestAddress& w, int64_t d) {
  if (w) w = static_cast<GuestAddress>(w + d);
}

}  // namespace

// Gives an index only for an address exactly on a record boundary and below numNodes. The test
// against p->nodes comes first because the unsigned subtraction would wrap for a lower address.
uint32_t sgx_node_index(GuestAddress pipeline, GuestAddress node) {
  const SgxPipeline* p = pl(pipeline);
  if (node < p->nodes || (node - p->nodes) % sizeof(SgxPipelineNode)) return kSgxUnconnected;
  const uint32_t i = (node - p->nodes) / sizeof(SgxPipelineNode);
  return i < p->numNodes ? i : kSgxUnconnected;
}

// Resizes the block and shifts each address stored in it by the distance moved. With a block going
// from 0x1000 to 0x3000, an outputs address of 0x1200 becomes 0x3200. On failure the pipeline's
// fields are left as they were.
int32_t qzsg_ReallocAndFixupSuperBlock(GuestAddress pipeline, uint32_t size) {
  SgxPipeline* p = pl(pipeline);
  void* moved = sg_realloc(qz_g2h(p->superBlock), size, kSgxHintSuperBlock);
  if (!moved) {
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return 0;
  }
  // Taken before superBlock is overwritten, since the old address is needed for the distance.
  const int64_t d = int64_t{qz_h2g(moved)} - p->superBlock;
  p->superBlock = qz_h2g(moved);
  p->superBlockSize = size;
  // The node array sits at the very start of the block. It must be set before the loop, which
  // reads the records at their new place.
  p->nodes = p->superBlock;
  add_if_set(p->embeddedPacket, d);
  add_if_set(p->inputRequirements, d);
  for (uint32_t i = 0; i < p->numNodes; ++i) {
    SgxPipelineNode* n = sgx_node(p->nodes, i);
    add_if_set(n->outputs, d);
    add_if_set(n->slotClusterRefs, d);
    // Mend: the slot words name pipeline-cluster records inside the block; a moved block left
    // them pointing into the old one.
    if (n->slotClusterRefs && !p->locked)
      for (uint32_t s = 0; s < p->packetNumClusterSlots; ++s) {
        // slotClusterRefs was shifted just above, so this reads the word in the moved block.
        GuestAddress w = qz_guest_read32(n->slotClusterRefs + 4 * s);
        add_if_set(w, d);
        qz_guest_write32(n->slotClusterRefs + 4 * s, w);
      }
    add_if_set(n->slotsContinueLocation, d);
    add_if_set(n->privateData, d);
    add_if_set(n->inputToClusterSlot, d);
    add_if_set(n->topSortData, d);
  }
  return 1;
}

// Gives the nodes the locked layout, either in place (destination equal to source) or as a copy
// into another pipeline. Only a copy duplicates records and initialisation data and raises
// definition counts; in place, qzsg_SgxPipelineLock moves the counts itself.
int32_t qzsg_LockPipelineExpandData(GuestAddress destination, GuestAddress source) {
  SgxPipeline* to = pl(destination);
  const SgxPipeline* from = pl(source);
  const uint32_t n = from->numNodes;
  if (destination != source) {
    for (uint32_t i = n; i-- > 0;) {
      SgxPipelineNode* r = sgx_node(to->nodes, i);
      std::memcpy(r, sgx_node(from->nodes, i), sizeof *r);
      // These addresses belong to the source's own node, so the copy must not share them.
      r->slotClusterRefs = r->slotsContinueLocation = r->privateData = r->inputToClusterSlot = 0;
      // The copy names the definition too: an editable one counts it.
      if (uint32_t* refs = sgx_locked_refs(r->nodeDef)) ++*refs;
      if (r->initializationDataSize) {
        const GuestAddress data = sg_malloc_guest(r->initializationDataSize, kSgxHintRecord);
        if (!data) {
          sg_error(kSgCorePlugin, kSgErrNoMemory);
          // Mend: the nodes copied so far give back their copies and counts (they were lost).
          r->initializationData = 0;
          r->initializationDataSize = 0;
          // Nodes were copied from the last down, so i to n - 1 are the ones to undo. With five
          // nodes and a failure at 2, nodes 2, 3 and 4 give back their counts, but only 3 and 4
          // own data to free; node 2 still named the source's.
          for (uint32_t j = i; j < n; ++j) {
            SgxPipelineNode* c = sgx_node(to->nodes, j);
            if (j > i && c->initializationData) sg_free_guest(c->initializationData);
            if (uint32_t* refs = sgx_locked_refs(c->nodeDef)) --*refs;
            std::memset(c, 0, sizeof *c);
          }
          return 0;
        }
        std::memcpy(qz_g2h(data), qz_g2h(r->initializationData), r->initializationDataSize);
        r->initializationData = data;
      }
    }
    // Set only once all nodes are copied, so a failed copy leaves the destination's count alone.
    to->numNodes = n;
  }
  for (uint32_t i = n; i-- > 0;) {
    SgxPipelineNode* r = sgx_node(to->nodes, i);
    const GuestAddress from_outputs = sgx_node(from->nodes, i)->outputs;
    r->outputs = output_array(to, i);
    if (destination != source && from_outputs)
      std::memcpy(qz_g2h(r->outputs), qz_g2h(from_outputs), 4 * kSgxOutputsPerNode);
  }
  for (uint32_t i = 0; i < n; ++i) {
    *sgx<SgxSortData>(sort_record(to, i)) = {0, 0, 0};
    sgx_node(to->nodes, i)->topSortData = sort_record(to, i);
  }
  return 1;
}

// Turns a pipeline into its editable form and returns it, or 0 when memory runs out. Locking twice
// is harmless: the second call returns at once, before any count is touched.
GuestAddress qzsg_SgxPipelineLock(GuestAddress pipeline) {
  SgxPipeline* p = pl(pipeline);
  if (p->locked) return pipeline;
  // Room for the largest allowed pipeline is taken now, so later node additions need no
  // reallocation and node addresses stay put.
  const uint32_t size = max_nodes() * kSgxLockedBytesPerNode;
  if (!p->nodes) {
    const GuestAddress b = sg_malloc_guest(size, kSgxHintEntryTable);
    if (!b) {
      sg_error(kSgCorePlugin, kSgErrNoMemory);
      return 0;
    }
    p->superBlock = b;
    p->superBlockSize = size;
    p->nodes = b;
  } else {
    // A block that is already large enough is kept. The resize has to run while locked is still 0,
    // because it shifts the slot words only then.
    if (p->superBlockSize < size && !qzsg_ReallocAndFixupSuperBlock(pipeline, size)) return 0;
    if (!qzsg_LockPipelineExpandData(pipeline, pipeline)) return 0;
  }
  p->locked = 1;
  for (uint32_t i = 0; i < p->numNodes; ++i) {
    SgxPipelineNode* n = sgx_node(p->nodes, i);
    const GuestAddress def = n->nodeDef;
    SgxNodeDef* d = sgx<SgxNodeDef>(def);
    // The node's own termination runs before its definition's count drops, so the definition has
    // not been terminated by this node yet.
    call_method(d->methods[kSgxPipelineNodeTerm], p->nodes + i * sizeof(SgxPipelineNode));
    // The node's count moves from the running uses to the locked ones.
    if (uint32_t* refs = sgx_locked_refs(def)) ++*refs;
    // The definition is terminated only with its last running use: a count of 2 falls to 1 and
    // nothing is called, a count of 1 falls to 0 and the method runs.
    if (--d->inputPipesCnt == 0) call_method(d->methods[kSgxNodeTerm], def);
    n->slotClusterRefs = 0;
  }
  return pipeline;
}

// Fills the next free record. `node` must be the slot at index numNodes, because the output words
// and the sort record are placed by that index and not by the address.
int32_t qzsg__NodeCreate(GuestAddress pipeline, GuestAddress node, GuestAddress def) {
  SgxPipeline* p = pl(pipeline);
  SgxPipelineNode* r = sgx<SgxPipelineNode>(node);
  std::memset(r, 0, sizeof *r);
  const SgxNodeDef* d = sgx<SgxNodeDef>(def);
  // Each broken limit reports its own error before the one refusal, so a single definition can
  // raise several.
  bool refused = false;
  if (d->numOutputs > kSgxOutputsPerNode) sg_error(kSgCorePlugin, kSgxErrTooManyOutputs), refused = true;
  if (d->numClustersOfInterest > 32) sg_error(kSgCorePlugin, kSgxErrTooManyClusters), refused = true;
  if (p->numNodes >= max_nodes()) sg_error(kSgCorePlugin, kSgxErrTooManyNodes), refused = true;
  if (refused) return 0;
  const uint32_t k = p->numNodes;
  r->numOutputs = d->numOutputs;
  r->outputs = output_array(p, k);
  // All outputs start unconnected; qzsg_SgxLockedPipeAddPath refuses a word that holds anything
  // else.
  for (uint32_t o = 0; o < r->numOutputs; ++o) qz_guest_write32(r->outputs + 4 * o, kSgxUnconnected);
  *sgx<SgxSortData>(sort_record(p, k)) = {0, 0, 0};
  r->topSortData = sort_record(p, k);
  r->nodeDef = def;
  if (uint32_t* refs = sgx_locked_refs(def)) ++*refs;
  ++p->numNodes;
  return 1;
}

// Appends one node for each entry of the zero-terminated list and chains them through their first
// outputs. With three nodes present and three definitions, nodes 3, 4 and 5 appear, output 0 of
// node 3 holds 4, that of node 4 holds 5, and indexOut receives 3. It adds the whole chain or
// nothing.
GuestAddress qzsg_SgxLockedPipeAddFragment(GuestAddress pipeline, GuestAddress indexOut, const GuestAddress* defs) {
  if (!pipeline) {
    sg_error(kSgCorePlugin, kSgErrNullPointer);
    return 0;
  }
  SgxPipeline* p = pl(pipeline);
  if (!p->locked) {
    sg_error(kSgCorePlugin, kSgxErrNotLocked);
    return 0;
  }
  uint32_t n = 0;
  while (defs && defs[n]) ++n;
  if (n == 0) return 0;
  // Checked for the whole list up front, before any node is created.
  if (p->numNodes + n > max_nodes()) {
    sg_error(kSgCorePlugin, kSgxErrTooManyNodes);
    return 0;
  }
  const uint32_t f = p->numNodes;
  bool ok = true;
  for (uint32_t k = 0; k < n && ok; ++k) {
    if (!qzsg__NodeCreate(pipeline, p->nodes + p->numNodes * sizeof(SgxPipelineNode), defs[k])) {
      ok = false;
      break;
    }
    if (k == 0) continue;
    // A node without outputs cannot lead to the next one, so it may only stand last in the list.
    const SgxPipelineNode* prev = sgx_node(p->nodes, f + k - 1);
    if (prev->numOutputs == 0 ||
        !qzsg_SgxLockedPipeAddPath(pipeline, prev->outputs, p->nodes + (f + k) * sizeof(SgxPipelineNode))) {
      qzsg_PipelineNodeDestroy(p->nodes + (f + k) * sizeof(SgxPipelineNode), pipeline);
      ok = false;
    }
  }
  // Takes the new nodes away from the last back to f. The loop relies on qzsg_PipelineNodeDestroy
  // lowering numNodes.
  if (!ok) {
    while (p->numNodes > f) qzsg_PipelineNodeDestroy(p->nodes + (p->numNodes - 1) * sizeof(SgxPipelineNode), pipeline);
    return 0;
  }
  if (indexOut) qz_guest_write32(indexOut, f);
  return pipeline;
}

// An output word holds the index of the node it leads to. A connected output is refused, not
// redirected: its path must be deleted first.
GuestAddress qzsg_SgxLockedPipeAddPath(GuestAddress pipeline, GuestAddress output, GuestAddress destination) {
  if (!pipeline || !output || !destination || !pl(pipeline)->locked) return 0;
  if (qz_guest_read32(output) != kSgxUnconnected || !sgx<SgxPipelineNode>(destination)->nodeDef) return 0;
  const uint32_t i = sgx_node_index(pipeline, destination);
  if (i == kSgxUnconnected) return 0;
  qz_guest_write32(output, i);
  return pipeline;
}

GuestAddress qzsg_SgxLockedPipeDeletePath(GuestAddress pipeline, GuestAddress output, GuestAddress destination) {
  if (!pipeline || !output || !destination || !pl(pipeline)->locked) return 0;
  const uint32_t i = qz_guest_read32(output);
  // Unconnected is tested first, as that marker is no index to compute an address from. The path
  // is removed only if it really leads to `destination`.
  if (i == kSgxUnconnected || pl(pipeline)->nodes + i * sizeof(SgxPipelineNode) != destination) return 0;
  qz_guest_write32(output, kSgxUnconnected);
  return pipeline;
}

// Appends the new node, hands it the old one's paths in both directions, then destroys the old
// one. Replacing node 1 of four creates node 4 and turns each output word of 1 into 4.
GuestAddress qzsg_SgxLockedPipeReplaceNode(GuestAddress pipeline, GuestAddress node, GuestAddress def) {
  if (!pipeline || !pl(pipeline)->locked || !node || !sgx<SgxPipelineNode>(node)->nodeDef || !def) return 0;
  SgxPipeline* p = pl(pipeline);
  const GuestAddress fresh = p->nodes + p->numNodes * sizeof(SgxPipelineNode);
  if (!qzsg__NodeCreate(pipeline, fresh, def)) return 0;
  const SgxPipelineNode* old = sgx<SgxPipelineNode>(node);
  const SgxPipelineNode* nn = sgx<SgxPipelineNode>(fresh);
  // Paths carry over by position. From three outputs to two, the third path is dropped; from two
  // to three, the third output stays unconnected.
  const uint32_t copied = nn->numOutputs < old->numOutputs ? nn->numOutputs : old->numOutputs;
  std::memcpy(qz_g2h(nn->outputs), qz_g2h(old->outputs), 4 * copied);
  // qzsg__NodeCreate has already raised numNodes, so the new node is the last one.
  const uint32_t oldIndex = (node - p->nodes) / sizeof(SgxPipelineNode), newIndex = p->numNodes - 1;
  // The scan includes the new node, so a path from the old node to itself becomes one from the new
  // node to itself. It must finish before the destruction, while both indices still hold.
  for (uint32_t k = 0; k < p->numNodes; ++k) {
    const SgxPipelineNode* n = sgx_node(p->nodes, k);
    for (uint32_t o = 0; o < n->numOutputs; ++o)
      if (qz_guest_read32(n->outputs + 4 * o) == oldIndex) qz_guest_write32(n->outputs + 4 * o, newIndex);
  }
  qzsg_PipelineNodeDestroy(node, pipeline);
  return pipeline;
}

GuestAddress qzsg_SgxLockedPipeDeleteNode(GuestAddress pipeline, GuestAddress node) {
  if (!pipeline || !pl(pipeline)->locked || !node || !sgx<SgxPipelineNode>(node)->nodeDef) return 0;
  qzsg_PipelineNodeDestroy(node, pipeline);
  return pipeline;
}

// The entry point is kept as an index, so the node has to be one of this pipeline's.
GuestAddress qzsg_SgxLockedPipeSetEntryPoint(GuestAddress pipeline, GuestAddress node) {
  if (!pipeline || !pl(pipeline)->locked || !node || !sgx<SgxPipelineNode>(node)->nodeDef) return 0;
  const uint32_t i = sgx_node_index(pipeline, node);
  if (i == kSgxUnconnected) return 0;
  pl(pipeline)->entryPoint = i;
  return pipeline;
}

GuestAddress qzsg_SgxLockedPipeGetEntryPoint(GuestAddress pipeline) {
  const SgxPipeline* p = pl(pipeline);
  // An index at or beyond numNodes names no node and counts as no entry point.
  if (!p->locked || p->entryPoint == kSgxUnconnected || p->entryPoint >= p->numNodes) return 0;
  return p->nodes + p->entryPoint * sizeof(SgxPipelineNode);
}
