// The field objects and the teleport pad: placement on their markers, their models and base rings,
// the rebuild after the scene's resources were made anew, and the removal of an opened object.
#include "Harlow/Field/q_unit_object.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_encount_table.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"

namespace {

constexpr uint32_t kMarkerPos = 256, kMarkerYaw = 268, kMarkerNext = 248, kMarkerHead = 272;
constexpr uint32_t kEntryId = 2, kEntryRank = 5, kEntryFlags = 7;
constexpr int32_t kNoItemAbove = 4999, kRolledFrom = 4000;
constexpr int16_t kObjectLayer = 3;
constexpr int32_t kCombinePost = 2;
constexpr float kSmallest = 1.1754944e-38f;
constexpr float kUp[3] = {0.0f, 1.0f, 0.0f};

const FldObjectCalls& c() { return fld_object_calls(); }

struct Field {
  int32_t major, minor;
};
Field current_field() {
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? Field{s->major, s->minor} : Field{-1, -1};
}

SgV3d position_at(const uint8_t* head) {
  const float* p = reinterpret_cast<const float*>(head + kMarkerPos);
  return {p[0], p[1], p[2]};
}
float yaw_at(const uint8_t* head) { return *reinterpret_cast<const float*>(head + kMarkerYaw); }
float distance(SgV3d a, SgV3d b) {
  SgV3d d = {qzpc_ee_sub(a.x, b.x), qzpc_ee_sub(a.y, b.y), qzpc_ee_sub(a.z, b.z)};
  return qzsg_SgV3dLength(&d);
}

// The hero's model position; false without a hero model on the field (then nothing is near it).
bool hero_position(SgV3d* out) {
  float p[3];
  if (!Q_FldUnit_GetHeroPosition(p)) return false;
  *out = {p[0], p[1], p[2]};
  return true;
}
bool near_hero(SgV3d p, float limit) {
  SgV3d h;
  return hero_position(&h) && distance(p, h) < limit;
}

SceneRes* first_marker(uint32_t type) { return MT_Scene_GetResListHead(type); }
SceneRes* next_marker(SceneRes* m) {
  const GuestAddress next = res_word(m, kMarkerNext);
  return next ? qz_guest_ptr<SceneRes>(next) : nullptr;
}
const uint8_t* head_of(SceneRes* m) { return reinterpret_cast<const uint8_t*>(m); }

int32_t& object_count() { return fld_word<int32_t>(kFldObjectCountWord); }

// Rotated by the marker's yaw about the up axis and moved to its position, both added on.
void place(GuestAddress model, SgV3d at, float yaw) {
  c().rotate(model, kUp, yaw, kCombinePost);
  const float p[3] = {at.x, at.y, at.z};
  c().translate(model, p, kCombinePost);
}

// The base ring under a placed model: a clone of the field base model at the resource's byte 300,
// turned and moved as the model, scaled on all three axes. Returns the ring (0 without a base model).
GuestAddress base_ring(SceneRes* res, SgV3d at, float yaw, float scale) {
  const GuestAddress base = qz_guest_read32(kFldBaseModel);
  const GuestAddress ring = base ? c().clone(base) : 0;
  res_word(res, kFldModelResRing) = ring;
  if (!ring) return 0;
  c().rotate(ring, kUp, yaw, kCombinePost);
  const float s[3] = {scale, scale, scale};
  c().scale(ring, s, kCombinePost);
  const float p[3] = {at.x, at.y, at.z};
  c().translate(ring, p, kCombinePost);
  return ring;
}

// The room resource of the dungeon cell the point stands in, into the resource's byte 256.
void link_room(SceneRes* res, SgV3d at) {
  // Mend: a point off the 16 x 16 grid has no cell; the resource then links no room.
  const FldDungeonCell* cell = fld_dungeon_cell(fld_cell_of(at.x), fld_cell_of(at.z));
  SceneRes* room = cell ? MT_Scene_GetRes(static_cast<uint16_t>(cell->roomResId)) : nullptr;
  res_word(res, kFldModelResRoom) = room ? qz_h2g(room) : 0;
}

SceneRes* res_of(uint32_t id) { return id ? MT_Scene_GetRes(id) : nullptr; }

FldObject* first_free_record() {
  for (int k = 0; k < kFldObjectCount; ++k)
    if (fld_object(k)->inUse == 0) return fld_object(k);
  return nullptr;
}

void create_item(FldObject* record) {
  const GuestAddress entry = record->entry;
  const int32_t id = *qz_guest_ptr<uint16_t>(entry + kEntryId);
  const int32_t rank = *qz_guest_ptr<uint8_t>(entry + kEntryRank);
  const GuestAddress out = qz_h2g(record->item);
  if (id > kNoItemAbove) return;
  // The entry's byte goes in as the added effect with rank 2, as the console's call makes it.
  if (id < kRolledFrom && rank != 0)
    c().equip_with_rank(id, 2, rank, out);
  else
    c().equip_rolled(id, out);
}

void build_pad(FldTeleportPad* pad) {
  const SgV3d at = position_at(pad->marker);
  const float yaw = yaw_at(pad->marker);
  const GuestAddress loaded = qz_guest_read32(kFldDungeonFloorModel);
  const GuestAddress model = loaded ? c().clone(loaded) : 0;
  const uint32_t id = model ? c().create_res(kFldPadResIndex, model) : 0;
  SceneRes* res = res_of(id);
  // Mend: without the pad model or a resource for it there is nothing to turn, ring or show.
  if (!res) return;
  place(res_word(res, scene_res::kModelFld), at, yaw);
  pad->ring = base_ring(res, at, yaw, kFldPadRingScale);
  if (pad->ring) c().update(pad->ring);
  link_room(res, at);
  // Mend: the pad is no field object and is not counted (it is built again after every battle).
  c().set_visible(id, 1);
}

void decide_pad(FldTeleportPad* pad) {
  FldState* f = fld_state();
  if (c().boss_floor()) f->floorParam3 = 100;  // the pad chance: a boss floor always has its pad
  if (c().random() % 100 >= f->floorParam3) {
    pad->state = 2;
    return;
  }
  int32_t n = 0;
  for (SceneRes* m = first_marker(kFldPadMarkerType); m; m = next_marker(m)) ++n;
  for (int32_t t = 0; pad->state == 0; ++t) {
    if (n < 1) {
      pad->state = 2;
    } else {
      const int32_t k = static_cast<int32_t>(c().random() % static_cast<uint32_t>(n));
      SceneRes* m = first_marker(kFldPadMarkerType);
      for (int32_t j = 0; j < k && m; ++j) m = next_marker(m);
      SgV3d h;
      // With no hero model on the field every marker counts as far from the hero.
      if (m && (!hero_position(&h) || distance(position_at(head_of(m)), h) > kFldObjectHeroClearance)) {
        std::memcpy(pad->marker, head_of(m), kMarkerHead);
        pad->state = 1;
      }
    }
    if (t >= kFldPadAttempts) {
      pad->state = 2;  // the last attempt ends the decision, placed or not
      return;
    }
  }
}

GuestAddress g(void* p) { return p ? qz_h2g(p) : 0; }

const FldObjectCalls kDefaultCalls = {
    Q_Scene_IsRandomDungeonFloor,
    Q_Scene_IsBossFloor,
    qzsg_SgpRandom,
    Q_FldDungeon_GetCurrentFloor,
    Q_FldDungeon_GetFloorEffect,
    Q_Encount_GetFloorObjectCount,
    [](int32_t major, int32_t minor, int32_t floor) {
      return g(Q_Encount_PickWeightedObjectEntry(major, minor, floor));
    },
    [](int32_t id, int32_t rank, int32_t effect, GuestAddress out) {
      return datCreateEquipmentWithRank(id, rank, effect, qz_guest_ptr<DatEquipEntry>(out));
    },
    [](int32_t id, GuestAddress out) { return datCreateEquipmentRolled(id, qz_guest_ptr<DatEquipEntry>(out)); },
    mdlClone,
    mdlSetEffectLayer,
    [](GuestAddress m, const float* axis, float degrees, int32_t mode) { mdlRotate(qz_g2h(m), axis, degrees, mode); },
    [](GuestAddress m, const float* v, int32_t mode) { mdlTranslate(qz_g2h(m), v, mode); },
    [](GuestAddress m, const float* s, int32_t mode) { mdlScale(qz_g2h(m), s, mode); },
    [](GuestAddress m) { mdlUpdate(qz_g2h(m)); },
    [](uint32_t index, GuestAddress model) { return MT_Scene_CreateResModelFld(index, qz_g2h(model)); },
    MT_Scene_DestroyRes,
    [](uint32_t id, int32_t on) { SceneDraw_SetResVisible(id, on); },
    Q_FldUnit_RebuildEventGrid,
};
const FldObjectCalls* sCalls = &kDefaultCalls;

}  // namespace

