// Drawing a 200-object synthetic 2D scene from its root (8 nested scenes of 23 shapes each under
// a root that also holds 8 shapes; every scene re-sorted by depth, colours combined per scene,
// matrices through the transformation stack, shapes rendering through a spy callback) against the
// same 200 shapes drawn flat in one loop without sorting or colour work: each pushes its matrix,
// renders through the spy and pops.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_math.h"
#include "sg_test_arena.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "sg_2d_draw_bench: set-up failed at line %d\n", line);
  std::abort();
}

constexpr int32_t kMatrixAt = 0xA00;
constexpr int kScenes = 8, kShapesPerScene = 23, kRootShapes = 8;

int renders = 0;
void* spy_render(void* atomic) {
  ++renders;
  return atomic;
}

struct Scene {
  GuestAddress root = 0;
  std::vector<GuestAddress> scenes, shapes;  // shapes in place, after the build
};

// A scene of the given children (records of the free list), compacted into place.
GuestAddress make_scene(const std::vector<GuestAddress>& children) {
  const GuestAddress s = func_004adca0();
  func_004adcc0(s, kSgt2dScene);
  SgSList* refs = qzsg__sgSListCreate(4, 0x30190);
  for (GuestAddress c : children) qz_guest_write32(qz_h2g(qzsg__sgSListGetNewEntry(refs, 0x30190)), c);
  Sgt2dObject* o = t2d_object(s);
  o->scene.children = qz_h2g(refs);
  o->scene.childCount = int32_t(children.size());
  o->flags |= kSgt2dChildRefs;
  func_004ae790(s);
  return s;
}

GuestAddress make_shape(GuestAddress atomic, int32_t depth, float x) {
  const GuestAddress s = func_004adca0();
  func_004adcc0(s, kSgt2dShape);
  func_004ae0c0(s, x, 1.0f);
  FUN_004ae1d0(s, depth);
  t2d_object(s)->shape.atomic = atomic;
  return s;
}

Scene& scene() {
  static Scene s = [] {
    Scene k;
    if (qz_guest_init() != 0) fail(__LINE__);
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    if (!qzsg__sgMatrixOpen(qz_g2h(kSgEngineGlobals), kMatrixAt, 24)) fail(__LINE__);
    qz_guest_write32(kObjectEntriesPerBlockWord, 64);
    qz_guest_write32(kObjectPreallocBlocksWord, 4);
    func_004aa6c0();
    if (!func_004adb80()) fail(__LINE__);
    // One atomic without frame or geometry shared by every shape: the draw renders it only.
    auto* atomic = static_cast<SgpAtomic*>(sgtest::arena_alloc(sizeof(SgpAtomic), 0));
    std::memset(atomic, 0, sizeof *atomic);
    atomic->renderCallBack = sgtest::fn(&spy_render, "pp");
    const GuestAddress a = qz_h2g(atomic);
    std::vector<GuestAddress> top;
    for (int i = 0; i < kScenes; ++i) {
      std::vector<GuestAddress> shapes;
      for (int j = 0; j < kShapesPerScene; ++j) shapes.push_back(make_shape(a, (j * 7) % kShapesPerScene, float(j)));
      const GuestAddress sc = make_scene(shapes);
      FUN_004ae1d0(sc, kScenes - i);
      top.push_back(sc);
    }
    for (int j = 0; j < kRootShapes; ++j) top.push_back(make_shape(a, j, float(j)));
    k.root = make_scene(top);
    // In place now: collect the scenes and every shape.
    const Sgt2dObject* r = t2d_object(k.root);
    for (int32_t i = 0; i < t2d_order_count(r); ++i) {
      const GuestAddress c = t2d_order_child(r, i);
      if (t2d_object(c)->kind == kSgt2dScene) {
        k.scenes.push_back(c);
        for (int32_t j = 0; j < t2d_order_count(t2d_object(c)); ++j) k.shapes.push_back(t2d_order_child(t2d_object(c), j));
      } else {
        k.shapes.push_back(c);
      }
    }
    if (k.shapes.size() + k.scenes.size() != 200) fail(__LINE__);
    for (int c = 0; c < 4; ++c) {
      qz_guest_write32(kRootColourMult + 4 * c, 0x3F800000);
      qz_guest_write32(kRootColourOffset + 4 * c, 0);
    }
    return k;
  }();
  return s;
}

void BM_DrawTheShapesFlat_floor(benchmark::State& state) {
  Scene& s = scene();
  QzpcEeFloatModeScope mode;
  auto* atomic = qz_guest_ptr<SgpAtomic>(t2d_object(s.shapes[0])->shape.atomic);
  auto render = qz_fn_call_target<void*(void*)>(atomic->renderCallBack, qz_fn_sig_parse("pp"));
  renders = 0;
  fair_ratio::Timer timer;
  for (auto _ : state)
    for (GuestAddress shape : s.shapes) {
      const bool pushed = t2d_push_object(shape);
      render(atomic);
      if (pushed) func_004aad50();
    }
  fair_ratio::peer(state, timer, "scene");
  benchmark::DoNotOptimize(renders);
}
BENCHMARK(BM_DrawTheShapesFlat_floor);

void BM_DrawTheSceneFromItsRoot(benchmark::State& state) {
  Scene& s = scene();
  QzpcEeFloatModeScope mode;
  renders = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    FUN_004aef50(s.root);
    for (GuestAddress sc : s.scenes) FUN_004aef50(sc);
    func_004ae940(s.root);
  }
  fair_ratio::against_floor(state, timer, "scene");
  if (renders != int(state.iterations()) * int(s.shapes.size())) {
    std::fprintf(stderr, "renders %d of %d x %d\n", renders, int(state.iterations()), int(s.shapes.size()));
    state.SkipWithError("a shape was not drawn");
  }
}
BENCHMARK(BM_DrawTheSceneFromItsRoot);

}  // namespace
