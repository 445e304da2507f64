// The game kernel's task system: task records in guest memory, linked into three state lists
// (starting, running, ending) kept in priority order and into a parent/child tree, and the
// per-update pass that starts, updates and ends them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Kernel/task.h"
#include "platform/runtime/guest_memory.h"

// One task record (104 bytes in the game heap). Links are guest addresses, 0 for none; the update
// and destroy fields are guest function addresses.
struct KwlnTask {
  char name[24];             // at most 23 characters, then NUL
  int32_t checksum;          // sum of the stored name's bytes as signed 8-bit values
  uint32_t flags;            // bits 0-3 state, 0x10 neutral pads, 0x20 paused
  uint32_t priority;         // lower numbers update first
  uint32_t timer2;           // cleared at creation and at start
  uint32_t timer;            // game ticks accumulated by the task's updates
  int32_t startDelay;        // ticks
  int32_t destroyDelay;      // ticks
  GuestAddress update;       // returns the next update function (0 keep, 0xFFFFFFFF end)
  GuestAddress destroy;      // 0 for none
  GuestAddress work;
  GuestAddress next;         // state list
  GuestAddress prev;
  GuestAddress savedPrev;    // lets the update pass find its way back (see kwlnTaskUpdateAll)
  GuestAddress parent;
  GuestAddress child;        // first child
  GuestAddress sibling;      // next sibling
  uint8_t reserved[16];
};
static_assert(sizeof(KwlnTask) == 104);
static_assert(offsetof(KwlnTask, checksum) == 24 && offsetof(KwlnTask, flags) == 28 &&
              offsetof(KwlnTask, priority) == 32 && offsetof(KwlnTask, timer2) == 36 &&
              offsetof(KwlnTask, timer) == 40 && offsetof(KwlnTask, startDelay) == 44 &&
              offsetof(KwlnTask, destroyDelay) == 48 && offsetof(KwlnTask, update) == 52 &&
              offsetof(KwlnTask, destroy) == 56 && offsetof(KwlnTask, work) == 60 &&
              offsetof(KwlnTask, next) == 64 && offsetof(KwlnTask, prev) == 68 &&
              offsetof(KwlnTask, savedPrev) == 72 && offsetof(KwlnTask, parent) == 76 &&
              offsetof(KwlnTask, child) == 80 && offsetof(KwlnTask, sibling) == 84 &&
              offsetof(KwlnTask, reserved) == 88);

// Task states (flags bits 0-3).
constexpr uint32_t kKwlnTaskStateMask = 0xF;
constexpr uint32_t kKwlnTaskStarting = 1;
constexpr uint32_t kKwlnTaskRunning = 2;
constexpr uint32_t kKwlnTaskEnding = 3;
// Flag bits.
constexpr uint32_t kKwlnTaskNeutralPads = 0x10;
constexpr uint32_t kKwlnTaskPaused = 0x20;
// An update result (and update field) that ends the task.
constexpr GuestAddress kKwlnTaskEnd = 0xFFFFFFFF;

// Update functions take the task and give the next update function; destroy functions take the
// task. Call-site signatures: "ip" and "vp".
using KwlnTaskUpdateFn = GuestAddress (*)(KwlnTask*);
using KwlnTaskDestroyFn = void (*)(KwlnTask*);

namespace kwln {
// The pad records as tasks see them (two 54-byte HPadRecord records each, Kernel/h_pad.h): the
// copy a task reads while it updates, and the records the pad service reads each tick.
constexpr uint32_t kPadRecordSize = 54;
constexpr uint32_t kPadArraySize = 2 * kPadRecordSize;
constexpr GuestAddress kPads = 0x7E0940;      // gPads: its held-button word is the guest 0x7E094C
constexpr GuestAddress kWorkPads = 0x7E09B0;  // gWorkPads
// The tree print's prefix buffer (64 characters).
constexpr GuestAddress kTreePrefix = 0x847E50;
constexpr uint32_t kTreePrefixSize = 64;
}  // namespace kwln

// Creation. Update and destroy are native bodies registered with their guest addresses; null
// stores 0. A null result: no game-heap memory.
KwlnTask* kwlnTaskInit(const char* name, uint32_t priority, KwlnTaskUpdateFn update,
                       KwlnTaskDestroyFn destroy, void* work);
KwlnTask* kwlnTaskInitEx(const char* name, uint32_t priority, int32_t startDelay,
                         int32_t destroyDelay, KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy,
                         void* work);
KwlnTask* kwlnTaskCreate(KwlnTask* parent, const char* name, uint32_t priority,
                         KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy, void* work);
KwlnTask* kwlnTaskCreateWithAutoPriority(KwlnTask* parent, uint32_t basePriority, const char* name,
                                         KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy,
                                         void* work);
void kwlnTaskAddChild(KwlnTask* parent, KwlnTask* task);

// State lists.
void kwlnTaskAddToList(KwlnTask* task);
void kwlnTaskRemoveFromList(KwlnTask* task);

// Ending.
void kwlnTaskDestroy(KwlnTask* task);
void kwlnTaskDestroyHierarchy(KwlnTask* firstTask);
bool kwlnTaskDestroyWithHierarchy(KwlnTask* task);
int kwlnTaskDestroyWithHierarchyByName(const char* name);
void kwlnTaskDetachParent(KwlnTask* task);
void kwlnTaskDetachAllChildren(KwlnTask* task);

// Queries and fields.
int kwlnTaskExists(const KwlnTask* task);
int kwlnTaskGetState(const KwlnTask* task);
KwlnTask* kwlnTaskGetTaskByName(const char* name);
KwlnTask* kwlnTaskGetUpdating();
uint32_t kwlnTaskGetTimer(const KwlnTask* task);
void* kwlnTaskGetWorkData(const KwlnTask* task);
void kwlnTaskSetWorkData(KwlnTask* task, void* work);
// Scope 0 the task, 1 every other task, 2 the task and its descendants, 3 every task; only bits
// 4-27 change.
void kwlnTaskSetFlags(int on, KwlnTask* task, uint32_t bits, int scope);
void kwlnTaskEnableFlags(KwlnTask* task, uint32_t bits, int scope);
void kwlnTaskDisableFlags(KwlnTask* task, uint32_t bits, int scope);
void kwlnTaskSetFlagsRecursive(int on, KwlnTask* task, uint32_t bits);
bool kwlnTaskIsPriorityGateAOpen();
void kwlnTaskSetPriorityGateB(int open);
bool kwlnTaskIsPriorityGateBOpen();
void kwlnTaskMoveBefore(KwlnTask* anchor, KwlnTask* task);
void kwlnTaskMoveAfter(KwlnTask* anchor, KwlnTask* task);

// The per-update pass: starts, updates all running tasks, ends; returns 1.
int kwlnTaskMain();
void kwlnTaskUpdateAll();
// Updates one task: 1, or 0 when the task left the running list during its update.
int kwlnTaskUpdate(KwlnTask* task);

// The process-tree print (kwlnTaskPrintTrees is declared in Kernel/task.h).
void kwlnTaskPrintRecursive(KwlnTask* task, int depth);
