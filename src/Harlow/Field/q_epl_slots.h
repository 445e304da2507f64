// The field's effect slots: the "epl(harlow)" task that loads one effect file and runs a base
// instance and up to eight extra instances of its tree for a fixed number of steps, the
// "epl delay(harlow)" task that starts queued effects with a sound cue at a fixed interval, and
// the back-to-front draw of the frame's sorted transparent nodes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct SgMatrix;
struct SortedTransNodes;

constexpr int32_t kFldEplExtraSlots = 8;
constexpr int32_t kFldEplBaseSlot = -1;
// The result of a start that found all eight extra slots in use (no slot was taken).
constexpr int32_t kFldEplNoSlot = -2;
constexpr uint32_t kFldEplPriority = 20, kFldEplDelayPriority = 10;
constexpr int32_t kFldEplDelayInterval = 20;
constexpr int16_t kFldEplStartLayer = 2;  // "effect_3d"

enum FldEplState : int32_t { kFldEplLoading = 0, kFldEplIdle = 1, kFldEplRunning = 2, kFldEplEnding = 3 };

struct FldEplWork {
  int32_t state;        // FldEplState
  GuestAddress source;  // HCdvdRequest (disc) or the pack handle
  uint32_t stepLimit;
  int32_t fromPack;
  int32_t baseRunning;
  GuestAddress baseTree;
  uint32_t baseSteps;
  int16_t baseLayer;
  uint8_t reserved30[2];
  int32_t extraCount;
  GuestAddress extraTrees[kFldEplExtraSlots];
  uint32_t extraSteps[kFldEplExtraSlots];
  int16_t extraLayers[kFldEplExtraSlots];
  char path[64];
};
static_assert(sizeof(FldEplWork) == 180 && offsetof(FldEplWork, baseLayer) == 28 &&
              offsetof(FldEplWork, extraCount) == 32 && offsetof(FldEplWork, extraTrees) == 36 &&
              offsetof(FldEplWork, extraSteps) == 68 && offsetof(FldEplWork, extraLayers) == 100 &&
              offsetof(FldEplWork, path) == 116);

constexpr int32_t kFldEplDelayQueue = 8;
struct FldEplDelayWork {
  int32_t state;  // 0 start, 1 waiting for a queued start, 2 interval running
  int32_t interval;
  int32_t counter;
  int32_t queued;
  int32_t effectIndex[kFldEplDelayQueue];  // into FldState::battleEffectTasks
  float position[kFldEplDelayQueue][3];
  int32_t cue[kFldEplDelayQueue];  // negative: none
  int32_t cueParameter[kFldEplDelayQueue];
};
static_assert(sizeof(FldEplDelayWork) == 208 && offsetof(FldEplDelayWork, position) == 48 &&
              offsetof(FldEplDelayWork, cue) == 144 && offsetof(FldEplDelayWork, cueParameter) == 176);
// The effect-file task table of FldState that the delay task's indices address.
constexpr int32_t kFldEplTaskTableSize = 10;

// ---- "epl(harlow)" ----
// With a pack handle the file comes from the loaded field pack, else from a disc request.
KwlnTask* Q_FldFrame_CreateEplTask(KwlnTask* parent, const char* path, uint32_t stepLimit, GuestAddress pack);
int32_t Q_FldFrame_IsEplLoaded(GuestAddress task);
// Q_FldFrame_StartEplSlot, _StopEplSlot, _SetEplSlotStatus and _SetEplSlotPosition are declared
// in q_unit_calls.h.
void Q_FldFrame_SetEplSlotMatrix(GuestAddress task, int32_t slot, const SgMatrix* matrix);
uint32_t Q_FldFrame_GetEplSlotFrame(GuestAddress task, int32_t slot);
void Q_FldFrame_StopAllEplSlots(GuestAddress task);
GuestAddress Q_FldFrame_UpdateEplTask(KwlnTask* task);
void Q_FldFrame_DestroyEplTask(KwlnTask* task);

// ---- "epl delay(harlow)" ----
// Q_FldFrame_CreateEplDelayTask (parent) is declared in field.h.
void Q_FldFrame_QueueEplSound(GuestAddress delayTask, int32_t effectIndex, const float* position, int32_t cue,
                              int32_t cueParameter);
GuestAddress Q_FldFrame_UpdateEplDelayTask(KwlnTask* task);
void Q_FldFrame_DestroyEplDelayTask(KwlnTask* task);

// ---- Sorted transparent nodes ----
void Q_FldFrame_DrawSortedTransNodes(SortedTransNodes* list);
// Node camera distance a minus b, truncated (the guest sort's comparison over ClumpDrawNode).
int32_t Q_FldFrame_CompareNodeCameraDistance(const void* a, const void* b);

// ---- Effect tree calls of the slots and the field rooms (tests put counters here) ----
struct FldEffectCalls {
  void* (*create)(const void* image);
  void* (*share)(void* tree);
  void (*destroy)(void* tree);
  void (*restart)(void* tree);
  void (*advance)(void* tree);
  void (*queue)(void* tree, int32_t layer);
  void (*set_position)(void* tree, const float* position);
  void (*set_matrix)(void* tree, const SgMatrix* matrix);
  void (*set_euler)(void* tree, float x, float y, float z);
};
FldEffectCalls& fld_effect_calls();
