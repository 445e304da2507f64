// File requests: sharing by reference count, the release rules, and (in fresh processes with the
// console kernel running) whole files read from a disc image through the middleware's file calls
// and the pump, with their members found in the file cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/runtime/kernel_test_helpers.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_dbprt.h"
#include "cdvd_fixture.h"
#include "host_memory_near_guest.h"
#include "iso_builder.h"
#include "pak_builder.h"
#include "platform/disc/middleware_fs.h"
#include "platform/guestlib/heap.h"
#include "platform/sound/adxf.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "temp_dir.h"

namespace {

using cdvd_test::CdvdTest;
using cdvd_test::queue;
using Names = std::vector<std::string>;

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// The request size S of an engine block (its raw size less the engine's 20 bytes).
uint32_t engine_block_size(GuestAddress user) {
  const GuestAddress body = qz_guest_read32(user - 4);
  return qz_guest_read32(body - 16) - 20;
}

// ---- Sharing and releases (no disc: the requests never reach the middleware) ----

TEST_F(CdvdTest, RequestsForOnePathInAnyCaseShareOneRecord) {
  HCdvdRequest* a = H_Cdvd_Request("camp/fade_pak.pak", 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(H_Dbprt_LogLine(H_Dbprt_LogCount() - 1), std::string("REQ CDVD camp/fade_pak.pak"));
  HCdvdRequest* b = H_Cdvd_Request("CAMP/Fade_Pak.pak", 1);
  EXPECT_EQ(b, a);
  EXPECT_EQ(H_Dbprt_LogLine(H_Dbprt_LogCount() - 1), std::string("REQ CDVD CAMP/Fade_Pak.pak"));
  EXPECT_EQ(a->references, 2);
  EXPECT_EQ(a->state, kCdvdOpen);
  EXPECT_STREQ(a->name, "VOL:\\CAMP\\FADE_PAK.PAK");
  EXPECT_STREQ(a->open_name, "VOL:FADE_PAK.PAK");
  EXPECT_STREQ(a->directory, "VOL:\\CAMP\\");
  EXPECT_EQ(a->archive, 1u);
  EXPECT_EQ(a->data, 0u);
  EXPECT_EQ(a->handle, 0u);
  EXPECT_EQ(queue(), Names{"VOL:\\CAMP\\FADE_PAK.PAK"});

  EXPECT_EQ(H_Cdvd_Destroy(a), 1);
  EXPECT_EQ(a->references, 1);
  EXPECT_EQ(queue(), Names{"VOL:\\CAMP\\FADE_PAK.PAK"});
}

TEST_F(CdvdTest, ReleasingAnUnopenedRequestRemovesItAtOnce) {
  HCdvdRequest* a = H_Cdvd_Request("a.bin", 0);
  HCdvdRequest* b = H_Cdvd_Request("b.bin", 0);
  HCdvdRequest* c = H_Cdvd_Request("c.bin", 0);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(queue(), (Names{"VOL:\\A.BIN", "VOL:\\B.BIN", "VOL:\\C.BIN"}));
  const uint32_t total = qz_guest_read32(kSgByteTotal);
  EXPECT_EQ(H_Cdvd_Destroy(b), 1);
  EXPECT_EQ(queue(), (Names{"VOL:\\A.BIN", "VOL:\\C.BIN"}));
  EXPECT_EQ(qz_guest_read32(kSgByteTotal), total - (sizeof(HCdvdRequest) + 20));  // the record is freed
  EXPECT_EQ(H_Cdvd_Destroy(c), 1);
  EXPECT_EQ(H_Cdvd_Destroy(a), 1);
  EXPECT_EQ(queue(), Names{});
  // A request made after that is a new record at the head.
  HCdvdRequest* d = H_Cdvd_Request("b.bin", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->references, 1);
  EXPECT_EQ(d->prev, kCdvdListHead);
}

// A done request (its file given by hand): found again at once; its last release waits for the
// next pump, which frees the record, the buffer and the cache entries.
TEST_F(CdvdTest, ReleaseOfADoneRequestTakesEffectAtTheNextPump) {
  HCdvdRequest* r = H_Cdvd_Request("camp/x.bin", 0);
  ASSERT_NE(r, nullptr);
  void* block = kwln::sg_malloc(2048 + 64, kCdvdAllocHint);
  ASSERT_NE(block, nullptr);
  r->buffer = g(block);
  r->data = (r->buffer + 63) & ~63u;
  r->size = r->size2 = 5;
  H_Cdvd_ParseArchive(&r->caller_buffer);
  r->state = kCdvdDone;
  ASSERT_NE(H_Cdvd_CacheFindFile("camp/x.bin", nullptr), nullptr);

  HCdvdRequest* again = H_Cdvd_Request("Camp/X.bin", 0);
  EXPECT_EQ(again, r);
  EXPECT_EQ(H_Cdvd_IsFileLoaded(again), 1);
  EXPECT_EQ(r->references, 2);

  EXPECT_EQ(H_Cdvd_Destroy(r), 1);
  EXPECT_EQ(H_Cdvd_Destroy(r), 1);
  EXPECT_EQ(r->references, 2);
  EXPECT_EQ(r->releases_pending, 2);
  EXPECT_EQ(queue(), Names{"VOL:\\CAMP\\X.BIN"});
  EXPECT_NE(H_Cdvd_CacheFindFile("camp/x.bin", nullptr), nullptr);

  const uint32_t total = qz_guest_read32(kSgByteTotal);
  H_Cdvd_Read();
  EXPECT_EQ(queue(), Names{});
  EXPECT_EQ(H_Cdvd_CacheFindFile("camp/x.bin", nullptr), nullptr);
  EXPECT_EQ(cdvd_test::cache_in_use(), 0);
  EXPECT_EQ(qz_guest_read32(kSgByteTotal), total - (2048 + 64 + 20) - (sizeof(HCdvdRequest) + 20));
}

TEST_F(CdvdTest, ReleaseWhileReadingIsHeldForThePump) {
  HCdvdRequest* r = H_Cdvd_Request("camp/x.bin", 0);
  ASSERT_NE(r, nullptr);
  for (uint32_t state : {kCdvdRead, kCdvdWait}) {
    r->state = state;
    EXPECT_EQ(H_Cdvd_Destroy(r), 1);
    EXPECT_EQ(r->references, 1);
  }
  EXPECT_EQ(r->releases_pending, 2);
  EXPECT_EQ(H_Cdvd_IsFileLoaded(r), 0);
  EXPECT_EQ(queue(), Names{"VOL:\\CAMP\\X.BIN"});
}

void* no_memory(uint32_t, uint32_t, uint32_t) { return nullptr; }

TEST_F(CdvdTest, RequestWithoutARecordOrWithAnOverlongPathIsNull) {
  constexpr GuestAddress kNoMemoryFn = 0x1F7F000;
  qz_fn_register_sig(kNoMemoryFn, reinterpret_cast<const void*>(&no_memory), "piii");
  qz_guest_write32(kSgCallocWord, kNoMemoryFn);
  testing::internal::CaptureStderr();
  EXPECT_EQ(H_Cdvd_Request("camp/x.bin", 0), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("jqpc: cdvd: no memory for the request of camp/x.bin"), std::string::npos) << err;
  H_ChkMem_InstallSgMemoryFunctions();
  EXPECT_EQ(queue(), Names{});

  testing::internal::CaptureStderr();
  EXPECT_EQ(H_Cdvd_Request(std::string(251, 'x').c_str(), 0), nullptr);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("longer than 250 characters"), std::string::npos) << err;
  EXPECT_EQ(queue(), Names{});
  EXPECT_NE(H_Cdvd_Request(std::string(250, 'x').c_str(), 0), nullptr);
}

// ---- From a disc image, with the console kernel running (each case in a fresh process) ----

PakBuilder fade_pak() {
  PakBuilder p;
  p.member("fade/if_lr_0a.anm", test_pattern(3000, 1)).member("fade/if_lr_0b.anm", test_pattern(64, 2)).member("ONE", "1");
  return p;
}

// DATA: CAMP/FADE_PAK.PAK, CAMP/ONE.BIN (1 byte), CAMP/ONE.PAK (1 byte), FIELD/MAP/M1.BIN and
// M2.BIN; BTL: BATTLE/PANEL/P.BIN; BGM: one track (a complete disc has all three archives).
std::string build_disc() {
  IsoBuilder data, btl, bgm, root;
  data.file("CAMP/FADE_PAK.PAK", fade_pak().build())
      .file("CAMP/ONE.BIN", "Z")
      .file("CAMP/ONE.PAK", "Z")
      .file("CAMP/EMPTY.BIN", "")
      .file("FIELD/MAP/M1.BIN", test_pattern(5000, 3))
      .file("FIELD/MAP/M2.BIN", test_pattern(2048, 4));
  btl.file("BATTLE/PANEL/P.BIN", test_pattern(700, 5));
  bgm.file("TRACK01.ADX", "bgm");
  return build_game_disc(root, data, bgm, btl);
}

// The disc written and selected, guest memory with the engine functions, and the file service
// started (H_Cdvd_Init mounts the selected disc).
struct Disc {
  TempDir dir;
  Disc() {
    setenv("QZPC_ISO", dir.write("disc.iso", build_disc()).c_str(), 1);
    unsetenv("QZPC_OVERRIDE_DIR");
    CHILD_CHECK(cdvd_test::set_up_memory());
    cdvd_test::start_service();
  }
};

std::string bytes_at(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// One pump per frame, as the kernel's updates do, until the request is done; the frames taken.
int pump_until_done(HCdvdRequest* r, int max_frames) {
  for (int frame = 1; frame <= max_frames; ++frame) {
    H_Cdvd_Read();
    if (H_Cdvd_IsFileLoaded(r)) return frame;
    qzpc_wait_frame_boundary();
  }
  return -1;
}

void archive_member_scenario() {
  Disc disc;
  HCdvdRequest* r = H_Cdvd_Request("camp/fade_pak.pak", 1);
  CHILD_CHECK(r != nullptr);
  H_Cdvd_Read();
  KT_CHECK_EQ(r->state, kCdvdWait);  // opened and read at once, done at a later frame
  // The file is open on one of the middleware's 68-byte file-read handles, reading through its
  // stream controller; the service took the size from the handle's word at +16.
  CHILD_CHECK(r->handle >= kAdxfHandles && r->handle < kAdxfHandles + kAdxfHandleArea);
  KT_CHECK_EQ((r->handle - kAdxfHandles) % sizeof(AdxfFile), 0);
  KT_CHECK_EQ(qz_guest_ptr<AdxfFile>(r->handle)->status, kAdxfStReading);
  KT_CHECK_EQ(r->size, fade_pak().build().size());
  KT_CHECK_EQ(r->size2, r->size);
  KT_CHECK_EQ(r->data % 64, 0);
  const int frames = pump_until_done(r, 10);
  CHILD_CHECK(frames > 1);
  KT_CHECK_EQ(r->handle, 0);  // closed after the parse
  KT_CHECK_EQ(r->members, 3);
  CHILD_CHECK(r->polls >= 1);

  uint32_t size = 0;
  void* member = H_Cdvd_CacheFindFile("camp/fade/if_lr_0a.anm", &size);
  CHILD_CHECK(member != nullptr);
  KT_CHECK_EQ(size, 3000);
  KT_CHECK_STR(bytes_at(member, size), test_pattern(3000, 1));
  KT_CHECK_EQ(g(member) % 64, 0);
  member = H_Cdvd_CacheFindFile("Camp/Fade/./IF_LR_0B.anm", &size);
  CHILD_CHECK(member != nullptr);
  KT_CHECK_STR(bytes_at(member, size), test_pattern(64, 2));
  CHILD_CHECK(H_Cdvd_CacheFindFile("camp/one", &size) != nullptr);
  KT_CHECK_EQ(g(H_Cdvd_ArchiveGetFile(r, 1, &size)), r->data + fade_pak().header_offset(1) + 256);

  // A battle file opens through "BTL:".
  HCdvdRequest* p = H_Cdvd_Request("battle/panel/p.bin", 0);
  CHILD_CHECK(p != nullptr);
  KT_CHECK_STR(p->open_name, "BTL:P.BIN");
  H_Cdvd_ReadSync(p);
  KT_CHECK_EQ(H_Cdvd_IsFileLoaded(p), 1);
  KT_CHECK_STR(bytes_at(qz_g2h(p->data), p->size), test_pattern(700, 5));
  CHILD_CHECK(H_Cdvd_CacheFindFile("battle/panel/p.bin", &size) == qz_g2h(p->data));

  // The last release of a done request: the next pump removes it with its entries.
  H_Cdvd_Destroy(r);
  KT_CHECK_EQ(H_Cdvd_IsFileLoaded(r), 1);
  CHILD_CHECK(H_Cdvd_CacheFindFile("camp/fade/if_lr_0a.anm", &size) != nullptr);
  H_Cdvd_Read();
  CHILD_CHECK(H_Cdvd_CacheFindFile("camp/fade/if_lr_0a.anm", &size) == nullptr);
  CHILD_CHECK(H_Cdvd_CacheFindFile("battle/panel/p.bin", &size) != nullptr);
  KT_CHECK_EQ(cdvd_test::head()->next, g(p));

  // H_Cdvd_Init empties the queue and the cache.
  H_Cdvd_Init();
  KT_CHECK_EQ(cdvd_test::head()->next, 0);
  KT_CHECK_EQ(cdvd_test::cache_in_use(), 0);
}

TEST(CdvdDisc, ArchiveMembersAreFoundInTheCacheAfterThePumpReadsTheArchive) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(archive_member_scenario());
}

void missing_head_scenario() {
  Disc disc;
  // The existence check opens and closes the file in its directory.
  KT_CHECK_EQ(H_Cdvd_FileExists("field/map/m2.bin"), 1);
  KT_CHECK_STR(qzpc_cdvd_dir(0), "\\FIELD\\MAP\\");
  KT_CHECK_EQ(H_Cdvd_FileExists("Camp/One.bin"), 1);
  KT_CHECK_EQ(H_Cdvd_FileExists("camp/missing.bin"), 0);
  HCdvdRequest* missing = H_Cdvd_Request("camp/missing.bin", 0);
  HCdvdRequest* one = H_Cdvd_Request("camp/one.bin", 0);
  HCdvdRequest* map = H_Cdvd_Request("field/map/m1.bin", 0);
  CHILD_CHECK(missing && one && map);
  // The missing file fails at the first pump with a line naming it; the queue goes on, in order.
  const std::string err = stderr_of([] { H_Cdvd_Read(); });
  CHILD_CHECK(err.find("jqpc: cdvd: VOL:\\CAMP\\MISSING.BIN cannot be opened; its request fails\n") != std::string::npos);
  KT_CHECK_EQ(missing->state, kCdvdFailed);
  KT_CHECK_EQ(H_Cdvd_IsFileLoaded(missing), 0);
  KT_CHECK_EQ(missing->data, 0);
  KT_CHECK_EQ(one->state, kCdvdWait);
  KT_CHECK_EQ(map->state, kCdvdOpen);
  CHILD_CHECK(pump_until_done(map, 20) > 0);
  KT_CHECK_EQ(H_Cdvd_IsFileLoaded(one), 1);
  KT_CHECK_STR(bytes_at(qz_g2h(map->data), map->size), test_pattern(5000, 3));
  // Its release takes effect at the next pump, as for a done request.
  H_Cdvd_Destroy(missing);
  KT_CHECK_EQ(cdvd_test::head()->next, g(missing));
  H_Cdvd_Read();
  KT_CHECK_EQ(cdvd_test::head()->next, g(one));
}

TEST(CdvdDisc, AMissingFileAtTheHeadFailsAndTheQueueGoesOn) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(missing_head_scenario());
}

