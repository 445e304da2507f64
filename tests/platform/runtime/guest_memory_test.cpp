#include "platform/runtime/guest_memory.h"

#include <gtest/gtest.h>

#include "platform/runtime/registry.h"

#include "platform/runtime/trap.h"

#include <cstdlib>
#include <vector>
#include <unistd.h>

#include "fresh_process.h"
#include "platform/os/crash.h"
#include "sanitizer_skip.h"

namespace {

// Queued from a static constructor, before the block exists: runs once at creation.
int queued_runs = 0;
bool block_existed_when_queued_ran = false;
const bool queued = [] {
  qz_guest_on_init([] {
    ++queued_runs;
    block_existed_when_queued_ran = qz_guest_base != nullptr;
  });
  return true;
}();

int static_probe = 0x1234;

class GuestMemory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qz_guest_init(), 0); }
};

TEST_F(GuestMemory, BlockIsAlignedAndInitialisersRunOnce) {
  EXPECT_TRUE(queued);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(qz_guest_base) & 0xFFFFFFFFull, 0u) << "block aligned to 4 GiB";
  EXPECT_EQ(queued_runs, 1);
  EXPECT_TRUE(block_existed_when_queued_ran);
  ASSERT_EQ(qz_guest_init(), 0);
  EXPECT_EQ(queued_runs, 1);

  static int late_runs;
  late_runs = 0;  // an earlier repetition's callback ran too
  qz_guest_on_init([] { ++late_runs; });
  EXPECT_EQ(late_runs, 1) << "a callback registered after creation runs at once";
}

TEST_F(GuestMemory, ConversionsAtTheEdgesAndThroughTheWindows) {
  SKIP_IF_IMAGE_PAST_64_MIB();
  uint8_t* base = qz_guest_base;
  EXPECT_EQ(qz_g2h(0), nullptr);
  EXPECT_EQ(qz_h2g(nullptr), 0u);
  EXPECT_EQ(qz_g2h(1), base + 1);
  EXPECT_EQ(qz_g2h(0x3FFFFFF), base + 0x3FFFFFF);
  EXPECT_EQ(qz_h2g(base + 0x3FFFFFF), 0x3FFFFFFu);
  EXPECT_EQ(qz_h2g(base), 0u);
  EXPECT_EQ(qz_h2g(base - 1), 0xFFFFFFFFu);
  EXPECT_EQ(qz_h2g(reinterpret_cast<void*>(0x1234)), 0x1234u) << "a small value is already a guest address";
  // Guest addresses above the committed block but outside every window map into the reservation.
  EXPECT_EQ(qz_g2h(0x8000000), base + 0x8000000);

  // The program's own image: a host static has a guest address in window 1.
  ASSERT_NE(qz_guest_image, nullptr);
  GuestAddress g = qz_h2g(&static_probe);
  EXPECT_EQ(g, kGuestImageWindow + static_cast<GuestAddress>(reinterpret_cast<uint8_t*>(&static_probe) - qz_guest_image));
  EXPECT_EQ(qz_guest_ptr<int>(g), &static_probe);
  EXPECT_EQ(qz_g2h(kGuestImageWindow), qz_guest_image);

  // Hardware page and scratchpad are separate zeroed host memory.
  for (GuestAddress a : {kGuestHardwarePage + 4, kGuestScratchpad + kGuestScratchpadSize - 4}) {
    SCOPED_TRACE(a);
    auto* p = static_cast<uint8_t*>(qz_g2h(a));
    EXPECT_FALSE(p >= base && p < base + kGuestReservation);
    EXPECT_EQ(qz_h2g(p), a);
    qz_guest_write32(a, 0xA5A5A5A5u);
    EXPECT_EQ(qz_guest_read32(a), 0xA5A5A5A5u);
  }
  EXPECT_EQ(qz_h2g(static_cast<uint8_t*>(qz_g2h(kGuestHardwarePage)) + 4), kGuestHardwarePage + 4);
}

