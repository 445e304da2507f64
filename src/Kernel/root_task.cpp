// The root task and the frame's drawing phases: 2D, 3D on 2D, "etc" and the raster show.
#include "Kernel/root_task.h"

#include <iterator>

#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/accessors.h"
#include "Kernel/gm_root.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/hmalloc_setup.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Kernel/new_game.h"
#include "Kernel/process.h"
#include "Presentation/presentation.h"
#include "Scene/mt_scene.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/update_rate.h"
#include "platform/sound/middleware.h"
#include "sg/sg_engine.h"

namespace {

// Engine render states.
constexpr uint32_t kRsDepthTest = 6;
constexpr uint32_t kRsDepthWrite = 8;
constexpr uint32_t kRsFog = 14;
constexpr uint32_t kRsFogColour = 15;
constexpr uint32_t kRsFogType = 16;
constexpr int32_t kClearDepthOnly = 2;

// One row of the phase table. create_phase turns it into a task with no destroy callback and no
// work data, so a phase keeps no state of its own.
struct Phase {
  const char* name;
  uint32_t priority;
  KwlnTaskUpdateFn update;
};

// In creation order.
const Phase kPhases[] = {
    {"2D Draw Begin", kKwlnPrio2DDrawBegin, kwlnRootUpdate2DDrawBeginTask},
    {"2D Draw Pre End", kKwlnPrio2DDrawPreEnd, kwlnRootUpdate2DDrawPreEndTask},
    {"2D Draw End", kKwlnPrio2DDrawEnd, kwlnRootUpdate2DDrawEndTask},
    {"3D on 2D Zclear", kKwlnPrio3DOn2DZClear, kwlnRootUpdate3DOn2DZClearTask},
    {"3D on 2D Draw Begin", kKwlnPrio3DOn2DDrawBegin, kwlnRootUpdate3DOn2DDrawBeginTask},
    {"3D on 2D Draw End", kKwlnPrio3DOn2DDrawEnd, kwlnRootUpdate3DOn2DDrawEndTask},
    {"drawBustupProc", kKwlnPrioDrawBustup, kwlnRootUpdateDrawBustupTask},
    {"etc Draw Begin", kKwlnPrioEtcDrawBegin, kwlnRootUpdateEtcDrawBeginTask},
    {"etc Draw", kKwlnPrioEtcDraw, kwlnRootUpdateEtcDrawTask},
    {"etc Draw End", kKwlnPrioEtcDrawEnd, kwlnRootUpdateEtcDrawEndTask},
    {"<<< show raster >>>", kKwlnPrioShowRaster, kwlnRootUpdateShowRasterTask},
};

KwlnTask* create_phase(const Phase& p) { return kwlnTaskInit(p.name, p.priority, p.update, nullptr, nullptr); }

KwlnRootWork* work_of(KwlnTask* task) { return static_cast<KwlnRootWork*>(kwlnTaskGetWorkData(task)); }

// tracked is a guest address that may outlive its task, so the pointer is only handed to
// kwlnTaskExists and never dereferenced here.
bool tracked_exists(const KwlnRootWork* w) { return kwlnTaskExists(qz_guest_ptr<KwlnTask>(w->tracked)) != 0; }

// Opens a camera update on the main camera (after a depth clear when asked). On failure the
// rest of this update's drawing is skipped through kernel flag bit 30.
bool open_camera_update(bool clearFirst, uint32_t openBit, int failLine) {
  void* camera = kwlnGetMainCamera();
  // The clear has to come before the update is opened. It touches depth only, so the picture drawn
  // so far stays.
  if (camera && clearFirst) qzsg_SgCameraClear(camera, kwlnGetClearColor(), kClearDepthOnly);
  if (camera && qzsg_SgCameraBeginUpdate(camera)) {
    // Old bits are dropped before the new one is set, because openBit may itself be the 3D bit
    // cleared here.
    kwlnSetFlags(kwln::kFlagCameraFailed | kwln::kFlag3dCameraOpen, 0);
    kwlnSetFlags(openBit, 1);
    kwln::set_render_state(kRsDepthTest, 1);
    kwln::set_render_state(kRsDepthWrite, 1);
    return true;
  }
  // The assertion does not stop anything; the flag set next is what carries the failure to later
  // drawing.
  Q_Assert("kwlnRoot", failLine);
  kwlnSetFlags(kwln::kFlagCameraFailed, 1);
  return false;
}

// Fog from the kernel's fog words (when on), then the camera update is closed.
void close_camera_update_with_fog() {
  if (kwln::word(kwln::kFogOn) == 1) {
    // Each channel is cut to its low byte and packed with alpha on top: a 0x80, r 0x10, g 0x20, b
    // 0x30 gives 0x80102030.
    const uint32_t r = kwln::word(kwln::kFogR) & 0xFF;
    const uint32_t g = kwln::word(kwln::kFogG) & 0xFF;
    const uint32_t b = kwln::word(kwln::kFogB) & 0xFF;
    const uint32_t a = kwln::word(kwln::kFogA) & 0xFF;
    // Nothing here turns fog off again; the 2D and etc begin phases do that when their camera
    // update opens.
    kwln::set_render_state(kRsFog, 1);
    kwln::set_render_state(kRsFogColour, (a << 24) | (r << 16) | (g << 8) | b);
    kwln::set_render_state(kRsFogType, 1);  // linear
  }
  if (void* camera = kwlnGetMainCamera()) qzsg_SgCameraEndUpdate(camera);
}

}  // namespace

