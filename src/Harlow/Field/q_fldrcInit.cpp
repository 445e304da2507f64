// Field initialisation steps: the world files one per frame, their objects, the per-field pack
// and scripts, the NPC placement, the map and hit files, the scene (dungeon cells or the field's
// scene resources), the environment and the camera file. Cached scenes rerun the placement steps
// (30 to 32) or the environment steps (40, 41).
#include "Harlow/Field/q_fldrcInit.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Harlow/Field/q_vpad.h"
#include "Kernel/accessors.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "q_fldrc";
constexpr int32_t kMaxWorlds = 32;
constexpr int32_t kRoomWorlds = kFldDungeonResourceCount;
// The camera type a read leaves when the file had no camera values to give.
constexpr int32_t kNoCameraRead = INT32_MIN;

// The camera file's request is a host pointer to the camera; the scene keeps it as a guest word.
GuestAddress request_cmr() {
  void* r = Q_FldCamera_RequestCmr();
  return r ? qz_h2g(r) : 0;
}
int32_t read_cmr(GuestAddress r, SgMatrix* matrix, float* fov, int32_t* type, float* offset, float* radius,
                 float* height) {
  return Q_FldCamera_ReadCmr(r ? qz_g2h(r) : nullptr, matrix, fov, type, offset, radius, height);
}

const FldInitCalls kInitCalls = {
    Q_FldFBN_RequestFbn,    Q_FldFBN_StartNpcModels, Q_FldFBN_PlaceNpcModels,
    request_cmr,            read_cmr,                Q_FldDungeon_GenerateLayout,
    Q_FldDungeon_InitCells, mdlStreamRead,           datGetScenarioMode,
};
const FldInitCalls* sInit = &kInitCalls;

// The per-field pack, message and NPC script requests between steps 4 and 5.
GuestAddress sPackRequest = 0, sMessageRequest = 0, sNpcScriptRequest = 0;
// Worlds whose NPC models have been started (steps 6 and 31): one bit per world.
uint32_t sStarted = 0;

// The scene record. Mend: a zero scene record word stops the run in order, naming the word, where
// the initialisation read and wrote the record at guest address 0.
SceneInfo* scene() {
  SceneInfo* s = MT_Scene_GetScene();
  if (!s) mt_scene_stop_without_record();
  return s;
}
FldRc* world(int32_t i) { return fldrc_at(fld_state()->worlds[i]); }
int32_t world_count() {
  const int32_t n = fld_state()->worldCount;
  return n < 0 ? 0 : (n > kMaxWorlds ? kMaxWorlds : n);
}
bool boss_floor() { return Q_Scene_IsBossFloor() != 0; }
bool model_streamed(GuestAddress model) { return !model || sInit->model_ready(model); }

// Mend: a placement file whose disc read failed counts as done (no NPCs) with one line; the
// console polled it for ever.
bool placement_failed(GuestAddress& request) {
  if (!request || request == kFldPacMarker) return false;
  auto* r = qz_guest_ptr<HCdvdRequest>(request);
  if (r->state != kCdvdFailed) return false;
  std::fprintf(stderr, "jqpc: field: NPC placement file %s could not be read; the field has no NPCs from it\n",
               r->name);
  H_Cdvd_Destroy(r);
  request = 0;
  return true;
}

// Step 5 / 30: one placement request for the boss floor (world 0, the scene's ids), else one per
// world with its own numbers.
void request_placements() {
  const SceneInfo* s = scene();
  sStarted = 0;
  if (boss_floor()) {
    if (FldRc* rc = world_count() ? world(0) : nullptr)
      rc->npcPlacementRequest = sInit->fbn_request(s->major, s->minor, s->npcSet);
    return;
  }
  for (int32_t i = 0; i < world_count(); ++i)
    if (FldRc* rc = world(i)) rc->npcPlacementRequest = sInit->fbn_request(rc->first, rc->second, s->npcSet);
}

