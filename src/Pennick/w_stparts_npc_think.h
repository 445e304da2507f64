// The follower think task ("npc think proc"): one per party member 1 to 3 on a dungeon floor. It
// starts each follower, dispatches its modes (follow, explore, solo battle, idle), plays its
// spoken reports, holds it after a cure or revive and walks it to a fallen team-mate; beside it
// the party-wide operations (disperse, gather, pause, formation kind, avoid combat, reset) and the
// think-mode queries of any unit.
//
// Unit index: 0 the hero, 1 to 3 the followers (party rows), 4 to 27 the enemy rows 0 to 23.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Pennick/w_misc_npc_support.h"    // the support choices
#include "Pennick/w_stparts_npc_report.h"  // the reports, cures and revive
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- The work record ----
struct NpcThink {
  uint8_t routeOutOfCells;  // 32 when a route search ran out of cells
  uint8_t mode;             // 0 start, 1 follow, 2 explore, 5 solo battle, 6 idle
  uint8_t pad2[2];
  int32_t member;           // 1 to 3
  GuestAddress heroRes;     // scene resource 0x400
  GuestAddress ownRes;      // scene resource 0x400 + member
  uint8_t pad16[20];
  GuestAddress row;         // FldUnit
  GuestAddress treasure;    // FldObject being opened
  GuestAddress treasureTask;
  uint8_t pad48[160];
  float current[3];         // centre of the current cell or a cell marker
  int8_t currentCell[2];    // column, row
  uint8_t pad222[2];
  float last[3];            // last point handed to the mover
  float next[3];
  int8_t nextCell[2];
  uint8_t pad250[2];
  int32_t stepScratch;
  uint8_t direction;        // 1 north, 2 west, 3 south, 4 east, 0 none
  uint8_t rule;             // wall-following rule 0 to 3
  uint8_t heading;          // 1 to 4
  int8_t goalCell[2];
  int8_t startCell[2];
  uint8_t unused263[2];
  uint8_t visits[256];      // row * 16 + column
  uint8_t pad521[3];
  int32_t queueLength;
  int16_t nodes[256][4];    // column, row, parent column, parent row
  int32_t queue[256];
  int16_t path[256][2];
  uint8_t pad4624[4];
  uint8_t returnMode;       // after a solo battle: 0 follow, 1 explore
  uint8_t paused;
  uint8_t avoidCombat;
  uint8_t reportRequested;
  uint8_t soloState;
  int8_t soloEnemy;
  uint8_t soloLevel;
  uint8_t pad4635[5];
  uint8_t exploreState;
  uint8_t cleared4641;
  uint8_t treasureInSight;
  uint8_t followState;
  uint8_t cleared4644;
  uint8_t pad4645;
  int16_t actionTarget;     // -1 none
  float waypoint[3];
  uint8_t waypointIndex;
  uint8_t toAnchorHall;
  uint8_t reportState;      // 0 not started, 1 playing
  uint8_t actionWait;       // 0 to 2
  uint8_t actionPending;
  uint8_t actionKind;       // 2 cure self, 3 cure a team-mate, 4 revive, 0xFF none
  uint8_t pad4666;
  uint8_t cureCalls;
  uint8_t pad4668[24];
  uint8_t reviveRequested;
  uint8_t reviveState;      // 0 to 2
  uint8_t pad4694[2];
  GuestAddress skirmishTask;
  GuestAddress reportTask;
  uint8_t reportNumber;
  uint8_t pad4705[3];
};
static_assert(sizeof(NpcThink) == 4708);
static_assert(offsetof(NpcThink, member) == 4 && offsetof(NpcThink, row) == 36 && offsetof(NpcThink, current) == 208 &&
              offsetof(NpcThink, currentCell) == 220 && offsetof(NpcThink, last) == 224 &&
              offsetof(NpcThink, next) == 236 && offsetof(NpcThink, nextCell) == 248 &&
              offsetof(NpcThink, direction) == 256 && offsetof(NpcThink, goalCell) == 259 &&
              offsetof(NpcThink, visits) == 265 && offsetof(NpcThink, queueLength) == 524 &&
              offsetof(NpcThink, nodes) == 528 && offsetof(NpcThink, queue) == 2576 &&
              offsetof(NpcThink, path) == 3600 && offsetof(NpcThink, returnMode) == 4628 &&
              offsetof(NpcThink, soloState) == 4632 && offsetof(NpcThink, soloLevel) == 4634 &&
              offsetof(NpcThink, exploreState) == 4640 && offsetof(NpcThink, treasureInSight) == 4642 &&
              offsetof(NpcThink, followState) == 4643 && offsetof(NpcThink, actionTarget) == 4646 &&
              offsetof(NpcThink, waypoint) == 4648 && offsetof(NpcThink, waypointIndex) == 4660 &&
              offsetof(NpcThink, reportState) == 4662 && offsetof(NpcThink, actionKind) == 4665 &&
              offsetof(NpcThink, cureCalls) == 4667 && offsetof(NpcThink, reviveRequested) == 4692 &&
              offsetof(NpcThink, skirmishTask) == 4696 && offsetof(NpcThink, reportTask) == 4700 &&
              offsetof(NpcThink, reportNumber) == 4704);

