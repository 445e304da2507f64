// Partition loading: AFS headers read into information records one buffer per frame, the member
// tables of both widths, member windows, and the refusal of archives that do not fit their file
// or their record.
#include "platform/disc/partition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "middleware_test_disc.h"
#include "platform/runtime/kernel.h"

namespace {

using mw_test::bytes_at;
using mw_test::Mounted;

// Guest memory of the cases: information records and a 64-byte aligned header buffer.
constexpr GuestAddress kRec = 0x880000, kRec2 = 0x888000, kBuf = 0x8A0000;

AdxfPartitionInfo* rec(GuestAddress at = kRec) { return qz_guest_ptr<AdxfPartitionInfo>(at); }
void* buf(GuestAddress at = kBuf) { return qz_g2h(at); }

uint32_t entry(const AdxfPartitionInfo* r, uint32_t i) {
  const auto* b = reinterpret_cast<const uint8_t*>(r);
  if (r->table_type == 1) {
    uint32_t v;
    memcpy(&v, b + kAdxfTable32 + 4 * i, 4);
    return v;
  }
  uint16_t v;
  memcpy(&v, b + kAdxfTable16 + 2 * i, 2);
  return v;
}

int32_t load_state() { return static_cast<int32_t>(qz_guest_read32(kAdxfLoadState)); }

// Polls once per frame until the load leaves state 2; the final status. `frames` counts the
// frame boundaries it took.
int32_t finish(int32_t ptid, int* frames = nullptr) {
  int n = 0;
  int32_t s;
  while ((s = qzpc_adxf_partition_status(ptid)) == kAdxfPtLoading && n < 100) {
    qzpc_wait_frame_boundary();
    ++n;
  }
  if (frames) *frames = n;
  return s;
}

#define CHECK_ERROR(text) KT_CHECK_STR(qzpc_adxf_last_error(), text)
#define CHECK_ERROR_HAS(text) CHILD_CHECK(strstr(qzpc_adxf_last_error(), text) != nullptr)

// The loading window is gone and nothing of a load is left over.
void check_window_closed() {
  KT_CHECK_EQ(qz_guest_read32(kAdxfLoadWindow), 0);
  KT_CHECK_EQ(qz_guest_read32(kAdxfEntriesTaken), 0);
  KT_CHECK_EQ(qz_guest_read32(kAdxfLoadBufferSectors), 0);
}

void load_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\SOUND\\", 0);
  const AfsBuilder voice = mw_test::voice_archive();
  // The game's entry: the shared buffer, inside the middleware's lock (a trap in this build).
  KT_CHECK_EQ(qzpc_adxf_load_partition_locked(3, "VOL:VOICE.AFS", nullptr, rec()), 0);
  KT_CHECK_EQ(load_state(), kAdxfPtLoading);
  KT_CHECK_EQ(qz_guest_read32(kAdxfLoadId), 3);
  KT_CHECK_EQ(qz_guest_read32(kAdxfPartitionTable + 12), kRec);
  for (int i = 0; i < 3; ++i) KT_CHECK_EQ(qzpc_adxf_partition_status_entry(3), kAdxfPtLoading);
  KT_CHECK_EQ(rec()->file_count, 0);  // nothing parsed before the frame boundary
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(qzpc_adxf_partition_status(3), kAdxfPtLoaded);
  check_window_closed();

  const AdxfPartitionInfo* r = rec();
  KT_CHECK_EQ(r->file_count, 3);
  KT_CHECK_EQ(r->file_count16, 3);
  KT_CHECK_EQ(r->needed, 288);  // (3 × 2 + 284) rounded down to a multiple of 4
  KT_CHECK_EQ(r->table_type, 0);
  KT_CHECK_STR(r->name, "VOL:VOICE.AFS");
  KT_CHECK_EQ(r->first_sector, 0);
  const uint32_t sectors[] = {1, 3, 1};
  for (uint32_t i = 0; i < 3; ++i) KT_CHECK_EQ(entry(r, i), sectors[i]);
  KT_CHECK_STR(qzpc_adxf_partition_name(3), "VOL:VOICE.AFS");
  CHILD_CHECK(qzpc_adxf_partition_name(4) == nullptr && qzpc_adxf_partition_name(256) == nullptr);

