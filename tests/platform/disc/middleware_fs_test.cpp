// The middleware file layer: name resolution through the volume prefixes, current directories
// and directory tables; windows and their sizes; reads that deliver at once and complete at the
// next frame boundary; seeks, status, volumes, options and the command history.
#include "platform/disc/middleware_fs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host_memory_near_guest.h"
#include "middleware_test_disc.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/cvfs.h"

namespace {

using mw_test::bytes_at;
using mw_test::Mounted;

void put_guest_text(GuestAddress at, const char* text) { memcpy(qz_g2h(at), text, strlen(text) + 1); }

// ---- Names ----

void resolution_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  qzpc_cdvd_set_dir("\\B01\\", 1);
  // Table A knows the image at 0x8F1000 as loaded from \SOUND\; table B the one at 0x8F2000 as
  // loaded from \B01\.
  put_guest_text(0x8F0000, "\\SOUND\\");
  put_guest_text(0x8F0100, "\\B01\\");
  qz_guest_write32(kDirTableANames, 0x8F0000);
  qz_guest_write32(kDirTableAImages, 0x8F1000);
  qz_guest_write32(kDirTableBNames, 0x8F0100);
  qz_guest_write32(kDirTableBImages, 0x8F2000);
  const void* image_a = qz_g2h(0x8F1000);
  const void* image_b = qz_g2h(0x8F2000);

  struct Case {
    const char* name;
    const void* image;
    const char* btl_dir;  // current directory slot 1 for the case
    int rc;
    const char* path;
  } cases[] = {
      {"BGM:TRACK01.ADX", nullptr, "\\B01\\", 0, "BGM\\TRACK01.ADX"},
      {"BTL:ENEMY.BIN", nullptr, "\\B01\\", 0, "BTL\\B01\\ENEMY.BIN"},
      {"BTL:ENEMY.BIN", nullptr, "\\", -1, "BTL\\ENEMY.BIN"},
      {"BTL:ENEMY.BIN", image_b, "\\", 0, "BTL\\B01\\ENEMY.BIN"},       // table B names the directory
      {"BTL:ENEMY.BIN", image_a, "\\B01\\", 0, "BTL\\B01\\ENEMY.BIN"},  // a table A hit is for DATA
      {"A.BIN", nullptr, "\\", 0, "DATA\\FIELD\\A.BIN"},
      {"VOL:A.BIN", nullptr, "\\", 0, "DATA\\FIELD\\A.BIN"},
      {"VOL:VOICE.AFS", nullptr, "\\", -1, "DATA\\FIELD\\VOICE.AFS"},
      {"VOL:VOICE.AFS", image_a, "\\", 0, "DATA\\SOUND\\VOICE.AFS"},
      {"VOL:VOICE.AFS", image_b, "\\", -1, "DATA\\FIELD\\VOICE.AFS"},  // a table B hit is for BTL
      {"BGM:A.BIN", nullptr, "\\", -1, "BGM\\A.BIN"},
      {"BGM:", nullptr, "\\", -1, "BGM\\"},  // a folder is no file
  };
  for (const Case& c : cases) {
    qzpc_cdvd_set_dir(c.btl_dir, 1);
    char out[512] = "";
    const int rc = qzpc_adxf_resolve_name(c.name, c.image, out, sizeof out);
    if (rc != c.rc || strcmp(out, c.path) != 0) {
      fprintf(stderr, "%s: rc %d path %s, expected %d %s\n", c.name, rc, out, c.rc, c.path);
      _exit(1);
    }
  }
  // The lookup answers the table of its hit; a table ends at its first empty name.
  int32_t table = -1;
  CHILD_CHECK(strcmp(qzpc_cdvd_dir_of_blob(image_b, &table), "\\B01\\") == 0 && table == 1);
  put_guest_text(0x8F0200, "\\FIELD\\");
  qz_guest_write32(kDirTableANames + 8, 0x8F0200);
  qz_guest_write32(kDirTableAImages + 8, 0x8F3000);
  CHILD_CHECK(qzpc_cdvd_dir_of_blob(qz_g2h(0x8F3000), &table) == nullptr);
  // A path cut by the buffer would name another file.
  char small[10];
  KT_CHECK_EQ(qzpc_adxf_resolve_name("VOL:A.BIN", nullptr, small, sizeof small), -1);

