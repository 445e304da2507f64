// The scene resources' per-frame update: a scene of point resources walking Bezier paths,
// eased timed moves and rotations, all advanced once per iteration (allocation-free). Its fair
// peer is the same update in host floats over the same resource records; the update with the
// path chords measured again every frame is the old form, kept for the gain of keeping them.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "Kernel/game_heap.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_calls.h"
#include "fair_ratio.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"

namespace {

// Fixed guest addresses for the bench's scene record and its reent record. set_up_scene clears and
// fills both on each run.
constexpr GuestAddress kSceneRecord = 0x1F60000;
constexpr GuestAddress kReentRecord = 0x1FA3000;

// Additions and the root go through the qzpc_ee helpers, while the products are plain
// multiplications. BM_SceneUpdate installs this as the scene code's v3d_length.
float length(const float* v) {
  return qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(v[0] * v[0], v[1] * v[1]), v[2] * v[2]));
}
// Returns the length of in. A zero vector returns 0 and leaves out unwritten, so a caller must not
// count on out in that case. The length is taken before the first write, so out and in may be the
// same array.
float normalize(float* out, const float* in) {
  const float l = length(in);
  if (l == 0.0f) return 0.0f;
  const float k = qzpc_ee_div(1.0f, l);
  for (int i = 0; i < 3; ++i) out[i] = in[i] * k;
  return l;
}

// Runs at the start of every benchmark run, not once per process: the scene record is wiped and
// gets a new manager each time, which BM_SceneUpdate destroys at its end.
bool set_up_scene() {
  // The game printf asks the input layer (not built yet) whether a script runs: traps go on.
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  if (qz_guest_init() != 0) return false;
  std::memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));  // the path start prints a line
  qz_guest_write32(kGuestReentWord, kReentRecord);
  GuestAddress start, end;
  // The heap is initialised only when the span query returns nonzero, so a later run keeps the
  // heap an earlier one made.
  if (qzpc_heap_guest_span(&start, &end) != 0 && qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) != 0)
    return false;
  H_ChkMem_InstallSgMemoryFunctions();
  // The record must be cleared before the manager is stored in it, or the clear would wipe the
  // pointer.
  std::memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
  qz_guest_write32(kSceneInfoWord, kSceneRecord);
  qz_guest_ptr<SceneInfo>(kSceneRecord)->manager = qz_h2g(resrcMngCreate());
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::memcpy(qz_g2h(kSceneDirectionForward), axis[2], 12);
  // One row of four floats per easing kind. host_eased uses only the last two of a row, as the
  // middle control values, and never reads row 0.
  const float curves[6][4] = {{0.25f, 0.75f, 0.25f, 0.75f}, {0.4f, 0.6f, 0, 1}, {0, 1, 1, 0},
                              {0.3f, 0.6f, 0, 0},           {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 1, 1}};
  std::memcpy(qz_g2h(kSceneEasingCurves), curves, sizeof curves);
  // These two words hold the float bits of the same 0.05 and 0.99 that host_sample_path has as
  // literals. Change both sides together, or the two updates no longer walk the same chords.
  qz_guest_write32(kSceneChordStep, qzpc_ee_bits(0.05f));
  qz_guest_write32(kSceneEndParameter, qzpc_ee_bits(0.99f));
  return true;
}

// ---- The same update in host floats ----

float host_bezier(float t, const float* k) {
  // The cubic Bernstein form: t = 0 gives k[0], t = 1 gives k[3], and t = 0.5 weighs the four
  // values 1/8, 3/8, 3/8, 1/8.
  const float c = 1.0f - t;
  return c * c * c * k[0] + 3.0f * t * c * c * k[1] + 3.0f * t * t * c * k[2] + t * t * t * k[3];
}

// Segment i uses points 3i to 3i + 3, so neighbours share an end point and n segments need 3n + 1
// points.
void host_point(const ScenePath* p, int i, float t, float* out) {
  for (int a = 0; a < 3; ++a) {
    const float k[4] = {p->points[3 * i][a], p->points[3 * i + 1][a], p->points[3 * i + 2][a], p->points[3 * i + 3][a]};
    out[a] = host_bezier(t, k);
  }
}

// Heading in degrees in the x-z plane: (0, 0, 1) gives 0 and (1, 0, 0) gives 90. A zero direction
// gives 0 instead of a division by zero.
float host_yaw(const float* d) {
  const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return l == 0.0f ? 0.0f : std::atan2(d[0] / l, d[2] / l) * 57.29578f;
}

