// The Semblan growth sequence: plays out the level-ups of one of the hero's Semblans. It
// announces the new level and every stat that rose, teaches the skills reached at the new level
// (asking which skill to forget when the list of eight is full), may offer to power up or change
// a skill, may offer an evolution (into another Semblan, or an item) through the evolution scene,
// and grants what was accepted. It talks to the player through the shared current message window
// with the growth message file of the result resources, and drives the growth parameter panel.
// The record lives in its host's work (the battle result, or the growth root of a fusion).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat_record.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// flags bits.
constexpr uint32_t kBrpSeqRunning = 0x1, kBrpSeqNeverSet = 0x2, kBrpSeqSemblanReward = 0x4,
                   kBrpSeqItemReward = 0x8, kBrpSeqEvolutionDue = 0x10, kBrpSeqChangeOffer = 0x20,
                   kBrpSeqScene = 0x40, kBrpSeqOwnsWindow = 0x80, kBrpSeqPreviewLoading = 0x100;
// options bits.
constexpr uint32_t kBrpSeqNoEvolution = 0x1;
// Stages.
enum BrpSeqStage : int32_t {
  kBrpSeqIdle = 0,
  kBrpSeqLevelUp = 1,
  kBrpSeqStatGains = 2,
  kBrpSeqLearn = 3,
  kBrpSeqChange = 4,
  kBrpSeqEvolution = 5,
  kBrpSeqFinished = 6,
};
// Learn-row entry kinds.
constexpr uint8_t kBrpLearnEnd = 0, kBrpLearnSkill = 1, kBrpLearnEvolution = 4;
constexpr int32_t kBrpLearnEntries = 16, kBrpUpcomingMax = 9, kBrpExclusionMax = 16, kBrpCandidateMax = 8;
// Guest words and console data the sequence reads.
constexpr GuestAddress kBrpPowerUpTableWord = 0x7CE438;  // {u16 from, u16 to} pairs, ended by zeros
constexpr GuestAddress kBrpSkillNamesWord = 0x7CE4EC;    // 19-byte names by skill id
constexpr uint32_t kBrpSkillNameBytes = 19;
constexpr GuestAddress kBrpStatNames = 0x68ED70;  // five guest text pointers
constexpr int32_t kBrpRankMapSkills = 624;
// The hero's equipment bag capacity and the item count ceiling.
constexpr int32_t kBrpBagCapacity = 300, kBrpItemCountMax = 99;

struct BrpUpcomingSkill {
  uint16_t skill;
  uint16_t pad;
  int32_t level;  // absolute
};
static_assert(sizeof(BrpUpcomingSkill) == 8);

struct BrpSeqWork {
  uint32_t flags;
  uint16_t semblanId;
  uint16_t pad0;
  uint32_t options;
  int32_t stage;
  int32_t pause;  // read, never written
  int32_t learnStep;
  int32_t evolutionStep;
  int32_t changeStep;
  int32_t gainStep;
  int32_t currentStat;
  int32_t lastStat;
  GuestAddress semblan;   // DatSemblan of the hero's stock
  GuestAddress learnRow;  // 70-byte row of the skill-learning table
  SemblanLevelUpRoll levelUp;
  uint16_t working[9];
  uint16_t pad1;
  int32_t workingCount;
  int32_t windowStart;
  int32_t windowLength;
  uint16_t evolved;
  uint16_t pad2;
  uint32_t rewardItem;
  DatEquipEntry rolled;
  int32_t changeKind;  // 0 power-up, 1 change
  uint16_t oldSkill;
  uint16_t newSkill;
  int32_t rewardKind;  // 0 new Semblan, 1 item
  int32_t learned;
  int32_t toLearn;
  int32_t cursorColumn;
  int32_t cursorLine;
  int32_t upcomingCount;
  BrpUpcomingSkill upcoming[kBrpUpcomingMax];
  char gainText[16];  // the "%d" text of the stat gain in the window's slot 1
  uint8_t unused[256];
};
static_assert(offsetof(BrpSeqWork, semblan) == 44 && offsetof(BrpSeqWork, levelUp) == 52 &&
              offsetof(BrpSeqWork, working) == 92 && offsetof(BrpSeqWork, workingCount) == 112 &&
              offsetof(BrpSeqWork, rolled) == 132 && offsetof(BrpSeqWork, upcoming) == 184 &&
              sizeof(BrpSeqWork) == 528);

// The start argument. The fusion facility keeps its status panel in the word after it.
struct BrpSeqStartArgs {
  uint32_t options;
  uint16_t semblanId;
  uint16_t pad;
};
static_assert(sizeof(BrpSeqStartArgs) == 8);

void brpSeqInit(BrpSeqWork* record);
void brpSeqShutdown();
void brpSeqStart(const BrpSeqStartArgs* args);
void brpSeqStartLevelUpMessage();
void brpSeqUpdate();
int32_t brpSeqIsRunning();
int32_t func_00275370();  // 1 while waiting for the Semblan preview
void brpSeqDrawBirthScene();
int32_t brpSeqHasUpcomingSkill();
int32_t brpSeqGetUpcomingSkillId();
int32_t brpSeqGetUpcomingSkillLevel();
int32_t func_00274e90();
void brpSeqFinish();
int32_t brpSeqCommitSkillListChecked();
// The bound record, null when none.
BrpSeqWork* brpSeqGetWork();

