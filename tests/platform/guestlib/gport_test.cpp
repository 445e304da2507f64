// The port allocation area: placement and alignment from a fresh area, exhaustion, and the pool of
// host-text copies keyed by pointer. The area is process-global and only grows, so every case
// runs in a freshly started test binary.
#include "platform/guestlib/gport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "fresh_process.h"

namespace {

bool all_zero(GuestAddress g, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(qz_g2h(g));
  for (uint32_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

TEST(GportDeathTest, PlacesZeroedBlocksAtTheirAlignment) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        CHILD_CHECK(qz_guest_init() == 0);
        // Leave bytes behind in the area first: allocations must hand them out zeroed.
        std::memset(qz_g2h(kGportStart), 0xA5, 0x200);

        CHILD_CHECK(qz_gport_alloc(10, 4) == 0x3000000);  // alignment raised to 16
        CHILD_CHECK(all_zero(0x3000000, 10));
        CHILD_CHECK(*static_cast<uint8_t*>(qz_g2h(0x300000A)) == 0xA5);  // only the block is zeroed
        CHILD_CHECK(qz_gport_alloc(1, 64) == 0x3000040);
        CHILD_CHECK(qz_gport_alloc(0, 0) == 0x3000050);  // nothing taken
        CHILD_CHECK(qz_gport_alloc(0x30, 16) == 0x3000050);
        CHILD_CHECK(all_zero(0x3000050, 0x30));
        CHILD_CHECK(qz_gport_alloc(24, 0) == 0x3000080);
        // Not a power of two: refused, and the area is as it was.
        CHILD_CHECK(qz_gport_alloc(8, 48) == 0);
        CHILD_CHECK(qz_gport_alloc(8, 0x30000001u) == 0);
        CHILD_CHECK(qz_gport_alloc(8, 16) == 0x30000A0);
        CHILD_CHECK(qz_gport_alloc(1, 0x1000) == 0x3001000);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GportDeathTest, ExhaustionLeavesTheAreaAsItWas) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        CHILD_CHECK(qz_gport_alloc(16, 16) == 0x3000000);  // sets up the guest block itself
        const uint32_t room = kGportEnd - 0x3000010;
        CHILD_CHECK(qz_gport_alloc(room + 1, 16) == 0);
        CHILD_CHECK(qz_gport_alloc(0xFFFFFFFFu, 16) == 0);
        CHILD_CHECK(qz_gport_alloc(1, 0x80000000u) == 0);  // the aligned position lies beyond the area
        CHILD_CHECK(qz_gport_alloc(16, 16) == 0x3000010);  // next did not move

        // The last bytes of the area can be had, and then nothing more, not even 0 bytes.
        CHILD_CHECK(qz_gport_alloc(room - 16, 16) == 0x3000020);
        CHILD_CHECK(qz_gport_alloc(1, 16) == 0);
        CHILD_CHECK(qz_gport_alloc(0, 16) == 0);
        CHILD_CHECK(qz_gport_str("x") == 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GportDeathTest, TextCopiesAreKeptByPointer) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        CHILD_CHECK(qz_gport_str(nullptr) == 0);
        char text[] = "hello";
        const GuestAddress a = qz_gport_str(text);
        CHILD_CHECK(a == 0x3000000);
        CHILD_CHECK(std::memcmp(qz_g2h(a), "hello", 6) == 0);

        std::strcpy(text, "HELLO");
        CHILD_CHECK(qz_gport_str(text) == a);                      // same pointer, same copy
        CHILD_CHECK(std::memcmp(qz_g2h(a), "hello", 6) == 0);      // which is not refreshed
        const char same_text[] = "hello";
        const GuestAddress b = qz_gport_str(same_text);
        CHILD_CHECK(b == 0x3000010);  // another pointer gets its own copy, 16-byte aligned
        CHILD_CHECK(qz_gport_str("") != 0);
        CHILD_CHECK(qz_gport_alloc(1, 16) == 0x3000030);  // copies and blocks share the area
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GportDeathTest, ThePoolHoldsTwoHundredAndFiftySixTexts) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        // 257 distinct pointers into one buffer, each a different text.
        std::string buffer(300, 'a');
        std::vector<GuestAddress> got;
        for (int i = 0; i < kGportStrPoolSize; ++i) {
          GuestAddress g = qz_gport_str(buffer.c_str() + i);
          CHILD_CHECK(g != 0);
          CHILD_CHECK(std::strlen(static_cast<const char*>(qz_g2h(g))) == 300u - i);
          got.push_back(g);
        }
        CHILD_CHECK(qz_gport_str(buffer.c_str() + kGportStrPoolSize) == 0);
        CHILD_CHECK(qz_gport_str(buffer.c_str() + 5) == got[5]);  // known pointers still answer
        CHILD_CHECK(qz_gport_str(buffer.c_str() + 255) == got[255]);
        // Only the pool is full, not the area.
        CHILD_CHECK(qz_gport_alloc(16, 16) != 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
