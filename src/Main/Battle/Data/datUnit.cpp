// Battle data units and unit groups: party groups on the characters' records, enemy groups built
// from the encounter and enemy tables, their slots and the defeated test.
#include "Main/Battle/Data/datUnit.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_table.h"
#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Data/datUnit";
constexpr uint32_t kAllocHint = 0x40000;

DatUnitGenus* genus_of(GuestAddress genus) { return qz_guest_ptr<DatUnitGenus>(genus); }
DatUnit* slot_of(DatEnemyGroup* group, int slot) { return reinterpret_cast<DatUnit*>(group->slots[slot]); }

// A cleared group record from the engine allocator (allocation failure is not handled).
GuestAddress new_record(uint32_t bytes) {
  void* block = sg_malloc(bytes, kAllocHint);
  std::memset(block, 0, bytes);
  return qz_h2g(block);
}

}  // namespace

DatEnemyRow* datUnitEnemyRow(int32_t id) {
  if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kDatEnemyIds)) Q_Assert(kSource, 0);
  return qz_guest_ptr<DatEnemyRow>(qz_guest_read32(kDatEnemyTableWord) + static_cast<uint32_t>(id) * sizeof(DatEnemyRow));
}

EncountEntry* datUnitEncountRow(int32_t encounter) {
  return qz_guest_ptr<EncountEntry>(qz_guest_read32(kDatEncountTableWord) +
                                    static_cast<uint32_t>(encounter) * sizeof(EncountEntry));
}

bool datUnitEnemyIdInTable(int32_t id, const char* what) {
  // Mend: the row must lie whole inside the bytes the loader noted for the table (a short table
  // let an id read the next table); a table the loader did not note has its 336 rows.
  // Mend: a noted table of 0 bytes has no rows (it was taken as not noted, its 336 rows read from
  // the next table's bytes).
  const uint32_t noted = btl_table_slot_bytes(kDatEnemyTableWord) / static_cast<uint32_t>(sizeof(DatEnemyRow));
  const uint32_t rows = btl_table_slot_noted(kDatEnemyTableWord) && noted < static_cast<uint32_t>(kDatEnemyIds)
                            ? noted
                            : kDatEnemyIds;
  if (static_cast<uint32_t>(id) < rows) return true;
  std::fprintf(stderr, "qzpc: enemy group: %s enemy %d, past the enemy table's %u rows; it is left out\n", what, id,
               rows);
  return false;
}

bool datUnitHasEncountRow(int32_t encounter) {
  const GuestAddress table = qz_guest_read32(kDatEncountTableWord);
  if (!table || encounter < 0) return false;
  // Mend: the row must lie whole inside the bytes the loader noted (a table of 1 to 27 bytes, no
  // whole row, once let every encounter through; a noted table of 0 bytes, none).
  const uint32_t bytes = btl_table_slot_bytes(kDatEncountTableWord);
  if (btl_table_slot_noted(kDatEncountTableWord) && (static_cast<uint64_t>(encounter) + 1) * sizeof(EncountEntry) > bytes)
    return false;
  const uint64_t at = table + static_cast<uint64_t>(encounter) * sizeof(EncountEntry);
  return at <= UINT32_MAX && qz_guest_range_ok(static_cast<GuestAddress>(at), sizeof(EncountEntry));
}

int32_t datUnitInit(DatUnit* unit, int32_t kind, int32_t id) {
  if (kind == 1) {
    const DatEnemyRow* row = datUnitEnemyRow(id);
    uint16_t flags = kDatUnitEnemy;
    unit->level = row->level;
    unit->hp = row->hp;
    unit->sp = row->sp;
    unit->badStatus = 0;
    if (row->flags & 0x0008) flags |= kDatUnitNoKnockDown;
    if (row->flags & 0x0010) flags |= kDatUnitNoStumble;
    if (row->flags & 0x0100) flags |= kDatUnitNoEvade;
    if (row->flags & 0x0200) flags |= kDatUnitPlainHitKinds;
    for (uint16_t skill : row->skills)
      if (skill >= 544 && skill <= 546) flags |= kDatUnitCounterSkill;
    unit->flags = flags;
  } else {
    if (kind != 0) Q_Assert(kSource, 0);
    unit->flags &= static_cast<uint16_t>(~(kDatUnitEnemy | kDatUnitNoKnockDown | kDatUnitNoStumble));
  }
  for (int buff = 0; buff < kDatBuffCount; ++buff) datCalcClearBuff(unit, buff);
  unit->charId = static_cast<int16_t>(id);
  unit->secondId = static_cast<int16_t>(id);
  unit->flags |= kDatUnitInitialised;
  return 1;
}

