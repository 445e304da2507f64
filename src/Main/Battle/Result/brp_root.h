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

// Calls of the growth root into the modules it hosts; tests put recording stand-ins in their place.
struct BrpRootCalls {
  // The growth sequence.
  void (*seq_init)(BrpSeqWork* record);
  void (*seq_shutdown)();
  void (*seq_start)(const BrpSeqStartArgs* args);
  void (*seq_level_up_message)();
  void (*seq_update)();
  int32_t (*seq_running)();
  int32_t (*seq_waits_preview)();  // func_00275370
  // The result resources.
  void (*res_init)(BrResWork* record);
  void (*res_update)();
  void (*res_shutdown)();
  void (*res_messages)(const void* data, uint32_t size);  // brRes00234710
  void (*res_icons)(int32_t n, const void* image);        // brRes00234690
  // The level panel.
  void (*lvpnl_init)(BrLvpnlWork* record);
  void (*lvpnl_update)();
  void (*lvpnl_draw)();
  void (*lvpnl_set_up)();    // func_00275a90
  void (*lvpnl_shutdown)();  // func_00275a80
  // The Semblan preview.
  void (*preview_init)(BrpSemblanPreviewWork* record);
  void (*preview_update)();
  void (*preview_shutdown)();
  void (*preview_open)(KwlnTask* panel, uint32_t semblanId);
  void (*preview_card_on)();   // func_00276ba0
  void (*preview_card_off)();  // func_00276c30
  // The growth panel.
  void (*param_init)(BrpParamWork* record);  // func_00276d10
  void (*param_update)();
  void (*param_draw)();
  void (*param_shutdown)();
  void (*param_build)();    // func_00276d90
  void (*param_release)();  // func_00277070
  void (*param_skill)(int32_t skill);       // func_002791b0
  void (*param_next_skill)(int32_t skill);  // func_00279330
  void (*param_next_level)(int32_t level);  // brpParamSetUnlockedSkillLevel
  void (*param_markers)(int32_t count);     // brpParamSetUnlockedSkillIndex
  void (*param_stat_number)(int32_t stat, int32_t value);
  void (*param_stat_value)(int32_t stat, int32_t value);
  void (*param_stat_gain)(int32_t stat, int32_t value);
  // Sound.
  int32_t (*play_file)(int32_t channel, const char* path);  // H_Snd_PlayFile
};
const BrpRootCalls& brp_root_default_calls();
void brpRootUseCalls(const BrpRootCalls* calls);  // null: the program's own
