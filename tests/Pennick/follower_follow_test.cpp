// The follow mode of the follower think task: the fixed and the line formation steps and their
// points, the formation states by distance to the hero, breaking off to disperse or fight, looking
// for the hero, the grid route walk and its end, the line slots, the dungeon-piece waypoints, the
// nearest anchor hall, and the cures and revives started before the states; over real controllers
// and movers, reached through the think task's dispatch, with the neighbours replaced by a recorder.
#include <cstring>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/fld_mover.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_npc_follow.h"
#include "Pennick/w_stparts_npc_think.h"

namespace field_test {
namespace {

struct Recorder {
  std::vector<std::string> lines;
  bool sees = true, seesEnemy = false, dungeon = true;
  int32_t plan = 1;          // what the route planner answers
  int8_t goal[2] = {0, 0};   // what it stores as the goal
  uint32_t badStatus = 0;
  int32_t bestCurer = -1, poisoned = -1, fallen = 0, daruroruru = 0, dozudi = 0;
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
constexpr float kHeroSpeed = 7.5f;

// Cell markers: (column * 1000 + 1, 0, row * 1000 + 2), so a test sees which cell was asked.
void marker(float* out, int32_t column, int32_t row) {
  out[0] = static_cast<float>(column * 1000 + 1);
  out[1] = 0.0f;
  out[2] = static_cast<float>(row * 1000 + 2);
}

const NpcFollowCalls& recording_calls() {
  static const NpcFollowCalls calls = {
      [](int32_t) { return rec().badStatus; },
      [] { return rec().bestCurer; },
      [](int32_t) { return rec().poisoned; },
      [](int32_t) { return rec().fallen; },
      [](int32_t) { return rec().daruroruru; },
      [](int32_t) { return rec().dozudi; },
      [](KwlnTask* t, int32_t m) { log("cure_self " + n(npc_think(t)->member) + " " + n(m)); },
      [](KwlnTask*, int32_t m, int32_t target) { log("cure " + n(m) + " " + n(target)); },
      [](int32_t m) { log("report0 " + n(m)); },
      [](KwlnTask* t, int32_t sc, int32_t sr, const float* p, int32_t gc, int32_t gr) {
        log("plan " + n(sc) + "," + n(sr) + " " + n(p[0]) + "," + n(p[1]) + "," + n(p[2]) + " -> " + n(gc) + "," +
            n(gr));
        npc_think(t)->goalCell[0] = rec().goal[0];
        npc_think(t)->goalCell[1] = rec().goal[1];
        return rec().plan;
      },
      marker,
      [](int32_t, int32_t) { return rec().seesEnemy ? 1 : 0; },
      [] { return rec().dungeon ? 1 : 0; },
      [] { return 0; },
      [](GuestAddress, const float*, float fov, float range) {
        log("sight " + n(fov) + " " + n(range));
        return rec().sees ? 1 : 0;
      },
      [] { return kHeroSpeed; },
  };
  return calls;
}

class FollowerFollow : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    rec() = Recorder{};
    install_sight();
    W_Misc_UseNpcFollowCalls(&recording_calls());
  }
  // The first think parameters of an installed field enemy table: view angle 90, sight range 3000.
  static void install_sight() {
    EneThinkParams p{};
    p.viewAngle = 90.0f;
    p.sightRange = 3000.0f;
    std::memcpy(qz_g2h(kFldEnemyTableImage), &p, sizeof p);
    qz_guest_write32(kFldEnemyTable, kFldEnemyTableImage);
  }
  void TearDown() override {
    W_Misc_UseNpcFollowCalls(nullptr);
    FieldUnits::TearDown();
  }

