// Trap bodies of the battle panels, which are not built yet.
#include "Main/Battle/Panel/bs_root.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void bsRootInit() { QZPC_PENDING("bsRootInit"); }
KwlnTask* bpRootCreateTasks(KwlnTask*) {
  QZPC_PENDING("bpRootCreateTasks");
  return nullptr;
}
void bpRootRequestRushSecondaryHide() { QZPC_PENDING("bpRootRequestRushSecondaryHide"); }

#include "Main/Battle/Panel/bp_tex.h"

BpTexSet* bpTex0021c9f0(const void*) {
  QZPC_PENDING("bpTex0021c9f0");
  return nullptr;
}
void func_0021cc20(BpTexSet*) { QZPC_PENDING("func_0021cc20"); }
SgRaster* bpTexCreateTmxRaster(const void*) {
  QZPC_PENDING("bpTexCreateTmxRaster");
  return nullptr;
}
void bpTexSetQuadRect(BpQuad*, const BpRect*) { QZPC_PENDING("bpTexSetQuadRect"); }
void bpTexSetQuadColor(BpQuad*, const uint8_t*) { QZPC_PENDING("bpTexSetQuadColor"); }
void func_0021eb80(BpQuad*, const float*) { QZPC_PENDING("func_0021eb80"); }
