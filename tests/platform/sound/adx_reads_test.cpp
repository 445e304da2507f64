// The ADX stream controller and the file-read layer with the file-system server pass, over a
// test device of the file-system layer whose reads the test holds, fails or completes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host_memory_near_guest.h"
#include "mw_fixture.h"
#include "platform/sound/adxf.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/sj.h"
#include "platform/sound/svm.h"

namespace {

constexpr GuestAddress kTable = 0x940000, kNames = 0x941000, kBuf = 0x900000, kRing = 0x980000;

struct Device {
  std::map<std::string, int32_t> sectors = {{"A", 3}, {"TEN", 10}, {"H", 100}};
  std::vector<int32_t> reads;
  std::vector<int32_t> server_guards;  // the pass guard each time the device server runs
  std::vector<int32_t> nested;         // what a pass entered from inside a pass gave
  int32_t position = 0, size = 0, status = 1;
  bool hold = false;
  int fail = 0;
} dev;

uint32_t dev_open(const char* name, int32_t, int32_t) {
  auto it = dev.sectors.find(name);
  if (it == dev.sectors.end()) return 0;
  dev.size = it->second;
  dev.position = 0;
  return 1;
}
void dev_close(uint32_t) {}
int32_t dev_seek(uint32_t, int32_t offset, int32_t origin) {
  dev.position = origin == 2 ? dev.size + offset : offset;
  return dev.position;
}
int32_t dev_tell(uint32_t) { return dev.position; }
int32_t dev_read(uint32_t, int32_t sectors, uint32_t buffer) {
  dev.reads.push_back(sectors);
  if (dev.fail > 0) {
    --dev.fail;
    dev.status = 3;
    return sectors;
  }
  for (int32_t s = 0; s < sectors; ++s) memset(qz_g2h(buffer + s * 2048), (dev.position + s) & 0xFF, 2048);
  dev.position += sectors;
  dev.status = 1;
  return sectors;
}
int32_t dev_status(uint32_t) { return dev.hold ? 2 : dev.status; }
int32_t dev_size(const char* name) {
  auto it = dev.sectors.find(name);
  return it == dev.sectors.end() ? -1 : it->second * 2048;
}
void dev_server() {
  dev.server_guards.push_back(static_cast<int32_t>(qz_guest_read32(kAdxfPassGuard)));
  dev.nested.push_back(func_0053e0b8());
}
uint32_t table() { return kTable; }

void put_fn(uint32_t slot, const void* fn, const char* sig) { qz_guest_write32(kTable + slot, qz_fn_h2g_sig(fn, sig)); }

GuestAddress name(const char* text) {
  static GuestAddress next = kNames;
  const GuestAddress at = next;
  strcpy(static_cast<char*>(qz_g2h(at)), text);
  next += 64;
  return at;
}

void setup() {
  setenv("JQ_NATIVE_ADX", "stm", 1);
  setenv("JQ_NATIVE_ADX_LOG", "1", 1);
  mw::plant_ring_table();
  put_fn(kCvfsOpen, reinterpret_cast<const void*>(&dev_open), "ipii");
  put_fn(kCvfsClose, reinterpret_cast<const void*>(&dev_close), "vi");
  put_fn(kCvfsSeek, reinterpret_cast<const void*>(&dev_seek), "iiii");
  put_fn(kCvfsTell, reinterpret_cast<const void*>(&dev_tell), "ii");
  put_fn(kCvfsRead, reinterpret_cast<const void*>(&dev_read), "iiii");
  put_fn(kCvfsStatus, reinterpret_cast<const void*>(&dev_status), "ii");
  put_fn(kCvfsFileSize, reinterpret_cast<const void*>(&dev_size), "ip");
  func_00555b10("TST", qz_fn_h2g_sig(reinterpret_cast<const void*>(&table), "i"), 0);
  // The pools as the console's data gives them: 20 small records, then 20 large ones.
  qz_guest_write32(kStmSmallStart, 0);
  qz_guest_write32(kStmSmallCount, 20);
  qz_guest_write32(kStmLargeStart, 20);
  qz_guest_write32(kStmLargeCount, 20);
  qz_guest_write32(kStmRetryLimit, 0xFFFFFFFFu);
  qz_guest_ptr<SvmCallback>(kSvmErrorCallback)->function = mw::text_recorder();
  func_00545c78();
  func_0053b080();
}

// A controller over a ring of `sectors` sectors, bound to `file`, started.
GuestAddress controller(const char* file, int32_t first, int32_t sectors, int32_t ring_sectors = 8) {
  const GuestAddress joint = func_005623e0(kRing, ring_sectors * 2048, 0);
  const GuestAddress stm = ADXSTM_Create(joint, 256);
  CHILD_CHECK(stm != 0);
  ADXSTM_BindFileNw(stm, name(file), 0, first, sectors);
  ADXSTM_Start(stm);
  return stm;
}
AdxStm& stm_of(GuestAddress at) { return *qz_guest_ptr<AdxStm>(at); }

void two_plus_one() {
  setup();
  const std::string err = output_of(2, [] {
    const GuestAddress stm = controller("TST:A", 0, 3);
    func_00547008(stm, 2);
    for (int i = 0; i < 5; ++i) func_00546db8();
    CHILD_CHECK((dev.reads == std::vector<int32_t>{2, 1}));
    KT_CHECK_EQ(ADXSTM_GetStat(stm), kStmEnded);
    KT_CHECK_EQ(func_00546410(stm), 3);
    KT_CHECK_EQ(func_00562630(stm_of(stm).joint, 1), 3 * 2048);
    KT_CHECK_EQ(*static_cast<uint8_t*>(qz_g2h(kRing + 2 * 2048 + 5)), 2);
  });
  CHILD_CHECK(err.find("jqnat: path ADXSTM: end of the range first used") != std::string::npos);
}
TEST(StreamController, ThreeSectorsAtTwoPerRequestAreReadAsTwoAndOne) { KT_IN_FRESH_PROCESS(two_plus_one()); }

void range_past_the_file() {
  setup();
  const GuestAddress stm = controller("TST:TEN", 12, 4);
  func_00546db8();
  KT_CHECK_EQ(stm_of(stm).first_sector, 10);
  KT_CHECK_EQ(func_005470a8(stm), 0);
  KT_CHECK_EQ(ADXSTM_GetStat(stm), kStmEnded);
  CHILD_CHECK(dev.reads.empty());
}
TEST(StreamController, ARangeBeyondTheFileIsPulledBackAndEndsAtOnce) { KT_IN_FRESH_PROCESS(range_past_the_file()); }

void retries() {
  setup();
  qz_guest_write32(kStmRetryLimit, 0);
  dev.fail = 5;
  const GuestAddress stm = controller("TST:H", 0, 10);
  func_00546db8();  // opens and asks the first read
  func_00546db8();  // the first error is counted
  KT_CHECK_EQ(stm_of(stm).failures, 1);
  KT_CHECK_EQ(ADXSTM_GetStat(stm), kStmReading);
  func_00546db8();  // the second puts the stream in error
  KT_CHECK_EQ(ADXSTM_GetStat(stm), kStmError);
  // The failed chunks went back: the ring is whole and empty.
  KT_CHECK_EQ(func_00562630(stm_of(stm).joint, 0), 8 * 2048);
}
TEST(StreamController, WithRetryLimitZeroTheSecondDeviceErrorSetsTheError) { KT_IN_FRESH_PROCESS(retries()); }

void stop_during_read() {
  setup();
  const GuestAddress stm = controller("TST:H", 0, 10);
  dev.hold = true;
  func_00546db8();
  func_005465a0(stm);
  func_00546db8();
  KT_CHECK_EQ(ADXSTM_GetStat(stm), kStmReading);
  dev.hold = false;
  func_00546db8();  // the read completes; no new read starts
  KT_CHECK_EQ(ADXSTM_GetStat(stm), kStmReading);
  KT_CHECK_EQ(dev.reads.size(), 1);
  func_00546db8();  // the seek request is marked and the stream stops
  KT_CHECK_EQ(ADXSTM_GetStat(stm), kStmStopped);
  KT_CHECK_EQ(dev.reads.size(), 1);
}
TEST(StreamController, AStopDuringAReadWaitsForTheRead) { KT_IN_FRESH_PROCESS(stop_during_read()); }

std::vector<std::pair<uint32_t, int32_t>> sEos;
void on_eos(uint32_t object, int32_t sector) { sEos.push_back({object, sector}); }

void eos_once() {
  setup();
  const GuestAddress stm = controller("TST:H", 0, 10);
  func_00547008(stm, 1);
  ADXSTM_SetEos(stm, 2);
  ADXSTM_EntryEosFunc(stm, qz_fn_h2g_sig(reinterpret_cast<const void*>(&on_eos), "vii"), 77);
  for (int i = 0; i < 10; ++i) func_00546db8();
  KT_CHECK_EQ(sEos.size(), 1);
  KT_CHECK_EQ(sEos[0].first, 77);
  KT_CHECK_EQ(sEos[0].second, 2);
}
TEST(StreamController, TheEndOfStreamCallbackFiresOnce) { KT_IN_FRESH_PROCESS(eos_once()); }

// A range given in bytes covers the sectors that hold them: 3,000 bytes are two sectors, and the
// end of the stream is at the range's end.
void byte_range() {
  setup();
  const GuestAddress at = func_00545e20(0, 0, 3000, 0);
  CHILD_CHECK(at != 0);
  KT_CHECK_EQ(stm_of(at).range_bytes, 3000);
  KT_CHECK_EQ(stm_of(at).range_sectors, 2);
  KT_CHECK_EQ(stm_of(at).eos_sector, 2);
}
TEST(StreamController, ARangeOfBytesIsRoundedUpToWholeSectors) { KT_IN_FRESH_PROCESS(byte_range()); }

void pool_bounds() {
  setup();
  // Bounds from the console's data that lie outside the 40 records are kept inside them.
  qz_guest_write32(kStmLargeStart, 38);
  qz_guest_write32(kStmLargeCount, 1000);
  CHILD_CHECK(ADXSTM_Create(0, 256) == kStmRecords + 38 * sizeof(AdxStm));
  CHILD_CHECK(ADXSTM_Create(0, 256) == kStmRecords + 39 * sizeof(AdxStm));
  KT_CHECK_EQ(ADXSTM_Create(0, 256), 0);
  qz_guest_write32(kStmSmallStart, 0xFFFFFFF0u);
  qz_guest_write32(kStmSmallCount, 3);
  CHILD_CHECK(ADXSTM_Create(0, 10) == kStmRecords);
}
TEST(StreamController, PoolBoundsOutsideTheRecordsAreClamped) { KT_IN_FRESH_PROCESS(pool_bounds()); }

// ---- File reads ----

void pass_until_not_reading(GuestAddress h) {
  for (int i = 0; i < 200 && qz_guest_ptr<AdxfFile>(h)->status == 2; ++i) func_0053e0b8();
}

void read_to_the_end() {
  setup();
  const std::string err = output_of(2, [] {
    const GuestAddress h = func_0053c958(name("TST:H"), 0);
    CHILD_CHECK(h == kAdxfHandles);
    AdxfFile& f = *qz_guest_ptr<AdxfFile>(h);
    KT_CHECK_EQ(f.size_sectors, 100);
    KT_CHECK_EQ(func_0053da18(h), 100 * 2048);
    KT_CHECK_EQ(func_0053d3d8(h, 95, kBuf), 95);
    pass_until_not_reading(h);
    KT_CHECK_EQ(f.position, 95);
    dev.reads.clear();
    KT_CHECK_EQ(func_0053d3d8(h, 10, kBuf), 5);
    pass_until_not_reading(h);
    KT_CHECK_EQ(f.status, 3);
    KT_CHECK_EQ(f.position, 100);
    KT_CHECK_EQ(f.joint, 0);
    CHILD_CHECK((dev.reads == std::vector<int32_t>{5}));
    KT_CHECK_EQ(*static_cast<uint8_t*>(qz_g2h(kBuf + 4 * 2048)), 99);
    KT_CHECK_EQ(func_0053d3d8(h, 10, kBuf), 0);
    KT_CHECK_EQ(f.status, 3);
    KT_CHECK_EQ(ADXF_Stop(h), 100);
    KT_CHECK_EQ(f.status, 1);
    ADXF_Close(h);
    KT_CHECK_EQ(f.in_use, 0);
  });
  CHILD_CHECK(err.find("jqnat: path ADXF: read at the end of the file first used") != std::string::npos);
}
TEST(FileReads, TenSectorsAtNinetyFiveOfAHundredAskForFiveThenTheEnd) { KT_IN_FRESH_PROCESS(read_to_the_end()); }

void argument_errors() {
  setup();
  const GuestAddress h = func_0053c958(name("TST:H"), 0);
  struct Case {
    GuestAddress handle;
    int32_t sectors;
    GuestAddress buffer;
    int32_t result;
    const char* text;
  } cases[] = {
      {h, 1, kBuf + 0x20, -3, "E0120401:'buf' isn't 64byte alignment.(adxf_ReadNw)"},
      {0, 1, kBuf, -3, "E9040811:'adxf' is NULL.(adxf_ReadSj32)"},
      {h, -1, kBuf, -3, "E9040812:'nsct'is negative.(adxf_ReadSj32)"},
      {h, 1, 0, -3, "E9040813:'sj'is NULL.(adxf_ReadSj32)"},
      // More sectors than guest memory holds (their bytes overflow 32 bits).
      {h, 0x200000, kBuf, -3, nullptr},
  };
  for (const Case& c : cases) {
    mw::messages().clear();
    KT_CHECK_EQ(func_0053d3d8(c.handle, c.sectors, c.buffer), c.result);
    KT_CHECK_EQ(mw::messages().size(), 1);
    if (c.text) KT_CHECK_STR(mw::messages()[0], c.text);
  }
  CHILD_CHECK(dev.reads.empty());
  // A second read while one runs gives 0 and changes nothing.
  dev.hold = true;
  KT_CHECK_EQ(func_0053d3d8(h, 4, kBuf), 4);
  func_0053e0b8();
  const AdxfFile before = *qz_guest_ptr<AdxfFile>(h);
  KT_CHECK_EQ(func_0053d3d8(h, 2, kBuf + 0x10000), 0);
  CHILD_CHECK(memcmp(&before, qz_guest_ptr<AdxfFile>(h), sizeof before) == 0);
  KT_CHECK_EQ(dev.reads.size(), 1);
}
TEST(FileReads, ArgumentErrorsAndABusyHandle) { KT_IN_FRESH_PROCESS(argument_errors()); }

// The native read entry takes a host buffer pointer: one whose distance from the guest block the
// slow conversion's wrap makes guest RAM is refused as no guest buffer, and the guest memory it
// wraps to is left as it was.
void host_buffer_near_the_block() {
  setup();
  const GuestAddress h = func_0053c958(name("TST:H"), 0);
  CHILD_CHECK(h != 0);
  AdxfFile* f = qz_guest_ptr<AdxfFile>(h);
  HostMemoryWrappingTo host(kBuf, 2 * 2048);
  CHILD_CHECK(host.get() != nullptr);
  memset(qz_g2h(kBuf), 0xEE, 2 * 2048);
  KT_CHECK_EQ(func_0053d380(f, 2, host.get()), 0);
  KT_CHECK_EQ(mw::messages().size(), 1);
  KT_CHECK_STR(mw::messages()[0], "E9040813:'sj'is NULL.(adxf_ReadSj32)");
  func_0053e0b8();
  CHILD_CHECK(dev.reads.empty());
  KT_CHECK_EQ(f->status, 1);
  KT_CHECK_EQ(*qz_guest_ptr<uint8_t>(kBuf), 0xEE);
  KT_CHECK_EQ(host.get()[0], 0);
  // A guest buffer reads as before.
  KT_CHECK_EQ(func_0053d380(f, 2, qz_g2h(kBuf)), 2);
  pass_until_not_reading(h);
  KT_CHECK_EQ(*qz_guest_ptr<uint8_t>(kBuf + 2048), 1);
  KT_CHECK_EQ(func_0053cdd0(f), 0);
  KT_CHECK_EQ(f->in_use, 0);
}
TEST(FileReads, AHostBufferNearTheGuestBlockIsRefusedAsNoGuestBuffer) {
  KT_IN_FRESH_PROCESS(host_buffer_near_the_block());
}

void missing_file() {
  setup();
  KT_CHECK_EQ(func_0053c958(name("TST:NONE"), 0), 0);
  for (int i = 0; i < kAdxfHandleCount; ++i) KT_CHECK_EQ(qz_guest_ptr<AdxfFile>(kAdxfHandles)[i].in_use, 0);
  for (int i = 0; i < kStmCount; ++i) KT_CHECK_EQ(qz_guest_ptr<AdxStm>(kStmRecords)[i].in_use, 0);
}
TEST(FileReads, AFileThatCannotBeOpenedLeavesNothingAllocated) { KT_IN_FRESH_PROCESS(missing_file()); }

void pass_order() {
  setup();
  put_fn(kCvfsServer, reinterpret_cast<const void*>(&dev_server), "v");
  *static_cast<uint8_t*>(qz_g2h(kAdxfPendingRequest)) = 1;
  const std::string err = output_of(2, [] {
    KT_CHECK_EQ(func_0053e0b8(), 1);
    KT_CHECK_EQ(func_0053e0b8(), 1);
  });
  // The device servers run as steps 3 and 7 of each pass; a pass entered from one returns 0.
  CHILD_CHECK((dev.server_guards == std::vector<int32_t>{3, 7, 3, 7}));
  CHILD_CHECK((dev.nested == std::vector<int32_t>{0, 0, 0, 0}));
  KT_CHECK_EQ(qz_guest_read32(kAdxfPassGuard), 0);
  // The pending request's stage is middleware code this program does not carry: said once.
  size_t at = err.find("stage 1 is not supported");
  CHILD_CHECK(at != std::string::npos && err.find("stage 1 is not supported", at + 1) == std::string::npos);
  KT_CHECK_EQ(qz_guest_read32(kAdxfPendingGuard), 0);
}
TEST(FileReads, TheServerPassRunsItsStepsInOrderAndDoesNotNest) { KT_IN_FRESH_PROCESS(pass_order()); }

}  // namespace
