// Single nodes of a pipeline: their outputs and input, private copies of their definitions (with
// one cluster of interest more, or one exchanged), and their initialisation data.
#include <cstring>

#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_pipeline.h"

namespace {

SgxPipelineNode* node_at(GuestAddress n) { return sgx<SgxPipelineNode>(n); }
SgxNodeDef* def_at(GuestAddress d) { return sgx<SgxNodeDef>(d); }
const SgxClusterInterest* interest(const SgxNodeDef* d, uint32_t i) {
  return sgx<SgxClusterInterest>(d->clustersOfInterest + i * sizeof(SgxClusterInterest));
}
const SgxNodeOutputSpec* output_spec(const SgxNodeDef* d, uint32_t i) {
  return sgx<SgxNodeOutputSpec>(d->outputs + i * sizeof(SgxNodeOutputSpec));
}
// Clusters are compared by the address of their definition, not by name.
bool has_cluster(const SgxNodeDef* d, GuestAddress cluster) {
  for (uint32_t i = 0; i < d->numClustersOfInterest; ++i)
    if (interest(d, i)->clusterDef == cluster) return true;
  return false;
}
// A name's room in a clone: its length and terminator, rounded up to four bytes.
uint32_t name_room(GuestAddress name) {
  // For example, "uv" needs 3 bytes and gets 4, while "abcd" needs 5 and gets 8. The rounding
  // keeps the words written behind a name aligned.
  return name ? (static_cast<uint32_t>(std::strlen(static_cast<const char*>(qz_g2h(name)))) + 1 + 3) & ~3u : 0;
}
// Copies a name to `at` and gives its address there (0 for no name); `at` moves past it.
GuestAddress copy_name(GuestAddress name, GuestAddress& at) {
  if (!name) return 0;
  const uint32_t room = name_room(name);
  // Clears the whole room first, so the padding behind the terminator is zero.
  std::memset(qz_g2h(at), 0, room);
  std::strcpy(static_cast<char*>(qz_g2h(at)), static_cast<const char*>(qz_g2h(name)));
  const GuestAddress copy = at;
  at += room;
  return copy;
}
// Validates the refusals common to cluster requests and replacements.
bool editable_node(GuestAddress pipeline, GuestAddress node) {
  return pipeline && sgx<SgxPipeline>(pipeline)->locked && node && node_at(node)->nodeDef;
}

}  // namespace

bool sgx_names_equal(GuestAddress a, const char* b) {
  // The comparison function in the string slot is used when one is set; plain strcmp is the
  // fallback.
  const GuestAddress compare = sg_string_slot(kSgStrCmp);
  const char* text = static_cast<const char*>(qz_g2h(a));
  if (!compare) return std::strcmp(text, b) == 0;
  return qz_fn_call_target<int32_t(const char*, const char*)>(compare, qz_fn_sig_parse("ipp"))(text, b) == 0;
}

// Names live in the definition, connections in the node; position i is the same in both. The
// result is the address of the node's output word, ready for qzsg_SgxLockedPipeAddPath. If two
// outputs share a name, the first wins.
GuestAddress qzsg_SgxPipelineNodeFindOutputByName(GuestAddress node, const char* name) {
  if (!node || !name || !node_at(node)->nodeDef) return 0;
  const SgxNodeDef* d = def_at(node_at(node)->nodeDef);
  // Read as signed, so a count with its top bit set is treated as no outputs.
  if (static_cast<int32_t>(d->numOutputs) <= 0) return 0;
  for (uint32_t i = 0; i < d->numOutputs; ++i)
    if (output_spec(d, i)->name && sgx_names_equal(output_spec(d, i)->name, name)) return node_at(node)->outputs + 4 * i;
  return 0;
}

GuestAddress qzsg_SgxPipelineNodeFindOutputByIndex(GuestAddress node, uint32_t index) {
  if (!node || !node_at(node)->nodeDef || index >= node_at(node)->numOutputs) return 0;
  return node_at(node)->outputs + 4 * index;
}

