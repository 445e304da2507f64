// The console's file and CD calls over disc images made by the tests. CD reads complete at the
// kernel's next frame boundary, so those cases run in a fresh process with the kernel.
#include "platform/disc/console_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../runtime/kernel_test_helpers.h"
#include "native_row.h"
#include "platform/disc/disc_worker.h"
#include "platform/disc/pathspace.h"
#include "platform/disc/vfs.h"
#include "temp_dir.h"
#include "vfs_test_disc.h"

namespace {

// Builds small disc images and drives the console's file, directory and CD calls over them,
// checking return codes and the exact bytes written to the caller's records. Open handles and the
// path table belong to the whole process, so the fixture clears both around each test, and a test
// calls mount() before it touches disc paths. The CD read scenarios lower down run in a fresh
// process instead: cd_setup mounts the image through the console's disc init, then reads are
// started, polled and completed as frame boundaries pass.
class ConsoleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    vfs_handles_clear();
    pathspace_clear();
  }
  void TearDown() override {
    vfs_handles_clear();
    pathspace_clear();
  }
  void mount() {
    // The image is written to the fixture's folder, which lasts until after TearDown has cleared
    // the paths.
    const std::string image = dir_.write("disc.iso", vfs_test::build_disc().image);
    ASSERT_EQ(vfs_mount(image.c_str(), nullptr), 0);
  }
  TempDir dir_;
};

TEST_F(ConsoleFiles, OpenRefusesWritingFlags) {
  mount();
  // Bits 0x2 and 0x200 each refuse the open, even next to an allowed one as in 0x203.
  struct Case {
    int32_t flags;
    bool opens;
  } cases[] = {{0, true}, {1, true}, {0x8000, true}, {0x2, false}, {0x200, false}, {0x202, false},
               {0x203, false}};
  for (const Case& c : cases) {
    const int32_t fd = qzpc_sce_open("cdrom0:\\DATA\\TOP.BIN;1", c.flags);
    EXPECT_EQ(fd >= 0, c.opens) << std::hex << c.flags;
    if (fd >= 0) {
      EXPECT_EQ(qzpc_sce_close(fd), 0);
    }
  }
}

TEST_F(ConsoleFiles, ReadSeekWriteAndClose) {
  mount();
  // Both sets of names are mixed on one descriptor throughout, since they share the same handles.
  const int32_t fd = sceOpen("DATA/TOP.BIN", 1);
  ASSERT_GE(fd, 0);
  // An offset of 0 from the end (mode 2) returns the file's size, 10 bytes.
  EXPECT_EQ(qzpc_sce_lseek(fd, 0, 2), 10);
  EXPECT_EQ(qzpc_sce_lseek_alt(fd, 3, 0), 3);
  // Position 3 minus 4 would lie before the start. The seek is refused and the position stays at
  // 3, which the next read confirms with bytes 3 to 9.
  EXPECT_EQ(sceLseek(fd, -4, 1), -1);
  char buf[16] = {};
  EXPECT_EQ(qzpc_sce_read(fd, buf, 16), 7);
  EXPECT_STREQ(buf, "3456789");
  // At the end of the file a read returns 0, while a negative length is an error.
  EXPECT_EQ(sceRead(fd, buf, 4), 0);
  EXPECT_EQ(qzpc_sce_read(fd, buf, -1), -1);
  EXPECT_EQ(qzpc_sce_write(fd, buf, 4), -1);
  // Writing fails even for zero bytes.
  EXPECT_EQ(sceWrite(fd, buf, 0), -1);
  EXPECT_EQ(sceClose(fd), 0);
  EXPECT_EQ(qzpc_sce_close(fd), -1);
  EXPECT_EQ(sceSync(), 0);
}

TEST_F(ConsoleFiles, GetstatWritesTheStatusRecord) {
  mount();
  struct Case {
    const char* path;
    int32_t rc;
    // The empty path is the disc's root folder and succeeds like any other folder.
    uint32_t mode, low, high;
  } cases[] = {{"DATA\\FIELD", 0, 0x1000, 0, 0},
               {"cdrom0:\\ROOT.BIN;1", 0, 0x2000, 5000, 0},
               {"", 0, 0x1000, 0, 0},
               {"DATA\\MISSING", -1, 0, 0, 0}};
  for (const Case& c : cases) {
    SceStatus st;
    // The fill serves two checks: a failed call must leave it in place, and a successful one must
    // overwrite the whole record, as the comparison covers all of its bytes.
    memset(&st, 0xEE, sizeof st);
    ASSERT_EQ(qzpc_sce_getstat(c.path, &st), c.rc) << c.path;
    if (c.rc != 0) {
      EXPECT_EQ(st.mode, 0xEEEEEEEEu);  // untouched
      continue;
    }
    SceStatus want{};
    want.mode = c.mode;
    want.size_low = c.low;
    want.size_high = c.high;
    EXPECT_EQ(memcmp(&st, &want, sizeof st), 0) << c.path;
  }
  // A null record fails even though the path exists.
  EXPECT_EQ(sceGetstat("DATA", nullptr), -1);
}