  // Member places: the first member at the header's first offset, the others after it.
  for (int32_t i = 0; i < 3; ++i) {
    // Guest callers pass 4-byte slots: exactly those words are written.
    GuestAddress* out = qz_guest_ptr<GuestAddress>(0x8F0000);
    out[0] = out[1] = out[2] = 0xAAAAAAAAu;
    int32_t first = 0, count = 0;
    KT_CHECK_EQ(qzpc_adxf_partition_file_info(3, i, &out[0], &out[1], &first, &count), 0);
    KT_CHECK_EQ(first, voice.offset(i) / 2048);
    KT_CHECK_EQ(count, sectors[i]);
    CHILD_CHECK(out[0] == qz_h2g(r->name) && out[1] == 0 && out[2] == 0xAAAAAAAAu);
  }
  // Members open as windows over their sectors.
  AdxfHandle* w = qzpc_adxf_open_partition_file(3, 1);
  CHILD_CHECK(w);
  KT_CHECK_EQ(w->window_start, voice.offset(1));
  KT_CHECK_EQ(w->window_size, 3 * 2048);
  const auto* last = qz_guest_ptr<AdxfHistoryEntry>(kAdxfHistory) + (qz_guest_read32(kAdxfHistoryCursor) - 1) % 16;
  CHILD_CHECK(last->kind == kAdxfHistoryMemberOpen && last->phase == 1 && last->arg[0] == 3 && last->arg[1] == 1);
  static uint8_t data[3 * 2048];
  KT_CHECK_EQ(qzpc_adxf_read(w, 3, data), 3);
  CHILD_CHECK(bytes_at(data, 5000) == test_pattern(5000, 2));
  qzpc_rofs_close(w);

  // A finished load keeps answering its state; other ids are refused.
  KT_CHECK_EQ(qzpc_adxf_partition_status(3), kAdxfPtLoaded);
  KT_CHECK_EQ(qzpc_adxf_partition_status(4), -3);
  CHECK_ERROR("E0041303:illigal parameter 'ptid'.(adxf_GetPtStat)");

  struct Bad {
    int32_t ptid, flid;
    const char* error;
  } bad[] = {{256, 0, "E9040828:'ptid' is range outside."}, {-1, 0, "E9040828:'ptid' is range outside."},
             {5, 0, "E9040828:'ptid' is range outside."},   {3, 3, "E9040828:'flid' is range outside."},
             {3, -1, "E9040828:'flid' is range outside."}};
  for (const Bad& b : bad) {
    GuestAddress name = 0, image = 1;
    int32_t first = 0, count = 0;
    KT_CHECK_EQ(qzpc_adxf_partition_file_info(b.ptid, b.flid, &name, &image, &first, &count), -3);
    CHECK_ERROR(b.error);
    CHILD_CHECK(image == 0 && first == -1 && count == -1);
    CHILD_CHECK(!qzpc_adxf_open_partition_file(b.ptid, b.flid));
  }
}

TEST(PartitionLoad, TheHeaderIsParsedAtTheFirstPollAfterTheFrameBoundary) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(load_scenario());
}

