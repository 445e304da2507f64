// Blocks shared outside battle: the battle count, character-id and known-affinity bits, message
// text choices, the social-link date list, the hero's bag by item reference, camp skills, skill
// and Semblan rows, and the compendium accessors with the completion percent.
#include <gtest/gtest.h>

#include <cstring>

#include "Main/Battle/Data/datSemblan.h"
#include "dat_fixture.h"
#include "semblan_tables.h"

namespace dat_test {
namespace {

// Each test starts with the record filled by the base fixture, fresh skill and Semblan tables, an
// empty bag and zero counts. The bag and the counts live in guest memory outside the record, which
// holds only their addresses, so snapshot() cannot see changes to them and bag_bytes() covers that
// part.
class OutsideBattleTest : public DatTest {
 protected:
  void SetUp() override {
    // The base step must come first: it sets up guest memory and fills the whole record with the
    // pattern, which would overwrite the two addresses stored below.
    DatTest::SetUp();
    tables = std::make_unique<SemblanTables>();
    // The hero's bag and counts just after the tables, empty.
    bag_ = (tables->end() + 15) & ~15u;
    counts_ = bag_ + 300 * sizeof(DatEquipEntry);
    // Clears the 300 entries, the 300 two-byte counts and 64 guard bytes in one go, which works
    // because the counts follow the entries directly.
    std::memset(qz_g2h(bag_), 0, 300 * sizeof(DatEquipEntry) + 300 * 2 + 64);
    datGameData().heroBag = bag_;
    datGameData().heroCounts = counts_;
    for (int c = 1; c <= 10; ++c) datGetUnit(c)->charId = static_cast<int16_t>(c);
  }
  DatEquipEntry* bag() { return qz_guest_ptr<DatEquipEntry>(bag_); }
  uint16_t* counts() { return qz_guest_ptr<uint16_t>(counts_); }
  // The bag, the counts and the guard words after them, to compare after an operation.
  std::vector<uint8_t> bag_bytes() {
    const auto* p = static_cast<const uint8_t*>(qz_g2h(bag_));
    return {p, p + 300 * sizeof(DatEquipEntry) + 300 * 2 + 64};
  }
  std::unique_ptr<SemblanTables> tables;
  GuestAddress bag_ = 0, counts_ = 0;
};

TEST_F(OutsideBattleTest, BattleCount) {
  datResetTotalBtl();
  EXPECT_EQ(datGetTotalBtl(), 0u);
  EXPECT_EQ(datAddBattleCount(3), 3u);
  datGameData().totalBattles = 0xFFFFFFFF;
  EXPECT_EQ(datAddBattleCount(2), 1u);  // wraps
}

TEST_F(OutsideBattleTest, CharacterIdBits) {
  datClearCharIdBits();
  // The bytes held 0xA5 before the call, so a zero here can only come from the clearing.
  for (uint8_t b : datGameData().charIdBits) EXPECT_EQ(b, 0);
  // Bit 37 is bit 5 of word 1 (37 = 32 + 5). Setting and testing both answer with the mask within
  // the word, not with 0 or 1.
  EXPECT_EQ(FUN_0017b1e0(37), 1u << 5);
  EXPECT_EQ(datIsCharIdBitSet(37), 1u << 5);
  EXPECT_EQ(datIsCharIdBitSet(36), 0u);
  EXPECT_EQ(FUN_0017b1e0(351), 1u << 31);
  // Bit 351 is bit 31 of word 10, which starts at byte 40. The copy reads that word without
  // assuming the byte array is aligned.
  uint32_t last;
  std::memcpy(&last, datGameData().charIdBits + 40, 4);
  EXPECT_EQ(last, 1u << 31);
  datClearCharIdBit(37);
  EXPECT_EQ(datIsCharIdBitSet(37), 0u);
  // Mend: a bit past the 352 touches nothing (bit 352 would be the first known-affinity bit).
  const auto before = snapshot();
  FUN_0017b1e0(352);
  FUN_0017b1e0(5000);
  datClearCharIdBit(351);
  EXPECT_EQ(datIsCharIdBitSet(352), 0u);
  const auto runs = changed(before);
  ASSERT_EQ(runs.size(), 1u);  // only bit 351's clearing
  // 351 / 8 is 43, so one changed byte at offset 43 also shows that the refused calls wrote
  // nothing.
  EXPECT_EQ(runs[0].first, 0x83A8C4u + 43);
}

TEST_F(OutsideBattleTest, KnownAffinityBits) {
  datClearSemblanSlotBits();
  // The bit number is the first argument times ten plus the second: 335 * 10 + 9 = 3359.
  datSetAffinityKnown(335, 9, 1);  // bit 3359, the last used
  EXPECT_EQ(datIsAffinityKnown(335, 9), 1);
  // The whole byte is compared, which holds only because all bits were cleared first: byte 419,
  // bit 7.
  EXPECT_EQ(datGameData().affinityBits[3359 / 8], 1u << (3359 % 8));
  datSetAffinityKnown(3, 4, 1);
  EXPECT_EQ(datIsAffinityKnown(3, 4), 1);
  EXPECT_EQ(datIsAffinityKnown(3, 5), 0);
  datSetAffinityKnown(3, 4, 0);
  EXPECT_EQ(datIsAffinityKnown(3, 4), 0);
  datClearSemblanSlotBits();
  EXPECT_EQ(datIsAffinityKnown(335, 9), 0);
  // Mend: a bit past the block is neither written nor read.
  const auto before = snapshot();
  // 400 * 10 gives bit 4000, beyond the last used bit 3359.
  datSetAffinityKnown(400, 0, 1);
  EXPECT_EQ(datIsAffinityKnown(400, 0), 0);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(OutsideBattleTest, MessageTextChoices) {
  // Only the low byte of the value is stored, so 0x103 reads back as 3.
  func_0017c7f0(7, 0x103);
  EXPECT_EQ(FUN_0017c860(7), 3);
  EXPECT_EQ(datGameData().messageChoices[7], 3);
  const auto before = snapshot();
  func_0017c7f0(8, 1);  // Mend: refused; the pair counters after the choices keep their values
  func_0017c7f0(-1, 1);
  EXPECT_TRUE(changed(before).empty());
  EXPECT_EQ(FUN_0017c860(8), 0);
}

TEST_F(OutsideBattleTest, ClearingTheDateListKeepsAllButTheMonths) {
  datClearSocialLinkDates();
  for (int k = 0; k < 256; ++k) {
    // Entries are four bytes long and only byte 0 is cleared; the others still hold the fill
    // pattern.
    EXPECT_EQ(FUN_0017ae30(k)[0], 0) << k;
    EXPECT_EQ(FUN_0017ae30(k)[1], kPattern);
    EXPECT_EQ(FUN_0017ae30(k)[3], kPattern);
  }
  // With entry 1 at 0x8367AB, entry 0 is at 0x8367A7 and the 256 entries end at 0x836BA7, the byte
  // checked next for an overrun.
  EXPECT_EQ(qz_h2g(FUN_0017ae30(1)), 0x8367ABu);
  EXPECT_EQ(datGameData().unused836BA7, kPattern);
}

TEST_F(OutsideBattleTest, BagQueriesByReference) {
  // An item reference takes three forms: 0x8000 plus an index names a bag entry, an id such as
  // 1205 is searched for in the bag, and an id such as 4012 uses the count at id - 4000.
  bag()[7].itemId = 1205;
  counts()[12] = 2;  // id 4012
  EXPECT_EQ(FUN_0017ae50(0x8000 + 7), 1);
  EXPECT_EQ(FUN_0017ae50(1205), 1);
  EXPECT_EQ(FUN_0017ae50(1206), 0);
  EXPECT_EQ(FUN_0017ae50(0x8000 + 8), 1);  // an empty entry names id 0, which the empty entries hold
  EXPECT_EQ(FUN_0017ae50(4012), 1);
  EXPECT_EQ(FUN_0017ae50(4013), 0);
  // This call answers 1 while the item can be taken in. An id kept in the bag needs an empty
  // entry, while a counted id does not.
  EXPECT_EQ(FUN_0017afd0(1205), 1);
  EXPECT_EQ(FUN_0017afd0(4013), 1);
  // Ids 100 to 399 fill every entry, so none is empty and 1205 is not among them.
  for (int k = 0; k < 300; ++k) bag()[k].itemId = static_cast<uint16_t>(100 + k);
  EXPECT_EQ(FUN_0017afd0(1205), 0);  // the bag is full
  EXPECT_EQ(FUN_0017afd0(4200), 1);
  EXPECT_EQ(FUN_0017ae50(0x8000 + 299), 1);
  // Entry 3 now holds id 103, so the reference is resolved to that id before the name is looked
  // up.
  EXPECT_STREQ(datGetBagItemName(0x8000 + 3), datGetItemName(103, 2));
  EXPECT_STREQ(datGetBagItemName(4012), datGetItemName(4012, 2));
}

TEST_F(OutsideBattleTest, GivingAndTakingCountedItems) {
  FUN_0017af20(4012);
  FUN_0017af20(4012);
  EXPECT_EQ(counts()[12], 2);
  EXPECT_EQ(FUN_0017b070(4012), 1);
  EXPECT_EQ(counts()[12], 1);
  EXPECT_EQ(FUN_0017b070(4012), 1);
  // The count stays at 0; an unsigned 16-bit count lowered once more would become 65535.
  EXPECT_EQ(FUN_0017b070(4012), 0);  // count 0: nothing taken
  EXPECT_EQ(counts()[12], 0);
  bag()[5].itemId = 300;
  bag()[5].attack = 9;
  // Taking by bag reference resets only the id. The other fields stay, so id 0 alone marks an
  // entry as empty, and old values remain in it.
  EXPECT_NE(FUN_0017b070(0x8000 + 5), 0);
  EXPECT_EQ(bag()[5].itemId, 0);
  EXPECT_EQ(bag()[5].attack, 9);
}

TEST_F(OutsideBattleTest, ReferencesPastTheBagAndTheCountsTouchNothing) {
  bag()[0].itemId = 0;  // an empty entry: a bag reference past the bag must not read as id 0
  // Two copies are needed, one for the bag and counts and one for the record, because they are
  // separate areas of guest memory.
  const auto before = bag_bytes();
  const auto record = snapshot();
  // The first index past the bag, and the largest index that fits below the 0x8000 mark.
  for (int32_t ref : {0x8000 + 300, 0x8000 + 0x7FFF}) {
    EXPECT_EQ(FUN_0017ae50(ref), 0);
    EXPECT_EQ(FUN_0017afd0(ref), 0);
    EXPECT_EQ(FUN_0017b070(ref), 0);
    FUN_0017af20(ref);
    EXPECT_STREQ(datGetBagItemName(ref), "");
  }
  // Counted ids past the 300 counts (4300 on) have no count to change.
  FUN_0017af20(4300);
  EXPECT_EQ(FUN_0017b070(5000), 0);
  EXPECT_EQ(FUN_0017ae50(4300), 0);
  EXPECT_EQ(before, bag_bytes());
  EXPECT_TRUE(changed(record).empty());
}

TEST_F(OutsideBattleTest, CampSkills415And425AreUsedOnceByEventFlags) {
  // The pattern fill leaves arbitrary flags set, so those of these skills are cleared first.
  for (int f : {2702, 2703, 2609, 2627}) datSetFlag(f, 0);
  EXPECT_EQ(datGetPcSkillUsability(3, 415), 0);
  // Applying 415 sets flag 2609 and no longer leaves the skill usable: its usability goes from 0
  // to 4, and back to 0 once the flag is cleared. 425 is not affected by that flag.
  EXPECT_EQ(datApplyPcSkill(1, 3, 415, 0), 1);
  EXPECT_EQ(datGetFlag(2609), 1);
  EXPECT_EQ(datGetFlag(2627), 0);
  EXPECT_EQ(datGetPcSkillUsability(3, 415), 4);
  EXPECT_EQ(datGetPcSkillUsability(3, 425), 0);
  datSetFlag(2609, 0);
  EXPECT_EQ(datGetPcSkillUsability(3, 415), 0);
  EXPECT_EQ(datApplyPcSkill(3, 1, 425, 0), 1);
  EXPECT_EQ(datGetFlag(2703), 1);
  EXPECT_EQ(datGetPcSkillUsability(1, 425), 4);
  EXPECT_TRUE(outside().calls.empty());  // the battle layer is not asked
  // The usability follows the unit's own character id.
  datGetUnit(4)->charId = 1;
  // Unit 4 now carries id 1, so it gets the same 4 as unit 1 did after flag 2703 was set.
  EXPECT_EQ(datGetPcSkillUsability(4, 425), 4);
}

TEST_F(OutsideBattleTest, OtherCampSkillsGoToTheBattleLayer) {
  outside().skill_result = 2;
  EXPECT_EQ(datGetPcSkillUsability(5, 100), 2);
  EXPECT_EQ(datApplyPcSkill(5, 6, 100, 9), 2);
  EXPECT_EQ(datCanPcSkillTakeEffect(5, 6, 101, 1), 2);
  EXPECT_EQ(datGetPcSkillCost(2, 102), 2);
  EXPECT_EQ(datGetPcSkillCostType(2, 102), 2);
  EXPECT_EQ(datIsSkillUsableInCamp(103), 2);
  int32_t hp = 0, sp = 0, buffs = 0;
  EXPECT_EQ(FUN_0017be10(1, 2, 104, 3, &hp, &sp, &buffs), 2);
  EXPECT_EQ(hp + sp + buffs, 66);
  // The store's calls take unit numbers with the skill after them; the battle layer takes the
  // skill first and unit pointers. So (5, 6, 100, 9) arrives as "apply 100 5 6 9".
  EXPECT_EQ(outside().calls, (std::vector<std::string>{"usability 5 100", "apply 100 5 6 9", "effect 101 5 6 1",
                                                       "cost 2 102", "cost type 2 102", "camp 103",
                                                       "preview 104 1 2 3"}));
}

TEST_F(OutsideBattleTest, CampSkillEffectTestsThePhysicalCondition) {
  // The condition is set on unit 4, the target, not on the user. At 5 both skills answer 0, while
  // at 2 skill 425 answers 8.
  datSetPhysicalCondition(4, 5);
  EXPECT_EQ(datCanPcSkillTakeEffect(1, 4, 415, 0), 0);
  EXPECT_EQ(datCanPcSkillTakeEffect(1, 4, 425, 0), 0);
  datSetPhysicalCondition(4, 2);
  EXPECT_EQ(datCanPcSkillTakeEffect(1, 4, 425, 0), 8);
  EXPECT_TRUE(outside().calls.empty());
}

TEST_F(OutsideBattleTest, SkillRows) {
  uint8_t* row = tables->skill_row(40);
  row[8] = 3;
  row[9] = 6;
  // The answer of FUN_0017c070 follows the 16-bit value at offset 18: with byte 17 at 11, 100
  // gives 1 and 90 gives 0.
  row[17] = 11;
  const int16_t hundred = 100, ninety = 90;
  std::memcpy(row + 18, &hundred, 2);
  EXPECT_EQ(datGetSkillKind(40), 3);
  EXPECT_EQ(datGetSkillTargetKind(40), 6);
  EXPECT_EQ(FUN_0017c070(40), 1);
  std::memcpy(row + 18, &ninety, 2);
  EXPECT_EQ(FUN_0017c070(40), 0);
  EXPECT_EQ(FUN_0017c070(464), 0);
  tables->class_row(500)[1] = 0xFE;
  // The byte is read as signed: 0xFE is 254 - 256 = -2.
  EXPECT_EQ(FUN_0017b480(500), -2);
  // Both ends of the range 447..463 are tested together with the id just outside each.
  for (int id : {446, 447, 463, 464}) EXPECT_EQ(dat0017bf70(id), id >= 447 && id <= 463 ? 1 : 0) << id;
  tables->special_row(450)[4] = 77;
  EXPECT_EQ(FUN_0017bfa0(450, 4), 77);
  EXPECT_EQ(FUN_0017bfa0(446, 4), 0);
}

TEST_F(OutsideBattleTest, SkillIcons) {
  outside().attributes = {{10, 13}, {11, 3}, {12, 0}, {13, 18}};
  tables->class_row(14)[1] = 2;
  tables->class_row(15)[1] = 1;
  EXPECT_EQ(datGetSkillIconIndex(10), 10);
  EXPECT_EQ(datGetSkillIconIndex(11), 3);
  EXPECT_EQ(datGetSkillIconIndex(12), 0);
  EXPECT_EQ(datGetSkillIconIndex(13), 10);
  EXPECT_EQ(datGetSkillIconIndex(14), 12);  // no attribute, class byte 2
  EXPECT_EQ(datGetSkillIconIndex(15), 0);
  EXPECT_EQ(outside().calls.front(), "attribute none 10");
}

TEST_F(OutsideBattleTest, SemblanFlagRowsAndArrivalMessage) {
  // The answer is the lowest set bit among 2, 4 and 8, so 0xE gives 2 and 0xC gives 4. Other bits
  // are ignored, which is why 0xFFF1 gives 0.
  const std::pair<uint16_t, int> cases[] = {{0x0, 0}, {0x2, 2}, {0xE, 2}, {0xC, 4}, {0x8, 8}, {0x1, 0}, {0xFFF1, 0}};
  for (auto [flags, expected] : cases) {
    tables->set_semblan_flags(30, flags);
    EXPECT_EQ(FUN_0017c0e0(30), expected) << flags;
  }
  EXPECT_EQ(datGetSemblanArrivalMessage(42), 7042);
}

TEST_F(OutsideBattleTest, CompendiumAccessors) {
  // The pattern would leave nonzero flags in the records and make them look registered.
  std::memset(datGameData().compendium, 0, sizeof datGameData().compendium);
  EXPECT_EQ(datGetSemblanByCompendium(9), nullptr);
  DatSemblan r{};
  r.flags = 1;
  r.id = 9;
  r.level = 12;
  // The comparison answers -1 when no record is registered under the id, 0 when the compared
  // fields match and 1 when they differ.
  EXPECT_EQ(FUN_0017ca10(&r), -1);
  datSetCompendiumSemblan(&r);
  ASSERT_EQ(datGetSemblanByCompendium(9), &datGameData().compendium[9]);
  EXPECT_EQ(datGameData().compendium[9].level, 12);
  EXPECT_EQ(FUN_0017ca10(&r), 0);
  struct Case {
    size_t offset;
    int result;
  };
  // Offsets with result 0 are bytes the comparison ignores, so a change there still counts as the
  // same Semblan.
  const Case cases[] = {{0, 1}, {2, 0}, {4, 1}, {5, 0}, {7, 0}, {8, 1}, {20, 1}, {30, 1}, {42, 1}, {43, 0}, {45, 0}, {51, 0}};
  for (const Case& c : cases) {
    DatSemblan d = r;
    reinterpret_cast<uint8_t*>(&d)[c.offset] ^= 0x40;
    // Without this the id would be 9 ^ 0x40 = 73, an unregistered record, and the answer would be
    // -1.
    if (c.offset == 2) d.id = 9;  // the id names the record compared with
    EXPECT_EQ(FUN_0017ca10(&d), c.result) << c.offset;
  }
  EXPECT_EQ(datGetSemblanByCompendium(256), nullptr);
}

TEST_F(OutsideBattleTest, CompendiumCopyOfAnIdPastTheCompendiumCopiesNothing) {
  DatSemblan r{};
  r.flags = 1;
  r.id = 256;  // record 256 would be event-flag words 0..12
  const auto before = snapshot();
  datSetCompendiumSemblan(&r);
  datSetCompendiumSemblan(nullptr);
  EXPECT_EQ(FUN_0017ca10(&r), -1);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(OutsideBattleTest, CompletionPercent) {
  std::memset(datGameData().compendium, 0, sizeof datGameData().compendium);
  // Three registrable rows, one registered: 33.
  for (int id = 0; id < 256; ++id) tables->base_row(id)[0] = (id % 2) ? 0x08 : 0x20;
  // Rows with 0x08 or 0x20 set do not count as registrable. 0x17 has neither, leaving three rows,
  // and 100 / 3 is cut to 33.
  for (int id : {3, 4, 5}) tables->base_row(id)[0] = 0x17;
  datGameData().compendium[4].flags = 1;
  EXPECT_EQ(datGetCompendiumCompletionPercent(), 33);
  // 128 of 256.
  for (int id = 0; id < 256; ++id) tables->base_row(id)[0] = 0;
  for (int id = 0; id < 128; ++id) datGameData().compendium[2 * id].flags = 0xFFFF;
  // Swapping record 4 for record 5 keeps the number registered at 128, and 128 * 100 / 256 is 50.
  datGameData().compendium[4].flags = 0;
  datGameData().compendium[5].flags = 1;
  EXPECT_EQ(datGetCompendiumCompletionPercent(), 50);
  // Mend: no registrable row gives 0.
  for (int id = 0; id < 256; ++id) tables->base_row(id)[0] = 0x28;
  EXPECT_EQ(datGetCompendiumCompletionPercent(), 0);
}

}  // namespace
}  // namespace dat_test
