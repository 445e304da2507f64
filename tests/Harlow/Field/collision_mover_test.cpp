// The collision mover: legs walked by forward steps of the controller (at both rates), the turns
// the short way round, the queue's refusals and clamps, curves sampled into move points, a leg at
// speed 0, a queue cleared before the first update, and the update mode that freezes the
// controller; the animations each point kind plays, the idle delay, the look-around of a wait,
// turn and hold points, the debug markers of queued points and move points put on the ground.
#include <cmath>

#include <algorithm>

#include "Graphics/Model/mdl_model.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Harlow/Field/fld_mover.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_sector_marker.h"
#include "sg/sg_math.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

class Mover : public FieldUnits {
 protected:
  // A unit of resource index `index` at the position, with its controller and its mover.
  void make(uint32_t index = 1, float x = 0, float y = 0, float z = 0) {
    res_ = unit_res(kResModelChar, index, x, y, z, &model_);
    run([&] {
      ctl_ = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | index), 0, 30.0f);
      qz_guest_write32(res_ + scene_res::kCharCtlTask, qz_h2g(ctl_));
      mover_ = Q_FldFrame_CreateCollisMoverTask(nullptr, res_);
    });
    ASSERT_NE(mover_, nullptr);
  }
  // One update: the mover hands its step, the controller performs it.
  void update(float dt = 1.0f, int32_t ticks = 1) {
    qz_dt = dt;
    qz_dt_ticks = ticks;
    run([&] {
      Q_FldFrame_UpdateCollisMoverTask(mover_);
      Q_FldFrame_UpdateCtlTask(ctl_);
    });
  }
  int32_t add(float x, float z, float speed) {
    int32_t r = 0;
    run([&] {
      const float p[3] = {x, 0, z};
      r = Q_FldFrame_AddMovePoint(mover_, p, speed);
    });
    return r;
  }
  FldMover* m() const { return fld_mover(mover_); }
  static bool called_unit(const std::string& line) {
    const auto& l = unit_record().lines;
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  const SgV3d& pos() const { return matrix(model_)->pos; }
  // Faces the model so that its matrix yaw reads `yaw` degrees.
  void face_yaw(float yaw) {
    for (float angle : {yaw, -yaw, 180.0f - yaw, yaw - 180.0f}) {
      float got = 0;
      run([&] {
        SgMatrix* mm = matrix(model_);
        const SgV3d p = mm->pos;
        mdlInitIdentityMatrix(mm);
        const SgV3d up{0, 1, 0};
        qzsg_SgMatrixRotate(mm, &up, angle, CombinePostConcat);
        mm->pos = p;
        got = QDraw_MatrixYawDeg(mm);
      });
      if (std::fabs(got - yaw) < 1e-3f) return;
    }
    FAIL() << "no rotation gives yaw " << yaw;
  }
  GuestAddress res_ = 0, model_ = 0;
  KwlnTask* ctl_ = nullptr;
  KwlnTask* mover_ = nullptr;
};

TEST_F(Mover, CreationNamesTheTaskAndSplitsPartyAndOtherUnits) {
  make(1);
  EXPECT_STREQ(mover_->name, "collis mover");
  EXPECT_EQ(mover_->priority, 10u);
  EXPECT_EQ(m()->resource, res_);
  EXPECT_EQ(m()->turnTicks, 0);
  const uint16_t set = 0x0300;  // values of 256 and more are shifted down by 8
  std::memcpy(qz_g2h(model_ + 214), &set, 2);
  KwlnTask* again = nullptr;
  run([&] { again = Q_FldFrame_CreateCollisMoverTask(nullptr, res_); });
  EXPECT_EQ(fld_mover(again)->animSet, 3);
  GuestAddress enemyModel = 0;
  const GuestAddress enemy = unit_res(kResModelChar, 120, 0, 0, 0, &enemyModel);
  run([&] { again = Q_FldFrame_CreateCollisMoverTask(nullptr, enemy); });
  EXPECT_EQ(fld_mover(again)->turnTicks, 5);
}

