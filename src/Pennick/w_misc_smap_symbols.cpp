// The mini-map's symbols: followers, enemies, script markers, floor objects and the teleport pad;
// the follower sparkles and the solo-battle query; the script command SET_SMAP_MARKER.
#include "Pennick/w_misc_smap_symbols.h"

#include <cstring>

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_fldSight.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_misc_smap_draw.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Presentation/spr_set.h"
#include "Script/scrTraceCode.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"

namespace {

const SmapSymbolCalls kDefaultCalls = {
    campD8MakeSprite, campD8SetSprite,   campD8SubmitSprite,    func_001126b0,
    func_00112740,    qzsg_SgpRandom,    datGetBadStatusNoDown, Q_FldEvent_AreUnitsWithinDist,
};
const SmapSymbolCalls* g_calls = &kDefaultCalls;
const SmapSymbolCalls& sc() { return *g_calls; }

constexpr int kFollowers = 3, kSparkles = 5;
constexpr int kEnemies = kFldEnemyRowCount;
constexpr int32_t kSparkleEnd = 21, kSparkleRedelay = 4, kSparkleStagger = 4;
constexpr int32_t kHaloEnd = 41, kPulseEnd = 21;
constexpr float kPiOver40 = 0.07853982f, kPiOver20 = 0.15707964f;
constexpr float kBox = 126.0f, kInnerEdge = 8.0f, kOuterEdge = 12.0f, kCorner = 8.0f, kHaloShift = 3.0f;
constexpr float kSymbolDepth = 2.0f, kHaloDepth = 3.0f, kSparkleDepth = 1.0f;
constexpr float kNearHero = 2000.0f;
constexpr int32_t kFrameGood = 7, kFrameAiling = 8, kFrameDead = 9, kFrameHalo = 10, kFrameEnemy = 11,
                  kFrameSparkle = 13;
constexpr uint32_t kStatusAiling = 0x80, kStatusDead = 0x80000;
constexpr int32_t kReaperKind = 4;
constexpr uint8_t kSoloFighting1 = 3, kSoloFighting2 = 6;
constexpr int32_t kFramePad = 5, kFrameTreasure = 12;
constexpr uint8_t kFadeHidden = 255, kFadeShown = 0;
constexpr int kSide = kFldDungeonGridSide;
// The object's world position in its record, and the teleport pad's.
constexpr uint32_t kObjectPosition = 268, kPadPosition = 260;
constexpr int32_t kPadPlaced = 1;

struct SmapMarker {
  int32_t kind;  // 0 empty, 1 to 4 drawn
  float x, y, z;
};
static_assert(sizeof(SmapMarker) == kSmapMarkerSize);
SmapMarker* marker(int i) { return qz_guest_ptr<SmapMarker>(kSmapMarkers + kSmapMarkerSize * i); }

bool present(const FldUnit* row) { return row && row->genus && row->sceneRes; }
KwlnTask* ctl_of(const FldUnit* row) {
  return row && row->sceneRes ? qz_guest_ptr<KwlnTask>(qz_guest_read32(row->sceneRes + scene_res::kCharCtlTask))
                              : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
bool in_cell(const FldUnit* row, int32_t column, int32_t row_) {
  KwlnTask* ctl = ctl_of(row);
  return Q_FldFrame_CtlGetXGrid(ctl) == static_cast<int16_t>(column) &&
         Q_FldFrame_CtlGetZGrid(ctl) == static_cast<int16_t>(row_);
}

// 8 - (r & 15): -7 to 8.
int16_t sparkle_offset() { return static_cast<int16_t>(8 - static_cast<int32_t>(sc().random() & 15)); }

// The reference offsets: the fixed position's or the hero's, both whole.
void reference(const SmapDraw* w, float s, float* rx, float* rz) {
  if (w->fixed) {
    *rx = FUN_0042a0d0(s, w->fixedPosition);
    *rz = FUN_0042a180(s, w->fixedPosition);
  } else {
    *rx = FUN_00429ef0(s, 0);
    *rz = FUN_00429fe0(s, 0);
  }
}

// box + k S - o + r - 2 S + S/2 - 8, left to right.
float symbol_axis(float box, int32_t k, int32_t S, float o, float r) {
  float v = qzpc_ee_add(box, static_cast<float>(k * S));
  v = qzpc_ee_add(qzpc_ee_sub(v, o), r);
  v = qzpc_ee_sub(v, static_cast<float>(2 * S));
  v = qzpc_ee_add(v, static_cast<float>(S / 2));
  return qzpc_ee_sub(v, kCorner);
}

bool inside_box(const SmapDraw* w, float x, float y) {
  return qzpc_ee_add(x, kInnerEdge) > w->boxX && qzpc_ee_add(y, kInnerEdge) > w->boxY &&
         qzpc_ee_add(x, kOuterEdge) < qzpc_ee_add(w->boxX, kBox) &&
         qzpc_ee_add(y, kOuterEdge) < qzpc_ee_add(w->boxY, kBox);
}

// Made, placed, drawn and released within the call.
void draw_symbol(int32_t frame, float x, float y, uint8_t fade, float depth) {
  const GuestAddress a = sc().make_sprite(0, qz_guest_read32(kSmapSpriteSet), frame);
  if (!a) return;  // Mend: no sprite record to be had draws nothing instead of writing through null.
  auto* sp = qz_guest_ptr<CampD8Sprite>(a);
  sp->x = x;
  sp->y = y;
  sp->fade = fade;
  sp->depth = depth;
  sc().set_sprite(a, 1);
  sc().submit_sprite(a);
}

// Made with the fade at 255, shown (fade 0) when the rule holds, drawn and released either way.
void draw_shown_or_not(int32_t frame, float x, float y, float depth, bool shown) {
  const GuestAddress a = sc().make_sprite(0, qz_guest_read32(kSmapSpriteSet), frame);
  if (!a) return;  // Mend: as for the symbols, no record draws nothing.
  auto* sp = qz_guest_ptr<CampD8Sprite>(a);
  sp->x = x;
  sp->y = y;
  sp->depth = depth;
  sp->fade = shown ? kFadeShown : kFadeHidden;
  sc().set_sprite(a, 1);
  sc().submit_sprite(a);
}

bool at_cell(const float* position, int32_t column, int32_t row) {
  return smapWorldToColumn(position) == static_cast<int16_t>(column) &&
         smapWorldToRow(position) == static_cast<int16_t>(row);
}

// The cell's room block anchor's flag, or the cell's own outside the blocks.
bool cell_revealed(int32_t column, int32_t row) {
  const uint8_t anchor = W_Misc_GetSmapRoomAnchor(static_cast<int8_t>(column), static_cast<int8_t>(row));
  const int32_t index = anchor ? anchor : kSide * row + column;
  // Mend: a cell index outside the grid counts as unrevealed instead of reading past the flags.
  if (index < 0 || index >= kSide * kSide) return false;
  return qz_guest_ptr<uint8_t>(kSmapRevealedCells)[index] == 1;
}

// box + k S + r - o - 2 S + S/2 - size/2, left to right: a symbol centred by its frame's size.
float centred_axis(float box, int32_t k, int32_t S, float o, float r, float size) {
  float v = qzpc_ee_add(box, static_cast<float>(k * S));
  v = qzpc_ee_sub(qzpc_ee_add(v, r), o);
  v = qzpc_ee_sub(v, static_cast<float>(2 * S));
  v = qzpc_ee_add(v, static_cast<float>(S / 2));
  return qzpc_ee_sub(v, qzpc_ee_div(size, 2.0f));
}

// A thing at a world position drawn centred on its frame, revealed cells only; its slot keeps the
// corner.
void draw_centred(SmapDraw* w, const float* position, int32_t frame, int32_t column, int32_t row, int32_t c,
                  int32_t r, float* slot) {
  const GuestAddress a = sc().make_sprite(0, qz_guest_read32(kSmapSpriteSet), frame);
  if (!a) return;  // Mend: as for the symbols, no record draws nothing.
  auto* sp = qz_guest_ptr<CampD8Sprite>(a);
  sp->fade = kFadeHidden;
  const int32_t S = w->cellSize;
  const float s = static_cast<float>(S);
  float rx, rz;
  reference(w, s, &rx, &rz);
  const float x = centred_axis(w->boxX, c, S, FUN_0042a3f0(s, position), rx, sc().sprite_width(a));
  const float y = centred_axis(w->boxY, r, S, FUN_0042a4a0(s, position), rz, sc().sprite_height(a));
  slot[0] = x;
  slot[1] = y;
  sp->x = x;
  sp->y = y;
  sp->depth = kHaloDepth;
  if (inside_box(w, x, y) && cell_revealed(column, row)) sp->fade = kFadeShown;
  sc().set_sprite(a, 1);
  sc().submit_sprite(a);
}

// trunc(base + (-base) sin(k step)).
uint8_t pulse_fade(float base, int32_t k, float step) {
  const float v = qzpc_ee_add(base, -base * func_0052e878(static_cast<float>(k) * step));
  return static_cast<uint8_t>(qzpc_ee_ftoi(v));
}

}  // namespace

const SmapSymbolCalls& smap_symbol_calls() { return *g_calls; }
const SmapSymbolCalls& smap_symbol_default_calls() { return kDefaultCalls; }
void W_Misc_UseSmapSymbolCalls(const SmapSymbolCalls* calls) { g_calls = calls ? calls : &kDefaultCalls; }

// ---- Follower queries ----

int32_t W_Misc_IsFollowerInSoloBattle(int32_t member) {
  const FldUnit* row = fld_party_row(static_cast<uint8_t>(member));
  if (!present(row)) return 0;
  if (W_UnitRowMode(qz_h2g(row)) != kNpcSolo) return 0;
  // W_UnitRowMode answered from the think work, so the task and its work are there.
  const auto* think = static_cast<const NpcThink*>(kwlnTaskGetWorkData(task_at(row->thinkTask)));
  return think->soloState == kSoloFighting1 || think->soloState == kSoloFighting2 ? 1 : 0;
}

// ---- Follower sparkles ----

void W_Misc_ResetSmapPartySparkles(uint8_t member) {
  // Mend: no mini-map task (or a follower outside 1 to 3) leaves nothing to reset instead of
  // writing through a null record or past the three followers.
  SmapDraw* w = smap_draw(task_at(fld_state()->smapTask));
  if (!w || member < 1 || member > kFollowers) return;
  const int m = member - 1;
  for (int j = 0; j < kSparkles; ++j) {
    w->sparkleDelays[m][j] = static_cast<int8_t>(kSparkleStagger * j);
    w->sparkleCounters[m][j] = 0;
    w->sparkleX[m][j] = sparkle_offset();
    w->sparkleY[m][j] = sparkle_offset();
  }
}

void FUN_0042cd80(KwlnTask* draw) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  for (int m = 1; m <= kFollowers; ++m) {
    if (w->followerDrawn[m - 1] != 1 || W_Misc_IsFollowerInSoloBattle(m) != 1) continue;
    uint64_t position;
    std::memcpy(&position, w->followerSymbols[m - 1], 8);
    for (int j = 0; j < kSparkles; ++j) {
      W_Misc_DrawSmapPartySparkle(0, position, w->sparkleX[m - 1][j], w->sparkleY[m - 1][j],
                                  w->sparkleCounters[m - 1][j]);
      if (w->sparkleDelays[m - 1][j] > 0) {
        --w->sparkleDelays[m - 1][j];
        continue;
      }
      if (++w->sparkleCounters[m - 1][j] >= kSparkleEnd) {
        w->sparkleX[m - 1][j] = sparkle_offset();
        w->sparkleY[m - 1][j] = sparkle_offset();
        w->sparkleCounters[m - 1][j] = 0;
        w->sparkleDelays[m - 1][j] = kSparkleRedelay;
      }
    }
  }
}

