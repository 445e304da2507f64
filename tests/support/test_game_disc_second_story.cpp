#include "test_game_disc_second_story.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "game_executable.h"
#include "item_table_builder.h"
#include "pak_builder.h"
#include "script_builder.h"
#include "test_game_disc_encounter.h"

namespace {

// The script commands the day's procedure uses: the common WAIT (its one argument the frames) and
// the field's CHANGE_DUNGEON_FLOOR (its one argument the floor).
constexpr int16_t kWait = 12, kChangeDungeonFloor = 0x78;
constexpr int16_t kHoldFrames = 60;

void put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }

// The day table's area below the item table holds 4,096 bytes.
constexpr size_t kDayRowBytes = 40, kDayTableBytes = 4096;
constexpr size_t kFloorRecordBytes = 16;

// A floor record: an ordinary (not generated) field, no teleport pad, no room bounds, no flags,
// block script 0 and no floor effect file.
void floor_record(std::string& t, int floor, uint16_t major, uint16_t minor) {
  const size_t r = kFloorRecordBytes * size_t(floor);
  put16(t, r, major);
  put16(t, r + 2, minor);
  t[r + 13] = char(0xFF);
}

std::string field_name(uint16_t major, uint16_t minor) {
  char name[16];
  std::snprintf(name, sizeof name, "%03u_%03u", unsigned(major), unsigned(minor));
  return name;
}

const std::string& file_of(const std::vector<std::pair<std::string, std::string>>& files, const std::string& path) {
  for (const auto& [name, bytes] : files)
    if (name == path) return bytes;
  throw std::logic_error("the second story's files: the disc has no " + path + " to copy");
}

}  // namespace

void plant_second_story(GameExecutable& exe) {
  exe.command_arguments(kWait, 1).command_arguments(kChangeDungeonFloor, 1);
}

void add_second_story_procedure(ScriptBuilder& script) {
  if (script.proc_index("second_story_day_0") != kSecondStoryProcedure)
    throw std::logic_error("the second story's procedure is not procedure " + std::to_string(kSecondStoryProcedure));
  // The dungeon's floor, then the day held (the epilogue calendar starts the next day once the
  // day's script has ended, and the dungeon is no field sequence that idles it).
  script.proc("second_story_day_0")
      .push_short(int16_t(kSecondStoryFloor))
      .comm(kChangeDungeonFloor)
      .label("second_story_hold")
      .push_short(kHoldFrames)
      .comm(kWait)
      .go_to("second_story_hold")
      .end();
}

std::string second_story_day_table() {
  std::string t(kDayTableBytes, '\0');
  // Day 0: the script procedure (byte 3 255), its date and slot, and no flags to set or clear.
  put16(t, 0, uint16_t(kSecondStoryProcedure));
  t[3] = char(0xFF);
  t[4] = char(kSecondStoryMonth), t[5] = char(kSecondStoryDay), t[6] = char(kSecondStorySlot);
  for (size_t k = 8; k < kDayRowBytes; k += 2) put16(t, k, 0xFFFF);
  return t;
}

std::string vell_floor_table() {
  std::string t(kFloorRecordBytes * size_t(kSecondStoryFloor + 1), '\0');
  // Floor 0, where no run goes on this disc, names the same field.
  for (int floor = 0; floor <= kSecondStoryFloor; ++floor) floor_record(t, floor, kVellFloorMajor, kVellFloorMinor);
  return t;
}

void add_second_story_files(std::vector<std::pair<std::string, std::string>>& files) {
  const std::string enemies = file_of(files, "FIELD/TABLE/ENEMY.BIN");
  const std::string camp = file_of(files, "CAMP/CAMP_ALL.PAK");
  const std::string name = field_name(kVellFloorMajor, kVellFloorMinor);
  const std::vector<uint8_t> collision = floor_collision_extension(kFieldFloorCells, kFieldFloorHalf);
  const std::vector<std::pair<std::string, std::string>> more = {
      {"EVENT/DEREZ_ITEMTBL.BIN", item_table::build(item_table::File{})},
      {"EVENT/DEREZ_SEQ.BIN", second_story_day_table()},
      {"FIELD/TABLE/DUNGEONVELL.BIN", vell_floor_table()},
      {"FIELD/TABLE/ENEMY_DEREZ.BIN", enemies},
      {"CAMP/CAMP_ALL2.PAK", camp},
      // The memory card screen's icon archive of the second story (the first story's icon).
      {"CAMP/AGS_ICON.BIN", file_of(files, "CAMP/ICON.BIN")},
      {"FIELD/PACK/F" + name + ".PAC", PakBuilder().member("f" + name + ".CMR", test_field_camera()).build()},
      {"FIELD/PACK/F" + name + ".FPC",
       PakBuilder().member("f" + name + ".rws", test_floor_world(kVellFloorColour, collision)).build()}};
  files.insert(files.end(), more.begin(), more.end());
}
