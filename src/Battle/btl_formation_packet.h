// The unit formation packets (kinds 0xB00 to 0xB04): move, step, Semblan placement, reset and
// re-place. Each creator builds the packet and sets its callbacks; the caller sets its waits and
// registers it. Every update acts once and finishes.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;

constexpr uint32_t kBtlPacketFormationMove = 0xB00, kBtlPacketFormationStep = 0xB01,
                   kBtlPacketFormationPlace = 0xB02, kBtlPacketFormationReset = 0xB03,
                   kBtlPacketFormationReplace = 0xB04;

// Move flags: the mover (and its Semblan) moves; the reference moves.
BtlPacket* btlFormationCreateMovePacket(GuestAddress unit, GuestAddress toward, float distance, int32_t mode);
// move 1 repositions the actor; turn 1 turns the units concerned.
BtlPacket* btlFormationCreateStepPacket(GuestAddress action, int32_t move, int32_t turn);
// The Semblan placement packet holds its Semblan (packetCount) from init to destroy.
BtlPacket* btlFormationCreateTurnPacket(GuestAddress semblan, GuestAddress action, GuestAddress target, int32_t skill);
// Side mask bit s = list s; flags 0x1 position, 0x2 rotation, negative: skip walking units.
BtlPacket* btlFormationCreateResetPacket(int16_t sideMask, int16_t flags);
// Flags 0x1: the party steps back from its cells.
BtlPacket* btlFormation002b8f40(int32_t flags);

int32_t btlFormationUpdateMovePacket(void* payload);
int32_t btlFormationUpdateStepPacket(void* payload);
void LAB_002b8970(void* payload);
int32_t btlFormationPlaceStep(void* payload);
void LAB_002b8b50(void* payload);
int32_t btlFormationUpdateResetPacket(void* payload);
int32_t func_002b8dc0(void* payload);