// Step 6 / 31: true once every world's NPC models have been started.
bool start_placements() {
  const SceneInfo* s = scene();
  const bool boss = boss_floor();
  bool all = true;
  for (int32_t i = 0; i < (boss ? (world_count() ? 1 : 0) : world_count()); ++i) {
    FldRc* rc = world(i);
    if (!rc || (sStarted & (1u << i))) continue;
    const int32_t major = boss ? s->major : rc->first, minor = boss ? s->minor : rc->second;
    // Each world is started once: a second start would build its model list again.
    if (placement_failed(rc->npcPlacementRequest) ||
        sInit->fbn_start(rc->npcPlacementRequest, &rc->npcPlacementData, major, minor, s->npcSet))
      sStarted |= 1u << i;
    else
      all = false;
  }
  return all;
}

// Step 7 / 32: true once every world's NPC models are placed.
bool place_placements() {
  bool all = true;
  for (int32_t i = 0; i < world_count(); ++i) {
    FldRc* rc = world(i);
    if (!rc || !rc->npcPlacementRequest) continue;
    if (placement_failed(rc->npcPlacementRequest)) continue;
    if (sInit->fbn_place(rc->npcPlacementRequest, rc->npcPlacementData))
      rc->npcPlacementRequest = 0;
    else
      all = false;
  }
  return all;
}

void set_near_clip(float distance) {
  if (void* camera = kwlnGetMainCamera()) qzsg_SgCameraSetNearClipPlane(camera, distance);
}

void keep_room_worlds() {
  for (int32_t i = 0; i < kRoomWorlds; ++i)
    qz_guest_write32(kFldDungeonResources + 4 * i, i < world_count() ? fld_state()->worlds[i] : 0);
}

// The scene resources of an ordinary field: the field world, its object models and effects.
void create_field_resources() {
  FldRc* rc = world_count() ? world(0) : nullptr;
  if (!rc) return;
  MT_Scene_CreateResFld(0, rc);
  const int32_t count = rc->placementCount < kFldRcPlacements ? rc->placementCount : kFldRcPlacements;
  for (int32_t i = 0; i < count; ++i) {
    FldRcPlacement& e = rc->placements[i];
    if (e.kind != kFldRcPlaceModel && e.kind != kFldRcPlaceShared) continue;
    if (e.resourceId == 0) Q_Assert(kSource, 740);
    const uint32_t id = MT_Scene_CreateResModelFld(static_cast<uint16_t>(e.resourceId), e.model ? qz_g2h(e.model) : nullptr);
    if (id && e.frame) {
      const SgMatrix* m = qzsg_SgFrameGetLTM(qz_g2h(e.frame));
      const float angles[3] = {QDraw_MatrixPitchDeg(m), QDraw_MatrixYawDeg(m), QDraw_MatrixRollDeg(m)};
      const float position[3] = {m->pos.x, m->pos.y, m->pos.z};
      MT_Scene_SetResPlacement(id, position, angles);
    }
    if (SceneRes* r = id ? MT_Scene_GetRes(id) : nullptr)
      if (e.flags & kFldRcPlaceCollision) res_word(r, scene_res::kModelFldCollision) = 1;
    // Mend: a model whose resource could not be made stays with the record, which destroys it.
    if (id) e.model = 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    FldRcPlacement& e = rc->placements[i];
    if (e.kind != kFldRcPlaceEffect) continue;
    if (e.resourceId == 0) Q_Assert(kSource, 773);
    const uint32_t id =
        MT_Scene_CreateResType11(static_cast<uint16_t>(e.resourceId), e.effectTree ? qz_g2h(e.effectTree) : nullptr);
    if (!id) continue;
    e.effectTree = 0;
    if (SceneRes* r = MT_Scene_GetRes(id)) r->flags |= 0x2;
  }
  rc->placementCount = 0;
  Q_Scene_SetDefaultFieldLight();
  Q_Scene_SetFieldResVisible(1, 1);
}

// Step 8's scene: dungeon cells, or the scene resources of an ordinary field; then the
// environment request and the near clip plane. Returns the next step.
uint32_t build_scene() {
  SceneInfo* s = scene();
  if (Q_Scene_IsRandomDungeonFloor()) {
    keep_room_worlds();
    sInit->generate_layout(sInit->scenario_mode() ? s->major - 40 : s->major - 20, 1);
    sInit->init_cells();
  } else if (boss_floor()) {
    keep_room_worlds();
    sInit->init_cells();
  } else {
    create_field_resources();
  }
  s->envRequest = Q_Fldrc_RequestEnv(s->altMinor);
  set_near_clip(s->major >= 200 ? 35.0f : 100.0f);
  if (s->envRequest) return 9;
  s->envRequest = sInit->cmr_request();
  return s->envRequest ? 10 : kFldInitDone;
}

