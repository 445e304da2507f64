// Animation interpolators: setting an animation, stepping forward and back with the time and
// loop callbacks, sub-interpolators.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_anim.h"
#include "sg/sg_float.h"
#include "sg/sg_memory.h"

using namespace sgf;

namespace {

// Wraps one step may take; a game steps by a frame's time, far below it.
constexpr int32_t kMaxWraps = 1 << 16;

SgtAnimInterpolator* interp(GuestAddress a) { return qz_guest_ptr<SgtAnimInterpolator>(a); }
SgtAnimClip* clip(GuestAddress a) { return qz_guest_ptr<SgtAnimClip>(a); }
SgtAnimNodeSlot* slot(GuestAddress i, int32_t n) { return qz_guest_ptr<SgtAnimNodeSlot>(sg_anim_slot(i, n)); }
GuestAddress previous(GuestAddress key) { return qz_guest_read32(key); }
float key_time(GuestAddress key) { return qz_guest_ptr<SgtAnimKeyHeader>(key)->time; }

void interpolate(const SgtAnimInterpolator& r, GuestAddress out, GuestAddress k1, GuestAddress k2, float time,
                 GuestAddress custom) {
  qz_fn_call_target<void(GuestAddress, GuestAddress, GuestAddress, float, GuestAddress)>(
      r.interpolate, qz_fn_sig_parse("viiixi"))(out, k1, k2, time, custom);
}

// Calls a time or loop callback; a zero result removes it.
void fire(GuestAddress self, GuestAddress* callback, GuestAddress data) {
  if (!*callback) return;
  const GuestAddress r = qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(*callback, qz_fn_sig_parse("iii"))(
      self, data);
  if (!r) *callback = 0;
}

// Set the current animation again and restore the time.
void rewind(GuestAddress self, float t) {
  SgtAnimInterpolator* r = interp(self);
  qzsg_func_003d5840(self, r->current_animation);
  r->current_time = t;
}

}  // namespace

GuestAddress sg_anim_slot(GuestAddress interpolator, int32_t i) {
  return interpolator + sizeof(SgtAnimInterpolator) +
         static_cast<uint32_t>(i) * static_cast<uint32_t>(interp(interpolator)->slot_size);
}

GuestAddress qzsg_func_003d5f50(GuestAddress parent, int32_t first, int32_t count, int32_t max_slot_size) {
  if (max_slot_size == -1) max_slot_size = interp(parent)->max_slot_size;
  const GuestAddress a = func_004b6e10(count, max_slot_size);
  if (!a) return 0;
  SgtAnimInterpolator* r = interp(a);
  r->sub_interpolator = 1;
  r->first_node_in_parent = first;
  r->parent = parent;
  return a;
}

void qzsg_func_003d5830(GuestAddress interpolator) { sg_free_guest(interpolator); }
void func_004b6eb0(GuestAddress interpolator) { qzsg_func_003d5830(interpolator); }

void SgtAnimInterpolatorSetAnimLoopCallBack(GuestAddress interpolator, GuestAddress callback, GuestAddress data) {
  interp(interpolator)->loop_callback = callback;
  interp(interpolator)->loop_callback_data = data;
}

int32_t qzsg_func_003d5840(GuestAddress self, GuestAddress animation) {
  SgtAnimInterpolator* r = interp(self);
  const SgtAnimClip& a = *clip(animation);
  const SgtAnimScheme& s = *qz_guest_ptr<SgtAnimScheme>(a.scheme);
  const int32_t n = r->node_count;
  // The first 2n keyframes are read and n slots of the scheme's size are written: an animation with
  // fewer keyframes, or a scheme whose slots do not fit the block, is refused and changes nothing.
  if (n < 0 || a.keyframe_count < 2 * static_cast<int64_t>(n) || s.slot_size > r->max_slot_size) return 0;
  r->current_animation = animation;
  r->current_time = 0.0f;
  r->slot_size = s.slot_size;
  r->keyframe_size = s.keyframe_size;
  r->apply = s.apply;
  r->blend = s.blend;
  r->interpolate = s.interpolate;
  r->add = s.add;
  const uint32_t stride = static_cast<uint32_t>(s.keyframe_size);
  auto key = [&](int32_t i) { return a.keyframes + static_cast<uint32_t>(i) * stride; };
  for (int32_t i = 0; i < n; ++i) interpolate(*r, sg_anim_slot(self, i), key(i), key(n + i), 0.0f, a.custom);
  for (int32_t i = 0; i < n; ++i) {
    slot(self, i)->keyframe1 = key(i);
    slot(self, i)->keyframe2 = key(n + i);
  }
  r->next_keyframe = key(2 * n);
  return 1;
}
int32_t func_004b6ec0(GuestAddress interpolator, GuestAddress animation) {
  return qzsg_func_003d5840(interpolator, animation);
}

