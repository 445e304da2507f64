// The enemy's wander and pursuit modes: on dungeon floors the wander legs, the direction pick and
// its cell test, the party detection, the notice, the territorial chase in its two variants, the
// retarget check, the border walk and the flee step; on other fields the open-field dispatch, its
// wander, its hero detection and its pursuit, which reuse the dungeon's chase steps.
#include "Pennick/w_stparts_ene_wander.h"

#include <cstdio>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_math.h"

namespace {

constexpr uint16_t kHomeRetryReport = 600;

constexpr uint32_t kMarkerPos = 256;  // the spawn marker's position in its record
constexpr float kCell = 800.0f, kHalfCell = 400.0f;
// The cell test's margins: 150 units from a side needs the passage through it.
constexpr float kCellMarginLow = 150.0f, kCellMarginHigh = 650.0f;
constexpr float kNoticeRaise = 100.0f, kNoticeSoundDistance = 2400.0f;
constexpr int kNoticeEffectTask = 5;  // "field/btl_effect/F_HAKEN.EPL"
constexpr int32_t kNoticeMarkStatus = 3;
constexpr float kBorderNear = 150.0f, kFleeNear = 300.0f, kFleeStep = 400.0f;
constexpr int32_t kFaceTicks = 5;
constexpr uint32_t kStepDraw = 4000, kDirectionDraw = 200, kFleeDraw = 100;
constexpr int32_t kStepBase = 400, kStepDivisor = 10, kHalfStepDivisor = 20, kDirectionDivisor = 25;
// The open fields read every think parameter from the record of kind 1.
constexpr int32_t kOpenFieldParamsKind = 1;

const EneWanderCalls& c() { return ene_wander_calls(); }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
bool present(const FldUnit* u) { return u && u->genus && u->sceneRes; }
KwlnTask* res_ctl(GuestAddress res) { return res ? task_at(qz_guest_read32(res + scene_res::kCharCtlTask)) : nullptr; }
GuestAddress res_model(GuestAddress res) { return res ? qz_guest_read32(res + scene_res::kModelCharNpc) : 0; }

// One enemy as its steps see it: the work, the row, the think parameters the step reads, the mover
// and the controller.
struct Ene {
  KwlnTask* task = nullptr;
  EneThink* w = nullptr;
  FldUnit* u = nullptr;
  const EneThinkParams* p = nullptr;
  KwlnTask* mover = nullptr;
  KwlnTask* ctl = nullptr;
  int32_t row = -1;
  bool openField = false;
};

// Mended: a work without its row or a field without an enemy table gives the steps nothing to
// read, so they do nothing.
bool bind(Ene& e, KwlnTask* task, EneThink* w, bool openField) {
  if (!w) return false;
  e.task = task;
  e.w = w;
  e.row = w->row;
  e.u = fld_enemy_row(w->row);
  if (!e.u) return false;
  e.openField = openField;
  e.p = ene_think_params(openField ? kOpenFieldParamsKind : e.u->kind);
  if (!e.p) return false;
  e.mover = task_at(e.u->moverTask);
  e.ctl = res_ctl(e.u->sceneRes);
  return true;
}
bool bind_task(Ene& e, KwlnTask* task, bool openField) { return bind(e, task, ene_think(task), openField); }
bool bind_row(Ene& e, int32_t row, bool openField) {
  const FldUnit* u = fld_enemy_row(row);
  KwlnTask* t = u ? task_at(u->thinkTask) : nullptr;
  return bind(e, t, ene_think(t), openField);
}

void own_pos(const Ene& e, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  if (e.ctl) c().ctl_pos(out, e.ctl);
}
// A party member's controller position; false when the row is not on the field.
bool member_pos(int32_t m, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  const FldUnit* u = fld_party_row(m);
  if (!present(u)) return false;
  KwlnTask* ctl = res_ctl(u->sceneRes);
  if (!ctl) return false;
  c().ctl_pos(out, ctl);
  return true;
}
// The position the chase follows: the target member's, or on other fields the hero's.
bool target_pos(const Ene& e, float* out) { return member_pos(e.openField ? 0 : e.w->target, out); }

const float* spawn_of(const Ene& e) { return e.u->marker ? qz_guest_ptr<float>(e.u->marker + kMarkerPos) : nullptr; }

GuestAddress view_matrix(const Ene& e) {
  const GuestAddress model = res_model(e.u->sceneRes);
  return model ? qz_h2g(mdlGetMatrix(qz_g2h(model))) : 0;
}
GuestAddress row_addr(const Ene& e) { return qz_h2g(e.u); }

bool in_view(const Ene& e, const float* point, float range) {
  return c().line_of_sight(view_matrix(e), point, e.p->viewAngle, range) == 1;
}
// The ground test on a copy of the point (the test writes its hit into the point it is given).
bool on_ground(const Ene& e, const float* point) {
  float p[3] = {point[0], point[1], point[2]};
  return FUN_00454400(p, e.row) != 0;
}
bool inside_territory(const Ene& e, const float* point) { return W_StParts_IsWithinSpawnRadius(point, e.row) != 0; }
bool mover_idle(const Ene& e) { return c().point_count(e.mover) == 0; }

// A wander wait: the shortest wait plus one draw modulo the range's width, as a signed 16-bit
// value. Mend: a range of zero width made no draw, shifting every later draw; the draw is made
// and the shortest wait taken.
int32_t wander_wait(const Ene& e) {
  const uint32_t span = static_cast<uint32_t>(e.p->wanderWaitMax - e.p->wanderWaitMin);
  const uint32_t r = c().random();
  const int16_t extra = span ? static_cast<int16_t>(r % span) : 0;
  return e.p->wanderWaitMin + extra;
}

void set_flag(const Ene& e, uint8_t value) { fld_word<uint8_t>(kEnePursuitFlags + static_cast<uint32_t>(e.row)) = value; }
// The mode with the three sub-states cleared (the behaviours' one 32-bit store).
void set_mode(const Ene& e, uint8_t mode) {
  e.w->mode = mode;
  e.w->pursuitState = 0;
  e.w->wanderState = 0;
  e.w->engageState = 0;
}
void pursue(const Ene& e, int32_t member) {
  set_mode(e, kEneModePursuit);
  e.w->target = static_cast<int8_t>(member);
  set_flag(e, 1);
}
void flee_from(const Ene& e, int32_t member) {
  e.w->target = static_cast<int8_t>(member);
  set_flag(e, 1);
  set_mode(e, kEneModePursuit);
  e.w->pursuitState = kEnePursuitFlee;
}
void give_up(const Ene& e) {
  set_mode(e, kEneModeWander);
  set_flag(e, 0);
}

bool dispersed() { return fld_word<uint8_t>(kFollowerOrder) == 1; }
bool never_flee() { return c().flag(kEneFlagNeverFlee) != 0; }

void copy3(float* d, const float* s) {
  d[0] = s[0];
  d[1] = s[1];
  d[2] = s[2];
}
void add_leg(float* out, const float* from, int32_t direction, int32_t s, int32_t h) {
  float dx = 0, dz = 0;
  ene_wander_leg(direction, s, h, &dx, &dz);
  out[0] = qzpc_ee_add(from[0], dx);
  out[1] = from[1];
  out[2] = qzpc_ee_add(from[2], dz);
}
// unit(a - b), a three-dimensional unit vector (zero for equal points).
SgV3d unit_from(const float* a, const float* b) {
  const SgV3d d = {qzpc_ee_sub(a[0], b[0]), qzpc_ee_sub(a[1], b[1]), qzpc_ee_sub(a[2], b[2])};
  SgV3d u;
  qzsg_SgV3dNormalize(&u, &d);
  return u;
}
// The cell of a point: (c + 400) / 800 truncated, on each axis.
int32_t column_of(const float* p) { return smapWorldToColumn(p); }
int32_t row_of_point(const float* p) { return smapWorldToRow(p); }

uint8_t passages(int32_t column, int32_t row) {
  const FldDungeonCell* cell = fld_dungeon_cell(column, row);
  return cell ? static_cast<uint8_t>(cell->sides & 0x0F) : 0;
}

// The notice: the noticed mark 100 units above the enemy, the cue near the hero, the countdown.
void notice(const Ene& e) {
  float p[3];
  own_pos(e, p);
  p[1] = qzpc_ee_add(p[1], kNoticeRaise);
  const GuestAddress effect = fld_state()->battleEffectTasks[kNoticeEffectTask];
  const int32_t slot = c().start_epl(effect, p);
  c().epl_status(effect, slot, kNoticeMarkStatus);
  if (c().within_dist_of_hero(row_addr(e), kNoticeSoundDistance)) c().sound(1, 8, 3, 4);
  e.w->noticeCountdown = static_cast<int8_t>(e.p->noticeDelay);
  c().set_turn_mode(e.mover, 0);
  c().clear(e.mover);
  c().set_path_mode(e.mover, 0);
  e.w->pursuitState = kEnePursuitCountdown;
}

// The border walk: to the territory's edge on the target's side (the hero's on other fields), with
// the enemy's own kind's radius and pursuit speed; 1 when a point was queued.
int32_t border_walk(const Ene& e) {
  const float* spawn = spawn_of(e);
  float target[3], self[3];
  if (!spawn || !target_pos(e, target)) return 0;  // Mended: no territory or no target, no border
  own_pos(e, self);
  const EneThinkParams* own = ene_think_params(e.u->kind);
  const SgV3d d = unit_from(target, spawn);
  const float r = own->territoryRadius;
  float point[3] = {qzpc_ee_add(spawn[0], d.x * r), qzpc_ee_add(spawn[1], d.y * r), qzpc_ee_add(spawn[2], d.z * r)};
  if (W_StParts_GetDistance(self, point) <= kBorderNear) return 0;
  if (!FUN_00454400(point, e.row)) return 0;
  return c().add_move(e.mover, point, own->pursuitSpeed) ? 1 : 0;
}

// The territorial chase: aim, run, target outside the territory, at the border. `base` is the aim
// sub-state (2 or 7); the others follow it.
void chase(const Ene& e, uint8_t base) {
  EneThink* w = e.w;
  const uint8_t aim = base, run = base + 1, outside = base + 2, border = base + 3;
  const uint8_t state = w->pursuitState;
  if (state < aim || state > border) return;  // base + 4 (6 or 11): nothing
  float target[3], self[3];
  // Mended: a target whose row has left the field cannot be chased; the enemy gives up.
  if (!target_pos(e, target)) {
    give_up(e);
    return;
  }
  own_pos(e, self);
  if (state == aim) {
    c().clear(e.mover);
    if (!inside_territory(e, target)) {
      w->pursuitState = outside;
      return;
    }
    float hit[3];
    copy3(hit, target);
    // A missed cast is no ground to run to, as a hit above 50 is not.
    if (FUN_00454400(hit, e.row)) {
      c().set_turn_mode(e.mover, 0);
      if (c().add_move(e.mover, hit, e.p->pursuitSpeed)) {
        w->reaimCountdown = static_cast<int8_t>(e.p->reaimDelay);
        w->pursuitState = run;
      }
      return;
    }
    if (base == kEnePursuitChaseAim)
      give_up(e);
    else
      w->pursuitState = outside;
    return;
  }
  if (state == run) {
    if (FUN_0044f300(e.row)) return;
    if (in_view(e, target, e.p->engageDistance)) {
      set_mode(e, kEneModeEngage);
      return;
    }
    if (mover_idle(e)) w->pursuitState = aim;
    if (e.openField) {
      if (w->reaimCountdown < 1)
        w->pursuitState = aim;
      else
        --w->reaimCountdown;
    } else {
      if (w->reaimCountdown > 0) --w->reaimCountdown;
      if (w->reaimCountdown == 0) w->pursuitState = aim;
    }
    return;
  }
  if (state == outside) {
    const float watch = e.p->sightRange * 3.0f;
    if (on_ground(e, target) && W_StParts_IsWithinDistance(self, target, watch)) {
      if (inside_territory(e, target)) {
        c().clear(e.mover);
        w->pursuitState = aim;
      } else if (in_view(e, target, e.p->engageDistance)) {
        W_StParts_SetEneMode(e.row, kEneModeEngage);
      } else if (mover_idle(e)) {
        border_walk(e);
        w->pursuitState = border;
      }
      return;
    }
    give_up(e);
    return;
  }
  if (state == border) {
    if (inside_territory(e, target)) {
      c().clear(e.mover);
      w->pursuitState = aim;
    } else if (in_view(e, target, e.p->engageDistance)) {
      set_mode(e, kEneModeEngage);
    } else if (mover_idle(e)) {
      c().clear(e.mover);
      c().add_turn(e.mover, target, kFaceTicks);
      w->pursuitState = outside;
    }
  }
}

}  // namespace

