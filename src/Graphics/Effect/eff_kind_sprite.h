// Effect sprites (kind 7): one textured quad in the node's local XZ plane, keyed in colour, size
// and rotation, its picture an embedded TMX image, an effect texture, a texture set or a sprite
// track. The screen sprites (kind 23) share its parameters and pictures.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_screen_quad.h"
#include "platform/runtime/guest_memory.h"

struct EffGeometryBlock;

// The node's parameter block of both sprite kinds.
struct EffSpriteParams {
  EffColorKeys colorKeys;
  uint8_t pad28[8];
  EffAlphaEnvelope alpha;  // its second word's low half is the queue slot
  EffScalarKeys sizeKeys;  // the loop flag lies in its unread word at 16
  uint8_t pad88[8];
  EffScalarKeys rotationKeys;  // radians
  uint8_t pad132[8];
  int32_t length;  // frames
  int32_t word144;  // sprite: base size (f32); screen sprite: screen x
  int32_t word148;  // sprite: depth-test byte; screen sprite: screen y
};
static_assert(sizeof(EffSpriteParams) == 152 && offsetof(EffSpriteParams, alpha) == 36 &&
              offsetof(EffSpriteParams, sizeKeys) == 52 && offsetof(EffSpriteParams, rotationKeys) == 96 &&
              offsetof(EffSpriteParams, length) == 140 && offsetof(EffSpriteParams, word148) == 148);

// The pictures a sprite may hold.
struct EffSpritePicture {
  GuestAddress geometry;
  GuestAddress textureSet;
  GuestAddress track;
};

struct EffSpriteRecord {
  float position[4];
  float rotation[4];
  float scale;
  uint32_t color;
  uint32_t nodeWord;
  int32_t frame;
  EffSpriteParams params;
  EffSpritePicture picture;
};
static_assert(sizeof(EffSpriteRecord) == 212 && offsetof(EffSpriteRecord, params) == 48 &&
              offsetof(EffSpriteRecord, picture) == 200);

// Resource types of the sprite kinds' nodes.
constexpr int16_t kEffSpriteTmx = 1, kEffSpriteTrack = 2, kEffSpriteTableTexture = 4, kEffSpriteTextureSet = 7;

// ---- Shared with the screen sprites ----
// A one-quad geometry block with opaque white prelit colours; null when it cannot be made.
EffGeometryBlock* effSpriteQuadBlock();
void effSpriteWhitePrelit(EffGeometryBlock* block);
// Takes the node's picture by its resource type.
void effSpriteTakeResource(EffSpritePicture* picture, const void* node_data);
// A sprite record's share of a node: its quad, node word, parameters and picture; false when the
// quad cannot be made.
bool effSpriteFromNode(EffSpritePicture* picture, uint32_t* node_word, EffSpriteParams* params, const void* node_data);
// A copy of the source's quad (opaque white prelit colours) and a share of its picture; false when
// the quad cannot be copied.
bool effSpriteCloneQuad(EffSpritePicture* destination, const EffSpritePicture* source);
// The sprite's rule for sharing a source's picture.
void effSpriteShareResource(EffSpritePicture* destination, const EffSpritePicture* source);
void effSpriteReleasePicture(EffSpritePicture* picture);
// The key colour times the instance colour, an alpha of 255 written as 254, into the material.
void effSpriteMaterialColor(EffGeometryBlock* block, const EffSpriteParams* params, uint32_t colour, int32_t f,
                            int32_t length);
// The picture's rectangle and texel coordinates at frame f (the material's texture set on the way).
struct EffSpriteRect {
  float x0, y0, hx, hy;  // hx, hy in the unit the kind reads
  float extraAngle;
  uint16_t u0, v0, u1, v1;
  int32_t width, height;  // of the raster, for the UV divisors
};
// `screen` picks the screen sprite's units (half extents not divided by 16).
EffSpriteRect effSpritePictureRect(EffSpritePicture* picture, int32_t f, bool screen);
// A texel coordinate over 16 x size, or 0 without a size.
float effSpriteUv(uint16_t texel, int32_t size);

// ---- Kind 7 ----
GuestAddress mdlEffectCreateInstance(void* node_data);
int32_t EffSpriteAdvanceFrame(GuestAddress record);
int32_t EffSpriteIncrementFrameCount(GuestAddress record);
int32_t EffSpriteUpdate(GuestAddress record);
int32_t mdlEffectDestroyInstance(GuestAddress record);
GuestAddress mdlEffectCloneInstance(GuestAddress source);
int32_t mdlEffectCopyReferences(GuestAddress destination, GuestAddress source);
int32_t EffSpriteClearFrameCount(GuestAddress record);
void EffSpriteSetFirstQuad(GuestAddress record, const float* position);
void EffSpriteSetSecondQuad(GuestAddress record, const float* rotation);
void mdlEffectInstanceSetScale(GuestAddress record, float scale);
void mdlEffectInstanceSetPackedColor(GuestAddress record, uint32_t colour);
