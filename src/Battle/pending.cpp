// Trap bodies of the battle core, which is not built yet.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Battle/btl_script.h"

int32_t datScriptIsCurrent(ScrProcessRecord*) { return QZPC_PENDING("datScriptIsCurrent"); }
#include "Battle/dat_calc.h"

uint32_t datCalcUnpackAffinity(int32_t, int32_t) { return QZPC_PENDING("datCalcUnpackAffinity"); }
uint32_t datCalcGetUnitAffinity(DatUnit*, int32_t) { return QZPC_PENDING("datCalcGetUnitAffinity"); }
int32_t FUN_00306610(int32_t, DatUnit*, DatUnit*, int32_t) { return QZPC_PENDING("FUN_00306610"); }
int32_t datCalcWouldSkillHaveEffect(int32_t, DatUnit*, DatUnit*, int32_t) {
  return QZPC_PENDING("datCalcWouldSkillHaveEffect");
}
int32_t FUN_00306bc0(int32_t, DatUnit*, DatUnit*, int32_t, int32_t*, int32_t*, int32_t*) {
  return QZPC_PENDING("FUN_00306bc0");
}

#include "Battle/btl_boss.h"

int32_t func_002f6c50(int32_t) { return QZPC_PENDING("func_002f6c50"); }
GuestAddress func_002f8810() { return static_cast<GuestAddress>(QZPC_PENDING("func_002f8810")); }
int32_t btlBossStartScriptProcedure(GuestAddress, int32_t) { return QZPC_PENDING("btlBossStartScriptProcedure"); }
int32_t btlBossIsEventTaskRunning() { return QZPC_PENDING("btlBossIsEventTaskRunning"); }
int32_t btlBossHasEventTask() { return QZPC_PENDING("btlBossHasEventTask"); }

#include "Harlow/Field/q_unit_calls.h"

void datCalcInitializeCharacters() { QZPC_PENDING("datCalcInitializeCharacters"); }

#include "Battle/btl_effect_calls.h"

float* btlMainGetCameraFov() {
  QZPC_PENDING("btlMainGetCameraFov");
  return nullptr;
}
GuestAddress btlMainGetCameraCurve() { return static_cast<GuestAddress>(QZPC_PENDING("btlMainGetCameraCurve")); }
void btlMainCurveReset(GuestAddress, const float*) { QZPC_PENDING("btlMainCurveReset"); }
void btlUnitGetSphereWorldCenter(GuestAddress, float*) { QZPC_PENDING("btlUnitGetSphereWorldCenter"); }
void btlUnit0027f7c0(GuestAddress, float*, float*, float*) { QZPC_PENDING("btlUnit0027f7c0"); }
void FUN_00287b20(GuestAddress, int32_t) { QZPC_PENDING("FUN_00287b20"); }
void FUN_00287cf0(GuestAddress, int32_t) { QZPC_PENDING("FUN_00287cf0"); }
void btlCameraSetState(int32_t, GuestAddress, int32_t) { QZPC_PENDING("btlCameraSetState"); }
int32_t btlCameraGetState() { return QZPC_PENDING("btlCameraGetState"); }
void btlCameraSetupActionGeometry(int32_t, int32_t, int32_t, float, int32_t) {
  QZPC_PENDING("btlCameraSetupActionGeometry");
}
void btlCameraLookAtQuat(float*, const float*, const float*, const float*) { QZPC_PENDING("btlCameraLookAtQuat"); }

#include "Battle/btl_main.h"

void btlRollPartyFatigue() { QZPC_PENDING("btlRollPartyFatigue"); }

#include "Battle/btl_core_calls.h"

void btlTargetResetRouteSearch() { QZPC_PENDING("btlTargetResetRouteSearch"); }
void btlCameraInit() { QZPC_PENDING("btlCameraInit"); }
void btlOrderInit() { QZPC_PENDING("btlOrderInit"); }
void btlEfficacyReset() { QZPC_PENDING("btlEfficacyReset"); }
void btlTargetUpdateRushToggle() { QZPC_PENDING("btlTargetUpdateRushToggle"); }
void btlOrder0029ae40() { QZPC_PENDING("btlOrder0029ae40"); }
void btlSoundUpdateRecords() { QZPC_PENDING("btlSoundUpdateRecords"); }
void btlCameraMain() { QZPC_PENDING("btlCameraMain"); }
void btlCameraDebugDraw() { QZPC_PENDING("btlCameraDebugDraw"); }
void btlCameraFreeCurveSpline() { QZPC_PENDING("btlCameraFreeCurveSpline"); }
void btlReleaseSoundBank() { QZPC_PENDING("btlReleaseSoundBank"); }
void btlBossReleasePak() { QZPC_PENDING("btlBossReleasePak"); }
KwlnTask* btlFadeCreateTask(int32_t) {
  QZPC_PENDING("btlFadeCreateTask");
  return nullptr;
}
int32_t btlFadeAllowsBattleTransition() { return QZPC_PENDING("btlFadeAllowsBattleTransition"); }

