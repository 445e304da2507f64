// The synthetic disc's battle formation and battle camera data: the formation table's entry 0,
// which puts the hero and the one enemy face to face near the stage's middle, the battle camera's
// factors, the battle's base scene colour and the Semblan skill's presentation row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Entry 0 of the formation table: the hero's spot (party spot 0) and the enemy's (enemy spot 0),
// on the world's z axis either side of the stage's middle; the entry takes one enemy of each size.
constexpr float kFormationHeroSpot[2] = {0, -250}, kFormationEnemySpot[2] = {0, 250};
// What the enemy spot is made for: a unit of this radius and height (the synthetic enemy fits).
constexpr float kFormationEnemyRadiusCap = 75, kFormationEnemyHeightCap = 200;

// The Semblan skill's colours while it plays (packed red, green, blue, alpha): the stage at half
// its brightness, the characters' lights white.
constexpr uint32_t kSkillStageColour = 0xFF808080, kSkillCharColour = 0xFFFFFFFF;

class GameExecutable;
// The formation table's entry 0, the battle camera's factors and the base scene colour, in the
// executable's data.
void plant_battle_formation(GameExecutable& exe);
// The skill presentation table (28-byte rows by skill id; record 2 of the first battle table file,
// the table word 0x7CE400): the Semblan skill's row.
std::string skill_presentation_table(size_t bytes);
