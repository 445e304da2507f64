// The boot memory-card check "BootupCheckMemcard".
#include "Calendar/bootup_memcard.h"

#include "Calendar/calendar.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_memcard.h"
#include "Kernel/mc.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;

constexpr BootupMemcardCalls kModuleCalls = {
    mcCreateWndProcTask,
    [](KwlnTask* window, int32_t id) { mcShowMessage(window, id); },
    mcPollMessageAnswer,
    mcCloseMessage,
    H_Memcard_Reset,
    H_Memcard_StepBootAreaCheck,
};
// The table in use is held by pointer, not copied, so one passed to bootupMemcardUseCalls must
// outlive every update that runs on it.
const BootupMemcardCalls* sCalls = &kModuleCalls;

BootupMemcardWork* work_of(const KwlnTask* task) {
  return task ? static_cast<BootupMemcardWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* window_of(const BootupMemcardWork* w) { return qz_guest_ptr<KwlnTask>(w->window); }

}  // namespace

void bootupMemcardUseCalls(const BootupMemcardCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }

KwlnTask* bootupCheckMemcardCreateTask(KwlnTask* parent) {
  auto* w = static_cast<BootupMemcardWork*>(sg_calloc(1, sizeof(BootupMemcardWork), kAllocHint));
  if (!w) return nullptr;
  // The work goes in as the task's work data, and the destroy callback frees it when the task
  // goes.
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kBootupMemcardBasePriority, "BootupCheckMemcard",
                                                  bootupCheckMemcardUpdateTask, bootupCheckMemcardDestroyTask, w);
  // Mend: with no task record to own it the work would be lost; it is given back.
  if (!task) sg_free(w);
  return task;
}

// Runs at most one state per call: 0 goes on to the next update, kKwlnTaskEnd finishes the check.
// States run 0 to 5 in order, and a retry goes from 5 back to 1.
GuestAddress bootupCheckMemcardUpdateTask(KwlnTask* task) {
  BootupMemcardWork* w = work_of(task);
  switch (w->state) {
    case 0: {
      KwlnTask* window = sCalls->createWindow(task, 1);
      if (!window) {
        // Mend: every message goes through the window; without one the check cannot ask the
        // player anything, so it gives way to the opening rather than read a missing window.
        func_005225a8("bootupCheckMemcard: no memory-card window; the boot check is skipped\n");
        return kKwlnTaskEnd;
      }
      // Kept as a guest address because the work's layout is fixed at 16 bytes; window_of turns it
      // back into a pointer.
      w->window = qz_h2g(window);
      w->state = 1;
      break;
    }
    case 1:
      sCalls->showMessage(window_of(w), kBootupMemcardMsgChecking);
      w->counter = kBootupMemcardWait;
      w->state = 2;
      break;
    case 2:
      // Set to 60 in state 1, the counter reaches 0 on the 60th update here. The reset must come
      // before the first step, which follows on the next update.
      if (--w->counter == 0) {
        sCalls->resetCheck();
        w->state = 3;
      }
      break;
    case 3:
      w->result = sCalls->stepBootAreaCheck();
      // Zero keeps state 3, so the check advances one step per update.
      if (w->result == 0) break;
      if (w->result == kBootupMemcardCheckDone) {
        sCalls->closeMessage(window_of(w));
        return kKwlnTaskEnd;
      }
      w->state = 4;
      break;
    case 4:
      // The result kept from state 3 picks the text: -6 shows message 21, while another failure
      // such as -1 shows 16.
      sCalls->showMessage(window_of(w), w->result == kBootupMemcardCheckNoSpace ? kBootupMemcardMsgNoSpace
                                                                               : kBootupMemcardMsgFailed);
      w->state = 5;
      break;
    case 5:
      switch (sCalls->pollAnswer(window_of(w))) {
        case 2:
          // Answer 2 retries with the same window, repeating the message, the full wait and the
          // reset.
          w->state = 1;
          break;
        case 1:
          sCalls->closeMessage(window_of(w));
          return kKwlnTaskEnd;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(bootupCheckMemcardUpdateTask, "ip");

void bootupCheckMemcardDestroyTask(KwlnTask* task) {
  if (BootupMemcardWork* w = work_of(task)) sg_free(w);
}
QZ_HOSTFN(bootupCheckMemcardDestroyTask, "vp");
