// The slot sets of copied blur filter variants 3 (pulsing quads scattered about a screen point),
// 4 (quads growing from the point one after another) and 7 (pulsing quads on a ring about it).
#include <bit>
#include <cmath>
#include <cstring>

#include "Graphics/Effect/eff_blur.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Mended: the slot count comes from effect data; a set beyond this many slots is not made.
constexpr int32_t kMaxSlots = 4096;

// Sums and differences go through the ee_float helpers, products use the plain operator. Keep new
// sums on the helpers: phase and progress grow by one step per tick, so a different rounding would
// add up.
float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float guest_f32(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
double guest_f64(GuestAddress a) {
  double d;
  std::memcpy(&d, qz_g2h(a), 8);
  return d;
}

EffBlurRecord* rec(GuestAddress a) { return qz_guest_ptr<EffBlurRecord>(a); }
GuestAddress tick_of(GuestAddress o) { return rec(o)->params + 192; }
EffBlurTick* tick(GuestAddress t) { return qz_guest_ptr<EffBlurTick>(t); }
EffRandomQuadSlot* slots_of(GuestAddress o) {
  return rec(o)->state ? qz_guest_ptr<EffRandomQuadSlot>(rec(o)->state) : nullptr;
}
// The growing variant keeps a float in the integer delay field: below 0 the slot still waits, from
// 0 to 1 it grows. Read as an integer, 0.5 would be 1056964608, so the delay tests of the pulsing
// variants must not be used on these slots.
float progress(const EffRandomQuadSlot& s) { return std::bit_cast<float>(s.delay); }
void set_progress(EffRandomQuadSlot& s, float t) { s.delay = std::bit_cast<int32_t>(t); }

// The slot set of `count` slots, 0 for an empty or oversized one.
GuestAddress alloc_set(int32_t count) {
  // The range test comes before the cast to unsigned, which would turn a count of -1 into
  // 4294967295 slots.
  if (count <= 0 || count > kMaxSlots) return 0;
  return efftree::alloc(uint32_t(count) * sizeof(EffRandomQuadSlot));
}
int32_t count_of(GuestAddress o) { return rec(o)->state ? tick(tick_of(o))->count : 0; }

template <class Place>
GuestAddress alloc_pulsing(GuestAddress params, Place place) {
  const GuestAddress t = params + 192;
  const GuestAddress set = alloc_set(tick(t)->count);
  if (!set) return 0;
  auto* s = qz_guest_ptr<EffRandomQuadSlot>(set);
  for (int32_t i = 0; i < tick(t)->count; ++i) {
    place(t, &s[i]);
    // Written after place, since effBlurFilterSpawnSlot sets a phase of its own and the new-slot
    // phase has to win.
    s[i].phase = std::bit_cast<float>(kEffBlurNewSlotPhaseBits);
  }
  return set;
}

int32_t free_set(GuestAddress set) {
  if (set) efftree::release(set);
  return 0;
}

// The step of all three variants up to the tick: keyed values, screen point, colour. False when
// the duration is exceeded (colour cleared).
bool step_common(GuestAddress o, bool growing) {
  const EffBlurRecord* r = rec(o);
  EffBlurParams* p = effBlurParams(o);
  EffBlurTick* k = tick(tick_of(o));
  // Duration 0 means no end: the keys are then sampled at 0 whatever the counter says. With
  // duration 30, counters 0 to 30 are stepped and 31 clears the colour, whose zero alpha makes
  // submit draw nothing.
  const int32_t c = r->counter, d = p->duration;
  int32_t e = 0;
  if (d != 0) {
    if (d < c) {
      k->color = 0;
      return false;
    }
    e = c;
  }
  const float s = mdlEffectSampleScalarKeys(&p->sizeKeys, e, d);
  float x, y;
  const float spread = effBlurAnchor(o, s, &x, &y);
  // The variants use the same words of the tick block differently: f224 is y for the pulsing ones
  // but x for the growing one, and f220 is x or the phase step. The flag must therefore match the
  // function that reads the block next.
  if (growing) {
    k->f224 = x, k->f228 = y;
    k->size = qzpc_ee_ftoi(spread);
  } else {
    k->f220 = x, k->f224 = y;
    k->f228 = spread;
  }
  k->color = effBlurColor(o, e);
  const float amplitude = mdlEffectSampleScalarKeys(&p->zoomKeys, e, d) * 0.01f;
  if (growing) k->f220 = amplitude;  // the phase step
  else k->f216 = amplitude;
  k->angle = mdlEffectSampleScalarKeys(&p->angleKeys, e, d) * 0.01f;
  k->word = qz_guest_read32(rec(o)->params + 40);
  return true;
}

template <class Place>
void tick_pulsing(GuestAddress t, EffRandomQuadSlot* slots, double K, Place place) {
  const EffBlurTick* k = tick(t);
  const float A = float(k->color >> 24);
  const float limit = guest_f32(kEffBlurPhaseLimit);
  const double M = guest_f64(kEffBlurAlphaM);
  for (int32_t i = 0; i < k->count; ++i) {
    EffRandomQuadSlot& s = slots[i];
    // A slot with delay 2 sits out two ticks. The second one leaves the delay at 0, which submit
    // accepts, so the alpha of 0 is what keeps the quad hidden until the next tick has filled it
    // in.
    if (s.delay > 0) {
      s.quad.rgba[3] = 0;
      s.delay -= 1;
      continue;
    }
    // Past the limit the slot is placed anew, and the rest of this pass already works on its new
    // phase. If effBlurFilterSpawnSlot gave it a delay, submit skips it now and the branch above
    // takes over from the next tick.
    if (s.phase > limit) place(t, &s);
    s.quad.zoom = fadd(1.0f, func_0052e878(s.phase) * k->f216);
    // The fade depends only on the distance of the phase from 0: it is the same at -0.5 and 0.5,
    // and 0 where that distance equals K. A then scales it by the alpha of the keyed colour.
    const float F = float((K - std::fabs(double(s.phase))) * M);
    s.quad.rgba[3] = uint8_t(qzpc_ee_ftoi(F * A));
    s.phase = fadd(s.phase, k->step200);
  }
}

template <class Slots>
int32_t submit(GuestAddress o, Slots drawn) {
  const EffBlurTick* k = tick(tick_of(o));
  if ((k->color >> 24) == 0) return 0;
  EffRandomQuadSlot* s = slots_of(o);
  // Mended: a set without a texture has no mask to draw through; nothing is drawn.
  const GuestAddress ref = rec(o)->texture;
  const GuestAddress texture = ref ? qz_guest_ptr<EffBlurTextureRef>(ref)->texture : 0;
  if (!s || !texture) return 0;
  for (int32_t i = 0; i < count_of(o); ++i)
    if (drawn(s[i]) && s[i].quad.rgba[3] != 0)
      mdlEffectDrawProjectedBillboard(&s[i].quad, qz_guest_ptr<GuestAddress>(texture));
  return 0;
}

}  // namespace

