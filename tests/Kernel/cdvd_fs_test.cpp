// The file service's engine file systems: the archive file system's callbacks over the file cache
// (open, read, seek, end of file, exists, file objects), the mounts and the record layout against
// a stand-in of the engine's file-system manager, and the HDD file system's mapping onto the
// console's "pfs0:" calls through stand-in console file calls.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kernel/h_cdvd.h"
#include "cdvd_fixture.h"
#include "pak_builder.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"

namespace {

using cdvd_test::CdvdTest;

// A guest string for the callbacks that take names by guest address.
GuestAddress guest_string(const std::string& s) {
  // The block is one byte longer than the text and comes zeroed, so copying just the characters
  // leaves the terminator in place.
  auto* p = static_cast<char*>(kwln::sg_calloc(1, static_cast<uint32_t>(s.size()) + 1, kCdvdAllocHint));
  std::memcpy(p, s.data(), s.size());
  return qz_h2g(p);
}

HCdvdPakFile* new_pak_file() {
  return static_cast<HCdvdPakFile*>(kwln::sg_calloc(1, sizeof(HCdvdPakFile), kCdvdAllocHint));
}
// A cast of the object's own address: it holds because the file objects of both file systems begin
// with the engine's SgFile.
SgFile* head_of(void* file) { return static_cast<SgFile*>(file); }

// "camp/fade_pak.pak" as the request service enters it: members under "camp/".
void load_camp_archive(const PakBuilder& pak) {
  const std::string bytes = pak.build();
  uint8_t* image = cdvd_test::guest_copy(bytes);
  // A fatal assertion needs a void function and leaves only this helper, so the calling test would
  // carry on with an empty cache and fail at its first open.
  ASSERT_NE(image, nullptr);
  H_Cdvd_CacheAddArchiveEntries("camp/", image, static_cast<uint32_t>(bytes.size()));
}

// Neighbouring bytes differ, so a read that starts one byte off shows up in a comparison. The
// pattern starts again at `first` after 50 bytes.
std::string bytes_of(int n, char first) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(first + i % 50);
  return s;
}

using ArchiveFs = CdvdTest;

// Opening gives 1 for a cached member and 2 for an unknown name. The look-up ignores case and
// folds "." and "..", so "camp/./x/../fade/" becomes "camp/fade/". The directory the archive was
// entered under belongs to the name: without "camp/" the same member is not found.
TEST_F(ArchiveFs, OpensCachedMembersByGamePathAndRefusesUnknownNames) {
  load_camp_archive(PakBuilder().member("fade/if_lr_0a.anm", bytes_of(100, 'A')).member("b.bin", "bb"));
  struct Case {
    std::string name;
    int32_t want;
  };
  const std::vector<Case> cases = {
      {"camp/fade/if_lr_0a.anm", 1},
      {"CAMP/FADE/IF_LR_0A.ANM", 1},
      {"camp/./x/../fade/if_lr_0a.anm", 1},
      {"camp/b.bin", 1},
      {"camp/fade/missing.anm", 2},
      {"fade/if_lr_0a.anm", 2},
  };
  for (const Case& c : cases) {
    HCdvdPakFile* f = new_pak_file();
    // Filling the object with a nonzero pattern makes the checks for 0 below prove that the open
    // writes those words itself, since the allocation already comes zeroed.
    std::memset(f, 0x5A, sizeof *f);
    EXPECT_EQ(H_Cdvd_StreamAttachCacheEntry(nullptr, f, guest_string(c.name)), c.want) << c.name;
    // The existence callback answers 1 or 0, unlike the open's 1 or 2, so the expected value is
    // converted.
    EXPECT_EQ(H_Cdvd_IsCached(nullptr, guest_string(c.name)), c.want == 1 ? 1 : 0) << c.name;
    if (c.want != 1) continue;
    const SgFile* h = head_of(f);
    EXPECT_EQ(h->position, 0);
    EXPECT_EQ(h->word32, 0);
    EXPECT_EQ(h->word48, 0);
    EXPECT_EQ(h->status, 2);
    EXPECT_EQ(h->word60, 1);
    EXPECT_EQ(f->entry.position, 0u);
    // The engine's header carries the length as well as the cache entry, and the two have to agree
    // after an open.
    EXPECT_EQ(h->length, static_cast<int64_t>(f->entry.size));
  }
  // The name word 1 stands for no name.
  EXPECT_EQ(H_Cdvd_StreamAttachCacheEntry(nullptr, new_pak_file(), 1), 2);
  EXPECT_EQ(H_Cdvd_IsCached(nullptr, 1), 0);
}

