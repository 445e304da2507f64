// The explore mode of the follower think task and the grid route search: the four wall-following
// orders, the same-room counter, the unvisited and the least-visited choices, the visit cycles
// of the members, the hall marking, the walk from cell to cell and its dead ends, the treasure
// walk and the item's storage, and the breadth-first route with its cut; over real controllers
// and movers on a planted dungeon grid, with the neighbours replaced by a recorder.
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/fld_mover.h"
#include "Main/dat_record.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_npc_explore.h"
#include "Pennick/w_stparts_npc_follow.h"
#include "Pennick/w_stparts_npc_think.h"

namespace field_test {
namespace {

struct Recorder {
  std::vector<std::string> lines;
  bool seesFoe = false;
  uint32_t badStatus = 0;
  uint32_t random = 50;
  GuestAddress object = 0;
  std::array<std::pair<int32_t, int32_t>, 20> pairs{};  // id, value of the collected store
  int32_t equipments = 0;
  DatEquipEntry stored{};
  KwlnTask* treasureTask = nullptr;
};
Recorder& rec() {
  static Recorder r;
  return r;
}
void log(const std::string& s) { rec().lines.push_back(s); }
std::string n(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Cell markers near the cell centres: (800 column + 10, 0, 800 row + 20).
void marker(float* out, int32_t column, int32_t row) {
  out[0] = static_cast<float>(column * 800 + 10);
  out[1] = 0.0f;
  out[2] = static_cast<float>(row * 800 + 20);
}

const NpcExploreCalls& recording_calls() {
  static const NpcExploreCalls calls = {
      [](int32_t, int32_t) { return rec().seesFoe ? 1 : 0; },
      [](int32_t m) { log("chest_sight " + n(m)); },
      [](int32_t) { return rec().badStatus; },
      [](KwlnTask* t, int32_t m) { log("cure_self " + n(npc_think(t)->member) + " " + n(m)); },
      [](int32_t) { return 0; },
      [](int32_t) { return 0; },
      [](int32_t) { return 0; },
      marker,
      [] { return rec().random; },
      [](GuestAddress asker, float d) {
        log("find_object " + n(asker == qz_h2g(fld_party_row(1))) + " " + n(d));
        return rec().object;
      },
      [](int32_t m) { log("report_open_box " + n(m)); },
      [](GuestAddress object) {
        log("treasure_task " + n(object == rec().object));
        // No destroy delay: the test ends it at once.
        rec().treasureTask = kwlnTaskInitEx("treasure free proc", 100, 0, 0, nullptr, nullptr, nullptr);
        return rec().treasureTask;
      },
      [](int32_t owner, int32_t k) {
        EXPECT_EQ(owner, 258);
        return rec().pairs[k].first;
      },
      [](int32_t, int32_t k) { return rec().pairs[k].second; },
      [](int32_t, int32_t k, int32_t id) { rec().pairs[k].first = id; },
      [](int32_t, int32_t k, int32_t v) { rec().pairs[k].second = v; },
      [](int32_t owner) {
        EXPECT_EQ(owner, 258);
        return rec().equipments;
      },
      [](int32_t owner, int32_t index, const DatEquipEntry* e) {
        log("equipment " + n(owner) + " " + n(index));
        rec().stored = *e;
        return 1;
      },
  };
  return calls;
}

class FollowerExplore : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    rec() = Recorder{};
    EneThinkParams p{};
    p.viewAngle = 90.0f;
    p.sightRange = 3000.0f;
    std::memcpy(qz_g2h(kFldEnemyTableImage), &p, sizeof p);
    qz_guest_write32(kFldEnemyTable, kFldEnemyTableImage);
    W_Misc_UseNpcExploreCalls(&recording_calls());
    // The anchor-hall search and the route walk of the follow mode read the same markers.
    static const NpcFollowCalls follow = {
        [](int32_t) { return 0u; },
        [] { return -1; },
        [](int32_t) { return -1; },
        [](int32_t) { return 0; },
        [](int32_t) { return 0; },
        [](int32_t) { return 0; },
        [](KwlnTask*, int32_t) {},
        [](KwlnTask*, int32_t, int32_t) {},
        [](int32_t) {},
        W_Misc_PlanFollowerRoute,
        marker,
        [](int32_t, int32_t) { return 0; },
        [] { return 1; },
        [] { return 0; },
        [](GuestAddress, const float*, float, float) { return 0; },
        [] { return 1.0f; },
    };
    W_Misc_UseNpcFollowCalls(&follow);
  }
  void TearDown() override {
    W_Misc_UseNpcExploreCalls(nullptr);
    W_Misc_UseNpcFollowCalls(nullptr);
    FieldUnits::TearDown();
  }

