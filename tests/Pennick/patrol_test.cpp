// The school-trip patrol characters: planted patrol and party rows, placement markers and model
// records in guest memory, recording stand-ins for the scene, model, mover, sight and script
// neighbours, and a short-lived stand-in for the "w wait task" that the task pass runs.
#include "Pennick/w_stparts_kyoto.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Pennick/w_misc.h"

using namespace field_test;

namespace {

struct FakeMover {
  int32_t mode = 0, pathMode = 0, turnMode = 0;
  std::vector<FldMovePoint> points;
  bool refuse = false;
};

struct Answers {
  std::map<uint32_t, GuestAddress> res;       // scene resources by id (markers and characters)
  std::map<GuestAddress, std::vector<float>> ctlPos;  // controller (guest address) -> position
  std::map<KwlnTask*, FakeMover> movers;
  int loadingFrames = 0;  // answers "still streaming" this many times
  std::vector<std::string> lines;
  int32_t sight = 0;  // answer of the line-of-sight test
  std::vector<float> sightArgs;
  std::vector<std::vector<int32_t>> waits;  // frames, procedure
  std::vector<KwlnTask*> scripts;
  std::vector<std::vector<double>> markers;  // angle, radius, colour
  GuestAddress nextModel = 0;
};
Answers& A() {
  static Answers a;
  return a;
}
void note(const std::string& s) { A().lines.push_back(s); }
int noted(const std::string& prefix) {
  int n = 0;
  for (const auto& l : A().lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

GuestAddress gblock(uint32_t n) {
  void* p = sg_calloc(1, n, 0);
  return qz_h2g(p);
}
KwlnTask* idle_task(const char* name) {
  return kwlnTaskCreate(nullptr, name, 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
}
// A task that ends on its (frames + 1)-th update, as the wait task does.
KwlnTask* countdown_task(KwlnTask* parent, int32_t frames) {
  const GuestAddress w = gblock(4);
  qz_guest_write32(w, static_cast<uint32_t>(frames));
  return kwlnTaskCreate(parent, "w wait task", 10,
                        [](KwlnTask* t) -> GuestAddress {
                          auto* n = static_cast<int32_t*>(kwlnTaskGetWorkData(t));
                          return (*n)-- <= 0 ? 0xFFFFFFFFu : 0;
                        },
                        nullptr, qz_g2h(w));
}

const KyotoNpcCalls kCalls = {
    [](uint32_t id) {
      auto it = A().res.find(id);
      return it == A().res.end() ? GuestAddress{0} : it->second;
    },
    [](uint32_t index, GuestAddress model) {
      const GuestAddress r = gblock(512);
      *qz_guest_ptr<uint16_t>(r) = static_cast<uint16_t>(0x400 | index);
      const GuestAddress ctl = gblock(16);
      qz_guest_write32(r + scene_res::kCharCtlTask, ctl);
      qz_guest_write32(r + scene_res::kModelCharNpc, model);
      note("res " + std::to_string(index));
      return r;
    },
    [](uint32_t id) { note("visible " + std::to_string(id)); },
    [](uint32_t id, int32_t icon) { note("icon " + std::to_string(id) + " " + std::to_string(icon)); },
    [](uint32_t id) { note("destroy res " + std::to_string(id)); },
    [](int32_t ch) { return static_cast<GuestAddress>(0x100 + ch); },
    [](GuestAddress g) { note("destroy genus " + std::to_string(g)); },
    [](int32_t ch) { return ch * 10; },
    [](uint16_t type, int16_t id) {
      note("model " + std::to_string(type) + " " + std::to_string(id));
      return plant_model(gblock(layout::kModel), 0, 0, 0);
    },
    [](GuestAddress) { return A().loadingFrames-- > 0 ? 0 : 1; },
    [](GuestAddress, int32_t motion, int32_t blend, int32_t loop) {
      note("anim " + std::to_string(motion) + " " + std::to_string(blend) + " " + std::to_string(loop));
    },
    [](GuestAddress) { note("destroy model"); },
    [](int32_t ch) { return 100 + ch; },
    [](KwlnTask*, const float*, float deg) { note("rotate " + std::to_string(static_cast<int>(deg))); },
    [](KwlnTask* ctl, const float* p) {
      A().ctlPos[qz_h2g(ctl)] = {p[0], p[1], p[2]};
      note("place " + std::to_string(static_cast<int>(p[0])));
    },
    [](KwlnTask*, uint32_t bits) { note("flags " + std::to_string(bits)); },
    [](KwlnTask* ctl, float* out) {
      const auto& p = A().ctlPos[qz_h2g(ctl)];
      for (int i = 0; i < 3; ++i) out[i] = p.empty() ? 0.0f : p[i];
    },
    [](GuestAddress) {
      KwlnTask* t = idle_task("mover");
      A().movers[t];
      return t;
    },
    [](KwlnTask* m) { return static_cast<int32_t>(A().movers[m].points.size()); },
    [](KwlnTask* m, const float* p, float speed) {
      FakeMover& f = A().movers[m];
      if (f.refuse) return 0;
      f.points.push_back({kMoveTo, {p[0], p[1], p[2]}, speed, 0});
      return 1;
    },
    [](KwlnTask* m, const float* p, int32_t ticks) {
      A().movers[m].points.push_back({kMoveTurn, {p[0], p[1], p[2]}, static_cast<float>(ticks), 0});
      return 1;
    },
    [](KwlnTask* m, int32_t i) { return &A().movers[m].points.at(static_cast<size_t>(i)); },
    [](KwlnTask* m, int32_t i, const FldMovePoint* p) {
      auto& v = A().movers[m].points;
      if (v.size() <= static_cast<size_t>(i)) v.resize(static_cast<size_t>(i) + 1);
      v[static_cast<size_t>(i)] = *p;
    },
    [](KwlnTask* m, int32_t n) { A().movers[m].points.resize(static_cast<size_t>(n)); },
    [](KwlnTask* m) { A().movers[m].points.clear(); },
    [](KwlnTask* m, int32_t mode) { A().movers[m].pathMode = mode; },
    [](KwlnTask* m, int32_t t) { A().movers[m].turnMode = t; },
    [](KwlnTask* m, int32_t mode) { A().movers[m].mode = mode; },
    [](const float* a, const float* b, float d) {
      const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
      return d > std::sqrt(dx * dx + dy * dy + dz * dz) ? 1 : 0;
    },
    [](GuestAddress, const float*, float fov, float range) {
      A().sightArgs = {fov, range};
      return A().sight;
    },
    [](KwlnTask* parent, int32_t frames, int32_t proc) {
      A().waits.push_back({frames, proc});
      return countdown_task(parent, frames);
    },
    [](const void*, uint32_t, int32_t proc) {
      note("script copy " + std::to_string(proc));
      A().scripts.push_back(idle_task("script"));
      return A().scripts.back();
    },
    [](void*, uint32_t, int32_t proc) {
      note("script " + std::to_string(proc));
      A().scripts.push_back(idle_task("script"));
      return A().scripts.back();
    },
    [](KwlnTask* parent, GuestAddress, float angle, float radius, uint32_t colour) {
      A().markers.push_back({angle, radius, static_cast<double>(colour)});
      return kwlnTaskCreate(parent, "marker", 4174, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
    },
    [](KwlnTask*, int32_t v) { note("pad " + std::to_string(v)); },
    [](KwlnTask*, int32_t v) { note("pop " + std::to_string(v)); },
    [](KwlnTask*, int32_t v) { note("lock " + std::to_string(v)); },
};

class Patrol : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    A() = Answers{};
    W_StParts_UseKyotoNpcCalls(&kCalls);
    run([&] {
      fld_state()->padTask = qz_h2g(idle_task("pad"));
      fld_state()->enemyPopTask = qz_h2g(idle_task("pop"));
      fld_state()->eventTask = qz_h2g(idle_task("event"));
    });
  }
  void TearDown() override {
    W_StParts_UseKyotoNpcCalls(nullptr);
    FieldUnits::TearDown();
  }

  // A placement marker of the type and index at (x, 0, z) turned by yaw.
  GuestAddress marker(uint32_t type, int index, float x, float z, float yaw = 0.0f) {
    const GuestAddress m = zeroed(280);
    const float p[3] = {x, 0.0f, z};
    std::memcpy(qz_g2h(m + 256), p, 12);
    std::memcpy(qz_g2h(m + 268), &yaw, 4);
    A().res[type << 10 | static_cast<uint32_t>(index)] = m;
    return m;
  }
  // Patrol row r on the field at (x, 0, z) with its mover and think task.
  void put_npc(int r, int kind, float x, float z) {
    run([&] {
      FldUnit* u = fld_patrol_row(r);
      u->genus = 0x100 + r;
      u->charId = static_cast<uint16_t>(r + 2);
      u->model = plant_model(zeroed(layout::kModel), x, 0, z);
      u->sceneRes = kCalls.create_char_res(10 + r, u->model);
      u->moverTask = qz_h2g(kCalls.create_mover(u->sceneRes));
      u->thinkTask = qz_h2g(W_StParts_CreateKyotoNpcThinkProcTask(nullptr, r, kind));
    });
  }
  void put_all() {
    for (int r = 0; r < 4; ++r) put_npc(r, r == 0 ? 0 : r == 2 ? 1 : 2, 1000.0f * r, 0);
  }
  // Party member m standing at (x, 0, z).
  void put_member(int m, float x, float z) {
    FldUnit* u = fld_party_row(m);
    u->genus = 0x200 + m;
    if (!u->sceneRes) {
      u->sceneRes = zeroed(512);
      qz_guest_write32(u->sceneRes + scene_res::kCharCtlTask, zeroed(16));
    }
    A().ctlPos[qz_guest_read32(u->sceneRes + scene_res::kCharCtlTask)] = {x, 0.0f, z};
  }
  static KyotoNpcThink* w(int r) { return kyoto_npc_think(r); }
  static FakeMover& mover(int r) { return A().movers[qz_guest_ptr<KwlnTask>(fld_patrol_row(r)->moverTask)]; }
  static int32_t detect(int r, int32_t hearing) {
    int32_t got = 0;
    run([&] { got = FUN_00458cb0(qz_guest_ptr<KwlnTask>(fld_patrol_row(r)->thinkTask), r, hearing); });
    return got;
  }
  static void end_task(KwlnTask* t) {
    run([&] { kwlnTaskDestroyWithHierarchy(t); });
  }
};

TEST_F(Patrol, LoaderPutsTheFourCharactersOnTheirMarkersAndEnds) {
  marker(15, 0, 100, 0, 90);
  marker(17, 0, 200, 0, 45);
  marker(16, 0, 300, 0, 180);
  marker(17, 1, 400, 0, 270);
  KwlnTask* loader = nullptr;
  run([&] { loader = W_StParts_CreateKyotoNpcModeReadProcTask(nullptr); });
  ASSERT_NE(loader, nullptr);
  // Row 0's model streams for three frames: nothing goes past row 0 until it has loaded.
  A().loadingFrames = 3;
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_NE(fld_patrol_row(0)->genus, 0u);
  EXPECT_EQ(fld_patrol_row(0)->sceneRes, 0u);
  EXPECT_EQ(fld_patrol_row(1)->genus, 0u);
  for (int i = 0; i < 8; ++i) pass();
  EXPECT_FALSE(kwlnTaskExists(loader));

  const int chars[4] = {2, 4, 6, 3}, kinds[4] = {0, 2, 1, 2};
  const float xs[4] = {100, 200, 300, 400};
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    const FldUnit* u = fld_patrol_row(r);
    EXPECT_EQ(u->charId, chars[r]);
    EXPECT_EQ(u->genus, 0x100u + chars[r]);
    EXPECT_EQ(u->level, chars[r] * 10);
    ASSERT_NE(u->sceneRes, 0u);
    EXPECT_EQ(*qz_guest_ptr<uint16_t>(u->sceneRes), 0x400 + 10 + r);
    EXPECT_EQ(A().ctlPos[qz_guest_read32(u->sceneRes + scene_res::kCharCtlTask)][0], xs[r]);
    ASSERT_NE(u->thinkTask, 0u);
    EXPECT_NE(u->moverTask, 0u);
    EXPECT_EQ(w(r)->npcRow, r);
    EXPECT_EQ(w(r)->patrolKind, kinds[r]);
    EXPECT_EQ(w(r)->patrolState, kPatrolWaiting);
    EXPECT_NE(w(r)->viewSectorTask, 0u);
    EXPECT_NE(w(r)->hearCircleTask, 0u);
  }
  EXPECT_EQ(noted("model 9 513"), 1);  // 0x201
  EXPECT_EQ(noted("model 9 1536"), 1);
  EXPECT_EQ(noted("rotate 90"), 1);
  EXPECT_EQ(noted("rotate 270"), 1);
  EXPECT_EQ(noted("flags " + std::to_string(CTL_GROUND_SNAP)), 4);
  EXPECT_EQ(noted("anim 0 16 1"), 4);
  // The ground displays: view sector (red) and hearing circle (green) of each row's table values.
  ASSERT_EQ(A().markers.size(), 8u);
  EXPECT_EQ(A().markers[2], (std::vector<double>{40, 750, 0x800000FFu}));
  EXPECT_EQ(A().markers[7], (std::vector<double>{360, 600, 0x8000FF00u}));
}

TEST_F(Patrol, DetectionByContactSightAndHearing) {
  put_all();
  struct Case {
    int row;
    float distance;
    int32_t sight, hearing;
    int32_t result;
    uint8_t alert;
  } cases[] = {
      {0, 163, 0, 0, 1, kAlertCaught},   // contact even facing away
      {0, 164, 0, 0, 0, 0},              // exactly the contact distance is outside
      {0, 164, 0, 1, 1, kAlertHeard},    // but inside the hearing radius
      {0, 250, 1, 1, 1, kAlertCaught},   // seen inside the view range
      {0, 300, 1, 1, 0, 0},              // at the view range and hearing radius: neither
      {1, 700, 1, 0, 1, kAlertCaught},   // the guard's longer view range
      {3, 599, 0, 1, 1, kAlertHeard},    // the guard's wide hearing circle
      {3, 599, 0, 0, 0, 0},              // no hearing allowed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "row " << k.row << " at " << k.distance);
    for (int r = 0; r < 4; ++r) w(r)->alertState = 0;
    put_member(2, 1000.0f * k.row, k.distance);
    A().sight = k.sight;
    EXPECT_EQ(detect(k.row, k.hearing), k.result);
    EXPECT_EQ(w(k.row)->alertState, k.alert);
  }
}

TEST_F(Patrol, ACatchFreezesEveryoneLocksTheFieldAndStartsTheRowsProcedure) {
  put_all();
  mover(1).points.push_back({});
  put_member(0, 2000, 100);
  ASSERT_EQ(detect(2, 1), 1);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(w(r)->alertState, kAlertCaught);
    EXPECT_EQ(mover(r).mode, 1);
    EXPECT_EQ(w(r)->viewSectorTask, 0u);
    EXPECT_EQ(w(r)->hearCircleTask, 0u);
  }
  EXPECT_EQ(noted("anim 2 8 0"), 1);     // the catcher's caught animation
  EXPECT_EQ(noted("anim 102 8 1"), 1);   // row 0's idle animation (character 2)
  EXPECT_EQ(noted("icon " + std::to_string(0x400 + 12) + " 1"), 1);
  EXPECT_EQ(A().waits, (std::vector<std::vector<int32_t>>{{30, 14}}));
  EXPECT_EQ(noted("pad 1") + noted("pop 1") + noted("lock 1"), 3);
  // Nothing moves any more: the think steps of the frozen characters do nothing.
  const size_t lines = A().lines.size();
  for (int i = 0; i < 5; ++i) pass();
  EXPECT_EQ(A().lines.size(), lines);
}

TEST_F(Patrol, AHeardNoiseIsInvestigatedWhileTheOthersHoldStill) {
  put_all();
  for (int r = 0; r < 4; ++r) w(r)->patrolState = kPatrolWalking;
  // Row 0 is on its way to two route points.
  mover(0).points.push_back({kMoveTo, {10, 0, 0}, 3, 0});
  mover(0).points.push_back({kMoveTo, {20, 0, 0}, 3, 0});
  put_member(0, 0, 250);
  ASSERT_EQ(detect(0, 1), 1);
  EXPECT_EQ(w(0)->alertState, kAlertHeard);
  EXPECT_EQ(w(0)->savedPointCount, 2);
  EXPECT_EQ(w(0)->savedPoints[0].pos[0], 10.0f);  // the point to face when turning back
  EXPECT_EQ(w(0)->suspectPos[2], 250.0f);
  EXPECT_TRUE(mover(0).points.empty());
  EXPECT_EQ(mover(0).mode, 0);
  for (int r = 1; r < 4; ++r) {
    EXPECT_EQ(w(r)->alertState, kAlertHolding);
    EXPECT_EQ(mover(r).mode, 1);
  }
  // The member walks off; the investigation runs its waits of 60, 60, 20, 20, 60, 60 frames.
  put_member(0, 0, 5000);
  std::vector<uint8_t> seen;
  for (int i = 0; i < 400 && w(0)->alertState != kAlertPatrolling; ++i) {
    pass();
    if (seen.empty() || seen.back() != w(0)->alertState) seen.push_back(w(0)->alertState);
  }
  EXPECT_EQ(seen, (std::vector<uint8_t>{2, 3, 4, 5, 6, 7, 0}));
  std::vector<int32_t> frames;
  for (const auto& v : A().waits) frames.push_back(v[0]);
  EXPECT_EQ(frames, (std::vector<int32_t>{60, 60, 20, 20, 60, 60}));
  EXPECT_EQ(noted("icon " + std::to_string(0x400 + 10) + " 2"), 1);
  // The route is back on the mover, and everyone walks again.
  ASSERT_EQ(mover(0).points.size(), 2u);
  EXPECT_EQ(mover(0).points[1].pos[0], 20.0f);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(w(r)->alertState, kAlertPatrolling);
    EXPECT_EQ(mover(r).mode, 0);
  }
}

