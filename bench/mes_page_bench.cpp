// A message page of 3 rows with 4 inline tags per row (palette, reveal speed, an inserted
// variable and a reveal pause, through the bound tag handlers) built and revealed frame by frame
// until every glyph shows, against the plain frFontBuildText of the same text: a floor (one build
// against a build and every reveal frame's draw), printed as x_floor.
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

// Stands in for the 2D primitive call: it draws nothing, but reading a vertex keeps the work of
// building the vertices from being optimized away.
int spy_prim(int32_t, SgIm2DVertex* v, int32_t) {
  benchmark::DoNotOptimize(v[0].x);
  return 1;
}

// Builds a four-byte tag, the argument low byte first. Each argument byte is stored plus one, so a
// zero never puts a terminator inside the text: tag(0x07, 40) gives F2 07 29 01. An argument byte
// of 0xFF would wrap to zero.
std::string tag(uint8_t command, uint16_t a) {
  return std::string{char(0xF2), char(command), char((a & 0xFF) + 1), char((a >> 8) + 1)};
}

GuestAddress gPage = 0;

// The setup runs once, on the first call, and both benchmarks share its result; a failure is kept
// too, so later calls skip as well.
bool ready() {
  static const bool ok = [] {
    if (qz_guest_init() != 0) return false;
    open_engine_base(false);
    if (qzsg__sgPluginRegistryOpen() != 1 || !rasterdev::open_texture_modules(qz_g2h(kSgEngineGlobals))) return false;
    // The tag table's slots hold code addresses of this program's own, bound by the patch table.
    for (GuestAddress w = kFrTagTable + 8; w < kFrTagTable + 4 * 0x4C; w += 4) qz_guest_write32(w, 0x01C60000 + w - 0x6A0000);
    // Comes after the loop above, so the slots hold their code addresses by the time they are
    // bound.
    qzpc_apply_patches();
    std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
    std::memset(qz_g2h(0x95AEA0), 0, 0x20);
    for (int s = 0; s < 9; ++s) *qz_guest_ptr<uint8_t>(kFrSlotSize + s) = 32;
    const std::string font = fontbuild::build(fontbuild::pattern_spec(120, true)).bytes;
    const GuestAddress image = qz_h2g(arena_alloc(uint32_t(font.size()), 0));
    std::memcpy(qz_g2h(image), font.data(), font.size());
    if (!frFontSlotLoad(0, image, 0, uint32_t(font.size()))) return false;
    if (fmGslContCacheInit(0, 16, 16, 32, 32, 16) != 1) return false;
    frFontRasterCreateCache(256);
    qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(int32_t(sizeof(FrGlyphNode)), kFrNodeRingSize));
    qz_guest_write32(kFrListRing, fmGslContAllocNodes(int32_t(sizeof(FrTextList)), kFrListRingSize));
    // Five bytes take in the terminator; text slot 0 is the one the 0x03 tag in each row names.
    const GuestAddress name = qz_h2g(arena_alloc(8, 0));
    std::memcpy(qz_g2h(name), "Yuki", 5);
    frFontSetTextSlot(0, name);
    frFontSetLineSpacing(25);
    std::string page;
    for (int row = 0; row < 3; ++row) {
      page += tag(0x02, uint16_t(row)) + "Tea is " + tag(0x07, 40) + "ready, " + tag(0x03, 0) + " said" +
              tag(0x14, 2) + " so.";
      // Only between rows, so the last row ends without this tag.
      if (row < 2) page += tag(0x0F, 0);
    }
    gPage = qz_h2g(arena_alloc(uint32_t(page.size()) + 1, 0));
    std::memcpy(qz_g2h(gPage), page.c_str(), page.size() + 1);
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, fn(&spy_prim, "iipi"));
    const GuestAddress cam = qz_h2g(arena_alloc(0x100, 0));
    const float near_clip = 0.5f;
    std::memcpy(qz_g2h(cam + kSgCameraNearClip), &near_clip, 4);
    qz_guest_write32(kwln::kMainCamera, cam);
    return true;
  }();
  return ok;
}

void BM_PlainBuild(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("no guest memory");
  fair_ratio::Timer t;
  for (auto _ : state) {
    const GuestAddress last = frFontBuildTextSimple(864, 2840, 0, 0, 0, 255, gPage, 0);
    benchmark::DoNotOptimize(last);
    frFontListRelease(last);
  }
  fair_ratio::peer(state, t, "build");
}

// Differs from the plain build in the sixth argument, 16 in place of 255, and in drawing the list
// until it reports a nonzero result.
void BM_BuildAndReveal(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("no guest memory");
  int64_t frames = 0;
  fair_ratio::Timer t;
  for (auto _ : state) {
    const GuestAddress last = frFontBuildTextSimple(864, 2840, 0, 0, 0, 16, gPage, 0);
    int32_t n = 0;
    while (frFontDrawList(last) == 0 && n < 1000) ++n;
    // The draw that ends the loop is not in n, hence the one added: 40 draws returning 0 and then
    // a nonzero one make 41 frames. The cap ends a reveal that never finishes, after 1001 draws.
    frames += n + 1;
    // Released inside the timed loop, as in the plain build, so lists do not pile up across
    // iterations and both figures include the cost.
    frFontListRelease(last);
  }
  fair_ratio::against_floor(state, t, "build");
  state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}

}  // namespace

// Benchmarks run in registration order, so the floor reports under the "build" key before the
// reveal is set against it.
BENCHMARK(BM_PlainBuild)->Name("BM_PlainBuild_floor");
BENCHMARK(BM_BuildAndReveal);
