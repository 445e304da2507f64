// Scene loading: the interpolation helpers of event playback (light blocks and motion records).
#pragma once
#include <cstdint>

// `from` when not enabled, else (1 - t) * from + t * to, by the console float rules.
float evtLerpFloatIfEnabled(int32_t enabled, float t, float from, float to);
// Twelve-word records: words 0..3 and 8..11 interpolated linearly, words 4..6 angles in degrees
// taken the shorter way and wrapped into [0, 360); word 7 not written. t is 0 when not enabled;
// nothing without `from`; `from` copied without `to`.
void mtMiscLerpMotionMatrix(int32_t enabled, float t, const void* from, const void* to, void* out);
