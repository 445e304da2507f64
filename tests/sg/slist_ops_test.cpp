// The single list's empty, reserve, in-use array and array-handing destroy; the driver's word
// store.
#include <climits>

#include "sg_fixture.h"

namespace {

using namespace sgtest;
using SListOps = Engine;

// The state word of an allocation lies 12 bytes below the block handed out, so it can still be
// read after the block is freed.
bool live(GuestAddress block) { return qz_guest_read32(block - 12) == kLive; }

TEST_F(SListOps, ReserveGrowsWhenTheEntriesWouldReachTheCapacity) {
  struct Case {
    int32_t count, n;
    int32_t capacity_after;
  };
  // Capacity 20 throughout: growth adds n + capacity / 4 once count + n reaches 20.
  const Case cases[] = {{0, 19, 20}, {0, 20, 45}, {20, 0, 25}, {19, 1, 26}, {5, 3, 20}, {0, 0, 20}};
  // Traced: 19 + 1 reaches 20, so the capacity becomes 20 + 1 + 5 = 26, while 0 + 19 stays one
  // short and keeps 20. A full list grows even for n = 0, to 20 + 0 + 5 = 25.
  for (const Case& c : cases) {
    SgSList* list = qzsg__sgSListCreate(8, 0x412);
    ASSERT_NE(list, nullptr);
    list->numElementsFilled = c.count;
    const GuestAddress first = func_004c1f70(qz_h2g(list), c.n, 0x412);
    EXPECT_EQ(first, list->entries + 8u * c.count) << c.count << "+" << c.n;
    EXPECT_EQ(list->numElementsFilled, c.count + c.n);
    EXPECT_EQ(list->numElementsAlloced, c.capacity_after) << c.count << "+" << c.n;
    // Without growth the last allocation recorded is still the create's array of 20 * 8 = 160
    // bytes; with growth it is the new array, such as 26 * 8 = 208.
    EXPECT_EQ(arena().sizes.back(), c.capacity_after == 20 ? 160u : 8u * c.capacity_after);
    qzsg__sgSListDestroy(list);
  }
}

TEST_F(SListOps, FailedOrOverflowingReserveLeavesTheListUnchanged) {
  // The values fail in different ways: 5 needs growth that the arena denies, -1 is negative,
  // INT32_MAX overflows once added to 20, and 200000000 asks for about 1.6 GB.
  for (const int32_t n : {5, -1, INT32_MAX, 200000000}) {
    SgSList* list = qzsg__sgSListCreate(8, 0x412);
    list->numElementsFilled = 20;
    const SgSList before = *list;
    // Set after the create, which needs its own two blocks, and put back to -1 below so that the
    // next round's create can allocate.
    if (n == 5) arena().fail_after = 0;
    const SgError none{0, kSgErrorNone};
    qzsg_SgErrorSet(&none);
    EXPECT_EQ(func_004c1f70(qz_h2g(list), n, 0x412), 0u) << n;
    arena().fail_after = -1;
    EXPECT_EQ(list->entries, before.entries);
    EXPECT_EQ(list->numElementsFilled, 20);
    EXPECT_EQ(list->numElementsAlloced, 20);
    EXPECT_TRUE(live(list->entries));
    EXPECT_EQ(static_cast<uint32_t>(take_error().code), 0x80000013u) << n;
    qzsg__sgSListDestroy(list);
  }
}

TEST_F(SListOps, EmptyKeepsTheArrayAndDestroyFreesItWhenEmpty) {
  SgSList* list = qzsg__sgSListCreate(4, 0x412);
  const GuestAddress l = qz_h2g(list), entries = list->entries;
  func_004c1f70(l, 3, 0x412);
  EXPECT_EQ(func_004c2090(l), entries);
  FUN_004c1e60(l);
  EXPECT_EQ(list->numElementsFilled, 0);
  EXPECT_EQ(list->entries, entries);
  // An empty list reports no array even though it still holds one, so the destroy has nothing to
  // hand over and frees the array itself.
  EXPECT_EQ(func_004c2090(l), 0u);
  EXPECT_EQ(func_004c2130(l), 0u);
  EXPECT_FALSE(live(entries));
  EXPECT_FALSE(live(l));
}

TEST_F(SListOps, DestroyHandsAnInUseArrayToTheCaller) {
  SgSList* list = qzsg__sgSListCreate(4, 0x412);
  const GuestAddress l = qz_h2g(list), entries = list->entries;
  func_004c1f70(l, 2, 0x412);
  EXPECT_EQ(func_004c2130(l), entries);
  EXPECT_TRUE(live(entries));
  EXPECT_FALSE(live(l));
  // Ownership passed to the caller with the returned address, so the array is freed here; a free
  // already done by the destroy would count as a bad one.
  sg_free_guest(entries);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(SListOps, DriverWordStoreSucceeds) {
  const GuestAddress w = block(4);
  EXPECT_EQ(func_004d9510(w, 0xDEADBEEF), 1);
  EXPECT_EQ(qz_guest_read32(w), 0xDEADBEEFu);
}

}  // namespace
