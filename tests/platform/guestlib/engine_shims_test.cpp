// The engine and intrinsic shims on guest records the tests lay out, with the engine functions
// they reach through guest addresses played by test bodies in the registry. Expected float
// patterns are the console library's, worked out from its algorithms, not the host's maths.
#include "platform/guestlib/engine_shims.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

uint32_t g32(GuestAddress a) { return qz_guest_read32(a); }
void s32(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }
float F(uint32_t u) { return std::bit_cast<float>(u); }

class EngineShims : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qz_guest_init(), 0); }
  QzpcEeFloatModeScope mode_;
};

// ---- Engine maths ----

TEST_F(EngineShims, MathsGiveTheConsoleSinglePrecisionResults) {
  EXPECT_EQ(qzpc_rw_cos(0.0), 1.0);
  struct Case {
    double (*fn)(double);
    double x;
    uint32_t want;
  };
  // The console's sine and cosine of 1.0 lie one unit above the correctly rounded values.
  const Case cases[] = {
      {qzpc_rw_sin, 0.5, 0x3EF57744}, {qzpc_rw_sin, 1.0, 0x3F576AA5},
      {qzpc_rw_sin, -1.0, 0xBF576AA5}, {qzpc_rw_cos, 1.0, 0x3F0A5141},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.x), static_cast<double>(F(c.want))) << c.x;
}

TEST_F(EngineShims, MathsNarrowTowardZeroInTheConsoleMode) {
  // Just below 1.0: narrowing toward zero gives 0x3F7FFFFF (nearest would give 1.0).
  const double below_one = 1.0 - std::ldexp(1.0, -40);
  EXPECT_EQ(qzpc_rw_cos(below_one), static_cast<double>(func_0052e6d8(F(0x3F7FFFFF))));
  EXPECT_NE(F(0x3F7FFFFF), 1.0f);
  // Both arguments narrowed, in order (y, x).
  EXPECT_EQ(qzpc_rw_atan2(1.0, 2.0), static_cast<double>(func_0052b380(1.0f, 2.0f)));
  EXPECT_EQ(qzpc_rw_atan2(2.0, 1.0), static_cast<double>(func_0052b380(2.0f, 1.0f)));
  EXPECT_NE(qzpc_rw_atan2(1.0, 2.0), qzpc_rw_atan2(2.0, 1.0));
}

// ---- Foreign intrinsics ----

TEST(EngineIntrinsics, RotateAndMask) {
  struct Case {
    uint32_t value, shift, mb, me, want;
  };
  const Case cases[] = {
      {0x12345678, 8, 24, 31, 0x12},          // rotate, keep the low byte
      {0x12345678, 0, 28, 3, 0x10000008},     // wrapped mask: top and bottom nibbles
      {0x12345678, 0, 0, 31, 0x12345678},     // full mask
      {0x80000001, 1, 31, 31, 0x1},           // the top bit rotated into bit 31
      {0xFFFFFFFF, 4, 4, 4, 0x08000000},      // single bit 4 from the top
      {0x000000F0, 28, 0, 3, 0x0},            // 0xF0 rotated to 0x0000000F, masked to the top nibble
  };
  for (const Case& c : cases)
    EXPECT_EQ(__rlwinm(c.value, c.shift, c.mb, c.me), c.want) << std::hex << c.value << " " << c.shift;
  EXPECT_EQ(__rlwimi(0xAAAAAAAA, 0x12345678, 8, 24, 31), 0xAAAAAA12u);
  EXPECT_EQ(__rlwimi(0xFFFFFFFF, 0x00000000, 0, 28, 3), 0x0FFFFFF0u);
}

