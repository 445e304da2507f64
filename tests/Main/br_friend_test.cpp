// Growth of the party members: experience with level-ups and the skills learned and forgotten,
// the starting equipment, the equipment window and the morning renewal, and the evolution
// script command.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Result/br_friend.h"
#include "dat_fixture.h"
#include "semblan_tables.h"

namespace dat_test {
namespace {

// Runs the growth and equipment rules of the party members on tables and member records built in
// guest memory. The fixture lays out empty item tables and resets the members; a test then adds
// item ranks, equipment rows, a Semblan and a level, and calls the rule under test. Results are
// read from the member records, the captured output and the list of report lines kept here. Where
// a rule must leave things alone, the test takes a snapshot after its setup and asks which bytes
// have changed since.
std::vector<int>& asserts() {
  static std::vector<int> v;
  return v;
}
void on_assert(const char* source, int line) {
  if (std::string(source) == "src/Main/Battle/Result/br_friend") asserts().push_back(line);
}

// Weapon ids below 1000, armour 1000+, footwear 2000+, accessories 3000+.
constexpr int kWeaponA = 12, kWeaponB = 13, kWeaponOld = 11, kArmour = 1005, kShoes = 2007, kRing = 3009;

// Equipment is held in two steps: equipIdx gives for each slot the entry worn, or -1 for none, and
// equipped holds the items by entry. Slot and entry numbers may therefore differ, and a test that
// sets only one of the two leaves the record half filled.
class BrFriendTest : public DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    tables = std::make_unique<SemblanTables>();
    // Guest memory is handed out from the end of the Semblan tables, so they have to exist before
    // the first take.
    next_ = tables->end();
    weapons_ = take(kDatWeaponTableWord, 1000 * sizeof(DatWeaponRecord));
    armour_ = take(kDatArmorTableWord, 1000 * sizeof(DatArmorRecord));
    footwear_ = take(kDatFootwearTableWord, 1000 * sizeof(DatArmorRecord));
    accessories_ = take(kDatAccessoryTableWord, 1000 * sizeof(DatAccessoryRecord));
    // Members 2 to 10 lie at indexes 0 to 8, hence the m - 2 wherever a record is looked up.
    for (int m = 2; m <= 10; ++m) {
      DatMemberRecord& r = datGameData().members[m - 2];
      for (int k = 0; k < 4; ++k) {
        r.equipIdx[k] = -1;
        r.equipped[k] = DatEquipEntry{};
        r.saved[k] = DatEquipEntry{};
        r.playerEquipped[k] = 0;
      }
      r.presetLevel = 0;
    }
    // A table word of 0 means that the member has no table, so a test only gets the tables it puts
    // in itself.
    for (int k = 0; k < 8; ++k) qz_guest_write32(kBrMemberEquipTableWords + 4 * k, 0);
    asserts().clear();
    Q_AssertObserve(on_assert);
    brfUseScriptParameter(int_para);
  }
  void TearDown() override {
    brfUseScriptParameter(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  // Hands out zeroed memory in rising order, stores its address in the table word and moves on to
  // the next multiple of 16: 20 bytes taken at 0x1000 leave next_ at 0x1020. Nothing is given
  // back; a second take for the same word just points it at the new block.
  GuestAddress take(GuestAddress word, uint32_t bytes) {
    const GuestAddress a = next_;
    std::memset(qz_g2h(a), 0, bytes);
    qz_guest_write32(word, a);
    next_ = (a + bytes + 15) & ~15u;
    return a;
  }
  // Position of a member in the list of equipment table words.
  static int table_slot(int member) { return member <= 5 ? member - 2 : member - 3; }
  // Members 2 to 5 use words 0 to 3 and members 7 to 10 words 4 to 7. Member 6 has no word and
  // must not be passed: it would work out to 3, the word of member 5. The block is one row longer
  // than the list, so a zeroed row follows the last one.
  void put_table(int member, std::initializer_list<BrMemberEquipRow> rows) {
    GuestAddress at = take(kBrMemberEquipTableWords + 4 * table_slot(member),
                           static_cast<uint32_t>((rows.size() + 1) * sizeof(BrMemberEquipRow)));
    for (const BrMemberEquipRow& r : rows) {
      std::memcpy(qz_g2h(at), &r, sizeof r);
      at += sizeof r;
    }
  }
  // The rank field (before the price) and a recognisable attack or defense of an item.
  void put_item(int id, uint16_t rank, uint16_t base = 0) {
    // The id picks the table and id % 1000 the record: 1005 is armour 5, 2007 footwear 7, 3009
    // accessory 9. For an accessory only the rank is stored and base is ignored.
    if (id < 1000) {
      auto* r = qz_guest_ptr<DatWeaponRecord>(weapons_ + sizeof(DatWeaponRecord) * id);
      r->order = rank;
      r->attack = base;
    } else if (id < 3000) {
      auto* r = qz_guest_ptr<DatArmorRecord>((id < 2000 ? armour_ : footwear_) + sizeof(DatArmorRecord) * (id % 1000));
      r->order = rank;
      r->base = base;
    } else {
      qz_guest_ptr<DatAccessoryRecord>(accessories_ + sizeof(DatAccessoryRecord) * (id % 1000))->order = rank;
    }
  }
  // Member m wears `item` from entry `entry` in slot `slot`.
  static void wear(int m, int slot, int entry, int item) {
    DatMemberRecord& r = datGameData().members[m - 2];
    r.equipped[entry].itemId = static_cast<uint16_t>(item);
    r.equipIdx[slot] = static_cast<int16_t>(entry);
  }
  static DatMemberRecord& member(int m) { return datGameData().members[m - 2]; }
  // Levels are kept by unit, apart from the level in the member's Semblan. A member without an
  // entry here counts as level 1.
  static void set_level(int m, int level) { outside().levels[datGetUnit(m)] = level; }
  // Member m holds party Semblan `id` (owner m) at `level` with the experience of that level.
  void give_semblan(int m, int id, int level, std::initializer_list<int16_t> skills) {
    DatSemblan& s = member(m).semblan;
    // The bonus stats are cleared as well, so a test that wants some sets them after this call.
    std::memset(&s, 0, sizeof s);
    s.flags = 1;
    s.id = static_cast<uint16_t>(id);
    s.level = static_cast<uint8_t>(level);
    int k = 0;
    for (int16_t v : skills) s.skills[k++] = v;
    // Level l starts at 100 x l, so a Semblan placed at level 5 has 500 and reaches level 6 at
    // 600. The table belongs to the member, not to the Semblan id.
    for (int l = 2; l <= 99; ++l) tables->set_party_exp(m, l, 100u * static_cast<uint32_t>(l));
    s.exp = 100u * static_cast<uint32_t>(level);
  }
  static std::vector<int16_t> skills_of(int m) {
    const DatSemblan& s = member(m).semblan;
    return {s.skills, s.skills + 8};
  }

  std::unique_ptr<SemblanTables> tables;
  GuestAddress next_ = 0, weapons_ = 0, armour_ = 0, footwear_ = 0, accessories_ = 0;
};

std::string run_captured(void (*f)()) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// ---- Experience ----

TEST_F(BrFriendTest, ExperienceShortOfALevelChangesOnlyTheTotal) {
  // The entry at level 6 would be learned if the one missing point were overlooked.
  tables->set_party(192, 2, {{6, 1, 21}});
  give_semblan(2, 192, 5, {10});
  const auto before = snapshot();
  testing::internal::CaptureStdout();
  brfAddFriendExperience(2, 99);  // 500 + 99 < 600
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "friend 2\n");
  const GuestAddress exp = qz_h2g(&member(2).semblan.exp);
  // 500 is 0x1F4 and 599 is 0x257, so the two low bytes change and form a single range, which must
  // lie within the four bytes of exp.
  ASSERT_EQ(changed(before).size(), 1u);
  EXPECT_GE(changed(before)[0].first, exp);
  EXPECT_LE(changed(before)[0].second, exp + 3);
  EXPECT_EQ(member(2).semblan.exp, 599u);
}

TEST_F(BrFriendTest, ThreeLevelsLearnAndForgetInEntryOrderAndDropASkillWithNoFreeSlot) {
  // Levels 6 to 8 are gained; entries at 5 and 9 lie outside the window.
  tables->set_party(194, 3, {{5, 1, 20}, {6, 1, 0x21}, {7, 2, 10}, {8, 1, 0x22}, {8, 3, 0x40}, {9, 1, 0x23}});
  // This is the only gain planted, so natural[0] must end at 2 after the three levels.
  tables->set_party_gain(194, 6, 0, 2);
  give_semblan(3, 194, 5, {10, 11});
  set_level(3, 5);
  testing::internal::CaptureStdout();
  // 500 + 350 = 850 lies between 800 and 900. The 5 in the last line of output is the level given
  // by set_level, not the number of levels gained, which is 3.
  brfAddFriendExperience(3, 350);  // 850: level 8
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "friend 3\nadd skill 21\nremove skill a\nadd skill 22\nf3 lv up 5\n");
  EXPECT_EQ(member(3).semblan.level, 8);
  EXPECT_EQ(member(3).semblan.natural[0], 2);
  // Kind 1 learns and kind 2 forgets; the entry of kind 3 does neither. Forgetting 10 closes the
  // gap, so 11 moves to the front and 0x22 goes in behind 0x21.
  EXPECT_EQ(skills_of(3), (std::vector<int16_t>{11, 0x21, 0x22, 0, 0, 0, 0, 0}));

