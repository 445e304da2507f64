// Requests and shop records: the request slots with their defeat counts, the day-event orders,
// the weapon-combining shop's delivery, the pair counters (limited stock) and the shop stock
// history.
#include <cstring>

#include "Calendar/comu_table.h"
#include "platform/guestlib/qsort.h"
#include "Event/Fcl/fcl_shop.h"
#include "Kernel/process.h"
#include "Main/g_data_comu.h"
#include "Main/g_data_internal.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr int kRequestSlots = 4;
// Adding, finding, counting and removing look at the first three slots only, while clearing and
// reordering cover all four.
constexpr int kRequestsInPlay = 3;
constexpr int16_t kEmpty = -1;
constexpr int16_t kCountStop = 32000;
constexpr uint32_t kMoneyMax = 9999999;
constexpr int32_t kFirstCountedItem = 4000;
constexpr int32_t kCountedItemEnd = 4300;  // the pending store counts ids 4000..4299
constexpr int kPendingEquipEntries = 20;
constexpr int32_t kPendingOwner = -1;
constexpr int kPairCounters = 32;
constexpr int kShopTypes = 9;
constexpr int32_t kSnapshotShops = 4;  // types 0..4 have snapshots to compare

DatRequestSlot* slots() { return reinterpret_cast<DatRequestSlot*>(datGameData().requestSlots); }
DatPairCounter* counters() { return reinterpret_cast<DatPairCounter*>(datGameData().pairCounters); }
// Each shop type owns two neighbouring snapshots: [0] is the current one and [1] the one before
// it. Type 3 therefore starts at element 6. The type is not checked here, so callers must pass 0
// to 8.
DatStockSnapshot* history(int32_t type) {
  return reinterpret_cast<DatStockSnapshot*>(datGameData().shopStockHistory) + 2 * type;
}

uint8_t* block() { return reinterpret_cast<uint8_t*>(&datGameData().socialLink); }
// Day-event state lies in the social-link block at byte offsets: one 32-bit word per order for
// taken and delivered, and one byte for the choice.
uint32_t& taken(int32_t n) { return reinterpret_cast<uint32_t*>(block() + dat_comu::kTaken)[n]; }
uint32_t& delivered(int32_t n) { return reinterpret_cast<uint32_t*>(block() + dat_comu::kDelivered)[n]; }
uint8_t& choice(int32_t n) { return block()[dat_comu::kChoice + static_cast<uint32_t>(n)]; }

// The order key comparison for the guest library's qsort: key(a) - key(b).
int32_t compare_keys(const void* a, const void* b) {
  const auto* x = static_cast<const DatRequestSlot*>(a);
  const auto* y = static_cast<const DatRequestSlot*>(b);
  // The keys are looked up from the request ids at each comparison. A negative result puts a
  // first, so smaller keys come to the front.
  return dat::comu_outside().request_order_key(x->id) - dat::comu_outside().request_order_key(y->id);
}

}  // namespace

int32_t FUN_0017c2f0(const void* a, const void* b) { return compare_keys(a, b); }
QZ_NATIVE(0x17C2F0, FUN_0017c2f0, "ipp");

// ---- Request slots ----

void datClearRequestSlots() {
  for (int i = 0; i < kRequestSlots; ++i) slots()[i] = {kEmpty, 0};
}

// Closes gaps and sorts the requests by their order key. FUN_0017c4e0 and datRemoveRequest both
// end with it, so a slot pointer or index obtained earlier may afterwards belong to another
// request.
void FUN_0017c350() {
  DatRequestSlot before[kRequestSlots];
  // The slots are rewritten in place below, so both the packing and the leftover counts are taken
  // from this copy.
  std::memcpy(before, slots(), sizeof before);
  // The requests in play move to the front in slot order and are sorted there.
  int n = 0;
  for (int i = 0; i < kRequestSlots; ++i)
    if (before[i].id != kEmpty) slots()[n++] = before[i];
  if (n == 0) return;
  using Qsort = void(void*, int32_t, uint32_t, int32_t (*)(const void*, const void*));
  // Only the n packed slots are handed to the guest's qsort; an empty slot's id of -1 must not
  // reach the key lookup.
  qz_fn_call_target<Qsort>(kGuestQsort, qz_fn_sig_parse("vpiif"))(slots(), n, sizeof(DatRequestSlot), &FUN_0017c2f0);
  for (int i = n; i < kRequestSlots; ++i) slots()[i] = {kEmpty, before[i].count};  // the count word stays
}
QZ_NATIVE(0x17C350, FUN_0017c350, "v");

