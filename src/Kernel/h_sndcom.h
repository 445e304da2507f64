// The sound-command layer: six bank slots that load sound-effect banks (.hd and .sq into IOP
// memory, .bd into a fixed sound-memory region) from the disc or from memory, and sixteen cue
// channels that play sequences of a slot's bank on the emulated sound driver.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr uint16_t kSndComNew = 0, kSndComIdle = 1, kSndComHdRequest = 2, kSndComHdLoading = 3,
                   kSndComBdRequest = 4, kSndComBdLoading = 5, kSndComSqRequest = 6, kSndComSqLoading = 7,
                   kSndComMemory = 8;

struct HSndComBankSlot {
  uint16_t state;  // kSndCom*
  uint16_t pad0;
  GuestAddress request;  // the pending HCdvdRequest, 0 when none
  int16_t row;           // row of the bank path table; kSndComMemoryRow for a bank from memory
  uint16_t number;
  int32_t bank, instance, sequence;
  uint32_t ready;  // 1 while a bank is registered
  uint32_t hdIop, hdSize;
  uint32_t spu, bdSize;
  uint32_t sqIop, sqSize;
  GuestAddress hdSource, bdSource, sqSource;
  int32_t player;
};
static_assert(sizeof(HSndComBankSlot) == 68 && offsetof(HSndComBankSlot, spu) == 36 &&
              offsetof(HSndComBankSlot, player) == 64);

struct HSndComCue {
  uint32_t active;
  uint16_t slot;
  uint16_t pad;
  int32_t voice;
};
static_assert(sizeof(HSndComCue) == 12);

constexpr int kSndComSlots = 6;
constexpr int kSndComCues = 16;
constexpr int16_t kSndComMemoryRow = 999;
constexpr GuestAddress kSndComStaging = 0x823650;  // 65,536 bytes: a disc .hd is staged here
constexpr uint32_t kSndComStagingSize = 0x10000;
constexpr GuestAddress kSndComCueRecords = 0x833650;
constexpr GuestAddress kSndComSlotRecords = 0x833710;
constexpr GuestAddress kSndComHeapTable = 0x8338B0;
constexpr int32_t kSndComHeapEntries = 32;
// The bank path table of the executable's data: rows of {.hd, .bd, .sq} game-path addresses.
constexpr GuestAddress kSndBankPaths = 0x5D53A0;
constexpr int kSndBankRows = 3;
constexpr uint32_t kSndComDiscBounce = 4096, kSndComMemoryBounce = 65536;
constexpr uint32_t kSndComRegionSizes[kSndComSlots] = {0x96000, 0xAF000, 0x19000, 0x19000, 0x19000, 0x19000};

inline HSndComBankSlot* hsndcom_slot(int slot) {
  return qz_guest_ptr<HSndComBankSlot>(kSndComSlotRecords + static_cast<GuestAddress>(slot) * sizeof(HSndComBankSlot));
}
inline HSndComCue* hsndcom_cue(int cue) {
  return qz_guest_ptr<HSndComCue>(kSndComCueRecords + static_cast<GuestAddress>(cue) * sizeof(HSndComCue));
}

// Start-up of the layer (before H_Snd_Init).
void func_0010cac0();
void H_SndCom_UpdateBankSlots();
void H_SndCom_RequestBankFile(int32_t slot, int32_t row);
void H_SndCom_RequestBankMemory(int32_t slot, int32_t row, GuestAddress hd, uint32_t hdSize, GuestAddress bd,
                                uint32_t bdSize, GuestAddress sq, uint32_t sqSize);
void H_SndCom_ReleaseBankSlot(int32_t slot);
int32_t H_SndCom_IsBankSlotReady(int32_t slot);
void H_SndCom_PlayCue(int32_t slot, int32_t cue, int32_t set, int32_t number);
void H_SndCom_StopCue(int32_t slot, int32_t cue);
int32_t H_SndCom_TransferToIop(uint32_t destination, GuestAddress source, int32_t size);
