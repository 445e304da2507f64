// The calls the field units make into their neighbours (the field root, the models, the party
// support, the tooling, the engine's random generator) and into the parts of the units built
// apart, behind one replaceable table: the program uses the neighbours' own functions (trap
// bodies where one is not built yet), tests put recorders in their place.
#pragma once
#include <cstdint>

struct FldUnitCalls {
  // The field root: 1 when the current field is a random dungeon floor.
  int32_t (*is_random_dungeon_floor)();
  // Sphere collision of one sub-step: adjusts the move vector; 1 when it changed it.
  int32_t (*handle_collis)(const float* centre, float* move, float radius, uint16_t resId);
  // Party support: the footstep check of a unit's model on a ticking update.
  void (*footstep_update)(void* model, int16_t charId, uint16_t resId);
  // Models: a wire sphere for the debug draw.
  void (*sphere_line)(const float* centre, float radius, const uint8_t* rgba, int32_t flag);
  // Tooling: the hero and scene log of the model position.
  void (*hero_log)(uint32_t resId, float* position);
  // The engine random generator: one draw (the field's random choices take them in order).
  uint32_t (*random)();
  // Battle core: 1 when every member of the unit group is dead or absent.
  int32_t (*genus_defeated)(uint32_t genus);
  // Dungeon map displays: the think mode of a unit row (5: a follower's solo battle).
  uint8_t (*unit_think_mode)(uint32_t row);
  // Party support: the idle and the run animation of an animation set.
  int32_t (*idle_anim_id)(int32_t animSet);
  int32_t (*run_anim_id)(int32_t animSet);
  // The spline plug-in: create (count, type, points), evaluate (spline, path mode, t, out position,
  // out direction or null), destroy.
  void* (*spline_create)(int32_t count, int32_t type, const float* points);
  float* (*spline_eval)(void* spline, int32_t mode, float t, float* position, float* direction);
  int32_t (*spline_destroy)(void* spline);
};

// The calls in force.
const FldUnitCalls& fld_unit_calls();
// The neighbours' own functions.
const FldUnitCalls& fld_unit_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_FldUnit_UseCalls(const FldUnitCalls* calls);

// Of the field root, not built yet (a trap body in this folder's pending.cpp).
int32_t Q_Scene_IsRandomDungeonFloor();
// Of the party support (q_support.h): the footsteps and the animation choosers of a party character.
void Q_Footstep_Update(void* model, int16_t charId, uint16_t resId);
int32_t Q_Support_GetIdleAnimId(int32_t character);
int32_t Q_Support_GetFidgetAnimId(int32_t character);
int32_t Q_Support_GetWalkAnimId(int32_t character);
int32_t Q_Support_GetRunAnimId(int32_t character);