// A node's input is the node itself: paths lead to a node's index. A record without a definition
// gives 0.
GuestAddress qzsg_SgxPipelineNodeFindInput(GuestAddress node) { return node && node_at(node)->nodeDef ? node : 0; }

// Gives the node its own copy of its definition, with one cluster more if extraCluster is set. A
// cluster the definition already lists is refused, so the list gains no duplicate.
GuestAddress qzsg_SgxPipelineNodeCloneDefinition(GuestAddress node, GuestAddress extraCluster) {
  // Mend: a node without a definition has nothing to copy (it was read at address 0).
  if (!node || !node_at(node)->nodeDef) return 0;
  if (extraCluster && has_cluster(def_at(node_at(node)->nodeDef), extraCluster)) return 0;
  return _NodeClone(node, extraCluster);
}

// Builds the copy in a single allocation: the record, its name, the cluster interests, the input
// requirements, the output specs, then each output's name and validity words. Callers must have
// checked that the node has a definition. On failure the node keeps its old one.
GuestAddress _NodeClone(GuestAddress node, GuestAddress extraCluster) {
  const GuestAddress old = node_at(node)->nodeDef;
  const SgxNodeDef* d = def_at(old);
  const uint32_t n = d->numClustersOfInterest, c = extraCluster ? n + 1 : n;
  // This sum must match what is written below, step by step. With two clusters and an extra one, c
  // is 3, so each output takes 12 bytes of validity words. It is added in 64 bits so that large
  // counts cannot wrap; a total beyond 32 bits is handled as out of memory.
  uint64_t size = sizeof(SgxEditableNodeDef) + name_room(d->name) + uint64_t{c} * (sizeof(SgxClusterInterest) + 4) +
                  uint64_t{d->numOutputs} * sizeof(SgxNodeOutputSpec);
  for (uint32_t o = 0; o < d->numOutputs; ++o) size += name_room(output_spec(d, o)->name) + uint64_t{c} * 4;
  const GuestAddress copy = size > 0xFFFFFFFFull ? 0 : sg_malloc_guest(static_cast<uint32_t>(size), kSgxHintRecord);
  if (!copy) {
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return 0;
  }
  auto* e = sgx<SgxEditableNodeDef>(copy);
  SgxNodeDef* to = &e->def;
  // `at` marks the next free byte and moves past each part as it is written.
  GuestAddress at = copy + sizeof(SgxEditableNodeDef);
  to->name = copy_name(d->name, at);
  std::memcpy(to->methods, d->methods, sizeof to->methods);
  to->numClustersOfInterest = c;
  to->clustersOfInterest = at;
  std::memcpy(qz_g2h(at), qz_g2h(d->clustersOfInterest), n * sizeof(SgxClusterInterest));
  // The extra cluster goes last, which keeps the positions of the others;
  // qzsg_SgxPipelineNodeRequestCluster relies on it being there.
  if (extraCluster) *sgx<SgxClusterInterest>(at + n * sizeof(SgxClusterInterest)) = {extraCluster, 0, 0};
  at += c * sizeof(SgxClusterInterest);
  to->inputRequirements = at;
  std::memcpy(qz_g2h(at), qz_g2h(d->inputRequirements), n * 4);
  if (extraCluster) qz_guest_write32(at + 4 * n, 0);
  at += 4 * c;
  to->numOutputs = d->numOutputs;
  to->outputs = at;
  // Skips the whole spec array first, because the names and validity words written in the loop lie
  // behind it.
  at += d->numOutputs * sizeof(SgxNodeOutputSpec);
  for (uint32_t o = 0; o < d->numOutputs; ++o) {
    const SgxNodeOutputSpec* from = output_spec(d, o);
    auto* spec = sgx<SgxNodeOutputSpec>(to->outputs + o * sizeof(SgxNodeOutputSpec));
    spec->name = copy_name(from->name, at);
    spec->validity = at;
    std::memcpy(qz_g2h(at), qz_g2h(from->validity), n * 4);
    // Until now this cluster fell under the output's value for all other clusters, so it starts
    // with that one.
    if (extraCluster) qz_guest_write32(at + 4 * n, from->allOtherClusters);
    at += 4 * c;
    spec->allOtherClusters = from->allOtherClusters;
  }
  to->pvtDataSize = d->pvtDataSize;
  to->editable = 1;
  // No running pipeline uses the copy yet; its use by the locked node is counted in lockedRefs.
  to->inputPipesCnt = 0;
  e->lockedRefs = 1;  // the node that takes the copy
  // The node lets go of its old definition; an editable one no other node counts goes now.
  if (uint32_t* refs = sgx_locked_refs(old)) {
    // Guards against wrapping below zero. The release must come after the last read through d,
    // which still points into the old definition.
    if (*refs) --*refs;
    sgx_release_unused_definition(old);
  }
  node_at(node)->nodeDef = copy;
  return copy;
}