int32_t qzsg_func_003d5bc0(GuestAddress self, float step) {
  SgtAnimInterpolator* r = interp(self);
  if (!(step > 0.0f)) return 1;
  const float old = r->current_time;
  const SgtAnimClip& a = *clip(r->current_animation);
  const float d = a.duration;
  bool fires = false;
  if (r->callback_time > old) fires = add(old, step) >= r->callback_time;
  float t = add(old, step);
  r->current_time = t;
  const float unwrapped = t;
  if (t > d) {
    for (int32_t wraps = 0; t > d; ++wraps) {
      const float next = sub(t, d);
      // A duration of 0 or less, or one the console add loses against t (t - D == t), makes no
      // progress: stop at the loop point instead of spinning. So does a step of more than
      // kMaxWraps durations, which the console add would take one ulp at a time.
      const bool stuck = !(d > 0.0f) || !(next < t) || wraps >= kMaxWraps;
      t = !(d > 0.0f) ? 0.0f : stuck ? d : next;
      r->current_time = t;
      if (t >= r->callback_time) fires = true;
      if (stuck) break;
    }
    rewind(self, t);
  }
  if (!r->next_keyframe) rewind(self, t);

  const int32_t n = r->node_count;
  const uint32_t stride = static_cast<uint32_t>(r->keyframe_size);
  const GuestAddress end = a.keyframes + static_cast<uint32_t>(a.keyframe_count) * stride;
  int32_t from = 0;
  while (r->next_keyframe < end && r->current_time >= key_time(previous(r->next_keyframe))) {
    const GuestAddress next = r->next_keyframe;
    const GuestAddress prev = previous(next);
    // One circle through the slots: a keyframe whose previous keyframe no slot ends on is passed over.
    for (int32_t k = 0; k < n; ++k) {
      const int32_t j = (from + k) % n;
      SgtAnimNodeSlot* sl = slot(self, j);
      if (sl->keyframe2 != prev) continue;
      sl->keyframe1 = prev;
      sl->keyframe2 = next;
      from = (j + 1) % n;
      break;
    }
    r->next_keyframe = next + stride;
  }
  for (int32_t i = 0; i < n; ++i) {
    const SgtAnimNodeSlot s = *slot(self, i);
    interpolate(*r, sg_anim_slot(self, i), s.keyframe1, s.keyframe2, r->current_time, a.custom);
  }
  if (fires) fire(self, &r->callback, r->callback_data);
  if (unwrapped > d) fire(self, &r->loop_callback, r->loop_callback_data);
  return 1;
}

int32_t qzsg_func_003d59d0(GuestAddress self, float step) {
  SgtAnimInterpolator* r = interp(self);
  const float old = r->current_time;
  bool skip = true;
  if (old > r->callback_time) skip = !(sub(old, step) <= r->callback_time);
  float t = sub(old, step);
  r->current_time = t;
  const float unwrapped = t;
  const SgtAnimClip& a = *clip(r->current_animation);
  if (t >= 0.0f) {
    for (int32_t i = 0; i < r->node_count; ++i) {
      SgtAnimNodeSlot* s = slot(self, i);
      // The walk back takes at most one link per keyframe (a keyframe that links to itself ends it).
      for (int32_t guard = 0; key_time(s->keyframe1) > r->current_time && guard < a.keyframe_count; ++guard) {
        s->keyframe2 = s->keyframe1;
        s->keyframe1 = previous(s->keyframe1);
      }
      interpolate(*r, sg_anim_slot(self, i), s->keyframe1, s->keyframe2, r->current_time, a.custom);
    }
    r->next_keyframe = 0;
    if (!skip) fire(self, &r->callback, r->callback_data);
  } else {
    const float d = a.duration;
    for (int32_t wraps = 0; t < 0.0f; ++wraps) {
      const float next = add(t, d);
      // As forward: no progress (or too many wraps) stops at time 0.
      t = (d > 0.0f && next > t && wraps < kMaxWraps) ? next : 0.0f;
      r->current_time = t;
    }
    qzsg_func_003d5840(self, r->current_animation);
    qzsg_func_003d5bc0(self, t);
    if (!(skip && r->callback_time <= r->current_time)) fire(self, &r->callback, r->callback_data);
  }
  if (unwrapped < 0.0f) fire(self, &r->loop_callback, r->loop_callback_data);
  return 1;
}

int32_t func_004b7240(GuestAddress interpolator, float delta) { return qzsg_func_003d5bc0(interpolator, delta); }

int32_t qzsg_func_003d5e40(GuestAddress self, float time) {
  const float d = sub(time, interp(self)->current_time);
  if (d < 0.0f) return qzsg_func_003d59d0(self, neg(d)), 1;
  qzsg_func_003d5bc0(self, d);
  return 1;
}

QZ_NATIVE(0x4B6EB0, func_004b6eb0, "vi");
QZ_NATIVE(0x4B6EC0, func_004b6ec0, "iii");
QZ_NATIVE(0x4B7240, func_004b7240, "iix");
QZ_NATIVE(0x4B74C0, qzsg_func_003d5e40, "iix");
QZ_HOSTFN(qzsg_func_003d5bc0, "iix");
QZ_HOSTFN(qzsg_func_003d59d0, "iix");
QZ_HOSTFN(qzsg_func_003d5f50, "iiiii");
QZ_HOSTFN(qzsg_func_003d5830, "vi");
QZ_HOSTFN(SgtAnimInterpolatorSetAnimLoopCallBack, "viii");
