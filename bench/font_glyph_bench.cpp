// A glyph of the font: a cold decode of its Huffman bits into the 512-byte bitmap, and a warm
// hit in the raster cache (the glyph's record found and shared), per glyph, against a plain copy
// of the 512-byte bitmap as the lower bound in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Text/fm_gsl_cont.h"
#include "Text/fr_font_raster.h"
#include "Text/fr_font.h"
#include "fair_ratio.h"
#include "font_builder.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_plugin.h"
#include "sg_raster_device.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr int32_t kGlyphs = 64;

struct Work {
  FmGslSubBlocks blocks{};
  fontbuild::Spec spec;
};

// Guest memory, the engine base with a test raster device, a builder font of 64 pattern glyphs
// in slot 0, and the cell and raster caches built as the font manager builds them.
const Work* ready() {
  static Work w;
  static const bool ok = [] {
    if (qz_guest_init() != 0) return false;
    qzpc_apply_patches();
    open_engine_base(false);
    if (qzsg__sgPluginRegistryOpen() != 1 || !rasterdev::open_texture_modules(qz_g2h(kSgEngineGlobals))) return false;
    std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
    std::memset(qz_g2h(0x95AEA0), 0, 0x20);
    w.spec = fontbuild::pattern_spec(kGlyphs, false);
    const std::string bytes = fontbuild::build(w.spec).bytes;
    const GuestAddress image = qz_h2g(arena_alloc(uint32_t(bytes.size()), 0));
    std::memcpy(qz_g2h(image), bytes.data(), bytes.size());
    if (!frFontSlotLoad(0, image, 0, uint32_t(bytes.size())) || !frFontSlotSubBlocks(0, &w.blocks)) return false;
    if (fmGslContCacheInit(0, 16, 16, 32, 32, 16) != 1) return false;
    frFontRasterCreateCache(256);
    return true;
  }();
  return ok ? &w : nullptr;
}

void BM_CopyBitmap_floor(benchmark::State& state) {
  const Work* w = ready();
  if (!w) return state.SkipWithError("no guest memory");
  uint8_t out[kFntGlyphBytes];
  int32_t i = 0;
  fair_ratio::Timer t;
  for (auto _ : state) {
    std::memcpy(out, w->spec.glyphs[size_t(i)].data(), kFntGlyphBytes);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    i = (i + 1) % kGlyphs;
  }
  fair_ratio::peer(state, t, "copy");
}

void BM_ColdDecode(benchmark::State& state) {
  const Work* w = ready();
  if (!w) return state.SkipWithError("no guest memory");
  uint8_t out[kFntGlyphBytes];
  int32_t i = 0;
  fair_ratio::Timer t;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fmGslContDecodeRun(out, i, 0, &w->blocks));
    benchmark::ClobberMemory();
    i = (i + 1) % kGlyphs;
  }
  fair_ratio::against_floor(state, t, "copy");
}

void BM_WarmCacheHit(benchmark::State& state) {
  const Work* w = ready();
  if (!w) return state.SkipWithError("no guest memory");
  // Every glyph's record made once and held, so each lookup below is a hit.
  static GuestAddress held[kGlyphs];
  for (int32_t g = 0; g < kGlyphs; ++g) {
    FrGlyphNode n{};
    if (!held[g]) held[g] = frFontGetGlyphRaster(&n, g);
    if (!held[g]) return state.SkipWithError("no record");
  }
  int32_t i = 0;
  fair_ratio::Timer t;
  for (auto _ : state) {
    FrGlyphNode n{};
    const GuestAddress r = frFontGetGlyphRaster(&n, i);
    benchmark::DoNotOptimize(r);
    frFontReleaseGlyphRecord(r);
    i = (i + 1) % kGlyphs;
  }
  fair_ratio::against_floor(state, t, "copy");
}

}  // namespace

BENCHMARK(BM_CopyBitmap_floor);
BENCHMARK(BM_ColdDecode);
BENCHMARK(BM_WarmCacheHit);
