// The party's script commands run through their command slots: the collected items of a
// character (equipment entries and stacks in the data store), the found-item flags of the
// follower slots, the kind of treasure a reporting follower opened and the followers' move points.
#include "Pennick/w_misc_party_cmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Harlow/Field/fld_blocks.h"
#include "Main/dat.h"
#include "Pennick/w_stparts_npc_think.h"
#include "script_command.h"

namespace {

namespace sc = script_command;

// The recording callback is a lambda without captures and cannot reach the fixture, so the list of
// cleared movers lives in a function static. SetUp empties it because it outlasts each test.
std::vector<KwlnTask*>& cleared() {
  static std::vector<KwlnTask*> c;
  return c;
}
const PartyCmdCalls kRecorder = {[](KwlnTask* mover) { cleared().push_back(mover); }};

class PartyCmd : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    // Zeroed rows count as absent from the field, so a test has only the followers it plants
    // itself.
    std::memset(qz_g2h(kFldPartyRows), 0, kFldUnitRowSize * kFldPartyRowCount);
    // The three found flags start at 1, which makes a reset to 0 visible. They lie 4 bytes apart,
    // and follower slot s uses entry s - 1.
    for (uint32_t s = 0; s < 3; ++s) qz_guest_write32(kMemberCollectedItems + 4 * s, 1);
    for (int32_t c = 1; c <= 11; ++c) empty_store(c);
    cleared().clear();
    W_Misc_UsePartyCmdCalls(&kRecorder);
    sc::bind_script_commands({334, 335, 336, 337, 338, 417, 486});
  }
  void TearDown() override { W_Misc_UsePartyCmdCalls(nullptr); }

  // Equipment is addressed by 0x100 | character, but the stacks by the plain character number;
  // mixing the two up would leave one half of the store filled.
  static void empty_store(int32_t c) {
    for (int32_t i = 0; i < 20; ++i) {
      datSetEquipmentId(0x100 | c, i, 0);
      datSetEquipmentRank(0x100 | c, i, 0);
      datSetEquipPairId(c, i, 0);
      datSetEquipPairValue(c, i, 0);
    }
  }
  // Follower slot s holds character c on the field.
  static FldUnit* follower(int s, uint16_t c) {
    // A follower counts as present through its non-zero resource; the two addresses are mere
    // markers here and stand for no real objects.
    FldUnit* row = fld_party_row(s);
    row->genus = 0x1E00000;
    row->sceneRes = 0x1E00100;
    row->charId = c;
    return row;
  }
  static std::vector<int32_t> flags() {
    std::vector<int32_t> f;
    for (uint32_t s = 0; s < 3; ++s) f.push_back(*qz_guest_ptr<uint8_t>(kMemberCollectedItems + 4 * s));
    return f;
  }
  // Runs a command that must finish at once and set a result. Commands 337 and 486 set none, so
  // the tests call sc::run directly for them.
  static int32_t value(uint32_t n, std::vector<int32_t> params, GuestAddress user = 0) {
    const sc::Result r = sc::run(n, std::move(params), user);
    EXPECT_EQ(r.done, 1) << n;
    EXPECT_TRUE(r.set) << n;
    return r.value;
  }
  // Character 4 with three equipment entries and stacks of counts 5, 0 and 2 in pairs 0 to 2.
  static void plant_collection() {
    // The id 0x8123 has its top bit set: read as a signed 16-bit number it would come out
    // negative.
    const int32_t ids[] = {120, 0x8123, 77};
    for (int32_t i = 0; i < 3; ++i) {
      datSetEquipmentId(0x104, i, ids[i]);
      datSetEquipmentRank(0x104, i, 200 + i);
    }
    const int32_t stacks[][2] = {{4001, 5}, {4002, 0}, {4003, 2}};
    for (int32_t i = 0; i < 3; ++i) {
      datSetEquipPairId(4, i, stacks[i][0]);
      datSetEquipPairValue(4, i, stacks[i][1]);
    }
  }
};

