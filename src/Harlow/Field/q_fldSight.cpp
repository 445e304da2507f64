// The field's sight and distance queries. Pure queries over the unit rows, the event grid and the
// models' world matrices; the NPC finder also turns NPC heads and switches their attention
// animations. Console float arithmetic throughout.
#include "Harlow/Field/q_fldSight.h"

#include <cstring>

#include "Battle/btl_main.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_unit.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// Answers who sees, reaches or stands near whom on the field. Most queries take a unit row, read
// its position from its model's matrix, and compare distances and bearings; those that look for
// enemies or objects search only the asker's event-grid block. Two shared walks, one over the
// party rows and one over a block's enemies, do the work for the nearest-unit searches, and a
// replaceable raycast decides whether a view is blocked. Distance limits are exclusive: a unit at
// exactly the given distance does not count.
constexpr float kEyeHeight = 100.0f;
constexpr float kNpcReach = 200.0f, kNpcFov = 120.0f, kNpcLookHeight = 140.0f;
constexpr float kNearHeroBeforeBattle = 1600.0f;
constexpr int32_t kFlagAlwaysEngage = 3173;
constexpr int32_t kNpcResType = 3;
constexpr uint32_t kNpcModel = 296, kNpcNext = 248;
constexpr uint16_t kLookAtFieldFlag = 0x1000;
constexpr uint32_t kObjectPosition = 268;

// sFldEventAverageThresholds: {highest average level, margin}, ended by {-1, -1}.
constexpr int16_t kAverageThresholds[][2] = {{10, 3}, {20, 4}, {100, 5}, {-1, -1}};

int32_t (*sRaycast)(const float*, float*) = Q_FldFrame_Raycast;

FldUnit* row_at(GuestAddress a) { return a ? qz_guest_ptr<FldUnit>(a) : nullptr; }
SgMatrix* model_matrix(GuestAddress model) { return mdlGetMatrix(qz_g2h(model)); }
SgV3d model_pos(const FldUnit* row) { return model_matrix(row->model)->pos; }
SgV3d v3(const float* p) { return {p[0], p[1], p[2]}; }
SgV3d sub(const SgV3d& a, const SgV3d& b) { return {qzpc_ee_sub(a.x, b.x), qzpc_ee_sub(a.y, b.y), qzpc_ee_sub(a.z, b.z)}; }
float dist(const SgV3d& a, const SgV3d& b) {
  const SgV3d d = sub(a, b);
  return qzsg_SgV3dLength(&d);
}
float rad_to_deg() {
  float k;
  std::memcpy(&k, qz_g2h(kFldRadToDeg), 4);
  return k;
}
float distance_cap() {
  float k;
  std::memcpy(&k, qz_g2h(kFldDistanceCap), 4);
  return k;
}

// 180 + s acos(v.z) k: s is -1 when v.x < 0. v is a unit vector (or the zero vector, whose z of 0
// gives a side bearing).
float bearing(const SgV3d& v) {
  // Facing +z gives 180, +x gives 270 and -x gives 90. The seam lies at -z, where 0 and 360 are
  // the same direction, and the field-of-view test has to wrap there.
  float a = func_0052e9e8(v.z) * rad_to_deg();
  if (v.x < 0.0f) a = -a;
  return qzpc_ee_add(180.0f, a);
}

// One cast between two points, each raised to eye height: 1 on a hit.
int32_t cast(const SgV3d& from, const SgV3d& to) {
  float segment[6] = {from.x, qzpc_ee_add(from.y, kEyeHeight), from.z, to.x, qzpc_ee_add(to.y, kEyeHeight), to.z};
  float out[3] = {0, 0, 0};
  // The hit point is thrown away; callers use only the result.
  return sRaycast(segment, out);
}

// The event-grid block of a row's live position: (0, 0) on ordinary fields; on a random dungeon
// floor the dungeon cell / 4, through the checked cell rule (null beyond the grid).
FldEventGridBlock* block_of(const FldUnit* row) {
  if (!fld_unit_calls().is_random_dungeon_floor()) return fld_event_grid_block(0, 0);
  const SgV3d p = model_pos(row);
  int32_t column = 0, r = 0;
  if (!fld_event_grid_block_of(p.x, p.z, &column, &r)) return nullptr;
  return fld_event_grid_block(column, r);
}

