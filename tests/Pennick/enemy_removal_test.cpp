// The removal effect of an enemy and the wait task: the row is cleared at once, the vanish
// effect starts 100 units above where the controller stood (console add) in the first update and
// the task ends in the second; the wait task's work, parent and functions, and its count down to
// the field script's procedure. The enemy row and its controller are planted; the controller's
// position, the effect start, the unit's destruction and the script start are recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Pennick/w_stparts_dead.h"
#include "Pennick/w_stparts_ene_route.h"
#include "Pennick/w_stparts_kyoto.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kCtl = 0x1E02000;

struct Rec {
  float pos[3] = {};
  std::vector<std::string> lines;
  uint32_t effectBits[3] = {};
  int32_t effectSlot = -1;
};
Rec& rec() {
  static Rec r;
  return r;
}
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

const EneDeadCalls kRecorder = {
    [](float* out, KwlnTask* ctl) {
      rec().lines.push_back("ctl_pos " + std::to_string(qz_h2g(ctl) == kCtl));
      std::memcpy(out, rec().pos, 12);
      return out;
    },
    [](int32_t k, const float* p) {
      rec().lines.push_back("effect");
      rec().effectSlot = k;
      for (int i = 0; i < 3; ++i) rec().effectBits[i] = bits(p[i]);
      return 0;
    },
    [](FldUnit* row) {
      rec().lines.push_back("destroy " + std::to_string(row == fld_enemy_row(2)));
      row->genus = 0;
      return 1;
    },
};

class EnemyRemoval : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    rec() = Rec{};
    W_StParts_UseEneDeadCalls(&kRecorder);
  }
  void TearDown() override {
    W_StParts_UseEneDeadCalls(nullptr);
    FieldUnits::TearDown();
  }
  void plant_enemy(int e) {
    FldUnit* u = fld_enemy_row(e);
    u->genus = 0x1E00000;
    u->sceneRes = zeroed(512);
    qz_guest_write32(u->sceneRes + scene_res::kCharCtlTask, kCtl);
  }
};

TEST_F(EnemyRemoval, RemovesTheRowAtOnceThenStartsTheEffectAboveTheControllerAndEnds) {
  plant_enemy(2);
  // Mid-walk: a y whose console sum with 100 truncates where the host's would round up.
  rec().pos[0] = -7.5f, rec().pos[1] = 0.3f, rec().pos[2] = 1234.0f;
  KwlnTask* t = nullptr;
  run([&] { t = W_StParts_CreateEneDeadEffectProcTask(2); });
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, kEneDeadEffectTaskName);
  EXPECT_EQ(t->parent, 0u);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"ctl_pos 1", "destroy 1"}));
  EXPECT_EQ(fld_enemy_row(2)->genus, 0u);  // gone before the task first runs

  pass();
  EXPECT_EQ(rec().lines.back(), "effect");
  EXPECT_EQ(rec().effectSlot, kEneDeadEffectSlot);
  EXPECT_EQ(rec().effectBits[0], bits(-7.5f));
  EXPECT_EQ(rec().effectBits[1], 0x42C89999u);  // 100 + 0.3, truncated (round-to-nearest: ...9A)
  EXPECT_EQ(rec().effectBits[2], bits(1234.0f));
  EXPECT_EQ(kwlnTaskExists(t), 1);

  const uint32_t live = sgtest::arena().live;
  pass();  // the second update ends it; the kernel's end runs the destroy, which frees the work
  EXPECT_TRUE(!kwlnTaskExists(t) || (kwlnTaskGetState(t) & kKwlnTaskStateMask) == kKwlnTaskEnding);
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(t), 0);
  EXPECT_EQ(sgtest::arena().live, live - 1);
  EXPECT_EQ(std::count(rec().lines.begin(), rec().lines.end(), "effect"), 1);
}

TEST_F(EnemyRemoval, OtherStatesKeepRunningWithoutAnEffect) {
  plant_enemy(2);
  KwlnTask* t = nullptr;
  run([&] { t = W_StParts_CreateEneDeadEffectProcTask(2); });
  ASSERT_NE(t, nullptr);
  static_cast<EneDeadEffectWork*>(kwlnTaskGetWorkData(t))->state = 7;
  GuestAddress r = 1;
  run([&] { r = W_StParts_UpdateEneDeadEffectProcTask(t); });
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(std::count(rec().lines.begin(), rec().lines.end(), "effect"), 0);
}