TEST_F(Patrol, AHoldingCharacterStillCatchesAndStaysFrozenThroughAPause) {
  put_all();
  put_member(0, 0, 250);
  ASSERT_EQ(detect(0, 1), 1);
  run([] { W_StParts_PauseKyotoNpcs(); });
  for (int r = 0; r < 4; ++r) EXPECT_EQ(w(r)->paused, 1);
  run([] { W_StParts_ResumeKyotoNpcs(); });
  EXPECT_EQ(mover(0).mode, 0);
  EXPECT_EQ(mover(1).mode, 1);  // holding still
  EXPECT_EQ(w(1)->paused, 0);
  // A member that walks into row 1 while it holds still is caught.
  put_member(0, 1000, 100);
  pass();
  EXPECT_EQ(w(1)->alertState, kAlertCaught);
  EXPECT_EQ(A().waits.back(), (std::vector<int32_t>{30, 15}));
}

TEST_F(Patrol, WalkersQueueTheirLapsAndStandAtTheirStopMarkers) {
  put_all();
  for (int i = 0; i < 32; ++i) {
    marker(15, i, 10.0f * i, 0);
    marker(16, i, 10.0f * i, 50);
  }
  for (int r = 0; r < 4; ++r) run([r] { W_StParts_StartKyotoNpcPatrol(qz_guest_ptr<KwlnTask>(fld_patrol_row(r)->thinkTask)); });
  // Each frame the movers walk their queues to the end at once, but row 0's keeps a point so that
  // the lap cannot end before row 2 has walked it; record when row 2 queues a marker.
  std::vector<int> queuedAt;
  for (int frame = 0; frame < 1000 && queuedAt.size() < 8; ++frame) {
    const int before = w(2)->routeIndex;
    pass();
    for (int r = 0; r < 4; ++r) mover(r).points.clear();
    mover(0).points.push_back({});
    if (w(2)->routeIndex != before) queuedAt.push_back(frame);
  }
  EXPECT_EQ(w(0)->patrolState, kPatrolLapDone);
  EXPECT_EQ(noted("script"), 0);
  mover(0).points.clear();
  pass();
  EXPECT_EQ(mover(0).pathMode, 1);
  EXPECT_EQ(mover(0).turnMode, 5);
  EXPECT_EQ(w(1)->patrolState, kPatrolStarting);  // guards stay
  EXPECT_EQ(w(0)->routeIndex, 8);
  ASSERT_EQ(queuedAt.size(), 8u);
  // Markers 0 to 3 on consecutive frames; 4, 5, 6 and 7 are stop markers: 60 frames of standing
  // after the queue has drained, then a frame to leave the stop.
  const int gaps[7] = {1, 1, 1, 1, 62, 62, 62};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(queuedAt[i + 1] - queuedAt[i], gaps[i]) << i;
  EXPECT_EQ(w(2)->patrolState, kPatrolLapDone);
  // The interlude: procedure 17 of the field's script, the other three paused and frozen.
  EXPECT_EQ(noted("script 17"), 1);
  for (int r = 1; r < 4; ++r) {
    EXPECT_EQ(w(r)->paused, 1);
    EXPECT_EQ(mover(r).mode, 1);
  }
  EXPECT_EQ(noted("pad 1"), 1);
  // Nobody detects anything during it.
  put_member(0, 0, 10);
  pass();
  EXPECT_EQ(w(0)->alertState, kAlertPatrolling);
  end_task(A().scripts.back());
  put_member(0, 0, 5000);
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(noted("pad 0"), 1);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(w(r)->lap, 1);
    EXPECT_EQ(w(r)->paused, 0);
    EXPECT_EQ(mover(r).mode, 0);
  }
  EXPECT_GT(w(0)->routeIndex, 8);
}

