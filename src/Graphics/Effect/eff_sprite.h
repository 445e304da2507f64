// Sprite track resources (keyed frame sequences over a few TMX textures, played by small
// per-user instances) and effect texture sets (TMX frames with durations, looked up by a frame
// counter): both built once from an image in effect data, reference counted and shared.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A key entry of a track source.
struct EffTrackKey {
  int32_t frames;      // offset of the frame list (a sub-key list for a composite key)
  int32_t extras;      // offset of the extra-word table
  uint8_t pairing;     // 0x40 or 0x80: drawn together with the next key
  uint8_t pad[3];
  int32_t frameCount;  // sub-key count for a composite key
  uint32_t flags;      // kEffKey*
};
static_assert(sizeof(EffTrackKey) == 20 && offsetof(EffTrackKey, frameCount) == 12);
constexpr uint32_t kEffKeyExtraWord = 0x1;
constexpr uint32_t kEffKeyBlend2 = 0x2;
constexpr uint32_t kEffKeyBlend3 = 0x4;
constexpr uint32_t kEffKeyStopAtEnd = 0x10;
constexpr uint32_t kEffKeyComposite = 0x10000000;  // bit 4 of byte 19

struct EffTrackFrame {
  int16_t width, height;
  int16_t pivotX, pivotY;
  int16_t u0, v0, u1, v1;  // 12.4 fixed point texels
  int16_t texture;
  int16_t duration;
  uint32_t frameWord;
};
static_assert(sizeof(EffTrackFrame) == 24);

struct EffTrackSubKey {
  int16_t key;
  int16_t startDelay;
  uint8_t rest[20];
};
static_assert(sizeof(EffTrackSubKey) == 24);

struct EffTrackResource {
  GuestAddress data;      // the copied track data (this + 28)
  GuestAddress keys;      // its key entries (this + 36)
  int32_t keyStates;      // states an instance needs
  int32_t textureCount;
  int32_t refCount;
  GuestAddress textures;  // data + t + 8
  GuestAddress self;
};
static_assert(sizeof(EffTrackResource) == 28);

struct EffTrackKeyState {
  uint32_t word0;
  int32_t frame;       // negative while a start delay runs
  int32_t remaining;
  GuestAddress key;
  GuestAddress frames;
};
static_assert(sizeof(EffTrackKeyState) == 20);

struct EffTrackInstance {
  GuestAddress resource;
  uint32_t mode;  // 0x10000000 composite, the pairing byte, or 0
  int32_t key;
  int32_t activeStates;
  GuestAddress states;  // this + 24
  int16_t playing;
  uint16_t pad;
};
static_assert(sizeof(EffTrackInstance) == 24);

struct EffTrackQuad {
  float centreX, centreY;
  float halfWidth, halfHeight;
  uint32_t frameWord;
  GuestAddress texture;
  float u0, v0, u1, v1;
  int16_t blend;
  uint16_t pad;
  int32_t extra;
  float textureWidth, textureHeight;
};
static_assert(sizeof(EffTrackQuad) == 56 && offsetof(EffTrackQuad, blend) == 40 && offsetof(EffTrackQuad, extra) == 44);

struct EffTextureSet {
  uint8_t head[16];  // word 1 frame count, byte 8 flags
  GuestAddress entries;
  GuestAddress textures;
  int32_t totalFrames;
  int32_t refCount;
  int32_t minusOne;
  GuestAddress self;
};
static_assert(sizeof(EffTextureSet) == 40);
constexpr uint8_t kEffSetLoop = 0x1;
constexpr uint8_t kEffSetDoubleV = 0x4;

// Sprite tracks; a source that fails its checks gives no resource (and no instance).
EffTrackResource* mdlEffectLoadTrackResource(GuestAddress source);
EffTrackInstance* FUN_00322530(GuestAddress source);
EffTrackInstance* FUN_003225d0(EffTrackInstance* shared);
void FUN_003226b0(EffTrackInstance* instance, int32_t key);
void mdlEffectAdvanceTrackQuad(EffTrackInstance* instance, EffTrackKeyState* state, EffTrackQuad* out);
void mdlEffectEvalSubPose(EffTrackInstance* instance, EffTrackQuad* out);
int32_t mdlEffectWrapTrackFrames(EffTrackInstance* instance, int32_t frame);
GuestAddress FUN_00322da0(const EffTrackInstance* instance, int32_t index);
void FUN_00322660(EffTrackInstance* instance);
void FUN_00322a20(EffTrackResource* resource);

// Texture sets.
EffTextureSet* FUN_00322dc0(GuestAddress source);
EffTextureSet* FUN_00322fb0(EffTextureSet* set);
void FUN_00322f20(EffTextureSet* set);
// out = {1.0, 1.0 or 2.0, raster width, raster height, texture}.
void FUN_00322fd0(const EffTextureSet* set, uint32_t* out, int32_t counter);