  KT_CHECK_EQ(qzpc_rofs_file_size("VOL:A.BIN"), 3000);
  KT_CHECK_EQ(qzpc_rofs_file_size("VOL:NOPE.BIN"), -1);
  int32_t size = 0;
  KT_CHECK_EQ(qzpc_rofs_get_file_size("BGM:TRACK01.ADX", &size), 0);
  KT_CHECK_EQ(size, 5000);
  KT_CHECK_EQ(qzpc_rofs_get_file_size("BGM:TRACK01.ADX", nullptr), -1);
  KT_CHECK_EQ(qzpc_rofs_exists("A.BIN"), 1);
  KT_CHECK_EQ(qzpc_rofs_exists("BGM:"), 0);
}

TEST(MiddlewareNames, PrefixesDirectorySlotsAndDirectoryTablesChooseThePath) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(resolution_scenario());
}

// ---- Windows and reads ----

void window_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  const std::string a = test_pattern(3000, 10);

  AdxfHandle* whole = qzpc_rofs_open_window("VOL:A.BIN", nullptr, 0, 0xFFFFF);
  CHILD_CHECK(whole);
  KT_CHECK_EQ(whole->window_size, 3000);
  KT_CHECK_EQ(qz_guest_read32(qz_h2g(whole) + 16), 3000);  // the word the file service reads
  KT_CHECK_EQ(qzpc_adxf_size_sectors(whole), 2);
  KT_CHECK_EQ(whole->state, kAdxfOpen);

  struct Case {
    int32_t first, count;
    int64_t size;
  } windows[] = {{1, 1, 952}, {0, 1, 2048}, {2, 5, 0}, {1, 0, 0}};
  for (const Case& c : windows) {
    AdxfHandle* h = qzpc_rofs_open_window("VOL:A.BIN", nullptr, c.first, c.count);
    CHILD_CHECK(h);
    KT_CHECK_EQ(h->window_start, c.first * 2048);
    KT_CHECK_EQ(h->window_size, c.size);
    qzpc_rofs_close_window(h);
  }

  static uint8_t buf[3 * 2048];
  memset(buf, 0xEE, sizeof buf);
  KT_CHECK_EQ(qzpc_adxf_read(whole, 2, buf), 2);
  CHILD_CHECK(bytes_at(buf, 3000) == a);
  CHILD_CHECK(bytes_at(buf + 3000, 1096) == std::string(1096, '\0'));
  CHILD_CHECK(buf[4096] == 0xEE);  // nothing beyond the sectors asked for
  KT_CHECK_EQ(whole->position, 4096);
  qzpc_wait_frame_boundary();
  // At and past the window's end a read is accepted and delivers zero-filled sectors.
  memset(buf, 0xEE, sizeof buf);
  KT_CHECK_EQ(qzpc_adxf_read(whole, 3, buf), 3);
  CHILD_CHECK(bytes_at(buf, sizeof buf) == std::string(sizeof buf, '\0'));
  KT_CHECK_EQ(whole->position, 4096 + 3 * 2048);

  // A window from sector 1 reads the file's second sector.
  AdxfHandle* second = qzpc_rofs_open_window("VOL:A.BIN", nullptr, 1, 1);
  memset(buf, 0xEE, sizeof buf);
  KT_CHECK_EQ(qzpc_adxf_read(second, 1, buf), 1);
  CHILD_CHECK(bytes_at(buf, 952) == a.substr(2048));
  CHILD_CHECK(bytes_at(buf + 952, 2048 - 952) == std::string(2048 - 952, '\0'));
  qzpc_rofs_close_window(second);

  // Missing names and folders give null with the open line.
  const std::string err = stderr_of([] {
    CHILD_CHECK(!qzpc_rofs_open_window("VOL:NOPE.BIN", nullptr, 0, 1));
    CHILD_CHECK(!qzpc_rofs_open("BGM:", nullptr));
  });
  KT_CHECK_STR(err, "qzpc: ADXF partition open: VOL:NOPE.BIN not found\nqzpc: ADXF partition open: BGM: not found\n");
  qzpc_rofs_close(whole);
}

