// The card game's shuffle root: its work with every module's block, the task "shuffle root" with
// its two draw tasks (created by the battle result), the per-frame order of the modules, the phases
// of a card game, the pick, and the round operations the phases and the battle result call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Social/gc_pose.h"
#include "Main/Social/gc_res.h"
#include "Main/Social/sfl_camera.h"
#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_count.h"
#include "Main/Social/sfl_cursor.h"
#include "Main/Social/sfl_data.h"
#include "Main/Social/sfl_ground.h"
#include "Main/Social/sfl_panel.h"
#include "Main/Social/sfl_res.h"
#include "Main/Social/sfl_script.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct BrRootHandOver;

constexpr uint32_t kSflRootWorkBytes = 172576;
constexpr uint32_t kSflRootAllocHint = 0x40000;
constexpr uint32_t kSflRootCommandBytes = 1024;
// Blocks of the modules that have no unit yet: their owners size them when they are built.
constexpr uint32_t kSflRootModuleBytes = 2048;
constexpr uint32_t kSflRootRewardBytes = 13312;  // the reward holds a card model and pose per won card
constexpr uint32_t kSflRootPselBytes = 24576, kSflRootPselOverlayBytes = 2560;  // the selection's quads

// Modes.
constexpr int32_t kSflModeTutorial = 0, kSflModeFirstSemblan = 1, kSflModeNormal = 2;
// Flags.
constexpr uint32_t kSflRootRunning = 0x1;
constexpr uint32_t kSflRootFirstFrame = 0x2;
constexpr uint32_t kSflRootShuffleBuilt = 0x20;
constexpr uint32_t kSflRootMessagePending = 0x40;
constexpr uint32_t kSflRootGroundPending = 0x80;
constexpr uint32_t kSflRootIntroRunning = 0x100;
constexpr uint32_t kSflRootDouble = 0x200;
constexpr uint32_t kSflRootShiningPicked = 0x1000;
// Encounters with rounds of their own.
constexpr int32_t kSflTutorialEncounter = 468, kSflFirstSemblanEncounter = 469;
constexpr int32_t kSflFirstSemblan = 46, kSflSecondSemblan = 14;
// Event flags.
constexpr int32_t kSflFlagDoubleRolls = 4888, kSflFlagOfferSeen = 5142, kSflFlagShiningWon = 5137;
// The rounds that may roll a further round.
constexpr int32_t kSflDoubleRounds = 7;

struct SflRootWork {
  int32_t mode;
  uint32_t flags;
  int32_t state;
  GuestAddress drawTask0;
  GuestAddress drawTask1;
  int32_t selectionDelay;
  int32_t averageLevel;
  int32_t highestLevel;
  SflResWork res;
  int32_t round;
  SflGroundWork ground;
  SflPanelWork panel;
  GcResWork gcRes;
  SflCameraWork camera;
  GcPoseWork pose;
  SflScriptWork script;
  SflCameraNode cameraNode;
  GcPose cameraPosition;
  GcPose cameraTarget;
  int32_t encounter;
  SflCardWork card;
  alignas(16) uint8_t commands[kSflRootCommandBytes];
  SflCursorWork cursor;
  int32_t layoutRow;
  int32_t rateRow;
  int32_t speedRow;
  int32_t shuffleFrames;
  uint8_t reward[kSflRootRewardBytes];
  uint8_t psel[kSflRootPselBytes];
  uint8_t pselOverlay[kSflRootPselOverlayBytes];
  SflCountWork count;
  uint8_t semblan[kSflRootModuleBytes];
  int32_t startFlag;  // the result screen has handed over (its camera is placed)
};
// The battle result reads the flags word behind the mode.
static_assert(offsetof(SflRootWork, flags) == 4 && offsetof(SflRootWork, state) == 8);
static_assert(sizeof(SflRootWork) <= kSflRootWorkBytes);

// The card game's global: the guest address of the running card game's work, 0 when none.
GuestAddress sfl_root_work_global();

// ---- The shuffle root task (the battle result creates it and calls these) ----
KwlnTask* brRootCreateShuffleRootTask(BrRootHandOver* block);
GuestAddress brRootUpdateShuffleRootTask(KwlnTask* task);
void brRootDestroyShuffleRootTask(KwlnTask* task);
GuestAddress brRootUpdateShuffleRootDraw0Task(KwlnTask* task);
GuestAddress brRootUpdateShuffleRootDraw1Task(KwlnTask* task);
void brRootShutdownShuffleSubsystems(KwlnTask* task);
void func_001f30f0(KwlnTask* task);  // the card camera, when the result screen hands over

