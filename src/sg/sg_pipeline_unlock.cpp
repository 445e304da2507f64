// Unlocking a locked pipeline into its runnable form: the entry check, the topological sort, the
// packed outputs, the cluster tables of the dependency chase, and the nodes brought to life.
#include <cstring>
#include <utility>

#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_pipeline.h"

namespace {

// Turns a locked pipeline into its runnable form within one memory block, and goes back to the
// locked form when a late step fails. The unlock grows the block to an upper estimate, sorts the
// nodes so that each follows its inputs, packs their outputs, runs the dependency chase and
// shrinks the block to what the chase used. Definitions and nodes are then initialised from last
// to first, and configured once all are initialised. Packing relies on slot i still owning output
// array i after the sort, and the failure path on the live nodes being those above the failing
// one.
SgxPipeline* pl(GuestAddress p) { return sgx<SgxPipeline>(p); }
uint32_t max_nodes() { return sgx_globals()->maxNodesPerPipeline; }
SgxSortData* sort_of(const SgxPipelineNode* n) { return sgx<SgxSortData>(n->topSortData); }
GuestAddress node_addr(const SgxPipeline* p, uint32_t i) { return p->nodes + i * sizeof(SgxPipelineNode); }

int32_t call_method(GuestAddress fn, GuestAddress argument) {
  return qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(argument));
}

// Gives back a node's use of its definition: the running count goes, the locked one comes back.
void release_use(GuestAddress def) {
  SgxNodeDef* d = sgx<SgxNodeDef>(def);
  // A definition may have no locked counter, so only the running count is sure to change.
  if (uint32_t* refs = sgx_locked_refs(def)) ++*refs;
  // The term method runs only when the last running use goes, so a definition shared by two nodes
  // outlives the first release.
  if (--d->inputPipesCnt == 0 && d->methods[kSgxNodeTerm]) call_method(d->methods[kSgxNodeTerm], def);
}

void swap_words(GuestAddress a, GuestAddress b, uint32_t words) {
  for (uint32_t w = 0; w < words; ++w) {
    const uint32_t t = qz_guest_read32(a + 4 * w);
    qz_guest_write32(a + 4 * w, qz_guest_read32(b + 4 * w));
    qz_guest_write32(b + 4 * w, t);
  }
}

}  // namespace

// Places node a at the next position and, depth first, every node whose last input it passes.
void func_00411fd0(SgxSortState* state, uint32_t a) {
  SgxPipeline* p = pl(state->pipeline);
  const uint32_t c = state->next;
  if (a != c) {
    SgxPipelineNode* na = sgx_node(p->nodes, a);
    SgxPipelineNode* nc = sgx_node(p->nodes, c);
    // Contents and pointers are both swapped before the whole nodes are, so each slot ends up with
    // its original array addresses but the other node's data. The unlock later finds output arrays
    // by slot number and depends on this.
    swap_words(na->outputs, nc->outputs, kSgxOutputsPerNode);
    std::swap(na->outputs, nc->outputs);
    swap_words(na->topSortData, nc->topSortData, kSgxSortDataWords);
    std::swap(na->topSortData, nc->topSortData);
    std::swap(*na, *nc);
    // Outputs name nodes by index, so every reference to the two slots must be exchanged as well.
    // With a = 2 and c = 0, an output of 0 becomes 2 and an output of 2 becomes 0.
    for (uint32_t k = 0; k < p->numNodes; ++k) {
      const SgxPipelineNode* n = sgx_node(p->nodes, k);
      for (uint32_t o = 0; o < n->numOutputs; ++o) {
        const uint32_t w = qz_guest_read32(n->outputs + 4 * o);
        if (w == c) qz_guest_write32(n->outputs + 4 * o, a);
        else if (w == a) qz_guest_write32(n->outputs + 4 * o, c);
      }
    }
  }
  // The position is taken before the recursion, so deeper calls swap only later slots and node c
  // stays where it is.
  ++state->next;
  const SgxPipelineNode* n = sgx_node(p->nodes, c);
  for (uint32_t o = 0; o < n->numOutputs; ++o) {
    // The index is read afresh on each pass, because a deeper call may have renumbered the outputs
    // still to come.
    const uint32_t t = qz_guest_read32(n->outputs + 4 * o);
    if (t == kSgxUnconnected) continue;
    SgxSortData* s = sort_of(sgx_node(p->nodes, t));
    // A node with two inputs is passed over the first time and placed the second time, after both
    // of its sources.
    if (++s->inputsVisited == s->inputCount) func_00411fd0(state, t);
  }
}