// What is guest memory: the committed block and the windows, never a host pointer that the slow
// conversion's wrap makes a guest address of (one near the block, or in its uncommitted part), nor
// a small value that the conversion takes as a guest address already.
TEST_F(GuestMemory, OnlyTheBlockAndTheWindowsAreGuestMemory) {
  SKIP_IF_IMAGE_PAST_64_MIB();
  const uint8_t* base = qz_guest_base;
  const struct {
    const void* p;
    bool in_guest;
    GuestAddress as;  // what qz_h2g_try gives
  } rows[] = {
      {nullptr, true, 0},
      {reinterpret_cast<const void*>(0x1234), false, 0x1234},
      {reinterpret_cast<const void*>(0x3FFFFFF), false, 0x3FFFFFF},
      {base + 1, true, 1},
      {base + 0x3FFFFFF, true, 0x3FFFFFF},
      {&static_probe, true, qz_h2g(&static_probe)},
      {qz_g2h(kGuestScratchpad + 8), true, kGuestScratchpad + 8},
      {base - 1, false, 0xFFFFFFFFu},
      {base - 0x1000000, false, 0xFF000000u},
      {base + 0x4000000, false, 0x4000000u},
      {base + 0x100000000ull + 0x2000, false, 0x2000u},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.p);
    GuestAddress g = 0xDEADBEEF, t = 0xDEADBEEF;
    EXPECT_EQ(qz_h2g_in_guest(row.p, &g), row.in_guest);
    if (row.in_guest) {
      EXPECT_EQ(g, row.as);
    }
    ASSERT_TRUE(qz_h2g_try(row.p, &t));
    EXPECT_EQ(t, row.as);
  }
}

TEST_F(GuestMemory, HostPointerOutsideEveryRangeIsAGuestFault) {
  EXPECT_EXIT(
      {
        qz_os_init();
        qz_h2g(qz_guest_base + 0x200000000ull);
      },
      ::testing::ExitedWithCode(3),
      "qz guest fault: host pointer outside guest memory and every window stored as a guest address \\(0x[0-9a-f]+\\)\n"
      "(.|\n)*qz guest fault:   frame 0: exe\\+0x");
}