#include "Battle/btl_core_calls.h"

const int16_t* datCalcGetAvailableFusionSpell() {
  QZPC_PENDING("datCalcGetAvailableFusionSpell");
  return nullptr;
}

#include "Battle/btl_formation_calls.h"

GuestAddress btlFormationAllocState(uint16_t) { return static_cast<GuestAddress>(QZPC_PENDING("btlFormationAllocState")); }
void btlFormationSetSlot(GuestAddress, GuestAddress) { QZPC_PENDING("btlFormationSetSlot"); }
void btlFormationReleaseState(GuestAddress) { QZPC_PENDING("btlFormationReleaseState"); }
void btlFormationCopyDefault(GuestAddress) { QZPC_PENDING("btlFormationCopyDefault"); }
GuestAddress btlFormationCreateWork(GuestAddress, uint16_t, GuestAddress, GuestAddress, int32_t) {
  return static_cast<GuestAddress>(QZPC_PENDING("btlFormationCreateWork"));
}
void btlFormationResetState(GuestAddress) { QZPC_PENDING("btlFormationResetState"); }
int32_t func_002ba3a0(GuestAddress) { return QZPC_PENDING("func_002ba3a0"); }
void func_002ba900(GuestAddress) { QZPC_PENDING("func_002ba900"); }

#include "Battle/btl_main_state_calls.h"

// A packet creator that is not built yet gives no packet.
#define PENDING_PACKET(name) (QZPC_PENDING(name), static_cast<BtlPacket*>(nullptr))

