// Custom events: the shared services that the event viewer uses.
#pragma once
#include <cstdint>

// The npc model number of pack unit n (0 to 7): 910 + n.
int32_t evtCustomEventResId(int32_t n);
// Deletes the pack units' npc model resources (numbers 910 to 917) that exist.
void evtCustomEventReleaseRes();
