// The scene resources' per-frame update: a scene of point resources walking Bezier paths,
// eased timed moves and rotations, all advanced once per iteration (allocation-free), against
// the same scene of resources that have nothing to do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "Kernel/game_heap.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_calls.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kSceneRecord = 0x1F60000;
constexpr GuestAddress kReentRecord = 0x1FA3000;

float length(const float* v) {
  return qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(v[0] * v[0], v[1] * v[1]), v[2] * v[2]));
}
float normalize(float* out, const float* in) {
  const float l = length(in);
  if (l == 0.0f) return 0.0f;
  const float k = qzpc_ee_div(1.0f, l);
  for (int i = 0; i < 3; ++i) out[i] = in[i] * k;
  return l;
}

bool set_up_scene() {
  // The game printf asks the input layer (not built yet) whether a script runs: traps go on.
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  if (qz_guest_init() != 0) return false;
  std::memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));  // the path start prints a line
  qz_guest_write32(kGuestReentWord, kReentRecord);
  GuestAddress start, end;
  if (qzpc_heap_guest_span(&start, &end) != 0 && qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) != 0)
    return false;
  H_ChkMem_InstallSgMemoryFunctions();
  std::memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
  qz_guest_write32(kSceneInfoWord, kSceneRecord);
  qz_guest_ptr<SceneInfo>(kSceneRecord)->manager = qz_h2g(resrcMngCreate());
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::memcpy(qz_g2h(kSceneDirectionForward), axis[2], 12);
  const float curves[6][4] = {{0.25f, 0.75f, 0.25f, 0.75f}, {0.4f, 0.6f, 0, 1}, {0, 1, 1, 0},
                              {0.3f, 0.6f, 0, 0},           {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 1, 1}};
  std::memcpy(qz_g2h(kSceneEasingCurves), curves, sizeof curves);
  qz_guest_write32(kSceneChordStep, qzpc_ee_bits(0.05f));
  qz_guest_write32(kSceneEndParameter, qzpc_ee_bits(0.99f));
  return true;
}

void BM_SceneUpdate(benchmark::State& state) {
  QzpcEeFloatModeScope float_mode;
  if (!set_up_scene()) {
    state.SkipWithError("no guest memory");
    return;
  }
  static SceneCalls calls = scene_default_calls();
  calls.v3d_length = length;
  calls.v3d_normalize = normalize;
  MT_Scene_UseCalls(&calls);
  const bool busy = state.range(1) != 0;
  ScenePath path;
  std::memset(&path, 0, sizeof path);
  path.count = 3;
  for (int i = 0; i < 10; ++i) {
    path.points[i][0] = static_cast<float>(i % 3) * 7.0f;
    path.points[i][2] = static_cast<float>(i) * 5.0f;
  }
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    SceneRes* r = MT_Scene_GetRes(MT_Scene_CreateResType08(static_cast<uint32_t>(i)));
    if (!busy) continue;
    const float target[3] = {100, 0, static_cast<float>(i)};
    const float angles[3] = {0, 270, 0};
    switch (i % 3) {
      case 0: MT_Scene_BeginResPathAnim(r, &path, 0.25f, 1); break;
      case 1: MT_Scene_BeginResTimedMoveById(r->resID, target, 1 << 30, 1 + i % 5); break;
      default: MT_Scene_BeginResRotate(r, angles, 1 << 30, i % 6); break;
    }
  }
  for (auto _ : state)
    for (SceneRes* r = MT_Scene_GetResListHead(kResPoint); r; r = scene_res_at(r->next)) MT_Scene_UpdateRes(r);
  state.SetItemsProcessed(state.iterations() * n);
  resrcMngDestroy(MT_Scene_GetResManager());
  qz_guest_ptr<SceneInfo>(kSceneRecord)->manager = 0;
  MT_Scene_UseCalls(nullptr);
}
BENCHMARK(BM_SceneUpdate)->Args({300, 1})->Args({300, 0});

}  // namespace