const SceneInfo* scene() { return MT_Scene_GetScene(); }

// The walk shared by the two nearest-party searches: rows 0 to 3 except the asker and rows that
// are unused or defeated; `take` says whether a remaining row at distance n qualifies.
template <class Take>
int32_t nearest_pc(GuestAddress asker, Take take) {
  const FldUnit* a = row_at(asker);
  float best = distance_cap();
  int32_t index = -1;
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    const FldUnit* r = fld_party_row(m);
    if (qz_h2g(r) == asker || !r->genus) continue;
    if (fld_unit_calls().genus_defeated(r->genus) == 1) continue;
    const float n = dist(model_pos(r), model_pos(a));
    if (take(r, n, best)) {
      best = n;
      index = m;
    }
  }
  return index;
}

// The two nearest-enemy searches: a candidate in the asker's block within range, nearer than the
// best so far, with a clear ray from the asker.
GuestAddress nearest_enemy(GuestAddress asker, float range, const float* fov) {
  const FldUnit* a = row_at(asker);
  const FldEventGridBlock* b = block_of(a);
  if (!b) return 0;
  const SgV3d from = model_pos(a);
  float best = distance_cap();
  GuestAddress result = 0;
  // The list ends at its first empty slot or at its full size, whichever comes first.
  for (int i = 0; i < kFldEventGridListSize && b->enemies[i]; ++i) {
    const FldUnit* e = row_at(b->enemies[i]);
    if (!e->genus) continue;
    const SgV3d to = model_pos(e);
    const float n = dist(to, from);
    if (fov) {
      const float p[3] = {to.x, to.y, to.z};
      if (!Q_FldEvent_IsPosWithinFov(a->model, p, *fov)) continue;
      if (!cast(from, to) && range > n && best > n) {
        best = n;
        result = b->enemies[i];
      }
    } else if (range > n && best > n && !cast(from, to)) {
      best = n;
      result = b->enemies[i];
    }
  }
  return result;
}

bool field_is(int32_t major, int32_t minor) {
  const SceneInfo* s = scene();
  return s && s->major == major && s->minor == minor;
}

}  // namespace

// Replaces the raycast for all later queries; null puts the default back.
void Q_FldEvent_UseRaycast(int32_t (*raycast)(const float*, float*)) { sRaycast = raycast ? raycast : Q_FldFrame_Raycast; }

int32_t Q_FldEvent_AreOrdersAllowed() {
  const SceneInfo* s = scene();
  // Without a scene, orders are allowed. The tests below refuse some major numbers entirely and
  // others only for certain minors: 26 with minor 50 is allowed, while 51 to 53 are not.
  if (!s) return 1;
  const int32_t major = s->major, minor = s->minor;
  if ((major >= 4 && major <= 10) || major == 12 || major == 14 || major == 33 || major == 39) return 0;
  if (major == 26 && minor >= 51 && minor <= 53) return 0;
  if (major == 27 && minor == 50) return 0;
  if (major == 32 && (minor == 1 || minor == 2)) return 0;
  if ((major == 35 || major == 37) && minor == 1) return 0;
  return 1;
}

// Compares two bearings, the viewer's forward axis and the line to the target, with half of fov
// allowed to each side. viewerMatrix must be the address of an SgMatrix.
int32_t Q_FldEvent_IsPosWithinFov(GuestAddress viewerMatrix, const float* target, float fov) {
  const SgMatrix* m = qz_guest_ptr<SgMatrix>(viewerMatrix);
  const float h = fov * 0.5f;
  SgV3d f, d;
  qzsg_SgV3dNormalize(&f, &m->at);
  const SgV3d toTarget = sub(v3(target), m->pos);
  qzsg_SgV3dNormalize(&d, &toTarget);
  const float a = bearing(f), b = bearing(d);
  const float hi = qzpc_ee_add(a, h), lo = qzpc_ee_sub(a, h);
  // The range may cross the seam at either end. With fov 120, a viewer at 180 accepts 120 to 240;
  // one at 30 has lo -30 and accepts up to 90 or from 330; one at 340 has hi 400 and accepts from
  // 280 or up to 40.
  if (hi <= 360.0f) {
    if (lo >= 0.0f) return lo <= b && b <= hi ? 1 : 0;
    return b <= hi || b >= qzpc_ee_add(lo, 360.0f) ? 1 : 0;
  }
  return b >= lo || b <= qzpc_ee_sub(hi, 360.0f) ? 1 : 0;
}

