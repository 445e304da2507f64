// The result number font: decimal numbers as rows of 2D quads, one per character, with glyphs
// from a camp font sprite set. The caller owns the quads of a field of n characters (quad 0 holds
// the lowest character), fills them once per value, lays them out every frame and draws them
// with the set's raster.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BpQuad;
struct BpRect;

// Where a number field is laid out.
struct BpIFontOrigin {
  float x, y;
};

// The fixed character pitch in screen units.
constexpr int32_t kBpIFontPitch = 15;
// Frame of the digit 0 in the font sets (character code c uses frame c - 37).
constexpr int32_t kBpIFontDigitFrame = 11;

// Fills quads 0..len-1 with the glyphs of `value` printed in decimal.
void bpIFontSetNumber(BpQuad* quads, int32_t n, int32_t value, int32_t set);
// Texture coordinates, depth and colour of the glyph of digit d (frame d + 11).
void bpIFont00238fd0(BpQuad* quad, int32_t digit, int32_t set);
// Layouts of the field: left-aligned, right-aligned, centred.
void bpIFont00238a50(BpQuad* quads, int32_t n, int32_t value, int32_t set, const BpIFontOrigin* origin);
void bpIFont00238bf0(BpQuad* quads, int32_t n, int32_t value, int32_t set, const BpIFontOrigin* origin);
void bpIFont00238dc0(BpQuad* quads, int32_t n, int32_t value, int32_t set, const BpIFontOrigin* origin);
// Raster slot 0 of the set (the texture raster for drawing the quads).
GuestAddress func_00239140(int32_t set);

// The quad rectangle setter the layouts call; tests put a recording stand-in here.
using BpIFontQuadRectFn = void (*)(BpQuad* quad, const BpRect* rect);
void bpIFontUseQuadRect(BpIFontQuadRectFn fn);  // null: the panels' own
