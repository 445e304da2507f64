// Animation slots over real interpolators and hierarchies: starts with and without a cross-fade,
// the fade's length in advances under the console add, placeholders and ids past the table, loops
// and ends with the end callback, speed 0, layered blends, per-animation effect sets and the
// release of shared tables.
#include <string>

#include "Graphics/Model/mdl_effect_list.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "skeleton_fixture.h"

namespace mdltest {
namespace {

int g_end_calls = 0;
uint32_t g_end_argument = 0;
void on_end(uint32_t argument) {
  ++g_end_calls;
  g_end_argument = argument;
}

class Slots : public Skeleton {
 protected:
  void SetUp() override {
    Skeleton::SetUp();
    g_end_calls = 0;
    g_end_argument = 0;
  }
  // A 4-node chain with a table of {walk 1 s, walk 1 s to x = 4, placeholder, 0}.
  void build() {
    h_ = chain(4);
    a0_ = walk_clip(4, 1.0f);
    a1_ = walk_clip(4, 1.0f, 4.0f);
    t_ = table({a0_, a1_, kMdlPlaceholderMark, 0});
    s_ = slot(h_, t_);
  }
  GuestAddress hi() const { return H(h_).interpolator; }
  GuestAddress h_ = 0, a0_ = 0, a1_ = 0, t_ = 0;
  MdlAnimSlotState* s_ = nullptr;
};

TEST_F(Slots, AStartWithoutFadeOrFromNoIdSwitchesAtOnceToTimeZero) {
  build();
  func_003138e0(s_, 0, 5, kMdlStartLoop);  // from id -1: the fade frames are ignored
  EXPECT_EQ(s_->anim_id, 0);
  EXPECT_EQ(s_->state, 0);
  EXPECT_EQ(s_->flags & kMdlSlotLoop, kMdlSlotLoop);
  EXPECT_EQ(s_->fade_progress, 1.0f);
  EXPECT_EQ(s_->fade_frames, 0);
  EXPECT_EQ(s_->fade_a, 0u);
  EXPECT_EQ(I(hi()).current_animation, a0_);
  EXPECT_EQ(I(hi()).loop_callback, sg_host_fn(func_00313090, "iii"));
  EXPECT_EQ(I(hi()).loop_callback_data, qz_h2g(s_));
  for (int i = 0; i < 6; ++i) func_00313490(s_, nullptr);
  EXPECT_GT(s_->time, 0.0f);
  func_003138e0(s_, 1, 0, 0);
  EXPECT_EQ(s_->flags & kMdlSlotLoop, 0);
  EXPECT_EQ(s_->fade_progress, 1.0f);
  EXPECT_EQ(s_->time, 0.0f);
  EXPECT_EQ(I(hi()).current_animation, a1_);
  EXPECT_EQ(I(hi()).current_time, 0.0f);
}

// Ten console adds of 1/10 leave the progress one step short of 1: the fade of 10 frames ends on
// the 11th advance (21st at a time step of 0.5). Of lengths 1 to 20 only these end on time.
TEST_F(Slots, ACrossFadeEndsWhenTheConsoleSumOfItsStepsReachesOne) {
  struct Case {
    float dt;
    std::vector<int> on_time;
  };
  const Case cases[] = {{1.0f, {1, 2, 3, 4, 8, 16}}, {0.5f, {1, 2, 4, 8, 16}}};
  build();
  for (const Case& c : cases) {
    qz_dt = c.dt;
    std::vector<int> on_time;
    for (int length = 1; length <= 20; ++length) {
      func_003138e0(s_, 0, 0, kMdlStartLoop);
      func_00313490(s_, nullptr);
      func_003138e0(s_, 1, static_cast<int16_t>(length), kMdlStartLoop);
      ASSERT_EQ(s_->fade_progress, 0.0f);
      ASSERT_EQ(s_->previous_id, 0);
      int advances = 0;
      while (s_->fade_progress < 1.0f && advances < 100) {
        ++advances;
        func_00313490(s_, nullptr);
        // A and B stand still while the fade runs; the hierarchy takes B's animation at its end.
        EXPECT_EQ(I(s_->fade_b).current_time, 0.0f);
        if (s_->fade_progress < 1.0f) {
          EXPECT_EQ(I(hi()).current_animation, a0_);
        }
      }
      EXPECT_EQ(I(hi()).current_animation, a1_);
      EXPECT_EQ(I(hi()).current_time, 0.0f);
      const int expected = static_cast<int>(static_cast<float>(length) / c.dt);
      if (advances == expected) on_time.push_back(length);
      if (length == 10) {
        EXPECT_EQ(advances, c.dt == 1.0f ? 11 : 21);
      }
    }
    EXPECT_EQ(on_time, c.on_time) << "dt " << c.dt;
  }
  // The sum itself: ten console adds of 1/10 from 0.
  float p = 0.0f;
  for (int i = 0; i < 10; ++i) p = qzpc_ee_add(p, qzpc_ee_div(1.0f, 10.0f));
  EXPECT_EQ(fbits(p), 0x3F7FFFFDu);
}

TEST_F(Slots, APlaceholderPosesNothingAndAnIdPastTheTableOnlyRunsTheTime) {
  build();
  func_003138e0(s_, 1, 0, kMdlStartLoop);
  for (int i = 0; i < 3; ++i) func_00313490(s_, nullptr);
  const std::vector<uint8_t> pose = matrices(h_);
  MdlAnimSlotState other{};
  func_003138e0(s_, 2, 4, kMdlStartLoop);  // the placeholder: no fade toward it
  EXPECT_EQ(s_->fade_progress, 1.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(func_00313490(s_, &other), &other);
  EXPECT_EQ(s_->time, 0.0f);
  EXPECT_EQ(matrices(h_), pose);

  const float step = kMdlFrameDuration * 1.0f * 1.0f;
  for (int16_t id : {int16_t{3}, int16_t{9}}) {  // an animation word of 0, an id past the count
    func_003138e0(s_, id, 0, 0);
    EXPECT_EQ(func_00313490(s_, &other), &other);
    EXPECT_EQ(func_00313490(s_, nullptr), nullptr);
    EXPECT_EQ(fbits(s_->time), fbits(qzpc_ee_add(step, step))) << id;
    EXPECT_EQ(matrices(h_), pose) << id;
  }
  // A slot without a skeleton poses nothing and runs its time.
  MdlAnimSlotState* bare = slot(0, t_);
  func_003138e0(bare, 0, 3, kMdlStartLoop);
  EXPECT_EQ(func_00313490(bare, &other), &other);
  EXPECT_EQ(fbits(bare->time), fbits(step));
  bare->state = 1;
  EXPECT_EQ(func_00313490(bare, &other), &other);
  // A negative id is left alone.
  func_003138e0(s_, -3, 0, 0);
  EXPECT_EQ(func_00313490(s_, &other), &other);
  EXPECT_EQ(s_->time, 0.0f);
}

TEST_F(Slots, ALoopRestartsAtOneFramesStepAndCallsTheEndCallbackOncePerLoop) {
  h_ = chain(2);
  a0_ = walk_clip(2, 0.1f, 1.0f);
  t_ = table({a0_});
  s_ = slot(h_, t_);
  s_->speed = 0.5f;
  s_->end_callback = sg_host_fn(on_end, "vi");
  s_->end_argument = 77;
  func_003138e0(s_, 0, 0, kMdlStartLoop);
  std::vector<int> loops_at;
  for (int u = 1; u <= 40; ++u) {
    const int before = g_end_calls;
    EXPECT_EQ(func_00313490(s_, nullptr), s_);
    if (g_end_calls != before) {
      EXPECT_EQ(g_end_calls, before + 1);
      loops_at.push_back(u);
      EXPECT_EQ(fbits(s_->time), fbits(kMdlFrameDuration * 0.5f)) << u;
      EXPECT_EQ(fbits(I(hi()).current_time), fbits(kMdlFrameDuration * 0.5f)) << u;
    }
  }
  EXPECT_EQ(g_end_argument, 77u);
  ASSERT_GE(loops_at.size(), 2u);
  // Each later loop takes the same number of updates: the time restarts one step in.
  EXPECT_EQ(loops_at[1] - loops_at[0], loops_at.size() > 2 ? loops_at[2] - loops_at[1] : loops_at[1] - loops_at[0]);
  EXPECT_EQ(s_->state, 0);
}

TEST_F(Slots, AnEndStopsAtTheDurationAndLaterPosesTakeThePlainUpdate) {
  const GuestAddress h = chain(3, {1, 2, kMdlHeadNode});
  const GuestAddress a = walk_clip(3, 0.1f, 2.0f);
  MdlAnimSlotState* s = slot(h, table({a}));
  s->end_callback = sg_host_fn(on_end, "vi");
  func_003138e0(s, 0, 0, 0);
  int u = 0;
  while (s->state == 0 && u < 20) {
    ++u;
    func_00313490(s, nullptr);
  }
  ASSERT_EQ(s->state, 1);
  EXPECT_EQ(g_end_calls, 1);
  EXPECT_EQ(I(H(h).interpolator).current_time, 0.1f);
  EXPECT_EQ(s->time, 0.1f);
  // Held: a look mode is set but the stopped slot poses with the plain update.
  s->look.flags = kMdlLookWorld;
  const std::vector<uint8_t> before = matrices(h);
  std::memset(qz_g2h(H(h).matrices), 0, 64 * 3);
  EXPECT_EQ(func_00313490(s, nullptr), nullptr);
  EXPECT_EQ(matrices(h), before);
  EXPECT_EQ(s->look.flags, kMdlLookWorld);  // no solve: not seeded
  EXPECT_EQ(g_end_calls, 1);
}

TEST_F(Slots, SpeedZeroStopsTimeAndFadeUnlessLayeredOrTimeSetButStillPoses) {
  build();
  func_003138e0(s_, 0, 0, kMdlStartLoop);
  func_00313490(s_, nullptr);
  func_003138e0(s_, 1, 4, kMdlStartLoop);
  s_->speed = 0.0f;
  std::memset(qz_g2h(H(h_).matrices), 0, 64 * 4);
  EXPECT_EQ(func_00313490(s_, nullptr), s_);
  EXPECT_EQ(s_->fade_progress, 0.0f);
  EXPECT_NE(M(h_, 3).pos.y, 0.0f);  // posed all the same
  s_->flags |= kMdlSlotTimeSet;
  func_00313490(s_, nullptr);
  EXPECT_EQ(s_->fade_progress, 0.25f);
  EXPECT_EQ(s_->flags & kMdlSlotTimeSet, 0);  // cleared by the advance
  func_00313490(s_, nullptr);
  EXPECT_EQ(s_->fade_progress, 0.25f);
  s_->flags |= kMdlSlotLayered;
  func_00313490(s_, nullptr);
  EXPECT_EQ(s_->fade_progress, 0.5f);
  // No fade: speed 0 keeps the time.
  func_003138e0(s_, 0, 0, kMdlStartLoop);
  s_->flags &= static_cast<uint16_t>(~kMdlSlotLayered);
  for (int i = 0; i < 3; ++i) func_00313490(s_, nullptr);
  EXPECT_EQ(s_->time, 0.0f);
}

// The layered blend hands each node of the output its counterparts by node index across the first
// node offsets, and alpha times the second input's layer weight at +48.
struct BlendCall {
  GuestAddress out, in1, in2;
  float alpha;
};
std::vector<BlendCall> g_blends;
void record_blend(void* out, void* in1, void* in2, float alpha) {
  g_blends.push_back({qz_h2g(out), qz_h2g(in1), qz_h2g(in2), alpha});
}

TEST_F(Slots, TheLayeredBlendPairsNodesByIndexAndWeighsAlphaByTheLayerWeight) {
  g_blends.clear();
  constexpr int32_t kFrame = 52;
  const GuestAddress parent = func_004b6e10(6, kFrame);
  const GuestAddress out = qzsg_func_003d5f50(parent, 2, 3, kFrame);
  const GuestAddress in1 = parent;
  I(out).blend = sg_host_fn(record_blend, "vpppx");
  for (int32_t n = 0; n < 3; ++n) {
    const float w = 0.25f * static_cast<float>(n + 1);
    std::memcpy(qz_g2h(sg_anim_slot(out, n) + 48), &w, 4);
  }
  EXPECT_EQ(mdlBlendAnimInterpolators(out, in1, out, 0.5f), 1);
  ASSERT_EQ(g_blends.size(), 3u);
  for (int32_t e = 0; e < 3; ++e) {
    EXPECT_EQ(g_blends[e].out, sg_anim_slot(out, e));
    EXPECT_EQ(g_blends[e].in1, sg_anim_slot(in1, e + 2));
    EXPECT_EQ(g_blends[e].in2, sg_anim_slot(out, e));
    EXPECT_EQ(g_blends[e].alpha, 0.5f * 0.25f * static_cast<float>(e + 1));
  }
}

TEST_F(Slots, AStartChoosesTheIdsEffectListsAndTheSetCountsDownTheFade) {
  build();
  const uint32_t count = 4;
  const GuestAddress set = block(52 + 8 * count);
  std::memset(qz_g2h(set), 0, 52 + 8 * count);
  MdlAnimResourceSet& r = *qz_guest_ptr<MdlAnimResourceSet>(set);
  r.count = count;
  r.lists = set + 52;
  r.wrappers = set + 52 + 4 * count;
  const GuestAddress list0 = mdlEffectListCreate(), list1 = mdlEffectListCreate();
  qz_guest_write32(r.lists, list0);
  qz_guest_write32(r.lists + 4, list1);
  s_->resources = set;
  const GuestAddress model = qz_h2g(s_) - 236;
  func_003138e0(s_, 0, 0, kMdlStartLoop);
  EXPECT_EQ(r.pending_list, list0);
  EXPECT_EQ(r.wrapper_pending, 1u);
  EXPECT_EQ(mdlAnimResourceSetUpdate(set, model), 0);
  EXPECT_EQ(r.active_list, list0);
  EXPECT_EQ(r.wrapper_pending, 0u);
  func_00313490(s_, nullptr);
  func_003138e0(s_, 1, 3, kMdlStartLoop | kMdlStartNoWrapper);
  EXPECT_EQ(r.pending_list, list1);
  EXPECT_EQ(r.pending_wrapper, 0u);
  EXPECT_EQ(r.countdown, 3);
  EXPECT_EQ(mdlAnimResourceSetUpdate(set, model), 2);
  EXPECT_EQ(r.active_list, list1);
  EXPECT_EQ(mdlAnimResourceSetUpdate(set, model), 1);
  EXPECT_EQ(mdlAnimResourceSetUpdate(set, model), 0);
  EXPECT_EQ(mdlAnimResourceSetUpdate(set, model), 0);
  // An id past the set's count (the table has none either) chooses no effects.
  func_003138e0(s_, 9, 0, kMdlStartLoop);
  EXPECT_EQ(r.pending_list, 0u);
  EXPECT_EQ(r.pending_wrapper, 0u);
  EXPECT_EQ(mdlAnimResourceSetUpdate(set, model), 0);
  EXPECT_EQ(r.active_list, 0u);
  // The release destroys the lists and frees the set.
  func_003132c0(s_);
  EXPECT_EQ(s_->resources, 0u);
  EXPECT_FALSE(live(set));
}

TEST_F(Slots, ASharedTableLivesUntilItsLastSlotIsReleasedAndAliasesStay) {
  const GuestAddress h1 = chain(2), h2 = chain(2);
  const GuestAddress own = walk_clip(2, 1.0f), aliased = walk_clip(2, 1.0f);
  const GuestAddress t = table({own, aliased, kMdlPlaceholderMark});
  qz_guest_ptr<MdlAnimEntry>(t + 16 + 80)->flags = 1;
  MdlAnimSlotState* s1 = slot(h1, t);
  MdlAnimSlotState* s2 = slot(h2, t);
  qz_guest_ptr<MdlAnimTable>(t)->refs = 2;
  func_003138e0(s1, 0, 0, 0);
  func_00313490(s1, nullptr);
  func_003138e0(s1, 1, 2, 0);  // makes the fade interpolators
  ASSERT_NE(s1->fade_a, 0u);
  const GuestAddress fa = s1->fade_a;
  func_003132c0(s1);
  EXPECT_EQ(s1->table, 0u);
  EXPECT_EQ(s1->fade_a, 0u);
  EXPECT_FALSE(live(fa));
  EXPECT_TRUE(live(t));
  EXPECT_TRUE(live(own));
  EXPECT_EQ(qz_guest_ptr<MdlAnimTable>(t)->refs, 1);
  EXPECT_EQ(s1->hierarchy, h1);  // not a layered slot: the hierarchy is the clump's
  func_003132c0(s2);
  EXPECT_FALSE(live(t));
  EXPECT_FALSE(live(own));
  EXPECT_TRUE(live(aliased));

  // A layered slot destroys its sub-hierarchy.
  const GuestAddress sub = qzsg_func_003971d0(h1, 1, 0, -1);
  MdlAnimSlotState* s3 = slot(sub, 0, 1);
  s3->flags |= kMdlSlotLayered;
  func_003132c0(s3);
  EXPECT_EQ(s3->hierarchy, 0u);
}

TEST_F(Slots, TheTableStartsWithIdentityBasesAndOneReference) {
  const GuestAddress t = mdlCreateAnimEntryTable(3);
  const MdlAnimTable& h = *qz_guest_ptr<MdlAnimTable>(t);
  EXPECT_EQ(h.entries, t + 16);
  EXPECT_EQ(h.count, 3);
  EXPECT_EQ(h.refs, 1);
  EXPECT_EQ(sgtest::arena_header_word(qz_g2h(t), 2), kMdlHint);
  for (uint32_t i = 0; i < 3; ++i) {
    const MdlAnimEntry& e = *qz_guest_ptr<MdlAnimEntry>(t + 16 + 80 * i);
    EXPECT_EQ(e.base.right.x, 1.0f);
    EXPECT_EQ(e.base.up.y, 1.0f);
    EXPECT_EQ(e.base.at.z, 1.0f);
    EXPECT_EQ(e.base.flags & 0x20003u, 0x20003u);
    EXPECT_EQ(e.animation, 0u);
    EXPECT_EQ(e.flags, 0u);
  }
}

}  // namespace
}  // namespace mdltest
