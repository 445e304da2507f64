// The escape effect "H_BtlEscEfectDraw": one battle cut-in chosen by type, which its player loads
// by itself, held on its frame 50 until released and then played to its end.
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/cutin.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_efect_work.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kTaskName = "H_BtlEscEfectDraw";
// The fourth number of the key is added in the update from the same index function as effect 1, so
// type 9 gives {41, 4, 11, 6} in scenario 0.
constexpr uint16_t kEscKey[3] = {41, 4, 11};

BtlEscEfectWork* work_of(KwlnTask* task) {
  return task ? static_cast<BtlEscEfectWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

}  // namespace

// Makes the record first and the task second; from then on the task owns the record and its
// destroy function frees it. Returns null if either cannot be made.
KwlnTask* h_sbnmixefcCreateBtlEscEfectDrawTask(KwlnTask* parent, int32_t type) {
  auto* w = static_cast<BtlEscEfectWork*>(kwln::sg_calloc(1, sizeof(BtlEscEfectWork), kSbnEfectWorkHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kSbnEfectBasePriority, kTaskName,
                                                  h_sbnmixefcUpdateBtlEscEfectDrawTask,
                                                  h_sbnmixefcDestroyBtlEscEfectDrawTask, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  w->type = type;
  return task;
}

// Returns 1 only while the effect waits for its start, not once it is playing.
int32_t h_sbnmixefcIsBtlEscEfectReady(KwlnTask* task) {
  const BtlEscEfectWork* w = work_of(task);
  return w && w->state == kSbnEfectReady ? 1 : 0;
}

// To be called after the ready check has returned 1: it sets the state without looking at the old
// one, and an earlier start would skip creating the player.
void h_sbnmixefcStartBtlEscEfect(KwlnTask* task) {
  if (BtlEscEfectWork* w = work_of(task)) w->state = kSbnEfectStart;
}

int32_t func_0018f0a0() { return kBtlEscEfectLength; }

int32_t h_sbnmixefcGetBtlEscEfectFrame(KwlnTask* task) {
  const BtlEscEfectWork* w = work_of(task);
  return w ? w->frameCounter : 0;
}

// Remains 1 after the release, since the counter only goes up.
int32_t h_sbnmixefcIsBtlEscEfectHeld(KwlnTask* task) {
  const BtlEscEfectWork* w = work_of(task);
  return w && w->frameCounter >= kBtlEscEfectHoldFrame ? 1 : 0;
}

// May come before the hold: the flag is kept, and the count then runs past the hold frame without
// a stop.
void h_sbnmixefcReleaseBtlEscEfect(KwlnTask* task) {
  if (BtlEscEfectWork* w = work_of(task)) w->release = 1;
}

GuestAddress h_sbnmixefcUpdateBtlEscEfectDrawTask(KwlnTask* task) {
  sbnEfectSetRenderStates();
  BtlEscEfectWork* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case kSbnEfectRequest: w->state = kSbnEfectWaitFiles; break;  // waits one update
    case kSbnEfectWaitFiles: {
      const uint16_t key[4] = {kEscKey[0], kEscKey[1], kEscKey[2],
                               uint16_t(sbnEfectHeldCutinIndex(w->type, datGetScenarioMode()))};
      // The player gets only the key and no file request, so this effect has no archive or sprite
      // set of its own to wait for.
      KwlnTask* player = func_00111150(task, key);
      w->player = player ? qz_h2g(player) : 0;
      w->state = kSbnEfectWaitPlayers;
      break;
    }
    case kSbnEfectWaitPlayers:
      if (func_001114b0(task_at(w->player)) == 1) {
        // The hold frame is passed on before the state becomes ready, so a start cannot come ahead
        // of it.
        func_00111520(task_at(w->player), kBtlEscEfectHoldFrame);
        w->state = kSbnEfectReady;
      }
      break;
    case kSbnEfectStart:
      func_00111530(task_at(w->player));
      w->state = kSbnEfectPlaying;
      break;
    case kSbnEfectPlaying:
      // Counts to the hold frame, then waits. After the release each update adds one frame and
      // calls func_00111500 on the player once.
      if (w->frameCounter < kBtlEscEfectHoldFrame) {
        ++w->frameCounter;
      } else if (w->release != 0) {
        ++w->frameCounter;
        func_00111500(task_at(w->player));
      }
      // Tested on every playing update, held or not: the effect ends when the player's task does,
      // whatever the counter says.
      if (kwlnTaskGetState(task_at(w->player)) == int(kKwlnTaskEnding)) return kKwlnTaskEnd;
      break;
    default: break;  // ready: waits for the start
  }
  return 0;
}

void h_sbnmixefcDestroyBtlEscEfectDrawTask(KwlnTask* task) {
  BtlEscEfectWork* w = work_of(task);
  if (!w) return;
  // Detaches the record before freeing it, so the calls above find null and return 0 or do
  // nothing. Nothing else is released here, as the record owns no files.
  kwlnTaskSetWorkData(task, nullptr);
  kwln::sg_free(w);
}

QZ_HOSTFN(h_sbnmixefcUpdateBtlEscEfectDrawTask, "ip");
QZ_HOSTFN(h_sbnmixefcDestroyBtlEscEfectDrawTask, "vp");
