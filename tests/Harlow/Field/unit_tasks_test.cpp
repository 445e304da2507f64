// "badstat CTL" and the enemy colour task: the poison tint, effect and HP loss by distance walked,
// the fields without poison, and the colour's sine over its 31-frame period.
#include <array>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "party_fixture.h"

namespace field_test {
namespace {

// In decimal this is 4660, the number that the log strings "start_slot 4660" and "stop_slot 4660
// 7" look for.
constexpr GuestAddress kPoisonTask = 0x1234;
constexpr uint32_t kPoison = 0x80;

class PoisonControl : public PartyUnits {
 protected:
  void SetUp() override {
    PartyUnits::SetUp();
    fld_state()->battleEffectTasks[1] = kPoisonTask;
    row_ = fld_party_row(1);
    const GuestAddress res = unit_res(kResModelChar, 1, 10.0f, 0.0f, 20.0f, &model_);
    row_->genus = zeroed(12);
    row_->model = model_;
    row_->sceneRes = res;
    // The index into the party's badStatus, hp and maxHp arrays, so the values planted below at
    // [3] belong to this row.
    row_->charId = 3;
    run([&] {
      ctl_ = Q_FldFrame_CreateCtlTask(nullptr, kResModelChar << 10 | 1, 0, 35.0f);
      task_ = Q_FldUnit_CreateBadstatCtlTask(nullptr, row_);
    });
    ASSERT_NE(ctl_, nullptr);
    ASSERT_NE(task_, nullptr);
    // Ties the control task to the unit's resource as a guest address. walk_to later writes the
    // distance into this same task.
    qz_guest_write32(res + layout::kResCharCtl, qz_h2g(ctl_));
    // The alpha of 77 is unlike any tint value. Each expected colour ends in 77, which shows that
    // tinting and resetting leave alpha alone.
    const uint8_t rgba[4] = {1, 2, 3, 77};
    mdlSetColor(qz_g2h(model_), rgba);
    party().badStatus[3] = kPoison;
    party().hp[3] = 150;
    party().maxHp[3] = 200;
  }
  // Sets the total outright and does not add to it, so the tests pass absolute distances.
  void walk_to(int32_t total) { fld_ctl(ctl_)->totalDist = total; }
  void frame() {
    run([&] { Q_FldUnit_UpdateBadstatCtlTask(task_); });
  }
  std::array<uint8_t, 4> colour() const {
    std::array<uint8_t, 4> c;
    std::memcpy(c.data(), mdlGetColor(qz_g2h(model_)), 4);
    return c;
  }
  int losses() const {
    int n = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test; its bool adds 0
    // or 1.
    for (const auto& l : party().lines) n += l.rfind("set_hp", 0) == 0;
    return n;
  }
  FldUnit* row_ = nullptr;
  GuestAddress model_ = 0;
  KwlnTask* ctl_ = nullptr;
  KwlnTask* task_ = nullptr;
};

TEST_F(PoisonControl, TaskCarriesItsNameAndRow) {
  EXPECT_STREQ(task_->name, "badstat CTL");
  const auto* w = static_cast<FldBadstatWork*>(kwlnTaskGetWorkData(task_));
  EXPECT_EQ(w->row, qz_h2g(row_));
}

TEST_F(PoisonControl, FirstFrameStartsTheEffectAndTheSecondTints) {
  party().helper = true;
  frame();
  EXPECT_TRUE(logged("start_slot 4660"));
  EXPECT_TRUE(logged("slot_status 7 3"));
  // The first update starts the effect but leaves the planted colour; the tint needs another one.
  EXPECT_EQ(colour(), (std::array<uint8_t, 4>{1, 2, 3, 77}));
  frame();
  EXPECT_EQ(colour(), (std::array<uint8_t, 4>{255, 108, 228, 77}));
  ASSERT_EQ(party().slotPositions.size(), 1u);
  EXPECT_EQ(party().slotPositions[0], (std::array<float, 3>{1, 2, 3}));  // helper point 2
}

TEST_F(PoisonControl, WithoutAHelperTheEffectFollowsTheModelRaised) {
  frame();
  frame();
  ASSERT_EQ(party().slotPositions.size(), 1u);
  // The model stands at (10, 0, 20), so only the height changes, by 200.
  EXPECT_EQ(party().slotPositions[0], (std::array<float, 3>{10, 200, 20}));
}

TEST_F(PoisonControl, HpGoesByDistanceWalked) {
  // A start other than 0 shows that the mark is taken when the effect starts: counted from 0, the
  // walk to 3400 would already cost HP.
  walk_to(1000);
  frame();  // the effect starts: the mark is 1000
  frame();
  walk_to(3400);  // exactly 2400 more: nothing yet
  frame();
  EXPECT_EQ(losses(), 0);
  walk_to(3401);
  frame();
  EXPECT_EQ(losses(), 1);
  EXPECT_EQ(party().hp[3], 140);  // 200 / 20
  // 5801 - 3401 is 2400, which is not yet more than the limit; 5802 makes it 2401 and costs the
  // next 10 HP.
  walk_to(5801);
  frame();
  EXPECT_EQ(losses(), 1);  // the next tick counts from 3401
  walk_to(5802);
  frame();
  EXPECT_EQ(party().hp[3], 130);
}

TEST_F(PoisonControl, LossIsATwentiethAtLeastOneAndNeverTheLastHp) {
  struct Case {
    // 15 / 20 is 0 in whole numbers and is raised to 1, so 15 becomes 14. A loss of 10 from 3 HP
    // stops at 1, and a member already at 1 stays there.
    int32_t maxHp, hp, after;
  } cases[] = {{15, 15, 14}, {200, 150, 140}, {200, 3, 1}, {15, 1, 1}};
  for (const Case& k : cases) {
    party().maxHp[3] = k.maxHp;
    party().hp[3] = k.hp;
    walk_to(0);
    // Makes the next frame start the effect again and take its mark at distance 0. Without it the
    // mark of the case before would remain, and 2401 would not count as a new walk.
    static_cast<FldBadstatWork*>(kwlnTaskGetWorkData(task_))->playing = 0;
    frame();
    walk_to(2401);
    frame();
    EXPECT_EQ(party().hp[3], k.after) << k.maxHp << " " << k.hp;
  }
}

TEST_F(PoisonControl, FieldsWithoutPoisonShowNothingAndStopTheEffect) {
  frame();  // started on field (1, 1)
  for (auto [major, minor] : {std::pair{32, 2}, std::pair{39, 3}}) {
    party().lines.clear();
    field(major, minor);
    // Far beyond the 2400 limit, so a field that did apply poison would show a loss.
    walk_to(100000);
    frame();
    frame();
    EXPECT_EQ(colour(), (std::array<uint8_t, 4>{255, 255, 255, 77})) << major;
    EXPECT_EQ(losses(), 0) << major;
    EXPECT_FALSE(logged("start_slot 4660")) << major;
  }
  // The effect from field (1, 1) was stopped once, on the first frame there.
  field(1, 1);
  // Only a start logged after the return counts. An effect still marked as playing would not be
  // started again.
  party().lines.clear();
  frame();
  EXPECT_TRUE(logged("start_slot 4660"));
}

TEST_F(PoisonControl, CleanMemberStopsThePlayingEffect) {
  frame();
  party().badStatus[3] = 0;
  frame();
  EXPECT_TRUE(logged("stop_slot 4660 7"));
  EXPECT_EQ(colour(), (std::array<uint8_t, 4>{255, 255, 255, 77}));
  // The stop logged above would otherwise satisfy the next check.
  party().lines.clear();
  frame();
  EXPECT_FALSE(logged("stop_slot 4660 7"));  // stopping is skipped when nothing plays
}

TEST_F(PoisonControl, DestroyPcBadstatTasksStopsAndEnds) {
  // The destroy call is given no task, so the row has to name it; the call then sets this word to
  // 0.
  row_->badstatTask = qz_h2g(task_);
  frame();
  run([] { Q_FldUnit_DestroyPcBadstatTasks(); });
  EXPECT_TRUE(logged("stop_slot 4660 7"));
  EXPECT_EQ(row_->badstatTask, 0u);
  for (int i = 0; i < 4; ++i) pass();  // an ended task leaves after its destroy delay
  EXPECT_EQ(kwlnTaskGetTaskByName("badstat CTL"), nullptr);
}

class EnemyColour : public FieldUnits {};

TEST_F(EnemyColour, PulsesWithAPeriodOf31) {
  const float k = 3.14159274f;
  std::memcpy(qz_g2h(kFldEnemyColourPhase), &k, 4);
  std::strcpy(qz_guest_ptr<char>(kFldEnemyColourTaskName), "ene mat anim");
  const GuestAddress model = plant_model(zeroed(layout::kModel), 0, 0, 0);
  KwlnTask* task = nullptr;
  run([&] { task = Q_FldUnit_CreateEnemyMaterialAnimTask(nullptr, model); });
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->name, "ene mat anim");
  std::vector<std::array<uint8_t, 4>> seen;
  // 33 updates cover one whole period of 31 and the first two steps of the next.
  for (int i = 0; i < 33; ++i) {
    run([&] { Q_FldUnit_UpdateEnemyMaterialAnimTask(task); });
    std::array<uint8_t, 4> c;
    std::memcpy(c.data(), mdlGetColor(qz_g2h(model)), 4);
    seen.push_back(c);
  }
  // At counter 0 the sine is 0, which leaves the base colour. The peak below differs from it by
  // +100, -30 and +40.
  EXPECT_EQ(seen[0], (std::array<uint8_t, 4>{120, 80, 120, 255}));
  EXPECT_NE(seen[1], seen[0]);
  EXPECT_EQ(seen[31], seen[0]);
  // A second matching step confirms the period: near counter 30 the sine is also close to 0, so
  // one match with the base colour would say less.
  EXPECT_EQ(seen[32], seen[1]);
  // Counter 15 of 30 at K = pi: sin(pi / 2) = 1 gives (220, 50, 160).
  EXPECT_EQ(seen[15], (std::array<uint8_t, 4>{220, 50, 160, 255}));
}

}  // namespace
}  // namespace field_test
