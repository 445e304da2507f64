// The ISO 9660 reader over images made by the test builder.
#include "platform/disc/iso9660.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

#include "iso_builder.h"
#include "platform/os/files.h"
#include "temp_dir.h"

namespace {

// Builds ISO 9660 images, some damaged on purpose, and checks what iso_walk reports and what
// iso_read_at returns. walk() writes an image to a temporary file, opens it and passes collect as
// the callback, which fills a Listing keyed by path; read() then fetches bytes from the same open
// file, so offsets have to be used before the next image is opened. The listing is not emptied by
// walk(), so tests that reuse one clear it themselves. The read hook is process-wide and is reset
// after each test.
struct Seen {
  uint64_t offset;
  uint64_t size;
};
using Listing = std::map<std::string, Seen>;

// A path reported twice is stored once, so the size of the listing counts distinct paths.
void collect(void* state, const char* path, uint64_t offset, uint64_t size) {
  (*static_cast<Listing*>(state))[path] = {offset, size};
}

class IsoWalk : public ::testing::Test {
 protected:
  void TearDown() override {
    if (file_) fclose(file_);
    iso_set_pread(nullptr);
  }
  FILE* open(const std::string& bytes) {
    if (file_) fclose(file_);
    file_ = fopen(dir_.write("image.iso", bytes).c_str(), "rb");
    return file_;
  }
  int walk(const std::string& bytes, Listing& out, uint64_t base = 0) {
    return iso_walk(open(bytes), base, collect, &out);
  }
  std::string read(uint64_t offset, uint64_t size) {
    std::string s(size, '\0');
    EXPECT_EQ(iso_read_at(file_, offset, s.data(), size), 0);
    return s;
  }
  TempDir dir_;
  FILE* file_ = nullptr;
};

TEST_F(IsoWalk, VisitsEveryFileWithItsDataAndNoFolders) {
  // EMPTY.BIN has no data but has to be listed with size 0 at a sector boundary, while the empty
  // NOTHING/HERE must add no entry.
  const std::map<std::string, std::string> files = {
      {"SLUS_730.18", std::string(5000, 'x')},
      {"FIELD/A.BIN", "alpha"},
      {"FIELD/MAP/B.BIN", std::string(2048, 'b')},
      {"FIELD/MAP/EMPTY.BIN", ""},
      {"Z/Y/X/W/V.DAT", "deep"},
  };
  IsoBuilder b;
  for (auto& [path, data] : files) b.file(path, data);
  b.folder("NOTHING/HERE");
  Listing seen;
  ASSERT_EQ(walk(b.build(), seen), 0);
  ASSERT_EQ(seen.size(), files.size());
  for (auto& [path, data] : files) {
    ASSERT_TRUE(seen.count(path)) << path;
    EXPECT_EQ(seen[path].size, data.size()) << path;
    EXPECT_EQ(seen[path].offset % kIsoSector, 0u) << path;
    EXPECT_EQ(read(seen[path].offset, seen[path].size), data) << path;
  }
}

TEST_F(IsoWalk, ManyRecordsSpillIntoFurtherSectorsOfTheExtent) {
  IsoBuilder b;
  // A record is 33 bytes plus its name, here also 33 characters, so 150 records need at least 9900
  // bytes: more than four sectors of 2048. Records do not cross a sector boundary, so the walk
  // must step over the unused ends of the sectors.
  for (int i = 0; i < 150; ++i) b.file("MANY/FILE_WITH_A_LONGISH_NAME_" + std::to_string(1000 + i) + ".BIN", std::to_string(i));
  Listing seen;
  ASSERT_EQ(walk(b.build(), seen), 0);
  EXPECT_EQ(seen.size(), 150u);
  EXPECT_EQ(read(seen["MANY/FILE_WITH_A_LONGISH_NAME_1149.BIN"].offset, 3), "149");
}

TEST_F(IsoWalk, RecordedNamesAreRaisedAndLoseVersionAndTrailingDot) {
  struct Case {
    const char* what;
    IsoBuilder& (IsoBuilder::*knob)();
  };
  const Case cases[] = {
      {"lower case", &IsoBuilder::lower_case_names},
      {"version", &IsoBuilder::version_suffix},
      {"trailing dot", &IsoBuilder::trailing_dot},
  };
  for (const Case& c : cases) {
    IsoBuilder b;
    // README has no extension, so a dot after it belongs to the recorded form alone; A.BIN has a
    // dot that must stay.
    b.file("DIR/README", "r").file("DIR/A.BIN", "a");
    (b.*c.knob)();
    Listing seen;
    ASSERT_EQ(walk(b.build(), seen), 0) << c.what;
    EXPECT_EQ(seen.size(), 2u) << c.what;
    EXPECT_TRUE(seen.count("DIR/README")) << c.what;
    EXPECT_TRUE(seen.count("DIR/A.BIN")) << c.what;
  }
  IsoBuilder all;
  // The version comes last in a recorded name, so it has to go before the trailing dot can be
  // seen.
  all.file("x.bin", "x").lower_case_names().trailing_dot().version_suffix();
  Listing seen;
  ASSERT_EQ(walk(all.build(), seen), 0);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen.count("X.BIN"));
}

