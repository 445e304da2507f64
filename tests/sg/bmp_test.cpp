// BMP files read and written through the engine's file-name streams over a file system of the
// test's own on a temporary folder: every stored bit count, both headers, palettes, run-length
// rows, hostile headers, and written files read back by a parser of the test's own.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "sg/sg_bmp.h"
#include "sg/sg_engine.h"
#include "sg/sg_fs.h"
#include "sg/sg_image.h"
#include "sg_fixture.h"
#include "temp_dir.h"

namespace {

using namespace sgtest;
using Bytes = std::vector<uint8_t>;

// ---- A file system over a folder: "tst:NAME" is the folder's file NAME ----
std::string gRoot;
// Maps the guest address of an open SgFile to its descriptor. dir_open adds the entry and
// dir_close removes it, so an entry left at TearDown is a file that was not closed.
std::map<GuestAddress, int> gFds;
// While set, dir_write fails with -1 though the file itself opened normally. SetUp clears it, so
// one test cannot spoil the next.
bool gFailWrites = false;

// Opens a file of the folder for the engine and fills in its record. A "tst:" prefix is cut off if
// it is there, and a failed open leaves both the record and gFds untouched.
int32_t dir_open(void*, SgFile* f, GuestAddress path, uint32_t flags) {
  std::string name = static_cast<const char*>(qz_g2h(path));
  if (name.rfind("tst:", 0) == 0) name = name.substr(4);
  int mode = (flags & kSgFileWrite) ? ((flags & kSgFileRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (flags & kSgFileCreate) mode |= O_CREAT;
  // Only a plain write empties an existing file; opening it with append or read as well keeps its
  // contents.
  if ((flags & kSgFileWrite) && !(flags & kSgFileAppend) && !(flags & kSgFileRead)) mode |= O_TRUNC;
  const int fd = ::open((gRoot + "/" + name).c_str(), mode | O_CLOEXEC, 0644);
  if (fd < 0) return kSgFsRefused;
  gFds[qz_h2g(f)] = fd;
  // Seeking to the end yields the length but also moves the descriptor, so the next line has to
  // bring it back to 0 to match the position.
  f->length = ::lseek(fd, 0, SEEK_END);
  ::lseek(fd, 0, SEEK_SET);
  f->position = 0;
  f->status = 2;
  return 1;
}
int32_t dir_close(SgFile* f) {
  ::close(gFds[qz_h2g(f)]);
  gFds.erase(qz_h2g(f));
  return 0;
}
int32_t dir_read(SgFile* f, void* dst, int32_t n) {
  const ssize_t r = ::read(gFds[qz_h2g(f)], dst, size_t(n));
  if (r > 0) f->position += r;
  // A failed read counts as 0 bytes, the same as the end of the file, and leaves the position
  // alone.
  return int32_t(r < 0 ? 0 : r);
}
int32_t dir_write(SgFile* f, const void* src, int32_t n) {
  if (gFailWrites) return -1;
  const ssize_t r = ::write(gFds[qz_h2g(f)], src, size_t(n));
  if (r > 0) f->position += r;
  return int32_t(r);
}
// Origin 1 counts from the start, 2 from the current position and 3 from the end. For 3 the offset
// is negated, so an offset of 10 in a file of 100 bytes lands at 90. The new position goes into
// the first of the caller's two 64-bit words and the second is zeroed.
int64_t* dir_seek(int64_t* out, SgFile* f, int32_t offset, int32_t origin) {
  const int whence = origin == 1 ? SEEK_SET : origin == 2 ? SEEK_CUR : SEEK_END;
  f->position = ::lseek(gFds[qz_h2g(f)], origin == 3 ? -offset : offset, whence);
  out[0] = f->position;
  out[1] = 0;
  return out;
}
int32_t dir_eof(SgFile* f) { return f->position >= ::lseek(gFds[qz_h2g(f)], 0, SEEK_END) ? 1 : 0; }
int32_t dir_exists(void*, GuestAddress path) {
  std::string name = static_cast<const char*>(qz_g2h(path));
  // Without a colon, find gives npos, and npos + 1 wraps to 0, so the whole name is used.
  return ::access((gRoot + "/" + name.substr(name.find(':') + 1)).c_str(), F_OK) == 0;
}

// ---- BMP files of the test's own ----
void le(Bytes& b, uint32_t v, int n) {
  // The low byte goes first whatever the host's byte order: the value 0x0102 in two bytes is
  // stored as 02, 01.
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Describes a BMP file field by field; bytes() puts it together without checking that the fields
// agree, which lets tests build broken files. As it stands, it is one 24-bit pixel with no pixel
// data.
struct Bmp {
  uint32_t headerSize = 40;
  int32_t width = 1, height = 1;
  uint32_t bits = 24, compression = 0, used = 0;
  // Entries must be 3 bytes long with a 12-byte header and 4 bytes with the others.
  Bytes palette;       // as stored
  Bytes pixels;        // as stored, from the pixel offset
  // Shifts the pixel offset away from the end of the palette. A positive value also puts that many
  // filler bytes there; a negative one adds none, so the offset points into the palette.
  int32_t offsetDelta = 0;
  Bytes bytes() const {
    Bytes b = {'B', 'M'};
    // The file size is left at 0, so the files that load also show that the reader does not rely
    // on it.
    le(b, 0, 4);
    le(b, 0, 4);
    // With a 40-byte header and 256 entries this is 14 + 40 + 1024 = 1078. A negative offsetDelta
    // works too, since unsigned addition wraps around.
    const uint32_t offset = 14 + headerSize + uint32_t(palette.size()) + uint32_t(offsetDelta);
    le(b, offset, 4);
    le(b, headerSize, 4);
    // The 12-byte header stores width and height in 16 bits and ends after the bit count, with no
    // fields for compression or colours used.
    if (headerSize == 12) {
      le(b, uint32_t(width), 2), le(b, uint32_t(height), 2), le(b, 1, 2), le(b, bits, 2);
    } else {
      le(b, uint32_t(width), 4), le(b, uint32_t(height), 4), le(b, 1, 2), le(b, bits, 2);
      le(b, compression, 4), le(b, 0, 4), le(b, 0, 4), le(b, 0, 4), le(b, used, 4), le(b, 0, 4);
      while (b.size() < 14 + headerSize) b.push_back(0);
    }
    b.insert(b.end(), palette.begin(), palette.end());
    for (int32_t i = 0; i < offsetDelta; ++i) b.push_back(0xAB);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};
// A palette of n entries: entry i = blue i, green 2i, red 3i (and 0x77 as fourth byte).
Bytes palette(int n, int entry) {
  Bytes p;
  for (int i = 0; i < n; ++i) {
    // The values are cut to a byte, so in entry 255 green is 510 - 256 = 254 and red is 765 - 512
    // = 253. The tests apply the same cast to what they expect.
    p.push_back(uint8_t(i)), p.push_back(uint8_t(2 * i)), p.push_back(uint8_t(3 * i));
    // The image must show 255 as its fourth byte, so a 0x77 turning up there would mean that the
    // stored byte was copied.
    if (entry == 4) p.push_back(0x77);
  }
  return p;
}

// ---- An independent reading of written files ----
struct Parsed {
  uint32_t fileSize, offset, headerSize, compression, used, important;
  int32_t width, height;
  uint16_t planes, bits;
  std::vector<std::array<uint8_t, 4>> palette;  // stored B, G, R, fourth
  std::vector<Bytes> rows;                      // rows as stored, top row first, padding included
};
uint32_t rd(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t(b.at(at + i)) << (8 * i);
  // at() throws beyond the end, so a written file that is too short fails the test instead of
  // yielding stray bytes.
  return v;
}
// Takes files with a 40-byte header only, as the palette is read from byte 54 up to the pixel
// offset in entries of 4 bytes.
Parsed parse(const Bytes& b) {
  Parsed p{};
  EXPECT_EQ(b.at(0), 'B');
  EXPECT_EQ(b.at(1), 'M');
  p.fileSize = rd(b, 2, 4), p.offset = rd(b, 10, 4), p.headerSize = rd(b, 14, 4);
  p.width = int32_t(rd(b, 18, 4)), p.height = int32_t(rd(b, 22, 4));
  p.planes = uint16_t(rd(b, 26, 2)), p.bits = uint16_t(rd(b, 28, 2));
  p.compression = rd(b, 30, 4), p.used = rd(b, 46, 4), p.important = rd(b, 50, 4);
  EXPECT_EQ(rd(b, 6, 4), 0u);
  for (size_t at = 54; at < p.offset; at += 4) p.palette.push_back({b.at(at), b.at(at + 1), b.at(at + 2), b.at(at + 3)});
  // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes.
  const size_t row = ((size_t(p.width) * p.bits + 31) / 32) * 4;
  // The file stores the bottom row first, so going from the last stored row back to the first
  // yields the top row first.
  for (int32_t y = p.height - 1; y >= 0; --y) {
    const size_t at = p.offset + size_t(y) * row;
    p.rows.emplace_back(b.begin() + long(at), b.begin() + long(at + row));
  }
  return p;
}

// Gives each test a fresh folder, an open image module and a file system registered under "tst:".
// Files then go through the engine's own streams to the dir_ functions above.
class BmpFiles : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    dir_ = std::make_unique<TempDir>();
    gRoot = dir_->path();
    gFds.clear();
    gFailWrites = false;
    *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
    // The free-list sizes are set before the image module opens, and the file manager is opened
    // before a file system is registered with it.
    qzsg_SgImageSetFreeListCreateParams(16, 1);
    qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
    ASSERT_NE(qzsg__sgImageOpen(globals(), kImageOffset, 544), nullptr);
    const char tokens[5][4] = {"+", "b", "r", "w", "a"};
    std::memcpy(qz_g2h(kSgFsModeTokens), tokens, sizeof tokens);
    qzsg_FsManagerOpen(-1);
    auto* fs = static_cast<SgFileSystem*>(qz_g2h(block(sizeof(SgFileSystem))));
    std::memset(fs, 0, sizeof *fs);
    // Two file records of 112 bytes each, which is why 224 bytes are cleared; the same count of 2
    // goes to file_count and to qzsg_FsInit.
    fs->files = block(112 * 2);
    std::memset(qz_g2h(fs->files), 0, 224);
    for (uint32_t i = 0; i < 2; ++i) qz_guest_ptr<SgFile>(fs->files + 112 * i)->owner = qz_h2g(fs);
    fs->file_count = 2;
    fs->get_file = 0x4C0830;
    // The signature has to match the C++ function, result first. The path is a GuestAddress and so
    // is passed as an integer (i), while the records are pointers (p).
    fs->open = fn(&dir_open, "ippii");
    fs->close = fn(&dir_close, "ip");
    fs->read = fn(&dir_read, "ippi");
    fs->write = fn(&dir_write, "ippi");
    fs->seek = fn(&dir_seek, "pppii");
    fs->end_of_file = fn(&dir_eof, "ip");
    fs->exists = fn(&dir_exists, "ipi");
    ASSERT_EQ(qzsg_FsInit(fs, 2, text("tst"), text("tst:")), 1);
    ASSERT_EQ(qzsg_FsManagerRegister(fs), 1);
    qzsg_FsManagerSetDefault(fs);
  }
  void TearDown() override {
    // Checked after each test, failing reads and writes included, so the error paths of the reader
    // and writer have to close their files as well.
    EXPECT_TRUE(gFds.empty()) << "a file was left open";
    qzsg__sgImageClose(globals(), kImageOffset, 544);
    dir_.reset();
    Engine::TearDown();
  }
  static constexpr int32_t kImageOffset = 0x400;
  // Copies the string with its terminator into guest memory. The file system functions receive
  // paths as guest addresses, which a pointer to an ordinary host string would not give.
  static const char* text(const std::string& s) {
    char* t = static_cast<char*>(qz_g2h(block(uint32_t(s.size()) + 1)));
    std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
  }
  void put(const std::string& name, const Bytes& b) {
    dir_->write(name, std::string(b.begin(), b.end()));
  }
  Bytes get(const std::string& name) {
    const std::string s = read_file(dir_->file(name));
    return Bytes(s.begin(), s.end());
  }
  SgImage* read(const Bytes& b) {
    put("in.bmp", b);
    // Drops an error left over from before, so that a take_error after this call shows what this
    // read reported.
    take_error();
    return static_cast<SgImage*>(func_004ba2a0(text("tst:in.bmp")));
  }
  // Row 0 is the top row. A pixel takes 4 bytes at depth 32 and one byte otherwise: at depth 4,
  // too, each index has a byte of its own, unlike the packed pairs in the file.
  static uint8_t* pixel(const SgImage* im, int x, int y) {
    return static_cast<uint8_t*>(qz_g2h(im->pixels)) + y * im->stride + x * (im->depth == 32 ? 4 : 1);
  }
  static const uint8_t* pal(const SgImage* im, int i) { return static_cast<const uint8_t*>(qz_g2h(im->palette)) + 4 * i; }
  static SgImage* make(int32_t w, int32_t h, int32_t depth) {
    auto* im = static_cast<SgImage*>(qzsg_SgImageCreate(w, h, depth));
    EXPECT_NE(qzsg_SgImageAllocatePixels(im), nullptr);
    return im;
  }
  std::unique_ptr<TempDir> dir_;
};

TEST_F(BmpFiles, TwentyFourBitRowsOfWidthThreeHoldTwelveBytes) {
  Bmp f;
  f.width = 3, f.height = 2;
  // Bottom row first: B, G, R per pixel, 3 padding bytes.
  f.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
  SgImage* im = read(f.bytes());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->depth, 32);
  // Image row 1 is the bottom row and so the first one stored. Each B, G, R triple comes out as R,
  // G, B with 255 added, and the three padding bytes are skipped.
  EXPECT_EQ(Bytes(pixel(im, 0, 1), pixel(im, 0, 1) + 12), (Bytes{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}));
  EXPECT_EQ(Bytes(pixel(im, 0, 0), pixel(im, 0, 0) + 4), (Bytes{12, 11, 10, 255}));
  qzsg_SgImageDestroy(im);
}

TEST_F(BmpFiles, EveryBitCountComesInAsItsDepth) {
  struct Case {
    uint32_t bits, headerSize, compression;
    int32_t width;
    Bytes row;                   // one stored row (padded)
    int32_t depth;
    Bytes want;                  // the image row: indices, or RGBA
  };
  // Packed pixels start at the high bits: 0xA5 is 10100101, and 0x12 holds the indices 1 and 2.
  // One-bit files become depth 4. The 5-bit channels are shifted up by 3, so 31 becomes 0xF8, and
  // the 6-bit green of 16-bit files by 2, so 63 becomes 0xFC. The fourth byte of a 32-bit pixel is
  // dropped in favour of 255.
  const Case cases[] = {
      {1, 40, 0, 10, {0xA5, 0x40, 0, 0}, 4, {1, 0, 1, 0, 0, 1, 0, 1, 0, 1}},
      {1, 12, 0, 3, {0x60, 0, 0, 0}, 4, {0, 1, 1}},
      {4, 40, 0, 3, {0x12, 0x30, 0, 0}, 4, {1, 2, 3}},
      {8, 40, 0, 2, {7, 250, 0, 0}, 8, {7, 250}},
      {8, 12, 0, 2, {7, 250, 0, 0}, 8, {7, 250}},
      {15, 40, 0, 1, {0xFF, 0x7F, 0, 0}, 32, {0xF8, 0xF8, 0xF8, 255}},
      {15, 40, 0, 2, {0x00, 0x7C, 0x1F, 0x00}, 32, {0xF8, 0, 0, 255, 0, 0, 0xF8, 255}},
      {16, 40, 0, 2, {0x00, 0xF8, 0xE0, 0x07}, 32, {0xF8, 0, 0, 255, 0, 0xFC, 0, 255}},
      {24, 12, 0, 1, {1, 2, 3, 0}, 32, {3, 2, 1, 255}},
      {32, 40, 0, 1, {1, 2, 3, 4}, 32, {3, 2, 1, 255}},
      {32, 40, 3, 1, {1, 2, 3, 4}, 32, {3, 2, 1, 255}},  // compression ignored at 32 bits
      {24, 40, 7, 1, {1, 2, 3, 0}, 32, {3, 2, 1, 255}},
  };
  for (const Case& c : cases) {
    Bmp f;
    f.headerSize = c.headerSize, f.bits = c.bits, f.compression = c.compression, f.width = c.width;
    if (c.bits <= 8) f.palette = palette(1 << c.bits, c.headerSize == 12 ? 3 : 4);
    f.pixels = c.row;
    SgImage* im = read(f.bytes());
    ASSERT_NE(im, nullptr) << c.bits << "/" << c.headerSize;
    EXPECT_EQ(im->depth, c.depth) << c.bits;
    EXPECT_EQ(Bytes(pixel(im, 0, 0), pixel(im, 0, 0) + c.want.size()), c.want) << c.bits << "/" << c.headerSize;
    if (c.bits <= 8) {
      // The last entry is checked because it goes wrong if the entry size or the count is off: for
      // 8 bits it is entry 255, with red 253, green 254 and blue 255.
      const int last = (1 << c.bits) - 1;
      EXPECT_EQ(Bytes(pal(im, last), pal(im, last) + 4),
                (Bytes{uint8_t(3 * last), uint8_t(2 * last), uint8_t(last), 255}));
    }
    qzsg_SgImageDestroy(im);
  }
}

TEST_F(BmpFiles, ColoursUsedSetsThePaletteEntriesRead) {
  // Both 0 and the counts from 256 up stand for the full 256 entries; only 20 shortens the
  // palette, and the pixel offset with it.
  for (const uint32_t used : {0u, 20u, 256u, 300u}) {
    Bmp f;
    f.bits = 8, f.used = used, f.width = 1;
    const int n = used > 0 && used < 256 ? int(used) : 256;
    f.palette = palette(n, 4);
    // Index 19 is the last entry of the 20-entry palette; its red is 3 * 19 = 57.
    f.pixels = {19, 0, 0, 0};
    SgImage* im = read(f.bytes());
    ASSERT_NE(im, nullptr) << used;
    EXPECT_EQ(pal(im, 19)[0], 57) << used;
    // The file sets its n entries; the rest keep what the allocation held (no value to check:
    // the arena's earlier blocks decide it, so it differs with the order the tests run in).
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(Bytes(pal(im, i), pal(im, i) + 4), (Bytes{uint8_t(3 * i), uint8_t(2 * i), uint8_t(i), 255})) << used;
    qzsg_SgImageDestroy(im);
  }
  // Bytes past the palette up to the pixel offset are skipped; an offset inside them is refused.
  Bmp f;
  // The offset becomes 1078 + 6 = 1084, past six filler bytes that must not be taken for pixels.
  // Further down, a delta of -1 gives 1077, inside the last palette entry.
  f.bits = 8, f.palette = palette(256, 4), f.pixels = {5, 0, 0, 0}, f.offsetDelta = 6;
  SgImage* im = read(f.bytes());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(*pixel(im, 0, 0), 5);
  qzsg_SgImageDestroy(im);
  f.offsetDelta = -1;
  Bytes b = f.bytes();
  EXPECT_EQ(read(b), nullptr);
  EXPECT_TRUE(take_error().code == kSgErrInvImageFormat);
}

TEST_F(BmpFiles, RunLengthRows) {
  Bmp f;
  f.bits = 8, f.compression = 1, f.width = 4, f.height = 3, f.palette = palette(256, 4);
  // Bottom row: a run of three 5s, end of line; middle row: three literal bytes (and a pad) and
  // end of line; then the end of picture with the buffer going into the top row.
  f.pixels = {3, 5, 0, 0, 0, 3, 7, 8, 9, 0xCC, 0, 0, 1, 6, 0, 1};
  SgImage* im = read(f.bytes());
  ASSERT_NE(im, nullptr);
  // The picture is 4 pixels wide but the codes set only 3 in a row, so the fourth column has no
  // defined value and is left out.
  EXPECT_EQ(Bytes(pixel(im, 0, 2), pixel(im, 0, 2) + 3), (Bytes{5, 5, 5}));
  EXPECT_EQ(Bytes(pixel(im, 0, 1), pixel(im, 0, 1) + 3), (Bytes{7, 8, 9}));
  // The buffer is not cleared between rows: 6 then the rest of the previous row.
  EXPECT_EQ(Bytes(pixel(im, 0, 0), pixel(im, 0, 0) + 3), (Bytes{6, 8, 9}));
  qzsg_SgImageDestroy(im);
  // RLE8 codes on a 4-bit file: the bytes are nibble pairs.
  Bmp four;
  // The count is in bytes, not pixels: 2 times 0x3A gives the four indices 3, 10, 3, 10.
  four.bits = 4, four.compression = 1, four.width = 4, four.palette = palette(16, 4), four.pixels = {2, 0x3A, 0, 1};
  im = read(four.bytes());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(Bytes(pixel(im, 0, 0), pixel(im, 0, 0) + 4), (Bytes{3, 10, 3, 10}));
  qzsg_SgImageDestroy(im);
  struct Bad {
    Bytes codes;
    int32_t code;  // the error left: none of the reader's own for a jump, the stream's end for a short read
  } bad[] = {{{0, 2, 1, 1}, kSgErrorNone}, {{5, 1, 0, 0}, kSgErrInvImageFormat}, {{0, 5, 1, 2, 3, 4, 5}, kSgErrInvImageFormat},
             {{2, 1}, kSgStreamPastEnd}, {{0, 3, 1, 2}, kSgStreamPastEnd}};
  // In order: a jump code, a run of 5 in a row of 4, five literal bytes in a row of 4, a run that
  // fits but has no code after it, and three literals promised with two present.
  for (const Bad& b : bad) {
    f.pixels = b.codes;
    EXPECT_EQ(read(f.bytes()), nullptr);
    const SgError e = take_error();
    EXPECT_EQ(e.code, b.code);
  }
  // At 8 bits only compression 1 is decoded; 2 and 4 are format errors, although 24-bit and 32-bit
  // files load whatever this field says.
  f.compression = 2;
  EXPECT_EQ(read(f.bytes()), nullptr);
  EXPECT_TRUE(take_error().code == kSgErrInvImageFormat);
  f.compression = 4;
  f.pixels = {0, 0, 0, 0};
  EXPECT_EQ(read(f.bytes()), nullptr);
  EXPECT_TRUE(take_error().code == kSgErrInvImageFormat);
}

TEST_F(BmpFiles, HostileHeadersAreRefused) {
  for (const uint32_t bits : {0u, 2u, 3u, 5u, 6u, 7u, 9u, 48u, 65535u}) {
    Bmp f;
    f.bits = bits, f.pixels = Bytes(64, 0);
    // The palette gets its full size, so that the bit count is what is wrong with the file, as the
    // depth error below confirms.
    if (bits <= 8) f.palette = palette(1 << bits, 4);
    EXPECT_EQ(read(f.bytes()), nullptr) << bits;
    EXPECT_TRUE(take_error().code == kSgErrInvImageDepth) << bits;
  }
  for (const uint32_t size : {0u, 4u, 11u, 13u, 39u, 1041u, 2000u, 0xFFFFFFFFu}) {
    Bmp f;
    // Sizes that are too small or absurdly large get a normal 40-byte body, and only the stored
    // size field is overwritten below. For 1041 and 2000 the header really has that length, so
    // those two fail on their size and not for lack of data.
    f.headerSize = size < 40 || size > 2000 ? 40 : size;
    f.pixels = Bytes(64, 0);
    Bytes b = f.bytes();
    b[14] = uint8_t(size), b[15] = uint8_t(size >> 8), b[16] = uint8_t(size >> 16), b[17] = uint8_t(size >> 24);
    EXPECT_EQ(read(b), nullptr) << size;
  }
  // A full header longer than 40 bytes is read for true colour, refused with a palette.
  Bmp longer;
  // 1040 is the counterpart to the refused 1041: the longest header shown to load.
  longer.headerSize = 1040, longer.pixels = {1, 2, 3, 0};
  SgImage* im = read(longer.bytes());
  ASSERT_NE(im, nullptr);
  qzsg_SgImageDestroy(im);
  longer.bits = 8, longer.palette = palette(256, 4);
  EXPECT_EQ(read(longer.bytes()), nullptr);
  // Zero and negative sizes are refused, and so is a height of -1, which BMP uses for rows stored
  // top down. A side of 16385 is refused as well.
  for (const auto& wh : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}, {1, -1}, {-3, 1}, {16385, 1}, {1, 16385},
                                                                 {0x7FFFFFFF, 1}}) {
    Bmp f;
    f.width = wh.first, f.height = wh.second, f.bits = 32, f.pixels = Bytes(64, 0);
    EXPECT_EQ(read(f.bytes()), nullptr) << wh.first << "x" << wh.second;
  }
  // Not a BMP, or cut short anywhere.
  Bmp good;
  good.bits = 8, good.width = 2, good.height = 2, good.palette = palette(256, 4), good.pixels = Bytes(8, 1);
  const Bytes whole = good.bytes();
  // The cuts fall before the first byte, in the file header, in the header size field, in the info
  // header, in the palette and one byte before the end. That last byte is only row padding, yet
  // the file is still refused.
  for (size_t n : {size_t(0), size_t(3), size_t(17), size_t(40), size_t(60), whole.size() - 1}) {
    EXPECT_EQ(read(Bytes(whole.begin(), whole.begin() + long(n))), nullptr) << n;
  }
  Bytes wrong = whole;
  wrong[1] = 'A';
  EXPECT_EQ(read(wrong), nullptr);
  EXPECT_EQ(func_004ba2a0(text("tst:missing.bmp")), nullptr);
  // The uncut file loads, so the refusals above come from the cuts and the changed letter.
  im = read(whole);
  ASSERT_NE(im, nullptr);
  qzsg_SgImageDestroy(im);
}