// ---- The root task ----

KwlnTask* kwlnRootCreateTask() {
  // Zero-filled work means tracked starts out as "no task" and state as 0.
  auto* work = static_cast<KwlnRootWork*>(kwln::sg_calloc(1, sizeof(KwlnRootWork), 0x40000));
  if (!work) return nullptr;
  KwlnTask* task = kwlnTaskInit("rootProc", 0, kwlnRootUpdateTask, kwlnRootDestroyTask, work);
  if (!task) {
    // No task to own the work: give it back rather than lose it.
    kwln::sg_free(work);
    return nullptr;
  }
  // Loading is requested only once the task exists. Slot 0 is the one the task's first state waits
  // for.
  H_Snd_LoadBankFile(0, 1);
  H_Snd_LoadBankFile(1, 2);
  return task;
}

// A state machine that takes at most one step per update: wait for banks, pad step, start game,
// running. Running falls back to starting the game when the tracked task is gone. No case here
// enters the reset or choose-data states; choose-data leads through the wait for the choice back
// to starting the game.
GuestAddress kwlnRootUpdateTask(KwlnTask* task) {
  KwlnRootWork* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case kKwlnRootWaitBanks:
      H_Pad_Update();
      // Until bank slot 0 is ready only the pad is updated and no drawing task exists. Slot 1 is
      // not waited for.
      if (!H_Snd_IsBankSlotReady(0)) break;
      Q_SceneDraw_CreateTasks(task);
      Q_SPipe_Create3DDrwTask(task);
      // A phase whose task cannot be created is left out and the others are still added.
      for (const Phase& p : kPhases)
        if (KwlnTask* phase = create_phase(p)) kwlnTaskAddChild(task, phase);
      w->state = kKwlnRootPadStep;
      break;
    case kKwlnRootPadStep:
      H_Pad_Update();
      w->state = kKwlnRootStartGame;
      break;
    case kKwlnRootStartGame:
      // Waits here as long as tracked is set, so every path that leads back to this state must
      // zero it.
      if (w->tracked == 0) {
        kwlnSetFlags(kwln::kFlagStartupGate, 0);
        gmRootCreateTask(task);
        w->state = kKwlnRootRunning;
      }
      break;
    case kKwlnRootRunning:
      // With tracked at 0 there is nothing to watch and the state stays as it is.
      if (w->tracked != 0 && !tracked_exists(w)) {
        w->state = kKwlnRootStartGame;
        w->tracked = 0;
      }
      break;
    case kKwlnRootReset:
      // Every other state returns 0, which keeps the task going.
      return kKwlnTaskEnd;
    case kKwlnRootChooseData: {
      kwlnSetFlags(kwln::kFlagStartupGate, 0);
      KwlnTask* choice = hmallocCreateChoiceDataFileSetupTask();
      // If the task could not be created, 0 is stored in its place.
      w->tracked = choice ? qz_h2g(choice) : 0;
      w->state = kKwlnRootWaitChoice;
      break;
    }
    case kKwlnRootWaitChoice:
      if (tracked_exists(w)) break;
      // Runs only after the choice task has ended, since kwlnInitGameData picks its starting
      // values from the scenario mode in force at that moment.
      kwlnInitGameData();
      w->state = kKwlnRootStartGame;
      w->tracked = 0;
      break;
    default:
      break;
  }
  return 0;
}

void kwlnRootDestroyTask(KwlnTask* task) {
  H_Snd_StopBgm();
  MT_Scene_Destroy();
  // Frees the block allocated in kwlnRootCreateTask; the task owns it from creation on.
  kwln::sg_free(kwlnTaskGetWorkData(task));
}

// The signature strings name the return type first, then the argument: "ip" returns an int and
// takes a pointer, "vp" returns nothing.
QZ_HOSTFN(kwlnRootUpdateTask, "ip");
QZ_HOSTFN(kwlnRootDestroyTask, "vp");

// ---- Phases ----

GuestAddress kwlnRootUpdate2DDrawBeginTask(KwlnTask*) {
  // The last number only reaches Q_Assert: 393, 719 and 839 let an observer tell which begin phase
  // failed. The states below are set only if the update opened.
  if (open_camera_update(true, kwln::kFlag2dCameraOpen, 393)) {
    SgpGsRenderStateSet(2, 0x44);
    SgpGsRenderStateSet(3, 0x717FB);
    kwln::set_render_state(kRsFog, 0);
    func_001120c0();
    func_001125d0();
  }
  return 0;
}

// Draws nothing, but still has its own task and priority between the 2D begin and end.
GuestAddress kwlnRootUpdate2DDrawPreEndTask(KwlnTask*) { return 0; }

