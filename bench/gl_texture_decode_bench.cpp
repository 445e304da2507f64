// Native texture and movie hot paths beside a floor in one run (work of another kind, so each
// figure is a floor, not a peer, and says so in its name):
// - the 8-bit GS unswizzle of a 512 x 512 block against a memcpy of the same bytes (no reorder);
// - a 640 x 448 frame through the exact YUV path (three plane uploads and the draw, glFinish)
//   against libswscale converting the same yuv420p frame to RGBA on the CPU (no upload, no draw).
// The ratios of each pair follow the table, from the medians under --benchmark_repetitions.
#include <benchmark/benchmark.h>

#include "gl_bench_context.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/movie_raster.h"
#include "platform/gl/native_texture.h"
#include "platform/gl/raster_table.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"
#include "sg/sg_raster.h"

namespace {

constexpr int kSide = 512;
constexpr int kW = 640, kH = 448;
constexpr GuestAddress kRaster = 0x1F00000;
constexpr GuestAddress kReentRecord = 0x1FF0000;

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  return v;
}

void BM_Unswizzle8(benchmark::State& state) {
  const std::vector<uint8_t> block = noise(size_t(kSide) * kSide, 1);
  std::vector<uint8_t> out(block.size());
  for (auto _ : state) {
    qzgl_gs_unswizzle8(block.data(), block.size(), kSide, kSide, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_Unswizzle8)->Name("unswizzle8_512/gs");

void BM_Memcpy(benchmark::State& state) {
  const std::vector<uint8_t> block = noise(size_t(kSide) * kSide, 1);
  std::vector<uint8_t> out(block.size());
  for (auto _ : state) {
    memcpy(out.data(), block.data(), block.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_Memcpy)->Name("unswizzle8_512/memcpy_floor");

BenchGlFinish gFinish = nullptr;

SgRaster* open_once() {
  static int state = 0;
  static SgRaster* r = nullptr;
  if (state == 0) {
    state = -1;
    gFinish = bench_gl_open(kReentRecord);
    if (!gFinish) return nullptr;
    r = static_cast<SgRaster*>(qz_g2h(kRaster));
    memset(r, 0, sizeof *r);
    r->parent = qz_h2g(r);
    r->width = kW;
    r->height = kH;
    r->depth = 32;
    if (!func_004db350(nullptr, r, 0x0504) || !gFinish) return nullptr;
    state = 1;
  }
  return state == 1 ? r : nullptr;
}

struct Frame {
  std::vector<uint8_t> y = noise(size_t(kW) * kH, 2), u = noise(size_t(kW / 2) * (kH / 2), 3),
                       v = noise(size_t(kW / 2) * (kH / 2), 4);
  int32_t rows[3] = {kW, kW / 2, kW / 2};
};

void BM_MovieExact(benchmark::State& state) {
  SgRaster* r = open_once();
  if (!r) {
    state.SkipWithError("no GL context");
    return;
  }
  Frame f;
  for (auto _ : state) {
    if (qzgl_raster_set_yuv420(r, f.y.data(), f.u.data(), f.v.data(), f.rows, kW, kH) != 0) {
      state.SkipWithError("movie path refused the frame");
      return;
    }
    gFinish();
  }
}
BENCHMARK(BM_MovieExact)->Name("yuv420_640x448/gl_exact")->Unit(benchmark::kMicrosecond);

void BM_Swscale(benchmark::State& state) {
  Frame f;
  SwsContext* sws = sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kW, kH, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr,
                                   nullptr);
  if (!sws) {
    state.SkipWithError("no swscale context");
    return;
  }
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  const uint8_t* src[3] = {f.y.data(), f.u.data(), f.v.data()};
  const int src_stride[3] = {kW, kW / 2, kW / 2};
  uint8_t* dst[1] = {out.data()};
  const int dst_stride[1] = {kW * 4};
  for (auto _ : state) {
    sws_scale(sws, src, src_stride, 0, kH, dst, dst_stride);
    benchmark::DoNotOptimize(out.data());
  }
  sws_freeContext(sws);
}
BENCHMARK(BM_Swscale)->Name("yuv420_640x448/swscale_cpu_floor")->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The console reporter that also keeps each run's time, so the ratios can follow the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians_[r.run_name.str()] = r.GetAdjustedRealTime();
      } else {
        times_[r.benchmark_name()] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median's ratio under repetitions, else the single run's.
  void ratio(const char* what, const std::string& a, const std::string& b) const {
    const std::map<std::string, double>& t = medians_.count(a) && medians_.count(b) ? medians_ : times_;
    const auto x = t.find(a), y = t.find(b);
    if (x != t.end() && y != t.end() && y->second > 0)
      printf("%s: %s / %s = %.2f\n", what, a.c_str(), b.c_str(), x->second / y->second);
  }

 private:
  std::map<std::string, double> times_, medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.ratio("8-bit unswizzle", "unswizzle8_512/gs", "unswizzle8_512/memcpy_floor");
  reporter.ratio("movie frame (wall time)", "yuv420_640x448/gl_exact", "yuv420_640x448/swscale_cpu_floor");
  benchmark::Shutdown();
  return 0;
}
