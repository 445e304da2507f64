// Running a pipeline over an object: the execution context, the first node's body, the one
// embedded packet of clusters and its hand-over between nodes and pipelines, cluster data in the
// pipeline heap, node messages and output walks, and render-state vectors.
#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"
#include "sg/sg_pipeline.h"

namespace {

// The order matters: states from kStateInUse upwards mean that the packet may hold clusters, and
// the hand-over between pipelines tests for that with a single comparison.
constexpr uint32_t kStateNone = 0, kStateDestroyed = 1, kStateInUse = 2, kStatePending = 3;

GuestAddress heap() { return qzsg_SgxHeapGetGlobalHeap(); }
SgxCluster* cluster(GuestAddress c) { return sgx<SgxCluster>(c); }
SgxPacket* packet(GuestAddress p) { return sgx<SgxPacket>(p); }
bool owns_data(const SgxCluster* c) { return c->data && !(c->flags & kSgxClusterExternal); }

// The data word still points at the freed block afterwards, so each caller has to clear or replace
// it.
void free_owned(SgxCluster* c) {
  if (owns_data(c)) qzsg_SgxHeapFree(heap(), c->data);
}
// Empties a slot: its data freed when owned, the slot's words cleared (current data and
// attributes stay).
void empty_slot(SgxCluster* c) {
  free_owned(c);
  c->flags = 0;
  c->stride = 0;
  c->data = 0;
  c->numAlloced = c->numUsed = 0;
  c->clusterRef = 0;
}
// The packet takes up a node's maps.
void give_maps(SgxPacket* pk, const SgxPipelineNode* n) {
  // The packet points at the node's tables instead of copying them, so lookups through the packet
  // follow whichever node holds it.
  pk->inputToClusterSlot = n->inputToClusterSlot;
  pk->slotsContinue = n->slotsContinueLocation;
  pk->slotClusterRefs = n->slotClusterRefs;
}
// Element count x stride in bytes; a product beyond 32 bits asks for more than the heap gives.
uint32_t bytes_of(uint32_t count, uint32_t stride) {
  // In 32 bits, 0x10000 elements of 0x10000 bytes would wrap to 0 and pass for a tiny request; the
  // 64-bit product turns them into 0xFFFFFFFF.
  const uint64_t n = uint64_t{count} * stride;
  return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}
GuestAddress set_data(GuestAddress c, GuestAddress data, uint32_t stride, uint32_t count, uint16_t flags) {
  SgxCluster* cl = cluster(c);
  // Setting the address already held must not free it, or the cluster would point at released
  // memory. A different owned block is released here, as nothing else would refer to it.
  if (owns_data(cl) && cl->data != data) {
    qzsg_SgxHeapFree(heap(), cl->data);
    cl->data = 0;
  }
  cl->data = cl->currentData = data;
  cl->stride = static_cast<uint16_t>(stride);
  cl->flags |= flags;
  cl->numAlloced = cl->numUsed = count;
  return c;
}

SgxRenderStateVector* module_default() { return &sgx_globals()->defaultRenderStateVector; }
bool engine_started() { return qz_guest_read32(kSgEngineStatusWord) == kSgEngineStarted; }
void error(int32_t code) { sg_error(kSgCorePlugin, code); }

// The open device's render-state query into `out`: true when answered.
bool query_state(uint32_t state, uint32_t* out) {
  const GuestAddress fn = qz_guest_read32(kSgDeviceRecord + 20);
  // The letters of the signature give the result first and then the arguments, and they have to
  // match the function type beside them.
  return fn && qz_fn_call_target<int32_t(int32_t, uint32_t*)>(fn, qz_fn_sig_parse("iip"))(
                   static_cast<int32_t>(state), out) != 0;
}

}  // namespace