// Adds a cluster of interest to this node alone, by way of a private definition. Refused if the
// pipeline is not locked or the cluster is already listed.
GuestAddress qzsg_SgxPipelineNodeRequestCluster(GuestAddress pipeline, GuestAddress node, GuestAddress clusterDef) {
  if (!editable_node(pipeline, node) || !clusterDef) return 0;
  if (has_cluster(def_at(node_at(node)->nodeDef), clusterDef)) return 0;
  const GuestAddress copy = _NodeClone(node, clusterDef);
  if (!copy) return 0;
  const SgxNodeDef* d = def_at(copy);
  // The clone put the new cluster last with a requirement of 0, which is raised to 2 here. If the
  // node had two clusters, the count is now 3 and the word at offset 8 is written.
  qz_guest_write32(d->inputRequirements + 4 * (d->numClustersOfInterest - 1), 2);
  return pipeline;
}

GuestAddress qzsg_SgxPipelineNodeReplaceCluster(GuestAddress pipeline, GuestAddress node, GuestAddress oldCluster,
                                               GuestAddress newCluster) {
  if (!editable_node(pipeline, node) || !oldCluster || !newCluster) return 0;
  const SgxNodeDef* d = def_at(node_at(node)->nodeDef);
  if (d->numClustersOfInterest == 0) return 0;
  uint32_t k = 0;
  while (k < d->numClustersOfInterest && interest(d, k)->clusterDef != oldCluster) ++k;
  if (k == d->numClustersOfInterest) return 0;
  // Other nodes may share the definition, so the exchange is made in a copy. The old definition
  // may be released by this call, so only the position k is carried over; it fits because the
  // clone keeps the order.
  const GuestAddress copy = _NodeClone(node, 0);
  if (!copy) return 0;
  // Only the cluster address changes. Requirements and validity words go by position, so the new
  // cluster takes over those of the old one.
  sgx<SgxClusterInterest>(def_at(copy)->clustersOfInterest + k * sizeof(SgxClusterInterest))->clusterDef = newCluster;
  return pipeline;
}

// Replaces the node's initialisation data with a new block that the node owns. Addresses obtained
// earlier become invalid, even when the call fails.
GuestAddress qzsg_SgxPipelineNodeCreateInitData(GuestAddress node, uint32_t size) {
  SgxPipelineNode* n = node_at(node);
  if (n->initializationData) sg_free_guest(n->initializationData);
  // Cleared before the allocation, so that a failure leaves the node with no data and not with the
  // freed address.
  n->initializationData = 0;
  n->initializationDataSize = 0;
  const GuestAddress block = sg_malloc_guest(size, kSgxHintRecord);
  if (!block) {
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return 0;
  }
  n->initializationData = block;
  n->initializationDataSize = size;
  return block;
}

GuestAddress qzsg_SgxPipelineNodeGetInitData(GuestAddress node) { return node_at(node)->initializationData; }
