// The hero's equipment bag and item counts: the one block of the store allocated at run time.
#include <cstdio>

#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "Main/g_data_internal.h"
#include "platform/runtime/bindings.h"
#include "platform/os/crash.h"
#include "Kernel/process.h"

namespace {
// Must agree with the literal 300 in datAddHeroEquipment, which walks owner 1's entries for a free
// one. A smaller bag would let that search run past the block.
constexpr uint32_t kBagEntries = 300;
// The counts are indexed by item id minus 4000, so this table needs at least kCountedIds entries.
// A wider id range without a larger table would put writes past its end.
constexpr uint32_t kCountEntries = 300;
constexpr uint32_t kEngineHint = 0x40000;
}  // namespace

// Has to run before anything uses owner 1, since entries_of and count_table take the two stored
// addresses without testing them.
void datAllocHeroEquipmentBag() {
  void* bag = kwln::sg_calloc(kBagEntries, sizeof(DatEquipEntry), kEngineHint);
  // Skipped when the bag failed, so a single test below covers both allocations.
  void* counts = bag ? kwln::sg_calloc(kCountEntries, sizeof(uint16_t), kEngineHint) : nullptr;
  if (!bag || !counts) {
    // The game cannot run without the hero's stock.
    fprintf(stderr, "jqpc: the hero's equipment bag cannot be allocated: %s\n",
            qz_guest_read32(kSgCallocWord) == 0 ? "the engine's memory functions are not installed"
                                           : "the engine's memory is exhausted");
    qz_os_abort();
  }
  // The store holds guest addresses, not host pointers: entries_of adds byte offsets to this one,
  // and qz_guest_ptr turns the sum back into a pointer at each access.
  datGameData().heroBag = qz_h2g(bag);
  datGameData().heroCounts = qz_h2g(counts);
}

// ---- Owners and their equipment entries ----

namespace {

constexpr GuestAddress kMembers = DAT_AT(members);
constexpr uint32_t kMemberBytes = sizeof(DatMemberRecord);
constexpr int32_t kCountedFirst = 4000;
constexpr uint32_t kCountedIds = 300;
constexpr uint32_t kCountMax = 99;
constexpr int kPairs = 20;
constexpr int32_t kKeyItemFirst = 5000;
// Maps a key item id to its flag number: 5000 gives flag 512, and the last id, 5127, gives flag
// 639.
constexpr int32_t kKeyItemFlagOffset = 4488;

// The guest address of member m's record; m is not tested (as every caller's index).
GuestAddress member_at(int32_t m) { return kMembers + kMemberBytes * static_cast<uint32_t>(m - 2); }
DatMemberRecord* member(int32_t m) { return qz_guest_ptr<DatMemberRecord>(member_at(m)); }

// The first entry of the owner's list.
GuestAddress entries_of(int32_t owner) {
  // Only the low 16 bits choose the owner, so 0xFFFF means the pending store just as -1 does. Both
  // 1 and -1 are tested first because they would also pass the test for values below 256. Beyond
  // those, 2 is the first member's equipped list and 258 (256 + 2) the same member's collected
  // list.
  const auto o = static_cast<int16_t>(owner);
  if (o == 1) return datGameData().heroBag;
  if (o == -1) return DAT_AT(pendingEquip);
  if (o < 256) return member_at(o) + offsetof(DatMemberRecord, equipped);
  return member_at(o - 256) + offsetof(DatMemberRecord, collected);
}

}  // namespace

// Splits owners exactly as entries_of does; the two must change together, because loops take their
// bound from here and their addresses from there.
int32_t datEquipmentListLength(int32_t owner) {
  const auto o = static_cast<int16_t>(owner);
  if (o == 1) return static_cast<int>(kBagEntries);
  if (o == -1) return 20;
  if (o < 256) return 4;
  return 20;
}

