// The enemy behaviours of the think task's wander and pursuit modes: on dungeon floors the wander
// legs inside the territory, the direction pick and its cell test, the detection of the party and
// the common pursuit steps (notice, territorial chase, retarget, border watch, flee); on other
// fields the open-field dispatch with its own wander, hero detection and pursuit; and the reaper's
// refuge search. Rows are enemy row indices; points three floats in console arithmetic.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Wander legs: directions 0 to 3 walk the step along an axis, 4 to 7 half the step on both axes.
constexpr int kEneWanderDirections = 8;
constexpr uint8_t kEneNoDirection = 0xFF;  // the pick ordered the walk home
constexpr int kEnePickTries = 100;
// The pursuit sub-states other parts name.
enum : uint8_t {
  kEnePursuitNotice = 0,
  kEnePursuitCountdown = 1,
  kEnePursuitChaseAim = 2,
  kEnePursuitChase2Aim = 7,
  kEnePursuitRunnerChoose = 12,
  kEnePursuitReaperChoose = 18,
  kEnePursuitFlee = 24,
  kEnePursuitFleeEnd = 25,
};
// The wander sub-states of the walk home.
enum : uint8_t { kEneWanderWalkHome = 5, kEneWanderRouteNext = 6, kEneWanderRouteWalk = 7, kEneWanderArrive = 8 };
// Game flag 3173: the engagement rule always fights, and an avoiding enemy never flees.
constexpr int32_t kEneFlagNeverFlee = 3173;

// The offset of a leg (x, z) for direction 0 to 7 with step s and half step h.
void ene_wander_leg(int32_t direction, int32_t s, int32_t h, float* dx, float* dz);

// ---- Dungeon floors ----
void W_StParts_UpdateEneWanderMode(KwlnTask* task);
void W_StParts_UpdateEnePursuitMode(KwlnTask* task);
uint8_t W_StParts_PickEneWanderDirection(KwlnTask* task);
int32_t W_StParts_DetectParty(KwlnTask* task);
int32_t FUN_00454d00(const float* point);          // the wander cell test
void FUN_004501b0(int32_t row);                    // territorial chase, sub-states 2 to 6
void FUN_00450b30(int32_t row);                    // its second variant, sub-states 7 to 11
int32_t FUN_0044f300(int32_t row);                 // retarget check; non-zero when it switched
int32_t FUN_00454620(int32_t row);                 // border walk; 1 when a point was queued
int32_t FUN_00454f50(int32_t row, int32_t member);  // flee step; 1 when it reached its end
int32_t FUN_00454a70(int32_t row, const float* point);  // its fallback on the territory border

// ---- Other fields ----
void FUN_00454110(KwlnTask* task);  // the open-field dispatch on the mode
void W_StParts_UpdateEneWanderModeOpenField(KwlnTask* task);
int32_t W_StParts_DetectHeroOpenField(KwlnTask* task);
void W_StParts_UpdateEnePursuitModeOpenField(KwlnTask* task);

// ---- The reaper's refuge ----
// Finds the refuge, stores the inside marker position in the task's work and writes the outside
// one into out (both (0, 0, 0) when the refuge has no passage out).
float* FUN_00452f70(float* out, KwlnTask* task);

// ---- Neighbours, behind one replaceable table ----
struct EneWanderCalls {
  // The enemy's and the party's collision controllers.
  float* (*ctl_pos)(float* out, KwlnTask* ctl);
  int32_t (*ctl_xgrid)(KwlnTask* ctl);
  int32_t (*ctl_zgrid)(KwlnTask* ctl);
  // The mover.
  int32_t (*add_move)(KwlnTask* mover, const float* point, float speed);
  int32_t (*add_wait)(KwlnTask* mover, int32_t ticks);
  int32_t (*add_turn)(KwlnTask* mover, const float* point, int32_t ticks);
  void (*set_turn_mode)(KwlnTask* mover, int32_t mode);
  int32_t (*point_count)(KwlnTask* mover);
  void (*clear)(KwlnTask* mover);
  void (*set_path_mode)(KwlnTask* mover, int32_t mode);
  // The random generator, the data store's flags.
  uint32_t (*random)();
  int32_t (*flag)(int32_t flag);
  // The sight and distance queries; rows are FldUnit guest addresses.
  int32_t (*line_of_sight)(GuestAddress viewerMatrix, const float* target, float fov, float range);
  GuestAddress (*nearest_pc_unit)(GuestAddress asker, float range);
  int32_t (*nearest_pc_index)(GuestAddress asker, float range);
  int32_t (*within_dist_of_hero)(GuestAddress unit, float distance);
  int32_t (*will_engage)(GuestAddress enemy);
  int32_t (*follower_open)(int32_t member);  // 1 unless the follower walks in formation
  int32_t (*genus_defeated)(uint32_t genus);
  // The noticed mark and the sound cues.
  int32_t (*start_epl)(GuestAddress effectTask, const float* position);
  void (*epl_status)(GuestAddress effectTask, int32_t slot, int32_t status);
  void (*sound)(int32_t slot, int32_t channel, int32_t set, int32_t number);
  // Routes over the cell grid and the cells' markers.
  int32_t (*plan_route)(int32_t row, int32_t startColumn, int32_t startRow, const float* start, int32_t goalColumn,
                        int32_t goalRow);
  void (*cell_marker)(float* out, int32_t column, int32_t row);
  // The strong kind's flight (pursuit sub-states 12 to 17) and the reaper's hunt (18 to 23).
  void (*runner_steps)(KwlnTask* task);
  void (*reaper_steps)(KwlnTask* task);
};
const EneWanderCalls& ene_wander_calls();
const EneWanderCalls& ene_wander_default_calls();
void W_StParts_UseEneWanderCalls(const EneWanderCalls* calls);  // null: the neighbours' own again

// The enemy routes, runner and reaper (Pennick/w_stparts_ene_route.h).
int32_t W_StParts_PlanEneRoute(int32_t row, int32_t startColumn, int32_t startRow, const float* start,
                               int32_t goalColumn, int32_t goalRow);
void W_StParts_UpdateEneRunnerSteps(KwlnTask* task);
void W_StParts_UpdateReaperSteps(KwlnTask* task);