void ene_wander_leg(int32_t direction, int32_t s, int32_t h, float* dx, float* dz) {
  const float fs = static_cast<float>(s), fh = static_cast<float>(h);
  switch (direction) {
    case 0: *dx = 0.0f, *dz = -fs; break;
    case 1: *dx = -fs, *dz = 0.0f; break;
    case 2: *dx = 0.0f, *dz = fs; break;
    case 3: *dx = fs, *dz = 0.0f; break;
    case 4: *dx = fh, *dz = -fh; break;
    case 5: *dx = fh, *dz = fh; break;
    case 6: *dx = -fh, *dz = -fh; break;
    case 7: *dx = -fh, *dz = fh; break;
    default: *dx = 0.0f, *dz = 0.0f; break;
  }
}

// ---- Dungeon floors: wander ----

int32_t FUN_00454d00(const float* point) {
  const int32_t column = column_of(point), row = row_of_point(point);
  const FldDungeonCell* cell = fld_dungeon_cell(column, row);
  // A point beyond the grid lies in no cell record: no room cell.
  if (!cell || cell->type != 1) return 0;
  const uint8_t open = cell->sides & 0x0F;
  const float lx = qzpc_ee_add(qzpc_ee_sub(__builtin_fabsf(point[0]), static_cast<float>(column) * kCell), kHalfCell);
  const float lz = qzpc_ee_add(qzpc_ee_sub(__builtin_fabsf(point[2]), static_cast<float>(row) * kCell), kHalfCell);
  const int bx = lx < kCellMarginLow ? 0 : lx > kCellMarginHigh ? 2 : 1;
  const int bz = lz < kCellMarginLow ? 0 : lz > kCellMarginHigh ? 2 : 1;
  // The corners and the middle pass; the middle of a side needs that side's passage.
  uint8_t need = 0;
  if (bz == 0 && bx == 1) need = 0x1;
  if (bz == 1 && bx == 0) need = 0x2;
  if (bz == 1 && bx == 2) need = 0x8;
  if (bz == 2 && bx == 1) need = 0x4;
  return need == 0 || (open & need) ? 1 : 0;
}
QZ_NATIVE(0x454D00, FUN_00454d00, "ip");

