// Equipment entries and items: owners, the entry family, counts, pairs, item slots and key items;
// item records, categories and the added-effect roll; equipment creation with its draws; the
// item table file and the Semblan model table as start-up loads them.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

#include "Kernel/game_heap.h"
#include "dat_fixture.h"
#include "item_table_builder.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

using namespace dat_test;

uint16_t qz_guest_read16(GuestAddress a) { return *qz_guest_ptr<uint16_t>(a); }

// The bag spans 300 entries of 20 bytes, 6000 bytes in all, so it ends at 0x1D01770, below the
// counts at kCounts, which take 300 values of 2 bytes.
constexpr GuestAddress kBag = 0x1D00000;
constexpr GuestAddress kCounts = 0x1D02000;
constexpr GuestAddress kArena = 0x1C00000;
constexpr GuestAddress kMallocFn = 0x1F02200;

// Next free guest address of the arena. SetUp puts it back to kArena, so each test allocates from
// the same place.
GuestAddress arena_next = kArena;
// A bump allocator standing behind the guest malloc word: it hands out the current address and
// moves on, with no way to release a block. The second argument is ignored.
void* arena_malloc(uint32_t size, uint32_t) {
  void* p = qz_g2h(arena_next);
  // Rounds the size up to a multiple of 16, so that blocks stay 16-byte aligned: a request for 20
  // bytes moves the arena by 32.
  arena_next += (size + 15) & ~15u;
  return p;
}

// Weapon 3 (rank-weight row 1, attack 50 on range row 0, accuracy 80 on range row 1, effect row
// 1), armour 1002 and footwear 2001 (base 50 on range row 0, effect row 0), accessory 3004.
item_table::File sample_file() {
  using item_table::put16;
  using item_table::put32;
  // Each string in rows holds the raw rows of one table, and the offsets below are row number
  // times row size plus field offset. Rows and fields not written stay zero.
  item_table::File f;
  std::string& w = f.rows[0];
  // Four rows of 40 bytes, because the item id is the row number and weapon 3 has to be the last
  // one.
  w.assign(4 * 40, '\0');
  put16(w, 3 * 40 + 0, 1);
  put32(w, 3 * 40 + 4, 0x24);
  put16(w, 3 * 40 + 8, 50);
  put16(w, 3 * 40 + 10, 0);
  put16(w, 3 * 40 + 12, 80);
  put16(w, 3 * 40 + 14, 1);
  put16(w, 3 * 40 + 20, 1);
  // This is the value func_001712d0 gives for the item. Armour, footwear and the accessory carry
  // theirs at offsets 24, 24 and 22 of their own rows.
  put16(w, 3 * 40 + 34, 0x60);
  // Both tables have the same 32-byte row layout, so one loop fills them. Id 1002 lands on row 2
  // and id 2001 on row 1, and differing type words keep the two apart.
  for (int b : {2, 3}) {  // armour, footwear
    std::string& a = f.rows[b];
    a.assign(3 * 32, '\0');
    const uint32_t row = b == 2 ? 2 : 1;
    put32(a, row * 32 + 4, b == 2 ? 0x100 : 0x200);
    put16(a, row * 32 + 8, 50);
    put16(a, row * 32 + 24, 0x30);
  }
  std::string& acc = f.rows[4];
  // Five rows of 36 bytes put accessory 3004 on the last one, row 4.
  acc.assign(5 * 36, '\0');
  put32(acc, 4 * 36, 0x8000);
  put16(acc, 4 * 36 + 22, 0x50);
  f.rows[6].assign(4 * 28, '\0');  // usable items 4000..4003
  f.rows[7].assign(2 * 16, '\0');  // rank weights: row 0 all 0, row 1 = 10, 20, 30, 40
  // Byte k of a weight row is the weight of rank k. The four weights add up to 100, so every draw
  // below 100 falls to one of the ranks 1 to 4.
  f.rows[7][16 + 1] = 10, f.rows[7][16 + 2] = 20, f.rows[7][16 + 3] = 30, f.rows[7][16 + 4] = 40;
  std::string& ranges = f.rows[8];  // row 0: every rank {80, 120}; row 1: every rank {100, 100}
  ranges.assign(2 * 32, '\0');
  // Each rank takes 4 bytes of a range row, a low and a high percentage of 16 bits each, so eight
  // ranks fill the 32 bytes.
  for (int k = 0; k < 8; ++k) {
    put16(ranges, 4 * k, 80), put16(ranges, 4 * k + 2, 120);
    put16(ranges, 32 + 4 * k, 100), put16(ranges, 32 + 4 * k + 2, 100);
  }
  std::string& fx = f.rows[10];  // row 0: {100, 7}; row 1: {0, 9}, {60, 4}, zeros, pair 15 = 13
  // An effect row is sixteen pairs of bytes, weight first and effect second. Byte 31 of a row is
  // therefore the effect of pair 15.
  fx.assign(3 * 32, '\0');
  fx[0] = 100, fx[1] = 7;
  fx[32 + 0] = 0, fx[32 + 1] = 9, fx[32 + 2] = 60, fx[32 + 3] = 4, fx[32 + 31] = 13;
  fx[64] = 99;  // the weight the roll reads as a pair 16 of row 1
  return f;
}