  // Party row m at (x, z) in cell (column, row), with its unit group, controller, mover and (for
  // a follower) think task in explore mode.
  FldUnit* unit(int m, float x, float z) {
    FldUnit* row = fld_party_row(m);
    const GuestAddress datUnit = zeroed(80);
    *qz_guest_ptr<uint16_t>(datUnit + 8) = 50;
    row->genus = zeroed(12);
    qz_guest_write32(row->genus + 4, datUnit);
    row->sceneRes = unit_res(kResModelChar, static_cast<uint32_t>(m), x, 0, z, &row->model);
    row->charId = static_cast<uint16_t>(m + 1);
    run([&] {
      KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | m), 0, 30.0f);
      qz_guest_write32(row->sceneRes + scene_res::kCharCtlTask, qz_h2g(ctl));
      fld_ctl(ctl)->gridX = static_cast<int16_t>(fld_cell_of(x));
      fld_ctl(ctl)->gridZ = static_cast<int16_t>(fld_cell_of(z));
      if (m > 0) {
        row->moverTask = qz_h2g(Q_FldFrame_CreateCollisMoverTask(nullptr, row->sceneRes));
        KwlnTask* t = W_Misc_CreateNpcThinkProcTask(nullptr, m, qz_h2g(row));
        row->thinkTask = qz_h2g(t);
        npc_think(t)->mode = kNpcExplore;
      }
    });
    return row;
  }
  NpcThink* follower(int m, int column, int row) {
    if (!fld_party_row(0)->genus) unit(0, 0, 0);
    unit(m, static_cast<float>(column * 800), static_cast<float>(row * 800));
    return w(m);
  }
  static NpcThink* w(int m) { return npc_think_of_member(m); }
  static KwlnTask* task(int m) { return qz_guest_ptr<KwlnTask>(fld_party_row(m)->thinkTask); }
  static KwlnTask* mover_task(int m) { return qz_guest_ptr<KwlnTask>(fld_party_row(m)->moverTask); }
  static FldMover* mover(int m) { return fld_mover(mover_task(m)); }
  static FldDungeonCell* cell(int x, int z) { return fld_dungeon_cell(x, z); }
  static uint8_t& visits(NpcThink* f, int x, int z) { return f->visits[z * 16 + x]; }
  // Follower 1 about to choose in cell (5, 5), open on all sides, by the left-hand rule (west first).
  NpcThink* choosing_in_an_open_cell() {
    NpcThink* f = follower(1, 5, 5);
    cell(5, 5)->sides = 0x0F;
    f->exploreState = kExploreChoose;
    at(f, 5, 5);
    f->rule = 0;
    f->heading = 1;
    return f;
  }
  static void at(NpcThink* f, int x, int z) {
    f->currentCell[0] = f->nextCell[0] = static_cast<int8_t>(x);
    f->currentCell[1] = f->nextCell[1] = static_cast<int8_t>(z);
  }
  // A corridor between two neighbouring cells (both sides opened).
  static void join(int x0, int z0, int x1, int z1) {
    const uint8_t toward = x1 > x0 ? 0x08 : x1 < x0 ? 0x02 : z1 > z0 ? 0x04 : 0x01;
    const uint8_t back = toward == 0x08 ? 0x02 : toward == 0x02 ? 0x08 : toward == 0x04 ? 0x01 : 0x04;
    cell(x0, z0)->sides |= toward;
    cell(x1, z1)->sides |= back;
  }
  // One frame of the think task (its dispatch runs the explore mode), or of the explore mode alone.
  static void frame(int m) {
    run([&] { W_Misc_UpdateNpcThinkProcTask(task(m)); });
  }
  static void explore(int m) {
    run([&] { W_Misc_UpdateFollowerExploreMode(task(m)); });
  }
  static std::vector<float> curve_point(int m, int i) {
    const FldMovePoint& p = mover(m)->curvePoints[i];
    return {p.pos[0], p.pos[1], p.pos[2], p.value};
  }
  static std::vector<float> queued_point(int m, int i) {
    const FldMovePoint& p = mover(m)->points[i];
    return {p.pos[0], p.pos[1], p.pos[2], p.value};
  }
  static int32_t call(int32_t (*fn)(KwlnTask*), int m) {
    int32_t r = -1;
    run([&] { r = fn(task(m)); });
    return r;
  }
};

constexpr uint8_t bit_of(char d) { return d == 'N' ? 0x01 : d == 'W' ? 0x02 : d == 'S' ? 0x04 : 0x08; }
constexpr int dir_of(char d) { return d == 'N' ? 1 : d == 'W' ? 2 : d == 'S' ? 3 : 4; }

