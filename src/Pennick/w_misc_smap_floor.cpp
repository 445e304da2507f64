// The floor map of the fixed tower fields: picture requests and textures by the table's groups,
// the picture tiles, the cursor, the scroll under the cursor and the party and enemy dots.
#include "Pennick/w_misc_smap_floor.h"

#include <cstdio>
#include <cstring>

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_misc_disp.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_misc_smap_draw.h"
#include "Pennick/w_misc_smap_symbols.h"
#include "Pennick/w_stparts_dirp.h"
#include "Presentation/spr_set.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

const SmapFloorCalls kDefaultCalls = {
    Q_FldFrame_CtlGetPos,
    W_Misc_CreateTmxDispExSizedProcTask,
    W_StParts_SetIconRotation,
};
// Stays non-null because W_Misc_UseSmapFloorCalls turns null back into the defaults, so fc()
// dereferences it unchecked.
const SmapFloorCalls* sCalls = &kDefaultCalls;
const SmapFloorCalls& fc() { return *sCalls; }

// The box is 126 pixels square and 63 is its centre. The integer kBoxSize below repeats the same
// size for the anchor call, so the three must change together.
constexpr float kBox = 126.0f, kHalfBox = 63.0f;
constexpr int16_t kBoxSize = 126, kIconSize = 32;
constexpr float kIconScale = 1.0f;
// 100 world units make 2.25 map pixels, so the box spans 126 / 2.25 * 100 = 5600 units.
constexpr float kPixelsPer100 = 2.25f, kHundred = 100.0f;
constexpr float kTileDepth = 5.0f, kDotDepth = 2.0f;
constexpr uint32_t kTileColour = 0xFFFFFFFFu;
constexpr float kDotInner = 8.0f, kDotOuter = 12.0f;
constexpr uint8_t kFadeHidden = 255, kFadeShown = 0;
const SgV3d kSmapEnemyArrowAxis{0.0f, 1.0f, 0.0f};  // sSmapEnemyArrowAxis

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

// Block b of the table, or 0.
GuestAddress block_of(int32_t major) {
  // The table is reached through a guest pointer that is read on each call. While it is still 0,
  // every lookup built on this returns no rows.
  const GuestAddress table = qz_guest_read32(kFldOpmapTable);
  const int8_t b = static_cast<int8_t>(major - kOpmapFirstMajor);
  // Mended: majors without a block (30, below, and past 38) read nothing instead of the bytes before
  // or after the table.
  if (!table || b < 0 || b >= kOpmapBlocks) return 0;
  return table + kOpmapBlockSize * static_cast<uint32_t>(b);
}

// A floorMapEntry of -1 gives null here through the range check in smap_floor_row, which is how
// the callers notice a field without a row.
const OpmapFloorRow* current_row(const SmapDraw* w, int32_t major) {
  return smap_floor_row(major, w->floorMapEntry);
}
// Holds the stored count to 0..kSmapFloorMaxPictures, because the callers use it to index tiles,
// floorBase, floorRows and floorTextures.
int32_t picture_count(const SmapDraw* w) {
  return w->requestCount < 0 ? 0 : w->requestCount > kSmapFloorMaxPictures ? kSmapFloorMaxPictures : w->requestCount;
}
// Without a scene the major is 0, which has no block in the table, so the row lookups that follow
// yield null.
int32_t current_major() {
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? s->major : 0;
}

bool present(const FldUnit* u) { return u && u->genus && u->sceneRes; }
KwlnTask* ctl_of(const FldUnit* u) {
  return u && u->sceneRes ? task_at(qz_guest_read32(u->sceneRes + scene_res::kCharCtlTask)) : nullptr;
}
// The unit's controller position; false without a scene object or controller.
bool unit_pos(const FldUnit* u, float* out) {
  // Cleared first, so a false return leaves zeros and not stale coordinates.
  out[0] = out[1] = out[2] = 0.0f;
  KwlnTask* ctl = ctl_of(u);
  if (!ctl) return false;
  fc().ctl_pos(out, ctl);
  return true;
}
// The hero's position, or the fixed position in fixed mode; false while the hero has no scene
// object (the scroll and the dots then do nothing).
bool centre_pos(const SmapDraw* w, float* out) {
  if (!unit_pos(fld_party_row(0), out)) return false;
  // The fixed position replaces all three floats, but only after the hero's own position was
  // found. Fixed mode therefore still needs the hero's scene object and controller.
  if (w->fixed == 1) std::memcpy(out, w->fixedPosition, 12);
  return true;
}