GuestAddress kwlnRootUpdate2DDrawEndTask(KwlnTask*) {
  if (void* camera = kwlnGetMainCamera()) qzsg_SgCameraEndUpdate(camera);
  return 0;
}

GuestAddress kwlnRootUpdate3DOn2DZClearTask(KwlnTask*) {
  // Removes the depth left by the 2D phases so that it cannot hide the 3D drawn next. This is why
  // the following begin phase asks for no clear of its own.
  if (void* camera = kwlnGetMainCamera()) qzsg_SgCameraClear(camera, kwlnGetClearColor(), kClearDepthOnly);
  return 0;
}

GuestAddress kwlnRootUpdate3DOn2DDrawBeginTask(KwlnTask*) {
  // The result can be ignored because a failure is already recorded in the kernel flags.
  open_camera_update(false, kwln::kFlag3dCameraOpen, 719);
  return 0;
}

GuestAddress kwlnRootUpdate3DOn2DDrawEndTask(KwlnTask*) {
  close_camera_update_with_fog();
  return 0;
}

GuestAddress kwlnRootUpdateDrawBustupTask(KwlnTask*) {
  H_Chrdsp_Main();
  return 0;
}

GuestAddress kwlnRootUpdateEtcDrawBeginTask(KwlnTask*) {
  // Depth is cleared once more, so the 3D models just drawn cannot hide what the etc phase puts
  // over them.
  if (open_camera_update(true, kwln::kFlag2dCameraOpen, 839)) kwln::set_render_state(kRsFog, 0);
  return 0;
}

GuestAddress kwlnRootUpdateEtcDrawTask(KwlnTask*) {
  H_Fade_Main();
  H_Dbprt_Main();
  H_Dbprt_Flush();
  return 0;
}

GuestAddress kwlnRootUpdateEtcDrawEndTask(KwlnTask*) {
  close_camera_update_with_fog();
  return 0;
}

GuestAddress kwlnRootUpdateShowRasterTask(KwlnTask*) {
  // The raster show is the frame flip and waits at the frame boundary.
  if (void* camera = kwlnGetMainCamera()) qzsg_SgCameraShowRaster(camera, nullptr, 0);
  qz_guest_write32(kwln::kTimer0Count, 0);
  qzsg_SgFrameListSetAutoUpdate(0);
  // An update of zero ticks still shows the raster, but the queue does not step and no random
  // number is drawn, so the random sequence advances only with real ticks.
  if (qz_dt_ticks != 0) {
    hsfdAsyncResumeWorker();
    hsfdAsyncStepQueue();
    func_005810f0();   // ends in the middleware's VBLANK wait: a plain tick's second period
    qzsg_SgpRandom();  // one draw, discarded
  }
  return 0;
}

QZ_HOSTFN(kwlnRootUpdate2DDrawBeginTask, "ip");
QZ_HOSTFN(kwlnRootUpdate2DDrawPreEndTask, "ip");
QZ_HOSTFN(kwlnRootUpdate2DDrawEndTask, "ip");
QZ_HOSTFN(kwlnRootUpdate3DOn2DZClearTask, "ip");
QZ_HOSTFN(kwlnRootUpdate3DOn2DDrawBeginTask, "ip");
QZ_HOSTFN(kwlnRootUpdate3DOn2DDrawEndTask, "ip");
QZ_HOSTFN(kwlnRootUpdateDrawBustupTask, "ip");
QZ_HOSTFN(kwlnRootUpdateEtcDrawBeginTask, "ip");
QZ_HOSTFN(kwlnRootUpdateEtcDrawTask, "ip");
QZ_HOSTFN(kwlnRootUpdateEtcDrawEndTask, "ip");
QZ_HOSTFN(kwlnRootUpdateShowRasterTask, "ip");

// ---- Parentless phase creators ----

KwlnTask* kwlnRootCreate2DDrawBeginTask() { return create_phase(kPhases[0]); }
KwlnTask* kwlnRootCreate2DDrawBeginPreEndTask() { return create_phase(kPhases[1]); }
KwlnTask* kwlnRootCreate2DDrawEndTask() { return create_phase(kPhases[2]); }
KwlnTask* kwlnRootCreate3DOn2DZClearTask() { return create_phase(kPhases[3]); }
KwlnTask* kwlnRootCreate3DOn2DDrawBeginTask() { return create_phase(kPhases[4]); }
KwlnTask* kwlnRootCreate3DOn2DDrawEndTask() { return create_phase(kPhases[5]); }
KwlnTask* kwlnRootCreateDrawBustupTask() { return create_phase(kPhases[6]); }
KwlnTask* kwlnRootCreateEtcDrawBeginTask() { return create_phase(kPhases[7]); }
KwlnTask* kwlnRootCreateEtcDrawTask() { return create_phase(kPhases[8]); }
KwlnTask* kwlnRootCreateEtcDrawEndTask() { return create_phase(kPhases[9]); }
KwlnTask* kwlnRootCreateShowRasterTask() { return create_phase(kPhases[10]); }
