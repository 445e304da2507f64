// Trap bodies of the battle command menu and its small panels, which are not built yet.
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void bppMainInit(void*) { QZPC_PENDING("bppMainInit"); }
void bppMainEnable() { QZPC_PENDING("bppMainEnable"); }
void bppMainShutdown() { QZPC_PENDING("bppMainShutdown"); }
void bppMainUpdate() { QZPC_PENDING("bppMainUpdate"); }
void bppMainDraw() { QZPC_PENDING("bppMainDraw"); }
void bppMainCreateEntries() { QZPC_PENDING("bppMainCreateEntries"); }
void bppMainRebuildEntries() { QZPC_PENDING("bppMainRebuildEntries"); }
void bppMainRequestHide(int32_t) { QZPC_PENDING("bppMainRequestHide"); }
void bppMain0020fc40() { QZPC_PENDING("bppMain0020fc40"); }
void bppMain0020fc90() { QZPC_PENDING("bppMain0020fc90"); }
void bppMain0020fce0() { QZPC_PENDING("bppMain0020fce0"); }
void bppMain0020fd30() { QZPC_PENDING("bppMain0020fd30"); }
void bppMain0020fd80() { QZPC_PENDING("bppMain0020fd80"); }
void bppMain0020fdd0() { QZPC_PENDING("bppMain0020fdd0"); }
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
void bcmBuildOperationRows() { QZPC_PENDING("bcmBuildOperationRows"); }
void FUN_00204480() { QZPC_PENDING("FUN_00204480"); }
void FUN_00204BE0() { QZPC_PENDING("FUN_00204BE0"); }
void FUN_00204CC0() { QZPC_PENDING("FUN_00204CC0"); }
void bcmUpdateOperationRows() { QZPC_PENDING("bcmUpdateOperationRows"); }
void bcmUpdateTacticsList() { QZPC_PENDING("bcmUpdateTacticsList"); }
void bcmUpdateSupportList() { QZPC_PENDING("bcmUpdateSupportList"); }
