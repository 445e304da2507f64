// Trap bodies of the game kernel, which is not built yet.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Kernel/h_memcard.h"

void H_Memcard_Init() { QZPC_PENDING("H_Memcard_Init"); }

#include "Kernel/h_snd.h"

int func_0010cac0() { return qzpc_trap("func_0010cac0 (no body yet)", 0x10CAC0, __builtin_return_address(0)); }
QZ_NATIVE(0x10CAC0, func_0010cac0, "i");
void H_Snd_Init() { QZPC_PENDING("H_Snd_Init"); }
int H_Snd_IsBankSlotReady(int32_t) { return QZPC_PENDING("H_Snd_IsBankSlotReady"); }
void H_Snd_LoadBankFile(int32_t, int32_t) { QZPC_PENDING("H_Snd_LoadBankFile"); }
void H_Snd_StopBgm() { QZPC_PENDING("H_Snd_StopBgm"); }
void H_Snd_Update() { QZPC_PENDING("H_Snd_Update"); }
void H_SndCom_UpdateBankSlots() { QZPC_PENDING("H_SndCom_UpdateBankSlots"); }

#include "Kernel/new_game.h"

void kwlnInitGameData() { QZPC_PENDING("kwlnInitGameData"); }

#include "Kernel/admini.h"

KwlnTask* adminiCreateTask() {
  QZPC_PENDING("adminiCreateTask");
  return nullptr;
}
void adminiForcePassedCheck() { QZPC_PENDING("adminiForcePassedCheck"); }

#include "Kernel/h_sfdply.h"

void gsUploadRasterTiles(void*, GuestAddress, int32_t, int32_t) { QZPC_PENDING("gsUploadRasterTiles"); }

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
