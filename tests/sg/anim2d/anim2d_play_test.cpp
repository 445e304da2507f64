// Animation playback: queries, steps, setting and advancing the time, reset and jumps, watched
// through the cues whose keyframe lists were applied, in order.
#include "anim2d_fixture.h"

namespace anim2dtest {
namespace {

class Playback : public Anim2d {
 protected:
  void SetUp() override {
    Anim2d::SetUp();
    saved_apply_ = anim2d_apply_list();
    anim2d_apply_list() = record;
    lists().clear();
  }
  void TearDown() override {
    anim2d_apply_list() = saved_apply_;
    Anim2d::TearDown();
  }
  static std::vector<GuestAddress>& lists() { static std::vector<GuestAddress> v; return v; }
  static GuestAddress record(Sgt2dKeyFrameList* list, GuestAddress binding) {
    lists().push_back(qz_h2g(list));
    return func_004b2300(list, binding);
  }
  // An animation over one object; cue k's list shows it at depth 100 + k.
  Node timeline(const std::vector<float>& times) {
    AnmAnimation a;
    for (size_t k = 0; k < times.size(); ++k) a.cue(times[k]).show(0, 1, int32_t(100 + k));
    Node n = played(1, a);
    node_ = n;
    return n;
  }
  // The cue indices whose lists were applied since the last call, in order.
  std::vector<int> applied() {
    std::vector<int> cues;
    const int32_t count = FUN_004b1a30(node_.anim());
    for (GuestAddress l : lists())
      for (int32_t k = 0; k < count; ++k)
        if (FUN_004b1a40(node_.anim(), k) == l) cues.push_back(k);
    lists().clear();
    return cues;
  }
  int32_t prev() const { return func_004b1a80(node_.anim()); }
  int32_t next() const { return func_004b1b00(node_.anim()); }
  float now() const { return Sgt2dAnimGetCurrentTime(node_.anim()); }
  Sgt2dAnim* anim() const { return node_.anim(); }
  GuestAddress props() const { return node_.binding(); }
  void set(float t) { EXPECT_EQ(func_004b1700(anim(), props(), t), node_.animAt()); }
  void advance(float d) { EXPECT_EQ(func_004b14c0(anim(), props(), d), node_.animAt()); }
  void jump(int32_t k) { EXPECT_EQ(Sgt2dAnimGotoKeyFrameListByIndex(anim(), props(), k), node_.animAt()); }
  void step(int32_t k) { EXPECT_EQ(func_004b1500(anim(), props(), k), node_.animAt()); }
  using Cues = std::vector<int>;