namespace {

// Back to the locked form after a failure past the sort; the output arrays are still in place.
GuestAddress restore_locked(GuestAddress pipeline) {
  // The block may already have been shrunk to the runnable size, so it must have room for the
  // locked layout before the data is expanded.
  const uint32_t size = max_nodes() * kSgxLockedBytesPerNode;
  if (pl(pipeline)->superBlockSize < size && !qzsg_ReallocAndFixupSuperBlock(pipeline, size)) return 0;
  qzsg_LockPipelineExpandData(pipeline, pipeline);
  return 0;
}

// Ends the lives of nodes k to N-1 and goes back to the locked form.
GuestAddress fail_from(GuestAddress pipeline, uint32_t k) {
  SgxPipeline* p = pl(pipeline);
  for (uint32_t j = k; j < p->numNodes; ++j) {
    const GuestAddress def = sgx_node(p->nodes, j)->nodeDef;
    const SgxNodeDef* d = sgx<SgxNodeDef>(def);
    // The node's own term method comes before the release, which may end the definition it belongs
    // to.
    if (d->methods[kSgxPipelineNodeTerm]) call_method(d->methods[kSgxPipelineNodeTerm], node_addr(p, j));
    release_use(def);
  }
  return restore_locked(pipeline);
}

}  // namespace

void qzsg_PipelineTallyInputs(GuestAddress pipeline) {
  const SgxPipeline* p = pl(pipeline);
  for (uint32_t i = 0; i < p->numNodes; ++i) {
    const SgxPipelineNode* n = sgx_node(p->nodes, i);
    // Both counts are cleared in a pass of their own, since an output may point to an earlier or a
    // later node.
    if (n->nodeDef) sort_of(n)->inputCount = sort_of(n)->inputsVisited = 0;
  }
  for (uint32_t i = 0; i < p->numNodes; ++i) {
    const SgxPipelineNode* n = sgx_node(p->nodes, i);
    if (!n->nodeDef) continue;
    for (uint32_t o = 0; o < n->numOutputs; ++o) {
      const uint32_t t = qz_guest_read32(n->outputs + 4 * o);
      // Two outputs leading to the same node count as two inputs, which matches the sort, where
      // each output adds one visit.
      if (t != kSgxUnconnected) ++sort_of(sgx_node(p->nodes, t))->inputCount;
    }
  }
}

GuestAddress qzsg_PipelineUnlockTopSort(GuestAddress pipeline) {
  SgxPipeline* p = pl(pipeline);
  SgxSortState state{pipeline, 0};
  qzsg_PipelineTallyInputs(pipeline);
  if (sort_of(sgx_node(p->nodes, p->entryPoint))->inputCount) {
    sg_error(kSgCorePlugin, kSgxErrBadEntry);
    return 0;
  }
  // Apart from the entry, a node without inputs could never be reached by the sort.
  for (uint32_t i = 0; i < p->numNodes; ++i)
    if (i != p->entryPoint && sort_of(sgx_node(p->nodes, i))->inputCount == 0) {
      sg_error(kSgCorePlugin, kSgxErrNoInput);
      return 0;
    }
  func_00411fd0(&state, p->entryPoint);
  for (uint32_t i = 0; i < p->numNodes; ++i) {
    const SgxSortData* s = sort_of(sgx_node(p->nodes, i));
    // Nodes on a loop wait for each other and are never placed. If nodes 1 and 2 feed only each
    // other, both have one input and no visits.
    if (s->inputsVisited != s->inputCount) {
      sg_error(kSgCorePlugin, kSgxErrCycle);
      return 0;
    }
  }
  p->entryPoint = 0;
  return pipeline;
}

