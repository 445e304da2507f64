// The decision action states: COMMAND (the player's command through the command calculation task
// and the panel facade), TARGET (the target cursor), ANALYZE (the analysis screen), AI, AUTO (the
// rush mode's plain attack), READY (the command resolved and the action routed on) and TEST; with
// the idle behaviour of the units that wait meanwhile and the knock-down test READY uses. The state
// handlers themselves are declared with the action table (Battle/btl_action.h).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlAction;
struct BtlCommand;
struct BtlPacket;
struct BtlTargetSelection;
struct DatUnit;

// Guest data the states read.
constexpr GuestAddress kBtlSideStepAxis = 0x697880;    // SgV3d: the idle side step's rotation axis
constexpr GuestAddress kBtlSideStepSpeed5 = 0x7CB080;  // f32: side-step speed of character 5
constexpr GuestAddress kBtlSideStepSpeed2 = 0x7CB094;  // f32: side-step speed of character 2

// 1 when it started the idle weapon animation or the unit is still in it, else 0.
int32_t btlActionIdleWeaponAnim(BtlAction* action);
// Every other waiting unit looks at its focus point.
void FUN_002899e0(BtlAction* acting);
// One frame of idle behaviour of every waiting unit.
void FUN_00289b50(BtlAction* acting);
// 1 when a party actor knocks a target down, or an enemy actor stumbles on one; else 0.
int32_t btlActionHasKnockdownOrStumble(BtlAction* action);

// Services the decision states call, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlActionCommandCalls {
  // The panel facade.
  int32_t (*input_ready)();
  void (*suspend_input)();
  void (*resume_input)();
  void (*markers_on)();
  void (*markers_off)();
  void (*update_strip)();
  int32_t (*tutorial_pending)();
  int32_t (*add_selected)(int32_t unitId);
  void (*begin_target)(int32_t skill);
  int32_t (*selected_target)();
  int32_t (*select_target)(int32_t unitId);
  void (*close_cursor)();
  void (*confirm_target)();
  void (*analysis_open_full)(int32_t unitId);   // event flag 320
  void (*analysis_open_short)(int32_t unitId);  // event flag 321
  void (*analysis_close)();
  int32_t (*analysis_busy)();
  int32_t (*analysis_shown)();
  void (*complete_analyze)();
  void (*rush_hide)();
  void (*rush_show)();
  // The command calculation task.
  GuestAddress (*calc_create)(GuestAddress action);
  uint16_t (*calc_state)();
  void (*calc_destroy)();
  void (*reopen_input)();
  void (*return_selection)(GuestAddress target);
  // Usability, refusals, rush and the turn timer.
  int32_t (*usable_command)(GuestAddress action, int32_t skill, int32_t item);
  int32_t (*usable_targets)(GuestAddress action, int32_t skill, int32_t item);
  int32_t (*unusable_message)(int32_t reason);
  void (*stream)(int32_t slot, int32_t channel, int32_t set, int32_t number);
  void (*show_message)(GuestAddress unit, int32_t message);
  void (*disarm_timer)(int32_t mode);
  void (*start_rush)();
  int32_t (*rush_possible)();
  // Targets and results.
  int32_t (*collect_units)(GuestAddress action, BtlTargetSelection* selection, int32_t sides, int32_t filter,
                           int32_t extra);
  int32_t (*collect_for_skill)(GuestAddress action, BtlTargetSelection* selection, int32_t skill, int32_t extra);
  int32_t (*select_by_uid)(BtlTargetSelection* selection);
  void (*place_cursor)(GuestAddress action, BtlTargetSelection* selection);
  void (*move_cursor)(GuestAddress action, BtlTargetSelection* selection);
  GuestAddress (*current_entry)(BtlTargetSelection* selection);
  void (*set_selected)(BtlTargetSelection* selection, GuestAddress action);
  GuestAddress (*remembered)(BtlTargetSelection* selection);
  void (*reset)(BtlCommand* command);
  void (*save_pair)(BtlCommand* command);
  void (*calc_results)(GuestAddress action);
  int32_t (*should_move)(GuestAddress action);
  // The AI.
  int32_t (*ai_pending)(BtlCommand* command);
  int32_t (*ai_decide)(GuestAddress action, BtlCommand* command);
  int32_t (*ai_release)(BtlCommand* command);
  // The analysis: its unit, the support comment and the analysis line.
  int32_t (*preload_target)();
  uint32_t (*find_unit)(uint32_t unitId);
  void (*stop_comment)();
  void (*fade_voice)();
  int32_t (*analysis_line)(GuestAddress unit);
  void (*play_line)(int32_t line);
  void (*stop_line)();
  // Units, rules and randoms.
  void (*home)(GuestAddress unit, float* home, float* blend, float* focus);
  int32_t (*is_moving)(GuestAddress unit);
  int32_t (*idle_anim)(GuestAddress unit);
  int32_t (*anim_frame)(GuestAddress unit);
  void (*boss_idle)(GuestAddress action);
  int32_t (*attack_skill)(DatUnit* unit);
  int32_t (*low_hp)(DatUnit* unit);
  int32_t (*rand)(int32_t n);
  uint32_t (*eff_rand)();
  float (*eff_rand_float)();
  int32_t (*event_flag)(int32_t flag);
  int32_t (*camera_state)();
  void (*assert_hook)(const char* source, int line);
  // Packet creators (unregistered packets; null from a creator without a body).
  BtlPacket* (*camera)(GuestAddress action, uint16_t state);
  BtlPacket* (*comment)(GuestAddress action, int32_t index, int32_t a, int32_t b, int32_t c);
  BtlPacket* (*voice)(GuestAddress action, int32_t kind, int32_t arg1, int32_t arg2);
  BtlPacket* (*formation_reset)(int16_t sides, int16_t units);
  BtlPacket* (*anim)(GuestAddress unit, int16_t anim, int16_t blend, float speed, int32_t mode);
  BtlPacket* (*move)(GuestAddress unit, const float* point, float speed, int32_t mode);
  BtlPacket* (*rotate)(GuestAddress unit, const float* point, int32_t mode);
  BtlPacket* (*look_at_point)(GuestAddress unit, const float* point, int32_t mode);
  BtlPacket* (*look_at)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*look_at_off)(GuestAddress unit, int32_t mode);
};
BtlActionCommandCalls btlActionCommandDefaultCalls();
// Null restores the defaults.
void btlActionCommandUseCalls(const BtlActionCommandCalls* calls);

