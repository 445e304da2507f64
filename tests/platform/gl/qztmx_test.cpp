// The platform's TMX decoder: colour conversions, palettes (first palette, index order, 16-bit
// entry 0 transparent) and the refusals of hostile headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gl/qztmx.h"
#include "tmx_builder.h"

namespace {

// Low byte first, the order the decoder reads 16-bit texels and palette entries in: 0x7C1F becomes
// the bytes 1F 7C.
std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// Gives back a copy of the RGBA bytes, 4 per pixel, so the image still holds its own buffer and
// the caller must free it. A refused file gives an empty vector, which is why tests check the size
// before indexing.
std::vector<uint8_t> decode(const std::string& file, QzTmxImage* image) {
  if (qztmx_decode(file.data(), file.size(), image) != 0) return {};
  return std::vector<uint8_t>(image->pixels, image->pixels + size_t(image->width) * image->height * 4);
}

TEST(QzTmx, ThirtyTwoBitAlphaWidensFromTheConsoleScale) {
  // The length 16 is given because the last byte is zero and a plain C string would end before it.
  // Alpha scales by 255/128 and truncates: 0x7E is 126, 126 * 255 / 128 = 251.02, so 251; 0x40
  // gives 127.5, so 127.
  const std::string px("\x01\x02\x03\x80" "\x04\x05\x06\x7E" "\x07\x08\x09\x40" "\x0A\x0B\x0C\x00", 16);
  QzTmxImage image;
  const auto rgba = decode(TmxBuilder(0, 2, 2).pixels(px).build(), &image);
  ASSERT_EQ(rgba.size(), 16u);
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 251, 7, 8, 9, 127, 10, 11, 12, 0}));
  qztmx_free(&image);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0u);
}

TEST(QzTmx, TwentyFourAndSixteenBitPixelsAreOpaque) {
  QzTmxImage image;
  auto rgba = decode(TmxBuilder(1, 1, 1).pixels("\x10\x20\x30").build(), &image);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0x10, 0x20, 0x30, 255}));
  qztmx_free(&image);
  // 0x7C1F: red 31, green 0, blue 31.
  rgba = decode(TmxBuilder(2, 1, 1).pixels(le16(0x7C1F)).build(), &image);
  // Five bits widen by a shift of 3 with the low bits left zero, so 31 becomes 248 and not 255.
  EXPECT_EQ(rgba, (std::vector<uint8_t>{248, 0, 248, 255}));
  qztmx_free(&image);
}

TEST(QzTmx, SixteenBitPaletteEntryZeroIsTransparent) {
  // Entries 0 and 1 hold the same white, so the two pixels can differ only in alpha.
  std::string pal = le16(0x7FFF) + le16(0x7FFF);
  for (int i = 2; i < 16; ++i) pal += le16(0);
  QzTmxImage image;
  // The low nibble is the left pixel: 0x10 shows entry 0, then entry 1.
  const auto rgba = decode(TmxBuilder(20, 2, 1).palettes(1, 2, pal).pixels("\x10").build(), &image);
  ASSERT_EQ(rgba.size(), 8u);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{248, 248, 248, 0, 248, 248, 248, 255}));
  qztmx_free(&image);
}

TEST(QzTmx, EightBitIndexEightShowsFileEntrySixteen) {
  std::string pal;
  // Each entry's red is its own place in the file, so a pixel's red tells which entry was read.
  for (int i = 0; i < 256; ++i) pal += std::string{char(i), 0, 0, char(0x80)};
  QzTmxImage image;
  const auto rgba = decode(TmxBuilder(19, 4, 1).palettes(1, 0, pal).pixels(std::string("\x08\x10\x07\x18", 4)).build(),
                           &image);
  ASSERT_EQ(rgba.size(), 16u);
  EXPECT_EQ(rgba[0], 16) << "index 8";
  EXPECT_EQ(rgba[4], 8) << "index 16";
  EXPECT_EQ(rgba[8], 7) << "index 7 stays";
  EXPECT_EQ(rgba[12], 24) << "index 24 stays";
  qztmx_free(&image);
}

