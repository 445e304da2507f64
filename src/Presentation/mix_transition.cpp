// Menu slide transitions: slot start, stepping and the curve and fade evaluation.
#include "Presentation/mix_transition.h"

#include "Kernel/main.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"

namespace {

// The integer quotient (c - s) * scale / (e - s), truncated; the caller makes sure e != s.
// Mend: worked in 64 bits so that extreme frame words cannot overflow the division.
int32_t window_quotient(const MixTransition* t, int32_t scale) {
  const int64_t num = (int64_t(t->counter) - t->startFrame) * scale;
  const int64_t den = int64_t(t->endFrame) - t->startFrame;
  return static_cast<int32_t>(num / den);
}

// Start point plus the span times k, per axis.
float along(float p0, float p1, float k) { return qzpc_ee_add(p0, qzpc_ee_sub(p1, p0) * k); }

float axis(const MixTransition* t, float p0, float p1) {
  const int32_t c = t->counter, s = t->startFrame, e = t->endFrame;
  switch (t->curve) {
    case 1:
      if (c == e) return p1;
      return qzpc_ee_add(p0, qzpc_ee_div(qzpc_ee_sub(p1, p0) * float(c - s), float(e - s)));
    case 2:
    case 3: {
      const int32_t degrees = e == s ? 90 : window_quotient(t, 90);
      const float radians = qzpc_ee_div(float(degrees) * 3.1415927f, 180.0f);
      if (t->curve == 2) return c == e ? p1 : along(p0, p1, func_0052e878(radians));
      // Cosine: from the end point at angle 0 back to the start point at 90 degrees.
      return c == e ? p0 : along(p0, p1, func_0052e6d8(radians));
    }
    default:
      return p1;
  }
}

// Evaluates into the slot's position and fade level; locals start at (0, 0) and 0 so that an
// unknown curve or fade mode stores those.
void evaluate(MixTransition* t) {
  MixVec2 pos{0.0f, 0.0f};
  uint8_t fade = 0;
  h_sbnmixefcEvalTransitionPosition(t, &pos);
  h_sbnmixefcEvalTransitionAlpha(t, &fade);
  t->pos = pos;
  t->fadeLevel = fade;
}

}  // namespace

MixTransition* h_sbnmixefcAllocTransitions(int32_t count) {
  return static_cast<MixTransition*>(
      kwln::sg_calloc(static_cast<uint32_t>(count), sizeof(MixTransition), kMixTransitionHint));
}

void h_sbnmixefcStartTransition(MixTransition* t, int32_t kind, int32_t curve, int32_t fadeMode, MixVec2 from,
                                MixVec2 to, GuestAddress spriteSet, int32_t frame, float depth, int32_t startFrame,
                                int32_t endFrame) {
  if (!t) return;
  t->active = 1;
  t->kind = kind;
  t->curve = curve;
  t->fadeMode = fadeMode;
  t->from = from;
  t->to = to;
  t->spriteSet = spriteSet;
  t->frame = frame;
  t->depth = depth;
  t->startFrame = startFrame;
  t->endFrame = endFrame;
  t->counter = 0;
}

void h_sbnmixefcEvalTransitionPosition(const MixTransition* t, MixVec2* out) {
  if (!t || !out || t->curve < 0 || t->curve > 3) return;
  out->x = axis(t, t->from.x, t->to.x);
  out->y = axis(t, t->from.y, t->to.y);
}

void h_sbnmixefcEvalTransitionAlpha(const MixTransition* t, uint8_t* out) {
  if (!t || !out) return;
  const bool flat = t->endFrame == t->startFrame;
  switch (t->fadeMode) {
    case 0:
      *out = 0;
      return;
    case 1:
      *out = flat ? 0 : static_cast<uint8_t>(255 - window_quotient(t, 255));
      return;
    case 2:
      *out = flat ? 255 : static_cast<uint8_t>(window_quotient(t, 255));
      return;
    default:
      return;
  }
}

int32_t h_sbnmixefcUpdateTransition(MixTransition* t) {
  if (!t) return 0;
  evaluate(t);
  return t->fadeLevel != 255 ? 1 : 0;
}

int32_t h_sbnmixefcUpdateTransitionAndDraw(MixTransition* t) {
  if (!t) return 0;
  evaluate(t);
  // The fade level goes to the sprite's fade, which is subtracted from its alpha: 0 shows it and
  // 255 hides it.
  func_00115ad0(0, t->spriteSet, t->frame, t->pos.x, t->pos.y, static_cast<uint8_t>(t->fadeLevel), 0, t->depth);
  return t->fadeLevel != 255 ? 1 : 0;
}

int32_t h_sbnmixefcStepTransition(MixTransition* t) {
  if (!t || t->active == 0) return 0;
  if (t->counter < t->endFrame) ++t->counter;
  if (t->counter < t->startFrame) return 0;
  switch (t->kind) {
    case 0:
      return h_sbnmixefcUpdateTransition(t);
    case 1:
      return h_sbnmixefcUpdateTransitionAndDraw(t);
    default:
      return 0;
  }
}
