// The disc bridges of the middleware over the disc layer's real bodies and a built ISO image.
#include <gtest/gtest.h>

#include <cstring>

#include "../disc/middleware_test_disc.h"
#include "mw_fixture.h"
#include "platform/disc/middleware_fs.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/middleware.h"

int32_t func_0056c930(AdxfHandle* window, int32_t sectors, int32_t origin);
int32_t func_0056c988(AdxfHandle* window, int32_t sectors, void* buffer);
AdxfHandle* func_0056c900(const char* name, const void* image, int32_t);
int32_t func_0056ca60(GuestAddress name);
int32_t func_005666e0(AdxfHandle* window);

namespace {

// The status query reads a handle's status byte at +1, where a read window keeps its state too.
int32_t status_of(AdxfHandle* h) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(func_0053db90(reinterpret_cast<AdxfFile*>(h))));
}

void window_scenario() {
  mw_test::Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  AdxfHandle* h = func_0056c900("VOL:A.BIN", nullptr, 0);
  CHILD_CHECK(h);
  KT_CHECK_EQ(func_0056c930(h, 1, 0), 1);
  KT_CHECK_EQ(func_0056c930(h, 0, 3), -205);
  KT_CHECK_EQ(h->position, 2048);  // unchanged by the refused seek
  KT_CHECK_EQ(func_0056c930(h, 0, 0), 0);
  // A read completes at the next frame boundary, through the kernel's alarm.
  static uint8_t buf[2048];
  KT_CHECK_EQ(func_0056c988(h, 1, buf), 1);
  KT_CHECK_EQ(status_of(h), kAdxfReading);
  qzpc_vsync_wait();
  KT_CHECK_EQ(status_of(h), kAdxfReadDone);
  KT_CHECK_EQ(status_of(nullptr), kAdxfError);
  strcpy(static_cast<char*>(qz_g2h(0x950000)), "VOL:A.BIN");
  KT_CHECK_EQ(func_0056ca60(0x950000), 1);
  strcpy(static_cast<char*>(qz_g2h(0x950000)), "VOL:NONE.BIN");
  KT_CHECK_EQ(func_0056ca60(0x950000), 0);
}

TEST(MiddlewareBridges, SeeksStatusAndExistenceOverTheDiscLayer) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(window_scenario());
}

// With the host clock, a read's completion alarm falls due while nobody services the kernel; the
// status query on the reading handle runs it and reports the ended read in the same query.
void due_alarm_scenario() {
  mw_test::Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  AdxfHandle* h = func_0056c900("VOL:A.BIN", nullptr, 0);
  CHILD_CHECK(h);
  static uint8_t buf[2048];
  KT_CHECK_EQ(func_0056c988(h, 1, buf), 1);
  usleep(60000);  // more than a frame period
  KT_CHECK_EQ(h->state, kAdxfReading);
  KT_CHECK_EQ(status_of(h), kAdxfReadDone);
}

TEST(MiddlewareBridges, AStatusQueryRunsTheDueCompletionAlarm) {
  kt_test::ScopedEnv env(kt_test::clock_env("0", nullptr, {{"QZPC_TRAP_CONTINUE", "1"}, {"QZPC_SOUND_LOG", nullptr}}));
  KT_IN_FRESH_PROCESS(due_alarm_scenario());
}

const CvfsDevice* device_named(const char* name) {
  for (int i = 0; i < kCvfsDevices; ++i) {
    const CvfsDevice& d = qz_guest_ptr<CvfsDevice>(kCvfsDeviceTable)[i];
    if (strcmp(d.name, name) == 0) return &d;
  }
  return nullptr;
}

void volume_scenario() {
  mw_test::Mounted m;
  strcpy(static_cast<char*>(qz_g2h(kDefaultDeviceName)), "CVFS");
  strcpy(static_cast<char*>(qz_g2h(0x950000)), "cdrom0:\\NOPE.CVM;1");
  strcpy(static_cast<char*>(qz_g2h(0x950100)), "cdrom0:\\BGM.CVM");
  KT_CHECK_EQ(cvFs_open_add_volume_wrapper("VOL", 0x950000, 0), -1);
  CHILD_CHECK(!device_named("VOL"));
  KT_CHECK_EQ(cvFs_open_add_volume_wrapper("VOL", 0, 0), -3);
  KT_CHECK_EQ(cvFs_open_add_volume_wrapper("bgm", 0x950100, 0), 0);
  const CvfsDevice* d = device_named("BGM");
  CHILD_CHECK(d && d->table == kVolumeDeviceTable);
}

TEST(MiddlewareBridges, AVolumeWhoseImageIsMissingIsNotRegistered) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(volume_scenario());
}

// The whole road: a volume registered over the disc, its device table bound through the patch
// table, then an open, a sector read, the status until the frame boundary, a seek and a close
// through the file-system layer.
void road_scenario() {
  mw_test::Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  strcpy(static_cast<char*>(qz_g2h(kDefaultDeviceName)), "CVFS");
  for (uint32_t offset : {kCvfsFileSize, kCvfsOpen, kCvfsSeek, kCvfsTell, kCvfsRead, kCvfsStatus, kCvfsOption})
    qz_guest_write32(kVolumeDeviceTable + offset, 0x1000 + 4 * offset);  // guest code addresses, bound at start-up
  qz_guest_write32(kVolumeDeviceTable + kCvfsClose, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_005666e0), "ip"));
  qzpc_apply_patches();
  strcpy(static_cast<char*>(qz_g2h(0x950100)), "cdrom0:\\DATA.CVM");
  KT_CHECK_EQ(cvFs_open_add_volume_wrapper("VOL", 0x950100, 0), 0);
  KT_CHECK_EQ(func_005566d0("VOL:A.BIN"), 3000);
  const GuestAddress f = func_00556048("VOL:A.BIN", 0, 0);
  CHILD_CHECK(f != 0);
  const GuestAddress buf = 0x960000;
  KT_CHECK_EQ(func_005564e0(f, 2, buf), 2);
  KT_CHECK_EQ(func_00556668(f), 2);  // busy until the frame boundary
  qzpc_vsync_wait();
  KT_CHECK_EQ(func_00556668(f), 1);
  const std::string want = test_pattern(3000, 10);
  CHILD_CHECK(memcmp(qz_g2h(buf), want.data(), want.size()) == 0);
  KT_CHECK_EQ(func_00556478(f, 1, 0), 1);
  KT_CHECK_EQ(func_00556410(f), 1);
  KT_CHECK_EQ(func_00556478(f, 0, 3), -205);
  func_00556398(f);
  KT_CHECK_EQ(qz_guest_ptr<CvfsFile>(f)->handle, 0);
  KT_CHECK_EQ(func_00556048("VOL:NONE.BIN", 0, 0), 0);
}

TEST(MiddlewareBridges, AVolumeOpensReadsAndClosesThroughTheFileSystemLayer) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(road_scenario());
}

}  // namespace