// v turned by the row's rotation about the vertical axis; false without a free matrix.
bool turned(const OpmapFloorRow* r, const SgV3d& v, SgV3d* out) {
  // The matrix is taken for this one turn and given back before returning. When none is free, out
  // stays untouched and the caller must drop its result.
  SgMatrix* m = qzsg_SgMatrixCreate();
  if (!m) return false;
  qzsg_SgMatrixRotate(m, &kSmapEnemyArrowAxis, r->rotation, CombinePostConcat);
  qzsg_SgV3dTransformPoint(out, &v, m);
  qzsg_SgMatrixDestroy(m);
  return true;
}

// World units to map pixels: 1000 * 2.25 / 100 = 22.5.
float scaled(float v) { return qzpc_ee_div(v * kPixelsPer100, kHundred); }

void format_path(GuestAddress buffer, const char* format, int32_t major, uint32_t minor) {
  char* p = static_cast<char*>(qz_g2h(buffer));
  // Clears the whole buffer so that no tail of a longer earlier path remains. A path that does not
  // fit is cut by snprintf and still ends in a zero.
  std::memset(p, 0, kSmapFloorPathSize);
  std::snprintf(p, kSmapFloorPathSize, format, major, minor);
}

// The dots of one family of units.
void draw_dots(KwlnTask* draw, FldUnit* (*unit)(int), int first, int last, int32_t frame) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  const OpmapFloorRow* r = current_row(w, current_major());
  float h[3];
  if (!r || !centre_pos(w, h)) return;
  const float* v = w->floorPivot;
  const SmapSymbolCalls& sc = smap_symbol_calls();
  for (int k = first; k <= last; ++k) {
    const FldUnit* u = unit(k);
    float f[3];
    if (!present(u) || !unit_pos(u, f)) continue;
    const float ax = qzpc_ee_sub(v[0], qzpc_ee_sub(r->referenceX, f[0]));
    const float az = qzpc_ee_sub(v[2], qzpc_ee_sub(r->referenceZ, f[2]));
    const float sx = qzpc_ee_sub(kHalfBox, scaled(scaled(ax)));
    const float sz = qzpc_ee_sub(kHalfBox, scaled(scaled(az)));
    SgV3d q{};
    // Comes before the sprite is made, so a failed turn leaves no unsubmitted sprite behind.
    if (!turned(r, SgV3d{scaled(qzpc_ee_sub(f[0], h[0])), 0.0f, scaled(qzpc_ee_sub(f[2], h[2]))}, &q)) continue;
    const GuestAddress a = sc.make_sprite(0, qz_guest_read32(kSmapSpriteSet), frame);
    if (!a) continue;  // no sprite record free: no dot this frame
    auto* sp = qz_guest_ptr<CampD8Sprite>(a);
    sp->depth = kDotDepth;
    // Half the sprite's size is taken off because x and y name its top-left corner, while the sum
    // before it is the dot's centre.
    const float x = qzpc_ee_sub(qzpc_ee_add(qzpc_ee_add(w->boxX, sx), q.x), qzpc_ee_div(sc.sprite_width(a), 2.0f));
    const float y = qzpc_ee_sub(qzpc_ee_add(qzpc_ee_add(w->boxY, sz), q.z), qzpc_ee_div(sc.sprite_height(a), 2.0f));
    sp->x = x;
    sp->y = y;
    // The tests use points 8 and 12 pixels into the sprite, so a dot may overlap the edge a
    // little. With boxX at 100, x must lie above 92 and below 214. A dot outside is still
    // submitted, but with the hidden fade.
    const bool inside = qzpc_ee_add(x, kDotInner) > w->boxX && qzpc_ee_add(y, kDotInner) > w->boxY &&
                        qzpc_ee_add(x, kDotOuter) < qzpc_ee_add(w->boxX, kBox) &&
                        qzpc_ee_add(y, kDotOuter) < qzpc_ee_add(w->boxY, kBox);
    sp->fade = inside ? kFadeShown : kFadeHidden;
    sc.set_sprite(a, 1);
    sc.submit_sprite(a);
  }
}

}  // namespace