TEST(QzTmx, TwoPalettesUseTheFirstAndPixelsFollowBoth) {
  std::string first, second;
  for (int i = 0; i < 16; ++i) first += std::string{char(10 + i), 0, 0, char(0x80)};
  for (int i = 0; i < 16; ++i) second += std::string{char(100 + i), 0, 0, char(0x80)};
  QzTmxImage image;
  // Had the pixels been taken from right after the first palette, the byte would be 100 (0x64),
  // and the reds 14 and 16 instead of 11 and 12.
  const auto rgba = decode(TmxBuilder(20, 2, 1).palettes(2, 0, first + second).pixels("\x21").build(), &image);
  ASSERT_EQ(rgba.size(), 8u);
  EXPECT_EQ(rgba[0], 11) << "low nibble 1 through the first palette";
  EXPECT_EQ(rgba[4], 12) << "high nibble 2";
  qztmx_free(&image);
}

// Hostile headers: each is refused with the output cleared.
TEST(QzTmx, RefusedFiles) {
  // 64 bytes are 16 entries of 4 bytes: whole for a 4-bit image, too few for the 256 entries of an
  // 8-bit one.
  const std::string pal16(64, '\x01');
  struct Case {
    const char* what;
    std::string file;
  };
  // The 3 x 2 image has all the 3 bytes its 6 nibbles need, so only its odd width is wrong. The
  // huge 4-bit one is 65534 wide, an even width, so that it is refused for its size.
  const Case cases[] = {
      {"short", std::string(63, '\0')},
      {"id", TmxBuilder(0, 1, 1).pixels("abcd").header_byte(0, 3).build()},
      {"byte 1", TmxBuilder(0, 1, 1).pixels("abcd").header_byte(1, 1).build()},
      {"magic", TmxBuilder(0, 1, 1).pixels("abcd").header_byte(11, 'X').build()},
      {"pixel format", TmxBuilder(3, 1, 1).pixels("abcd").build()},
      {"zero width", TmxBuilder(0, 0, 1).pixels("abcd").build()},
      {"zero height", TmxBuilder(0, 1, 0).pixels("abcd").build()},
      {"4-bit width 3", TmxBuilder(20, 3, 2).palettes(1, 0, pal16).pixels("abc").build()},
      {"direct colour with palette", TmxBuilder(0, 1, 1).palettes(1, 0, pal16).pixels("abcd").build()},
      {"indexed without palette", TmxBuilder(19, 1, 1).pixels("a").build()},
      {"palette format", TmxBuilder(20, 2, 1).palettes(1, 1, pal16).pixels("a").build()},
      {"palette cut", TmxBuilder(19, 1, 1).palettes(1, 0, pal16).pixels("a").build()},
      {"pixels short", TmxBuilder(0, 2, 2).pixels(std::string(15, 'a')).build()},
      {"65535x65535 with a few bytes", TmxBuilder(0, 65535, 65535).pixels(std::string(16, 'a')).build()},
      // 32768 x 32768 x 4 is 2^32, which is 0 in 32 bits.
      {"32768x32768 without pixels", TmxBuilder(0, 32768, 32768).build()},
      {"65535x65535 4-bit", TmxBuilder(20, 65534, 65535).palettes(1, 0, pal16).pixels("ab").build()},
  };
  for (const Case& c : cases) {
    // Starts with non-zero sizes and a non-null pointer, so a refusal that left the output
    // untouched would fail the checks below.
    QzTmxImage image{7, 7, reinterpret_cast<uint8_t*>(1)};
    EXPECT_EQ(qztmx_decode(c.file.data(), c.file.size(), &image), -1) << c.what;
    EXPECT_EQ(image.pixels, nullptr) << c.what;
    EXPECT_EQ(image.width, 0u) << c.what;
  }
  EXPECT_EQ(qztmx_decode(nullptr, 100, nullptr), -1);
  QzTmxImage image;
  EXPECT_EQ(qztmx_decode(nullptr, 100, &image), -1);
  qztmx_free(nullptr);
}

}  // namespace
