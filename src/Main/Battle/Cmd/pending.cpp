// Trap bodies of the battle command menu and its small panels, which are not built yet.
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void bpcInit(void*) { QZPC_PENDING("bpcInit"); }
void bpcShutdown() { QZPC_PENDING("bpcShutdown"); }
void bpcUpdate() { QZPC_PENDING("bpcUpdate"); }
void func_00243150() { QZPC_PENDING("func_00243150"); }
void bpcSetSkillId(int32_t) { QZPC_PENDING("bpcSetSkillId"); }
void func_002441b0(int32_t) { QZPC_PENDING("func_002441b0"); }
void bpcConfirmSelection() { QZPC_PENDING("bpcConfirmSelection"); }
void FUN_00244a00() { QZPC_PENDING("FUN_00244a00"); }
int32_t bpcAddSelectedUnit(int32_t) { return QZPC_PENDING("bpcAddSelectedUnit"); }
int32_t bpcSelectUnit(int32_t) { return QZPC_PENDING("bpcSelectUnit"); }
int32_t bpcGetSelectedUnitId() { return QZPC_PENDING("bpcGetSelectedUnitId"); }
void FUN_00245e00() { QZPC_PENDING("FUN_00245e00"); }
void bpcClearFlag80() { QZPC_PENDING("bpcClearFlag80"); }
void bpmInit(void*) { QZPC_PENDING("bpmInit"); }
void bpmShutdown() { QZPC_PENDING("bpmShutdown"); }
void FUN_00248500(const char*) { QZPC_PENDING("FUN_00248500"); }
void func_00248580(int32_t, int32_t) { QZPC_PENDING("func_00248580"); }
void func_00248620() { QZPC_PENDING("func_00248620"); }
void bpmUpdate() { QZPC_PENDING("bpmUpdate"); }
int32_t bpmIsActive() { return QZPC_PENDING("bpmIsActive"); }
void bpmDraw() { QZPC_PENDING("bpmDraw"); }
void bpeInit(void*) { QZPC_PENDING("bpeInit"); }
void bpeShutdown() { QZPC_PENDING("bpeShutdown"); }
void func_00249420(uint32_t, int32_t, int32_t) { QZPC_PENDING("func_00249420"); }
void bpeUpdate() { QZPC_PENDING("bpeUpdate"); }
int32_t bpeIsActive() { return QZPC_PENDING("bpeIsActive"); }
void bpdInit(void*) { QZPC_PENDING("bpdInit"); }
void bpdShutdown() { QZPC_PENDING("bpdShutdown"); }
void bpdEnable() { QZPC_PENDING("bpdEnable"); }
void bpdDisable() { QZPC_PENDING("bpdDisable"); }
void bpd00253410() { QZPC_PENDING("bpd00253410"); }
void bpdUpdate() { QZPC_PENDING("bpdUpdate"); }
void bpdDraw() { QZPC_PENDING("bpdDraw"); }
void bpDialogInit(void*) { QZPC_PENDING("bpDialogInit"); }
void bpDialogShutdown() { QZPC_PENDING("bpDialogShutdown"); }
void bpDialogOpen(int32_t, int32_t, int32_t) { QZPC_PENDING("bpDialogOpen"); }
void bpDialogClose() { QZPC_PENDING("bpDialogClose"); }
int32_t bpDialogIsAnswered() { return QZPC_PENDING("bpDialogIsAnswered"); }
int32_t bpDialog0025c1e0() { return QZPC_PENDING("bpDialog0025c1e0"); }
void bpDialogUpdate() { QZPC_PENDING("bpDialogUpdate"); }
void bpDialogDraw() { QZPC_PENDING("bpDialogDraw"); }
void bpRushInit(void*) { QZPC_PENDING("bpRushInit"); }
void FUN_0025cf20() { QZPC_PENDING("FUN_0025cf20"); }
void bpRushShutdown() { QZPC_PENDING("bpRushShutdown"); }
void bpRushUpdate() { QZPC_PENDING("bpRushUpdate"); }
void bpRushDraw() { QZPC_PENDING("bpRushDraw"); }
void bpRushRequestSecondaryHide() { QZPC_PENDING("bpRushRequestSecondaryHide"); }
void bpRushClearSecondaryHideRequest() { QZPC_PENDING("bpRushClearSecondaryHideRequest"); }
void bpRushShowSpinner() { QZPC_PENDING("bpRushShowSpinner"); }
void bpRushHideSpinner() { QZPC_PENDING("bpRushHideSpinner"); }
void bcmBuildOperationRows() { QZPC_PENDING("bcmBuildOperationRows"); }
void FUN_00204480() { QZPC_PENDING("FUN_00204480"); }
void FUN_00204BE0() { QZPC_PENDING("FUN_00204BE0"); }
void FUN_00204CC0() { QZPC_PENDING("FUN_00204CC0"); }
void bcmUpdateOperationRows() { QZPC_PENDING("bcmUpdateOperationRows"); }
void bcmUpdateTacticsList() { QZPC_PENDING("bcmUpdateTacticsList"); }
void bcmUpdateSupportList() { QZPC_PENDING("bcmUpdateSupportList"); }
void bpRushRequestHide() { QZPC_PENDING("bpRushRequestHide"); }
void bpRushClearHideRequest() { QZPC_PENDING("bpRushClearHideRequest"); }
int32_t func_00249650(uint32_t) { return QZPC_PENDING("func_00249650"); }
void bpListUpdate(BpList*) { QZPC_PENDING("bpListUpdate"); }
