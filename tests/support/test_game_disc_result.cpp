/*
 * Builds the battle result archive "BATTLE/RESULT/BR_BASE.BIN" from two texture sets, and
 * separately fills in the result's rate table and drop data. Sizes, rectangles and colours are
 * pure functions of a frame number, and the set builders paint from those same functions, so a
 * caller that asks for a frame's colour gets what was drawn. A change to one of these functions
 * therefore changes both the image and the expected values.
 */
#include "test_game_disc_result.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "pak_builder.h"
#include "tex_set_builder.h"
#include "tmx_builder.h"

ResultFrameSize result_set0_frame_size(int frame) {
  static const ResultFrameSize kSizes[kResultSet0Frames] = {
      {160, 64},  // 0: the graphic in the upper right
      {12, 12},   // 1: the mark before a drop's count
      {48, 16},   // 2: the label after the experience
      {48, 16},   // 3: beside the level
      {16, 8},    // 4: the bar under the experience (and under each drop row)
      {160, 24},  // 5: the lower right
      {64, 64},   // 6-10: the decorations in the upper left
      {32, 32}, {48, 48}, {32, 32}, {48, 48},
  };
  // A frame outside the table gets an empty size instead of a read past the array.
  return frame >= 0 && frame < kResultSet0Frames ? kSizes[frame] : ResultFrameSize{0, 0};
}

Rgb result_set0_colour(int frame) {
  static const Rgb kColours[kResultSet0Frames] = {
      {230, 60, 60},  {240, 150, 40}, {60, 200, 90},  {200, 60, 200}, {250, 230, 80}, {120, 60, 30},
      {60, 220, 160}, {150, 150, 150}, {255, 120, 180}, {110, 40, 140}, {180, 230, 120},
  };
  return frame >= 0 && frame < kResultSet0Frames ? kColours[frame] : Rgb{0, 0, 0};
}

// Digits stand in cells 24 texels apart, the experience digits from row 0 and the plain ones from
// row 32; the other frames use the column at x = 240, just past the tenth cell. Frame 3, if not an
// experience digit, gives {72, 32, 14, 16}.
ResultFrameRect result_set1_frame_rect(int frame) {
  if (frame >= kResultExpDigitFrame0 && frame < kResultExpDigitFrame0 + 10)
    return {24 * (frame - kResultExpDigitFrame0), 0, kResultExpDigitWidth, kResultExpDigitHeight};
  if (frame >= 0 && frame < 10) return {24 * frame, 32, 14, 16};
  if (frame == 10) return {240, 0, 14, 14};
  if (frame == 11) return {240, 32, 14, 14};
  // Every remaining frame number shares this one block, so its colour must not vary by frame: the
  // last one painted would cover the others.
  return {240, 48, 14, 14};
}

Rgb result_exp_digit_colour(int digit) {
  static const Rgb kColours[10] = {
      {255, 90, 0}, {0, 160, 60}, {170, 0, 60}, {90, 60, 0},   {0, 90, 120},
      {130, 130, 0}, {60, 0, 130}, {0, 60, 60}, {200, 100, 100}, {100, 200, 200},
  };
  return digit >= 0 && digit < 10 ? kColours[digit] : Rgb{0, 0, 0};
}

Rgb result_set1_colour(int frame) {
  if (frame >= kResultExpDigitFrame0 && frame < kResultExpDigitFrame0 + 10)
    return result_exp_digit_colour(frame - kResultExpDigitFrame0);
  // Both ramps stay within a byte: frame 9 gives red 210 and blue 65.
  if (frame >= 0 && frame < 10) return {uint8_t(30 + 20 * frame), 220, uint8_t(200 - 15 * frame)};
  if (frame == 10) return {220, 220, 30};
  if (frame == 11) return {30, 30, 220};
  return {90, 90, 90};
}

// Steps of a quarter are exact in a float: index 2 gives exactly 1.
float result_level_rate(int index) { return 0.5f + 0.25f * float(index); }

std::string result_level_rate_table() {
  std::string t(4 * kResultLevelRates, '\0');
  for (int n = 0; n < kResultLevelRates; ++n) {
    const float rate = result_level_rate(n);
    std::memcpy(&t[4 * size_t(n)], &rate, 4);
  }
  return t;
}

// Here row is a byte offset, not a row number; the string must already reach row + 8.
void put_result_drop(std::string& t, size_t row) {
  const uint16_t values[2] = {kResultDropItem, uint16_t(kResultDropCount)};
  std::memcpy(&t[row + 4], values, sizeof values);
}

namespace {

// Base set 0: one raster per frame, all of the frame's colour, the frame its top-left corner.
std::string base_set_0() {
  std::vector<SolidFrame> frames;
  for (int f = 0; f < kResultSet0Frames; ++f) {
    const ResultFrameSize s = result_set0_frame_size(f);
    frames.push_back({s.w, s.h, result_set0_colour(f)});
  }
  return solid_frame_set(frames);
}

// Base set 1: one raster, transparent where no frame lies, each frame a block of its colour.
std::string base_set_1() {
  std::string px(size_t(kResultSet1Width) * kResultSet1Height * 4, '\0');
  std::vector<TexSetFrame> frames;
  for (int f = 0; f < kResultSet1Frames; ++f) {
    const ResultFrameRect r = result_set1_frame_rect(f);
    const Rgb c = result_set1_colour(f);
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        char* p = &px[(size_t(y) * kResultSet1Width + size_t(x)) * 4];
        p[0] = char(c.r), p[1] = char(c.g), p[2] = char(c.b), p[3] = char(0x80);
      }
    TexSetFrame fr;
    // Right and bottom are exclusive, matching the paint loops.
    fr.left = r.x, fr.top = r.y, fr.right = r.x + r.w, fr.bottom = r.y + r.h;
    for (uint32_t& c : fr.colors) c = 0x80808080u;
    frames.push_back(fr);
  }
  // Built after the loop, once all frames are painted into the shared pixels.
  const std::string image = TmxBuilder(0, uint16_t(kResultSet1Width), uint16_t(kResultSet1Height)).pixels(px).build();
  return tex_set_source({image}, frames);
}

}  // namespace

std::pair<std::string, std::string> result_base_archive_file() {
  return {"BATTLE/RESULT/BR_BASE.BIN",
          PakBuilder().member("br_base_0.spr", base_set_0()).member("br_base_1.spr", base_set_1()).build()};
}
