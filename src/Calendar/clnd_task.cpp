// The calendar task "CalenderDraw", the spine of a running game: for the current time slot it runs
// the slot's sequence, waits for what that started, then advances the slot and the day by the
// school-week rules or jumps to the skip target, keeping the day-parts display in step. Field
// code and scripts steer it through the wait, skip and stop requests.
#include "Calendar/clnd_task.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_main.h"
#include "Calendar/calendar.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/admini.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_sfdply.h"
#include "Main/Battle/Result/btl_result.h"
#include "Main/dat.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

using namespace clnd_state;

constexpr ClndCalls kModuleCalls = {
    [](int32_t id, const void* parameters, uint32_t size) { adminiChangeSeq(id, parameters, size, 0); },
    adminiGetNowSeqId,
    H_SfdPlay_CreateTaskIdle,
    clndCreateDayPartsDrawTask,
    func_00184c80,
    func_001848f0,
    [](const char* line) { func_005225a8("%s", line); },
    [](const char* line) { H_Dbprt_FmtLog("%s", line); },
    clndFindAndExecSiteibiEvents,
    clndExecSiteibiEvent,
    comuTimerCreateProcessTask,
    [](KwlnTask* parent, int32_t eventMajor, int32_t eventMinor) {
      return Q_Field_CreateRootTask(parent, 0, 0, 0, 0, 0, 0, 0, 0, 0, eventMajor, eventMinor, 0, 0);
    },
    btlRollPartyFatigue,
    brfUpdateFriendEquip,
    clndStartDay,
    clndUpdatePartyConditions,
    func_001a5cd0,
    clndApplyScheduledConditions,
};
const ClndCalls* sCalls = &kModuleCalls;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress addr_of(KwlnTask* t) { return t ? qz_h2g(t) : 0; }

void end_task(GuestAddress& slot) {
  if (slot) kwlnTaskDestroyWithHierarchy(task_at(slot));
  slot = 0;
}

void ensure_display(KwlnTask* task, ClndWork* w) {
  if (!w->display) w->display = addr_of(sCalls->create_day_parts(task));
}

// The display is idle when the first word of its work is 2.
bool display_idle(const ClndWork* w) {
  KwlnTask* d = task_at(w->display);
  // Departure: with no display (its creation failed) there is nothing to wait for.
  if (!d) return true;
  const auto* dw = static_cast<const int32_t*>(kwlnTaskGetWorkData(d));
  return dw && dw[0] == 2;
}

void reset_display(ClndWork* w) {
  // Departure: with no display there is nothing to reset.
  if (KwlnTask* d = task_at(w->display)) sCalls->day_parts_reset(d, 1);
}

KwlnTask* create(int32_t startState) {
  auto* w = static_cast<ClndWork*>(sg_calloc(1, sizeof(ClndWork), kClndAllocHint));
  if (!w) return nullptr;
  KwlnTask* task =
      kwlnTaskCreateWithAutoPriority(nullptr, kClndTaskBasePriority, "CalenderDraw", clndUpdateTask, clndDestroyTask, w);
  if (!task) {
    // Mend: no task to own the work: give it back rather than lose it.
    sg_free(w);
    return nullptr;
  }
  qz_guest_write32(kClndHandleWord, qz_h2g(task));
  w->state = startState;
  sCalls->create_movie_idle(task);
  return task;
}

// Re-enters the location of a loaded game.
void enter_saved_location() {
  if (qz_guest_read32(kClndSavedInDungeonWord) != 0) {
    const uint32_t block[2] = {static_cast<uint32_t>(datGetAuxData(kClndAuxSavedFloor)), 255};
    sCalls->change_seq(kClndSeqDungeon, block, sizeof block);
    return;
  }
  func_0017f8d0();
  uint8_t block[28] = {};
  const auto major = static_cast<int16_t>(qz_guest_read32(kClndSavedFieldMajorWord));
  const auto minor = static_cast<int16_t>(qz_guest_read32(kClndSavedFieldMinorWord));
  const int16_t entry = 255;
  std::memcpy(block + 0, &major, 2);
  std::memcpy(block + 2, &minor, 2);
  std::memcpy(block + 4, &entry, 2);
  sCalls->change_seq(kClndSeqField, block, sizeof block);
}