// Calls of the sequence into its neighbours; tests put recording stand-ins in their place.
struct BrpSeqCalls {
  // The message window.
  int32_t (*mes_open)(void* image);                    // nmMesWindowOpenCurrent
  void (*mes_string)(int32_t slot, const char* text);  // nmMesWindowSetCurrentString
  int32_t (*mes_request)(int32_t message);             // nmMesWindowRequestCurrentMessage
  int32_t (*mes_choice)(int32_t record);               // nmMesWindowQueueCurrentChoice
  void (*mes_default_choice)(int32_t row);             // nmMesWindowSetCurrentDefaultChoice
  int32_t (*mes_get_choice)();                         // nmMesWindowGetCurrentChoice
  void (*mes_update)(int32_t close);                   // nmMesWindowUpdateCurrent
  int32_t (*mes_state)();                              // nmMesWindowCurrentOpenState
  int32_t (*mes_close)(int32_t close);                 // nmMesWindowCloseCurrent
  int32_t (*mes_destroy)();                            // fclDestroyMessage
  GuestAddress (*growth_messages)();                   // brRes002347e0
  // The data store.
  DatSemblan* (*hero_semblan)(int32_t id);                                // datSemblanGetHeroSemblanById
  int32_t (*can_level_up)(const DatSemblan* record);                      // datSemblanCanLevelUp
  uint32_t (*roll_level_ups)(const DatSemblan* record, SemblanLevelUpRoll* roll);  // datSemblanRollLevelUps
  void (*apply_level_ups)(DatSemblan* record, const SemblanLevelUpRoll* roll);     // datSemblanApplyLevelUps
  int32_t (*level)(int32_t character);                                    // datGetLevel
  int32_t (*count_equipments)(int32_t owner);                             // datCountEquipments
  int32_t (*count_hero_semblans)();                                       // datSemblanCountHeroSemblans
  int32_t (*stock_capacity)();                                            // datSemblanGetHeroStockCapacity
  DatSemblan* (*add_hero_semblan)(int32_t id);                            // datSemblanAddHeroSemblan
  int32_t (*copy_bonus)(DatSemblan* dst, const DatSemblan* src);          // FUN_00176d10
  int32_t (*item_category)(int32_t item);                                 // datGetItemCategory
  int32_t (*roll_equipment)(int32_t item, DatEquipEntry* out);            // datCreateEquipmentRolled
  const char* (*item_name)(int32_t item, int32_t rank);                   // datGetItemName
  int32_t (*add_equipment)(const DatEquipEntry* entry);                   // datAddHeroEquipment
  int32_t (*item_count)(int32_t owner, int32_t item);                     // datGetItemCount
  void (*set_item_count)(int32_t owner, int32_t item, int32_t count);     // datSetItemCount
  uint16_t (*evolution_target)(int32_t semblanId);                        // func_001fb560
  uint16_t (*evolution_item)(int32_t semblanId);                          // func_001fba70
  const int8_t* (*rank_map)();                                            // fclCombineGetSkillRankMap
  uint32_t (*random)();                                                   // SgpRandom
  // The growth parameter panel, the level panel and the preview.
  void (*panel_skill)(int32_t skill);        // func_002791b0
  void (*panel_next_skill)(int32_t skill);   // func_00279330
  void (*panel_release_skills)();            // func_00279120
  void (*panel_release_next)();              // func_002792c0
  void (*panel_next_level)(int32_t level);   // brpParamSetUnlockedSkillLevel
  void (*panel_markers)(int32_t count);      // brpParamSetUnlockedSkillIndex
  void (*panel_stat_number)(int32_t stat, int32_t value);  // brpParamSetStatNumber
  void (*panel_stat_value)(int32_t stat, int32_t value);   // brpParamSetStatValue
  void (*panel_stat_gain)(int32_t stat, int32_t value);    // brpParamSetStatGain
  void (*panel_gains_on)();                  // func_00279660
  void (*panel_gain_fade)();                 // func_002796b0
  int32_t (*panel_gain_fading)();            // func_00279700
  void (*panel_new_skill)();                 // func_00279750
  int32_t (*panel_new_skill_running)();      // func_002797a0
  void (*panel_cursor_on)();                 // func_002797f0
  void (*panel_cursor_off)();                // func_00279840
  void (*panel_cursor)(int32_t column, int32_t line);  // func_00279890
  void (*panel_hide)();                      // func_002798f0
  void (*panel_help)(int32_t skill);         // brpParamSetHelpSkill
  void (*level_panel_entrance)();            // brLvpnlStartEntranceAnimation
  void (*level_panel_off)();                 // brLvpnlDisableDrawing
  void (*level_panel_on)();                  // brLvpnlEnableDrawing
  int32_t (*preview_loading)();              // brpSemblanIsLoading
  void (*preview_out)();                     // func_00276a80
  void (*preview_in)();                      // func_00276b10
  // The evolution scene.
  GuestAddress (*scene_block)();             // func_0024a7f0
  void (*scene_semblan)(int32_t semblanId);  // func_0024ab10
  void (*scene_item)();                      // brpBirth0024abd0
  int32_t (*scene_loading)();                // brpBirth0024ac40
  void (*scene_start)();                     // func_0024a870
  int32_t (*scene_playing)();                // brpBirth0024b9e0
  void (*scene_close)();                     // brpBirth0024aa90
  void (*scene_shutdown)();                  // func_0024ac90
  void (*scene_frame)();                     // func_0024adf0
  void (*scene_draw)();                      // func_0024b8a0
  // Fades and sound.
  int32_t (*fade_out)();                     // H_Fade_FadeOut
  void (*fade_type)(int16_t type);           // H_Fade_SetType
  int32_t (*fade_out_done)();                // H_Fade_IsFadeOutDone
  void (*cue)(int32_t set, int32_t slot, int32_t group, int32_t number);  // sdkSndStartStream
};
const BrpSeqCalls& brp_seq_default_calls();
void brpSeqUseCalls(const BrpSeqCalls* calls);  // null: the program's own
