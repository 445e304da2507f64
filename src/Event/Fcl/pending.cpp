// Trap bodies of the facilities, which are not built yet.
#include "Event/Fcl/fcl.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Event/Fcl/fcl_combine.h"

#include "platform/runtime/trap.h"

#include "Event/Fcl/fcl_shop.h"

#include "platform/runtime/trap.h"

int32_t fclShopRequestWantsEnemyDefeat(int32_t, int32_t) { return QZPC_PENDING("fclShopRequestWantsEnemyDefeat"); }
int32_t FUN_00403740(int32_t) { return QZPC_PENDING("FUN_00403740"); }
int32_t FUN_00403130(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return QZPC_PENDING("FUN_00403130");
}
int32_t FUN_00403220(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return QZPC_PENDING("FUN_00403220");
}
void* fclShopCreateBuyList(int32_t, int32_t) {
  QZPC_PENDING("fclShopCreateBuyList");
  return nullptr;
}
void FUN_003eff00(int32_t, DatStockSnapshot*) { QZPC_PENDING("FUN_003eff00"); }

#include "Event/Fcl/ps_status.h"

KwlnTask* psStatusStart(KwlnTask*, int32_t, int16_t, int16_t) {
  QZPC_PENDING("psStatusStart");
  return nullptr;
}
void psStatusSetPreview(KwlnTask*, const DatSemblan*, const void*) { QZPC_PENDING("psStatusSetPreview"); }
void psStatusSetSemblanTint(KwlnTask*, int32_t) { QZPC_PENDING("psStatusSetSemblanTint"); }
void psStatusSetStateON(KwlnTask*, uint32_t) { QZPC_PENDING("psStatusSetStateON"); }
void psStatusSetLabelMode(KwlnTask*, int32_t) { QZPC_PENDING("psStatusSetLabelMode"); }
int32_t psStatusIsLoaded(KwlnTask*) { return QZPC_PENDING("psStatusIsLoaded"); }
void psStatusSetPreviewSemblan(KwlnTask*, const DatSemblan*) { QZPC_PENDING("psStatusSetPreviewSemblan"); }
void psStatusSetStateOFF(KwlnTask*, uint32_t) { QZPC_PENDING("psStatusSetStateOFF"); }

#include "Event/Fcl/ps_model.h"

KwlnTask* psModelCreateTask(KwlnTask*, int32_t) {
  QZPC_PENDING("psModelCreateTask");
  return nullptr;
}
void psModelSetSemblan(KwlnTask*, int32_t) { QZPC_PENDING("psModelSetSemblan"); }
int32_t func_003cdc80(KwlnTask*) { return QZPC_PENDING("func_003cdc80"); }
void FUN_003cde00(KwlnTask*, int32_t) { QZPC_PENDING("FUN_003cde00"); }


// The shop's screens, rules and catalogue that follow the shop sequence.
GuestAddress fclShopRootNodeReopen(FclShopContext*) { return static_cast<GuestAddress>(QZPC_PENDING("fclShopRootNodeReopen")); }
void fclShopPlayScreenPanel(FclShopContext*, int32_t, int32_t) { QZPC_PENDING("fclShopPlayScreenPanel"); }
void fclShopDrawScreenPanel(GuestAddress, GuestAddress, GuestAddress) { QZPC_PENDING("fclShopDrawScreenPanel"); }
int32_t fclShopHasSale(int32_t) { return QZPC_PENDING("fclShopHasSale"); }
int32_t fclShopCheckDelivery(uint8_t*) { return QZPC_PENDING("fclShopCheckDelivery"); }
int32_t fclShopGetChatterMessage() { return QZPC_PENDING("fclShopGetChatterMessage"); }
int32_t fclShopHasLinkRankUp(int32_t) { return QZPC_PENDING("fclShopHasLinkRankUp"); }
int32_t fclShopAddLinkPoints(int32_t, int32_t) { return QZPC_PENDING("fclShopAddLinkPoints"); }
int32_t fclShopIsSkillFlagNew(int32_t) { return QZPC_PENDING("fclShopIsSkillFlagNew"); }
int32_t fclShopSetSkillFlag(int32_t) { return QZPC_PENDING("fclShopSetSkillFlag"); }
void fclShopRequestBgCue(FclShopContext*, int32_t) { QZPC_PENDING("fclShopRequestBgCue"); }
int32_t fclShopIsBgCueRunning() { return QZPC_PENDING("fclShopIsBgCueRunning"); }
int32_t fclShopHasExpiredRequest() { return QZPC_PENDING("fclShopHasExpiredRequest"); }
int32_t fclShopRemoveExpiredRequests() { return QZPC_PENDING("fclShopRemoveExpiredRequests"); }
int32_t fclShopRequestRequirementMet(int32_t) { return QZPC_PENDING("fclShopRequestRequirementMet"); }
int32_t fclShopRequestConsumeRequirement(int32_t, int32_t) { return QZPC_PENDING("fclShopRequestConsumeRequirement"); }
int32_t fclShopRequestGiveReward(int32_t, int32_t) { return QZPC_PENDING("fclShopRequestGiveReward"); }
void fclShopCompleteRequest(int32_t) { QZPC_PENDING("fclShopCompleteRequest"); }
int32_t fclShopHasOtherReadyRequest(const int16_t*, int32_t) { return QZPC_PENDING("fclShopHasOtherReadyRequest"); }
int32_t fclShopPrepareHandInMessage(int32_t) { return QZPC_PENDING("fclShopPrepareHandInMessage"); }
int32_t fclShopPrepareRewardMessage(int32_t) { return QZPC_PENDING("fclShopPrepareRewardMessage"); }
uint32_t fclShopGetRequestRewardMoney(int32_t) { return static_cast<uint32_t>(QZPC_PENDING("fclShopGetRequestRewardMoney")); }
#include "Event/Fcl/fcl_core.h"