uint8_t W_StParts_PickEneWanderDirection(KwlnTask* task) {
  Ene e;
  if (!bind_task(e, task, false)) return kEneNoDirection;
  EneThink* w = e.w;
  w->cellColumn = static_cast<int8_t>(column_of(w->currentPoint));
  w->cellRow = static_cast<int8_t>(row_of_point(w->currentPoint));
  static constexpr uint8_t kPassage[4] = {0x1, 0x2, 0x4, 0x8};
  for (int attempt = 0; attempt < kEnePickTries; ++attempt) {
    const uint32_t r1 = c().random();
    const uint32_t r2 = c().random();
    w->wanderStep = static_cast<uint16_t>(kStepBase + static_cast<int32_t>(r2 % kStepDraw) / kStepDivisor);
    const int32_t direction = static_cast<int32_t>(r1 % kDirectionDraw) / kDirectionDivisor;
    float candidate[3];
    add_leg(candidate, w->currentPoint, direction, w->wanderStep, w->wanderStep / 2);
    if (!FUN_0044f060(task, e.p->territoryRadius, candidate)) continue;
    if (!FUN_00454400(candidate, e.row)) continue;
    if (!FUN_00454d00(candidate)) continue;
    w->candidateColumn = static_cast<int8_t>(column_of(candidate));
    w->candidateRow = static_cast<int8_t>(row_of_point(candidate));
    const bool stays = w->candidateColumn == w->cellColumn && w->candidateRow == w->cellRow;
    if (direction < 4) {
      if (!stays && !(passages(w->cellColumn, w->cellRow) & kPassage[direction])) continue;
    } else if (!stays) {
      continue;
    }
    w->wanderState = 2;
    return static_cast<uint8_t>(direction);
  }
  w->mode = kEneModeWander;
  w->wanderState = kEneWanderWalkHome;
  return kEneNoDirection;
}

