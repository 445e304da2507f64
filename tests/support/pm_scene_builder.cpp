/*
 * Builds event scene files and their records as little-endian byte vectors. A caller makes record
 * bytes with cut_record or key_record, wraps them in a Table (cut_table does so for a single cut)
 * and passes the tables to file(), which writes the header and contents and appends the bytes in
 * the given order. Table sizes and counts are written as given, without being checked against the
 * bytes, so a test can make them disagree.
 */
#include "pm_scene_builder.h"

#include <cstddef>

namespace pm_scene {

namespace {
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

std::vector<uint8_t> file(int number, const std::vector<Table>& tables, uint32_t version, Faults faults) {
  std::vector<uint8_t> out(32 + 16 * tables.size());
  out[8] = 'P';
  out[9] = 'M';
  out[10] = 'D';
  out[11] = static_cast<uint8_t>('0' + number);
  // Zero replaces the count too; a negative value keeps the real one.
  put32(out, 16, faults.entryCount >= 0 ? static_cast<uint32_t>(faults.entryCount) : static_cast<uint32_t>(tables.size()));
  put32(out, 20, version);
  for (size_t i = 0; i < tables.size(); ++i) {
    const size_t e = 32 + 16 * i;
    put32(out, e, tables[i].type);
    put32(out, e + 4, tables[i].recordSize);
    put32(out, e + 8, tables[i].count);
    // The size is read before the table's bytes are appended, so it is where they will begin: with
    // two tables, the first of 36 bytes, the offsets are 64 and 100. The signed sum lets a
    // negative delta move an offset back.
    put32(out, e + 12, static_cast<uint32_t>(static_cast<int64_t>(out.size()) + faults.offsetDelta));
    out.insert(out.end(), tables[i].bytes.begin(), tables[i].bytes.end());
  }
  // Recorded before the cut, so a shortened file still states its full length.
  put32(out, 4, static_cast<uint32_t>(out.size()));
  // A cut longer than the file empties it.
  const size_t cut = faults.cutShort < out.size() ? faults.cutShort : out.size();
  out.erase(out.end() - static_cast<std::ptrdiff_t>(cut), out.end());
  return out;
}

std::vector<uint8_t> cut_record(const Cut& c) {
  std::vector<uint8_t> out(36);
  put32(out, 0, static_cast<uint32_t>(c.start));
  put32(out, 4, static_cast<uint32_t>(c.end));
  put32(out, 8, static_cast<uint32_t>(c.total));
  put32(out, 12, static_cast<uint32_t>(c.extra));
  put32(out, 16, static_cast<uint32_t>(c.fieldMajor));
  put32(out, 20, static_cast<uint32_t>(c.fieldMinor));
  out[24] = c.pcControl;
  out[25] = c.counter;
  out[26] = c.placement;
  out[27] = 0xEE;  // not read
  put16(out, 28, static_cast<uint16_t>(c.environment));
  put16(out, 30, static_cast<uint16_t>(c.soundFlag));
  put32(out, 32, c.flags);
  return out;
}

Table cut_table(const Cut& c) { return {0, 36, 1, cut_record(c)}; }

}  // namespace pm_scene

namespace pm_scene {
std::vector<uint8_t> key_record(uint16_t kind, uint16_t frame, uint16_t aux, uint16_t index, uint16_t owner,
                                int16_t path, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out(60);
  put16(out, 0, kind);
  put16(out, 2, frame);
  put16(out, 4, aux);
  put16(out, 6, index);
  put16(out, 8, owner);
  put16(out, 10, static_cast<uint16_t>(path));
  // Body bytes past the 48th are dropped, which keeps the record at 60 bytes.
  for (size_t i = 0; i < body.size() && i < 48; ++i) out[12 + i] = body[i];
  return out;
}
}  // namespace pm_scene