int32_t FUN_002dba60() { return QZPC_PENDING("FUN_002dba60"); }
void btlBossInitEncounter() { QZPC_PENDING("btlBossInitEncounter"); }
BtlPacket* btlBossCreateLoadPakPacket() { return PENDING_PACKET("btlBossCreateLoadPakPacket"); }
void btlBossOnUnitLoad() { QZPC_PENDING("btlBossOnUnitLoad"); }
int32_t btlBossStart() { return QZPC_PENDING("btlBossStart"); }
void btlBossRunEnemyDeadHook() { QZPC_PENDING("btlBossRunEnemyDeadHook"); }
void func_002fac80() { QZPC_PENDING("func_002fac80"); }
int32_t FUN_002fd7c0() { return QZPC_PENDING("FUN_002fd7c0"); }
int32_t btlFadeIsActive() { return QZPC_PENDING("btlFadeIsActive"); }
void btlFadeStart(int16_t) { QZPC_PENDING("btlFadeStart"); }
void btlFadeStartImmediate() { QZPC_PENDING("btlFadeStartImmediate"); }
void btlOrderMoveGenusFirst(int32_t) { QZPC_PENDING("btlOrderMoveGenusFirst"); }
int32_t btlOrderMoveActionToFront(GuestAddress) { return QZPC_PENDING("btlOrderMoveActionToFront"); }
void FUN_0029a750() { QZPC_PENDING("FUN_0029a750"); }
void FUN_0029abe0(GuestAddress) { QZPC_PENDING("FUN_0029abe0"); }
GuestAddress btlOrderGetActionPlaying() { return static_cast<GuestAddress>(QZPC_PENDING("btlOrderGetActionPlaying")); }
void FUN_0029b040() { QZPC_PENDING("FUN_0029b040"); }
void FUN_0029b070() { QZPC_PENDING("FUN_0029b070"); }
int32_t btlCanReviveOnDefeat() { return QZPC_PENDING("btlCanReviveOnDefeat"); }
void btlUnitShowModel(GuestAddress) { QZPC_PENDING("btlUnitShowModel"); }
void btlUnitHideModel(GuestAddress) { QZPC_PENDING("btlUnitHideModel"); }
void btlUnitGetGroupBounds(int32_t, int32_t, float*, int32_t, int32_t, int32_t) {
  QZPC_PENDING("btlUnitGetGroupBounds");
}
BtlPacket* btlUnitCreateModelPacket(GuestAddress, int32_t, int32_t) { return PENDING_PACKET("btlUnitCreateModelPacket"); }
BtlPacket* btlUnitCreateMovePacket(GuestAddress, const float*, float, int32_t) {
  return PENDING_PACKET("btlUnitCreateMovePacket");
}
BtlPacket* btlUnitCreateRotatePacket(GuestAddress, const float*, int32_t) {
  return PENDING_PACKET("btlUnitCreateRotatePacket");
}
BtlPacket* btlUnitCreateColorFadePacket(GuestAddress, uint32_t, int32_t, int32_t, int32_t, int32_t) {
  return PENDING_PACKET("btlUnitCreateColorFadePacket");
}
BtlPacket* btlUnitCreateClearEffectFlagsPacket(GuestAddress) {
  return PENDING_PACKET("btlUnitCreateClearEffectFlagsPacket");
}
void btlFormationPlaceUnits() { QZPC_PENDING("btlFormationPlaceUnits"); }
BtlPacket* btlFormationCreateResetPacket(int16_t, int16_t) { return PENDING_PACKET("btlFormationCreateResetPacket"); }
BtlPacket* btlFormationCreateNamedPacket(GuestAddress, const char*, int16_t) {
  return PENDING_PACKET("btlFormationCreateNamedPacket");
}
BtlPacket* btlFormationCreatePacket(GuestAddress, GuestAddress, GuestAddress, int32_t, int32_t) {
  return PENDING_PACKET("btlFormationCreatePacket");
}
BtlPacket* func_002bb2f0(GuestAddress, GuestAddress, int32_t, uint64_t, int32_t) {
  return PENDING_PACKET("func_002bb2f0");
}
int32_t btlTargetGetOpeningSide() { return QZPC_PENDING("btlTargetGetOpeningSide"); }
uint16_t btlTargetGetAverageLevel(uint16_t, uint32_t) { return static_cast<uint16_t>(QZPC_PENDING("btlTargetGetAverageLevel")); }
void btlTargetAddUnitObstacle(GuestAddress, GuestAddress) { QZPC_PENDING("btlTargetAddUnitObstacle"); }
int32_t btlTargetRollShuffleTime(GuestAddress) { return QZPC_PENDING("btlTargetRollShuffleTime"); }
void btlTargetStopRush() { QZPC_PENDING("btlTargetStopRush"); }
int32_t FUN_002d1a70() { return QZPC_PENDING("FUN_002d1a70"); }
BtlPacket* btlTargetCreateTargetPacket(GuestAddress, int32_t, int32_t, int32_t, int32_t) {
  return PENDING_PACKET("btlTargetCreateTargetPacket");
}
BtlPacket* btlTargetCreateEmptyPacket() { return PENDING_PACKET("btlTargetCreateEmptyPacket"); }
BtlPacket* btlTargetCreateResultPacket(GuestAddress, GuestAddress, const void*, int16_t, int16_t) {
  return PENDING_PACKET("btlTargetCreateResultPacket");
}
BtlPacket* btlCameraCreateSetStatePacket(GuestAddress, uint16_t) {
  return PENDING_PACKET("btlCameraCreateSetStatePacket");
}
void btlCameraFreeze() { QZPC_PENDING("btlCameraFreeze"); }
void btlEffectDestroyBattleCommandCalcTaskByName() { QZPC_PENDING("btlEffectDestroyBattleCommandCalcTaskByName"); }
BtlPacket* btlEffectCreateBattlePanelLoadPacket() { return PENDING_PACKET("btlEffectCreateBattlePanelLoadPacket"); }
void func_002bfc50(int32_t) { QZPC_PENDING("func_002bfc50"); }
void func_002bfc70(int32_t) { QZPC_PENDING("func_002bfc70"); }
BtlPacket* btlPacketCreateHpRatio(GuestAddress) { return PENDING_PACKET("btlPacketCreateHpRatio"); }
BtlPacket* btlPacketCreateUnitCounter(GuestAddress, int32_t, int32_t) {
  return PENDING_PACKET("btlPacketCreateUnitCounter");
}
BtlPacket* btlFormationCreate050aPacket(GuestAddress, GuestAddress, int32_t, int16_t, int16_t, int32_t, int32_t,
                                        const void*) {
  return PENDING_PACKET("btlFormationCreate050aPacket");
}
void btlMainInitStateCondition(void*) { QZPC_PENDING("btlMainInitStateCondition"); }
void FUN_00302380(GuestAddress, uint32_t, int8_t) { QZPC_PENDING("FUN_00302380"); }
void datCalcClearAllBuffs(GuestAddress) { QZPC_PENDING("datCalcClearAllBuffs"); }
int32_t FUN_00308120(int32_t, uint32_t) { return QZPC_PENDING("FUN_00308120"); }
uint16_t btlGetEncountId() { return static_cast<uint16_t>(QZPC_PENDING("btlGetEncountId")); }

