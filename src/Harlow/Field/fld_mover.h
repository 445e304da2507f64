// The collision mover: a task per unit that walks its model along a queue of move, wait and turn
// points (and curves sampled from a list of points) by handing its collision controller one
// forward step per update and turning the model through the controller; it plays the walk, run
// and idle animations on the way.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

constexpr int kFldMoverSlots = 48;
constexpr int kFldMoverQueueMax = 47;
constexpr int kFldMoverCurveMax = 7;
constexpr uint32_t kFldMoverMarkers = 0x80000000u;  // flags: a debug marker for every queued point

enum FldMovePointKind : int32_t {
  kMoveTo = 0,
  kMoveWait = 1,
  kMoveTurn = 2,
  kMovePush = 3,       // a move the queue cannot be cleared of while it is at the head
  kMoveWaitFixed = 4,  // a wait, likewise
  kMoveHold = 5,       // the mover stays idle while it is at the head
};

struct FldMovePoint {
  int32_t kind;
  float pos[3];
  float value;  // speed per tick for moves, ticks for waits and turns
  GuestAddress marker;
};
static_assert(sizeof(FldMovePoint) == 24);

struct FldMover {
  int32_t state;  // 0 new, 1 idle, 2 start leg, 3 turn to leg, 4 walk, 5 wait, 6 start turn, 7 turn
  uint32_t flags;
  int32_t updateMode;   // 1 suspended
  GuestAddress resource;  // the unit's scene resource record
  int32_t animSet;
  int32_t idleDelay;
  int32_t pathMode;  // 0 queue, 1 curve list, other: refuse moves
  int32_t count;
  FldMovePoint points[kFldMoverSlots];
  float legStart[3];
  float targetYaw;
  float turnStep;
  int32_t turnTicks;
  int32_t turnCounter;  // half-ticks
  float legDir[3];
  float legLength;
  GuestAddress workMatrix;
  int32_t countdown;  // half-ticks
  float legRemainder;
  int32_t curveCount;
  FldMovePoint curvePoints[kFldMoverCurveMax];
};
static_assert(sizeof(FldMover) == 1412 && offsetof(FldMover, points) == 32 && offsetof(FldMover, legStart) == 1184 &&
              offsetof(FldMover, workMatrix) == 1228 && offsetof(FldMover, curveCount) == 1240 &&
              offsetof(FldMover, curvePoints) == 1244);
// The work block is 1,440 bytes (the record's tail is unused).
constexpr uint32_t kFldMoverWorkSize = 1440;

// The mover of a mover task (null for a null task).
FldMover* fld_mover(KwlnTask* task);

KwlnTask* Q_FldFrame_CreateCollisMoverTask(KwlnTask* parent, GuestAddress resource);
GuestAddress Q_FldFrame_UpdateCollisMoverTask(KwlnTask* task);
void Q_FldFrame_DestroyCollisMoverTask(KwlnTask* task);
int32_t Q_FldFrame_AddMovePoint(KwlnTask* task, const float* position, float speed);
// The push move (kind 3), whatever the path mode.
int32_t func_001afd40(KwlnTask* task, const float* position, float speed);
int32_t Q_FldFrame_AddWaitPoint(KwlnTask* task, int32_t ticks);
int32_t Q_FldFrame_AddTurnPoint(KwlnTask* task, const float* position, int32_t ticks);
void Q_FldFrame_ClearMovePoints(KwlnTask* task);
int32_t Q_FldFrame_PopMovePoint(KwlnTask* task);
int32_t Q_FldFrame_GetMovePointCount(KwlnTask* task);
void Q_FldFrame_SetMovePointCount(KwlnTask* task, int32_t count);
FldMovePoint* Q_FldFrame_GetMovePoint(KwlnTask* task, int32_t index);
void Q_FldFrame_SetMovePoint(KwlnTask* task, int32_t index, const FldMovePoint* point);
void Q_FldFrame_SetMovePathMode(KwlnTask* task, int32_t mode);
void Q_FldFrame_SetMoveTurnMode(KwlnTask* task, int32_t ticks);
void Q_FldFrame_SetMoverUpdateMode(KwlnTask* task, int32_t mode);
