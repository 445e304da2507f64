// The record's placement and the typed accessor.
#include "dat_fixture.h"

namespace {

using namespace dat_test;

// Takes the field's real address and size from a local named g, which must be in scope, and puts
// the expected ones beside them. The field's name is kept as text for the failure message.
#define BLOCK(field, address, size) {#field, qz_h2g(&g.field), sizeof(g.field), address, size}

TEST_F(DatTest, EveryBlockStandsAtItsAddressWithItsSizeAndNoGaps) {
  DatGameData& g = datGameData();
  struct Block {
    const char* name;
    GuestAddress at;
    size_t size;
    GuestAddress want_at;
    size_t want_size;
  };
  // The rows must stay in address order, and padding fields need rows too, because the loop below
  // expects each block to begin where the one before it ends. A field that is added or resized
  // therefore changes the following rows as well.
  const Block blocks[] = {
      BLOCK(pendingCounts, 0x833C20, 600),      BLOCK(unused833E78, 0x833E78, 8),
      BLOCK(pendingEquip, 0x833E80, 400),       BLOCK(members, 0x834010, 8680),
      BLOCK(unused8361F8, 0x8361F8, 8),         BLOCK(heroNames, 0x836200, 36),
      BLOCK(heroUnit, 0x836224, 80),            BLOCK(socialLink, 0x836274, 1288),
      BLOCK(heroBlock, 0x83677C, 16),           BLOCK(heroEquipIdx, 0x83678C, 8),
      BLOCK(heroBag, 0x836794, 4),              BLOCK(heroCounts, 0x836798, 4),
      BLOCK(dayCount, 0x83679C, 2),             BLOCK(timeSlot, 0x83679E, 1),
      BLOCK(unused83679F, 0x83679F, 1),         BLOCK(skipRequest, 0x8367A0, 4),
      BLOCK(daySkipTarget, 0x8367A4, 2),        BLOCK(timeSkipTarget, 0x8367A6, 1),
      BLOCK(dateList, 0x8367A7, 1024),          BLOCK(unused836BA7, 0x836BA7, 1),
      BLOCK(equippedStockSlot, 0x836BA8, 2),    BLOCK(unused836BAA, 0x836BAA, 2),
      BLOCK(stock, 0x836BAC, 624),              BLOCK(compendium, 0x836E1C, 13312),
      BLOCK(flags, 0x83A21C, 704),              BLOCK(aux, 0x83A4DC, 512),
      BLOCK(money, 0x83A6DC, 4),                BLOCK(party, 0x83A6E0, 8),
      BLOCK(totalBattles, 0x83A6E8, 4),         BLOCK(sceneMajor, 0x83A6EC, 4),
      BLOCK(sceneMinor, 0x83A6F0, 4),           BLOCK(dungeonFloor, 0x83A6F4, 4),
      BLOCK(epilogueSeq, 0x83A6F8, 4),          BLOCK(shopDelivery, 0x83A6FC, 28),
      BLOCK(requestSlots, 0x83A718, 16),        BLOCK(messageChoices, 0x83A728, 8),
      BLOCK(pairCounterSeq, 0x83A730, 4),       BLOCK(pairCounters, 0x83A734, 256),
      BLOCK(shopStockHistory, 0x83A834, 144),   BLOCK(charIdBits, 0x83A8C4, 44),
      BLOCK(affinityBits, 0x83A8F0, 424),       BLOCK(cycleCount, 0x83AA98, 4),
  };
  // Holds the end of the previous block. The first row ends at 0x833C20 + 600 = 0x833E78, which is
  // where the second must start; a gap or an overlap fails at the block that follows it.
  GuestAddress next = 0x833C20;
  for (const Block& b : blocks) {
    EXPECT_EQ(b.at, b.want_at) << b.name;
    EXPECT_EQ(b.size, b.want_size) << b.name;
    EXPECT_EQ(b.at, next) << b.name << " does not follow the block before it";
    next = b.at + GuestAddress(b.size);
  }
  // Without this check a block missing at the end of the list would go unnoticed.
  EXPECT_EQ(next, 0x83AA9Cu);
}

TEST_F(DatTest, TheRecordLiesAtItsFixedGuestAddresses) {
  EXPECT_EQ(qz_h2g(&datGameData()), 0x833C20u);
  EXPECT_EQ(qz_h2g(&datGameData().cycleCount) + 4, 0x83AA9Cu);
  // presetLevel is the last field of a member's record, so the end of members[9] is the end of the
  // whole array: 0x834010 + 10 * 868 = 0x8361F8.
  EXPECT_EQ(qz_h2g(&datGameData().members[9].presetLevel) + 4, 0x8361F8u);
  // members[9] belongs to character id 11, hence the factor 11.
  EXPECT_EQ(qz_h2g(&datGameData().members[9].unit), 0x83394Cu + 868 * 11);
}

}  // namespace

#include "native_row.h"

namespace {

TEST(DatBindings, TheStoresOperationsWithAGuestAddressAreRegisteredWithTheirSignatures) {
  struct Row {
    uint64_t guest;
    const char *name, *signature;
  };
  // In a signature the first letter is the result and the rest are the arguments: v for none, i
  // for an integer, p for a pointer. "ipp" thus returns an integer and takes two pointers, and a
  // lone "i" takes no arguments.
  const Row rows[] = {
      {0x16EA40, "func_0016ea40", "ii"},         {0x16EA80, "func_0016ea80", "i"},
      {0x16ECD0, "func_0016ecd0", "i"},          {0x172820, "FUN_00172820", "vi"},
      {0x172860, "FUN_00172860", "i"},           {0x1754A0, "func_001754a0", "vi"},
      {0x17A430, "FUN_0017a430", "viip"},        {0x17D7B0, "func_0017d7b0", "i"},
      {0x17D7C0, "func_0017d7c0", "vi"},         {0x17D810, "FUN_0017d810", "i"},
      {0x17D820, "func_0017d820", "vi"},         {0x177410, "datSetHeroNameParts", "ipp"},
      {0x1774E0, "datBuildSemblanDisplayName", "i"}, {0x1773D0, "datSemblanClearHeroName", "i"},
      {0x1775A0, "datSemblanGetFullName", "pi"}, {0x177670, "datSemblanGetFamilyName", "pi"},
      {0x177790, "datSemblanGetGivenName", "pi"}, {0x1778B0, "datSemblanGetBattleName", "pi"},
  };
  for (const Row& r : rows) {
    const QzNativeRow* row = native_row(r.guest);
    // Stops the test here, since the next lines read through the pointer.
    ASSERT_NE(row, nullptr) << r.name;
    EXPECT_STREQ(row->name, r.name);
    EXPECT_STREQ(row->signature, r.signature) << r.name;
  }
}

}  // namespace
