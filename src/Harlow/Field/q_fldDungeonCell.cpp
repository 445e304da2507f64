// The dungeon floor's rooms: building each room's scene resources from its room model and the
// model's hit image, the per-frame window of rooms around the hero, and the cells' markers.
#include "Harlow/Field/q_fldDungeonCell.h"

#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_fldDungeonLayout.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_fldrcInit.h"
#include "Harlow/Field/q_fldrc_draw.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sceneDraw.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Harlow/Field/q_sequence.h"
#include "Harlow/Field/q_vpad.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"

namespace {

constexpr const char* kSource = "q_fldDungeon";
constexpr int32_t kSide = kFldDungeonGridSide;
constexpr uint32_t kHeroResId = 0x400;
constexpr uint32_t kHbnVersionAt = 4, kHbnCellMarkerCountAt = 56;
constexpr uint32_t kMaxCellMarkers = 4;
constexpr uint32_t kIdMask = 0x3FF;
// Field models and effects (types 10, 11): the resource id of the room that carries them.
constexpr uint32_t kRoomLink = 256;

float main_camera_yaw() {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // No camera: the window looks along +z.
  if (!camera || !camera->frame) return 0.0f;
  return QDraw_MatrixYawDeg(qzsg_SgFrameGetLTM(qz_g2h(camera->frame)));
}

const FldDungeonCellCalls kCalls = {FldRc_CloneRoom, Q_FldFrame_CtlGetXGrid, Q_FldFrame_CtlGetZGrid, main_camera_yaw,
                                    Q_FldEvent_AreUnitsWithinDist};
const FldDungeonCellCalls* sCalls = &kCalls;

bool dungeon_floor() { return Q_Scene_IsRandomDungeonFloor() || Q_Scene_IsBossFloor(); }

int32_t& hero_cell_x() { return *qz_guest_ptr<int32_t>(kFldDungeonHeroCellX); }
int32_t& hero_cell_z() { return *qz_guest_ptr<int32_t>(kFldDungeonHeroCellZ); }

void set_visible(SceneRes* r, bool on) {
  if (on)
    r->flags |= kSceneResVisible;
  else
    r->flags &= ~kSceneResVisible;
}

// A room's placement: its position and its turn about the up axis.
struct RoomPlace {
  float position[3];
  float angle;  // degrees
  SgMatrix turn;
};

void init_place(RoomPlace& p, int32_t x, int32_t z, int32_t w, int32_t d, int32_t level, int32_t q) {
  p.position[0] = static_cast<float>(800 * x + 400 * (w - 1));
  p.position[1] = static_cast<float>(300 * level);
  p.position[2] = static_cast<float>(800 * z + 400 * (d - 1));
  p.angle = static_cast<float>(90 * q);
  std::memset(&p.turn, 0, sizeof p.turn);
  p.turn.right[0] = p.turn.up[1] = p.turn.at[2] = 1.0f;
  p.turn.flags = kMatrixTypeMask;
  const SgV3d up{0, 1, 0};
  qzsg_SgMatrixRotate(&p.turn, &up, p.angle, CombineReplace);
}

// A point of the room model turned with the room and moved to the room's position.
void place_point(const RoomPlace& p, const float* in, float* out) {
  const SgV3d v{in[0], in[1], in[2]};
  SgV3d turned;
  qzsg_SgV3dTransformVector(&turned, &v, &p.turn);
  out[0] = qzpc_ee_add(turned.x, p.position[0]);
  out[1] = qzpc_ee_add(turned.y, p.position[1]);
  out[2] = qzpc_ee_add(turned.z, p.position[2]);
}

uint32_t create_marker(int32_t type, const RoomPlace& p, const FldHbnRecord& r) {
  const int32_t index = Q_Misc_FindNextFreeResId(static_cast<uint32_t>(type));
  // Mend: a type with no free index gets no marker (index -1 would name index 1023).
  if (index < 0) return 0;
  float position[3];
  place_point(p, r.centre, position);
  float yaw = qzpc_ee_add(r.pieceValue, p.angle);
  while (yaw > 360.0f) yaw = qzpc_ee_sub(yaw, 360.0f);
  const uint32_t i = static_cast<uint32_t>(index);
  switch (type) {
    case 15: return MT_Scene_CreateResType15(i, position, yaw);
    case 16: return MT_Scene_CreateResType16(i, position, yaw);
    case 17: return MT_Scene_CreateResType17(i, position, yaw);
    default: return MT_Scene_CreateResType18(i, position, yaw);
  }
}

struct HitVisit {
  const RoomPlace* place;
  bool randomFloor;
  uint32_t version;
  uint32_t cellMarkers[kMaxCellMarkers + 1];
  uint32_t cellMarkerCount;
};

// One record of the room model's hit image. The two lists the field loader keeps to itself
// (types 14 and 21) and the list after the cell markers (type 19) are passed over.
void visit_record(const FldHbnRecord& r, void* data) {
  auto* v = static_cast<HitVisit*>(data);
  const RoomPlace& p = *v->place;
  switch (r.type) {
    case 13: {
      if (!v->randomFloor) return;
      const uint32_t id =
          MT_Scene_CreateResFldHit(r.id & kIdMask, r.centre, r.width, r.depth, r.angle, static_cast<int32_t>(r.attribute));
      if (SceneRes* res = id ? MT_Scene_GetRes(id) : nullptr) {
        float* corners = &res_float(res, scene_res::kHitCorners);
        for (int k = 0; k < 4; ++k) {
          float corner[3];
          std::memcpy(corner, corners + 3 * k, sizeof corner);
          place_point(p, corner, corners + 3 * k);
        }
      }
      return;
    }
    case 15:
    case 16:
    case 17:
      if (v->randomFloor) create_marker(r.type, p, r);
      return;
    case 18: {
      const uint32_t id = create_marker(18, p, r);
      // The first four ids are kept for the cells; a fifth only marks the block as overfull.
      if (v->cellMarkerCount <= kMaxCellMarkers) v->cellMarkers[v->cellMarkerCount] = id;
      ++v->cellMarkerCount;
      return;
    }
    default:
      return;
  }
}

// The marker words of the room's cells by the marker count and the cell turn.
void write_cell_markers(const HitVisit& v, int32_t x, int32_t z, int32_t turn) {
  const int32_t cells[4][2] = {{x, z}, {x + 1, z}, {x, z + 1}, {x + 1, z + 1}};
  const int8_t(*table)[4] = nullptr;
  if (v.cellMarkerCount == 4)
    table = kFldCellMarkers4;
  else if (v.cellMarkerCount == 3)
    table = kFldCellMarkers3;
  else if (v.cellMarkerCount == 1) {
    if (FldDungeonCell* c = fld_dungeon_cell(x, z)) c->markerResId = static_cast<int32_t>(v.cellMarkers[0]);
    return;
  } else {
    return;
  }
  for (int k = 0; k < 4; ++k) {
    const int8_t m = table[turn & 3][k];
    // Mend: a room's cell past the grid's edge is skipped (the console wrote past the grid).
    if (FldDungeonCell* c = fld_dungeon_cell(cells[k][0], cells[k][1]))
      c->markerResId = m < 0 ? -1 : static_cast<int32_t>(v.cellMarkers[m]);
  }
}

// The room model of a room kind: field resource record 0 to 8.
GuestAddress room_model(int32_t kind) {
  // Mend: a kind outside 0 to 8 has no model (the console read past the nine records).
  if (kind < 0 || kind >= kFldDungeonResourceCount) return 0;
  return fld_state()->worlds[kind];
}

// Shows the room of cell (x, z) when the cell lies inside the grid and holds a room.
void show_room_of(int32_t x, int32_t z) {
  const FldDungeonCell* c = fld_dungeon_cell(x, z);
  if (!c) return;
  const uint32_t id = static_cast<uint16_t>(c->roomResId);
  if (id == 0 || (id >> 10) != kResFld) return;
  if (SceneRes* r = MT_Scene_GetRes(id)) set_visible(r, true);
}

}  // namespace

