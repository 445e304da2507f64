// Battle unit geometry: the anchors the other battle parts ask for instead of computing a unit's
// points themselves (sphere centres in the world, on the grid cell and as if facing another point,
// side bounds, the gauge and status-marker points), the attack reach of an animation, where a
// Semblan stands beside its owner, and the Semblan's alpha colour. Console float rules throughout.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct DatUnit;

// Game data: two unit-space directions used by the Semblan placement in front of a target.
constexpr GuestAddress kBtlUnitDirA = 0x697870, kBtlUnitDirD = 0x6978A0;
// Semblan model table rows: geometry block, placement offsets, alpha.
constexpr uint32_t kBtlSemblanRowGeometry = 2, kBtlSemblanRowOffsets = 12, kBtlSemblanRowAlpha = 86;
// The Semblan drawn opaque whatever its row says.
constexpr uint16_t kBtlSemblanOpaqueId = 207;

// Sphere centres (out: 3 floats).
void btlUnitGetSphereWorldCenter(GuestAddress unit, float* out);
void btlUnitGetGridSphereCenter(GuestAddress unit, float* out);
// `record`: any record with a position at +4 (a unit).
void btlUnitGetSphereCenterTowardTarget(GuestAddress unit, GuestAddress record, float* out);
void btlUnitGetGridSphereCenterTowardTarget(GuestAddress unit, GuestAddress other, float* out);
// The geometry block (guest address) of a unit for a battle animation, 0 for none.
GuestAddress btlUnitGetActorGeometry(BtlUnit* unit, int32_t anim);
void btlUnitGetAnimBoundsWorldCenter(GuestAddress unit, float* out);
// `block`: a geometry block (or any record with i16 x, y, z first).
void btlUnitModelOffsetToWorld(GuestAddress unit, GuestAddress block, float* out);
void func_00280390(GuestAddress unit, GuestAddress record, float* out);
void btlUnitGetModelCenterWorld(GuestAddress unit, float* out);
void btlUnitGetHudAnchor(GuestAddress unit, float* out);
void btlUnitGetStatusMarkerPoint(GuestAddress unit, float* out);
// Turns the unit toward a point (unless its rotation is locked) and switches its look-at off.
void btlUnitFaceTarget(GuestAddress unit, const float* point);
// Bounds of the units of the sides in `sideMask` that are on the field and have no bit of
// `excludeMask`; mode bit 0x1 takes grid centres. Returns the radius (0 when no unit counts, and
// then nothing is written); null outs are skipped.
float btlUnitGetGroupBounds(int32_t sideMask, int32_t excludeMask, float* centre, float* highest, float* lowest,
                            int32_t mode);
// The unit's cell centre, the facing toward the opposing side and that side's point (null outs
// are skipped).
void btlUnit0027f7c0(GuestAddress unit, float* cell, float* facing, float* opponent);
void btlUnitComputePlacement(GuestAddress semblan, GuestAddress owner, GuestAddress target, int32_t anim,
                             float* position, float* rotation, int32_t mode);
float btlUnitGetAnimReach(GuestAddress unit, GuestAddress target, int32_t anim);
uint32_t btlUnitGetSemblanAlphaColor(GuestAddress unit);
// Where the caster's Semblan goes for a skill: 0 to 3.
int32_t btlCommandGetPlacementCategory(GuestAddress semblan, GuestAddress caster, int32_t skill, int32_t flag);

// Services of other modules the geometry calls, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlUnitGeomCalls {
  void (*face)(float* quat, const float* from, const float* to);  // btlTargetBlendVectors
  GuestAddress (*boss_geometry)(BtlUnit* unit);                   // func_002fc410
  float (*boss_reach)(BtlUnit* unit, BtlUnit* target, int32_t anim);  // func_002fc5d0, negative: none
  int32_t (*boss_placement)(BtlUnit* unit, float* point);         // func_002f8ea0
  int32_t (*held_weapon_type)(DatUnit* unit);
  int32_t (*helper_position)(GuestAddress model, uint16_t helper, float* out);
  int32_t (*skill_is_physical)(int32_t skill);
  int32_t (*skill_attribute)(DatUnit* unit, int32_t skill);
  void (*disable_look_at)(GuestAddress unit);
};
BtlUnitGeomCalls btlUnitGeomDefaultCalls();
// Null restores the defaults.
void btlUnitGeomUseCalls(const BtlUnitGeomCalls* calls);

// What the geometry calls of the result resolution, not built yet (trap body in pending.cpp).
int32_t btlSkillIsPhysical(int32_t skill);