TEST_F(GuestMemory, StacksAreFirstFitWithinTheArea) {
  FreshProcess fresh;  // placement depends on every stack allocated so far
  EXPECT_EXIT(
      {
        uint8_t* area = qz_guest_base + kGuestStackArea;
        void* a = qz_guest_stack_alloc(4 << 20);
        void* b = qz_guest_stack_alloc(1 << 20);
        void* c = qz_guest_stack_alloc(4 << 20);
        CHILD_CHECK(a == area + kGuestPageSize);
        CHILD_CHECK(b == static_cast<uint8_t*>(a) + (4 << 20) + kGuestPageSize);
        CHILD_CHECK(c == static_cast<uint8_t*>(b) + (1 << 20) + kGuestPageSize);
        qz_guest_stack_free(b);
        void* d = qz_guest_stack_alloc(512 << 10);
        CHILD_CHECK(d == b);  // the freed gap is reused first
        // The usable part is writable to its very bottom.
        static_cast<volatile uint8_t*>(d)[0] = 1;
        static_cast<volatile uint8_t*>(d)[(512 << 10) - 1] = 1;

        CHILD_CHECK(qz_guest_stack_alloc(0) == nullptr);
        CHILD_CHECK(qz_guest_stack_alloc(kGuestStackAreaSize) == nullptr);  // 16 MiB plus the guard page
        CHILD_CHECK(qz_guest_stack_alloc(8 << 20) == nullptr);              // no room left for 8 MiB
        for (void* p : {a, c, d}) qz_guest_stack_free(p);
        qz_guest_stack_free(nullptr);
        qz_guest_stack_free(area + 12345);  // not the bottom of a live stack: ignored

        void* whole = qz_guest_stack_alloc(kGuestStackAreaSize - kGuestPageSize);
        CHILD_CHECK(whole == area + kGuestPageSize);  // an empty area takes a stack of its whole size
        qz_guest_stack_free(whole);

        std::vector<void*> many;
        for (int i = 0; i < kGuestMaxStacks; ++i) {
          void* p = qz_guest_stack_alloc(4096);
          CHILD_CHECK(p != nullptr);
          many.push_back(p);
        }
        CHILD_CHECK(qz_guest_stack_alloc(4096) == nullptr);  // a 65th stack
        for (void* p : many) qz_guest_stack_free(p);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(GuestMemory, OverflowIntoAGuardPageIsReportedAsSuch) {
  SKIP_UNDER_SANITIZER("the fault raised on purpose meets the sanitizer's own handler first");
  FreshProcess fresh;  // room for a stack, whatever other tests left allocated
  EXPECT_EXIT(
      {
        qz_os_init();
        auto* bottom = static_cast<volatile uint8_t*>(qz_guest_stack_alloc(64 << 10));
        bottom[-1] = 7;
      },
      ::testing::ExitedWithCode(139),
      "qzpc: CRASH access violation \\(0xc0000005\\)(.|\n)*qzpc:   write of address 0x[0-9a-f]+\n"
      "qz guest fault: access on guest address 0x02[0-9a-f]{6}: a coroutine stack overflowed into its guard page\n");
}

TEST_F(GuestMemory, StrayAccessBeyondTheCommittedBlockFaults) {
  EXPECT_EXIT(
      {
        qz_os_init();
        volatile uint8_t v = *static_cast<volatile uint8_t*>(qz_guest_base + 0x7000000);
        (void)v;
      },
      ::testing::ExitedWithCode(139),
      "qzpc:   read of address 0x[0-9a-f]+\nqz guest fault: access on guest address 0x07000000\n");
}

TEST_F(GuestMemory, FaultNoteForACodeAddressWithoutABody) {
  testing::internal::CaptureStderr();
  guest_fault_note(0xDEAD000000521408ull);
  guest_fault_note(0x1000);  // nothing to say about other host addresses
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qz guest fault: call of guest code address 0x00521408, which has no function in the table\n");
}

TEST_F(GuestMemory, CallingACodeAddressWithoutABodyStopsTheRunInOrder) {
  EXPECT_EXIT(
      {
        unsetenv("QZPC_TRAP_CONTINUE");
        qzpc_trap_configure();
        // What the registry hands out for an unbound guest function address.
        auto fn = reinterpret_cast<int (*)()>(qz_fn_g2h(0x501234));
        volatile int r = fn();
        (void)r;
      },
      ::testing::ExitedWithCode(kPendingStopExitCode),
      "^qzpc: stopped at guest function 0x00501234: no body is bound \\(exit code 4\\)\n");
}

TEST_F(GuestMemory, AssetBuffersAreGuestRamOrThePortArea) {
  struct Case {
    GuestAddress at;
    size_t len;
    bool inside;
  };
  const Case cases[] = {
      {0x100000, 16, true},          {0x1FFFFF0, 16, true},   {0x1FFFFF0, 17, false},
      {0xFFFF0, 16, false},          {0xFFFFF, 16, false},    {0x2000000, 16, false},
      {0x2800000, 4096, false},      {0x3000000, 16, true},   {0x3FFFFF0, 16, true},
      {0x100000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.at << "+" << c.len);
    EXPECT_EQ(qz_guest_asset_buffer_contains(qz_guest_base + c.at, c.len), c.inside);
  }
  EXPECT_FALSE(qz_guest_asset_buffer_contains(nullptr, 16));
  EXPECT_FALSE(qz_guest_asset_buffer_contains(&static_probe, sizeof static_probe));
}

}  // namespace
