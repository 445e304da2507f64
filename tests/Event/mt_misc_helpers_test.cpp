// The event module's thin helpers: draws from the shared effect generator, the percent roll, the
// portrait requests and releases through the portrait bank manager, the effect table's append and
// the "FrameVar" task.
#include <gtest/gtest.h>

#include "../Kernel/task_fixture.h"
#include "Event/Fcl/fcl_bank.h"
#include "Event/evt_light.h"
#include "Event/evt_work.h"
#include "Event/mt_misc.h"
#include "Fcl/fcl_fixture.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/Kwln/kwln_task.h"

namespace {

// The answer of the one service below that returns a variable value; it is at namespace scope so
// that a lambda without captures can read it.
bool gShown = false;
// The entries are matched by position, so their order must follow the members of FclBankServices.
// All of them do nothing or answer 0, except the seventh, which returns gShown.
const FclBankServices kSlots = {[](int16_t, int32_t, int32_t, int32_t) {},
                                [](int16_t, int32_t) {},
                                [](int16_t, int32_t) {},
                                [](int16_t, float, float) {},
                                [](int16_t, uint8_t) {},
                                [](int16_t) {},
                                [](int16_t) -> int32_t { return gShown; },
                                [](int16_t, int16_t) {},
                                [](int32_t) -> int32_t { return 0; }};

class MtMiscHelpers : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gShown = false;
    // The services are in place before the manager is created, and TearDown takes them away before
    // the guest memory's own teardown.
    fclBankUseServices(&kSlots);
    ASSERT_NE(fclBankManagerCreate(), 0u);
  }
  void TearDown() override {
    fclBankUseServices(nullptr);
    Guest::TearDown();
  }
  static FclBank& bank(int i) { return fclBankManagerGet()->banks[i]; }
  // Calls the manager's update directly, once per frame, with no task and no kernel pass.
  static void frame(int n = 1) {
    for (int i = 0; i < n; ++i) fclBankManagerUpdateTask(nullptr);
  }
};

TEST_F(MtMiscHelpers, DrawsComeFromTheSharedEffectGenerator) {
  EffRandState* shared = qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  effMiscRandInit(shared, 1234);
  // A copy by value predicts the draws: advanced in step with the shared state, it must give the
  // same twenty numbers.
  EffRandState copy = *shared;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(FUN_00395200(37), static_cast<int32_t>(effMiscRandRange(&copy, 37))) << i;
  int zero = 0, hundred = 0;
  // The roll tests a draw from 0 to 99 for being below the percentage, so 0 can never succeed and
  // 100 cannot fail.
  for (int i = 0; i < 50; ++i) zero += mtMiscRandomPercentBelow(0), hundred += mtMiscRandomPercentBelow(100);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(hundred, 50);
  // A percent roll is one draw below 100: the shared state moves by exactly one draw.
  copy = *shared;
  const int32_t expected = effMiscRandRange(&copy, 100) < 30 ? 1 : 0;
  EXPECT_EQ(mtMiscRandomPercentBelow(30), expected);
  // If the roll had drawn twice or not at all, the two states would have parted and this wide draw
  // would very likely differ.
  EXPECT_EQ(FUN_00395200(1000), static_cast<int32_t>(effMiscRandRange(&copy, 1000)));
}

TEST_F(MtMiscHelpers, PortraitRequestsPackTheirIdWithUnsignedBoundsAndMarkTheWork) {
  // The id is character, expression and variant in one byte each: 7, 2, 3 gives 0x070203. A value
  // out of bounds becomes 0, as with character 300, expression 16 and variant 20; compared
  // unsigned, -1 and -2 are out of bounds too.
  const struct {
    int32_t side, character, expression, variant;
    uint32_t id;
    uint16_t open;
  } cases[] = {{0, 7, 2, 3, 0x070203, 0x200},  {1, 9, 15, 15, 0x090F0F, 0x300}, {0, 300, 4, 1, 0x000401, 0x200},
               {0, 5, 16, 2, 0x050002, 0x200}, {1, -1, -2, 20, 0, 0x300},       {0, 255, 0, 0, 0xFF0000, 0x200}};
  for (const auto& c : cases) {
    // Each case needs a new manager, since a further request in the same one takes the next bank,
    // as the request after the loop does with bank 1.
    TearDown();
    SetUp();
    EvtWork work{};
    FUN_00395430(&work, c.side, c.character, c.expression, c.variant);
    EXPECT_EQ(work.flags, 0x1000u);
    frame();
    EXPECT_EQ(bank(0).id, c.id) << c.character;
    EXPECT_EQ(bank(0).flags & 0xFF00, c.open) << c.character;
  }
  FUN_00395430(nullptr, 0, 1, 1, 1);  // no work to mark: the request still goes out
  frame();
  EXPECT_EQ(bank(1).id, 0x010101u);
}

TEST_F(MtMiscHelpers, ReleasingASidesPortraitSetsTheCloseStateOnItsOpenBank) {
  FUN_003954e0(0);  // nothing open: nothing happens
  EvtWork work{};
  FUN_00395430(&work, 1, 7, 2, 3);
  gShown = true;
  // Several passes with the service answering shown let the bank open; only then does side 1
  // report its portrait's id.
  frame(8);
  ASSERT_EQ(fclBankManager003cf3a0(1), 0x070203);
  FUN_003954e0(0);  // the other side has no bank
  EXPECT_EQ(bank(0).flags & 0x0400, 0);
  FUN_003954e0(1);
  // The 0x0400 bit was still clear after the release of side 0, so it is this call that sets it.
  EXPECT_EQ(bank(0).flags & 0x0500, 0x0500);
}

TEST_F(MtMiscHelpers, TheEffectTableTakesEightAppendedImages) {
  EvtEffectTable table{};
  // Entry 0 starts with an old request and name, to show that appending resets both and does not
  // just store the image.
  table.entries[0].request = 77;
  table.entries[0].name[0] = 'x';
  // Nine images, 0x100 to 0x180, go to eight entries: the last is dropped, the count stays at
  // eight and entry 7 keeps 0x170.
  for (GuestAddress image = 0x100; image < 0x100 + 9 * 0x10; image += 0x10) mtMiscAppendEntry(&table, image);
  EXPECT_EQ(table.count, kEvtEffectEntries);
  EXPECT_EQ(table.entries[0].image, 0x100u);
  EXPECT_EQ(table.entries[0].request, 0u);
  EXPECT_EQ(table.entries[0].name[0], '\0');
  EXPECT_EQ(table.entries[7].image, 0x170u);
}

class FrameVarTask : public task_test::TaskTest {};

TEST_F(FrameVarTask, ItIsNamedAtItsPriorityAndKeepsRunning) {
  KwlnTask* parent = make("parent", 10);
  KwlnTask* t = mtMiscCreateFrameVarTask(parent);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "FrameVar");
  EXPECT_EQ(t->priority, 4207u);
  EXPECT_EQ(qz_guest_ptr<KwlnTask>(t->parent), parent);
  for (int i = 0; i < 3; ++i) kwlnTaskUpdateAll();
  // The low four flag bits are compared with those of the parent, a plain task that went through
  // the same three passes.
  EXPECT_EQ(t->flags & 0xF, parent->flags & 0xF) << "still alive beside its parent";
}

}  // namespace