namespace {

// The count table of the hero or the pending store (null for other owners).
uint16_t* count_table(int32_t owner) {
  const auto o = static_cast<int16_t>(owner);
  if (o == 1) return qz_guest_ptr<uint16_t>(datGameData().heroCounts);
  if (o == -1) return datGameData().pendingCounts;
  return nullptr;
}

// The unsigned cast folds both bounds into one comparison: 4299 gives 299 and passes, 4300 gives
// 300 and fails, and 3999 wraps to a huge number and fails.
bool counted_id(int32_t id) { return static_cast<uint32_t>(id - kCountedFirst) < kCountedIds; }

// Mend: a collected store's owner (256 + m) comes from a script; an m without a member record had
// its pairs read and written outside the member records. Such an owner holds no pairs.
bool collected_store_of_a_member(int32_t owner) {
  // Owner 258 gives m = 2, the first record. Owner 257 gives m = 1, and m - 2 wraps to a huge
  // unsigned value, so it is refused.
  const int32_t m = static_cast<int16_t>(owner) - 256;
  return static_cast<uint32_t>(m - 2) < static_cast<uint32_t>(kDatMemberRecords);
}

// Pair k of a collected store: {u16 item id, u16 count}.
uint16_t* pair_of(int32_t owner, int32_t k) {
  // Accepts both forms of the owner, so 258 and plain 2 reach the same pairs. Each pair takes 4
  // bytes: k = 3 lies 12 bytes in.
  int32_t m = static_cast<int16_t>(owner);
  if (m >= 256) m -= 256;
  return qz_guest_ptr<uint16_t>(member_at(m) + offsetof(DatMemberRecord, collectedPairs) + 4u * static_cast<uint32_t>(k));
}

}  // namespace

// The shared path of the field getters and setters below. It tests neither argument, so index must
// stay below datEquipmentListLength(owner).
DatEquipEntry* func_0016fdb0(int32_t owner, int32_t index) {
  return qz_guest_ptr<DatEquipEntry>(entries_of(owner) + static_cast<GuestAddress>(index) * sizeof(DatEquipEntry));
}
QZ_NATIVE(0x16FDB0, func_0016fdb0, "pii");

int32_t datGetEquipmentId(int32_t owner, int32_t index) { return func_0016fdb0(owner, index)->itemId; }
uint32_t datGetEquipmentType(int32_t owner, int32_t index) { return func_0016fdb0(owner, index)->type; }
int32_t datGetEquipmentRank(int32_t owner, int32_t index) { return func_0016fdb0(owner, index)->rank; }
int32_t datGetEquipmentEffect(int32_t owner, int32_t index) { return func_0016fdb0(owner, index)->effect; }
int32_t datGetEquipmentAttack(int32_t owner, int32_t index) { return func_0016fdb0(owner, index)->attack; }
int32_t datGetEquipmentAccuracy(int32_t owner, int32_t index) { return func_0016fdb0(owner, index)->accuracy; }
int32_t datGetEquipmentDefense(int32_t owner, int32_t index) { return func_0016fdb0(owner, index)->defense; }
int32_t datGetEquipmentEvasion(int32_t owner, int32_t index) { return func_0016fdb0(owner, index)->evasion; }

// Id 0 marks an entry as free. Writing it leaves the other fields as they were, but
// datCountEquipments then skips the entry and datAddHeroEquipment may reuse it.
void datSetEquipmentId(int32_t owner, int32_t index, int32_t v) { func_0016fdb0(owner, index)->itemId = static_cast<uint16_t>(v); }
void datSetEquipmentType(int32_t owner, int32_t index, uint32_t v) { func_0016fdb0(owner, index)->type = v; }
void datSetEquipmentRank(int32_t owner, int32_t index, int32_t v) { func_0016fdb0(owner, index)->rank = static_cast<uint8_t>(v); }
void datSetEquipmentEffect(int32_t owner, int32_t index, int32_t v) { func_0016fdb0(owner, index)->effect = static_cast<uint8_t>(v); }
void datSetEquipmentAttack(int32_t owner, int32_t index, int32_t v) { func_0016fdb0(owner, index)->attack = static_cast<uint16_t>(v); }
void datSetEquipmentAccuracy(int32_t owner, int32_t index, int32_t v) { func_0016fdb0(owner, index)->accuracy = static_cast<uint16_t>(v); }
void datSetEquipmentDefense(int32_t owner, int32_t index, int32_t v) { func_0016fdb0(owner, index)->defense = static_cast<uint16_t>(v); }
void datSetEquipmentEvasion(int32_t owner, int32_t index, int32_t v) { func_0016fdb0(owner, index)->evasion = static_cast<uint16_t>(v); }