// Each open looks the name up in the cache afresh, so an open that worked once says nothing about
// the next one after the archive has left.
TEST_F(ArchiveFs, OnceTheOwnerIsRemovedTheSameOpenReturnsTwo) {
  const std::string bytes = PakBuilder().member("a.bin", "abc").build();
  uint8_t* image = cdvd_test::guest_copy(bytes);
  H_Cdvd_CacheAddArchiveEntries("camp/", image, static_cast<uint32_t>(bytes.size()));
  const GuestAddress name = guest_string("camp/a.bin");
  EXPECT_EQ(H_Cdvd_StreamAttachCacheEntry(nullptr, new_pak_file(), name), 1);
  // Members of a whole image are entered with the image's guest address as owner, so that address
  // removes them all.
  H_Cdvd_CacheRemove(qz_h2g(image));
  EXPECT_EQ(H_Cdvd_StreamAttachCacheEntry(nullptr, new_pak_file(), name), 2);
}

TEST_F(ArchiveFs, ReadsTheRestOfAMemberThenNothingAndReportsTheEnd) {
  const std::string data = bytes_of(100, 'a');
  load_camp_archive(PakBuilder().member("m.bin", data).member("next.bin", "XXXXXXXX"));
  HCdvdPakFile* f = new_pak_file();
  ASSERT_EQ(H_Cdvd_StreamAttachCacheEntry(nullptr, f, guest_string("camp/m.bin")), 1);
  HCdvdSeekResult seek;
  // Origin 1 counts from the start, which leaves 10 of the member's 100 bytes to read.
  H_Cdvd_StreamSeek(&seek, f, 90, 1);
  EXPECT_EQ(H_Cdvd_StreamComplete(f), 0);
  char out[120];
  std::memset(out, '#', sizeof out);
  // A read is cut to what is left: 100 asked, 10 given. The byte behind them in the output keeps
  // its '#', which shows that nothing more was copied.
  EXPECT_EQ(H_Cdvd_StreamReadChunk(f, out, 100), 10);
  EXPECT_EQ(std::string(out, 10), data.substr(90));
  EXPECT_EQ(out[10], '#');
  EXPECT_EQ(H_Cdvd_StreamReadChunk(f, out, 100), 0);
  // The end is reported as -1, and as 0 while bytes remain.
  EXPECT_EQ(H_Cdvd_StreamComplete(f), -1);
  // From the start, in two short reads.
  H_Cdvd_StreamSeek(&seek, f, 0, 1);
  // The second read goes on where the first stopped: 60 bytes, then the remaining 40 of the 60
  // asked for.
  EXPECT_EQ(H_Cdvd_StreamReadChunk(f, out, 60), 60);
  EXPECT_EQ(H_Cdvd_StreamReadChunk(f, out + 60, 60), 40);
  EXPECT_EQ(std::string(out, 100), data);
}

