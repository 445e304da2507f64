// The synthetic disc's pause menu: the camp archive "camp/camp_all.pak" (its 14 sprite sets, the
// camp resources; the root menu's clip; and the system page's menu picture, which the page reads
// by name as "camp/status/i_camp_hum_blue.tmx" from the file cache while the archive is loaded),
// the system page's archive "camp/camp_sys.pak" (its sprite sets A and B and its clip), and the
// three camp font sets "camp/font/i_font01a.spr", "i_font02a.spr" and "i_font02b.spr".
//
// Every frame the root menu and the system page's menu draw is a block of a colour of its own
// (one texture per colour, its texel rectangle inside the texture so that no filtering reaches its
// edges), shown at a size of its own; every other frame of a set draws nothing (a transparent
// texture). A pixel test finds each piece at the place the menus give it.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "test_game_disc.h"

// A frame of a camp sprite set: its display size and colour; not shown, it draws nothing.
struct CampPiece {
  int w = 8, h = 8;
  Rgb colour{0, 0, 0};
  bool shown = false;
};

// The camp resources' frames (resource 0 to 13, the camp archive's members in that order): the root
// menu's entry labels (resource 4, frames 0 to 6), their highlighted labels (7 to 13), the cursor
// bar (14), the entry shadow (16) and the highlight's back (17); the description bar (resource 1:
// frame 0 the bar, 1 to 7 the entries' descriptions) and its two end pieces (resource 12); the
// date panel (resource 7, frames 0 to 2) and the ribbon (3 and 4); the time and weekday icons and
// the date's separator (resource 5); the money panel (resource 8, frame 2); the title (resource 2).
CampPiece camp_resource_piece(int resource, int frame);
// The system page's sprite sets (set 0 is A, set 1 is B): A's highlighted entry labels (frames 0
// to 5), entry labels (6 to 11), cursor mark (13), row plates (14) and ornaments (15, 25); B's
// footer pieces (0, 1) and help captions (2 to 7, one per entry).
CampPiece camp_system_piece(int set, int frame);
// The camp font sets (0 i_font01a, 1 i_font02a, 2 i_font02b): digits 0 to 9 in frames 11 to 20, all
// on the set's first raster (the number font draws every digit with it).
CampPiece camp_font_piece(int font, int frame);
// The system page's menu picture, one colour (the page draws it over 460 x 921 pixels).
constexpr Rgb kCampSystemPicture = {40, 60, 100};

// A camp sprite set of `count` frames, frame n drawn as piece_of(set, n); the menus' clip.
std::string camp_sprite_set(int count, CampPiece (*piece_of)(int set, int frame), int set);
std::string camp_clip();

// The disc files: the two archives and the three font sets.
std::vector<std::pair<std::string, std::string>> test_camp_files();
