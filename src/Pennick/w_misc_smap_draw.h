// The floor mini-map's draw task "w_smap draw proc": the choice between the cell mini-map of the
// random and boss floors and the floor map of the other tower fields, the set-up of either, the
// per-frame view (tiles, hero icon, reveal, the window walk over the cells around the hero, the
// stair icon), its visibility and fixed mode, and the in-cell scroll offsets that place the map
// against the hero. Creation, visibility, fixed mode and readiness are declared in w_misc.h for
// the field code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Pennick/w_misc.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_misc_smap_mask.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

constexpr uint32_t kSmapDrawPriority = 4207;
inline constexpr char kSmapDrawTaskName[] = "w_smap draw proc";

// Update states (3 to 12 are not used).
enum SmapDrawState : uint8_t {
  kSmapChooseMode = 0,
  kSmapStart = 1,
  kSmapMakeMask = 2,
  kSmapSetUp = 13,
  kSmapView = 14,
  kSmapFloorRequest = 15,
  kSmapFloorWait = 16,
  kSmapFloorMake = 17,
  kSmapFloorView = 18,
  kSmapEnd = 19,
};

// The stair icon's work (28 bytes, owned by "w_staire_disp_proc"); the draw task places the icon
// and shows or hides it through it.
struct StaireDisp {
  int16_t x, y;  // screen position of the icon's top-left corner
  uint8_t unused4[12];
  int32_t width, height;  // of the icon's frame, written by every draw
  uint8_t shown;          // 1 draws the icon
  uint8_t unused25[3];
};
static_assert(sizeof(StaireDisp) == 28 && offsetof(StaireDisp, width) == 16 && offsetof(StaireDisp, shown) == 24);

// ---- The task ----
GuestAddress W_Misc_UpdateSmapDrawProcTask(KwlnTask* task);  // 0 goes on, kKwlnTaskEnd ends
void W_Misc_DestroySmapDrawProcTask(KwlnTask* task);

// ---- In-cell scroll offsets: cell size S/2 at the cell's low edge down to -S/2 at its high edge,
// 0 at its centre. Units by the cell their controller keeps, positions by their own cell. ----
float FUN_00429ef0(float cellSize, int32_t member);  // party member x, whole
float FUN_00429fe0(float cellSize, int32_t member);  // party member z, whole
float FUN_0042a230(float cellSize, int32_t enemy);   // enemy x
float FUN_0042a310(float cellSize, int32_t enemy);   // enemy z
float FUN_0042a3f0(float cellSize, const float* position);  // x
float FUN_0042a4a0(float cellSize, const float* position);  // z
float FUN_0042a0d0(float cellSize, const float* position);  // x, whole
float FUN_0042a180(float cellSize, const float* position);  // z, whole

// ---- Pieces the draw task drives ----
// (The mask and the stair icon: w_misc_smap_mask.h.)
// The follower sparkles (w_misc_smap_symbols.cpp): reset of follower m's five, and one step of
// the cycle for the followers drawn this frame that fight a solo battle.
void W_Misc_ResetSmapPartySparkles(uint8_t member);
void FUN_0042cd80(KwlnTask* draw);
// The symbols drawn for one cell of the window (grid column and row, view column and row):
// followers, enemies, script markers, floor objects, teleport pad (w_misc_smap_symbols.cpp).
void W_Misc_DrawSmapPartySymbol(KwlnTask* draw, uint8_t member, int32_t column, int32_t row, int32_t viewColumn,
                                int32_t viewRow);
void W_Misc_DrawSmapEnemySymbols(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow);
void W_Misc_DrawSmapMarkers(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow);
void W_Misc_DrawSmapObjects(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow);
void W_Misc_DrawSmapTeleportMarker(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow);
// The floor map of the fixed tower fields (w_misc_smap_floor.cpp).
int32_t W_Misc_RequestSmapFloorFiles(KwlnTask* draw, int32_t major, int32_t minor);  // the request count
void W_Misc_LoadSmapFloorTextures(KwlnTask* draw, int32_t major);
void W_Misc_CreateSmapFloorTileSprites(KwlnTask* draw);
void W_Misc_CreateSmapFloorCursor(KwlnTask* draw);
void W_Misc_UpdateSmapFloorTilePositions(KwlnTask* draw);
void W_Misc_DrawSmapFloorPartyArrows(KwlnTask* draw);
void W_Misc_DrawSmapFloorEnemyArrows(KwlnTask* draw);
// (The box-fill task and the textured quad setters: w_misc_disp.h.)

// The draw task's calls into the field's queries and into the pieces above, behind one
// replaceable table: the program uses their own functions, tests put recorders in their place.
// (The tiles' hidden byte, the box anchor and request release go through SmapCalls.)
struct SmapDrawCalls {
  int32_t (*field_has_smap)();  // func_001ddd30
  int32_t (*tower_field)();     // func_001a01c0
  int32_t (*random_floor)();    // Q_Scene_IsRandomDungeonFloor
  int32_t (*boss_floor)();      // Q_Scene_IsBossFloor
  KwlnTask* (*create_mask)(KwlnTask* parent, uint64_t box, int8_t viewSize, uint8_t mode);
  KwlnTask* (*create_stair_icon)(KwlnTask* parent);
  void (*reset_sparkles)(uint8_t member);
  void (*step_sparkles)(KwlnTask* draw);
  void (*party_symbol)(KwlnTask* draw, uint8_t member, int32_t column, int32_t row, int32_t viewColumn,
                       int32_t viewRow);
  void (*enemy_symbols)(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow);
  void (*markers)(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow);
  void (*objects)(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow);
  void (*teleport_marker)(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow);
  int32_t (*request_floor_files)(KwlnTask* draw, int32_t major, int32_t minor);
  int32_t (*file_loaded)(HCdvdRequest* request);  // H_Cdvd_IsFileLoaded
  void (*load_floor_textures)(KwlnTask* draw, int32_t major);
  void (*create_floor_tiles)(KwlnTask* draw);
  void (*create_floor_cursor)(KwlnTask* draw);
  void (*update_floor_tiles)(KwlnTask* draw);
  void (*floor_party_arrows)(KwlnTask* draw);
  void (*floor_enemy_arrows)(KwlnTask* draw);
  KwlnTask* (*create_boxfill)(KwlnTask* parent, float x, float y, int32_t priorityType);
  void (*boxfill_rect)(KwlnTask* task, float x, float y, const int32_t* rectangle);
  void (*boxfill_depth)(KwlnTask* task, int32_t depth);
  void (*boxfill_shown)(KwlnTask* task, int32_t flag);
  void (*tile_position)(KwlnTask* tile, float x, float y);
  void (*tile_color)(KwlnTask* tile, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  int (*destroy_texture)(void* texture);  // qzsg_SgTextureDestroy
};
const SmapDrawCalls& smap_draw_calls();
const SmapDrawCalls& smap_draw_default_calls();
void W_Misc_UseSmapDrawCalls(const SmapDrawCalls* calls);  // null: the program's own
