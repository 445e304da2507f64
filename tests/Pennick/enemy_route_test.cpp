// Enemy routes over the cell grid, the strong kind's flight and the reaper's hunt: the
// breadth-first search with its ground test, its refusal of cell (0, 0) and its 100-cell cut, the
// runner's destination flood and its steps to the vanish, the reaper's target choice, switch,
// replan, refuge wait and engage, and the reaper's spawn cell. Enemy and party rows, the think
// parameters and the dungeon cells are planted; controllers, movers, sight, markers, the wait task
// and the removal are a recorder, and routes are planned by the real search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_ene_route.h"
#include "Pennick/w_stparts_ene_wander.h"
#include "Scene/mt_scene.h"

namespace {

constexpr GuestAddress kGenus = 0x1E00000, kMoverBase = 0x1E01000, kCtlBase = 0x1E02000, kDeathSe = 0x1E03000;

struct V3 {
  float x = 0, y = 0, z = 0;
};

struct Answers {
  std::map<GuestAddress, V3> pos;     // controller positions
  std::map<GuestAddress, int> count;  // queued points per mover
  bool accept = true;
  std::function<bool(const float*)> inView = [](const float*) { return true; };
  std::function<float(float, float)> ground = [](float, float) { return 0.0f; };
  std::set<int32_t> alive = {0, 1, 2, 3};
  KwlnTask* waitTask = nullptr;
  std::vector<std::string> lines;
};
Answers& an() {
  static Answers a;
  return a;
}
void note(const std::string& s) { an().lines.push_back(s); }
std::string num(float f) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(f));
  return b;
}
GuestAddress g(const void* p) { return p ? qz_h2g(const_cast<void*>(p)) : 0u; }
std::string pt(const float* p) { return num(p[0]) + " " + num(p[1]) + " " + num(p[2]); }