// Gives each test an empty hero bag, empty counts, no installed item table and a working guest
// allocator. Tests that need item records call load_sample themselves, and tests that roll
// anything call script first.
class Items : public DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    // Bag and counts are reached through pointers in the game data, so both must be set before any
    // call for owner 1.
    datGameData().heroBag = kBag;
    datGameData().heroCounts = kCounts;
    std::memset(qz_g2h(kBag), 0, 6000);
    std::memset(qz_g2h(kCounts), 0, 600);
    // Clears 15 words, among them the 13 table addresses that an item table load fills in, so a
    // table from an earlier test cannot answer lookups in this one.
    for (GuestAddress w = 0x7CDFB0; w <= 0x7CDFE8; w += 4) qz_guest_write32(w, 0);
    arena_next = kArena;
    // Registers the host function under a guest address. The signature has to match arena_malloc:
    // a pointer result and two integer arguments.
    qz_fn_register_sig(kMallocFn, reinterpret_cast<const void*>(&arena_malloc), "pii");
    qz_guest_write32(kSgMallocWord, kMallocFn);
  }
  // Installs sample_file. The built string dies on return, so later lookups depend on the
  // installed image in guest memory. A failed ASSERT leaves only this helper, not the test that
  // called it.
  void load_sample() {
    const std::string file = item_table::build(sample_file());
    ASSERT_TRUE(datInstallItemTblFile(file.data(), static_cast<uint32_t>(file.size())));
  }
  // Replaces the scripted engine draws and sets the taken count back to zero, so
  // engine_draws_taken tells how many draws were used since the last call.
  void script(std::vector<uint32_t> draws) {
    outside().engine_draws = std::move(draws);
    outside().engine_draws_taken = 0;
  }
};

// ---- Owners and the entry family ----

