// The party's field units: the party model cache and the field's costume rules, the party rows
// and their removal, fades and think-task pauses, and the zero-fill of the field globals.
#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_scene.h"
#include "platform/runtime/ee_float.h"
#include "Scene/mt_scene.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Takes the party's field units from creation to removal. Creation fills rows with a unit group, a
// cached model and perhaps a script request; set-up is then called until loading is done, and
// gives each row a scene resource, a position and its tasks. Before a battle the resource is
// released and the model's matrix saved in the row, and restoring builds the resource again around
// that matrix. A row is taken while genus is set and on the field while sceneRes is set too, which
// most functions here test first. Models belong to a separate cache keyed by party position,
// unless a row is marked as their owner.
constexpr uint16_t kModelBattle = 1, kModelCostume = 9;
constexpr int32_t kHero = 1;
constexpr uint32_t kDeadBit = 0x80000;
constexpr int32_t kFlagReviveOnField = 3105, kFlagSeason = 2697;
constexpr uint32_t kTaskSkipUpdate = 0x20;

// sFldPartyScriptPaths, by character id.
constexpr const char* kScriptPaths[] = {
    "field/script/reserve.xxx", "field/script/reserve.xxx", "field/script/rezude.bf",  "field/script/derez.bf",
    "field/script/zazaza.bf",   "field/script/vodada.bf",   "field/script/diva.bf",    "field/script/durivo.bf",
    "field/script/didoz.bf",    "field/script/zudivor.bf",  "field/script/vuzeduro.bf",
};
// Eleven entries cover ids 0 to 10. Q_FldUnit_CreatePcUnits requests none of the first two, since
// it skips ids below 1 and handles character 1 apart.
constexpr int32_t kScriptPathCount = sizeof kScriptPaths / sizeof kScriptPaths[0];

struct Field {
  int32_t major, minor;
  bool is(int32_t a, int32_t b) const { return major == a && minor == b; }
};
Field current_field() {
  const SceneInfo* s = MT_Scene_GetScene();
  // -1 for both numbers stands for no scene and equals none of the fields tested below.
  return s ? Field{s->major, s->minor} : Field{-1, -1};
}

// Type and id together are the key by which the model cache decides whether a loaded model can be
// kept. The weapons flag is not part of that key; it only matters when a model is created.
struct ModelChoice {
  uint16_t type;
  uint16_t id;
  bool weapons;
};
constexpr ModelChoice battle(int32_t c) { return {kModelBattle, static_cast<uint16_t>(c), true}; }
constexpr ModelChoice costume(uint16_t id) { return {kModelCostume, id, false}; }

// The first matching rule wins, so the order is part of the result. Major 33, for instance, gets
// its costume before the tower test could pick the battle model, and the dated costumes come last.
ModelChoice hero_model(const FldPartyUnitCalls& calls, Field f) {
  if (calls.scenario_mode() == 1 && (f.major == 4 || f.major == 5)) return costume(0x1400);
  if (calls.fixed_field()) return costume(0x104);
  if ((f.is(7, 6) || f.is(8, 1) || f.is(9, 1)) && calls.time_slot() == 8) return costume(0x104);
  if (f.major == 33) return costume(0x106);
  if (calls.tower_field()) return battle(kHero);
  // Fields outside the tower test where the hero still wears the battle model. A field added here
  // also bypasses the flag and date rules below.
  static constexpr Field kBattleFields[] = {{21, 50}, {22, 50}, {22, 51}, {23, 50}, {23, 51}, {24, 50}, {24, 51},
                                            {25, 50}, {26, 50}, {27, 50}, {41, 50}, {42, 50}, {43, 50}, {44, 50},
                                            {45, 50}, {46, 50}, {47, 50}, {39, 1},  {39, 2},  {39, 3}};
  for (const Field& b : kBattleFields)
    if (f.is(b.major, b.minor)) return battle(kHero);
  if (f.major == 7 && calls.flag(3584)) return costume(0x105);
  if (f.major == 6 && calls.flag(3680)) return costume(0x104);
  if (f.is(14, 5)) return costume(0x107);
  if (f.major == 14 && calls.time_slot() == 6 && calls.month() == 11 && (calls.day() == 18 || calls.day() == 19))
    return costume(0x108);
  // The everyday id is a base plus two independent steps: 2 for the flag and 1 for a date from
  // June 1 to September 30. Both together give 0x103, neither gives 0x100.
  uint16_t id = 0x100;
  if (calls.flag(kFlagSeason)) id += 2;
  if (calls.date_in_range(6, 1, 9, 30)) id += 1;
  return costume(id);
}