  // Party row m at (x, z) with its unit group, scene resource, controller and (followers) mover.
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
      if (m > 0) {
        row->moverTask = qz_h2g(Q_FldFrame_CreateCollisMoverTask(nullptr, row->sceneRes));
        KwlnTask* t = W_Misc_CreateNpcThinkProcTask(nullptr, m, qz_h2g(row));
        row->thinkTask = qz_h2g(t);
        npc_think(t)->mode = kNpcFollow;
      }
    });
    return row;
  }
  // The hero at the origin and follower m at (x, z), in follow state s.
  NpcThink* follower(int m, float x, float z, uint8_t s) {
    if (!fld_party_row(0)->genus) unit(0, 0, 0);
    unit(m, x, z);
    w(m)->followState = s;
    return w(m);
  }
  static NpcThink* w(int m) { return npc_think_of_member(m); }
  static KwlnTask* task(int m) { return qz_guest_ptr<KwlnTask>(fld_party_row(m)->thinkTask); }
  static KwlnTask* mover_task(int m) { return qz_guest_ptr<KwlnTask>(fld_party_row(m)->moverTask); }
  static FldMover* mover(int m) { return fld_mover(mover_task(m)); }
  static FldCtl* ctl(int m) {
    return fld_ctl(qz_guest_ptr<KwlnTask>(qz_guest_read32(fld_party_row(m)->sceneRes + scene_res::kCharCtlTask)));
  }
  static void cell(int m, int16_t column, int16_t row) {
    ctl(m)->gridX = column;
    ctl(m)->gridZ = row;
  }
  static void move(int m, float x, float z) {
    SgMatrix* mx = matrix(fld_party_row(m)->model);
    mx->pos.x = x;
    mx->pos.z = z;
  }
  // One frame of follower m's think task (its follow dispatch runs the follow mode).
  static void frame(int m) {
    run([&] { W_Misc_UpdateNpcThinkProcTask(task(m)); });
  }
  // The formation points come from console normalisation: equal to the worked values within 0.01.
  static void expect_near(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.01f) << i;
  }
  static std::vector<float> last_point(int m) {
    const FldMover* mv = mover(m);
    if (mv->count == 0) return {};
    const FldMovePoint& p = mv->points[mv->count - 1];
    return {p.pos[0], p.pos[1], p.pos[2], p.value};
  }
  static void add_point(int m, float x, float z) {
    const float p[3] = {x, 0, z};
    run([&] { Q_FldFrame_AddMovePoint(mover_task(m), p, 1.0f); });
  }
  static uint8_t& slot(int m) { return fld_word<uint8_t>(kFollowerSlots + static_cast<uint32_t>(m - 1)); }
  static bool has(const std::string& line) {
    for (const auto& l : rec().lines)
      if (l == line) return true;
    return false;
  }
  // A dungeon piece (scene resource type 18) at (x, z); pieces join at the list's head.
  void piece(uint32_t index, float x, float z) {
    plant_marker(kManager, zeroed(layout::kSceneResRecord), 18, index, x, 0, z, 0);
  }
};

TEST_F(FollowerFollow, FixedFormationStepGivesEachSlotItsPointAtTheHeroSpeed) {
  struct Case {
    int member;
    float lastZ;
    int32_t result;
    std::vector<float> point;  // x, y, z, speed; empty: no new point
  };
  for (const Case& k : {
           Case{1, 1000, 0, {-80, 0, 150, kHeroSpeed}}, Case{2, 1000, 0, {80, 0, 150, kHeroSpeed}},
           Case{3, 1000, 0, {0, 0, 300, kHeroSpeed}},
           Case{1, 199, 1, {}}, Case{1, 220, 0, {}}, Case{1, 250, 0, {-80, 0, 150, kHeroSpeed}},
           Case{3, 299, 1, {}}, Case{3, 350, 0, {}}, Case{3, 400, 0, {0, 0, 300, kHeroSpeed}},
       }) {
    SCOPED_TRACE(n(k.member) + " " + n(k.lastZ));
    clear_field_globals();
    NpcThink* f = follower(k.member, 500, 500, kFollowKeepFixed);
    slot(k.member) = static_cast<uint8_t>(k.member);
    run([&] { Q_FldFrame_SetMovePathMode(mover_task(k.member), 0); });
    f->last[0] = 0;
    f->last[1] = 0;
    f->last[2] = k.lastZ;
    float a = k.member == 3 ? 300.0f : 200.0f, b = k.member == 3 ? 400.0f : 250.0f;
    const float hero[3] = {0, 0, 0};
    int32_t r = -1;
    run([&] { r = FUN_00434920(task(k.member), hero, a, b); });
    EXPECT_EQ(r, k.result);
    expect_near(last_point(k.member), k.point);
    if (!k.point.empty()) {
      expect_near(std::vector<float>(f->last, f->last + 3), std::vector<float>(k.point.begin(), k.point.end() - 1));
    }
  }
}

