// The follow mode of the follower think task: back to the hero over the grid route or along the
// dungeon pieces, then the fixed or the line formation; cures and revives started on the way.
#include "Pennick/w_stparts_npc_follow.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_mover.h"
#include "Harlow/Field/q_epl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr float kNear = 800.0f;        // joining and keeping a formation; also the cell size
constexpr float kAtHero = 150.0f;      // stand (fixed) or wait (line)
constexpr float kWaypointEnd = 500.0f; // the waypoint walk ends this close to the hero
constexpr float kSearchRadius = 8000.0f;
constexpr float kWalkSpeed = 25.6f;
constexpr float kFixedBehind = 150.0f, kFixedSide = 80.0f;
constexpr float kLineBehind = 125.0f, kLineTrigger = 200.0f;
constexpr uint8_t kAnchorHall = 8;
constexpr uint32_t kResDungeonPiece = 18;
constexpr uint32_t kResNext = 248, kResPosition = 256;
constexpr int kFollowerCount = 3;
constexpr uint8_t kFollowLastState = kFollowFinalLeg;

const NpcFollowCalls& c() { return npc_follow_calls(); }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress res_model(GuestAddress res) { return res ? qz_guest_read32(res + scene_res::kModelCharNpc) : 0; }
KwlnTask* res_ctl(GuestAddress res) { return res ? task_at(qz_guest_read32(res + scene_res::kCharCtlTask)) : nullptr; }

void copy3(float* to, const float* from) { std::memcpy(to, from, 3 * sizeof(float)); }

// The position of a model (0, 0, 0 without one).
void model_pos(float* out, GuestAddress model) {
  out[0] = out[1] = out[2] = 0.0f;
  if (model) copy3(out, &mdlGetMatrix(qz_g2h(model))->pos.x);
}

float distance(const float* a, const float* b) { return W_StParts_GetDistance(a, b); }

// side(u) = (u.z, 0, -u.x) of a horizontal unit vector, scaled by k, added to p.
void add_side(float* p, const SgV3d& u, float k) {
  p[0] = qzpc_ee_add(p[0], k * u.z);
  p[2] = qzpc_ee_add(p[2], k * -u.x);
}

uint8_t& slot_of(int32_t member) { return fld_word<uint8_t>(kFollowerSlots + static_cast<uint32_t>(member - 1)); }
uint8_t slot(const NpcThink* w) { return w->member >= 1 && w->member <= kFollowerCount ? slot_of(w->member) : 0; }
void clear_slot(const NpcThink* w) {
  if (w->member >= 1 && w->member <= kFollowerCount) slot_of(w->member) = 0;
}

// The per-member view of one follower task.
struct Follower {
  KwlnTask* task;
  NpcThink* w;
  FldUnit* row;
  KwlnTask* mover;
  KwlnTask* ctl;
  KwlnTask* heroCtl;
  GuestAddress model;

  bool near_hero(float d) const { return Q_FldEvent_IsUnitWithinDistOfHero(w->row, d) != 0; }
  void own_pos(float* out) const { model_pos(out, model); }
  // Choice: the hero's position is his controller's (his model's) position.
  void hero_pos(float* out) const { Q_FldFrame_CtlGetPos(out, heroCtl); }
  int32_t column() const { return Q_FldFrame_CtlGetXGrid(ctl); }
  int32_t row_index() const { return Q_FldFrame_CtlGetZGrid(ctl); }
  bool in_hero_cell() const {
    return column() == Q_FldFrame_CtlGetXGrid(heroCtl) && row_index() == Q_FldFrame_CtlGetZGrid(heroCtl);
  }
  int32_t points() const { return Q_FldFrame_GetMovePointCount(mover); }
  bool add(const float* p, float speed) const { return Q_FldFrame_AddMovePoint(mover, p, speed) != 0; }
};

bool dungeon_or_boss_floor() { return c().is_random_dungeon_floor() || c().is_boss_floor(); }

// The route plan back or the dungeon-piece walk, by the kind of floor.
uint8_t way_back_state() { return dungeon_or_boss_floor() ? kFollowPlan : kFollowNearestWaypoint; }

// ---- Cures and revives ahead of the state machine ----

void support_checks(const Follower& f) {
  NpcThink* w = f.w;
  const int32_t m = w->member;
  if (c().bad_status(f.row->charId) != 0 && c().best_cure_member() == m) c().cure_self(f.task, m);
  const int32_t poisoned = c().poisoned_member_near(m);
  if (poisoned != -1 && c().best_cure_member() == m) {
    w->actionTarget = static_cast<int16_t>(poisoned);
    c().cure_member(f.task, m, poisoned);
  }
  const int32_t fallen = c().fallen_member_near(m);
  if (fallen != 0 && FUN_0043c910(fallen) == 0) {
    int32_t reviver = c().daruroruru_user(fallen);
    if (reviver == 0) reviver = c().dozudi_user(fallen);
    if (reviver == m) {
      w->actionTarget = static_cast<int16_t>(fallen);
      w->reviveRequested = 1;
      w->reviveState = 0;
    }
  }
}