// A leg of 100 at 30: n = 3 with 10 left over, countdown 2 (3 + 1) + 1 = 9.
TEST_F(Mover, ALegOf100AtSpeed30TakesFiveStepsOf30AndTheNextLegStartsWhereTheyEnded) {
  make();
  ASSERT_EQ(add(0, 100, 30), 1);
  ASSERT_EQ(add(0, 300, 50), 1);
  update();  // the work matrix
  update();  // dispatch
  EXPECT_EQ(m()->state, 2);
  int steps = 0;
  float last = pos().z;
  for (int i = 0; i < 20 && m()->count == 2; ++i) {
    update();
    if (i == 0) {
      EXPECT_EQ(m()->legLength, 100.0f);
      EXPECT_EQ(m()->legRemainder, 10.0f);
      EXPECT_EQ(m()->countdown, 7);  // 9, less the first update's 2
    }
    if (pos().z != last) ++steps;
    last = pos().z;
  }
  EXPECT_EQ(steps, 5);
  EXPECT_NEAR(pos().z, 150.0f, 1e-3f);
  EXPECT_NEAR(pos().x, 0.0f, 1e-3f);
  // The second leg starts from 150, not from the point at 100.
  update();
  EXPECT_NEAR(m()->legStart[2], 150.0f, 1e-3f);
  EXPECT_NEAR(m()->legLength, 150.0f, 1e-3f);
}

TEST_F(Mover, AtTheRaisedRateTheLegTakesTenStepsOf15) {
  make();
  ASSERT_EQ(add(0, 100, 30), 1);
  update();
  update();
  int steps = 0;
  for (int i = 0; i < 40 && m()->count == 1; ++i) {
    const float before = pos().z;
    update(0.5f, i % 2);
    if (pos().z != before) {
      ++steps;
      EXPECT_NEAR(pos().z - before, 15.0f, 1e-3f);
    }
  }
  EXPECT_EQ(steps, 10);
  EXPECT_NEAR(pos().z, 150.0f, 1e-3f);
}

TEST_F(Mover, TurnsGoTheShortWayRound) {
  struct Case {
    float from, to, turn;
  };
  const Case cases[] = {{170, -170, 20}, {-170, 170, -20}, {10, 40, 30}};
  for (const Case& k : cases) {
    make(110);  // another unit: a leg starts with a turn over 5 ticks
    face_yaw(k.from);
    const float rad = k.to / 57.2957763671875f;
    ASSERT_EQ(add(1000 * std::sin(rad), 1000 * std::cos(rad), 10), 1);
    update();
    update();
    update();  // the leg starts: the first turn step
    EXPECT_NEAR(m()->turnStep * 5, k.turn, 1e-2f) << k.from << " -> " << k.to;
    EXPECT_EQ(m()->turnCounter, 2);
    EXPECT_NEAR(m()->targetYaw, k.to + 180.0f, 1e-2f);
  }
}

