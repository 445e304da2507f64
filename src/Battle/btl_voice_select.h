// Voice-line selectors: for each voice request kind, the party line (an entry of the party voice
// archive) that fits the moment, or -1. Selectors take the speaking BtlAction (guest address) and
// the request's two arguments; the voice selector table binds them by kind.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The characters' alternate-line flags (i32 event flag numbers, -1 for none; ids 0..10).
constexpr GuestAddress kBtlVoiceAltFlags = 0x697BD8;
constexpr int32_t kBtlVoicePromptFlag = 388;
constexpr int32_t kBtlVoiceFirstCallFlag = 4951;  // 4951..4958: characters 2, 3, 4, 5, 7, 8, 9, 10

int32_t btlSupportIsCharEventFlagSet(int32_t character);
// 1 while the character's first Semblan call line is still to be spoken.
int32_t func_002ddc80(int32_t character);

int32_t btlVoiceSelectEscapePrompt(GuestAddress action, int32_t arg1, int32_t arg2);   // 1
int32_t btlVoiceSelectEscape(GuestAddress action, int32_t arg1, int32_t arg2);         // 2
int32_t FUN_002de030(GuestAddress action, int32_t arg1, int32_t arg2);                 // 3
int32_t btlVoiceSelectRoundUpPrompt(GuestAddress action, int32_t arg1, int32_t arg2);  // 4
int32_t FUN_002de2a0(GuestAddress action, int32_t arg1, int32_t arg2);                 // 5
int32_t FUN_002de3c0(GuestAddress action, int32_t arg1, int32_t arg2);                 // 6
int32_t btlVoiceSelectWin(GuestAddress action, int32_t arg1, int32_t arg2);            // 7
int32_t btlVoiceSelectBadStatus(GuestAddress action, int32_t arg1, int32_t arg2);      // 8
int32_t FUN_002defe0(GuestAddress action, int32_t arg1, int32_t arg2);                 // 9
int32_t FUN_002e0350(GuestAddress action, int32_t arg1, int32_t arg2);                 // 10
int32_t FUN_002e0540(GuestAddress action, int32_t arg1, int32_t arg2);                 // 11
int32_t FUN_002e0620(GuestAddress action, int32_t semblan, int32_t arg2);              // 12
int32_t FUN_002e0f70(GuestAddress action, int32_t arg1, int32_t arg2);                 // 13
int32_t FUN_002e12d0(GuestAddress action, int32_t arg1, int32_t arg2);                 // 14
int32_t FUN_002e1500(GuestAddress action, int32_t attribute, int32_t arg2);            // 15
int32_t FUN_002e1bf0(GuestAddress action, int32_t arg1, int32_t arg2);                 // 16
int32_t FUN_002e1cd0(GuestAddress action, int32_t arg1, int32_t arg2);                 // 17
int32_t FUN_002e1df0(GuestAddress action, int32_t arg1, int32_t arg2);                 // 18
int32_t FUN_002e1f10(GuestAddress action, int32_t arg1, int32_t arg2);                 // 19
int32_t FUN_002e2030(GuestAddress action, int32_t arg1, int32_t arg2);                 // 20
int32_t FUN_002e2110(GuestAddress action, int32_t arg1, int32_t arg2);                 // 21
int32_t FUN_002e22a0(GuestAddress action, int32_t arg1, int32_t arg2);                 // 22
int32_t btlVoiceSelectChangeFormation(GuestAddress action, int32_t arg1, int32_t arg2);  // 23
int32_t btlVoiceSelectAttackMiss(GuestAddress action, int32_t arg1, int32_t arg2);     // 24
int32_t btlVoiceSelectSemblanChange(GuestAddress action, int32_t arg1, int32_t arg2);  // 25
int32_t btlVoiceSelectWait(GuestAddress action, int32_t arg1, int32_t arg2);           // 26

// Result resolution: the number of actions with a unit in the battle whose side bit (1 << side)
// is in the mask and whose data unit has none of the status bits.
int32_t btlTargetCountUnitsWithoutBadStatus(int32_t side_mask, uint32_t bits);