GuestAddress sgx_pipeline_execute(GuestAddress pipeline, GuestAddress data, int32_t heapReset) {
  SgxPipeline* p = pipeline ? sgx<SgxPipeline>(pipeline) : nullptr;
  // Mend: a null, locked or empty pipeline is refused rather than run from address 0.
  if (!p || p->locked || p->numNodes == 0) return 0;
  const GuestAddress h = heap();
  if (heapReset && h && sgx<SgxHeap>(h)->dirty) qzsg_func_00414ef0(h);
  // The result starts at 1 and is read back at the end, so the run also fails if the word is
  // changed while the body runs. The pipeline's address is set before the body because
  // qzsg_SgxPacketCreate finds the pipeline through it.
  qz_guest_write32(kSgxExecResultWord, 1);
  qz_guest_write32(kSgxExecPipelineWord, pipeline);
  *sgx<SgxNodeBodyParams>(kSgxExecParams) = {data, h};
  p->embeddedPacketState = kStateNone;
  const GuestAddress first = p->nodes;
  const GuestAddress def = sgx<SgxPipelineNode>(first)->nodeDef;
  const GuestAddress body = def ? sgx<SgxNodeDef>(def)->methods[kSgxNodeBody] : 0;
  // Mend: a first node without a body fails the execution instead of calling address 0.
  const bool ok = body && qz_fn_call_target<int32_t(void*, void*)>(body, qz_fn_sig_parse("ipp"))(
                              qz_g2h(first), qz_g2h(kSgxExecParams)) != 0;
  if (!ok) qz_guest_write32(kSgxExecResultWord, 0);
  // A body may return while the packet still holds clusters. They are released here, and the
  // destroy call leaves the state at kStateDestroyed.
  if (p->embeddedPacketState == kStateInUse || p->embeddedPacketState == kStatePending) {
    p->embeddedPacketState = kStateInUse;
    qzsg__sgxPacketDestroy(p->embeddedPacket);
  }
  qz_guest_write32(kSgxExecPipelineWord, 0);
  *sgx<SgxNodeBodyParams>(kSgxExecParams) = {0, 0};
  return qz_guest_read32(kSgxExecResultWord) == 1 ? pipeline : 0;
}

void* qzsg_SgxPipelineExecute(void* pipeline, void* object, int32_t heapReset) {
  // Translates between host pointers and guest addresses, with null and 0 standing for each other
  // in both directions.
  const GuestAddress done = sgx_pipeline_execute(pipeline ? qz_h2g(pipeline) : 0, object ? qz_h2g(object) : 0,
                                                 heapReset);
  return done ? qz_g2h(done) : nullptr;
}
QZ_HOSTFN(qzsg_SgxPipelineExecute, "pppi");

GuestAddress qzsg_SgxPacketCreate(GuestAddress node) {
  // Nothing is allocated: the packet is the one embedded in the pipeline being executed. The call
  // needs a running execution, since the word is 0 again once sgx_pipeline_execute ends.
  SgxPipeline* p = sgx<SgxPipeline>(qz_guest_read32(kSgxExecPipelineWord));
  p->embeddedPacketState = kStateInUse;
  give_maps(packet(p->embeddedPacket), sgx<SgxPipelineNode>(node));
  return p->embeddedPacket;
}

