// The disc index over disc images made by the test builders.
#include "platform/disc/disc_index.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "iso_builder.h"
#include "platform/disc/iso9660.h"
#include "temp_dir.h"

namespace {

// Builds small disc images, indexes them with index_disc and checks the keys, their order, the
// bytes behind them, the lines on stderr and the return code. A test edits a Disc, write() turns
// it into a file in the temporary folder, and index() runs the indexing with stderr captured. The
// index, its forbidden switch and the read hook are shared by the whole process, so the fixture
// resets them around the tests. An index that exists is kept, so a test that wants another one has
// to clear the first.
const char* const kCvms[3] = {"DATA.CVM", "BGM.CVM", "BTL.CVM"};

// A disc: three archives with a few files each and a root with the boot executable. `edit`
// changes an archive's inner tree (by number) or, last, the root before it is built.
struct Disc {
  IsoBuilder inner[3];
  IsoBuilder root;
  std::string cvm_magic[3] = {"CVMH", "CVMH", "CVMH"};
  bool present[3] = {true, true, true};
  size_t cut_cvm[3] = {0, 0, 0};  // non-zero: the archive is cut to this many bytes

  Disc() {
    // COMMON is in the three archives and the root with a different letter in each, and SHARED.BIN
    // is in DATA and the root. Equal names from several sources show both the tie order and
    // whether an entry reads the bytes of its own source.
    inner[0].file("FIELD/A.BIN", "data-a").file("SHARED.BIN", "data-shared").file("COMMON", "d");
    inner[1].file("TRACK01.ADX", "bgm-1").file("COMMON", "b");
    inner[2].file("ENEMY/E01.BIN", "btl-e01").file("COMMON", "t");
    root.file("SLUS_730.18", "boot").file("SHARED.BIN", "root-shared").file("COMMON", "r");
  }
  std::string build() {
    for (int i = 0; i < 3; ++i) {
      if (!present[i]) continue;
      std::string cvm = build_cvm(inner[i].build(), cvm_magic[i]);
      // Cut after the wrapper is built: 2 leaves just "CV" of the magic, while a cut past
      // kCvmIsoOffset keeps the header and damages the inner image.
      if (cut_cvm[i]) cvm.resize(cut_cvm[i]);
      root.file(kCvms[i], cvm);
    }
    return root.build();
  }
};

class DiscIndex : public ::testing::Test {
 protected:
  void SetUp() override { disc_index_clear(); }
  void TearDown() override {
    disc_index_clear();
    disc_index_set_forbidden(false);
    iso_set_pread(nullptr);
  }
  std::string write(Disc& d) { return dir_.write("disc.iso", d.build()); }
  // Runs the indexing and returns what it printed on stderr.
  std::string index(const std::string& path, int with_identity, int expect) {
    ::testing::internal::CaptureStderr();
    // A non-fatal check, so the capture is still ended when the result is wrong.
    EXPECT_EQ(index_disc(path.c_str(), with_identity), expect);
    return ::testing::internal::GetCapturedStderr();
  }
  void expect_no_index() {
    EXPECT_EQ(disc_index_count(), 0u);
    EXPECT_EQ(disc_index_image(), nullptr);
    EXPECT_STREQ(disc_index_path(), "");
  }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    char key[kFullKeyMax + 1];
    for (size_t i = 0; i < disc_index_count(); ++i) {
      EXPECT_EQ(full_key(&disc_index_entries()[i], key, sizeof key), 0);
      out.push_back(key);
    }
    return out;
  }
  // Reads through the index's own image handle, since offsets count from the start of the image,
  // also for files inside an archive.
  std::string data(const DiscIndexEntry& e) {
    std::string s(size_t(e.size), '\0');
    EXPECT_EQ(iso_read_at(disc_index_image(), uint64_t(e.offset), s.data(), s.size()), 0);
    return s;
  }
  TempDir dir_;
};

