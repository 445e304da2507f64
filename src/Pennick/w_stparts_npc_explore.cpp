// The explore mode of the follower think task and the grid route search: wall-following over the
// dungeon grid with visit counts, the walk to treasure and its pickup, and the breadth-first
// search that the follow mode walks back to the hero on.
#include "Pennick/w_stparts_npc_explore.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_mover.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat_record.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_npc_follow.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr float kCell = 800.0f;
constexpr float kWalkSpeed = 25.6f;
constexpr float kTreasureStandOff = 200.0f;
constexpr int32_t kWaitFrames = 60;
constexpr uint32_t kWaitChance = 9;  // a wait when the random number modulo 100 is at most this
constexpr int32_t kSameRoomSteps = 9;
constexpr uint8_t kHallWidth = 2;
constexpr uint8_t kKindJunction = 1, kKindCrossing = 3;
constexpr int32_t kFirstUsableItem = 4000;
constexpr int32_t kStackMax = 99;
constexpr int kPairs = 20;
constexpr int kCollectedEntries = 20;
constexpr int32_t kCollectedOwner = 256;
constexpr int kGrid = kFldDungeonGridSide;
constexpr int kNodes = kGrid * kGrid;
constexpr int kPathMax = 100;
constexpr uint8_t kRouteRanDry = 32;
// The object record's words: the entry (its item: u16 id at +2, u8 count at +6, u8 shown value at
// +7), the position, and the equipment record after the entry.
constexpr uint32_t kObjPosition = 268;
constexpr uint32_t kEntryItemId = 2, kEntryCount = 6, kEntryShown = 7;

enum : uint8_t { kNorth = 1, kWest = 2, kSouth = 3, kEast = 4 };

const NpcExploreCalls& c() { return npc_explore_calls(); }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress res_model(GuestAddress res) { return res ? qz_guest_read32(res + scene_res::kModelCharNpc) : 0; }
KwlnTask* res_ctl(GuestAddress res) { return res ? task_at(qz_guest_read32(res + scene_res::kCharCtlTask)) : nullptr; }
KwlnTask* mover_of(const NpcThink* w) { return w->row ? task_at(qz_guest_ptr<FldUnit>(w->row)->moverTask) : nullptr; }

void copy3(float* to, const float* from) { std::memcpy(to, from, 3 * sizeof(float)); }

// The sides bit and the cell step of a direction 1 to 4.
uint8_t side_bit(int32_t d) { return static_cast<uint8_t>(1u << (d - 1)); }
int32_t step_x(int32_t d) { return d == kWest ? -1 : d == kEast ? 1 : 0; }
int32_t step_z(int32_t d) { return d == kNorth ? -1 : d == kSouth ? 1 : 0; }

bool in_grid(int32_t x, int32_t z) { return x >= 0 && x < kGrid && z >= 0 && z < kGrid; }
int index_of(int32_t x, int32_t z) { return z * kGrid + x; }

const FldDungeonCell* current_cell(const NpcThink* w) { return fld_dungeon_cell(w->currentCell[0], w->currentCell[1]); }
bool open(const NpcThink* w, int32_t d) {
  const FldDungeonCell* cell = current_cell(w);
  return cell && (cell->sides & side_bit(d)) != 0;
}

// The neighbour of the current cell in direction d; false outside the grid.
// Mend: an open side on the grid's edge leads nowhere; it is not taken (its count would lie in the
// next row's cells or outside the counts).
bool neighbour(const NpcThink* w, int32_t d, int32_t* x, int32_t* z) {
  *x = w->currentCell[0] + step_x(d);
  *z = w->currentCell[1] + step_z(d);
  return in_grid(*x, *z);
}

// The visit count of a cell in the grid (0 outside it).
uint8_t visits(const NpcThink* w, int32_t x, int32_t z) { return in_grid(x, z) ? w->visits[index_of(x, z)] : 0; }
void count_visit(NpcThink* w, int32_t x, int32_t z) {
  if (in_grid(x, z)) ++w->visits[index_of(x, z)];
}

