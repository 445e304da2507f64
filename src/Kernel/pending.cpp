// Trap bodies of the game kernel, which is not built yet.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Kernel/h_memcard.h"

void H_Memcard_Init() { QZPC_PENDING("H_Memcard_Init"); }




#include "Kernel/h_sfdply.h"

void gsUploadRasterTiles(void*, GuestAddress, int32_t, int32_t) { QZPC_PENDING("gsUploadRasterTiles"); }

#include "Kernel/hmalloc_setup.h"

KwlnTask* hmallocCreateHonpenItemTblDataReadTask(KwlnTask*) {
  QZPC_PENDING("hmallocCreateHonpenItemTblDataReadTask");
  return nullptr;
}
KwlnTask* hmallocCreateGojitudanItemTblDataReadTask(KwlnTask*) {
  QZPC_PENDING("hmallocCreateGojitudanItemTblDataReadTask");
  return nullptr;
}


#include "Kernel/mc_proc.h"

KwlnTask* mcCreateProcTask(KwlnTask*, int32_t) {
  QZPC_PENDING("mcCreateProcTask");
  return nullptr;
}
