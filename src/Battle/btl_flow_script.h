// Battle flow-script commands: the script commands scripted battle procedures (AI procedures and
// the boss event procedures) use to steer the battle: boss hooks, scripted camera moves from a
// clean formation, delayed battle messages, the rush mode, the battle script variables, a random
// roll, the AI record path and a no-op. Every command is bound to its entry of the script command
// table, finishes in one call (returns 1) and takes its acting action from the script process's
// user data where it needs one. The two rush queries the battle states use (FUN_002d1a70,
// btlTargetStopRush) are declared in Battle/btl_target.h.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;

// The scripted camera poses (three floats each, guest globals of the executable): the start pose
// is (kBtlScriptPoseStartA, kBtlScriptPoseStartB), the end pose (kBtlScriptPoseEndA,
// kBtlScriptPoseEndB), the two vectors in the order the camera move takes them.
constexpr GuestAddress kBtlScriptPoseStartA = 0x957170, kBtlScriptPoseStartB = 0x957150;
constexpr GuestAddress kBtlScriptPoseEndA = 0x957160, kBtlScriptPoseEndB = 0x957140;

// The camera states the scripted resets select.
constexpr uint16_t kBtlCameraStateCommand = 28, kBtlCameraStateAll = 37;
// The battle message request's sub-kind of a scripted message.
constexpr int32_t kBtlScriptMessageSubKind = 32;

// ---- Commands (id in the script command table) ----
int32_t func_002d0b90();               // 0x17f boss hook with a silent wait
int32_t func_002d0bd0();               // 0x180 boss hook with a silent wait
int32_t func_002d0c10();               // 0x1c5 turns since the stored boss turn
int32_t func_002d0c50();               // 0x182 the boss unit's buff 11 is up
int32_t func_002d0c80();               // 0x1c4 boss hook on the hero's action
int32_t func_002d0cb0();               // 0x19d encounter row flag bit 5
int32_t func_002d0d00();               // 0x1b0 formation reset, camera COMMAND
int32_t func_002d0d70();               // 0x1b1 formation reset, camera ALL
int32_t func_002d0de0();               // 0x1b2 camera to a pose (six floats) over 1 second
int32_t func_002d0ef0();               // 0x1b3 store the start pose (six floats)
int32_t func_002d0f90();               // 0x1b4 store the end pose (six floats)
int32_t func_002d1030();               // 0x1b5 camera from the start to the end pose (frames)
int32_t btlTargetScriptEnqueue();      // 0x1b6 message, delay
int32_t btlTargetScriptEnqueueS32();   // 0x1c1 delay: close the message only
int32_t func_002d11d0();               // 0x1b7 allow the rush
int32_t func_002d1210();               // 0x1b8 forbid the rush (and stop it)
int32_t func_002d1260();               // 0x1b9 show the party panel again
int32_t func_002d12a0();               // 0x1ba hide the party panel
int32_t func_002d12e0();               // 0x1bd side, id of the playing action's unit
int32_t btlTargetAIPickAction();       // 0x75 the AI record path
int32_t btlScrCmd_AI_RND();            // 0x133 n: a roll of 0..n-1
int32_t func_002d14d0();               // 0x192 index: read a battle script variable
int32_t func_002d1510();               // 0x193 index, value: write a battle script variable
int32_t btlScrCmd_NO_OP();             // 0x1ad nothing

// Services of other modules these commands call, in one table so that tests can stand in for
// them. Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlFlowScriptCalls {
  void (*boss_store_turn)(GuestAddress action);            // func_002f2450
  void (*boss_scene)(GuestAddress action);                 // func_002f2490
  int32_t (*boss_turns_since)(GuestAddress action);        // func_002f2510
  int32_t (*boss_buff_up)();                               // func_002f24d0
  void (*boss_hero_hook)(GuestAddress heroAction);         // func_002f39b0
  void (*flush_resets)(GuestAddress action);               // btlActionFlushPendingResets
  BtlPacket* (*formation_reset)(int16_t sideMask, int16_t unitMask);  // btlFormationCreateResetPacket
  BtlPacket* (*camera_state)(GuestAddress action, uint16_t state);    // btlCameraCreateSetStatePacket
  BtlPacket* (*camera_move)(GuestAddress action, const float* startA, const float* startB, const float* endA,
                            const float* endB, float seconds);       // btlCameraCreateMoveToPacket
  BtlPacket* (*message_clear)();                                      // btlTargetCreateEmptyPacket
  BtlPacket* (*message)(int32_t subKind, int32_t value);              // btlTargetCreateSimplePacket
  void (*panel_show)();                                               // FUN_001FF3B0
  void (*panel_hide)();                                               // FUN_001FF390
  void (*rush_unhide)();  // bpRootClearRushSecondaryHideRequest
  void (*rush_hide)();    // bpRootRequestRushSecondaryHide
  int32_t (*rand)(int32_t n);                                         // datCalcRand
};
BtlFlowScriptCalls btlFlowScriptDefaultCalls();
// Null restores the defaults.
void btlFlowScriptUseCalls(const BtlFlowScriptCalls* calls);

// What these commands call of the boss rules and the navigator's message packets, not built yet
// (trap bodies in this folder's pending.cpp).
void func_002f2450(GuestAddress action);
void func_002f2490(GuestAddress action);
int32_t func_002f2510(GuestAddress action);
int32_t func_002f24d0();
void func_002f39b0(GuestAddress heroAction);
BtlPacket* btlTargetCreateSimplePacket(int32_t subKind, int32_t value);
