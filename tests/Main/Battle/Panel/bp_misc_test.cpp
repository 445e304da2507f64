// The panels' unit lookups over planted side lists: only units on the field count, lists are
// walked from their newest unit, misses assert; the support kind from its three event flags.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_misc.h"
#include "Main/dat.h"

namespace {

constexpr GuestAddress kWork = 0x1D00000;
constexpr GuestAddress kUnits = 0x1D10000;  // one unit record per 0x1000
constexpr GuestAddress kDat = 0x1D40000;

int asserts = 0;

struct Planted {
  int32_t id;
  uint16_t charId;
  uint16_t dataId;
  bool onField;
};

// Links the units of side `side` oldest first, as creation does.
void plant(uint8_t side, const std::vector<Planted>& units, uint32_t& n) {
  BtlWork* w = qz_guest_ptr<BtlWork>(kWork);
  GuestAddress prev = 0;
  for (const Planted& p : units) {
    const GuestAddress a = kUnits + 0x1000 * n, d = kDat + 0x10 * n;
    ++n;
    auto* u = qz_guest_ptr<BtlUnit>(a);
    std::memset(u, 0, sizeof *u);
    u->side = side;
    u->id = p.id;
    u->charId = p.charId;
    u->options = p.onField ? kBtlUnitOptOnField : 0;
    u->datUnit = d;
    std::memcpy(qz_g2h(d + 2), &p.dataId, 2);
    u->prev = prev;
    if (prev) btl_unit_at(prev)->next = a;
    else w->unitLists[side].oldest = a;
    w->unitLists[side].newest = a;
    prev = a;
  }
}

void set_up() {
  ASSERT_EQ(qz_guest_init(), 0);
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  asserts = 0;
  Q_AssertObserve([](const char*, int) { ++asserts; });
  uint32_t n = 0;
  // Party in creation order: the hero (1), member 3 off the field, member 5, member 2.
  plant(0, {{10, 1, 101, true}, {11, 3, 103, false}, {12, 5, 105, true}, {13, 2, 102, true}}, n);
  plant(1, {{20, 40, 0, true}, {21, 41, 0, false}}, n);
  plant(2, {{30, 7, 0, true}}, n);
}

TEST(BpMisc, LookupsCountOnlyUnitsOnTheField) {
  set_up();
  EXPECT_EQ(bpMiscCountPartyUnits(), 3);
  EXPECT_EQ(bpMiscFindUnitById(30)->charId, 7);
  EXPECT_EQ(bpMiscFindUnitById(12)->charId, 5);
  EXPECT_EQ(bpMiscFindPartyUnitByCharId(2)->id, 13);
  EXPECT_EQ(bpMisc001ff7f0(105), 1);
  EXPECT_EQ(bpMisc001ff7f0(103), 0);  // member 3 is off the field
  EXPECT_EQ(asserts, 0);
  EXPECT_EQ(bpMiscFindUnitById(21), nullptr);
  EXPECT_EQ(bpMiscFindPartyUnitByCharId(3), nullptr);
  EXPECT_EQ(asserts, 2);
  Q_AssertObserve(nullptr);
}

TEST(BpMisc, NthFromTheEndOfTheNewestFirstPartyList) {
  set_up();
  // List order from the newest: 2, 5, 1 (3 is off the field); 0 names the last, the hero.
  const int32_t want[] = {1, 5, 2};
  for (int n = 0; n < 3; ++n) EXPECT_EQ(FUN_001FF630(n), want[n]) << n;
  EXPECT_EQ(asserts, 0);
  EXPECT_EQ(FUN_001FF630(3), 0);
  EXPECT_EQ(asserts, 1);
  qz_guest_ptr<BtlWork>(kWork)->unitLists[0] = {};
  EXPECT_EQ(FUN_001FF630(0), 0);
  EXPECT_EQ(bpMiscCountPartyUnits(), 0);
  EXPECT_EQ(asserts, 2);
  Q_AssertObserve(nullptr);
}

TEST(BpMisc, SupportKindFromItsFlags) {
  struct Case {
    bool f4887, f321, f320;
    int32_t kind;
    int asserts;
  };
  const Case cases[] = {
      {false, false, false, 2, 0}, {true, true, false, 2, 0}, {false, true, false, 0, 0},
      {false, true, true, 0, 1},   {false, false, true, 1, 0},
  };
  for (const Case& c : cases) {
    set_up();
    datSetFlag(kBpMiscFlagNoSupport, c.f4887);
    datSetFlag(kBpMiscFlagSupport4, c.f321);
    datSetFlag(kBpMiscFlagSupport6, c.f320);
    EXPECT_EQ(bpMiscGetSupportKind(), c.kind) << c.f4887 << c.f321 << c.f320;
    EXPECT_EQ(asserts, c.asserts);
    Q_AssertObserve(nullptr);
  }
}

}  // namespace
