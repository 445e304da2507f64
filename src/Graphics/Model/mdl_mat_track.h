// Material keyframe tracks: the track record, the key search, sampling and blending of the
// transparency and colour channels, and writing a sample into a material.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct MdlMatTrack {
  int32_t count;
  float duration;
  int32_t stride;     // key stride in bytes
  GuestAddress keys;  // 0: the channel is not animated
};
static_assert(sizeof(MdlMatTrack) == 16);

constexpr int32_t kMdlMatChannels = 4;
constexpr int32_t kMdlMatScalarKeySize = 8, kMdlMatColourKeySize = 16;
// The channel table of the executable's data: four channels of {sample, blend, blend toward a
// colour, apply}.
constexpr GuestAddress kMdlMatTrackKindTable = 0x69BB10;
// The static sample records, overwritten by every call.
constexpr GuestAddress kMdlScalarSample = 0x7CE530, kMdlScalarBlend = 0x7CE538;
constexpr GuestAddress kMdlColourSample = 0x957240, kMdlColourBlend = 0x957250, kMdlFixedSample = 0x957260;

// A channel's operations as native calls; an empty slot is null.
struct MdlMatTrackKind {
  GuestAddress (*sample)(GuestAddress track, float time);
  GuestAddress (*blend)(GuestAddress a, GuestAddress b, float time_a, float time_b, float weight);
  GuestAddress (*toward)(GuestAddress track, float time, GuestAddress colour, float weight);
  void (*apply)(GuestAddress record, GuestAddress material);
};
extern const MdlMatTrackKind kMdlMatTrackKinds[kMdlMatChannels];

int32_t mdlFindTrackKeyIndex(GuestAddress track, float time);
GuestAddress mdlSampleTrackScalar(GuestAddress track, float time);
GuestAddress mdlBlendTrackSamples(GuestAddress a, GuestAddress b, float time_a, float time_b, float weight);
GuestAddress mdlBlendTrackWithAlpha(GuestAddress track, float time, GuestAddress colour, float weight);
void mdlApplyMaterialColorRow(GuestAddress record, GuestAddress material);
GuestAddress mdlSampleVec4Track(GuestAddress track, float time);
GuestAddress mdlBlendVec4Tracks(GuestAddress a, GuestAddress b, float time_a, float time_b, float weight);
GuestAddress mdlBlendTrackColorBytes(GuestAddress track, float time, GuestAddress colour, float weight);
void mdlStoreColorBytes(GuestAddress record, GuestAddress material);
GuestAddress FUN_00320060(GuestAddress track, float time);
void FUN_00320070(GuestAddress record, GuestAddress material);
