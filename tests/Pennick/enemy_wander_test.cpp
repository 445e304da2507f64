// The enemy's wander and pursuit modes: the direction pick and its cell test, the wander cycle and
// the walk home, the party detection, the notice and its countdown, the territorial chase with the
// border watch, the retarget check, the flee step, the open-field dispatch and the reaper's refuge
// search. Enemy and party rows, the think parameters and the dungeon cells are planted; the
// controllers, movers, sight queries, effects, sounds and routes are a recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_ene_wander.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/update_rate.h"

namespace {

constexpr GuestAddress kGenus = 0x1E00000, kMoverBase = 0x1E01000, kCtlBase = 0x1E02000, kEffect5 = 0x1E03000;

struct V3 {
  float x = 0, y = 0, z = 0;
};

struct Answers {
  std::map<GuestAddress, V3> pos;   // controller positions
  std::map<GuestAddress, int> count;  // queued points per mover
  bool accept = true;
  std::deque<uint32_t> rolls;
  int draws = 0;
  std::set<int32_t> flags;
  std::function<bool(const float*, float)> inView = [](const float*, float) { return false; };
  int32_t nearest = -1;
  bool heroNear = false;
  bool engage = true;
  std::set<int32_t> open;
  std::set<uint32_t> defeated;
  std::function<float(float, float)> ground = [](float, float) { return 0.0f; };
  bool routeFound = false;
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
std::string hex(GuestAddress a) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", a);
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
    [](KwlnTask* m, const float* p, float speed) {
      note("move " + hex(g(m)) + " " + pt(p) + " " + num(speed));
      if (!an().accept) return 0;
      ++an().count[g(m)];
      return 1;
    },
    [](KwlnTask* m, int32_t ticks) {
      note("wait " + hex(g(m)) + " " + std::to_string(ticks));
      if (!an().accept) return 0;
      ++an().count[g(m)];
      return 1;
    },
    [](KwlnTask* m, const float* p, int32_t ticks) {
      note("turn " + hex(g(m)) + " " + pt(p) + " " + std::to_string(ticks));
      ++an().count[g(m)];
      return 1;
    },
    [](KwlnTask* m, int32_t v) { note("turn_mode " + hex(g(m)) + " " + std::to_string(v)); },
    [](KwlnTask* m) { return an().count[g(m)]; },
    [](KwlnTask* m) {
      note("clear " + hex(g(m)));
      an().count[g(m)] = 0;
    },
    [](KwlnTask* m, int32_t v) { note("path_mode " + hex(g(m)) + " " + std::to_string(v)); },
    [] {
      ++an().draws;
      if (an().rolls.empty()) return 0u;
      const uint32_t r = an().rolls.front();
      an().rolls.pop_front();
      return r;
    },
    [](int32_t f) { return an().flags.count(f) ? 1 : 0; },
    [](GuestAddress, const float* p, float, float range) { return an().inView(p, range) ? 1 : 0; },
    [](GuestAddress, float) -> GuestAddress { return an().nearest < 0 ? 0 : kFldPartyRows + kFldUnitRowSize * an().nearest; },
    [](GuestAddress, float) { return an().nearest; },
    [](GuestAddress, float d) {
      note("near_hero " + num(d));
      return an().heroNear ? 1 : 0;
    },
    [](GuestAddress) { return an().engage ? 1 : 0; },
    [](int32_t m) { return an().open.count(m) ? 1 : 0; },
    [](uint32_t genus) { return an().defeated.count(genus) ? 1 : 0; },
    [](GuestAddress task, const float* p) {
      note("epl " + hex(task) + " " + pt(p));
      return 7;
    },
    [](GuestAddress task, int32_t slot, int32_t status) {
      note("epl_status " + hex(task) + " " + std::to_string(slot) + " " + std::to_string(status));
    },
    [](int32_t a, int32_t b, int32_t c, int32_t d) {
      note("sound " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
    },
    [](int32_t row, int32_t sc, int32_t sr, const float* p, int32_t gc, int32_t gr) {
      note("route " + std::to_string(row) + " " + std::to_string(sc) + " " + std::to_string(sr) + " " + pt(p) + " " +
           std::to_string(gc) + " " + std::to_string(gr));
      return an().routeFound ? 1 : 0;
    },
    [](float* out, int32_t c, int32_t r) {
      out[0] = static_cast<float>(c) * 800.0f + 10.0f;
      out[1] = 0.0f;
      out[2] = static_cast<float>(r) * 800.0f + 20.0f;
    },
    [](KwlnTask*) { note("runner"); },
    [](KwlnTask*) { note("reaper"); },
};

EneThinkCalls sThinkCalls;

GuestAddress mover_of(int e) { return kMoverBase + 0x10 * e; }
GuestAddress ctl_of_enemy(int e) { return kCtlBase + 0x10 * e; }
GuestAddress ctl_of_member(int m) { return kCtlBase + 0x400 + 0x10 * m; }

class EnemyWander : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    an() = Answers{};
    W_StParts_UseEneWanderCalls(&kRecorder);
    sThinkCalls = ene_think_default_calls();
    sThinkCalls.raycast = [](const float* seg, float* out) {
      out[0] = seg[0];
      out[1] = an().ground(seg[0], seg[2]);
      out[2] = seg[2];
      return 1;
    };
    W_StParts_UseEneThinkCalls(&sThinkCalls);
    // Kind k: territory 3000, engage 300, speeds 5 and 9 + k, view 90, sight 1000 + k, wait 10
    // to 40, turn mode 3, notice delay 2, re-aim delay 4 + k.
    table_ = zeroed(kEneThinkKinds * sizeof(EneThinkParams));
    for (int k = 0; k < kEneThinkKinds; ++k) {
      EneThinkParams& p = qz_guest_ptr<EneThinkParams>(table_)[k];
      p = EneThinkParams{3000.0f, 300.0f, 5.0f, 9.0f + static_cast<float>(k), 90.0f, 1000.0f + static_cast<float>(k),
                         10, 40, 3, 2, {}, static_cast<uint8_t>(4 + k), {}};
    }
    qz_guest_write32(kFldEnemyTable, table_);
    fld_state()->battleEffectTasks[5] = kEffect5;
    fld_word<int16_t>(kFldTouchedEnemyRow) = -1;
  }
  void TearDown() override {
    W_StParts_UseEneWanderCalls(nullptr);
    W_StParts_UseEneThinkCalls(nullptr);
    FieldUnits::TearDown();
  }