  // All eight slots in use: the learned skill is dropped, the level still rises.
  tables->set_party(196, 4, {{6, 1, 0x30}});
  give_semblan(4, 196, 5, {1, 2, 3, 4, 5, 6, 7, 8});
  testing::internal::CaptureStdout();
  // 500 + 100 is exactly the 600 of level 6. The "add skill" line is printed although no slot
  // takes the skill, so only the skill list tells whether it was learned.
  brfAddFriendExperience(4, 100);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "friend 4\nadd skill 30\nf4 lv up 1\n");
  EXPECT_EQ(member(4).semblan.level, 6);
  EXPECT_EQ(skills_of(4), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(asserts().empty());
}

// 1 and 11 are the nearest numbers outside the range. The "friend" line is printed before the
// number is checked, so it appears for both.
TEST_F(BrFriendTest, AMemberOutsideTwoToTenIsReportedAndNothingChanges) {
  const auto before = snapshot();
  testing::internal::CaptureStdout();
  brfAddFriendExperience(11, 50);
  brfAddFriendExperience(1, 50);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "friend 11\nfriend 1\n");
  EXPECT_EQ(asserts(), (std::vector<int>{111, 111}));
  EXPECT_TRUE(changed(before).empty());
}

// ---- Starting equipment ----

TEST_F(BrFriendTest, StartingEquipmentComesFromRowZeroAndMemberSixHasFixedItems) {
  put_item(kWeaponA, 1, 40);
  put_item(kArmour, 1, 9);
  // Only the row at level 0 may be used; kWeaponB in the second row must not turn up.
  put_table(2, {{0, 0, {kWeaponA, kArmour, 0, 0}}, {5, 0, {kWeaponB, 0, 0, 0}}});
  put_table(3, {{4, 0, {0, 0, kShoes, 0}}});  // a row 0 above level 0 is reported, still used
  func_001fa0d0();
  EXPECT_EQ(asserts(), std::vector<int>{200});

  EXPECT_EQ(member(2).equipped[0].itemId, kWeaponA);
  EXPECT_EQ(member(2).equipped[0].attack, 40);
  EXPECT_EQ(member(2).equipped[1].defense, 9);
  EXPECT_EQ(member(2).equipped[2].itemId, 0);
  // A 0 in the row leaves its slot at -1, while an item goes into the entry with the number of its
  // slot.
  EXPECT_EQ((std::vector<int16_t>{member(2).equipIdx, member(2).equipIdx + 4}), (std::vector<int16_t>{0, 1, -1, -1}));
  EXPECT_EQ(member(3).equipped[2].itemId, kShoes);
  EXPECT_EQ((std::vector<int16_t>{member(3).equipIdx, member(3).equipIdx + 4}), (std::vector<int16_t>{-1, -1, 2, -1}));
  // Member 6 wears its four fixed items, slot k in entry k; members without a table keep nothing.
  const uint16_t six[4] = {254, 1087, 2081, 3143};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(member(6).equipped[k].itemId, six[k]) << k;
    EXPECT_EQ(member(6).equipIdx[k], k) << k;
    EXPECT_EQ(member(4).equipIdx[k], -1) << k;
  }
}