  Node node_;
  Sgt2dAnimApplyList saved_apply_ = nullptr;
};

TEST_F(Playback, ACuelessAnimationAnswersWithoutReadingAddressZero) {
  const Node n = played(2, AnmAnimation{});
  node_ = n;
  GuardPageZero guard;
  EXPECT_EQ(FUN_004b1a30(n.anim()), 0);
  EXPECT_EQ(func_004b1a80(n.anim()), -1);
  EXPECT_EQ(FUN_004b1ae0(n.animAt()), 0.0f);
  EXPECT_EQ(func_004b1b00(n.anim()), 0);
  EXPECT_EQ(Sgt2dAnimGetFinalKeyFrameListTime(n.animAt()), 0.0f);
  EXPECT_EQ(func_004b1b60(n.anim()), 0.0f);
  for (float t : {1.5f, 0.0f, -2.0f}) {
    set(t);
    EXPECT_EQ(now(), 0.0f) << t;
  }
  advance(0.5f);
  EXPECT_EQ(func_004b1420(anim(), props()), n.animAt());
  jump(2);
  step(3);
  step(-1);
  EXPECT_EQ(func_004b1620(n.animAt(), n.binding()), 0u);
  EXPECT_EQ(now(), 0.0f);
  EXPECT_EQ(anim()->prevCue, 0u);
  EXPECT_EQ(anim()->nextCue, 0u);
  EXPECT_EQ(anim()->finalCue, 0u);
  EXPECT_EQ(applied(), Cues{});
}

TEST_F(Playback, AdvancingAppliesTheCuesTheTimeReaches) {
  timeline({0, 1, 2});
  EXPECT_EQ(prev(), -1);
  EXPECT_EQ(next(), 0);
  advance(0.5f);
  EXPECT_EQ(applied(), Cues{0});
  EXPECT_EQ(prev(), 0);
  EXPECT_EQ(now(), 0.5f);
  advance(0.5f);
  EXPECT_EQ(applied(), Cues{1});
  EXPECT_EQ(prev(), 1);
  EXPECT_EQ(now(), 1.0f);
  // Advancing by 0, or setting the current time, applies nothing.
  advance(0.0f);
  set(1.0f);
  EXPECT_EQ(applied(), Cues{});
  EXPECT_EQ(prev(), 1);
  // Forward to 10: every remaining cue, clamped to the final time.
  set(10.0f);
  EXPECT_EQ(applied(), Cues{2});
  EXPECT_EQ(now(), 2.0f);
  EXPECT_EQ(next(), 3);
  EXPECT_EQ(func_004b1b60(anim()), 2.0f);
}

TEST_F(Playback, SettingTheTimeBackStepsBackOverTheCuesPassed) {
  timeline({0, 1, 2});
  set(1.5f);
  EXPECT_EQ(applied(), (Cues{0, 1}));
  set(0.5f);
  EXPECT_EQ(applied(), Cues{1});
  EXPECT_EQ(prev(), 0);
  EXPECT_EQ(next(), 1);
  EXPECT_EQ(now(), 0.5f);
  // Below 0: clamped to 0, stepping back over cue 0 (at time 0 it is not stepped back over).
  set(-3.0f);
  EXPECT_EQ(applied(), Cues{});
  EXPECT_EQ(now(), 0.0f);
  EXPECT_EQ(prev(), 0);
}

TEST_F(Playback, ANegativeTimeOnAFreshAnimationAppliesNothing) {
  timeline({0, 1});
  set(-1.0f);
  EXPECT_EQ(applied(), Cues{});
  EXPECT_EQ(now(), 0.0f);
  EXPECT_EQ(prev(), -1);
}

TEST_F(Playback, EqualCueTimesApplyInArrayOrder) {
  timeline({0, 1, 1, 2});
  set(1.0f);
  EXPECT_EQ(applied(), (Cues{0, 1, 2}));
  EXPECT_EQ(prev(), 2);
}

TEST_F(Playback, AdvancingScalesTheStepAndAddsWithTheConsoleAdder) {
  timeline({0, 1, 3});
  set(1.0f);
  applied();
  // 1.0 - 2^-30: the console adder drops the smaller addend's bits below its one guard bit and
  // keeps 1.0, so the time stands still; a plain add in the console float mode would truncate
  // to the float below 1.0 and step back over cue 1.
  volatile float tiny = -f(0x30800000);  // 2^-30
  volatile float one = 1.0f;
  ASSERT_EQ(qzpc_ee_bits(one + tiny), 0x3F7FFFFFu);
  advance(tiny);
  EXPECT_EQ(qzpc_ee_bits(now()), 0x3F800000u);
  EXPECT_EQ(applied(), Cues{});
  EXPECT_EQ(prev(), 1);
  // The step is scaled first: 0.75 x 4 reaches cue 2.
  anim()->timeScale = 4.0f;
  advance(0.5f);
  EXPECT_EQ(applied(), Cues{2});
  EXPECT_EQ(now(), 3.0f);
}

TEST_F(Playback, StepsStopAtTheEndsAndAtTheFinalCue) {
  timeline({0, 1, 2, 3});
  step(2);
  EXPECT_EQ(applied(), (Cues{0, 1}));
  EXPECT_EQ(now(), 1.0f);
  step(-1);
  EXPECT_EQ(applied(), Cues{1});
  EXPECT_EQ(prev(), 0);
  EXPECT_EQ(next(), 1);
  step(-5);
  EXPECT_EQ(applied(), Cues{0});
  EXPECT_EQ(prev(), -1);
  step(0);
  EXPECT_EQ(applied(), Cues{});
  // A final cue before the last array cue ends forward steps.
  anim()->finalCue = node_.cue(2);
  step(10);
  EXPECT_EQ(applied(), (Cues{0, 1, 2}));
  EXPECT_EQ(next(), 4);
}

TEST_F(Playback, JumpsStepForwardOrRewindFirst) {
  timeline({0, 1, 2, 3, 4, 5, 6});
  // From a fresh animation a jump makes k steps.
  jump(0);
  EXPECT_EQ(applied(), Cues{});
  jump(2);
  EXPECT_EQ(applied(), (Cues{0, 1}));
  EXPECT_EQ(prev(), 1);
  // From cue 1 to cue 3: two steps.
  jump(3);
  EXPECT_EQ(applied(), (Cues{2, 3}));
  EXPECT_EQ(prev(), 3);
  EXPECT_EQ(now(), 3.0f);
  // From cue 5 to cue 3: rewind (cue 0 twice), then three steps.
  jump(5);
  applied();
  jump(3);
  EXPECT_EQ(applied(), (Cues{0, 0, 1, 2, 3}));
  EXPECT_EQ(prev(), 3);
  // Past the end: stops at the final cue.
  jump(40);
  EXPECT_EQ(applied(), (Cues{4, 5, 6}));
  EXPECT_EQ(next(), 7);
}

TEST_F(Playback, AJumpToCueZeroAfterTheEndRewinds) {
  timeline({0, 1, 2});
  set(5.0f);
  applied();
  // The read took the first greatest time as final; the rewind takes the last array cue.
  anim()->finalCue = node_.cue(1);
  jump(0);
  EXPECT_EQ(applied(), (Cues{0, 0}));
  EXPECT_EQ(prev(), 0);
  EXPECT_EQ(next(), 1);
  EXPECT_EQ(now(), 0.0f);
  EXPECT_EQ(anim()->finalCue, node_.cue(2));
}

TEST_F(Playback, AResetAppliesCueZeroAndStandsBeforeIt) {
  timeline({0, 1});
  set(1.0f);
  applied();
  EXPECT_EQ(func_004b1420(anim(), props()), node_.animAt());
  EXPECT_EQ(applied(), Cues{0});
  EXPECT_EQ(prev(), -1);
  EXPECT_EQ(next(), 0);
  EXPECT_EQ(now(), 0.0f);
  advance(0.25f);
  EXPECT_EQ(applied(), Cues{0});
  EXPECT_EQ(prev(), 0);
}

TEST_F(Playback, TheCueWalkVisitsEveryCueInOrder) {
  timeline({0, 2, 1});
  struct Seen {
    static std::vector<std::pair<GuestAddress, float>>& v() {
      static std::vector<std::pair<GuestAddress, float>> s;
      return s;
    }
    static uint32_t cb(GuestAddress anim, GuestAddress binding, GuestAddress list, uint32_t data, float time) {
      EXPECT_EQ(data, 77u);
      EXPECT_NE(anim, 0u);
      EXPECT_NE(binding, 0u);
      v().emplace_back(list, time);
      return 0;
    }
  };
  Seen::v().clear();
  EXPECT_EQ(func_004b1990(anim(), fn(&Seen::cb, "iiiiix"), props(), 77), node_.animAt());
  ASSERT_EQ(Seen::v().size(), 3u);
  const float times[] = {0, 2, 1};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Seen::v()[k].first, FUN_004b1a40(anim(), k));
    EXPECT_EQ(Seen::v()[k].second, times[k]);
  }
}

TEST_F(Playback, DestroyingFreesEveryListAndSkipsMissingOnes) {
  void* held = sg_free_list_entry_alloc(qz_g2h(anim_pool(8)), 0x301B0);
  const int lists = used_in(8);
  timeline({0, 1, 2});
  EXPECT_EQ(used_in(8), lists + 3);
  // Cue 1 lost its list: the destroy passes over it.
  const GuestAddress orphan = FUN_004b1a40(anim(), 1);
  qz_guest_ptr<Sgt2dAnimCue>(node_.cue(1))->keyFrameList = 0;
  EXPECT_EQ(func_004b1240(anim(), props()), node_.animAt());
  EXPECT_EQ(anim()->cues, 0u);
  EXPECT_EQ(used_in(8), lists + 1);
  EXPECT_EQ(func_004b1c80(orphan), 1);
  func_004b2b40(props());
  arena_free(qz_g2h(node_.at));
  EXPECT_EQ(used_in(8), lists);
  EXPECT_EQ(arena().bad_frees, 0u);
  sg_free_list_entry_free(qz_g2h(anim_pool(8)), held);
}

}  // namespace
}  // namespace anim2dtest