  EneThinkParams& params(int kind) { return qz_guest_ptr<EneThinkParams>(table_)[kind]; }

  GuestAddress res_with_ctl(GuestAddress ctl) {
    const GuestAddress r = zeroed(512);
    qz_guest_write32(r + scene_res::kCharCtlTask, ctl);
    qz_guest_write32(r + scene_res::kModelCharNpc, zeroed(256));
    return r;
  }
  // An enemy of the kind standing at `at`, spawned at `spawn`, with its think task.
  EneThink* plant_enemy(int e, int32_t kind, V3 at, V3 spawn = {}) {
    FldUnit* u = fld_enemy_row(e);
    u->genus = kGenus + 0x10 * e;
    u->sceneRes = res_with_ctl(ctl_of_enemy(e));
    u->kind = kind;
    u->moverTask = mover_of(e);
    std::memcpy(u->ownMarker + 256, &spawn, 12);
    u->marker = qz_h2g(u->ownMarker);
    an().pos[ctl_of_enemy(e)] = at;
    KwlnTask* t = nullptr;
    run([&] { t = W_StParts_CreateEneThinkProcTask(nullptr, e); });
    EXPECT_NE(t, nullptr);
    u->thinkTask = qz_h2g(t);
    t->flags |= kKwlnTaskPaused;
    tasks_[e] = t;
    return ene_think(t);
  }
  void plant_member(int m, V3 at) {
    FldUnit* u = fld_party_row(m);
    u->genus = kGenus + 0x800 + 0x10 * m;
    u->sceneRes = res_with_ctl(ctl_of_member(m));
    an().pos[ctl_of_member(m)] = at;
  }
  static FldDungeonCell& cell(int c, int r) { return *fld_dungeon_cell(c, r); }
  static void room(int c, int r, uint8_t sides) {
    cell(c, r).type = 1;
    cell(c, r).sides = sides;
  }
  KwlnTask* task(int e) { return tasks_[e]; }
  void wander(int e) {
    run([&] { W_StParts_UpdateEneWanderMode(task(e)); });
  }
  void pursuit(int e) {
    run([&] { W_StParts_UpdateEnePursuitMode(task(e)); });
  }
  void open_field(int e) {
    run([&] { FUN_00454110(task(e)); });
  }
  static uint8_t flag(int e) { return fld_word<uint8_t>(kEnePursuitFlags + e); }
  static bool noted(const std::string& s) {
    return std::find(an().lines.begin(), an().lines.end(), s) != an().lines.end();
  }
  static int noted_prefix(const std::string& p) {
    return static_cast<int>(
        std::count_if(an().lines.begin(), an().lines.end(), [&](const std::string& l) { return l.rfind(p, 0) == 0; }));
  }

  GuestAddress table_ = 0;
  std::map<int, KwlnTask*> tasks_;
};

TEST_F(EnemyWander, TheThinkTaskReachesTheseModes) {
  const EneThinkCalls& d = ene_think_default_calls();
  EXPECT_EQ(d.wander, &W_StParts_UpdateEneWanderMode);
  EXPECT_EQ(d.pursuit, &W_StParts_UpdateEnePursuitMode);
  EXPECT_EQ(d.open_field, &FUN_00454110);
}

TEST_F(EnemyWander, CellTestNeedsThePassageOnlyAtTheMiddleOfASide) {
  room(2, 2, 0);
  room(3, 2, 0x1);
  cell(4, 2).type = 0;
  struct Case {
    float x, z;
    int32_t expected;
  };
  const Case cases[] = {
      {1600, 1300, 0},  // 100 inside the north edge, middle of the side, no passage
      {1300, 1300, 1},  // 100 from the north-west corner
      {1900, 1900, 1},  // the south-east corner
      {1600, 1600, 1},  // the middle
      {1300, 1600, 0},  // the west side's middle
      {1600, 1950, 0},  // the south side's middle
      {2400, 1300, 1},  // cell (3, 2): its north passage is open
      {2400, 1900, 0},  // cell (3, 2): its south side is closed
      {3200, 1600, 0},  // not a room cell
      {1600, 1350, 1},  // exactly 150 from the edge: no longer the side's margin
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(num(k.x) + " " + num(k.z));
    const float p[3] = {k.x, 0, k.z};
    int32_t r = -1;
    run([&] { r = FUN_00454d00(p); });
    EXPECT_EQ(r, k.expected);
  }
}