// The orders of the four rules by heading (north, west, south, east).
constexpr uint8_t kOrders[4][4][4] = {
    {{kWest, kNorth, kEast, kSouth}, {kSouth, kWest, kNorth, kEast}, {kEast, kSouth, kWest, kNorth},
     {kNorth, kEast, kSouth, kWest}},
    {{kEast, kNorth, kWest, kSouth}, {kNorth, kWest, kSouth, kEast}, {kWest, kSouth, kEast, kNorth},
     {kSouth, kEast, kNorth, kWest}},
    {{kNorth, kEast, kWest, kSouth}, {kWest, kNorth, kSouth, kEast}, {kSouth, kWest, kEast, kNorth},
     {kEast, kSouth, kNorth, kWest}},
    {{kNorth, kWest, kEast, kSouth}, {kWest, kSouth, kNorth, kEast}, {kSouth, kEast, kWest, kNorth},
     {kEast, kNorth, kSouth, kWest}},
};

int32_t pick(KwlnTask* task, int rule, void (*same_room)(KwlnTask*)) {
  NpcThink* w = npc_think(task);
  if (!w || w->heading < 1 || w->heading > 4) return 0;
  for (uint8_t d : kOrders[rule][w->heading - 1]) {
    if (!open(w, d)) continue;
    w->nextCell[0] = static_cast<int8_t>(w->nextCell[0] + step_x(d));
    w->nextCell[1] = static_cast<int8_t>(w->nextCell[1] + step_z(d));
    same_room(task);
    return d;
  }
  return 0;
}

// The same-room counter: rule `a` and rule `a` + 1 swap after nine steps within one hall.
void same_room(KwlnTask* task, uint8_t a) {
  NpcThink* w = npc_think(task);
  if (!w) return;
  const FldDungeonCell* here = current_cell(w);
  if (!here || here->width != kHallWidth) return;
  const FldDungeonCell* next = fld_dungeon_cell(w->nextCell[0], w->nextCell[1]);
  // Mend: a next cell outside the grid has no kind; it counts as a different one.
  if (!next || next->kind != here->kind) {
    w->queueLength = 0;
    return;
  }
  // Choice: the counter switches once it has reached nine, so a larger count left by a route
  // search switches at the first step.
  if (++w->queueLength >= kSameRoomSteps) {
    w->rule = w->rule == a ? static_cast<uint8_t>(a + 1) : a;
    w->queueLength = 0;
  }
}

int32_t run_pick(KwlnTask* task, uint8_t rule) {
  switch (rule) {
    case 0: return W_Misc_PickFollowerDirectionLeftHand(task);
    case 1: return W_Misc_PickFollowerDirectionRightHand(task);
    case 2: return W_Misc_PickFollowerDirectionStraightThenRight(task);
    case 3: return FUN_00432bb0(task);
    default: return 0;
  }
}

// ---- The per-member view ----
struct Follower {
  KwlnTask* task;
  NpcThink* w;
  FldUnit* row;
  KwlnTask* mover;
  KwlnTask* ctl;
  GuestAddress model;

  bool add(const float* p) const { return Q_FldFrame_AddMovePoint(mover, p, kWalkSpeed) != 0; }
  int32_t points() const { return Q_FldFrame_GetMovePointCount(mover); }
};

uint8_t order() { return fld_word<uint8_t>(kFollowerOrder); }

// Back to following while gathered or to a fresh walk while dispersed.
void back_to_order(NpcThink* w) {
  const bool dispersed = order() == 1;
  FUN_0043c7a0(w->member, dispersed ? kNpcExplore : kNpcFollow);
  w->returnMode = dispersed ? 1 : 0;
}

void leave_treasure(NpcThink* w) {
  back_to_order(w);
  w->treasureInSight = 0;
}

uint8_t& collected_flag(int32_t member) {
  return fld_word<uint8_t>(kMemberCollectedItems + 4u * static_cast<uint32_t>(member - 1));
}

// ---- The checks ahead of the states ----

void revive_check(const Follower& f) {
  NpcThink* w = f.w;
  const int32_t m = w->member;
  const int32_t fallen = c().fallen_member_near(m);
  if (fallen == 0 || FUN_0043c910(fallen) != 0) return;
  int32_t reviver = c().daruroruru_user(fallen);
  if (reviver == 0) reviver = c().dozudi_user(fallen);
  if (reviver != m) return;
  w->actionTarget = static_cast<int16_t>(fallen);
  w->reviveRequested = 1;
  w->reviveState = 0;
}

// ---- The states ----

