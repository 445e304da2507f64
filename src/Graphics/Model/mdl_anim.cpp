// Animation slots and the shared animation tables of models.
#include "Graphics/Model/mdl_anim.h"

#include <cstring>

#include "Graphics/Model/mdl_effect_list.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_mat_anim.h"
#include "platform/guestlib/skin_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_anim.h"
#include "sg/sg_base.h"
#include "sg/sg_hanim.h"
#include "sg/sg_memory.h"

namespace {

// Drives skeletal animation on a model's slots, using a reference-counted table of entries that
// slots can share. func_003138e0 picks an id and may prepare a cross-fade; func_00313490 then
// advances and poses the slot on each update; when a clip runs out, the interpolator calls
// func_00313090, which rewinds or holds it. The slot record is the shared state:
// mdlTrackPlayerUpdate reads its id, time and fade for the material animation, and a start leaves
// pending effects that mdlAnimResourceSetUpdate later makes active. func_003132c0 comes last,
// since it frees the fades, the effects and the slot's share of the table.
SgtAnimInterpolator* interp(GuestAddress a) { return qz_guest_ptr<SgtAnimInterpolator>(a); }
SgpHAnimHierarchy* hier(GuestAddress a) { return qz_guest_ptr<SgpHAnimHierarchy>(a); }
MdlAnimTable* table_of(const MdlAnimSlotState* s) { return s->table ? qz_guest_ptr<MdlAnimTable>(s->table) : nullptr; }
GuestAddress slot_address(const MdlAnimSlotState* s) { return qz_h2g(const_cast<MdlAnimSlotState*>(s)); }
GuestAddress hier_interp(const MdlAnimSlotState* s) { return hier(s->hierarchy)->interpolator; }

GuestAddress loop_callback() { return sg_host_fn(func_00313090, "iii"); }

// Frame i of an interpolator: after the 76-byte header, by the interpolated-frame size.
GuestAddress frame_of(GuestAddress interpolator, int32_t i) {
  return interpolator + sizeof(SgtAnimInterpolator) +
         static_cast<uint32_t>(i) * static_cast<uint32_t>(interp(interpolator)->slot_size);
}

// Word `id` of one of a resource set's arrays.
GuestAddress set_word(GuestAddress array, int32_t id) { return qz_guest_read32(array + 4u * static_cast<uint32_t>(id)); }

// Makes the hierarchy's matrices from the slot's pose: the scale-key, the look-at or the plain update.
void pose_matrices(MdlAnimSlotState* s) {
  if (s->flags & kMdlSlotScaleKey) {
    mdlHierarchyUpdateWithScaleKey(s->hierarchy, s);
  } else {
    mdl_pose_hierarchy(s->hierarchy, s);
  }
}

}  // namespace

// Header and entries share one block, so a single free releases both: three entries need 80 x 3 +
// 16 = 256 bytes. Clearing it leaves the animation words 0, so an entry does not play until its
// word is filled in. The creator holds the first reference.
GuestAddress mdlCreateAnimEntryTable(uint16_t count) {
  const uint32_t size = 80u * count + 16u;
  const GuestAddress a = sg_malloc_guest(size, kMdlHint);
  if (!a) return 0;
  std::memset(qz_g2h(a), 0, size);
  MdlAnimTable* t = qz_guest_ptr<MdlAnimTable>(a);
  t->entries = a + 16;
  t->count = count;
  t->refs = 1;
  for (uint32_t i = 0; i < count; ++i) mdlInitIdentityMatrix(&qz_guest_ptr<MdlAnimEntry>(a + 16 + 80 * i)->base);
  return a;
}

MdlAnimEntry* mdl_anim_entry(const MdlAnimSlotState* s, int32_t id) {
  const MdlAnimTable* t = table_of(s);
  if (!t || id < 0 || id >= t->count) return nullptr;
  return qz_guest_ptr<MdlAnimEntry>(t->entries + 80u * static_cast<uint32_t>(id));
}

bool mdl_anim_entry_plays(const MdlAnimEntry* e) {
  return e && e->animation != 0 && e->animation != kMdlPlaceholderMark;
}

