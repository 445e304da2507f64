// Boss event procedures (enemy AI script procedures run as script tasks under the battle task at
// battle start, action start and action end) and the registration of voice scenes when a boss
// unit is killed or left enduring.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The phases of the event procedures.
constexpr int32_t kBtlBossPhaseBattleStart = 0, kBtlBossPhaseActionStart = 1, kBtlBossPhaseActionEnd = 2;

// 0x1AC's phase table: per phase four bytes whose first halfword is the next phase's id.
constexpr GuestAddress kBtlBoss1ACPhaseTable = 0x69A1D0;

// (btlBossStartScriptProcedure, btlBossIsEventTaskRunning and btlBossHasEventTask are declared
// with the framework, Battle/btl_boss.h.)
// Before a unit of the action is killed (endure 0) or left at 1 HP (endure 1): queues the
// encounter's voice scene when its condition holds.
void btlBossRegisterVoiceScene(GuestAddress action, int32_t endure);

// Providers, in one table so that tests can stand in for them.
struct BtlBossEventCalls {
  KwlnTask* (*script_task)(uint32_t priority, void* image, uint32_t bytes, int32_t procedure);  // scrCreateTaskFromHeader
  void (*set_user_data)(KwlnTask* task, void* pointer);                                        // scrSetUserData
  void (*set_text)(int32_t handle, int32_t slot, const char* text);  // itfMesMngSetVariableText
  const char* (*battle_name)(int32_t id);                            // datSemblanGetBattleName
};
BtlBossEventCalls btlBossEventDefaultCalls();
// Null restores the defaults.
void btlBossEventUseCalls(const BtlBossEventCalls* calls);