TEST(EngineIntrinsics, FloatToUnsigned) {
  struct Case {
    float value;
    uint32_t want;
  };
  const Case cases[] = {
      {-1.0f, 0}, {0.0f, 0}, {-0.0f, 0}, {F(0x7FC00000), 0}, {3.9f, 3}, {5e9f, 0xFFFFFFFFu},
      {4294967296.0f, 0xFFFFFFFFu}, {F(0x4F7FFFFF), 0xFFFFFF00u}, {2147483648.0f, 0x80000000u},
  };
  for (const Case& c : cases) EXPECT_EQ(__cvt_fp2unsigned(c.value), c.want) << c.value;
}

TEST(EngineIntrinsics, CacheLineZeroAndByteReversedLoad) {
  alignas(64) uint8_t line[128];
  std::memset(line, 0x55, sizeof line);
  __dcbz(line + 40, 10);  // address 50: the line 32..63
  for (int i = 0; i < 128; ++i) EXPECT_EQ(line[i], (i >= 32 && i < 64) ? 0 : 0x55) << i;
  const uint8_t bytes[8] = {0, 0, 0x12, 0x34, 0x56, 0x78, 0, 0};
  EXPECT_EQ(__lwbrx(bytes, 2), 0x12345678u);  // little-endian 0x78563412, reversed
  __dcbt(bytes, 0);
}

TEST(EngineIntrinsics, AuxiliaryMemoryIsAStack) {
  uint32_t size = 1;
  while (ARFree(&size), size != 0) {
  }
  EXPECT_EQ(ARAlloc(1), 0x4000u);
  EXPECT_EQ(ARAlloc(33), 0x4020u);
  EXPECT_EQ(ARFree(&size), 0x4020u);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(ARFree(&size), 0x4000u);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(ARFree(&size), 0x4000u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ARFree(nullptr), 0x4000u);
  // The area ends at 0x1004000: 16 MiB fits exactly, one more byte does not.
  EXPECT_EQ(ARAlloc(0x1000001), 0u);
  EXPECT_EQ(ARAlloc(0x1000000), 0x4000u);
  EXPECT_EQ(ARAlloc(1), 0u);
  EXPECT_EQ(ARAlloc(0xFFFFFFFF), 0u);
  ARFree(nullptr);
  // At most 32 live allocations.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ARAlloc(32), 0x4000u + 32u * static_cast<uint32_t>(i));
  EXPECT_EQ(ARAlloc(32), 0u);
  for (int i = 0; i < 32; ++i) ARFree(nullptr);
  EXPECT_EQ(ARFree(&size), 0x4000u);
}

// ---- Scratch stack, DMA and arrays ----

TEST_F(EngineShims, ScratchStackFromBothEnds) {
  s32(engine_words::kScratchBottom, 0x100000);
  s32(engine_words::kScratchTop, 0x100040);
  EXPECT_EQ(func_004f30e0(5), 0x100038u);  // 5 rounds up to 8
  EXPECT_EQ(g32(engine_words::kScratchTop), 0x100038u);
  EXPECT_EQ(func_004f3150(3), 0x100000u);
  EXPECT_EQ(g32(engine_words::kScratchBottom), 0x100004u);
  // What remains (0x34 bytes) can be taken exactly.
  EXPECT_EQ(func_004f30e0(0x30), 0x100008u);
  EXPECT_EQ(func_004f3150(4), 0x100004u);
  EXPECT_EQ(g32(engine_words::kScratchBottom), 0x100008u);
  EXPECT_EQ(g32(engine_words::kScratchTop), 0x100008u);
  EXPECT_EQ(func_004f30e0(0), 0x100008u);
}

