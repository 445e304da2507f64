// Boot data-set set-up tasks.
#pragma once
#include <cstdint>

struct KwlnTask;

// The "ChoiceDataFileSetup" task, or null.
KwlnTask* hmallocCreateChoiceDataFileSetupTask();

// The tasks that read the item table file of the main story ("HonpenItemTblDataRead") or of
// the epilogue with its sequence table ("GojitudanItemTblDataRead") and parse them; null when
// no work block can be had.
KwlnTask* hmallocCreateHonpenItemTblDataReadTask(KwlnTask* parent);
KwlnTask* hmallocCreateGojitudanItemTblDataReadTask(KwlnTask* parent);
// The epilogue's sequence table: 4,096 bytes below the item table.
constexpr uint32_t kHmallocSeqTable = 0x83AB30;
constexpr uint32_t kHmallocSeqTableBytes = 4096;
