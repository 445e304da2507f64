#include "test_game_disc_battle.h"

#include <cstring>

#include "game_executable.h"
#include "pak_builder.h"
#include "script_builder.h"
#include "test_game_disc.h"

namespace {

void put32(std::string& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }
void put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }

// The battle's script command: its one argument the encounter id.
constexpr int16_t kCallBattle = 0x94;
// An event flag that nothing sets: an event table entry that needs it is no hit.
constexpr uint32_t kNeverSetFlag = 3199;

// The field's event table "h006_003.bin": 44-byte entries by hit index (the flags that must be
// set, facing, button, area name, script procedure or -1 for a transition, the transition's
// field, model, animation, sound, target kind). Entries 0 and 1 (the NPC's hit area) need a flag
// nothing sets, so they are no hit; entry 2 starts the battle's procedure as soon as the hero
// stands in its area.
std::string event_table() {
  constexpr size_t kEntry = 44;
  std::string f(3 * kEntry, '\0');
  for (size_t e = 0; e < 3; ++e) {
    const size_t r = e * kEntry;
    put32(f, r, e == 2 ? 0xFFFFFFFFu : kNeverSetFlag);
    put32(f, r + 4, 0xFFFFFFFFu), put32(f, r + 8, 0xFFFFFFFFu);
    put16(f, r + 16, e == 2 ? uint16_t(kBattleHitProcedure) : uint16_t(0xFFFF));
    put32(f, r + 28, 0xFFFFFFFFu);
  }
  return f;
}

// The field's script "f006.bf": procedures 0 to 2 (procedure 2 is the town field's phase script,
// minor 3 - 1) end at once; procedure 3 calls the battle of the encounter.
std::string field_script() {
  ScriptBuilder s;
  s.proc("f006_000").end();
  s.proc("f006_001").end();
  s.proc("f006_002").end();
  s.proc("f006_battle").push_short(int16_t(kBattleEncounter)).comm(kCallBattle).end();
  const std::vector<uint8_t> bf = s.build();
  return std::string(bf.begin(), bf.end());
}

}  // namespace

std::vector<TestHitArea> battle_field_hit_areas() {
  TestHitArea a{};
  a.index = kBattleHitId & 0x3FF, a.value = 1;
  std::memcpy(a.centre, kBattleHitCentre, sizeof a.centre);
  a.width = a.depth = kBattleHitSize;
  return {a};
}

void add_battle_field_members(PakBuilder& pac) {
  pac.member("h006_003.bin", event_table()).member("f006.bf", field_script());
}

void plant_battle(GameExecutable& exe) { exe.command_arguments(kCallBattle, 1); }

std::vector<std::pair<std::string, std::string>> battle_disc_files() {
  return {{"FIELD/PACK/F221_001.PAC", PakBuilder().end_header().build()},
          {"FIELD/PACK/F221_001.FPC", PakBuilder().member("f221_001.rws", test_floor_world(Rgb{kBattleFloorColour[0], kBattleFloorColour[1], kBattleFloorColour[2]})).build()}};
}

// The hero's battle model pack "model/pack/bc001_wp0_c9.pac" (the hero with no weapon in hand):
// member 0 its model, the hero's box.
std::vector<std::pair<std::string, std::string>> battle_archive_files() {
  return {{"MODEL/PACK/BC001_WP0_C9.PAC", PakBuilder().member("bc001_wp0_c9.RMD", test_hero_model()).build()}};
}
