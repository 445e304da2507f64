// The pipeline module as an engine plug-in (open and close with its heap and free list), and the
// life of pipelines and of single nodes.
#include "sg/sg_pipeline.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"
#include "sg/sg_world.h"

namespace {

// The console executable's own values of these settings are not known here: a setting that
// game code left at 0 takes the module's default.
uint32_t setting(GuestAddress word, uint32_t fallback) {
  const uint32_t v = qz_guest_read32(word);
  return v ? v : fallback;
}

// The list is looked up through the plug-in block on each call, so this gives a usable list only
// between a successful open and the close.
SgFreeList* pipeline_free_list() { return qz_guest_ptr<SgFreeList>(sgx_globals()->pipelineFreeList); }

void call_node_method(GuestAddress fn, GuestAddress argument) {
  if (fn) qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(argument));
}

// Clearing both words after the free makes a second call on the same node harmless.
void free_init_data(SgxPipelineNode* n) {
  if (n->initializationData) sg_free_guest(n->initializationData);
  n->initializationData = 0;
  n->initializationDataSize = 0;
}

// Removes node i of a locked pipeline: the later nodes, their output arrays and sort data move
// down one place and the outputs that led to them follow.
void remove_locked_node(SgxPipeline* p, uint32_t i) {
  // The arrays are placed by the node limit, not by the nodes in use. With a limit of 32, the
  // outputs start 32 * 40 = 1280 bytes after the first node and the sort data 32 * 128 = 4096
  // bytes after that, at 5376.
  const uint32_t m = sgx_globals()->maxNodesPerPipeline;
  const GuestAddress outputs = p->nodes + m * sizeof(SgxPipelineNode);
  const GuestAddress sorts = outputs + m * kSgxOutputsPerNode * 4;
  for (uint32_t j = i + 1; j < p->numNodes; ++j) {
    // Going upwards matters: place j - 1 has already been emptied or belongs to the removed node,
    // so nothing still needed is overwritten.
    std::memmove(qz_g2h(outputs + (j - 1) * kSgxOutputsPerNode * 4), qz_g2h(outputs + j * kSgxOutputsPerNode * 4),
                 kSgxOutputsPerNode * 4);
    std::memmove(qz_g2h(sorts + (j - 1) * kSgxSortDataWords * 4), qz_g2h(sorts + j * kSgxSortDataWords * 4),
                 kSgxSortDataWords * 4);
    SgxPipelineNode* moved = sgx_node(p->nodes, j - 1);
    std::memmove(moved, sgx_node(p->nodes, j), sizeof(SgxPipelineNode));
    // The copied record still points at its former output array and sort data. Both moved down one
    // place, so the addresses drop by 128 and 12 bytes.
    moved->outputs -= kSgxOutputsPerNode * 4;
    moved->topSortData -= kSgxSortDataWords * 4;
  }
  // The count still includes the removed node, so the loop stops one short of it. Removing node 1
  // of four turns a target of 1 into unconnected and 3 into 2, while 0 stays.
  for (uint32_t k = 0; k + 1 < p->numNodes; ++k) {
    const SgxPipelineNode* n = sgx_node(p->nodes, k);
    for (uint32_t o = 0; o < n->numOutputs; ++o) {
      const GuestAddress w = n->outputs + 4 * o;
      const uint32_t target = qz_guest_read32(w);
      if (target == i) qz_guest_write32(w, kSgxUnconnected);
      else if (target != kSgxUnconnected && target > i) qz_guest_write32(w, target - 1);
    }
  }
  --p->numNodes;
}

}  // namespace

// Depends on the offset word that the plug-in's open stores, so that word must be set before any
// global is touched.
SgxPipelineModuleGlobals* sgx_globals() {
  return sgx<SgxPipelineModuleGlobals>(kSgEngineGlobals + qz_guest_read32(kSgRenderPipelineOffsetWord) +
                                       kSgxGlobalsInBlock);
}

// Both counts must be zero, since unlocked pipelines count in one and locked nodes in the other.
// On true the address is dead and the caller must drop it.
bool sgx_release_unused_definition(GuestAddress def) {
  const uint32_t* refs = sgx_locked_refs(def);
  if (!refs || sgx<SgxNodeDef>(def)->inputPipesCnt != 0 || *refs != 0) return false;
  sg_free_guest(def);
  return true;
}

// Fails with 0 when already open. The open flag is set last, and a failed free list gives the heap
// back, so a failed open leaves no heap behind.
int32_t qzsg__sgxPipelineOpen() {
  if (qz_guest_read32(kSgxPipelineOpenFlag)) return 0;
  const GuestAddress heap = qzsg_func_00415070(setting(kSgxHeapSizeSetting, kSgxDefaultHeapSize));
  if (!heap) return 0;
  qz_guest_write32(kSgxGlobalHeapWord, heap);
  const GuestAddress list = qzsg_func_003e1220(
      sizeof(SgxPipeline), static_cast<int32_t>(setting(kSgxPipelineEntriesPerBlock, kSgxDefaultEntriesPerBlock)), 4,
      static_cast<int32_t>(setting(kSgxPipelineBlocksAtOnce, kSgxDefaultBlocksAtOnce)), kSgxPipelineFreeListRecord,
      kSgxHintModule);
  if (!list) {
    qzsg_func_00414fd0(heap);
    qz_guest_write32(kSgxGlobalHeapWord, 0);
    return 0;
  }
  SgxPipelineModuleGlobals* g = sgx_globals();
  g->pipelineFreeList = list;
  // The setting is read here alone, so changing it later does not disturb the layout of pipelines
  // already locked.
  g->maxNodesPerPipeline = setting(kSgxMaxNodesSetting, kSgxDefaultMaxNodes);
  sgx_render_state_vector_fill_defaults(&g->defaultRenderStateVector);
  g->pointers[0] = g->pointers[1] = 0;
  qz_guest_write32(kSgxPipelineOpenFlag, 1);
  return 1;
}

