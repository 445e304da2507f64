// The record's placement and the typed accessor.
#include "dat_fixture.h"

namespace {

using namespace dat_test;

TEST_F(DatTest, TheRecordLiesAtItsFixedGuestAddresses) {
  EXPECT_EQ(qz_h2g(&datGameData()), 0x833C20u);
  EXPECT_EQ(qz_h2g(&datGameData().cycleCount) + 4, 0x83AA9Cu);
  EXPECT_EQ(qz_h2g(&datGameData().members[9].presetLevel) + 4, 0x8361F8u);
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
    ASSERT_NE(row, nullptr) << r.name;
    EXPECT_STREQ(row->name, r.name);
    EXPECT_STREQ(row->signature, r.signature) << r.name;
  }
}

}  // namespace