// State 13: run the current slot's sequence.
void run_slot(KwlnTask* task, ClndWork* w) {
  w->advance = 1;
  datSetFlag(clnd_flag::kSlotChanging, 1);
  KwlnTask* started = nullptr;
  switch (datGetTime()) {
    case 0: started = clndSouchouSeq(task); break;
    case 1: started = clndAsaSeq(task); break;
    case 2: started = clndGozenSeq(task); break;
    case 3: started = clndHiruyasumiSeq(task); break;
    case 4: started = clndGogoSeq(task); break;
    case 5: started = clndHoukagoSeq(task); break;
    case 6: started = clndYoruSeq(task); break;
    case 7: started = clndSinyaSeq(task); break;
    case 8: {
      int32_t switched = 0;
      started = clnd25Seq(task, &switched);
      if (switched) {
        w->state = kRefreshIdle;
        return;
      }
      break;
    }
    default: w->state = kAdvance; return;
  }
  if (started) {
    w->slotTask = qz_h2g(started);
    w->state = kWaitField;
  } else {
    w->state = kAdvance;
  }
}

void wait_task(ClndWork* w) {
  const int s = kwlnTaskGetState(task_at(w->slotTask));
  // Mend: a task that is already gone (state 0) has ended too; waiting for it would hang.
  if (s == kKwlnTaskEnding || s == 0) {
    w->slotTask = 0;
    w->state = kAdvance;
  }
}

// State 22.
void advance(ClndWork* w) {
  if (!display_idle(w)) return;
  if (w->advance != 1) {
    w->state = kDelay;
    return;
  }
  const int32_t today = datGetDaysSinceApr5();
  const int32_t slot = datGetTime();
  if (datGetSkipToTarget() == 1) {
    const int32_t target = datGetDaysSkipTarget();
    if (target - today >= 6 || (today == target && slot == datGetTimeSkipTarget())) {
      datSetDaysSinceApr5(target);
      datSetTime(datGetTimeSkipTarget());
      datSetSkipToTarget(0);
      w->state = kDelay;
      return;
    }
  }
  if (slot == 1) clndResetDailyGuards();
  const bool holiday = clndIsHolidayOrSundayAt(today) != 0;
  const int32_t weekday = clndGetWeekDay(today);
  if (slot == 8) {
    datSetTime(0);
    datSetDaysSinceApr5(today + 1);
  } else if (!holiday && weekday == 6 && slot == 2) {
    datSetTime(5);
  } else if (holiday && slot == 1) {
    datSetTime(4);
  } else if (holiday && slot == 4) {
    datSetTime(6);
  } else {
    datSetTime(slot + 1);
  }
  if (datGetSkipToTarget() == 1 && datGetDaysSinceApr5() == datGetDaysSkipTarget() &&
      datGetTime() == datGetTimeSkipTarget())
    datSetSkipToTarget(0);
  w->state = kDelay;
}

}  // namespace

void clndUseCalls(const ClndCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }

namespace clnd {
const ClndCalls& calls() { return *sCalls; }
KwlnTask* handle_task() { return task_at(qz_guest_read32(kClndHandleWord)); }
ClndWork* work_of(KwlnTask* calendar) {
  return calendar ? static_cast<ClndWork*>(kwlnTaskGetWorkData(calendar)) : nullptr;
}
void refresh_display(ClndWork* w) {
  KwlnTask* d = w ? task_at(w->display) : nullptr;
  // Departure: with no display there is nothing to refresh.
  if (!d) return;
  if (datGetTime() != 0)
    sCalls->day_parts_update(d, 1);
  else
    sCalls->day_parts_reset(d, 1);
}
}  // namespace clnd

