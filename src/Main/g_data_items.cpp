// Item records and categories, the rows behind equipment creation, the added-effect, rank and
// stat rolls, and the creation of equipment entries from an item id.
#include <cstdio>
#include <cstring>

#include "Main/g_data_internal.h"
#include "platform/runtime/bindings.h"

namespace {

// The tables of the item table file by their guest words, with the names the log gives them.
struct TableName {
  GuestAddress word;
  const char* name;
};
constexpr TableName kTableNames[] = {
    {kDatWeaponTableWord, "weapon records"},         {kDatArmorTableWord, "armour records"},
    {kDatFootwearTableWord, "footwear records"},     {kDatAccessoryTableWord, "accessory records"},
    {kDatUsableTableWord, "usable-item records"},    {kDatRankWeightTableWord, "rank-weight rows"},
    {kDatStatRangeTableWord, "stat-range rows"},     {kDatEffectTableWord, "added-effect rows"},
    {kDatEffectPriceTableWord, "effect price factors"}, {kDatRankPriceTableWord, "rank price factors"}};
constexpr int kNamedTables = sizeof kTableNames / sizeof kTableNames[0];

// The missing tables already named in the log (one line per table until a file is loaded).
uint32_t sMissingNoted = 0;

// A record or row of zeros, larger than every row and the one byte the effect roll reads beyond
// its row; zeroed again each time it is handed out.
alignas(8) uint8_t sEmptyRecord[64];
void* empty_record() {
  std::memset(sEmptyRecord, 0, sizeof sEmptyRecord);
  return sEmptyRecord;
}

// A table of the item table file by its guest word; null while no file has been parsed.
template <typename T>
T* row_of(GuestAddress word, uint32_t row, uint32_t row_bytes) {
  const GuestAddress table = qz_guest_read32(word);
  // Mend: before an item table is loaded the words hold 0; answer "no record" then.
  if (table == 0) return nullptr;
  return qz_guest_ptr<T>(table + row * row_bytes);
}

// Mend: with no item table loaded the lookups that must answer a record give one of zeros, so
// equipment made then is empty rather than a crash; the log names the missing table once.
template <typename T>
T* row_or_empty(GuestAddress word, uint32_t row, uint32_t row_bytes) {
  if (T* p = row_of<T>(word, row, row_bytes)) return p;
  for (int k = 0; k < kNamedTables; ++k) {
    if (kTableNames[k].word != word || (sMissingNoted & (1u << k))) continue;
    sMissingNoted |= 1u << k;
    fprintf(stderr, "jqpc: dat: the item table's %s are missing (\"event/itemtbl.bin\" is not loaded); they read as zeros\n",
            kTableNames[k].name);
  }
  return static_cast<T*>(empty_record());
}

uint32_t draw_percent() { return dat::outside().random() % 100u; }

// One stat: a draw of 1..100 through the rank's {low, high} range, as a percentage of the base.
uint16_t roll_stat(uint16_t base, uint16_t range_row, uint8_t rank) {
  const uint16_t* pair = datGetStatRangeRow(range_row) + 2 * rank;
  const auto p = static_cast<int32_t>(draw_percent() + 1);
  const int32_t low = pair[0], high = pair[1];
  const auto v = static_cast<uint16_t>(low + (high - low) * p / 100);
  return static_cast<uint16_t>(static_cast<int32_t>(v) * base / 100);
}

uint8_t roll_rank(const uint8_t* w) {
  const uint32_t r = draw_percent();
  uint32_t sum = w[4];
  if (r < sum) return 4;
  if (r < (sum += w[3])) return 3;
  if (r < (sum += w[2])) return 2;
  if (r < (sum += w[1])) return 1;
  return 0;
}

// The record of an equipment id of the creators' category, never null (see datGetItemRecord).
const DatWeaponRecord* weapon_of(int32_t id) { return static_cast<const DatWeaponRecord*>(datGetItemRecord(id, nullptr)); }
const DatArmorRecord* worn_of(int32_t id) { return static_cast<const DatArmorRecord*>(datGetItemRecord(id, nullptr)); }

// The fields that every creator writes; false for ids from 4000 (nothing written).
bool write_common(int32_t id, DatEquipEntry* out) {
  switch (datGetItemCategory(id)) {
    case 0: out->type = weapon_of(id)->kind; break;
    case 1: case 2: out->type = worn_of(id)->kind; break;
    case 3:
      out->type = static_cast<const DatAccessoryRecord*>(datGetItemRecord(id, nullptr))->kind;
      out->rank = 2;
      out->effect = 0;
      break;
    default: return false;
  }
  out->itemId = static_cast<uint16_t>(id);
  return true;
}

// The armour or footwear record of a category 1 or 2 id.
DatArmorRecord* worn_record(int32_t id) {
  return datGetItemCategory(id) == 1 ? datGetArmorRecord(id) : datGetFootwearRecord(id);
}

}  // namespace