// The row of sFclShopEntries (the catalogue index table).
GuestAddress fclShopEntriesRow(int32_t) { return static_cast<GuestAddress>(QZPC_PENDING("fclShopEntriesRow")); }
GuestAddress fclShopPickLine(GuestAddress, int32_t) { return static_cast<GuestAddress>(QZPC_PENDING("fclShopPickLine")); }
GuestAddress fclShopGetTier(GuestAddress, int32_t) { return static_cast<GuestAddress>(QZPC_PENDING("fclShopGetTier")); }

int32_t fclCombineSpreadNodeInit(void*, void*) { return QZPC_PENDING("fclCombineSpreadNodeInit"); }
int32_t fclCombineSpreadNodeDestroy(void*, void*) { return QZPC_PENDING("fclCombineSpreadNodeDestroy"); }
void* fclCombineSpreadNodeUpdate(void*, void*) {
  QZPC_PENDING("fclCombineSpreadNodeUpdate");
  return nullptr;
}
int32_t fclCombineSpreadNodeDraw(void*, void*) { return QZPC_PENDING("fclCombineSpreadNodeDraw"); }
QZ_NATIVE(0x3D3CA0, fclCombineSpreadNodeInit, "ipp");
QZ_NATIVE(0x3D3CD0, fclCombineSpreadNodeDestroy, "ipp");
QZ_NATIVE(0x3D3D20, fclCombineSpreadNodeUpdate, "ppp");
QZ_NATIVE(0x3D4C80, fclCombineSpreadNodeDraw, "ipp");

int32_t fclCombineHelpNodeInit(void*, void*) { return QZPC_PENDING("fclCombineHelpNodeInit"); }
int32_t fclCombineHelpNodeDestroy(void*, void*) { return QZPC_PENDING("fclCombineHelpNodeDestroy"); }
void* fclCombineHelpNodeUpdate(void*, void*) {
  QZPC_PENDING("fclCombineHelpNodeUpdate");
  return nullptr;
}
int32_t fclCombineHelpNodeDraw(void*, void*) { return QZPC_PENDING("fclCombineHelpNodeDraw"); }
QZ_NATIVE(0x3D4F30, fclCombineHelpNodeInit, "ipp");
QZ_NATIVE(0x3D4F90, fclCombineHelpNodeDestroy, "ipp");
QZ_NATIVE(0x3D4FF0, fclCombineHelpNodeUpdate, "ppp");
QZ_NATIVE(0x3D53E0, fclCombineHelpNodeDraw, "ipp");

// The shops' static tables of sprite-pack descriptions and background layouts (16-byte rows by
// facility type).
GuestAddress fclShopSpritePackFilesRow(int32_t) {
  return static_cast<GuestAddress>(QZPC_PENDING("sFclShopSpritePackFiles"));
}
GuestAddress fclShopBgLayoutsRow(int32_t) { return static_cast<GuestAddress>(QZPC_PENDING("sFclShopBgLayouts")); }
