// The enemy units: rows from an encounter and a spawn marker, the reaper, the choice of spawn
// markers away from the party and from each other, set-up on the field, release and rebuild
// around battles, and the field enemy table file.
#include "Harlow/Field/q_unit_enemy.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr uint16_t kSymbolModelType = 8;
constexpr uint32_t kMarkerPos = 256, kMarkerYaw = 268, kMarkerNext = 248, kMarkerHead = 272;
constexpr float kEnemyRadius = 35.0f;
constexpr uint32_t kControllerGroundSnap = 0x40000000u;
constexpr uint32_t kEnemyResBase = 100;
constexpr uint32_t kEnemyUnitSize = 60, kEnemyUnitLevel = 6;
constexpr uint32_t kWeaponRecordsOffset = 384;

const FldEnemyUnitCalls& c() { return fld_enemy_unit_calls(); }

struct Field {
  int32_t major, minor;
  bool is(int32_t a, int32_t b) const { return major == a && minor == b; }
};
Field current_field() {
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? Field{s->major, s->minor} : Field{-1, -1};
}

bool random_floor() { return fld_unit_calls().is_random_dungeon_floor() != 0; }

FldUnit* first_free_row() {
  for (int e = 0; e < kFldEnemyRowCount; ++e)
    if (!fld_enemy_row(e)->genus) return fld_enemy_row(e);
  return nullptr;
}

SgV3d position_at(const uint8_t* head) {
  const float* p = reinterpret_cast<const float*>(head + kMarkerPos);
  return {p[0], p[1], p[2]};
}
float distance(SgV3d a, SgV3d b) {
  SgV3d d = {qzpc_ee_sub(a.x, b.x), qzpc_ee_sub(a.y, b.y), qzpc_ee_sub(a.z, b.z)};
  return qzsg_SgV3dLength(&d);
}

void set_cell(FldUnit* row, SgV3d p) {
  row->cellX = static_cast<int16_t>(fld_cell_of(p.x));
  row->cellZ = static_cast<int16_t>(fld_cell_of(p.z));
}

GuestAddress encount_row(int32_t encounter) {
  const GuestAddress table = qz_guest_read32(kBtlEncountTablePointer);
  return table ? table + kBtlEncountRowSize * (static_cast<uint32_t>(encounter) & 0xFFFF) : 0;
}

SceneRes* next_marker(SceneRes* m) {
  const GuestAddress next = res_word(m, kMarkerNext);
  return next ? qz_guest_ptr<SceneRes>(next) : nullptr;
}
SceneRes* first_marker() { return MT_Scene_GetResListHead(kEnemyTypeMarker); }

uint16_t res_id_of(GuestAddress sceneRes) { return *qz_guest_ptr<uint16_t>(sceneRes); }

KwlnTask* controller_of(const FldUnit* row) { return fld_unit_controller(row); }

GuestAddress task_word(KwlnTask* t) { return t ? qz_h2g(t) : 0; }

void mark_matrix_changed(GuestAddress model) { qzsg_SgMatrixUpdate(mdlGetMatrix(qz_g2h(model))); }

void scale_by_size_class(const FldUnit* row) {
  const float* scale = qz_guest_ptr<float>(kFldUnitScaleTable + 12u * static_cast<uint32_t>(row->sizeClass));
  c().scale(row->model, scale, 2);
}

// Radius 35, the base ring, the mover and think tasks, the colour task of the glowing kind (only
// when none is kept), and the field icon of an enemy that will not engage.
void give_tasks(FldUnit* row, int32_t i, KwlnTask* ctl) {
  Q_FldFrame_CtlSetSphereCollisRadius(ctl, kEnemyRadius);
  c().attach_base_ring(row->sceneRes, row->model, Q_FldFrame_CtlGetSphereCollisRadius(ctl));
  row->moverTask = task_word(c().create_mover(row->sceneRes));
  row->thinkTask = task_word(c().create_think(i));
  // The resource is made from the row's model, so its model is the row's.
  if (row->kind == kEnemyGlowing && !row->matAnimTask)
    row->matAnimTask = task_word(Q_FldUnit_CreateEnemyMaterialAnimTask(nullptr, row->model));
  if (c().will_engage(qz_h2g(row))) return;
  KwlnTask* icon = c().create_icon();
  row->iconTask = task_word(icon);
  if (!icon) return;
  c().icon_model(icon, row->model);
  c().icon_visible(icon, 1);
}