TEST_F(FollowerExplore, EachRuleTakesTheFirstOpenSideOfItsOrderAndTurnsBackInADeadEnd) {
  // The orders by rule and heading (north, west, south, east).
  const char* orders[4][4] = {{"WNES", "SWNE", "ESWN", "NESW"},
                              {"ENWS", "NWSE", "WSEN", "SENW"},
                              {"NEWS", "WNSE", "SWEN", "ESNW"},
                              {"NWES", "WSNE", "SEWN", "ENSW"}};
  int32_t (*picks[4])(KwlnTask*) = {W_Misc_PickFollowerDirectionLeftHand, W_Misc_PickFollowerDirectionRightHand,
                                    W_Misc_PickFollowerDirectionStraightThenRight, FUN_00432bb0};
  NpcThink* f = follower(1, 5, 5);
  for (int rule = 0; rule < 4; ++rule) {
    for (int heading = 1; heading <= 4; ++heading) {
      const char* order = orders[rule][heading - 1];
      // The first k sides of the order closed: the (k + 1)-th is taken; with k = 3 only the side
      // behind is open, and it is the last of every order.
      for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(n(rule) + " " + n(heading) + " " + n(k));
        uint8_t sides = 0;
        for (int i = k; i < 4; ++i) sides |= bit_of(order[i]);
        cell(5, 5)->sides = sides;
        at(f, 5, 5);
        f->heading = static_cast<uint8_t>(heading);
        const char d = order[k];
        EXPECT_EQ(call(picks[rule], 1), dir_of(d));
        EXPECT_EQ(f->nextCell[0], 5 + (d == 'E') - (d == 'W'));
        EXPECT_EQ(f->nextCell[1], 5 + (d == 'S') - (d == 'N'));
        if (k == 3) {
          EXPECT_EQ(dir_of(d), (heading + 1) % 4 + 1);  // the reverse of the heading
        }
      }
      cell(5, 5)->sides = 0;
      at(f, 5, 5);
      EXPECT_EQ(call(picks[rule], 1), 0);
      EXPECT_EQ(f->nextCell[0], 5);
      EXPECT_EQ(f->nextCell[1], 5);
    }
  }
  // A heading that is not 1 to 4 picks nothing.
  cell(5, 5)->sides = 0x0F;
  for (uint8_t h : {0, 5}) {
    f->heading = h;
    EXPECT_EQ(call(picks[0], 1), 0);
  }
}

TEST_F(FollowerExplore, SameRoomCounterSwitchesTheRuleAfterNineStepsWithinAHall) {
  NpcThink* f = follower(1, 5, 5);
  for (int x : {5, 6}) {
    cell(x, 5)->width = 2;
    cell(x, 5)->kind = 8;
  }
  cell(5, 5)->sides = 0x08;  // east only
  auto step = [&](int32_t (*pick)(KwlnTask*)) {
    at(f, 5, 5);
    f->heading = 4;
    return call(pick, 1);
  };
  struct Case {
    uint8_t rule, switched;
    int32_t (*pick)(KwlnTask*);
  };
  for (const Case& k : {Case{0, 1, W_Misc_PickFollowerDirectionLeftHand},
                        Case{1, 0, W_Misc_PickFollowerDirectionRightHand},
                        Case{2, 3, W_Misc_PickFollowerDirectionStraightThenRight}, Case{3, 2, FUN_00432bb0}}) {
    SCOPED_TRACE(n(k.rule));
    f->rule = k.rule;
    f->queueLength = 0;
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(step(k.pick), 4);
    EXPECT_EQ(f->rule, k.rule);
    EXPECT_EQ(f->queueLength, 8);
    step(k.pick);
    EXPECT_EQ(f->rule, k.switched);
    EXPECT_EQ(f->queueLength, 0);
  }
  // The count a route search left behind: past nine, the next step in the hall switches.
  f->rule = 0;
  f->queueLength = 40;
  step(W_Misc_PickFollowerDirectionLeftHand);
  EXPECT_EQ(f->rule, 1);
  // A step into a cell of another kind starts the count again; outside a two-wide hall it stays.
  f->queueLength = 5;
  cell(6, 5)->kind = 2;
  step(W_Misc_PickFollowerDirectionRightHand);
  EXPECT_EQ(f->queueLength, 0);
  f->queueLength = 5;
  cell(5, 5)->width = 1;
  step(W_Misc_PickFollowerDirectionRightHand);
  EXPECT_EQ(f->queueLength, 5);
  EXPECT_EQ(f->rule, 1);
}

