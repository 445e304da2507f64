// The collision mover: legs walked by forward steps of the controller (at both rates), the turns
// the short way round, the queue's refusals and clamps, curves sampled into move points, a leg at
// speed 0, and the update mode that freezes the controller.
#include <cmath>

#include <algorithm>

#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/fld_mover.h"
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

}  // namespace
}  // namespace field_test
