// The floor encounter and floor object tables: weighted picks in three encounter bands, the
// floor's enemy and object counts, and the weighted floor object pick.
#include "Harlow/Field/q_encount_table.h"

#include "Battle/btl_table.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/process.h"
#include "sg/sg_engine.h"

namespace {

constexpr int32_t kNone = -1;
constexpr int32_t kWalkFoundNone = 0xFFFF;
constexpr int32_t kEffectBand3 = 3, kEffectFavourFlagged = 2;
constexpr int kFieldRowsPerMajor = 20;
constexpr int64_t kFloorRows = 512;                       // dungeon floors 0 to 511
constexpr int64_t kFieldRows = 10 * kFieldRowsPerMajor;   // majors 30 to 39

const FldEncountCalls kDefaultCalls = {qzsg_SgpRandom, Q_FldDungeon_GetFloorEffect};
const FldEncountCalls* sCalls = &kDefaultCalls;

// A record of `size` bytes, number `index`, of the table whose address the word holds; null when
// the table is not loaded or the record would lie outside guest memory (the indices come from the
// disc's rows and the caller's ids, and nothing bounds them on the console).
// Mend: only the memory range was checked, so an index past a table read its neighbour's rows;
// an index outside the table's `count` records (for a loaded set table, the records the loader
// placed) is refused.
const void* record(GuestAddress word, int64_t index, uint32_t size, int64_t count) {
  const GuestAddress table = qz_guest_read32(word);
  if (!table || index < 0 || (count > 0 && index >= count)) return nullptr;
  const int64_t at = static_cast<int64_t>(table) + index * size;
  if (at <= 0 || at > UINT32_MAX || !qz_guest_range_ok(static_cast<GuestAddress>(at), size)) return nullptr;
  return qz_g2h(static_cast<GuestAddress>(at));
}

bool dungeon_field(int32_t major, int32_t minor) {
  if (((major >= 20 && major <= 28) || (major >= 40 && major <= 48)) && minor == 0) return true;
  return (major >= 51 && major <= 58) || (major >= 71 && major <= 78);
}

const FldEncountRow* floor_row(int32_t floor) {
  return static_cast<const FldEncountRow*>(record(kFldFloorEncountRowsWord, floor, sizeof(FldEncountRow), kFloorRows));
}
const FldEncountRow* field_row(int64_t index) {
  return static_cast<const FldEncountRow*>(record(kFldFieldEncountRowsWord, index, sizeof(FldEncountRow), kFieldRows));
}
// A set of a set table: the count is what the loader placed (unknown, and unbounded beyond guest
// memory, for a table it did not place).
const void* set_record(GuestAddress word, uint16_t index, uint32_t size) {
  if (!btl_table_slot_noted(word)) return record(word, index, size, 0);
  // Mend: a placed table shorter than one set holds none (its count of 0 read as "unbounded"),
  // a placed table of 0 bytes too (it was taken as not placed).
  const uint32_t sets = btl_table_slot_bytes(word) / size;
  return sets ? record(word, index, size, sets) : nullptr;
}

// The row of the picks: field rows of majors 31 to 39 by major and minor.
const FldEncountRow* pick_row(int32_t major, int32_t minor, int32_t floor) {
  if (dungeon_field(major, minor)) return floor_row(floor);
  if (major < 31 || major > 39 || minor < 1 || minor > kFieldRowsPerMajor) return nullptr;
  return field_row(static_cast<int64_t>(major - 31) * kFieldRowsPerMajor + (static_cast<int64_t>(minor) - 1));
}

// The row of the counts: field rows of majors 30 to 39 by major alone.
const FldEncountRow* count_row(int32_t major, int32_t minor, int32_t floor) {
  if (dungeon_field(major, minor)) return floor_row(floor);
  if (major < 30 || major > 39) return nullptr;
  return field_row(static_cast<int64_t>(major - 30) * kFieldRowsPerMajor);
}

uint32_t object_weight(const FldObjectEntry& e, bool favourFlagged) {
  return favourFlagged && (e.flags & 1) ? 2u * e.weight : e.weight;
}

}  // namespace

void Q_Encount_UseTableCalls(const FldEncountCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

int32_t Q_Encount_PickEnemyEncounter(int32_t major, int32_t minor, int32_t floor) {
  const FldEncountRow* row = pick_row(major, minor, floor);
  if (!row) return kNone;
  const auto* set = static_cast<const FldEncountSet*>(set_record(kFldEncountSetsWord, row->encountSet, sizeof(FldEncountSet)));
  if (!set) return kNone;
  const uint32_t w1 = set->bandWeight[0], w2 = set->bandWeight[1], w3 = set->bandWeight[2];
  const uint32_t total = w1 + w2 + w3;
  // Mend: a set whose three band weights are 0 has no band to give (the draw would divide by 0):
  // no encounter, and no draw.
  if (total == 0) return kNone;
  const uint32_t r = sCalls->random();
  const uint32_t band = r % total < w1 ? 1 : r % total < w1 + w2 ? 2 : 3;
  const int effect = sCalls->floor_effect();
  const int first = effect == kEffectBand3 || band == 3 ? 25 : band == 2 ? 20 : 0;
  const int end = first == 0 ? 20 : first + 5;
  const int32_t flag = first == 25 ? kFldEncountBand3 : first == 20 ? kFldEncountBand2 : kFldEncountBand1;

  uint32_t sum = 0;
  for (int i = first; i < end; ++i)
    if (set->entries[i].encounter != 0) sum += set->entries[i].weight;
  if (sum == 0) return kNone;
  const uint32_t p = sCalls->random() % sum;
  uint32_t running = 0;
  for (int i = first; i < end; ++i) {
    if (set->entries[i].encounter == 0) continue;
    running += set->entries[i].weight;
    if (running > p) return set->entries[i].encounter | flag;
  }
  return kWalkFoundNone | flag;
}

int32_t Q_Encount_GetFloorEnemyCount(int32_t major, int32_t minor, int32_t floor) {
  const FldEncountRow* row = count_row(major, minor, floor);
  return row ? row->startCount : 0;
}

int32_t Q_Encount_001d76e0(int32_t major, int32_t minor, int32_t floor) {
  const FldEncountRow* row = count_row(major, minor, floor);
  return row ? row->keepCount : 0;
}

int32_t Q_Encount_GetFloorObjectCount(int32_t major, int32_t minor, int32_t floor) {
  const FldEncountRow* row = count_row(major, minor, floor);
  return row ? row->objectCount : 0;
}

FldObjectEntry* Q_Encount_PickWeightedObjectEntry(int32_t major, int32_t minor, int32_t floor) {
  const FldEncountRow* row = pick_row(major, minor, floor);
  if (!row) return nullptr;
  auto* set = static_cast<FldObjectSet*>(const_cast<void*>(set_record(kFldObjectSetsWord, row->objectSet, sizeof(FldObjectSet))));
  if (!set) return nullptr;
  const bool favour = sCalls->floor_effect() == kEffectFavourFlagged;
  uint32_t sum = 0;
  for (const FldObjectEntry& e : set->entries)
    if (e.id != 0) sum += object_weight(e, favour);
  if (sum == 0) {
    Q_Assert("q_encount", 327);
    return nullptr;
  }
  const uint32_t p = sCalls->random() % sum;
  uint32_t running = 0;
  for (FldObjectEntry& e : set->entries) {
    if (e.id == 0) continue;
    running += object_weight(e, favour);
    if (running > p) return &e;
  }
  return nullptr;
}
