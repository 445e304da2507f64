// Trap bodies of the game kernel, which is not built yet.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Kernel/h_memcard.h"

void H_Memcard_Init() { QZPC_PENDING("H_Memcard_Init"); }

#include "Kernel/hsfd_async.h"

void hsfdAsyncInit() { QZPC_PENDING("hsfdAsyncInit"); }
void hsfdAsyncStepQueue() { QZPC_PENDING("hsfdAsyncStepQueue"); }
void hsfdAsyncSuspendWorker() { QZPC_PENDING("hsfdAsyncSuspendWorker"); }
void hsfdAsyncResumeWorker() { QZPC_PENDING("hsfdAsyncResumeWorker"); }
GuestAddress hsfdAsyncRequest(int32_t, const char*, const char*, int32_t) {
  return QZPC_PENDING("hsfdAsyncRequest");
}
GuestAddress hsfdAsyncTakeResult(GuestAddress, int32_t*, int32_t) { return QZPC_PENDING("hsfdAsyncTakeResult"); }

#include "Kernel/tmx_image.h"

void* tmxImageReadCallback(const char*) {
  QZPC_PENDING("tmxImageReadCallback");
  return nullptr;
}
void* tmxImageWriteCallback(void*, const char*) {
  QZPC_PENDING("tmxImageWriteCallback");
  return nullptr;
}

#include "Kernel/new_game.h"

void kwlnInitGameData() { QZPC_PENDING("kwlnInitGameData"); }

#include "Kernel/admini.h"

KwlnTask* adminiCreateTask() {
  QZPC_PENDING("adminiCreateTask");
  return nullptr;
}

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

int32_t adminiGetNowSeqId() { return QZPC_PENDING("adminiGetNowSeqId"); }
