/*
 * Builds the battle's text data in two forms: message files made from record lists, and a
 * fixed-width name table. Position is the key throughout, so a text's record or row number must
 * equal the cursor or id that looks it up. The names and battle messages travel together in one
 * table file, and plant_battle_texts writes the executable's descriptor for it, so the two must
 * agree on record order.
 */
#include "test_game_disc_battle_texts.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "battle_table_builder.h"
#include "bmd_builder.h"
#include "game_executable.h"
#include "pak_builder.h"
#include "test_game_disc_semblan.h"

namespace {

// The executable's eight battle table descriptors (168 bytes each) and their path strings (32
// bytes each, "battle/t<k>.bin"), as the boot tables lay them out.
constexpr uint32_t kDescriptors = 0x692D40, kDescriptorBytes = 168, kPaths = 0x6A3000;
constexpr uint32_t kSkillNameWord = 0x7CE4EC;
constexpr int kNameDescriptor = 3;
constexpr uint32_t kBattleMessageWord = 0x7CE4E0;

}  // namespace

std::string battle_root_help_messages() {
  bmdbuild::Spec spec;
  for (const char* t : kRootHelpTexts) {
    bmdbuild::Record r;
    r.texts = {t};
    spec.records.push_back(r);
  }
  return bmdbuild::build(spec).bytes;
}

std::string battle_skill_help_messages() {
  bmdbuild::Spec spec;
  // Ids below kSemblanSkill get empty texts, which keep the record index equal to the skill id.
  for (int id = 0; id <= kSemblanSkill; ++id) {
    bmdbuild::Record r;
    r.texts = {id == kSemblanSkill ? kSemblanSkillHelp : ""};
    spec.records.push_back(r);
  }
  return bmdbuild::build(spec).bytes;
}

std::vector<std::pair<std::string, std::string>> battle_text_data_files() {
  return {{"HELP/DATMSG.PAK", PakBuilder().member("datSkillHelp.bmd", battle_skill_help_messages()).build()}};
}

std::string battle_skill_name_table() {
  std::string t(size_t(kSkillNameBytes) * kSkillNameRows, '\0');
  auto name = [&](int id, const char* s) {
    // A name may fill at most 18 of its 19 bytes, so a zero from the table's fill always ends it.
    if (std::strlen(s) >= size_t(kSkillNameBytes)) throw std::logic_error("battle_skill_name_table: a name too long");
    std::memcpy(&t[size_t(kSkillNameBytes) * size_t(id)], s, std::strlen(s));
  };
  name(0, kAttackSkillName);
  name(kSemblanSkill, kSemblanSkillName);
  return t;
}

std::string battle_messages() {
  bmdbuild::Spec spec;
  for (int id = 0; id <= kEscapeRefusedMessage; ++id) {
    bmdbuild::Record r;
    r.texts = {id == kEscapeRefusedMessage ? kEscapeRefusedText : ""};
    spec.records.push_back(r);
  }
  return bmdbuild::build(spec).bytes;
}

void plant_battle_texts(GameExecutable& exe) {
  const uint32_t path = kPaths + 32 * kNameDescriptor;
  // The words pair with the file's records by position: names first, messages second, as
  // battle_text_files builds them.
  const std::string d = battle_table::descriptor(path, path, {kSkillNameWord, kBattleMessageWord});
  // Descriptor 3 starts 3 * 168 = 504 bytes past kDescriptors.
  std::memcpy(exe.at(kDescriptors + kDescriptorBytes * kNameDescriptor), d.data(), d.size());
}

std::vector<std::pair<std::string, std::string>> battle_text_files() {
  return {{"BATTLE/T3.BIN", battle_table::build({battle_skill_name_table(), battle_messages()})}};
}