KwlnTask* clndCreateNewGameTask() { return create(kStart); }

KwlnTask* clndCreateTask() { return create(datGetDaysSinceApr5() == 2 ? kStart : kReenter); }

void clndDestroyTask(KwlnTask* task) {
  sg_free(kwlnTaskGetWorkData(task));
  qz_guest_write32(kClndHandleWord, 0);
}
QZ_HOSTFN(clndDestroyTask, "vp");

GuestAddress clndUpdateTask(KwlnTask* task) {
  ClndWork* w = clnd::work_of(task);
  switch (w->state) {
    case kStart:
      ensure_display(task, w);
      if (!display_idle(w)) break;
      if (datGetSkipToTarget())
        sCalls->console("####  next time skip\n");
      else
        reset_display(w);
      end_task(w->reservedB);
      end_task(w->reservedA);
      w->state = kDelayFromStart;
      break;
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
      ++w->state;
      break;
    case kRunSlot:
      run_slot(task, w);
      break;
    case kWaitField: {
      const int32_t seq = sCalls->now_seq();
      if (seq == kClndSeqField2 || seq == kClndSeqField) {
        clnd::refresh_display(w);
        w->state = kWaitTask;
      }
      wait_task(w);
      break;
    }
    case kWaitTask:
      wait_task(w);
      break;
    case kRefreshIdle:
      clnd::refresh_display(w);
      w->state = kIdle;
      break;
    case kIdle:
      break;
    case kSkip:
      if (sCalls->now_seq() == kClndSeqNone) {
        w->slotTask = 0;
        w->state = kAdvance;
      }
      break;
    case kAdvance:
      advance(w);
      break;
    case kReenter:
      ensure_display(task, w);
      if (!display_idle(w)) break;
      reset_display(w);
      enter_saved_location();
      w->advance = 1;
      w->state = kRefreshIdle;
      break;
    case kStop:
      if (--w->stopCount <= 0) return kKwlnTaskEnd;
      break;
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(clndUpdateTask, "ip");

void func_0017f8d0() {
  KwlnTask* cal = clnd::handle_task();
  if (!cal) return;
  GuestAddress* dayTask;
  if (datGetScenarioMode() == 0) {
    ClndWork* w = clnd::work_of(cal);
    if (w->state != kIdle) w->state = kRefreshIdle;
    dayTask = &w->slotTask;
  } else {
    auto* w = static_cast<ClndEpilogueWork*>(kwlnTaskGetWorkData(cal));
    if (w->state != kEpilogueWaiting) w->state = kEpilogueWait;
    dayTask = &w->dayTask;
  }
  end_task(*dayTask);
}
QZ_NATIVE(0x17F8D0, func_0017f8d0, "v");

void clndReqSkip() {
  KwlnTask* cal = clnd::handle_task();
  if (!cal) return;
  if (datGetScenarioMode() == 0)
    clnd::work_of(cal)->state = kSkip;
  else
    static_cast<ClndEpilogueWork*>(kwlnTaskGetWorkData(cal))->state = kEpilogueSkip;
  sCalls->change_seq(kClndSeqNone, nullptr, 0);
}

int32_t clndReqStop() {
  KwlnTask* cal = clnd::handle_task();
  if (!cal) return 1;
  if (datGetScenarioMode() == 0) {
    ClndWork* w = clnd::work_of(cal);
    w->stopCount = kClndStopUpdates;
    w->state = kStop;
  } else {
    auto* w = static_cast<ClndEpilogueWork*>(kwlnTaskGetWorkData(cal));
    w->stopCount = kClndStopUpdates;
    w->state = kEpilogueStop;
  }
  return 1;
}
// Script command 396 (REQ_CLND_STOP).
QZ_PATCH(0x7B9F10, clndReqStop, "i");

void clndEnterSavedLocation() { enter_saved_location(); }