TEST_F(ConsoleFiles, DirectoryCallsFillConsoleEntries) {
  mount();
  const int32_t d = qzpc_sce_dopen("cdrom0:\\DATA");
  ASSERT_GE(d, 0);
  SceDirent e;
  memset(&e, 0xEE, sizeof e);
  // Reading returns 1 for an entry, 0 after the last one and -1 for a null entry.
  ASSERT_EQ(qzpc_sce_dread(d, &e), 1);
  EXPECT_STREQ(e.name, "FIELD");
  EXPECT_EQ(e.status.mode, kSceModeFolder);
  // The name is zeroed beyond its text up to this bound, so nothing of the earlier fill remains
  // there.
  for (size_t i = strlen("FIELD"); i < kSceDirentNameClear; ++i)
    ASSERT_EQ(reinterpret_cast<unsigned char*>(e.name)[i], 0) << i;
  ASSERT_EQ(sceDread(d, &e), 1);
  EXPECT_STREQ(e.name, "TOP.BIN");
  EXPECT_EQ(e.status.mode, kSceModeFile);
  EXPECT_EQ(e.status.size_low, 10u);
  EXPECT_EQ(qzpc_sce_dread(d, &e), 0);
  EXPECT_EQ(qzpc_sce_dread(d, nullptr), -1);
  EXPECT_EQ(sceDclose(d), 0);
  EXPECT_EQ(qzpc_sce_dclose(d), -1);
  EXPECT_EQ(sceDopen("DATA/NOWHERE"), -1);
}

TEST_F(ConsoleFiles, PathRequestsIoctlsAndNops) {
  mount();
  struct Request {
    const char* path;
    // Request 18 succeeds for existing folders and fails for a file or a missing path; the other
    // numbers fail even on a folder.
    int32_t request, rc;
  } requests[] = {{"DATA", 18, 0},  {"", 18, 0},      {"DATA", 6, -1},     {"DATA", 8, -1},
                  {"DATA", 16, -1}, {"DATA", 21, -1}, {"ROOT.BIN", 18, -1}, {"MISSING", 18, -1}};
  for (const Request& r : requests)
    EXPECT_EQ(qzpc_sce_path_request(r.path, r.request), r.rc) << r.path << " " << r.request;

  struct Ioctl {
    // The last member is how many bytes of the output the request zeroes. The buffer is 12 bytes
    // long, so a write past the 8 bytes of request 3 would show.
    int32_t request, rc;
    size_t cleared;
  } ioctls[] = {{1, 0, 4}, {2, 0, 4}, {3, 0, 8}, {0, -1, 0}, {4, -1, 0}};
  for (const Ioctl& c : ioctls) {
    unsigned char out[12];
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(qzpc_sce_ioctl(0, c.request, out), c.rc) << c.request;
    for (size_t i = 0; i < sizeof out; ++i) EXPECT_EQ(out[i], i < c.cleared ? 0 : 0xEE) << c.request;
  }
  EXPECT_EQ(qzpc_sce_ioctl(0, 1, nullptr), -1);
  EXPECT_EQ(qzpc_sce_path_nop("pfs0:"), 0);
  qzpc_sce_io_nop();
  EXPECT_EQ(qzpc_sce_cd_stub_one(7), 1);
  EXPECT_EQ(qzpc_sce_cd_stub_zero(), 0);
  EXPECT_EQ(sceCdMmode(2), 1);
  EXPECT_EQ(sceCdDiskReady(0), 2);
  EXPECT_EQ(sceCdGetError(), 0);
}

