// UV animation of a model's materials: slot 0 plays each material's own UV animation, slot 1 the
// one bound per animation id; "step_" materials hold each key until the next.
#include <cstring>

#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"
#include "Graphics/Model/mdl_setup.h"
#include "platform/guestlib/skin_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_anim.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"

namespace {

// Binds, advances and ends UV animations on a clump's materials. mdlSetupUvAnims gathers the
// materials into the table's list once, and the later calls walk that list; without it, binding an
// id merely records it and a tick does nothing. mdlUvAnimSet matches materials to the id's
// dictionary by name, func_00314d30 advances the interpolators, and the loop callbacks restart an
// animation or hold its last key and set the slot's state to 1. Whether a material is stepped or
// frozen is kept nowhere but in its interpolator's two function pointers.
constexpr float kFrameDuration = 0.033333335f;

SgtAnimInterpolator* ip(GuestAddress a) { return qz_guest_ptr<SgtAnimInterpolator>(a); }
MdlUvAnimTable* table_of(const MdlUvAnimSlot* s) { return s->table ? qz_guest_ptr<MdlUvAnimTable>(s->table) : nullptr; }
GuestAddress slot_address(MdlUvAnimSlot* s) { return qz_h2g(s); }
MdlUvAnimSlot* slot_at(GuestAddress a) { return qz_guest_ptr<MdlUvAnimSlot>(a); }

GuestAddress fn(const void* f) { return qz_fn_h2g(f); }
GuestAddress copy_blend() { return fn(reinterpret_cast<const void*>(&mdlKeyFrameBlendCopy)); }
GuestAddress copy_interp() { return fn(reinterpret_cast<const void*>(&func_00314060)); }
GuestAddress still_blend() { return fn(reinterpret_cast<const void*>(&FUN_003140a0)); }
GuestAddress still_interp() { return fn(reinterpret_cast<const void*>(&FUN_003140b0)); }
GuestAddress loop_cb() { return fn(reinterpret_cast<const void*>(&mdlAnimLoopCallback)); }
GuestAddress rewind_cb() { return fn(reinterpret_cast<const void*>(&mdlAnimLoopRewind)); }

// The id's dictionary, 0 when the id has no entry or the entry none.
GuestAddress dictionary(const MdlUvAnimTable* t, int32_t id) {
  // The id -1 of an unbound slot ends here as well, so callers need not test it.
  if (!t || id < 0 || id >= t->count) return 0;
  return qz_guest_read32(t->entries + 8u * uint32_t(id));
}

// Both pointers must match, so the pair has to be set together, as make_stepped does.
bool stepped(GuestAddress i) { return ip(i)->blend == copy_blend() && ip(i)->interpolate == copy_interp(); }
bool frozen(GuestAddress i) { return ip(i)->blend == still_blend() && ip(i)->interpolate == still_interp(); }
void make_stepped(GuestAddress i) {
  ip(i)->blend = copy_blend();
  ip(i)->interpolate = copy_interp();
}
bool step_name(GuestAddress name) { return name && std::strncmp(qz_guest_ptr<const char>(name), "step_", 5) == 0; }
bool uv_effect(GuestAddress m) {
  const int32_t e = mdl_calls().matfx_effects(m);
  // These are the two effects mdlUvAnimSet assigns; the tick skips materials with other ones.
  return e == 5 || e == 6;
}

template <class F>
void for_list(const MdlUvAnimTable* t, F f) {
  // The list must exist: callers test t->materials, or have just set it.
  const SgSList* l = qz_guest_ptr<SgSList>(t->materials);
  for (int32_t i = 0; i < l->numElementsFilled; ++i) f(qz_guest_read32(l->entries + 4u * uint32_t(i)));
}

// Reads through the current animation, which must be set.
float duration(GuestAddress i) { return qz_guest_ptr<const float>(ip(i)->current_animation + 12)[0]; }

struct MaterialPair {
  GuestAddress callback;  // guest "ppp" (material, data)
  GuestAddress data;
};

SgpAtomic* append_materials(SgpAtomic* atomic, void* list) {
  const GuestAddress l = qz_h2g(list);
  if (!atomic->geometry) return atomic;
  const SgpGeometry* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
  // A material shared by several atomics is listed once; a second entry would advance it twice per
  // tick.
  for (int32_t i = 0; i < g->matList.count; ++i) mdlAppendUniqueListEntry(qz_guest_read32(g->matList.materials + 4u * uint32_t(i)), l);
  return atomic;
}

SgpAtomic* setup_materials_and_skin(SgpAtomic* atomic, void*) {
  // Run after a binding, because the material pipeline and the skin type both depend on the
  // effects it has just changed.
  mdlSetupMatFXMaterials(atomic, nullptr);
  return func_00314510(atomic, nullptr);
}

}  // namespace