void effBlurFilterSpawnSlot(GuestAddress t, EffRandomQuadSlot* slot) {
  const EffBlurTick* k = tick(t);
  // Mended: a maximum delay below 0 (-1 would divide by 0) gives delay 0; the draw is still made.
  const int32_t max_delay = int32_t(k->delayOrStep);
  slot->delay = int32_t(effMiscRandRange(nullptr, max_delay > 0 ? uint32_t(max_delay) + 1 : 0));
  slot->phase = guest_f32(kEffSlotStartPhase);
  EffScreenQuadDesc& q = slot->quad;
  std::memcpy(q.rgba, &k->color, 4);
  q.unread = k->word;
  q.angle = k->angle;
  const float h = float(k->size) * 0.5f;
  // Separate declarators fix the order of the three draws. As arguments of one call their order
  // would be unspecified, and the same seed could give other positions.
  const float r1 = effMiscRandFloat(nullptr), r2 = effMiscRandFloat(nullptr), r3 = effMiscRandFloat(nullptr);
  // A draw of 0 gives minus the limit, 0.5 gives 0 and 1 gives the limit.
  const float theta = guest_f32(kEffBlurPhaseLimit) * fsub(2.0f * r1, 1.0f);
  // The draw picks a width between the ring's minimum and 810 less half the quad. With size 100 (h
  // = 50), ringMinX 200 and r2 = 0.5 this is 200 + 0.5 * 560 = 480, and the factor applied to
  // theta's value below is 240 + 42.5 = 282.5.
  const float rx = fadd(k->ringMinX, r2 * fsub(fsub(810.0f, h), k->ringMinX));
  const float ry = fadd(k->ringMinY, r3 * fsub(fsub(650.0f, h), k->ringMinY));
  q.cx = fadd(k->f220, fadd(rx * 0.5f, h * 0.85f) * func_0052e6d8(theta));
  q.cy = fadd(k->f224, fadd(ry * 0.5f, h * 0.85f) * func_0052e878(theta));
  q.x0 = fsub(q.cx, h), q.y0 = fsub(q.cy, h), q.x1 = fadd(q.cx, h), q.y1 = fadd(q.cy, h);
}

