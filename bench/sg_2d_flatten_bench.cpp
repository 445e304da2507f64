// Flattening a path of 1,000 cubic curves at the standard tolerance (half a pixel; the
// subdivision stops where a half is flat) against plain fixed depth-7 midpoint subdivision of
// the same curves into a host array, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg_base.h"
#include "sg_test_arena.h"

namespace {

constexpr int kCurves = 1000;

struct Curves {
  GuestAddress path = 0, scratch = 0;
  // Control points as x, y pairs (start, two handles, end), holding the same curves as the guest
  // path so that both benchmarks flatten equal input.
  std::vector<float> blocks;  // eight floats per curve
};

Curves& curves() {
  static Curves c = [] {
    Curves k;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    func_004ac860(64, 1);
    func_004ac870();
    func_004aa390(0.5f);
    // Equal to the depth the host loop passes to split; change the two together or the comparison
    // shifts.
    t2d().curveSubdivision = 7;
    k.path = func_004ac570();
    k.scratch = func_004ac570();
    float x = 0, y = 0;
    // The curve calls below pass only the handles and the end, so the first start point has to be
    // set here.
    func_004ab200(qz_g2h(k.path), x, y);
    for (int i = 0; i < kCurves; ++i) {
      // Arcs of varying bend, 40 to 80 units long.
      const float len = 40.0f + float(i % 5) * 10.0f, bend = float(i % 7) * 6.0f - 18.0f;
      // The end's y alternates: curve 0 runs from (0, 0) to (40, -5), curve 1 from there to (90,
      // 0).
      const float x3 = x + len, y3 = y + (i % 2 ? 5.0f : -5.0f);
      const float b[8] = {x, y, x + len / 3, y + bend, x + 2 * len / 3, y - bend, x3, y3};
      k.blocks.insert(k.blocks.end(), b, b + 8);
      func_004ab410(qz_g2h(k.path), b[2], b[3], b[4], b[5], b[6], b[7]);
      x = x3;
      y = y3;
    }
    return k;
  }();
  return c;
}

void BM_HostFixedDepthSubdivision(benchmark::State& state) {
  const Curves& c = curves();
  std::vector<float> out;
  // Depth 7 gives 128 end points of two floats per curve; clear() keeps this capacity, so the
  // timed loop doesn't reallocate.
  out.reserve(size_t(kCurves) * 128 * 2);
  struct Rec {
    static void split(const float* b, int depth, std::vector<float>& out) {
      if (depth == 0) {
        // Only the end is stored, since a piece starts where the one before it ended.
        out.push_back(b[6]);
        out.push_back(b[7]);
        return;
      }
      float l[8], r[8];
      for (int k = 0; k < 2; ++k) {
        // Midpoints of midpoints, per axis: curve 0's y values 0, -18, 18, -5 give l1 = -9, m = 0,
        // r2 = 6.5, then l2 = -4.5, r1 = 3.25 and mid = -0.625, where the halves join.
        const float l1 = (b[k] + b[2 + k]) * 0.5f, m = (b[2 + k] + b[4 + k]) * 0.5f, r2 = (b[4 + k] + b[6 + k]) * 0.5f;
        const float l2 = (l1 + m) * 0.5f, r1 = (m + r2) * 0.5f, mid = (l2 + r1) * 0.5f;
        l[k] = b[k], l[2 + k] = l1, l[4 + k] = l2, l[6 + k] = mid;
        r[k] = mid, r[2 + k] = r1, r[4 + k] = r2, r[6 + k] = b[6 + k];
      }
      // Left before right keeps the points in order along the curve.
      split(l, depth - 1, out);
      split(r, depth - 1, out);
    }
  };
  fair_ratio::Timer timer;
  for (auto _ : state) {
    out.clear();
    for (int i = 0; i < kCurves; ++i) Rec::split(&c.blocks[size_t(i) * 8], 7, out);
    benchmark::DoNotOptimize(out.data());
  }
  fair_ratio::peer(state, timer, "flatten");
}
BENCHMARK(BM_HostFixedDepthSubdivision);

void BM_FlattenAtTheStandardTolerance(benchmark::State& state) {
  Curves& c = curves();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    func_004ab1b0(c.scratch);
    func_004abd50(c.scratch, c.path);
    benchmark::DoNotOptimize(qz_guest_ptr<Path2d>(c.scratch)->nodes);
  }
  // The key matches the one given to the host loop's peer call.
  fair_ratio::against(state, timer, "flatten");
}
BENCHMARK(BM_FlattenAtTheStandardTolerance);

}  // namespace
