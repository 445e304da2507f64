// The floor mini-map: the draw task's work record that its pieces share, the resources loaded
// once at start-up (sprite set and room textures), the pieces made once per map (cell tiles, the
// hero's direction icon, the frame corners), the grid queries (2 x 2 room anchor, cell centre,
// stair room and its approach cell), and the reveal of cells as the party walks with the
// discovery of the stairs and the escape point.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Pennick/w_misc.h"
#include "Pennick/w_misc_disp.h"
#include "Pennick/w_stparts_npc_think.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct KwlnTask;
struct HCdvdRequest;

// ---- Guest words ----
// The mini-map sprite set "smap/i_mini_map01.spr" (frames 0 to 3 the frame corners, 4 the stair
// icon, 13 a sparkle) and the room tile textures by room kind (9 words).
constexpr GuestAddress kSmapSpriteSet = 0x7CE6E4;
constexpr GuestAddress kSmapRoomTextures = 0x95C0E0;
constexpr int kSmapRoomKinds = 9;
constexpr uint8_t kSmapStairRoomKind = 8;
// The ready byte: 1 once the draw task's set-up states are through.
constexpr GuestAddress kSmapReady = 0x7CE6DC;
static_assert(kSmapRoomTextures + 4 * kSmapRoomKinds <= kSmapRevealedCells);

inline constexpr char kSmapSpriteFile[] = "smap/i_mini_map01.spr";
inline constexpr char kSmapHeroArrowFile[] = "smap/symbol/smap_p.tmx";

// ---- The draw task's work (2,996 bytes) ----
struct SmapTile {
  GuestAddress task;  // "w_tmx_disp_proc" of the room anchored at this cell, 0 for none
  uint8_t made;       // cleared when the tile is made
  uint8_t unused5[3];
};
static_assert(sizeof(SmapTile) == 8);

struct SmapDraw {
  uint8_t state;
  uint8_t unused1[3];
  GuestAddress floorRequests[9];
  GuestAddress floorTextures[9];
  GuestAddress frameCorners[4];  // CampD8Sprite
  SmapTile tiles[256];           // by cell index 16 row + column
  float boxX, boxY;
  uint8_t visible;
  uint8_t fixed;
  uint8_t unused2150[2];
  float fixedPosition[3];
  uint32_t reserved[9];
  GuestAddress heroIcon;  // "smap_symbol_dirp"
  float heroIconX, heroIconY;
  uint8_t unused2212[28];
  float followerSymbols[3][2];
  int8_t sparkleCounters[3][5];
  int8_t sparkleDelays[3][5];
  int16_t sparkleX[3][5];
  int16_t sparkleY[3][5];
  int16_t followerHalo[3];
  uint8_t followerDrawn[3];
  uint8_t unused2363;
  float enemySymbols[24][2];
  int16_t enemyPulse;
  uint8_t unused2558[2];
  float objectSymbols[32][2];
  float escapeSymbol[2];
  int8_t escapeCell[2];  // column, row
  uint8_t unused2826;
  int8_t stairApproachCell[2];  // column, row
  uint8_t unused2829[3];
  float stairPosition[3];  // 800 column, 800 row, 0 of the stair room's anchor
  GuestAddress stairIcon;
  GuestAddress boxfill;
  GuestAddress mask;
  int8_t viewSize;  // 7
  int8_t cellSize;  // 18
  int8_t requestCount;  // the floor map's picture count
  uint8_t unused2859;
  float floorBase[10][2];   // floor map: base position of picture j (box + its row's offsets)
  int16_t floorRows[10];    // floor map: table row of picture j, -1 when empty
  int16_t floorMapEntry;    // floor map: the current field's table row; -1 at creation and when none
  uint8_t unused2962[18];
  float floorPivot[3];      // floor map: pivot of the world rotation
  int8_t stairAnchor[2];  // column, row
  uint8_t floorMap2[2];
};
static_assert(sizeof(SmapDraw) == 2996);
static_assert(offsetof(SmapDraw, floorRequests) == 4 && offsetof(SmapDraw, floorTextures) == 40 &&
              offsetof(SmapDraw, frameCorners) == 76 && offsetof(SmapDraw, tiles) == 92 &&
              offsetof(SmapDraw, boxX) == 2140 && offsetof(SmapDraw, visible) == kSmapVisibleByte &&
              offsetof(SmapDraw, fixed) == 2149 && offsetof(SmapDraw, fixedPosition) == 2152 &&
              offsetof(SmapDraw, reserved) == 2164 && offsetof(SmapDraw, heroIcon) == 2200 &&
              offsetof(SmapDraw, heroIconX) == 2204 && offsetof(SmapDraw, followerSymbols) == 2240 &&
              offsetof(SmapDraw, sparkleCounters) == 2264 && offsetof(SmapDraw, sparkleDelays) == 2279 &&
              offsetof(SmapDraw, sparkleX) == 2294 && offsetof(SmapDraw, sparkleY) == 2324 &&
              offsetof(SmapDraw, followerHalo) == 2354 && offsetof(SmapDraw, followerDrawn) == 2360 &&
              offsetof(SmapDraw, enemySymbols) == 2364 && offsetof(SmapDraw, enemyPulse) == 2556 &&
              offsetof(SmapDraw, objectSymbols) == 2560 && offsetof(SmapDraw, escapeSymbol) == 2816 &&
              offsetof(SmapDraw, escapeCell) == 2824 && offsetof(SmapDraw, stairApproachCell) == 2827 &&
              offsetof(SmapDraw, stairPosition) == 2832 && offsetof(SmapDraw, stairIcon) == 2844 &&
              offsetof(SmapDraw, boxfill) == 2848 && offsetof(SmapDraw, mask) == 2852 &&
              offsetof(SmapDraw, viewSize) == 2856 && offsetof(SmapDraw, cellSize) == 2857 &&
              offsetof(SmapDraw, requestCount) == 2858 && offsetof(SmapDraw, floorBase) == 2860 &&
              offsetof(SmapDraw, floorRows) == 2940 && offsetof(SmapDraw, floorMapEntry) == 2960 &&
              offsetof(SmapDraw, floorPivot) == 2980 &&
              offsetof(SmapDraw, stairAnchor) == 2992);

