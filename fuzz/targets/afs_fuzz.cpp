// AFS partitions: the input is an AFS archive in the developer folder beside a mounted disc; it
// is loaded into a partition record with both table widths (the header read one 2,048-byte
// buffer per frame), and the first members it lists are opened and read. Loads end in state 3
// or 4 within their frames.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "iso_builder.h"
#include "platform/disc/middleware_fs.h"
#include "platform/disc/partition.h"
#include "platform/disc/pathspace.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/trap.h"
#include "test_reent_record.h"

namespace {

constexpr GuestAddress kRecord = 0x880000, kBuffer = 0x8A0000, kRead = 0x8C0000;
std::string g_archive;  // the developer folder's DATA/FUZZ.AFS

bool mount_once() {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-afs-fuzz-XXXXXX";
  if (!mkdtemp(dir.data())) return false;
  static std::string g_dir = dir;
  atexit([] {
    for (const char* rel : {"/dev/DATA/FUZZ.AFS", "/dev/DATA", "/dev", "/disc.iso", ""}) remove((g_dir + rel).c_str());
  });
  setenv("QZPC_VIRTUAL_CLOCK", "1", 1);
  setenv("QZPC_TRAP_CONTINUE", "1", 1);  // the middleware's error report has no body here
  unsetenv("QZPC_TURBO");
  // The trap set-up's crash handlers leave faults and aborts to the sanitizers in this build.
  if (qz_guest_init() != 0) return false;
  qzpc_trap_configure();
  qz_guest_write32(kGuestReentWord, kTestReentRecord);
  if (qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) != 0) return false;
  IsoBuilder root, data, bgm, btl;
  data.file("FIELD/A.BIN", "a");
  bgm.file("TRACK01.ADX", "adx");
  btl.file("B01/ENEMY.BIN", "enemy");
  const std::string disc = dir + "/disc.iso", dev = dir + "/dev";
  const std::string image = build_game_disc(root, data, bgm, btl);
  FILE* f = fopen(disc.c_str(), "wb");
  if (!f || fwrite(image.data(), 1, image.size(), f) != image.size() || fclose(f) != 0) return false;
  if (mkdir(dev.c_str(), 0755) != 0 || mkdir((dev + "/DATA").c_str(), 0755) != 0) return false;
  g_archive = dev + "/DATA/FUZZ.AFS";
  return vfs_mount(disc.c_str(), dev.c_str()) == 0;
}

int32_t finish(int32_t ptid) {
  int32_t s = kAdxfPtLoading;
  for (int frame = 0; frame < 4200 && (s = qzpc_adxf_partition_status(ptid)) == kAdxfPtLoading; ++frame)
    qzpc_wait_frame_boundary();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool mounted = mount_once();
  if (!mounted) abort();
  if (size > 1 << 20) return 0;
  FILE* f = fopen(g_archive.c_str(), "wb");
  if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
  qzpc_cdvd_set_dir("\\", 0);
  for (int32_t type : {0, 1}) {
    std::memset(qz_g2h(kRecord), 0, 0x10000);
    if (qzpc_adxf_load_partition(3, -1, -1, "VOL:FUZZ.AFS", nullptr, 0, kAdxfWholeFile, qz_g2h(kRecord),
                                 qz_g2h(kBuffer), 2048, type) != 0)
      continue;
    const int32_t state = finish(3);
    if (state == kAdxfPtLoading) abort();  // a load that never ends
    if (state != kAdxfPtLoaded) continue;
    const auto* rec = qz_guest_ptr<AdxfPartitionInfo>(kRecord);
    for (int32_t flid = 0; flid < static_cast<int32_t>(rec->file_count) && flid < 4; ++flid) {
      GuestAddress name = 0, image = 0;
      int32_t first = 0, count = 0;
      qzpc_adxf_partition_file_info(3, flid, &name, &image, &first, &count);
      AdxfHandle* w = qzpc_adxf_open_partition_file(3, flid);
      if (!w) continue;
      if (w->window_start < 0 || w->window_size < 0) abort();
      if (qzpc_adxf_read_checked(w, 1, qz_g2h(kRead)) > 0) {
        for (int frame = 0; frame < 4 && qzpc_adxf_status(w) == kAdxfReading; ++frame) qzpc_wait_frame_boundary();
      }
      qzpc_rofs_close(w);
    }
  }
  return 0;
}
