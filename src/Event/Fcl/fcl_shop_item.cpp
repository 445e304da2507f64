// Shop item records: filled from an item id, from an owner's equipment slot or from an owned item,
// with the user class code, grade and owned count read from the static item records.
#include "Event/Fcl/fcl_shop_item.h"

#include <cstring>

#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kMiscShort = "fclShopMisc";
constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
constexpr int32_t kBagEntries = 300;
enum Kind : int32_t { kWeapon = 0, kArmour = 1, kFootwear = 2, kAccessory = 3, kOther = 4 };

// Fields of the static records by byte offset (the records differ per kind).
uint16_t u16_at(const void* record, uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 2);
  return v;
}
uint32_t u32_at(const void* record, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
  return v;
}
uint32_t mask_offset(int32_t kind) { return kind <= kFootwear ? 4 : 0; }
uint32_t price_offset(int32_t kind) {
  switch (kind) {
    case kWeapon: return 24;
    case kArmour:
    case kFootwear:
    case kAccessory: return 16;
    default: return 12;
  }
}
uint32_t attribute_offset(int32_t kind) {
  switch (kind) {
    case kWeapon: return 34;
    case kArmour:
    case kFootwear: return 24;
    case kAccessory: return 22;
    default: return 16;
  }
}
// An accessory's stats 1-5 in record order.
constexpr uint32_t kAccessoryStats[5] = {4, 8, 6, 10, 12};

void fill_class_and_price(FclShopItem* item, const void* record, int32_t kind) {
  item->userClass = FUN_003f1a10(u32_at(record, mask_offset(kind)));
  item->price = static_cast<int32_t>(u32_at(record, price_offset(kind)));
}
void fill_accessory_stats(FclShopItem* item, const void* record) {
  for (int32_t k = 0; k < 5; ++k) item->stats[k] = static_cast<int16_t>(u16_at(record, kAccessoryStats[k]));
}

}  // namespace

uint32_t FUN_003f1a10(uint32_t mask) {
  uint32_t base = (mask & 0x7FFFF) ? 0x1000 : 0x4000;
  uint32_t bits = mask;
  if (mask & 0xFF00) {
    bits = mask >> 8;
    base += 0x2000;
  }
  for (uint32_t b = 0; b < 8; ++b)
    if (bits & (1u << b)) return base | b;
  constexpr uint32_t kClasses[4] = {0x109, 0x20A, 0x30B, 0x40D};
  for (uint32_t b = 0; b < 4; ++b)
    if (bits & (1u << (16 + b))) return base | kClasses[b];
  return (bits & (1u << 20)) ? base | 0x40E : 0;
}

void fclShopMakeItemFromId(FclShopItem* item, int32_t id) {
  if (!item) {
    Q_Assert(kMiscShort, 972);
    return;  // Mend: nothing to fill (the console wrote through the null record).
  }
  *item = {};
  item->id = static_cast<uint16_t>(id);
  item->owned = 0;
  if (datIsKeyItemId(id)) {
    item->userClass = 0x440E;
    return;
  }
  int32_t kind = -1;
  const void* r = datGetItemRecord(id, &kind);
  if (kind < kWeapon || kind > kOther) return;
  fill_class_and_price(item, r, kind);
  item->rank = 2;
  switch (kind) {
    case kWeapon:
      item->stats[kFclItemAttack] = static_cast<int16_t>(u16_at(r, 8));
      item->stats[kFclItemAccuracy] = static_cast<int16_t>(u16_at(r, 12));
      item->effect = 0x82;
      break;
    case kArmour:
      item->stats[kFclItemDefense] = static_cast<int16_t>(u16_at(r, 8));
      item->effect = 0x82;
      break;
    case kFootwear:
      item->stats[kFclItemEvasion] = static_cast<int16_t>(u16_at(r, 8));
      item->effect = 0x82;
      break;
    case kAccessory: fill_accessory_stats(item, r); break;
    default: break;
  }
}