TEST_F(EnemyWander, PickDrawsTheStepAndDirectionAndKeepsLegsInsideTheirCells) {
  struct Case {
    const char* name;
    V3 at;
    uint8_t sides;  // of cell (2, 2)
    uint32_t r1, r2;
    uint8_t direction;  // 0xFF: every try failed
    uint16_t step;
    int8_t candColumn, candRow;
    int draws;
  };
  const Case cases[] = {
      // Direction 0 with the longest step leaves northwards through the open passage.
      {"north", {1600, 0, 1600}, 0x1, 0, 3999, 0, 799, 2, 1, 2},
      // The same leg with the north side closed fails, and so does every later draw of 0.
      {"closed", {1600, 0, 1600}, 0x0, 0, 3999, 0xFF, 400, 0, 0, 200},
      // Direction 4 moves half the step on both axes and stays in the cell.
      {"diagonal", {1600, 0, 1600}, 0xF, 100, 0, 4, 400, 2, 2, 2},
      // A diagonal that would leave the cell is refused even with every side open; the next
      // draws (0, 0) give a northward leg that ends in the cell's corner margin, which passes.
      {"diagonal out", {1900, 0, 1600}, 0xF, 100, 0, 0, 400, 2, 2, 4},
      // Direction 3 eastwards: (r1 mod 200) / 25 = 3, step 400 + 1234 / 10 = 523.
      {"east", {1600, 0, 1600}, 0x8, 75 + 200 * 7, 1234 + 4000 * 3, 3, 523, 3, 2, 2},
  };
  int e = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int c = 0; c < 16; ++c)
      for (int r = 0; r < 16; ++r) room(c, r, 0xF);
    room(2, 2, k.sides);
    EneThink* w = plant_enemy(e, kEnemyNormal, k.at, {1600, 0, 1600});
    std::memcpy(w->currentPoint, &k.at, 12);
    an().rolls = {k.r1, k.r2};
    an().draws = 0;
    uint8_t d = 0;
    run([&] { d = W_StParts_PickEneWanderDirection(task(e)); });
    EXPECT_EQ(d, k.direction);
    EXPECT_EQ(w->cellColumn, fld_cell_of(k.at.x));
    EXPECT_EQ(an().draws, k.draws);
    if (k.direction == 0xFF) {
      EXPECT_EQ(w->mode, kEneModeWander);
      EXPECT_EQ(w->wanderState, kEneWanderWalkHome);
    } else {
      EXPECT_EQ(w->wanderState, 2);
      EXPECT_EQ(w->wanderStep, k.step);
      EXPECT_EQ(w->candidateColumn, k.candColumn);
      EXPECT_EQ(w->candidateRow, k.candRow);
    }
    ++e;
  }
}

TEST_F(EnemyWander, WanderWalksALegWaitsAndPicksAgain) {
  for (int c = 0; c < 16; ++c)
    for (int r = 0; r < 16; ++r) room(c, r, 0xF);
  EneThink* w = plant_enemy(0, kEnemyNormal, {1600, 0, 1600}, {1600, 0, 1600});
  fld_word<uint8_t>(kEnePursuitFlags) = 1;
  an().rolls = {25 * 2, 1000};  // direction 2 (south), step 500
  wander(0);
  EXPECT_EQ(flag(0), 0);
  EXPECT_EQ(w->cellColumn, 2);
  EXPECT_EQ(w->wanderDirection, 2);
  EXPECT_EQ(w->wanderStep, 500);
  EXPECT_EQ(w->wanderState, 2);
  wander(0);
  EXPECT_EQ(pt(w->nextPoint), "1600 0 2100");
  EXPECT_EQ(w->wanderState, 3);
  // A refused point leaves the step as it was.
  an().accept = false;
  wander(0);
  EXPECT_EQ(w->wanderState, 3);
  an().accept = true;
  an().lines.clear();
  an().rolls = {65};  // the wait: 10 + 65 mod 30
  wander(0);
  EXPECT_EQ(an().lines, (std::vector<std::string>{"turn_mode " + hex(mover_of(0)) + " 3",
                                                  "move " + hex(mover_of(0)) + " 1600 0 2100 5",
                                                  "wait " + hex(mover_of(0)) + " 15"}));
  EXPECT_EQ(pt(w->currentPoint), "1600 0 2100");
  EXPECT_EQ(w->wanderState, 1);
  EXPECT_EQ(w->mode, kEneModeWander);
}

