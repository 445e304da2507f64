// Scene loading of the event runtime: the interpolation helpers that playback uses on light blocks
// and motion records.
#include "Event/evt_scene_load.h"

#include <cstring>

#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {
constexpr const char* kSource = "mt_evtLoad";
constexpr int kMotionWords = 12;

float lerp(float from, float to, float t) { return qzpc_ee_add(from, qzpc_ee_sub(to, from) * t); }
}  // namespace

float evtLerpFloatIfEnabled(int32_t enabled, float t, float from, float to) {
  if (!enabled) return from;
  return qzpc_ee_add(qzpc_ee_sub(1.0f, t) * from, t * to);
}

void mtMiscLerpMotionMatrix(int32_t enabled, float t, const void* fromRecord, const void* toRecord, void* outRecord) {
  if (!outRecord) {
    Q_Assert(kSource, 1320);
    return;
  }
  if (!enabled) t = 0.0f;
  if (!fromRecord) return;
  if (!toRecord) {
    std::memmove(outRecord, fromRecord, kMotionWords * 4);
    return;
  }
  float from[kMotionWords], to[kMotionWords], out[kMotionWords];
  std::memcpy(from, fromRecord, sizeof from);
  std::memcpy(to, toRecord, sizeof to);
  std::memcpy(out, outRecord, sizeof out);
  for (int i : {8, 9, 10, 11, 0, 1, 2, 3}) out[i] = lerp(from[i], to[i], t);
  float delta[3];
  MT_Scene_GetAngleDelta(from + 4, to + 4, delta);
  for (int i = 0; i < 3; ++i) out[4 + i] = qzpc_ee_add(from[4 + i], delta[i] * t);
  MT_Scene_WrapAngles(out + 4);
  std::memcpy(outRecord, out, sizeof out);
}
