// The PNG writer on a full-screen capture (1920 x 1080 RGBA, a rendered-looking picture),
// against writing the same raw rows with no compression at all.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/settings/qzpng.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

std::vector<uint8_t> picture() {
  std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* q = &p[(size_t(y) * kWidth + x) * 4];
      q[0] = uint8_t(x / 8);
      q[1] = uint8_t(y / 5);
      q[2] = uint8_t((x ^ y) & 0x3F);
      q[3] = 255;
    }
  return p;
}

std::string scratch(const char* name) {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

void BM_PngFullScreen(benchmark::State& state) {
  const std::vector<uint8_t> p = picture();
  const std::string path = scratch("qzpng-bench.png");
  for (auto _ : state)
    if (qzpng_write_rgba(path.c_str(), kWidth, kHeight, p.data()) != 0) state.SkipWithError("write failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
  remove(path.c_str());
}
BENCHMARK(BM_PngFullScreen)->Unit(benchmark::kMillisecond);

void BM_RawRowsFullScreen(benchmark::State& state) {
  const std::vector<uint8_t> p = picture();
  const std::string path = scratch("qzpng-bench.raw");
  for (auto _ : state) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(p.data(), 1, p.size(), f) != p.size()) state.SkipWithError("write failed");
    if (f) fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
  remove(path.c_str());
}
BENCHMARK(BM_RawRowsFullScreen)->Unit(benchmark::kMillisecond);

}  // namespace