int16_t symbol_model_of(int32_t kind) {
  switch (kind) {
    case kEnemyNormal:
    case kEnemySpecial: return 1;
    case kEnemyGlowing: return 2;
    case kEnemyStrong: return 4;
    case kEnemyReaper: return 3;
    default: return 0;
  }
}

void fade_enemies(int32_t target) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    FldUnit* row = fld_enemy_row(e);
    if (!row->genus || !row->sceneRes) continue;
    row->fadeTask = task_word(calls.create_rmd_fade(row->model, target));
  }
}

}  // namespace

// ---- Enemy rows ----

FldUnit* Q_FldUnit_CreateEnemy(int32_t encounter, GuestAddress marker) {
  FldUnit* row = first_free_row();
  if (!row) return nullptr;
  // Mend: an encounter without an enemy group (no row in the encounter table) is placed as no
  // enemy, as CALL_BATTLE refuses it: a row without a group counts as free, so the symbol, its
  // model and its count were left behind, and touching it began an encounter without enemies.
  const GuestAddress made = c().create_genus(encounter);
  if (!made) {
    std::fprintf(stderr, "qzpc: field enemy: encounter 0x%X has no enemy group; no enemy is placed\n",
                 static_cast<uint32_t>(encounter));
    return nullptr;
  }
  row->genus = made;
  row->encountRow = encount_row(encounter);
  row->charId = 0;
  const GuestAddress genus = row->genus;
  const uint16_t members = genus ? *qz_guest_ptr<uint16_t>(genus + 2) : 0;
  if (members >= 4)
    row->sizeClass = 3;
  else if (members >= 2)
    row->sizeClass = 2;
  else if (members == 1)
    row->sizeClass = 1;
  const uint32_t band = static_cast<uint32_t>(encounter) >> 16;
  switch (band) {
    case 4: row->kind = kEnemyStrong; break;
    case 2: row->kind = kEnemyGlowing; break;
    case 1: row->kind = current_field().is(51, 1) ? kEnemySpecial : kEnemyNormal; break;
    default: {
      char text[256];
      std::snprintf(text, sizeof text, "encount(0x%X)", static_cast<uint32_t>(encounter));
      Q_Abort(text, "q_unit", 1072);
      // Mend: the row kept a kind of 0, so destroying it never took it off the enemy count; such an
      // encounter (the fallback encounter 1 among them) is placed as a normal enemy with its model.
      std::fprintf(stderr, "qzpc: field enemy: encounter 0x%X has band %u, not 1, 2 or 4; placed as a normal enemy\n",
                   static_cast<uint32_t>(encounter), band);
      row->kind = kEnemyNormal;
      break;
    }
  }
  const bool knownBand = band == 1 || band == 2 || band == 4;
  row->model = c().create_model(kSymbolModelType, static_cast<int16_t>(knownBand ? band : 1));
  std::memcpy(row->ownMarker, qz_g2h(marker), kMarkerHead);
  row->marker = qz_h2g(row->ownMarker);
  set_cell(row, position_at(row->ownMarker));
  if (row->kind == kEnemyStrong) {
    row->level = 1000;
  } else if (members) {
    const GuestAddress units = qz_guest_read32(genus + 4);
    int32_t sum = 0;
    for (uint32_t k = 0; k < members; ++k) sum += *qz_guest_ptr<uint8_t>(units + kEnemyUnitSize * k + kEnemyUnitLevel);
    row->level = sum / members;
  } else {
    // A group without members has no mean level: 0 rather than a division by zero.
    row->level = 0;
  }
  ++fld_word<int32_t>(kFldEnemyCount);
  return row;
}