TEST_F(FollowerExplore, UnvisitedAndLeastVisitedChoicesReadTheNeighboursCounts) {
  NpcThink* f = follower(1, 5, 5);
  // Unvisited: east, west, north, south; only open sides count.
  struct Unvisited {
    uint8_t sides;
    std::array<uint8_t, 4> counts;  // north, west, south, east
    int32_t answer;
  };
  for (const Unvisited& k : {Unvisited{0x0F, {0, 0, 0, 0}, 4}, Unvisited{0x0F, {0, 0, 0, 1}, 2},
                             Unvisited{0x0F, {0, 3, 0, 1}, 1}, Unvisited{0x0E, {0, 3, 0, 1}, 3},
                             Unvisited{0x07, {1, 1, 1, 0}, 0}}) {
    cell(5, 5)->sides = k.sides;
    visits(f, 5, 4) = k.counts[0], visits(f, 4, 5) = k.counts[1], visits(f, 5, 6) = k.counts[2],
                visits(f, 6, 5) = k.counts[3];
    at(f, 5, 5);
    EXPECT_EQ(call(W_Misc_FindFollowerUnvisitedDirection, 1), k.answer) << int(k.sides);
  }
  // Least visited: starting from the own count, a side no more visited becomes the answer and
  // its count the new limit (a later side wins a tie); none: 0 and the heading stays.
  struct Least {
    uint8_t sides, own;
    std::array<uint8_t, 4> counts;  // north, west, south, east
    int32_t answer;
  };
  for (const Least& k : {Least{0x0F, 3, {2, 5, 4, 2}, 4}, Least{0x0F, 3, {3, 1, 0, 2}, 3},
                         Least{0x07, 3, {3, 4, 4, 0}, 1}, Least{0x0F, 1, {2, 2, 2, 2}, 0},
                         Least{0x00, 9, {0, 0, 0, 0}, 0}}) {
    SCOPED_TRACE(n(k.sides) + " " + n(k.own));
    cell(5, 5)->sides = k.sides;
    visits(f, 5, 5) = k.own;
    visits(f, 5, 4) = k.counts[0], visits(f, 4, 5) = k.counts[1], visits(f, 5, 6) = k.counts[2],
                visits(f, 6, 5) = k.counts[3];
    at(f, 5, 5);
    f->heading = 2;
    EXPECT_EQ(call(FUN_004339d0, 1), k.answer);
    EXPECT_EQ(f->heading, k.answer ? k.answer : 2);
  }
  // Open sides on the grid's edge lead nowhere and are never chosen.
  cell(15, 0)->sides = 0x0F;
  visits(f, 14, 0) = 7, visits(f, 15, 1) = 7, visits(f, 15, 0) = 7;
  at(f, 15, 0);
  EXPECT_EQ(call(W_Misc_FindFollowerUnvisitedDirection, 1), 0);
  EXPECT_EQ(call(FUN_004339d0, 1), 3);  // south (7), not the east or north outside the grid
}

TEST_F(FollowerExplore, MembersBacktrackOnTheirOwnVisitCycles) {
  follower(1, 3, 3);
  follower(2, 3, 3);
  follower(3, 3, 3);
  struct Case {
    int member;
    uint8_t kind, before;
    int32_t answer;
  };
  for (const Case& k : {Case{1, 3, 4, 1}, Case{1, 3, 8, 0}, Case{1, 1, 8, 1}, Case{1, 1, 4, 0}, Case{1, 2, 44, 0},
                        Case{3, 3, 9, 1}, Case{3, 1, 17, 1}, Case{3, 1, 2, 0},
                        Case{2, 3, 2, 1}, Case{2, 3, 4, 0}, Case{2, 1, 3, 1}, Case{2, 1, 8, 0},
                        Case{2, 3, 5, 1}, Case{2, 1, 7, 1}}) {
    SCOPED_TRACE(n(k.member) + " " + n(k.kind) + " " + n(k.before));
    NpcThink* f = w(k.member);
    cell(6, 2)->kind = k.kind;
    visits(f, 6, 2) = k.before;
    at(f, 0, 0);
    marker(f->current, 6, 2);  // the current point lies in cell (6, 2)
    EXPECT_EQ(call(FUN_00431880, k.member), k.answer);
    EXPECT_EQ(visits(f, 6, 2), k.before + 1);
    EXPECT_EQ(f->currentCell[0], 6);
    EXPECT_EQ(f->currentCell[1], 2);
    EXPECT_EQ(f->nextCell[0], 6);
    EXPECT_EQ(f->nextCell[1], 2);
  }
}

TEST_F(FollowerExplore, HallMarkingCountsTheHallsOtherThreeCells) {
  NpcThink* f = follower(1, 4, 4);
  for (int x : {4, 5})
    for (int z : {4, 5}) cell(x, z)->width = 2;
  cell(4, 4)->origin = 1;
  for (int x : {4, 5}) {
    for (int z : {4, 5}) {
      SCOPED_TRACE(n(x) + " " + n(z));
      std::memset(f->visits, 0, sizeof f->visits);
      at(f, x, z);
      run([&] { FUN_004334d0(task(1)); });
      for (int cx : {4, 5})
        for (int cz : {4, 5}) EXPECT_EQ(visits(f, cx, cz), cx == x && cz == z ? 0 : 1) << cx << "," << cz;
      int total = 0;
      for (uint8_t v : f->visits) total += v;
      EXPECT_EQ(total, 3);
    }
  }
  // A cell one wide is no hall.
  std::memset(f->visits, 0, sizeof f->visits);
  cell(7, 7)->width = 1;
  at(f, 7, 7);
  run([&] { FUN_004334d0(task(1)); });
  for (uint8_t v : f->visits) EXPECT_EQ(v, 0);
}