TEST_F(EnemyWander, AWaitRangeOfZeroWidthStillDrawsOnceAndWaitsTheShortest) {
  for (int c = 0; c < 16; ++c)
    for (int r = 0; r < 16; ++r) room(c, r, 0xF);
  params(kEnemyNormal).wanderWaitMin = params(kEnemyNormal).wanderWaitMax = 12;
  // A dungeon floor's wait step (sub-state 4): one draw, the shortest wait.
  EneThink* w = plant_enemy(0, kEnemyNormal, {1600, 0, 1600}, {1600, 0, 1600});
  w->wanderState = 4;
  an().rolls = {77, 123};
  an().draws = 0;
  an().lines.clear();
  wander(0);
  EXPECT_EQ(an().lines, (std::vector<std::string>{"wait " + hex(mover_of(0)) + " 12"}));
  EXPECT_EQ(an().draws, 1);
  EXPECT_EQ(an().rolls, (std::deque<uint32_t>{123}));  // the next draw is the next pick's
  EXPECT_EQ(w->wanderState, 1);
  // An open field's wander (kind 1's parameters): direction, step and the one wait draw.
  EneThink* o = plant_enemy(1, kEnemyGlowing, {0, 0, 0});
  an().rolls = {0, 0, 3, 55};
  an().draws = 0;
  an().lines.clear();
  open_field(1);
  EXPECT_EQ(an().lines.back(), "wait " + hex(mover_of(1)) + " 12");
  EXPECT_EQ(an().draws, 3);
  EXPECT_EQ(an().rolls, (std::deque<uint32_t>{55}));
  EXPECT_EQ(o->wanderState, 2);
}

TEST_F(EnemyWander, AWalkHomeThatFindsNoRouteFor600TicksSaysSoOnce) {
  for (int c = 0; c < 16; ++c)
    for (int r = 0; r < 16; ++r) room(c, r, 0xF);
  EneThink* w = plant_enemy(3, kEnemyNormal, {800, 0, 6400}, {800, 0, 800});
  w->wanderState = kEneWanderWalkHome;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 599; ++i) wander(3);
  qz_dt_ticks = 0;  // updates without a tick do not count
  for (int i = 0; i < 50; ++i) wander(3);
  qz_dt_ticks = 1;
  const std::string before = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 300; ++i) wander(3);
  const std::string after = testing::internal::GetCapturedStderr();
  EXPECT_EQ(before, "");
  EXPECT_EQ(after, "qzpc: enemy think: enemy row 3 has found no route home for 600 ticks\n");
  EXPECT_EQ(w->wanderState, kEneWanderWalkHome);
  // A route found at last starts the count afresh.
  an().routeFound = true;
  wander(3);
  EXPECT_EQ(w->wanderState, kEneWanderRouteNext);
  EXPECT_EQ(w->homeRetryTicks, 0);
}

TEST_F(EnemyWander, AnEnemyOutsideItsTerritoryWalksHomeAlongARoute) {
  for (int c = 0; c < 16; ++c)
    for (int r = 0; r < 16; ++r) room(c, r, 0xF);
  // Spawned at cell (1, 1) with territory 3000, standing 5000 away: every candidate is outside.
  EneThink* w = plant_enemy(0, kEnemyNormal, {800, 0, 6400}, {800, 0, 800});
  an().rolls = {};
  an().draws = 0;
  wander(0);
  EXPECT_EQ(an().draws, 200);  // 100 failed picks of two draws each
  EXPECT_EQ(w->wanderDirection, 0xFF);
  EXPECT_EQ(w->wanderState, kEneWanderWalkHome);
  // No route yet: the enemy stays in the walk home and asks again next frame.
  wander(0);
  wander(0);
  EXPECT_EQ(noted_prefix("route 0 1 8 800 0 6400 1 1"), 2);
  EXPECT_EQ(w->wanderState, kEneWanderWalkHome);
  EXPECT_EQ(flag(0), 2);
  an().routeFound = true;
  w->route[0] = {1, 1};
  w->route[1] = {1, 2};
  w->queueLength = 2;
  wander(0);
  EXPECT_EQ(w->wanderState, kEneWanderRouteNext);
  an().lines.clear();
  for (int i = 0; i < 5; ++i) wander(0);
  // The route's last entry first, at the pursuit speed with turn mode 0.
  EXPECT_EQ(an().lines, (std::vector<std::string>{"turn_mode " + hex(mover_of(0)) + " 0",
                                                  "move " + hex(mover_of(0)) + " 810 0 1620 10",
                                                  "turn_mode " + hex(mover_of(0)) + " 0",
                                                  "move " + hex(mover_of(0)) + " 810 0 820 10"}));
  EXPECT_EQ(w->wanderState, kEneWanderArrive);
  wander(0);
  EXPECT_EQ(w->wanderState, kEneWanderArrive);  // still walking
  an().count[mover_of(0)] = 0;
  wander(0);
  EXPECT_EQ(w->mode, kEneModeWander);
  EXPECT_EQ(w->wanderState, 0);
  EXPECT_EQ(flag(0), 0);
}