ModelChoice member_model(const FldPartyUnitCalls& calls, int32_t c, Field f) {
  // Field (14, 5) is tested first wherever a character has a costume for it, so it beats both the
  // flag and the major 33 rule. Characters without a rule of their own use the battle model.
  switch (c) {
    case 2:
      return f.major == 6 || f.major == 7 ? costume(0x200) : battle(c);
    case 5:
      if (f.is(14, 5)) return costume(0x502);
      if (calls.flag(3119)) return costume(0x500);
      return f.major == 33 ? costume(0x501) : battle(c);
    case 7:
      if (f.is(14, 5)) return costume(0x700);
      return f.major == 33 ? costume(0x701) : battle(c);
    case 10:
    case 13:
      return f.is(14, 5) ? costume(0xD00) : battle(c);
    default:
      return battle(c);
  }
}

int cache_slot_of(const FldPartyUnitCalls& calls, int32_t c) {
  for (int p = 0; p < 3; ++p)
    if (calls.party_id(p) == c) return p + 1;
  // Slot 0 is the hero's, and also the answer for a character in none of the three party
  // positions. Loading such a character therefore replaces the hero's cached model when type or id
  // differ.
  return 0;
}

void clear_slot(FldPcModelSlot* s) { *s = FldPcModelSlot{}; }

void end_task(GuestAddress& word) {
  if (!word) return;
  kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(word));
  // The word is cleared through the reference, so ending the same task twice does nothing the
  // second time.
  word = 0;
}

void engine_free(GuestAddress a) {
  if (a) sg_free(qz_g2h(a));
}

bool on_field(const FldUnit* u) { return u->genus && u->sceneRes; }

uint16_t res_id_of(GuestAddress sceneRes) { return *qz_guest_ptr<uint16_t>(sceneRes); }

// The first type-14 marker whose index is the start index, or 0.
GuestAddress start_marker(int32_t index) {
  for (SceneRes* m = MT_Scene_GetResListHead(kResFldPosFirst); m;) {
    const uint16_t id = *reinterpret_cast<const uint16_t*>(m);
    // Only the low ten bits of the id are the index, so an id of 0x3805 matches start index 5.
    if (static_cast<uint16_t>(id & 0x3FF) == static_cast<uint16_t>(index)) return qz_h2g(m);
    const GuestAddress next = res_word(m, 248);
    m = next ? qz_guest_ptr<SceneRes>(next) : nullptr;
  }
  return 0;
}

// Member fill: the row takes the character, its unit group and its cached model.
void fill_member(FldUnit* row, int32_t c) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  // A non-zero genus marks the row as taken, so the next Q_FldUnit_FindFreePc moves on to another
  // row.
  row->genus = calls.create_pc_genus(c);
  row->model = Q_FldUnit_LoadPcModel(c);
  row->charId = static_cast<uint16_t>(c);
  // The cache keeps the model: with 0 here and a non-zero character id, Q_FldUnit_Destroy leaves
  // it loaded for the next field.
  row->ownsModel = 0;
  row->level = calls.semblan_level(c) & 0xFF;
}

void fill_hero_words(FldUnit* row, GuestAddress marker) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  row->heroLevel = calls.level(kHero);
  KwlnTask* icon = calls.create_field_icon();
  row->iconTask = icon ? qz_h2g(icon) : 0;
  row->marker = marker;
}

// Starts a fade towards the target, 0 for hidden and 255 for shown, on each unit that is on the
// field. The task is kept in the row so that func_001d1a90 can tell when it has finished.
void fade_party(int32_t target) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    FldUnit* row = fld_party_row(m);
    if (!on_field(row)) continue;
    KwlnTask* t = calls.create_rmd_fade(row->model, target);
    row->fadeTask = t ? qz_h2g(t) : 0;
  }
}

constexpr float kHeroRadius = 60.0f, kMemberRadius = 35.0f;
constexpr uint32_t kControllerGroundSnap = 0x40000000u;
constexpr int32_t kAnimDown = 21;
constexpr float kDownFramesLeft = 10.0f;
constexpr int32_t kFloorEffectSeparated = 4;
// Byte offsets inside a marker resource. The yaw directly follows the three position floats: 256 +
// 12 = 268.
constexpr uint32_t kMarkerPos = 256, kMarkerYaw = 268, kMarkerNext = 248;

