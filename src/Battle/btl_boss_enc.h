// Per-encounter boss rules: what they call of the formations and the unit models, in one table
// so that tests can stand in for them, and the encounter commands of the enemy AI script.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;

struct BtlBossEncCalls {
  GuestAddress (*alloc_state)(uint16_t kind);
  void (*copy_record)(GuestAddress state, GuestAddress record);
  GuestAddress (*pak_file)(uint16_t member);
  BtlPacket* (*formation_packet)(GuestAddress state, GuestAddress from, GuestAddress to, int32_t mode, int32_t flags);
  BtlPacket* (*reset_packet)(int16_t sideMask, int16_t unitMask);
  void (*release_state)(GuestAddress state);
  void (*show_model)(GuestAddress unit);
  void (*hide_model)(GuestAddress unit);
};
BtlBossEncCalls btlBossEncDefaultCalls();
// Null restores the defaults.
void btlBossEncUseCalls(const BtlBossEncCalls* calls);

// 0x1B4's AI script commands: the damage budget (sets it and disarms) and the armed state (0
// outside 0x1B4).
int32_t func_002f6bf0(int32_t budget);
int32_t func_002f6c20();
