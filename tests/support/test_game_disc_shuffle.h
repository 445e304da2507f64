// The synthetic disc's card game road: an evening on the first day whose scheduled event (a
// social-link script of the calendar) calls a battle whose win always gives the card game; the
// card game's five files in "battle/shuffle/" and the card textures in "card/"; and in the town
// field the hit area that ends the free time after school, so that the calendar goes on to the
// evening.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "field_table_builder.h"
#include "test_game_disc.h"
#include "test_game_disc_battle.h"

class ScriptBuilder;


// The encounter of the evening's battle: the battle stretch's enemy, no stage of its own, the card
// game allowed after it, its card rank row kShuffleCardRankRow (a Semblan draw in the first round,
// a shining card in every round and no further one, layout column 6, value range row 6).
constexpr int32_t kShuffleEncounter = 3;
constexpr uint32_t kShuffleCardRankRow = 81;

// The Semblan base rows (14-byte rows by Semblan id, the flag byte first; record 10 of the first
// battle table file, the table word 0x7CE420): every row but the hero's Semblan's is an empty slot
// whose flag byte is kShuffleNoSemblanFlag, one of the bits the card game's draw skips; so the
// round's Semblan draw is the hero's own Semblan (base level 0), whose card texture
// ("card/semblan/i_prc001.tmx") is of kShuffleSemblanColour with a block of
// kShuffleSemblanBlockColour over its middle half (as a suit card's face).
constexpr uint8_t kShuffleNoSemblanFlag = 0x40;
constexpr Rgb kShuffleSemblanColour = {120, 40, 140}, kShuffleSemblanBlockColour = {20, 90, 110};
std::string shuffle_semblan_base_rows(size_t bytes);

// The evening (time slot 6) of April 7: the social-link script's procedure kShuffleProcedure; the
// calendar goes on at the late night (slot 7) after it; flag kShuffleEventFiredFlag marks it fired.
constexpr int kShuffleMonth = 4, kShuffleDay = 7, kShuffleSlot = 6, kShuffleSkipSlot = 7;
constexpr int16_t kShuffleProcedure = 1;
constexpr int kShuffleEventFiredFlag = 3103;

// The town field's corner that ends the free time: the floor on the picture's near left (the hero's
// +x side, toward the camera) from x kShuffleCornerLeftX on, below z kShuffleCornerTopZ, where the
// play-through never walks: a walk down from the field's start and then left comes into it at the
// picture's left edge, however far down it went. Four hit areas: index 4, the corner's reach below
// the picture (from x kShuffleFarReachX, below z kShuffleFarReachZ), and around the street's gate
// (test_game_disc_encounter.h), which lies inside the corner and stays shut until the town's
// battle, indices 8 (above the gate), 9 (below it) and 10 (beyond it). Their event table entries
// run procedure kShuffleHitProcedure of the field's script. Procedure kTownEntryProcedure (the
// field's minor less one) is the one the field root runs when the town field opens: it does nothing.
constexpr uint16_t kShuffleHitId = 13 << 10 | 4, kShuffleAboveGateHitId = 13 << 10 | 8,
                   kShuffleBelowGateHitId = 13 << 10 | 9, kShuffleBeyondGateHitId = 13 << 10 | 10;
constexpr float kShuffleCornerLeftX = 360, kShuffleCornerFarX = 800, kShuffleCornerTopZ = -170;
constexpr float kShuffleFarReachX = 600, kShuffleFarReachZ = -700;
constexpr int16_t kTownEntryProcedure = 2, kShuffleHitProcedure = 3;

// The late night after the evening: the calendar's slot process takes the hero to the dormitory's
// field 7/1, a floor of kNightFloorColour seen by the town field's camera.
constexpr int kNightFieldMajor = 7, kNightFieldMinor = 1;
constexpr Rgb kNightFloorColour = {40, 60, 120};
std::vector<std::pair<std::string, std::string>> shuffle_night_field_files();

// The card textures: a suit card's face is its suit's colour with a block whose brightness grows
// with the rank; the blank card's face and the common images (card back, frames, highlight) each a
// colour of their own, but the two picture overlays (images 2 and 3), which are black.
constexpr int kShuffleCardWidth = 32, kShuffleCardHeight = 64;
Rgb shuffle_suit_colour(int suit);
Rgb shuffle_rank_block(int rank);
Rgb shuffle_common_colour(int image);
// Common image 1 (a Semblan card's outer frame, drawn over its picture) is opaque only on a border
// of kShuffleFrameBorderX texels left and right and kShuffleFrameBorderY top and bottom.
constexpr int kShuffleFrameBorderX = 5, kShuffleFrameBorderY = 8;
constexpr Rgb kShuffleBlankColour = {235, 235, 235};
// The table ground's three images and the base archive's images, by member.
Rgb shuffle_ground_colour(int image);
Rgb shuffle_base_colour(int member);

// The card game's effect archive: rasters 0 to 2 (the info panel's swirl and captions) of
// shuffle_base_colour(20 + raster); the bursts' rasters: raster 3 the bands' (burst A's band
// picture, from row 2, in kShuffleBandAColour; burst B's, from row 47, in kShuffleBandBColour: an
// added band turns green and blue full whatever lies under it), raster 4 the streaks' and raster
// 5 the glow's, each of one colour.
constexpr int kShuffleBandRasterWidth = 512, kShuffleBandRasterHeight = 128, kShuffleBandBFirstRow = 46;
constexpr Rgb kShuffleBandAColour = {255, 0, 255}, kShuffleBandBColour = {0, 255, 255};
constexpr Rgb kShuffleStreakColour = {255, 0, 0}, kShuffleGlowColour = {0, 0, 255};

// The card game's messages (records of the base archive's message file): the picked card's
// messages 0 to 4, the offers' questions 5 to 7, the reward's 9 to 44 ("Reward NN.", NN the
// record), the shining card's 50.
std::string shuffle_message(int record);
// Record kShuffleChoiceRecord, the offers' choice list: option 0 (spin again, or play another
// round) and option 1 (keep the card, or take the reward), of the texts shuffle_choice gives.
constexpr int kShuffleChoiceRecord = 8;
std::string shuffle_choice(int option);

// The social-link script's evening procedure (appended as procedure kShuffleProcedure) and the
// calendar's schedule row that fires it.
void add_shuffle_procedure(ScriptBuilder& socialLinkScript);
std::vector<uint8_t> shuffle_schedule_row();
// The town field's hit area, its event table entry and its procedures (appended to "f006.bf": the
// field's entry procedure, then procedure kShuffleHitProcedure: the time skipped to the evening,
// the calendar asked to skip).
std::vector<TestHitArea> shuffle_hit_areas();
field_test::EventEntrySpec shuffle_event_entry();
void add_shuffle_hit_procedure(ScriptBuilder& fieldScript);
// The executable's data of the road: the argument counts of the script commands it adds.
class GameExecutable;
void plant_shuffle(GameExecutable& exe);
// The encounter's row of the encounter table (28-byte rows by encounter id).
void add_shuffle_encounter_row(std::string& encounterTable);

// The battle archive's card game files ("battle/shuffle/...") and the data volume's card textures
// ("card/...").
std::vector<std::pair<std::string, std::string>> shuffle_battle_files();
std::vector<std::pair<std::string, std::string>> shuffle_card_files();