TEST_F(EnemyWander, DetectionDecidesByKindRuleAndFormation) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t seen;  // the member in view
    bool engage, heroNear, open, neverFlee, dispersed, grace, highGround, defeated;
    int32_t nearest;
    uint8_t mode, pursuit;  // 4/0: no switch
    int8_t target;
  };
  const Case cases[] = {
      {"hero, fights", kEnemyNormal, 0, true, true, false, false, false, false, false, false, 0, 3, 0, 0},
      {"hero out of reach", kEnemyNormal, 0, true, false, false, false, false, false, false, false, 0, 4, 0, 0},
      {"open follower: the nearest", kEnemyNormal, 1, true, false, true, false, false, false, false, false, 2, 3, 0, 2},
      {"follower in formation", kEnemyNormal, 1, true, true, false, false, false, false, false, false, 1, 4, 0, 0},
      {"avoids the hero", kEnemySpecial, 0, false, true, false, false, false, false, false, false, 0, 3, 24, 0},
      {"avoids an open follower", kEnemyNormal, 1, false, false, true, false, false, false, false, false, 2, 3, 24, 1},
      {"flag 3173: never flees", kEnemyNormal, 0, false, true, true, true, false, false, false, false, 0, 4, 0, 0},
      {"strong: open follower", kEnemyStrong, 1, false, false, true, false, false, false, false, false, 2, 3, 0, 2},
      {"strong: the hero", kEnemyStrong, 1, false, true, false, false, false, false, false, false, 1, 3, 0, 0},
      {"glowing, dispersed", kEnemyGlowing, 0, true, true, false, false, true, false, false, false, 0, 4, 0, 0},
      {"normal, dispersed", kEnemyNormal, 0, true, true, false, false, true, false, false, false, 0, 3, 0, 0},
      {"grace", kEnemyNormal, 0, true, true, false, false, false, true, false, false, 0, 4, 0, 0},
      {"raised ground", kEnemyNormal, 0, true, true, false, false, false, false, true, false, 0, 4, 0, 0},
      {"defeated", kEnemyNormal, 0, true, true, false, false, false, false, false, true, 0, 4, 0, 0},
  };
  int e = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    an() = Answers{};
    for (int m = 0; m < 4; ++m) plant_member(m, {100.0f * static_cast<float>(m + 1), 0, 0});
    for (int m = 0; m < 4; ++m) fld_party_row(m)->genus = kGenus + 0x800 + 0x10 * m;
    const float seenX = 100.0f * static_cast<float>(k.seen + 1);
    an().inView = [seenX](const float* p, float) { return p[0] == seenX; };
    an().ground = [seenX, &k](float x, float) { return k.highGround && x == seenX ? 60.0f : 0.0f; };
    an().engage = k.engage;
    an().heroNear = k.heroNear;
    if (k.open) an().open.insert(k.seen);
    if (k.neverFlee) an().flags.insert(kEneFlagNeverFlee);
    if (k.defeated) an().defeated.insert(fld_party_row(k.seen)->genus);
    an().nearest = k.nearest;
    fld_word<uint8_t>(kFollowerOrder) = k.dispersed ? 1 : 0;
    EneThink* w = plant_enemy(e, k.kind, {0, 0, 0});
    w->grace = k.grace;
    w->wanderState = 3;
    int32_t r = -1;
    run([&] { r = W_StParts_DetectParty(task(e)); });
    const bool switched = k.mode == kEneModePursuit;
    EXPECT_EQ(r, switched ? 1 : 0);
    EXPECT_EQ(w->mode, k.mode);
    EXPECT_EQ(w->pursuitState, k.pursuit);
    EXPECT_EQ(w->wanderState, switched ? 0 : 3);
    EXPECT_EQ(w->target, k.target);
    EXPECT_EQ(flag(e), switched ? 1 : 0);
    ++e;
  }
}

TEST_F(EnemyWander, NoticeShowsTheMarkThenEachKindActsAfterItsDelay) {
  struct Case {
    int32_t kind;
    bool engage;
    uint8_t next;
  };
  const Case cases[] = {{kEnemyNormal, true, 2},  {kEnemySpecial, false, 24}, {kEnemyGlowing, true, 7},
                        {kEnemyGlowing, false, 24}, {kEnemyStrong, true, 12},  {kEnemyReaper, true, 18},
                        {0, true, 1}};
  int e = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(e);
    EneThink* w = plant_enemy(e, k.kind, {50, 5, 60});
    w->mode = kEneModePursuit;
    w->pursuitState = 0;
    an().engage = k.engage;
    an().heroNear = e == 0;
    an().lines.clear();
    pursuit(e);
    std::vector<std::string> want = {"epl " + hex(kEffect5) + " 50 105 60", "epl_status " + hex(kEffect5) + " 7 3",
                                     "near_hero 2400"};
    if (e == 0) want.push_back("sound 1 8 3 4");
    for (const char* s : {"turn_mode ", "clear ", "path_mode "})
      want.push_back(s + hex(mover_of(e)) + (s[0] == 'c' ? "" : " 0"));
    EXPECT_EQ(an().lines, want);
    EXPECT_EQ(w->noticeCountdown, 2);
    EXPECT_EQ(w->pursuitState, 1);
    pursuit(e);
    pursuit(e);
    EXPECT_EQ(w->pursuitState, 1);
    EXPECT_EQ(w->noticeCountdown, 0);
    pursuit(e);
    EXPECT_EQ(w->pursuitState, k.next);
    ++e;
  }
}