int32_t FldEvent_HasLineOfSight(GuestAddress viewerMatrix, const float* target, float fov, float range) {
  if (!Q_FldEvent_IsPosWithinFov(viewerMatrix, target, fov)) return 0;
  const SgV3d from = qz_guest_ptr<SgMatrix>(viewerMatrix)->pos, to = v3(target);
  if (!(range > dist(to, from))) return 0;
  // The ray is cast both ways and a hit in either direction blocks the view. The angle and
  // distance tests come first and save both casts when they fail.
  if (cast(from, to) == 1) return 0;
  return cast(to, from) ? 0 : 1;
}

int32_t Q_FldEvent_WillEnemyEngage(GuestAddress enemy) {
  if (datGetFlag(kFlagAlwaysEngage)) return 1;
  int32_t sum = 0, count = 0;
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    const FldUnit* r = fld_party_row(m);
    if (r->genus && r->sceneRes) {
      sum += r->level;
      ++count;
    }
  }
  // No party row counted: no average to divide by; the enemy engages.
  if (count == 0) return 1;
  // Integer division drops the remainder: levels 12, 11, 10 and 10 give 43 / 4 = 10.
  const int32_t average = sum / count;
  int32_t margin = -1;
  for (const auto& t : kAverageThresholds) {
    if (t[0] < 0) break;
    if (average <= t[0]) {
      margin = t[1];
      break;
    }
  }
  // An average above 100 matches no table row, and the enemy engages.
  if (margin < 0) return 1;
  // At an average of 10 the margin is 3, so an enemy of level 8 engages (2 < 3) and one of level 7
  // does not. An enemy at or above the average engages, since the difference is then not positive.
  return average - row_at(enemy)->level < margin ? 1 : 0;
}

GuestAddress Q_FldEvent_FindNearestVisibleEnemy(GuestAddress asker, float range) {
  return nearest_enemy(asker, range, nullptr);
}

GuestAddress Q_FldEvent_FindNearestVisibleEnemyInFov(GuestAddress asker, float range, float fov) {
  return nearest_enemy(asker, range, &fov);
}

int32_t Q_FldEvent_FindNearestPcIndex(GuestAddress asker, float range) {
  return nearest_pc(asker, [&](const FldUnit*, float n, float best) { return n < best && n < range; });
}

GuestAddress Q_FldEvent_FindNearestPcUnit(GuestAddress asker, float range) {
  const int32_t i = Q_FldEvent_FindNearestPcIndex(asker, range);
  return i < 0 ? 0 : qz_h2g(fld_party_row(i));
}

GuestAddress Q_FldEvent_FindNearestPcInFov(GuestAddress asker, float fov, float range) {
  const GuestAddress viewer = row_at(asker)->model;
  // The asker's own row is left out by the shared walk. No ray is cast here, so a unit behind a
  // wall can be returned.
  const int32_t i = nearest_pc(asker, [&](const FldUnit* r, float n, float best) {
    const SgV3d p = model_pos(r);
    const float t[3] = {p.x, p.y, p.z};
    return Q_FldEvent_IsPosWithinFov(viewer, t, fov) && n < best && n < range;
  });
  return i < 0 ? 0 : qz_h2g(fld_party_row(i));
}

int32_t Q_FldEvent_IsUnitWithinDistOfHero(GuestAddress row, float distance) {
  return Q_FldEvent_AreUnitsWithinDist(row, qz_h2g(fld_party_row(0)), distance);
}

int32_t Q_FldEvent_AreUnitsWithinDist(GuestAddress a, GuestAddress b, float distance) {
  const FldUnit *ra = row_at(a), *rb = row_at(b);
  // A null or unused row gives 0, so callers need not check for one first.
  if (!ra || !rb || !ra->genus || !rb->genus) return 0;
  const SgV3d pa = model_pos(ra), pb = model_pos(rb);
  const float x[3] = {pa.x, pa.y, pa.z}, y[3] = {pb.x, pb.y, pb.z};
  return Q_FldEvent_ArePosWithinDist(x, y, distance);
}

int32_t Q_FldEvent_ArePosWithinDist(const float* a, const float* b, float distance) {
  return distance > dist(v3(a), v3(b)) ? 1 : 0;
}

