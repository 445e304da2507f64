// Builder of the social-link table file: the version word, the table number and the directory of
// 144 {offset, size} entries, then the tables given, each placed on the next 4-byte boundary
// after the one before.
//
//   comu_file::File f;
//   f.tables[135] = comu_file::rows({{...6 bytes...}});
//   std::string bytes = comu_file::build(f);
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace comu_file {

constexpr int kTables = 144;
constexpr uint32_t kDirectoryBytes = 4 + 8 * kTables;

struct Entry {
  int32_t offset, size;
};

struct File {
  uint16_t version = 1;
  uint8_t tableNumber = 7;
  std::map<int, std::string> tables;  // by directory entry; an entry not given is absent
  std::map<int, Entry> overrides;     // directory words written in place of the computed ones
};
std::string build(const File& file);

// The bytes of rows laid end to end.
std::string rows(const std::vector<std::vector<uint8_t>>& rows);
// Little-endian pieces.
std::string u16(uint16_t v);
std::string i32(int32_t v);

}  // namespace comu_file