// The noticed pause, through the task pass's gate for "ene think proc": at the raised rate every
// tick is followed by an update without one (qz_dt 0.5), which the think task does not take part
// in, so the pause lasts the same number of ticks; so does the re-aim wait of the chase.
TEST_F(EnemyWander, ThePauseAfterNoticingAndTheReaimWaitLastAsManyTicksAtEitherRate) {
  struct Restore {
    ~Restore() { qz_dt_active = 0, qz_dt_ticks = 1, qz_dt = 1.0f; }
  } restore;
  std::vector<std::pair<int, int>> lengths;  // (pause, re-aim) in ticks
  for (bool raised : {false, true}) {
    SCOPED_TRACE(raised);
    an() = Answers{};
    an().engage = true;
    plant_member(0, {300, 0, 0});
    EneThink* w = plant_enemy(raised ? 1 : 0, kEnemyNormal, {0, 0, 0}, {0, 0, 0});
    const int e = raised ? 1 : 0;
    w->mode = kEneModePursuit;
    w->pursuitState = 0;
    w->target = 0;
    qz_dt_active = raised ? 1 : 0;
    int ticks = 0, noticed = -1, aimed = -1, reaimed = -1;
    for (int k = 0; k < 400 && reaimed < 0; ++k) {
      const bool tick = !raised || k % 2 == 0;
      qz_dt_ticks = tick ? 1 : 0;
      ticks += tick;
      an().count[mover_of(e)] = 1;  // the chase's points never run out
      const uint8_t before = w->pursuitState;
      if (qzdt_task_begin(kEneThinkTaskName)) pursuit(e);
      if (before == 0 && w->pursuitState == 1) noticed = ticks;
      if (before == 1 && w->pursuitState == 2) aimed = ticks;
      if (before == 3 && w->pursuitState == 2) reaimed = ticks;
    }
    qz_dt_active = 0, qz_dt_ticks = 1;
    ASSERT_GE(noticed, 0);
    ASSERT_GE(aimed, 0);
    ASSERT_GE(reaimed, 0);
    lengths.push_back({aimed - noticed, reaimed - aimed});
  }
  EXPECT_EQ(lengths[0], lengths[1]);
  EXPECT_EQ(lengths[0].first, 3);  // the notice delay of 2, counted down, then the step on
}

TEST_F(EnemyWander, PursuitHandsTheFlightAndTheHuntToTheirSteps) {
  EneThink* w = plant_enemy(0, kEnemyStrong, {0, 0, 0});
  for (uint8_t s : {12, 15, 16, 17, 18, 23, 26}) {
    w->pursuitState = s;
    an().lines.clear();
    pursuit(0);
    const std::string want = s == 16 || s > 25 ? "" : s < 18 ? "runner" : "reaper";
    EXPECT_EQ(an().lines, want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want}) << int(s);
  }
}

TEST_F(EnemyWander, TheChaseAimsRunsAndEngagesInsideTheTerritory) {
  EneThink* w = plant_enemy(0, kEnemyNormal, {0, 0, 0});
  plant_member(1, {500, 0, 0});
  w->mode = kEneModePursuit;
  w->target = 1;
  w->pursuitState = 2;
  an().nearest = 1;
  an().ground = [](float, float) { return 20.0f; };
  an().lines.clear();
  pursuit(0);
  EXPECT_EQ(an().lines, (std::vector<std::string>{"clear " + hex(mover_of(0)), "turn_mode " + hex(mover_of(0)) + " 0",
                                                  "move " + hex(mover_of(0)) + " 500 20 0 10"}));
  EXPECT_EQ(w->pursuitState, 3);
  EXPECT_EQ(w->reaimCountdown, 5);
  // The re-aim countdown sends it back to aiming when it reaches 0.
  for (int i = 0; i < 4; ++i) pursuit(0);
  EXPECT_EQ(w->pursuitState, 3);
  EXPECT_EQ(w->reaimCountdown, 1);
  pursuit(0);
  EXPECT_EQ(w->pursuitState, 2);
  // An idle mover sends it back at once.
  pursuit(0);
  an().count[mover_of(0)] = 0;
  pursuit(0);
  EXPECT_EQ(w->pursuitState, 2);
  // In view within the engage distance: engage.
  pursuit(0);
  float range = 0;
  an().inView = [&](const float*, float r) {
    range = r;
    return true;
  };
  pursuit(0);
  EXPECT_EQ(range, 300.0f);
  EXPECT_EQ(w->mode, kEneModeEngage);
  EXPECT_EQ(w->pursuitState, 0);
}

TEST_F(EnemyWander, RaisedGroundEndsTheFirstChaseAndSendsTheSecondToTheBorder) {
  an().ground = [](float, float) { return 60.0f; };
  EneThink* a = plant_enemy(0, kEnemyNormal, {0, 0, 0});
  EneThink* b = plant_enemy(1, kEnemyGlowing, {0, 0, 0});
  plant_member(0, {500, 0, 0});
  for (EneThink* w : {a, b}) w->mode = kEneModePursuit;
  fld_word<uint8_t>(kEnePursuitFlags) = 1;
  a->pursuitState = 2;
  b->pursuitState = 7;
  pursuit(0);
  pursuit(1);
  EXPECT_EQ(a->mode, kEneModeWander);
  EXPECT_EQ(a->pursuitState, 0);
  EXPECT_EQ(flag(0), 0);
  EXPECT_EQ(b->mode, kEneModePursuit);
  EXPECT_EQ(b->pursuitState, 9);
}