// Chord totals kept per path, as the console form keeps them.
std::unordered_map<const ScenePath*, std::array<float, kScenePathMaxSegments * 20>> sHostChords;

// Finds the chord in which distance falls and interpolates along it. With no segments, or when no
// chord total reaches distance, pos and rot keep what the caller put in them, which is why
// host_update loads them first.
void host_sample_path(const ScenePath* p, float distance, float length, float* pos, float* rot) {
  const int n = p->count;
  if (n <= 0) return;
  // Totals are keyed by the path's address and measured only on first sight, so a path whose
  // points change, or a new one at the same address, needs the map cleared.
  auto [kept, fresh] = sHostChords.try_emplace(p);
  float* const totals = kept->second.data();
  if (fresh) {
    float total = 0.0f;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < 20; ++j) {
        float a[3], b[3];
        host_point(p, i, j * 0.05f, a);
        host_point(p, i, (j + 1) * 0.05f, b);
        const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        total += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The sum runs on across segments, so an entry is the distance from the start of the whole
        // path.
        totals[i * 20 + j] = total;
      }
  }
  // At or past the end the position is the last point, and the heading comes from the short step
  // between t = 0.99 and t = 1.
  if (distance >= length) {
    float end[3], before[3];
    host_point(p, n - 1, 1.0f, end);
    host_point(p, n - 1, 0.99f, before);
    std::memcpy(pos, end, 12);
    const float d[3] = {end[0] - before[0], end[1] - before[1], end[2] - before[2]};
    rot[0] = rot[2] = 0.0f;
    rot[1] = host_yaw(d);
    return;
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < 20; ++j) {
      const float total = totals[i * 20 + j];
      if (distance > total) continue;
      float a[3], b[3];
      host_point(p, i, j * 0.05f, a);
      host_point(p, i, (j + 1) * 0.05f, b);
      const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const float c = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // The share of this chord already covered: with total 12, chord length 4 and distance 9 it
      // is 1 - 3 / 4 = 0.25.
      const float frac = 1.0f - (total - distance) / c;
      for (int k = 0; k < 3; ++k) pos[k] = a[k] + d[k] * frac;
      const float t = j * 0.05f + frac * (1.0f / n / 20.0f);
      float at[3], back[3];
      host_point(p, i, t, at);
      host_point(p, i, t - 0.0001f, back);
      const float dir[3] = {at[0] - back[0], at[1] - back[1], at[2] - back[2]};
      rot[0] = rot[2] = 0.0f;
      rot[1] = host_yaw(dir);
      return;
    }
}

// Returns eased time in the units of elapsed, not a 0 to 1 share, so callers divide by the
// duration. Kinds outside 1 to 5 are linear. Kind 3 has middle values 0 and 0, so duration 100 at
// elapsed 50 gives 100 * 0.125 = 12.5.
float host_eased(uint8_t kind, float duration, float elapsed) {
  if (kind < 1 || kind > 5) return elapsed;
  const float u = duration == 0.0f ? 1.0f : elapsed / duration;
  const float* curve = static_cast<const float*>(qz_g2h(kSceneEasingCurves + 16 * kind));
  const float y[4] = {0.0f, curve[2], curve[3], 1.0f};
  return duration * host_bezier(u >= 1.0f ? 1.0f : u, y);
}

