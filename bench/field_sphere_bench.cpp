// The sphere collision of one field update: 28 controllers' steps, each as three sub-step spheres
// resolved through Q_FldFrame_HandleCollis (the clump's atomics, the engine's sphere query and the
// contact callbacks, the body walks and the resolution) against a 2,000-triangle field clump;
// beside a plain host loop that tests every triangle of the clump against the same 84 spheres.
// The counter x_peer is the resolution's time over the loop's.
// Without a collision tree on the geometry (tree:0) the engine's sphere query itself tests every
// triangle, with the same sphere/triangle test as the loop (80 % of the case's profile), and the
// resolution's contacts and body walks come on top: that case cannot be faster than the loop and
// shows what the resolution adds to it. With the tree the collision plug-in leaves on a geometry
// (tree:1) the query walks the tree and only tests the triangles near each sphere.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstring>
#include <random>
#include <vector>

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Scene/mt_scene.h"
#include "coll_tree_builder.h"
#include "fair_ratio.h"
#include "guest_runner.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/coroutine.h"
#include "platform/runtime/ee_float.h"
#include "sg/collision/coll.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg_reuse_arena.h"

namespace {

using namespace sgtest;

constexpr int kControllers = 28, kSubSteps = 3, kTriangles = 2000;
constexpr float kRadius = 35.0f;
constexpr uint32_t kCollGeometryTreeOffset = 96;  // where the collision plug-in keeps a geometry's tree

struct Bench {
  GuestAddress clump = 0, geometry = 0;
  GuestAddress tree = 0;  // the geometry's collision tree, put on it by the tree:1 case
  std::vector<float> centres;  // kControllers x 3
  std::vector<float> steps;    // kControllers x 3: a third of each step
};

GuestAddress arena(uint32_t n) { return qz_h2g(arena_alloc(n, 0)); }
int32_t no_random_floor() { return 0; }

Bench* ready() {
  static Bench* b = []() -> Bench* {
    if (!open_reusing_clump_engine(256)) return nullptr;
    qz_guest_write32(kCollGeometryPluginOffset, kCollGeometryTreeOffset);
    auto* r = new Bench;
    std::mt19937 g(145);
    // Wall-like triangles standing on a 1,200 x 1,200 floor plan.
    std::uniform_real_distribution<float> pos(-600, 600), off(-30, 30), height(0, 120);
    std::vector<float> v;
    for (int i = 0; i < kTriangles; ++i) {
      const float x = pos(g), z = pos(g), y = height(g);
      const float dx = off(g), dz = off(g);
      v.insert(v.end(), {x, y, z, x + dx, y, z + dz, x, y + 60, z});
    }
    const GuestAddress geo = arena(96 + 4);
    std::memset(qz_g2h(geo), 0, 100);
    auto* gm = qz_guest_ptr<SgpGeometry>(geo);
    gm->type = 8;
    gm->numTriangles = kTriangles;
    gm->numVertices = 3 * kTriangles;
    gm->numMorphTargets = 1;
    gm->triangles = arena(8 * kTriangles);
    for (int i = 0; i < kTriangles; ++i) {
      const auto k = static_cast<uint16_t>(3 * i);
      qz_guest_ptr<SgpTriangle>(gm->triangles)[i] = SgpTriangle{{k, uint16_t(k + 1), uint16_t(k + 2)}, 0};
    }
    const GuestAddress verts = arena(static_cast<uint32_t>(4 * v.size()));
    std::memcpy(qz_g2h(verts), v.data(), 4 * v.size());
    gm->morphTarget = arena(sizeof(SgpMorphTarget));
    *qz_guest_ptr<SgpMorphTarget>(gm->morphTarget) = SgpMorphTarget{geo, {}, verts, 0};
    r->geometry = geo;
    {
      std::vector<colltree::Tri> t(kTriangles);
      for (int i = 0; i < kTriangles; ++i) t[i] = {uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)};
      colltree::Options o;
      o.leafSize = 4;
      const colltree::Alloc alloc = [](uint32_t n) { return arena(n); };
      r->tree = colltree::write(colltree::build(v, t, o), kTriangles, true, alloc);
    }
    SgpClump* c = qzsg_SgpClumpCreate();
    auto* a = qz_guest_ptr<SgpAtomic>(arena(sizeof(SgpAtomic)));
    std::memset(a, 0, sizeof *a);
    a->type = 1;
    a->frame = qz_h2g(qzsg_SgFrameCreate());
    a->geometry = geo;
    qzsg_SgpClumpAddAtomic(c, a);
    r->clump = qz_h2g(c);
    // The field: its geometry record holds the clump; the distance cap and the wall limit.
    const GuestAddress record = arena(16);
    std::memset(qz_g2h(record), 0, 16);
    qz_guest_write32(record + kFldGeomClump, r->clump);
    fld_state()->worlds[0] = record;
    const float cap = FLT_MAX, wall = 0.5f;
    std::memcpy(qz_g2h(kFldDistanceCap), &cap, 4);
    std::memcpy(qz_g2h(kFldWallLimit), &wall, 4);
    // An empty scene (field 1, 1) with its resource manager's 22 list heads.
    const GuestAddress manager = arena(88), scene = arena(sizeof(SceneInfo));
    std::memset(qz_g2h(manager), 0, 88);
    std::memset(qz_g2h(scene), 0, sizeof(SceneInfo));
    qz_guest_ptr<SceneInfo>(scene)->major = 1;
    qz_guest_ptr<SceneInfo>(scene)->minor = 1;
    qz_guest_ptr<SceneInfo>(scene)->manager = manager;
    qz_guest_write32(kSceneInfoWord, scene);
    static FldUnitCalls calls = fld_unit_default_calls();
    calls.is_random_dungeon_floor = no_random_floor;
    Q_FldUnit_UseCalls(&calls);
    std::uniform_real_distribution<float> dir(-3, 3);
    for (int i = 0; i < kControllers; ++i) {
      r->centres.insert(r->centres.end(), {pos(g), kRadius, pos(g)});
      r->steps.insert(r->steps.end(), {dir(g), 0, dir(g)});
    }
    return r;
  }();
  return b;
}