TEST_F(FollowerExplore, TheWalkStepsFromMarkerToMarkerThroughTheThinkTask) {
  // A corridor east from (2, 5) to (4, 5); member 1 walks by the left hand, heading north first.
  NpcThink* f = follower(1, 2, 5);
  join(2, 5, 3, 5);
  join(3, 5, 4, 5);
  frame(1);  // start, choose and target in one frame
  EXPECT_EQ(f->exploreState, kExploreWalk);
  EXPECT_EQ(f->rule, 0);
  EXPECT_EQ(f->direction, 4);
  EXPECT_EQ(f->heading, 4);
  EXPECT_EQ(mover(1)->pathMode, 1);
  EXPECT_EQ(std::vector<float>(f->last, f->last + 3), (std::vector<float>{1610, 0, 4020}));
  EXPECT_EQ(std::vector<float>(f->next, f->next + 3), (std::vector<float>{2410, 0, 4020}));
  frame(1);  // the point is handed on; no wait (50 modulo 100)
  EXPECT_EQ(mover(1)->curveCount, 1);
  EXPECT_EQ(curve_point(1, 0), (std::vector<float>{2410, 0, 4020, 25.6f}));
  EXPECT_EQ(mover(1)->count, 0);
  EXPECT_EQ(f->exploreState, kExploreChoose);
  EXPECT_EQ(f->currentCell[0], 3);
  EXPECT_EQ(visits(f, 3, 5), 1);
  frame(1);  // choose east again (the heading is east: north is closed) and target (4, 5)
  EXPECT_EQ(f->exploreState, kExploreWalk);
  EXPECT_EQ(std::vector<float>(f->next, f->next + 3), (std::vector<float>{3210, 0, 4020}));
  rec().random = 109;  // 109 modulo 100 is 9: a wait follows the point
  frame(1);
  EXPECT_EQ(mover(1)->count, 1);
  EXPECT_EQ(mover(1)->points[0].value, 60.0f);
  EXPECT_EQ(f->currentCell[0], 4);
  // At the end of the corridor the only way is back west, to the visited (3, 5).
  frame(1);
  EXPECT_EQ(f->direction, 2);
  EXPECT_EQ(f->exploreState, kExploreWalk);
}

TEST_F(FollowerExplore, AVisitedCellIsAvoidedForAnUnvisitedOneAndTheRuleFlips) {
  NpcThink* f = choosing_in_an_open_cell();
  visits(f, 4, 5) = 1;
  visits(f, 6, 5) = 2;  // east also visited: the unvisited search (east, west, north, south) takes north
  marker(f->current, 5, 5);
  explore(1);
  EXPECT_EQ(f->direction, 1);
  EXPECT_EQ(f->heading, 1);
  EXPECT_EQ(f->rule, 1);
  EXPECT_EQ(f->exploreState, kExploreWalk);
  EXPECT_EQ(std::vector<float>(f->next, f->next + 3), (std::vector<float>{4010, 0, 3220}));
}

TEST_F(FollowerExplore, AVisitCountOf128ReadsAsUnvisited) {
  // The count byte is read signed: 128 is -128, not above 0, so the picked cell is taken as it is
  // and no unvisited search flips the rule.
  NpcThink* f = choosing_in_an_open_cell();
  visits(f, 4, 5) = 128;
  visits(f, 6, 5) = 2;
  marker(f->current, 5, 5);
  explore(1);
  EXPECT_EQ(f->rule, 0);
  EXPECT_EQ(f->exploreState, kExploreWalk);
  EXPECT_EQ(std::vector<float>(f->next, f->next + 3), (std::vector<float>{3210, 0, 4020}));  // cell (4, 5)
}

TEST_F(FollowerExplore, AClosedCellSendsTheFollowerToTheNearestAnchorHallAndStartsAgain) {
  NpcThink* f = follower(1, 5, 5);
  cell(7, 5)->kind = 8;  // marker (5610, 0, 4020)
  explore(1);
  EXPECT_EQ(f->exploreState, kExploreWait);
  EXPECT_EQ(f->direction, 0);
  EXPECT_EQ(mover(1)->pathMode, 0);
  EXPECT_EQ(mover(1)->count, 1);
  EXPECT_EQ(queued_point(1, 0), (std::vector<float>{5610, 0, 4020, 25.6f}));
  explore(1);
  EXPECT_EQ(f->exploreState, kExploreWait);
  run([&] { Q_FldFrame_ClearMovePoints(mover_task(1)); });
  explore(1);
  EXPECT_EQ(f->exploreState, kExploreStart);
  EXPECT_EQ(f->heading, 0);
  // The least-visited choice with no side to take re-targets the current cell.
  cell(5, 5)->sides = 0x01;
  visits(f, 5, 4) = 3;
  f->exploreState = kExploreLeastVisited;
  at(f, 5, 5);
  marker(f->current, 5, 5);
  explore(1);
  EXPECT_EQ(f->direction, 0);
  EXPECT_EQ(f->exploreState, kExploreTarget);
  explore(1);
  EXPECT_EQ(std::vector<float>(f->next, f->next + 3), (std::vector<float>{4010, 0, 4020}));
}

