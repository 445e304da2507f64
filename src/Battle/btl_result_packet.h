// Result packets: the timed jobs that apply the resolved results in step with the animations —
// one hit record on a target, the knock-down chain counter of an action, the clear of queued buff
// changes and the cost of the skill or item.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_action.h"
#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct DatUnit;

constexpr uint32_t kBtlPacketKindResult = 0x700, kBtlPacketKindResultAction = 0x701, kBtlPacketKindResultHit = 0x702,
                   kBtlPacketKindResultRecord = 0x703;
// Battle flags (BtlWork::flags) that let results change HP and SP, and statuses.
constexpr uint32_t kBtlFlagResultsHpSp = 0x10, kBtlFlagResultsStatus = 0x20;

// The result packet's payload: the hit record is the packet's own copy.
struct BtlResultPacketPayload {
  GuestAddress source;
  GuestAddress target;
  BtlResolution hit;
  int16_t value;
  int16_t flags;  // 0x2 a landed hit, 0x4 a critical hit
};
static_assert(sizeof(BtlResultPacketPayload) == 40 && offsetof(BtlResultPacketPayload, hit) == 8 &&
              offsetof(BtlResultPacketPayload, value) == 36);
struct BtlResultActionPayload {
  GuestAddress action;
  uint32_t flags;
};
static_assert(sizeof(BtlResultActionPayload) == 8);

BtlPacket* btlTargetCreateResultPacket(GuestAddress source, GuestAddress target, const void* hit, int16_t value,
                                       int16_t flags);
BtlPacket* btlTargetCreateActionPacket(GuestAddress action, uint32_t flags);
BtlPacket* btlTargetCreateHitPacket(GuestAddress action);
BtlPacket* btlTargetCreateRecordPacket(GuestAddress action);

// Callbacks (init and destroy "vp", update "ip"; called with the payload).
void btlTargetPacketAddPending(void* payload);
void btlTargetPacketReleasePending(void* payload);
int32_t btlTargetUpdateResultPacket(void* payload);
void btlTargetActionPacketAddUnitRef(void* payload);
void btlTargetActionPacketReleaseUnitRef(void* payload);
int32_t btlTargetStatePacketUpdate(void* payload);
void btlTargetHitPacketAddUnitRef(void* payload);
void btlTargetHitPacketReleaseUnitRef(void* payload);
int32_t FUN_002d8110(void* payload);
void btlTargetRecordPacketAddUnitRef(void* payload);
void btlTargetRecordPacketReleaseUnitRef(void* payload);
int32_t btlTargetRecordPacketApplyBuffClears(void* payload);

// What the packets call of other modules, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlResultPacketCalls {
  int32_t (*add_hp)(DatUnit* unit, int32_t delta);
  int32_t (*add_sp)(DatUnit* unit, int32_t delta);
  void (*show_damage)(int32_t charId);  // bpRoot001feea0
  void (*clear_turns)(GuestAddress action, uint32_t mask);  // btlSupportClearBadStatusTurns
  uint32_t (*set_status)(DatUnit* unit, uint32_t bits);
  uint32_t (*clear_status)(DatUnit* unit, uint32_t bits);
  void (*apply_buffs)(GuestAddress dataUnit, uint32_t mask, int8_t amount);  // FUN_00302380
  void (*kill_or_endure)(GuestAddress action, int32_t endure);
  int32_t (*rumble)(int32_t total, int32_t intensity, int32_t on, int32_t off);
  int32_t (*request)(GuestAddress action, int32_t situation, int32_t a, int32_t b, int32_t flags);
  int32_t (*boss_result)(GuestAddress source, GuestAddress target, GuestAddress hit);  // func_002faa50
  void (*idle_anim)(GuestAddress unit, int32_t blend);
  int32_t (*skill_cost)(DatUnit* unit, int32_t skill);
  void (*apply_buff_clears)(DatUnit* unit);
};
BtlResultPacketCalls btlResultPacketDefaultCalls();
// Null restores the defaults.
void btlResultPacketUseCalls(const BtlResultPacketCalls* calls);

// What the packets call of the support rules and the navigator comments, not built yet (trap
// bodies in pending.cpp).
void btlSupportClearBadStatusTurns(GuestAddress action, uint32_t mask);
int32_t btlSoundRequestRecord(GuestAddress action, int32_t situation, int32_t a, int32_t b, int32_t flags);