void func_003138e0(MdlAnimSlotState* s, int16_t id, int16_t fade_frames, uint32_t flags) {
  // Replaces just the loop bit and keeps the others: slot flags 0x13 with start flags 0x20 become
  // 0x12.
  s->flags = static_cast<uint16_t>((s->flags & ~kMdlSlotLoop) | (flags & kMdlStartLoop));
  s->state = 0;
  const MdlAnimEntry* current = mdl_anim_entry(s, s->anim_id);
  const MdlAnimEntry* next = mdl_anim_entry(s, id);
  // Mend: a slot without a hierarchy (animations in a model file without a skeleton) has nothing
  // to pose; its entries are started as if they did not play, instead of reading guest address 0.
  const bool posed = s->hierarchy != 0;
  // A fade needs two playing clips; if either is missing, the new id starts at once and the
  // requested fade is dropped.
  if (fade_frames != 0 && s->anim_id >= 0 && posed && mdl_anim_entry_plays(current) && mdl_anim_entry_plays(next)) {
    const GuestAddress hi = hier_interp(s);
    // The two fade interpolators are made at the first fade and reused by later ones, until
    // func_003132c0 releases them.
    if (!s->fade_a) s->fade_a = func_004b6e10(hier(s->hierarchy)->node_count, interp(hi)->max_slot_size);
    if (!s->fade_b) s->fade_b = func_004b6e10(hier(s->hierarchy)->node_count, interp(hi)->max_slot_size);
    func_004b6ec0(s->fade_a, current->animation);
    func_004b6ec0(s->fade_b, next->animation);
    func_004b7020(s->fade_a, hi);  // A holds the pose shown now
    // Saved before the end of this function overwrites both; mdlTrackPlayerUpdate fades the old
    // material animation out from them.
    s->previous_id = s->anim_id;
    s->previous_time = s->time;
    s->fade_frames = static_cast<uint16_t>(fade_frames);
    s->fade_progress = 0.0f;
  } else {
    if (posed && mdl_anim_entry_plays(next)) {
      const GuestAddress hi = hier_interp(s);
      func_004b6ec0(hi, next->animation);
      qzsg_func_003d5e40(hi, 0.0f);
      SgtAnimInterpolatorSetAnimLoopCallBack(hi, loop_callback(), slot_address(s));
    }
    s->fade_frames = 0;
    // A progress of 1 means no fade, so func_00313490 goes straight to advancing the clip.
    s->fade_progress = 1.0f;
  }
  s->look.flags &= static_cast<uint16_t>(~kMdlLookHolding);
  if (s->resources) {
    MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(s->resources);
    // Mend: an id outside the set's count would read past its arrays; it chooses no effects.
    const bool inside = id >= 0 && static_cast<uint32_t>(id) < r->count;
    r->pending_list = inside ? set_word(r->lists, id) : 0;
    r->pending_wrapper = (flags & kMdlStartNoWrapper) || !inside ? 0 : set_word(r->wrappers, id);
    r->wrapper_pending = 1;
    // Holds the new effects back during the fade: with 10 frames, the first ten calls of
    // mdlAnimResourceSetUpdate only count down and the eleventh poses them.
    r->countdown = static_cast<uint16_t>(fade_frames);
  }
  s->time = 0.0f;
  s->anim_id = id;
}

// Returns this slot if it was posed, otherwise the previous one passed in, so a chain of calls
// carries the last posed slot forward for a layered slot to blend over.
MdlAnimSlotState* func_00313490(MdlAnimSlotState* s, MdlAnimSlotState* previous) {
  if (s->anim_id < 0) return previous;
  if (s->state == 1) {
    if (s->hierarchy) func_00466ef0(s->hierarchy);  // mend: no skeleton, nothing to pose
    return previous;
  }
  // At speed 1 and a qz_dt of 0.5 the step is about 0.0167 s. With a step of 0 the slot stands
  // still, unless it is layered or its time has just been set.
  const float step = kMdlFrameDuration * s->speed * qz_dt;
  const MdlAnimEntry* e = mdl_anim_entry(s, s->anim_id);
  const bool plays = s->hierarchy != 0 && mdl_anim_entry_plays(e);  // mend: as at the start
  if (step > 0.0f || (s->flags & (kMdlSlotLayered | kMdlSlotTimeSet))) {
    if (s->fade_progress < 1.0f) {
      // The fade ignores the slot's speed: 10 fade frames at a qz_dt of 1 add 0.1 per update. The
      // blend below uses the progress before the addition, so the first update still shows the old
      // pose.
      const float rate = qzpc_ee_div(1.0f, static_cast<float>(s->fade_frames)) * qz_dt;
      if (plays && mdl_anim_entry_plays(mdl_anim_entry(s, s->previous_id))) {
        const GuestAddress hi = hier_interp(s);
        func_004b7510(hi, s->fade_a, s->fade_b, s->fade_progress);
        s->fade_progress = qzpc_ee_add(s->fade_progress, rate);
        // The new animation starts from its first frame once the fade is through.
        if (s->fade_progress >= 1.0f) func_004b6ec0(hi, interp(s->fade_b)->current_animation);
      } else {
        s->fade_progress = qzpc_ee_add(s->fade_progress, rate);
      }
    } else if (plays) {
      func_004b7240(hier_interp(s), step);
    } else if (!e || e->animation != kMdlPlaceholderMark) {
      // With no clip to supply the time, the slot counts its own, which the material animation
      // follows. A placeholder entry stays where it is.
      s->time = qzpc_ee_add(s->time, step);
    }
    // The flag lasts for one update: it lets a newly set time through even at speed 0.
    s->flags &= static_cast<uint16_t>(~kMdlSlotTimeSet);
  }
  if (!plays) return previous;
  if ((s->flags & kMdlSlotLayered) && previous)
    mdlBlendAnimInterpolators(hier_interp(s), hier_interp(previous), hier_interp(s), 1.0f);
  pose_matrices(s);
  // Read back from the interpolator because the loop callback may have rewound it during the
  // advance.
  s->time = interp(hier_interp(s))->current_time;
  return s;
}

