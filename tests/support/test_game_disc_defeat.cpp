/*
 * Builds the parts of a battle the hero loses: the field trigger, its script procedure, the enemy
 * and encounter rows, the AI table and the files. Shared ids link them: the event entry names the
 * procedure, which calls the encounter, whose row names the enemy. The add functions change a
 * script or table the caller owns.
 */
#include "test_game_disc_defeat.h"

#include <cstring>
#include <stdexcept>

#include "pak_builder.h"
#include "script_builder.h"
#include "test_game_disc.h"
#include "test_game_disc_return.h"

namespace {

void put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }
void put32(std::string& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }

// CALL_BATTLE (the encounter id) and REQ_CLND_STOP (none).
constexpr int16_t kCallBattle = 0x94, kReqClndStop = 396;

// Here end is one past the last byte needed, so callers check a whole row before writing into it.
void fits(const std::string& t, size_t end, const char* what) {
  if (t.size() < end) throw std::logic_error(std::string(what) + ": the table is too short");
}

}  // namespace

std::vector<TestHitArea> defeat_hit_areas() {
  TestHitArea a{};
  // The mask keeps the low ten bits of the id, here 7, and drops the 13 above them.
  a.index = kDefeatHitId & 0x3FF, a.value = 1;
  std::memcpy(a.centre, kDefeatHitCentre, sizeof a.centre);
  a.width = a.depth = kDefeatHitSize;
  return {a};
}

field_test::EventEntrySpec defeat_event_entry() {
  field_test::EventEntrySpec e;  // no flag, no button
  e.procedure = kDefeatProcedure;
  return e;
}

void add_defeat_procedure(ScriptBuilder& s) {
  // The encounter id has to be on the stack before the command that takes it.
  s.proc("f006_defeat").push_short(int16_t(kDefeatEncounter)).comm(kCallBattle);
  add_battle_return(s);
  s.end();
}

void add_defeat_enemy_row(std::string& t) {
  const size_t r = 62 * size_t(kDefeatEnemy);
  fits(t, r + 62, "add_defeat_enemy_row");
  t[r + 2] = 2, t[r + 3] = char(kBattleEnemyLevel);
  put16(t, r + 4, kDefeatEnemyHp);
  for (size_t k = 0; k < 5; ++k) t[r + 8 + k] = 3;
  put16(t, r + 32, kBattleEnemyExperience);
  t[r + 56] = 100;
  put16(t, r + 58, 5);
}

void add_defeat_enemy_model_row(std::string& t) {
  const size_t r = 232 * size_t(kDefeatEnemy), from = 232 * size_t(kBattleEnemy);
  fits(t, r + 232, "add_defeat_enemy_model_row");
  // Copies the row as it stands now, so the battle's enemy must be filled in first; equal lengths
  // keep later rows in place.
  t.replace(r, 232, t, from, 232);  // the battle's enemy's geometry and animations
}

void add_defeat_encounter_row(std::string& t) {
  const size_t r = 28 * size_t(kDefeatEncounter);
  fits(t, r + 28, "add_defeat_encounter_row");
  put32(t, r, kEncounterNoShuffle);
  // For encounter 2 the row starts at byte 56 and the enemy id goes to 64.
  put16(t, r + 8, kDefeatEnemy);
}

std::string defeat_ai_table(size_t bytes) {
  constexpr size_t kRecordBytes = 164, kRows = 44;
  std::string t(bytes, '\0');
  const size_t r = kRecordBytes * size_t(kDefeatEnemy);
  fits(t, r + kRecordBytes, "defeat_ai_table");
  // Enemy 2's record starts at 328, which puts the weight at 372 and the action at 374.
  t[r + kRows] = char(100);         // row 0, entry 0: its weight
  put16(t, r + kRows + 2, 0x8000);  // the plain attack; picker word 0
  return t;
}

std::vector<std::pair<std::string, std::string>> defeat_data_files() {
  // Procedure 0 does nothing; procedure 1, the game over, stops the calendar.
  ScriptBuilder s;
  // Procedures take their numbers from the order they are added, so game_over must stay second.
  s.proc("field_main").end();
  s.proc("game_over").comm(kReqClndStop).end();
  const std::vector<uint8_t> bf = s.build();
  return {{"FIELD/SCRIPT/FIELD.BF", std::string(bf.begin(), bf.end())}};
}

std::vector<std::pair<std::string, std::string>> defeat_model_files() {
  const std::string box =
      test_box_model(kEnemyBoxLow, kEnemyBoxHigh, Rgb{kDefeatEnemyColour[0], kDefeatEnemyColour[1], kDefeatEnemyColour[2]});
  return {{"MODEL/PACK/EM002.PAC", PakBuilder().member("em002.RMD", box).build()}};
}
