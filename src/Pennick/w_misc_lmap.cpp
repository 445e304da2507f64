// The town map's process "w_lmap proc", the Map sequence's three hooks, the command state block
// and the town-map script commands.
#include "Pennick/w_misc_lmap.h"

#include <cstring>

#include "Calendar/calendar.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/admini.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Presentation/spr_set.h"
#include "Scene/mt_scene.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_memory.h"
#include "sg/sg_world.h"

namespace {

// Runs the town map from the script's request until a chosen place's procedure asks to leave. The
// call hook creates a process task whose update steps through states: load the files, run the
// script's setup procedure, load the scene, build the menu and models, then alternate between
// choosing a place and running its procedure. Script commands reach the process through a small
// block, allocated in the first state and freed when the task is destroyed, and through a quit
// byte kept outside that block. The exit hook destroys the task once it reports the done state.
constexpr const char* kSource = "w_misc_lmap.cpp";
constexpr uint32_t kAllocHint = 0x40000;
constexpr int32_t kCallLmapChannel = 4;

void change_seq(int32_t id, const void* parameters, uint32_t size, int32_t mark) {
  adminiChangeSeq(id, parameters, size, mark);
}
void sound_cue(int32_t slot, int32_t channel, int32_t set, int32_t cue) { sdkSndStartStream(slot, channel, set, cue); }
void* set_light_colour(void* light, const void* colour) { return qzsg_SgpLightSetColor(light, colour); }

// Filled by position, so the order must match LmapCalls. Several neighbours share a signature,
// such as the loaded test and the request's destruction, and a swap between them would still
// compile.
const LmapCalls kDefaultCalls = {
    H_Cdvd_Request,
    H_Cdvd_IsFileLoaded,
    H_Cdvd_Destroy,
    H_Cdvd_ArchiveGetFile,
    scrCreateTaskFromScriptMemory,
    MT_Scene_Load,
    Q_Fldrc_GetAltMinorId,
    MT_Scene_SetAltMinorId,
    MT_Scene_TryLoadFinish,
    MT_Scene_Destroy,
    Q_Scene_GetCameraResMatrix,
    Q_Scene_GetCameraResFov,
    Q_View_SetFov,
    qzsg_SgFrameTransform,
    H_Snd_PlayBgm,
    H_Fade_FadeIn,
    H_Fade_IsFadeOutDone,
    func_00109f60,
    change_seq,
    sound_cue,
    func_00112420,
    H_Maestro_00111f30,
    func_001124b0,
    campD8SetSprite,
    mdlCreateFromRmdMemory,
    mdlStreamRead,
    mdlAnimSet,
    mdlAnimSetSpeed,
    mdlDraw,
    mdlDestroy,
    qzsg_SgCameraBeginUpdate,
    qzsg_SgCameraEndUpdate,
    MT_Scene_GetResListHead,
    Q_Scene_GetFldAmbLightColor,
    set_light_colour,
    qzsg_SgpWorldRemoveLight,
    qzsg_SgpWorldAddLight,
    mdlReleaseFileOnceUnread,
};
const LmapCalls* sCalls = &kDefaultCalls;
const LmapCalls& c() { return *sCalls; }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }

// The word may name a task that has already ended, so its existence is checked before it is
// destroyed together with its children.
void destroy_if_alive(GuestAddress a) {
  KwlnTask* t = task_at(a);
  if (t && kwlnTaskExists(t)) kwlnTaskDestroyWithHierarchy(t);
}

// Camera from the scene's camera resource; music by the date.
void take_camera_and_music() {
  auto* camera = static_cast<SgCamera*>(kwlnGetMainCamera());
  // Mend: without a main camera (or its frame) there is nothing to place; the console wrote
  // through the null record.
  if (camera && camera->frame) c().frame_transform(qz_g2h(camera->frame), c().camera_res_matrix(), 0);
  if (camera) c().set_fov(camera, c().camera_res_fov());
  // 10 June picks track 25 and 10 January track 80; a date such as 20 March fits no range and
  // starts no track here.
  if (clndIsDateInRange(4, 5, 12, 31) || clndIsDateInRange(3, 1, 3, 5)) c().play_bgm(kLmapMusicTown);
  else if (clndIsDateInRange(1, 1, 2, 28)) c().play_bgm(kLmapMusicWinter);
}

