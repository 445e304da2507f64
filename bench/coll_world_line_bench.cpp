// The world line query over a 20,000-triangle world with collision trees against testing every
// triangle of the world with the same line/triangle test, over the same segments in one run; the
// query's counter x_peer is its time over the brute force's.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "coll_tree_builder.h"
#include "fair_ratio.h"
#include "guest_runner.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/coroutine.h"
#include "platform/runtime/ee_float.h"
#include "sg/collision/coll.h"
#include "sg/collision/coll_line.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr int kSegments = 256;

// State shared by both cases: the world, the segments as guest queries, and the guest address of
// count_hit.
struct Bench {
  colltree::World world;
  std::vector<CollQuery*> queries;
  GuestAddress callback = 0;
};
// Shared by the callback and the brute-force loop, and never reset.
int64_t& hits() {
  static int64_t n = 0;
  return n;
}
void* count_hit(void*, void*, void* hit, float, void*) {
  ++hits();
  return hit;
}

// Builds the world and segments on the first call and keeps them for the whole run. A failed guest
// start leaves null, and both cases then skip. Triangles and segments come from one seeded
// generator, so the order of the draws decides the scene.
Bench* ready() {
  static Bench* b = [] () -> Bench* {
    if (qz_guest_init() != 0) return nullptr;
    qzpc_apply_patches();
    open_engine_base(false);
    qz_guest_write32(kCollSectorPluginOffset, 136);
    auto* r = new Bench;
    std::mt19937 g(20000);
    std::uniform_real_distribution<float> pos(-200, 200), off(-3, 3);
    std::vector<float> v;
    std::vector<colltree::Tri> t;
    for (int i = 0; i < 20000; ++i) {
      const float c[3] = {pos(g), pos(g), pos(g) * 0.1f};
      const uint16_t base = static_cast<uint16_t>(v.size() / 3);  // 60,000 vertices fit the 16-bit indices
      for (int k = 0; k < 3; ++k) v.insert(v.end(), {c[0] + off(g), c[1] + off(g), c[2] + off(g)});
      t.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    }
    colltree::WorldSpec s;
    s.sectorDepth = 6;
    s.tree.leafSize = 4;
    const colltree::Alloc alloc = [](uint32_t n) { return qz_h2g(arena_alloc(n, 0)); };
    r->world = colltree::write_world(v, t, s, alloc);
    for (int k = 0; k < kSegments; ++k) {
      auto* q = qz_guest_ptr<CollQuery>(qz_h2g(arena_alloc(sizeof(CollQuery), 0)));
      // Start point, then end point. Triangle corners stay within 23 of zero in z (200 * 0.1 + 3),
      // so a segment from 40 to -40 starts above the whole layer and ends below it.
      const float line[6] = {pos(g), pos(g), 40, pos(g), pos(g), -40};
      std::memcpy(q->words, line, 24);
      q->type = kCollLine;
      r->queries.push_back(q);
    }
    // The result comes first and then one letter per parameter, x being the float, so this text
    // has to match count_hit.
    r->callback = qz_fn_h2g_sig(reinterpret_cast<const void*>(&count_hit), "ppppxp");
    return r;
  }();
  return b;
}

using bench_guest::GuestRunner;

void query_job(int k) {
  Bench* b = ready();
  func_00464020(b->world.world, b->queries[k], b->callback, 0);
}
void brute_job(int k) {
  Bench* b = ready();
  const float* w = reinterpret_cast<const float*>(b->queries[k]->words);
  // Prepared once per segment and reused for all the triangles, which keeps the setup out of the
  // inner loop.
  const coll::Line line = coll::make_line(w, w + 3);
  for (const auto& leaf : b->world.leaves) {
    const auto* sec = qz_guest_ptr<SgpWorldSector>(leaf.sector);
    const auto* tris = qz_guest_ptr<SgpWorldTriangle>(sec->triangles);
    const float* vs = qz_guest_ptr<float>(sec->vertices);
    for (int i = 0; i < sec->numTriangles; ++i) {
      // The test needs somewhere to write its distance; only the hit itself is counted.
      float d;
      if (coll::line_triangle(line, vs + 3 * tris[i].vertex[0], vs + 3 * tris[i].vertex[1], vs + 3 * tris[i].vertex[2],
                              &d))
        ++hits();
    }
  }
}

// Registered ahead of the query so that its time under "line" is there to compare with. Each
// iteration tests one segment against the whole world.
void BM_BruteForceLine(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("no engine");
  int k = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) GuestRunner::get().run(brute_job, k++ % kSegments);
  fair_ratio::peer(state, timer, "line");
  // The running total over all calls so far, including the shorter runs the library makes to
  // choose an iteration count, so it is not a count per segment.
  state.counters["hits"] = static_cast<double>(hits());
}
BENCHMARK(BM_BruteForceLine);

void BM_WorldLineQuery(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("no engine");
  int k = 0;
  fair_ratio::Timer timer;
  // Takes the segments in the same order as the brute force, starting again from 0 after 255.
  for (auto _ : state) GuestRunner::get().run(query_job, k++ % kSegments);
  fair_ratio::against(state, timer, "line");
}
BENCHMARK(BM_WorldLineQuery);

}  // namespace
