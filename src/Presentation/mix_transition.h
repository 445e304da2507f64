// Menu slide transitions: a slot that moves one element of a 2D screen from a start point to an
// end point along a curve over a window of frames, fading it in or out over the same frames.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct MixVec2 {
  float x, y;
};

// A transition slot (68 bytes of guest memory, zero when allocated).
struct MixTransition {
  GuestAddress spriteSet;  // SprSet a kind-1 slot draws; 0 for the other kinds
  int32_t active;          // 0: idle, stepping does nothing
  int32_t kind;            // 0 evaluate, 1 evaluate and draw its own sprite, else count only
  int32_t curve;           // 0 hold at the end point, 1 linear, 2 sine, 3 cosine
  int32_t fadeMode;        // 0 none, 1 fade in, 2 fade out
  int32_t frame;           // frame of spriteSet a kind-1 slot draws
  int32_t counter;         // frames since the start, never above endFrame
  int32_t startFrame;      // first evaluated counter value (the delay)
  int32_t endFrame;        // counter value at which the transition is complete
  float depth;
  MixVec2 from, to;
  MixVec2 pos;        // evaluated position
  int32_t fadeLevel;  // evaluated fade level: 0 shown .. 255 hidden
};
static_assert(sizeof(MixTransition) == 68 && offsetof(MixTransition, counter) == 24 &&
              offsetof(MixTransition, endFrame) == 32 && offsetof(MixTransition, depth) == 36 &&
              offsetof(MixTransition, from) == 40 && offsetof(MixTransition, to) == 48 &&
              offsetof(MixTransition, pos) == 56 && offsetof(MixTransition, fadeLevel) == 64);

constexpr uint32_t kMixTransitionHint = 0x40000;

// `count` zeroed slots in one block of engine memory (released with SgFree); null when the
// allocation fails.
MixTransition* h_sbnmixefcAllocTransitions(int32_t count);
// Starts (or restarts) the slot; nothing is evaluated until the first step.
void h_sbnmixefcStartTransition(MixTransition* slot, int32_t kind, int32_t curve, int32_t fadeMode, MixVec2 from,
                                MixVec2 to, GuestAddress spriteSet, int32_t frame, float depth, int32_t startFrame,
                                int32_t endFrame);
// The per-frame step: 1 when the element is to be drawn this frame.
int32_t h_sbnmixefcStepTransition(MixTransition* slot);
// Evaluates and stores position and fade level without counting (also on an idle slot); 1 when
// the fade level is not 255.
int32_t h_sbnmixefcUpdateTransition(MixTransition* slot);
// As the update, then draws frame `frame` of `spriteSet` at the position with the fade level.
int32_t h_sbnmixefcUpdateTransitionAndDraw(MixTransition* slot);
// The curve position for the slot's counter; a curve outside 0..3 leaves `out` untouched.
void h_sbnmixefcEvalTransitionPosition(const MixTransition* slot, MixVec2* out);
// The fade level for the slot's counter; a fade mode outside 0..2 leaves `out` untouched.
void h_sbnmixefcEvalTransitionAlpha(const MixTransition* slot, uint8_t* out);