GuestAddress qzsg__sgxEmbeddedPacketBetweenNodes(GuestAddress pipeline, GuestAddress node, uint32_t output) {
  SgxPipeline* p = sgx<SgxPipeline>(pipeline);
  const SgxPipelineNode* n = sgx<SgxPipelineNode>(node);
  // Mend: an output index beyond the node's outputs counts as unconnected instead of reading past them.
  if (output >= n->numOutputs) return 0;
  const uint32_t to = qz_guest_read32(n->outputs + 4 * output);
  if (to == kSgxUnconnected) return 0;
  const GuestAddress target = p->nodes + to * sizeof(SgxPipelineNode);
  // Without a live packet there is nothing to hand over, and the caller only learns which node
  // comes next.
  if (p->embeddedPacketState == kStateNone || p->embeddedPacketState == kStateDestroyed) return target;
  SgxPacket* pk = packet(p->embeddedPacket);
  const uint32_t bit = 1u << (output & 31);
  // Word 0 holds the outputs through which each of the node's entries continues, so a set bit
  // saves the walk over the slots.
  if (!(qz_guest_read32(pk->slotsContinue) & bit)) {
    for (uint32_t s = pk->numClusters; s-- > 0;) {
      SgxCluster* c = sgx_packet_cluster(p->embeddedPacket, s);
      // Word s + 1 is the mask of slot s. Output 1 has bit 2, so a slot with mask 5, which
      // continues only through outputs 0 and 2, is emptied.
      if (!(qz_guest_read32(pk->slotsContinue + 4 * (s + 1)) & bit) && c->clusterRef) empty_slot(c);
    }
  }
  // The maps change only after the slots have been dropped, because the tests above read the masks
  // of the node being left.
  give_maps(pk, sgx<SgxPipelineNode>(target));
  p->embeddedPacketState = kStatePending;
  return target;
}

// Moves the clusters the destination requires from the source's packet into the destination's
// slots, then destroys the source packet with whatever was not moved. A requirement without a
// match or without data is passed over, and no failure is reported.
void qzsg__sgxEmbeddedPacketBetweenPipelines(GuestAddress source, GuestAddress destination) {
  SgxPipeline* src = sgx<SgxPipeline>(source);
  SgxPipeline* dst = sgx<SgxPipeline>(destination);
  if (src->embeddedPacketState < kStateInUse) return;
  const SgxPacket* from = packet(src->embeddedPacket);
  const SgxPipelineNode* first = sgx<SgxPipelineNode>(dst->nodes);
  for (uint32_t r = 0; r < dst->numInputRequirements; ++r) {
    const auto* req = sgx<SgxPipelineInputRequirement>(dst->inputRequirements + r * sizeof(SgxPipelineInputRequirement));
    SgxCluster* found = nullptr;
    for (uint32_t s = 0; s < from->numClusters && !found; ++s) {
      SgxCluster* c = sgx_packet_cluster(src->embeddedPacket, s);
      // Each pipeline has its own cluster records, so the match goes by the definition they name
      // and not by the record's address.
      if (c->clusterRef && sgx<SgxPipelineCluster>(c->clusterRef)->clusterDef == req->clusterDef) found = c;
    }
    if (!found || !found->data) continue;
    SgxCluster* into = sgx_packet_cluster(dst->embeddedPacket, req->slotIndex);
    *into = *found;
    // The copied reference names the source's record and is replaced by the one the destination's
    // first node has for this slot.
    into->clusterRef = qz_guest_read32(first->slotClusterRefs + 4 * req->slotIndex);
    found->data = 0;  // the data belongs to the destination now
  }
  // This comes after the moves: a moved cluster has no data left in the source, so emptying its
  // slot frees nothing.
  qzsg__sgxPacketDestroy(src->embeddedPacket);
  give_maps(packet(dst->embeddedPacket), first);
  dst->embeddedPacketState = kStatePending;
}

// Empties the slots in use and marks the state, but the packet's memory stays with the pipeline
// for the next run. A slot counts as in use when it has a cluster record.
void qzsg__sgxPacketDestroy(GuestAddress pk) {
  SgxPacket* p = packet(pk);
  sgx<SgxPipeline>(p->pipeline)->embeddedPacketState = kStateDestroyed;
  for (uint32_t s = 0; s < p->numClusters; ++s) {
    SgxCluster* c = sgx_packet_cluster(pk, s);
    if (c->clusterRef) empty_slot(c);
  }
  p->flags = 0;
}