TEST(MiddlewareWindows, AWindowIsCutToTheFileAndReadsPastItsEndAreZeroFilled) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(window_scenario());
}

void shrunk_scenario() {
  Mounted m;
  const std::string path = m.host_file("DATA/SHRINK.BIN", test_pattern(5000, 20));
  AdxfHandle* h = qzpc_rofs_open("VOL:SHRINK.BIN", nullptr);
  CHILD_CHECK(h);
  KT_CHECK_EQ(h->window_size, 5000);
  CHILD_CHECK(truncate(path.c_str(), 1000) == 0);
  static uint8_t buf[3 * 2048];
  KT_CHECK_EQ(qzpc_adxf_read(h, 3, buf), -1);
  KT_CHECK_EQ(h->state, kAdxfError);
  KT_CHECK_EQ(h->alarm, 0);
  KT_CHECK_EQ(qzpc_adxf_status(h), kAdxfError);
  KT_CHECK_EQ(qzpc_adxf_status(h), kAdxfError);
  KT_CHECK_EQ(qzpc_rofs_status(h), 3);
  KT_CHECK_EQ(qzpc_adxf_read_sectors(h, 3, buf), 0);  // a caller of the sector read sees a refused read
  qzpc_rofs_close(h);
}

TEST(MiddlewareWindows, AFileThatShrankBelowItsWindowPutsTheHandleIntoTheErrorState) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(shrunk_scenario());
}

void one_frame_scenario() {
  Mounted m;
  const std::string track = test_pattern(5000, 11);
  AdxfHandle* h = qzpc_rofs_open("BGM:TRACK01.ADX", nullptr);
  CHILD_CHECK(h);
  static uint8_t buf[2048];
  KT_CHECK_EQ(qzpc_adxf_read(h, 1, buf), 1);
  CHILD_CHECK(bytes_at(buf, 2048) == track.substr(0, 2048));
  KT_CHECK_EQ(h->state, kAdxfReading);
  CHILD_CHECK(h->alarm != 0);
  // Within the frame the handle stays busy: a second read is refused, the status says reading.
  memset(buf, 0xEE, sizeof buf);
  KT_CHECK_EQ(qzpc_adxf_read(h, 1, buf), 0);
  CHILD_CHECK(buf[0] == 0xEE);
  KT_CHECK_EQ(qzpc_adxf_status(h), kAdxfReading);
  KT_CHECK_EQ(qzpc_rofs_status(h), 2);
  KT_CHECK_EQ(qzpc_rofs_read(h, 1, buf), 0);
  KT_CHECK_EQ(h->position, 2048);
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(h->alarm, 0);
  KT_CHECK_EQ(qzpc_rofs_status(h), 1);
  KT_CHECK_EQ(qzpc_adxf_status(h), kAdxfReadDone);
  KT_CHECK_EQ(qzpc_rofs_read(h, 1, buf), 1);
  CHILD_CHECK(bytes_at(buf, 2048) == track.substr(2048, 2048));
  KT_CHECK_EQ(qzpc_rofs_read(h, -1, buf), -1);
  KT_CHECK_EQ(qzpc_rofs_read(nullptr, 1, buf), -1);
  // Closing while a read is busy cancels its completion: the boundary touches nothing.
  qzpc_rofs_close(h);
  qzpc_wait_frame_boundary();
}

TEST(MiddlewareReads, ASecondReadInTheSameFrameWaitsForTheFrameBoundary) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(one_frame_scenario());
}

