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

float* btlMainGetFieldLightSet() {
  QZPC_PENDING("btlMainGetFieldLightSet");
  return nullptr;
}
float* btlMainGetCharLightSet() {
  QZPC_PENDING("btlMainGetCharLightSet");
  return nullptr;
}
float* btlMainGetCharLightSetBackup() {
  QZPC_PENDING("btlMainGetCharLightSetBackup");
  return nullptr;
}
float* btlMainGetFieldTint() {
  QZPC_PENDING("btlMainGetFieldTint");
  return nullptr;
}
float* btlMainGetCameraFov() {
  QZPC_PENDING("btlMainGetCameraFov");
  return nullptr;
}
GuestAddress btlMainGetCameraCurve() { return static_cast<GuestAddress>(QZPC_PENDING("btlMainGetCameraCurve")); }
void btlMainCurveReset(GuestAddress, const float*) { QZPC_PENDING("btlMainCurveReset"); }
void btlUnitGetSphereWorldCenter(GuestAddress, float*) { QZPC_PENDING("btlUnitGetSphereWorldCenter"); }
void btlUnitSetPos(GuestAddress, const float*) { QZPC_PENDING("btlUnitSetPos"); }
void btlUnitSetRot(GuestAddress, const float*) { QZPC_PENDING("btlUnitSetRot"); }
void btlUnitSetRotFromMat(GuestAddress, const SgMatrix*) { QZPC_PENDING("btlUnitSetRotFromMat"); }
void btlUnit0027f7c0(GuestAddress, float*, float*, float*) { QZPC_PENDING("btlUnit0027f7c0"); }
void btlUnitUpdateIdleAnimFromStatus(GuestAddress, int32_t) { QZPC_PENDING("btlUnitUpdateIdleAnimFromStatus"); }
void btlUnitAnimate(GuestAddress, int32_t, int32_t, float, int32_t) { QZPC_PENDING("btlUnitAnimate"); }
void FUN_00287b20(GuestAddress, int32_t) { QZPC_PENDING("FUN_00287b20"); }
void FUN_00287cf0(GuestAddress, int32_t) { QZPC_PENDING("FUN_00287cf0"); }
GuestAddress btlActionFindByUnit(GuestAddress) { return static_cast<GuestAddress>(QZPC_PENDING("btlActionFindByUnit")); }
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
void btlSoundReset() { QZPC_PENDING("btlSoundReset"); }
void btlOrderInit() { QZPC_PENDING("btlOrderInit"); }
void btlMainSetStateNon() { QZPC_PENDING("btlMainSetStateNon"); }
void btlEfficacyReset() { QZPC_PENDING("btlEfficacyReset"); }
void btlMainSetState(int32_t) { QZPC_PENDING("btlMainSetState"); }
void btlTargetUpdateRushToggle() { QZPC_PENDING("btlTargetUpdateRushToggle"); }
void btlMainUpdateState() { QZPC_PENDING("btlMainUpdateState"); }
void btlActionUpdateAll() { QZPC_PENDING("btlActionUpdateAll"); }
void btlOrder0029ae40() { QZPC_PENDING("btlOrder0029ae40"); }
void btlMainUpdateSceneLights() { QZPC_PENDING("btlMainUpdateSceneLights"); }
void btlUnitUpdateAll() { QZPC_PENDING("btlUnitUpdateAll"); }
void btlSoundUpdateRecords() { QZPC_PENDING("btlSoundUpdateRecords"); }
void btlCameraMain() { QZPC_PENDING("btlCameraMain"); }
void btlSoundUpdate() { QZPC_PENDING("btlSoundUpdate"); }
void btlUnitDrawAll() { QZPC_PENDING("btlUnitDrawAll"); }
void btlCameraDebugDraw() { QZPC_PENDING("btlCameraDebugDraw"); }
void btlUnitDrawFrontModels() { QZPC_PENDING("btlUnitDrawFrontModels"); }
void btlMainDrawColorOverlay() { QZPC_PENDING("btlMainDrawColorOverlay"); }
void btlActionDestroyAll() { QZPC_PENDING("btlActionDestroyAll"); }
void btlUnitReleaseAll() { QZPC_PENDING("btlUnitReleaseAll"); }
void func_002dcd20() { QZPC_PENDING("func_002dcd20"); }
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
uint32_t btlUnitFindFromId(uint32_t) { return QZPC_PENDING("btlUnitFindFromId"); }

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
