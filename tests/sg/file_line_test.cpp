// Reading text lines from engine files: over a file system whose reads come in short pieces,
// and over the host file system on a disc image.
#include <algorithm>
#include <string>
#include <vector>

#include "iso_builder.h"
#include "platform/disc/pathspace.h"
#include "platform/disc/vfs.h"
#include "sg/sg_fs.h"
#include "sg_fixture.h"
#include "temp_dir.h"

namespace {

using namespace sgtest;

// ---- One file in memory; each read gives at most `piece` bytes ----
std::string gData;
// Far above the size of the test data, so by default a read is limited only by the requested count
// and the bytes left.
int32_t gPiece = 1 << 30;
int32_t gSeeks = 0;

// Stands in for a file system's read callback and advances the position by what it delivered. With
// 12 bytes left, a request for 255 and a piece of 3, it gives 3.
int32_t piece_read(SgFile* f, void* dst, int32_t n) {
  const int64_t left = static_cast<int64_t>(gData.size()) - f->position;
  // The outer max turns a position past the end into 0 bytes; without it a negative count would
  // reach the memcpy and move the position back.
  const int32_t take = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>({n, left, gPiece})));
  if (take) std::memcpy(dst, gData.data() + f->position, static_cast<size_t>(take));
  f->position += take;
  return take;
}
int64_t* piece_seek(int64_t* out, SgFile* f, int32_t offset, int32_t origin) {
  ++gSeeks;
  // Origin 1 counts from the start, 2 from the current position, and anything else back from the
  // end, so a positive offset there lands before the end.
  f->position = origin == 1 ? offset : origin == 2 ? f->position + offset : int64_t(gData.size()) - offset;
  out[0] = f->position;
  return out;
}

class FileLines : public Engine {
 protected:
  // gData is not reset here, so each test sets its own text; the piece size and seek count are
  // globals and would otherwise carry over between tests.
  void SetUp() override {
    Engine::SetUp();
    gPiece = 1 << 30;
    gSeeks = 0;
    fs_ = qz_guest_ptr<SgFileSystem>(block(sizeof(SgFileSystem)));
    std::memset(fs_, 0, sizeof *fs_);
    // The letters give the return type first, then the arguments, i for a 32-bit integer and p for
    // a pointer, and must match the callback's signature.
    fs_->read = fn(&piece_read, "ippi");
    fs_->seek = fn(&piece_seek, "pppii");
    file_ = qz_guest_ptr<SgFile>(block(sizeof(SgFile)));
    std::memset(file_, 0, sizeof *file_);
    file_->owner = qz_h2g(fs_);
    buffer_ = block(256);
  }
  // The lines read until the reader gives 0 (each as the text before its terminating 0).
  std::vector<std::string> lines(int32_t capacity) {
    std::vector<std::string> out;
    // The bound stops a reader that never gives 0 from hanging the test; the surplus lines then
    // fail the comparison.
    for (int guard = 0; guard < 100; ++guard) {
      // Refilled before each call so that a missing terminator shows up as stray 0x55 bytes
      // instead of being hidden by zeros from an earlier line.
      std::memset(qz_g2h(buffer_), 0x55, 256);
      const GuestAddress r = func_004c0550(buffer_, capacity, file_);
      if (!r) break;
      EXPECT_EQ(r, buffer_);
      out.emplace_back(static_cast<const char*>(qz_g2h(buffer_)));
    }
    return out;
  }
  using Lines = std::vector<std::string>;
  SgFileSystem* fs_ = nullptr;
  SgFile* file_ = nullptr;
  GuestAddress buffer_ = 0;
};

TEST_F(FileLines, LinesKeepTheirLineFeedAndCrLfBecomesLf) {
  struct Case {
    const char* data;
    int32_t capacity;
    Lines want;
  };
  const Case cases[] = {
      {"ab\r\ncd\n", 256, {"ab\n", "cd\n"}},
      {"last line", 256, {"last line"}},  // no line feed: terminated, then 0
      {"\n\nx", 256, {"\n", "\n", "x"}},
      {"abcdefgh\n", 4, {"abc", "def", "gh\n"}},  // pieces of capacity - 1
      {"ab\rcd\n", 256, {"ab\rcd\n"}},             // a lone CR stays
      {"ab\r\n", 5, {"ab\n"}},
      {"abc\r\nd", 4, {"abc", "\n", "d"}},  // a CR LF at the start of a read
      {"", 256, {}},
  };
  for (const Case& c : cases) {
    gData = c.data;
    // All cases share one file object, and the case before left its position at the end of its own
    // data.
    file_->position = 0;
    const Lines got = lines(c.capacity);
    EXPECT_EQ(got, c.want) << c.data;
  }
}

