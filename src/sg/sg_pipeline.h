// The engine's pipeline machinery: pipelines of nodes that run node definitions' bodies over an
// object, the packet of clusters passed from node to node, the pipeline heap that holds cluster
// data, render-state vectors, and the queries and definition clones of single nodes. Every record
// lives in guest memory and links by guest addresses; method words are guest functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- Records ----
constexpr uint32_t kSgxUnconnected = 0xFFFFFFFFu;  // an output that leads nowhere, an absent slot
constexpr uint32_t kSgxOutputsPerNode = 32;         // room of a node's output array in the locked form
constexpr uint32_t kSgxSortDataWords = 3;

struct SgxPipeline {
  uint32_t locked;
  uint32_t numNodes;
  GuestAddress nodes;
  uint32_t packetNumClusterSlots;
  uint32_t embeddedPacketState;  // 0 none yet, 1 destroyed, 2 in use, 3 pending
  GuestAddress embeddedPacket;
  uint32_t numInputRequirements;
  GuestAddress inputRequirements;
  GuestAddress superBlock;
  uint32_t superBlockSize;
  uint32_t entryPoint;
  uint32_t pluginId;
  uint32_t pluginData;
};
static_assert(sizeof(SgxPipeline) == 52 && offsetof(SgxPipeline, embeddedPacket) == 20 &&
              offsetof(SgxPipeline, pluginId) == 44 && offsetof(SgxPipeline, pluginData) == 48);

struct SgxPipelineNode {
  GuestAddress nodeDef;
  uint32_t numOutputs;
  GuestAddress outputs;                // one node index per output
  GuestAddress slotClusterRefs;        // one SgxPipelineCluster address per packet slot
  GuestAddress slotsContinueLocation;  // word 0 all clusters, word s+1 slot s: bit o per output
  GuestAddress privateData;
  GuestAddress inputToClusterSlot;     // per cluster of interest: its slot, or kSgxUnconnected
  GuestAddress topSortData;
  GuestAddress initializationData;
  uint32_t initializationDataSize;
};
static_assert(sizeof(SgxPipelineNode) == 40 && offsetof(SgxPipelineNode, initializationData) == 32);

enum SgxNodeMethod : uint32_t {
  kSgxNodeBody = 0,          // "ipp": node, body params
  kSgxNodeInit = 1,          // "ip": definition
  kSgxNodeTerm = 2,          // "ip": definition
  kSgxPipelineNodeInit = 3,  // "ip": node
  kSgxPipelineNodeTerm = 4,  // "ip": node
  kSgxPipelineNodeConfig = 5,
  kSgxConfigMsgHandler = 6,  // "ipiip": node, message, integer, pointer
  kSgxNodeMethods = 7
};

struct SgxClusterInterest {
  GuestAddress clusterDef;
  uint32_t presence;
  uint32_t further;
};
static_assert(sizeof(SgxClusterInterest) == 12);

struct SgxNodeOutputSpec {
  GuestAddress name;
  GuestAddress validity;  // one word per cluster of interest
  uint32_t allOtherClusters;
};
static_assert(sizeof(SgxNodeOutputSpec) == 12);

struct SgxNodeDef {
  GuestAddress name;
  GuestAddress methods[kSgxNodeMethods];
  uint32_t numClustersOfInterest;
  GuestAddress clustersOfInterest;
  GuestAddress inputRequirements;
  uint32_t numOutputs;
  GuestAddress outputs;
  uint32_t pvtDataSize;
  uint32_t editable;
  uint32_t inputPipesCnt;
};
static_assert(sizeof(SgxNodeDef) == 64 && offsetof(SgxNodeDef, numClustersOfInterest) == 32 &&
              offsetof(SgxNodeDef, editable) == 56);