// Origin 1 counts from the start, 2 from the read position and 3 from the end. Past the end,
// origin 1 stops at the size (500 gives 100), but origin 3 goes to the last byte when its offset
// is positive or reaches before the start: 5 and -101 both give 99. Any other origin tried here
// gives 1 as the result, which is no position, and leaves the read position at 20.
TEST_F(ArchiveFs, SeeksStayWithinTheMember) {
  load_camp_archive(PakBuilder().member("m.bin", bytes_of(100, 'a')).member("empty.bin", ""));
  struct Case {
    const char* member;
    uint32_t start;
    int32_t offset, origin;
    int64_t result;     // first word of the result pair
    uint32_t position;  // read position afterwards
  };
  const std::vector<Case> cases = {
      {"camp/m.bin", 20, 50, 1, 50, 50},
      {"camp/m.bin", 20, 500, 1, 100, 100},
      {"camp/m.bin", 20, 30, 2, 50, 50},
      {"camp/m.bin", 20, 0, 3, 100, 100},
      {"camp/m.bin", 20, -10, 3, 90, 90},
      {"camp/m.bin", 20, -100, 3, 0, 0},
      {"camp/m.bin", 20, 5, 3, 99, 99},
      {"camp/m.bin", 20, -101, 3, 99, 99},
      {"camp/m.bin", 20, 7, 0, 1, 20},
      {"camp/m.bin", 20, 7, 4, 1, 20},
      // An empty member: a positive offset from the end stays at its start.
      {"camp/empty.bin", 0, 5, 3, 0, 0},
      {"camp/empty.bin", 0, 0, 3, 0, 0},
      {"camp/empty.bin", 0, 5, 1, 0, 0},
  };
  for (const Case& c : cases) {
    HCdvdPakFile* f = new_pak_file();
    ASSERT_EQ(H_Cdvd_StreamAttachCacheEntry(nullptr, f, guest_string(c.member)), 1) << c.member;
    // Set directly so that origin 2 has a base other than 0 (20 + 30 = 50) and a refused seek has
    // a position to keep.
    f->entry.position = c.start;
    // Neither word is expected to be -7 in any case, so a result left unwritten would fail.
    HCdvdSeekResult r = {-7, -7};
    EXPECT_EQ(H_Cdvd_StreamSeek(&r, f, c.offset, c.origin), &r);
    EXPECT_EQ(r.position, c.result) << c.member << " " << c.offset << " origin " << c.origin;
    EXPECT_EQ(r.extra, 0);
    EXPECT_EQ(f->entry.position, c.position) << c.member << " " << c.offset << " origin " << c.origin;
  }
}

// The size less one, where a positive offset from the end otherwise lands, does not exist for a
// member of size 0. The position has to stay 0 there, or the read that follows would start outside
// the member, in the bytes of the archive around it.
TEST_F(ArchiveFs, AnEmptyMemberSeekedPastItsEndReadsNoByteOfItsNeighbours) {
  load_camp_archive(PakBuilder().member("before.bin", std::string(64, 'B')).member("empty.bin", ""));
  HCdvdPakFile* f = new_pak_file();
  ASSERT_EQ(H_Cdvd_StreamAttachCacheEntry(nullptr, f, guest_string("camp/empty.bin")), 1);
  HCdvdSeekResult r;
  H_Cdvd_StreamSeek(&r, f, 1, 3);
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(H_Cdvd_StreamReadChunk(f, out, 4), 0);
  EXPECT_EQ(std::string(out, 4), "####");
  EXPECT_EQ(H_Cdvd_StreamComplete(f), -1);
}

// ---- Mounts and records, against a stand-in of the engine's file-system manager ----

struct FsManager {
  std::vector<std::string> calls;
  std::map<std::string, void*> registered;
  void* default_fs = nullptr;
  // Tests set these results to 0, or host_fails to true, to make one step of the mounting fail.
  int32_t init_result = 1;
  int32_t register_result = 1;
  bool host_fails = false;
};
FsManager* manager = nullptr;

