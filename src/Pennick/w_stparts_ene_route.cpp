// Enemy routes over the cell grid, the strong kind's flight and the reaper's hunt, and the
// reaper's spawn cell.
#include "Pennick/w_stparts_ene_route.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_ene_wander.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr float kCell = 800.0f;
constexpr uint8_t kRefugeKind = 8;
constexpr int kCells = kFldDungeonGridSide * kFldDungeonGridSide;
constexpr int kPartyMembers = 4;

const EneWanderCalls& c() { return ene_wander_calls(); }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(const_cast<void*>(p)) : 0; }
bool present(const FldUnit* u) { return u && u->genus && u->sceneRes; }
KwlnTask* res_ctl(GuestAddress res) { return res ? task_at(qz_guest_read32(res + scene_res::kCharCtlTask)) : nullptr; }
GuestAddress res_model(GuestAddress res) { return res ? qz_guest_read32(res + scene_res::kModelCharNpc) : 0; }

void copy3(float* d, const float* s) { std::memcpy(d, s, 3 * sizeof(float)); }
bool on_grid(int32_t column, int32_t row) {
  return column >= 0 && column < kFldDungeonGridSide && row >= 0 && row < kFldDungeonGridSide;
}
int32_t index_of(int32_t column, int32_t row) { return row * kFldDungeonGridSide + column; }
uint8_t passages(int32_t column, int32_t row) {
  const FldDungeonCell* cell = fld_dungeon_cell(column, row);
  return cell ? static_cast<uint8_t>(cell->sides & 0x0F) : 0;
}
int32_t column_of(const float* p) { return smapWorldToColumn(p); }
int32_t row_of_point(const float* p) { return smapWorldToRow(p); }
bool in_refuge(const float* p) {
  const FldDungeonCell* cell = fld_dungeon_cell(column_of(p), row_of_point(p));
  return cell && cell->kind == kRefugeKind;
}
bool same_cell(const float* a, const float* b) {
  return column_of(a) == column_of(b) && row_of_point(a) == row_of_point(b);
}

struct Passage {
  uint8_t bit;
  int8_t dc, dr;
};
constexpr Passage kNorth{0x1, 0, -1}, kWest{0x2, -1, 0}, kSouth{0x4, 0, 1}, kEast{0x8, 1, 0};

EneThink* work_of(int32_t row) {
  const FldUnit* u = fld_enemy_row(row);
  return u ? ene_think(task_at(u->thinkTask)) : nullptr;
}

// One enemy as the route steps see it.
struct Ene {
  KwlnTask* task = nullptr;
  EneThink* w = nullptr;
  FldUnit* u = nullptr;
  const EneThinkParams* p = nullptr;
  KwlnTask* mover = nullptr;
  KwlnTask* ctl = nullptr;
  int32_t row = -1;
};

