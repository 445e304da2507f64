// The volume queries against the exhaustive triangle tests over the same triangles in one run:
// the world sphere and box queries over a 20,000-triangle world with collision trees against
// running the sphere/triangle or box/triangle test on every triangle of the world, and the atomic
// tree walk over a 4,000-triangle geometry against the sphere test on each of its triangles. Each
// query's counter x_peer is its time over its brute force's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "coll_tree_builder.h"
#include "fair_ratio.h"
#include "guest_runner.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/coroutine.h"
#include "platform/runtime/ee_float.h"
#include "sg/collision/coll.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr int kQueries = 256;
// Byte offset of the tree's address within the geometry. It sizes the geometry's allocation, is
// written to the guest word for the plug-in offset and places the pointer itself, so the three
// uses must agree.
constexpr uint32_t kGeometryTreeOffset = 96;

// Everything the cases share, built once by ready(). Entry k of `spheres` and `boxes` has the same
// centre, and `modelSpheres` belongs to the single geometry rather than the world.
struct Bench {
  colltree::World world;
  GuestAddress geometry = 0;
  std::vector<CollQuery*> spheres, boxes, modelSpheres;
  GuestAddress worldCallback = 0, atomicCallback = 0;
};
// One running total for the callbacks and the brute-force loops. Counting gives each triangle test
// a visible effect, so the compiler can't drop the work.
int64_t& hits() {
  static int64_t n = 0;
  return n;
}
void* count_world(void*, void*, void* hit, float, void*) {
  ++hits();
  return hit;
}
void* count_atomic(void*, void* hit, void*, float) {
  ++hits();
  return hit;
}

// Allocates from the test arena and returns a guest address, the form in which engine structures
// hold their pointers.
GuestAddress arena(uint32_t n) { return qz_h2g(arena_alloc(n, 0)); }

// Appends n separate small triangles that share no vertices. Centres lie within the extent in x
// and y but a tenth of it in z, which makes a flat slab, and each corner is up to 3 units from its
// centre on each axis. Indices are 16-bit, so one soup holds at most 21,845 triangles; 20,000 use
// 60,000 vertices.
void soup(std::mt19937& g, int n, float extent, std::vector<float>& v, std::vector<colltree::Tri>& t) {
  std::uniform_real_distribution<float> pos(-extent, extent), off(-3, 3);
  for (int i = 0; i < n; ++i) {
    const float c[3] = {pos(g), pos(g), pos(g) * 0.1f};
    const uint16_t base = static_cast<uint16_t>(v.size() / 3);
    for (int k = 0; k < 3; ++k) v.insert(v.end(), {c[0] + off(g), c[1] + off(g), c[2] + off(g)});
    t.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
  }
}

// Builds a query in guest memory, since the engine is handed its address. `n` counts 4-byte words:
// 4 for a sphere (centre, then radius) and 6 for a box. The rest of the record is zero.
CollQuery* query(const float* words, int n, int32_t type) {
  auto* q = qz_guest_ptr<CollQuery>(arena(sizeof(CollQuery)));
  std::memset(q, 0, sizeof *q);
  std::memcpy(q->words, words, 4u * n);
  q->type = type;
  return q;
}

