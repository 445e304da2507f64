/*
 * Builds binary table images as byte strings for tests. Each record or entry starts as a zeroed
 * block of fixed size and gets its fields at set offsets, so bytes without a field stay zero.
 * Values are copied in the host's byte order. Truncation comes last, so it can end an image inside
 * a record.
 */
#include "field_table_builder.h"

#include <cstring>

namespace field_test {

namespace {
// Overwrites bytes in place and never grows the string, so the caller must size the record first.
void put_u16(std::string& s, size_t at, uint16_t v) { std::memcpy(&s[at], &v, 2); }
void put_i32(std::string& s, size_t at, int32_t v) { std::memcpy(&s[at], &v, 4); }
// A limit at or above the size, npos included, leaves the image whole; nothing is padded.
std::string cut(std::string s, size_t truncateTo) {
  if (truncateTo < s.size()) s.resize(truncateTo);
  return s;
}
}  // namespace

std::string pack_file(const std::vector<PackRecordSpec>& records, const std::vector<int>& groupSizes,
                      const int32_t* countWord, size_t truncateTo) {
  std::string s(32, '\0');
  put_i32(s, 0, countWord ? *countWord : static_cast<int32_t>(records.size()));
  for (const PackRecordSpec& r : records) {
    std::string rec(32, '\0');
    put_u16(rec, 0, r.month);
    put_u16(rec, 2, r.day);
    put_u16(rec, 4, r.slot);
    put_i32(rec, 8, r.flag);
    s += rec;
  }
  for (size_t g = 0; g < groupSizes.size(); ++g) {
    // The extra pass, with i equal to the size, writes the end entry, so a group of size 0 is that
    // entry alone. Entry 5 of group 2 is tagged 205.
    for (int i = 0; i <= groupSizes[g]; ++i) {
      std::string e(32, '\0');
      put_u16(e, 0, i == groupSizes[g] ? 0xFFFF : static_cast<uint16_t>(g * 100 + i));
      s += e;
    }
  }
  return cut(s, truncateTo);
}

ComuRecordSpec comu_end_mark() {
  ComuRecordSpec r;
  r.end = true;
  return r;
}

std::string comu_table(const std::vector<ComuRecordSpec>& records, size_t truncateTo) {
  std::string s;
  for (const ComuRecordSpec& r : records) {
    std::string rec(128, '\0');
    put_u16(rec, 0, r.end ? 0xFFFF : 0);
    put_u16(rec, 2, r.month);
    put_u16(rec, 4, r.day);
    put_u16(rec, 6, r.slot);
    // Seven words from offset 8 end at 36 (0x24), where the fifteen forbid words start and run up
    // to 0x60. Longer lists lose their surplus.
    for (int i = 0; i < 7; ++i) put_i32(rec, 8 + 4 * i, i < static_cast<int>(r.require.size()) ? r.require[i] : -1);
    for (int i = 0; i < 15; ++i) put_i32(rec, 0x24 + 4 * i, i < static_cast<int>(r.forbid.size()) ? r.forbid[i] : -1);
    put_u16(rec, 0x60, r.major);
    put_u16(rec, 0x62, r.minor);
    s += rec;
  }
  return cut(s, truncateTo);
}

std::string floor_table(size_t bytes) {
  std::string s(bytes, '\0');
  // A last record with under 4 bytes stays zero: 34 bytes hold floors 0 and 1, then two zero
  // bytes.
  for (size_t at = 0; at + 4 <= bytes; at += 16) put_i32(s, at, static_cast<int32_t>(at / 16));
  return s;
}

std::string event_table(const std::vector<EventEntrySpec>& entries, size_t trailing) {
  std::string s;
  for (const EventEntrySpec& e : entries) {
    std::string rec(44, '\0');
    for (int i = 0; i < 3; ++i) put_i32(rec, 4 * i, e.flags[i]);
    rec[12] = static_cast<char>(e.facing);
    rec[13] = static_cast<char>(e.button);
    put_u16(rec, 14, e.areaName);
    put_u16(rec, 16, static_cast<uint16_t>(e.procedure));
    put_u16(rec, 18, e.major);
    put_u16(rec, 20, e.minor);
    put_u16(rec, 22, e.third);
    put_u16(rec, 24, static_cast<uint16_t>(e.modelId));
    put_u16(rec, 26, e.animId);
    put_i32(rec, 28, e.sound);
    put_i32(rec, 32, e.targetKind);
    s += rec;
  }
  return s + std::string(trailing, '\x5A');
}

}  // namespace field_test
