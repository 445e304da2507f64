// The store's script commands reached as the interpreter reaches them: through the script
// command table's entries {guest function, argument count} and the function registry.
#include "dat_fixture.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

using namespace dat_test;

constexpr GuestAddress kCommandTable = 0x7B92B0;

class ScriptCommands : public DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    // The executable's table: the party commands 133 and 213 at their own addresses, the others at
    // addresses that only the table names.
    plant(133, 0x16EA80, 2);
    plant(213, 0x16ECD0, 1);
    for (int id : {134, 209, 210, 211, 212, 326, 327}) plant(id, 0x1E00000 + 16 * GuestAddress(id), 1);
    qzpc_apply_patches();
  }
  static void plant(int id, GuestAddress fn, uint32_t args) {
    qz_guest_write32(kCommandTable + 8 * GuestAddress(id), fn);
    qz_guest_write32(kCommandTable + 8 * GuestAddress(id) + 4, args);
  }
  // Runs command `id` with the given parameters; returns what the command returned.
  static int32_t run(int id, std::vector<int32_t> params = {}) {
    outside().params = std::move(params);
    const GuestAddress fn = qz_guest_read32(kCommandTable + 8 * GuestAddress(id));
    return qz_fn_call_target<int32_t()>(fn, qz_fn_sig_parse("i"))();
  }
  static std::vector<int16_t> party() { return {datGameData().party, datGameData().party + 4}; }
  static void set_party(std::vector<int16_t> p) { std::copy(p.begin(), p.end(), datGameData().party); }
};

TEST_F(ScriptCommands, MoneyCommandsReadAddAndRemove) {
  datSetMoney(4321);
  EXPECT_EQ(run(209), 1);
  EXPECT_EQ(outside().returns, (std::vector<int32_t>{4321}));
  struct Case {
    int command;
    uint32_t money;
    int32_t amount;
    uint32_t after;
  };
  const Case cases[] = {
      {210, 100, 50, 150},       {210, 9999990, 20, 9999999}, {210, 100, -500, 0},
      {211, 100, 30, 70},        {211, 100, 100, 0},          {211, 100, 101, 0},
      {211, 100, 5000, 0},
      // A negative amount raises the money; a result above the range is stored as computed.
      {211, 5, -10000000, 10000005},
  };
  for (const Case& c : cases) {
    datSetMoney(c.money);
    outside().calls.clear();
    EXPECT_EQ(run(c.command, {c.amount}), 1);
    // REMOVE_MONEY reads its amount a second time when it subtracts.
    const bool twice = c.command == 211 && int32_t(c.money) >= c.amount;
    EXPECT_EQ(outside().calls, std::vector<std::string>(twice ? 2 : 1, "para 0")) << c.command;
    EXPECT_EQ(datGetMoney(), c.after) << c.command << " " << c.money << " " << c.amount;
  }
}

TEST_F(ScriptCommands, AddingAMemberFillsTheFirstFreeSlotOrReplacesTheThird) {
  struct Case {
    std::vector<int16_t> before;
    int32_t id;
    std::vector<int16_t> after;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 3, {3, 0, 0, 0}}, {{3, 0, 0, 0}, 4, {3, 4, 0, 0}}, {{3, 0, 5, 0}, 4, {3, 4, 5, 0}},
      {{3, 4, 5, 0}, 4, {3, 4, 5, 0}}, {{3, 4, 5, 0}, 5, {3, 4, 5, 0}}, {{3, 4, 5, 0}, 6, {3, 4, 6, 0}},
      {{3, 4, 5, 7}, 7, {3, 4, 7, 7}},  // slot 3 is neither tested nor written
  };
  for (const Case& c : cases) {
    set_party(c.before);
    // The id is parameter 1; parameter 0 is not read.
    EXPECT_EQ(run(133, {99, c.id}), 1);
    EXPECT_EQ(party(), c.after) << c.id;
  }
}

TEST_F(ScriptCommands, RemovingAMemberClosesTheGap) {
  struct Case {
    std::vector<int16_t> before;
    int32_t id;
    std::vector<int16_t> after;
  };
  const Case cases[] = {
      {{3, 4, 5, 0}, 4, {3, 5, 0, 0}}, {{0, 4, 0, 0}, 9, {4, 0, 0, 0}}, {{3, 4, 5, 0}, 3, {4, 5, 0, 0}},
      {{3, 4, 5, 0}, 5, {3, 4, 0, 0}}, {{3, 4, 5, 6}, 6, {3, 4, 5, 0}}, {{3, 4, 5, 6}, 3, {4, 5, 6, 6}},
      {{3, 4, 5, 0}, 7, {3, 4, 5, 0}},
  };
  for (const Case& c : cases) {
    set_party(c.before);
    EXPECT_EQ(run(213, {c.id}), 1);
    EXPECT_EQ(party(), c.after) << c.id;
  }
}

TEST_F(ScriptCommands, SlotsAreClearedReadSavedAndRestored) {
  set_party({3, -2, 5, 0});
  EXPECT_EQ(run(212, {1}), 1);
  EXPECT_EQ(run(212, {2}), 1);
  EXPECT_EQ(outside().returns, (std::vector<int32_t>{-2, 5}));  // sign-extended
  EXPECT_EQ(datGetPartyId(1), 0xFFFE);                           // zero-extended
  EXPECT_EQ(run(134, {0}), 1);
  EXPECT_EQ(party(), (std::vector<int16_t>{0, -2, 5, 0}));
  EXPECT_EQ(run(326), 1);
  EXPECT_EQ(std::memcmp(qz_g2h(0x7CDFA8), datGameData().party, 8), 0);
  set_party({7, 8, 9, 0});
  EXPECT_EQ(run(327), 1);
  EXPECT_EQ(party(), (std::vector<int16_t>{0, -2, 5, 0}));
  // A slot from the script outside 0..3 changes nothing and reads as 0.
  const auto before = snapshot();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(134, {4}), 1);
  EXPECT_EQ(run(134, {-1}), 1);
  EXPECT_EQ(run(212, {9}), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("CLEAR_PARTY_ID: slot 4 is outside 0..3"), std::string::npos);
  EXPECT_TRUE(changed(before).empty());
  EXPECT_EQ(outside().returns.back(), 0);
}

}  // namespace