void W_Misc_DrawSmapPartySparkle(int32_t, uint64_t position, int32_t dx, int32_t dy, int32_t t) {
  float px, py;
  const auto lo = static_cast<uint32_t>(position), hi = static_cast<uint32_t>(position >> 32);
  std::memcpy(&px, &lo, 4);
  std::memcpy(&py, &hi, 4);
  const float tf = static_cast<float>(t);
  const float s = qzpc_ee_add(0.5f, 0.5f * func_0052e878(kPiOver40 * tf));
  const float f = qzpc_ee_sub(255.0f, 255.0f * func_0052e878(kPiOver20 * tf));
  const GuestAddress a = sc().make_sprite(0, qz_guest_read32(kSmapSpriteSet), kFrameSparkle);
  if (!a) return;  // Mend: as for the symbols, no record draws nothing.
  auto* sp = qz_guest_ptr<CampD8Sprite>(a);
  sp->depth = kSparkleDepth;
  const float wd = sc().sprite_width(a), ht = sc().sprite_height(a);
  const auto axis = [&](float p, float size, int32_t d) {
    float v = qzpc_ee_sub(p, qzpc_ee_div(size, 2.0f) * s);
    v = qzpc_ee_add(v, qzpc_ee_div(size, 4.0f));
    return qzpc_ee_add(v, static_cast<float>(d));
  };
  sp->x = axis(px, wd, dx);
  sp->y = axis(py, ht, dy);
  sp->fade = static_cast<uint8_t>(qzpc_ee_ftoi(f));
  const auto scale = static_cast<uint16_t>(qzpc_ee_ftoi(4096.0f * s));
  sp->scaleX = scale;
  sp->scaleY = scale;
  sc().set_sprite(a, 1);
  sc().submit_sprite(a);
}

