// Trap bodies of the battle panels' parts not built yet.
#include "Main/Battle/Panel/baus_main.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void bausInit(void*) { QZPC_PENDING("bausInit"); }
void bausShutdown() { QZPC_PENDING("bausShutdown"); }
void func_00208b30() { QZPC_PENDING("func_00208b30"); }
void func_002094f0() { QZPC_PENDING("func_002094f0"); }
void func_00209540() { QZPC_PENDING("func_00209540"); }
void func_002095a0() { QZPC_PENDING("func_002095a0"); }

#include "Main/Battle/Panel/op_title.h"

void opTitleInit(void*) { QZPC_PENDING("opTitleInit"); }
void opTitleShutdown() { QZPC_PENDING("opTitleShutdown"); }
void opTitle002692d0() { QZPC_PENDING("opTitle002692d0"); }
void opTitle002694b0() { QZPC_PENDING("opTitle002694b0"); }
void opTitle00269550() { QZPC_PENDING("opTitle00269550"); }
void opTitle002695b0() { QZPC_PENDING("opTitle002695b0"); }
uint32_t opTitleIsReady() {
  QZPC_PENDING("opTitleIsReady");
  return 0;
}
void opTitleUpdate() { QZPC_PENDING("opTitleUpdate"); }
void opTitleDraw() { QZPC_PENDING("opTitleDraw"); }
OpTitleMesh* opTitleCreateMesh(int32_t, int32_t, int32_t) {
  QZPC_PENDING("opTitleCreateMesh");
  return nullptr;
}
int32_t opTitleFreeMesh(OpTitleMesh*) {
  QZPC_PENDING("opTitleFreeMesh");
  return 0;
}
int32_t opTitleDrawMesh(OpTitleMesh*) {
  QZPC_PENDING("opTitleDrawMesh");
  return 0;
}
int32_t opTitle00269a10(OpTitleMesh*, OpTitleMeshVertexFn*) {
  QZPC_PENDING("opTitle00269a10");
  return 0;
}
