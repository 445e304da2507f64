// Carry-over import: two script commands run the task "HikitugiDataProc", which loads a save
// through the memory-card flow in import mode and copies the hero's points, 39 event flags and the
// compendium's Semblan ids into the current game.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Import work (12 bytes from the engine's zeroing allocation).
struct HmallocImportWork {
  uint32_t state;
  int32_t result;      // 1 success, -1 nothing loaded
  GuestAddress card;   // the memory-card operation task
};
static_assert(sizeof(HmallocImportWork) == 12);

// Import words of the kernel globals block.
constexpr GuestAddress kHmallocImportModeWord = 0x7CE00C;  // 1 while the import runs
constexpr uint32_t kHmallocImportHeroSize = 80;
constexpr uint32_t kHmallocImportCompendiumSize = 0x3400;  // 256 records of 52 bytes
constexpr uint32_t kHmallocImportFlagsSize = 704;
constexpr uint32_t kHmallocImportChunk24Size = 44;
constexpr int32_t kHmallocCarriedFlagCount = 39;
extern const int32_t kHmallocCarriedFlags[kHmallocCarriedFlagCount];

GuestAddress hmallocUpdateHikitugiDataProcTask(KwlnTask* task);
void hmallocDestroyHikitugiDataProcTask(KwlnTask* task);
void hmallocApplyCarryOverImport();
void hmallocReleaseImportResources();
// Script commands: start the import (done at once) and wait for its end (integer return value 1
// when a save was loaded and applied, 0 when none was).
int32_t hmallocCmdStartCarryOverImport();
int32_t hmallocCmdPollCarryOverImport();
// The import task between the start and the end of an import, else 0.
GuestAddress hmallocImportTask();
