// Start-up tables and per-field packs of the field as files: packs "n%03d_%03d.bin" with dated
// records and talk groups, the comu table "field/table/comutbl.bin", the dungeon floor table
// and the event table, each valid by default with knobs that break it in one chosen way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace field_test {

// A pack record: its start date and slot and its event flag (-1: none).
struct PackRecordSpec {
  uint16_t month, day, slot;
  int32_t flag = -1;
};
// A pack file: the record count word (the records' count unless `countWord` is given), 28 spare
// bytes, the records, then talk groups of the given sizes (entries tagged with their group and
// index in their first u16, each group ended by an 0xFFFF entry). `truncateTo` cuts the file.
std::string pack_file(const std::vector<PackRecordSpec>& records, const std::vector<int>& groupSizes = {},
                      const int32_t* countWord = nullptr, size_t truncateTo = std::string::npos);
// A comu table record: the end mark, or a dated record of a field with its flag lists.
struct ComuRecordSpec {
  bool end = false;
  uint16_t month = 4, day = 5, slot = 0;
  std::vector<int32_t> require;  // up to 7; the rest -1
  std::vector<int32_t> forbid;   // up to 15; the rest -1
  uint16_t major = 0, minor = 0;
};
ComuRecordSpec comu_end_mark();
// The comu table: 128-byte records in order.
std::string comu_table(const std::vector<ComuRecordSpec>& records, size_t truncateTo = std::string::npos);
// A dungeon floor table of `bytes` bytes: 16-byte records whose first word is the floor number.
std::string floor_table(size_t bytes);

// An event table entry ("field/table/h%03d_%03d.bin", 44 bytes): flags that must be set (-1 none),
// facing and button bytes, area name, script procedure (-1: a transition to major/minor/third with
// an optional model animation and sound), target point kind.
struct EventEntrySpec {
  int32_t flags[3] = {-1, -1, -1};
  uint8_t facing = 0, button = 0;
  uint16_t areaName = 0;
  int16_t procedure = -1;
  uint16_t major = 0, minor = 0, third = 0;
  int16_t modelId = 0;
  uint16_t animId = 0;
  int32_t sound = -1;
  int32_t targetKind = 0;
};
// The table: the entries in order, then `trailing` stray bytes (not a whole entry).
std::string event_table(const std::vector<EventEntrySpec>& entries, size_t trailing = 0);

}  // namespace field_test