// The interpolator argument is only handed back and may be 0, as when mdlTrackPlayerUpdate reports
// the end of a material animation; the work goes through the slot's own hierarchy.
GuestAddress func_00313090(GuestAddress interpolator, GuestAddress slot) {
  MdlAnimSlotState* s = qz_guest_ptr<MdlAnimSlotState>(slot);
  const MdlAnimEntry* e = mdl_anim_entry(s, s->anim_id);
  const bool looping = s->flags & kMdlSlotLoop;
  if (e && e->animation != 0) {
    if (e->animation == kMdlPlaceholderMark) {
      if (looping) s->time = 0.0f;
    } else if (looping) {
      if (s->resources) {
        const MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(s->resources);
        if (r->active_list) mdlEffectListCallFlagged(r->active_list);
        if (r->active_wrapper) func_0031e210(r->active_wrapper);
      }
      const GuestAddress hi = hier_interp(s);
      // The callback is taken off while the time is set, so that moving the interpolator cannot
      // re-enter this function, and is put back afterwards.
      SgtAnimInterpolatorSetAnimLoopCallBack(hi, 0, 0);
      // One frame's step from the start: the overshoot past the end is dropped.
      s->time = kMdlFrameDuration * s->speed;
      qzsg_func_003d5e40(hi, s->time);
      SgtAnimInterpolatorSetAnimLoopCallBack(hi, loop_callback(), slot);
    } else {
      // Parks the clip exactly on its last moment; state 1 then stops func_00313490 from advancing
      // it until another start resets the state.
      qzsg_func_003d5e40(hier_interp(s), qz_guest_ptr<SgtAnimClip>(e->animation)->duration);
      s->state = 1;
    }
  } else if (looping) {
    s->time = 0.0f;
  }
  // Runs on each pass of a looping animation as well as at a final end, after the time and state
  // have been updated.
  if (s->end_callback)
    qz_fn_call_target<void(uint32_t)>(s->end_callback, qz_fn_sig_parse("vi"))(s->end_argument);
  return interpolator;
}

// Blends the nodes that out covers, which may be part of a skeleton, so both inputs must cover
// that range too. With first nodes 5 for out, 0 for in1 and 5 for in2, e = 2 is node 7: frame 7 of
// in1 and frame 2 of in2. The float at +48 of in2's frame scales alpha for each node.
int32_t mdlBlendAnimInterpolators(GuestAddress out, GuestAddress in1, GuestAddress in2, float alpha) {
  const SgtAnimInterpolator& o = *interp(out);
  using Blend = void(void*, void*, void*, float);
  for (int32_t e = 0; e < o.node_count; ++e) {
    const int32_t n = o.first_node_in_parent + e;
    const GuestAddress f1 = frame_of(in1, n - interp(in1)->first_node_in_parent);
    const GuestAddress f2 = frame_of(in2, n - interp(in2)->first_node_in_parent);
    float weight;
    std::memcpy(&weight, qz_g2h(f2 + 48), 4);
    qz_fn_call_target<Blend>(o.blend, qz_fn_sig_parse("vpppx"))(qz_g2h(frame_of(out, e)), qz_g2h(f1), qz_g2h(f2),
                                                                 alpha * weight);
  }
  return 1;
}