KwlnTask* controller_of(const FldUnit* row) { return fld_unit_controller(row); }

bool random_floor() { return fld_unit_calls().is_random_dungeon_floor() != 0; }

SgV3d v_add(SgV3d a, SgV3d b) { return {qzpc_ee_add(a.x, b.x), qzpc_ee_add(a.y, b.y), qzpc_ee_add(a.z, b.z)}; }
SgV3d v_scale(SgV3d a, float k) { return {a.x * k, a.y * k, a.z * k}; }
SgV3d unit(SgV3d v) {
  SgV3d out{};
  // Mend: a zero vector (a degenerate hero matrix) gives zero, not a division by zero that would
  // put the followers at non-finite positions.
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return out;
  qzsg_SgV3dNormalize(&out, &v);
  return out;
}
SgV3d marker_position(const uint8_t* head) {
  const float* p = reinterpret_cast<const float*>(head + kMarkerPos);
  return {p[0], p[1], p[2]};
}

// The hero's world matrix (identity at the origin while the hero has no model).
SgMatrix hero_matrix() {
  SgMatrix m{};
  m.right.x = m.up.y = m.at.z = 1.0f;
  if (const FldUnit* hero = fld_party_row(0); hero->model) m = *mdlGetMatrix(qz_g2h(hero->model));
  return m;
}

void set_position(KwlnTask* ctl, SgV3d p) {
  const float v[3] = {p.x, p.y, p.z};
  Q_FldFrame_CtlSetPosition(ctl, v);
}

// The per-row tasks and words of a unit coming onto the field: radius, base ring, the follower's
// mover and think task, "badstat CTL".
void give_ring(FldUnit* row, int m, KwlnTask* ctl) {
  const float radius = m == 0 ? kHeroRadius : kMemberRadius;
  Q_FldFrame_CtlSetSphereCollisRadius(ctl, radius);
  // The ring is sized from the radius read back from the controller, so it matches what the
  // controller really holds.
  fld_party_unit_calls().attach_base_ring(row->sceneRes, row->model, Q_FldFrame_CtlGetSphereCollisRadius(ctl));
}
void give_tasks(FldUnit* row, int m) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  // Row 0 is the hero and gets neither a mover nor a think task; those drive the followers.
  if (m > 0) {
    KwlnTask* mover = calls.create_mover(row->sceneRes);
    row->moverTask = mover ? qz_h2g(mover) : 0;
    // The think task receives the row's address, so a row must stay in place while its task lives.
    KwlnTask* think = calls.create_think(m, qz_h2g(row));
    row->thinkTask = think ? qz_h2g(think) : 0;
  }
  KwlnTask* badstat = Q_FldUnit_CreateBadstatCtlTask(nullptr, row);
  row->badstatTask = badstat ? qz_h2g(badstat) : 0;
}

// Loading pass of one row: false while its model, attachments or script still load.
bool row_loaded(FldUnit* row) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  if (!calls.model_ready(row->model)) return false;
  // A row without a script request is ready as soon as its model is. This also covers a row whose
  // script was taken on an earlier call, so the weapon layers below are not saved a second time.
  if (!row->scriptRequest) return true;
  const HCdvdRequest* file = qz_guest_ptr<HCdvdRequest>(row->scriptRequest);
  // Mend: a failed request ends the wait too (below it gives no script); it never loads.
  if (!calls.file_loaded(row->scriptRequest) && !cdvd::request_failed(file)) return false;
  // Mend: a failed request or allocation gives no script (a copy to address 0 before); the
  // member still comes onto the field.
  void* copy = file->data && file->size ? sg_calloc(1, file->size, 0) : nullptr;
  if (copy) {
    // The data is copied because the request that holds it is destroyed just below. The row owns
    // the copy until Q_FldUnit_Destroy frees it.
    std::memcpy(copy, qz_g2h(file->data), file->size);
    row->scriptImage = qz_h2g(copy);
    row->scriptSize = file->size;
  }
  calls.destroy_request(row->scriptRequest);
  row->scriptRequest = 0;
  MdlModel* model = qz_guest_ptr<MdlModel>(row->model);
  for (int k = 0; k < 5; ++k) {
    const GuestAddress a = model->attach[k].model;
    if (!a) continue;
    // The original layer is saved before 3 is set, so Q_FldUnit_ApplyPcWeaponAnims can put it
    // back. The two lines must keep this order.
    row->weaponLayers[k] = static_cast<uint16_t>(qz_guest_ptr<MdlModel>(a)->effect_layer);
    mdlSetEffectLayer(a, 3);
  }
  return true;
}

