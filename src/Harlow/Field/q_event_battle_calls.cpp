// The battle half's neighbours as the program has them.
#include "Battle/btl_core_calls.h"
#include "Battle/btl_main.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_event.h"
#include "Harlow/Field/q_encount_battle.h"
#include "Harlow/Field/q_event_calls.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Harlow/Field/q_fldDungeon.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_support.h"
#include "Harlow/Field/q_support_icon.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_time_limit.h"
#include "Presentation/presentation.h"
#include "Scene/mt_scene.h"

namespace {

// Supplies the table of function pointers through which the battle half of the field event task
// reaches models, effects, sound, the scene and the battle. One constant table holds the
// neighbours' functions, and a single file-wide pointer selects the table in force, so a
// replacement counts from the next lookup on. The lambdas adapt calls to the table's signatures:
// they turn guest addresses into host pointers, fix constant arguments or chain two calls. In
// those translations guest address 0 becomes a null pointer and is not run through qz_g2h.
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

// Entries are matched to the fields of FldEventBattleCalls by position alone. Neighbours with the
// same signature, such as destroy_fldpac and destroy_fpc, could be swapped here and still compile,
// so a field added or moved in the struct needs the same change at the same place in this list. An
// entry missing at the end would leave its pointer null.
const FldEventBattleCalls kDefaultCalls = {
    [](GuestAddress model) { return mdlAnimGetCurrentFrame(host(model), 0); },
    [](GuestAddress model, float time) { mdlAnim00318770(host(model), 0, time); },
    [](GuestAddress model, const float* v) { mdlTranslate(host(model), v, 2); },
    mdlGetHelperMatrix,
    sdkSndStartStream,
    Q_FldFrame_StartEplSlot,
    Q_FldFrame_SetEplSlotStatus,
    Q_FldFrame_SetEplSlotMatrix,
    Q_FldFrame_GetEplSlotFrame,
    Q_FldFrame_Raycast,
    [](int32_t total, int32_t intensity, int32_t on, int32_t off) { H_Pad_StartRumblePattern(total, intensity, on, off); },
    datGetScenarioMode,
    W_Misc_IsAnyFollowerPaused,
    W_Misc_IsFollowerInSoloBattle,
    func_001d8d80,
    func_001d8d50,
    func_001d8d60,
    Q_FldEvent_WillEnemyEngage,
    Q_Scene_IsRandomDungeonFloor,
    Q_Scene_IsBossFloor,
    Q_Support_GetIdleAnimId,
    [](GuestAddress row) { Q_FldUnit_Destroy(qz_guest_ptr<FldUnit>(row)); },
    Q_FldCamera_GetType,
    Q_FldCamera_SetType,
    W_Misc_SetSmapDrawFixedPosition,
    W_TimeLimit_SetFrozen,
    [](int32_t type) { btlFadeCreateTask(type); },
    btlFadeAllowsBattleTransition,
    [](GuestAddress request) { return btlStart(host(request)); },
    Q_FldDungeon_StopEffectEpl,
    Q_FldCamera_SaveCmr,
    Q_VPad_ReleaseFieldBuffer,
    Q_FldUnit_ApplyPcWeaponAnims,
    Q_Encount_DestroyTasks,
    Q_FldDungeon_DestroyBattleEffectTasks,
    [](GuestAddress resource) { FldRc_Destroy(host(resource)); },
    MT_Scene_Destroy,
    FUN_00350080,
    Q_Fldrc_IsFldPacLoaded,
    Q_Fldrc_IsFpcLoaded,
    Q_Fldrc_RequestFldPac,
    Q_Fldrc_DestroyFldPac,
    Q_Fldrc_DestroyFldFpc,
    datSetHp,
    datClearBadStatus,
    Q_FldDungeon_RequestBattleEffectArchive,
    Q_FldUnit_CreateEcModels,
    Q_FldEvent_RequestTableData,
    Q_FldEvent_InstallTableData,
    Q_VPad_RequestFieldScript,
    Q_VPad_InstallFieldScript,
    MT_Scene_Load,
    [](KwlnTask* root) { FUN_003b58c0(func_001bab40(root)); },
    [](KwlnTask* root) { MT_Scene_SetAltMinorId(Q_Field_GetAltMinorId(root)); },
    Q_FldDungeon_CreateBattleEffectTasks,
    Q_FldDungeon_AreBattleEffectTasksLoaded,
    Q_FldUnit_AreAllEcModelsStreamed,
    MT_Scene_TryLoadFinish,
    Q_FldUnit_ShortenReaperLimit,
    Q_FldUnit_SummonReaperNow,
    Q_FldDungeon_PlaceTeleportPad,
    Q_FldObject_RecreateModels,
    Q_FldUnit_RebuildEventGrid,
    Q_FldCamera_CreateFieldCameraControlerTask,
    Q_FldCamera_RestoreCmr,
    [](KwlnTask* parent) { return H_Snd_CreateStreamTask(parent, 2, 0, 2, 490, 1); },
    H_Snd_StreamTaskIsFinished,
    Q_FldDungeon_CreateTransWallCtlTask,
    Q_FldFrame_StartFieldBgm,
    Q_FldDungeon_StartEffectEpl,
    [] { H_Fade_FadeIn(); },
};

// Not null at any time: it starts at the default table and the setter turns null into that table,
// so the accessor dereferences it without a test.
const FldEventBattleCalls* sCalls = &kDefaultCalls;

}  // namespace

// The reference is to the table in force now; a caller that keeps it goes on using that table
// after a replacement.
const FldEventBattleCalls& fld_event_battle_calls() { return *sCalls; }
// Independent of the table in force, so a replacement can start as a copy of this one and change
// single entries.
const FldEventBattleCalls& fld_event_battle_default_calls() { return kDefaultCalls; }
// Stores the pointer without copying the table, so the caller's table must outlive its use here.
void Q_FldEvent_UseBattleCalls(const FldEventBattleCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