// Services of modules not built yet that the states call (trap bodies in this folder's
// pending.cpp): the command calculation task, the skill usability tests, the cast message, the
// target selection, the AI's decision, the turn timer, the rush start, the analysis target, the
// support comment's stop, the approach test, the boss idle hook and three unit queries.
GuestAddress btlEffectCreateBattleCommandCalcTask(GuestAddress action);
uint16_t btlEffectGetBattleCommandCalcState();
void func_002bed10();
void func_002bedd0(GuestAddress target);
int32_t func_002e4430(GuestAddress action, int32_t skill, int32_t item);
int32_t func_002e4520(GuestAddress action, int32_t skill, int32_t item);
int32_t btlSkillGetUnusableMessageId(int32_t reason);
void btlEffectShowSkillCastMessage(GuestAddress unit, int32_t message);
void btlActionDisarmTurnTimer(int32_t mode);
void btlTargetStartRush();
int32_t btlTargetSelectionCollectUnits(GuestAddress action, BtlTargetSelection* selection, int32_t sides,
                                       int32_t filter, int32_t extra);
int32_t btlTargetSelectionCollectForSkill(GuestAddress action, BtlTargetSelection* selection, int32_t skill,
                                          int32_t extra);
int32_t btlTargetSelectionSelectByUid(BtlTargetSelection* selection);
void func_002c0ac0(GuestAddress action, BtlTargetSelection* selection);
void func_002c0070(GuestAddress action, BtlTargetSelection* selection);
GuestAddress btlFormationCurrentEntry(BtlTargetSelection* selection);
void btlFormationEntrySetSelected(BtlTargetSelection* selection, GuestAddress action);
GuestAddress func_002c08c0(BtlTargetSelection* selection);
void btlTargetReset(BtlCommand* command);
void btlTargetSavePair(BtlCommand* command);
void btlTargetCalcActionResults(GuestAddress action);
int32_t btlActionShouldMoveToTarget(GuestAddress action);
int32_t func_002c7250(BtlCommand* command);
int32_t btlAICommandSetUnitAction(GuestAddress action, BtlCommand* command);
int32_t btlAICommandTryReleaseProc(BtlCommand* command);
int32_t btlGetPreloadTarget();
void btlSoundStopRecord();
void FUN_002fd8a0(GuestAddress action);
BtlPacket* btlUnitCreateLookAtPacket(GuestAddress unit, const float* point, int32_t mode);