TEST_F(ConsoleFiles, SearchFileRecordsSectorSizeAndTheSearchedName) {
  mount();
  SceCdFile f;
  memset(&f, 0xEE, sizeof f);
  ASSERT_EQ(qzpc_sce_cd_search_file(&f, "\\DATA.CVM;1"), 1);
  int64_t offset = 0, size = 0;
  ASSERT_EQ(vfs_disc_locate("DATA.CVM", &offset, &size), 0);
  // The disc is addressed in sectors of 2048 bytes, so the byte offset is divided.
  EXPECT_EQ(f.sector, offset / 2048);
  EXPECT_EQ(f.size, size);
  // The name is the last part of the path as searched, with its version suffix, padded with zeros
  // to 16 bytes.
  EXPECT_EQ(std::string(f.name, 16), std::string("DATA.CVM;1") + std::string(6, '\0'));
  EXPECT_EQ(f.date[0], 0xEE);  // not the search's to write

  ASSERT_EQ(sceCdSearchFile(&f, "cdrom0:\\DATA\\FIELD\\VERYLONGFILENAME.BIN;1"), 1);
  // Longer names are cut to 15 characters so that the terminator still fits.
  EXPECT_EQ(std::string(f.name, 16), std::string("VERYLONGFILENAM") + '\0');
  EXPECT_EQ(f.size, 4u);

  memset(&f, 0xEE, sizeof f);
  EXPECT_EQ(qzpc_sce_cd_search_file(&f, "\\NOFILE.BIN;1"), 0);
  // A search without a result leaves the record as it was.
  EXPECT_EQ(f.sector, 0xEEEEEEEEu);
  EXPECT_EQ(qzpc_sce_cd_search_file(nullptr, "\\DATA.CVM;1"), 0);
  EXPECT_EQ(qzpc_sce_cd_search_file(&f, nullptr), 0);
}

