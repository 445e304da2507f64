// Builder of TMX images for tests: the 64-byte header, then the palettes and the pixel bytes as
// given. By default the header's size word is the built file's length and its identification
// bytes are right; each knob breaks it in one chosen way.
//
//   TmxBuilder t(19, 16, 2);                       // 8-bit indices, 16 x 2
//   t.palettes(1, 0, palette_bytes).pixels(index_bytes);
//   std::string file = t.build();
#pragma once
#include <cstdint>
#include <optional>
#include <string>

class TmxBuilder {
 public:
  TmxBuilder(uint8_t pixel_format, uint16_t width, uint16_t height);

  // The palette block: its count and format, and its bytes as they stand in the file.
  TmxBuilder& palettes(uint8_t count, uint8_t format, const std::string& bytes);
  TmxBuilder& pixels(const std::string& bytes);

  // Faults.
  TmxBuilder& size_word(uint32_t size);      // the size word records this instead of the length
  TmxBuilder& header_byte(size_t offset, uint8_t value);  // one header byte overwritten
  TmxBuilder& truncate(size_t bytes);        // the file is cut to its first `bytes` bytes

  std::string build() const;

 private:
  uint8_t format_;
  uint16_t width_, height_;
  uint8_t palette_count_ = 0, palette_format_ = 0;
  std::string palette_bytes_, pixel_bytes_;
  std::optional<uint32_t> size_word_;
  std::string overrides_ = std::string(64, '\0');
  std::string overridden_ = std::string(64, '\0');
  std::optional<size_t> truncate_;
};