// Puts a new request in the first empty slot in play with a defeat count of 0, then restores the
// order. Returns 0 without changing anything when all three are taken.
int32_t FUN_0017c4e0(int32_t request) {
  for (int i = 0; i < kRequestsInPlay; ++i) {
    if (slots()[i].id != kEmpty) continue;
    slots()[i] = {static_cast<int16_t>(request), 0};
    FUN_0017c350();
    return 1;
  }
  return 0;
}
QZ_NATIVE(0x17C4E0, FUN_0017c4e0, "ii");

void datRemoveRequest(int32_t request) {
  for (int i = 0; i < kRequestsInPlay; ++i) {
    if (slots()[i].id != static_cast<int16_t>(request)) continue;
    slots()[i].id = kEmpty;
    break;
  }
  // The reordering closes the gap left by the removed request, and it also runs when the request
  // was not found.
  FUN_0017c350();
}

DatRequestSlot* datFindRequestSlot(int32_t request) {
  for (int i = 0; i < kRequestsInPlay; ++i)
    if (slots()[i].id == static_cast<int16_t>(request)) return &slots()[i];
  return nullptr;
}

// The slot is used directly as an index, so it must lie in 0 to 3. An empty slot gives a null
// pointer, which callers have to expect.
DatRequestSlot* datGetRequestSlotValue(int32_t slot) {
  DatRequestSlot* s = &slots()[slot];
  return s->id == kEmpty ? nullptr : s;
}

int32_t datCountRequests() {
  int32_t n = 0;
  for (int i = 0; i < kRequestsInPlay; ++i) n += slots()[i].id != kEmpty;
  return n;
}

void datRequestCountEnemyDefeat(int32_t enemy) {
  for (int i = 0; i < kRequestsInPlay; ++i) {
    DatRequestSlot& s = slots()[i];
    if (s.id == kEmpty || !dat::comu_outside().request_wants_enemy_defeat(s.id, enemy)) continue;
    // The test comes before the increment, so a count of 32000 still goes up once and then stops
    // at 32001, well before a signed 16-bit value would wrap.
    if (s.count <= kCountStop) ++s.count;
  }
}

int32_t dat0017c6c0(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g) {
  return FUN_00403130(a, b, c, d, e, f, g);
}
int32_t dat0017c6e0(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g) {
  return FUN_00403220(a, b, c, d, e, f, g);
}

// ---- Day-event orders ----

void FUN_00172e50(int32_t order, int32_t option, int32_t fee) {
  // The signed result lets a fee above the money show up as negative: 500 less 800 is -300, which
  // the last line turns into 0.
  const auto after = static_cast<int32_t>(datGetMoney() - static_cast<uint32_t>(fee));
  if (after < 0) Q_Assert(dat::kSource, 3463);
  // An order already taken returns before the money is touched, so it is charged once and its
  // option cannot be changed by a second call.
  if (taken(order) == 1) return;
  taken(order) = 1;
  // Taking an order resets its delivered mark, which FUN_00173040 checks and sets on hand-over.
  delivered(order) = 0;
  choice(order) = static_cast<uint8_t>(option);
  // A fee above the money (the calling script tests it first) leaves 0, never a wrapped amount.
  datGameData().money = after < 0 ? 0 : after > static_cast<int32_t>(kMoneyMax) ? kMoneyMax : static_cast<uint32_t>(after);
}
QZ_NATIVE(0x172E50, FUN_00172e50, "viii");

namespace {

// Stores one copy of the record in the first free entry of the pending store; 0 when it is full.
bool store_pending_copy(const DatEquipEntry& record) {
  for (int i = 0; i < kPendingEquipEntries; ++i) {
    // An item id of 0 marks a free entry. The outside call writes the record under owner -1 at the
    // same index, so the next search passes over it.
    if (datGameData().pendingEquip[i].itemId != 0) continue;
    dat::comu_outside().set_equipment_record(kPendingOwner, i, &record);
    return true;
  }
  return false;
}

}  // namespace

