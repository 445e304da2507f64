// Boot data-set set-up: tasks that load the tables of the main story ("HONPEN") or the epilogue
// scenario ("GOJITUDAN") by running three loader tasks one after another, and the developer
// choice task that picks the data set with the pad.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Set-up work and choice work (12 bytes each from the engine's zeroing allocation).
struct HmallocSetupWork {
  uint32_t state;
  uint32_t step;       // index of the running loader
  GuestAddress loader;  // the running loader task
};
struct HmallocChoiceWork {
  uint32_t state;
  uint32_t choice;      // 0 main story, 1 epilogue
  GuestAddress setup;   // the set-up task it started
};
static_assert(sizeof(HmallocSetupWork) == 12 && sizeof(HmallocChoiceWork) == 12);

// The set-up tasks "HonpenFileSetup" (scenario mode 0) and "GojitudanFileSetup" (mode 1), or null.
KwlnTask* hmallocCreateHonpenFileSetupTask();
KwlnTask* hmallocCreateGojitudanFileSetupTask();
GuestAddress hmallocUpdateHonpenFileSetupTask(KwlnTask* task);
GuestAddress hmallocUpdateGojitudanFileSetupTask(KwlnTask* task);
void hmallocDestroyHonpenFileSetupTask(KwlnTask* task);
void hmallocDestroyGojitudanFileSetupTask(KwlnTask* task);
// The "ChoiceDataFileSetup" task, or null.
KwlnTask* hmallocCreateChoiceDataFileSetupTask();
GuestAddress hmallocUpdateChoiceDataFileSetupTask(KwlnTask* task);
void hmallocDestroyChoiceDataFileSetupTask(KwlnTask* task);

// The loader lists of the two set-ups (creators called with the set-up task, ended by null);
// tests put recording fakes in their place. Null: the real lists.
using HmallocLoaderCreator = KwlnTask* (*)(KwlnTask*);
void hmallocUseLoaders(const HmallocLoaderCreator* honpen, const HmallocLoaderCreator* gojitudan);

// The tasks that read the item table file of the main story ("HonpenItemTblDataRead") or of
// the epilogue with its sequence table ("GojitudanItemTblDataRead") and parse them; null when
// no work block can be had.
KwlnTask* hmallocCreateHonpenItemTblDataReadTask(KwlnTask* parent);
KwlnTask* hmallocCreateGojitudanItemTblDataReadTask(KwlnTask* parent);
// The epilogue's sequence table: 4,096 bytes below the item table.
constexpr uint32_t kHmallocSeqTable = 0x83AB30;
constexpr uint32_t kHmallocSeqTableBytes = 4096;
