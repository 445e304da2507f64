// The field units' fixed guest blocks: the field objects, the teleport pad, the unit rows, the
// enemy table image and the work globals of the units, the event grid, the skirmishes, the enemy
// touch and pursuit words and the follower words; their records, one accessor each, and the
// dungeon cell rule. The field state record itself is the field root's (field.h).
//
// The mini-map's readers fix the objects, the pad and the unit rows; the blocks after the unit
// block have no known place in the executable's data: they lie one after another in the field's
// own block of platform memory (fld_free_words.h), at the offsets they keep from each other.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_free_words.h"
#include "platform/runtime/guest_memory.h"

// ---- Addresses ----
// The 32 field objects (FldObject), then the teleport pad (FldTeleportPad).
constexpr GuestAddress kFldObjects = 0x86BE80;
constexpr int kFldObjectCount = 32;
constexpr uint32_t kFldObjectSize = 312;
constexpr GuestAddress kFldTeleportPad = 0x86E580;
constexpr uint32_t kFldTeleportPadSize = 280;
// The unit block: 4 patrol rows, 24 enemy rows, 4 party rows (row 0 the hero), 448 bytes each.
constexpr GuestAddress kFldUnitBlock = 0x86E6A0;
constexpr uint32_t kFldUnitRowSize = 448;
constexpr int kFldPatrolRowCount = 4, kFldEnemyRowCount = 24, kFldPartyRowCount = 4;
constexpr GuestAddress kFldPatrolRows = kFldUnitBlock;
constexpr GuestAddress kFldEnemyRows = 0x86EDA0;
constexpr GuestAddress kFldPartyRows = 0x8717A0;  // the hero's row, then followers 1 to 3
constexpr GuestAddress kFldUnitBlockEnd = kFldPartyRows + kFldPartyRowCount * kFldUnitRowSize;
static_assert(kFldEnemyRows == kFldPatrolRows + kFldPatrolRowCount * kFldUnitRowSize &&
              kFldPartyRows == kFldEnemyRows + kFldEnemyRowCount * kFldUnitRowSize);
// sFldEnemyCount: i32, the enemy rows in use (a word the tooling reads too).
constexpr GuestAddress kFldEnemyCount = 0x7CE28C;

// In the field's own block:
// sFldEnemyTableImage: the field enemy table file, copied whole. Its size is bounded by this
// buffer: 384 bytes of think parameters and one 24-byte weapon record for each of the 256
// held weapon types a byte can name.
constexpr FldFreeWord kFldEnemyTableImage{kFldFreePlacedBlocks + 0x0};
constexpr uint32_t kFldEnemyTableImageSize = 384 + 256 * 24;
// sFldEnemyTable and sFldEnemyWeaponRecords: u32 guest addresses into the image.
constexpr FldFreeWord kFldEnemyTable{kFldFreePlacedBlocks + 0x1A00};
constexpr FldFreeWord kFldEnemyWeaponRecords{kFldFreePlacedBlocks + 0x1A04};
// sFldEnemyWeaponRecordCount: u32, the weapon records the installed file held (its place in the
// executable's data is not known: one of the field's own words).
constexpr FldFreeWord kFldEnemyWeaponRecordCount{kFldFreeUnitWords + 0x0};
// gFldUnitsPcMdl: the party model cache, four FldPcModelSlot entries.
constexpr FldFreeWord kFldPcModelSlots{kFldFreePlacedBlocks + 0x1A10};
constexpr int kFldPcModelSlotCount = 4;
// sFldObjectInReach (u32, the FldObject in reach of the hero) and sFldObjectCount (i32) after it.
constexpr FldFreeWord kFldObjectInReach{kFldFreePlacedBlocks + 0x1A30};
constexpr FldFreeWord kFldObjectCountWord{kFldFreePlacedBlocks + 0x1A34};
// sFldEventGrid: 4 x 4 FldEventGridBlock records, block (column c, row r) at 784 r + 196 c.
constexpr FldFreeWord kFldEventGrid{kFldFreePlacedBlocks + 0x1A40};
constexpr int kFldEventGridSide = 4;
constexpr uint32_t kFldEventGridSize = 16 * 196;
// sFldSkirmishSlots: three u32 words, the tasks of the running skirmishes (0 free).
constexpr FldFreeWord kFldSkirmishSlots{kFldFreePlacedBlocks + 0x2680};
constexpr int kFldSkirmishSlotCount = 3;
// sFldTouchedEnemyRow (i16, -1 none) and sFldTouchedPartyMember (u8).
constexpr FldFreeWord kFldTouchedEnemyRow{kFldFreePlacedBlocks + 0x2690};
constexpr FldFreeWord kFldTouchedPartyMember{kFldFreePlacedBlocks + 0x2692};
// sEnePursuitFlags: one byte per enemy row (0 wandering, 1 noticed or pursuing, 2 walking home).
constexpr FldFreeWord kEnePursuitFlags{kFldFreePlacedBlocks + 0x26A0};
// sFollowerOrder (u8), sFollowerFormationKind (u8), sFollowerSlot (3 x u8, members 1 to 3).
constexpr FldFreeWord kFollowerOrder{kFldFreePlacedBlocks + 0x26C0};
constexpr FldFreeWord kFollowerFormationKind{kFldFreePlacedBlocks + 0x26C1};
constexpr FldFreeWord kFollowerSlots{kFldFreePlacedBlocks + 0x26C2};
// sFldEventTimeUpWait: i32, the field event task's tick counter of the time-up wait after a battle.
constexpr FldFreeWord kFldEventTimeUpWait{kFldFreePlacedBlocks + 0x26D0};
// sPartyAvoidCombat: u8, 1 makes followers avoid starting fights (copied into each follower task).
constexpr FldFreeWord kPartyAvoidCombat{kFldFreePlacedBlocks + 0x26D4};
constexpr FldFreeWord kFldBlocksEnd{kFldFreePlacedBlocks + 0x26D8};
static_assert(kFldEnemyTable.offset >= kFldEnemyTableImage.offset + kFldEnemyTableImageSize &&
              kFldEventGrid.offset + kFldEventGridSize <= kFldSkirmishSlots.offset &&
              kFldBlocksEnd.offset <= kFldFreePlacedBlocks + kFldFreePlacedBlockBytes);