TEST_F(Items, OwnersSelectTheirListsAndTheFamilyReadsAndWritesEachField) {
  // Owner 1 is the hero bag and -1 the pending store. Owners 2 to 11 are member records of 868
  // bytes, with entries at offset 92, and 256 + m is the collected store at offset 384 of member
  // m's record. Owner 260 is thus member 4, record index 2.
  struct Case {
    int32_t owner;
    GuestAddress first;
  } cases[] = {{1, kBag}, {-1, 0x833E80}, {2, 0x834010 + 92}, {11, 0x834010 + 868 * 9 + 92},
               {256 + 4, 0x834010 + 868 * 2 + 384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    // Index 1 rather than 0 is used so that the 20-byte entry size shows in the address.
    EXPECT_EQ(qz_h2g(func_0016fdb0(c.owner, 1)), c.first + 20);
    datSetEquipmentId(c.owner, 1, 0x12345);
    // The type needs more than 16 bits and must come back whole, while the rank 0x103 set next
    // keeps only its low byte, 3.
    datSetEquipmentType(c.owner, 1, 0x100004);
    datSetEquipmentRank(c.owner, 1, 0x103);
    datSetEquipmentEffect(c.owner, 1, 9);
    datSetEquipmentAttack(c.owner, 1, 11);
    datSetEquipmentAccuracy(c.owner, 1, 12);
    datSetEquipmentDefense(c.owner, 1, 13);
    datSetEquipmentEvasion(c.owner, 1, 0x1FFFF);
    EXPECT_EQ(qz_guest_read16(c.first + 20), 0x2345);  // truncated to the field's width
    EXPECT_EQ(datGetEquipmentId(c.owner, 1), 0x2345);
    EXPECT_EQ(datGetEquipmentType(c.owner, 1), 0x100004u);
    EXPECT_EQ(datGetEquipmentRank(c.owner, 1), 3);
    EXPECT_EQ(datGetEquipmentEffect(c.owner, 1), 9);
    EXPECT_EQ(datGetEquipmentAttack(c.owner, 1), 11);
    EXPECT_EQ(datGetEquipmentAccuracy(c.owner, 1), 12);
    EXPECT_EQ(datGetEquipmentDefense(c.owner, 1), 13);
    EXPECT_EQ(datGetEquipmentEvasion(c.owner, 1), 0xFFFF);
  }
}

TEST_F(Items, CountingExaminesEveryEntryOfTheOwner) {
  datSetEquipmentId(1, 0, 5);
  // Entry 299 is the last of the bag. With 298 empty entries in between, a count that stopped at
  // the first gap would give 1.
  datSetEquipmentId(1, 299, 6);
  EXPECT_EQ(datCountEquipments(1), 2);
  // A member has four entries. The first is left empty here and the other three still count.
  for (int k = 0; k < 4; ++k) datSetEquipmentId(3, k, k == 0 ? 0 : 1000 + k);
  EXPECT_EQ(datCountEquipments(3), 3);
  // The collected store and the pending store are filled over 20 entries each. The ids written
  // past the first seven are zero, which marks an entry as empty.
  for (int k = 0; k < 20; ++k) datSetEquipmentId(256 + 5, k, k < 7 ? 10 + k : 0);
  EXPECT_EQ(datCountEquipments(256 + 5), 7);
  for (int k = 0; k < 20; ++k) datSetEquipmentId(-1, k, 0);
  EXPECT_EQ(datCountEquipments(-1), 0);
}

// ---- Counts, pairs, slots, key items ----

TEST_F(Items, CountsOfTheHeroPendingStoreMembersAndCollectedStores) {
  datSetItemCount(1, 4005, 7);
  // Counts are 16-bit values indexed by id minus 4000, so id 4005 lies 10 bytes in and id 4299,
  // the last one, 598 bytes in.
  EXPECT_EQ(qz_guest_read16(kCounts + 10), 7);
  datSetItemCount(-1, 4299, 3);
  EXPECT_EQ(qz_guest_read16(0x833C20 + 598), 3);
  EXPECT_EQ(datGetItemCount(-1, 4299), 3);
  // Ids just below and just above the range 4000 to 4299 read as 0 instead of reaching memory
  // beside the counts.
  EXPECT_EQ(datGetItemCount(1, 3999), 0);
  EXPECT_EQ(datGetItemCount(1, 4300), 0);
  // A member holds no counts.
  auto before = snapshot();
  datSetItemCount(2, 4001, 5);
  EXPECT_TRUE(changed(before).empty());
  EXPECT_EQ(datGetItemCount(2, 4001), 0);
  // Collected store: pairs filled in order, freed by a count of 0 and reused.
  for (int k = 0; k < 20; ++k) datSetEquipPairId(3, k, 0), datSetEquipPairValue(3, k, 0);
  datSetItemCount(256 + 3, 4005, 7);
  datSetItemCount(256 + 3, 4010, 2);
  // The pair functions take 3 and 256 + 3 for the same store, which is why the checks here mix
  // both forms.
  EXPECT_EQ(func_00170a40(256 + 3, 0), 4005);
  EXPECT_EQ(datGetEquipPairValue(256 + 3, 0), 7);
  EXPECT_EQ(func_00170a40(3, 1), 4010);
  EXPECT_EQ(datGetItemCount(256 + 3, 4010), 2);
  // Setting a count of 0 also clears the id, which frees pair 0. The next new id, 4020, goes there
  // and not behind 4010 in pair 2.
  datSetItemCount(256 + 3, 4005, 0);
  EXPECT_EQ(func_00170a40(256 + 3, 0), 0);
  datSetItemCount(256 + 3, 4020, 4);
  EXPECT_EQ(func_00170a40(256 + 3, 0), 4020);
  // All twenty pairs in use: a new id is not stored.
  for (int k = 0; k < 20; ++k) datSetEquipPairId(3, k, 4100 + k), datSetEquipPairValue(3, k, 1);
  // Id 4050 matches none of the stored ids 4100 to 4119 and no pair is free, so nothing at all may
  // change.
  before = snapshot();
  datSetItemCount(256 + 3, 4050, 9);
  EXPECT_TRUE(changed(before).empty());
  // A count of 100 is stored all the same.
  datSetItemCount(1, 4000, 100);
  // The limit of 99 belongs to datAddItemCount. The plain setter stores what it is given.
  EXPECT_EQ(datGetItemCount(1, 4000), 100);
}

TEST_F(Items, AddingClampsToZeroAndNinetyNine) {
  datSetItemCount(1, 4000, 3);
  // The sum 3 - 5 is -2 and is raised to 0. Further down, 10 + 120 is 130 and is cut to 99. The
  // result returned is the count after clamping.
  EXPECT_EQ(datAddItemCount(1, 4000, -5), 0);
  datSetItemCount(1, 4000, 10);
  EXPECT_EQ(datAddItemCount(1, 4000, 120), 99);
  EXPECT_EQ(datGetItemCount(1, 4000), 99);
  EXPECT_EQ(datAddItemCount(1, 4000, 0x10000 - 1), 98);  // the delta is taken as signed 16-bit
}

TEST_F(Items, PairsOfAMemberAreTheSameForMAnd256PlusM) {
  datSetEquipPairId(5, 2, 4001);
  // 261 is 256 + 5, so the id written through one owner number and the value written through the
  // other must end up in the same pair.
  datSetEquipPairValue(261, 2, 8);
  EXPECT_EQ(func_00170a40(261, 2), 4001);
  EXPECT_EQ(datGetEquipPairValue(5, 2), 8);
  // Pairs start at offset 784 of the member record and take 4 bytes each, so pair 2 is 8 bytes
  // further. The id is in the low half and the value in the high half.
  EXPECT_EQ(qz_guest_read32(0x834010 + 868 * 3 + 784 + 8), (8u << 16) | 4001u);
}

TEST_F(Items, ItemSlotsLieInTheMemberRecord) {
  uint16_t* slot = datGetItemSlotPtr(4, 11);
  // Slots start at offset 172 of the member record and take 4 bytes each: slot 11 lies 44 bytes
  // in.
  EXPECT_EQ(qz_h2g(slot), 0x834010u + 868 * 2 + 172 + 44);
  // The pointer leads into the record itself, so an id written through it is what datGetItemSlotId
  // reads back. Setting the value next must leave that id alone.
  slot[0] = 4012;
  datSetItemSlotValue(4, 11, 6);
  EXPECT_EQ(datGetItemSlotId(4, 11), 4012);
  EXPECT_EQ(datGetItemSlotValue(4, 11), 6);
}

TEST_F(Items, KeyItemsAreEventFlags) {
  // The key item range is 5000 to 5127, 128 ids, and both edges are tested from inside and
  // outside.
  EXPECT_EQ(datIsKeyItemId(4999), 0);
  EXPECT_EQ(datIsKeyItemId(5000), 1);
  EXPECT_EQ(datIsKeyItemId(5127), 1);
  EXPECT_EQ(datIsKeyItemId(5128), 0);
  // The flags have to be clear first, otherwise a flag already set would hide a datAddKeyItem that
  // does nothing. The flag number is 512 + (id - 5000): id 5127 gives 639.
  datClearFlagAll();
  datAddKeyItem(5000);
  EXPECT_EQ(datGetFlag(512), 1);
  datAddKeyItem(5127);
  EXPECT_EQ(datGetFlag(639), 1);
  datAddKeyItem(5200);  // reported, and flag 712 set all the same
  EXPECT_EQ(datGetFlag(712), 1);
}

TEST_F(Items, SavedEntriesFlagsAndPresetLevels) {
  datSetEquipmentId(4, 1, 1002);
  datSetEquipmentDefense(4, 1, 33);
  func_00177b90(4, 1, 1);
  EXPECT_EQ(func_00177a40(4, 1), 1);
  EXPECT_EQ(func_00177a90(4, 1)->defense, 33);
  // Saved entries start at offset 304 of the member record and have the same 20-byte size as the
  // live ones, which start at offset 92.
  EXPECT_EQ(qz_h2g(func_00177a90(4, 1)), 0x834010u + 868 * 2 + 304 + 20);
  func_00177c10(4, 2);
  EXPECT_EQ(func_00177ca0(4, 2), 1);
  func_00177c50(4, 2);
  EXPECT_EQ(func_00177ca0(4, 2), 0);
  func_00177c10(7, 3);
  // Works on the whole party: it clears the saved ids and also zeroes the playerEquipped flags of
  // members 2 to 11, including the one just set for member 7.
  datClearPartySavedEquipments();
  EXPECT_EQ(func_00177a40(4, 1), 0);
  EXPECT_EQ(func_00177a90(4, 1)->defense, 33);  // only the item id is cleared
  for (int m = 2; m <= 11; ++m)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(datGameData().members[m - 2].playerEquipped[k], 0u);
  datSetEquipPresetLevel(9, 27);
  EXPECT_EQ(datGetEquipPresetLevel(9), 27);
  // The preset level is the word at offset 864, the last 4 bytes of the 868-byte member record.
  EXPECT_EQ(qz_guest_read32(0x834010 + 868 * 7 + 864), 27u);
  func_00177b50(4, 1);
  EXPECT_EQ(func_00177a40(4, 1), 0);
}

// ---- Item records and categories ----

TEST_F(Items, CategoriesIndicesAndRecords) {
  load_sample();
  // The category is the id's thousands, except that key items from 5000 share category 4 with
  // usable items. The id 0xFFFF falls to category 0.
  const std::pair<int32_t, int32_t> cats[] = {{999, 0}, {1000, 1}, {3999, 3}, {4000, 4}, {5000, 4}, {0xFFFF, 0}};
  for (auto [id, c] : cats) EXPECT_EQ(datGetItemCategory(id), c) << id;
  // The index is the distance from the id's own thousand, so 5003 and 4003 both give 3 although
  // they share a category.
  EXPECT_EQ(datGetItemIndexInCategory(5003), 3);
  EXPECT_EQ(datGetItemIndexInCategory(4003), 3);
  EXPECT_EQ(datGetItemIndexInCategory(2017), 17);
  // Every typed lookup refuses an id of another category. The ids tried lie just outside each
  // range, where a wrong bound would show first.
  EXPECT_EQ(datGetArmorRecord(2000), nullptr);
  EXPECT_EQ(datGetFootwearRecord(999), nullptr);
  EXPECT_EQ(datGetWeaponRecord(1000), nullptr);
  EXPECT_EQ(datGetSkillCardRecord(3999), nullptr);
  EXPECT_EQ(datGetWeaponRecord(3)->attack, 50);
  int32_t category = -1;
  EXPECT_EQ(datGetItemRecord(1002, &category), datGetArmorRecord(1002));
  EXPECT_EQ(category, 1);
  // Usable rows take 28 bytes, so 4002 is found two rows into the table whose address the load
  // stored in this word.
  EXPECT_EQ(qz_h2g(datGetSkillCardRecord(4002)), qz_guest_read32(kDatUsableTableWord) + 2 * 28);
  EXPECT_EQ(func_001712d0(3), 0x60);
  EXPECT_EQ(func_001712d0(1002), 0x30);
  EXPECT_EQ(func_001712d0(3004), 0x50);
  EXPECT_EQ(func_001712d0(4001), 0);
  EXPECT_EQ(func_001715f0(1002), 7);  // effect row 0 starts {100, 7}
  // Weapon 3 uses effect row 1, which opens with weight 0, and the answer is 255. An accessory
  // gives 0.
  EXPECT_EQ(func_001715f0(3), 255);
  EXPECT_EQ(func_001715f0(3004), 0);
  // Names by id: key items ignore the rank.
  EXPECT_EQ(datGetItemName(5003, 4), datGetItemName(5003, 0));
}

TEST_F(Items, TheEffectRollAcceptsEqualityAndFallsBackToPairFifteen) {
  load_sample();
  script({0, 57, 99});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(datRollEquipmentEffect(0, 0, 0), 7);
  // Row 1 adds up to 0 after pair 0 and to 60 after pair 1, and a draw is accepted when it is at
  // most the sum. So 0 gives 9, 1 and 60 give 4, and 160 is reduced to 60 first. Draws 61 and 99
  // exceed every sum and take pair 15, effect 13.
  const std::pair<uint32_t, int32_t> rolls[] = {{0, 9}, {1, 4}, {60, 4}, {160, 4}, {61, 13}, {99, 13}};
  for (auto [r, effect] : rolls) {
    script({r});
    EXPECT_EQ(datRollEquipmentEffect(0, 0, 1), effect) << r;
    EXPECT_EQ(outside().engine_draws_taken, 1u);
  }
}

// ---- Equipment creation ----

TEST_F(Items, RankBandsOfWeightsTenTwentyThirtyForty) {
  load_sample();
  for (uint32_t r = 0; r < 100; ++r) {
    script({r + 300});  // reduced modulo 100
    // The bands are stacked from the highest rank down: 40 for rank 4, then 40 + 30 = 70, 70 + 20
    // = 90, and the last ten for rank 1.
    const int want = r < 40 ? 4 : r < 70 ? 3 : r < 90 ? 2 : 1;
    EXPECT_EQ(datRollEquipmentRank(1), want) << r;
    // Row 0 has only zero weights, so no band can match and the result is rank 0 for every draw.
    script({r});
    EXPECT_EQ(datRollEquipmentRank(0), 0) << r;
  }
}

TEST_F(Items, StatsOfTheRangeEightyToOneTwentyOnBaseFifty) {
  load_sample();
  // A draw d gives p = d + 1, which moves the percentage from 80 towards 120. Draw 99 gives 120
  // percent of 50, which is 60; draw 49 gives 100 percent, which is 50; draw 0 stays near 80
  // percent, which is 40.
  const std::pair<uint32_t, int> stats[] = {{0, 40}, {99, 60}, {49, 50}};  // p = 1, 100, 50
  for (auto [draw, want] : stats) {
    DatEquipEntry e{};
    script({draw});
    // Rank and effect are passed in, so the single draw left is the one for the defense stat.
    ASSERT_EQ(datCreateEquipmentWithRank(1002, 3, 5, &e), 1);
    EXPECT_EQ(e.defense, want) << draw;
    EXPECT_EQ(e.rank, 3);
    EXPECT_EQ(e.effect, 5);
    EXPECT_EQ(outside().engine_draws_taken, 1u);
  }
}

TEST_F(Items, RolledCreationDrawsInItsFixedOrder) {
  load_sample();
  DatEquipEntry e{};
  // Weapon: rank (5 -> rank 4), attack (p 100 -> 60), accuracy ({100,100} -> 80), effect (0 -> 9).
  script({5, 99, 17, 0, 77});
  // Five draws are scripted and four are used. The spare 77 shows that nothing is drawn after the
  // effect.
  ASSERT_EQ(datCreateEquipmentRolled(3, &e), 1);
  EXPECT_EQ(outside().engine_draws_taken, 4u);
  EXPECT_EQ(e.itemId, 3);
  EXPECT_EQ(e.type, 0x24u);
  EXPECT_EQ(e.rank, 4);
  EXPECT_EQ(e.attack, 60);
  EXPECT_EQ(e.accuracy, 80);
  EXPECT_EQ(e.effect, 9);
  for (int32_t id : {1002, 2001}) {
    DatEquipEntry a{};
    // Armour and footwear have one stat, so there are three draws: rank, stat, effect. The rank
    // draw is taken even though weight row 0 can only give rank 0.
    script({0, 0, 3});
    ASSERT_EQ(datCreateEquipmentRolled(id, &a), 1);
    EXPECT_EQ(outside().engine_draws_taken, 3u) << id;
    EXPECT_EQ(a.rank, 0);
    // The same base and range go to defense for armour and to evasion for footwear.
    EXPECT_EQ(id == 1002 ? a.defense : a.evasion, 40);
    EXPECT_EQ(a.effect, 7);
  }
  DatEquipEntry acc{};
  // A marker in a field that accessory creation leaves alone: it must survive, and no draw may be
  // taken.
  acc.attack = 0x1111;
  script({});
  ASSERT_EQ(datCreateEquipmentRolled(3004, &acc), 1);
  EXPECT_EQ(outside().engine_draws_taken, 0u);
  EXPECT_EQ(acc.type, 0x8000u);
  EXPECT_EQ(acc.rank, 2);
  EXPECT_EQ(acc.attack, 0x1111);
  DatEquipEntry untouched{};
  // Filled with a pattern so that the memcmp below notices any byte written by the three creators,
  // which must refuse usable and key items before touching the entry or drawing.
  std::memset(&untouched, 0x5A, sizeof untouched);
  const DatEquipEntry copy = untouched;
  EXPECT_EQ(datCreateEquipmentRolled(4001, &untouched), 0);
  EXPECT_EQ(datCreateEquipmentPlain(5001, &untouched), 0);
  EXPECT_EQ(datCreateEquipmentWithRank(4001, 1, 1, &untouched), 0);
  EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0);
  EXPECT_EQ(outside().engine_draws_taken, 0u);
}

