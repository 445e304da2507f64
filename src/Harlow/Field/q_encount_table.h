// The floor encounter and floor object tables: which encounter a new enemy symbol stands for, how
// many enemies and objects a floor has, and which object lies at a marker. The four tables are
// sections of the battle table file; the battle boot points the words below at them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Words holding the tables' addresses, right after the battle encounter table's word (0x7CE4A8).
constexpr GuestAddress kFldEncountSetsWord = 0x7CE4AC;        // FldEncountSet by set number
constexpr GuestAddress kFldFloorEncountRowsWord = 0x7CE4B0;   // FldEncountRow by dungeon floor
constexpr GuestAddress kFldFieldEncountRowsWord = 0x7CE4B4;   // FldEncountRow, majors 30 to 39
constexpr GuestAddress kFldObjectSetsWord = 0x7CE4B8;         // FldObjectSet by set number

struct FldEncountRow {
  uint16_t encountSet;
  uint8_t keepCount;    // enemies the re-spawn scheduler keeps on the floor
  uint8_t startCount;   // enemies placed when the floor starts
  uint8_t objectCount;  // floor objects placed
  uint8_t unused5;
  uint16_t objectSet;
  uint8_t unused8[2];
};
static_assert(sizeof(FldEncountRow) == 10 && offsetof(FldEncountRow, keepCount) == 2 &&
              offsetof(FldEncountRow, objectCount) == 4 && offsetof(FldEncountRow, objectSet) == 6);

constexpr int kFldEncountEntries = 30;
struct FldEncountSet {
  uint8_t bandWeight[3];
  uint8_t unused3;
  struct Entry {
    uint16_t encounter;  // 0: empty
    uint16_t weight;
  } entries[kFldEncountEntries];  // band 1: 0 to 19, band 2: 20 to 24, band 3: 25 to 29
};
static_assert(sizeof(FldEncountSet) == 124 && offsetof(FldEncountSet, entries) == 4);

struct FldObjectEntry {
  uint16_t weight;
  uint16_t id;        // 0: empty; the item id of the placed object
  uint8_t unused4;
  uint8_t rank;       // the placement's equipment rank, 0 rolled
  uint8_t count;
  uint8_t flags;      // bit 0: favoured by floor effect 2
  int32_t parameter;
};
static_assert(sizeof(FldObjectEntry) == 12 && offsetof(FldObjectEntry, rank) == 5 &&
              offsetof(FldObjectEntry, flags) == 7 && offsetof(FldObjectEntry, parameter) == 8);

constexpr int kFldObjectEntries = 15;
struct FldObjectSet {
  FldObjectEntry entries[kFldObjectEntries];
};
static_assert(sizeof(FldObjectSet) == 180);

// Band flags of a picked encounter.
constexpr int32_t kFldEncountBand1 = 0x10000, kFldEncountBand2 = 0x20000, kFldEncountBand3 = 0x40000;

int32_t Q_Encount_PickEnemyEncounter(int32_t major, int32_t minor, int32_t floor);
int32_t Q_Encount_GetFloorEnemyCount(int32_t major, int32_t minor, int32_t floor);
int32_t Q_Encount_001d76e0(int32_t major, int32_t minor, int32_t floor);  // enemies kept on the floor
int32_t Q_Encount_GetFloorObjectCount(int32_t major, int32_t minor, int32_t floor);
FldObjectEntry* Q_Encount_PickWeightedObjectEntry(int32_t major, int32_t minor, int32_t floor);

// Seam for tests: the random draw and the floor effect (null: the engine's and the dungeon task's).
struct FldEncountCalls {
  uint32_t (*random)();
  int32_t (*floor_effect)();
};
void Q_Encount_UseTableCalls(const FldEncountCalls* calls);