void start(const Follower& f) {
  NpcThink* w = f.w;
  Q_FldFrame_SetMovePathMode(f.mover, 1);
  const int32_t x = Q_FldFrame_CtlGetXGrid(f.ctl), z = Q_FldFrame_CtlGetZGrid(f.ctl);
  w->currentCell[0] = w->nextCell[0] = static_cast<int8_t>(x);
  w->currentCell[1] = w->nextCell[1] = static_cast<int8_t>(z);
  w->current[0] = static_cast<float>(x) * kCell;
  w->current[2] = static_cast<float>(z) * kCell;
  Q_FldFrame_ClearMovePoints(f.mover);
  w->rule = static_cast<uint8_t>(w->member - 1);
  w->heading = kNorth;
  w->exploreState = kExploreChoose;
}

void wait_for_mover(const Follower& f) {
  if (f.points() == 0) f.w->exploreState = kExploreStart;
}

void choose(const Follower& f) {
  NpcThink* w = f.w;
  int32_t d = run_pick(f.task, w->rule);
  w->direction = w->heading = static_cast<uint8_t>(d);
  if (static_cast<int8_t>(visits(w, w->nextCell[0], w->nextCell[1])) > 0) {
    const int32_t fresh = W_Misc_FindFollowerUnvisitedDirection(f.task);
    if (fresh != 0) {
      d = fresh;
      w->direction = w->heading = static_cast<uint8_t>(d);
      w->rule ^= 1;
    }
  }
  if (d == 0) {
    Q_FldFrame_SetMovePathMode(f.mover, 0);
    Q_FldFrame_ClearMovePoints(f.mover);
    float hall[3];
    FUN_00437e80(hall, w->member);
    if (f.add(hall)) {
      w->exploreState = kExploreWait;
      wait_for_mover(f);
      return;
    }
  }
  w->exploreState = kExploreTarget;
}

void target(const Follower& f) {
  NpcThink* w = f.w;
  c().cell_marker(w->last, smapWorldToColumn(w->current), smapWorldToRow(w->current));
  float p[3];
  copy3(p, w->current);
  if (w->direction >= kNorth && w->direction <= kEast) {
    p[0] = qzpc_ee_add(p[0], static_cast<float>(step_x(w->direction)) * kCell);
    p[2] = qzpc_ee_add(p[2], static_cast<float>(step_z(w->direction)) * kCell);
  }
  c().cell_marker(w->next, smapWorldToColumn(p), smapWorldToRow(p));
  w->exploreState = kExploreWalk;
}

void walk(const Follower& f) {
  NpcThink* w = f.w;
  if (!f.add(w->next)) return;
  if (c().random() % 100u <= kWaitChance && Q_FldFrame_AddWaitPoint(f.mover, kWaitFrames) == 0) return;
  copy3(w->current, w->next);
  w->exploreState = FUN_00431880(f.task) ? kExploreLeastVisited : kExploreChoose;
  FUN_004334d0(f.task);
  w->stepScratch = 0;
}

void to_treasure(const Follower& f) {
  NpcThink* w = f.w;
  const EneThinkParams* sight = ene_think_params(0);
  // Mend: with no field enemy table installed there is no sight range; no treasure is found.
  w->treasure = sight ? c().find_object(w->row, sight->sightRange) : 0;
  if (!w->treasure) {
    leave_treasure(w);
    return;
  }
  Q_FldFrame_ClearMovePoints(f.mover);
  Q_FldFrame_SetMovePathMode(f.mover, 0);
  float own[3] = {0.0f, 0.0f, 0.0f};
  if (f.model) copy3(own, &mdlGetMatrix(qz_g2h(f.model))->pos.x);
  const float* o = qz_guest_ptr<float>(w->treasure + kObjPosition);
  SgV3d u{qzpc_ee_sub(own[0], o[0]), qzpc_ee_sub(own[1], o[1]), qzpc_ee_sub(own[2], o[2])};
  qzsg_SgV3dNormalize(&u, &u);
  const float p[3] = {qzpc_ee_add(o[0], kTreasureStandOff * u.x), qzpc_ee_add(o[1], kTreasureStandOff * u.y),
                      qzpc_ee_add(o[2], kTreasureStandOff * u.z)};
  f.add(p);
  w->exploreState = kExploreOpen;
}