// Step 7 on a boss floor: the map's cells into FldState, then the floor's own hit file into the
// map request word.
void take_map() {
  FldState* f = fld_state();
  if (const GuestAddress m = f->mapRequest) {
    if (m != kFldPacMarker) {
      auto* r = qz_guest_ptr<HCdvdRequest>(m);
      if (r->state == kCdvdDone && r->data)
        Q_VPad_CopyMapCells(qz_g2h(r->data), r->size);
      else
        std::fprintf(stderr, "jqpc: field: map file %s could not be read; the floor keeps its cells\n", r->name);
    }
    Q_VPad_DestroyRequest(m);
  }
  f->mapRequest = Q_VPad_RequestHbn(scene()->major, scene()->minor);
}

// Step 8's reads: every world's hit file, then (boss floor) the floor's own; false while one is
// still loading.
bool read_hit_files() {
  bool all = true;
  for (int32_t i = 0; i < world_count(); ++i) {
    FldRc* rc = world(i);
    if (!rc || !rc->hitRequest) continue;
    if (Q_VPad_ReadHbn(rc->hitRequest, &rc->hitData, rc->first, rc->second))
      rc->hitRequest = 0;
    else
      all = false;
  }
  if (!all) return false;
  FldState* f = fld_state();
  if (boss_floor()) {
    if (f->mapRequest) {
      GuestAddress image = 0;
      if (!Q_VPad_ReadHbn(f->mapRequest, &image, scene()->major, scene()->minor)) return false;
      if (image) {
        Q_VPad_CreateHbnResources(image);
        sg_free(qz_g2h(image));
      }
      f->mapRequest = 0;
    }
  } else {
    for (int32_t i = 0; i < world_count(); ++i)
      if (FldRc* rc = world(i)) Q_VPad_CreateHbnResources(rc->hitData);
  }
  return true;
}

