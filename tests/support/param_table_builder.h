// Builder of packed parameter tables (the staff-roll table of the ending archives): a 28-byte
// header {header word, command offset, command size, entry count, size-table offset, text offset,
// text size}, the size table (one byte per entry), the text block (zero-terminated entries) and
// the command block. By default it writes a valid table; each knob breaks it in one chosen way.
//
//   ParamTableBuilder t;
//   t.entry("STAFF").entry("Alpha").caption().line().blank(2).line().end();
//   std::string image = t.build();
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ParamTableBuilder {
 public:
  ParamTableBuilder& header(uint32_t h) { return header_ = h, *this; }
  // An entry: its text and terminating zero.
  ParamTableBuilder& entry(const std::string& text) { return entries_.push_back(text), *this; }
  // Commands of the command block.
  ParamTableBuilder& end() { return byte(0); }
  ParamTableBuilder& line() { return byte(1); }
  ParamTableBuilder& caption() { return byte(2); }
  ParamTableBuilder& blank(uint8_t n) { return byte(3).byte(n); }
  ParamTableBuilder& half() { return byte(4); }
  ParamTableBuilder& byte(uint8_t b) { return commands_.push_back(char(b)), *this; }

  // Faults: a header field replaced by `value` (field index 0..6 as above); the size byte of
  // entry `index` replaced.
  ParamTableBuilder& field(int index, uint32_t value) { return fields_[index] = value, *this; }
  ParamTableBuilder& size_byte(size_t index, uint8_t value) { return sizes_.push_back({index, value}), *this; }

  std::string build() const {
    std::string sizes, text;
    for (const std::string& e : entries_) {
      sizes.push_back(char(e.size() + 1));
      text += e;
      text.push_back('\0');
    }
    for (const auto& [i, v] : sizes_) sizes[i] = char(v);
    const uint32_t sizesAt = 28, textAt = sizesAt + uint32_t(sizes.size()), commandsAt = textAt + uint32_t(text.size());
    uint32_t h[7] = {header_, commandsAt, uint32_t(commands_.size()), uint32_t(entries_.size()), sizesAt, textAt,
                     uint32_t(text.size())};
    for (int i = 0; i < 7; ++i)
      if (fields_[i]) h[i] = *fields_[i];
    std::string out(28, '\0');
    for (int i = 0; i < 7; ++i)
      for (int b = 0; b < 4; ++b) out[size_t(4 * i + b)] = char(h[i] >> (8 * b));
    return out + sizes + text + commands_;
  }

 private:
  uint32_t header_ = 0x31504D54;
  std::vector<std::string> entries_;
  std::string commands_;
  std::optional<uint32_t> fields_[7];
  std::vector<std::pair<size_t, uint8_t>> sizes_;
};
