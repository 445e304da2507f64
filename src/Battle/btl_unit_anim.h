// Battle unit animation: battle animation ids (0 to 25) mapped to each model's own entries, the
// start of an animation, the per-frame walk, stance and follow-up step, the stance chosen from the
// combatant's status, the timing answers of the action states, and the animation packets.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct BtlPacket;
struct DatUnit;

// One entry of a unit's animation table per model animation index.
struct BtlAnimEntry {
  int16_t actFrame;     // frame of the action point (also the hold frame of 7 and 15)
  int16_t speedPercent;
  int16_t third;        // hold length or second act frame
  int16_t reach;
  uint16_t blendFrames;
};
static_assert(sizeof(BtlAnimEntry) == 10);

// Game data: the animation map, three rows of 26 bytes (party, enemy, Semblan), and party member
// 4's hit schedules (four i16 act frames per attack animation).
constexpr GuestAddress kBtlAnimMap = 0x693290;
constexpr uint32_t kBtlAnimMapRow = 26;
constexpr GuestAddress kBtlMember4HitSchedule = 0x6932E0;
constexpr GuestAddress kBtlMember4HitCounts = 0x7CC520;
constexpr uint16_t kBtlAnimLastId = 25;

// Animation packet kinds.
constexpr uint32_t kBtlPacketUnitAnim = 0x100, kBtlPacketUnitSetAnimFrame = 0x102, kBtlPacketUnitAnimBlend = 0x103,
                   kBtlPacketUnitReturnToIdle = 0x104, kBtlPacketUnitWaitIdle = 0x105;

void btlUnitAnimate(GuestAddress unit, int32_t anim, int32_t blend, float speed, int32_t mode);
void btlUnitUpdateAnimation(BtlUnit* unit);
void btlUnitUpdateIdleAnimFromStatus(GuestAddress unit, int32_t blend);
int32_t btlUnitGetAnimIndex(BtlUnit* unit, int32_t anim);
int32_t btlUnitGetCurrentAnimId(const BtlUnit* unit);
int32_t btlUnitGetAnimFrame(const BtlUnit* unit);
int32_t btlUnitIsPlayingMoveAnim(const BtlUnit* unit);
int32_t btlUnitIsPlayingIdleAnim(const BtlUnit* unit);
int32_t btlUnitAnimPending(BtlUnit* unit, int32_t anim);
int32_t btlUnitGetAnimFrameCount(BtlUnit* unit, int32_t anim, float speed);
int32_t func_00283750(BtlUnit* unit, int32_t anim, float speed);
int32_t btlUnitGetModelAnimFrameCount(GuestAddress unit, int32_t anim, float speed);
int32_t btlUnitGetAnimBlendFrames(BtlUnit* unit, int32_t anim);
void btlUnitSetAnimSpeed(float speed, BtlUnit* unit);
void btlUnitSetRandomAnimFrame(GuestAddress unit);
void btlUnit00283c00(BtlUnit* unit, int32_t frame);
int32_t func_00283c70(BtlUnit* unit, int32_t anim);
int32_t func_00283e40(BtlUnit* unit, int32_t anim);
GuestAddress func_00283fe0(BtlUnit* unit, int32_t anim);

BtlPacket* btlUnitCreateAnimPacket(GuestAddress unit, int16_t anim, int16_t blend, float speed, int32_t mode);
BtlPacket* btlUnitCreateSetAnimFramePacket(GuestAddress unit, int32_t frame);
BtlPacket* btlUnit00284f50(GuestAddress unit, int16_t blend, float speed, int32_t mode);
BtlPacket* btlUnitCreateReturnToIdleAnimPacket(GuestAddress unit, int32_t blend);
BtlPacket* btlUnitCreateWaitIdleAnimPacket(GuestAddress unit);
int32_t btlUnitUpdateAnimPacket(void* payload);
int32_t btlUnitUpdateSetAnimFramePacket(void* payload);
int32_t btlUnitUpdate00284f50Packet(void* payload);
int32_t btlUnitUpdateReturnToIdleAnimPacket(void* payload);
int32_t btlUnitUpdateWaitIdleAnimPacket(void* payload);

// What animation calls of other modules, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlUnitAnimCalls {
  int32_t (*boss_anim_index)(BtlUnit* unit, int32_t anim);        // -1: no override
  int32_t (*boss_return_blend)(BtlUnit* unit, uint16_t* animFlags);  // -1: none
  GuestAddress (*actor_geometry)(BtlUnit* unit, int32_t anim);
  int32_t (*held_weapon_type)(DatUnit* unit);
  int32_t (*is_low_hp)(DatUnit* unit);
  int32_t (*chk_bad_status)(DatUnit* unit, uint32_t mask);
  int32_t (*is_dead)(GuestAddress unit, int32_t delta);
  uint32_t (*bad_status_no_down)(DatUnit* unit);
  uint32_t (*scenario_mode)();
  int32_t (*rand)(int32_t n);
  // The model's slot-0 animation.
  void (*anim_set)(void* model, int32_t slot, int32_t index, int32_t blend, int32_t options);
  void (*anim_set_speed)(void* model, int32_t slot, float speed);
  float (*anim_frame)(void* model, int32_t slot);
  void (*anim_set_frame)(void* model, int32_t slot, float frame);
  float (*anim_duration)(void* model, int32_t slot, int32_t index);
  int32_t (*anim_has_entry)(void* model, int32_t slot, int32_t index);
  int32_t (*anim_is_placeholder)(void* model, int32_t slot, int32_t index);
  // Display option switches of the unit's model.
  void (*option_on)(GuestAddress unit, int32_t kind);
  void (*option_off)(GuestAddress unit, int32_t kind);
  // The motion packets the animation packet's negative ids stand for.
  BtlPacket* (*shake_packet)(GuestAddress unit, float amplitude);
  BtlPacket* (*knock_back_packet)(GuestAddress unit, int32_t frames);
  BtlPacket* (*dodge_packet)(GuestAddress unit);
};
BtlUnitAnimCalls btlUnitAnimDefaultCalls();
// Null restores the defaults.
void btlUnitAnimUseCalls(const BtlUnitAnimCalls* calls);
