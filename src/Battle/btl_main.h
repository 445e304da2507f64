// Battle core: start and end of a battle as the sequence administrator drives them.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct BtlPacket;

// Starts a battle from a 52-byte battle request, or without one (the test and memory-card
// states); returns the battle task.
KwlnTask* btlStart(void* request);
// Creates and resets the work record and every battle module (called by btlStart).
void btlCreate();
// Tears the battle down and frees the work record.
void btlDestroy();
// Destroy callback of the "battle" task.
void btlDestroyTask(KwlnTask* task);
// Ends the "battle" task with its hierarchy when one exists.
void btlStop();
// The battle task and its three draw tasks.
GuestAddress btlUpdateTask(KwlnTask* task);
GuestAddress btlUpdateDraw3DTask(KwlnTask* task);
GuestAddress btlUpdateDraw3DFrontTask(KwlnTask* task);
GuestAddress btlUpdateDraw2DTask(KwlnTask* task);
// Clears the battle event flags 5440-5631.
void func_0027ce50();
// A free character resource index, 256-511.
int32_t btlFindFreeCharResId();

// The battle module's script commands (1 when done, 0 to be called again next frame).
int32_t btlScrCmd_CALL_BATTLE();
int32_t btlScrCmd_CHK_HERO_DIED_VIDAVERU();
int32_t btlScrCommand_ENCOUNT_FADE();
int32_t btlScriptHasCmdTimer();
// Marks the running battle as started from the game sequence.
void btl0027d8b0();
// The battle task, or null when no battle runs.
KwlnTask* btlGetTask();
// 1 when the battle is decided, with BtlWork::outcome written (1 won, 2 lost, 3 no winner); else 0.
int32_t btlCheckBattleEnd();
// The time-limit clock the test reads (seconds left, -1 none); null restores the real one.
void btlMainUseTimeLimitClock(int32_t (*clock)());
// The next battle UID: 1 to 0x3FFFFFFFFFFFFFFE, never 0.
uint64_t btlGetUID();
// Unregistered packets whose run ORs the mask into the battle flags, or clears its bits.
BtlPacket* btlCreateSetFlagsPacket(uint32_t mask);
BtlPacket* btlCreateRemoveFlagsPacket(uint32_t mask);
int32_t btlUpdateSetFlagsPacket(void* payload);
int32_t btlUpdateRemoveFlagsPacket(void* payload);
// The battle tables' reload tasks of the two data sets (main story, epilogue) under `parent`.
KwlnTask* btlCreateTableReloadTask(KwlnTask* parent);
KwlnTask* func_0027e2c0(KwlnTask* parent);
// 1 when every member of the unit group (a DatUnitGenus guest address) is dead or absent, else 0.
int32_t datUnitIsGenusDefeated(uint32_t genus);
// The morning roll of the party members' fatigue.
void btlRollPartyFatigue();
// The after-fight fatigue of a party member's unit group (a DatUnitGenus guest address).
void func_002ffb00(uint32_t genus);
