// Builder of TMX images for tests.
#include "tmx_builder.h"

#include <stdexcept>

namespace {
void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
// Least significant byte first whatever the host's order: 96 is stored as 60 00 00 00. The four
// bytes must exist already.
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

TmxBuilder::TmxBuilder(uint8_t pixel_format, uint16_t width, uint16_t height)
    : format_(pixel_format), width_(width), height_(height) {}

TmxBuilder& TmxBuilder::palettes(uint8_t count, uint8_t format, const std::string& bytes) {
  palette_count_ = count;
  palette_format_ = format;
  palette_bytes_ = bytes;
  return *this;
}

TmxBuilder& TmxBuilder::pixels(const std::string& bytes) {
  pixel_bytes_ = bytes;
  return *this;
}

TmxBuilder& TmxBuilder::size_word(uint32_t size) {
  size_word_ = size;
  return *this;
}

TmxBuilder& TmxBuilder::header_byte(size_t offset, uint8_t value) {
  // The two override strings hold 64 bytes each, so a larger offset would write past them.
  if (offset >= 64) throw std::invalid_argument("TMX header byte out of range");
  overrides_[offset] = static_cast<char>(value);
  // A mark apart from the value lets a byte be overridden with 0.
  overridden_[offset] = 1;
  return *this;
}

TmxBuilder& TmxBuilder::truncate(size_t bytes) {
  truncate_ = bytes;
  return *this;
}

std::string TmxBuilder::build() const {
  std::string out(64, '\0');
  out[0] = 2;
  out[1] = 0;
  out.replace(8, 4, "TMX0");
  out[16] = static_cast<char>(palette_count_);
  out[17] = static_cast<char>(palette_format_);
  put16(out, 18, width_);
  put16(out, 20, height_);
  out[22] = static_cast<char>(format_);
  out += palette_bytes_;
  out += pixel_bytes_;
  // Taken before the cut below: 32 pixel bytes without a palette record 96 even when the file is
  // truncated to 50.
  put32(out, 4, size_word_ ? *size_word_ : static_cast<uint32_t>(out.size()));
  // Overrides come after the computed fields, so they win over the size word too.
  for (size_t i = 0; i < 64; ++i)
    if (overridden_[i]) out[i] = overrides_[i];
  // A cut at or past the built length changes nothing.
  if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
  return out;
}