TEST_F(EnemyRemoval, WaitTaskRecordsFramesAndTheProcedureSignExtended) {
  struct Case {
    int32_t frames, procedure;
    int16_t storedProcedure;
  };
  for (const Case c : {Case{5, 0, 0}, Case{30, 13, 13}, Case{60, 0xFD, -3}}) {
    KwlnTask* parent = nullptr;
    KwlnTask* t = nullptr;
    run([&] {
      parent = kwlnTaskCreate(nullptr, "think", 100, nullptr, nullptr, nullptr);
      t = W_StParts_CreateWaitTask(parent, c.frames, c.procedure);
    });
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, kWaitTaskName);
    EXPECT_EQ(t->parent, qz_h2g(parent));
    EXPECT_EQ(t->update, qz_fn_h2g(reinterpret_cast<const void*>(&W_StParts_UpdateWaitTask)));
    EXPECT_EQ(t->destroy, qz_fn_h2g(reinterpret_cast<const void*>(&W_StParts_DestroyWaitTask)));
    const auto* w = static_cast<const WaitTaskWork*>(kwlnTaskGetWorkData(t));
    EXPECT_EQ(w->frames, c.frames);
    EXPECT_EQ(w->counter, 0);
    EXPECT_EQ(w->procedure, c.storedProcedure) << c.procedure;
    EXPECT_EQ(w->scriptTask, 0u);
  }
}

struct Started {
  std::vector<std::string> lines;
  const void* image = nullptr;
  uint32_t length = 0;
  KwlnTask* task = nullptr;
};
Started& started() {
  static Started s;
  return s;
}
const WaitTaskCalls kScriptRecorder = {
    [](uint32_t priority, const void* image, uint32_t length, int32_t procedure) {
      started().lines.push_back("script " + std::to_string(priority) + " " + std::to_string(procedure));
      started().image = image;
      started().length = length;
      return started().task = kwlnTaskCreate(nullptr, "script", 10, nullptr, nullptr, nullptr);
    },
    [](const char* line) { started().lines.push_back(std::string("console ") + line); },
};

class WaitTask : public EnemyRemoval {
 protected:
  static constexpr GuestAddress kImage = 0x1E04000;
  void SetUp() override {
    EnemyRemoval::SetUp();
    started() = Started{};
    W_StParts_UseWaitTaskCalls(&kScriptRecorder);
    fld_state()->scriptImage = kImage;
    fld_state()->scriptSize = 0x240;
  }
  void TearDown() override {
    W_StParts_UseWaitTaskCalls(nullptr);
    EnemyRemoval::TearDown();
  }
  // Updates of a new wait task until it ends (at most 100); the number of the ending update.
  static int updates_to_end(KwlnTask* t) {
    for (int n = 1; n <= 100; ++n) {
      GuestAddress r = 0;
      run([&] { r = W_StParts_UpdateWaitTask(t); });
      if (r == kKwlnTaskEnd) return n;
      EXPECT_TRUE(started().lines.empty()) << n;
    }
    return 0;
  }
};

TEST_F(WaitTask, AfterItsDelayItStartsTheProcedureFromTheFieldsScriptAndEnds) {
  struct Case {
    int32_t frames, procedure;
    int ending;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, 7, 1, {"script 10 7"}},   {5, 7, 6, {"script 10 7"}}, {30, 0xFD, 31, {"script 10 -3"}},
      {-4, 7, 1, {"script 10 7"}},  // a negative delay is none
      {60, 0, 61, {}},              // a plain timer starts nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    started() = Started{};
    KwlnTask* t = nullptr;
    run([&] { t = W_StParts_CreateWaitTask(nullptr, c.frames, c.procedure); });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(updates_to_end(t), c.ending);
    EXPECT_EQ(started().lines, c.lines);
    const auto* w = static_cast<const WaitTaskWork*>(kwlnTaskGetWorkData(t));
    if (c.procedure) {
      EXPECT_EQ(started().image, qz_g2h(kImage));
      EXPECT_EQ(started().length, 0x240u);
      EXPECT_EQ(w->scriptTask, qz_h2g(started().task));
    } else {
      EXPECT_EQ(w->scriptTask, 0u);
    }
  }
}

TEST_F(WaitTask, WithoutAFieldScriptTheDelayEndsAndSaysSo) {
  fld_state()->scriptImage = 0;
  KwlnTask* t = nullptr;
  run([&] { t = W_StParts_CreateWaitTask(nullptr, 0, 7); });
  GuestAddress r = 0;
  run([&] { r = W_StParts_UpdateWaitTask(t); });
  EXPECT_EQ(r, kKwlnTaskEnd);
  ASSERT_EQ(started().lines.size(), 1u);
  EXPECT_EQ(started().lines[0].rfind("console ", 0), 0u);
}

TEST_F(WaitTask, InTheTaskPassItEndsAndItsDestroyGivesTheWorkBack) {
  KwlnTask* t = nullptr;
  run([&] { t = W_StParts_CreateWaitTask(nullptr, 2, 0); });
  void* w = kwlnTaskGetWorkData(t);
  for (int i = 0; i < 6; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(t), 0);
  // The game heap hands the freed block out again.
  void* again = H_Calloc(1, sizeof(WaitTaskWork));
  EXPECT_EQ(again, w);
  H_Free(again);
}

}  // namespace