// ---- The states ----

void look_for_hero(const Follower& f) {
  NpcThink* w = f.w;
  Q_FldFrame_SetMovePathMode(f.mover, 1);
  Q_FldFrame_ClearMovePoints(f.mover);
  const EneThinkParams* sight = ene_think_params(0);
  float hero[3];
  f.hero_pos(hero);
  // Mend: with no field enemy table installed there are no sight parameters; the hero counts as unseen.
  const bool sees = f.near_hero(kNear) && sight &&
                    c().line_of_sight(f.model, hero, sight->viewAngle, sight->sightRange) != 0;
  if (sees) {
    if (fld_word<uint8_t>(kFollowerFormationKind) == 1) {
      if (w->followState < kFollowJoinLine || w->followState > kFollowKeepLine) w->followState = kFollowJoinLine;
    } else if (w->followState != kFollowJoinFixed) {
      w->followState = kFollowJoinFixed;
      if (w->member >= 1 && w->member <= kFollowerCount &&
          fld_word<uint8_t>(kMemberCollectedItems + 4u * static_cast<uint32_t>(w->member - 1)) == 1)
        c().report_end_gather(w->member);
    }
  } else {
    w->followState = way_back_state();
  }
  if (w->treasureInSight == 1) w->treasureInSight = 0;
}

void plan_route(const Follower& f) {
  NpcThink* w = f.w;
  w->toAnchorHall = 0;
  const int32_t column = f.column(), rowIndex = f.row_index();
  const int32_t heroColumn = Q_FldFrame_CtlGetXGrid(f.heroCtl), heroRow = Q_FldFrame_CtlGetZGrid(f.heroCtl);
  // Choice: the "current" cell of the handed point is the follower's cell just read from its controller.
  const float point[3] = {static_cast<float>(column) * kNear, 0.0f, static_cast<float>(rowIndex) * kNear};
  if (c().plan_route(f.task, column, rowIndex, point, heroColumn, heroRow)) {
    w->followState = kFollowNextCell;
    return;
  }
  // No way to the hero's cell: from an open cell (or the nearest anchor hall) to the hall nearest the hero.
  float heroHall[3];
  FUN_00437e80(heroHall, 0);
  int32_t startColumn = column, startRow = rowIndex;
  const FldDungeonCell* own = fld_dungeon_cell(column, rowIndex);
  // Mend: a cell outside the grid has no sides byte; it counts as closed.
  if (!own || own->sides == 0) {
    float ownHall[3];
    FUN_00437e80(ownHall, w->member);
    startColumn = smapWorldToColumn(ownHall);
    startRow = smapWorldToRow(ownHall);
  }
  // The start cell's centre is handed on as in the first plan (the text names no other point).
  const float start[3] = {static_cast<float>(startColumn) * kNear, 0.0f, static_cast<float>(startRow) * kNear};
  if (c().plan_route(f.task, startColumn, startRow, start, smapWorldToColumn(heroHall), smapWorldToRow(heroHall))) {
    w->followState = kFollowNextCell;
    w->toAnchorHall = 1;
  } else {
    w->followState = kFollowRouteEnd;
  }
}

void next_route_cell(const Follower& f) {
  NpcThink* w = f.w;
  // Mend: a path length outside 1 to 256 ends the route instead of reading outside the path entries.
  if (w->queueLength <= 0 || w->queueLength > 256) {
    w->followState = kFollowRouteEnd;
    return;
  }
  --w->queueLength;
  const int16_t* cell = w->path[w->queueLength];
  w->next[0] = w->next[1] = w->next[2] = 0.0f;
  c().cell_marker(w->next, cell[0], cell[1]);
  w->followState = kFollowWalkCell;
}

void walk_to_cell(const Follower& f) {
  NpcThink* w = f.w;
  if (f.add(w->next, kWalkSpeed)) {
    copy3(w->current, w->next);
    copy3(w->last, w->next);
    w->stepScratch = 0;
    w->followState = kFollowNextCell;
  } else if (f.in_hero_cell()) {
    w->followState = kFollowLook;
  }
}

