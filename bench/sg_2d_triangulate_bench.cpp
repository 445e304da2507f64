// Triangulating 1,000 random 64-corner polygons with the toolkit's triangulator (an explicit work
// stack) against the same algorithm written recursively over the triangulator's own steps (build,
// classes, split, destroy), on the same polygons, in the same run; both outputs are compared
// once before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/sg_float.h"
#include "sg_test_arena.h"

namespace {

constexpr int kPolygons = 1000, kCorners = 64;

// Engine memory that reuses freed blocks by size (the test arena never does, and the runs here
// take and give back the same blocks over and over).
struct Reusing {
  static std::map<uint32_t, std::vector<GuestAddress>>& spare() {
    static std::map<uint32_t, std::vector<GuestAddress>> m;
    return m;
  }
  static GuestAddress& top() {
    static GuestAddress t = sgtest::kArenaBase;
    return t;
  }
  static void* alloc(uint32_t size, uint32_t) {
    const uint32_t rounded = (size + 15) & ~15u;
    auto& free = spare()[rounded];
    GuestAddress b;
    if (!free.empty()) {
      b = free.back();
      free.pop_back();
    } else {
      if (top() + 16 + rounded > sgtest::kArenaEnd) return nullptr;
      b = top() + 16;
      top() += 16 + rounded;
      qz_guest_write32(b - 16, rounded);
    }
    return qz_g2h(b);
  }
  static void release(void* p) {
    if (p) spare()[qz_guest_read32(qz_h2g(p) - 16)].push_back(qz_h2g(p));
  }
  static void* resize(void* p, uint32_t size, uint32_t hint) {
    void* q = alloc(size, hint);
    if (q && p) {
      const uint32_t old = qz_guest_read32(qz_h2g(p) - 16);
      std::memcpy(q, p, std::min(old, size));
      release(p);
    }
    return q;
  }
  static void* zeroed(uint32_t n, uint32_t size, uint32_t hint) {
    void* p = alloc(n * size, hint);
    if (p) std::memset(p, 0, n * size);
    return p;
  }
};

struct Setup {
  std::vector<GuestAddress> subpaths;  // packed records, the first point repeated at the end
  GuestAddress count = 0, buffer = 0;
};

// The same algorithm, recursive, over the triangulator's steps.
struct Recursive {
  static Sgt2dTriVertex* at(GuestAddress n) { return qz_guest_ptr<Sgt2dTriVertex>(n); }
  static void emit(Sgt2dTriPolygon* p, int32_t i) {
    auto* out = qz_guest_ptr<Sgt2dTriOutput>(p->output);
    qz_guest_write32(out->indices + 4 * out->indexCount++, uint32_t(i));
  }
  static void triangulate(GuestAddress P) {
    Sgt2dTriPolygon* p = qz_guest_ptr<Sgt2dTriPolygon>(P);
    const GuestAddress head = p->ring;
    if (p->vertexCount == 3) {
      emit(p, at(head)->index);
      emit(p, at(at(head)->next)->index);
      emit(p, at(at(at(head)->next)->next)->index);
      return;
    }
    if (!head) return;
    GuestAddress prev = head, cur = at(head)->next, next = at(cur)->next;
    for (;;) {
      if (func_004b0430(p, at(next)->index, at(prev), at(cur)) == kSideLeft) break;
      if (cur == head) return;
      prev = cur;
      cur = next;
      next = at(next)->next;
    }
    p->ring = prev;
    const auto* v = qz_guest_ptr<float>(p->vertices);
    const int32_t k = at(prev)->index, n = at(next)->index;
    float best = 0.0f;
    GuestAddress bestNode = 0;
    for (GuestAddress o = at(next)->next; o != prev; o = at(o)->next) {
      const int32_t oi = at(o)->index;
      if (func_004b0560(p, oi, at(prev), at(cur), n) != kTriInside) continue;
      SgV2d u;
      const SgV2d chord{sgf::sub(v[2 * k + 1], v[2 * n + 1]), sgf::sub(v[2 * n], v[2 * k])};
      qzsg_SgV2dNormalize(&u, &chord);
      const float d = sgf::add(u.x * sgf::sub(v[2 * n], v[2 * oi]), u.y * sgf::sub(v[2 * n + 1], v[2 * oi + 1]));
      if (d > best) best = d, bestNode = o;
    }
    const GuestAddress Q = bestNode ? func_004b08c0(P, cur, bestNode) : func_004b08c0(P, prev, next);
    if (!Q) std::abort();
    triangulate(Q);
    triangulate(P);
    qz_guest_ptr<Sgt2dTriPolygon>(Q)->vertices = 0;
    func_004b0360(Q);
  }
  static uint32_t run(GuestAddress subpath, GuestAddress buffer) {
    const GuestAddress P = func_004b0df0(qz_g2h(subpath));
    constexpr GuestAddress kOutput = kToolkit2dState + offsetof(Toolkit2dState, triOutput);
    *qz_guest_ptr<Sgt2dTriOutput>(kOutput) = Sgt2dTriOutput{0, buffer};
    qz_guest_ptr<Sgt2dTriPolygon>(P)->output = kOutput;
    triangulate(P);
    func_004b0360(P);
    return qz_guest_ptr<Sgt2dTriOutput>(kOutput)->indexCount / 3;
  }
};

Setup& setup() {
  static Setup s = [] {
    Setup k;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(false);
    using sgtest::fn;
    qz_guest_write32(kSgMallocWord, fn(&Reusing::alloc, "pii"));
    qz_guest_write32(kSgFreeWord, fn(&Reusing::release, "vp"));
    qz_guest_write32(kSgReallocWord, fn(&Reusing::resize, "ppii"));
    qz_guest_write32(kSgCallocWord, fn(&Reusing::zeroed, "piii"));
    for (GuestAddress w : {kTriVertexEntriesPerBlockWord, kTriPolygonEntriesPerBlockWord}) qz_guest_write32(w, 256);
    for (GuestAddress w : {kTriVertexPreallocBlocksWord, kTriPolygonPreallocBlocksWord}) qz_guest_write32(w, 1);
    func_004b1090();
    // Star-shaped polygons: corners at increasing angles, no gap of half a turn.
    std::mt19937 rng(64);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI), radius(10, 300);
    for (int i = 0; i < kPolygons; ++i) {
      std::vector<double> a(kCorners);
      for (bool ok = false; !ok;) {
        for (double& x : a) x = angle(rng);
        std::sort(a.begin(), a.end());
        ok = a.front() + 2 * M_PI - a.back() < 0.9 * M_PI;
        for (int j = 1; j < kCorners; ++j) ok = ok && a[j] - a[j - 1] < 0.9 * M_PI;
      }
      const GuestAddress r = qz_h2g(Reusing::alloc(sizeof(Path2d), 0));
      const GuestAddress nodes = qz_h2g(Reusing::alloc((kCorners + 1) * sizeof(PathNode2d), 0));
      auto* n = qz_guest_ptr<PathNode2d>(nodes);
      for (int j = 0; j <= kCorners; ++j) {
        const double t = a[j % kCorners], rad = j < kCorners ? radius(rng) : 0;
        n[j] = j < kCorners ? PathNode2d{j ? 1 : 0, float(rad * std::cos(t)), float(rad * std::sin(t)), 0, 0, 0}
                            : PathNode2d{1, n[0].x, n[0].y, 0, 0, 0};
      }
      *qz_guest_ptr<Path2d>(r) = Path2d{nodes, kCorners + 1, 1, 1, 0, r, r};
      k.subpaths.push_back(r);
    }
    k.count = qz_h2g(Reusing::alloc(4, 0));
    k.buffer = qz_h2g(Reusing::alloc(4 * 3 * kCorners, 0));
    // The two forms agree on every polygon.
    QzpcEeFloatModeScope mode;
    const GuestAddress other = qz_h2g(Reusing::alloc(4 * 3 * kCorners, 0));
    for (GuestAddress r : k.subpaths) {
      func_004b0fa0(qz_g2h(r), k.count, k.buffer);
      if (qz_guest_read32(k.count) != kCorners - 2 || Recursive::run(r, other) != kCorners - 2 ||
          std::memcmp(qz_g2h(k.buffer), qz_g2h(other), 4 * 3 * (kCorners - 2)) != 0)
        std::abort();
    }
    return k;
  }();
  return s;
}

void BM_RecursiveTriangulation(benchmark::State& state) {
  const Setup& s = setup();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    for (GuestAddress r : s.subpaths) benchmark::DoNotOptimize(Recursive::run(r, s.buffer));
  }
  fair_ratio::peer(state, timer, "triangulate");
}
BENCHMARK(BM_RecursiveTriangulation)->Unit(benchmark::kMillisecond);

void BM_WorkStackTriangulation(benchmark::State& state) {
  const Setup& s = setup();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    for (GuestAddress r : s.subpaths) func_004b0fa0(qz_g2h(r), s.count, s.buffer);
    benchmark::DoNotOptimize(qz_guest_read32(s.count));
  }
  fair_ratio::against(state, timer, "triangulate");
}
BENCHMARK(BM_WorkStackTriangulation)->Unit(benchmark::kMillisecond);

}  // namespace