GuestAddress effBlurFilterAllocSlots(GuestAddress params) { return alloc_pulsing(params, mdlEffectInitRandomQuad); }
GuestAddress effBlurFilterAllocSpawnSlots(GuestAddress params) { return alloc_pulsing(params, effBlurFilterSpawnSlot); }

GuestAddress effBlurFilterAllocSlotsSmall(GuestAddress params) {
  const EffBlurTick* k = tick(params + 192);
  const GuestAddress set = alloc_set(k->count);
  if (!set) return 0;
  auto* s = qz_guest_ptr<EffRandomQuadSlot>(set);
  for (int32_t i = 0; i < k->count; ++i) {
    // Slots start one spacing apart: with step200 = 0.1, slot 3 starts at -0.3. Slot 0 gets minus
    // zero, which is not below 0, so it grows from the first tick.
    set_progress(s[i], -(float(i) * k->step200));
    s[i].phase = 0.0f;
    s[i].quad.unread = k->word;
    s[i].quad.angle = k->angle;
  }
  return set;
}

int32_t effBlurFilterFreeSlots(GuestAddress set) { return free_set(set); }
int32_t effBlurFilterFreeSlotsSmall(GuestAddress set) { return free_set(set); }
int32_t effBlurFilterFreeSpawnSlots(GuestAddress set) { return free_set(set); }

void effBlurFilterTickSlotsA(GuestAddress t, EffRandomQuadSlot* slots) {
  tick_pulsing(t, slots, guest_f64(kEffBlurAlphaKA), mdlEffectInitRandomQuad);
}
void effBlurFilterTickSlotsB(GuestAddress t, EffRandomQuadSlot* slots) {
  tick_pulsing(t, slots, guest_f64(kEffBlurAlphaKB), effBlurFilterSpawnSlot);
}

