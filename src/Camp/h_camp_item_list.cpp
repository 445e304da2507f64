// The pause menu's equipment lists: the hero's bag by item id, the candidates for one character's
// slot, the pieces a member wears grouped by kind, the discard list of collected equipment and the
// bag, and the discard of a bag entry through the item screen's list.
#include <cstring>

#include "Camp/h_camp.h"
#include "Camp/h_camp_item.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "platform/guestlib/qsort.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int32_t kHero = 1, kBagEntries = 300, kCollected = -1, kCollectedEntries = 20, kWorn = 4;
constexpr int32_t kWindow = 5;

int32_t compare(const void* a, const void* b) {
  return h_campCompareEquipmentIds(*static_cast<const uint16_t*>(a), *static_cast<const uint16_t*>(b));
}

// The non-empty bag indices sorted by their item ids (the guest library's quicksort, not stable).
int32_t sorted_bag(uint16_t out[kBagEntries]) {
  int32_t n = 0;
  for (int32_t i = 0; i < kBagEntries; ++i)
    if (datGetEquipmentId(kHero, i) != 0) out[n++] = static_cast<uint16_t>(i);
  if (n >= 2) func_005225f8(out, n, sizeof(uint16_t), compare);
  return n;
}

// The lowest set bit of the mask among bits 0 to `last`; -1 for none.
int32_t lowest_bit(uint32_t mask, int32_t last) {
  for (int32_t b = 0; b <= last; ++b)
    if (mask & (1u << b)) return b;
  return -1;
}

// The fields every builder fills: id, category, effect, rank and the stats of the category.
void fill(CampEquipListRow& r, int32_t owner, int32_t index, int32_t source) {
  const int32_t id = datGetEquipmentId(owner, index);
  const int32_t category = datGetItemCategory(id);
  r.itemId = id;
  r.source = source;
  r.category = static_cast<uint8_t>(category);
  r.effect = static_cast<uint8_t>(datGetEquipmentEffect(owner, index));
  r.rank = static_cast<uint8_t>(datGetEquipmentRank(owner, index));
  switch (category) {
    case 0:
      r.attack = static_cast<uint16_t>(datGetEquipmentAttack(owner, index));
      r.accuracy = static_cast<uint16_t>(datGetEquipmentAccuracy(owner, index));
      break;
    case 1: r.defense = static_cast<uint16_t>(datGetEquipmentDefense(owner, index)); break;
    case 2: r.evasion = static_cast<uint16_t>(datGetEquipmentEvasion(owner, index)); break;
    default: break;
  }
}
// The entry's kind bit index among bits 0 to 20; a mask without one leaves the row's kind.
void entry_kind(CampEquipListRow& r, int32_t owner, int32_t index) {
  const int32_t b = lowest_bit(datGetEquipmentType(owner, index), kCampEquipKinds - 1);
  if (b >= 0) r.kind = b;
}
int32_t worn_index(int32_t character, int32_t slot) {
  return static_cast<int16_t>(datGetEquipmentIdx(character, slot));
}
void clear_kind_starts(CampEquipList* l) { std::memset(l->kindStart, 0, sizeof l->kindStart); }

}  // namespace

CampEquipList* h_campNewEquipmentList() {
  auto* l = static_cast<CampEquipList*>(kwln::sg_calloc(1, sizeof(CampEquipList), 0x40000));
  if (!l) return nullptr;
  for (CampEquipListRow& r : l->rows) r.itemId = -1, r.source = -1;
  return l;
}

int32_t h_campBuildEquipmentList(CampEquipList* l) {
  uint16_t bag[kBagEntries];
  const int32_t n = sorted_bag(bag);
  for (int32_t i = 0; i < n; ++i) {
    CampEquipListRow& r = l->rows[i];
    fill(r, kHero, bag[i], bag[i]);
    entry_kind(r, kHero, bag[i]);
  }
  clear_kind_starts(l);
  l->count = n;
  return n;
}