// The existence check splits its path into names on its caller's stack. From a host stack near
// the guest block, to which the slow conversion's wrap gives guest addresses, the middleware is
// handed a guest copy of the name as from any host stack, and the copy is given back.
Names g_freed_texts;
void record_freed_text(void* payload, size_t length) {
  g_freed_texts.emplace_back(static_cast<const char*>(payload), strnlen(static_cast<const char*>(payload), length));
}

void near_stack_scenario() {
  Disc disc;
  int32_t found = -1, missing = -1;
  CHILD_CHECK(qzpc_heap_observer(record_freed_text) == 0);
  CHILD_CHECK(run_on_a_stack_near_the_guest_block([&] {
    found = H_Cdvd_FileExists("field/map/m2.bin");
    missing = H_Cdvd_FileExists("camp/missing.bin");
  }));
  qzpc_heap_observer(nullptr);
  KT_CHECK_EQ(found, 1);
  KT_CHECK_EQ(missing, 0);
  // Each name's copy given back once (with the handle's close, or at once for the missing file).
  for (const char* copy : {"VOL:M2.BIN", "VOL:MISSING.BIN"})
    KT_CHECK_EQ(std::count(g_freed_texts.begin(), g_freed_texts.end(), copy), 1);
}

TEST(CdvdDisc, AnExistenceCheckFromAHostStackNearTheGuestBlockOpensTheFileByACopyOfItsName) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(near_stack_scenario());
}