// A cloned (editable) definition carries one word more behind the record: the locked nodes that
// name it. Static definitions have no such word and are never freed.
// Mend: without it a clone shared by two locked nodes was freed while the other still named it.
struct SgxEditableNodeDef {
  SgxNodeDef def;
  uint32_t lockedRefs;
};
static_assert(sizeof(SgxEditableNodeDef) == 68);

struct SgxPipelineCluster {
  GuestAddress clusterDef;
  uint32_t creationAttributes;
};
static_assert(sizeof(SgxPipelineCluster) == 8);

struct SgxPipelineInputRequirement {
  GuestAddress clusterDef;
  uint32_t requirement;
  uint32_t slotIndex;
};
static_assert(sizeof(SgxPipelineInputRequirement) == 12);

enum SgxClusterFlag : uint16_t { kSgxClusterValid = 0x1, kSgxClusterExternal = 0x2, kSgxClusterModifiable = 0x4,
                                 kSgxClusterModified = 0x8 };
struct SgxCluster {
  uint16_t flags;
  uint16_t stride;
  GuestAddress data;
  GuestAddress currentData;
  uint32_t numAlloced;
  uint32_t numUsed;
  GuestAddress clusterRef;
  uint32_t attributes;
};
static_assert(sizeof(SgxCluster) == 28 && offsetof(SgxCluster, clusterRef) == 20);

struct SgxPacket {
  uint16_t flags;
  uint16_t numClusters;
  GuestAddress pipeline;
  GuestAddress inputToClusterSlot;
  GuestAddress slotsContinue;
  GuestAddress slotClusterRefs;
  // one SgxCluster per slot follows
};
static_assert(sizeof(SgxPacket) == 20);

struct SgxRenderStateVector {
  uint32_t flags;  // 0x1 texture perspective, 0x2 z-test, 0x4 z-write, 0x8 vertex alpha
  uint32_t shadeMode;
  uint32_t srcBlend;
  uint32_t destBlend;
  GuestAddress textureRaster;
  uint32_t addressModeU;
  uint32_t addressModeV;
  uint32_t filterMode;
  uint32_t borderColor;
  uint32_t fogType;
  uint32_t fogColor;
};
static_assert(sizeof(SgxRenderStateVector) == 44);

struct SgxNodeBodyParams {
  GuestAddress data;
  GuestAddress heap;
};

// The module's globals behind the nine default-pipeline words of the world module at the start
// of the render-pipeline plug-in's block.
constexpr uint32_t kSgxGlobalsInBlock = 36;
struct SgxPipelineModuleGlobals {
  GuestAddress pipelineFreeList;
  SgxRenderStateVector defaultRenderStateVector;
  GuestAddress pointers[2];
  uint32_t maxNodesPerPipeline;
};
static_assert(sizeof(SgxPipelineModuleGlobals) == 60 && kSgxGlobalsInBlock + sizeof(SgxPipelineModuleGlobals) == 96);

// ---- Module words ----
constexpr GuestAddress kSgxPipelineOpenFlag = 0x7CE9F4;
constexpr GuestAddress kSgxGlobalHeapWord = 0x7CE9F8;
constexpr GuestAddress kSgxExecPipelineWord = 0x7CE9A8;  // execution context: current pipeline,
constexpr GuestAddress kSgxExecResultWord = 0x7CE9AC;    // result, and the body parameters
constexpr GuestAddress kSgxExecParams = 0x7CE9B0;
constexpr GuestAddress kSgxPipelineFreeListRecord = 0x95E2C0;
// Settings read at open; a word still 0 there gives the built-in default below.
constexpr GuestAddress kSgxHeapSizeSetting = 0x7CE998;
constexpr GuestAddress kSgxMaxNodesSetting = 0x7CE99C;
constexpr GuestAddress kSgxPipelineEntriesPerBlock = 0x7CE9A0;
constexpr GuestAddress kSgxPipelineBlocksAtOnce = 0x7CE9A4;
constexpr uint32_t kSgxDefaultHeapSize = 16384;
constexpr uint32_t kSgxDefaultMaxNodes = 32;
constexpr uint32_t kSgxDefaultEntriesPerBlock = 16;
constexpr uint32_t kSgxDefaultBlocksAtOnce = 1;