enum NpcThinkMode : uint8_t { kNpcStart = 0, kNpcFollow = 1, kNpcExplore = 2, kNpcSolo = 5, kNpcIdle = 6 };

// ---- Party-wide words ----
// sMemberCollectedItems: one byte per member 1 to 3, 4 bytes apart (console executable data).
constexpr GuestAddress kMemberCollectedItems = 0x7CE6CC;
// The mini-map's discovery state that the reset clears: stairs found, escape found (bytes), the
// 256 revealed-cell flags and the eight 16-byte marker entries (their first word the kind).
constexpr GuestAddress kSmapStairsFound = 0x7CE6C4;
constexpr GuestAddress kSmapEscapeFound = 0x7CE6C8;
constexpr GuestAddress kSmapRevealedCells = 0x95C110;
constexpr GuestAddress kSmapMarkers = 0x86BE00;
constexpr int kSmapMarkerCount = 8;
constexpr uint32_t kSmapMarkerSize = 16;
// The mini-map draw task's visibility byte in its work.
constexpr uint32_t kSmapVisibleByte = 2148;
// The event flag that keeps the revealed cells when a field root is made.
constexpr int32_t kFlagKeepRevealedCells = 5140;

// The work of a follower think task (null for a null task).
NpcThink* npc_think(KwlnTask* task);
// The work of follower m's think task (null when m is not 1 to 3 or it has none).
NpcThink* npc_think_of_member(int32_t member);

// ---- The task ----
KwlnTask* W_Misc_CreateNpcThinkProcTask(KwlnTask* parent, int32_t member, GuestAddress row);
GuestAddress W_Misc_UpdateNpcThinkProcTask(KwlnTask* task);
void W_Misc_DestroyNpcThinkProcTask(KwlnTask* task);

// ---- Party-wide operations and queries ----
void FUN_0043c7a0(int32_t unit, int32_t mode);  // set mode (clears the sub-states)
int32_t FUN_0043c910(int32_t unit);             // hit points as a presence test
int32_t FUN_0043c7f0(int32_t unit);             // think mode of a unit
uint8_t W_UnitRowMode(GuestAddress row);         // think mode of a row in use
int32_t FUN_00437e20(int32_t unit);             // 1 unless the follower walks in formation
void W_Misc_DisperseFollowers();
void W_Misc_GatherFollowers();
void func_00434f60(int32_t kind);
void W_Misc_SetFollowersPaused(int32_t paused);
void W_Misc_SetFollowersPausedExcept(int32_t member, int32_t paused);
void FUN_00435370(int32_t avoid);
void W_Misc_ResetFollowerAndSmapState();

// ---- The mini-map's grid rule ----
int32_t smapWorldToColumn(const float* position);
int32_t smapWorldToRow(const float* position);

// ---- Later behaviours of the followers and the enemies: the follow mode
// (w_stparts_npc_follow.h), the explore mode (w_stparts_npc_explore.h), the solo battle with its
// sight tests and the treasure task (w_stparts_npc_solo.h) ----
void W_Misc_UpdateFollowerFollowMode(KwlnTask* task);
void W_Misc_UpdateFollowerExploreMode(KwlnTask* task);
void W_Misc_UpdateFollowerSoloBattleMode(KwlnTask* task);
// The grid route search of the explore mode (1 when a route was found; w_stparts_npc_explore.h)
// and the solo battle's sight test of the follow mode (1 when the follower should break off to fight).
int32_t W_Misc_PlanFollowerRoute(KwlnTask* task, int32_t startColumn, int32_t startRow, const float* point,
                                 int32_t goalColumn, int32_t goalRow);
int32_t FUN_0043a0b0(int32_t ignored, int32_t member);
// The solo battle's sight tests of the explore mode: an enemy the exploring follower should fight
// (1), and treasure in sight (sets the treasure-in-sight byte and explore state 6); and the task
// that plays an opened treasure object's animation and removes it.
int32_t W_Misc_FollowerSeesFoe(int32_t ignored, int32_t member);
void W_Misc_CheckFollowerChestSight(int32_t member);
KwlnTask* W_Misc_CreateTreasureFreeProcTask(GuestAddress object);
