// Battle results and Semblan growth: the new-game and new-cycle starting equipment and growth.
#pragma once
#include <cstdint>

#include "Main/Battle/Result/br_data.h"
#include "Main/Battle/Result/br_friend.h"

// The field skirmishes' strike and healing, not built yet (trap bodies in this folder's
// pending.cpp). Data units are guest addresses of battle data units.
// One plain strike outside battle from attacker at target; the target is marked dead at 0 HP.
void func_001fc590(uint32_t attacker, uint32_t target);
// Not 0 when the member healed with a skill or item instead of acting.
int32_t func_001fc720(uint32_t dataUnit);
struct KwlnTask;
// Clears the result module's task word and ends the result task with its hierarchy.
void func_001f1c20(KwlnTask* resultTask);
// Binds the birth scene's result-resource block as its current one and clears its two state words.
void brpRes0024ba30(void* work);
