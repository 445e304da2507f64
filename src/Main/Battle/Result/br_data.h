// The battle result's rule functions: experience scaling of the after-battle rewards, the learn
// window and the skills still to come of a Semblan, the Semblan or item a stock Semblan turns into
// when the player takes its growth offer, the level-item queries, and the hero Semblan's starting
// experience. No state: they work on their arguments, the game state and the battle tables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/dat_record.h"
#include "platform/runtime/guest_memory.h"

// Guest words holding the addresses of the battle tables these rules read (filled by the battle
// boot; the Semblan, learn and party learn tables' words are the data store's).
constexpr GuestAddress kBrEvolutionListWord = 0x7CE43C;   // BrEvoRow: source -> Semblan id
constexpr GuestAddress kBrFallbackListWord = 0x7CE440;    // 13 x u16 Semblan ids
constexpr GuestAddress kBrItemChangeListWord = 0x7CE444;  // BrEvoRow: source -> item id
constexpr GuestAddress kBrLevelItemTableWord = 0x7CE448;  // BrLevelItemRow
constexpr GuestAddress kBrExpLevelRateWord = 0x7CE49C;    // 21 x f32 by level difference + 10
constexpr GuestAddress kBrEncountTableWord = 0x7CE4A8;    // EncountEntry rows of 28 bytes
constexpr uint32_t kBrEncountRowBytes = 28;
constexpr uint32_t kBrFallbackCount = 13;

// One learn entry of the learn table and the party learn table.
struct SbnLearnEntry {
  uint8_t level;  // party Semblans: absolute level; others: levels above the base level
  uint8_t kind;   // 0 ends the list, 1 learned at that level, 2 forgotten at that level
  int16_t skill;
};
static_assert(sizeof(SbnLearnEntry) == 4);

// A row of the evolution and item-change lists; a list ends at a row whose first 5 bytes are 0.
struct BrEvoRow {
  int16_t source;
  uint16_t result;
  uint8_t chance;  // percent
  uint8_t pad;
};
static_assert(sizeof(BrEvoRow) == 6 && offsetof(BrEvoRow, chance) == 4);

// A row of the level-item table, covering lowest <= level < bound; ends at an all-zero row.
struct BrLevelItemRow {
  uint8_t lowest;
  uint8_t bound;
  uint16_t item;
};
static_assert(sizeof(BrLevelItemRow) == 4);

// ---- Experience ----
// Experience of a receiver at `receiverLevel` for a battle against enemies of average level
// `referenceLevel`, scaled by the level difference (unless the encounter ignores it) and the
// party size (1..4); 0..65535.
int32_t brDataAdjustExperience(int32_t receiverLevel, int32_t referenceLevel, int32_t baseExp, int32_t encounter,
                               int32_t partyCount);
// The share an unequipped stock Semblan with growth skill 553, 554 or 555 receives; 0..65535.
int32_t func_001fbfa0(int32_t receiverLevel, int32_t referenceLevel, int32_t baseExp, int32_t growthSkill,
                      int32_t encounter, int32_t partyCount);

// ---- Learn entries ----
// The entries learned or forgotten going from `level` up by `gained` levels: *start and *count.
void func_001fb4b0(const SbnLearnEntry* entries, int32_t maxCount, int32_t level, int32_t gained, int32_t* start,
                   int32_t* count);
// The skills still to learn (kind 1, not held), in entry order, at most 8.
void func_001fb1f0(DatSemblan* record, uint16_t* out, int32_t* count);
// 1 when a skill is still to learn, else 0.
int32_t func_001fc230(DatSemblan* record);
// Absolute level of the next skill to learn.
int32_t func_001fc3c0(DatSemblan* record);

// ---- Growth offer ----
// The Semblan id the hero's stock Semblan turns into, 0 when every fallback id is owned.
uint16_t func_001fb560(int32_t semblanId);
// The item id the hero's stock Semblan turns into.
uint16_t func_001fba70(int32_t semblanId);
// Number of level-item rows covering the level.
int32_t func_001fbca0(int32_t level);
// The n-th covering level-item row (from 0), or null.
BrLevelItemRow* func_001fbd50(int32_t level, int32_t n);

// ---- New game ----
// Adds 24 experience to the hero's equipped Semblan.
void func_001fc1f0();

// Test seam: the random generator the rules draw from (null: the engine's).
void brDataUseRandom(uint32_t (*draw)());