GuestAddress qzsg_SgxLockedPipeUnlock(GuestAddress pipeline) {
  if (!pipeline) {
    sg_error(kSgCorePlugin, kSgErrNullPointer);
    return 0;
  }
  SgxPipeline* p = pl(pipeline);
  if (!p->locked) {
    sg_error(kSgCorePlugin, kSgxErrNotLocked);
    return 0;
  }
  const uint32_t n = p->numNodes, m = max_nodes();
  // With no nodes there is nothing to sort or build, so clearing the flag is the whole unlock.
  if (n == 0) {
    p->locked = 0;
    return pipeline;
  }
  if (p->entryPoint >= n || !sgx_node(p->nodes, p->entryPoint)->nodeDef) {
    sg_error(kSgCorePlugin, kSgxErrBadEntry);
    return 0;
  }
  const uint64_t u = qzsg_PipelineCalcNumUniqueClusters(pipeline);
  uint64_t perNode = 0, outputs = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const SgxPipelineNode* nd = sgx_node(p->nodes, i);
    const SgxNodeDef* d = sgx<SgxNodeDef>(nd->nodeDef);
    if (d) perNode += d->pvtDataSize + 4ull * d->numClustersOfInterest;
    outputs += nd->numOutputs;
  }
  // An upper estimate in 64 bits. For n = 2, u = 3 and m = 32 the fixed terms give 1036 bytes, to
  // which come private data, 4 bytes per cluster of interest and 4 per output.
  uint64_t estimate = 20 + 28 * u + n * (52 * u + 20) + 12ull * m + n * (8 * u + 4) + 20 * u + perNode + 40ull * n +
                      4 * outputs;
  const uint64_t lockedSize = uint64_t{m} * kSgxLockedBytesPerNode;
  if (estimate < lockedSize) estimate = lockedSize;
  if (estimate > 0xFFFFFFFFull) {  // Mend: a size past 32 bits wrapped to a small block.
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return 0;
  }
  const uint32_t s = static_cast<uint32_t>(estimate);
  if (p->superBlockSize < s && !qzsg_ReallocAndFixupSuperBlock(pipeline, s)) return 0;
  if (!qzsg_PipelineUnlockTopSort(pipeline)) return 0;
  // The sort records go to the top of the estimated size, last node first, clear of the tables
  // built from below.
  for (uint32_t i = n; i-- > 0;) {
    SgxPipelineNode* nd = sgx_node(p->nodes, i);
    const GuestAddress to = p->superBlock + s - sizeof(SgxSortData) * (n - i);
    std::memmove(qz_g2h(to), qz_g2h(nd->topSortData), sizeof(SgxSortData));
    nd->topSortData = to;
  }
  const GuestAddress lockedOutputs = p->nodes + m * sizeof(SgxPipelineNode);
  // The outputs close up right behind the n used nodes. Counts of 2, 0 and 1 give offset 0, a null
  // address and offset 8. The target never lies above its source, so going upwards overwrites no
  // array still to be read.
  GuestAddress packed = node_addr(p, n);
  for (uint32_t i = 0; i < n; ++i) {
    SgxPipelineNode* nd = sgx_node(p->nodes, i);
    if (!nd->numOutputs) {
      nd->outputs = 0;
      continue;
    }
    std::memmove(qz_g2h(packed), qz_g2h(lockedOutputs + i * 4 * kSgxOutputsPerNode), 4 * nd->numOutputs);
    nd->outputs = packed;
    packed += 4 * nd->numOutputs;
  }
  // The first cursor lies beyond the locked arrays plus the total output size, so the packed
  // outputs end before it even when n equals m.
  sgx_chase_set_cursors(lockedOutputs + n * 4 * kSgxOutputsPerNode + 4 * static_cast<uint32_t>(outputs),
                        p->nodes + m * (sizeof(SgxPipelineNode) + 4 * kSgxOutputsPerNode) - sizeof(SgxSortData));
  if (qzsg__sgxChaseDependencies(pipeline)) return restore_locked(pipeline);
  // The tables are live from here: a move of the block must carry their inner addresses.
  p->locked = 0;
  const bool shrunk = qzsg_ReallocAndFixupSuperBlock(pipeline, sgx_chase_bottom() - p->superBlock);
  p->locked = 1;
  if (!shrunk) return restore_locked(pipeline);
  // The sort records lay above the part kept by the shrink, so their addresses must not survive.
  for (uint32_t i = 0; i < n; ++i) sgx_node(p->nodes, i)->topSortData = 0;
  for (uint32_t i = n; i-- > 0;) {
    const GuestAddress def = sgx_node(p->nodes, i)->nodeDef;
    SgxNodeDef* d = sgx<SgxNodeDef>(def);
    uint32_t* refs = sgx_locked_refs(def);
    if (refs) --*refs;
    // Only the first running use initialises the definition. If that fails, the counts are undone
    // by hand, because release_use would call the term method for a definition that never came up.
    if (d->inputPipesCnt++ == 0 && d->methods[kSgxNodeInit] && !call_method(d->methods[kSgxNodeInit], def)) {
      --d->inputPipesCnt;
      if (refs) ++*refs;
      return fail_from(pipeline, i + 1);
    }
    if (d->methods[kSgxPipelineNodeInit] && !call_method(d->methods[kSgxPipelineNodeInit], node_addr(p, i))) {
      // Here the definition did come up, so release_use may end it. With n = 4 and a failure at i
      // = 1, nodes 2 and 3 are then ended.
      release_use(def);
      return fail_from(pipeline, i + 1);
    }
  }
  // Configuration waits until every node is initialised, so a failure here has to end all of them,
  // from node 0.
  for (uint32_t i = n; i-- > 0;) {
    const SgxNodeDef* d = sgx<SgxNodeDef>(sgx_node(p->nodes, i)->nodeDef);
    if (d->methods[kSgxPipelineNodeConfig] &&
        !qz_fn_call_target<int32_t(void*, void*)>(d->methods[kSgxPipelineNodeConfig], qz_fn_sig_parse("ipp"))(
            qz_g2h(node_addr(p, i)), qz_g2h(pipeline)))
      return fail_from(pipeline, 0);
  }
  p->locked = 0;
  return pipeline;
}