FldUnit* Q_FldUnit_CreateReaper(int32_t, const float* position) {
  FldUnit* row = first_free_row();
  if (!row || c().flag(kFlagNoEnemies)) return nullptr;
  const GuestAddress made = c().create_genus(kReaperEncounter);
  if (!made) {  // Mend: as for any encounter without an enemy group
    std::fprintf(stderr, "qzpc: field enemy: the reaper's encounter has no enemy group; no reaper is placed\n");
    return nullptr;
  }
  row->genus = made;
  row->encountRow = encount_row(kReaperEncounter);
  row->kind = kEnemyReaper;
  row->sizeClass = 0;
  row->charId = 0;
  row->model = c().create_model(kSymbolModelType, 3);
  std::memcpy(row->ownMarker + kMarkerPos, position, 12);
  row->marker = qz_h2g(row->ownMarker);
  set_cell(row, position_at(row->ownMarker));
  row->level = 1000;
  ++fld_word<int32_t>(kFldEnemyCount);
  return row;
}

int32_t Q_FldUnit_SpawnEnemies(int32_t limit) {
  if (c().flag(kFlagNoEnemies)) return 0;
  const Field f = current_field();
  if (((f.major >= 20 && f.major <= 28) || (f.major >= 40 && f.major <= 48)) && f.minor != 0) return 0;
  const bool onRandomFloor = random_floor();
  int32_t i = 0;
  for (GuestAddress marker; (marker = Q_FldUnit_PickEnemySpawnMarker(i, limit)) != 0; ++i) {
    int32_t encounter = c().pick_encounter(f.major, f.minor, c().current_floor());
    if (f.is(51, 1)) encounter = (466 + i) | 0x10000;
    if ((encounter & 0xFFFF) == 0xFFFF) {
      Q_Assert("q_unit", 1404);
      encounter = 1;
    }
    // Mend: on a random floor the pick does not move on by index, so a marker that finds no free
    // row would be picked again without end; the walk stops there.
    if (!Q_FldUnit_CreateEnemy(encounter, marker) && onRandomFloor) {
      ++i;
      break;
    }
  }
  return i;
}

GuestAddress Q_FldUnit_PickEnemySpawnMarker(int32_t index, int32_t limit) {
  if (!random_floor()) {
    int32_t k = 0;
    for (SceneRes* m = first_marker(); m; m = next_marker(m), ++k)
      if (k == index) return qz_h2g(m);
    return 0;
  }
  const int32_t count = fld_word<int32_t>(kFldEnemyCount);
  if (count >= limit || !first_marker()) return 0;
  const int32_t effect = c().floor_effect();
  const float d = effect == 1 || effect == 3 ? 1500.0f : 2000.0f;
  GuestAddress best = 0;
  float bestDist = 1.1754944e-38f;
  for (SceneRes* m = first_marker(); m; m = next_marker(m)) {
    const SgV3d p = position_at(reinterpret_cast<const uint8_t*>(m));
    bool nearParty = false;
    for (int k = 0; k < kFldPartyRowCount && !nearParty; ++k) {
      const FldUnit* u = fld_party_row(k);
      if (!u->genus || !u->sceneRes || !u->model) continue;
      nearParty = distance(mdlGetMatrix(qz_g2h(u->model))->pos, p) < d;
    }
    if (nearParty) continue;
    if (count == 0) return qz_h2g(m);
    const GuestAddress keptBest = best;
    const float keptDist = bestDist;
    for (int e = 0; e < kFldEnemyRowCount; ++e) {
      const FldUnit* u = fld_enemy_row(e);
      if (!u->genus || !u->marker) continue;
      const float dist = distance(p, position_at(qz_guest_ptr<uint8_t>(u->marker)));
      if (dist > bestDist) {
        best = qz_h2g(m);
        bestDist = dist;
      }
      if (dist < d) {
        best = keptBest;
        bestDist = keptDist;
        break;
      }
    }
  }
  return best;
}