void Q_FldDungeon_UseCellCalls(const FldDungeonCellCalls* calls) { sCalls = calls ? calls : &kCalls; }

void Q_FldDungeon_InitCells() {
  for (int32_t z = 0; z < kSide; ++z)
    for (int32_t x = 0; x < kSide; ++x) Q_FldDungeon_BuildCellRoom(16 * z + x, x, z);
}

void Q_FldDungeon_BuildCellRoom(int32_t index, int32_t x, int32_t z) {
  const FldDungeonCell* origin = fld_dungeon_cell(x, z);
  if (!origin || origin->type == kFldCellFree || !origin->origin) return;
  const int32_t w = origin->width, d = origin->depth, t = origin->turn;
  if (x + w > kSide) Q_Assert(kSource, 313);
  if (z + d > kSide) Q_Assert(kSource, 314);
  RoomPlace place;
  init_place(place, x, z, w, d, origin->level, (t & 3) ^ 2);
  const GuestAddress model = room_model(origin->kind);

  const GuestAddress clone = model ? sCalls->clone_room(model, place.position, (t & 3) ^ 2) : 0;
  const uint32_t roomId = MT_Scene_CreateResFld(static_cast<uint32_t>(index), clone ? qz_g2h(clone) : nullptr);
  if (SceneRes* room = roomId ? MT_Scene_GetRes(roomId) : nullptr) set_visible(room, true);
  Q_Scene_SetDefaultFieldLight();
  for (int32_t dz = 0; dz < d; ++dz)
    for (int32_t dx = 0; dx < w; ++dx)
      if (FldDungeonCell* c = fld_dungeon_cell(x + dx, z + dz)) c->roomResId = static_cast<int16_t>(roomId);

  // Mend: without a clone there are no carried objects to hand over (the console read a null record).
  if (FldRc* room = fldrc_at(clone)) {
    const int32_t count = room->placementCount < kFldRcPlacements ? room->placementCount : kFldRcPlacements;
    for (int32_t i = 0; i < count; ++i) {
      const FldRcPlacement& e = room->placements[i];
      if (e.kind != kFldRcPlaceModel && e.kind != kFldRcPlaceEffect) continue;
      const uint32_t type = e.kind == kFldRcPlaceModel ? kResModelFld : kResFldEffect;
      const int32_t free = Q_Misc_FindNextFreeResId(type);
      if (free < 0) continue;
      const uint32_t id =
          e.kind == kFldRcPlaceModel
              ? MT_Scene_CreateResModelFld(static_cast<uint32_t>(free), e.model ? qz_g2h(e.model) : nullptr)
              : MT_Scene_CreateResType11(static_cast<uint32_t>(free), e.effectTree ? qz_g2h(e.effectTree) : nullptr);
      if (SceneRes* r = id ? MT_Scene_GetRes(id) : nullptr) {
        res_word(r, kRoomLink) = roomId;
        set_visible(r, true);
      }
    }
    room->placementCount = 0;
  }

  const FldRc* rc = fldrc_at(model);
  if (!rc || !rc->hitData) return;
  const auto* image = qz_guest_ptr<uint8_t>(rc->hitData);
  HitVisit v{};
  v.place = &place;
  v.randomFloor = Q_Scene_IsRandomDungeonFloor() != 0;
  std::memcpy(&v.version, image + kHbnVersionAt, 4);
  Q_VPad_ForEachHbnRecord(image, visit_record, &v);
  if (v.version < kFldHbnVersion3) return;
  uint32_t declared = 0;
  std::memcpy(&declared, image + kHbnCellMarkerCountAt, 4);
  if (declared > kMaxCellMarkers) Q_Assert(kSource, 530);
  if (v.cellMarkerCount <= kMaxCellMarkers) write_cell_markers(v, x, z, t);
}

