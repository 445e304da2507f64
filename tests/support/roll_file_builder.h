// Roll snapshot text (a file, or the lines of an input script's `rng` steps), written from the
// snapshot's line grammar: one key per line, hexadecimal state words, decimal roll pairs.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class RollFileBuilder {
 public:
  // The key and hexadecimal words on one line ("rp", "mt", "eff", "prev").
  RollFileBuilder& words(const char* key, const std::vector<uint32_t>& w) {
    std::string line = key;
    for (uint32_t v : w) {
      char b[16];
      snprintf(b, sizeof b, " %08x", v);
      line += b;
    }
    return raw(line);
  }
  // The engine table and, when given, its cursors.
  RollFileBuilder& rp(const std::vector<uint32_t>& table, int j = -1, int k = -1) {
    words("rp", table);
    if (j >= 0) raw("rpj " + std::to_string(j));
    if (k >= 0) raw("rpk " + std::to_string(k));
    return *this;
  }
  // The twister words, `per_line` to a line.
  RollFileBuilder& mt(const std::vector<uint32_t>& state, size_t per_line) {
    for (size_t i = 0; i < state.size(); i += per_line)
      words("mt", std::vector<uint32_t>(state.begin() + long(i), state.begin() + long(std::min(state.size(), i + per_line))));
    return *this;
  }
  RollFileBuilder& number(const char* key, uint32_t v) { return raw(std::string(key) + " " + std::to_string(v)); }
  // MAX VALUE pairs on one "rolls" line.
  RollFileBuilder& rolls(const std::vector<std::pair<long, long>>& pairs) {
    std::string line = "rolls";
    for (const auto& [max, value] : pairs) line += " " + std::to_string(max) + " " + std::to_string(value);
    return raw(line);
  }
  RollFileBuilder& raw(const std::string& line) {
    text_ += line + "\n";
    return *this;
  }
  const std::string& text() const { return text_; }

  // Words that differ from one another and from zero: base + 0x01010101 * i.
  static std::vector<uint32_t> sequence(size_t n, uint32_t base) {
    std::vector<uint32_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = base + 0x01010101u * uint32_t(i);
    return v;
  }

 private:
  std::string text_;
};
