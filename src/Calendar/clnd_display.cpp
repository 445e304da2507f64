// The real calls of the calendar's displays.
#include "Calendar/clnd_display.h"

#include "Calendar/calendar.h"
#include "Calendar/clnd_condition.h"
#include "Calendar/clnd_task.h"
#include "Calendar/clnd_time_chg.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_fade.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/printf.h"
#include "sg/sg_engine.h"
#include "sg/sg_memory.h"

namespace {

const ClndDisplayCalls kModuleCalls = {
    func_00112370,
    H_Maestro_00111f30,
    func_001124b0,
    func_001159f0,
    func_00115ad0,
    func_00115bc0,
    func_00115cd0,
    func_00113a30,
    kwln::set_render_state,
    kwln::get_render_state,
    SgpGsRenderStateSet,
    [] {
      void* camera = kwlnGetMainCamera();
      return camera && qzsg_SgCameraBeginUpdate(camera);
    },
    [] { qzsg_SgCameraEndUpdate(kwlnGetMainCamera()); },
    H_Fade_SetType,
    [](const char* line) { func_005225a8("%s", line); },
    clndCreateTimeChgDrawTask,
    clndCreateConditionHelpDrawTask,
};
const ClndDisplayCalls* sCalls = &kModuleCalls;

}  // namespace

void clndUseDisplayCalls(const ClndDisplayCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }

namespace clnd_display {

const ClndDisplayCalls& calls() { return *sCalls; }

DayKind day_kind(int32_t days) {
  if (clndIsHolidayOrSundayAt(days)) return DayKind::kHoliday;
  return clndGetWeekDay(days) == 6 ? DayKind::kSaturday : DayKind::kOther;
}

KwlnTask* create_with_work(KwlnTask* parent, const char* name, uint32_t priority, KwlnTaskUpdateFn update,
                           KwlnTaskDestroyFn destroy, uint32_t size) {
  void* w = sg_calloc(1, size, kClndAllocHint);
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, name, priority, update, destroy, w);
  if (!task) sg_free(w);  // Mend: with no task to own it the work would be lost; it is given back.
  return task;
}

bool child_over(GuestAddress task) {
  // Mend: a child display that could not be made would otherwise be waited for for ever.
  if (!task) return true;
  return kwlnTaskGetState(qz_guest_ptr<KwlnTask>(task)) == static_cast<int>(kKwlnTaskEnding);
}

}  // namespace clnd_display