// Free entries may lie between used ones, so the result is a total and not the index of the first
// free entry.
int32_t datCountEquipments(int32_t owner) {
  int32_t n = 0;
  for (int i = 0; i < datEquipmentListLength(owner); ++i) n += func_0016fdb0(owner, i)->itemId != 0;
  return n;
}

// ---- Item counts ----

int32_t datGetItemCount_impl(int32_t owner, int32_t id) {
  // The hero and the pending store end here for every id: 4005 reads table[5], while an id outside
  // 4000..4299 counts as 0.
  if (uint16_t* table = count_table(owner)) return counted_id(id) ? table[id - kCountedFirst] : 0;
  if (static_cast<int16_t>(owner) < 256 || !collected_store_of_a_member(owner)) return 0;
  for (int k = 0; k < kPairs; ++k) {
    const uint16_t* p = pair_of(owner, k);
    if (p[0] == static_cast<uint16_t>(id)) return p[1];
  }
  return 0;
}

int32_t datGetItemCount(int32_t owner, int32_t id) { return datGetItemCount_impl(owner, id); }

void datSetItemCount(int32_t owner, int32_t id, int32_t count) {
  // The cast makes a negative count fail too, as -1 becomes 4294967295.
  if (static_cast<uint32_t>(count) > kCountMax) Q_Assert(dat::kSource, 2341);
  if (uint16_t* table = count_table(owner)) {
    if (counted_id(id)) table[id - kCountedFirst] = static_cast<uint16_t>(count);
    return;
  }
  if (static_cast<int16_t>(owner) < 256 || !collected_store_of_a_member(owner)) return;
  uint16_t* target = nullptr;
  // Looks through all the pairs for the id before any free pair is taken. Claiming a free pair on
  // the way could store the id twice when its own pair comes later.
  for (int k = 0; k < kPairs && !target; ++k)
    if (pair_of(owner, k)[0] == static_cast<uint16_t>(id)) target = pair_of(owner, k);
  for (int k = 0; k < kPairs && !target; ++k)
    if (pair_of(owner, k)[0] == 0) {
      target = pair_of(owner, k);
      target[0] = static_cast<uint16_t>(id);
    }
  // All 20 pairs belong to other ids, so nothing is written.
  if (!target) return;
  target[1] = static_cast<uint16_t>(count);
  // A count of zero frees the pair for another id, including one claimed just above.
  if (count == 0) target[0] = 0;
}

// Clamps to 0..99 before storing, which keeps within the limit datSetItemCount asserts: 95 plus 10
// stores 99, and 3 minus 5 stores 0.
int32_t datAddItemCount(int32_t owner, int32_t id, int32_t delta) {
  int32_t n = static_cast<uint16_t>(datGetItemCount_impl(owner, id)) + static_cast<int16_t>(delta);
  if (n < 0) n = 0;
  if (n > static_cast<int32_t>(kCountMax)) n = kCountMax;
  datSetItemCount(owner, id, n);
  return n;
}

int32_t func_00170a40(int32_t owner, int32_t k) { return pair_of(owner, k)[0]; }
QZ_NATIVE(0x170A40, func_00170a40, "iii");
int32_t datGetEquipPairValue(int32_t owner, int32_t k) { return pair_of(owner, k)[1]; }
void datSetEquipPairId(int32_t owner, int32_t k, int32_t id) { pair_of(owner, k)[0] = static_cast<uint16_t>(id); }
// Touches the count alone; unlike datSetItemCount, a zero here leaves the id in place and the pair
// taken.
void datSetEquipPairValue(int32_t owner, int32_t k, int32_t n) { pair_of(owner, k)[1] = static_cast<uint16_t>(n); }

// ---- Item slots ----

