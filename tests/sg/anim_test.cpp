// The animation toolkit: scheme registry, animations and chunk 27, interpolator stepping.
#include <gtest/gtest.h>

#include "sg/sg_lifecycle.h"
#include "sg_anim_fixture.h"

namespace {

using namespace sgtest;

// ---- The probe scheme: records what the toolkit hands its interpolate callback ----

std::vector<float> probe_times;
void probe_interpolate(GuestAddress out, GuestAddress k1, GuestAddress k2, float time, GuestAddress) {
  // Packs the pair into one number, 100 times the first keyframe's value plus the second's.
  // Keyframe values are their indices here, so 203 means keyframes 2 and 3 and 304 means 3 and 4.
  // One comparison of the slot value thus proves which pair was used.
  ProbeSlot* s = qz_guest_ptr<ProbeSlot>(out);
  s->time = time;
  s->value = qz_guest_ptr<ProbeKey>(k1)->value * 100 + qz_guest_ptr<ProbeKey>(k2)->value;
  probe_times.push_back(time);
}
int callback_calls = 0, loop_calls = 0;
// What both callbacks return. Non-zero keeps a callback installed; the interpolator drops one that
// returns 0.
GuestAddress callback_result = 1;
GuestAddress on_time(GuestAddress, GuestAddress) {
  ++callback_calls;
  return callback_result;
}
GuestAddress on_loop(GuestAddress, GuestAddress) {
  ++loop_calls;
  return callback_result;
}

constexpr int32_t kProbe = 0x7E57;

// Fixture for the interpolator tests. Every test starts with the probe scheme registered and the
// recorded times and counters cleared, since those are globals that outlive a single test.
class Interp : public Anim {
 protected:
  void SetUp() override {
    Anim::SetUp();
    // Slots of 16 bytes and keyframes of 12. The 12 must stay equal to the stride used in
    // animation() and key(), and the 16 to the maximum slot size that interpolator() asks for.
    SgtAnimScheme s = scheme(kProbe, 16, 12);
    s.interpolate = fn(&probe_interpolate, "viiixi");
    ASSERT_EQ(register_scheme(s), 1);
    probe_times.clear();
    callback_calls = loop_calls = 0;
    callback_result = 1;
  }
  // One node, keyframes at the times given (the first two are the node's first pair); each links
  // to the one before it, keyframe 0 to nothing. value = index.
  GuestAddress animation(const std::vector<float>& times, float duration) {
    const GuestAddress a = qzsg_func_003d51c0(kProbe, static_cast<int32_t>(times.size()), 0, duration);
    const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
    for (uint32_t i = 0; i < times.size(); ++i) {
      ProbeKey* k = qz_guest_ptr<ProbeKey>(c.keyframes + 12 * i);
      // Links are guest addresses inside the same block, so they can only be filled in once the
      // animation has been created and c.keyframes is known.
      k->previous = i ? c.keyframes + 12 * (i - 1) : 0;
      k->time = times[i];
      k->value = static_cast<float>(i);
    }
    return a;
  }
  // Makes a one-node interpolator and sets the animation on it. Setting already runs the
  // interpolate callback once, so probe_times is not empty when this returns.
  GuestAddress interpolator(GuestAddress anim) {
    const GuestAddress i = func_004b6e10(1, 16);
    EXPECT_EQ(qzsg_func_003d5840(i, anim), 1);
    return i;
  }
  static SgtAnimInterpolator& rec(GuestAddress i) { return *qz_guest_ptr<SgtAnimInterpolator>(i); }
  // The node slots follow the interpolator's 76-byte header directly, so slot 0 starts at offset
  // 76.
  static const ProbeSlot& slot0(GuestAddress i) { return *qz_guest_ptr<ProbeSlot>(i + 76); }
  static GuestAddress key(GuestAddress anim, uint32_t i) { return qz_guest_ptr<SgtAnimClip>(anim)->keyframes + 12 * i; }
};

// ---- Registry ----

TEST_F(Anim, TheRegistryRefusesASeventeenthSchemeAndADuplicateKeepingTheFirst) {
  // Ids 100 to 115 are sixteen schemes, which fills the registry. The seventeenth below is refused
  // with code 1 and leaves the count at 16.
  for (int32_t id = 100; id < 116; ++id) ASSERT_EQ(register_scheme(scheme(id, id, 12)), 1) << id;
  // Drops whatever the sixteen registrations left behind, so that the next error looked at belongs
  // to the refused one.
  take_error();
  EXPECT_EQ(register_scheme(scheme(200)), 0);
  EXPECT_TRUE(error_is(take_error(), 439, 1));
  EXPECT_EQ(qz_guest_read32(kSgAnimSchemeCount), 16u);

  // Zeroing the count is enough to empty the registry. The next scheme then lands in the first
  // table entry, which the address check on the lookup relies on.
  qz_guest_write32(kSgAnimSchemeCount, 0);
  ASSERT_EQ(register_scheme(scheme(7, 40)), 1);
  EXPECT_EQ(register_scheme(scheme(7, 50)), 0);
  EXPECT_TRUE(error_is(take_error(), 439, 0));
  const GuestAddress found = qzsg_func_003d5130(7);
  ASSERT_EQ(found, kSgAnimSchemeTable);
  // The size is still 40 and not 50, so the refused duplicate did not overwrite the first
  // registration.
  EXPECT_EQ(qz_guest_ptr<SgtAnimScheme>(found)->slot_size, 40);
  EXPECT_EQ(qzsg_func_003d5130(8), 0u);
  EXPECT_TRUE(error_is(take_error(), 439, 2));
  // The second lookup function has to find the same table entry, not a copy of it.
  EXPECT_EQ(func_004b67b0(7), found);
}

TEST_F(Anim, ThePluginAttachesWithId439AndItsCloseForgetsTheSchemes) {
  open_registry();
  *qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry) = SgPluginRegistry{0x12C, 0x12C, 0, 0, 0, 0};
  EXPECT_EQ(qzsg_func_003d4fc0(), 1);
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kSgAnimOffsetWord)), qzsg_SgEngineGetPluginOffset(439));
  ASSERT_EQ(register_scheme(scheme(3)), 1);
  void* instance = qz_g2h(kSgEngineGlobals);
  // Opening returns the instance it was given and leaves the scheme registered just before in
  // place; only the close resets the count to 0.
  EXPECT_EQ(qzsg_func_003d4f20(instance, 0, 0), instance);
  EXPECT_EQ(qz_guest_read32(kSgAnimSchemeCount), 1u);
  EXPECT_EQ(AnimClose(instance, 0, 0), instance);
  EXPECT_EQ(qz_guest_read32(kSgAnimSchemeCount), 0u);
}