// Needs scriptCopy and scriptSize, so it can run once the archive state has filled them. The same
// copy serves procedure 0 and the places' procedures.
KwlnTask* start_procedure(LmapProcWork* w, int32_t procedure) {
  return c().script_from_memory(kLmapScriptPriority, qz_g2h(w->scriptCopy), w->scriptSize, procedure);
}

}  // namespace

const LmapCalls& lmap_calls() { return *sCalls; }
const LmapCalls& lmap_default_calls() { return kDefaultCalls; }
void W_Misc_UseLmapCalls(const LmapCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

LmapProcWork* lmap_proc(KwlnTask* task) {
  return task ? static_cast<LmapProcWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
// Null outside a visit. Script commands can run at such a time, so callers must test the result.
LmapScrCmdState* lmap_cmd_state() {
  const GuestAddress a = qz_guest_read32(kLmapScrCmdStateWord);
  return a ? qz_guest_ptr<LmapScrCmdState>(a) : nullptr;
}

// ---- Sequence hooks ----

void W_Misc_SeqCallMap(int32_t, void* parameters) {
  // Mend: a call without a parameter block is reported and starts no town map (the check hook
  // then ends the sequence).
  if (!parameters) {
    Q_Assert(kSource, __LINE__);
    return;
  }
  const auto* p = static_cast<const uint8_t*>(parameters);
  KwlnTask* t = W_Misc_CreateLmapProcTask(p[0], p[1], p[2], p[3], p[4]);
  qz_guest_write32(kLmapProcTaskSlot, guest_of(t));
}
QZ_PATCH(0x68F050, W_Misc_SeqCallMap, "vip");

// Answers -1 while the process has not reached state 15, and 0 when it was destroyed here or there
// was none.
int32_t W_Misc_SeqExitMap() {
  KwlnTask* t = task_at(qz_guest_read32(kLmapProcTaskSlot));
  if (!t) return 0;
  if (!W_Misc_IsLmapProcDone(t)) return -1;
  kwlnTaskDestroyWithHierarchy(t);
  qz_guest_write32(kLmapProcTaskSlot, 0);
  return 0;
}
QZ_PATCH(0x68F054, W_Misc_SeqExitMap, "i");

// Answers 1 when no task lives, and clears a slot still naming one that ended without the exit
// hook.
int32_t W_Misc_SeqCheckMap() {
  if (kwlnTaskExists(task_at(qz_guest_read32(kLmapProcTaskSlot)))) return 0;
  qz_guest_write32(kLmapProcTaskSlot, 0);
  return 1;
}
QZ_PATCH(0x68F058, W_Misc_SeqCheckMap, "i");

// ---- The process ----

GuestAddress* W_Misc_GetLmapProcTaskSlot() { return qz_guest_ptr<GuestAddress>(kLmapProcTaskSlot); }
GuestAddress* W_Misc_GetLmapMoveTaskSlot() { return qz_guest_ptr<GuestAddress>(kLmapMoveTaskSlot); }

int32_t W_Misc_IsLmapProcDone(KwlnTask* task) {
  const LmapProcWork* w = lmap_proc(task);
  return w && w->state == lmap_state::kDone ? 1 : 0;
}

// Points into the work, so it is valid while the task lives. The word itself turns 0 once the menu
// and models no longer need the archive.
GuestAddress* W_Misc_GetLmapProcDataRequest(KwlnTask* task) {
  LmapProcWork* w = lmap_proc(task);
  return w ? &w->archiveRequest : nullptr;
}

// On success the task's destroy function owns the work and must free it, as
// W_Misc_DestroyLmapProcTask does.
void* lmap_create_task(KwlnTask** task, KwlnTask* parent, const char* name, uint32_t priority, bool autoPriority,
                       GuestAddress (*update)(KwlnTask*), void (*destroy)(KwlnTask*), uint32_t size) {
  *task = nullptr;
  void* w = sg_calloc(1, size, kAllocHint);
  if (!w) return nullptr;
  *task = autoPriority ? kwlnTaskCreateWithAutoPriority(parent, priority, name, update, destroy, w)
                       : kwlnTaskCreate(parent, name, priority, update, destroy, w);
  if (*task) return w;
  sg_free(w);  // Mend: no task record owns the work, so it is given back here.
  return nullptr;
}

// Overwrites the word without freeing an older block, so each call needs a matching
// W_Misc_FreeScrCmdState.
void W_Misc_InitScrCmdState() {
  void* block = sg_calloc(1, sizeof(LmapScrCmdState), kAllocHint);
  qz_guest_write32(kLmapScrCmdStateWord, guest_of(block));
  if (block) std::memset(block, 0, sizeof(LmapScrCmdState));
}

void W_Misc_FreeScrCmdState() {
  if (LmapScrCmdState* s = lmap_cmd_state()) sg_free(s);
  qz_guest_write32(kLmapScrCmdStateWord, 0);
}

KwlnTask* W_Misc_CreateLmapProcTask(uint8_t place, uint8_t, uint8_t, uint8_t, uint8_t) {
  // Cleared first so that a failed creation leaves no old task in the slot; the check hook then
  // finds none running.
  qz_guest_write32(kLmapProcTaskSlot, 0);
  KwlnTask* t = nullptr;
  auto* w = static_cast<LmapProcWork*>(lmap_create_task(&t, nullptr, kLmapProcTaskName, kLmapProcPriority, true,
                                                        W_Misc_UpdateLmapProcTask, W_Misc_DestroyLmapProcTask,
                                                        sizeof(LmapProcWork)));
  if (!w) return nullptr;
  w->state = lmap_state::kStart;
  w->currentPlace = place;
  qz_guest_write32(kLmapProcTaskSlot, qz_h2g(t));
  return t;
}

// Handles one state per call, except for two that fall through: the scene is first polled in the
// update that starts its load, and the children are created in the update that places the camera.
// A state whose condition is not met breaks and is tried again on the next call.
GuestAddress W_Misc_UpdateLmapProcTask(KwlnTask* task) {
  using namespace lmap_state;
  LmapProcWork* w = lmap_proc(task);
  if (!w) return 0;
  // Null until the children state has stored the tasks; the states that use these two come after
  // it.
  KwlnTask* menu = task_at(w->menuTask);
  KwlnTask* model = task_at(w->modelTask);
  switch (w->state) {
    case kStart:
      W_Misc_InitScrCmdState();
      w->scriptRequest = guest_of(c().request(kLmapScriptFile, 0));
      w->state = kScriptFile;
      break;
    case kScriptFile:
      if (!cdvd::loaded_or_stop(request_at(w->scriptRequest), c().is_loaded(request_at(w->scriptRequest)))) break;
      w->archiveRequest = guest_of(c().request(kLmapArchiveFile, 1));
      w->state = kArchive;
      break;
    case kArchive: {
      if (!cdvd::loaded_or_stop(request_at(w->archiveRequest), c().is_loaded(request_at(w->archiveRequest)))) break;
      const HCdvdRequest* r = request_at(w->scriptRequest);
      void* copy = sg_calloc(1, r->size, kAllocHint);
      // Mend: without the copy there is no script to run; the process waits here rather than
      // copying through a null block.
      if (!copy) break;
      // The places' procedures start long after the request is gone, so the image is copied out
      // before destroy_request below.
      std::memcpy(copy, qz_g2h(r->data), r->size);
      w->scriptCopy = qz_h2g(copy);
      w->scriptSize = r->size;
      w->scriptTask = guest_of(start_procedure(w, 0));
      c().destroy_request(request_at(w->scriptRequest));
      w->scriptRequest = 0;
      w->state = kPlaces;
      break;
    }
    case kPlaces:
      // Procedure 0 must end before the menu is built, since any place flags it sets are handed to
      // the menu in the children state.
      if (kwlnTaskExists(task_at(w->scriptTask))) break;
      w->state = kScene;
      break;
    case kScene:
      c().scene_load(kLmapSceneMajor, kLmapSceneMinor);
      c().scene_set_alt_minor(c().alt_minor(kLmapSceneMajor, kLmapSceneMinor));
      w->state = kSceneWait;
      [[fallthrough]];
    case kSceneWait:
      if (c().scene_try_finish() != 1) break;
      w->state = kCamera;
      break;
    case kCamera:
      take_camera_and_music();
      w->state = kChildren;
      [[fallthrough]];
    case kChildren: {
      const LmapScrCmdState* s = lmap_cmd_state();
      const uint8_t none[kLmapPlaces] = {};  // Mend: without the block (not had) no place is listed.
      w->modelTask = guest_of(W_Misc_CreateLmapModelProcTask(task, w->currentPlace));
      w->menuTask = guest_of(W_Misc_CreateLMapMenuProcTask(task, s ? s->available : none, w->currentPlace));
      w->state = kReady;
      break;
    }
    case kReady:
      FUN_00426040(model, static_cast<uint8_t>(W_Misc_GetLMapMenuSelectedPlace(menu)));
      // Both children must be finished with the archive before it is given up: the model has to
      // show its marker and the menu has to have its sprites.
      if (FUN_00426070(model) || !FUN_00423bf0(menu)) break;
      c().destroy_request(request_at(w->archiveRequest));
      w->archiveRequest = 0;
      c().fade_in();
      w->state = kFadeIn;
      break;
    case kFadeIn: {
      if (!c().fade_out_done()) break;
      FUN_00423fc0(menu);
      const LmapScrCmdState* s = lmap_cmd_state();
      // The process looks at a preselection here and in no other state, so LMAP_PRESELECT_PLACE
      // has to run before this, for example in procedure 0.
      if (s && s->autoRequest == 1) W_Misc_SelectLMapMenuPlace(menu, static_cast<int8_t>(s->autoPlace));
      w->state = kChoose;
      break;
    }
    case kChoose: {
      const int32_t hovered = W_Misc_GetLMapMenuSelectedPlace(menu);
      FUN_00426040(model, static_cast<uint8_t>(hovered));
      if (!W_Misc_IsLMapMenuPlaceChosen(menu)) break;
      FUN_00426050(model);
      // Procedure 0 is the setup, so a place runs the procedure one above its own number: place 2
      // starts procedure 3.
      w->scriptTask = guest_of(start_procedure(w, hovered + 1));
      // currentPlace is still the place being left; it changes after the procedure has ended.
      FUN_00425d30(model, w->currentPlace, static_cast<uint8_t>(hovered));
      w->state = kRunPlace;
      break;
    }
    case kRunPlace:
      // Lets one update pass between starting the procedure and first testing whether it has
      // ended.
      w->state = kPlaceWait;
      break;
    case kPlaceWait:
      if (kwlnTaskExists(task_at(w->scriptTask))) break;
      w->currentPlace = static_cast<uint8_t>(W_Misc_GetLMapMenuSelectedPlace(menu));
      FUN_00425d10(model, w->currentPlace);
      // Tested once the procedure has ended, so a quit request made early in it does not cut the
      // rest short.
      if (*qz_guest_ptr<uint8_t>(kLmapQuitRequest) == 1) {
        destroy_if_alive(w->menuTask);
        // The travel task is created without a parent, so destroying the process would not take it
        // along; it is ended through its own slot.
        destroy_if_alive(qz_guest_read32(kLmapMoveTaskSlot));
        destroy_if_alive(w->modelTask);
        w->state = kLeaving;
      } else {
        FUN_00423ba0(menu);
        w->state = kChoose;
      }
      break;
    case kLeaving:
      // The exit hook waits for this value, which comes one update after the children were
      // destroyed.
      w->state = kDone;
      break;
    default:
      break;  // 15 done, and any other state: nothing
  }
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateLmapProcTask, "ip");

void W_Misc_DestroyLmapProcTask(KwlnTask* task) {
  LmapProcWork* w = lmap_proc(task);
  W_Misc_FreeScrCmdState();
  c().scene_destroy();
  if (!w) return;
  // Mend: a process ended before its models were ready (before state 8) kept its file requests
  // for ever; they go with it, the archive once no model made from it still reads it.
  if (w->scriptRequest) c().destroy_request(request_at(w->scriptRequest));
  if (w->archiveRequest) c().release_file(request_at(w->archiveRequest));
  w->scriptRequest = w->archiveRequest = 0;
  if (w->scriptCopy) sg_free(qz_g2h(w->scriptCopy));
  sg_free(w);
}
QZ_HOSTFN(W_Misc_DestroyLmapProcTask, "vp");

// ---- Script commands ----

int32_t W_Misc_ScrCmd_CALL_LMAP() {
  // The call hook reads five bytes, so four zeros follow the place; the first byte becomes the
  // process's starting place.
  const uint8_t block[kLmapSeqParamSize] = {static_cast<uint8_t>(scrGetIntPara(0)), 0, 0, 0, 0};
  c().stop_channel(kCallLmapChannel, 0);
  c().change_seq(kAdminiSeqMap, block, sizeof block, 0);
  return 1;
}
QZ_PATCH(0x7B9668, W_Misc_ScrCmd_CALL_LMAP, "i");  // 0x7B92B0 + 8 x 119

int32_t W_Misc_ScrCmd_LMAP_START_MODEL_MOVE() {
  const auto destination = static_cast<uint8_t>(scrGetIntPara(0));
  // Mend: outside a visit there is no block to write into (the console wrote through null).
  if (LmapScrCmdState* s = lmap_cmd_state()) s->destination = destination;
  // Does not wait for the travel to finish; a script that needs the arrival follows with
  // LMAP_WAIT_MODEL_MOVE.
  W_Misc_CreateLmapModelMoveTask(nullptr, destination);
  return 1;
}
QZ_PATCH(0x7B9890, W_Misc_ScrCmd_LMAP_START_MODEL_MOVE, "i");  // 0x7B92B0 + 8 x 188

int32_t W_Misc_ScrCmd_LMAP_SET_AVAILABLE_PLACES() {
  LmapScrCmdState* s = lmap_cmd_state();
  // Reads one parameter per place whether or not a block exists, then clears the quit byte. That
  // byte lies outside the block and outlives it, so a request left from an earlier visit would
  // otherwise end the next one after its first place.
  for (int32_t i = 0; i < kLmapPlaces; ++i) {
    const auto flag = static_cast<uint8_t>(scrGetIntPara(i));
    if (s) s->available[i] = flag;  // Mend: no block outside a visit.
  }
  *qz_guest_ptr<uint8_t>(kLmapQuitRequest) = 0;
  return 1;
}
QZ_PATCH(0x7B9898, W_Misc_ScrCmd_LMAP_SET_AVAILABLE_PLACES, "i");  // 0x7B92B0 + 8 x 189

// Sets the byte and nothing more; the process acts on it in the place wait state.
int32_t W_Misc_ScrCmd_LMAP_REQUEST_QUIT() {
  *qz_guest_ptr<uint8_t>(kLmapQuitRequest) = 1;
  return 1;
}
QZ_PATCH(0x7B98A0, W_Misc_ScrCmd_LMAP_REQUEST_QUIT, "i");  // 0x7B92B0 + 8 x 190

int32_t W_Misc_ScrCmd_LMAP_WAIT_MODEL_MOVE() {
  const LmapScrCmdState* s = lmap_cmd_state();
  // Mend: outside a visit no travel can finish; the wait ends rather than reading through null.
  if (!s) return 1;
  // Answers 0, which keeps the script waiting, until the travel has arrived.
  return s->moveDone == 1 ? 1 : 0;
}
QZ_PATCH(0x7B98A8, W_Misc_ScrCmd_LMAP_WAIT_MODEL_MOVE, "i");  // 0x7B92B0 + 8 x 191

int32_t W_Misc_ScrCmd_LMAP_PRESELECT_PLACE() {
  const auto place = static_cast<uint8_t>(scrGetIntPara(0));
  if (LmapScrCmdState* s = lmap_cmd_state()) {  // Mend: no block outside a visit.
    s->autoPlace = place;
    // A separate flag is needed because place 0 is a valid choice and cannot stand for no request.
    s->autoRequest = 1;
  }
  return 1;
}
QZ_PATCH(0x7B9920, W_Misc_ScrCmd_LMAP_PRESELECT_PLACE, "i");  // 0x7B92B0 + 8 x 206
