// The ESCAPE_MES action state: the support character asks whether to run and the battle panels'
// yes/no dialog answers. Its handlers are declared with the action table (Battle/btl_action.h).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;

// Services the state calls, in one table so that tests can stand in for them.
// Defaults: the real functions.
struct BtlActionEscapeCalls {
  void (*flush_resets)(GuestAddress action);
  int32_t (*owns_packets)(uint64_t uid);
  int32_t (*rush_allowed)();  // FUN_002d1a70
  void (*show_dialog)(int32_t charId);
  int32_t (*dialog_answered)();
  int32_t (*dialog_choice)();
  void (*close_dialog)();
  void (*request_hide)();
  void (*clear_hide)();
  BtlPacket* (*rotate_toward)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*look_at)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*camera)(GuestAddress action, uint16_t state);
  BtlPacket* (*cutin_create)(int16_t character);  // func_002e3fe0
  BtlPacket* (*cutin_start)();                    // func_002e40d0
  BtlPacket* (*cutin_end)();                      // func_002e41d0
  BtlPacket* (*voice)(GuestAddress action, int32_t kind, int32_t arg1, int32_t arg2);
  BtlPacket* (*channel_cue)(int32_t slot, int32_t set, int32_t sequence);
};
BtlActionEscapeCalls btlActionEscapeDefaultCalls();
// Null restores the defaults.
void btlActionEscapeUseCalls(const BtlActionEscapeCalls* calls);