// Stores an item id of 4000 or more in the member's collected pairs: onto its stack (at most 99),
// else into the first pair holding nothing; lost when there is neither.
// False when every pair is taken by other items (the item is lost).
bool store_stack(int32_t owner, int32_t id, int32_t count) {
  for (int k = 0; k < kPairs; ++k) {
    if (c().pair_id(owner, k) != id) continue;
    int32_t n = c().pair_value(owner, k) + count;
    if (n > kStackMax) n = kStackMax;
    c().set_pair_value(owner, k, n);
    return true;
  }
  for (int k = 0; k < kPairs; ++k) {
    if (c().pair_value(owner, k) > 0) continue;
    c().set_pair_id(owner, k, id);
    c().set_pair_value(owner, k, count);
    return true;
  }
  return false;
}

// Addition: an item lost to a full collected store is said once, the outcome unchanged.
void report_lost(int32_t owner, int32_t id, const char* store) {
  std::fprintf(stderr, "qzpc: follower treasure: no room in the collected %s of owner %d; item %d is lost\n", store,
               owner, id);
}

void take_item(const Follower& f) {
  NpcThink* w = f.w;
  FldObject* object = qz_guest_ptr<FldObject>(w->treasure);
  c().report_open_box(w->member);
  w->treasureTask = 0;
  KwlnTask* opener = c().create_treasure_task(w->treasure);
  w->treasureTask = opener ? qz_h2g(opener) : 0;
  // Mend: an object without an item entry has nothing to store or show.
  int32_t id = 0, count = 0, shown = 0;
  if (object->entry) {
    id = *qz_guest_ptr<uint16_t>(object->entry + kEntryItemId);
    count = *qz_guest_ptr<uint8_t>(object->entry + kEntryCount);
    shown = *qz_guest_ptr<uint8_t>(object->entry + kEntryShown);
  }
  const int32_t owner = kCollectedOwner + f.row->charId;
  const bool inRange = w->member >= 1 && w->member <= 3;
  if (object->entry && id != kExploreUnstoredItem) {
    if (inRange) collected_flag(w->member) = 1;
    if (id >= kFirstUsableItem) {
      if (!store_stack(owner, id, count)) report_lost(owner, id, "items");
    } else {
      const int32_t index = c().count_equipments(owner);
      // Mend: a full collected store takes no more equipment (the index would lie past its 20 entries).
      if (index < kCollectedEntries)
        c().set_equipment(owner, index, reinterpret_cast<const DatEquipEntry*>(object->item));
      else
        report_lost(owner, id, "equipment");
    }
  }
  f.row->pickedItem[0] = static_cast<uint16_t>(id);
  f.row->pickedItem[1] = static_cast<uint16_t>(shown);
  object->scriptStarted = 1;
  w->exploreState = kExploreAfter;
  w->treasureInSight = 0;
}

void open_treasure(const Follower& f) {
  NpcThink* w = f.w;
  if (f.points() != 0) return;
  const FldObject* object = w->treasure ? qz_guest_ptr<FldObject>(w->treasure) : nullptr;
  if (!object || object->inUse == 0 || object->scriptStarted == 1) {
    leave_treasure(w);
    return;
  }
  take_item(f);
}

void after_treasure(const Follower& f) {
  NpcThink* w = f.w;
  if (kwlnTaskExists(task_at(w->treasureTask))) return;
  back_to_order(w);
  w->treasureTask = 0;
}

}  // namespace

// ---- The mode ----

void W_Misc_UpdateFollowerExploreMode(KwlnTask* task) {
  NpcThink* w = npc_think(task);
  if (!w || !w->row) return;
  FldUnit* row = qz_guest_ptr<FldUnit>(w->row);
  const Follower f{task, w, row, task_at(row->moverTask), res_ctl(w->ownRes), res_model(w->ownRes)};
  if (c().sees_foe(0, w->member)) {
    FUN_0043c7a0(w->member, kNpcSolo);
    return;
  }
  c().chest_sight(w->member);
  if (c().bad_status(row->charId) != 0) c().cure_self(task, w->member);
  revive_check(f);
  switch (w->exploreState) {
    case kExploreStart:
      start(f);
      choose(f);
      if (w->exploreState == kExploreTarget) target(f);
      break;
    case kExploreChoose:
      choose(f);
      if (w->exploreState == kExploreTarget) target(f);
      break;
    case kExploreTarget: target(f); break;
    case kExploreWalk: walk(f); break;
    case kExploreLeastVisited:
      w->direction = static_cast<uint8_t>(FUN_004339d0(task));
      w->exploreState = kExploreTarget;
      break;
    case kExploreWait: wait_for_mover(f); break;
    case kExploreToTreasure: to_treasure(f); break;
    case kExploreOpen: open_treasure(f); break;
    case kExploreAfter: after_treasure(f); break;
    default: break;
  }
}

