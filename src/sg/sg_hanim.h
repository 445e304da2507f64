// Hierarchical animation: bone hierarchies held by a skeleton's root frame extension (plug-in
// 286), the standard bone keyframe scheme (id 1) with the console-exact slerp, and the per-frame
// matrix update.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"
#include "sg/sg_stream.h"

constexpr uint32_t kSgHAnimPluginId = 286;
constexpr uint32_t kSgHAnimHint = 0x3011E;
constexpr uint32_t kSgHAnimListHint = 0x4011E;
constexpr uint32_t kSgHAnimVersion = 0x100;
// The module's engine words: the frame extension's offset, the hierarchy free list and its
// entries-per-block and pre-allocation counts.
constexpr GuestAddress kSgHAnimFrameOffsetWord = 0x95FE08;
constexpr GuestAddress kSgHAnimFreeListWord = 0x95FE0C;
constexpr GuestAddress kSgHAnimEntriesPerBlock = 0x95FE10;
constexpr GuestAddress kSgHAnimBlocksAtOnce = 0x95FE14;
// The standard scheme's record as the plug-in's open registers it (48 bytes).
constexpr GuestAddress kSgHAnimSchemeRecord = 0x95FE20;
// Bounds of the matrix update's stacks and of a hierarchy read from a stream.
constexpr int32_t kSgHAnimParentStack = 64, kSgHAnimMatrixStack = 32, kSgHAnimIndexStack = 32;
constexpr int32_t kSgHAnimMaxNodes = 65535;

// Hierarchy flags.
constexpr int32_t kSgHAnimSub = 0x1, kSgHAnimNoMatrices = 0x2, kSgHAnimLocalToFrame = 0x1000,
                  kSgHAnimWorldToFrame = 0x2000, kSgHAnimLocalSpace = 0x4000;
// Node flags.
constexpr int32_t kSgHAnimPop = 0x1, kSgHAnimPush = 0x2;

struct SgpHAnimFrameExt {
  int32_t node_id;  // -1: no node
  GuestAddress hierarchy;
};
static_assert(sizeof(SgpHAnimFrameExt) == 8);

struct SgpHAnimHierarchy {
  int32_t flags;
  int32_t node_count;
  GuestAddress matrices;      // 64-byte matrices, 16-byte aligned
  GuestAddress matrix_block;  // the allocation that holds them
  GuestAddress nodes;         // SgpHAnimNodeEntry[node_count]
  GuestAddress parent_frame;
  GuestAddress parent_hierarchy;
  int32_t root_parent_index;
  GuestAddress interpolator;
};
static_assert(sizeof(SgpHAnimHierarchy) == 36);

struct SgpHAnimNodeEntry {
  int32_t id;
  int32_t index;
  int32_t flags;
  GuestAddress frame;
};
static_assert(sizeof(SgpHAnimNodeEntry) == 16);

// Scheme 1's keyframe and node slot (the same layout after the 8-byte header).
struct SgpHAnimKey {
  GuestAddress previous;
  float time;
  float q[4];  // x, y, z, w
  float t[3];
};
static_assert(sizeof(SgpHAnimKey) == 36);

// Plug-in.
int qzsg_func_00396f00();
void* qzsg_func_00396750(void* instance, int32_t offset, int32_t size);
void* HAnimClose(void* instance, int32_t offset, int32_t size);
void* HAnimConstructor(void* frame, int32_t offset, int32_t size);
void* HAnimDestructor(void* frame, int32_t offset, int32_t size);
void* qzsg_func_00396940(void* destination, const void* source, int32_t offset, int32_t size);
SgStream* qzsg_func_00396c00(SgStream* stream, int32_t length, void* frame, int32_t offset, int32_t size);
SgStream* qzsg_func_00396a40(SgStream* stream, int32_t length, const void* frame, int32_t offset, int32_t size);
int32_t qzsg_func_00396e80(const void* frame, int32_t offset, int32_t size);

// Frames and hierarchies.
SgpHAnimFrameExt* sg_hanim_ext(GuestAddress frame);
GuestAddress SgpHAnimFrameGetHierarchy(GuestAddress frame);
int32_t qzsg_func_00397470(GuestAddress frame);
int32_t func_00466720(GuestAddress frame);  // the game's entry
GuestAddress qzsg_func_00396fb0(int32_t count, GuestAddress node_flags, GuestAddress node_ids, int32_t flags,
                                int32_t max_slot_size);
int32_t qzsg_func_00397120(GuestAddress hierarchy);
int32_t func_004663d0(GuestAddress hierarchy);  // the game's entry
GuestAddress qzsg_func_003971d0(GuestAddress parent, int32_t first, int32_t flags, int32_t max_slot_size);
GuestAddress qzsg_func_00397390(GuestAddress hierarchy);
GuestAddress func_00466640(GuestAddress hierarchy);  // the game's entry
GuestAddress qzsg_func_00396680(GuestAddress frame, GuestAddress hierarchy);
int32_t qzsg_func_00397c40(GuestAddress hierarchy);
// The matrix update with the game's additions: when `sync_frames` is set, a node frame whose
// parent's root waits for its world matrices has them recomputed before the node's frame is
// written; `fn`, when set, makes the world matrix of the node of id `node_id` instead of L x P:
// fn(data, local L, parent P, root matrix W, out), W all zero where no frame below gives one.
struct SgHAnimNodeHook {
  int32_t node_id;
  void (*fn)(void* data, const SgMatrix& local, const SgMatrix& parent, const SgMatrix& root, SgMatrix* out);
  void* data;
  bool sync_frames;
};
int32_t sg_hanim_update(GuestAddress hierarchy, const SgHAnimNodeHook* hook);
// The game's plain hierarchy update: the update with the frame synchronisation and no node hook.
int32_t func_00466ef0(GuestAddress hierarchy);
// The guest address of the standard keyframe apply's game entry point.
constexpr GuestAddress kSgHAnimStandardApply = 0x464760;
int32_t qzsg_func_00397480(GuestAddress hierarchy);

// The standard scheme (id 1).
void qzsg_func_003954b0(GuestAddress matrix, GuestAddress slot);
void qzsg_func_003955a0(GuestAddress out, GuestAddress k1, GuestAddress k2, float time);
void qzsg_func_00395bd0(GuestAddress out, GuestAddress s1, GuestAddress s2, float alpha);
void qzsg_func_00396520(GuestAddress out, GuestAddress a, GuestAddress b);
void qzsg_func_003963c0(GuestAddress key, GuestAddress start);
GuestAddress qzsg_func_003961f0(GuestAddress stream, GuestAddress animation);
int32_t qzsg_func_003962e0(GuestAddress animation, GuestAddress stream);
int32_t qzsg_func_003963b0(GuestAddress animation);
float qz_sin_poly_003955a0(float x);
float qz_sin_poly_00395bd0(float x);