// ---- Symbols ----

void W_Misc_DrawSmapPartySymbol(KwlnTask* draw, uint8_t member, int32_t column, int32_t row, int32_t viewColumn,
                                int32_t viewRow) {
  SmapDraw* w = smap_draw(draw);
  // Mend: a follower outside 1 to 3 has no symbol slots; it is skipped.
  if (!w || member < 1 || member > kFollowers) return;
  const FldUnit* unit = fld_party_row(member);
  if (!present(unit) || !in_cell(unit, column, row)) return;
  const int32_t S = w->cellSize;
  const float s = static_cast<float>(S);
  float rx, rz;
  reference(w, s, &rx, &rz);
  const float x = symbol_axis(w->boxX, viewColumn, S, FUN_00429ef0(s, member), rx);
  const float y = symbol_axis(w->boxY, viewRow, S, FUN_00429fe0(s, member), rz);
  w->followerSymbols[member - 1][0] = x;
  w->followerSymbols[member - 1][1] = y;
  if (!inside_box(w, x, y)) return;
  w->followerDrawn[member - 1] = 1;
  const uint32_t status = sc().bad_status(unit->charId);
  int32_t frame = kFrameGood;
  if (status & kStatusAiling) {
    frame = kFrameAiling;
  } else if (status & kStatusDead) {
    frame = kFrameDead;
  }
  if (frame != kFrameGood) {
    int16_t& k = w->followerHalo[member - 1];
    const uint8_t fade = pulse_fade(128.0f, k, kPiOver40);
    k = static_cast<int16_t>(k + 1 >= kHaloEnd ? 0 : k + 1);
    draw_symbol(kFrameHalo, qzpc_ee_add(x, kHaloShift), qzpc_ee_add(y, kHaloShift), fade, kHaloDepth);
  }
  draw_symbol(frame, x, y, 0, kSymbolDepth);
}