// ---- Picks and counters ----

int32_t W_Misc_PickFollowerDirectionLeftHand(KwlnTask* task) { return pick(task, 0, FUN_004332f0); }
int32_t W_Misc_PickFollowerDirectionRightHand(KwlnTask* task) { return pick(task, 1, FUN_004332f0); }
int32_t W_Misc_PickFollowerDirectionStraightThenRight(KwlnTask* task) { return pick(task, 2, FUN_004333d0); }
int32_t FUN_00432bb0(KwlnTask* task) { return pick(task, 3, FUN_004333d0); }
QZ_NATIVE(0x432BB0, FUN_00432bb0, "ip");

void FUN_004332f0(KwlnTask* task) { same_room(task, 0); }
QZ_NATIVE(0x4332F0, FUN_004332f0, "vp");
void FUN_004333d0(KwlnTask* task) { same_room(task, 2); }
QZ_NATIVE(0x4333D0, FUN_004333d0, "vp");

int32_t W_Misc_FindFollowerUnvisitedDirection(KwlnTask* task) {
  const NpcThink* w = npc_think(task);
  if (!w) return 0;
  for (uint8_t d : {kEast, kWest, kNorth, kSouth}) {
    int32_t x, z;
    if (open(w, d) && neighbour(w, d, &x, &z) && visits(w, x, z) == 0) return d;
  }
  return 0;
}

int32_t FUN_004339d0(KwlnTask* task) {
  NpcThink* w = npc_think(task);
  if (!w) return 0;
  uint8_t limit = visits(w, w->currentCell[0], w->currentCell[1]);
  int32_t answer = 0;
  for (uint8_t d : {kNorth, kWest, kEast, kSouth}) {
    int32_t x, z;
    if (!open(w, d) || !neighbour(w, d, &x, &z) || visits(w, x, z) > limit) continue;
    answer = d;
    limit = visits(w, x, z);
  }
  if (answer != 0) w->heading = static_cast<uint8_t>(answer);
  return answer;
}
QZ_NATIVE(0x4339D0, FUN_004339d0, "ip");

int32_t FUN_00431880(KwlnTask* task) {
  NpcThink* w = npc_think(task);
  if (!w) return 0;
  const int32_t x = smapWorldToColumn(w->current), z = smapWorldToRow(w->current);
  w->currentCell[0] = w->nextCell[0] = static_cast<int8_t>(x);
  w->currentCell[1] = w->nextCell[1] = static_cast<int8_t>(z);
  const FldDungeonCell* cell = fld_dungeon_cell(x, z);
  // Mend: a point outside the grid has no cell to count.
  if (!cell) return 0;
  count_visit(w, x, z);
  const uint32_t n = w->visits[index_of(x, z)];
  const uint32_t crossingEvery = w->member == 2 ? 3 : 5, junctionEvery = w->member == 2 ? 4 : 9;
  return (n % crossingEvery == 0 && cell->kind == kKindCrossing) || (n % junctionEvery == 0 && cell->kind == kKindJunction)
             ? 1
             : 0;
}
QZ_NATIVE(0x431880, FUN_00431880, "ip");

void FUN_004334d0(KwlnTask* task) {
  NpcThink* w = npc_think(task);
  if (!w) return;
  const int32_t x = w->currentCell[0], z = w->currentCell[1];
  const FldDungeonCell* here = fld_dungeon_cell(x, z);
  if (!here || here->width != kHallWidth) return;
  auto is_origin = [](int32_t cx, int32_t cz) {
    const FldDungeonCell* cell = fld_dungeon_cell(cx, cz);
    return cell && cell->origin == 1 && cell->width == kHallWidth;
  };
  int32_t dx, dz;
  if (here->origin == 1) {
    dx = 1, dz = 1;
  } else if (is_origin(x, z - 1)) {
    dx = 1, dz = -1;
  } else if (is_origin(x - 1, z)) {
    dx = -1, dz = 1;
  } else if (is_origin(x - 1, z - 1)) {
    dx = -1, dz = -1;
  } else {
    return;
  }
  count_visit(w, x + dx, z);
  count_visit(w, x, z + dz);
  count_visit(w, x + dx, z + dz);
}
QZ_NATIVE(0x4334D0, FUN_004334d0, "vp");