void placement_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\SOUND\\", 0);
  const AfsBuilder voice = mw_test::voice_archive();
  // A partition two sectors into its file: member 0 begins at that sector plus the first offset.
  KT_CHECK_EQ(qzpc_adxf_load_partition(4, -1, -1, "VOL:SHIFTED.BIN", nullptr, 2, kAdxfWholeFile, rec(), buf(),
                                       2048, 0),
              0);
  KT_CHECK_EQ(finish(4), kAdxfPtLoaded);
  int32_t first = 0, count = 0;
  KT_CHECK_EQ(qzpc_adxf_partition_file_info(4, 0, nullptr, nullptr, &first, &count), 0);
  KT_CHECK_EQ(first, 2 + voice.offset(0) / 2048);
  AdxfHandle* w = qzpc_adxf_open_partition_file(4, 0);
  static uint8_t data[2048];
  KT_CHECK_EQ(qzpc_adxf_read(w, 1, data), 1);
  CHILD_CHECK(bytes_at(data, 100) == test_pattern(100, 1));
  qzpc_rofs_close(w);

  // A 32-bit table: sizes from byte 284, the base sector as a word at 280.
  KT_CHECK_EQ(qzpc_adxf_load_partition(5, -1, -1, "VOL:VOICE.AFS", nullptr, 0, kAdxfWholeFile, rec(kRec2), buf(),
                                       2048, 1),
              0);
  KT_CHECK_EQ(finish(5), kAdxfPtLoaded);
  const AdxfPartitionInfo* r = rec(kRec2);
  KT_CHECK_EQ(r->needed, 3 * 4 + 288);
  KT_CHECK_EQ(qz_guest_read32(kRec2 + 280), 1);
  KT_CHECK_EQ(entry(r, 1), 3);
  KT_CHECK_EQ(qzpc_adxf_partition_file_info(5, 2, nullptr, nullptr, &first, &count), 0);
  KT_CHECK_EQ(first, voice.offset(2) / 2048);

  // A partition that is a member of another one, loaded without a name.
  KT_CHECK_EQ(qzpc_adxf_load_partition_tmp(1, "VOL:NESTED.AFS", nullptr, rec()), 0);
  KT_CHECK_EQ(finish(1), kAdxfPtLoaded);
  int32_t outer_first = 0;
  KT_CHECK_EQ(qzpc_adxf_partition_file_info(1, 1, nullptr, nullptr, &outer_first, &count), 0);
  KT_CHECK_EQ(qzpc_adxf_load_partition(2, 1, 1, nullptr, nullptr, 0, 0, rec(kRec2), buf(), 2048, 0), 0);
  KT_CHECK_STR(rec(kRec2)->name, "VOL:NESTED.AFS");
  KT_CHECK_EQ(rec(kRec2)->first_sector, outer_first);
  KT_CHECK_EQ(finish(2), kAdxfPtLoaded);
  KT_CHECK_EQ(qzpc_adxf_partition_file_info(2, 1, nullptr, nullptr, &first, &count), 0);
  KT_CHECK_EQ(first, outer_first + voice.offset(1) / 2048);
  w = qzpc_adxf_open_partition_file(2, 1);
  static uint8_t member[3 * 2048];
  KT_CHECK_EQ(qzpc_adxf_read(w, 3, member), 3);
  CHILD_CHECK(bytes_at(member, 5000) == test_pattern(5000, 2));
  qzpc_rofs_close(w);
}

TEST(PartitionLoad, MembersLieAtThePartitionsFirstSectorPlusTheHeadersOffsets) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(placement_scenario());
}

void buffers_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\SOUND\\", 0);
  const AfsBuilder a300 = mw_test::archive_300();
  // 300 pairs do not fit one sector: the 256th pair's size is word 1 of the second buffer.
  KT_CHECK_EQ(qzpc_adxf_load_partition_ex(3, "VOL:A300.AFS", nullptr, rec(), buf(), 2048), 0);
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(qzpc_adxf_partition_status(3), kAdxfPtLoading);
  KT_CHECK_EQ(qz_guest_read32(kAdxfEntriesTaken), 255);
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(qzpc_adxf_partition_status(3), kAdxfPtLoaded);
  for (uint32_t i = 0; i < 300; ++i) KT_CHECK_EQ(entry(rec(), i), i % 3 + 1);
  int32_t first = 0, count = 0;
  KT_CHECK_EQ(qzpc_adxf_partition_file_info(3, 299, nullptr, nullptr, &first, &count), 0);
  KT_CHECK_EQ(first, a300.offset(299) / 2048);

  // With four sectors of buffer the same header takes one frame.
  int frames = 0;
  KT_CHECK_EQ(qzpc_adxf_load_partition_ex(4, "VOL:A300.AFS", nullptr, rec(kRec2), buf(), 4 * 2048), 0);
  KT_CHECK_EQ(finish(4, &frames), kAdxfPtLoaded);
  KT_CHECK_EQ(frames, 1);
  KT_CHECK_EQ(entry(rec(kRec2), 255), 255 % 3 + 1);

  // 4,096 files are accepted (17 header sectors, one per frame); 4,097 are refused.
  KT_CHECK_EQ(qzpc_adxf_load_partition_tmp(5, "VOL:F4096.AFS", nullptr, rec()), 0);
  KT_CHECK_EQ(finish(5, &frames), kAdxfPtLoaded);
  KT_CHECK_EQ(frames, 17);
  KT_CHECK_EQ(rec()->file_count, 4096);
  KT_CHECK_EQ(rec()->needed, (4096 * 2 + 284) & ~3u);
  KT_CHECK_EQ(qzpc_adxf_load_partition_tmp(6, "VOL:F4097.AFS", nullptr, rec()), 0);
  KT_CHECK_EQ(finish(6), kAdxfPtError);
  CHECK_ERROR("E0040702:Illigal number of file.(adxf_GetPtStat)");
  KT_CHECK_EQ(rec()->file_count, 0);
  check_window_closed();
}

