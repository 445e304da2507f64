// The pause menu cards' drawing helpers, shared by the side cards and the
// Semblan stat panel: a camp-resource sprite, a digit of camp font set 2 and a
// formatted text, through the card services.
#pragma once
#include <cstdint>

#include "Camp/h_camp.h"

namespace camp_card {

const CampCardServices& services();
// Camp resource `set`, `frame` at (x, y) with the fade (0 shows fully), dim,
// scale and stretch.
void sprite(int32_t set, int32_t frame, float x, float y, int32_t fade, float depth, int32_t dim = 0,
            uint16_t scale = 0, int32_t mode = 1, int16_t stretch = 0);
// Digit d (frame 11 + d of camp font set 2).
void digit(int32_t d, float x, float y, int32_t fade, float depth, int32_t dim = 0);
// One string value formatted into a zeroed 256-byte buffer and drawn with font
// 1, flags 16 and the horizontal scale.
void text(const char* value, const char* format, float x, float y, float depth, uint32_t colour, int32_t palette,
          int32_t scale);

// A number text in the facility number font 4, right-aligned (flag 1).
void number(float x, float y, float depth, int32_t alpha, const char* text);

}  // namespace camp_card