int32_t step_once(uint32_t& step) {
  FldState* f = fld_state();
  switch (step) {
    case 0: {
      if (!Q_Fldrc_IsFldPacLoaded() || !Q_Fldrc_IsFpcLoaded()) return 0;
      if (f->queueCount <= 0 || f->worldCount >= kMaxWorlds) {
        // Nothing (more) to load: go on with the worlds there are.
        f->queueCount = 0;
        step = 2;
        return -1;
      }
      const auto entry = f->queue[--f->queueCount];
      char path[64];
      std::snprintf(path, sizeof path, "%s%03d_%03d.rws",
                    qz_guest_read32(kFldFpcRequest) ? "field/pack/f" : "field/model/f", entry.first, entry.second);
      f->worlds[f->worldCount] = FldRc_CreateResourceFromPath(path);
      step = 1;
      return -1;
    }
    case 1: {
      const GuestAddress rc = f->worlds[f->worldCount];
      if (rc && !qz_guest_read32(kFldFpcRequest) && !FldRc_IsPayloadLoaded(rc)) return 0;
      if (rc) FldRc_QueuePackChunks(rc);
      step = 2;
      return -1;
    }
    case 2: {
      if (f->worldCount < kMaxWorlds) {
        const GuestAddress rc = f->worlds[f->worldCount];
        if (rc && !FldRc_PollPayloadReaders(rc)) return 0;
        // Mend: a world whose record could not be made is not counted (the list has no holes).
        if (rc) ++f->worldCount;
        if (f->queueCount > 0) {
          step = 0;
          return 0;
        }
      }
      if ((scene()->loadFlags & kSceneLoadIdsFromWorld) && world_count()) {
        scene()->major = world(0)->first;
        scene()->minor = world(0)->second;
      }
      for (int32_t i = 0; i < world_count(); ++i) FldRc_CreateObjectModels(f->worlds[i]);
      step = 3;
      return -1;
    }
    case 3: {
      bool all = true;
      for (int32_t i = 0; i < world_count(); ++i) all = FldRc_FinishModelLoad(f->worlds[i]) && all;
      if (!all) return 0;
      Q_Fldrc_DestroyFldFpc();
      step = 4;
      return -1;
    }
    case 4: {
      if (!model_streamed(f->objectModel1) || !model_streamed(f->objectModel2)) return 0;
      uint32_t memory = qz_guest_read32(kSgByteTotal) - qz_guest_read32(kFldMemoryWord);
      if (scene()->major <= 199) memory += kFldMemoryAllowance;
      qz_guest_write32(kFldMemoryWord, memory);
      sPackRequest = Q_Data_RequestPackData();
      sMessageRequest = Q_Data_RequestNmScript();
      sNpcScriptRequest = Q_Data_RequestNsScript();
      step = 5;
      return -1;
    }
    case 5: {
      if (sPackRequest) {
        if (!Q_Data_InstallPackData(sPackRequest)) return 0;
        sPackRequest = 0;
      }
      if (sMessageRequest) {
        if (!Q_Data_InstallNmScript(sMessageRequest)) return 0;
        sMessageRequest = 0;
      }
      if (sNpcScriptRequest) {
        if (!Q_Data_InstallNsScript(sNpcScriptRequest)) return 0;
        sNpcScriptRequest = 0;
      }
      request_placements();
      step = 6;
      return -1;
    }
    case 6:
    case 31:
      if (!start_placements()) return 0;
      step = step + 1;
      return -1;
    case 7: {
      const bool boss = boss_floor();
      if (boss && (!model_streamed(qz_guest_read32(kFldDungeonFloorModel)) || !Q_VPad_IsRequestLoaded(f->mapRequest)))
        return 0;
      if (!place_placements()) return 0;
      for (int32_t i = 0; i < world_count(); ++i)
        if (FldRc* rc = world(i); rc && !rc->hitData) rc->hitRequest = Q_VPad_RequestHbn(rc->first, rc->second);
      if (boss) take_map();
      step = 8;
      return -1;
    }
    case 8:
      if (!read_hit_files()) return 0;
      step = build_scene();
      return -1;
    case 9:
      if (!Q_Fldrc_ApplyEnv(scene()->envRequest, scene()->altMinor)) return 0;
      scene()->envRequest = sInit->cmr_request();
      step = scene()->envRequest ? 10 : kFldInitDone;
      return -1;
    case 10: {
      SgMatrix matrix{};
      float fov = 0, offset[3] = {0, 0, 0}, radius = 0, height = 0;
      int32_t type = kNoCameraRead;
      if (!sInit->cmr_read(scene()->envRequest, &matrix, &fov, &type, offset, &radius, &height)) return 0;
      // A pack without the camera member gives no values: no camera resource then.
      if (type != kNoCameraRead) MT_Scene_CreateResType20(0, type, fov, &matrix, offset, radius, height);
      scene()->envRequest = 0;
      step = kFldInitDone;
      return -1;
    }
    case 30: {
      for (int type : {kResModelNpc, kResPoint}) {
        SceneRes* r = MT_Scene_GetResListHead(type);
        while (r) {
          SceneRes* next = scene_res_at(r->next);
          MT_Scene_DestroyRes(r->resID);
          r = next;
        }
      }
      request_placements();
      step = 31;
      return -1;
    }
    case 32:
      if (!place_placements()) return 0;
      step = (scene()->loadFlags & kSceneLoadAltMinorChanged) ? kFldInitEnvironment : kFldInitDone;
      return -1;
    case 40:
      scene()->envRequest = Q_Fldrc_RequestEnv(scene()->altMinor);
      step = 41;
      return -1;
    case 41:
      if (!Q_Fldrc_ApplyEnv(scene()->envRequest, scene()->altMinor)) return 0;
      scene()->envRequest = 0;
      step = kFldInitDone;
      return -1;
    case kFldInitDone:
      Q_Fldrc_DestroyFldPac();
      return 1;
    default:
      return 0;
  }
}

}  // namespace

const FldInitCalls& fld_init_calls() { return *sInit; }
void Q_Fldrc_UseInitCalls(const FldInitCalls* calls) { sInit = calls ? calls : &kInitCalls; }

int32_t Q_Fldrc_Init() {
  FldState* f = fld_state();
  // Each step returns 1 (ready), 0 (wait for the next frame) or -1 (the next step runs now).
  for (;;) {
    uint32_t step = f->initStep;
    const int32_t result = step_once(step);
    f->initStep = step;
    if (result >= 0) return result;
  }
}
