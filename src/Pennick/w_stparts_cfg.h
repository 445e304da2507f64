// The stratum configuration list: what the configuration script tells the stratum presentation to
// show (strata shown and their states, current stratum and floor, the menu's destination entries,
// the arrival variant). One list at a time, its address in the guest word kStratumCfgWord.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

struct StratumCfgEntry {
  uint8_t stratum;  // 1 to 6
  uint8_t unused1;
  int16_t floor;
};
static_assert(sizeof(StratumCfgEntry) == 4);

// Arrival: counter = the tile fade's and row slide's frame counter, delay = frames to wait
// (counting down below 0), later the row's slide-out counter. Menu: counter = the fade's length,
// delay = its frame counter.
struct StratumFadeRec {
  int16_t counter;
  int16_t delay;
  int16_t spare;
};
static_assert(sizeof(StratumFadeRec) == 6);

constexpr int kStratumCfgEntries = 30, kStrata = 6;
// Stratum states: 0 shown (tile fades in, row listed), 1 shown through its overlay, 2 not shown.
constexpr uint8_t kStratumShown = 0, kStratumOverlay = 1, kStratumHidden = 2;

struct StratumCfg {
  uint8_t reserved[4];
  StratumCfgEntry entries[kStratumCfgEntries];
  StratumFadeRec fades[kStrata];  // index = stratum - 1
  int8_t entryCount;
  uint8_t unused161;
  int16_t currentFloor;
  uint8_t currentStratum;
  uint8_t ready;  // external control: the owner sets it when the stack view may go on
  uint8_t states[kStrata];
  uint8_t mode;
  int8_t shown;  // strata in the stack, 1 to 6
  uint8_t markerTarget;
  uint8_t variant;  // arrival: 0 standard, 1 variant
  int32_t barDelayA;
  int32_t barDelayB;
  int32_t rowDelay;
  int32_t scrollBarDelay;
  int32_t markStagger;
  int32_t markDelay;
};
static_assert(sizeof(StratumCfg) == 200 && offsetof(StratumCfg, fades) == 124 &&
              offsetof(StratumCfg, entryCount) == 160 && offsetof(StratumCfg, currentFloor) == 162 &&
              offsetof(StratumCfg, states) == 166 && offsetof(StratumCfg, mode) == 172 &&
              offsetof(StratumCfg, barDelayA) == 176 && offsetof(StratumCfg, markDelay) == 196);

// The destinations that have a procedure of their own: row k is procedure k + 1 of the script.
struct StratumCfgRow {
  uint16_t stratum;
  uint16_t floor;
};
extern const StratumCfgRow sStratumCfgEntryTable[kStratumCfgEntries];
constexpr uint8_t kStratumNoRow = 255;

// The list at kStratumCfgWord, null when none.
StratumCfg* stratum_cfg();
StratumCfg* W_StParts_InitStratumCfg();
// (W_StParts_FreeStratumCfg is declared in w_stparts_proc.h.)
// The row of sStratumCfgEntryTable whose stratum and floor equal the entry's, or 255.
uint8_t FUN_00449c90(KwlnTask* task, int32_t entry);
// The same search for a stratum and floor.
uint8_t stratum_cfg_row(uint8_t stratum, int16_t floor);