TEST_F(FileLines, ACrOnTheLastByteOfAReadStaysAndTheNextLineIsTheLineFeed) {
  gData = "ab\r\ncd\n";
  // Capacity 4 reads 3 bytes, "ab\r", with no line feed in sight, so the CR cannot be paired. The
  // next read, "\ncd", yields just "\n" and seeks back to the "c".
  EXPECT_EQ(lines(4), (Lines{"ab\r", "\n", "cd\n"}));
}

TEST_F(FileLines, ShortReadsEndTheLineWhereTheReadEnds) {
  gData = "hello\nworld\n";
  gPiece = 3;
  // A short read is not topped up: "hel" comes back as a line although capacity remains and the
  // line feed is still ahead.
  EXPECT_EQ(lines(256), (Lines{"hel", "lo\n", "wor", "ld\n"}));
}

TEST_F(FileLines, TheSeekGoesBackToJustAfterTheLineFeed) {
  gData = "a\r\nbb\r\nccc";
  ASSERT_EQ(func_004c0550(buffer_, 256, file_), buffer_);
  // The read took all 10 bytes, so the position is 3 only because of the seek back. It counts file
  // bytes, including the CR dropped from the returned text.
  EXPECT_EQ(file_->position, 3);  // past "a\r\n"
  EXPECT_EQ(gSeeks, 1);
  ASSERT_EQ(func_004c0550(buffer_, 256, file_), buffer_);
  EXPECT_EQ(file_->position, 7);
  ASSERT_EQ(func_004c0550(buffer_, 256, file_), buffer_);  // no line feed: no seek
  EXPECT_EQ(gSeeks, 2);
}

TEST_F(FileLines, NothingReadOrTooSmallACapacityGivesZeroAndLeavesTheBuffer) {
  gData = "abc\n";
  std::memset(qz_g2h(buffer_), 0x55, 256);
  // Capacity 1 has room for the terminator alone, so it is refused like zero and negative values,
  // before anything is read.
  for (const int32_t capacity : {1, 0, -5}) EXPECT_EQ(func_004c0550(buffer_, capacity, file_), 0u) << capacity;
  EXPECT_EQ(file_->position, 0);
  // Position 4 is the end of the 4 bytes of data, so the read delivers nothing.
  file_->position = 4;
  EXPECT_EQ(func_004c0550(buffer_, 256, file_), 0u);
  EXPECT_EQ(*static_cast<uint8_t*>(qz_g2h(buffer_)), 0x55);
}

// ---- The host file system over a disc image ----
TEST_F(FileLines, ReadsLinesFromTheHostFileSystem) {
  const char tokens[5][4] = {"+", "b", "r", "w", "a"};
  // Copies five zero-padded entries of 4 bytes each, 20 in all, into guest memory before the file
  // is opened with a mode string.
  std::memcpy(qz_g2h(kSgFsModeTokens), tokens, sizeof tokens);
  qzsg_FsManagerOpen(-1);
  // Handles and paths outlive a single test, so they are cleared before the mount and again at the
  // end.
  vfs_handles_clear();
  pathspace_clear();
  TempDir dir;
  IsoBuilder root, data, bgm, btl;
  root.file("SLUS_000.00", "boot");
  data.file("FONT.TXT", "name = a\r\nsize = 12\nlast");
  const std::string image = dir.write("disc.iso", build_game_disc(root, data, bgm, btl));
  ASSERT_EQ(vfs_mount(image.c_str(), nullptr), 0);
  auto* fs = static_cast<SgFileSystem*>(qzsg_HostFsCreate(1, qz_g2h(block(8)), 8, "hst:", "hst"));
  ASSERT_NE(fs, nullptr);
  ASSERT_EQ(qzsg_FsManagerRegister(fs), 1);
  // Copies a literal, with its terminator, into a guest block, so the path and mode passed to the
  // open call lie in guest memory.
  auto text = [](const char* s) {
    char* t = static_cast<char*>(qz_g2h(block(static_cast<uint32_t>(std::strlen(s)) + 1)));
    std::strcpy(t, s);
    return t;
  };
  // Replaces the fixture's in-memory file, so lines() now reads through the host file system
  // instead of piece_read.
  file_ = qzsg_SgFopen(text("hst:DATA/FONT.TXT"), text("rb"));
  ASSERT_NE(file_, nullptr);
  EXPECT_EQ(lines(256), (Lines{"name = a\n", "size = 12\n", "last"}));
  qzsg_SgFclose(file_);
  vfs_handles_clear();
  pathspace_clear();
}

}  // namespace