void wait_stops_scenario() {
  Disc disc;
  HCdvdRequest* one = H_Cdvd_Request("camp/one.bin", 0);
  HCdvdRequest* missing = H_Cdvd_Request("camp/missing.bin", 0);
  CHILD_CHECK(one && missing);
  // While a request is under way, and once its file is loaded, the wait's own answer passes; no
  // request has nothing to stop for.
  KT_CHECK_EQ(cdvd::loaded_or_stop(one, H_Cdvd_IsFileLoaded(one)), 0);
  CHILD_CHECK(pump_until_done(one, 20) > 0);
  KT_CHECK_EQ(cdvd::loaded_or_stop(one, H_Cdvd_IsFileLoaded(one)), 1);
  KT_CHECK_EQ(cdvd::loaded_or_stop(nullptr, 0), 0);
  for (int pump = 0; pump < 5 && missing->state != kCdvdFailed; ++pump) H_Cdvd_Read();
  KT_CHECK_EQ(missing->state, kCdvdFailed);
  // A failed request ends the run here.
  cdvd::loaded_or_stop(missing, H_Cdvd_IsFileLoaded(missing));
  fprintf(stderr, "the wait went on\n");
  _exit(1);
}

TEST(CdvdDisc, AWaitThatCannotGoOnWithoutItsFileStopsTheRunInOrderWithALineNamingIt) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        kt_test::prepare_process();
        wait_stops_scenario();
      },
      ::testing::ExitedWithCode(4),
      "qzpc: stopped: the game cannot go on without VOL:\\\\CAMP\\\\MISSING.BIN, which could not be read "
      "\\(exit code 4\\)");
}

