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
#include "Scene/mt_scene.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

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
constexpr int32_t kScriptPathCount = sizeof kScriptPaths / sizeof kScriptPaths[0];

struct Field {
  int32_t major, minor;
  bool is(int32_t a, int32_t b) const { return major == a && minor == b; }
};
Field current_field() {
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? Field{s->major, s->minor} : Field{-1, -1};
}

struct ModelChoice {
  uint16_t type;
  uint16_t id;
  bool weapons;
};
constexpr ModelChoice battle(int32_t c) { return {kModelBattle, static_cast<uint16_t>(c), true}; }
constexpr ModelChoice costume(uint16_t id) { return {kModelCostume, id, false}; }

ModelChoice hero_model(const FldPartyUnitCalls& calls, Field f) {
  if (calls.scenario_mode() == 1 && (f.major == 4 || f.major == 5)) return costume(0x1400);
  if (calls.fixed_field()) return costume(0x104);
  if ((f.is(7, 6) || f.is(8, 1) || f.is(9, 1)) && calls.time_slot() == 8) return costume(0x104);
  if (f.major == 33) return costume(0x106);
  if (calls.tower_field()) return battle(kHero);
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
  uint16_t id = 0x100;
  if (calls.flag(kFlagSeason)) id += 2;
  if (calls.date_in_range(6, 1, 9, 30)) id += 1;
  return costume(id);
}

ModelChoice member_model(const FldPartyUnitCalls& calls, int32_t c, Field f) {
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
  return 0;
}

void clear_slot(FldPcModelSlot* s) { *s = FldPcModelSlot{}; }

void end_task(GuestAddress& word) {
  if (!word) return;
  kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(word));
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
    if (static_cast<uint16_t>(id & 0x3FF) == static_cast<uint16_t>(index)) return qz_h2g(m);
    const GuestAddress next = res_word(m, 248);
    m = next ? qz_guest_ptr<SceneRes>(next) : nullptr;
  }
  return 0;
}

// Member fill: the row takes the character, its unit group and its cached model.
void fill_member(FldUnit* row, int32_t c) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  row->genus = calls.create_pc_genus(c);
  row->model = Q_FldUnit_LoadPcModel(c);
  row->charId = static_cast<uint16_t>(c);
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

void fade_party(int32_t target) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    FldUnit* row = fld_party_row(m);
    if (!on_field(row)) continue;
    KwlnTask* t = calls.create_rmd_fade(row->model, target);
    row->fadeTask = t ? qz_h2g(t) : 0;
  }
}

}  // namespace

// ---- The field globals ----

void Q_FldEvent_ClearFieldGlobals() {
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
  FldPcModelSlot* slot = fld_pc_model_slot(cache_slot_of(calls, c));
  const Field f = current_field();
  const ModelChoice want = c == kHero ? hero_model(calls, f) : member_model(calls, c, f);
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
    slot->type = static_cast<int16_t>(m->type);
    slot->id = static_cast<uint16_t>(m->id);
  } else {
    slot->type = 0;
    slot->id = 0;
  }
  slot->model = model;
  return model;
}

void Q_FldUnit_DestroyPcMdl(int32_t s) {
  FldPcModelSlot* slot = fld_pc_model_slot(s);
  if (!slot || !slot->model) return;
  fld_party_unit_calls().destroy_model(slot->model);
  clear_slot(slot);
}

void Q_FldUnit_ResetPcModelSlots() {
  for (int m = 0; m < kFldPartyRowCount; ++m) fld_party_row(m)->ownsModel = 1;
  for (int s = 0; s < kFldPcModelSlotCount; ++s) clear_slot(fld_pc_model_slot(s));
}

// ---- Party rows ----

FldUnit* Q_FldUnit_FindFreePc() {
  for (int m = 0; m < kFldPartyRowCount; ++m)
    if (!fld_party_row(m)->genus) return fld_party_row(m);
  return nullptr;
}

void Q_FldUnit_CreatePcUnits(int32_t startIndex) {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  const GuestAddress marker = start_marker(startIndex);
  if (FldUnit* hero = Q_FldUnit_FindFreePc()) {
    fill_member(hero, kHero);
    fill_hero_words(hero, marker);
  }
  if (calls.fixed_field() || current_field().is(8, 3)) {
    for (int s = 1; s < kFldPcModelSlotCount; ++s) Q_FldUnit_DestroyPcMdl(s);
    return;
  }
  for (int p = 0; p < 3; ++p) {
    const int32_t c = calls.party_id(p);
    if (c < 1) {
      Q_FldUnit_DestroyPcMdl(p + 1);
      continue;
    }
    if ((calls.bad_status(c) & kDeadBit) && calls.flag(kFlagReviveOnField)) {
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
    row->marker = marker;
  }
}

int32_t Q_FldUnit_Destroy(FldUnit* row) {
  if (!row || !row->genus) return 0;
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  calls.destroy_genus(row->genus);
  if (row->sceneRes) calls.destroy_scene_res(res_id_of(row->sceneRes));
  if (row->model && (row->charId == 0 || row->ownsModel == 1)) calls.delay_model_free(row->model);
  end_task(row->thinkTask);
  end_task(row->moverTask);
  engine_free(row->scriptImage);
  end_task(row->iconTask);
  end_task(row->matAnimTask);
  end_task(row->badstatTask);
  row->genus = row->model = row->sceneRes = row->scriptImage = 0;
  if (row->kind != 0) --fld_word<int32_t>(kFldEnemyCount);
  std::memset(row->savedThink, 0, sizeof row->savedThink);
  Q_FldUnit_RebuildEventGrid();
  return 1;
}

void Q_FldUnit_DestroyAllPc() {
  for (int m = 0; m < kFldPartyRowCount; ++m) Q_FldUnit_Destroy(fld_party_row(m));
}

void Q_FldUnit_SuspendThinkTasks() {
  const auto suspend = [](const FldUnit* u) {
    if (u->thinkTask) qz_guest_ptr<KwlnTask>(u->thinkTask)->flags |= kTaskSkipUpdate;
  };
  for (int m = 0; m < kFldPartyRowCount; ++m) suspend(fld_party_row(m));
  for (int e = 0; e < kFldEnemyRowCount; ++e) suspend(fld_enemy_row(e));
}

// ---- Fades ----

void Q_FldUnit_HidePcModels() { fade_party(0); }
void Q_FldUnit_ShowPcModels() { fade_party(255); }

int32_t func_001d1a90() {
  int32_t done = 1;
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    FldUnit* row = fld_party_row(m);
    if (!on_field(row) || !row->fadeTask) continue;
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
  if (row->model) std::memcpy(row->savedMatrix, mdlGetMatrix(qz_g2h(row->model)), sizeof row->savedMatrix);
  calls.destroy_scene_res(res_id_of(row->sceneRes));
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
  for (int m = includeHero ? 0 : 1; m < kFldPartyRowCount; ++m) Q_FldUnit_ReleaseSceneRes(fld_party_row(m), 0);
}
