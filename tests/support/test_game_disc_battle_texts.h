// The synthetic disc's battle texts: the command menu's root-command help file (message file
// member 9 of the panel archive "snd_benc/panel/bp_all.bin"), one record a root command by the
// wheel's order, and the skill name table (19-byte names by skill id), the one record of the
// battle table file "battle/t3.bin" that the executable's table descriptor 3 names for the skill
// name table's word; and the skill help file "help/datSkillHelp.bmd" of the help archive
// "help/datMsg.pak", the skill list's description line. The texts are drawn in the disc's font,
// whose glyphs a test reads back.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "test_game_disc.h"
#include "test_game_disc_texts.h"

class GameExecutable;

// The root commands' help lines, by root cursor: Attack, Skill, Item, Tactics, Semblan, Escape,
// Wait.
constexpr const char* kRootHelpTexts[7] = {"Strike a foe", "Use a skill", "Use an item", "Direct allies",
                                           "Change Semblan", "Run away", "Skip the turn"};
// The names of the plain attack (skill 0) and of the hero's Semblan's skill.
constexpr const char* kAttackSkillName = "Attack";
constexpr const char* kSemblanSkillName = "Zap";
constexpr int kSkillNameBytes = 19, kSkillNameRows = 624;

// Where the command panel puts the root's help line (its upper line, in pixels), and what its
// glyphs look like on a frame: the font's white in the help colour (198, 202, 219) at alpha 229
// over whatever lies behind (the help bar, the stage, a unit).
constexpr int kRootHelpX = 258, kRootHelpY = 381;
inline bool is_help_text(Rgb c) {
  return c.r >= 175 && c.r <= 210 && c.g >= 180 && c.g <= 212 && c.b >= 195 && c.b <= 235 && c.g - c.r <= 22;
}
// The Semblan's skill's description line (record kSemblanSkill of the skill help file), and where
// the skill list's description line puts its first glyph on the help bar (in the help colour):
// its cell, and the glyph's bar in it.
constexpr const char* kSemblanSkillHelp = "Sparks a foe";
constexpr int kSkillHelpX = 198;
constexpr int kSkillHelpGlyphX = kSkillHelpX + kGlyphBar.x, kSkillHelpGlyphY = kRootHelpY + kGlyphBar.y;
// The message strip's caption of an action's skill name: the font's white in the strip's colour.
inline bool is_strip_text(Rgb c) { return c.r >= 190 && c.g >= 220 && c.b >= 240; }

// The skill list's cost of its first row once the list is open: three places of the number font
// (camp font set 1) right-aligned from (list x + 281, list top + 30), the open list's x 38 and top
// 237.
constexpr int kSkillCostX = 38 + 281, kSkillCostY = 237 + 30, kSkillCostFont = 1;

// The battle message file (the word 0x7CE4E0 the battle makes its message handle from): the second
// record of "battle/t3.bin", whose descriptor names that word after the skill name table's. Its
// record kEscapeRefusedMessage, the refused escape's message on the panel's message strip.
constexpr int kEscapeRefusedMessage = 215;
constexpr const char* kEscapeRefusedText = "No escape";
std::string battle_messages();

// Member 9's message file.
std::string battle_root_help_messages();
// The skill name table's bytes.
std::string battle_skill_name_table();
// Descriptor 3 of the executable's battle table descriptors names the skill name table's word and
// the battle message file's.
void plant_battle_texts(GameExecutable& exe);
// The skill help file: one record a skill id, the Semblan's skill's the one with a text.
std::string battle_skill_help_messages();
// The help archive "help/datMsg.pak" (data archive) with the skill help file.
std::vector<std::pair<std::string, std::string>> battle_text_data_files();
// "battle/t3.bin" (battle archive): the skill name table and the battle message file.
std::vector<std::pair<std::string, std::string>> battle_text_files();