// The first call builds the scene and later calls return the same pointer. If guest memory can't
// be set up the result stays null, which the run functions check before they start a timer. The
// fixed seed repeats the same scene and queries, but they all draw from one generator, so an added
// or removed draw changes everything after it.
Bench* ready() {
  static Bench* b = []() -> Bench* {
    if (qz_guest_init() != 0) return nullptr;
    qzpc_apply_patches();
    open_engine_base(false);
    qz_guest_write32(kCollSectorPluginOffset, 136);
    qz_guest_write32(kCollGeometryPluginOffset, kGeometryTreeOffset);
    auto* r = new Bench;
    std::mt19937 g(20000);
    const colltree::Alloc alloc = [](uint32_t n) { return arena(n); };
    {
      std::vector<float> v;
      std::vector<colltree::Tri> t;
      soup(g, 20000, 200, v, t);
      colltree::WorldSpec s;
      s.sectorDepth = 6;
      s.tree.leafSize = 4;
      r->world = colltree::write_world(v, t, s, alloc);
    }
    {
      // A geometry with its tree at the geometry offset, as the collision plug-in leaves it.
      std::vector<float> v;
      std::vector<colltree::Tri> t;
      soup(g, 4000, 40, v, t);
      colltree::Options o;
      o.leafSize = 4;
      const colltree::Built built = colltree::build(v, t, o);
      const GuestAddress tree = colltree::write(built, static_cast<uint32_t>(t.size()), true, alloc);
      const GuestAddress geo = arena(kGeometryTreeOffset + 4);
      std::memset(qz_g2h(geo), 0, kGeometryTreeOffset + 4);
      auto* gm = qz_guest_ptr<SgpGeometry>(geo);
      gm->type = 8;
      gm->numTriangles = static_cast<int32_t>(t.size());
      gm->numVertices = static_cast<int32_t>(v.size() / 3);
      gm->numMorphTargets = 1;
      gm->triangles = arena(static_cast<uint32_t>(8 * t.size()));
      // Triangles keep the order of `t`, the list from which the tree was built.
      for (size_t i = 0; i < t.size(); ++i)
        qz_guest_ptr<SgpTriangle>(gm->triangles)[i] = SgpTriangle{{t[i][0], t[i][1], t[i][2]}, 0};
      const GuestAddress verts = arena(static_cast<uint32_t>(4 * v.size()));
      std::memcpy(qz_g2h(verts), v.data(), 4 * v.size());
      gm->morphTarget = arena(sizeof(SgpMorphTarget));
      *qz_guest_ptr<SgpMorphTarget>(gm->morphTarget) = SgpMorphTarget{geo, {}, verts, 0};
      qz_guest_write32(geo + kGeometryTreeOffset, tree);
      r->geometry = geo;
    }
    // The ranges follow the slabs. World triangles have centres within 200 in x and y and 20 in z,
    // and the geometry's within 40 and 4, hence the 0.2 on z for the model spheres.
    std::uniform_real_distribution<float> pos(-200, 200), z(-20, 20), rad(1, 12), mpos(-40, 40);
    for (int k = 0; k < kQueries; ++k) {
      const float s[4] = {pos(g), pos(g), z(g), rad(g)};
      r->spheres.push_back(query(s, 4, kCollSphere));
      const float h = rad(g);
      // The upper corner comes first, as brute_box reads these words directly as an SgBBox. A
      // centre of (10, 0, 0) with h = 2 gives 12, 2, 2, 8, -2, -2.
      const float box[6] = {s[0] + h, s[1] + h, s[2] + h, s[0] - h, s[1] - h, s[2] - h};
      r->boxes.push_back(query(box, 6, kCollBox));
      const float m[4] = {mpos(g), mpos(g), z(g) * 0.2f, rad(g) * 0.5f};
      r->modelSpheres.push_back(query(m, 4, kCollSphere));
    }
    // The signature has the result first and then one letter per parameter, with x for the float.
    // It must change together with the callback's own parameters.
    r->worldCallback = qz_fn_h2g_sig(reinterpret_cast<const void*>(&count_world), "ppppxp");
    r->atomicCallback = qz_fn_h2g_sig(reinterpret_cast<const void*>(&count_atomic), "ppppx");
    return r;
  }();
  return b;
}

using bench_guest::GuestRunner;

// Every triangle of every leaf sector of the world through `test`.
template <class Test>
void each_world_triangle(Test&& test) {
  // Vertex indices are relative to their own sector, so the vertex base is fetched again for each
  // leaf; a vertex is three consecutive floats.
  for (const auto& leaf : ready()->world.leaves) {
    const auto* sec = qz_guest_ptr<SgpWorldSector>(leaf.sector);
    const auto* tris = qz_guest_ptr<SgpWorldTriangle>(sec->triangles);
    const float* vs = qz_guest_ptr<float>(sec->vertices);
    for (int i = 0; i < sec->numTriangles; ++i)
      if (test(vs + 3 * tris[i].vertex[0], vs + 3 * tris[i].vertex[1], vs + 3 * tris[i].vertex[2])) ++hits();
  }
}

