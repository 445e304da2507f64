// The Semblan model viewer over a recording stand-in of the model layer: readiness with and
// without a Semblan, the pending Semblan taken up after a load, the colour and light fades, the
// option bits that show it, and its destroy while a load is in flight.
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/ps_model.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "fcl_fixture.h"
#include "platform/runtime/ee_float.h"

namespace psmodeltest {

// A model's address encodes its id, so the recorder can name a model from its pointer alone: id 5
// sits at 0x1C85000, and subtracting the base and dividing by 0x1000 gives 5 back. SetUp clears
// 0x10000 bytes from here, enough for ids 0 to 15.
constexpr GuestAddress kModels = 0x1C80000;  // stand-in models, 0x1000 apart by id
std::vector<std::string> gLog;
std::vector<int> gAsserts;
std::vector<int16_t> gReady;  // ids whose model has arrived
int gRendered = 0;

GuestAddress model_for(int16_t id) { return kModels + 0x1000u * static_cast<uint32_t>(id); }
int16_t id_of(GuestAddress m) { return static_cast<int16_t>((m - kModels) / 0x1000u); }
// A load ends when a test puts the id into gReady, so the test decides between which two updates a
// model arrives.
bool arrived(GuestAddress m) {
  for (int16_t id : gReady)
    if (model_for(id) == m) return true;
  return false;
}
// The entries are matched to the members of PsModelCalls by position, so their order must follow
// that struct. The tests compare the logged strings literally. Id 7 alone gets a nonzero answer
// from the id lookup, which the set-up checked in the reload test depends on.
const PsModelCalls kRecording = {
    [](uint16_t type, int16_t id, uint32_t) {
      gLog.push_back("create " + std::to_string(type) + " " + std::to_string(id));
      return model_for(id);
    },
    [](GuestAddress m) -> int32_t { return arrived(m); },
    [](void* m) { gLog.push_back("destroy " + std::to_string(id_of(qz_h2g(m)))); },
    [](GuestAddress m, int16_t layer) { gLog.push_back("layer " + std::to_string(id_of(m)) + " " + std::to_string(layer)); },
    [](void* m) { gLog.push_back("special on " + std::to_string(id_of(qz_h2g(m)))); },
    [](void* m) { gLog.push_back("special off " + std::to_string(id_of(qz_h2g(m)))); },
    [](int32_t id) -> int32_t { return id == 7 ? 6 : 0; },
    [](void*, int32_t, int32_t motion, int32_t, int32_t) { gLog.push_back("anim " + std::to_string(motion)); },
    [](PsModelWork*) -> int32_t { return ++gRendered, 0; },
};

class PsModel : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gLog.clear(), gAsserts.clear(), gReady.clear(), gRendered = 0;
    std::memset(qz_g2h(kModels), 0, 0x10000);
    // The recorder and the assertion observer go in before the viewer is created, so that creation
    // already runs against them; assertions raised by it therefore land in gAsserts.
    psModelUseCalls(&kRecording);
    Q_AssertObserve([](const char*, int line) { gAsserts.push_back(line); });
    viewer = psModelCreateTask(nullptr, 0);
    ASSERT_NE(viewer, nullptr);
    w = static_cast<PsModelWork*>(kwlnTaskGetWorkData(viewer));
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    psModelUseCalls(nullptr);
    Guest::TearDown();
  }
  void update() { psModelUpdateTask(viewer); }
  KwlnTask* viewer = nullptr;
  PsModelWork* w = nullptr;
};

TEST_F(PsModel, WithoutASemblanTheViewerIsReadyAtOnceAndDrawsNothing) {
  EXPECT_EQ(w->state, 1u);
  EXPECT_EQ(func_003cdc80(viewer), 0);
  update();
  EXPECT_EQ(func_003cdc80(viewer), 1);
  EXPECT_EQ(w->state, 4u);
  FUN_003cde00(viewer, 1);
  update();
  EXPECT_EQ(gRendered, 1) << "shown and ready: the frame's draw runs (and finds no model)";
  // This direct call does not pass through the counting hook: gRendered is still 1 at the end of
  // the test.
  EXPECT_EQ(psModelRender(w), 0);
  EXPECT_EQ(FUN_003cdd80(viewer), 1);
  EXPECT_EQ(FUN_003cdcd0(viewer, 2, 0, 1), 0);
  EXPECT_TRUE(gLog.empty());
  FUN_003cde70(viewer, 1);
  update();
  EXPECT_EQ(gRendered, 1) << "hidden";
}

