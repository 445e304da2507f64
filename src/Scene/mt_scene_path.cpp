// Bezier paths: cubic segments, chord lengths, sampling by parameter and by travelled distance,
// and the editable easing curves.
#include <cstdint>
#include <cstring>

#include "Kernel/process.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_internal.h"
#include "platform/runtime/bindings.h"

using namespace scene;

namespace {

constexpr const char* kSourcePath = "Scene/mt_sceneFunc";
constexpr int kChords = 20;
constexpr float kChordStep = 0.05f;
constexpr float kBackStep = 0.0001f;

// The segment count; a count past the block's eight segments is taken as eight.
int segments(const ScenePath* path) {
  // Departure: a corrupt count above 8 would read past the 304-byte block; it is capped.
  return path->count > kScenePathMaxSegments ? kScenePathMaxSegments : path->count;
}

// Point of segment i at t.
void segment_point(const ScenePath* path, int i, float t, float* out) {
  float x[4], y[4], z[4];
  for (int j = 0; j < 4; ++j) {
    x[j] = path->points[3 * i + j][0];
    y[j] = path->points[3 * i + j][1];
    z[j] = path->points[3 * i + j][2];
  }
  MT_Scene_EvalCubicBezier(t, x, y, z, &out[0], &out[1], &out[2]);
}

float chord(const ScenePath* path, int i, float t0, float t1, float* p0, float* p1) {
  float x[4], y[4], z[4];
  for (int j = 0; j < 4; ++j) {
    x[j] = path->points[3 * i + j][0];
    y[j] = path->points[3 * i + j][1];
    z[j] = path->points[3 * i + j][2];
  }
  return MT_Scene_GetCurveSegmentLength(t0, t1, x, y, z, p0, p1);
}

// The running chord totals of the paths sampled by distance, kept per path block: every frame
// samples every walking resource's path, and the totals change only when the path (or the length
// function) does. An entry holds a copy of the block it was made from and is rebuilt, with the
// same console additions in the same order, when the block differs. Entries are found by the
// block's address among a few neighbouring slots; a full neighbourhood gives up its first slot.
struct ChordTotals {
  const ScenePath* key = nullptr;
  float (*length)(const float*) = nullptr;
  ScenePath block;
  float total[kScenePathMaxSegments * kChords];
};
constexpr size_t kChordSlots = 512;
constexpr size_t kChordProbe = 8;
ChordTotals sChordTotals[kChordSlots];

ChordTotals& chord_slot(const ScenePath* path) {
  const size_t home = static_cast<size_t>((reinterpret_cast<uintptr_t>(path) >> 2) * 0x9E3779B97F4A7C15ull >> 55);
  for (size_t k = 0; k < kChordProbe; ++k) {
    ChordTotals& e = sChordTotals[(home + k) % kChordSlots];
    if (e.key == path || e.key == nullptr) return e;
  }
  return sChordTotals[home];
}

const float* chord_totals(const ScenePath* path, int n) {
  ChordTotals& e = chord_slot(path);
  float (*const length)(const float*) = scene_calls().v3d_length;
  if (e.key == path && e.length == length && std::memcmp(&e.block, path, sizeof(ScenePath)) == 0) return e.total;
  e.key = path;
  e.length = length;
  std::memcpy(&e.block, path, sizeof(ScenePath));
  float total = 0.0f;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < kChords; ++j) {
      float p0[3], p1[3];
      total = add(total, chord(path, i, mul(static_cast<float>(j), kChordStep),
                               mul(static_cast<float>(j + 1), kChordStep), p0, p1));
      e.total[i * kChords + j] = total;
    }
  return e.total;
}

float bezier(float t, const float* k) {
  const float c = sub(1.0f, t);
  const float e = mul(c, c);
  const float f = mul(c, e);
  const float h = mul(t, mul(e, 3.0f));
  const float g = mul(t, t);
  const float u = mul(g, mul(c, 3.0f));
  const float w = mul(t, g);
  return add(add(add(mul(f, k[0]), mul(h, k[1])), mul(u, k[2])), mul(w, k[3]));
}

}  // namespace

void MT_Scene_EvalCubicBezier(float t, const float* x, const float* y, const float* z, float* ox, float* oy,
                              float* oz) {
  *ox = bezier(t, x);
  *oy = bezier(t, y);
  *oz = bezier(t, z);
}
QZ_NATIVE_NOSIG(0x3BBC90, MT_Scene_EvalCubicBezier);

float MT_Scene_GetCurveSegmentLength(float t0, float t1, const float* x, const float* y, const float* z, float* p0,
                                     float* p1) {
  MT_Scene_EvalCubicBezier(t0, x, y, z, &p0[0], &p0[1], &p0[2]);
  MT_Scene_EvalCubicBezier(t1, x, y, z, &p1[0], &p1[1], &p1[2]);
  const float d[3] = {sub(p1[0], p0[0]), sub(p1[1], p0[1]), sub(p1[2], p0[2])};
  return scene_calls().v3d_length(d);
}
QZ_NATIVE_NOSIG(0x3BBFD0, MT_Scene_GetCurveSegmentLength);

