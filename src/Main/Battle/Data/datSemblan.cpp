// Semblans of characters: a character's Semblan record, the hero's stock slots and their
// capacity bits, and a Semblan's arcana.
#include "Kernel/process.h"
#include "Main/g_data_internal.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kSemblanRowBytes = 14;

bool stock_slot_ok(int32_t slot) { return static_cast<uint32_t>(slot) < static_cast<uint32_t>(kDatStockSlots); }

DatSemblan* valid_or_null(DatSemblan* s) { return (s->flags & 1) ? s : nullptr; }

}  // namespace

int32_t datSemblanGetHeroStockCapacity() {
  const uint32_t bits = dat::flag_word(kDatCapacityWord);
  if (bits & 0x4) return 12;
  if (bits & 0x2) return 10;
  if (bits & 0x1) return 9;
  if (bits & 0x2000) return 8;
  if (bits & 0x1000) return 6;
  return 4;
}

void func_001754a0(int32_t level) {
  uint32_t& w = dat::flag_word(kDatCapacityWord);
  w &= ~kDatCapacityBits;
  const auto l = static_cast<uint16_t>(level);
  if (l > 5) {
    Q_Assert(dat::kSemblanSource, 1066);
    return;
  }
  w |= kDatCapacityLevelBits[l];
}
QZ_NATIVE(0x1754A0, func_001754a0, "vi");

DatSemblan* datSemblanGetByPcId(int32_t id) {
  const auto c = static_cast<int16_t>(id);
  DatGameData& g = datGameData();
  if (c != 1) {
    if (static_cast<uint16_t>(c) > 10) Q_Assert(dat::kSemblanSource, 779);
    if (c < 2 || c > 11) {
      dat::report("character id %d has no Semblan record", c);
      return nullptr;
    }
    return &g.members[c - 2].semblan;
  }
  const int32_t slot = g.equippedStockSlot;
  if (slot < 0 || slot >= datSemblanGetHeroStockCapacity()) Q_Assert(dat::kSemblanSource, 848);
  if (!stock_slot_ok(slot)) return nullptr;
  DatSemblan* s = valid_or_null(&g.stock[slot]);
  if (!s) Q_Assert(dat::kSemblanSource, 783);
  return s;
}

uint32_t datSemblanGetExp(const DatSemblan* record) { return record->exp; }

int32_t datGetSemblanId(int32_t id) {
  if (static_cast<int16_t>(id) == 1) {
    const int32_t slot = datGameData().equippedStockSlot;
    if (slot >= kDatStockSlots) Q_Assert(dat::kSource, 633);
    return stock_slot_ok(slot) ? datGameData().stock[slot].id : 0;
  }
  const DatSemblan* s = datSemblanGetByPcId(id);
  return s ? s->id : 0;
}

int32_t datGetEquippedSemblan() { return datGameData().equippedStockSlot; }

int32_t datSemblanHeroSemblanValid(int32_t slot) {
  return stock_slot_ok(slot) ? datGameData().stock[slot].flags & 1 : 0;
}

DatSemblan* datSemblanGetHeroSemblan(int32_t slot) {
  if ((slot & 0x8000) || slot >= datSemblanGetHeroStockCapacity()) Q_Assert(dat::kSemblanSource, 848);
  if (!stock_slot_ok(slot)) return nullptr;
  return valid_or_null(&datGameData().stock[slot]);
}

int32_t datSemblanGetArcana(int32_t semblanId) {
  const auto id = static_cast<uint16_t>(semblanId);
  if (id > 255) {
    Q_Assert(dat::kSemblanSource, 38);
    return 0;  // Mend: the table has rows for ids 0..255 only; no read past it.
  }
  const GuestAddress rows = qz_guest_read32(kDatSemblanBaseRowsWord);
  if (rows == 0) return 0;  // the battle tables are not loaded yet
  return *qz_guest_ptr<const uint8_t>(rows + kSemblanRowBytes * id + 2);
}