void Q_FldDungeon_GetCellMarkerPos(float* out, int32_t x, int32_t z) {
  out[0] = out[1] = out[2] = 0.0f;
  if (!dungeon_floor()) return;
  const FldDungeonCell* c = fld_dungeon_cell(x, z);
  // Mend: a cell outside the grid, or the marker-less cell (-1), has no marker position.
  if (!c || c->markerResId < 0) return;
  const uint32_t want = static_cast<uint32_t>(c->markerResId) & kIdMask;
  for (SceneRes* r = MT_Scene_GetResListHead(18); r; r = scene_res_at(r->next)) {
    if ((r->resID & kIdMask) != want) continue;
    std::memcpy(out, &res_float(r, scene_res::kPosPosition), 3 * sizeof(float));
    return;
  }
}

int32_t fld_dungeon_view_window(float y, int32_t (*out)[2]) {
  int32_t n = 0;
  auto put = [&](int32_t dx, int32_t dz) {
    out[n][0] = dx;
    out[n][1] = dz;
    ++n;
  };
  // Straight windows: forward axis f, side axis s, as (fx, fz) and (sx, sz) unit steps.
  auto straight = [&](int32_t fx, int32_t fz, int32_t sx, int32_t sz) {
    for (int32_t f = -1; f <= 3; ++f) {
      const int32_t reach = (f == -1 || f == 3) ? 1 : 2;
      for (int32_t s = -reach; s <= reach; ++s) put(fx * f + sx * s, fz * f + sz * s);
    }
  };
  auto diagonal = [&](int32_t gx, int32_t gz) {
    for (int32_t v = -1; v <= 3; ++v) {
      const int32_t lo = v == 3 ? 0 : -1, hi = v == 3 ? 1 : (v == 0 || v == 1 ? 3 : 2);
      for (int32_t u = lo; u <= hi; ++u) put(gx * u, gz * v);
    }
  };
  if (y >= -22.5f && y <= 22.5f)
    straight(0, 1, 1, 0);
  else if (y > 22.5f && y <= 67.5f)
    diagonal(1, 1);
  else if (y > 67.5f && y <= 112.5f)
    straight(1, 0, 0, 1);
  else if (y > 112.5f && y <= 157.5f)
    diagonal(1, -1);
  else if (y > 157.5f || y < -157.5f)
    straight(0, -1, 1, 0);
  else if (y >= -157.5f && y < -112.5f)
    diagonal(-1, -1);
  else if (y >= -112.5f && y < -67.5f)
    straight(-1, 0, 0, 1);
  else if (y >= -67.5f && y < -22.5f)
    diagonal(-1, 1);
  return n;
}