const SmapFloorCalls& smap_floor_calls() { return *sCalls; }
// The table is used in place and not copied, so it must stay alive until another one is set.
void W_Misc_UseSmapFloorCalls(const SmapFloorCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

int32_t smap_floor_row_count(int32_t major) {
  const GuestAddress b = block_of(major);
  if (!b) return 0;
  const int32_t n = static_cast<int32_t>(qz_guest_read32(b));
  // Mended: a count past the block's 24 rows is held to them, so no row is read from the next block.
  return n < 0 ? 0 : n > kOpmapMaxRows ? kOpmapMaxRows : n;
}

// Returns a pointer into guest memory, not a copy. The 4 skips the count word at the head of the
// block, and any k outside the count, including the -1 of an empty slot, gives null.
const OpmapFloorRow* smap_floor_row(int32_t major, int32_t k) {
  if (k < 0 || k >= smap_floor_row_count(major)) return nullptr;
  return qz_guest_ptr<OpmapFloorRow>(block_of(major) + 4 + sizeof(OpmapFloorRow) * static_cast<uint32_t>(k));
}

// ---- Requests and textures ----

int32_t W_Misc_RequestSmapFloorFiles(KwlnTask* draw, int32_t major, int32_t minor) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return 0;
  // Old entries are wiped first, so slots beyond the new count hold -1 and resolve to no row.
  for (int16_t& e : w->floorRows) e = -1;
  w->floorMapEntry = -1;
  const int32_t n = smap_floor_row_count(major);
  for (int32_t k = 0; k < n; ++k) {
    const OpmapFloorRow* r = smap_floor_row(major, k);
    // The search does not stop at a hit, so of several matching rows the last one is kept.
    if (r->major == static_cast<uint32_t>(major) && r->minor == static_cast<uint32_t>(minor))
      w->floorMapEntry = static_cast<int16_t>(k);
  }
  if (w->floorMapEntry == -1) return 0;
  const int32_t group = static_cast<int8_t>(smap_floor_row(major, w->floorMapEntry)->group);
  int32_t j = 0;
  // Mended: a group of more than nine rows stops at the nine request slots.
  for (int32_t k = 0; k < n && j < kSmapFloorMaxPictures; ++k) {
    const OpmapFloorRow* r = smap_floor_row(major, k);
    if (r->group != group) continue;
    format_path(kSmapFloorFilePath, "smap/s%03d_%03d.tmx", major, r->minor);
    HCdvdRequest* q = smap_calls().request(static_cast<const char*>(qz_g2h(kSmapFloorFilePath)), 0);
    // A request that could not be made is stored as 0 but still takes its slot, which keeps
    // floorRequests and floorRows in step.
    w->floorRequests[j] = q ? qz_h2g(q) : 0;
    w->floorRows[j] = static_cast<int16_t>(k);
    ++j;
  }
  return j;
}

// Needs the floorMapEntry set by W_Misc_RequestSmapFloorFiles. It walks the rows in the same order
// with the same group test and limit, so texture j belongs to floorRows[j]. A different filter
// here would pair pictures with the wrong rows.
void W_Misc_LoadSmapFloorTextures(KwlnTask* draw, int32_t major) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  const OpmapFloorRow* cur = current_row(w, major);
  if (!cur) return;  // no row of this field: no pictures
  const int32_t group = static_cast<int8_t>(cur->group);
  const int32_t n = smap_floor_row_count(major);
  int32_t j = 0;
  for (int32_t k = 0; k < n && j < kSmapFloorMaxPictures; ++k) {
    const OpmapFloorRow* r = smap_floor_row(major, k);
    if (r->group != group) continue;
    format_path(kSmapFloorTexturePath, "smap/s%03d_%03d", major, r->minor);
    // The name carries no .tmx, unlike the file request. The result is stored even if it is 0, and
    // tile creation checks for that.
    w->floorTextures[j++] = smap_calls().texture_read(static_cast<const char*>(qz_g2h(kSmapFloorTexturePath)));
  }
}