int32_t Q_FldUnit_SetupEcUnit(int32_t i) {
  FldUnit* row = fld_enemy_row(i);
  if (!row || !row->genus || row->sceneRes) return 1;
  if (!c().model_ready(row->model)) return 0;
  row->sceneRes = c().create_char_res(kEnemyResBase + static_cast<uint32_t>(i), 0, row->model);
  // Mend: without a resource the enemy cannot stand on the field (no controller to place).
  if (!row->sceneRes) return 1;
  c().anim_set(row->model, 0, 0, 16, 1);
  scale_by_size_class(row);
  mark_matrix_changed(row->model);
  KwlnTask* ctl = controller_of(row);
  const float axis[3] = {0.0f, 1.0f, 0.0f};
  const uint8_t* marker = qz_guest_ptr<uint8_t>(row->marker);
  Q_FldFrame_CtlRotate(ctl, axis, *reinterpret_cast<const float*>(marker + kMarkerYaw));
  Q_FldFrame_CtlSetPosition(ctl, reinterpret_cast<const float*>(marker + kMarkerPos));
  SceneDraw_SetResVisibleChecked(res_id_of(row->sceneRes), 1);
  Q_FldFrame_CtlSetFlags(ctl, kControllerGroundSnap);
  give_tasks(row, i, ctl);
  return 1;
}

int32_t Q_FldUnit_SetupAllEcUnits() {
  for (int e = 0; e < kFldEnemyRowCount; ++e)
    if (!Q_FldUnit_SetupEcUnit(e)) return 0;
  return 1;
}

void Q_FldUnit_ReleaseEcSceneRes(int32_t freeModel) {
  for (int e = 0; e < kFldEnemyRowCount; ++e) Q_FldUnit_ReleaseSceneRes(fld_enemy_row(e), freeModel);
}

void Q_FldUnit_CreateEcModels() {
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    FldUnit* row = fld_enemy_row(e);
    if (!row->genus || row->kind < kEnemyNormal || row->kind > kEnemySpecial) continue;
    row->model = c().create_model(kSymbolModelType, symbol_model_of(row->kind));
  }
}

int32_t Q_FldUnit_AreAllEcModelsStreamed() {
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    const FldUnit* row = fld_enemy_row(e);
    if (row->model && !c().model_ready(row->model)) return 0;
  }
  return 1;
}

void Q_FldUnit_RestoreEcUnits() {
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    FldUnit* row = fld_enemy_row(e);
    // A row still on the field keeps what it has (a second resource would leak the first).
    if (!row->genus || row->sceneRes) continue;
    row->sceneRes = c().create_char_res(kEnemyResBase + static_cast<uint32_t>(e), 0, row->model);
    if (!row->sceneRes) continue;
    scale_by_size_class(row);
    give_tasks(row, e, fld_unit_put_back(row));
  }
  Q_FldUnit_RebuildEventGrid();
}

void Q_FldUnit_DestroyAllEc() {
  for (int e = 0; e < kFldEnemyRowCount; ++e) Q_FldUnit_Destroy(fld_enemy_row(e));
}

void Q_FldUnit_HideEcModels() { fade_enemies(0); }
void Q_FldUnit_ShowEcModels() { fade_enemies(255); }

int32_t func_001d1ce0() {
  for (int e = 0; e < kFldEnemyRowCount; ++e) {
    FldUnit* row = fld_enemy_row(e);
    if (!row->genus || !row->sceneRes || !row->fadeTask) continue;
    if (kwlnTaskExists(qz_guest_ptr<KwlnTask>(row->fadeTask))) return 0;
    row->fadeTask = 0;
  }
  return 1;
}

