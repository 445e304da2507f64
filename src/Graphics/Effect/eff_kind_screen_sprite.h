// Screen sprites (kind 23): the effect sprite's sister placed at a fixed screen position in
// pixels, built as a quad just in front of the main camera and always drawn in layer 5.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_kind_sprite.h"

struct EffScreenSpriteRecord {
  uint32_t color;
  uint32_t nodeWord;
  int32_t age;
  EffSpriteParams params;  // word144 screen x, word148 screen y, in pixels
  EffSpritePicture picture;
};
static_assert(sizeof(EffScreenSpriteRecord) == 176 && offsetof(EffScreenSpriteRecord, params) == 12 &&
              offsetof(EffScreenSpriteRecord, picture) == 164);

// The fixed angle added to the rotation key. Its value is game data with no known address: a
// half turn, which turns the quad's corner and texel order (mirrored in both axes) upright.
constexpr float kEffScreenSpriteAngle = 3.14159274f;  // bits 0x40490FDB
constexpr uint32_t kEffScreenSpriteLayer = 5;

GuestAddress mdlEffectCreateScreenSprite(void* node_data);
int32_t mdlEffectAdvanceHelper(GuestAddress record);
int32_t mdlEffectIncrementHelperAge(GuestAddress record);
int32_t mdlEffectUpdateScreenSprite(GuestAddress record);
int32_t mdlEffectScreenSpriteRelease(GuestAddress record);
GuestAddress mdlEffectCloneHelperInstance(GuestAddress source);
int32_t mdlEffectScreenSpriteCopyResource(GuestAddress destination, GuestAddress source);
int32_t mdlEffectResetHelperAge(GuestAddress record);
void mdlEffectStoreWord(GuestAddress record, uint32_t colour);
