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