// ---- Categories and records ----

int32_t datGetItemCategory(int32_t id) {
  if (static_cast<int16_t>(id) < 1000) return 0;
  const auto u = static_cast<uint16_t>(id);
  if (u < 2000) return 1;
  if (u < 3000) return 2;
  if (u < 4000) return 3;
  return 4;
}

int32_t datGetItemIndexInCategory(int32_t id) {
  if (static_cast<int16_t>(id) < 1000) return static_cast<int16_t>(id);
  const auto u = static_cast<uint16_t>(id);
  if (u < 5000) return u % 1000;
  return u - 5000;
}

DatWeaponRecord* datGetWeaponRecord(int32_t id) {
  const auto s = static_cast<int16_t>(id);
  if (s >= 1000) return nullptr;
  return row_of<DatWeaponRecord>(kDatWeaponTableWord, static_cast<uint32_t>(s), sizeof(DatWeaponRecord));
}

DatArmorRecord* datGetArmorRecord(int32_t id) {
  const auto row = static_cast<uint16_t>(id - 1000);
  return row < 1000 ? row_of<DatArmorRecord>(kDatArmorTableWord, row, sizeof(DatArmorRecord)) : nullptr;
}

DatArmorRecord* datGetFootwearRecord(int32_t id) {
  const auto row = static_cast<uint16_t>(id - 2000);
  return row < 1000 ? row_of<DatArmorRecord>(kDatFootwearTableWord, row, sizeof(DatArmorRecord)) : nullptr;
}

DatAccessoryRecord* datGetAccessoryRecord(int32_t id) {
  const auto row = static_cast<uint16_t>(id - 3000);
  return row < 1000 ? row_of<DatAccessoryRecord>(kDatAccessoryTableWord, row, sizeof(DatAccessoryRecord)) : nullptr;
}

DatUsableRecord* datGetSkillCardRecord(int32_t id) {
  const auto u = static_cast<uint16_t>(id);
  return u >= 4000 ? row_of<DatUsableRecord>(kDatUsableTableWord, u - 4000u, sizeof(DatUsableRecord)) : nullptr;
}

void* datGetItemRecord(int32_t id, int32_t* category) {
  const int32_t c = datGetItemCategory(id);
  if (category) *category = c;
  const auto u = static_cast<uint16_t>(id);
  switch (c) {
    case 0: return row_or_empty<DatWeaponRecord>(kDatWeaponTableWord, static_cast<uint32_t>(static_cast<int16_t>(id)),
                                                 sizeof(DatWeaponRecord));
    case 1: return row_or_empty<DatArmorRecord>(kDatArmorTableWord, u - 1000u, sizeof(DatArmorRecord));
    case 2: return row_or_empty<DatArmorRecord>(kDatFootwearTableWord, u - 2000u, sizeof(DatArmorRecord));
    case 3: return row_or_empty<DatAccessoryRecord>(kDatAccessoryTableWord, u - 3000u, sizeof(DatAccessoryRecord));
    default: return row_or_empty<DatUsableRecord>(kDatUsableTableWord, u - 4000u, sizeof(DatUsableRecord));
  }
}

void dat::forget_missing_item_tables() { sMissingNoted = 0; }

int32_t func_001712d0(int32_t id) {
  switch (datGetItemCategory(id)) {
    case 0: if (auto* r = datGetWeaponRecord(id)) return r->equippable; break;
    case 1: case 2: if (auto* r = worn_record(id)) return r->equippable; break;
    case 3: if (auto* r = datGetAccessoryRecord(id)) return r->equippable; break;
    default: break;
  }
  return 0;
}
QZ_NATIVE(0x1712D0, func_001712d0, "ii");

int32_t func_001715f0(int32_t id) {
  if (static_cast<int16_t>(id) >= 3000) return 0;
  uint16_t row;
  if (datGetItemCategory(id) == 0) {
    const DatWeaponRecord* r = datGetWeaponRecord(id);
    if (!r) return 255;
    row = r->effectRow;
  } else {
    const DatArmorRecord* r = worn_record(id);
    if (!r) return 255;
    row = r->effectRow;
  }
  const uint8_t* pairs = row_of<uint8_t>(kDatEffectTableWord, row, 32);
  return pairs && pairs[0] == 100 ? pairs[1] : 255;
}
QZ_NATIVE(0x1715F0, func_001715f0, "ii");