// A request that does not fit reports the engine's out-of-memory error and leaves the bounds as
// they were.
TEST_F(EngineShims, ScratchStackOverflowReportsAndChangesNothing) {
  qzsg__sgErrorOpen(qz_g2h(kSgEngineGlobals), 0, 8);
  s32(engine_words::kScratchBottom, 0x100000);
  s32(engine_words::kScratchTop, 0x100010);
  EXPECT_EQ(func_004f30e0(0x11), 0u);
  SgError error{};
  qzsg_SgErrorGet(&error);
  EXPECT_EQ(error.plugin, 0);
  EXPECT_EQ(static_cast<uint32_t>(error.code), 0x80000013u);
  EXPECT_EQ(func_004f3150(0x11), 0u);
  EXPECT_EQ(func_004f30e0(0xFFFFFFFF), 0u);
  EXPECT_EQ(func_004f3150(0xFFFFFFFE), 0u);
  EXPECT_EQ(g32(engine_words::kScratchBottom), 0x100000u);
  EXPECT_EQ(g32(engine_words::kScratchTop), 0x100010u);
  EXPECT_EQ(func_004f30e0(0x10), 0x100000u);
  qzsg__sgErrorClose(qz_g2h(kSgEngineGlobals), 0, 8);
}

TEST_F(EngineShims, DmaChannelsAndTheStartBit) {
  for (uint32_t ch = 0; ch < 10; ++ch) s32(engine_words::kDmaChannels + 4 * ch, 0x10008000 + 0x1000 * ch);
  s32(engine_words::kDmaChannels + 40, 0xDEADBEEF);
  for (uint32_t ch = 0; ch < 10; ++ch) EXPECT_EQ(func_004fa8f0(ch), 0x10008000 + 0x1000 * ch);
  EXPECT_EQ(func_004fa8f0(10), 0u);
  EXPECT_EQ(func_004fa8f0(0xFFFFFFFF), 0u);
  constexpr GuestAddress kBlock = 0x200000;
  s32(kBlock, 0xFFFFFFFF);
  func_004fa798(kBlock);
  EXPECT_EQ(g32(kBlock), 0xFFFFFEFFu);
  func_004fa798(0);
}

