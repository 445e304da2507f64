// The mini-map's resources, its pieces made once per map (cell tiles, hero icon, frame corners)
// and its grid queries.
#include "Pennick/w_misc_smap.h"

#include <cstdio>

#include "Harlow/Field/fld_blocks.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

const SmapCalls& c() { return smap_calls(); }

// The sprite set's load completes over a few steps once its file is in memory; this many leave
// room to spare before start-up goes on without a set that cannot load.
constexpr int kSpriteSetLoadPasses = 16;

constexpr float kWorldCell = 800.0f;
constexpr int16_t kBox = 126, kIconSize = 32;
constexpr float kIconScale = 1.0f;
// The frame corners: fixed screen positions, not the box's.
constexpr float kCornerX[4] = {7.0f, 95.0f, 7.0f, 95.0f};
constexpr float kCornerY[4] = {227.0f, 227.0f, 313.0f, 313.0f};
constexpr float kCornerDepth = 50.0f;
constexpr uint8_t kHiddenFade = 255;
// Texture corners of the tiles: one-cell rooms (kinds 0 to 4) and 2 x 2 rooms (5 and up).
constexpr uint8_t kFirstLargeRoomKind = 5;
constexpr float kSmallRoomFar = 0.625f, kLargeRoomFar = 0.59375f;
constexpr uint8_t kTwoByTwoCell = 2;
constexpr int kSide = kFldDungeonGridSide;

GuestAddress room_texture_word(int k) { return kSmapRoomTextures + 4 * static_cast<GuestAddress>(k); }

bool is_anchor(const FldDungeonCell* cell) { return cell && cell->origin == 1; }
bool is_floor_anchor(const FldDungeonCell* cell) { return cell && cell->type == 1 && cell->origin == 1; }
bool in_two_by_two_anchor(const FldDungeonCell* cell) {
  return cell && cell->origin == 1 && cell->width == kTwoByTwoCell;
}

// Reads one start-up file through the file service (a plain request read at once), handing the
// request to `use` while its data is in memory. Departure: a file the disc does not hold is said
// once and `use` is not called, as the other start-up loaders do, rather than queueing a request
// that can only fail.
template <class F>
bool with_file(const char* path, F use) {
  if (!c().file_exists(path)) {
    std::fprintf(stderr, "jqpc: smap: %s is missing; it is not loaded\n", path);
    return false;
  }
  HCdvdRequest* r = c().request(path, 0);
  c().read_sync(r);
  use();
  c().destroy_request(r);
  return true;
}

void load_texture(const char* path, GuestAddress word) {
  qz_guest_write32(word, 0);
  with_file(path, [&] { qz_guest_write32(word, c().texture_read(path)); });
}

bool hero_present() {
  const FldUnit* hero = fld_party_row(0);
  return hero && hero->genus && hero->sceneRes;
}

}  // namespace

SmapDraw* smap_draw(KwlnTask* task) { return task ? static_cast<SmapDraw*>(kwlnTaskGetWorkData(task)) : nullptr; }

// ---- Resources ----

void W_Misc_LoadSmapTextures() {
  qz_guest_write32(kSmapSpriteSet, 0);
  with_file(kSmapSpriteFile, [] {
    const GuestAddress set = c().sprite_set(kSmapSpriteFile);
    qz_guest_write32(kSmapSpriteSet, set);
    // Mend: the wait is bounded; a set that cannot load stays empty (it draws nothing) and
    // start-up goes on with a line on standard error, where the console waited for ever.
    for (int pass = 0; pass < kSpriteSetLoadPasses && !c().sprite_set_loaded(set); ++pass) c().service_sprite_sets();
    if (!c().sprite_set_loaded(set))
      std::fprintf(stderr, "jqpc: smap: %s could not be loaded; its sprite set stays empty\n", kSmapSpriteFile);
  });
  for (int k = 0; k < kSmapRoomKinds; ++k) {
    char path[32];
    std::snprintf(path, sizeof path, "smap/smap%d.tmx", k);
    load_texture(path, room_texture_word(k));
  }
  load_texture(kSmapHeroArrowFile, kSmapHeroArrowTexture);
}

// ---- Pieces ----

void W_Misc_CreateSmapCellTileSprites(KwlnTask* draw) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  for (int r = 0; r < kSide; ++r)
    for (int col = 0; col < kSide; ++col) {
      const FldDungeonCell* cell = fld_dungeon_cell(col, r);
      if (!is_floor_anchor(cell)) continue;
      SmapTile& tile = w->tiles[kSide * r + col];
      tile.task = 0;  // a kept tile is dropped, not ended
      const uint8_t k = cell->kind;
      // Mend: a room kind past the nine textures gets no texture instead of the word beyond them.
      const GuestAddress texture = k < kSmapRoomKinds ? qz_guest_read32(room_texture_word(k)) : 0;
      const float far = k < kFirstLargeRoomKind ? kSmallRoomFar : kLargeRoomFar;
      KwlnTask* t = c().tile_create(draw, texture, k, cell->turn, far, far);
      tile.task = t ? qz_h2g(t) : 0;
      if (t) c().tile_hidden(t, 1);
      tile.made = 0;
    }
}

