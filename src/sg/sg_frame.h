// Frames: the nodes of the engine's transform hierarchy, their dirty marking, the dirty-frame
// list and its synchronisation (world matrices and the objects attached to frames).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin.h"

struct SgFrame {
  uint8_t type;
  uint8_t subType;
  uint8_t flags;
  uint8_t privateFlags;
  GuestAddress parent;
  GuestAddress dirtyNext;  // link in the dirty-frame list (a queued root only)
  GuestAddress dirtyPrev;
  SgMatrix modelling;
  SgMatrix ltm;
  GuestAddress objectsNext;  // head of the attached objects' links
  GuestAddress objectsPrev;
  GuestAddress child;
  GuestAddress next;
  GuestAddress root;
};
static_assert(sizeof(SgFrame) == 164 && offsetof(SgFrame, dirtyNext) == 8 && offsetof(SgFrame, modelling) == 16 &&
              offsetof(SgFrame, ltm) == 80 && offsetof(SgFrame, objectsNext) == 144 &&
              offsetof(SgFrame, child) == 152 && offsetof(SgFrame, next) == 156 && offsetof(SgFrame, root) == 160);

// The head of an object attached to a frame (cameras, lights, atomics).
struct SgObjectHasFrame {
  uint8_t type;
  uint8_t subType;
  uint8_t flags;
  uint8_t privateFlags;
  GuestAddress frame;
  GuestAddress linkNext;
  GuestAddress linkPrev;
  GuestAddress sync;  // (object) -> ignored, "pp"
};
static_assert(sizeof(SgObjectHasFrame) == 20 && offsetof(SgObjectHasFrame, linkNext) == 8);

// Private flag bits.
constexpr uint8_t kSgFrameRootLtm = 0x01;
constexpr uint8_t kSgFrameRootObjects = 0x02;
constexpr uint8_t kSgFrameSubtreeLtm = 0x04;
constexpr uint8_t kSgFrameSubtreeObjects = 0x08;
constexpr uint8_t kSgFrameStatic = 0x10;

constexpr GuestAddress kSgDirtyFrameList = 0x96012C;  // {next, previous} in the engine globals
constexpr GuestAddress kSgFrameRegistry = 0x77E670;
constexpr uint32_t kSgFrameRecordSize = sizeof(SgFrame);
// The module's words (its data offset, open count, free-list parameters) and the static record
// of its free list.
constexpr GuestAddress kSgFrameOffsetWord = 0x7CE900;
constexpr GuestAddress kSgFrameOpenCount = 0x7CE904;
constexpr GuestAddress kSgFrameEntriesPerBlock = 0x7CDD44;
constexpr GuestAddress kSgFrameBlocksAtOnce = 0x7CDD48;
constexpr GuestAddress kSgFrameFreeListRecord = 0x95DF60;
constexpr uint32_t kSgFrameHint = 0x3000E;
constexpr uint32_t kSgFrameListHint = 0x4000E;

// Module and plug-ins.
void* qzsg__sgFrameOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgFrameClose(void* instance, int32_t offset, int32_t size);
void qzsg_SgFrameSetFreeListCreateParams(int32_t blockSize, int32_t blocks);
int qzsg__sgFrameSetStaticPluginsSize(int32_t size);
int32_t qzsg_SgFrameGetPluginOffset(uint32_t id);
int qzsg_SgFrameValidatePlugins();

// Creation and destruction (qzsg_SgFrameCreate, qzsg_SgFrameDestroy: sg/sg.h).
void qzsg_func_003e9250(SgFrame* frame);  // initialises a frame record
int qzsg__sgFrameInit(SgFrame* frame);
int qzsg__sgFrameDeInit(SgFrame* frame);
int qzsg_SgFrameDestroyHierarchy(SgFrame* frame);

// Hierarchy.
SgFrame* qzsg_SgFrameAddChild(SgFrame* parent, SgFrame* child);
SgFrame* qzsg_SgFrameAddChildNoUpdate(SgFrame* parent, SgFrame* child);
void qzsg_sgSetHierarchyRoot(SgFrame* frame, SgFrame* root);
SgFrame* qzsg_SgFrameGetRoot(const SgFrame* frame);
GuestAddress qzsg_func_003e9750(GuestAddress frame);
using SgFrameCallBack = SgFrame* (*)(SgFrame* frame, void* data);
using SgObjectCallBack = void* (*)(void* object, void* data);
SgFrame* qzsg_SgFrameForAllChildren(SgFrame* frame, SgFrameCallBack callback, void* data);
SgFrame* qzsg_SgFrameForAllObjects(SgFrame* frame, SgObjectCallBack callback, void* data);
int32_t qzsg_SgFrameCount(const SgFrame* frame);

// Cloning.
SgFrame* qzsg_sgFrameCloneRecurse(SgFrame* source, SgFrame* root);
SgFrame* qzsg__sgFrameCloneAndLinkClones(SgFrame* root);
SgFrame* qzsg__sgFramePurgeClone(SgFrame* frame);
SgFrame* qzsg_SgFrameCloneHierarchy(SgFrame* frame);

// Transforms (qzsg_SgFrameTransform, qzsg_SgFrameSetIdentity, qzsg_SgFrameRotate: sg/sg.h, sg/sg_engine.h).
SgFrame* qzsg_SgFrameTranslate(SgFrame* frame, const SgV3d* v, int32_t combine);
SgFrame* qzsg_func_003e9d50(SgFrame* frame, const SgV3d* axis, float angle, int32_t combine);
SgFrame* qzsg_SgFrameScale(SgFrame* frame, const SgV3d* v, int32_t combine);
SgFrame* qzsg_SgFrameOrthoNormalize(SgFrame* frame);

// Dirty marking and synchronisation.
SgFrame* qzsg_SgFrameUpdateObjects(SgFrame* frame);
uint32_t qzsg_SgFrameDirty(const SgFrame* frame);
int qzsg__sgFrameSyncDirty();
void qzsg_FrameSyncHierarchy(SgFrame* root);
void qzsg_FrameSyncHierarchyRecurse(SgFrame* frame, uint32_t inherited);
void qzsg_FrameSyncHierarchyRecurseNoLTM(SgFrame* frame);
SgFrame* qzsg__sgFrameSyncHierarchyLTM(SgFrame* root);
SgFrame* func_004cf4c0(SgFrame* root);  // the game's entry
SgMatrix* qzsg_func_003ed960(void* frame);  // the world matrix as game code reads it
// A camera's begin-update and end-update callbacks called for its guest address; their result.
GuestAddress qzsg_func_003e8120(GuestAddress camera);
GuestAddress qzsg_func_003e8110(GuestAddress camera);