// ---- Round operations ----
// Requests the card game's ground archive and marks it pending.
void sflRootRequestGroundArchive(KwlnTask* task);
int32_t func_001f4910(KwlnTask* task);  // the ground archive is still pending
void func_001f4930(KwlnTask* task);     // starts the ground intro
int32_t func_001f4970(KwlnTask* task);  // the ground intro runs
int32_t func_001f5810(KwlnTask* task);  // 1 once the first round is ready
int32_t func_001f4650(KwlnTask* task, const BrRootHandOver* block);  // encounter parameters; the mode
void func_001f3270(KwlnTask* task);     // the card set of the round, state 1
void sflRootCreateShuffleCommand();     // the shuffle script of the round, state 7
void func_001f4750(KwlnTask* task);     // the picked card's message, state 17
int32_t func_001f5760(int32_t semblanId);  // 1 when the hero's stock holds the Semblan
void func_001f55e0();                   // starts the selection, state 11
void func_001f53a0();                   // from a finished pick into the reward
void func_001f54a0();                   // the shining card's message, state 24
void func_001f5650();                   // the cards return for a further round, state 25
void func_001f5510();                   // ends the card game, state 0
void func_001f56b0();                   // advances the pick counter
int32_t func_001f4990();                // 1 when the tutorial must run

// The chance in percent of a further round after a pick in round 0..6, a table of the game's
// data. Its place is not known: 0 for every round, as the game has it with event flag 4888 clear.
constexpr int32_t kSflRootDoubleChanceDefault = 0;
int32_t sflRootDoubleChance(int32_t round);

// The experience percentage of the granted card.
int32_t brRewardGetExpPercent();
// Copies the ids of the Semblans won and their number out of the reward's record.
void sflResult001f9800(uint16_t* ids, int32_t* count);