TEST(PartitionLoad, LongHeadersTakeOneBufferPerFrameUpTo4096Files) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(buffers_scenario());
}

void large_member_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\", 0);
  // Sparse host files of the developer folder: one member of the given size after the header.
  auto archive = [&](const char* rel, uint32_t size) {
    AfsBuilder b;
    b.member("x").claimed_size(0, size);
    const std::string path = m.host_file(rel, b.build());
    CHILD_CHECK(truncate(path.c_str(), static_cast<off_t>(b.offset(0)) + size) == 0);
  };
  archive("DATA/BIG16.AFS", 65535u * 2048);
  archive("DATA/BIG17.AFS", 65535u * 2048 + 1);
  struct Case {
    const char* name;
    int32_t type, status;
    uint32_t sectors;
    int64_t window;  // of the member
  } cases[] = {
      {"VOL:BIG16.AFS", 0, kAdxfPtLoaded, 65535, 65535ll * 2048},
      {"VOL:BIG17.AFS", 0, kAdxfPtError, 0, 0},
      {"VOL:BIG17.AFS", 1, kAdxfPtLoaded, 65536, 65535ll * 2048 + 1},  // a 32-bit table holds it
  };
  for (const Case& c : cases) {
    KT_CHECK_EQ(qzpc_adxf_load_partition(3, -1, -1, c.name, nullptr, 0, kAdxfWholeFile, rec(), buf(), 2048, c.type), 0);
    KT_CHECK_EQ(finish(3), c.status);
    check_window_closed();
    if (c.status == kAdxfPtError) {
      CHECK_ERROR("E2122501:AFS file has 128MB or more of inside file.(adxf_GetPtStat)");
      continue;
    }
    KT_CHECK_EQ(entry(rec(), 0), c.sectors);
    AdxfHandle* w = qzpc_adxf_open_partition_file(3, 0);
    CHILD_CHECK(w);
    KT_CHECK_EQ(w->window_size, c.window);
    qzpc_rofs_close(w);
  }
}

TEST(PartitionLoad, A16BitTableHoldsMembersBelow128MB) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(large_member_scenario());
}

void parallel_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\SOUND\\", 0);
  KT_CHECK_EQ(qzpc_adxf_load_partition_tmp(3, "VOL:VOICE.AFS", nullptr, rec()), 0);
  KT_CHECK_EQ(qzpc_adxf_load_partition_tmp(4, "VOL:A300.AFS", nullptr, rec(kRec2)), -1);
  CHECK_ERROR("E20040917 : It is impossible to load AFS files in parallel.");
  KT_CHECK_EQ(qz_guest_read32(kAdxfLoadId), 3);
  KT_CHECK_EQ(qz_guest_read32(kAdxfPartitionTable + 16), 0);
  KT_CHECK_EQ(finish(3), kAdxfPtLoaded);
  KT_CHECK_EQ(rec()->file_count, 3);
}

TEST(PartitionLoad, ASecondLoadWhileOneIsLoadingIsRefusedAndTheFirstGoesOn) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(parallel_scenario());
}

