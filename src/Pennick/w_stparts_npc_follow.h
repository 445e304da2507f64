// The follow mode of the follower think task (mode 1): the way back to the hero over the dungeon
// grid or along the floor's dungeon pieces, the fixed and the line formation around the hero, and
// the cures and revives a following member starts on its own. Positions are three floats.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Follow states (NpcThink byte 4643).
enum : uint8_t {
  kFollowLook = 0,
  kFollowPlan = 1,
  kFollowNextCell = 3,
  kFollowWalkCell = 4,
  kFollowRouteEnd = 5,
  kFollowToHero = 6,
  kFollowJoinFixed = 7,
  kFollowInFixed = 8,
  kFollowKeepFixed = 9,
  kFollowJoinLine = 10,
  kFollowInLine = 11,
  kFollowKeepLine = 12,
  kFollowNearestWaypoint = 13,
  kFollowWaypointWalk = 14,
  kFollowFinalLeg = 15,
};

// One frame of the follow mode.
void W_Misc_UpdateFollowerFollowMode(KwlnTask* task);
// The fixed formation step towards the hero: 1 when reached (the last point lies closer than a).
int32_t FUN_00434920(KwlnTask* task, const float* hero, float a, float b);
// The line formation step towards the leader (its y is set to 0): 1 when at the leader.
int32_t FUN_00434770(KwlnTask* task, float distance, float trigger, float* leader);
// The line formation point behind the leader, beside it by the member's slot.
float* FUN_004344f0(float* out, KwlnTask* task, const float* last, const float* leader, float distance);
// The marker of the anchor hall (cell kind 8) nearest to party unit `unit`'s model, or (0, 0, 0).
float* FUN_00437e80(float* out, int32_t unit);

// ---- Neighbours, behind one replaceable table ----
struct NpcFollowCalls {
  // The support choices and actions of the followers.
  uint32_t (*bad_status)(int32_t character);
  int32_t (*best_cure_member)();
  int32_t (*poisoned_member_near)(int32_t member);
  int32_t (*fallen_member_near)(int32_t member);
  int32_t (*daruroruru_user)(int32_t member);
  int32_t (*dozudi_user)(int32_t member);
  void (*cure_self)(KwlnTask* task, int32_t member);
  void (*cure_member)(KwlnTask* task, int32_t member, int32_t target);
  void (*report_end_gather)(int32_t member);
  // The grid route, the cells' markers, the solo battle test, the field kind.
  int32_t (*plan_route)(KwlnTask* task, int32_t startColumn, int32_t startRow, const float* point, int32_t goalColumn,
                        int32_t goalRow);
  void (*cell_marker)(float* out, int32_t column, int32_t row);
  int32_t (*sees_enemy)(int32_t ignored, int32_t member);
  int32_t (*is_random_dungeon_floor)();
  int32_t (*is_boss_floor)();
  // Sight and the hero's pace.
  int32_t (*line_of_sight)(GuestAddress viewerMatrix, const float* target, float fov, float range);
  float (*hero_move_speed)();
};
const NpcFollowCalls& npc_follow_calls();
const NpcFollowCalls& npc_follow_default_calls();
void W_Misc_UseNpcFollowCalls(const NpcFollowCalls* calls);  // null: the neighbours' own again
