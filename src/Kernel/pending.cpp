// Trap bodies of the game kernel, which is not built yet.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Kernel/new_game.h"

void kwlnInitGameData() { QZPC_PENDING("kwlnInitGameData"); }

#include "Kernel/admini.h"

KwlnTask* adminiCreateTask() {
  QZPC_PENDING("adminiCreateTask");
  return nullptr;
}
void adminiForcePassedCheck() { QZPC_PENDING("adminiForcePassedCheck"); }
void adminiChangeSeq(int32_t, const void*, int32_t, int32_t) { QZPC_PENDING("adminiChangeSeq"); }
int32_t adminiGetNowSeqId() { return QZPC_PENDING("adminiGetNowSeqId"); }
int32_t adminiGetNextSeqId() { return QZPC_PENDING("adminiGetNextSeqId"); }

#include "Kernel/h_sfdply.h"


#include "Kernel/gm_root.h"

KwlnTask* gmRootCreateTask(KwlnTask*) {
  QZPC_PENDING("gmRootCreateTask");
  return nullptr;
}

#include "Kernel/hmalloc_setup.h"

KwlnTask* hmallocCreateChoiceDataFileSetupTask() {
  QZPC_PENDING("hmallocCreateChoiceDataFileSetupTask");
  return nullptr;
}

#include "Kernel/admini.h"