int32_t m_open(int32_t limit) {
  manager->calls.push_back("open " + std::to_string(limit));
  return 1;
}
void* m_host_create(int32_t count, void* buffers, int32_t size, const char* prefix, const char* name) {
  // The buffer address is logged as a decimal guest address, the form in which the expected lines
  // are built from kCdvdHostBuffers.
  manager->calls.push_back("host " + std::to_string(count) + " " + std::to_string(qz_h2g(buffers)) + " " +
                           std::to_string(size) + " " + prefix + " " + name);
  if (manager->host_fails) return nullptr;
  // The host file system's record is made and named here, without a call to m_init, so its mount
  // logs no "init" line. The zeroed block ends the copied name.
  auto* fs = static_cast<SgFileSystem*>(kwln::sg_calloc(1, sizeof(SgFileSystem), 0));
  std::strncpy(fs->name, name, 7);
  return fs;
}
// Finds just the names whose registration succeeded. This is what makes a second file system of
// the same name count as taken.
void* m_find(const char* name) {
  auto it = manager->registered.find(name);
  return it == manager->registered.end() ? nullptr : it->second;
}
int32_t m_init(void* fs, int32_t count, const char* name, const char* prefix) {
  manager->calls.push_back(std::string("init ") + std::to_string(count) + " " + name + " " + prefix);
  auto* r = static_cast<SgFileSystem*>(fs);
  r->file_count = count;
  // m_register files the record under this name, so initialisation has to come before
  // registration. The fields are filled in even when init_result reports a failure.
  std::strncpy(r->name, name, 7);
  return manager->init_result;
}
int32_t m_register(void* fs) {
  auto* r = static_cast<SgFileSystem*>(fs);
  manager->calls.push_back(std::string("register ") + r->name);
  if (manager->register_result) manager->registered[r->name] = fs;
  return manager->register_result;
}
int32_t m_default(void* fs) {
  manager->calls.push_back(std::string("default ") + static_cast<SgFileSystem*>(fs)->name);
  manager->default_fs = fs;
  return 1;
}
// The entries are matched to the table's fields by position, so their order has to follow the
// declaration of HCdvdFsEngine.
const HCdvdFsEngine kStandIn = {m_open, m_host_create, m_find, m_init, m_register, m_default};

class FileSystems : public CdvdTest {
 protected:
  void SetUp() override {
    CdvdTest::SetUp();
    manager = &fs;
    H_Cdvd_UseFsEngine(&kStandIn);
  }
  void TearDown() override {
    H_Cdvd_UseFsEngine(nullptr);
    manager = nullptr;
    CdvdTest::TearDown();
  }
  FsManager fs;
};

// The order matters to the engine calls: each record is registered before the next file system is
// made, and "pak" becomes the default only once it is registered. "hdd" is registered last and is
// not made the default.
TEST_F(FileSystems, MountsHostArchiveAsDefaultAndHddInOrder) {
  H_Cdvd_InitFileSystems();
  const std::vector<std::string> want = {
      "open -1",
      "host 5 " + std::to_string(kCdvdHostBuffers) + " 2048 hst: hst",
      "register hst",
      "init 5 pak pak:",
      "register pak",
      "default pak",
      "init 5 hdd hdd:",
      "register hdd",
  };
  EXPECT_EQ(fs.calls, want);
  ASSERT_EQ(fs.registered.count("pak"), 1u);
  EXPECT_EQ(fs.default_fs, fs.registered["pak"]);
}

TEST_F(FileSystems, AFailedHostRegistrationEndsTheMountingAndOthersGoOn) {
  fs.register_result = 0;
  testing::internal::CaptureStdout();
  H_Cdvd_InitFileSystems();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " (host) error file system\n");
  EXPECT_EQ(fs.calls.back(), "register hst");

  fs.calls.clear();
  // register_result is still 0, but creation now fails first, so the log ends one step earlier,
  // with no "register" line.
  fs.host_fails = true;
  H_Cdvd_InitFileSystems();
  EXPECT_EQ(fs.calls.back(), "host 5 " + std::to_string(kCdvdHostBuffers) + " 2048 hst: hst");
}