TEST_F(DiscIndex, IndexesArchivesAndRootInOrder) {
  Disc d;
  std::string path = write(d);
  EXPECT_EQ(index(path, 0, 0), "");
  EXPECT_STREQ(disc_index_path(), path.c_str());
  // Sorted by name without the archive's prefix, so BTL/ENEMY/E01.BIN comes after DATA.CVM (E
  // after D). The four COMMON entries tie on the name and follow the archive number: DATA, BGM,
  // BTL, root.
  const std::vector<std::string> expected = {
      "BGM.CVM", "BTL.CVM",
      "DATA/COMMON", "BGM/COMMON", "BTL/COMMON", "COMMON",
      "DATA.CVM", "BTL/ENEMY/E01.BIN", "DATA/FIELD/A.BIN",
      "DATA/SHARED.BIN", "SHARED.BIN", "SLUS_730.18", "BGM/TRACK01.ADX"};
  EXPECT_EQ(keys(), expected);
  const DiscIndexEntry* e = disc_index_entries();
  for (size_t i = 1; i < disc_index_count(); ++i) EXPECT_LT(cmp_entry(&e[i - 1], &e[i]), 0) << i;
  // Every entry's offset and size read its own bytes from the image.
  const std::vector<std::string> bytes = {"", "", "d", "b", "t", "r", "", "btl-e01", "data-a",
                                          "data-shared", "root-shared", "boot", "bgm-1"};
  for (size_t i = 0; i < disc_index_count(); ++i) {
    if (!bytes[i].empty()) {
      EXPECT_EQ(data(e[i]), bytes[i]) << expected[i];
    }
  }
  // An archive's entry reads as the archive itself.
  EXPECT_EQ(data(e[6]).substr(0, 4), "CVMH");
  // Takes a bare name and gives the first of the equal ones: two CVM names sort before COMMON, so
  // index 2, DATA's copy. A name past the last entry gives the count.
  size_t at = disc_index_lower_bound("COMMON");
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(e[at].archive, kArchiveData);
  EXPECT_EQ(disc_index_lower_bound("ZZZ"), disc_index_count());
}

// An archive whose folders form a DAG (16 levels, each with 40 records naming the next level's
// folder) is indexed at once: each folder once, its file under the first path that reaches it.
TEST_F(DiscIndex, AnArchiveWithFoldersSharingExtentsIsIndexedOnce) {
  Disc d;
  std::string level;
  for (int i = 0; i < 16; ++i) {
    const std::string next = level.empty() ? "L" : level + "/L";
    d.inner[0].folder(next);
    // Starts at 1 because the real folder is the first of the 40 links; 16 levels with 39 aliases
    // give the 624 skipped records.
    for (int k = 1; k < 40; ++k) d.inner[0].folder_alias(level, "M" + std::to_string(k), next);
    level = next;
  }
  d.inner[0].file(level + "/F.BIN", "deep");
  const std::string err = index(write(d), 0, 0);
  EXPECT_NE(err.find("qzpc: vfs: 624 folder record(s) point at a folder already read and are skipped"), std::string::npos) << err;
  const std::vector<std::string> k = keys();
  EXPECT_EQ(std::count(k.begin(), k.end(), "DATA/" + level + "/F.BIN"), 1);
  EXPECT_EQ(std::count_if(k.begin(), k.end(), [](const std::string& s) { return s.find("F.BIN") != std::string::npos; }), 1);
}

TEST_F(DiscIndex, OrderComparesUnsignedBytesThenArchive) {
  char a[] = "AB", b[] = "A\xE9", c[] = "A", dd[] = "A";
  // The archive numbers work against the names: "AB" has 3 and "A\xE9" has 0, so comparing the
  // archive first would fail. As a signed char 0xE9 is -23 and would sort before 'B'.
  DiscIndexEntry ab{a, 3, 0, 0}, ae{b, 0, 0, 0}, pre{c, 3, 0, 0}, pre_btl{dd, 2, 0, 0};
  EXPECT_LT(cmp_entry(&ab, &ae), 0) << "0xE9 sorts after 'B'";
  EXPECT_LT(cmp_entry(&pre, &ab), 0) << "a prefix sorts first";
  EXPECT_LT(cmp_entry(&pre_btl, &pre), 0) << "BTL before the root";
  EXPECT_EQ(cmp_entry(&pre, &pre), 0);
}