TEST_F(BmpFiles, WrittenFilesHoldTheirHeadersPalettesAndRowsBottomUp) {
  SgImage* tc = make(5, 2, 32);
  for (int i = 0; i < 10; ++i) {
    const uint8_t c[4] = {uint8_t(10 * i), uint8_t(10 * i + 1), uint8_t(10 * i + 2), uint8_t(i)};
    std::memcpy(pixel(tc, i % 5, i / 5), c, 4);
  }
  ASSERT_EQ(func_004bad50(tc, text("tst:tc.bmp")), tc);
  const Bytes b = get("tc.bmp");
  // 54 header bytes and two rows of 16, as 5 pixels take 15 bytes and one of padding.
  EXPECT_EQ(b.size(), 86u);
  const Parsed p = parse(b);
  EXPECT_EQ(p.fileSize, 86u);
  EXPECT_EQ(p.offset, 54u);
  EXPECT_EQ(p.headerSize, 40u);
  EXPECT_EQ(p.bits, 24);
  EXPECT_EQ(p.planes, 1);
  EXPECT_EQ(p.compression, 0u);
  EXPECT_EQ(p.used, 0u);
  ASSERT_EQ(p.rows.size(), 2u);
  // Pixel 0 is 0, 1, 2 and pixel 1 is 10, 11, 12 in the image; both are stored in reverse as B, G,
  // R, without the fourth byte.
  EXPECT_EQ(Bytes(p.rows[0].begin(), p.rows[0].begin() + 6), (Bytes{2, 1, 0, 12, 11, 10}));
  EXPECT_EQ(Bytes(p.rows[0].begin() + 15, p.rows[0].end()), Bytes{0});
  EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 57), (Bytes{52, 51, 50}));  // the bottom row first

  SgImage* four = make(3, 1, 4);
  for (int i = 0; i < 16; ++i) {
    const uint8_t c[4] = {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 9};
    std::memcpy(static_cast<uint8_t*>(qz_g2h(four->palette)) + 4 * i, c, 4);
  }
  *pixel(four, 0, 0) = 1, *pixel(four, 1, 0) = 2, *pixel(four, 2, 0) = 15;
  ASSERT_EQ(func_004bad50(four, text("tst:four.bmp")), four);
  const Parsed q = parse(get("four.bmp"));
  // The 16 palette entries take 64 bytes, so the pixels start at 54 + 64 = 118, and the single
  // padded row of 4 bytes ends the file at 122.
  EXPECT_EQ(q.offset, 118u);
  EXPECT_EQ(q.fileSize, 122u);
  EXPECT_EQ(get("four.bmp").size(), 122u);
  EXPECT_EQ(q.bits, 4);
  EXPECT_EQ(q.used, 16u);
  EXPECT_EQ(q.important, 16u);
  ASSERT_EQ(q.palette.size(), 16u);
  // Entry 5 is red 5, green 6, blue 7 in the image; its fourth byte 9 is written as 255.
  EXPECT_EQ(q.palette[5], (std::array<uint8_t, 4>{7, 6, 5, 255}));
  // Two indices share a byte, the left one in the high half. The third pixel, 15, has no partner,
  // so its low half is 0.
  EXPECT_EQ(q.rows[0], (Bytes{0x12, 0xF0, 0, 0}));

  // This image is written without setting its pixels or palette, so only the layout is checked: 54
  // + 256 * 4 = 1078.
  SgImage* eight = make(2, 1, 8);
  ASSERT_EQ(func_004bad50(eight, text("tst:eight.bmp")), eight);
  EXPECT_EQ(parse(get("eight.bmp")).offset, 1078u);
  EXPECT_EQ(parse(get("eight.bmp")).palette.size(), 256u);
  for (SgImage* im : {tc, four, eight}) qzsg_SgImageDestroy(im);
}

