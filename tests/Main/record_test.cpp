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