uint16_t* datGetItemSlotPtr(int32_t m, int32_t k) {
  // A slot is two 16-bit halves, the id first and the value second, which the accessors below read
  // as [0] and [1].
  return qz_guest_ptr<uint16_t>(member_at(m) + offsetof(DatMemberRecord, itemSlots) + 4u * static_cast<uint32_t>(k));
}
int32_t datGetItemSlotId(int32_t m, int32_t k) { return datGetItemSlotPtr(m, k)[0]; }
int32_t datGetItemSlotValue(int32_t m, int32_t k) { return datGetItemSlotPtr(m, k)[1]; }
void datSetItemSlotValue(int32_t m, int32_t k, int32_t n) { datGetItemSlotPtr(m, k)[1] = static_cast<uint16_t>(n); }

// ---- Key items ----

int32_t datIsKeyItemId(int32_t id) { return static_cast<uint16_t>(id - kKeyItemFirst) < 128 ? 1 : 0; }

// A key item is held as a flag, not a count, so adding it twice changes nothing more. Id 5003 sets
// flag 515.
void datAddKeyItem(int32_t id) {
  if (!datIsKeyItemId(id)) Q_Assert(dat::kSource, 2558);
  datSetFlag(id - kKeyItemFlagOffset, 1);
}

// ---- Saved entries, player-equipped flags and the preset level ----

namespace {
// Members 2..11 keep saved entries and flag words 0..3.
bool saved_slot(int32_t m, int32_t s) { return m >= 2 && m <= 11 && s >= 0 && s <= 3; }
}  // namespace

// Mend: a member or slot out of range (a script's number) answers 0 instead of reading another record.
int32_t func_00177a40(int32_t m, int32_t s) { return saved_slot(m, s) && member(m)->saved[s].itemId != 0 ? 1 : 0; }
QZ_NATIVE(0x177A40, func_00177a40, "iii");

// Mend: after the assertion an index out of range gives null rather than an address past the records.
DatEquipEntry* func_00177a90(int32_t m, int32_t s) {
  if (m < 2 || m > 11) Q_Assert(dat::kSource, 3874);
  // A negative s raises no assertion; saved_slot below turns it into null.
  if (s > 3) Q_Assert(dat::kSource, 3875);
  return saved_slot(m, s) ? &member(m)->saved[s] : nullptr;
}
QZ_NATIVE(0x177A90, func_00177a90, "pii");

// Mend: a member or slot out of range changes nothing.
void func_00177b50(int32_t m, int32_t s) {
  // Clearing the id is enough for func_00177a40 to answer 0; the other fields keep their old
  // values.
  if (saved_slot(m, s)) member(m)->saved[s].itemId = 0;
}
QZ_NATIVE(0x177B50, func_00177b50, "vii");
// Copies the whole entry, reserved bytes included, where copy_fields leaves those alone. The
// equipped entry stays unchanged.
void func_00177b90(int32_t m, int32_t s, int32_t k) { member(m)->saved[s] = member(m)->equipped[k]; }
QZ_NATIVE(0x177B90, func_00177b90, "viii");
// Bit 0 alone carries the mark; setting and clearing it preserve the word's other bits.
void func_00177c10(int32_t m, int32_t k) { member(m)->playerEquipped[k] |= 1; }
QZ_NATIVE(0x177C10, func_00177c10, "vii");
void func_00177c50(int32_t m, int32_t k) { member(m)->playerEquipped[k] &= ~1u; }
QZ_NATIVE(0x177C50, func_00177c50, "vii");
int32_t func_00177ca0(int32_t m, int32_t k) { return static_cast<int32_t>(member(m)->playerEquipped[k] & 1); }
QZ_NATIVE(0x177CA0, func_00177ca0, "iii");

// Resets whole flag words, not just bit 0 as func_00177c50 does, while saved entries lose only
// their ids.
void datClearPartySavedEquipments() {
  for (DatMemberRecord& r : datGameData().members) {
    for (DatEquipEntry& e : r.saved) e.itemId = 0;
    for (uint32_t& f : r.playerEquipped) f = 0;
  }
}

void datSetEquipPresetLevel(int32_t m, int32_t level) { member(m)->presetLevel = level; }
int32_t datGetEquipPresetLevel(int32_t m) { return member(m)->presetLevel; }