void place(FldUnit* row, int m, KwlnTask* ctl, const uint8_t* separated) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  const float* axis = qz_guest_ptr<float>(kFldTurnAxis);
  // Followers are placed relative to the hero, so row 0 must have been placed before the others
  // get here.
  const SgMatrix hero = hero_matrix();
  const SgV3d right = unit(hero.right), at = unit(hero.at);
  if (random_floor()) {
    const FldState* f = fld_state();
    const int32_t sx = f->floorBytes[0], sz = f->floorBytes[1];
    // The start cell may be absent from the grid; its turn then counts as 0.
    const FldDungeonCell* cell = fld_dungeon_cell(sx, sz);
    const uint8_t turn = cell ? cell->turn : 0;
    // Flipping bit 1 faces the unit the opposite way to the cell's quarter turn: turn 0 gives 180
    // degrees, 1 gives 270, 2 gives 0 and 3 gives 90.
    Q_FldFrame_CtlRotate(ctl, axis, static_cast<float>(((turn & 3) ^ 2) * 90));
    // Cells are 800 units apart, so start cell (3, 2) puts the hero at (2400, 2, 1600).
    const SgV3d start = {800.0f * static_cast<float>(sx), 2.0f, 800.0f * static_cast<float>(sz)};
    if (m == 0) {
      set_position(ctl, start);
    } else if (calls.floor_effect() == kFloorEffectSeparated) {
      // The picked markers have no entry for the hero: row 1 uses the first 272-byte record, row 2
      // the second.
      set_position(ctl, marker_position(separated + 272 * (m - 1)));
    } else {
      // Followers stand to either side of the hero and behind. Entry 0 is only there so that the
      // row number can be the index.
      const SgV3d offsets[4] = {{}, v_scale(right, 120.0f), v_scale(right, -120.0f), v_scale(at, -150.0f)};
      set_position(ctl, v_add(hero.pos, offsets[m]));
    }
    return;
  }
  if (row->marker) {
    const uint8_t* marker = qz_guest_ptr<uint8_t>(row->marker);
    // All members standing on a marker take its yaw, so the party faces one way; only the
    // positions differ.
    Q_FldFrame_CtlRotate(ctl, axis, *reinterpret_cast<const float*>(marker + kMarkerYaw));
    if (m == 0) {
      set_position(ctl, marker_position(marker));
    } else {
      const SgV3d offsets[4] = {{},
                                v_add(v_scale(right, 90.0f), v_scale(at, -70.0f)),
                                v_add(v_scale(right, -90.0f), v_scale(at, -70.0f)),
                                v_scale(at, -150.0f)};
      set_position(ctl, v_add(hero_matrix().pos, offsets[m]));
    }
    if (calls.genus_defeated(row->genus)) {
      calls.anim_set(row->model, kAnimDown, 0);
      // A defeated member is put ten frames before the end of the down animation, so it already
      // lies there when the field appears instead of falling again. With a length of 60 it starts
      // at 50. The return keeps the idle animation from replacing it.
      calls.anim_set_time(row->model, qzpc_ee_sub(calls.anim_duration(row->model, kAnimDown), kDownFramesLeft));
      return;
    }
  } else {
    // Without a start marker, any row goes to one fixed position and is not turned.
    set_position(ctl, *qz_guest_ptr<SgV3d>(kFldDefaultPosition));
    qzsg_SgMatrixUpdate(mdlGetMatrix(qz_g2h(row->model)));
  }
  calls.anim_set(row->model, calls.idle_anim(row->charId), 1);
}

int separated_count() {
  int n = 0;
  // Counts filled party positions, which is the number of markers the separated followers need.
  for (int p = 0; p < 3; ++p) n += fld_party_unit_calls().party_id(p) > 0;
  return n;
}

}  // namespace

// ---- The field globals ----