constexpr uint32_t kSgxHintRecord = 0x30409;
constexpr uint32_t kSgxHintModule = 0x40409;
constexpr uint32_t kSgxHintSuperBlock = 0x1040409;
constexpr uint32_t kSgxHintEntryTable = 0x1030409;
constexpr int32_t kSgErrPluginNotInit = static_cast<int32_t>(0x80000018u);

template <class T>
inline T* sgx(GuestAddress a) {
  return qz_guest_ptr<T>(a);
}
SgxPipelineModuleGlobals* sgx_globals();
inline SgxPipelineNode* sgx_node(GuestAddress pipelineNodes, uint32_t i) {
  return sgx<SgxPipelineNode>(pipelineNodes + i * sizeof(SgxPipelineNode));
}
inline SgxCluster* sgx_packet_cluster(GuestAddress packet, uint32_t slot) {
  return sgx<SgxCluster>(packet + sizeof(SgxPacket) + slot * sizeof(SgxCluster));
}
// The locked-node count of an editable definition, null for a static one.
inline uint32_t* sgx_locked_refs(GuestAddress def) {
  return def && sgx<SgxNodeDef>(def)->editable ? &sgx<SgxEditableNodeDef>(def)->lockedRefs : nullptr;
}
// Frees an editable definition that no node counts any more; true when it went.
bool sgx_release_unused_definition(GuestAddress def);

// ---- Pipeline heap ----
struct SgxHeap {
  uint32_t superBlockSize;
  GuestAddress superBlocks;
  GuestAddress firstBlock;
  GuestAddress freeEntries;
  uint32_t entriesAlloced;
  uint32_t entriesUsed;
  uint32_t dirty;
};
static_assert(sizeof(SgxHeap) == 28 && offsetof(SgxHeap, freeEntries) == 12 && offsetof(SgxHeap, entriesUsed) == 20);
struct SgxHeapBlockHeader {
  GuestAddress prev;
  GuestAddress next;
  uint32_t size;
  GuestAddress freeEntry;
  uint32_t spare[4];
};
static_assert(sizeof(SgxHeapBlockHeader) == 32);
struct SgxHeapFreeEntry {
  uint32_t size;
  GuestAddress block;
};
struct SgxHeapSuperBlock {
  GuestAddress start;
  uint32_t size;
  GuestAddress next;
};
constexpr uint32_t kSgxHeapLargestRequest = 0x80000000u;

GuestAddress qzsg_func_00415070(uint32_t size);                                  // heap create
void qzsg_func_00414fd0(GuestAddress heap);                                      // heap destroy
int32_t qzsg_func_00414ef0(GuestAddress heap);                                   // heap reset
GuestAddress qzsg_SgxHeapAlloc(GuestAddress heap, uint32_t size);
void qzsg_SgxHeapFree(GuestAddress heap, GuestAddress payload);
GuestAddress qzsg_func_00414a30(GuestAddress heap, uint32_t size);               // add super-block
int32_t qzsg_func_00414930(GuestAddress sb, GuestAddress before, GuestAddress heap);  // initialise super-block
GuestAddress qzsg_func_00414b50(GuestAddress heap, GuestAddress entry, uint32_t size);  // take block
GuestAddress qzsg_func_00414820(GuestAddress heap);                              // new free entry
GuestAddress qzsg_SgxHeapGetGlobalHeap();

// ---- Module, pipelines and nodes ----
int32_t qzsg__sgxPipelineOpen();
int32_t qzsg__sgxPipelineClose();
void qzsg_SgxPipelineSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
void qzsg__sgPipeInitForCamera(GuestAddress camera);
GuestAddress qzsg_SgxPipelineCreate();
void qzsg__sgxPipelineDestroy(GuestAddress pipeline);
GuestAddress qzsg_PipelineNodeDestroy(GuestAddress node, GuestAddress pipeline);