TEST_F(EnemyWander, ATargetOutsideTheTerritoryIsWatchedFromTheBorder) {
  // Territory 3000 around (0, 0, 0); the target at 4000 east is within 3 x sight (3003).
  EneThink* w = plant_enemy(0, kEnemyNormal, {1000, 0, 0});
  plant_member(0, {3500, 0, 0});
  w->mode = kEneModePursuit;
  w->pursuitState = 2;
  pursuit(0);
  EXPECT_EQ(w->pursuitState, 4);
  an().lines.clear();
  pursuit(0);
  // The border point on the target's side, at the pursuit speed.
  EXPECT_EQ(an().lines, (std::vector<std::string>{"move " + hex(mover_of(0)) + " 3000 0 0 10"}));
  EXPECT_EQ(w->pursuitState, 5);
  pursuit(0);
  EXPECT_EQ(w->pursuitState, 5);  // still walking there
  an().count[mover_of(0)] = 0;
  an().lines.clear();
  pursuit(0);
  EXPECT_EQ(an().lines, (std::vector<std::string>{"clear " + hex(mover_of(0)),
                                                  "turn " + hex(mover_of(0)) + " 3500 0 0 5"}));
  EXPECT_EQ(w->pursuitState, 4);
  // Standing within 150 of the border point: no walk, straight to watching.
  an().pos[ctl_of_enemy(0)] = {2900, 0, 0};
  an().count[mover_of(0)] = 0;
  an().lines.clear();
  pursuit(0);
  EXPECT_EQ(noted_prefix("move"), 0);
  EXPECT_EQ(w->pursuitState, 5);
  // The target comes back in: aim again.
  an().pos[ctl_of_member(0)] = {2500, 0, 0};
  pursuit(0);
  EXPECT_EQ(w->pursuitState, 2);
  // The target goes beyond 3 x sight: give up.
  an().pos[ctl_of_member(0)] = {6000, 0, 0};
  an().pos[ctl_of_enemy(0)] = {0, 0, 0};
  pursuit(0);
  EXPECT_EQ(w->pursuitState, 4);
  pursuit(0);
  EXPECT_EQ(w->mode, kEneModeWander);
}