TEST_F(FollowerFollow, LineFormationStepTrailsTheLeaderBesideItBySlot) {
  struct Case {
    uint8_t slot;
    float lastZ, modelZ;
    int32_t result;
    std::vector<float> point;
  };
  for (const Case& k : {
           Case{1, 1000, 500, 0, {-20, 0, 125, kHeroSpeed}}, Case{2, 1000, 500, 0, {40, 0, 125, kHeroSpeed}},
           Case{3, 1000, 500, 0, {-60, 0, 125, kHeroSpeed}}, Case{0, 1000, 500, 0, {0, 0, 126, kHeroSpeed}},
           // The leader within 200 of the last point: no new point; arrived within 125 of it.
           Case{1, 199, 124, 1, {}}, Case{1, 199, 126, 0, {}},
       }) {
    SCOPED_TRACE(n(k.slot) + " " + n(k.lastZ) + " " + n(k.modelZ));
    clear_field_globals();
    NpcThink* f = follower(1, 0, k.modelZ, kFollowKeepLine);
    slot(1) = k.slot;
    run([&] { Q_FldFrame_SetMovePathMode(mover_task(1), 0); });
    f->last[0] = 0;
    f->last[1] = 30;
    f->last[2] = k.lastZ;
    float leader[3] = {0, 50, 0};
    int32_t r = -1;
    run([&] { r = FUN_00434770(task(1), 125.0f, 200.0f, leader); });
    EXPECT_EQ(r, k.result);
    EXPECT_EQ(leader[1], 0.0f);
    expect_near(last_point(1), k.point);
  }
}

TEST_F(FollowerFollow, FixedFormationStandsNearKeepsUpFartherAndPlansBeyondReach) {
  struct Case {
    float z;
    uint8_t state;
    int points;
  };
  // Within 150 the queued point is dropped (stand); 150 to 800 keeps formation; beyond plans a route.
  for (const Case& k : {Case{100, kFollowInFixed, 0}, Case{400, kFollowKeepFixed, 1}, Case{900, kFollowPlan, 1}}) {
    SCOPED_TRACE(n(k.z));
    clear_field_globals();
    follower(1, 0, k.z, kFollowInFixed);
    run([&] { Q_FldFrame_SetMovePathMode(mover_task(1), 0); });
    add_point(1, 5, 5);
    frame(1);
    EXPECT_EQ(w(1)->followState, k.state);
    EXPECT_EQ(mover(1)->count, k.points);
  }
  // In state 9 the follower 400 away whose last point is far takes a new point and stays in 9.
  clear_field_globals();
  follower(1, 0, 400, kFollowKeepFixed);
  slot(1) = 1;
  run([&] { Q_FldFrame_SetMovePathMode(mover_task(1), 0); });
  w(1)->last[2] = 400;
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowKeepFixed);
  expect_near(last_point(1), (std::vector<float>{-80, 0, 150, kHeroSpeed}));
}

TEST_F(FollowerFollow, TheOrderToDisperseOrAnEnemyInSightEndsTheFormation) {
  for (uint8_t s : {kFollowInFixed, kFollowKeepFixed}) {
    SCOPED_TRACE(n(s));
    clear_field_globals();
    follower(1, 0, 400, s);
    follower(2, 0, 300, kFollowInFixed);
    slot(1) = 1;
    slot(2) = 2;
    fld_word<uint8_t>(kFollowerOrder) = 1;
    frame(1);
    // Every follower disperses at once.
    EXPECT_EQ(w(1)->mode, kNpcExplore);
    EXPECT_EQ(w(2)->mode, kNpcExplore);
    EXPECT_EQ(slot(1) + slot(2), 0);
    fld_word<uint8_t>(kFollowerOrder) = 0;
    w(1)->mode = kNpcFollow;
    w(1)->followState = s;
    rec().seesEnemy = true;
    frame(1);
    EXPECT_EQ(w(1)->mode, kNpcSolo);
    EXPECT_EQ(w(1)->followState, 0);
    rec().seesEnemy = false;
  }
}