const FldObjectCalls& fld_object_calls() { return *sCalls; }
const FldObjectCalls& fld_object_default_calls() { return kDefaultCalls; }
void Q_FldObject_UseCalls(const FldObjectCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

// ---- Objects ----

void Q_FldObject_PlaceFloorObjects() {
  const int32_t floor = c().current_floor();
  std::memset(qz_g2h(kFldObjects), 0, kFldObjectSize * kFldObjectCount);
  object_count() = 0;
  const Field f = current_field();
  const int32_t n = c().object_count(f.major, f.minor, floor);
  const int32_t effect = c().floor_effect();
  if (effect != 2 && n == 0) return;
  const int32_t limit = effect == 2 ? kFldObjectEffectLimit : n;
  GuestAddress marker;
  for (int32_t i = 0; (marker = Q_FldObject_PickSpawnMarker(i, limit)) != 0; ++i) {
    const GuestAddress entry = c().pick_entry(f.major, f.minor, floor);
    if (!entry) {
      Q_Assert("q_unit", 2140);
      return;  // an object set with no weight: the placement stops here
    }
    FldObject* record = first_free_record();
    // The 32 records are full: no more objects fit on this field.
    if (!record) return;
    record->inUse = 1;
    record->entry = entry;
    std::memcpy(record->marker, qz_g2h(marker), kMarkerHead);
    Q_FldObject_CreateModel(record, qz_guest_ptr<uint8_t>(marker), kFldObjectFirstResIndex - static_cast<uint32_t>(i));
    create_item(record);
  }
}

GuestAddress Q_FldObject_PickSpawnMarker(int32_t index, int32_t limit) {
  if (!c().random_floor()) {
    int32_t k = 0;
    for (SceneRes* m = first_marker(kFldObjectMarkerType); m; m = next_marker(m), ++k)
      if (k == index) return qz_h2g(m);
    return 0;
  }
  const int32_t count = object_count();
  if (count >= limit || !first_marker(kFldObjectMarkerType)) return 0;
  const FldTeleportPad* pad = fld_teleport_pad();
  GuestAddress best = 0;
  float bestSum = kSmallest;
  for (SceneRes* m = first_marker(kFldObjectMarkerType); m; m = next_marker(m)) {
    const SgV3d p = position_at(head_of(m));
    if (near_hero(p, kFldObjectHeroClearance)) continue;
    if (pad->state == 1 && distance(p, position_at(pad->marker)) < kFldObjectHeroClearance) continue;
    if (count == 0) return qz_h2g(m);
    float sum = kSmallest;
    bool crowded = false;
    for (int k = 0; k < kFldObjectCount && !crowded; ++k) {
      const FldObject* o = fld_object(k);
      if (!o->inUse) continue;
      const float d = distance(p, position_at(o->marker));
      crowded = d < kFldObjectSpacing;
      sum = qzpc_ee_add(sum, d);
    }
    if (crowded) continue;
    if (sum > bestSum) {
      best = qz_h2g(m);
      bestSum = sum;
    }
  }
  return best;
}

void Q_FldObject_CreateModel(FldObject* record, const uint8_t* marker, uint32_t resIndex) {
  if (!record) return;
  const uint8_t flags = record->entry ? *qz_guest_ptr<uint8_t>(record->entry + kEntryFlags) : 0;
  const FldState* f = fld_state();
  const GuestAddress loaded = flags & 1 ? f->objectModel2 : f->objectModel1;
  const GuestAddress model = loaded ? c().clone(loaded) : 0;
  const uint32_t id = model ? c().create_res(resIndex, model) : 0;
  record->resId = static_cast<int16_t>(id);
  // The record stands whatever became of its model; it is counted once its model is shown.
  SceneRes* res = res_of(id);
  // Mend: without a treasure model or a resource for it there is nothing to turn, ring or show.
  if (!res) return;
  const SgV3d at = position_at(marker);
  const float yaw = yaw_at(marker);
  const GuestAddress resModel = res_word(res, scene_res::kModelFld);
  c().effect_layer(resModel, kObjectLayer);
  place(resModel, at, yaw);
  record->ring = base_ring(res, at, yaw, kFldObjectRingScale);
  if (record->ring) c().update(record->ring);
  link_room(res, at);
  c().set_visible(id, 1);
  // Mend: counted only once the model is shown, so a failed clone leaves its placement to another.
  ++object_count();
}

void Q_FldObject_RecreateModels() {
  for (int k = 0; k < kFldObjectCount; ++k) {
    FldObject* o = fld_object(k);
    if (o->inUse) Q_FldObject_CreateModel(o, o->marker, static_cast<uint16_t>(o->resId) & 0x3FFu);
  }
  c().rebuild_grid();
}

void Q_FldObject_Destroy(FldObject* record) {
  // Mend: a record not in use (a second RESET_FIELD_OBJECT on it) counted the objects below zero.
  if (!record || record->inUse == 0) return;
  // Mend: a record whose model never existed was never counted, so it counts nothing down.
  const bool counted = res_of(static_cast<uint16_t>(record->resId)) != nullptr;
  c().destroy_res(static_cast<uint16_t>(record->resId));
  std::memset(record, 0, 12);
  if (counted) --object_count();
  c().rebuild_grid();
}

// ---- The teleport pad ----

void Q_FldDungeon_PlaceTeleportPad() {
  if (!c().random_floor() && !c().boss_floor()) return;
  FldTeleportPad* pad = fld_teleport_pad();
  if (pad->state == 0) decide_pad(pad);
  if (pad->state == 1) build_pad(pad);
}

void Q_FldDungeon_PlacePadAndObjects() {
  Q_FldDungeon_PlaceTeleportPad();
  Q_FldObject_PlaceFloorObjects();
}