GuestAddress datUnitCreatePc(int32_t character) {
  if (character < 1 || character > 10) Q_Assert(kSource, 0);
  const GuestAddress genus = new_record(sizeof(DatUnitGenus));
  DatUnitGenus* g = genus_of(genus);
  DatUnit* unit = datGetUnit(character);
  g->kind = kDatGenusParty;
  g->count = 1;
  g->unit = unit ? qz_h2g(unit) : 0;
  // Mend: an id with no character record leaves an empty group instead of writing through null.
  if (unit) datUnitInit(unit, 0, character);
  return genus;
}

GuestAddress datUnitCreateEc(int32_t id) {
  // The row is the low half's: a field enemy's id carries its band flag in the high half.
  const int32_t encounter = id & 0xFFFF;
  // Mend: with no encounter table, or an id past its rows, the row was read through null or
  // past the table; no group is made.
  if (!datUnitHasEncountRow(encounter)) {
    std::fprintf(stderr, "qzpc: enemy group: encounter %d has no row in the encounter table; no group is made\n",
                 id);
    return 0;
  }
  const EncountEntry* row = datUnitEncountRow(encounter);
  char what[48];
  std::snprintf(what, sizeof what, "encounter %d names", encounter);
  uint16_t ids[kDatEnemySlots];
  int count = 0;
  for (uint16_t id : row->enemies) {
    // Mend: an id past the enemy table is left out as an empty place is (its unit read past the
    // table at every later look-up).
    if (id && datUnitEnemyIdInTable(id, what)) ids[count++] = id;
  }
  const GuestAddress block = new_record(sizeof(DatEnemyGroup));
  auto* group = qz_guest_ptr<DatEnemyGroup>(block);
  group->header.kind = kDatGenusEnemy;
  group->header.count = static_cast<uint16_t>(count);
  group->header.unit = block + offsetof(DatEnemyGroup, slots);
  group->header.encounter = static_cast<uint16_t>(encounter);
  for (int slot = 0; slot < count; ++slot) datUnitInit(slot_of(group, slot), 1, ids[slot]);
  return block;
}

DatUnit* datUnitEcAddEnemy(GuestAddress genus, int32_t id) {
  auto* group = qz_guest_ptr<DatEnemyGroup>(genus);
  if (group->header.kind != kDatGenusEnemy || group->header.count > 5) Q_Assert(kSource, 0);
  // Mend: an id past the enemy table joins no slot (its unit would read past the table).
  if (!datUnitEnemyIdInTable(id, "a summon or a script adds")) return nullptr;
  for (int slot = 0; slot < kDatEnemySlots; ++slot) {
    DatUnit* unit = slot_of(group, slot);
    if (unit->charId != 0) continue;
    datUnitInit(unit, 1, id);
    ++group->header.count;
    return unit;
  }
  return slot_of(group, kDatEnemySlots - 1);
}

DatUnit* datUnitEcRemoveEnemy(GuestAddress genus, DatUnit* unit) {
  auto* group = qz_guest_ptr<DatEnemyGroup>(genus);
  if (group->header.kind != kDatGenusEnemy || group->header.count > 6) Q_Assert(kSource, 0);
  for (int slot = 0; slot < kDatEnemySlots; ++slot) {
    if (slot_of(group, slot) != unit) continue;
    unit->charId = 0;
    --group->header.count;
    return unit;
  }
  return slot_of(group, kDatEnemySlots - 1);
}

void datUnitDestroyGenus(GuestAddress genus) { sg_free_guest(genus); }

int32_t datUnitIsGenusDefeated(uint32_t genus) {
  const DatUnitGenus* g = genus_of(genus);
  if (g->kind == kDatGenusEnemy) {
    auto* group = qz_guest_ptr<DatEnemyGroup>(genus);
    for (int slot = 0; slot < kDatEnemySlots; ++slot) {
      DatUnit* unit = slot_of(group, slot);
      if (unit->charId != 0 && !datCalcIsDead(qz_h2g(unit), 0)) return 0;
    }
    return 1;
  }
  if (g->count != 1) Q_Assert(kSource, 0);
  return datCalcIsDead(g->unit, 0) ? 1 : 0;
}

int32_t datUnitFatigueAfterBattle(GuestAddress genus) {
  const DatUnitGenus* g = genus_of(genus);
  if (g->kind == kDatGenusEnemy) return 0;
  const int32_t c = qz_guest_ptr<DatUnit>(g->unit)->charId;
  datAddFatigueCounter(c, -1);
  if (datGetFatigueCounter(c) == 0 && datGetPhysicalCondition(c) <= 2) datSetPhysicalCondition(c, 3);
  return datGetPhysicalCondition(c);
}

void func_002ffb00(uint32_t genus) { datUnitFatigueAfterBattle(genus); }
QZ_NATIVE(0x2FFB00, datUnitFatigueAfterBattle, "ii");