TEST_F(PartyCmd, TheCollectedListIsTheEquipmentThenTheStacksAboveNought) {
  plant_collection();
  EXPECT_EQ(value(334, {4}), 5);
  struct Case {
    int32_t k, id, count, rank;
  };
  // The list is 3 equipment entries plus 2 stacks, so k = 4 is the second stack counted, which is
  // pair 2. Equipment always counts 1, and only equipment has a rank; stacks give 0.
  const Case cases[] = {
      {0, 120, 1, 200}, {1, 0x8123, 1, 201}, {2, 77, 1, 202},  // the equipment, its id unsigned
      {3, 4001, 5, 0},  {4, 4003, 2, 0},                        // pair 1's count 0 is passed over
      {5, -1, -1, 0},   {-1, -1, -1, 0},                        // past or before the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(value(335, {4, c.k}), c.id);
    EXPECT_EQ(value(336, {4, c.k}), c.count);
    EXPECT_EQ(value(338, {4, c.k}), c.rank);
  }
}

TEST_F(PartyCmd, ANegativeStackCountIsSkippedAndCharactersOutsideOneToElevenReadNought) {
  datSetEquipPairId(2, 0, 4005);
  datSetEquipPairValue(2, 0, -3);
  datSetEquipPairId(2, 1, 4006);
  datSetEquipPairValue(2, 1, 1);
  EXPECT_EQ(value(334, {2}), 1);
  // Index 0 already gives pair 1, because the pair holding -3 takes up no place in the list.
  EXPECT_EQ(value(335, {2, 0}), 4006);
  // A bad character gives 0 for every query, whereas a bad index for a valid character gives -1 as
  // id and count.
  for (int32_t c : {0, 12, -1}) {
    SCOPED_TRACE(c);
    for (uint32_t n : {334u, 335u, 336u, 338u}) EXPECT_EQ(value(n, {c, 0}), 0) << n;
  }
}

TEST_F(PartyCmd, ClearingEmptiesAllTwentyEntriesAndStacksOfTheCharacterOnly) {
  plant_collection();
  // Index 19 is the last of the twenty, so a clear that stops at the end of the visible list, or
  // one entry early, fails here.
  datSetEquipmentId(0x104, 19, 55);  // beyond the entries the list uses
  datSetEquipPairId(4, 19, 4010);
  datSetEquipPairValue(4, 19, 9);
  datSetEquipmentId(0x105, 0, 66);
  // The command finishes without setting a result, so the outcome is read from the store itself.
  const sc::Result r = sc::run(337, {4});
  EXPECT_EQ(r.done, 1);
  EXPECT_FALSE(r.set);
  for (int32_t i = 0; i < 20; ++i) {
    ASSERT_EQ(datGetEquipmentId(0x104, i), 0) << i;
    ASSERT_EQ(func_00170a40(4, i), 0) << i;
    ASSERT_EQ(datGetEquipPairValue(4, i), 0) << i;
  }
  EXPECT_EQ(value(334, {4}), 0);
  EXPECT_EQ(datGetEquipmentId(0x105, 0), 66);
}

