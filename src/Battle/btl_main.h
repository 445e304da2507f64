// Battle core: start and end of a battle as the sequence administrator drives them.
#pragma once
#include <cstdint>

struct KwlnTask;

// Starts a battle from a 52-byte battle request: creates the battle for a request; its task lives until the battle is over.
KwlnTask* btlStart(void* request);
// The encounter fade (type 0 on the field) and whether the battle may start now.
void btlFadeCreateTask(int32_t type);
int32_t btlFadeAllowsBattleTransition();
// Marks the running battle as started from the game sequence.
void btl0027d8b0();
// The battle task, or null when no battle runs.
KwlnTask* btlGetTask();
// The battle tables' reload tasks of the two data sets (main story, epilogue) under `parent`.
KwlnTask* btlCreateTableReloadTask(KwlnTask* parent);
KwlnTask* func_0027e2c0(KwlnTask* parent);
// 1 when every member of the unit group (a DatUnitGenus guest address) is dead or absent, else 0.
int32_t datUnitIsGenusDefeated(uint32_t genus);
// The morning roll of the party members' fatigue.
void btlRollPartyFatigue();
// The after-fight fatigue of a party member's unit group (a DatUnitGenus guest address).
void func_002ffb00(uint32_t genus);
