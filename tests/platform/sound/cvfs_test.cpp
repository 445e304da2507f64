// The middleware file-system layer: path split and device resolution, device registration and
// the file table, over a test device whose function table the test builds in guest memory.
#include "platform/sound/cvfs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host_memory_near_guest.h"
#include "mw_fixture.h"

namespace {

constexpr GuestAddress kTestTable = 0x930000, kFullTable = 0x930100;
std::string sLastOpen;
int sOpens = 0, sErrSet = 0;
int32_t sWantsPrefix = 0;

uint32_t dev_open(const char* name, int32_t, int32_t) {
  sLastOpen = name;
  return static_cast<uint32_t>(++sOpens);
}
void dev_close(uint32_t) {}
int32_t dev_status(uint32_t handle) { return static_cast<int32_t>(handle) + 100; }
int32_t dev_size(const char* name) { return static_cast<int32_t>(strlen(name)); }
void dev_set_err(uint32_t fn, int32_t) { sErrSet += fn != 0; }
int32_t dev_option(int32_t, int32_t code, int32_t, int32_t) { return code == 100 ? sWantsPrefix : 0; }
uint32_t test_table() { return kTestTable; }
uint32_t full_table() { return kFullTable; }

void put_fn(GuestAddress table, uint32_t slot, const void* fn, const char* sig) {
  qz_guest_write32(table + slot, qz_fn_h2g_sig(fn, sig));
}

void build_tables() {
  for (GuestAddress t : {kTestTable, kFullTable}) {
    put_fn(t, kCvfsOpen, reinterpret_cast<const void*>(&dev_open), "ipii");
    put_fn(t, kCvfsClose, reinterpret_cast<const void*>(&dev_close), "vi");
    put_fn(t, kCvfsStatus, reinterpret_cast<const void*>(&dev_status), "ii");
    put_fn(t, kCvfsFileSize, reinterpret_cast<const void*>(&dev_size), "ip");
    put_fn(t, kCvfsSetErr, reinterpret_cast<const void*>(&dev_set_err), "vii");
  }
  put_fn(kFullTable, kCvfsOption, reinterpret_cast<const void*>(&dev_option), "iiiii");
  *qz_guest_ptr<uint32_t>(kCvfsUserError) = mw::text_recorder();
}
GuestAddress fn_of(uint32_t (*f)()) { return qz_fn_h2g_sig(reinterpret_cast<const void*>(f), "i"); }

void split_cases() {
  struct Case {
    const char* path;
    const char* device;
    const char* file;
  } cases[] = {{"CDROM:BGM/0001.ADX", "CDROM", "BGM/0001.ADX"}, {"cdrom:x", "CDROM", "x"},
               {"C:/data/x.adx", "", "C:/data/x.adx"},         {":rest", "", "rest"},
               {"plain", "", "plain"},                         {"", "", ""},
               {"ab:", "AB", ""}};
  for (const Case& c : cases) {
    char device[kCvfsNameSize] = "?", file[kCvfsNameSize] = "?";
    func_005561e8(device, file, c.path);
    if (strcmp(device, c.device) != 0 || strcmp(file, c.file) != 0) {
      fprintf(stderr, "%s: device '%s' file '%s'\n", c.path, device, file);
      _exit(1);
    }
  }
  // Parts are cut at 297 characters.
  const std::string longest = "DEV:" + std::string(400, 'f');
  char device[kCvfsNameSize], file[kCvfsNameSize];
  func_005561e8(device, file, longest.c_str());
  KT_CHECK_EQ(strlen(file), 297);
}

TEST(MiddlewareFs, PathsSplitIntoDeviceAndFile) { KT_IN_FRESH_PROCESS(split_cases()); }

void open_scenario() {
  build_tables();
  strcpy(static_cast<char*>(qz_g2h(kCvfsDefaultName)), "DEF");
  func_00555b10("def", fn_of(test_table), 0);
  func_00555b10("cdrom", fn_of(full_table), 0);
  KT_CHECK_EQ(sErrSet, 2);
  auto* dev = qz_guest_ptr<CvfsDevice>(kCvfsDeviceTable);
  KT_CHECK_STR(dev[1].name, "CDROM");
  // A duplicate keeps the old entry and still hands over the reporter.
  func_00555b10("CDROM", fn_of(test_table), 0);
  KT_CHECK_EQ(dev[1].table, kFullTable);
  KT_CHECK_EQ(dev[2].name[0], 0);
  KT_CHECK_EQ(sErrSet, 3);
  // Eleven characters fit; twelve are refused with a report.
  func_00555b10("ABCDEFGHIJK", fn_of(test_table), 0);
  func_00555b10("ABCDEFGHIJKL", fn_of(test_table), 0);
  KT_CHECK_STR(dev[2].name, "ABCDEFGHIJK");
  KT_CHECK_EQ(dev[3].name[0], 0);
  KT_CHECK_EQ(mw::messages().size(), 1);

  struct Case {
    const char* path;
    GuestAddress table;
    const char* opened;
  } cases[] = {{"CDROM:BGM/0001.ADX", kFullTable, "BGM/0001.ADX"},
               {"C:/data/x.adx", kTestTable, "C:/data/x.adx"},
               {"NODEV:a.bin", kTestTable, "NODEV:a.bin"}};
  for (const Case& c : cases) {
    const GuestAddress h = func_00556048(c.path, 0, 0);
    CHILD_CHECK(h >= kCvfsFileTable && h < kCvfsFileTable + 8 * kCvfsFiles);
    KT_CHECK_EQ(qz_guest_ptr<CvfsFile>(h)->table, c.table);
    KT_CHECK_STR(sLastOpen, c.opened);
    KT_CHECK_EQ(func_00556668(h), sOpens + 100);
    func_00556398(h);
    KT_CHECK_EQ(qz_guest_ptr<CvfsFile>(h)->handle, 0);
  }
  // A device that wants full names gets "device:name"; one too long to join is refused.
  sWantsPrefix = 1;
  CHILD_CHECK(func_00556048("CDROM:BGM/0001.ADX", 0, 0) != 0);
  KT_CHECK_STR(sLastOpen, "CDROM:BGM/0001.ADX");
  const size_t before = mw::messages().size();
  const std::string too_long = "CDROM:" + std::string(294, 'n');
  KT_CHECK_EQ(func_00556048(too_long.c_str(), 0, 0), 0);
  KT_CHECK_EQ(mw::messages().size(), before + 2);  // the rule's report and the open's
  KT_CHECK_EQ(func_005566d0("CDROM:abc"), 9);
  sWantsPrefix = 0;

  // Forty files at once; the 41st open fails with a report.
  for (int i = 1; i < kCvfsFiles; ++i) CHILD_CHECK(func_00556048("x", 0, 0) != 0);
  const size_t reports = mw::messages().size();
  KT_CHECK_EQ(func_00556048("x", 0, 0), 0);
  KT_CHECK_EQ(mw::messages().size(), reports + 1);
  // Handles that are not entries are refused; status answers 3 for them.
  for (GuestAddress bad : {0u, kCvfsFileTable + 3, 0x100000u, 0xFFFFFFF0u}) {
    KT_CHECK_EQ(func_00556668(bad), 3);
    KT_CHECK_EQ(func_00556410(bad), 0);
    KT_CHECK_EQ(func_00556478(bad, 1, 0), 0);
  }
  KT_CHECK_EQ(func_00556048(nullptr, 0, 0), 0);
  KT_CHECK_EQ(func_00556048("CDROM:", 0, 0), 0);
}

TEST(MiddlewareFs, DevicesResolveOpenAndRefuse) { KT_IN_FRESH_PROCESS(open_scenario()); }

// The user's error function reads a guest text: a report's text on a host stack near the guest
// block, to which the slow conversion's wrap gives a guest address, reaches it as a kept guest copy.
void near_stack_report_scenario() {
  build_tables();
  CHILD_CHECK(run_on_a_stack_near_the_guest_block([] {
    char text[] = "a device's own report";
    func_00555918(text);
  }));
  KT_CHECK_EQ(mw::messages().size(), 1);
  KT_CHECK_STR(mw::messages()[0], "a device's own report");
}

TEST(MiddlewareFs, AReportFromAHostStackNearTheGuestBlockReachesTheUserAsAGuestCopy) {
  KT_IN_FRESH_PROCESS(near_stack_report_scenario());
}

int sServed = 0;
void serve() { ++sServed; }

void server_scenario() {
  build_tables();
  put_fn(kTestTable, kCvfsServer, reinterpret_cast<const void*>(&serve), "v");
  func_00555b10("A", fn_of(test_table), 0);
  func_00555b10("B", fn_of(full_table), 0);  // no server function
  func_00555b10("C", fn_of(test_table), 0);
  cvFsExecServer();
  KT_CHECK_EQ(sServed, 2);
}

TEST(MiddlewareFs, TheServerPassRunsEveryDevicesServer) { KT_IN_FRESH_PROCESS(server_scenario()); }

}  // namespace