void stop_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\SOUND\\", 0);
  const AfsBuilder voice = mw_test::voice_archive();
  const int32_t before = load_state();
  KT_CHECK_EQ(ADXF_StopPtLd(), 0);  // no load: nothing changes
  KT_CHECK_EQ(load_state(), before);
  KT_CHECK_EQ(qzpc_adxf_load_partition_locked(3, "VOL:VOICE.AFS", nullptr, rec()), 0);
  KT_CHECK_EQ(load_state(), kAdxfPtLoading);
  CHILD_CHECK(qz_guest_read32(kAdxfLoadWindow) != 0);
  KT_CHECK_EQ(ADXF_StopPtLd(), 0);
  check_window_closed();
  KT_CHECK_EQ(load_state(), kAdxfPtIdle);
  KT_CHECK_EQ(static_cast<int32_t>(qz_guest_read32(kAdxfLoadId)), -1);
  // The next load is not refused as a parallel one and finishes.
  KT_CHECK_EQ(qzpc_adxf_load_partition_locked(3, "VOL:VOICE.AFS", nullptr, rec()), 0);
  KT_CHECK_EQ(finish(3), kAdxfPtLoaded);
}
TEST(PartitionLoad, StoppingTheLoadClosesItsWindowAndLetsTheNextOneRun) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(stop_scenario());
}

// ---- Refusals ----

void arguments_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\SOUND\\", 0);
  static uint8_t host_buffer[4096] __attribute__((aligned(64)));
  struct Case {
    int32_t ptid;
    void* info;
    void* buffer;
    int32_t size;
    int32_t result;
    const char* error;
  } cases[] = {
      {3, rec(), nullptr, 2048, -3, "E1110701:'tmpbuf' is null.(load partition)"},
      {3, rec(), buf(), 0, -3, "E1110702:'tbsize' <= 0.(load partition)"},
      {256, rec(), buf(), 2048, -3, "E9040801:partition ID is range outside.(adxf_ChkPrmPt)"},
      {-1, rec(), buf(), 2048, -3, "E9040801:partition ID is range outside.(adxf_ChkPrmPt)"},
      {3, nullptr, buf(), 2048, -3, "E9040802:'ptinfo' is NULL.(adxf_ChkPrmPt)"},
      {3, rec(), buf(), 100, -3, "qzpc: AFS load: the header buffer holds no whole sector"},
      {3, rec(), host_buffer, 2048, -3, "qzpc: AFS load: the header buffer is not in guest memory"},
      {3, qz_g2h(kGuestRamEnd - 200), buf(), 2048, -3,
       "qzpc: AFS load: the partition information record is not in guest memory"},
      {3, rec(), qz_g2h(kBuf + 4), 2048, -3, "E0120401:'buf' isn't 64byte alignment.(adxf_ReadNw)"},
  };
  for (const Case& c : cases) {
    KT_CHECK_EQ(qzpc_adxf_load_partition(c.ptid, -1, -1, "VOL:VOICE.AFS", nullptr, 0, kAdxfWholeFile, c.info,
                                         c.buffer, c.size, 0),
                c.result);
    CHECK_ERROR(c.error);
    KT_CHECK_EQ(load_state(), kAdxfPtError);
    check_window_closed();
  }
  KT_CHECK_EQ(qzpc_adxf_load_partition_tmp(3, "VOL:NOPE.AFS", nullptr, rec()), -1);
  CHECK_ERROR("E9040804:can't open file.(load partition)");
  KT_CHECK_EQ(load_state(), kAdxfPtError);
  // A load that never started its window answers -3 to the id -1 it left.
  KT_CHECK_EQ(qzpc_adxf_load_partition(3, -1, -1, "VOL:VOICE.AFS", nullptr, 0, kAdxfWholeFile, rec(), nullptr, 2048, 0),
              -3);
  KT_CHECK_EQ(qzpc_adxf_partition_status(-1), kAdxfPtNoWindow);
  CHECK_ERROR("E9040832:'adxf' is NULL.(adxf_GetStat)");
  KT_CHECK_EQ(load_state(), kAdxfPtNoWindow);

  // Checked reads.
  static uint8_t data[2048] __attribute__((aligned(64)));
  AdxfHandle* w = qzpc_rofs_open("VOL:VOICE.AFS", nullptr);
  KT_CHECK_EQ(qzpc_adxf_read_checked(nullptr, 1, data), -3);
  CHECK_ERROR("E9040811:'adxf' is NULL.(adxf_ReadSj32)");
  KT_CHECK_EQ(qzpc_adxf_read_checked(w, -1, data), -3);
  CHECK_ERROR("E9040812:'nsct'is negative.(adxf_ReadSj32)");
  KT_CHECK_EQ(qzpc_adxf_read_checked(w, 1, nullptr), -3);
  CHECK_ERROR("E9040813:'sj'is NULL.(adxf_ReadSj32)");
  KT_CHECK_EQ(qzpc_adxf_read_checked(w, 1, data), 1);
  qzpc_rofs_close(w);
}