TEST_F(IsoWalk, ZeroLengthMidSectorSkipsToTheNextSector) {
  IsoBuilder b;
  // Position 3 follows ".", ".." and A.BIN. A zero length byte means the rest of the sector is
  // unused, so B.BIN and C.BIN are found in the next one.
  b.file("A.BIN", "a").file("B.BIN", "b").file("C.BIN", "c").zero_length_gap("", 3);
  Listing seen;
  ASSERT_EQ(walk(b.build(), seen), 0);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen.count("B.BIN") && seen.count("C.BIN"));
}

TEST_F(IsoWalk, ShortRecordEndsItsDirectoryOnly) {
  IsoBuilder b;
  b.file("D/A.BIN", "a").file("D/B.BIN", "b").file("D/C.BIN", "c").file("E/F.BIN", "f");
  // Unlike a zero length, a record too short to be one gives no place to go on from: the rest of D
  // is dropped, yet the walk returns 0 and E is still read.
  b.short_record("D", 3);  // after ".", "..", A.BIN
  Listing seen;
  ASSERT_EQ(walk(b.build(), seen), 0);
  EXPECT_TRUE(seen.count("D/A.BIN"));
  EXPECT_FALSE(seen.count("D/B.BIN"));
  EXPECT_FALSE(seen.count("D/C.BIN"));
  EXPECT_TRUE(seen.count("E/F.BIN"));
}

TEST_F(IsoWalk, BadVolumeDescriptorFails) {
  struct Case {
    const char* what;
    void (*fault)(IsoBuilder&);
  };
  const Case cases[] = {
      {"supplementary type", [](IsoBuilder& b) { b.descriptor_type(2); }},
      {"identifier", [](IsoBuilder& b) { b.standard_identifier("CD002"); }},
      {"root not a folder", [](IsoBuilder& b) { b.root_not_directory(); }},
  };
  for (const Case& c : cases) {
    IsoBuilder b;
    b.file("A.BIN", "a");
    c.fault(b);
    Listing seen;
    EXPECT_EQ(walk(b.build(), seen), -1) << c.what;
    EXPECT_TRUE(seen.empty()) << c.what;
  }
  Listing seen;
  // The descriptor is in sector 16, at byte 32768.
  EXPECT_EQ(walk(std::string(10000, '\0'), seen), -1) << "shorter than the descriptor";
}