// ---- Tiles, cursor, scroll ----

void W_Misc_CreateSmapFloorTileSprites(KwlnTask* draw) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  const int32_t major = current_major();
  const int32_t n = picture_count(w);
  for (int32_t j = 0; j < n; ++j) {
    // Cleared before anything can skip the slot, so later loops over the tiles find either a live
    // task or 0.
    w->tiles[j].task = 0;
    const OpmapFloorRow* r = smap_floor_row(major, w->floorRows[j]);
    if (!r) continue;
    // The unscrolled position is kept apart from the tile, because each scroll update adds its
    // offset to this base and not to the last position. Errors therefore do not build up.
    w->floorBase[j][0] = qzpc_ee_add(w->boxX, r->xOffset);
    w->floorBase[j][1] = qzpc_ee_add(w->boxY, r->yOffset);
    const GuestAddress texture = w->floorTextures[j];
    const auto* t = texture ? qz_guest_ptr<SgTexture>(texture) : nullptr;
    if (!t || !t->raster) continue;  // a picture whose texture read failed gets no tile
    const auto* raster = qz_guest_ptr<SgRaster>(t->raster);
    const int32_t rect[4] = {0, 0, raster->width, raster->height};
    // The picture may fill only part of its raster, so the far texture edge is a fraction: a width
    // of 96 in a raster 128 wide gives 0.75.
    const float farU = qzpc_ee_div(r->width, static_cast<float>(raster->width));
    const float farV = qzpc_ee_div(r->height, static_cast<float>(raster->height));
    KwlnTask* tile = fc().sized_tile(draw, texture, w->floorBase[j][0], w->floorBase[j][1], kTileColour, kTileDepth,
                                     r->width, r->height, farU, farV, rect);
    w->tiles[j].task = tile ? qz_h2g(tile) : 0;
  }
}

// Must run after W_Misc_CreateSmapFloorTileSprites, since it scrolls the tiles at once and needs
// their base positions and tasks.
void W_Misc_CreateSmapFloorCursor(KwlnTask* draw) {
  SmapDraw* w = smap_draw(draw);
  if (!w || !fld_party_row(0)->genus) return;
  // Choice: a field without a table row shows the box and its frame only, without a cursor.
  const OpmapFloorRow* r = current_row(w, current_major());
  if (!r) return;
  w->heroIcon = 0;
  const SgV2d anchor = smap_calls().box_anchor(0, kBoxSize, kBoxSize, kIconSize, kIconSize);
  w->heroIconX = qzpc_ee_add(w->boxX, anchor.x);
  w->heroIconY = qzpc_ee_add(w->boxY, anchor.y);
  KwlnTask* icon = smap_calls().direction_icon(draw, w->heroIconX, w->heroIconY, kIconSize, kIconSize, kIconScale);
  w->heroIcon = icon ? qz_h2g(icon) : 0;
  // The cursor gets the same row rotation that turns the scroll and the dots, so all three share
  // one orientation.
  if (icon) fc().icon_rotation(icon, r->rotation);
  // The pivot has to be set before the scroll below reads it. Its middle component is left alone:
  // a turn about the vertical axis keeps it out of the x and z that place the tiles.
  w->floorPivot[0] = 0.0f;
  w->floorPivot[2] = 0.0f;
  W_Misc_UpdateSmapFloorTilePositions(draw);
  const int32_t n = picture_count(w);
  // Every tile made so far gets its hidden byte set to 1, so creation alone does not show the map.
  for (int32_t j = 0; j < n; ++j)
    if (KwlnTask* t = task_at(w->tiles[j].task)) smap_calls().tile_hidden(t, 1);
}