void Q_FldEvent_ClearFieldGlobals() {
  // This only zeroes memory and releases nothing. Tasks, models and resources must already have
  // been ended, because their addresses are lost here.
  std::memset(qz_g2h(kFldPcModelSlots), 0, kFldPcModelSlotCount * sizeof(FldPcModelSlot));
  std::memset(qz_g2h(kFldPartyRows), 0, kFldPartyRowCount * kFldUnitRowSize);
  std::memset(qz_g2h(kFldEnemyRows), 0, kFldEnemyRowCount * kFldUnitRowSize);
  fld_word<int32_t>(kFldEnemyCount) = 0;
  std::memset(qz_g2h(kFldTeleportPad), 0, kFldTeleportPadSize);
  std::memset(qz_g2h(kFldObjects), 0, kFldObjectCount * kFldObjectSize);
  fld_word<uint32_t>(kFldObjectInReach) = 0;
  fld_word<int32_t>(kFldObjectCountWord) = 0;
  std::memset(qz_g2h(kFldDungeonResources), 0, 64);
  fld_word<uint32_t>(kFldDungeonFloorModel) = 0;
  std::memset(qz_g2h(kFldEventGrid), 0, kFldEventGridSize);
}

// ---- The party model cache ----

GuestAddress Q_FldUnit_LoadPcModel(int32_t c) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  // The slot follows the character's place in the party, not its row, so the party list must be up
  // to date before loading.
  FldPcModelSlot* slot = fld_pc_model_slot(cache_slot_of(calls, c));
  const Field f = current_field();
  const ModelChoice want = c == kHero ? hero_model(calls, f) : member_model(calls, c, f);
  // The key is cast to the same unsigned type on both sides because the slot stores the type as
  // signed. A hit returns the loaded model after only switching its look-at off.
  if (slot->model && static_cast<uint16_t>(slot->type) == want.type && slot->id == want.id) {
    calls.look_at_off(slot->model);
    return slot->model;
  }
  const GuestAddress model = calls.create_model(want.type, static_cast<int16_t>(want.id));
  if (model && want.weapons) calls.attach_weapons(model);
  // The old model goes only once the new one exists.
  if (slot->model) calls.destroy_model(slot->model);
  if (model) {
    const MdlModel* m = qz_guest_ptr<MdlModel>(model);
    // The key is read from the created model rather than from the request, so the slot describes
    // what it really holds.
    slot->type = static_cast<int16_t>(m->type);
    slot->id = static_cast<uint16_t>(m->id);
  } else {
    // A failed creation leaves the slot empty and returns 0. The old model is gone by then, so the
    // next call tries again.
    slot->type = 0;
    slot->id = 0;
  }
  slot->model = model;
  return model;
}

void Q_FldUnit_DestroyPcMdl(int32_t s) {
  FldPcModelSlot* slot = fld_pc_model_slot(s);
  // Rows that still hold this model's address are not changed, so the caller must see that no row
  // goes on using it.
  if (!slot || !slot->model) return;
  fld_party_unit_calls().destroy_model(slot->model);
  clear_slot(slot);
}

void Q_FldUnit_ResetPcModelSlots() {
  // Hands the models from the cache to the rows: ownsModel = 1 makes Q_FldUnit_Destroy free them,
  // and the slots are emptied without destroying anything. Doing only one half would lose the
  // models or free them twice.
  for (int m = 0; m < kFldPartyRowCount; ++m) fld_party_row(m)->ownsModel = 1;
  for (int s = 0; s < kFldPcModelSlotCount; ++s) clear_slot(fld_pc_model_slot(s));
}

// ---- Party rows ----

FldUnit* Q_FldUnit_FindFreePc() {
  // The lowest free row is taken, so with an empty party the first unit created gets row 0.
  for (int m = 0; m < kFldPartyRowCount; ++m)
    if (!fld_party_row(m)->genus) return fld_party_row(m);
  return nullptr;
}

void Q_FldUnit_CreatePcUnits(int32_t startIndex) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  const GuestAddress marker = start_marker(startIndex);
  // The hero is created first so that it takes row 0, which placement, fades and position queries
  // here treat as the hero's.
  if (FldUnit* hero = Q_FldUnit_FindFreePc()) {
    fill_member(hero, kHero);
    fill_hero_words(hero, marker);
  }
  // On these fields the hero is alone, so the followers' cached models are dropped and no further
  // rows are filled.
  if (calls.fixed_field() || current_field().is(8, 3)) {
    for (int s = 1; s < kFldPcModelSlotCount; ++s) Q_FldUnit_DestroyPcMdl(s);
    return;
  }
  for (int p = 0; p < 3; ++p) {
    const int32_t c = calls.party_id(p);
    // An empty position takes no row, so rows and cache slots can differ. With position 0 empty
    // and character 5 in position 1, that character gets row 1 but cache slot 2.
    if (c < 1) {
      Q_FldUnit_DestroyPcMdl(p + 1);
      continue;
    }
    if ((calls.bad_status(c) & kDeadBit) && calls.flag(kFlagReviveOnField)) {
      // With the flag set, a dead member comes back with 1 hit point. This happens before the row
      // is filled, so the new unit is no longer dead.
      calls.set_hp(c, 1);
      calls.clear_bad_status(c, kDeadBit);
    }
    FldUnit* row = Q_FldUnit_FindFreePc();
    if (!row) continue;
    fill_member(row, c);
    if (c == kHero) {
      // The hero held in a party position gets the hero's words a second time.
      std::fprintf(stderr, "field units: the party list holds character 1 at position %d\n", p);
      fill_hero_words(row, marker);
    } else if (c < kScriptPathCount) {
      // Mend: the path table covers ids 0 to 10; a member beyond it has no field script.
      row->scriptRequest = calls.request_file(kScriptPaths[c]);
    }
    // The followers share the hero's marker, and place adds their offsets.
    row->marker = marker;
  }
}

