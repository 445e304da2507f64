// The stratum configuration list: its creation with the initial values, its release, the
// destination table search, and the configuration script's commands 364 to 368 and 379 run
// through their command slots.
#include <gtest/gtest.h>

#include "../Harlow/Field/unit_fixture.h"
#include "Pennick/w_stparts_cfg.h"
#include "Pennick/w_stparts_proc.h"
#include "script_command.h"

namespace field_test {
namespace {

namespace sc = script_command;

// The list word is cleared first so that an address left in guest memory is not taken for a list.
// TearDown can release after any of these tests, even one that already freed its list, because
// release without a list does nothing.
class StratumCfgTest : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    qz_guest_write32(kStratumCfgWord, 0);
    sc::bind_script_commands({364, 365, 366, 367, 368, 379});
  }
  void TearDown() override {
    W_StParts_FreeStratumCfg();
    FieldUnits::TearDown();
  }
  static sc::Result cmd(uint32_t n, std::vector<int32_t> p) {
    sc::Result r{};
    run([&] { r = sc::run(n, p); });
    return r;
  }
};

TEST_F(StratumCfgTest, TheListStartsWithItsInitialValuesAndIsFreedOnce) {
  StratumCfg* l = nullptr;
  run([&] { l = W_StParts_InitStratumCfg(); });
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(qz_guest_read32(kStratumCfgWord), qz_h2g(l));
  EXPECT_EQ(stratum_cfg(), l);
  EXPECT_EQ(l->entryCount, 0);
  EXPECT_EQ(l->currentFloor, 1);
  EXPECT_EQ(l->currentStratum, 1);
  EXPECT_EQ(l->ready, 0);
  for (uint8_t s : l->states) EXPECT_EQ(s, kStratumHidden);
  EXPECT_EQ(l->mode, 0);
  EXPECT_EQ(l->shown, 1);
  EXPECT_EQ(l->markerTarget, 0);
  EXPECT_EQ(l->variant, 0);
  // The six values are or-ed together, so the single comparison with 0 holds only if each of them
  // is 0.
  EXPECT_EQ(l->barDelayA | l->barDelayB | l->rowDelay | l->scrollBarDelay | l->markStagger | l->markDelay, 0);
  run([] { W_StParts_FreeStratumCfg(); });
  EXPECT_EQ(qz_guest_read32(kStratumCfgWord), 0u);
  run([] { W_StParts_FreeStratumCfg(); });  // no list: nothing
  EXPECT_EQ(stratum_cfg(), nullptr);
}

TEST_F(StratumCfgTest, CommandsFillTheListByValue) {
  run([] { W_StParts_InitStratumCfg(); });
  // Command 365 takes a stratum counted from 1, kept at index stratum - 1, then its state and fade
  // counter: {3, 1, 7} sets states[2] to 1 and fades[2].counter to 7. The rows that change nothing
  // still answer done 1, so a script is not held up by them.
  for (auto [n, p] : std::vector<std::pair<uint32_t, std::vector<int32_t>>>{
           {364, {4}},
           {365, {1, 0, 33}},
           {365, {3, 1, 7}},
           {366, {1, 5}},
           {366, {0, 99}},  // stratum 0 adds nothing
           {366, {2, 36}},
           {366, {3, 400}},
           {367, {2, 36}},
           {368, {3}},
           {379, {1}},
           {365, {7, 0, 1}},  // no stratum 7: nothing
           {365, {0, 0, 1}},  // nor 0
       }) {
    const sc::Result r = cmd(n, p);
    EXPECT_EQ(r.done, 1) << n;
  }
  const StratumCfg* l = stratum_cfg();
  EXPECT_EQ(l->shown, 4);
  EXPECT_EQ(l->states[0], 0);
  EXPECT_EQ(l->fades[0].counter, 33);
  EXPECT_EQ(l->fades[0].delay, 0);
  EXPECT_EQ(l->states[1], kStratumHidden);
  EXPECT_EQ(l->states[2], 1);
  EXPECT_EQ(l->fades[2].counter, 7);
  for (int k : {3, 4, 5}) EXPECT_EQ(l->states[k], kStratumHidden) << k;
  // Four 366 rows went in; the one for stratum 0 left no gap, so the entries stay packed in call
  // order.
  ASSERT_EQ(l->entryCount, 3);
  const int want[3][2] = {{1, 5}, {2, 36}, {3, 400}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l->entries[i].stratum, want[i][0]);
    EXPECT_EQ(l->entries[i].floor, want[i][1]);
  }
  EXPECT_EQ(l->currentStratum, 2);
  EXPECT_EQ(l->currentFloor, 36);
  EXPECT_EQ(l->markerTarget, 3);
  EXPECT_EQ(l->variant, 1);
  // Destination rows: (1, 5) is row 1, (2, 36) row 5, (3, 400) none.
  EXPECT_EQ(FUN_00449c90(nullptr, 0), 1);
  // The second argument is an index into the entries, so index 1 looks up stratum 2, floor 36.
  EXPECT_EQ(FUN_00449c90(nullptr, 1), 5);
  EXPECT_EQ(FUN_00449c90(nullptr, 2), kStratumNoRow);
  EXPECT_EQ(stratum_cfg_row(6, 262), 27);
  EXPECT_EQ(stratum_cfg_row(0, 0), 28);  // the table's empty rows match an empty entry
}

TEST_F(StratumCfgTest, TheThirtyFirstEntryIsDroppedAndCommandsWithoutAListChangeNothing) {
  run([] { W_StParts_InitStratumCfg(); });
  // Floors number the entries from 1, so floor 30 in the last slot shows that the thirty-first was
  // dropped and not written over it.
  for (int i = 0; i < 31; ++i) EXPECT_EQ(cmd(366, {1, i + 1}).done, 1);
  EXPECT_EQ(stratum_cfg()->entryCount, 30);
  EXPECT_EQ(stratum_cfg()->entries[29].floor, 30);
  run([] { W_StParts_FreeStratumCfg(); });
  testing::internal::CaptureStderr();
  // One list of three parameters serves all six commands. Each reports done without creating a
  // list, so the list word stays 0.
  for (uint32_t n : {364u, 365u, 366u, 367u, 368u, 379u}) EXPECT_EQ(cmd(n, {2, 3, 4}).done, 1) << n;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no stratum configuration list"), std::string::npos);
  EXPECT_EQ(qz_guest_read32(kStratumCfgWord), 0u);
}

}  // namespace
}  // namespace field_test
