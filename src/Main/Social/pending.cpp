// Trap bodies of the card game, which is not built yet.
#include "Main/Social/card_game.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Main/Social/bi_main.h"

void* biMainInit(void*) {
  QZPC_PENDING("biMainInit");
  return nullptr;
}
void biMainShutdown() { QZPC_PENDING("biMainShutdown"); }
void* biMainAllocSlot() {
  QZPC_PENDING("biMainAllocSlot");
  return nullptr;
}
int32_t func_00242a60() { return QZPC_PENDING("func_00242a60"); }
void func_00242320(void*, uint32_t) { QZPC_PENDING("func_00242320"); }
void biSlotSetUnit(void*, int32_t) { QZPC_PENDING("biSlotSetUnit"); }
void func_00242600(void*, int32_t) { QZPC_PENDING("func_00242600"); }
void func_00242720(void*, int32_t) { QZPC_PENDING("func_00242720"); }
void func_00242a30(void*) { QZPC_PENDING("func_00242a30"); }
void func_00242c20(void*, int32_t, int32_t) { QZPC_PENDING("func_00242c20"); }
void func_00242540(void*) { QZPC_PENDING("func_00242540"); }
int32_t func_00242ae0(int32_t) { return QZPC_PENDING("func_00242ae0"); }
int32_t func_00242b80(int32_t, float*) { return QZPC_PENDING("func_00242b80"); }
void biMainUpdate() { QZPC_PENDING("biMainUpdate"); }
void biMainDraw() { QZPC_PENDING("biMainDraw"); }

#include "Main/Social/gc_model.h"

void pscBuildModelMatrix(SgMatrix*, PscModel*) { QZPC_PENDING("pscBuildModelMatrix"); }

#include "Main/Social/gc_pose.h"
#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_res.h"

void sflCardSetNodePos(int32_t, float*) { QZPC_PENDING("sflCardSetNodePos"); }
SflCardNode* sflCardFindNodeById(int32_t) {
  QZPC_PENDING("sflCardFindNodeById");
  return nullptr;
}
void sflCardApplyGlobalAlpha(float, SflCardNode*) { QZPC_PENDING("sflCardApplyGlobalAlpha"); }
SgRaster* sflResGetBaseRaster(int32_t) {
  QZPC_PENDING("sflResGetBaseRaster");
  return nullptr;
}
SgRaster* sflResGetGroundRaster(int32_t) {
  QZPC_PENDING("sflResGetGroundRaster");
  return nullptr;
}
void gcPoseProjectToScreen(float*, const float*) { QZPC_PENDING("gcPoseProjectToScreen"); }
void gcResInit(void*) { QZPC_PENDING("gcResInit"); }
void sflResInit(void*) { QZPC_PENDING("sflResInit"); }
void sflGroundInit(void*) { QZPC_PENDING("sflGroundInit"); }