void seek_scenario() {
  Mounted m;
  AdxfHandle* h = qzpc_rofs_open("BGM:TRACK01.ADX", nullptr);
  static uint8_t buf[2048];
  KT_CHECK_EQ(qzpc_adxf_read(h, 1, buf), 1);
  const uint32_t alarm = h->alarm;
  // An unknown whence changes nothing, not even the pending completion.
  KT_CHECK_EQ(qzpc_rofs_seek(h, 0, 3), -205);
  KT_CHECK_EQ(h->position, 2048);
  KT_CHECK_EQ(h->state, kAdxfReading);
  KT_CHECK_EQ(h->alarm, alarm);

  struct Case {
    int32_t sectors, whence;
    int32_t answer;
    int64_t position;
  } cases[] = {
      {1, 0, 1, 2048}, {-1, 1, 0, 0}, {0, 2, 3, 5000}, {-1, 2, 2, 2952},
      {10, 0, 3, 5000}, {-10, 1, 0, 0}, {2, 1, 2, 4096},
  };
  for (const Case& c : cases) {
    KT_CHECK_EQ(qzpc_rofs_seek(h, c.sectors, c.whence), c.answer);
    KT_CHECK_EQ(h->position, c.position);
    KT_CHECK_EQ(h->state, kAdxfOpen);
    KT_CHECK_EQ(h->alarm, 0);
    KT_CHECK_EQ(qzpc_rofs_tell(h), c.answer);
  }
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(h->state, kAdxfOpen);  // the cancelled completion never came
  KT_CHECK_EQ(qzpc_rofs_seek(nullptr, 0, 0), -1);
  KT_CHECK_EQ(qzpc_rofs_tell(nullptr), -1);
  qzpc_rofs_close(h);
}

TEST(MiddlewareReads, SeeksClampToTheWindowCancelAReadAndRefuseAnUnknownWhence) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(seek_scenario());
}

void sound_log_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\SOUND\\", 0);
  qzpc_vsync_wait();
  qzpc_vsync_wait();
  const uint32_t flips = qzpc_flip_count();
  CHILD_CHECK(flips == 2);
  AdxfHandle* h = nullptr;
  const std::string afs = stderr_of([&] { h = qzpc_rofs_open("VOL:VOICE.AFS", nullptr); });
  KT_CHECK_STR(afs, "[open flip=2] VOL:VOICE.AFS\n");
  CHILD_CHECK(h);
  qzpc_rofs_close(h);
  const std::string plain = stderr_of([&] { qzpc_rofs_close(qzpc_rofs_open("VOL:SHIFTED.BIN", nullptr)); });
  KT_CHECK_STR(plain, "");
  const std::string bgm = stderr_of([&] { qzpc_rofs_close(qzpc_rofs_open("BGM:NOPE.ADX", nullptr)); });
  KT_CHECK_STR(bgm, "[open flip=2] BGM:NOPE.ADX\nqzpc: ADXF partition open: BGM:NOPE.ADX not found\n");
}

TEST(MiddlewareWindows, WithTheSoundLogOpeningAnArchivePrintsOneLineWithTheFrameCount) {
  kt_test::ScopedEnv env(mw_test::env({{"QZPC_SOUND_LOG", "1"}}));
  KT_IN_FRESH_PROCESS(sound_log_scenario());
}

// ---- Whole files through a window, as the middleware's file-read handles read them ----

