// Trap bodies of the field, which is not built yet.
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_shadow.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void Q_FldFilter_Init() { QZPC_PENDING("Q_FldFilter_Init"); }
void Q_Support_LoadFieldIconTextures() { QZPC_PENDING("Q_Support_LoadFieldIconTextures"); }
int func_001b7d00() { return qzpc_trap("func_001b7d00 (no body yet)", 0x1B7D00, __builtin_return_address(0)); }
QZ_NATIVE(0x1B7D00, func_001b7d00, "i");
void Q_Data_LoadFldMainScript() { QZPC_PENDING("Q_Data_LoadFldMainScript"); }
void Q_Data_LoadDngFloorsData(int32_t) { QZPC_PENDING("Q_Data_LoadDngFloorsData"); }
void Q_FldCamera_LoadOpmap() { QZPC_PENDING("Q_FldCamera_LoadOpmap"); }
void Q_Data_LoadDivaScript() { QZPC_PENDING("Q_Data_LoadDivaScript"); }
void Q_Data_CreateFldBaseMdl() { QZPC_PENDING("Q_Data_CreateFldBaseMdl"); }
void Q_FldUnit_LoadEnemyTable() { QZPC_PENDING("Q_FldUnit_LoadEnemyTable"); }
void Q_Data_LoadComuTable() { QZPC_PENDING("Q_Data_LoadComuTable"); }
void Q_Data_LoadNpcComuScript() { QZPC_PENDING("Q_Data_LoadNpcComuScript"); }
int func_001e7720() { return qzpc_trap("func_001e7720 (no body yet)", 0x1E7720, __builtin_return_address(0)); }
QZ_NATIVE(0x1E7720, func_001e7720, "i");
KwlnTask* Q_SceneDraw_CreateTasks(KwlnTask*) {
  QZPC_PENDING("Q_SceneDraw_CreateTasks");
  return nullptr;
}
KwlnTask* Q_SPipe_Create3DDrwTask(KwlnTask*) {
  QZPC_PENDING("Q_SPipe_Create3DDrwTask");
  return nullptr;
}
void Q_FldUnit_ResetPcModelSlots() { QZPC_PENDING("Q_FldUnit_ResetPcModelSlots"); }
int32_t Q_FldDungeon_GetCurrentFloor() { return QZPC_PENDING("Q_FldDungeon_GetCurrentFloor"); }

void* Q_Field_Get() { return reinterpret_cast<void*>(uintptr_t(QZPC_PENDING("Q_Field_Get"))); }
void Q_Fldrc_RequestFldPac(int32_t, int32_t) { QZPC_PENDING("Q_Fldrc_RequestFldPac"); }
void Q_Fldrc_QueueFieldResources(int32_t, int32_t) { QZPC_PENDING("Q_Fldrc_QueueFieldResources"); }
KwlnTask* Q_Fldrc_CreateFilterTask(KwlnTask*) {
  return reinterpret_cast<KwlnTask*>(uintptr_t(QZPC_PENDING("Q_Fldrc_CreateFilterTask")));
}
int32_t Q_Fldrc_Init() { return QZPC_PENDING("Q_Fldrc_Init"); }
void Q_Scene_InitCharLight() { QZPC_PENDING("Q_Scene_InitCharLight"); }
void Q_Scene_InitNpcLight() { QZPC_PENDING("Q_Scene_InitNpcLight"); }
void FldRc_Destroy(void*) { QZPC_PENDING("FldRc_Destroy"); }
void Q_Data_ReleasePackData() { QZPC_PENDING("Q_Data_ReleasePackData"); }
void Q_Data_ReleaseNmScript() { QZPC_PENDING("Q_Data_ReleaseNmScript"); }
void Q_Data_ReleaseNsScript() { QZPC_PENDING("Q_Data_ReleaseNsScript"); }
void Q_FldEvent_ReleaseTableData() { QZPC_PENDING("Q_FldEvent_ReleaseTableData"); }
KwlnTask* Q_FldFrame_CreateCtlTask(KwlnTask*, int32_t, int32_t, float) {
  return reinterpret_cast<KwlnTask*>(uintptr_t(QZPC_PENDING("Q_FldFrame_CreateCtlTask")));
}
void Vpad_BuildRotatedQuad(float*, const float*, float, float, float) { QZPC_PENDING("Vpad_BuildRotatedQuad"); }
int32_t Q_FldFrame_IsPointInTriangle(const float*, const float*, const float*, const float*, const float*) {
  return QZPC_PENDING("Q_FldFrame_IsPointInTriangle");
}
void Q_View_SetFov(void*, float) { QZPC_PENDING("Q_View_SetFov"); }
void Q_Field_Init() { QZPC_PENDING("Q_Field_Init"); }
void Q_FldEvent_ClearFieldGlobals() { QZPC_PENDING("Q_FldEvent_ClearFieldGlobals"); }
KwlnTask* Q_Data_CreateReadStartupDataTask(KwlnTask*) {
  QZPC_PENDING("Q_Data_CreateReadStartupDataTask");
  return nullptr;
}
KwlnTask* Q_Data_CreateReadStartupDataAnswerTask(KwlnTask*) {
  QZPC_PENDING("Q_Data_CreateReadStartupDataAnswerTask");
  return nullptr;
}
void Q_Fldrc_SetMaterialColorUserData(GuestAddress, const uint8_t*) {
  QZPC_PENDING("Q_Fldrc_SetMaterialColorUserData");
}
void Q_Fldrc_EnsureMaterialColorBackup(GuestAddress) { QZPC_PENDING("Q_Fldrc_EnsureMaterialColorBackup"); }
// The field fog-on word belongs to the scene light sets.
int32_t FldShadow_GetFieldFogOn() { return QZPC_PENDING("FldShadow_GetFieldFogOn (the field fog-on word)"); }
int32_t Q_FldFrame_CtlGetXGrid(void*) { return QZPC_PENDING("Q_FldFrame_CtlGetXGrid"); }
int32_t Q_FldFrame_CtlGetZGrid(void*) { return QZPC_PENDING("Q_FldFrame_CtlGetZGrid"); }
// The shadow colours of the console executable's data: their guest words are not known yet.
uint32_t FldShadow_GetRingColour() { return QZPC_PENDING("FldShadow_GetRingColour (the ring colour word)"); }
uint32_t FldShadow_GetClearColour() { return QZPC_PENDING("FldShadow_GetClearColour (the shadow clear colour word)"); }
const SgMatrix* Q_Scene_GetCharDirLightMat() {
  return reinterpret_cast<const SgMatrix*>(uintptr_t(QZPC_PENDING("Q_Scene_GetCharDirLightMat")));
}
const SgMatrix* Q_Scene_GetNpcDirLightMat() {
  return reinterpret_cast<const SgMatrix*>(uintptr_t(QZPC_PENDING("Q_Scene_GetNpcDirLightMat")));
}