int32_t W_StParts_DetectParty(KwlnTask* task) {
  Ene e;
  if (!bind_task(e, task, false)) return 0;
  if (e.w->grace || (dispersed() && e.u->kind == kEnemyGlowing)) return 0;
  const GuestAddress self = row_addr(e);
  const float sight = e.p->sightRange;
  for (int32_t i = 0; i < kFldPartyRowCount; ++i) {
    const FldUnit* m = fld_party_row(i);
    if (!present(m) || c().genus_defeated(m->genus)) continue;
    if (!c().nearest_pc_unit(self, sight)) continue;
    float pos[3];
    if (!member_pos(i, pos)) continue;
    if (!in_view(e, pos, sight)) continue;
    if (!on_ground(e, pos)) continue;
    const int32_t nearest = c().nearest_pc_index(self, sight);
    const bool heroTest = c().within_dist_of_hero(self, sight) != 0;
    const bool open = i != 0 && c().follower_open(i) != 0;
    // Mended: with no nearest member (none within sight after all) there is nobody to pursue.
    const bool hasNearest = nearest >= 0 && nearest < kFldPartyRowCount;
    if (e.u->kind == kEnemyStrong) {
      if (open && hasNearest) {
        pursue(e, nearest);
        return 1;
      }
      if (!heroTest) continue;
      pursue(e, 0);
      return 1;
    }
    if (c().will_engage(self) == 1) {
      if (i == 0) {
        if (!heroTest) continue;
        pursue(e, 0);
        return 1;
      }
      if (!open || !hasNearest) continue;
      pursue(e, nearest);
      return 1;
    }
    if (never_flee()) continue;
    if (i != 0) {
      if (!open) continue;
      flee_from(e, i);
      return 1;
    }
    if (!heroTest) continue;
    flee_from(e, 0);
    return 1;
  }
  return 0;
}

