// The explore mode of the follower think task (mode 2): a dispersed follower walks the dungeon
// floor cell by cell by a wall-following rule, counting its visits per cell, preferring unvisited
// cells and now and then the least-visited way out; it walks to treasure it notices and opens it.
// Beside it the breadth-first route search over the same grid that the follow mode uses.
//
// Directions: 1 north (-z, sides bit 0x01), 2 west (-x, 0x02), 3 south (+z, 0x04), 4 east (+x,
// 0x08); 0 none. A direction is open when the current cell's sides byte has its bit.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct DatEquipEntry;

// Explore states (NpcThink byte 4640).
enum : uint8_t {
  kExploreStart = 0,
  kExploreChoose = 1,
  kExploreTarget = 2,
  kExploreWalk = 3,
  kExploreLeastVisited = 4,
  kExploreWait = 5,
  kExploreToTreasure = 6,
  kExploreOpen = 7,
  kExploreAfter = 8,
};
// The item id that is counted as opened and shown but stored nowhere.
constexpr int32_t kExploreUnstoredItem = 4021;

// One frame of the explore mode.
void W_Misc_UpdateFollowerExploreMode(KwlnTask* task);

// ---- The wall-following picks: the first open direction of the rule's order for the heading;
// the next cell steps one cell that way. 0 (no step) when none is open or the heading is not 1 to 4.
int32_t W_Misc_PickFollowerDirectionLeftHand(KwlnTask* task);          // rule 0
int32_t W_Misc_PickFollowerDirectionRightHand(KwlnTask* task);         // rule 1
int32_t W_Misc_PickFollowerDirectionStraightThenRight(KwlnTask* task);  // rule 2
int32_t FUN_00432bb0(KwlnTask* task);                                  // rule 3: straight, then left
// The same-room counters of rules 0 and 1 and of rules 2 and 3.
void FUN_004332f0(KwlnTask* task);
void FUN_004333d0(KwlnTask* task);

// The first open neighbour not yet visited (east, west, north, south), or 0.
int32_t W_Misc_FindFollowerUnvisitedDirection(KwlnTask* task);
// The least-visited way out (north, west, east, south; a later one wins a tie); it becomes the
// heading. 0, heading unchanged, when no open neighbour is visited no more than the current cell.
int32_t FUN_004339d0(KwlnTask* task);
// After a step: the cells follow the current point, its cell's visit is counted; 1 when the walk
// should take the least-visited way next.
int32_t FUN_00431880(KwlnTask* task);
// In a hall two cells wide, the hall's other three cells are counted as visited too.
void FUN_004334d0(KwlnTask* task);

// ---- The route search ----
// From the start cell to the goal cell over open sides: 1 with the path (goal first, at most 100
// entries, length at byte 524), 0 when the goal cannot be reached.
int32_t W_Misc_PlanFollowerRoute(KwlnTask* task, int32_t startColumn, int32_t startRow, const float* point,
                                 int32_t goalColumn, int32_t goalRow);
// Expands the cell at bytes 248 and 249: 0 goal not met, 1 no cells left, 2 goal reached.
int32_t W_Misc_ExpandFollowerPathSearch(KwlnTask* task);

// ---- Neighbours, behind one replaceable table ----
struct NpcExploreCalls {
  // The solo battle's sight tests (an enemy to fight; treasure in sight).
  int32_t (*sees_foe)(int32_t ignored, int32_t member);
  void (*chest_sight)(int32_t member);
  // The cures and the revive choice.
  uint32_t (*bad_status)(int32_t character);
  void (*cure_self)(KwlnTask* task, int32_t member);
  int32_t (*fallen_member_near)(int32_t member);
  int32_t (*daruroruru_user)(int32_t member);
  int32_t (*dozudi_user)(int32_t member);
  // The cells' markers and the engine's random numbers.
  void (*cell_marker)(float* out, int32_t column, int32_t row);
  uint32_t (*random)();
  // Treasure: the object in reach, the report, the task that opens it.
  GuestAddress (*find_object)(GuestAddress asker, float distance);
  void (*report_open_box)(int32_t member);
  KwlnTask* (*create_treasure_task)(GuestAddress object);
  // The data store's collected items of an owner (256 + character id).
  int32_t (*pair_id)(int32_t owner, int32_t pair);
  int32_t (*pair_value)(int32_t owner, int32_t pair);
  void (*set_pair_id)(int32_t owner, int32_t pair, int32_t itemId);
  void (*set_pair_value)(int32_t owner, int32_t pair, int32_t count);
  int32_t (*count_equipments)(int32_t owner);
  int32_t (*set_equipment)(int32_t owner, int32_t index, const DatEquipEntry* record);
};
const NpcExploreCalls& npc_explore_calls();
const NpcExploreCalls& npc_explore_default_calls();
void W_Misc_UseNpcExploreCalls(const NpcExploreCalls* calls);  // null: the neighbours' own again
