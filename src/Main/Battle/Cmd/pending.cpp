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
void bcmBuildOperationRows() { QZPC_PENDING("bcmBuildOperationRows"); }
void FUN_00204480() { QZPC_PENDING("FUN_00204480"); }
void FUN_00204BE0() { QZPC_PENDING("FUN_00204BE0"); }
void FUN_00204CC0() { QZPC_PENDING("FUN_00204CC0"); }
void bcmUpdateOperationRows() { QZPC_PENDING("bcmUpdateOperationRows"); }
void bcmUpdateTacticsList() { QZPC_PENDING("bcmUpdateTacticsList"); }
void bcmUpdateSupportList() { QZPC_PENDING("bcmUpdateSupportList"); }
int32_t bppMainRequestStatusRefresh(int32_t) { return QZPC_PENDING("bppMainRequestStatusRefresh"); }
int32_t bppMainCancelStatusRefresh(int32_t) { return QZPC_PENDING("bppMainCancelStatusRefresh"); }
int32_t bppMainEnableActionOverlay(int32_t) { return QZPC_PENDING("bppMainEnableActionOverlay"); }
int32_t bppMainDisableActionOverlay(int32_t) { return QZPC_PENDING("bppMainDisableActionOverlay"); }
