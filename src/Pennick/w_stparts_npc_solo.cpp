// The follower's solo battle: pick a foe, walk up to it, start or join a skirmish, wait for its
// end, report and go back to work; the engage entry an enemy uses; the sight tests of the follow
// and explore modes; the treasure free task.
#include "Pennick/w_stparts_npc_solo.h"

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_mover.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_npc_explore.h"
#include "Pennick/w_stparts_npc_report.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kTreasureTaskName = "treasure free proc";
constexpr uint32_t kTreasureTaskPriority = 10;
constexpr uint32_t kObjPosition = 268;     // the object marker's position in the record
constexpr uint32_t kResAnimatedFlag = 0x02;  // scene resource flags: the model animates
constexpr int32_t kOpenAnimEntry = 1;
constexpr int kSuppressReport = 3;  // savedThink byte 411: the follower was fighting when saved

const NpcSoloCalls& c() { return npc_solo_calls(); }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(const_cast<void*>(p)) : 0; }
bool present(const FldUnit* row) { return row && row->genus && row->sceneRes; }

// The position of a row's model (0, 0, 0 without one).
void model_pos(float* out, GuestAddress model) {
  out[0] = out[1] = out[2] = 0.0f;
  if (!model) return;
  const SgV3d& p = mdlGetMatrix(qz_g2h(model))->pos;
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

// The follower's sight (the kind-0 think parameters); null while no enemy table is installed.
const EneThinkParams* sight() { return ene_think_params(0); }

// The enemy row index of an enemy row address, -1 for anything else.
int32_t enemy_index(GuestAddress row) {
  if (row < kFldEnemyRows) return -1;
  const uint32_t off = row - kFldEnemyRows;
  if (off % kFldUnitRowSize != 0 || off / kFldUnitRowSize >= static_cast<uint32_t>(kFldEnemyRowCount)) return -1;
  return static_cast<int32_t>(off / kFldUnitRowSize);
}

// Whether the follower of `row` sees the point (the view angle and the sight range).
bool sees_point(const FldUnit* row, const float* point, const EneThinkParams* s) {
  return c().line_of_sight(row->model, point, s->viewAngle, s->sightRange) != 0;
}
bool sees_enemy(const FldUnit* row, GuestAddress enemy, const EneThinkParams* s) {
  float e[3];
  model_pos(e, qz_guest_ptr<FldUnit>(enemy)->model);
  return sees_point(row, e, s);
}

uint8_t& suppress(FldUnit* row) { return row->savedThink[kSuppressReport]; }

// The battle-start report: the reaper found or a battle started, unless the row suppresses it.
void report_start(const NpcThink* w, FldUnit* row, GuestAddress enemy) {
  if (suppress(row) != 0) return;
  if (qz_guest_ptr<FldUnit>(enemy)->kind == kEnemyReaper)
    W_StParts_RequestReportFindDeath(w->member);
  else
    W_StParts_RequestReportStartBattle(w->member);
}

// Back to the mode the battle interrupted.
void back_to_work(const NpcThink* w) { FUN_0043c7a0(w->member, w->returnMode == 1 ? kNpcExplore : kNpcFollow); }

// The knock-out end: idle, with the state bytes cleared by hand.
void knocked_out(NpcThink* w) {
  w->mode = kNpcIdle;
  w->followState = 0;
  w->exploreState = 0;
  w->soloState = 0;
}

// After the skirmish ended (or the follower fell in it).
void common_end(NpcThink* w, const FldUnit* row) {
  if (w->treasureInSight == 1) w->treasureInSight = 0;
  if (c().genus_defeated(row->genus)) knocked_out(w);
}

struct Solo {
  KwlnTask* task;
  NpcThink* w;
  FldUnit* row;
  KwlnTask* mover;
  const EneThinkParams* s;  // null while no enemy table is installed: no enemy is seen
};

// Picks the enemy to walk to and queues the approach (state 1); with none, back to work.
void approach(const Solo& f) {
  NpcThink* w = f.w;
  Q_FldFrame_SetMovePathMode(f.mover, 0);
  Q_FldFrame_ClearMovePoints(f.mover);
  GuestAddress enemy = 0;
  if (!f.s) {
    // Mend: with no field enemy table installed there is no sight range; no enemy is seen.
  } else if (fld_word<uint8_t>(kFollowerOrder) == 1) {
    enemy = c().nearest_enemy(w->row, f.s->sightRange);
  } else if (c().near_hero(w->row, kSoloNearHero)) {
    enemy = c().nearest_enemy(g(fld_party_row(0)), f.s->sightRange);
  } else {
    enemy = c().nearest_enemy(w->row, f.s->sightRange);
  }
  if (!enemy) {
    back_to_work(w);
    return;
  }
  float e[3], p[3];
  model_pos(e, qz_guest_ptr<FldUnit>(enemy)->model);
  model_pos(p, f.row->model);
  SgV3d u{qzpc_ee_sub(p[0], e[0]), qzpc_ee_sub(p[1], e[1]), qzpc_ee_sub(p[2], e[2])};
  qzsg_SgV3dNormalize(&u, &u);
  const float point[3] = {qzpc_ee_add(e[0], kSoloStandOff * u.x), qzpc_ee_add(e[1], kSoloStandOff * u.y),
                          qzpc_ee_add(e[2], kSoloStandOff * u.z)};
  Q_FldFrame_AddMovePoint(f.mover, point, kSoloWalkSpeed);
  w->soloState = kSoloApproach;
}

void pick(const Solo& f) {
  if (f.s && c().nearest_enemy(f.w->row, f.s->engageDistance)) {
    f.w->soloState = kSoloEngage;
    return;
  }
  approach(f);
}

void engage(const Solo& f) {
  NpcThink* w = f.w;
  Q_FldFrame_SetMovePathMode(f.mover, 0);
  const GuestAddress m = f.s ? c().nearest_enemy(w->row, f.s->sightRange) : 0;
  if (!m) {
    w->soloState = kSoloAfter;
    return;
  }
  if (!c().nearest_enemy(w->row, f.s->engageDistance)) {
    approach(f);
    return;
  }
  FldUnit* enemy = qz_guest_ptr<FldUnit>(m);
  // Mend: an enemy row emptied meanwhile has no think task to read; the solo battle ends.
  if (!enemy->genus || !enemy->sceneRes) {
    w->soloState = kSoloAfter;
    return;
  }
  if (KwlnTask* running = c().skirmish_of(m)) {
    // The enemy already fights another follower: this one joins, with no report and no new mode.
    c().skirmish_add(running, w->row, 0);
    w->skirmishTask = g(running);
  } else {
    KwlnTask* started = c().skirmish_start(f.task, w->row, m);
    // Mend: with the three skirmish slots taken no skirmish starts; the solo battle ends.
    if (!started) {
      w->soloState = kSoloAfter;
      return;
    }
    w->skirmishTask = g(started);
    report_start(w, f.row, m);
    // Mend: a row that lies outside the enemy block has no enemy think task to engage.
    const int32_t index = enemy_index(m);
    if (index >= 0) c().enemy_engage(index, w->member);
  }
  c().enemy_mark(task_at(enemy->thinkTask));
  w->soloLevel = static_cast<uint8_t>(c().level(f.row->charId));
  w->soloState = kSoloFighting;
}

void fighting(const Solo& f) {
  NpcThink* w = f.w;
  if (kwlnTaskExists(task_at(w->skirmishTask))) {
    if (c().genus_defeated(f.row->genus)) {
      suppress(f.row) = 0;
      if (w->treasureInSight == 1) w->treasureInSight = 0;
      knocked_out(w);
    }
    return;
  }
  suppress(f.row) = 0;
  w->soloState = kSoloAfter;
  w->paused = 0;
  common_end(w, f.row);
}

void after(const Solo& f) {
  const int32_t condition = c().condition(f.row->charId);
  if (condition == kConditionTired)
    W_StParts_RequestReportTired(f.w->member);
  else if (condition == kConditionCold || condition == kConditionBadCold)
    W_StParts_RequestReportCatchCold(f.w->member);
  back_to_work(f.w);
}

void engaged(const Solo& f) {
  NpcThink* w = f.w;
  const FldUnit* enemy = fld_enemy_row(w->soloEnemy);
  // Mend: an enemy row index outside the block names no enemy and so no skirmish.
  KwlnTask* s = enemy ? c().skirmish_of(g(enemy)) : nullptr;
  w->skirmishTask = g(s);
  if (!s) {
    w->soloState = kSoloAfter;
    return;
  }
  w->soloState = kSoloFightingEngaged;
  report_start(w, f.row, g(enemy));
}

}  // namespace