SgpAtomic* mdlForEachAtomicListEntry(SgpAtomic* atomic, void* pair) {
  const MaterialPair* p = static_cast<const MaterialPair*>(pair);
  if (!atomic->geometry) return atomic;
  const SgpGeometry* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
  // Walks the geometry directly, so a material shared by two atomics is passed to the callback
  // twice, unlike in the table's list.
  for (int32_t i = 0; i < g->matList.count; ++i)
    qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(p->callback, qz_fn_sig_parse("iii"))(
        qz_guest_read32(g->matList.materials + 4u * uint32_t(i)), p->data);
  return atomic;
}

void mdlSetupUvAnims(MdlUvAnimSlot* slot, GuestAddress clump) {
  MdlUvAnimTable* t = table_of(slot);
  if (!t) return;
  // Reset on every call that has a table, even when the list already exists.
  slot->time0 = 0.0f;
  if (t->materials) return;  // once per table
  SgSList* l = qzsg__sgSListCreate(4, kMdlHint);
  // Mend: a list the engine could not make (out of memory) was stored and walked; the model goes
  // on without UV animation, as a table without a list does.
  if (!l) return;
  t->materials = qz_h2g(l);
  qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(clump), append_materials, l);
  MdlCalls& c = mdl_calls();
  for_list(t, [&](GuestAddress m) {
    if (!step_name(mdlGetMaterialNameUserData(m))) return;
    const GuestAddress i = c.uv_interp(m, 0);
    if (!i) return;
    // The data is 0, not the slot, so the callback restarts these animations each time they end,
    // whatever the slot's loop flag says.
    SgtAnimInterpolatorSetAnimLoopCallBack(i, loop_cb(), 0);
    make_stepped(i);
  });
}

int16_t mdlUvAnimSet(GuestAddress clump, MdlUvAnimSlot* slot, int16_t id, int16_t fade_frames, uint32_t flags) {
  MdlUvAnimTable* t = table_of(slot);
  if (!t) return 0;
  MdlCalls& c = mdl_calls();
  slot->flags = uint16_t((slot->flags & ~1u) | (flags & 1u));
  slot->state = 0;
  slot->time1 = 0.0f;
  const GuestAddress dict = dictionary(t, id);
  // The wait needs a dictionary under both the old and the new id, so it is worked out before
  // anim_id is replaced below.
  slot->countdown = (fade_frames != 0 && dictionary(t, slot->anim_id) && dict) ? uint16_t(fade_frames) : 0;
  if (!t->materials) {  // no material list yet: nothing to bind
    slot->anim_id = id;
    return id;
  }
  const GuestAddress data = slot_address(slot);
  if (dict) {
    for_list(t, [&](GuestAddress m) {
      // Comes before the name test, so unnamed materials are cleared too.
      if (uv_effect(m)) c.clear_uv_matrices(m, 0, 0);
      const GuestAddress name = mdlGetMaterialNameUserData(m);
      if (!name) return;
      const GuestAddress anim = c.dict_find(dict, name);
      GuestAddress i = c.uv_interp(m, 1);
      if (anim) {
        if (i) {
          // Drops the interpolator's reference to the old animation, whether it is reused or
          // destroyed next.
          if (ip(i)->current_animation) c.anim_release(ip(i)->current_animation);
          const GuestAddress scheme = qz_guest_read32(anim);
          // The interpolator can be reused only if the new animation has as many nodes and the
          // same slot size; otherwise its storage would not fit, and a new one is made.
          if (ip(i)->node_count == c.anim_nodes(anim) && ip(i)->slot_size == int32_t(qz_guest_read32(scheme + 4))) {
            c.interp_set_anim(i, anim);
            c.anim_add_ref(anim);
          } else {
            c.interp_destroy(i);
            // Empties slot 1 so the material does not keep the address of the destroyed
            // interpolator.
            c.set_uv_interp(m, 0, 1);
            c.uv_make_interp(m, anim, 1);
            i = c.uv_interp(m, 1);
          }
        } else {
          c.uv_make_interp(m, anim, 1);
          i = c.uv_interp(m, 1);
        }
        // One node selects effect 5, more than one effect 6.
        c.set_matfx_effects(m, c.anim_nodes(anim) == 1 ? 5 : 6);
        if (!i) return;
        if (step_name(name)) {
          // The slot's address goes with the callback, which reads the loop flag and reports the
          // end through it.
          SgtAnimInterpolatorSetAnimLoopCallBack(i, loop_cb(), data);
          make_stepped(i);
        } else {
          SgtAnimInterpolatorSetAnimLoopCallBack(i, rewind_cb(), data);
          const GuestAddress scheme = qz_guest_read32(anim);
          // A reused interpolator may still carry the do-nothing pair from an id that had no
          // animation for this material, so the scheme's own functions are put back.
          ip(i)->blend = qz_guest_read32(scheme + 16);
          ip(i)->interpolate = qz_guest_read32(scheme + 20);
        }
      } else if (i) {
        // The id has nothing for this material: it is rewound first and then frozen, as the
        // do-nothing pair would ignore the rewind.
        if (ip(i)->current_animation) c.interp_set_time(i, 0.0f);
        ip(i)->blend = still_blend();
        ip(i)->interpolate = still_interp();
      }
    });
    qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(clump), setup_materials_and_skin, nullptr);
  } else {
    // Without a dictionary, slot 1 is torn down. Unnamed materials are passed over, since the
    // binding above gives them no interpolator.
    for_list(t, [&](GuestAddress m) {
      if (!mdlGetMaterialNameUserData(m)) return;
      const GuestAddress i = c.uv_interp(m, 1);
      if (!i) return;
      if (ip(i)->current_animation) c.anim_release(ip(i)->current_animation);
      c.interp_destroy(i);
      c.set_uv_interp(m, 0, 1);
    });
  }
  slot->anim_id = id;
  return id;
}

