#include "test_game_disc_semblan.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "game_executable.h"
#include "pak_builder.h"
#include "test_game_disc.h"
#include "test_game_disc_battle.h"

namespace {

void put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }

constexpr size_t kSkillRowBytes = 44, kGrowthRowBytes = 70, kSemblanModelRowBytes = 88;

// The skill's file names as the battle forms them: the skill id in three hexadecimal digits.
std::string skill_file(const char* folder, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%03X.%s", folder, unsigned(kSemblanSkill), extension);
  return name;
}

}  // namespace

// The colour scale of the units' colour blends (0x7CAF08), by which a colour's bytes become factors
// of 1.0 at 255: 1/255 (with 0 every blend, as the summoned Semblan's fade in, gives black).
void plant_semblan(GameExecutable& exe) { exe.word(0x7CAF08, 0x3B808081); }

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

// The row: +2 its geometry block {sphere offset x, y, z, height, radius}, +12 and +18 its places
// from the hero's feet in the hero's frame (the two placing modes: behind him), +24 its scale percent,
// +26 six animations of 10 bytes {act frame, speed percent, hold length, reach, blend frames},
// +86 its opacity (alpha byte).
std::string semblan_model_table(size_t bytes) {
  std::string t(bytes, '\0');
  const size_t r = kSemblanModelRowBytes * kHeroSemblan;
  const uint16_t height = uint16_t(kSemblanBoxHigh[1]), radius = uint16_t(kSemblanBoxHigh[0]);
  put16(t, r + 4, uint16_t(height / 2));
  put16(t, r + 8, height);
  put16(t, r + 10, radius);
  for (size_t m = 0; m < 2; ++m)
    for (size_t k = 0; k < 3; ++k) put16(t, r + 12 + 6 * m + 2 * k, uint16_t(kSemblanPlace[k]));
  put16(t, r + 24, 100);
  unit_animations(t, r + 26, 6);
  t[r + 86] = char(0xFF);
  return t;
}

// The effect script "skill/00A.BED" (the plain attack's: it shows nothing) and the sound bank
// "skill/00A.se" (three silent parts).
std::vector<std::pair<std::string, std::string>> semblan_skill_files() {
  const std::string bed = attack_effect_script();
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