void W_Misc_UpdateFollowerSoloBattleMode(KwlnTask* task) {
  NpcThink* w = npc_think(task);
  if (!w || !w->row) return;
  FldUnit* row = qz_guest_ptr<FldUnit>(w->row);
  const Solo f{task, w, row, task_at(row->moverTask), sight()};
  switch (w->soloState) {
    case kSoloPick: pick(f); break;
    case kSoloApproach:
      if (Q_FldFrame_GetMovePointCount(f.mover) == 0) {
        w->skirmishTask = 0;
        w->soloState = kSoloEngage;
      }
      break;
    case kSoloEngage: engage(f); break;
    case kSoloFighting:
    case kSoloFightingEngaged: fighting(f); break;
    case kSoloAfter: after(f); break;
    case kSoloEngaged: engaged(f); break;
    default: break;
  }
}

void FUN_0043a1a0(int32_t member, int32_t enemyRow) {
  if (member == 0) return;
  NpcThink* w = npc_think_of_member(member);
  if (!w) return;
  w->mode = kNpcSolo;
  w->soloState = kSoloEngaged;
  w->soloEnemy = static_cast<int8_t>(enemyRow);
  w->soloLevel = static_cast<uint8_t>(c().level(fld_party_row(member)->charId));
}
QZ_NATIVE(0x43A1A0, FUN_0043a1a0, "vii");