void FUN_00173040(int32_t order) {
  const uint8_t* row = FUN_003beb10(order);
  if (taken(order) == 0) Q_Assert(dat::kSource, 3516);
  if (delivered(order) == 1) Q_Assert(dat::kSource, 3519);
  // The mark is set before the row is tested, so an order without a table row also counts as
  // delivered.
  delivered(order) = 1;
  if (!row) return;
  // The chosen option decides how many items are handed over: option 0 gives two and option 2
  // gives four. The row holds 16-bit ids from byte 4 and one-byte quantities from byte 12, which
  // leaves room for four ids.
  for (int i = 0; i <= choice(order) + 1; ++i) {
    int16_t id;
    std::memcpy(&id, row + 4 + 2 * i, 2);
    const uint8_t k = row[12 + i];
    if (id < kFirstCountedItem) {
      DatEquipEntry record{};
      // The equipment is rolled once and that record is stored k times, so all copies of one row
      // entry are identical.
      dat::comu_outside().create_equipment_rolled(id, &record);
      for (int copy = 0; copy < k; ++copy)
        if (!store_pending_copy(record)) Q_Assert(dat::kSource, 3554);
      continue;
    }
    if (id >= kCountedItemEnd) {
      // Mend: the pending store counts ids 4000..4299 only; a larger id would write into the
      // pending equipment or the member records.
      dat::report("day-event item %d has no pending count; not handed over", id);
      continue;
    }
    if (k >= 100) Q_Assert(dat::kSource, 2341);
    // The count is set, not added to, so an amount still pending for the same item is replaced.
    // Item 4012 uses index 12.
    datGameData().pendingCounts[id - kFirstCountedItem] = k;
  }
}
QZ_NATIVE(0x173040, FUN_00173040, "vi");

// ---- Shop delivery ----

void datClearShopDelivery() { std::memset(datGameData().shopDelivery, 0, sizeof datGameData().shopDelivery); }

void datSetShopDelivery(const uint8_t* record) {
  if (!record) {
    Q_Assert("g_data", 5997);
    return;
  }
  // The length is that of the stored array, so the caller's record must have at least that many
  // bytes. datGetShopDelivery asks the same of its destination.
  std::memcpy(datGameData().shopDelivery, record, sizeof datGameData().shopDelivery);
}

void datGetShopDelivery(uint8_t* destination) {
  if (!destination) {
    Q_Assert("g_data", 6005);
    return;
  }
  std::memcpy(destination, datGameData().shopDelivery, sizeof datGameData().shopDelivery);
}

// ---- Pair counters ----

namespace {
// Pair p's entries 2p and 2p + 1 follow each other, so the walk is the table's order.
DatPairCounter* find_counter(uint16_t mode, int16_t itemId) {
  for (int i = 0; i < kPairCounters; ++i)
    if (counters()[i].mode == mode && counters()[i].itemId == itemId) return &counters()[i];
  return nullptr;
}
// One entry shared by all calls that find the table full; the next such call overwrites what an
// earlier caller was given.
DatPairCounter sScratchCounter;
}  // namespace

DatPairCounter* FUN_0017d060(uint32_t key, int32_t itemId, int32_t quantity) {
  // The key packs two values: 0x00030002 is mode 2 with tag 3.
  const auto mode = static_cast<uint16_t>(key), tag = static_cast<uint16_t>(key >> 16);
  const auto item = static_cast<int16_t>(itemId);
  const auto q = static_cast<int16_t>(quantity);
  if (DatPairCounter* e = find_counter(mode, item)) {
    // A different tag starts a new stock period and resets the quantity. With the same tag the
    // entry keeps what is left and the quantity argument is ignored.
    if (e->tag != tag) {
      e->mode = mode;
      e->tag = tag;
      e->quantity = q;
    }
    return e;
  }
  for (int i = 0; i < kPairCounters; ++i) {
    DatPairCounter& e = counters()[i];
    if (e.itemId != 0) continue;
    e = {mode, tag, item, q};
    return &e;
  }
  // Mend: with every entry in use the caller still reads an entry; it gets a scratch entry
  // holding the new key and quantity, which is not kept.
  dat::report("pair counters full; item %d of shop mode %u is not kept", itemId, mode);
  sScratchCounter = {mode, tag, item, q};
  return &sScratchCounter;
}
QZ_NATIVE(0x17D060, FUN_0017d060, "piii");

