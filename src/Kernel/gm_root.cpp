// The game root.
#include "Kernel/gm_root.h"

#include "Calendar/calendar.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/main.h"
#include "Kernel/new_game.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_root.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "src/Main/Game/gm_root";
constexpr uint32_t kAllocHint = 0x40000;
constexpr int32_t kPlayTimeMax = 0x7FFFFFFF;

constexpr GmRootCalls kModuleCalls = {
    bootupCheckMemcardCreateTask, opRootCreateTask, clndCreateTask, clndCreateNewGameTask,
    clndCreateRurezCalendarTask,  func_00188660,    func_00188670,  func_00188680,
    func_0017d820,                kwlnInitGameData,
};
// Holds a table at every moment: gmRootUseCalls puts kModuleCalls back when it is given null, so
// the code below calls through it without a check.
const GmRootCalls* sCalls = &kModuleCalls;

// The live game root's work.
GuestAddress sWork = 0;

GmRootWork* work() { return sWork ? qz_guest_ptr<GmRootWork>(sWork) : nullptr; }

GuestAddress addr_of(KwlnTask* task) { return task ? qz_h2g(task) : 0; }
// Tasks are remembered by guest address and looked up again before each decision, because a task
// can end between two updates.
bool task_lives(GuestAddress task) { return kwlnTaskExists(task ? qz_guest_ptr<KwlnTask>(task) : nullptr) != 0; }
KwlnTask* own_task(const GmRootWork* w) { return w->task ? qz_guest_ptr<KwlnTask>(w->task) : nullptr; }

// The running bit and the state change together: gmRootUpdate stays in the calendar state while
// the bit is set, and drops the bit once the task no longer exists.
void calendar_started(GmRootWork* w, KwlnTask* calendar) {
  w->calendar = addr_of(calendar);
  w->flags |= kGmRootCalendarRunning;
  w->state = kGmRootStateCalendar;
}

}  // namespace

void gmRootUseCalls(const GmRootCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }
GuestAddress gmRootWork() { return sWork; }

KwlnTask* gmRootCreateTask(KwlnTask* parent) {
  auto* w = static_cast<GmRootWork*>(kwln::sg_malloc(sizeof(GmRootWork), kAllocHint));
  // No work, no game root (the allocation hook has already reported it).
  if (!w) return nullptr;
  // On success the task owns the work, and gmRootDestroyTask frees it through the task's work
  // data.
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, 10, "game root", gmRootUpdateTask, gmRootDestroyTask, w);
  if (!task) {
    // No task to own the work: give it back rather than lose it.
    kwln::sg_free(w);
    return nullptr;
  }
  // The block is not zero-filled, so flags needs a plain store before bits are or-ed in. The
  // opening and result fields keep whatever the memory held until an opening starts and ends.
  w->flags = 0;
  w->task = qz_h2g(task);
  sWork = qz_h2g(w);
  w->cardCheck = addr_of(sCalls->bootupCheckMemcardCreateTask(task));
  w->state = kGmRootStateCardCheck;
  w->flags |= kGmRootActive;
  return task;
}

GuestAddress gmRootUpdateTask(KwlnTask*) {
  gmRootUpdate();
  const GmRootWork* w = work();
  return (w && (w->flags & kGmRootActive)) ? 0 : kKwlnTaskEnd;
}

void gmRootUpdate() {
  GmRootWork* w = work();
  if (!w) {
    Q_Assert(kSource, 90);
    return;
  }
  if (!(w->flags & kGmRootActive)) return;
  // The result word is copied only once the opening task is gone, and before the switch, so the
  // choice made in the title menu is acted on in this same update.
  if ((w->flags & kGmRootOpeningRunning) && !task_lives(w->opening)) {
    w->result = qz_guest_read32(kGmRootResultWord);
    w->flags &= ~kGmRootOpeningRunning;
  }
  if ((w->flags & kGmRootCalendarRunning) && !task_lives(w->calendar)) w->flags &= ~kGmRootCalendarRunning;

  const bool epilogue = datGetScenarioMode() != 0;
  switch (w->state) {
    case kGmRootStateCardCheck:
      if (!task_lives(w->cardCheck)) gmRootStartOpeningTask();
      break;
    case kGmRootStateOpening:
      if (w->flags & kGmRootOpeningRunning) break;
      if (w->result == kGmRootLoadedGame) {
        calendar_started(w, epilogue ? sCalls->clndCreateRurezCalendarTask(0) : sCalls->clndCreateTask());
      } else if (w->result == kGmRootNewGame) {
        // A new game differs from a loaded one by the setup call made before the calendar task is
        // created; the scenario mode picks which setup and which calendar.
        if (epilogue) {
          sCalls->func_0017d820(0);
          calendar_started(w, sCalls->clndCreateRurezCalendarTask(0));
        } else {
          sCalls->func_00188670();
          calendar_started(w, sCalls->clndCreateNewGameTask());
        }
      } else {
        Q_Assert(kSource, 188);
        w->flags |= kGmRootCalendarRunning;
        w->state = kGmRootStateCalendar;
      }
      break;
    case kGmRootStateCalendar: {
      // Counts one per update in this state, including the update that finds the calendar ended.
      // The test stops the counter at its maximum: 0x7FFFFFFE becomes 0x7FFFFFFF and then stays,
      // with no signed overflow.
      if (!datGetFlag(kGmRootFlagPlayTimeStopped)) {
        const int32_t t = datGetAuxData(kGmRootAuxPlayTime);
        if (t < kPlayTimeMax) datSetAuxData(kGmRootAuxPlayTime, t + 1);
      }
      if (w->flags & kGmRootCalendarRunning) break;
      if (datGetFlag(kGmRootFlagRestartCalendar))
        gmRootStartCalendarTask();
      else
        gmRootStartOpeningTask();
      break;
    }
    default:
      break;
  }
}

void gmRootStartOpeningTask() {
  GmRootWork* w = work();
  if (!w) return;
  // Must come before the opening is created, or it would reset what the opening puts into the game
  // data.
  sCalls->kwlnInitGameData();
  w->opening = addr_of(sCalls->opRootCreateTask(own_task(w)));
  w->flags |= kGmRootOpeningRunning;
  w->state = kGmRootStateOpening;
}

// Goes back to the calendar without kwlnInitGameData or the title menu, so the current game data
// carries on.
void gmRootStartCalendarTask() {
  GmRootWork* w = work();
  if (!w) return;
  if (sCalls->func_00188660() == 0) Q_Assert(kSource, 253);
  sCalls->func_00188680();
  calendar_started(w, sCalls->clndCreateTask());
}

void gmRootDestroyTask(KwlnTask* task) {
  if (!work()) {
    Q_Assert(kSource, 90);
    return;
  }
  // Cleared before the free, so that work() cannot hand out the released block.
  sWork = 0;
  kwln::sg_free(kwlnTaskGetWorkData(task));
}

void gmRootSetResult(uint32_t result) { qz_guest_write32(kGmRootResultWord, result); }

QZ_HOSTFN(gmRootUpdateTask, "ip");
QZ_HOSTFN(gmRootDestroyTask, "vp");