TEST_F(FileSystems, ArchiveAndHddRecordsHoldTheirCallbacksAndFileObjects) {
  uint8_t* buffers = static_cast<uint8_t*>(qz_g2h(kCdvdPakBuffers));
  auto* pak = static_cast<SgFileSystem*>(H_Cdvd_CreateArchiveFileSystem(5, buffers, 2048, "pak:", "pak"));
  auto* disk = static_cast<SgFileSystem*>(H_Cdvd_CreateHddFileSystem(3, qz_g2h(kCdvdHddBuffers), 1024, "hdd:", "hdd"));
  ASSERT_NE(pak, nullptr);
  ASSERT_NE(disk, nullptr);
  // Archive members cannot be written, which the record shows by a write word of 0. The HDD record
  // has a callback there.
  EXPECT_EQ(pak->write, 0u);
  for (const SgFileSystem* r : {pak, disk})
    for (GuestAddress w : {r->get_file, r->close_fs, r->open, r->close, r->read, r->seek, r->end_of_file, r->exists})
      EXPECT_NE(w, 0u);
  EXPECT_NE(disk->write, 0u);
  // File objects: 272 bytes apart for "pak:", 144 for "hdd:", each with its owner and buffer.
  for (int i = 0; i < 5; ++i) {
    // Object and buffer advance together: object 2 lies at files + 544 and uses the buffer at
    // kCdvdPakBuffers + 4096. With five objects, indices 5 and -1 give null.
    auto* f = static_cast<SgFile*>(H_Cdvd_StreamGetSlot(pak, i));
    ASSERT_EQ(qz_h2g(f), pak->files + 272u * i);
    EXPECT_EQ(f->owner, qz_h2g(pak));
    EXPECT_EQ(f->buffer, kCdvdPakBuffers + 2048u * i);
    EXPECT_EQ(f->buffer_size, 2048u);
  }
  EXPECT_EQ(H_Cdvd_StreamGetSlot(pak, 5), nullptr);
  EXPECT_EQ(H_Cdvd_StreamGetSlot(pak, -1), nullptr);
  // What the HDD look-ups print is caught to keep it out of the test's output; its text is not
  // checked.
  testing::internal::CaptureStdout();
  auto* f2 = static_cast<SgFile*>(H_Cdvd_FileContextSlot(disk, 2));
  EXPECT_EQ(H_Cdvd_FileContextSlot(disk, 3), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(qz_h2g(f2), disk->files + 144u * 2);
  EXPECT_EQ(f2->buffer, kCdvdHddBuffers + 1024u * 2);
}

TEST_F(FileSystems, TheEngineReachesTheArchiveCallbacksThroughTheRecordWords) {
  load_camp_archive(PakBuilder().member("m.bin", "0123456789"));
  auto* pak = static_cast<SgFileSystem*>(H_Cdvd_CreateArchiveFileSystem(5, qz_g2h(kCdvdPakBuffers), 2048, "pak:", "pak"));
  ASSERT_NE(pak, nullptr);
  // Call sites as the engine has them: records, file objects and names as guest words.
  auto get = qz_fn_call_target<GuestAddress(GuestAddress, int32_t)>(pak->get_file, qz_fn_sig_parse("iii"));
  // The signature string has one letter for the result and one for each argument, so "iiii" goes
  // with three arguments. It has to agree with the function type beside it.
  auto open = qz_fn_call_target<int32_t(GuestAddress, GuestAddress, GuestAddress)>(pak->open, qz_fn_sig_parse("iiii"));
  auto read = qz_fn_call_target<int32_t(GuestAddress, GuestAddress, int32_t)>(pak->read, qz_fn_sig_parse("iiii"));
  auto eof = qz_fn_call_target<int32_t(GuestAddress)>(pak->end_of_file, qz_fn_sig_parse("ii"));
  const GuestAddress file = get(qz_h2g(pak), 1);
  ASSERT_EQ(file, pak->files + 272u);
  ASSERT_EQ(open(qz_h2g(pak), file, guest_string("camp/m.bin")), 1);
  const GuestAddress out = guest_string("..........");
  // The output string has room for exactly ten characters and a terminator. With 64 bytes asked
  // for, a read that did not stop at the member's end would overwrite that terminator and the
  // comparison below would fail.
  EXPECT_EQ(read(file, out, 64), 10);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(out)), "0123456789");
  EXPECT_EQ(eof(file), -1);
}