void file_service_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  AdxfHandle* h = qzpc_rofs_open("VOL:A.BIN", nullptr);
  CHILD_CHECK(h);
  KT_CHECK_EQ(qz_guest_read32(qz_h2g(h) + 16), 3000);
  const int32_t sectors = qzpc_adxf_size_sectors(h);
  KT_CHECK_EQ(sectors, 2);
  uint8_t* buf = static_cast<uint8_t*>(qz_g2h(0x8A0000));  // a guest buffer, as the game's
  memset(buf, 0xEE, 3 * 2048);
  KT_CHECK_EQ(qzpc_adxf_read_sectors(h, sectors, buf), 2);
  CHILD_CHECK(bytes_at(buf, 3000) == test_pattern(3000, 10));
  CHILD_CHECK(bytes_at(buf + 3000, 1096) == std::string(1096, '\0'));
  // The file service polls the status in a loop; the read ends at the frame boundary.
  for (int i = 0; i < 5; ++i) KT_CHECK_EQ(qzpc_adxf_status(h), kAdxfReading);
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(qzpc_adxf_status(h), kAdxfReadDone);
  qzpc_rofs_close(h);
  KT_CHECK_EQ(qzpc_adxf_size_sectors(nullptr), 0);
  KT_CHECK_EQ(qzpc_adxf_read_sectors(nullptr, 1, buf), 0);
  KT_CHECK_EQ(qzpc_adxf_status(nullptr), kAdxfError);
  const std::string err = stderr_of([] { CHILD_CHECK(!qzpc_rofs_open("VOL:NOPE.BIN", nullptr)); });
  KT_CHECK_STR(err, "qzpc: ADXF partition open: VOL:NOPE.BIN not found\n");
}

TEST(MiddlewareFileService, AFileOfACvmReadsPaddedToSectorsAndEndsAtTheNextFrameBoundary) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(file_service_scenario());
}

void busy_loop_and_alarms_scenario() {
  Mounted m;
  uint8_t* buf = static_cast<uint8_t*>(qz_g2h(0x8A0000));
  // Status polls in a busy loop let kernel time pass: the read ends without a frame boundary.
  AdxfHandle* h = qzpc_rofs_open("BGM:TRACK01.ADX", nullptr);
  CHILD_CHECK(h);
  KT_CHECK_EQ(qzpc_adxf_read_sectors(h, 1, buf), 1);
  int polls = 0;
  while (qzpc_adxf_status(h) == kAdxfReading && polls < 1000000) ++polls;
  CHILD_CHECK(polls > 0);
  KT_CHECK_EQ(qzpc_adxf_status(h), kAdxfReadDone);
  qzpc_rofs_close(h);

  // Each busy read holds a kernel alarm; a read that finds none left fails into the error state.
  AdxfHandle* handles[64] = {};
  int n = 0, failed = -1;
  for (; n < 64 && failed < 0; ++n) {
    handles[n] = qzpc_rofs_open("BGM:TRACK01.ADX", nullptr);
    CHILD_CHECK(handles[n]);
    const int32_t r = qzpc_adxf_read(handles[n], 1, buf);
    if (r < 0) failed = n;
    else KT_CHECK_EQ(r, 1);
  }
  CHILD_CHECK(failed > 0);
  KT_CHECK_EQ(handles[failed]->state, kAdxfError);
  KT_CHECK_EQ(handles[failed]->alarm, 0);
  // Stopping a busy read completes it and gives its alarm back.
  qzpc_rofs_stop(handles[0]);
  KT_CHECK_EQ(handles[0]->state, kAdxfReadDone);
  KT_CHECK_EQ(handles[0]->alarm, 0);
  KT_CHECK_EQ(qzpc_adxf_read(handles[failed], 1, buf), 1);
  KT_CHECK_EQ(qzpc_adxf_status(handles[failed]), kAdxfReading);
  for (int i = 0; i < n; ++i) qzpc_rofs_close(handles[i]);
  qzpc_wait_frame_boundary();
}

TEST(MiddlewareReads, BusyPollsEndAReadAndAReadWithoutAKernelAlarmFails) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(busy_loop_and_alarms_scenario());
}

void host_functions_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  AdxfHandle* h = qzpc_adxf_open("VOL:A.BIN");
  CHILD_CHECK(h);
  KT_CHECK_EQ(h->state, kAdxfReadDone);
  KT_CHECK_EQ(qzpc_adxf_size(h), 3000);
  KT_CHECK_EQ(qzpc_adxf_size_sectors(h), 2);
  static uint8_t buf[2 * 2048];
  KT_CHECK_EQ(qzpc_adxf_read_sectors(h, 0, buf), 0);
  KT_CHECK_EQ(qzpc_adxf_read_sectors(h, 2, nullptr), 0);
  KT_CHECK_EQ(qzpc_adxf_read_sectors(h, 2, buf), 2);
  KT_CHECK_EQ(qzpc_adxf_read_sectors(h, 2, buf), 0);  // busy until the boundary
  qzpc_adxf_close(h);
  KT_CHECK_EQ(qzpc_adxf_size(nullptr), 0);
  KT_CHECK_EQ(qzpc_adxf_size_sectors(nullptr), 0);
  const std::string err = stderr_of([] { CHILD_CHECK(!qzpc_adxf_open("VOL:NOPE.BIN")); });
  KT_CHECK_STR(err, "qzpc: ADXF open: VOL:NOPE.BIN not found (dir \\FIELD\\)\n");
}