TEST_F(Patrol, TheLastLapEndsWithTheFinalScriptAndEveryoneFrozen) {
  put_all();
  for (int r = 0; r < 4; ++r) {
    w(r)->patrolState = kPatrolWalking;
    w(r)->lap = 2;
  }
  marker(15, 31, 0, 0);
  w(0)->routeIndex = 31;
  w(2)->routeIndex = 32;
  pass();
  EXPECT_EQ(w(0)->patrolState, kPatrolLapDone);
  EXPECT_EQ(w(0)->atStop, 1);  // 31 is one of row 0's stop markers
  mover(0).points.clear();
  pass();
  EXPECT_EQ(noted("script copy 19"), 1);
  EXPECT_EQ(w(0)->patrolState, kPatrolFinal);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(w(r)->alertState, kAlertCaught);
    EXPECT_EQ(mover(r).mode, 1);
    EXPECT_EQ(w(r)->viewSectorTask, 0u);
  }
}

TEST_F(Patrol, AWalkerWhoseRouteMarkerIsMissingStopsWithOneLine) {
  put_all();
  for (int i = 0; i < 8; ++i)
    if (i != 3) marker(16, i, 10.0f * i, 50);  // row 2's marker 3 is missing
  for (int i = 0; i < 8; ++i) marker(15, i, 10.0f * i, 0);
  for (int r = 0; r < 4; ++r) run([r] { W_StParts_StartKyotoNpcPatrol(qz_guest_ptr<KwlnTask>(fld_patrol_row(r)->thinkTask)); });
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 20; ++frame) {
    pass();
    mover(2).points.clear();
    mover(0).points.push_back({});  // row 0 keeps walking its lap
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "qzpc: patrol: row 2 has no route marker 3 (type 16); the walker stops\n");
  EXPECT_EQ(w(2)->patrolState, kPatrolFinished);
  EXPECT_EQ(w(2)->routeIndex, 3);
  EXPECT_NE(w(0)->patrolState, kPatrolFinished);
}

