// Event scene files (.PM1, .PM2, .PM3) for tests and fuzz seeds: the 32-byte header, the table
// of contents and the tables in the order given, laid out from the format's offsets (not from
// the reader's records), with knobs that break a file in one chosen way.
#pragma once
#include <cstdint>
#include <vector>

namespace pm_scene {

struct Table {
  uint32_t type = 0;
  uint32_t recordSize = 0;
  uint32_t count = 0;
  std::vector<uint8_t> bytes;  // the records
};

struct Faults {
  int64_t entryCount = -1;   // >= 0: written in place of the number of tables
  int64_t offsetDelta = 0;   // added to every table's offset
  uint32_t cutShort = 0;     // bytes cut off the end of the file
};

// File `number` (1 to 3) with its magic "PMD<number>" and the version.
std::vector<uint8_t> file(int number, const std::vector<Table>& tables, uint32_t version = 12, Faults faults = {});

// A 36-byte cut record.
struct Cut {
  int32_t start = 0, end = 100, total = 100, extra = 0;
  int32_t fieldMajor = 0, fieldMinor = 0;
  uint8_t pcControl = 0, counter = 0, placement = 0;
  int16_t environment = 0, soundFlag = 0;
  uint32_t flags = 0;
};
std::vector<uint8_t> cut_record(const Cut& c);
// The type-0 table holding one cut record.
Table cut_table(const Cut& c);

}  // namespace pm_scene

namespace pm_scene {
// A 60-byte key record: kind, frame, aux, index, owner resource id, path index, then the 48-byte
// body (record +12 on) from `body` (shorter bodies are zero-filled).
std::vector<uint8_t> key_record(uint16_t kind, uint16_t frame, uint16_t aux, uint16_t index, uint16_t owner,
                                int16_t path, const std::vector<uint8_t>& body);
}  // namespace pm_scene
