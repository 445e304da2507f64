// Engine maths: 1,000,000 matrix products and 1,000,000 point transforms per iteration, under the
// console rules (console-add products, the vector-unit product, the default and vector-unit
// transforms) against the same arithmetic in plain host float, all in the console float mode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr int32_t kCount = 1000000;
constexpr size_t kMatrices = 64;

float value(std::mt19937& rng) { return qzpc_ee_float((rng() & 0x807FFFFF) | ((120 + rng() % 12) << 23)); }

const std::vector<SgMatrix>& matrices() {
  static const std::vector<SgMatrix> v = [] {
    std::mt19937 rng(7);
    std::vector<SgMatrix> out(kMatrices);
    for (SgMatrix& m : out)
      for (SgV3d* r : {&m.right, &m.up, &m.at, &m.pos}) *r = SgV3d{value(rng), value(rng), value(rng)};
    return out;
  }();
  return v;
}

const std::vector<SgV3d>& points() {
  static const std::vector<SgV3d> v = [] {
    std::mt19937 rng(11);
    std::vector<SgV3d> out(kCount);
    for (SgV3d& p : out) p = SgV3d{value(rng), value(rng), value(rng)};
    return out;
  }();
  return v;
}

// The plain host product a x b, the same order of operations.
void host_product(SgMatrix* dst, const SgMatrix* a, const SgMatrix* b) {
  const SgV3d* ar[4] = {&a->right, &a->up, &a->at, &a->pos};
  SgV3d t[4];
  for (int r = 0; r < 4; ++r) {
    const SgV3d& v = *ar[r];
    t[r].x = (v.x * b->right.x + v.y * b->up.x) + v.z * b->at.x;
    t[r].y = (v.x * b->right.y + v.y * b->up.y) + v.z * b->at.y;
    t[r].z = (v.x * b->right.z + v.y * b->up.z) + v.z * b->at.z;
  }
  t[3].x += b->pos.x;
  t[3].y += b->pos.y;
  t[3].z += b->pos.z;
  dst->right = t[0];
  dst->up = t[1];
  dst->at = t[2];
  dst->pos = t[3];
}

template <class Product>
void run_products(benchmark::State& state, Product product) {
  QzpcEeFloatModeScope mode;
  const std::vector<SgMatrix>& m = matrices();
  SgMatrix out{};
  for (auto _ : state) {
    for (int32_t i = 0; i < kCount; ++i) {
      product(&out, &m[i % kMatrices], &m[(i + 1) % kMatrices]);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCount);
}

void BM_MatrixProductConsoleAdds(benchmark::State& state) { run_products(state, qzsg_MatrixMultiply); }
void BM_MatrixProductVectorUnit(benchmark::State& state) { run_products(state, qzsg_SgMatrixMultiply); }
void BM_MatrixProductHostFloat(benchmark::State& state) { run_products(state, host_product); }

template <class Transform>
void run_points(benchmark::State& state, Transform transform) {
  QzpcEeFloatModeScope mode;
  const std::vector<SgV3d>& in = points();
  std::vector<SgV3d> out(kCount);
  const SgMatrix& m = matrices()[0];
  for (auto _ : state) {
    transform(out.data(), in.data(), kCount, &m);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCount);
}

SgV3d* host_points(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m) {
  for (int32_t i = 0; i < count; ++i) {
    const float x = in[i].x, y = in[i].y, z = in[i].z;
    out[i].x = ((x * m->right.x + y * m->up.x) + z * m->at.x) + m->pos.x;
    out[i].y = ((x * m->right.y + y * m->up.y) + z * m->at.y) + m->pos.y;
    out[i].z = ((x * m->right.z + y * m->up.z) + z * m->at.z) + m->pos.z;
  }
  return out;
}

void BM_PointTransformsConsoleAdds(benchmark::State& state) { run_points(state, qzsg_VectorMultPoints); }
void BM_PointTransformsVectorUnit(benchmark::State& state) { run_points(state, qzsg_rwcVu0TransformPoints); }
void BM_PointTransformsHostFloat(benchmark::State& state) { run_points(state, host_points); }

}  // namespace

BENCHMARK(BM_MatrixProductConsoleAdds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixProductVectorUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixProductHostFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointTransformsConsoleAdds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointTransformsVectorUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointTransformsHostFloat)->Unit(benchmark::kMillisecond);