int32_t FUN_0043a0b0(int32_t, int32_t member) {
  const NpcThink* w = npc_think_of_member(member);
  const EneThinkParams* s = sight();
  // Mend: no follower task or no enemy table: nothing to break off for.
  if (!w || !s || w->avoidCombat) return 0;
  const GuestAddress enemy = c().nearest_enemy(g(fld_party_row(0)), s->sightRange);
  return enemy && sees_enemy(fld_party_row(member), enemy, s) ? 1 : 0;
}
QZ_NATIVE(0x43A0B0, FUN_0043a0b0, "iii");

int32_t W_Misc_FollowerSeesFoe(int32_t, int32_t member) {
  const NpcThink* w = npc_think_of_member(member);
  const EneThinkParams* s = sight();
  if (!w || !s) return 0;
  const FldUnit* row = fld_party_row(member);
  const GuestAddress enemy = c().nearest_enemy(g(row), s->sightRange);
  if (!enemy || !sees_enemy(row, enemy, s)) return 0;
  return !w->avoidCombat || c().skirmish_of(enemy) ? 1 : 0;
}

void W_Misc_CheckFollowerChestSight(int32_t member) {
  NpcThink* w = npc_think_of_member(member);
  const EneThinkParams* s = sight();
  if (!w || !s || w->treasureInSight == 1) return;
  const FldUnit* row = fld_party_row(member);
  const GuestAddress object = c().find_object(g(row), s->sightRange);
  if (!object || qz_guest_ptr<FldObject>(object)->scriptStarted == 1 || !present(row)) return;
  if (!sees_point(row, qz_guest_ptr<float>(object + kObjPosition), s)) return;
  w->treasureInSight = 1;
  w->exploreState = kExploreToTreasure;
}

// ---- The treasure free task ----

KwlnTask* W_Misc_CreateTreasureFreeProcTask(GuestAddress object) {
  auto* w = static_cast<TreasureFreeWork*>(sg_calloc(1, sizeof(TreasureFreeWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(nullptr, kTreasureTaskPriority, kTreasureTaskName,
                                                  W_Misc_UpdateTreasureFreeProcTask,
                                                  W_Misc_DestroyTreasureFreeProcTask, w);
  if (!task) {
    // Mend: no work record outlives a task that could not be made.
    sg_free(w);
    return nullptr;
  }
  w->state = 0;
  w->object = object;
  return task;
}

GuestAddress W_Misc_UpdateTreasureFreeProcTask(KwlnTask* task) {
  auto* w = static_cast<TreasureFreeWork*>(kwlnTaskGetWorkData(task));
  if (!w) return kKwlnTaskEnd;
  auto model_of = [](GuestAddress res) { return res ? qz_guest_read32(res + scene_res::kModelFld) : 0; };
  if (w->state == 0) {
    const FldObject* object = w->object ? qz_guest_ptr<FldObject>(w->object) : nullptr;
    w->res = object ? c().scene_res(static_cast<uint16_t>(object->resId)) : 0;
    const GuestAddress model = model_of(w->res);
    if (!model) {
      w->state = 2;  // the object stays
      return 0;
    }
    c().anim_set(model, 0, kOpenAnimEntry, 0, 0);
    w->state = 1;
  }
  if (w->state == 1) {
    const GuestAddress model = model_of(w->res);
    if (model) {
      const bool animates = (qz_guest_ptr<SceneRes>(w->res)->flags & kResAnimatedFlag) != 0;
      if (animates && qz_guest_ptr<uint8_t>(model)[kMdlAnimSlotEnded] != 1) return 0;
    }
    c().destroy_object(w->object);
    w->state = 2;
    return 0;
  }
  return w->state == 2 ? kKwlnTaskEnd : 0;
}
QZ_HOSTFN(W_Misc_UpdateTreasureFreeProcTask, "ip");

void W_Misc_DestroyTreasureFreeProcTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) {
    sg_free(w);
    kwlnTaskSetWorkData(task, nullptr);
  }
}
QZ_HOSTFN(W_Misc_DestroyTreasureFreeProcTask, "vp");