const EneWanderCalls kRecorder = {
    [](float* out, KwlnTask* ctl) {
      const V3 v = an().pos[g(ctl)];
      out[0] = v.x, out[1] = v.y, out[2] = v.z;
      return out;
    },
    [](KwlnTask* ctl) { return fld_cell_of(an().pos[g(ctl)].x); },
    [](KwlnTask* ctl) { return fld_cell_of(an().pos[g(ctl)].z); },
    [](KwlnTask*, const float* p, float speed) {
      note("move " + pt(p) + " " + num(speed));
      if (!an().accept) return 0;
      ++an().count[0];
      return 1;
    },
    [](KwlnTask*, int32_t) { return 1; },
    [](KwlnTask*, const float* p, int32_t ticks) {
      note("turn " + pt(p) + " " + std::to_string(ticks));
      ++an().count[0];
      return 1;
    },
    [](KwlnTask*, int32_t v) { note("turn_mode " + std::to_string(v)); },
    [](KwlnTask*) { return an().count[0]; },
    [](KwlnTask*) {
      note("clear");
      an().count[0] = 0;
    },
    [](KwlnTask*, int32_t v) { note("path_mode " + std::to_string(v)); },
    [] { return 0u; },
    [](int32_t) { return 0; },
    [](GuestAddress, const float* p, float, float) { return an().inView(p) ? 1 : 0; },
    [](GuestAddress, float) -> GuestAddress { return 0; },
    [](GuestAddress, float) { return -1; },
    [](GuestAddress, float) { return 0; },
    [](GuestAddress) { return 1; },
    [](int32_t) { return 1; },
    [](uint32_t) { return 0; },
    [](GuestAddress, const float*) { return 0; },
    [](GuestAddress, int32_t, int32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {},
    [](int32_t row, int32_t sc, int32_t sr, const float* p, int32_t gc, int32_t gr) {
      note("route " + std::to_string(sc) + " " + std::to_string(sr) + " " + std::to_string(gc) + " " +
           std::to_string(gr));
      return W_StParts_PlanEneRoute(row, sc, sr, p, gc, gr);
    },
    [](float* out, int32_t c, int32_t r) {
      out[0] = static_cast<float>(c) * 800.0f + 10.0f;
      out[1] = 0.0f;
      out[2] = static_cast<float>(r) * 800.0f + 20.0f;
    },
    W_StParts_UpdateEneRunnerSteps,
    W_StParts_UpdateReaperSteps,
};

const EneRouteCalls kRouteRecorder = {
    [](int32_t m) { return an().alive.count(m) ? 50 : 0; },
    [](KwlnTask* parent, int32_t frames, int32_t procedure) {
      note("wait_task " + std::to_string(ene_think(parent) != nullptr) + " " + std::to_string(frames) + " " +
           std::to_string(procedure));
      return an().waitTask;
    },
    [](int32_t row) -> KwlnTask* {
      note("remove " + std::to_string(row));
      return nullptr;
    },
};

EneThinkCalls sThinkCalls;

GuestAddress ctl_of_enemy(int e) { return kCtlBase + 0x10 * e; }
GuestAddress ctl_of_member(int m) { return kCtlBase + 0x400 + 0x10 * m; }

class EnemyRoute : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    an() = Answers{};
    W_StParts_UseEneWanderCalls(&kRecorder);
    W_StParts_UseEneRouteCalls(&kRouteRecorder);
    sThinkCalls = ene_think_default_calls();
    sThinkCalls.raycast = [](const float* seg, float* out) {
      out[0] = seg[0];
      out[1] = an().ground(seg[0], seg[2]);
      out[2] = seg[2];
      return 1;
    };
    sThinkCalls.create_death_se = [](KwlnTask*, GuestAddress) { return qz_guest_ptr<KwlnTask>(kDeathSe); };
    sThinkCalls.set_death_se_running = [](KwlnTask* t, int32_t v) {
      note("death_se " + std::to_string(g(t) == kDeathSe) + " " + std::to_string(v));
    };
    W_StParts_UseEneThinkCalls(&sThinkCalls);
    // Kind k: territory 3000, engage 300, pursuit speed 9 + k, view 90, sight 1000.
    table_ = zeroed(kEneThinkKinds * sizeof(EneThinkParams));
    for (int k = 0; k < kEneThinkKinds; ++k)
      qz_guest_ptr<EneThinkParams>(table_)[k] =
          EneThinkParams{3000.0f, 300.0f, 5.0f, 9.0f + static_cast<float>(k), 90.0f, 1000.0f, 10, 40, 3, 2, {}, 4, {}};
    qz_guest_write32(kFldEnemyTable, table_);
    run([] { an().waitTask = kwlnTaskInitEx("w wait task", 100, 0, 0, nullptr, nullptr, nullptr); });
  }
  void TearDown() override {
    W_StParts_UseEneWanderCalls(nullptr);
    W_StParts_UseEneRouteCalls(nullptr);
    W_StParts_UseEneThinkCalls(nullptr);
    FieldUnits::TearDown();
  }

  GuestAddress res_with_ctl(GuestAddress ctl) {
    const GuestAddress r = zeroed(512);
    qz_guest_write32(r + scene_res::kCharCtlTask, ctl);
    qz_guest_write32(r + scene_res::kModelCharNpc, zeroed(256));
    return r;
  }
  EneThink* plant_enemy(int e, int32_t kind, V3 at) {
    FldUnit* u = fld_enemy_row(e);
    u->genus = kGenus + 0x10 * e;
    u->sceneRes = res_with_ctl(ctl_of_enemy(e));
    u->kind = kind;
    u->moverTask = kMoverBase + 0x10 * e;
    an().pos[ctl_of_enemy(e)] = at;
    KwlnTask* t = nullptr;
    run([&] { t = W_StParts_CreateEneThinkProcTask(nullptr, e); });
    EXPECT_NE(t, nullptr);
    u->thinkTask = qz_h2g(t);
    t->flags |= kKwlnTaskPaused;
    tasks_[e] = t;
    EneThink* w = ene_think(t);
    w->mode = kEneModePursuit;
    return w;
  }
  void plant_member(int m, V3 at) {
    FldUnit* u = fld_party_row(m);
    u->genus = kGenus + 0x800 + 0x10 * m;
    u->sceneRes = res_with_ctl(ctl_of_member(m));
    an().pos[ctl_of_member(m)] = at;
  }
  static FldDungeonCell& cell(int c, int r) { return *fld_dungeon_cell(c, r); }
  // Room cells joined by passages both ways along a list of neighbouring cells.
  static void corridor(const std::vector<std::pair<int, int>>& cells) {
    for (auto [c, r] : cells) cell(c, r).type = 1;
    for (size_t k = 1; k < cells.size(); ++k) {
      auto [c0, r0] = cells[k - 1];
      auto [c1, r1] = cells[k];
      const uint8_t to = c1 > c0 ? 0x8 : c1 < c0 ? 0x2 : r1 > r0 ? 0x4 : 0x1;
      const uint8_t back = to == 0x8 ? 0x2 : to == 0x2 ? 0x8 : to == 0x4 ? 0x1 : 0x4;
      cell(c0, r0).sides |= to;
      cell(c1, r1).sides |= back;
    }
  }
  static V3 centre(int c, int r) { return {static_cast<float>(c) * 800.0f, 0, static_cast<float>(r) * 800.0f}; }
  KwlnTask* task(int e) { return tasks_[e]; }
  int32_t plan(int e, int sc, int sr, int gc, int gr) {
    int32_t r = -1;
    const float p[3] = {1, 2, 3};
    run([&] { r = W_StParts_PlanEneRoute(e, sc, sr, p, gc, gr); });
    return r;
  }
  static std::vector<std::pair<int, int>> route(const EneThink* w) {
    std::vector<std::pair<int, int>> v;
    for (int k = 0; k < w->queueLength; ++k) v.push_back({w->route[k].column, w->route[k].row});
    return v;
  }
  void runner(int e) {
    run([&] { W_StParts_UpdateEneRunnerSteps(task(e)); });
  }
  void reaper(int e) {
    run([&] { W_StParts_UpdateReaperSteps(task(e)); });
  }
  static bool noted(const std::string& s) {
    return std::find(an().lines.begin(), an().lines.end(), s) != an().lines.end();
  }
  GuestAddress table_ = 0;
  std::map<int, KwlnTask*> tasks_;
};

