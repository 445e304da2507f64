// Shop tests over planted static item tables (weapons, armour, footwear, accessories, other
// items, each 0x1000 bytes from the test arena's table block) and an empty hero bag.
#pragma once
#include <cstring>

#include "Main/dat.h"
#include "Main/dat_record.h"
#include "fcl_fixture.h"

namespace fcltest {

class Items : public Guest {
 protected:
  static constexpr GuestAddress kTables = 0x1700000;
  static constexpr uint32_t kRowBytes[5] = {40, 32, 32, 36, 28};
  void SetUp() override {
    Guest::SetUp();
    std::memset(qz_g2h(kTables), 0, 0x5000);
    for (int t = 0; t < 5; ++t) {
      saved[t] = qz_guest_read32(words()[t]);
      qz_guest_write32(words()[t], kTables + 0x1000 * t);
    }
    datAllocHeroEquipmentBag();
    DatEquipEntry none{};
    for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &none);
    for (int32_t s = 0; s < 4; ++s) datSetEquipmentIdx(1, s, -1);
  }
  void TearDown() override {
    for (int t = 0; t < 5; ++t) qz_guest_write32(words()[t], saved[t]);
    Guest::TearDown();
  }
  static const GuestAddress* words() {
    static constexpr GuestAddress w[5] = {kDatWeaponTableWord, kDatArmorTableWord, kDatFootwearTableWord,
                                          kDatAccessoryTableWord, kDatUsableTableWord};
    return w;
  }
  // Field of row `row` of table `t` at byte offset `off`.
  static void put16(int t, uint32_t row, uint32_t off, uint16_t v) {
    std::memcpy(qz_g2h(kTables + 0x1000 * t + row * kRowBytes[t] + off), &v, 2);
  }
  static void put32(int t, uint32_t row, uint32_t off, uint32_t v) {
    std::memcpy(qz_g2h(kTables + 0x1000 * t + row * kRowBytes[t] + off), &v, 4);
  }
  uint32_t saved[5] = {};
};

}  // namespace fcltest
