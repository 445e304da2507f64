// The font file: the input is a font image bound to a style slot with its size (the bytes after
// it fenced); when it binds, every glyph (at most 600) decodes into a 512-byte area whose
// neighbours are fenced, codes map and metrics compute, and a few glyphs go through the glyph
// cache (records made, drawn with no engine words, released, swept away).
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_font_raster.h"
#include "Text/fr_font.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_plugin.h"
#include "sg_raster_device.h"
#include "sg_test_arena.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, false);
  if (!globals) return 0;
  if (qzsg__sgPluginRegistryOpen() != 1 || !rasterdev::open_texture_modules(globals)) abort();
  std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
  std::memset(qz_g2h(0x95AE10), 0, 4);
  std::memset(qz_g2h(0x95AEA0), 0, 0x20);
  for (int s = 0; s < 9; ++s) *qz_guest_ptr<uint8_t>(kFrSlotSize + s) = 24;

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  FUZZ_POISON(input + size, 1);
  const GuestAddress z = frFontSlotLoad(0, qz_h2g(input), 0, static_cast<uint32_t>(size));
  if (z) {
    FmGslSubBlocks b;
    if (!frFontSlotSubBlocks(0, &b)) abort();
    auto* out = static_cast<uint8_t*>(arena_alloc(kFntGlyphBytes, 0));
    const uint32_t n = b.glyphCount < 600 ? b.glyphCount : 600;
    for (uint32_t i = 0; i <= n; ++i) {
      const int32_t count = fmGslContDecodeRun(out, int32_t(i), 0, &b);
      if (count < 0 || count > int32_t(kFntGlyphBytes)) abort();
    }
    const uint16_t codes[] = {0x20, 0x41, 0x7F, 0x83F7, 0x8140, 0xFFFF};
    for (uint16_t c : codes) {
      FrGlyphNode node{};
      node.fontFlags = 1;
      const int32_t index = frFontGlyphIndex(c, 0);
      if (index < 0) abort();
      frFontComputeGlyphMetrics(&node, index);
    }
    if (fmGslContCacheInit(0, 2, 2, 32, 32, 16) != 1) abort();
    frFontRasterCreateCache(2);
    GuestAddress held[4] = {};
    for (int k = 0; k < 4; ++k) {
      FrGlyphNode node{};
      node.palette = uint8_t(k & 1);
      held[k] = frFontGetGlyphRaster(&node, int32_t(k));
      node.record = held[k];
      frFontRasterDrawGlyph(0, 0, 1.0f, &node, 1, 24, 24, 0xFFFFFFFF);
      held[k] = node.record;
    }
    for (GuestAddress r : held) frFontReleaseGlyphRecord(r);
    for (int k = 0; k < 3; ++k) frFontRasterEvictExpired();
    if (qz_guest_read32(0x95AE10) != 0) abort();  // every record released
    frFontRasterDestroyCache();
    fmGslContCacheDestroy();
  }
  FUZZ_UNPOISON(input + size, 1);
  rasterdev::close_texture_modules(globals);
  qzsg__sgPluginRegistryClose();
  close_engine_base(false);
  return 0;
}
