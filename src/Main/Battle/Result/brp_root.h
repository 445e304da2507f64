// The growth root: the tasks "semblan grow" and "semblan grow draw" that host the Semblan growth
// sequence outside the battle result. Semblan fusion creates them when fusion experience is fed
// to a Semblan, binds its growth message data and icon sets, opens the growth panel, starts the
// sequence each time the Semblan can level up, polls it and shuts everything down at the end.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Result/br_lvpnl.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/Battle/Result/brp_param.h"
#include "Main/OpEd/brp_semblan.h"
#include "Main/OpEd/brp_seq.h"

struct KwlnTask;

// Root flags bits.
constexpr uint32_t kBrpRootRunning = 0x1, kBrpRootLevelUpPending = 0x2;
constexpr uint32_t kBrpRootBasePriority = 10, kBrpRootDrawPriority = 6315;
constexpr uint32_t kBrpRootAllocHint = 0x40000;
// The kind word of the fusion's growth resource record.
constexpr uint32_t kBrpGrowResourceKind = 3;

// The console keeps a slot for each module's record; the padding fields fill the slots to their
// console sizes.
struct BrpGrowWork {
  BrpSeqWork seq;
  BrResWork res;
  uint8_t pad0[80 - sizeof(BrResWork)];
  BrLvpnlWork lvpnl;
  uint8_t pad1[1568 - sizeof(BrLvpnlWork)];
  BrpSemblanPreviewWork preview;
  BrpParamWork param;
  uint32_t flags;
  GuestAddress growTask;
  GuestAddress drawTask;
  uint32_t pad2;
};
static_assert(offsetof(BrpGrowWork, res) == 528 && offsetof(BrpGrowWork, lvpnl) == 608 &&
              offsetof(BrpGrowWork, preview) == 2176 && offsetof(BrpGrowWork, param) == 2192 &&
              offsetof(BrpGrowWork, flags) == 17664 && sizeof(BrpGrowWork) == 17680);

// The growth data record that fusion binds (offsets count from the record's start).
struct BrpGrowResource {
  uint32_t word0;
  uint32_t kind;  // 3
  uint32_t messageOffset;
  uint32_t messageSize;
  uint32_t icons0Offset;
  uint32_t word5;
  uint32_t icons1Offset;
};
static_assert(sizeof(BrpGrowResource) == 28);

// The fusion's start record: the sequence's start argument and the status panel after it.
struct BrpGrowStartArgs {
  BrpSeqStartArgs seq;
  GuestAddress statusPanel;  // not read
};

void brpCreateSemblanGrowTasks();
void func_002757e0(const BrpGrowResource* resource);
void func_002758e0(KwlnTask* statusPanel, int32_t semblanId);
void func_002755d0(const BrpSeqStartArgs* args);
int32_t func_00275670();  // 1 while the sequence runs
void func_00275520();
GuestAddress brpRootUpdateSemblanGrowTask(KwlnTask* task);
GuestAddress brpRootUpdateSemblanGrowDrawTask(KwlnTask* task);
// The bound record, null when none.
BrpGrowWork* brpRootGetWork();