void W_StParts_UpdateEneWanderMode(KwlnTask* task) {
  Ene e;
  if (!bind_task(e, task, false)) return;
  EneThink* w = e.w;
  switch (w->wanderState) {
    case 0:
      w->cellColumn = static_cast<int8_t>(c().ctl_xgrid(e.ctl));
      w->cellRow = static_cast<int8_t>(c().ctl_zgrid(e.ctl));
      own_pos(e, w->currentPoint);
      copy3(w->nextPoint, w->currentPoint);
      set_flag(e, 0);
      w->wanderState = 1;
      [[fallthrough]];
    case 1:
      w->wanderDirection = W_StParts_PickEneWanderDirection(task);
      W_StParts_DetectParty(task);
      return;
    case 2:
      add_leg(w->nextPoint, w->currentPoint, w->wanderDirection, w->wanderStep, w->wanderStep / 2);
      w->wanderState = 3;
      W_StParts_DetectParty(task);
      return;
    case 3:
      if (W_StParts_DetectParty(task)) return;
      c().set_turn_mode(e.mover, e.p->wanderTurnMode);
      if (!c().add_move(e.mover, w->nextPoint, e.p->wanderSpeed)) return;
      copy3(w->currentPoint, w->nextPoint);
      w->wanderState = 4;
      [[fallthrough]];
    case 4: {
      if (W_StParts_DetectParty(task)) return;
      if (c().add_wait(e.mover, wander_wait(e))) w->wanderState = 1;
      return;
    }
    case kEneWanderWalkHome: {
      const float* spawn = spawn_of(e);
      if (!spawn) return;  // Mended: with no spawn marker there is no home to walk to
      float self[3];
      own_pos(e, self);
      // The start is where the enemy stands now (its controller's cell and position).
      const int32_t found = c().plan_route(e.row, c().ctl_xgrid(e.ctl), c().ctl_zgrid(e.ctl), self, column_of(spawn),
                                           row_of_point(spawn));
      set_flag(e, 2);
      if (found) {
        w->homeRetryTicks = 0;
        w->homeRetryReported = 0;
        w->wanderState = kEneWanderRouteNext;
        return;
      }
      // Addition: an enemy that cannot plan its way home for 600 ticks says so once.
      if (qz_dt_ticks != 0 && w->homeRetryTicks < kHomeRetryReport) ++w->homeRetryTicks;
      if (w->homeRetryTicks >= kHomeRetryReport && !w->homeRetryReported) {
        std::fprintf(stderr, "qzpc: enemy think: enemy row %d has found no route home for %d ticks\n", e.row,
                     kHomeRetryReport);
        w->homeRetryReported = 1;
      }
      return;
    }
    case kEneWanderRouteNext:
      if (w->queueLength > 0) {
        --w->queueLength;
        // Mended: a route length past the 256 entries names no entry; the walk ends there.
        if (w->queueLength >= 256) {
          w->queueLength = 0;
          w->wanderState = kEneWanderArrive;
          return;
        }
        const EneRouteCell& cell = w->route[w->queueLength];
        c().cell_marker(w->nextPoint, cell.column, cell.row);
        w->wanderState = kEneWanderRouteWalk;
      } else {
        w->wanderState = kEneWanderArrive;
      }
      return;
    case kEneWanderRouteWalk:
      c().set_turn_mode(e.mover, 0);
      if (c().add_move(e.mover, w->nextPoint, e.p->pursuitSpeed)) {
        copy3(w->currentPoint, w->nextPoint);
        w->wanderState = kEneWanderRouteNext;
      }
      return;
    case kEneWanderArrive:
      if (mover_idle(e)) give_up(e);
      return;
    default:
      return;
  }
}

