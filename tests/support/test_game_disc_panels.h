// The synthetic disc's battle panels: the panel archive "snd_benc/panel/bp_all.bin" the battle
// loads as it starts, and the resident panel images "battle/panel/bs_init.bin" read at boot.
//
//   bp_all.bin  members 0, 4, 10, 1, 2, 3 and 8 the panels' texture sets 0 to 6
//               (kBattlePanelFrames frames each, one raster per frame, the frame its top-left
//               corner, all of the frame's colour, but for set 3's digits): 0 and 6 the command
//               panel's, 3 the party panel's digits (on one raster, as the plate draws all its
//               digits with frame 0's) and gauge frame, 5 the hero's plate, name label and HP and
//               SP bars, 1, 2 and 4 small blocks for the other panels; member 9 the root
//               commands' help file (test_game_disc_battle_texts.h); members 5 to 7 and 11
//               message files with no records; no member 12 (an ally's own plate set).
//   bs_init.bin members 0 and 1 two small rasters, member 2 the rush overlay's set of two frames.
//
// In set 0 the frames a pixel test finds are sized and coloured apart: the root commands' labels
// (frames 0 to 6, and their list-mode labels 7 to 13), the hub disc (16), the help bar's three
// pieces (62 to 64) and the wheel's seven command icons (20 to 26), white so that the menu's own
// tint shows, each a square of its own size so that the icon at the hub tells which command the
// cursor is on. Every other frame is a small block of its own colour. The same bytes on every run.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "test_game_disc.h"

constexpr int kBattlePanelFrames = 128;
struct BattlePanelFrameSize {
  int w, h;
};
// Frame f of set 0, 3, 5 or 6: its size and its colour.
BattlePanelFrameSize battle_panel_frame_size(int set, int frame);
Rgb battle_panel_colour(int set, int frame);
// The help bar's pieces (frames 62 to 64 of set 0) are drawn with no raster, in their frames' own
// corner colours: piece n's (0 to 2), on the console's 0..128 scale, the same at its four corners.
Rgb battle_panel_help_bar_corner(int piece);
// The side of root command i's icon (frame 20 + i of set 0).
inline int battle_panel_icon_side(int command) { return 10 + 2 * command; }

// The party panel's digit d (0 to 9, frame d of set 3) and the hero's HP and SP bars (frames 2 and
// 3 of set 5).
constexpr int kBattlePanelDigitW = 14, kBattlePanelDigitH = 12;
constexpr int kBattlePanelBarW = 36, kBattlePanelBarH = 6;

// The panel archive and the resident panel images: their paths and bytes.
std::vector<std::pair<std::string, std::string>> battle_panel_files();
