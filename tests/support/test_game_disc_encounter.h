// The synthetic disc's field encounter: the town field 6/3 has a hit area on its left (resource
// 0x3404, where the play-through never goes) whose procedure of the field script takes the hero
// to the town's other street, field 36/1, at a start marker there. That street's hit file holds
// one spawn marker (type 15), where the field's pop scheduler places an enemy unit: the street's
// encounter row (the field rows cover majors 30 to 39, hence its number) names an encounter set
// whose one band holds encounter 1, the battle's encounter, which the weighted pick gives. Its symbol
// model is a box of kSymbolColour; the field enemy table gives its think parameters (the open
// field reads kind 1's). The street's floor carries collision data (its chase aims at the ground
// under the hero); the town field's does not, so the play-through's pictures stay as they were.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "field_table_builder.h"
#include "test_game_disc.h"
#include "test_game_disc_battle.h"
#include "test_game_disc_return.h"

class GameExecutable;
class ScriptBuilder;

// The hit area that leads to the street: index 6 of the town field's hit file, on the hero's +x
// side (the picture's left) of the battle's return marker, across his way left from it; its event
// table entry 6 is taken as soon as the hero stands in it once the town's battle has set its flag
// (kTownBattleFlag): on the first walk the gate is shut, and the card game's corner lies around it
// (test_game_disc_shuffle.h). Its sides: x from kEncounterGateNearX to kEncounterGateFarX, z from
// kEncounterGateBottomZ to kEncounterGateTopZ.
constexpr uint16_t kEncounterGateHitId = 13 << 10 | 6;
constexpr float kEncounterGateNearX = 360, kEncounterGateFarX = 560;
constexpr float kEncounterGateTopZ = -380, kEncounterGateBottomZ = -540;
// Procedure 4 of the town's script is the gate's (2, the town's start, and 3 are the card game
// road's); the street's own script holds its start, procedure 0 (minor - 1).
constexpr int16_t kEncounterGateProcedure = 4;
constexpr int kStreetMajor = 36, kStreetMinor = 1;
// The street's start marker (type 14) the gate names.
constexpr uint16_t kEncounterEntryMarker = 9;
constexpr float kEncounterEntryPosition[3] = {-500, 0, 300}, kEncounterEntryYaw = 0;
// The spawn marker (type 15): the enemy stands there, facing the camera (yaw 180).
constexpr uint16_t kFieldEnemyMarker = 1;
constexpr float kFieldEnemyPosition[3] = {-500, 0, 700}, kFieldEnemyYaw = 180;
// The street's floor.
constexpr Rgb kStreetFloorColour{60, 110, 70};
// The symbol model "model/symbol/es001.RMD" (band 1's, id 1).
constexpr uint8_t kSymbolColour[3] = {230, 120, 30};
constexpr float kSymbolBoxLow[3] = {-45, 0, -45}, kSymbolBoxHigh[3] = {45, 90, 45};
// Kind 1's think parameters: it sees the hero within kEnemySightRange all round and touches him
// within kEnemyEngageDistance.
constexpr float kEnemySightRange = 700, kEnemyEngageDistance = 160;
// The field battle's stage: the encounter row names none, so (street major + 200, 1).
constexpr int kFieldBattleStageMajor = kStreetMajor + 200, kFieldBattleStageMinor = 1;

// The street's encounter row and its set: records 5 (the encounter sets) and 7 (the field rows)
// of the battle table file "battle/t2.bin". Set kStreetEncounterSet gives band 1 alone, its one
// entry encounter 1; the street's row of the picks ((major - 31) x 20 + minor - 1) and of the
// counts ((major - 30) x 20) name it, one enemy placed at the start, none kept by the re-spawn.
constexpr int kStreetEncounterSet = 1;
std::string street_encounter_sets(size_t bytes);
std::string street_encounter_rows(size_t bytes);

std::vector<TestHitArea> encounter_gate_hit_areas();
field_test::EventEntrySpec encounter_gate_event_entry();
// Procedure 4 of the town's field script "f006.bf".
void add_encounter_gate_procedure(ScriptBuilder& s);
// The executable's data the road reads (none beyond the play-through's).
void plant_field_encounter(GameExecutable& exe);
// The field enemy table, the street's archives and the stage's files (data archive); the symbol
// model and the result's level archives (battle archive).
std::vector<std::pair<std::string, std::string>> field_encounter_data_files();
std::vector<std::pair<std::string, std::string>> field_encounter_model_files();

// ---- The hero's level-up after the field battle ----
// The level archive "battle/result/br_level.bin": result message file 0 (its messages 2 to 4 the
// hero level-up's: kLevelUpText with the new level, the stock's growth and its capacity), message
// file 1 (character 6's skills), the growth message file and the two icon texture sets (set 0's
// frames 0 to 3 the level-up banner's titles and flashes, frame 11 its bar, each a block of its
// own colour). The hero level-up archive "battle/result/br_lvh.bin": texture sets L0, L1, L2, L3
// and rasters R0 (the banner) and R1 (the strip) of the hero's page.
constexpr const char* kLevelUpText = "LEVEL UP ";
constexpr const char* kStockUpText = "STOCK UP";
constexpr const char* kStockText = "STOCK ";
struct LevelFrame {
  int w, h;
  uint8_t r, g, b;
};
// Icon set 0's frames 0 to 11.
LevelFrame level_icon_frame(int frame);
std::pair<std::string, std::string> result_level_archive_file();
std::pair<std::string, std::string> result_lvh_archive_file();
std::pair<std::string, std::string> semblan_status_archive_file();

// The collision data of a floor of `cells` x `cells` squares (two triangles each, in rows along z)
// of half side `half`: the world sector's collision extension (plug-in 0x11D) with a tree of three
// splits along z over four leaves of a quarter of the rows each. The field's ground rays (an
// enemy's chase aims at the ground under the hero) hit the floor through it.
std::vector<uint8_t> floor_collision_extension(int cells, float half);
