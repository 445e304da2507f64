#include "test_game_disc_semblan.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "pak_builder.h"
#include "test_game_disc.h"

namespace {

void put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }
void put32(std::string& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }

constexpr size_t kSkillRowBytes = 44, kGrowthRowBytes = 70;
// The skill's effect script runs this many frames (it shows nothing).
constexpr uint32_t kSkillEffectFrames = 20;

// The skill's file names as the battle forms them: the skill id in three hexadecimal digits.
std::string skill_file(const char* folder, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%03X.%s", folder, unsigned(kSemblanSkill), extension);
  return name;
}

}  // namespace

// The Semblan's skill: a magic skill listed in the battle's skill menu, costing kSemblanSkillCost
// SP, that always hits one enemy chosen with the cursor once for kSemblanSkillDamage HP (HP mode 4,
// the power as the damage).
void add_semblan_skill_rows(std::string& t) {
  const size_t r = kSkillRowBytes * size_t(kSemblanSkill);
  if (t.size() < r + kSkillRowBytes) throw std::logic_error("add_semblan_skill_rows: the table is too short");
  t[r + 1] = 0x2;  // a skill of the battle's skill menu
  t[r + 2] = 2;    // magic
  t[r + 3] = 2;    // its cost in SP
  put16(t, r + 4, kSemblanSkillCost);
  t[r + 8] = 3, t[r + 9] = 0x2, t[r + 10] = 0x2;  // one target of the other side, chosen with the cursor
  t[r + 14] = 100;                                 // hit rate
  t[r + 15] = t[r + 16] = 1;                       // one hit
  t[r + 17] = 4;
  put16(t, r + 18, kSemblanSkillDamage);
}

std::string semblan_growth_table(size_t bytes) {
  std::string t(bytes, '\0');
  const size_t r = kGrowthRowBytes * kHeroSemblan;
  // Skill entry 0 {learn level 0: known from the start, kind 1: a skill, the skill id}.
  t[r + 6] = 0, t[r + 7] = 1;
  put16(t, r + 8, uint16_t(kSemblanSkill));
  return t;
}

// The effect script "skill/00A.BED" (a formation image as the plain attack's: two parts, no node)
// and the sound bank "skill/00A.se" (three silent parts).
std::vector<std::pair<std::string, std::string>> semblan_skill_files() {
  std::string bed(1584, '\0');
  put32(bed, 8 + 0, kSkillEffectFrames);
  put32(bed, 8 + 4, kSkillEffectFrames / 2);
  put32(bed, 8 + 788 + 12, kSkillEffectFrames);
  const std::string stem = skill_file("", "");
  char model[40];
  std::snprintf(model, sizeof model, "MODEL/SEMBLAN/PS%03X.RMD", unsigned(kHeroSemblan));
  return {{model, test_box_model(kSemblanBoxLow, kSemblanBoxHigh, Rgb{kSemblanColour[0], kSemblanColour[1], kSemblanColour[2]})},
          {skill_file("SKILL/", "BED"), bed},
          {skill_file("SKILL/", "SE"), PakBuilder()
                                           .member(stem + "hd", std::string(64, '\0'))
                                           .member(stem + "bd", std::string(64, '\0'))
                                           .member(stem + "sq", std::string(64, '\0'))
                                           .build()}};
}
