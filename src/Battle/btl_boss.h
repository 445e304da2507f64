// Boss encounters: what the models ask of them.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The boss index of enemies 233 to 296, else -1.
int32_t func_002f6c50(int32_t enemy_id);
// The data address of the first member of the current battle's boss resource pack.
GuestAddress func_002f8810();
// Starts the running encounter's event procedure for the phase (0 BTLSTART, 1 ACTSTART, 2 ACTEND)
// as a script task; 1 when started.
int32_t btlBossStartScriptProcedure(GuestAddress action, int32_t phase);
// 1 while the remembered boss event task still exists (forgets it once ended).
int32_t btlBossIsEventTaskRunning();
// Non-zero while a boss event task is remembered.
int32_t btlBossHasEventTask();
struct BtlUnit;
// The boss rules' per-frame hook for an enemy unit.
void FUN_002fd520(BtlUnit* unit);
// A boss override of an enemy's model animation index for a battle animation id, or -1.
int32_t btlBossGetUnitAnimation(BtlUnit* unit, int32_t anim);
// Blend frames of the return to the stance for certain bosses, or -1; reads the animation id that
// follows the flags word.
int32_t func_002f9560(BtlUnit* unit, uint16_t* animFlags);