using bench_guest::GuestRunner;

int64_t& sink() {
  static int64_t n = 0;
  return n;
}

// One update: every controller's three sub-steps, each from where the last left the sphere.
void resolve_update(int) {
  const Bench* b = ready();
  for (int i = 0; i < kControllers; ++i) {
    float c[3] = {b->centres[3 * i], b->centres[3 * i + 1], b->centres[3 * i + 2]};
    for (int s = 0; s < kSubSteps; ++s) {
      float move[3] = {b->steps[3 * i], b->steps[3 * i + 1], b->steps[3 * i + 2]};
      sink() += Q_FldFrame_HandleCollis(c, move, kRadius, 0x401);
      for (int k = 0; k < 3; ++k) c[k] += move[k];
    }
  }
}

// The same spheres (the sub-steps unresolved), every triangle tested.
void brute_update(int) {
  const Bench* b = ready();
  const auto* gm = qz_guest_ptr<SgpGeometry>(b->geometry);
  const auto* tris = qz_guest_ptr<SgpTriangle>(gm->triangles);
  const float* vs = qz_guest_ptr<float>(qz_guest_ptr<SgpMorphTarget>(gm->morphTarget)->verts);
  for (int i = 0; i < kControllers; ++i) {
    float sphere[4] = {b->centres[3 * i], b->centres[3 * i + 1], b->centres[3 * i + 2], kRadius};
    for (int s = 0; s < kSubSteps; ++s) {
      for (int k = 0; k < 3; ++k) sphere[k] += b->steps[3 * i + k];
      float n[3], d;
      for (int t = 0; t < gm->numTriangles; ++t)
        sink() += func_004bae00(sphere, vs + 3 * tris[t].vertIndex[0], vs + 3 * tris[t].vertIndex[1],
                                vs + 3 * tris[t].vertIndex[2], n, &d);
    }
  }
}

void BM_EveryTriangleAgainstTheSubStepSpheres(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("no engine");
  fair_ratio::Timer timer;
  for (auto _ : state) GuestRunner::get().run(brute_update, 0);
  fair_ratio::peer(state, timer, "update");
}
void BM_TwentyEightControllersResolveOneStep(benchmark::State& state) {
  Bench* b = ready();
  if (!b) return state.SkipWithError("no engine");
  qz_guest_write32(b->geometry + kCollGeometryTreeOffset, state.range(0) ? b->tree : 0);
  fair_ratio::Timer timer;
  for (auto _ : state) GuestRunner::get().run(resolve_update, 0);
  fair_ratio::against(state, timer, "update");
  qz_guest_write32(b->geometry + kCollGeometryTreeOffset, 0);
}
BENCHMARK(BM_EveryTriangleAgainstTheSubStepSpheres);
BENCHMARK(BM_TwentyEightControllersResolveOneStep)->ArgName("tree")->Arg(0)->Arg(1);

}  // namespace
