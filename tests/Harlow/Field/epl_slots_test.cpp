// The field's effect-file tasks and their slots over counting effect trees, and the delay task's
// queued starts with their sound cues over the sound service's stand-ins.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../Kernel/snd_fixture.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/update_rate.h"

namespace {

using namespace snd_test;

constexpr GuestAddress kTrees = 0x1F40000;  // fake tree handles, never dereferenced
constexpr GuestAddress kImage = 0x1F50000;

// What the trees saw.
struct Fx {
  int created = 0, shared = 0, restarted = 0;
  std::vector<GuestAddress> destroyed;
  std::map<GuestAddress, int> advances, queues;
  std::map<GuestAddress, int> layer;        // the layer of the last queue
  std::map<GuestAddress, float> x;          // the last position's x
  GuestAddress next = kTrees;
  GuestAddress image = 0;                   // what the last create was given
};
Fx sFx;

const FldEffectCalls kCountingTrees = {
    [](const void* image) -> void* {
      ++sFx.created;
      sFx.image = qz_h2g(image);
      return qz_g2h(sFx.next += 0x10);
    },
    [](void*) -> void* {
      ++sFx.shared;
      return qz_g2h(sFx.next += 0x10);
    },
    [](void* t) { sFx.destroyed.push_back(qz_h2g(t)); },
    [](void*) { ++sFx.restarted; },
    [](void* t) { ++sFx.advances[qz_h2g(t)]; },
    [](void* t, int32_t layer) {
      ++sFx.queues[qz_h2g(t)];
      sFx.layer[qz_h2g(t)] = layer;
    },
    [](void* t, const float* p) { sFx.x[qz_h2g(t)] = p[0]; },
    [](void*, const SgMatrix*) {},
    [](void*, float, float, float) {},
};

class EplSlots : public SndTest {
 protected:
  void SetUp() override {
    SndTest::SetUp();
    cdvd_test::clear_service();
    // No tasks left over from earlier tests.
    for (GuestAddress w : {kwln::kStartingHead, kwln::kStartingTail, kwln::kStartingCount, kwln::kRunningHead,
                           kwln::kRunningTail, kwln::kRunningCount, kwln::kEndingHead, kwln::kEndingTail,
                           kwln::kEndingCount})
      kwln::set_word(w, 0);
    sFx = Fx{};
    saved_ = fld_effect_calls();
    fld_effect_calls() = kCountingTrees;
    qz_dt_ticks = 1;
    std::memset(fld_state(), 0, sizeof(FldState));
  }
  void TearDown() override {
    fld_effect_calls() = saved_;
    qz_dt_ticks = 1;
    cdvd_test::clear_service();
    SndTest::TearDown();
  }
  // A disc task whose request has loaded the image.
  static KwlnTask* loaded_task(uint32_t steps) {
    KwlnTask* t = Q_FldFrame_CreateEplTask(nullptr, "field/effect/e001.EPL", steps, 0);
    EXPECT_NE(t, nullptr);
    HCdvdRequest* r = request(t);
    EXPECT_NE(r, nullptr);
    r->state = kCdvdDone;
    r->data = kImage;
    Q_FldFrame_UpdateEplTask(t);
    EXPECT_EQ(work(t)->state, kFldEplIdle);
    return t;
  }
  static FldEplWork* work(KwlnTask* t) { return static_cast<FldEplWork*>(kwlnTaskGetWorkData(t)); }
  static GuestAddress g(KwlnTask* t) { return qz_h2g(t); }
  static HCdvdRequest* request(KwlnTask* t) { return qz_guest_ptr<HCdvdRequest>(work(t)->source); }
  // The destroy callback now (the kernel would run it at its next pass), then the task.
  static void end(KwlnTask* t) {
    if (static_cast<FldEplWork*>(kwlnTaskGetWorkData(t)) && std::string(t->name) == "epl(harlow)")
      Q_FldFrame_DestroyEplTask(t);
    else
      Q_FldFrame_DestroyEplDelayTask(t);
    kwlnTaskDestroy(t);
  }
  static void update(KwlnTask* t, int n = 1) {
    for (int i = 0; i < n; ++i) EXPECT_EQ(Q_FldFrame_UpdateEplTask(t), 0u);
  }