// ---- Execution, packets and clusters ----
// (qzsg_SgxPipelineExecute is declared with the atomics' services in sg/sg_atomic.h.)
GuestAddress sgx_pipeline_execute(GuestAddress pipeline, GuestAddress data, int32_t heapReset);
GuestAddress qzsg_SgxPacketCreate(GuestAddress node);
GuestAddress qzsg__sgxEmbeddedPacketBetweenNodes(GuestAddress pipeline, GuestAddress node, uint32_t output);
void qzsg__sgxEmbeddedPacketBetweenPipelines(GuestAddress source, GuestAddress destination);
void qzsg__sgxPacketDestroy(GuestAddress packet);
GuestAddress qzsg_SgxClusterSetStride(GuestAddress cluster, uint32_t stride);
GuestAddress qzsg_SgxClusterSetExternalData(GuestAddress cluster, GuestAddress data, uint32_t stride, uint32_t count);
GuestAddress qzsg_SgxClusterSetData(GuestAddress cluster, GuestAddress data, uint32_t stride, uint32_t count);
GuestAddress qzsg_SgxClusterInitializeData(GuestAddress cluster, uint32_t count, uint32_t stride);
GuestAddress qzsg_SgxClusterResizeData(GuestAddress cluster, uint32_t count);
GuestAddress qzsg_SgxClusterDestroyData(GuestAddress cluster);
GuestAddress qzsg_SgxClusterLockWrite(GuestAddress packet, uint32_t index, GuestAddress node);
void qzsg_SgxClusterUnlock(GuestAddress cluster);
uint32_t qzsg_SgxClusterGetAttributes(GuestAddress cluster);
GuestAddress qzsg_SgxClusterSetAttributes(GuestAddress cluster, uint32_t attributes);
uint32_t qzsg_SgxPipelineClusterGetCreationAttributes(GuestAddress cluster);
GuestAddress qzsg_SgxPipelineClusterSetCreationAttributes(GuestAddress cluster, uint32_t attributes);
uint32_t qzsg_SgxPipelineNodeSendConfigMsg(GuestAddress node, uint32_t message, uint32_t value, GuestAddress pointer);
// callback (node, target node, user data) -> node or null, "pppp"
GuestAddress qzsg_SgxPipelineNodeForAllConnectedOutputs(GuestAddress node, GuestAddress pipeline, GuestAddress callback,
                                                        GuestAddress data);
GuestAddress qzsg_SgxPipelineNodeGetPipelineCluster(GuestAddress node, uint32_t index);
void qzsg__sgPipelineCheckForTramplingOfNodePrivateSpace(GuestAddress pipeline);
GuestAddress qzsg_SgxRenderStateVectorSetDefaultRenderStateVector(GuestAddress vector);
GuestAddress qzsg_SgxRenderStateVectorGetDefaultRenderStateVector();
GuestAddress qzsg_SgxRenderStateVectorCreate(int32_t fromDriver);
GuestAddress qzsg_SgxRenderStateVectorLoadDriverState(GuestAddress vector);
void qzsg_SgxRenderStateVectorDestroy(GuestAddress vector);
void sgx_render_state_vector_fill_defaults(SgxRenderStateVector* v);

// ---- Node queries, definition clones and initialisation data ----
GuestAddress qzsg_SgxPipelineNodeFindOutputByName(GuestAddress node, const char* name);
GuestAddress qzsg_SgxPipelineNodeFindOutputByIndex(GuestAddress node, uint32_t index);
GuestAddress qzsg_SgxPipelineNodeFindInput(GuestAddress node);
GuestAddress qzsg_SgxPipelineNodeCloneDefinition(GuestAddress node, GuestAddress extraCluster);
GuestAddress _NodeClone(GuestAddress node, GuestAddress extraCluster);
GuestAddress qzsg_SgxPipelineNodeRequestCluster(GuestAddress pipeline, GuestAddress node, GuestAddress clusterDef);
GuestAddress qzsg_SgxPipelineNodeReplaceCluster(GuestAddress pipeline, GuestAddress node, GuestAddress oldCluster,
                                               GuestAddress newCluster);