void sync_third_scenario() {
  Disc disc;
  HCdvdRequest* first = H_Cdvd_Request("field/map/m1.bin", 0);
  HCdvdRequest* second = H_Cdvd_Request("camp/fade_pak.pak", 1);
  HCdvdRequest* third = H_Cdvd_Request("field/map/m2.bin", 0);
  CHILD_CHECK(first && second && third);
  H_Cdvd_ReadSync(third);
  KT_CHECK_EQ(H_Cdvd_IsFileLoaded(first), 1);
  KT_CHECK_EQ(H_Cdvd_IsFileLoaded(second), 1);
  KT_CHECK_EQ(H_Cdvd_IsFileLoaded(third), 1);
  // The cache takes its entries in parse order: the first file, the archive's members, the third.
  KT_CHECK_STR(cdvd_test::cache(0)->name, "VOL:\\FIELD\\MAP\\M1.BIN");
  KT_CHECK_STR(cdvd_test::cache(1)->name, "VOL:\\CAMP\\FADE\\IF_LR_0A.ANM");
  KT_CHECK_STR(cdvd_test::cache(3)->name, "VOL:\\CAMP\\ONE");
  KT_CHECK_STR(cdvd_test::cache(4)->name, "VOL:\\FIELD\\MAP\\M2.BIN");
  KT_CHECK_STR(bytes_at(qz_g2h(third->data), third->size), test_pattern(2048, 4));
  // Done already: at once.
  H_Cdvd_ReadSync(first);
}

