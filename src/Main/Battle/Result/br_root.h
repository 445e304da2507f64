// The battle result's root: the "battle result" task that a won battle hands its summary to. It
// runs the card minigame's hand-over when the battle granted it, computes and applies the
// experience, shows the result panels, runs the growth steps (character 6's Semblan's skills, the
// hero's level-up, the hero's Semblans' level-ups), adds the drops and reports that it has
// finished; the battle then destroys the task. The sub-modules' records live inside its work.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/br_hero.h"
#include "Main/Battle/Result/br_lvpnl.h"
#include "Main/Battle/Result/br_panel.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/OpEd/brp_seq.h"
#include "Main/Battle/Result/br_semblan.h"
#include "Main/Battle/Result/brp_param.h"
#include "Main/OpEd/brp_semblan.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct BtlResultRecord;  // the battle's result summary (Battle/btl_work.h)

// Work flags.
constexpr uint32_t kBrRootRunning = 0x1, kBrRootCardGame = 0x2, kBrRootChar6Skills = 0x4,
                   kBrRootHeroLevelUp = 0x8, kBrRootSemblanLevelUp = 0x20, kBrRootSkipUpdate = 0x40,
                   kBrRootFadeGate = 0x2000, kBrRootCardTaskAlive = 0x8000, kBrRootBackdrop = 0x10000,
                   kBrRootExpComputed = 0x20000, kBrRootCapacityGrew = 0x40000,
                   kBrRootLvpnlEntrance = 0x80000, kBrRootLvpnlSetUp = 0x100000,
                   kBrRootPanelsShown = 0x200000, kBrRootChar6Step = 0x400000;
// Some growth will be shown.
constexpr uint32_t kBrRootGrowthMask = kBrRootChar6Skills | kBrRootHeroLevelUp | kBrRootSemblanLevelUp;
// Archive bits (pending and loaded).
constexpr uint32_t kBrRootGroundArchive = 0x1, kBrRootBaseArchive = 0x2, kBrRootLevelArchive = 0x4;
// States.
constexpr int32_t kBrRootStart = 0, kBrRootGate = 1, kBrRootWaitBegin = 2, kBrRootCardRuns = 3,
                  kBrRootDropField = 4, kBrRootLvhRequest = 5, kBrRootCardEnd = 6, kBrRootConfirm = 7,
                  kBrRootHeroStep = 8, kBrRootChar6 = 9, kBrRootSemblanStep = 12, kBrRootFinished = 13;
// Last growth step.
constexpr int32_t kBrRootLastNone = 0, kBrRootLastChar6 = 1, kBrRootLastHero = 2, kBrRootLastSemblans = 3;
// Window owners.
constexpr int32_t kBrRootOwnerNone = 0, kBrRootOwnerFile0 = 1, kBrRootOwnerFile1 = 2, kBrRootOwnerGrowth = 3;

constexpr uint32_t kBrRootWorkBytes = 42912;
constexpr uint32_t kBrRootAllocHint = 0x40000;
constexpr int32_t kBrRootDrops = 3, kBrRootStockSlots = 12, kBrRootMembers = 4, kBrRootChar6Max = 8;

struct BrRootDrop {
  uint16_t item;
  uint16_t pad;
  int32_t count;
};

// The five words the card game reads.
struct BrRootHandOver {
  int32_t flagBit1;  // the summary's flags bit 1
  int32_t encounter;
  int32_t killed;
  int32_t topLevel;
  int32_t averageLevel;
};
static_assert(sizeof(BrRootHandOver) == 20);

