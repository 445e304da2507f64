// The field objects of a floor (treasure, one item each) and the teleport pad: their placement on
// the object and pad markers when a floor starts, their models with a base ring under each, the
// rebuild of those models when the scene's resources are made anew, and the removal of an opened
// object. The records are the fixed blocks of fld_blocks.h.
#pragma once
#include <cstdint>

#include "Harlow/Field/fld_blocks.h"
#include "platform/runtime/guest_memory.h"

// ---- Markers, resource indices and sizes ----
constexpr uint32_t kFldObjectMarkerType = 16;  // scene resource type of the object markers
constexpr uint32_t kFldPadMarkerType = 17;     // scene resource type of the teleport pad markers
constexpr uint32_t kFldObjectFirstResIndex = 1022;  // objects take 1022, 1021, ... downward
constexpr uint32_t kFldPadResIndex = 0x3FF;
constexpr int32_t kFldObjectEffectLimit = 10;  // objects placed under floor effect 2
constexpr float kFldObjectHeroClearance = 500.0f;
constexpr float kFldObjectSpacing = 100.0f;
constexpr float kFldObjectRingScale = 30.0f, kFldPadRingScale = 50.0f;
constexpr int32_t kFldPadAttempts = 11;  // the counter's last value; one more draw is made
// Field model resources (type 10): the room resource record at 256, the base ring at 300.
constexpr uint32_t kFldModelResRoom = 256, kFldModelResRing = 300;

// ---- Operations ----
// Clears the 32 records and places the floor's objects.
void Q_FldObject_PlaceFloorObjects();
// The next object marker (a type-16 marker resource's guest address), or 0.
GuestAddress Q_FldObject_PickSpawnMarker(int32_t index, int32_t limit);
// Builds the object's model resource and base ring at the marker's head (272 bytes: position at
// 256, yaw at 268); nothing for a null record.
void Q_FldObject_CreateModel(FldObject* record, const uint8_t* marker, uint32_t resIndex);
// Builds the models of every record in use again, then rebuilds the event grid.
void Q_FldObject_RecreateModels();
// An opened object: its resource deleted, its record freed, the event grid rebuilt.
void Q_FldObject_Destroy(FldObject* record);
// Decides the pad on a new floor and builds its model when it is placed.
void Q_FldDungeon_PlaceTeleportPad();
// The field root's call once the field's helpers are made: the pad first (the objects keep clear
// of a placed pad), then the floor's objects.
void Q_FldDungeon_PlacePadAndObjects();

// ---- Neighbours, behind one replaceable table ----
struct FldObjectCalls {
  // The field root.
  int32_t (*random_floor)();  // Q_Scene_IsRandomDungeonFloor
  int32_t (*boss_floor)();    // Q_Scene_IsBossFloor
  // The engine random generator.
  uint32_t (*random)();
  // The dungeon run and its tables.
  int32_t (*current_floor)();
  int32_t (*floor_effect)();
  int32_t (*object_count)(int32_t major, int32_t minor, int32_t floor);
  GuestAddress (*pick_entry)(int32_t major, int32_t minor, int32_t floor);  // FldObjectEntry, 0 none
  // The data store: the item inside.
  int32_t (*equip_with_rank)(int32_t id, int32_t rank, int32_t effect, GuestAddress out);
  int32_t (*equip_rolled)(int32_t id, GuestAddress out);
  // Models.
  GuestAddress (*clone)(GuestAddress model);
  void (*effect_layer)(GuestAddress model, int16_t layer);
  void (*rotate)(GuestAddress model, const float* axis, float degrees, int32_t combine);
  void (*translate)(GuestAddress model, const float* vector, int32_t combine);
  void (*scale)(GuestAddress model, const float* scale, int32_t combine);
  void (*update)(GuestAddress model);
  // The scene: a field model resource holding the model (its id, 0 when none), its removal and
  // its visibility.
  uint32_t (*create_res)(uint32_t index, GuestAddress model);
  void (*destroy_res)(uint32_t resId);
  void (*set_visible)(uint32_t resId, int32_t on);
  // The field units.
  void (*rebuild_grid)();
};
const FldObjectCalls& fld_object_calls();
const FldObjectCalls& fld_object_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_FldObject_UseCalls(const FldObjectCalls* calls);
