// The synthetic disc's second story: what its New Game reads and where it goes. The second
// story's item table "event/DEREZ_itemtbl.bin" (an empty one, as the first story's), its day table
// "event/DEREZ_seq.bin" whose day 0 runs the social-link script's procedure
// kSecondStoryProcedure, which takes the party to floor kSecondStoryFloor of the dungeon and holds
// the day there; the floor table "field/table/dungeonVell.bin" whose floor kSecondStoryFloor is the
// field kVellFloorMajor/kVellFloorMinor, a floor square of kVellFloorColour under the town field's
// camera; the field enemy table "field/table/enemy_derez.bin" (the first story's rows) and the
// pause menu's archive "camp/camp_all2.pak" (the first story's members); and the memory card
// screen's icon archive "camp/AGS_icon.bin" (the first story's "camp/icon.bin").
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_game_disc.h"

class GameExecutable;
class ScriptBuilder;

// Day 0 of the second story: 31 March in the after-school slot (its display's caption frame 80).
constexpr int kSecondStoryMonth = 3, kSecondStoryDay = 31, kSecondStorySlot = 4;
// The procedure of the social-link script that day 0 runs (after the first story's two).
constexpr int16_t kSecondStoryProcedure = 2;
// The dungeon floor it enters, and that floor's field.
constexpr int32_t kSecondStoryFloor = 1;
constexpr uint16_t kVellFloorMajor = 40, kVellFloorMinor = 1;
constexpr Rgb kVellFloorColour = {40, 90, 110};

// The argument counts of the day's procedure's script commands in the executable's command table.
void plant_second_story(GameExecutable& exe);
// Adds the day's procedure to the social-link script (procedure kSecondStoryProcedure).
void add_second_story_procedure(ScriptBuilder& script);
// The day table: 40-byte rows, day 0 the one above.
std::string second_story_day_table();
// The floor table: 16-byte floor records, floors 0 and kSecondStoryFloor.
std::string vell_floor_table();
// The second story's files, added to the disc's data files `files` (whose first story's enemy
// table and pause menu archive its own are copies of).
void add_second_story_files(std::vector<std::pair<std::string, std::string>>& files);