int32_t FUN_0017d1a0(int32_t mode, int32_t itemId, int32_t amount) {
  DatPairCounter* e = find_counter(static_cast<uint16_t>(mode), static_cast<int16_t>(itemId));
  if (!e) return -1;
  // Taking more than is left empties the entry: 3 less 5 is stored and returned as 0. The result
  // -1 is kept for a pair without an entry.
  const int32_t left = e->quantity - amount;
  e->quantity = static_cast<int16_t>(left < 0 ? 0 : left);
  return e->quantity;
}
QZ_NATIVE(0x17D1A0, FUN_0017d1a0, "iiii");

int32_t FUN_0017d250(int32_t mode, int32_t itemId) {
  const DatPairCounter* e = find_counter(static_cast<uint16_t>(mode), static_cast<int16_t>(itemId));
  // Reading the quantity as unsigned keeps -1 free to mean that the pair has no entry.
  return e ? static_cast<uint16_t>(e->quantity) : -1;
}
QZ_NATIVE(0x17D250, FUN_0017d250, "iii");

uint32_t datGetPairCounterSeq() { return datGameData().pairCounterSeq; }
void FUN_0017d040() { ++datGameData().pairCounterSeq; }
QZ_NATIVE(0x17D040, FUN_0017d040, "v");

// ---- Shop stock history ----

void datInitShopStockHistory() {
  // Both halves start out equal for all nine types, although only types 0 to 4 are compared later.
  for (int t = 0; t < kShopTypes; ++t) history(t)[0] = history(t)[1] = {1, 0, 5, 0};
}

// Tells whether snapshot s is a stock change worth recording. It leaves the current snapshot
// alone; FUN_0017d610 stores the new one when the answer is 1.
int32_t FUN_0017d450(int32_t type, const DatStockSnapshot* s) {
  if (!s) {
    Q_Assert("g_data", 6451);
    return 0;
  }
  if (type > kSnapshotShops || type < 0) return 0;
  if (type == 3) return 0;
  DatStockSnapshot* h = history(type);
  const DatStockSnapshot& cur = h[0];
  // Type 4 is judged by b alone, and only growth counts.
  if (type == 4) return s->b > cur.b ? 1 : 0;
  // Growth in a or b, or any difference in c or d, counts as a change. A smaller a or b by itself
  // does not.
  if (s->a <= cur.a && s->b <= cur.b && s->c == cur.c && s->d == cur.d) return 0;
  // A change matters only if the shop's buy list gives a nonzero answer. Otherwise the previous
  // half is made equal to the current one, and later calls still compare with the same current
  // snapshot.
  if (dat::comu_outside().shop_buy_list(type, 4)) return 1;
  h[1] = h[0];
  return 0;
}
QZ_NATIVE(0x17D450, FUN_0017d450, "iip");

int32_t FUN_0017d610(int32_t type) {
  if (type > kSnapshotShops || type < 0) return 0;
  DatStockSnapshot s{};
  dat::comu_outside().shop_snapshot(type, &s);
  if (!FUN_0017d450(type, &s)) return 0;
  DatStockSnapshot* h = history(type);
  // The old current snapshot must move to the previous half before the new one replaces it. Asking
  // again with unchanged stock then gives 0.
  h[1] = h[0];
  h[0] = s;
  return 1;
}
QZ_NATIVE(0x17D610, FUN_0017d610, "ii");

void dat0017d6d0(int32_t type, DatStockSnapshot* destination) {
  if (!destination) {
    Q_Assert("g_data", 6527);
    return;
  }
  *destination = history(type)[1];
}

// Half 0 reads the current snapshot and half 1 the previous one, which is also what dat0017d6d0
// returns. Neither type nor half is checked, so both must be in range.
void FUN_0017d700(int32_t type, int32_t half, DatStockSnapshot* destination) {
  if (!destination) {
    Q_Assert("g_data", 6527);
    return;
  }
  *destination = history(type)[half];
}
QZ_NATIVE(0x17D700, FUN_0017d700, "viip");
