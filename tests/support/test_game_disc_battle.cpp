#include "test_game_disc_battle.h"

#include <cstring>

#include "battle_table_builder.h"
#include "test_game_disc_encounter.h"
#include "game_executable.h"
#include "pak_builder.h"
#include "test_game_disc_panels.h"
#include "script_builder.h"
#include "test_game_disc.h"
#include "test_game_disc_defeat.h"
#include "test_game_disc_formation.h"
#include "test_game_disc_result.h"
#include "test_game_disc_return.h"
#include "test_game_disc_semblan.h"
#include "test_game_disc_shuffle.h"

namespace {

void put32(std::string& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }
void put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }

// The battle's script command: its one argument the encounter id.
constexpr int16_t kCallBattle = 0x94;
// The script command that sets the event flag of its one argument.
constexpr int16_t kSetFlag = 8;

}  // namespace

std::vector<TestHitArea> battle_field_hit_areas() {
  TestHitArea a{};
  a.index = kBattleHitId & 0x3FF, a.value = 1;
  std::memcpy(a.centre, kBattleHitCentre, sizeof a.centre);
  a.width = a.depth = kBattleHitSize;
  return {a};
}

field_test::EventEntrySpec battle_event_entry() {
  field_test::EventEntrySpec e;  // no flag, no button: a hit as soon as the hero stands in the area
  e.procedure = kBattleHitProcedure;
  return e;
}

void add_battle_procedure(ScriptBuilder& s) {
  s.proc("f006_battle").push_short(int16_t(kBattleEncounter)).comm(kCallBattle);
  s.push_short(int16_t(kTownBattleFlag)).comm(kSetFlag);
  add_battle_return(s);
  s.end();
}

