// The synthetic disc's Semblan skill: the hero's starting Semblan (id kHeroSemblan) knows one skill
// from the start, kSemblanSkill, a menu skill that costs SP and takes a fixed amount of the one
// enemy's HP; its effect script and sound bank in the battle archive.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The Semblan the new game gives the hero (the executable's starting Semblan row).
constexpr uint16_t kHeroSemblan = 1;
// Its one skill (row kSemblanSkill of the skill table), its SP cost and its damage.
constexpr int16_t kSemblanSkill = 10;
constexpr uint16_t kSemblanSkillCost = 8, kSemblanSkillDamage = 15;

// The Semblan's battle model "model/semblan/ps001.RMD": a box of kSemblanColour.
constexpr uint8_t kSemblanColour[3] = {230, 180, 40};
constexpr float kSemblanBoxLow[3] = {-60, 0, -60}, kSemblanBoxHigh[3] = {60, 260, 60};
// Where it stands when summoned, from the hero's feet in the hero's frame: behind him.
constexpr int16_t kSemblanPlace[3] = {0, 0, -150};

class GameExecutable;
// The executable's data the summon reads: the colour scale of the units' colour blends.
void plant_semblan(GameExecutable& exe);

// Writes the skill's row into the skill table (44-byte rows by skill id).
void add_semblan_skill_rows(std::string& skillTable);
// The Semblan growth table (70-byte rows by Semblan id; record 12 of the first battle table file,
// the table word 0x7CE428): the hero's Semblan knows kSemblanSkill from the start.
std::string semblan_growth_table(size_t bytes);
// The Semblan model table (88-byte rows by Semblan id; record 13 of the first battle table file,
// the table word 0x7CE42C): the hero's Semblan's geometry (its box), its places behind the hero,
// its scale, its six animations at their own speed, and its opacity.
std::string semblan_model_table(size_t bytes);
// The battle archive's files of the skill: the Semblan's model, the skill's effect script and its
// sound bank.
std::vector<std::pair<std::string, std::string>> semblan_skill_files();
