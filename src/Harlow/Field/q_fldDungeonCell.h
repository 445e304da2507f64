// The dungeon floor's rooms as scene resources: one clone of the room model of each room's kind,
// turned and placed on its cells, with its carried models and effects, its hit areas and its
// placement markers (enemy spawns, floor objects, teleport pad, one marker per cell); the rooms
// and enemy symbols shown each frame around the hero; and the cells' marker positions.
#pragma once
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "Harlow/Field/fld_blocks.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// sFldDungeonHeroCellX and sFldDungeonHeroCellZ (i32): the hero's cell found by the last
// visibility update. No known place in the executable's data: among the field's run words.
constexpr FldFreeWord kFldDungeonHeroCellX{kFldFreeRunWords + 0x40};
constexpr FldFreeWord kFldDungeonHeroCellZ{kFldFreeRunWords + 0x44};

// Marker resources per cell marker count and the cell turn: entry [t][c] is the marker index of
// cell c ((x, z), (x + 1, z), (x, z + 1), (x + 1, z + 1)), -1 for none.
constexpr int8_t kFldCellMarkers4[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}};
constexpr int8_t kFldCellMarkers3[4][4] = {{-1, 0, 1, 2}, {0, 2, -1, 1}, {2, 1, 0, -1}, {1, -1, 2, 0}};
// Enemy symbols farther from the hero than this are hidden.
constexpr float kFldDungeonEnemyShowDistance = 2000.0f;

// Q_FldDungeon_InitCells () and Q_FldDungeon_GetCellMarkerPos (out, x, z): q_fldrcInit.h.
// Q_FldDungeon_UpdateCellVisibility (): q_sceneDraw.h.
// Builds the room whose origin is cell (x, z) as scene resources; nothing for a free cell or a
// cell that is not a room's origin.
void Q_FldDungeon_BuildCellRoom(int32_t index, int32_t x, int32_t z);
// The cell offsets (dx, dz) of the window shown for a camera yaw in degrees; returns how many
// (21 straight, 20 diagonal, 0 for a yaw that is no number).
int32_t fld_dungeon_view_window(float yaw, int32_t (*out)[2]);

// The rooms' neighbours (tests put recorders here).
struct FldDungeonCellCalls {
  GuestAddress (*clone_room)(GuestAddress model, const float* position, int32_t quarterTurns);
  int32_t (*ctl_grid_x)(KwlnTask* ctl);
  int32_t (*ctl_grid_z)(KwlnTask* ctl);
  float (*camera_yaw)();  // the main camera's frame, in degrees
  int32_t (*units_within)(GuestAddress a, GuestAddress b, float distance);
};
// Replaces them (null: the neighbours' own functions again).
void Q_FldDungeon_UseCellCalls(const FldDungeonCellCalls* calls);
