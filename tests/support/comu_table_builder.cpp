/*
 * Serialises a table file into a byte string: a 4-byte header, the directory, then the bodies,
 * whose offsets are fixed as they are appended.
 */
#include "comu_table_builder.h"

#include <cstring>

namespace comu_file {

std::string u16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string i32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

std::string rows(const std::vector<std::vector<uint8_t>>& rows) {
  std::string s;
  for (const auto& r : rows) s.append(r.begin(), r.end());
  return s;
}

std::string build(const File& file) {
  std::string out = u16(file.version);
  out += char(file.tableNumber);
  out += '\0';
  std::string body;
  std::string directory;
  for (int n = 0; n < kTables; ++n) {
    Entry e{0, 0};
    if (auto t = file.tables.find(n); t != file.tables.end()) {
      while ((kDirectoryBytes + body.size()) % 4) body += '\0';
      // Offsets count from the start of the file, so the first table present lands at 4 + 8 * 144
      // = 1156, whichever its number.
      e = {static_cast<int32_t>(kDirectoryBytes + body.size()), static_cast<int32_t>(t->second.size())};
      body += t->second;
    }
    // An override replaces only the directory words; the table's bytes stay in the body.
    if (auto o = file.overrides.find(n); o != file.overrides.end()) e = o->second;
    directory += i32(e.offset) + i32(e.size);
  }
  return out + directory + body;
}

}  // namespace comu_file