TEST(CdvdDisc, ReadSyncOfTheThirdOfThreeRequestsFinishesAllInOrder) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(sync_third_scenario());
}

void one_byte_scenario() {
  Disc disc;
  HCdvdRequest* plain = H_Cdvd_Request("camp/one.bin", 0);
  HCdvdRequest* archive = H_Cdvd_Request("camp/one.pak", 1);
  CHILD_CHECK(plain && archive);
  H_Cdvd_ReadSync(archive);
  KT_CHECK_EQ(plain->size, 1);
  KT_CHECK_EQ(engine_block_size(plain->buffer), 2048 + 64);
  KT_CHECK_EQ(engine_block_size(archive->buffer), 2048 + 320);
  KT_CHECK_EQ(*qz_guest_ptr<char>(plain->data), 'Z');
  const auto* end = qz_guest_ptr<uint8_t>(archive->data + 1);
  for (int i = 0; i < 256; ++i) KT_CHECK_EQ(end[i], 0);
  uint32_t size = 0;
  CHILD_CHECK(H_Cdvd_CacheFindFile("camp/one.bin", &size) == qz_g2h(plain->data));
  KT_CHECK_EQ(size, 1);
  KT_CHECK_EQ(plain->members, 1);
  // A 1-byte archive has no whole member header: nothing is entered from it.
  KT_CHECK_EQ(archive->members, 0);
  // An empty file asks for no sector and is loaded at once, with the slack only.
  HCdvdRequest* empty = H_Cdvd_Request("camp/empty.bin", 0);
  CHILD_CHECK(empty != nullptr);
  H_Cdvd_Read();
  KT_CHECK_EQ(H_Cdvd_IsFileLoaded(empty), 1);
  KT_CHECK_EQ(empty->size, 0);
  KT_CHECK_EQ(engine_block_size(empty->buffer), 64);
}