int32_t fclShopMakeItemFromEquipSlot(int32_t owner, FclShopItem* item, int32_t slot) {
  // Slots compare unsigned: a negative slot is out of range too.
  const bool bad_slot = static_cast<uint32_t>(slot) >= kBagEntries;
  if (bad_slot) Q_Assert(kMiscShort, 1039);
  if (!item) {
    Q_Assert(kMiscShort, 1040);
    return 0;  // Mend: nothing to fill (the console wrote through the null record).
  }
  *item = {};
  // Mend: a slot beyond the bag reads as empty (the console read the memory after the bag).
  if (bad_slot) return 0;
  const int32_t id = datGetEquipmentId(owner, slot);
  if (id == 0) return 0;
  item->id = static_cast<uint16_t>(id);
  item->owned = 1;
  item->slot = static_cast<uint16_t>(slot);
  int32_t kind = -1;
  const void* r = datGetItemRecord(id, &kind);
  switch (kind) {
    case kWeapon:
    case kArmour:
    case kFootwear: {
      item->effect = static_cast<uint8_t>(datGetEquipmentEffect(owner, slot));
      item->rank = static_cast<uint8_t>(datGetEquipmentRank(owner, slot));
      item->userClass = FUN_003f1a10(u32_at(r, 4));
      const float* effect_row = func_001714f0(item->effect);
      // Mend: without the effect price table the factor is 0 (the console read address 0).
      const float effect_factor = effect_row ? effect_row[0] : 0.0f;
      const float rank_factor = func_00171510(u16_at(r, kind == kWeapon ? 28 : 20), item->rank);
      const float price = static_cast<float>(u32_at(r, price_offset(kind))) * effect_factor * rank_factor;
      item->price = static_cast<int32_t>(price);
      if (kind == kWeapon) {
        item->stats[kFclItemAttack] = static_cast<int16_t>(datGetEquipmentAttack(owner, slot));
        item->stats[kFclItemAccuracy] = static_cast<int16_t>(datGetEquipmentAccuracy(owner, slot));
      } else if (kind == kArmour) {
        item->stats[kFclItemDefense] = static_cast<int16_t>(datGetEquipmentDefense(owner, slot));
      } else {
        item->stats[kFclItemEvasion] = static_cast<int16_t>(datGetEquipmentEvasion(owner, slot));
      }
      break;
    }
    case kAccessory:
      item->effect = static_cast<uint8_t>(datGetEquipmentEffect(owner, slot));
      item->rank = 2;
      fill_class_and_price(item, r, kind);
      fill_accessory_stats(item, r);
      break;
    case kOther:
      Q_Assert(kMiscShort, 1090);  // no such item belongs in a slot
      item->rank = 2;
      fill_class_and_price(item, r, kind);
      break;
    default: break;
  }
  return 1;
}

int32_t FUN_003f2240(FclShopItem* item, int32_t id) {
  if (!item) {
    Q_Assert(kMiscSource, 1104);
    return 0;  // Mend: nothing to fill (the console wrote through the null record).
  }
  *item = {};
  const int32_t count = datGetItemCount(1, id);
  if (count == 0) return 0;
  item->id = static_cast<uint16_t>(id);
  // Mend: an id without a card record (below 3000) keeps class and price 0 (the console read address 0).
  if (const DatUsableRecord* r = datGetSkillCardRecord(id)) {
    item->userClass = FUN_003f1a10(u32_at(r, 0));
    item->price = static_cast<int32_t>(u32_at(r, 12));
  }
  item->owned = static_cast<int16_t>(count);
  return 1;
}

int32_t FUN_003f0ec0(int32_t id) {
  int32_t kind = -1;
  const void* r = datGetItemRecord(id, &kind);
  if (kind < kWeapon || kind > kOther) return 0;
  const uint16_t a = u16_at(r, attribute_offset(kind));
  if (a & 0x10) return 3;
  if (a & 0x08) return 2;
  return (a & 0x04) ? 1 : 0;
}

int32_t fclShopCountOwned(int32_t id) {
  switch (datGetItemCategory(id)) {
    case kWeapon:
    case kArmour:
    case kFootwear:
    case kAccessory: {
      // Held ids are unsigned 16-bit; an id with bit 15 set (a negative 16-bit id) never matches.
      const int32_t wanted = static_cast<int16_t>(id);
      int32_t n = 0;
      for (int32_t slot = 0; slot < kBagEntries; ++slot)
        if (static_cast<uint16_t>(datGetEquipmentId(1, slot)) == wanted) ++n;
      return n;
    }
    case kOther: return datGetItemCount(1, id);
    default: return 0;
  }
}

namespace {
bool hero_wears(int32_t entry) {
  for (int32_t s = 0; s < 4; ++s)
    if (datGetEquipmentIdx(1, s) == entry) return true;
  return false;
}
bool givable_piece(int32_t entry, int32_t id) {
  return static_cast<uint16_t>(datGetEquipmentId(1, entry)) == static_cast<int16_t>(id) && !hero_wears(entry);
}
}  // namespace

int32_t fclShopCountGivable(int32_t id) {
  const int32_t kind = datGetItemCategory(id);
  if (kind < kWeapon || kind > kAccessory) return fclShopCountOwned(id);
  int32_t n = 0;
  for (int32_t entry = 0; entry < kBagEntries; ++entry)
    if (givable_piece(entry, id)) ++n;
  return n;
}

int32_t fclShopTakeEquipment(int32_t id, int32_t count) {
  if (count <= 0 || fclShopCountGivable(id) < count) return -1;
  int32_t last = -1;
  for (int32_t entry = 0; entry < kBagEntries && count > 0; ++entry) {
    if (!givable_piece(entry, id)) continue;
    datSetEquipmentId(1, entry, 0);
    last = entry;
    --count;
  }
  return last;
}

int32_t FUN_003f1690(const DatEquipEntry* record) {
  for (int32_t slot = 0; slot < kBagEntries; ++slot) {
    if (datGetEquipmentId(1, slot) != 0) continue;
    datSetEquipmentRecord(1, slot, record);
    return slot;
  }
  return -1;
}

QZ_NATIVE(0x3F1A10, FUN_003f1a10, "ii");
QZ_NATIVE(0x3F2240, FUN_003f2240, "ipi");
QZ_NATIVE(0x3F0EC0, FUN_003f0ec0, "ii");
QZ_NATIVE(0x3F1690, FUN_003f1690, "ip");