void W_Misc_DrawSmapEnemySymbols(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  const int32_t S = w->cellSize;
  const float s = static_cast<float>(S);
  float rx, rz;
  reference(w, s, &rx, &rz);
  const GuestAddress hero = qz_h2g(fld_party_row(0));
  for (int e = 0; e < kEnemies; ++e) {
    const FldUnit* unit = fld_enemy_row(e);
    if (!present(unit) || !in_cell(unit, column, row)) continue;
    const float x = symbol_axis(w->boxX, viewColumn, S, FUN_0042a230(s, e), rx);
    const float y = symbol_axis(w->boxY, viewRow, S, FUN_0042a310(s, e), rz);
    w->enemySymbols[e][0] = x;
    w->enemySymbols[e][1] = y;
    if (!sc().within_dist(qz_h2g(unit), hero, kNearHero)) continue;
    uint8_t fade = 0;
    if (unit->kind == kReaperKind) {
      int16_t& k = w->enemyPulse;
      fade = pulse_fade(100.0f, k, kPiOver20);
      k = static_cast<int16_t>(k + 1 >= kPulseEnd ? 0 : k + 1);
    }
    draw_symbol(kFrameEnemy, x, y, fade, kSymbolDepth);
  }
}

// ---- Markers, objects and the teleport pad ----