TEST_F(Anim, CreateSizesTheBlockWithKeyframesAndCustomData) {
  // The keyframe size is 20 rather than the usual 12 and custom data takes 8 bytes, so each part
  // of the block size shows up separately in the sums below.
  SgtAnimScheme s = scheme(9, 16, 20);
  s.custom_size = 8;
  ASSERT_EQ(register_scheme(s), 1);
  const GuestAddress a = qzsg_func_003d51c0(9, 3, 0x55, 2.0f);
  ASSERT_NE(a, 0u);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  // One block holds everything: a 24-byte header, three keyframes of 20 bytes and 8 bytes of
  // custom data, 92 bytes in all. The keyframes therefore start at offset 24 and the custom data
  // at 84.
  EXPECT_EQ(arena().sizes.back(), 24u + 3 * 20 + 8);
  EXPECT_EQ(arena().hints.back(), 0x3001Bu);
  EXPECT_EQ(c.scheme, qzsg_func_003d5130(9));
  EXPECT_EQ(c.keyframe_count, 3);
  EXPECT_EQ(c.flags, 0x55);
  EXPECT_EQ(c.duration, 2.0f);
  EXPECT_EQ(c.keyframes, a + 24);
  EXPECT_EQ(c.custom, a + 24 + 60);
  // No scheme has id 10, so there are no sizes to work from and the result is 0.
  EXPECT_EQ(qzsg_func_003d51c0(10, 3, 0, 1.0f), 0u);
  // A count whose block size would wrap gives no block.
  EXPECT_EQ(qzsg_func_003d51c0(9, 0x0CCCCCCD, 0, 1.0f), 0u);
  // The count before this one, 0x0CCCCCCD, times 20 is 2^32 + 4. In 32 bits that leaves 4, and a
  // far too small block would come back if the size were not checked. A negative count is refused
  // too.
  EXPECT_EQ(qzsg_func_003d51c0(9, -1, 0, 1.0f), 0u);
}

