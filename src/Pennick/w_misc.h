// Dungeon map displays: the mini-map textures.
#pragma once
#include <cstdint>

void W_Misc_LoadSmapTextures();

// The floor mini-map task as the field root drives it.
struct KwlnTask;
KwlnTask* W_Smap_CreateTask(KwlnTask* parent, uint64_t value);
int32_t FUN_0042ba30(KwlnTask* smap);  // the mini-map is ready
void W_Smap_Show(KwlnTask* smap, int32_t on);
// Clears the follower order and the mini-map state (every new field root calls it).
void W_Misc_ResetFollowerAndSmapState();
// The think mode of a field unit row (its guest address): 5 is a follower's solo battle.
uint8_t W_Misc_GetUnitThinkMode(uint32_t row);
// The enemies' touch word (sFldTouchedEnemyRow) read and written, and their grace byte; the enemy
// rows' and the patrol characters' pause.
int32_t FUN_00453460();
void FUN_00453470(int16_t row);
void FUN_004533e0(int32_t on);
void W_StParts_SetEnemiesPaused(int32_t paused);
void W_StParts_PauseKyotoNpcs();
void W_StParts_ResumeKyotoNpcs();
// The stratum presentation task (parent, 0, 0) that the dungeon shows on some floors.
KwlnTask* W_StParts_CreateStratumPartsProcTask(KwlnTask* parent, int32_t a, int32_t b);