using Cells = std::vector<std::pair<int, int>>;

TEST_F(EnemyRoute, TheEnemyBehavioursAndThePopSchedulerReachTheseSteps) {
  const EneWanderCalls& d = ene_wander_default_calls();
  EXPECT_EQ(d.plan_route, &W_StParts_PlanEneRoute);
  EXPECT_EQ(d.runner_steps, &W_StParts_UpdateEneRunnerSteps);
  EXPECT_EQ(d.reaper_steps, &W_StParts_UpdateReaperSteps);
  EXPECT_EQ(fld_enemy_unit_default_calls().reaper_position, &W_StParts_FindReaperSpawnPos);
}

TEST_F(EnemyRoute, TheSearchFindsTheShortestWayGoalFirstAndRefusesWhatItCannotReach) {
  EneThink* w = plant_enemy(0, kEnemyNormal, {});
  // A loop around (3..5, 3..5): from (3, 3) to (5, 5) both ways take four steps; the search
  // expands north, west, east, south in that order, so the eastern way is found first.
  corridor({{3, 3}, {4, 3}, {5, 3}, {5, 4}, {5, 5}, {4, 5}, {3, 5}, {3, 4}, {3, 3}});
  EXPECT_EQ(plan(0, 3, 3, 5, 5), 1);
  EXPECT_EQ(route(w), (Cells{{5, 5}, {5, 4}, {5, 3}, {4, 3}}));
  EXPECT_EQ(pt(w->currentPoint), "1 2 3");
  // A cell whose centre stands above the ground test's limit is no way for a normal enemy; the
  // reaper passes anywhere.
  an().ground = [](float x, float z) { return x == 4000.0f && z == 3200.0f ? 60.0f : 0.0f; };
  EXPECT_EQ(plan(0, 3, 3, 5, 5), 1);
  EXPECT_EQ(route(w), (Cells{{5, 5}, {4, 5}, {3, 5}, {3, 4}}));
  EneThink* r = plant_enemy(1, kEnemyReaper, {});
  EXPECT_EQ(plan(1, 3, 3, 5, 5), 1);
  EXPECT_EQ(route(r), (Cells{{5, 5}, {5, 4}, {5, 3}, {4, 3}}));
  an().ground = [](float, float) { return 0.0f; };

  // The same cell: nothing searched, the search cleared.
  w->nodes[50].column = 7;
  EXPECT_EQ(plan(0, 4, 3, 4, 3), 0);
  EXPECT_EQ(w->nodes[50].column, 0);
  EXPECT_EQ(w->queueLength, 0);
  // An unreachable goal empties the queue, whose head then names cell (0, 0): status 42.
  w->status = 0;
  EXPECT_EQ(plan(0, 3, 3, 9, 9), 0);
  EXPECT_EQ(w->status, kEneSearchFromOrigin);
  // A search from cell (0, 0) fails at once.
  corridor({{0, 0}, {1, 0}});
  w->status = 0;
  EXPECT_EQ(plan(0, 0, 0, 1, 0), 0);
  EXPECT_EQ(w->status, kEneSearchFromOrigin);
}