// The walk starts at keyframe 0 and returns the index of the first keyframe whose link is keyframe
// 0. The first keyframe of each node's second set comes right after the n starting ones, so that
// index is the node count n.
TEST_F(Interp, NodeCountIsTheFirstKeyframeLinkingBackToKeyframeZero) {
  const GuestAddress a = animation({0, 0, 1, 2}, 2);
  // Keyframe 1 links to keyframe 0: one node.
  EXPECT_EQ(qzsg_func_003d5750(a), 1);
  // The link is the first word of a keyframe, so writing to the keyframe's address replaces it.
  // Keyframes 1 and 2 now link to keyframe 1 and only keyframe 3 links to keyframe 0, which gives
  // 3.
  qz_guest_write32(key(a, 1), key(a, 1));
  qz_guest_write32(key(a, 2), key(a, 1));
  qz_guest_write32(key(a, 3), key(a, 0));
  EXPECT_EQ(qzsg_func_003d5750(a), 3);
  // No keyframe links back: the walk stops at the last keyframe.
  qz_guest_write32(key(a, 3), key(a, 3));
  EXPECT_EQ(qzsg_func_003d5750(a), 0);
  // Keyframe 0 linking to itself: no nodes.
  qz_guest_write32(key(a, 0), key(a, 0));
  qz_guest_write32(key(a, 3), key(a, 0));
  // Keyframe 3 links to keyframe 0 again, but keyframe 0 is looked at first and matches at index
  // 0.
  EXPECT_EQ(qzsg_func_003d5750(a), 0);
}

// ---- Setting an animation ----

TEST_F(Interp, SettingAnAnimationInterpolatesTheFirstPairAtTimeZeroAndPointsAtKeyframe2n) {
  const GuestAddress a = animation({0, 1, 2, 3}, 3);
  const GuestAddress i = interpolator(a);
  EXPECT_EQ(rec(i).current_animation, a);
  EXPECT_EQ(rec(i).slot_size, 16);
  EXPECT_EQ(rec(i).keyframe_size, 12);
  EXPECT_EQ(rec(i).interpolate, fn(&probe_interpolate, "viiixi"));
  // With one node the first pair is keyframes 0 and 1, and the first keyframe not yet used is
  // number 2, that is 2n for n = 1.
  EXPECT_EQ(slot0(i).k1, key(a, 0));
  EXPECT_EQ(slot0(i).k2, key(a, 1));
  EXPECT_EQ(slot0(i).value, 1.0f);  // keyframes 0 and 1
  EXPECT_EQ(rec(i).next_keyframe, key(a, 2));
}

TEST_F(Interp, SettingRefusesTooFewKeyframesOrSlotsTooLargeAndChangesNothing) {
  const GuestAddress ok = animation({0, 1, 2}, 2);
  const GuestAddress i = func_004b6e10(2, 16);  // two nodes need four keyframes
  // Copies the 76-byte header and both 16-byte slots, 108 bytes, so that a refused call can be
  // shown to have written nothing to any of them.
  std::vector<uint8_t> before(static_cast<uint8_t*>(qz_g2h(i)), static_cast<uint8_t*>(qz_g2h(i)) + 76 + 32);
  EXPECT_EQ(qzsg_func_003d5840(i, ok), 0);
  EXPECT_EQ(std::memcmp(before.data(), qz_g2h(i), before.size()), 0);
  // A scheme whose slots are larger than the block's.
  SgtAnimScheme big = scheme(kProbe + 1, 24, 12);
  big.interpolate = fn(&probe_interpolate, "viiixi");
  ASSERT_EQ(register_scheme(big), 1);
  // Eight keyframes are more than the four that two nodes need, so the only ground for refusal
  // left is the slot size, 24 against the block's 16.
  const GuestAddress b = qzsg_func_003d51c0(kProbe + 1, 8, 0, 1.0f);
  EXPECT_EQ(qzsg_func_003d5840(i, b), 0);
  EXPECT_EQ(std::memcmp(before.data(), qz_g2h(i), before.size()), 0);
  // Nothing has been interpolated since SetUp, so both refusals come before the callback is
  // reached.
  EXPECT_TRUE(probe_times.empty());
  EXPECT_TRUE(arena_intact());
}

// ---- Stepping forward ----

