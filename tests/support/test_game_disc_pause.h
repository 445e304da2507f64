// The synthetic disc's pause menu pages beyond the system page: the archives each page loads when
// its root entry is chosen (the skill page's "camp/camp_skil.pak", the item page's
// "camp/camp_item.pak", the Semblan page's "camp/camp_sbn.pak", the equipment page's
// "camp/camp_equip.pak", the status page's party archives, the social-link page's
// "camp/camp_comu.pak" and its help file), each with its sprite sets and the clips the menu
// animation plays while the archive is loaded.
//
// Every frame of a page's sprite set is a block of that set's colour (pause_page_colour), so a
// pixel test finds what the page drew.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "test_game_disc.h"

// The pages in the root menu's order (0 skill, 1 items, 2 Semblan, 3 equipment, 4 status, 5 social
// link; 6, the system page, is test_game_disc_camp.h's).
constexpr int kPausePageCount = 6;
// The colour of sprite set `set` of page `page`.
Rgb pause_page_colour(int page, int set);
// The sprite sets of page `page`'s archive.
int pause_page_sets(int page);
// The hero's Semblan's picture on the Semblan page "camp/semblan/pst_001.tmx", one colour: 16 x
// 16 texels, its top four rows transparent (its alpha steps from the fourth row to the fifth).
constexpr Rgb kPauseSemblanPicture = {200, 90, 40};
constexpr int kPauseSemblanTexels = 16, kPauseSemblanClearRows = 4;
// The side of every frame's block.
constexpr int kPausePieceSize = 12;

std::vector<std::pair<std::string, std::string>> test_pause_page_files();