// ---- Records ----
// One field unit row.
struct FldUnit {
  uint8_t savedMatrix[64];  // SgMatrix; position at 48
  uint32_t unused64;
  int32_t ownsModel;
  GuestAddress genus;       // DatUnitGenus; non-zero: the row is in use
  GuestAddress encountRow;
  GuestAddress model;       // MdlModel
  GuestAddress sceneRes;    // the character scene resource; non-zero: on the field
  uint8_t ownMarker[272];   // enemy rows: the spawn marker's head
  GuestAddress marker;
  GuestAddress thinkTask;
  GuestAddress moverTask;
  GuestAddress iconTask;
  GuestAddress matAnimTask;
  GuestAddress fadeTask;
  GuestAddress badstatTask;
  int32_t level;
  int32_t heroLevel;
  int32_t kind;       // enemy kind 1 to 5; 0 in party rows
  int32_t sizeClass;  // enemy size class 0 to 3
  int16_t cellX, cellZ;
  uint8_t savedThink[5];
  uint8_t unused413;
  uint16_t weaponLayers[5];
  uint16_t charId;  // party rows: 1 the hero
  uint16_t pickedItem[2];
  GuestAddress scriptRequest;
  GuestAddress scriptImage;
  uint32_t scriptSize;
  uint32_t unused444;
};
static_assert(sizeof(FldUnit) == kFldUnitRowSize);
static_assert(offsetof(FldUnit, genus) == 72 && offsetof(FldUnit, model) == 80 && offsetof(FldUnit, sceneRes) == 84 &&
              offsetof(FldUnit, marker) == 360 && offsetof(FldUnit, thinkTask) == 364 &&
              offsetof(FldUnit, moverTask) == 368 && offsetof(FldUnit, level) == 388 && offsetof(FldUnit, kind) == 396 &&
              offsetof(FldUnit, sizeClass) == 400 && offsetof(FldUnit, cellX) == 404 &&
              offsetof(FldUnit, savedThink) == 408 && offsetof(FldUnit, weaponLayers) == 414 &&
              offsetof(FldUnit, charId) == 424 && offsetof(FldUnit, scriptRequest) == 432);

struct FldPcModelSlot {
  int16_t type;
  uint16_t id;
  GuestAddress model;
};
static_assert(sizeof(FldPcModelSlot) == 8);

