// The event grid: 4 x 4 blocks of 4 x 4 dungeon cells listing the enemy rows, field objects and
// the teleport pad that may be met there, rebuilt whenever its contents change.
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_unit.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr const char* kModule = "q_unit";
constexpr int kReaperKind = 4, kStrongKind = 3;
constexpr uint32_t kThinkParamsSize = 64;  // EneThinkParams, one per kind at the enemy table's head
constexpr float kObjectMargin = 80.0f;

struct GridList {
  GuestAddress* entries;
  int assertLine;
};

// Appends at the first free entry. Mend: a full list takes nothing more (a 25th entry would run
// over the pad word and into the next block).
void append(const GridList& list, GuestAddress what) {
  for (int i = 0; i < kFldEventGridListSize; ++i)
    if (list.entries[i] == 0) {
      list.entries[i] = what;
      return;
    }
  Q_Assert(kModule, list.assertLine);
}

// The first of the nine points (x + a m, z + b m), b then a from -1 to 1, that lies in block (c, r).
bool touches(float x, float z, float margin, int32_t c, int32_t r) {
  for (int b = -1; b <= 1; ++b)
    for (int a = -1; a <= 1; ++a) {
      int32_t bc, br;
      if (fld_event_grid_block_of(qzpc_ee_add(x, static_cast<float>(a) * margin),
                                  qzpc_ee_add(z, static_cast<float>(b) * margin), &bc, &br) &&
          bc == c && br == r)
        return true;
    }
  return false;
}

// The territory radius of an enemy kind. Without an installed enemy table there is no radius:
// the enemy enters only the block it stands in.
float territory_radius(int32_t kind) {
  const GuestAddress table = fld_word<GuestAddress>(kFldEnemyTable);
  if (!table || kind < 0 || kind > 5) return 0.0f;
  return *qz_guest_ptr<float>(table + kThinkParamsSize * static_cast<uint32_t>(kind));
}

const SgV3d& model_position(GuestAddress model) { return mdlGetMatrix(qz_g2h(model))->pos; }

void enter_pad(FldEventGridBlock* block, int32_t c, int32_t r, bool anywhere) {
  FldTeleportPad* pad = fld_teleport_pad();
  if (pad->state != 1) return;
  const float* p = reinterpret_cast<const float*>(pad->marker + 256);
  int32_t pc, pr;
  if (anywhere || (fld_event_grid_block_of(p[0], p[2], &pc, &pr) && pc == c && pr == r))
    block->teleportPad = qz_h2g(pad);
}

void rebuild_random_floor() {
  for (int32_t r = 0; r < kFldEventGridSide; ++r)
    for (int32_t c = 0; c < kFldEventGridSide; ++c) {
      FldEventGridBlock* block = fld_event_grid_block(c, r);
      for (int e = 0; e < kFldEnemyRowCount; ++e) {
        const FldUnit* u = fld_enemy_row(e);
        if (!u->genus || u->kind == kReaperKind || !u->model) continue;
        const float radius = territory_radius(u->kind);
        const float margin = radius * (u->kind == kStrongKind ? 3.0f : 2.0f);
        const SgV3d& p = model_position(u->model);
        if (touches(p.x, p.z, margin, c, r)) append({block->enemies, 2483}, qz_h2g(u));
      }
      for (int k = 0; k < kFldObjectCount; ++k) {
        const FldObject* o = fld_object(k);
        if (!o->inUse) continue;
        const float* p = reinterpret_cast<const float*>(o->marker + 256);
        if (touches(p[0], p[2], kObjectMargin, c, r)) append({block->objects, 2512}, qz_h2g(o));
      }
      enter_pad(block, c, r, false);
    }
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    const FldUnit* u = fld_enemy_row(e);
    if (!u->genus || u->kind != kReaperKind) continue;
    for (int32_t r = 0; r < kFldEventGridSide; ++r)
      for (int32_t c = 0; c < kFldEventGridSide; ++c) append({fld_event_grid_block(c, r)->enemies, 2483}, qz_h2g(u));
    break;
  }
}

void rebuild_other_field() {
  FldEventGridBlock* block = fld_event_grid_block(0, 0);
  for (int e = 0; e < kFldEnemyRowCount; ++e)
    if (const FldUnit* u = fld_enemy_row(e); u->genus) append({block->enemies, 2631}, qz_h2g(u));
  for (int k = 0; k < kFldObjectCount; ++k)
    if (const FldObject* o = fld_object(k); o->inUse == 1) append({block->objects, 2642}, qz_h2g(o));
  enter_pad(block, 0, 0, true);
}

}  // namespace

bool fld_event_grid_block_of(float x, float z, int32_t* column, int32_t* row) {
  // Mend: through the checked cell rule; a point off the grid is in no block (plain division
  // would put cells -3 to -1 into block 0 and cells past 15 into blocks that do not exist).
  const int32_t cx = fld_cell_of(x), cz = fld_cell_of(z);
  if (cx < 0 || cx >= kFldDungeonGridSide || cz < 0 || cz >= kFldDungeonGridSide) return false;
  *column = cx / 4;
  *row = cz / 4;
  return true;
}

void Q_FldUnit_RebuildEventGrid() {
  std::memset(qz_g2h(kFldEventGrid), 0, kFldEventGridSize);
  const SceneInfo* scene = MT_Scene_GetScene();
  if (!scene || scene->major == -1) return;
  if (fld_unit_calls().is_random_dungeon_floor())
    rebuild_random_floor();
  else
    rebuild_other_field();
}