// ---- Dungeon floors: pursuit ----

void FUN_004501b0(int32_t row) {
  Ene e;
  if (bind_row(e, row, false)) chase(e, kEnePursuitChaseAim);
}
QZ_NATIVE(0x4501B0, FUN_004501b0, "vi");

void FUN_00450b30(int32_t row) {
  Ene e;
  if (bind_row(e, row, false)) chase(e, kEnePursuitChase2Aim);
}
QZ_NATIVE(0x450B30, FUN_00450b30, "vi");

int32_t FUN_0044f300(int32_t row) {
  Ene e;
  if (!bind_row(e, row, false)) return 0;
  // The check reads the enemy's own kind whatever field it runs on.
  const GuestAddress self = row_addr(e);
  const float sight = e.p->sightRange;
  if (dispersed() && e.u->kind == kEnemyGlowing) return 0;
  if (!c().nearest_pc_unit(self, sight)) return 0;
  const int32_t n = c().nearest_pc_index(self, sight);
  if (n == e.w->target || n < 0 || n >= kFldPartyRowCount) return 0;
  float selfPos[3], nPos[3], targetPos[3];
  own_pos(e, selfPos);
  if (!member_pos(n, nPos)) return 0;
  const bool hasTarget = member_pos(e.w->target, targetPos);
  const bool nOpen = n == 0 || c().follower_open(n) != 0;
  int32_t result = 0;
  // A target that has left the field is farther than any member.
  const bool nearer = !hasTarget || W_StParts_GetDistance(selfPos, nPos) < W_StParts_GetDistance(selfPos, targetPos);
  if (nearer && on_ground(e, nPos)) {
    const bool fights = c().will_engage(self) == 1;
    if (fights && nOpen) {
      pursue(e, n);
      result = 1;
    } else if (!fights && !never_flee()) {
      flee_from(e, n);
      result = 1;
    }
  }
  if (W_StParts_IsWithinDistance(selfPos, nPos, e.p->engageDistance) && in_view(e, nPos, sight) && on_ground(e, nPos)) {
    const bool fights = c().will_engage(self) == 1;
    if (e.u->kind != kEnemyStrong && !fights) {
      if (never_flee()) return result;
      flee_from(e, n);
      return 1;
    }
    if (e.u->kind != kEnemyStrong && n == 0) {
      pursue(e, n);
      return 1;
    }
    if (nOpen) {
      pursue(e, n);
      return 1;
    }
  }
  return result;
}
QZ_NATIVE(0x44F300, FUN_0044f300, "ii");

int32_t FUN_00454620(int32_t row) {
  Ene e;
  return bind_row(e, row, false) ? border_walk(e) : 0;
}
QZ_NATIVE(0x454620, FUN_00454620, "ii");