// Mended: a work without its row or a field without an enemy table gives the steps nothing to
// read, so they do nothing.
bool bind(Ene& e, KwlnTask* task) {
  e.task = task;
  e.w = ene_think(task);
  if (!e.w) return false;
  e.row = e.w->row;
  e.u = fld_enemy_row(e.row);
  if (!e.u) return false;
  e.p = ene_think_params(e.u->kind);
  if (!e.p) return false;
  e.mover = task_at(e.u->moverTask);
  e.ctl = res_ctl(e.u->sceneRes);
  return true;
}
bool bind_row(Ene& e, int32_t row) {
  const FldUnit* u = fld_enemy_row(row);
  return u && bind(e, task_at(u->thinkTask));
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
bool in_view(const Ene& e, const float* point) {
  const GuestAddress model = res_model(e.u->sceneRes);
  const GuestAddress matrix = model ? qz_h2g(mdlGetMatrix(qz_g2h(model))) : 0;
  return c().line_of_sight(matrix, point, e.p->viewAngle, e.p->sightRange) == 1;
}
bool within(const float* a, const float* b, float d) { return W_StParts_IsWithinDistance(a, b, d) != 0; }
bool mover_idle(const Ene& e) { return c().point_count(e.mover) == 0; }
bool alive(int32_t m) { return ene_route_calls().member_alive(m) != 0; }

// A route from where the enemy stands (its controller's cell and position) to the cell.
bool plan_to(const Ene& e, int32_t column, int32_t row) {
  float self[3];
  own_pos(e, self);
  return c().plan_route(e.row, c().ctl_xgrid(e.ctl), c().ctl_zgrid(e.ctl), self, column, row) != 0;
}
bool plan_to_point(const Ene& e, const float* p) { return plan_to(e, column_of(p), row_of_point(p)); }

// The next route cell's marker into the next point: false when the route is walked.
bool next_route_cell(EneThink* w) {
  if (w->queueLength <= 0) return false;
  --w->queueLength;
  // Mended: a route length past the 256 entries names no entry; the walk ends there.
  if (w->queueLength >= 256) {
    w->queueLength = 0;
    return false;
  }
  const EneRouteCell& cell = w->route[w->queueLength];
  c().cell_marker(w->nextPoint, cell.column, cell.row);
  return true;
}
// Hands the next point to the mover; true when accepted (it becomes the current point).
bool walk_next(const Ene& e) {
  c().set_turn_mode(e.mover, 0);
  if (!c().add_move(e.mover, e.w->nextPoint, e.p->pursuitSpeed)) return false;
  copy3(e.w->currentPoint, e.w->nextPoint);
  return true;
}

// The queue head becomes the cell to expand; the queue moves down one entry and its length is
// recounted as its non-zero entries.
void dequeue(EneThink* w) {
  const int32_t head = w->queue[0];
  const EneSearchNode& n = w->nodes[head >= 0 && head < kCells ? head : 0];
  w->candidateColumn = static_cast<int8_t>(n.column);
  w->candidateRow = static_cast<int8_t>(n.row);
  std::memmove(w->queue, w->queue + 1, sizeof(w->queue) - sizeof(w->queue[0]));
  w->queue[kCells - 1] = 0;
  int32_t length = 0;
  for (int32_t q : w->queue) length += q != 0;
  w->queueLength = length;
}

// ---- The strong kind ----

// No destination: the runner vanishes where it stands.
void vanish_here(const Ene& e) {
  c().clear(e.mover);
  c().cell_marker(e.w->nextPoint, c().ctl_xgrid(e.ctl), c().ctl_zgrid(e.ctl));
  e.w->pursuitState = kRunnerVanish;
}

void runner_choose(const Ene& e) {
  c().set_path_mode(e.mover, 0);
  if (FUN_004514a0(e.row)) {
    e.w->pursuitState = plan_to(e, e.w->goalColumn, e.w->goalRow) ? kRunnerNext : kRunnerVanish;
    return;
  }
  vanish_here(e);
}

void runner_vanish(const Ene& e) {
  if (!mover_idle(e)) return;
  e.w->pursuitState = kRunnerGone;
  if (present(e.u))
    for (int k = kSavedTarget; k <= kSavedSolo; ++k) e.u->savedThink[k] = 0;
  // The removal ends this unit and its think task: nothing of the work is touched after it.
  ene_route_calls().remove_with_effect(e.row);
}

// ---- The reaper ----

void engage(const Ene& e) {
  e.w->mode = kEneModeEngage;
  e.w->pursuitState = e.w->wanderState = e.w->engageState = 0;
  fld_word<uint8_t>(kEnePursuitFlags + static_cast<uint32_t>(e.row)) = 1;
  c().clear(e.mover);
  ene_think_calls().set_death_se_running(task_at(e.w->deathSeTask), 1);
}

// The switch check, then the replan check: true when one of them acted.
bool checks_acted(const Ene& e) { return FUN_004523c0(e.task, e.row) || FUN_00452a70(e.row, e.w->target); }

void reaper_target(const Ene& e) {
  for (int32_t m = 0; m < kPartyMembers; ++m)
    if (present(fld_party_row(m)) && alive(m)) e.w->target = static_cast<int8_t>(m);
  c().clear(e.mover);
  member_pos(e.w->target, e.w->reaperTargetPos);
  e.w->pursuitState = kReaperPlan;
}

void reaper_plan(const Ene& e) {
  EneThink* w = e.w;
  if (FUN_004523c0(e.task, e.row)) return;
  float t[3];
  // Mended: a target whose row has left the field is chosen anew.
  if (!member_pos(w->target, t)) {
    w->pursuitState = kReaperTarget;
    return;
  }
  if (in_refuge(t)) {
    c().clear(e.mover);
    copy3(w->reaperTargetPos, t);
    if (!plan_to_point(e, w->refugeOutside)) {
      w->pursuitState = kReaperTarget;
      return;
    }
    c().set_path_mode(e.mover, 0);
    w->pursuitState = kReaperNext;
    return;
  }
  if (plan_to_point(e, t)) {
    c().set_path_mode(e.mover, 0);
    w->pursuitState = kReaperNext;
    return;
  }
  if (c().add_move(e.mover, t, e.p->pursuitSpeed)) w->pursuitState = kReaperClose;
}

void reaper_walk(const Ene& e) {
  EneThink* w = e.w;
  if (checks_acted(e)) return;
  float t[3], self[3];
  if (!member_pos(w->target, t)) {  // Mended: no target on the field, choose again
    w->pursuitState = kReaperTarget;
    return;
  }
  own_pos(e, self);
  if (within(self, t, e.p->engageDistance) && in_view(e, t)) {
    engage(e);
    return;
  }
  if (same_cell(self, t)) {
    c().clear(e.mover);
    c().add_move(e.mover, t, e.p->pursuitSpeed);
    c().set_path_mode(e.mover, 0);
    w->pursuitState = kReaperClose;
    return;
  }
  if (walk_next(e)) w->pursuitState = kReaperNext;
}

void reaper_close(const Ene& e) {
  EneThink* w = e.w;
  if (checks_acted(e)) return;
  float t[3], self[3];
  if (!member_pos(w->target, t)) {  // Mended: no target on the field, choose again
    w->pursuitState = kReaperTarget;
    return;
  }
  own_pos(e, self);
  if (within(self, t, e.p->engageDistance)) {
    if (in_view(e, t))
      engage(e);
    else if (mover_idle(e))
      w->pursuitState = kReaperPlan;
    return;
  }
  if (!mover_idle(e)) return;
  if (same_cell(self, t)) {
    c().set_path_mode(e.mover, 0);
    c().add_move(e.mover, t, e.p->pursuitSpeed);
    return;
  }
  if (in_refuge(t)) {
    // Outside the refuge, facing in, in rounds of a few frames.
    c().add_turn(e.mover, w->refugeInside, kReaperWaitFrames);
    w->waitTask = g(ene_route_calls().create_wait_task(e.task, kReaperWaitFrames, 0));
    w->pursuitState = kReaperWait;
    return;
  }
  w->pursuitState = kReaperPlan;
}

}  // namespace