// The test also writes a normal and a distance, which are discarded here; only its yes or no is
// counted.
void brute_sphere(int k) {
  const float* s = reinterpret_cast<const float*>(ready()->spheres[k]->words);
  float n[3], d;
  each_world_triangle([&](const float* p, const float* q, const float* r) { return func_004bae00(s, p, q, r, n, &d); });
}
// Spheres and boxes go through the same world call, and only the query's type and words tell them
// apart.
void world_sphere(int k) {
  Bench* b = ready();
  func_00464020(b->world.world, b->spheres[k], b->worldCallback, 0);
}
void brute_box(int k) {
  const auto* box = reinterpret_cast<const SgBBox*>(ready()->boxes[k]->words);
  each_world_triangle([&](const float* p, const float* q, const float* r) { return func_004bb5d0(box, p, q, r); });
}
void world_box(int k) {
  Bench* b = ready();
  func_00464020(b->world.world, b->boxes[k], b->worldCallback, 0);
}
// Reads the same triangle and vertex arrays that the geometry handed to atomic_walk points to, so
// both cases work on identical data.
void brute_atomic(int k) {
  Bench* b = ready();
  const float* s = reinterpret_cast<const float*>(b->modelSpheres[k]->words);
  const auto* geo = qz_guest_ptr<SgpGeometry>(b->geometry);
  const auto* tris = qz_guest_ptr<SgpTriangle>(geo->triangles);
  const float* vs = qz_guest_ptr<float>(qz_guest_ptr<SgpMorphTarget>(geo->morphTarget)->verts);
  float n[3], d;
  for (int i = 0; i < geo->numTriangles; ++i)
    if (func_004bae00(s, vs + 3 * tris[i].vertIndex[0], vs + 3 * tris[i].vertIndex[1], vs + 3 * tris[i].vertIndex[2], n,
                      &d))
      ++hits();
}
void atomic_walk(int k) {
  Bench* b = ready();
  // The sphere is passed twice: its words as a host pointer and the whole query as a guest
  // address.
  func_00462bb0(qz_guest_ptr<SgpGeometry>(b->geometry), reinterpret_cast<const float*>(b->modelSpheres[k]->words),
                qz_h2g(b->modelSpheres[k]), b->atomicCallback, 0);
}

// ready() runs before the timer, so building the scene is not measured. Iterations cycle through
// the queries from 0, so 300 iterations run queries 0 to 43 twice and the others once.
void run_peer(benchmark::State& state, void (*job)(int), const char* key) {
  if (!ready()) return state.SkipWithError("no engine");
  int k = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) GuestRunner::get().run(job, k++ % kQueries);
  fair_ratio::peer(state, timer, key);
}
// Same loop and query order as run_peer, but the time is reported against the peer recorded under
// the same key.
void run_case(benchmark::State& state, void (*job)(int), const char* key) {
  if (!ready()) return state.SkipWithError("no engine");
  int k = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) GuestRunner::get().run(job, k++ % kQueries);
  fair_ratio::against(state, timer, key);
}

void BM_BruteForceSphere(benchmark::State& s) { run_peer(s, brute_sphere, "sphere"); }
void BM_WorldSphereQuery(benchmark::State& s) { run_case(s, world_sphere, "sphere"); }
void BM_BruteForceBox(benchmark::State& s) { run_peer(s, brute_box, "box"); }
void BM_WorldBoxQuery(benchmark::State& s) { run_case(s, world_box, "box"); }
void BM_BruteForceAtomicSphere(benchmark::State& s) { run_peer(s, brute_atomic, "atomic"); }
void BM_AtomicTreeWalk(benchmark::State& s) { run_case(s, atomic_walk, "atomic"); }
// Benchmarks run in registration order by default, so each brute force stands before the query
// that is compared with it.
BENCHMARK(BM_BruteForceSphere);
BENCHMARK(BM_WorldSphereQuery);
BENCHMARK(BM_BruteForceBox);
BENCHMARK(BM_WorldBoxQuery);
BENCHMARK(BM_BruteForceAtomicSphere);
BENCHMARK(BM_AtomicTreeWalk);

}  // namespace