TEST(CdvdDisc, OneByteFilesGetOneSectorAndTheSlackOfTheirKind) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(one_byte_scenario());
}

void never_opens_scenario() {
  Disc disc;
  HCdvdRequest* r = H_Cdvd_Request("camp/missing.bin", 0);
  HCdvdRequest* after = H_Cdvd_Request("camp/one.bin", 0);
  CHILD_CHECK(r && after);
  const uint64_t t0 = kt_virtual_ns;
  const std::string err = stderr_of([&] { H_Cdvd_ReadSync(r); });
  // It fails at once, without waiting for frames.
  KT_CHECK_EQ(r->state, kCdvdFailed);
  CHILD_CHECK(kt_virtual_ns - t0 < kKtVblankPeriodNs);
  CHILD_CHECK(err.find("jqpc: cdvd: VOL:\\CAMP\\MISSING.BIN cannot be opened; its request fails") != std::string::npos);
  H_Cdvd_ReadSync(after);
  KT_CHECK_EQ(H_Cdvd_IsFileLoaded(after), 1);
}

TEST(CdvdDisc, ReadSyncOfAFileThatNeverOpensEndsAtOnce) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(never_opens_scenario());
}


// ---- Reads that fail: the request goes back to its open, or waits with its file open ----

void* failing_malloc(uint32_t, uint32_t) { return nullptr; }
std::vector<GuestAddress> g_freed;
void recording_free(void* block) {
  g_freed.push_back(qz_h2g(block));
  H_ChkMem_SgFree(block);
}