void route_end(const Follower& f) {
  NpcThink* w = f.w;
  if (f.in_hero_cell()) {
    w->followState = kFollowLook;
  } else if (f.column() == w->goalCell[0] && f.row_index() == w->goalCell[1]) {
    if (w->toAnchorHall == 1) {
      Q_FldFrame_SetMovePathMode(f.mover, 0);
      float hero[3];
      f.hero_pos(hero);
      if (f.add(hero, kWalkSpeed)) {
        w->followState = kFollowToHero;
        return;
      }
    } else {
      w->followState = kFollowPlan;
    }
  }
  if (f.points() == 0) w->followState = kFollowPlan;
}

void join_fixed(const Follower& f) {
  NpcThink* w = f.w;
  clear_slot(w);
  if (!f.near_hero(kNear)) {
    w->followState = kFollowPlan;
    return;
  }
  Q_FldFrame_SetMovePathMode(f.mover, 0);
  if (w->member >= 1 && w->member <= kFollowerCount) slot_of(w->member) = static_cast<uint8_t>(w->member);
  Q_FldFrame_ClearMovePoints(f.mover);
  f.own_pos(w->last);
  w->followState = kFollowInFixed;
}

// The fixed formation's distances by member: a (reached) and b (a new point is due).
void fixed_distances(int32_t member, float* a, float* b) {
  if (member == 3) {
    *a = 300.0f;
    *b = 400.0f;
  } else {
    *a = 200.0f;
    *b = 250.0f;
  }
}

// The order to disperse or an enemy in sight ends the formation: true when one did.
bool formation_breaks(const Follower& f) {
  if (fld_word<uint8_t>(kFollowerOrder) == 1) {
    W_Misc_DisperseFollowers();
    return true;
  }
  if (c().sees_enemy(0, f.w->member)) {
    FUN_0043c7a0(f.w->member, kNpcSolo);
    return true;
  }
  return false;
}

void in_fixed(const Follower& f) {
  if (formation_breaks(f)) return;
  if (!f.near_hero(kNear)) {
    f.w->followState = kFollowPlan;
  } else if (f.near_hero(kAtHero)) {
    Q_FldFrame_ClearMovePoints(f.mover);
  } else {
    f.w->followState = kFollowKeepFixed;
  }
}

void keep_fixed(const Follower& f) {
  if (formation_breaks(f)) return;
  float a, b, hero[3];
  fixed_distances(f.w->member, &a, &b);
  f.hero_pos(hero);
  if (FUN_00434920(f.task, hero, a, b)) f.w->followState = kFollowInFixed;
}

// A line slot: 1 when free, else 2, else 3, else none.
uint8_t free_line_slot() {
  bool held[4] = {};
  for (int32_t m = 1; m <= kFollowerCount; ++m)
    if (slot_of(m) <= 3) held[slot_of(m)] = true;
  for (uint8_t s = 1; s <= 3; ++s)
    if (!held[s]) return s;
  return 0;
}

void join_line(const Follower& f) {
  NpcThink* w = f.w;
  clear_slot(w);
  if (f.near_hero(kNear)) {
    if (w->member >= 1 && w->member <= kFollowerCount) slot_of(w->member) = free_line_slot();
    Q_FldFrame_ClearMovePoints(f.mover);
    w->followState = kFollowInLine;
  } else {
    w->followState = way_back_state();
  }
  Q_FldFrame_SetMovePathMode(f.mover, 0);
}

void in_line(const Follower& f) {
  NpcThink* w = f.w;
  const uint8_t s = slot(w);
  if (s == 0) return;
  if (f.near_hero(kAtHero)) {
    if (s == 1) Q_FldFrame_ClearMovePoints(f.mover);
    return;
  }
  f.own_pos(w->last);
  w->followState = kFollowKeepLine;
}

// The member holding line slot s: looked up as member 3, member 2, else member 1.
int32_t holder_of(uint8_t s) {
  if (slot_of(3) == s) return 3;
  if (slot_of(2) == s) return 2;
  return 1;
}

void keep_line(const Follower& f) {
  NpcThink* w = f.w;
  const uint8_t s = slot(w);
  float leader[3];
  // Slot 1 (and a slot that is none) follows the hero; slots 2 and 3 the holder of the slot ahead.
  if (s == 2 || s == 3) {
    const FldUnit* ahead = fld_party_row(holder_of(static_cast<uint8_t>(s - 1)));
    Q_FldFrame_CtlGetPos(leader, res_ctl(ahead->sceneRes));
  } else {
    f.hero_pos(leader);
  }
  if (FUN_00434770(f.task, kLineBehind, kLineTrigger, leader)) w->followState = kFollowInLine;
  float own[3];
  f.own_pos(own);
  if (!(distance(own, leader) < kNear)) w->followState = way_back_state();
}