int32_t Q_FldUnit_Destroy(FldUnit* row) {
  // Returns 0 for a row that is not in use, so destroying all rows may pass over empty ones.
  if (!row || !row->genus) return 0;
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  calls.destroy_genus(row->genus);
  if (row->sceneRes) calls.destroy_scene_res(res_id_of(row->sceneRes));
  // A cached party model stays loaded. It is freed here only for a row with character id 0 or one
  // that Q_FldUnit_ResetPcModelSlots made its owner.
  if (row->model && (row->charId == 0 || row->ownsModel == 1)) calls.delay_model_free(row->model);
  end_task(row->thinkTask);
  end_task(row->moverTask);
  engine_free(row->scriptImage);
  end_task(row->iconTask);
  end_task(row->matAnimTask);
  end_task(row->badstatTask);
  // Clearing genus is what frees the row for reuse, and the zeroed script address prevents a
  // second free.
  row->genus = row->model = row->sceneRes = row->scriptImage = 0;
  // Rows with a non-zero kind count as enemies, so this total must have been raised when the row
  // was filled.
  if (row->kind != 0) --fld_word<int32_t>(kFldEnemyCount);
  std::memset(row->savedThink, 0, sizeof row->savedThink);
  // Comes after the row has been cleared, so that the rebuilt grid is based on the remaining
  // units.
  Q_FldUnit_RebuildEventGrid();
  return 1;
}

void Q_FldUnit_DestroyAllPc() {
  for (int m = 0; m < kFldPartyRowCount; ++m) Q_FldUnit_Destroy(fld_party_row(m));
}

// The field root's end: the party, the enemies and the patrol rows.
void Q_FldUnit_DestroyAllUnits() {
  Q_FldUnit_DestroyAllPc();
  Q_FldUnit_DestroyAllEc();
  W_StParts_DestroyKyotoNpcRows();
}

void Q_FldUnit_SuspendThinkTasks() {
  const auto suspend = [](const FldUnit* u) {
    // Sets a flag instead of ending the task, so the think task keeps its state while its updates
    // are skipped.
    if (u->thinkTask) qz_guest_ptr<KwlnTask>(u->thinkTask)->flags |= kTaskSkipUpdate;
  };
  for (int m = 0; m < kFldPartyRowCount; ++m) suspend(fld_party_row(m));
  for (int e = 0; e < kFldEnemyRowCount; ++e) suspend(fld_enemy_row(e));
}

// ---- Fades ----

int32_t Q_FldUnit_GetHeroPosition(float* out) {
  const FldUnit* hero = fld_party_row(0);
  // With no hero model it returns 0 and leaves out untouched, so callers must check the result
  // before using the position.
  if (!hero->model) return 0;
  const SgV3d p = mdlGetMatrix(qz_g2h(hero->model))->pos;
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
  return 1;
}

void Q_FldUnit_HidePcModels() { fade_party(0); }
void Q_FldUnit_ShowPcModels() { fade_party(255); }

int32_t func_001d1a90() {
  int32_t done = 1;
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    FldUnit* row = fld_party_row(m);
    if (!on_field(row) || !row->fadeTask) continue;
    // Meant to be called repeatedly: the first fade still running gives 0, finished ones are
    // forgotten on the way, and 1 means no unit on the field is fading.
    if (kwlnTaskExists(qz_guest_ptr<KwlnTask>(row->fadeTask)))
      return 0;
    row->fadeTask = 0;
  }
  return done;
}

