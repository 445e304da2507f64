// One frame of the living models' scene draw: the character task and the translucent NPC task
// over 32 characters and 64 NPCs (half of them translucent), both lists sorted by camera
// distance, with the model draws and the camera updates as counting doubles; beside a plain host
// loop that sorts the same models by distance and makes the same draws. The counter x_peer is
// the tasks' time over the loop's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sceneDraw.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Scene/mt_scene.h"
#include "fair_ratio.h"
#include "guest_runner.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg_reuse_arena.h"

namespace {

using namespace sgtest;

constexpr int kChars = 32, kNpcs = 64;

int64_t& sink() {
  static int64_t n = 0;
  return n;
}

GuestAddress zeroed(uint32_t n) {
  void* p = arena_alloc(n, 0);
  std::memset(p, 0, n);
  return qz_h2g(p);
}

struct Bench {
  std::vector<MdlModel*> models;  // characters, then NPCs
};

// Built once, on the first call, and kept for the life of the process. A failed engine start is
// remembered as null too, so later calls do not try again.
Bench* ready() {
  static Bench* b = []() -> Bench* {
    if (!open_reusing_clump_engine(256)) return nullptr;
    auto* r = new Bench;
    const GuestAddress scene = zeroed(sizeof(SceneInfo));
    qz_guest_ptr<SceneInfo>(scene)->major = 10;
    qz_guest_ptr<SceneInfo>(scene)->manager = qz_h2g(resrcMngCreate());
    qz_guest_write32(scene + kSceneSortCharsOffset, 1);
    qz_guest_write32(scene + kSceneSortNpcsOffset, 1);
    qz_guest_write32(kSceneInfoWord, scene);
    const GuestAddress camera = zeroed(sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(camera)->frame = qz_h2g(qzsg_SgFrameCreate());
    qz_guest_write32(kwln::kMainCamera, camera);
    // The fixed seed gives the same positions in every run, so the sorting work does not vary.
    std::mt19937 g(130);
    std::uniform_real_distribution<float> pos(-800, 800);
    for (int i = 0; i < kChars + kNpcs; ++i) {
      const bool character = i < kChars;
      const uint32_t index = character ? i : i - kChars;
      // The id holds the type in its high bits and the index in its low bits; NPC indexes start
      // again at 0.
      SceneRes* res = resrcMngCreateRes(MT_Scene_GetResManager(),
                                        uint32_t(character ? kResModelChar : kResModelNpc) << kSceneResTypeShift | index);
      res->flags = kSceneResVisible;
      auto* m = qz_guest_ptr<MdlModel>(zeroed(sizeof(MdlModel)));
      m->matrix.pos = {pos(g), 0.0f, pos(g)};
      // Characters and even NPCs are opaque at 255, odd NPCs get 128, which makes 32 translucent
      // models.
      m->colour[3] = (character || index % 2 == 0) ? 255 : 128;
      res_word(res, scene_res::kModelCharNpc) = qz_h2g(m);
      r->models.push_back(m);
    }
    SceneDrawCalls& c = scene_draw_calls();
    // Each camera call counts 1 and each draw adds the model's alpha, the same sums plain_frame
    // makes by hand. camera_begin always returns 1.
    c.camera_begin = [](void*) -> int32_t { return ++sink(), 1; };
    c.camera_end = [](void*) { ++sink(); };
    c.model_draw = [](void* m) { sink() += static_cast<MdlModel*>(m)->colour[3]; };
    return r;
  }();
  return b;
}

using bench_guest::GuestRunner;

void tasks_frame(int) {
  Q_SceneDraw_UpdateDrwChrMdlTask(nullptr);
  Q_SceneDraw_UpdateDrwTrnsNpcSrtTask(nullptr);
}

// Measured from the origin; no camera position is subtracted.
float distance(const MdlModel* m) {
  const SgV3d& p = m->matrix.pos;
  return qzpc_ee_sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}
// Adds the same kind of counts in plain code: 32 * 257 for characters, 32 * 255 + 2 for opaque
// NPCs and 32 * 130 for translucent ones, 20546 a frame. The vectors are copied and sorted afresh
// each time, so no frame profits from the order left by the last.
void plain_frame(int) {
  const Bench* b = ready();
  std::vector<MdlModel*> chars(b->models.begin(), b->models.begin() + kChars), trans;
  // Farthest first. The comparison is strict, as std::sort requires, and works out both distances
  // each time.
  auto farther = [](const MdlModel* x, const MdlModel* y) { return distance(x) > distance(y); };
  std::sort(chars.begin(), chars.end(), farther);
  // Each sorted model has its own camera begin and end, the increments on either side of its draw.
  for (MdlModel* m : chars) ++sink(), sink() += m->colour[3], ++sink();
  // Opaque NPCs share a single begin and end and are drawn in list order, while translucent ones
  // are set aside for sorting.
  ++sink();
  for (int i = kChars; i < kChars + kNpcs; ++i) {
    MdlModel* m = b->models[i];
    if (m->colour[3] == 255) sink() += m->colour[3];
    else trans.push_back(m);
  }
  ++sink();
  std::sort(trans.begin(), trans.end(), farther);
  for (MdlModel* m : trans) ++sink(), sink() += m->colour[3], ++sink();
}

void BM_PlainLoopDrawsTheSameModels(benchmark::State& state) {
  // This first call to ready does the building before the timer exists, so setup stays out of the
  // figure.
  if (!ready()) return state.SkipWithError("no engine");
  fair_ratio::Timer timer;
  for (auto _ : state) GuestRunner::get().run(plain_frame, 0);
  fair_ratio::peer(state, timer, "frame");
}
void BM_SceneDrawTasksOneFrame(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("no engine");
  fair_ratio::Timer timer;
  for (auto _ : state) GuestRunner::get().run(tasks_frame, 0);
  fair_ratio::against(state, timer, "frame");
}
// The plain loop is registered first, so its peer time for "frame" is taken before the tasks are
// set against it.
BENCHMARK(BM_PlainLoopDrawsTheSameModels);
BENCHMARK(BM_SceneDrawTasksOneFrame);

}  // namespace