int32_t FUN_0013c240(CampEquipList* l, int32_t character, int32_t slot) {
  uint16_t bag[kBagEntries];
  const int32_t n = sorted_bag(bag);
  CampEquipListRow& first = l->rows[0];
  const int32_t worn = worn_index(character, slot);
  if (worn >= 0) {
    fill(first, character, worn, worn);
    first.kind = static_cast<int32_t>(datGetEquipmentType(character, worn));
  } else {
    // Choice: an empty slot gives a row 0 of item id 0 and source index -1 (no entry is read).
    first.itemId = 0, first.source = -1;
  }
  const int32_t bit = 0x20 << (character - 1);
  int32_t count = 1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = datGetEquipmentId(kHero, bag[i]);
    if (id == 0 || !(func_001712d0(id) & bit) || datGetItemCategory(id) != slot) continue;
    if (bag[i] == worn_index(kHero, slot)) continue;
    CampEquipListRow& r = l->rows[count++];
    fill(r, kHero, bag[i], bag[i]);
    r.kind = static_cast<int32_t>(datGetEquipmentType(kHero, bag[i]));
  }
  clear_kind_starts(l);
  l->count = count;
  return count;
}

int32_t FUN_0013cf80(int32_t member, CampEquipList* l) {
  int32_t count = 0;
  for (int32_t j = 0; j < kCampEquipKinds; ++j) {
    l->kindStart[j] = count;
    for (int32_t k = 0; k < kWorn; ++k) {
      if (!(datGetEquipmentType(member, k) & (1u << j))) continue;
      CampEquipListRow& r = l->rows[count++];
      fill(r, member, k, k);
      r.kind = j;
    }
  }
  l->count = count;
  return count;
}

int32_t FUN_0013c6a0(int32_t item_id) {
  int32_t category = 0;
  const auto* words = static_cast<const uint32_t*>(datGetItemRecord(item_id, &category));
  if (!words || category > 3) return 0;
  const int32_t b = lowest_bit(category == 3 ? words[0] : words[1], 31);
  return b < 0 ? 0 : b;
}

GuestAddress FUN_0013c780(CampEquipList* l) {
  uint16_t bag[kBagEntries];
  const int32_t n = sorted_bag(bag);
  int32_t count = 0;
  for (int32_t k = 0; k < kCollectedEntries; ++k) {
    if (datGetEquipmentId(kCollected, k) == 0) continue;
    CampEquipListRow& r = l->rows[count++];
    fill(r, kCollected, k, kCampCollectedSource + k);
    r.kind = FUN_0013c6a0(r.itemId);
    r.collected = 1, r.discardable = 1;
  }
  for (int32_t i = 0; i < n; ++i) {
    CampEquipListRow& r = l->rows[count++];
    fill(r, kHero, bag[i], bag[i]);
    entry_kind(r, kHero, bag[i]);
    r.collected = 0;
    r.discardable = 1;
    for (int32_t s = 0; s < kWorn; ++s)
      if (worn_index(kHero, s) == bag[i]) r.discardable = 0;
  }
  clear_kind_starts(l);
  l->count = count;
  return qz_h2g(l);
}

int32_t FUN_00141590(CampEquipList* l) {
  const int32_t row = l->topRow + l->cursorRow;
  // Mend: a cursor outside the rows (an empty list) empties no bag entry.
  const int32_t i = row >= 0 && row < kCampEquipListRows ? l->rows[row].source : -1;
  if (i >= 0 && i < kBagEntries) datSetEquipmentId(kHero, i, 0);
  h_campBuildEquipmentList(l);
  if (l->count <= kWindow - 1) {
    l->topRow = 0;
    if (l->count - 1 < l->cursorRow) l->cursorRow = l->count - 1;
  } else if (l->topRow > l->count - kWindow) {
    l->topRow = l->count - kWindow;
  }
  return 0;
}

QZ_NATIVE(0x13C240, FUN_0013c240, "ipii");
QZ_NATIVE(0x13C6A0, FUN_0013c6a0, "ii");
QZ_NATIVE(0x13C780, FUN_0013c780, "ip");
QZ_NATIVE(0x13CC90, h_campBuildEquipmentList, "ip");
QZ_NATIVE(0x13CF80, FUN_0013cf80, "iip");
QZ_NATIVE(0x141590, FUN_00141590, "ip");