// Moves all tiles by one common offset so that the centre position falls on the middle of the box.
// Without a row, a hero position or a free matrix, the tiles stay where they were.
void W_Misc_UpdateSmapFloorTilePositions(KwlnTask* draw) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  const OpmapFloorRow* r = current_row(w, current_major());
  float p[3];
  if (!r || !centre_pos(w, p)) return;
  const float* v = w->floorPivot;
  SgV3d t{};
  if (!turned(r, SgV3d{qzpc_ee_sub(v[0], p[0]), qzpc_ee_sub(v[1], p[1]), qzpc_ee_sub(v[2], p[2])}, &t)) return;
  // With a zero pivot and no rotation this is 63 - scaled(p.x - referenceX) - xOffset. For a hero
  // 1000 units past the reference, the current row's tile lands at boxX + 63 - 22.5 = boxX + 40.5,
  // its xOffset cancelling the one in floorBase. Other pictures of the group keep their distance
  // to it.
  const float dx =
      qzpc_ee_sub(qzpc_ee_sub(kHalfBox, scaled(qzpc_ee_sub(qzpc_ee_sub(v[0], t.x), r->referenceX))), r->xOffset);
  const float dz =
      qzpc_ee_sub(qzpc_ee_sub(kHalfBox, scaled(qzpc_ee_sub(qzpc_ee_sub(v[2], t.z), r->referenceZ))), r->yOffset);
  const int32_t n = picture_count(w);
  for (int32_t j = 0; j < n; ++j)
    if (KwlnTask* tile = task_at(w->tiles[j].task))
      smap_draw_calls().tile_position(tile, qzpc_ee_add(w->floorBase[j][0], dx), qzpc_ee_add(w->floorBase[j][1], dz));
}

// ---- Dots ----

void W_Misc_DrawSmapFloorPartyArrows(KwlnTask* draw) { draw_dots(draw, fld_party_row, 1, 3, kSmapFloorPartyFrame); }
// The party call starts at 1 because row 0 is the hero, whom the cursor stands for. Enemies use
// every row from 0, and the count less one is passed because draw_dots includes its last index.
void W_Misc_DrawSmapFloorEnemyArrows(KwlnTask* draw) {
  draw_dots(draw, fld_enemy_row, 0, kFldEnemyRowCount - 1, kSmapFloorEnemyFrame);
}

// ---- The stair icon ----

void FUN_00430220(KwlnTask* stairIcon, uint64_t position) {
  auto* w = stairIcon ? static_cast<StaireDisp*>(kwlnTaskGetWorkData(stairIcon)) : nullptr;
  if (!w) return;
  // The position is two floats packed into one 64-bit value, x in the low word and y in the high
  // word. 0x4000000041200000 gives x = 10 and y = 2. The bits are copied, not converted.
  const uint32_t xb = static_cast<uint32_t>(position), yb = static_cast<uint32_t>(position >> 32);
  float x, y;
  std::memcpy(&x, &xb, 4);
  std::memcpy(&y, &yb, 4);
  w->x = static_cast<int16_t>(qzpc_ee_ftoi(x));
  w->y = static_cast<int16_t>(qzpc_ee_ftoi(y));
  // Placing the icon also shows it, so a caller that wants it hidden must clear the flag
  // afterwards.
  w->shown = 1;
}
QZ_NATIVE(0x430220, FUN_00430220, "vpi");

void FUN_00430270(void* out, KwlnTask* stairIcon) {
  const auto* w = stairIcon ? static_cast<const StaireDisp*>(kwlnTaskGetWorkData(stairIcon)) : nullptr;
  if (!w || !out) return;
  // Copies bytes 8 to 23 of the work, so out needs room for 16 bytes. The icon's width arrives at
  // offset 8 and its height at offset 12. Both are written by the icon's draw, so they are current
  // only after it has drawn.
  std::memcpy(out, reinterpret_cast<const uint8_t*>(w) + 8, 16);
}
QZ_NATIVE(0x430270, FUN_00430270, "vpp");
