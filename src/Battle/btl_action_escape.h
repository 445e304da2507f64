// The escape states: ESCAPE_MES (the support character asks whether to run and the battle panels'
// yes/no dialog answers) and ESCAPE (the roll, and the party's flight or the failed attempt, or a
// lone unit leaving the field). Its handlers are declared with the action table (Battle/btl_action.h).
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
  int32_t (*escape_roll)(GuestAddress dataUnit);  // FUN_0030c2a0
  void (*rebuild_cycle)();                        // FUN_0029a750
  int32_t (*is_dead)(GuestAddress dataUnit);
  void (*sphere_centre)(GuestAddress unit, float* out);
  void (*grid_centre)(GuestAddress unit, float* out);
  BtlPacket* (*command_name)(GuestAddress unit, int32_t command);
  BtlPacket* (*cast_message)(GuestAddress unit, int32_t message);
  BtlPacket* (*panel_hide)();  // btlFormationCreateDefaultPacket
  BtlPacket* (*panel_show)();  // func_002bfae0
  BtlPacket* (*move)(GuestAddress unit, const float* point, float speed, int32_t mode);
  BtlPacket* (*rotate)(GuestAddress unit, const float* point, int32_t mode);
  BtlPacket* (*colour_fade)(GuestAddress unit, uint32_t colour, int32_t a, int32_t b, int32_t mode, int32_t c);
  BtlPacket* (*comment)(GuestAddress action, int32_t index, int32_t a, int32_t b, int32_t c);
  BtlPacket* (*turn_bonus)(GuestAddress action, uint32_t code);
  BtlPacket* (*set_flags)(uint32_t mask);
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

// Where a fleeing unit goes: `centre` + `distance` x the flight direction (0x6978A0) turned by the
// unit's rotation (console float rules).
void btlActionEscapePoint(GuestAddress unit, const float* centre, float distance, float* out);