void func_00314d30(MdlUvAnimSlot* slot) {
  if (qz_dt_ticks == 0) return;  // advances on game ticks only
  const MdlUvAnimTable* t = table_of(slot);
  if (!t || !t->materials) return;
  float step1 = 0.0f;
  // While the countdown runs, step1 stays 0: a fade of 10 holds the id's animation for 10 ticks.
  // The materials' own animations go on.
  if (slot->countdown != 0)
    --slot->countdown;
  else
    step1 = kFrameDuration * slot->speed;
  // About a thirtieth of a second per tick; the slot's speed applies to time1 alone.
  slot->time0 = qzpc_ee_add(slot->time0, kFrameDuration);
  slot->time1 = qzpc_ee_add(slot->time1, step1);
  MdlCalls& c = mdl_calls();
  const GuestAddress data = slot_address(slot);
  for_list(t, [&](GuestAddress m) {
    if (!uv_effect(m)) return;
    if (const GuestAddress i = c.uv_interp(m, 0)) {
      // Stepped interpolators move on by a difference, the others are set to the shared time.
      if (stepped(i))
        c.interp_add_time(i, kFrameDuration);
      else
        c.interp_set_time(i, slot->time0);
      // Reads the time back, so a change made by looping reaches the slot and the next material in
      // the list.
      slot->time0 = ip(i)->current_time;
    }
    if (const GuestAddress i = c.uv_interp(m, 1)) {
      const bool s = stepped(i);
      // Registered again on each tick, which keeps the callback in line with the current mode and
      // this slot's address.
      SgtAnimInterpolatorSetAnimLoopCallBack(i, s ? loop_cb() : rewind_cb(), data);
      // A callback can set the state to 1 during this walk, and materials later in the list then
      // stop within the same tick.
      if (slot->state != 1) {
        if (s)
          c.interp_add_time(i, step1);
        else if (!frozen(i))
          c.interp_set_time(i, slot->time1);
      }
      slot->time1 = ip(i)->current_time;
    }
    // Follows both slots, so one application covers the new times of each.
    c.uv_apply(m);
  });
}

void func_00314730(MdlUvAnimSlot* slot, float time) {
  const MdlUvAnimTable* t = table_of(slot);
  if (!t || !t->materials) return;
  // time1 is written even when the id's animation has ended, though its interpolators then stay on
  // the last key. Nothing is applied to the materials here; func_00314d30 does that.
  slot->time0 = slot->time1 = time;
  MdlCalls& c = mdl_calls();
  for_list(t, [&](GuestAddress m) {
    if (!uv_effect(m)) return;
    if (const GuestAddress i = c.uv_interp(m, 0)) c.interp_set_time(i, time);
    if (slot->state != 1)
      if (const GuestAddress i = c.uv_interp(m, 1)) c.interp_set_time(i, time);
  });
}

GuestAddress mdlAnimLoopCallback(GuestAddress interpolator, GuestAddress data) {
  MdlCalls& c = mdl_calls();
  MdlUvAnimSlot* s = data ? slot_at(data) : nullptr;
  const bool has = s && dictionary(table_of(s), s->anim_id) != 0;
  // Without a slot the animation restarts unconditionally; with one, the id needs a dictionary and
  // the loop flag. A slot whose id has no dictionary is left alone.
  if (!s || (has && (s->flags & 1))) {
    c.interp_set_anim(interpolator, ip(interpolator)->current_animation);
    // Marks it stepped again, so the restart cannot leave other functions in place.
    make_stepped(interpolator);
  } else if (has && !(s->flags & 1)) {
    // Without the loop flag the time is pinned to the animation's end, and state 1 stops further
    // ticks from moving it.
    c.interp_set_time(interpolator, duration(interpolator));
    s->state = 1;
  }
  return interpolator;
}
QZ_HOSTFN(mdlAnimLoopCallback, "iii");

GuestAddress mdlAnimLoopRewind(GuestAddress interpolator, GuestAddress data) {
  MdlUvAnimSlot* s = data ? slot_at(data) : nullptr;
  // Acts only when the id's animation must not loop. Otherwise the interpolator's own wrap stands,
  // with no restart as in mdlAnimLoopCallback.
  if (s && dictionary(table_of(s), s->anim_id) && !(s->flags & 1)) {
    mdl_calls().interp_set_time(interpolator, duration(interpolator));
    s->state = 1;
  }
  return interpolator;
}
QZ_HOSTFN(mdlAnimLoopRewind, "iii");