// The first mounting leaves "pak" and "hdd" registered, and creation returns null once the manager
// finds the name.
TEST_F(FileSystems, ASecondFileSystemOfATakenNameIsRefused) {
  H_Cdvd_InitFileSystems();
  EXPECT_EQ(H_Cdvd_CreateArchiveFileSystem(5, qz_g2h(kCdvdPakBuffers), 2048, "pak:", "pak"), nullptr);
  EXPECT_EQ(H_Cdvd_CreateHddFileSystem(5, qz_g2h(kCdvdHddBuffers), 2048, "hdd:", "hdd"), nullptr);
}

// A result of 0 from the initialisation is printed with its value but does not stop the creation:
// the caller gets the record all the same.
TEST_F(FileSystems, AFailedInitialisationIsReportedAndTheRecordStillReturned) {
  fs.init_result = 0;
  testing::internal::CaptureStdout();
  void* r = H_Cdvd_CreateArchiveFileSystem(5, qz_g2h(kCdvdPakBuffers), 2048, "pak:", "pak");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "#### sgtFSInitError = 0\n");
  EXPECT_NE(r, nullptr);
}

// ---- "hdd:" over stand-in console file calls ----

struct Console {
  std::vector<std::string> calls;
  // Handed out by every open; a test sets it negative to have opens refused.
  int32_t fd = 7;
  int32_t length = 300;
  int32_t transfer = 0;  // what read and write give
  std::string last_data;
};
Console* console = nullptr;

std::string str(GuestAddress a) { return static_cast<const char*>(qz_g2h(a)); }
int32_t c_open(GuestAddress path, int32_t flags, int32_t mode) {
  char b[64];
  // Flags are logged in hex and the mode in octal, so the expected lines read "402" for 0x402 and
  // "777" for 0777.
  std::snprintf(b, sizeof b, " %x %o", flags, mode);
  console->calls.push_back("open " + str(path) + b);
  return console->fd;
}
int32_t c_close(int32_t fd) {
  console->calls.push_back("close " + std::to_string(fd));
  return 0;
}
int32_t c_seek(int32_t fd, int32_t offset, int32_t whence) {
  console->calls.push_back("seek " + std::to_string(fd) + " " + std::to_string(offset) + " " + std::to_string(whence));
  // A seek with whence 2 answers with the file's length, whatever the offset; other seeks echo
  // their offset.
  return whence == 2 ? console->length : offset;
}
int32_t c_read(int32_t fd, GuestAddress buffer, int32_t length) {
  console->calls.push_back("read " + std::to_string(fd) + " " + std::to_string(length));
  // Filling depends on transfer and not on the length asked for, so a test's buffer must hold at
  // least transfer bytes. The check also keeps a negative result from turning into a huge size_t.
  if (console->transfer > 0) std::memset(qz_g2h(buffer), 'r', static_cast<size_t>(console->transfer));
  return console->transfer;
}
int32_t c_write(int32_t fd, GuestAddress buffer, int32_t length) {
  console->calls.push_back("write " + std::to_string(fd) + " " + std::to_string(length));
  // Keeps the bytes the caller offered, by the length asked for, even when transfer reports a
  // different count.
  console->last_data.assign(static_cast<const char*>(qz_g2h(buffer)), static_cast<size_t>(length));
  return console->transfer;
}
int32_t c_fs_call(GuestAddress path) {
  console->calls.push_back("fs " + str(path));
  // A value unlike the 0 of c_close, so a test can tell which of the two results a caller passes
  // on.
  return 5;
}
const HCdvdConsoleFiles kConsoleStandIn = {c_open, c_close, c_seek, c_read, c_write, c_fs_call};