TEST_F(Mover, TheQueueRefusesASecondWaitAFullQueueAndPathMode2) {
  make();
  int32_t r = -1;
  run([&] { r = Q_FldFrame_AddWaitPoint(mover_, 5); });
  EXPECT_EQ(r, 1);
  run([&] { r = Q_FldFrame_AddWaitPoint(mover_, 5); });
  EXPECT_EQ(r, 0);
  for (int i = 1; i < kFldMoverQueueMax; ++i) ASSERT_EQ(add(0, static_cast<float>(10 * i), 5), 1);
  EXPECT_EQ(m()->count, 47);
  EXPECT_EQ(add(0, 0, 5), 0);
  run([&] {
    const float p[3] = {0, 0, 0};
    r = Q_FldFrame_AddTurnPoint(mover_, p, 3) + func_001afd40(mover_, p, 5);
    Q_FldFrame_PopMovePoint(mover_);
    r += Q_FldFrame_AddWaitPoint(mover_, 2);  // one free slot, and the last point is a move
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(m()->count, 47);
  run([&] { Q_FldFrame_ClearMovePoints(mover_); });
  EXPECT_EQ(m()->count, 0);
  EXPECT_EQ(m()->state, 1);
  run([&] { Q_FldFrame_SetMovePathMode(mover_, 2); });
  EXPECT_EQ(add(0, 10, 5), 0);
  EXPECT_EQ(m()->count, 0);
  EXPECT_EQ(m()->curveCount, 0);
}

TEST_F(Mover, PushAndFixedWaitPointsAtTheHeadCannotBeCleared) {
  make();
  for (int32_t kind : {kMovePush, kMoveWaitFixed}) {
    run([&] {
      FldMovePoint p{kind, {0, 0, 50}, 5, 0};
      Q_FldFrame_SetMovePoint(mover_, 0, &p);
      Q_FldFrame_SetMovePointCount(mover_, 2);
      Q_FldFrame_ClearMovePoints(mover_);
    });
    EXPECT_EQ(m()->count, 2);
    EXPECT_EQ(m()->points[0].kind, kind);
    run([&] { Q_FldFrame_PopMovePoint(mover_); });
  }
  run([&] { Q_FldFrame_ClearMovePoints(mover_); });
  EXPECT_EQ(m()->count, 0);
}

TEST_F(Mover, PointIndexesAndCountsAreKeptWithinTheQueue) {
  make();
  ASSERT_EQ(add(0, 100, 30), 1);
  run([&] {
    FldMovePoint p{kMoveTo, {1, 2, 3}, 4, 0};
    Q_FldFrame_SetMovePoint(mover_, 48, &p);
    Q_FldFrame_SetMovePoint(mover_, -1, &p);
  });
  EXPECT_EQ(m()->count, 1);
  EXPECT_EQ(m()->legStart[0], 0.0f);  // the record after the slots is untouched
  for (int32_t index : {-1, 48, 1000}) {
    const FldMovePoint* p = Q_FldFrame_GetMovePoint(mover_, index);
    EXPECT_EQ(p->kind, 0);
    EXPECT_EQ(p->value, 0.0f);
    EXPECT_EQ(p->pos[2], 0.0f);
  }
  EXPECT_EQ(Q_FldFrame_GetMovePoint(mover_, 0)->pos[2], 100.0f);
  run([&] { Q_FldFrame_SetMovePointCount(mover_, 100); });
  EXPECT_EQ(m()->count, 47);
  run([&] { Q_FldFrame_SetMovePointCount(mover_, -3); });
  EXPECT_EQ(m()->count, 0);
}

TEST_F(Mover, FourCurvePointsAfterTwoMovesBecomeFifteenSampledPoints) {
  make();
  ASSERT_EQ(add(0, 100, 9), 1);
  ASSERT_EQ(add(0, 200, 9), 1);
  run([&] { Q_FldFrame_SetMovePathMode(mover_, 1); });
  const float speeds[4] = {11, 12, 13, 14};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(add(100.0f * i, 300, speeds[i]), 1);
  EXPECT_EQ(m()->count, 2);
  EXPECT_EQ(m()->curveCount, 4);
  update();
  update();
  update();  // the leg starts: the curve is sampled first
  EXPECT_EQ(m()->curveCount, 0);
  ASSERT_EQ(m()->count, 17);
  EXPECT_TRUE(called_unit("spline_create 5 1"));
  // The start control point is the last queued move point.
  const auto& cp = unit_record().spline_points;
  ASSERT_EQ(cp.size(), 15u);
  EXPECT_EQ(cp[2], 200.0f);
  EXPECT_EQ(cp[3 * 4], 300.0f);
  const int expected[15] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(m()->points[2 + k].kind, kMoveTo);
    EXPECT_EQ(m()->points[2 + k].value, speeds[expected[k]]) << k;
    EXPECT_EQ(unit_record().spline_params[k], static_cast<float>(k + 1) / 16.0f);
  }
  EXPECT_TRUE(called_unit("spline_destroy"));
  // One or two curve points are queued as they are.
  run([&] { Q_FldFrame_ClearMovePoints(mover_); });
  ASSERT_EQ(add(40, 0, 7), 1);
  update();
  update();
  ASSERT_GE(m()->count, 1);
  EXPECT_EQ(m()->points[0].pos[0], 40.0f);
  EXPECT_EQ(m()->points[0].value, 7.0f);
}

TEST_F(Mover, ALegAtSpeedZeroOrBelowEndsWithoutAHang) {
  for (float speed : {0.0f, -5.0f}) {
    make();
    ASSERT_EQ(add(0, 100, speed), 1);
    for (int i = 0; i < 10 && m()->count > 0; ++i) update();
    EXPECT_EQ(m()->count, 0) << speed;
    EXPECT_TRUE(std::isfinite(pos().x) && std::isfinite(pos().z));
  }
  // A leg of length 0 likewise, with a finite heading.
  make(1, 50, 0, 50);
  ASSERT_EQ(add(50, 50, 10), 1);
  for (int i = 0; i < 10 && m()->count > 0; ++i) update();
  EXPECT_EQ(m()->count, 0);
  EXPECT_TRUE(std::isfinite(m()->targetYaw));
  for (float f : {matrix(model_)->at.x, matrix(model_)->at.z, pos().x, pos().z}) EXPECT_TRUE(std::isfinite(f));
}

TEST_F(Mover, WaitsCountHalfTicksAndTheUpdateModeFreezesTheController) {
  make(120);
  int32_t r = 0;
  run([&] { r = Q_FldFrame_AddWaitPoint(mover_, 3); });
  ASSERT_EQ(r, 1);
  update();
  update();  // dispatch: countdown 3 x 2 + 1
  EXPECT_EQ(m()->state, 5);
  EXPECT_EQ(m()->countdown, 7);
  int updates = 0;
  while (m()->count > 0 && updates < 20) {
    update();
    ++updates;
  }
  EXPECT_EQ(updates, 4);  // 7, 5, 3, 1, then below 0
  run([&] { Q_FldFrame_SetMoverUpdateMode(mover_, 1); });
  EXPECT_EQ(fld_ctl(ctl_)->flags & CTL_FROZEN, CTL_FROZEN);
  EXPECT_EQ(m()->updateMode, 1);
  ASSERT_EQ(add(0, 100, 30), 1);
  const int32_t state = m()->state;
  update();
  EXPECT_EQ(m()->state, state);  // suspended
  run([&] { Q_FldFrame_SetMoverUpdateMode(mover_, 0); });
  EXPECT_EQ(fld_ctl(ctl_)->flags & CTL_FROZEN, 0u);
  // A wait of the largest tick count keeps its countdown in range and goes on waiting.
  run([&] { Q_FldFrame_ClearMovePoints(mover_); });
  run([&] { r = Q_FldFrame_AddWaitPoint(mover_, INT32_MAX); });
  ASSERT_EQ(r, 1);
  update();
  EXPECT_EQ(m()->countdown, INT32_MAX);
  update();
  EXPECT_EQ(m()->state, 5);
  EXPECT_EQ(m()->count, 1);
}

// Through the kernel's task pass (mover and controller as tasks, as a real run has them): the
// leg is walked, and the mover ends with its markers.
TEST_F(Mover, TheTaskPassWalksTheQueueAndEndsTheMover) {
  make();
  ASSERT_EQ(add(0, 100, 30), 1);
  for (int i = 0; i < 12; ++i) pass();
  EXPECT_EQ(m()->count, 0);
  EXPECT_NEAR(pos().z, 150.0f, 1e-3f);
  EXPECT_NE(m()->workMatrix, 0u);
  // A queued point's debug marker is the mover's child and ends with it.
  m()->flags |= kFldMoverMarkers;
  ASSERT_EQ(add(0, 400, 30), 1);
  const GuestAddress marker = m()->points[0].marker;
  ASSERT_NE(marker, 0u);
  ASSERT_EQ(mover_->child, marker);
  char markerName[24];
  std::memcpy(markerName, qz_guest_ptr<KwlnTask>(marker)->name, sizeof markerName);
  run([&] { kwlnTaskDestroyWithHierarchy(mover_); });
  for (int i = 0; i < 4; ++i) pass();  // ended tasks leave after their destroy delay
  EXPECT_EQ(kwlnTaskGetTaskByName("collis mover"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName(markerName), nullptr) << markerName;
}

// A queue cleared before the mover's first update (as a think task may at its start) skips the
// state that makes the work matrix; the mover makes it anyway and walks.
TEST_F(Mover, AQueueClearedBeforeTheFirstUpdateStillWalks) {
  make();
  run([&] { Q_FldFrame_ClearMovePoints(mover_); });
  ASSERT_EQ(m()->state, 1);
  ASSERT_EQ(m()->workMatrix, 0u);
  ASSERT_EQ(add(0, 100, 30), 1);
  for (int i = 0; i < 10 && m()->count > 0; ++i) update();
  EXPECT_NE(m()->workMatrix, 0u);
  EXPECT_EQ(m()->count, 0);
  EXPECT_NEAR(pos().z, 150.0f, 1e-3f);  // five steps of 30 for a leg of 100
}

// The same walk (a leg, a wait, a turn, a leg) at both rates ends at the same point, and its
// steps, waits and turns take the same time: the sum of qz_dt over the updates that moved or
// turned the model or waited (a change of state, such as taking the next point, takes one update
// at either rate, so the whole walk's tick counts differ by half a tick per change).
TEST_F(Mover, TheSameWalkAtBothRatesEndsAtTheSamePointAfterTheSameTicks) {
  float end[2][3];
  float ticks[2];
  for (int rate = 0; rate < 2; ++rate) {
    make(130);
    ASSERT_EQ(add(0, 100, 30), 1);
    int32_t r = 0;
    run([&] {
      const float toward[3] = {500, 0, 150};
      r = Q_FldFrame_AddWaitPoint(mover_, 4) + Q_FldFrame_AddTurnPoint(mover_, toward, 6);
    });
    ASSERT_EQ(r, 2);
    ASSERT_EQ(add(300, 150, 20), 1);
    ticks[rate] = 0;
    for (int i = 0; i < 400 && (m()->count > 0 || m()->state != 1); ++i) {
      const int32_t t = rate == 0 ? 1 : i % 2;
      const float dt = rate == 0 ? 1.0f : 0.5f;
      const bool waiting = m()->state == 5;
      const SgV3d p = pos(), at = matrix(model_)->at;
      update(dt, t);
      const SgV3d q = pos(), at2 = matrix(model_)->at;
      const bool moved = p.x != q.x || p.z != q.z;
      const bool turned = std::fabs(at.x - at2.x) + std::fabs(at.z - at2.z) > 1e-4f;
      if (waiting || moved || turned) ticks[rate] += dt;
    }
    EXPECT_EQ(m()->count, 0);
    end[rate][0] = pos().x, end[rate][1] = pos().y, end[rate][2] = pos().z;
  }
  EXPECT_GT(ticks[0], 20.0f);
  EXPECT_EQ(ticks[0], ticks[1]);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(end[0][i], end[1][i], 1e-2f) << i;
}

// ---- Animations, markers, the ground under move points, waits that look around, turn points ----

// Animations: a slot-0 table of `count` placeholder entries, so that every id below it starts
// (without a skeleton there is nothing to pose) and the slot keeps the id and speed.
class MoverAnims : public Mover {
 protected:
  void make_animated(uint32_t index, uint16_t animSet = 0) {
    make(index);
    const uint16_t n = 40;
    const GuestAddress table = zeroed(16 + 80u * n);
    auto* t = qz_guest_ptr<MdlAnimTable>(table);
    t->entries = table + 16;
    t->count = n;
    for (uint16_t i = 0; i < n; ++i) qz_guest_write32(table + 16 + 80u * i + 64, kMdlPlaceholderMark);
    model()->slots[0].table = table;
    model()->slots[0].anim_id = -1;
    std::memcpy(qz_g2h(model_ + 214), &animSet, 2);
  }
  MdlModel* model() const { return qz_guest_ptr<MdlModel>(model_); }
  int32_t anim() const { return model()->slots[0].anim_id; }
  float anim_speed() const { return model()->slots[0].speed; }
  const MdlLookBlock& look() const { return model()->slots[0].look; }
  int32_t wait(int32_t ticks) {
    int32_t r = 0;
    run([&] { r = Q_FldFrame_AddWaitPoint(mover_, ticks); });
    return r;
  }
  int32_t turn(float x, float z, int32_t ticks) {
    int32_t r = 0;
    run([&] {
      const float p[3] = {x, 0, z};
      r = Q_FldFrame_AddTurnPoint(mover_, p, ticks);
    });
    return r;
  }
  void set_anim(int32_t id) {
    run([&] { mdlAnimSet(qz_g2h(model_), 0, id, 0, 1); });
  }
  int children() const {
    int n = 0;
    for (GuestAddress c = mover_->child; c; c = qz_guest_ptr<KwlnTask>(c)->sibling) ++n;
    return n;
  }
  // A marker task that was ended (it leaves the lists after its destroy delay).
  static bool ending(GuestAddress task) { return (qz_guest_ptr<KwlnTask>(task)->flags & kKwlnTaskStateMask) == kKwlnTaskEnding; }
};

// The head's kind picks the animation: party units take the support's run (31) and idle (30)
// animations, other units the fixed ids 1 (move, turn) and 0 (wait).
TEST_F(MoverAnims, TheHeadPointsKindPicksTheAnimationForPartyAndOtherUnits) {
  struct Case {
    uint32_t index;
    int kind;  // 0 move, 1 wait, 2 turn
    int32_t anim;
    int32_t state;
  };
  const Case cases[] = {{1, 0, 31, 2}, {1, 1, 30, 5}, {1, 2, 30, 6},
                        {120, 0, 1, 2}, {120, 1, 0, 5}, {120, 2, 1, 6}};
  for (const Case& c : cases) {
    make_animated(c.index);
    const int32_t queued = c.kind == 0 ? add(0, 300, 30) : c.kind == 1 ? wait(4) : turn(300, 0, 4);
    ASSERT_EQ(queued, 1);
    update();
    update();
    EXPECT_EQ(anim(), c.anim) << c.index << " kind " << c.kind;
    EXPECT_EQ(m()->state, c.state) << c.index << " kind " << c.kind;
    if (c.kind != 0) {
      EXPECT_EQ(anim_speed(), 1.0f);
    }
  }
}

// While it walks, another unit's animation runs at 2 x speed / 7.68, or at 1 for animation set 3.
TEST_F(MoverAnims, AnotherUnitsWalkAnimationSpeedFollowsItsStepUnlessItsSetIs3) {
  for (uint16_t set : {0, 3}) {
    make_animated(120, set);
    run([&] { Q_FldFrame_SetMoveTurnMode(mover_, 0); });  // face the leg at once
    ASSERT_EQ(add(0, 300, 30), 1);
    update();
    update();
    update();  // the leg starts and the first step is handed on
    EXPECT_EQ(m()->state, 4);
    EXPECT_FLOAT_EQ(anim_speed(), set == 3 ? 1.0f : 60.0f / 7.68f) << set;
  }
}

// After a move the idle animation waits 8 updates with ticks; an idle animation that already
// plays (4 or 21 for the party, 0 or 3 for others) is left playing.
TEST_F(MoverAnims, TheIdleAnimationStartsEightTickUpdatesAfterAMove) {
  make_animated(1);
  ASSERT_EQ(add(0, 20, 30), 1);
  update();
  update();
  update();  // one step of 30 covers the leg
  update();
  ASSERT_EQ(m()->count, 0);
  ASSERT_EQ(m()->state, 2);
  update();  // nothing left: back to idle
  ASSERT_EQ(m()->state, 1);
  EXPECT_EQ(anim(), 31);
  EXPECT_EQ(m()->idleDelay, 8);
  int tickUpdates = 0;
  for (int i = 0; i < 40 && anim() == 31; ++i) {
    const int32_t ticks = i % 3 == 0 ? 0 : 1;  // updates without ticks do not count
    update(1.0f, ticks);
    tickUpdates += ticks;
  }
  EXPECT_EQ(anim(), 30);
  EXPECT_EQ(tickUpdates, 8);
  EXPECT_EQ(anim_speed(), 1.0f);
  for (int32_t playing : {4, 21}) {
    set_anim(playing);
    update();
    EXPECT_EQ(anim(), playing);
  }
  set_anim(7);
  update();
  EXPECT_EQ(anim(), 30);
  // Another unit: 0 and 3 count as idle, anything else gives way to 0.
  make_animated(120);
  update();
  for (int32_t playing : {0, 3}) {
    set_anim(playing);
    update();
    EXPECT_EQ(anim(), playing);
  }
  set_anim(5);
  update();
  EXPECT_EQ(anim(), 0);
}

// A party unit's wait looks around: the look-at target's second angle is |sin phase| x 180 - 90
// for phase (countdown - 1) x 0.5 x 2 pi / ticks; at the end the look-at is let go at blend 0.2.
TEST_F(MoverAnims, APartyUnitsWaitLooksAroundAndLetsTheLookGoAtTheEnd) {
  make_animated(1);
  ASSERT_EQ(wait(4), 1);
  update();
  update();  // dispatch: countdown 9
  ASSERT_EQ(m()->countdown, 9);
  model()->slots[0].look.flags = 0;
  for (int32_t countdown = 9; countdown >= 1; countdown -= 2) {
    EXPECT_EQ(look().flags & kMdlLookRelease, 0) << countdown;
    update();
    const double phase = (countdown - 1) * 0.5 * 2 * M_PI / 4;
    EXPECT_NEAR(look().target[0], 0.0f, 1e-6f);
    EXPECT_NEAR(look().target[1], std::fabs(std::sin(phase)) * 180 - 90, 1e-3) << countdown;
  }
  // The update that took the countdown below 0 ended the wait.
  EXPECT_EQ(m()->count, 0);
  EXPECT_EQ(m()->state, 1);
  EXPECT_EQ(look().flags & kMdlLookRelease, kMdlLookRelease);
  EXPECT_FLOAT_EQ(look().blend, 0.2f);
  // Another unit waits without looking around.
  make_animated(120);
  ASSERT_EQ(wait(2), 1);
  for (int i = 0; i < 8; ++i) update();
  EXPECT_EQ(m()->count, 0);
  EXPECT_EQ(look().target[1], 0.0f);
  EXPECT_EQ(look().flags, 0);
}

// A turn point over 4 ticks turns 4 steps of a quarter of the turn, then faces the point exactly;
// a hold point keeps the mover idle.
TEST_F(MoverAnims, ATurnPointTurnsInStepsAndEndsFacingThePointAndAHoldPointStays) {
  make_animated(1);
  face_yaw(0);
  ASSERT_EQ(turn(300, 0, 4), 1);  // heading 90
  update();
  update();  // dispatch
  std::vector<float> yaws;
  for (int i = 0; i < 10 && m()->count > 0; ++i) {
    update();
    float yaw = 0;
    run([&] { yaw = QDraw_MatrixYawDeg(matrix(model_)); });
    yaws.push_back(yaw);
  }
  EXPECT_NEAR(m()->turnStep, 22.5f, 1e-4f);
  ASSERT_EQ(yaws.size(), 5u);  // four steps, then the last update faces the point and pops it
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(yaws[i], 22.5f * (i + 1), 1e-2f) << i;
  EXPECT_NEAR(yaws[4], 90.0f, 1e-3f);
  EXPECT_EQ(m()->state, 1);
  run([&] {
    FldMovePoint hold{kMoveHold, {0, 0, 500}, 10, 0};
    Q_FldFrame_SetMovePoint(mover_, 0, &hold);
    Q_FldFrame_SetMovePointCount(mover_, 1);
  });
  const SgV3d before = pos();
  for (int i = 0; i < 5; ++i) update();
  EXPECT_EQ(m()->state, 1);
  EXPECT_EQ(m()->count, 1);
  EXPECT_EQ(pos().z, before.z);
}

// With flags bit 31 every queued move and turn point gets a position marker (colour 0xff0000ff,
// sampled curve points the colour of the word at 0x7CC21C), a child of the mover; popping the head
// ends its marker and clearing the queue ends them all.
TEST_F(MoverAnims, DebugMarkersFollowThePointsInAndOutOfTheQueue) {
  make_animated(1);
  const uint32_t curveColour = 0x11223344u;
  qz_guest_write32(kFldCurveMarkerColour, curveColour);
  m()->flags |= kFldMoverMarkers;
  ASSERT_EQ(add(0, 100, 30), 1);
  ASSERT_EQ(wait(3), 1);
  ASSERT_EQ(turn(100, 100, 3), 1);
  EXPECT_EQ(children(), 2);  // the wait has no marker
  ASSERT_NE(m()->points[0].marker, 0u);
  EXPECT_EQ(m()->points[1].marker, 0u);
  const auto* work = static_cast<const DrawPositionWork*>(
      kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(m()->points[0].marker)));
  uint32_t colour;
  std::memcpy(&colour, work->colour, 4);
  EXPECT_EQ(colour, 0xff0000ffu);
  EXPECT_EQ(work->matrix.pos.z, 100.0f);
  const GuestAddress moveMarker = m()->points[0].marker, turnMarker = m()->points[2].marker;
  int32_t r = 0;
  run([&] { r = Q_FldFrame_PopMovePoint(mover_); });
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(ending(moveMarker));
  EXPECT_FALSE(ending(turnMarker));
  EXPECT_EQ(m()->points[1].marker, turnMarker);
  EXPECT_EQ(m()->points[2].marker, 0u);  // the vacated slot lost its marker word
  run([&] { Q_FldFrame_ClearMovePoints(mover_); });
  EXPECT_TRUE(ending(turnMarker));
  // Four curve points: 15 sampled points, each with a marker in the curve colour.
  run([&] { Q_FldFrame_SetMovePathMode(mover_, 1); });
  for (int i = 0; i < 4; ++i) ASSERT_EQ(add(50.0f * i, 400, 10), 1);
  EXPECT_EQ(m()->curveCount, 4);
  update();  // dispatch: a move
  update();  // the curve is sampled and the leg starts
  ASSERT_EQ(m()->count, 15);
  std::vector<GuestAddress> samples;
  for (int i = 0; i < 15; ++i) {
    ASSERT_NE(m()->points[i].marker, 0u) << i;
    samples.push_back(m()->points[i].marker);
    const auto* sample =
        static_cast<const DrawPositionWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(m()->points[i].marker)));
    std::memcpy(&colour, sample->colour, 4);
    EXPECT_EQ(colour, curveColour) << i;
  }
  run([&] { Q_FldFrame_ClearMovePoints(mover_); });
  for (GuestAddress a : samples) EXPECT_TRUE(ending(a));
  EXPECT_EQ(m()->count, 0);
}

