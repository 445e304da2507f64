// Camera shake: the shake nodes of effect trees (kind 21), the shake player that scene code and
// scripts start and stop, and the envelope both arm the effects core's shake state with.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A shake description: a shake node's parameter block and the player's parameters.
struct EffShakeParams {
  int32_t duration;  // frames; 0 endless, negative ends at once
  uint16_t amplitude;
  uint16_t reserved;
  uint32_t fadeIn;
  uint32_t fadeOut;
};
static_assert(sizeof(EffShakeParams) == 16 && offsetof(EffShakeParams, fadeIn) == 8);

struct EffShakeRecord {
  int32_t count;  // frames stepped since the last reset
  EffShakeParams params;
};
static_assert(sizeof(EffShakeRecord) == 20);

// The player's parameters in the effects core's shake state.
constexpr GuestAddress kEffSeqParams = 0x957BC0;

// Puts the shake frame back at the zero translation and clears the active byte.
void mdlEffectResetSequenceFrame();
// Arms the shake state with the description's envelope at frame t; nothing past its duration.
void mdlEffectApplyShakeEnvelope(const EffShakeParams* params, int32_t t);
void mdlEffectSeqStart(int32_t duration, int32_t amplitude);
void mdlEffectSeqStop();
int32_t mdlEffectCmdShakeStart();
int32_t mdlEffectCmdShakeStop();

// Kind 21's slots.
GuestAddress mdlEffectCreateShakeRecord(void* node_data);
int32_t FUN_00348300(GuestAddress record);
int32_t mdlEffectAdvanceSequenceCallback(GuestAddress record);
int32_t FUN_003482f0(GuestAddress record);
int32_t mdlEffectReleaseSequenceFrame(GuestAddress record);
GuestAddress mdlEffectCloneShakeRecord(GuestAddress source);
int32_t mdlEffectListClear(GuestAddress record);