int32_t Q_FldUnit_GetEnemyCount() { return fld_word<int32_t>(kFldEnemyCount); }

// ---- The field enemy table ----

bool Q_FldEnemy_InstallTableImage(const void* data, uint32_t size) {
  // Mend: a file shorter than the think parameters and one weapon record, or longer than the image
  // buffer, was zero-filled or cut; it is refused with one line and the installed table stays.
  constexpr uint32_t kLeast = kWeaponRecordsOffset + kFldEnemyWeaponRecordSize;
  if (size < kLeast || size > kFldEnemyTableImageSize) {
    std::fprintf(stderr, "qzpc: field: the enemy table holds %u bytes, not %u to %u; it is not installed\n", size,
                 kLeast, kFldEnemyTableImageSize);
    return false;
  }
  // What the file does not fill is zeroed, so no bytes of an earlier table remain.
  uint8_t* image = qz_guest_ptr<uint8_t>(kFldEnemyTableImage);
  std::memcpy(image, data, size);
  std::memset(image + size, 0, kFldEnemyTableImageSize - size);
  fld_word<GuestAddress>(kFldEnemyTable) = kFldEnemyTableImage;
  fld_word<GuestAddress>(kFldEnemyWeaponRecords) = kFldEnemyTableImage + kWeaponRecordsOffset;
  fld_word<uint32_t>(kFldEnemyWeaponRecordCount) = (size - kWeaponRecordsOffset) / kFldEnemyWeaponRecordSize;
  return true;
}

GuestAddress Q_FldEnemy_WeaponRecord(int32_t heldType) {
  const GuestAddress records = fld_word<GuestAddress>(kFldEnemyWeaponRecords);
  if (!records || heldType < 0 || static_cast<uint32_t>(heldType) >= fld_word<uint32_t>(kFldEnemyWeaponRecordCount))
    return 0;
  return records + kFldEnemyWeaponRecordSize * static_cast<uint32_t>(heldType);
}

namespace {

// The loaded request's bytes into the image; false when the read failed (nothing installed).
bool install_from(GuestAddress request, const char* path) {
  const HCdvdRequest* r = qz_guest_ptr<HCdvdRequest>(request);
  // Mend: a failed read installs nothing and reports it, rather than copying from address 0.
  bool read = r->state == kCdvdDone && r->data != 0;
  if (read)
    read = Q_FldEnemy_InstallTableImage(qz_g2h(r->data), r->size);
  else
    std::fprintf(stderr, "jqpc: field: %s could not be read; the enemy table is not installed\n", path);
  c().destroy_request(request);
  return read;
}

const char* literal_path() {
  return c().scenario_mode() == 0 ? "field/table/enemy.bin" : "field/table/enemy_derez.bin";
}

}  // namespace

int32_t Q_FldUnit_LoadEnemyTable() {
  // The path is the executable's string, taken as text (it carries no conversions) and bounded by
  // the 128-byte buffer.
  char path[128];
  const GuestAddress source = c().scenario_mode() == 0 ? kFldEnemyTablePath0 : kFldEnemyTablePath1;
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof path - 1), qz_guest_ptr<const char>(source));
  if (!c().file_exists(path)) return 0;
  const GuestAddress request = c().read_now(path);
  if (!request) return 0;
  return install_from(request, path) ? 1 : 0;
}

GuestAddress Q_FldEnemy_RequestTable() {
  const char* path = literal_path();
  if (!c().file_exists(path)) return 0;
  return c().request(path);
}

int32_t Q_FldEnemy_InstallTable(GuestAddress request) {
  if (!request) return 0;
  // Mend: a failed request ends the wait too; it never loads.
  if (!c().file_loaded(request) && !cdvd::request_failed(qz_guest_ptr<HCdvdRequest>(request))) return 0;
  install_from(request, literal_path());
  // A request that failed is dropped all the same: the loader does not wait on it for ever.
  return 1;
}