TEST_F(EngineShims, ArrayElementLookup) {
  constexpr GuestAddress kRecord = 0x210000;
  s32(kRecord + 4, 3);
  s32(kRecord + 88, 0x220000);
  struct Case {
    int32_t index;
    GuestAddress want;
  };
  const Case cases[] = {{0, 0x220000}, {2, 0x220000 + 224}, {3, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(func_004c0830(kRecord, c.index), c.want) << c.index;
}

TEST_F(EngineShims, DeviceRecord) { EXPECT_EQ(func_004e2f00(), 0x77F0F0u); }

// ---- Pipeline heap reallocation ----

// A heap laid out by hand: record, free-entry table and a chain of headers in one super block.
constexpr GuestAddress kHeap = 0x300000;
constexpr GuestAddress kTable = 0x300100;
constexpr GuestAddress kStart = 0x301000;  // start sentinel

struct Header {
  GuestAddress prev, next;
  uint32_t size;
  GuestAddress entry;
};
Header header(GuestAddress h) { return {g32(h), g32(h + 4), g32(h + 8), g32(h + 12)}; }
void set_header(GuestAddress h, Header v) {
  s32(h, v.prev);
  s32(h + 4, v.next);
  s32(h + 8, v.size);
  s32(h + 12, v.entry);
}

// Fake engine heap operations reached through their guest addresses.
std::vector<GuestAddress> freed;
GuestAddress alloc_result = 0;
uint32_t alloc_size = 0;
GuestAddress fake_heap_alloc(GuestAddress, uint32_t size) {
  alloc_size = size;
  return alloc_result;
}
void fake_heap_free(GuestAddress, GuestAddress payload) { freed.push_back(payload); }
GuestAddress fake_new_entry(GuestAddress heap) {
  const uint32_t used = g32(heap + 20);
  if (used >= g32(heap + 16)) return 0;
  s32(heap + 20, used + 1);
  return g32(heap + 12) + 8 * used;
}

class PipelineHeap : public EngineShims {
 protected:
  void SetUp() override {
    EngineShims::SetUp();
    qz_fn_register_sig(0x4F67B0, reinterpret_cast<void*>(&fake_heap_alloc), "iii");
    qz_fn_register_sig(0x4F65B0, reinterpret_cast<void*>(&fake_heap_free), "vii");
    qz_fn_register_sig(0x4F61C0, reinterpret_cast<void*>(&fake_new_entry), "ii");
    freed.clear();
    alloc_result = 0;
    std::memset(qz_g2h(kHeap), 0, 0x4000);
    s32(kHeap + 12, kTable);
    s32(kHeap + 16, 8);  // entries allocated
  }
  // start sentinel, block A (payload `a`), then a free block of `n` bytes (if n > 0) listed in entry 0,
  // an in-use block X of 32 bytes with a free block Y of 64 listed in entry 1, end sentinel.
  GuestAddress lay_out(uint32_t a, uint32_t n) {
    a_ = kStart + 32;
    GuestAddress cur = a_ + 32 + a;
    n_ = n ? cur : 0;
    if (n) cur += 32 + n;
    y_ = cur;
    end_ = y_ + 32 + 64;
    set_header(kStart, {0, a_, 0, 0});
    set_header(a_, {kStart, n ? n_ : y_, a, 0});
    uint32_t used = 0;
    if (n) {
      set_header(n_, {a_, y_, n, kTable});
      s32(kTable, n);
      s32(kTable + 4, n_);
      used = 1;
    }
    set_header(y_, {n ? n_ : a_, end_, 64, kTable + 8 * used});
    s32(kTable + 8 * used, 64);
    s32(kTable + 8 * used + 4, y_);
    set_header(end_, {y_, 0, 0, 0});
    s32(kHeap + 20, used + 1);
    return a_ + 32;
  }
  GuestAddress a_ = 0, n_ = 0, y_ = 0, end_ = 0;
};

TEST_F(PipelineHeap, GrowingIntoALargeFreeNeighbourSplitsIt) {
  const GuestAddress block = lay_out(64, 400);
  // 64 more bytes: 400 + 32 - 64 = 368 stay free, so the neighbour's header moves up by 64.
  EXPECT_EQ(SgxHeapRealloc(kHeap, block, 128, 0), block);
  const GuestAddress moved = n_ + 64;
  EXPECT_EQ(header(a_).size, 128u);
  EXPECT_EQ(header(a_).next, moved);
  const Header m = header(moved);
  EXPECT_EQ(m.prev, a_);
  EXPECT_EQ(m.next, y_);
  EXPECT_EQ(m.size, 336u);
  EXPECT_EQ(m.entry, kTable);
  EXPECT_EQ(g32(kTable), 336u);
  EXPECT_EQ(g32(kTable + 4), moved);
  EXPECT_EQ(header(y_).prev, moved);
  EXPECT_EQ(g32(kHeap + 20), 2u);
}

TEST_F(PipelineHeap, GrowingIntoASmallFreeNeighbourAbsorbsIt) {
  const GuestAddress block = lay_out(64, 200);
  // 200 + 32 - 64 = 168 would be left: less than 256, so the whole neighbour joins.
  EXPECT_EQ(SgxHeapRealloc(kHeap, block, 100, 0), block);  // 100 rounds up to 128
  EXPECT_EQ(header(a_).size, 64u + 200 + 32);
  EXPECT_EQ(header(a_).next, y_);
  EXPECT_EQ(header(y_).prev, a_);
  // The neighbour's entry left the table: the last entry (Y's) moved into its slot.
  EXPECT_EQ(g32(kHeap + 20), 1u);
  EXPECT_EQ(g32(kTable), 64u);
  EXPECT_EQ(g32(kTable + 4), y_);
  EXPECT_EQ(header(y_).entry, kTable);
}

TEST_F(PipelineHeap, GrowingIntoANeighbourExactlyBigEnough) {
  const GuestAddress block = lay_out(64, 32);
  // 32 + 32 covers a growth of 64 with nothing left over.
  EXPECT_EQ(SgxHeapRealloc(kHeap, block, 128, 0), block);
  EXPECT_EQ(header(a_).size, 128u);
  EXPECT_EQ(header(a_).next, y_);
}

TEST_F(PipelineHeap, GrowingWithoutRoomMovesTheBlock) {
  const GuestAddress block = lay_out(64, 0);  // the next block is Y, free but 64 + 32 < 128 growth
  for (uint32_t i = 0; i < 64; ++i) static_cast<uint8_t*>(qz_g2h(block))[i] = static_cast<uint8_t>(i + 1);
  constexpr GuestAddress kNew = 0x310000;
  std::memset(qz_g2h(kNew), 0, 256);
  alloc_result = kNew;
  EXPECT_EQ(SgxHeapRealloc(kHeap, block, 192, 1), kNew);
  EXPECT_EQ(alloc_size, 192u);
  EXPECT_EQ(std::memcmp(qz_g2h(kNew), qz_g2h(block), 64), 0);
  EXPECT_EQ(static_cast<uint8_t*>(qz_g2h(kNew))[64], 0);
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0], block);
  // A failed move leaves the old block alone.
  alloc_result = 0;
  freed.clear();
  EXPECT_EQ(SgxHeapRealloc(kHeap, block, 192, 1), 0u);
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(header(a_).size, 64u);
}

