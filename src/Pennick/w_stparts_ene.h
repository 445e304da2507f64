// The enemy think task: one "ene think proc" task per enemy row that steers the row's unit through
// its mover; the per-frame dispatch with the activation distance around the hero, the mode setter,
// the engage mode in which a touch becomes a battle or a skirmish, pausing and the post-battle
// grace, the think states kept in the unit rows across a battle, the touch words, and the point
// helpers the enemy behaviours share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Pennick/w_stparts_npc_think.h"  // the followers' pause
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The think parameters of one enemy kind: six records (kinds 0 to 5) at the head of the installed
// field enemy table (sFldEnemyTable holds its address). Floats are field units, counts frames.
struct EneThinkParams {
  float territoryRadius;
  float engageDistance;
  float wanderSpeed;
  float pursuitSpeed;
  float viewAngle;
  float sightRange;
  int32_t wanderWaitMin;
  int32_t wanderWaitMax;  // exclusive
  int32_t wanderTurnMode;
  uint8_t noticeDelay;
  uint8_t unused37[3];
  uint8_t reaimDelay;
  uint8_t unused41[23];
};
static_assert(sizeof(EneThinkParams) == 64 && offsetof(EneThinkParams, noticeDelay) == 36 &&
              offsetof(EneThinkParams, reaimDelay) == 40);
constexpr int kEneThinkKinds = 6;

// One node of the grid path search (cell index row x 16 + column).
struct EneSearchNode {
  int16_t column, row;  // both 0 while untouched
  int16_t parentColumn, parentRow;
};
struct EneRouteCell {
  int16_t column, row;
};

// The task's work, 4,248 bytes.
struct EneThink {
  uint8_t status;  // 0 at creation; 42 a search from cell (0, 0); 6 by FUN_00453490
  int8_t row;      // the enemy row index
  uint8_t mode;    // kEneMode*
  uint8_t pursuitState;
  uint8_t wanderState;
  uint8_t engageState;
  uint8_t unused6;
  int8_t noticeCountdown;
  int8_t reaimCountdown;
  uint8_t unused9[3];
  GuestAddress skirmish;     // the skirmish task the enemy belongs to
  GuestAddress deathSeTask;  // the reaper's death sound task
  GuestAddress waitTask;     // the reaper's wait task
  int8_t target;             // the target party member, 0 to 3
  uint8_t unused25[3];
  float reaperTargetPos[3];  // the target's position at the last route plan
  float refugeOutside[3];    // the marker of the cell outside the refuge passage
  float refugeInside[3];     // the marker of the refuge cell at that passage
  uint8_t paused;
  uint8_t grace;
  uint16_t homeRetryTicks;   // ticks the walk home has retried planning its route (our own bytes)
  uint8_t homeRetryReported;
  uint8_t unused69[23];
  int8_t cellColumn, cellRow;
  uint8_t unused94[2];
  float currentPoint[3];
  float nextPoint[3];
  int8_t candidateColumn, candidateRow;
  uint8_t unused122[16];
  uint8_t wanderDirection;
  int8_t goalColumn, goalRow;
  int8_t startColumn, startRow;
  uint8_t unused143[3];
  uint16_t wanderStep;
  int32_t queueLength;  // then the route length
  EneSearchNode nodes[256];
  int32_t queue[256];
  EneRouteCell route[256];  // entry 0 the goal, the last the cell next to the start
};
static_assert(sizeof(EneThink) == 4248);
static_assert(offsetof(EneThink, mode) == 2 && offsetof(EneThink, noticeCountdown) == 7 &&
              offsetof(EneThink, skirmish) == 12 && offsetof(EneThink, deathSeTask) == 16 &&
              offsetof(EneThink, waitTask) == 20 && offsetof(EneThink, target) == 24 &&
              offsetof(EneThink, reaperTargetPos) == 28 && offsetof(EneThink, refugeOutside) == 40 &&
              offsetof(EneThink, refugeInside) == 52 && offsetof(EneThink, paused) == 64 &&
              offsetof(EneThink, grace) == 65 && offsetof(EneThink, cellColumn) == 92 &&
              offsetof(EneThink, currentPoint) == 96 && offsetof(EneThink, nextPoint) == 108 &&
              offsetof(EneThink, candidateColumn) == 120 && offsetof(EneThink, wanderDirection) == 138 &&
              offsetof(EneThink, goalColumn) == 139 && offsetof(EneThink, startColumn) == 141 &&
              offsetof(EneThink, wanderStep) == 146 && offsetof(EneThink, queueLength) == 148 &&
              offsetof(EneThink, nodes) == 152 && offsetof(EneThink, queue) == 2200 &&
              offsetof(EneThink, route) == 3224);