TEST(MiddlewareFileService, TheExtensionOpenGivesACompletedHandleOverTheWholeFile) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(host_functions_scenario());
}

// ---- Volumes, options, history ----

void volume_scenario() {
  Mounted m;
  put_guest_text(kDefaultDeviceName, "CVFS");
  KT_CHECK_EQ(cvFs_open_image_and_add_volume(nullptr, "cdrom0:\\DATA.CVM"), -3);
  KT_CHECK_EQ(cvFs_open_image_and_add_volume("VOL", nullptr), -3);
  KT_CHECK_EQ(cvFs_open_image_and_add_volume("CVFS", "cdrom0:\\DATA.CVM"), -3);
  // A missing image is reported once per report flag (the low 4 bits of the first character:
  // 'V' and 'F' share one).
  const std::string missing = stderr_of([] {
    KT_CHECK_EQ(cvFs_open_image_and_add_volume("VOL", "cdrom0:\\NOPE.CVM"), -1);
    KT_CHECK_EQ(cvFs_open_image_and_add_volume("FOO", "host:/x/NOPE.CVM"), -1);
    KT_CHECK_EQ(cvFs_open_image_and_add_volume("BGM", "NOPE.CVM"), -1);
    KT_CHECK_EQ(cvFs_open_image_and_add_volume("VOL", "cdrom0:\\NOPE.CVM"), -1);
  });
  KT_CHECK_STR(missing,
               "qzpc: ADXF volume VOL: image cdrom0:\\NOPE.CVM is not on the disc\n"
               "qzpc: ADXF volume BGM: image NOPE.CVM is not on the disc\n");
  // The file name is taken after the last '/', else after the first ':'.
  KT_CHECK_EQ(cvFs_open_image_and_add_volume("LONGVOLUME", "host:/x/BGM.CVM"), -1);
  const std::string added = stderr_of([] { KT_CHECK_EQ(cvFs_open_image_and_add_volume("BGM", "cdrom0:\\BGM.CVM"), 0); });
  CHILD_CHECK(added.find("TRAP") == std::string::npos);
  const auto* devices = qz_guest_ptr<CvfsDevice>(kCvfsDeviceTable);
  CHILD_CHECK(strcmp(devices[0].name, "BGM") == 0 && devices[0].table == kVolumeDeviceTable);
}

TEST(MiddlewareVolumes, AVolumeIsAddedOnlyOverAnImageOfTheDisc) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(volume_scenario());
}

