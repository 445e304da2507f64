// Keyed time tracks: up to four keys played one after another, each moving a 2D point from a start
// to a target over a number of frames with waits before and after, linearly, by proportional
// approach or by a sine ease. The owner advances a track once a frame and reads the point or the
// track's progress (0 to 1).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct TimeTrackKey {
  float x, y;  // the point, from the start
  float targetX, targetY;
  float stepX, stepY;  // per-frame step, or the start position of an eased key
  float rate;          // > 0 proportional approach, 0 linear, < 0 sine ease
  int8_t preDelay;
  int8_t postDelay;
  int16_t frames;
};
static_assert(sizeof(TimeTrackKey) == 32 && offsetof(TimeTrackKey, preDelay) == 28 &&
              offsetof(TimeTrackKey, frames) == 30);

constexpr int32_t kTimeTrackKeys = 4;
struct TimeTrack {
  TimeTrackKey keys[kTimeTrackKeys];
  int32_t currentKey;
  int32_t keyCount;
  int32_t keyFrame;  // frames played in the current key, delays included
  uint32_t flags;    // bit 0 active, bit 1 done
  int32_t elapsed;
  int32_t total;
};
static_assert(sizeof(TimeTrack) == 152 && offsetof(TimeTrack, currentKey) == 128 && offsetof(TimeTrack, total) == 148);

// The console data's constant of the eased motions (the sine's argument at the last frame).
constexpr GuestAddress kTimeTrackEaseConstant = 0x7CAE00;

int32_t wTimeTrackClear(TimeTrack* track);  // 0, or 1 for no track
// 0 appended, 1 no track, 2 four keys already.
int32_t wTimeTrackAppendKey(TimeTrack* track, int32_t startX, int32_t startY, int32_t targetX, int32_t targetY,
                            float rate, int8_t preDelay, int8_t postDelay, int16_t frames);
// -1 no track, 0 not active, 1 played a frame, 2 done.
int32_t wTimeTrackAdvance(TimeTrack* track);
// The current key's point into out[0..1]: 0, 1 for a null pointer, 2 without keys.
int32_t wTimeTrackCurrentKey(const TimeTrack* track, float* out);
int32_t wTimeTrackIsNotDone(const TimeTrack* track);
int32_t wTimeTrackIsIdle(const TimeTrack* track);
float wTimeTrackProgress(const TimeTrack* track);
