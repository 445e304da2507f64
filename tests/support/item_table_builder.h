// Builders of the store's start-up table files: the item table file ("event/itemtbl.bin") and
// the Semblan model table ("facility/ps_model.bin").
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace item_table {

// Row sizes of the thirteen tables, in file order.
constexpr std::array<uint32_t, 13> kRowBytes = {40, 16, 32, 32, 36, 28, 28, 16, 32, 20, 32, 8, 12};
constexpr uint32_t kCalendarRecords = 35;

// The rows of each table as raw bytes (a multiple of the row size); `counts` may overrule the
// header's row count of a table (to build a file whose counts lie).
struct File {
  std::array<std::string, 13> rows;
  std::array<int64_t, 13> counts{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::string calendar = std::string(kCalendarRecords * 32, '\0');
};
std::string build(const File& file);

// Little-endian pieces of a row.
void put16(std::string& row, uint32_t offset, uint16_t v);
void put32(std::string& row, uint32_t offset, uint32_t v);

}  // namespace item_table

namespace ps_model {

struct Record {
  int16_t offset[3] = {0, 0, 0};
  int16_t startAnimation = 0;
  float scale = 1.0f;
  float turn = 0.0f;
  int16_t opacity = 255;
  int16_t rotation = 0;
  uint8_t ambient[4] = {0, 0, 0, 0};      // alpha, blue, green, red
  uint8_t directional[4] = {0, 0, 0, 0};  // alpha, blue, green, red
  int16_t screenX = 0, screenY = 0;
};
struct Set {
  std::vector<Record> records;
  std::vector<std::array<float, 4>> rotations;
};
// A file of the two sets; `counts` (N0, R0, N1, R1), when given, overrule the header.
std::string build(const Set& set0, const Set& set1, const int32_t* counts = nullptr);

}  // namespace ps_model