struct BrRootWork {
  uint32_t flags;
  uint32_t pending;  // archive requests not loaded yet
  uint32_t loaded;
  int32_t state;
  int32_t heroStep;     // state 8
  int32_t semblanStep;  // state 12
  GuestAddress drawTasks[4];
  int32_t confirmStep;  // state 7
  int32_t char6Step;    // state 9
  int32_t windowOwner;
  GuestAddress cardTask;  // "shuffle root", 0 when none
  BrRootDrop drops[kBrRootDrops];
  int32_t dropCount;
  int32_t expTotal;
  int32_t expPerMember;
  int32_t heroLevelBefore;
  int32_t heroLevelAfter;
  int32_t semblanIndex;
  uint16_t semblanList[kBrRootStockSlots];  // hero Semblans that can level up
  int32_t semblanCount;
  uint16_t won[kBrRootStockSlots];  // Semblans won in the card game
  int32_t wonCount;
  uint16_t memberIds[kBrRootMembers];
  int32_t memberCount;
  int32_t survivingCount;
  int32_t partyCount;
  BrRootHandOver handOver;
  uint16_t char6Skills[kBrRootChar6Max];
  int32_t char6Count;
  int32_t char6Index;
  SemblanLevelUpRoll char6LevelUp;
  BrpSeqWork seqWork;
  BrResWork res;
  BrPanelWork panel;
  int32_t heroExp;  // the hero's adjusted experience
  int32_t averageLevel;
  int32_t encounter;
  int32_t rewardPercent;
  BrHeroWork hero;
  BrSemblanWork semblan;
  BrLvpnlWork lvpnl;
  BrpSemblanPreviewWork preview;
  BrpParamWork param;
  int32_t lastStep;
  BpQuad backdrop;
  int32_t waitCounter;  // state 9
};
static_assert(sizeof(BrRootWork) <= kBrRootWorkBytes);
static_assert(offsetof(BrRootWork, cardTask) == 52 && offsetof(BrRootWork, handOver) == 180 &&
              offsetof(BrRootWork, seqWork) == 264);

// The result global: the guest address of the running result's work record, 0 when none.
GuestAddress br_root_work_global();
void br_root_set_work_global(GuestAddress work);

// ---- The battle's calls ----
KwlnTask* brRootStartBattleResult(BtlResultRecord* summary);
void func_001f1b20(KwlnTask* resultTask);     // opens the fade-out gate
int32_t func_001f1b40(KwlnTask* resultTask);  // the gate is open
void brRootBeginResult(KwlnTask* resultTask);
int32_t func_001f1f40();  // 1: the field archives may be requested now
int32_t brRootIsResultActive(KwlnTask* resultTask);
void func_001f1c20(KwlnTask* resultTask);  // clears the global, destroys the task

// ---- The task ----
KwlnTask* brRootCreateBattleResultTask(BtlResultRecord* summary);
GuestAddress brRootUpdateBattleResultTask(KwlnTask* task);
void brRootDestroyBattleResultTask(KwlnTask* task);
GuestAddress brRootUpdateBattleResultDraw0Task(KwlnTask* task);
GuestAddress brRootUpdateBattleResultDraw1Task(KwlnTask* task);
GuestAddress brRootUpdateBattleResultDraw2Task(KwlnTask* task);
GuestAddress brRootUpdateBattleResultDraw3Task(KwlnTask* task);
void brRootShutdownSubsystems(KwlnTask* task);

// ---- Steps ----
void func_001f0d70(KwlnTask* task);     // the next growth step, or the end
void brRoot001f1e90(KwlnTask* task);    // starts character 6's skills
void func_001f0f40(KwlnTask* task);     // starts the hero's level-up
void func_001f1140(KwlnTask* task);     // starts the Semblans' level-ups
void brRootStartHeroLevelUp();
void func_001f10b0();                   // message 3
void func_001f10f0();                   // the hero level-up's fade-out
void func_001f0a60(KwlnTask* task);     // ends the card-game task
void func_001f1210();                   // the Semblan model and the window go
BrRootWork* brRoot001f1c50();           // the result work
void func_001f0ab0(KwlnTask* task);     // confirm step 0, state 7
int32_t func_001f30b0(KwlnTask* cardTask);  // the card game runs
bool func_001f30d0(KwlnTask* task);     // kwlnTaskDestroyWithHierarchy
void func_001f0fd0();                   // brHeroRelease

// ---- Experience and rewards ----
int32_t brRootInitFromBattleResult(KwlnTask* task, const BtlResultRecord* summary);
void brRootCalcExperienceReward(KwlnTask* task);
void brRootApplyHeroExperience(KwlnTask* task);
void func_001f1c90(KwlnTask* task);  // experience, then the result panels
void func_001f1aa0(KwlnTask* task);  // the card game's Semblans won and percentage
void func_001f0eb0(KwlnTask* task);  // character 6's skills into its Semblan
void brRootAddRewardItems(KwlnTask* task);
void brRootGetPartyIds(uint16_t* ids, int32_t* count);

// ---- The card-game hand-over (built later) ----
KwlnTask* brRootCreateShuffleRootTask(BrRootHandOver* block);
void func_001f30f0(KwlnTask* cardTask);  // the card camera