// ---- Routes ----

int32_t W_StParts_PlanEneRoute(int32_t row, int32_t startColumn, int32_t startRow, const float* start,
                               int32_t goalColumn, int32_t goalRow) {
  EneThink* w = work_of(row);
  if (!w) return 0;  // Mended: a row without a think task has nowhere to keep a search
  w->candidateColumn = static_cast<int8_t>(startColumn);
  w->candidateRow = static_cast<int8_t>(startRow);
  w->startColumn = static_cast<int8_t>(startColumn);
  w->startRow = static_cast<int8_t>(startRow);
  if (start) copy3(w->currentPoint, start);
  std::memset(w->nodes, 0, sizeof w->nodes);
  std::memset(w->queue, 0, sizeof w->queue);
  w->queueLength = 0;
  w->goalColumn = static_cast<int8_t>(goalColumn);
  w->goalRow = static_cast<int8_t>(goalRow);
  if (startColumn == goalColumn && startRow == goalRow) return 0;
  int32_t result;
  do {
    result = W_StParts_ExpandEnePathSearch(row);
    dequeue(w);
  } while (result == 0);
  if (result != 2) return 0;
  FUN_00453d90(row);
  return 1;
}

int32_t W_StParts_ExpandEnePathSearch(int32_t row) {
  EneThink* w = work_of(row);
  if (!w) return 1;
  const int32_t column = w->candidateColumn, cellRow = w->candidateRow;
  if (column == 0 && cellRow == 0) {
    w->status = kEneSearchFromOrigin;
    return 1;
  }
  const uint8_t open = passages(column, cellRow);
  for (const Passage& p : {kNorth, kWest, kEast, kSouth}) {
    if (!(open & p.bit)) continue;
    const int32_t nc = column + p.dc, nr = cellRow + p.dr;
    if (!on_grid(nc, nr)) continue;  // Mended: a passage off the grid leads to no cell
    float centre[3] = {static_cast<float>(nc) * kCell, 0.0f, static_cast<float>(nr) * kCell};
    if (!FUN_00454400(centre, row)) continue;
    EneSearchNode& node = w->nodes[index_of(nc, nr)];
    if (node.column != 0 || node.row != 0) continue;
    // Mended: a full queue takes no more cells (the entry would lie past its 256 slots).
    if (w->queueLength < 0 || w->queueLength >= kCells) continue;
    node = {static_cast<int16_t>(nc), static_cast<int16_t>(nr), static_cast<int16_t>(column),
            static_cast<int16_t>(cellRow)};
    w->queue[w->queueLength++] = index_of(nc, nr);
    if (nc == w->goalColumn && nr == w->goalRow) return 2;
  }
  return 0;
}