TEST_F(Items, PlainCreationTakesTheBaseValuesAndNoDraw) {
  load_sample();
  script({});
  DatEquipEntry w{};
  ASSERT_EQ(datCreateEquipmentPlain(3, &w), 1);
  EXPECT_EQ(w.rank, 2);
  EXPECT_EQ(w.effect, 0);
  EXPECT_EQ(w.attack, 50);
  EXPECT_EQ(w.accuracy, 80);
  DatEquipEntry acc;
  // For an accessory the plain creator does not write the stat fields, so the caller's bytes
  // 0x7777 are still there afterwards. Callers that need zeros must clear the entry first.
  std::memset(&acc, 0x77, sizeof acc);
  ASSERT_EQ(datCreateEquipmentPlain(3004, &acc), 1);
  EXPECT_EQ(acc.attack, 0x7777);
  EXPECT_EQ(acc.defense, 0x7777);
  EXPECT_EQ(acc.evasion, 0x7777);
  EXPECT_EQ(acc.rank, 2);
  EXPECT_EQ(outside().engine_draws_taken, 0u);
}

TEST_F(Items, TheHeroBagTakesTheFirstEmptyEntryAndRefusesWhenFull) {
  DatEquipEntry e{};
  e.itemId = 7;
  e.attack = 9;
  // Entries 1 to 5 are taken and entry 0 is free, so the new item must go to the front and not
  // behind the last one used.
  for (int i = 1; i <= 5; ++i) datSetEquipmentId(1, i, 100 + i);
  func_0016fdb0(1, 0)->reserved2[0] = 0xEE;
  EXPECT_EQ(datAddHeroEquipment(&e), 1);
  EXPECT_EQ(datGetEquipmentId(1, 0), 7);
  EXPECT_EQ(datGetEquipmentAttack(1, 0), 9);
  EXPECT_EQ(func_0016fdb0(1, 0)->reserved2[0], 0xEE);  // reserved bytes not touched
  for (int i = 0; i < 300; ++i) datSetEquipmentId(1, i, 1 + i);
  // A copy of the whole bag, to show that a refused add changes no entry.
  const std::vector<uint8_t> before(static_cast<uint8_t*>(qz_g2h(kBag)), static_cast<uint8_t*>(qz_g2h(kBag)) + 6000);
  EXPECT_EQ(datAddHeroEquipment(&e), 0);
  EXPECT_EQ(std::memcmp(before.data(), qz_g2h(kBag), 6000), 0);
  DatEquipEntry p{};
  p.itemId = 2001;
  p.evasion = 44;
  EXPECT_EQ(datSetEquipmentRecord(-1, 0x10003, &p), 1);  // the index is taken as 16-bit
  EXPECT_EQ(datGetEquipmentEvasion(-1, 3), 44);
}

