// The texture dump's cost on the main thread: submitting a 256 x 256 RGBA texture (its content
// key and the copy into the queue) against a plain memcpy of its pixels, with the worker's PNGs
// per second over the same run. The submissions stay under the queue budget, so none waits for
// the worker.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fair_ratio.h"
#include "platform/gl/texture_dump.h"

namespace {

constexpr uint32_t kSide = 256;
constexpr size_t kBytes = size_t(kSide) * kSide * 4;
constexpr int kTextures = 80;  // 80 x 256 KiB stays below the 24 MiB queue budget

std::vector<uint8_t> picture() {
  std::vector<uint8_t> p(kBytes);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 31) ^ (i >> 10));
  return p;
}

void BM_PixelCopy_floor(benchmark::State& state) {
  const std::vector<uint8_t> px = picture();
  std::vector<uint8_t> copy(kBytes);
  fair_ratio::Timer timer;
  for (auto _ : state) {
    memcpy(copy.data(), px.data(), kBytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  fair_ratio::peer(state, timer, "copy");
}
BENCHMARK(BM_PixelCopy_floor)->Iterations(kTextures);

void BM_DumpSubmit(benchmark::State& state) {
  std::vector<uint8_t> px = picture();
  char folder[] = "/tmp/texture-dump-bench-XXXXXX";
  if (!mkdtemp(folder) || qz_texture_dump_start(folder, 0) != 0) {
    state.SkipWithError("cannot start the dump");
    return;
  }
  QzTextureDumpImage g{};
  g.width = g.height = kSide;
  g.format = 5;
  g.pixels = px.data();
  uint32_t n = 0;
  const auto began = std::chrono::steady_clock::now();
  fair_ratio::Timer timer;
  for (auto _ : state) {
    memcpy(px.data(), &++n, sizeof n);  // each texture is another one
    if (qz_texture_dump_submit(&g, kQzOriginDisc, "DATA/BENCH.TXD", nullptr) != 0) state.SkipWithError("submit failed");
  }
  fair_ratio::against_floor(state, timer, "copy");
  const int finished = qz_texture_dump_finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  uint64_t stats[6];
  qz_texture_dump_stats(stats);
  if (finished != 0 || stats[1] != n) state.SkipWithError("the dump was incomplete");
  state.counters["pngs_per_s"] = double(stats[1]) / seconds;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DumpSubmit)->Iterations(kTextures);

}  // namespace