// A ring through (4, 5) and (6, 5): from (5, 5) to (5, 7) both ways take four steps; west is
// expanded before east, so the western way is found first.
TEST_F(EnemyRoute, OfTwoEqualWaysTheSearchFindsTheWesternOneFirst) {
  EneThink* w = plant_enemy(0, kEnemyNormal, {});
  corridor({{5, 5}, {4, 5}, {4, 6}, {4, 7}, {5, 7}, {6, 7}, {6, 6}, {6, 5}, {5, 5}});
  EXPECT_EQ(plan(0, 5, 5, 5, 7), 1);
  EXPECT_EQ(route(w), (Cells{{5, 7}, {4, 7}, {4, 6}, {4, 5}}));
}

TEST_F(EnemyRoute, ARouteLongerThanAHundredCellsKeepsTheCellsNearestTheGoal) {
  EneThink* w = plant_enemy(0, kEnemyReaper, {});
  // A snake over rows 1 to 15: east along odd rows, west along even ones.
  Cells snake;
  for (int r = 1; r < 16; ++r)
    for (int k = 0; k < 16; ++k) snake.push_back({r % 2 ? k : 15 - k, r});
  corridor(snake);
  const auto [gc, gr] = snake.back();
  EXPECT_EQ(plan(0, snake[0].first, snake[0].second, gc, gr), 1);
  ASSERT_EQ(w->queueLength, kEneRouteMax);
  const Cells got = route(w);
  const Cells want(snake.rbegin(), snake.rbegin() + kEneRouteMax);
  EXPECT_EQ(got, want);
}

