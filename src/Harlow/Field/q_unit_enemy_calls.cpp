// The enemy units' neighbours as the program has them.
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/fld_mover.h"
#include "Harlow/Field/q_encount_table.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Pennick/w_stparts_ene.h"
#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"

namespace {

// Gathers what the enemy units call outside themselves into one table of function pointers, which
// can be swapped for another. Functions whose signatures already fit are entered directly; the
// rest go through captureless lambdas that fix some arguments or turn guest addresses into host
// pointers and back. Callers fetch the table anew at each use, so a swap takes effect from the
// next call.
constexpr int32_t kEnemyIconKind = 5;
constexpr uint32_t kEnemyIconPriority = 4184;

// Zero and null map to each other, so a failed creation reaches the callers as the 0 they test
// for.
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
GuestAddress guest(void* p) { return p ? qz_h2g(p) : 0; }

// Filled by position: the order must match the struct's fields, and neighbours of equal signature
// would swap without a compile error.
const FldEnemyUnitCalls kDefaultCalls = {
    datUnitCreateEc,
    datGetFlag,
    datSetFlag,
    datGetScenarioMode,
    Q_Encount_PickEnemyEncounter,
    Q_Encount_GetFloorEnemyCount,
    Q_Encount_001d76e0,
    Q_FldDungeon_GetCurrentFloor,
    Q_FldDungeon_GetFloorEffect,
    [](uint16_t type, int16_t id) { return mdlCreateAndResolvePath(type, id, 0); },
    mdlStreamRead,
    [](uint32_t index, int32_t shadow, GuestAddress model) {
      return guest(MT_Scene_GetRes(MT_Scene_CreateResModelChar(index, shadow, host(model))));
    },
    [](GuestAddress model, int32_t slot, int32_t motion, int32_t blend, int32_t loop) {
      mdlAnimSet(host(model), slot, motion, blend, loop);
    },
    [](GuestAddress model, const float* scale, int32_t mode) { mdlScale(host(model), scale, mode); },
    // The base ring as the party's rows have it.
    [](GuestAddress sceneRes, GuestAddress model, float radius) {
      // Takes the party's default table, so replacing the party's calls does not change the
      // enemies' ring.
      fld_party_unit_default_calls().attach_base_ring(sceneRes, model, radius);
    },
    [](GuestAddress sceneRes) { return Q_FldFrame_CreateCollisMoverTask(nullptr, sceneRes); },
    [](int32_t row) { return W_StParts_CreateEneThinkProcTask(nullptr, row); },
    Q_FldEvent_WillEnemyEngage,
    [] { return Q_Support_CreateFieldIconDrawTask(nullptr, kEnemyIconKind, kEnemyIconPriority); },
    Q_Support_SetFieldIconModel,
    Q_Support_SetFieldIconVisible,
    W_StParts_FindReaperSpawnPos,
    [](const char* path) { return H_Cdvd_FileExists(path) ? 1 : 0; },
    [](const char* path) -> GuestAddress {
      HCdvdRequest* r = H_Cdvd_Request(path, 0);
      // Read to the end before returning, so the caller can check state and data at once.
      if (r) H_Cdvd_ReadSync(r);
      return guest(r);
    },
    [](const char* path) { return guest(H_Cdvd_Request(path, 0)); },
    [](GuestAddress request) { return H_Cdvd_IsFileLoaded(qz_guest_ptr<HCdvdRequest>(request)) ? 1 : 0; },
    [](GuestAddress request) { H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(request)); },
};

const FldEnemyUnitCalls* sCalls = &kDefaultCalls;

}  // namespace

const FldEnemyUnitCalls& fld_enemy_unit_calls() { return *sCalls; }
const FldEnemyUnitCalls& fld_enemy_unit_default_calls() { return kDefaultCalls; }
// Null restores the defaults. Only the pointer is kept, so the table must outlive its use.
void Q_FldUnit_UseEnemyCalls(const FldEnemyUnitCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