TEST_F(FollowerFollow, LookingForTheHeroJoinsAFormationOrGoesTheWayBack) {
  struct Case {
    float z;
    bool sees, dungeon;
    uint8_t kind, collected;
    uint8_t state;
    bool report;
  };
  for (const Case& k : {
           Case{500, true, true, 0, 1, kFollowJoinFixed, true}, Case{500, true, true, 0, 0, kFollowJoinFixed, false},
           Case{500, true, true, 1, 1, kFollowJoinLine, false}, Case{500, false, true, 0, 0, kFollowPlan, false},
           Case{900, true, true, 0, 0, kFollowPlan, false}, Case{900, true, false, 0, 0, kFollowNearestWaypoint, false},
       }) {
    SCOPED_TRACE(n(k.z) + " " + n(k.sees) + " " + n(k.dungeon) + " " + n(k.kind));
    clear_field_globals();
    rec() = Recorder{};
    rec().sees = k.sees;
    rec().dungeon = k.dungeon;
    install_sight();
    follower(2, 0, k.z, kFollowLook);
    w(2)->treasureInSight = 1;
    fld_word<uint8_t>(kFollowerFormationKind) = k.kind;
    fld_word<uint8_t>(kMemberCollectedItems + 4) = k.collected;
    add_point(2, 5, 5);
    frame(2);
    EXPECT_EQ(w(2)->followState, k.state);
    EXPECT_EQ(has("report0 2"), k.report);
    EXPECT_EQ(mover(2)->pathMode, 1);
    EXPECT_EQ(mover(2)->count, 0);
    EXPECT_EQ(w(2)->treasureInSight, 0);
    if (k.z < 800) { EXPECT_TRUE(has("sight 90 3000")); }
  }
  // Without a field enemy table there are no sight parameters: the hero is not seen.
  qz_guest_write32(kFldEnemyTable, 0);
  w(2)->followState = kFollowLook;
  frame(2);
  EXPECT_EQ(w(2)->followState, kFollowNearestWaypoint);
}

TEST_F(FollowerFollow, TheRouteWalksFromTheStartEndAndEndsInThePlanAgain) {
  follower(1, 0, 0, kFollowPlan);
  cell(0, 5, 6);
  cell(1, 2, 3);
  w(1)->toAnchorHall = 1;
  frame(1);
  EXPECT_TRUE(has("plan 2,3 1600,0,2400 -> 5,6"));
  EXPECT_EQ(w(1)->followState, kFollowNextCell);
  EXPECT_EQ(w(1)->toAnchorHall, 0);
  // Path entry 0 is the goal; the walk takes the last entry first.
  w(1)->queueLength = 2;
  w(1)->path[0][0] = 5, w(1)->path[0][1] = 6;
  w(1)->path[1][0] = 3, w(1)->path[1][1] = 3;
  run([&] { Q_FldFrame_SetMovePathMode(mover_task(1), 0); });
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowWalkCell);
  EXPECT_EQ(std::vector<float>(w(1)->next, w(1)->next + 3), (std::vector<float>{3001, 0, 3002}));
  w(1)->stepScratch = 9;
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowNextCell);
  EXPECT_EQ(last_point(1), (std::vector<float>{3001, 0, 3002, 25.6f}));
  EXPECT_EQ(w(1)->current[0], 3001);
  EXPECT_EQ(w(1)->last[2], 3002);
  EXPECT_EQ(w(1)->stepScratch, 0);
  frame(1);
  EXPECT_EQ(w(1)->next[0], 5001);
  frame(1);
  frame(1);  // the path is used up
  EXPECT_EQ(w(1)->followState, kFollowRouteEnd);
  // At the end of the route in the hero's cell with no points left: back to planning, not to 0.
  cell(1, 5, 6);
  run([&] { Q_FldFrame_ClearMovePoints(mover_task(1)); });
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowPlan);
  // In the hero's cell with points still queued: look for the hero.
  w(1)->followState = kFollowRouteEnd;
  add_point(1, 1, 1);
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowLook);
}

TEST_F(FollowerFollow, AnUnreachableHeroIsApproachedThroughTheAnchorHalls) {
  // Anchor halls at cells (1, 1) (near the follower) and (9, 9) (near the hero).
  fld_dungeon_cell(1, 1)->kind = 8;
  fld_dungeon_cell(9, 9)->kind = 8;
  unit(0, 9001, 9002);
  follower(1, 1100, 1100, kFollowPlan);
  cell(0, 9, 9);
  cell(1, 4, 4);  // a closed cell: the route starts at the follower's anchor hall
  rec().plan = 0;
  frame(1);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"plan 4,4 3200,0,3200 -> 9,9", "plan 1,1 800,0,800 -> 11,11"}));
  EXPECT_EQ(w(1)->followState, kFollowRouteEnd);
  // The hall markers lie at (1001, 0, 1002) and (9001, 0, 9002): columns 1 and 11 by the grid rule.
  // An open own cell starts there; a found route leads to the hall.
  rec().lines.clear();
  rec().plan = 1;
  rec().goal[0] = 4, rec().goal[1] = 4;
  fld_dungeon_cell(4, 4)->sides = 0x0F;
  w(1)->followState = kFollowPlan;
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowNextCell);
  // At the hall the follower walks to the hero himself.
  w(1)->toAnchorHall = 1;
  w(1)->followState = kFollowRouteEnd;
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowToHero);
  EXPECT_EQ(mover(1)->pathMode, 0);
  EXPECT_EQ(last_point(1), (std::vector<float>{9001, 0, 9002, 25.6f}));
  run([&] { Q_FldFrame_ClearMovePoints(mover_task(1)); });
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowPlan);
}