TEST_F(EnemyRoute, TheRunnerFloodsAwayFromItsTargetAndNeverThroughItsCell) {
  // Sharing cell (5, 5) with the target: out by the neighbour farthest from the target, (5, 4),
  // then up the corridor to its end; the eastern branch lies behind the target's cell.
  corridor({{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}});
  EneThink* w = plant_enemy(0, kEnemyStrong, centre(5, 5));
  plant_member(2, {3800, 0, 4300});
  w->target = 2;
  int32_t r = -1;
  run([&] { r = FUN_004514a0(0); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(w->goalColumn, 5);
  EXPECT_EQ(w->goalRow, 1);
  // Apart from the target, the flood starts at the runner's cell; with a territory of 800 it
  // goes 800 x 3 / 800 = 3 rings and takes the first cell of the last one.
  qz_guest_ptr<EneThinkParams>(table_)[kEnemyStrong].territoryRadius = 800.0f;
  an().pos[ctl_of_enemy(0)] = centre(9, 5);
  an().pos[ctl_of_member(2)] = centre(5, 1);
  run([&] { r = FUN_004514a0(0); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(w->goalColumn, 6);
  EXPECT_EQ(w->goalRow, 5);
  // A dead end whose only passage leads into the target's cell: no destination.
  an().pos[ctl_of_enemy(0)] = centre(5, 1);
  an().pos[ctl_of_member(2)] = centre(5, 2);
  run([&] { r = FUN_004514a0(0); });
  EXPECT_EQ(r, 0);
}

// On its target's very centre, the runner's two ways out lie equally far from the target: it takes
// the first one, north, and floods up the column to (5, 1).
TEST_F(EnemyRoute, OfTwoEquallyFarWaysOutTheRunnerTakesTheFirst) {
  corridor({{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}, {5, 9}});
  qz_guest_ptr<EneThinkParams>(table_)[kEnemyStrong].territoryRadius = 800.0f;
  EneThink* w = plant_enemy(0, kEnemyStrong, centre(5, 5));
  plant_member(2, centre(5, 5));
  w->target = 2;
  int32_t r = -1;
  run([&] { r = FUN_004514a0(0); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(w->goalColumn, 5);
  EXPECT_EQ(w->goalRow, 1);
}

TEST_F(EnemyRoute, TheRunnerWalksItsRouteAndVanishesOnceItsMoverIsIdle) {
  corridor({{5, 3}, {5, 4}, {5, 5}, {6, 5}});
  EneThink* w = plant_enemy(0, kEnemyStrong, centre(6, 5));
  plant_member(0, centre(9, 9));
  w->target = 0;
  FldUnit* u = fld_enemy_row(0);
  std::memset(u->savedThink, 7, sizeof u->savedThink);
  w->pursuitState = kRunnerChoose;
  runner(0);  // destination (5, 3), route (5, 5), (5, 4), (5, 3)
  EXPECT_EQ(w->pursuitState, kRunnerNext);
  EXPECT_TRUE(noted("route 6 5 5 3"));
  std::vector<std::string> moves;
  for (int frame = 0; frame < 12 && w->pursuitState != kRunnerGone; ++frame) {
    runner(0);
    if (w->pursuitState == kRunnerVanish && an().count[0] != 0) an().count[0] = 0;  // the walk ends
  }
  for (const auto& l : an().lines)
    if (l.rfind("move", 0) == 0) moves.push_back(l);
  EXPECT_EQ(moves, (std::vector<std::string>{"move 4010 0 4020 12", "move 4010 0 3220 12", "move 4010 0 2420 12"}));
  EXPECT_EQ(w->pursuitState, kRunnerGone);
  EXPECT_TRUE(noted("remove 0"));
  EXPECT_EQ(std::vector<uint8_t>(u->savedThink, u->savedThink + 5), (std::vector<uint8_t>{0, 0, 0, 0, 7}));

  // Nowhere to go: the runner clears its points and vanishes where it stands.
  an().lines.clear();
  for (int c = 0; c < 16; ++c)
    for (int r = 0; r < 16; ++r) cell(c, r).sides = 0;
  w->pursuitState = kRunnerChoose;
  an().count[0] = 2;
  runner(0);
  EXPECT_EQ(w->pursuitState, kRunnerVanish);
  EXPECT_TRUE(noted("clear"));
  EXPECT_EQ(pt(w->nextPoint), "4810 0 4020");
  runner(0);
  EXPECT_EQ(w->pursuitState, kRunnerGone);
}

TEST_F(EnemyRoute, ARestoredRunnerResumesToItsStoredGoalOrChoosesOne) {
  corridor({{5, 3}, {5, 4}, {5, 5}, {6, 5}});
  EneThink* w = plant_enemy(0, kEnemyStrong, centre(6, 5));
  plant_member(0, centre(9, 9));
  w->target = 0;
  w->goalColumn = 5, w->goalRow = 4;
  w->pursuitState = kRunnerResume;
  runner(0);
  EXPECT_EQ(w->pursuitState, kRunnerNext);
  EXPECT_EQ(route(w), (Cells{{5, 4}, {5, 5}}));
  // No goal stored: the choice stores one and the next frame plans to it.
  w->goalColumn = 0, w->goalRow = 0;
  w->pursuitState = kRunnerResume;
  runner(0);
  EXPECT_EQ(w->pursuitState, kRunnerResume);
  EXPECT_EQ(w->goalColumn, 5);
  EXPECT_EQ(w->goalRow, 3);
  runner(0);
  EXPECT_EQ(w->pursuitState, kRunnerNext);
}

TEST_F(EnemyRoute, TheReaperHuntsTheLastLivingMemberAndSwitchesToOneInSight) {
  // A straight hall along row 5, columns 1 to 12.
  Cells hall;
  for (int c = 1; c <= 12; ++c) hall.push_back({c, 5});
  corridor(hall);
  EneThink* w = plant_enemy(0, kEnemyReaper, centre(1, 5));
  for (int m = 0; m < 4; ++m) plant_member(m, centre(6 + 2 * m, 5));
  an().inView = [](const float*) { return false; };
  w->pursuitState = kReaperTarget;
  reaper(0);
  EXPECT_EQ(w->target, 3);  // the last member alive, in index order
  EXPECT_EQ(w->pursuitState, kReaperNext);
  EXPECT_TRUE(noted("route 1 5 12 5"));
  EXPECT_EQ(pt(w->reaperTargetPos), "9600 0 4000");
  // Only the hero alive: the hero.
  an().alive = {0};
  w->pursuitState = kReaperTarget;
  reaper(0);
  EXPECT_EQ(w->target, 0);

  // Out of the target's sight range, member 2 within it and in view: the reaper switches.
  an().alive = {0, 1, 2, 3};
  w->target = 3;
  an().pos[ctl_of_member(2)] = {1400, 0, 4000};
  an().inView = [](const float* p) { return p[0] == 1400.0f; };
  int32_t r = -1;
  run([&] { r = FUN_004523c0(task(0), 0); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(w->target, 2);
  EXPECT_EQ(w->pursuitState, kReaperNext);
  // Unless that member stands in a refuge cell: the route leads to the refuge's outside marker
  // and the target stays.
  cell(1, 5).kind = 8;
  w->target = 3;
  w->pursuitState = kReaperClose;
  w->refugeOutside[0] = 2410, w->refugeOutside[2] = 4020;
  an().pos[ctl_of_member(2)] = {1000, 0, 4000};
  an().pos[ctl_of_enemy(0)] = centre(2, 5);
  an().inView = [](const float* p) { return p[0] == 1000.0f; };
  an().lines.clear();
  run([&] { r = FUN_004523c0(task(0), 0); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(w->target, 3);
  EXPECT_EQ(w->pursuitState, kReaperNext);
  EXPECT_TRUE(noted("route 2 5 3 5"));
}

TEST_F(EnemyRoute, TheReaperReplansWhenItsTargetMovedFar) {
  Cells hall;
  for (int c = 1; c <= 12; ++c) hall.push_back({c, 5});
  corridor(hall);
  EneThink* w = plant_enemy(0, kEnemyReaper, centre(1, 5));
  plant_member(1, centre(8, 5));
  w->target = 1;
  const float at[3] = {6400, 0, 4000};
  std::memcpy(w->reaperTargetPos, at, sizeof at);
  w->pursuitState = kReaperClose;
  int32_t r = -1;
  an().pos[ctl_of_member(1)] = {6400 + 1599, 0, 4000};
  run([&] { r = FUN_00452a70(0, 1); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(w->pursuitState, kReaperClose);
  an().pos[ctl_of_member(1)] = {6400 + 1600, 0, 4000};
  run([&] { r = FUN_00452a70(0, 1); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(w->pursuitState, kReaperNext);
  EXPECT_EQ(pt(w->reaperTargetPos), "8000 0 4000");
  EXPECT_TRUE(noted("route 1 5 10 5"));
}

TEST_F(EnemyRoute, TheReaperWaitsOutsideARefugeAndEngagesATargetInReach) {
  corridor({{3, 5}, {4, 5}, {5, 5}});
  cell(5, 5).kind = 8;
  EneThink* w = plant_enemy(0, kEnemyReaper, centre(4, 5));
  plant_member(1, centre(5, 5));
  w->target = 1;
  std::memcpy(w->reaperTargetPos, &an().pos[ctl_of_member(1)], 12);
  const float inside[3] = {4010, 0, 4020};
  std::memcpy(w->refugeInside, inside, sizeof inside);
  w->pursuitState = kReaperClose;
  reaper(0);
  EXPECT_EQ(w->pursuitState, kReaperWait);
  EXPECT_TRUE(noted("turn 4010 0 4020 5"));
  EXPECT_TRUE(noted("wait_task 1 5 0"));
  EXPECT_EQ(w->waitTask, qz_h2g(an().waitTask));
  reaper(0);
  EXPECT_EQ(w->pursuitState, kReaperWait);
  run([] { kwlnTaskDestroy(an().waitTask); });
  reaper(0);
  EXPECT_EQ(w->pursuitState, kReaperPlan);

  // Within engage distance and in view: engage, the death sound on.
  an().count[0] = 0;
  an().pos[ctl_of_member(1)] = {3400, 0, 4000};
  std::memcpy(w->reaperTargetPos, &an().pos[ctl_of_member(1)], 12);
  w->pursuitState = kReaperClose;
  reaper(0);
  EXPECT_EQ(w->mode, kEneModeEngage);
  EXPECT_EQ(w->pursuitState, 0);
  EXPECT_EQ(fld_word<uint8_t>(kEnePursuitFlags), 1);
  EXPECT_TRUE(noted("death_se 1 1"));
  // Within reach but out of view: back to planning once the mover is idle.
  w->mode = kEneModePursuit;
  w->pursuitState = kReaperClose;
  an().inView = [](const float*) { return false; };
  an().count[0] = 1;
  reaper(0);
  EXPECT_EQ(w->pursuitState, kReaperClose);
  an().count[0] = 0;
  reaper(0);
  EXPECT_EQ(w->pursuitState, kReaperPlan);
}

TEST_F(EnemyRoute, TheReaperSpawnsInTheFarthestRoomCellOrAtTheHero) {
  plant_member(0, {4000, 0, 4800});  // cell (5, 6)
  float out[3] = {-1, -1, -1};
  // No room cell at all: the hero's position.
  run([&] { W_StParts_FindReaperSpawnPos(out); });
  EXPECT_EQ(pt(out), "4000 0 4800");
  // Every room cell of kind 8: still the hero's position.
  cell(9, 9).type = 1;
  cell(9, 9).kind = 8;
  run([&] { W_StParts_FindReaperSpawnPos(out); });
  EXPECT_EQ(pt(out), "4000 0 4800");
  // Scores m + i: (8, 8) and (2, 4) both score 3 + 2 = 5, (2, 4) on the (-m, -i) side of the same
  // step and so later: ties go to the later candidate. (13, 15) with 8 + 9 = 17 beats both.
  cell(8, 8).type = 1;
  cell(2, 4).type = 1;
  run([&] { W_StParts_FindReaperSpawnPos(out); });
  EXPECT_EQ(pt(out), "1600 0 3200");
  cell(13, 15).type = 1;
  run([&] { W_StParts_FindReaperSpawnPos(out); });
  EXPECT_EQ(pt(out), "10400 0 12000");
  // Cells in the other two quadrants are never scanned.
  cell(13, 15).type = 0;
  cell(8, 8).type = 0;
  cell(2, 4).type = 0;
  cell(12, 1).type = 1;
  run([&] { W_StParts_FindReaperSpawnPos(out); });
  EXPECT_EQ(pt(out), "4000 0 4800");
}

}  // namespace