int32_t FUN_00454a70(int32_t row, const float* point) {
  Ene e;
  if (!bind_row(e, row, false)) return 0;
  const float* spawn = spawn_of(e);
  if (!spawn) return 0;  // Mended: no territory, no border
  const SgV3d d = unit_from(point, spawn);
  const EneThinkParams* own = ene_think_params(e.u->kind);
  const float r = own->territoryRadius;
  float p[3] = {qzpc_ee_add(spawn[0], d.x * r), qzpc_ee_add(spawn[1], d.y * r), qzpc_ee_add(spawn[2], d.z * r)};
  if (!FUN_00454400(p, e.row)) return 0;
  c().add_move(e.mover, p, own->pursuitSpeed);
  return 1;
}
QZ_NATIVE(0x454A70, FUN_00454a70, "iip");

int32_t FUN_00454f50(int32_t row, int32_t member) {
  Ene e;
  if (!bind_row(e, row, false)) return 0;
  const EneThinkParams* own = ene_think_params(e.u->kind);
  float self[3], from[3];
  c().clear(e.mover);
  const uint32_t r = c().random() % kFleeDraw;
  const float k = r < kFleeDraw / 2 ? 1.0f : -1.0f;
  own_pos(e, self);
  // Mended: a member who has left the field is no one to flee from; the step ends at once.
  if (!member_pos(member, from)) {
    e.w->pursuitState = kEnePursuitFleeEnd;
    return 1;
  }
  // side(v) = 400 x (-v.z, 0, v.x), v = k x unit(a - from), added to a.
  auto side_step = [&](float* out, const float* a) {
    const SgV3d u = unit_from(a, from);
    const float vx = k * u.x, vz = k * u.z;
    out[0] = qzpc_ee_add(a[0], kFleeStep * -vz);
    out[1] = a[1];
    out[2] = qzpc_ee_add(a[2], kFleeStep * vx);
  };
  float flee[3];
  if (W_StParts_GetDistance(self, from) < kFleeNear) {
    const SgV3d u = unit_from(self, from);
    float p[3] = {qzpc_ee_add(self[0], kFleeStep * u.x), qzpc_ee_add(self[1], kFleeStep * u.y),
                  qzpc_ee_add(self[2], kFleeStep * u.z)};
    if (!FUN_00454400(p, e.row)) copy3(p, self);
    side_step(flee, p);
  } else {
    side_step(flee, self);
  }
  c().set_turn_mode(e.mover, 0);
  if (inside_territory(e, flee)) {
    if (!FUN_00454400(flee, e.row)) return 0;
    c().add_move(e.mover, flee, own->pursuitSpeed);
  } else if (!FUN_00454a70(e.row, flee)) {
    return 0;
  }
  e.w->pursuitState = kEnePursuitFleeEnd;
  c().sound(1, 8, 3, 6);
  return 1;
}
QZ_NATIVE(0x454F50, FUN_00454f50, "iii");

void W_StParts_UpdateEnePursuitMode(KwlnTask* task) {
  Ene e;
  if (!bind_task(e, task, false)) return;
  EneThink* w = e.w;
  const uint8_t state = w->pursuitState;
  if (state >= 2 && state <= 6) {
    FUN_004501b0(e.row);
    return;
  }
  if (state >= 7 && state <= 11) {
    FUN_00450b30(e.row);
    return;
  }
  switch (state) {
    case kEnePursuitNotice:
      notice(e);
      return;
    case kEnePursuitCountdown: {
      if (w->noticeCountdown > 0) {
        --w->noticeCountdown;
        return;
      }
      const int32_t kind = e.u->kind;
      if (kind == kEnemyNormal || kind == kEnemySpecial)
        w->pursuitState = c().will_engage(row_addr(e)) == 1 ? kEnePursuitChaseAim : kEnePursuitFlee;
      else if (kind == kEnemyGlowing)
        w->pursuitState = c().will_engage(row_addr(e)) == 1 ? kEnePursuitChase2Aim : kEnePursuitFlee;
      else if (kind == kEnemyStrong)
        w->pursuitState = kEnePursuitRunnerChoose;
      else if (kind == kEnemyReaper)
        w->pursuitState = kEnePursuitReaperChoose;
      return;
    }
    case kEnePursuitFlee:
      FUN_00454f50(e.row, w->target);
      return;
    case kEnePursuitFleeEnd:
      if (mover_idle(e)) give_up(e);
      return;
    default:
      break;
  }
  if (state >= 12 && state <= 17 && state != 16) {
    c().runner_steps(task);
  } else if (state >= 18 && state <= 23) {
    c().reaper_steps(task);
  }
  // 16 and values above 25: nothing.
}