TEST_F(BmpFiles, WhatIsWrittenReadsBack) {
  for (const int32_t depth : {4, 8, 32}) {
    // An odd width of 7 leaves half a byte unused at depth 4 and needs row padding at depths 8 and
    // 32.
    SgImage* im = make(7, 3, depth);
    const int colours = depth == 32 ? 0 : 1 << depth;
    for (int i = 0; i < colours; ++i) {
      const uint8_t c[4] = {uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7), uint8_t(i)};
      std::memcpy(static_cast<uint8_t*>(qz_g2h(im->palette)) + 4 * i, c, 4);
    }
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        uint8_t* p = pixel(im, x, y);
        // The fourth byte 17 does not survive: files are written with 24 bits per pixel, so it
        // comes back as 255.
        if (depth == 32) p[0] = uint8_t(x * 30), p[1] = uint8_t(y * 40), p[2] = uint8_t(x + y), p[3] = 17;
        else *p = uint8_t((x * 3 + y * 7) % colours);
      }
    ASSERT_EQ(func_004bad50(im, text("tst:round.bmp")), im);
    SgImage* back = static_cast<SgImage*>(func_004ba2a0(text("tst:round.bmp")));
    ASSERT_NE(back, nullptr) << depth;
    EXPECT_EQ(back->depth, depth);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        const uint8_t* a = pixel(im, x, y);
        const uint8_t* b = pixel(back, x, y);
        if (depth == 32) {
          EXPECT_EQ(Bytes(b, b + 4), (Bytes{a[0], a[1], a[2], 255})) << x << "," << y;
        } else {
          EXPECT_EQ(*b, *a);
        }
      }
    for (int i = 0; i < colours; ++i) EXPECT_EQ(Bytes(pal(back, i), pal(back, i) + 4), (Bytes{uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7), 255}));
    qzsg_SgImageDestroy(back);
    qzsg_SgImageDestroy(im);
  }
}