void failed_reads_scenario() {
  Disc disc;
  constexpr GuestAddress kFailingMalloc = 0x1F7F000, kRecordingFree = 0x1F7F010;
  qz_fn_register_sig(kFailingMalloc, reinterpret_cast<const void*>(&failing_malloc), "pii");
  qz_fn_register_sig(kRecordingFree, reinterpret_cast<const void*>(&recording_free), "vp");
  const GuestAddress real_malloc = qz_guest_read32(kSgMallocWord);
  qz_guest_write32(kSgFreeWord, kRecordingFree);
  HCdvdRequest* r = H_Cdvd_Request("field/map/m1.bin", 0);
  CHILD_CHECK(r != nullptr);

  // No memory for the buffer: opened, and waiting in the read state with its file open.
  qz_guest_write32(kSgMallocWord, kFailingMalloc);
  for (int pump = 0; pump < 3; ++pump) {
    H_Cdvd_Read();
    KT_CHECK_EQ(r->state, kCdvdRead);
    CHILD_CHECK(r->handle != 0);
    KT_CHECK_EQ(r->data, 0);
    KT_CHECK_EQ(r->buffer, 0);
  }
  qz_guest_write32(kSgMallocWord, real_malloc);

  // A short read (the handle stands a sector into the file, so a sector less is left than the
  // file service asks for): the buffer is freed, the file closed, and the request is back at its
  // open.
  qz_guest_ptr<AdxfFile>(r->handle)->position = 1;
  // One pump: the request is back at its open, its file closed and its one buffer freed.
  auto pump_back_to_open = [&] {
    g_freed.clear();
    H_Cdvd_Read();
    KT_CHECK_EQ(r->state, kCdvdOpen);
    KT_CHECK_EQ(r->handle, 0);
    KT_CHECK_EQ(r->data, 0);
    KT_CHECK_EQ(r->buffer, 0);
    KT_CHECK_EQ(g_freed.size(), 1);
  };
  pump_back_to_open();

  // A read error reported by the status poll (4, after the device failed twice in a row): the
  // same.
  H_Cdvd_Read();
  KT_CHECK_EQ(r->state, kCdvdWait);
  const GuestAddress buffer = r->buffer;
  CHILD_CHECK(buffer != 0);
  cdvd_test::fail_device_read(r);
  H_Cdvd_Read();
  KT_CHECK_EQ(r->state, kCdvdWait);  // the first error is retried
  cdvd_test::fail_device_read(r);
  pump_back_to_open();
  KT_CHECK_EQ(g_freed[0], buffer);

  // Nothing else goes wrong: the whole file is read again.
  CHILD_CHECK(pump_until_done(r, 20) > 0);
  KT_CHECK_STR(bytes_at(qz_g2h(r->data), r->size), test_pattern(5000, 3));

  // A file that exists but fails every read: after its third try the request fails with a line,
  // and the request behind it is read.
  HCdvdRequest* bad = H_Cdvd_Request("field/map/m2.bin", 0);
  HCdvdRequest* next = H_Cdvd_Request("camp/one.bin", 0);
  CHILD_CHECK(bad && next);
  const std::string err = stderr_of([&] {
    for (int pump = 0; pump < 30 && bad->state != kCdvdFailed; ++pump) {
      H_Cdvd_Read();
      cdvd_test::fail_device_read(bad);
    }
  });
  KT_CHECK_EQ(bad->state, kCdvdFailed);
  KT_CHECK_EQ(bad->failed_reads, kCdvdReadTries);
  KT_CHECK_EQ(bad->data, 0);
  KT_CHECK_STR(err, "jqpc: cdvd: VOL:\\FIELD\\MAP\\M2.BIN could not be read in 3 tries; its request fails\n");
  H_Cdvd_ReadSync(bad);  // at once
  CHILD_CHECK(pump_until_done(next, 20) > 0);
  H_ChkMem_InstallSgMemoryFunctions();
}

TEST(CdvdDisc, FailedReadsGoBackToTheOpenAndAFailedBufferWaitsInItsState) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(failed_reads_scenario());
}

}  // namespace