// ---- The item table file ----

TEST_F(Items, TableAddressesAfterALoad) {
  item_table::File empty;
  std::string file = item_table::build(empty);
  ASSERT_TRUE(datInstallItemTblFile(file.data(), static_cast<uint32_t>(file.size())));
  // Addresses of the words that receive the table addresses, in the order of the tables in the
  // file. They are not in descending order throughout, so the order of this list matters.
  const GuestAddress words[13] = {0x7CDFE4, 0x7CDFE0, 0x7CDFDC, 0x7CDFD8, 0x7CDFD4, 0x7CDFD0, 0x7CDFCC,
                                  0x7CDFC4, 0x7CDFC0, 0x7CDFBC, 0x7CDFB4, 0x7CDFC8, 0x7CDFB8};
  // An empty table still takes 16 bytes, so the row addresses of the 13 tables are 16 apart,
  // starting 16 bytes into the image at 0x83BB30.
  for (int b = 0; b < 13; ++b) EXPECT_EQ(qz_guest_read32(words[b]), 0x83BB40u + 16 * b) << b;
  // The first of the record pointers that follow the tables: 0x83BB40 + 13 * 16 is 0x83BC10. The
  // pointers step by 32 bytes, checked at index 34.
  EXPECT_EQ(qz_guest_read32(0x83AAA0), 0x83BC10u);
  EXPECT_EQ(qz_guest_read32(0x83AAA0 + 4 * 34), 0x83BC10u + 32 * 34);
  item_table::File some;
  some.rows[0].assign(3 * 40, '\0');
  some.rows[1].assign(2 * 16, '\0');
  file = item_table::build(some);
  ASSERT_TRUE(datInstallItemTblFile(file.data(), static_cast<uint32_t>(file.size())));
  // The third table starts after 120 bytes of weapon rows, 16 bytes, 32 bytes of rows and 16 more:
  // 0x83BB40 + 0xB8 = 0x83BBF8. No padding is added after the 120 bytes.
  EXPECT_EQ(qz_guest_read32(0x7CDFDC), 0x83BBF8u);
  datParseItemTblFile();  // parsing again gives the same addresses
  EXPECT_EQ(qz_guest_read32(0x7CDFDC), 0x83BBF8u);
}

