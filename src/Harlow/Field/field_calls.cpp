// The field root's neighbours as the program has them.
#include "Harlow/Field/field_calls.h"

#include "Calendar/calendar.h"
#include "Event/Fcl/fcl.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Harlow/Field/q_support.h"
#include "Harlow/Field/q_support_icon.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/admini.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_snd.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_kyoto.h"
#include "Pennick/w_time_limit.h"
#include "Harlow/Field/q_encount_battle.h"
#include "Presentation/presentation.h"
#include "Scene/mt_scene.h"
#include "Script/scrScriptProcess.h"

namespace {

// Field scripts run as script processes of kind 10.
constexpr uint32_t kFieldScriptKind = 10;

// The main camera's world position: the translation of its frame's world matrix.
int32_t main_camera_position(float* out);

// The party panel's readiness; once ready, each member's mode is refreshed.
int32_t party_panel_ready_refreshed(KwlnTask* panel) {
  if (!Q_Panel_IsPartyPanelReady(panel)) return 0;
  Q_Support_RefreshPartyPanel();
  return 1;
}

// The see-through wall task follows the hero's collision controller.
KwlnTask* create_trans_wall_task(KwlnTask* root) {
  const FldUnit* hero = fld_party_row(0);
  const GuestAddress ctl = hero->sceneRes ? qz_guest_read32(hero->sceneRes + scene_res::kCharCtlTask) : 0;
  return Q_FldDungeon_CreateTransWallCtlTask(root, ctl);
}

const FldCalls kDefaultCalls = {
    {Q_FldUnit_DestroyPcMdl, Q_FldUnit_CreatePcUnits, Q_FldUnit_SetupPcUnits, Q_FldUnit_ShowPcModels,
     Q_FldUnit_GetHeroPosition, Q_FldUnit_SuspendThinkTasks, Q_FldUnit_ResetPcModelSlots, Q_FldUnit_DestroyAllUnits,
     Q_FldEvent_RequestTableData, Q_FldEvent_InstallTableData, Q_FldUnit_RebuildEventGrid, W_StParts_CreateKyotoNpcModeReadProcTask,
     Q_FldEvent_CreateTasks,
     Q_VPad_CreateHeroTask},
    {Q_FldUnit_CreateEnemyPopSchedulerTask, Q_FldUnit_IsEnemyPopReady,
     // The root pauses and resumes the enemy rows with the scheduler.
     [](KwlnTask* pop) {
       Q_FldUnit_SetEnemyPopPaused(pop, 1);
       W_StParts_SetEnemiesPaused(1);
     },
     [](KwlnTask* pop) {
       Q_FldUnit_SetEnemyPopPaused(pop, 0);
       W_StParts_SetEnemiesPaused(0);
     }},
    {Q_FldDungeon_GetCurrentFloor, Q_FldDungeon_RequestShutdown, Q_FldDungeon_GetFloorChangeWord,
     Q_FldDungeon_ClearFloorChangeWord, create_trans_wall_task, Q_FldDungeon_PlacePadAndObjects,
     func_001d8cb0, Q_FldDungeon_ResumeFollowers, Q_FldDungeon_GetScriptMemory, Q_FldDungeon_RequestBlockScript,
     Q_FldDungeon_IsBlockScriptLoaded, Q_FldDungeon_GetBlockScript, Q_FldDungeon_DestroyBlockScript,
     Q_FldDungeon_RequestBattleEffects, Q_FldDungeon_AreBattleEffectsReady, Q_FldDungeon_DestroyBattleEffects},
    {Q_Support_CreateSupporterProcTask, func_001d9fd0,
     [](int32_t on) {
       const GuestAddress supporter = fld_state()->supporterTask;
       Q_Support_SetPeriodicDisabled(supporter ? qz_guest_ptr<KwlnTask>(supporter) : nullptr, on ? 0 : 1);
     }},
    {Q_Support_FieldHasPartyPanel, Q_Panel_CreatePartyPanel, party_panel_ready_refreshed, Q_Panel_CreateAreaPanel,
     Q_Panel_Show},
    {W_Misc_CreateSmapDrawProcTask, [](KwlnTask*) { return FUN_0042ba30(); }, W_Misc_SetSmapDrawVisible},
    {func_0017f8d0, nowLoadingCreateTask, nowLoadingRequestFadeOut, W_TimeLimit_SetFrozen, W_TimeLimit_SetPaused,
     W_TimeLimit_Stop},
    // The reader is a task of its own (no parent): the root destroys it itself.
    {[](KwlnTask*, int32_t major, int32_t minor, int32_t variant, int32_t file1Only) {
       return evtPMFileReaderCreateTask(major, minor, variant, file1Only);
     },
     evtPMFileReaderIsReady,
     [](KwlnTask* reader, FldEventPlace* out) {
       return func_00398140(reader, &out->major, &out->minor, &out->placement, &out->altMinor);
     },
     evtEventViewerCreateTask,
     // The viewer has ended: the key-free start frame when its key-free words are set.
     [](KwlnTask*) { return evtMainIsKeyfreeSet() ? evtMainGetKeyfreeStartPos() : -1; }, func_003982d0},
    {[] { return func_001b7d60() && Q_Data_ChkFldBaseMdlStream() ? 1 : 0; }, Q_VPad_RequestFieldScript,
     // The script's archive member is named by the running root's major id.
     [](GuestAddress request) {
       const GuestAddress root = fld_state()->rootTask;
       return Q_VPad_InstallFieldScript(request, root ? Q_Field_GetMajorId(qz_guest_ptr<KwlnTask>(root)) : 0);
     },
     Q_VPad_ReleaseFieldBuffer,
     Q_Fldrc_GetAltMinorId, Q_FldCamera_CreateTask, Q_FldCamera_FollowHero, Q_FldFrame_CreateEplDelayTask,
     Q_FldMusic_Start, Q_Scene_HideField, Q_Eff_ClearFieldSlots, Q_Field_ResetMainCamera, main_camera_position,
     [] {
       FUN_003c8f70();
       FUN_003c8f40();
     },
     Q_VPad_RequestMap, [] { Q_FldCamera_ApplySceneCameraResource(); }},
    {mdlCreateFromPath},
    {[](const void* image, uint32_t size, int32_t procedure) {
       return scrCreateTaskFromScriptMemory(kFieldScriptKind, image, size, procedure);
     },
     [](void* image, uint32_t size, int32_t procedure) {
       return scrCreateTaskFromHeader(kFieldScriptKind, image, size, procedure);
     },
     scrAllReleaseScript,
     [](int32_t kind) {
       // Mend: the kind follows the fade-out, which starts every fade as kind 0 (given first it
       // was lost, and a type-2 fade played as kind 0); a fade that exists keeps its kind.
       const int32_t started = H_Fade_FadeOut();
       if (started) H_Fade_SetType(static_cast<int16_t>(kind));
       return started;
     },
     H_Fade_FadeIn, [](int32_t frames) { H_Fade_SetDuration(static_cast<int16_t>(frames)); }, H_Fade_IsFadeOutDone,
     [](int32_t id, const void* parameters, uint32_t size) { adminiChangeSeq(id, parameters, size, 0); },
     adminiGetNextSeqId, MT_Scene_Load, FUN_003b58c0, MT_Scene_SetAltMinorId, MT_Scene_TryLoadFinish,
     MT_Scene_Destroy,
     [] {
       H_Snd_StopBgmFade(10);
       H_Snd_StopChannel(3);
       H_Snd_StopChannel(4);
     },
     // The length of channel 4's fade is not given: the BGM's 10 frames.
     [] { H_Snd_StopChannelFade(4, 0, 10); }, datIsFlagSet, [](int32_t flag) { datSetFlag(flag, 0); }},
};

const FldCalls* sCalls = &kDefaultCalls;

}  // namespace

#include "Kernel/Kwln/kwln_globals.h"
#include "sg/sg.h"
#include "sg/sg_frame.h"

namespace {
int32_t main_camera_position(float* out) {
  const GuestAddress camera = qz_guest_read32(kwln::kMainCamera);
  if (!camera) return 0;
  const GuestAddress frame = qz_guest_read32(camera + 4);
  if (!frame) return 0;
  const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(frame));
  out[0] = ltm->pos.x;
  out[1] = ltm->pos.y;
  out[2] = ltm->pos.z;
  return 1;
}
}  // namespace

const FldCalls& fld_calls() { return *sCalls; }
const FldCalls& fld_default_calls() { return kDefaultCalls; }
void Q_Field_UseCalls(const FldCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