// ---- The route search ----

int32_t W_Misc_ExpandFollowerPathSearch(KwlnTask* task) {
  NpcThink* w = npc_think(task);
  if (!w) return 1;
  const int32_t x = w->nextCell[0], z = w->nextCell[1];
  if (x == 0 && z == 0) {
    w->routeOutOfCells = kRouteRanDry;
    return 1;
  }
  const FldDungeonCell* cell = fld_dungeon_cell(x, z);
  // Mend: a cell outside the grid has no sides; nothing is reached from it.
  if (!cell) return 0;
  for (uint8_t d : {kNorth, kWest, kEast, kSouth}) {
    const int32_t nx = x + step_x(d), nz = z + step_z(d);
    if ((cell->sides & side_bit(d)) == 0 || !in_grid(nx, nz)) continue;
    int16_t* node = w->nodes[index_of(nx, nz)];
    if (node[0] != 0 || node[1] != 0) continue;
    node[0] = static_cast<int16_t>(nx);
    node[1] = static_cast<int16_t>(nz);
    node[2] = static_cast<int16_t>(x);
    node[3] = static_cast<int16_t>(z);
    // Mend: a full queue takes no more cells (the original would write past its 256 entries).
    if (w->queueLength >= 0 && w->queueLength < kNodes) w->queue[w->queueLength++] = index_of(nx, nz);
    if (nx == w->goalCell[0] && nz == w->goalCell[1]) return 2;
  }
  return 0;
}

int32_t W_Misc_PlanFollowerRoute(KwlnTask* task, int32_t startColumn, int32_t startRow, const float* point,
                                 int32_t goalColumn, int32_t goalRow) {
  NpcThink* w = npc_think(task);
  if (!w) return 0;
  w->currentCell[0] = w->nextCell[0] = static_cast<int8_t>(startColumn);
  w->currentCell[1] = w->nextCell[1] = static_cast<int8_t>(startRow);
  w->current[0] = point[0];
  w->current[2] = point[2];
  copy3(w->last, point);
  KwlnTask* mover = mover_of(w);
  Q_FldFrame_ClearMovePoints(mover);
  Q_FldFrame_SetMovePathMode(mover, 0);
  std::memset(w->nodes, 0, sizeof w->nodes);
  std::memset(w->queue, 0, sizeof w->queue);
  w->queueLength = 0;
  w->startCell[0] = static_cast<int8_t>(startColumn);
  w->startCell[1] = static_cast<int8_t>(startRow);
  w->goalCell[0] = static_cast<int8_t>(goalColumn);
  w->goalCell[1] = static_cast<int8_t>(goalRow);
  for (;;) {
    const int32_t r = W_Misc_ExpandFollowerPathSearch(task);
    if (r == 1) return 0;
    if (r == 2) break;
    const int32_t taken = w->queue[0];
    std::memmove(w->queue, w->queue + 1, (kNodes - 1) * sizeof w->queue[0]);
    w->queue[kNodes - 1] = 0;
    int32_t n = 0;
    for (int32_t e : w->queue) n += e != 0;
    w->queueLength = n;
    // Mend: a queue entry outside the grid's cells ends the search as a dry queue would.
    const int16_t* node = taken >= 0 && taken < kNodes ? w->nodes[taken] : w->nodes[0];
    w->nextCell[0] = static_cast<int8_t>(node[0]);
    w->nextCell[1] = static_cast<int8_t>(node[1]);
  }
  w->path[0][0] = static_cast<int16_t>(goalColumn);
  w->path[0][1] = static_cast<int16_t>(goalRow);
  int32_t length = 1;
  while (length < kPathMax) {
    const int16_t* last = w->path[length - 1];
    if (!in_grid(last[0], last[1])) break;  // Mend: an entry outside the grid has no node.
    const int16_t* node = w->nodes[index_of(last[0], last[1])];
    if (node[2] == w->startCell[0] && node[3] == w->startCell[1]) break;
    w->path[length][0] = node[2];
    w->path[length][1] = node[3];
    ++length;
  }
  w->queueLength = length;
  return 1;
}