TEST(PartitionRefusals, BadArgumentsAreReportedAndLeaveStateFour) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(arguments_scenario());
}

void archives_scenario() {
  Mounted m;
  qzpc_cdvd_set_dir("\\SOUND\\", 0);
  // Guard bytes after what a record may hold (its cleared part, or the table of an archive that
  // failed part-way): a refused archive writes none of them.
  auto guard = [](GuestAddress from, size_t n) { memset(qz_g2h(from), 0xAB, n); };
  auto guarded = [](GuestAddress from, size_t n) {
    const auto* p = static_cast<const uint8_t*>(qz_g2h(from));
    for (size_t i = 0; i < n; ++i)
      if (p[i] != 0xAB) return false;
    return true;
  };
  // A record near the end of guest RAM with room for 16 bytes of table, and one just below the
  // header buffer, whose table would run into it.
  const GuestAddress near_end = kGuestRamEnd - kAdxfInfoCleared - 16;
  const GuestAddress below_buffer = kBuf - kAdxfInfoCleared - 16;
  struct Case {
    const char* name;
    GuestAddress record;
    size_t keep, guard;  // bytes of the record that may change; guard bytes after them
    const char* error;
  } cases[] = {
      {"VOL:NOTAFS.BIN", kRec, kAdxfInfoCleared, 4096, "E0040701:Illigal format(not AFS).(adxf_GetPtStat)"},
      {"VOL:TRUNC.AFS", kRec, kAdxfInfoCleared, 4096,
       "qzpc: AFS partition 3: the header of 300 files ends beyond the archive"},
      {"VOL:OVER.AFS", kRec, 288, 4096, "qzpc: AFS partition 3: member 2 (offset 10240, 9000 bytes) ends beyond"},
      {"VOL:A300.AFS", near_end, kAdxfInfoCleared, 16,
       "qzpc: AFS partition 3: a table of 300 files needs a record of 884 bytes"},
      {"VOL:A300.AFS", below_buffer, kAdxfInfoCleared, 16,
       "qzpc: AFS partition 3: a table of 300 files (884 bytes) would overlap"},
  };
  for (const Case& c : cases) {
    guard(c.record + c.keep, c.guard);
    KT_CHECK_EQ(qzpc_adxf_load_partition_ex(3, c.name, nullptr, qz_g2h(c.record), buf(), 2048), 0);
    KT_CHECK_EQ(finish(3), kAdxfPtError);
    CHECK_ERROR_HAS(c.error);
    check_window_closed();
    KT_CHECK_EQ(rec(c.record)->file_count, 0);  // no member of it opens
    CHILD_CHECK(!qzpc_adxf_open_partition_file(3, 0));
    CHILD_CHECK(guarded(c.record + c.keep, c.guard));
    KT_CHECK_EQ(qzpc_adxf_partition_status(3), kAdxfPtError);  // stays failed
  }
  // The same table loads into a record that the buffer does not overlap.
  KT_CHECK_EQ(qzpc_adxf_load_partition_ex(3, "VOL:A300.AFS", nullptr, qz_g2h(below_buffer), buf(kBuf + 4096), 2048),
              0);
  KT_CHECK_EQ(finish(3), kAdxfPtLoaded);
}

TEST(PartitionRefusals, ArchivesThatDoNotFitTheirFileOrTheirRecordFailCleanly) {
  kt_test::ScopedEnv env(mw_test::env());
  // The platform's own refusals are also platform lines on standard error.
  KT_IN_FRESH_PROCESS_MATCHING(archives_scenario(),
                               "qzpc: AFS partition 3: the header of 300 files ends beyond the archive");
}

}  // namespace
