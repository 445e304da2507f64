// The sound service.
#pragma once
#include <cstdint>

// Start-up step before H_Snd_Init.
int func_0010cac0();
void H_Snd_Init();
// Not 0 when the slot's bank is loaded.
int H_Snd_IsBankSlotReady(int32_t slot);
void H_Snd_LoadBankFile(int32_t slot, int32_t bank);
void H_Snd_StopBgm();
// Per tick: the sound update and one step of the bank slots.
void H_Snd_Update();
void H_SndCom_UpdateBankSlots();