TEST_F(FollowerExplore, ChecksAheadOfTheStatesFightCureAndLookForTreasure) {
  NpcThink* f = follower(1, 5, 5);
  f->exploreState = kExploreWait;
  rec().badStatus = 0x10;
  explore(1);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"chest_sight 1", "cure_self 1 1"}));
  rec().lines.clear();
  rec().seesFoe = true;
  explore(1);
  EXPECT_EQ(f->mode, kNpcSolo);
  EXPECT_EQ(f->exploreState, 0);
  EXPECT_TRUE(rec().lines.empty());
}

TEST_F(FollowerExplore, TreasureInReachIsApproachedAndNoneEndsTheDetourByTheOrder) {
  NpcThink* f = follower(1, 0, 0);
  FldObject* o = fld_object(0);
  o->inUse = 1;
  const float pos[3] = {1000, 0, 0};
  std::memcpy(reinterpret_cast<uint8_t*>(o) + 268, pos, sizeof pos);
  rec().object = qz_h2g(o);
  f->exploreState = kExploreToTreasure;
  f->treasureInSight = 1;
  explore(1);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"chest_sight 1", "find_object 1 3000"}));
  EXPECT_EQ(f->treasure, qz_h2g(o));
  EXPECT_EQ(f->exploreState, kExploreOpen);
  EXPECT_EQ(mover(1)->pathMode, 0);
  ASSERT_EQ(mover(1)->count, 1);
  EXPECT_EQ(queued_point(1, 0), (std::vector<float>{800, 0, 0, 25.6f}));
  // No object in reach: back to following (gathered) or to a fresh walk (dispersed).
  for (uint8_t order : {0, 1}) {
    rec().object = 0;
    fld_word<uint8_t>(kFollowerOrder) = order;
    f->mode = kNpcExplore;
    f->exploreState = kExploreToTreasure;
    f->treasureInSight = 1;
    explore(1);
    EXPECT_EQ(f->mode, order ? kNpcExplore : kNpcFollow);
    EXPECT_EQ(f->returnMode, order);
    EXPECT_EQ(f->treasureInSight, 0);
    EXPECT_EQ(f->exploreState, 0);
  }
}

TEST_F(FollowerExplore, AnOpenedItemIsStoredByItsIdShownAndTheObjectMarkedOpened) {
  struct Case {
    const char* what;
    uint16_t id;
    uint8_t count;
    std::vector<std::pair<int32_t, int32_t>> pairs;  // the store before
    std::vector<std::pair<int32_t, int32_t>> after;  // expected, the same length
    uint8_t flag;
    bool equipment;
    int32_t equipments = 2;  // entries the collected equipment list holds
    const char* err = "";    // what stderr says
  };
  std::vector<std::pair<int32_t, int32_t>> full, fullAfter;
  for (int k = 0; k < 20; ++k) full.push_back({4200 + k, 1});
  for (const Case& k : {
           Case{"unstored", 4021, 3, {{4021, 1}}, {{4021, 1}}, 0, false},
           Case{"stack capped", 4100, 5, {{4200, 2}, {4100, 97}}, {{4200, 2}, {4100, 99}}, 1, false},
           Case{"stack added", 4100, 5, {{4100, 10}}, {{4100, 15}}, 1, false},
           Case{"first empty pair", 4100, 3, {{4200, 4}, {4300, 0}, {0, 0}}, {{4200, 4}, {4100, 3}, {0, 0}}, 1, false},
           Case{"store full", 4100, 3, full, full, 1, false, 2,
                "qzpc: follower treasure: no room in the collected items of owner 258; item 4100 is lost\n"},
           Case{"equipment", 1234, 1, {}, {}, 1, true},
           Case{"equipment full", 1234, 1, {}, {}, 1, false, 20,
                "qzpc: follower treasure: no room in the collected equipment of owner 258; item 1234 is lost\n"},
       }) {
    SCOPED_TRACE(k.what);
    clear_field_globals();
    rec() = Recorder{};
    for (size_t i = 0; i < k.pairs.size(); ++i) rec().pairs[i] = k.pairs[i];
    rec().equipments = k.equipments;
    NpcThink* f = follower(1, 0, 0);
    FldObject* o = fld_object(3);
    o->inUse = 1;
    o->entry = zeroed(8);
    *qz_guest_ptr<uint16_t>(o->entry + 2) = k.id;
    *qz_guest_ptr<uint8_t>(o->entry + 6) = k.count;
    *qz_guest_ptr<uint8_t>(o->entry + 7) = 42;
    reinterpret_cast<DatEquipEntry*>(o->item)->itemId = k.id;
    reinterpret_cast<DatEquipEntry*>(o->item)->attack = 77;
    rec().object = qz_h2g(o);
    f->treasure = rec().object;
    f->treasureInSight = 1;
    f->exploreState = kExploreOpen;
    testing::internal::CaptureStderr();
    explore(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.err);
    std::vector<std::string> want = {"chest_sight 1", "report_open_box 1", "treasure_task 1"};
    if (k.equipment) want.push_back("equipment 258 2");
    EXPECT_EQ(rec().lines, want);
    for (size_t i = 0; i < k.after.size(); ++i) EXPECT_EQ(rec().pairs[i], k.after[i]) << i;
    if (k.equipment) {
      EXPECT_EQ(rec().stored.itemId, 1234);
      EXPECT_EQ(rec().stored.attack, 77);
    }
    EXPECT_EQ(fld_word<uint8_t>(kMemberCollectedItems), k.flag);
    EXPECT_EQ(fld_party_row(1)->pickedItem[0], k.id);
    EXPECT_EQ(fld_party_row(1)->pickedItem[1], 42);
    EXPECT_EQ(o->scriptStarted, 1u);
    EXPECT_EQ(f->exploreState, kExploreAfter);
    EXPECT_EQ(f->treasureInSight, 0);
    EXPECT_EQ(f->treasureTask, qz_h2g(rec().treasureTask));
    // The mode waits for the treasure task, then goes back by the order.
    explore(1);
    EXPECT_EQ(f->exploreState, kExploreAfter);
    run([&] { kwlnTaskDestroy(rec().treasureTask); });
    explore(1);
    EXPECT_EQ(f->mode, kNpcFollow);
    EXPECT_EQ(f->treasureTask, 0u);
  }
}

