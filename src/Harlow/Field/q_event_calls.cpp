// The field event task's neighbours as the program has them.
#include "Harlow/Field/q_event_calls.h"

#include <cstring>

#include "Battle/btl_main.h"
#include "Battle/dat_calc.h"
#include "Calendar/clnd_task.h"
#include "Camp/camp_menu.h"
#include "Event/Fcl/fcl.h"
#include "Event/mt_misc.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_file.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Harlow/Field/q_fldTransWall.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_support.h"
#include "Harlow/Field/q_support_icon.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Harlow/Field/q_vpad_pad.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_snd.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_time_limit.h"
#include "Presentation/presentation.h"
#include "Script/scrScriptProcess.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "sg/sg_memory.h"

namespace {

// Binds the field event task's call table to the functions that do the work: pausing, fades,
// flags, scripts, message windows, models and the pause menu's way back. Many entries pass
// straight through, while the lambdas translate guest addresses, narrow or fix arguments, or run
// several calls in a set order. The only state is the pointer to the table in force. Slow work
// such as reloading the hero's model is split into a starting entry and a readiness entry that the
// task can ask again.
constexpr uint32_t kFieldScriptKind = 10;
// Shared by the weapon reattachment and the readiness test, so both cover the same slots, 0 to 4.
constexpr int kAttachSlots = 5;

void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

// The mini-map's box: x 32 and y 251 as the two floats of the creation's 64-bit value.
uint64_t smap_box() {
  // The order matters: x fills the first four bytes and y the last four. On a little-endian host
  // the result is 0x437B000042000000, with 32.0f in the low half.
  const float box[2] = {32.0f, 251.0f};
  uint64_t v;
  // Copies the bit patterns; a numeric cast would convert the floats' values instead of packing
  // them.
  std::memcpy(&v, box, sizeof v);
  return v;
}

// Filled by position, so the order must follow FldEventTaskCalls; pairs like hide_pc_models and
// hide_ec_models share a signature and the compiler would not notice a swap. The smap_ready entry
// ignores the task it is given and asks a function without arguments.
const FldEventTaskCalls kDefaultCalls = {
    Q_VPad_SetControlMode,
    Q_Encount_SetPaused,
    Q_Support_SetPeriodicDisabled,
    Q_FldUnit_SetEnemyPopPaused,
    W_StParts_SetEnemiesPaused,
    W_Misc_SetFollowersPausedExcept,
    W_Misc_SetSmapDrawVisible,
    Q_Panel_Show,
    [](int32_t paused) { paused ? W_StParts_PauseKyotoNpcs() : W_StParts_ResumeKyotoNpcs(); },
    W_TimeLimit_GetSeconds,
    [](int32_t run) {
      // A negative value stops the limit and returns here, so the frozen and paused states are not
      // touched.
      if (run < 0) return W_TimeLimit_Stop();
      // The sense is inverted: run 1 sets frozen and paused to 0, run 0 sets both to 1. The two
      // are changed together.
      W_TimeLimit_SetFrozen(run ? 0 : 1);
      W_TimeLimit_SetPaused(run ? 0 : 1);
    },
    [](int32_t channel) { func_00109f60(channel, 0); },
    [](int32_t clip) { mtMiscPlayEventAdx(0, clip, 3); },
    [](int32_t frames, int32_t type) {
      H_Fade_FadeOut();
      // Duration and type are cut to 16 bits, so frames must stay at or below 32767; 40000 would
      // arrive as -25536.
      H_Fade_SetDuration(static_cast<int16_t>(frames));
      H_Fade_SetType(static_cast<int16_t>(type));
    },
    H_Fade_IsFadeOutDone,
    H_Snd_StopBgmFade,
    [] { mtMiscEndKoma(0); },
    [] {
      FUN_003c8f70();
      fclMiscSetDoneFlag();
    },
    [](int32_t cueChannel, int32_t set, int32_t number) { sdkSndStartStream(0, cueChannel, set, number); },
    datGetFlag,
    datSetFlag,
    FUN_00453460,
    [](int32_t row) { FUN_00453470(static_cast<int16_t>(row)); },
    FUN_004533e0,
    datUnitIsGenusDefeated,
    [](GuestAddress unit) { return datCalcGetHeldWeaponType(static_cast<DatUnit*>(host(unit))); },
    [](GuestAddress row) { return W_Misc_GetUnitThinkMode(row); },
    Q_FldDungeon_GetScriptMemory,
    [](GuestAddress image, uint32_t size, int32_t procedure) {
      return scrCreateTaskFromHeader(kFieldScriptKind, host(image), size, procedure);
    },
    [](GuestAddress image, uint32_t size, int32_t procedure) {
      return scrCreateTaskFromScriptMemory(kFieldScriptKind, host(image), size, procedure);
    },
    [](KwlnTask* script, GuestAddress data) { scrSetUserData(script, host(data)); },
    [](GuestAddress file) { return nmMesWindowOpenCurrent(host(file)); },
    nmMesWindowRequestCurrentMessage,
    nmMesWindowUpdateCurrentAndRelease,
    nmMesWindowCurrentOpenState,
    [] { nmMesWindowReleaseCurrent(); },
    [] { fclDestroyMessage(); },
    // The pick's three words handed on in order (the social link word, the rows and their size).
    [](GuestAddress first, GuestAddress second, int32_t count) {
      // Only the second word is translated as an address. The first is a plain value carried in a
      // GuestAddress parameter, and running it through host would corrupt it.
      return func_001b8fd0(static_cast<int32_t>(first), static_cast<const FldCondRow*>(host(second)), count);
    },
    Q_Support_ShowAreaName,
    Q_Support_SetFieldIconVisible,
    Q_Support_ProjectFieldIcon,
    [](const char* text) { frFontDrawText(320.0f, 224.0f, 0.0f, 0xFFFFFFFFu, 0, 0, text, 0); },
    [](GuestAddress model, int32_t slot, int32_t id, int32_t blend, int32_t loop) {
      mdlAnimSet(host(model), slot, id, blend, loop);
    },
    [](GuestAddress model, float speed) { mdlAnimSetSpeed(host(model), 0, speed); },
    [](GuestAddress model) { return mdlAnimGetId(host(model), 0); },
    [](GuestAddress model) { return mdlLookAtGetFlags(host(model)); },
    [](GuestAddress model, uint16_t flags) { mdlLookAtSetFlags(host(model), flags); },
    Q_FldUnit_SetPcShadowsPaused,
    Q_FldUnit_HidePcModels,
    Q_FldUnit_HideEcModels,
    Q_FldUnit_DestroyPcBadstatTasks,
    Q_FldFrame_StopAllEplSlots,
    func_001d1a90,
    func_001d1ce0,
    Q_FldUnit_SetupAllEcUnits,
    W_StParts_SaveThinkStates,
    Q_FldUnit_ReleasePcSceneRes,
    Q_FldUnit_ReleaseEcSceneRes,
    [] { return datGetEquipmentId(1, datGetEquipmentIdx(1, 1)); },
    h_campCreateTask,
    [](GuestAddress model) {
      // The old attachments go first, so that the purge can give back the list memory they freed
      // before the new weapons are attached.
      for (uint16_t s = 0; s < kAttachSlots; ++s) mdlDestroyAttachedWpn(model, s);
      qzsg_SgFreeListPurgeAllFreeLists();
      mdlFileAttachBtlCharWeapons(model);
    },
    [] {
      // Same order as for the weapons: destroy, purge, then load, so the old and the new model are
      // not held at once. The hero is number 0 for the destroy call but 1 for the load call; the
      // two numbers are not interchangeable.
      Q_FldUnit_DestroyPcMdl(0);
      qzsg_SgFreeListPurgeAllFreeLists();
      return Q_FldUnit_LoadPcModel(1);
    },
    [](GuestAddress model) {
      // Model 0 counts as not ready, as does a model whose stream read still answers 0; the
      // attachments are not asked about until that read succeeds.
      if (!model || !mdlStreamRead(model)) return 0;
      // One slot answering 0 makes the whole model not ready: if slot 3 does, slot 4 is not asked
      // and the result is 0.
      for (uint16_t s = 0; s < kAttachSlots; ++s)
        if (!mdl00319770(qz_guest_ptr<MdlModel>(model), s)) return 0;
      return 1;
    },
    Q_Support_FieldHasPartyPanel,
    Q_Panel_CreatePartyPanel,
    Q_Panel_IsPartyPanelReady,
    Q_Support_RefreshPartyPanel,
    func_001a01c0,
    datCalcInitializeCharacters,
    Q_FldUnit_RestorePcUnits,
    Q_FldUnit_ShowPcModels,
    Q_FldUnit_RestoreEcUnits,
    Q_FldUnit_ShowEcModels,
    [](KwlnTask* parent) { return W_Misc_CreateSmapDrawProcTask(parent, smap_box()); },
    Q_FldUnit_SetupPcUnits,
    [](KwlnTask*) { return FUN_0042ba30(); },
    Q_FldDungeon_SetTransWallCollisionTask,
    Q_FldCamera_SetPlayerResrcByTypeid,
    [](KwlnTask* root, GuestAddress controller, GuestAddress model) {
      // The controller comes as a guest address and is handed on as a task pointer, null for 0;
      // the model stays a guest address.
      return Q_VPad_CreateTask(root, static_cast<KwlnTask*>(host(controller)), model);
    },
    Q_Field_RequestTransition,
    Q_FldEvent_StartEnemyFirstEncounter,
    Q_FldEvent_TrySwing,
    Q_FldEvent_UpdateBattleState,
    [] { return clnd::handle_task() ? 1 : 0; },
};

// Task and battle calls have separate pointers, so replacing one table leaves the other in force.
const FldEventTaskCalls* sCalls = &kDefaultCalls;

}  // namespace

const FldEventTaskCalls& fld_event_task_calls() { return *sCalls; }
const FldEventTaskCalls& fld_event_task_default_calls() { return kDefaultCalls; }
// Null restores the defaults. The table is kept by address, so a test's table must stay alive
// until it is replaced, and each entry that the tested path calls must be set.
void Q_FldEvent_UseTaskCalls(const FldEventTaskCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
