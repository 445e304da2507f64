// Stream joints and the server manager over their guest records.
#include "platform/sound/sj.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mw_fixture.h"
#include "platform/sound/middleware.h"
#include "platform/sound/svm.h"

namespace {

// Guest addresses 0x10000 apart. The ring covers 4,096 + 256 = 4,352 (0x1100) bytes and the second
// unified pool starts at kPool + 0x1000, so none of these areas overlap.
constexpr GuestAddress kBuf = 0x900000, kPool = 0x910000;

void ring_scenario() {
  const GuestAddress j = func_005623e0(kBuf, 4096, 256);
  CHILD_CHECK(j == kSjRingJoints);
  auto* r = qz_guest_ptr<SjRingJoint>(j);
  CHILD_CHECK(r->table == kSjRingTable && r->identity == kSjRingIdentity && r->free == 4096);
  SjChunk c;
  // Writing and then reading 4,000 bytes leaves the ring empty with both positions at 4,000. That
  // is 96 bytes before the end, so the next chunk has to cross it.
  func_005626e0(j, 0, 4000, &c);
  func_005628d0(j, 1, &c);
  func_005626e0(j, 1, 4000, &c);
  func_005628d0(j, 0, &c);
  // 512 bytes of data from position 4,000: first 352 free bytes up to the end of the extra area.
  func_005626e0(j, 0, 512, &c);
  KT_CHECK_EQ(c.data, kBuf + 4000);
  // 4,096 + 256 - 4,000 = 352, less than the 512 asked for. The free position then wraps: 4,000 +
  // 352 - 4,096 = 256.
  KT_CHECK_EQ(c.length, 352);
  KT_CHECK_EQ(r->free_pos, 256);
  memset(qz_g2h(kBuf + 4000), 0xAB, 352);
  // The put does the copying, so the pattern has to be in the chunk before it. The chunk covers
  // offsets 4,000 to 4,351, of which 4,096 to 4,351 land on 0 to 255.
  func_005628d0(j, 1, &c);
  // The bytes past the end were mirrored to the buffer start.
  KT_CHECK_EQ(*static_cast<uint8_t*>(qz_g2h(kBuf + 255)), 0xAB);
  // The remaining 160 of the 512 bytes start at 256, just behind the mirrored ones, and 352 + 160
  // gives the count checked below.
  func_005626e0(j, 0, 160, &c);
  KT_CHECK_EQ(c.data, kBuf + 256);
  func_005628d0(j, 1, &c);
  KT_CHECK_EQ(func_00562630(j, 1), 512);
  // Reading is cut at the same place as writing: 352 bytes from 4,000, with the other 160 left for
  // a second get at 256.
  func_005626e0(j, 1, 512, &c);
  KT_CHECK_EQ(c.data, kBuf + 4000);
  KT_CHECK_EQ(c.length, 352);
  KT_CHECK_EQ(r->data_pos, 256);
  // Giving it back puts the position where it was; a chunk from elsewhere is an error.
  func_00562aa0(j, 1, &c);
  KT_CHECK_EQ(r->data_pos, 4000);
  KT_CHECK_EQ(func_00562630(j, 1), 512);
  func_00561c18(0, 0, 0);  // (a memory-joint call on no joint only reports)
  // Installed after the call on no joint, so that report is not among the codes counted below.
  r->err_fn = mw::code_recorder();
  // The data position is back at 4,000, and this chunk ends at offset 24, so it cannot be the one
  // handed out last.
  SjChunk bad = {kBuf + 8, 16};
  func_00562aa0(j, 1, &bad);
  SjChunk outside = {kBuf + 5000, 16};
  func_005628d0(j, 1, &outside);  // not inside the buffer: nothing is mirrored
  func_005626e0(j, 2, 16, &c);
  KT_CHECK_EQ(mw::codes().size(), 3);
  KT_CHECK_EQ(mw::codes()[0], -3);
  KT_CHECK_EQ(c.length, 0);
}

TEST(StreamJoints, ARingHandsOutDataUpToTheEndOfItsExtraArea) { KT_IN_FRESH_PROCESS(ring_scenario()); }

void ring_refusals() {
  // The upper bound is 0x4000000 and the extra area counts towards it: 0x3FFFF00 + 0x100 + 0x10
  // ends 0x10 past it, and 0x3FFF000 + 0x1000 + 1 one byte past. In the last case 0xFFFFFFF0 + 16
  // wraps to 0 in 32 bits, so a plain 32-bit sum would look small enough.
  struct Case {
    GuestAddress buffer;
    int32_t size, extra;
  } cases[] = {{kBuf, 0, 256}, {kBuf, -1, 0}, {kBuf, 16, -1}, {0, 16, 0}, {0x3FFFF00, 0x100, 0x10},
               {0x3FFF000, 0x1000, 1}, {0xFFFFFFF0, 16, 0}};
  for (const Case& c : cases) KT_CHECK_EQ(func_005623e0(c.buffer, c.size, c.extra), 0);
  KT_CHECK_EQ(func_00562630(0, 0), 0);  // no joint: reported, 0
  // The same buffer without the extra byte ends exactly at 0x4000000 and is accepted.
  CHILD_CHECK(func_005623e0(0x3FFF000, 0x1000, 0) != 0);
}

TEST(StreamJoints, ARingOfSizeZeroOrOutsideGuestMemoryIsRefused) { KT_IN_FRESH_PROCESS(ring_refusals()); }

void memory_scenario() {
  const GuestAddress j = func_005619b8(kBuf, 100);
  CHILD_CHECK(j == kSjMemJoints);
  SjChunk c;
  func_00561db8(j, 1, 60, &c);
  CHILD_CHECK(c.data == kBuf && c.length == 60);
  func_00561db8(j, 1, 60, &c);
  CHILD_CHECK(c.data == kBuf + 60 && c.length == 40);
  int32_t n = -1;
  KT_CHECK_EQ(func_00562140(j, 1, 10, &n), 0);
  KT_CHECK_EQ(n, 0);
  // Hands back the second chunk, still in c, so 40 bytes can be had again.
  func_00561fd8(j, 1, &c);
  KT_CHECK_EQ(func_005620d8(j, 1, 40, &n), 1);
  func_00561db8(j, 0, 10, &c);
  CHILD_CHECK(c.length == 0);
  KT_CHECK_EQ(func_00561b70(j), kSjMemIdentity);
  func_00561ab0(j);
  KT_CHECK_EQ(qz_guest_ptr<SjMemJoint>(j)->in_use, 0);
}

TEST(StreamJoints, AMemoryJointHandsOutItsBufferAndTakesItBack) { KT_IN_FRESH_PROCESS(memory_scenario()); }

void unified_scenario() {
  const GuestAddress a = 0x920000;
  // The pool is counted in records of 16 bytes, so this one holds 8. The first argument is the
  // mode: 1 merges and splits chunks, 0 keeps them as they were put.
  const GuestAddress j = SJUNI_Create(1, kPool, 16 * 8);
  CHILD_CHECK(j != 0 && j == sjuni_block());
  SjChunk c1 = {a, 100}, c2 = {a + 100, 50}, out;
  sjuni_put(j, 1, &c1);
  sjuni_put(j, 1, &c2);
  KT_CHECK_EQ(sjuni_bytes(j, 1), 150);
  int32_t len = 0;
  KT_CHECK_EQ(func_00563968(j, 1, 60, &len), 1);
  sjuni_get(j, 1, 60, &out);
  CHILD_CHECK(out.data == a && out.length == 60);
  // The two puts adjoin (a + 100 is where the first ends), so they became one record of 150.
  // Taking 60 moved its start and left 90, with no second record behind it.
  const auto* rec = qz_guest_ptr<SjUniRecord>(qz_guest_ptr<SjUniJoint>(j)->lines[1]);
  CHILD_CHECK(rec->chunk.data == a + 60 && rec->chunk.length == 90 && rec->next == 0);
  sjuni_unget(j, 1, &out);
  KT_CHECK_EQ(sjuni_bytes(j, 1), 150);

  const GuestAddress k = SJUNI_Create(0, kPool + 0x1000, 16 * 8);
  sjuni_put(k, 1, &c1);
  sjuni_put(k, 1, &c2);  // kept whole: two records
  SjChunk big = {a, 150};
  sjuni_reset(k);
  sjuni_put(k, 1, &big);
  // In mode 0 a chunk of 150 cannot serve a request for 60: the query says no but still reports
  // the 150, and the get below returns an empty chunk and leaves the line as it was.
  KT_CHECK_EQ(func_00563968(k, 1, 60, &len), 0);
  KT_CHECK_EQ(len, 150);
  sjuni_get(k, 1, 60, &out);
  CHILD_CHECK(out.data == 0 && out.length == 0);
  KT_CHECK_EQ(sjuni_bytes(k, 1), 150);
  // A line above 3 and a pool that runs out call the error callback.
  sjuni_set_err(k, mw::code_recorder(), 0);
  KT_CHECK_EQ(sjuni_bytes(k, 4), 0);
  for (int i = 0; i < 8; ++i) {
    SjChunk s = {a + 1000u * static_cast<uint32_t>(i), 10};
    sjuni_put(k, 2, &s);
  }
  KT_CHECK_EQ(mw::codes().size(), 2);

  // 64 joints at most; a joint not in use reports its coded message.
  for (int i = 2; i < 64; ++i) CHILD_CHECK(SJUNI_Create(1, kPool, 16) != 0);
  KT_CHECK_EQ(SJUNI_Create(1, kPool, 16), 0);
  func_00565550();
  *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {mw::text_recorder(), 0};
  sjuni_destroy(k);
  sjuni_get(k, 1, 1, &out);
  sjuni_put(0, 1, &c1);
  KT_CHECK_EQ(mw::messages().size(), 2);
  KT_CHECK_STR(mw::messages()[0], "E2004090272 : Specified handle is invalid.");
  KT_CHECK_STR(mw::messages()[1], "E2004090273 : NULL pointer is specified.");
  // Destroying k freed a place, so this refusal comes from the pool, which would end at 0x4000030,
  // and not from the limit of 64.
  KT_CHECK_EQ(SJUNI_Create(1, 0x3FFFFF0, 64), 0);  // the pool outside guest memory
}

TEST(StreamJoints, AUnifiedJointMergesAndSplitsOnlyInModeOne) { KT_IN_FRESH_PROCESS(unified_scenario()); }

void split_cases() {
  struct Case {
    SjChunk in;
    int32_t n;
    SjChunk first, rest;
  } cases[] = {{{0x1000, 100}, 40, {0x1000, 40}, {0x1028, 60}},
               {{0x1000, 100}, 100, {0x1000, 100}, {0, 0}},
               {{0x1000, 100}, 200, {0x1000, 100}, {0, 0}}};
  // 0x1000 + 40 = 0x1028 starts the rest. When n reaches or passes the length, the first part is
  // the whole chunk and the rest is {0, 0}.
  for (const Case& c : cases) {
    SjChunk f, r;
    SJ_SplitChunk(&c.in, c.n, &f, &r);
    CHILD_CHECK(f.data == c.first.data && f.length == c.first.length && r.data == c.rest.data && r.length == c.rest.length);
  }
}

TEST(StreamJoints, SplittingAChunk) { KT_IN_FRESH_PROCESS(split_cases()); }

int sLocks = 0, sUnlocks = 0;
void count_lock(uint32_t) { ++sLocks; }
void count_unlock(uint32_t) { ++sUnlocks; }
int32_t server(uint32_t object) { return static_cast<int32_t>(object); }

void server_manager_scenario() {
  func_00565550();
  // Host functions are called through guest addresses; the signature string gives the return type
  // first and then the arguments, "ii" here and "vi" for the lock callbacks.
  const GuestAddress fn = qz_fn_h2g_sig(reinterpret_cast<const void*>(&server), "ii");
  // Each server returns its object, a different bit, so a server that was not run shows as a bit
  // missing from the 63 below.
  for (int i = 0; i < 6; ++i) KT_CHECK_EQ(func_00564e38(3, fn, 1u << i, 0), i);
  *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {mw::text_recorder(), 0};
  KT_CHECK_EQ(func_00564e38(3, fn, 0, 0), -1);  // the seventh
  KT_CHECK_EQ(func_00564e38(8, fn, 0, 0), -1);
  KT_CHECK_EQ(mw::messages().size(), 2);
  // The table has six places per type, so 3 * 6 is the first of type 3. Registration without a
  // name stores the default one.
  KT_CHECK_EQ(qz_guest_ptr<SvmServer>(kSvmServerTable)[3 * 6].name, kSvmDefaultName);
  KT_CHECK_EQ(func_00565260(3), 63);
  // The counters are 4 bytes per type, so + 12 is type 3; one pass over its six servers counts
  // once.
  KT_CHECK_EQ(qz_guest_read32(kSvmExecCounters + 12), 1);

  func_00565230(qz_fn_h2g_sig(reinterpret_cast<const void*>(&count_lock), "vi"), 0);
  func_00565248(qz_fn_h2g_sig(reinterpret_cast<const void*>(&count_unlock), "vi"), 0);
  func_00564888(2);
  func_00564888(1);
  func_005648e8(1);
  KT_CHECK_EQ(sUnlocks, 0);  // only the outermost unlock releases
  // The mismatch is reported but the unlock still goes through: the depth returns to 0 and the
  // unlock callback runs. The lock callback ran for both locks.
  func_005648e8(1);          // taken as type 2
  KT_CHECK_EQ(sLocks, 2);
  KT_CHECK_EQ(sUnlocks, 1);
  KT_CHECK_STR(mw::messages().back(), "2103102:SVM:svm_unlock:lock type miss match.(type org=2, type now=1)");
  KT_CHECK_EQ(qz_guest_read32(kSvmLockDepth), 0);
  // The report is cut to 127 characters in the error buffer.
  const std::string long_text(300, 'x');
  svm_call_err1(long_text.c_str());
  KT_CHECK_EQ(strlen(static_cast<const char*>(qz_g2h(kSvmErrorText))), 127);
  // The middleware's error report (the partition loader's) takes the same path.
  ADXERR_CallErrFunc1("E20040917 : It is impossible to load AFS files in parallel.");
  KT_CHECK_STR(mw::messages().back(), "E20040917 : It is impossible to load AFS files in parallel.");
  // Without an error callback the text only lands in the buffer.
  *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {0, 0};
  const size_t n = mw::messages().size();
  svm_call_err1("quiet");
  KT_CHECK_EQ(mw::messages().size(), n);
  KT_CHECK_STR(static_cast<const char*>(qz_g2h(kSvmErrorText)), "quiet");
}

TEST(ServerManager, ServersLockAndErrors) { KT_IN_FRESH_PROCESS(server_manager_scenario()); }

}  // namespace