// The executable's data of the battle: the battle command's argument count, the battle camera's
// constants, and the base HP and
// SP table (44-byte rows by level, {u16 HP, u16 SP} by character id 0 to 10): every character
// kPartyHp and kPartySp at every level, so the hero enters the battle alive.
void plant_battle(GameExecutable& exe) {
  exe.command_arguments(kCallBattle, 1);
  plant_semblan(exe);
  plant_battle_formation(exe);
  auto f32 = [&exe](uint32_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    exe.word(at, bits);
  };
  // The battle camera's degrees per radian (its view angle is kept in radians), its pitch, up,
  // front and back axes (a camera looks along its front axis, +z) and its half-angle factor.
  f32(0x7CADC0, 57.29578f);
  const float axes[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (uint32_t a = 0; a < 4; ++a)
    for (uint32_t k = 0; k < 3; ++k) f32(0x697870 + 16 * a + 4 * k, axes[a][k]);
  f32(0x7CAD60, 1.0f);
  constexpr uint32_t kBaseHpSpTable = 0x5DC1B4, kLevels = 100, kCharacters = 11;
  for (uint32_t level = 0; level < kLevels; ++level)
    for (uint32_t c = 0; c < kCharacters; ++c) exe.word(kBaseHpSpTable + 44 * level + 4 * c, kPartyHp | uint32_t(kPartySp) << 16);
}

std::vector<std::pair<std::string, std::string>> battle_disc_files() {
  return {{"FIELD/PACK/F221_001.PAC", PakBuilder().end_header().build()},
          {"FIELD/PACK/F221_001.FPC", PakBuilder().member("f221_001.rws", test_floor_world(Rgb{kBattleFloorColour[0], kBattleFloorColour[1], kBattleFloorColour[2]})).build()}};
}

void unit_animations(std::string& t, size_t at, size_t count) {
  for (size_t a = 0; a < count; ++a) {
    const size_t e = at + 10 * a;
    put16(t, e + 0, uint16_t(kUnitActFrame));
    put16(t, e + 2, 100);
    put16(t, e + 4, uint16_t(-1));
    put16(t, e + 8, 6);
  }
}

namespace {

// The battle tables: the three files that fill the battle's table words (20, 20 and 15 records;
// zeroed tables of 16 KiB, as the boot disc gives them, but for those the battle reads here).
constexpr size_t kTableBytes = 0x4000;
std::string tables(size_t count, const std::vector<std::pair<size_t, std::string>>& given) {
  std::vector<std::string> payloads(count, std::string(kTableBytes, '\0'));
  for (const auto& [record, payload] : given) payloads[record] = payload;
  return battle_table::build(payloads);
}

// The enemy table (62-byte rows by enemy id; record 6 of the first file, the table word
// 0x7CE410): the enemy's category, level, HP, SP, its five statistics, its experience and the
// accuracy and power of its plain attack.
std::string enemy_table() {
  std::string t(kTableBytes, '\0');
  const size_t r = 62 * kBattleEnemy;
  t[r + 2] = 2, t[r + 3] = char(kBattleEnemyLevel);
  put16(t, r + 4, kBattleEnemyHp);
  for (size_t k = 0; k < 5; ++k) t[r + 8 + k] = 3;
  put16(t, r + 32, kBattleEnemyExperience);
  t[r + 56] = 90;
  put16(t, r + 58, 5);
  add_defeat_enemy_row(t);
  return t;
}

// The skill table (44-byte rows by skill id; record 0 of the first file, the table word 0x7CE3F8):
// skill 0, the plain attack, a physical skill that always hits once for kAttackDamage (HP mode 4,
// a fixed amount).
std::string skill_table() {
  std::string t(kTableBytes, '\0');
  t[0] = 0x02;                    // a weapon skill: the plain attack
  t[2] = 1;                       // physical
  t[8] = 3, t[9] = 0x2, t[10] = 0x2;  // one target of the other side, chosen with the cursor
  t[14] = 100;                    // hit rate
  t[15] = t[16] = 1;              // one hit
  t[17] = 4;                      // HP mode: the power as the damage
  put16(t, 18, kAttackDamage);    // HP power
  add_semblan_skill_rows(t);
  return t;
}

// A unit's model row as the battle reads it: its geometry block (sphere offset, height, radius),
// its scale percent at byte 20 and, from `animAt`, its animation entries. (A zeroed row would
// scale the unit to nothing and give every animation speed 0, an endless frame count.)
void model_row(std::string& t, size_t r, uint16_t height, uint16_t radius, size_t animAt, size_t anims) {
  put16(t, r + 2, uint16_t(height / 2));
  put16(t, r + 6, height);
  put16(t, r + 8, radius);
  put16(t, r + 20, 100);
  unit_animations(t, r + animAt, anims);
}

// The hero's actor table (296-byte rows by held weapon type; record 4 of the first file, the
// table word 0x7CE408): the row of no weapon (type 0), 26 animations from byte 36.
std::string hero_actor_table() {
  std::string t(kTableBytes, '\0');
  model_row(t, 0, uint16_t(kHeroBoxHigh[1]), uint16_t(kHeroBoxHigh[0]), 36, 26);
  return t;
}

// The enemy model table (232-byte rows by enemy id; record 8 of the first file, the table word
// 0x7CE418): the enemy's row, 19 animations from byte 42.
std::string enemy_model_table() {
  std::string t(kTableBytes, '\0');
  model_row(t, 232 * kBattleEnemy, uint16_t(kEnemyBoxHigh[1]), uint16_t(kEnemyBoxHigh[0]), 42, 19);
  add_defeat_enemy_model_row(t);
  return t;
}

// The weapon strike table (3 percentages by held weapon type, one per number of strikes; record
// 15 of the second file, the table word 0x7CE484): every strike deals the whole damage.
std::string strike_table() {
  std::string t(kTableBytes, '\0');
  for (size_t i = 0; i < 3 * 8; ++i) t[i] = 100;
  return t;
}

// The encounter table (28-byte rows by encounter id; record 4 of the third file, the table word
// 0x7CE4A8): the encounter's one enemy; no stage of its own; no card shuffle after it (the result
// screens of experience and spoils follow the victory at once).
std::string encounter_table() {
  std::string t(kTableBytes, '\0');
  put32(t, 28 * kBattleEncounter, kEncounterNoShuffle);
  put16(t, 28 * kBattleEncounter + 8, kBattleEnemy);
  put_result_drop(t, 28 * kBattleEncounter);
  add_shuffle_encounter_row(t);
  add_defeat_encounter_row(t);
  return t;
}

std::string effect_formation_archive() {
  PakBuilder pak;
  for (int n = 0; n < 60; ++n) pak.member("eff" + std::to_string(100 + n).substr(1) + ".BED", attack_effect_script());
  return pak.build();
}

}  // namespace

// The plain attack's effect script: a formation image of 1584 bytes (8 head bytes, then two parts
// of a 20-byte header and 32 nodes of 24 bytes) with no node, so it shows nothing; part 0 runs
// kAttackEffectFrames frames and switches at the half, part 1 as long.
std::string attack_effect_script() {
  std::string t(1584, '\0');
  put32(t, 8 + 0, kAttackEffectFrames);
  put32(t, 8 + 4, kAttackEffectFrames / 2);
  put32(t, 8 + 788 + 12, kAttackEffectFrames);
  return t;
}

std::string test_enemy_model() {
  return test_box_model(kEnemyBoxLow, kEnemyBoxHigh, Rgb{kEnemyColour[0], kEnemyColour[1], kEnemyColour[2]});
}

// The hero's battle model pack "model/pack/bc001_wp0_c9.pac" (the hero with no weapon in hand):
// member 0 its model, the hero's box.
std::vector<std::pair<std::string, std::string>> battle_archive_files() {
  std::vector<std::pair<std::string, std::string>> files = semblan_skill_files();
  const std::vector<std::pair<std::string, std::string>> more = {{"MODEL/PACK/BC001_WP0_C9.PAC", PakBuilder().member("bc001_wp0_c9.RMD", test_hero_model()).build()},
          // The enemy's model pack "model/pack/em001.pac": its box.
          {"MODEL/PACK/EM001.PAC", PakBuilder().member("em001.RMD", test_enemy_model()).build()},
          result_base_archive_file(),
          {"SKILL/000.BED", attack_effect_script()},
          // The battle's effect formation archive "snd_benc/btleff.bin": its 60 formations (the
          // ailments', a unit's fall and the others the battle plays by number), each as the plain
          // attack's script, showing nothing.
          {"SND_BENC/BTLEFF.BIN", effect_formation_archive()},
          // Its sound bank "skill/000.se": the bank's three parts (head, body, sequences), silent.
          {"SKILL/000.SE", PakBuilder()
                               .member("000.hd", std::string(64, '\0'))
                               .member("000.bd", std::string(64, '\0'))
                               .member("000.sq", std::string(64, '\0'))
                               .build()},
          {"BATTLE/T0.BIN", tables(20, {{0, skill_table()}, {2, skill_presentation_table(kTableBytes)}, {4, hero_actor_table()}, {6, enemy_table()}, {8, enemy_model_table()}, {9, defeat_ai_table(kTableBytes)}, {10, shuffle_semblan_base_rows(kTableBytes)}, {12, semblan_growth_table(kTableBytes)}, {13, semblan_model_table(kTableBytes)}})},
          {"BATTLE/T1.BIN", tables(20, {{15, strike_table()}})},
          {"BATTLE/T2.BIN", tables(15, {{1, result_level_rate_table()}, {4, encounter_table()}, {5, street_encounter_sets(kTableBytes)}, {7, street_encounter_rows(kTableBytes)}})}};
  files.insert(files.end(), more.begin(), more.end());
  for (auto& f : defeat_model_files()) files.push_back(std::move(f));
  const std::vector<std::pair<std::string, std::string>> panels = battle_panel_files();
  files.insert(files.end(), panels.begin(), panels.end());
  return files;
}