TEST_F(Interp, AddingTwoAndAHalfDurationsWrapsTwiceEndsAtHalfAndFiresTheLoopOnce) {
  // The engine body, and the game's entry as its guest callers reach it.
  const auto game = qz_fn_call_target<int32_t(GuestAddress, float)>(0x4B7240, qz_fn_sig_parse("iix"));
  // Both ways in must give identical results, so each runs the same checks on a new interpolator
  // with the loop counter back at 0.
  for (const auto add_time : {&qzsg_func_003d5bc0, game}) {
    loop_calls = 0;
    const GuestAddress i = interpolator(animation({0, 1, 2, 3, 4}, 4));
    SgtAnimInterpolatorSetAnimLoopCallBack(i, fn(&on_loop, "iii"), 0);
    EXPECT_EQ(add_time(i, 10.0f), 1);
    EXPECT_EQ(rec(i).current_time, 2.0f);
    // The time wraps twice, 10 to 6 to 2, yet the loop callback runs once: it fires per call that
    // wrapped, not per wrap.
    EXPECT_EQ(loop_calls, 1);
    EXPECT_EQ(slot0(i).time, 2.0f);
    EXPECT_EQ(slot0(i).value, 203.0f);  // keyframes 2 and 3 bracket time 2
  }
}

// Destroying through the game's entry must release exactly one arena block, the interpolator's
// own; the animation stays allocated.
TEST_F(Interp, TheGameEntryDestroysAnInterpolatorAtItsGuestAddress) {
  const auto destroy = qz_fn_call_target<void(GuestAddress)>(0x4B6EB0, qz_fn_sig_parse("vi"));
  const GuestAddress i = interpolator(animation({0, 1, 2}, 2));
  const uint32_t live = arena().live;
  destroy(i);
  EXPECT_EQ(arena().live, live - 1);
}

TEST_F(Interp, LandingExactlyOnTheDurationNeitherWrapsNorFires) {
  const GuestAddress i = interpolator(animation({0, 1, 2, 3, 4}, 4));
  SgtAnimInterpolatorSetAnimLoopCallBack(i, fn(&on_loop, "iii"), 0);
  rec(i).callback = fn(&on_time, "iii");  // callback time -1: fires on wraps only
  // Wrapping needs a time beyond the duration. 4 equals the duration and stays 4, while the next
  // step makes 5, which wraps to 1 and fires both callbacks.
  EXPECT_EQ(qzsg_func_003d5bc0(i, 4.0f), 1);
  EXPECT_EQ(rec(i).current_time, 4.0f);
  EXPECT_EQ(loop_calls, 0);
  EXPECT_EQ(callback_calls, 0);
  EXPECT_EQ(qzsg_func_003d5bc0(i, 1.0f), 1);  // now it wraps
  EXPECT_EQ(loop_calls, 1);
  EXPECT_EQ(callback_calls, 1);
}

TEST_F(Interp, AStepOfZeroOrBelowChangesNothing) {
  const GuestAddress i = interpolator(animation({0, 1, 2}, 2));
  rec(i).callback = fn(&on_time, "iii");
  for (float step : {0.0f, -1.0f, -0.0f}) {
    // Setting the animation, or an earlier round, may have recorded times. They are cleared so
    // that any entry found afterwards comes from this step alone.
    probe_times.clear();
    EXPECT_EQ(qzsg_func_003d5bc0(i, step), 1);
    EXPECT_EQ(rec(i).current_time, 0.0f);
    EXPECT_TRUE(probe_times.empty());
  }
  EXPECT_EQ(callback_calls, 0);
  // Setting the time goes through the difference from the current time. That is 0 here, so it
  // counts as an empty step and interpolates nothing.
  EXPECT_EQ(qzsg_func_003d5e40(i, 0.0f), 1);  // setting the time it has
  EXPECT_TRUE(probe_times.empty());
}

