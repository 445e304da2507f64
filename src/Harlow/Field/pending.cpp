// Trap bodies of the field, which is not built yet.
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_fldrcInit.h"
#include "Harlow/Field/q_vpad.h"
#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sceneDraw.h"
#include "Harlow/Field/q_sequence.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Harlow/Field/q_shadow.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"


// The shadow colours of the console executable's data: their guest words are not known yet.
uint32_t FldShadow_GetRingColour() { return QZPC_PENDING("FldShadow_GetRingColour (the ring colour word)"); }
uint32_t FldShadow_GetClearColour() { return QZPC_PENDING("FldShadow_GetClearColour (the shadow clear colour word)"); }

int32_t Q_FldUnit_GetHeroPosition(float*) { return QZPC_PENDING("Q_FldUnit_GetHeroPosition"); }
int32_t Q_FldDungeon_GetFloorChangeWord() { return QZPC_PENDING("Q_FldDungeon_GetFloorChangeWord"); }
void Q_FldDungeon_ClearFloorChangeWord() { QZPC_PENDING("Q_FldDungeon_ClearFloorChangeWord"); }
KwlnTask* Q_FldDungeon_CreateTransWallCtlTask(KwlnTask*) {
  QZPC_PENDING("Q_FldDungeon_CreateTransWallCtlTask");
  return nullptr;
}
void Q_FldDungeon_PlacePadAndObjects() { QZPC_PENDING("Q_FldDungeon_PlacePadAndObjects"); }
void Q_FldDungeon_ResumeFollowers() { QZPC_PENDING("Q_FldDungeon_ResumeFollowers"); }

void Q_Scene_HideField() { QZPC_PENDING("Q_Scene_HideField"); }
void Q_Eff_ClearFieldSlots() { QZPC_PENDING("Q_Eff_ClearFieldSlots"); }
// The default camera position lies in the console executable's data at an address not known yet.
void Q_Field_ResetMainCamera() { QZPC_PENDING("Q_Field_ResetMainCamera"); }
// The party support's neighbours: the reaper countdown of the enemy pop scheduler and the
// followers' condition lists of the field skirmishes.
#include "Harlow/Field/q_support.h"
int32_t Q_Encount_ListPartyBelow30PercentHp(SupportMemberList*) {
  return QZPC_PENDING("Q_Encount_ListPartyBelow30PercentHp");
}
int32_t func_001d94d0(SupportMemberList*) { return QZPC_PENDING("func_001d94d0"); }
int32_t Q_Encount_ListPartyBetween30And60PercentHp(SupportMemberList*) {
  return QZPC_PENDING("Q_Encount_ListPartyBetween30And60PercentHp");
}
// The field skirmishes.
void Q_Encount_SetPaused(int32_t) { QZPC_PENDING("Q_Encount_SetPaused"); }
// The everyday script task's name and script path (console executable data, addresses not known).
#include "Harlow/Field/q_fldAltMinor.h"
const char* Q_Fldrc_EverydayScriptName() {
  QZPC_PENDING("Q_Fldrc_EverydayScriptName (the everyday script task's name in the executable's data)");
  return nullptr;
}
const char* Q_Fldrc_EverydayScriptPath() {
  QZPC_PENDING("Q_Fldrc_EverydayScriptPath (the everyday script's path in the executable's data)");
  return nullptr;
}
// Field initialisation's neighbours not built yet: the dungeon rooms.
void Q_FldDungeon_InitCells() { QZPC_PENDING("Q_FldDungeon_InitCells"); }
void Q_FldDungeon_GetCellMarkerPos(float*, int32_t, int32_t) { QZPC_PENDING("Q_FldDungeon_GetCellMarkerPos"); }

// The dungeon cell visibility of the opaque field draw: off random and boss floors it does
// nothing; the rooms' window on those floors is not built yet.
void Q_FldDungeon_UpdateCellVisibility() {
  if (!Q_Scene_IsRandomDungeonFloor() && !Q_Scene_IsBossFloor()) return;
  QZPC_PENDING("Q_FldDungeon_UpdateCellVisibility");
}
// The field event task's neighbours in the field: the enemies' models, the see-through walls,
// and the strike and battle half of the task itself.
#include "Harlow/Field/q_event_calls.h"
void Q_FldDungeon_SetTransWallCollisionTask(KwlnTask*, GuestAddress) {
  QZPC_PENDING("Q_FldDungeon_SetTransWallCollisionTask");
}
void Q_FldEvent_StartEnemyFirstEncounter(KwlnTask*) { QZPC_PENDING("Q_FldEvent_StartEnemyFirstEncounter"); }
void Q_FldEvent_TrySwing(KwlnTask*) { QZPC_PENDING("Q_FldEvent_TrySwing"); }
void Q_FldEvent_UpdateBattleState(KwlnTask*, int32_t) { QZPC_PENDING("Q_FldEvent_UpdateBattleState (states 4 to 9 and 14 to 20)"); }
// The field skirmishes as the enemy engage mode uses them.
#include "Pennick/w_stparts_ene.h"
KwlnTask* func_001d8b00(KwlnTask*, GuestAddress, GuestAddress) {
  QZPC_PENDING("func_001d8b00");
  return nullptr;
}
int32_t func_001d8e60(KwlnTask*, GuestAddress, GuestAddress) { return QZPC_PENDING("func_001d8e60"); }
KwlnTask* func_001d8d80(GuestAddress) {
  QZPC_PENDING("func_001d8d80");
  return nullptr;
}