TEST_F(PipelineHeap, ShrinkingSplitsOnlyFrom256Bytes) {
  GuestAddress block = lay_out(512, 0);
  EXPECT_EQ(SgxHeapRealloc(kHeap, block, 512 - 224, 0), block);
  EXPECT_EQ(header(a_).size, 512u);
  EXPECT_EQ(header(a_).next, y_);
  EXPECT_EQ(g32(kHeap + 20), 1u);

  EXPECT_EQ(SgxHeapRealloc(kHeap, block, 256, 0), block);
  const GuestAddress f = block + 256;
  EXPECT_EQ(header(a_).size, 256u);
  EXPECT_EQ(header(a_).next, f);
  const Header h = header(f);
  EXPECT_EQ(h.prev, a_);
  EXPECT_EQ(h.next, y_);
  EXPECT_EQ(h.size, 224u);
  EXPECT_EQ(h.entry, kTable + 8);
  EXPECT_EQ(g32(kTable + 8), 224u);
  EXPECT_EQ(g32(kTable + 12), f);
  EXPECT_EQ(header(y_).prev, f);
  EXPECT_EQ(g32(kHeap + 20), 2u);

  // No entry to be had: the block stays as it was.
  block = lay_out(512, 0);
  s32(kHeap + 16, 1);
  EXPECT_EQ(SgxHeapRealloc(kHeap, block, 32, 0), block);
  EXPECT_EQ(header(a_).size, 512u);
  EXPECT_EQ(header(a_).next, y_);
}

// ---- Console file system open ----

constexpr GuestAddress kFs = 0x400000;
constexpr GuestAddress kFile = 0x400100;
constexpr GuestAddress kPath = 0x400200;
constexpr GuestAddress kPrefix = 0x400300;

struct OpenCall {
  std::string path;
  int32_t flags;
};
std::vector<OpenCall> opens;
std::vector<int32_t> closes;
std::vector<std::pair<int32_t, int32_t>> seeks;  // (offset, whence)
int32_t next_fd = 5, open_fail_at = -1, file_size = 1000;