TEST_F(PsModel, ASemblanAskedForDuringALoadIsTakenUpWithoutSettingTheFirstUp) {
  update();
  EXPECT_EQ(psModelSetSemblan(viewer, 5), 1);
  update();
  EXPECT_EQ(gLog, (std::vector<std::string>{"create 11 5"}));
  EXPECT_EQ(func_003cdc80(viewer), 0);
  EXPECT_EQ(psModelSetSemblan(viewer, 7), 0) << "queued while loading";
  EXPECT_EQ(w->pendingId, 7);
  gLog.clear();
  // Both ids are marked as arrived, so the first update finishes 5 and the second can create 7 and
  // set it up within the same call.
  gReady = {5, 7};
  update();  // 5 is in: its layer, then the reload with 7 instead of its set-up
  EXPECT_EQ(gLog, (std::vector<std::string>{"layer 5 8"}));
  EXPECT_EQ(w->semblanId, 7);
  EXPECT_EQ(w->state, 2u);
  gLog.clear();
  update();
  EXPECT_EQ(gLog, (std::vector<std::string>{"destroy 5", "create 11 7", "layer 7 8", "special on 7",
                                            "special off 7"}));
  const auto* m = qz_guest_ptr<uint16_t>(model_for(7) + 216);
  EXPECT_EQ(*m & 0x0200, 0x0200) << "display kind 2: the special-transparency option";
  // A return of 0 covers both a queued id and an ignored one; pendingId tells them apart, 7 in the
  // earlier call and 0 here.
  EXPECT_EQ(psModelSetSemblan(viewer, 7), 0) << "the current id";
  EXPECT_EQ(w->pendingId, 0);
}

TEST_F(PsModel, TheColourFadeStepsByTenthsTruncated) {
  update();
  FUN_003cde00(viewer, 1);
  const uint8_t black[4] = {0, 0, 0, 255};
  psModelFadeColor(viewer, black, 10);
  std::vector<int> reds;
  for (int i = 0; i < 11; ++i) {
    update();
    reds.push_back(w->color[0]);
  }
  // Each frame takes 25.5 off 255 and the result is truncated: 229.5 gives 229, then 204, then
  // 178.5 gives 178. Stepping from the truncated value would give 203 second, so the fraction must
  // survive between frames. The eleventh update checks that the colour stays at its target.
  EXPECT_EQ(reds, (std::vector<int>{229, 204, 178, 153, 127, 102, 76, 51, 25, 0, 0}));
  EXPECT_EQ(w->color[3], 255);
  const uint8_t grey[4] = {9, 8, 7, 6};
  psModelFadeColor(viewer, grey, 0);
  EXPECT_EQ(std::memcmp(w->color, grey, 4), 0) << "0 frames: at once";
  const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  // The fade starts from the value in the work, so it is set first. From 1.0 to 0.5 in two frames
  // is 0.25 a frame, exact in binary, which allows comparing bits.
  w->ambient[0] = 1.0f;
  psModelFadeAmbientLight(viewer, half, 2);
  update();
  EXPECT_EQ(qzpc_ee_bits(w->ambient[0]), qzpc_ee_bits(0.75f));
  update();
  EXPECT_EQ(qzpc_ee_bits(w->ambient[0]), qzpc_ee_bits(0.5f));
}

TEST_F(PsModel, OperationsOnATaskWithoutWorkReportTheirLines) {
  KwlnTask* bare = kwlnTaskCreate(nullptr, "bare", 10, nullptr, nullptr, nullptr);
  ASSERT_NE(bare, nullptr);
  const uint8_t rgba[4] = {};
  gAsserts.clear();  // the viewer's creation without a model table reports its own reads
  psModelSetSemblan(bare, 1);
  func_003cdc80(bare);
  FUN_003cdcd0(bare, 0, 0, 0);
  FUN_003cdd80(bare);
  FUN_003cde00(bare, 1);
  FUN_003cde70(bare, 1);
  FUN_003cdee0(bare, 1);
  psModelFadeColor(bare, rgba, 1);
  psModelFadeAmbientLight(bare, rgba, 1);
  psModelFadeDirectionalLight(bare, rgba, 1);
  // One line per call, in call order: each operation must report the missing work once and return,
  // so reordering the calls above means reordering this list.
  EXPECT_EQ(gAsserts, (std::vector<int>{2530, 2561, 2568, 2576, 2584, 2590, 2598, 2641, 2657, 2679}));
}

TEST_F(PsModel, DestroyingWhileTheModelLoadsLeavesADummyThatEndsOnArrival) {
  update();
  psModelSetSemblan(viewer, 5);
  update();
  gLog.clear();
  psModelDestroyTask(viewer);
  EXPECT_TRUE(gLog.empty()) << "not destroyed while in flight";
  // The test builds its own dummy with the loading model as its work, and steps it by hand: it
  // returns 0 while the model is in flight, then destroys it and ends.
  KwlnTask* dummy = kwlnTaskCreate(nullptr, "probe", 10, nullptr, nullptr, qz_g2h(model_for(5)));
  EXPECT_EQ(psModelDummyUpdateTask(dummy), 0u);
  gReady = {5};
  EXPECT_EQ(psModelDummyUpdateTask(dummy), kKwlnTaskEnd);
  EXPECT_EQ(gLog, (std::vector<std::string>{"destroy 5"}));
}

}  // namespace psmodeltest