enum : uint8_t { kEneModePursuit = 3, kEneModeWander = 4, kEneModeEngage = 5, kEneModeInactive = 6 };
constexpr const char* kEneThinkTaskName = "ene think proc";
constexpr uint32_t kEneThinkPriority = 10;
// Enemies farther than this from the hero stand still (the reaper excepted).
constexpr float kEneActivationDistance = 2400.0f;
// The saved think bytes of a unit row (its savedThink field, offsets 408 to 412).
enum : int { kSavedTarget = 0, kSavedGoal = 1, kSavedMode = 2, kSavedSolo = 3, kSavedPaused = 4 };
// The follower work's bytes the save reads (the follower think task's record).
constexpr uint32_t kNpcThinkMode = 1, kNpcThinkPaused = 4629;
constexpr uint8_t kNpcModeSolo = 5;

// The work of an enemy think task (null for a null task), and the think parameters of a kind (null
// while no enemy table is installed or for a kind outside 0 to 5).
EneThink* ene_think(KwlnTask* task);
const EneThinkParams* ene_think_params(int32_t kind);

KwlnTask* W_StParts_CreateEneThinkProcTask(KwlnTask* parent, int32_t row);
GuestAddress W_StParts_UpdateEneThinkProcTask(KwlnTask* task);  // always 0
void W_StParts_DestroyEneThinkProcTask(KwlnTask* task);
void W_StParts_SetEneMode(int32_t row, uint8_t mode);
int32_t W_UnitCtl_IsUnitActive(const EneThink* work);
void W_StParts_UpdateEneEngageMode(KwlnTask* task);
void W_StParts_SetEnemiesPaused(int32_t paused);
void FUN_004533e0(int32_t grace);
void W_StParts_SaveThinkStates();
void W_StParts_ClearSavedThinkStates();
void FUN_0044e530(int32_t row, int32_t member);
void FUN_00453490(KwlnTask* task);
// The touch words: sFldTouchedEnemyRow read and written, sFldTouchedPartyMember read.
int32_t FUN_00453460();
void FUN_00453470(int16_t row);
int32_t FUN_00453480();

// Point helpers (three floats, console arithmetic); `row` is the enemy row index.
float W_StParts_GetDistance(const float* a, const float* b);
int32_t W_StParts_IsWithinDistance(const float* a, const float* b, float distance);
int32_t W_StParts_IsWithinSpawnRadius(const float* point, int32_t row);
int32_t FUN_0044f060(KwlnTask* task, float distance, const float* point);
// The ground test: always 1 for the reaper; otherwise a vertical cast from 400 above to 400 below
// the point writes the hit into it, and 1 when it hit at a height of 50 or lower.
int32_t FUN_00454400(float* point, int32_t row);

// ---- Neighbours, behind one replaceable table ----
struct EneThinkCalls {
  int32_t (*is_random_dungeon_floor)();
  int32_t (*is_boss_floor)();
  int32_t (*units_within_dist)(GuestAddress a, GuestAddress b, float distance);
  // The mode steps of the dungeon floors and the open-field dispatch.
  void (*wander)(KwlnTask* task);
  void (*pursuit)(KwlnTask* task);
  void (*open_field)(KwlnTask* task);
  // The reaper: its refuge (the outside marker into out, the inside one into the work), its death
  // sound task.
  void (*find_refuge)(float* out, KwlnTask* task);
  KwlnTask* (*create_death_se)(KwlnTask* parent, GuestAddress row);
  void (*set_death_se_running)(KwlnTask* task, int32_t value);
  // The mover.
  void (*clear_move_points)(KwlnTask* mover);
  void (*set_path_mode)(KwlnTask* mover, int32_t mode);
  void (*set_mover_update_mode)(KwlnTask* mover, int32_t mode);
  // The skirmishes and the followers.
  KwlnTask* (*skirmish_of)(GuestAddress unit);
  int32_t (*skirmish_add)(KwlnTask* skirmish, GuestAddress party, GuestAddress enemy);
  KwlnTask* (*skirmish_start)(KwlnTask* parent, GuestAddress party, GuestAddress enemy);
  int32_t (*genus_defeated)(uint32_t genus);
  void (*set_followers_paused)(int32_t paused);
  void (*follower_engage)(int32_t member, int32_t row);
  int32_t (*raycast)(const float* segment, float* out);
};
const EneThinkCalls& ene_think_calls();
const EneThinkCalls& ene_think_default_calls();
void W_StParts_UseEneThinkCalls(const EneThinkCalls* calls);  // null: the neighbours' own again

// The wander and pursuit modes, the open-field dispatch and the reaper's refuge search are declared
// in Pennick/w_stparts_ene_wander.h. The follower's solo battle entry (Pennick/w_stparts_npc_solo.h)
// and the field skirmishes (Harlow/Field/q_encount_battle.h):
void FUN_0043a1a0(int32_t member, int32_t row);
KwlnTask* func_001d8b00(KwlnTask* parent, GuestAddress party, GuestAddress enemy);
int32_t func_001d8e60(KwlnTask* skirmish, GuestAddress party, GuestAddress enemy);
KwlnTask* func_001d8d80(GuestAddress unit);
