// The PNG writer: files decoded back by libpng and compared pixel for pixel, and their chunk
// layout read byte by byte.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "child.h"
#include "platform/settings/qzpng.h"
#include "png_read.h"
#include "temp_dir.h"

namespace {

// One parsed chunk. The length field is not kept, since data.size() equals it; crc_ok holds the
// result of recomputing the checksum.
struct Chunk {
  std::string type;
  std::string data;
  bool crc_ok;
};

// Reads four bytes, most significant first, so 00 00 01 2C gives 300. There is no bounds check:
// the caller must ensure that at + 4 does not pass the end.
uint32_t be32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The chunks of a PNG file after its signature; empty when the signature or a length is wrong.
std::vector<Chunk> chunks_of(const std::string& file) {
  std::vector<Chunk> out;
  if (file.compare(0, 8, "\x89PNG\r\n\x1A\n", 8) != 0) return out;
  // The 12 bytes are a chunk's fixed cost: length, type and CRC, four each. Fewer than 12 bytes
  // left over at the end are ignored.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = be32(file, at);
    // A length running past the end discards the chunks already collected too, so callers see an
    // empty list rather than a partial one.
    if (at + 12 + length > file.size()) return {};
    Chunk c{file.substr(at + 4, 4), file.substr(at + 8, length), false};
    // The CRC covers type and data but not the length field, hence the start at + 4 and the count
    // 4 + length.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), 4 + length));
    c.crc_ok = crc == be32(file, at + 8 + length);
    out.push_back(c);
    at += 12 + length;
  }
  return out;
}

// The zlib stream of all IDAT chunks, inflated.
std::string image_data(const std::vector<Chunk>& chunks, size_t expected) {
  // The payloads are joined before inflating because one zlib stream may be cut between chunks at
  // any byte.
  std::string stream;
  for (const Chunk& c : chunks)
    if (c.type == "IDAT") stream += c.data;
  // The 16 spare bytes let a slightly overlong stream inflate, so the caller sees the wrong size.
  // A longer one makes uncompress fail, and the returned text then fails the caller's comparison.
  std::string out(expected + 16, '\0');
  uLongf n = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(stream.data()),
                 stream.size()) != Z_OK)
    return "inflate failed";
  out.resize(n);
  return out;
}