class HddFs : public CdvdTest {
 protected:
  void SetUp() override {
    CdvdTest::SetUp();
    console = &con;
    H_Cdvd_UseConsoleFiles(&kConsoleStandIn);
    file = static_cast<HCdvdHddFile*>(kwln::sg_calloc(1, sizeof(HCdvdHddFile), kCdvdAllocHint));
    // The callbacks print trace lines, so output is caught from here until TearDown ends the
    // capture. googletest allows one capture of stdout at a time: a test that ends this one has to
    // start another before it returns.
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    H_Cdvd_UseConsoleFiles(nullptr);
    console = nullptr;
    CdvdTest::TearDown();
  }
  Console con;
  HCdvdHddFile* file = nullptr;
};

// In these cases the bits 1 and 2 of the mode pass through unchanged, 4 adds 0x200, and 2 without
// 8 adds 0x400. Mode 6 is 4 + 2 and so gives 0x602; mode 0xE has the 8 as well and gives 0x202.
TEST_F(HddFs, OpensHddNamesAsPfs0WithTheConsoleFlags) {
  struct Case {
    int32_t mode;
    const char* flags;
  };
  const std::vector<Case> cases = {{1, "1"}, {2, "402"}, {3, "403"}, {5, "201"}, {6, "602"}, {0xA, "2"}, {0xE, "202"}};
  for (const Case& c : cases) {
    con.calls.clear();
    EXPECT_EQ(H_Cdvd_HddFileOpen(nullptr, file, "hdd:save/event/e01.dat", c.mode), 1);
    // The open finds the length by seeking to the end, then goes back to the start so that the
    // first read begins at 0.
    const std::vector<std::string> want = {std::string("open pfs0:save/event/e01.dat ") + c.flags + " 777",
                                           "seek 7 0 2", "seek 7 0 0"};
    EXPECT_EQ(con.calls, want) << "mode " << c.mode;
  }
  const SgFile* h = head_of(file);
  EXPECT_EQ(file->fd, 7);
  EXPECT_EQ(h->length, 300);
  EXPECT_EQ(h->word60, 1);
  con.calls.clear();
  // Existence is tested by opening the file and closing it again, so no descriptor stays behind.
  EXPECT_EQ(H_Cdvd_HddFileExists(nullptr, "hdd:a/b"), 1);
  EXPECT_EQ(con.calls, (std::vector<std::string>{"open pfs0:a/b 1 0", "close 7"}));
}

// A negative descriptor ends the open at once: the log shows no seek and no close after it. The
// HDD open reports this as 3, where the archive's open gives 2.
TEST_F(HddFs, ARefusedOpenReturnsThreeAndExistsGivesZero) {
  con.fd = -5;
  EXPECT_EQ(H_Cdvd_HddFileOpen(nullptr, file, "hdd:x", 1), 3);
  EXPECT_EQ(H_Cdvd_HddFileExists(nullptr, "hdd:x"), 0);
  EXPECT_EQ(con.calls, (std::vector<std::string>{"open pfs0:x 1 777", "open pfs0:x 1 0"}));
  // No name at all: refused the same way, without a console call.
  con.fd = 7;
  con.calls.clear();
  EXPECT_EQ(H_Cdvd_HddFileOpen(nullptr, file, nullptr, 1), 3);
  EXPECT_EQ(H_Cdvd_HddFileExists(nullptr, nullptr), 0);
  EXPECT_TRUE(con.calls.empty());
}

