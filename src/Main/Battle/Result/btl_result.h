// Battle results and Semblan growth: the new-game and new-cycle starting equipment and growth.
#pragma once
#include <cstdint>

// Creates the members' default equipment records.
void func_001fa0d0();
// Adds 24 experience to the hero's Semblan.
void func_001fc1f0();
// The morning update of the party members' equipment.
void brfUpdateFriendEquip();
