// File handles, reads, seeks, status, folder listings, the read observer and the sector services,
// over disc images and folders made by the tests.
#include "platform/disc/vfs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../runtime/kernel_test_helpers.h"
#include "../save/pipe_at_open.h"
#include "child.h"
#include "platform/disc/disc_index.h"
#include "platform/disc/pathspace.h"
#include "temp_dir.h"
#include "vfs_test_disc.h"

namespace {

// What record_read was last given, plus a running count of its calls. The fields start at -99
// because -1 is a real answer here (no position, no image offset), so a field nobody wrote can't
// pass for one.
struct Seen {
  int kind = -99, index = -99;
  std::string label, key, data;
  int64_t position = -99, image_offset = -99;
  int calls = 0;
};
// Reaches its Seen through `user`, the pointer registered with it. Null labels and keys become
// empty strings, since building a std::string from null is undefined. The bytes are copied, so a
// test can compare them after its own buffer has been reused.
void record_read(const VfsOrigin* o, const void* data, size_t length, int64_t position,
                 int64_t image_offset, void* user) {
  auto* s = static_cast<Seen*>(user);
  s->kind = o->kind;
  s->index = o->index;
  s->label = o->label ? o->label : "";
  s->key = o->key ? o->key : "";
  s->data.assign(static_cast<const char*>(data), length);
  s->position = position;
  s->image_offset = image_offset;
  ++s->calls;
}
// Exists only for its address: registration compares the function as well as the user pointer, and
// this gives the tests a second function.
void other_observer(const VfsOrigin*, const void*, size_t, int64_t, int64_t, void*) {}

// The layer's state belongs to the process, not to a test, so it is cleared on both sides of each
// one. The tests count on this: handle numbers start again at 0, calls before a mount fail, and an
// observer left by one test would make the next registration with another Seen be refused.
class VfsHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    vfs_handles_clear();
    pathspace_clear();
  }
  void TearDown() override {
    vfs_handles_clear();
    pathspace_clear();
  }
  std::string image() { return dir_.write("disc.iso", vfs_test::build_disc().image); }
  // A failed mount is a fatal failure, but the ASSERT returns only from this helper, so the test
  // body still runs on with nothing mounted.
  void mount(const char* developer = nullptr) {
    ASSERT_EQ(vfs_mount(image().c_str(), developer), 0);
  }
  std::string mkdirs(const std::string& rel) { return dir_.mkdirs(rel); }
  // The 7-byte buffer makes longer files take several reads, which checks that the position moves
  // on: "0123456789" comes as 7 bytes, then 3, then 0. An error also ends the loop, so a failing
  // read shows up as missing text.
  static std::string read_all(int h) {
    std::string out;
    char buf[7];
    for (int64_t n; (n = vfs_read(h, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // "NAME/" for folders, "NAME:size" for files, in listing order; "<fail>" when it cannot open.
  static std::string listing(const char* path) {
    const int d = vfs_dir_open(path);
    if (d < 0) return "<fail>";
    std::string out;
    char name[256];
    int folder = 0;
    int64_t size = 0;
    // Stops at the first answer that is not 1. That is 0 at the end, but also -1 for a name that
    // does not fit, so a name of 256 characters or more would cut the listing short.
    while (vfs_dir_next(d, name, sizeof name, &folder, &size) == 1)
      out += std::string(name) + (folder ? "/" : ":" + std::to_string(size)) + " ";
    EXPECT_EQ(vfs_dir_close(d), 0);
    return out;
  }
  // As a fixture member it is destroyed after TearDown has run, so it outlives the mount of the
  // image written in it.
  TempDir dir_;
};

TEST_F(VfsHandles, NothingOpensBeforeTheMountOrForWriting) {
  EXPECT_EQ(vfs_open("DATA/TOP.BIN", 0), -1);
  EXPECT_EQ(vfs_stat("", nullptr, nullptr), -1);
  EXPECT_EQ(vfs_dir_open(""), -1);
  mount();
  EXPECT_EQ(vfs_open("DATA/TOP.BIN", 1), -1);  // the file exists
  EXPECT_EQ(vfs_open("", 0), -1);               // the root is no file
  // Refused for its "..", although resolving it would lead to DATA/TOP.BIN, which exists.
  EXPECT_EQ(vfs_open("x/../DATA/TOP.BIN", 0), -1);
  EXPECT_EQ(vfs_open("DATA/MISSING", 0), -1);
  // The device prefix, backslashes, lower case and version suffix are all normalised away, leaving
  // DATA/TOP.BIN.
  const int h = vfs_open("cdrom0:\\data\\top.bin;1", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(read_all(h), "0123456789");
  EXPECT_EQ(vfs_size(h), 10);
  EXPECT_EQ(vfs_is_override(h), 0);
}

TEST_F(VfsHandles, SixtyFifthOpenFailsUntilOneIsClosed) {
  mount();
  std::vector<int> handles;
  for (int i = 0; i < kVfsHandles; ++i) handles.push_back(vfs_open("DATA/TOP.BIN", 0));
  for (int i = 0; i < kVfsHandles; ++i) EXPECT_EQ(handles[i], i);
  EXPECT_EQ(vfs_open("DATA/TOP.BIN", 0), -1);
  // A slot in the middle of the full table, so that its reuse shows the search starts from the
  // bottom and not after the last slot given out.
  ASSERT_EQ(vfs_close(17), 0);
  EXPECT_EQ(vfs_close(17), -1);
  // A read of no bytes gives 0 on an open handle, so the -1 can only come from the closed slot.
  EXPECT_EQ(vfs_read(17, nullptr, 0), -1);
  EXPECT_EQ(vfs_size(17), -1);
  EXPECT_EQ(vfs_open("BGM/TRACK01.ADX", 0), 17);  // the lowest free slot
  EXPECT_EQ(vfs_open("DATA/TOP.BIN", 0), -1);
  // One below the first slot and one above the last.
  for (int bad : {-1, kVfsHandles}) EXPECT_EQ(vfs_close(bad), -1);
}

TEST_F(VfsHandles, ReadsAndSeeksAtTheEnd) {
  mount();
  Seen seen;
  ASSERT_EQ(vfs_read_observer_register(record_read, &seen), 0);
  const int h = vfs_open("DATA/TOP.BIN", 0);
  ASSERT_GE(h, 0);
  char buf[32] = {};
  EXPECT_EQ(vfs_read(h, buf, -1), -1);
  // Whence is 0 for the start, 1 for the current position and 2 for the end. From 6 in a 10-byte
  // file, 4 bytes are left for the read of 10 below.
  EXPECT_EQ(vfs_seek(h, 6, 0), 6);
  EXPECT_EQ(vfs_read(h, buf, 10), 4);  // across the end: what is left
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(vfs_read(h, buf, 0), 0);  // at the end: no observer call
  EXPECT_EQ(vfs_read(h, buf, 5), 0);
  EXPECT_EQ(seen.calls, 1);

  // The rows share one handle and run in order, each starting where the one before ended; the
  // first starts at 10, after the reads. {2, 1} goes from 3 to 5, {-6, 1} would reach -1 and
  // leaves 5, and {-2, 2} gives 10 - 2 = 8. Seeking past the end is allowed, and the last row
  // would overflow from 100, so it is refused.
  struct Case {
    int64_t offset;
    int whence;
    int64_t result;  // -1: refused
    int64_t position_after;
  } cases[] = {
      {-1, 0, -1, 10}, {3, 0, 3, 3},  {2, 1, 5, 5},          {-6, 1, -1, 5}, {-2, 2, 8, 8},
      {0, 3, -1, 8},   {0, -1, -1, 8}, {100, 0, 100, 100},   {INT64_MAX, 1, -1, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vfs_seek(h, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    // A seek of 0 from the current position reports the position without moving it, which shows
    // that a refused seek changed nothing.
    EXPECT_EQ(vfs_seek(h, 0, 1), c.position_after) << c.offset << " " << c.whence;
  }
  EXPECT_EQ(vfs_read(h, buf, 5), 0);  // past the end
  EXPECT_EQ(seen.calls, 1);
  // Back at the start, where data is available, so the 0 from the next read is due to its length
  // and not to the end of the file.
  EXPECT_EQ(vfs_seek(h, 0, 0), 0);
  EXPECT_EQ(vfs_read(h, buf, 0), 0);  // nothing asked: no observer call either
  EXPECT_EQ(seen.calls, 1);
}

// There is one place for an observer, held by a function and user pointer together; changing
// either half makes another pair, which can neither register nor remove. Registering the same pair
// twice is accepted but not counted: one removal frees the place and a second one fails.
TEST_F(VfsHandles, ObserverRegistrationRules) {
  Seen a, b;
  EXPECT_EQ(vfs_read_observer_register(nullptr, &a), -1);
  EXPECT_EQ(vfs_read_observer_register(record_read, &a), 0);
  EXPECT_EQ(vfs_read_observer_register(record_read, &a), 0);  // the same pair again
  EXPECT_EQ(vfs_read_observer_register(record_read, &b), -1);
  EXPECT_EQ(vfs_read_observer_register(other_observer, &a), -1);
  EXPECT_EQ(vfs_read_observer_remove(other_observer, &a), -1);
  EXPECT_EQ(vfs_read_observer_remove(record_read, &b), -1);
  EXPECT_EQ(vfs_read_observer_remove(record_read, &a), 0);
  EXPECT_EQ(vfs_read_observer_remove(record_read, &a), -1);
  EXPECT_EQ(vfs_read_observer_register(other_observer, &b), 0);
}

TEST_F(VfsHandles, ObserverSeesOriginPositionAndImageOffset) {
  const std::string dev = mkdirs("dev/Data");
  dir_.write("dev/Data/TOP.BIN", "override!");
  mount((dir_.path() + "/dev").c_str());
  Seen seen;
  ASSERT_EQ(vfs_read_observer_register(record_read, &seen), 0);

  // A root-form path that the disc holds in DATA.CVM.
  const int disc = vfs_open("FIELD/A.BIN", 0);
  ASSERT_GE(disc, 0);
  int64_t offset = 0;
  int archive = -9;
  ASSERT_EQ(vfs_disc_extent(disc, &offset, &archive), 0);
  EXPECT_EQ(archive, kArchiveData);
  char buf[16];
  // Starts the read inside the file, so the position reported can be told apart from 0 and from
  // the position after the read, which is 5. The image offset has to move by the same 2 bytes.
  ASSERT_EQ(vfs_seek(disc, 2, 0), 2);
  ASSERT_EQ(vfs_read(disc, buf, 3), 3);
  EXPECT_EQ(seen.kind, kVfsOriginDisc);
  EXPECT_EQ(seen.label, "disc");
  EXPECT_EQ(seen.key, "DATA/FIELD/A.BIN");  // the entry's full key
  EXPECT_EQ(seen.data, "ta-");
  EXPECT_EQ(seen.position, 2);
  EXPECT_EQ(seen.image_offset, offset + 2);

  const int root = vfs_open("README.TXT", 0);
  // A file in the image's own root lies in no archive, which is reported as -1.
  ASSERT_EQ(vfs_disc_extent(root, &offset, &archive), 0);
  EXPECT_EQ(archive, -1);

  const int over = vfs_open("DATA/TOP.BIN", 0);
  ASSERT_GE(over, 0);
  EXPECT_EQ(vfs_is_override(over), 1);
  EXPECT_EQ(vfs_disc_extent(over, &offset, &archive), 0);  // it still has its index entry
  ASSERT_EQ(vfs_read(over, buf, 16), 9);
  EXPECT_EQ(seen.kind, kVfsOriginDeveloper);
  EXPECT_EQ(seen.index, 1);
  EXPECT_EQ(seen.label, "developer");
  EXPECT_EQ(seen.data, "override!");
  // The bytes came from a host file, so they have no place in the image, even though the handle
  // still has a disc extent.
  EXPECT_EQ(seen.image_offset, -1);

  // Written after the mount and still found: the override folder is looked at when a path is
  // opened, not listed once at the mount.
  dir_.write("dev/EXTRA.BIN", "x");
  const int extra = vfs_open("EXTRA.BIN", 0);
  VfsOrigin origin;
  ASSERT_EQ(vfs_origin(extra, &origin), 0);
  EXPECT_STREQ(origin.key, "EXTRA.BIN");  // no entry: the normalised path
  EXPECT_EQ(vfs_disc_extent(extra, &offset, &archive), -1);
  // The few opens above took the low slots, so 63 is a valid number that is not open.
  EXPECT_EQ(vfs_origin(63, &origin), -1);
}

// An override that becomes a pipe between its check and its open cannot be opened, where its
// open waited for a writer for good. The open runs in a child bounded by an alarm.
TEST_F(VfsHandles, AnOverrideThatIsAPipeByItsOpenIsRefused) {
  mkdirs("dev/Data");
  const std::string top = dir_.write("dev/Data/TOP.BIN", "override!");
  mount((dir_.path() + "/dev").c_str());
  EXPECT_EQ(run_bounded_in_child([&] {
              pipe_at_open(top);
              return vfs_open("DATA/TOP.BIN", 0) == -1 ? 0 : 1;
            }),
            0)
      << "1: opened; 128 + 14: it waited";
}

TEST_F(VfsHandles, RootAndArchiveListings) {
  mount();
  // Folders and files are sorted together by name. Each archive appears twice, as its .CVM file
  // and as a folder holding its contents. The archive sizes are taken from the index because they
  // depend on how the test disc was built.
  EXPECT_EQ(listing(""),
            "BGM/ BGM.CVM:" + std::to_string(disc_index_entries()[disc_index_lower_bound("BGM.CVM")].size) +
                " BTL/ BTL.CVM:" +
                std::to_string(disc_index_entries()[disc_index_lower_bound("BTL.CVM")].size) +
                " DATA/ DATA.CVM:" +
                std::to_string(disc_index_entries()[disc_index_lower_bound("DATA.CVM")].size) +
                " MOVIE/ README.TXT:6 ROOT.BIN:5000 SLUS_000.00:4 ");
  EXPECT_EQ(listing("DATA"), "FIELD/ TOP.BIN:10 ");
  // Lower case, backslashes and a trailing separator are accepted. MAP appears as one folder, and
  // the files below it are not listed.
  EXPECT_EQ(listing("data\\field\\"), "A.BIN:6 MAP/ VERYLONGFILENAME.BIN:4 ");
  EXPECT_EQ(listing("BTL"), "ENEMY.BIN:5 ");
  EXPECT_EQ(listing("MOVIE"), "OPEN.PSS:3 ");
  EXPECT_EQ(listing("DATA/TOP.BIN"), "<fail>");  // a file, not a folder
  EXPECT_EQ(listing("NOWHERE"), "<fail>");
}

TEST_F(VfsHandles, OverrideFilesJoinListingsOnlyWithUpperCaseNames) {
  mkdirs("dev/data/field");
  dir_.write("dev/data/field/A.BIN", "bigger override");
  dir_.write("dev/data/field/NEW.BIN", "new");
  dir_.write("dev/data/field/low.bin", "lower");
  mkdirs("dev/data/field/SUB");
  mount((dir_.path() + "/dev").c_str());
  // A.BIN is listed once, with the override's 15 bytes in place of the disc's 6. NEW.BIN and SUB
  // are sorted in among the disc's names, and low.bin is left out.
  EXPECT_EQ(listing("DATA/FIELD"), "A.BIN:15 MAP/ NEW.BIN:3 SUB/ VERYLONGFILENAME.BIN:4 ");
  // The lower-case host name still opens through the case-insensitive match.
  const int h = vfs_open("DATA/FIELD/LOW.BIN", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(read_all(h), "lower");
  int folder = -1;
  int64_t size = -1;
  // The status agrees with the open, not with the listing: a file that listings leave out is still
  // found by name.
  EXPECT_EQ(vfs_stat("DATA/FIELD/LOW.BIN", &folder, &size), 0);
  EXPECT_EQ(size, 5);
}

// A pipe in an override folder is no file: nothing may open it (an open for reading would wait
// for a writer), and it neither has a status nor joins listings.
void override_pipe_scenario() {
  TempDir dir;
  const std::string dev = dir.mkdirs("dev");
  CHILD_CHECK(mkfifo((dev + "/PIPE.BIN").c_str(), 0600) == 0);
  const std::string image = dir.write("disc.iso", vfs_test::build_disc().image);
  CHILD_CHECK(vfs_mount(image.c_str(), dev.c_str()) == 0);
  alarm(10);  // a blocked open ends the process instead of the test run
  KT_CHECK_EQ(vfs_open("PIPE.BIN", 0), -1);
  int folder = -1;
  int64_t size = -1;
  KT_CHECK_EQ(vfs_stat("PIPE.BIN", &folder, &size), -1);
  const int d = vfs_dir_open("");
  CHILD_CHECK(d >= 0);
  char name[256];
  int items = 0;
  for (; vfs_dir_next(d, name, sizeof name, &folder, &size) == 1; ++items)
    CHILD_CHECK(strcmp(name, "PIPE.BIN") != 0);
  // Without this, a listing that came back empty would pass the name check in the loop above.
  CHILD_CHECK(items > 0);
  // Cancels the timer, so it can't end the process during whatever follows the scenario.
  alarm(0);
}

// Not a fixture test: the scenario mounts in a process of its own, so this process has nothing to
// clear.
TEST(VfsOverridePipes, APipeNeitherOpensNorBlocks) { KT_IN_FRESH_PROCESS(override_pipe_scenario()); }

// Covers the root, archive folders, plain disc folders and a folder that only the override has.
// Folders report size 0. Rows that expect -1 check the return value alone.
TEST_F(VfsHandles, StatOfFoldersFilesAndMissingPaths) {
  mkdirs("dev/DEVDIR");
  mount((dir_.path() + "/dev").c_str());
  struct Case {
    const char* path;
    int rc, folder;
    int64_t size;
  } cases[] = {
      {"", 0, 1, 0},
      {"/", 0, 1, 0},
      {"DATA", 0, 1, 0},
      {"DATA/FIELD", 0, 1, 0},  // only a folder inside an archive
      {"FIELD/MAP", -1, 0, 0},  // folders are found by the archives' full keys
      {"DATA/FIELD/MAP/B.BIN", 0, 0, 5},
      {"ROOT.BIN", 0, 0, 5000},
      {"MOVIE", 0, 1, 0},
      {"DEVDIR", 0, 1, 0},
      {"DATA/FIELD/MISSING", -1, 0, 0},
      {"MISSING", -1, 0, 0},
      {"BGM/FIELD", -1, 0, 0},
      {"a/../b", -1, 0, 0},
  };
  for (const Case& c : cases) {
    // Neither start value is a valid result, so a call that succeeds without filling them in fails
    // the comparison.
    int folder = -1;
    int64_t size = -1;
    ASSERT_EQ(vfs_stat(c.path, &folder, &size), c.rc) << c.path;
    if (c.rc != 0) continue;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(size, c.size) << c.path;
  }
}

// A name that does not fit gives -1 and is still used up: after "MAP" is refused, the next call
// gives the entry behind it. So -1 does not mean the end, which is 0, and a caller that wants the
// skipped name has to open the folder again with a larger buffer.
TEST_F(VfsHandles, DirectoryHandlesPassOverNamesThatDoNotFit) {
  mount();
  const int d = vfs_dir_open("DATA/FIELD");
  ASSERT_GE(d, 0);
  char name[64];
  int folder = 0;
  int64_t size = 0;
  EXPECT_EQ(vfs_dir_next(d, name, 6, &folder, &size), 1);  // "A.BIN" and its terminator
  EXPECT_STREQ(name, "A.BIN");
  EXPECT_EQ(vfs_dir_next(d, name, 3, &folder, &size), -1);  // "MAP" needs 4
  EXPECT_EQ(vfs_dir_next(d, name, sizeof name, &folder, &size), 1);
  EXPECT_STREQ(name, "VERYLONGFILENAME.BIN");
  EXPECT_EQ(vfs_dir_next(d, name, sizeof name, &folder, &size), 0);
  EXPECT_EQ(vfs_dir_close(d), 0);
  EXPECT_EQ(vfs_dir_close(d), -1);
  // A closed handle gives -1 as well, the same answer as for a name that does not fit.
  EXPECT_EQ(vfs_dir_next(d, name, sizeof name, &folder, &size), -1);
  // Counting from 0 shows that the slot closed above is given out again. With every slot taken,
  // one more open fails.
  for (int i = 0; i < kVfsDirHandles; ++i) ASSERT_EQ(vfs_dir_open("DATA"), i);
  EXPECT_EQ(vfs_dir_open("DATA"), -1);
}

TEST_F(VfsHandles, SectorExtentAndSectorReads) {
  const vfs_test::Disc disc = vfs_test::build_disc();
  const std::string path = dir_.write("disc.iso", disc.image);
  FILE* file = nullptr;
  int64_t offset = -1, length = -1;
  char buf[2 * kVfsSector];
  EXPECT_EQ(vfs_disc_sector_extent(0, 1, &file, &offset, &length), -1);  // not mounted
  EXPECT_EQ(vfs_disc_read_sectors(16, 1, buf), -1);
  ASSERT_EQ(vfs_mount(path.c_str(), nullptr), 0);
  // The number of sectors in the image, so the last valid sector is one less.
  const uint32_t sectors = static_cast<uint32_t>(disc.image.size() / kVfsSector);
  struct Case {
    uint32_t first, count;
    int rc;
  } cases[] = {{0, 1, 0}, {sectors - 2, 2, 0}, {sectors - 1, 2, -1}, {5, 0, -1}, {UINT32_MAX, 1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(vfs_disc_sector_extent(c.first, c.count, &file, &offset, &length), c.rc) << c.first;
    if (c.rc) continue;
    EXPECT_EQ(file, disc_index_image());
    EXPECT_EQ(offset, int64_t(c.first) * 2048);
    EXPECT_EQ(length, int64_t(c.count) * 2048);
  }
  Seen seen;
  ASSERT_EQ(vfs_read_observer_register(record_read, &seen), 0);
  ASSERT_EQ(vfs_disc_read_sectors(disc.root_bin_sector, 2, buf), 0);
  // ROOT.BIN has 5000 bytes, so two sectors of 2048 hold only its first 4096.
  EXPECT_EQ(std::string(buf, 4096), test_pattern(5000, 3).substr(0, 4096));
  EXPECT_EQ(seen.kind, kVfsOriginDisc);
  EXPECT_EQ(seen.label, "disc");
  // A sector read goes through no file handle, so it has no file position to report; only the
  // image offset tells where the bytes came from.
  EXPECT_EQ(seen.position, -1);
  EXPECT_EQ(seen.image_offset, int64_t(disc.root_bin_sector) * 2048);
  EXPECT_EQ(seen.data.size(), 4096u);
  EXPECT_EQ(vfs_disc_read_sectors(sectors, 1, buf), -1);  // past the end
  // An empty read succeeds without reaching the observer, unlike the extent call above, which
  // refuses a count of 0.
  EXPECT_EQ(vfs_disc_read_sectors(7, 0, buf), 0);         // nothing to read
  EXPECT_EQ(seen.calls, 1);

  int64_t size = 0;
  EXPECT_EQ(vfs_disc_locate("\\ROOT.BIN;1", &offset, &size), 0);
  EXPECT_EQ(offset, int64_t(disc.root_bin_sector) * 2048);
  EXPECT_EQ(size, 5000);
  EXPECT_EQ(vfs_disc_locate("BGM/TRACK01.ADX", &offset, &size), 0);
  EXPECT_EQ(vfs_disc_locate("BGM/MISSING", &offset, &size), -1);
}

// Sector lookups describe bytes in the image, and an override has none there. ROOT.BIN therefore
// keeps the disc's 5000 bytes despite its 1-byte override, and a file that only the override
// folder has is not found.
TEST_F(VfsHandles, OverrideFolderIsNotConsultedBySectorLookups) {
  mkdirs("dev");
  dir_.write("dev/ROOT.BIN", "o");
  dir_.write("dev/ONLYDEV.BIN", "o");
  mount((dir_.path() + "/dev").c_str());
  int64_t offset = 0, size = 0;
  EXPECT_EQ(vfs_disc_locate("ROOT.BIN", &offset, &size), 0);
  EXPECT_EQ(size, 5000);
  EXPECT_EQ(vfs_disc_locate("ONLYDEV.BIN", &offset, &size), -1);
}

// ---- A virtual source ----

struct VirtualState {
  int opens = 0, closes = 0;
};
// Global because v_close is given only two numbers and no pointer to a test's own state. The test
// resets it on each pass.
VirtualState g_virtual;
// Answers in three ways: 0 when the source has the path, 1 when it does not know it, and -1 for an
// error. Only the 1 lets the lookup go on to the disc, and then only if the source was registered
// with fall-through.
int v_open(uint64_t, const char* path, int64_t* size, uint64_t* handle, char* name, size_t,
           void* info) {
  if (!strcmp(path, "DATA/TOP.BIN") || !strcmp(path, "V.BIN")) {
    *size = 3;
    *handle = 42;
    strcpy(name, "virtual-name");
    memset(info, 0x5A, kVfsVirtualInfoSize);
    ++g_virtual.opens;
    return 0;
  }
  // Claims success with an impossible size. The layer has to refuse the open and still close
  // handle 43, since the source has already given it out.
  if (!strcmp(path, "BROKEN")) {
    *size = -1;
    *handle = 43;
    return 0;
  }
  if (!strcmp(path, "ERROR")) return -1;
  return 1;
}
// Returns only success or failure, not a count, and holds just 3 bytes. The layer therefore has to
// cut each request to the size given at open: read_all asks for 7 and must get 3.
int v_read(uint64_t, uint64_t handle, int64_t position, void* buffer, size_t length) {
  if (handle != 42) return -1;
  memcpy(buffer, "vvv" + position, length);
  return 0;
}
// Counts closes of any handle, so 42 and the refused 43 both show up in the total.
void v_close(uint64_t, uint64_t) { ++g_virtual.closes; }
// The sink answers 0 for an entry it takes and -1 for one it refuses: a name with a slash, an
// empty name or a negative size. A refusal does not spoil the listing, as the two good entries
// still appear. For folders it does not know, the source returns 1.
int v_list(uint64_t, const char* folder, VfsVirtualSink sink, void* state) {
  if (!strcmp(folder, "DATA")) {
    EXPECT_EQ(sink(state, "TOP.BIN", 0, 3), 0);
    EXPECT_EQ(sink(state, "V.BIN", 0, 3), 0);
    EXPECT_EQ(sink(state, "BAD/NAME", 0, 3), -1);
    EXPECT_EQ(sink(state, "", 0, 3), -1);
    EXPECT_EQ(sink(state, "NEG", 0, -1), -1);
    return 0;
  }
  return 1;
}

TEST_F(VfsHandles, VirtualSourceComesFirstAndFallsThroughWhenAsked) {
  // With 1, paths the source does not know go on to the disc; with 0 they fail, and so do the
  // sector services and the disc's share of listings.
  for (uint32_t fall_through : {1u, 0u}) {
    SCOPED_TRACE(fall_through);
    // SetUp runs once for the whole test, so the second pass has to drop the first one's source,
    // mount and observer itself.
    vfs_handles_clear();
    pathspace_clear();
    g_virtual = {};
    VfsVirtualSource v{v_open, v_read, v_close, v_list, 9, fall_through};
    ASSERT_EQ(vfs_virtual_register(&v), 0);
    mount();
    Seen seen;
    ASSERT_EQ(vfs_read_observer_register(record_read, &seen), 0);
    const int h = vfs_open("DATA/TOP.BIN", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(read_all(h), "vvv");
    EXPECT_EQ(seen.kind, kVfsOriginVirtual);
    EXPECT_EQ(seen.label, "sunvel");
    EXPECT_EQ(seen.image_offset, -1);
    EXPECT_EQ(vfs_is_override(h), 1);
    EXPECT_EQ(vfs_close(h), 0);
    EXPECT_EQ(g_virtual.closes, 1);
    EXPECT_EQ(vfs_open("BROKEN", 0), -1);
    EXPECT_EQ(g_virtual.closes, 2);  // the returned handle was closed
    // An error from the source ends the lookup in both passes; fall-through applies only to paths
    // it does not know.
    EXPECT_EQ(vfs_open("ERROR", 0), -1);
    const int disc = vfs_open("DATA/FIELD/A.BIN", 0);
    EXPECT_EQ(disc >= 0, fall_through != 0);
    FILE* file = nullptr;
    int64_t offset = 0, length = 0;
    EXPECT_EQ(vfs_disc_sector_extent(0, 1, &file, &offset, &length), fall_through ? 0 : -1);
    // TOP.BIN is in both places but listed once, with the source's 3 bytes and not the disc's 10.
    // FIELD comes from the disc and so needs fall-through.
    EXPECT_EQ(listing("DATA"), fall_through ? "FIELD/ TOP.BIN:3 V.BIN:3 " : "TOP.BIN:3 V.BIN:3 ");
    int folder = -1;
    int64_t size = -1;
    EXPECT_EQ(vfs_stat("DATA/FIELD/MAP/B.BIN", &folder, &size), fall_through ? 0 : -1);
  }
}

// ---- Traces (the layer's span switch is decided once per process) ----

void trace_scenario() {
  vfs_test::Disc disc = vfs_test::build_disc();
  TempDir dir;
  const std::string path = dir.write("disc.iso", disc.image);
  CHILD_CHECK(vfs_mount(path.c_str(), nullptr) == 0);
  Seen seen;
  CHILD_CHECK(vfs_read_observer_register(record_read, &seen) == 0);
  const int h = vfs_open("DATA/TOP.BIN", 0);
  CHILD_CHECK(h >= 0);
  char buf[16];
  // Two ways to read nothing: no bytes asked for, and bytes asked for at the end. Neither may
  // write anything to standard error, even with spans switched on.
  const std::string at_end = stderr_of([&] {
    CHILD_CHECK(vfs_seek(h, 0, 2) == 10);
    CHILD_CHECK(vfs_read(h, buf, 0) == 0);
    CHILD_CHECK(vfs_read(h, buf, 4) == 0);
  });
  KT_CHECK_STR(at_end, "");
  KT_CHECK_EQ(seen.calls, 0);
  const std::string read = stderr_of([&] {
    CHILD_CHECK(vfs_seek(h, 4, 0) == 4);
    // From position 4 of 10 bytes, a read of 16 gets 6, and the trace has to carry that number.
    CHILD_CHECK(vfs_read(h, buf, 16) == 6);
  });
  KT_CHECK_EQ(seen.calls, 1);
  CHILD_CHECK(read.find(" vfs.read.disc 6 6 0x") != std::string::npos);
  CHILD_CHECK(read.find(" DATA/TOP.BIN\n") != std::string::npos);
  static char sector[kVfsSector];
  // A sector far beyond the small test image. A failed sector read does leave a trace line, unlike
  // a file read at the end.
  const std::string sectors = stderr_of([&] { CHILD_CHECK(vfs_disc_read_sectors(1u << 30, 1, sector) == -1); });
  CHILD_CHECK(sectors.find(" vfs.sectors.short 2048 -1 0x") != std::string::npos);
}

TEST(VfsTraces, AReadAtTheEndIsNeitherTracedNorObserved) {
  // Set before the fresh process starts, because the switch is decided once and a process that had
  // already decided would ignore the change.
  kt_test::ScopedEnv env({{"QZPC_PROFILE_SPANS", "1"},
                          {"QZPC_PROFILE_SPANS_FROM_NS", nullptr},
                          {"QZPC_PROFILE_SPANS_UNTIL_NS", nullptr},
                          {"QZPC_PROFILE_SPANS_SLOW_US", nullptr}});
  KT_IN_FRESH_PROCESS(trace_scenario());
}

}  // namespace