GuestAddress fake_fs_name(GuestAddress) { return kPrefix; }
GuestAddress fake_strip(GuestAddress path) {
  const char* p = static_cast<const char*>(qz_g2h(path));
  const char* colon = std::strchr(p, ':');
  return colon ? path + static_cast<uint32_t>(colon - p + 1) : path;
}
int32_t fake_join(GuestAddress buffer, uint32_t size, GuestAddress prefix, GuestAddress path, int32_t sep) {
  std::string s = std::string(static_cast<const char*>(qz_g2h(prefix))) + static_cast<const char*>(qz_g2h(path));
  for (char& c : s)
    if (c == '/' || c == '\\') c = static_cast<char>(sep);
  if (s.size() + 1 > size) return 0;
  std::memcpy(qz_g2h(buffer), s.c_str(), s.size() + 1);
  return 1;
}
int32_t fake_open(GuestAddress path, int32_t flags, int32_t) {
  opens.push_back({static_cast<const char*>(qz_g2h(path)), flags});
  if (static_cast<int32_t>(opens.size()) - 1 == open_fail_at) return -1;
  return next_fd++;
}
int32_t fake_close(int32_t fd) {
  closes.push_back(fd);
  return 0;
}
int32_t fake_seek(int32_t, int32_t offset, int32_t whence) {
  seeks.push_back({offset, whence});
  return whence == 2 ? file_size : offset;
}

class ConsoleFileOpen : public EngineShims {
 protected:
  void SetUp() override {
    EngineShims::SetUp();
    s32(kFs + 28, qz_fn_h2g_sig(reinterpret_cast<void*>(&fake_fs_name), "ii"));
    qz_fn_register_sig(0x4BF7E0, reinterpret_cast<void*>(&fake_strip), "ii");
    qz_fn_register_sig(0x4BF880, reinterpret_cast<void*>(&fake_join), "iiiiii");
    qz_fn_register_sig(0x508670, reinterpret_cast<void*>(&fake_open), "iiii");
    qz_fn_register_sig(0x508900, reinterpret_cast<void*>(&fake_close), "ii");
    qz_fn_register_sig(0x508A78, reinterpret_cast<void*>(&fake_seek), "iiii");
    std::strcpy(static_cast<char*>(qz_g2h(kPrefix)), "pfs0:");
    std::strcpy(static_cast<char*>(qz_g2h(kPath)), "pak:data\\file.bin");
    std::memset(qz_g2h(kFile), 0, 112);
    s32(kFile + 108, 0xABCD);
    opens.clear();
    closes.clear();
    seeks.clear();
    next_fd = 5;
    open_fail_at = -1;
    file_size = 1000;
  }
  uint64_t position() {
    uint64_t p;
    std::memcpy(&p, qz_g2h(kFile + 16), 8);
    return p;
  }
};

TEST_F(ConsoleFileOpen, FlagsPositionAndStatus) {
  struct Case {
    uint32_t flags;
    int32_t open_flags;
    uint64_t position;
    uint32_t status;
  };
  const Case cases[] = {
      {1, 1, 0, 2},                    // read
      {2, 2 | 0x400, 0, 2},            // write without append: truncate
      {2 | 4, 2 | 0x200 | 0x400, 0, 2},  // write and create
      {2 | 8, 2, 1000, 2},             // append: starts at the end
      {3 | 4 | 8, 3 | 0x200, 1000, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(qzonly_func_003de2f0(kFs, kFile, kPath, c.flags), 1) << c.flags;
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, "pfs0:data/file.bin");
    EXPECT_EQ(opens[0].flags, c.open_flags) << c.flags;
    EXPECT_EQ(g32(kFile), 1000u);
    EXPECT_EQ(position(), c.position) << c.flags;
    EXPECT_EQ(g32(kFile + 56), c.status);
    EXPECT_EQ(g32(kFile + 60), 1u);
    EXPECT_EQ(g32(kFile + 96), 5u);
    EXPECT_EQ(g32(kFile + 100), 0xABCDu);
    EXPECT_TRUE(closes.empty());
    ASSERT_GE(seeks.size(), 1u);
    EXPECT_EQ(seeks[0], std::make_pair(0, 2));
    if (!(c.flags & 8)) {
      ASSERT_EQ(seeks.size(), 2u);
      EXPECT_EQ(seeks[1], std::make_pair(0, 0));
    }
  }
}

