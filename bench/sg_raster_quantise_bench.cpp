// The set-image conversion's quantiser path: a 256 x 256 32-bit image into an 8-bit palettised
// raster (octree palette, indices, exchanged palette in the console layout), against a plain
// nearest-colour loop that maps the same image onto a fixed 256-colour palette in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_quantise.h"
#include "sg/sg_raster_convert.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr int32_t kSide = 256;

struct Work {
  SgImage* image = nullptr;
  SgRaster* raster = nullptr;
  GuestAddress mark = 0;  // the arena's top once the image and raster are made
};

// Guest memory, the engine base over the test arena, and a 256 x 256 image of smooth gradients
// with noise (many distinct colours) beside an 8-bit raster of the same size.
const Work* ready() {
  static Work w;
  static const bool ok = [] {
    if (qz_guest_init() != 0) return false;
    qzpc_apply_patches();
    open_engine_base(false);
    qz_guest_write32(kSgQuantDepthWord, 8);
    w.image = static_cast<SgImage*>(arena_alloc(sizeof(SgImage), 0));
    *w.image = SgImage{0, kSide, kSide, 32, kSide * 4, qz_h2g(arena_alloc(kSide * kSide * 4, 0)), 0};
    auto* px = static_cast<uint8_t*>(qz_g2h(w.image->pixels));
    uint32_t seed = 12345;
    for (int32_t i = 0; i < kSide * kSide; ++i) {
      seed = seed * 1103515245u + 12345u;
      const int32_t x = i % kSide, y = i / kSide;
      px[4 * i] = uint8_t(x + (seed >> 28));
      px[4 * i + 1] = uint8_t(y + ((seed >> 24) & 7));
      px[4 * i + 2] = uint8_t((x + y) / 2);
      px[4 * i + 3] = 255;
    }
    w.raster = static_cast<SgRaster*>(arena_alloc(sizeof(SgRaster), 0));
    std::memset(w.raster, 0, sizeof *w.raster);
    w.raster->width = w.raster->height = kSide;
    w.raster->stride = kSide;
    w.raster->format = 0x25;
    w.raster->depth = 8;
    w.raster->pixels = qz_h2g(arena_alloc(kSide * kSide, 0));
    w.raster->palette = qz_h2g(arena_alloc(1024, 0));
    w.mark = arena().top;
    return w.image && w.raster;
  }();
  return ok ? &w : nullptr;
}

void BM_NearestColourLoop_floor(benchmark::State& state) {
  const Work* w = ready();
  if (!w) return state.SkipWithError("no engine");
  uint8_t palette[256][4];
  for (int i = 0; i < 256; ++i) {
    palette[i][0] = uint8_t((i % 6) * 51), palette[i][1] = uint8_t((i / 6 % 6) * 51);
    palette[i][2] = uint8_t((i / 36 % 7) * 42), palette[i][3] = 255;
  }
  const auto* px = static_cast<const uint8_t*>(qz_g2h(w->image->pixels));
  auto* out = static_cast<uint8_t*>(qz_g2h(w->raster->pixels));
  auto* pal = static_cast<uint8_t*>(qz_g2h(w->raster->palette));
  fair_ratio::Timer timer;
  for (auto _ : state) {
    for (int32_t i = 0; i < kSide * kSide; ++i) {
      const uint8_t* c = px + 4 * i;
      int best = 0;
      int32_t bestD = INT32_MAX;
      for (int j = 0; j < 256; ++j) {
        const int32_t dr = c[0] - palette[j][0], dg = c[1] - palette[j][1], db = c[2] - palette[j][2];
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < bestD) bestD = d, best = j;
      }
      out[i] = uint8_t(best);
    }
    for (uint32_t j = 0; j < 256; ++j) {
      const uint32_t v = sg_console_pixel32(palette[sg_palette_exchange(j)]);
      std::memcpy(pal + 4 * j, &v, 4);
    }
    benchmark::DoNotOptimize(out);
  }
  fair_ratio::peer(state, timer, "quantise");
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_NearestColourLoop_floor)->Unit(benchmark::kMillisecond);

void BM_QuantiseIntoRaster(benchmark::State& state) {
  const Work* w = ready();
  if (!w) return state.SkipWithError("no engine");
  fair_ratio::Timer timer;
  for (auto _ : state) {
    if (!func_004eb7e0(w->raster, w->image)) return state.SkipWithError("the quantiser did not start");
    // Everything the quantiser took is given back; the arena does not reuse freed blocks, so its
    // top goes back to where the run began.
    arena().top = w->mark;
    benchmark::ClobberMemory();
  }
  fair_ratio::against_floor(state, timer, "quantise");
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_QuantiseIntoRaster)->Unit(benchmark::kMillisecond);

}  // namespace
