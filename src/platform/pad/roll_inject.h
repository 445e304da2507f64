// Random-roll injection and roll snapshot files: a recorded state of the game's random generators
// written into guest memory, and a table of recorded battle rolls that stands in for the game's
// own rolls one draw at a time while each draw asks for the recorded maximum.
#pragma once
#include <cstdint>

#include "platform/pad/input_script_lang.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_random.h"

// Guest words of the other generators a snapshot sets: the effect generator's global state (four
// words) and the battle rolls' last percent roll.
constexpr GuestAddress kQzpcEffRandState = 0x957BF0;
constexpr GuestAddress kQzpcLastPercentRoll = 0x7CE510;
constexpr int kQzpcEffRandWords = 4;
constexpr int kQzpcRollTableMax = 2048;

struct QzpcRollSnapshot {
  uint32_t rp[kSgRandomWords];     // the engine generator's additive table
  uint32_t mt[kSgRandomMTWords];   // the twister state
  uint32_t eff[kQzpcEffRandWords];
  uint32_t prev;   // the last percent roll
  uint32_t frame;  // the console frame it was taken at (only logged)
  uint32_t mti;    // the twister's index
  int32_t rp_set, rpj, rpk;
  int32_t mt_set, mt_count;
  int32_t eff_set, prev_set, mti_set;
  uint16_t roll_max[kQzpcRollTableMax];
  uint16_t roll_value[kQzpcRollTableMax];
  int32_t roll_count;
};

// All zero, the cursors -1.
void rngEmpty(QzpcRollSnapshot* snapshot);
// Parses one line of snapshot text into the snapshot (the line is cut into tokens in place); the
// label names the source in error messages, which end the program through the script's die.
void rngParseLine(QzpcRollSnapshot* snapshot, char* line, const char* label);
// Loads and applies a snapshot file; a null or empty path applies the route snapshot instead.
void rngLoadFile(const char* path, uint32_t flip);
// Writes the snapshot's given parts into guest memory and arms its roll table.
void rngApply(const QzpcRollSnapshot* snapshot, const char* label, uint32_t flip);

// The route snapshot that the script's `rng` lines fill.
QzpcRollSnapshot* qzpc_rng_route();
// The injection table's state: active flag, count and position.
struct QzpcRollInjection {
  int active, count, position;
};
QzpcRollInjection qzpc_rng_injection();

// The driver's roll auto-load of QZPC_RNG_LOAD, once per new frame with that frame's snapshot.
void qzpc_script_roll_autoload(const QzpcScriptState* s, uint32_t frame);