// The draw task's work (null for a null task).
SmapDraw* smap_draw(KwlnTask* task);

// ---- Resources, made once for the run ----
void W_Misc_LoadSmapTextures();  // (declared in w_misc.h too)

// ---- Pieces made once per map ----
void W_Misc_CreateSmapCellTileSprites(KwlnTask* draw);
void W_Misc_CreateSmapCursor(KwlnTask* draw);
void FUN_00430630(KwlnTask* draw);  // the four frame corners

// ---- Grid queries ----
// The anchor cell index of the 2 x 2 room the cell belongs to, or 0.
uint8_t W_Misc_GetSmapRoomAnchor(int8_t column, int8_t row);
// (800 column, 0, 800 row): the centre of the cell.
void smapCellToWorld(float* out, uint32_t column, uint32_t row);
// Finds the stair room (stored in the draw task's work) and gives the position of the cell
// through which it is entered.
float* FUN_0042fd80(float* out, KwlnTask* draw);

// ---- Reveal and discovery ----
void W_Misc_RevealSmapCells(KwlnTask* draw, uint8_t member, int8_t column, int8_t row);
int32_t FUN_00435260(uint8_t member);  // 1 when the follower is absent, else its paused byte
int32_t FUN_0043c730(uint8_t member);  // 1 when none of the follower's busy bytes is 1
// (W_Misc_IsAnyFollowerPaused: w_misc.h.)

// (The textured quad tasks and the box anchor: w_misc_disp.h.)

// The calls of the mini-map's pieces into the file service, the sprite sets, the engine's texture
// read and the display tasks, behind one replaceable table: the program uses their own functions,
// tests put recorders in their place.
struct SmapCalls {
  int32_t (*file_exists)(const char* path);
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  void (*read_sync)(HCdvdRequest* request);
  int32_t (*destroy_request)(HCdvdRequest* request);
  GuestAddress (*sprite_set)(const char* file);  // func_00112370
  int (*service_sprite_sets)();                  // func_001120c0
  int (*sprite_set_loaded)(GuestAddress set);    // H_Maestro_00111f30
  GuestAddress (*texture_read)(const char* name);
  KwlnTask* (*tile_create)(KwlnTask* parent, GuestAddress texture, uint8_t sizeClass, int32_t rotation, float farU,
                           float farV);
  void (*tile_hidden)(KwlnTask* tile, int32_t hidden);
  SgV2d (*box_anchor)(int32_t type, int16_t width1, int16_t height1, int16_t width2, int16_t height2);
  KwlnTask* (*direction_icon)(KwlnTask* parent, float x, float y, int32_t width, int32_t height, float scale);
  void (*cell_marker_pos)(float* out, int32_t column, int32_t row);
};
const SmapCalls& smap_calls();
const SmapCalls& smap_default_calls();
void W_Misc_UseSmapCalls(const SmapCalls* calls);  // null: the program's own