TEST_F(ConsoleFiles, DiscInitMountsTheSelectedImage) {
  {
    kt_test::ScopedEnv env({{"QZPC_ISO", nullptr}, {"QZPC_OVERRIDE_DIR", nullptr}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(sceCdInit(0), 1);  // override folders only
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qzpc: sceCdInit: QZPC_ISO is unset, no disc files will be found\n");
    // Without an image the mount still counts as done, and init reports success.
    EXPECT_TRUE(vfs_mounted());
  }
  // Drops the first mount, so that the failed one below is not hidden by it.
  pathspace_clear();
  {
    const std::string missing = dir_.file("missing.iso");
    kt_test::ScopedEnv env({{"QZPC_ISO", missing.c_str()}, {"QZPC_OVERRIDE_DIR", nullptr}});
    testing::internal::CaptureStderr();
    // The same call as sceCdInit, under its guest address 0x510460.
    EXPECT_EQ(func_00510460(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qzpc: vfs: cannot open disc image " + missing + "\nqzpc: sceCdInit: mount failed (QZPC_ISO=" +
                  missing + ")\n");
    EXPECT_FALSE(vfs_mounted());
  }
}

TEST(ConsoleFilesBinding, EntriesSitAtTheirGuestAddresses) {
  struct Case {
    // The first letter of a signature is the result and the rest are the parameters, p for a
    // pointer: sceCdRead takes four and has five letters.
    uint64_t guest;
    const char* name;
    const char* signature;
  } cases[] = {{0x508670, "qzpc_sce_open", "ipi"},    {0x508CB8, "qzpc_sce_read", "iipi"},
               {0x50ACD8, "qzpc_sce_lseek_alt", "iiii"}, {0x510460, "sceCdInit", "ii"},
               {0x510B80, "sceCdRead", "iiipi"},     {0x50FC38, "qzpc_sce_cd_search_file", "ipp"}};
  for (const Case& c : cases) {
    const QzNativeRow* row = native_row(c.guest);
    ASSERT_NE(row, nullptr) << std::hex << c.guest;
    EXPECT_STREQ(row->name, c.name);
    EXPECT_STREQ(row->signature, c.signature);
  }
}

// ---- CD reads with the kernel ----

const std::string& expected_bytes() {
  // Must be the same pattern the test disc uses for ROOT.BIN, since reads are compared against it.
  static const std::string bytes = test_pattern(5000, 3);
  return bytes;
}

// Mounts the test disc through the console's disc init; the first sector of ROOT.BIN.
uint32_t cd_setup(TempDir& dir) {
  const vfs_test::Disc disc = vfs_test::build_disc();
  // Set before sceCdInit, which takes the image path from the environment.
  setenv("QZPC_ISO", dir.write("disc.iso", disc.image).c_str(), 1);
  unsetenv("QZPC_OVERRIDE_DIR");
  func_00503050();
  KT_CHECK_EQ(sceCdInit(0), 1);
  return disc.root_bin_sector;
}

// n may not exceed the buffer or the 5000 bytes of the pattern.
bool holds(const std::vector<char>& buffer, size_t n) {
  return memcmp(buffer.data(), expected_bytes().data(), n) == 0;
}
bool zero(const std::vector<char>& buffer) {
  for (char c : buffer)
    if (c) return false;
  return true;
}

// Sector reads seen by the read observer: how many, and the image offset and length of the last.
struct SectorReads {
  int calls = 0;
  int64_t position = 0, image_offset = 0;
  size_t length = 0;
};
void count_sector_read(const VfsOrigin* origin, const void*, size_t length, int64_t position,
                       int64_t image_offset, void* user) {
  auto* s = static_cast<SectorReads*>(user);
  // Reads from other origins than the disc would spoil the counts.
  if (origin->kind != kVfsOriginDisc) return;
  ++s->calls;
  s->position = position;
  s->image_offset = image_offset;
  s->length = length;
}

// Runs the same calls with and without the worker. Return codes and timing match; what differs is
// when the bytes reach the buffer and whether reads are queued.
void cd_read_scenario(bool worker) {
  TempDir dir;
  const uint32_t sector = cd_setup(dir);
  SectorReads seen;
  CHILD_CHECK(vfs_read_observer_register(count_sector_read, &seen) == 0);
  std::vector<char> a(4096), b(2048);
  // Two reads in one frame: the second is refused until the first completes.
  KT_CHECK_EQ(sceCdRead(sector, 2, a.data(), 0), 1);
  KT_CHECK_EQ(seen.calls, worker ? 0 : 1);  // the worker's bytes are observed when delivered
  // The refused read must leave its buffer alone, which the next check confirms.
  KT_CHECK_EQ(sceCdRead(sector, 1, b.data(), 0), 0);
  KT_CHECK_EQ(zero(b), 1);
  // The next frame boundary is noted to show that a poll in mode 1 does not move kernel time to
  // it.
  const uint64_t next = kt_vsync_next_ns;
  KT_CHECK_EQ(qzpc_sce_cd_sync(1), 1);  // returns at once
  KT_CHECK_EQ(kt_vsync_next_ns, next);
  KT_CHECK_EQ(holds(a, 4096), !worker);  // with the worker the bytes come at completion
  uint64_t queued = 0;
  qz_io_counters(&queued, nullptr, nullptr);
  // Without the worker the read is done in the call itself and nothing is queued.
  KT_CHECK_EQ(queued, worker ? 1 : 0);
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(sceCdSync(1), 0);
  KT_CHECK_EQ(holds(a, 4096), 1);
  KT_CHECK_EQ(seen.calls, 1);
  // A sector read belongs to no open file, so its position is -1 and the image offset tells where
  // it was.
  KT_CHECK_EQ(seen.position, -1);
  KT_CHECK_EQ(seen.image_offset, int64_t(sector) * 2048);
  KT_CHECK_EQ(seen.length, 4096);

  // Sync in mode 0 waits for the frame boundary that completes the read.
  KT_CHECK_EQ(sceCdRead(sector, 1, b.data(), 0), 1);
  const uint64_t before = kt_vsync_next_ns;
  KT_CHECK_EQ(qzpc_sce_cd_sync(0), 0);
  // Exactly one VBLANK period: the wait ends at the first boundary.
  KT_CHECK_EQ(kt_vsync_next_ns - before, kKtVblankPeriodNs);
  KT_CHECK_EQ(holds(b, 2048), 1);

  // No sectors: refused by the extent check, read as nothing, completed at the boundary.
  KT_CHECK_EQ(sceCdRead(sector, 0, b.data(), 0), 1);
  KT_CHECK_EQ(qzpc_sce_cd_sync(1), 1);
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(qzpc_sce_cd_sync(1), 0);

  // A break delivers the bytes at once.
  std::fill(a.begin(), a.end(), 0);
  KT_CHECK_EQ(sceCdRead(sector, 2, a.data(), 0), 1);
  KT_CHECK_EQ(qzpc_sce_cd_break(), 1);
  KT_CHECK_EQ(holds(a, 4096), 1);
  // Two finished reads and this one; the read of no sectors never reached the observer, nor was it
  // queued.
  KT_CHECK_EQ(seen.calls, 3);
  KT_CHECK_EQ(qzpc_sce_cd_sync(1), 0);
  KT_CHECK_EQ(sceCdBreak(), 1);  // nothing pending: still 1
  qz_io_counters(&queued, nullptr, nullptr);
  KT_CHECK_EQ(queued, worker ? 3 : 0);

  // Sectors beyond the image are read synchronously, and that read fails.
  KT_CHECK_EQ(sceCdRead(0x7FFFFFF0u, 1, b.data(), 0), 0);
  // The failed read leaves nothing pending.
  KT_CHECK_EQ(qzpc_sce_cd_sync(1), 0);
  qzpc_wait_frame_boundary();

  // The game's own names take guest addresses.
  const GuestAddress path = 0x100000, buffer = 0x100100;
  // These calls take guest addresses, so the path must first be copied into guest memory.
  strcpy(qz_guest_ptr<char>(path), "cdrom0:\\ROOT.BIN;1");
  const int32_t fd = func_00508670(path, 1, 0);
  CHILD_CHECK(fd >= 0);
  KT_CHECK_EQ(func_00508a78(fd, 0, 2), 5000);
  KT_CHECK_EQ(func_00508a78(fd, 100, 0), 100);
  KT_CHECK_EQ(func_00508cb8(fd, buffer, 64), 64);
  // The seek went to byte 100, so the comparison starts there as well.
  KT_CHECK_EQ(memcmp(qz_guest_ptr<char>(buffer), expected_bytes().data() + 100, 64), 0);
  KT_CHECK_EQ(func_00508f28(fd, buffer, 64), -1);
  KT_CHECK_EQ(func_00508900(fd), 0);
  KT_CHECK_EQ(func_0050a888(path), 0);
  KT_CHECK_EQ(func_00510960(0), 2);
}

// A console thread of better priority than the game's, woken at every VBLANK, runs while the
// game busy-polls a pending CD read: the sync call's device poll lets kernel time pass and
// switches to it.
int g_vblank_thread = 0;
int g_vblank_runs = 0;
void vblank_thread(uint32_t) {
  // Never returns; the thread goes away with the child process.
  for (;;) {
    func_00503080();  // SleepThread
    ++g_vblank_runs;
  }
}
int32_t wake_vblank_thread(int32_t) {
  // The handler runs in interrupt context, which needs the interrupt form of the wakeup call.
  func_005030a0(g_vblank_thread);  // iWakeupThread
  return 0;
}

void device_poll_scenario() {
  TempDir dir;
  const uint32_t sector = cd_setup(dir);
  // Lower numbers are better priorities: 24 here lets the thread at 16 take over as soon as it is
  // woken.
  func_00502ff0(func_00503050(), 24);  // the game thread's priority
  // Started before the handler is registered, because the handler wakes the thread by this id.
  g_vblank_thread = kt_test::spawn(vblank_thread, 16);
  KT_CHECK_EQ(func_00502e40(kIntcVblankStart, wake_vblank_thread, 0), kIntcVblankStart);
  KT_CHECK_EQ(func_00502ea0(kIntcVblankStart), 0);
  std::vector<char> a(2048);
  KT_CHECK_EQ(sceCdRead(sector, 1, a.data(), 0), 1);
  int polls = 0;
  while (sceCdSync(1) == 1 && polls < 1000000) ++polls;
  // At least one poll must have found the read pending, and the limit keeps a read that never
  // completes from hanging the test.
  CHILD_CHECK(polls > 0 && polls < 1000000);  // the read ended inside the busy loop
  KT_CHECK_EQ(g_vblank_runs, 1);              // and the woken thread ran at that VBLANK
  KT_CHECK_EQ(holds(a, 2048), 1);
}

TEST(ConsoleCd, BusyPollsOfAPendingReadLetBetterConsoleThreadsRun) {
  for (const char* worker : {"1", "0"}) {
    SCOPED_TRACE(worker);
    kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr, {{"QZPC_IO_WORKER", worker}}));
    KT_IN_FRESH_PROCESS(device_poll_scenario());
  }
}

TEST(ConsoleCd, ReadsCompleteAtTheNextFrameBoundary) {
  struct Case {
    const char* worker;
    bool on;
  } cases[] = {{"1", true}, {"0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worker);
    // Set before the fresh process starts, so that it is in force when the scenario begins. The
    // string and the flag must agree, as the scenario's expectations depend on the flag.
    kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr, {{"QZPC_IO_WORKER", c.worker}}));
    KT_IN_FRESH_PROCESS(cd_read_scenario(c.on));
  }
}

}  // namespace