TEST_F(IsoWalk, DepthAndPathLimits) {
  auto nested = [](int folders) {
    std::string p;
    for (int i = 0; i < folders; ++i) p += "D" + std::to_string(i) + "/";
    return p + "F.BIN";
  };
  // Three parts, because a record's one-byte length cannot hold a name of that size. 200 + 1 + 200
  // + 1 + 109 is 511, the longest path accepted.
  const std::string a(200, 'A'), c(200, 'C');
  struct Case {
    std::string path;
    int result;
  };
  const Case cases[] = {
      {nested(16), 0},
      {nested(17), -1},
      {a + "/" + c + "/" + std::string(109, 'E'), 0},   // 511 characters
      {a + "/" + c + "/" + std::string(110, 'E'), -1},  // 512 characters
  };
  for (const Case& k : cases) {
    IsoBuilder b;
    b.file(k.path, "z");
    Listing seen;
    EXPECT_EQ(walk(b.build(), seen), k.result) << k.path.size() << " " << k.path.substr(0, 40);
    if (k.result == 0) {
      EXPECT_TRUE(seen.count(k.path));
    }
  }
}

TEST_F(IsoWalk, TruncatedImage) {
  IsoBuilder b;
  b.file("A.BIN", std::string(100, 'a')).file("Z.BIN", std::string(3000, 'z'));
  std::string img = b.build();
  // Cut into the last file: it is left out, the rest is still walked.
  Listing seen;
  // 3000 bytes leave at most 1096 of padding in the second sector, so a cut of 1200 takes data
  // from Z.BIN.
  ASSERT_EQ(walk(img.substr(0, img.size() - 1200), seen), 0);
  EXPECT_TRUE(seen.count("A.BIN"));
  EXPECT_FALSE(seen.count("Z.BIN"));
  EXPECT_EQ(iso_walk_skipped(), 1u);
  // Cut into the root directory's extent: the walk fails.
  seen.clear();
  EXPECT_EQ(walk(img.substr(0, 18 * kIsoSector + 100), seen), -1);
}

// Lowest byte first: 0x00FFFFFF is stored as FF FF FF 00. ISO 9660 keeps these numbers in both
// byte orders, and just the little-endian copy is patched.
void put_le32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

// Records patched to point where they should not: the walk ends with -1 and neither hangs nor
// allocates what the record claims.
TEST_F(IsoWalk, HostileExtentsFailTheWalk) {
  IsoBuilder b;
  b.file("D/A.BIN", "a");
  const std::string img = b.build();
  // A root claiming nearly 4 GiB of directory data.
  std::string huge = img;
  // Sector 16 holds the volume descriptor, 156 is the root's record in it, and 10 is the data
  // length inside the record; 2, used below, is the extent's sector.
  put_le32(huge, 16 * kIsoSector + 156 + 10, 0xFFFFFFF0u);
  Listing seen;
  EXPECT_EQ(walk(huge, seen), -1);
  // A root extent past the end of the image.
  std::string far = img;
  put_le32(far, 16 * kIsoSector + 156 + 2, 0x00FFFFFFu);
  seen.clear();
  EXPECT_EQ(walk(far, seen), -1);
}

// A record pointing back at a folder already read (a loop) or folders whose K records all point
// at the same next folder (a DAG, K^16 paths through 16 levels): every extent is read once, the
// repeats are skipped and counted in one line.
TEST_F(IsoWalk, EachFolderExtentIsWalkedOnce) {
  IsoBuilder loop;
  // D/UP names the root, which is read already when D is walked, so A.BIN appears just once, not
  // also as D/UP/D/A.BIN.
  loop.file("D/A.BIN", "a").folder_alias("D", "UP", "");
  Listing seen;
  testing::internal::CaptureStderr();
  EXPECT_EQ(walk(loop.build(), seen), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc: vfs: 1 folder record(s) point at a folder already read and are skipped (first: D/UP)\n");
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen.count("D/A.BIN"));

  constexpr int kLevels = 16, kLinks = 40;
  IsoBuilder dag;
  std::string level;  // "" for the root, then "L", "L/L", ...
  for (int i = 0; i < kLevels; ++i) {
    const std::string next = level.empty() ? "L" : level + "/L";
    dag.folder(next);
    for (int k = 1; k < kLinks; ++k) dag.folder_alias(level, "M" + std::to_string(k), next);
    level = next;
  }
  dag.file(level + "/F.BIN", "deep");
  const std::string image = dag.build();
  // A small image still holds 40^16 paths, so a walk that followed each path would not finish.
  EXPECT_LT(image.size(), 100u * 1024);
  seen.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(walk(image, seen), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(0, err.find(" (first")),
            "qzpc: vfs: " + std::to_string(kLevels * (kLinks - 1)) + " folder record(s) point at a folder already read and are skipped");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.begin()->first, level + "/F.BIN");
}