void FUN_00453d90(int32_t row) {
  EneThink* w = work_of(row);
  if (!w) return;
  std::memset(w->route, 0, sizeof w->route);
  w->queueLength = 0;
  w->route[0] = {w->goalColumn, w->goalRow};
  for (int k = 0; k < kEneRouteMax; ++k) {
    const EneRouteCell entry = w->route[w->queueLength];
    // Mended: an entry off the grid has no node; the route ends with it.
    if (!on_grid(entry.column, entry.row)) {
      ++w->queueLength;
      break;
    }
    const EneSearchNode& node = w->nodes[index_of(entry.column, entry.row)];
    ++w->queueLength;
    if (node.parentColumn == w->startColumn && node.parentRow == w->startRow) break;
    w->route[w->queueLength] = {node.parentColumn, node.parentRow};
  }
}
QZ_NATIVE(0x453D90, FUN_00453d90, "vi");

// ---- The strong kind ----

void W_StParts_UpdateEneRunnerSteps(KwlnTask* task) {
  Ene e;
  if (!bind(e, task)) return;
  switch (e.w->pursuitState) {
    case kRunnerChoose: runner_choose(e); return;
    case kRunnerNext: e.w->pursuitState = next_route_cell(e.w) ? kRunnerWalk : kRunnerVanish; return;
    case kRunnerWalk:
      if (walk_next(e)) e.w->pursuitState = kRunnerNext;
      return;
    case kRunnerVanish: runner_vanish(e); return;
    case kRunnerResume: FUN_00451d70(task); return;
    default: return;  // 16: the unit is gone
  }
}

int32_t FUN_004514a0(int32_t row) {
  Ene e;
  if (!bind_row(e, row)) return 0;
  EneThink* w = e.w;
  float self[3], target[3];
  own_pos(e, self);
  // Mended: with its target off the field the runner has no one to flee from and no destination.
  if (!member_pos(w->target, target)) return 0;
  const int32_t tc = column_of(target), tr = row_of_point(target);
  int32_t sc = column_of(self), sr = row_of_point(self);
  if (sc == tc && sr == tr) {
    // Out of the shared cell by the passage whose neighbour lies farthest from the target.
    bool found = false;
    float best = 0.0f;
    int32_t bc = 0, br = 0;
    const uint8_t open = passages(sc, sr);
    for (const Passage& p : {kNorth, kWest, kEast, kSouth}) {
      if (!(open & p.bit)) continue;
      const int32_t nc = sc + p.dc, nr = sr + p.dr;
      if (!on_grid(nc, nr)) continue;  // Mended: a passage off the grid leads to no cell
      const float centre[3] = {static_cast<float>(nc) * kCell, 0.0f, static_cast<float>(nr) * kCell};
      const float d = W_StParts_GetDistance(centre, target);
      if (!found || d > best) {
        found = true;
        best = d;
        bc = nc;
        br = nr;
      }
    }
    if (!found) return 0;
    sc = bc;
    sr = br;
  }
  // The flood: ring after ring of new cells, never through the target's cell.
  const int32_t rings = qzpc_ee_ftoi(qzpc_ee_div(e.p->territoryRadius * 3.0f, kCell));
  bool visited[kCells] = {};
  int32_t frontier[kCells], next[kCells];
  int32_t count = 1;
  frontier[0] = index_of(sc, sr);
  visited[frontier[0]] = true;
  for (int32_t ring = 0; ring < (rings > 1 ? rings : 1); ++ring) {
    int32_t n = 0;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t fc = frontier[k] % kFldDungeonGridSide, fr = frontier[k] / kFldDungeonGridSide;
      const uint8_t open = passages(fc, fr);
      for (const Passage& p : {kNorth, kEast, kWest, kSouth}) {
        if (!(open & p.bit)) continue;
        const int32_t nc = fc + p.dc, nr = fr + p.dr;
        if (!on_grid(nc, nr) || (nc == tc && nr == tr)) continue;
        const int32_t i = index_of(nc, nr);
        if (visited[i]) continue;
        visited[i] = true;
        next[n++] = i;
      }
    }
    if (n == 0) break;
    std::memcpy(frontier, next, sizeof(int32_t) * static_cast<size_t>(n));
    count = n;
  }
  const int32_t dc = frontier[0] % kFldDungeonGridSide, dr = frontier[0] / kFldDungeonGridSide;
  if (dc == sc && dr == sr) return 0;
  w->goalColumn = static_cast<int8_t>(dc);
  w->goalRow = static_cast<int8_t>(dr);
  return 1;
}
QZ_NATIVE(0x4514A0, FUN_004514a0, "ii");