void options_history_scenario() {
  struct Option {
    int32_t type, value, answer;
    uint32_t flags;
  } options[] = {
      {0, 0, 0, 0},     {0, 1, 0, 0x400},   {0, 0, -100, 0x400}, {0, 7, 0, 0x400},  {1, 1, 0, 0x401},
      {1, 2, 0, 0x400}, {2, 1, 0, 0x402},   {2, 0, 0, 0x400},    {9, 1, -100, 0x400},
  };
  for (const Option& o : options) {
    KT_CHECK_EQ(qzpc_rofs_option(0, o.type, o.value), o.answer);
    KT_CHECK_EQ(qzpc_rofs_flags(), o.flags);
  }
  const int32_t bytes[][2] = {{0, 0}, {1, 1}, {2048, 1}, {2049, 2}, {-1, 0}, {-2049, -1}};
  for (const auto& b : bytes) KT_CHECK_EQ(qzpc_adxf_bytes_to_sectors(b[0]), b[1]);
  KT_CHECK_EQ(qzpc_rofs_answer_100(0, 100), 1);
  KT_CHECK_EQ(qzpc_rofs_answer_100(0, 99), 0);
  CHILD_CHECK(qzpc_rofs_default_device() == qz_g2h(kDefaultDeviceTable));
  CHILD_CHECK(qzpc_rofs_volume_device() == qz_g2h(kVolumeDeviceTable));

  Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  const char* name = "VOL:A.BIN";
  AdxfHandle* h = qzpc_rofs_open_window(name, nullptr, 0, 1);
  qzpc_rofs_close_window(h);
  qzpc_rofs_close_window(nullptr);
  const auto* ring = qz_guest_ptr<AdxfHistoryEntry>(kAdxfHistory);
  const auto* counters = qz_guest_ptr<uint16_t>(kAdxfHistoryCounters);
  // The text's guest address (a literal lies in the program's image window; 0 for host memory).
  GuestAddress name_word = 0;
  if (!qz_h2g_in_guest(name, &name_word)) name_word = 0;
  const uint32_t handle_word = qz_h2g(h);
  struct Entry {
    uint8_t kind, phase;
    uint16_t count;
    uint32_t a1, a2, a3;
  } want[] = {
      {1, 0, 1, name_word, 0, 0xFFFFFFFF},          {1, 1, 1, name_word, 0, 0xFFFFFFFF},
      {3, 0, 1, handle_word, 0xFFFFFFFF, 0xFFFFFFFF}, {3, 1, 1, handle_word, 0xFFFFFFFF, 0xFFFFFFFF},
      {3, 0, 2, 0, 0xFFFFFFFF, 0xFFFFFFFF},           {3, 1, 2, 0, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) {
    const AdxfHistoryEntry& e = ring[i];
    CHILD_CHECK(e.kind == want[i].kind && e.phase == want[i].phase && e.count == want[i].count);
    CHILD_CHECK(e.arg[0] == want[i].a1 && e.arg[1] == want[i].a2 && e.arg[2] == want[i].a3);
  }
  KT_CHECK_EQ(qz_guest_read32(kAdxfHistoryCursor), 6);
  KT_CHECK_EQ(counters[1], 1);
  KT_CHECK_EQ(counters[3], 2);
  // The cursor is taken modulo 16 before each write.
  qz_guest_write32(kAdxfHistoryCursor, 33);
  adxf_SetCmdHstry(4, 0, 7, 8, 9);
  KT_CHECK_EQ(qz_guest_read32(kAdxfHistoryCursor), 2);
  CHILD_CHECK(ring[1].kind == 4 && ring[1].count == 1 && ring[1].arg[2] == 9);
}

TEST(MiddlewareDevice, OptionsSectorRoundingAndTheCommandHistory) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(options_history_scenario());
}

// The history keeps guest addresses: a name on a host stack near the guest block, to which the
// slow conversion's wrap gives one, is kept as 0, as any host name is.
void near_stack_history_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  const uint32_t cursor = qz_guest_read32(kAdxfHistoryCursor) % 16;
  AdxfHandle* h = nullptr;
  CHILD_CHECK(run_on_a_stack_near_the_guest_block([&] {
    char name[] = "VOL:A.BIN";
    h = qzpc_rofs_open_window(name, nullptr, 0, 1);
  }));
  CHILD_CHECK(h != nullptr);
  const auto* ring = qz_guest_ptr<AdxfHistoryEntry>(kAdxfHistory);
  for (uint32_t phase = 0; phase < 2; ++phase) {
    const AdxfHistoryEntry& e = ring[(cursor + phase) % 16];
    CHILD_CHECK(e.kind == 1 && e.phase == phase);
    KT_CHECK_EQ(e.arg[0], 0);
  }
  qzpc_rofs_close_window(h);
}

TEST(MiddlewareDevice, AHostNameNearTheGuestBlockHasNoGuestAddressInTheHistory) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(near_stack_history_scenario());
}

}  // namespace