GuestAddress qzsg_SgxPipelineNodeCreateInitData(GuestAddress node, uint32_t size);
GuestAddress qzsg_SgxPipelineNodeGetInitData(GuestAddress node);

// ---- Locked pipelines and editing ----
// The locked form's super-block: M node records, M output arrays of 32 words, M sort-data records.
constexpr uint32_t kSgxLockedBytesPerNode = sizeof(SgxPipelineNode) + 4 * kSgxOutputsPerNode + 4 * kSgxSortDataWords;
constexpr uint32_t kSgxHintScratch = 0x10409;
constexpr int32_t kSgxErrNotLocked = 52;
constexpr int32_t kSgxErrTooManyNodes = 42;
constexpr int32_t kSgxErrTooManyOutputs = 41;
constexpr int32_t kSgxErrTooManyClusters = 40;
constexpr int32_t kSgxErrBadEntry = 36;
constexpr int32_t kSgxErrNoInput = 34;
constexpr int32_t kSgxErrCycle = 28;
constexpr int32_t kSgxErrChaseNoMemory = 32;
constexpr int32_t kSgxErrNullCluster = 31;
constexpr int32_t kSgxErrDuplicateCluster = 30;
constexpr int32_t kSgxErrRequirementDropped = 29;

struct SgxSortData {
  uint32_t inputCount;
  uint32_t inputsVisited;
  GuestAddress reqList;
};
static_assert(sizeof(SgxSortData) == 12);

GuestAddress qzsg_SgxPipelineLock(GuestAddress pipeline);
inline constexpr auto& qzsg_func_00412ca0 = qzsg_SgxPipelineLock;
// The definitions come as a host-side array ended by a 0 entry (the guest's variable argument
// list, gathered by the caller).
GuestAddress qzsg_SgxLockedPipeAddFragment(GuestAddress pipeline, GuestAddress indexOut, const GuestAddress* defs);
inline constexpr auto& qzsg_func_00412fb0 = qzsg_SgxLockedPipeAddFragment;
GuestAddress qzsg_SgxLockedPipeAddPath(GuestAddress pipeline, GuestAddress output, GuestAddress destination);
GuestAddress qzsg_SgxLockedPipeDeletePath(GuestAddress pipeline, GuestAddress output, GuestAddress destination);
GuestAddress qzsg_SgxLockedPipeReplaceNode(GuestAddress pipeline, GuestAddress node, GuestAddress def);
GuestAddress qzsg_SgxLockedPipeDeleteNode(GuestAddress pipeline, GuestAddress node);
GuestAddress qzsg_SgxLockedPipeSetEntryPoint(GuestAddress pipeline, GuestAddress node);
GuestAddress qzsg_SgxLockedPipeGetEntryPoint(GuestAddress pipeline);
int32_t qzsg__NodeCreate(GuestAddress pipeline, GuestAddress node, GuestAddress def);
int32_t qzsg_LockPipelineExpandData(GuestAddress destination, GuestAddress source);
int32_t qzsg_ReallocAndFixupSuperBlock(GuestAddress pipeline, uint32_t size);
// The index of a node record among the pipeline's first node-count records, or kSgxUnconnected.
uint32_t sgx_node_index(GuestAddress pipeline, GuestAddress node);
bool sgx_names_equal(GuestAddress a, const char* b);

