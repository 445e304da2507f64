// Shared by the store's own source files: the outside calls and the report of bad arguments.
#pragma once
#include <cstdint>

#include "Main/dat.h"

// The name tables (read through the name accessors).
extern uint64_t sDatWeaponNames[257][5];
extern uint64_t sDatArmorNames[129][5];
extern uint64_t sDatFootwearNames[98][5];
extern GuestAddress sDatAccessoryNames[151 + 1];
extern GuestAddress sDatConsumableNames[224];
extern GuestAddress sDatKeyItemNames[129 + 1];
extern GuestAddress sDatPcFullNames[104];
extern GuestAddress sDatPcFamilyNames[11 + 1];
extern GuestAddress sDatPcGivenNames[11 + 1];

namespace dat {

constexpr const char* kSource = "src/Main/g_data";
constexpr const char* kSemblanSource = "src/Main/Battle/Data/datSemblan";

const DatOutsideCalls& outside();
// One line on standard error about an argument that the store refuses.
void report(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace dat

// The Semblan-stock capacity bits: flag word 144 (flags 4608..4639), bits 0, 1, 2, 12 and 13.
constexpr int kDatCapacityWord = 144;
constexpr uint32_t kDatCapacityBits = 0x3007;
constexpr uint32_t kDatCapacityLevelBits[6] = {0, 0x1000, 0x3000, 0x3001, 0x3003, 0x3007};

namespace dat {

// Rebuilds the three display names from the names block with the given format (the given name
// first, then the family name); returns the formatter's count.
int32_t rebuild_display_names(const char* format);
// The same with "%s %s", as after a save image is applied.
int32_t rebuild_display_names_after_apply();

inline uint32_t& flag_word(int index) { return datGameData().flags[index]; }

}  // namespace dat