// ---- Other fields ----

int32_t W_StParts_DetectHeroOpenField(KwlnTask* task) {
  Ene e;
  if (!bind_task(e, task, true)) return 0;
  if (e.w->grace) return 0;
  const FldUnit* hero = fld_party_row(0);
  if (!present(hero) || c().genus_defeated(hero->genus)) return 0;
  const GuestAddress self = row_addr(e);
  if (!c().nearest_pc_unit(self, e.p->sightRange)) return 0;
  float pos[3];
  if (!member_pos(0, pos) || !in_view(e, pos, e.p->sightRange)) return 0;
  if (c().will_engage(self) == 1) {
    pursue(e, 0);
    return 1;
  }
  if (never_flee()) return 0;
  flee_from(e, 0);
  return 1;
}

void W_StParts_UpdateEneWanderModeOpenField(KwlnTask* task) {
  Ene e;
  if (!bind_task(e, task, true)) return;
  EneThink* w = e.w;
  auto switched = [&] {
    c().set_turn_mode(e.mover, 0);
    c().clear(e.mover);
  };
  switch (w->wanderState) {
    case 0:
      set_flag(e, 0);
      w->wanderState = 1;
      [[fallthrough]];
    case 1: {
      if (W_StParts_DetectHeroOpenField(task)) {
        switched();
        return;
      }
      const uint32_t r1 = c().random();
      const uint32_t r2 = c().random();
      const int32_t direction = static_cast<int32_t>(r1 % kDirectionDraw) / kDirectionDivisor;
      const int32_t s = static_cast<int32_t>(r2 % kStepDraw) / kStepDivisor;
      const int32_t h = static_cast<int32_t>(r2 % kStepDraw) / kHalfStepDivisor;
      float self[3], next[3];
      own_pos(e, self);
      add_leg(next, self, direction, s, h);
      c().set_turn_mode(e.mover, e.p->wanderTurnMode);
      if (!c().add_move(e.mover, next, e.p->wanderSpeed)) return;
      c().add_wait(e.mover, wander_wait(e));
      w->wanderState = 2;
      return;
    }
    case 2:
      if (W_StParts_DetectHeroOpenField(task)) {
        switched();
        return;
      }
      if (mover_idle(e)) w->wanderState = 1;
      return;
    default:
      return;
  }
}

void W_StParts_UpdateEnePursuitModeOpenField(KwlnTask* task) {
  Ene e;
  if (!bind_task(e, task, true)) return;
  EneThink* w = e.w;
  switch (w->pursuitState) {
    case kEnePursuitNotice:
      notice(e);
      return;
    case kEnePursuitCountdown:
      if (w->noticeCountdown < 1)
        w->pursuitState = kEnePursuitChaseAim;
      else
        --w->noticeCountdown;
      return;
    case 2:
    case 3:
    case 4:
    case 5:
      chase(e, kEnePursuitChaseAim);
      return;
    case kEnePursuitFlee:
      FUN_00454f50(e.row, w->target);
      return;
    case kEnePursuitFleeEnd:
      if (mover_idle(e)) give_up(e);
      return;
    default:
      return;
  }
}

void FUN_00454110(KwlnTask* task) {
  Ene e;
  if (!bind_task(e, task, true)) return;
  switch (e.w->mode) {
    case kEneModeEngage:
      c().clear(e.mover);
      c().set_path_mode(e.mover, 0);
      fld_word<int16_t>(kFldTouchedEnemyRow) = e.row;
      fld_word<uint8_t>(kFldTouchedPartyMember) = 0;
      return;
    case kEneModeWander:
      W_StParts_UpdateEneWanderModeOpenField(task);
      return;
    case kEneModePursuit:
      W_StParts_UpdateEnePursuitModeOpenField(task);
      return;
    default:
      return;
  }
}
QZ_NATIVE(0x454110, FUN_00454110, "vp");