TEST_F(ConsoleFileOpen, AsynchronousOpenReopens) {
  EXPECT_EQ(qzonly_func_003de2f0(kFs, kFile, kPath, 1 | 16), 1);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[1].flags, 1 | 0x8000);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0], 5);
  EXPECT_EQ(g32(kFile + 96), 6u);
  EXPECT_EQ(g32(kFile + 48), 1u);
  EXPECT_EQ(g32(kFile + 56), 3u);
  // A later synchronous open of an asynchronous record keeps its status.
  EXPECT_EQ(qzonly_func_003de2f0(kFs, kFile, kPath, 1), 1);
  EXPECT_EQ(g32(kFile + 56), 3u);
}

TEST_F(ConsoleFileOpen, Failures) {
  open_fail_at = 0;
  EXPECT_EQ(qzonly_func_003de2f0(kFs, kFile, kPath, 1), 3);
  SetUp();
  open_fail_at = 1;
  EXPECT_EQ(qzonly_func_003de2f0(kFs, kFile, kPath, 1 | 16), 3);
  SetUp();
  file_size = -1;
  EXPECT_EQ(qzonly_func_003de2f0(kFs, kFile, kPath, 1), 3);
  EXPECT_EQ(closes.size(), 1u);
  SetUp();
  std::string long_path = "pak:" + std::string(300, 'a');
  std::strcpy(static_cast<char*>(qz_g2h(kPath)), long_path.c_str());
  EXPECT_EQ(qzonly_func_003de2f0(kFs, kFile, kPath, 1), 5);
  EXPECT_TRUE(opens.empty());
}


// ---- File-system name ----

namespace fsname {
constexpr GuestAddress kName = 0x410000;
constexpr GuestAddress kCopy = 0x411000;
uint32_t alloc_hint = 0, name_size = 0;
std::vector<GuestAddress> freed_names;
GuestAddress alloc(uint32_t size, uint32_t hint) {
  name_size = size;
  alloc_hint = hint;
  return kCopy;
}
void release(GuestAddress block) { freed_names.push_back(block); }
uint32_t length(GuestAddress text) { return static_cast<uint32_t>(std::strlen(static_cast<const char*>(qz_g2h(text)))); }
GuestAddress copy(GuestAddress dst, GuestAddress src) {
  std::strcpy(static_cast<char*>(qz_g2h(dst)), static_cast<const char*>(qz_g2h(src)));
  return dst;
}
}  // namespace fsname

// With no file system registered, no other one has the prefix, so the name is set.
TEST_F(EngineShims, FileSystemNameReplacesTheOldCopy) {
  EXPECT_EXIT(
      {
        using namespace fsname;
        setenv("QZPC_TRAP_CONTINUE", "1", 1);
        qzpc_trap_configure();
        s32(kSgMallocWord, qz_fn_h2g_sig(reinterpret_cast<void*>(&alloc), "iii"));
        s32(kSgFreeWord, qz_fn_h2g_sig(reinterpret_cast<void*>(&release), "vi"));
        s32(engine_words::kStringLengthWord, qz_fn_h2g_sig(reinterpret_cast<void*>(&length), "ii"));
        s32(engine_words::kStringCopyWord, qz_fn_h2g_sig(reinterpret_cast<void*>(&copy), "iii"));
        std::strcpy(static_cast<char*>(qz_g2h(kName)), "cdrom");
        s32(kFs + 12, 0x412000);
        bool ok = func_004bfa70(kFs, kName) == 1;
        ok = ok && name_size == 6 && alloc_hint == 0x401BE && g32(kFs + 12) == kCopy;
        ok = ok && std::strcmp(static_cast<const char*>(qz_g2h(kCopy)), "cdrom") == 0;
        ok = ok && freed_names.size() == 1 && freed_names[0] == 0x412000;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