TEST_F(Patrol, TearDownClearsOnlyTheRowsOnTheField) {
  put_npc(0, 0, 0, 0);
  FldUnit* half = fld_patrol_row(1);
  half->genus = 0x105;  // a row whose resource was never made
  KwlnTask* think = qz_guest_ptr<KwlnTask>(fld_patrol_row(0)->thinkTask);
  run([] { W_StParts_DestroyKyotoNpcRows(); });
  const FldUnit* u = fld_patrol_row(0);
  EXPECT_EQ(u->genus | u->model | u->sceneRes | u->thinkTask | u->moverTask, 0u);
  EXPECT_EQ(noted("destroy genus 256"), 1);
  EXPECT_EQ(noted("destroy model"), 1);
  EXPECT_EQ(noted("destroy res " + std::to_string(0x400 + 10)), 1);
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_FALSE(kwlnTaskExists(think));
  EXPECT_EQ(half->genus, 0x105u);
}

}  // namespace

namespace {
TEST_F(Patrol, TheStartCommandStartsEveryRowWithAThinkTask) {
  put_npc(0, 0, 0, 0);
  put_npc(2, 1, 0, 0);
  int32_t done = 0;
  run([&] { done = W_Misc_ScrCmd_START_KYOTO_NPC_PATROL(); });
  EXPECT_EQ(done, 1);
  EXPECT_EQ(w(0)->patrolState, kPatrolStarting);
  EXPECT_EQ(w(2)->patrolState, kPatrolStarting);
  EXPECT_EQ(w(1), nullptr);
}
}  // namespace
