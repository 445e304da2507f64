// The solo battle's neighbours as the program has them.
#include "Battle/btl_main.h"
#include "Graphics/Model/mdl.h"
#include "Harlow/Field/q_encount_battle.h"
#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_unit_object.h"
#include "Main/dat.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_npc_solo.h"
#include "Scene/mt_scene.h"

namespace {

// Binds each neighbour call of the follower's solo battle to a real function and hands the table
// out through a replaceable pointer. Entries are matched by position, so their order must follow
// the fields of NpcSoloCalls; the lambdas convert between guest addresses and host pointers.
const NpcSoloCalls kDefaultCalls = {
    Q_FldEvent_FindNearestVisibleEnemy,
    FldEvent_HasLineOfSight,
    Q_FldEvent_IsUnitWithinDistOfHero,
    Q_FldEvent_FindObjectWithinDist,
    func_001d8d80,
    func_001d8e60,
    func_001d8b00,
    FUN_0044e530,
    FUN_00453490,
    datUnitIsGenusDefeated,
    datGetLevel,
    datGetPhysicalCondition,
    [](uint32_t id) -> GuestAddress {
      SceneRes* r = MT_Scene_GetRes(id);
      // No resource becomes guest address 0, the table's "none".
      return r ? qz_h2g(r) : 0;
    },
    [](GuestAddress model, int32_t slot, int32_t entry, int32_t blend, int32_t loop) {
      mdlAnimSet(qz_g2h(model), slot, entry, blend, loop);
    },
    [](GuestAddress object) { Q_FldObject_Destroy(qz_guest_ptr<FldObject>(object)); },
};

const NpcSoloCalls* sCalls = &kDefaultCalls;

}  // namespace

const NpcSoloCalls& npc_solo_calls() { return *sCalls; }
const NpcSoloCalls& npc_solo_default_calls() { return kDefaultCalls; }
// Keeps the pointer and not a copy, so a replacement table must live as long as it is in force.
void W_Misc_UseNpcSoloCalls(const NpcSoloCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