TEST_F(EnemyWander, RetargetSwitchesToANearerMember) {
  EneThink* w = plant_enemy(0, kEnemyNormal, {0, 0, 0});
  plant_member(0, {700, 0, 0});
  plant_member(1, {900, 0, 0});
  w->mode = kEneModePursuit;
  w->target = 1;
  w->pursuitState = 3;
  an().nearest = 0;
  int32_t r = -1;
  run([&] { r = FUN_0044f300(0); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(w->target, 0);
  EXPECT_EQ(w->pursuitState, 0);  // the notice plays again
  // The nearest is the current target: nothing.
  w->pursuitState = 3;
  run([&] { r = FUN_0044f300(0); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(w->pursuitState, 3);
  // Kind 2 while the followers are dispersed: nothing.
  EneThink* g2 = plant_enemy(1, kEnemyGlowing, {0, 0, 0});
  g2->target = 1;
  g2->pursuitState = 8;
  fld_word<uint8_t>(kFollowerOrder) = 1;
  run([&] { r = FUN_0044f300(1); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g2->target, 1);
  // An avoiding enemy flees from a nearer member within engage distance and in view.
  fld_word<uint8_t>(kFollowerOrder) = 0;
  an().engage = false;
  an().pos[ctl_of_member(0)] = {200, 0, 0};
  an().inView = [](const float*, float) { return true; };
  run([&] { r = FUN_0044f300(1); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g2->target, 0);
  EXPECT_EQ(g2->pursuitState, 24);
}

TEST_F(EnemyWander, TheFleeStepSideStepsAndKeepsToTheTerritory) {
  struct Case {
    const char* name;
    V3 member;
    uint32_t roll;
    float territory;
    std::string point;
  };
  const Case cases[] = {
      // Far member to the south: a right-angle step of 400, its side chosen by the draw.
      {"far, left", {0, 0, 1000}, 49, 3000, "400 0 0"},
      {"far, right", {0, 0, 1000}, 50, 3000, "-400 0 0"},
      // Near member: first 400 away from it, then the side step from there.
      {"near", {0, 0, 100}, 0, 3000, "400 0 -400"},
      // Outside the territory: the border point towards the flee point.
      {"border", {0, 0, 1000}, 0, 300, "300 0 0"},
  };
  int e = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    params(kEnemyNormal).territoryRadius = k.territory;
    EneThink* w = plant_enemy(e, kEnemyNormal, {0, 0, 0});
    plant_member(2, k.member);
    w->mode = kEneModePursuit;
    w->pursuitState = 24;
    w->target = 2;
    an().rolls = {k.roll};
    an().lines.clear();
    pursuit(e);
    EXPECT_EQ(an().lines, (std::vector<std::string>{"clear " + hex(mover_of(e)), "turn_mode " + hex(mover_of(e)) + " 0",
                                                    "move " + hex(mover_of(e)) + " " + k.point + " 10",
                                                    "sound 1 8 3 6"}));
    EXPECT_EQ(w->pursuitState, 25);
    pursuit(e);
    EXPECT_EQ(w->mode, kEneModePursuit);  // walking away
    an().count[mover_of(e)] = 0;
    pursuit(e);
    EXPECT_EQ(w->mode, kEneModeWander);
    ++e;
  }
  // A flee point off the ground: the step runs again next frame.
  an().ground = [](float, float) { return 80.0f; };
  EneThink* w = plant_enemy(e, kEnemyNormal, {0, 0, 0});
  w->mode = kEneModePursuit;
  w->pursuitState = 24;
  w->target = 2;
  pursuit(e);
  EXPECT_EQ(w->pursuitState, 24);
  EXPECT_EQ(noted_prefix("move " + hex(mover_of(e))), 0);
}

TEST_F(EnemyWander, OpenFieldsTouchWanderAndChaseOnlyTheHeroWithKindOnesParameters) {
  EneThink* w = plant_enemy(0, kEnemyGlowing, {0, 0, 0});
  plant_member(0, {500, 0, 0});
  plant_member(1, {100, 0, 0});
  // A step draw of 0 queues the enemy's own position, then the wait; kind 1's speeds and waits.
  an().rolls = {0, 0, 3};
  an().lines.clear();
  open_field(0);
  EXPECT_EQ(an().lines, (std::vector<std::string>{"turn_mode " + hex(mover_of(0)) + " 3",
                                                  "move " + hex(mover_of(0)) + " 0 0 0 5",
                                                  "wait " + hex(mover_of(0)) + " 13"}));
  EXPECT_EQ(w->wanderState, 2);
  // A follower in front is not noticed; the hero is, and kind 1's sight is used.
  float range = 0;
  an().nearest = 1;
  an().inView = [&](const float* p, float r) {
    range = r;
    return p[0] == 500.0f;
  };
  open_field(0);
  EXPECT_EQ(w->mode, kEneModePursuit);
  EXPECT_EQ(range, 1001.0f);
  open_field(0);
  EXPECT_EQ(w->noticeCountdown, 2);
  for (int i = 0; i < 3; ++i) open_field(0);
  EXPECT_EQ(w->pursuitState, 2);
  an().lines.clear();
  open_field(0);
  // The aim at the hero with kind 1's pursuit speed (10) and re-aim delay (5).
  EXPECT_EQ(an().lines.back(), "move " + hex(mover_of(0)) + " 500 0 0 10");
  EXPECT_EQ(w->reaimCountdown, 5);
  // Mode 5: the touch words on every frame.
  w->mode = kEneModeEngage;
  for (int i = 0; i < 2; ++i) {
    fld_word<int16_t>(kFldTouchedEnemyRow) = -1;
    fld_word<uint8_t>(kFldTouchedPartyMember) = 9;
    open_field(0);
    EXPECT_EQ(fld_word<int16_t>(kFldTouchedEnemyRow), 0);
    EXPECT_EQ(fld_word<uint8_t>(kFldTouchedPartyMember), 0);
  }
}

TEST_F(EnemyWander, TheRefugeIsThePassageOutOfTheFirstAnchorHall) {
  auto hall = [](int c, int r) {
    for (int dc = 0; dc < 2; ++dc)
      for (int dr = 0; dr < 2; ++dr) {
        room(c + dc, r + dr, 0);
        cell(c + dc, r + dr).kind = 8;
      }
    cell(c, r).origin = 1;
  };
  EneThink* w = plant_enemy(0, kEnemyNormal, {0, 0, 0});
  float out[3] = {1, 1, 1};
  // No anchor hall: the block at (0, 0), whose cell (1, 0) opens east into a plain cell.
  room(1, 0, 0x8);
  run([&] { FUN_00452f70(out, task(0)); });
  EXPECT_EQ(pt(out), "1610 0 20");
  EXPECT_EQ(pt(w->refugeInside), "810 0 20");
  // A hall at (5, 6) after one at (9, 3) in row-major order: (9, 3) is first.
  hall(5, 6);
  hall(9, 3);
  cell(9, 3).sides = 0x1 | 0x8;    // north out; east into the hall's own cell
  cell(10, 4).sides = 0x4 | 0x2;   // south out (the last found); west into the hall
  run([&] { FUN_00452f70(out, task(0)); });
  EXPECT_EQ(pt(out), "8010 0 4020");
  EXPECT_EQ(pt(w->refugeInside), "8010 0 3220");
  // A hall without a way out keeps (0, 0, 0).
  cell(9, 3).sides = 0;
  cell(10, 4).sides = 0;
  run([&] { FUN_00452f70(out, task(0)); });
  EXPECT_EQ(pt(out), "0 0 0");
  EXPECT_EQ(pt(w->refugeInside), "0 0 0");
}

}  // namespace