// The dungeon piece nearest to p within the search radius, into out; false when none.
bool nearest_piece(float* out, const float* p) {
  float best = kSearchRadius;
  bool found = false;
  for (SceneRes* r = MT_Scene_GetResListHead(kResDungeonPiece); r;) {
    const GuestAddress a = qz_h2g(r);
    const float* pos = qz_guest_ptr<float>(a + kResPosition);
    const float d = distance(pos, p);
    if (d < best) {
      best = d;
      copy3(out, pos);
      found = true;
    }
    const GuestAddress next = qz_guest_read32(a + kResNext);
    r = next ? qz_guest_ptr<SceneRes>(next) : nullptr;
  }
  return found;
}

void nearest_waypoint(const Follower& f) {
  NpcThink* w = f.w;
  Q_FldFrame_ClearMovePoints(f.mover);
  float own[3];
  f.own_pos(own);
  nearest_piece(w->waypoint, own);  // none near: the previous waypoint stays
  if (f.add(w->waypoint, kWalkSpeed)) w->followState = kFollowWaypointWalk;
}

// The next dungeon piece towards the hero; true when one was chosen (it is then the waypoint).
bool choose_waypoint(NpcThink* w, const float* hero) {
  const float heroDistance = distance(w->waypoint, hero);
  float best = kSearchRadius;
  bool found = false;
  uint8_t index = 0;
  for (SceneRes* r = MT_Scene_GetResListHead(kResDungeonPiece); r; ++index) {
    const GuestAddress a = qz_h2g(r);
    const float* p = qz_guest_ptr<float>(a + kResPosition);
    if (p[0] != w->waypoint[0] && p[2] != w->waypoint[2]) {
      const float d1 = distance(p, w->waypoint), d2 = distance(p, hero);
      const float sum = qzpc_ee_add(d1, d2);
      if (d2 < heroDistance && sum < best) {
        copy3(w->waypoint, p);
        w->waypointIndex = index;
        found = true;
        best = sum;
      }
    }
    const GuestAddress next = qz_guest_read32(a + kResNext);
    r = next ? qz_guest_ptr<SceneRes>(next) : nullptr;
  }
  return found;
}

void waypoint_walk(const Follower& f) {
  NpcThink* w = f.w;
  float hero[3];
  f.hero_pos(hero);
  const bool found = choose_waypoint(w, hero);
  if (f.near_hero(kWaypointEnd)) {
    w->followState = kFollowJoinLine;
  } else if (f.points() != 0) {
    if (found) f.add(w->waypoint, kWalkSpeed);
  } else if (f.add(hero, kWalkSpeed)) {
    w->followState = kFollowFinalLeg;
  }
}

void final_leg(const Follower& f) {
  if (f.near_hero(kWaypointEnd))
    f.w->followState = kFollowJoinLine;
  else if (f.points() == 0)
    f.w->followState = kFollowWaypointWalk;
}

}  // namespace

// ---- The mode ----

void W_Misc_UpdateFollowerFollowMode(KwlnTask* task) {
  NpcThink* w = npc_think(task);
  if (!w || !w->row) return;
  FldUnit* row = qz_guest_ptr<FldUnit>(w->row);
  const Follower f{task,
                   w,
                   row,
                   task_at(row->moverTask),
                   res_ctl(w->ownRes),
                   res_ctl(w->heroRes),
                   res_model(w->ownRes)};
  support_checks(f);
  if (w->followState > kFollowLastState) return;
  switch (w->followState) {
    case kFollowLook: look_for_hero(f); break;
    case kFollowPlan: plan_route(f); break;
    case kFollowNextCell: next_route_cell(f); break;
    case kFollowWalkCell: walk_to_cell(f); break;
    case kFollowRouteEnd: route_end(f); break;
    case kFollowToHero:
      if (f.points() == 0) w->followState = kFollowPlan;
      break;
    case kFollowJoinFixed: join_fixed(f); break;
    case kFollowInFixed: in_fixed(f); break;
    case kFollowKeepFixed: keep_fixed(f); break;
    case kFollowJoinLine: join_line(f); break;
    case kFollowInLine: in_line(f); break;
    case kFollowKeepLine: keep_line(f); break;
    case kFollowNearestWaypoint: nearest_waypoint(f); break;
    case kFollowWaypointWalk: waypoint_walk(f); break;
    case kFollowFinalLeg: final_leg(f); break;
    default: break;  // state 2 does nothing
  }
}

// ---- Formation steps ----