void W_Misc_DrawSmapMarkers(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  const int32_t S = w->cellSize;
  const float s = static_cast<float>(S);
  for (int i = 0; i < kSmapMarkerCount; ++i) {
    const SmapMarker* m = marker(i);
    if (m->kind == 0) continue;
    const float pos[3] = {m->x, m->y, m->z};
    if (!at_cell(pos, column, row)) continue;
    float rx, rz;
    reference(w, s, &rx, &rz);
    const float x = symbol_axis(w->boxX, viewColumn, S, FUN_0042a3f0(s, pos), rx);
    const float y = symbol_axis(w->boxY, viewRow, S, FUN_0042a4a0(s, pos), rz);
    const bool inside = inside_box(w, x, y);
    switch (m->kind) {
      case 1: draw_shown_or_not(kFrameGood, x, y, kSymbolDepth, inside); break;
      case 2: {
        float hero[3];
        Q_FldFrame_CtlGetPos(hero, ctl_of(fld_party_row(0)));
        const SgV3d d{qzpc_ee_sub(m->x, hero[0]), qzpc_ee_sub(m->y, hero[1]), qzpc_ee_sub(m->z, hero[2])};
        if (!(qzsg_SgV3dLength(&d) < kNearHero)) break;
        draw_shown_or_not(kFrameEnemy, x, y, kSymbolDepth, inside);
        break;
      }
      case 3: draw_shown_or_not(kFrameTreasure, x, y, kHaloDepth, inside && cell_revealed(column, row)); break;
      case 4: draw_shown_or_not(kFramePad, x, y, kHaloDepth, inside && cell_revealed(column, row)); break;
      default: break;
    }
  }
}

void W_Misc_DrawSmapObjects(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn, int32_t viewRow) {
  SmapDraw* w = smap_draw(draw);
  if (!w) return;
  for (int k = 0; k < kFldObjectCount; ++k) {
    const FldObject* obj = fld_object(k);
    if (!obj->inUse) continue;
    const float* pos = qz_guest_ptr<float>(qz_h2g(obj) + kObjectPosition);
    if (!at_cell(pos, column, row)) continue;
    draw_centred(w, pos, kFrameTreasure, column, row, viewColumn, viewRow, w->objectSymbols[k]);
  }
}

void W_Misc_DrawSmapTeleportMarker(KwlnTask* draw, int32_t column, int32_t row, int32_t viewColumn,
                                   int32_t viewRow) {
  SmapDraw* w = smap_draw(draw);
  if (!w || fld_teleport_pad()->state != kPadPlaced) return;
  const float* pos = qz_guest_ptr<float>(kFldTeleportPad + kPadPosition);
  if (!at_cell(pos, column, row)) return;
  draw_centred(w, pos, kFramePad, column, row, viewColumn, viewRow, w->escapeSymbol);
}

// Script command SET_SMAP_MARKER (entry, kind, x, z): sets the marker's kind, x and z (its y
// stays); completes at once.
int32_t W_Misc_ScrCmd_SET_SMAP_MARKER() {
  const auto index = static_cast<int16_t>(scrGetIntPara(0));
  const int32_t kind = scrGetIntPara(1);
  const auto x = static_cast<float>(scrGetIntPara(2));
  const auto z = static_cast<float>(scrGetIntPara(3));
  // Departure: an entry outside the eight is ignored; writing it would overwrite the floor
  // objects that follow the table.
  if (index < 0 || index >= kSmapMarkerCount) return 1;
  SmapMarker* m = marker(index);
  m->kind = kind;
  m->x = x;
  m->z = z;
  return 1;
}
// Command 415 of the script command table.
QZ_PATCH(0x7B9FA8, W_Misc_ScrCmd_SET_SMAP_MARKER, "i");