#include "Battle/btl_unit.h"

void btlEffectInitUnitGauges(GuestAddress, uint8_t*) { QZPC_PENDING("btlEffectInitUnitGauges"); }
void btlTargetRemoveUnitObstacle(GuestAddress) { QZPC_PENDING("btlTargetRemoveUnitObstacle"); }
void btlFormationSetSlotOccupancy(GuestAddress, int32_t, int32_t) { QZPC_PENDING("btlFormationSetSlotOccupancy"); }

#include "Battle/btl_voice_select.h"

int32_t btlTargetCountUnitsWithoutBadStatus(int32_t, uint32_t) {
  return QZPC_PENDING("btlTargetCountUnitsWithoutBadStatus");
}
// The Semblan call and the formation change read the actions' Semblan units and the action list.
int32_t FUN_002e0620(GuestAddress, int32_t, int32_t) { return QZPC_PENDING("FUN_002e0620"); }
int32_t btlVoiceSelectChangeFormation(GuestAddress, int32_t, int32_t) {
  return QZPC_PENDING("btlVoiceSelectChangeFormation");
}
QZ_PATCH(0x697C40, FUN_002e0620, "iiii");
QZ_PATCH(0x697C6C, btlVoiceSelectChangeFormation, "iiii");

#include "Battle/btl_action.h"

// What actions call of the target, order, boss and unit modules.
void btlTargetInit(BtlCommand*) { QZPC_PENDING("btlTargetInit"); }
int32_t btlOrderAddAction(GuestAddress) { return QZPC_PENDING("btlOrderAddAction"); }
void btlBossOnActionCreate(GuestAddress) { QZPC_PENDING("btlBossOnActionCreate"); }
int32_t FUN_002d5bf0(GuestAddress) { return QZPC_PENDING("FUN_002d5bf0"); }
BtlPacket* btlUnitCreateLookAtDeactivatePacket(GuestAddress, int32_t) {
  return PENDING_PACKET("btlUnitCreateLookAtDeactivatePacket");
}

// The action states' handlers (every state but NON).
#define PENDING_ACTION_STATE(Name)                                                                  \
  void btlActionInitState##Name(BtlAction*) { QZPC_PENDING("btlActionInitState" #Name); }           \
  void btlActionUpdateState##Name(BtlAction*) { QZPC_PENDING("btlActionUpdateState" #Name); }
BTL_ACTION_STATE_HANDLERS(PENDING_ACTION_STATE)
#undef PENDING_ACTION_STATE

#include "Battle/btl_boss.h"
#include "Battle/btl_unit.h"

// What the units' per-frame update calls of the motion, look-at, route-search and boss modules.
void btlUnitUpdateMovement(BtlUnit*) { QZPC_PENDING("btlUnitUpdateMovement"); }
void btlUnitUpdateLookAt(BtlUnit*) { QZPC_PENDING("btlUnitUpdateLookAt"); }
void btlTargetRefreshUnitObstacle(GuestAddress) { QZPC_PENDING("btlTargetRefreshUnitObstacle"); }
void FUN_002fd520(BtlUnit*) { QZPC_PENDING("FUN_002fd520"); }
GuestAddress btlUnitGetActorGeometry(BtlUnit*, int32_t) {
  return static_cast<GuestAddress>(QZPC_PENDING("btlUnitGetActorGeometry"));
}
int32_t btlBossGetUnitAnimation(BtlUnit*, int32_t) { return QZPC_PENDING("btlBossGetUnitAnimation"); }
int32_t func_002f9560(BtlUnit*, uint16_t*) { return QZPC_PENDING("func_002f9560"); }
BtlPacket* btlUnitCreateResNullifiedAnimPacket(GuestAddress, float) {
  return PENDING_PACKET("btlUnitCreateResNullifiedAnimPacket");
}
BtlPacket* btlUnitCreateArcMovePacket(GuestAddress, int32_t) { return PENDING_PACKET("btlUnitCreateArcMovePacket"); }
BtlPacket* btlUnitCreateEnmDodgeAnimPacket(GuestAddress) { return PENDING_PACKET("btlUnitCreateEnmDodgeAnimPacket"); }