// The directory records of one tree are bounded: past the bound the walk fails with one line.
TEST_F(IsoWalk, TooManyDirectoryRecordsFailTheWalk) {
  IsoBuilder b;
  for (int i = 0; i < 10; ++i) b.file("D/F" + std::to_string(i) + ".BIN", "x");
  const std::string img = b.build();
  Listing seen;
  // Root: ".", "..", "D"; D: ".", "..", ten files: 15 records.
  EXPECT_EQ(iso_walk_bounded(open(img), 0, collect, &seen, 15), 0);
  EXPECT_EQ(seen.size(), 10u);
  seen.clear();
  testing::internal::CaptureStderr();
  // The bound is inclusive: 15 records pass with 15 and fail with 14.
  EXPECT_EQ(iso_walk_bounded(open(img), 0, collect, &seen, 14), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc: vfs: the tree holds more than 14 directory records; it is not read\n");
}

TEST_F(IsoWalk, TreeAtABaseOffsetCountsSectorsFromThere) {
  IsoBuilder inner;
  inner.file("IN/A.BIN", "inner");
  std::string cvm = build_cvm(inner.build());
  std::string host = std::string(3 * kIsoSector, 'p') + cvm;
  Listing seen;
  // The tree starts after 6144 bytes of filler and the archive's header. Record sectors count from
  // there, but the reported offset is from the start of the file: read() uses it without adding
  // the base.
  ASSERT_EQ(walk(host, seen, 3 * kIsoSector + kCvmIsoOffset), 0);
  ASSERT_TRUE(seen.count("IN/A.BIN"));
  EXPECT_EQ(read(seen["IN/A.BIN"].offset, 5), "inner");
}

TEST_F(IsoWalk, ReadAtWithAndWithoutHook) {
  open("0123456789");
  char buf[4] = {};
  EXPECT_EQ(iso_read_at(file_, 6, buf, 4), 0);
  EXPECT_EQ(std::string(buf, 4), "6789");
  // Cleared so EIO below must come from the call: at offset 8 just 2 of the 4 bytes exist, and a
  // partial read counts as a failure.
  errno = 0;
  EXPECT_EQ(iso_read_at(file_, 8, buf, 4), -1) << "past the end";
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(iso_read_at(file_, 3, buf, 0), 0);

  iso_set_pread(qz_os_pread);
  EXPECT_EQ(iso_read_at(file_, 2, buf, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "234");
  EXPECT_EQ(iso_read_at(file_, 9, buf, 2), -1);

  // A hook without positioned reads falls back to seek and read.
  iso_set_pread([](FILE*, void*, size_t, uint64_t) { return -2; });
  EXPECT_EQ(iso_read_at(file_, 0, buf, 2), 0);
  EXPECT_EQ(std::string(buf, 2), "01");
}

// The builder's output read by a published ISO 9660 tool, when one is installed.
TEST_F(IsoWalk, BuilderOutputReadsWithXorriso) {
  if (system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso not installed";
  IsoBuilder b;
  b.file("FIELD/A.BIN", "alpha").folder("EMPTY");
  std::string path = dir_.write("tool.iso", b.build());
  // The path is in the temporary folder, whose name may hold spaces or quotes.
  std::string cmd = "xorriso -indev " + sh_quoted(path) + " -find / 2>/dev/null | grep -c FIELD/A.BIN";
  // The pipeline's status is grep's, so 0 means the path was listed.
  EXPECT_EQ(system((cmd + " >/dev/null").c_str()), 0);
}

}  // namespace
