// Laying out a two-page message with tags (frFontBuildText: nodes, glyph records, kerning,
// lists after tags) in ns per glyph, against a plain walk of the same bytes that only decodes
// the codes, in the same run: a floor (no layout), printed as x_floor. The lists and nodes go
// back to their rings after each build. Then drawing a built 200-glyph page (frFontDrawListEx:
// one textured strip per glyph into a spy primitive) per glyph, against building the same page:
// work of another kind, so also a floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_font_raster.h"
#include "Text/fr_text_list.h"
#include "fair_ratio.h"
#include "font_builder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_plugin.h"
#include "sg_raster_device.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

// Measures text layout and drawing per glyph on messages held in guest memory. The one-time setup
// opens the engine modules, loads a generated font, creates the caches and rings, and points the
// 2D primitive at a counting spy. Layout returns the last list of a chain linked backwards through
// prev; its glyphs are counted along that chain, and the chain must be released afterwards so that
// its records can be used again. Each floor is registered before the case that is compared with
// it, and the two are paired by label.
int32_t noop_tag(int32_t, FrTextBuilder*) { return 0; }

struct Work {
  GuestAddress pages[2];
  std::string bytes[2];
  int64_t glyphs = 0;
  GuestAddress page200 = 0;  // 200 glyphs on 5 lines
};

// The engine's 2D primitive as a spy that only counts.
int64_t gStrips = 0;
// Reading a vertex keeps the caller's vertex data in use, and the count lets the draw case check
// that each glyph arrived.
int spy_prim(int32_t, SgIm2DVertex* v, int32_t) {
  benchmark::DoNotOptimize(v[0].x);
  ++gStrips;
  return 1;
}

// Runs the setup once and remembers the outcome: after a failure every later call returns null as
// well, and the benchmarks skip themselves.
const Work* ready() {
  static Work w;
  static const bool ok = [] {
    if (qz_guest_init() != 0) return false;
    qzpc_apply_patches();
    open_engine_base(false);
    if (qzsg__sgPluginRegistryOpen() != 1 || !rasterdev::open_texture_modules(qz_g2h(kSgEngineGlobals))) return false;
    std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
    std::memset(qz_g2h(0x95AEA0), 0, 0x20);
    for (int s = 0; s < 9; ++s) *qz_guest_ptr<uint8_t>(kFrSlotSize + s) = 32;
    const std::string font = fontbuild::build(fontbuild::pattern_spec(460, true)).bytes;
    const GuestAddress image = qz_h2g(arena_alloc(uint32_t(font.size()), 0));
    std::memcpy(qz_g2h(image), font.data(), font.size());
    // Slots 0 and 8 are loaded from the same font image; the other seven stay cleared.
    if (!frFontSlotLoad(0, image, 0, uint32_t(font.size())) || !frFontSlotLoad(8, image, 0, uint32_t(font.size())))
      return false;
    if (fmGslContCacheInit(0, 16, 16, 32, 32, 16) != 1) return false;
    frFontRasterCreateCache(256);
    qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(int32_t(sizeof(FrGlyphNode)), kFrNodeRingSize));
    qz_guest_write32(kFrListRing, fmGslContAllocNodes(int32_t(sizeof(FrTextList)), kFrListRingSize));
    // The table has 4 bytes an entry, so codes 0x07 and 0x05 go to offsets 28 and 20. These are
    // the only tag codes the two pages use.
    for (int c : {0x07, 0x05}) qz_guest_write32(kFrTagTable + 4 * uint32_t(c), qz_fn_h2g_sig(reinterpret_cast<const void*>(&noop_tag), "iip"));
    // A lead byte of 0xF0 or more opens a tag whose low four bits give its length in byte pairs:
    // F2 07 15 01 is 4 bytes and F1 05 is 2. Other lead bytes from 0x80 up start a two-byte
    // character, such as C1 41.
    w.bytes[0] = "Tea is ready\xF2\x07\x15\x01 in the \xC1\x41\xC1\x85 hall, said Yuki.\xF1\x05 Come along.";
    w.bytes[1] = "\xF2\x07\x03\x01Today\x0AThe \x81\x41\x81\x42 lecture ends at noon.\xF3\x05\x02\x01\x02\x01 Quite.";
    for (int p = 0; p < 2; ++p) {
      w.pages[p] = qz_h2g(arena_alloc(uint32_t(w.bytes[p].size()) + 1, 0));
      // The extra byte is the closing zero, which ends the walk over the page.
      std::memcpy(qz_g2h(w.pages[p]), w.bytes[p].c_str(), w.bytes[p].size() + 1);
    }
    std::string page;
    for (int line = 0; line < 5; ++line) {
      for (int g = 0; g < 40; ++g) page += char('A' + (line * 7 + g) % 26);
      page += '\n';
    }
    w.page200 = qz_h2g(arena_alloc(uint32_t(page.size()) + 1, 0));
    std::memcpy(qz_g2h(w.page200), page.c_str(), page.size() + 1);
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, fn(&spy_prim, "iipi"));
    const GuestAddress cam = qz_h2g(arena_alloc(0x100, 0));
    const float near_clip = 0.5f;
    // The near clip distance is the only camera field written here.
    std::memcpy(qz_g2h(cam + kSgCameraNearClip), &near_clip, 4);
    qz_guest_write32(kwln::kMainCamera, cam);
    return true;
  }();
  return ok ? &w : nullptr;
}