float MT_Scene_GetCurveLength(const ScenePath* path) {
  const int n = segments(path);
  if (n <= 0) return 0.0f;
  const float s = read_float(kSceneChordStep);
  float total = 0.0f;
  for (int i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < kChords; ++j) {
      float p0[3], p1[3];
      sum = add(sum, chord(path, i, mul(static_cast<float>(j), s), mul(static_cast<float>(j + 1), s), p0, p1));
    }
    total = add(total, sum);
  }
  return total;
}
QZ_NATIVE(0x3BC0E0, MT_Scene_GetCurveLength, "xp");

float FUN_003bc730(const ScenePath* path, int32_t k) {
  const int n = segments(path);
  if (n <= 0 || k == 0) return 0.0f;
  if (k >= n) return 0.0f;  // the walk ends before it has passed segment k - 1
  const float s = read_float(kSceneChordStep);
  float total = 0.0f;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < kChords; ++j) {
      float p0[3], p1[3];
      total = add(total, chord(path, i, mul(static_cast<float>(j), s), mul(static_cast<float>(j + 1), s), p0, p1));
    }
    if (i == k - 1) return total;
  }
  return 0.0f;
}
QZ_NATIVE(0x3BC730, FUN_003bc730, "xpi");

int32_t FUN_003bc8f0(const ScenePath* path) { return path->count - 1; }
QZ_NATIVE(0x3BC8F0, FUN_003bc8f0, "ip");

void MT_Scene_SampleCurve(const ScenePath* path, float u, float* out) {
  const int n = segments(path);
  if (n <= 0) return;
  if (u >= 1.0f) {
    segment_point(path, n - 1, 1.0f, out);
    return;
  }
  const float e = div(1.0f, static_cast<float>(n));
  const int s = truncate(div(u, e));
  float q = u;
  for (int i = 0; i < s; ++i) q = sub(q, e);
  segment_point(path, s, div(q, e), out);
}
QZ_NATIVE(0x3BBD40, MT_Scene_SampleCurve, "vpxp");

void MT_Scene_SamplePath(const ScenePath* path, float distance, float length, float* position, float* rotation) {
  const int n = segments(path);
  // Departure: an empty path writes nothing even at or past its length (there is no last segment).
  if (n <= 0) return;
  const float step = div(div(1.0f, static_cast<float>(n)), static_cast<float>(kChords));
  if (distance >= length) {
    float end[3], before[3];
    segment_point(path, n - 1, 1.0f, end);
    segment_point(path, n - 1, read_float(kSceneEndParameter), before);
    std::memcpy(position, end, 12);
    const float direction[3] = {sub(end[0], before[0]), sub(end[1], before[1]), sub(end[2], before[2])};
    MT_Scene_GetDirectionYaw(direction, rotation);
    return;
  }
  const float* totals = chord_totals(path, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < kChords; ++j) {
      const float total = totals[i * kChords + j];
      if (distance > total) continue;
      float p0[3], p1[3];
      const float c = chord(path, i, mul(static_cast<float>(j), kChordStep), mul(static_cast<float>(j + 1), kChordStep),
                            p0, p1);
      const float frac = sub(1.0f, div(sub(total, distance), c));
      for (int a = 0; a < 3; ++a) position[a] = add(p0[a], mul(sub(p1[a], p0[a]), frac));
      const float t = add(mul(static_cast<float>(j), kChordStep), mul(frac, step));
      float at[3], back[3];
      segment_point(path, i, t, at);
      segment_point(path, i, sub(t, kBackStep), back);
      const float direction[3] = {sub(at[0], back[0]), sub(at[1], back[1]), sub(at[2], back[2])};
      MT_Scene_GetDirectionYaw(direction, rotation);
      return;
    }
  }
}
QZ_NATIVE(0x3BC220, MT_Scene_SamplePath, "vpxxpp");

void MT_Scene_ForgetPathChords() {
  for (ChordTotals& e : sChordTotals) e.key = nullptr;
}

float MT_Scene_EvalEasing(int32_t kind, float duration, float elapsed) {
  if (static_cast<uint32_t>(kind) >= kSceneEasingCount) {
    Q_Assert(kSourcePath, 2432);
    return elapsed;  // no curve for such a kind: the elapsed value as it is
  }
  const float u = duration == 0.0f ? 1.0f : div(elapsed, duration);
  const float* curve = guest_vec(kSceneEasingCurves + 16 * static_cast<uint32_t>(kind));
  ScenePath path;
  std::memset(&path, 0, sizeof path);
  path.count = 1;
  path.points[1][0] = curve[0];
  path.points[1][1] = curve[2];
  path.points[2][0] = curve[1];
  path.points[2][1] = curve[3];
  path.points[3][0] = 1.0f;
  path.points[3][1] = 1.0f;
  float p[3];
  MT_Scene_SampleCurve(&path, u, p);
  return mul(duration, p[1]);
}
QZ_NATIVE(0x3BBED0, MT_Scene_EvalEasing, "xixx");

GuestAddress FUN_003b55b0(int32_t k) { return kSceneEasingCurves + 16 * static_cast<uint32_t>(k); }
QZ_NATIVE(0x3B55B0, FUN_003b55b0, "ii");

void FUN_003b55d0(uint32_t k, const void* curve) {
  if (k < kSceneEasingCount) std::memcpy(qz_g2h(kSceneEasingCurves + 16 * k), curve, 16);
}
QZ_NATIVE(0x3B55D0, FUN_003b55d0, "vip");