uint16_t mdlAnimResourceSetUpdate(GuestAddress set, GuestAddress model) {
  MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(set);
  // Restarting an id with the same list leaves its effects running. The wrapper is instead renewed
  // on each start, because it is driven by wrapper_pending and not by a comparison.
  if (r->pending_list != r->active_list) {
    if (r->active_list) mdlEffectListReleaseHandles(r->active_list);
    if (r->pending_list) mdlEffectListRefreshHandles(r->pending_list);
    r->active_list = r->pending_list;
  }
  if (r->active_list && r->countdown == 0) {
    mdlEffectListSetUniformScale(r->active_list, r->scale);
    mdlEffectListUpdatePoses(r->active_list, model);
  }
  if (r->wrapper_pending) {
    if (r->active_wrapper) mdlClearWrapperHandle(r->active_wrapper);
    if (r->pending_wrapper) mdlSetWrapperValue(r->pending_wrapper, model);
    r->active_wrapper = r->pending_wrapper;
    r->wrapper_pending = 0;
  }
  if (r->active_wrapper && r->countdown == 0) mdlRefreshSecondaryEffect(r->active_wrapper);
  if (r->countdown != 0) return --r->countdown;
  return 0;
}

void mdlTrackPlayerUpdate(GuestAddress* words, MdlAnimSlotState* s) {
  if (!words[0] || s->anim_id < 0) return;
  const MdlMatAnimTable& t = *qz_guest_ptr<MdlMatAnimTable>(words[0]);
  auto list_of = [&](int32_t id) -> GuestAddress {
    if (id < 0 || id >= t.count) return 0;
    return qz_guest_ptr<MdlMatAnimEntry>(t.entries + 8u * static_cast<uint32_t>(id))->list;
  };
  const GuestAddress l = list_of(s->anim_id);
  // While fading, the old list is applied at its frozen time if there was one; otherwise the new
  // list is held at time 0 with a factor falling from 1 to 0.
  if (s->fade_progress < 1.0f) {
    if (const GuestAddress p = list_of(s->previous_id)) {
      func_003204a0(p, s->previous_time, 0.0f, s->fade_progress);
    } else if (l) {
      mdlMatAnimApplyWithPivot(l, 0.0f, qzpc_ee_sub(1.0f, s->fade_progress));
    }
  } else if (l) {
    mdlMatAnimApplyScaled(l, s->time);
    // Without a skeletal animation of its own the material animation keeps its own time.
    if (!mdl_anim_entry_plays(mdl_anim_entry(s, s->anim_id)) && mdlMatAnimMaxDuration(l) < s->time)
      func_00313090(0, slot_address(s));
  } else if (words[1]) {
    // Happens once after the last list drops out, because the store below then sets the word to 0.
    mdlMatAnimCopyNodeMaterial(words[1]);
  }
  words[1] = l;
}

void func_003132c0(MdlAnimSlotState* s) {
  if (s->resources) {
    const MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(s->resources);
    for (uint32_t i = 0; i < r->count; ++i) {
      if (const GuestAddress l = set_word(r->lists, static_cast<int32_t>(i))) mdlEffectListDestroy(l);
      if (const GuestAddress w = set_word(r->wrappers, static_cast<int32_t>(i))) mdlReleaseSharedWrapper(w);
    }
    sg_free_guest(s->resources);
    s->resources = 0;
  }
  for (GuestAddress* i : {&s->fade_a, &s->fade_b}) {
    if (*i) func_004b6eb0(*i);
    *i = 0;
  }
  if (MdlAnimTable* t = table_of(s)) {
    // The count drops for each slot that lets go; only the drop from 1 to 0 frees the table. Alias
    // entries are skipped below, so an animation used by two entries is released once, through its
    // owner.
    if (t->refs-- == 1) {
      for (uint32_t i = 0; i < t->count; ++i) {
        const MdlAnimEntry* e = qz_guest_ptr<MdlAnimEntry>(t->entries + 80 * i);
        if (mdl_anim_entry_plays(e) && !(e->flags & 1)) func_004b6980(e->animation);
      }
      sg_free_guest(s->table);
    }
    s->table = 0;
  }
  // Only a layered slot gives up its hierarchy here; another slot keeps its pointer, so that
  // hierarchy has to be released elsewhere.
  if ((s->flags & kMdlSlotLayered) && s->hierarchy) {
    func_004663d0(s->hierarchy);
    s->hierarchy = 0;
  }
}

// Works as for the skeletal table: the last reference frees the lists that are not aliases, then
// the block that holds header and entries together.
void mdlReleaseAnimEntryTable(GuestAddress table) {
  MdlMatAnimTable* t = qz_guest_ptr<MdlMatAnimTable>(table);
  if (t->refs-- != 1) return;
  for (uint32_t i = 0; i < t->count; ++i) {
    const MdlMatAnimEntry& e = *qz_guest_ptr<MdlMatAnimEntry>(t->entries + 8 * i);
    if (e.list && !(e.flags & 1)) mdlMatAnimFreeList(e.list);
  }
  sg_free_guest(table);
}

QZ_HOSTFN(func_00313090, "iii");
