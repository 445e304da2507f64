// UV animation of model materials over stand-in UV interpolators, dictionaries and material
// effects: stepped and interpolated materials, frozen slots, the cross-fade countdown and the end
// of a non-looping animation.
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "Graphics/Model/mdl_setup.h"
#include "model_fixture.h"
#include "platform/guestlib/skin_shims.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_base.h"

namespace mdltest {
namespace {

// Drives UV animation binding, ticking and time setting on materials whose interpolators,
// dictionaries and effects live in maps instead of the engine. Slot 0 of a material holds its own
// animation and slot 1 the one chosen by id from the table's dictionaries. A test fills these
// maps, runs the set-up on a clump, binds an id, then ticks and reads the interpolators' times and
// callbacks. The set-up has to come before binding or ticking, since it collects the clump's
// materials into the table. The maps are static and are emptied before each test.
struct UvSeen {
  std::map<std::pair<GuestAddress, int32_t>, GuestAddress> interps;  // (material, slot)
  std::map<std::pair<GuestAddress, std::string>, GuestAddress> dicts;
  std::map<GuestAddress, int32_t> effects;
  int applies = 0;
};
UvSeen& uv() {
  static UvSeen s;
  return s;
}
// Reading a slot that was never set creates it with 0, which stands for no interpolator.
GuestAddress& slot_ref(GuestAddress m, int32_t s) { return uv().interps[std::make_pair(m, s)]; }
SgtAnimInterpolator* ip(GuestAddress a) { return qz_guest_ptr<SgtAnimInterpolator>(a); }
// Marker values, never called here; finding one in an interpolator means its scheme callback was
// not replaced.
constexpr GuestAddress kSchemeBlend = 0xB1E0, kSchemeInterp = 0xB1E4;

class UvAnims : public Models {
 protected:
  void SetUp() override {
    Models::SetUp();
    uv() = UvSeen{};
    scheme_ = block(24);
    std::memset(qz_g2h(scheme_), 0, 24);
    // Same size as the slot_size that interp() gives its interpolators; the two markers follow at
    // 16 and 20.
    qz_guest_write32(scheme_ + 4, 32);
    qz_guest_write32(scheme_ + 16, kSchemeBlend);
    qz_guest_write32(scheme_ + 20, kSchemeInterp);
    MdlCalls& c = mdl_calls();
    c.uv_interp = [](GuestAddress m, int32_t s) { return slot_ref(m, s); };
    c.set_uv_interp = [](GuestAddress m, GuestAddress i, int32_t s) { slot_ref(m, s) = i; };
    // Each binding gets a fresh interpolator at time 0, so a pointer taken from the slot earlier
    // may no longer be the bound one.
    c.uv_make_interp = [](GuestAddress m, GuestAddress anim, int32_t s) {
      const GuestAddress i = interp(anim);
      slot_ref(m, s) = i;
      return m;
    };
    c.uv_apply = [](GuestAddress m) {
      ++uv().applies;
      return m;
    };
    c.dict_find = [](GuestAddress d, GuestAddress name) -> GuestAddress {
      auto it = uv().dicts.find({d, qz_guest_ptr<const char>(name)});
      return it == uv().dicts.end() ? 0 : it->second;
    };
    c.anim_release = [](GuestAddress) { return 1; };
    c.anim_add_ref = [](GuestAddress a) { return a; };
    c.anim_nodes = [](GuestAddress) { return 1; };
    c.interp_set_anim = [](GuestAddress i, GuestAddress a) {
      ip(i)->current_animation = a;
      ip(i)->current_time = 0;
      return 1;
    };
    c.interp_destroy = [](GuestAddress) {};
    // Neither clamps nor runs the loop callback, so a test sees exactly the time it was given.
    c.interp_set_time = [](GuestAddress i, float t) {
      ip(i)->current_time = t;
      return 1;
    };
    // Time is added without wrapping or clamping. Only when it is strictly past the duration, read
    // at byte 12 of the animation, does the loop callback run, and any rewind or hold is left to
    // that callback.
    c.interp_add_time = [](GuestAddress i, float d) {
      ip(i)->current_time += d;
      const float end = qz_guest_ptr<const float>(ip(i)->current_animation + 12)[0];
      if (ip(i)->current_time > end && ip(i)->loop_callback)
        qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(ip(i)->loop_callback, qz_fn_sig_parse("iii"))(
            i, ip(i)->loop_callback_data);
      return 1;
    };
    c.set_matfx_effects = [](GuestAddress m, int32_t t) {
      uv().effects[m] = t;
      return m;
    };
    c.clear_uv_matrices = [](GuestAddress m, GuestAddress, GuestAddress) { return m; };
    c.matfx_effects = [](GuestAddress m) { return uv().effects[m]; };
    c.geometry_skin = [](GuestAddress) -> GuestAddress { return 0; };
    c.enable_matfx = [](GuestAddress a) { return a; };
  }
  // An animation of the given duration on the test scheme.
  GuestAddress anim(float duration) {
    const GuestAddress a = block(16);
    std::memset(qz_g2h(a), 0, 16);
    qz_guest_write32(a, scheme_);
    std::memcpy(qz_g2h(a + 12), &duration, 4);
    return a;
  }
  static GuestAddress interp(GuestAddress animation) {
    const GuestAddress i = block(sizeof(SgtAnimInterpolator));
    std::memset(qz_g2h(i), 0, sizeof(SgtAnimInterpolator));
    ip(i)->current_animation = animation;
    ip(i)->node_count = 1;
    ip(i)->slot_size = 32;
    ip(i)->blend = kSchemeBlend;
    ip(i)->interpolate = kSchemeInterp;
    return i;
  }
  // A slot (in guest memory, as in a model record) over a table of these ids' dictionaries.
  MdlUvAnimSlot& slot_with(std::vector<GuestAddress> dicts) {
    const uint32_t n = static_cast<uint32_t>(dicts.size());
    const GuestAddress t = block(16 + 8 * n);
    *qz_guest_ptr<MdlUvAnimTable>(t) = {t + 16, 0, 0, uint16_t(n), 1};
    for (uint32_t i = 0; i < n; ++i) {
      qz_guest_write32(t + 16 + 8 * i, dicts[i]);
      // A zero second word marks the entry as owning its dictionary rather than aliasing another.
      qz_guest_write32(t + 20 + 8 * i, 0);
    }
    MdlUvAnimSlot& s = *qz_guest_ptr<MdlUvAnimSlot>(block(sizeof(MdlUvAnimSlot)));
    s = MdlUvAnimSlot{};
    s.state = 1;
    s.anim_id = -1;
    s.speed = 1.0f;
    s.table = t;
    return s;
  }
  static GuestAddress fn(const void* f) { return qz_fn_h2g(f); }
  GuestAddress scheme_ = 0;
};

TEST_F(UvAnims, StepPrefixSelectsTheCopyCallbacksOnlyAtTheStart) {
  const GuestAddress stepped = material({"step_water"}), inner = material({"lake_step_water"});
  const GuestAddress a = anim(1.0f);
  slot_ref(stepped, 0) = interp(a);
  slot_ref(inner, 0) = interp(a);
  MdlUvAnimSlot& s = slot_with({});
  // The stepped material is listed twice so that the count of 2 below proves duplicates are
  // dropped.
  const GuestAddress c = clump({geometry({stepped, inner, stepped})});
  mdlSetupUvAnims(&s, c);
  const SgSList* l = qz_guest_ptr<SgSList>(qz_guest_ptr<MdlUvAnimTable>(s.table)->materials);
  EXPECT_EQ(l->numElementsFilled, 2);  // each material once
  const SgtAnimInterpolator* i0 = ip(slot_ref(stepped, 0));
  EXPECT_EQ(i0->blend, fn(reinterpret_cast<const void*>(&mdlKeyFrameBlendCopy)));
  EXPECT_EQ(i0->interpolate, fn(reinterpret_cast<const void*>(&func_00314060)));
  EXPECT_EQ(i0->loop_callback, fn(reinterpret_cast<const void*>(&mdlAnimLoopCallback)));
  // Slot 0 callbacks get no data, whereas slot 1 callbacks get the animation slot's address.
  EXPECT_EQ(i0->loop_callback_data, 0u);
  EXPECT_EQ(ip(slot_ref(inner, 0))->blend, kSchemeBlend);
  // The slot-1 binding follows the same rule.
  const GuestAddress dict = 0xD1C7;
  uv().dicts[{dict, "step_water"}] = anim(1.0f);
  uv().dicts[{dict, "lake_step_water"}] = anim(1.0f);
  // The new slot's contents are copied into the first one, so the address expected as callback
  // data is still that of s.
  s = slot_with({dict});
  mdlSetupUvAnims(&s, c);
  EXPECT_EQ(mdlUvAnimSet(c, &s, 0, 0, 1), 0);
  EXPECT_EQ(ip(slot_ref(stepped, 1))->blend, fn(reinterpret_cast<const void*>(&mdlKeyFrameBlendCopy)));
  EXPECT_EQ(ip(slot_ref(stepped, 1))->loop_callback_data, qz_h2g(&s));
  EXPECT_EQ(ip(slot_ref(inner, 1))->blend, kSchemeBlend);
  EXPECT_EQ(ip(slot_ref(inner, 1))->loop_callback, fn(reinterpret_cast<const void*>(&mdlAnimLoopRewind)));
  EXPECT_EQ(uv().effects[stepped], 5);
}

TEST_F(UvAnims, AnIdWithoutTheMaterialsAnimationFreezesItsSlotOne) {
  const GuestAddress m = material({"glow"});
  const GuestAddress a = anim(2.0f);
  const GuestAddress i = interp(a);
  // A nonzero start time lets the test see that freezing also rewinds to 0.
  ip(i)->current_time = 0.7f;
  slot_ref(m, 1) = i;
  MdlUvAnimSlot& s = slot_with({0xD1, 0xD2});
  const GuestAddress c = clump({geometry({m})});
  mdlSetupUvAnims(&s, c);
  mdlUvAnimSet(c, &s, 1, 0, 1);  // dictionary 0xD2 has no "glow"
  EXPECT_EQ(ip(i)->current_time, 0.0f);
  EXPECT_EQ(ip(i)->blend, fn(reinterpret_cast<const void*>(&FUN_003140a0)));
  EXPECT_EQ(ip(i)->interpolate, fn(reinterpret_cast<const void*>(&FUN_003140b0)));
  uv().effects[m] = 5;
  // Three ticks would add about 0.1, far short of the 2.0 duration, so a time of 0 cannot come
  // from a wrap.
  for (int t = 0; t < 3; ++t) func_00314d30(&s);
  EXPECT_EQ(ip(i)->current_time, 0.0f);  // frozen at the start
  // An id past the table unbinds slot 1.
  mdlUvAnimSet(c, &s, 7, 0, 1);
  EXPECT_EQ(slot_ref(m, 1), 0u);
}

TEST_F(UvAnims, CrossFadeDelaysTheIdsAnimationWhileTheMaterialsOwnRun) {
  const GuestAddress m = material({"flow"});
  const GuestAddress own = interp(anim(10.0f));
  slot_ref(m, 0) = own;
  uv().effects[m] = 5;
  const GuestAddress d0 = 0xD0, d1 = 0xD1;
  uv().dicts[{d0, "flow"}] = anim(10.0f);
  uv().dicts[{d1, "flow"}] = anim(10.0f);
  MdlUvAnimSlot& s = slot_with({d0, d1});
  const GuestAddress c = clump({geometry({m})});
  mdlSetupUvAnims(&s, c);
  mdlUvAnimSet(c, &s, 0, 0, 1);
  EXPECT_EQ(s.countdown, 0);
  // The fourth argument is the delay in ticks before the new animation starts.
  mdlUvAnimSet(c, &s, 1, 5, 1);
  EXPECT_EQ(s.countdown, 5);
  // Fetched after the second binding, which may have put another interpolator in the slot.
  const GuestAddress i1 = slot_ref(m, 1);
  for (int t = 0; t < 5; ++t) func_00314d30(&s);
  EXPECT_EQ(ip(i1)->current_time, 0.0f);
  // Five ticks of 1/30 give about 0.167, while four would give 0.133, so the own animation ran on
  // every tick of the delay.
  EXPECT_GT(ip(own)->current_time, 0.16f);
  // The countdown has run out, so the sixth tick is the first to move slot 1, by exactly one step.
  func_00314d30(&s);
  EXPECT_EQ(bits(ip(i1)->current_time), bits(0.033333335f));
  EXPECT_EQ(uv().applies, 6);
  // Without a game tick nothing moves.
  const int ticks = qz_dt_ticks;
  // The tick count is a global, so it is put back right after the call to keep later tests
  // running.
  qz_dt_ticks = 0;
  func_00314d30(&s);
  qz_dt_ticks = ticks;
  EXPECT_EQ(bits(ip(i1)->current_time), bits(0.033333335f));
}

TEST_F(UvAnims, ANonLoopingAnimationHoldsItsLastKeyUntilTheNextStart) {
  const GuestAddress m = material({"step_drip"});
  uv().effects[m] = 5;
  const GuestAddress d = 0xD0;
  // One tick reaches 0.033 and the second 0.067, so the end is passed on the second.
  uv().dicts[{d, "step_drip"}] = anim(0.05f);
  MdlUvAnimSlot& s = slot_with({d});
  const GuestAddress c = clump({geometry({m})});
  mdlSetupUvAnims(&s, c);
  mdlUvAnimSet(c, &s, 0, 0, 0);  // not looping
  const GuestAddress i = slot_ref(m, 1);
  func_00314d30(&s);
  EXPECT_EQ(s.state, 0);
  func_00314d30(&s);  // passes 0.05
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(ip(i)->current_time, 0.05f);
  func_00314d30(&s);
  EXPECT_EQ(ip(i)->current_time, 0.05f);  // held
  // Setting the time with the state 1 moves only the materials' own animations.
  const GuestAddress own = interp(anim(1.0f));
  // Added only now, so the ticks above moved slot 1 alone.
  slot_ref(m, 0) = own;
  func_00314730(&s, 0.5f);
  EXPECT_EQ(ip(own)->current_time, 0.5f);
  EXPECT_EQ(ip(i)->current_time, 0.05f);
  // Binding the same id again restarts it: the state returns to 0 and setting the time reaches
  // slot 1 once more.
  mdlUvAnimSet(c, &s, 0, 0, 0);
  EXPECT_EQ(s.state, 0);
  func_00314730(&s, 0.01f);
  EXPECT_EQ(ip(slot_ref(m, 1))->current_time, 0.01f);
}

}  // namespace
}  // namespace mdltest