 private:
  FldEffectCalls saved_{};
};

const float kAt[3] = {1.0f, 2.0f, 3.0f};

TEST_F(EplSlots, LoadsOnceThenTwoStartsGiveTheBaseThenExtraSlotZero) {
  KwlnTask* t = Q_FldFrame_CreateEplTask(nullptr, "field/effect/e001.EPL", 5, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "epl(harlow)");
  EXPECT_EQ(Q_FldFrame_IsEplLoaded(g(t)), 0);
  update(t, 3);  // the request is still out
  EXPECT_EQ(sFx.created, 0);
  request(t)->state = kCdvdDone;
  request(t)->data = kImage;
  update(t);
  EXPECT_EQ(Q_FldFrame_IsEplLoaded(g(t)), 1);
  EXPECT_EQ(Q_FldFrame_IsEplLoaded(0), 1) << "no task counts as loaded";
  EXPECT_EQ(sFx.created, 1);
  EXPECT_EQ(sFx.image, kImage);

  EXPECT_EQ(Q_FldFrame_StartEplSlot(g(t), kAt), -1);
  EXPECT_EQ(sFx.restarted, 1);
  EXPECT_EQ(Q_FldFrame_StartEplSlot(g(t), kAt), 0);
  EXPECT_EQ(sFx.shared, 1);
  EXPECT_EQ(work(t)->state, kFldEplRunning);
  EXPECT_EQ(work(t)->extraCount, 1);
  const GuestAddress base = work(t)->baseTree, extra = work(t)->extraTrees[0];
  EXPECT_EQ(sFx.x[base], 1.0f);
  EXPECT_EQ(sFx.x[extra], 1.0f);

  // The extra moves to layer 3; a position for an empty slot is ignored.
  Q_FldFrame_SetEplSlotStatus(g(t), 0, 3);
  Q_FldFrame_SetEplSlotStatus(g(t), 5, 4);
  const float there[3] = {9.0f, 0.0f, 0.0f};
  Q_FldFrame_SetEplSlotPosition(g(t), 5, there);
  update(t, 2);
  EXPECT_EQ(sFx.layer[base], 2);
  EXPECT_EQ(sFx.layer[extra], 3);
  EXPECT_EQ(Q_FldFrame_GetEplSlotFrame(g(t), -1), 2u);
  EXPECT_EQ(Q_FldFrame_GetEplSlotFrame(g(t), 0), 2u);

  // Stopping the base while the extra runs: it stops at once, the task runs on.
  Q_FldFrame_StopEplSlot(g(t), -1);
  update(t);
  EXPECT_EQ(sFx.queues[base], 2);
  EXPECT_EQ(sFx.queues[extra], 3);
  EXPECT_EQ(work(t)->state, kFldEplRunning);
  update(t, 2);  // the extra's steps reach the limit of 5
  EXPECT_EQ(sFx.queues[extra], 5);
  EXPECT_EQ(work(t)->extraTrees[0], extra);
  update(t);  // and its next update ends it
  EXPECT_EQ(sFx.queues[extra], 5);
  EXPECT_EQ(work(t)->extraTrees[0], 0u);
  EXPECT_EQ(sFx.destroyed, std::vector<GuestAddress>{extra});
  update(t);
  EXPECT_EQ(work(t)->state, kFldEplIdle);

  end(t);
  EXPECT_EQ(sFx.destroyed, (std::vector<GuestAddress>{extra, base}));
}

TEST_F(EplSlots, AStepLimitOfZeroIsNeverDrawnAndGoesIdle) {
  KwlnTask* t = loaded_task(0);
  EXPECT_EQ(Q_FldFrame_StartEplSlot(g(t), kAt), -1);
  update(t);  // the base reaches its limit at once
  EXPECT_EQ(work(t)->baseRunning, 0);
  update(t);
  EXPECT_EQ(work(t)->state, kFldEplIdle);
  EXPECT_TRUE(sFx.queues.empty());
  EXPECT_TRUE(sFx.advances.empty());
  end(t);
}

TEST_F(EplSlots, AtARaisedRateTheTreeAdvancesOnTicksAndIsQueuedEveryUpdate) {
  KwlnTask* t = loaded_task(100);
  Q_FldFrame_StartEplSlot(g(t), kAt);
  const GuestAddress base = work(t)->baseTree;
  for (int i = 0; i < 60; ++i) {  // one second at 60 updates, 30 of them tick updates
    qz_dt_ticks = i % 2 == 0 ? 1 : 0;
    update(t);
  }
  EXPECT_EQ(sFx.advances[base], 30);
  EXPECT_EQ(sFx.queues[base], 60);
  EXPECT_EQ(Q_FldFrame_GetEplSlotFrame(g(t), -1), 30u);
  end(t);
}

TEST_F(EplSlots, StartsWithoutATreeAndANinthExtraAreRefused) {
  // Still loading: no tree to restart.
  KwlnTask* loading = Q_FldFrame_CreateEplTask(nullptr, "field/effect/e002.EPL", 5, 0);
  EXPECT_EQ(Q_FldFrame_StartEplSlot(g(loading), kAt), -1);
  EXPECT_EQ(work(loading)->state, kFldEplLoading);
  EXPECT_EQ(sFx.restarted, 0);
  // A failed read ends the loading with no tree.
  request(loading)->state = kCdvdFailed;
  update(loading);
  EXPECT_EQ(work(loading)->state, kFldEplIdle);
  EXPECT_EQ(Q_FldFrame_StartEplSlot(g(loading), kAt), -1);
  EXPECT_EQ(work(loading)->state, kFldEplIdle);
  end(loading);
  // A pack path that the archive cache does not hold.
  KwlnTask* pack = Q_FldFrame_CreateEplTask(nullptr, "field/pack/e003.EPL", 5, 0x1234);
  update(pack);
  EXPECT_EQ(work(pack)->state, kFldEplIdle);
  EXPECT_EQ(work(pack)->baseTree, 0u);
  EXPECT_EQ(Q_FldFrame_StartEplSlot(g(pack), kAt), -1);
  end(pack);
  EXPECT_EQ(sFx.created, 0);

  KwlnTask* t = loaded_task(50);
  EXPECT_EQ(Q_FldFrame_StartEplSlot(g(t), kAt), -1);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(Q_FldFrame_StartEplSlot(g(t), kAt), n);
  EXPECT_EQ(Q_FldFrame_StartEplSlot(g(t), kAt), kFldEplNoSlot);
  EXPECT_EQ(work(t)->extraCount, 8);
  EXPECT_EQ(sFx.shared, 8);
  Q_FldFrame_StopEplSlot(g(t), 3);
  EXPECT_EQ(Q_FldFrame_StartEplSlot(g(t), kAt), 3) << "the first free slot is taken again";
  Q_FldFrame_StopAllEplSlots(g(t));
  EXPECT_EQ(work(t)->extraCount, 0);
  EXPECT_EQ(work(t)->baseRunning, 0);
  EXPECT_EQ(sFx.destroyed.size(), 9u);
  Q_FldFrame_StopAllEplSlots(0);  // ignored
  end(t);
}

// The "cue/parameter" pairs of the delay task's sound calls since `from`.
std::vector<std::string> cues_from(size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < s().sdr.size(); ++i) {
    const SdrCall& c = s().sdr[i];
    if (c.module == 0x4000000 && c.function == 2 && c.words[1] == 0)
      out.push_back(std::to_string(int32_t(c.words[3])) + "/" + std::to_string(int32_t(c.words[4])));
  }
  return out;
}

