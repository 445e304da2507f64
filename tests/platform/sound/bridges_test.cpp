// The disc bridges of the middleware over the disc layer's real bodies and a built ISO image.
#include <gtest/gtest.h>

#include <cstring>

#include "../disc/middleware_test_disc.h"
#include "mw_fixture.h"
#include "platform/disc/middleware_fs.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/middleware.h"

int32_t func_0056c930(AdxfHandle* window, int32_t sectors, int32_t origin);
int32_t func_0056c988(AdxfHandle* window, int32_t sectors, void* buffer);
AdxfHandle* func_0056c900(const char* name, const void* image, int32_t);
int32_t func_0056ca60(GuestAddress name);

namespace {

int32_t status_of(AdxfHandle* h) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(func_0053db90(h))); }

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

}  // namespace
