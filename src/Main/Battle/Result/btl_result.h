// Battle results and Semblan growth: the new-game and new-cycle starting equipment and growth.
#pragma once
#include <cstdint>

#include "Main/Battle/Result/br_data.h"
#include "Main/Battle/Result/br_friend.h"

// The field skirmishes' strike and healing. Data units are guest addresses of battle data units
// (a member's unit part or an enemy's data unit).
// One plain strike outside battle from attacker at target; a target left at 0 HP is marked dead.
// The experience the kill gave the attacking member (0 for a survivor or an enemy attacker).
int32_t func_001fc590(uint32_t attacker, uint32_t target);
// The kill experience of a member for a killed enemy, also added to the member.
int32_t func_001fc870(uint32_t member, uint32_t enemy);
// The heal decision of a member's turn: 1 when the member used a heal item or heal skill on
// itself, 0 when it used nothing.
int32_t func_001fc720(uint32_t dataUnit);
// Its steps: the heal-skill candidates (up to 8) and heal-item candidates (up to 12); the choice
// and use among at least one, which predicts the candidates' gains again; an item's use from the
// user's slots; a skill's use with its cost.
int32_t func_001fc980(uint32_t member, int16_t* skills, int32_t* count);
int32_t func_001fcb30(uint32_t member, int16_t* items, int32_t* count);
void func_001fd350(uint32_t member, const int16_t* items, int32_t count);
void func_001fce20(uint32_t member, const int16_t* skills, int32_t count);
void func_001fccc0(uint32_t user, uint32_t target, int32_t item);
void pbUseHealSkill(uint32_t member, int32_t skill);
struct KwlnTask;
// Clears the result module's task word and ends the result task with its hierarchy.
void func_001f1c20(KwlnTask* resultTask);
// Binds the birth scene's result-resource block as its current one and clears its two state words.
void brpRes0024ba30(void* work);