TEST_F(PartyCmd, ClearingResetsTheFoundFlagOfTheSlotsHoldingTheCharacterOrElseAllThree) {
  struct Case {
    const char* name;
    int32_t c;
    std::vector<int32_t> flags;
    uint16_t third = 7;  // the character in follower slot 3
  };
  const Case cases[] = {
      {"slot 2", 6, {1, 0, 1}},
      {"slot 3", 7, {1, 1, 0}},
      {"slots 2 and 3", 6, {1, 0, 0}, 6},  // a match in slot 2 goes on to slot 3
      {"in no slot", 9, {0, 0, 0}},
      {"absent from slot 1", 3, {0, 0, 0}},  // the row holds it but is not on the field
      {"out of range", 12, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case has changed the rows and flags, so each case builds them anew; only slots
    // 2 and 3 vary in being matched.
    std::memset(qz_g2h(kFldPartyRows), 0, kFldUnitRowSize * kFldPartyRowCount);
    fld_party_row(1)->charId = 3;  // not present
    follower(2, 6);
    follower(3, c.third);
    for (uint32_t s = 0; s < 3; ++s) qz_guest_write32(kMemberCollectedItems + 4 * s, 1);
    // Character 5 is cleared by no case, so this stack shows whether the fallback that resets all
    // three flags also touches other stores.
    datSetEquipPairId(5, 0, 4001);
    datSetEquipPairValue(5, 0, 3);
    EXPECT_EQ(sc::run(337, {c.c}).done, 1);
    EXPECT_EQ(flags(), c.flags);
    EXPECT_EQ(datGetEquipPairValue(5, 0), 3);  // nobody else's items go
  }
}

TEST_F(PartyCmd, TheTreasureKindIsTwoMinusTheChestBitUnlessTheItemWasTheUncollectedOne) {
  struct Case {
    uint16_t item, flags;
    int32_t kind;
  };
  // Only bit 0 of the flags counts: 0xFFFE has it clear and gives 2 - 0 = 2. Item 4021 gives 0
  // whatever the bit.
  const Case cases[] = {{4001, 0, 2}, {4001, 1, 1}, {33, 0xFFFE, 2}, {4021, 0, 0}, {4021, 1, 0}};
  FldUnit* row = follower(2, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    row->pickedItem[0] = c.item;
    row->pickedItem[1] = c.flags;
    // The command finds its follower through the script's user word, which here holds the guest
    // address of the row.
    EXPECT_EQ(value(417, {}, qz_h2g(row)), c.kind);
  }
  EXPECT_EQ(value(417, {}, 0), 0);  // a script without its follower's row
}

TEST_F(PartyCmd, ClearingMovePointsReachesEachPresentFollowersMoverThroughItsThinkTask) {
  std::vector<KwlnTask*> movers;
  for (int s = 1; s <= 3; ++s) {
    FldUnit* row = follower(s, static_cast<uint16_t>(s + 1));
    // The record becomes the think task's work data and leads back to the row, whose moverTask
    // names the mover to clear; the command follows that chain.
    auto* think = static_cast<NpcThink*>(sg_calloc(1, sizeof(NpcThink), 0));
    think->row = qz_h2g(row);
    row->thinkTask = qz_h2g(kwlnTaskCreate(nullptr, "think", 100, nullptr, nullptr, think));
    movers.push_back(kwlnTaskCreate(nullptr, "mover", 100, nullptr, nullptr, nullptr));
    row->moverTask = qz_h2g(movers.back());
  }
  // Slot 2 keeps its think task and mover, so its absence alone must be what leaves it out.
  fld_party_row(2)->sceneRes = 0;  // off the field
  const sc::Result r = sc::run(486);
  EXPECT_EQ(r.done, 1);
  EXPECT_FALSE(r.set);
  // The movers are cleared in slot order, and movers[1] is missing from the list.
  EXPECT_EQ(cleared(), (std::vector<KwlnTask*>{movers[0], movers[2]}));

  cleared().clear();
  fld_party_row(1)->thinkTask = 0;  // a follower without its think task is passed over
  EXPECT_EQ(sc::run(486).done, 1);
  EXPECT_EQ(cleared(), (std::vector<KwlnTask*>{movers[2]}));
}

TEST_F(PartyCmd, TheCommandSlotsAreThePartysBodies) {
  const struct {
    uint32_t n;
    const void* fn;
  } rows[] = {
      {334, reinterpret_cast<const void*>(&W_Misc_ScrCmd_COUNT_MEMBER_COLLECTED_ITEMS)},
      {335, reinterpret_cast<const void*>(&W_Misc_ScrCmd_GET_MEMBER_COLLECTED_ITEM_ID)},
      {336, reinterpret_cast<const void*>(&W_Misc_ScrCmd_GET_MEMBER_COLLECTED_ITEM_COUNT)},
      {337, reinterpret_cast<const void*>(&W_Misc_ScrCmd_CLEAR_MEMBER_COLLECTED_ITEMS)},
      {338, reinterpret_cast<const void*>(&FUN_00424880)},
      {417, reinterpret_cast<const void*>(&FUN_00424f10)},
      {486, reinterpret_cast<const void*>(&W_Misc_ScrCmd_CLEAR_FOLLOWER_MOVE_POINTS)},
  };
  // The slot holds a guest function word, which is turned back into a host pointer before the
  // comparison. This catches a command number bound to the wrong body even where two bodies would
  // answer alike.
  for (const auto& r : rows) EXPECT_EQ(qz_fn_g2h(qz_guest_read32(sc::slot(r.n))), r.fn) << r.n;
}

}  // namespace