int32_t FUN_00434920(KwlnTask* task, const float* hero, float a, float b) {
  NpcThink* w = npc_think(task);
  if (!w) return 0;
  SgV3d v{qzpc_ee_sub(w->last[0], hero[0]), qzpc_ee_sub(w->last[1], hero[1]), qzpc_ee_sub(w->last[2], hero[2])};
  const float d = qzsg_SgV3dLength(&v);
  qzsg_SgV3dNormalize(&v, &v);
  if (d < b) return d < a ? 1 : 0;
  float p[3] = {hero[0], hero[1], hero[2]};
  switch (slot(w)) {
    case 1:
    case 2:
      p[0] = qzpc_ee_add(p[0], kFixedBehind * v.x);
      p[1] = qzpc_ee_add(p[1], kFixedBehind * v.y);
      p[2] = qzpc_ee_add(p[2], kFixedBehind * v.z);
      add_side(p, v, slot(w) == 1 ? -kFixedSide : kFixedSide);
      break;
    case 3:
      p[0] = qzpc_ee_add(p[0], a * v.x);
      p[1] = qzpc_ee_add(p[1], a * v.y);
      p[2] = qzpc_ee_add(p[2], a * v.z);
      break;
    default:
      return 0;  // Choice: a follower without a slot gets no formation point.
  }
  const FldUnit* row = qz_guest_ptr<FldUnit>(w->row);
  Q_FldFrame_AddMovePoint(task_at(row->moverTask), p, c().hero_move_speed());
  copy3(w->last, p);
  return 0;
}
QZ_NATIVE(0x434920, FUN_00434920, "ippxx");

int32_t FUN_00434770(KwlnTask* task, float distance, float trigger, float* leader) {
  NpcThink* w = npc_think(task);
  if (!w) return 0;
  leader[1] = 0.0f;
  w->last[1] = 0.0f;
  SgV3d v{qzpc_ee_sub(leader[0], w->last[0]), 0.0f, qzpc_ee_sub(leader[2], w->last[2])};
  const float d = qzsg_SgV3dLength(&v);
  if (d < trigger) {
    float own[3];
    model_pos(own, res_model(w->ownRes));
    return W_StParts_GetDistance(own, leader) < distance ? 1 : 0;
  }
  float p[3];
  FUN_004344f0(p, task, w->last, leader, distance);
  const FldUnit* row = qz_guest_ptr<FldUnit>(w->row);
  Q_FldFrame_AddMovePoint(task_at(row->moverTask), p, c().hero_move_speed());
  copy3(w->last, p);
  return 0;
}
QZ_NATIVE(0x434770, FUN_00434770, "ipxxp");

float* FUN_004344f0(float* out, KwlnTask* task, const float* last, const float* leader, float distance) {
  const NpcThink* w = npc_think(task);
  SgV3d u{qzpc_ee_sub(last[0], leader[0]), qzpc_ee_sub(last[1], leader[1]), qzpc_ee_sub(last[2], leader[2])};
  qzsg_SgV3dNormalize(&u, &u);
  out[0] = qzpc_ee_add(leader[0], distance * u.x);
  out[1] = qzpc_ee_add(leader[1], distance * u.y);
  out[2] = qzpc_ee_add(leader[2], distance * u.z);
  switch (w ? slot(w) : 0) {
    case 1: add_side(out, u, -20.0f); break;
    case 2: add_side(out, u, 40.0f); break;
    case 3: add_side(out, u, -60.0f); break;
    default:
      out[0] = qzpc_ee_add(out[0], u.x);
      out[1] = qzpc_ee_add(out[1], u.y);
      out[2] = qzpc_ee_add(out[2], u.z);
      break;
  }
  return out;
}
QZ_NATIVE(0x4344F0, FUN_004344f0, "pppppx");

float* FUN_00437e80(float* out, int32_t unit) {
  float best[3] = {0.0f, 0.0f, 0.0f};
  const FldUnit* row = fld_party_row(unit);
  float from[3];
  model_pos(from, row ? res_model(row->sceneRes) : 0);
  float bestDistance = kSearchRadius;
  for (int32_t x = 0; x < kFldDungeonGridSide; ++x) {
    for (int32_t z = 0; z < kFldDungeonGridSide; ++z) {
      const FldDungeonCell* cell = fld_dungeon_cell(x, z);
      if (!cell || cell->kind != kAnchorHall) continue;
      float marker[3] = {0.0f, 0.0f, 0.0f};
      c().cell_marker(marker, x, z);
      const float d = distance(marker, from);
      if (d < bestDistance) {
        bestDistance = d;
        copy3(best, marker);
      }
    }
  }
  copy3(out, best);
  return out;
}
QZ_NATIVE(0x437E80, FUN_00437e80, "ppi");
