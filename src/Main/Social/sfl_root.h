// What the battle result calls of the card game's root steps and reward (trap bodies in this
// folder's pending.cpp until the card game is built). Root steps take the "shuffle root" task.
#pragma once
#include <cstdint>

struct KwlnTask;

// Requests the card game's ground archive and marks it pending.
void sflRootRequestGroundArchive(KwlnTask* task);
int32_t func_001f4910(KwlnTask* task);  // the ground archive is still pending
void func_001f4930(KwlnTask* task);     // starts the ground intro
int32_t func_001f4970(KwlnTask* task);  // the ground intro runs
int32_t func_001f5810(KwlnTask* task);  // 1 once the first round is ready
// The experience percentage of the granted card.
int32_t brRewardGetExpPercent();
// Copies the ids of the Semblans won and their number out of the reward's record.
void sflResult001f9800(uint16_t* ids, int32_t* count);