// ---- Equipment window ----

TEST_F(BrFriendTest, EquipmentWindowHoldsTheRowsAbovePresetUpToTheDifference) {
  put_table(2, {{0, 0, {1, 0, 0, 0}}, {5, 0, {2, 0, 0, 0}}, {8, 0, {3, 0, 0, 0}}, {8, 0, {0, 4, 0, 0}},
                {12, 0, {5, 0, 0, 0}}});
  const BrMemberEquipRow* rows = brfMemberEquipTable(2);
  ASSERT_NE(rows, nullptr);
  // The window takes the levels above preset up to preset + difference. With 5 and 3 that is 6 to
  // 8, the two rows at level 8, so start 2 and count 2. With 8 and 3 it ends at 11, just short of
  // the row at 12. An empty window gives 0 for both.
  struct Case {
    int preset, difference, start, count;
  } cases[] = {{0, 5, 1, 1}, {5, 3, 2, 2}, {4, 4, 1, 3}, {8, 3, 0, 0}, {0, 20, 1, 4}, {12, 10, 0, 0}, {7, 0, 0, 0}};
  for (const Case& c : cases) {
    // -7 is no possible result, so it reveals an output that was left unwritten.
    int32_t start = -7, count = -7;
    func_001fb3f0(rows, c.preset, c.difference, &start, &count);
    EXPECT_EQ(start, c.start) << c.preset << "+" << c.difference;
    EXPECT_EQ(count, c.count) << c.preset << "+" << c.difference;
  }
  EXPECT_EQ(brfMemberEquipTable(6), nullptr);
  EXPECT_EQ(brfMemberEquipTable(4), nullptr);  // table word 0: not loaded
}