TEST_F(Items, AnItemTableThatDoesNotFitOrWhoseCountsLieIsRefused) {
  load_sample();
  // A table address and the first image word are kept to prove that a refused file leaves the
  // installed table fully usable.
  const GuestAddress armour = qz_guest_read32(kDatArmorTableWord);
  const uint32_t first = qz_guest_read32(kDatItemTableImage);
  // Larger than its place (0x83BB30 up to the memory card's icon.sys buffer at 0x846780).
  item_table::File big;
  big.rows[1].assign((kDatItemTableMaxBytes / 16) * 16, '\0');
  std::string file = item_table::build(big);
  ASSERT_GT(file.size(), 0x846780u - 0x83BB30u);
  const uint8_t after = *qz_guest_ptr<uint8_t>(0x846780);
  EXPECT_FALSE(datInstallItemTblFile(file.data(), static_cast<uint32_t>(file.size())));
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(0x846780), after);
  // Row counts that run past the file (a huge count, and one short of the calendar records).
  for (int64_t count : {int64_t{0xFFFFFFFF}, int64_t{5}}) {
    // The sample rows are kept and only one declared count is changed, so the refusal can come
    // from nothing but that count.
    item_table::File liar = sample_file();
    liar.counts[12] = count;
    file = item_table::build(liar);
    EXPECT_FALSE(datInstallItemTblFile(file.data(), static_cast<uint32_t>(file.size()))) << count;
  }
  EXPECT_EQ(qz_guest_read32(kDatArmorTableWord), armour);
  EXPECT_EQ(qz_guest_read32(kDatItemTableImage), first);
  EXPECT_EQ(datGetArmorRecord(1002)->base, 50);
}

TEST_F(Items, RecordLookupsBeforeAnyItemTableAnswerNone) {
  // SetUp zeroed the table words and nothing was loaded, so each lookup has to notice the absent
  // table and not read rows from address 0.
  EXPECT_EQ(datGetWeaponRecord(3), nullptr);
  EXPECT_EQ(datGetAccessoryRecord(3004), nullptr);
  EXPECT_EQ(func_001712d0(1002), 0);
  EXPECT_EQ(func_00171510(0, 1), 0.0f);
}