int32_t qzsg__sgxPipelineClose() {
  if (qz_guest_read32(kSgxPipelineOpenFlag)) {
    // The list goes first, while the globals still hold its address.
    qzsg_SgFreeListDestroy(pipeline_free_list());
    sgx_globals()->pipelineFreeList = 0;
    qzsg_func_00414fd0(qz_guest_read32(kSgxGlobalHeapWord));
    qz_guest_write32(kSgxGlobalHeapWord, 0);
    qz_guest_write32(kSgxPipelineOpenFlag, 0);
  }
  return 1;
}

void* qzsg__sgRenderPipelineOpen(void* instance, int32_t offset, int32_t) {
  // Must precede the open below, which writes through the globals this offset locates.
  qz_guest_write32(kSgRenderPipelineOffsetWord, static_cast<uint32_t>(offset));
  return qzsg__sgxPipelineOpen() ? instance : nullptr;
}
QZ_HOSTFN(qzsg__sgRenderPipelineOpen, "ppii");

void* qzsg__sgRenderPipelineClose(void* instance, int32_t, int32_t) {
  qzsg__sgxPipelineClose();
  return instance;
}
QZ_HOSTFN(qzsg__sgRenderPipelineClose, "ppii");

// The pipeline module attaches nothing beyond its core plug-in.
int32_t qzsg__sgPipeAttach() { return 1; }

void qzsg__sgPipeInitForCamera(GuestAddress) {}

// Takes effect at the next open; a 0 in either argument selects the built-in default there.
void qzsg_SgxPipelineSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgxPipelineEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgxPipelineBlocksAtOnce, static_cast<uint32_t>(blocks));
}

GuestAddress qzsg_SgxPipelineCreate() {
  SgFreeList* list = pipeline_free_list();
  void* p = list ? sg_free_list_entry_alloc(list, kSgxHintRecord) : nullptr;
  if (!p) {
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return 0;
  }
  // All zero means an unlocked pipeline with no nodes and no super-block.
  std::memset(p, 0, sizeof(SgxPipeline));
  return qz_h2g(p);
}

void qzsg__sgxPipelineDestroy(GuestAddress pipeline) {
  if (!pipeline) return;
  SgxPipeline* p = sgx<SgxPipeline>(pipeline);
  // Taken beforehand because destroying a node lowers the pipeline's own count.
  const uint32_t n = p->numNodes;
  // A locked pipeline moves its later nodes down with each removal: the front goes n times.
  for (uint32_t i = 0; i < n; ++i)
    qzsg_PipelineNodeDestroy(p->nodes + (p->locked ? 0 : i * sizeof(SgxPipelineNode)), pipeline);
  p->nodes = 0;
  if (p->superBlock) sg_free_guest(p->superBlock);
  p->superBlock = 0;
  p->superBlockSize = 0;
  sg_free_list_entry_free(pipeline_free_list(), p);
}

GuestAddress qzsg_PipelineNodeDestroy(GuestAddress node, GuestAddress pipeline) {
  SgxPipelineNode* n = sgx<SgxPipelineNode>(node);
  SgxPipeline* p = sgx<SgxPipeline>(pipeline);
  const GuestAddress def = n->nodeDef;
  SgxNodeDef* d = def ? sgx<SgxNodeDef>(def) : nullptr;
  if (!p->locked) {
    if (d) {
      // The node's term runs first, while its definition and initialisation data still exist. The
      // definition's own term follows when its last input pipe goes, and after that an editable
      // one may be freed.
      call_node_method(d->methods[kSgxPipelineNodeTerm], node);
      if (--d->inputPipesCnt == 0) {
        call_node_method(d->methods[kSgxNodeTerm], def);
        if (sgx_release_unused_definition(def)) n->nodeDef = 0;
      }
    }
    free_init_data(n);
    // An unlocked node is blanked in place, so the other nodes keep their addresses and indices.
    std::memset(n, 0, sizeof *n);
    --p->numNodes;
    return node;
  }
  free_init_data(n);
  // Locked nodes do not count towards input pipes and were never initialised: no term runs.
  if (uint32_t* refs = sgx_locked_refs(def)) {
    // The test keeps a count already at 0 from wrapping to the largest value.
    if (*refs) --*refs;
    if (sgx_release_unused_definition(def)) n->nodeDef = 0;
  }
  // The byte distance gives the index: 80 bytes past the first record is node 2. Afterwards the
  // returned address holds the node that followed, if there was one.
  remove_locked_node(p, static_cast<uint32_t>((node - p->nodes) / sizeof(SgxPipelineNode)));
  return node;
}
