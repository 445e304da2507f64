// The synthetic disc's configuration page (the system page's fifth entry, and the title menu's
// configuration): the frames of the system page's sprite sets A and B that only that page draws.
// Each is a block of a colour of its own at a size of its own, as the system page's other frames
// are (test_game_disc_camp.h), so that a pixel test finds each element where the page puts it.
#pragma once

#include "test_game_disc_camp.h"

// A's title strips (20, 30; drawn turned by -90 degrees), row labels (135 to 143: the seven
// options, row 5's second piece at 141, the exit row at 143) and their lit forms (144 to 152), the
// cursor bar (153), the value plates (154; 155 a plate of a row that cannot be set now), the value
// marks (156 the left-hand choice, 157 the right-hand one) and the exit button (165; lit 166);
// B's help-line piece (13) and the help images of the eight rows (15 to 22). Not shown: {}.
CampPiece camp_config_piece(int set, int frame);

// The number of frames set A needs for the page (its highest frame, the lit exit button, and one).
constexpr int kCampConfigFramesA = 167;

// Colours the pictures are checked against.
constexpr Rgb kConfigCursorBar = {255, 110, 20};
constexpr Rgb kConfigLabel = {40, 120, 160}, kConfigLabelLit = {250, 200, 60};
constexpr Rgb kConfigExit = {120, 120, 120}, kConfigExitLit = {255, 255, 0};