// ---- What the shuffle root calls of its modules and services (tests put recording stand-ins here) ----
struct SflRootCalls {
  // Creation and shut-down, in their orders.
  void (*gc_res_init)(void* work);
  void (*res_init)(void* work);
  void (*ground_init)(void* work);
  void (*panel_init)(void* work);
  void (*panel_open)();                 // func_0023d7f0: mode 3
  void (*pose_init)(GcPoseWork* work);
  void (*camera_init)(void* work);
  void (*card_init)(SflCardWork* work);
  void (*script_init)(void* work);
  void (*cursor_init)(SflCursorWork* work);
  void (*reward_init)(void* work);
  void (*psel_init)(void* work);
  void (*psel_overlay_init)(void* work);
  void (*count_init)(void* work);
  void (*semblan_init)(void* work);
  void (*semblan_shutdown)();
  void (*count_shutdown)();
  void (*reward_shutdown)();
  void (*psel_shutdown)();
  void (*psel_overlay_shutdown)();
  void (*cursor_shutdown)();
  void (*script_clear)();
  void (*card_shutdown)();
  void (*camera_shutdown)();
  void (*pose_shutdown)();
  void (*panel_close)();                // sflPanel0023d870
  void (*panel_shutdown)();
  void (*ground_shutdown)();
  void (*gc_res_release)();             // func_0021a1b0
  void (*res_shutdown)();
  // Per frame.
  void (*gc_res_update)();
  void (*res_update)();
  void (*psel_update)();
  void (*reward_update)();
  void (*count_update)();
  void (*cursor_update)();
  void (*panel_update)();
  void (*pose_advance)();               // func_0024db90
  void (*pose_evaluate)();              // func_0024dc10
  void (*camera_update)();
  void (*card_update)();
  void (*ground_update)();
  void (*semblan_update)();
  // Drawing.
  void (*ground_draw)();
  void (*card_draw)();
  void (*count_draw)();
  void (*cursor_draw)();
  void (*reward_draw)();
  void (*psel_draw)();
  void (*panel_draw)();
  // Archives.
  void (*res_request_ground)();
  void (*res_request_base)();
  void (*res_request_effect)();
  void (*res_request_tutorial)();
  void (*res_request_change_sprite)();
  uint32_t (*res_base_pending)();
  uint32_t (*res_ground_pending)();
  uint32_t (*res_effect_pending)();
  uint32_t (*res_tutorial_pending)();
  uint32_t (*res_change_sprite_pending)();
  const void* (*res_message_data)();    // sflResGetBaseSpriteData
  const void* (*res_tutorial_file)(int32_t n);
  void (*res_destroy_tutorial)();
  // Ground and panel.
  void (*ground_start_intro)();         // func_0023c280
  int32_t (*ground_intro_running)();    // sflGround0023c350
  void (*ground_start_layout)();        // func_0023d130
  int32_t (*ground_layout_running)();   // sflGround0023d1f0
  void (*ground_burst_a)();             // func_0023ca10
  void (*ground_burst_b)();             // func_0023cda0
  int32_t (*ground_burst_a_running)();  // sflGround0023cd50
  int32_t (*ground_burst_b_running)();  // sflGround0023d0e0
  void (*panel_card_count)();           // func_0023ee50
  void (*panel_result_a)();             // func_0023f010
  void (*panel_result_b)();             // func_0023f1d0
  int32_t (*panel_animating)();         // sflPanelIsAnimating
  void (*panel_clear)();                // sflPanel0023f430
  // Cards.
  int32_t (*card_pending)();            // sflCardIsReady
  void (*card_begin_render)();
  void (*card_end_render)();
  void (*card_reset)();
  void (*card_layout)();                // sflCard00259250
  int32_t (*card_layout_running)();     // sflCard002592c0
  int32_t (*card_busy)();               // sflCardIsBusy
  void (*card_skip)();                  // sflCard00258a50
  int32_t (*card_skip_running)();       // sflCard00258af0
  void (*card_start_selection)();
  void (*card_stop_selection)();
  void (*card_lock)();                  // sflCard00258490
  SflCardNode* (*card_current)();       // sflCardGetCurrentNode
  void (*card_reveal)();                // sflCard002580e0
  void (*card_quiet_reveal)();          // sflCard00258090
  void (*card_spin)();                  // sflCardStartShuffleSpin
  int32_t (*card_spin_running)();       // sflCard002595c0
  void (*card_return)();                // sflCard00259310
  int32_t (*card_return_running)();     // sflCard00259380
  int32_t (*card_marker)(SflCardNode* node);   // sflCard002561c0
  int32_t (*card_shining)(SflCardNode* node);  // sflCard002561d0
  // Script, cursor, countdown, reward.
  void (*script_start)();               // sflScriptStartQueuedCommands
  void (*script_dispatch)();
  int32_t (*script_running)();
  void (*cursor_start)();
  void (*cursor_hide)();
  void (*count_start)();
  void (*count_fade_out)();
  int32_t (*count_active)();
  void (*reward_start)();
  int32_t (*reward_active)();
  int32_t (*reward_register)(const int32_t* entry);
  void (*reward_clear_suits)();         // sflResult001f9630
  void (*reward_released)(uint16_t* ids, int32_t* count);  // sflResult001f9770
  // The round logic of this unit that the phases call.
  void (*build_round)(KwlnTask* task);  // func_001f3270
  void (*build_shuffle)();              // sflRootCreateShuffleCommand
  void (*card_message)(KwlnTask* task); // func_001f4750
  int32_t (*double_chance)(int32_t round);
  // The message window and the assist window.
  int32_t (*window_open)(const void* file);
  int32_t (*window_message)(int32_t record);
  int32_t (*window_choice)(int32_t record);
  void (*window_update)(int32_t close);
  int32_t (*window_state)();
  int32_t (*window_close)(int32_t close);
  int32_t (*window_destroy)();
  int32_t (*window_latch)();
  int32_t (*window_get_choice)();
  void (*window_value)(int32_t slot, int32_t kind, int32_t value);
  void (*window_string)(int32_t slot, const char* text);
  void (*assist_open)(const void* file);  // func_003c94e0
  void (*assist_message)(int32_t record); // func_003c9790
  // Sound, pads, camera, randomness, the data store.
  void (*cue)(int32_t set, int32_t slot, int32_t group, int32_t number);
  void (*view_window)(const float* window);  // the main camera's
  void (*near_clip)(float distance);          // the main camera's
  void (*request_misc_texture)();
  void (*camera_init_node)(void* node);
  void (*camera_register_node)(int32_t id, void* node);
  void (*camera_position_pose)(void* node, GcPose* pose);
  void (*camera_target_pose)(void* node, GcPose* pose);
  void (*camera_set_camera)(void* node, void* camera);
  void (*camera_activate)(int32_t id);
  uint32_t (*random)();
  int32_t (*get_flag)(int32_t flag);
  void (*set_flag)(int32_t flag, int32_t value);
  int32_t (*get_aux)(int32_t n);
  void (*set_aux)(int32_t n, int32_t value);
  int32_t (*hero_level)();
  int32_t (*stock_count)();
  int32_t (*stock_id)(int32_t slot);    // -1 for an empty slot
  void (*stock_remove)(int32_t semblanId);
  const char* (*semblan_name)(int32_t semblanId);
  // The shuffle script's builder.
  int32_t (*card_root_count)();                       // sflCardGetRootCount
  void (*card_prepare)();                             // sflCardPrepareNodes
  const SflShuffleRate* (*shuffle_rate)(int32_t row);    // sSflShuffleRates
  const SflShuffleSpeed* (*shuffle_speed)(int32_t row);  // sSflShuffleSpeeds
  // The card set's builder.
  const uint8_t* (*semblan_row)(int32_t id);          // the Semblan base row (14 bytes), null when none
  int32_t (*encounter_card_set)(int32_t encounter);   // the encounter row's word +24
  uint32_t (*scenario_mode)();
  const SflCardRankRow* (*rank_rows)();
  const SflActionRows* (*action_rows)();
  const SflRewardRows* (*reward_rows)();
  const SflBlankRange* (*blank_ranges)();
  const int8_t* (*span_weights)();
  int32_t (*reward_has)(const int32_t* card);         // brRewardHasEntry
  int32_t (*cup_useful)(int32_t value);               // brRewardCupCardIsUseful
  SflCardNode* (*add_semblan)(int16_t id);
  SflCardNode* (*add_suit)(int32_t suit, int32_t value);
  SflCardNode* (*add_blank)();
  void (*mark)(SflCardNode* node);                    // sflCard00255170
  void (*shine)(SflCardNode* node);                   // sflCard00255190
  void (*finish_streams)();                           // sflCardFinishNodeStreams
  const char* (*suit_name)(int32_t suit);             // sSflSuitNames
};
// Replaces the calls (null: the neighbours' own functions again).
void sflRootUseCalls(const SflRootCalls* calls);
