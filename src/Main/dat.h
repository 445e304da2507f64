// The game data store: the calls the game kernel's start-up makes.
#pragma once
#include <cstdint>

// Allocates the hero's equipment bag.
void datAllocHeroEquipmentBag();
// Writes aux counter n (0..127).
void datSetAuxData(int32_t n, int32_t value);
void datClearRequestSlots();
// Loads the help message files and the item tables.
void datLoadHelpAndItemTables();
// Event flag n (0 to 5631): 1 when set, else 0; the write sets (value not 0) or clears it.
int32_t datGetFlag(int32_t flag);
void datSetFlag(int32_t flag, int32_t value);
// The time of day: the day's time slot.
int32_t datGetTime();
// One-argument forms of the event flag read and write.
int32_t datIsFlagSet(int32_t flag);
void datSetFlagOn(int32_t flag);
void datClearFlag(int32_t flag);
