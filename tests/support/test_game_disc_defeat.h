// The synthetic disc's defeat: far up the town field 6/3, beyond the save point, a hit area
// (resource 0x3407) whose procedure of the field script "f006.bf" calls the battle of an
// encounter the hero cannot win (one enemy of kDefeatEnemyHp HP, whose attacks each take a
// sixth of the hero's HP: the plain attack's fixed damage), then the battle return's hero-death
// watch and field change. After the defeat the watch starts the game over, procedure 1 of the
// main field script "field/script/field.bf", which asks the calendar to stop: the game root goes
// back to the opening and its title.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "field_table_builder.h"
#include "test_game_disc_battle.h"

class ScriptBuilder;

// The hit area: index 7 of the town field's hit file (its event table entry 7, run as soon as the
// hero stands in it), its centre and side; procedure 5 of the town's script is its.
constexpr uint16_t kDefeatHitId = 13 << 10 | 7;
constexpr float kDefeatHitCentre[3] = {0, 0, 1600}, kDefeatHitSize = 300;
constexpr int16_t kDefeatProcedure = 5;
// The encounter and its one enemy (its battle model "model/pack/em002.pac" a box of
// kDefeatEnemyColour): its AI record makes it answer every turn with the plain attack.
constexpr int32_t kDefeatEncounter = 2;
constexpr uint16_t kDefeatEnemy = 2;
constexpr uint16_t kDefeatEnemyHp = 9999;
constexpr uint8_t kDefeatEnemyColour[3] = {200, 40, 40};

std::vector<TestHitArea> defeat_hit_areas();
field_test::EventEntrySpec defeat_event_entry();
void add_defeat_procedure(ScriptBuilder& s);
// The enemy's rows of the enemy table (62-byte rows) and of the enemy model table (232-byte rows),
// and the encounter's row of the encounter table (28-byte rows), in tables of the battle archive.
void add_defeat_enemy_row(std::string& enemy_table);
void add_defeat_enemy_model_row(std::string& enemy_model_table);
void add_defeat_encounter_row(std::string& encounter_table);
// The enemy AI table (164-byte records by enemy id; record 9 of the battle's first table file, the
// table word 0x7CE41C), `bytes` long: the enemy's record decides by its rows, and row 0's one entry
// is the plain attack on a target the default picker finds.
std::string defeat_ai_table(size_t bytes);
// The main field script (data archive) and the enemy's model pack (battle archive).
std::vector<std::pair<std::string, std::string>> defeat_data_files();
std::vector<std::pair<std::string, std::string>> defeat_model_files();