TEST_F(FollowerExplore, AGoneOrOpenedObjectIsLeftAfterTheWalk) {
  NpcThink* f = follower(1, 0, 0);
  FldObject* o = fld_object(0);
  struct Case {
    GuestAddress object;
    int32_t inUse;
    uint32_t opened;
  };
  for (const Case& k : {Case{0, 1, 0}, Case{qz_h2g(o), 0, 0}, Case{qz_h2g(o), 1, 1}}) {
    o->inUse = k.inUse;
    o->scriptStarted = k.opened;
    f->mode = kNpcExplore;
    f->treasure = k.object;
    f->treasureInSight = 1;
    f->exploreState = kExploreOpen;
    const float p[3] = {5, 0, 5};
    run([&] { Q_FldFrame_AddMovePoint(mover_task(1), p, 1.0f); });
    explore(1);
    EXPECT_EQ(f->exploreState, kExploreOpen);  // still walking
    run([&] { Q_FldFrame_ClearMovePoints(mover_task(1)); });
    rec().lines.clear();
    explore(1);
    EXPECT_EQ(f->mode, kNpcFollow);
    EXPECT_EQ(f->treasureInSight, 0);
    EXPECT_EQ(rec().lines, (std::vector<std::string>{"chest_sight 1"}));
  }
}

class FollowerRoute : public FollowerExplore {
 protected:
  int32_t plan(int sc, int sr, int gc, int gr) {
    const float p[3] = {123, 7, 456};
    int32_t r = -1;
    run([&] { r = W_Misc_PlanFollowerRoute(task(1), sc, sr, p, gc, gr); });
    return r;
  }
  static std::vector<std::pair<int, int>> path(const NpcThink* f) {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < f->queueLength; ++i) v.push_back({f->path[i][0], f->path[i][1]});
    return v;
  }
};

TEST_F(FollowerRoute, FindsTheShortestWayGoalFirstAndAnswersNoWhenTheGoalIsCutOff) {
  NpcThink* f = follower(1, 2, 2);
  // An L from (2, 2) down to (2, 5) and east to (6, 5), with a dead-end branch east of (2, 3).
  for (int z = 2; z < 5; ++z) join(2, z, 2, z + 1);
  for (int x = 2; x < 6; ++x) join(x, 5, x + 1, 5);
  join(2, 3, 3, 3);
  join(3, 3, 4, 3);
  const float queued[3] = {1, 0, 1};
  run([&] { Q_FldFrame_AddMovePoint(mover_task(1), queued, 1.0f); });
  EXPECT_EQ(plan(2, 2, 6, 5), 1);
  EXPECT_EQ(path(f), (std::vector<std::pair<int, int>>{{6, 5}, {5, 5}, {4, 5}, {3, 5}, {2, 5}, {2, 4}, {2, 3}}));
  EXPECT_EQ(std::vector<float>(f->current, f->current + 3), (std::vector<float>{123, 0, 456}));
  EXPECT_EQ(std::vector<float>(f->last, f->last + 3), (std::vector<float>{123, 7, 456}));
  EXPECT_EQ(mover(1)->count, 0);
  EXPECT_EQ(mover(1)->pathMode, 0);
  EXPECT_EQ(f->startCell[0], 2);
  EXPECT_EQ(f->goalCell[0], 6);
  // A goal next to the start is found in the first expansion.
  EXPECT_EQ(plan(2, 2, 2, 3), 1);
  EXPECT_EQ(path(f), (std::vector<std::pair<int, int>>{{2, 3}}));
  EXPECT_EQ(f->routeOutOfCells, 0);
  // A goal behind closed sides: the queue runs dry.
  EXPECT_EQ(plan(2, 2, 9, 9), 0);
  EXPECT_EQ(f->routeOutOfCells, 32);
}