TEST_F(Interp, TheTimeCallbackFiresWhenCrossedAndAZeroResultRemovesIt) {
  const GuestAddress i = interpolator(animation({0, 1, 2, 3, 4}, 4));
  rec(i).callback = fn(&on_time, "iii");
  // The step from 0 to 1 stays short of 1.5 and fires nothing; the step from 1 to 2 crosses it and
  // fires once. The callback stays installed because it returned 1.
  rec(i).callback_time = 1.5f;
  qzsg_func_003d5bc0(i, 1.0f);
  EXPECT_EQ(callback_calls, 0);
  qzsg_func_003d5bc0(i, 1.0f);
  EXPECT_EQ(callback_calls, 1);
  EXPECT_NE(rec(i).callback, 0u);
  callback_result = 0;
  // 2 + 3.5 = 5.5, which wraps to 1.5. Landing exactly on the callback time after a wrap still
  // fires, and the result of 0 then removes the callback.
  qzsg_func_003d5bc0(i, 3.5f);  // wraps to 1.5, the callback time
  EXPECT_EQ(callback_calls, 2);
  EXPECT_EQ(rec(i).callback, 0u);
  SgtAnimInterpolatorSetAnimLoopCallBack(i, fn(&on_loop, "iii"), 0);
  // 1.5 + 4 = 5.5 wraps again. The loop callback follows the same rule: it runs once, returns 0
  // and is cleared.
  qzsg_func_003d5bc0(i, 4.0f);
  EXPECT_EQ(loop_calls, 1);
  EXPECT_EQ(rec(i).loop_callback, 0u);
}

TEST_F(Interp, AfterABackwardStepTheNextForwardStepBracketsAsIfFromZero) {
  const GuestAddress a = animation({0, 1, 2, 3, 4, 5, 6}, 6);
  const GuestAddress i = interpolator(a);
  // Takes the slot to keyframes 4 and 5 first, so the backward step has to follow the keyframe
  // links back to the pair around 2.5.
  qzsg_func_003d5bc0(i, 4.5f);
  EXPECT_EQ(slot0(i).k1, key(a, 4));
  EXPECT_EQ(qzsg_func_003d59d0(i, 2.0f), 1);
  EXPECT_EQ(rec(i).current_time, 2.5f);
  EXPECT_EQ(slot0(i).k1, key(a, 2));
  EXPECT_EQ(slot0(i).k2, key(a, 3));
  // A backward step leaves no valid place to continue from in the keyframe order, and 0 marks
  // that. The next forward step then has to work out its keyframes from the start instead of
  // reading on.
  EXPECT_EQ(rec(i).next_keyframe, 0u);
  qzsg_func_003d5bc0(i, 1.0f);

  // A new interpolator taken to 3.5 in one step is the reference. Time, slot pair and next
  // keyframe must all agree, or later forward steps would pick up the wrong keyframes.
  const GuestAddress fresh = interpolator(a);
  qzsg_func_003d5bc0(fresh, 3.5f);
  EXPECT_EQ(rec(i).current_time, rec(fresh).current_time);
  EXPECT_EQ(slot0(i).k1, slot0(fresh).k1);
  EXPECT_EQ(slot0(i).k2, slot0(fresh).k2);
  EXPECT_EQ(rec(i).next_keyframe, rec(fresh).next_keyframe);
  EXPECT_EQ(slot0(i).value, 304.0f);
}

TEST_F(Interp, SubtractingBelowZeroWrapsAndFiresTheLoopExactZeroDoesNot) {
  const GuestAddress i = interpolator(animation({0, 1, 2, 3, 4}, 4));
  SgtAnimInterpolatorSetAnimLoopCallBack(i, fn(&on_loop, "iii"), 0);
  qzsg_func_003d5bc0(i, 1.0f);
  // 1 - 1 gives exactly 0, which is still inside the animation, so nothing wraps. The following
  // step gives -1, and adding the duration of 4 brings it to 3 and fires the loop.
  qzsg_func_003d59d0(i, 1.0f);
  EXPECT_EQ(rec(i).current_time, 0.0f);
  EXPECT_EQ(loop_calls, 0);
  qzsg_func_003d59d0(i, 1.0f);
  EXPECT_EQ(rec(i).current_time, 3.0f);
  EXPECT_EQ(loop_calls, 1);
  EXPECT_EQ(slot0(i).value, 304.0f);
  qzsg_func_003d5e40(i, 1.0f);  // back by 2 through set-time
  EXPECT_EQ(rec(i).current_time, 1.0f);
}

// ---- Stepping that must not hang ----