GuestAddress qzsg_SgxClusterSetStride(GuestAddress c, uint32_t stride) {
  cluster(c)->stride = static_cast<uint16_t>(stride);
  return c;
}
GuestAddress qzsg_SgxClusterSetData(GuestAddress c, GuestAddress data, uint32_t stride, uint32_t count) {
  return set_data(c, data, stride, count, kSgxClusterValid);
}
GuestAddress qzsg_SgxClusterSetExternalData(GuestAddress c, GuestAddress data, uint32_t stride, uint32_t count) {
  return set_data(c, data, stride, count, kSgxClusterValid | kSgxClusterExternal);
}

// Replaces the data with a new block of count elements, none of them used yet. Owned data is
// released without being copied, so a caller that needs the old contents has to save them first.
GuestAddress qzsg_SgxClusterInitializeData(GuestAddress c, uint32_t count, uint32_t stride) {
  SgxCluster* cl = cluster(c);
  free_owned(cl);
  cl->data = cl->currentData = qzsg_SgxHeapAlloc(heap(), bytes_of(count, stride));
  cl->numAlloced = count;
  cl->numUsed = 0;
  cl->flags |= kSgxClusterValid;
  cl->stride = static_cast<uint16_t>(stride);
  return c;
}

// The size comes from the stored stride, which must be set beforehand. Shrinking cuts the used
// count, so 10 used elements resized to 4 leave 4, while growing leaves it unchanged.
GuestAddress qzsg_SgxClusterResizeData(GuestAddress c, uint32_t count) {
  SgxCluster* cl = cluster(c);
  cl->data = cl->currentData = SgxHeapRealloc(heap(), cl->data, bytes_of(count, cl->stride), 0);
  cl->flags |= kSgxClusterValid;
  if (cl->numUsed > count) cl->numUsed = count;
  cl->numAlloced = count;
  return c;
}

// The cluster record stays, so the slot remains attached to its cluster while its data and flags
// are gone. The result is 0 in each case.
GuestAddress qzsg_SgxClusterDestroyData(GuestAddress c) {
  SgxCluster* cl = cluster(c);
  free_owned(cl);
  cl->data = 0;
  cl->numAlloced = cl->numUsed = 0;
  cl->flags = 0;
  return 0;
}

GuestAddress qzsg_SgxClusterLockWrite(GuestAddress pk, uint32_t index, GuestAddress) {
  const SgxPacket* p = packet(pk);
  // The index counts the node's clusters of interest; the node's map turns it into a packet slot,
  // or into kSgxUnconnected when the cluster is not present there.
  const uint32_t slot = qz_guest_read32(p->inputToClusterSlot + 4 * index);
  if (slot == kSgxUnconnected) return 0;
  const GuestAddress c = pk + sizeof(SgxPacket) + slot * sizeof(SgxCluster);
  SgxCluster* cl = cluster(c);
  // A slot is attached to its cluster record on first use and takes its attributes from there;
  // later locks keep what has been set since.
  if (!cl->clusterRef) {
    cl->clusterRef = qz_guest_read32(p->slotClusterRefs + 4 * slot);
    cl->attributes = qzsg_SgxPipelineClusterGetCreationAttributes(cl->clusterRef);
  }
  const uint16_t was = cl->flags;
  cl->flags |= kSgxClusterModified;
  if ((was & kSgxClusterExternal) && !(was & kSgxClusterModifiable)) {
    // External data that may not be changed in place is copied into the heap first.
    const GuestAddress old = cl->data;
    // The used count is saved because initializing resets it to 0. With 100 elements allocated, 60
    // used and a stride of 12, the new block has 1200 bytes and 720 are copied.
    const uint32_t used = cl->numUsed;
    // The external flag and the data word are both cleared before initializing, which would
    // otherwise take the outside block for heap data and free it.
    cl->flags &= static_cast<uint16_t>(~kSgxClusterExternal);
    cl->data = 0;
    qzsg_SgxClusterInitializeData(c, cl->numAlloced, cl->stride);
    cl->numUsed = used;
    if (cl->data && old) std::memcpy(qz_g2h(cl->data), qz_g2h(old), bytes_of(used, cl->stride));
  }
  // Each lock puts the current position back to the start of the data, whether or not a copy was
  // made.
  cl->currentData = cl->data;
  return c;
}

