// Battle results and Semblan growth: the new-game and new-cycle starting equipment and growth.
#pragma once
#include <cstdint>

#include "Main/Battle/Result/br_data.h"

// Creates the members' default equipment records.
void func_001fa0d0();
// The morning update of the party members' equipment.
void brfUpdateFriendEquip();
struct KwlnTask;
// Clears the result module's task word and ends the result task with its hierarchy.
void func_001f1c20(KwlnTask* resultTask);
