// Trap bodies of the game kernel, which is not built yet.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

// Called by the game kernel's start-up and frame loop.
#include "Kernel/h_pad.h"

void H_Pad_Init() { qzpc_trap("H_Pad_Init (no body yet)", 0x103000, __builtin_return_address(0)); }
QZ_NATIVE(0x103000, H_Pad_Init, "v");
void H_Pad_Update() { qzpc_trap("H_Pad_Update (no body yet)", 0x103580, __builtin_return_address(0)); }
QZ_NATIVE(0x103580, H_Pad_Update, "v");

#include "Kernel/h_memcard.h"

void H_Memcard_Init() { QZPC_PENDING("H_Memcard_Init"); }

#include "Kernel/h_cdvd.h"

void H_Cdvd_Init() { qzpc_trap("H_Cdvd_Init (no body yet)", 0x100800, __builtin_return_address(0)); }
QZ_NATIVE(0x100800, H_Cdvd_Init, "v");
void H_Cdvd_Read() { qzpc_trap("H_Cdvd_Read (no body yet)", 0x100980, __builtin_return_address(0)); }
QZ_NATIVE(0x100980, H_Cdvd_Read, "v");
void H_Cdvd_InitFileSystems() { qzpc_trap("H_Cdvd_InitFileSystems (no body yet)", 0x101C70, __builtin_return_address(0)); }
QZ_NATIVE(0x101C70, H_Cdvd_InitFileSystems, "v");

#include "Kernel/h_snd.h"

int func_0010cac0() { return qzpc_trap("func_0010cac0 (no body yet)", 0x10CAC0, __builtin_return_address(0)); }
QZ_NATIVE(0x10CAC0, func_0010cac0, "i");
void H_Snd_Init() { QZPC_PENDING("H_Snd_Init"); }
int H_Snd_IsBankSlotReady(int32_t) { return QZPC_PENDING("H_Snd_IsBankSlotReady"); }
void H_Snd_LoadBankFile(int32_t, int32_t) { QZPC_PENDING("H_Snd_LoadBankFile"); }
void H_Snd_StopBgm() { QZPC_PENDING("H_Snd_StopBgm"); }
void H_Snd_Update() { QZPC_PENDING("H_Snd_Update"); }
void H_SndCom_UpdateBankSlots() { QZPC_PENDING("H_SndCom_UpdateBankSlots"); }

#include "Kernel/hsfd_async.h"

void hsfdAsyncInit() { QZPC_PENDING("hsfdAsyncInit"); }
void hsfdAsyncStepQueue() { QZPC_PENDING("hsfdAsyncStepQueue"); }
void hsfdAsyncSuspendWorker() { QZPC_PENDING("hsfdAsyncSuspendWorker"); }
void hsfdAsyncResumeWorker() { QZPC_PENDING("hsfdAsyncResumeWorker"); }

#include "Kernel/tmx_image.h"

void* tmxImageReadCallback(const char*) {
  QZPC_PENDING("tmxImageReadCallback");
  return nullptr;
}
void* tmxImageWriteCallback(void*, const char*) {
  QZPC_PENDING("tmxImageWriteCallback");
  return nullptr;
}

#include "Kernel/h_fade.h"

void H_Fade_ReadPak() { qzpc_trap("H_Fade_ReadPak (no body yet)", 0x107020, __builtin_return_address(0)); }
QZ_NATIVE(0x107020, H_Fade_ReadPak, "v");
void H_Fade_Main() { qzpc_trap("H_Fade_Main (no body yet)", 0x107060, __builtin_return_address(0)); }
QZ_NATIVE(0x107060, H_Fade_Main, "v");

#include "Kernel/h_dbprt.h"

void H_Dbprt_Init(void*) { qzpc_trap("H_Dbprt_Init (no body yet)", 0x1042E0, __builtin_return_address(0)); }
QZ_NATIVE(0x1042E0, H_Dbprt_Init, "vp");
void H_Dbprt_Main() { qzpc_trap("H_Dbprt_Main (no body yet)", 0x104420, __builtin_return_address(0)); }
QZ_NATIVE(0x104420, H_Dbprt_Main, "v");
void H_Dbprt_Flush() { qzpc_trap("H_Dbprt_Flush (no body yet)", 0x1043B0, __builtin_return_address(0)); }
QZ_NATIVE(0x1043B0, H_Dbprt_Flush, "v");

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
