// The enemy groups built from an encounter table (bytes 0 and 1: an enemy id, little-endian, that a
// summon adds to every group; bytes 2 and 3: the enemy table's byte count as the loader notes it,
// little-endian, 0 for a table the loader did not note (its 336 rows), 0xFFFF for a table of 0
// bytes (an empty record: no rows); the rest: the encounter
// table as the battle table file lays it, its byte count noted as the loader notes it):
// `datUnitCreateEc` over every row and past them, each group made only for a row lying whole in
// the table, its enemies exactly the row's ids whose rows lie whole inside the enemy table, read
// through the enemy table by each one's id, added to, tested and freed (nothing may stay
// allocated). The enemy table and the encounter table are fenced behind.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Battle/btl_table.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "platform/runtime/guest_fence.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kEnemies = 0x1E00000;  // up to 336 rows and more bytes: below the encounters
constexpr GuestAddress kEncounters = 0x1E20000;
constexpr uint32_t kMaxRows = 4096;
constexpr uint32_t kFence = 64;
constexpr uint16_t kEmptyTable = 0xFFFF;  // the enemy table's noted word for a table of 0 bytes

DatUnit* slot_of(GuestAddress group, int k) {
  return reinterpret_cast<DatUnit*>(qz_guest_ptr<DatEnemyGroup>(group)->slots[k]);
}

// The enemy table's whole rows (at most 336).
int32_t sEnemyRows = kDatEnemyIds;

// The row's ids the group must hold, in order: the non-zero ids inside the enemy table.
int expected_ids(const EncountEntry& row, uint16_t out[5]) {
  int n = 0;
  for (uint16_t id : row.enemies)
    if (id != 0 && id < sEnemyRows) out[n++] = id;
  return n;
}

void check_group(GuestAddress g, int32_t encounter, uint32_t bytes, int16_t added) {
  // A group only for a row lying whole inside the noted bytes.
  if (encounter < 0 || (static_cast<uint64_t>(encounter) + 1) * sizeof(EncountEntry) > bytes) abort();
  EncountEntry row;
  std::memcpy(&row, qz_g2h(kEncounters + static_cast<uint32_t>(encounter) * sizeof(EncountEntry)), sizeof row);
  uint16_t ids[5];
  const int n = expected_ids(row, ids);
  const auto* h = qz_guest_ptr<DatUnitGenus>(g);
  if (h->kind != kDatGenusEnemy || h->count != n || h->encounter != static_cast<uint16_t>(encounter)) abort();
  for (int k = 0; k < kDatEnemySlots; ++k) {
    DatUnit* u = slot_of(g, k);
    if (k >= n) {
      if (u->charId != 0) abort();
      continue;
    }
    if (static_cast<uint16_t>(u->charId) != ids[k]) abort();
    // Every later read by the unit's id goes through the enemy table.
    (void)datCalcGetMaxHp(u);
    (void)datCalcGetMaxSp(u);
    (void)datCalcGetLevel(u);
  }
  DatUnit* joined = datUnitEcAddEnemy(g, added);
  const bool inTable = added >= 0 && added < sEnemyRows;
  if (!inTable && joined) abort();
  if (inTable && n < kDatEnemySlots && (joined != slot_of(g, n) || h->count != n + 1)) abort();
  if (joined) (void)datCalcGetMaxHp(joined);
  (void)datUnitIsGenusDefeated(g);
  (void)datUnitFatigueAfterBattle(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!sgtest::fuzz_engine_start(size, false)) return 0;
  if (size < 4) return 0;
  int16_t added;
  std::memcpy(&added, data, 2);
  uint16_t noted;
  std::memcpy(&noted, data + 2, 2);
  data += 4;
  size -= 4;
  uint32_t bytes = static_cast<uint32_t>(size);
  if (bytes > kMaxRows * sizeof(EncountEntry)) bytes = kMaxRows * sizeof(EncountEntry);
  // The enemy table: the noted bytes (336 rows when not noted), whole rows with a level, HP and SP,
  // and a fence after the bytes.
  const bool empty = noted == kEmptyTable;
  const uint32_t enemyBytes = empty ? 0 : noted ? noted : kDatEnemyIds * sizeof(DatEnemyRow);
  const uint32_t wholeRows = enemyBytes / static_cast<uint32_t>(sizeof(DatEnemyRow));
  sEnemyRows = wholeRows < static_cast<uint32_t>(kDatEnemyIds) ? static_cast<int32_t>(wholeRows) : kDatEnemyIds;
  qz_fence_unpoison(qz_g2h(kEnemies), enemyBytes);
  std::memset(qz_g2h(kEnemies), 0, enemyBytes);
  for (int id = 0; id < sEnemyRows; ++id) {
    DatEnemyRow r{};
    r.level = static_cast<uint8_t>(id);
    r.hp = static_cast<uint16_t>(id + 1);
    r.sp = static_cast<uint16_t>(id);
    std::memcpy(qz_g2h(kEnemies + static_cast<uint32_t>(id) * sizeof(DatEnemyRow)), &r, sizeof r);
  }
  qz_fence_poison(qz_g2h(kEnemies + enemyBytes), kFence);
  // The encounter table as loaded, with a fence after it.
  qz_fence_unpoison(qz_g2h(kEncounters), bytes);
  std::memcpy(qz_g2h(kEncounters), data, bytes);
  qz_fence_poison(qz_g2h(kEncounters + bytes), kFence);
  qz_guest_write32(kDatEnemyTableWord, kEnemies);
  qz_guest_write32(kDatEncountTableWord, bytes ? kEncounters : 0);
  btl_table_note_slot_bytes(kDatEncountTableWord, bytes);
  if (noted) btl_table_note_slot_bytes(kDatEnemyTableWord, enemyBytes);

  const int32_t rows = static_cast<int32_t>(bytes / sizeof(EncountEntry));
  // An id's row is its low half's (a field enemy's id carries its band in the high half).
  for (int32_t e = -1; e <= rows + 1; ++e) {
    const GuestAddress g = datUnitCreateEc(e);
    if (!g) continue;
    check_group(g, e & 0xFFFF, bytes, added);
    datUnitDestroyGenus(g);
  }
  for (int32_t e : {0x7FFFFFFF, static_cast<int32_t>(0x80000000u), 0x10000, 0x40001}) {
    const GuestAddress g = datUnitCreateEc(e);
    if (!g) continue;
    check_group(g, e & 0xFFFF, bytes, added);
    datUnitDestroyGenus(g);
  }

  if (sgtest::arena().live != 0) abort();  // every group freed
  qz_fence_unpoison(qz_g2h(kEncounters + bytes), kFence);
  qz_fence_unpoison(qz_g2h(kEnemies + enemyBytes), kFence);
  btl_table_forget_slot(kDatEncountTableWord);
  btl_table_forget_slot(kDatEnemyTableWord);
  qz_guest_write32(kDatEncountTableWord, 0);
  qz_guest_write32(kDatEnemyTableWord, 0);
  sgtest::close_engine_base(false);
  return 0;
}
