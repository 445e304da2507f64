// Builder of battle table files: length-prefixed records, each padded to a multiple of 16 bytes,
// and of the descriptors that name a file's slot words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace battle_table {

// A file of `payloads` in order. `lengths`, when given, overrule the recorded length of the
// record at the same index (to build a file whose lengths lie).
std::string build(const std::vector<std::string>& payloads, const std::vector<int64_t>& lengths = {});

// A 168-byte descriptor: the two scenarios' path addresses and up to 20 slot addresses (a zero
// ends the list; fewer than 20 are followed by zeros).
std::string descriptor(uint32_t mainPath, uint32_t answerPath, const std::vector<uint32_t>& slots);

// Plants the fusion-spell table at guest address `at` (33 rows: spell 272 + r naming Semblans a
// and b) and points the battle's table word at it. By default the rows name Semblans nobody
// holds, so no fusion spell is offered.
void plant_fusion_table(uint32_t at, uint16_t a = 998, uint16_t b = 999);

}  // namespace battle_table
