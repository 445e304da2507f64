/*
 * Maps a sprite set and frame number to the size and colour of its block, working out the numbered
 * runs from the frame number.
 */
#include "test_game_disc_config.h"

#include <cstdint>

namespace {
CampPiece piece(int w, int h, Rgb c) { return {w, h, c, true}; }
uint8_t u8(int v) { return uint8_t(v); }
}  // namespace

CampPiece camp_config_piece(int set, int frame) {
  if (set == 0) {
    if (frame == 20) return piece(260, 26, {200, 60, 60});
    if (frame == 30) return piece(300, 26, {60, 60, 200});
    // The labels tell apart by their widths; lit, by their colour.
    if (frame >= 135 && frame <= 143) return piece(100 + 10 * (frame - 135), 24, kConfigLabel);
    // Each lit label is as wide as its unlit one nine frames earlier: 137 and 146 are both 120
    // wide.
    if (frame >= 144 && frame <= 152) return piece(100 + 10 * (frame - 144), 24, kConfigLabelLit);
    if (frame == 153) return piece(200, 30, kConfigCursorBar);
    if (frame == 154) return piece(117, 30, {90, 40, 110});
    if (frame == 155) return piece(117, 30, {50, 50, 50});
    if (frame == 156) return piece(40, 26, {20, 200, 60});
    if (frame == 157) return piece(40, 26, {200, 20, 60});
    if (frame == 165) return piece(80, 26, kConfigExit);
    if (frame == 166) return piece(80, 26, kConfigExitLit);
  } else if (set == 1) {
    if (frame == 13) return piece(24, 24, {0, 120, 200});
    // Red alone tells these apart, from 40 at frame 15 to 215 at frame 22, still within a byte.
    if (frame >= 15 && frame <= 22) return piece(300, 22, {u8(40 + 25 * (frame - 15)), 90, 60});
  }
  // Any other set or frame keeps shown false, so it draws nothing.
  return {};
}
