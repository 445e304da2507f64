// The synthetic disc's animated fade: an exit of the town field 6/3, a hit area (resource type 13,
// index 5) on the floor far to the hero's left, whose event table entry names no procedure but a
// field (6/3 again, at the battle's return marker). Walking into it the field asks for the area
// fade, which plays the fade archive's animation "camp/fade/if_area_2a.anm" over the field, covers
// the screen while the field loads again and plays "camp/fade/if_area_2b.anm" as it comes back.
// Both are the 2D animation of anmscenario::file() (a red square moving over four cues, and a grey
// button); the fade archive "camp/fade_pak.pak" holds them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "field_table_builder.h"
#include "game_executable.h"
#include "test_game_disc_battle.h"

constexpr uint16_t kFadeExitHitId = 13 << 10 | 5;
constexpr float kFadeExitCentre[3] = {1000, 0, -100}, kFadeExitSize = 300;
// The exit's hit area for the town field's hit file, and its entry (index 5) of the field's event
// table.
TestHitArea fade_exit_hit_area();
field_test::EventEntrySpec fade_exit_event_entry();
// The fade's animation: the scenario's four cues (anm_scenario.h: at 0, 10.4, 20.4 and 29.7 updates)
// moving a red square, with its grey button (idle: the scenario's cursor never reaches it), placed
// on the screen: at cue k the square, its origin at (x, y) = kFadeSquareAt[k], covers columns x to
// x + side and rows -y - side to -y from the screen's top.
constexpr float kFadeSquareSide = 80;
constexpr float kFadeSquareAt[4][2] = {{60, -300}, {200, -220}, {300, -160}, {420, -120}};
constexpr float kFadeButtonAt[2] = {500, -140};
std::vector<uint8_t> fade_animation();
// The fade archive with the area fade's two animations and the left-right fade's two (the
// Semblan's growth after a battle's level-up plays its fade-in).
std::vector<std::pair<std::string, std::string>> test_fade_files();
// The executable's data the 2D animations need: the 2D toolkit's pool sizing words (entries per
// block, blocks made in advance; without them no maestro or shape can be made and every .anm file
// reads as nothing) and the engine's strip method (the default generator's address, which no
// other function of the executable takes).
constexpr uint32_t kTestStripGenerator = 0x1C0000;
void plant_anim_pools(GameExecutable& exe);