// ---- Release before a battle ----

void Q_FldUnit_ReleaseSceneRes(FldUnit* row, int32_t freeModel) {
  if (!row || !row->genus || !row->sceneRes) return;
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  // The matrix must be saved before the resource and perhaps the model are destroyed;
  // fld_unit_put_back later restores the unit's place from it.
  if (row->model) std::memcpy(row->savedMatrix, mdlGetMatrix(qz_g2h(row->model)), sizeof row->savedMatrix);
  calls.destroy_scene_res(res_id_of(row->sceneRes));
  // Genus stays set, so the row remains taken and Q_FldUnit_RestorePcUnits can bring the unit
  // back.
  row->sceneRes = 0;
  if (freeModel == 1 && row->model) {
    calls.destroy_model(row->model);
    row->model = 0;
  }
  end_task(row->thinkTask);
  end_task(row->moverTask);
  end_task(row->matAnimTask);
  end_task(row->badstatTask);
  end_task(row->iconTask);
}

void Q_FldUnit_ReleasePcSceneRes(int32_t includeHero) {
  // Passes 0 so that the models stay loaded; the cache still refers to them and the restore needs
  // them.
  for (int m = includeHero ? 0 : 1; m < kFldPartyRowCount; ++m) Q_FldUnit_ReleaseSceneRes(fld_party_row(m), 0);
}

// ---- Set-up and restore ----

void Q_FldUnit_PickPartySpawnMarkers(uint8_t* slots, int32_t count) {
  // Clears all three 272-byte records first, so the buffer must hold 816 bytes even for a smaller
  // count. Off random floors the records stay zero.
  std::memset(slots, 0, 3 * 272);
  if (!random_floor() || count <= 0) return;
  // Mend: three slots; a larger count fills those three.
  if (count > 3) count = 3;
  int32_t markers = 0;
  for (SceneRes* r = MT_Scene_GetResListHead(kResFldPosFirst + 1); r;) {
    ++markers;
    const GuestAddress next = res_word(r, kMarkerNext);
    r = next ? qz_guest_ptr<SceneRes>(next) : nullptr;
  }
  if (markers < count) Q_Assert("q_unit", 1549);
  const SgV3d hero = hero_matrix().pos;
  for (int i = 0; i < count; ++i) {
    // The smallest normal positive float, so a marker with a score of 0, exactly on the hero, is
    // not chosen.
    float best = 1.1754944e-38f;
    for (SceneRes* r = MT_Scene_GetResListHead(kResFldPosFirst + 1); r;) {
      const uint8_t* head = reinterpret_cast<const uint8_t*>(r);
      const SgV3d p = marker_position(head);
      SgV3d d = {qzpc_ee_sub(p.x, hero.x), qzpc_ee_sub(p.y, hero.y), qzpc_ee_sub(p.z, hero.z)};
      float score = qzsg_SgV3dLength(&d);
      // Spreads the followers out step by step: a marker's score is its distance from the hero
      // plus its distances from those already picked. With the hero at 0 and markers at 100, 300
      // and -200 on a line, the first pick is 300; then -200 scores 200 + 500 = 700 against 300
      // for the one at 100, and wins.
      for (int j = 0; j < i; ++j) {
        const SgV3d q = marker_position(slots + 272 * j);
        d = {qzpc_ee_sub(q.x, p.x), qzpc_ee_sub(q.y, p.y), qzpc_ee_sub(q.z, p.z)};
        score = qzpc_ee_add(score, qzsg_SgV3dLength(&d));
      }
      // On equal scores the earlier marker in the list stays.
      if (score > best) {
        std::memcpy(slots + 272 * i, head, 272);
        best = score;
      }
      const GuestAddress next = res_word(r, kMarkerNext);
      r = next ? qz_guest_ptr<SceneRes>(next) : nullptr;
    }
  }
}

