// The synthetic disc's result screens: the base archive "battle/result/br_base.bin", whose two
// members are the result panels' texture sets.
//
//   set 0: frames 0 to 10, each a raster of its own, the frame its top-left corner, all of the
//          frame's colour (the panels' graphics, labels, bar and decorations);
//   set 1: one raster for all its frames: the experience digits 0 to 9 (frames 13 to 22) on its top
//          row, the count digits 0 to 9 (frames 0 to 9) on its second, the item marks (frames 10
//          and 11) and frame 12 beside them; each a block of its own colour, the rest transparent.
//
// Every frame's colour is its own, so a pixel test can find each panel and read the experience's
// digits by their colours. The same bytes on every run.
#pragma once
#include <string>
#include <utility>

#include "test_game_disc.h"

// Base set 0: its frame count, the size of frame n and its colour.
constexpr int kResultSet0Frames = 11;
struct ResultFrameSize {
  int w, h;
};
ResultFrameSize result_set0_frame_size(int frame);
Rgb result_set0_colour(int frame);

// Base set 1: its raster, and the place of each frame on it.
constexpr int kResultSet1Frames = 23, kResultSet1Width = 256, kResultSet1Height = 64;
constexpr int kResultExpDigitFrame0 = 13;
constexpr int kResultExpDigitWidth = 20, kResultExpDigitHeight = 24;
struct ResultFrameRect {
  int x, y, w, h;
};
ResultFrameRect result_set1_frame_rect(int frame);
// The colour of experience digit d (frame 13 + d) and of the other frames of set 1.
Rgb result_exp_digit_colour(int digit);
Rgb result_set1_colour(int frame);

// The experience level-rate table (record 1 of the third battle table file, the table word
// 0x7CE49C): 21 rates by the level difference (the killed enemies' average level less the
// receiver's) plus 10; rate n is 0.5 + 0.25 n, so that each difference gives its own experience.
constexpr int kResultLevelRates = 21;
float result_level_rate(int index);
std::string result_level_rate_table();

// The spoils: the encounter row's fixed drop (its two 16-bit values after the flag word), an
// ordinary item (a consumable, id 4000 to 4999) given kResultDropCount times.
constexpr uint16_t kResultDropItem = 4001;
constexpr int kResultDropCount = 2;
// Writes the drop into the encounter row that starts at byte `row` of the encounter table.
void put_result_drop(std::string& encounter_table, size_t row);

// The result base archive as the battle archive holds it: its path and its bytes.
std::pair<std::string, std::string> result_base_archive_file();
