// The synthetic disc's battle stretch: in the town field 6/3 a hit area (resource 0x3402) to the
// hero's right whose event table entry starts procedure 0 of the field's script "f006.bf", which
// calls the battle of encounter kBattleEncounter through the game sequence; the encounter, its
// enemy and the battle's tables, models and files.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "field_table_builder.h"

class GameExecutable;
class PakBuilder;
class ScriptBuilder;

// The hit area that starts the battle: index 2 of the field's hit file, its centre and size.
constexpr uint16_t kBattleHitId = 13 << 10 | 2;
constexpr float kBattleHitCentre[3] = {-700, 0, -300}, kBattleHitSize = 1000;
constexpr int16_t kBattleHitProcedure = 0;
constexpr int32_t kBattleEncounter = 1;
// The flag the battle's procedure sets as it calls the battle: the street's gate opens with it.
constexpr int kTownBattleFlag = 3104;
// The encounter row's flag that keeps the card shuffle off after the battle.
constexpr uint32_t kEncounterNoShuffle = 0x2;
// The battle's stage 221/1 (the encounter row names none): "field/pack/f221_001.fpc" holds its
// world, a floor of kBattleFloorColour.
constexpr int kBattleStageMajor = 221, kBattleStageMinor = 1;
constexpr uint8_t kBattleFloorColour[3] = {90, 70, 150};
// The party's base HP and SP at every level.
constexpr uint16_t kPartyHp = 60, kPartySp = 40;
// The encounter's one enemy: enemy id kBattleEnemy (its row of the enemy table), its battle model
// "model/pack/em001.pac" a box of kEnemyColour.
constexpr uint16_t kBattleEnemy = 1;
constexpr int kBattleEnemyLevel = 1;
constexpr uint16_t kBattleEnemyHp = 30, kBattleEnemyExperience = 12;
// The hero's plain attack (skill 0) takes kAttackDamage HP.
constexpr uint16_t kAttackDamage = 10;
// The length in frames of the plain attack's effect script (it shows nothing).
constexpr uint32_t kAttackEffectFrames = 20;
// The plain attack's effect script "skill/000.BED".
std::string attack_effect_script();
// `count` animation entries of a unit's model row from byte `at` of `t`, 10 bytes each {act frame,
// speed percent, hold length, reach, blend frames}: every animation at its own speed, its act
// point at frame kUnitActFrame, no hold, blending in 6 frames.
constexpr int16_t kUnitActFrame = 10;
void unit_animations(std::string& t, size_t at, size_t count);
constexpr uint8_t kEnemyColour[3] = {40, 200, 230};
constexpr float kEnemyBoxLow[3] = {-40, 0, -40}, kEnemyBoxHigh[3] = {40, 120, 40};
std::string test_enemy_model();

// One hit area record of the field's hit file (32 bytes).
struct TestHitArea {
  uint16_t index, value;
  float centre[3];
  float width, depth;
};
// The hit areas the battle stretch adds to the town field's hit file.
std::vector<TestHitArea> battle_field_hit_areas();
// The battle's entry of the town field's event table (kBattleHitId's, taken as soon as the hero
// stands in the area) and its procedure of the field script "f006.bf" (procedure
// kBattleHitProcedure), which calls the battle of the encounter.
field_test::EventEntrySpec battle_event_entry();
void add_battle_procedure(ScriptBuilder& s);
// The executable's data of the battle stretch.
void plant_battle(GameExecutable& exe);
// The battle archive's files of the battle stretch: the battle models.
std::vector<std::pair<std::string, std::string>> battle_archive_files();
// The disc files of the battle stretch.
std::vector<std::pair<std::string, std::string>> battle_disc_files();