void FUN_00451d70(KwlnTask* task) {
  Ene e;
  if (!bind(e, task)) return;
  if (e.w->goalColumn != 0 || e.w->goalRow != 0) {
    e.w->pursuitState = plan_to(e, e.w->goalColumn, e.w->goalRow) ? kRunnerNext : kRunnerVanish;
    return;
  }
  if (FUN_004514a0(e.row)) return;  // the next frame plans to it
  vanish_here(e);
}
QZ_NATIVE(0x451D70, FUN_00451d70, "vp");

// ---- The reaper ----

void W_StParts_UpdateReaperSteps(KwlnTask* task) {
  Ene e;
  if (!bind(e, task)) return;
  EneThink* w = e.w;
  switch (w->pursuitState) {
    case kReaperTarget:
      reaper_target(e);
      reaper_plan(e);
      return;
    case kReaperPlan: reaper_plan(e); return;
    case kReaperNext:
      if (checks_acted(e)) return;
      w->pursuitState = next_route_cell(w) ? kReaperWalk : kReaperClose;
      return;
    case kReaperWalk: reaper_walk(e); return;
    case kReaperClose: reaper_close(e); return;
    case kReaperWait:
      if (!kwlnTaskExists(task_at(w->waitTask))) w->pursuitState = kReaperPlan;
      return;
    default: return;
  }
}

int32_t FUN_004523c0(KwlnTask* task, int32_t) {
  Ene e;
  if (!bind(e, task)) return 0;
  EneThink* w = e.w;
  float self[3], t[3];
  own_pos(e, self);
  const bool targetNear = member_pos(w->target, t) && within(self, t, e.p->sightRange);
  for (int32_t i = 0; i < kPartyMembers; ++i) {
    if (i == w->target || !alive(i)) continue;
    float pos[3];
    if (!member_pos(i, pos)) continue;
    if (!within(self, pos, e.p->sightRange) || !in_view(e, pos) || targetNear) continue;
    if (in_refuge(pos)) {
      if (plan_to_point(e, w->refugeOutside)) {
        c().set_path_mode(e.mover, 0);
        w->pursuitState = kReaperNext;
      }
      continue;
    }
    c().clear(e.mover);
    plan_to_point(e, pos);
    c().set_path_mode(e.mover, 0);
    w->target = static_cast<int8_t>(i);
    w->pursuitState = kReaperNext;
    return 1;
  }
  return 0;
}
QZ_NATIVE(0x4523C0, FUN_004523c0, "ipi");

int32_t FUN_00452a70(int32_t row, int32_t member) {
  Ene e;
  if (!bind_row(e, row)) return 0;
  EneThink* w = e.w;
  float t[3];
  if (!member_pos(member, t)) return 0;  // Mended: a member off the field has not moved
  if (W_StParts_GetDistance(t, w->reaperTargetPos) < kReaperReplanDistance) return 0;
  c().clear(e.mover);
  copy3(w->reaperTargetPos, t);
  if (in_refuge(t)) {
    if (!plan_to_point(e, w->refugeOutside)) return 1;
    c().set_path_mode(e.mover, 0);
  } else {
    plan_to_point(e, t);
  }
  w->pursuitState = kReaperNext;
  return 1;
}
QZ_NATIVE(0x452A70, FUN_00452a70, "iii");

void W_StParts_FindReaperSpawnPos(float* out) {
  float hero[3] = {0.0f, 0.0f, 0.0f};
  // Mended: without the hero on the field the spawn search has no centre; the origin is used.
  member_pos(0, hero);
  const int32_t hc = column_of(hero), hr = row_of_point(hero);
  int32_t best = 0, bc = 0, br = 0;
  auto consider = [&](int32_t column, int32_t row, int32_t score) {
    if (!on_grid(column, row)) return;
    const FldDungeonCell* cell = fld_dungeon_cell(column, row);
    if (!cell || cell->type != 1 || cell->kind == kRefugeKind || score < best) return;
    best = score;
    bc = column;
    br = row;
  };
  for (int32_t m = 0; m < kFldDungeonGridSide; ++m) {
    for (int32_t i = 0; i < kFldDungeonGridSide; ++i) {
      consider(hc + m, hr + i, m + i);
      consider(hc - m, hr - i, m + i);
    }
  }
  if (best > 0) {
    out[0] = static_cast<float>(bc) * kCell;
    out[1] = 0.0f;
    out[2] = static_cast<float>(br) * kCell;
  } else {
    copy3(out, hero);
  }
}
