// The "w wait task": it counts its frames and then, when it was given a procedure, starts that
// procedure of the current field's script as a script task of its own, and ends.
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Pennick/w_stparts_dead.h"
#include "Script/scrScriptProcess.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

const WaitTaskCalls kDefaultCalls = {
    scrCreateTaskFromScriptMemory,
    [](const char* line) { func_005225a8("%s", line); },
};
const WaitTaskCalls* sCalls = &kDefaultCalls;

WaitTaskWork* work_of(KwlnTask* task) {
  return task ? static_cast<WaitTaskWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

}  // namespace

void W_StParts_UseWaitTaskCalls(const WaitTaskCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

GuestAddress W_StParts_UpdateWaitTask(KwlnTask* task) {
  WaitTaskWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  if (w->counter < w->frames) {
    ++w->counter;
    return 0;
  }
  if (w->procedure != 0) {
    const auto* f = static_cast<const FldState*>(Q_Field_Get());
    // Choice: with no field script loaded there is nothing to start; the delay still ends.
    if (!f || !f->scriptImage || !f->scriptSize) {
      sCalls->console("w wait task: no field script to start the procedure from\n");
    } else if (KwlnTask* s = sCalls->script_from_memory(kWaitTaskPriority, qz_g2h(f->scriptImage), f->scriptSize,
                                                        w->procedure)) {
      w->scriptTask = qz_h2g(s);
    }
  }
  return kKwlnTaskEnd;
}
QZ_HOSTFN(W_StParts_UpdateWaitTask, "ip");

void W_StParts_DestroyWaitTask(KwlnTask* task) {
  if (WaitTaskWork* w = work_of(task)) H_Free(w);
}
QZ_HOSTFN(W_StParts_DestroyWaitTask, "vp");