uint8_t* datGetRankWeightRow(int32_t row) {
  return row_or_empty<uint8_t>(kDatRankWeightTableWord, static_cast<uint32_t>(row), 16);
}
uint16_t* datGetStatRangeRow(int32_t row) {
  return row_or_empty<uint16_t>(kDatStatRangeTableWord, static_cast<uint32_t>(row), 32);
}
float* func_001714f0(int32_t effect) { return row_of<float>(kDatEffectPriceTableWord, static_cast<uint32_t>(effect), 8); }
QZ_NATIVE(0x1714F0, func_001714f0, "pi");
float func_00171510(int32_t row, int32_t rank) {
  const float* f = row_of<float>(kDatRankPriceTableWord, static_cast<uint32_t>(row), 20);
  return f ? f[rank] : 0.0f;
}
QZ_NATIVE(0x171510, func_00171510, "xii");

int32_t datRollEquipmentEffect(int32_t, int32_t, int32_t row) {
  const uint32_t r = draw_percent();
  const uint8_t* pairs = row_or_empty<uint8_t>(kDatEffectTableWord, static_cast<uint32_t>(row), 32);
  uint32_t sum = pairs[0];
  for (int k = 0; k < 16; ++k) {
    if (r <= sum) return pairs[2 * k + 1];
    // At k = 15 this reads the weight of a pair 16, the first byte of the next row, as the game
    // does; the result of pair 15 follows all the same.
    sum += pairs[2 * (k + 1)];
  }
  return pairs[31];
}

// ---- Creation ----

int32_t datRollEquipmentRank(int32_t row) { return roll_rank(datGetRankWeightRow(row)); }

int32_t datCreateEquipmentRolled(int32_t id, DatEquipEntry* out) {
  if (!write_common(id, out)) return 0;
  const int32_t c = datGetItemCategory(id);
  if (c == 0) {
    const DatWeaponRecord* r = weapon_of(id);
    out->rank = roll_rank(datGetRankWeightRow(r->rankWeightRow));
    out->attack = roll_stat(r->attack, r->attackRange, out->rank);
    out->accuracy = roll_stat(r->accuracy, r->accuracyRange, out->rank);
    out->effect = static_cast<uint8_t>(datRollEquipmentEffect(out->rank, static_cast<int32_t>(out->type), r->effectRow));
  } else if (c == 1 || c == 2) {
    const DatArmorRecord* r = worn_of(id);
    out->rank = roll_rank(datGetRankWeightRow(r->rankWeightRow));
    const uint16_t v = roll_stat(r->base, r->range, out->rank);
    (c == 1 ? out->defense : out->evasion) = v;
    out->effect = static_cast<uint8_t>(datRollEquipmentEffect(out->rank, static_cast<int32_t>(out->type), r->effectRow));
  }
  return 1;
}

int32_t datCreateEquipmentWithRank(int32_t id, int32_t rank, int32_t effect, DatEquipEntry* out) {
  if (!write_common(id, out)) return 0;
  const int32_t c = datGetItemCategory(id);
  if (c == 3) return 1;
  out->rank = static_cast<uint8_t>(rank);
  out->effect = static_cast<uint8_t>(effect);
  if (c == 0) {
    const DatWeaponRecord* r = weapon_of(id);
    out->attack = roll_stat(r->attack, r->attackRange, out->rank);
    out->accuracy = roll_stat(r->accuracy, r->accuracyRange, out->rank);
  } else {
    const DatArmorRecord* r = worn_of(id);
    (c == 1 ? out->defense : out->evasion) = roll_stat(r->base, r->range, out->rank);
  }
  return 1;
}

int32_t datCreateEquipmentPlain(int32_t id, DatEquipEntry* out) {
  if (!write_common(id, out)) return 0;
  const int32_t c = datGetItemCategory(id);
  if (c == 3) return 1;
  out->rank = 2;
  out->effect = 0;
  if (c == 0) {
    const DatWeaponRecord* r = weapon_of(id);
    out->attack = r->attack;
    out->accuracy = r->accuracy;
  } else {
    (c == 1 ? out->defense : out->evasion) = worn_of(id)->base;
  }
  return 1;
}

namespace {
// The eight fields of an entry (the reserved bytes stay as they are).
void copy_fields(DatEquipEntry* to, const DatEquipEntry& from) {
  to->itemId = from.itemId;
  to->type = from.type;
  to->rank = from.rank;
  to->effect = from.effect;
  to->attack = from.attack;
  to->accuracy = from.accuracy;
  to->defense = from.defense;
  to->evasion = from.evasion;
}
}  // namespace

int32_t datAddHeroEquipment(const DatEquipEntry* record) {
  for (int i = 0; i < 300; ++i) {
    DatEquipEntry* e = func_0016fdb0(1, i);
    if (e->itemId != 0) continue;
    copy_fields(e, *record);
    return 1;
  }
  return 0;
}

int32_t datSetEquipmentRecord(int32_t owner, int32_t index, const DatEquipEntry* record) {
  copy_fields(func_0016fdb0(owner, static_cast<int16_t>(index)), *record);
  return 1;
}