GuestAddress Q_FldEvent_FindObjectWithinDist(GuestAddress asker, float distance) {
  const FldUnit* a = row_at(asker);
  const FldEventGridBlock* b = block_of(a);
  if (!b) return 0;
  const SgV3d from = model_pos(a);
  // Returns the first object in list order that is near enough, which need not be the nearest.
  // Objects whose first word is 0 are passed over.
  for (int i = 0; i < kFldEventGridListSize && b->objects[i]; ++i) {
    const GuestAddress o = b->objects[i];
    if (!qz_guest_read32(o)) continue;
    if (distance > dist(v3(qz_guest_ptr<float>(o + kObjectPosition)), from)) return o;
  }
  return 0;
}

GuestAddress Q_FldEvent_FindInteractableNpc() {
  SceneRes* head = MT_Scene_GetResListHead(kNpcResType);
  if (!head) return 0;
  const FldUnit* hero = fld_party_row(0);
  const SgV3d heroPos = model_pos(hero);
  const SceneInfo* s = scene();
  const bool major7 = s && s->major == 7;
  GuestAddress result = 0;
  // The walk goes on after a match, because each NPC with a model must have its head and animation
  // updated. The result is the first one in reach in list order, not the nearest.
  for (GuestAddress r = qz_h2g(head); r; r = qz_guest_read32(r + kNpcNext)) {
    const GuestAddress model = qz_guest_read32(r + kNpcModel);
    if (!model) continue;
    void* m = qz_g2h(model);
    const SgV3d p = model_matrix(model)->pos;
    const float t[3] = {p.x, p.y, p.z};
    const bool inReach = Q_FldEvent_IsPosWithinFov(hero->model, t, kNpcFov) && dist(p, heroPos) < kNpcReach;
    const int32_t id = mdlAnimGetId(m, 0);
    if (inReach) {
      const float look[3] = {heroPos.x, qzpc_ee_add(heroPos.y, kNpcLookHeight), heroPos.z};
      mdlLookAtSetTargetPosXYZ(m, look);
      // The flag is added to those already set, so the others are kept.
      mdlLookAtSetFlags(m, static_cast<uint16_t>(mdlLookAtGetFlags(m) | kLookAtFieldFlag));
      if (!result) result = r;
      // From 4 on, animation ids work in pairs on this major: in reach 4 becomes 5, and out of
      // reach 5 goes back to 4. The even and odd tests make the change happen once, so the
      // animation is not restarted on each call.
      if (major7 && id >= 4 && id % 2 == 0) mdlAnimSet(m, 0, id + 1, 7, 1);
    } else {
      mdlLookAtDisableTarget(m);
      if (major7 && id >= 4 && id % 2 == 1) mdlAnimSet(m, 0, id - 1, 7, 1);
    }
  }
  return result;
}

int32_t Q_FldEvent_IsUnitHero(GuestAddress row) { return row == qz_h2g(fld_party_row(0)) ? 1 : 0; }

int32_t Q_FldEvent_IsCharNearHeroBeforeBtl(int32_t charId) {
  // Positions here come from a matrix at the start of the row itself and not from the model, so no
  // model is needed.
  const SgV3d hero = qz_guest_ptr<SgMatrix>(qz_h2g(fld_party_row(0)))->pos;
  bool near = false;
  for (int m = 0; m < kFldPartyRowCount && !near; ++m) {
    const FldUnit* r = fld_party_row(m);
    if (!r->genus || r->charId != charId) continue;
    // Row 0 is part of the walk, so the hero's own charId is at distance 0 and counts as near.
    near = dist(qz_guest_ptr<SgMatrix>(qz_h2g(r))->pos, hero) < kNearHeroBeforeBattle;
  }
  // On these four fields the answer is 1 whatever the distance, even if no party row has this
  // charId.
  if (field_is(32, 2) || field_is(26, 51) || field_is(26, 52) || field_is(26, 53)) return 1;
  return near ? 1 : 0;
}

void Q_FldEvent_SetInputLocked(KwlnTask* eventTask, int32_t value) {
  if (!eventTask) return;
  auto* work = static_cast<uint8_t*>(kwlnTaskGetWorkData(eventTask));
  // Stores the value unchanged in the second 32-bit word of the task's work; a missing task or
  // work is ignored.
  if (work) std::memcpy(work + 4, &value, 4);
}
