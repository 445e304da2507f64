// Keyed time tracks, played a frame at a time under the console float rules.
#include "Calendar/w_time_track.h"

#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"

namespace {

// Done is added to active and does not replace it, so a finished track is not idle and its end
// point stays readable.
constexpr uint32_t kActive = 1, kDone = 2;

float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float add(float a, float b) { return qzpc_ee_add(a, b); }

// One frame of motion of key k at key frame f (pre-delay p, frames n).
void move(TimeTrackKey& k, int32_t f, int32_t p, int32_t n) {
  // The last moving frame lands exactly on the target in every mode, so rounding leaves no
  // remainder.
  if (f == p + n - 1) {
    k.x = k.targetX, k.y = k.targetY;
    return;
  }
  if (k.rate < 0.0f) {
    const float ease = *qz_guest_ptr<float>(kTimeTrackEaseConstant);
    // Eased points are worked out afresh from the start position kept in stepX and stepY, so
    // errors do not build up.
    const float s = func_0052e878(qzpc_ee_div(static_cast<float>(f - p) * ease, static_cast<float>(n)));
    k.x = add(add(k.stepX, sub(k.targetX, k.stepX) * s), 0.0f);
    k.y = add(add(k.stepY, sub(k.targetY, k.stepY) * s), 0.0f);
    return;
  }
  k.x = add(k.x, k.stepX);
  k.y = add(k.y, k.stepY);
  if (k.rate > 0.0f) {
    // The step is a share of the remaining distance: from 0 to 100 at rate 0.5 the point goes to
    // 50, then 75.
    k.stepX = k.rate * sub(k.targetX, k.x);
    k.stepY = k.rate * sub(k.targetY, k.y);
  }
}

}  // namespace

int32_t wTimeTrackClear(TimeTrack* t) {
  if (!t) return 1;
  // Old key data stays in place but is out of reach once the count is zero.
  t->currentKey = t->keyCount = t->keyFrame = 0;
  t->flags = 0;
  t->elapsed = t->total = 0;
  return 0;
}

int32_t wTimeTrackAppendKey(TimeTrack* t, int32_t startX, int32_t startY, int32_t targetX, int32_t targetY, float rate,
                            int8_t preDelay, int8_t postDelay, int16_t frames) {
  if (!t) return 1;
  if (t->keyCount >= kTimeTrackKeys) return 2;
  // Mend: a count below 0 (a track never cleared) starts at the first key rather than before it.
  if (t->keyCount < 0) t->keyCount = 0;
  TimeTrackKey& k = t->keys[t->keyCount];
  // At least one frame, which also keeps the linear division below from dividing by zero.
  const int16_t n = frames >= 2 ? frames : 1;
  k.frames = n;
  k.x = static_cast<float>(startX), k.y = static_cast<float>(startY);
  k.targetX = static_cast<float>(targetX), k.targetY = static_cast<float>(targetY);
  k.rate = rate;
  if (rate > 0.0f) {
    k.stepX = rate * sub(k.targetX, k.x);
    k.stepY = rate * sub(k.targetY, k.y);
  } else if (rate < 0.0f) {
    k.stepX = k.x, k.stepY = k.y;
  } else {
    k.stepX = qzpc_ee_div(sub(k.targetX, k.x), static_cast<float>(n));
    k.stepY = qzpc_ee_div(sub(k.targetY, k.y), static_cast<float>(n));
  }
  k.preDelay = preDelay < 0 ? 0 : preDelay;
  k.postDelay = postDelay < 0 ? 0 : postDelay;
  // Appending rewinds to the first key and drops the done flag, but keys already played keep their
  // moved points. Append the whole sequence before the first advance.
  t->currentKey = 0;
  ++t->keyCount;
  t->keyFrame = 0;
  t->elapsed = 0;
  t->total += k.preDelay + k.postDelay + n;
  t->flags = kActive;
  return 0;
}

int32_t wTimeTrackAdvance(TimeTrack* t) {
  if (!t) return -1;
  if (t->flags & kDone) return 2;
  if (!(t->flags & kActive)) return 0;
  // Mend: a current key outside the appended ones is not played.
  if (t->currentKey < 0 || t->currentKey >= t->keyCount || t->keyCount > kTimeTrackKeys) return 0;
  TimeTrackKey& k = t->keys[t->currentKey];
  const int32_t f = t->keyFrame, p = k.preDelay, q = k.postDelay, n = k.frames;
  if (t->currentKey == 0 && f == 0) t->elapsed = 0;
  if (f < p + n && f >= p) move(k, f, p, n);
  // A key ends once its motion and wait are over: 20 frames with a wait of 10 end on the 30th
  // call, but 10 frames without a wait end on the 11th, as the frame must first reach p + n.
  if (f >= p + n && f >= p + n + q - 1) {
    if (t->currentKey + 1 < t->keyCount) {
      ++t->currentKey;
      t->keyFrame = 0;
      return 1;
    }
    // currentKey stays on the last key, so wTimeTrackCurrentKey goes on giving the end point.
    t->keyFrame = 0;
    t->elapsed = 0;
    t->flags |= kDone;
    return 2;
  }
  ++t->keyFrame;
  ++t->elapsed;
  return 1;
}

int32_t wTimeTrackCurrentKey(const TimeTrack* t, float* out) {
  if (!t || !out) return 1;
  if (t->keyCount <= 0 || t->currentKey < 0 || t->currentKey >= kTimeTrackKeys) return 2;
  out[0] = t->keys[t->currentKey].x;
  out[1] = t->keys[t->currentKey].y;
  return 0;
}

// A track that was never started also counts as not done; callers that mean "playing" test for
// idle as well.
int32_t wTimeTrackIsNotDone(const TimeTrack* t) { return t && !(t->flags & kDone) ? 1 : 0; }
int32_t wTimeTrackIsIdle(const TimeTrack* t) { return !t || !(t->flags & kActive) ? 1 : 0; }

float wTimeTrackProgress(const TimeTrack* t) {
  if (!t) return 0.0f;
  // Needed because finishing resets elapsed to 0, which would otherwise read as no progress.
  if (t->flags & kDone) return 1.0f;
  if (!(t->flags & kActive) || t->total <= 0 || t->keyCount <= 0 || t->keyCount > kTimeTrackKeys) return 0.0f;
  const int32_t p0 = t->keys[0].preDelay, ql = t->keys[t->keyCount - 1].postDelay;
  const int32_t d = t->elapsed - p0;
  if (d < 0) return 0.0f;
  if (t->elapsed >= t->total - ql) return 1.0f;
  if (d <= 0) return 0.0f;
  // The first wait and the last one are left out, while waits between keys count. With 20 frames
  // and a final wait of 10, elapsed 5 gives 0.25 and 20 gives 1. The value is linear in time even
  // when the point is eased.
  const int32_t span = t->total - p0 - ql;
  if (span <= 0) return 0.0f;
  const float v = qzpc_ee_div(static_cast<float>(d), static_cast<float>(span));
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}