TEST_F(DiscIndex, RecordedNameFormsAreIndexedUpperCaseWithoutSuffix) {
  Disc d;
  d.inner[0] = IsoBuilder();
  d.inner[0].file("field/map.bin", "m").lower_case_names().version_suffix().trailing_dot();
  d.inner[1].trailing_dot();
  ASSERT_EQ(index(write(d), 0, 0), "");
  auto k = keys();
  EXPECT_NE(std::find(k.begin(), k.end(), "DATA/FIELD/MAP.BIN"), k.end());
  EXPECT_NE(std::find(k.begin(), k.end(), "BGM/TRACK01.ADX"), k.end());
}

TEST_F(DiscIndex, BadDiscsFailWithTheirLineAndLeaveNoIndex) {
  struct Case {
    const char* what;
    std::function<void(Disc&)> fault;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"no BTL.CVM", [](Disc& d) { d.present[2] = false; }, "%s is not a complete disc (missing CVM containers)"},
      {"root not ISO 9660", [](Disc& d) { d.root.standard_identifier("XXXXX"); },
       "%s is not a complete disc (missing CVM containers)"},
      {"bad magic", [](Disc& d) { d.cvm_magic[1] = "CVMX"; }, "BGM.CVM has no CVMH header"},
      {"archive shorter than its magic", [](Disc& d) { d.cut_cvm[0] = 2; }, "DATA.CVM has no CVMH header"},
      {"truncated inner image", [](Disc& d) { d.cut_cvm[2] = kCvmIsoOffset + 100; }, "cannot index BTL.CVM"},
      {"archive tree too deep",
       [](Disc& d) { d.inner[0].file("1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/X", "x"); },
       "cannot index DATA.CVM"},
      // The scan for the archives walks the same root tree and fails first.
      {"root tree too deep",
       [](Disc& d) { d.root.file("1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/X", "x"); },
       "%s is not a complete disc (missing CVM containers)"},
  };
  for (const Case& c : cases) {
    Disc d;
    c.fault(d);
    std::string path = write(d);
    std::string line = c.line;
    if (line.find("%s") != std::string::npos) line.replace(line.find("%s"), 2, path);
    // Compares the whole of stderr, so a second line would fail as well.
    EXPECT_EQ(index(path, 1, -1), "qzpc: vfs: " + line + "\n") << c.what;
    expect_no_index();
    // The same image mended indexes afterwards: a failure leaves nothing behind.
    Disc good;
    EXPECT_EQ(index(write(good), 1, 0), "") << c.what;
    EXPECT_GT(disc_index_count(), 0u);
    // write() reuses one path, and indexing a path that is already indexed returns 0, so without
    // this the next bad disc would seem to succeed.
    disc_index_clear();
  }
}

TEST_F(DiscIndex, TruncatedImageLeavesOutTheCutFileAndSaysSo) {
  Disc d;
  d.root.file("SLUS_730.18", std::string(5000, 'e'));  // the last file of the image
  std::string image = d.build();
  // 5000 bytes fill two sectors and 904 bytes of a third, leaving at most 1144 of padding; a cut
  // of 2000 reaches into the data.
  std::string path = dir_.write("cut.iso", image.substr(0, image.size() - 2000));
  EXPECT_EQ(index(path, 1, 0),
            "qzpc: vfs: 1 file(s) of the disc root lie past the end of the image and are left out\n");
  auto k = keys();
  EXPECT_EQ(std::find(k.begin(), k.end(), "SLUS_730.18"), k.end());
  EXPECT_NE(std::find(k.begin(), k.end(), "DATA/FIELD/A.BIN"), k.end());
}