// Gives the chain's lists, nodes and glyph records back.
void release(GuestAddress last) { frFontListRelease(last); }

void BM_PlainWalk(benchmark::State& state) {
  const Work* w = ready();
  if (!w) return state.SkipWithError("no guest memory");
  int64_t glyphs = 0;
  fair_ratio::Timer t;
  for (auto _ : state) {
    for (int p = 0; p < 2; ++p) {
      const auto* s = static_cast<const uint8_t*>(qz_g2h(w->pages[p]));
      uint32_t sum = 0;
      for (uint32_t i = 0; s[i];) {
        // Skips the tag as a whole. The pages use F1 to F3, so a step is 2, 4 or 6 bytes.
        if (s[i] >= 0xF0) { i += 2 * (s[i] & 15); continue; }
        // Joins a two-byte code with its lead byte on top, so C1 41 becomes 0xC141. Spaces and
        // newlines take the other branch and count as glyphs too.
        if (s[i] >= 0x80) { sum += (uint32_t(s[i]) << 8) | s[i + 1]; i += 2; } else { sum += s[i++]; }
        ++glyphs;
      }
      benchmark::DoNotOptimize(sum);
    }
  }
  fair_ratio::peer(state, t, "walk");
  // A rate turned upside down is time per glyph, held in seconds: a million glyphs in 0.05 s give
  // 50 ns.
  state.counters["ns_per_glyph"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildText(benchmark::State& state) {
  const Work* w = ready();
  if (!w) return state.SkipWithError("no guest memory");
  int64_t glyphs = 0;
  fair_ratio::Timer t;
  for (auto _ : state) {
    for (int p = 0; p < 2; ++p) {
      const GuestAddress last = frFontBuildTextSimple(160, 80, 0, 0, 0, 255, w->pages[p], 0);
      // Counted before the release, since the lists must not be read once they are given back.
      for (GuestAddress a = last; a; a = frList(a)->prev) glyphs += frList(a)->count;
      release(last);
    }
  }
  fair_ratio::against_floor(state, t, "walk");
  state.counters["ns_per_glyph"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Asks for line breaks before every build and leaves the other flag bits alone; the page relies on
// its newlines to form five lines.
GuestAddress build_page(const Work* w) {
  *qz_guest_ptr<uint16_t>(kFrFontFlags) |= kFrFlagLineBreaks;
  return frFontBuildTextSimple(160, 80, 0, 0, 0, 255, w->page200, 0);
}

void BM_BuildPage(benchmark::State& state) {
  const Work* w = ready();
  if (!w) return state.SkipWithError("no guest memory");
  int64_t glyphs = 0;
  fair_ratio::Timer t;
  for (auto _ : state) {
    const GuestAddress last = build_page(w);
    for (GuestAddress a = last; a; a = frList(a)->prev) glyphs += frList(a)->count;
    release(last);
  }
  fair_ratio::peer(state, t, "build page");
  state.counters["ns_per_glyph"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DrawPage(benchmark::State& state) {
  const Work* w = ready();
  if (!w) return state.SkipWithError("no guest memory");
  // Built once outside the timing, so the loop measures drawing alone.
  const GuestAddress last = build_page(w);
  int32_t count = 0;
  for (GuestAddress a = last; a; a = frList(a)->prev) count += frList(a)->count;
  frFontSetListColor(last, 0xFFFFFFFFu);
  // Cleared just before the loop, so that the total belongs to this run only.
  gStrips = 0;
  fair_ratio::Timer t;
  for (auto _ : state) benchmark::DoNotOptimize(frFontDrawListEx(last, 1));
  fair_ratio::against_floor(state, t, "build page");
  // Comes before the check below, which may return early, so the chain is given back either way.
  release(last);
  // Guards against a fast result from glyphs left undrawn: 1,000 passes over 200 glyphs must give
  // exactly 200,000 strips.
  if (gStrips != int64_t(state.iterations()) * count) return state.SkipWithError("not every glyph was drawn");
  state.counters["ns_per_glyph"] =
      benchmark::Counter(double(gStrips), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_PlainWalk)->Name("BM_PlainWalk_floor");
BENCHMARK(BM_BuildText);
BENCHMARK(BM_BuildPage)->Name("BM_BuildPage_floor");
BENCHMARK(BM_DrawPage);
