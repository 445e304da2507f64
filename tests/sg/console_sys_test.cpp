// The console system pieces of the engine unit: the VBLANK-start installer on the runtime's
// interrupt emulation, the DMA channel wait and watch, and the MPEG decoder helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "sg/sg_console_sys.h"

namespace {

// Drives the console services through guest memory and checks return values and the words left
// behind. The VBLANK cases run in a child process through EXPECT_EXIT, so an installed handler,
// this counter and a trap do not reach the other cases. The ConsoleSys cases work on fixed guest
// blocks that SetUp clears and links anew.
int vblanks = 0;
int32_t counting_handler(int32_t cause) {
  if (cause == kIntcVblankStart) ++vblanks;
  return 0;
}
GuestAddress handler() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&counting_handler), "ii"); }

constexpr GuestAddress kChannel = 0x1200000;
constexpr GuestAddress kDecoder = 0x1201000;
constexpr GuestAddress kInternal = 0x1202000;

class ConsoleSys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // The channel, the decoder and its internal words as a fresh block has them (an earlier case
    // or repetition wrote them).
    std::memset(qz_g2h(kChannel), 0, kInternal + 0x1000 - kChannel);
    // Word 16 of the decoder holds the address of its internal block. It goes in after the clear,
    // which spans all three blocks and would wipe it.
    qz_guest_write32(kDecoder + 16 * 4, kInternal);
  }
  static uint32_t internal(uint32_t k) { return qz_guest_read32(kInternal + 4 * k); }
};

TEST(ConsoleSysVblank, TheFirstInstallReturnsZeroAndTheHandlerRunsAtEachVblankStart) {
  // Exit codes tell the failing step: 2 to 5 for the steps in order, and 10 plus the count when
  // the handler ran the wrong number of times, such as 12 for two.
  EXPECT_EXIT(
      {
        if (qz_guest_init() != 0) _exit(2);
        vblanks = 0;
        if (qzsg_func_00418b18(handler()) != 0) _exit(3);
        if (qz_guest_read32(kSgVblankHandlerWord) != handler()) _exit(4);
        if (!qzpc_intc_is_enabled(kIntcVblankStart)) _exit(5);
        for (int i = 0; i < 3; ++i) qzpc_intc_raise(kIntcVblankStart);
        _exit(vblanks == 3 ? 0 : 10 + vblanks);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ConsoleSysVblank, ASecondInstallOrARemovalStopsWithTheTrapLine) {
  // true installs a second time, false passes 0 to remove. Exit code 0 is reached only if no trap
  // fires, and it fails the case.
  for (bool second : {true, false}) {
    SCOPED_TRACE(second);
    EXPECT_EXIT(
        {
          qz_guest_init();
          qzsg_func_00418b18(handler());
          qzsg_func_00418b18(second ? handler() : 0);
          _exit(0);
        },
        ::testing::ExitedWithCode(3), "TRAP RemoveIntcHandler");
  }
}

TEST_F(ConsoleSys, TheDmaWaitOnlyFlipsTheBusyBit) {
  qz_guest_write32(kChannel, 0x1FF);  // busy, with other control bits
  EXPECT_EQ(qzsg_sceDmaSync(kChannel, 1, 0), 1);
  // Mode 1 asked and changed nothing; mode 0 clears the busy bit 0x100 at once, so 0x1FF becomes
  // 0xFF and the next question answers 0.
  EXPECT_EQ(qzsg_sceDmaSync(kChannel, 0, 0), 0);
  EXPECT_EQ(qz_guest_read32(kChannel), 0xFFu);
  EXPECT_EQ(qzsg_sceDmaSync(kChannel, 1, 0), 0);
  // The watch compares the channel's current address in mode 1.
  qz_guest_write32(kChannel + 16, 0x5000);
  EXPECT_EQ(qzsg_sceDmaWatch(kChannel, 0x5001, 1, 0), 1);
  EXPECT_EQ(qzsg_sceDmaWatch(kChannel, 0x5000, 1, 0), 0);
}

TEST_F(ConsoleSys, MpegHelpersTouchTheirInternalWords) {
  // Returns the previous value: 0 from the cleared block, then the 7 just stored.
  EXPECT_EQ(qzsg__sceMpegSetBrokenLink(kDecoder, 7), 0u);
  EXPECT_EQ(qzsg__sceMpegSetBrokenLink(kDecoder, 9), 7u);
  EXPECT_EQ(internal(63), 9u);
  EXPECT_EQ(qzsg_func_0041f2b8(kDecoder, 1, 2, 3), kInternal);
  EXPECT_EQ(internal(42), 1u);
  EXPECT_EQ(internal(43), 2u);
  EXPECT_EQ(internal(44), 3u);
  // A nonzero seed, so the zero check on words 35 to 37 shows a real clear.
  qz_guest_write32(kInternal + 4 * 36, 5);
  EXPECT_EQ(qzsg_sceMpegResetDefaultPtsGap(kDecoder), 1);
  EXPECT_EQ(internal(35) | internal(36) | internal(37), 0u);
  EXPECT_EQ(qzsg_sceMpegSetImageBuff(kDecoder, 0xABC0), 1);
  EXPECT_EQ(internal(59), 0xABC0u);
  EXPECT_EQ(qzsg_func_0041f5b0(kDecoder), kInternal + 200);
  EXPECT_EQ(qzsg_func_0041f5c0(kDecoder), kInternal + 200);
  EXPECT_EQ(qzsg_func_0041f328(kDecoder, 2, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(qzsg_func_0041f130(), 1);
  const GuestAddress alloc = 0x1203000;
  qzsg__sceMpegAlalcInit(alloc, 0x100000, 0x2000);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(qz_guest_read32(alloc + 4 * k), (k == 1 ? 0x2000u : 0x100000u)) << k;
  EXPECT_EQ(qzsg_func_004176a0(), 0x77F280u);
  EXPECT_EQ(qzsg_func_00415930(), 1);
  EXPECT_EQ(qzsg_func_00415950(), 1);
}

}  // namespace
