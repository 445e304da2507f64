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
};

// The calls in force.
const FldUnitCalls& fld_unit_calls();
// The neighbours' own functions.
const FldUnitCalls& fld_unit_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_FldUnit_UseCalls(const FldUnitCalls* calls);

// Of the field root, not built yet (a trap body in this folder's pending.cpp).
int32_t Q_Scene_IsRandomDungeonFloor();
// Of the party support, not built yet (a trap body in this folder's pending.cpp).
void Q_Footstep_Update(void* model, int16_t charId, uint16_t resId);
