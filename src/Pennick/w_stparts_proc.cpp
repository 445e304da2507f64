// The stratum presentation's task: creation, the state dispatch to its stages, the closing, the
// release of everything the stages made, and the script commands that start and wait for it.
#include "Pennick/w_stparts_proc.h"

#include <initializer_list>

#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_fade.h"
#include "Main/Battle/Panel/op_title.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_stage.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg.h"
#include "sg/sg_memory.h"

namespace {

// Runs the stratum presentation as one task whose work record carries a state byte. Each tick
// update maps that state to a loading, view, arrival or menu stage through a replaceable table, or
// handles the final fade and end count itself. Stages finish through a shared closing step that is
// called again on each update until the fade-out is done. Script commands store the task's address
// in a guest word, and the wait commands hold until the destroy callback clears that word.
enum StageKind : int32_t { kLoading = 0, kView = 1, kArrival = 2, kMenu = 3 };

GuestAddress run_stage(KwlnTask* task, int32_t kind) {
  switch (kind) {
    case kLoading: return W_StParts_UpdateStratumLoading(task);
    case kView: return W_StParts_UpdateStratumView(task);
    case kArrival: return W_StParts_UpdateStratumArrival(task);
    // Any kind other than the first three goes to the menu stage.
    default: return W_StParts_UpdateStratumMenu(task);
  }
}

const StratumCalls kDefaultCalls = {
    datSetFlag, H_Fade_FadeOut, H_Fade_FadeIn, H_Fade_SetType, H_Fade_IsFadeOutDone, run_stage,
    W_StParts_HideAllSprites,
};
const StratumCalls* sCalls = &kDefaultCalls;
const StratumCalls& c() { return *sCalls; }

constexpr int32_t kMeshLayout = 1, kMeshColumns = 24, kMeshRows = 16;
constexpr int16_t kSecondPulseDelay = 6;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

void drop_texture(GuestAddress& t) {
  // Zeroing the field afterwards makes a second drop do nothing.
  if (t) stratum_stage_calls().texture_destroy(t);
  t = 0;
}
void drop_sprite(GuestAddress& s) {
  if (s) campD8SubmitSprite(s);
  s = 0;
}

// Lowers the flag and asks for the task's end; the work record stays allocated until the destroy
// callback frees it.
GuestAddress end(StratumPartsWork*) {
  c().set_flag(kStratumFlag, 0);
  return kKwlnTaskEnd;
}

// The starts of commands 362 and 471: the handle is replaced, a task recorded before is left be.
int32_t start(uint8_t mode) {
  qz_guest_write32(kStratumTaskWord, 0);
  KwlnTask* t = W_StParts_CreateStratumPartsProcTask(nullptr, mode, 0);
  // A failed creation leaves the word at 0, so the matching wait command returns 1 at once; the
  // start itself returns 1 either way.
  qz_guest_write32(kStratumTaskWord, t ? qz_h2g(t) : 0);
  return 1;
}
int32_t wait() {
  if (qz_guest_read32(kStratumTaskWord) != 0) return 0;
  // A task started by script has already released this list in its destroy callback, so this call
  // has to cope with an empty list.
  W_StParts_FreeStratumCfg();
  return 1;
}

}  // namespace