// The two failures come at different stages: the first file opens but cannot be written, the
// second cannot be opened because its folder does not exist. TearDown then checks that the first
// one was closed.
TEST_F(BmpFiles, AFailedWriteOrOpenReturnsZero) {
  SgImage* im = make(2, 2, 32);
  gFailWrites = true;
  EXPECT_EQ(func_004bad50(im, text("tst:fail.bmp")), nullptr);
  gFailWrites = false;
  EXPECT_EQ(func_004bad50(im, text("tst:no/such/folder.bmp")), nullptr);
  qzsg_SgImageDestroy(im);
}

TEST_F(BmpFiles, TheRegisteredFormatReachesReaderAndWriter) {
  // The registry stores guest addresses, so both functions have to be converted before they are
  // registered.
  const GuestAddress rdFn = qz_fn_h2g(reinterpret_cast<const void*>(&func_004ba2a0));
  const GuestAddress wrFn = qz_fn_h2g(reinterpret_cast<const void*>(&func_004bad50));
  // The format is registered as "BMP" while the files end in ".bmp", so the lookup has to work
  // whatever the case.
  ASSERT_EQ(qzsg_SgImageRegisterImageFormat("BMP", rdFn, wrFn), 1);
  SgImage* im = make(3, 2, 8);
  *pixel(im, 2, 1) = 77;
  EXPECT_NE(qzsg_SgImageWrite(im, text("tst:reg.bmp")), 0);
  EXPECT_EQ(parse(get("reg.bmp")).bits, 8);
  auto* back = static_cast<SgImage*>(qzsg_SgImageRead(text("tst:reg.bmp")));
  ASSERT_NE(back, nullptr);
  // Only this pixel was set, so it is the only one with a known value to compare.
  EXPECT_EQ(*pixel(back, 2, 1), 77);
  qzsg_SgImageDestroy(back);
  qzsg_SgImageDestroy(im);
}

}  // namespace