TEST_F(Interp, WrapLoopsThatMakeNoProgressStopAtTheLoopPoint) {
  // forward_end is where the forward step must leave the time: 0 when the duration is 0 or below,
  // otherwise the duration itself, because the wrapping is cut short there.
  struct Case {
    float duration, step, forward_end;
  };
  // A duration of 0 or below, a step so large that t - D == t under the console add, and one of
  // a million durations.
  for (const Case& c : {Case{0.0f, 1.0f, 0.0f}, Case{-2.0f, 1.0f, 0.0f}, Case{1.0f, 1.0e30f, 1.0f},
                        Case{1.0e-4f, 100.0f, 1.0e-4f}}) {
    const GuestAddress i = interpolator(animation({0, 0.5f, 1}, c.duration));
    EXPECT_EQ(qzsg_func_003d5bc0(i, c.step), 1);
    EXPECT_EQ(rec(i).current_time, c.forward_end) << c.duration;
    EXPECT_EQ(qzsg_func_003d59d0(i, c.step), 1);
    // Only the lower bound is checked after the backward step. The exact end depends on where the
    // wrapping stopped, but the time must not be left negative.
    EXPECT_GE(rec(i).current_time, 0.0f) << c.duration;
  }
}

TEST_F(Interp, ForwardAndBackwardWalksAreBoundedOnBrokenLinks) {
  const GuestAddress a = animation({0, 1, 2, 3}, 3);
  const GuestAddress i = interpolator(a);
  // Keyframe 2 names a previous keyframe no slot ends on: the slot search goes round once and
  // passes it over, as it does keyframe 3 after it.
  qz_guest_write32(key(a, 2), key(a, 0));
  // The only slot ends on keyframe 1. Keyframe 2 now names keyframe 0 and keyframe 3 names
  // keyframe 2, so neither finds a slot to move into. The slot keeps its first pair while
  // next_keyframe runs to one past the last keyframe.
  EXPECT_EQ(qzsg_func_003d5bc0(i, 2.5f), 1);
  EXPECT_EQ(slot0(i).k1, key(a, 0));
  EXPECT_EQ(slot0(i).k2, key(a, 1));
  EXPECT_EQ(rec(i).next_keyframe, key(a, 4));
  // Keyframe 0 links to itself with a time after the current: the walk back ends.
  qz_guest_write32(key(a, 0), key(a, 0));
  // Going back normally ends at a keyframe whose time is not after the current one. With 9 against
  // a current time of 2 that never holds, and the link leads back to the same keyframe, so the
  // walk needs an end of its own.
  qz_guest_ptr<ProbeKey>(key(a, 0))->time = 9.0f;
  EXPECT_EQ(qzsg_func_003d59d0(i, 0.5f), 1);
  EXPECT_EQ(rec(i).current_time, 2.0f);
}

// ---- Sub-interpolators ----

TEST_F(Interp, ASubInterpolatorNamesItsParentAndTakesItsMaximumForMinusOne) {
  const GuestAddress p = func_004b6e10(5, 36);
  // Covers nodes 2 to 4 of a five-node parent. A maximum slot size of -1 means the parent's, here
  // 36; the explicit 52 further down is taken as given even though it is larger.
  const GuestAddress s = qzsg_func_003d5f50(p, 2, 3, -1);
  EXPECT_EQ(rec(s).max_slot_size, 36);
  EXPECT_EQ(rec(s).node_count, 3);
  EXPECT_EQ(rec(s).sub_interpolator, 1);
  EXPECT_EQ(rec(s).first_node_in_parent, 2);
  EXPECT_EQ(rec(s).parent, p);
  EXPECT_EQ(rec(qzsg_func_003d5f50(p, 0, 1, 52)).max_slot_size, 52);
  const uint32_t live = arena().live;
  qzsg_func_003d5830(s);
  // One block fewer: destroying the sub-interpolator leaves its parent allocated.
  EXPECT_EQ(arena().live, live - 1);
}

}  // namespace

