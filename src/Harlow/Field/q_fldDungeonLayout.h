// The random dungeon floor's layout: room patterns placed on the 16 x 16 cell grid of the field
// state, joined door to door by a depth-first walk, with the free cells beside doorless walls
// sealed; whole layouts are drawn again until one meets the floor's room-cell bounds and holds the
// one-door start room.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "Harlow/Field/fld_blocks.h"
#include "platform/runtime/guest_memory.h"

// ---- Records ----
// A room pattern: its 3 x 3 tile numbers, and in a working copy the cells filled from the tile
// table (only each cell's first byte, its sides byte, is used).
struct FldDungeonPattern {
  uint8_t kind;    // 0 to 8; 0xFF in the placeholder pattern 0
  uint8_t width;   // cells, 1 to 3
  uint8_t depth;   // cells along z, 1 to 3
  int8_t level;
  uint8_t tiles[9];  // row order: (0,0) (1,0) (2,0) (0,1) ...
  uint8_t unused13;
  uint8_t cells[9][8];
};
static_assert(sizeof(FldDungeonPattern) == 86 && offsetof(FldDungeonPattern, tiles) == 4 &&
              offsetof(FldDungeonPattern, cells) == 14);

constexpr int kFldDungeonPatternsPerSet = 10;
constexpr int kFldDungeonPatternSets = 9;
// Whole-layout attempts before the generator gives up on a floor whose bounds cannot be met.
constexpr int32_t kFldDungeonLayoutAttempts = 100000;
constexpr int kFldDungeonTileCount = 36;
constexpr int kFldDungeonStartPattern = 5;
constexpr int kFldDungeonAnchorPattern = 9;
constexpr uint8_t kFldDungeonOneDoorKind = 4;
// Cell types.
constexpr uint8_t kFldCellFree = 0, kFldCellRoom = 1, kFldCellClosed = 2;
// Sides byte: open sides inside a room, and doors to the next cell.
constexpr uint8_t kFldDoorNorth = 0x10, kFldDoorWest = 0x20, kFldDoorSouth = 0x40, kFldDoorEast = 0x80;
// Floor flags bit 0: no sealing after a placement.
constexpr int32_t kFldFloorFlagsNoSeal = 1;
// More tries than this at one cell fail the attempt.
constexpr uint32_t kFldDungeonMaxTries = 10000;

// The generator's work globals (i32 each), among the field's run words (no known place in the
// executable's data).
constexpr FldFreeWord kFldDungeonPlacedRooms{kFldFreeRunWords + 0x0};   // sFldDungeonPlacedRooms
constexpr FldFreeWord kFldDungeonPlaceTries{kFldFreeRunWords + 0x4};    // sFldDungeonPlaceTries
constexpr FldFreeWord kFldDungeonLayoutFailed{kFldFreeRunWords + 0x8};  // sFldDungeonLayoutFailed

// The dungeon fields of the field state (bytes 60 to 67).
struct FldDungeonFloorCells {
  uint8_t startX, startZ, anchorX, anchorZ, startTurn, anchorTurn, leastRoomCells, mostRoomCells;
};
static_assert(sizeof(FldDungeonFloorCells) == 8);
inline FldDungeonFloorCells* fld_dungeon_floor_cells() {
  return reinterpret_cast<FldDungeonFloorCells*>(fld_state()->floorBytes);
}
static_assert(offsetof(FldState, floorBytes) == 60 && offsetof(FldState, floorParam2) == 67);

// The room pattern table (sets 0 to 8 of ten patterns) and the tile table.
const FldDungeonPattern* fld_dungeon_pattern(int32_t set, int32_t pattern);  // null outside the table
const uint8_t* fld_dungeon_tile(int32_t tile);                              // 8 bytes; null outside

// ---- Interfaces ----
// Fills the grid; returns once a layout is accepted. The second argument is not read.
void Q_FldDungeon_GenerateLayout(int32_t set, int32_t ignored);
// Places a room covering cell (x, z), reached from cell (parentX, parentZ), then follows its doors.
void Q_FldDungeon_PlaceRoomsFrom(int32_t set, int32_t x, int32_t z, int32_t parentX, int32_t parentZ);
// Finds an anchor for the turned pattern so that it covers (x, z): 1 with (x, z) set to it, or 0.
int32_t Q_FldDungeon_FindPatternPlacement(const FldDungeonPattern* pattern, int32_t* x, int32_t* z);
// Writes the turned pattern into the grid with its anchor at (x, z).
void Q_FldDungeon_PlacePattern(const FldDungeonPattern* pattern, int32_t x, int32_t z, int32_t turn);
// Fills the copy's cells from the tile table and turns them by 1 << turn (other masks: no turn).
void Q_FldDungeon_RotatePattern(FldDungeonPattern* pattern, int32_t turnMask);

// Seam for tests: the random draws (null: the engine's generator).
void Q_FldDungeon_UseRandom(uint32_t (*draw)());
