// Texture-upload packets: the packers' bit layouts and the upload chain of a tiled rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Kernel/gs_packet.h"

namespace {

// `i` counts 64-bit halves from `q`, so word(q + 16, 1) is the upper half of the second quadword.
// Copying avoids any demand on the buffer's alignment.
uint64_t word(const uint8_t* q, int i) {
  uint64_t v;
  std::memcpy(&v, q + 8 * i, 8);
  return v;
}

TEST(GsPacket, PackersPlaceEachFieldAndTheRegisterAddress) {
  uint8_t q[16];
  // A non-zero fill shows which bytes a packer leaves alone. The DMA tag writes only the lower
  // half.
  std::memset(q, 0xAB, sizeof q);
  // The address loses its low four bits: 0x12345678 is stored as 0x12345670.
  gsPackDmaTag(q, 1, 0x12345678, 1, 3, 2, 0x40);
  EXPECT_EQ(word(q, 0), 0x40ull | 2ull << 26 | 3ull << 28 | 1ull << 31 | 0x12345670ull << 32 | 1ull << 63);
  EXPECT_EQ(word(q, 1), 0xABABABABABABABABull);  // the upper half is left as it was
  gsPackGifTag(q, 0xE, 1, 2, 0x3FF, 1, 1, 0x7FFF);
  EXPECT_EQ(word(q, 0), 0x7FFFull | 1ull << 15 | 1ull << 46 | 0x3FFull << 47 | 2ull << 58 | 1ull << 60);
  EXPECT_EQ(word(q, 1), 0xEull);
  // The destination fields start at bit 32, and the low half stays 0. The upper half holds the
  // register number, 0x50 here and 0x51 to 0x53 for the next three.
  gsPackBitbltBuf(q, 0x1A0, 10, 0);
  EXPECT_EQ(word(q, 0), 0x1A0ull << 32 | 10ull << 48);
  EXPECT_EQ(word(q, 1), 0x50ull);
  gsPackTrxPos(q, 3, 48, 16);
  EXPECT_EQ(word(q, 0), 48ull << 32 | 16ull << 48 | 3ull << 59);
  EXPECT_EQ(word(q, 1), 0x51ull);
  gsPackTrxReg(q, 16, 32);
  EXPECT_EQ(word(q, 0), 16ull | 32ull << 32);
  EXPECT_EQ(word(q, 1), 0x52ull);
  gsPackTrxDir(q, 0);
  EXPECT_EQ(word(q, 0), 0ull);
  EXPECT_EQ(word(q, 1), 0x53ull);
}

TEST(GsPacket, AThirtyTwoSquareUploadHasAHeaderTwoStripsAndTheEndTag) {
  ASSERT_EQ(qz_guest_init(), 0);
  constexpr GuestAddress kSrc = 0x1A00000;
  // A 64-byte header, two strips of 96 bytes, the 16-byte end tag and 16 spare zero bytes that
  // would reveal an overrun.
  std::vector<uint8_t> out(64 + 2 * 96 + 16 + 16, 0);
  gsBuildTextureUploadPacket(0x300, out.data(), qz_g2h(kSrc), 1024, 64, 32, 32, 32, 16, 0, 16);
  const uint8_t* q = out.data();
  EXPECT_EQ(word(q, 0), 3ull | 1ull << 28);                         // cnt, QWC 3
  EXPECT_EQ(word(q + 16, 0), 2ull | 1ull << 60);                    // PACKED, NLOOP 2, NREG 1
  EXPECT_EQ(word(q + 16, 1), 0xEull);
  EXPECT_EQ(word(q + 32, 0), 0x300ull << 32 | 1ull << 48);           // DBW (32 + 63) / 64 = 1
  EXPECT_EQ(word(q + 48, 0), 16ull | 32ull << 32);
  // Tiles per column (32 >> 4) + (16 >> 4) = 3; srcX 16 starts one column in.
  const uint64_t first = kSrc + 3 * 1024;
  // Each strip is 16 pixels wide: a tag covering four quadwords of setup, then at byte 80 a tag
  // pointing at the pixels. 16 x 32 pixels of 4 bytes are 2048 bytes, or 128 quadwords. The source
  // moves on by a full column of three tiles, 3072 bytes, although only two are sent.
  for (int i = 0; i < 2; ++i) {
    const uint8_t* s = q + 64 + 96 * i;
    SCOPED_TRACE(i);
    EXPECT_EQ(word(s, 0), 4ull | 1ull << 28);
    EXPECT_EQ(word(s + 32, 0), uint64_t(64 + 16 * i) << 32 | 32ull << 48);
    EXPECT_EQ(word(s + 48, 1), 0x53ull);
    EXPECT_EQ(word(s + 64, 0), 128ull | uint64_t(i == 1) << 15 | 2ull << 58);  // IMAGE, EOP on the last
    EXPECT_EQ(word(s + 80, 0), 128ull | 3ull << 28 | (first + uint64_t(i) * 3 * 1024) << 32);
  }
  EXPECT_EQ(word(q + 64 + 192, 0), 7ull << 28);
  EXPECT_EQ(word(q + 64 + 192 + 16, 0), 0ull);  // nothing written past the end tag
}

// A width of 8 holds no full 16-pixel strip, so the end tag directly follows the 64-byte header.
// The buffer has room for one strip, so a stray one would show at byte 80.
TEST(GsPacket, ANarrowUploadIsTheHeaderAndTheEndTag) {
  ASSERT_EQ(qz_guest_init(), 0);
  std::vector<uint8_t> out(64 + 16 + 96, 0);
  gsBuildTextureUploadFixedStride(0, out.data(), qz_g2h(0x1A00000), 0, 0, 8, 16, 0, 0, 0);
  EXPECT_EQ(word(out.data() + 64, 0), 7ull << 28);
  EXPECT_EQ(word(out.data() + 80, 0), 0ull);
}

}  // namespace