TEST_F(FollowerRoute, AStartEqualToTheGoalClearsTheSearchAndAnswersNo) {
  NpcThink* f = follower(1, 2, 2);
  // An earlier search's leftovers, then a start that is its own goal in a closed cell.
  EXPECT_EQ(plan(2, 2, 9, 9), 0);
  std::memset(f->nodes, 0x11, sizeof f->nodes);
  f->queue[5] = 77;
  f->routeOutOfCells = 0;
  EXPECT_EQ(plan(4, 4, 4, 4), 0);
  for (const auto& node : f->nodes) EXPECT_EQ(node[0] | node[1] | node[2] | node[3], 0);
  for (int32_t e : f->queue) EXPECT_EQ(e, 0);
  EXPECT_EQ(f->startCell[0], 4);
  EXPECT_EQ(f->goalCell[1], 4);
  EXPECT_EQ(f->routeOutOfCells, 32);
}

TEST_F(FollowerRoute, AFollowerOutsideTheGridPlansNoRouteAndWritesOnlyItsRecord) {
  NpcThink* f = follower(1, 2, 2);
  for (int x = 0; x < 15; ++x) join(x, 2, x + 1, 2);
  // The record moved into a block with guard bytes on both sides.
  constexpr uint32_t kGuard = 256;
  const GuestAddress block = zeroed(sizeof(NpcThink) + 2 * kGuard);
  uint8_t* b = qz_guest_ptr<uint8_t>(block);
  std::memset(b, 0xA5, kGuard);
  std::memcpy(b + kGuard, f, sizeof(NpcThink));
  std::memset(b + kGuard + sizeof(NpcThink), 0x5A, kGuard);
  void* kept = kwlnTaskGetWorkData(task(1));
  kwlnTaskSetWorkData(task(1), b + kGuard);
  NpcThink* g = reinterpret_cast<NpcThink*>(b + kGuard);
  for (float x : {-1300.0f, 12900.0f}) {
    SCOPED_TRACE(x);
    const float p[3] = {x, 0, 1600};
    const int32_t column = smapWorldToColumn(p), row = smapWorldToRow(p);
    EXPECT_EQ(column, x < 0 ? -1 : 16);
    int32_t r = -1;
    run([&] { r = W_Misc_PlanFollowerRoute(task(1), column, row, p, 5, 2); });
    EXPECT_EQ(r, 0);
    std::memcpy(g->current, p, sizeof p);
    run([&] { r = FUN_00431880(task(1)); });
    EXPECT_EQ(r, 0);
    for (uint32_t i = 0; i < kGuard; ++i) {
      ASSERT_EQ(b[i], 0xA5) << "before the record, byte " << i;
      ASSERT_EQ(b[kGuard + sizeof(NpcThink) + i], 0x5A) << "after the record, byte " << i;
    }
  }
  kwlnTaskSetWorkData(task(1), kept);
}

TEST_F(FollowerRoute, ARouteLongerThanAHundredCellsIsCutToTheEntriesNearestTheGoal) {
  NpcThink* f = follower(1, 0, 1);
  // A snake over rows 1 to 15: row 1 east, row 2 west, ..., joined at the ends.
  std::vector<std::pair<int, int>> snake;
  for (int z = 1; z < 16; ++z)
    for (int i = 0; i < 16; ++i) snake.push_back({z % 2 ? i : 15 - i, z});
  for (size_t i = 0; i + 1 < snake.size(); ++i) join(snake[i].first, snake[i].second, snake[i + 1].first, snake[i + 1].second);
  const auto goal = snake.back();
  EXPECT_EQ(plan(0, 1, goal.first, goal.second), 1);
  std::vector<std::pair<int, int>> want(snake.rbegin(), snake.rbegin() + 100);
  EXPECT_EQ(path(f), want);
  // The follow mode walks the cut route from its far end towards the goal.
  f->mode = kNpcFollow;
  f->followState = kFollowNextCell;
  run([&] { W_Misc_UpdateFollowerFollowMode(task(1)); });
  const auto far = snake[snake.size() - 100];
  EXPECT_EQ(std::vector<float>(f->next, f->next + 3),
            (std::vector<float>{static_cast<float>(far.first * 800 + 10), 0, static_cast<float>(far.second * 800 + 20)}));
}

}  // namespace
}  // namespace field_test
