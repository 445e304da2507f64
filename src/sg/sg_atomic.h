// Atomics: the drawable instance of one geometry under one frame, with its local and world
// bounding spheres, morph-target interpolator, render callback, pipeline and plug-in registry.
// Atomic records come from the clump module's atomic free list (sg/sg_clump.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_camera.h"
#include "sg/sg_geometry.h"
#include "sg/sg_plugin.h"

struct SgpInterpolator {
  int32_t flags;  // bit 0 instance dirty, bit 1 sphere dirty
  int16_t startMorphTarget;
  int16_t endMorphTarget;
  float time;
  float recipTime;
  float position;
};
static_assert(sizeof(SgpInterpolator) == 20);

struct SgpAtomic {
  uint8_t type;     // 1
  uint8_t subType;  // 0
  uint8_t flags;    // bit 2 render
  uint8_t privateFlags;  // bit 0 world bounding sphere dirty
  GuestAddress frame;
  GuestAddress frameLink[2];
  GuestAddress sync;      // (atomic) -> atomic, "pp"
  GuestAddress resEntry;  // instanced data
  GuestAddress geometry;
  SgSphere boundingSphere;
  SgSphere worldBoundingSphere;
  GuestAddress clump;
  GuestAddress inClumpLink[2];
  GuestAddress renderCallBack;  // (atomic) -> atomic or 0, "pp"
  SgpInterpolator interpolator;
  uint16_t renderFrame;
  uint16_t reserved;
  GuestAddress sectorList[2];  // head of the atomic's ties to world sectors
  GuestAddress pipeline;       // 0: the current default atomic pipeline
};
static_assert(sizeof(SgpAtomic) == 112 && offsetof(SgpAtomic, sync) == 16 && offsetof(SgpAtomic, resEntry) == 20 &&
              offsetof(SgpAtomic, geometry) == 24 && offsetof(SgpAtomic, boundingSphere) == 28 &&
              offsetof(SgpAtomic, worldBoundingSphere) == 44 && offsetof(SgpAtomic, clump) == 60 &&
              offsetof(SgpAtomic, inClumpLink) == 64 && offsetof(SgpAtomic, renderCallBack) == 72 &&
              offsetof(SgpAtomic, interpolator) == 76 && offsetof(SgpAtomic, renderFrame) == 96 &&
              offsetof(SgpAtomic, sectorList) == 100 && offsetof(SgpAtomic, pipeline) == 108);

constexpr uint8_t kSgpAtomicObjectType = 1;
constexpr uint8_t kSgpAtomicRender = 0x04;
constexpr uint8_t kSgpAtomicWorldBoundDirty = 0x01;
constexpr int32_t kSgpInterpolatorInstanceDirty = 1, kSgpInterpolatorSphereDirty = 2;
constexpr uint32_t kSgpAtomicHint = 0x30014;
constexpr uint32_t kSgChunkAtomic = 20;
constexpr GuestAddress kSgAtomicRegistry = 0x77DCE0;
// The world plug-in's error code of an atomic without a frame met by a clump clone.
constexpr int32_t kSgErrAtomicWithoutFrame = 5;

SgPluginRegistry* sg_atomic_registry();

// Life cycle.
SgpAtomic* qzsg_func_003c00e0();  // create
inline constexpr auto& func_00491880 = qzsg_func_003c00e0;  // its guest entry
int qzsg_func_003c02e0(SgpAtomic* atomic);  // destroy
SgpAtomic* qzsg_SgpAtomicClone(SgpAtomic* atomic);
SgpAtomic* qzsg_func_003c0210(SgpAtomic* atomic, SgpGeometry* geometry, int32_t flags);  // set geometry
inline constexpr auto& func_004919b0 = qzsg_func_003c0210;  // its guest entry
SgpAtomic* qzsg_SgpAtomicSetFrame(SgpAtomic* atomic, void* frame);
inline constexpr auto& qzsg_func_003c1b90 = qzsg_SgpAtomicSetFrame;

// Spheres.
SgpAtomic* qzsg_AtomicSync(SgpAtomic* atomic);
SgpAtomic* qzsg__sgpAtomicResyncInterpolatedSphere(SgpAtomic* atomic);
SgSphere* qzsg_SgpAtomicGetWorldBoundingSphere(SgpAtomic* atomic);
SgSphere* qzsg_func_003bfae0(SgpAtomic* atomic);
inline constexpr auto& func_004912b0 = qzsg_func_003bfae0;  // its guest entry

// Drawing.
SgpAtomic* qzsg_AtomicDefaultRenderCallBack(SgpAtomic* atomic);
int qzsg_SgpAtomicInstance(SgpAtomic* atomic);
int qzsg_func_003c1bd0(SgpAtomic* atomic);

// Plug-ins (callbacks are guest function addresses; both forms forward to the registry).
int32_t qzsg_SgpAtomicRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_SgpAtomicRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_SgpAtomicSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpAtomicSetStreamRightsCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_func_003c1ab0(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_func_003c1b10(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_func_003c1b40(uint32_t id, GuestAddress callback);
int32_t qzsg_func_003c1b60(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpAtomicGetPluginOffset(uint32_t id);
int32_t qzsg_func_003c1b80(uint32_t id);
int32_t qzsg_SgpAtomicValidatePlugins(const SgpAtomic* atomic);
void qzsg_SgpAtomicSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);

// ---- What atomics use of the pipelines, the default pipelines and the world (replaceable by tests) ----
struct SgAtomicServices {
  void* (*pipelineExecute)(void* pipeline, void* object, int32_t heapReset);
  void* (*defaultPipeline)();
  void* (*atomicGetWorld)(const SgpAtomic* atomic);
  int32_t (*nativeInstanceFree)(SgpGeometry* geometry);
};
SgAtomicServices& sg_atomic_services();

// Entries of other parts of the engine that atomics call.
void* qzsg_SgxPipelineExecute(void* pipeline, void* object, int32_t heapReset);
int32_t qzsg_func_003ce2e0(SgpGeometry* geometry);
