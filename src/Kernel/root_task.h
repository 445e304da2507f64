// The root task "rootProc" (one run of the game between soft resets) and the fixed drawing-phase
// tasks whose priorities give the frame its drawing order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Kernel/Kwln/kwln_task.h"
#include "platform/runtime/guest_memory.h"

// The root task's work (8 bytes from the engine's zeroing allocation).
struct KwlnRootWork {
  uint32_t state;
  GuestAddress tracked;  // a task the root waits for, 0 for none
};
static_assert(sizeof(KwlnRootWork) == 8 && offsetof(KwlnRootWork, tracked) == 4);

// Root states.
constexpr uint32_t kKwlnRootWaitBanks = 0;   // waits for sound-bank slot 0, creates the phases
constexpr uint32_t kKwlnRootPadStep = 1;
constexpr uint32_t kKwlnRootStartGame = 2;   // opens the start-up gate, creates the game root
constexpr uint32_t kKwlnRootRunning = 3;
constexpr uint32_t kKwlnRootReset = 4;       // ends the root (soft reset)
constexpr uint32_t kKwlnRootChooseData = 5;  // starts the data-set choice
constexpr uint32_t kKwlnRootWaitChoice = 6;

// Phase priorities.
constexpr uint32_t kKwlnPrio2DDrawBegin = 4196;
constexpr uint32_t kKwlnPrio2DDrawPreEnd = 5231;
constexpr uint32_t kKwlnPrio2DDrawEnd = 5241;
constexpr uint32_t kKwlnPrio3DOn2DZClear = 5243;
constexpr uint32_t kKwlnPrio3DOn2DDrawBegin = 5245;
constexpr uint32_t kKwlnPrio3DOn2DDrawEnd = 6320;
constexpr uint32_t kKwlnPrioDrawBustup = 5276;
constexpr uint32_t kKwlnPrioEtcDrawBegin = 6323;
constexpr uint32_t kKwlnPrioEtcDraw = 6335;
constexpr uint32_t kKwlnPrioEtcDrawEnd = 7379;
constexpr uint32_t kKwlnPrioShowRaster = 7396;

// The root task: null when its work cannot be allocated.
KwlnTask* kwlnRootCreateTask();
GuestAddress kwlnRootUpdateTask(KwlnTask* task);
void kwlnRootDestroyTask(KwlnTask* task);

// Phase updates (each returns 0: keep the update function).
GuestAddress kwlnRootUpdate2DDrawBeginTask(KwlnTask* task);
GuestAddress kwlnRootUpdate2DDrawPreEndTask(KwlnTask* task);
GuestAddress kwlnRootUpdate2DDrawEndTask(KwlnTask* task);
GuestAddress kwlnRootUpdate3DOn2DZClearTask(KwlnTask* task);
GuestAddress kwlnRootUpdate3DOn2DDrawBeginTask(KwlnTask* task);
GuestAddress kwlnRootUpdate3DOn2DDrawEndTask(KwlnTask* task);
GuestAddress kwlnRootUpdateDrawBustupTask(KwlnTask* task);
GuestAddress kwlnRootUpdateEtcDrawBeginTask(KwlnTask* task);
GuestAddress kwlnRootUpdateEtcDrawTask(KwlnTask* task);
GuestAddress kwlnRootUpdateEtcDrawEndTask(KwlnTask* task);
GuestAddress kwlnRootUpdateShowRasterTask(KwlnTask* task);

// The same phase tasks, parentless (the root creates its own).
KwlnTask* kwlnRootCreate2DDrawBeginTask();
KwlnTask* kwlnRootCreate2DDrawBeginPreEndTask();
KwlnTask* kwlnRootCreate2DDrawEndTask();
KwlnTask* kwlnRootCreate3DOn2DZClearTask();
KwlnTask* kwlnRootCreate3DOn2DDrawBeginTask();
KwlnTask* kwlnRootCreate3DOn2DDrawEndTask();
KwlnTask* kwlnRootCreateDrawBustupTask();
KwlnTask* kwlnRootCreateEtcDrawBeginTask();
KwlnTask* kwlnRootCreateEtcDrawTask();
KwlnTask* kwlnRootCreateEtcDrawEndTask();
KwlnTask* kwlnRootCreateShowRasterTask();
