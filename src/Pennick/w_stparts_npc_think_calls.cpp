// The follower think tasks' neighbours as the program has them.
#include "Pennick/w_stparts_npc_think_calls.h"

#include "Battle/btl_main.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_event.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Harlow/Field/q_vpad_pad.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Presentation/presentation.h"
#include "Scene/mt_scene.h"
#include "Script/scrScriptProcess.h"

namespace {

// Fills the follower think tasks' table of neighbour calls with the program's own functions and
// keeps one pointer to the table in force. Small lambdas adapt the neighbours that want host
// pointers, a model slot or a script priority to the table's guest-address signatures. Callers
// fetch the table through npc_think_calls, so a replacement takes effect at their next fetch.
constexpr uint32_t kScriptPriority = 10;

// Guest address 0 means none, so it becomes null here instead of being translated.
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

// Entries are matched to the fields of NpcThinkCalls by position. Two neighbours with the same
// signature, such as the follow and explore modes, could be swapped without a compile error.
const NpcThinkCalls kDefaultCalls = {
    W_Misc_UpdateFollowerFollowMode,
    W_Misc_UpdateFollowerExploreMode,
    W_Misc_UpdateFollowerSoloBattleMode,
    W_StParts_FollowerReviveMember,
    W_StParts_ClearSavedThinkStates,
    datUnitIsGenusDefeated,
    datGetMaxHp,
    datGetFlag,
    [](GuestAddress image, uint32_t size, int32_t procedure) {
      return scrCreateTaskFromHeader(kScriptPriority, host(image), size, procedure);
    },
    [](GuestAddress image, uint32_t size, int32_t procedure) {
      return scrCreateTaskFromScriptMemory(kScriptPriority, host(image), size, procedure);
    },
    [](KwlnTask* script, GuestAddress data) { scrSetUserData(script, host(data)); },
    W_StParts_SetEnemiesPaused,
    Q_VPad_SetControlFlags,
    func_001d3810,
    Q_FldEvent_SetInteractionLocked,
    Q_Encount_SetPaused,
    Q_Panel_Show,
    [](GuestAddress model) { return mdlAnimGetId(host(model), 0); },
    [](GuestAddress model, int32_t id, int32_t blend, int32_t loop) { mdlAnimSet(host(model), 0, id, blend, loop); },
    Q_Support_GetRunAnimId,
    Q_Support_GetIdleAnimId,
    [](uint32_t id) -> GuestAddress {
      SceneRes* r = MT_Scene_GetRes(id);
      return r ? qz_h2g(r) : 0;
    },
};

const NpcThinkCalls* sCalls = &kDefaultCalls;

}  // namespace

const NpcThinkCalls& npc_think_calls() { return *sCalls; }
const NpcThinkCalls& npc_think_default_calls() { return kDefaultCalls; }
// Keeps the pointer and copies nothing, so a replacement table must outlive its use.
void W_Misc_UseNpcThinkCalls(const NpcThinkCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