void qzsg_SgxClusterUnlock(GuestAddress) {}

uint32_t qzsg_SgxClusterGetAttributes(GuestAddress c) { return c ? cluster(c)->attributes : 0xFFFFFFFFu; }
GuestAddress qzsg_SgxClusterSetAttributes(GuestAddress c, uint32_t attributes) {
  cluster(c)->attributes = attributes;
  return c;
}
uint32_t qzsg_SgxPipelineClusterGetCreationAttributes(GuestAddress c) {
  return c ? sgx<SgxPipelineCluster>(c)->creationAttributes : 0xFFFFFFFFu;
}
GuestAddress qzsg_SgxPipelineClusterSetCreationAttributes(GuestAddress c, uint32_t attributes) {
  sgx<SgxPipelineCluster>(c)->creationAttributes = attributes;
  return c;
}

// Passes the message to the node's handler and returns its answer. A null node gives 0xFFFFFFFF
// and a node without a handler gives 0, so a handler that answers 0 looks the same as none.
uint32_t qzsg_SgxPipelineNodeSendConfigMsg(GuestAddress node, uint32_t message, uint32_t value, GuestAddress pointer) {
  if (!node) return 0xFFFFFFFFu;
  const GuestAddress def = sgx<SgxPipelineNode>(node)->nodeDef;
  const GuestAddress handler = def ? sgx<SgxNodeDef>(def)->methods[kSgxConfigMsgHandler] : 0;
  if (!handler) return 0;
  return static_cast<uint32_t>(qz_fn_call_target<int32_t(void*, uint32_t, uint32_t, void*)>(
      handler, qz_fn_sig_parse("ipiip"))(qz_g2h(node), message, value, pointer ? qz_g2h(pointer) : nullptr));
}

GuestAddress qzsg_SgxPipelineNodeForAllConnectedOutputs(GuestAddress node, GuestAddress pipeline, GuestAddress callback,
                                                        GuestAddress data) {
  if (!node || !pipeline || !callback) return 0;
  const SgxPipeline* p = sgx<SgxPipeline>(pipeline);
  // The address must lie within this pipeline's node array, because the output words are indexes
  // into that array.
  if (node < p->nodes || node >= p->nodes + p->numNodes * sizeof(SgxPipelineNode)) return 0;
  const SgxPipelineNode* n = sgx<SgxPipelineNode>(node);
  auto* call = qz_fn_call_target<void*(void*, void*, void*)>(callback, qz_fn_sig_parse("pppp"));
  for (uint32_t o = 0; o < n->numOutputs; ++o) {
    const uint32_t to = qz_guest_read32(n->outputs + 4 * o);
    if (to >= p->numNodes) continue;
    // A null return from the callback ends the walk early; the node is still returned, so the
    // caller cannot tell the two endings apart.
    if (!call(qz_g2h(node), sgx_node(p->nodes, to), data ? qz_g2h(data) : nullptr)) break;
  }
  return node;
}

GuestAddress qzsg_SgxPipelineNodeGetPipelineCluster(GuestAddress node, uint32_t index) {
  if (!node) return 0;
  const SgxPipelineNode* n = sgx<SgxPipelineNode>(node);
  if (!n->nodeDef || index >= sgx<SgxNodeDef>(n->nodeDef)->numClustersOfInterest) return 0;
  // The path is the one qzsg_SgxClusterLockWrite takes, from index to slot to record, but through
  // the node's own tables, so no packet is needed.
  const uint32_t slot = qz_guest_read32(n->inputToClusterSlot + 4 * index);
  if (slot == kSgxUnconnected) return 0;
  return qz_guest_read32(n->slotClusterRefs + 4 * slot);
}