TEST_F(HddFs, ReadsWritesAndSeeksKeepThePosition) {
  ASSERT_EQ(H_Cdvd_HddFileOpen(nullptr, file, "hdd:f", 3), 1);
  SgFile* h = head_of(file);
  // The engine's buffers lie in guest memory.
  auto* buffer = static_cast<char*>(kwln::sg_calloc(1, 32, 0));
  con.transfer = 20;
  EXPECT_EQ(H_Cdvd_SlotRead(file, buffer, 32), 20);
  // Reading the buffer as a string works because its 32 bytes came zeroed and only 20 were filled.
  EXPECT_EQ(std::string(buffer), std::string(20, 'r'));
  EXPECT_EQ(h->status, 3);
  EXPECT_EQ(h->position, 20);
  std::strcpy(buffer, "hello");
  // The position moves by what the console reports, not by the length asked for: 5 bytes are
  // offered, 20 are reported, and 20 + 20 gives 40.
  EXPECT_EQ(H_Cdvd_SlotWrite(file, buffer, 5), 20);
  EXPECT_EQ(con.last_data, "hello");
  EXPECT_EQ(h->position, 40);
  con.transfer = -1;
  // A console error comes back as 0 bytes, and the position stays at 40.
  EXPECT_EQ(H_Cdvd_SlotRead(file, buffer, 32), 0);
  EXPECT_EQ(H_Cdvd_SlotWrite(file, buffer, 1), 0);
  EXPECT_EQ(h->position, 40);

  struct Case {
    int32_t offset, origin;
    int64_t position;  // afterwards, and the result's first word
  };
  // The seek hands this word back as the second word of its result, also when it refuses the
  // origin.
  h->word24 = 99;
  // The cases share one file, so each starts where the last one ended: 10, then 10 + 5 = 15, then
  // 15 - 50 held at 0. Origin 3 counts from the length of 300, so -100 gives 200 and -400 is held
  // at 0.
  const std::vector<Case> cases = {{10, 1, 10}, {5, 2, 15}, {-50, 2, 0}, {-100, 3, 200}, {-400, 3, 0}};
  for (const Case& c : cases) {
    con.calls.clear();
    HCdvdSeekResult r = {};
    EXPECT_EQ(H_Cdvd_SlotSeek(&r, file, c.offset, c.origin), &r);
    EXPECT_EQ(r.position, c.position) << c.offset << " origin " << c.origin;
    EXPECT_EQ(r.extra, 99);
    EXPECT_EQ(h->position, c.position);
    // Whatever the origin, the console gets the position already worked out, with whence 0.
    EXPECT_EQ(con.calls, (std::vector<std::string>{"seek 7 " + std::to_string(c.position) + " 0"}));
  }
  con.calls.clear();
  HCdvdSeekResult r = {};
  // An unknown origin gives -1 without reaching the console.
  H_Cdvd_SlotSeek(&r, file, 4, 9);
  EXPECT_EQ(r.position, -1);
  EXPECT_EQ(r.extra, 99);
  EXPECT_TRUE(con.calls.empty());

  // The end is judged from the header's position and length alone: 300 of 300 is the end, 299 is
  // not.
  h->position = 300;
  EXPECT_EQ(func_001028d0(file), -1);
  h->position = 299;
  EXPECT_EQ(func_001028d0(file), 0);

  con.calls.clear();
  // Closing passes on the result of the file-system call on "pfs0:" made after the descriptor is
  // closed, hence 5 and not 0.
  EXPECT_EQ(H_Cdvd_HddFileClose(file), 5);
  EXPECT_EQ(h->status, 1);
  EXPECT_EQ(con.calls, (std::vector<std::string>{"close 7", "fs pfs0:"}));
}

TEST_F(HddFs, CallbacksPrintTheirTraceLines) {
  H_Cdvd_HddFileOpen(nullptr, file, "hdd:t", 1);
  auto* b = static_cast<char*>(kwln::sg_calloc(1, 4, 0));
  H_Cdvd_SlotRead(file, b, 4);
  H_Cdvd_SlotWrite(file, b, 4);
  HCdvdSeekResult r;
  H_Cdvd_SlotSeek(&r, file, 0, 1);
  func_001028d0(file);
  H_Cdvd_HddFileClose(file);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " hdd fopen = hdd:t\nHDD FRead\nHDD FWrite\nHDD Seek\n HDD EOF \nHDD FClose\n");
  // The comparison above ended the capture begun in SetUp, and TearDown ends one too, so a new one
  // has to be running.
  testing::internal::CaptureStdout();
}

}  // namespace
