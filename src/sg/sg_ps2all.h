// The console object and material pipelines (one node each): the object node hands the whole
// object to GL drawing; the material node only keeps its set-up records, as no material pipeline
// is ever executed. Both definitions, the template builds and the default atomic pipeline.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- The object node (PS2All) ----
// Private record of the object node, filled at unlock.
struct SgPs2AllPrivate {
  uint8_t settings[14];      // console transfer set-up bytes
  uint8_t pad[2];
  GuestAddress objectSetUp;  // word 4: "ipp" (pipe data, matrix word)
  GuestAddress objectFinalize;
  GuestAddress groupMaterialPipeline;
  uint32_t bufferBase;       // word 7: 976
  uint32_t blockSize;        // word 8: 32
  GuestAddress transferHeader;  // word 9: first 16-byte boundary at or after record + 40
};
static_assert(sizeof(SgPs2AllPrivate) == 40 && offsetof(SgPs2AllPrivate, objectSetUp) == 16 &&
              offsetof(SgPs2AllPrivate, transferHeader) == 36);
constexpr uint32_t kSgPs2AllPrivateSize = 40 + 12 + 32;  // the record, alignment slack, the header

// What the object node hands objects to (GL drawing; replaceable by tests).
struct SgPs2AllServices {
  int (*draw)(void* object);
};
SgPs2AllServices& sg_ps2all_services();

int32_t qzsg_func_003cf140(void* node, void* params);  // body: the hand-over
int32_t qzsg_func_003cf610(void* pipeData);             // the same from a pipe-data record
int32_t qzsg_func_003cf070(void* node);                 // pipeline-node init
// Callback type 1 object set-up (null refused), 2 object finalize (null clears).
GuestAddress qzsg_func_003cf9b0(GuestAddress node, int32_t type, GuestAddress callback);
GuestAddress qzsg_func_003cfa30(GuestAddress node, GuestAddress materialPipeline);
GuestAddress qzsg_func_003cfa70();  // the object node's definition
// Builds an object pipeline from a five-word template; 0 when a step fails.
GuestAddress qzsg_func_0039bdf0(GuestAddress objectTemplate);
// World device open step: registry pipe 0x1002 becomes the default atomic pipeline; 1.
int qzsg_func_003d4ea0();

// ---- The material node (PS2AllMat) ----
constexpr GuestAddress kSgPs2AllMatCodeArray = 0x77F130;  // the engine's built-in code array
constexpr uint32_t kSgPs2AllMatCodeArrayLength = 32;
// Private record: callbacks 1..5, the console buffer value, the code array and its length ...
// word 202 a console constant.
constexpr uint32_t kSgPs2AllMatPrivateWords = 203;
constexpr uint32_t kSgPs2AllMatInitDataSize = 64;
// The attribute-set name that the node's standard clusters must carry.
extern const char kSgPs2AllMatAttributeSet[];

int32_t qzsg_func_003d30b0(void* node);  // pipeline-node init
GuestAddress qz_ps2allmat_new_initdata(GuestAddress node);
GuestAddress qzsg_func_003d3130(GuestAddress node, GuestAddress clusterDef, uint32_t type);
GuestAddress qzsg_func_003d3460(GuestAddress node, int32_t stride, int32_t vertices, int32_t triangles);
GuestAddress qzsg_func_003d35f0(GuestAddress node, int32_t stride, int32_t vertices, int32_t lines);
GuestAddress qzsg_func_003d3780(GuestAddress node, int32_t stride, int32_t points);
GuestAddress qzsg_func_003d38e0(GuestAddress node, uint32_t value);
GuestAddress qzsg_func_003d3920(GuestAddress node, GuestAddress codeArray, uint32_t length);
GuestAddress qzsg_func_003d39a0(GuestAddress node, int32_t type, GuestAddress callback);
GuestAddress qzsg_func_003d3a80();  // the material node's definition
// Builds a material pipeline from a 33-word template; 0 when a step fails.
GuestAddress qzsg_func_0039bbd0(GuestAddress materialTemplate);

// ---- Console callbacks that nothing runs while drawing ----
// Material instance callback: the console's instancing routine (a stopping stub).
int32_t qzsg_SgpMeshPS2AllInstanceCallBack(void* pipeData);
int32_t qzsg_SgIm3DPS2AllResEntryAllocCallBack(void* pipeData);
int32_t qzsg_func_003d22f0(void* pipeData);
int32_t qzsg_func_003d2710();
int32_t qzsg_func_003d3120();

// A node definition of one node without clusters or outputs, made in the port area: its name,
// body ("ipp"), pipeline-node init ("ip") and private data size. 0 when memory runs out.
GuestAddress sg_ps2_node_definition(const char* name, GuestAddress body, GuestAddress nodeInit, uint32_t privateSize);

// One node of the definition in a fresh pipeline, unlocked; `configure` runs on the locked node.
// The pipeline, or 0 after destroying what was made when a step fails.
GuestAddress sg_ps2_single_node_pipeline(GuestAddress def, uint32_t pluginId, uint32_t pluginData,
                                         void (*configure)(GuestAddress node, GuestAddress tmpl),
                                         GuestAddress tmpl);