TEST_F(FollowerFollow, NearestAnchorHallIsStrictlyNearerAndWithinTheSearchRadius) {
  fld_dungeon_cell(2, 0)->kind = 8;  // marker (2001, 0, 2): as near, but visited later (x outer)
  fld_dungeon_cell(0, 2)->kind = 8;  // marker (1, 0, 2002)
  fld_dungeon_cell(15, 15)->kind = 8;
  fld_dungeon_cell(1, 1)->kind = 3;  // not an anchor hall, though nearest
  unit(0, 1001, 1002);
  float out[3] = {-1, -1, -1};
  run([&] { FUN_00437e80(out, 0); });
  EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 0, 2002}));
  // Nothing nearer than 8000: the point is zero.
  matrix(fld_party_row(0)->model)->pos.x = 30000;
  run([&] { FUN_00437e80(out, 0); });
  EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 0, 0}));
}

TEST_F(FollowerFollow, LineSlotsAreTakenInOrderAndTheLineFollowsTheSlotAhead) {
  struct Case {
    uint8_t other2, other3, slot;
  };
  for (const Case& k : {Case{0, 0, 1}, Case{1, 0, 2}, Case{0, 1, 2}, Case{1, 2, 3}, Case{2, 3, 1}, Case{1, 3, 2},
                        Case{3, 2, 1}}) {
    SCOPED_TRACE(n(k.other2) + " " + n(k.other3));
    clear_field_globals();
    follower(1, 0, 400, kFollowJoinLine);
    slot(1) = 3;  // cleared by the state
    slot(2) = k.other2;
    slot(3) = k.other3;
    add_point(1, 5, 5);
    frame(1);
    EXPECT_EQ(slot(1), k.slot);
    EXPECT_EQ(w(1)->followState, kFollowInLine);
    EXPECT_EQ(mover(1)->count, 0);
    EXPECT_EQ(mover(1)->pathMode, 0);
  }
  // Slot 2 follows the holder of slot 1 (member 3 here): its point trails member 3.
  clear_field_globals();
  follower(1, 0, 1700, kFollowKeepLine);
  unit(3, 0, 1000);
  slot(1) = 2;
  slot(3) = 1;
  run([&] { Q_FldFrame_SetMovePathMode(mover_task(1), 0); });
  w(1)->last[2] = 2000;
  frame(1);
  expect_near(last_point(1), (std::vector<float>{40, 0, 1125, kHeroSpeed}));
  EXPECT_EQ(w(1)->followState, kFollowKeepLine);
  // 800 or more from the leader: the way back.
  move(1, 0, 1900);
  w(1)->last[2] = 1100;
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowPlan);
  // In the line, slot 1 at the hero stands; slot 2 at the hero keeps its points; away, both trail.
  for (uint8_t s : {1, 2}) {
    clear_field_globals();
    follower(1, 0, 100, kFollowInLine);
    slot(1) = s;
    add_point(1, 5, 5);
    frame(1);
    EXPECT_EQ(mover(1)->count, s == 1 ? 0 : 1);
    EXPECT_EQ(w(1)->followState, kFollowInLine);
    move(1, 0, 300);
    frame(1);
    EXPECT_EQ(w(1)->followState, kFollowKeepLine);
    EXPECT_EQ(w(1)->last[2], 300);
  }
  // Without a slot the line state does nothing.
  slot(1) = 0;
  w(1)->followState = kFollowInLine;
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowInLine);
}