// ---- Renewal ----

TEST_F(BrFriendTest, RenewalAtThePresetLevelChangesNothing) {
  put_item(kWeaponA, 9);
  // The better weapon stands at level 20 itself, so it would be taken if the window included the
  // preset level.
  put_table(2, {{0, 0, {kWeaponOld, 0, 0, 0}}, {20, 0, {kWeaponA, 0, 0, 0}}});
  wear(2, 0, 0, kWeaponOld);
  member(2).presetLevel = 20;
  set_level(2, 20);
  const auto before = snapshot();
  func_001fa4f0(2);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(BrFriendTest, RenewalTakesTheFirstOfEqualRanksAndSetsTheRenewedFlag) {
  put_item(kWeaponOld, 1);
  put_item(kWeaponA, 5, 70);
  put_item(kWeaponB, 5, 80);
  put_item(kArmour, 3);
  put_item(1006, 2);  // lower than the armour worn: not taken
  // From preset 20 to level 25 the rows at 21 and 22 count and the one at 30 does not. kWeaponA
  // and kWeaponB share rank 5, and the attack of 70 or 80 tells which was taken.
  put_table(2, {{0, 0, {kWeaponOld, kArmour, 0, 0}}, {21, 0, {kWeaponA, 1006, 0, 0}}, {22, 0, {kWeaponB, 0, 0, 0}},
                {30, 0, {999, 0, 0, 0}}});
  wear(2, 0, 0, kWeaponOld);
  wear(2, 1, 1, kArmour);
  member(2).presetLevel = 20;
  set_level(2, 25);
  // The flag is 4623 plus the member number: 4625 for member 2, 4630 for 7, 4631 for 8, 4633 for
  // 10. It is cleared first so that a 1 can only come from the renewal.
  datSetFlag(4625, 0);
  func_001fa4f0(2);
  EXPECT_EQ(member(2).equipped[0].itemId, kWeaponA);
  EXPECT_EQ(member(2).equipped[0].attack, 70);
  EXPECT_EQ(member(2).equipped[1].itemId, kArmour);
  EXPECT_EQ(member(2).equipIdx[0], 0);
  EXPECT_EQ(member(2).presetLevel, 25);
  EXPECT_EQ(datGetFlag(4625), 1);
  EXPECT_EQ(member(2).saved[0].itemId, 0);  // not given by the player: nothing saved
  EXPECT_TRUE(asserts().empty());
}

// An equal rank, 6 against 6, is not better. The preset level still rises to 4, so the next
// renewal starts its window above these rows.
TEST_F(BrFriendTest, RenewalWithNothingBetterRaisesOnlyThePresetLevel) {
  put_item(kWeaponOld, 6);
  put_item(kWeaponA, 6);
  put_table(7, {{0, 0, {kWeaponOld, 0, 0, 0}}, {3, 0, {kWeaponA, 0, 0, 0}}});
  wear(7, 0, 0, kWeaponOld);
  set_level(7, 4);
  datSetFlag(4630, 0);
  func_001fa4f0(7);
  EXPECT_EQ(member(7).equipped[0].itemId, kWeaponOld);
  EXPECT_EQ(member(7).presetLevel, 4);
  EXPECT_EQ(datGetFlag(4630), 0);
}

TEST_F(BrFriendTest, RenewalSavesAGivenItemAndPlacesAnItemForAnEmptySlot) {
  put_item(kWeaponOld, 1);
  put_item(kWeaponA, 4);
  put_item(kRing, 1);
  put_table(10, {{0, 0, {kWeaponOld, 0, 0, 0}}, {2, 0, {kWeaponA, 0, 0, kRing}}});
  wear(10, 0, 0, kWeaponOld);
  // The weapon's record has attack 0, so 55 in the saved entry proves that the worn entry was
  // copied and not rebuilt from the table.
  member(10).equipped[0].attack = 55;  // the player's own copy
  member(10).playerEquipped[0] = 1;
  member(10).equipped[1].itemId = kArmour;  // entries 1 and 2 are taken, entry 3 is free
  member(10).equipped[2].itemId = kShoes;
  set_level(10, 2);
  func_001fa4f0(10);
  EXPECT_EQ(member(10).saved[0].itemId, kWeaponOld);
  EXPECT_EQ(member(10).saved[0].attack, 55);
  // The mark goes once the player's item is saved, since the weapon now worn came from the table.
  EXPECT_EQ(member(10).playerEquipped[0], 0u);
  EXPECT_EQ(member(10).equipped[0].itemId, kWeaponA);
  EXPECT_EQ(member(10).equipped[3].itemId, kRing);
  EXPECT_EQ(member(10).equipIdx[3], 3);
  EXPECT_EQ(datGetFlag(4633), 1);
  EXPECT_EQ(asserts(), std::vector<int>{});

  // An empty slot that still points at an entry is reported; with no free entry nothing is placed.
  put_table(9, {{0, 0, {kWeaponOld, 0, 0, 0}}, {3, 0, {0, 0, 0, kRing}}});
  // All four entries are filled and entry 3 is then emptied while equipIdx[3] still points at it.
  // That brings the report, and the ring goes into entry 3, the only free one.
  for (int k = 0; k < 4; ++k) member(9).equipped[k].itemId = static_cast<uint16_t>(1 + k);
  member(9).equipIdx[3] = 3;
  member(9).equipped[3].itemId = 0;
  set_level(9, 3);
  func_001fa4f0(9);
  EXPECT_EQ(asserts(), std::vector<int>{553});
  EXPECT_EQ(member(9).equipped[3].itemId, kRing);
}

TEST_F(BrFriendTest, MorningRenewalRunsOverTheMembersAndNotInTheSecondScenario) {
  put_item(kWeaponA, 4);
  for (int m : {2, 6, 8}) set_level(m, 3);
  put_table(8, {{0, 0, {kWeaponOld, 0, 0, 0}}, {3, 0, {kWeaponA, 0, 0, 0}}});
  const auto idle = snapshot();
  datSetScenarioMode(1);
  EXPECT_EQ(run_captured(brfUpdateFriendEquip), "");
  // The mode is put back before the comparison, so that only the effect of the call is compared.
  datSetScenarioMode(0);
  EXPECT_TRUE(changed(idle).empty());
  EXPECT_EQ(run_captured(brfUpdateFriendEquip), "brfUpdateFriendEquip\n");
  EXPECT_EQ(member(8).equipped[0].itemId, kWeaponA);
  EXPECT_EQ(member(8).presetLevel, 3);
  // Member 2 has no table here, yet its preset level follows its level; its flag stays 0 because
  // no item changed.
  EXPECT_EQ(member(2).presetLevel, 3);
  EXPECT_EQ(member(3).presetLevel, 1);  // the stand-in's default level
  EXPECT_EQ(member(6).presetLevel, 0);  // member 6 is never renewed
  EXPECT_EQ(datGetFlag(4631), 1);
  EXPECT_EQ(datGetFlag(4625), 0);
}

// ---- Evolution command ----

TEST_F(BrFriendTest, EvolutionOfASecondFormChangesNothing) {
  // 193 is what 192 evolves into for member 2, so there is no further step to take.
  give_semblan(2, 193, 12, {5});
  member(2).semblan.bonus[1] = 3;
  // The command takes its character id from the script parameters, read through the reader
  // installed in SetUp.
  outside().params = {2};
  const auto before = snapshot();
  EXPECT_EQ(brfEvolvePartySemblanCommand(), 1);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(BrFriendTest, EvolutionRaisesTheSecondFormToTheOldLevelAndKeepsTheBonusStats) {
  tables->set_base(193, 1, {10, 10, 10, 10, 10});  // a fresh record at level 1 has no experience
  // Going from level 1 to 10 passes the first three entries: 0x50 is learned at 8, 0x51 at 9, and
  // 0x50 is forgotten again at 10. The entry at 11 lies one level too high.
  tables->set_party(193, 2, {{8, 1, 0x50}, {9, 1, 0x51}, {10, 2, 0x50}, {11, 1, 0x52}});
  give_semblan(2, 192, 10, {5});
  member(2).semblan.bonus[0] = 4;
  member(2).semblan.bonus[4] = 7;
  set_level(2, 10);
  outside().params = {2};
  testing::internal::CaptureStdout();
  EXPECT_EQ(brfEvolvePartySemblanCommand(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  const DatSemblan& s = member(2).semblan;
  EXPECT_EQ(s.id, 193);
  EXPECT_EQ(s.level, 10);
  EXPECT_EQ(s.bonus[0], 4);
  EXPECT_EQ(s.bonus[4], 7);
  EXPECT_NE(out.find("add skill 51\nremove skill 50\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("add skill 52"), std::string::npos) << out;

  // A character id outside 1 to 8 is reported and changes nothing.
  outside().params = {9};
  const auto before = snapshot();
  EXPECT_EQ(brfEvolvePartySemblanCommand(), 1);
  // 9 is a valid member number for the equipment rules, but the limit of this command is 8. It
  // returns 1 here too, so only the report tells the refusal from a success.
  EXPECT_EQ(asserts(), std::vector<int>{714});
  EXPECT_TRUE(changed(before).empty());
}

}  // namespace
}  // namespace dat_test