TEST_F(EplSlots, QueuedStartsBeginTwentyTwoUpdatesApartWithTheirCues) {
  HSndComBankSlot* slot = hsndcom_slot(1);
  slot->state = kSndComIdle;
  slot->ready = 1;
  slot->instance = 4;
  KwlnTask* effect = loaded_task(500);
  fld_state()->battleEffectTasks[2] = g(effect);
  KwlnTask* delay = Q_FldFrame_CreateEplDelayTask(nullptr);
  ASSERT_NE(delay, nullptr);
  EXPECT_STREQ(delay->name, "epl delay(harlow)");
  const float p[3][3] = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  Q_FldFrame_QueueEplSound(g(delay), 2, p[0], 7, 1);
  Q_FldFrame_QueueEplSound(g(delay), 2, p[1], -1, 0);
  Q_FldFrame_QueueEplSound(g(delay), 2, p[2], 9, 2);
  Q_FldFrame_QueueEplSound(0, 2, p[2], 9, 2);  // ignored
  std::vector<int> startedAt;
  std::vector<std::vector<std::string>> cues;
  for (int update = 1; update <= 60; ++update) {
    const int before = sFx.restarted + sFx.shared;
    const size_t from = s().sdr.size();
    EXPECT_EQ(Q_FldFrame_UpdateEplDelayTask(delay), 0u);
    if (sFx.restarted + sFx.shared != before) {
      startedAt.push_back(update);
      cues.push_back(cues_from(from));
    }
  }
  EXPECT_EQ(startedAt, (std::vector<int>{1, 23, 45}));
  EXPECT_EQ(cues, (std::vector<std::vector<std::string>>{{"7/1"}, {}, {"9/2"}}));
  // The first start restarted the base, the others took extra slots, each at its position.
  EXPECT_EQ(work(effect)->extraCount, 2);
  EXPECT_EQ(sFx.x[work(effect)->baseTree], 10.0f);
  EXPECT_EQ(sFx.x[work(effect)->extraTrees[0]], 20.0f);
  EXPECT_EQ(sFx.x[work(effect)->extraTrees[1]], 30.0f);
  end(delay);
  end(effect);
}

TEST_F(EplSlots, BadQueueEntriesStartNothingAndANinthIsRefused) {
  KwlnTask* delay = Q_FldFrame_CreateEplDelayTask(nullptr);
  auto* w = static_cast<FldEplDelayWork*>(kwlnTaskGetWorkData(delay));
  EXPECT_EQ(w->interval, 20);
  for (int i = 0; i < 9; ++i) Q_FldFrame_QueueEplSound(g(delay), i == 0 ? 10 : 4, kAt, 5, 0);
  EXPECT_EQ(w->queued, 8);
  const size_t from = s().sdr.size();
  Q_FldFrame_UpdateEplDelayTask(delay);  // index 10 lies past the table
  Q_FldFrame_UpdateEplDelayTask(delay);
  for (int i = 0; i < 21; ++i) Q_FldFrame_UpdateEplDelayTask(delay);  // entry 4 names no task
  EXPECT_EQ(w->queued, 6);
  EXPECT_TRUE(cues_from(from).empty());
  end(delay);
}

}  // namespace