// A new game on a disc whose item table is missing, unreadable or refused: every creator makes
// the equipment empty, the record lookup never answers null, and the log names each table once.
TEST_F(Items, WithoutAnItemTableEquipmentIsMadeEmptyAndTheLogNamesTheTable) {
  // Each table is reported once per process run until this is called, so a report made by an
  // earlier test would otherwise be absent from the captured log.
  dat::forget_missing_item_tables();
  testing::internal::CaptureStderr();
  // One id from each equipment category: weapon, armour, footwear and accessory.
  for (int32_t id : {32, 1001, 2001, 3128}) {
    int32_t category = -1;
    const void* record = datGetItemRecord(id, &category);
    ASSERT_NE(record, nullptr) << id;
    EXPECT_EQ(category, datGetItemCategory(id));
    // A patterned entry, copied for each creator, so a zero found later must have been written by
    // the creator.
    const DatEquipEntry before = [] {
      DatEquipEntry e;
      std::memset(&e, 0x77, sizeof e);
      return e;
    }();
    DatEquipEntry plain = before, ranked = before, rolled = before;
    // Eight draws of 50 are more than any of the creators needs for one id, and the script starts
    // afresh with each id.
    script(std::vector<uint32_t>(8, 50));
    ASSERT_EQ(datCreateEquipmentPlain(id, &plain), 1) << id;
    ASSERT_EQ(datCreateEquipmentWithRank(id, 3, 0, &ranked), 1) << id;
    ASSERT_EQ(datCreateEquipmentRolled(id, &rolled), 1) << id;
    for (const DatEquipEntry* e : {&plain, &ranked, &rolled}) {
      EXPECT_EQ(e->itemId, id);
      EXPECT_EQ(e->type, 0u) << id;
      // Accessories are left out, because their creation does not write stat fields.
      if (id < 3000) {
        EXPECT_EQ(id < 1000 ? e->attack + e->accuracy : id < 2000 ? e->defense : e->evasion, 0) << id;
      }
    }
    EXPECT_EQ(plain.rank, 2);
    EXPECT_EQ(rolled.rank, id < 3000 ? 0 : 2);  // no weights: rank 0
  }
  // Usable and key items are looked up too, since the usable table is named in the log only once
  // something has asked for it.
  EXPECT_NE(datGetItemRecord(4001, nullptr), nullptr);
  EXPECT_NE(datGetItemRecord(5003, nullptr), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* table : {"weapon records", "armour records", "footwear records", "accessory records",
                            "usable-item records", "rank-weight rows", "stat-range rows", "added-effect rows"}) {
    const std::string line = std::string("jqpc: dat: the item table's ") + table + " are missing";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << table << "\n" << err;
    // A second search starting after the first hit makes sure that the many repeated lookups above
    // gave one line per table.
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << table << " named twice";
  }
  // Once a table is loaded the lookups answer its rows again.
  load_sample();
  EXPECT_EQ(datGetItemRecord(1002, nullptr), datGetArmorRecord(1002));
}

// ---- Start-up load: help files, model table, item table ----

ps_model::Record colour_record() {
  ps_model::Record r;
  r.offset[0] = -12;
  r.offset[1] = 7;
  r.startAnimation = 3;
  r.scale = 1.5f;
  // Selects the second rotation of the set, which differs from the first in all but its last
  // value.
  r.rotation = 1;
  const uint8_t ambient[4] = {0x80, 0x00, 0x40, 0xFF};
  std::memcpy(r.ambient, ambient, 4);
  const uint8_t directional[4] = {0xFF, 0x33, 0x66, 0x99};
  std::memcpy(r.directional, directional, 4);
  return r;
}

class StartUpLoad : public Items {
 protected:
  void SetUp() override {
    Items::SetUp();
    // The order of these names is the order of the handle slots 0 to 7, which the tests rely on:
    // datItemHelp is slot 5.
    for (const char* name : {"help/datWeaponHelp.bmd", "help/datArmorHelp.bmd", "help/datBootsHelp.bmd",
                             "help/datAccessoryHelp.bmd", "help/datAddEffectHelp.bmd", "help/datItemHelp.bmd",
                             "help/datEventItemHelp.bmd", "help/datSkillHelp.bmd"})
      outside().members[name] = std::string("MSG1") + name;
    outside().files["help/datMsg.pak"] = "pak";
    ps_model::Set set0;
    set0.records = {ps_model::Record{}, colour_record()};
    set0.rotations = {{0.f, 0.f, 1.f, 0.f}, {0.25f, 0.5f, 0.75f, 1.f}};
    outside().files["facility/ps_model.bin"] = ps_model::build(set0, {});
    outside().files["event/itemtbl.bin"] = item_table::build(sample_file());
  }
};