// Move points are put on the ground by a ray from 200 above them (600 on random dungeon floors)
// to 1000 below; with no ground under them they keep their height.
TEST_F(MoverAnims, MovePointsArePutOnTheGroundFromTheRightHeight) {
  struct Case {
    std::vector<float> floors;
    int32_t randomFloor;
    float y;
  };
  const Case cases[] = {
      {{150}, 0, 150}, {{250, -300}, 0, -300}, {{250, -300}, 1, 250}, {{-1100}, 0, 0}, {{}, 0, 0}};
  for (const Case& c : cases) {
    make_animated(1);
    std::vector<std::vector<float>> soups;
    for (float y : c.floors) {
      soups.emplace_back();
      floor(soups.back(), -500, 500, -500, 500, y);
    }
    const GuestAddress clump = soups.empty() ? 0 : clump_of(soups);
    // A random dungeon floor's ground is the hit model of the point's cell.
    if (c.randomFloor)
      plant_cell(kFldStateAddress, 0, 0, room_res(1, clump));
    else
      field_geometry(0, clump, 0);
    unit_answers().random_floor = c.randomFloor;
    ASSERT_EQ(add(40, 60, 10), 1);
    EXPECT_NEAR(m()->points[m()->count - 1].pos[1], c.y, 1e-3f) << c.floors.size() << " " << c.randomFloor;
    EXPECT_EQ(m()->points[m()->count - 1].pos[0], 40.0f);
    // Curve points likewise.
    run([&] { Q_FldFrame_SetMovePathMode(mover_, 1); });
    ASSERT_EQ(add(40, 60, 10), 1);
    EXPECT_NEAR(m()->curvePoints[0].pos[1], c.y, 1e-3f);
  }
}

}  // namespace
}  // namespace field_test
