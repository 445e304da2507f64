// Material animation lists: nodes of keyframe tracks on sets of named materials, read from the
// model file's chunks 0xF0F00080..83, applied, blended and restored.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Model/mdl_mat_track.h"
#include "platform/runtime/guest_memory.h"

struct SgStream;

constexpr uint32_t kMdlMatAnimChunk = 0xF0F00080;  // + channel 0..3
constexpr uint32_t kMdlMatAnimHeaderSize = 20;
constexpr uint32_t kMdlMatAnimNameBuffer = 128;

struct MdlMatAnimNode {
  MdlMatTrack tracks[kMdlMatChannels];
  uint8_t colour[4];  // saved from the set's first material
  float ambient, specular, diffuse;
  GuestAddress set;
  GuestAddress next;
};
static_assert(sizeof(MdlMatAnimNode) == 88 && offsetof(MdlMatAnimNode, colour) == 64 &&
              offsetof(MdlMatAnimNode, set) == 80 && offsetof(MdlMatAnimNode, next) == 84);

struct MdlMaterialSet {
  GuestAddress array;  // the set + 12
  uint16_t count;
  uint16_t capacity;
  int16_t refs;
  uint16_t reserved;
};
static_assert(sizeof(MdlMaterialSet) == 12);

GuestAddress mdlMatAnimListCreate();
// Reads one chunk payload of `length` bytes (the chunk's own length) into the list: 1, or 0 when
// (mend: the length is an added argument, so that the counts from the file can be bounded)
// the payload is refused (a count of 0, a stride below the key size, a name and keys larger than
// the payload, a failed read); a refused chunk leaves the list unchanged.
int32_t mdlMatAnimReadChunk(SgStream* stream, GuestAddress list, uint32_t chunk, GuestAddress clump, uint32_t length);
void mdlMatAnimApplyScaled(GuestAddress list, float time);
void mdlMatAnimApplyWithPivot(GuestAddress list, float time, float weight);
void func_003204a0(GuestAddress list, float time_a, float time_b, float weight);
void mdlMatAnimBlendNode(GuestAddress a, float time_a, GuestAddress b, float time_b, float weight);
void mdlMatAnimCopyNodeMaterial(GuestAddress list);
float mdlMatAnimMaxDuration(GuestAddress list);
void mdlMatAnimFreeList(GuestAddress list);
int32_t mdlMatAnimCountClumpMatches(GuestAddress clump, const char* name);
GuestAddress mdlMatAnimCollectorCreate(uint16_t capacity);
void mdlMatAnimFlagClumpMatches(GuestAddress clump, GuestAddress set, const char* name);
void mdlRetainU16Ref(GuestAddress set);
void mdlReleaseU16Ref(GuestAddress set);
// Appends to {array, u16 count} (the set's first two fields).
void mdlAppendU32Entry(GuestAddress set, uint32_t value);