// A check of the debugging build that reads the nodes' private data and reports nothing.
void qzsg__sgPipelineCheckForTramplingOfNodePrivateSpace(GuestAddress) {}

// ---- Render-state vectors ----

void sgx_render_state_vector_fill_defaults(SgxRenderStateVector* v) {
  *v = {0x7, 2, 5, 6, 0, 1, 1, 2, 0xFFFFFFFFu, 0, 0xFFFFFFFFu};
}

// Copies the module's default into the vector given, not the other way round. Before the engine
// has started there is no default to copy, and only the module's own vector is accepted and filled
// with the built-in values.
GuestAddress qzsg_SgxRenderStateVectorSetDefaultRenderStateVector(GuestAddress vector) {
  if (!vector) {
    error(kSgErrNullPointer);
    return 0;
  }
  SgxRenderStateVector* v = sgx<SgxRenderStateVector>(vector);
  if (engine_started()) {
    *v = *module_default();
    return vector;
  }
  if (v != module_default()) {
    error(kSgErrPluginNotInit);
    return 0;
  }
  sgx_render_state_vector_fill_defaults(v);
  return vector;
}

GuestAddress qzsg_SgxRenderStateVectorGetDefaultRenderStateVector() {
  if (!engine_started()) {
    error(kSgErrPluginNotInit);
    return 0;
  }
  // This is the module's own vector and not a copy, so writing through the address changes what
  // later vectors start from.
  return qz_h2g(module_default());
}

// The vector belongs to the caller, who gives it back through qzsg_SgxRenderStateVectorDestroy.
GuestAddress qzsg_SgxRenderStateVectorCreate(int32_t fromDriver) {
  if (!engine_started()) {
    error(kSgErrPluginNotInit);
    return 0;
  }
  const GuestAddress v = sg_malloc_guest(sizeof(SgxRenderStateVector), kSgxHintRecord);
  if (!v) {
    error(kSgErrNoMemory);
    return 0;
  }
  if (fromDriver) qzsg_SgxRenderStateVectorLoadDriverState(v);
  else *sgx<SgxRenderStateVector>(v) = *module_default();
  return v;
}

GuestAddress qzsg_SgxRenderStateVectorLoadDriverState(GuestAddress vector) {
  if (!vector) {
    error(kSgErrNullPointer);
    return 0;
  }
  SgxRenderStateVector* v = sgx<SgxRenderStateVector>(vector);
  v->flags = 0;
  // Each pair holds a state number and the flag bit it controls. A bit is set only when the query
  // is answered with a nonzero value: states 5 and 8 on, with the others off, give 0x1 + 0x4 =
  // 0x5.
  static const uint32_t kFlagStates[4][2] = {{5, 0x1}, {6, 0x2}, {8, 0x4}, {12, 0x8}};
  for (const auto& [state, bit] : kFlagStates) {
    uint32_t on = 0;
    if (query_state(state, &on) && on) v->flags |= bit;
  }
  query_state(7, &v->shadeMode);
  query_state(10, &v->srcBlend);
  query_state(11, &v->destBlend);
  query_state(1, &v->textureRaster);
  // State 2 answers for both address directions at once; when it gives no answer, the two are
  // asked for separately.
  if (query_state(2, &v->addressModeU)) {
    v->addressModeV = v->addressModeU;
  } else {
    query_state(3, &v->addressModeU);
    query_state(4, &v->addressModeV);
  }
  query_state(9, &v->filterMode);
  query_state(13, &v->borderColor);
  query_state(16, &v->fogType);
  query_state(15, &v->fogColor);
  return vector;
}

void qzsg_SgxRenderStateVectorDestroy(GuestAddress vector) {
  if (!vector) {
    error(kSgErrNullPointer);
    return;
  }
  sg_free_guest(vector);
}