// ---- Dictionaries ----
namespace {

using namespace sgtest;

// A test entry: {references, name address}, the name's 8 bytes after it.
struct TestEntry {
  int32_t references;
  GuestAddress name;
  // The name is stored in the entry itself, and the name field points at it, so it lives exactly
  // as long as the entry.
  char text[8];
};
int destroys = 0, legacy_reads = 0;
std::vector<GuestAddress> entries_read;
GuestAddress entry_add_ref(GuestAddress e) {
  ++qz_guest_ptr<TestEntry>(e)->references;
  return e;
}
// Only counts. The memory is not released, which lets the tests read an entry's reference count
// after its dictionary is gone.
GuestAddress entry_destroy(GuestAddress e) {
  --qz_guest_ptr<TestEntry>(e)->references;
  ++destroys;
  return 1;
}
GuestAddress entry_name(GuestAddress e) { return qz_guest_ptr<TestEntry>(e)->name; }
GuestAddress entry_read(GuestAddress stream) {
  const GuestAddress e = qz_h2g(arena_alloc(sizeof(TestEntry), 0x7777));
  TestEntry* t = qz_guest_ptr<TestEntry>(e);
  // A stream that ends early makes the entry fail with 0. Only entries read in full get into
  // entries_read.
  if (qzsg_SgStreamRead(qz_g2h(stream), t->text, 8) != 8) return 0;
  t->references = 1;
  t->name = e + offsetof(TestEntry, text);
  entries_read.push_back(e);
  return e;
}
// Returns a marker that is no real dictionary, so a test can tell from the result alone that this
// reader was used.
GuestAddress legacy_read(GuestAddress) {
  ++legacy_reads;
  return 0x1234;
}

constexpr uint32_t kEntryChunk = 0x99;

// Fixture with one dictionary kind whose callbacks are the entry functions above. The kind goes
// through its setup before each test, so every test starts with an empty list of dictionaries.
class Dict : public Anim {
 protected:
  void SetUp() override {
    Anim::SetUp();
    destroys = legacy_reads = 0;
    entries_read.clear();
    kind_ = block(sizeof(SgtAnimDictKind));
    *qz_guest_ptr<SgtAnimDictKind>(kind_) =
        SgtAnimDictKind{0,
                        0x55,
                        kEntryChunk,
                        0x30000,
                        0,
                        0xDEAD,
                        fn(&entry_add_ref, "ii"),
                        fn(&entry_destroy, "ii"),
                        fn(&entry_name, "ii"),
                        0,
                        fn(&entry_read, "ii"),
                        fn(&legacy_read, "ii"),
                        0};
    ASSERT_EQ(sg_anim_dict_kind_setup(kind_), kind_);
  }
  SgtAnimDictKind& kind() { return *qz_guest_ptr<SgtAnimDictKind>(kind_); }
  int32_t dictionaries() { return qzsg__sgSListGetNumEntries(qz_g2h(kind().dictionaries)); }
  // The count written and the names that follow are independent, so a test can announce more
  // entries than the stream holds.
  static std::vector<uint8_t> stream_of(uint32_t count, const std::vector<std::string>& names,
                                        ChunkBuilder::Knobs knobs = {}) {
    ChunkBuilder b;
    b.begin(1, knobs).u32(count).end();
    for (const std::string& n : names) {
      std::string eight = n;
      // The entry reader takes exactly 8 bytes, so each name is padded with zeros to that length.
      // Names should stay at seven characters or fewer to keep a terminator.
      eight.resize(8, '\0');
      b.chunk(kEntryChunk, eight);
    }
    return b.build();
  }
  // Gives the new dictionary, or 0 when the read fails. The stream is closed in both cases.
  GuestAddress read(const std::vector<uint8_t>& bytes) {
    SgStream* s = read_stream(bytes);
    const GuestAddress d = sg_anim_dict_read(kind_, s);
    qzsg_SgStreamClose(s, nullptr);
    return d;
  }
  // Name lookups take a guest address, so the text is copied into guest memory together with its
  // terminating zero.
  GuestAddress name(const char* s) {
    const GuestAddress a = block(static_cast<uint32_t>(std::strlen(s)) + 1);
    std::strcpy(static_cast<char*>(qz_g2h(a)), s);
    return a;
  }
  // The dictionary's list holds 4-byte guest addresses, so entry i is found 4 * i bytes into its
  // array.
  static GuestAddress entry_at(GuestAddress d, int i) {
    return qz_guest_read32(qz_guest_ptr<SgSList>(qz_guest_ptr<SgtAnimDictionary>(d)->entries)->entries + 4 * i);
  }
  GuestAddress kind_ = 0;
};

TEST_F(Dict, SetUpGivesAnEmptyListAndNoCurrentDictionary) {
  EXPECT_NE(kind().dictionaries, 0u);
  EXPECT_EQ(kind().current, 0u);
  EXPECT_EQ(dictionaries(), 0);
  EXPECT_EQ(sg_anim_dict_kind_drop(kind_), 1);
  EXPECT_EQ(kind().dictionaries, 0u);
}

TEST_F(Dict, AnEntryCountOfZeroGivesAnEmptyDictionaryThatIsNotCurrent) {
  const GuestAddress d = read(stream_of(0, {}));
  ASSERT_NE(d, 0u);
  EXPECT_EQ(qz_guest_ptr<SgtAnimDictionary>(d)->kind, kind_);
  EXPECT_EQ(qzsg__sgSListGetNumEntries(qz_g2h(qz_guest_ptr<SgtAnimDictionary>(d)->entries)), 0);
  // Reading adds the dictionary to the kind's list but does not select it; that takes
  // sg_anim_dict_make_current.
  EXPECT_EQ(sg_anim_dict_current(kind_), 0u);
  EXPECT_EQ(dictionaries(), 1);
}

TEST_F(Dict, FindingANameGivesTheFirstMatchOrZero) {
  const GuestAddress d = read(stream_of(3, {"walk", "walk", "run"}));
  ASSERT_NE(d, 0u);
  EXPECT_EQ(func_004b77f0(d, name("walk")), entry_at(d, 0));
  EXPECT_EQ(func_004b77f0(d, name("run")), entry_at(d, 2));
  EXPECT_EQ(func_004b77f0(d, name("jump")), 0u);
  // A mere prefix of a stored name is no match; the whole name is compared.
  EXPECT_EQ(func_004b77f0(d, name("wal")), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(qz_guest_ptr<TestEntry>(entry_at(d, i))->references, 1);  // as read
}

TEST_F(Dict, DestroyingTheCurrentDictionaryLeavesItsKindWithNone) {
  const GuestAddress a = read(stream_of(1, {"a"})), b = read(stream_of(2, {"b", "c"}));
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Fetched now, because the dictionary's list can no longer be used to reach the entry once the
  // dictionary is destroyed.
  const GuestAddress eb = entry_at(b, 0);
  EXPECT_EQ(sg_anim_dict_make_current(kind_, b), kind_);
  EXPECT_EQ(sg_anim_dict_current(kind_), b);
  // Reading the three entries has already called destroy on each, so the counter is reset to see
  // only the two calls for b's entries.
  destroys = 0;
  EXPECT_EQ(func_004b78b0(b), 1);
  EXPECT_EQ(sg_anim_dict_current(kind_), 0u);
  EXPECT_EQ(dictionaries(), 1);
  EXPECT_EQ(destroys, 2);
  EXPECT_EQ(qz_guest_ptr<TestEntry>(eb)->references, 0);
  EXPECT_EQ(sg_anim_dict_remove(kind_, b), 0u);  // no longer in the list
  EXPECT_EQ(sg_anim_dict_remove(kind_, a), kind_);
  EXPECT_EQ(dictionaries(), 0);
}

TEST_F(Dict, AFailedReadUndoesEverythingAndAnOldVersionGoesToTheLegacyReader) {
  const int before = arena_live_with_hint(0x30055);
  // The stream announces three entries and holds two. The third read fails, and the dictionary,
  // its place in the kind's list and the references on the first two entries all have to be
  // undone.
  EXPECT_EQ(read(stream_of(3, {"a", "b"})), 0u);
  EXPECT_EQ(dictionaries(), 0);
  EXPECT_EQ(arena_live_with_hint(0x30055), before);
  // Each entry read got the read's add-reference and destroy, then the undo's destroy.
  EXPECT_EQ(destroys, 4);
  ASSERT_EQ(entries_read.size(), 2u);
  for (GuestAddress e : entries_read) EXPECT_EQ(qz_guest_ptr<TestEntry>(e)->references, 0);
  // Raising the kind's compat_version makes the version of the builder's stream count as old, so
  // the same kind of stream that was read normally before now goes to the legacy reader.
  kind().compat_version = 0x37003;
  EXPECT_EQ(read(stream_of(0, {})), 0x1234u);
  EXPECT_EQ(legacy_reads, 1);
  // No structure chunk at all.
  EXPECT_EQ(read(ChunkBuilder().chunk(kEntryChunk, std::string("xxxxxxxx")).build()), 0u);
}

}  // namespace