void W_Misc_CreateSmapCursor(KwlnTask* draw) {
  SmapDraw* w = smap_draw(draw);
  if (!w || !hero_present()) return;
  w->heroIcon = 0;
  const SgV2d anchor = c().box_anchor(0, kBox, kBox, kIconSize, kIconSize);
  w->heroIconX = qzpc_ee_add(w->boxX, anchor.x);
  w->heroIconY = qzpc_ee_add(w->boxY, anchor.y);
  KwlnTask* icon = c().direction_icon(draw, w->heroIconX, w->heroIconY, kIconSize, kIconSize, kIconScale);
  w->heroIcon = icon ? qz_h2g(icon) : 0;
}

void FUN_00430630(KwlnTask* draw) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  const GuestAddress set = qz_guest_read32(kSmapSpriteSet);
  for (int slot = 0; slot < 4; ++slot) {
    const GuestAddress a = campD8MakeSprite(0, set, slot);
    w->frameCorners[slot] = a;
    if (!a) continue;  // no record: the slot stays empty
    auto* sp = qz_guest_ptr<CampD8Sprite>(a);
    sp->x = kCornerX[slot];
    sp->y = kCornerY[slot];
    sp->depth = kCornerDepth;
    sp->fade = kHiddenFade;
  }
}
QZ_NATIVE(0x430630, FUN_00430630, "vp");

// ---- Grid queries ----

uint8_t W_Misc_GetSmapRoomAnchor(int8_t column, int8_t row) {
  const FldDungeonCell* cell = fld_dungeon_cell(column, row);
  // Mend: a cell outside the grid belongs to no room; the neighbours tested below are looked up
  // only inside the grid (the console read the bytes around it).
  if (!cell || cell->width != kTwoByTwoCell) return 0;
  const int32_t c0 = column, r0 = row;
  if (is_anchor(cell)) return static_cast<uint8_t>(kSide * r0 + c0);
  if (in_two_by_two_anchor(fld_dungeon_cell(c0, r0 - 1))) return static_cast<uint8_t>(kSide * (r0 - 1) + c0);
  if (in_two_by_two_anchor(fld_dungeon_cell(c0 - 1, r0))) return static_cast<uint8_t>(kSide * r0 + c0 - 1);
  if (in_two_by_two_anchor(fld_dungeon_cell(c0 - 1, r0 - 1)))
    return static_cast<uint8_t>(kSide * (r0 - 1) + c0 - 1);
  return 0;
}

void smapCellToWorld(float* out, uint32_t column, uint32_t row) {
  out[0] = static_cast<float>(800u * column);
  out[1] = 0.0f;
  out[2] = static_cast<float>(800u * row);
}

float* FUN_0042fd80(float* out, KwlnTask* draw) {
  out[0] = out[1] = out[2] = 0.0f;
  int32_t ac = 0, ar = 0;
  for (int r = 0; r < kSide; ++r)
    for (int col = 0; col < kSide; ++col) {
      const FldDungeonCell* cell = fld_dungeon_cell(col, r);
      if (cell->kind == kSmapStairRoomKind && cell->origin == 1) ac = col, ar = r;
    }
  if (SmapDraw* w = smap_draw(draw)) {
    w->stairAnchor[0] = static_cast<int8_t>(ac);
    w->stairAnchor[1] = static_cast<int8_t>(ar);
    w->stairPosition[0] = kWorldCell * static_cast<float>(ac);
    w->stairPosition[1] = kWorldCell * static_cast<float>(ar);
  }
  // The passages, in the order tested: toward row - 1, column - 1, row + 1, column + 1.
  constexpr struct {
    uint8_t bit;
    int dc, dr;
  } kPassages[4] = {{0x01, 0, -1}, {0x02, -1, 0}, {0x04, 0, 1}, {0x08, 1, 0}};
  for (int dc = 0; dc < 2; ++dc)
    for (int dr = 0; dr < 2; ++dr) {
      const int32_t col = ac + dc, r = ar + dr;
      // Mend: cells of the block past the grid's edge, and passages out of the grid, lead
      // nowhere (the console read the bytes beyond the grid).
      const FldDungeonCell* cell = fld_dungeon_cell(col, r);
      if (!cell) continue;
      for (const auto& p : kPassages) {
        if (!(cell->sides & p.bit)) continue;
        const FldDungeonCell* next = fld_dungeon_cell(col + p.dc, r + p.dr);
        if (!next || next->kind == kSmapStairRoomKind) continue;
        c().cell_marker_pos(out, col + p.dc, r + p.dr);
      }
    }
  return out;
}
QZ_NATIVE(0x42FD80, FUN_0042fd80, "ppp");
