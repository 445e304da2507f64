// Battle panels: the unit lookups every panel uses (units taking part, by running id or character)
// and the support character's kind.
#pragma once
#include <cstdint>

struct BtlUnit;

// The unit taking part whose running id is `id`, searching the four side lists in order; none:
// an assertion and null.
BtlUnit* bpMiscFindUnitById(int32_t id);
// The party unit taking part with that character id; none: an assertion and null.
BtlUnit* bpMiscFindPartyUnitByCharId(int32_t charId);
int32_t bpMiscCountPartyUnits();
// The character id of the party unit taking part that is n-th from the end of the party list
// (0: the last one in list order); none: an assertion and 0.
int32_t FUN_001FF630(int32_t n);
// 0: the support character is character 4, 1: character 6, 2: no support character.
int32_t bpMiscGetSupportKind();
// 1 when a party unit taking part has that data id, else 0.
int32_t bpMisc001ff7f0(int32_t dataId);

// Event flags the support kind reads.
constexpr int32_t kBpMiscFlagNoSupport = 4887, kBpMiscFlagSupport4 = 321, kBpMiscFlagSupport6 = 320;