void effBlurFilterAdvanceSlots(GuestAddress t, EffRandomQuadSlot* slots) {
  const EffBlurTick* k = tick(t);
  const float A = float(k->color >> 24);
  // The same word that effBlurFilterSpawnSlot reads as an integer maximum delay is a float here,
  // the progress per tick.
  const float step = std::bit_cast<float>(k->delayOrStep);
  for (int32_t i = 0; i < k->count; ++i) {
    EffRandomQuadSlot& s = slots[i];
    float p = progress(s);
    if (p < 0.0f) {
      set_progress(s, fadd(p, step));
      continue;
    }
    const float fade = fsub(1.0f, p);
    s.quad.zoom = fadd(1.0f, func_0052e878(s.phase) * k->f216 * fade);
    std::memcpy(s.quad.rgba, &k->color, 4);
    s.quad.rgba[3] = uint8_t(qzpc_ee_ftoi(fade * A));
    // g is half the side. With size 100, progress 0.25 and colour alpha 128 the quad is 50 wide
    // and its alpha is 96. At progress 1 the alpha is 0 and submit leaves the quad out.
    const int32_t g = qzpc_ee_ftoi(float(k->size) * p);
    const int32_t x = qzpc_ee_ftoi(k->f224), y = qzpc_ee_ftoi(k->f228);
    s.quad.cx = float(x), s.quad.cy = float(y);
    s.quad.x0 = float(x - g), s.quad.y0 = float(y - g), s.quad.x1 = float(x + g), s.quad.y1 = float(y + g);
    s.phase = fadd(s.phase, k->f220);
    p = fadd(p, step);
    if (p > 1.0f) {
      // The excess over 1 is dropped, so each round starts at exactly 0. The word and the angle
      // are taken over only here, which keeps them fixed while a quad grows even if the angle keys
      // move on.
      p = 0.0f;
      s.phase = 0.0f;
      s.quad.unread = k->word;
      s.quad.angle = k->angle;
    }
    set_progress(s, p);
  }
}

int32_t effBlurFilterStepSlotsA(GuestAddress o) {
  // The common step runs even when no set could be made, so the tick values stay current; only the
  // slot pass is left out.
  if (step_common(o, false) && slots_of(o)) effBlurFilterTickSlotsA(tick_of(o), slots_of(o));
  return 0;
}
int32_t effBlurFilterStepSlotsB(GuestAddress o) {
  if (step_common(o, false) && slots_of(o)) effBlurFilterTickSlotsB(tick_of(o), slots_of(o));
  return 0;
}
int32_t effBlurFilterStepSlotsC(GuestAddress o) {
  if (step_common(o, true) && slots_of(o)) effBlurFilterAdvanceSlots(tick_of(o), slots_of(o));
  return 0;
}

int32_t effBlurFilterSubmitZeroTimerSlots(GuestAddress o) {
  return submit(o, [](const EffRandomQuadSlot& s) { return s.delay == 0; });
}
// Variant 7 also counts an integer delay down to 0, so the test of variant 3 serves it unchanged.
int32_t effBlurFilterSubmitZeroTimerSlotsChecked(GuestAddress o) { return effBlurFilterSubmitZeroTimerSlots(o); }
int32_t effBlurFilterSubmitActiveSlots(GuestAddress o) {
  return submit(o, [](const EffRandomQuadSlot& s) { return !(progress(s) < 0.0f); });
}

// Copied rows 3, 4 and 7 of the variant table (words 0 to 3).
QZ_PATCH(0x69CBD8, effBlurFilterAllocSlots, "ii");
QZ_PATCH(0x69CBDC, effBlurFilterFreeSlots, "ii");
QZ_PATCH(0x69CBE0, effBlurFilterStepSlotsA, "ii");
QZ_PATCH(0x69CBE4, effBlurFilterSubmitZeroTimerSlots, "ii");
// Rows lie 24 bytes apart: row 4 starts at 0x69CBD8 + 24, and row 7 at 0x69CBD8 + 96. Each row is
// patched in the order allocate, free, step, submit.
QZ_PATCH(0x69CBF0, effBlurFilterAllocSlotsSmall, "ii");
QZ_PATCH(0x69CBF4, effBlurFilterFreeSlotsSmall, "ii");
QZ_PATCH(0x69CBF8, effBlurFilterStepSlotsC, "ii");
QZ_PATCH(0x69CBFC, effBlurFilterSubmitActiveSlots, "ii");
QZ_PATCH(0x69CC38, effBlurFilterAllocSpawnSlots, "ii");
QZ_PATCH(0x69CC3C, effBlurFilterFreeSpawnSlots, "ii");
QZ_PATCH(0x69CC40, effBlurFilterStepSlotsB, "ii");
QZ_PATCH(0x69CC44, effBlurFilterSubmitZeroTimerSlotsChecked, "ii");
