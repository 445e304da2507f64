// Drawing a 256-character string with the immediate text drawer (glyph quads into the vertex
// scratch, four batches of 64 through a spy immediate 3D interface that takes the vertices)
// against measuring the same string with the font module's width, which walks the same
// characters and glyphs, in the same run: a floor (no quads are made), printed as x_floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg_base.h"
#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_math.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace {

constexpr int32_t kIm3DAt = 0x940, kMatrixAt = 0xA00;

int take_vertices(const void* v, int32_t n, const void*) {
  benchmark::DoNotOptimize(static_cast<const uint8_t*>(v)[36 * (n - 1)]);
  return 1;
}
void end_batch() {}
int draw_batch(int32_t, const uint16_t*, int32_t) { return 1; }
int set_state(int32_t, uint32_t) { return 1; }

struct Scene {
  GuestAddress font = 0, text = 0, position = 0, brush = 0;
};

Scene& scene() {
  static Scene s = [] {
    Scene k;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    void* globals = qz_g2h(kSgEngineGlobals);
    if (!qzsg__sgMatrixOpen(globals, kMatrixAt, 24)) std::abort();
    sg_im3d_services() = SgIm3DServices{&take_vertices, &end_batch, &draw_batch};
    if (!qzsg__sgIm3DOpen(globals, kIm3DAt, 124)) std::abort();
    qz_guest_write32(kSgDeviceRenderStateSetWord, sgtest::fn(&set_state, "iii"));
    qz_guest_write32(kBrushEntriesPerBlockWord, 4);
    qz_guest_write32(kBrushPreallocBlocksWord, 1);
    func_004a5400();
    func_004aa6c0();
    k.brush = func_004a5470();
    // A font of 64 glyphs ('@' to DEL) on one page, with spacing.
    auto* font = static_cast<Font2d*>(sgtest::arena_alloc(sizeof(Font2d), 0));
    auto* texture = static_cast<SgTexture*>(sgtest::arena_alloc(sizeof(SgTexture), 0));
    std::memset(font, 0, sizeof *font);
    std::memset(texture, 0, sizeof *texture);
    texture->raster = 0x123450;
    for (int16_t& g : font->directMap) g = -1;
    auto* glyphs = qzsg__sgSListCreate(sizeof(Font2dGlyph), 0x30190);
    for (int i = 0; i < 64; ++i) {
      auto* g = static_cast<Font2dGlyph*>(qzsg__sgSListGetNewEntry(glyphs, 0x30190));
      *g = Font2dGlyph{0.5f + float(i % 5) * 0.0625f, qz_h2g(texture), 0.0f, 0.0f, 0.5f, 0.5f, 0, 0, {}};
      font->directMap[64 + i] = static_cast<int16_t>(i);
    }
    font->glyphs = qz_h2g(glyphs);
    font->glyphCount = 64;
    font->height = 16.0f;
    font->spacing = 0.0625f;
    k.font = qz_h2g(font);
    std::string text;
    for (int i = 0; i < 256; ++i) text += static_cast<char>(64 + (i * 7) % 64);
    auto* t = static_cast<char*>(sgtest::arena_alloc(257, 0));
    std::memcpy(t, text.c_str(), 257);
    k.text = qz_h2g(t);
    k.position = qz_h2g(sgtest::arena_alloc(8, 0));
    return k;
  }();
  return s;
}

void BM_MeasureTheString(benchmark::State& state) {
  Scene& s = scene();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state)
    benchmark::DoNotOptimize(func_004a9560(qz_g2h(s.font), static_cast<int32_t>(s.text), 24.0f));
  fair_ratio::peer(state, timer, "text");
}
BENCHMARK(BM_MeasureTheString)->Name("BM_MeasureTheString_floor");

void BM_DrawTheStringImmediately(benchmark::State& state) {
  Scene& s = scene();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    qz_guest_write32(s.position, 0);
    benchmark::DoNotOptimize(func_004a6eb0(s.font, s.text, s.position, s.brush, 24.0f));
  }
  fair_ratio::against_floor(state, timer, "text");
}
BENCHMARK(BM_DrawTheStringImmediately);

}  // namespace
