// The followers' support neighbours as the program has them.
#include "Pennick/w_stparts_npc_support_calls.h"

#include "Battle/btl_main.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_support.h"
#include "Kernel/h_snd.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"

namespace {

// Binds the calls of the followers' support choices, cures and revives to the program's functions
// and hands out the table in force. Entries are matched by position, so a new one must stand at
// the same place here as in NpcSupportCalls.
const NpcSupportCalls kDefaultCalls = {
    [](int32_t character) -> const int16_t* { return datSemblanGetSkillsByPcId(character); },
    datGetPcSkillUsability,
    datGetBadStatusNoDown,
    datGetSp,
    datSetSp,
    datGetHp,
    datSetHp,
    datGetMaxHp,
    datApplyPcSkill,
    datGetPcSkillCostType,
    datGetPcSkillCost,
    sdkSndStartStream,
    Q_FldFrame_QueueEplSound,
    h_sbnmixefcSetPartyPanelMode,
    mdlGetHelperPosition,
    [](GuestAddress model, int32_t id, int32_t blend, int32_t loop) {
      // A missing model (address 0) is skipped; the slot is fixed at 0.
      if (model) mdlAnimSet(qz_g2h(model), 0, id, blend, loop);
    },
    Q_Support_GetIdleAnimId,
    datUnitIsGenusDefeated,
};

const NpcSupportCalls* sCalls = &kDefaultCalls;

}  // namespace

const NpcSupportCalls& npc_support_calls() { return *sCalls; }
const NpcSupportCalls& npc_support_default_calls() { return kDefaultCalls; }
// The table is referenced and not copied, so it must outlive its use; null returns to
// kDefaultCalls.
void W_Misc_UseNpcSupportCalls(const NpcSupportCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