int32_t Q_FldUnit_SetupPcUnits() {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    FldUnit* row = fld_party_row(m);
    // No unit is placed until all waiting rows have loaded; 0 tells the caller to call again. Rows
    // already on the field are skipped, and so is work finished on an earlier call.
    if (row->genus && !row->sceneRes && !row_loaded(row)) return 0;
  }
  uint8_t separated[3 * 272] = {};
  bool picked = false;
  const bool inn = current_field().is(14, 5);
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    FldUnit* row = fld_party_row(m);
    if (!row->genus || row->sceneRes) continue;
    // The separated markers are picked once the hero stands on the start point.
    if (m > 0 && !picked && random_floor() && calls.floor_effect() == kFloorEffectSeparated) {
      Q_FldUnit_PickPartySpawnMarkers(separated, separated_count());
      picked = true;
    }
    // The controller used below comes with this resource, so it has to exist before the ring,
    // position and tasks.
    row->sceneRes = calls.create_char_res(static_cast<uint32_t>(m), inn ? 0 : 1, row->model);
    if (!row->sceneRes) continue;  // no resource: the unit cannot stand on the field
    KwlnTask* ctl = controller_of(row);
    give_ring(row, m, ctl);
    place(row, m, ctl, separated);
    give_tasks(row, m);
    qzsg_SgMatrixUpdate(mdlGetMatrix(qz_g2h(row->model)));
    SceneDraw_SetResVisibleChecked(res_id_of(row->sceneRes), 1);
    // Ground snapping is switched on last, after the unit has been given its position.
    Q_FldFrame_CtlSetFlags(ctl, kControllerGroundSnap);
  }
  calls.set_formation(inn || random_floor() ? 0 : 1);
  // Comes after the loop because the followers' tasks must exist before they can be paused.
  if (calls.floor_effect() == kFloorEffectSeparated) calls.pause_followers();
  return 1;
}

void Q_FldUnit_RestorePcUnits(int32_t includeHero) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  // includeHero must match the value used for the release; a unit still on the field would
  // otherwise get a second resource over its first.
  for (int m = includeHero ? 0 : 1; m < kFldPartyRowCount; ++m) {
    FldUnit* row = fld_party_row(m);
    if (!row->genus) continue;
    row->sceneRes = calls.create_char_res(static_cast<uint32_t>(m), 1, row->model);
    if (!row->sceneRes) continue;
    KwlnTask* ctl = fld_unit_put_back(row);
    give_ring(row, m, ctl);
    // Defeated members keep the animation they have, so they do not stand up in an idle pose.
    if (!calls.genus_defeated(row->genus)) calls.anim_set(row->model, calls.idle_anim(row->charId), 1);
    give_tasks(row, m);
    if (m == 0) {
      KwlnTask* icon = calls.create_field_icon();
      // The release ended the hero's icon task, so a new one is made here, for row 0 only.
      row->iconTask = icon ? qz_h2g(icon) : 0;
    }
  }
  calls.set_formation(random_floor() ? 0 : 1);
}

void Q_FldUnit_SetPcShadowsPaused(int32_t paused) {
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    const FldUnit* row = fld_party_row(m);
    if (on_field(row))
      fld_party_unit_calls().shadow_paused(res_word(qz_guest_ptr<SceneRes>(row->sceneRes), scene_res::kCharShadowTask),
                                           paused);
  }
}

void Q_FldUnit_ApplyPcWeaponAnims() {
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    const FldUnit* row = fld_party_row(m);
    if (!on_field(row) || !row->model) continue;
    const MdlModel* model = qz_guest_ptr<MdlModel>(row->model);
    for (int k = 0; k < 5; ++k)
      if (const GuestAddress a = model->attach[k].model)
        mdlSetEffectLayer(a, static_cast<int16_t>(row->weaponLayers[k]));
  }
}

KwlnTask* fld_unit_controller(const FldUnit* row) {
  // The controller belongs to the scene resource, so a row that is off the field gives null.
  const GuestAddress t = row->sceneRes ? res_word(qz_guest_ptr<SceneRes>(row->sceneRes), scene_res::kCharCtlTask) : 0;
  return t ? qz_guest_ptr<KwlnTask>(t) : nullptr;
}

KwlnTask* fld_unit_put_back(FldUnit* row) {
  // Needs a model and a fresh scene resource in the row, since both are used here without a check.
  SgMatrix* matrix = mdlGetMatrix(qz_g2h(row->model));
  std::memcpy(matrix, row->savedMatrix, sizeof row->savedMatrix);
  // The matrix was overwritten byte by byte, so the engine has to be told that its contents
  // changed.
  qzsg_SgMatrixUpdate(matrix);
  KwlnTask* ctl = fld_unit_controller(row);
  SceneDraw_SetResVisibleChecked(res_id_of(row->sceneRes), 1);
  Q_FldFrame_CtlSetFlags(ctl, kControllerGroundSnap);
  // The collision grid is refreshed last, once the unit is back at its saved position.
  Q_FldFrame_UpdateCollisGrid(ctl);
  return ctl;
}
