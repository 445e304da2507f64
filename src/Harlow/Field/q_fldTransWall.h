// See-through walls: the search for the materials and atomics tagged "tarnTrnsWall" that a segment
// crosses, and "trans wall CTL", which fades the field models and room atomics between the camera
// and the followed unit out and back in through "RMD fade CTL" and "atomic fade CTL" tasks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/collision/coll.h"

struct KwlnTask;
struct SgMatrix;
struct SgpAtomic;

// ---- The search ----

constexpr int32_t kFldTransWallListMax = 64;
// The caller's result list; the search only adds to it.
struct FldTransWallList {
  int32_t materialCount;
  int32_t atomicCount;
  GuestAddress materials[kFldTransWallListMax];  // SgpMaterial
  GuestAddress atomics[kFldTransWallListMax];    // SgpAtomic
};
static_assert(sizeof(FldTransWallList) == 520 && offsetof(FldTransWallList, materials) == 8 &&
              offsetof(FldTransWallList, atomics) == 264);

// The search record handed to the query callbacks.
struct FldTransWallSearch {
  GuestAddress list;  // FldTransWallList
  CollQuery query;    // the line: start, end, type 1
  uint8_t value[16];  // the caller's value, copied and never read
  GuestAddress atomic;
};
static_assert(sizeof(FldTransWallSearch) == 52 && offsetof(FldTransWallSearch, query) == 4 &&
              offsetof(FldTransWallSearch, atomic) == 48);

// Segment: start f32 x3 then end f32 x3. The clump form collects materials, the atomic form (a
// record whose first word is the atomic) collects the atomic; only atomics whose world bounding
// sphere passes the current camera's frustum test are searched.
GuestAddress Q_FldFrame_FindTransWallsInClump(GuestAddress clump, const void* value, const float* segment,
                                              FldTransWallList* list);
GuestAddress Q_FldFrame_FindTransWallsInAtomic(const GuestAddress* record, const float* segment,
                                               FldTransWallList* list);
SgpAtomic* FldFrame_TransWallAtomicCallback(SgpAtomic* atomic, void* search);
// The line query's triangle callbacks ("pppp").
void* FldFrame_TransWallClumpTriangleCallback(void* query, CollTriangleHit* triangle, FldTransWallSearch* search);
void* FldFrame_TransWallAtomicTriangleCallback(void* query, CollTriangleHit* triangle, FldTransWallSearch* search);

// ---- The control and fade tasks ----

constexpr uint32_t kFldTransWallCtlPriority = 2109;
constexpr uint32_t kFldTransWallFadePriority = 10;

// "trans wall CTL" work (524 bytes).
struct FldTransWallCtlWork {
  int32_t state;  // 0 running, 1 ending
  uint8_t reserved4[512];
  GuestAddress controller;  // the followed collision controller's task
  uint32_t reserved520;
};
static_assert(sizeof(FldTransWallCtlWork) == 524 && offsetof(FldTransWallCtlWork, controller) == 516);

// "RMD fade CTL" and "atomic fade CTL" work (20 bytes).
struct FldTransWallFadeWork {
  int32_t state;        // 0 running, 1 ending
  GuestAddress target;  // the field model resource, or the room's atomic record
  int32_t framesLeft;
  float goal;   // RMD: 0 to 255; atomic: 0.0 to 1.0
  float value;  // the value reached so far
  // Addition past the 20 bytes: the RMD fade's resource id, looked up each update, so that a fade
  // whose model resource is gone (or whose block another resource took) ends at once.
  uint32_t resId;
};
static_assert(sizeof(FldTransWallFadeWork) == 24);

// Field model resources (type 10): the fade task and the clear-frame counter beside the model.
constexpr uint32_t kFldModelFadeTask = 264, kFldModelClearFrames = 268;
// Room atomic records (the room clumps' draw nodes): test flag, alpha, fade task, counter.
constexpr uint32_t kFldAtomicTestFlag = 8, kFldAtomicAlpha = 24, kFldAtomicFadeTask = 32,
                   kFldAtomicClearFrames = 36, kFldAtomicNext = 40;
// The three lists of a room part (its draw bucket record) that hold the tested records, in order.
constexpr uint32_t kFldRoomAtomicLists[3] = {20, 40, 36};

KwlnTask* Q_FldDungeon_CreateTransWallCtlTask(KwlnTask* parent, GuestAddress controller);
void Q_FldDungeon_SetTransWallCollisionTask(KwlnTask* task, GuestAddress controller);
GuestAddress Q_FldDungeon_UpdateTransWallCtlTask(KwlnTask* task);
void Q_FldDungeon_DestroyTransWallCtlTask(KwlnTask* task);
GuestAddress Q_FldDungeon_UpdateRmdFadeCtlTask(KwlnTask* task);
void Q_FldDungeon_DestroyRmdFadeCtlTask(KwlnTask* task);
GuestAddress Q_FldDungeon_UpdateAtomicFadeCtlTask(KwlnTask* task);
void Q_FldDungeon_DestroyAtomicFadeCtlTask(KwlnTask* task);

// The control task's neighbours (tests put recorders here).
struct FldTransWallCalls {
  // The main camera's frame matrix; false without a camera.
  bool (*camera_matrix)(SgMatrix* out);
  GuestAddress (*find_in_clump)(GuestAddress clump, const void* value, const float* segment, FldTransWallList* list);
  GuestAddress (*find_in_atomic)(const GuestAddress* record, const float* segment, FldTransWallList* list);
  int32_t (*in_tower)();
};
// Replaces them (null: the program's own again).
void Q_FldDungeon_UseTransWallCalls(const FldTransWallCalls* calls);
