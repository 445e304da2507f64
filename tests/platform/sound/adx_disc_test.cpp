// The file-read layer's handles over the disc layer's volume devices and a built ISO image: open,
// measure and read a file through the stream controller and the file-system server pass.
#include <gtest/gtest.h>

#include <cstring>

#include "../disc/middleware_test_disc.h"
#include "mw_fixture.h"
#include "platform/disc/middleware_fs.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/adxf.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/middleware.h"

int32_t func_005666e0(AdxfHandle* window);

namespace {

void read_from_the_disc() {
  mw_test::Mounted m;
  qzpc_cdvd_set_dir("\\FIELD\\", 0);
  for (uint32_t offset : {kCvfsFileSize, kCvfsOpen, kCvfsSeek, kCvfsTell, kCvfsRead, kCvfsStatus, kCvfsOption})
    qz_guest_write32(kVolumeDeviceTable + offset, 0x1000 + 4 * offset);  // guest code addresses, bound at start-up
  qz_guest_write32(kVolumeDeviceTable + kCvfsClose, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_005666e0), "ip"));
  qzpc_apply_patches();
  mw::plant_ring_table();
  qz_guest_write32(kStmLargeStart, 20);
  qz_guest_write32(kStmLargeCount, 20);
  func_0053b080();
  func_00545c78();
  strcpy(static_cast<char*>(qz_g2h(0x950100)), "cdrom0:\\DATA.CVM");
  KT_CHECK_EQ(cvFs_open_add_volume_wrapper("VOL", 0x950100, 0), 0);
  func_0053b4f8("VOL");
  strcpy(static_cast<char*>(qz_g2h(0x950200)), "A.BIN");
  const GuestAddress h = func_0053c958(0x950200, 0);
  CHILD_CHECK(h != 0);
  KT_CHECK_EQ(func_0053da18(h), 3000);
  KT_CHECK_EQ(func_0053d9a0(h), 2);
  const GuestAddress buf = 0x960000;
  KT_CHECK_EQ(func_0053d3d8(h, 2, buf), 2);
  AdxfFile& f = *qz_guest_ptr<AdxfFile>(h);
  for (int frame = 0; frame < 20 && f.status == 2; ++frame) {
    func_0053e0b8();
    qzpc_vsync_wait();
  }
  KT_CHECK_EQ(f.status, 3);
  KT_CHECK_EQ(f.position, 2);
  const std::string want = test_pattern(3000, 10);
  CHILD_CHECK(memcmp(qz_g2h(buf), want.data(), want.size()) == 0);
  ADXF_Close(h);
  KT_CHECK_EQ(f.in_use, 0);
}
TEST(FileReadsOnDisc, AFileOfTheDiscIsReadByteExactThroughTheHandles) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(read_from_the_disc());
}

}  // namespace