// Decodes a PNG file with libpng into RGBA rows; false when libpng cannot read it.
bool decode(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* pixels) {
  return read_rgba_png(path, width, height, pixels);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(PngWriter, OnePixelIsOneZlibStreamOfFiveBytes) {
  TempDir dir;
  const uint8_t pixel[4] = {0x12, 0x34, 0x56, 0x78};
  ASSERT_EQ(qzpng_write_rgba((dir / "one.png").c_str(), 1, 1, pixel), 0);
  const std::vector<Chunk> chunks = chunks_of(read_file(dir / "one.png"));
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  // Width 1, height 1, bit depth 8, colour type 6 (RGBA), then three zero bytes. The explicit 13
  // is needed because the literal contains NULs that would otherwise end the string.
  EXPECT_EQ(chunks.front().data, std::string("\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 13));
  EXPECT_EQ(chunks.back().type, "IEND");
  EXPECT_EQ(chunks.back().data, "");
  for (size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT");
  for (const Chunk& c : chunks) EXPECT_TRUE(c.crc_ok) << c.type;
  // A filter byte of 0 comes before the four pixel bytes, which makes five.
  EXPECT_EQ(image_data(chunks, 5), std::string("\0\x12\x34\x56\x78", 5));
}

TEST(PngWriter, RgbaAndOpaqueImagesDecodeBackToTheSamePixels) {
  struct Case {
    const char* what;
    uint32_t width, height;
    bool opaque;
  } cases[] = {
      {"translucent", 37, 23, false},
      {"opaque (an RGB picture)", 64, 48, true},
      {"one row", 300, 1, false},
      {"one column", 1, 129, true},
      {"large enough for many IDAT chunks", 1024, 512, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(size_t(c.width) * c.height * 4);
    // A seed derived from the size gives each case its own noise, yet the same noise on every run.
    uint32_t seed = c.width * 7919u + c.height;
    for (size_t i = 0; i < pixels.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      pixels[i] = uint8_t(seed >> 16);
      // Every fourth byte is alpha; forcing it to 255 makes the whole picture opaque.
      if (c.opaque && i % 4 == 3) pixels[i] = 255;
    }
    // The top row is recognisable, so an upside-down file cannot pass.
    for (uint32_t x = 0; x < c.width; ++x) pixels[x * 4] = 0xEE;
    const std::string path = dir / (std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
    ASSERT_EQ(qzpng_write_rgba(path.c_str(), c.width, c.height, pixels.data()), 0) << c.what;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(decode(path, &w, &h, &back)) << c.what;
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, c.height) << c.what;
    EXPECT_TRUE(back == pixels) << c.what;

    // The stored rows are filter 0 followed by the row's bytes, first row first.
    const std::vector<Chunk> chunks = chunks_of(read_file(path));
    // Four bytes per pixel plus the filter byte: 37 pixels give 149, and 23 such rows inflate to
    // 3427 bytes. This holds for the opaque cases too, so they must also be stored with alpha.
    const size_t stride = size_t(c.width) * 4 + 1;
    const std::string raw = image_data(chunks, stride * c.height);
    ASSERT_EQ(raw.size(), stride * c.height) << c.what;
    for (uint32_t y = 0; y < c.height; ++y) {
      EXPECT_EQ(raw[y * stride], 0) << c.what << " row " << y;
      // The file's rows are one byte longer than those in memory, so row y starts at y * stride +
      // 1 in raw but at y * (stride - 1) in pixels.
      EXPECT_EQ(memcmp(raw.data() + y * stride + 1, pixels.data() + (stride - 1) * y, stride - 1), 0)
          << c.what << " row " << y;
    }
    // With IHDR and IEND taking two places, more than three chunks means at least two of IDAT.
    if (c.width == 1024) {
      EXPECT_GT(chunks.size(), 3u) << "the data streams out in several IDAT chunks";
    }
  }
}

TEST(PngWriter, BadArgumentsCreateNoFile) {
  TempDir dir;
  const std::string path = dir / "bad.png";
  const uint8_t pixel[4] = {};
  EXPECT_EQ(qzpng_write_rgba(path.c_str(), 0, 1, pixel), -1);
  EXPECT_EQ(qzpng_write_rgba(path.c_str(), 1, 0, pixel), -1);
  EXPECT_EQ(qzpng_write_rgba(path.c_str(), 1, 1, nullptr), -1);
  // At four bytes per pixel this width needs a row of 2^31 bytes. The buffer holds a single pixel,
  // so the size must be rejected before any pixel is read.
  EXPECT_EQ(qzpng_write_rgba(path.c_str(), 0x20000000u, 1, pixel), -1);
  // height x (width x 4 + 1) reaching 2^32
  EXPECT_EQ(qzpng_write_rgba(path.c_str(), 0x10000, 0x4000, pixel), -1);
  // The calls above share one path, so this single check covers them all.
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(qzpng_write_rgba((dir / "no-folder/x.png").c_str(), 1, 1, pixel), -1);
}

// The size limit and the signal setting apply to a whole process, so they are changed in a child
// and the other tests keep theirs.
TEST(PngWriter, AFailedWriteIsReportedAndLeavesThePartialFile) {
  TempDir dir;
  const std::string path = dir / "big.png";
  const int status = run_in_child([&] {
    // By default, exceeding the file size limit kills the process with SIGXFSZ. Once it is
    // ignored, the write fails with an error that the writer can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    // Exit code 90 keeps a failed setup apart from 1, which means the writer did not return -1.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    // One MiB of noise hardly compresses, so the output is sure to pass 4096 bytes; a plain
    // picture might fit and the write succeed.
    std::vector<uint8_t> noise(512 * 512 * 4);
    uint32_t seed = 1;
    for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    // Leaving through _exit skips destructors and exit handlers in the child, so the parent's
    // TempDir and test state are left to the parent.
    _exit(qzpng_write_rgba(path.c_str(), 512, 512, noise.data()) == -1 ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
  // The parent looks for the file after the child has ended, which pins down that the writer does
  // not delete its output on failure.
  EXPECT_TRUE(exists(path));
}

}  // namespace