const StratumCalls& stratum_calls() { return *sCalls; }
void W_StParts_UseStratumCalls(const StratumCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

StratumPartsWork* stratum_parts(KwlnTask* task) {
  return task ? static_cast<StratumPartsWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// ---- The task ----

KwlnTask* W_StParts_CreateStratumPartsProcTask(KwlnTask* parent, int32_t mode, int32_t external) {
  // The zeroed record matters to the destroy callback: textures, sprites and sets not loaded yet
  // read as 0 and are skipped.
  auto* w = static_cast<StratumPartsWork*>(sg_calloc(1, sizeof(StratumPartsWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kStratumPriority, kStratumTaskName,
                                                  W_StParts_UpdateStratumPartsProcTask,
                                                  W_StParts_DestroyStratumPartsProcTask, w);
  if (!task) {
    sg_free(w);  // Mended: no task record to own the work, so it is freed here.
    return nullptr;
  }
  w->state = kStratumLoadFirst;
  w->cursor = 0;
  w->scrollOffset = 0;
  w->mode = static_cast<uint8_t>(mode);
  w->external = static_cast<uint8_t>(external);
  w->endWait = 0;
  w->stateFrames = 0;
  w->leaving = 0;
  w->ripplePhase = 0;
  OpTitleMesh* mesh = opTitleCreateMesh(kMeshLayout, kMeshColumns, kMeshRows);
  // The presentation carries on without a mesh; 0 tells the destroy callback that there is none to
  // free.
  w->titleMesh = mesh ? qz_h2g(mesh) : 0;
  w->pulseCounters[0] = w->pulseCounters[1] = 0;
  w->pulseDelays[0] = 0;
  w->pulseDelays[1] = kSecondPulseDelay;
  // Empties the frame list, so an interpolated update before the first tick does not replay draws
  // left by an earlier presentation.
  stratum_frame_begin();
  // Raised only once both the work and the task exist, so the failing paths above never touch the
  // flag.
  c().set_flag(kStratumFlag, 1);
  return task;
}
QZ_HOSTFN(W_StParts_CreateStratumPartsProcTask, "ppii");

GuestAddress W_StParts_UpdateStratumPartsProcTask(KwlnTask* task) {
  StratumPartsWork* w = stratum_parts(task);
  if (!w) return 0;
  // The stages count frames on tick updates; an interpolated update shows the tick's frame again.
  if (!qz_dt_ticks) {
    // This path changes no state or counter, which keeps waits such as the end count independent
    // of the display rate.
    stratum_frame_replay();
    return 0;
  }
  stratum_frame_begin();
  // The state is read once, so a change made by a stage takes effect on the next update.
  const uint8_t s = w->state;
  if (s <= kStratumLoadLast) return c().stage(task, kLoading);
  if (s >= kStratumViewPlace && s <= kStratumViewWait) return c().stage(task, kView);
  switch (s) {
    case kStratumFadeOut:
      c().fade_out();
      c().fade_type(kStratumFadeType);
      w->state = kStratumFadeWait;
      return 0;
    case kStratumFadeWait:
      if (!c().fade_out_done()) return 0;
      return end(w);
    case kStratumEndCount:
      // Counts before comparing: from 0, the first 19 updates return here and the 20th ends the
      // task.
      if (++w->endWait < kStratumEndWait) return 0;
      return end(w);
    case kStratumSetUp:
      // State 29 is shared by both modes, so the mode and not the number picks the stage.
      return c().stage(task, w->mode == kStratumMenu ? kMenu : kArrival);
    // Arrival and menu states are interleaved in this range, so they are listed one by one instead
    // of tested as ranges.
    case 31: case 32: case 33: case 36: case 37: case 38: case 39: case 40: case 41: case 42:
      return c().stage(task, kArrival);
    case 34: case 35: case 43: case 44: case 45:
      return c().stage(task, kMenu);
    default:
      return 0;  // 25, 30 and above 48: nothing
  }
}
QZ_HOSTFN(W_StParts_UpdateStratumPartsProcTask, "ip");

// Works over several updates: the first call starts the fade-out, later calls wait for it, and the
// last one chooses the exit by state. From state 35, for example, the sprites are hidden, the
// fade-in starts and the state becomes 47; from state 40 the task ends directly.
GuestAddress W_StParts_StepStratumClosing(KwlnTask* task) {
  StratumPartsWork* w = stratum_parts(task);
  if (!w) return 0;
  const uint8_t s = w->state;
  const bool arrival = s == kStratumArrivalClose1 || s == kStratumArrivalClose2 || s == kStratumArrivalClose3;
  // Returns before any fade starts, so leaving stays 0 and the owner has to end the task. Menu
  // states 35 and 44 are not held back by external control.
  if (arrival && w->external == 1) return 0;
  // Without this latch each update would start the fade-out again.
  if (!w->leaving) {
    c().fade_out();
    c().fade_type(kStratumFadeType);
    w->leaving = 1;
    return 0;
  }
  if (!c().fade_out_done()) return 0;
  if (s == kStratumArrivalClose2 || s == kStratumArrivalClose3) return end(w);
  // Hidden while the screen is still dark, before the fade-in could show them.
  if (s == kStratumMenuInput || s == kStratumMenuConfirm) c().hide_sprites(task);
  c().fade_in();
  w->state = kStratumFadeWait;
  return 0;
}

void W_StParts_DestroyStratumPartsProcTask(KwlnTask* task) {
  StratumPartsWork* w = stratum_parts(task);
  if (!w) return;
  stratum_frame_begin();  // the frame list names this work; nothing replays it after the end
  for (GuestAddress& t : w->tileTextures) drop_texture(t);
  for (GuestAddress& t : w->overlayTextures) drop_texture(t);
  drop_texture(w->backgroundTexture);
  drop_texture(w->topTexture);
  for (GuestAddress* set : {&w->mainSprites, &w->digitSprites}) {
    if (*set) func_001124b0(*set);
    *set = 0;
  }
  for (GuestAddress& s : w->mapCellSprites) drop_sprite(s);
  for (auto& row : w->menuRowSprites)
    for (GuestAddress& s : row) drop_sprite(s);
  for (GuestAddress& s : w->stratumMarks) drop_sprite(s);
  for (GuestAddress& s : w->partyRowMarks) drop_sprite(s);
  // With external set to 1 the whole block is skipped: field visibility, the configuration list
  // and the script copy are left as they are.
  if (w->external != 1) {
    Q_Scene_SetFieldResVisible(1, 0);
    W_StParts_FreeStratumCfg();
    if (w->scriptCopy) sg_free(qz_g2h(w->scriptCopy));
    w->scriptCopy = 0;
  }
  if (KwlnTask* t = task_at(qz_guest_read32(kStratumTaskWord))) {
    kwlnTaskDestroyWithHierarchy(t);
    // This write is what lets the wait commands return 1.
    qz_guest_write32(kStratumTaskWord, 0);
  }
  if (w->titleMesh) opTitleFreeMesh(qz_guest_ptr<OpTitleMesh>(w->titleMesh));
  // Freed last, because every step above still reads the record.
  sg_free(w);
}
QZ_HOSTFN(W_StParts_DestroyStratumPartsProcTask, "vp");

// ---- Script commands ----

// Commands 362, 363, 471 and 472 of the script command table.
int32_t W_Misc_ScrCmd_START_STRATUM_PARTS() { return start(kStratumMenu); }
QZ_PATCH(0x7B9E00, W_Misc_ScrCmd_START_STRATUM_PARTS, "i");
int32_t W_Misc_ScrCmd_WAIT_STRATUM_PARTS() { return wait(); }
QZ_PATCH(0x7B9E08, W_Misc_ScrCmd_WAIT_STRATUM_PARTS, "i");
int32_t FUN_004252d0() { return start(kStratumArrival); }
// Table entries lie 8 bytes apart, so a command's address is 0x7B9E00 + (number - 362) * 8. For
// 471 that is 109 * 8 = 0x368 further on, at 0x7BA168.
QZ_PATCH(0x7BA168, FUN_004252d0, "i");
int32_t FUN_00425320() { return wait(); }
QZ_PATCH(0x7BA170, FUN_00425320, "i");
