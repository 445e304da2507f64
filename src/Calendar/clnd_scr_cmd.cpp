// The calendar's script commands and the game-clear save prompt "GameClearDraw".
#include "Calendar/clnd_scr_cmd.h"

#include "Calendar/calendar.h"
#include "Calendar/clnd_task.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/mc.h"
#include "Kernel/new_game.h"
#include "Main/dat.h"
#include "Script/scrTraceCode.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

constexpr int32_t kSlotsPerDay = 9;

const ClndScrCmdCalls kModuleCalls = {
    Q_FldDungeon_GetCurrentFloor,
    mcCreateProcTask,
    mcIsSaveCompleted,
    kwlnResetGameDataForNewCycle,
    mcCreateWndProcTask,
    [](KwlnTask* window, int32_t id) { mcShowMessage(window, id); },
    mcPollMessageAnswer,
    mcCloseMessage,
    [](const char* line) { func_005225a8("%s", line); },
};
const ClndScrCmdCalls* sCalls = &kModuleCalls;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress addr_of(KwlnTask* t) { return t ? qz_h2g(t) : 0; }

// A task a script waits on has ended: in its ending state, or already gone (state 0).
bool ended(GuestAddress task) {
  const int s = kwlnTaskGetState(task_at(task));
  // Mend: a task already destroyed (or never made) reads as state 0 and has ended too.
  return s == static_cast<int>(kKwlnTaskEnding) || s == 0;
}

// Returns 1 once the task in `word` has ended, clearing the word; 0 until then.
int32_t wait_for(GuestAddress word) {
  if (!ended(qz_guest_read32(word))) return 0;
  qz_guest_write32(word, 0);
  return 1;
}

GameClearWork* clear_work(const KwlnTask* task) {
  return task ? static_cast<GameClearWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// A new memory-card window into the work; false when none can be made.
bool open_window(KwlnTask* task, GameClearWork* w) {
  w->window = addr_of(sCalls->create_window(task, 1));
  return w->window != 0;
}

}  // namespace

void clndUseScrCmdCalls(const ClndScrCmdCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }

int32_t clndScrCmd_SKIP_TIME_SLOTS() {
  const int32_t a = datGetTime() + scrGetIntPara(0);
  datSetDaysSkipTarget(static_cast<int16_t>(datGetDaysSinceApr5()) + a / kSlotsPerDay);
  datSetTimeSkipTarget(a % kSlotsPerDay);
  datSetSkipToTarget(1);
  return 1;
}
QZ_PATCH(0x7B9BE8, clndScrCmd_SKIP_TIME_SLOTS, "i");  // command 295

int32_t func_001885a0() {
  datSetAuxData(kClndAuxSavedFloor, sCalls->current_floor());
  qz_guest_write32(kDatCarryOverModeWord, 0);
  qz_guest_write32(kClndFloorSaveTaskWord, addr_of(sCalls->create_operation(nullptr, 1)));
  return 1;
}
QZ_PATCH(0x7B9F28, func_001885a0, "i");  // command 399 CALL_FLOOR_SAVE

int32_t func_001885f0() { return wait_for(kClndFloorSaveTaskWord); }
QZ_PATCH(0x7B9F30, func_001885f0, "i");  // command 400 WAIT_FLOOR_SAVE

int32_t clndScrCmd_SET_DATE() {
  const int32_t month = scrGetIntPara(0), day = scrGetIntPara(1), slot = scrGetIntPara(2);
  datSetDaysSinceApr5(clndGetDaysSinceStartFromDate(month, day));
  datSetTime(slot);
  return 1;
}
QZ_PATCH(0x7BA208, clndScrCmd_SET_DATE, "i");  // command 491

int32_t func_00188640(GuestAddress) { return 0; }
QZ_NATIVE(0x188640, func_00188640, "ii");
void func_00188650() {}
QZ_NATIVE(0x188650, func_00188650, "v");

int32_t func_00188b50() {
  KwlnTask* task = nullptr;
  if (auto* w = static_cast<GameClearWork*>(sg_calloc(1, sizeof(GameClearWork), kClndAllocHint))) {
    task = kwlnTaskCreateWithAutoPriority(nullptr, kClndTaskBasePriority, "GameClearDraw", func_00188900,
                                          func_00188b20, w);
    // Mend: with no task to own it the work would be lost; it is given back.
    if (!task) sg_free(w);
  }
  qz_guest_write32(kGameClearTaskWord, addr_of(task));
  return 1;
}
QZ_PATCH(0x7BA1B0, func_00188b50, "i");  // command 480

int32_t func_00188be0() { return wait_for(kGameClearTaskWord); }
QZ_PATCH(0x7BA1B8, func_00188be0, "i");  // command 481

GuestAddress func_00188900(KwlnTask* task) {
  GameClearWork* w = clear_work(task);
  KwlnTask* window = task_at(w->window);
  switch (w->state) {
    case 0:
      sCalls->reset_for_new_cycle();
      if (!open_window(task, w)) {
        // Mend: every question goes through the window; without one the prompt cannot ask and ends.
        sCalls->console("GameClearDraw: no memory-card window; the clear data is not saved\n");
        return kKwlnTaskEnd;
      }
      w->state = 1;
      break;
    case 1:
      sCalls->show_message(window, kGameClearMsgAsk);
      w->state = 2;
      break;
    case 2:
      switch (sCalls->poll_answer(window)) {
        case 1:
          sCalls->show_message(window, kGameClearMsgSave);
          w->state = 4;
          break;
        case 2:
          sCalls->show_message(window, kGameClearMsgNotSaved);
          w->state = 3;
          break;
        default:
          break;
      }
      break;
    case 3:
      switch (sCalls->poll_answer(window)) {
        case 2:
          w->state = 1;
          break;
        case 1:
          sCalls->close_message(window);
          return kKwlnTaskEnd;
        default:
          break;
      }
      break;
    case 4:
      if (sCalls->poll_answer(window) != 1) break;
      sCalls->close_message(window);
      qz_guest_write32(kDatCarryOverModeWord, 0);
      w->operation = addr_of(sCalls->create_operation(task, 1));
      w->state = 5;
      break;
    case 5: {
      KwlnTask* op = task_at(w->operation);
      // Mend: an operation task that could not be made has saved nothing; that is asked again.
      if (op && kwlnTaskGetState(op) != static_cast<int>(kKwlnTaskEnding)) break;
      if (op && sCalls->save_completed(op)) {
        sCalls->close_message(window);
        return kKwlnTaskEnd;
      }
      if (!open_window(task, w)) {
        sCalls->console("GameClearDraw: no memory-card window; the clear data is not saved\n");
        return kKwlnTaskEnd;
      }
      sCalls->show_message(task_at(w->window), kGameClearMsgNotSaved);
      w->state = 3;
      break;
    }
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(func_00188900, "ip");

void func_00188b20(KwlnTask* task) {
  if (GameClearWork* w = clear_work(task)) sg_free(w);
}
QZ_HOSTFN(func_00188b20, "vp");
