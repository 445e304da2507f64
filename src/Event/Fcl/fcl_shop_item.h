// The item record behind every shop row (an item on sale, an owned piece of equipment, an owned
// item) and the item facts the shop rules derive from the static item records: the user class
// code, the grade and the owned count.
#pragma once
#include <cstddef>
#include <cstdint>

struct DatEquipEntry;

struct FclShopItem {
  uint16_t id;
  uint16_t slot;       // the bag slot of records made from a slot
  uint32_t userClass;  // FUN_003f1a10
  uint8_t rank;
  uint8_t effect;  // added effect
  int16_t owned;   // 1 in records made from a slot
  int32_t price;
  int16_t stats[5];  // attack, accuracy, defense, evasion; an accessory's stats 1-5
  uint8_t reserved[2];
};
static_assert(sizeof(FclShopItem) == 28 && offsetof(FclShopItem, userClass) == 4 && offsetof(FclShopItem, owned) == 10 &&
              offsetof(FclShopItem, price) == 12 && offsetof(FclShopItem, stats) == 16);
constexpr int32_t kFclItemAttack = 0, kFclItemAccuracy = 1, kFclItemDefense = 2, kFclItemEvasion = 3;

// The user class code of a user mask: bits 12-15 the mask's group, 8-11 the sort category, 0-7
// the user index.
uint32_t FUN_003f1a10(uint32_t mask);
void fclShopMakeItemFromId(FclShopItem* item, int32_t id);
// 1 when the owner's bag slot holds equipment (record filled), 0 for an empty slot.
int32_t fclShopMakeItemFromEquipSlot(int32_t owner, FclShopItem* item, int32_t slot);
// 1 and a filled record when the hero owns the item, else 0.
int32_t FUN_003f2240(FclShopItem* item, int32_t id);
// Grade 0-3 from the item's attribute word.
int32_t FUN_003f0ec0(int32_t id);
int32_t fclShopCountOwned(int32_t id);
// How many of the item the hero can give away: for equipment the bag entries holding it that the
// hero does not wear; for counted items the owned count.
int32_t fclShopCountGivable(int32_t id);
// Clears `count` bag entries holding the piece that the hero does not wear, the first ones first;
// the last entry cleared, or -1 (nothing cleared) when fewer than `count` are held.
int32_t fclShopTakeEquipment(int32_t id, int32_t count);
// Stores the record in the hero's first empty bag slot: its number, -1 when the bag is full.
int32_t FUN_003f1690(const DatEquipEntry* record);