void Q_FldDungeon_UpdateCellVisibility() {
  if (!dungeon_floor()) return;
  if (SceneRes* hero = MT_Scene_GetRes(kHeroResId)) {
    const GuestAddress ctl = res_word(hero, scene_res::kCharCtlTask);
    KwlnTask* task = ctl ? qz_guest_ptr<KwlnTask>(ctl) : nullptr;
    hero_cell_x() = sCalls->ctl_grid_x(task);
    hero_cell_z() = sCalls->ctl_grid_z(task);
    for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next)) set_visible(r, false);
  } else {
    for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next)) set_visible(r, true);
  }

  int32_t window[21][2];
  const int32_t n = fld_dungeon_view_window(sCalls->camera_yaw(), window);
  for (int32_t i = 0; i < n; ++i) show_room_of(hero_cell_x() + window[i][0], hero_cell_z() + window[i][1]);

  // The room's models and effects follow its flag; one without a room in its parent word keeps its own.
  for (uint32_t type : {uint32_t(kResModelFld), uint32_t(kResFldEffect)})
    for (SceneRes* r = MT_Scene_GetResListHead(type); r; r = scene_res_at(r->next)) {
      const uint32_t parent = res_word(r, kRoomLink);
      if ((parent >> 10) != kResFld) continue;
      if (const SceneRes* room = MT_Scene_GetRes(parent)) set_visible(r, (room->flags & kSceneResVisible) != 0);
    }

  const GuestAddress heroRow = qz_h2g(fld_party_row(0));
  for (int32_t e = 0; e < kFldEnemyRowCount; ++e) {
    FldUnit* row = fld_enemy_row(e);
    if (!row->genus || !row->sceneRes) continue;
    set_visible(qz_guest_ptr<SceneRes>(row->sceneRes),
                sCalls->units_within(qz_h2g(row), heroRow, kFldDungeonEnemyShowDistance) != 0);
  }
}
