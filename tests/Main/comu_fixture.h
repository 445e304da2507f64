// Guest state for the social-link and shop-record tests: the store's fixture, the social-link
// table file's tables planted behind their guest words (threshold rows, default days, the point
// multiplier, day-event rows), the link arcana and Semblan tables, the guest library's qsort,
// and recording stand-ins for the calendar and the shops.
#pragma once
#include <set>
#include <utility>

#include "Calendar/comu_table.h"
#include "platform/guestlib/qsort.h"
#include "Main/g_data_comu.h"
#include "dat_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace comu_test {

using namespace dat_test;

// Where the tests put the table file's tables.
constexpr GuestAddress kThresholdRows = 0x1C00000;  // 31 rows of 9 i32
constexpr GuestAddress kDefaultDays = 0x1C00800;    // u16 per link
constexpr GuestAddress kMultiplier = 0x1C00900;
constexpr GuestAddress kDayEventRows = 0x1C01000;   // 64 x 32 bytes
constexpr GuestAddress kSemblanRows = 0x1C02000;    // 256 x 14 bytes
constexpr GuestAddress kTexts = 0x1C08000;          // test texts

// The threshold total for rank k + 2 of a link, and its default days to reversal.
inline int32_t threshold(int link, int k) { return 100 * (k + 1) + link; }
inline uint16_t default_days(int link) { return static_cast<uint16_t>(20 + link); }

struct ComuOutside {
  int32_t month = 4, day = 10;
  std::map<int32_t, int32_t> order_keys;         // by request id
  std::set<std::pair<int32_t, int32_t>> wants;   // (request, enemy)
  DatStockSnapshot snapshot{};
  bool buy_list = false;
  int32_t rolled = 0;
  std::vector<std::string> log;
};
inline ComuOutside& co() {
  static ComuOutside o;
  return o;
}

// Day count of a date: months of 31 days from April, 5 April = 0 (enough for the tests).
inline int32_t days_from(int32_t month, int32_t day) { return (month - 4) * 31 + day - 5; }
inline int32_t month_now() { return co().month; }
inline int32_t day_now() { return co().day; }
inline int32_t wants(int32_t request, int32_t enemy) { return co().wants.count({request, enemy}) ? 1 : 0; }
inline int32_t order_key(int32_t request) { return co().order_keys[request]; }
inline void snapshot_of(int32_t type, DatStockSnapshot* out) {
  co().log.push_back("snapshot " + std::to_string(type));
  *out = co().snapshot;
}
inline void* buy_list(int32_t type, int32_t mode) {
  co().log.push_back("buy list " + std::to_string(type) + " " + std::to_string(mode));
  return co().buy_list ? &co() : nullptr;
}
inline int32_t roll(int32_t id, DatEquipEntry* out) {
  co().log.push_back("roll " + std::to_string(id));
  *out = DatEquipEntry{};
  out->itemId = static_cast<uint16_t>(id);
  out->attack = static_cast<uint16_t>(++co().rolled);
  return 1;
}
inline int32_t set_record(int32_t owner, int32_t index, const DatEquipEntry* r) {
  co().log.push_back("store " + std::to_string(owner) + " " + std::to_string(index));
  if (owner == -1) datGameData().pendingEquip[index] = *r;
  return 1;
}
inline const DatComuOutsideCalls kComuStandIns = {month_now, day_now, days_from, clndGetWeekDay, wants,
                                                  order_key, snapshot_of, buy_list, roll, set_record};

// Stands in for the guest library's qsort at its console address: guest addresses in, the
// comparison called as a guest function (insertion sort, so equal keys keep their order).
inline void guest_qsort(uint32_t base, uint32_t count, uint32_t size, uint32_t cmp) {
  co().log.push_back("qsort " + std::to_string(count));
  auto* compare = qz_fn_call_target<int32_t(uint32_t, uint32_t)>(cmp, qz_fn_sig_parse("iii"));
  std::vector<uint8_t> tmp(size);
  for (uint32_t i = 1; i < count; ++i)
    for (uint32_t j = i; j > 0 && compare(base + (j - 1) * size, base + j * size) > 0; --j) {
      auto* a = static_cast<uint8_t*>(qz_g2h(base + (j - 1) * size));
      std::memcpy(tmp.data(), a, size);
      std::memcpy(a, a + size, size);
      std::memcpy(a + size, tmp.data(), size);
    }
}

// Plants the tables and the stand-ins; the record starts with a zeroed social-link block, no
// flags and an empty date list.
inline void plant_tables() {
  qzpc_apply_patches();
  qz_fn_register_sig(kGuestQsort, reinterpret_cast<const void*>(&guest_qsort), "viiii");
  for (int link = 0; link < 31; ++link) {
    for (int k = 0; k < 9; ++k) qz_guest_write32(kThresholdRows + 36 * link + 4 * k, threshold(link, k));
    qz_guest_write32(kComuThresholdRowWords + 4 * link, kThresholdRows + 36 * link);
    *qz_guest_ptr<uint16_t>(kDefaultDays + 2 * link) = default_days(link);
  }
  qz_guest_write32(kComuDefaultDaysWord, kDefaultDays);
  const float multiplier = 1.5f;
  std::memcpy(qz_g2h(kMultiplier), &multiplier, 4);
  qz_guest_write32(kComuMultiplierWord, kMultiplier);
  std::memset(qz_g2h(kDayEventRows), 0, 64 * 32);
  qz_guest_write32(kComuDayEventRowsWord, kDayEventRows);
  // Arcana: link n has arcana n + 1 unless a test says otherwise; the Semblan table is empty.
  for (int link = 0; link < 30; ++link) *qz_guest_ptr<int8_t>(kDatLinkArcanaTable + link) = static_cast<int8_t>(link + 1);
  std::memset(qz_g2h(kSemblanRows), 0, 256 * 14);
  qz_guest_write32(kDatSemblanBaseRowsWord, kSemblanRows);
  co() = ComuOutside{};
  datUseComuOutsideCalls(&kComuStandIns);
  datInitSocialLink();
  datClearFlagAll();
  std::memset(datGameData().dateList, 0, sizeof datGameData().dateList);
}

// A Semblan of the given arcana in a stock slot (all 12 slots usable).
inline void stock_semblan(int slot, uint16_t id, int8_t arcana, uint8_t level) {
  func_001754a0(5);
  *qz_guest_ptr<int8_t>(kSemblanRows + 14 * id + 2) = arcana;
  DatSemblan& s = datGameData().stock[slot];
  s = DatSemblan{};
  s.flags = 1;
  s.id = id;
  s.level = level;
}

inline uint8_t* day_event_row(int n) { return qz_guest_ptr<uint8_t>(kDayEventRows + 32 * n); }

class ComuTest : public DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    plant_tables();
    for (int s = 0; s < kDatStockSlots; ++s) datGameData().stock[s] = DatSemblan{};
  }
  void TearDown() override {
    datUseComuOutsideCalls(nullptr);
    DatTest::TearDown();
  }
  static bool flag(int n) { return datGetFlag(n) != 0; }
  static uint8_t* block() { return datGetActiveSocialLinkPtr(); }
  template <class T>
  static T at(uint32_t offset, int link = 0) {
    T v;
    std::memcpy(&v, block() + offset + sizeof(T) * link, sizeof v);
    return v;
  }
};

}  // namespace comu_test