// The calls of the result into its sub-modules, the kernel's services, the card game and the
// experience formulas; tests put recording stand-ins in their place.
struct BrRootCalls {
  // Result resources.
  void (*res_init)(BrResWork* record);
  void (*res_update)();
  void (*res_shutdown)();
  void (*res_request_base)();
  void (*res_request_level)();
  void (*res_request_lvh)();
  uint32_t (*res_base_loading)();
  uint32_t (*res_level_loading)();
  uint32_t (*res_lvh_loading)();
  void* (*res_message_file)(int32_t n);
  // Result panels.
  void (*panel_init)(BrPanelWork* record);
  void (*panel_update)();
  void (*panel_draw)();
  void (*panel_shutdown)();
  void (*panel_set_up)(const BrResultPanelData* data);
  void (*panel_show)();
  void (*panel_hide)();
  uint32_t (*panel_busy)();
  // Hero panel.
  void (*hero_init)(BrHeroWork* record);
  void (*hero_update)();
  void (*hero_draw)();
  void (*hero_shutdown)();
  void (*hero_level_up)();
  void (*hero_release)();
  // Result Semblan model.
  void (*semblan_init)(BrSemblanWork* record);
  void (*semblan_shutdown)();
  void (*semblan_load)(int32_t id);
  void (*semblan_set)(int32_t id);
  KwlnTask* (*semblan_resource)();
  void (*semblan_destroy)();
  // Growth sequence.
  void (*seq_init)(BrpSeqWork* record);
  void (*seq_update)();
  void (*seq_shutdown)();
  void (*seq_start)(const BrpSeqStartArgs* args);
  void (*seq_level_up_message)();
  int32_t (*seq_running)();
  int32_t (*seq_waits_preview)();
  void (*seq_draw)();
  // Level-up panel.
  void (*lvpnl_init)(BrLvpnlWork* record);
  void (*lvpnl_update)();
  void (*lvpnl_draw)();
  void (*lvpnl_shutdown)();
  void (*lvpnl_set_up)();
  void (*lvpnl_entrance)();
  // Growth preview and parameter panel.
  void (*preview_init)(BrpSemblanPreviewWork* record);
  void (*preview_update)();
  void (*preview_shutdown)();
  void (*preview_open)(KwlnTask* panel, uint32_t id);
  void (*preview_show)();
  void (*param_init)(BrpParamWork* record);
  void (*param_update)();
  void (*param_draw)();
  void (*param_shutdown)();
  void (*param_build)();
  void (*param_reset)();
  // Fades, sound, message window, field archives.
  int32_t (*fade_out)();
  int32_t (*fade_in)();
  int32_t (*fade_done)();
  void (*fade_type)(int16_t type);
  void (*fade_duration)(int16_t frames);
  int32_t (*play_bgm)(int32_t id);
  int32_t (*play_file)(int32_t channel, const char* path);
  void (*cue)(int32_t set, int32_t slot, int32_t group, int32_t number);
  int32_t (*window_open)(void* file);
  int32_t (*window_message)(int32_t record);
  void (*window_value)(int32_t slot, int32_t kind, int32_t value);
  void (*window_string)(int32_t slot, const char* text);
  void (*window_update)(int32_t close);
  int32_t (*window_state)();
  int32_t (*window_close)(int32_t close);
  int32_t (*window_destroy)();
  int32_t (*packs_loaded)();
  void (*drop_field_archives)();
  // Card game.
  KwlnTask* (*card_create)(BrRootHandOver* block);
  void (*card_request_ground)(KwlnTask* card);
  int32_t (*card_ground_pending)(KwlnTask* card);
  void (*card_start_intro)(KwlnTask* card);
  int32_t (*card_intro_running)(KwlnTask* card);
  int32_t (*card_round_ready)(KwlnTask* card);
  void (*card_camera)(KwlnTask* card);
  int32_t (*card_running)(KwlnTask* card);
  int32_t (*reward_percent)();
  void (*reward_won)(uint16_t* ids, int32_t* count);
  // Experience formulas and the members' growth.
  int32_t (*adjust_exp)(int32_t level, int32_t reference, int32_t exp, int32_t encounter, int32_t party);
  int32_t (*adjust_exp_skill)(int32_t level, int32_t reference, int32_t exp, int32_t skill, int32_t encounter,
                              int32_t party);
  void (*friend_exp)(int32_t member, int32_t exp);
};
const BrRootCalls& br_root_default_calls();
void brRootUseCalls(const BrRootCalls* calls);  // null: the program's own
const BrRootCalls& br_root_calls();             // the calls in force
