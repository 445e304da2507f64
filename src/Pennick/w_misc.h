// Dungeon map displays: the mini-map textures.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

void W_Misc_LoadSmapTextures();
// The word where the texture loader keeps the hero arrow "smap/symbol/smap_p.tmx" (the direction
// icon draws with it).
constexpr GuestAddress kSmapHeroArrowTexture = 0x7CE6E0;

// The floor mini-map task as the field code drives it: created with the box position (two f32,
// x in the low half; null when the field has no mini-map), ready once its set-up is through,
// shown or hidden, and held to the hero's position of the moment (fixed mode).
struct KwlnTask;
KwlnTask* W_Misc_CreateSmapDrawProcTask(KwlnTask* parent, uint64_t box);
int32_t FUN_0042ba30();  // 1 when the mini-map is ready
void W_Misc_SetSmapDrawVisible(KwlnTask* smap, int32_t flag);
void W_Misc_SetSmapDrawFixedPosition(KwlnTask* smap, int32_t flag);
// 1 while a follower is paused; 1 when follower 1 to 3 is in solo battle (sub-state 3 or 6).
int32_t W_Misc_IsAnyFollowerPaused();
int32_t W_Misc_IsFollowerInSoloBattle(int32_t member);
// Clears the follower order and the mini-map state (every new field root calls it).
void W_Misc_ResetFollowerAndSmapState();
// The think mode of a field unit row (its guest address): 5 is a follower's solo battle.
uint8_t W_Misc_GetUnitThinkMode(uint32_t row);
// The patrol characters' pause (the enemies' touch word, grace and pause: w_stparts_ene.h).
void W_StParts_PauseKyotoNpcs();
void W_StParts_ResumeKyotoNpcs();
// The stratum presentation task (w_stparts_proc.h): mode 0 arrival, 1 destination menu; external
// control 1 when an owner drives it. The dungeon shows it in arrival mode on some floors.
KwlnTask* W_StParts_CreateStratumPartsProcTask(KwlnTask* parent, int32_t mode, int32_t external);