struct FldObject {
  int32_t inUse;
  uint32_t scriptStarted;
  int16_t resId;
  uint16_t unused10;
  uint8_t marker[272];  // the object marker's head: position at 268 of the record, yaw at 280
  GuestAddress entry;   // FldObjectEntry
  uint8_t item[20];     // DatEquipEntry
  GuestAddress ring;    // the base ring model
};
static_assert(sizeof(FldObject) == kFldObjectSize && offsetof(FldObject, entry) == 284 &&
              offsetof(FldObject, ring) == 308);

struct FldTeleportPad {
  int32_t state;        // 0 not decided, 1 placed, 2 none on this floor
  uint8_t marker[272];  // the pad marker's head: position at 260 of the record
  GuestAddress ring;
};
static_assert(sizeof(FldTeleportPad) == kFldTeleportPadSize && offsetof(FldTeleportPad, ring) == 276);

constexpr int kFldEventGridListSize = 24;
struct FldEventGridBlock {
  GuestAddress enemies[kFldEventGridListSize];  // FldUnit rows, ended by the first 0
  GuestAddress objects[kFldEventGridListSize];  // FldObject records, ended by the first 0
  GuestAddress teleportPad;
};
static_assert(sizeof(FldEventGridBlock) == 196);

// One cell of the dungeon grid in the field state (cell (x, z) at 72 + 256 z + 16 x).
struct FldDungeonCell {
  uint8_t type, origin, kind, unused3;
  int16_t roomResId;  // the scene resource id of the cell's room (hit) model
  uint8_t turn, width, depth, number;
  int8_t level;
  uint8_t sides;
  int32_t markerResId;
};
static_assert(sizeof(FldDungeonCell) == 16 && offsetof(FldDungeonCell, roomResId) == 4 &&
              offsetof(FldDungeonCell, sides) == 11);
constexpr int kFldDungeonGridSide = 16;

// ---- Accessors (null outside the block) ----
inline FldUnit* fld_patrol_row(int k) {
  return k >= 0 && k < kFldPatrolRowCount ? qz_guest_ptr<FldUnit>(kFldPatrolRows + kFldUnitRowSize * k) : nullptr;
}
inline FldUnit* fld_enemy_row(int e) {
  return e >= 0 && e < kFldEnemyRowCount ? qz_guest_ptr<FldUnit>(kFldEnemyRows + kFldUnitRowSize * e) : nullptr;
}
// Party row m: 0 the hero, 1 to 3 the followers.
inline FldUnit* fld_party_row(int m) {
  return m >= 0 && m < kFldPartyRowCount ? qz_guest_ptr<FldUnit>(kFldPartyRows + kFldUnitRowSize * m) : nullptr;
}
inline FldObject* fld_object(int k) {
  return k >= 0 && k < kFldObjectCount ? qz_guest_ptr<FldObject>(kFldObjects + kFldObjectSize * k) : nullptr;
}
inline FldTeleportPad* fld_teleport_pad() { return qz_guest_ptr<FldTeleportPad>(kFldTeleportPad); }
inline FldPcModelSlot* fld_pc_model_slot(int s) {
  return s >= 0 && s < kFldPcModelSlotCount ? qz_guest_ptr<FldPcModelSlot>(kFldPcModelSlots) + s : nullptr;
}
inline FldEventGridBlock* fld_event_grid_block(int column, int row) {
  if (column < 0 || column >= kFldEventGridSide || row < 0 || row >= kFldEventGridSide) return nullptr;
  return qz_guest_ptr<FldEventGridBlock>(kFldEventGrid) + kFldEventGridSide * row + column;
}
// A fixed guest word of the blocks above, typed.
template <class T>
inline T& fld_word(GuestAddress a) {
  return *qz_guest_ptr<T>(a);
}

// ---- The dungeon cell rule ----
// The cell column (or row) of a coordinate: (c + 400) / 800 truncated toward zero, in console
// arithmetic. Cells are 800 wide, centred on multiples of 800; the truncation gives cell 0 down to
// -1200 (exclusive) and -1 at -1200, and 16 or more far out.
int32_t fld_cell_of(float coordinate);
// The grid cell (column, row) of the field state, or null outside 0..15 on either axis: a cell
// beyond the grid has no geometry and no record.
FldDungeonCell* fld_dungeon_cell(int32_t column, int32_t row);