// ---- Unlock and topological sort ----
GuestAddress qzsg_SgxLockedPipeUnlock(GuestAddress pipeline);
inline constexpr auto& qzsg_func_004125e0 = qzsg_SgxLockedPipeUnlock;
GuestAddress qzsg_PipelineUnlockTopSort(GuestAddress pipeline);
void qzsg_PipelineTallyInputs(GuestAddress pipeline);
struct SgxSortState {
  GuestAddress pipeline;
  uint32_t next;
};
void func_00411fd0(SgxSortState* state, uint32_t node);  // visit

// ---- Cluster dependency chase ----
struct SgxReqList {
  uint32_t count;
  uint32_t capacity;
  uint32_t slotMask;
  GuestAddress entries;
  GuestAddress node;
};
static_assert(sizeof(SgxReqList) == 20);
struct SgxReqEntry {
  GuestAddress cluster;
  uint32_t requirement;
  uint32_t pathCount;
  GuestAddress cls;
  GuestAddress nextMember;
  GuestAddress list;
  uint32_t outputMask;
  uint32_t slot;
  GuestAddress requester;
};
static_assert(sizeof(SgxReqEntry) == 36);
struct SgxReqClass {
  GuestAddress firstMember;
  GuestAddress nextMerged;
  GuestAddress nextClass;
  GuestAddress parent;
};
static_assert(sizeof(SgxReqClass) == 16);

// The chase's two cursors into the super-block being unlocked.
void sgx_chase_set_cursors(GuestAddress bottom, GuestAddress top);
GuestAddress sgx_chase_bottom();
int32_t qzsg__sgxChaseDependencies(GuestAddress pipeline);
uint32_t qzsg_PipelineCalcNumUniqueClusters(GuestAddress pipeline);
int32_t qzsg_func_00413700(GuestAddress pipeline);                     // requirement lists
int32_t qzsg_func_00413b80(GuestAddress pipeline);                     // carried clusters, output masks
int32_t qzsg_func_00413e50(GuestAddress pipeline, GuestAddress head);  // classes
int32_t qzsg_func_004140f0(GuestAddress pipeline, GuestAddress head);  // slot numbers
int32_t qzsg_func_004143f0(GuestAddress pipeline, GuestAddress head);  // tables
int32_t qzsg_func_004142b0(GuestAddress pipeline);                     // input requirements
void qzsg_func_00413640(GuestAddress head, GuestAddress a, GuestAddress b);  // merges b's class into a's
GuestAddress _ReqAddEntry(GuestAddress list, GuestAddress cluster, uint32_t requirement, uint32_t paths,
                          GuestAddress requester);
void _PropDownElimPath(GuestAddress pipeline, GuestAddress node, GuestAddress cluster);
uint32_t _EnumPipelineClusters(GuestAddress head, void (*callback)(GuestAddress, uint32_t, GuestAddress*),
                               GuestAddress* data);
void _MyEnumPipelineClustersCallBack(GuestAddress cluster, uint32_t index, GuestAddress* first);
GuestAddress qzsg_StalacTiteAlloc(uint32_t size);
GuestAddress qzsg_StalacMiteAlloc(uint32_t size);
void qzsg__rx_sgxRadixExchangeSort(GuestAddress array, uint32_t count, uint32_t size, uint32_t keyOffset, uint32_t low,
                                   uint32_t high);
void qzsg__sgxSelectionSort(GuestAddress array, uint32_t count, uint32_t size, uint32_t keyOffset, uint32_t low,
                            uint32_t high);

// ---- Clone, debug-node insertion and node lookup ----
GuestAddress qzsg_SgxPipelineFindNodeByName(GuestAddress pipeline, const char* name, GuestAddress start,
                                            GuestAddress indexOut);
GuestAddress qzsg_SgxPipelineFindNodeByIndex(GuestAddress pipeline, uint32_t index);
GuestAddress qzsg_SgxPipelineClone(GuestAddress pipeline);
GuestAddress qzsg_SgxPipelineInsertDebugNode(GuestAddress pipeline, GuestAddress before, GuestAddress after,
                                             GuestAddress def);