TEST_F(FollowerFollow, WaypointsLeadTowardsTheHeroAndSkipPiecesInLineWithTheCurrentOne) {
  // Off the dungeon floors: the walk over the dungeon pieces. List order: the last planted first.
  rec().dungeon = false;
  piece(3, 3000, 100);   // shares z with nothing, nearest the hero of the rest
  piece(2, 2000, 2000);  // shares x with the start piece: skipped although nearest the hero
  piece(1, 2000, 6000);  // the start piece, nearest the follower
  unit(0, 2000, 1500);
  follower(1, 2100, 7000, kFollowNearestWaypoint);
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowWaypointWalk);
  EXPECT_EQ(std::vector<float>(w(1)->waypoint, w(1)->waypoint + 3), (std::vector<float>{2000, 0, 6000}));
  frame(1);
  EXPECT_EQ(std::vector<float>(w(1)->waypoint, w(1)->waypoint + 3), (std::vector<float>{3000, 0, 100}));
  EXPECT_EQ(w(1)->waypointIndex, 2);
  // The mover still had points: the chosen waypoint was added behind them.
  EXPECT_EQ(mover(1)->count, 2);
  EXPECT_EQ(last_point(1), (std::vector<float>{3000, 0, 100, 25.6f}));
  // With no points left the follower walks to the hero; near him it joins the line. The choice
  // still moves on (to the piece at (2000, 2000), which shares nothing with (3000, 100)).
  run([&] { Q_FldFrame_ClearMovePoints(mover_task(1)); });
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowFinalLeg);
  EXPECT_EQ(w(1)->waypointIndex, 1);
  EXPECT_EQ(last_point(1), (std::vector<float>{2000, 0, 1500, 25.6f}));
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowFinalLeg);
  move(1, 2000, 1900);
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowJoinLine);
  // No piece within 8000: the walk goes to the previous waypoint.
  move(1, 90000, 0);
  w(1)->followState = kFollowNearestWaypoint;
  frame(1);
  EXPECT_EQ(w(1)->followState, kFollowWaypointWalk);
  EXPECT_EQ(std::vector<float>(w(1)->waypoint, w(1)->waypoint + 3), (std::vector<float>{2000, 0, 2000}));
  EXPECT_EQ(last_point(1), (std::vector<float>{2000, 0, 2000, 25.6f}));
}

TEST_F(FollowerFollow, CuresAndRevivesAreStartedBeforeTheStates) {
  struct Case {
    uint32_t bad;
    int32_t curer, poisoned, fallen, fallenHp, daru, dozu;
    std::vector<std::string> lines;
    bool revive;
  };
  for (const Case& k : {
           Case{0x80, 2, -1, 0, 0, 0, 0, {"cure_self 2 2"}, false},
           Case{0x80, 1, -1, 0, 0, 0, 0, {}, false},
           Case{0, 2, 0, 0, 0, 0, 0, {"cure 2 0"}, false},
           Case{0, 3, 1, 0, 0, 0, 0, {}, false},
           Case{0, -1, -1, 3, 0, 2, 1, {}, true},
           Case{0, -1, -1, 3, 0, 0, 2, {}, true},
           Case{0, -1, -1, 3, 0, 1, 2, {}, false},
           Case{0, -1, -1, 3, 10, 2, 0, {}, false},
       }) {
    SCOPED_TRACE(n(k.curer) + " " + n(k.poisoned) + " " + n(k.fallen) + " " + n(k.daru) + " " + n(k.dozu));
    clear_field_globals();
    rec() = Recorder{};
    rec().badStatus = k.bad;
    rec().bestCurer = k.curer;
    rec().poisoned = k.poisoned;
    rec().fallen = k.fallen;
    rec().daruroruru = k.daru;
    rec().dozudi = k.dozu;
    follower(2, 0, 400, 2);  // state 2 does nothing
    unit(3, 0, 600);
    *qz_guest_ptr<uint16_t>(qz_guest_read32(fld_party_row(3)->genus + 4) + 8) = static_cast<uint16_t>(k.fallenHp);
    w(2)->actionTarget = -1;
    frame(2);
    EXPECT_EQ(rec().lines, k.lines);
    EXPECT_EQ(w(2)->reviveRequested, k.revive ? 1 : 0);
    if (k.revive) { EXPECT_EQ(w(2)->actionTarget, 3); }
    if (k.poisoned == 0 && k.curer == 2) { EXPECT_EQ(w(2)->actionTarget, 0); }
    EXPECT_EQ(w(2)->followState, 2);
  }
}

}  // namespace
}  // namespace field_test
