// Enemy routes over the dungeon's 16 x 16 cell grid: a breadth-first search through the cells'
// passages whose route the enemy then walks cell marker by cell marker; the strong kind's flight
// to a far cell where it vanishes (pursuit sub-states 12 to 17); the reaper's hunt across the
// floor with its refuge wait, target switch and replan (18 to 23); and the reaper's spawn cell.
// Rows are enemy row indices; cells (column, row), index row x 16 + column.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The status byte a search from cell (0, 0) leaves.
constexpr uint8_t kEneSearchFromOrigin = 42;
constexpr int32_t kEneRouteMax = 100;  // cells kept of a route, those nearest the goal
// Pursuit sub-states of the strong kind and of the reaper.
enum : uint8_t {
  kRunnerChoose = 12,
  kRunnerNext = 13,
  kRunnerWalk = 14,
  kRunnerVanish = 15,
  kRunnerGone = 16,
  kRunnerResume = 17,
  kReaperTarget = 18,
  kReaperPlan = 19,
  kReaperNext = 20,
  kReaperWalk = 21,
  kReaperClose = 22,
  kReaperWait = 23,
};
constexpr float kReaperReplanDistance = 1600.0f;
constexpr int32_t kReaperWaitFrames = 5;  // the turn towards the refuge and the wait outside it

// ---- Routes ----
// 1 when a route from the start cell to the goal was built, 0 when start equals goal or none exists.
int32_t W_StParts_PlanEneRoute(int32_t row, int32_t startColumn, int32_t startRow, const float* start,
                               int32_t goalColumn, int32_t goalRow);
int32_t W_StParts_ExpandEnePathSearch(int32_t row);  // 0 go on, 1 failed, 2 goal reached
void FUN_00453d90(int32_t row);                     // the route from the search nodes

// ---- The strong kind's flight ----
void W_StParts_UpdateEneRunnerSteps(KwlnTask* task);
int32_t FUN_004514a0(int32_t row);  // the destination cell into the goal cell; 1 when found
void FUN_00451d70(KwlnTask* task);   // sub-state 17: resume the flight after a battle

// ---- The reaper ----
void W_StParts_UpdateReaperSteps(KwlnTask* task);
int32_t FUN_004523c0(KwlnTask* task, int32_t row);   // switch to a member in sight; 1 when it switched
int32_t FUN_00452a70(int32_t row, int32_t member);   // replan when the target moved; 1 when it replanned
void W_StParts_FindReaperSpawnPos(float* out);

// ---- Neighbours beyond the enemy behaviours' own table, replaceable ----
struct EneRouteCalls {
  int32_t (*member_alive)(int32_t unit);  // FUN_0043c910: hit points as a presence test
  KwlnTask* (*create_wait_task)(KwlnTask* parent, int32_t frames, int32_t procedure);
  KwlnTask* (*remove_with_effect)(int32_t row);  // the removal effect of a vanishing enemy
};
const EneRouteCalls& ene_route_calls();
const EneRouteCalls& ene_route_default_calls();
void W_StParts_UseEneRouteCalls(const EneRouteCalls* calls);  // null: the neighbours' own again

// The removal effect task of a vanishing enemy (w_stparts_dead.cpp).
KwlnTask* W_StParts_CreateEneDeadEffectProcTask(int32_t row);