TEST_F(DiscIndex, UnopenableImagesAreRefused) {
  const std::string missing = dir_ / "missing.iso";
  const std::string folder = dir_.path();
  const std::string fifo = dir_ / "pipe.iso";
  // Opening a fifo for reading blocks until a writer comes, so an indexer that merely opened the
  // path would hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {missing, folder, fifo}) {
    EXPECT_EQ(index(p, 0, -1), "qzpc: vfs: cannot open disc image " + p + "\n");
    expect_no_index();
  }
  EXPECT_EQ(index(std::string(1200, 'a'), 0, -1), "") << "path of 1,200 bytes";
  // The image written below is a good one, so the refusal comes from this switch; TearDown turns
  // it off again.
  disc_index_set_forbidden(true);
  Disc d;
  EXPECT_EQ(index(write(d), 0, -1), "");
  expect_no_index();
}

TEST_F(DiscIndex, KeepsTheImageIdentity) {
  Disc d;
  std::string path = write(d);
  ASSERT_EQ(index(path, 1, 0), "");
  DiscIdentity now;
  ASSERT_EQ(qz_os_file_identity(disc_index_image(), &now), 0);
  EXPECT_EQ(memcmp(&now, disc_index_identity(), sizeof now), 0);
  EXPECT_EQ(disc_index_identity()->size, read_file(path).size());
  EXPECT_EQ(same_identity(disc_index_image(), disc_index_identity()), 1);
  DiscIdentity other = now;
  other.size += 1;
  EXPECT_EQ(same_identity(disc_index_image(), &other), 0);
  EXPECT_EQ(same_identity(nullptr, &now), 0);
}

std::string g_grow_path;
// Appends 7 bytes to the image during the first read after g_grow_path is set, then does the real
// read. The old bytes stay where they were, so the reads succeed and just the identity can show
// the change. Clearing the path makes it happen once.
int grow_during_read(FILE* f, void* buffer, size_t length, uint64_t offset) {
  if (!g_grow_path.empty()) {
    FILE* g = fopen(g_grow_path.c_str(), "ab");
    fputs("changed", g);
    fclose(g);
    g_grow_path.clear();
  }
  return qz_os_pread(f, buffer, length, offset);
}

TEST_F(DiscIndex, ImageChangedWhileIndexingLeavesNoIndex) {
  Disc d;
  std::string path = write(d);
  iso_set_pread(grow_during_read);
  g_grow_path = path;
  EXPECT_EQ(index(path, 1, -1), "");
  expect_no_index();
  // Without identity the same change goes unnoticed.
  g_grow_path = path;
  EXPECT_EQ(index(path, 0, 0), "");
  EXPECT_GT(disc_index_count(), 0u);
}

TEST_F(DiscIndex, ABuiltIndexIsNotRebuilt) {
  Disc d;
  std::string path = write(d);
  ASSERT_EQ(index(path, 0, 0), "");
  size_t count = disc_index_count();
  Disc other;
  other.root.file("EXTRA.BIN", "e");
  std::string other_path = dir_.write("other.iso", other.build());
  EXPECT_EQ(index(path, 0, 0), "");
  EXPECT_EQ(index(other_path, 0, -1), "");
  EXPECT_EQ(disc_index_count(), count);
  EXPECT_STREQ(disc_index_path(), path.c_str());
}

TEST_F(DiscIndex, FullKeyLimits) {
  // "DATA/" adds 5 characters, so 512 gives 517, which is kFullKeyMax.
  std::string name(512, 'N');
  DiscIndexEntry e{name.data(), kArchiveData, 0, 0};
  char key[600];
  EXPECT_EQ(full_key(&e, key, sizeof key), 0) << "517 characters";
  EXPECT_EQ(strlen(key), kFullKeyMax);
  name += 'N';
  // Appending may move the string's buffer, so the pointer is taken again.
  e.name = name.data();
  EXPECT_EQ(full_key(&e, key, sizeof key), -1) << "518 characters";
  e.archive = 7;
  EXPECT_EQ(full_key(&e, key, sizeof key), -1) << "no such archive";
  char small[4];
  DiscIndexEntry r{name.data(), kArchiveRoot, 0, 0};
  // A root entry has no prefix, so the key is 513 characters and within the limit; the 4-byte
  // buffer alone makes it fail.
  EXPECT_EQ(full_key(&r, small, sizeof small), -1) << "buffer too small";
}

}  // namespace