float host_wrap(float a) {
  // fmod keeps the sign of its argument: -450 becomes -90 here and 270 after the addition.
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

void host_update(SceneRes* r) {
  if (r->flags & kResFlagMoving) {
    if (r->moveKind == 2) {
      float pos[3], rot[3];
      std::memcpy(pos, r->pos, 12);
      std::memcpy(rot, r->rot, 12);
      // For path moves moveProgress and moveLength hold float bits; the timed move below reads the
      // same fields as whole frame counts.
      float progress = qzpc_ee_float(r->moveProgress);
      const float length = qzpc_ee_float(static_cast<uint32_t>(r->moveLength));
      host_sample_path(qz_guest_ptr<const ScenePath>(r->path), progress, length, pos, rot);
      // The wrap comes after sampling, so the frame that reaches the end still shows the end
      // point, and the excess carries into the next lap.
      if (length <= progress) progress -= length;  // the bench's paths loop
      std::memcpy(r->pos, pos, 12);
      r->moveProgress = qzpc_ee_bits(progress + r->moveSpeed);
      MT_Scene_ApplyResTransform(r, r->pos, nullptr, nullptr);
      std::memcpy(r->rot, rot, 12);
      MT_Scene_ApplyResTransform(r, nullptr, r->rot, nullptr);
    } else if (r->moveKind == 1) {
      const float length = static_cast<float>(r->moveLength);
      const float f = host_eased(r->moveEase, length, static_cast<float>(r->moveProgress));
      for (int a = 0; a < 3; ++a) r->pos[a] = r->moveStart[a] + (r->moveTarget[a] - r->moveStart[a]) / length * f;
      if (r->moveProgress < static_cast<uint32_t>(r->moveLength)) ++r->moveProgress;
      MT_Scene_ApplyResTransform(r, r->pos, nullptr, nullptr);
    }
  }
  if ((r->flags & kResFlagRotating) && r->rotFrames != 0) {
    // The first update only marks the rotation as started; angles change from the second on.
    if (r->rotDone == 0) {
      r->rotDone = 1;
    } else {
      const float frames = static_cast<float>(r->rotFrames);
      const float f = host_eased(r->rotEase, frames, static_cast<float>(r->rotDone));
      for (int a = 0; a < 3; ++a) {
        // Turns the shorter way: from 0 to 270 the difference 270 becomes -90.
        float d = host_wrap(r->rotTarget[a] - r->rotStart[a]);
        if (d > 180.0f) d -= 360.0f;
        r->rot[a] = r->rotStart[a] + d / frames * f;
      }
      if (r->rotDone < static_cast<uint32_t>(r->rotFrames)) ++r->rotDone;
      MT_Scene_ApplyResTransform(r, nullptr, r->rot, nullptr);
    }
  }
  for (float& a : r->rot) a = host_wrap(a);
}

enum class Update { kConsole, kConsoleRemeasured, kHost };

void BM_SceneUpdate(benchmark::State& state, Update how) {
  QzpcEeFloatModeScope float_mode;
  if (!set_up_scene()) {
    state.SkipWithError("no guest memory");
    return;
  }
  // Static, because the scene code is handed a pointer to the table.
  static SceneCalls calls = scene_default_calls();
  calls.v3d_length = length;
  calls.v3d_normalize = normalize;
  MT_Scene_UseCalls(&calls);
  ScenePath path;
  std::memset(&path, 0, sizeof path);
  path.count = 3;
  // Ten points make three segments: x cycles through 0, 7, 14 while z climbs from 0 to 45.
  for (int i = 0; i < 10; ++i) {
    path.points[i][0] = static_cast<float>(i % 3) * 7.0f;
    path.points[i][2] = static_cast<float>(i) * 5.0f;
  }
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    SceneRes* r = MT_Scene_GetRes(MT_Scene_CreateResType08(static_cast<uint32_t>(i)));
    const float target[3] = {100, 0, static_cast<float>(i)};
    const float angles[3] = {0, 270, 0};
    // With 300 resources each kind of motion gets 100. The 1 << 30 frame durations keep moves and
    // rotations from finishing during a run.
    switch (i % 3) {
      case 0: MT_Scene_BeginResPathAnim(r, &path, 0.25f, 1); break;
      case 1: MT_Scene_BeginResTimedMoveById(r->resID, target, 1 << 30, 1 + i % 5); break;
      default: MT_Scene_BeginResRotate(r, angles, 1 << 30, i % 6); break;
    }
  }
  // path is a local, so a later run may place a new one at the same address; stale totals must go.
  sHostChords.clear();
  fair_ratio::Timer timer;
  for (auto _ : state) {
    if (how == Update::kConsoleRemeasured) MT_Scene_ForgetPathChords();
    for (SceneRes* r = MT_Scene_GetResListHead(kResPoint); r; r = scene_res_at(r->next)) {
      if (how == Update::kHost) host_update(r);
      else MT_Scene_UpdateRes(r);
    }
  }
  if (how == Update::kHost) fair_ratio::peer(state, timer, "scene");
  else fair_ratio::against(state, timer, "scene");
  state.SetItemsProcessed(state.iterations() * n);
  // The manager goes before its word is zeroed, since MT_Scene_GetResManager has to find it.
  resrcMngDestroy(MT_Scene_GetResManager());
  qz_guest_ptr<SceneInfo>(kSceneRecord)->manager = 0;
  MT_Scene_UseCalls(nullptr);
}
BENCHMARK_CAPTURE(BM_SceneUpdate, host_floats, Update::kHost)->Arg(300);
BENCHMARK_CAPTURE(BM_SceneUpdate, console, Update::kConsole)->Arg(300);
BENCHMARK_CAPTURE(BM_SceneUpdate, console_chords_each_frame, Update::kConsoleRemeasured)->Arg(300);

}  // namespace