TEST_F(StartUpLoad, LoadsHelpModelTableAndItemTableInOrder) {
  datLoadHelpAndItemTables();
  ASSERT_EQ(outside().handles.size(), 8u);
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(outside().handles[slot].first, slot);
  const auto& calls = outside().calls;
  ASSERT_GE(calls.size(), 14u);
  EXPECT_EQ(calls[0], "request help/datMsg.pak 1");
  // The eight help members are looked up in calls 2 to 9, after the pack request, so the model
  // table request comes next at call 10.
  EXPECT_EQ(calls[2], "find help/datWeaponHelp.bmd");
  EXPECT_EQ(calls[10], "request facility/ps_model.bin 0");
  EXPECT_THAT(calls, ::testing::Contains("request event/itemtbl.bin 0"));
  EXPECT_NE(qz_guest_read32(kDatItemTableRequestWord), 0u);
  EXPECT_EQ(qz_guest_read32(kDatArmorTableWord) != 0, true);
  EXPECT_EQ(datGetWeaponRecord(3)->accuracy, 80);
  // The model table: the header filled in, the body the file's.
  const GuestAddress table = qz_guest_read32(kDatPsModelTableWord);
  ASSERT_NE(table, 0u);
  // The header takes 32 bytes. Two records of 32 bytes follow, then two rotations of 16, so the
  // second, empty set has both its addresses at the end, 32 + 64 + 32 bytes in.
  EXPECT_EQ(qz_guest_read32(table + 8), table + 32);
  EXPECT_EQ(qz_guest_read32(table + 12), table + 32 + 64);
  EXPECT_EQ(qz_guest_read32(table + 24), table + 32 + 64 + 32);  // N1 = R1 = 0: both at the end
  EXPECT_EQ(qz_guest_read32(table + 28), table + 32 + 64 + 32);
  float c[4];
  datPsModelGetAmbientColor(0, 1, c);
  // The bytes come out in reverse: c[0] is the last stored byte, 0xFF, c[1] is 0x40 / 255 and c[3]
  // is the first byte, 0x80 / 255.
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_NEAR(c[1], 0.25098f, 1e-5);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  EXPECT_NEAR(c[3], 0.50196f, 1e-5);
  datPsModelGetDirectionalColor(0, 1, c);
  EXPECT_NEAR(c[0], 0x99 / 255.0f, 1e-6);
  EXPECT_NEAR(c[3], 1.0f, 1e-6);
  EXPECT_EQ(datPsModelGetOffsetX(0, 1), -12.0f);
  EXPECT_EQ(datPsModelGetOffsetY(0, 1), 7.0f);
  EXPECT_EQ(datPsModelGetStartAnimation(0, 1), 3.0f);
  EXPECT_EQ(datPsModelGetScale(0, 1), 1.5f);
  float rot[4];
  datPsModelGetLightRotation(0, 1, rot);
  EXPECT_EQ(rot[0], 0.25f);
  EXPECT_EQ(rot[3], 1.0f);
  uint8_t record[32];
  datPsModelGetRecord(0, 1, record);
  // The raw record keeps the file's byte order, so offset 20 holds the first ambient byte.
  EXPECT_EQ(record[20], 0x80);
}

TEST_F(StartUpLoad, AMissingHelpMemberLeavesItsHandleEmpty) {
  outside().members.erase("help/datItemHelp.bmd");
  datLoadHelpAndItemTables();
  ASSERT_EQ(outside().handles.size(), 7u);
  // The other seven keep their own slot numbers, with a gap at 5, so a missing member does not
  // shift the texts behind it.
  for (const auto& h : outside().handles) EXPECT_NE(h.first, 5);
  EXPECT_NE(qz_guest_read32(kDatWeaponTableWord), 0u);  // the rest loads all the same
}

TEST_F(StartUpLoad, AModelTableWithBadCountsOrNoFileGivesNoTableAndLookupsAnswerNone) {
  // Declared counts that do not fit the two records and two rotations in the file: a negative one,
  // one row too many, and two so large that multiplying by the row size leaves the 31-bit range.
  const int32_t lies[][4] = {{-1, 0, 0, 0}, {2, 2, 1, 0}, {0x7FFFFFFF, 0, 0, 0}, {2, 0, 0, 0x08000000}};
  for (const auto& counts : lies) {
    ps_model::Set set0;
    set0.records = {ps_model::Record{}, colour_record()};
    set0.rotations = {{0.f, 0.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 0.f}};
    outside().files["facility/ps_model.bin"] = ps_model::build(set0, {}, counts);
    datPsModelLoadTable();
    EXPECT_EQ(qz_guest_read32(kDatPsModelTableWord), 0u) << counts[0] << " " << counts[3];
  }
  outside().files.erase("facility/ps_model.bin");
  datPsModelLoadTable();
  EXPECT_EQ(qz_guest_read32(kDatPsModelTableWord), 0u);
  EXPECT_EQ(datPsModelGetScale(0, 1), 0.0f);
  EXPECT_EQ(datPsModelGetOffsetZ(0, 1), 0.0f);
  // Filled with nines so that the zeros found afterwards prove the lookup writes its output even
  // without a table. The record buffer below is filled for the same reason.
  float c[4] = {9, 9, 9, 9};
  datPsModelGetAmbientColor(0, 1, c);
  EXPECT_EQ(c[0], 0.0f);
  uint8_t record[32];
  std::memset(record, 0xCC, sizeof record);
  datPsModelGetRecord(0, 1, record);
  EXPECT_EQ(record[0], 0);
}

TEST_F(StartUpLoad, ModelLookupsOutsideTheTableAnswerNone) {
  datPsModelLoadTable();
  ASSERT_NE(qz_guest_read32(kDatPsModelTableWord), 0u);
  EXPECT_EQ(datPsModelGetScale(0, 2), 0.0f);  // set 0 has two records
  EXPECT_EQ(datPsModelGetScale(1, 0), 0.0f);  // set 1 has none
  // The table has just two sets, 0 and 1, so set 2 must be refused before its counts are read.
  EXPECT_EQ(datPsModelGetScale(2, 0), 0.0f);
}

}  // namespace
